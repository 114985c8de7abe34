/*
 * Moves blocks of PCM data between a waveform device and its owner, and holds the state that
 * playing and recording have in common. The device's callback counts a returned block and pushes
 * it onto a queue; a data thread takes it off and lets the owning object process it, provided that
 * object is still registered. Format and block sizes are settled while the device is closed,
 * because the slots are allocated from them. A stop resets the device, waits a limited time for
 * its blocks and starts a timer that closes the device later. The end of a stream travels to the
 * user-interface thread as a queued call that carries the stream's number.
 */
#include "audio/WaveStreaming.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "platform/RealTimePriority.h"
#include "platform/ThreadName.h"

namespace {
constexpr const char* kStreamLogSource = "Wave editor";
}

// ---------------------------------------------------------------------------------------
// Data thread

TWaveDataThread::TWaveDataThread(const char* name) : name_(name) {
  thread_ = std::thread([this] { platform::NameThisThread("wave stream"); Run(); });
}

TWaveDataThread::~TWaveDataThread() {
  // The flag is set before the wake, so that a thread that leaves Pop finds it and ends its loop.
  // Entries still queued at that moment are not handled.
  terminate_.store(true);
  queue_.Wake();
  thread_.join();
}

void TWaveDataThread::Run() {
  std::string why;
  if (!RequestRaisedNormalPriority(true, &why) && !RealTimePriorityDisabled())
    WriteLogLine(name_ + ": runs at normal priority (" + why + ")", true, kStreamLogSource);
  while (!terminate_.load()) {
    platform::TWaveBlockQueue::TEntry entry;
    // A Pop without an entry goes back to the loop's test, which is how a wake leads to the end.
    if (!queue_.Pop(entry)) continue;
    {
      // The owner's address is looked up before it is used, so an entry that outlived its object
      // is dropped. The lock is held through the handling, which makes Unregister wait for it; a
      // handler must therefore not register or unregister an object, as this mutex is not
      // recursive.
      std::lock_guard<std::mutex> lock(liveLock_);
      auto* owner = static_cast<TWaveStreamObject*>(entry.Owner);
      if (live_.count(owner)) owner->ProcessReturnedBlock(entry.Header);
    }
    // Counted down after the handling, and for dropped entries too; the release pairs with the
    // acquire in Idle, so whoever reads 0 also sees what the handler wrote.
    pending_.fetch_sub(1, std::memory_order_release);
  }
  finished_.store(true);
}

void TWaveDataThread::Push(TWaveStreamObject* owner, platform::TWaveHeader* header) {
  // Counted before the push, or Idle could report 0 while the entry is already in the queue. A
  // full queue takes the count back.
  pending_.fetch_add(1, std::memory_order_acq_rel);
  if (queue_.Push({header, owner})) return;
  pending_.fetch_sub(1, std::memory_order_release);
  WriteLogLine(name_ + ": returned-block queue full", true, kStreamLogSource);
}

void TWaveDataThread::Register(TWaveStreamObject* object) {
  std::lock_guard<std::mutex> lock(liveLock_);
  live_.insert(object);
}

void TWaveDataThread::Unregister(TWaveStreamObject* object) {
  std::lock_guard<std::mutex> lock(liveLock_);
  live_.erase(object);
}

// ---------------------------------------------------------------------------------------
// Shared state

TWaveStreamObject::TWaveStreamObject(TWaveDataThread*& thread, const TLimits& limits, int32_t blocks, int32_t blockSize,
                                     int32_t blockSizeMS)
    : thread_(thread), limits_(limits), blockAnzahl_(blocks), blockSize_(blockSize), blockSizeMS_(blockSizeMS) {
  slots_.resize(size_t(limits.SlotCount));
  closeTimer_.setInterval(50);
  QObject::connect(&closeTimer_, &QTimer::timeout, this, [this] { CloseTimerTick(); });
  // Registers with a thread that already runs, so the class's data thread has to be started before
  // its objects are built.
  if (thread_) thread_->Register(this);
}

TWaveStreamObject::~TWaveStreamObject() {
  if (thread_) thread_->Unregister(this);
}

void TWaveStreamObject::SetFormat(uint32_t devID, int32_t channels, int32_t sampleRate) {
  devID_ = devID;
  format_.Channels = uint16_t(channels);
  format_.SamplesPerSec = uint32_t(sampleRate);
  // Two bytes per sample: stereo at 44100 gives 4 bytes per frame and 176400 bytes per second.
  format_.BlockAlign = uint16_t(channels * 2);
  format_.AvgBytesPerSec = format_.SamplesPerSec * format_.BlockAlign;
}

bool TWaveStreamObject::Open(uint32_t devID, int32_t channels, int32_t sampleRate) {
  if ((channels != 1 && channels != 2) || sampleRate < 1 || sampleRate > 100000) return false;
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  // An open device is closed only for a different device number or format; with the same values it
  // stays open.
  if (devID != devID_ || channels != format_.Channels || uint32_t(sampleRate) != format_.SamplesPerSec) CloseDevice();
  // The block size stays what BlockSizeMS gave for the format it was set with.
  SetFormat(devID, channels, sampleRate);
  const bool accepted = OpenDevice(true);
  RenewDescription();
  return accepted;
}

