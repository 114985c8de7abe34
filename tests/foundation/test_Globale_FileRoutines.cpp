/*
 * Checks the file helpers: splitting names and URLs, finding files regardless of letter case,
 * caching the true spelling of paths, and reading, printing and comparing file information. The
 * fixture gives each disk test a fresh folder under /tmp, empty name caches and a hand-driven
 * millisecond clock, so cache expiry is tested without waiting. Several tests rely on a file
 * system that tells upper and lower case apart, as they create or rename files whose names differ
 * only in case.
 */
#include "foundation/Globale_FileRoutines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "platform/PlatformTime.h"

namespace fs = std::filesystem;

namespace {

// The text of a record whose times are unknown ("?\?" keeps trigraph warnings away).
const std::string kUnknownTimes = "   (Created: ??   Modified: ?\?)";

// The clock seen by the code under test; it moves only when a test assigns it.
std::atomic<uint32_t> gFakeNow{0};
uint32_t FakeNow() { return gFakeNow.load(); }

// The 100 ns steps between the start of file time in 1601 and 1970: 11644473600 seconds times
// 10000000.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// A file time from a UTC calendar time.
TFileTime UtcFileTime(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  using namespace std::chrono;
  const sys_days day{year(y) / month(mo) / d};
  const auto t = day + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
  // Counts in steps of 100 ns, so 900 ms contributes 9000000.
  const int64_t unix100ns = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(
                                t.time_since_epoch()).count();
  // For a date before 1970 the count is negative; the unsigned wrap cancels out in the addition,
  // back to 1601.
  return UInt64ToFileTime(static_cast<uint64_t>(unix100ns) + kUnixEpochAsFileTime);
}

class GlobaleFileRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be a writable array, as mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/globale_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    gFakeNow = 1000;
    platform::SetTimeSourceForTests(&FakeNow);
    // The caches outlive a test, so entries from an earlier one must go before the clock restarts
    // at 1000.
    FreeFileNameCaches();
  }
  void TearDown() override {
    FreeFileNameCaches();
    platform::SetTimeSourceForTests(nullptr);
    // Resets the counter in case a test ended between raising and lowering it.
    LongPathCacheBypassCount = 0;
    std::error_code ec;
    // Gives the owner full access again so that the folder can be emptied. The error_code
    // overloads keep a failed clean-up from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Creates missing parent folders and replaces the content of an existing file. The stream is
  // closed on return, so size and times are settled.
  std::string Make(const std::string& relative, const std::string& content = "abc") {
    const fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
    return p.string();
  }
  // Last-write time in whole seconds since 1970.
  static void SetWritten(const std::string& name, int64_t unixSeconds) {
    const timespec times[2] = {{static_cast<time_t>(unixSeconds), 0},
                               {static_cast<time_t>(unixSeconds), 0}};
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  }
  fs::path dir_;
};

TEST(GlobaleNames, UrlAndNameParts) {
  struct Case {
    const char* name;
    const char* ext;
    const char* file;
    bool urlOrNet;
  } cases[] = {
      {"/a/b.c/file.MP4", ".MP4", "file.MP4", false},
      {"/a/b.c/file", "", "file", false},
      {"C:\\x.y\\file", "", "file", false},
      {"a\\b.txt", ".txt", "b.txt", false},
      {"http://host/v.mp4?x=1", ".mp4?x=1", "http://host/v.mp4?x=1", true},
      {"http://host/stream", "", "http://host/stream", true},
      {"rtsp://h.1/x", "", "rtsp://h.1/x", true},  // "." must be followed by a letter
      {"\\\\server\\share\\clip.avi", ".avi", "clip.avi", true},
      {"\\\\?\\C:\\clip.avi", ".avi", "clip.avi", false},
  };
  // A dot counts only after the last separator of either kind, so "/a/b.c/file" has no extension.
  // A URL is kept whole as its file name, query included, and the "\\?\" prefix does not make a
  // path a network path.
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileExtOrURL(c.name), c.ext) << c.name;
    EXPECT_EQ(ExtractFileNameOrURL(c.name), c.file) << c.name;
    EXPECT_EQ(IsURLOrNetworkPath(c.name), c.urlOrNet) << c.name;
  }

  struct MediaCase {
    const char* name;
    bool network;
  } media[] = {
      {"mms://host:1755/", true},
      {"HTTP://HOST:8080/", true},
      {"rtsp://10.0.0.1:554", true},
      {"ftp://host:21/", false},     // not a streaming scheme
      {"http://host/live", false},   // must end in a digit, "/" or ":"
      {"http://host/", true},
      {"\\\\server\\share1:", false},  // no scheme
      {"/tmp/a:1", false},
  };
  // Scheme and last character must both fit: "/tmp/a:1" ends in a digit but has no scheme, and the
  // scheme is matched in any letter case.
  for (const auto& c : media) EXPECT_EQ(IsWindowsMediaNetworkURL(c.name), c.network) << c.name;
}

