/*
 * Runs the two actions of the update tab. OnlineUpdate stops at once in a package installation.
 * Otherwise it reads the update site, asks the service for its version and lets FindUpdate choose
 * the client and server builds. PlanUpdate then compares the installed checksums with that choice,
 * and after the user agrees DownloadFiles fetches the items. The service is stopped when the plan
 * needs it, a swap script is written beside the programs and started detached, and the client ends
 * so the script can replace its files. RefreshHistoryOnline fetches the history page, shows it as
 * text and saves the field's lines to the history file.
 */
#include "client/update/onlineupdate.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSaveFile>
#include <QWidget>

#include <cstdlib>
#include <exception>

#include "client/common/ansi.h"
#include "client/servicecontrol/servicecontrol.h"
#include "client/ui/messages.h"
#include "client/update/downloadwindow.h"
#include "client/update/findupdate.h"
#include "client/update/packagemarker.h"
#include "client/update/updateplan.h"
#include "client/update/updatesite.h"
#include "platform/textutil.h"
#include "shared/crc32.h"
#include "shared/handoff_client.h"
#include "shared/umlaute.h"

namespace vx::client {
namespace {

// Joined to ctx.base_dir by plain concatenation, so base_dir must already end with its separator.
const QString kHistoryFile = QStringLiteral("Historie.txt");

// Gives the checksum in the list's own form, unsigned decimal text, so PlanUpdate compares
// strings. Any read failure, a missing file included, yields "0", so such a target differs from
// every hash except "0" and gets downloaded.
std::string CrcText(const std::string& path) {
  uint32_t crc = 0;
  if (!FileCRC32(path, &crc).ok()) return "0";
  return std::to_string(crc);
}

// True only for a regular file with at least one of the three execute bits set; a directory, a
// missing path or a file without run bits is not a program.
bool IsProgram(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The script runs through /bin/sh, so it needs no run bit of its own, and from the installation
// directory. startDetached lets it outlive the client, which ends right after.
bool StartScriptDetached(const QString& script) {
  QProcess p;
  p.setProgram(QStringLiteral("/bin/sh"));
  p.setArguments({script});
  p.setWorkingDirectory(QFileInfo(script).absolutePath());
  return p.startDetached();
}

// Flushes every stdio stream, then exits with status 0 without atexit handlers or static
// destructors, so nothing else is written on the way out.
void EndAtOnce() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

// Each wrapper tag line is cut with CR LF, LF or CR, so it goes whichever line ending the page
// uses; a tag with no line break beside it stays in the text.
std::string HistoryText(std::string_view page) {
  std::string t = HTMLToUmlaute(page);
  for (const char* cut : {"<html><code>\r\n", "<html><code>\n", "<html><code>\r"}) {
    t = ReplaceAll(t, cut, "");
  }
  for (const char* cut : {"\r\n</code></html>", "\n</code></html>", "\r</code></html>"}) {
    t = ReplaceAll(t, cut, "");
  }
  return t;
}

// False when the connection test or the fetch fails, when the text holds no line break at all, or
// on any exception. A history file that cannot be opened or committed still leaves the result
// true.
bool RefreshHistoryOnline(ClientContext& ctx, QPlainTextEdit* history) {
  try {
    const UpdateSite site = ReadUpdateSite(ToNativePath(ctx.base_dir));
    std::string page;
    if (!CheckInternet(site) || !GetWebText(site, site.HistoryUrl(), &page)) return false;
    const std::string text = HistoryText(page);
    if (text.find_first_of("\r\n") == std::string::npos) return false;
    QString shown = FromAnsi(text);
    // CR LF is replaced first, so the pair becomes one break rather than two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    history->setPlainText(shown);
    // The field's lines, each ended by CR LF, as the file has always been written.
    QByteArray bytes;
    // Reads back what the field now holds, so the file matches the shown text; QSaveFile replaces
    // the old file only on commit.
    for (const QString& line : history->toPlainText().split(QLatin1Char('\n'))) {
      bytes += QByteArray::fromStdString(ToAnsi(line)) + "\r\n";
    }
    QSaveFile file(ctx.base_dir + kHistoryFile);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(bytes);
      file.commit();
    }
    return true;
  } catch (...) {
    return false;
  }
}

void OnlineUpdate(ClientContext& ctx, QWidget* main_window, const UpdateRun& run) {
  // Before any question to the update server: its answer cannot change this one.
  if (InstalledByPackage(ToNativePath(ctx.base_dir))) {
    Messages::Show(main_window, QString::fromUtf8(kPackageUpdateText));
    return;
  }
  // wahl.fehler gathers every failure of this first stage, whether FindUpdate set it or an
  // exception did; any nonempty text ends the run with that message.
  UpdateWahl wahl;
  UpdateSite site;
  try {
    site = ReadUpdateSite(ToNativePath(ctx.base_dir));
    HandoffOptions handoff;
    handoff.program_dir = ToNativePath(ctx.base_dir);
    const std::string server_version = GetServerVersion(handoff);
    wahl = FindUpdate(kClientVersion, server_version, site, NetFor(site));
  } catch (const std::exception& e) {
    wahl.fehler = e.what();
  } catch (...) {
    wahl.fehler = "unbekannter Fehler";
  }
  if (!wahl.fehler.empty()) {
    Messages::Show(main_window, FromAnsi(wahl.fehler));
    return;
  }
  try {
    UpdateTargets targets;
    targets.base_dir = ToNativePath(ctx.base_dir);
    targets.own_program = ToNativePath(ctx.own_program);
    // The service program is looked for beside the client under a fixed name.
    targets.service_program = targets.base_dir + "VigilantixExe";
    const UpdatePlan plan = PlanUpdate(wahl.client, wahl.server, targets, CrcText, IsProgram);
    // An empty plan means every installed file already matches its listed hash.
    if (plan.items.empty()) {
      Messages::Show(main_window, QStringLiteral("Version ist aktuell."));
      return;
    }
    const QString frage = QStringLiteral("Es liegt eine neuere Version \"") +
                          FromAnsi(wahl.server.Version) + QStringLiteral("\" bereit.\r\n") +
                          QStringLiteral("Soll das Update jetzt durchgeführt werden?\r\n") +
                          QStringLiteral("Downloadgröße ist ") + MByte(plan.total) +
                          QStringLiteral(" MByte.");
    // Declining leaves everything as it was; nothing has been downloaded yet.
    if (!Messages::AskJaNein(main_window, frage)) return;
    const QString fehler =
        DownloadFiles(ctx, main_window, site, plan.total, plan.items, true, run.limits);
    if (!fehler.isEmpty()) {
      Messages::Show(main_window, QStringLiteral("Fehler beim Download der Files...\r\n") + fehler);
      return;
    }
    Messages::Show(main_window, QStringLiteral("Programmneustart wird durchgeführt!"));
    QFile::remove(ctx.base_dir + kHistoryFile);
    // The service is stopped here whenever the plan replaces more than the client program alone;
    // the script stops it again before swapping.
    if (plan.restart_service) {
      ServiceControl(QString(), QLatin1String(kServiceName), QStringLiteral("stop"));
    }
    const std::string script = UpdateScript(plan, targets, targets.base_dir + "vigilantixctl");
    const QString script_path = ctx.base_dir + QLatin1String(kUpdateScript);
    // The script is written atomically with owner read, write and execute only. Any failed step
    // throws into the catch below, which shows the error and leaves the client running.
    QSaveFile file(script_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(script.data(), qint64(script.size())) != qint64(script.size()) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner) ||
        !file.commit()) {
      throw std::runtime_error(ToAnsi(file.errorString()));
    }
    // A starter set by the caller takes precedence over the detached /bin/sh start.
    const bool started =
        run.start_script ? run.start_script(script_path) : StartScriptDetached(script_path);
    if (!started) throw std::runtime_error("UpdateBatch.bat nicht startbar");
    // After the script has started, the client has to end: otherwise the script's retry loop
    // cannot move the running program's file aside.
    if (run.end_program) {
      run.end_program();
    } else {
      EndAtOnce();
    }
  } catch (const std::exception& e) {
    Messages::Show(main_window,
                   QStringLiteral("Ausnahmefehler \"") + FromAnsi(e.what()) + QStringLiteral("\""));
  } catch (...) {
    Messages::Show(main_window, QStringLiteral("Ausnahmefehler \"unbekannt\""));
  }
}

}  // namespace vx::client
