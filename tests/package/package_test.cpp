// The Debian package as an administrator gets it: built by cpack from this build tree, its
// contents and control data, lintian, the desktop entry, the polkit action, the manual
// pages, the unit under systemd's own check, and the programs run from the extracted tree:
// the first-run setup, a user, the events list, a sensor test, a test mail to a real SMTP
// server on loopback, and the service installed, started and stopped; and the package's life
// under dpkg on a root of its own: over a hand-made installation, upgrade, removal,
// reinstallation and purge.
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
  EXPECT_NE(control.Read("postrm").find(
                "rm -rf \"$DPKG_ROOT/opt/vigilantix\" \"$DPKG_ROOT/var/lib/vigilantix\""),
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

// Every path below `path` with its type, mode and link target: what the maintainer scripts
// could change when they missed DPKG_ROOT (create, chmod, link, delete).
std::string Listing(const std::string& path) {
  std::ostringstream out;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return path + " absent\n";
  auto one = [&out](const fs::path& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return;
    out << p.string() << ' ' << std::oct << st.st_mode << std::dec;
    std::error_code lec;
    if (S_ISLNK(st.st_mode)) out << " -> " << fs::read_symlink(p, lec).string();
    out << '\n';
  };
  one(path);
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    for (const auto& e : fs::recursive_directory_iterator(path, ec)) one(e.path());
  }
  return out.str();
}

std::string Mode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "absent";
  std::ostringstream out;
  out << std::oct << (st.st_mode & 07777);
  return out.str();
}

// dpkg on a root of its own with an empty database. The maintainer scripts run on this
// machine's root with DPKG_ROOT naming the target (--force-script-chrootless), so every path
// they touch must carry it; the dependencies are this machine's, not the root's.
class DpkgRoot {
 public:
  DpkgRoot() {
    const std::string admin = root_.File("var/lib/dpkg/");
    fs::create_directories(admin + "info");
    fs::create_directories(admin + "updates");
    std::ofstream(admin + "status");
    std::ofstream(admin + "available");
  }
  std::string operator()(const std::string& path) const { return root_.path() + path.substr(1); }

  test::ProcessResult Dpkg(const std::vector<std::string>& action) const {
    std::vector<std::string> args = {"--root=" + root_.path(), "--force-script-chrootless",
                                     "--force-depends", "--log=/dev/null"};
    args.insert(args.end(), action.begin(), action.end());
    return test::RunProcess("/usr/bin/dpkg", args);
  }
  // "VERSION STATUS" of the package in the root's database, empty when it knows none.
  std::string State() const {
    return test::RunProcess("/usr/bin/dpkg-query",
                            {"--admindir=" + root_.File("var/lib/dpkg"), "-W", "-f",
                             "${Version} ${Status}", "vigilantix"})
        .out;
  }

 private:
  test::TempDir root_;
};

