#include "service/oneshot/oneshot.h"

#include <memory>

#include "platform/registry.h"
#include "service/engine/sensortest.h"
#include "service/lifecycle/vigilantix.h"
#include "service/log/servicelog.h"
#include "shared/handoff.h"
#include "shared/scramble.h"

namespace vx {
namespace {

// A value that is missing, not a string or not a valid scrambled text reads as empty.
std::string ReadScrambled(RegistryStore& store, std::string_view name) {
  RegValue v;
  if (!store.ReadValue(kHandoffHive, kHandoffKey, name, &v).ok()) return "";
  if (v.type != RegType::kSz && v.type != RegType::kExpandSz) return "";
  return UnscrambleText(v.text);
}

}  // namespace

OneShotEnvironment OneShotEnvironmentFromProcess() {
  OneShotEnvironment env;
  env.registry_path = RegistryStore::DefaultPath();
  env.own_dir = ServiceEnvironmentFromProcess().own_dir;
  return env;
}

std::string ExecuteOneShot(const OneShotRequest& request, const OneShotEnvironment& env) {
  const auto& p = request.params;
  ServiceLog log(*env.clock);
  log.SetNoLog(true);
  if (request.befehl == kSendMailKeyword) {
    Mailer mailer(log, {}, "", env.mail_options);
    bool sent = mailer.SendMailDirekt(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    return std::string(sent ? kAnswerTrue : kAnswerSendFailed);
  }
  if (IsSensorTestKeyword(request.befehl)) {
    SensorContext ctx{log, env.own_dir, env.registry_path};
    SensorTestResult r = RunSensorTest(request.befehl, {p[0], p[1], p[2], p[3]}, p[4] == "1",
                                       DefaultSensors(ctx), *env.clock);
    return SensorTestAnswer(r);
  }
  return std::string(kAnswerNotSupported);
}

std::string RunOneShotCommand(const OneShotEnvironment& env) {
  std::string answer;
  try {
    std::unique_ptr<RegistryStore> store;
    if (!RegistryStore::Open(env.registry_path, &store).ok()) return answer;
    try {
      if (store->OpenKeyReadOnly(kHandoffHive, kHandoffKey).ok()) {
        OneShotRequest request;
        request.befehl = ReadScrambled(*store, kTmpExecuteCMDBefehl);
        for (size_t i = 0; i < request.params.size(); ++i) {
          request.params[i] = ReadScrambled(*store, kTmpExecuteCMDParams[i]);
        }
        answer = ExecuteOneShot(request, env);
      }
    } catch (...) {
      // Sensors and mail report their own failures as values; whatever still escapes is
      // answered with the empty text, which the client takes as no usable answer at once.
      answer.clear();
    }
    // Not reported when it fails: the client then finds no answer and says so itself.
    (void)store->WriteValue(kHandoffHive, kHandoffKey, kTmpExecuteCMDAntwort,
                            RegValue::String(ScrambleText(answer)));
  } catch (...) {
  }
  return answer;
}

}  // namespace vx
