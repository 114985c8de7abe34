#include "audio/WaveMixer_LastBit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/Program_Log.h"

bool TLastBitQueue::Push(uint8_t port, uint8_t address, int64_t time, const uint8_t* data, int32_t length) {
  const int32_t write = write_.load(std::memory_order_relaxed);
  const int32_t next = (write + 1) % Capacity;
  // One slot stays free, so that equal indexes always mean empty.
  if (next == read_.load(std::memory_order_acquire)) return false;
  TLastBitEntry& e = entries_[size_t(write)];
  e.Port = port;
  e.Address = address;
  e.Time = time;
  e.BitIndex = 0;
  e.BitCount = length * 15;
  std::memcpy(e.Data.data(), data, size_t(length));
  write_.store(next, std::memory_order_release);
  return true;
}

TLastBitEntry* TLastBitQueue::Front() {
  const int32_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire)) return nullptr;
  return &entries_[size_t(read)];
}

void TLastBitQueue::Pop() {
  const int32_t read = read_.load(std::memory_order_relaxed);
  read_.store((read + 1) % Capacity, std::memory_order_release);
}

void TLastBitQueue::Clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

bool TLastBitQueue::Empty() const {
  return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
}

void TLastBitEncoder::Queue(uint8_t port, uint8_t address, int64_t time, const uint8_t* data, int32_t length) {
  if (!enabled_.load() || length <= 0 || !data) return;
  TLastBitQueue& queue = queues_[port < 2 ? 0 : 1];
  for (int32_t at = 0; at < length; at += TLastBitEntry::MaxBytes) {
    const int32_t n = std::min(TLastBitEntry::MaxBytes, length - at);
    if (!queue.Push(port, address, time, data + at, n)) {
      if (!dropLogged_.exchange(true))
        WriteLogLine("Last-bit queue full: Z-LNK data of port " + std::to_string(port) + " dropped", true,
                     "MOX Wavemixer");
      return;
    }
  }
}

void TLastBitEncoder::Reset(int64_t startPosition, bool leftOnly) {
  for (TLastBitQueue& q : queues_) q.Clear();
  encoderTime_ = double(startPosition);
  leftOnly_ = leftOnly;
  parity_ = {};
  dropLogged_.store(false);
}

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

void TLastBitEncoder::Encode(int16_t* frames, int32_t frameCount, int32_t sampleRate) {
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