void TWaveStreamObject::CloseDevice() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (HandleOpen()) {
    // Under the block lock: nothing is handed to the device again while it closes, and the
    // data thread sees the handle only open or gone.
    std::lock_guard<std::recursive_mutex> blocks(blockLock_);
    status_.store(msStopped);
    CloseHandle();
  }
  // Comes after the handle is closed, since until then the device may still hold the headers and
  // data freed here.
  FreeBlocks();
  status_.store(msClosed);
}

void TWaveStreamObject::ApplySizeLimit() {
  // Keeps the whole ring below 1 MiB. 20 blocks of 60000 bytes are too many, so the size becomes
  // 1048575 / 20 = 52428; for stereo at 44100 that is 13107 frames, and the milliseconds are set
  // to 297. The millisecond mode divides by the format, which has to be set before.
  if (int64_t(blockAnzahl_) * blockSize_ < 1048576) return;
  blockSize_ = 1048575 / blockAnzahl_;
  if (blockSizeMS_ > 0) blockSizeMS_ = (blockSize_ / format_.BlockAlign) * 1000 / int32_t(format_.SamplesPerSec);
}

void TWaveStreamObject::SetBlockAnzahl(int32_t value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (status_.load() != msClosed) return;
  value = std::clamp(value, limits_.MinBlocks, limits_.MaxBlocks);
  if (value == blockAnzahl_) return;
  blockAnzahl_ = value;
  ApplySizeLimit();
}

void TWaveStreamObject::SetBlockSize(int32_t value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (status_.load() != msClosed) return;
  const int32_t align = format_.BlockAlign;
  // In millisecond mode the argument is ignored and the size is cut to whole frames: 50 ms of mono
  // at 22050 are 2205 bytes, which become 2204.
  if (blockSizeMS_ > 0) value = align * int32_t(int64_t(blockSizeMS_) * format_.AvgBytesPerSec / 1000 / align);
  value = std::clamp(value, limits_.MinBlockSize, limits_.MaxBlockSize);
  if (value == blockSize_) return;
  blockSize_ = value;
  ApplySizeLimit();
}

void TWaveStreamObject::SetBlockSizeMS(int32_t value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (status_.load() != msClosed) return;
  // A negative value selects byte mode whatever the limits say; 0 does so only where
  // ZeroMsIsByteMode is set and otherwise becomes 50.
  if (value < 0 || (value == 0 && limits_.ZeroMsIsByteMode)) {
    value = 0;
  } else if (value < 50) {
    value = 50;
  }
  blockSizeMS_ = std::min(value, limits_.MaxBlockSizeMS);
  // Recomputes the bytes from the new milliseconds. In byte mode the 0 is a real value and is
  // clamped to the size limits.
  SetBlockSize(0);
}

void TWaveStreamObject::SetDevID(uint32_t value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (status_.load() != msClosed || value == devID_) return;
  devID_ = value;
  RenewDescription();
}

bool TWaveStreamObject::DeviceNumberUsable(uint32_t devID) const {
  // The mapper's number lies above the device count, so it needs its own test.
  return devID == platform::WAVE_MAPPER || devID < DeviceCount();
}

void TWaveStreamObject::DescribeUnusable(uint32_t devID) {
  // Runs with descriptionLock_ held by RenewDescription; that mutex is not recursive, so an
  // override must not call the getters that lock it.
  caps_ = platform::TWaveCaps{};
  caps_.ProductName = "illegal ID";
  description_ = "no device " + std::to_string(devID) + ": illegal ID";
  descriptionUsable_ = false;
}

void TWaveStreamObject::RenewDescription() {
  std::lock_guard<std::mutex> lock(descriptionLock_);
  platform::TWaveCaps caps;
  if (DeviceNumberUsable(devID_) && QueryCaps(devID_, caps)) {
    caps_ = caps;
    const std::string number = devID_ == platform::WAVE_MAPPER ? "-1" : std::to_string(devID_);
    description_ = "device " + number + ": " + caps.ProductName;
    descriptionUsable_ = true;
    return;
  }
  DescribeUnusable(devID_);
}

std::string TWaveStreamObject::GetDeviceDescription() const {
  std::lock_guard<std::mutex> lock(descriptionLock_);
  return description_;
}

platform::TWaveCaps TWaveStreamObject::GetDeviceCaps() const {
  std::lock_guard<std::mutex> lock(descriptionLock_);
  return caps_;
}

