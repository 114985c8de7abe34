// The track base and the timeline: the mapping between pixels and show time, the tracks,
// the view, the rows and headers, the track iteration and the fitting of rows.
#include <gtest/gtest.h>

#include <QSplitter>
#include <cmath>
#include <filesystem>

#include "editor/TimelineFixture.h"
#include "foundation/Datei_SectionItem.h"
#include "ui/KEL_Components.h"
#include "ui/VerticalWindowBar.h"

using namespace timelinetest;

namespace {

// Adds nothing to its base; it only gives the tests here their suite name. control_, project_,
// sheet_ and env_ come from TimelineTest. Tests that read pixels call Show(), add their tracks and
// then call Settle() before they measure, while tests of plain view or area values do without a
// shown window.
class MehrSpurComponentTest : public TimelineTest {};

TEST_F(MehrSpurComponentTest, MappingHoldsFromOneUnitToManyHoursOfView) {
  Show();
  TTestSpurControl* track = AddTestTrack();
  Settle();
  const int32_t w = track->width();
  // More than 500 columns also puts the 441-unit case below one unit per pixel, so it takes the
  // second branch below together with the one-unit cases.
  ASSERT_GT(w, 500);
  const int64_t hour = 3600 * kSecond;
  // The view length is held at the maximum, so this must come before the loop or the long views
  // would be cut short.
  control_->SetMax(48 * hour);
  struct Case {
    int64_t start, length;
  } cases[] = {
      {0, 1},                        // one unit (100 ns) over the whole width
      {7 * kSecond + 3, 1},          // one unit deep inside the project
      {0, 441},                      // about one sample at 44.1 kHz... per pixel range
      {12 * hour, 10 * kSecond},     // a few seconds at half a day
      {0, 48 * hour},                // the whole two days
      {3 * hour, 40 * hour},         // many hours off the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    control_->SetViewLengthAndStart(c.length, c.start);
    ASSERT_EQ(control_->GetViewLength(), c.length);
    ASSERT_EQ(control_->GetViewStart(), c.start);
    EXPECT_EQ(track->TimeToPixel(false, c.start), 0);
    EXPECT_EQ(track->TimeToPixel(false, c.start + c.length), w);
    EXPECT_EQ(track->PixelToTime(0, false), c.start);
    EXPECT_EQ(track->PixelToTime(w, false), c.start + c.length);
    const double perPixel = double(c.length) / w;
    for (int32_t x : {1, w / 3, w / 2, w - 1}) {
      const int64_t t = track->PixelToTime(x, false);
      // PixelToTime rounds to the nearest whole unit, hence half a unit of tolerance. With 441
      // units over 1000 columns, column 333 lies at 146.85 and gives 147. The way back is then off
      // by up to 0.5 / perPixel columns from that rounding, plus half a column for its own: here
      // 147 / 0.441 = 333.3, within the 1.6 allowed.
      EXPECT_NEAR(double(t), double(c.start) + x * perPixel, 0.5);
      // Back to the same pixel while a pixel holds at least one unit; else to the pixel
      // nearest to the unit.
      if (perPixel >= 1.0)
        EXPECT_EQ(track->TimeToPixel(false, t), x);
      else
        EXPECT_NEAR(track->TimeToPixel(false, t), x, 0.5 / perPixel + 0.5);
    }
    EXPECT_DOUBLE_EQ(control_->GetTimePerPixel(), perPixel);
  }
  // Far outside the view the pixel is held at the clamp.
  control_->SetViewLengthAndStart(1, kSecond);
  // One unit fills the whole width here, so 40 hours (1.44e12 units) would lie more than 7e14
  // columns to the right, far more than an int32_t holds. The clamp has to act before the value is
  // narrowed to a pixel number.
  EXPECT_EQ(track->TimeToPixel(false, 40 * hour), 10000);
  EXPECT_EQ(track->TimeToPixel(false, 0), -10000);
}

TEST_F(MehrSpurComponentTest, TrackWithoutOwnerOrViewAnswersNeutrally) {
  Show();
  TTestSpurControl* track = AddTestTrack();
  Settle();
  // From here on the track has no timeline to ask for a view. Each call must still return, with a
  // fixed answer: MaxShowTime for a time, 0 for a pixel, false for "not scrolled".
  track->OwnerGone();
  EXPECT_EQ(track->PixelToTime(10, false), MaxShowTime);
  EXPECT_EQ(track->TimeToPixel(false, kSecond), 0);
  EXPECT_FALSE(track->ScrollTimeIntoViewChecked(false, false, kSecond));
}

TEST_F(MehrSpurComponentTest, HeaderWidthIsClampedAndEveryHeaderFollows) {
  Show();
  AddTestTrack();
  AddTestTrack();
  Settle();
  struct Case {
    // The limits are 50 and 400: one value below, one above, and 220 between them, which must pass
    // through unchanged.
    int32_t in, out;
  } cases[] = {{20, 50}, {1000, 400}, {220, 220}};
  for (const Case& c : cases) {
    control_->SetHeaderWidth(c.in);
    Settle();
    EXPECT_EQ(control_->GetHeaderWidth(), c.out);
    for (int32_t i = 0; i < control_->GetTrackCount(); ++i)
      EXPECT_EQ(control_->GetTrack(i)->GetHeaderPanel()->width(), c.out);
  }
  // Moving one row's splitter moves every header and the bar with the tracks.
  QSplitter* splitter = control_->GetTrackPanel(1)->GetSplitter();
  splitter->setSizes({180, splitter->width() - 183});
  // QSplitter emits splitterMoved only when the handle is moved, not from setSizes, so the handler
  // is called by hand.
  control_->GetTrackPanel(1)->OnSplitterMoved();
  Settle();
  EXPECT_EQ(control_->GetHeaderWidth(), 180);
  EXPECT_EQ(control_->GetTrack(0)->GetHeaderPanel()->width(), 180);
  TCustomSpurControl* track = control_->GetTrack(0);
  const int32_t trackLeft = track->mapTo(control_, QPoint(0, 0)).x();
  // The bar has a frame, so its own left edge is not where its columns start. It is the area
  // inside the frame that must line up with the tracks; otherwise a time on the bar would stand
  // beside the same time on a track.
  const int32_t barClientLeft = control_->GetScrollZoomBar()->mapTo(control_, QPoint(0, 0)).x() +
                                control_->GetScrollZoomBar()->frameWidth();
  EXPECT_EQ(barClientLeft, trackLeft);
  EXPECT_EQ(control_->GetScrollZoomBar()->ClientWidth(), track->width());
}

TEST_F(MehrSpurComponentTest, AddTrackNumbersAddressesAndRefusesPastTheMaximum) {
  Show();
  // The base class has only address 0: a second track right after it is refused.
  TCustomSpurControl* custom = control_->AddTrackOfClass(-1, &TCustomSpurControl::ClassDescriptor(), false, false);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(control_->AddTrackOfClass(-1, &TCustomSpurControl::ClassDescriptor(), false, false), nullptr);
  EXPECT_EQ(control_->GetTrackCount(), 1);
  // Test tracks go after the last of their class and count on from its address.
  for (int i = 0; i <= kTestMaxAddress; ++i) ASSERT_NE(AddTestTrack(), nullptr) << i;
  EXPECT_EQ(AddTestTrack(), nullptr);  // every address taken
  // Addresses 0 to kTestMaxAddress make kTestMaxAddress + 1 test tracks; the base class track
  // added first makes the + 2. The refused one leaves no row behind.
  EXPECT_EQ(control_->GetTrackCount(), kTestMaxAddress + 2);
  // Index 0 is the base class track, so the test track at index 1 has address 0, the one at index
  // 2 address 1, and so on.
  for (int i = 1; i <= kTestMaxAddress + 1; ++i) {
    EXPECT_EQ(control_->GetTrack(i)->GetTrackAddress(), i - 1);
    EXPECT_EQ(control_->GetTrack(i)->GetTrackIndex(), i);
  }
  // Rows lie one below the other in list order.
  for (int i = 1; i < control_->GetTrackCount(); ++i)
    EXPECT_EQ(control_->GetTrackPanel(i)->y(), control_->GetTrackPanel(i - 1)->y() + control_->GetTrackPanel(i - 1)->height());
  EXPECT_TRUE(project_->modified);
}

TEST_F(MehrSpurComponentTest, FindTrackCreatesWithinTheClassRangeOnly) {
  Show();
  EXPECT_EQ(control_->FindTrackOf(&TTestSpurControl::ClassDescriptor(), 5, false), nullptr);
  TCustomSpurControl* five = control_->FindTrackOf(&TTestSpurControl::ClassDescriptor(), 5, true);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->GetTrackAddress(), 5);
  // The track exists by now, so asking for creation must return the same one and not make a second
  // with address 5.
  EXPECT_EQ(control_->FindTrackOf(&TTestSpurControl::ClassDescriptor(), 5, true), five);
  EXPECT_EQ(control_->FindTrackOf(&TTestSpurControl::ClassDescriptor(), kTestMaxAddress + 1, true), nullptr);
  // Of the four searches only one made a row: the one without creation, the repeated one and the
  // one past the class range added nothing.
  EXPECT_EQ(control_->GetTrackCount(), 1);
  EXPECT_TRUE(control_->HasTrack(&TTestSpurControl::ClassDescriptor(), 5));
}

