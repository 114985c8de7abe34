#pragma once
// The remote-commands manager: every text that reaches the show from outside (TCP/IP and
// UDP peers, input presets, the control track's execute texts, the main window) runs here.
// It splits a text into its dot-commands and offers each to the table of commands in its
// fixed order until one takes it; it keeps the pending ID string that numeric inputs build
// up, its three settings, and the loaded input presets.
//
// Matching: an "eq" row takes an entry equal to its command string ignoring case; every
// other row only an entry that begins with its string, so an argument can never run
// another command. Rows that reach the system (files, programs, power) refuse text from the
// network unless "AllowSystemCommandsFromNetwork" is set; each refusal is logged with its
// peer. Every stop cancels a pending pre-roll jump and the engine's restart first, so a
// stop during the restart after a locate is not lost.
//
// User-interface thread only; the depth counter guards against runaway nesting.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/Control_Manager.h"
#include "control/remote/RemoteCommandOrigin.h"
#include "control/remote/RemoteCommandsPeers.h"

class TGlobalMediaManager;
class TKEL_RemoteCommands_Manager;
class TKEL_RemoteCommand_InputsPreset;

enum class TRemoteCommandTest : uint8_t {
  BeginsWith,  // the entry begins with the command string (case-sensitive)
  Equals,      // the entry equals it, ignoring case
  OpenFile,    // a file name: longer than one character, not beginning with a dot
};

class TKEL_RemoteCommand_CustomCommand {
 public:
  using THandler = bool (TKEL_RemoteCommands_Manager::*)(const TKEL_RemoteCommand_CustomCommand& command,
                                                          const std::string& entry);
  int32_t Index = -1;
  std::string DisplayName;
  std::string Description;
  std::string CommandString;
  THandler Handler = nullptr;
  bool Repeatable = false;
  TRemoteCommandTest Test = TRemoteCommandTest::BeginsWith;
  bool RefusedWhileClosing = true;
  bool SystemCommand = false;  // refused from the network unless allowed
  TKEL_RemoteCommands_Manager* Owner = nullptr;

  // Whether the entry is this command's, by its test alone.
  bool Matches(const std::string& entry) const;
  bool TryExecute(const std::string& entry) const;
};

class TKEL_RemoteCommands_Manager : public IControlRemoteCommands {
 public:
  static constexpr const char* SettingsSection = "RemoteCommands_Manger_Settings";
  static constexpr const char* LogSource = "MOX Remote-commands manager";
  static constexpr int32_t MaxExecuteDepth = 10;
  static constexpr int32_t CommandCount = 78;

  TKEL_RemoteCommands_Manager();
  ~TKEL_RemoteCommands_Manager() override;
  TKEL_RemoteCommands_Manager(const TKEL_RemoteCommands_Manager&) = delete;
  TKEL_RemoteCommands_Manager& operator=(const TKEL_RemoteCommands_Manager&) = delete;

  // ---- The peers (nullptr: back to the stand-in); not owned ----
  void SetMainWindow(IRemoteMainWindow* peer);
  void SetScreen(IRemoteScreen* peer);
  void SetTCPIP(IRemoteTCPIP* peer);
  void SetLaterPeers(IRemoteLaterPeers* peer);
  void SetSystem(IRemoteSystem* peer);
  // The engine and control manager the rows drive; by default the program's.
  void SetEngineForTests(TGlobalMediaManager* engine, TControlManager* control);

  // An export renders the show frame by frame (set by the export run, any origin).
  static void SetExportRunning(bool running);
  static bool ExportRunning();

  // ---- The table ----
  int32_t GetCommandCount() const { return int32_t(commands_.size()); }
  const TKEL_RemoteCommand_CustomCommand* GetCommand(int32_t index) const;

  // Runs the dot-commands of input; True when the last entry was taken. repeatable, when
  // given, gets the Repeatable flag of the command that took it.
  bool ExecuteCommandString(const std::string& input, bool* repeatable, bool asOneCommand, bool blockIfPlaying,
                            const TCommandOrigin& origin = TCommandOrigin::Local());
  // ---- What the control track's cues ask (the project's texts are local) ----
  bool ExecuteCommandString(const std::string& text, bool asOneCommand, bool blockIfPlaying,
                            const TCommandOrigin& origin = TCommandOrigin::Local()) override {
    return ExecuteCommandString(text, nullptr, asOneCommand, blockIfPlaying, origin);
  }
  void SetJumpOriginPosition(int64_t position) override { JumpOriginPosition = position; }

  // The entries a text splits into (empty ones included, as they are split).
  static std::vector<std::string> SplitCommandString(const std::string& input);

  // ---- The pending ID string ----
  std::string GetIDString() const { return idString_; }
  void SetIDString(const std::string& text);
  void Tick();  // from the main window's idle loop

  // ---- Settings ----
  bool BlockCommandsIfPlaying() const { return blockCommandsIfPlaying_; }
  void SetBlockCommandsIfPlaying(bool value) { blockCommandsIfPlaying_ = value; }
  bool HideIDString() const { return hideIDString_; }
  void SetHideIDString(bool hide);
  int32_t ParameterStringDeleteTimeOut() const { return deleteTimeOut_; }
  void SetParameterStringDeleteTimeOut(int32_t milliseconds) { deleteTimeOut_ = milliseconds; }
  bool AllowSystemCommandsFromNetwork() const { return allowSystemFromNetwork_; }
  void SetAllowSystemCommandsFromNetwork(bool allow) { allowSystemFromNetwork_ = allow; }
  void LoadSettings();
  void SaveSettings();