TEST_F(Package, LifeCycleKeepsTheConfigurationUntilPurge) {
  // The machine's own paths the scripts would reach without DPKG_ROOT.
  const std::vector<std::string> machine = {
      "/opt/vigilantix", "/var/lib/vigilantix", "/etc/systemd/system",
      "/var/lib/systemd/deb-systemd-helper-enabled", "/var/lib/systemd/deb-systemd-helper-masked"};
  std::map<std::string, std::string> before;
  for (const auto& p : machine) before[p] = Listing(p);

  // The second package: the same contents with a higher version, so dpkg runs a real upgrade
  // (prerm upgrade, postrm upgrade, postinst configure with the old version).
  test::TempDir repack;
  ASSERT_EQ(test::RunProcess("/usr/bin/dpkg-deb", {"-R", *deb_, repack.File("tree")}).exit_code, 0);
  std::string control = repack.Read("tree/DEBIAN/control");
  std::string version = test::RunProcess("/usr/bin/dpkg-deb", {"-f", *deb_, "Version"}).out;
  ASSERT_TRUE(version.ends_with('\n')) << version;
  version.pop_back();
  const std::string line = "\nVersion: " + version + "\n";
  ASSERT_NE(control.find(line), std::string::npos) << control;
  control.replace(control.find(line), line.size(), "\nVersion: 99.0\n");
  repack.Write("tree/DEBIAN/control", control);
  const test::ProcessResult b =
      test::RunProcess("/usr/bin/dpkg-deb",
                       {"--root-owner-group", "-b", repack.File("tree"), repack.File("up.deb")});
  ASSERT_EQ(b.exit_code, 0) << b.out << b.err;
  const std::string upgrade = repack.File("up.deb");

  // The hand-made installation: configuration, a log, older programs, a registry store that
  // an older set-up left readable.
  DpkgRoot root;
  const std::string dir = root("/opt/vigilantix/");
  const std::string store = root("/var/lib/vigilantix/");
  fs::create_directories(dir);
  fs::create_directories(store);
  fs::permissions(store, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const std::map<std::string, std::string> kept = {
      {dir + "Konfig.cfg", "[Einstellungen]\nIntervall=60\n"},
      {dir + "Events.cfg", "Ereignis\x01Wurzel\x01\xe4\n"},
      {dir + "Benutzer.cfg", "admin\x01geheim\n"},
      {dir + "VigilantixMain.log", "13.12.2026 08:00:00 Dienst gestartet\n"},
      {store + "registry.db", "gespeicherte Passwoerter"},
  };
  for (const auto& [path, bytes] : kept) std::ofstream(path, std::ios::binary) << bytes;
  std::ofstream(dir + "VigilantixExe", std::ios::binary) << "altes Programm";
  std::ofstream(dir + "vigilantixctl", std::ios::binary) << "altes Programm";

  // A missing file reads as empty and fails as well.
  auto expect_kept = [&](const std::string& step) {
    for (const auto& [path, bytes] : kept) EXPECT_EQ(ReadFile(path), bytes) << step << ": " << path;
  };
  const std::string program = ReadFile(Root("/opt/vigilantix/VigilantixExe"));
  const std::string wants = root("/etc/systemd/system/multi-user.target.wants/Vigilantix.service");
  const std::string mask = root("/etc/systemd/system/Vigilantix.service");

  test::ProcessResult r = root.Dpkg({"-i", *deb_});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(root.State(), version + " install ok installed");
  expect_kept("installation");
  EXPECT_EQ(ReadFile(dir + "VigilantixExe"), program);
  EXPECT_NE(ReadFile(dir + "vigilantixctl"), "altes Programm");
  EXPECT_TRUE(fs::exists(dir + "Paketinstallation"));
  EXPECT_EQ(Mode(store), "700");
  EXPECT_TRUE(fs::is_symlink(wants)) << Listing(root("/etc/systemd"));
  EXPECT_EQ(fs::read_symlink(wants).string(), "/lib/systemd/system/Vigilantix.service");

  r = root.Dpkg({"-i", upgrade});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(root.State(), "99.0 install ok installed");
  expect_kept("upgrade");
  EXPECT_EQ(ReadFile(dir + "VigilantixExe"), program);
  EXPECT_EQ(Mode(store), "700");
  EXPECT_TRUE(fs::is_symlink(wants));

  r = root.Dpkg({"-r", "vigilantix"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(root.State(), "99.0 deinstall ok config-files");
  expect_kept("removal");
  for (const char* gone :
       {"VigilantixExe", "Pultaris", "vigilantixctl", "relaishub-sim", "Paketinstallation"}) {
    EXPECT_FALSE(fs::exists(dir + gone)) << gone;
  }
  EXPECT_FALSE(fs::exists(root("/lib/systemd/system/Vigilantix.service")));
  EXPECT_EQ(fs::read_symlink(mask).string(), "/dev/null");

  r = root.Dpkg({"-i", upgrade});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(root.State(), "99.0 install ok installed");
  expect_kept("reinstallation");
  EXPECT_EQ(ReadFile(dir + "VigilantixExe"), program);
  EXPECT_FALSE(fs::exists(fs::symlink_status(mask))) << "mask stays after reinstallation";
  EXPECT_TRUE(fs::is_symlink(wants));

  r = root.Dpkg({"-P", "vigilantix"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(root("/opt/vigilantix")));
  EXPECT_FALSE(fs::exists(root("/var/lib/vigilantix")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(wants)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(mask)));
  EXPECT_EQ(root.State(), "");

  for (const auto& p : machine) EXPECT_EQ(Listing(p), before[p]) << p;
}

}  // namespace
}  // namespace vx
