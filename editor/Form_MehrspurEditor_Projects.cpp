// The projects of the main window: a sheet per project with its timeline, opening, saving
// and closing, the switch between sheets, the zoom routine every zoom command uses, the
// "Windows" menu, and the files that reach the window (shell drops, explorer drags and the
// hand-over of a second start).
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "foundation/FileTypes.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "platform/NamedEvent.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/Form_MOX_ToolsWindow.h"
#include "ui/Form_Tools.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"

// ---- The active project ----

bool TFormMehrspurEditor::GetActiveMehrSpurControl(TMehrSpurControl*& control) {
  // The out parameter is written in both cases, so after a false result the caller holds null and
  // not its earlier value. The search covers just the active sheet; a timeline on another sheet is
  // not found.
  control = FindControlOnActiveSheet<TMehrSpurControl>();
  return control != nullptr;
}

TMehrSpurControl* TFormMehrspurEditor::ActiveMehrSpurControl() {
  TMehrSpurControl* control = nullptr;
  GetActiveMehrSpurControl(control);
  return control;
}

// Looks up with find and not with the index operator, so asking for an unknown or null timeline
// adds no empty entry to projects_. The pointer is borrowed: the project is deleted in the
// OnFreeing handler that OpenProject sets, and must not be kept beyond its sheet.
TMehrSpurProjekt* TFormMehrspurEditor::ProjectOf(TMehrSpurControl* control) const {
  const auto it = projects_.find(control);
  return it == projects_.end() ? nullptr : it->second;
}

TMehrSpurProjekt* TFormMehrspurEditor::ActiveProject() { return ProjectOf(ActiveMehrSpurControl()); }

// ---- Opening ----

TMehrSpurControl* TFormMehrspurEditor::CreateTimeline(TDateiSheet* sheet, std::unique_ptr<TMehrSpurProjekt>& project) {
  // Layout and timeline are Qt children of the sheet and are destroyed with it. The project is not
  // a QObject child; it comes back through the unique_ptr, which stays empty when Create yields
  // nothing, and OpenProject settles who owns it from then on.
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* control = new TMehrSpurControl(sheet);
  layout->addWidget(control);
  project = TMehrSpurProjekt::Create(GlobalMehrspurProjektDateiManager.get());
  return control;
}

// Called by OpenProject once the file is loaded, so these handlers are not yet in place while
// LoadFromFile fills the timeline. They capture the window and ignore the timeline passed to them;
// the methods they call look up the active one themselves.
void TFormMehrspurEditor::BindTimelineCallbacks(TMehrSpurControl* control) {
  control->OnEditModeChanged = [this](TMehrSpurControl*) { UpdateEditModeAction(); };
  control->SetOnMouseChangedLocator([this] { LocatorDragged(); });
  for (auto& handler : control->OnAreaStartChanged) handler = [this](TMehrSpurControl*) { UpdateAreaDisplays(); };
  for (auto& handler : control->OnAreaStopChanged) handler = [this](TMehrSpurControl*) { UpdateAreaDisplays(); };
  control->OnRightClickDuringLocatorDrag = [this] { StartPause(); };
  control->OnCommandAreaChanged = [this](const TTrackClassDescriptor* trackClass,
                                         const TCommandClassDescriptor* commandClass) {
    // A given command class decides alone, and classes derived from TControlCommand count too.
    // Without one the track class decides by exact match, and with neither the change may concern
    // anything, so it counts as a control track change. Example: a null command class with another
    // track's class gives false and the command list stays as it is.
    const bool controlTrack = commandClass ? commandClass->InheritsFrom(&TControlCommand::ClassDescriptor())
                                           : !trackClass || trackClass == &ControlSpurControlClass();
    if (controlTrack) InvalidateControlTrackCommander();
  };
}

void TFormMehrspurEditor::InvalidateControlTrackCommander() {
  // The window behind the Comments role is reached through an interface cast, so nothing happens
  // while that window is absent or does not implement IControlTrackCommander.
  if (auto* commander = dynamic_cast<IControlTrackCommander*>(GetProgramWindow(TProgramWindowRole::Comments)))
    commander->InvalidateCommandList();
}

