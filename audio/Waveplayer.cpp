/*
 * Plays audio through a waveform output from blocks that a fill callback supplies. SetStatus
 * drives it: it opens the device when streaming is asked for, fills the slots while the output is
 * paused and then lets it run. Each finished block comes back through Callback and is refilled and
 * written again until the fill yields no samples. Where both locks are needed, the state lock is
 * taken before the block lock. The static data thread has to be started before a player is
 * constructed, since the constructor passes its pointer on.
 */
#include "audio/Waveplayer.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/UserDialogs.h"

using namespace platform;

TWaveDataThread* TWaveplayer::dataThread_ = nullptr;

TWaveplayer::TWaveplayer()
    : TWaveStreamObject(dataThread_, TLimits{SlotCount, 3, 20, 4800, 3840000, 5000, false}, 3, 88200, 500) {
  SetFormat(WAVE_MAPPER, 2, 44100);
}

// The device is closed here and not left to the base destructor, because ResetDevice and
// CloseHandle are overrides of this class and can no longer be reached once its part is destroyed.
TWaveplayer::~TWaveplayer() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  StopStreaming();
  StopCloseTimer();
  CloseDevice();
  if (thread_) thread_->Unregister(this);
}

void TWaveplayer::StartDataThread() {
  if (!dataThread_) dataThread_ = new TWaveDataThread("WavePlayer data thread");
}

void TWaveplayer::StopDataThread() {
  delete dataThread_;
  dataThread_ = nullptr;
}

void TWaveplayer::SetSampleRate(int32_t value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  // Limits the rate to 11025..48000, so 96000 becomes 48000 and 8000 becomes 11025; device and
  // channel count stay as they are.
  SetFormat(devID_, format_.Channels, std::clamp(value, 11025, 48000));
}

void TWaveplayer::SetChannels(int32_t value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  SetFormat(devID_, std::clamp(value, 1, 2), int32_t(format_.SamplesPerSec));
}

bool TWaveplayer::DeviceNumberUsable(uint32_t devID) const {
  return devID != UnusedDevice && TWaveStreamObject::DeviceNumberUsable(devID);
}

void TWaveplayer::DescribeUnusable(uint32_t devID) {
  if (devID != UnusedDevice) {
    TWaveStreamObject::DescribeUnusable(devID);
    return;
  }
  caps_ = TWaveCaps{};
  caps_.ProductName = "waveplayer unused";
  description_ = "no device assigned.";
  descriptionUsable_ = false;
}

bool TWaveplayer::QueryCaps(uint32_t devID, TWaveCaps& caps) const {
  return WaveOutGetDevCaps(devID, caps) == MMSYSERR_NOERROR;
}

void TWaveplayer::CloseHandle() {
  WaveOutReset(handle_);
  lastOpenResult_ = WaveOutClose(handle_);
  handle_ = nullptr;
}

void TWaveplayer::ResetDevice() {
  if (!handle_) return;
  WaveOutBreakLoop(handle_);
  WaveOutReset(handle_);
}

void TWaveplayer::Callback(TWaveOut*, uint32_t message, uintptr_t instance, TWaveHeader* header) {
  if (message != WOM_DONE) return;
  // The instance value is the player's own pointer, passed to WaveOutOpen in OpenDevice.
  auto* self = reinterpret_cast<TWaveplayer*>(instance);
  self->BlockReturned(header, self->status_.load() == msPlaying);
}

// A player without a device reports success but gets no handle. A query asks whether the format is
// accepted and leaves handle and status alone; a real open reuses an existing handle.
bool TWaveplayer::OpenDevice(bool queryOnly) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (devID_ == UnusedDevice) return true;
  if (!DeviceNumberUsable(devID_)) return false;
  if (queryOnly) {
    lastOpenResult_ = WaveOutOpen(nullptr, devID_, format_, &Callback, uintptr_t(this), WAVE_FORMAT_QUERY);
    return lastOpenResult_ == MMSYSERR_NOERROR;
  }
  StopCloseTimer();
  if (!handle_) {
    TWaveOut* opened = nullptr;
    lastOpenResult_ = WaveOutOpen(&opened, devID_, format_, &Callback, uintptr_t(this), CALLBACK_FUNCTION);
    {
      // RefillBlock uses the handle under the block lock, so it is also set under it.
      std::lock_guard<std::recursive_mutex> blocks(blockLock_);
      handle_ = lastOpenResult_ == MMSYSERR_NOERROR ? opened : nullptr;
    }
    if (lastOpenResult_ != MMSYSERR_NOERROR) {
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(WaveOutGetErrorText(lastOpenResult_),
                                                   "Error opening the WAVE-OUT-Device ID " +
                                                       std::to_string(int32_t(devID_)),
                                                   0, MB_OK);
      CloseDevice();
      return false;
    }
  }
  status_.store(msStopped);
  AllocateBlocks("WavePlayer error: Allocating memory for playback failed", false);
  return true;
}

