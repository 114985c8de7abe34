// A project file opens in a timeline: its tracks of registered classes, their settings, the
// view, the area, the header width and its commands where the mapping puts them.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "editor/MouseEditingSupport.h"
#include "project/MehrSpur_Projekt.h"
#include "support/ProjectFiles.h"
#include "support/TestFiles.h"

using namespace timelinetest;
namespace fs = std::filesystem;

namespace {

class TimelineProjectTest : public DocumentTimelineTest {
 protected:
  void SetUp() override {
    DocumentTimelineTest::SetUp();
    sheet_->show();
  }
  bool Open(const std::string& fixture) {
    const fs::path file = env_.Dir("data") / fixture;
    fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "editor" / fixture, file, fs::copy_options::overwrite_existing);
    const bool loaded = OpenProjectDocument(project_, list_.get(), file, control_);
    Settle();
    return loaded;
  }
};

TEST_F(TimelineProjectTest, AFixtureProjectOpensInTheTimeline) {
  ASSERT_TRUE(Open("timeline_v4_97.MOX_Project_ORVEL"));
  // The tracks of registered classes, in the file's order; the unknown class is left out.
  ASSERT_EQ(control_->GetTrackCount(), 4);
  EXPECT_EQ(control_->GetTrack(0)->SpurClass().ClassName(), "TCustomSpurControl");
  EXPECT_EQ(control_->GetTrack(1)->GetTrackAddress(), 0);
  EXPECT_EQ(control_->GetTrack(2)->GetTrackAddress(), 2);
  EXPECT_EQ(control_->GetTrackPanel(1)->height(), 40);
  EXPECT_EQ(control_->GetTrackPanel(2)->height(), 60);
  auto* sub = dynamic_cast<TTestSubTracksSpurControl*>(control_->GetTrack(3));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetTrackAddress(), 1);
  EXPECT_FALSE(sub->Settings()->IsSubTrackVisible(1));
  EXPECT_EQ(control_->GetHeaderWidth(), 180);
  // The whole project in view, the area and the locator as the file and the loader set them.
  EXPECT_EQ(control_->GetMax(), 60 * kSecond);
  EXPECT_EQ(control_->GetViewStart(), 0);
  EXPECT_EQ(control_->GetViewLength(), 60 * kSecond);
  EXPECT_EQ(control_->GetAreaStart(), 10 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 15 * kSecond);
  EXPECT_EQ(control_->GetLocator(), 0);
  // Projects open locked; this one has no password, so unlocking asks nothing.
  EXPECT_EQ(control_->GetEditMode(), 0);
  control_->SetEditMode(1);
  EXPECT_EQ(control_->GetEditMode(), 1);
  EXPECT_EQ(project_->CommandStore().CommandCount(), 4);

  // The commands are drawn where the mapping says, on their own tracks.
  control_->SetViewLengthAndStart(10 * kSecond, 0);
  control_->InvalidateTracks(false, false);
  Settle();
  const QImage image = control_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  auto pixel = [&](TCustomSpurControl* track, int x, int y) {
    return image.pixelColor(track->mapTo(control_, QPoint(x, y)));
  };
  TCustomSpurControl* first = control_->GetTrack(1);
  TCustomSpurControl* second = control_->GetTrack(2);
  const QColor magenta(255, 0, 255);
  const int32_t a1 = first->TimeToPixel(false, 2 * kSecond), a2 = first->TimeToPixel(false, 3 * kSecond);
  EXPECT_NE(pixel(first, a1 - 1, 0), magenta);
  EXPECT_EQ(pixel(first, a1, 0), magenta);
  EXPECT_EQ(pixel(first, a2 - 1, 0), magenta);
  EXPECT_NE(pixel(first, a2, 0), magenta);
  const int32_t b1 = second->TimeToPixel(false, 5 * kSecond), b2 = second->TimeToPixel(false, 7 * kSecond);
  EXPECT_EQ(pixel(second, b1, 0), magenta);
  EXPECT_EQ(pixel(second, b2 - 1, 0), magenta);
  EXPECT_NE(pixel(second, a1, 0), magenta);
  // The level command of the sub-track track holds full white after its fade.
  EXPECT_EQ(pixel(sub, sub->TimeToPixel(false, 8 * kSecond), 6), QColor(255, 255, 255));
}

