#pragma once
// The main window's rules that need no window: the loop and exclude crossing of the marked
// area and the end of the project while playing, the zoom anchor, the fractions of the
// window arrangements, the packing of toolbar positions, the sizer's share-out, the layout of
// the bottom information bar, the toolbar area's gradient, the project history, the file
// dialogs' filters and the sheet caption's extension.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/EditModeTable.h"

struct TFileTypeDescr;

// ---- Playback rules of the idle loop ----

inline constexpr uint8_t pmNormal = 0;
inline constexpr uint8_t pmLoopArea = 1;
inline constexpr uint8_t pmExcludeArea = 2;

// An area crossing between two passes: where the position jumps to.
struct TAreaCrossing {
  bool Crossed = false;
  bool Forward = false;
  int64_t Target = 0;
};
// Loop mode: the area's end reached or crossed playing forward (back to its start), or its
// start playing backward (to its end). Exclude mode: the area entered forward (to its end)
// or backward (to its start). Nothing for an empty area, a rate of exactly 0 or normal mode.
// All comparisons are signed 64-bit comparisons of show times.
TAreaCrossing FindAreaCrossing(uint8_t playMode, int64_t previous, int64_t current, int64_t areaStart,
                               int64_t areaEnd, float rate);
// Playing forward at or beyond the project's end, or backward at or before 0 (the latter
// not on an accepted MOX-NET client).
bool EndOfProjectReached(int64_t current, int64_t projectEnd, float rate, bool acceptedClient);

// ---- Zoom ----

// What ZoomTo knows when it picks the anchor of a zoom.
struct TZoomAnchorInput {
  int64_t ViewStart = 0;
  int64_t Width = 0;
  int64_t NewWidth = 0;
  bool MouseOverTrack = false;
  int64_t MouseTime = 0;
  bool HasHighlighted = false;
  int64_t HighlightedStart = 0;
  int64_t HighlightedDuration = 0;
  int64_t Locator = 0;
  int64_t AreaStart = 0;
  int64_t AreaEnd = 0;
};
// The new view start: the anchor (mouse, highlighted command, locator, area start, area end)
// keeps its place in the view; without one the zoom keeps the middle.
int64_t ComputeZoomViewStart(const TZoomAnchorInput& in);

// ---- Window arrangements ----

// (position - work start) / work size; a size of 0 or less counts as 1.
double PositionToFraction(int32_t position, int32_t workStart, int32_t workSize);
// work start + round(work size x fraction).
int32_t FractionToPosition(double fraction, int32_t workStart, int32_t workSize);

// ---- Toolbar positions kept in a tag while "hide all" has hidden them ----

// Bits 0-11 the top, bits 12-23 the left, the highest byte kept; each position is clamped to
// 0..4095 (a toolbar further out is put back at the limit and the bar packs it again).
int32_t PackToolbarPosition(int32_t tag, int32_t left, int32_t top);
int32_t ToolbarTagTop(int32_t tag);
int32_t ToolbarTagLeft(int32_t tag);
inline bool ToolbarTagHoldsPosition(int32_t tag) { return (tag & 0x00FFFFFF) != 0; }
inline uint8_t ToolbarTagHighByte(int32_t tag) { return static_cast<uint8_t>(static_cast<uint32_t>(tag) >> 24); }

// ---- Sizer of the system indicators ----

// Hands delta pixels out over the widths: delta div n to each of one full round, then the
// rest one pixel per panel (round robin, the index kept between calls).
void DistributeSizerDelta(std::vector<int32_t>& widths, int32_t delta, int32_t& roundRobin);

// ---- Bottom information bar ----

// Left and width of each of n controls in a panel of that client width: (width div n) - 1
// each, the first (width mod n) one more, one pixel apart, the last stretched to the end.
std::vector<std::pair<int32_t, int32_t>> InfoPanelLayout(int32_t clientWidth, int32_t count);

// ---- Toolbar area gradient ----

// The fade position (0 .. 0.5) of row i of a background h rows high. A background of one
// row has no second row to fade to: it takes the start colour.
double ControlBarGradientPosition(int32_t row, int32_t height);

// ---- Project history ----

inline constexpr size_t MaxProjectHistory = 10;
// Removes every entry equal to the name (ignoring case), drops the oldest while 10 or more
// are left and appends the name (the list runs oldest first).
void AddToProjectHistoryList(std::vector<std::string>& history, const std::string& fileName);
// The menu caption of entry index (oldest first): its number counted from the newest, three
// blanks and the name part of the file.
std::string ProjectHistoryCaption(const std::vector<std::string>& history, size_t index);

// ---- File dialogs ----

// title + every type's "*" + extension joined by ";" + for every type "|" + description +
// "|*" + extension.
std::string BuildFileTypeFilter(const std::string& title, const std::vector<const TFileTypeDescr*>& types);
// The same filter in the file dialog's form ("description (patterns)" joined by ";;").
std::string FilterToDialogFilter(const std::string& filter);
// With a filter other than the first chosen (1-based), the name takes that filter's
// extension.
std::string ApplyChosenFilterExtension(const std::string& fileName, const std::string& filter, int32_t filterIndex);

// ---- Sheet caption ----