TEST_F(MehrSpurComponentTest, TracksLoadFromSectionsOfRegisteredClassesOnly) {
  Show();
  TSectionItemDatei file;
  file.SetFileName(std::filesystem::path(env_.Root()) / "tracks.ini");
  ASSERT_TRUE(file.OpenForWriting());
  file.WriteInt64("TrackInfos_0", "Address", 3);
  file.WriteInt64("TrackInfos_0", "Height", 77);
  file.WriteInt64("TrackInfos_1", "Address", kTestMaxAddress + 1);
  // Address 0 is valid and free, so when this section is refused below, the class name alone can
  // be the reason.
  file.WriteInt64("TrackInfos_2", "Address", 0);
  ASSERT_TRUE(file.Close());
  ASSERT_TRUE(file.OpenForReading());
  TCustomSpurControl* track = control_->AddTrackFromSection(-1, "TTestSpurControl", "TrackInfos_0", file, false, false);
  ASSERT_NE(track, nullptr);
  track->LoadTrackSettings(file, "TrackInfos_0");
  EXPECT_EQ(track->GetTrackAddress(), 3);
  EXPECT_EQ(track->GetTrackPanel()->height(), 77);
  // The address is one past the range. It is refused outright, not clamped as SetAddress would do,
  // so a bad section cannot land on another track's address.
  EXPECT_EQ(control_->AddTrackFromSection(-1, "TTestSpurControl", "TrackInfos_1", file, false, false), nullptr);
  EXPECT_EQ(control_->AddTrackFromSection(-1, "TUnknownSpurControl", "TrackInfos_2", file, false, false), nullptr);
  // Names are compared exactly.
  EXPECT_EQ(control_->AddTrackFromSection(-1, "ttestspurcontrol", "TrackInfos_2", file, false, false), nullptr);
  EXPECT_EQ(control_->GetTrackCount(), 1);
  file.Close();

  // Saved the way it was read.
  TSectionItemDatei out;
  out.SetFileName(std::filesystem::path(env_.Root()) / "saved.ini");
  ASSERT_TRUE(out.OpenForWriting());
  track->SaveTrackSettings(out, "TrackInfos_0");
  ASSERT_TRUE(out.Close());
  ASSERT_TRUE(out.OpenForReading());
  // The default of -1 differs from both saved values, so a key that was never written shows up as
  // a failure.
  EXPECT_EQ(out.ReadInt64("TrackInfos_0", "Address", -1), 3);
  EXPECT_EQ(out.ReadInt64("TrackInfos_0", "Height", -1), 77);
}

