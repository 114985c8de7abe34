// The main window with a project on its timeline: a few tracks of the test track classes
// with commands, a marked area and the locator, the toolbars as a first start lays them out.
#include <memory>

#include "UiScreenshots.h"
#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/editor/TimelineTestSupport.h"

namespace {

using namespace timelinetest;

class TSampleMainWindow : public TFormMehrspurEditor {
 public:
  TSampleMainWindow(std::unique_ptr<TGlobalMediaManager> engine, bool withGrid)
      : TFormMehrspurEditor(nullptr), engine_(std::move(engine)) {
    resize(1280, 720);
    show();  // the refresh works on a visible window
    TDateiSheet* sheet = OpenFileSheet("/shows/Demo_Show.MOX_Project_ORVEL");
    TTestTimelineProject* project = AddTestTimeline(sheet, control_);
    control_->AddTrackOfClass(-1, &TCustomSpurControl::ClassDescriptor(), false, false);
    for (int i = 0; i < 3; ++i) control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false);
    control_->SetMax(180 * kSecond);
    control_->SetViewLengthAndStart(60 * kSecond, 0);
    const int64_t starts[3][3] = {{4, 15, 33}, {8, 21, 40}, {2, 27, 48}};
    for (int32_t address = 0; address < 3; ++address)
      for (int i = 0; i < 3; ++i) project->Add(address, starts[address][i] * kSecond, (3 + 2 * i) * kSecond);
    control_->SetAreaStop(25 * kSecond);
    control_->SetAreaStart(18 * kSecond);
    engine_->SetActiveMehrSpurControl(control_);
    engine_->SetPosition(12 * kSecond);
    ActiveSheetChanged();
    UpdateActiveSheetHint();
    if (withGrid) {
      control_->SetEditMode(1);
      Action("Action_Modes_Grid_ON")->trigger();
      Action("Action_Modes_SwapXFineMode")->setChecked(true);
      Action("Action_Modes_SwapYFineMode")->setChecked(true);
    }
    // The periodic refresh sets the enabled states, the displays and the toolbar layout.
    for (uint32_t tick = 1000; tick <= 7000; tick += 1000) IdleUpdate(this, tick);
  }
  ~TSampleMainWindow() override {
    // The sheets and their timelines go before the engine they are registered with.
    CloseAllSheets();
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
  }

 private:
  std::unique_ptr<TGlobalMediaManager> engine_;
  TMehrSpurControl* control_ = nullptr;
};

std::unique_ptr<QWidget> MakeMainWindow(bool withGrid) {
  TimeFormat = 1;
  RegisterTimelineTestClasses();
  ProgramClosing = false;
  ProgramStarted = true;
  auto engine = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, /*runThread=*/false);
  GlobalMediaManager = engine.get();
  return std::make_unique<TSampleMainWindow>(std::move(engine), withGrid);
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleMainWindow() { return MakeMainWindow(false); }
std::unique_ptr<QWidget> MakeSampleMainWindowWithGrid() { return MakeMainWindow(true); }
