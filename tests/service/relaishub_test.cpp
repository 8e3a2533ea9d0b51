/*
 * Tests the relay hub sensor: conditions such as "VM110.1.A1==120" are checked against board
 * values served by a relaishub-sim process. Sim starts that process with a state file and learns
 * its port from a ready file. The fixture's Check runs CheckRelaisHubBefehl with output fields
 * that hold markers, and Remote builds the "host:port@scrambled password" address. RecordingRelay
 * sits between sensor and simulator to capture the raw request lines, and RandomUnitOf unscrambles
 * one of those lines by hand. The tests cover operators, validation order, counter resets,
 * passwords, address forms, timeouts, the random leading byte and the simulator's own answers.
 */
#include "service/sensors/relaishub.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/tcpclient.h"
#include "shared/scramble.h"
#include "shared/usbio.h"
#include "shared/usbio_wire.h"
#include "support/listener.h"
#include "support/process.h"
#include "support/smtp_peer.h"
#include "support/tempdir.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr int kLimitMs = 3000;  // the sim answers at once; only failures wait this long

// Board 1: inputs 1 and 3 on, and values every port kind can be compared with.
constexpr const char* kBoards =
    "# boards of the test\n"
    "VM110.1.connected=1\n"
    "VM110.1.D=5\n"
    "VM110.1.A1=120\n"
    "VM110.1.A2=37\n"
    "VM110.1.C1=9\n"
    "VM110.1.C2=250\n"
    "VM110.1.DO=17\n"
    "VM110.3.connected=1\n"
    "VM110.3.A1=abc\n"
    "VM110.2.connected=0\n";

// A relaishub-sim process on a port the kernel chose; ends with the object.
class Sim {
 public:
  // Port "0" leaves the choice of port to the kernel, and the simulator reports it through the
  // ready file. The file is polled every 10 ms for up to 10000 ms, which is 1000 polls.
  explicit Sim(const std::string& password_utf8, const std::string& state = kBoards) {
    dir_.Write("state.txt", state);
    const std::string ready = dir_.File("ready");
    pid_ = test::StartProcess(
        test::BuiltProgram("tools/relaishub-sim/relaishub-sim"),
        {"--port", "0", "--password", password_utf8, "--state", StateFile(), "--ready-file", ready},
        {}, dir_.File("sim.log"));
    // A negative pid means the start failed.
    if (pid_ < 0) throw std::runtime_error("cannot start relaishub-sim");
    for (int waited = 0; waited < 10000; waited += 10) {
      std::string text;
      // An empty ready file counts as not written yet.
      if (ReadWholeFile(ready, &text).ok() && !text.empty()) {
        port_ = std::stoi(text);
        return;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    // A constructor that throws never runs ~Sim, so the process is stopped here before the
    // exception leaves.
    Stop();
    throw std::runtime_error("relaishub-sim did not come up");
  }
  ~Sim() { Stop(); }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  int port() const { return port_; }
  std::string StateFile() const { return dir_.File("state.txt"); }
  std::string State() const { return dir_.Read("state.txt"); }
  // A wait of 0 ms that returns -2 is read as "still running".
  bool Running() const { return test::WaitProcess(pid_, 0) == -2; }

 private:
  // SIGTERM comes first with up to 5 s to exit, then SIGKILL and another wait. Setting pid_ to -1
  // makes any later call do nothing.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (test::WaitProcess(pid_, 5000) == -2) {
      ::kill(pid_, SIGKILL);
      test::WaitProcess(pid_, 5000);
    }
    pid_ = -1;
  }

  test::TempDir dir_;
  int pid_ = -1;
  int port_ = 0;
};

class RelaisHubTest : public ::testing::Test {
 protected:
  RelaisHubTest() { log_.Configure(dir_.File("main.log"), /*debug_log=*/true, ""); }

  struct Outcome {
    bool ok;
    std::string fehler;
  };

  // One check with output fields that hold something the sensor must replace.
  Outcome Check(const std::string& remote, const std::string& bedingung,
                const std::string& error_control = "Ja", int limit_ms = kLimitMs) {
    fehler_.Set("alt");
    wert1_.Set("vorher");
    const bool ok =
        CheckRelaisHubBefehl(remote, bedingung, error_control, fehler_, wert1_, log_, limit_ms);
    EXPECT_EQ(wert1_.Get(), "") << bedingung;
    return {ok, fehler_.Get()};
  }