TEST_F(MehrSpurComponentTest, SetAddressClampsAndRepaintsOnlyOnAChange) {
  Show();
  TTestSpurControl* track = AddTestTrack();
  Settle();
  track->SetAddress(99);
  EXPECT_EQ(track->GetTrackAddress(), kTestMaxAddress);
  Settle();
  // The count is taken after Settle() so that the repaint from the real change just above is
  // already in it and is not blamed on the next call.
  const int32_t paints = track->PaintCount();
  track->SetAddress(kTestMaxAddress);
  Settle();
  EXPECT_EQ(track->PaintCount(), paints);
  track->SetAddress(-4);
  EXPECT_EQ(track->GetTrackAddress(), 0);
}

TEST_F(MehrSpurComponentTest, ZoomToRangeFillsTheMiddleEightyPercent) {
  control_->SetMax(100 * kSecond);
  // The 8 s range is to fill 80 percent, so the view is 8 / 0.8 = 10 s long. The remaining 2 s are
  // split evenly, which puts the start 1 s before the range, at 9 s.
  control_->ZoomToRange(10 * kSecond, 8 * kSecond);
  EXPECT_EQ(control_->GetViewLength(), 10 * kSecond);
  EXPECT_EQ(control_->GetViewStart(), 9 * kSecond);
}