TEST_F(GlobaleFileRoutines, ExistenceTests) {
  const std::string file = Make("f.txt");
  EXPECT_TRUE(FileExistsOrURL(file));
  // A URL counts as existing by its form alone.
  EXPECT_TRUE(FileExistsOrURL("http://nowhere/x"));
  EXPECT_FALSE(FileExistsOrURL(""));
  EXPECT_FALSE(FileExistsOrURL(dir_.string()));  // a folder is no file
  EXPECT_FALSE(FileExistsOrURL((dir_ / "missing").string()));
  // An empty name passes here but fails in FileExistsOrURL above.
  EXPECT_TRUE(IsEmptyOrExistingFile(""));
  EXPECT_FALSE(IsEmptyOrExistingFile((dir_ / "missing").string()));
}

TEST_F(GlobaleFileRoutines, ResolvePathCaseInsensitive) {
  Make("Media/Clip.AVI");
  Make("twins/abc");
  Make("twins/ABC");
  EXPECT_EQ(ResolvePathCaseInsensitive(dir_ / "media/clip.avi"), dir_ / "Media/Clip.AVI");
  // The "." element survives in the result: only the spelling of names is corrected, the path is
  // not normalised.
  EXPECT_EQ(ResolvePathCaseInsensitive(dir_ / "MEDIA/./CLIP.avi"), dir_ / "Media/./Clip.AVI");
  EXPECT_EQ(ResolvePathCaseInsensitive(dir_ / "twins/abc"), dir_ / "twins/abc");  // exact wins
  // Neither twin matches exactly. ABC is expected, which sorts before abc in byte order, so the
  // result does not hang on the order of the directory listing.
  EXPECT_EQ(ResolvePathCaseInsensitive(dir_ / "twins/Abc"), dir_ / "twins/ABC");
  EXPECT_EQ(ResolvePathCaseInsensitive(dir_ / "media/missing.avi"), std::nullopt);
  EXPECT_EQ(ResolvePathCaseInsensitive(dir_ / "nofolder/clip.avi"), std::nullopt);
}

TEST_F(GlobaleFileRoutines, LongPathNames) {
  const std::string real = Make("Folder/Data.TXT");
  EXPECT_EQ(ConvertToLongPathFileName((dir_ / "folder/data.txt").string()), real);
  // Folder x does not exist, so "x/.." has to be removed from the text of the path rather than
  // looked up on disk.
  EXPECT_EQ(ConvertToLongPathFileName((dir_ / "x/../FOLDER/./data.txt").string()), real);
  const std::string missing = (dir_ / "folder/none.txt").string();
  // A name that cannot be found comes back untouched; even the existing Folder keeps the spelling
  // that was asked for.
  EXPECT_EQ(ConvertToLongPathFileName(missing), missing);
  EXPECT_EQ(ConvertToLongPathFileName("http://Host/A.mp4"), "http://Host/A.mp4");

  // A relative name becomes absolute.
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(ConvertToLongPathFileName("folder/DATA.txt"), real);
  // The working folder belongs to the whole process and must be put back before TearDown deletes
  // this one.
  fs::current_path(old);
}

