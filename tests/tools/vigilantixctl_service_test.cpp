// `vigilantixctl service start|stop|status` against the built-in service manager with a
// real daemon, as the update's swap script uses it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/registry.h"
#include "shared/handoff.h"

#include "platform/servicemanager.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace vx {
namespace {

// Every call gets its own service state directory and registry file inside the temporary
// directory, plus start and stop delays of 300 ms in its environment.
class VigilantixctlService : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string State() const { return dir_.File("services"); }
  test::ProcessResult Ctl(const std::vector<std::string>& args) const {
    return test::RunProcess(test::BuiltProgram("tools/vigilantixctl"), args,
                            {{"VIGILANTIX_SERVICE_DIR", State()},
                             {"VIGILANTIX_REGISTRY", dir_.File("registry.db")},
                             {"FAKE_SERVICE_START_DELAY_MS", "300"},
                             {"FAKE_SERVICE_STOP_DELAY_MS", "300"}});
  }
  // Runs even after a failed test, so no registration is left behind; the status is ignored
  // because tests that never install leave nothing to remove.
  void TearDown() override { (void)OpenBuiltinServiceManager(State())->Uninstall("Vigilantix"); }
};

TEST_F(VigilantixctlService, StartStopStatus) {
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  // Before any install, status exits 4 and prints "not installed", and start and stop exit 1 and
  // print nothing.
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
  // The service is installed directly through the manager with a default config, so the steps
  // below exercise only start, stop and status.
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

// install and uninstall register the VigilantixExe of --dir as /install and /uninstall of
// that program would: the service manager's record, and the version values for the client.
TEST_F(VigilantixctlService, InstallAndUninstallTheProgramOfDir) {
  const std::string inst = dir_.File("inst");
  // The first install must fail with exit 1 and name the program path it expected,
  // inst/VigilantixExe.
  ASSERT_EQ(::mkdir(inst.c_str(), 0755), 0);
  test::ProcessResult r = Ctl({"--dir", inst, "service", "install"});
  EXPECT_EQ(r.exit_code, 1) << "no program in the directory";
  EXPECT_NE(r.err.find(inst + "/VigilantixExe"), std::string::npos) << r.err;
  // A symlink named VigilantixExe that points at the fake service gives the directory a program to
  // register.
  ASSERT_EQ(::symlink(test::BuiltProgram("tests/fake_service").c_str(),
                      (inst + "/VigilantixExe").c_str()),
            0);

  r = Ctl({"--dir", inst, "service", "install"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "installed\n");
  ServiceConfig c;
  ASSERT_TRUE(OpenBuiltinServiceManager(State())->QueryConfig("Vigilantix", &c).ok());
  // The recorded path is the symlink path as given, with automatic start.
  EXPECT_EQ(c.binary_path, inst + "/VigilantixExe");
  EXPECT_EQ(c.start_type, StartType::kAutomatic);
  auto version = [&] {
    std::unique_ptr<RegistryStore> store;
    EXPECT_TRUE(RegistryStore::Open(dir_.File("registry.db"), &store).ok());
    RegValue v;
    return store->ReadValue(kHandoffHive, kHandoffKey, kServerVersion, &v).ok() ? v.text : "<none>";
  };
  EXPECT_EQ(version(), std::string(kVersion));
  // A second install over an existing one fails with exit 1.
  r = Ctl({"--dir", inst, "service", "install"});
  EXPECT_EQ(r.exit_code, 1) << "installed already";
  // The service is running when uninstall is called.
  EXPECT_EQ(Ctl({"service", "start"}).exit_code, 0);

  r = Ctl({"service", "uninstall"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "uninstalled\n");
  // After uninstall, status reports not installed (4), the version value is gone, and a second
  // uninstall fails with exit 1.
  EXPECT_EQ(Ctl({"service", "status"}).exit_code, 4);
  EXPECT_EQ(version(), "<none>");
  EXPECT_EQ(Ctl({"service", "uninstall"}).exit_code, 1);
}

TEST_F(VigilantixctlService, WrongCalls) {
  // --help after a subcommand exits 0 and prints usage to stdout, not stderr.
  const test::ProcessResult help = Ctl({"service", "install", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("service install|uninstall"), std::string::npos) << help.out;
  // Missing or unknown actions and extra arguments exit 2; install and uninstall take no service
  // name.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"service"},
                                             {"service", "restart"},
                                             {"service", "stop", "a", "b"},
                                             {"service", "install", "Vigilantix"},
                                             {"service", "uninstall", "Vigilantix"}}) {
    const test::ProcessResult r = Ctl(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("vigilantixctl service start|stop|status"), std::string::npos);
  }
  // A name containing a path component fails with exit 1, not as a usage error.
  const test::ProcessResult r = Ctl({"service", "status", "../x"});
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace vx
