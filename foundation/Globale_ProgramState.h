#pragma once
// Program-wide state shared by every subsystem: the busy counter, the cursor stack, memory
// figures and the colour helpers of the window look.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// ---- Busy state ----

extern std::atomic<int32_t> ProgramBusyCount;
// Counts up (true) or down (false); returns the new count. Long operations bracket with it.
int32_t SetProgramBusy(bool busy);
bool IsProgramBusy();

// Keeps the program busy for a block.
class TProgramBusyScope {
 public:
  TProgramBusyScope() { SetProgramBusy(true); }
  ~TProgramBusyScope() { SetProgramBusy(false); }
  TProgramBusyScope(const TProgramBusyScope&) = delete;
  TProgramBusyScope& operator=(const TProgramBusyScope&) = delete;
};

// ---- Cursors ----

inline constexpr int crDefault = 0;
inline constexpr int crHourGlass = -11;
inline constexpr int crAppStart = -19;

// The program's own cursors; the number is the screen cursor id.
inline constexpr int crDragMove = 1;
inline constexpr int crDragCopy = 2;
inline constexpr int crDragSelectTrack = 3;
inline constexpr int crDragMoveTrack = 4;
inline constexpr int crPasteClipboard = 5;
inline constexpr int crNull = 6;
inline constexpr int crLocked = 7;
inline constexpr int crSelectRect = 10;
inline constexpr int crMarkArea = 11;
inline constexpr int crMoveX = 20;
inline constexpr int crMoveXY = 21;
inline constexpr int crMoveY = 22;
inline constexpr int crMoveStartPosition = 23;
inline constexpr int crMoveDuration = 24;
inline constexpr int crInsertCustom = 25;
inline constexpr int crMoveSample = 30;
inline constexpr int crInsertVolumePoint = 31;
inline constexpr int crMoveVolumePoint = 32;
inline constexpr int crAutoFadeDown = 33;
inline constexpr int crMovePlayFromPosition = 34;
inline constexpr int crMoveFadeIn = 35;
inline constexpr int crMoveFadeOut = 36;
inline constexpr int crMoveFadeCommandSpecial = 40;
inline constexpr int crMoveFadeCommand = 41;
inline constexpr int crInsertZLNKTransportCommand = 42;
inline constexpr int crZLNKLampTransport = 43;
inline constexpr int crZLNKLamp = 44;
inline constexpr int crMoveSlideNr = 45;
inline constexpr int crMoveSlideCommand = 46;
inline constexpr int crInsertZLNKShutterCommands = 47;
inline constexpr int crMoveShutterCommand = 48;
inline constexpr int crInsertZLNKFlashCommands = 49;
inline constexpr int crMoveFlashCommand = 50;
inline constexpr int crMovePeriod = 51;
inline constexpr int crInsertControlCommands = 52;
inline constexpr int crInsertZLNKRELAISCOMMAND = 53;
inline constexpr int crCHANGERELAISSTATE = 54;
inline constexpr int crInsertZLNKStandbyCommands = 55;
inline constexpr int crINSERTDMX512COMMAND = 56;
inline constexpr int crINSERTRS232COMMAND = 57;
inline constexpr int crINSERTIRCOMMAND = 58;
inline constexpr int crLUMAGRID_EDIT4PARAMS_ALL = 60;
inline constexpr int crLUMAGRID_EDIT4PARAMS_SECOND = 61;
inline constexpr int crLUMAGRID_EDIT4PARAMS_FIRST = 62;
inline constexpr int crLUMAGRID_EDIT4PARAMS_THIRD = 63;
inline constexpr int crLUMAGRID_MovePreloadTime = 64;
inline constexpr int crLumaGRIDObjectLoadObject_MoveASCTime_MoveStartZeit = 65;
inline constexpr int crLumaGRIDObjectLoadObject_MoveASCTime_MoveDauer = 66;
inline constexpr int crInsertLumaGRIDSingleCommand = 67;
inline constexpr int crInsertLumaGRIDGroupOfCommands = 68;
inline constexpr int crInsertLumaGRIDCompleteCommands = 69;
inline constexpr int crLUMAGRID_EDIT4PARAMS_FOURTH = 70;

