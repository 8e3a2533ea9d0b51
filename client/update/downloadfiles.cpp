/*
 * Downloads an update's files one after another into "<target>.tmp" files. FetchOne creates each
 * file exclusively, streams the body into it, syncs it and computes its CRC-32. DownloadFiles
 * drives the loop: it feeds the reused progress window, when shown, with the bytes of earlier
 * files plus those of the current one. It stops at the first cancel, transfer error, checksum
 * mismatch or chmod failure and returns the error text. The main window stays disabled for the
 * whole run and is enabled again on every path, exceptions included.
 */
#include "client/update/downloadfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <exception>

#include "client/common/ansi.h"
#include "client/ui/windowset.h"
#include "client/update/downloadwindow.h"
#include "client/update/webfetch.h"
#include "platform/clock.h"
#include "shared/crc32.h"

namespace vx::client {
namespace {

// No update file comes near this; a server that sends without end fills no disk.
constexpr int64_t kFileLimit = int64_t{1} << 30;

// Closes the descriptor on destruction unless Close already did. Close returns close's own result,
// because write errors can first appear there.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Fetches one file into `tmp`; the CRC text of what was saved ("Error" when nothing usable
// was saved), and in `result` how the transfer went.
QString FetchOne(const DownloadItem& item, const std::string& tmp, WebOptions options,
                 WebResult* result) {
  ::unlink(tmp.c_str());
  // The name was just unlinked, so O_EXCL fails if something created it again meanwhile;
  // O_NOFOLLOW refuses a link in its place.
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    result->ok = false;
    result->reason = "Datei " + tmp + " nicht anlegbar";
    return QStringLiteral("Error");
  }
  *result =
      WebGetToFile(item.url + "?" + std::to_string(DefaultClock().TickCount()), options, fd.get());
  // The descriptor is closed by Fd's destructor on this and every other early return.
  if (!result->ok) return QStringLiteral("Error");
  // If fsync fails, the short-circuit skips Close, and the destructor closes the file instead.
  const bool saved = ::fsync(fd.get()) == 0 && fd.Close() == 0;
  uint32_t crc = 0;
  // A checksum of 0 also counts as "Error".
  if (!saved || !FileCRC32(tmp, &crc).ok() || crc == 0) return QStringLiteral("Error");
  return QString::number(crc);
}

}  // namespace

QString DownloadFiles(ClientContext& ctx, QWidget* main_window, const UpdateSite& site,
                      int64_t total, const std::vector<DownloadItem>& files, bool show_window,
                      const DownloadLimits& limits) {
  QString fehler = QStringLiteral("unbekannter Fehler");
  if (files.empty()) return QStringLiteral("Programmierfehler #1");
  // The window is made once per context and reused; Begin clears its earlier cancel flag.
  DownloadWindow& window = Window<DownloadWindow>(ctx);
  if (show_window) window.Begin(total);
  if (main_window != nullptr) main_window->setEnabled(false);
  try {
    int64_t done = 0;
    size_t i = 0;
    for (; i < files.size(); ++i) {
      const DownloadItem& item = files[i];
      const std::string tmp = item.target + ".tmp";
      if (show_window) {
        window.SetFile(
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(item.target))).fileName());
      }
      // Lets the window paint the new file name before the transfer blocks.
      QCoreApplication::processEvents();
      WebOptions options;
      options.ca_file = site.ca_file;
      options.allow_http = site.configured;
      options.stall_timeout_s = limits.stall_timeout_s;
      options.max_bytes = kFileLimit;
      // The callback shows `done` plus this file's bytes and yields false once "Abbruch" was
      // pressed. The cancel itself is acted on after FetchOne returns.
      options.progress = [&](int64_t received) {
        if (show_window) window.SetPosition(done + received);
        QCoreApplication::processEvents();
        return !(show_window && window.Cancelled());
      };
      WebResult result;
      const QString crc = FetchOne(item, tmp, options, &result);
      // Checked before `result.ok`, so that a transfer stopped by the user reports
      // "Benutzerabbruch!" rather than its transfer error.
      if (show_window && window.Cancelled()) {
        fehler = QStringLiteral("Benutzerabbruch!");
        break;
      }
      if (!result.ok) {
        fehler = QStringLiteral("Fehler Exception \"%1\"").arg(FromAnsi(result.reason));
        break;
      }
      // Compares the decimal CRC text with the catalogue's hash text, so "Error" never matches a
      // numeric hash.
      if (crc != FromAnsi(item.hash)) {
        fehler = QStringLiteral("CRC-Fehler beim Download!");
        break;
      }
      // Root's programs and files, writable by root only; the name is not followed if it
      // became a link meanwhile.
      Fd again(::open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      // The mode is changed through the descriptor just opened, not through the name.
      if (again.get() < 0 || ::fchmod(again.get(), item.program ? 0755 : 0644) != 0) {
        fehler = QStringLiteral("Fehler Exception \"chmod %1\"")
                     .arg(QFile::decodeName(QByteArray::fromStdString(tmp)));
        break;
      }
      // Negative sizes count as 0. For example, with sizes 100 and 200, the bar shows 100 plus the
      // bytes received while the second file loads.
      done += item.size > 0 ? item.size : 0;
    }
    // `i` reaches the end only when no break happened.
    if (i == files.size()) fehler.clear();
  } catch (const std::exception& e) {
    fehler = QStringLiteral("Fehler Exception \"%1\"").arg(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    fehler = QStringLiteral("Fehler Exception \"unbekannt\"");
  }
  // After both catch blocks, so the window is hidden and the main window enabled again even after
  // an exception.
  if (show_window) window.End();
  if (main_window != nullptr) main_window->setEnabled(true);
  return fehler;
}

}  // namespace vx::client
