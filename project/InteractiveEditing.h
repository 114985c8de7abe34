#pragma once
// Interactive editing of commands with the mouse: the names of the mouse actions, the
// commands in progress that follow the mouse as one set, the magnet, and the base-class
// hit tests and drags of a command (TCustomCommand::GetHitRangeX, HitTest,
// HandleMouseDown, HandleMouseDrag, GetHintText). The store's operations are declared
// with the store (TCommandListmanager: SetCommandInProgress ... SnapTime).
//
// The track owns the mouse: it keeps the drag mode (the timeline's mouse action), the
// mouse and press positions and the grab offset, and computes the snapped offset of a
// drag step. The command model reaches that state through the interfaces below, which the
// timeline's track base and timeline implement beside TBaseCustomSpurControl and
// TBaseCustomMehrSpurControl; a control that does not implement them gets no hits and no
// drags. Everything here runs on the user-interface thread.
#include <array>
#include <cstdint>
#include <string_view>

#include "project/BaseSpurControl.h"

class TCommandList;
class TCustomCommand;
class TTrackClassDescriptor;

// ---- Mouse actions ----
// One action in progress per timeline; its name is also the text of its undo steps.
inline constexpr int32_t MouseActionCount = 38;
extern const std::array<std::string_view, MouseActionCount> MouseActionNames;

enum : int32_t {
  MouseActionIdle = 0,
  MouseActionClick = 1,
  MouseActionMoveLocator = 2,
  MouseActionMoveAreaStart = 3,
  MouseActionMoveAreaEnd = 4,
  MouseActionRectangleSelect = 5,
  MouseActionMoveStart = 6,     // "Command: Move startposition"
  MouseActionMoveDuration = 7,  // "Command: Move duration"
  MouseActionMoveCommands = 8,
  MouseActionScaleCommands = 9,
  MouseActionWavePlayFrom = 10,
  MouseActionWaveFadeIn = 11,
  MouseActionWaveFadeOut = 12,
  MouseActionWaveVolumeLeft = 13,
  MouseActionWaveVolumeRight = 14,
  MouseActionVolumeMoveLeft = 15,
  MouseActionVolumeMoveRight = 16,
  MouseActionZLNKEndBrightnessAndDuration = 17,
  MouseActionZLNKBrightness = 18,
  MouseActionZLNKSlideNumber = 19,
  MouseActionZLNKFlashPeriod = 20,
  MouseActionZLNKFlashFadeIn = 21,
  MouseActionZLNKFlashFadeOut = 22,
  MouseActionLumaGRIDValues = 23,
  MouseActionShowHiddenSubTracks = 24,
  MouseActionLoadObjectPreloadTime = 25,
  MouseActionLoadObjectFadeInArea = 26,
  MouseActionLoadObjectFadeOutArea = 27,
  MouseActionLoadObjectScaleFadeInStart = 28,
  MouseActionLoadObjectScaleFadeInEnd = 29,
  MouseActionLoadObjectScaleFadeOutStart = 30,
  MouseActionLoadObjectScaleFadeOutEnd = 31,
  MouseActionLoadObjectMoveFadeIn = 32,
  MouseActionLoadObjectMoveFadeOut = 33,
  MouseActionLoadObjectPlayFrom = 34,
  MouseActionLoadObjectPlayTo = 35,
  MouseActionLoadObjectPlaybackRate = 36,
  MouseActionLoadObjectVolume = 37,
  MouseActionLoadObjectScaleFirst = MouseActionLoadObjectScaleFadeInStart,  // 28 .. 31 scale like 9
  MouseActionLoadObjectScaleLast = MouseActionLoadObjectScaleFadeOutEnd,
};

// The name of a mouse action; empty outside 0 .. 37.
std::string_view MouseActionName(int32_t action);
// The hint title of an action the command base class handles (empty for the others) and
// the second hint line some of them have.
std::string_view MouseActionHintTitle(int32_t action);
std::string_view MouseActionHintSecondLine(int32_t action);
// Actions that drive the store's scaler: 9 and 28 .. 31.
constexpr bool IsScalerMouseAction(int32_t action) {
  return action == MouseActionScaleCommands ||
         (action >= MouseActionLoadObjectScaleFirst && action <= MouseActionLoadObjectScaleLast);
}

