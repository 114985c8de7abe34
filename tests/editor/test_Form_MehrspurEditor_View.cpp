// The timeline view commands of the main window on a test project: zoom in and out, the
// fits of the area and of the selection, the fixed lengths, the scrolls and what each group's
// toolbar button repeats, the mouse wheel, the track heights and the track selection.
#include <gtest/gtest.h>

#include <QAction>
#include <QWheelEvent>

#include "MainWindowTestSupport.h"
#include "editor/MehrspurEditor_Rules.h"
#include "editor/TimelineTestSupport.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"
#include "ui/ScrollZoomBereichBar.h"

namespace mainwindowtest {
namespace {

using timelinetest::TTestSpurControl;


// Runs the view commands against one known state. Each test starts with a timeline of 600 s whose
// view is 10 s long and begins at 20 s, so the expected numbers below follow from 10 s and 20 s
// unless a test sets the view itself.
class ViewTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    window_->resize(1000, 700);
    window_->show();
    control_ = OpenTestProject();
    // The length comes first because later expectations are measured against it: scrolling to the
    // end gives 600 s - 10 s = 590 s, and zooming to the whole project gives 600 s.
    control_->SetMax(600 * kSecond);
    for (int32_t address = 0; address < 6; ++address)
      control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false);
    Start();
    QApplication::processEvents();
    // Set last, after the pending events of showing the window and starting have been handled, so
    // that a layout or refresh among them cannot move the view away from the values the tests
    // count on.
    control_->SetViewLengthAndStart(10 * kSecond, 20 * kSecond);
  }
  // Gives the action that a group's toolbar button would trigger next. The tests compare it by
  // pointer with the window's own action, so a match means the very same QAction, not just an
  // equal caption.
  QAction* RepeatedBy(const char* doLast) { return window_->DoLastTarget(doLast); }

  // Belongs to the opened project's window; the fixture only borrows it.
  TMehrSpurControl* control_ = nullptr;
};

// The two factors are 0.8 and 1.2 and are not inverse to each other: 10 s becomes 8 s, and 8 s
// becomes 9.6 s, not 10 s again. One step in and one step out therefore leaves the view at 96 % of
// its length.
TEST_F(ViewTest, ZoomInAndOutKeepTheirFactors) {
  window_->Zoom_In();
  EXPECT_EQ(control_->GetViewLength(), 8 * kSecond);
  window_->Zoom_Out();
  EXPECT_EQ(control_->GetViewLength(), 9600 * kMs);
  // No zoom has been triggered through a remembered action yet, so the button still shows its
  // starting choice of one minute.
  EXPECT_EQ(RepeatedBy("Action_Tracks_Zoom_DoLastZoom"), window_->Action("Action_View_Zoom_1min"))
      << "zoom in and out do not change what the zoom button repeats";
}

