/*
 * Tests a file cache that maps source files to cached copies in one folder and remembers them in
 * an ini index there. A typical test prepares an index or files in a temporary folder, opens a
 * manager on it through the fixture, saves, clears or moves the cache, and compares entries, files
 * on disk and captured questions. Limits are enforced during SaveIndex, which may ask the user or
 * evict entries; opening the same folder again shows what was really stored. The CRC-32 and naming
 * functions are tested first, without a manager.
 */
#include "foundation/CachedFile_Manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CRC32.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "support/CapturedDialogs.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCacheFixtures = fs::path(ORVEL_FIXTURES_DIR) / "filecache";
constexpr int64_t kMB = 1048576;

// ---- CRC-32 and names ----

TEST(CRC32, StandardCheckValueAndChaining) {
  // 0xCBF43926 is the published check value of the common CRC-32 for these nine digits.
  EXPECT_EQ(CalcCRC32("123456789"), 0xCBF43926u);
  EXPECT_EQ(CalcCRC32(""), 0u);
  // The third argument continues an earlier checksum, so 12345 followed by the four bytes 6789
  // gives the same value as the whole string.
  EXPECT_EQ(CalcCRC32("6789", 4, CalcCRC32("12345")), 0xCBF43926u);
}

TEST(MakeCacheFileName, ExamplesAndRules) {
  const std::string holiday = "C:\\Media\\Pictures\\Holiday Photo 2007.JPG";
  // The expected tag is the checksum of the file name in its original letter case, as upper-case
  // hex without leading zeros. It is computed here because the unflattened case tags just the part
  // after the last separator.
  const std::string crcOfLeaf = "[" + [] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", CalcCRC32("Holiday Photo 2007.JPG"));
    return std::string(buf);
  }() + "]";
  struct {
    std::string Source;
    int MaxLength;
    bool Flatten;
    std::string Expected;
  } const cases[] = {
      {holiday, 20, true, "cmedi[355086C6]o 2007.jpg"},
      {holiday, 50, true, "cmediapicturesholiday photo 2007.jpg"},
      // Not flattened and short enough: unchanged, upper case included.
      {holiday, 50, false, holiday},
      // Not flattened and too long: lower-cased folder, tag of the file-name part, extension.
      {"/Media/Pictures/Holiday Photo 2007.JPG", 20, false, "/media/pictures/" + crcOfLeaf + ".JPG"},
      // The kept tail never drops below 10 characters.
      {holiday, 12, true, "cmedi[355086C6]o 2007.jpg"},
      // Control characters and "*/:<>?\| go; characters above 127 stay.
      {"A\t\"*/:<>?\\|B\xC3\x84.Jpg", 50, true, "ab\xC3\x84.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeCacheFileName(c.Source, c.MaxLength, c.Flatten), c.Expected) << c.Source << " / " << c.MaxLength;
  // The maximum decides whether a name is shortened but is no hard limit on the result: 5 leading
  // characters, a 10-character tag and a 10-character tail make 25, although 20 was asked for.
  EXPECT_EQ(MakeCacheFileName(holiday, 20, true).size(), 25u);
  // Shortening never cuts a character in half.
  const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC"
                              "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC";
  // Lengths count characters, not bytes. The 18 umlauts take 36 bytes; the first 5 characters are
  // kept as 10 bytes and the last 10 as 20 bytes, with the tag between them.
  const std::string shortened = MakeCacheFileName(umlauts, 12, true);
  EXPECT_EQ(shortened.substr(0, 10), umlauts.substr(0, 10));
  EXPECT_EQ(shortened.substr(shortened.size() - 20), umlauts.substr(umlauts.size() - 20));
}

TEST(MakeCacheFileName, FormatByteSize) {
  EXPECT_EQ(TCachedFileAccessManager::FormatByteSize(1024), "1024 bytes");
  // The unit changes only above 1024, so 1024 itself stays in bytes while 1025 is cut down to 1
  // KB. MB is still the unit at 3 GB, hence 3072 MB below.
  EXPECT_EQ(TCachedFileAccessManager::FormatByteSize(1025), "1 KB");
  EXPECT_EQ(TCachedFileAccessManager::FormatByteSize(3LL << 30), "3072 MB");
  EXPECT_EQ(TCachedFileAccessManager::FormatByteSize(0), "0 bytes");
}

// ---- The cache ----

struct TIndexEntry {
  std::string Key;
  std::string Cached;
  int NumAccess = 0;
  // The size the index claims. Tests on the limit rely on it and put files of one byte on disk, so
  // no real gigabytes are needed.
  int64_t SizeBytes = 0;
  int64_t AccessL = 0;  // key file's last-access time, low and high halves as stored
  // The halves combine as high * 2^32 + unsigned low: low -1 with high 0 is 4294967295, just
  // before low 5 with high 1, which is 4294967301.
  int64_t AccessH = 0;
};

// Builds an index file as the manager reads it, with CRLF line ends. A capacity text replaces the
// true number of entries, so a test can store a count that does not match the sections.
std::string IndexText(int version, int64_t maxMB, int64_t minFreeMB, const std::vector<TIndexEntry>& entries,
                      const std::string& capacity = "") {
  std::string t = "[Global]\r\nVersion=" + std::to_string(version) + "\r\nMaxMBytesToStore=" +
                  std::to_string(maxMB) + "\r\nMinMBytesToKeepFree=" + std::to_string(minFreeMB) +
                  "\r\nNumberOfEntrys=" + (capacity.empty() ? std::to_string(entries.size()) : capacity) + "\r\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const TIndexEntry& e = entries[i];
    // Sections are numbered from 0 in the order given, which need not be the sorted order the
    // manager lists them in. Of the key file's times only the last access is written.
    t += "[F" + std::to_string(i) + "]\r\nCachedFilename=" + e.Cached + "\r\nFile=" + e.Key + "\r\nNumAccess=" +
         std::to_string(e.NumAccess) + "\r\nLastAccess=45000\r\nLastUpdate=45000\r\nDescr=\r\nSizeCachedFile=" +
         std::to_string(e.SizeBytes) + "\r\nFile_AccessL=" + std::to_string(e.AccessL) +
         "\r\nFile_AccessH=" + std::to_string(e.AccessH) + "\r\n";
  }
  return t;
}

