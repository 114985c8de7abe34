/*
 * Captures audio from a wave-in device in blocks that circulate between driver and recorder.
 * SetStatus opens the device when needed, has QueueAllBlocks hand over the blocks and starts
 * capture; Callback reports each filled block, and ProcessReturnedBlock passes its samples on and
 * queues it again. A block that comes back without bytes, or after streaming ended, leaves the
 * circulation, and the stream end is posted once none is counted as queued. Where both locks are
 * held, stateLock_ is taken before blockLock_.
 */
#include "audio/WaveRecorder.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/UserDialogs.h"

using namespace platform;

// Stays null where InitUnit_WaveRecorder finds another application instance running first.
TWaveDataThread* TWaveRecorder::dataThread_ = nullptr;

TWaveRecorder::TWaveRecorder()
    : TWaveStreamObject(dataThread_, TLimits{SlotCount, 3, 30, 4800, 192000, 500, true}, 20, 44100, 100) {
  SetFormat(WAVE_MAPPER, 2, 44100);
}

TWaveRecorder::~TWaveRecorder() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  StopStreaming();
  StopCloseTimer();
  CloseDevice();
  if (thread_) thread_->Unregister(this);
}

void TWaveRecorder::StartDataThread() {
  if (!dataThread_) dataThread_ = new TWaveDataThread("WaveRecorder data thread");
}

void TWaveRecorder::StopDataThread() {
  delete dataThread_;
  dataThread_ = nullptr;
}

bool TWaveRecorder::QueryCaps(uint32_t devID, TWaveCaps& caps) const {
  return WaveInGetDevCaps(devID, caps) == MMSYSERR_NOERROR;
}

void TWaveRecorder::CloseHandle() {
  // The reset makes the driver give back its pending blocks; closing fails while it still holds
  // some.
  WaveInReset(handle_);
  lastOpenResult_ = WaveInClose(handle_);
  handle_ = nullptr;
}

void TWaveRecorder::ResetDevice() {
  if (handle_) WaveInReset(handle_);
}

void TWaveRecorder::Callback(TWaveIn*, uint32_t message, uintptr_t instance, TWaveHeader* header) {
  if (message != WIM_DATA) return;
  // A static callback has no object, so OpenDevice passes the recorder as the instance value.
  auto* self = reinterpret_cast<TWaveRecorder*>(instance);
  self->BlockReturned(header, self->status_.load() == msRecording);
}

bool TWaveRecorder::OpenDevice(bool queryOnly) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (!DeviceNumberUsable(devID_)) return false;
  // A query only tests the format: handle_ and status_ stay as they are.
  if (queryOnly) {
    lastOpenResult_ = WaveInOpen(nullptr, devID_, format_, &Callback, uintptr_t(this), WAVE_FORMAT_QUERY);
    return lastOpenResult_ == MMSYSERR_NOERROR;
  }
  StopCloseTimer();
  if (!handle_) {
    TWaveIn* opened = nullptr;
    lastOpenResult_ = WaveInOpen(&opened, devID_, format_, &Callback, uintptr_t(this), CALLBACK_FUNCTION);
    {
      // ProcessReturnedBlock uses handle_ under blockLock_, so it changes only under that lock.
      std::lock_guard<std::recursive_mutex> blocks(blockLock_);
      handle_ = lastOpenResult_ == MMSYSERR_NOERROR ? opened : nullptr;
    }
    if (lastOpenResult_ != MMSYSERR_NOERROR) {
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(WaveInGetErrorText(lastOpenResult_), "Error opening the WAVE-IN-Device",
                                                   20000, MB_OK);
      CloseDevice();
      return false;
    }
  }
  status_.store(msStopped);
  AllocateBlocks("WaveRecorder error: Error at allocating memory for recording", true);
  return true;
}

