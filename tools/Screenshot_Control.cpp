// The demo show's control track on the timeline (its cues with their pictures and texts,
// one selected, the comment at the locator in the header) and the control-track commander
// listing the same cues, its row and comment at the play position.
#include <memory>

#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/Control_SpurControl.h"
#include "control/forms/Form_Comments.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"

namespace {

constexpr int64_t kSecond = TGlobalMediaManager::UnitsPerSecond;

// The units the control track needs, started once as the program starts them.
void StartControlUnits() {
  static bool started = false;
  if (started) return;
  started = true;
  StartupManager_InitUnit("ui_screenshots");
  if (!SyncThreadAccessManager) SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
  InitUnit_MehrSpur_Component();
  InitUnit_CustomCommandEditor_DLG();
  InitUnit_Control_SpurControl();
  InitUnit_ControlCommandEditor_DLG();
  InstallEditLockHooks();
  RegisterCommandClasses({&TControlCommand::ClassDescriptor()});
  RegisterTrackClass(&CustomSpurControlClass());
  RegisterTrackClass(&TControlSpurControl::ClassDescriptor());
}


}  // namespace

std::unique_ptr<TDemoShow> OpenDemoShow(QWidget* sheet, const std::function<void(TEngineOutputManagers&)>& more) {
  StartControlUnits();
  PendingWindowArrangement = 0;
  TEngineOutputManagers managers;
  managers.Control = std::make_unique<TControlManager>();
  if (more) more(managers);
  auto show = std::make_unique<TDemoShow>(sheet, std::move(managers));
  show->Activate();
  return show;
}

namespace {

// The cue at a list position.
TControlCommand* DemoCue(const TDemoShow& show, int32_t index) {
  TCommandList* list = show.Project().Store().GetCommandList(&TControlCommand::ClassDescriptor(), 0, false);
  return list ? dynamic_cast<TControlCommand*>(list->At(index)) : nullptr;
}

class TSampleControlTrack : public QWidget {
 public:
  TSampleControlTrack() {
    resize(1280, 220);
    show = OpenDemoShow(this);
    QWidget::show();
    TMehrSpurControl* control = show->Control();
    control->SetViewLengthAndStart(120 * kSecond, 0);
    if (TControlCommand* cue = DemoCue(*show, 1)) cue->SetSelected(true);
    show->MoveTo(25 * kSecond);
    if (TCustomSpurControl* track = control->GetTrack(0)) track->UpdateHeaderAndCursor();
  }
  ~TSampleControlTrack() override { show.reset(); }

  std::unique_ptr<TDemoShow> show;
};

class TSampleCommander : public TFormComments {
 public:
  TSampleCommander() {
    resize(900, 320);
    show_ = OpenDemoShow(&sheet_);
    show_->MoveTo(65 * kSecond);
    show();
    IdleUpdate(nullptr, 1000);
  }
  ~TSampleCommander() override {
    Model()->Clear();
    show_.reset();
  }

 private:
  QWidget sheet_;  // holds the timeline, not shown
  std::unique_ptr<TDemoShow> show_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleControlTrack() { return std::make_unique<TSampleControlTrack>(); }

std::unique_ptr<QWidget> MakeSampleControlCommander() { return std::make_unique<TSampleCommander>(); }