TEST_F(GlobaleFileRoutines, LongPathCacheExpiryAndBypass) {
  const std::string asked = (dir_ / "folder/data.txt").string();
  const std::string first = Make("Folder/Data.TXT");
  const std::string second = (dir_ / "Folder/DATA.txt").string();
  const std::string third = (dir_ / "Folder/data.Txt").string();

  gFakeNow = 1000;
  EXPECT_EQ(ConvertToLongPathFileName(asked), first);
  // Renaming changes the case only, so the cached spelling is now out of date while the key still
  // matches.
  fs::rename(first, second);

  gFakeNow = 1000 + 59999;
  EXPECT_EQ(ConvertToLongPathFileName(asked), first);  // still cached
  EXPECT_EQ(ConvertToLongPathFileName((dir_ / "FOLDER/DATA.TXT").string()), first);  // same key

  // While the counter is above zero, look-ups go to the disk instead of using the cached entry.
  ++LongPathCacheBypassCount;
  EXPECT_EQ(ConvertToLongPathFileName(asked), second);
  --LongPathCacheBypassCount;

  // The bypassed look-up refreshed the entry.
  fs::rename(second, third);
  const uint32_t refreshed = 1000 + 59999;
  gFakeNow = refreshed + 59999;
  // This hit does not renew the entry: one millisecond later, 60000 after the refresh, it has
  // expired and the third spelling is found.
  EXPECT_EQ(ConvertToLongPathFileName(asked), second);
  gFakeNow = refreshed + 60000;
  EXPECT_EQ(ConvertToLongPathFileName(asked), third);
}

TEST_F(GlobaleFileRoutines, LongPathCacheAcrossTickWrap) {
  const std::string asked = (dir_ / "a.txt").string();
  const std::string first = Make("A.txt");
  gFakeNow = 0xFFFFFFFFu - 1000;
  EXPECT_EQ(ConvertToLongPathFileName(asked), first);
  fs::rename(first, dir_ / "a.TXT");
  // The age is an unsigned difference, so the wrap does no harm: from 0xFFFFFFFF - 1000 to 10000
  // is 11001 ms, and to 70000 it is 71001 ms, past the 60000 limit.
  gFakeNow = 10000;  // 11 s later, after the wrap
  EXPECT_EQ(ConvertToLongPathFileName(asked), first);
  gFakeNow = 70000;  // 71 s later
  EXPECT_EQ(ConvertToLongPathFileName(asked), (dir_ / "a.TXT").string());
}

TEST_F(GlobaleFileRoutines, ReadFileInformation) {
  const std::string file = Make("data.bin", "12345");
  SetWritten(file, 1700000000);
  TFileInformation info;
  ASSERT_TRUE(ReadFileInformation(file, info));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(FileInformationSize(info), 5u);
  EXPECT_EQ(info.dwFileAttributes, faArchive);
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  // The inode number is split over two 32-bit halves.
  EXPECT_EQ((uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow, uint64_t(st.st_ino));
  EXPECT_EQ(FileTimeToUInt64(info.ftLastWriteTime), 1700000000ULL * 10000000 + kUnixEpochAsFileTime);
  // The test cannot set the creation time, so it only requires one to be present.
  EXPECT_NE(FileTimeToUInt64(info.ftCreationTime), 0u);

  ASSERT_EQ(link(file.c_str(), (dir_ / "second.bin").c_str()), 0);
  // Without write permission the file reports as read-only. It can still be deleted, since that
  // depends on the folder's permissions.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ASSERT_TRUE(ReadFileInformation(file, info));
  EXPECT_EQ(info.nNumberOfLinks, 2u);
  EXPECT_EQ(info.dwFileAttributes, faArchive | faReadOnly);

  ASSERT_TRUE(ReadFileInformation(Make(".hidden"), info));
  EXPECT_EQ(info.dwFileAttributes, faArchive | faHidden);
  ASSERT_TRUE(ReadFileInformation(dir_.string(), info));
  EXPECT_EQ(info.dwFileAttributes, faDirectory);

  // Leaves a stale value in the record to show that a failed read clears all of it.
  info.nFileSizeLow = 99;
  EXPECT_FALSE(ReadFileInformation((dir_ / "missing").string(), info));
  EXPECT_EQ(info, TFileInformation{});
}

TEST_F(GlobaleFileRoutines, FormatFileInformation) {
  TFileInformation info;
  EXPECT_EQ(FormatFileInformation(info), "Size: ?? bytes." + kUnknownTimes);
  // Size and times are judged separately: a known size is printed even when both times are zero.
  info.nFileSizeLow = 5;
  EXPECT_EQ(FormatFileInformation(info), "Size: 5 bytes." + kUnknownTimes);
  EXPECT_EQ(ReadFileInformationText((dir_ / "missing").string()),
            "Size: ?? bytes." + kUnknownTimes);

  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv.
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // High part 1 and low part 0 make 1 * 2^32 = 4294967296, which fails if the halves are swapped
  // or cut to 32 bits.
  info.nFileSizeHigh = 1;
  info.nFileSizeLow = 0;
  // The 900 ms are dropped, not rounded: the text shows second 10.
  info.ftCreationTime = UtcFileTime(2024, 3, 10, 12, 30, 10, 900);
  info.ftLastWriteTime = UtcFileTime(2024, 12, 31, 23, 59, 59);
  EXPECT_EQ(FormatFileInformation(info),
            "Size: 4294967296 bytes.   (Created: 2024-03-10 12:30:10   Modified: 2024-12-31 "
            "23:59:59)");
  // An unset TZ has to be removed again, as an empty value is not the same as none.
  if (oldTz) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  // The real times depend on the clock and time zone, so only their layout is matched.
  const std::string text = ReadFileInformationText(Make("x", "abc"));
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(Size: 3 bytes\.   \(Created: \d{4}-\d\d-\d\d )"
                                                R"(\d\d:\d\d:\d\d   Modified: \d{4}-\d\d-\d\d )"
                                                R"(\d\d:\d\d:\d\d\))")))
      << text;
}

