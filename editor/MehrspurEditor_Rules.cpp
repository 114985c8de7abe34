/*
 * Computes decisions for the main window as free functions on plain values: results come back as
 * return values or through reference arguments. Nothing is remembered here between calls, so state
 * such as the sizer's index, the project history or a toolbar tag belongs to the caller. Some
 * functions form chains: PositionStepMs supplies the step for PositionStepTarget,
 * PackToolbarPosition writes the bits that the two tag readers take apart, and the string from
 * BuildFileTypeFilter is parsed again by FilterToDialogFilter and ApplyChosenFilterExtension. Two
 * local helpers, for splitting at bars and for saturated rounding, are shared by several of them.
 */
#include "editor/MehrspurEditor_Rules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "project/ClassDescriptors.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"

// ---- Playback rules ----

TAreaCrossing FindAreaCrossing(uint8_t playMode, int64_t previous, int64_t current, int64_t areaStart,
                               int64_t areaEnd, float rate) {
  TAreaCrossing result;
  // These early exits leave Forward false as well, so it carries no direction unless the area and
  // the rate were usable.
  if (areaStart == areaEnd || rate == 0.0f) return result;
  const bool forward = rate > 0.0f;
  result.Forward = forward;
  if (playMode == pmLoopArea) {
    // Both comparisons with the end are inclusive. With an area of 50..100, a pass from 90 to 105
    // jumps to 50, while a pass from 120 to 130 started beyond the end and plays on. The strict
    // previous < current keeps a standing position from jumping again and again.
    if (forward && previous < current && previous <= areaEnd && current >= areaEnd) {
      result.Crossed = true;
      result.Target = areaStart;
    } else if (!forward && previous > current && previous >= areaStart && current <= areaStart) {
      result.Crossed = true;
      result.Target = areaEnd;
    }
  } else if (playMode == pmExcludeArea) {
    // Here the near edge triggers and the far edge is the target. With 50..100, a pass from 45 to
    // 52 jumps to 100; the next pass starts from 100, which is past 50, so it does not trigger
    // again.
    if (forward && previous < current && previous <= areaStart && current >= areaStart) {
      result.Crossed = true;
      result.Target = areaEnd;
    } else if (!forward && previous > current && previous >= areaEnd && current <= areaEnd) {
      result.Crossed = true;
      result.Target = areaStart;
    }
  }
  return result;
}

bool EndOfProjectReached(int64_t current, int64_t projectEnd, float rate, bool acceptedClient) {
  if (rate > 0.0f) return current >= projectEnd;
  if (rate < 0.0f) return current <= 0 && !acceptedClient;
  return false;
}

// ---- Zoom ----

int64_t ComputeZoomViewStart(const TZoomAnchorInput& in) {
  // The anchor's place in the old view, 0 at the left edge and 1 at the right. The last line uses
  // it to put the anchor at the same place in the new width.
  const auto fraction = [&](int64_t anchor) {
    return static_cast<long double>(anchor - in.ViewStart) / static_cast<long double>(in.Width);
  };
  const auto inView = [&](int64_t t) { return in.ViewStart <= t && t <= in.ViewStart + in.Width; };
  int64_t anchor = 0;
  long double f = 0;
  // The order of the branches is the priority of the anchors. The mouse is taken without a check
  // against the view; the later candidates have to be visible, and a highlighted command has to
  // fit in completely.
  if (in.MouseOverTrack) {
    anchor = in.MouseTime;
    f = fraction(anchor);
  } else if (in.HasHighlighted && in.HighlightedStart >= in.ViewStart &&
             in.HighlightedStart + in.HighlightedDuration <= in.ViewStart + in.Width) {
    anchor = in.HighlightedStart + in.HighlightedDuration / 2;
    f = std::clamp(fraction(anchor), 0.0L, 1.0L);
  } else if (inView(in.Locator)) {
    anchor = in.Locator;
    f = fraction(anchor);
  } else if (in.AreaStart != in.AreaEnd && inView(in.AreaStart)) {
    anchor = in.AreaStart;
    f = fraction(anchor);
  } else if (in.AreaStart != in.AreaEnd && inView(in.AreaEnd)) {
    anchor = in.AreaEnd;
    f = fraction(anchor);
  } else {
    return in.ViewStart + in.Width / 2 - in.NewWidth / 2;
  }
  // View start 1000, width 400 and anchor 1100 give f = 0.25; with a new width of 200 the view
  // starts at 1100 - 50 = 1050, and the anchor is again a quarter in.
  return static_cast<int64_t>(std::llround(static_cast<long double>(anchor) - static_cast<long double>(in.NewWidth) * f));
}