void TWaveplayer::Prime() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  std::lock_guard<std::recursive_mutex> blocks(blockLock_);
  BeginStream();
  looping_.store(false);
  // RefillBlock goes on only for a header that FindDoneSlot accepts, so each one is first marked
  // as if the device had returned it.
  for (int32_t i = 0; i < blockAnzahl_; ++i)
    if (TWaveHeader* h = slots_[size_t(i)].Header.get()) h->Flags.fetch_or(WHDR_DONE);
  for (int32_t i = 0; i < blockAnzahl_; ++i) RefillBlock(slots_[size_t(i)].Header.get());
  errors_.store(0);
  minQueued_.store(blockAnzahl_);
}

void TWaveplayer::RefillBlock(TWaveHeader* header) {
  std::lock_guard<std::recursive_mutex> blocks(blockLock_);
  TWaveBlockSlot* slot = FindDoneSlot(header);
  if (!slot) return;
  if (WaveOutUnprepareHeader(handle_, header) != MMSYSERR_NOERROR) return;
  header->Flags.store(0);
  header->Loops = 0;
  header->BufferLength = 0;
  header->BytesRecorded = 0;
  const TMediaStatus status = status_.load();
  if (status != msPaused && status != msPlaying) return;
  int32_t neueSamples = 0, neueBytes = 0;
  bool loopen = false;
  if (FillWaveDataBlockProc) FillWaveDataBlockProc(this, slot->Data.get(), blockSize_, neueSamples, neueBytes, loopen);
  if (neueSamples > 0) {
    // The sample count only decides whether there is data; the byte count sets the length, limited
    // to the block size plus 100. With 4800-byte blocks, 6000 becomes 4900.
    header->BufferLength = header->BytesRecorded = uint32_t(std::clamp(neueBytes, 0, blockSize_ + 100));
    WaveOutPrepareHeader(handle_, header);
    slot->Loop = loopen;
    if (loopen) {
      // Both flags on one header make the device repeat this single block LoopCount times.
      header->Flags.fetch_or(WHDR_BEGINLOOP | WHDR_ENDLOOP);
      header->Loops = LoopCount;
      looping_.store(true);
    }
    if (WaveOutWrite(handle_, header) == MMSYSERR_NOERROR) queued_.fetch_add(1);
    return;
  }
  // An empty fill ends the stream only when nothing is queued any more. With two blocks still
  // playing it does nothing, and the end is posted when a later return finds the queue empty.
  if (queued_.load() <= 0)
    PostStreamEnd([this] {
      if (OnStopPlaying) OnStopPlaying();
    });
}

void TWaveplayer::ProcessReturnedBlock(TWaveHeader* header) { RefillBlock(header); }

bool TWaveplayer::OpenFromClosed() {
  StopCloseTimer();
  return OpenDevice(false);
}

void TWaveplayer::SetStatus(TMediaStatus value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (devID_ == UnusedDevice) {
    status_.store(value);
    return;
  }
  if (value == msClosed) {
    StopStreaming();
    CloseDevice();
    return;
  }
  const bool streamRequest = value == msPaused || value == msPlaying;
  if (streamRequest) StopCloseTimer();
  if (status_.load() == msClosed && streamRequest && !OpenFromClosed()) return;
  // Read again after opening, which turns msClosed into msStopped.
  const TMediaStatus from = status_.load();
  if (from == msStopped && value == msPaused) {
    WaveOutPause(handle_);
    status_.store(msPaused);
    Prime();
  } else if (from == msStopped && value == msPlaying) {
    // Pausing first holds the primed blocks back until the restart, and the paused status lets
    // RefillBlock pass its status test.
    WaveOutPause(handle_);
    status_.store(msPaused);
    Prime();
    status_.store(msPlaying);
    WaveOutRestart(handle_);
  } else if ((from == msPaused || from == msPlaying) && value == msStopped) {
    StopStreaming();
  } else if (from == msPaused && value == msPlaying) {
    // The status changes before the output runs, so a block finishing at once is already reported
    // as returned while playing.
    status_.store(msPlaying);
    WaveOutRestart(handle_);
  } else if (from == msPlaying && value == msPaused) {
    status_.store(msPaused);
    WaveOutPause(handle_);
  }
}

void InitUnit_Waveplayer() {
  StartupManager_InitUnit("Waveplayer");
  if (IsFirstApplicationInstance()) TWaveplayer::StartDataThread();
}

void FinalizeUnit_Waveplayer() {
  TWaveplayer::StopDataThread();
  StartupManager_FinalizeUnit("Waveplayer");
}
