#pragma once
// The wave editor's recorder: streams a waveform input into a ring of blocks and hands
// every filled block to its owner (FlushWaveDataBlockProc while recording,
// PausedWaveDataBlockProc while paused, for the level display). The owner ends a stream
// by leaving no data in the size it is handed.
//
// Threads: see WaveStreaming.h. The flush events run on the data thread with the block
// lock held; OnStopRecording runs on the user-interface thread under the state lock.
#include <functional>

#include "audio/WaveStreaming.h"

class TWaveRecorder : public TWaveStreamObject {
 public:
  static constexpr int32_t SlotCount = 30;
  // Sender, WaveData, var WaveDataSize.
  using TFlushWaveDataBlockEvent = std::function<void(TWaveRecorder* sender, void* waveData, int32_t& waveDataSize)>;

  TWaveRecorder();
  ~TWaveRecorder() override;

  void SetStatus(TMediaStatus value);
  bool OpenDevice(bool queryOnly) override;

  TFlushWaveDataBlockEvent FlushWaveDataBlockProc;
  TFlushWaveDataBlockEvent PausedWaveDataBlockProc;
  std::function<void()> OnStopRecording;

  void ProcessReturnedBlock(platform::TWaveHeader* header) override;

  static void StartDataThread();
  static void StopDataThread();
  static TWaveDataThread* DataThread() { return dataThread_; }

 protected:
  bool QueryCaps(uint32_t devID, platform::TWaveCaps& caps) const override;
  uint32_t DeviceCount() const override { return platform::WaveInGetNumDevs(); }
  bool HandleOpen() const override { return handle_ != nullptr; }
  void CloseHandle() override;
  uint32_t QueryPosition(uint32_t& samples) override { return platform::WaveInGetPosition(handle_, samples); }
  void ResetDevice() override;
  const char* StopWaitName() const override { return "WaveRecorder"; }

 private:
  static void Callback(platform::TWaveIn* handle, uint32_t message, uintptr_t instance, platform::TWaveHeader* header);
  void QueueAllBlocks();

  static TWaveDataThread* dataThread_;
  platform::TWaveIn* handle_ = nullptr;
};

void InitUnit_WaveRecorder();
void FinalizeUnit_WaveRecorder();