TEST_F(MehrSpurComponentTest, ViewAndAreaFollowTheBarsClamps) {
  control_->SetMax(60 * kSecond);
  control_->SetViewLength(0);
  EXPECT_EQ(control_->GetViewLength(), 1);
  control_->SetViewLength(100 * kSecond);
  EXPECT_EQ(control_->GetViewLength(), 60 * kSecond);
  control_->SetViewLength(10 * kSecond);
  // A view of 10 s in a project of 60 s can start at 50 s at the latest, so 55 s is pulled back.
  // The start gives way, and the length stays.
  control_->SetViewStart(55 * kSecond);
  EXPECT_EQ(control_->GetViewStart(), 50 * kSecond);
  // An area start above the stop pushes the stop along.
  int starts = 0, stops = 0;
  control_->OnAreaStartChanged[0] = [&](TMehrSpurControl*) { ++starts; };
  control_->OnAreaStopChanged[1] = [&](TMehrSpurControl*) { ++stops; };
  control_->SetAreaStop(20 * kSecond);
  control_->SetAreaStart(30 * kSecond);
  EXPECT_EQ(control_->GetAreaStart(), 30 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 30 * kSecond);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 2);  // set, then pushed along: once each
  control_->SetLocator(90 * kSecond);
  EXPECT_EQ(control_->GetLocator(), 60 * kSecond);
}

TEST_F(MehrSpurComponentTest, RowsKeepTheirMinimumAndSelectedRowsSizeTogether) {
  Show();
  TTestSpurControl* a = AddTestTrack();
  TTestSpurControl* b = AddTestTrack();
  TTestSpurControl* c = AddTestTrack();
  Settle();
  // Nothing is selected yet, so this sizes one row only; 10 is raised to the minimum of 18.
  a->GetTrackPanel()->SetRowHeight(10);
  EXPECT_EQ(a->GetTrackPanel()->height(), 18);
  a->SetTrackSelected(true);
  c->SetTrackSelected(true);
  EXPECT_EQ(control_->SelectedTrackCount(), 2);
  // The argument counts selected tracks, not rows: c is third in the list but second in the
  // selection.
  EXPECT_EQ(control_->GetSelectedTrack(1), c);
  // The row being sized is itself selected, so the other selected row follows to 70, while b keeps
  // its initial 50.
  a->GetTrackPanel()->SetRowHeight(70);
  EXPECT_EQ(a->GetTrackPanel()->height(), 70);
  EXPECT_EQ(c->GetTrackPanel()->height(), 70);
  EXPECT_EQ(b->GetTrackPanel()->height(), 50);
  // An unselected row is sized alone, even while other rows are selected.
  b->GetTrackPanel()->SetRowHeight(40);
  EXPECT_EQ(b->GetTrackPanel()->height(), 40);
  EXPECT_EQ(a->GetTrackPanel()->height(), 70);
  // The height sizer sizes every selected row as well.
  c->GetTrackPanel()->resize(c->GetTrackPanel()->width(), 90);
  c->GetTrackPanel()->OnRowResized(true);
  EXPECT_EQ(a->GetTrackPanel()->height(), 90);
  EXPECT_EQ(b->GetTrackPanel()->height(), 40);
  // The track panel is as high as its rows (and one line under them).
  EXPECT_EQ(control_->GetTrackPanelWidget()->height(), 90 + 40 + 90 + 1);
}