// ---- Window arrangements ----

double PositionToFraction(int32_t position, int32_t workStart, int32_t workSize) {
  if (workSize <= 0) workSize = 1;
  return static_cast<double>(position - workStart) / static_cast<double>(workSize);
}

int32_t FractionToPosition(double fraction, int32_t workStart, int32_t workSize) {
  // Undoes PositionToFraction, also for another work area: 480 of 1920 is stored as 0.25 and
  // becomes 640 on a width of 2560.
  return workStart + static_cast<int32_t>(std::lround(static_cast<double>(workSize) * fraction));
}

// ---- Toolbar tags ----

int32_t PackToolbarPosition(int32_t tag, int32_t left, int32_t top) {
  // The bit work is done unsigned, so a tag with its top bit set is masked and shifted without
  // sign extension.
  const uint32_t high = static_cast<uint32_t>(tag) & 0xFF000000u;
  const uint32_t l = static_cast<uint32_t>(std::clamp(left, 0, 4095));
  const uint32_t t = static_cast<uint32_t>(std::clamp(top, 0, 4095));
  // Left 100 and top 50 give 100 x 4096 + 50 = 409650 below the kept byte. The clamp to 12 bits
  // keeps a large top from spilling into the left, and a large left from spilling into the high
  // byte.
  return static_cast<int32_t>(high | (l << 12) | t);
}

int32_t ToolbarTagTop(int32_t tag) { return static_cast<int32_t>(static_cast<uint32_t>(tag) & 0xFFFu); }
int32_t ToolbarTagLeft(int32_t tag) { return static_cast<int32_t>((static_cast<uint32_t>(tag) >> 12) & 0xFFFu); }

// ---- Sizer ----

void DistributeSizerDelta(std::vector<int32_t>& widths, int32_t delta, int32_t& roundRobin) {
  const int32_t n = static_cast<int32_t>(widths.size());
  if (n == 0 || delta == 0) return;
  // The index comes from an earlier call, when the number of widths may have been different, so it
  // is brought back into range before it is used.
  if (roundRobin < 0 || roundRobin >= n) roundRobin = 0;
  const int32_t share = delta / n;
  // The remainder has the sign of delta, so shrinking works like growing. For three widths, delta
  // 8 gives a share of 2 and a rest of 2; -8 gives -2 and -2. In total exactly delta is handed
  // out.
  int32_t rest = share != 0 ? delta % n : delta;
  if (share != 0)
    for (int32_t i = 0; i < n; ++i) widths[(roundRobin + i) % n] += share;
  while (rest != 0) {
    const int32_t step = rest > 0 ? 1 : -1;
    widths[roundRobin] += step;
    rest -= step;
    // The index moves on with each single pixel, so a series of small drags of 1 pixel reaches the
    // panels in turn instead of widening the same one.
    roundRobin = (roundRobin + 1) % n;
  }
}

// ---- Information bar ----

std::vector<std::pair<int32_t, int32_t>> InfoPanelLayout(int32_t clientWidth, int32_t count) {
  std::vector<std::pair<int32_t, int32_t>> layout;
  if (count <= 0) return layout;
  // The subtracted pixel is the gap to the next control. A width of 100 with 3 controls gives base
  // 32 and extra 1, so the lefts are 0, 34 and 67.
  const int32_t base = clientWidth / count - 1;
  const int32_t extra = clientWidth % count;
  int32_t left = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t width = base + (i < extra ? 1 : 0);
    layout.emplace_back(left, width);
    left += width + 1;
  }
  // The last control needs no gap after it and takes the pixels up to the edge: 100 - 67 = 33 in
  // the example. The limit of 0 covers a panel too narrow for its controls. The count check above
  // guarantees that there is a last entry.
  layout.back().second = std::max(0, clientWidth - layout.back().first);
  return layout;
}

