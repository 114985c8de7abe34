/*
 * Carries queued bytes as a serial bit stream in the lowest bit of 16-bit stereo samples, one
 * queue per channel. Data enters through Queue, which splits it into entries of a ring, and Encode
 * draws one bit per frame from an entry once the encoder's clock has reached its time. Before each
 * region Encode records a checkpoint of frame, clock, parity and queue positions. SeekTo uses
 * these to go back and send the same bits again when a stretch is mixed anew. This works because
 * sent entries stay in the ring until no checkpoint needs them.
 */
#include "audio/WaveMixer_LastBit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/Program_Log.h"

// The caller keeps length within the entry's data array, since the copy has no check of its own;
// Queue does so by splitting.
bool TLastBitQueue::Push(uint8_t port, uint8_t address, int64_t time, const uint8_t* data, int32_t length) {
  const int32_t write = write_.load(std::memory_order_relaxed);
  const int32_t next = (write + 1) % Capacity;
  // One slot stays free, so that equal indexes always mean empty; entries the reader may
  // send again stay too.
  if (next == read_.load(std::memory_order_acquire) || next == keep_.load(std::memory_order_acquire)) return false;
  TLastBitEntry& e = entries_[size_t(write)];
  e.Port = port;
  e.Address = address;
  e.Time = time;
  e.BitIndex = 0;
  e.BitCount = length * 15;
  std::memcpy(e.Data.data(), data, size_t(length));
  // The release store comes after the entry is filled, so a reader that sees the new index also
  // sees the whole entry.
  write_.store(next, std::memory_order_release);
  return true;
}

TLastBitEntry* TLastBitQueue::Front() {
  const int32_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire)) return nullptr;
  return &entries_[size_t(read)];
}

// Moves only the index and leaves the entry's contents, which ReturnTo relies on. The queue must
// not be empty.
void TLastBitQueue::Pop() {
  const int32_t read = read_.load(std::memory_order_relaxed);
  read_.store((read + 1) % Capacity, std::memory_order_release);
}

void TLastBitQueue::Clear() {
  const int32_t write = write_.load(std::memory_order_acquire);
  read_.store(write, std::memory_order_release);
  keep_.store(write, std::memory_order_release);
}

void TLastBitQueue::Mark(int32_t& read, int32_t& bit) const {
  read = read_.load(std::memory_order_relaxed);
  // In an empty queue the slot at the read index holds no pending entry, so its bit index is not
  // taken.
  bit = read == write_.load(std::memory_order_acquire) ? 0 : entries_[size_t(read)].BitIndex;
}

void TLastBitQueue::ReturnTo(int32_t read, int32_t bit) {
  const int32_t write = write_.load(std::memory_order_acquire);
  const int32_t now = read_.load(std::memory_order_relaxed);
  // Every entry sent or begun since then is sent again from its first bit.
  for (int32_t i = read;; i = (i + 1) % Capacity) {
    if (i == write) break;
    entries_[size_t(i)].BitIndex = 0;
    if (i == now) break;
  }
  // The entry that was under way at the mark resumes in the middle; the loop above has just set it
  // to zero.
  if (read != write) entries_[size_t(read)].BitIndex = bit;
  read_.store(read, std::memory_order_release);
}

bool TLastBitQueue::Empty() const {
  return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
}

void TLastBitEncoder::Queue(uint8_t port, uint8_t address, int64_t time, const uint8_t* data, int32_t length) {
  if (!enabled_.load() || length <= 0 || !data) return;
  // Ports 0 and 1 share the left channel's queue, higher ports the right one's.
  TLastBitQueue& queue = queues_[port < 2 ? 0 : 1];
  for (int32_t at = 0; at < length; at += TLastBitEntry::MaxBytes) {
    const int32_t n = std::min(TLastBitEntry::MaxBytes, length - at);
    if (!queue.Push(port, address, time, data + at, n)) {
      if (!dropLogged_.exchange(true))
        WriteLogLine("Last-bit queue full: Z-LNK data of port " + std::to_string(port) + " dropped", true,
                     "MOX Wavemixer");
      // The rest of the data is dropped too, but pieces already queued are still sent.
      return;
    }
  }
}

void TLastBitEncoder::Reset(int64_t startPosition, bool leftOnly) {
  for (TLastBitQueue& q : queues_) q.Clear();
  checkpointFirst_ = 0;
  checkpointCount_ = 0;
  frame_ = 0;
  encoderTime_ = double(startPosition);
  leftOnly_ = leftOnly;
  parity_ = {};
  dropLogged_.store(false);
}