TEST_F(MehrSpurComponentTest, TrackPanelTopIsClampedAndScalingKeepsTheScrollPosition) {
  Show();
  for (int i = 0; i < 10; ++i) AddTestTrack();
  Settle();
  TMehrSpurPanel* panel = control_->GetTrackPanelWidget();
  const int32_t area = control_->TrackAreaHeight();
  // Without rows hanging out of the visible area there would be nothing to scroll, and the clamps
  // checked next would all end at 0.
  ASSERT_GT(panel->height(), area);
  panel->SetTopClamped(50);
  EXPECT_EQ(panel->y(), 0);
  // The lowest top is the one at which the panel's bottom edge meets the bottom of the area, so
  // the allowed range runs from area - height up to 0.
  panel->SetTopClamped(-100000);
  EXPECT_EQ(panel->y(), area - panel->height());
  panel->SetTopClamped(-100);
  const int32_t height = panel->height();
  panel->ScaleHeight(1.0);
  EXPECT_EQ(panel->height(), height);
  panel->ScaleHeight(2.0);
  // Each row is scaled to whole pixels and the line under the rows is not scaled, so the total may
  // miss the exact double by a few pixels. The top doubles as well, from -100 to about -200, which
  // keeps the same rows in view.
  EXPECT_NEAR(panel->height(), 2 * height, 11);
  EXPECT_NEAR(panel->y(), -200, 3);
  for (int32_t i = 0; i < control_->GetTrackCount(); ++i) EXPECT_GE(control_->GetTrackPanel(i)->height(), 18);
}

TEST_F(MehrSpurComponentTest, MoveToIndexAndRemoveTrackRenumber) {
  Show();
  TTestSpurControl* a = AddTestTrack();
  TTestSpurControl* b = AddTestTrack();
  TTestSpurControl* c = AddTestTrack();
  // The order goes from a, b, c to b, c, a.
  a->GetTrackPanel()->MoveToIndex(99);  // beyond the last row: to the end
  EXPECT_EQ(control_->GetTrack(2), a);
  EXPECT_EQ(control_->GetTrack(0), b);
  EXPECT_EQ(a->GetTrackIndex(), 2);
  EXPECT_EQ(control_->GetTrackPanel(1)->y(), control_->GetTrackPanel(0)->height());
  // This removes b. c moves up to index 0 and the row positions close up, so the first row starts
  // at 0 again.
  EXPECT_TRUE(control_->RemoveTrack(0));
  EXPECT_EQ(control_->GetTrackCount(), 2);
  EXPECT_EQ(control_->GetTrack(0), c);
  EXPECT_EQ(c->GetTrackIndex(), 0);
  EXPECT_EQ(control_->GetTrackPanel(0)->y(), 0);
  EXPECT_TRUE(control_->RemoveTrack(-1));  // out of range: the last row
  EXPECT_EQ(control_->GetTrackCount(), 1);
  EXPECT_EQ(control_->GetTrack(0), c);
}

TEST_F(MehrSpurComponentTest, FitTracksToHeightRoundRobinNeverBelowTheMinimum) {
  Show();
  for (int i = 0; i < 3; ++i) AddTestTrack();
  Settle();
  TMehrSpurPanel* panel = control_->GetTrackPanelWidget();
  // +7 pixels over 3 rows: +2 to each in turn, then +1 to the next.
  control_->FitTracksToHeight(panel->height() + 7);
  // The turn begins at row 1, not row 0: 2 pixels each go to rows 1, 2 and 0, and the seventh goes
  // to row 1 again. From 50 each that gives 52, 53 and 52, together the 157 asked for.
  EXPECT_EQ(control_->GetTrackPanel(1)->height(), 53);
  EXPECT_EQ(control_->GetTrackPanel(2)->height(), 52);
  EXPECT_EQ(control_->GetTrackPanel(0)->height(), 52);
  // Shrinking far below stops at 18 pixels a row.
  control_->FitTracksToHeight(10);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(control_->GetTrackPanel(i)->height(), 18);
}

