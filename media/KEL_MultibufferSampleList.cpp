/*
 * Keeps video frames sorted by time, newest first, so that a writer can store them and a reader
 * can fetch them by time. AddSample trades a filled buffer for a used or spare one, and the
 * copying methods hand out frames by value. The public methods take lock_ themselves, while
 * helpers such as LookUp, InsertSorted and TakeEnds expect it to be held. The read and write
 * positions steer which frame is reused when the list is full, so whatever inserts or erases
 * frames must move them along.
 */
#include "media/KEL_MultibufferSampleList.h"

#include <algorithm>
#include <new>

// With an empty environment MemoryLeft finds no callback and says yes, so only a failed allocation
// can lower the capacity.
TKEL_MultibufferSampleList::TKEL_MultibufferSampleList() : TKEL_MultibufferSampleList(TEnvironment{}) {}

TKEL_MultibufferSampleList::TKEL_MultibufferSampleList(TEnvironment environment) : env_(std::move(environment)) {
  Reset(true);
}

// Keeps the slots as spares unless free is set, which saves allocating them again. Capacity and
// frame duration stay as they were; -1 stands for no position.
void TKEL_MultibufferSampleList::Reset(bool free) {
  std::lock_guard guard(lock_);
  if (free) {
    free_.clear();
    frames_.clear();
  } else {
    for (TSlot& s : frames_) free_.push_back(std::move(s));
    frames_.clear();
  }
  framesCreated_ = 0;
  oldest_ = newest_ = 0;
  lastInsert_ = readTime_ = -1;
  writeIndex_ = readIndex_ = -1;
}

void TKEL_MultibufferSampleList::SetCapacity(int32_t frames) {
  std::lock_guard guard(lock_);
  // Frames already held beyond a lower capacity stay: an insert then reuses one slot for each new
  // frame, so the count stops growing but does not fall.
  capacityLimit_ = capacity_ = smallestCapacity_ = std::max(0, frames);
}

void TKEL_MultibufferSampleList::SetFrameDuration(int64_t duration) {
  std::lock_guard guard(lock_);
  frameDuration_ = std::max<int64_t>(0, duration);
}

void TKEL_MultibufferSampleList::SetUntimed(bool untimed) {
  std::lock_guard guard(lock_);
  untimed_ = untimed;
}

// How far apart two times may lie and still mean one frame: a duration of 400000 gives 200000.
// Untimed lists get 1, which under the strict comparison in FindOrInsertLocked accepts equal times
// only.
int64_t TKEL_MultibufferSampleList::Tolerance() const {
  if (untimed_) return 1;
  return frameDuration_ > 0 ? frameDuration_ / 2 : 50000;
}

bool TKEL_MultibufferSampleList::MemoryLeft() const {
  int64_t available = 0;
  // A missing or failing callback counts as enough memory. The default reserve is 500 << 20, or
  // 524288000 bytes.
  return !env_.AvailableMemory || !env_.AvailableMemory(available) ||
         available >= (env_.KeepFreeBytes ? env_.KeepFreeBytes() : 500LL << 20);
}

int64_t TKEL_MultibufferSampleList::BytesOf(const TKEL_VideoFrameBuffer* buffer) {
  int64_t bytes = 0;
  if (buffer)
    for (const auto& p : buffer->Planes) bytes += int64_t(p.capacity());
  return bytes;
}

