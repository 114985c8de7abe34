// The dot-commands reach the MOX-NET clients through the server.
#include "control/remote/RemoteCommandsMoxNetPeers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "control/remote/RemoteCommandsStandIns.h"
#include "network/MoxNetServerFixture.h"

namespace {

struct RemoteMoxNetPeersTest : moxtest::TMoxNetServerTest {
  TRemoteMoxNetPeers peers;
  TRemoteSystem system;
  std::unique_ptr<TKEL_RemoteCommands_Manager> manager;
  int powerOffs = 0;
  bool wasClosing = true;

  void SetUp() override {
    TMoxNetServerTest::SetUp();
    wasClosing = ProgramClosing.exchange(false);
    manager = std::make_unique<TKEL_RemoteCommands_Manager>();
    manager->SetEngineForTests(nullptr, nullptr);
    system.PowerOffHook = [this] { return ++powerOffs, true; };
    manager->SetSystem(&system);
    manager->SetLaterPeers(&peers);
  }
  void TearDown() override {
    manager.reset();
    peers.SetServer(nullptr);
    ProgramClosing = wasClosing;
    TMoxNetServerTest::TearDown();
  }
};

TEST_F(RemoteMoxNetPeersTest, ShutdownSystemPowersTheClientsOffAndSyncedFilesReachMediaSyncClients) {
  Define(0, "STAGE", "127.0.0.2");
  Start();
  peers.SetServer(server.get());
  moxtest::TFakeClient stage("127.0.0.2"), guest("127.0.0.3");
  const std::string id = TMOXLANServer::BuildIdentification("");
  Handshake(stage, "STAGE", id);
  Handshake(guest, "GUEST", id);
  ASSERT_FALSE(EntryFor("127.0.0.3")->MediaSync);
  StepFor(2100);  // the served count follows at the next refresh
  const std::string end = moxnet::kTerminator;

  ASSERT_TRUE(manager->ExecuteCommandString(".SHUTDOWN_SYSTEM", nullptr, false, false, TCommandOrigin::Local()));
  EXPECT_EQ(powerOffs, 1);
  // A message without payload has no terminator.
  ASSERT_TRUE(WaitFor([&] { return stage.Has("^SendSystemPowerOFF") && guest.Has("^SendSystemPowerOFF"); }));

  // The sync list is the media-sync clients' alone.
  peers.AddFileToSyncList("/show/clip.avi");
  ASSERT_TRUE(WaitForTicks([&] { return stage.Has("^AddFileToSyncList=/show/clip.avi" + end); }, 20));
  Drain();
  EXPECT_FALSE(guest.Has("^AddFileToSyncList="));

  // A refused power-off tells nobody.
  stage.received.clear();
  system.PowerOffHook = [] { return false; };
  ASSERT_TRUE(manager->ExecuteCommandString(".SHUTDOWN_SYSTEM", nullptr, false, false, TCommandOrigin::Local()));
  StepFor(600);
  EXPECT_FALSE(stage.Has("^SendSystemPowerOFF"));
}

}  // namespace
