/*
 * Moves 16-bit frames from a ring of atomics to a device's stereo output and reports how far
 * playback has come. A player fills the ring and starts it; each render then pulls frames from the
 * consumed cursor, converts the rate if needed, applies gain, and publishes new cursors and the
 * block event. Cursors count frames since the last rewind and wrap only when turned into ring
 * positions. A rewind first stops playback, and the render side clears its private state when it
 * next runs.
 */
#include "platform/SoundBuffer.h"

#include <linux/futex.h>
#include <samplerate.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {

namespace {

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

// Output frames rendered per step; larger requests run in steps.
constexpr int32_t kStepFrames = 4096;
// Ring frames read per step: enough for the highest frequency against a slow device.
constexpr int32_t kInputFrames = 4 * kStepFrames;

}  // namespace

// The exchange makes repeated sets cheap: only the change from 0 to 1 enters the kernel, and it
// wakes every waiter. The word stays 1 until Reset.
void TSoundEvent::Set() {
  if (word_.exchange(1, std::memory_order_acq_rel) == 0) Futex(&word_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

bool TSoundEvent::Wait(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The loop absorbs early wake-ups, and the remaining time is taken from a fixed deadline, so
  // they never lengthen the wait.
  while (!IsSet()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    // The kernel sleeps only if the word is still 0, so a Set between the check above and this
    // call is not missed.
    Futex(&word_, FUTEX_WAIT_PRIVATE, 0, &ts);
  }
  return true;
}

// The player's variable-rate converter, stereo float, bypassed at ratio 1.
class TSoundResampler {
 public:
  TSoundResampler() {
    int error = 0;
    state_ = src_new(SRC_SINC_FASTEST, 2, &error);
    if (!state_) throw std::runtime_error(std::string("sample rate converter: ") + src_strerror(error));
    // Both buffers get their full size here, two floats per frame, so that rendering never has to
    // grow them.
    in_.assign(size_t(kInputFrames) * 2, 0.0f);
    out_.assign(size_t(kStepFrames) * 2, 0.0f);
  }
  ~TSoundResampler() { src_delete(state_); }
  void Reset() { src_reset(state_); }

  SRC_STATE* state_;
  std::vector<float> in_, out_;
};

// Counts are raised to at least 1, which keeps the later divisions and modulos by them valid.
// notify is not owned and must outlive the buffer.
TSoundBuffer::TSoundBuffer(TSoundFormat format, int32_t blockBytes, int32_t blockCount, TSoundEvent* notify)
    : format_(format),
      blockFrames_(std::max(1, blockBytes / format.BlockAlign())),
      blocks_(std::max(1, blockCount)),
      frames_(blockFrames_ * blocks_),
      notify_(notify),
      samples_(new std::atomic<int16_t>[size_t(frames_) * size_t(format.Channels)]),
      frequency_(uint32_t(format.SampleRate)),
      resampler_(std::make_unique<TSoundResampler>()) {
  for (size_t i = 0; i < size_t(frames_) * size_t(format.Channels); ++i) samples_[i].store(0, std::memory_order_relaxed);
}

// Defined here because the resampler type, held by unique_ptr, is complete only in this file.
TSoundBuffer::~TSoundBuffer() = default;

void TSoundBuffer::Write(int32_t offset, const void* data, int32_t bytes) {
  const int32_t size = SizeBytes() / 2;  // in samples
  const auto* from = static_cast<const int16_t*>(data);
  int32_t at = (offset / 2) % size;
  for (int32_t i = 0; i < bytes / 2; ++i) {
    samples_[size_t(at)].store(from[i], std::memory_order_relaxed);
    if (++at == size) at = 0;
  }
  std::atomic_thread_fence(std::memory_order_release);
}

void TSoundBuffer::Play(bool looping) {
  // The mode is stored before the play flag, so a render that sees playing also sees the right
  // mode.
  looping_.store(looping, std::memory_order_release);
  playing_.store(true, std::memory_order_seq_cst);
}

void TSoundBuffer::Stop() {
  // Sequentially consistent order matters: this side clears playing, then reads rendering, while
  // Render sets rendering, then reads playing. At least one sees the other, so no render is still
  // using the ring after the return.
  playing_.store(false, std::memory_order_seq_cst);
  while (rendering_.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void TSoundBuffer::Rewind() {
  // A running render would store its own cursors at its end and undo the zeros below.
  Stop();
  consumed_.store(0, std::memory_order_release);
  playedSequence_.fetch_add(1, std::memory_order_acq_rel);
  played_.store(0, std::memory_order_release);
  playedAtNs_.store(-1, std::memory_order_release);
  playedSequence_.fetch_add(1, std::memory_order_acq_rel);
  // Tells Render to clear the exact count and converter history, which only it may touch.
  rewinds_.fetch_add(1, std::memory_order_release);
}

void TSoundBuffer::GetCurrentPosition(int32_t& play, int32_t& write) const {
  play = int32_t(PlayedFrames() % frames_) * format_.BlockAlign();
  write = int32_t(ConsumedFrames() % frames_) * format_.BlockAlign();
}

int64_t TSoundBuffer::PlayedFrames() const { return played_.load(std::memory_order_acquire); }

int64_t TSoundBuffer::PlayedFramesAt(int64_t nowNs) const {
  for (;;) {
    const uint32_t before = playedSequence_.load(std::memory_order_acquire);
    const int64_t played = played_.load(std::memory_order_acquire);
    const int64_t at = playedAtNs_.load(std::memory_order_acquire);
    const int64_t step = lastRenderFrames_.load(std::memory_order_acquire);
    // An odd or changed sequence means the values were caught in mid-update, so they are read
    // again.
    if ((before & 1) != 0 || playedSequence_.load(std::memory_order_acquire) != before) continue;
    if (at < 0 || !playing_.load(std::memory_order_acquire) || nowNs <= at) return played;
    // Example: 5 ms after the last render at 44100 Hz gives 220.5, so 220 frames are added, unless
    // that render took fewer.
    const double ahead = double(nowNs - at) * double(frequency_.load(std::memory_order_relaxed)) / 1e9;
    return played + std::min<int64_t>(step, int64_t(ahead));
  }
}

void TSoundBuffer::SetFrequency(uint32_t hz) { frequency_.store(std::clamp(hz, MinFrequency, MaxFrequency)); }

void TSoundBuffer::SetVolume(int32_t hundredthsDb) { volume_.store(std::clamp(hundredthsDb, MinVolume, 0)); }

void TSoundBuffer::MarkLost() {
  lost_.store(true, std::memory_order_release);
  playing_.store(false, std::memory_order_seq_cst);
  // Wakes a player waiting for a block so it can notice the loss. Restore does not set playing
  // again; that takes another Play.
  if (notify_) notify_->Set();
}

int32_t TSoundBuffer::ReadFrames(float* to, int64_t from, int32_t count) const {
  // Without looping, reading stops at the ring's end: with 1000 frames, from 900 and count 256,
  // 100 are returned. A short count is how Render learns of the end.
  if (!looping_.load(std::memory_order_relaxed)) count = int32_t(std::min<int64_t>(count, std::max<int64_t>(0, frames_ - from)));
  std::atomic_thread_fence(std::memory_order_acquire);
  int32_t at = int32_t(from % frames_);
  constexpr float kScale = 1.0f / 32768.0f;
  for (int32_t i = 0; i < count; ++i) {
    if (format_.Channels == 2) {
      to[2 * i] = float(samples_[size_t(2 * at)].load(std::memory_order_relaxed)) * kScale;
      to[2 * i + 1] = float(samples_[size_t(2 * at + 1)].load(std::memory_order_relaxed)) * kScale;
    } else {
      to[2 * i] = to[2 * i + 1] = float(samples_[size_t(at)].load(std::memory_order_relaxed)) * kScale;
    }
    if (++at == frames_) at = 0;
  }
  return count;
}

void TSoundBuffer::Render(int16_t* out, int32_t frames, int32_t deviceRate, bool mix, int64_t latencyFrames,
                          int64_t renderedAtNs) {
  rendering_.store(true, std::memory_order_seq_cst);
  struct TDone {
    std::atomic<bool>& Flag;
    ~TDone() { Flag.store(false, std::memory_order_seq_cst); }
  } done{rendering_};
  if (!playing_.load(std::memory_order_seq_cst) || lost_.load(std::memory_order_acquire)) {
    if (!mix) std::fill_n(out, size_t(frames) * 2, int16_t(0));
    return;
  }
  const uint32_t rewinds = rewinds_.load(std::memory_order_acquire);
  if (rewinds != seenRewinds_) {
    seenRewinds_ = rewinds;
    playedExact_ = 0;
    resampler_->Reset();
  }
  const int32_t volume = volume_.load(std::memory_order_relaxed);
  // Hundredths of a dB to a linear factor: -600 gives 10^-0.3, about 0.5. The minimum is true
  // silence.
  const float gain = volume <= MinVolume ? 0.0f : float(std::pow(10.0, double(volume) / 2000.0));
  const double ratio = double(deviceRate) / double(frequency_.load(std::memory_order_relaxed));
  const bool bypass = std::abs(ratio - 1.0) < 1e-9;
  // The converter still holds history from before the bypass, which would otherwise sound at the
  // switch.
  if (!bypass && lastBypass_) resampler_->Reset();
  lastBypass_ = bypass;
  int64_t pos = consumed_.load(std::memory_order_relaxed);
  const int64_t startPos = pos;
  TSoundResampler& r = *resampler_;

  int32_t written = 0;
  bool ended = false;
  while (written < frames && !ended) {
    const int32_t want = std::min(kStepFrames, frames - written);
    int32_t got = 0;
    if (bypass) {
      got = ReadFrames(r.out_.data(), pos, want);
      pos += got;
      playedExact_ += got;
      ended = got < want;
    } else {
      // Example: 4096 output frames at 48000 from 44100 need 3763.2 ring frames, so 3764 + 8 =
      // 3772 are offered.
      const int32_t need = int32_t(std::min<double>(kInputFrames, std::ceil(want / ratio) + 8));
      const int32_t have = ReadFrames(r.in_.data(), pos, need);
      SRC_DATA data{};
      data.data_in = r.in_.data();
      data.input_frames = have;
      data.data_out = r.out_.data();
      data.output_frames = want;
      data.src_ratio = ratio;
      data.end_of_input = have < need ? 1 : 0;
      if (src_process(r.state_, &data) != 0) {
        ended = true;
        break;
      }
      // Advances only by what the converter used; offered frames it left are read again next time.
      pos += data.input_frames_used;
      got = int32_t(data.output_frames_gen);
      // Kept as a fraction across calls so rounding does not add up. It trails pos by what the
      // converter holds.
      playedExact_ += double(got) / ratio;
      // No output is normal while the converter fills its history; only a step that also uses no
      // input ends the loop.
      if (got == 0) ended = data.input_frames_used == 0;
    }
    int16_t* to = out + size_t(written) * 2;
    for (int32_t i = 0; i < got * 2; ++i) {
      const float base = mix ? float(to[i]) : 0.0f;
      to[i] = int16_t(std::clamp(base + r.out_[size_t(i)] * gain * 32768.0f, -32768.0f, 32767.0f));
    }
    written += got;
  }
  if (!mix && written < frames) std::fill_n(out + size_t(written) * 2, size_t(frames - written) * 2, int16_t(0));
  if (ended && !looping_.load(std::memory_order_relaxed)) playing_.store(false, std::memory_order_seq_cst);

  consumed_.store(pos, std::memory_order_release);
  // Device frames to ring frames: 480 at 48000 become 441 at 44100.
  const double latency = double(latencyFrames) / ratio;
  playedSequence_.fetch_add(1, std::memory_order_acq_rel);
  played_.store(std::max<int64_t>(0, int64_t(playedExact_ - latency)), std::memory_order_release);
  playedAtNs_.store(renderedAtNs, std::memory_order_release);
  lastRenderFrames_.store(pos - startPos, std::memory_order_release);
  playedSequence_.fetch_add(1, std::memory_order_acq_rel);
  // pos does not wrap, so the block number also changes at the ring's end. With blocks of 1000,
  // going from 900 to 1100 sets the event; crossing several blocks sets it once.
  if (notify_ && pos / blockFrames_ != startPos / blockFrames_) notify_->Set();
}

}  // namespace platform
