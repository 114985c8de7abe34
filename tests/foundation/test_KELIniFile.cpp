#include "foundation/KELIniFile.h"

#include <gtest/gtest.h>

#include <chrono>

#include "foundation/Globale_FileRoutines.h"

#include <sys/stat.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class KELIniFileTest : public ::testing::Test {
 protected:
  fs::path File() const { return env_.Root() / "test.ini"; }
  TTempEnvironment env_;
};

TEST_F(KELIniFileTest, ReadsHandWrittenFileAsTheProfileFunctionsDo) {
  WriteAll(File(),
           "[General]\r\n"
           "  Name =  My Show  \r\n"
           "Quoted=\"  padded  \"\r\n"
           "name=second wins never\r\n"
           "; a comment=ignored\r\n"
           "[general]\r\n"
           "Other=in the second copy\r\n"
           "[Numbers]\n"  // LF-only lines read too
           "Hex=$1F\n"
           "Neg=-12\n"
           "Big=99999999999\n"
           "Bool=7\n"
           "BoolZero=0\n"
           "Comma=1,5\n"
           "Exp=1.5E-7\n");
  TKELIniFile ini(File());
  EXPECT_EQ(ini.ReadString("GENERAL", "name", "-"), "My Show");
  EXPECT_EQ(ini.ReadString("General", "Quoted", "-"), "  padded  ");
  EXPECT_EQ(ini.ReadString("General", "Other", "-"), "-") << "the first section of a name wins";
  EXPECT_EQ(ini.ReadString("General", "a comment", "-"), "-");
  EXPECT_EQ(ini.ReadString("Missing", "Name", "def"), "def");

  struct IntCase { const char* key; int32_t def; int32_t expected; };
  for (const IntCase& c : {IntCase{"Hex", 0, 31}, {"Neg", 0, -12}, {"Big", 5, 5}, {"Comma", 3, 3},
                           {"Missing", -4, -4}})
    EXPECT_EQ(ini.ReadInteger("Numbers", c.key, c.def), c.expected) << c.key;
  EXPECT_TRUE(ini.ReadBool("Numbers", "Bool", false));
  EXPECT_FALSE(ini.ReadBool("Numbers", "BoolZero", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Comma", 2.25), 2.25) << "a comma does not parse";
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Exp", 0), 1.5e-7);
}

TEST_F(KELIniFileTest, WritesInPlaceAtSectionEndOrAsNewSectionWithCrLf) {
  WriteAll(File(), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  TKELIniFile ini(File());
  ini.WriteString("a", "X", "10");   // replaced in place, key spelling kept
  ini.WriteString("A", "z", "3");    // appended after the last key of [A]
  ini.WriteString("C", "w", "4");    // new section at the end
  EXPECT_EQ(ReadAll(File()), "[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
  // Another reader sees every write at once.
  TKELIniFile other(File());
  EXPECT_EQ(other.ReadString("c", "W", ""), "4");
  ini.DeleteKey("A", "z");
  ini.EraseSection("B");
  EXPECT_EQ(ReadAll(File()), "[A]\r\nx=10\r\n\r\n[C]\r\nw=4\r\n");
}

// Short and long sections (a long one's keys are looked up through an index): the first
// section and key of a name win in any case, writes and deletions keep the file's order,
// and a file changed by someone else reads anew.
TEST_F(KELIniFileTest, LookupsInShortAndLongSectionsKeepTheFirstMatchAndTheOrder) {
  for (const int keys : {3, 200}) {
    SCOPED_TRACE(keys);
    std::string text = "top=before any header\r\n[Long]\r\n";
    for (int i = 0; i < keys; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    text += "k1=second of its name\r\n\r\n[Other]\r\na=1\r\n[LONG]\r\nK0=in the repeated section\r\nExtra=x\r\n";
    WriteAll(File(), text);
    TKELIniFile ini(File());
    EXPECT_EQ(ini.ReadString("long", "k1", "-"), "1");
    EXPECT_EQ(ini.ReadString(" Long ", " K0 ", "-"), "0");
    EXPECT_EQ(ini.ReadString("Long", "Extra", "-"), "-") << "only the first section of a name reads";
    EXPECT_EQ(ini.ReadString("", "top", "-"), "-") << "the lines before any header are in no section";
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Long", "Other"}));
    EXPECT_EQ(ini.ReadSection("LONG").size(), size_t(keys));
    EXPECT_EQ(ini.ReadSection("LONG").front(), "K0");

    ini.WriteString("LONG", "new", "n");  // after the last key, before the blank line
    ini.WriteString("long", "K1", "one");  // in place, the file's spelling kept
    std::string expected = text;
    expected.replace(expected.find("K1=1\r\n"), 6, "K1=one\r\n");
    expected.replace(expected.find("k1=second of its name\r\n") + 23, 0, "new=n\r\n");
    EXPECT_EQ(ReadAll(File()), expected);
    EXPECT_EQ(ini.ReadString("Long", "NEW", "-"), "n");

    ini.DeleteKey("long", "K1");  // the later key of that name now reads
    EXPECT_EQ(ini.ReadString("Long", "K1", "-"), "second of its name");
    ini.EraseSection("long");  // every section of that name
    EXPECT_EQ(ReadAll(File()), "top=before any header\r\n[Other]\r\na=1\r\n");
    EXPECT_FALSE(ini.SectionExists("Long"));

    // Someone else's write is seen at the next read, but not within a read batch.
    {
      TKELIniFile::TReadBatch once(ini);
      WriteAll(File(), "[Other]\r\na=changed meanwhile\r\n");
      EXPECT_EQ(ini.ReadString("Other", "a", "-"), "1");
    }
    EXPECT_EQ(ini.ReadString("Other", "a", "-"), "changed meanwhile");
  }
  // A header on the last line, without its line end.
  WriteAll(File(), "[A]\r\nx=1\r\n[B");
  TKELIniFile ini(File());
  EXPECT_EQ(ini.ReadString("A", "x", "-"), "1");
  EXPECT_TRUE(ini.SectionExists("B"));
}

// A save killed before its rename leaves `<name>.tmp~`: the next save in that folder removes
// such strays, but not one changed within the last minute nor one of another kind.
TEST_F(KELIniFileTest, ASaveRemovesTheStraysOfKilledSavesInItsFolder) {
  ForgetSweptSideFileFolders();
  const auto stray = [&](const char* name, std::chrono::minutes age) {
    WriteAll(env_.Root() / name, "half a file");
    fs::last_write_time(env_.Root() / name, fs::file_time_type::clock::now() - age);
    return env_.Root() / name;
  };
  const fs::path old = stray("other.ini.tmp~", std::chrono::minutes(5)),
                 fresh = stray("busy.ini.tmp~", std::chrono::minutes(0)),
                 foreign = stray("other.ini.saving~x", std::chrono::minutes(5));
  TKELIniFile ini(File());
  ini.WriteString("A", "x", "1");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_EQ(ReadAll(File()), "[A]\r\nx=1\r\n");
  EXPECT_FALSE(fs::exists(File().string() + ".tmp~"));
}

TEST_F(KELIniFileTest, ValuesRoundTripInTheirFixedForms) {
  TKELIniFile ini(File());
  // Values of at most 15 significant digits come back exactly; others to 15 digits.
  const double floats[] = {0, 1, -1, 0.1, 123456789012345.0, 1e20, 1e-5, 1.5e-7, -2.5e300};
  for (double f : floats) {
    ini.WriteFloat("F", "v", f);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "v", 42), f) << ini.ReadString("F", "v", "");
  }
  ini.WriteFloat("F", "third", 1.0 / 3);
  EXPECT_EQ(ini.ReadString("F", "third", ""), "0.333333333333333");
  struct TextCase { double value; const char* text; };
  for (const TextCase& c : {TextCase{0.5, "0.5"}, {1e20, "1E20"}, {1.5e-7, "1.5E-7"},
                            {0.0001, "0.0001"}, {0.00001, "1E-5"}, {100, "100"}, {-0.25, "-0.25"},
                            {123456789012345.0, "123456789012345"}, {1234567890123456.0, "1.23456789012346E15"}})
    EXPECT_EQ(FloatToTextGeneral(c.value), c.text);

  ini.WriteDateTime("D", "stamp", 46372.5);  // 2026-12-16 12:00
  EXPECT_EQ(ini.ReadString("D", "stamp", ""), "2026-12-16 12:00:00");
  EXPECT_DOUBLE_EQ(ini.ReadDateTime("D", "stamp", 0), 46372.5);
  ini.WriteDateTime("D", "midnight", 46372.0);
  EXPECT_EQ(ini.ReadString("D", "midnight", ""), "2026-12-16");
  ini.WriteDate("D", "date", 2.0);
  EXPECT_EQ(ini.ReadString("D", "date", ""), "1900-01-01");
  ini.WriteTime("D", "time", 0.75);
  EXPECT_EQ(ini.ReadString("D", "time", ""), "18:00:00");
  EXPECT_DOUBLE_EQ(ini.ReadTime("D", "time", 0), 0.75);

  ini.WriteString("D", "bad", "2026-02-30");
  EXPECT_DOUBLE_EQ(ini.ReadDate("D", "bad", -1), -1);
  EXPECT_DOUBLE_EQ(ini.ReadTime("D", "bad", -1), -1);
}

TEST_F(KELIniFileTest, FloatsIgnoreACommaLocale) {
  // Under a locale whose decimal separator is "," the file still holds ".".
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE"))
    GTEST_SKIP() << "no German locale on this machine";
  TKELIniFile ini(File());
  ini.WriteFloat("F", "v", 2.5);
  EXPECT_EQ(ini.ReadString("F", "v", ""), "2.5");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "v", 0), 2.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(KELIniFileTest, NonUtf8FilesReadAsWindows1252AndAreWrittenAsUtf8) {
  WriteAll(File(), "[S]\r\nName=Caf\xE9 \x80\r\n");
  TKELIniFile ini(File());
  EXPECT_EQ(ini.ReadString("S", "Name", ""), "Caf\xC3\xA9 \xE2\x82\xAC");
  ini.WriteString("S", "More", "x");
  EXPECT_EQ(ReadAll(File()), "[S]\r\nName=Caf\xC3\xA9 \xE2\x82\xAC\r\nMore=x\r\n");
}

TEST_F(KELIniFileTest, BatchWritesOnceAndAFailedWriteLosesNothingOnDisk) {
  TKELIniFile ini(File());
  ini.WriteString("S", "a", "1");
  {
    TKELIniFile::TUpdateBatch batch(ini);
    ini.WriteString("S", "b", "2");
    EXPECT_EQ(ReadAll(File()).find("b=2"), std::string::npos);
  }
  EXPECT_NE(ReadAll(File()).find("b=2"), std::string::npos);

  // A folder in the way of the temporary file makes the save fail: the old file stays whole.
  fs::create_directory(File().string() + ".tmp~");
  ini.WriteString("S", "c", "3");
  EXPECT_EQ(ReadAll(File()), "[S]\r\na=1\r\nb=2\r\n");
}

}  // namespace

namespace {

// The program's settings hold a secret: saved, they are readable by their owner alone, also
// when the file was there before with a wider mode; other files keep the usual mode.
TEST_F(KELIniFileTest, AnOwnerOnlyFileIsSavedReadableByItsOwnerAlone) {
  {
    std::ofstream(File()) << "[A]\r\nx=1\r\n";
  }
  fs::permissions(File(), fs::perms(0644));
  TKELIniFile secret(File());
  secret.SetOwnerOnly(true);
  secret.WriteString("MOX_LAN_Client", "SharedSecret", "s3cret");
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms(0777), fs::perms(0600));

  const fs::path other = env_.Root() / "other.ini";
  TKELIniFile plain(other);
  plain.WriteString("A", "x", "2");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(other).permissions() & fs::perms(0777), fs::perms(0644 & ~mask));
}

}  // namespace