  static std::string Remote(int port, const std::string& password_cp1252) {
    return "127.0.0.1:" + std::to_string(port) +
           (password_cp1252.empty() ? "" : "@" + ScrambleText(password_cp1252));
  }

  std::string Log() const { return dir_.Read("main.log"); }

  test::TempDir dir_;
  ServiceLog log_;
  LockedText fehler_;
  LockedText wert1_;
};

TEST_F(RelaisHubTest, EveryPortAndOperator) {
  Sim sim("geh\xC3\xA4im");  // UTF-8 on the command line, CP1252 on the wire
  const std::string remote = Remote(sim.port(), "geh\xE4im");
  struct Case {
    const char* bedingung;
    bool ok;
    const char* fehler;
  };
  // A check succeeds when the condition does not hold. When it holds, the result is false with
  // "Bedingung stimmt." and the current value. D=5 in the state gives D1=1, D2=0, D3=1, D4=0 and
  // D5=0, as the D cases show.
  const Case cases[] = {
      {"VM110.1.A1==120", false, "Bedingung stimmt. (aktueller Wert=120)"},
      {"VM110.1.A1<>120", true, ""},
      {"VM110.1.A1<>119", false, "Bedingung stimmt. (aktueller Wert=120)"},
      {"VM110.1.A2>>36", false, "Bedingung stimmt. (aktueller Wert=37)"},
      {"VM110.1.A2>>37", true, ""},
      {"VM110.1.A2<<38", false, "Bedingung stimmt. (aktueller Wert=37)"},
      {"VM110.1.A2<<37", true, ""},
      {"VM110.1.A2>>-5", false, "Bedingung stimmt. (aktueller Wert=37)"},
      {"VM110.1.C2<<251", false, "Bedingung stimmt. (aktueller Wert=250)"},
      {"VM110.1.C1<>9", true, ""},
      {"VM110.1.D1==1", false, "Bedingung stimmt. (aktueller Wert=1)"},
      {"VM110.1.D2==1", true, ""},
      {"VM110.1.D2==0", false, "Bedingung stimmt. (aktueller Wert=0)"},
      {"VM110.1.D3==1", false, "Bedingung stimmt. (aktueller Wert=1)"},
      {"VM110.1.D4<>0", true, ""},
      {"VM110.1.D5==0", false, "Bedingung stimmt. (aktueller Wert=0)"},
      {"VM110.1.D5>>0", true, ""},
      // A value the board does not give as a number counts as -1.
      {"VM110.3.A1==-1", false, "Bedingung stimmt. (aktueller Wert=-1)"},
      {"VM110.3.A2<<0", true, ""},  // missing in the state: the simulator sends 0
      // Validation order: operator, then value, then port.
      {"VM110.1.A1=5", false, "Falscher Operator [=5]"},
      {"VM110.1.A1>=5", false, "Falscher Operator [>=]"},
      {"VM110.1.B1=x", false, "Falscher Operator [=x]"},
      {"VM110.1.B1==x", false, "Falscher Wert [x]"},
      {"VM110.1.A1==", false, "Falscher Wert []"},
      {"VM110.1.A1==5 ", false, "Falscher Wert [5 ]"},
      {"VM110.1.B1==1", false, "Falscher Port [B1]"},
      {"VM110.1.D6==1", false, "Falscher Port [D6]"},
      {"VM110.1.d1==1", false, "Falscher Port [d1]"},
  };
  // All cases use the same simulator, so any counter reset caused by one case carries over into
  // the cases after it.
  for (const Case& c : cases) {
    const Outcome o = Check(remote, c.bedingung);
    EXPECT_EQ(o.ok, c.ok) << c.bedingung;
    EXPECT_EQ(o.fehler, c.fehler) << c.bedingung;
  }
  // Counters were compared, but only a held condition resets one.
  EXPECT_NE(sim.State().find("VM110.1.C1=9\n"), std::string::npos);
  EXPECT_NE(sim.State().find("VM110.1.C2=0\n"), std::string::npos);
}

