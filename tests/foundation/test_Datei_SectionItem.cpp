/*
 * Tests TSectionItemDatei, which stores key=value lines under [section] headers, by writing real
 * files in a temporary folder and comparing bytes, return values and dialogs. Writing goes first
 * to a file named after the target plus "_Backup_Actual"; a successful Close then brings the
 * content to the target and returns the object to mode 0. Mode 1 reads and mode 2 writes, so the
 * tests set the name, open, access values and close, in that order. Process-wide hooks inject
 * crashes and open errors, and whoever installs one must clear it again. The failure tests fork,
 * so that a kill or a resource limit hits only the child.
 */
#include "foundation/Datei_SectionItem.h"

#include <gtest/gtest.h>

#include <chrono>

#include "foundation/Globale_FileRoutines.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/ProgressDisplay.h"
#include "foundation/UserDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "support/CapturedDialogs.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSectionFixtures = fs::path(ORVEL_FIXTURES_DIR) / "sectionfile";

// Gives each test its own folder and collects dialogs in memory instead of showing them. The
// dialog handler and the hooks are process-wide, so a test that left them set would change the
// tests after it.
class SectionItemDateiTest : public ::testing::Test {
 protected:
  // SetUserDialogs returns the handler it replaces; that pointer is kept so TearDown can put it
  // back before dialogs_ is destroyed.
  void SetUp() override { previous_ = SetUserDialogs(&dialogs_); }
  void TearDown() override {
    SetUserDialogs(previous_);
    // Cleared here rather than at the end of a test body, because a failed ASSERT leaves the body
    // early while TearDown still runs.
    SectionFileSaveHook = nullptr;
    KELFileStreamOpenFaultHook = nullptr;
  }
  // Only builds the path; nothing is created, so a test can also use it for a file that must be
  // missing.
  fs::path File(const char* name = "show.prj") const { return env_.Root() / name; }
  // A copy of a fixture in the test folder.
  fs::path Fixture(const char* name) const {
    const fs::path copy = File(name);
    // Tests open the copy, so the checked-in fixture stays as it is whatever the code under test
    // does to its file.
    fs::copy_file(kSectionFixtures / name, copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previous_ = nullptr;
};

// Writes the values that accessors.txt holds, through every typed writer.
void WriteAccessorValues(TSectionItemDatei& f) {
  // Lines land in the file in call order and the result is compared byte for byte with the golden
  // file, so changing, adding or reordering a call here means changing accessors.txt too.
  f.WriteString("General", "Name", "My Show");
  // The text equals its default apart from letter case, which counts as equal, so no line is
  // written. The Bool and Int64 variants below use the same key, and the read test expects
  // "Skipped" to be absent.
  f.WriteStringIfNotDefault("General", "Skipped", "same", "SAME");
  // An empty value still gets its line: reading it back gives "" and not the caller's default,
  // which is how empty differs from missing.
  f.WriteString("General", "Empty", "");
  f.WriteString("General", "Multi", EncodeLineBreaks("Line one\r\nLine two"));
  f.WriteBool("General", "Flag", true);
  f.WriteBoolIfNotDefault("General", "Skipped", true, true);
  f.WriteBool("General", "Off", false);
  // The lowest 64-bit value, whose magnitude does not fit a positive int64_t; code that parses the
  // digits first and negates afterwards would overflow on it.
  f.WriteInt64("General", "Count", INT64_MIN);
  f.WriteInt64IfNotDefault("General", "Skipped", 5, 5);
  f.WriteFloat("General", "Half", 0.5);
  f.WriteFloat("General", "Big", 1e20);
  // Has no finite decimal form, so the text holds a rounded value: 15 digits are kept, and the
  // read test expects 0.333333333333333 rather than 1.0 / 3.0.
  f.WriteFloat("General", "Third", 1.0 / 3.0);
  f.WriteRect("General", "Area", TRect{-10, 20, 1920, 1080});
  f.WriteLowHighPair("General", "Size", TLowHighPair{0xFFFFFFFFu, 2});
  const uint8_t bytes[] = {1, 128, 255};
  f.WriteBytes("General", "Bytes", bytes, 3);
  f.WriteByteArray("General", "Array", {0, 10, 255});
  // Unlike an empty string, an empty array does not read back as a value: ReadByteArray returns
  // false for it and leaves the caller's vector alone.
  f.WriteByteArray("General", "NoBytes", {});
  f.WriteString("Second Section", "Umlaut", "Grüße");
}

// Compares both files with the golden one: the target, which appears only at Close, and the write
// file, which stays beside it with the same content after a successful save.
TEST_F(SectionItemDateiTest, WritesTheGoldenFileAndKeepsTheWriteFileBesideIt) {
  TSectionItemDatei f;
  f.SetFileName(File());
  EXPECT_EQ(f.GetWriteFileName(), File("show.prj_Backup_Actual"));
  ASSERT_TRUE(f.OpenForWriting());
  EXPECT_EQ(f.GetMode(), 2);
  WriteAccessorValues(f);
  EXPECT_FALSE(fs::exists(File())) << "nothing reaches the target before Close";
  EXPECT_TRUE(f.Close());
  const std::string golden = ReadAll(kSectionFixtures / "accessors.txt");
  EXPECT_EQ(ReadAll(File()), golden);
  EXPECT_EQ(ReadAll(f.GetWriteFileName()), golden);
  EXPECT_TRUE(dialogs_.messages.empty());
}

// A save killed before its rename leaves `<name>.saving`; the next save in that folder
// removes it (one changed within the last minute may still be another save at work).
TEST_F(SectionItemDateiTest, ASaveRemovesTheStraysOfKilledSavesInItsFolder) {
  // Sweeping remembers folders across saves within the process; forgetting them first keeps
  // earlier saves from deciding whether this one sweeps.
  ForgetSweptSideFileFolders();
  WriteAll(File("old.prj.saving"), "half a project");
  // Five minutes is past the one-minute limit, so this stray counts as abandoned. The busy one
  // below keeps its fresh time and must survive.
  fs::last_write_time(File("old.prj.saving"), fs::file_time_type::clock::now() - std::chrono::minutes(5));
  WriteAll(File("busy.prj.saving"), "being written");
  TSectionItemDatei f;
  f.SetFileName(File());
  ASSERT_TRUE(f.OpenForWriting());
  WriteAccessorValues(f);
  ASSERT_TRUE(f.Close());
  EXPECT_FALSE(fs::exists(File("old.prj.saving")));
  EXPECT_TRUE(fs::exists(File("busy.prj.saving")));
  EXPECT_EQ(ReadAll(File()), ReadAll(kSectionFixtures / "accessors.txt"));
}

// Reads the same golden file that the write test must produce, so the two together prove the round
// trip. Defaults are chosen to differ from the stored values; otherwise a failed read would go
// unnoticed.
TEST_F(SectionItemDateiTest, ReadsTheGoldenFileThroughEveryAccessor) {
  TSectionItemDatei f;
  f.SetFileName(Fixture("accessors.txt"));
  ASSERT_TRUE(f.OpenForReading());
  EXPECT_EQ(f.ReadString("general", "NAME", "-"), "My Show");
  EXPECT_EQ(f.ReadString("General", "Empty", "-"), "");
  EXPECT_EQ(f.ReadString("General", "Skipped", "-"), "-");
  EXPECT_EQ(DecodeLineBreaks(f.ReadString("General", "Multi", "")), "Line one\r\nLine two");
  EXPECT_TRUE(f.ReadBool("General", "Flag", false));
  EXPECT_FALSE(f.ReadBool("General", "Off", true));
  EXPECT_TRUE(f.ReadBool("General", "Missing", true));
  EXPECT_EQ(f.ReadInt64("General", "Count", 0), INT64_MIN);
  // The key exists but holds "My Show", which is no number, so the default 17 comes back just as
  // for a missing key.
  EXPECT_EQ(f.ReadInt64("General", "Name", 17), 17) << "malformed";
  EXPECT_EQ(f.ReadFloat("General", "Half", 0), 0.5);
  EXPECT_EQ(f.ReadFloat("General", "Big", 0), 1e20);
  EXPECT_EQ(f.ReadFloat("General", "Third", 0), 0.333333333333333) << "15 significant digits";
  TRect rect;
  f.ReadRect("General", "Area", TRect{}, rect);
  EXPECT_EQ(rect, (TRect{-10, 20, 1920, 1080}));
  // The out parameter still holds the area read before, so this also shows that a missing key
  // overwrites it with the default.
  f.ReadRect("General", "Missing", TRect{1, 2, 3, 4}, rect);
  EXPECT_EQ(rect, (TRect{1, 2, 3, 4}));
  TLowHighPair pair;
  f.ReadLowHighPair("General", "Size", TLowHighPair{}, pair);
  EXPECT_EQ(pair, (TLowHighPair{0xFFFFFFFFu, 2}));
  f.ReadLowHighPair("General", "Nothing", TLowHighPair{7, 8}, pair);
  EXPECT_EQ(pair, (TLowHighPair{7, 8}));
  uint8_t bytes[3] = {};
  EXPECT_TRUE(f.ReadBytes("General", "Bytes", bytes, 3));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{1, 128, 255}));
  // Three bytes are stored and two are asked for: the read is refused and the buffer keeps its 9s,
  // with no partial copy.
  uint8_t other[2] = {9, 9};
  EXPECT_FALSE(f.ReadBytes("General", "Bytes", other, 2)) << "another count";
  EXPECT_EQ(other[0], 9);
  std::vector<uint8_t> array;
  EXPECT_TRUE(f.ReadByteArray("General", "Array", array));
  EXPECT_EQ(array, (std::vector<uint8_t>{0, 10, 255}));
  std::vector<uint8_t> kept = {4, 5};
  EXPECT_FALSE(f.ReadByteArray("General", "NoBytes", kept)) << "an empty array leaves the caller's";
  EXPECT_EQ(kept, (std::vector<uint8_t>{4, 5}));
  std::string value;
  EXPECT_TRUE(f.ReadValue("Second Section", "umlaut", value));
  EXPECT_EQ(value, "Grüße");
  EXPECT_FALSE(f.ReadValue("Third", "Umlaut", value));
  EXPECT_TRUE(f.Close());
}