void TWaveRecorder::QueueAllBlocks() {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  std::lock_guard<std::recursive_mutex> blocks(blockLock_);
  BeginStream();
  for (int32_t i = 0; i < blockAnzahl_; ++i) {
    TWaveBlockSlot& slot = slots_[size_t(i)];
    TWaveHeader* h = slot.Header.get();
    if (!h) continue;
    WaveInUnprepareHeader(handle_, h);
    h->Flags.store(0);
    h->BufferLength = uint32_t(blockSize_);
    h->BytesRecorded = 0;
    h->Data = slot.Data.get();
    WaveInPrepareHeader(handle_, h);
    // Only accepted blocks count: if the driver refuses one of 20, queued_ ends at 19.
    if (WaveInAddBuffer(handle_, h) == MMSYSERR_NOERROR) queued_.fetch_add(1);
  }
  minQueued_.store(queued_.load());
  errors_.store(0);
}

void TWaveRecorder::ProcessReturnedBlock(TWaveHeader* header) {
  std::lock_guard<std::recursive_mutex> blocks(blockLock_);
  TWaveBlockSlot* slot = FindDoneSlot(header);
  if (!slot) return;
  // A failed unprepare counts as zero bytes, which retires the block below.
  int32_t size = WaveInUnprepareHeader(handle_, header) == MMSYSERR_NOERROR ? int32_t(header->BytesRecorded) : 0;
  header->Flags.store(0);
  const TMediaStatus status = status_.load();
  // With no handler set for the current status, size is kept: the samples are dropped but the
  // block still circulates.
  if (status == msRecording && FlushWaveDataBlockProc) {
    FlushWaveDataBlockProc(this, slot->Data.get(), size);
  } else if (status == msPaused && PausedWaveDataBlockProc) {
    PausedWaveDataBlockProc(this, slot->Data.get(), size);
  } else if (status != msRecording && status != msPaused) {
    size = 0;
  }
  header->BufferLength = uint32_t(blockSize_);
  header->BytesRecorded = 0;
  if (size > 0) {
    WaveInPrepareHeader(handle_, header);
    // The status is read again because the handler may have changed it; blocks requeued while
    // paused are not counted.
    if (WaveInAddBuffer(handle_, header) == MMSYSERR_NOERROR && status_.load() == msRecording) queued_.fetch_add(1);
    return;
  }
  // Posted, not run here: the handler takes stateLock_ while this method holds blockLock_, the
  // reverse of QueueAllBlocks, which could deadlock.
  if (queued_.load() <= 0)
    PostStreamEnd([this] {
      std::lock_guard<std::recursive_mutex> state(stateLock_);
      if (OnStopRecording) OnStopRecording();
    });
}

void TWaveRecorder::SetStatus(TMediaStatus value) {
  std::lock_guard<std::recursive_mutex> state(stateLock_);
  if (value == msClosed) {
    StopStreaming();
    CloseDevice();
    return;
  }
  const bool streamRequest = value == msPaused || value == msRecording;
  if (streamRequest) StopCloseTimer();
  if (status_.load() == msClosed && streamRequest && !OpenDevice(false)) return;
  // Read after opening, since OpenDevice moves a closed recorder to msStopped.
  const TMediaStatus from = status_.load();
  if (from == msStopped && value == msPaused) {
    status_.store(msPaused);
    QueueAllBlocks();
    WaveInStart(handle_);
  } else if (from == msStopped && value == msRecording) {
    // Recording is set only once every block is queued, yet before the start, so the first filled
    // block already goes to the recording handler.
    status_.store(msPaused);
    QueueAllBlocks();
    status_.store(msRecording);
    WaveInStart(handle_);
  } else if ((from == msPaused || from == msRecording) && value == msStopped) {
    StopStreaming();
  } else if (from == msPaused && value == msRecording) {
    status_.store(msRecording);
    WaveInStart(handle_);
  } else if (from == msRecording && value == msPaused) {
    // The device keeps running; blocks now go to the paused handler, so resuming needs no new
    // queueing.
    status_.store(msPaused);
  }
}

void InitUnit_WaveRecorder() {
  StartupManager_InitUnit("WaveRecorder");
  if (IsFirstApplicationInstance()) TWaveRecorder::StartDataThread();
}

void FinalizeUnit_WaveRecorder() {
  TWaveRecorder::StopDataThread();
  StartupManager_FinalizeUnit("WaveRecorder");
}