// C1 is 9 in the state. The first check holds (9>>5), which clears C1, and the second check reads
// 0, so it does not hold.
TEST_F(RelaisHubTest, HeldCounterConditionResetsThatCounter) {
  Sim sim("");
  const std::string remote = Remote(sim.port(), "");
  EXPECT_EQ(Check(remote, "VM110.1.C1>>5").fehler, "Bedingung stimmt. (aktueller Wert=9)");
  const std::string state = sim.State();
  EXPECT_NE(state.find("VM110.1.C1=0\n"), std::string::npos) << state;
  EXPECT_NE(state.find("VM110.1.C2=250\n"), std::string::npos) << state;
  // The next check reads the reset counter.
  const Outcome again = Check(remote, "VM110.1.C1>>5");
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.fehler, "");

  const std::string log = Log();
  const std::string port = std::to_string(sim.port());
  // The log shows the sequence: the inputs are read, the condition is evaluated with IWert2=9,
  // counter input 1 is cleared, and the next check sees 0. The third argument of the Enter lines
  // is the password length, which is 0 here.
  for (const std::string& line : {
           "Start CheckRelaisHubBefehl(RemoteAdresse=\"" + remote +
               "\" Bedingung=\"VM110.1.C1>>5\" ErrorControl=\"Ja\"",
           "Enter getAllWerteFrom_RelaisHub(\"127.0.0.1\",\"" + port + "\",\"0\",\"VM110.1\")",
           "SendBefehl(GetAllInputs,127.0.0.1," + port + ")=\"\" [ResultCode=0/]",
           std::string("getAllWerteFrom_RelaisHub=True EOnC=True"),
           std::string("Bedingung=VM110.1.C1>>5 Start"),
           "Enter ClearUSBCounter(\"127.0.0.1\",\"" + port + "\",\"0\",\"VM110.1\",\"1\")",
           "SendBefehl(ClearCounterInput1,127.0.0.1," + port + ")=\"\" [ResultCode=0/]",
           std::string(
               "Bedingung=\"VM110.1.C1>>5\" IPort=C1 IOperator=>> IWert=5 IWert2=9 Result=False"),
           std::string(
               "Bedingung=\"VM110.1.C1>>5\" IPort=C1 IOperator=>> IWert=5 IWert2=0 Result=True"),
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }

  // Counter 2 through ClearUSBCounter itself; a board that is not there is no confirmation.
  EXPECT_TRUE(ClearUSBCounter("127.0.0.1", sim.port(), "", 2, "VM110.1", log_, kLimitMs));
  EXPECT_NE(sim.State().find("VM110.1.C2=0\n"), std::string::npos);
  EXPECT_FALSE(ClearUSBCounter("127.0.0.1", sim.port(), "", 1, "VM110.2", log_, kLimitMs));
  EXPECT_FALSE(ClearUSBCounter("127.0.0.1", sim.port(), "x", 1, "VM110.1", log_, kLimitMs));
}

