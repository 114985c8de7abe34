/*
 * Works out how strongly two stored video pictures are mixed at a given media time. PrepareNext
 * picks the buffer to overwrite, Stored reports whether the picture got there, and Weight then
 * gives the share of buffers_[0] against buffers_[1]. firstFrame_ links them: Stored sets it,
 * Smooth and Weight use it for the first draw after a store, and a Weight call that returns true
 * clears it.
 */
#include "media/KEL_VideoFrameBlending.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/Globale_Routines.h"

TKEL_VideoFrameBlender::TKEL_VideoFrameBlender() { buffers_[1].Slot = 1; }

void TKEL_VideoFrameBlender::SetTechnique(int32_t technique) {
  technique_ = technique >= 1 && technique <= 6 ? technique : 1;
}

void TKEL_VideoFrameBlender::Reset() {
  buffers_[0].Valid = buffers_[1].Valid = false;
  blendActive_ = firstFrame_ = false;
  blendFactorText_.clear();
}

// With two valid pictures, the one further from time is overwritten. Pictures at 0 (b0) and 400000
// (b1) and time 800000 reuse b0; for 1200000 the two then swap, so 400000 goes and 800000 stays.
// Slot travels with the swap.
int32_t TKEL_VideoFrameBlender::PrepareNext(int64_t time) {
  TBackBuffer &b0 = buffers_[0], &b1 = buffers_[1];
  if (b0.Valid || b1.Valid) {
    const bool keep = b0.Valid && b1.Valid && std::abs(time - b0.Time) >= std::abs(time - b1.Time);
    if (!keep) std::swap(b0, b1);
  }
  b0.Time = time;
  b0.Valid = false;
  return b0.Slot;
}

void TKEL_VideoFrameBlender::Stored(bool ok) {
  buffers_[0].Valid = ok;
  firstFrame_ = true;
}

bool TKEL_VideoFrameBlender::NeedsOtherSample(int64_t time) const {
  // A held time implies one valid picture, so this comes down to fewer than two being valid.
  const int valid = int(buffers_[0].Valid) + int(buffers_[1].Valid);
  const bool held = (buffers_[0].Valid && buffers_[0].Time == time) || (buffers_[1].Valid && buffers_[1].Time == time);
  return held ? valid == 1 : valid < 2;
}

bool TKEL_VideoFrameBlender::NeedsBackBufferStore(int64_t time) const {
  const int valid = int(buffers_[0].Valid) + int(buffers_[1].Valid);
  const bool held = (buffers_[0].Valid && buffers_[0].Time == time) || (buffers_[1].Valid && buffers_[1].Time == time);
  return held ? valid == 1 : true;
}

int64_t TKEL_VideoFrameBlender::Smooth(int64_t d, int64_t earlier, int64_t later, int64_t frameDuration,
                                       uint32_t tick, double refreshPeriodMS) {
  // Counts draws since the last store: the correction moves on draw 0, rests on draws 1 to 4, then
  // returns towards 0.
  smoothCount_ = firstFrame_ ? 0 : smoothCount_ + 1;
  if (firstFrame_ || smoothCount_ > 4) {
    int64_t target = 0;
    if (d != smoothPrevTime_ && smoothCount_ <= 4) {
      smoothPrevTick_ = smoothTick_;
      smoothTick_ = tick;
      // The minimum of 5 keeps the divisor above zero. Advancing 400000 in 40 ms gives 400000 /
      // (40 * 10000) = speed 1.
      const int64_t dt = std::max<int64_t>(5, int32_t(smoothTick_ - smoothPrevTick_));
      playSpeed_ = std::abs(double(d - smoothPrevTime_) / double(dt * 10000));
      const int64_t step = std::llround(double(frameDuration) * playSpeed_);
      if (d > smoothPrevTime_) {
        target = d - earlier;
        if (target <= 0 || target > step) target = step;
      } else {
        target = d - later;
        if (target > 0 || target < -step) target = -step;
      }
      smoothPrevTime_ = d;
    }
    // Towards the target by at most one display frame a draw.
    if (displayCorrection_ != target) {
      const int64_t m = std::llround(refreshPeriodMS) * 10000;
      if (std::abs(displayCorrection_ - target) < m)
        displayCorrection_ = target;
      else
        displayCorrection_ += target > displayCorrection_ ? m : -m;
    }
  }
  return d - displayCorrection_;
}

bool TKEL_VideoFrameBlender::Weight(int64_t mediaTime, double alpha, int64_t frameDuration, uint32_t tick,
                                    double refreshPeriodMS, double& w) {
  const TBackBuffer &b0 = buffers_[0], &b1 = buffers_[1];
  if (!b0.Valid || alpha <= 0) {
    blendActive_ = false;
    return false;
  }
  int64_t d = mediaTime;
  if (b1.Valid && b1.Time != b0.Time) {
    const int64_t earlier = std::min(b0.Time, b1.Time), later = std::max(b0.Time, b1.Time);
    if (technique_ == 1 || technique_ == 4) d = Smooth(d, earlier, later, frameDuration, tick, refreshPeriodMS);
    // With b1 at 0, b0 at 400000 and d at 100000 the share is 0.25.
    w = double(d - b1.Time) / double(b0.Time - b1.Time);
    blendActive_ = earlier - frameDuration < d && d < later + frameDuration;
  } else {
    blendActive_ = std::abs(d - b0.Time) < frameDuration;
    w = 1;
  }
  // Stays on buffers_[1] up to halfway, once clamped: 0.5 gives 0, 0.75 about 0.71 and 1 gives 1.
  if (technique_ >= 3 && technique_ <= 5) w = std::sin((w - 0.5) * std::numbers::pi);
  if (technique_ == 6) w = w >= 0.5 ? 1 : 0;
  if ((technique_ == 2 || technique_ == 5) && firstFrame_) w = 0;
  firstFrame_ = false;
  w = std::isnan(w) ? 0 : std::clamp(w, 0.0, 1.0);
  blendFactorText_ = FormatFloatFixed(true, 2, false, float(w));
  return true;
}
