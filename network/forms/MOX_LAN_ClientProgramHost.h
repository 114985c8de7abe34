/*
 * Binds the MOX-NET client to this program by implementing IMoxNetClientHost, so that the client
 * itself needs no knowledge of the renderer, the engine or the project. It keeps little state: the
 * main window, two pointers that may be set from outside, and the store and cursor of a command
 * walk. Other answers are fetched from the program when asked for.
 */
#pragma once
// The MOX-NET client's view of the running program: the engine's transport, the main
// window's active project with its undo manager, the remote commands and this machine's
// clock.
#include <string>

#include "network/moxnet/MOX_LAN_Client.h"
#include "project/CommandList_Manager.h"

class TFormMehrspurEditor;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TMOXLANServer;
class TMehrSpurProjekt;

class TMoxNetClientProgramHost : public IMoxNetClientHost {
 public:
  // The window is not owned. Null is accepted: there is then no active project, and the project
  // queries return empty or zero.
  explicit TMoxNetClientProgramHost(TFormMehrspurEditor* mainWindow) : mainWindow_(mainWindow) {}

  bool ProgramStarted() override;
  bool ProgramClosing() override;
  bool ProgramBusy() override;
  bool ProjectLoading() override;
  std::string LocalComputerName() override;
  uint8_t TransportState() override;
  int64_t ShowPosition() override;
  double PlaybackRate() override;
  void SetTransportState(uint8_t state) override;
  void SetPosition(int64_t position) override;
  void SetPlaybackRate(double rate) override;
  std::string TimeToText(int64_t position) override;
  bool ExternalClockMode() override;
  void SetExternalClockMode(bool on) override;
  std::string OpenProjectFile() override;
  uint64_t ProjectLastSaveTime() override;
  std::string UndoFolder() override;
  bool FindFile(std::string& file) override;
  // BeginCommandWalk, the two queries and EndCommandWalk belong together; outside a walk the count
  // is 0 and no files are added.
  bool BeginCommandWalk() override;
  void EndCommandWalk() override;
  int32_t CommandCount() override;
  void CommandUsedFiles(int32_t index, std::vector<std::string>& files) override;
  // Starts the next scan from a fresh cursor. Ending a walk does not do this, because the client
  // spreads one scan over many ticks.
  void ResetCommandCursor() override { walkCursor_ = {}; }
  bool OwnServerHost(std::string& host) override;
  // The flag is an output and is set to true whether or not the project opens.
  bool OpenDownloadedProject(const std::string& file, bool& netEditRebase) override;
  void CloseProjectIfOpen(const std::string& file) override;
  void ExecuteCommandString(const std::string& text) override;
  bool SetSystemClock(std::time_t when) override;
  std::string FullscreenResolutionsMessage() override;
  void SelectFullscreenMode(int32_t index) override;
  void SetFullscreenRefreshRate(int32_t hz) override;
  void SetInfoMode(bool on) override;
  bool Fullscreen() override;
  void SetFullscreen(bool on) override;
  void SetStretchOutputToScreen(bool on) override;
  void ActivateFreezeScreen(int32_t timeOutMs, int32_t fadeMs, int32_t mode) override;
  void ReleaseFreezeScreen(int32_t fadeMs, int32_t mode) override;
  bool IsFreezeScreenShown() override;
  int32_t FreezeScreenTimeOut() override;
  void ReloadAllObjects() override;
  void SetBlackScreen(bool on, int32_t fadeMs) override;
  bool IsLoadingObjects() override;
  void ApplyLoopSyncFromMaster(int32_t ping, int32_t player, int64_t position, float rate, uint8_t state,
                               int64_t activeStart, int64_t otherStart) override;
  bool UndoManagerReady() override;
  void GotoUndoStep(int32_t step, int32_t ringIndex) override;
  void SetNetEditBase(int32_t currentStep, int32_t currentRing, int32_t targetRing, int32_t targetStep,
                      int32_t highestStep) override;
  bool ApplyHeadConfig(const std::string& payload) override;
  // Returns the preset manager's change count, so a different value means a change and says
  // nothing about which preset is current.
  int32_t PresetNumber() override;
  bool RestoreOwnPreset() override;
  bool FullscreenOutputMinimized() override;
  void RestoreOutputWindow() override;

  // The preset manager a head configuration selects into: the renderer's unless set.
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr;
  // This machine's own server, whose files the client never asks it for.
  const TMOXLANServer* OwnServer = nullptr;

 private:
  // A head file the server's preset names: mapped into the download root, fetched when missing.
  std::string FetchHeadFile(const std::string& serverName);
  // Gives Presets if set, else the renderer's manager, and null when there is neither.
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager();
  TMehrSpurProjekt* Project();
  TFormMehrspurEditor* mainWindow_;
  // Not null just between a successful BeginCommandWalk and its EndCommandWalk.
  TCommandListmanager* walkStore_ = nullptr;
  // Outlives the single walk and is cleared by ResetCommandCursor.
  TCommandIterator walkCursor_;
};
