/*
 * Runs a TMOXLANServer with fake clients over loopback TCP and checks the messages that arrive,
 * the files that are transferred and the state of the server's client entries. Settings and client
 * definitions are written first and Start comes after them; then a handshake identifies the
 * client, and only then do requests and broadcasts follow. Timeouts are measured on tick.Now, a
 * counter that the tests move forward, so a 60 s silence needs no real minute. Sockets still need
 * their own passes, which is why a check that something did not arrive comes after a drain, a step
 * or a later message that did arrive.
 */
#include "network/moxnet/MOX_LAN_Server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "MoxNetServerFixture.h"
#include "foundation/Globale_Definitionen.h"

using namespace moxtest;
using moxnet::kTerminator;

namespace {

// A std::string, so that literals can be joined to it with +.
const std::string kEnd = kTerminator;
// The identification for the tests that set no SharedSecret; the test with a secret builds its
// own.
const std::string kId = TMOXLANServer::BuildIdentification("");

// The state and position set on the host must come back unconverted, as "CS3;123450000", and the
// messages that follow must keep their order.
TEST_F(TMoxNetServerTest, HandshakeThenTheCompleteStatusInOneWrite) {
  Define(0, "STAGE-LEFT", "127.0.0.2");
  host.state = 3;
  host.position = 123450000;
  Start();
  TFakeClient c("127.0.0.2");
  Handshake(c, "STAGE-LEFT", kId);
  EXPECT_TRUE(c.Has("^RequestClientName"));
  // The marker is in the answer because kId is this build's identification. A client that
  // identifies itself differently gets the number followed directly by the terminator, as
  // NetEditingOnlyForClientsWithThisBuildsMarker checks.
  EXPECT_TRUE(c.Has("^Authentification:497;" + std::string(moxnet::kBuildMarker) + kEnd));
  TMOXLANServerClientsListItem* e = EntryFor("127.0.0.2");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->Identified);
  EXPECT_EQ(e->Name, "STAGE-LEFT");

  // Forgets the handshake's messages, so that the searches below can only match the answer to this
  // request.
  c.received.clear();
  c.Send("^RequestCompleteStatus");
  // The project name is the last message of the expected sequence. TCP keeps the order, so once it
  // is here the ones before it are too.
  ASSERT_TRUE(WaitFor([&] { return c.Has("^SendProjectName="); }));
  const size_t status = c.received.find("^DeliverCompleteStatus:CS3;123450000;1.0;");
  ASSERT_NE(status, std::string::npos);
  size_t at = status;
  // Each search starts where the previous message was found. A message that came too early is
  // therefore not found, and the loop checks the order as well as the presence.
  for (const char* next : {"^SendFullscreen=0", "^SendInfoMode=0", "^SendBlackScreenMode=0;",
                           "^SendFreezeScreenMode=0;", "^SendProjectName="}) {
    const size_t found = c.received.find(next, at);
    ASSERT_NE(found, std::string::npos) << next;
    at = found;
  }
  EXPECT_TRUE(c.Has(";" + host.project + kEnd));
}

// First half: a client that answers stays connected past the limit. Second half: the same client
// falls silent and is dropped within a narrow window.
TEST_F(TMoxNetServerTest, HeartbeatRenewsThePingAndSilenceDropsAfterSixtySeconds) {
  Define(0, "A", "127.0.0.2");
  Start();
  TFakeClient c("127.0.0.2");
  Handshake(c, "A", kId);
  // Answering every request: a new one at every refresh, never dropped.
  const size_t before = c.CountOf("^RequestAuthentification");
  // 70000 ms is longer than the 60 s limit, so an answer that failed to renew the client would
  // show as a disconnect. At least 30 new requests in that time means one every 2.3 s or less on
  // average.
  StepFor(70000, 500);
  EXPECT_GE(c.CountOf("^RequestAuthentification") - before, 30u);
  EXPECT_FALSE(c.Disconnected());
  EXPECT_GE(EntryFor("127.0.0.2")->Ping, 0);
  // Silent from now on: dropped 60 s after the round's first request.
  c.identification.clear();
  // The limit counts from the round's first request, which can lie shortly before this moment.
  // That is why the lower bound is 58000 and not 60000; the upper bound of 64000 leaves room for
  // the passes that notice it.
  const uint32_t silentFrom = tick.Now;
  ASSERT_TRUE(WaitForTicks([&] { return c.control.state() != QAbstractSocket::ConnectedState; }, 700));
  EXPECT_GE(tick.Now - silentFrom, 58000u);
  EXPECT_LE(tick.Now - silentFrom, 64000u);
}

