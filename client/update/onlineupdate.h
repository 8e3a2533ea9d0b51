// The two buttons of the Update tab: "Online auf Updates prüfen" (the whole update: check,
// question, download, swap script, end of the client) and "Online Historie aktualisieren".
#pragma once

#include <QString>
#include <functional>

#include "client/context/context.h"
#include "client/update/downloadfiles.h"

class QPlainTextEdit;
class QWidget;

namespace vx::client {

struct UpdateRun {
  // Ends the client once the script runs; the default ends the process at once, saving
  // nothing (the style name included).
  std::function<void()> end_program;
  // Starts the swap script on its own, in the client's environment; the default runs it
  // with /bin/sh, detached.
  std::function<bool(const QString& script)> start_script;
  DownloadLimits limits;
};

// Button21Click.
void OnlineUpdate(ClientContext& ctx, QWidget* main_window, const UpdateRun& run = {});

// Button22Click: true when a history was fetched, shown and saved as "Historie.txt".
bool RefreshHistoryOnline(ClientContext& ctx, QPlainTextEdit* history);

// The history page as text for the field: entities to letters, "<br>" to line breaks, and
// the "<html><code>" and "</code></html>" lines around it removed. CP1252 in and out.
std::string HistoryText(std::string_view page);

}  // namespace vx::client