// Gives each test its own temporary folder, captured dialogs and captured log lines, and puts the
// global state back afterwards. Tests set the answer first, then open a cache and look at the
// messages.
class CachedFileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No is the starting answer, so a limit question raises the maximum only in tests that choose
    // Yes themselves.
    dialogs_.messageAnswer = dialogs_.questionAnswer = IDNO;
    InitGlobaleDefinitionen();
    savedVersion_ = StoredProgramVersion;
    // At 497 a stored size of 0 is taken as it stands; an older version such as 480 would have the
    // size read from disk instead.
    StoredProgramVersion = 497;
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { log_.push_back(line); });
    previousDialogs_ = SetUserDialogs(&dialogs_);
  }
  void TearDown() override {
    // The manager goes first, while the dialogs, the log sink and the global settings it works
    // with are still in place. The rest is undone after it.
    manager_.reset();
    SetUserDialogs(previousDialogs_);
    SetLogLineSink(previousSink_);
    StoredProgramVersion = savedVersion_;
    FreeGlobalRegistryManager();
    FinalizeGlobaleDefinitionen();
  }

  // Only builds the path. Tests create the folder themselves when it must hold files before the
  // cache opens.
  fs::path Folder(const char* name) const { return env_.Root() / name; }
  // Joining an empty name adds the trailing separator, the form in which the manager reports its
  // location.
  static std::string AsFolder(const fs::path& p) { return (p / "").string(); }

  // Where the next cache starts: the per-user registry value wins over the settings.
  static void SetLocation(const fs::path& folder) {
    WriteGlobalString("TextureCache", "Cache_Location", AsFolder(folder));
    // Both places must be written: SaveIndex stores the location in the registry too, and a value
    // left there by an earlier cache of the same test would win over the new setting.
    if (GlobalRegistryManager) GlobalRegistryManager->WriteSetting("TextureCache", "Cache_Location", AsFolder(folder));
  }

  // A texture cache in folder, its index loaded.
  TCachedFileAccessManager& Open(const fs::path& folder) {
    // Destroys the previous manager, so references and entry pointers from an earlier Open must
    // not be used after this call.
    manager_.reset();
    SetLocation(folder);
    manager_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    // The constructor settles the folder but does not read the index; entries appear with this
    // call.
    manager_->LoadIndex();
    return *manager_;
  }

  // Returns the keys in the manager's own order, which is sorted by key: an index that lists e5
  // before e2 still comes back as e2 to e5.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < manager_->Count(); ++i) keys.push_back(manager_->GetEntry(i)->GetKeyFileName());
    return keys;
  }

  // Declared first, so the temporary folder exists before the other members and before SetUp, and
  // is removed after them.
  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  std::unique_ptr<TCachedFileAccessManager> manager_;
  std::vector<std::string> log_;

 private:
  int savedVersion_ = 0;
  TLogLineSink previousSink_;
  IUserDialogs* previousDialogs_ = nullptr;
};