// Each byte takes 15 bits: a leading 1, the port's low bit, three address bits, eight data bits
// (both highest first), even parity over the data, and a closing 1. Bit index 32 is thus byte 2,
// position 2, the top address bit. With nothing due the channel carries 0.
int32_t TLastBitEncoder::NextBit(TLastBitQueue& queue, uint8_t& parity) {
  TLastBitEntry* e = queue.Front();
  if (!e || double(e->Time) > encoderTime_) return 0;
  const int32_t byte = e->Data[size_t(e->BitIndex / 15)];
  const int32_t position = e->BitIndex % 15;
  int32_t bit = 0;
  if (position == 0) {
    parity = 0;
    bit = 1;
  } else if (position == 1) {
    bit = e->Port & 1;
  } else if (position <= 4) {
    bit = (e->Address >> (4 - position)) & 1;
  } else if (position <= 12) {
    bit = (byte >> (12 - position)) & 1;
    parity ^= uint8_t(bit);
  } else if (position == 13) {
    bit = parity;
  } else {
    bit = 1;
  }
  if (++e->BitIndex >= e->BitCount) queue.Pop();
  return bit;
}

void TLastBitEncoder::KeepOldest() {
  const TCheckpoint& oldest = checkpoints_[size_t(checkpointFirst_)];
  for (size_t q = 0; q < queues_.size(); ++q) {
    int32_t read = 0, bit = 0;
    queues_[q].Mark(read, bit);
    queues_[q].Keep(checkpointCount_ > 0 ? oldest.Read[q] : read);
  }
}

void TLastBitEncoder::SeekTo(int64_t frame, int32_t sampleRate, int16_t* scratch, int32_t scratchFrames) {
  if (frame == frame_ || frame < 0) return;
  // The newest region that started at or before the frame.
  int32_t found = -1;
  for (int32_t k = checkpointCount_ - 1; k >= 0; --k)
    if (checkpoints_[size_t((checkpointFirst_ + k) % kCheckpoints)].Frame <= frame) {
      found = k;
      break;
    }
  if (frame > frame_ || found < 0) {
    // Frames never encoded (the encoding was off, or nothing was mixed): the bits wait.
    frame_ = frame;
    return;
  }
  const TCheckpoint c = checkpoints_[size_t((checkpointFirst_ + found) % kCheckpoints)];
  for (size_t q = 0; q < queues_.size(); ++q) queues_[q].ReturnTo(c.Read[q], c.Bit[q]);
  encoderTime_ = c.Time;
  parity_ = c.Parity;
  // The found checkpoint is dropped as well, because the next Encode starts at its frame and
  // records it again.
  checkpointCount_ = found;
  frame_ = c.Frame;
  // The frames before this one were heard: their bits are passed over as they were sent.
  while (frame_ < frame && scratchFrames > 0) {
    const int32_t n = int32_t(std::min<int64_t>(scratchFrames, frame - frame_));
    std::fill_n(scratch, size_t(n) * 2, int16_t(0));
    // With regions begun at 0, 22050 and 44100, a seek to 30000 returns to 22050 and encodes 7950
    // frames into the scratch buffer, which brings clock, parity and queues to the right bit.
    Encode(scratch, n, sampleRate);
  }
  KeepOldest();
}

void TLastBitEncoder::Encode(int16_t* frames, int32_t frameCount, int32_t sampleRate) {
  {
    TCheckpoint c;
    c.Frame = frame_;
    c.Time = encoderTime_;
    c.Parity = parity_;
    for (size_t q = 0; q < queues_.size(); ++q) queues_[q].Mark(c.Read[q], c.Bit[q]);
    if (checkpointCount_ == kCheckpoints) {
      checkpointFirst_ = (checkpointFirst_ + 1) % kCheckpoints;
      --checkpointCount_;
    }
    checkpoints_[size_t((checkpointFirst_ + checkpointCount_) % kCheckpoints)] = c;
    ++checkpointCount_;
    // The oldest region that a return within the kept frames can need stays.
    while (checkpointCount_ > 1 &&
           checkpoints_[size_t((checkpointFirst_ + 1) % kCheckpoints)].Frame <= frame_ - keepFrames_) {
      // The oldest checkpoint goes only when the next one is old enough too. Keeping 1500 frames
      // at frame 3000, checkpoints 0, 1000 and 2000 lose just 0, as 1000 still serves a return to
      // 1500.
      checkpointFirst_ = (checkpointFirst_ + 1) % kCheckpoints;
      --checkpointCount_;
    }
    KeepOldest();
  }
  frame_ += frameCount;
  // Entry times count 10,000,000 units per second, so a frame at 44100 Hz advances the clock by
  // about 226.76.
  const double step = 1e7 / double(sampleRate > 0 ? sampleRate : 44100);
  for (int32_t i = 0; i < frameCount; ++i) {
    int16_t& left = frames[2 * i];
    left = int16_t((left & ~1) | NextBit(queues_[0], parity_[0]));
    if (!leftOnly_) {
      int16_t& right = frames[2 * i + 1];
      right = int16_t((right & ~1) | NextBit(queues_[1], parity_[1]));
    }
    encoderTime_ += step;
  }
}
