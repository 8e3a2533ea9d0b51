// What every window of the client shares: where the installation is, the configuration in
// memory, the style in use and how the program was started.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "shared/events.h"
#include "shared/konfig.h"

namespace vx::client {

inline constexpr char kClientVersion[] = "V1.04";
inline constexpr char kServiceName[] = "Vigilantix";
inline constexpr char kDefaultStyle[] = "Iceberg Classico";

class WindowSet;  // the dialogs created once per run (client/ui/windowset.h)

// The mail side of the event under edit, shared by the event editor and the recipients dialog.
struct MailZiel {
  QString server_num = QStringLiteral("-1");  // Mail_Server_Num: a mail server's position
  QString empfaenger;                         // EMail_Send_An: addresses, each ended by ";"
};

struct ClientContext {
  QString base_dir;      // the client's own directory, ending with '/'
  QString own_program;   // base_dir + the client's file name
  QString first_arg;     // the first command-line argument, or empty
  TClientKonfig konfig;  // the one in-memory configuration all windows edit
  QString style_name;    // the style in effect

  // The event editor's working copy. It outlives every opening: a new event resets only
  // the fields the editor shows, the sensor dialog reads it and replaces its sensor part.
  TEvent arbeits_event;
  MailZiel mail_ziel;
  // F1 in every window; set while the main window exists.
  std::function<void()> show_help;
  // Shared so that the context stays free of widgets; see Windows() in windowset.h.
  std::shared_ptr<WindowSet> windows;
};

// Konfig.cfg in the base directory, one key: the text "error" when the key is missing or
// anything fails (so a stored "error" counts as missing). The writer swallows failures.
QString ReadKonfigValue(const ClientContext& ctx, const QString& section, const QString& key);
void WriteKonfigValue(const ClientContext& ctx, const QString& section, const QString& key,
                      const QString& value);

}  // namespace vx::client
