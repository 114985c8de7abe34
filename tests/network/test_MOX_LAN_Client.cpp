/*
 * Runs the LAN client against a real server object or a scripted one and checks what reaches the
 * program, the peer and the disk. Time is mostly a tick counter that the tests advance, so waits
 * of many seconds pass quickly; the test that kills a child process waits by the real clock. Most
 * tests complete ScriptedHandshake first, then send messages and look at the scripted server's
 * record, at the program's recorded calls and at the files under root. That record accumulates, so
 * a test clears it or compares counts before it expects the same message again.
 */
#include "network/moxnet/MOX_LAN_Client.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "MoxNetClientFixture.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"
#include "network/moxnet/MOX_LAN_ServerClients.h"
#include "platform/PlatformPaths.h"

using namespace moxtest;
using moxnet::kTerminator;

namespace {

// Binary mode keeps line ends as they are, so contents compare byte for byte. A file that cannot
// be opened gives an empty string, the same as an empty file.
std::string ClientTestRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under a folder, for "nothing was written here" checks.
std::vector<std::string> ClientTestListing(const fs::path& folder) {
  // Errors go to ec and end the walk instead of throwing, so a missing folder gives an empty list.
  // Folders are listed as well as files, so an empty result means that not even a folder was made.
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    files.push_back(it->path().string());
  return files;
}

TEST_F(TMoxNetClientTest, WithTheRealServerItAuthentifiesGetsTheProjectOpensItAndFollowsPlay) {
  Define(0, "A", "127.0.0.1", 1);
  const fs::path warp = presets / "left.MOX_Warp";
  host.headWarps = {warp.string()};
  // The 3000 filler bytes give the download real content, which is later compared with the
  // server's copy as a whole.
  WriteFile(host.project, std::string("[Project]\r\n") + std::string(3000, 'x'));
  host.state = 3;
  host.position = 50000000;
  Start();
  server->List()->Items(0)->SameProjectAsServer = true;
  MakeClient();
  TMoxNetClientRole role(*client);
  ASSERT_TRUE(TickUntil([&] { return client->IsConnectedAndAccepted(); })) << client->StatusLabel;
  EXPECT_NE(client->StatusLabel.find("Connected and authentified..."), std::string::npos);
  EXPECT_TRUE(client->ServerHasBuildMarker());
  EXPECT_TRUE(role.IsConfiguredClient());
  EXPECT_TRUE(role.IsAcceptedClient());
  // The project comes into the root under its name and is opened.
  const fs::path local = root / "demo.MOX_Project_ORVEL";
  ASSERT_TRUE(TickUntil([&] { return !program.opened.empty(); })) << client->DownloadInformation;
  EXPECT_EQ(program.opened.front(), local.string());
  EXPECT_EQ(ClientTestRead(local), ClientTestRead(host.project));
  // The server plays: the client locates and starts.
  ASSERT_TRUE(TickUntil([&] { return program.state == 3; })) << client->ServerToLocalTimeDiff << "|" << client->StatusLabel << "|" << client->DownloadInformation << "|" << client->SameProject() << client->ServerProjectName() << "|" << program.project;
  // A playing server's place is moved on by the age of its status, so only a lower bound holds
  // here. Once the server pauses, the places have to be equal.
  EXPECT_GE(program.position, host.position);
  // It pauses and locates with the server.
  host.state = 2;
  host.position = 90000000;
  server->SendStatus(2);
  server->SendPlayPosition(host.position);
  ASSERT_TRUE(TickUntil([&] { return program.state == 2 && program.position == host.position; }));
  // A warp saved on the server is pushed and reloaded.
  WriteFile(warp, "warp-v2");
  server->PushWarpFileToClients(warp.string());
  ASSERT_TRUE(TickUntil([&] { return !program.warpsReloaded.empty(); }));
  // The push carries the server's full path, but the warp lands in the client's own MOX/Warps
  // folder under its bare file name.
  EXPECT_EQ(ClientTestRead(root / "MOX" / "Warps" / "left.MOX_Warp"), "warp-v2");
}

// The server lists the modes the client reports and picks one of them; a client without a
// mode list reports none.
TEST_F(TMoxNetClientTest, TheServerGetsTheFullScreenModesAndPicksOne) {
  Define(0, "A", "127.0.0.1", 1);
  Start();
  TMOXLANServerClientsListItem& entry = *server->List()->Items(0);
  for (const bool withModes : {true, false}) {
    SCOPED_TRACE(withModes);
    program.resolutions = withModes
                              ? TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(0, {"0: 1024x768"}, 60)
                              : TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(-1, {}, 0);
    // The marker tells a new report from no report at all: the second pass expects an empty list,
    // which would otherwise look like a list that was never filled.
    entry.Resolutions = {"stale"};
    // The client is made once, after the first mode text is in place. The second pass therefore
    // checks that a running client reports its modes again by itself.
    if (!client) MakeClient();
    ASSERT_TRUE(TickUntil([&] { return entry.Resolutions.empty() || entry.Resolutions[0] != "stale"; }, 150));
    EXPECT_EQ(entry.Resolutions, withModes ? std::vector<std::string>{"0: 1024x768"} : std::vector<std::string>{});
    EXPECT_EQ(entry.ResolutionIndex, withModes ? 0 : -1);
    EXPECT_EQ(entry.ReportedRefreshRate, withModes ? "60" : "0");
  }
  // Nothing is sent by hand: the server has to notice the chosen index during its own ticks and
  // pass it on to the client, which then switches to mode 0.
  entry.SelectedResolution = 0;
  EXPECT_TRUE(TickUntil(
      [&] { return std::find(program.screen.begin(), program.screen.end(), "mode 0") != program.screen.end(); }, 100));
}

TEST_F(TMoxNetClientTest, TheDefaultDownloadRootIsTheDocumentsFolderAndSettingsKeepTheirDefaults) {
  WriteGlobalString(TMoxNetClientSettings::Section, "Enabled", "0");
  // The client is built directly and no projects path is set in this test, so the default folder
  // shows.
  client = std::make_unique<TMOXLANClient>(program, tick.Source());
  client->LoadSettings();
  EXPECT_EQ(client->DownloadRoot(), (platform::UserDocumentsFolder() / "MOX-NET Projects").string());
  EXPECT_FALSE(client->Settings().AllowPowerOffFromServer);
  EXPECT_FALSE(client->Settings().AllowClockSetFromServer);
  EXPECT_TRUE(client->Settings().SharedSecret.empty());
  // Ports, host case.
  struct TCase {
    const char* port;
    uint16_t control;
  };
  // One port text sets both sockets, with the transfer port one above the control port: 5000 gives
  // 5000 and 5001.
  for (const TCase& c : {TCase{"47001", 47001}, TCase{"5000", 5000}}) {
    ASSERT_TRUE(client->SetPortText(c.port));
    EXPECT_EQ(client->CommandSocket().Port(), c.control);
    EXPECT_EQ(client->TransferSocket().Port(), c.control + 1);
  }
  EXPECT_FALSE(client->SetPortText("x"));
  client->SetHost("stage-pc");
  EXPECT_EQ(client->CommandSocket().Host(), "STAGE-PC");
  EXPECT_EQ(client->TransferSocket().Host(), "STAGE-PC");
  // Saving twice writes once: the second save sees the client shut down.
  client->SaveSettingsAndDisconnect();
  // This value is changed behind the client's back. If the second save wrote again, the client's
  // own host would replace it.
  WriteGlobalString(TMoxNetClientSettings::Section, "Host", "changed");
  client->SaveSettingsAndDisconnect();
  EXPECT_EQ(ReadGlobalString(TMoxNetClientSettings::Section, "Host", ""), "changed");
}

TEST_F(TMoxNetClientTest, EnabledInTheSettingsItConnectsByItselfAFewTicksAfterStart) {
  ListenScripted();
  SetClientProjectsPath(root);
  client = std::make_unique<TMOXLANClient>(program, tick.Source());
  // Four ticks of 100 ms are too few for the automatic connection. Draining the socket events
  // afterwards makes sure that an early attempt would be seen.
  for (int i = 0; i < 4; ++i) client->Tick(tick.Now += 100);
  DrainAll();
  EXPECT_FALSE(scripted.c);
  EXPECT_TRUE(TickUntil([&] { return scripted.c && client->CommandSocket().Connected(); }));
}

TEST_F(TMoxNetClientTest, AServerOfAnotherVersionIsRefusedWithItsNumber) {
  MakeClient();
  // The message goes straight to the dispatcher, so the refusal is tested without any answer from
  // a server.
  client->DispatchServerMessages(moxnet::MakeMessage("^Authentification:", "496"));
  EXPECT_FALSE(client->IsConnectedAndAccepted());
  EXPECT_NE(client->StatusLabel.find(": Version mismatch [Self: 4.97  Server: 5.0] disconnecting..."), std::string::npos)
      << client->StatusLabel;
}

// ---------------------------------------------------------------------------------------
// Following by rate steps, with an injected tick and no sockets.

struct TMoxNetClientSyncTest : TMoxNetClientTest {
  // The client is disabled before it is made, so it opens no connection of its own. An open
  // project and state 3, playing, are needed because a status is ignored while no project is open
  // and the rate steps apply to a playing program.
  void SetUp() override {
    TMoxNetClientTest::SetUp();
    WriteGlobalString(TMoxNetClientSettings::Section, "Enabled", "0");
    MakeClient();
    program.project = (root / "demo.MOX_Project_ORVEL").string();
    program.state = 3;
  }
  // The local engine behindMs behind a playing server; the status came back after 1 ms.
  std::string Follow(int64_t behindMs, double rate = 1.0) {
    // Each call starts from the same place, so a case does not depend on where the one before left
    // the program. One millisecond is 10000 position units: 200 ms behind puts the server at
    // 102000000.
    program.position = 100000000;
    client->SyncPlayPosition(3, tick.Now - 1, rate, program.position + behindMs * 10000);
    const std::string s = client->ClientSyncState;
    // The sync text has a part in front that ends with a colon and a blank; only what follows it
    // is compared.
    return s.substr(s.find(": ") + 2);
  }
};

TEST_F(TMoxNetClientSyncTest, TheRateStepsFollowTheDistance) {
  struct TCase {
    int64_t behindMs;
    const char* text;
    double rate;
  };
  // Catching up multiplies the rate and slowing down divides it, so 50% slower is 1 / 1.5 and not
  // 0.5. Neighbouring distances show where a step changes: 4 ms ahead gives 0.25% and 5 ms ahead
  // gives 0.5%.
  const TCase cases[] = {
      {3, "Catching up with 0.25%", 1.0025}, {-5, "Slowing down with 0.5%", 1 / 1.005},
      {-4, "Slowing down with 0.25%", 1 / 1.0025}, {-2, "In sync.", 1.0},
      {200, "Catching up with 20%", 1.2},   {2000, "Catching up with 100%", 2.0},
      {-700, "Slowing down with 50%", 1 / 1.5}, {60, "Catching up with 10%", 1.1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Follow(c.behindMs), c.text) << c.behindMs;
    EXPECT_DOUBLE_EQ(program.rate, c.rate) << c.behindMs;
  }
}

TEST_F(TMoxNetClientSyncTest, ABehindClientCatchesUpThenTheRateReturnsAndFarBehindItStops) {
  EXPECT_EQ(Follow(200), "Catching up with 20%");
  // The step ends by itself after a second.
  tick.Now += 1000;
  // The numbers fit together: at rate 1.2 the client gains 200 ms in one second, just the distance
  // it was behind. Left on for longer, the step would carry it past the server.
  client->Tick(tick.Now);
  EXPECT_DOUBLE_EQ(program.rate, 1.0);
  EXPECT_EQ(Follow(0), "In sync.");
  // More than 5 s apart: it stops, and the next status starts it again at the server's place.
  Follow(5001);
  EXPECT_EQ(program.state, 1);
  client->SyncPlayPosition(3, tick.Now - 1, 1.0, 700000000);
  EXPECT_EQ(program.state, 3);
  // The status is 1 ms old and the server is playing, so its place has moved on by 10000 units
  // since then.
  EXPECT_EQ(program.position, 700000000 + 10000);
  // A stopped server is followed to its place.
  client->SyncPlayPosition(2, tick.Now - 1, 1.0, 800000000);
  EXPECT_EQ(program.state, 2);
  // A server that is not playing stays where it is, so the age of the status is not added here.
  EXPECT_EQ(program.position, 800000000);
}

TEST_F(TMoxNetClientSyncTest, ABatchIsAppliedOnlyForTheServersProjectAndARoundTripOverASecondChangesNothing) {
  // A round trip of exactly 1000 ms is already enough to have the batch ignored. The position 5
  // serves as a value that can only come from this status.
  client->SyncPlayPosition(2, tick.Now - 1000, 1.0, 5);
  EXPECT_NE(program.position, 5);
  // The next status is just 1 ms old, so the missing project alone is what keeps it from being
  // applied.
  program.project.clear();
  client->SyncPlayPosition(2, tick.Now - 1, 1.0, 5);
  EXPECT_NE(program.position, 5);
}

// ---------------------------------------------------------------------------------------
// A scripted server.

TEST_F(TMoxNetClientTest, NamesAreMappedIntoTheRootAndHostileNamesBreakTheDownloadAndWriteNothing) {
  ScriptedHandshake();
  const fs::path sentinel = env.Dir("tmp") / "sentinel";
  fs::create_directories(sentinel);
  fs::create_directories(root / "[_D_]");
  // The link sits where D:\out is mapped to. The mapped path of D:\out\x.avi looks as if it stayed
  // under the root, but the file would land in the sentinel folder, so comparing path texts is not
  // enough.
  fs::create_symlink(sentinel, root / "[_D_]" / "out");
  struct TCase {
    std::string name;
    std::string local;  // "" refused
  };
  // A drive letter becomes a folder, so D:\Show\Media\clip.avi goes to [_D_]/Show/Media/clip.avi.
  // Project files go directly into the root and warps into MOX/Warps, whatever folder they had on
  // the server. Names that climb upwards, URLs and network shares are refused.
  const std::vector<TCase> cases = {
      {"D:\\Show\\Media\\clip.avi", (root / "[_D_]" / "Show" / "Media" / "clip.avi").string()},
      {"D:\\Shows\\show.MOX_Project_ORVEL", (root / "show.MOX_Project_ORVEL").string()},
      {"E:\\Cfg\\left.MOX_Warp", (root / "MOX" / "Warps" / "left.MOX_Warp").string()},
      {"/srv/show/media/a.jpg", (root / "srv" / "show" / "media" / "a.jpg").string()},
      {"D:\\Show\\..\\..\\..\\tmp\\sentinel\\x.avi", ""},
      {"../../tmp/sentinel/x.avi", ""},
      {"http://host/x.avi", ""},
      {"\\\\host\\share\\x.avi", ""},
      {"//host/share/x.avi", ""},
      {"D:\\out\\x.avi", ""},
      // A relative name stays under the root.
      {(sentinel / "x.avi").string().substr(1), (root / (sentinel / "x.avi").string().substr(1)).string()},
  };
  for (const TCase& c : cases) {
    // A break left over from an earlier case would satisfy the check below, so the record starts
    // empty for each name.
    scripted.got.clear();
    const std::string bytes = "data:" + c.name;
    scripted.SendMessage("^SendFile=", std::to_string(bytes.size()) + ";" + c.name);
    ASSERT_TRUE(TickUntil([&] { return scripted.t != nullptr; }));
    // Either outcome ends this wait, and neither is asserted here because the branches below do
    // so. Sent before the client has read the announcement, the data could count as unannounced.
    TickUntil([&] { return client->DownloadAnnounced() || scripted.Has("^SendFileBREAK"); }, 20);
    scripted.SendData(bytes);
    if (c.local.empty()) {
      // On a loaded machine the answer can come after the data went out.
      EXPECT_TRUE(TickUntil([&] { return scripted.Has("^SendFileBREAK"); }, 30)) << c.name;
      // The refused file's data comes in and is dropped until the server confirms the break.
      TickUntil([&] { return false; }, 3);
      scripted.Send("^SendFileBREAKProcessed");
      TickUntil([&] { return false; }, 2);
    } else {
      EXPECT_TRUE(TickUntil([&] { return fs::exists(c.local); }, 30)) << c.name << " " << client->DownloadInformation;
      EXPECT_EQ(ClientTestRead(c.local), bytes);
      EXPECT_FALSE(scripted.Has("^SendFileBREAK")) << c.name;
    }
    // Accepted or refused, the announcement must be gone, or the next case would begin in the
    // middle of this one.
    EXPECT_FALSE(client->DownloadAnnounced()) << c.name;
  }
  EXPECT_TRUE(ClientTestListing(sentinel).empty());
  // Data no announcement asked for is never written.
  for (const auto& f : ClientTestListing(root)) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST_F(TMoxNetClientTest, AnInlineFileWhoseNameHoldsAControlCharacterIsRefusedAndNotWritten) {
  ScriptedHandshake();
  // The NUL is added as a single character because a string built from a literal would end there.
  // System calls also stop at a NUL, so the first name would create i3.sh although its full text
  // ends in .MOX_Warp.
  for (const std::string& name : {std::string("E:\\Cfg\\i3.sh") + '\0' + ".MOX_Warp", std::string("E:\\Cfg\\a\r.MOX_Warp")}) {
    scripted.got.clear();
    scripted.SendMessage("^SendStringFileInPlace=", name + ";#!/bin/sh\n");
    ASSERT_TRUE(TickUntil([&] { return scripted.Has("^SendFileBREAK"); }, 20));
    EXPECT_FALSE(scripted.Has("^ReceivedStringFileInPlaceOK"));
  }
  // The temporary file counts too: a refused name must not leave even a folder behind.
  EXPECT_TRUE(ClientTestListing(root).empty());
}

TEST_F(TMoxNetClientTest, OversizedAndUnannouncedDataBreakTheDownloadAndKeepTheOldTarget) {
  ScriptedHandshake();
  const fs::path target = root / "[_D_]" / "Show" / "a.jpg";
  // The old content shows whether data ever went directly into the target, which may be replaced
  // only by a complete file.
  WriteFile(target, "old");
  // One byte more than announced.
  scripted.SendMessage("^SendFile=", "4;D:\\Show\\a.jpg");
  ASSERT_TRUE(TickUntil([&] { return client->DownloadAnnounced(); }, 20));
  scripted.SendData("12345");
  ASSERT_TRUE(TickUntil([&] { return scripted.Has("^SendFileBREAK"); }, 20));
  EXPECT_EQ(ClientTestRead(target), "old");
  EXPECT_FALSE(client->DownloadOpen());
  EXPECT_FALSE(client->DownloadAnnounced());
  // Unannounced bytes beyond 10 MiB.
  TickUntil([&] { return false; }, 3);
  scripted.Send("^SendFileBREAKProcessed");
  TickUntil([&] { return false; }, 2);
  // Without this the break from the oversized file would end the next wait at once.
  scripted.got.clear();
  // No announcement is open at this point, so the amount alone causes the break. The 4096 extra
  // bytes put it clearly over the limit.
  scripted.SendData(std::string(size_t(TMOXLANClient::MaxUnannouncedBytes) + 4096, 'u'));
  ASSERT_TRUE(TickUntil([&] { return scripted.Has("^SendFileBREAK"); }, 50));
  EXPECT_EQ(ClientTestRead(target), "old");
  for (const auto& f : ClientTestListing(root)) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST_F(TMoxNetClientTest, AnOverlongCommandTextIsClearedAndTheConnectionReset) {
  ScriptedHandshake();
  scripted.Send("^SendHeadConfig=[" + std::string(TMOXLANClient::MaxReceiveText, 'h'));
  // The text has no terminator, so the client never finds a whole message in it and can only
  // collect it. Past the limit it gives up the connection, since it could not tell where the next
  // message starts.
  ASSERT_TRUE(TickUntil([&] { return !client->CommandSocket().Connected(); }, 50));
  // It connects again and takes messages.
  scripted.c = nullptr;
  scripted.got.clear();
  // Nothing asks for this connection: the client has to come back by itself after the reset.
  ASSERT_TRUE(TickUntil([&] { return scripted.c != nullptr; }, 100));
  scripted.Send("^RequestClientName");
  EXPECT_TRUE(TickUntil([&] { return scripted.Has("^SendClientName=A"); }, 20));
}

TEST_F(TMoxNetClientTest, AFloodOfMessageStartsFromTheServerIsDroppedAndTheNextMessageTaken) {
  ScriptedHandshake();
  scripted.got.clear();
  scripted.Send(std::string(4 * 1024 * 1024, '^') + "^RequestClientName");
  EXPECT_TRUE(TickUntil([&] { return scripted.Has("^SendClientName=A"); }, 20));
  // A run of bare message starts is thrown away while the connection stays, unlike the over-long
  // message text in the test before.
  EXPECT_TRUE(client->CommandSocket().Connected());
}

TEST_F(TMoxNetClientTest, PowerOffAndTheClockReachTheMachineOnlyWhenAllowed) {
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    WriteGlobalBool(TMoxNetClientSettings::Section, "AllowPowerOffFromServer", allowed);
    WriteGlobalBool(TMoxNetClientSettings::Section, "AllowClockSetFromServer", allowed);
    // A new program and a new client for each pass: recorded commands do not carry over, and the
    // client starts with the two switches just written.
    program = TClientProgram();
    program.project = (root / "demo.MOX_Project_ORVEL").string();
    client.reset();
    scripted.Reset();
    ScriptedHandshake();
    scripted.SendMessage("^SendProjectName=", "0;0;0;");
    // A status applies only while the server's project is open here. Without this wait, a missing
    // state change below could have that cause instead of the power-off.
    ASSERT_TRUE(TickUntil([&] { return client->SameProject(); }, 20));
    // Power off with a state change in the same batch.
    scripted.Send("^SendSystemPowerOFF" + moxnet::MakeMessage("^SendStatus=", "2"));
    // With power-off allowed the command ends the wait, otherwise the state change does. The
    // branches below then check that the other one did not happen.
    TickUntil([&] { return program.state == 2 || !program.commands.empty(); }, 20);
    if (allowed) {
      EXPECT_EQ(program.commands, std::vector<std::string>{".SHUTDOWN_SYSTEM"});
      EXPECT_EQ(program.state, 1);  // nothing else of that batch
    } else {
      EXPECT_TRUE(program.commands.empty());
      EXPECT_EQ(program.state, 2);  // the rest of the batch applies
    }
    // A status two seconds behind the machine's clock.
    ASSERT_TRUE(TickUntil([&] { return scripted.Has("^RequestCompleteStatus"); }, 20));
    const std::time_t behind = std::time(nullptr) - 2;
    scripted.SendMessage("^DeliverCompleteStatus:", "CS2;0;1.0;" + moxnet::StatusDateText(behind) + ";0;0;");
    // When setting the clock is not allowed, this wait runs out. Its result is therefore left
    // unchecked and the count below decides.
    TickUntil([&] { return !program.clockSets.empty(); }, 10);
    EXPECT_EQ(program.clockSets.size(), allowed ? 1u : 0u);
  }
}

TEST_F(TMoxNetClientTest, NetEditingStepsTheUndoManagerOnlyWithAServerCarryingTheMarker) {
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker);
    program = TClientProgram();
    program.project = (root / "demo.MOX_Project_ORVEL").string();
    client.reset();
    scripted.Reset();
    // The handshake with or without the marker is the one difference between the passes; the edit
    // messages below are the same in both.
    ScriptedHandshake(marker);
    if (marker) {
      ASSERT_TRUE(TickUntil([&] { return scripted.Has("^RequestNETEditRestoreBaseLevelIndex"); }, 40));
    }
    scripted.SendMessage("^SendNETEditBaseLevelIndex=", "1;2;3;4;5");
    scripted.SendMessage("^SendNETEditExecute=", "7;3");
    // Without the marker no step is expected, so there the wait runs to its end and gives a wrong
    // step time to appear.
    TickUntil([&] { return !program.undoSteps.empty() && program.undoSteps.back() == std::make_pair(7, 3); }, 40);
    if (marker) {
      ASSERT_GE(program.undoSteps.size(), 2u);
      // Setting up the base level steps the undo manager to (0, 0) first; the step (7, 3) from the
      // execute message has to come after it.
      EXPECT_EQ(program.undoSteps.front(), std::make_pair(0, 0));
      EXPECT_EQ(program.undoSteps.back(), std::make_pair(7, 3));
    } else {
      EXPECT_TRUE(program.undoSteps.empty());
      EXPECT_NE(client->NetEditInfo.find("another version"), std::string::npos);
    }
  }
}

