// Sub-track tracks: the row layout, groups, visibility, the stacked command boxes and the
// drawing of fade-values commands with their level preview.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "editor/TimelineFixture.h"
#include "foundation/Datei_SectionItem.h"

using namespace timelinetest;

namespace {

class SubTracksTest : public TimelineTest {
 protected:
  TTestSubTracksSpurControl* AddSubTracks() {
    return static_cast<TTestSubTracksSpurControl*>(
        control_->AddTrackOfClass(-1, &TTestSubTracksSpurControl::ClassDescriptor(), false, false));
  }
};

TSubTrackClassList Rows(int count) {
  TSubTrackClassList table;
  for (int i = 0; i < count; ++i) table.push_back(&TTestPositionCommand::ClassDescriptor());
  return table;
}

TEST_F(SubTracksTest, TheTableNumbersTheRowsAndEmptyEntriesKeepTheirPlace) {
  const TSubTrackClassList& classes = TTestSubTracksSpurControl::Classes();
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(TTestLevelCommand::ClassDescriptor().GetSubTrackIndex(), 0);
  EXPECT_EQ(TTestColourCommand::ClassDescriptor().GetSubTrackIndex(), 1);
  EXPECT_EQ(TTestPositionCommand::ClassDescriptor().GetSubTrackIndex(), 3);
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  ASSERT_NE(track, nullptr);
  TSubTrackSettings* s = track->Settings();
  ASSERT_EQ(s->GetSubTrackCount(), 4);
  EXPECT_EQ(s->GetSubTrackCommandClass(2), nullptr);
  EXPECT_EQ(s->GetRow(2)->Name, "");
  EXPECT_EQ(s->GetSubTrackCommandClass(9), nullptr);  // out of range answers neutrally
  EXPECT_EQ(s->GetSubTrackTop(9), -1);
  EXPECT_EQ(s->GetSubTrackBottom(-1), -1);
  EXPECT_EQ(track->GetCommandClassCount(), 3);
}

TEST_F(SubTracksTest, RowsOfAGroupShareItsNameAndShowTheRestAfterTheColon) {
  Show();
  TSubTrackSettings* s = AddSubTracks()->Settings();
  ASSERT_EQ(s->GetGroupCount(), 1);
  TSubtrackGroupData group;
  ASSERT_TRUE(s->GetGroup(0, group));
  EXPECT_EQ(group.Name, "Light");
  EXPECT_EQ(group.FirstRow, 0);
  EXPECT_EQ(s->GetRow(0)->Name, "Light: Level");
  EXPECT_EQ(s->GetRow(1)->Name, " - Colour");
  EXPECT_EQ(s->GetRow(1)->GroupName, "Light");
  EXPECT_EQ(s->GetRow(0)->GroupNumber, 1);
  EXPECT_EQ(s->GetRow(3)->GroupNumber, -1);
  EXPECT_TRUE(s->GetRow(0)->FirstOfGroup);
  EXPECT_TRUE(s->GetRow(1)->LastOfGroup);
  EXPECT_FALSE(s->GetRow(0)->LastOfGroup);
}

TEST(SubTrackSettingsTest, FittingRowsIntoTheTrackHeight) {
  TSubTrackSettings five(nullptr, Rows(5));
  five.SetLayoutHeight(40);  // 8 pixels a row would be too low
  EXPECT_FLOAT_EQ(five.GetRowHeight(), 10.0f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(five.GetSubTrackTop(i), 10 * i);
  TSubTrackSettings one(nullptr, Rows(3));
  one.BeginUpdate();
  one.SetSubTrackVisible(1, false);
  one.SetSubTrackVisible(2, false);
  one.EndUpdate(false);
  one.SetLayoutHeight(300);
  EXPECT_FLOAT_EQ(one.GetRowHeight(), 100.0f);
  EXPECT_EQ(one.GetSubTrackHeight(1), 0);  // hidden rows have no height
  // A fixed row keeps its pixels, the weighted rows share the rest.
  TSubTrackSettings mixed(nullptr, Rows(3));
  mixed.SetFixedHeight(0, true);
  mixed.SetFixedPixels(0, 16);
  mixed.SetLayoutHeight(56);
  EXPECT_EQ(mixed.GetFixedTotal(), 16);
  EXPECT_FLOAT_EQ(mixed.GetRowHeight(), 20.0f);
  EXPECT_EQ(mixed.GetSubTrackTop(1), 16);
  EXPECT_EQ(mixed.GetSubTrackTop(2), 36);
}

TEST(SubTrackSettingsTest, UnevenWeightsNeverGiveARowANegativeHeight) {
  TSubTrackSettings s(nullptr, Rows(2));
  s.SetSubTrackWeight(0, 3.0f);
  s.SetSubTrackWeight(1, 0.1f);
  s.SetLayoutHeight(60);
  // The lighter row keeps a height of its own, the two fill the track, the heavier one
  // stays the larger.
  EXPECT_GT(s.GetSubTrackHeight(1), 0);
  EXPECT_GT(s.GetSubTrackHeight(0), s.GetSubTrackHeight(1));
  EXPECT_EQ(s.GetSubTrackHeight(0) + s.GetSubTrackHeight(1), 60);
}

TEST(SubTrackSettingsTest, AlwaysVisibleRowsCannotBeHidden) {
  TSubTrackSettings s(nullptr, Rows(3));
  s.SetAlwaysVisible(1, true);
  s.SetSubTrackVisible(1, false);
  EXPECT_TRUE(s.IsSubTrackVisible(1));
  s.HideAllSubTracks(false);
  EXPECT_EQ(s.GetVisibleCount(), 1);
  s.ShowAllSubTracks(false);
  EXPECT_EQ(s.GetVisibleCount(), 3);
}

TEST_F(SubTracksTest, HeightsForTheSizeKinds) {
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  TSubTrackSettings* s = track->Settings();
  s->BeginUpdate();
  s->SetSubTrackVisible(1, false);
  s->SetSubTrackVisible(2, false);
  s->SetSubTrackVisible(3, false);
  s->EndUpdate(false);
  EXPECT_EQ(track->GetTrackHeightForSize(1), 32);
  EXPECT_EQ(track->GetTrackHeightForSize(2), 64);
  s->ShowAllSubTracks(false);
  s->BeginUpdate();
  s->SetSubTrackVisible(2, false);
  s->EndUpdate(false);
  EXPECT_EQ(track->GetTrackHeightForSize(1), 36);  // three weighted rows of 12
  EXPECT_EQ(track->GetTrackHeightForSize(2), 60);
  EXPECT_EQ(track->GetTrackHeightForSize(0), 16);
}

TEST_F(SubTracksTest, TheTrackFitsItsRowsAndSizesItselfToThem) {
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  Settle();
  TSubTrackSettings* s = track->Settings();
  EXPECT_EQ(track->height(), 48);
  EXPECT_EQ(s->GetSubTrackTop(1), 12);
  EXPECT_EQ(s->GetSubTrackTop(3), 36);
  // Hiding the group shrinks the track to its remaining rows.
  s->SetGroupVisible(0, false);
  Settle();
  EXPECT_FALSE(s->IsGroupVisible(0));
  EXPECT_EQ(s->GetVisibleCount(), 2);
  EXPECT_EQ(track->GetTrackPanel()->height(), s->GetLayoutHeight());
  EXPECT_EQ(s->GetSubTrackHeight(0), 0);
  // Showing only the group hides the rest.
  track->ShowAllSubTracks(true);
  track->ShowOnlyGroup(0);
  EXPECT_TRUE(s->IsSubTrackVisible(0));
  EXPECT_TRUE(s->IsSubTrackVisible(1));
  EXPECT_TRUE(s->IsSubTrackVisible(3));  // rows of no group are not a group's
}

TEST_F(SubTracksTest, RowVisibilityIsKeptInTheTrackSettings) {
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  track->Settings()->SetSubTrackVisible(1, false);
  TSectionItemDatei out;
  out.SetFileName(std::filesystem::path(env_.Root()) / "sub.ini");
  ASSERT_TRUE(out.OpenForWriting());
  track->SaveTrackSettings(out, "TrackInfos_0");
  ASSERT_TRUE(out.Close());
  ASSERT_TRUE(out.OpenForReading());
  EXPECT_FALSE(out.ReadBool("TrackInfos_0", "Visible1", true));
  EXPECT_TRUE(out.ReadBool("TrackInfos_0", "Visible0", false));
  TTestSubTracksSpurControl* other = AddSubTracks();
  other->LoadTrackSettings(out, "TrackInfos_0");
  EXPECT_FALSE(other->Settings()->IsSubTrackVisible(1));
  EXPECT_TRUE(other->Settings()->IsSubTrackVisible(3));
}

TEST_F(SubTracksTest, FadeValuesCommandsDrawTheirBoxHoldAndLevelPreview) {
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  Settle();
  control_->SetMax(100 * kSecond);
  control_->SetViewLengthAndStart(10 * kSecond, 0);
  // A fade from the default 0 to full level over 2 s .. 4 s, then held to the end.
  auto* level = project_->Add<TTestLevelCommand>(0, 2 * kSecond, 2 * kSecond);
  level->SetValue(0, 1.0f);
  control_->InvalidateTracks(false, false);
  Settle();
  const QImage image = Grab();
  const int32_t x1 = track->TimeToPixel(false, 2 * kSecond);
  const int32_t x2 = track->TimeToPixel(false, 4 * kSecond);
  const int32_t y = 6;  // inside the inner band of row 0 (1 .. 12)
  const QColor early = TrackPixel(image, track, x1 + 3, y);
  const QColor middle = TrackPixel(image, track, (x1 + x2) / 2, y);
  const QColor late = TrackPixel(image, track, x2 - 3, y);
  EXPECT_LT(early.red(), middle.red());
  EXPECT_LT(middle.red(), late.red());
  EXPECT_NEAR(middle.red(), 128, 8);
  EXPECT_EQ(middle.red(), middle.blue());  // the level colour is white
  // After the command its level is held: full white in the inner band up to the track's end.
  EXPECT_EQ(TrackPixel(image, track, x2 + 50, y), QColor(255, 255, 255));
  // Before it, nothing of the row is white.
  EXPECT_NE(TrackPixel(image, track, x1 - 10, y), QColor(255, 255, 255));
  // The colour row is untouched: its commands are another list.
  EXPECT_NE(TrackPixel(image, track, x2 + 50, 18), QColor(255, 255, 255));
}

TEST_F(SubTracksTest, ColourCommandsPreviewTheirColourAndAHiddenRowMarksRowZero) {
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  Settle();
  control_->SetMax(100 * kSecond);
  control_->SetViewLengthAndStart(10 * kSecond, 0);
  auto* colour = project_->Add<TTestColourCommand>(0, 1 * kSecond, 0);
  colour->SetValue(0, 1.0f);  // red
  colour->SetValue(2, 0.5f);  // half blue
  control_->InvalidateTracks(false, false);
  Settle();
  QImage image = Grab();
  const int32_t x = track->TimeToPixel(false, 5 * kSecond);
  const QColor held = TrackPixel(image, track, x, 18);  // row 1 (12 .. 24), inner band
  EXPECT_EQ(held.red(), 255);
  EXPECT_EQ(held.green(), 0);
  EXPECT_NEAR(held.blue(), 128, 1);
  // Hidden, the selected command leaves its red mark on row 0.
  project_->Store().SelectCommand(colour);
  track->Settings()->SetSubTrackVisible(1, false);
  control_->InvalidateTracks(false, false);
  Settle();
  image = Grab();
  const int32_t cx = track->TimeToPixel(false, 1 * kSecond);
  EXPECT_EQ(TrackPixel(image, track, cx, 3), QColor(255, 0, 0));
}

TEST_F(SubTracksTest, StretchToNextDrawsUpToTheNextCommand) {
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  Settle();
  control_->SetMax(100 * kSecond);
  control_->SetViewLengthAndStart(10 * kSecond, 0);
  auto* first = project_->Add<TTestPositionCommand>(0, 1 * kSecond, kSecond);
  project_->Add<TTestPositionCommand>(0, 6 * kSecond, kSecond);
  first->SetStretchToNext(true);
  int32_t x1 = 0, width = 0, x2 = 0;
  GetFadeValuesDrawRange(*first, *track, x1, width, x2);
  EXPECT_EQ(first->Duration(), 5 * kSecond);
  EXPECT_EQ(x2, track->TimeToPixel(false, 6 * kSecond));
  // The last command has no next one: its duration stays.
  auto* last = static_cast<TTestPositionCommand*>(first->GetNeighbour(1));
  ASSERT_NE(last, nullptr);
  last->SetStretchToNext(true);
  GetFadeValuesDrawRange(*last, *track, x1, width, x2);
  EXPECT_EQ(last->Duration(), kSecond);
}

TEST_F(SubTracksTest, TheBoxOfASubTrackTrackIsAStackOfBands) {
  Show();
  TTestSubTracksSpurControl* track = AddSubTracks();
  Settle();
  // The header background: the group band ends at the group's bottom with the group edge,
  // the next band starts there.
  const QImage image = Grab();
  THeaderPanel* header = track->GetHeaderPanel();
  auto at = [&](int y) { return image.pixelColor(header->mapTo(control_, QPoint(header->width() - 4, y))); };
  const int32_t groupBottom = track->Settings()->GetSubTrackBottom(1);
  EXPECT_EQ(groupBottom, 24);
  EXPECT_NE(at(groupBottom - 6), at(groupBottom + 1));
  EXPECT_EQ(track->GetLabelX(), std::max(header->width() / 2, track->GetEnableButton()->x() + 20));
}

}  // namespace
