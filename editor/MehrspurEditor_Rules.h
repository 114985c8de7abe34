#pragma once
// The main window's rules that need no window: the loop and exclude crossing of the marked
// area and the end of the project while playing, the zoom anchor, the fractions of the
// window arrangements, the packing of toolbar positions, the sizer's share-out, the layout of
// the bottom information bar, the toolbar area's gradient, the project history, the file
// dialogs' filters and the sheet caption's extension.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
