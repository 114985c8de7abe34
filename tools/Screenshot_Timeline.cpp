// A sample timeline: a few tracks of the test track classes with commands, a marked area,
// the locator and a sub-track track with level and colour fades.

#include "UiScreenshots.h"
#include "foundation/Globale_Definitionen.h"
#include "tests/editor/TimelineTestSupport.h"

namespace {

using namespace timelinetest;

class TSampleTimelineSheet : public QWidget {
 public:
  TSampleTimelineSheet() : savedTimeFormat_(TimeFormat.load()) {
    TimeFormat = 1;  // the ruler in clock time
    RegisterTimelineTestClasses();
    resize(1200, 430);
    project_ = AddTestTimeline(this, control_);

    control_->AddTrackOfClass(-1, &TCustomSpurControl::ClassDescriptor(), false, false);
    for (int i = 0; i < 3; ++i) control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false);
    auto* sub = static_cast<TTestSubTracksSpurControl*>(
        control_->AddTrackOfClass(-1, &TTestSubTracksSpurControl::ClassDescriptor(), false, false));
    control_->GetTrack(1)->GetTrackPanel()->SetRowHeight(40);
    control_->GetTrack(2)->SetTrackSelected(true);
    if (sub) sub->GetTrackPanel()->SetRowHeight(90);

    control_->SetMax(120 * kSecond);
    control_->SetViewLengthAndStart(40 * kSecond, 5 * kSecond);
    // Boxes on the three test tracks; two of them selected.
    project_->Store().SetAddToSelection(true);
    const int64_t starts[3][4] = {{7, 14, 22, 31}, {9, 12, 26, 38}, {6, 18, 24, 33}};
    for (int32_t address = 0; address < 3; ++address)
      for (int i = 0; i < 4; ++i) {
        TTestBoxCommand* c = project_->Add(address, starts[address][i] * kSecond, (2 + i) * kSecond);
        if (address == 1 && i >= 1 && i <= 2) project_->Store().SelectCommand(c);
      }
    project_->Store().SetAddToSelection(false);
    // Level fades in and out, a colour that fades from red to blue, a position value.
    auto* up = project_->Add<TTestLevelCommand>(0, 8 * kSecond, 4 * kSecond);
    up->SetValue(0, 1.0f);
    auto* down = project_->Add<TTestLevelCommand>(0, 20 * kSecond, 6 * kSecond);
    down->SetValue(0, 0.25f);
    auto* red = project_->Add<TTestColourCommand>(0, 10 * kSecond, 2 * kSecond);
    red->SetValue(0, 1.0f);
    auto* blue = project_->Add<TTestColourCommand>(0, 24 * kSecond, 8 * kSecond);
    blue->SetValue(2, 1.0f);
    blue->SetValue(1, 0.4f);
    auto* position = project_->Add<TTestPositionCommand>(0, 15 * kSecond, 3 * kSecond);
    position->SetValue(0, 0.5f);

    control_->SetAreaStop(29 * kSecond);
    control_->SetAreaStart(27 * kSecond);
    control_->SetLocator(17 * kSecond);
  }

  ~TSampleTimelineSheet() override { TimeFormat = savedTimeFormat_; }

 private:
  uint8_t savedTimeFormat_;
  TMehrSpurControl* control_ = nullptr;
  TTestTimelineProject* project_ = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleTimeline() { return std::make_unique<TSampleTimelineSheet>(); }