// A pass is dated when it starts; the identification request its refresh sends reads the
// clock later. That request is not a minute old when the same pass's client tick looks.
TEST_F(TMoxNetServerTest, ARequestReadLaterThanItsPassIsDatedDropsNoClient) {
  Define(0, "A", "127.0.0.2");
  Start();
  TFakeClient c("127.0.0.2");
  Handshake(c, "A", kId);
  const size_t before = c.CountOf("^Authentification:");
  // The pass is dated one millisecond before the clock its request reads. As an unsigned 32-bit
  // difference, an age of -1 would be 4294967295 and far over the limit, so the server must not
  // take such a request for an old one. Forty passes of 500 ms cover 20 s.
  for (int i = 0; i < 40; ++i) {
    Drain();
    tick.Now += 500;
    server->ServerTick(tick.Now - 1);
  }
  Drain();
  EXPECT_FALSE(c.Disconnected());
  // The answers must go on as well; an open connection alone would not show that the
  // identification rounds still work.
  EXPECT_GE(c.CountOf("^Authentification:") - before, 8u);
}

// The digest is checked for each connection on its own: the failing client must not disturb the
// one that identified itself.
TEST_F(TMoxNetServerTest, WithASharedSecretOnlyTheRightDigestIdentifies) {
  WriteGlobalString(TMOXLANServer::SettingsSection, "SharedSecret", "s3cret");
  Define(0, "A", "127.0.0.2");
  Define(1, "B", "127.0.0.3");
  Start();
  TFakeClient good("127.0.0.2"), bad("127.0.0.3");
  Handshake(good, "A", TMOXLANServer::BuildIdentification("s3cret"));
  // Connected by hand, because the answer that completes a handshake must not come for this
  // client.
  bad.name = "B";
  bad.identification = TMOXLANServer::BuildIdentification("guess");
  ASSERT_TRUE(bad.Connect(port));
  ASSERT_TRUE(WaitForTicks([&] { return bad.Has("^RequestAuthentification"); }));
  // A wrong digest is met with silence: no authentication answer is sent and the entry stays
  // unidentified until the connection is closed.
  StepFor(3000);
  EXPECT_FALSE(bad.Has("^Authentification:"));
  EXPECT_FALSE(EntryFor("127.0.0.3")->Identified);
  ASSERT_TRUE(WaitForTicks([&] { return bad.control.state() != QAbstractSocket::ConnectedState; }, 700));
  EXPECT_TRUE(EntryFor("127.0.0.2")->Identified);
  EXPECT_EQ(good.control.state(), QAbstractSocket::ConnectedState);
}

// A client without a definition gets an entry with media sync, project following and NET editing
// off. Broadcasts and warp files still reach it; media files depend on the MediaSync flag.
TEST_F(TMoxNetServerTest, AnUndefinedHostFollowsTheShowButGetsNoFilesUntilTicked) {
  const fs::path media = show / "clip.avi";
  WriteFile(media, "video");
  const fs::path warp = presets / "left.MOX_Warp";
  WriteFile(warp, "warp");
  // The media file belongs to the project, so the refusals below can only come from the client's
  // missing media sync.
  host.used = {media.string()};
  Start();
  TFakeClient c("127.0.0.3");
  Handshake(c, "NEWCOMER", kId);
  TMOXLANServerClientsListItem* e = EntryFor("127.0.0.3");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->MediaSync);
  EXPECT_FALSE(e->SameProjectAsServer);
  EXPECT_FALSE(e->MOXNetEditing);
  // It follows the show...
  server->SendStatus(3);
  ASSERT_TRUE(WaitFor([&] { return c.Has("^SendStatus=3" + kEnd); }));
  // ...with warp files, but nothing else.
  c.SendMessage("^RequestFile=", media.string());
  ASSERT_TRUE(WaitFor([&] { return c.Has("^SendFileBREAK"); }));
  c.SendMessage("^RequestFileInfos=", media.string());
  // The refusal of file infos repeats the requested path, which tells the client which of its
  // requests was refused.
  ASSERT_TRUE(WaitFor([&] { return c.Has("^DeliverFileInfosBREAK" + media.string() + kEnd); }));
  c.SendMessage("^RequestFile=", warp.string());
  // The 4 is the size of the contents "warp" in bytes. This file is not listed in host.used and is
  // served all the same.
  ASSERT_TRUE(WaitForTicks([&] { return c.Has("^SendFile=4;" + warp.string() + kEnd); }));
  ASSERT_TRUE(WaitForTicks([&] { return c.transferred == "warp"; }));
  // Ticked: the media file is served.
  e->MediaSync = true;
  c.SendMessage("^RequestFile=", media.string());
  // The fake client appends every transfer to the same string, so the earlier "warp" stays in
  // front of "video".
  ASSERT_TRUE(WaitForTicks([&] { return c.transferred == "warpvideo"; }));
}

