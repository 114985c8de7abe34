#pragma once
// A show clock and transport that a test or benchmark sets by hand, for the video players.
#include <atomic>
#include <cstdint>

#include "media/KEL_VideoOnTexture_Player.h"

class TScriptedVideoShow final : public IKEL_VideoPlayerShow {
 public:
  std::atomic<int64_t> ShowTime{0};  // 100 ns
  std::atomic<uint8_t> PlayStatus{3};
  std::atomic<double> VideoOffset{0};
  std::atomic<bool> FrameExact{true};
  std::atomic<uint32_t> Tick{1000};
  std::atomic<int32_t> Registered{0};
  std::atomic<bool> InfoOverlay{false};
  std::atomic<TTimeSheduleEventList*> Schedule{nullptr};  // the engine's, when a test plays it
  // The renderer's multi-buffer values for media on the global settings (100 ns).
  std::atomic<bool> MultibufferOn{false};
  std::atomic<int64_t> MultibufferLength{9000LL * 10000}, MultibufferStep{3000LL * 10000};
  std::atomic<int32_t> MultibufferTechnique{1};
  std::atomic<int64_t> MultibufferKeepFreeMB{500};
  int64_t GetShowTime() override { return ShowTime.load(); }
  uint8_t GetPlayStatus() override { return PlayStatus.load(); }
  double GetVideoOffset(int32_t) override { return VideoOffset.load(); }
  bool IsFrameExactMode() override { return FrameExact.load(); }
  uint32_t MasterTick() override { return Tick.load(); }
  void RegisterVideoPlayer(bool on) override { Registered += on ? 1 : -1; }
  bool InfoOverlayEnabled() override { return InfoOverlay.load(); }
  TTimeSheduleEventList* TimeSchedule() override { return Schedule.load(); }
  bool MultibufferByDefault() override { return MultibufferOn.load(); }
  int64_t MultibufferTotalLength() override { return MultibufferLength.load(); }
  int64_t MultibufferPositionOffset() override { return MultibufferStep.load(); }
  int32_t MultibufferFrameBlendingTechnique() override { return MultibufferTechnique.load(); }
  int64_t MultibufferKeepRAMFreeMB() override { return MultibufferKeepFreeMB.load(); }
};
