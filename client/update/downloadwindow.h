// The progress window of an update's download (TForm3 in its download role): which file is
// fetched, how many megabytes of the whole have arrived, and "Abbruch".
#pragma once

#include <QDialog>
#include <cstdint>

#include "client/context/context.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vx::client {

class DownloadWindow : public QDialog {
  Q_OBJECT
 public:
  explicit DownloadWindow(ClientContext& ctx);

  // Range 0..total bytes (scaled down when the total does not fit the bar), "0.00 von T MByte".
  void Begin(int64_t total);
  void SetFile(const QString& file_name);  // "Download File: " + name
  void SetPosition(int64_t bytes);         // the bar and "X.XX von T MByte"
  void End();                              // the bar at its end, hidden

  // "Abbruch" (or Escape) was pressed since Begin.
  bool Cancelled() const { return cancelled_; }

  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }

 protected:
  void reject() override;  // Escape: the same as "Abbruch"

 private:
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* abbruch_;
  int64_t total_ = 0;
  int64_t scale_ = 1;
  bool cancelled_ = false;
};

// The bytes as megabytes with two decimals and a point: 1234567 -> "1.23".
QString MByte(int64_t bytes);

}  // namespace vx::client