// Covers input that the writer would not produce itself: repeated sections and keys, lines without
// "=", old encodings and malformed numbers. Malformed integers fall back to the default, malformed
// rectangles throw, and malformed byte groups become 0.
TEST_F(SectionItemDateiTest, EdgeCasesOfTheFormat) {
  TSectionItemDatei f;
  f.SetFileName(Fixture("edge_cases.txt"));
  ASSERT_TRUE(f.OpenForReading());
  // A line without "=" acts as key and value at once, as the NoEquals case shows, and only the
  // first "=" splits a line, so "two" yields a=b=c.
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // nullptr: not there
  } const cases[] = {
      {"A", "x", "1"},  // the first [A] wins over the later [a]
      {"B", "x", "2"},
      {"A", "two", "a=b=c"},
      {"A", "NoEquals", "NoEquals"},
      {"Keys", "k", "first"},  // the first of two keys wins, case-insensitively
      {"Keys", "Legacy", "Grüße"},  // Windows-1252 text from older files
      {"", "empty", "section name"},
      {"Keys", "x", nullptr},
      {"Nowhere", "x", nullptr},
  };
  for (const Case& c : cases) {
    // A fresh marker for each case, so that a value left from the previous case cannot pass for a
    // result.
    std::string value = "unset";
    EXPECT_EQ(f.ReadValue(c.section, c.key, value), c.value != nullptr) << c.section << "/" << c.key;
    if (c.value) {
      EXPECT_EQ(value, c.value) << c.section << "/" << c.key;
    }
  }
  // The default is false, so a true result can only come from the stored text.
  EXPECT_TRUE(f.ReadBool("Keys", "FalseText", false)) << "only \"0\" is False";
  // A decimal comma is accepted as well as a point.
  EXPECT_EQ(f.ReadFloat("Keys", "Comma", 0), 1.25);
  EXPECT_EQ(f.ReadInt64("Keys", "BadInt", -3), -3);
  // Filled with ones, which differ from the zero default, to show that a throwing ReadRect touches
  // the out parameter with neither parsed numbers nor the default.
  TRect rect{1, 1, 1, 1};
  EXPECT_THROW(f.ReadRect("Keys", "BadRect", TRect{}, rect), EConvertError);
  EXPECT_THROW(f.ReadRect("Keys", "BadRect2", TRect{}, rect), EConvertError);
  EXPECT_EQ(rect, (TRect{1, 1, 1, 1}));
  // Starts as 9s so that the zeros expected below must have been written by ReadBytes. The call
  // reports success even though only the first group was usable.
  uint8_t bytes[3] = {9, 9, 9};
  EXPECT_TRUE(f.ReadBytes("Keys", "Short", bytes, 3));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{1, 0, 0})) << "missing groups give 0";
  EXPECT_TRUE(f.ReadBytes("Keys", "Groups", bytes, 3));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{1, 0, 0})) << "malformed groups give 0";
}

