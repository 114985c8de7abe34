#pragma once
// The control command: a cue point of the control track. It has no duration and lives at
// address 0 only; when the play position passes it the control manager carries out its
// action (pause, stop, go to zero, go to the cue with an ID, run dot-commands), and a jump
// that lands on it runs its on-jump text. Its drawing, hint and mouse handling belong to
// the control track, which fills in the base's hooks; this unit is the command's data and
// its stored forms.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "project/CustomCommand.h"

// What a control command does when the play position passes it.
enum TControlAction : uint8_t {
  caNoAction = 0,  // a marker
  caPause = 1,
  caStop = 2,
  caGotoZeroAndPause = 3,
  caGotoZeroAndStop = 4,
  caGotoZeroAndStart = 5,
  caGotoIDAndPause = 6,
  caGotoIDAndStop = 7,
  caGotoIDAndStart = 8,
  caExecuteCommand = 9,
};
inline constexpr int32_t ControlActionCount = 10;

// When the output picture is frozen at a control command.
enum TFreezeScreenEnabledMode : uint8_t {
  fsGlobal = 0,  // on the jump actions, while the 3D output's global freeze option is on
  fsAuto = 1,    // on the jump actions
  fsOn = 2,      // on every action
  fsOff = 3,
};
inline constexpr std::array<std::string_view, 4> FreezeScreenEnabledModeNames = {"Global", "Auto", "ON",
                                                                                 "OFF"};
inline constexpr std::array<std::string_view, 4> FreezeScreenEnabledModeHints = {
    "Global (Enable if global freeze-screen is enabled and playback-position is changed)",
    "Auto (Enable if playback-position is changed)",
    "ON (always enable)",
    "OFF",
};
// Freeze modes handed to the 3D output: 0 "Wait while busy", 1 "Immediate", 2 "Manually".
inline constexpr uint8_t MaxControlFreezeScreenMode = 2;
// Values outside their range count as the first value, so that no name table is indexed
// past its end.
uint8_t EnabledModeInRange(int64_t value);
uint8_t FreezeModeInRange(int64_t value);

// The track class of the control commands. The control track's window unit installs its
// own descriptor of that name (which makes the tracks), so that the commands and the tracks
// name one and the same class; until then, and without windows, a plain descriptor that
// makes no tracks stands in.
class TControlSpurControlClass : public TTrackClassDescriptor {
 public:
  TControlSpurControlClass();
};
const TTrackClassDescriptor& ControlSpurControlClass();
// nullptr: back to the plain descriptor.
void SetControlSpurControlClass(const TTrackClassDescriptor* trackClass);

class TControlCommand : public TCustomCommand {
 public:
  class TClass : public TCommandClassDescriptor {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 9; }
    const TTrackClassDescriptor* GetSpurControlClass() const override { return &ControlSpurControlClass(); }
    int32_t GetMinAddress() const override { return 0; }
    int32_t GetMaxAddress() const override { return 0; }  // one control track per project
    bool HasNoDuration() const override { return true; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Control-command"; }
    std::string GetTrackTypeName() const override { return "Control-track"; }
    int32_t GetLastDrawPass() const override { return 0; }
  };

  explicit TControlCommand(TCommandListmanager* store);
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  // A cue point: whatever is asked, the duration stays 0.
  void SetDuration(int64_t duration) override;

  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  // The comment is stored as "CommentLineCount" and one "CommentLine%d" key per line, not
  // as the base's "Comment" key.
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  bool SavesCommentKey() const override { return false; }
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;

  // Repaints from the previous control command's start to the next one's, where the texts
  // of this command reach.
  void InvalidateArea() override;
  // The base's hint; its position part adds the action and the ID.
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // The control command's popup menu, which the window layer installs.
  void PopupAtCursor() override;
  using TPopupHook = void (*)(TControlCommand& command);
  static void SetPopupHook(TPopupHook hook);

  // ---- Values; the setters only store ----
  uint8_t GetAction() const { return action_; }
  void SetAction(uint8_t action);
  const std::string& GetID() const { return id_; }
  void SetID(const std::string& id);
  // Actions 6 to 8: the ID to jump to; action 9: the dot-command text.
  const std::string& GetGotoID() const { return gotoID_; }
  void SetGotoID(const std::string& text) { gotoID_ = text; }
  const std::string& GetOnJumpHereExecuteCommand() const { return onJumpHereExecuteCommand_; }
  void SetOnJumpHereExecuteCommand(const std::string& text) { onJumpHereExecuteCommand_ = text; }
  bool GetOnContinue_SyncToVideoEnd() const { return onContinue_SyncToVideoEnd_; }
  void SetOnContinue_SyncToVideoEnd(bool value) { onContinue_SyncToVideoEnd_ = value; }
  bool GetOnGotoFrom_SyncToVideoEnd() const { return onGotoFrom_SyncToVideoEnd_; }
  void SetOnGotoFrom_SyncToVideoEnd(bool value) { onGotoFrom_SyncToVideoEnd_ = value; }
  uint8_t GetFreezeScreenEnabledMode() const { return freezeScreenEnabledMode_; }
  void SetFreezeScreenEnabledMode(uint8_t mode) { freezeScreenEnabledMode_ = mode; }
  int32_t GetFreezeScreenTimeOutMS() const { return freezeScreenTimeOutMS_; }  // -1: the global value
  void SetFreezeScreenTimeOutMS(int32_t ms) { freezeScreenTimeOutMS_ = ms; }
  int32_t GetFreezeScreenFadeDurationMS() const { return freezeScreenFadeDurationMS_; }  // -1: global
  void SetFreezeScreenFadeDurationMS(int32_t ms) { freezeScreenFadeDurationMS_ = ms; }
  uint8_t GetFreezeScreenMode() const { return freezeScreenMode_; }
  void SetFreezeScreenMode(uint8_t mode) { freezeScreenMode_ = mode; }

 private:
  uint8_t action_ = caNoAction;
  std::string id_;
  std::string gotoID_;
  std::string onJumpHereExecuteCommand_;
  uint8_t freezeScreenEnabledMode_ = fsAuto;
  int32_t freezeScreenTimeOutMS_ = -1;
  int32_t freezeScreenFadeDurationMS_ = -1;
  uint8_t freezeScreenMode_ = 0;
  bool onContinue_SyncToVideoEnd_ = true;
  bool onGotoFrom_SyncToVideoEnd_ = false;
};

// The freeze-screen setting as the track and the commander show it ("Auto@500ms": the
// enable mode and the fade time); "" when the freeze is off.
std::string FreezeScreenText(const TControlCommand& command);
