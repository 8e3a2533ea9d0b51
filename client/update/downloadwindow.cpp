/*
 * The progress dialog of a download. Begin resets it and shows it centred, with the focus on
 * "Abbruch". SetFile and SetPosition update it during the transfer, and End hides it. "Abbruch"
 * and Escape only set the flag that the downloader polls through Cancelled. The window is made
 * once per context and reused, so Begin must run before each download.
 */
#include "client/update/downloadwindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

#include "client/ui/windowset.h"

namespace vx::client {

// Decimal megabytes, for example 2500000 gives "2.50".
QString MByte(int64_t bytes) {
  return QString::number(static_cast<double>(bytes) / 1000000.0, 'f', 2);
}

// No parent and no title-bar buttons, so the only ways out are "Abbruch" and Escape, both of which
// just set the flag.
DownloadWindow::DownloadWindow(ClientContext& ctx)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),  // no title-bar buttons
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      abbruch_(new QPushButton(QStringLiteral("Abbruch"), this)) {
  setObjectName(QStringLiteral("Form3Download"));
  setWindowTitle(QStringLiteral("Neue Version wird heruntergeladen..."));
  label_->setObjectName(QStringLiteral("Label1"));
  bar_->setObjectName(QStringLiteral("ProgressBar1"));
  abbruch_->setObjectName(QStringLiteral("ButtonAbbruch"));
  QFont bold = label_->font();
  bold.setBold(true);
  label_->setFont(bold);
  bar_->setTextVisible(true);
  bar_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(abbruch_);
  layout->addLayout(row);
  setMinimumWidth(420);
  // The window stays open after a click, until the downloader calls End.
  connect(abbruch_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
  InstallHelpKey(this, ctx);
}

void DownloadWindow::Begin(int64_t total) {
  cancelled_ = false;
  total_ = total < 0 ? 0 : total;
  scale_ = 1;
  while (total_ / scale_ > INT_MAX) scale_ *= 2;
  bar_->setRange(0, static_cast<int>(total_ / scale_));
  SetPosition(0);
  label_->clear();
  adjustSize();
  CenterOnScreen(this);
  show();
  raise();
  activateWindow();
  abbruch_->setFocus();
  QCoreApplication::processEvents();
}

void DownloadWindow::SetFile(const QString& file_name) {
  label_->setText(QStringLiteral("Download File: ") + file_name);
}

void DownloadWindow::SetPosition(int64_t bytes) {
  // Only the bar's value is clamped to 0..total; the text shows the unclamped bytes.
  const int64_t shown = qBound<int64_t>(0, bytes, total_);
  bar_->setValue(static_cast<int>(shown / scale_));
  // "%" would be read as a placeholder of the bar's format.
  bar_->setFormat(MByte(bytes) + QStringLiteral(" von ") + MByte(total_) +
                  QStringLiteral(" MByte"));
}

void DownloadWindow::End() {
  bar_->setValue(bar_->maximum());
  hide();
}

void DownloadWindow::reject() {
  // Escape does not close the dialog; like "Abbruch", it only marks the download as cancelled.
  cancelled_ = true;
}

}  // namespace vx::client
