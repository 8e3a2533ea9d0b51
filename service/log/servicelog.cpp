#include "service/log/servicelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/appendfile.h"
#include "platform/fileio.h"
#include "platform/fspath.h"
#include "platform/germantime.h"
#include "platform/textutil.h"

namespace vx {
namespace {

// Logs tell who logged in, what failed and which commands ran: not for every local user.
constexpr mode_t kLogFileMode = 0640;

void CreateParentDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

}  // namespace

std::string LogTimeStamp(WallTime t) {
  using namespace std::chrono;
  auto since_epoch = t.time_since_epoch();
  bool whole_second = duration_cast<milliseconds>(since_epoch).count() % 1000 == 0;
  if (whole_second && SecondsOfDay(t) == 0) return FormatGermanDate(t);
  return FormatGermanDateTime(t);
}

std::string DebugPrefix(uint64_t thread_id) {
  std::string prefix = "[" + std::to_string(thread_id) + "]";
  if (prefix.size() < 11) prefix.append(11 - prefix.size(), ' ');
  return prefix;
}

int64_t GetLogFileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void ServiceLog::Configure(std::string main_log_file, bool debug_log, std::string syslog_dir) {
  std::lock_guard<std::recursive_mutex> lock(log_lock_);
  main_log_file_ = ToSystemPath(main_log_file);
  syslog_dir_ = ToSystemPath(syslog_dir);
  debug_log_.store(debug_log);
}

void ServiceLog::AppendLine(const std::string& path, std::string_view text) {
  if (path.empty()) return;
  std::string line = LogTimeStamp(clock_.Now());
  line += " : ";
  line.append(text);
  line += "\r\n";
  CreateParentDirectories(path);
  (void)AppendToFile(path, line, kLogFileMode);
}

void ServiceLog::MoveAsideIfTooLarge() {
  // Compared as a full 64-bit size: a log is moved at 1 GiB whatever its size.
  if (GetLogFileSize(main_log_file_) <= kMaxMainLogSize) return;
  std::string target;
  for (int n = 0;; ++n) {
    target = main_log_file_ + "." + std::to_string(n);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) break;
  }
  (void)std::rename(main_log_file_.c_str(), target.c_str());
  WriteDebugLog("Logfile wurde umbenannt, weil sie zu gro\xDF war (>1GB). [\"" +
                FromSystemPath(main_log_file_) + "\"->\"" + FromSystemPath(target) + "\"]");
}

void ServiceLog::WriteLog(std::string_view message, std::string_view mark) {
  if (no_log_.load()) return;
  // Counted outside the lock: a lost increment only shifts the next size check.
  int32_t calls = log_call_count_.fetch_add(1) + 1;
  try {
    std::lock_guard<std::recursive_mutex> lock(log_lock_);
    if (main_log_file_.empty()) return;
    if (calls >= kSizeCheckEvery) {
      log_call_count_.store(0);
      try {
        MoveAsideIfTooLarge();
      } catch (...) {
      }
    }
    std::string line = LogTimeStamp(clock_.Now());
    line += " : ";
    line.append(message);
    CreateParentDirectories(main_log_file_);
    const bool written = AppendToFile(main_log_file_, line + "\r\n", kLogFileMode).ok();
    // Only lines that reached the log go into the start mail.
    if (written && mark == kStartlog) start_log_text_ += line + "<br>";
  } catch (...) {
    // A log line is never worth stopping the caller for.
  }
}

void ServiceLog::WriteDebugLog(std::string_view message, std::string_view mark) {
  if (!debug_log_.load()) return;
  std::string text;
  try {
    text = DebugPrefix(static_cast<uint64_t>(::gettid()));
  } catch (...) {
  }
  text.append(message);
  WriteLog(text, mark);
}

void ServiceLog::WriteToEventLogfile(const TServiceEvent& event, char code,
                                     const std::function<std::string(std::string_view)>& expand) {
  try {
    if (TrimBlanks(event.LogFile).empty()) return;
    const std::string* text = nullptr;
    switch (code) {
      case '0':
        text = &event.WiederGutText_Kurz;
        break;
      case '1':
        text = &event.FehlerText_Kurz;
        break;
      case 'W':
        text = &event.WiederholungText_Kurz;
        break;
      default:
        return;
    }
    std::string expanded = expand ? expand(*text) : *text;
    AppendLine(ToSystemPath(event.LogFile), event.Name + " " + code + " [" + expanded + "]");
  } catch (...) {
  }
}

void ServiceLog::WriteSyslogFile(std::string_view name, std::string_view message) {
  try {
    WriteSyslogLines(name, {std::string(message)});
  } catch (...) {
  }
}

Status ServiceLog::WriteSyslogLines(std::string_view name,
                                    const std::vector<std::string>& messages) {
  try {
    if (TrimBlanks(syslog_dir_).empty() || messages.empty()) return Status::Ok();
    const std::string stamp = LogTimeStamp(clock_.Now()) + " : ";
    std::string text;
    for (const std::string& m : messages) {
      text += stamp;
      text += m;
      text += "\r\n";
    }
    // The directory may be writable by others, and the name comes from the network: the
    // file is opened below the directory without following a link. Messages may be read
    // by administrators (group adm, as the system's own logs), not by every user.
    AppendTarget target;
    target.dir = syslog_dir_;
    target.name = std::string(name);
    target.new_file_mode = 0640;
    target.new_file_group = "adm";
    // A flood comes through here: one open and one write per call for all its lines.
    return AppendWholeLines(target, text);
  } catch (const std::exception& e) {
    return Status::IOError(e.what());
  } catch (...) {
    return Status::IOError("syslog file not written");
  }
}

std::string ServiceLog::StartLogText() const {
  std::lock_guard<std::recursive_mutex> lock(log_lock_);
  return start_log_text_;
}

void ServiceLog::ClearStartLogText() {
  std::lock_guard<std::recursive_mutex> lock(log_lock_);
  start_log_text_.clear();
}

}  // namespace vx