void TWaveStreamObject::AllocateBlocks(const std::string& outOfMemoryText, bool selfClosing) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (!noBlocks_) return;
  ApplySizeLimit();
  for (int32_t i = 0; i < blockAnzahl_; ++i) {
    TWaveBlockSlot& slot = slots_[size_t(i)];
    if (slot.Data || slot.Header)
      throw EKELException("WaveRecorder error: Block elemnents lpWaveHdr and lpData must be nil before reallocated");
    try {
      slot.Data.reset(new char[size_t(blockSize_) + 100]());
      slot.Header = std::make_unique<platform::TWaveHeader>();
      slot.Header->Data = slot.Data.get();
      slot.Loop = false;
    } catch (const std::bad_alloc&) {
      // A slot that gets no memory is left with both pointers null and the loop goes on, so code
      // that walks the slots has to test Header, as StopStreaming does.
      slot.Data.reset();
      slot.Header.reset();
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(outOfMemoryText, "Error", selfClosing ? 20000 : 0, MB_OK);
    }
  }
  noBlocks_ = false;
}

void TWaveStreamObject::FreeBlocks() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  std::lock_guard<std::recursive_mutex> blocks(blockLock_);
  for (TWaveBlockSlot& slot : slots_) slot = TWaveBlockSlot{};
  noBlocks_ = true;
}

TWaveBlockSlot* TWaveStreamObject::FindDoneSlot(platform::TWaveHeader* header) {
  for (int32_t i = 0; i < blockAnzahl_ && i < int32_t(slots_.size()); ++i) {
    TWaveBlockSlot& slot = slots_[size_t(i)];
    // The address is compared before the flags are read: a header that was freed in the meantime
    // matches no slot and is not touched.
    if (slot.Header.get() == header && header && (header->Flags.load() & platform::WHDR_DONE)) return &slot;
  }
  return nullptr;
}

uint32_t TWaveStreamObject::GetPosition() {
  std::lock_guard<std::mutex> lock(positionLock_);
  uint32_t samples = 0;
  if (!HandleOpen() || QueryPosition(samples) != platform::MMSYSERR_NOERROR) return 0;
  return samples;
}

void TWaveStreamObject::StopStreaming() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  const TMediaStatus status = status_.load();
  if (status == msPaused || status == msPlaying || status == msRecording) {
    {
      // The block lock is let go before the wait below, because the data thread needs it to finish
      // the blocks the reset gives back. The state lock stays held, so block handling must not
      // wait for that one.
      std::lock_guard<std::recursive_mutex> blocks(blockLock_);
      status_.store(msStopped);
      ResetDevice();
    }
    // Both give up after a second: a device that keeps its blocks would hold the user
    // interface for ever.
    const uint32_t start = GetMasterTickMS();
    bool gaveUp = false;
    for (int32_t i = 0; i < blockAnzahl_ && !gaveUp; ++i) {
      platform::TWaveHeader* header = slots_[size_t(i)].Header.get();
      while (header && header->Flags.load() != 0) {
        // The start tick is shared by the loop over the slots, so the limit covers the blocks
        // together, not one by one.
        if (GetMasterTickMS() - start >= StopWaitMs) {
          gaveUp = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (gaveUp)
      WriteLogLine(std::string(StopWaitName()) + ": the device kept its blocks; stopped waiting after " +
                       std::to_string(StopWaitMs) + " ms",
                   true, kStreamLogSource);
  }
  StartCloseTimer();
}

void TWaveStreamObject::StartCloseTimer() {
  closeTimerActive_ = true;
  closeTimerStart_ = GetMasterTickMS();
  closeTimer_.start();
}

void TWaveStreamObject::StopCloseTimer() {
  closeTimerActive_ = false;
  closeTimer_.stop();
}

void TWaveStreamObject::CloseTimerTick() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  // The timer ticks about every 50 ms, so the close comes with the first tick at or after 500 ms.
  // A further stop sets the start tick anew and so puts the close off.
  if (!closeTimerActive_ || GetMasterTickMS() - closeTimerStart_ < CloseTimerMs) return;
  StopCloseTimer();
  const TMediaStatus status = status_.load();
  if (status != msPaused && status != msPlaying && status != msRecording) CloseDevice();
}

void TWaveStreamObject::BeginStream() {
  // The first stream gets number 1 and so differs from the 0 that endPostedFor_ starts with;
  // otherwise its end would not be posted.
  stream_.fetch_add(1);
  queued_.store(0);
  errors_.store(0);
}

void TWaveStreamObject::PostStreamEnd(std::function<void()> event) {
  const uint32_t stream = stream_.load();
  // One end per stream: each refill that finds the queue empty would post another.
  if (endPostedFor_.exchange(stream) == stream) return;
  QMetaObject::invokeMethod(
      this,
      [this, stream, event = std::move(event)] {
        // Tested again when the event runs, since a new stream may have begun while it was queued.
        // Qt drops the call if the object is destroyed first.
        if (stream == stream_.load()) event();
      },
      Qt::QueuedConnection);
}

void TWaveStreamObject::BlockReturned(platform::TWaveHeader* header, bool streaming) {
  if (streaming) {
    const int32_t left = queued_.fetch_sub(1) - 1;
    if (left <= 0) errors_.fetch_add(1);
    int32_t low = minQueued_.load();
    // Lowers the minimum without a lock. A failed exchange reloads low, so the loop ends as soon
    // as another thread has stored a value that is as low or lower.
    while (left < low && !minQueued_.compare_exchange_weak(low, left)) {
    }
  }
  if (thread_) thread_->Push(this, header);
}