TEST_F(CachedFileManagerTest, GoldenIndexLoadsAndIsWrittenBackByteForByte) {
  const fs::path folder = Folder("cache");
  fs::create_directories(folder);
  fs::copy_file(kCacheFixtures / "TextureCache_v109.ini", folder / "TextureCache.ini");
  TCachedFileAccessManager& cache = Open(folder);

  EXPECT_EQ(cache.GetIndexFileName(), (folder / "TextureCache.ini").string());
  ASSERT_EQ(Keys(), (std::vector<std::string>{"/media/show/A.jpg", "/media/show/b.png", "/media/Show/C Photo.jpg"}));
  EXPECT_EQ(cache.GetMaxMBytesToStore(), 2000);
  EXPECT_EQ(cache.GetMinMBytesToKeepFree(), 0);
  // Loading alone must not mark the index as changed.
  EXPECT_FALSE(cache.IsIndexChanged());
  TCachedFileInfos* a = cache.GetEntry(0);
  EXPECT_EQ(a->GetCachedFileName(), "MOX_CI_a_jpg.dds");
  EXPECT_EQ(a->GetDisplayName(), "A.jpg");
  EXPECT_EQ(a->GetAccessCount(), 3);
  EXPECT_DOUBLE_EQ(a->GetLastAccess(), 45292.5);
  EXPECT_DOUBLE_EQ(a->GetLastUpdate(), 45292.25);
  EXPECT_EQ(a->GetDescription(), "Size: 123456 bytes.");
  EXPECT_EQ(a->GetCachedFileSize(), 1048576);
  const TFileInformation info = a->GetKeyFileInformation();
  EXPECT_EQ(FileTimeToUInt64(info.ftLastWriteTime), 133485408000000000u);
  EXPECT_EQ(FileTimeToUInt64(info.ftLastAccessTime), 133486272000000005u);  // low half stored negative
  EXPECT_EQ(FileTimeToUInt64(info.ftCreationTime), 133444736000000000u);
  EXPECT_EQ(a->GetSourceFileSize(), 123456);
  // The high half is 1 and the low half has all bits set. Read as signed, the low half would count
  // as -1 and give a size that is 4 GB too small.
  EXPECT_EQ(cache.GetEntry(1)->GetSourceFileSize(), (int64_t(1) << 32) + 4294967295);
  EXPECT_EQ(cache.GetEntry(2)->GetCachedFileName(), "");
  // The third entry has no cached file and adds nothing to the sum.
  EXPECT_EQ(cache.GetTotalCachedSize(), 1048576 + 2048);

  // The look-up ignores letter case and finds the entry without making one.
  EXPECT_EQ(cache.FindEntry("/MEDIA/SHOW/a.JPG", false), a);
  EXPECT_EQ(cache.Count(), 3);

  // The folder already holds a copy of the golden index, so the comparison below says something
  // only if the save really writes. Marking the index as changed asks for that.
  cache.MarkIndexChanged();
  cache.SaveIndex();
  EXPECT_EQ(ReadAll(folder / "TextureCache.ini"), ReadAll(kCacheFixtures / "TextureCache_v109.ini"));
  // The location went to the settings.
  EXPECT_EQ(ReadGlobalString("TextureCache", "Cache_Location", ""), AsFolder(folder));
}

TEST_F(CachedFileManagerTest, EntriesMadeByLookUpsSurviveSaveAndReload) {
  const fs::path media = Folder("media");
  fs::create_directories(media);
  WriteAll(media / "A.jpg", "picture A");
  WriteAll(media / "b.jpg", "picture B");
  const fs::path folder = Folder("cache");
  TCachedFileAccessManager& cache = Open(folder);
  EXPECT_EQ(cache.Count(), 0);

  for (const char* name : {"A.jpg", "b.jpg"}) {
    // A look-up of an unlisted source makes an entry for it and reads its file information at
    // once, which is why the Refresh below finds nothing new.
    TCachedFileInfos* entry = cache.FindEntry((media / name).string(), false);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->Refresh(false));  // the look-up refreshed it already
  }
  // The cached file name keeps its bare name only.
  cache.TouchEntry((media / "A.jpg").string(), "somewhere/MOX_CI_a.dds", "made by the test");
  // The second touch leaves the stored name and description as they are but counts as an access.
  // Together with the first it makes the 2 checked after the reload; look-ups add nothing to that
  // count.
  cache.TouchEntry((media / "A.jpg").string(), "", "");
  WriteAll(folder / "MOX_CI_a.dds", std::string(1000, 'x'));
  TFileInformation expected;
  // Taken before the save and compared after the reload, so the times and the size have to survive
  // being split into halves and joined again.
  ASSERT_TRUE(ReadFileInformation((media / "A.jpg").string(), expected));
  EXPECT_TRUE(cache.IsIndexChanged());
  cache.SaveIndex();
  EXPECT_FALSE(cache.IsIndexChanged());

  TCachedFileAccessManager& again = Open(folder);
  ASSERT_EQ(again.Count(), 2);
  // The look-up uses other letter case, yet the entry keeps the key as it was first written.
  TCachedFileInfos* a = again.FindEntry((media / "a.JPG").string(), false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetKeyFileName(), (media / "A.jpg").string());
  EXPECT_EQ(a->GetCachedFileName(), "MOX_CI_a.dds");
  EXPECT_EQ(a->GetCachedFilePath(), (folder / "MOX_CI_a.dds").string());
  EXPECT_EQ(a->GetAccessCount(), 2);
  EXPECT_EQ(a->GetDescription(), "made by the test");
  EXPECT_EQ(a->GetCachedFileSize(), 1000);
  const TFileInformation info = a->GetKeyFileInformation();
  EXPECT_EQ(info.ftCreationTime, expected.ftCreationTime);
  EXPECT_EQ(info.ftLastWriteTime, expected.ftLastWriteTime);
  EXPECT_EQ(info.ftLastAccessTime, expected.ftLastAccessTime);
  EXPECT_EQ(FileInformationSize(info), FileInformationSize(expected));
  EXPECT_EQ(info.nNumberOfLinks, 0u);  // not stored
  EXPECT_TRUE(a->IsSourceUnchanged());

  // The text grows from 9 to 17 bytes, so the edit shows in the size even if the write time does
  // not move.
  WriteAll(media / "A.jpg", "picture A, edited");
  EXPECT_FALSE(a->IsSourceUnchanged());
  // Refresh reports true when it found a change and takes over the new state, so the source then
  // counts as unchanged again.
  EXPECT_TRUE(a->Refresh(false));
  EXPECT_TRUE(a->IsSourceUnchanged());
}