TEST_F(MehrSpurComponentTest, TrackIterationVisitsInTheGivenOrder) {
  Show();
  std::vector<TTestSpurControl*> tracks;
  for (int i = 0; i < 5; ++i) tracks.push_back(AddTestTrack());
  for (TTestSpurControl* t : tracks) t->SetTrackSelected(true);
  // Collects the indexes of one iteration. FindFirstTrack already puts a track into the iterator,
  // so it has to be read before the first FindNextTrack, hence the do loop; FindTrackClose ends an
  // iteration that found something.
  auto visit = [&](int start, bool includeStart, bool alternate, bool wrap) {
    std::vector<int> order;
    TrackIterator it;
    if (control_->FindFirstTrack(tracks[size_t(start)], &TTestSpurControl::ClassDescriptor(), it, includeStart, false,
                                 alternate)) {
      do order.push_back(it.CurrentTrack->GetTrackIndex());
      while (control_->FindNextTrack(it, wrap));
      control_->FindTrackClose(it);
    }
    return order;
  };
  // Alternating works outwards from the start, first the row after it and then the row before it:
  // from 2 that is 3, 1, 4, 0.
  EXPECT_EQ(visit(2, false, true, false), (std::vector<int>{3, 1, 4, 0}));
  // Without alternating the search runs downwards and goes on at the top, ending just before the
  // start.
  EXPECT_EQ(visit(3, false, false, false), (std::vector<int>{4, 0, 1, 2}));
  // With the start included, it comes first and once more when the round closes.
  EXPECT_EQ(visit(3, true, false, false), (std::vector<int>{3, 4, 0, 1, 2, 3}));
  // An unselected track separated from the start by a track of another class is left out.
  for (TTestSpurControl* t : tracks) t->SetTrackSelected(false);
  control_->AddTrackOfClass(1, &TCustomSpurControl::ClassDescriptor(), false, false);  // at index 2
  ASSERT_EQ(control_->GetTrack(2)->SpurClass().ClassName(), "TCustomSpurControl");
  std::vector<int> order;
  TrackIterator it;
  TCustomSpurControl* start = control_->GetTrack(1);
  if (control_->FindFirstTrack(start, &TTestSpurControl::ClassDescriptor(), it, false, false, true)) {
    do order.push_back(it.CurrentTrack->GetTrackIndex());
    while (control_->FindNextTrack(it, false));
    control_->FindTrackClose(it);
  }
  // The rows are now test tracks at 0, 1 and 3 to 5 with the base class track at 2. Row 0 touches
  // the start row 1 and is visited; rows 3 to 5 have the right class but lie behind row 2.
  EXPECT_EQ(order, (std::vector<int>{0}));
  // Row 2 breaks the range for the test class, while 3 to 5 holds nothing else. With the last
  // argument false, the mixed range 1 to 3 is accepted for CustomSpurControlClass().
  EXPECT_FALSE(control_->IsTrackRangeOfClass(1, 3, &TTestSpurControl::ClassDescriptor(), true));
  EXPECT_TRUE(control_->IsTrackRangeOfClass(3, 5, &TTestSpurControl::ClassDescriptor(), true));
  EXPECT_TRUE(control_->IsTrackRangeOfClass(1, 3, &CustomSpurControlClass(), false));
}

TEST_F(MehrSpurComponentTest, ScrollTimeIntoViewKeepsTheMarginAndCanLengthenTheProject) {
  Show();
  TTestSpurControl* track = AddTestTrack();
  Settle();
  control_->SetMax(100 * kSecond);
  control_->SetViewLengthAndStart(10 * kSecond, 20 * kSecond);
  // The margin is 1 s of the 10 s view. A time of 20 s sits right on the left edge, so the view
  // moves to 19 s; 24 s is then well inside and nothing scrolls. For 40 s the view ends 1 s after
  // it, at 41 s, and so starts at 31 s.
  EXPECT_TRUE(track->ScrollTimeIntoViewChecked(false, false, 20 * kSecond));
  EXPECT_EQ(control_->GetViewStart(), 19 * kSecond);
  EXPECT_FALSE(track->ScrollTimeIntoViewChecked(false, false, 24 * kSecond));
  EXPECT_TRUE(track->ScrollTimeIntoViewChecked(false, false, 40 * kSecond));
  EXPECT_EQ(control_->GetViewStart(), 31 * kSecond);
  project_->length = 60 * kSecond;
  // With the second argument true, a time past the end lengthens the project to that time plus the
  // same 1 s margin: 65 + 1 = 66 s.
  track->ScrollTimeIntoViewChecked(false, true, 65 * kSecond);
  EXPECT_EQ(project_->length, 66 * kSecond);
}

