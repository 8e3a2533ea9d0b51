// The main window (TForm2): the configuration in tabs, saving and reloading each area, the
// service's state and controls, versions, help, About and the style list.
#pragma once

#include <QDialog>
#include <memory>

#include "client/context/context.h"
#include "shared/konfig.h"

namespace vx::client {

struct UpdateRun;  // client/update/onlineupdate.h

// What RefreshAnzeige fills from memory.
enum class Anzeige { kAlles, kEinstellungen, kMailServer, kEvents, kBenutzer, kUpdate };

class MainWindow : public QDialog {
  Q_OBJECT
 public:
  // Reads the whole configuration into ctx.konfig and fills every control.
  explicit MainWindow(ClientContext& ctx, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Files to memory (the main settings with their defaults and the port rule).
  void ClientReadKonfig(KonfigBereich bereich);
  // Memory to files; the main settings are written from the controls of the first tab.
  void ClientWriteKonfig(KonfigBereich bereich);
  // Memory to controls.
  void RefreshAnzeige(Anzeige bereich);

  // The group of the watcher service on the first tab: state, captions, colours.
  void RefreshServiceStatus();
  // After a save: offers the restart the service needs to take the new files.
  void AskServiceRestart();
  // Opens the help file with the system's PDF viewer.
  void ShowHelp();
  // The selected event's position in the whole events list (the search may hide rows), or
  // -1 without a selection.
  int SelectedEventIndex() const;
  // How "Online auf Updates prüfen" ends the client and starts the swap script (tests
  // replace both).
  void SetUpdateRun(const UpdateRun& run);

 signals:
  // Closing the window ends the program; emitted after the style name has been stored.
  void programEnding();

 protected:
  void reject() override;  // the close box
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Ui;
  void BuildUi();
  void BuildSettingsTab();
  void BuildListTabs();
  void BuildUpdateTab();
  void BuildAboutTab();
  void ConnectSettings();
  void RefreshSettings();
  void RefreshUpdate();
  void RefreshMailServerList();
  void RefreshEventList();
  void RefreshBenutzerList();
  void ConnectListEditing();
  void ControlsToKonfig();
  void SaveArea(KonfigBereich bereich, Anzeige anzeige);
  void ReloadArea(KonfigBereich bereich, Anzeige anzeige);
  void SaveBenutzerArea();
  void TabChanged(int index);
  void TimerStep();
  void PickSyslogFolder();
  void ServiceButton(bool install_button);
  void StyleChosen(int index);
  void ShowTextResource(const QString& caption, const QString& resource);
  void OpenLink(const QString& target);
  void Beenden();

  ClientContext& ctx_;
  std::unique_ptr<Ui> ui_;
  bool ending_ = false;
};

}  // namespace vx::client
