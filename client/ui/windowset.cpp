/*
 * Helpers shared by the client's windows: the context's window set, made lazily, an F1 shortcut
 * that forwards to the context's help function, and centring a window on its screen before a
 * dialog runs modally.
 */
#include "client/ui/windowset.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

namespace vx::client {

WindowSet& Windows(ClientContext& ctx) {
  // Created on the first call and then shared through the context's shared pointer.
  if (!ctx.windows) ctx.windows = std::make_shared<WindowSet>();
  return *ctx.windows;
}

void InstallHelpKey(QWidget* window, ClientContext& ctx) {
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), window);
  help->setObjectName(QStringLiteral("ShortcutHelp"));
  help->setContext(Qt::WindowShortcut);
  // The lambda keeps `ctx` by reference, so the context must outlive the window.
  QObject::connect(help, &QShortcut::activated, window, [&ctx] {
    try {
      if (ctx.show_help) ctx.show_help();
    } catch (...) {
      // Help that cannot open must not take the dialog down with it.
    }
  });
}

void CenterOnScreen(QWidget* window) {
  QScreen* screen = window->screen();
  // With no screen at all, the window keeps its position.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

void ExecCentred(QDialog& dialog, QWidget* first_focus) {
  // Sized first so that the frame centred next already has its final size.
  dialog.adjustSize();
  CenterOnScreen(&dialog);
  if (first_focus != nullptr) first_focus->setFocus();
  dialog.exec();
}

}  // namespace vx::client
