/*
 * Steps the fade to and from black and builds the brightness table the render thread picks up. The
 * setters leave their values in atomics, and the next Advance turns a switch into a start tick,
 * from which the black level is computed. The brightness table is too large for an atomic, so it
 * crosses under a mutex, with a pending flag saying that it is there to fetch.
 */
#include "renderer/KEL_ScreenStates.h"

#include <algorithm>
#include <cmath>

int32_t TKEL_BlackScreen::AnnouncedDuration() const {
  const int32_t once = BlackFadeDurationOnceMs.load();
  return once > 0 ? once : BlackFadeDurationMs.load();
}

void TKEL_BlackScreen::SetFadeDurationOnce(int32_t ms) { BlackFadeDurationOnceMs = std::clamp(ms, -1, 60000); }

void TKEL_BlackScreen::SetFadeDuration(int32_t ms) {
  BlackFadeDurationMs = ms <= 0 ? 1 : std::min(ms, 60000);
  BlackFadeDurationOnceMs = ms;
}

void TKEL_BlackScreen::Advance(uint32_t t) {
  const bool switched = BlackScreenSwitched.load();
  if (!switched && BlackFadeStartTick.load() == 0) return;
  // 1.
  int32_t duration = BlackFadeDurationOnceMs.load();
  if (duration < 1) duration = BlackFadeDurationMs.load();
  duration = std::max(1, duration);
  // Kept for the following steps, so a change of the standard duration through the atomic alone
  // doesn't bend a running fade; cleared when the fade ends.
  BlackFadeDurationOnceMs = duration;
  const bool on = BlackScreenOn.load();
  float level = BlackLevel.load();
  // 2.
  if (switched) {
    BlackScreenSwitched = false;
    const double part = on ? level : 1.0 - level;
    // Backdates the start so a fade reversed midway goes on from its current level: switching off
    // at level 0.25 with 1000 ms starts at t - 750, and this step gives 0.25 again.
    uint32_t start = t - static_cast<uint32_t>(std::trunc(part * duration));
    if (start == 0) start = 1;  // 0 means "no fade"
    BlackFadeStartTick = start;
  }
  // 3.
  double progress = static_cast<double>(static_cast<int32_t>(t - BlackFadeStartTick.load())) / duration;
  if (progress >= 1.0) {
    progress = 1.0;
    BlackFadeStartTick = 0;
    BlackFadeDurationOnceMs = 0;
  }
  // With t = 0 and the start moved to 1, progress is slightly below 0.
  progress = std::max(0.0, progress);
  // 4.
  BlackLevel = static_cast<float>(on ? progress : 1.0 - progress);
}

void TKEL_GammaRamp::Build(int32_t b, std::array<uint16_t, 768>& ramp) {
  for (int32_t i = 0; i < 256; ++i) {
    // At 255 entry i becomes 257 * i, ending at 65535; at 512 the entries from 128 up reach the
    // cap.
    const double value = std::nearbyint(static_cast<double>(b * i) / 255.0 * 257.0);
    const auto v = static_cast<uint16_t>(std::min(65535.0, value));
    ramp[static_cast<size_t>(i)] = ramp[static_cast<size_t>(256 + i)] = ramp[static_cast<size_t>(512 + i)] = v;
  }
}

bool TKEL_GammaRamp::SetBrightness(int32_t brightness) {
  const int32_t b = std::clamp(brightness, 0, 512);
  if (b == brightness_.load() && !pending_.load()) return false;
  std::array<uint16_t, 768> ramp;
  Build(b, ramp);  // aside: the render thread never reads a half-written table
  {
    std::lock_guard<std::mutex> guard(lock_);
    ramp_ = ramp;
    built_ = true;
  }
  brightness_ = b;
  pending_ = true;  // last, as the render thread tests it first
  return true;
}

bool TKEL_GammaRamp::TakePending(std::array<uint16_t, 768>& ramp) {
  if (!pending_.exchange(false)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  // MarkPending can come before any SetBrightness, so the table is built here from the current
  // brightness.
  if (!built_) Build(brightness_.load(), ramp_);
  ramp = ramp_;
  return true;
}

void TKEL_GammaRamp::MarkPending() { pending_ = true; }
