/*
 * Tests which machine names count as local and how ListServices picks its source. Local names read
 * the built-in manager's state directory, while any other name goes through the ssh program named
 * by an environment variable. The fixture installs one service for the built-in manager and writes
 * a shell script in place of ssh. That script logs its arguments and answers list-units and show
 * with fixed lines, so the remote path can be checked without a network.
 */
#include "platform/servicelisting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fileio.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

namespace vx {
namespace {

std::string OwnHost() {
  char buf[256] = {};
  // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
  // NUL-terminated even when it is truncated.
  EXPECT_EQ(::gethostname(buf, sizeof buf - 1), 0);
  return buf;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Only the empty name, the two loopback addresses, localhost and the machine's own name count as
// local, each in any letter case. A leading blank, another loopback address or a longer domain
// does not.
TEST(ServiceListingTest, LocalMachineNames) {
  const struct {
    std::string name;
    bool local;
  } cases[] = {
      {"", true},
      {"127.0.0.1", true},
      {"::1", true},
      {"localhost", true},
      {"LocalHost", true},
      {OwnHost(), true},
      {Upper(OwnHost()), true},
      {"127.0.0.2", false},
      {"localhost.example", false},
      {"mail.example", false},
      {" localhost", false},
      {"::2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLocalMachineName(c.name), c.local) << c.name;
}

class ServiceListingEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceConfig c;
    c.name = "postfix";
    c.display_name = "Postfix Mail Transport Agent \xE4";  // CP1252 a-umlaut
    c.binary_path = "/usr/sbin/postfix";
    // The manager is opened on the same directory that VIGILANTIX_SERVICE_DIR names. The members
    // are initialised before SetUp runs, so the variables are already set at this point.
    ASSERT_TRUE(OpenBuiltinServiceManager(dir_.File("services"))->Install(c).ok());
    dir_.Write("ssh",
               "#!/bin/sh\necho \"$@\" >> " + dir_.File("ssh.log") +
                   "\ncase \"$*\" in\n"
                   "  *list-units*) printf 'dovecot.service loaded active running Dovecot IMAP\\n'"
                   " ;;\n"
                   "  *show*) printf 'Id=dovecot.service\\nExecStart={ path=/usr/sbin/dovecot ;"
                   " argv[]=x }\\n' ;;\n"
                   "esac\n");
    ::chmod(dir_.File("ssh").c_str(), 0755);
  }

  // The ScopedEnv members read dir_ while they initialise, so dir_ must be declared first.
  test::TempDir dir_;
  test::ScopedEnv services_{"VIGILANTIX_SERVICE_DIR", dir_.File("services")};
  test::ScopedEnv ssh_{"VIGILANTIX_SSH", dir_.File("ssh")};
};

TEST_F(ServiceListingEnvTest, LocalNamesNeverGoOverSsh) {
  // The test machine runs no systemd, so the local manager is the built-in one.
  if (DirectoryExists("/run/systemd/system")) GTEST_SKIP() << "systemd runs this machine";
  for (const std::string& machine : {std::string(), std::string("127.0.0.1"), std::string("::1"),
                                    std::string("localhost"), OwnHost()}) {
    std::vector<ListedService> list;
    ASSERT_TRUE(ListServices(machine, &list).ok()) << machine;
    ASSERT_EQ(list.size(), 1u) << machine;
    EXPECT_EQ(list[0].name, "postfix");
    // The stored single high byte comes back as a two-byte sequence, so the listing converts the
    // display name rather than passing it through byte for byte.
    EXPECT_EQ(list[0].display_name, "Postfix Mail Transport Agent \xC3\xA4");
    EXPECT_EQ(list[0].state, ServiceState::kStopped);
    EXPECT_EQ(list[0].path, "/usr/sbin/postfix");
  }
  // The absence of ssh.log shows that the script was never run for any of the local names.
  EXPECT_FALSE(FileExists(dir_.File("ssh.log")));
}

TEST_F(ServiceListingEnvTest, OtherMachinesOverSsh) {
  std::vector<ListedService> list;
  ASSERT_TRUE(ListServices("mail.example", &list).ok());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "dovecot");
  EXPECT_EQ(list[0].display_name, "Dovecot IMAP");
  EXPECT_EQ(list[0].state, ServiceState::kRunning);
  EXPECT_EQ(list[0].path, "/usr/sbin/dovecot");
  // The logged "--" comes before the host, so ssh cannot take the host for an option.
  EXPECT_NE(dir_.Read("ssh.log").find("-- mail.example systemctl list-units"), std::string::npos);

  // A host ssh may not be given, and ssh failing to log in, empty the list.
  list.push_back(ListedService{});
  // A host that begins with '-' is refused with an IOError.
  EXPECT_EQ(ListServices("-oProxyCommand=x", &list).code(), Status::Code::kIOError);
  EXPECT_TRUE(list.empty());
  // The replaced script exits with 255, the code ssh uses for its own errors, and the call must
  // map it to the login message checked below.
  dir_.Write("ssh", "#!/bin/sh\necho 'Permission denied' >&2\nexit 255\n");
  Status s = ListServices("mail.example", &list);
  EXPECT_EQ(s.code(), Status::Code::kIOError);
  EXPECT_NE(s.message().find("could not connect or log in"), std::string::npos);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace vx
