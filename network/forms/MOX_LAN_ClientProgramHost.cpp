/*
 * Answers the MOX-NET client's questions about the running program and carries out its orders.
 * Calls go to the media engine, the renderer, the LumaGRID manager or the main window's active
 * project, whose pointers are looked up at call time and tested, so a machine without one of them
 * gives a neutral value or does nothing. A walk over the project's commands spans several calls:
 * BeginCommandWalk takes access to the store, the count and file queries use it, and
 * EndCommandWalk gives it back. Head configurations from the server run through ApplyHeadConfig,
 * which calls back into FetchHeadFile, and RestoreOwnPreset undoes them once the client is
 * switched off.
 */
#include "network/forms/MOX_LAN_ClientProgramHost.h"

#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "network/MOX_LAN_Helpers.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"
#include "network/moxnet/MOX_LAN_PathMapping.h"
#include "network/moxnet/MOX_LAN_Server.h"
#include "presentation/LumaGRID_Manager.h"
#include "platform/SystemClock.h"
#include "project/GlobalMedia_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "project/Undo_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

namespace {
// Null while no media manager is set; the callers below test it and then answer with a default or
// leave the call out.
TGlobalMediaManager* Engine() { return GlobalMediaManager.load(); }
TLumaGRIDManager* Luma() {
  // The cast gives null not just without an engine but also when the engine's grid manager is of
  // another type.
  return Engine() ? dynamic_cast<TLumaGRIDManager*>(Engine()->LumaGRIDManager()) : nullptr;
}
}  // namespace

// Looked up per call because the active project can change between two calls of the client.
TMehrSpurProjekt* TMoxNetClientProgramHost::Project() { return mainWindow_ ? mainWindow_->ActiveProject() : nullptr; }

bool TMoxNetClientProgramHost::ProgramStarted() { return Engine() && Engine()->EngineStarted(); }
bool TMoxNetClientProgramHost::ProgramClosing() { return ::ProgramClosing.load(); }
bool TMoxNetClientProgramHost::ProgramBusy() { return IsProgramBusy(); }
bool TMoxNetClientProgramHost::ProjectLoading() { return Engine() && Engine()->ProjectLoading.load(); }
std::string TMoxNetClientProgramHost::LocalComputerName() { return GetLocalComputerName(); }
// Without an engine the state is 1, which the client's state table names msStopped.
uint8_t TMoxNetClientProgramHost::TransportState() { return Engine() ? Engine()->TransportState() : 1; }
// Read at the moment it is compared with the server's, as the server reads its own to send.
int64_t TMoxNetClientProgramHost::ShowPosition() { return Engine() ? Engine()->GetPositionNow() : 0; }
// The fallback of 1.0 leaves a product unchanged, as when the client multiplies a round trip by
// this rate to find its start position.
double TMoxNetClientProgramHost::PlaybackRate() { return Engine() ? Engine()->GetPlaybackRate() : 1.0; }

void TMoxNetClientProgramHost::SetTransportState(uint8_t state) {
  if (Engine()) Engine()->SetTransportState(state);
}
void TMoxNetClientProgramHost::SetPosition(int64_t position) {
  if (Engine()) Engine()->SetPosition(position);
}
void TMoxNetClientProgramHost::SetPlaybackRate(double rate) {
  // The engine takes a float, so a correction such as 1.0025 arrives rounded to the nearest float.
  if (Engine()) Engine()->SetPlaybackRate(float(rate));
}
void TMoxNetClientProgramHost::ApplyLoopSyncFromMaster(int32_t ping, int32_t player, int64_t position, float rate,
                                                       uint8_t state, int64_t activeStart, int64_t otherStart) {
  if (Engine()) Engine()->ApplyLoopSyncFromMaster(ping, player, position, rate, state, activeStart, otherStart);
}
std::string TMoxNetClientProgramHost::TimeToText(int64_t position) { return TGlobalMediaManager::TimeToStr(position); }
bool TMoxNetClientProgramHost::ExternalClockMode() { return Engine() && Engine()->ExternalClockMode(); }
void TMoxNetClientProgramHost::SetExternalClockMode(bool on) {
  if (Engine()) Engine()->SetExternalClockMode(on);
}

