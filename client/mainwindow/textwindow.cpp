/*
 * Builds one modal read-only text dialog that is reused. Open sets the caption and text, centres
 * the window on the primary screen and blocks in exec() until the close button rejects it.
 */
#include "client/mainwindow/textwindow.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vx::client {

TextWindow::TextWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form17"));
  setModal(true);
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("Memo1"));
  memo_->setReadOnly(true);
  layout->addWidget(memo_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close =
      buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("ButtonClose"));
  buttons->setObjectName(QStringLiteral("ButtonBox"));
  // The close button has the reject role, so clicking it ends exec() through reject().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TextWindow::Open(const QString& caption, const QString& text) {
  setWindowTitle(caption);
  QString plain = text;
  // Each CRLF pair becomes a single line break before the text reaches the editor.
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo_->setPlainText(plain);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Only the position changes: the current size (640 by 480 unless resized) is centred over the
    // screen's available area.
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  memo_->setFocus();
  exec();
}

}  // namespace vx::client