// Opens a sheet for the file, builds timeline and project on it and loads the project. Returns the
// sheet, or null when any step fails. The flag ProjectLoadingOrClosing is true from here until the
// exit handler has run, which is after the explorer has been told that opening is over.
TDateiSheet* TFormMehrspurEditor::OpenProject(const std::string& fileName) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  ProjectLoadingOrClosing = true;
  TDateiSheet* result = nullptr;
  TAtExit end{[this] {
    // The next poll for handed-over files waits 2 s.
    FLastOpenFilesPollTick = GetMasterTickMS();
    FOpenFilesPollInterval = 2000;
    // Pending paint and timer events run while the flag is still set, so code reached from them
    // can see that a project is loading. User input is left in the queue until the flag is down.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ProjectLoadingOrClosing = false;
  }};
  // 1.
  const int placeholder = PageControl_Dateien->indexOf(TabSheet_NoProjectLoaded);
  // indexOf gives -1 when the placeholder page is not in the tab widget, hence the test before its
  // tab is hidden.
  if (placeholder >= 0) PageControl_Dateien->setTabVisible(placeholder, false);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  peers.ExplorerBeforeProjectOpen();
  // 2. The project being left keeps the engine's settings.
  if (TMehrSpurControl* current = ActiveMehrSpurControl())
    if (TProjektSettingsClass* settings = current->GetProjectSettings()) settings->FetchFromEngine();
  // 3.
  TDateiSheet* sheet = OpenFileSheet(fileName);
  if (sheet && engine && GlobalMehrspurProjektDateiManager) {
    // 4.
    engine->BeginOrEndOutputUpdate(false);
    std::unique_ptr<TMehrSpurProjekt> project;
    TMehrSpurControl* control = CreateTimeline(sheet, project);
    bool loaded = false;
    if (project) {
      // 5.
      TMehrSpurProjekt* doc = project.get();
      doc->Rename(fileName);
      doc->OnModifiedChanged = [this](TMehrSpurProjekt&, bool&) { UpdateActiveSheetHint(); };
      doc->OnSaved = [this](TMehrSpurProjekt&, const std::string& name) { AddToProjectHistory(name); };
      doc->AttachControl(control);
      // Registered before the load, because ProjectOf finds a project through this map and code
      // that runs during or after loading may ask for it.
      projects_[control] = doc;
      // The project goes with its sheet, before the timeline it lets go of.
      sheet->OnFreeing = [this, control, doc] {
        // An editor dialog on this project's commands goes before them.
        if (TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog();
            dialog && dialog->Editor && dialog->Editor->Store() == &doc->Store())
          dialog->close();
        projects_.erase(control);
        delete doc;
      };
      // From here the OnFreeing handler is the owner. The release must follow the setting of that
      // handler: earlier, an exception would leave the project without an owner; left out, it
      // would be deleted twice.
      project.release();
      // A project starts with the engine's current settings, so values that the file does not set
      // have a defined start. This has to come before LoadFromFile, or it would overwrite what was
      // loaded.
      if (TProjektSettingsClass* settings = control->GetProjectSettings()) settings->FetchFromEngine();
      engine->SetActiveMehrSpurControl(control);
      // 6.
      loaded = doc->LoadFromFile(control);
      if (loaded) {
        if (TCommandListmanager* store = control->Store()) store->RebuildIndexes(true, false);
        BindTimelineCallbacks(control);
        // Set after a successful load. A project that failed to load therefore has no close query
        // from here, and the CloseActiveSheet call below does not ask the user about a half-loaded
        // project.
        sheet->OnCloseQuery = [doc](QObject*, bool& canClose) { doc->CloseQuery(canClose); };
        // Puts the loaded settings into the engine and builds the undo menus. It also moves the
        // engine to the timeline's stored locator, which is why the locator and the engine
        // position are set to 0 after it and not before.
        ActiveSheetChanged();
        control->SetLocator(0);
        engine->SetPosition(0);
        // The time field showed the position the show before was left at.
        UpdateTimeDisplay();
        UpdateActiveSheetHint();
        OpenDialog_Project_Files->SetFileName(doc->GetFileName());
        AddToProjectHistory(doc->GetFileName());
        ScanNextZLNKTrackDevice(false);
        WriteEditorLogLine("Project opened: " + doc->GetFileName());
        result = sheet;
      }
    }
    if (!loaded) {
      WriteEditorLogLine("Project not opened: " + fileName);
      // Closes whichever sheet is active, so it counts on the new sheet being that one. Freeing
      // the sheet runs the OnFreeing handler, if it was set, and with it the project and its map
      // entry go.
      CloseActiveSheet();
    }
    // 7.
    engine->BeginOrEndOutputUpdate(true);
  }
  // 8.
  peers.ExplorerAfterProjectOpen();
  return result;
}

