/*
 * Plays and records 16-bit PCM blocks on the sound devices and hands blocks back through a
 * callback. An open output owns a ring buffer and a thread: a write queues a block, Pump copies
 * queued blocks or silence into the ring and retires those the device has passed, and Deliver
 * calls back. An open input has no thread here; the device pushes frames into the front block
 * through OnFrames. gTableLock guards the device lists and open handles, each handle's lock_ its
 * queue, and neither is held during a callback. A block must be prepared before it is queued.
 */
#include "platform/WaveAudio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/RealTimePriority.h"
#include "platform/SoundBuffer.h"
#include "platform/SoundDevices.h"
#include "platform/ThreadName.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// Block queue

TWaveBlockQueue::TWaveBlockQueue() {
  // A Sequence equal to the cell's position means free for the push at that position, so the first
  // lap starts with 0 to 255.
  for (uint32_t i = 0; i < Capacity; ++i) cells_[i].Sequence.store(i, std::memory_order_relaxed);
}

// Claims a position by moving tail_, then fills its cell. The cell is free for pos when Sequence
// equals pos, and filled once it is pos + 1. Position 256 lands on cell 0 again and finds it free
// only after the pop of position 0 has stored 256 there.
bool TWaveBlockQueue::Push(TEntry entry) {
  uint32_t pos = tail_.load(std::memory_order_relaxed);
  TCell* cell;
  for (;;) {
    cell = &cells_[pos % Capacity];
    const uint32_t seq = cell->Sequence.load(std::memory_order_acquire);
    // The signed difference survives the wrap of the 32-bit counters: seq 0 against pos 0xFFFFFFFF
    // gives 1, one ahead, not far behind.
    const int32_t dif = int32_t(seq - pos);
    if (dif == 0) {
      if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (dif < 0) {
      // The cell has not been emptied since the lap before, so the queue is full.
      return false;
    } else {
      // Another producer took this position first; try again from the present tail.
      pos = tail_.load(std::memory_order_relaxed);
    }
  }
  cell->Entry = entry;
  // Publishes the entry: a consumer that sees pos + 1 also sees Entry complete. Stored any
  // earlier, it would expose a half-written entry.
  cell->Sequence.store(pos + 1, std::memory_order_release);
  signal_.fetch_add(1, std::memory_order_release);
  signal_.notify_one();
  return true;
}

// Mirrors Push on head_, but looks for Sequence pos + 1, the mark of a filled cell.
bool TWaveBlockQueue::TryPop(TEntry& entry) {
  uint32_t pos = head_.load(std::memory_order_relaxed);
  TCell* cell;
  for (;;) {
    cell = &cells_[pos % Capacity];
    const uint32_t seq = cell->Sequence.load(std::memory_order_acquire);
    const int32_t dif = int32_t(seq - (pos + 1));
    if (dif == 0) {
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (dif < 0) {
      // Nothing was pushed here yet, or a producer has claimed the cell and not yet published it.
      return false;
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
  entry = cell->Entry;
  // Frees the cell for the push one lap later, and only after the entry has been copied out.
  cell->Sequence.store(pos + Capacity, std::memory_order_release);
  return true;
}

bool TWaveBlockQueue::Pop(TEntry& entry) {
  // The counter is read before looking for an entry. A push between TryPop and wait then changes
  // it, and wait returns at once instead of sleeping over the entry.
  const uint32_t seen = signal_.load(std::memory_order_acquire);
  if (TryPop(entry)) return true;
  signal_.wait(seen, std::memory_order_acquire);
  // May still find nothing, after Wake or when another consumer was quicker, so callers must treat
  // false as a reason to look again, not as an error.
  return TryPop(entry);
}

void TWaveBlockQueue::Wake() {
  // Changing the counter also reaches a consumer that has read it but is not waiting yet; a bare
  // notify would miss that one.
  signal_.fetch_add(1, std::memory_order_release);
  signal_.notify_all();
}

bool TWaveBlockQueue::Empty() const {
  return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------
// Device table

namespace {

// Guards the lists and the count below.
std::mutex gTableLock;
std::vector<TSoundDevice*> gOutputs;
std::vector<TSoundInputDevice*> gInputs;
std::vector<TWaveOut*> gOpenOutputs;
int32_t gOpenInputs = 0;

constexpr uint32_t kMaxRate = 100000;

// BlockAlign must be 2 for mono and 4 for stereo, since later code divides by it and steps through
// the data with it. AvgBytesPerSec is not checked.
bool FormatValid(const TWaveFormat& f) {
  return f.FormatTag == 1 && f.BitsPerSample == 16 && (f.Channels == 1 || f.Channels == 2) && f.SamplesPerSec >= 1 &&
         f.SamplesPerSec <= kMaxRate && f.BlockAlign == f.Channels * 2;
}

// Picks the system's default device, else the one described as nullName, else the first; null only
// for an empty list.
template <typename TDevice>
TDevice* DefaultOf(const std::vector<TDevice*>& list, const char* nullName) {
  for (TDevice* d : list)
    if (d->IsSystemDefault()) return d;
  for (TDevice* d : list)
    if (d->Description() == nullName) return d;
  return list.empty() ? nullptr : list.front();
}

template <typename TDevice>
TDevice* Resolve(const std::vector<TDevice*>& list, uint32_t device, const char* nullName) {
  if (device == WAVE_MAPPER) return DefaultOf(list, nullName);
  return device < list.size() ? list[device] : nullptr;
}

// The caller holds gTableLock and passes a device that is not null.
template <typename TDevice>
void FillCaps(TDevice* d, uint32_t device, TWaveCaps& caps, bool output) {
  caps = TWaveCaps{};
  caps.Mid = 0xFFFF;
  caps.Pid = uint16_t(device == WAVE_MAPPER ? 0xFFFF : device);
  caps.DriverVersion = 0x0100;
  caps.ProductName = device == WAVE_MAPPER ? "Default device (" + d->Description() + ")" : d->Description();
  caps.Channels = 2;
  const struct {
    int32_t rate;
    int32_t channels;
    uint32_t flag;
  } formats[] = {{11025, 1, WAVE_FORMAT_1M16}, {11025, 2, WAVE_FORMAT_1S16}, {22050, 1, WAVE_FORMAT_2M16},
                 {22050, 2, WAVE_FORMAT_2S16}, {44100, 1, WAVE_FORMAT_4M16}, {44100, 2, WAVE_FORMAT_4S16}};
  // The default device reports all six formats, as it converts what the device itself refuses.
  for (const auto& f : formats)
    if (device == WAVE_MAPPER || d->SupportsFormat(f.rate, f.channels)) caps.Formats |= f.flag;
  if (output) caps.Support = WAVECAPS_SAMPLEACCURATE;
}

std::string ErrorText(uint32_t error) {
  switch (error) {
    case MMSYSERR_NOERROR: return "The command completed.";
    case MMSYSERR_ERROR: return "An error occurred in the sound device.";
    case MMSYSERR_BADDEVICEID: return "The device number is out of range.";
    case MMSYSERR_ALLOCATED: return "The device is already in use.";
    case MMSYSERR_INVALHANDLE: return "The device handle is not valid.";
    case MMSYSERR_NODRIVER: return "There is no sound device.";
    case MMSYSERR_NOMEM: return "Memory for the device could not be allocated.";
    case MMSYSERR_INVALPARAM: return "A parameter is not valid.";
    case WAVERR_BADFORMAT: return "The device does not take this wave format.";
    case WAVERR_STILLPLAYING: return "Blocks are still queued on the device.";
    case WAVERR_UNPREPARED: return "The block is not prepared.";
    // A code without a case, such as 3, still shows its number.
    default: return "Unknown sound device error " + std::to_string(error) + ".";
  }
}

// The list comes by reference and is read only under the lock taken here. A failed lookup means no
// driver when the list is empty, else a bad number.
template <typename TDevice>
uint32_t CapsOf(const std::vector<TDevice*>& list, uint32_t device, TWaveCaps& caps, const char* nullName, bool output) {
  std::lock_guard<std::mutex> lock(gTableLock);
  TDevice* d = Resolve(list, device, nullName);
  if (!d) return list.empty() ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
  FillCaps(d, device, caps, output);
  return MMSYSERR_NOERROR;
}

// The device a format opens on: the default device converts, a numbered one takes what
// it takes itself.
template <typename TDevice>
uint32_t DeviceForFormat(const std::vector<TDevice*>& list, uint32_t device, const TWaveFormat& format,
                         const char* nullName, uint32_t minRate, TDevice*& d) {
  {
    // The lock covers only the lookup; the format question below goes to the device without it.
    std::lock_guard<std::mutex> lock(gTableLock);
    d = Resolve(list, device, nullName);
  }
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!FormatValid(format) || format.SamplesPerSec < minRate ||
      (device != WAVE_MAPPER && !d->SupportsFormat(int32_t(format.SamplesPerSec), format.Channels)))
    return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

// Both directions ask this before queueing. A block already in a queue is refused, since the
// device's bookkeeping lives in the header and has room for one use at a time.
uint32_t Queueable(const TWaveHeader* header) {
  if (!header) return MMSYSERR_INVALPARAM;
  if (!(header->Flags.load() & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->Flags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

}  // namespace

void SetWaveDevices(std::vector<TSoundDevice*> outputs, std::vector<TSoundInputDevice*> inputs) {
  std::lock_guard<std::mutex> lock(gTableLock);
  gOutputs = std::move(outputs);
  gInputs = std::move(inputs);
}

void ClearWaveDevices(const std::vector<TSoundDevice*>& outputs) {
  std::lock_guard<std::mutex> lock(gTableLock);
  // Only the outputs identify the owner; the inputs are cleared along with them.
  if (gOutputs != outputs) return;
  gOutputs.clear();
  gInputs.clear();
}

std::string WaveOutGetErrorText(uint32_t error) { return ErrorText(error); }
std::string WaveInGetErrorText(uint32_t error) { return ErrorText(error); }

// ---------------------------------------------------------------------------------------
// Outputs: a ring of 20 ms blocks on the sound device, which a feeding thread keeps
// filled from the queued blocks (silence where none is queued).

class TWaveOut {
 public:
  static constexpr int32_t RingBlocks = 8;

  TWaveOut(TSoundDevice* device, const TWaveFormat& format, TWaveOutCallback callback, uintptr_t instance)
      : device_(device), format_(format), callback_(callback), instance_(instance) {
    align_ = format.BlockAlign;
    // At 44100 Hz this is 882 frames, so the ring holds 7056 frames, or 160 ms. Rates below 50
    // would give 0, hence the minimum of 1.
    blockFrames_ = std::max<int32_t>(1, int32_t(format.SamplesPerSec / 50));
    ringFrames_ = blockFrames_ * RingBlocks;
    ring_ = std::make_unique<TSoundBuffer>(TSoundFormat{int32_t(format.SamplesPerSec), format.Channels},
                                           blockFrames_ * align_, RingBlocks, &notify_);
    ring_->SetFrequency(format.SamplesPerSec);
    queue_.reserve(64);
    done_.reserve(64);
  }
  ~TWaveOut() { Shut(); }

  bool Start() {
    // On failure no thread exists yet, and the destructor's Shut then only detaches and stops the
    // ring.
    if (!device_->Open() || !device_->Attach(ring_.get())) return false;
    ring_->Play(true);
    thread_ = std::thread([this] { platform::NameThisThread("wave audio"); Run(); });
    return true;
  }
  // Joins the thread first, so that no Pump runs while the ring is detached. stop_ is set before
  // the event so that the woken thread sees it.
  void Shut() {
    if (thread_.joinable()) {
      stop_.store(true);
      notify_.Set();
      thread_.join();
    }
    device_->Detach(ring_.get());
    ring_->Stop();
  }
  TSoundDevice* Device() const { return device_; }
  uint32_t Write(TWaveHeader* h) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      h->Flags.store((h->Flags.load() & ~WHDR_DONE) | WHDR_INQUEUE);
      // -1 means not yet begun and not yet fed to the end; Pump replaces both with ring positions
      // in frames.
      h->DeviceStart = h->DeviceEnd = -1;
      h->DeviceOffset = 0;
      // Loops counts passes in total: 3 plays the block three times, and 0 counts as 1.
      h->DeviceLoopsLeft = (h->Flags.load() & WHDR_BEGINLOOP) ? std::max<uint32_t>(1, h->Loops) : 1;
      queue_.push_back(h);
      // No frame count equals -1, so Settled stays false until a Pump has seen this block.
      pumpedAt_.store(-1);
    }
    // Into the ring at once, so that blocks written while paused are there on restart.
    Pump();
    // The Pump above may have retired blocks on the caller's thread; waking the feeding thread
    // gets them reported from there.
    notify_.Set();
    return MMSYSERR_NOERROR;
  }
  bool HasQueued() {
    std::lock_guard<std::mutex> lock(lock_);
    return !queue_.empty();
  }
  void Pause() {
    std::lock_guard<std::mutex> lock(lock_);
    paused_ = true;
    ring_->Stop();
  }
  void Restart() {
    std::lock_guard<std::mutex> lock(lock_);
    paused_ = false;
    ring_->Play(true);
  }
  // Lets the pass being fed run to its end and drops the passes after it. Blocks already fed in
  // full keep the loops that are in the ring.
  void BreakLoop() {
    std::lock_guard<std::mutex> lock(lock_);
    for (TWaveHeader* h : queue_)
      if (h->DeviceEnd < 0) h->DeviceLoopsLeft = std::min<uint32_t>(h->DeviceLoopsLeft, 1);
  }
  // Returns all queued blocks as done, and restarts the ring and the position from zero. A paused
  // output stays paused.
  void Reset() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      ring_->Rewind();
      for (TWaveHeader* h : queue_) Finish(h);
      queue_.clear();
      // The ring still holds what was fed ahead; the device would play it on from its start.
      fed_ = 0;
      // The buffer is 4096 bytes, 1024 stereo or 2048 mono frames, so filling the ring takes
      // several writes.
      static const std::array<int16_t, 2048> zeros{};
      while (fed_ < ringFrames_)
        WriteRing(zeros.data(), std::min<int64_t>(ringFrames_ - fed_, int64_t(sizeof zeros) / align_));
      pumpedAt_.store(-1);
      // Marks the whole ring as silence, so the next block may overwrite it from wherever the
      // device then stands.
      silenceFrom_ = 0;
      inSilence_ = true;
      playedBase_ = 0;
      if (!paused_) ring_->Play(true);
    }
    // Must follow the release of lock_, which Deliver takes itself. It reports at most 64 blocks;
    // the feeding thread reports the rest.
    Deliver();
  }
  // Counts block frames only, not silence: those of retired blocks plus the device's progress
  // through the front one. With 1000 played before, a start at 5000 and 5300 consumed, it gives
  // 1300. Loop passes count each time, and the result wraps at 32 bits.
  uint32_t Position() {
    std::lock_guard<std::mutex> lock(lock_);
    const int64_t consumed = ring_->ConsumedFrames();
    int64_t played = playedBase_;
    if (!queue_.empty() && queue_.front()->DeviceStart >= 0)
      played += std::clamp<int64_t>(consumed - queue_.front()->DeviceStart, 0,
                                    (queue_.front()->DeviceEnd >= 0 ? queue_.front()->DeviceEnd : fed_) -
                                        queue_.front()->DeviceStart);
    return uint32_t(played);
  }
  // Pumped since the device last took frames, and every returned block reported.
  bool Settled() { return pumpedAt_.load() == ring_->ConsumedFrames() && !undelivered_.load(); }

 private:
  // Needs lock_ held. It leaves the block in queue_, so the caller must remove it there.
  void Finish(TWaveHeader* h) {
    h->Flags.store((h->Flags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
    done_.push_back(h);
  }
  // Takes blocks out under the lock and calls back without it, so a callback may write the block
  // again at once.
  void Deliver() {
    std::array<TWaveHeader*, 64> done{};
    size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      count = std::min(done_.size(), done.size());
      std::copy_n(done_.begin(), count, done.begin());
      done_.erase(done_.begin(), done_.begin() + ptrdiff_t(count));
    }
    for (size_t i = 0; i < count; ++i) callback_(this, WOM_DONE, instance_, done[i]);
    std::lock_guard<std::mutex> lock(lock_);
    // Cleared only after the callbacks have returned and with nothing new waiting, or Settled
    // would report too early.
    if (done_.empty()) undelivered_.store(false);
  }
  // Runs on the feeding thread and on any thread that writes. It retires finished blocks, then
  // feeds the ring up to one full length ahead of the device.
  void Pump() {
    std::lock_guard<std::mutex> lock(lock_);
    const int64_t consumed = ring_->ConsumedFrames();
    // Blocks the device has taken in full go back.
    while (!queue_.empty() && queue_.front()->DeviceEnd >= 0 && queue_.front()->DeviceEnd <= consumed) {
      TWaveHeader* h = queue_.front();
      // DeviceEnd minus DeviceStart covers every pass of a looped block.
      playedBase_ += h->DeviceEnd - std::max<int64_t>(0, h->DeviceStart);
      queue_.erase(queue_.begin());
      Finish(h);
    }
    // The device overtook the feeding; frames put at positions it has passed would not be heard in
    // their place, so feeding resumes where it stands.
    if (fed_ < consumed) fed_ = consumed;
    // Feeding beyond this would overwrite frames the device has not taken yet.
    const int64_t limit = consumed + ringFrames_;
    for (TWaveHeader* h : queue_) {
      if (h->DeviceEnd >= 0) continue;
      // Silence fed ahead and not yet taken gives way to the block.
      if (inSilence_) {
        // Steps back to the first silent frame not yet taken. With silence from 0, 882 frames
        // consumed and 7938 fed, the block starts at 882 instead of 160 ms later.
        fed_ = std::max(silenceFrom_, consumed);
        inSilence_ = false;
      }
      // Rounds down: bytes after the last whole frame are not played.
      const uint32_t frames = h->BufferLength / align_;
      while (fed_ < limit) {
        if (h->DeviceOffset >= frames) {
          // A loop lies within one block, fed again from its start while passes remain. With 3
          // passes the count goes to 2, then 1, and the third pass ends the block. An empty block
          // ends at once.
          if (frames > 0 && (h->Flags.load() & WHDR_ENDLOOP) && h->DeviceLoopsLeft > 1) {
            --h->DeviceLoopsLeft;
            h->DeviceOffset = 0;
            continue;
          }
          // Reached with no start only by a block without frames; it begins and ends at the same
          // position.
          if (h->DeviceStart < 0) h->DeviceStart = fed_;
          h->DeviceEnd = fed_;
          break;
        }
        if (h->DeviceStart < 0) h->DeviceStart = fed_;
        const int64_t n = std::min<int64_t>(frames - h->DeviceOffset, limit - fed_);
        WriteRing(h->Data + size_t(h->DeviceOffset) * size_t(align_), n);
        h->DeviceOffset += uint32_t(n);
      }
      // The ring is full in the middle of this block, so later blocks must wait to keep their
      // order.
      if (h->DeviceEnd < 0) break;
    }
    // Silence follows only when no block is left partly fed, or it would cut into that block.
    if (fed_ < limit && (queue_.empty() || queue_.back()->DeviceEnd >= 0)) {
      if (!inSilence_) {
        silenceFrom_ = fed_;
        inSilence_ = true;
      }
      static const std::array<int16_t, 2048> zeros{};
      while (fed_ < limit) {
        const int64_t n = std::min<int64_t>(limit - fed_, int64_t(sizeof zeros) / align_);
        WriteRing(zeros.data(), n);
      }
    }
    // Set before pumpedAt_, because Settled reads the two in the opposite order and must not miss
    // a block awaiting its callback.
    if (!done_.empty()) undelivered_.store(true);
    pumpedAt_.store(consumed);
  }
  // Needs lock_ held. fed_ grows without wrapping and is reduced to a ring offset here: with 7056
  // frames in the ring, 7938 becomes frame 882, byte 3528 in stereo.
  void WriteRing(const void* data, int64_t frames) {
    ring_->Write(int32_t((fed_ % ringFrames_) * align_), data, int32_t(frames * align_));
    fed_ += frames;
  }
  void Run() {
    RequestRaisedNormalPriority(true);
    while (!stop_.load()) {
      Pump();
      Deliver();
      notify_.Wait(50);  // the device sets it at each 20 ms block of the ring
      // A signal that arrives between Wait and Reset is not lost in effect, as Pump runs again
      // right after and reads the present state.
      notify_.Reset();
    }
  }

  TSoundDevice* device_;
  TWaveFormat format_;
  TWaveOutCallback callback_;
  uintptr_t instance_;
  int32_t align_ = 4;
  int32_t blockFrames_ = 441;
  int32_t ringFrames_ = 0;
  // Declared before ring_, which holds its address, so that it is destroyed after it.
  TSoundEvent notify_;
  std::unique_ptr<TSoundBuffer> ring_;
  std::mutex lock_;
  std::vector<TWaveHeader*> queue_;
  std::vector<TWaveHeader*> done_;
  // Frames written so far, on the same scale as the ring's ConsumedFrames.
  int64_t fed_ = 0;
  // Where the current run of silence began; meaningful only while inSilence_ is set.
  int64_t silenceFrom_ = 0;
  bool inSilence_ = true;
  bool paused_ = false;
  // Frames of blocks already retired; Position adds the front block's part.
  int64_t playedBase_ = 0;
  std::atomic<int64_t> pumpedAt_{-1};
  std::atomic<bool> undelivered_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int32_t WaveOutHandlesOn(const TSoundDevice* device) {
  std::lock_guard<std::mutex> lock(gTableLock);
  return int32_t(std::count_if(gOpenOutputs.begin(), gOpenOutputs.end(),
                               [device](const TWaveOut* w) { return w->Device() == device; }));
}

int32_t WaveHandlesOpen() {
  std::lock_guard<std::mutex> lock(gTableLock);
  return int32_t(gOpenOutputs.size()) + gOpenInputs;
}

bool WaveOutputsSettled() {
  // Holding the table lock keeps a handle from being closed and deleted while it is asked. With no
  // output open the answer is true.
  std::lock_guard<std::mutex> lock(gTableLock);
  return std::all_of(gOpenOutputs.begin(), gOpenOutputs.end(), [](TWaveOut* w) { return w->Settled(); });
}

uint32_t WaveOutGetNumDevs() {
  std::lock_guard<std::mutex> lock(gTableLock);
  return uint32_t(gOutputs.size());
}

uint32_t WaveOutGetDevCaps(uint32_t device, TWaveCaps& caps) { return CapsOf(gOutputs, device, caps, "Null output", true); }

uint32_t WaveOutOpen(TWaveOut** handle, uint32_t device, const TWaveFormat& format, TWaveOutCallback callback,
                     uintptr_t instance, uint32_t flags) {
  TSoundDevice* d = nullptr;
  if (const uint32_t refused = DeviceForFormat(gOutputs, device, format, "Null output", TSoundBuffer::MinFrequency, d))
    return refused;
  // Comes before the argument check, so a query may pass a null handle and callback.
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!handle || !callback) return MMSYSERR_INVALPARAM;
  auto out = std::make_unique<TWaveOut>(d, format, callback, instance);
  // The unique_ptr deletes the output on this path, and *handle is left untouched.
  if (!out->Start()) return MMSYSERR_ALLOCATED;
  *handle = out.release();
  std::lock_guard<std::mutex> lock(gTableLock);
  gOpenOutputs.push_back(*handle);
  return MMSYSERR_NOERROR;
}

// Not to be called from the block callback: the feeding thread would then join itself.
uint32_t WaveOutClose(TWaveOut* handle) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  if (handle->HasQueued()) return WAVERR_STILLPLAYING;
  {
    // Released before the delete, which waits for the feeding thread. A callback running there may
    // need this lock, and holding it would block both.
    std::lock_guard<std::mutex> lock(gTableLock);
    gOpenOutputs.erase(std::remove(gOpenOutputs.begin(), gOpenOutputs.end(), handle), gOpenOutputs.end());
  }
  delete handle;
  return MMSYSERR_NOERROR;
}

namespace {
// Only sets the flag that Queueable looks for; the data stays where it is and must outlive its
// time in the queue.
uint32_t Prepare(TWaveHeader* h) {
  if (!h || !h->Data) return MMSYSERR_INVALPARAM;
  h->Flags.fetch_or(WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}
uint32_t Unprepare(TWaveHeader* h) {
  if (!h) return MMSYSERR_INVALPARAM;
  if (h->Flags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->Flags.fetch_and(~WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}
}  // namespace

uint32_t WaveOutPrepareHeader(TWaveOut* handle, TWaveHeader* header) {
  return handle ? Prepare(header) : MMSYSERR_INVALHANDLE;
}
uint32_t WaveOutUnprepareHeader(TWaveOut* handle, TWaveHeader* header) {
  return handle ? Unprepare(header) : MMSYSERR_INVALHANDLE;
}
uint32_t WaveOutWrite(TWaveOut* handle, TWaveHeader* header) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  if (const uint32_t refused = Queueable(header)) return refused;
  return handle->Write(header);
}
// Defines a public call that checks the handle and forwards to a method without a result.
#define WAVE_OUT_CALL(name, call)         \
  uint32_t name(TWaveOut* handle) {        \
    if (!handle) return MMSYSERR_INVALHANDLE; \
    handle->call();                        \
    return MMSYSERR_NOERROR;               \
  }
WAVE_OUT_CALL(WaveOutPause, Pause)
WAVE_OUT_CALL(WaveOutRestart, Restart)
WAVE_OUT_CALL(WaveOutReset, Reset)
WAVE_OUT_CALL(WaveOutBreakLoop, BreakLoop)
#undef WAVE_OUT_CALL

uint32_t WaveOutGetPosition(TWaveOut* handle, uint32_t& samples) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  samples = handle->Position();
  return MMSYSERR_NOERROR;
}

// ---------------------------------------------------------------------------------------
// Inputs: the device's frames go into the queued blocks, whole frames to a block.

class TWaveIn : public ISoundInputSink {
 public:
  TWaveIn(TSoundInputDevice* device, const TWaveFormat& format, TWaveInCallback callback, uintptr_t instance,
          bool convert)
      : device_(device), format_(format), callback_(callback), instance_(instance), convert_(convert) {
    queue_.reserve(64);
  }
  // The device was given this object as its sink, so it is stopped before the members go.
  ~TWaveIn() override { device_->Stop(); }

  // Blocks may be added before or after Start; they fill in the order added.
  uint32_t Add(TWaveHeader* h) {
    std::lock_guard<std::mutex> lock(lock_);
    h->BytesRecorded = 0;
    h->Flags.store((h->Flags.load() & ~WHDR_DONE) | WHDR_INQUEUE);
    queue_.push_back(h);
    return MMSYSERR_NOERROR;
  }
  bool HasQueued() {
    std::lock_guard<std::mutex> lock(lock_);
    return !queue_.empty();
  }
  uint32_t Start() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (started_) return MMSYSERR_NOERROR;
      // Set before the device starts, so a second call returns early with success and does not
      // start it again.
      started_ = true;
    }
    // Called without lock_, because OnFrames takes that lock and the device may deliver from
    // within or right after this call.
    if (!device_->Start(int32_t(format_.SamplesPerSec), format_.Channels, convert_, this)) {
      std::lock_guard<std::mutex> lock(lock_);
      started_ = false;
      return MMSYSERR_ALLOCATED;
    }
    return MMSYSERR_NOERROR;
  }
  // Stop returns the block being filled; reset returns every block.
  void Stop(bool all) {
    // Also outside lock_: a device that waits here for a running OnFrames would otherwise wait
    // forever.
    device_->Stop();
    std::array<TWaveHeader*, 64> done{};
    size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      started_ = false;
      // A plain stop takes only the front block, and only if it holds data; empty blocks stay
      // queued for the next start.
      while (!queue_.empty() && count < done.size() && (all || queue_.front()->BytesRecorded > 0)) {
        done[count++] = Finish();
        if (!all) break;
      }
      // A plain stop keeps the position, so recording goes on counting after the next start.
      if (all) position_ = 0;
    }
    for (size_t i = 0; i < count; ++i) callback_(this, WIM_DATA, instance_, done[i]);
  }
  uint32_t Position() {
    std::lock_guard<std::mutex> lock(lock_);
    return uint32_t(position_);
  }
  // Spreads the frames over as many queued blocks as they fill. Frames left when the queue runs
  // dry are dropped and not counted in the position.
  void OnFrames(const int16_t* frames, int32_t count) override {
    std::array<TWaveHeader*, 64> done{};
    size_t finished = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      const uint32_t align = format_.BlockAlign;
      const auto* bytes = reinterpret_cast<const char*>(frames);
      while (count > 0 && !queue_.empty() && finished < done.size()) {
        TWaveHeader* h = queue_.front();
        // Whole frames still free: a 1002 byte stereo block uses 1000 bytes, so 250 frames when
        // empty.
        const uint32_t room = (h->BufferLength / align * align - h->BytesRecorded) / align;
        const uint32_t n = std::min<uint32_t>(room, uint32_t(count));
        std::memcpy(h->Data + h->BytesRecorded, bytes, size_t(n) * align);
        h->BytesRecorded += n * align;
        bytes += size_t(n) * align;
        count -= int32_t(n);
        position_ += n;
        // A block goes back in the same call that fills it; one too short for a single frame goes
        // back with nothing recorded.
        if (n == room) done[finished++] = Finish();
      }
    }
    for (size_t i = 0; i < finished; ++i) callback_(this, WIM_DATA, instance_, done[i]);
  }

 private:
  // Needs lock_ held and a queue that is not empty. The caller keeps the returned block and
  // reports it after unlocking.
  TWaveHeader* Finish() {
    TWaveHeader* h = queue_.front();
    queue_.erase(queue_.begin());
    h->Flags.store((h->Flags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
    return h;
  }

  TSoundInputDevice* device_;
  TWaveFormat format_;
  TWaveInCallback callback_;
  uintptr_t instance_;
  bool convert_;
  std::mutex lock_;
  std::vector<TWaveHeader*> queue_;
  bool started_ = false;
  int64_t position_ = 0;
};

uint32_t WaveInGetNumDevs() {
  std::lock_guard<std::mutex> lock(gTableLock);
  return uint32_t(gInputs.size());
}

uint32_t WaveInGetDevCaps(uint32_t device, TWaveCaps& caps) { return CapsOf(gInputs, device, caps, "Null input", false); }

uint32_t WaveInOpen(TWaveIn** handle, uint32_t device, const TWaveFormat& format, TWaveInCallback callback,
                    uintptr_t instance, uint32_t flags) {
  TSoundInputDevice* d = nullptr;
  // Inputs accept rates from 1 up, where outputs start at the ring buffer's own minimum.
  if (const uint32_t refused = DeviceForFormat(gInputs, device, format, "Null input", 1, d)) return refused;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!handle || !callback) return MMSYSERR_INVALPARAM;
  *handle = new TWaveIn(d, format, callback, instance, device == WAVE_MAPPER);
  std::lock_guard<std::mutex> lock(gTableLock);
  ++gOpenInputs;
  return MMSYSERR_NOERROR;
}

uint32_t WaveInClose(TWaveIn* handle) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  if (handle->HasQueued()) return WAVERR_STILLPLAYING;
  // The destructor stops the device before the count drops, so WaveHandlesOpen still counts this
  // input while it uses the device.
  delete handle;
  std::lock_guard<std::mutex> lock(gTableLock);
  --gOpenInputs;
  return MMSYSERR_NOERROR;
}

uint32_t WaveInPrepareHeader(TWaveIn* handle, TWaveHeader* header) { return handle ? Prepare(header) : MMSYSERR_INVALHANDLE; }
uint32_t WaveInUnprepareHeader(TWaveIn* handle, TWaveHeader* header) {
  return handle ? Unprepare(header) : MMSYSERR_INVALHANDLE;
}
uint32_t WaveInAddBuffer(TWaveIn* handle, TWaveHeader* header) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  if (const uint32_t refused = Queueable(header)) return refused;
  return handle->Add(header);
}
uint32_t WaveInStart(TWaveIn* handle) { return handle ? handle->Start() : MMSYSERR_INVALHANDLE; }
uint32_t WaveInStop(TWaveIn* handle) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  handle->Stop(false);
  return MMSYSERR_NOERROR;
}
uint32_t WaveInReset(TWaveIn* handle) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  handle->Stop(true);
  return MMSYSERR_NOERROR;
}
uint32_t WaveInGetPosition(TWaveIn* handle, uint32_t& samples) {
  if (!handle) return MMSYSERR_INVALHANDLE;
  samples = handle->Position();
  return MMSYSERR_NOERROR;
}

}  // namespace platform