// In a file without CR LF a bare LF ends the line; compare the CR LF fixture further down, where a
// bare LF belongs to the value.
TEST_F(SectionItemDateiTest, LfOnlyFileReads) {
  TSectionItemDatei f;
  f.SetFileName(Fixture("lf_only.txt"));
  EXPECT_EQ(f.ReadString("A", "x", "-"), "-") << "closed: defaults";
  ASSERT_TRUE(f.OpenForReading());
  EXPECT_EQ(f.ReadString("A", "x", "-"), "1");
  EXPECT_EQ(f.ReadString("A", "y", "-"), "two words");
  EXPECT_EQ(f.ReadString("B", "x", "-"), "2");
}

// Values of any length and with any line break come back.
TEST_F(SectionItemDateiTest, LongAndMultiLineValuesRoundTrip) {
  // Longer than 64 KB, so the value cannot fit in a single read buffer and has to be pieced
  // together.
  const std::string longValue(100000, 'v');
  const std::string qtText = "first\nsecond\n";
  std::string withNul = "before";
  // Appended as a single char, because a string literal would end at the NUL and add nothing.
  withNul += '\0';
  withNul += "after";
  {
    TSectionItemDatei f;
    f.SetFileName(File());
    ASSERT_TRUE(f.OpenForWriting());
    f.WriteString("S", "Long", longValue);
    f.WriteString("S", "Qt", EncodeLineBreaks(qtText));
    f.WriteString("S", "Nul", withNul);
    f.WriteString("S", "Next", "still a key");
    ASSERT_TRUE(f.Close());
  }
  TSectionItemDatei f;
  f.SetFileName(File());
  ASSERT_TRUE(f.OpenForReading());
  EXPECT_EQ(f.ReadString("S", "Long", ""), longValue);
  // The encode and decode pair does not keep the kind of line break: each LF written comes back as
  // CR LF. Values written without EncodeLineBreaks keep their exact bytes, as the next test shows.
  EXPECT_EQ(DecodeLineBreaks(f.ReadString("S", "Qt", "")), "first\r\nsecond\r\n");
  EXPECT_EQ(f.ReadString("S", "Nul", ""), withNul) << "a NUL does not cut the value";
  EXPECT_EQ(f.ReadString("S", "Next", ""), "still a key");
}

