#include "service/syslog/syslogparse.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/germantime.h"

namespace vx {
namespace {

constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Stamp {
  int month = 0;  // 0 = January
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "<" + one to three digits + ">" at the very start, below 192. Leading zeros are taken, since
// the number they give is unambiguous. Gives the priority and the length of the part.
bool ParsePriority(std::string_view m, int* priority, size_t* length) {
  if (m.empty() || m[0] != '<') return false;
  size_t i = 1;
  int value = 0;
  while (i < m.size() && i <= 3 && IsDigit(m[i])) value = value * 10 + (m[i++] - '0');
  if (i == 1 || i >= m.size() || m[i] != '>' || value >= 192) return false;
  *priority = value;
  *length = i + 1;
  return true;
}

bool TwoDigits(std::string_view m, size_t at, int max, int* out) {
  if (!IsDigit(m[at]) || !IsDigit(m[at + 1])) return false;
  *out = (m[at] - '0') * 10 + (m[at + 1] - '0');
  return *out <= max;
}

// "Mmm dd hh:mm:ss " with the day blank-padded ("05" is taken as well).
bool ParseStamp(std::string_view m, Stamp* s) {
  if (m.size() < 16) return false;
  int month = -1;
  for (int k = 0; k < 12; ++k) {
    if (m.substr(0, 3) == kMonths[k]) month = k;
  }
  if (month < 0 || m[3] != ' ' || m[6] != ' ' || m[9] != ':' || m[12] != ':' || m[15] != ' ') {
    return false;
  }
  int day = 0;
  if (m[4] == ' ' && IsDigit(m[5])) {
    day = m[5] - '0';
  } else if (!TwoDigits(m, 4, 31, &day)) {
    return false;
  }
  if (day < 1) return false;
  if (!TwoDigits(m, 7, 23, &s->hour) || !TwoDigits(m, 10, 59, &s->minute) ||
      !TwoDigits(m, 13, 59, &s->second)) {
    return false;
  }
  s->month = month;
  s->day = day;
  return true;
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 1 && leap ? 29 : kDays[month];
}

std::tm LocalParts(WallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&secs, &parts);
  return parts;
}

bool OnlyBlanksAndLineBreaks(std::string_view m) {
  for (char c : m) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Bytes that must not reach a file name: separators of either system, control codes and the
// five positions the code page leaves undefined.
bool UnsafeInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == 0x81 || c == 0x8D || c == 0x8F ||
         c == 0x90 || c == 0x9D;
}

}  // namespace

std::string SyslogStoredText(std::string_view encoded, size_t limit) {
  std::string out;
  out.reserve(std::min(encoded.size(), limit));
  for (char c : encoded) {
    if (c == '\r' || c == '\n') continue;
    const auto b = static_cast<unsigned char>(c);
    const bool escape = (b < 0x20 && c != '\t') || b == 0x7F;
    if (out.size() + (escape ? 4 : 1) > limit) break;
    if (escape) {
      out += '#';
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    } else {
      out += c;
    }
  }
  return out;
}

std::string SyslogFileName(std::string_view host, WallTime day) {
  std::string name(host.substr(0, kSyslogMaxHostInFileName));
  for (char& c : name) {
    if (UnsafeInFileName(static_cast<unsigned char>(c))) c = '_';
  }
  name += " " + FormatGermanDate(day);
  // The dot rule alone already turns ".." into "__".
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name + ".log";
}

std::optional<SyslogEntry> SyslogLine(std::string_view datagram, std::string_view sender_ip,
                                      WallTime received) {
  const std::string_view message = datagram.substr(0, kSyslogMaxBytes);
  // Checked on what came in: the standard form always has a head, so a check on it would
  // store a line for an empty message.
  if (OnlyBlanksAndLineBreaks(message)) return std::nullopt;

  const std::tm now = LocalParts(received);
  int priority = kSyslogDefaultPriority;
  size_t pri_length = 0;
  std::string_view rest = message;
  if (ParsePriority(message, &priority, &pri_length)) rest = message.substr(pri_length);

  Stamp stamp{now.tm_mon, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec};
  std::string_view host = sender_ip;
  std::string_view text = rest;
  Stamp sent;
  if (ParseStamp(rest, &sent)) {
    std::string_view after = rest.substr(16);
    size_t blank = after.find(' ');
    host = after.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : after.substr(blank + 1);
    if (host.empty()) host = sender_ip;
    // The stamp carries no year; a day that this year does not have belongs to another.
    if (sent.day <= DaysInMonth(sent.month, now.tm_year + 1900)) stamp = sent;
  }

  char head[48];
  std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d ", priority,
                kMonths[stamp.month].data(), stamp.day, stamp.hour, stamp.minute, stamp.second);
  std::string encoded = head;
  encoded.append(host);
  encoded += ' ';
  encoded.append(text);
  // Cut first, as a message without control bytes always was; the escapes then only grow
  // the line, within the same limit.
  if (encoded.size() > kSyslogMaxBytes) encoded.resize(kSyslogMaxBytes);

  SyslogEntry entry;
  entry.line = SyslogStoredText(encoded, kSyslogMaxBytes);
  entry.file_name = SyslogFileName(host, received);
  return entry;
}

}  // namespace vx