// The second argument has no effect here; the result tells whether a sheet with a loaded project
// came out of it.
bool TFormMehrspurEditor::OpenProjectSheet(const std::string& fileName, bool) {
  return OpenProject(fileName) != nullptr;
}

// ---- Switching and closing ----

void TFormMehrspurEditor::PageControl_DateienChanging(bool& allowChange) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // While the transport plays the change of sheet is refused, and this is tested before anything
  // is stored, so a refused change leaves project and engine as they were.
  if (engine && engine->TransportState() == TransportPlay) {
    allowChange = false;
    return;
  }
  if (ProgramClosing.load()) return;
  // The sheet being left is still the active one at this point. Its project takes over the
  // engine's settings now, since ActiveSheetChanged then applies those of the next project to the
  // engine.
  if (TMehrSpurControl* current = ActiveMehrSpurControl())
    if (TProjektSettingsClass* settings = current->GetProjectSettings()) settings->FetchFromEngine();
  FreezeOutputBeforeJump();
}

// Brings engine, undo menus and displays in line with the sheet that is now active. Besides tab
// changes it serves OpenProject, CloseActiveSheet and CloseAllSheets, so it has to cope with there
// being no project at all. The peers hear of the change even when access was not granted.
void TFormMehrspurEditor::ActiveSheetChanged() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || ProgramClosing.load() || destroying_) return;
  if (TGlobalMediaManager::BeginAccess(true)) {
    // The drop-downs hold a raw pointer to the project they were built for. They are taken off
    // both buttons first, so that without a new project no button offers the steps of one that has
    // been closed.
    if (ToolButton_Edit_Undo) ToolButton_Edit_Undo->setMenu(nullptr);
    if (ToolButton_Edit_Redo) ToolButton_Edit_Redo->setMenu(nullptr);
    TMehrSpurControl* control = nullptr;
    if (GetActiveMehrSpurControl(control)) {
      engine->BeginOrEndOutputUpdate(false);
      if (TProjektSettingsClass* settings = control->GetProjectSettings()) {
        // Applies the project's settings and then reads them back, so the project ends up with the
        // values the engine holds after the change.
        settings->ApplyToEngine();
        settings->FetchFromEngine();
      }
      // The undo and redo buttons drop down the project's steps.
      if (TMehrSpurProjekt* project = ProjectOf(control)) {
        for (const bool undo : {true, false}) {
          QToolButton* button = undo ? ToolButton_Edit_Undo : ToolButton_Edit_Redo;
          if (!button) continue;
          auto* menu = new QMenu(button);
          // The list is built each time the menu opens, because the steps change with every edit.
          // Menu and actions capture the project and are meant for use while its sheet is active.
          connect(menu, &QMenu::aboutToShow, menu, [menu, project, undo] {
            menu->clear();
            TUndo_Manager& manager = project->UndoManager();
            for (const TUndo_Manager::TMenuItem& item : undo ? manager.UndoMenuItems() : manager.RedoMenuItems()) {
              QAction* a = menu->addAction(QString::fromStdString(item.Caption));
              // The tag is the number of steps to go and not an index: choosing an entry whose tag
              // is 3 calls Undo(3) or Redo(3) once.
              const int32_t steps = item.Tag;
              QObject::connect(a, &QAction::triggered, menu, [project, undo, steps] {
                if (undo)
                  project->UndoManager().Undo(steps);
                else
                  project->UndoManager().Redo(steps);
              });
            }
          });
          button->setMenu(menu);
          button->setPopupMode(QToolButton::MenuButtonPopup);
        }
      }
      engine->SetPosition(control->GetLocator());
      UpdateAllDisplays(true);
      UpdateEditModeAction();
      control->UpdateVolumeSlider();
      InvalidateControlTrackCommander();
      control->RefreshTrackHeaders();
      control->InvalidateTracks(false, false);
      engine->BeginOrEndOutputUpdate(true);
      FIdlePreviousPosition = 0;
    } else {
      // With no timeline on the active sheet the engine must not go on pointing at the last one,
      // which may already be destroyed.
      engine->SetActiveMehrSpurControl(nullptr);
    }
    TGlobalMediaManager::EndAccess(true);
  }
  MehrspurEditorPeers().NotifyMultiheadConfigChanged();
}