// ---- Gradient ----

double ControlBarGradientPosition(int32_t row, int32_t height) {
  if (height <= 1) return 0.0;
  const double x = static_cast<double>(row) / static_cast<double>(height - 1);
  // The curve is not monotonic: it starts near 0.05, falls to 0 at an eighth of the height, climbs
  // to 0.5 at three quarters and ends near 0.33. Dividing by 4 limits the range to 0..0.5.
  return (std::cos(x * 1.6 * std::numbers::pi - 1.2 * std::numbers::pi) + 1.0) / 4.0;
}

// ---- Project history ----

void AddToProjectHistoryList(std::vector<std::string>& history, const std::string& fileName) {
  // Removing the name first makes a reopened project move to the newest place, and keeps it from
  // pushing out an older entry. The loop then leaves at most nine, so the append ends at ten or
  // fewer.
  std::erase_if(history, [&](const std::string& entry) { return SameTextLocked(entry, fileName); });
  while (history.size() >= MaxProjectHistory) history.erase(history.begin());
  history.push_back(fileName);
}

std::string ProjectHistoryCaption(const std::vector<std::string>& history, size_t index) {
  if (index >= history.size()) return {};
  // With three entries, index 2 is the newest and gets number 1, index 0 gets number 3.
  return std::to_string(history.size() - index) + "   " + ExtractFileNameOrURL(history[index]);
}

// ---- File dialogs ----

std::string BuildFileTypeFilter(const std::string& title, const std::vector<const TFileTypeDescr*>& types) {
  // The joined patterns follow the title directly, so the title has to bring its own closing bar
  // if the parts are to pair up as description and patterns. The pointers in types must not be
  // null.
  std::string text = title;
  for (size_t i = 0; i < types.size(); ++i) text += (i ? ";*" : "*") + types[i]->Extension;
  for (const TFileTypeDescr* t : types) text += "|" + t->Description + "|*" + t->Extension;
  return text;
}

namespace {
// Empty parts are kept, because callers address the parts by position. An empty text gives one
// empty part.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}
}  // namespace

std::string FilterToDialogFilter(const std::string& filter) {
  const std::vector<std::string> parts = SplitBars(filter);
  std::string result;
  // Parts are read in pairs; a last description without patterns is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    // The Qt form separates patterns within the parentheses by blanks.
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    if (!result.empty()) result += ";;";
    result += parts[i] + " (" + patterns + ")";
  }
  return result;
}

std::string ApplyChosenFilterExtension(const std::string& fileName, const std::string& filter, int32_t filterIndex) {
  if (filterIndex <= 1) return fileName;
  const std::vector<std::string> parts = SplitBars(filter);
  // Filter k has its description at 2k - 2 and its patterns at 2k - 1, so filter 2 reads part 3.
  const size_t patternIndex = static_cast<size_t>(filterIndex) * 2 - 1;
  if (patternIndex >= parts.size()) return fileName;
  const std::string& pattern = parts[patternIndex];
  const size_t star = pattern.find("*.");
  if (star == std::string::npos) return fileName;
  // Starting after the star keeps the dot, and the next line cuts at the first semicolon:
  // "*.mp3;*.wav" yields ".mp3".
  std::string extension = pattern.substr(star + 1);
  if (const size_t semi = extension.find(';'); semi != std::string::npos) extension.resize(semi);
  std::filesystem::path path(fileName);
  path.replace_extension(extension);
  return path.string();
}

// ---- Sheet caption ----

std::string SheetCaptionExtension(int32_t sampleRate, bool readOnly, bool modified) {
  std::string text = " (" + std::to_string(sampleRate) + " Hz)";
  if (readOnly) text += " ReadOnly!";
  if (modified) text += " Modified!";
  return text;
}

