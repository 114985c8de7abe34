// The client's own file checks against a scripted server: the walk over the project's
// commands, the file-information cache, the project's version, this machine's own server,
// and the screen commands that reach the renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "MoxNetClientFixture.h"
#include "network/FileInformationCache.h"
#include "network/moxnet/MOX_LAN_Client.h"

using namespace moxtest;

namespace {

// A cache that knows what the test tells it, whatever the disk says.
struct TFilesTestCache : IFileInformationCache {
  std::map<std::string, TCachedFileFacts> entries;
  std::vector<std::string> asked;
  bool FileInfos(const std::string& fileName, bool, TCachedFileFacts& facts) override {
    // Noted before the lookup, so that misses count as well and a test can tell that the cache was
    // consulted.
    asked.push_back(fileName);
    const auto it = entries.find(fileName);
    if (it == entries.end()) return false;
    facts = it->second;
    return true;
  }
  bool RefreshIfChanged(const std::string&, std::string&) override { return false; }
};

struct TMoxNetClientFilesTest : TMoxNetClientTest {
  void TearDown() override {
    // The installed cache is a local object of the test body, so the global pointer to it has to
    // be cleared before the fixture takes the client down.
    SetFileInformationCache(nullptr);
    TMoxNetClientTest::TearDown();
  }
  // One tick, then socket events until the scripted server has seen one more of part than
  // before; the master tick stands still meanwhile (small writes may wait for an
  // acknowledgement on loopback).
  bool AnotherOf(const std::string& part, size_t before, int realMs = 300) {
    Tick();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (scripted.CountOf(part) <= before && std::chrono::steady_clock::now() < until) DrainAll();
    // A no costs the whole realMs of real time, because only waiting can show that nothing more
    // comes.
    return scripted.CountOf(part) > before;
  }
};

TEST_F(TMoxNetClientFilesTest, AFilesUpdateWalksTheCommandsAThousandAndOneATickAndPausesForEachFile) {
  program.project = (root / "show.MOX_Project_ORVEL").string();
  program.commandFiles.resize(2500);
  program.commandFiles[1200] = {"D:\\Media\\a.jpg"};
  program.commandFiles[3] = {"D:\\Media\\b.jpg"};
  program.found["D:\\Media\\a.jpg"] = (root / "[_D_]" / "Media" / "a.jpg").string();
  ScriptedHandshake();
  scripted.Send("^ForceClientFilesUpdate");
  // The project file comes first, then every command's files, each checked on its own.
  for (const std::string& name : {program.project, program.found["D:\\Media\\a.jpg"], std::string("D:\\Media\\b.jpg")}) {
    ASSERT_TRUE(TickUntil([&] { return scripted.Has("^RequestFileInfos=" + name); })) << name;
    // This answer ends the check of one file without a download, and the walk goes on with the
    // next command.
    scripted.Send("^DeliverFileInfosBREAK");
  }
  ASSERT_TRUE(TickUntil([&] { return !program.walks.empty() && program.walks.back().size() == 3; }));
  // More ticks after the last walk, so that a walk started again from the top would show up in the
  // sizes.
  for (int i = 0; i < 30; ++i) Tick();
  std::vector<size_t> sizes;
  // The walk runs from the highest index down to 0, and no index may be skipped or repeated across
  // ticks.
  int32_t next = 2499;
  for (const std::vector<int32_t>& walk : program.walks) {
    sizes.push_back(walk.size());
    for (int32_t index : walk) EXPECT_EQ(index, next--);
  }
  // The first entry is the project file, with no commands. Then 1001 commands cover 2499 to 1499
  // and 299 cover 1498 to 1200, where a.jpg stops the walk. The next 1001 reach 199, 196 more
  // reach b.jpg at 3, and the last 3 are 2 to 0.
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 1001, 299, 1001, 196, 3}));
}