// The server repeats its heads every few seconds: they are taken once, and again only when
// another preset was chosen on this machine meanwhile.
TEST_F(TMoxNetClientTest, TheServersHeadsAreTakenOnceAndAgainAfterAnotherPresetIsChosenHere) {
  program.takeHeads = true;
  ScriptedHandshake();
  const auto sendHeadsAndWait = [&] {
    scripted.SendMessage("^SendHeadConfig=[", "#Name:(0) of wall#NumHeads:1#heads]");
    for (int i = 0; i < 30; ++i) Tick();  // past the refreshes of the next three seconds
  };
  sendHeadsAndWait();
  EXPECT_EQ(program.headsApplied.size(), 1u);
  sendHeadsAndWait();
  EXPECT_EQ(program.headsApplied.size(), 1u) << "its own selection taken for the operator's";
  ++program.presetNumber;
  // The client notices the other preset number in its own ticks, so these have to run before the
  // same heads arrive again.
  for (int i = 0; i < 30; ++i) Tick();
  sendHeadsAndWait();
  EXPECT_EQ(program.headsApplied.size(), 2u);
}

TEST_F(TMoxNetClientTest, AMinimisedFullScreenOutputIsRestoredAtMostEveryTwentySeconds) {
  ScriptedHandshake();
  const auto restores = [&] { return std::count(program.screen.begin(), program.screen.end(), "restore output"); };
  program.outputMinimized = true;
  program.loading = true;
  for (int i = 0; i < 30; ++i) Tick();
  EXPECT_EQ(restores(), 0) << "not while a project loads";
  program.loading = false;
  ASSERT_TRUE(TickUntil([&] { return restores() == 1; }, 30));
  // At 100 ms a tick this is 18 s, still inside the twenty seconds, so no second restore may come
  // yet.
  for (int i = 0; i < 180; ++i) Tick();  // the window stays minimised
  EXPECT_EQ(restores(), 1);
  // Another 40 ticks at most reach 22 s, enough to pass the limit once but not twice.
  EXPECT_TRUE(TickUntil([&] { return restores() == 2; }, 40));
  client->SetEnabled(false);
  // These 25 s are longer than the pause between two restores, so an active client would have
  // acted again.
  for (int i = 0; i < 250; ++i) Tick();
  EXPECT_EQ(restores(), 2) << "not while the client is disabled";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// A client killed in the middle of a download: run as a child process of the test below.

TEST_F(TMoxNetClientTest, DISABLED_ChildReceivesUntilKilled) {
  // The parent hands over its port and folder through the environment, because the child builds
  // its own fixture and would otherwise have a different port and root.
  const char* childPort = std::getenv("ORVEL_MOXNET_CHILD_PORT");
  const char* childRoot = std::getenv("ORVEL_MOXNET_CHILD_ROOT");
  if (!childPort || !childRoot) GTEST_SKIP() << "run by KilledMidDownloadLeavesTheOldTargetAndNoPartialOne";
  WriteGlobalString(TMoxNetClientSettings::Section, "Port", childPort);
  root = childRoot;
  MakeClient();
  // The fault: the process dies right after a chunk reached the temporary file.
  client->OnChunkWritten = [](int64_t) { ::raise(SIGKILL); };
  // The master tick keeps pace with the clock here: the peer is a real process.
  for (int i = 0; i < 20000; ++i) {
    Tick(1);
    ::usleep(1000);
  }
  FAIL() << "no data came";
}

TEST_F(TMoxNetClientTest, KilledMidDownloadLeavesTheOldTargetAndNoPartialOne) {
  ListenScripted();
  const fs::path target = root / "[_D_]" / "Show" / "a.jpg";
  WriteFile(target, "old");
  const std::string portText = std::to_string(port);
  const std::string rootText = root.string();
  ::setenv("ORVEL_MOXNET_CHILD_PORT", portText.c_str(), 1);
  ::setenv("ORVEL_MOXNET_CHILD_ROOT", rootText.c_str(), 1);
  std::string filter = "--gtest_filter=TMoxNetClientTest.DISABLED_ChildReceivesUntilKilled";
  // The child's test is disabled so that a normal run passes it by; only this switch together with
  // the filter makes it run.
  std::string disabled = "--gtest_also_run_disabled_tests";
  // The argument list needs writable character pointers and a closing null. The two strings own
  // their text and have to live until the spawn returns.
  char* argv[] = {const_cast<char*>("tests_network"), disabled.data(), filter.data(), nullptr};
  pid_t child = 0;
  // /proc/self/exe is this test program itself. The two variables are set before the spawn so that
  // environ carries them, and removed afterwards so that they do not stay in this process.
  ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  ::unsetenv("ORVEL_MOXNET_CHILD_PORT");
  ::unsetenv("ORVEL_MOXNET_CHILD_ROOT");
  ASSERT_TRUE(WaitFor([&] {
    scripted.Poll();
    return scripted.c && scripted.t;
  }, 20000));
  const std::string content(64 * 1024, 'n');
  // The announced size is 131072 bytes but only 65536 are sent, so the file cannot be complete
  // when the child dies.
  scripted.SendMessage("^SendFile=", std::to_string(content.size() * 2) + ";D:\\Show\\a.jpg");
  WaitFor([] { return false; }, 200);
  scripted.SendData(content);
  int status = 0;
  // With WNOHANG the call returns 0 while the child still runs, so the loop can keep its time
  // limit. The successful call also collects the child's exit status.
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
  // A normal exit would mean that the child gave up or failed. Only death by the signal shows that
  // a chunk had been written.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(ClientTestRead(target), "old");
  // Only the temporary file beside it holds the partial data; no file of the target's name does.
  for (const auto& f : ClientTestListing(root)) {
    // The listing holds folders too, and these need no temporary name.
    if (fs::is_regular_file(f) && f != target.string()) {
      EXPECT_NE(f.find(".MOX_DownloadInProgress.tmp"), std::string::npos) << f;
    }
  }
}

TEST_F(TMoxNetClientTest, TheBlockingDownloadFetchesAMissingFileAndEscapeAbandonsIt) {
  ScriptedHandshake();
  // The server answers the request while the download waits.
  bool served = false;
  // The blocking download calls Wait again and again and does not return to the test meanwhile.
  // The hook therefore has to do both jobs: advance the client and play the server's answer.
  client->Wait = [&](uint32_t ms) {
    Tick(ms);
    // The terminator makes sure that the whole name was sent. The request stays in the record, so
    // without the served flag the file would be sent again at every wait.
    if (!served && scripted.Has("^RequestFile=D:\\Show\\b.jpg" + std::string(kTerminator))) {
      served = true;
      scripted.SendMessage("^SendFile=", "5;D:\\Show\\b.jpg");
      scripted.SendData("bytes");
    }
  };
  std::string name = "D:\\Show\\b.jpg";
  ASSERT_TRUE(client->DownloadFileFromServer(name, 10000, false, false)) << client->DownloadInformation;
  // The name works in both directions: the server's path goes in and the local path comes out.
  // After a failed download it is left as it was.
  EXPECT_EQ(name, (root / "[_D_]" / "Show" / "b.jpg").string());
  EXPECT_EQ(ClientTestRead(name), "bytes");
  // Escape and Yes: abandoned; the answer is whether it was found locally.
  client->Wait = [&](uint32_t ms) { Tick(ms); };
  int asked = 0;
  // Three questions are answered with no and the fourth with yes, so the download is really
  // waiting when it is abandoned.
  client->AbortRequested = [&] { return ++asked > 3; };
  for (bool foundLocally : {false, true}) {
    asked = 0;
    std::string missing = "D:\\Show\\never.jpg";
    EXPECT_EQ(client->DownloadFileFromServer(missing, 10000, foundLocally, false), foundLocally);
    EXPECT_EQ(missing, "D:\\Show\\never.jpg");
  }
  // From another thread: the local answer at once, the name checked by the next ticks.
  client->AbortRequested = nullptr;
  scripted.got.clear();
  // It starts as true, so that a false afterwards can only come from the call.
  bool answer = true;
  std::thread other([&] {
    std::string n = "D:\\Show\\c.jpg";
    answer = client->DownloadFileFromServer(n, 10000, false, false);
  });
  // No ticks run while this thread waits in join. A call that waited for the client's ticks would
  // never return, so coming past this line shows that it answered at once.
  other.join();
  EXPECT_FALSE(answer);
  EXPECT_TRUE(TickUntil([&] { return scripted.Has("^RequestFileInfos=D:\\Show\\c.jpg"); }, 200));
}

TEST_F(TMoxNetClientTest, AResumeMovesTheWritePositionBackButNeverBeyondWhatCame) {
  ScriptedHandshake();
  struct TCase {
    const char* name;
    const char* resumeAt;
    const char* rest;
  };
  // Four bytes have arrived when the resume comes. Position 9 lies beyond them, so writing goes on
  // at 4 and 5678 completes the file. Position 2 moves back, and 345678 overwrites from there.
  // Both end as 12345678.
  const TCase cases[] = {{"r1.bin", "9", "5678"}, {"r2.bin", "2", "345678"}};
  for (const TCase& c : cases) {
    const std::string server = std::string("D:\\Show\\") + c.name;
    scripted.SendMessage("^SendFile=", "8;" + server);
    ASSERT_TRUE(TickUntil([&] { return client->DownloadAnnounced(); }, 20));
    scripted.SendData("1234");
    // The resume has to meet an open file that already holds bytes; sent earlier, there would be
    // no write position to move.
    ASSERT_TRUE(TickUntil([&] { return client->DownloadOpen(); }, 20));
    // The name request behind it shows when the client has read the resume.
    const size_t names = scripted.CountOf("^SendClientName=");
    scripted.SendMessage("^SendFileFrom=", std::string(c.resumeAt) + ";" + server);
    scripted.Send("^RequestClientName");
    ASSERT_TRUE(TickUntil([&] { return scripted.CountOf("^SendClientName=") > names; }, 50));
    scripted.SendData(c.rest);
    const fs::path local = root / "[_D_]" / "Show" / c.name;
    ASSERT_TRUE(TickUntil([&] { return fs::exists(local); }, 30)) << c.name << " " << client->DownloadInformation;
    EXPECT_EQ(ClientTestRead(local), "12345678") << c.name;
  }
}
