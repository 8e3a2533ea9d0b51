// The live board view (TForm24); opened through ShowVM110Status (relaishub.h).
//
// The exchange of a poll runs on a worker thread of the window, and its result comes back to
// the user-interface thread as a queued call: the window stays responsive while the relay
// service answers slowly or not at all. One poll at a time: the next is timed only when the
// last one's result has arrived.
#pragma once

#include <QDialog>
#include <QString>
#include <QThread>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

#include "client/context/context.h"
#include "client/relaishub/relaisport.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx::client {

class BoardBild;

class BoardForm : public QDialog {  // TForm24
  Q_OBJECT
 public:
  explicit BoardForm(ClientContext& ctx);
  ~BoardForm() override;

  void Show(const QString& host_text, int karte, const QString& kennwort);

  // Refresh pause between the end of one poll and the start of the next.
  static constexpr int kPauseMs = 100;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Abfragen();  // starts one poll unless one is running
  void Ergebnis(uint64_t lauf, const BoardStand& stand);
  void Anzeigen(const BoardStand& stand);
  void AutomatischUmgeschaltet();

  ClientContext& ctx_;
  BoardBild* bild_;
  std::array<QLineEdit*, 2> analog_ein_{};
  std::array<QLineEdit*, 5> digital_ein_{};
  std::array<QLineEdit*, 2> counter_{};
  std::array<QLineEdit*, 2> analog_aus_{};
  std::array<QLineEdit*, 8> digital_aus_{};
  QLabel* power_;
  QCheckBox* automatisch_;
  QPushButton* schliessen_;
  QLabel* status_;
  QLabel* zaehler_;
  QTimer timer_;

  // What the polls ask for; the worker gets a copy with every poll.
  QString host_text_;
  int karte_ = 0;
  QString kennwort_;
  int polls_ = 0;
  // Each Show() starts a new run; a result of an earlier run is dropped.
  uint64_t lauf_ = 0;
  bool laeuft_ = false;  // a poll is on its way

  QThread thread_;
  std::unique_ptr<QObject> worker_;  // lives in thread_
};

}  // namespace vx::client
