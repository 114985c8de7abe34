/*
 * Moves playback between stopped, paused and playing and hands the side effects of each change to
 * an output interface. Changes run one at a time under a lock, store the status first, and finish
 * with the status text and, on an enabled screen, a wake of the ready players. Readers load the
 * atomics without the lock.
 */
#include "presentation/LumaGRID_PlayStatus.h"

namespace {

constexpr uint32_t kVideoSyncHoldOffMs = 1000;

}  // namespace

void TLumaGRIDPlayStatus::SetPlayStatus(int32_t status) {
  if (status < LumaGRIDStopped || status > LumaGRIDPlaying) return;
  std::lock_guard guard(lock_);
  const int32_t from = status_.load();
  if (status == from) return;
  if (status == LumaGRIDStopped) {
    EnterStopped();
  } else if (status == LumaGRIDPaused) {
    if (from == LumaGRIDStopped)
      EnterPaused();
    else
      status_.store(LumaGRIDPaused, std::memory_order_release);
  } else {
    // Stopped to playing stores 2 and then 3, so that the screen saver is inhibited on this path
    // too.
    if (from == LumaGRIDStopped) EnterPaused();
    EnterPlaying();
  }
  output_.SetStatusText(StatusText());
  if (output_.IsScreenEnabled()) output_.WakeReadyPlayers();
}

void TLumaGRIDPlayStatus::EnterPaused() {
  status_.store(LumaGRIDPaused, std::memory_order_release);
  // Fullscreen output keeps the screen saver off on its own.
  if (!output_.IsFullscreen()) output_.InhibitScreenSaver();
}

void TLumaGRIDPlayStatus::EnterPlaying() {
  status_.store(LumaGRIDPlaying, std::memory_order_release);
  // A master tick of 5000 holds synchronisation off until 6000; the unsigned sum wraps at 32 bits.
  output_.SetVideoSyncHoldOffTick(output_.MasterTickMS() + kVideoSyncHoldOffMs);
  if (output_.IsFreezeActiveInMode0()) output_.ReactivateFreezeInMode1();
}

void TLumaGRIDPlayStatus::EnterStopped() {
  status_.store(LumaGRIDStopped, std::memory_order_release);
  if (!output_.IsFullscreen()) output_.RestoreScreenSaver();
}

void TLumaGRIDPlayStatus::SetDisplayPlayStatus(bool value) {
  displayPlayStatus_.store(value);
  output_.SetStatusText(StatusText());
}

std::string TLumaGRIDPlayStatus::StatusText() const {
  if (!displayPlayStatus_.load()) return {};
  switch (GetPlayStatus()) {
    case LumaGRIDStopped:
      return "Stopped";
    case LumaGRIDPaused:
      return "Paused";
    default:
      return {};
  }
}

void TLumaGRIDPlayStatus::SetShowTime(int64_t time) {
  if (!output_.IsScreenEnabled()) return;
  // Stored before the wake, so that a woken player can read the new time.
  showTime_.store(time, std::memory_order_release);
  // Paused videos show the frame of the new place.
  if (GetPlayStatus() != LumaGRIDPlaying && !output_.IsFrameExactMode()) output_.WakeReadyPlayers();
}
