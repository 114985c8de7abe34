/*
 * Tests a registry kept in text files, one per hive, through key objects and a few free functions.
 * Tests write through one key and read back through another, or through the hive file's text, so
 * they pin the file format as well as the calls. Several key objects may refer to the same key at
 * once and must see each other's changes. The last test does the same across two processes.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "PlatformTestSupport.h"
#include "platform/PlatformPaths.h"

namespace {

using platform::THive;
using platform::TRegistryKey;
using platform_test::TChildProcess;
using platform_test::TPipe;
using Names = std::vector<std::string>;

constexpr THive kUser = THive::CurrentUser;

// Adds direct access to a hive's file, so tests can check the exact text written or plant text
// that the key class would not produce.
class RegistryTest : public platform_test::PlatformTest {
 protected:
  // Binary mode keeps line ends as they are. A missing file gives an empty string.
  static std::string HiveText(THive hive = kUser) {
    std::ifstream file(platform::HiveFilePath(hive), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Makes the folder first, since a test may plant a hive before anything else has created it.
  static void WriteHiveText(const std::string& text, THive hive = kUser) {
    std::filesystem::create_directories(platform::RegistryFolder());
    std::ofstream(platform::HiveFilePath(hive), std::ios::binary) << text;
  }
};

TEST_F(RegistryTest, FolderAndHiveFiles) {
  EXPECT_EQ(platform::HiveFilePath(THive::LocalMachine), env_.Root() / "registry" / "HKEY_LOCAL_MACHINE.reg");
  // An empty path drops the test folder, and the default place under the config folder applies.
  platform::SetRegistryFolderForTests({});
  EXPECT_EQ(platform::RegistryFolder(), env_.Root() / "config" / "Orvel_server" / "Registry");
  EXPECT_EQ(platform::HiveFilePath(THive::ClassesRoot).filename(), "HKEY_CLASSES_ROOT.reg");
  EXPECT_EQ(platform::HiveFilePath(kUser).filename(), "HKEY_CURRENT_USER.reg");
}

TEST_F(RegistryTest, OpeningAMissingKeyFailsUnlessCreatedWithItsParents) {
  // The two flags are "create" and "read only", in that order.
  EXPECT_FALSE(TRegistryKey(kUser, "Software\\Orvel\\Server", false, false).IsOpen());
  EXPECT_FALSE(platform::RegistryKeyExists(kUser, "Software"));
  EXPECT_FALSE(std::filesystem::exists(platform::HiveFilePath(kUser))) << "a failed open must not write";

  // The leading backslash is not part of the key's path; Path() returns it without.
  TRegistryKey key(kUser, "\\Software\\Orvel\\Server", true, false);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_EQ(key.Path(), "Software\\Orvel\\Server");
  for (const char* path : {"Software", "software\\ORVEL", "Software\\Orvel\\Server", "\\Software\\Orvel"})
    EXPECT_TRUE(platform::RegistryKeyExists(kUser, path)) << path;
  EXPECT_TRUE(TRegistryKey(kUser, "SOFTWARE\\orvel\\server", false, true).IsOpen());
  EXPECT_FALSE(platform::RegistryKeyExists(THive::LocalMachine, "Software")) << "hives are separate";
  EXPECT_EQ(TRegistryKey(kUser, "Software", false, true).GetKeyNames(), Names{"Orvel"});
  EXPECT_TRUE(key.GetValueNames().empty());
}

TEST_F(RegistryTest, LookUpIgnoresCaseAndKeepsTheFirstSpelling) {
  TRegistryKey key(kUser, "Software\\Orvel", true, false);
  ASSERT_TRUE(key.WriteString("LastProject", "show.oxp"));
  // Another spelling of the same name replaces the data but not the stored name, so one value
  // remains.
  ASSERT_TRUE(key.WriteString("LASTPROJECT", "other.oxp"));
  EXPECT_EQ(key.ReadString("lastproject"), "other.oxp");
  EXPECT_EQ(key.GetValueNames(), Names{"LastProject"});

  TRegistryKey sub(kUser, "SOFTWARE\\orvel\\Sub", true, false);
  ASSERT_TRUE(sub.IsOpen());
  EXPECT_EQ(TRegistryKey(kUser, "software", false, true).GetKeyNames(), Names{"Orvel"});
  EXPECT_EQ(key.GetKeyNames(), Names{"Sub"});
  // The new key's header uses the parents' first spelling, not the "SOFTWARE\\orvel" it was opened
  // with.
  EXPECT_NE(HiveText().find("[Software\\Orvel\\Sub]"), std::string::npos) << HiveText();

  // A name that is only a prefix of a stored one must not match.
  EXPECT_FALSE(key.ReadString("LastProjec"));
  EXPECT_FALSE(key.ValueExists("Missing"));
  EXPECT_TRUE(key.ValueExists("LASTproject"));
}

TEST_F(RegistryTest, ValuesKeepCreationOrder) {
  TRegistryKey key(kUser, "Order", true, false);
  for (const char* name : {"c", "a", "b"}) ASSERT_TRUE(key.WriteString(name, "1"));
  ASSERT_TRUE(key.WriteString("A", "2"));  // rewriting keeps the place
  EXPECT_EQ(key.GetValueNames(), (Names{"c", "a", "b"}));
  ASSERT_TRUE(key.DeleteValue("a"));
  EXPECT_FALSE(key.DeleteValue("a"));
  ASSERT_TRUE(key.WriteString("a", "3"));  // made again: now the newest
  EXPECT_EQ(key.GetValueNames(), (Names{"c", "b", "a"}));
}

TEST_F(RegistryTest, OddNamesAndValuesSurviveTheFile) {
  struct TCase {
    std::string name, value, line;  // line: how it must appear in the file, when given
  };
  // The file needs escapes where a character would change how a line is read: "=", "%", line
  // breaks, a leading "[" and a name that is just "@". A bare "@" before "=" marks the value with
  // the empty name, so a value really called "@" becomes "%40". "@home" needs no escape, and
  // blanks at either end are kept.
  const TCase cases[] = {
      {"", "default value", "@=default value"},
      {"@", "at sign", "%40=at sign"},
      {"a=b", "x=y", "a%3Db=x%3Dy"},
      {"100%", "%41 stays literal", "100%25=%2541 stays literal"},
      {"multi\nline", "one\r\ntwo\n", "multi%0Aline=one%0D%0Atwo%0A"},
      {"[section]", "not a key", "%5Bsection]=not a key"},
      {"@home", "@", "@home=@"},
      {" spaced ", "  both ends  ", " spaced =  both ends  "},
      {"Größe ✓", "日本語 ünïcödé", "Größe ✓=日本語 ünïcödé"},
      {"empty", "", "empty="},
  };
  // In a header only "%" is escaped here, giving "[Odd]Key=%25\\child]". The reader therefore has
  // to end the key's path at the last "]", not the first.
  TRegistryKey key(kUser, "Odd]Key=%\\child", true, false);
  for (const TCase& c : cases) ASSERT_TRUE(key.WriteString(c.name, c.value)) << c.name;

  const std::string text = HiveText();
  TRegistryKey reopened(kUser, "odd]key=%\\CHILD", false, true);
  ASSERT_TRUE(reopened.IsOpen());
  Names expectedNames;
  for (const TCase& c : cases) {
    EXPECT_EQ(reopened.ReadString(c.name), c.value) << c.name;
    // The line breaks on both sides make this match a whole line and not a part of a longer one.
    EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << c.line << "\n" << text;
    expectedNames.push_back(c.name);
  }
  EXPECT_EQ(reopened.GetValueNames(), expectedNames);
  EXPECT_NE(text.find("[Odd]Key=%25\\child]\n"), std::string::npos) << text;
}

TEST_F(RegistryTest, DeleteKeyOnlyWhenItExistsWithoutSubKeys) {
  ASSERT_TRUE(TRegistryKey(kUser, "Parent\\Child", true, false).WriteString("v", "1"));
  EXPECT_FALSE(platform::RegistryDeleteKey(kUser, "Parent"));
  EXPECT_FALSE(platform::RegistryDeleteKey(kUser, "Parent\\Missing"));
  // The empty path names the hive's root, which cannot be deleted.
  EXPECT_FALSE(platform::RegistryDeleteKey(kUser, ""));
  EXPECT_TRUE(platform::RegistryDeleteKey(kUser, "PARENT\\child"));
  EXPECT_FALSE(platform::RegistryKeyExists(kUser, "Parent\\Child"));
  EXPECT_TRUE(platform::RegistryKeyExists(kUser, "Parent"));
  // Works now because the child is gone; the same call failed above.
  EXPECT_TRUE(platform::RegistryDeleteKey(kUser, "Parent"));
  EXPECT_FALSE(platform::RegistryKeyExists(kUser, "Parent"));
}

TEST_F(RegistryTest, ReadOnlyAndDeletedKeysRefuseWrites) {
  TRegistryKey writer(kUser, "Settings", true, false);
  ASSERT_TRUE(writer.WriteString("Volume", "80"));
  TRegistryKey reader(kUser, "Settings", false, true);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_FALSE(reader.WriteString("Volume", "10"));
  EXPECT_FALSE(reader.WriteString("New", "x"));
  EXPECT_FALSE(reader.DeleteValue("Volume"));
  // Both the data and the list of names are checked, so a refused write must leave no trace.
  EXPECT_EQ(reader.ReadString("Volume"), "80");
  EXPECT_EQ(reader.GetValueNames(), Names{"Volume"});

  // Deleted by someone else meanwhile: a write must not bring the key back.
  ASSERT_TRUE(platform::RegistryDeleteKey(kUser, "Settings"));
  EXPECT_FALSE(writer.WriteString("Volume", "90"));
  EXPECT_FALSE(platform::RegistryKeyExists(kUser, "Settings"));
  EXPECT_FALSE(writer.ReadString("Volume"));

  // Calls on a key that did not open fail quietly: writes return false and reads return no value.
  TRegistryKey closed(kUser, "Missing", false, false);
  EXPECT_FALSE(closed.WriteString("a", "b"));
  EXPECT_FALSE(closed.ReadString("a"));
}

TEST_F(RegistryTest, MalformedLinesAreSkippedAndDroppedOnTheNextWrite) {
  // "[Broken" has no closing bracket, so it ends the section before it and "Lost" belongs to no
  // key, not to "Good". "[good]" later continues the first section: "Second" is added, and "Name"
  // gets the later value but keeps its first place. "%zz" is not a valid escape and stays as text.
  WriteHiveText(
      "\xEF\xBB\xBF"
      "orphan=before any key\r\n"
      "[Good]\r\n"
      "Name=Value\r\n"
      "no equals sign here\n"
      "Percent=50%zz\n"
      "\n"
      "[Broken\n"
      "Lost=belongs to no key\n"
      "[Deep\\Nested\\Key]\n"
      "Inner=1\n"
      "[good]\n"
      "Second=2\n"
      "Name=later wins\n");
  TRegistryKey good(kUser, "Good", false, false);
  ASSERT_TRUE(good.IsOpen());
  EXPECT_EQ(good.GetValueNames(), (Names{"Name", "Percent", "Second"}));
  EXPECT_EQ(good.ReadString("Name"), "later wins");
  EXPECT_EQ(good.ReadString("Percent"), "50%zz");
  EXPECT_FALSE(platform::RegistryKeyExists(kUser, "Broken"));
  EXPECT_TRUE(platform::RegistryKeyExists(kUser, "Deep\\Nested")) << "parents of a key exist";
  EXPECT_EQ(TRegistryKey(kUser, "Deep\\Nested\\Key", false, true).ReadString("Inner"), "1");

  // A single write stores the whole hive anew from what was understood, which is why the skipped
  // lines vanish and the other keys stay.
  ASSERT_TRUE(good.WriteString("Added", "3"));
  const std::string text = HiveText();
  EXPECT_EQ(text.find("orphan"), std::string::npos) << text;
  EXPECT_EQ(text.find("Lost"), std::string::npos) << text;
  EXPECT_EQ(TRegistryKey(kUser, "Good", false, true).GetValueNames(), (Names{"Name", "Percent", "Second", "Added"}));
  EXPECT_EQ(TRegistryKey(kUser, "Deep\\Nested\\Key", false, true).ReadString("Inner"), "1");
}

TEST_F(RegistryTest, ConcurrentWritersInTwoProcessesLoseNothing) {
  ASSERT_TRUE(TRegistryKey(kUser, "Shared", true, false).IsOpen());
  constexpr int kValuesEach = 50;
  // Builds a child's body. It reports ready, waits for the go and then writes its 50 values; exit
  // code 1 means a wrong signal and 2 a failed write.
  auto writer = [](char prefix) {
    return [prefix](const TPipe& toParent, const TPipe& fromParent) {
      toParent.Send('r');
      if (fromParent.Receive() != 'g') return 1;
      TRegistryKey key(kUser, "Shared", false, false);
      for (int i = 0; i < kValuesEach; ++i)
        if (!key.WriteString(prefix + std::to_string(i), std::to_string(i))) return 2;
      return 0;
    };
  };
  TChildProcess first(writer('a'));
  TChildProcess second(writer('b'));
  // Both children are waited for before either may start, so their writes are likely to overlap.
  // If a write did not read and store the hive as one locked step, one process would overwrite the
  // other's values.
  ASSERT_EQ(first.Receive(), 'r');
  ASSERT_EQ(second.Receive(), 'r');
  first.Send('g');
  second.Send('g');
  EXPECT_EQ(first.Join(), 0);
  EXPECT_EQ(second.Join(), 0);

  TRegistryKey key(kUser, "Shared", false, true);
  // 50 values from each process make 100; the prefixes keep the names apart.
  EXPECT_EQ(key.GetValueNames().size(), 2u * kValuesEach);
  for (char prefix : {'a', 'b'})
    for (int i = 0; i < kValuesEach; ++i)
      EXPECT_EQ(key.ReadString(prefix + std::to_string(i)), std::to_string(i)) << prefix << i;
}

}  // namespace