bool TFormMehrspurEditor::CloseActiveSheet() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  // Playback ends here even if the sheet stays open in the end, as the base class decides about
  // closing further down.
  if (engine) engine->Stop();
  SetProgramBusy(true);
  TAtExit busy{[] { SetProgramBusy(false); }};
  const bool closing = ProgramClosing.load();
  std::string fileName;
  // The name is read before closing because the sheet may be gone afterwards. It stays empty while
  // the program closes, and then no close message is sent to the peers.
  if (!closing)
    if (TDateiSheet* sheet = ActiveDateiSheet()) fileName = sheet->DateiName();
  bool suspended = false;
  // During CloseAllSheets this block is skipped: that method releases the devices and deals with
  // the object loader once for all sheets.
  if (!FClosingAllSheets) {
    if (engine && engine->DirectSoundManager()) engine->DirectSoundManager()->ReleaseDevices();
    if (!closing) {
      FreezeOutputBeforeJump();
      peers.SuspendObjectLoader(true);
      suspended = true;
      peers.UnloadAllObjects();
    }
  }
  bool closed = false;
  const bool locked = TGlobalMediaManager::BeginAccess(true);
  // During destruction of the window the sheet is closed even without access, since it has to go
  // in any case. EndAccess is tied to locked and not to this condition, so a lock that was not
  // obtained is not given back.
  if (locked || destroying_) {
    if (engine) engine->ResetAllDevices(false);
    // Kept for comparison alone. After the base class has closed the sheet this pointer may dangle
    // and must not be dereferenced; it serves to tell whether the engine still refers to the
    // closed timeline.
    TMehrSpurControl* previous = ActiveMehrSpurControl();
    closed = TForm_Editor::CloseActiveSheet();
    if (closed && engine) {
      if (engine->ActiveControl() == previous) engine->SetActiveMehrSpurControl(nullptr);
      if (!closing && !FClosingAllSheets && !destroying_) ActiveSheetChanged();
    }
    if (locked) TGlobalMediaManager::EndAccess(true);
  }
  if (!closing && !FClosingAllSheets && !destroying_) peers.StartScanForUnusedImages();
  // Follows the local flag and not the result, so the loader resumes after a refused close as
  // well. The suspension and this call must stay paired.
  if (suspended) peers.SuspendObjectLoader(false);
  if (!closing && !fileName.empty() && closed) peers.SendCloseProject(fileName);
  return closed;
}

// Closes the sheets under a single access, with the devices released and the objects unloaded
// once. Returns false when access was not granted or the base class did not close everything.
// FClosingAllSheets makes CloseActiveSheet leave out its own share of this work.
bool TFormMehrspurEditor::CloseAllSheets() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  SetProgramBusy(true);
  FClosingAllSheets = true;
  TAtExit end{[this] {
    FClosingAllSheets = false;
    SetProgramBusy(false);
  }};
  if (engine && engine->DirectSoundManager()) engine->DirectSoundManager()->ReleaseDevices();
  const bool screen = peers.ScreenEnabled();
  if (screen) {
    peers.SuspendObjectLoader(true);
    peers.UnloadAllObjects();
  }
  bool result = true;
  if (TGlobalMediaManager::BeginAccess(true)) {
    if (engine) engine->ResetAllDevices(false);
    result = TForm_Editor::CloseAllSheets();
    TGlobalMediaManager::EndAccess(true);
  } else {
    result = false;
  }
  // Once the program is closing neither the image scan nor the loader is started again. The flag
  // is read anew, as it may have changed while the sheets were closing.
  if (screen && !ProgramClosing.load()) {
    peers.StartScanForUnusedImages();
    peers.SuspendObjectLoader(false);
  }
  // Called after a failure too, because some sheets may have gone and another one may be active
  // now.
  if (!ProgramClosing.load() && !destroying_) ActiveSheetChanged();
  return result;
}

// ---- Project commands ----

