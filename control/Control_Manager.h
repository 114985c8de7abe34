#pragma once
// The control track's runtime: while the show plays, the main window's idle loop hands it
// the span the play position moved over; it finds the control command just passed and
// carries out its action, with the freeze of the 3D output picture and the synchronisation
// with looping videos. It also finds control commands for the remote inputs and the main
// window (by number, by ID, next and previous) and finishes every jump to one.
//
// Everything here runs on the user-interface thread. The command store is read under its
// shared access, waiting without limit; the engine's fields are written without a lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "control/Control_Command.h"
#include "control/remote/RemoteCommandOrigin.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"

class TCommandList;
class TCommandListmanager;
class TGlobalMediaManager;
class TSectionItemDatei;

// Indexed by TControlAction: the names of hints and the editor, and the texts of the track
// and the commander list (%s: the goto ID).
inline constexpr std::array<std::string_view, ControlActionCount> ControlActionNames = {
    "No action (Marker)", "PAUSE",           "STOP",           "Goto 0 and PAUSE",  "Goto 0 and STOP",
    "Goto 0 and START",   "Goto ID and PAUSE", "Goto ID and STOP", "Goto ID and START", "Execute command",
};
inline constexpr std::array<std::string_view, ControlActionCount> ControlActionFormats = {
    "",
    "PAUSE",
    "STOP",
    "Goto 0 and PAUSE",
    "Goto 0 and STOP",
    "Goto 0 and START",
    "Goto ID: %s  and PAUSE",
    "Goto ID: %s  and STOP",
    "Goto ID: %s  and START",
    "CMD: ",
};
// The name of an action; "" for a value outside the table.
std::string_view ControlActionName(uint8_t action);

// The main window's resume-playback request: while it is set, the idle loop's next pass
// with the engine not playing starts playback and clears it.
extern std::atomic<bool> ResumePlaybackRequest;

// What the cues ask of the remote-commands manager.
class IControlRemoteCommands {
 public:
  virtual ~IControlRemoteCommands() = default;
  // Runs dot-commands (not offered as one command, not blocked while playing); True when
  // the last one was taken.
  // origin: the project's texts are local.
  virtual bool ExecuteCommandString(const std::string& text, bool asOneCommand, bool blockIfPlaying,
                                    const TCommandOrigin& origin = TCommandOrigin::Local()) = 0;
  // The start of the control command whose text runs, -1 when none.
  virtual void SetJumpOriginPosition(int64_t position) = 0;
};

// What the control manager asks of the timeline beyond the engine's interfaces.
class IControlTimeline {
 public:
  virtual ~IControlTimeline() = default;
  virtual void SetScrollZoomBarPosition(int64_t position) = 0;
};

// The main window's transport actions, by which cues pause and stop the show (they act only
// while a project is open). Without a main window the engine's transport is set directly.
class IControlTransport {
 public:
  virtual ~IControlTransport() = default;
  virtual void PausePlaying() = 0;
  virtual void StopPlaying() = 0;
};
// nullptr: back to the engine's transport. Not owned.
void SetControlTransport(IControlTransport* transport);
// The installed transport, nullptr when none.
IControlTransport* GetControlTransport();

// Fallbacks while no remote-commands manager or 3D output is installed (a program or test
// without them): they run nothing and log what they were asked.
class TControlRemoteCommandsStandIn : public IControlRemoteCommands {
 public:
  bool ExecuteCommandString(const std::string& text, bool asOneCommand, bool blockIfPlaying,
                            const TCommandOrigin& origin = TCommandOrigin::Local()) override;
  void SetJumpOriginPosition(int64_t position) override;
  int64_t JumpOriginPosition = -1;
};

class TControlFreezeScreenStandIn : public IControlFreezeScreen {
 public:
  bool GlobalFreezeScreenEnabled() override { return GlobalFreezeScreenOption; }
  int32_t FreezeScreen(uint8_t freezeMode, int32_t standTimeMS, int32_t fadeTimeMS, uint8_t enableMode) override;
  bool GlobalFreezeScreenOption = false;
};

class TControlManager : public IControlManager, public IControlProjectSettings {
 public:
  static constexpr int32_t TrackAddress = 0;
  static constexpr const char* SettingsSection = "ControlSettings";

