// The placeholder reference (TForm16, "Platzhalter"): what the service fills into mail texts,
// in a window that may stay open beside the mail text editor.
#pragma once

#include <QDialog>
#include <QStringList>

#include "client/context/context.h"

class QPlainTextEdit;

namespace vx::client {

class PlatzhalterForm : public QDialog {  // TForm16
  Q_OBJECT
 public:
  explicit PlatzhalterForm(ClientContext& ctx);

  // The lines the window lists, in order.
  static QStringList Zeilen();

  // Shows the window without waiting for it; usable even while a modal window is open.
  void Zeigen();

 private:
  QPlainTextEdit* text_;
};

}  // namespace vx::client