// Key flags of a mouse message, as the track keeps them.
enum : uint32_t {
  MK_LBUTTON = 1,
  MK_RBUTTON = 2,
  MK_SHIFT = 4,
  MK_CONTROL = 8,
  MK_MBUTTON = 16,
};

// In-progress modes.
enum : uint8_t {
  InProgressMove = 1,
  InProgressMoveStartKeepEnd = 2,
  InProgressMoveEnd = 3,
  InProgressRepaintOnly = 4,
};

// A press within this many pixels of a selected command's edge drags that edge.
inline constexpr int32_t CommandEdgeGripPixels = 6;

// ---- What the editing asks of the program around the store ----
// The main window and the project answer these; set with TCommandListmanager::SetEditingHost.
class ICommandEditingHost {
 public:
  virtual ~ICommandEditingHost() = default;
  // The keyboard now (the one input helper of the windows).
  virtual bool IsControlKeyDown() { return false; }
  virtual bool IsAltKeyDown() { return false; }
  // The editor's magnet (Action_Modes_SwapSnapMode) and X-fine mode (Action_Modes_SwapXFineMode).
  virtual bool IsSnapModeActive() { return false; }
  virtual bool IsXFineModeActive() { return false; }
  // Checks or clears the editor's single-mode action (the store reads it back through
  // ICommandStoreHost::IsSingleModeActive).
  virtual void SetSingleModeActive(bool /*active*/) {}
  // The engine is dropping commands: its MacroLoading flag.
  virtual bool IsDroppingCommands() { return false; }
  // The project's length grows to the end of its commands (TMehrSpurProjekt.ExtendLengthToCommands).
  virtual void ExtendLengthToCommands(bool /*force*/) {}
};

// ---- What the editing asks of the timeline (TMehrSpurControl) ----
// Beside TBaseCustomMehrSpurControl, whose locator, tracks by row, area repaint and
// RepaintNow the editing uses too.
class IEditingMehrSpurControl {
 public:
  virtual ~IEditingMehrSpurControl() = default;
  // The track that has the editor's attention; nullptr when none.
  virtual TBaseCustomSpurControl* GetCurrentTrack() = 0;
  // The address of the track under the mouse when it shows trackClass, else def.
  virtual int32_t GetAddressUnderMouse(const TTrackClassDescriptor* trackClass, int32_t def) = 0;
};

// ---- What the editing asks of a track (TCustomSpurControl) ----
class IEditingSpurControl {
 public:
  virtual ~IEditingSpurControl() = default;
  // The mouse as the current mouse message left it, in client coordinates, the point of
  // the last press and the message's key flags (MK_...).
  virtual TPoint GetMousePoint() = 0;
  virtual TPoint GetDownPoint() = 0;
  virtual uint32_t GetKeyFlags() = 0;
  virtual int32_t GetClientHeight() = 0;
  // The row of the track in its timeline (TrackIndex).
  virtual int32_t GetTrackIndex() const = 0;
  // The drag mode: the timeline's mouse action (SetMouseAction does the undo bookkeeping).
  virtual uint8_t GetMouseAction() = 0;
  virtual void SetMouseAction(uint8_t action) = 0;
  virtual void SetWantedCursor(int16_t cursor) = 0;
  // The mouse record (and, with moveCursor, the pointer) goes to the time's x.
  virtual void MoveMouseToTime(bool moveCursor, int64_t time) = 0;
  // The time between the mouse and the dragged command's start (CommandGrip).
  virtual int64_t GetCommandGrip() = 0;
  virtual void SetCommandGrip(int64_t grip) = 0;
  // The dragged command's start and duration before the current drag step.
  virtual void SetDraggedCommandTimes(int64_t startTime, int64_t duration) = 0;
  // The snapped time offset by which a dragged command follows the mouse; refTime -1
  // means commandStart. False when there is nothing to apply.
  virtual bool CalcCommandDragOffset(TCustomCommand* command, int64_t& offset, int64_t commandStart,
                                     int64_t refTime, bool ignoreSelected, bool ignoreInProgress) = 0;
  // The command classes the track type shows and their lists at an address.
  virtual int32_t GetCommandClassCount() const = 0;
  virtual TCommandList* GetCommandListByIndex(int32_t classIndex, int32_t address) const = 0;
};
