#pragma once
// What the audio mixer and its WAVE export ask of the Z-LNK bus manager, which lies above
// audio: the bus implements this and installs it on the mixer (SetZLnkSide). Until then
// the null side stands in: every port is off, so the last-bit encoder carries the left
// channel only, and nothing is prepared or sent.
//
// Threads: GetPort is asked on a locate (engine thread, inside the mixer's mix lock) and
// must answer at once; the other calls come from the export's thread.
#include <cstdint>

class IWaveMixerZLnkSide {
 public:
  virtual ~IWaveMixerZLnkSide() = default;
  // The serial port (COM number) of an address block 0..3; 0 when that port is off.
  virtual int32_t GetPort(int32_t addressBlock) = 0;
  // The bus's output position (show time, 100 ns) for an offline mix.
  virtual void SetPositionMS(int64_t position) = 0;
  virtual int64_t GetPositionMS() = 0;
  // Prepares the bus frames due up to position; they reach the mixer through
  // QueueLastBitData.
  virtual void PrepareOutputBuffer(int64_t position) = 0;
  // Sends every device's state again (at the start of an offline mix).
  virtual void ResendAllDeviceStates() = 0;
};

class TNullWaveMixerZLnkSide : public IWaveMixerZLnkSide {
 public:
  int32_t GetPort(int32_t /*addressBlock*/) override { return 0; }
  void SetPositionMS(int64_t position) override { position_ = position; }
  int64_t GetPositionMS() override { return position_; }
  void PrepareOutputBuffer(int64_t /*position*/) override {}
  void ResendAllDeviceStates() override {}

 private:
  int64_t position_ = 0;
};