std::string TMoxNetClientProgramHost::OpenProjectFile() {
  TMehrSpurProjekt* project = Project();
  // An empty name is how the client learns that no project is open; it tests for that before it
  // follows the server's transport.
  return project ? project->GetFileName() : std::string();
}

uint64_t TMoxNetClientProgramHost::ProjectLastSaveTime() {
  TMehrSpurProjekt* project = Project();
  // The client compares this for equality with the server's save time to see whether the same
  // version is open here; 0 stands for no project.
  return project ? uint64_t(project->GetLastSaveDateTime()) : 0;
}

bool TMoxNetClientProgramHost::FindFile(std::string& file) {
  // The name goes in by reference, so a hit can replace it with the path found. Without a search
  // path manager nothing is found.
  return SearchPathManager && SearchPathManager->FindFile(file, false, false, false, false);
}

// A true result must be followed by EndCommandWalk. After false no access is held and the count
// and file queries answer as if the project were empty.
bool TMoxNetClientProgramHost::BeginCommandWalk() {
  TMehrSpurProjekt* project = Project();
  if (!project) return false;
  // The store is kept so that EndCommandWalk releases the one locked here, even if another project
  // became active meanwhile.
  walkStore_ = &project->CommandStore();
  if (walkStore_->BeginAccess(false)) return true;
  // Without this, EndCommandWalk would give back an access that was refused.
  walkStore_ = nullptr;
  return false;
}

// Does nothing when no walk is open. The cursor is left alone, since a scan goes on over several
// walks and ResetCommandCursor is what starts it afresh.
void TMoxNetClientProgramHost::EndCommandWalk() {
  if (walkStore_) walkStore_->EndAccess(false);
  walkStore_ = nullptr;
}

int32_t TMoxNetClientProgramHost::CommandCount() { return walkStore_ ? walkStore_->CommandCount() : 0; }

void TMoxNetClientProgramHost::CommandUsedFiles(int32_t index, std::vector<std::string>& files) {
  TCustomCommand* command = walkStore_ ? walkStore_->GetCommand(index, walkCursor_) : nullptr;
  // Names are appended to the list, so the caller empties it when it wants those of one command.
  // Deleted commands and empty slots add nothing.
  if (command && !command->IsDeleted()) command->AddUsedFiles(files);
}

// The host is written when the result is true; otherwise the caller's string stays as it was.
bool TMoxNetClientProgramHost::OwnServerHost(std::string& host) {
  if (!OwnServer || !OwnServer->IsServerEnabled()) return false;
  host = OwnServer->HostField();
  return true;
}

std::string TMoxNetClientProgramHost::UndoFolder() {
  const std::string file = OpenProjectFile();
  // A project without a file name has no undo folder, and the empty answer tells the path checks
  // so.
  if (file.empty()) return {};
  return TUndo_Manager::MakeUndoFolderFileName(file).parent_path().string();
}

bool TMoxNetClientProgramHost::OpenDownloadedProject(const std::string& file, bool& netEditRebase) {
  // Set before the attempt, so the caller sees true even when opening fails, and then schedules
  // its next request for the undo base.
  netEditRebase = true;  // a project opened anew stands at no known undo step
  return mainWindow_ && mainWindow_->OpenProject(file) != nullptr;
}

void TMoxNetClientProgramHost::CloseProjectIfOpen(const std::string& file) {
  if (mainWindow_) mainWindow_->CloseFileSheet(file);
}

// The text runs with local origin, so the permission has to be settled by the caller, as
// ApplyBatch does before it sends its power-off command.
void TMoxNetClientProgramHost::ExecuteCommandString(const std::string& text) {
  // Only reached when this machine's settings allow the server to ask it.
  if (RemoteCommandsManager) RemoteCommandsManager->ExecuteCommandString(text, nullptr, true, false, TCommandOrigin::Local());
}

bool TMoxNetClientProgramHost::SetSystemClock(std::time_t when) {
  std::string error;
  if (platform::SetSystemClock(when, &error)) return true;
  WriteLogLine("Setting the clock failed: " + error, true, "MOX-NET Client");
  return false;
}

