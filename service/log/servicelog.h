// The service's logs: the main log (with the start-log lines collected for the start mail),
// per-event logs and syslog files. One line per call, the file opened and closed each time
// so other programs can read it. Nothing here ever fails towards its caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/status.h"
#include "shared/events.h"

namespace vx {

inline constexpr std::string_view kStartlog = "Startlog";

// "dd.mm.yyyy hh:mm:ss" in local time; at exactly midnight, to the millisecond, the date alone.
std::string LogTimeStamp(WallTime t);
// "[" + thread id + "]" filled with blanks to 11 characters.
std::string DebugPrefix(uint64_t thread_id);
// Size of a file in bytes, -1 when it does not exist or cannot be examined.
int64_t GetLogFileSize(const std::string& path);

class ServiceLog {
 public:
  static constexpr int64_t kMaxMainLogSize = 1073741824;  // moved aside above 1 GiB
  static constexpr int32_t kSizeCheckEvery = 1001;

  explicit ServiceLog(const Clock& clock = DefaultClock()) : clock_(clock) {}
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

  // Settings from Konfig.cfg, paths in CP1252 as configured; set before other threads log.
  void Configure(std::string main_log_file, bool debug_log, std::string syslog_dir);
  void SetNoLog(bool no_log) { no_log_.store(no_log); }
  bool DebugEnabled() const { return debug_log_.load(); }

  // One line in the main log; with the mark exactly "Startlog" also added to StartLogText.
  void WriteLog(std::string_view message, std::string_view mark = {});
  // Only when the debug switch is on; prefixed with the calling thread's id.
  void WriteDebugLog(std::string_view message, std::string_view mark = {});
  // code '0' recovery, '1' failure, 'W' repeat. `expand` replaces the placeholders of the
  // event's subject text.
  void WriteToEventLogfile(const TServiceEvent& event, char code,
                           const std::function<std::string(std::string_view)>& expand);
  // `name` relative to the syslog directory.
  void WriteSyslogFile(std::string_view name, std::string_view message);
  // The same for several messages of one file, in order, with one open and one write. Says
  // why the messages were lost, for a caller that reports it; no line is ever left half.
  Status WriteSyslogLines(std::string_view name, const std::vector<std::string>& messages);

  std::string StartLogText() const;
  void ClearStartLogText();

  // Serialises the main log; the worker counter shares it. Re-entrant.
  std::recursive_mutex& LogLock() { return log_lock_; }

 private:
  void AppendLine(const std::string& path, std::string_view text);
  void MoveAsideIfTooLarge();

  const Clock& clock_;
  mutable std::recursive_mutex log_lock_;
  std::atomic<bool> no_log_{false};
  std::atomic<bool> debug_log_{false};
  std::atomic<int32_t> log_call_count_{0};
  std::string main_log_file_;   // fixed after Configure; as the file system names it
  std::string syslog_dir_;      // the same
  std::string start_log_text_;  // guarded by log_lock_
};

}  // namespace vx