// A value holding a line break, or any other byte, reads back as it was written, and the
// lines after it stay lines; a name that would break its line is refused.
TEST_F(SectionItemDateiTest, EveryValueReadsBackAsWritten) {
  // The entry with the NUL passes its length, 6, because the constructor would otherwise stop at
  // the NUL; its literal is split so that the 0 is not taken as part of the hex escape. Entries
  // that hold ESC check that such bytes in user text are not confused with the escaping of line
  // breaks.
  const std::string values[] = {
      "bare\nLF",        "CR LF\r\ninside", "bare\rCR",         "\r\n[Section]\r\nKey=1",
      "ends with CR\r",  "\nleading LF",    "ESC\x1Br literal", std::string("NUL\0\x1B" "0", 6),
      "[not a header]",  "a=b=c",           "\x1B",             "",
  };
  {
    TSectionItemDatei f;
    f.SetFileName(File());
    ASSERT_TRUE(f.OpenForWriting());
    for (size_t i = 0; i < std::size(values); ++i) f.WriteString("S", "V" + std::to_string(i), values[i]);
    // A line break, a leading bracket or "=" in a key would change how the line is read back. Each
    // refusal returns false and leaves the current section open, so "After" still lands in S.
    EXPECT_FALSE(f.WriteValue("S", "Bad\r\nKey", "x"));
    EXPECT_FALSE(f.WriteValue("S", "[Bad]", "x"));
    EXPECT_FALSE(f.WriteValue("S", "A=B", "x"));
    EXPECT_FALSE(f.WriteValue("Bad\nSection", "K", "x"));
    f.WriteString("S", "After", "still a key");
    f.WriteString("T", "K", "second section");
    ASSERT_TRUE(f.Close());
  }
  // Twelve values give twelve lines, and [S], After, [T] and K give four more: 16 CRs in all. One
  // more would mean that a value's own CR reached the file unescaped or a refused name left a
  // line.
  const std::string text = ReadAll(File());
  EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\r')), std::size(values) + 4)
      << "a CR only where a line ends";
  TSectionItemDatei f;
  f.SetFileName(File());
  ASSERT_TRUE(f.OpenForReading());
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(f.ReadString("S", "V" + std::to_string(i), "-"), values[i]) << testing::PrintToString(values[i]);
  EXPECT_EQ(f.ReadString("S", "After", "-"), "still a key");
  EXPECT_EQ(f.ReadString("S", "Bad", "-"), "-");
  EXPECT_EQ(f.ReadString("T", "K", "-"), "second section");
  // The fourth value contains the text "[Section]" between line breaks; it must not turn into a
  // header.
  EXPECT_FALSE(f.SelectSection("Section"));
}

