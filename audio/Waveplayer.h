#pragma once
// The wave editor's player: streams blocks that its owner fills into a waveform output,
// apart from the show's mixer. Device -2 marks a player without a device.
//
// Threads: see WaveStreaming.h. FillWaveDataBlockProc runs on the user-interface thread
// for the blocks of priming and on the data thread afterwards, with the block lock held:
// it must not change the status. OnStopPlaying runs on the user-interface thread.
#include <functional>

#include "audio/WaveStreaming.h"

class TWaveplayer : public TWaveStreamObject {
 public:
  static constexpr uint32_t UnusedDevice = 0xFFFFFFFEu;  // -2
  static constexpr int32_t SlotCount = 20;
  static constexpr uint32_t LoopCount = 10000;
  // Sender, WaveData, WaveDataSize, var neueSamples, var neueBytes, var Loopen.
  using TFillWaveDataBlockEvent = std::function<void(TWaveplayer* sender, void* waveData, int32_t waveDataSize,
                                                     int32_t& neueSamples, int32_t& neueBytes, bool& loopen)>;

  TWaveplayer();
  ~TWaveplayer() override;

  void SetSampleRate(int32_t value);
  void SetChannels(int32_t value);
  void SetStatus(TMediaStatus value);
  bool OpenDevice(bool queryOnly) override;
  bool IsLooping() const { return looping_.load(); }
  bool DescriptionUsable() const { return descriptionUsable_; }

  TFillWaveDataBlockEvent FillWaveDataBlockProc;
  std::function<void()> OnStopPlaying;

  void ProcessReturnedBlock(platform::TWaveHeader* header) override;

  // The class's data thread, made by the unit's start.
  static void StartDataThread();
  static void StopDataThread();
  static TWaveDataThread* DataThread() { return dataThread_; }

 protected:
  bool DeviceNumberUsable(uint32_t devID) const override;
  void DescribeUnusable(uint32_t devID) override;
  bool QueryCaps(uint32_t devID, platform::TWaveCaps& caps) const override;
  uint32_t DeviceCount() const override { return platform::WaveOutGetNumDevs(); }
  bool HandleOpen() const override { return handle_ != nullptr; }
  void CloseHandle() override;
  uint32_t QueryPosition(uint32_t& samples) override { return platform::WaveOutGetPosition(handle_, samples); }
  void ResetDevice() override;
  const char* StopWaitName() const override { return "WavePlayer"; }

 private:
  static void Callback(platform::TWaveOut* handle, uint32_t message, uintptr_t instance, platform::TWaveHeader* header);
  void Prime();
  void RefillBlock(platform::TWaveHeader* header);
  bool OpenFromClosed();

  static TWaveDataThread* dataThread_;
  platform::TWaveOut* handle_ = nullptr;
  std::atomic<bool> looping_{false};
};

void InitUnit_Waveplayer();
void FinalizeUnit_Waveplayer();
