// The Debian package as an administrator gets it: built by cpack from this build tree, its
// contents and control data, lintian, the desktop entry, the polkit action, the manual
// pages, the unit under systemd's own check, and the programs run from the extracted tree:
// the first-run setup, a user, the events list, a sensor test, a test mail to a real SMTP
// server on loopback, and the service installed, started and stopped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/servicemanager.h"
#include "service/lifecycle/commandline.h"
#include "shared/konfig.h"
#include "support/installation.h"
#include "support/process.h"
#include "support/smtp_peer.h"
#include "support/tempdir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One package for every test: cpack is the slow part.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new test::TempDir();
    const test::ProcessResult r = test::RunProcess(
        VX_CPACK_COMMAND, {"-G", "DEB", "--config", VX_CPACK_CONFIG, "-B", work_->File("out")});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const auto& e : fs::directory_iterator(work_->File("out"))) {
      if (e.path().extension() == ".deb") deb_ = new std::string(e.path().string());
    }
    ASSERT_NE(deb_, nullptr) << r.out;
    const test::ProcessResult x =
        test::RunProcess("/usr/bin/dpkg-deb", {"-x", *deb_, work_->File("root")});
    ASSERT_EQ(x.exit_code, 0) << x.err;
  }
  static void TearDownTestSuite() {
    delete deb_;
    deb_ = nullptr;
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(deb_, nullptr) << "no package was built"; }

  static std::string Root(const std::string& path) { return work_->File("root") + path; }

  static test::TempDir* work_;
  static std::string* deb_;
};
test::TempDir* Package::work_ = nullptr;
std::string* Package::deb_ = nullptr;

TEST_F(Package, ContentsAndControl) {
  const test::ProcessResult r = test::RunProcess("/usr/bin/dpkg-deb", {"-c", *deb_});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Path -> the mode column of dpkg-deb -c.
  const std::map<std::string, std::string> expected = {
      {"./opt/vigilantix/VigilantixExe", "-rwxr-xr-x"},
      {"./opt/vigilantix/Pultaris", "-rwxr-xr-x"},
      {"./opt/vigilantix/vigilantixctl", "-rwxr-xr-x"},
      {"./opt/vigilantix/relaishub-sim", "-rwxr-xr-x"},
      {"./opt/vigilantix/Paketinstallation", "-rw-r--r--"},
      {"./var/lib/vigilantix/", "drwx------"},
      {"./lib/systemd/system/Vigilantix.service", "-rw-r--r--"},
      {"./usr/share/man/man8/VigilantixExe.8.gz", "-rw-r--r--"},
      {"./usr/share/man/man8/vigilantixctl.8.gz", "-rw-r--r--"},
      {"./usr/share/man/man1/Pultaris.1.gz", "-rw-r--r--"},
      {"./usr/share/applications/vigilantix-pultaris.desktop", "-rw-r--r--"},
      {"./usr/share/polkit-1/actions/de.ostralis.vigilantix.policy", "-rw-r--r--"},
      {"./usr/share/doc/vigilantix/copyright", "-rw-r--r--"},
      {"./usr/share/doc/vigilantix/changelog.gz", "-rw-r--r--"},
  };
  std::map<std::string, std::string> listed;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    words >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << line;
    listed[path] = mode;
  }
  for (const auto& [path, mode] : expected) {
    auto it = listed.find(path);
    ASSERT_NE(it, listed.end()) << path << " missing in\n" << r.out;
    EXPECT_EQ(it->second, mode) << path;
  }
  // Nothing of the configuration: the package owns no file an installation changes.
  for (const char* own : {"Konfig.cfg", "Events.cfg", "Benutzer.cfg"}) {
    EXPECT_EQ(listed.count(std::string("./opt/vigilantix/") + own), 0u) << own;
  }

  // Dependencies come from the libraries the programs link.
  const test::ProcessResult depends =
      test::RunProcess("/usr/bin/dpkg-deb", {"-f", *deb_, "Depends"});
  for (const char* lib : {"libqt6widgets6", "libmicrohttpd12", "libcurl4", "libsqlite3-0"}) {
    EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;
  }
  // The maintainer scripts: Debian's systemd helpers, and purge takes the data with it.
  test::TempDir control;
  ASSERT_EQ(test::RunProcess("/usr/bin/dpkg-deb", {"-e", *deb_, control.path()}).exit_code, 0);
  const std::string postinst = control.Read("postinst");
  EXPECT_NE(postinst.find("deb-systemd-helper enable 'Vigilantix.service'"), std::string::npos);
  EXPECT_NE(postinst.find("deb-systemd-invoke $_vx_action 'Vigilantix.service'"),
            std::string::npos);
  EXPECT_NE(control.Read("prerm").find("deb-systemd-invoke stop 'Vigilantix.service'"),
            std::string::npos);
  EXPECT_NE(control.Read("postrm").find("rm -rf /opt/vigilantix /var/lib/vigilantix"),
            std::string::npos);
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    const test::ProcessResult sh = test::RunProcess("/bin/sh", {"-n", control.File(script)});
    EXPECT_EQ(sh.exit_code, 0) << script << sh.err;
  }
}

TEST_F(Package, LintianFindsNoErrorOrWarning) {
  // Both fail the run; the remaining notes (overridden tags and infos) are not failures.
  const test::ProcessResult r =
      test::RunProcess("/usr/bin/lintian", {"--fail-on", "error,warning", *deb_});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;
}