// A connection may take over a definition by name only if the definition has no host or has the
// connection's own address. Otherwise any machine could take a defined client's rights by using
// its name.
TEST_F(TMoxNetServerTest, NameMergeNeedsAHostlessDefinitionOrOneAtTheConnectionsAddress) {
  Define(0, "STAGE-LEFT", "127.0.0.2");
  Define(1, "BACK", "");
  Start();
  ASSERT_EQ(server->List()->Count(), 2);
  TFakeClient claimer("127.0.0.3"), back("127.0.0.4");
  Handshake(claimer, "STAGE-LEFT", kId);
  Handshake(back, "BACK", kId);
  // Gives the server passes in which a merge could happen, so that the entries found apart below
  // have stayed apart.
  StepFor(4000);
  // The claimed name with another address stays apart from the definition.
  TMOXLANServerClientsListItem* defined = EntryFor("127.0.0.2");
  ASSERT_NE(defined, nullptr);
  EXPECT_EQ(defined->ControlConnection, nullptr);
  TMOXLANServerClientsListItem* claim = EntryFor("127.0.0.3");
  ASSERT_NE(claim, nullptr);
  EXPECT_FALSE(claim->MediaSync);
  // The hostless definition took its connection: two definitions and the claimer remain.
  EXPECT_EQ(server->List()->Count(), 3);
  TMOXLANServerClientsListItem* b = EntryFor("127.0.0.4");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Name, "BACK");
  // Media sync is off for an undefined client, so the flag being set shows that the definition's
  // rights came along with the merge.
  EXPECT_TRUE(b->MediaSync);
  EXPECT_NE(b->ControlConnection, nullptr);
}

// File requests of a client with media sync on.
struct TMoxNetFilesTest : TMoxNetServerTest {
  TFakeClient c{"127.0.0.2"};
  void SetUp() override {
    TMoxNetServerTest::SetUp();
    Define(0, "A", "127.0.0.2");
  }
  // Kept apart from SetUp so that a test can create its files and fill host.used before the server
  // starts.
  void Serve() {
    Start();
    Handshake(c, "A", kId);
  }
  // Asks for a file and waits for the first answer to it.
  std::string Ask(const std::string& name) {
    c.received.clear();
    c.SendMessage("^RequestFile=", name);
    WaitForTicks([&] { return c.Has("^SendFile") ; }, 20);
    // The order of these tests matters: "^SendFileBREAK" is also the beginning of
    // "^SendFileBREAKProcessed", so the longer name has to be looked for first.
    if (c.Has("^SendFileBREAKProcessed")) return "not found";
    if (c.Has("^SendFileBREAK")) return "refused";
    if (c.Has("^SendFile=")) return "served";
    return "nothing";
  }
};

