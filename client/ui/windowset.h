// The client's dialogs live once per run: the first use creates one, later uses reuse it with
// whatever it kept. The set belongs to the context, so tests get a fresh one per context.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <typeindex>

#include "client/context/context.h"

class QDialog;
class QWidget;

namespace vx::client {

class WindowSet {
 public:
  // The one window of type T of this context, made with T(ctx) on first use.
  template <class T>
  T& Get(ClientContext& ctx) {
    std::unique_ptr<QObject>& slot = windows_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<T>(ctx);
    return static_cast<T&>(*slot);
  }

 private:
  std::map<std::type_index, std::unique_ptr<QObject>> windows_;
};

// The context's window set, made on first use.
WindowSet& Windows(ClientContext& ctx);

template <class T>
T& Window(ClientContext& ctx) {
  return Windows(ctx).Get<T>(ctx);
}

// F1 anywhere in `window` runs ctx.show_help, when the main window has set it.
void InstallHelpKey(QWidget* window, ClientContext& ctx);

// Puts `window` in the middle of the screen it would appear on.
void CenterOnScreen(QWidget* window);

// Sizes the dialog to its content, centres it, gives `first_focus` the focus and runs it
// modally. The first focus matters for placeholders: a field that got it would be emptied
// before the administrator has read it.
void ExecCentred(QDialog& dialog, QWidget* first_focus);

}  // namespace vx::client