// ==== Rules of the operator's commands ====

namespace {
// Nearest integer, halves away from zero, saturated.
int64_t RoundHalfAwayToInt64(long double value) {
  // The limits are tested before rounding because llroundl has no defined result for a value
  // outside the 64-bit range.
  if (value >= static_cast<long double>(INT64_MAX)) return INT64_MAX;
  if (value <= static_cast<long double>(INT64_MIN)) return INT64_MIN;
  return std::llroundl(value);
}
}  // namespace

// ---- Transport and position steps ----

int64_t PositionStepMs(bool ctrl, bool shift) {
  // The combination has to be tested first, or the CTRL line would catch it.
  if (ctrl && shift) return 60000;
  if (ctrl) return 100;
  if (shift) return 1;
  return 1000;
}

int64_t PositionStepTarget(int64_t position, int64_t stepMs, bool forward) {
  const int64_t step = stepMs * TGlobalMediaManager::UnitsPerMs;
  int64_t ms = (forward ? position + step : position - step) / TGlobalMediaManager::UnitsPerMs;
  // From 1234 ms, a step of 1000 forward gives 2234 and lands on 2000; backward gives 234 and
  // lands on 0. The test for a positive step also prevents a division by zero.
  if (stepMs > 0 && stepMs <= 1000) ms = ms / stepMs * stepMs;
  return ms * TGlobalMediaManager::UnitsPerMs;
}

bool InsideViewMargins(int64_t position, int64_t viewStart, int64_t viewLength, double marginFraction) {
  const int64_t margin = RoundHalfAwayToInt64(static_cast<long double>(viewLength) * marginFraction);
  return position > viewStart + margin && position < viewStart + viewLength - margin;
}

// ---- View ----

int64_t ZoomedInLength(int64_t length) { return RoundHalfAwayToInt64(static_cast<long double>(length) * 0.8L); }

int64_t ZoomedOutLength(int64_t length) {
  // Rounding saturates before the limit is applied, so a huge length cannot wrap. Zooming in and
  // out are not inverse: 1000 becomes 800, then 960.
  return std::min(MaxShowTime, RoundHalfAwayToInt64(static_cast<long double>(length) * 1.2L));
}

void FitSpanIntoView(int64_t spanStart, int64_t spanEnd, double marginFraction, int64_t& length,
                     int64_t& viewStart) {
  if (spanEnd != spanStart) {
    const long double room = 1.0L - 2.0L * static_cast<long double>(marginFraction);
    length = room > 0.0L ? RoundHalfAwayToInt64(static_cast<long double>(spanEnd - spanStart) / room) : 1;
    // Also catches a span whose end lies before its start, and one that rounds to 0, so a computed
    // length is at least 1.
    if (length < 1) length = 1;
  }
  // Uses the length just computed, so it has to come last. A span of 0..800 with margin 0.1 gives
  // length 1000 and view start -100, which is not raised to 0.
  viewStart = spanStart - RoundHalfAwayToInt64(static_cast<long double>(length) * marginFraction);
}

// ---- Fine steps ----

double XFineIncremented(double xFine) { return std::trunc((xFine + XFineStep) / XFineStep) * XFineStep; }

double XFineDecremented(double xFine) {
  // 500000 steps down to 0 and is lifted to 1. An increment from 1 truncates to 500000, so the
  // value is back on the grid.
  return std::max(1.0, std::trunc((xFine - XFineStep) / XFineStep) * XFineStep);
}

double YFineStepped(double factor, bool up) { return std::max(0.0, factor * (up ? 10.0 : 0.1)); }

// ---- Speed and volume ----

float SteppedPlaybackRate(float rate, bool faster, bool fine) {
  const double scale = fine ? 1000.0 : 100.0;
  const double step = (faster ? 1.0 : -1.0) / scale;
  // nearbyint rounds ties to even in the default rounding mode.
  double result = std::nearbyint((static_cast<double>(rate) + step) * scale) / scale;
  // The limit applies just in the direction of the step: a rate of 150 made slower becomes 149.99
  // and is not pulled to 100.
  if (faster) result = std::min(result, 100.0);
  if (!faster) result = std::max(result, -100.0);
  return static_cast<float>(result);
}