// " (" + rate + " Hz)", then " ReadOnly!" and " Modified!" as they apply.
std::string SheetCaptionExtension(int32_t sampleRate, bool readOnly, bool modified);

// ==== Rules of the operator's commands ====

class TTrackClassDescriptor;

// ---- Transport and position steps ----

// The two transport toggles share one guard: a second toggle within this time is swallowed.
inline constexpr uint32_t TransportToggleGuardMs = 200;
// The position keys repeat at most this often.
inline constexpr uint32_t PositionStepGuardMs = 50;
// The step of the position keys: CTRL and SHIFT 60000 ms, CTRL 100 ms, SHIFT 1 ms, none 1000 ms.
int64_t PositionStepMs(bool ctrl, bool shift);
// The target of one step from the position (100 ns units). A step of up to 1000 ms lands on
// its own grid (whole milliseconds divided by the step with truncation toward zero, times the
// step); a longer step keeps whole milliseconds only. A target below 0 stays below 0 (the
// engine takes it as 0).
int64_t PositionStepTarget(int64_t position, int64_t stepMs, bool forward);
// The position lies strictly inside the view less the margins (visible length x margin,
// rounded) at both sides.
bool InsideViewMargins(int64_t position, int64_t viewStart, int64_t viewLength, double marginFraction);

// ---- View ----

// Zoom in: the visible length x 0.8, rounded; zoom out: x 1.2, rounded, at most MaxShowTime.
int64_t ZoomedInLength(int64_t length);
int64_t ZoomedOutLength(int64_t length);
// A span fitted into the view with the margin fraction at both sides: a span of some length
// gives the length span / (1 - 2 x margin), rounded (1 when the margins leave no room); an
// empty span keeps the length. The view start becomes span start - length x margin, rounded.
void FitSpanIntoView(int64_t spanStart, int64_t spanEnd, double marginFraction, int64_t& length,
                     int64_t& viewStart);

// ---- Fine steps (100 ns units) and the Y-fine factor ----

inline constexpr double XFineStep = 500000.0;       // 50 ms
inline constexpr double XFineResetValue = 1000000.0;  // 100 ms
inline constexpr double YFineResetValue = 0.1;
// Trunc((x + 50 ms) / 50 ms) x 50 ms.
double XFineIncremented(double xFine);
// Trunc((x - 50 ms) / 50 ms) x 50 ms, at least 1 unit.
double XFineDecremented(double xFine);
// The factor x 10 (up) or x 0.1, never below 0.
double YFineStepped(double factor, bool up);

// ---- Speed and volume ----

// Faster or slower by 0.01 rounded to two decimals, with fine (CTRL) by 0.001 rounded to three
// (ties to even); at most 100 faster, at least -100 slower.
float SteppedPlaybackRate(float rate, bool faster, bool fine);
// The system volume moved by delta and kept within 0 .. maximum.
uint32_t SteppedSystemVolume(uint32_t volume, int64_t delta, uint32_t maximum);
// Round(volume / (maximum / 100)); 0 for a maximum of 0.
int32_t SystemVolumePercent(uint32_t volume, uint32_t maximum);

// ---- Edit modes ----

// An edit-mode toggle: its mode, or normal editing (1) when the timeline is in it already.
uint8_t ToggledEditMode(uint8_t current, uint8_t mode);
// What the actual-edit-mode action does: the mode the timeline takes, or LockEditing (lock
// without a password).
inline constexpr int32_t LockEditing = -1;
int32_t ActualEditModeTarget(uint8_t lastEditMode, uint8_t current);
// The track kind of a track class (its own name or an ancestor's): 1 wave, 2 Z-LNK, 3 control,
// 4 LumaGRID object or global, 5 DMX, 0 any other class (and nullptr).
int32_t TrackKindOfClass(const TTrackClassDescriptor* trackClass);
// The insert key's search for the next edit mode after `from` (22 wraps to 0), for the kind of
// the track under the mouse (0: none): normal editing (1) is taken at once; a mode of a track
// kind (modeKinds[mode] > 0) is taken when trackKind is 0 or that kind, or when the search is
// back at `from`; every other mode is passed over.
uint8_t NextInsertCommandsMode(uint8_t from, int32_t trackKind, const std::array<int32_t, EditModeCount>& modeKinds);

// The grid cycle: 0 "OFF", 1 "Show GRID", 2 "Snap to GRID" after the three check marks:
// OFF goes to show, show to snap, anything else (snap or none checked) to OFF.
int32_t NextGridState(bool off, bool showOnly, bool on);

// ---- Splitting a wave reference at the locator ----

struct TWaveReferenceSplit {
  int64_t FirstDuration = 0;  // the first part keeps its start and loses its fade-out
  int64_t SecondStart = 0;
  int64_t SecondDuration = 0;
  int64_t SecondPlayFrom = 0;  // samples
  int64_t SecondFadeOut = 0;   // the fade-out of the command before the split
};
// Refused (false) unless start < locator < start + duration. The second part plays from the
// first's play-from position plus the samples of (locator - start) at the sample rate.
bool SplitWaveReferenceAt(int64_t start, int64_t duration, int64_t fadeOut, int64_t playFrom, int64_t locator,
                          int32_t sampleRate, TWaveReferenceSplit& split);