TEST_F(RelaisHubTest, PasswordAndUnreachableBoard) {
  Sim sim("geh\xC3\xA4im");
  // The free port has no listener, so every connection to it is refused.
  const std::string down = Remote(test::FreeTcpPort(), "geh\xE4im");
  struct Case {
    const char* what;
    std::string remote;
    std::string bedingung;
    std::string error_control;
    bool ok;
    std::string fehler;  // a trailing '*' compares the beginning only
  };
  // Failures count only when ErrorControl is "Ja", in any case ("Ja", "JA", "ja"). "Nein", an
  // empty switch and " Ja" with a leading blank all give true, but the error text is still set.
  const Case cases[] = {
      {"wrong password", Remote(sim.port(), "falsch"), "VM110.1.A1==0", "Ja", false,
       "Falsches Kennwort [-2]"},
      {"wrong password, not a fault", Remote(sim.port(), "falsch"), "VM110.1.A1==0", "Nein", true,
       "Falsches Kennwort [-2]"},
      {"no password", Remote(sim.port(), ""), "VM110.1.A1==0", "JA", false,
       "Falsches Kennwort [-2]"},
      {"password not a scrambled text", "127.0.0.1:" + std::to_string(sim.port()) + "@ABCDEFGH",
       "VM110.1.A1==0", "ja", false, "Falsches Kennwort [-2]"},
      {"board not connected", Remote(sim.port(), "geh\xE4im"), "VM110.2.A1==0", "Ja", false,
       "Karte VM110.2 nicht verbunden [-3]"},
      {"board not connected, not a fault", Remote(sim.port(), "geh\xE4im"), "VM110.2.A1==0", "Nein",
       true, "Karte VM110.2 nicht verbunden [-3]"},
      {"board never configured", Remote(sim.port(), "geh\xE4im"), "VM110.0.A1==0", "Ja", false,
       "Karte VM110.0 nicht verbunden [-3]"},
      {"condition too short for a card", Remote(sim.port(), "geh\xE4im"), "VM11", "Ja", false,
       "Unbekannte Karte [] [-3]"},
      {"service down", down, "VM110.1.A1==0", "Ja", false, "Fehler beim SendeConnect [*"},
      {"service down, not a fault", down, "VM110.1.A1==0", "Nein", true,
       "Fehler beim SendeConnect [*"},
      {"service down, switch empty", down, "VM110.1.A1==0", "", true,
       "Fehler beim SendeConnect [*"},
      {"service down, switch not exactly Ja", down, "VM110.1.A1==0", " Ja", true,
       "Fehler beim SendeConnect [*"},
  };
  for (const Case& c : cases) {
    const Outcome o = Check(c.remote, c.bedingung, c.error_control);
    EXPECT_EQ(o.ok, c.ok) << c.what;
    // A trailing '*' compares the start of the text only, and the end must name the refused
    // connection.
    if (c.fehler.ends_with("*")) {
      EXPECT_TRUE(o.fehler.starts_with(c.fehler.substr(0, c.fehler.size() - 1))) << o.fehler;
      EXPECT_NE(o.fehler.find("refused]"), std::string::npos) << o.fehler;
    } else {
      EXPECT_EQ(o.fehler, c.fehler) << c.what;
    }
  }
  // The right password works, and neither it nor its scrambled form's plain text is logged.
  EXPECT_TRUE(Check(Remote(sim.port(), "geh\xE4im"), "VM110.1.A1==0").ok);
  const std::string log = Log();
  // Neither password appears in the log; only the length of the right one does, six bytes, as "6".
  EXPECT_EQ(log.find("geh\xE4im"), std::string::npos);
  EXPECT_EQ(log.find("falsch"), std::string::npos);
  EXPECT_NE(log.find("\",\"6\",\"VM110.1\")"), std::string::npos) << "the length is logged";
  EXPECT_NE(log.find("getAllWerteFrom_RelaisHub=False EOnC=False"), std::string::npos);
}

TEST_F(RelaisHubTest, AddressForms) {
  // Without a port, or with one that is not a number, the default port is used.
  for (const std::string& remote : {std::string("127.0.0.1"), std::string("127.0.0.1:abc"),
                                    "127.0.0.1:@" + ScrambleText("x")}) {
    // With "Nein" and 200 ms, each call ends quickly whatever is at port 1112, and a failure does
    // not fail the check.
    Check(remote, "VM110.1.A1==0", "Nein", 200);
  }
  const std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find("SendBefehl(GetAllInputs,127.0.0.1,1112)="); at != std::string::npos;
       at = log.find("SendBefehl(GetAllInputs,127.0.0.1,1112)=", at + 1)) {
    ++count;
  }
  // Every form must have led to exactly one GetAllInputs request to port 1112, three in all.
  EXPECT_EQ(count, 3u) << log;
  // The third form's password "x" is logged by its length, 1.
  EXPECT_NE(log.find("Enter getAllWerteFrom_RelaisHub(\"127.0.0.1\",\"1112\",\"1\",\"VM110.1\")"),
            std::string::npos);
}

