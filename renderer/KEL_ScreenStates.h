#pragma once
// The black screen, the freeze screen and the fullscreen brightness as the frame
// composition reads them. Other threads switch them (the 3D manager, the MOX-NET client,
// the main window); the render thread advances the fades once per pass from the frame's
// start tick. Fields other threads write are atomics, read once per step.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// A fade to and from black.
struct TKEL_BlackScreen {
  std::atomic<bool> BlackScreenOn{false};
  std::atomic<bool> BlackScreenSwitched{false};
  std::atomic<uint32_t> BlackFadeStartTick{0};  // 0 = no fade running
  std::atomic<int32_t> BlackFadeDurationMs{1000};
  std::atomic<int32_t> BlackFadeDurationOnceMs{0};
  std::atomic<float> BlackLevel{0.0f};

  // The duration the next switch announces: the one-time value when above 0.
  int32_t AnnouncedDuration() const;
  void SetFadeDurationOnce(int32_t ms);
  void SetFadeDuration(int32_t ms);
  // Render thread: one step of the fade at tick t.
  void Advance(uint32_t t);
};

enum TKEL_FreezeMode : int32_t { fmWaitWhileBusy = 0, fmStandThenFade = 1, fmManual = 2 };

// The frozen picture: captured once, held for the stand time, faded out after a release.
struct TKEL_FreezeScreen {
  std::atomic<bool> FreezeCapturePending{false};
  std::atomic<bool> FreezeActive{false};
  std::atomic<int32_t> FreezeMode{fmStandThenFade};
  std::atomic<int32_t> FreezeStandTimeMs{0};
  std::atomic<int32_t> FreezeFadeTimeMs{0};
  std::atomic<float> FreezeAlpha{0.0f};
  std::atomic<uint32_t> FreezeStandEndTick{0};
  std::atomic<bool> FreezeReleaseRequested{false};
  std::atomic<bool> FreezeStandOver{false};

  // Render thread: one step of the fade at tick t. playing: the show's transport plays;
  // loading: objects are still being loaded (asked only in the wait-while-busy mode).
  template <typename TLoading>
  void Advance(uint32_t t, bool frameExact, bool playing, TLoading&& loading);
};

// The fullscreen brightness as a correction table (0..512, 255 = unchanged).
class TKEL_GammaRamp {
 public:
  // Builds the table aside and swaps it in under a short lock; false when nothing changed.
  bool SetBrightness(int32_t brightness);
  int32_t Brightness() const { return brightness_.load(); }
  // Render thread: the pending table (copied out), or false when none is pending.
  bool TakePending(std::array<uint16_t, 768>& ramp);
  // A new device needs the table again.
  void MarkPending();
  static void Build(int32_t brightness, std::array<uint16_t, 768>& ramp);

 private:
  std::mutex lock_;
  std::array<uint16_t, 768> ramp_{};
  std::atomic<int32_t> brightness_{255};
  std::atomic<bool> pending_{false};
  bool built_ = false;
};

// Wraparound-safe "t has reached tick".
inline bool FadeTickReached(uint32_t t, uint32_t tick) { return static_cast<int32_t>(t - tick) >= 0; }

template <typename TLoading>
void TKEL_FreezeScreen::Advance(uint32_t t, bool frameExact, bool playing, TLoading&& loading) {
  if (!FreezeActive.load()) return;
  // 1.
  if (frameExact) {
    FreezeAlpha = 0.0f;
    FreezeActive = false;
    return;
  }
  const int32_t mode = FreezeMode.load();
  // 2.
  if (mode == fmManual) {
    FreezeAlpha = 1.0f;
    return;
  }
  // 3.
  if (mode == fmWaitWhileBusy && FreezeAlpha.load() >= 1.0f && !playing && loading()) {
    FreezeAlpha = 1.0f;
    if (FadeTickReached(t, FreezeStandEndTick.load())) FreezeStandEndTick = t + 100;
    return;
  }
  // 4.
  const uint32_t standEnd = FreezeStandEndTick.load();
  if (!FadeTickReached(t, standEnd)) {
    FreezeAlpha = 1.0f;
    return;
  }
  if (FreezeReleaseRequested.load() || FreezeAlpha.load() < 1.0f) {
    const int32_t fade = FreezeFadeTimeMs.load();
    const uint32_t since = t - standEnd;
    if (fade > 0 && since < static_cast<uint32_t>(fade)) {
      float alpha = 1.0f - static_cast<float>(since) / static_cast<float>(fade);
      alpha = alpha < 0.0f ? 0.0f : (alpha > 0.9999f ? 0.9999f : alpha);
      FreezeAlpha = alpha;
    } else {
      FreezeAlpha = 0.0f;
      FreezeActive = false;
    }
  } else {
    FreezeStandOver = true;
  }
}