TEST_F(CachedFileManagerTest, OlderIndexVersionClearsTheCacheNewerOneLoads) {
  const std::string golden = ReadAll(kCacheFixtures / "TextureCache_v109.ini");
  struct {
    const char* Version;  // nullptr: no index at all
    bool Loaded;
  } const cases[] = {{"108", false}, {"110", true}, {"109", true}, {nullptr, false}};
  // 109 is the current index version. Only a lower version or no index at all clears the cache;
  // 110 still loads with all three entries.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version ? c.Version : "none");
    const fs::path folder = Folder(c.Version ? c.Version : "none");
    fs::create_directories(folder);
    if (c.Version) {
      std::string text = golden;
      // Replaces the 11 characters of Version=109 and leaves the rest of the golden index alone.
      text.replace(text.find("Version=109"), 11, std::string("Version=") + c.Version);
      WriteAll(folder / "TextureCache.ini", text);
    }
    // One file carries the cache's prefix and one does not. Clearing may take the first but must
    // leave the second, as the folder can hold other files.
    WriteAll(folder / "MOX_CI_a_jpg.dds", "cached");
    WriteAll(folder / "keep.txt", "not ours");
    TCachedFileAccessManager& cache = Open(folder);
    EXPECT_EQ(cache.Count(), c.Loaded ? 3 : 0);
    EXPECT_EQ(fs::exists(folder / "MOX_CI_a_jpg.dds"), c.Loaded);
    EXPECT_TRUE(fs::exists(folder / "keep.txt"));
    if (!c.Loaded) {
      // A fresh index of the current version without entries.
      const std::string index = ReadAll(folder / "TextureCache.ini");
      // No SaveIndex was called, so the load itself wrote this new index.
      EXPECT_NE(index.find("Version=109\r\n"), std::string::npos) << index;
      EXPECT_EQ(index.find("[F0]"), std::string::npos);
    }
  }
}

TEST_F(CachedFileManagerTest, StoredZeroSizeIsReadFromDiskOnlyForOldProgramVersions) {
  struct {
    // The index stores size 0 for a file of 77 bytes. Version 480 gets the 77 from disk, 497 keeps
    // the 0; where between them the rule changes is not pinned down here.
    int ProgramVersion;
    int64_t Size;
  } const cases[] = {{480, 77}, {497, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ProgramVersion);
    const fs::path folder = Folder(("v" + std::to_string(c.ProgramVersion)).c_str());
    fs::create_directories(folder);
    WriteAll(folder / "TextureCache.ini", IndexText(109, 2000, 0, {{"/m/a.jpg", "MOX_CI_a.dds", 1, 0}}));
    WriteAll(folder / "MOX_CI_a.dds", std::string(77, 'x'));
    StoredProgramVersion = c.ProgramVersion;
    TCachedFileAccessManager& cache = Open(folder);
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.GetEntry(0)->GetCachedFileSize(), c.Size);
  }
}

// Eviction order: E1 (key file least recently accessed; its low half would sort last if
// read signed), E2 (fewest accesses), E3 (smaller), E4 and E5 by cached path. The keys
// sort the other way round.
const std::vector<TIndexEntry> kEvictionEntries = {
    {"/m/e5.jpg", "MOX_CI_b5.dds", 5, 20 * kMB, 5, 1},
    {"/m/e4.jpg", "MOX_CI_a4.dds", 5, 20 * kMB, 5, 1},
    {"/m/e3.jpg", "MOX_CI_e3.dds", 5, 10 * kMB, 5, 1},
    {"/m/e2.jpg", "MOX_CI_e2.dds", 1, 500 * kMB, 5, 1},
    {"/m/e1.jpg", "MOX_CI_e1.dds", 9, 10 * kMB, -1, 0},
};

TEST_F(CachedFileManagerTest, NoAtTheLimitEvictsInOrderAndTheIndexForgetsTheEvicted) {
  // 560 MB in use; remaining after each eviction: 550, 50, 40, 20, 0.
  struct {
    // Eviction stops as soon as the rest fits. At 549 the first eviction leaves 550, one too many,
    // so the 500 MB entry goes as well and 50 remain; at 555 the first eviction is enough.
    int64_t MaxMB;
    std::vector<std::string> Remaining;
  } const cases[] = {
      {555, {"/m/e2.jpg", "/m/e3.jpg", "/m/e4.jpg", "/m/e5.jpg"}},
      {549, {"/m/e3.jpg", "/m/e4.jpg", "/m/e5.jpg"}},
      {45, {"/m/e4.jpg", "/m/e5.jpg"}},
      {39, {"/m/e5.jpg"}},
      {0, {}},
  };
  dialogs_.messageAnswer = dialogs_.questionAnswer = IDNO;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.MaxMB);
    const fs::path folder = Folder(("max" + std::to_string(c.MaxMB)).c_str());
    fs::create_directories(folder);
    WriteAll(folder / "TextureCache.ini", IndexText(109, c.MaxMB, 0, kEvictionEntries));
    // One byte per file is enough, because the limit is worked out from the sizes in the index.
    for (const TIndexEntry& e : kEvictionEntries) WriteAll(folder / e.Cached, "x");
    dialogs_.messages.clear();
    Open(folder).SaveIndex();
    // One question covers the whole save, however many entries are evicted after it.
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(Keys(), c.Remaining);

    Open(folder);  // the rewritten index holds only what is left
    EXPECT_EQ(Keys(), c.Remaining);
    // The files on disk must match the index: an evicted entry loses its cached file, a remaining
    // one keeps it.
    for (const TIndexEntry& e : kEvictionEntries) {
      const bool kept = std::find(c.Remaining.begin(), c.Remaining.end(), e.Key) != c.Remaining.end();
      EXPECT_EQ(fs::exists(folder / e.Cached), kept) << e.Cached;
    }
  }
}