TEST_F(ViewTest, FittingTheAreaAndTheSelection) {
  const float margin = control_->GetMarginFraction();
  control_->SetAreaStart(40 * kSecond);
  control_->SetAreaStop(48 * kSecond);
  Pass(250);  // the refresh enables the area's commands
  window_->Action("Action_View_Zoom_Area")->trigger();
  int64_t length = 0, start = 0;
  // The expectation comes from the same helper the editor's rules offer. With a margin of 0.1 on
  // both sides, 8 s / (1 - 0.2) gives 10 s, and the start lies one margin before the area: 40 s -
  // 1 s = 39 s.
  FitSpanIntoView(40 * kSecond, 48 * kSecond, margin, length, start);
  EXPECT_EQ(control_->GetViewLength(), length);
  EXPECT_EQ(control_->GetViewStart(), start);
  EXPECT_EQ(length, 10 * kSecond) << "8 s with 10 % margins";
  EXPECT_EQ(RepeatedBy("Action_Tracks_Zoom_DoLastZoom"), window_->Action("Action_View_Zoom_Area"));

  // The selection's span: the earliest start to the latest end, whatever the class.
  project_->Add(1, 100 * kSecond, 5 * kSecond)->SetSelected(true);
  // Adding has to be on while the second command is selected, so that the first one stays selected
  // too. The span expected below needs both: 90 s comes from the second command and 105 s from the
  // first.
  project_->Store().SetAddToSelection(true);
  project_->Add(3, 90 * kSecond, 2 * kSecond)->SetSelected(true);
  project_->Store().SetAddToSelection(false);
  window_->Zoom_Selected();
  // 15 s between the margins make 15 / 0.8 = 18.75 s, starting at 90 s - 1.875 s = 88.125 s.
  FitSpanIntoView(90 * kSecond, 105 * kSecond, margin, length, start);
  EXPECT_EQ(control_->GetViewLength(), length);
  EXPECT_EQ(control_->GetViewStart(), start);

  // One selected command of length 0 only moves the view start.
  project_->Store().DeselectAll();
  project_->Add(2, 200 * kSecond, 0)->SetSelected(true);
  // A span of 0 has no length to fit, so the 18.75 s of the previous fit must survive. The command
  // then sits one margin inside the left edge: 200 s - 1.875 s = 198.125 s.
  const int64_t before = control_->GetViewLength();
  window_->Zoom_Selected();
  EXPECT_EQ(control_->GetViewLength(), before);
  EXPECT_EQ(control_->GetViewStart(), 200 * kSecond - std::llround(double(before) * margin));

  // Nothing selected: nothing changes.
  project_->Store().DeselectAll();
  // A known view replaces the one left by the step before, so that an unwanted zoom or scroll
  // would show.
  control_->SetViewLengthAndStart(10 * kSecond, 20 * kSecond);
  window_->Zoom_Selected();
  EXPECT_EQ(control_->GetViewStart(), 20 * kSecond);
}

TEST_F(ViewTest, FixedLengthsTheWholeProjectAndThreeSamples) {
  struct TCase {
    const char* action;
    int64_t length;
  };
  // Lengths are in the timeline's time unit of 100 ns. Three samples last 3 / 44100 s = 68.03 µs,
  // which is 680 units after rounding.
  const TCase cases[] = {{"Action_View_Zoom_10min", 600000 * kMs}, {"Action_View_Zoom_1min", 60000 * kMs},
                         {"Action_View_Zoom_10s", 10000 * kMs},    {"Action_View_Zoom_1s", 1000 * kMs},
                         {"Action_View_Zoom_01s", 100 * kMs},      {"Action_View_Zoom_1to3", 680}};  // 3 samples at 44.1 kHz
  // Each of these actions also becomes the one the zoom button repeats, unlike the in and out
  // steps.
  for (const TCase& c : cases) {
    window_->Action(c.action)->trigger();
    EXPECT_EQ(control_->GetViewLength(), c.length) << c.action;
    EXPECT_EQ(RepeatedBy("Action_Tracks_Zoom_DoLastZoom"), window_->Action(c.action));
  }
  window_->Action("Action_View_Zoom_All")->trigger();
  EXPECT_EQ(control_->GetViewStart(), 0);
  EXPECT_EQ(control_->GetViewLength(), control_->GetMax());
  // The zoom button repeats the last one.
  control_->SetViewLengthAndStart(5 * kSecond, 0);
  // The view was moved away to 5 s first; without that the repeated zoom would find its result
  // already in place and the check would prove nothing.
  window_->Action("Action_Tracks_Zoom_DoLastZoom")->trigger();
  EXPECT_EQ(control_->GetViewLength(), control_->GetMax());
}

