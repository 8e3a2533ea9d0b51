// The read-only text window (TForm17) that shows the terms of business and the licence.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace vx::client {

class TextWindow : public QDialog {  // TForm17
  Q_OBJECT
 public:
  explicit TextWindow(QWidget* parent = nullptr);

  // Shows `text` under `caption`, centred over the screen, until the user closes it.
  void Open(const QString& caption, const QString& text);

 private:
  QPlainTextEdit* memo_;
};

}  // namespace vx::client