TEST_F(MehrSpurComponentTest, GetTrackHeightForSizeOfTheBase) {
  Show();
  TTestSpurControl* track = AddTestTrack();
  struct Case {
    uint8_t kind;
    // Kind 3 gives the same height as kind 1. The 16 of kind 0 is below the row minimum, so a row
    // set to it through SetRowHeight would still come out at 18.
    int32_t height;
  } cases[] = {{0, 16}, {1, 50}, {2, 100}, {3, 50}};
  for (const Case& c : cases) EXPECT_EQ(track->GetTrackHeightForSize(c.kind), c.height);
}

TEST_F(MehrSpurComponentTest, AddressUsageRecordsCountsAndBounds) {
  const TSpurControlClass& cls = TTestSpurControl::ClassDescriptor();
  // The record hangs on the class descriptor, not on a timeline, so it is cleared first lest
  // addresses noted earlier be counted here.
  cls.ResetAddressUsage(true);
  for (int32_t a : {5, 2, 5, 9}) cls.AddAddressUsage(a);
  // Count goes up with each call, so the repeated 5 counts twice. The address list, kept only when
  // the reset asked for it, holds each address once in the order first seen.
  EXPECT_EQ(cls.GetAddressUsage().Count, 4);
  EXPECT_EQ(cls.GetAddressUsage().Lowest, 2);
  EXPECT_EQ(cls.GetAddressUsage().Highest, 9);
  ASSERT_TRUE(cls.GetAddressUsage().UsedAddresses);
  EXPECT_EQ(*cls.GetAddressUsage().UsedAddresses, (std::vector<int32_t>{5, 2, 9}));
  cls.ResetAddressUsage(false);
  // An empty record starts Lowest at 10000, so that the first lower address added replaces it.
  EXPECT_EQ(cls.GetAddressUsage().Lowest, 10000);
  EXPECT_FALSE(cls.GetAddressUsage().UsedAddresses);
}

}  // namespace