TEST_F(ViewTest, ScrollsToMarksAndTheRememberedScroll) {
  // The end cannot be put in the middle of the view, since the view would reach past the project.
  // It stops where its right edge meets the end, at 590 s.
  window_->Scroll_Ende();
  EXPECT_EQ(control_->GetViewStart(), control_->GetMax() - control_->GetViewLength()) << "kept at the end";
  window_->Scroll_Anfang();
  EXPECT_EQ(control_->GetViewStart(), 0);
  EXPECT_EQ(RepeatedBy("Action_Tracks_Scroll_DoLastScroll"), window_->Action("Action_View_Scroll_ScrollTo0"));

  // Without an area the area scrolls do nothing and are not remembered.
  control_->SetAreaStart(30 * kSecond);
  // Start and stop at the same time make an empty area. The view must stay at 0 and the button
  // must keep the last scroll that really took place.
  control_->SetAreaStop(30 * kSecond);
  window_->Scroll_AreaStart();
  EXPECT_EQ(control_->GetViewStart(), 0);
  EXPECT_EQ(RepeatedBy("Action_Tracks_Scroll_DoLastScroll"), window_->Action("Action_View_Scroll_ScrollTo0"));
  control_->SetAreaStop(50 * kSecond);
  window_->Scroll_AreaStart();
  // Scrolling to a mark centres it: half of the 10 s view lies before it, so 30 s gives a start of
  // 25 s, 50 s gives 45 s, and the locator at 100 s gives 95 s.
  EXPECT_EQ(control_->GetViewStart(), 25 * kSecond);
  window_->Scroll_AreaStop();
  EXPECT_EQ(control_->GetViewStart(), 45 * kSecond);
  engine_->SetPosition(100 * kSecond);
  window_->Scroll_Locator();
  EXPECT_EQ(control_->GetViewStart(), 95 * kSecond);
  EXPECT_EQ(RepeatedBy("Action_Tracks_Scroll_DoLastScroll"), window_->Action("Action_View_Scroll_Locator"));

  // The command popups' items work on the focused command.
  TCustomCommand* command = project_->Add(0, 200 * kSecond, 30 * kSecond);
  // The popup items take their command from the store's focus and not from the selection, so the
  // command is focused without being selected.
  project_->Store().SetFocusedCommand(command);
  window_->MenuItem_ScrollToCommandEnd();
  // The command ends at 230 s, and half a view before that is 225 s.
  EXPECT_EQ(control_->GetViewStart(), 225 * kSecond);
  window_->MenuItem_ZoomCommandToFirstSecond();
  EXPECT_EQ(control_->GetViewLength(), 10 * kSecond);
  // The start of the command at 200 s is in the middle of the 10 s view.
  EXPECT_EQ(control_->GetViewStart(), 195 * kSecond);
  window_->MenuItem_ZoomCommandToWindow();
  // The whole command with both margins: 30 s / 0.8 = 37.5 s.
  EXPECT_EQ(control_->GetViewLength(), std::llround(30.0 * kSecond / (1.0 - 2.0 * control_->GetMarginFraction())));
}