TEST_F(TMoxNetClientFilesTest, ANameSpelledTwiceInOtherCaseIsCheckedOnce) {
  ScriptedHandshake();
  scripted.SendMessage("^AddFileToSyncList=", "D:\\Media\\Clip.jpg");
  scripted.SendMessage("^AddFileToSyncList=", "d:\\media\\CLIP.JPG");
  ASSERT_TRUE(TickUntil([&] { return scripted.Has("^RequestFileInfos="); }));
  scripted.Send("^DeliverFileInfosBREAK");
  // Time for a second request, which would come if the other spelling had been kept as its own
  // entry.
  for (int i = 0; i < 40; ++i) Tick();
  EXPECT_EQ(scripted.CountOf("^RequestFileInfos="), 1u);
}

TEST_F(TMoxNetClientFilesTest, TheFileInformationCacheDecidesWhetherAFileIsFetched) {
  TFilesTestCache cache;
  SetFileInformationCache(&cache);
  ScriptedHandshake();
  struct TCase {
    const char* name;
    bool cached;
    int64_t localSize;
    uint64_t localTime;
    bool fetched;
  };
  const int64_t serverSize = 1000;
  const uint64_t serverTime = 133000000000000000ULL;
  // A file is fetched when its time is older or its size differs, or when the cache does not know
  // it. A local time just one unit ahead of the server's is enough to keep it.
  const TCase cases[] = {
      {"same.jpg", true, serverSize, serverTime, false},
      {"newer.jpg", true, serverSize, serverTime + 1, false},
      {"older.jpg", true, serverSize, serverTime - 10000000, true},
      {"smaller.jpg", true, serverSize - 1, serverTime, true},
      {"uncached.jpg", false, 0, 0, true},
  };
  for (const TCase& c : cases) {
    // None of these is on the disk: only the cache can call it up to date.
    const std::string local = (root / c.name).string();
    if (c.cached) cache.entries[local] = {local, c.localSize, c.localTime};
    const size_t infos = scripted.CountOf("^RequestFileInfos=");
    scripted.SendMessage("^AddFileToSyncList=", local);
    ASSERT_TRUE(TickUntil([&] { return scripted.CountOf("^RequestFileInfos=") > infos; })) << c.name;
    // Counted before the file facts go out, because the client decides as soon as it reads them.
    const size_t files = scripted.CountOf("^RequestFile=" + local);
    scripted.SendMessage("^DeliverFileInfos=",
                         std::to_string(serverSize) + ";" + std::to_string(serverTime) + ";" + local);
    EXPECT_EQ(AnotherOf("^RequestFile=" + local, files), c.fetched) << c.name;
    // Checked for every case, so that a file left alone was judged by the cache and not skipped
    // for another reason.
    EXPECT_NE(std::find(cache.asked.begin(), cache.asked.end(), local), cache.asked.end()) << c.name;
    for (int i = 0; i < 110; ++i) Tick();  // past the request's activity time
  }
}

TEST_F(TMoxNetClientFilesTest, TheServersProjectIsOpenedOrFetchedByItsVersion) {
  ScriptedHandshake();
  const fs::path local = root / "show.MOX_Project_ORVEL";
  WriteFile(local, "[Project]\r\n");
  // Read back from the file just written, so that the server times in the table are newer or equal
  // in relation to the real file.
  const uint64_t localTime = moxnet::FileLastWriteTime(local);
  struct TCase {
    const char* what;
    bool open;
    uint64_t openSave;
    uint64_t serverFileTime;
    const char* label;  // "" nothing fetched
    bool opened;
  };
  const uint64_t save = 132000000000000000ULL;
  // An open project is judged by its save stamp: the first case is not fetched although the
  // server's file is newer. A closed project offers no stamp here, so the file times decide
  // between opening the local copy and fetching.
  const TCase cases[] = {
      {"this version is open", true, save, localTime + 100000000, "", false},
      {"another version is open", true, save - 1, localTime, "Downloading new project from server:  Server-Version: ",
       false},
      {"closed, as new as the server's", false, 0, localTime, "", true},
      {"closed, older than the server's", false, 0, localTime + 100000000,
       "Downloading new project from server (no version info):  Server-Time: ", false},
  };
  for (const TCase& c : cases) {
    program.project = c.open ? local.string() : "";
    program.lastSave = c.openSave;
    program.opened.clear();
    const size_t requests = scripted.CountOf("^RequestFile=");
    scripted.SendMessage("^SendProjectName=", "12;" + std::to_string(c.serverFileTime) + ";" + std::to_string(save) +
                                                  ";D:\\Shows\\show.MOX_Project_ORVEL");
    const bool fetched = AnotherOf("^RequestFile=", requests);
    EXPECT_EQ(fetched, *c.label != '\0') << c.what;
    if (fetched) {
      // rfind from position 0 tests only the start of the text, since version or time values
      // follow the label.
      EXPECT_EQ(client->DownloadInformation.rfind(c.label, 0), 0u) << c.what << ": " << client->DownloadInformation;
    }
    EXPECT_EQ(!program.opened.empty(), c.opened) << c.what;
    // Lets the activity time of a request run out, so that one case does not hold back the next.
    for (int i = 0; i < 110; ++i) Tick();
  }
}