  TControlManager();
  ~TControlManager() override;
  TControlManager(const TControlManager&) = delete;
  TControlManager& operator=(const TControlManager&) = delete;

  // The subsystems plug in here (nullptr: back to the stand-in); not owned.
  void SetRemoteCommands(IControlRemoteCommands* remote);
  void SetFreezeScreen(IControlFreezeScreen* freeze);
  IControlRemoteCommands& RemoteCommands() const { return *remote_; }
  // True while the open project came from a MOX-NET server: its cue and on-jump texts then
  // run as network text, so the commands that reach the system refuse them.
  std::function<bool()> IsNetworkProject;
  IControlFreezeScreen& FreezeScreenOutput() const { return *freeze_; }

  // ---- Project settings: [ControlSettings] "Enabled" ----
  bool GetEnabled() override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void SaveSettings(TSectionItemDatei& projectFile) override;
  void LoadSettings(TSectionItemDatei& projectFile) override;

  // The comment of the last control command starting at or before position.
  std::string GetCommentAtPosition(int64_t position);

  // One idle pass while playing: the play position moved from lastPos to curPos. True when
  // a command's action ran; the idle loop then skips its own loop and exclude area handling.
  // Only the command nearest curPos is looked at, even when several were passed.
  bool ProcessCrossedCommands(int64_t lastPos, int64_t curPos) override;
  // Set by "Continue ON": the next crossed control command does nothing.
  bool GetIgnoreNextJumpPoint() override { return ignoreNextJumpPoint_; }
  void SetIgnoreNextJumpPoint(bool value) override { ignoreNextJumpPoint_ = value; }

  // Runs the command's on-jump text, while not stopped and after a finder found a target.
  bool ExecuteOnJumpHere(TCustomCommand* command);
  // After every jump to a found control command: its video-sync options go to the engine
  // and, while not stopped, its on-jump text runs.
  void CompleteJump() override { CompleteJumpToTarget(); }
  bool CompleteJumpToTarget();

  // ---- Look-ups that record nothing (the finders' target stays) ----
  // The engine's store while a project is open, and its control commands' list; nullptr
  // when there is none.
  static TCommandListmanager* ControlStore();
  static TCommandList* ControlCommandList(TCommandListmanager* store);
  // The last control command starting at or before position, nullptr when none.
  TControlCommand* ControlCommandAtOrBefore(int64_t position) const;

  // ---- Finders: each records what it found in TargetFound and TargetCommand ----
  TControlCommand* FindCommandAtOrBefore(bool allowFirst, int64_t position);
  int64_t FindCommandByNumber(int32_t index);
  int64_t FindCommandByID(const std::string& id);
  int64_t FindNextCommand(int64_t position);
  int64_t FindPreviousCommand(int64_t position);
  int64_t FindNextCommandByID(int64_t position);
  int64_t FindPreviousCommandByID(int64_t position);
  bool TargetFound() const { return targetFound_; }
  // The command the last finder found, nullptr when it has gone from the store since.
  TControlCommand* TargetCommand();

 private:
  TCommandOrigin TextOrigin() const;
  void SetTarget(TControlCommand* command);
  // The next (step 1) or previous (step -1) numeric ID from the position.
  int64_t StepByNumericID(int64_t position, int32_t step);
  void FreezeScreenForCommand(const TControlCommand& command);
  void RunAction(TControlCommand& command, TGlobalMediaManager& engine);
  void GotoZero(TGlobalMediaManager& engine);

  bool enabled_ = false;
  bool targetFound_ = false;
  // The target by store and GUID: a jump may complete seconds after its finder ran (a
  // video pre-roll), when the command may have been deleted.
  TCommandListmanager* targetStore_ = nullptr;
  int32_t targetGUID_ = 0;
  bool ignoreNextJumpPoint_ = false;
  TControlRemoteCommandsStandIn remoteStandIn_;
  TControlFreezeScreenStandIn freezeStandIn_;
  IControlRemoteCommands* remote_ = &remoteStandIn_;
  IControlFreezeScreen* freeze_ = &freezeStandIn_;
};

// The engine's control manager; nullptr before start-up or without one.
TControlManager* GetControlManager();
