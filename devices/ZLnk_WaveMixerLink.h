#pragma once
// The bus and the wave mixer, each as the other needs it: the mixer asks the bus for its
// ports and, in an offline mix, for prepared buffers; the bus hands its bytes to the
// mixer's last-bit queues while the mixer encodes them. One object serves both sides and
// installs itself on both; the bus manager owns it and drops it before the mixer goes.
#include <atomic>
#include <cstdint>

#include "audio/WaveMixer_ZLnkSide.h"
#include "devices/ZLnk_Manager.h"

class TWaveMixer;

class TZLnkWaveMixerLink : public IWaveMixerZLnkSide, public IZLnkLastBitEncoder {
 public:
  TZLnkWaveMixerLink(TZLnkManager& manager, TWaveMixer& mixer);
  ~TZLnkWaveMixerLink() override;
  TZLnkWaveMixerLink(const TZLnkWaveMixerLink&) = delete;
  TZLnkWaveMixerLink& operator=(const TZLnkWaveMixerLink&) = delete;

  // ---- What the mixer asks of the bus ----
  int32_t GetPort(int32_t addressBlock) override;
  void SetPositionMS(int64_t position) override;
  int64_t GetPositionMS() override;
  void PrepareOutputBuffer(int64_t position) override;
  void ResendAllDeviceStates() override;

  // ---- What the bus asks of the mixer ----
  bool LastBitEncodingActive() override;
  void QueueLastBitData(int32_t port, int32_t channel, int64_t time, const uint8_t* bytes, int32_t count) override;

 private:
  TZLnkManager& manager_;
  TWaveMixer& mixer_;
  int32_t offlineCount_ = 0;  // buffers prepared for an offline mix
};

// Builds the link and hands it to the manager, which keeps it.
void ConnectZLnkToWaveMixer(TZLnkManager& manager, TWaveMixer& mixer);
