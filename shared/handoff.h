// The registry key the two programs share: versions, and the one-shot command exchange.
#pragma once

#include <array>
#include <string_view>

#include "platform/registry.h"

namespace vx {

inline constexpr std::string_view kVersion = "V1.04";
inline constexpr std::string_view kProductName = "Vigilantix";

inline constexpr RegHive kHandoffHive = RegHive::kLocalMachine;
inline constexpr std::string_view kHandoffKey = "Software\\Ostralis\\Vigilantix";

inline constexpr std::string_view kServerVersion = "ServerVersion";
inline constexpr std::string_view kServerName = "ServerName";
inline constexpr std::string_view kTmpServerVersion = "tmpServerVersion";
inline constexpr std::string_view kClientVersion = "ClientVersion";
inline constexpr std::string_view kTmpClientVersion = "tmpClientVersion";

// One request at a time: the keyword, nine parameters and the answer, each scrambled.
inline constexpr std::string_view kTmpExecuteCMDBefehl = "tmpExecuteCMDBefehl";
inline constexpr std::array<std::string_view, 9> kTmpExecuteCMDParams = {
    "tmpExecuteCMDParam1", "tmpExecuteCMDParam2", "tmpExecuteCMDParam3",
    "tmpExecuteCMDParam4", "tmpExecuteCMDParam5", "tmpExecuteCMDParam6",
    "tmpExecuteCMDParam7", "tmpExecuteCMDParam8", "tmpExecuteCMDParam9"};
inline constexpr std::string_view kTmpExecuteCMDAntwort = "tmpExecuteCMDAntwort";

// The service program in the common installation directory, and the switches of its
// one-shot modes (first argument, exact).
inline constexpr std::string_view kServiceProgramFile = "VigilantixExe";
inline constexpr std::string_view kGetVersionSwitch = "/getversion";
inline constexpr std::string_view kExecuteCmdSwitch = "/executecmd";

// Answers of the service program's executor.
inline constexpr std::string_view kAnswerTrue = "TRUE";
inline constexpr std::string_view kAnswerNotSupported = "Befehl wird nicht unterst\xFCtzt.";
inline constexpr std::string_view kAnswerSendFailed = "Server Sendefehler";
inline constexpr std::string_view kSendMailKeyword = "SendMail";

// What the client makes of an exchange that found no service program or no answer, of a key
// it cannot open, and of a service program that could not be started for its version.
inline constexpr std::string_view kAnswerNoService = "Dienst nicht auffindbar.";
inline constexpr std::string_view kAnswerUnknownError = "unbekannter Fehler";
inline constexpr std::string_view kKeyMissing = "n.e.";
inline constexpr std::string_view kProgramNotStarted = "n.i.";

}  // namespace vx