std::string TMoxNetClientProgramHost::FullscreenResolutionsMessage() {
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  // Without a 3D output the list is empty and no mode is current.
  if (!renderer) return TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(-1, {}, 0);
  // Modes in another format than the fullscreen one are left out, so a place in this list is not
  // the mode number: if mode 1 of 0 to 2 differs, mode 2 stands at place 1.
  std::vector<std::string> texts;
  D3DDISPLAYMODE mode;
  for (int32_t i = 0; renderer->GetDisplayMode(i, mode); ++i)
    if (mode.Format == renderer->FFullscreenFormat) texts.push_back(renderer->GetFullscreenModeText(i, true, false, false, 0));
  // While fullscreen is active the rate of the desktop mode is reported, otherwise the one set for
  // fullscreen.
  const int32_t rate = renderer->FFullscreenActive ? renderer->FDesktopMode.RefreshRate : renderer->FFullscreenRefreshRate;
  return TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(renderer->FFullscreenModeIndex, texts, rate);
}

void TMoxNetClientProgramHost::SelectFullscreenMode(int32_t index) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->SelectFullscreenModeFromList(index);
}

void TMoxNetClientProgramHost::SetFullscreenRefreshRate(int32_t hz) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->SetFullscreenModeRefreshRate(hz);
}

void TMoxNetClientProgramHost::SetInfoMode(bool on) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->InfoOverlayEnabled = on;
}

bool TMoxNetClientProgramHost::Fullscreen() { return Luma() && Luma()->FullScreen(); }

void TMoxNetClientProgramHost::SetFullscreen(bool on) {
  if (TLumaGRIDManager* luma = Luma()) luma->SetFullscreen(on);
  // Runs even when there was no grid manager to switch.
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->IdleAction(this);
}

void TMoxNetClientProgramHost::SetStretchOutputToScreen(bool on) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->SetStretchOutputToScreen(on);
}

void TMoxNetClientProgramHost::ActivateFreezeScreen(int32_t timeOutMs, int32_t fadeMs, int32_t mode) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->ActivateFreezeScreen(timeOutMs, fadeMs, mode);
}

void TMoxNetClientProgramHost::ReleaseFreezeScreen(int32_t fadeMs, int32_t mode) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->ReleaseFreezeScreen(fadeMs, mode);
}

bool TMoxNetClientProgramHost::IsFreezeScreenShown() {
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  return renderer && renderer->IsFreezeScreenShown();
}

int32_t TMoxNetClientProgramHost::FreezeScreenTimeOut() {
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  // The client hands this back to ActivateFreezeScreen when the server sends the freeze state
  // without a time-out.
  return renderer ? renderer->FFreeze.FreezeStandTimeMs.load() : 0;
}

void TMoxNetClientProgramHost::ReloadAllObjects() {
  if (TLumaGRIDManager* luma = Luma()) luma->ReloadAllObjects();
}

void TMoxNetClientProgramHost::SetBlackScreen(bool on, int32_t fadeMs) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) {
    // The fade time has to be set before the switch that is to use it.
    renderer->SetBlackScreenFadeDurationOnce(fadeMs);
    renderer->SetBlackScreen(on);
  }
}

bool TMoxNetClientProgramHost::IsLoadingObjects() {
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  return renderer && renderer->IsLoadingObjects(0);
}

bool TMoxNetClientProgramHost::UndoManagerReady() {
  TMehrSpurProjekt* project = Project();
  // No project counts as not ready, just as a busy undo manager does; the client then puts its
  // live edits off by a second.
  return project && !project->UndoManager().NetBusy();
}

void TMoxNetClientProgramHost::GotoUndoStep(int32_t step, int32_t ringIndex) {
  if (TMehrSpurProjekt* project = Project()) project->UndoManager().GotoUndoStep(step, ringIndex);
}