// Deleting the selected commands leaves nothing of them on the tracks: the timeline shows
// what the store holds, without a zoom.
TEST_F(TimelineProjectTest, DeletedCommandsLeaveNothingDrawn) {
  const fs::path file = env_.Dir("data") / "delete.MOX_Project_ORVEL";
  fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "editor" / "timeline_v4_97.MOX_Project_ORVEL", file);
  ASSERT_TRUE(OpenProjectDocument(project_, list_.get(), file, control_));
  control_->SetEditMode(1);
  control_->SetViewLengthAndStart(10 * kSecond, 0);
  control_->InvalidateTracks(false, false);
  Settle();
  TCustomSpurControl* first = control_->GetTrack(1);
  TCustomSpurControl* second = control_->GetTrack(2);
  const QColor magenta(255, 0, 255);
  const auto magentaAt = [&](TCustomSpurControl* track, int64_t time) {
    const QImage image = control_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.pixelColor(track->mapTo(control_, QPoint(track->TimeToPixel(false, time), 0))) == magenta;
  };
  ASSERT_TRUE(magentaAt(first, 2 * kSecond + kSecond / 2));
  ASSERT_TRUE(magentaAt(second, 6 * kSecond));
  TCommandListmanager& store = project_->CommandStore();
  store.SetAddToSelection(true);
  ForEachLiveCommand(store, [](TCustomCommand* c) { c->SetSelected(true); });
  store.SetAddToSelection(false);
  store.DeleteSelected(false, false);
  int live = 0;
  ForEachLiveCommand(store, [&](TCustomCommand*) { ++live; });
  ASSERT_EQ(live, 0);
  Settle();
  EXPECT_FALSE(magentaAt(first, 2 * kSecond + kSecond / 2));
  EXPECT_FALSE(magentaAt(second, 6 * kSecond));
}

TEST_F(TimelineProjectTest, ThePasswordOfAFileLocksTheTimeline) {
  const fs::path file = env_.Dir("data") / "locked.MOX_Project_ORVEL";
  fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "editor" / "timeline_v4_97.MOX_Project_ORVEL", file);
  // An old file keeps the password as text: the loader takes its digest.
  std::string text = ReadAll(file);
  const std::string key = "EnableEditPassword=";
  text.replace(text.find(key), key.size(), key + "Gala");
  WriteAll(file, text);
  const bool loaded = OpenProjectDocument(project_, list_.get(), file, control_);
  ASSERT_NE(project_, nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(control_->GetEditMode(), 0);
  EXPECT_TRUE(IsEditPasswordDigest(project_->GetEditPassword()));
  int asked = 0;
  std::string answer = "gala";
  SetEditPasswordQueryHook([&](const std::string&, const std::string&, std::string& entry) {
    ++asked;
    entry = answer;
    return true;
  });
  control_->SetEditMode(1);
  EXPECT_EQ(control_->GetEditMode(), 0);  // the case counts
  answer = "Gala";
  control_->SetEditMode(1);
  EXPECT_EQ(control_->GetEditMode(), 1);
  EXPECT_EQ(asked, 2);
  SetEditPasswordQueryHook(nullptr);
}

}  // namespace

namespace {

class DeleteRepaintTest : public EditingTimelineTest {};

// More selected commands than one edit takes singly: the store's bulk path.
TEST_F(DeleteRepaintTest, DeletingManySelectedCommandsLeavesTheTrackAsEmpty) {
  TTestSpurControl* track = tracks_[0];
  const auto column = [&](int64_t time) {
    const QImage image = track->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.pixelColor(track->TimeToPixel(false, time), track->height() / 2);
  };
  const QColor empty = column(kSecond / 2);
  std::vector<TCustomCommand*> added;
  for (int i = 0; i < BulkEditThreshold + 50; ++i) added.push_back(Add(0, kSecond + i * (kSecond / 10), kSecond / 20));
  Settle();
  ASSERT_NE(column(kSecond + kSecond / 40), empty);
  Store().SetAddToSelection(true);
  for (TCustomCommand* c : added) c->SetSelected(true);
  Store().SetAddToSelection(false);
  Store().DeleteSelected(false, false);
  Settle();
  // Between the deleted boxes the track is as beside them.
  for (int i = 0; i < BulkEditThreshold + 50; i += 37) {
    const int64_t at = kSecond + i * (kSecond / 10);
    EXPECT_EQ(column(at + kSecond / 40), column(at + kSecond / 13)) << i;
  }
  (void)empty;
}

}  // namespace