TEST_F(ViewTest, TheMouseWheelScrollsPansZoomsAndScalesTheTracks) {
  // Rows taller than the area, so that the tracks can scroll.
  for (int i = 0; i < 6; ++i) control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false);
  window_->SetTrackSizes(2);
  // A value far beyond the rows is clamped to the lowest possible position, which avoids computing
  // that position here.
  control_->GetTrackPanelWidget()->SetTopClamped(-100000);  // scrolled to the bottom
  const int top = control_->GetTrackPanelWidget()->y();
  // The wheel step below moves the rows down by 40 pixels. With less room than that above, the
  // movement would be cut off at the top and the exact comparison would fail for the wrong reason.
  ASSERT_LT(top, -40);
  EXPECT_TRUE(window_->FormMouseWheel(window_.get(), Qt::NoModifier, 120, QPoint()));
  EXPECT_EQ(control_->GetTrackPanelWidget()->y(), top + 40) << "120 / 3 pixels";

  // Read while the view is still 10 s long, the same length that is set on the next line, so the
  // scale also holds for the pan. One notch of 120 pans by 40 pixels to an earlier time.
  const double perPixel = control_->GetTimePerPixel();
  control_->SetViewLengthAndStart(10 * kSecond, 20 * kSecond);
  window_->FormMouseWheel(window_.get(), Qt::ShiftModifier, 120, QPoint());
  EXPECT_EQ(control_->GetViewStart(), 20 * kSecond - std::llround(perPixel * 40));

  window_->FormMouseWheel(window_.get(), Qt::ControlModifier, -120, QPoint());
  EXPECT_EQ(control_->GetViewLength(), 8 * kSecond) << "towards the user zooms in";
  window_->FormMouseWheel(window_.get(), Qt::ControlModifier, 120, QPoint());
  EXPECT_EQ(control_->GetViewLength(), 9600 * kMs);

  const int height = control_->GetTrackPanelWidget()->height();
  // CTRL and SHIFT together scale the rows instead of the time, again growing when the wheel turns
  // towards the user. Row heights are whole pixels, so the sum over the tracks may miss the exact
  // factor by a few pixels.
  window_->FormMouseWheel(window_.get(), Qt::ControlModifier | Qt::ShiftModifier, -120, QPoint());
  EXPECT_NEAR(control_->GetTrackPanelWidget()->height(), height * 1.2, 8) << "the tracks grow by 20 %";
  EXPECT_TRUE(window_->FormMouseWheel(window_.get(), Qt::AltModifier, 120, QPoint())) << "handled, nothing done";
}