TEST_F(GlobaleFileRoutines, IsFileNewerThanOthers) {
  const std::string derived = Make("derived");
  const std::string source = Make("source");
  const std::string same = Make("same");
  const std::string missing = (dir_ / "missing").string();
  SetWritten(derived, 1700000100);
  SetWritten(source, 1700000000);
  SetWritten(same, 1700000100);

  // The first name is the file judged, the others are what it must be newer than. Empty names
  // among the others are skipped. With nothing left to compare the answer is true, even for a
  // missing first file; otherwise a missing file on either side gives false.
  struct Case {
    std::vector<std::string> names;
    bool newer;
  } cases[] = {
      {{}, true},
      {{missing}, true},
      {{"", ""}, true},
      {{"", source}, false},
      {{derived, source}, true},
      {{derived, source, ""}, true},
      {{derived, "", source}, true},
      {{source, derived}, false},
      {{derived, same}, false},  // strictly before
      {{derived, source, missing}, false},
      {{missing, source}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(IsFileNewerThanOthers(cases[i].names), cases[i].newer) << "case " << i;
}

TEST(GlobaleFileTimes, CompareFileTimeTolerant) {
  // Within the same minute, up to 2 whole seconds apart counts as equal. Milliseconds are ignored,
  // so 10 against 12.9 compares as 10 against 12 and gives 0, while 10 against 13 gives -1.
  struct Case {
    TFileTime a, b;
    int result;
  } cases[] = {
      {UtcFileTime(2024, 3, 10, 12, 30, 10), UtcFileTime(2024, 3, 10, 12, 30, 10), 0},
      {UtcFileTime(2024, 3, 10, 12, 30, 10), UtcFileTime(2024, 3, 10, 12, 30, 12, 900), 0},
      {UtcFileTime(2024, 3, 10, 12, 30, 12, 900), UtcFileTime(2024, 3, 10, 12, 30, 10), 0},
      {UtcFileTime(2024, 3, 10, 12, 30, 10), UtcFileTime(2024, 3, 10, 12, 30, 13), -1},
      {UtcFileTime(2024, 3, 10, 12, 30, 13), UtcFileTime(2024, 3, 10, 12, 30, 10), 1},
      // One second apart across a minute boundary is not within the tolerance.
      {UtcFileTime(2024, 3, 10, 12, 30, 59), UtcFileTime(2024, 3, 10, 12, 31, 0), -1},
      {UtcFileTime(2024, 3, 11, 12, 30, 10), UtcFileTime(2024, 3, 10, 12, 30, 10), 1},
      {UtcFileTime(2023, 3, 10, 12, 30, 10), UtcFileTime(2024, 3, 10, 12, 30, 10), -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(CompareFileTimeTolerant(cases[i].a, cases[i].b), cases[i].result) << "case " << i;
}

}  // namespace