// Resource name of each custom cursor, for the window layer that loads them.
struct TCustomCursorResource {
  std::string_view ResourceName;
  int Cursor;
};
inline constexpr std::array<TCustomCursorResource, 52> CustomCursorResources = {{
    {"CR_DragMove", crDragMove},
    {"CR_DragCopy", crDragCopy},
    {"CR_DragSelectTrack", crDragSelectTrack},
    {"CR_DragMoveTrack", crDragMoveTrack},
    {"CR_PasteClipboard", crPasteClipboard},
    {"CR_Null", crNull},
    {"CR_Locked", crLocked},
    {"CR_SelectRect", crSelectRect},
    {"CR_MarkArea", crMarkArea},
    {"CR_MoveX", crMoveX},
    {"CR_MoveXY", crMoveXY},
    {"CR_MoveY", crMoveY},
    {"CR_MoveStartPosition", crMoveStartPosition},
    {"CR_MoveDuration", crMoveDuration},
    {"CR_InsertCustom", crInsertCustom},
    {"CR_MoveSample", crMoveSample},
    {"CR_InsertVolumePoint", crInsertVolumePoint},
    {"CR_MoveVolumePoint", crMoveVolumePoint},
    {"CR_AutoFadeDown", crAutoFadeDown},
    {"CR_MovePlayFromPosition", crMovePlayFromPosition},
    {"CR_MoveFadeIn", crMoveFadeIn},
    {"CR_MoveFadeOut", crMoveFadeOut},
    {"CR_MoveFadeCommandSpecial", crMoveFadeCommandSpecial},
    {"CR_MoveFadeCommand", crMoveFadeCommand},
    {"CR_InsertZLNKTransportCommand", crInsertZLNKTransportCommand},
    // The two lamp cursors have no resource name of their own; these are ours.
    {"CR_ZLNKLampTransport", crZLNKLampTransport},
    {"CR_ZLNKLamp", crZLNKLamp},
    {"CR_MoveSlideNr", crMoveSlideNr},
    {"CR_MoveSlideCommand", crMoveSlideCommand},
    {"CR_InsertZLNKShutterCommands", crInsertZLNKShutterCommands},
    {"CR_MoveShutterCommand", crMoveShutterCommand},
    {"CR_InsertZLNKFlashCommands", crInsertZLNKFlashCommands},
    {"CR_MoveFlashCommand", crMoveFlashCommand},
    {"CR_MovePeriod", crMovePeriod},
    {"CR_InsertControlCommands", crInsertControlCommands},
    {"CR_InsertZLNKRELAISCOMMAND", crInsertZLNKRELAISCOMMAND},
    {"CR_CHANGERELAISSTATE", crCHANGERELAISSTATE},
    {"CR_InsertZLNKStandbyCommands", crInsertZLNKStandbyCommands},
    {"CR_INSERTDMX512COMMAND", crINSERTDMX512COMMAND},
    {"CR_INSERTRS232COMMAND", crINSERTRS232COMMAND},
    {"CR_INSERTIRCOMMAND", crINSERTIRCOMMAND},
    {"CR_LUMAGRID_EDIT4PARAMS_ALL", crLUMAGRID_EDIT4PARAMS_ALL},
    {"CR_LUMAGRID_EDIT4PARAMS_SECOND", crLUMAGRID_EDIT4PARAMS_SECOND},
    {"CR_LUMAGRID_EDIT4PARAMS_FIRST", crLUMAGRID_EDIT4PARAMS_FIRST},
    {"CR_LUMAGRID_EDIT4PARAMS_THIRD", crLUMAGRID_EDIT4PARAMS_THIRD},
    {"CR_LUMAGRID_MovePreloadTime", crLUMAGRID_MovePreloadTime},
    {"cr_LumaGRIDObjectLoadObject_MoveASCTime_MoveStartZeit", crLumaGRIDObjectLoadObject_MoveASCTime_MoveStartZeit},
    {"cr_LumaGRIDObjectLoadObject_MoveASCTime_MoveDauer", crLumaGRIDObjectLoadObject_MoveASCTime_MoveDauer},
    {"cr_InsertLumaGRIDSingleCommand", crInsertLumaGRIDSingleCommand},
    {"cr_InsertLumaGRIDGroupOfCommands", crInsertLumaGRIDGroupOfCommands},
    {"cr_InsertLumaGRIDCompleteCommands", crInsertLumaGRIDCompleteCommands},
    {"CR_LUMAGRID_EDIT4PARAMS_FOURTH", crLUMAGRID_EDIT4PARAMS_FOURTH},
}};

