// The swap script as /bin/sh runs it, on a temp installation: the service stop, every file
// moved aside and replaced with its mode, the restart switch in the client's environment,
// and a file that cannot be moved aside (given up after its tries, the rest put back).
#include <sys/stat.h>
#include <QtTest>

#include <filesystem>

#include "client/update/updateplan.h"
#include "support/process.h"
#include "support/tempdir.h"

using namespace vx::client;
using vx::test::TempDir;

namespace {

int Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

void Executable(const TempDir& dir, const std::string& name, const std::string& text) {
  dir.Write(name, text);
  ::chmod(dir.File(name).c_str(), 0755);
}

}  // namespace

class UpdateScriptTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<TempDir> dir_;
  std::string base_;
  UpdateTargets targets_;
  UpdatePlan plan_;

  // Runs the script with the fake tools first on PATH; `mv_fails` names a file that cannot
  // be moved away.
  vx::test::ProcessResult Run(const std::string& mv_fails = "") {
    const std::string script = UpdateScript(plan_, targets_, base_ + "ctl");
    dir_->Write("UpdateBatch.bat", script);
    return vx::test::RunProcess("/bin/sh", {dir_->File("UpdateBatch.bat")},
                                {{"PATH", dir_->File("bin") + ":/usr/bin:/bin"},
                                 {"MV_FAILS", mv_fails},
                                 {"LOG", dir_->File("log")},
                                 {"VX_CLIENT_ENV", "bleibt"}});
  }
  std::string Log() const {
    return std::filesystem::exists(dir_->File("log")) ? dir_->Read("log") : "";
  }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>("it's a dir");
    base_ = dir_->File("inst/");
    std::filesystem::create_directories(base_);
    std::filesystem::create_directories(dir_->File("bin"));
    Executable(*dir_, "bin/mv",
               "#!/bin/sh\n[ \"$3\" = \"$MV_FAILS\" ] && exit 1\nexec /bin/mv \"$@\"\n");
    Executable(*dir_, "bin/sleep", "#!/bin/sh\necho sleep >> \"$LOG\"\n");
    // The client records how it was started and with which environment.
    Executable(*dir_, "inst/Pultaris.tmp",
               "#!/bin/sh\necho \"client $1 $VX_CLIENT_ENV\" >> \"$LOG\"\n");
    Executable(*dir_, "inst/Pultaris", "#!/bin/sh\necho \"old client $1\" >> \"$LOG\"\n");
    Executable(*dir_, "inst/ctl", "#!/bin/sh\necho \"ctl $*\" >> \"$LOG\"\n");
    dir_->Write("inst/VigilantixExe", "alter Dienst");
    dir_->Write("inst/VigilantixExe.tmp", "neuer Dienst");
    ::chmod((base_ + "VigilantixExe").c_str(), 0700);
    ::chmod((base_ + "VigilantixExe.tmp").c_str(), 0600);
    dir_->Write("inst/Hilfe.pdf.tmp", "neue Hilfe");  // new to the installation
    dir_->Write("inst/VigilantixExe.bak", "vorletzter Dienst");
    targets_ = {base_, base_ + "Pultaris", base_ + "VigilantixExe"};
    plan_ = UpdatePlan();
    plan_.items = {{"u1", base_ + "Pultaris", "1", 1, true},
                   {"u2", base_ + "VigilantixExe", "2", 2, true},
                   {"u3", base_ + "Hilfe.pdf", "3", 3, false}};
    plan_.restart_service = true;
  }

  void swapsEveryFile() {
    const vx::test::ProcessResult r = Run();
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(QString::fromStdString(Log()),
             QString("ctl service stop Vigilantix\nclient /update_m bleibt\n"));
    QCOMPARE(QString::fromStdString(dir_->Read("inst/VigilantixExe")), QString("neuer Dienst"));
    QCOMPARE(QString::fromStdString(dir_->Read("inst/VigilantixExe.bak")), QString("alter Dienst"));
    QCOMPARE(QString::fromStdString(dir_->Read("inst/Hilfe.pdf")), QString("neue Hilfe"));
    QVERIFY(!std::filesystem::exists(base_ + "Hilfe.pdf.bak"));
    QCOMPARE(Mode(base_ + "VigilantixExe"), 0755);
    QCOMPARE(Mode(base_ + "Pultaris"), 0755);
    QCOMPARE(Mode(base_ + "Hilfe.pdf"), 0644);
    for (const char* f : {"Pultaris.tmp", "VigilantixExe.tmp", "Hilfe.pdf.tmp"}) {
      QVERIFY2(!std::filesystem::exists(base_ + f), f);
    }
  }

  void clientOnlyLeavesTheService() {
    plan_.items.resize(1);
    plan_.restart_service = false;
    QCOMPARE(Run().exit_code, 0);
    QCOMPARE(QString::fromStdString(Log()), QString("client /update_o bleibt\n"));
    QCOMPARE(QString::fromStdString(dir_->Read("inst/VigilantixExe")), QString("alter Dienst"));
  }

  // The second file stays held: after its tries the first is put back, the files not yet
  // swapped stay as ".tmp", and the old client starts again with the same switch.
  void givesUpAfterItsTries() {
    const vx::test::ProcessResult r = Run(base_ + "VigilantixExe");
    QCOMPARE(r.exit_code, 0);
    QString expected = "ctl service stop Vigilantix\n";
    for (int i = 1; i < kSwapTries; ++i) expected += "sleep\n";
    expected += "old client /update_m\n";
    QCOMPARE(QString::fromStdString(Log()), expected);
    QVERIFY2(QString::fromStdString(r.err).contains("bleibt belegt"), r.err.c_str());
    QCOMPARE(QString::fromStdString(dir_->Read("inst/VigilantixExe")), QString("alter Dienst"));
    QCOMPARE(QString::fromStdString(dir_->Read("inst/VigilantixExe.tmp")), QString("neuer Dienst"));
    QCOMPARE(QString::fromStdString(dir_->Read("inst/Hilfe.pdf.tmp")), QString("neue Hilfe"));
    QVERIFY(!std::filesystem::exists(base_ + "Hilfe.pdf"));
    QVERIFY(!std::filesystem::exists(base_ + "Pultaris.bak"));
  }
};

QTEST_GUILESS_MAIN(UpdateScriptTest)
#include "update_script_test.moc"