TEST_F(TMoxNetClientFilesTest, TheBlockingDownloadAsksThisMachinesOwnServerNever) {
  ScriptedHandshake();
  // Abandons the wait at once; otherwise each case could last the full 10000 ms.
  client->AbortRequested = [] { return true; };
  struct TCase {
    const char* ownServer;
    bool asked;
  };
  // When the server it is connected to is this machine's own, asking it would mean asking for a
  // file already known to be missing here.
  const TCase cases[] = {{"127.0.0.1", false}, {"OTHER-HOST", true}, {"", true}};
  for (const TCase& c : cases) {
    program.ownServer = c.ownServer;
    std::string name = (root / "missing.jpg").string();
    const size_t before = scripted.CountOf("^RequestFile=");
    EXPECT_FALSE(client->DownloadFileFromServer(name, 10000, false, false)) << c.ownServer;
    EXPECT_EQ(AnotherOf("^RequestFile=", before), c.asked) << c.ownServer;
  }
}

TEST_F(TMoxNetClientFilesTest, ScreenObjectAndLoopCommandsReachTheRendererAndThePlayers) {
  ScriptedHandshake();
  struct TCase {
    bool freezeShown;
    const char* message;
    const char* call;  // "" none
  };
  // The plain freeze message acts only on a change: -1 freezes when nothing is frozen and 0
  // releases when something is, otherwise no call is made. A loop message with one unreadable
  // number is dropped as a whole.
  const TCase cases[] = {
      {false, "^SendFreezeScreenModeBegin=3000;500", "freeze 3000 500 2"},
      {true, "^SendFreezeScreenModeEnd=700", "release 700 1"},
      {false, "^SendFreezeScreenMode=-1;800", "freeze 4000 800 2"},
      {true, "^SendFreezeScreenMode=-1;800", ""},
      {true, "^SendFreezeScreenMode=0;900", "release 900 1"},
      {false, "^SendFreezeScreenMode=0;900", ""},
      {false, "^ReloadObjects", "reload"},
      {false, "^SendInfoMode=-1", "info on"},
      {false, "^Send_AVLoopAPLPlayer_Timecode2;5000000;1.5;1;10000000;20000000", "loop 2 5000000 1.500000 1 10000000 20000000"},
      {false, "^Send_AVLoopAPLPlayer_Timecode2;x;1.5;1;1;2", ""},
  };
  for (const TCase& c : cases) {
    program.freezeShown = c.freezeShown;
    program.screen.clear();
    // Messages without a payload come bare, as the server sends them.
    const std::string message = c.message;
    scripted.Send(message.find_first_of("=;") == std::string::npos ? message : message + moxnet::kTerminator);
    Tick();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (program.screen.empty() && std::chrono::steady_clock::now() < until) DrainAll();
    // For a row without a call the loop above runs its full 300 ms, so a late call would still be
    // caught.
    EXPECT_EQ(program.screen, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.message;
  }
}

}  // namespace
