// The MOX-NET server answers file-information requests from the explorer's cache.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "network/FileInformationCache.h"
#include "network/MoxNetServerFixture.h"

namespace {

using namespace moxtest;

// Puts a real file cache behind the server of the base fixture. The cache is owned here; the
// server side reaches it through the pointer set below.
struct ServedFileInfosTest : TMoxNetServerTest {
  std::unique_ptr<TCachedFileInfosWithThumbsManager> cache;
  void SetUp() override {
    // The base comes first because the cache folder is taken from its environment.
    TMoxNetServerTest::SetUp();
    const fs::path folder = env.Dir("cache");
    fs::create_directories(folder);
    // The location has to be stored before the cache is built under that section. Appending an
    // empty part gives the path its trailing separator.
    WriteGlobalString("CachedFiles", "Cache_Location", (folder / "").string());
    cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFiles", "MOX_CT_");
    cache->LoadIndex();
    SetFileInformationCache(cache.get());
  }
  void TearDown() override {
    // The order matters: first the server that answers from the cache, then the registered
    // pointer, then the cache itself, so nothing can reach a destroyed cache.
    server.reset();
    SetFileInformationCache(nullptr);
    cache.reset();
    TMoxNetServerTest::TearDown();
  }
};

TEST_F(ServedFileInfosTest, AnAllowedFileIsAnsweredFromTheCacheAndNeverStale) {
  const fs::path media = show / "clip.avi";
  WriteFile(media, "video");
  // Listing the file as used is what allows the client to ask about it.
  host.used = {media.string()};
  Define(0, "STAGE", "127.0.0.2");
  Start();
  TFakeClient c("127.0.0.2");
  Handshake(c, "STAGE", TMOXLANServer::BuildIdentification(""));
  ASSERT_TRUE(EntryFor("127.0.0.2")->MediaSync);
  const std::string end = moxnet::kTerminator;

  c.SendMessage("^RequestFileInfos=", media.string());
  ASSERT_TRUE(WaitForTicks([&] { return c.Has("^DeliverFileInfos"); }, 20)) << c.received;
  // The answer holds size, last write time and path, separated by semicolons; "video" is 5 bytes.
  EXPECT_TRUE(c.Has("^DeliverFileInfos=5;" + std::to_string(moxnet::FileLastWriteTime(media)) + ";" +
                    media.string() + end))
      << c.received;
  // Answering the request also left an entry in the cache.
  TCachedFileInfos* entry = cache->FindExistingEntry(media.string());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetSourceFileSize(), 5);

  // The file changed since: the answer carries what is on disk now.
  WriteFile(media, "longer video");
  // Emptied so that the wait below cannot be satisfied by the first answer.
  c.received.clear();
  c.SendMessage("^RequestFileInfos=", media.string());
  ASSERT_TRUE(WaitForTicks([&] { return c.Has("^DeliverFileInfos"); }, 20));
  // "longer video" is 12 bytes, while the entry made for the first request still held 5.
  EXPECT_TRUE(c.Has("^DeliverFileInfos=12;")) << c.received;

  // A refused file makes no entry.
  const fs::path elsewhere = env.Dir("tmp") / "secret.txt";
  // Exists on disk but is not among the used files, so the refusal is not due to a missing file.
  WriteFile(elsewhere, "secret");
  c.SendMessage("^RequestFileInfos=", elsewhere.string());
  ASSERT_TRUE(WaitForTicks([&] { return c.Has("^DeliverFileInfosBREAK" + elsewhere.string() + end); }, 20));
  EXPECT_EQ(cache->FindExistingEntry(elsewhere.string()), nullptr);
}

}  // namespace