namespace {

TEST_F(MehrSpurComponentTest, BarMarksFollowTheSelectionAndStayWithinTheirColumns) {
  // The bar must have more than 3001 columns for the limit on overview marks to show, so the width
  // is set well above that.
  sheet_->resize(3600, 400);
  control_->resize(3600, 400);
  Show();
  AddTestTrack();
  Settle();
  control_->SetMax(100 * kSecond);
  ASSERT_GT(control_->GetScrollZoomBar()->ClientWidth(), 3001);
  // With this on, selecting the second command keeps the first one selected.
  project_->Store().SetAddToSelection(true);
  project_->Store().SelectCommand(project_->Add(0, 10 * kSecond, kSecond));
  project_->Store().SelectCommand(project_->Add(0, 85 * kSecond, 15 * kSecond));  // on past column 3000
  project_->Store().SetAddToSelection(false);
  control_->MarkTracksChanged();
  control_->GetScrollZoomBar()->RepaintNow();
  const int32_t w = control_->GetScrollZoomBar()->ClientWidth();
  // A command from 10 s to 11 s of 100 s covers 0.10 to 0.11 of the width, and its mark reaches 2
  // columns further on either side. With 3400 columns that is 338 to 376, so 337 and 377 must be
  // clear.
  const int32_t from = int32_t(std::lround(0.10 * w)) - 2, to = int32_t(std::lround(0.11 * w)) + 2;
  EXPECT_FALSE(control_->BarOverviewMark(from - 1));
  EXPECT_TRUE(control_->BarOverviewMark(from));
  EXPECT_TRUE(control_->BarOverviewMark(to));
  EXPECT_FALSE(control_->BarOverviewMark(to + 1));
  EXPECT_TRUE(control_->BarTimeMark(control_->GetScrollZoomBar()->ValueToViewPixel(10 * kSecond)));
  for (int32_t c = 3001; c < w; ++c) EXPECT_FALSE(control_->BarOverviewMark(c));
  EXPECT_TRUE(control_->BarOverviewMark(3000));  // the second command is marked up to the last column
  EXPECT_TRUE(control_->BarOverviewMark(int32_t(std::lround(0.85 * w))));
}

TEST_F(MehrSpurComponentTest, ACommandsChangeRepaintsOnlyItsTrack) {
  Show();
  TTestSpurControl* a = AddTestTrack();
  TTestSpurControl* b = AddTestTrack();
  control_->SetMax(100 * kSecond);
  control_->SetViewLengthAndStart(10 * kSecond, 0);
  // Address 0 belongs to the first test track; b has address 1 and so must not be touched by this
  // command.
  TTestBoxCommand* command = project_->Add(0, 2 * kSecond, kSecond);
  Settle();
  const int32_t paintsA = a->PaintCount(), paintsB = b->PaintCount();
  command->InvalidateArea();
  Settle();
  EXPECT_GT(a->PaintCount(), paintsA);
  EXPECT_EQ(b->PaintCount(), paintsB);
  // Only the command's time range is repainted.
  EXPECT_LE(a->GetClipRect().width(), a->TimeToPixel(false, 3 * kSecond) - a->TimeToPixel(false, 2 * kSecond) + 14);
}

TEST_F(MehrSpurComponentTest, HeaderBackgroundIsCachedUntilSizeOrHighlightChange) {
  Show();
  TTestSpurControl* track = AddTestTrack();
  Settle();
  THeaderPanel* header = track->GetHeaderPanel();
  // Building the header for the first time is already counted here, so only the additions after
  // this point matter.
  const int32_t builds = header->HeaderBitmapBuilds();
  header->update();
  Settle();
  EXPECT_EQ(header->HeaderBitmapBuilds(), builds);
  track->SetTrackSelected(true);
  Settle();
  EXPECT_EQ(header->HeaderBitmapBuilds(), builds + 1);
  track->GetTrackPanel()->SetRowHeight(80);
  Settle();
  EXPECT_EQ(header->HeaderBitmapBuilds(), builds + 2);
}

TEST_F(MehrSpurComponentTest, IdleUpdateRemovesAnUndroppedMacroPreviewAtMostEveryTenthSecond) {
  Show();
  AddTestTrack();
  TTestBoxCommand* preview = project_->Add(0, kSecond, kSecond);
  project_->Store().SelectCommand(preview);
  control_->PreviewMacroFile = "drag.MOX_Macro";
  SetMouseButtonsForTests(Qt::LeftButton);
  control_->IdleUpdate(5000);  // the drag still runs
  EXPECT_FALSE(control_->PreviewMacroFile.empty());
  SetMouseButtonsForTests(Qt::NoButton);
  // The pass at 5000 counts as the last one although the held button kept it from removing
  // anything. This refused call does not restart the wait: otherwise 5100 would be only 50 ms
  // later and would be refused too.
  control_->IdleUpdate(5050);  // within 100 ms of the last pass
  EXPECT_FALSE(control_->PreviewMacroFile.empty());
  control_->IdleUpdate(5100);
  EXPECT_TRUE(control_->PreviewMacroFile.empty());
  // An empty file name alone is not enough; the command added for the preview must have left the
  // store as well.
  project_->Store().RebuildIndexes(true, false);
  EXPECT_EQ(project_->Store().CommandCount(), 0);
}

TEST_F(MehrSpurComponentTest, CenteringARowClampsToThePanel) {
  Show();
  for (int i = 0; i < 10; ++i) AddTestTrack();
  Settle();
  const int32_t area = control_->TrackAreaHeight();
  control_->CenterTrackByIndex(5);
  TSpurPanel* row = control_->GetTrackPanel(5);
  // The middle of the row is brought to the middle of the area. With rows of 50 and an area of
  // 300, row 5 starts at 250, and the top becomes 150 - 25 - 250 = -125. Row 0 would give +125 and
  // is held at 0; row 9 would give -325 and is held at 300 - 501 = -201.
  EXPECT_EQ(control_->GetTrackPanelWidget()->y(), area / 2 - row->height() / 2 - row->y());
  control_->CenterTrackByIndex(0);
  EXPECT_EQ(control_->GetTrackPanelWidget()->y(), 0);
  control_->CenterTrackByIndex(9);
  EXPECT_EQ(control_->GetTrackPanelWidget()->y(), area - control_->GetTrackPanelWidget()->height());
  // The y is measured in the visible area, so the panel's scrolled top is added to the row's place
  // in the panel; the extra pixel lands inside the row and not on its border.
  EXPECT_EQ(control_->TrackIndexAtY(control_->GetTrackPanelWidget()->y() + row->y() + 1), 5);
}

}  // namespace