// The wheel that the timeline under the pointer leaves unused reaches the window, which
// works the timeline with it, also while a time field has the focus (the field would step
// its value).
TEST_F(ViewTest, TheWheelOverTheTimelineWorksTheTimelineWhateverHasTheFocus) {
  window_->activateWindow();
  window_->MouseUpDownEdit_ZeitAnzeige->setFocus();
  QApplication::processEvents();
  // If the field had not received the focus, its unchanged text at the end would say nothing.
  ASSERT_EQ(window_->focusWidget(), window_->MouseUpDownEdit_ZeitAnzeige);
  const QString field = window_->MouseUpDownEdit_ZeitAnzeige->text();
  TCustomSpurControl* track = control_->GetTrack(0);
  const QPoint at(track->width() / 2, track->height() / 2);
  // The SHIFT state is given in both places, as the test keyboard state and in the event itself,
  // so that the two agree whichever the handling reads.
  SetKeyboardModifiersForTests(Qt::ShiftModifier);
  // The position is the middle of a track, translated into window and screen coordinates, while
  // the event itself goes to the window. That is the state after the track has passed on a wheel
  // it does not use.
  QWheelEvent wheel(QPointF(track->mapTo(window_.get(), at)), QPointF(track->mapToGlobal(at)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(window_.get(), &wheel);
  // Ends the override, so that SHIFT does not remain pressed for the tests that follow.
  SetKeyboardModifiersForTests(std::nullopt);
  EXPECT_LT(control_->GetViewStart(), 20 * kSecond) << "SHIFT pans the view";
  EXPECT_EQ(window_->MouseUpDownEdit_ZeitAnzeige->text(), field) << "the focused field keeps its value";
}

// A new time format shows on the ruler at once, not at its next repaint.
TEST_F(ViewTest, TheRulerShowsANewTimeFormatAtOnce) {
  // The format is a program-wide value that outlives the window. It is put back at the end, which
  // the non-fatal checks in between cannot skip.
  const uint8_t format = TimeFormat.load();
  TScrollZoomBereichBar* ruler = control_->GetScrollZoomBar();
  // Paints that are still pending are handled now. The ruler then shows the old format on screen,
  // and the comparison can tell whether the change itself caused a repaint.
  QApplication::processEvents();
  window_->ChangeZeitAnzeigeFormat();
  QApplication::processEvents();
  // Compares what is on screen with a fresh painting of the same ruler. A column that differs
  // still shows the picture from before the change.
  const std::vector<int> stale =
      timelinetest::DifferingColumns(timelinetest::OnScreen(ruler), timelinetest::FreshPaint(ruler));
  EXPECT_TRUE(stale.empty()) << stale.size() << " columns of the ruler in the old format";
  TimeFormat = format;
}

TEST_F(ViewTest, TrackSizesForTheSelectedOrEveryTrack) {
  window_->Action("Action_Tracks_Size_Small")->trigger();
  // A track's own small height can lie below what a panel allows, so the larger of the two is
  // expected.
  const int32_t small = std::max(TSpurPanel::kMinimumHeight, control_->GetTrack(0)->GetTrackHeightForSize(0));
  for (int32_t i = 0; i < control_->GetTrackCount(); ++i) EXPECT_EQ(control_->GetTrackPanel(i)->height(), small) << i;
  EXPECT_EQ(RepeatedBy("Action_Tracks_Size_DoLastSize"), window_->Action("Action_Tracks_Size_Small"));

  control_->GetTrack(2)->SetTrackSelected(true);
  control_->GetTrack(4)->SetTrackSelected(true);
  // With a selection the sizes go to the selected tracks alone; with none, as above, they go to
  // all of them.
  window_->SetTrackSizes(2);
  EXPECT_EQ(control_->GetTrackPanel(2)->height(), 100);
  EXPECT_EQ(control_->GetTrackPanel(4)->height(), 100);
  EXPECT_EQ(control_->GetTrackPanel(3)->height(), small) << "not selected";

  // A header's items: this one track; fit to the window shares the height among the selected.
  window_->TracksToStandardTrackHeight(control_->GetTrack(3));
  EXPECT_EQ(control_->GetTrackPanel(3)->height(), 50);
  // Track 2 belongs to the selection, so the item works on both selected tracks and each gets half
  // of the visible height, in whole pixels.
  window_->TracksToFitPanelsWindow(control_->GetTrack(2));
  EXPECT_EQ(control_->GetTrackPanel(2)->height(), control_->TrackAreaHeight() / 2);
  EXPECT_EQ(control_->GetTrackPanel(4)->height(), control_->TrackAreaHeight() / 2);
}

TEST_F(ViewTest, TrackSelectionAndTheOppositeOnTheButton) {
  window_->Action("Action_Tracks_Select_All")->trigger();
  for (int32_t i = 0; i < control_->GetTrackCount(); ++i) EXPECT_TRUE(control_->GetTrack(i)->IsTrackSelected());
  // The button offers the reverse of what was done last, so pressing it repeatedly switches
  // between all and none.
  EXPECT_EQ(RepeatedBy("Action_Tracks_Select_DoLastSelect"), window_->Action("Action_Tracks_Select_None"));
  window_->Action("Action_Tracks_Select_DoLastSelect")->trigger();
  for (int32_t i = 0; i < control_->GetTrackCount(); ++i) EXPECT_FALSE(control_->GetTrack(i)->IsTrackSelected());
  EXPECT_EQ(RepeatedBy("Action_Tracks_Select_DoLastSelect"), window_->Action("Action_Tracks_Select_All"));

  TCustomSpurControl* track = control_->GetTrack(1);
  window_->SelectTrack(track);
  EXPECT_TRUE(track->IsTrackSelected());
  // The track was selected just before, so its opposite clears the selection everywhere, including
  // on the track itself.
  window_->SelectAllTracks(track);  // the opposite of this track's selection for all
  for (int32_t i = 0; i < control_->GetTrackCount(); ++i) EXPECT_FALSE(control_->GetTrack(i)->IsTrackSelected());
  window_->SelectAllTracksOfSelfClass(track);
  // Classes are compared by the address of their descriptor. Tracks of another class must stay
  // unselected, which the cleared state before the call makes visible.
  for (int32_t i = 0; i < control_->GetTrackCount(); ++i)
    EXPECT_EQ(control_->GetTrack(i)->IsTrackSelected(), &control_->GetTrack(i)->SpurClass() == &track->SpurClass());
}

}  // namespace
}  // namespace mainwindowtest