// The name in the request decides nothing by itself; the server has to resolve dots and links
// before it judges the file.
TEST_F(TMoxNetFilesTest, OnlyTheProjectsFilesAreServedJudgedOnTheCanonicalPath) {
  const fs::path used = show / "media" / "clip.avi";
  WriteFile(used, "clip");
  // The file exists, so an answer of "refused" comes from the rights check and not from a missing
  // file.
  const fs::path elsewhere = env.Dir("tmp") / "other" / "secret.txt";
  WriteFile(elsewhere, "secret");
  // By folder and extension this looks like a warp file that would be served; only its target lies
  // outside.
  fs::create_symlink(elsewhere, presets / "link.MOX_Warp");
  host.used = {used.string()};
  Serve();
  struct TCase {
    std::string name;
    const char* answer;
  };
  // The path with the dots begins with the show folder and then climbs out of it to the same
  // secret.txt. The project file is served without being listed in host.used, and a missing file
  // gets an answer of its own.
  const std::vector<TCase> cases = {
      {used.string(), "served"},
      {host.project, "served"},
      {elsewhere.string(), "refused"},
      {(show / "media" / ".." / ".." / "Show" / ".." / ".." / "tmp" / "other" / "secret.txt").string(), "refused"},
      {(presets / "link.MOX_Warp").string(), "refused"},
      {(show / "missing.avi").string(), "not found"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Ask(k.name), k.answer) << k.name;
    // Ends the transfer that a served case has started, so that it does not run into the next
    // case.
    c.SendMessage("^SendFileBREAK", "");
    Step();
  }
  // A resume shares the rights of a request.
  c.received.clear();
  // The number before the semicolon is the start position. Even from 0 this is a separate request,
  // so it needs the same check.
  c.SendMessage("^RequestFileFrom=", "0;" + elsewhere.string());
  ASSERT_TRUE(WaitForTicks([&] { return c.Has("^SendFileBREAK"); }, 10));
}

