/*
 * Checks where the platform layer places its folders and how it names files in them. Most tests
 * change an environment variable or put something on disk under env_.Root(), then compare the
 * returned path with the expected one. The later tests cover private folders, which must belong to
 * the user, be real directories and carry mode 0700. The last one turns arbitrary names into file
 * names and needs no environment.
 */
#include "platform/PlatformPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "PlatformTestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform_test::PlatformTest;

TEST_F(PlatformTest, ProgramFilePathIsTheRunningBinaryUnlessOverridden) {
  EXPECT_EQ(platform::ProgramFilePath(), fs::read_symlink("/proc/self/exe"));
  platform::SetProgramFilePath("/opt/show/bin/server");
  EXPECT_EQ(platform::ProgramFilePath(), fs::path("/opt/show/bin/server"));
  // An empty path clears the override, so the next call reads the running binary's link again.
  platform::SetProgramFilePath({});
  EXPECT_EQ(platform::ProgramFilePath(), fs::read_symlink("/proc/self/exe"));
}

// XDG variables count only when absolute; otherwise the folder lies under HOME.
TEST_F(PlatformTest, ConfigAndDataFoldersFollowXdgOrHome) {
  const fs::path home = env_.Root() / "home";
  struct TCase {
    const char* variable;
    std::optional<std::string> value;
    fs::path (*folder)();
    fs::path expected;
  };
  const TCase cases[] = {
      {"XDG_CONFIG_HOME", (env_.Root() / "cfg").string(), &platform::UserConfigFolder, env_.Root() / "cfg"},
      {"XDG_CONFIG_HOME", std::string("relative/cfg"), &platform::UserConfigFolder, home / ".config"},
      {"XDG_CONFIG_HOME", std::string(), &platform::UserConfigFolder, home / ".config"},
      {"XDG_CONFIG_HOME", std::nullopt, &platform::UserConfigFolder, home / ".config"},
      {"XDG_DATA_HOME", (env_.Root() / "dat").string(), &platform::UserDataFolder, env_.Root() / "dat"},
      {"XDG_DATA_HOME", std::string("relative/dat"), &platform::UserDataFolder, home / ".local/share"},
      {"XDG_DATA_HOME", std::nullopt, &platform::UserDataFolder, home / ".local/share"},
  };
  for (const TCase& c : cases) {
    // An empty optional stands for a variable that is not set, which is a different case from one
    // set to an empty string; both must lead to the HOME folder.
    env_.SetEnv(c.variable, c.value);
    EXPECT_EQ(c.folder(), c.expected) << c.variable << "=" << c.value.value_or("(unset)");
  }
}

TEST_F(PlatformTest, TempFolderIsTmpdirOnlyWhenItIsAFolder) {
  const fs::path file = env_.Root() / "plain_file";
  std::ofstream(file) << "x";
  // A folder is taken as it is; a plain file, a missing path and an unset variable fall back to
  // /tmp.
  const std::pair<std::optional<std::string>, fs::path> cases[] = {
      {env_.Root().string(), env_.Root()},
      {file.string(), "/tmp"},
      {(env_.Root() / "missing").string(), "/tmp"},
      {std::nullopt, "/tmp"},
  };
  for (const auto& [value, expected] : cases) {
    env_.SetEnv("TMPDIR", value);
    EXPECT_EQ(platform::SystemTempFolder(), expected) << value.value_or("(unset)");
  }
}

TEST_F(PlatformTest, DocumentsFolderHonoursUserDirsFile) {
  const fs::path home = env_.Root() / "home";
  EXPECT_EQ(platform::UserDocumentsFolder(), home / "Documents");
  fs::create_directories(home / "Papers");
  // Written after the first query, so the second one passes only if the file is looked up again
  // and not remembered from before. $HOME inside the quotes has to be expanded.
  std::ofstream(env_.Root() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(platform::UserDocumentsFolder(), home / "Papers");
}

// Uses lstat, so a link would report its own mode and not its target's. The mask keeps the
// permission, set-id and sticky bits and drops the file type.
mode_t ModeOf(const fs::path& folder) {
  struct stat info {};
  EXPECT_EQ(lstat(folder.c_str(), &info), 0) << folder;
  return info.st_mode & 07777;
}

TEST_F(PlatformTest, RuntimeFolderIsPrivateAndMadeOnDemand) {
  const fs::path expected = env_.Root() / "runtime" / "Orvel_server";
  // Shows that the call below makes the folder, and not the test's set-up.
  EXPECT_FALSE(fs::exists(expected));
  EXPECT_EQ(platform::RuntimeFolder(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(ModeOf(expected), 0700u);

  // Without XDG_RUNTIME_DIR the per-user folder in /tmp, which other runs share.
  env_.SetEnv("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path shared = "/tmp/Orvel_server-" + std::to_string(getuid());
  EXPECT_EQ(platform::RuntimeFolder(), shared);
  EXPECT_EQ(ModeOf(shared), 0700u);
}

// The /tmp folder may have been planted by another user; test the checks on a private copy.
TEST_F(PlatformTest, PrivateFolderInSharedPlaceRefusesForeignOrLinkedFolders) {
  const fs::path target = env_.Root() / "target";
  fs::create_directories(target);
  const fs::path link = env_.Root() / "link";
  fs::create_directory_symlink(target, link);
  const fs::path file = env_.Root() / "file";
  std::ofstream(file) << "x";
  // The link is refused although it points to a proper folder of the same user; a check that
  // followed links would accept it.
  for (const fs::path& refused : {link, file})
    EXPECT_THROW(platform::detail::EnsurePrivateFolder(refused, true), std::runtime_error) << refused;

  const fs::path wide = env_.Root() / "wide";
  fs::create_directories(wide);
  // Set by chmod because the mode of a newly made folder depends on the umask. A folder of the
  // user's own that is too open is narrowed to 0700, not refused.
  chmod(wide.c_str(), 0777);
  platform::detail::EnsurePrivateFolder(wide, true);
  EXPECT_EQ(ModeOf(wide), 0700u);

  if (geteuid() == 0) {  // only root can hand a folder to another user
    const fs::path foreign = env_.Root() / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_THROW(platform::detail::EnsurePrivateFolder(foreign, true), std::runtime_error);
  }
}

TEST(RuntimeFileName, KeepsNamesDistinctAndSafe) {
  // The two long names differ only in their 400th character, so simply cutting them to the 200
  // allowed would make them collide.
  const std::string longA(400, 'a');
  const std::string longB = std::string(399, 'a') + "b";
  // "a/b", "a_b" and "a%2Fb" catch a scheme that replaces the slash without also escaping its own
  // replacement.
  const std::string names[] = {"a/b", "a_b", "a%2Fb", "a\\b", "", ".", "..", "Global\\Orvel server", longA, longB};
  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::string file = platform::detail::RuntimeFileName(name);
    EXPECT_TRUE(seen.insert(file).second) << "collision for " << name;
    EXPECT_EQ(file.find('/'), std::string::npos) << name;
    EXPECT_FALSE(file.empty() || file[0] == '.') << name;
    EXPECT_LE(file.size(), 200u) << name;
  }
  EXPECT_EQ(platform::detail::RuntimeFileName("Orvel-server_1.0"), "Orvel-server_1.0");
}

}  // namespace