bool TFormMehrspurEditor::ShowProjectDialog(TKELOpenDialog& dialog, std::string& fileName, int32_t& filterIndex) {
  // A handler set in OnExecuteFileDialog replaces the dialog completely and has to fill in the
  // file name and the filter index itself.
  if (OnExecuteFileDialog) return OnExecuteFileDialog(dialog, fileName, filterIndex);
  dialog.SetFileName(fileName);
  if (!dialog.Execute()) return false;
  fileName = dialog.GetFileName();
  const QStringList filters = dialog.nameFilters();
  // Filters count from 1: the second entry has list index 1 and gives 2. A filter that is not in
  // the list gives -1 + 1 = 0.
  filterIndex = static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

bool TFormMehrspurEditor::ExecuteFileDialog(TKELOpenDialog& dialog, std::string& fileName) {
  int32_t filterIndex = 1;
  return ShowProjectDialog(dialog, fileName, filterIndex);
}

void TFormMehrspurEditor::Project_Open() {
  if (IsProgramBusy() || !isVisible() || !GlobalMehrspurProjektDateiManager) return;
  std::string fileName = OpenDialog_Project_Files->GetFileName();
  int32_t filterIndex = 1;
  // Goes through the project file manager and not straight to this window's OpenProject, as drops
  // and names handed over from outside do too.
  if (ShowProjectDialog(*OpenDialog_Project_Files, fileName, filterIndex)) GlobalMehrspurProjektDateiManager->OpenProject(fileName, true, false, false);
}

void TFormMehrspurEditor::Project_Save() {
  if (IsProgramBusy()) return;
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TMehrSpurProjekt* project = ProjectOf(control);
  if (!project) return;
  project->SaveToFile(control);
  UpdateActiveSheetHint();
  OpenDialog_Project_Files->SetFileName(project->GetFileName());
  MehrspurEditorPeers().AddFileToSyncList(project->GetFileName());
}

void TFormMehrspurEditor::Action_Project_ShowProjectInExplorerExecute() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TMehrSpurProjekt* project = ProjectOf(control);
  if (!project || project->GetFileName().empty()) return;
  ShowFileInExplorer(project->GetFileName());
  ShowAndActivateWindow(GetProgramWindow(TProgramWindowRole::Explorer), true);
}

// Takes the new name into the project and then lets Project_Save do the writing, which also
// updates the hint, the open dialog's name and the sync list. If the dialog is cancelled or SaveAs
// returns false, nothing is saved.
void TFormMehrspurEditor::Project_SaveAs() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (IsProgramBusy() || !engine) return;
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TMehrSpurProjekt* project = ProjectOf(control);
  if (!project) return;
  std::string fileName = project->GetFileName();
  int32_t filterIndex = 1;
  if (!ShowProjectDialog(*SaveDialog_Projects, fileName, filterIndex)) return;
  // The extension follows from the filter chosen in the dialog, so the index must be the one
  // counted from 1 that ShowProjectDialog returns.
  fileName = ApplyChosenFilterExtension(fileName, SaveProjectFilter, filterIndex);
  if (project->SaveAs(fileName)) Project_Save();
}

void TFormMehrspurEditor::Project_Close() {
  if (IsProgramBusy()) return;
  CloseActiveSheet();
}

void TFormMehrspurEditor::Project_CloseAll() {
  if (IsProgramBusy()) return;
  CloseAllSheets();
}

void TFormMehrspurEditor::SheetCaptionExtension(std::string& text) {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TMehrSpurProjekt* project = ProjectOf(control);
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  const std::string name = project ? project->GetFileName() : std::string();
  // A project without a name, or whose file does not exist yet, does not count as read-only;
  // isWritable would be false for a missing file too.
  const bool readOnly = !name.empty() && FileExistsOrURL(name) && !QFileInfo(QString::fromStdString(name)).isWritable();
  // The leading :: is needed to reach the free function of the same name; without it the name
  // would resolve to this method. Without an engine 44100 stands in as the sample rate.
  text += ::SheetCaptionExtension(engine ? engine->MixerSampleRate() : 44100, readOnly, project && project->IsModified());
}

void TFormMehrspurEditor::LocatorDragged() {
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !GetActiveMehrSpurControl(control)) return;
  // The engine follows while the primary button alone is down. With the secondary button pressed
  // as well the gesture means start or pause, which BindTimelineCallbacks connects separately.
  if (!IsMouseButtonDownIfActive(PrimaryMouseButtonKey) || IsMouseButtonDownIfActive(SecondaryMouseButtonKey)) return;
  const uint32_t now = GetMasterTickMS();
  // Lets through one seek per 50 ms, at most 20 a second. The unsigned subtraction survives the
  // wrap of the tick counter: from 0xFFFFFFF0 to 0x00000010 it gives 32, which is still too soon.
  if (static_cast<uint32_t>(now - lastLocatorDragTick_) < 50) return;
  engine->SetPosition(control->GetLocator());
  UpdateTimeDisplay();
  lastLocatorDragTick_ = now;
}