// The current position comes as step then ring, but the target as ring then step; callers must
// keep that order.
void TMoxNetClientProgramHost::SetNetEditBase(int32_t currentStep, int32_t currentRing, int32_t targetRing,
                                              int32_t targetStep, int32_t /*highestStep*/) {
  TMehrSpurProjekt* project = Project();
  if (!project) return;
  TUndo_Manager& undo = project->UndoManager();
  undo.SetNetBaseLevel(currentStep, currentRing);
  undo.NetTargetSlot = targetRing;
  undo.NetTargetStep = targetStep;
}

std::string TMoxNetClientProgramHost::FetchHeadFile(const std::string& serverName) {
  std::string root = ClientProjectsPath.string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The server's name is turned into a local path and checked against the download root and the
  // undo folder before it is looked for on disk.
  const TReceivedTarget target = CheckReceivedTarget(serverName, root, UndoFolder());
  if (!target.Allowed) {
    WriteLogLine("Head configuration file refused (" + target.Refusal + ")", true, "MOX-NET Client");
    // An empty path tells the caller of this function that the file was refused.
    return {};
  }
  std::string local = target.LocalPath;
  // The result is not tested: whichever path stands in local afterwards is returned.
  if (SearchPathManager) SearchPathManager->FindFile(local, false, false, false, false);
  return local;
}

TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* TMoxNetClientProgramHost::PresetManager() {
  // A manager set from outside takes precedence over the renderer's own.
  if (Presets) return Presets;
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  return renderer ? &renderer->FPresetManager : nullptr;
}

bool TMoxNetClientProgramHost::ApplyHeadConfig(const std::string& payload) {
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  THeadConfigTarget target;
  target.Presets = PresetManager();
  target.ProgramClosing = ::ProgramClosing.load();
  target.FetchFile = [this](const std::string& name) { return FetchHeadFile(name); };
  // Captures the renderer found at the start of the call, which may be null when the presets come
  // from outside; the switch is then left out.
  target.SetMultihead = [renderer](bool on) {
    if (!renderer) return;
    renderer->SetD3DMultihead(on);
    // Switching on brings windowed multihead with it, while switching off leaves that setting as
    // it is.
    if (on) renderer->SetWindowedMultihead(true);
  };
  return GetLANConnectionManager().ApplyHeadConfigMessage(payload, target);
}

int32_t TMoxNetClientProgramHost::PresetNumber() {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = PresetManager();
  // This is a count of changes, not the place of a preset in a list. The client compares it with
  // the last value to notice that something else was selected.
  return presets ? presets->ChangeCount() : 0;
}

// The client calls this on each tick while it is disabled. The ReceivedFromServer mark makes it
// work once: the first call clears it and restores, later ones return false.
bool TMoxNetClientProgramHost::RestoreOwnPreset() {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = PresetManager();
  if (!presets) return false;
  {
    // The lock ends with this block, so the two preset locks are not held together and loading
    // below runs without either.
    std::lock_guard g(presets->EffectivePreset().Mutex());
    if (!presets->EffectivePreset().ReceivedFromServer) return false;
    presets->EffectivePreset().ReceivedFromServer = false;
  }
  {
    // The current preset keeps the mark through a reload of a preset of its own.
    std::lock_guard g(presets->CurrentPreset().Mutex());
    presets->CurrentPreset().ReceivedFromServer = false;
  }
  // Without a current preset file the program's default preset, as at a first start.
  if (!presets->LoadCurrentPreset(presets->GetCurrentPresetFileName()) && presets->GetPresetCount() >= 2)
    presets->SelectPreset(presets->GetPreset(1));
  // Loading alone changes the preset data; the renderer is told to start anew so that its outputs
  // follow.
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->ForceReInit("MOX-NET client disabled: own multihead preset");
  return true;
}

bool TMoxNetClientProgramHost::FullscreenOutputMinimized() {
  TLumaGRIDManager* luma = Luma();
  // A disabled or windowed output gives false, so the client does not bring back a window that was
  // minimised in windowed mode.
  if (!luma || !luma->OutputEnabled() || !luma->FullScreen() || !luma->OutputWindow()) return false;
  return luma->OutputWindow()->RendererWindow().IsMinimized();
}

void TMoxNetClientProgramHost::RestoreOutputWindow() {
  if (TLumaGRIDManager* luma = Luma()) luma->RestoreMinimizedOutput();
}