TEST_F(TMoxNetFilesTest, TwentyMillionBytesGoOutInThreeChunksOverThreeTicks) {
  const fs::path big = show / "big.avi";
  {
    std::ofstream out(big, std::ios::binary);
    std::string block(1000000, '\0');
    for (int i = 0; i < 20; ++i) {
      // Marks the start of every million bytes with its index. A chunk lost, repeated or swapped
      // on the way would move the marks that the last line checks.
      block[0] = char(i);
      out << block;
    }
  }
  host.used = {big.string()};
  Serve();
  // Lets every pending client tick pass first.
  StepFor(1000);
  c.SendMessage("^RequestFile=", big.string());
  Drain();
  WaitFor([&] { return EntryFor("127.0.0.2")->RequestedFile == big.string(); });
  // Where each client tick's share of the upload ended: two chunks, then the rest.
  TMOXLANServerClientsListItem* e = EntryFor("127.0.0.2");
  std::vector<int64_t> positions;
  // The bound of 200 passes turns a stuck upload into a failed comparison instead of an endless
  // loop.
  for (int i = 0; i < 200 && e->StatusText.find("Uploaded") == std::string::npos; ++i) {
    const int64_t before = e->UploadPosition;
    Step(20);  // the main window's idle period
    // A position counts only when the pass has moved it and used up its budget; a return to 0 is
    // not progress.
    if (e->UploadPosition != before && e->UploadBudget == 0 && e->UploadPosition != 0)
      positions.push_back(e->UploadPosition);
  }
  // Two chunks of 7475200 bytes end at 14950400. The 5049600 bytes left are less than a chunk and
  // go out as the third.
  EXPECT_EQ(positions, (std::vector<int64_t>{14950400, 20000000}));
  // 20000000 / 1024 is 19531.25; the fraction is dropped and the thousands are separated.
  EXPECT_NE(e->StatusText.find("Uploaded (19,531 KB)"), std::string::npos);
  EXPECT_TRUE(c.Has("^SendFile=20000000;" + big.string() + kEnd));
  // Has to be an assertion that stops the test, because the next line indexes up to byte 19000000.
  ASSERT_TRUE(WaitFor([&] { Drain(); return c.transferred.size() == 20000000u; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c.transferred[size_t(i) * 1000000], char(i));
}

// Positions and sizes must stay 64 bits wide all the way. The size is 4294968296 and the resume
// starts at 4294967396; cut to 32 bits they would be 1000 and 100, which also leaves 900 bytes.
// The count alone would not notice that, but the "END" would be missing.
TEST_F(TMoxNetFilesTest, AResumeAboveFourGiBSendsExactlyTheRemainingBytes) {
  const fs::path sparse = show / "huge.avi";
  const int64_t size = (int64_t(1) << 32) + 1000;
  {
    const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file without writing its contents, so that on a file system with holes it takes
    // hardly any space. The hole reads as zeros.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, "END", 3, size - 3), 3);
    ::close(fd);
  }
  host.used = {sparse.string()};
  Serve();
  const int64_t from = size - 900;
  c.SendMessage("^RequestFileFrom=", std::to_string(from) + ";" + sparse.string());
  ASSERT_TRUE(WaitForTicks([&] { return c.transferred.size() >= 900; }, 50));
  // More time after the 900 bytes have arrived, to catch a server that goes on sending.
  StepFor(1000);
  EXPECT_EQ(c.transferred.size(), 900u);
  EXPECT_EQ(c.transferred.substr(897), "END");
  // The announced size is that of the whole file, not of the part that is resumed.
  EXPECT_TRUE(c.Has("^SendFile=" + std::to_string(size) + ";"));
}

// Loads definitions on the first tick, saves them and reads the settings back. The index of a
// definition changes with the sorting, so its other values must move with it.
TEST_F(TMoxNetServerTest, SettingsRoundTripWithTheNewKeysAndHostlessDefinitions) {
  const std::string s = TMOXLANServer::SettingsSection;
  WriteGlobalString(s, "AllowedHosts", "127.0.0.0/8");
  WriteGlobalString(s, "SharedSecret", "k");
  Define(0, "two", "pc2");
  Define(1, "one", "PC1");
  Define(2, "X", "");
  Define(3, "Y", "");
  // Out of range on purpose: after loading and saving it reads 100, now under index 3.
  WriteGlobalInteger("MOX_LAN_SERVER_DefinedClient0", "NumHeads", 150);
  WriteGlobalBool("MOX_LAN_SERVER_DefinedClient1", "MediaSync", false);
  // A disabled server still loads and saves its definitions.
  WriteGlobalBool(s, "Enabled", false);
  server = std::make_unique<TMOXLANServer>(host, tick.Source());
  server->ServerTick(tick.Now);
  ASSERT_EQ(server->List()->Count(), 4);
  server->SaveSettingsAndStop();
  EXPECT_EQ(ReadGlobalInteger(s, "NumDefinedClients", 0), 4);
  // Sorted by upper-case host: the two hostless ones, then PC1, then pc2.
  EXPECT_EQ(ReadGlobalString("MOX_LAN_SERVER_DefinedClient2", "Host", ""), "PC1");
  // The default here is the opposite of the expected value, so a key that was not written would
  // fail the check.
  EXPECT_FALSE(ReadGlobalBool("MOX_LAN_SERVER_DefinedClient2", "MediaSync", true));
  EXPECT_EQ(ReadGlobalString("MOX_LAN_SERVER_DefinedClient3", "Host", ""), "pc2");
  EXPECT_EQ(ReadGlobalInteger("MOX_LAN_SERVER_DefinedClient3", "NumHeads", 0), 100);
  std::vector<std::string> hostless = {ReadGlobalString("MOX_LAN_SERVER_DefinedClient0", "Name", ""),
                                       ReadGlobalString("MOX_LAN_SERVER_DefinedClient1", "Name", "")};
  // Both have an empty host and so the same sort key; their order between themselves is not part
  // of the rule.
  std::sort(hostless.begin(), hostless.end());
  EXPECT_EQ(hostless, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(ReadGlobalString(s, "AllowedHosts", ""), "127.0.0.0/8");
  EXPECT_EQ(ReadGlobalString(s, "SharedSecret", ""), "k");
  EXPECT_EQ(ReadGlobalString(s, "BindAddress", "?"), "127.0.0.1");
  EXPECT_TRUE(ReadGlobalBool(s, "LiveEditingEnabled", false));
}

TEST_F(TMoxNetServerTest, WithoutSettingsTheServerStartsDisabledOnTheDefaultPort) {
  WriteGlobalBool(TMOXLANServer::SettingsSection, "Enabled", false);
  WriteGlobalString(TMOXLANServer::SettingsSection, "Port", "47001");
  server = std::make_unique<TMOXLANServer>(host, tick.Source());
  // The settings are not loaded before the first tick, so calls have to be accepted in that state
  // too.
  server->SendPlayPosition(5);  // before the first tick: nothing, no crash
  EXPECT_FALSE(server->IsServerEnabled());
  server->ServerTick(tick.Now);
  EXPECT_FALSE(server->IsServerEnabled());
  EXPECT_FALSE(server->ControlServer().Listen());
  EXPECT_TRUE(server->IsLiveEditingEnabled());
  // The port is stored as text and is known as a number even while nothing listens.
  EXPECT_EQ(server->ControlPort(), 47001);
}

TEST_F(TMoxNetServerTest, BroadcastsReachServedClientsButNotTheServersOwnHost) {
  Define(0, "A", "127.0.0.2");
  Define(1, "B", "127.0.0.3");
  Start();
  TFakeClient a("127.0.0.2"), b("127.0.0.3");
  Handshake(a, "A", kId);
  Handshake(b, "B", kId);
  // Done after both handshakes, so B is a fully identified client that is left out only because of
  // its address.
  server->SetHostFieldForTests("127.0.0.3");
  StepFor(2100);
  IMoxNetServer& engineSide = *server;  // what the engine holds
  engineSide.SendStatus(3);
  // Larger than 32 bits can hold: cut down it would arrive as 705032704.
  engineSide.SendPlayPosition(5000000000LL);
  engineSide.SendPlaybackRate(0.9975f);
  IRendererMoxNetServer& rendererSide = *server;  // what the renderer holds
  rendererSide.SendFreezeScreenBegin(3000, 500);
  // The last message sent is the one waited for; the earlier ones are then already in the received
  // text.
  ASSERT_TRUE(WaitFor([&] { return a.Has("^SendFreezeScreenModeBegin=3000;500" + kEnd); }));
  EXPECT_TRUE(a.Has("^SendStatus=3" + kEnd));
  EXPECT_TRUE(a.Has("^SendPlayPosition=5000000000" + kEnd));
  // Checked without the terminator, because 0.9975 has no exact float value and more digits may
  // follow.
  EXPECT_TRUE(a.Has("^SendPlaybackRate=0.9975"));
  // The freeze makes the client's screen busy until the client itself reports "-1" as ready.
  EXPECT_TRUE(rendererSide.IsAnyClientScreenBusy());
  a.SendMessage("^SendScreenReady=", "-1");
  ASSERT_TRUE(WaitFor([&] { return !rendererSide.IsAnyClientScreenBusy(); }));
  EXPECT_FALSE(rendererSide.IsLocalScreenPreviewMode());
  server->LocalScreenPreviewMode = true;
  EXPECT_TRUE(rendererSide.IsLocalScreenPreviewMode());
  Drain();
  EXPECT_FALSE(b.Has("^SendStatus="));
  EXPECT_FALSE(b.Has("^SendPlayPosition="));
}

// The identification decides whether a client takes part in NET editing. The older client stays
// connected and identified but gets none of these messages, whether sent by the server or asked
// for.
TEST_F(TMoxNetServerTest, NetEditingOnlyForClientsWithThisBuildsMarker) {
  Define(0, "NEW", "127.0.0.2");
  Define(1, "OLD", "127.0.0.3");
  Start();
  TFakeClient current("127.0.0.2"), older("127.0.0.3");
  Handshake(current, "NEW", kId);
  Handshake(older, "OLD", "MOX-NET client");
  EXPECT_TRUE(older.Has("^Authentification:497" + kEnd));
  StepFor(2100);
  server->SendNETEditExecute(7, 3);
  ASSERT_TRUE(WaitFor([&] { return current.Has("^SendNETEditExecute=7;3" + kEnd); }));
  older.SendMessage("^RequestNETEditRestoreBaseLevelIndex", "");
  current.Send("^RequestNETEditRestoreBaseLevelIndex");
  ASSERT_TRUE(WaitFor([&] { return current.Has("^SendNETEditBaseLevelIndex=1;2;3;4;5" + kEnd); }));
  // Sent after the older client's request on the same connection. Once its status text shows up,
  // the request has been read too, and the missing answer below is a real refusal.
  older.SendMessage("^SendClientStatusInfos=", "In sync.");
  ASSERT_TRUE(WaitFor([&] { return !EntryFor("127.0.0.3")->StatusText.empty(); }));
  Drain();
  EXPECT_FALSE(older.Has("^SendNETEdit"));
  EXPECT_NE(EntryFor("127.0.0.3")->StatusText.find("no NET editing"), std::string::npos);
}

TEST_F(TMoxNetServerTest, ASavedWarpIsPushedToTheClientWhoseHeadUsesItUnlessItHoldsTheTerminator) {
  Define(0, "USER", "127.0.0.2", 1);
  Define(1, "OTHER", "127.0.0.3", 0);
  const fs::path warp = presets / "left.MOX_Warp";
  WriteFile(warp, "[Warp]\r\nPoints=4\r\n");
  // The head names the warp by a drive-letter path and the push by a local one; the server still
  // has to see the same file in both.
  host.headWarps = {"E:\\Cfg\\left.MOX_Warp"};
  Start();
  TFakeClient user("127.0.0.2"), other("127.0.0.3");
  Handshake(user, "USER", kId);
  Handshake(other, "OTHER", kId);
  StepFor(2100);
  server->PushWarpFileToClients(warp.string());
  const std::string pushed = "^SendStringFileInPlace=" + warp.string() + ";[Warp]\r\nPoints=4\r\n" + kEnd;
  ASSERT_TRUE(WaitFor([&] { return user.Has(pushed); }));
  Drain();
  EXPECT_FALSE(other.Has("^SendStringFileInPlace="));
  // One holding the terminator would arrive cut: refused.
  user.SendMessage("^ReceivedStringFileInPlaceOK", "");
  user.Send("^ReceivedStringFileInPlaceOK");
  Step();
  // A receiver ends the message at the first terminator and would keep only the "[Warp]" line, so
  // the push must not go out at all.
  WriteFile(warp, "[Warp]\r\n" + kEnd + "\r\n");
  user.received.clear();
  server->PushWarpFileToClients(warp.string());
  StepFor(600);
  EXPECT_FALSE(user.Has("^SendStringFileInPlace="));
  EXPECT_NE(EntryFor("127.0.0.2")->StatusText.find("refused"), std::string::npos);
}

TEST_F(TMoxNetServerTest, ASecondConnectionFromTheSamePeerAndPortIsRefusedAndOverlongTextCleared) {
  Define(0, "A", "127.0.0.2");
  Start();
  TFakeClient c("127.0.0.2");
  Handshake(c, "A", kId);
  // Text without a message start grows to the cap, then is cleared with a note.
  c.Send("^SendClientName=" + std::string(TMOXLANServer::MaxReceiveText + 10, 'x'));
  ASSERT_TRUE(WaitFor([&] { return EntryFor("127.0.0.2")->StatusText.find("1 MiB") != std::string::npos; }));
  EXPECT_LE(EntryFor("127.0.0.2")->ReceiveText.size(), TMOXLANServer::MaxReceiveText);
  // The connection still works.
  c.received.clear();
  // The terminator of the first message also closes whatever is left of the overlong text, so the
  // request behind it is read from its start.
  c.Send("^SendScreenReady=0" + kEnd + "^RequestCompleteStatus");
  ASSERT_TRUE(WaitFor([&] { return c.Has("^DeliverCompleteStatus:"); }));
}

// A hostile run of message starts is read in one linear pass: the next message is served
// while the flood is still coming in, and nothing of it is kept.
TEST_F(TMoxNetServerTest, AFloodOfMessageStartsIsDroppedAndTheClientServedAtOnce) {
  Define(0, "A", "127.0.0.2");
  Start();
  TFakeClient c("127.0.0.2");
  Handshake(c, "A", kId);
  // The second flood runs straight into a known message name, which must not stop the reading
  // either.
  for (const std::string& flood : {std::string(1000000, '^'), std::string(200000, '^') + "^RequestProjectName"}) {
    c.received.clear();
    c.Send(flood + "^SendScreenReady=0" + kEnd + "^RequestCompleteStatus");
    ASSERT_TRUE(WaitFor([&] { return c.Has("^DeliverCompleteStatus:"); }));
    // Text left here would be searched again with every further read.
    EXPECT_TRUE(EntryFor("127.0.0.2")->ReceiveText.empty());
  }
}

}  // namespace