// ---- Zoom ----

void TFormMehrspurEditor::ZoomTo(bool useMouseAnchor, int64_t newWidth) {
  // Changing the view can lead back into a zoom command; such a nested call is dropped. The exit
  // handler clears the flag on each of the returns below.
  if (zoomRunning_) return;
  zoomRunning_ = true;
  TAtExit clear{[this] { zoomRunning_ = false; }};
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TZoomAnchorInput in;
  in.ViewStart = control->GetViewStart();
  in.Width = control->GetViewLength();
  in.NewWidth = newWidth;
  // Widths of zero or less are refused before the view start is computed, and an unchanged width
  // needs no work.
  if (newWidth == in.Width || in.Width <= 0 || newWidth <= 0) return;
  TCommandListmanager* store = control->Store();
  // Read access covers the look at the highlighted command. From here to EndAccess there must be
  // no return, and the view is changed after the access has ended.
  if (!store || !store->BeginAccess(false)) return;
  TCustomSpurControl* track = nullptr;
  if (useMouseAnchor && control->GetTrackUnderMouse(track) && track) {
    // The time under the mouse is passed on just when the caller wants the mouse as anchor and a
    // track lies under it. The cursor is converted to the track's own coordinates first, since
    // PixelToTime works on those.
    in.MouseOverTrack = true;
    in.MouseTime = track->PixelToTime(track->mapFromGlobal(CurrentCursorPos()).x(), false);
  }
  if (TCustomCommand* highlighted = store->GetHighlightedCommand()) {
    in.HasHighlighted = true;
    in.HighlightedStart = highlighted->GetStartTime();
    in.HighlightedDuration = highlighted->GetEndTime() - highlighted->GetStartTime();
  }
  in.Locator = control->GetLocator();
  in.AreaStart = control->GetAreaStart();
  in.AreaEnd = control->GetAreaStop();
  const int64_t start = ComputeZoomViewStart(in);
  store->EndAccess(false);
  control->SetViewLengthAndStart(newWidth, start);
}

// ---- The "Windows" menu ----

