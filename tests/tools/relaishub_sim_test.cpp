// The simulator's ways of failing that client tests rely on: answers late, accepting and
// never answering, going away and coming back on the same port.
#include <gtest/gtest.h>

#include <string>

#include "shared/usbio.h"
#include "support/relaishub_sim.h"

namespace vx {
namespace {

constexpr const char* kState = "VM110.0.connected=1\nVM110.0.D=5\n";

// One GetServiceInfos command with the password these simulators get. It is built fresh for each
// send because SendBefehl writes its results into the list.
TUSBIOBefehlListe Infos() {
  TUSBIOBefehl b;
  b.Kennwort = "pw";
  b.Protokoll = "*";
  b.Befehl = "GetServiceInfos";
  return {b};
}

TEST(RelaisHubSim, ServiceInfosEndWithALineBreak) {
  test::RelaisHubSim sim("pw", kState);
  ASSERT_TRUE(sim.ok());
  TUSBIOBefehlListe liste = Infos();
  std::string fehler;
  SendBefehl(liste, "127.0.0.1", sim.port(), fehler, 5000, WireSide::kClient);
  ASSERT_EQ(fehler, "");
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_TRUE(liste[0].Data.starts_with("AppName=relaishub-sim\r\nAppVersion=1.0\r\nDate="))
      << liste[0].Data;
  EXPECT_TRUE(liste[0].Data.ends_with("\r\n")) << liste[0].Data;
}

TEST(RelaisHubSim, DelayedAnswer) {
  test::RelaisHubSim sim("pw", kState, {"--delay-ms", "1500"});
  ASSERT_TRUE(sim.ok());
  TUSBIOBefehlListe liste = Infos();
  std::string fehler;
  // A 300 ms timeout against a 1500 ms delay makes the receive fail. The following call with 10 s
  // shows that the same simulator then answers normally.
  SendBefehl(liste, "127.0.0.1", sim.port(), fehler, 300, WireSide::kClient);
  EXPECT_TRUE(fehler.starts_with("Fehler beim Empfang der Daten [")) << fehler;
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].ResultCode, kUsbIoReceiveFailed);
  liste = Infos();
  SendBefehl(liste, "127.0.0.1", sim.port(), fehler, 10000, WireSide::kClient);
  EXPECT_EQ(fehler, "");
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].ResultCode, 0);
}

TEST(RelaisHubSim, AcceptsAndNeverAnswers) {
  test::RelaisHubSim sim("pw", kState, {"--no-answer"});
  ASSERT_TRUE(sim.ok());
  // Two rounds: after a connection it never answered, the simulator still accepts the next one,
  // which fails the same way.
  for (int i = 0; i < 2; ++i) {
    TUSBIOBefehlListe liste = Infos();
    std::string fehler;
    SendBefehl(liste, "127.0.0.1", sim.port(), fehler, 500, WireSide::kClient);
    EXPECT_TRUE(fehler.starts_with("Fehler beim Empfang der Daten [")) << fehler;
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].ResultCode, kUsbIoReceiveFailed);
  }
}

TEST(RelaisHubSim, StopsAndComesBackOnTheSamePort) {
  test::RelaisHubSim sim("pw", kState);
  ASSERT_TRUE(sim.ok());
  const int port = sim.port();
  // With nothing listening, the connect itself fails, so the message differs from the receive
  // failures of the other tests.
  sim.Stop();
  TUSBIOBefehlListe liste = Infos();
  std::string fehler;
  SendBefehl(liste, "127.0.0.1", port, fehler, 2000, WireSide::kClient);
  EXPECT_TRUE(fehler.starts_with("Fehler beim SendeConnect [")) << fehler;
  // Start passes the remembered port back, so the same port must serve again.
  ASSERT_TRUE(sim.Start());
  EXPECT_EQ(sim.port(), port);
  liste = Infos();
  SendBefehl(liste, "127.0.0.1", port, fehler, 5000, WireSide::kClient);
  EXPECT_EQ(fehler, "");
}

}  // namespace
}  // namespace vx
