/*
 * Checks which changes in a folder signal a notification, how long the signal lasts and how
 * several notifications on one folder affect each other. Each test starts with a small media
 * folder, creates its notifications, then changes files and asks IsSignalled straight away, with
 * no waiting in between. A signal stays until Rearm, which clears what was already reported but
 * keeps what came later. The case tables run in sequence on one folder, so later cases build on
 * files left by earlier ones.
 */
#include "platform/FolderChangeNotification.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "PlatformTestSupport.h"

namespace fs = std::filesystem;
using platform::TFolderChangeNotification;

namespace {

// Replaces the contents by default; std::ios::app adds to them instead. The stream is closed on
// return, so the change is complete before the caller looks for a signal.
void Write(const fs::path& file, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream out(file, std::ios::binary | mode);
  out << text;
}

class FolderChangeNotificationTest : public ::testing::Test {
 protected:
  // These files exist before a test creates its notification, so making them does not count as a
  // change.
  void SetUp() override {
    folder = env.Root() / "media";
    fs::create_directories(folder / "sub");
    Write(folder / "clip.wav", "RIFF");
    Write(folder / "sub" / "deep.wav", "RIFF");
  }
  platform_test::TTestEnvironment env;
  fs::path folder;
};

// Signals is the answer expected after Change has been run on the watched folder.
struct TChangeCase {
  const char* Name;
  bool Signals;
  std::function<void(const fs::path&)> Change;
};

TEST_F(FolderChangeNotificationTest, SignalsChangesOfItsOwnFilesOnly) {
  // The order matters: the rename turns clip.wav into renamed.wav, which the delete case then
  // removes.
  const TChangeCase cases[] = {
      {"nothing", false, [](const fs::path&) {}},
      {"contents rewritten", true, [](const fs::path& f) { Write(f / "clip.wav", "RIFFdata"); }},
      {"appended (size)", true, [](const fs::path& f) { Write(f / "clip.wav", "more", std::ios::app); }},
      {"last-write time set", true,
       [](const fs::path& f) {
         // Moves the time one hour back without touching contents or size, so the timestamp alone
         // has to signal.
         fs::last_write_time(f / "clip.wav", fs::file_time_type::clock::now() - std::chrono::hours(1));
       }},
      {"file created", true, [](const fs::path& f) { Write(f / "new.wav", "x"); }},
      {"file renamed", true, [](const fs::path& f) { fs::rename(f / "clip.wav", f / "renamed.wav"); }},
      {"file deleted", true, [](const fs::path& f) { fs::remove(f / "renamed.wav"); }},
      {"file in a subfolder changed", false, [](const fs::path& f) { Write(f / "sub" / "deep.wav", "changed"); }},
      {"file in a subfolder created", false, [](const fs::path& f) { Write(f / "sub" / "other.wav", "x"); }},
  };
  for (const TChangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new notification for each case, so a signal left by the case before cannot carry over.
    TFolderChangeNotification notification(folder);
    ASSERT_TRUE(notification.IsValid());
    EXPECT_FALSE(notification.IsSignalled());
    c.Change(folder);
    EXPECT_EQ(notification.IsSignalled(), c.Signals);
  }
}

TEST_F(FolderChangeNotificationTest, StaysSignalledUntilRearmedAndKeepsLaterChanges) {
  TFolderChangeNotification notification(folder);
  Write(folder / "clip.wav", "one");
  EXPECT_TRUE(notification.IsSignalled());
  EXPECT_TRUE(notification.IsSignalled()) << "latched until re-armed";
  notification.Rearm();
  EXPECT_FALSE(notification.IsSignalled()) << "the change was reported once";

  // A change between the look and the re-arm is not swallowed by the re-arm.
  Write(folder / "clip.wav", "two");
  // This look reports "two"; "three" is written after it. The first Rearm below clears only what
  // was reported, so the signal stays on, and the second one clears "three".
  EXPECT_TRUE(notification.IsSignalled());
  Write(folder / "clip.wav", "three");
  notification.Rearm();
  EXPECT_TRUE(notification.IsSignalled());
  notification.Rearm();
  EXPECT_FALSE(notification.IsSignalled());
}

TEST_F(FolderChangeNotificationTest, AStructureNotificationSignalsNamesOnly) {
  // Again in sequence: the last case deletes the made.wav that the second one created.
  const TChangeCase cases[] = {
      {"contents rewritten", false, [](const fs::path& f) { Write(f / "clip.wav", "RIFFagain"); }},
      {"file created", true, [](const fs::path& f) { Write(f / "made.wav", "x"); }},
      {"subfolder renamed", true, [](const fs::path& f) { fs::rename(f / "sub", f / "moved"); }},
      {"file deleted", true, [](const fs::path& f) { fs::remove(f / "made.wav"); }},
  };
  for (const TChangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // This kind reacts to names appearing, changing or going away, subfolders included, but not to
    // new contents of an existing file.
    TFolderChangeNotification notification(folder, platform::TFolderChangeKind::Structure);
    ASSERT_TRUE(notification.IsValid());
    c.Change(folder);
    EXPECT_EQ(notification.IsSignalled(), c.Signals);
  }
}

TEST_F(FolderChangeNotificationTest, NotificationsOfOneFolderAreIndependent) {
  // Held by pointer so that it can be destroyed in mid-test while the other two live on.
  auto content = std::make_unique<TFolderChangeNotification>(folder);
  TFolderChangeNotification structure(folder, platform::TFolderChangeKind::Structure);
  TFolderChangeNotification other(folder);
  Write(folder / "clip.wav", "rewritten");
  EXPECT_TRUE(content->IsSignalled());
  EXPECT_FALSE(structure.IsSignalled());
  content->Rearm();
  EXPECT_TRUE(other.IsSignalled()) << "read through the first, counted for both";
  content.reset();  // the shared watch stays for the others
  // Only this one needs re-arming: structure was not signalled by the rewrite, so the new file is
  // its first change.
  other.Rearm();
  Write(folder / "new.wav", "x");
  EXPECT_TRUE(structure.IsSignalled());
  EXPECT_TRUE(other.IsSignalled());
}

TEST_F(FolderChangeNotificationTest, AFolderThatCannotBeWatchedIsNeverSignalled) {
  TFolderChangeNotification missing(folder / "gone");
  EXPECT_FALSE(missing.IsValid());
  EXPECT_FALSE(missing.IsSignalled());
  // Re-arming an invalid notification must do no harm, so callers need not check IsValid first.
  missing.Rearm();
  TFolderChangeNotification file(folder / "clip.wav");  // not a folder
  EXPECT_FALSE(file.IsValid());
  Write(folder / "clip.wav", "x");
  EXPECT_FALSE(file.IsSignalled());
}

}  // namespace
