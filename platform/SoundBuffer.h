#pragma once
// A streaming sound buffer as the wave players use it: a ring of equal blocks of 16-bit
// PCM that a player writes and a device plays, looping, at a frequency of its own (the
// device resamples to its rate) and a volume in hundredths of a dB.
//
// Threads: the player writes blocks and sets frequency, volume and play state; the
// device renders from its own thread or callback. Render takes no lock, allocates nothing
// and does no I/O: cursors, counters and samples are atomics, and each block's start sets
// the notification event, whose Set is one atomic store and a futex wake.
#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

// A manual-reset event. Set is lock-free (safe in a device callback); Wait blocks.
class TSoundEvent {
 public:
  void Set();
  void Reset() { word_.store(0, std::memory_order_release); }
  bool IsSet() const { return word_.load(std::memory_order_acquire) != 0; }
  // True when set within timeoutMs.
  bool Wait(uint32_t timeoutMs);

 private:
  std::atomic<uint32_t> word_{0};
};

struct TSoundFormat {
  int32_t SampleRate = 44100;
  int32_t Channels = 2;  // 1 or 2; samples are 16-bit
  int32_t BlockAlign() const { return Channels * 2; }
};

class TSoundResampler;

class TSoundBuffer {
 public:
  static constexpr uint32_t MinFrequency = 1000;
  static constexpr uint32_t MaxFrequency = 100000;
  static constexpr int32_t MinVolume = -10000;

  // blockBytes is a whole number of frames. notify (may be null) is set at each block's
  // start as the device reaches it.
  TSoundBuffer(TSoundFormat format, int32_t blockBytes, int32_t blockCount, TSoundEvent* notify);
  ~TSoundBuffer();
  TSoundBuffer(const TSoundBuffer&) = delete;
  TSoundBuffer& operator=(const TSoundBuffer&) = delete;

  const TSoundFormat& Format() const { return format_; }
  int32_t SizeBytes() const { return frames_ * format_.BlockAlign(); }
  int32_t BlockBytes() const { return blockFrames_ * format_.BlockAlign(); }
  int32_t BlockCount() const { return blocks_; }

  // ---- The player's side ----
  // Copies bytes into the ring at offset (wrapping at the end).
  void Write(int32_t offset, const void* data, int32_t bytes);
  void Play(bool looping);
  void Stop();
  bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
  bool IsLooping() const { return looping_.load(std::memory_order_acquire); }
  // Back to the ring's start; the played and consumed counts start again from 0. Only
  // while stopped.
  void Rewind();
  // Byte offsets in the ring: the frame now reaching the device, and the first frame the
  // device has not yet taken (the player writes only at or after it).
  void GetCurrentPosition(int32_t& play, int32_t& write) const;
  // Ring frames whose output reached the device since the last rewind (less the device's
  // latency and what the resampler still holds).
  int64_t PlayedFrames() const;
  // The same at nowNs on the device's clock: between two renders the output goes on at the
  // buffer's frequency, by at most what the last render took, so the count runs smoothly
  // rather than in steps of the device's period. As PlayedFrames while stopped.
  int64_t PlayedFramesAt(int64_t nowNs) const;
  // Ring frames the device has taken since the last rewind.
  int64_t ConsumedFrames() const { return consumed_.load(std::memory_order_acquire); }
  void SetFrequency(uint32_t hz);  // clamped to MinFrequency..MaxFrequency
  uint32_t Frequency() const { return frequency_.load(std::memory_order_acquire); }
  void SetVolume(int32_t hundredthsDb);  // MinVolume..0
  int32_t Volume() const { return volume_.load(std::memory_order_acquire); }
  // A lost buffer (its device failed) plays nothing until restored.
  bool IsLost() const { return lost_.load(std::memory_order_acquire); }
  void Restore() { lost_.store(false, std::memory_order_release); }

  // ---- The device's side ----
  // Adds (mix) or writes frames of stereo output at deviceRate into out: silence while
  // stopped or lost. latencyFrames: device frames between this call and the speaker.
  // renderedAtNs: the device-clock time up to which the played count now reaches (-1:
  // unknown, no smoothing).
  void Render(int16_t* out, int32_t frames, int32_t deviceRate, bool mix, int64_t latencyFrames = 0,
              int64_t renderedAtNs = -1);
  void MarkLost();

 private:
  int32_t ReadFrames(float* to, int64_t from, int32_t count) const;

  TSoundFormat format_;
  int32_t blockFrames_;
  int32_t blocks_;
  int32_t frames_;
  TSoundEvent* notify_;
  std::unique_ptr<std::atomic<int16_t>[]> samples_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> looping_{false};
  std::atomic<bool> lost_{false};
  std::atomic<uint32_t> frequency_;
  std::atomic<int32_t> volume_{0};
  std::atomic<int64_t> consumed_{0};
  std::atomic<int64_t> played_{0};
  // The last render's time and ring frames, with played_ under a sequence count (Render is
  // the one writer).
  std::atomic<uint32_t> playedSequence_{0};
  std::atomic<int64_t> playedAtNs_{-1};
  std::atomic<int64_t> lastRenderFrames_{0};
  std::atomic<uint32_t> rewinds_{0};
  std::atomic<bool> rendering_{false};  // Stop waits for a running Render
  // The device's state, touched by Render alone.
  uint32_t seenRewinds_ = 0;
  double playedExact_ = 0;
  bool lastBypass_ = true;
  std::unique_ptr<TSoundResampler> resampler_;
};

}  // namespace platform
