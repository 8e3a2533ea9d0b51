// The small window that shows what a start, stop or restart of the service is doing.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace vx::client {

class ProgressWindow : public QDialog  // TForm3
{
  Q_OBJECT
 public:
  // The one window of the client run, created on the first call; the start-up code calls
  // this at the window's place in the creation order.
  static ProgressWindow& Instance();

  // Caption by action: "start", "stop" or "restart" (anything else keeps the caption).
  void SetAction(const QString& action);
  void SetText(const QString& text);  // Label1, repainted at once
  void SetProgress(int ms);           // ProgressBar1, 0..5000

  // Shown while a service action runs: in front, blocking the other windows, centred.
  void Begin();
  void End();

  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }

 protected:
  void reject() override;  // Escape must not hide it while an action waits

 private:
  explicit ProgressWindow(QWidget* parent = nullptr);
  QLabel* label_;
  QProgressBar* bar_;
};

}  // namespace vx::client