TEST_F(RelaisHubTest, AnswerThatNeverComesEndsWithinTheLimit) {
  // A relay service that hangs: the connection is taken, no answer ever comes.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes the handshake for a socket that only listens, so the connect succeeds but
  // no answer ever comes.
  ASSERT_EQ(::listen(fd, 4), 0);  // never accepted: the handshake still completes
  // Binding to port 0 lets the kernel choose, and getsockname reads back the chosen port.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int silent_port = ntohs(addr.sin_port);
  const auto start = SteadyClock::now();
  const Outcome o = Check(Remote(silent_port, ""), "VM110.1.A1==0", "Ja", 300);
  const auto took = SteadyClock::now() - start;
  ::close(fd);
  EXPECT_FALSE(o.ok);
  // The failure must be a receive timeout, not a connect error.
  EXPECT_TRUE(o.fehler.starts_with("Fehler beim Empfang der Daten [")) << o.fehler;
  EXPECT_NE(o.fehler.find("timed out]"), std::string::npos) << o.fehler;
  // The wait lasts at least the 300 ms limit and ends well before 2000 ms.
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, milliseconds(2000));
}

// CheckRelaisHub takes the address from Param1, the condition from Param2 and the error switch
// from Param3, reports through fehlerruecktext and clears wert1.
TEST_F(RelaisHubTest, SensorReadsTheEventsParameters) {
  Sim sim("");
  SensorContext ctx{log_, dir_.path(), ""};
  TServiceEvent e;
  e.Param1 = Remote(sim.port(), "");
  e.Param2 = "VM110.1.D3==1";
  e.Param3 = "Ja";
  e.wert1.Set("vorher");
  EXPECT_EQ(CheckRelaisHub(e, ctx), SensorResult(false));
  EXPECT_EQ(e.fehlerruecktext.Get(), "Bedingung stimmt. (aktueller Wert=1)");
  EXPECT_EQ(e.wert1.Get(), "");
  e.Param2 = "VM110.1.D3==0";
  EXPECT_EQ(CheckRelaisHub(e, ctx), SensorResult(true));
  EXPECT_EQ(e.fehlerruecktext.Get(), "");
}

// Between the sensor and the simulator: passes each request line on and the answer back, and
// keeps the request lines.
class RecordingRelay {
 public:
  explicit RecordingRelay(int target_port) : target_port_(target_port) {
    // The thread starts in the constructor body, after every member, including listener_, is
    // constructed.
    thread_ = std::thread([this] { Run(); });
  }
  ~RecordingRelay() {
    // Run checks stop_ after each 50 ms poll, so the join waits at most one poll plus an exchange
    // in progress.
    stop_ = true;
    thread_.join();
  }
  RecordingRelay(const RecordingRelay&) = delete;
  RecordingRelay& operator=(const RecordingRelay&) = delete;