void TFormMehrspurEditor::BuildWindowsMenu() {
  setWindowTitle(QString::fromStdString(GetApplicationTitle()));
  QMenu* windows = Menu("MI_Main_Windows");
  if (!windows) return;
  // The built entries go; the designed ones stay.
  for (QAction* item : windows->actions())
    if (item->property("WindowsMenuBuilt").toBool()) {
      windows->removeAction(item);
      item->deleteLater();
    }
  std::vector<TFormMOX*> forms;
  for (TMainWindowListItem* item : MainWindowList)
    if (auto* form = dynamic_cast<TFormMOX*>(item)) forms.push_back(form);
  // Taken after the old entries were removed, so it is the first designed entry, or null for an
  // empty menu, in which case insertAction appends.
  QAction* before = windows->actions().isEmpty() ? nullptr : windows->actions().first();
  const auto shortcutOf = [this](TFormMOX* form) -> QAction* {
    if (form == this) return Action("Action_ShortCut_ActivateMultitrackEditor");
    if (form == GetProgramWindow(TProgramWindowRole::ToolsContainer)) return Action("Action_ShortCut_ActivateToolsWindow");
    if (form == GetProgramWindow(TProgramWindowRole::Comments)) return Action("Action_ShortCut_ActivateControlCenter");
    if (form == GetProgramWindow(TProgramWindowRole::Explorer)) return Action("Action_ShortCut_ActivateExplorer");
    if (form == GetProgramWindow(TProgramWindowRole::WaveEditor)) return Action("Action_ShortCut_ActivateWaveEditor");
    return nullptr;
  };
  // Runs backwards because each entry goes in front of the one before. For windows A, B, C the
  // inserts are C, then B before C, then A before B, and the menu reads A, B, C.
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    TFormMOX* form = *it;
    // The wave and curve editors dock as the tool windows do.
    const bool tool = qobject_cast<TFormMOXToolsWindow*>(form) != nullptr ||
                      form == GetProgramWindow(TProgramWindowRole::WaveEditor) ||
                      form == GetProgramWindow(TProgramWindowRole::CurveEditor);
    const QString caption = QString::fromStdString(form->GetCaption());
    auto* sub = new QMenu(tool ? " - Tool: " + caption : caption, windows);
    sub->setToolTipsVisible(true);
    QAction* entry = sub->menuAction();
    entry->setProperty("WindowsMenuBuilt", true);
    entry->setData(QVariant::fromValue(static_cast<QObject*>(form)));
    entry->setToolTip(entry->text());
    // The menu can outlive a window. The guarded pointer turns null when the window is destroyed,
    // and the entry then does nothing.
    QPointer<TFormMOX> target = form;
    const auto item = [&](const QString& text, const char* kind, auto handler) {
      QAction* a = sub->addAction(text);
      a->setToolTip(text);
      a->setProperty("WindowsMenuKind", kind);
      connect(a, &QAction::triggered, this, [this, target, handler] {
        if (target) handler(target.data());
      });
      return a;
    };
    QAction* show = item("Activate / Show [" + caption + "]", "show",
                         [this](TFormMOX* f) { ShowAndActivateWindow(f, false); });
    if (QAction* key = shortcutOf(form)) show->setShortcut(key->shortcut());
    show->setShortcutContext(Qt::WidgetShortcut);  // the action itself owns the key
    item("Hide [" + caption + "]", "hide", [this](TFormMOX* f) {
      if (!f->isVisible()) return;
      // Acts on visible windows alone. One not marked as hidden by the user gets the mark and
      // disappears; one that is visible although marked loses the mark and stays visible.
      const bool hidden = f->HiddenByUser();
      f->SetHiddenByUser(!hidden);
      f->setVisible(hidden);
    });
    if (tool) {
      sub->addSeparator();
      item("Dock [" + caption + "] to Tools", "dock", [this](TFormMOX* f) {
        TFormMOXToolsContainer* container = GetToolsContainer();
        if (!container) return;
        ShowAndActivateWindow(f, false);
        container->DockWindow(f);
      });
      item("Un-Dock [" + caption + "] from Tools", "undock", [this](TFormMOX* f) {
        if (TFormMOXToolsContainer* container = GetToolsContainer()) container->UndockWindow(f);
        ShowAndActivateWindow(f, false);
      });
    }
    windows->insertAction(before, entry);
    before = entry;
  }
}

// Puts the source's own QAction objects into the target, so text, enabled state and handlers stay
// shared and the target does not own them. Submenus are flattened by one level behind a separator;
// menus nested deeper are left out.
void TFormMehrspurEditor::CopyMenuItemsAsActions(QMenu* target, QMenu* source, bool onlyOnce) {
  if (!target || !source) return;
  // An unset property reads as 0, so the first call passes and sets it to 1 at the end; later
  // calls with onlyOnce leave the target as it is.
  if (onlyOnce && target->property("Tag").toInt() != 0) return;
  for (QAction* item : source->actions()) {
    if (item->isSeparator()) continue;
    if (QMenu* sub = item->menu()) {
      target->addSeparator();
      for (QAction* child : sub->actions())
        if (!child->isSeparator() && !child->menu()) target->addAction(child);
    } else {
      target->addAction(item);
    }
  }
  if (onlyOnce) target->setProperty("Tag", 1);
}

// ---- Files handed to the window ----

bool TFormMehrspurEditor::IsOpenableFile(const std::string& fileName) const {
  return FileExistsOrURL(fileName) && (IsProjectFile(fileName, true) || IsWaveFile(fileName) || IsCurveFile(fileName));
}

