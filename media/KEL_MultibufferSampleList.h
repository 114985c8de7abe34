#pragma once
// A video player's multi-buffer: decoded frames kept sorted by their time (newest first) in
// a pool of frame buffers, so that the render can pick the frame for any show time of the
// buffered range, forwards or backwards. A received frame enters by exchanging buffers with
// a slot, never by copying; a full buffer recycles the frame at the end the play has left.
//
// Threads: the decode thread inserts, the render thread looks frames up, the pool trims
// under memory pressure; the list's own lock guards every operation. The read and write
// positions and the frame count are atomics because the status text reads them unlocked.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/KEL_VideoRenderFilter.h"

// What the list asks of the process and of the pool; each may be left empty.
struct TKEL_MultibufferEnvironment {
  std::function<bool(int64_t& available)> AvailableMemory;  // false: not known
  std::function<int64_t()> KeepFreeBytes;  // the limit as it stands now; unset: 500 MB
  std::function<int64_t()> TrimAllLists;  // every list of the pool trims; bytes freed
};

struct TKEL_MultibufferSample {
  std::unique_ptr<TKEL_VideoFrameBuffer> Data;
  int64_t Time = 0;  // due time, 100 ns media time
};

class TKEL_MultibufferSampleList {
 public:
  using TBuffer = std::unique_ptr<TKEL_VideoFrameBuffer>;
  static constexpr int32_t kInitialCapacity = 300;

  using TEnvironment = TKEL_MultibufferEnvironment;

  TKEL_MultibufferSampleList();
  explicit TKEL_MultibufferSampleList(TEnvironment environment);

  // free: every slot and buffer goes; else the frames become free slots.
  void Reset(bool free);
  void SetCapacity(int32_t frames);
  // Half of it is the tolerance within which two frames have the same time (0: 5 ms).
  void SetFrameDuration(int64_t duration);
  void SetUntimed(bool untimed);

  // Stores the frame held by buffer: on return buffer holds the slot's previous buffer (a
  // new empty one for a new slot), or still the frame when it was not stored (a frame of
  // nearly the same time is there, or no memory for any).
  bool AddSample(TBuffer& buffer, bool forward);
  // The sorted-position search; with insert a slot is placed for time (recycling when
  // full). index: the hint in, the position out. The slot pointer is only valid under the
  // list's lock, so outside callers use it for the position alone.
  bool FindOrInsert(bool exact, bool insert, TKEL_MultibufferSample** slot, int32_t& index, bool forward, int64_t time);
  // The frame for time, as the render picks it, copied into into (kept when it is already
  // that frame). False when the list is empty.
  bool CopyFrameAt(int64_t time, bool forward, TKEL_VideoFrameBuffer& into);
  // A frame lies within half a frame of time (either side, inclusive): the one the render
  // would pick is the frame for it.
  bool HoldsFrameFor(int64_t time);
  // The two frames a blend at time is made of, without moving the read position: the one
  // the play has reached (forward the latest at or before time, backward the earliest at or
  // after it; the first in the direction of play when there is none) and the next one in
  // the direction of play (INT64_MIN when there is none). False when the list is empty.
  bool BlendPairAt(int64_t time, bool forward, int64_t& reached, int64_t& next);
  // Copies the frame of exactly that time (kept when into already is it); false when none.
  bool CopyFrameOfTime(int64_t time, TKEL_VideoFrameBuffer& into);
  int64_t TimeAt(int32_t index);  // INT64_MIN when out of range
  bool NeedsMoreFrames();
  // After a seek: frames at or after time become free slots.
  void ReleaseFrom(int64_t time);
  // Frees the free slots and, when the list holds many frames, the half the play has left;
  // the capacity becomes the frames left. Bytes freed.
  int64_t Trim();

  int32_t Count();
  bool Empty();
  int64_t OldestTime();  // 0 when empty
  int64_t NewestTime();
  int32_t Capacity();
  int32_t CapacityLimit();
  int32_t SmallestCapacity();
  int32_t FramesCreated() const { return framesCreated_.load(); }
  int32_t ReadIndex() const { return readIndex_.load(); }
  int32_t WriteIndex() const { return writeIndex_.load(); }
  int64_t ReadTime();
  int64_t BufferBytes();  // of every slot, held and free
  // The process has more memory left than the keep-free figure (or does not know).
  bool MemoryLeft() const;

 private:
  using TSlot = std::unique_ptr<TKEL_MultibufferSample>;
  bool FindOrInsertLocked(std::unique_lock<std::mutex>& lock, bool exact, bool insert, TKEL_MultibufferSample** slot,
                          int32_t& index, bool forward, int64_t time, const TKEL_VideoFrameBuffer* like, bool* placed);
  int32_t LookUp(int64_t time, int32_t hint, bool forward, bool insert);  // first position at or before
  int64_t Tolerance() const;
  void ShrinkCapacity(std::unique_lock<std::mutex>& lock, const TKEL_VideoFrameBuffer* like);
  int32_t InsertSorted(TSlot slot);
  void TakeEnds();
  static int64_t BytesOf(const TKEL_VideoFrameBuffer* buffer);
  template <class T>
  T Read(const T& field) {
    std::lock_guard guard(lock_);
    return field;
  }

  const TEnvironment env_;
  std::mutex lock_;
  std::deque<TSlot> free_;
  std::vector<TSlot> frames_;  // newest first
  int64_t oldest_ = 0, newest_ = 0;
  int64_t lastInsert_ = -1, readTime_ = -1;
  std::atomic<int32_t> writeIndex_{-1}, readIndex_{-1}, framesCreated_{0};
  int32_t capacityLimit_ = kInitialCapacity, capacity_ = kInitialCapacity, smallestCapacity_ = kInitialCapacity;
  int64_t frameDuration_ = 0;
  bool untimed_ = false;
  bool trimming_ = false;
};