TEST_F(CachedFileManagerTest, LimitQuestionYesRaisesTheMaximumNoEvicts) {
  // Yes raises the maximum to 2100, above the 2050 MB in use, and keeps both entries. No keeps
  // 2000 and evicts one; the 2000 MB left then equal the maximum, which is allowed.
  struct {
    int Answer;
    int64_t MaxAfter;
    size_t Remaining;
  } const cases[] = {{IDYES, 2100, 2}, {IDNO, 2000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    const fs::path folder = Folder(("answer" + std::to_string(c.Answer)).c_str());
    fs::create_directories(folder);
    // 2050 MB: the 50 MB entry goes first.
    WriteAll(folder / "TextureCache.ini",
             IndexText(109, 2000, 0, {{"/m/big.jpg", "MOX_CI_big.dds", 1, 2000 * kMB, 9, 0},
                                      {"/m/small.jpg", "MOX_CI_small.dds", 1, 50 * kMB, 1, 0}}));
    dialogs_.messageAnswer = dialogs_.questionAnswer = c.Answer;
    dialogs_.messages.clear();
    Open(folder).SaveIndex();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0],
              "MOX TextureCache Manager message|Cache size limit reached!\r\nMaximum set: 2000 MB\r\n"
              "Currently used: 2050 MB\r\n\r\nYes = Increase/fit cache-size\r\n"
              "No  = Delete cache-files until limit is reached");
    // Opening again checks that the new maximum and the eviction were stored in the index, not
    // just held in memory.
    Open(folder);
    EXPECT_EQ(manager_->GetMaxMBytesToStore(), c.MaxAfter);
    EXPECT_EQ(static_cast<size_t>(manager_->Count()), c.Remaining);
  }
}

TEST_F(CachedFileManagerTest, WorkerThreadsNeverAskAndTakeTheTimeOutAnswer) {
  const fs::path folder = Folder("cache");
  fs::create_directories(folder);
  WriteAll(folder / "TextureCache.ini",
           IndexText(109, 2000, 0, {{"/m/big.jpg", "MOX_CI_big.dds", 1, 2050 * kMB}}));
  TCachedFileAccessManager& cache = Open(folder);
  // The dialogs would answer No and the entry would be evicted, so the raised maximum below proves
  // that they were not used.
  dialogs_.messageAnswer = dialogs_.questionAnswer = IDNO;
  // Joined at once, so the cache and the log are never used by two threads at the same time.
  std::thread([&] { cache.SaveIndex(); }).join();
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(cache.GetMaxMBytesToStore(), 2100);  // Yes is the answer at the time-out
  EXPECT_EQ(cache.Count(), 1);
  // With nobody to ask, the limit message goes to the log instead.
  EXPECT_NE(std::find_if(log_.begin(), log_.end(),
                         [](const std::string& l) { return l.find("Cache size limit reached!") != std::string::npos; }),
            log_.end());
}

TEST_F(CachedFileManagerTest, DrivesInfoMarksTheFileSystemOfTheCache) {
  TCachedFileAccessManager& cache = Open(Folder("cache"));
  const std::string text = cache.GetDrivesInfoText();
  size_t marked = 0;
  // Each drive takes one line ended by CRLF, the last one included, so the scan moves on by two
  // characters after each line.
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << text;
    const std::string line = text.substr(pos, end - pos);
    EXPECT_NE(line.find(" free  Size: "), std::string::npos) << line;
    // The last seven characters are compared, the length of the expected ending.
    EXPECT_EQ(line.substr(line.size() - 7), "% used)") << line;
    if (line[0] == '*') ++marked;
    pos = end + 2;
  }
  // The cache folder lies on exactly one file system, so one line has the star even when several
  // drives are listed.
  EXPECT_EQ(marked, 1u) << text;
  EXPECT_EQ(cache.GetFreeDiskSpaceText(), TCachedFileAccessManager::FormatByteSize(cache.GetFreeDiskSpace()));
}

// The entries use 560 MB of an allowed 2000, so the maximum plays no part. The free space wanted
// is 2^40 MB, or 2^60 bytes, which still fits in 64 bits but which no eviction can reach, so every
// entry goes.
TEST_F(CachedFileManagerTest, ShortFreeSpaceAloneEvictsEverythingWithoutAsking) {
  const fs::path folder = Folder("cache");
  fs::create_directories(folder);
  // More free space to keep than any disk has.
  WriteAll(folder / "TextureCache.ini", IndexText(109, 2000, int64_t(1) << 40, kEvictionEntries));
  TCachedFileAccessManager& cache = Open(folder);
  ASSERT_GE(cache.GetFreeDiskSpace(), 0);
  cache.SaveIndex();
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(Open(folder).Count(), 0);
}