// Returns the first index whose time is not after the one asked for, or the count if all are
// later. With 300, 200, 100 stored, 250 gives 1 and 50 gives 3. The hint only shortens the search
// and does not alter the answer.
int32_t TKEL_MultibufferSampleList::LookUp(int64_t time, int32_t hint, bool forward, bool insert) {
  const int32_t n = int32_t(frames_.size());
  int32_t lo = 0, hi = n;  // answer within [lo, hi]; n = after the oldest
  if (hint >= 0 && hint < n) {
    if (forward && !insert && hint < n - 1) ++hint;
    if (hint >= 1 && frames_[size_t(hint)]->Time <= time && frames_[size_t(hint - 1)]->Time > time) return hint;
    if (time < frames_[size_t(hint)]->Time)
      lo = hint + 1;
    else
      hi = hint;
  }
  // Frames before lo are later than the time, and those from hi on are not; the range shrinks
  // until both meet at the answer.
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (frames_[size_t(mid)]->Time <= time)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

int32_t TKEL_MultibufferSampleList::InsertSorted(TSlot slot) {
  const int64_t t = slot->Time;
  auto at = std::find_if(frames_.begin(), frames_.end(), [t](const TSlot& s) { return s->Time <= t; });
  // Taken before the insert, which invalidates the iterator.
  const int32_t pos = int32_t(at - frames_.begin());
  frames_.insert(at, std::move(slot));
  return pos;
}

void TKEL_MultibufferSampleList::TakeEnds() {
  newest_ = frames_.empty() ? 0 : frames_.front()->Time;
  oldest_ = frames_.empty() ? 0 : frames_.back()->Time;
}

bool TKEL_MultibufferSampleList::FindOrInsert(bool exact, bool insert, TKEL_MultibufferSample** slot, int32_t& index,
                                              bool forward, int64_t time) {
  std::unique_lock guard(lock_);
  // The lock ends with this call, so the slot handed back still belongs to the list and lasts only
  // while the list keeps it.
  return FindOrInsertLocked(guard, exact, insert, slot, index, forward, time, nullptr, nullptr);
}

// On entry index is a hint, on return the position. True means found or inserted, and placed tells
// the two apart. The lock is passed in because ShrinkCapacity has to release it for a while.
bool TKEL_MultibufferSampleList::FindOrInsertLocked(std::unique_lock<std::mutex>& lock, bool exact, bool insert,
                                                    TKEL_MultibufferSample** slot, int32_t& index, bool forward,
                                                    int64_t time, const TKEL_VideoFrameBuffer* like, bool* placed) {
  if (slot) *slot = nullptr;
  if (placed) *placed = false;
  int32_t pos = frames_.empty() ? 0 : LookUp(time, index, forward, insert);
  const int32_t n = int32_t(frames_.size());
  bool found;
  if (exact) {
    // The newer neighbour may be the nearer one: a frame a little earlier than a stored
    // one is the same frame, not a new one.
    const int64_t tol = Tolerance();
    found = pos < n && std::abs(frames_[size_t(pos)]->Time - time) < tol;
    // With 1400000 and 1000000 stored and a tolerance of 200000, time 1390000 lands on 1000000,
    // which is too far off; the neighbour before it is only 10000 away and is taken.
    if (!found && pos > 0 && std::abs(frames_[size_t(pos - 1)]->Time - time) < tol) {
      found = true;
      --pos;
    }
  } else {
    found = pos < n;
  }
  // Only lookups move the read position; an insert that did so would defeat the protection of the
  // frames being played.
  if (!insert) {
    readIndex_ = pos;
    readTime_ = time;
  }
  if (found) {
    index = pos;
    if (slot) *slot = frames_[size_t(pos)].get();
    return true;
  }
  if (!insert) {
    index = pos;
    return false;
  }
  // Each pass reuses a frame, takes a spare, allocates, or calls ShrinkCapacity and starts again.
  // Once the capacity has dropped to the count, the next pass recycles, or gives up if the list is
  // empty.
  for (;;) {
    const int32_t count = int32_t(frames_.size());
    if (count > 0 && count >= capacity_) {
      // Full: the frame at the end the play has left is reused, unless the writer works
      // right there (then the other end). Never the frames the play reads now or next:
      // after the play turned, the writer's last frames lie at the end it left, and the
      // other end may be the frame the render has just been told is ready.
      int32_t recycled = forward || untimed_ ? count - 1 : 0;
      const int32_t hint = std::clamp(index, 0, count - 1);
      if (std::abs(recycled - hint) <= 2) recycled = recycled == 0 ? count - 1 : 0;
      // Tested last, so the reader outranks the writer: with 10 frames and the reader at 8, end 9
      // is too close and 0 is taken. If both ends are near the reader, the earlier choice stands.
      const int32_t read = readIndex_.load(), other = recycled == 0 ? count - 1 : 0;
      if (read >= 0 && std::abs(recycled - read) <= 2 && std::abs(other - read) > 2) recycled = other;
      TSlot s = std::move(frames_[size_t(recycled)]);
      frames_.erase(frames_.begin() + recycled);
      if (recycled < readIndex_.load()) --readIndex_;
      s->Time = time;
      pos = InsertSorted(std::move(s));
      break;
    }
    if (capacity_ <= 0 && count == 0) {
      index = 0;
      return false;
    }
    TSlot s;
    // Spares go first because their memory is already held, so MemoryLeft is not asked.
    if (!free_.empty()) {
      s = std::move(free_.front());
      free_.pop_front();
    } else if (MemoryLeft()) {
      s = std::make_unique<TKEL_MultibufferSample>();
    } else {
      ShrinkCapacity(lock, like);
      continue;
    }
    bool made = true;
    try {
      if (!s->Data) s->Data = std::make_unique<TKEL_VideoFrameBuffer>();
      // The new buffer takes the incoming frame's size, so that what the decoder gets
      // back in the exchange is ready for its next frame.
      if (like)
        for (int p = 0; p < 3; ++p) s->Data->Planes[p].resize(like->Planes[p].size());
    } catch (const std::bad_alloc&) {
      made = false;
    }
    if (!made) {
      s.reset();
      ShrinkCapacity(lock, like);
      continue;
    }
    s->Time = time;
    pos = InsertSorted(std::move(s));
    ++framesCreated_;
    break;
  }
  if (placed) *placed = true;
  // A frame newer than the one read goes in before it (newest first): the read index
  // follows its frame, or a trim would take the frames around the play for those behind it.
  if (const int32_t read = readIndex_.load(); read >= 0 && pos <= read) readIndex_ = read + 1;
  TakeEnds();
  writeIndex_ = pos;
  lastInsert_ = time;
  index = pos;
  if (slot) *slot = frames_[size_t(pos)].get();
  return true;
}

// A list with more than 3 frames and at least half its capacity makes do with those: 15 of 30
// lowers the capacity to 15. With 14 it asks for a trim of all lists first, and settles for its
// count if less than one frame's bytes came free.
void TKEL_MultibufferSampleList::ShrinkCapacity(std::unique_lock<std::mutex>& lock, const TKEL_VideoFrameBuffer* like) {
  const int32_t held = int32_t(frames_.size());
  if (held > 3 && held >= capacity_ / 2) {
    capacity_ = held;
  } else {
    int64_t freed = 0;
    if (env_.TrimAllLists) {
      // Trim takes this same non-recursive mutex, so holding it here could deadlock. The list may
      // change meanwhile, which is why sizes are read afresh afterwards.
      lock.unlock();
      freed = env_.TrimAllLists();
      lock.lock();
    }
    if (freed < std::max<int64_t>(1, BytesOf(like))) capacity_ = int32_t(frames_.size());
  }
  smallestCapacity_ = std::min(smallestCapacity_, capacity_);
}

// On success the caller gets another buffer to fill; on false it keeps its own. The lock is held
// from placing the slot to the swap, so no reader sees the new time with the old picture.
bool TKEL_MultibufferSampleList::AddSample(TBuffer& buffer, bool forward) {
  if (!buffer) return false;
  std::unique_lock guard(lock_);
  TKEL_MultibufferSample* slot = nullptr;
  int32_t index = writeIndex_.load();
  bool placed = false;
  if (!FindOrInsertLocked(guard, true, true, &slot, index, forward, buffer->Start, buffer.get(), &placed) || !placed)
    return false;  // no room, or that frame is stored already
  std::swap(slot->Data, buffer);
  if (!buffer) buffer = std::make_unique<TKEL_VideoFrameBuffer>();
  return true;
}

bool TKEL_MultibufferSampleList::CopyFrameAt(int64_t time, bool forward, TKEL_VideoFrameBuffer& into) {
  std::lock_guard guard(lock_);
  if (frames_.empty()) return false;
  // The frame nearest the time: the one that starts by half a frame after it.
  int32_t pos = LookUp(time + Tolerance(), readIndex_.load(), forward, false);
  // If all frames are later, the oldest is used.
  pos = std::min(pos, int32_t(frames_.size()) - 1);
  readIndex_ = pos;
  readTime_ = time;
  const TKEL_VideoFrameBuffer& f = *frames_[size_t(pos)]->Data;
  // The target already holds this frame, so the costly copy of the planes is spared.
  if (into.Start == f.Start && into.GraphSerial == f.GraphSerial && into.Width == f.Width && !into.Planes[0].empty())
    return true;
  into = f;
  return true;
}

// Gives the frame time the play has reached and the following one in its direction, without moving
// the read position. With 300, 200, 100 and time 250, forward yields 200 then 300, backward 300
// then 200. INT64_MIN means there is no next frame.
bool TKEL_MultibufferSampleList::BlendPairAt(int64_t time, bool forward, int64_t& reached, int64_t& next) {
  std::lock_guard guard(lock_);
  const int32_t n = int32_t(frames_.size());
  if (n == 0) return false;
  // Newest first: pos is the first frame at or before the time.
  const int32_t pos = LookUp(time, -1, false, false);
  int32_t at, after;
  if (forward) {
    at = std::min(pos, n - 1);
    after = at - 1;
  } else {
    at = pos < n && frames_[size_t(pos)]->Time == time ? pos : std::max(pos - 1, 0);
    after = at + 1 < n ? at + 1 : -1;
  }
  reached = frames_[size_t(at)]->Time;
  next = after >= 0 ? frames_[size_t(after)]->Time : INT64_MIN;
  return true;
}

bool TKEL_MultibufferSampleList::CopyFrameOfTime(int64_t time, TKEL_VideoFrameBuffer& into) {
  std::lock_guard guard(lock_);
  const int32_t pos = LookUp(time, -1, false, false);
  // Only an equal time counts here; no tolerance is applied.
  if (pos >= int32_t(frames_.size()) || frames_[size_t(pos)]->Time != time) return false;
  const TKEL_VideoFrameBuffer& f = *frames_[size_t(pos)]->Data;
  if (into.Start == f.Start && into.GraphSerial == f.GraphSerial && into.Width == f.Width && !into.Planes[0].empty())
    return true;
  into = f;
  return true;
}

bool TKEL_MultibufferSampleList::HoldsFrameFor(int64_t time) {
  std::lock_guard guard(lock_);
  const int64_t tol = Tolerance();
  // This finds the latest frame not beyond the upper limit; if it lies below the lower limit, the
  // older ones do too.
  const int32_t pos = LookUp(time + tol, -1, false, false);
  return pos < int32_t(frames_.size()) && std::abs(frames_[size_t(pos)]->Time - time) <= tol;
}

int64_t TKEL_MultibufferSampleList::TimeAt(int32_t index) {
  std::lock_guard guard(lock_);
  return index >= 0 && index < int32_t(frames_.size()) ? frames_[size_t(index)]->Time : INT64_MIN;
}

bool TKEL_MultibufferSampleList::NeedsMoreFrames() {
  std::lock_guard guard(lock_);
  // framesCreated_ counts slots added since the last Reset. Once it reaches the capacity, only the
  // read position decides: with capacity 30, index 11 is the first to ask for more.
  return framesCreated_.load() < capacity_ || capacity_ / 3 < readIndex_.load();
}

void TKEL_MultibufferSampleList::ReleaseFrom(int64_t time) {
  std::lock_guard guard(lock_);
  // Newest first: the frames at or after the time are the front of the list.
  auto end = std::find_if(frames_.begin(), frames_.end(), [time](const TSlot& s) { return s->Time < time; });
  const int32_t removed = int32_t(end - frames_.begin());
  for (auto it = frames_.begin(); it != end; ++it) free_.push_back(std::move(*it));
  frames_.erase(frames_.begin(), end);
  // Positions shift by the number removed: after losing 2 frames, 3 becomes 1, and a position
  // among the lost ones becomes -1.
  readIndex_ = std::max(-1, readIndex_.load() - removed);
  writeIndex_ = std::max(-1, writeIndex_.load() - removed);
  TakeEnds();
}

int64_t TKEL_MultibufferSampleList::Trim() {
  std::lock_guard guard(lock_);
  if (trimming_) return 0;
  trimming_ = true;
  int64_t freed = 0;
  // Taken before the spares are dropped, since the test below weighs stored frames against both
  // together.
  const int32_t total = int32_t(free_.size() + frames_.size());
  for (const TSlot& s : free_) freed += BytesOf(s->Data.get());
  free_.clear();
  const int32_t held = int32_t(frames_.size());
  if (held > 10 && total > 10 && total / 2 < held) {
    const int32_t read = readIndex_.load(), write = writeIndex_.load();
    int32_t from, to;  // inclusive
    if (read < write) {
      // Playing backwards the newer end is behind the play.
      from = 0;
      to = std::min(read - 2, held / 2);
    } else {
      // Stays two frames clear of the reader: with 20 held and the reader at 5, frames 10 to 19 go
      // and the reader's index is unaffected.
      from = std::max(held / 2, read + 2);
      to = held - 1;
    }
    if (from <= to && to < held) {
      for (int32_t i = from; i <= to; ++i) freed += BytesOf(frames_[size_t(i)]->Data.get());
      frames_.erase(frames_.begin() + from, frames_.begin() + to + 1);
      const int32_t removed = to - from + 1;
      if (from == 0) {
        readIndex_ = std::max(-1, read - removed);
        writeIndex_ = std::max(-1, write - removed);
      } else if (write >= from) {
        writeIndex_ = std::max(-1, from - 1);
      }
    }
    // Lowered to what is left, so the next insert recycles instead of allocating back what was
    // just freed.
    capacity_ = int32_t(frames_.size());
    smallestCapacity_ = std::min(smallestCapacity_, capacity_);
    TakeEnds();
  }
  trimming_ = false;
  return freed;
}

int32_t TKEL_MultibufferSampleList::Count() {
  std::lock_guard guard(lock_);
  return int32_t(frames_.size());
}

bool TKEL_MultibufferSampleList::Empty() { return Count() == 0; }

int64_t TKEL_MultibufferSampleList::OldestTime() { return Read(oldest_); }

int64_t TKEL_MultibufferSampleList::NewestTime() { return Read(newest_); }

int32_t TKEL_MultibufferSampleList::Capacity() { return Read(capacity_); }

int32_t TKEL_MultibufferSampleList::CapacityLimit() { return Read(capacityLimit_); }

int32_t TKEL_MultibufferSampleList::SmallestCapacity() { return Read(smallestCapacity_); }

int64_t TKEL_MultibufferSampleList::ReadTime() { return Read(readTime_); }

int64_t TKEL_MultibufferSampleList::BufferBytes() {
  std::lock_guard guard(lock_);
  int64_t bytes = 0;
  for (const TSlot& s : frames_) bytes += BytesOf(s->Data.get());
  // Spares count as well, since their planes still occupy memory.
  for (const TSlot& s : free_) bytes += BytesOf(s->Data.get());
  return bytes;
}
