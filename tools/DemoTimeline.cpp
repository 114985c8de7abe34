/*
 * Builds the program state a demo show needs, loads the show into a timeline widget and trims it
 * to the wanted tracks. TDemoTimeline registers the classes, creates a TDemoShow on itself,
 * removes the other tracks, then activates and positions the show. The engine is reached through
 * the global GlobalMediaManager too, so only one show should live at a time.
 */
#include "DemoTimeline.h"

#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "control/Control_Command.h"
#include "control/forms/Control_SpurControl.h"
#include "editor/MehrSpur_Component.h"
#include "editor/SubTracks_SpurControl.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/InteractiveEditing.h"
#include "project/MehrSpur_Projekt.h"
#include "ui/CustomCommandEditor_DLG.h"

void StartDemoUnits() {
  static bool started = false;
  if (started) return;
  started = true;
  StartupManager_InitUnit("ui_screenshots_demo");
  if (!SyncThreadAccessManager) SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
  InitUnit_MehrSpur_Component();
  InitUnit_CustomCommandEditor_DLG();
  InitUnit_Control_SpurControl();
  InitUnit_SubTracks_SpurControl();
  InstallEditLockHooks();
}

// The engine and its global pointer stand before the project is created and loaded. The sheet owns
// the control through Qt, so it must outlive this object. A failed load does not throw here by
// itself: its result is kept for Loaded().
TDemoShow::TDemoShow(QWidget* sheet, TEngineOutputManagers managers) {
  TimeFormat = 1;
  ProgramClosing = false;
  ShutdownBegun = false;
  ProgramStarted = true;
  engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), /*runThread=*/false);
  GlobalMediaManager = engine_.get();
  projects_ = std::make_unique<TGlobalMehrspurProjektDateiManager>();
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  control_ = new TMehrSpurControl(sheet);
  layout->addWidget(control_);
  project_ = TMehrSpurProjekt::Create(projects_.get());
  project_->SetFileName((std::filesystem::path(ORVEL_DEMO_DIR) / "Demo_Show.MOX_Project_ORVEL").string());
  project_->AttachControl(control_);
  loaded_ = project_->LoadFromFile(control_);
}

TDemoShow::~TDemoShow() {
  // Taken down in reverse: the engine and the project let go of the control, the project goes
  // before the manager it was created with, and the global is cleared before its engine is freed.
  if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
  if (project_) project_->DetachControl();
  project_.reset();
  projects_.reset();
  GlobalMediaManager = nullptr;
  engine_.reset();
}

void TDemoShow::Activate() {
  control_->SetEditMode(EditModeEditing);
  engine_->SetActiveMehrSpurControl(control_);
}

void TDemoShow::MoveTo(int64_t position) {
  engine_->SetPosition(position);
  control_->SetLocator(position);
}

TDemoTimeline::TDemoTimeline(const TDemoTimelineSetup& setup) {
  StartDemoUnits();
  std::vector<const TCommandClassDescriptor*> commands{&TControlCommand::ClassDescriptor()};
  commands.insert(commands.end(), setup.Commands.begin(), setup.Commands.end());
  RegisterCommandClasses(commands);
  RegisterTrackClass(&CustomSpurControlClass());
  // Tracks of this class stay in the timeline even when setup.Tracks does not name them; those of
  // CustomSpurControlClass do not.
  RegisterTrackClass(&TControlSpurControl::ClassDescriptor());
  for (const TTrackClassDescriptor* track : setup.Tracks) RegisterTrackClass(track);
  resize(setup.Size);
  TEngineOutputManagers managers;
  if (setup.Managers) setup.Managers(managers);
  show_ = std::make_unique<TDemoShow>(this, std::move(managers));
  TMehrSpurControl* control = show_->Control();
  // Classes other screenshots registered stay known: their tracks are left out here.
  for (int32_t i = control->GetTrackCount() - 1; i >= 0; --i) {
    // Descriptors are compared by address. Counting down keeps the remaining indices right:
    // removing track 3 shifts only those above it, which are done.
    const TTrackClassDescriptor* cls = &control->GetTrack(i)->TrackClass();
    if (cls != &TControlSpurControl::ClassDescriptor() &&
        std::find(setup.Tracks.begin(), setup.Tracks.end(), cls) == setup.Tracks.end())
      control->RemoveTrack(i);
  }
  show_->Activate();
  show();
  control->SetViewLengthAndStart(setup.ViewLength, 0);
  show_->MoveTo(setup.Position);
  // Runs last, so that MoveTo cannot overwrite what the caller sets.
  if (setup.AtPosition) setup.AtPosition(show_->Engine(), show_->Project(), *control);
}

TDemoTimeline::~TDemoTimeline() { show_.reset(); }