// The prefix matches in any letter case and needs no extension after it. Subfolders are left alone
// with their content, even when their own name starts with the prefix.
TEST_F(CachedFileManagerTest, ClearCacheDeletesOnlyTheFilesOfItsPrefix) {
  const fs::path folder = Folder("cache");
  const fs::path outside = Folder("outside");
  fs::create_directories(folder / "MOX_CI_dir");
  fs::create_directories(outside);
  WriteAll(outside / "target.dds", "outside");
  for (const char* f : {"MOX_CI_a.dds", "MOX_CI_noext", "mox_ci_lower.dds", "other.txt", "MOX_CT_thumb.jpg",
                        "MOX_CI_dir/inner.dds"})
    WriteAll(folder / f, "x");
  // The link has the prefix but points outside the cache. The link itself must go and its target
  // must stay.
  fs::create_symlink(outside / "target.dds", folder / "MOX_CI_link.dds");
  WriteAll(folder / "TextureCache.ini", IndexText(109, 2000, 0, {{"/m/a.jpg", "MOX_CI_a.dds", 1, 1}}));
  TCachedFileAccessManager& cache = Open(folder);
  ASSERT_EQ(cache.Count(), 1);

  cache.ClearCache();
  EXPECT_EQ(cache.Count(), 0);
  // symlink_status looks at the link itself; following it would not tell a deleted link from one
  // whose target is gone. The index file is deleted too, although it lacks the prefix.
  for (const char* gone : {"MOX_CI_a.dds", "MOX_CI_noext", "mox_ci_lower.dds", "MOX_CI_link.dds", "TextureCache.ini"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / gone))) << gone;
  for (const char* kept : {"other.txt", "MOX_CT_thumb.jpg", "MOX_CI_dir/inner.dds"})
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  EXPECT_TRUE(fs::exists(outside / "target.dds"));
}

TEST_F(CachedFileManagerTest, CraftedIndexDeletesNothingOutsideTheCache) {
  const fs::path folder = Folder("cache");
  const fs::path outside = Folder("outside");
  fs::create_directories(folder);
  fs::create_directories(outside);
  // The first and third files lie right beside the cache folder, where ../ from inside it leads;
  // the second is reached by its absolute path.
  const std::vector<fs::path> victims = {Folder("victim1.txt"), outside / "victim2.txt", Folder("victim3.txt")};
  for (const fs::path& v : victims) WriteAll(v, "precious");
  WriteAll(folder / "TextureCache.ini",
           IndexText(109, 0, 0,
                     {{"/m/1.jpg", "../victim1.txt", 1, kMB},
                      {"/m/2.jpg", victims[1].string(), 1, kMB},
                      {"/m/3.jpg", "..\\victim3.txt", 1, kMB},
                      {"/m/4.jpg", "..", 1, kMB},
                      {"/m/5.jpg", "../outside/", 1, kMB}},
                     "999999999999999"));
  TCachedFileAccessManager& cache = Open(folder);
  // The stored count is far larger than the five sections that follow, and only those five become
  // entries.
  ASSERT_EQ(cache.Count(), 5);
  // Whatever folder part the index holds is dropped, with either kind of slash, so a cached file
  // can only be one directly in the cache folder.
  EXPECT_EQ(cache.GetEntry(0)->GetCachedFileName(), "victim1.txt");
  EXPECT_EQ(cache.GetEntry(1)->GetCachedFileName(), "victim2.txt");
  EXPECT_EQ(cache.GetEntry(2)->GetCachedFileName(), "victim3.txt");
  // Two dots, or a path ending in a separator, leave no usable file name.
  EXPECT_EQ(cache.GetEntry(3)->GetCachedFileName(), "");
  EXPECT_EQ(cache.GetEntry(4)->GetCachedFileName(), "");
  // The setter follows the same rule as the load, so code that names a file cannot lead out of the
  // folder either.
  cache.GetEntry(0)->SetCachedFileName("../../victim1.txt");
  EXPECT_EQ(cache.GetEntry(0)->GetCachedFileName(), "victim1.txt");

  // A maximum of 0 MB evicts every entry, each deleting its cached file.
  dialogs_.messageAnswer = dialogs_.questionAnswer = IDNO;
  cache.SaveIndex();
  EXPECT_EQ(cache.Count(), 0);
  cache.ClearCache();
  for (const fs::path& v : victims) EXPECT_TRUE(fs::exists(v)) << v;
  // An entry without a name, joined to the cache folder, would be the folder itself, so the
  // folders are checked as well as the files.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_directory(outside));
}