// Files with CR LF lines as earlier versions wrote them keep a bare LF inside a value; an
// ESC that is not one of ours stays.
TEST_F(SectionItemDateiTest, CrLfFileKeepsABareLfInsideAValue) {
  TSectionItemDatei f;
  f.SetFileName(Fixture("crlf_with_bare_lf.txt"));
  ASSERT_TRUE(f.OpenForReading());
  EXPECT_EQ(f.ReadString("Device", "Name", "-"), "Spot left\nfront");
  EXPECT_EQ(f.ReadString("Device", "Comment", "-"), "\nstarts with LF");
  EXPECT_EQ(f.ReadString("Device", "Path", "-"), "C:\\Shows\\a\x1B.wav");
  EXPECT_EQ(f.ReadString("Next", "x", "-"), "1");
  EXPECT_EQ(f.ReadString("Device", "front", "-"), "-") << "no line starts inside the value";
}

// The file is read once in file order; a missing section costs one scan to the end, and
// after that the index answers without reading.
TEST_F(SectionItemDateiTest, ScansTheFileOnceAndAnswersFromTheIndex) {
  {
    TSectionItemDatei f;
    f.SetFileName(File());
    ASSERT_TRUE(f.OpenForWriting());
    for (int s = 0; s < 300; ++s)  // some 400 KB, several read buffers
      for (int k = 0; k < 20; ++k)
        f.WriteString("Section " + std::to_string(s), "Key" + std::to_string(k),
                      std::string(50, char('a' + k)) + std::to_string(s));
    ASSERT_TRUE(f.Close());
  }
  const auto size = int64_t(fs::file_size(File()));
  TSectionItemDatei f;
  f.SetFileName(File());
  ASSERT_TRUE(f.OpenForReading());
  // The counter is shared by all streams in the process and keeps growing, so only differences
  // between two readings mean anything.
  const int64_t start = KELFileStreamBytesRead.load();
  // Key19 is the last key of each section, so every answer needs its section read to the end; 't'
  // is 'a' + 19, matching what was written above.
  for (int s = 0; s < 300; ++s)
    ASSERT_EQ(f.ReadString("Section " + std::to_string(s), "Key19", ""), std::string(50, 't') + std::to_string(s));
  const int64_t inOrder = KELFileStreamBytesRead.load() - start;
  EXPECT_LE(inOrder, size) << "each byte is read once";

  // Absence is known only at the end of the file, so this first miss may read what is left. Later
  // misses, even of a name not asked before, must cost nothing because all sections are then
  // indexed.
  EXPECT_FALSE(f.SelectSection("Missing"));
  const int64_t afterScan = KELFileStreamBytesRead.load();
  EXPECT_LE(afterScan - start, size + 64 * 1024) << "one scan to the end";
  EXPECT_FALSE(f.SelectSection("Missing"));
  EXPECT_FALSE(f.SelectSection("missing too"));
  EXPECT_EQ(KELFileStreamBytesRead.load(), afterScan) << "answered from the index";

  // By now the stream stands at the end and section 3 lies near the start, so the index has to
  // supply the offset to go back to.
  EXPECT_EQ(f.ReadString("Section 3", "Key0", ""), std::string(50, 'a') + "3");
  EXPECT_LE(KELFileStreamBytesRead.load() - afterScan, 64 * 1024) << "one seek, one buffer";
}

