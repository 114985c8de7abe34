#pragma once
// What the wave editor's player and recorder share: the PCM format, the device number and
// description, the block slots, the statistics, the close timer, the three locks and the
// class's data thread that takes returned blocks from the device callback.
//
// Threads: the user-interface thread sets properties, opens, changes the status and runs
// the stop events; the device's thread only counts a returned block and pushes it onto
// the data thread's lock-free queue; the data thread refills or drains the block under
// the block lock. Lock order: state lock, then block lock; the position lock alone.
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Globale_Routines.h"
#include "foundation/KEL_Exceptions.h"
#include "platform/WaveAudio.h"

class TWaveStreamObject;

// One per class: a raised-priority thread (within normal scheduling) that hands each
// returned block to its live object.
class TWaveDataThread {
 public:
  explicit TWaveDataThread(const char* name);
  ~TWaveDataThread();
  void Push(TWaveStreamObject* owner, platform::TWaveHeader* header);
  void Register(TWaveStreamObject* object);
  // Once it returns the thread touches the object no more.
  void Unregister(TWaveStreamObject* object);
  // The queue is empty and no block is being handled.
  bool Idle() const { return pending_.load(std::memory_order_acquire) == 0; }
  bool Finished() const { return finished_.load(); }

 private:
  void Run();
  std::string name_;
  platform::TWaveBlockQueue queue_;
  std::mutex liveLock_;
  std::set<TWaveStreamObject*> live_;
  std::atomic<bool> terminate_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int32_t> pending_{0};  // pushed and not yet handled
  std::thread thread_;
};

struct TWaveBlockSlot {
  std::unique_ptr<char[]> Data;
  std::unique_ptr<platform::TWaveHeader> Header;
  bool Loop = false;
};

class TWaveStreamObject : public QObject {
 public:
  static constexpr uint32_t CloseTimerMs = 500;
  static constexpr uint32_t StopWaitMs = 1000;

  ~TWaveStreamObject() override;

  bool Open(uint32_t devID, int32_t channels, int32_t sampleRate);
  virtual bool OpenDevice(bool queryOnly) = 0;
  void CloseDevice();
  void StopStreaming();
  uint32_t GetPosition();

  TMediaStatus GetStatus() const { return status_.load(); }
  uint32_t GetDevID() const { return devID_; }
  int32_t GetChannels() const { return format_.Channels; }
  int32_t GetSampleRate() const { return int32_t(format_.SamplesPerSec); }
  int32_t GetBlockAnzahl() const { return blockAnzahl_; }
  int32_t GetBlockSize() const { return blockSize_; }
  int32_t GetBlockSizeMS() const { return blockSizeMS_; }
  void SetBlockAnzahl(int32_t value);
  void SetBlockSize(int32_t value);
  void SetBlockSizeMS(int32_t value);
  void SetDevID(uint32_t value);

  std::string GetDeviceDescription() const;
  platform::TWaveCaps GetDeviceCaps() const;
  // Statistics for display: blocks on the device, the fewest since the stream started,
  // how often the queue ran empty.
  int32_t QueuedBlocks() const { return queued_.load(); }
  int32_t MinQueuedBlocks() const { return minQueued_.load(); }
  int32_t ErrorCount() const { return errors_.load(); }

  // The close timer: started by every stop, it closes the device 500 ms (master tick)
  // later unless the object is streaming or paused by then. Its timer calls the tick.
  bool CloseTimerActive() const { return closeTimerActive_; }
  void CloseTimerTick();
  // The stream whose end the owner hears of (a newer stream drops an older one's end).
  uint32_t StreamNumber() const { return stream_.load(); }

  // The returned block, on the data thread.
  virtual void ProcessReturnedBlock(platform::TWaveHeader* header) = 0;

 protected:
  struct TLimits {
    int32_t SlotCount;
    int32_t MinBlocks, MaxBlocks;
    int32_t MinBlockSize, MaxBlockSize;
    int32_t MaxBlockSizeMS;
    bool ZeroMsIsByteMode;  // 0 switches to byte mode (recorder) rather than giving 50 ms
  };
  TWaveStreamObject(TWaveDataThread*& thread, const TLimits& limits, int32_t blocks, int32_t blockSize,
                    int32_t blockSizeMS);

  void SetFormat(uint32_t devID, int32_t channels, int32_t sampleRate);
  void ApplySizeLimit();
  void AllocateBlocks(const std::string& outOfMemoryText, bool selfClosing);
  void FreeBlocks();
  void RenewDescription();
  virtual bool DeviceNumberUsable(uint32_t devID) const;
  virtual void DescribeUnusable(uint32_t devID);
  virtual bool QueryCaps(uint32_t devID, platform::TWaveCaps& caps) const = 0;
  virtual uint32_t DeviceCount() const = 0;
  virtual bool HandleOpen() const = 0;
  virtual void CloseHandle() = 0;
  virtual uint32_t QueryPosition(uint32_t& samples) = 0;
  // Under the block lock: status stopped and the device told to give its blocks back.
  virtual void ResetDevice() = 0;
  virtual const char* StopWaitName() const = 0;
  TWaveBlockSlot* FindDoneSlot(platform::TWaveHeader* header);
  void StartCloseTimer();
  void StopCloseTimer();
  // A new stream starts: statistics and its stop-event allowance.
  void BeginStream();
  // Posts the stream's end once per stream to the user-interface thread; the event runs
  // unless a newer stream has started by then.
  void PostStreamEnd(std::function<void()> event);
  // The device returned a block (device thread): counts while streaming, hands it on.
  void BlockReturned(platform::TWaveHeader* header, bool streaming);

  TWaveDataThread*& thread_;
  TLimits limits_;
  std::recursive_mutex stateLock_;
  std::recursive_mutex blockLock_;
  std::mutex positionLock_;
  std::atomic<TMediaStatus> status_{msClosed};
  uint32_t devID_ = platform::WAVE_MAPPER;
  platform::TWaveFormat format_{};
  int32_t blockAnzahl_;
  int32_t blockSize_;
  int32_t blockSizeMS_;
  std::vector<TWaveBlockSlot> slots_;
  bool noBlocks_ = true;
  uint32_t lastOpenResult_ = 0;
  mutable std::mutex descriptionLock_;
  platform::TWaveCaps caps_;
  std::string description_;
  bool descriptionUsable_ = false;
  std::atomic<int32_t> queued_{0};
  std::atomic<int32_t> minQueued_{0};
  std::atomic<int32_t> errors_{0};
  std::atomic<uint32_t> stream_{0};
  std::atomic<uint32_t> endPostedFor_{0};
  bool closeTimerActive_ = false;
  uint32_t closeTimerStart_ = 0;
  QTimer closeTimer_;
};