TEST_F(CachedFileManagerTest, MovingToAFolderWithoutIndexTakesTheFilesAlong) {
  // The old folder either has a saved index that moves along with the files, or has none, so that
  // the new folder must be given one later.
  struct {
    bool IndexSaved;
  } const cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.IndexSaved);
    const fs::path from = Folder(c.IndexSaved ? "fromSaved" : "fromUnsaved");
    // The parent folder does not exist yet either, so the move has to create the whole path.
    const fs::path to = Folder(c.IndexSaved ? "toSaved" : "toUnsaved") / "deeper";
    TCachedFileAccessManager& cache = Open(from);
    for (const char* key : {"/m/1.jpg", "/m/2.jpg"}) {
      TCachedFileInfos* entry = cache.AddEntry(key);
      // The fourth character of the key is its digit, so /m/1.jpg gets MOX_CI_1.dds.
      entry->SetCachedFileName(std::string("MOX_CI_") + key[3] + ".dds");
      WriteAll(from / entry->GetCachedFileName(), "cached");
    }
    // This file has the prefix but no entry. It is not worth moving, but it must not keep the old
    // folder from being removed.
    WriteAll(from / "MOX_CI_orphan.dds", "left over");
    if (c.IndexSaved) {
      cache.MarkIndexChanged();
      cache.SaveIndex();
      ASSERT_TRUE(fs::exists(from / "TextureCache.ini"));
    } else {
      // Opening an empty folder writes a new index at once, so this case has to delete it to have
      // none.
      fs::remove(from / "TextureCache.ini");
    }
    // Remembered because a move that takes the index along must leave the changed state as it was.
    const bool changedBefore = cache.IsIndexChanged();

    cache.SetCacheLocation(to.string());
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(cache.GetCacheLocation(), AsFolder(to));
    EXPECT_TRUE(fs::exists(to / "MOX_CI_1.dds"));
    EXPECT_TRUE(fs::exists(to / "MOX_CI_2.dds"));
    EXPECT_EQ(fs::exists(to / "TextureCache.ini"), c.IndexSaved);
    EXPECT_FALSE(fs::exists(from));  // emptied (orphan and write file too) and removed
    EXPECT_EQ(cache.GetEntry(0)->GetCachedFilePath(), (to / "MOX_CI_1.dds").string());
    // Without a moved index the new folder must get one; with one, nothing is lost.
    EXPECT_EQ(cache.IsIndexChanged(), c.IndexSaved ? changedBefore : true);

    // The save goes to the new folder, and opening that folder finds both entries whether or not
    // an index was moved.
    cache.SaveIndex();
    EXPECT_EQ(Open(to).Count(), 2);
  }
}

// The index in the new folder wins: its three entries replace the old one, whose files are not
// moved. The answer decides only whether the old data is deleted.
TEST_F(CachedFileManagerTest, MovingOntoAnExistingIndexTakesItAndDeletesOldFilesOnlyOnYes) {
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    const fs::path from = Folder(answer == IDYES ? "fromYes" : "fromNo");
    const fs::path to = Folder(answer == IDYES ? "toYes" : "toNo");
    fs::create_directories(to);
    fs::copy_file(kCacheFixtures / "TextureCache_v109.ini", to / "TextureCache.ini");
    TCachedFileAccessManager& cache = Open(from);
    // The old cache gets an entry, a file and a saved index, so there is something that Yes can
    // delete and No must keep.
    cache.AddEntry("/m/old.jpg")->SetCachedFileName("MOX_CI_old.dds");
    WriteAll(from / "MOX_CI_old.dds", "old");
    cache.MarkIndexChanged();
    cache.SaveIndex();

    dialogs_.messageAnswer = dialogs_.questionAnswer = answer;
    dialogs_.messages.clear();
    cache.SetCacheLocation(to.string());
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], "Confirm deletion|Delete old cache-data in " + AsFolder(from) + " ?");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"/media/show/A.jpg", "/media/show/b.png", "/media/Show/C Photo.jpg"}));
    EXPECT_EQ(fs::exists(from / "MOX_CI_old.dds"), answer == IDNO);
    EXPECT_EQ(fs::exists(from / "TextureCache.ini"), answer == IDNO);
    // After Yes the emptied folder is removed as well.
    EXPECT_EQ(fs::exists(from), answer == IDNO);
  }
}

TEST_F(CachedFileManagerTest, LocationFromTheRegistryComesBeforeTheSettings) {
  ASSERT_NE(GlobalRegistryManager, nullptr);
  const fs::path fromRegistry = Folder("registry");
  // Stored without a trailing separator on purpose; the manager must report the location with one.
  ASSERT_TRUE(GlobalRegistryManager->WriteSetting("TextureCache", "Cache_Location", fromRegistry.string()));
  WriteGlobalString("TextureCache", "Cache_Location", AsFolder(Folder("settings")));
  // Made directly, because Open would write the same folder to both places and hide which one is
  // read first.
  manager_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
  TCachedFileAccessManager& cache = *manager_;
  EXPECT_EQ(cache.GetCacheLocation(), AsFolder(fromRegistry));
  // The folder is there before LoadIndex has been called.
  EXPECT_TRUE(fs::is_directory(fromRegistry));
  // Empty means the default folder in the program's base folder.
  cache.SetCacheLocation("");
  EXPECT_EQ(cache.GetCacheLocation(), (BasePath / "MOX" / "TextureCache" / "").string());
  // SaveIndex stores the location in both places, so the next start finds the same folder
  // whichever of them is read.
  cache.SaveIndex();
  std::string stored;
  ASSERT_TRUE(GlobalRegistryManager->ReadSetting("TextureCache", "Cache_Location", stored));
  EXPECT_EQ(stored, cache.GetCacheLocation());
  EXPECT_EQ(ReadGlobalString("TextureCache", "Cache_Location", ""), cache.GetCacheLocation());
}

TEST_F(CachedFileManagerTest, AFolderThatCannotBeMadeFallsBackToTheDefault) {
  const fs::path blocker = Folder("blocker");
  // A plain file stands where a parent folder would be needed, so creating the folder below it
  // fails for any user, whatever the access rights.
  WriteAll(blocker, "a file where a folder should be");
  TCachedFileAccessManager& cache = Open(Folder("cache"));
  cache.SetCacheLocation((blocker / "sub").string());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Cache-manager[TextureCache] error!|Error creating directory [" +
                                   AsFolder(blocker / "sub") + "]! Please check cache-settings");
  // The cache is not left without a folder: after the message it uses the same default as for a
  // location that was not given.
  EXPECT_EQ(cache.GetCacheLocation(), (BasePath / "MOX" / "TextureCache" / "").string());
}

