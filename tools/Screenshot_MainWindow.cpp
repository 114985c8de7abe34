// The main window with a project on its timeline: a few tracks of the test track classes
// with commands, a marked area and the locator, the toolbars as a first start lays them out;
// and the main window on the demo show, with a track of every type the program has.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Wave_SpurControl.h"
#include "control/Control_Manager.h"
#include "control/forms/Control_SpurControl.h"
#include "devices/DMX_Manager.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/DMX_SpurControl.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrSpur_Component.h"
#include "ui/Form_MOX.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"
#include "tests/editor/TimelineTestSupport.h"
#include "tests/support/ProgramCommandClasses.h"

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

constexpr int64_t kDemoSecond = TGlobalMediaManager::UnitsPerSecond;

// The track and command classes as the program registers them, with the track types' units.
void RegisterEveryTrackType() {
  StartDemoUnits();
  if (StartupManager_InitUnit("ui_screenshots_dmx")) InitUnit_DMX_SpurControl();
  InitUnit_ZLNK_SpurControl();
  InitUnit_Wave_SpurControl();
  InitUnit_LumaGRID_SpurControl();
  RegisterCommandClasses(ProgramCommandClasses());
  for (const TTrackClassDescriptor* track : std::initializer_list<const TTrackClassDescriptor*>{
           &CustomSpurControlClass(), &TControlSpurControl::ClassDescriptor(), &TWaveSpurControl::ClassDescriptor(),
        &TZLNKSpurControl::ClassDescriptor(), &TDMXSpurControl::ClassDescriptor(),
        &TLumaGRIDGlobalSpurControl::ClassDescriptor(), &TLumaGRIDObjectSpurControl::ClassDescriptor()})
    RegisterTrackClass(track);
  if (!GlobalWaveDateiManager) GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
  static QTemporaryDir settings;
  if (!SearchPathManager) SearchPathManager = std::make_unique<TSearchPathManager>(settings.path().toStdString());
}

class TSampleDemoMainWindow : public TFormMehrspurEditor {
 public:
  TSampleDemoMainWindow() : TFormMehrspurEditor(nullptr) {
    resize(1600, 1000);
    show();
    // The show names its media without a folder: they are found beside it.
    SearchPathManager->AddFolderTree(ORVEL_DEMO_DIR, false);
    TDateiSheet* sheet =
        OpenFileSheet((std::filesystem::path(ORVEL_DEMO_DIR) / "Demo_Show.MOX_Project_ORVEL").string());
    TEngineOutputManagers managers;
    managers.Control = std::make_unique<TControlManager>();
    managers.DMX = std::make_unique<TDMXManager>();
    managers.ZLnk = std::make_unique<TZLnkManager>();
    auto sound = std::make_unique<TDirectSoundManager>(
        [](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); });
    managers.WaveMixer = std::make_unique<TWaveMixer>(sound.get(), [] { return 0u; });
    managers.DirectSound = std::move(sound);
    show_ = std::make_unique<TDemoShow>(sheet, std::move(managers));
    show_->Activate();
    // The first 20 s, where every track has its commands, the locator in the middle.
    show_->Control()->SetViewLengthAndStart(20 * kDemoSecond, 0);
    show_->MoveTo(8 * kDemoSecond);
    ActiveSheetChanged();
    UpdateActiveSheetHint();
    for (uint32_t tick = 1000; tick <= 7000; tick += 1000) IdleUpdate(this, tick);
  }
  ~TSampleDemoMainWindow() override {
    // The show leaves its timeline and the engine before the sheets go.
    show_.reset();
    CloseAllSheets();
  }

 private:
  std::unique_ptr<TDemoShow> show_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleMainWindowDemoShow() {
  TimeFormat = 1;
  ProgramClosing = false;
  ProgramStarted = true;
  RegisterEveryTrackType();
  return std::make_unique<TSampleDemoMainWindow>();
}

namespace {

// The windows as the standard arrangement leaves them on the work area, drawn where they
// stand: the main window, the output window and the Tools window with its docked pages.
class TSampleArrangement : public QLabel {
 public:
  TSampleArrangement() {
    main_ = MakeMainWindow(false);
    tools_ = MakeSampleToolsContainer();
    output_ = std::make_unique<TFormMOX>(nullptr, "FormLumaGRIDOutput");
    output_->SetCaption("Output");
    output_->setStyleSheet("background: black;");
    output_->resize(640, 360);
    auto* editor = static_cast<TFormMehrspurEditor*>(main_.get());
    SetProgramWindow(TProgramWindowRole::ToolsContainer, dynamic_cast<TFormMOX*>(tools_.get()));
    SetProgramWindow(TProgramWindowRole::OutputWindow, output_.get());
    for (QWidget* w : {tools_.get(), static_cast<QWidget*>(output_.get())}) w->show();
    editor->WindowManager_ArrangeWindows_Standard(nullptr);
    QApplication::processEvents();
    const QRect work = main_->screen()->availableGeometry();
    QPixmap desktop(work.size());
    desktop.fill(QColor(58, 110, 165));
    QPainter painter(&desktop);
    for (QWidget* w : {main_.get(), static_cast<QWidget*>(output_.get()), tools_.get()}) {
      if (!w->isVisible()) continue;
      const QRect at = w->geometry().translated(-work.topLeft());
      painter.drawPixmap(at.topLeft(), w->grab());
      painter.setPen(Qt::yellow);
      painter.drawRect(at.adjusted(0, 0, -1, -1));
    }
    painter.end();
    for (QWidget* w : {main_.get(), static_cast<QWidget*>(output_.get()), tools_.get()}) w->hide();
    setPixmap(desktop);
    resize(desktop.size());
  }
  ~TSampleArrangement() override {
    SetProgramWindow(TProgramWindowRole::OutputWindow, nullptr);
    SetProgramWindow(TProgramWindowRole::ToolsContainer, nullptr);
    tools_.reset();
    output_.reset();
    main_.reset();
  }

 private:
  std::unique_ptr<QWidget> main_, tools_;
  std::unique_ptr<TFormMOX> output_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleStandardArrangement() { return std::make_unique<TSampleArrangement>(); }

std::unique_ptr<QWidget> MakeSampleMainWindow() { return MakeMainWindow(false); }
std::unique_ptr<QWidget> MakeSampleMainWindowWithGrid() { return MakeMainWindow(true); }