uint32_t SteppedSystemVolume(uint32_t volume, int64_t delta, uint32_t maximum) {
  // The sum is signed 64-bit, so volume 5 with delta -10 becomes 0 instead of wrapping around.
  return static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(volume) + delta, 0, maximum));
}

int32_t SystemVolumePercent(uint32_t volume, uint32_t maximum) {
  if (maximum == 0) return 0;
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(volume) / (static_cast<double>(maximum) / 100.0)));
}

// ---- Edit modes ----

uint8_t ToggledEditMode(uint8_t current, uint8_t mode) { return current == mode ? uint8_t(EditModeEditing) : mode; }

int32_t ActualEditModeTarget(uint8_t lastEditMode, uint8_t current) {
  // When the remembered mode is already active, the action switches between normal editing and the
  // lock: editing leads to LockEditing, another mode back to editing.
  if (lastEditMode == current) return current == EditModeEditing ? LockEditing : EditModeEditing;
  return lastEditMode == EditModeLocked ? LockEditing : lastEditMode;
}

int32_t TrackKindOfClass(const TTrackClassDescriptor* trackClass) {
  // Classes are matched by name, so renaming one of them requires the same change here.
  static constexpr std::pair<const char*, int32_t> kKinds[] = {
      {"TWaveSpurControl", 1},           {"TZLNKSpurControl", 2},
      {"TControlSpurControl", 3},        {"TLumaGRIDObjectSpurControl", 4},
      {"TLumaGRIDGlobalSpurControl", 4}, {"TLumaGRIDCustomSpurControl", 4},
      {"TDMXSpurControl", 5},
  };
  // Climbs from the class itself to its ancestors, so the nearest listed class decides. A null
  // class skips the loop.
  for (const TTrackClassDescriptor* c = trackClass; c; c = c->Base())
    for (const auto& [name, kind] : kKinds)
      if (SameTextLocked(c->ClassName(), name)) return kind;
  return 0;
}

uint8_t NextInsertCommandsMode(uint8_t from, int32_t trackKind, const std::array<int32_t, EditModeCount>& modeKinds) {
  const int32_t count = static_cast<int32_t>(modeKinds.size());
  int32_t mode = from;
  for (int32_t i = 0; i < count; ++i) {
    mode = (mode + 1) % count;
    // Normal editing ends the search even when a matching mode would follow after the wrap. From
    // editing, the key therefore walks up through the matching modes and then returns to editing.
    if (mode == EditModeEditing) return EditModeEditing;
    const int32_t kind = modeKinds[static_cast<size_t>(mode)];
    if (kind > 0 && (trackKind == 0 || kind == trackKind || mode == from)) return static_cast<uint8_t>(mode);
  }
  return from;
}

int32_t NextGridState(bool off, bool showOnly, bool) {
  if (off) return 1;
  if (showOnly) return 2;
  return 0;
}

// ---- Splitting a wave reference ----

bool SplitWaveReferenceAt(int64_t start, int64_t duration, int64_t fadeOut, int64_t playFrom, int64_t locator,
                          int32_t sampleRate, TWaveReferenceSplit& split) {
  // Strict on both sides, so neither part can have a duration of 0. On refusal split is left
  // untouched.
  if (!(start < locator && locator < start + duration)) return false;
  split.FirstDuration = locator - start;
  split.SecondStart = locator;
  split.SecondDuration = start + duration - locator;
  // The product is formed in 128 bits because a long offset times the sample rate can exceed 64.
  // An offset of 20000000 units (2 s) at 48000 Hz gives 96000 samples; fractions of a sample are
  // dropped.
  split.SecondPlayFrom =
      playFrom + static_cast<int64_t>(static_cast<__int128>(locator - start) * sampleRate / 10000000);
  split.SecondFadeOut = fadeOut;
  return true;
}
