// `vigilantixctl service start|stop|status` against the built-in service manager with a
// real daemon, as the update's swap script uses it.
#include <gtest/gtest.h>

#include "platform/servicemanager.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace vx {
namespace {

class VigilantixctlService : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string State() const { return dir_.File("services"); }
  test::ProcessResult Ctl(const std::vector<std::string>& args) const {
    return test::RunProcess(test::BuiltProgram("tools/vigilantixctl"), args,
                            {{"VIGILANTIX_SERVICE_DIR", State()},
                             {"FAKE_SERVICE_START_DELAY_MS", "300"},
                             {"FAKE_SERVICE_STOP_DELAY_MS", "300"}});
  }
  void TearDown() override { (void)OpenBuiltinServiceManager(State())->Uninstall("Vigilantix"); }
};

TEST_F(VigilantixctlService, StartStopStatus) {
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  const std::vector<Step> not_installed = {
      {{"service", "status"}, 4, "not installed\n"},
      {{"service", "start"}, 1, ""},
      {{"service", "stop"}, 1, ""},
  };
  for (const Step& s : not_installed) {
    const test::ProcessResult r = Ctl(s.args);
    EXPECT_EQ(r.exit_code, s.exit_code) << s.args[1] << r.err;
    EXPECT_EQ(r.out, s.out) << s.args[1];
  }
  ServiceConfig c;
  c.name = "Vigilantix";
  c.binary_path = test::BuiltProgram("tests/fake_service");
  ASSERT_TRUE(OpenBuiltinServiceManager(State())->Install(c).ok());
  // The start and the stop wait for the state, and both succeed when it is there already.
  const std::vector<Step> steps = {
      {{"service", "status"}, 3, "stopped\n"},
      {{"service", "stop"}, 0, "stopped\n"},
      {{"service", "start"}, 0, "running\n"},
      {{"service", "status", "Vigilantix"}, 0, "running\n"},
      {{"service", "start"}, 0, "running\n"},
      {{"service", "stop", "Vigilantix"}, 0, "stopped\n"},
      {{"service", "status"}, 3, "stopped\n"},
  };
  for (const Step& s : steps) {
    const test::ProcessResult r = Ctl(s.args);
    EXPECT_EQ(r.exit_code, s.exit_code) << s.args[1] << r.err;
    EXPECT_EQ(r.out, s.out) << s.args[1];
  }
}

TEST_F(VigilantixctlService, WrongCalls) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"service"}, {"service", "restart"}, {"service", "stop", "a", "b"}}) {
    const test::ProcessResult r = Ctl(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("vigilantixctl service start|stop|status"), std::string::npos);
  }
  const test::ProcessResult r = Ctl({"service", "status", "../x"});
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace vx
