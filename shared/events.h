// Events: the configured checks, and the events file both programs read. The two readers
// differ on purpose: the service loads only complete, active blocks and understands older
// forms of the file; the client keeps every block as written so nothing is lost on a save.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/lockedtext.h"

namespace vx {

// The configuration record; member defaults are those of a block the client creates.
struct TEvent {
  bool aktiv = false;
  int32_t Ausfallzeit = 300000;    // ms of failure before the alert mail
  int32_t Wiederholungszeit = -1;  // ms between repeat mails; -1 and 0: no repeat
  std::string Name;
  std::string LogFile;
  std::string EMail_Send_An;
  std::string FehlerText_Lang;
  std::string WiederGutText_Lang;
  std::string FehlerText_Kurz;
  std::string WiederGutText_Kurz;
  std::string WiederholungText_Kurz;
  std::string WiederholungText_Lang;
  std::string Mail_Server_Num = "-1";
  std::string Befehl;
  std::string Param1;
  std::string Param2;
  std::string Param3;
  std::string Param4;
  std::string Pruefzeit;
  bool invertEvent_1 = false;

  bool operator==(const TEvent&) const = default;
};

using TEventListe = std::vector<TEvent>;

// --- Client side -------------------------------------------------------------------------

// Replaces `liste` with the file's blocks; false when the file cannot be read.
bool ReadEventList(const std::string& path, TEventListe& liste);
void ParseEventList(std::string_view bytes, TEventListe& liste);
// Replaces the file atomically, readable by its owner only (0600, an existing file too);
// false on any write error (the old file then stays whole).
bool WriteEventList(const std::string& path, const TEventListe& liste);
std::string SerializeEventList(const TEventListe& liste);
// The text the client's list search looks through.
std::string EventSuchText(const TEvent& e);
// The sensor in one line: "[leer]" for an unset sensor, else e.g. "CheckPing(server1,500,,)".
std::string SensorText(const TEvent& e);

// --- Service side ------------------------------------------------------------------------

// The service's record: the configuration, which never changes after loading, plus the
// run-time fields. Workers write the run-time fields while HTTP threads read them, so the
// numbers are atomics and the texts are locked: a reader always sees whole values.
struct TServiceEvent : TEvent {
  std::string EMail_Send_Von;

  std::atomic<uint32_t> LastInOrdnungTime{0};  // tick of the last check without outage
  std::atomic<uint32_t> Mail_sended_Time{0};   // tick the repeat interval counts from
  std::atomic<int32_t> lastausfallaktiv{-1};   // 1 outage, 0 none, -1 not evaluated yet
  std::atomic<bool> Mail_sended{false};
  LockedText dayscheck;  // ";dd.mm.yyyy;" markers of the days the daily check ran
  LockedText wert1;
  LockedText fehlerruecktext;
  // Start of the running worker in ms since the Unix epoch; 0 when none runs.
  std::atomic<int64_t> ThreadStartTime{0};

  // Evaluations of one event never interleave, even when a worker outlives its cycle.
  std::mutex EvaluationLock;
  // Workers of this event not yet ended, and the lock that keeps that count and
  // ThreadStartTime in step: the mark stays set while any of them runs.
  int RunningWorkers = 0;
  std::mutex WorkerMarkLock;
};

// Built once at start and never resized while the service runs.
using TServiceEventListe = std::vector<std::unique_ptr<TServiceEvent>>;

// The configuration fields of one block as the service reads them.
struct TEventBlock {
  std::string aktiv;
  TEvent event;
  std::string EMail_Send_Von;
};

// Empties `liste` and loads the active, closed blocks; a missing file gives no events.
void LoadEvents(const std::string& path, TServiceEventListe& liste, const Clock& clock);
void ParseServiceEvents(std::string_view bytes, TServiceEventListe& liste, const Clock& clock);
// Appends one run-time record with the run-time fields at their initial values.
void AddEvent(TServiceEventListe& liste, const TEventBlock& block, const Clock& clock);

}  // namespace vx