void TFormMehrspurEditor::FilesDropped(const std::vector<std::string>& files, QPoint dropPoint) {
  // 1. Only projects, wave files and curves are opened, and only when every name is one.
  bool allOpenable = !files.empty();
  for (const std::string& name : files) {
    if (!IsProjectFile(name, true) && !IsWaveFile(name) && !IsCurveFile(name)) {
      allOpenable = false;
      break;
    }
  }
  // 2.
  if (allOpenable) {
    bool projectOpened = false;
    IMehrspurEditorPeers& peers = MehrspurEditorPeers();
    for (const std::string& name : files) {
      if (IsProjectFile(name, true)) {
        if (GlobalMehrspurProjektDateiManager && GlobalMehrspurProjektDateiManager->OpenProject(name, true, false, false))
          projectOpened = true;
      } else if (IsWaveFile(name)) {
        peers.OpenWaveFile(name);
      } else {
        peers.OpenCurve(name);
      }
    }
    // After a project was opened another sheet may be active than the one the drop was aimed at,
    // so the names do not go to a track. Wave files and curves without a project do go on to step
    // 3.
    if (projectOpened) return;
  }
  // 3. The rest goes to the track under the point.
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || control->GetEditMode() == EditModeLocked) return;
  const QPoint screen = mapToGlobal(dropPoint);
  // The widget at the point may be a child of a track, so the search climbs the parents until it
  // meets a track or runs out. A drop beside the tracks has no effect here.
  QWidget* widget = QApplication::widgetAt(screen);
  while (widget && !qobject_cast<TCustomSpurControl*>(widget)) widget = widget->parentWidget();
  if (auto* track = qobject_cast<TCustomSpurControl*>(widget)) {
    const QPoint local = track->mapFromGlobal(screen);
    track->DropFileList(this, files, local.x(), local.y());
  }
}

void TFormMehrspurEditor::dragEnterEvent(QDragEnterEvent* event) {
  // The explorer's list is asked first, as it is accepted just when a project is among the
  // selected files. Files from other programs arrive as URLs and are judged when they are dropped.
  if (PageControl_DateienDragOver(event->source())) {
    event->acceptProposedAction();
    return;
  }
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dragEnterEvent(event);
}

void TFormMehrspurEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (PageControl_DateienDragOver(event->source()) || event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dragMoveEvent(event);
}

void TFormMehrspurEditor::dropEvent(QDropEvent* event) {
  if (MehrspurEditorPeers().IsExplorerFileList(event->source())) {
    PageControl_DateienDragDrop(event->source());
    event->acceptProposedAction();
    return;
  }
  const std::vector<std::string> files = ReadDroppedFileNames(event->mimeData());
  if (files.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  FilesDropped(files, event->position().toPoint());
}

bool TFormMehrspurEditor::PageControl_DateienDragOver(QObject* source) {
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  // For drags from another program Qt gives no source object, so a null source is normal here and
  // means that the drag is not from the explorer.
  if (!source || !peers.IsExplorerFileList(source)) return false;
  for (const std::string& name : peers.ExplorerSelectedFiles())
    if (IsProjectFile(name, true)) return true;
  return false;
}

void TFormMehrspurEditor::PageControl_DateienDragDrop(QObject* source) {
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  if (!peers.IsExplorerFileList(source) || !GlobalMehrspurProjektDateiManager) return;
  // One project in the selection is enough for PageControl_DateienDragOver to accept the drag, so
  // the other files are skipped here. With three files selected and one of them a project, one is
  // opened.
  for (const std::string& name : peers.ExplorerSelectedFiles())
    if (IsProjectFile(name, true)) GlobalMehrspurProjektDateiManager->OpenProject(name, true, false, false);
}

void TFormMehrspurEditor::ExecuteRemoteCommandString(const std::string& text) {
  WriteLogLine("File to open: " + text, true, "Application");
  // The peers get the first try with the full command text; the code below runs when they report
  // it as not handled.
  if (MehrspurEditorPeers().ExecuteCommandString(text, TCommandOrigin::Local())) return;
  // Without a remote-commands manager the names of projects are still opened here.
  if (IsProjectFile(text, true) && GlobalMehrspurProjektDateiManager)
    GlobalMehrspurProjektDateiManager->OpenProject(text, true, false, false);
}

void TFormMehrspurEditor::CheckFilesToOpen() {
  if (!GlobalMediaManager.load() || pollRunning_ || !ProgramStarted.load() || ProgramClosing.load()) return;
  platform::TNamedEvent* event = GetOpenFilesEvent();
  if (!event || !event->IsSet()) return;
  // Opening a project processes events, and a timer among them may call this poll again. The flag
  // keeps such a nested call from taking names while the outer one is still working through its
  // own.
  pollRunning_ = true;
  TAtExit clear{[this] { pollRunning_ = false; }};
  if (!GlobalRegistryManager) CreateGlobalRegistryManager();
  // The event is reset before the names are taken, so one posted meanwhile sets it again.
  TakeFilesToOpen([this](const std::string& text) { ExecuteRemoteCommandString(text); });
}