  int port() const { return listener_.port; }
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  // Handles one connection at a time: it reads one CR-terminated line, records it, sends it to the
  // simulator over a new connection and passes one answer line back. A failure at any step drops
  // that exchange.
  void Run() {
    while (!stop_) {
      pollfd p{listener_.fd.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      SocketFd client(::accept4(listener_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
      std::string request;
      if (!client.valid() || !ReadLineCR(client.get(), kLimitMs, &request).ok()) continue;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Recorded before forwarding, so a request is counted even if the simulator never answers.
        requests_.push_back(request);
      }
      SocketFd sim;
      std::string answer;
      if (TcpConnect("127.0.0.1", target_port_, kLimitMs, &sim).ok() &&
          SendAll(sim.get(), request + "\r\n", kLimitMs).ok() &&
          ReadLineCR(sim.get(), kLimitMs, &answer).ok()) {
        (void)SendAll(client.get(), answer + "\r\n", kLimitMs);
      }
    }
  }

  const int target_port_;
  test::LoopbackPort listener_ = test::Bind(16);
  std::atomic<bool> stop_{false};
  // mutable so that the const Requests() can lock it.
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The code unit in front of the batch: undo the envelope by hand, up to "checksum;".
char16_t RandomUnitOf(const std::string& line) {
  std::u16string units;
  // Every four hex digits make one 16-bit unit, so a 12-character line gives 3 units; leftover
  // characters at the end are ignored.
  for (size_t i = 0; i + 4 <= line.size(); i += 4) {
    units += static_cast<char16_t>(std::stoul(line.substr(i, 4), nullptr, 16));
  }
  // The wire key and a key that depends on the number of units are XORed onto each unit, each
  // repeating over its own length.
  const std::string key = UsbIoLengthKey(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] ^= static_cast<char16_t>(kUsbIoWireKey[i % kUsbIoWireKey.size()]) ^
                static_cast<char16_t>(key[i % key.size()]);
  }
  const size_t semicolon = units.find(u';');
  // The unit right after the first ';' is the random one.
  return semicolon + 1 < units.size() ? units[semicolon + 1] : u'\0';
}

// The service scrambles its requests with a random byte value in front, the configuration
// client with any code unit up to 65024; the relay service reads both.
TEST_F(RelaisHubTest, ServiceRequestsStartWithARandomByte) {
  Sim sim("");
  RecordingRelay relay(sim.port());
  const std::string remote = Remote(relay.port(), "");
  constexpr int kChecks = 100;
  // Every check goes through the relay, so each one leaves exactly one request line.
  for (int i = 0; i < kChecks; ++i) {
    const Outcome o = Check(remote, "VM110.1.A1==120");
    ASSERT_FALSE(o.ok) << i;
    ASSERT_EQ(o.fehler, "Bedingung stimmt. (aktueller Wert=120)") << i;
  }
  const std::vector<std::string> requests = relay.Requests();
  ASSERT_EQ(requests.size(), static_cast<size_t>(kChecks));
  std::vector<std::string> bytes;
  for (const std::string& line : requests) {
    // rfind with position 0 is a prefix test: the unscrambled line must start with "A".
    ASSERT_EQ(UnscrambleWire(line).rfind("A", 0), 0u);
    // A byte widened through CP1252: it narrows to one byte and widens back to itself.
    const std::u16string unit(1, RandomUnitOf(line));
    const std::string byte = Utf16ToCp1252(unit);
    // The unit must narrow to a single CP1252 byte and widen back to the same unit, which is true
    // only for units that came from one byte.
    ASSERT_EQ(byte.size(), 1u) << static_cast<int>(unit[0]);
    EXPECT_EQ(Cp1252ToUtf16(byte), unit) << static_cast<int>(unit[0]);
    bytes.push_back(byte);
  }
  // If all 100 values were the same, the byte would be fixed, not drawn.
  EXPECT_NE(bytes, std::vector<std::string>(bytes.size(), bytes[0])) << "drawn, not fixed";
}

// The simulator's side of the exchange: every command, several clients at once, and
// requests it cannot read.
TEST_F(RelaisHubTest, SimulatorAnswersEveryCommand) {
  Sim sim("pw");
  auto command = [](std::string protokoll, std::string card, std::string befehl,
                    std::string data = "") {
    TUSBIOBefehl b;
    b.Kennwort = "pw";
    b.Protokoll = std::move(protokoll);
    b.CardAdr = std::move(card);
    b.Befehl = std::move(befehl);
    b.Data = std::move(data);
    return b;
  };
  auto texts = [](std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) AppendUsbIoText(s, p);
    return s;
  };
  // One batch with ten commands covers valid reads, a wrong password, bad parameters and unknown
  // commands, protocols and boards. Each command gets its own result code.
  TUSBIOBefehlListe liste = {
      command("VM110", "1", "GetAllInputs"),
      command("*", "", "GetServiceInfos"),
      command("*", "", "GetConnectedDevices"),
      command("*", "", "GetRegiDeviceValue", texts({"VM110.1", "DO"})),
      command("*", "", "GetRegiDeviceValue", texts({"VM110.1", "A2O"})),
      command("*", "", "GetRegiDeviceValue", texts({"VM110.1", "XX"})),
      command("*", "", "GetRegiDeviceValue", texts({"VM110.7", "DO"})),
      command("VM110", "1", "SetAllOutputs"),
      command("VM110", "7", "GetAllInputs"),
      command("XY", "1", "GetAllInputs"),
  };
  // Only the third command carries a wrong password; it gets -2, and the others are still
  // answered.
  liste[2].Kennwort = "falsch";
  std::string fehler;
  SendBefehl(liste, "127.0.0.1", sim.port(), fehler, kLimitMs, WireSide::kClient);
  ASSERT_EQ(fehler, "");
  ASSERT_EQ(liste.size(), 10u);
  EXPECT_EQ(liste[0].ResultCode, 0);
  // GetAllInputs returns D, A1, A2, C1 and C2 from the state: 5, 120, 37, 9 and 250.
  EXPECT_EQ(liste[0].Data, texts({"5", "120", "37", "9", "250"}));
  EXPECT_EQ(liste[0].Kennwort, "") << "no password goes back";
  EXPECT_EQ(liste[1].ResultCode, 0);
  for (const char* key : {"AppName=", "\r\nAppVersion=", "\r\nDate=", "\r\nTime="}) {
    EXPECT_NE(liste[1].Data.find(key), std::string::npos) << key << liste[1].Data;
  }
  EXPECT_EQ(liste[2].ResultCode, -2);
  EXPECT_EQ(liste[2].ResultCodeText, "Falsches Kennwort");
  EXPECT_EQ(liste[3].Data, "17");
  // A2O is not in the state and reads as "0". An unknown key (XX) and a board that does not exist
  // (VM110.7) both give -6.
  EXPECT_EQ(liste[4].Data, "0");
  for (size_t i : {5u, 6u}) {
    EXPECT_EQ(liste[i].ResultCode, -6) << i;
    EXPECT_EQ(liste[i].ResultCodeText, "Ung\xFCltige Parameter f\xFCr GetRegiDeviceValue");
  }
  EXPECT_EQ(liste[7].ResultCode, -4);
  EXPECT_EQ(liste[7].ResultCodeText, "Unbekannter Befehl [SetAllOutputs]");
  EXPECT_EQ(liste[8].ResultCode, -3);
  EXPECT_EQ(liste[9].ResultCode, -4);
  EXPECT_EQ(liste[9].ResultCodeText, "Unbekanntes Protokoll [XY]");

  TUSBIOBefehl devices = command("*", "", "GetConnectedDevices");
  SendBefehl(devices, "127.0.0.1", sim.port(), fehler, kLimitMs, WireSide::kClient);
  EXPECT_EQ(devices.ResultCode, 0);
  // Only boards with connected=1 are listed, so board 2 is left out.
  EXPECT_EQ(devices.Data, "Karte1=VM110.1\r\nKarte3=VM110.3");

  // Lines it cannot read are dropped; the client sees a receive failure and the sim lives on.
  for (const std::string& request :
       {std::string("kein Auftrag"), ScrambleWire("B", WireSide::kClient), std::string(4, 'F')}) {
    std::string bad = request;
    TUSBIOBefehl probe = command("VM110", "1", "GetAllInputs");
    // Through a raw connection, as SendBefehl only sends well-formed lines.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(sim.port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    bad += "\r\n";
    // MSG_NOSIGNAL makes a closed peer show up as an error return instead of a SIGPIPE that would
    // end the test.
    ASSERT_EQ(::send(fd, bad.data(), bad.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bad.size()));
    char buf[16];
    // recv returning 0 means the simulator closed the connection without sending anything.
    EXPECT_EQ(::recv(fd, buf, sizeof buf, 0), 0) << request;  // closed without an answer
    ::close(fd);
    SendBefehl(probe, "127.0.0.1", sim.port(), fehler, kLimitMs, WireSide::kClient);
    EXPECT_EQ(probe.ResultCode, 0);
  }

  // Several clients at once.
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  // Eight threads send ten requests each, and all 80 must get the full answer. The atomic counter
  // allows increments from several threads.
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        TUSBIOBefehl b = command("VM110", "1", "GetAllInputs");
        std::string f;
        SendBefehl(b, "127.0.0.1", sim.port(), f, kLimitMs, WireSide::kClient);
        if (f.empty() && b.ResultCode == 0 && b.Data == texts({"5", "120", "37", "9", "250"})) {
          ++answered;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(answered.load(), 80);
  // The simulator must still be running after the load.
  EXPECT_TRUE(sim.Running());
}

}  // namespace
}  // namespace vx