TEST_F(Package, DesktopEntryPolicyAndManualPages) {
  test::ProcessResult r =
      test::RunProcess("/usr/bin/desktop-file-validate",
                       {Root("/usr/share/applications/vigilantix-pultaris.desktop")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string policy = Root("/usr/share/polkit-1/actions/de.ostralis.vigilantix.policy");
  r = test::RunProcess("/usr/bin/xmllint",
                       {"--noout", "--dtdvalid", "/usr/share/polkit-1/policyconfig-1.dtd", policy});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadFile(policy).find("/opt/vigilantix/Pultaris</annotate>"), std::string::npos);

  for (const char* page :
       {"/usr/share/man/man8/VigilantixExe.8.gz", "/usr/share/man/man8/vigilantixctl.8.gz",
        "/usr/share/man/man1/Pultaris.1.gz"}) {
    r = test::RunProcess("/usr/bin/man", {"--warnings", "-E", "UTF-8", "-l", Root(page)},
                         {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}, {"PAGER", "cat"}});
    EXPECT_EQ(r.exit_code, 0) << page << r.err;
    EXPECT_EQ(r.err, "") << page;
    EXPECT_NE(r.out.find("BESCHREIBUNG"), std::string::npos) << page;
  }
}

TEST_F(Package, UnitIsTheInstallUnitAndPassesSystemdsCheck) {
  const std::string unit = ReadFile(Root("/lib/systemd/system/Vigilantix.service"));
  EXPECT_EQ(unit, SystemdUnitText(VigilantixServiceConfig("/opt/vigilantix")));
  EXPECT_NE(unit.find("\nExecStart=/opt/vigilantix/VigilantixExe\n"), std::string::npos);

  // systemd-analyze checks that the program exists: a copy pointing into the extracted tree.
  test::TempDir units;
  const std::string copy = units.File("Vigilantix.service");
  std::string text = unit;
  const std::string from = "ExecStart=/opt/vigilantix/";
  text.replace(text.find(from), from.size(), "ExecStart=" + Root("/opt/vigilantix/"));
  units.Write("Vigilantix.service", text);
  const test::ProcessResult r =
      test::RunProcess("/usr/bin/systemd-analyze", {"verify", "--man=no", copy});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Vigilantix.service"), std::string::npos) << r.err;
}

TEST_F(Package, ProgramsRunFromTheExtractedTree) {
  test::SmtpPeer peer;
  // A copy of the installation directory, so each run starts without configuration.
  test::TempDir state;
  const std::string dir = state.File("opt-vigilantix");
  fs::copy(Root("/opt/vigilantix"), dir);
  const std::string ctl = dir + "/vigilantixctl";
  const std::vector<std::pair<std::string, std::string>> env = {
      {"VIGILANTIX_REGISTRY", state.File("registry.db")},
      {"VIGILANTIX_SERVICE_DIR", state.File("services")},
  };
  auto run = [&](const std::vector<std::string>& args, const std::string& input = "") {
    return test::RunProcessWithInput(ctl, args, input, env);
  };

  // Without --dir: the directory that holds vigilantixctl.
  test::ProcessResult r = run({"init", "--user", "admin", "--mail", "an@site.test"}, "pw\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* f : {"Konfig.cfg", "Events.cfg", "Benutzer.cfg"}) {
    EXPECT_TRUE(fs::exists(dir + "/" + f)) << f;
  }
  r = run({"user", "add", "web", "--web"}, "geheim\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run({"user", "list"});
  EXPECT_NE(r.out.find("web"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("admin"), std::string::npos) << r.out;

  TClientKonfig k;
  ClientReadKonfig(dir + "/", KonfigBereich::kAlles, k);
  TMailServer server;
  server.MAILHost = "127.0.0.1:" + std::to_string(peer.port());
  server.MAILProtokoll = "SMTP";
  server.MailVonStandard = "von@site.test";
  k.MailServer = {server};
  k.Events = {test::DirectoryEvent("Wurzel", "/")};
  k.MainLogFile = dir + "/logs/VigilantixMain.log";
  ASSERT_TRUE(ClientWriteKonfig(dir + "/", KonfigBereich::kAlles, k));

  r = run({"events", "list"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Wurzel"), std::string::npos) << r.out;
  r = run({"test", "CheckDirectory", "/"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("TRUE\n")) << r.out;
  r = run({"mailtest"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Erfolgreich\n");
  ASSERT_EQ(peer.Mails().size(), 1u);
  EXPECT_EQ(peer.Mails()[0].rcpt_tos, std::vector<std::string>{"an@site.test"});

  // The service from the package, through the service manager layer.
  EXPECT_EQ(run({"service", "install"}).exit_code, 0);
  r = run({"service", "start"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "running\n");
  ServiceStatus st;
  ASSERT_TRUE(
      OpenBuiltinServiceManager(state.File("services"))->QueryStatus("Vigilantix", &st).ok());
  ASSERT_GT(st.pid, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(st.pid) + "/exe").string(),
            dir + "/VigilantixExe");
  r = run({"service", "stop"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "stopped\n");
  EXPECT_EQ(run({"service", "uninstall"}).exit_code, 0);
}

}  // namespace
}  // namespace vx
