/*
 * Builds real content files in a temporary environment, runs the favourites functions over them
 * and reads the resulting symbolic links back from disk. The fixture initialises the global
 * definitions before a test and frees the registry manager and the definitions after it. Two tests
 * look at links: one set made for whole content folders, and single shortcuts made on request. The
 * last test feeds the uninstall key of the registry and checks which installed folders are taken
 * from it.
 */
#include "explorer/Explorer_Favorites.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/Registry.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class FavoritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // env_ is a member, so it is already constructed when the definitions are initialised here.
    InitGlobaleDefinitionen();
    content_ = env_.Dir("data") / "Content";
  }
  void TearDown() override {
    // Both shut down while env_ still exists, as members are destroyed after TearDown.
    FreeGlobalRegistryManager();
    FinalizeGlobaleDefinitionen();
  }
  // Makes the parent folders first, so a test can name a file at any depth, and returns the full
  // path for comparing link targets.
  fs::path Content(const std::string& name) {
    const fs::path p = content_ / name;
    fs::create_directories(p.parent_path());
    WriteAll(p, "x");
    return p;
  }
  // Every link below folder (any depth), as folder-relative path -> target.
  std::set<std::string> Links(const fs::path& folder) {
    // A set makes the comparison independent of the directory order and shows surplus links as
    // well as missing ones.
    std::set<std::string> links;
    std::error_code ec;
    // The error code overloads turn a missing folder into an empty set instead of an exception.
    // The iterator does not follow directory links by default, so a link to a folder is recorded
    // but not descended into.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_symlink()) links.insert(it->path().lexically_relative(folder).string() + " -> " + fs::read_symlink(it->path()).string());
    return links;
  }

  TTempEnvironment env_;
  fs::path content_;
};

TEST_F(FavoritesTest, InstalledProjectsMacrosAndImagesAreLinkedOnceAndDeadLinksGo) {
  const fs::path show = Content("Shows/Opening.MOX_Project_ORVEL");
  const fs::path deep = Content("1/2/3/4/5/6/TooDeep.MOX_Project_ORVEL");
  const fs::path macro = Content("MOX Macros/Fade.MOX_Macro");
  const fs::path shows = Content("MOX Macros/Shows/Intro.MOX_Macro");
  const fs::path image = Content("MOX Images/Backs/Stars.png");
  Content("Elsewhere/NotLinked.png");  // pictures only under "MOX Images"
  const fs::path root = FavoritesPath();
  // The second folder lies inside the first, so Stars.png can be reached through both and must
  // still give one link.
  const std::set<fs::path> folders = {content_, content_ / "MOX Images"};

  SetUpFavorites(folders);
  for (const char* folder : {"Projects", "Macros", "Images", "Sounds", "Tools", "Images/MOX Images"})
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  EXPECT_EQ(fs::read_symlink(root / "Projects" / ProjectsPath.filename()), ProjectsPath.lexically_normal());
  // Looks for one entry instead of comparing the whole set, as Projects also holds the link to
  // ProjectsPath. The project's own subfolder "Shows" is not kept in the link's place.
  EXPECT_TRUE(Links(root / "Projects").count("Opening.MOX_Project_ORVEL -> " + show.string()));
  EXPECT_FALSE(fs::is_symlink(root / "Projects" / deep.filename())) << "six levels down";
  // Macros keep their path below "MOX Macros": "MOX Macros/Shows/Intro.MOX_Macro" is linked as
  // "Shows/Intro.MOX_Macro".
  EXPECT_EQ(Links(root / "Macros"), (std::set<std::string>{"Fade.MOX_Macro -> " + macro.string(),
                                                           "Shows/Intro.MOX_Macro -> " + shows.string(),
                                                           MacrosPath.filename().string() + " -> " + MacrosPath.string()}));
  EXPECT_EQ(Links(root / "Images/MOX Images"), (std::set<std::string>{"Backs/Stars.png -> " + image.string()}));

  // A link kept anywhere in the projects favourites counts; the file is not linked again.
  fs::create_directories(root / "Projects/Mine");
  // The link changes both folder and name, so it can be recognised by its target alone.
  fs::rename(root / "Projects/Opening.MOX_Project_ORVEL", root / "Projects/Mine/Opening link");
  SetUpFavorites(folders);
  EXPECT_FALSE(fs::is_symlink(root / "Projects/Opening.MOX_Project_ORVEL"));
  // A linked file that went takes its link with it.
  fs::remove(show);
  fs::remove(macro);
  SetUpFavorites(folders);
  // is_symlink does not follow the link: a dead link left behind would still answer true.
  EXPECT_FALSE(fs::is_symlink(root / "Projects/Mine/Opening link"));
  EXPECT_FALSE(fs::is_symlink(root / "Macros/Fade.MOX_Macro"));
  EXPECT_TRUE(fs::is_symlink(root / "Macros/Shows/Intro.MOX_Macro"));
}

TEST_F(FavoritesTest, AShortcutGoesIntoTheFolderOrTheFolderOfAFileAndReplacesItsNamesake) {
  const fs::path a = Content("one/clip.avi");
  // Same file name as the first source, so the two shortcuts compete for one link name.
  const fs::path b = Content("two/clip.avi");
  const fs::path target = env_.Dir("data") / "Target";
  fs::create_directories(target);
  WriteAll(target / "file.txt", "x");
  EXPECT_TRUE(CreateShortcutInFolder(a, target));
  // The target is a file, so the link goes beside it, where it replaces the one that pointed to
  // the first clip.
  EXPECT_TRUE(CreateShortcutInFolder(b, target / "file.txt"));
  EXPECT_EQ(fs::read_symlink(target / "clip.avi"), b);
  EXPECT_FALSE(CreateShortcutInFolder(content_ / "missing.avi", target));
}

TEST_F(FavoritesTest, InstalledPackagesOfTheUninstallKeyAddTheirFoldersButNotTheDocumentation) {
  const std::string uninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  // A key counts when it names a MOX package, but either spelling of the documentation rules it
  // out, even when "MOX Samples" stands in the same name.
  struct {
    const char* Key;
    const char* Folder;  // made when set
    bool Found;
  } const cases[] = {
      {"MOX Projects Vol. 1_is1", "vol1", true},
      {"MOX Documentation_is1", "docs", false},
      {"MOX Dokumentation_is1", "doku", false},
      {"MOX Documentation and MOX Samples", "both", false},
      {"Other product_is1", "other", false},
      {"MOX Images_is1", nullptr, false},  // its folder is gone
  };
  for (const auto& c : cases) {
    platform::TRegistryKey key(platform::THive::LocalMachine, uninstall + c.Key, true, false);
    // The entry without a folder still gets a path written to its key, but nothing is created
    // there, so it must be left out.
    const fs::path folder = content_ / (c.Folder ? c.Folder : "missing");
    if (c.Folder) fs::create_directories(folder);
    key.WriteString("Inno Setup: App Path", folder.string());
  }
  const std::set<fs::path> folders = InstalledContentFolders();
  for (const auto& c : cases)
    EXPECT_EQ(folders.count(content_ / (c.Folder ? c.Folder : "missing")), c.Found ? 1u : 0u) << c.Key;
}

}  // namespace