  int64_t JumpOriginPosition = -1;
  int32_t ExecuteDepth() const { return executeDepth_.load(); }

  // ---- Input presets ----
  int32_t GetPresetCount() const { return int32_t(presets_.size()); }
  TKEL_RemoteCommand_InputsPreset* GetPreset(int32_t index) const;
  TKEL_RemoteCommand_InputsPreset* AddPreset();
  TKEL_RemoteCommand_InputsPreset* FindPreset(const std::string& name, bool create);
  bool DeletePreset(const std::string& name);

  void FreezeScreenForJump();
  void LogMessage(const std::string& text);

  // The rows (the table's handlers).
  bool Row_Activate(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_AppendToID(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ClearAll(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ClearLast(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_LANAdapterCommand(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_CloseActiveProject(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_CloseAllProjects(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_OpenFile(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_UpdateFiles(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_UpdateFile(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ContinueOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ContinueOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_FastBackward(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_FastForward(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoZero(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoID(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoIDPause(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoIDPlay(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  void JumpToIDAndSetState(const std::string& entry, bool play);
  bool Row_GotoNumber(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoNext(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoNextID(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoTime(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoPrev(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_GotoPrevID(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_LoopModeOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_LoopModeOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_Pause(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SpeedSet(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SpeedMul(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SpeedAdd(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SpeedReset(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_Start(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_StartFromZero(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_TogglePause(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_Stop(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_VolumeDec(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_VolumeInc(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_BlackScreenOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_BlackScreenOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_BlackScreenToggle(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_FullscreenOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_FullscreenOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_FullscreenToggle(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_HideBorders(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_HideScreen(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_Maximize(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_Minimize(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ScreenOnly(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_Restore(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ScreenInfosOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ScreenInfosOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ScreenInfosToggle(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_FullscreenMode(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SetPosition(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SetSize(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_StayOnTop(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_Execute(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ExitProgram(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ShutdownSystem(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SysVolumeDec(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_SysVolumeInc(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ClientSend(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ClientServerSend(const TKEL_RemoteCommand_CustomCommand&, const std::string&);
  bool Row_ServerSend(const TKEL_RemoteCommand_CustomCommand&, const std::string&);

  // The origin of the text being run (for the system rows' check).
  const TCommandOrigin& CurrentOrigin() const { return origin_; }
  // Whether a system row may run the current text; logs a refusal.
  bool SystemCommandAllowed(const TKEL_RemoteCommand_CustomCommand& command, const std::string& entry);
  // While an export runs: false (logged) for the rows that would steer or free the show
  // under it.
  bool AllowedWhileExporting(const TKEL_RemoteCommand_CustomCommand& command);

 private:
  TGlobalMediaManager* Engine() const;
  TControlManager* Control() const;
  // The one way to stop and to pause: the pending pre-roll jump and the engine's restart
  // are cancelled first, so neither can undo it.
  void StopShow();
  void PauseShow();
  void JumpTo(int64_t target, bool completeJump);
  void ApplyFadeArgument(const std::string& entry);

  std::vector<std::unique_ptr<TKEL_RemoteCommand_CustomCommand>> commands_;
  std::vector<std::unique_ptr<TKEL_RemoteCommand_InputsPreset>> presets_;
  std::string idString_;
  uint32_t idStringTime_ = 0;
  int32_t deleteTimeOut_ = 10000;
  bool blockCommandsIfPlaying_ = false;
  bool hideIDString_ = false;
  bool allowSystemFromNetwork_ = false;
  std::atomic<int32_t> executeDepth_{0};
  TCommandOrigin origin_;
  TGlobalMediaManager* testEngine_ = nullptr;
  TControlManager* testControl_ = nullptr;
  bool useTestEngine_ = false;

  std::unique_ptr<IRemoteMainWindow> mainWindowStandIn_;
  std::unique_ptr<IRemoteScreen> screenStandIn_;
  std::unique_ptr<IRemoteTCPIP> tcpipStandIn_;
  std::unique_ptr<IRemoteLaterPeers> laterStandIn_;
  std::unique_ptr<IRemoteSystem> systemDefault_;
  IRemoteMainWindow* mainWindow_ = nullptr;
  IRemoteScreen* screen_ = nullptr;
  IRemoteTCPIP* tcpip_ = nullptr;
  IRemoteLaterPeers* later_ = nullptr;
  IRemoteSystem* system_ = nullptr;
};

// The program's one manager; nullptr in a second instance and outside start-up and exit.
extern TKEL_RemoteCommands_Manager* RemoteCommandsManager;

// Unit start and end ("MOX_RemoteCommands_Manager").
void InitUnit_KEL_RemoteCommands_Manager();
void FinalizeUnit_KEL_RemoteCommands_Manager();

// Number reading of the rows: "." as decimal separator, then ","; def when neither reads.
double ReadRemoteFloat(const std::string& text, double def);
int32_t ReadRemoteInt(const std::string& text, int32_t def);