// Flattening drops separators, so two sources can flatten alike; the manager tells them
// apart, while a name no other source has stays untagged.
TEST_F(CachedFileManagerTest, BuildCacheFileNameNeverGivesTwoSourcesOneName) {
  const fs::path folder = Folder("thumbs");
  {
    // This reference lives in its own block, since the Open further down destroys the manager
    // behind it.
    TCachedFileAccessManager& cache = Open(folder);
    const std::string holiday = cache.BuildCacheFileName("C:\\Media\\Pictures\\Holiday Photo 2007.JPG");
    EXPECT_EQ(holiday, "cmediapicturesholiday photo 2007.jpg");
    const std::string first = cache.BuildCacheFileName("/media/ab/c.jpg");
    // Both sources flatten to mediaabc.jpg. The one that asks first gets the plain name; the
    // second keeps its beginning and extension and gets something added between them.
    const std::string second = cache.BuildCacheFileName("/media/a/bc.jpg");
    EXPECT_EQ(first, "mediaabc.jpg");
    EXPECT_NE(second, first);
    EXPECT_EQ(second.substr(0, 8), "mediaabc");
    EXPECT_EQ(second.substr(second.size() - 4), ".jpg");
    // The same source (in any letter case) keeps its name.
    EXPECT_EQ(cache.BuildCacheFileName("/MEDIA/a/BC.jpg"), second);
    // The first source does not collide with itself when it asks again.
    EXPECT_EQ(cache.BuildCacheFileName("/media/ab/c.jpg"), first);
    // Long names that flatten alike get the same tag from MakeCacheFileName.
    const std::string longA = "/pictures/2007/holiday/beach/evening/" + std::string(30, 'x') + ".jpg";
    // Only one slash sits elsewhere, so both flatten to the same 65 characters. As these exceed 50
    // they are shortened, and the tags are equal too.
    const std::string longB = "/pictures/2007/holiday/beach/evenin/g" + std::string(30, 'x') + ".jpg";
    ASSERT_EQ(MakeCacheFileName(longA, 50, true), MakeCacheFileName(longB, 50, true));
    EXPECT_NE(cache.BuildCacheFileName(longA), cache.BuildCacheFileName(longB));
    // A shortened name may exceed the maximum by 5 characters, so 50 allows 55.
    EXPECT_LE(cache.BuildCacheFileName(longB).size(), 55u);

    // A thumbnail cache names its files prefix + name + ".jpg".
    cache.TouchEntry("/media/ab/c.jpg", "MOX_CI_" + first + ".jpg", "");
    cache.MarkIndexChanged();
    cache.SaveIndex();
  }
  // After a restart the name is still taken by the source that has it.
  TCachedFileAccessManager& cache = Open(folder);
  // Building a name makes no entry; of all the sources asked about, only the touched one was
  // saved.
  ASSERT_EQ(cache.Count(), 1);
  // The other source asks first this time. It would get the plain name if the manager did not
  // recognise that name within the loaded entry's cached file, between prefix and extension.
  EXPECT_NE(cache.BuildCacheFileName("/media/a/bc.jpg"), "mediaabc.jpg");
  EXPECT_EQ(cache.BuildCacheFileName("/media/ab/c.jpg"), "mediaabc.jpg");
}

TEST_F(CachedFileManagerTest, LookUpsAskAcceptsFileUnlessForced) {
  class TPicturesOnly : public TCachedFileAccessManager {
   public:
    TPicturesOnly() : TCachedFileAccessManager("TextureCache", "MOX_CI_") {}
    bool AcceptsFile(const std::string& name) override { return name.ends_with(".jpg"); }
  };
  // Must come before the object is made, because the constructor picks the folder.
  SetLocation(Folder("cache"));
  // A local object instead of the fixture's manager, so it is gone before TearDown frees the
  // global state.
  TPicturesOnly cache;
  cache.LoadIndex();
  // A refused name gives no entry at all. The true in the next call skips the question, so the
  // same name is then listed.
  EXPECT_EQ(cache.FindEntry("/m/a.txt", false), nullptr);
  EXPECT_NE(cache.FindEntry("/m/a.txt", true), nullptr);
  TCachedFileInfos* jpg = cache.FindEntry("/m/b.jpg", false);
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(cache.AddEntry("/M/B.JPG"), nullptr);  // listed already
  // The two entries are the forced a.txt and b.jpg; neither the refused look-up nor the repeated
  // AddEntry added one.
  EXPECT_EQ(cache.Count(), 2);
  // The second argument only suggests the position. 99 lies beyond the list, so the entry has to
  // be searched for.
  cache.DeleteEntry(jpg, 99);  // a wrong hint still finds it
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_TRUE(cache.IsIndexChanged());
  EXPECT_EQ(cache.GetEntry(-1), nullptr);
  // With one entry left, 0 is the only valid position; others give null instead of failing.
  EXPECT_EQ(cache.GetEntry(1), nullptr);
}

}  // namespace
