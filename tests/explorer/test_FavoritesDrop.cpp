// Dragging and dropping onto the favourites: the effect table and the drops themselves on
// real files, a real program link included.
#include "explorer/FavoritesDrop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Lays out a favourites root and a media folder outside it, with a link for each kind of drop
// target: file, folder, program and missing target.
class FavoritesDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = env_.Dir("favorites");
    outside_ = env_.Dir("media");
    fs::create_directories(root_ / "Projects");
    fs::create_directories(outside_);
    WriteAll(root_ / "inner.wav", "i");
    WriteAll(outside_ / "clip.wav", "c");
    fs::create_symlink(outside_ / "clip.wav", root_ / "clip link");
    fs::create_symlink(outside_, root_ / "Media");
    // Stays empty because it is never started; the effect table just asks what a drop on its link
    // would do.
    WriteAll(outside_ / "player.exe", "");
    fs::create_symlink(outside_ / "player.exe", root_ / "Player");
    // Creating a symbolic link does not need its target to exist, which gives the unreadable link.
    fs::create_symlink(outside_ / "gone", root_ / "Broken");
  }
  TTempEnvironment env_;
  fs::path root_, outside_;
};

TEST_F(FavoritesDropTest, TheDragOverEffectFollowsTheTable) {
  using E = TFavoriteDropEffect;
  const fs::path folder = root_ / "Projects";
  // On a folder, a link moves by default while a plain inner file is copied, and Ctrl, Shift or
  // Alt change that. An item from outside is linked even with Shift held. On anything that is not
  // a folder the target decides: program links and unreadable links take a copy, the rest refuse.
  struct {
    const char* Name;
    fs::path Target, Item;
    Qt::KeyboardModifiers Keys;
    E Effect;
  } const cases[] = {
      {"a link onto a folder moves", folder, root_ / "clip link", Qt::NoModifier, E::Move},
      {"a link with Ctrl is copied", folder, root_ / "clip link", Qt::ControlModifier, E::Copy},
      {"an inner item is copied", folder, root_ / "inner.wav", Qt::NoModifier, E::Copy},
      {"an inner item with Shift moves", folder, root_ / "inner.wav", Qt::ShiftModifier, E::Move},
      {"an inner item with Alt is linked", folder, root_ / "inner.wav", Qt::AltModifier, E::Link},
      {"an item from outside is linked", folder, outside_ / "clip.wav", Qt::ShiftModifier, E::Link},
      {"onto a program link: copy", root_ / "Player", outside_ / "clip.wav", Qt::NoModifier, E::Copy},
      {"onto an unreadable link: copy", root_ / "Broken", outside_ / "clip.wav", Qt::NoModifier, E::Copy},
      {"onto a link to a folder: nothing", root_ / "Media", outside_ / "clip.wav", Qt::NoModifier, E::None},
      {"onto a link to a file: nothing", root_ / "clip link", outside_ / "clip.wav", Qt::NoModifier, E::None},
      {"onto a file: nothing", root_ / "inner.wav", outside_ / "clip.wav", Qt::NoModifier, E::None},
  };
  for (const auto& c : cases) EXPECT_EQ(FavoriteDragOverEffect(c.Target, c.Item, root_, c.Keys), c.Effect) << c.Name;
}

TEST_F(FavoritesDropTest, DropsCopyMoveAndLinkIntoTheFolder) {
  const fs::path folder = root_ / "Projects";
  // The return value is the path of the item made in the folder.
  EXPECT_EQ(DropOnFavorite(folder, {root_ / "inner.wav"}, TFavoriteDropEffect::Copy), folder / "inner.wav");
  EXPECT_TRUE(fs::exists(root_ / "inner.wav"));
  EXPECT_EQ(DropOnFavorite(folder, {root_ / "clip link"}, TFavoriteDropEffect::Move), folder / "clip link");
  EXPECT_TRUE(fs::is_symlink(folder / "clip link"));
  // symlink_status asks about the link itself, where a plain exists would follow it to the clip.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "clip link")));
  // With several sources the first one's new path is returned, though both are linked; the folder
  // gets a link named after its last path part.
  const fs::path made = DropOnFavorite(folder, {outside_ / "clip.wav", outside_}, TFavoriteDropEffect::Link);
  EXPECT_EQ(made, folder / "clip.wav");
  EXPECT_EQ(fs::read_symlink(folder / "clip.wav"), outside_ / "clip.wav");
  EXPECT_EQ(fs::read_symlink(folder / "media"), outside_);
  // Nothing dropped, or no effect, gives an empty path.
  EXPECT_TRUE(DropOnFavorite(folder, {}, TFavoriteDropEffect::Copy).empty());
  EXPECT_TRUE(DropOnFavorite(folder, {outside_ / "clip.wav"}, TFavoriteDropEffect::None).empty());
}

TEST_F(FavoritesDropTest, ALinkToAProgramGetsTheDroppedFilesAsArguments) {
  const fs::path script = outside_ / "record.sh";
  const fs::path out = outside_ / "arguments.txt";
  // Prints one argument per line into a side file and then renames it within the same folder, so
  // the waiting loop cannot see a half written result.
  WriteAll(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (outside_ / "partial").string() + "\"\nmv \"" +
                       (outside_ / "partial").string() + "\" \"" + out.string() + "\"\n");
  // Without the execute bit the script could not be started.
  fs::permissions(script, fs::perms::owner_all);
  fs::create_symlink(script, root_ / "Recorder");
  ASSERT_TRUE(IsProgramLink(root_ / "Recorder"));
  // Spaces, a semicolon and a command substitution would be split or expanded if a shell read the
  // name; it has to arrive as one unchanged argument.
  const fs::path odd = outside_ / "a file; with $(shell) words.wav";
  WriteAll(odd, "x");
  DropOnFavorite(root_ / "Recorder", {outside_ / "clip.wav", odd}, TFavoriteDropEffect::Copy);
  // The program runs on its own: its file appears whole once it has run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 10 ms and gives up after 20 seconds, so a program that does not start fails the
  // test instead of hanging it.
  while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(ReadAll(out), (outside_ / "clip.wav").string() + "\n" + odd.string() + "\n") << "no shell between";
}

}  // namespace
