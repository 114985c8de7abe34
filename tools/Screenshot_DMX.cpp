// The demo show's DMX tracks on the timeline: their set and fade commands with the fade
// levels, and each header with its device's name and the value at the play position.
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "UiScreenshots.h"
#include "control/Control_Command.h"
#include "control/forms/Control_SpurControl.h"
#include "devices/DMX_Manager.h"
#include "devices/forms/DMX_SpurControl.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "ui/CustomCommandEditor_DLG.h"

namespace {

constexpr int64_t kSecond = TGlobalMediaManager::UnitsPerSecond;

void StartDMXUnits() {
  static bool started = false;
  if (started) return;
  started = true;
  StartupManager_InitUnit("ui_screenshots_dmx");
  if (!SyncThreadAccessManager) SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
  InitUnit_MehrSpur_Component();
  InitUnit_CustomCommandEditor_DLG();
  InitUnit_Control_SpurControl();
  InitUnit_SubTracks_SpurControl();
  InitUnit_DMX_SpurControl();
  InstallEditLockHooks();
}

class TSampleDMXTracks : public QWidget {
 public:
  TSampleDMXTracks() {
    StartDMXUnits();
    RegisterCommandClasses({&TControlCommand::ClassDescriptor(), &TDMXFadeValueCommand::ClassDescriptor()});
    RegisterTrackClass(&CustomSpurControlClass());
    RegisterTrackClass(&TControlSpurControl::ClassDescriptor());
    RegisterTrackClass(&TDMXSpurControl::ClassDescriptor());
    resize(1280, 260);
    TimeFormat = 1;
    ProgramClosing = false;
    ShutdownBegun = false;
    ProgramStarted = true;
    TEngineOutputManagers managers;
    managers.DMX = std::make_unique<TDMXManager>();
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), /*runThread=*/false);
    GlobalMediaManager = engine_.get();
    projects_ = std::make_unique<TGlobalMehrspurProjektDateiManager>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    control_ = new TMehrSpurControl(this);
    layout->addWidget(control_);
    project_ = TMehrSpurProjekt::Create(projects_.get());
    project_->SetFileName((std::filesystem::path(ORVEL_DEMO_DIR) / "Demo_Show.MOX_Project_ORVEL").string());
    project_->AttachControl(control_);
    project_->LoadFromFile(control_);
    control_->SetEditMode(EditModeEditing);
    engine_->SetActiveMehrSpurControl(control_);
    show();
    control_->SetViewLengthAndStart(60 * kSecond, 0);
    const int64_t position = 25 * kSecond;
    engine_->SetPosition(position);
    control_->SetLocator(position);
    // What the DMX thread would have sent at the play position.
    auto* dmx = dynamic_cast<TDMXManager*>(engine_->DMXManager());
    for (int32_t i = 0; i < control_->GetTrackCount(); ++i)
      if (auto* track = dynamic_cast<TDMXSpurControl*>(control_->GetTrack(i))) {
        if (dmx) dmx->Device(track->GetTrackAddress()).EvaluateAt(&project_->Store(), position);
        track->UpdateHeaderAndCursor();
        track->GetHeaderPanel()->update();
      }
  }
  ~TSampleDMXTracks() override {
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    if (project_) project_->DetachControl();
    project_.reset();
    projects_.reset();
    GlobalMediaManager = nullptr;
    engine_.reset();
  }

 private:
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TGlobalMehrspurProjektDateiManager> projects_;
  std::unique_ptr<TMehrSpurProjekt> project_;
  TMehrSpurControl* control_ = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleDMXTracks() { return std::make_unique<TSampleDMXTracks>(); }
