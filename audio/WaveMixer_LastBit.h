#pragma once
// Z-LNK bus bytes carried in the lowest sample bit of wave player A: two queues (ports 0
// and 1 on the left channel, 2 and 3 on the right) that the Z-LNK prepare thread fills
// with time-stamped bytes, and the encoder that the mix of player A runs over each region
// it writes. One data byte takes 15 frames of its channel: start bit 1, bit 0 of the
// port, address bits 2..0, the byte from its top bit, odd parity, stop bit 1; the line
// rests at 0.
//
// Threads: each queue has one writer (the Z-LNK prepare thread, QueueLastBitData) and
// one reader (the mix of player A, or the export's thread, inside the mixer's mix lock).
// The write index is published with release and read with acquire, so a reader never
// meets a half-written entry; a reset (on a locate, inside the mix lock) empties a queue
// from the reader's side. Nothing here allocates or blocks.
#include <array>
#include <atomic>
#include <cstdint>

struct TLastBitEntry {
  static constexpr int32_t MaxBytes = 56;
  uint8_t Port = 0;
  uint8_t Address = 0;  // 3 bits sent with each byte
  int64_t Time = 0;     // show time at which the bytes are due
  int32_t BitIndex = 0;
  int32_t BitCount = 0;  // 15 x the bytes
  std::array<uint8_t, MaxBytes> Data{};
};

class TLastBitQueue {
 public:
  static constexpr int32_t Capacity = 801;

  // Writer side. False (nothing queued) when the queue is full.
  bool Push(uint8_t port, uint8_t address, int64_t time, const uint8_t* data, int32_t length);
  // Reader side. The entry at the read index, or nullptr when the queue is empty (the
  // indexes are equal).
  TLastBitEntry* Front();
  void Pop();
  // Drops everything queued so far.
  void Clear();
  bool Empty() const;

  // Reader side: where sending stands (the read index and the front entry's next bit), to
  // send again from there; entries from kept on are not reused by the writer.
  void Mark(int32_t& read, int32_t& bit) const;
  void ReturnTo(int32_t read, int32_t bit);
  void Keep(int32_t read) { keep_.store(read, std::memory_order_release); }

 private:
  std::array<TLastBitEntry, Capacity> entries_{};
  std::atomic<int32_t> write_{0};
  std::atomic<int32_t> read_{0};
  std::atomic<int32_t> keep_{0};  // the oldest entry a return may need; the writer stops before it
};

class TLastBitEncoder {
 public:
  void SetEnabled(bool enabled) { enabled_.store(enabled); }
  bool Enabled() const { return enabled_.load(); }

  // Writer side: queues length bytes of port for the time; more than 56 bytes go into
  // consecutive entries. Ignored while off or for no bytes. A full queue drops the bytes
  // and logs that once per locate.
  void Queue(uint8_t port, uint8_t address, int64_t time, const uint8_t* data, int32_t length);
  // Reader side, on a locate: both queues empty, the encoder time at the start position;
  // leftOnly when the ports of address blocks 2 and 3 are off.
  void Reset(int64_t startPosition, bool leftOnly);
  // Writes the bits into the lowest bit of each frame of a region of 16-bit stereo frames
  // in output order; the encoder time advances one frame per frame.
  void Encode(int16_t* frames, int32_t frameCount, int32_t sampleRate);
  // The next region starts at frame (counted in output order since the reset). A region
  // mixed again (a pre-fill that replaces one that never played, a resume from the frames
  // heard) takes the bits from where that frame stood; scratch (scratchFrames stereo
  // frames) carries the frames passed over.
  void SeekTo(int64_t frame, int32_t sampleRate, int16_t* scratch, int32_t scratchFrames);
  // How far back a return may go (the frames the players' buffers hold): older regions are
  // forgotten, so their entries go back to the writer.
  void SetKeepFrames(int64_t frames) { keepFrames_ = frames; }
  int64_t Frame() const { return frame_; }

  double EncoderTime() const { return encoderTime_; }
  bool LeftOnly() const { return leftOnly_; }

 private:
  int32_t NextBit(TLastBitQueue& queue, uint8_t& parity);
  void KeepOldest();

  // Where each of the last regions started, newest last.
  struct TCheckpoint {
    int64_t Frame = 0;
    double Time = 0;
    std::array<uint8_t, 2> Parity{};
    std::array<int32_t, 2> Read{};
    std::array<int32_t, 2> Bit{};
  };
  static constexpr int32_t kCheckpoints = 64;
  std::array<TCheckpoint, kCheckpoints> checkpoints_{};
  int32_t checkpointFirst_ = 0;
  int32_t checkpointCount_ = 0;
  int64_t frame_ = 0;
  int64_t keepFrames_ = 3 * 44100;

  std::array<TLastBitQueue, 2> queues_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> dropLogged_{false};
  double encoderTime_ = 0;
  bool leftOnly_ = false;
  std::array<uint8_t, 2> parity_{};
};