// A save reaches the target only through a complete Close; a crash at any point of it leaves
// the old file or the new one, whole.
TEST_F(SectionItemDateiTest, SaveIsAtomicWhereverTheProcessDies) {
  const std::string oldContent = "[Old]\r\nKey=old value\r\n";
  WriteAll(File(), oldContent);
  auto saveInChild = [&](const char* killAt) {
    // The child gets a copy of this process's memory, so the hook it sets and the kill it suffers
    // do not reach the parent.
    const pid_t child = ::fork();
    if (child == 0) {
      SectionFileSaveHook = [killAt](const char* point) {
        if (std::string(point) == killAt) ::raise(SIGKILL);
      };
      TSectionItemDatei f;
      f.SetFileName(File());
      f.OpenForWriting();
      // Ends through _exit, which skips destructors and exit handlers, so the child neither
      // removes the shared test folder nor goes on running tests.
      for (int i = 0; i < 2000; ++i) f.WriteInt64("New", "Key" + std::to_string(i), i);
      ::_exit(f.Close() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  };
  // The attempts run one after another on the same target, so each save also has to cope with
  // whatever the killed one before it left in the folder.
  for (const char* point : {"written", "copied", "synced"}) {
    const int status = saveInChild(point);
    EXPECT_TRUE(WIFSIGNALED(status)) << point;
    EXPECT_EQ(ReadAll(File()), oldContent) << "killed at " << point;
  }
  // No save point has this name, so the hook does nothing and the save runs through. It proves
  // that the kills above, and not a broken save, kept the old content.
  const int status = saveInChild("never");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string saved = ReadAll(File());
  // "[New]" with its line end takes 7 characters and "Key0=0" with its own takes 8, hence 15.
  EXPECT_EQ(saved.substr(0, 15), "[New]\r\nKey0=0\r\n");
  EXPECT_EQ(saved, ReadAll(File("show.prj_Backup_Actual")));
}

// Only Close commits. Destroying the object while it writes, on leaving a scope or while an
// exception unwinds, discards the write file and leaves the target alone.
TEST_F(SectionItemDateiTest, AnUnfinishedSaveLeavesTheTargetAsItWas) {
  const std::string oldContent = "[Old]\r\nKey=1\r\n";
  WriteAll(File(), oldContent);
  {
    TSectionItemDatei f;  // destroyed without Close
    f.SetFileName(File());
    ASSERT_TRUE(f.OpenForWriting());
    f.WriteString("New", "Key", "2");
  }
  EXPECT_EQ(ReadAll(File()), oldContent);
  EXPECT_FALSE(fs::exists(File("show.prj_Backup_Actual"))) << "the half file is dropped";

  EXPECT_THROW(
      {
        TSectionItemDatei f;
        f.SetFileName(File());
        f.OpenForWriting();
        f.WriteString("New", "Key", "2");
        throw EKELException("caller failed halfway");
      },
      EKELException);
  EXPECT_EQ(ReadAll(File()), oldContent);

  // Byte blocks the text form cannot hold are refused before anything is written.
  TSectionItemDatei f;
  f.SetFileName(File());
  ASSERT_TRUE(f.OpenForWriting());
  // 1000 bytes is the first size refused and 999, used below, the largest accepted. A refusal
  // throws but leaves the file open for writing, so the save can go on.
  std::vector<uint8_t> big(1000, 1);
  EXPECT_THROW(f.WriteBytes("S", "Bytes", big.data(), 1000), EKELException);
  EXPECT_THROW(f.WriteByteArray("S", "Array", big), EKELException);
  big.resize(999);
  f.WriteByteArray("S", "Array", big);
  ASSERT_TRUE(f.Close());
  ASSERT_TRUE(f.OpenForReading());
  std::vector<uint8_t> back;
  EXPECT_TRUE(f.ReadByteArray("S", "Array", back));
  EXPECT_EQ(back, big);
  // False because the refused WriteBytes left no such key behind.
  EXPECT_FALSE(f.ReadBytes("S", "Bytes", big.data(), 1000));
}

// A failed save is reported, and the old target stays.
TEST_F(SectionItemDateiTest, FailedSavesAreReportedAndKeepTheTarget) {
  const std::string oldContent = "[Old]\r\nKey=1\r\n";
  WriteAll(File(), oldContent);
  // The write file cannot grow (disk full): the child's Close must fail.
  const pid_t child = ::fork();
  // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of killing the
  // process, which is what a full disk looks like to the code. The 2000 lines come to over 25,000
  // bytes, far beyond the 4096 allowed. Exit code 3 tells the parent that Close returned false.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TSectionItemDatei f;
    f.SetFileName(File());
    f.OpenForWriting();
    for (int i = 0; i < 2000; ++i) f.WriteInt64("New", "Key" + std::to_string(i), i);
    ::_exit(f.Close() ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadAll(File()), oldContent);

  // The target cannot be replaced (here: it is a folder).
  const fs::path folder = File("folder.prj");
  // The subfolder makes the target a non-empty folder, which a file cannot be renamed over.
  fs::create_directories(folder / "inside");
  TSectionItemDatei f;
  f.SetFileName(folder);
  ASSERT_TRUE(f.OpenForWriting());
  f.WriteString("S", "K", "new");
  EXPECT_FALSE(f.Close());
  EXPECT_EQ(f.GetMode(), 0);
  // Exactly one message: the child's dialog went to its own copy of dialogs_, so only the failure
  // in this process counts. It is an ASSERT because the next line reads element 0.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Program error|Saving failed for: \r\n" + f.GetWriteFileName().string());
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_EQ(ReadAll(f.GetWriteFileName()), "[S]\r\nK=new\r\n") << "the write file holds the new content";
  EXPECT_FALSE(fs::exists(File("folder.prj.saving")));
}

// Walks one object through closed, reading and writing. Calls that do not fit the current mode
// return false or are ignored rather than throwing.
TEST_F(SectionItemDateiTest, ModesAndStates) {
  TSectionItemDatei f;
  EXPECT_TRUE(f.Buffered);
  EXPECT_FALSE(f.ShowProgress);
  EXPECT_EQ(f.Version, 4.97L);
  int notFound = 0;
  f.OnFileNotFound = [&](TSectionItemDatei& sender) {
    EXPECT_EQ(&sender, &f);
    ++notFound;
  };
  int clears = 0;
  // Captures a local by reference, and TearDown does not clear this hook, so it is reset below
  // before the local goes out of scope.
  SectionFileClearMissingFileCancelAll = [&] { ++clears; };
  f.SetFileName(File());
  f.SetMode(1);
  // Opening a missing file for reading calls the handler once and leaves the mode at 0.
  EXPECT_EQ(notFound, 1);
  EXPECT_EQ(f.GetMode(), 0);
  EXPECT_GE(clears, 1);
  EXPECT_FALSE(f.WriteValue("S", "K", "v")) << "not writing";

  f.SetMode(2);
  EXPECT_EQ(f.GetMode(), 2);
  f.SetFileName(File("other.prj"));
  EXPECT_EQ(f.GetFileName(), File()) << "the name is kept while open";
  std::string value;
  EXPECT_FALSE(f.ReadValue("S", "K", value)) << "not reading";
  // While writing, false means that the section was not the current one and has now been begun,
  // not that the call failed; the same name in another letter case then returns true.
  EXPECT_FALSE(f.SelectSection("S")) << "a new section while writing";
  EXPECT_TRUE(f.SelectSection("s")) << "the current one";
  EXPECT_TRUE(f.WriteValue("S", "K", "v"));
  f.SetMode(1);  // commits, then reads
  EXPECT_EQ(f.GetMode(), 1);
  EXPECT_TRUE(f.ReadValue("S", "K", value));
  EXPECT_EQ(value, "v");
  f.SetMode(0);
  EXPECT_EQ(f.GetMode(), 0);
  SectionFileClearMissingFileCancelAll = nullptr;

  // Differs from the current name only in case, so it counts as the same name and the first
  // spelling stays.
  f.SetFileName(File("SHOW.PRJ"));
  EXPECT_EQ(f.GetFileName(), File()) << "names compare case-insensitively";
  EXPECT_FALSE(IsFileReadOnly(f));
  f.SetFileName(File("missing.prj"));
  EXPECT_FALSE(IsFileReadOnly(f)) << "a missing file is not read-only";
  // Back to the file that the switch from writing to reading saved above; the read-only check
  // needs one that exists.
  f.SetFileName(File());
  // The hook returns the error that an open shall fail with, or 0 to let it through. Only
  // read-write opens fail here, as on a read-only file system, which works even when the tests run
  // as root, where permission bits would not stop an open.
  KELFileStreamOpenFaultHook = [](const fs::path&, int flags) {
    return (flags & O_ACCMODE) == O_RDWR ? EROFS : 0;
  };
  EXPECT_TRUE(IsFileReadOnly(f));
  ASSERT_TRUE(f.OpenForReading()) << "a read-only file still reads";
  EXPECT_TRUE(f.ReadValue("S", "K", value));
}

// Records each call to the progress display in one list, so the order of calls is checked as well
// as their content.
TEST_F(SectionItemDateiTest, ShowsProgressPerSection) {
  struct TRecorder : IProgressDisplay {
    void Begin(const std::string& caption, int64_t maximum) override {
      log.push_back("Begin " + caption + " " + std::to_string(maximum));
    }
    void SetTexts(const std::string& first, const std::string& second) override {
      log.push_back(first + " / " + second);
    }
    void SetPosition(int64_t position) override { log.push_back("@" + std::to_string(position)); }
    void End() override { log.push_back("End"); }
    // Answering true would ask for a stop, so false lets each pass run to its end.
    bool StopRequested() override { return false; }
    std::vector<std::string> log;
  } recorder;
  IProgressDisplay* previous = SetProgressDisplay(&recorder);
  // Cleared so that a flag left set elsewhere cannot influence the display, and restored
  // afterwards together with the previous display.
  const bool wasClosing = ProgramClosing.exchange(false);
  {
    TSectionItemDatei f;
    f.ShowProgress = true;
    f.SetFileName(File());
    f.OpenForWriting();
    f.WriteString("A", "x", "1");
    f.WriteString("B", "x", "2");
    f.Close();
    f.OpenForReading();
    f.ReadString("A", "x", "");
    f.ReadString("B", "x", "");
    // A section that does not exist adds no entry, so the log goes straight from [B] to the cached
    // [A].
    f.ReadString("Missing", "x", "");
    f.ReadString("A", "y", "");
    f.Close();
  }
  ProgramClosing = wasClosing;
  SetProgressDisplay(previous);
  // Reading announces the file size as its maximum: four lines of 5 bytes, CR LF included, make
  // 20. Positions 4 and 14 fall on the LF that ends each header, [A] starting at byte 0 and [B] at
  // byte 10. Writing announces 0 and reports no positions.
  const std::vector<std::string> expected = {
      "Begin Writing: show.prj 0",
      "Writing Section: [A] / Press ESC to stop",
      "Writing Section: [B] / Press ESC to stop",
      "End",
      "Begin Reading: show.prj 20",
      "Reading section: [A] / Press ESC to stop",
      "@4",
      "Reading section: [B] / Press ESC to stop",
      "@14",
      "Reading cached section: [A] / Press ESC to stop",
      "@4",
      "End"};
  EXPECT_EQ(recorder.log, expected);
}

}  // namespace