// The window layer installs the real screen cursor; until then a plain variable stands in
// (starting at crDefault). Empty functions restore that stand-in.
using TGetScreenCursorFn = std::function<int()>;
using TSetScreenCursorFn = std::function<void(int)>;
void SetScreenCursorHooks(TGetScreenCursorFn get, TSetScreenCursorFn set);

// Saves the current screen cursor and shows `cursor`.
void PushCursor(int cursor);
// Shows the last saved cursor and drops it; with fewer than two saved, empties the stack and
// shows crDefault.
void PopCursor();
size_t CursorStackCount();

// Shows a cursor (the hourglass unless told) for a block.
class TCursorScope {
 public:
  explicit TCursorScope(int cursor = crHourGlass) { PushCursor(cursor); }
  ~TCursorScope() { PopCursor(); }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;
};

// "Assertion failed: " + message when condition is false, else "". Nothing is shown or logged.
std::string CheckAssertion(bool condition, const std::string& message);

// ---- Memory ----

// The process's resident set and the memory still available to it: the smaller of (physical
// memory, capped at the process's address-space limit, minus the resident set) and the
// available physical memory. False when the figures cannot be read.
bool GetMemoryUsage(int64_t& workingSet, int64_t& available);

struct TMemoryStatusEx {
  uint32_t dwLength = sizeof(TMemoryStatusEx);  // set by the caller; at least 56
  uint32_t dwMemoryLoad = 0;                    // percent of physical memory in use
  uint64_t ullTotalPhys = 0;
  uint64_t ullAvailPhys = 0;
  uint64_t ullTotalPageFile = 0;  // physical memory plus swap
  uint64_t ullAvailPageFile = 0;
  uint64_t ullTotalVirtual = 0;  // the process's address space
  uint64_t ullAvailVirtual = 0;
  uint64_t ullAvailExtendedVirtual = 0;
};
static_assert(sizeof(TMemoryStatusEx) == 64);

// False with errno EINVAL when dwLength is below 56.
bool GlobalMemoryStatusExCompat(TMemoryStatusEx& status);

// ---- Colours ----

// 0xAARRGGBB. A system colour is clSystemColor | its index (the index in the low byte, the
// middle bytes 0) and is resolved through the system-colour hook.
using TColor = uint32_t;
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;

// The window layer installs the real system colours (index -> colour); until then a fixed
// palette stands in. An empty function restores it.
using TSystemColorFn = std::function<TColor(int index)>;
void SetSystemColorHook(TSystemColorFn hook);
TColor ColorToRGB(TColor color);  // resolves system colours, others unchanged

TColor InvertColorRGB(TColor color);  // alpha kept
// Lightens a colour darker than lightenBelow and darkens one brighter than darkenAbove
// (brightness = mean of R, G, B / 255; limits above 1 are percentages); the components are
// then clamped to minComponent..maxComponent; alpha kept.
TColor AdjustColorBrightness(TColor color, int minComponent, int maxComponent,
                             double lightenBelow, double darkenAbove);

struct TColorFade {
  TColor StartColor = 0;
  TColor EndColor = 0;
  TColor Color = 0;  // the latest computed colour
};
TColorFade InitColorFade(TColor from, TColor to);
// Per channel start + trunc(position * (end - start)), stored in fade.Color and returned.
TColor ComputeColorFade(TColorFade& fade, double position);

// Accent colour of bars and wedges; set by UpdateCaptionGradientColor.
extern std::atomic<TColor> ProgramAccentColor;
void UpdateCaptionGradientColor();

void SwapIntegers(int32_t& a, int32_t& b);
