#include "devices/ZLnk_WaveMixerLink.h"

#include <memory>

#include "audio/WaveMixer.h"

TZLnkWaveMixerLink::TZLnkWaveMixerLink(TZLnkManager& manager, TWaveMixer& mixer) : manager_(manager), mixer_(mixer) {
  mixer_.SetZLnkSide(this);
}

TZLnkWaveMixerLink::~TZLnkWaveMixerLink() { mixer_.SetZLnkSide(nullptr); }

// Asked inside the mixer's mix lock: the stored COM number, no port call.
int32_t TZLnkWaveMixerLink::GetPort(int32_t addressBlock) { return manager_.GetBlockCOMNumber(addressBlock); }

void TZLnkWaveMixerLink::SetPositionMS(int64_t position) { manager_.SetPositionMS(position); }

int64_t TZLnkWaveMixerLink::GetPositionMS() { return manager_.GetPositionMS(); }

void TZLnkWaveMixerLink::PrepareOutputBuffer(int64_t position) {
  // Buffers until the bus's position lies beyond the one asked for, so its bytes are
  // queued before they are due. A position that does not move (no period set yet) ends it.
  for (int64_t at = manager_.GetPositionMS(); at <= position;) {
    manager_.PrepareOutputBuffer(offlineCount_, offlineCount_ % manager_.Scheduler().GetNumBuffers());
    ++offlineCount_;
    const int64_t next = manager_.GetPositionMS();
    if (next <= at) break;
    at = next;
  }
}

void TZLnkWaveMixerLink::ResendAllDeviceStates() { manager_.ResendAllDeviceStates(); }

bool TZLnkWaveMixerLink::LastBitEncodingActive() { return mixer_.GetEncodeToLastBit(); }

void TZLnkWaveMixerLink::QueueLastBitData(int32_t port, int32_t channel, int64_t time, const uint8_t* bytes,
                                          int32_t count) {
  if (port < 0 || port >= ZLNKAddressBlockCount) return;
  mixer_.QueueLastBitData(uint8_t(port), uint8_t(channel & 7), time, bytes, count);
}

void ConnectZLnkToWaveMixer(TZLnkManager& manager, TWaveMixer& mixer) {
  manager.AdoptLastBitEncoder(std::make_unique<TZLnkWaveMixerLink>(manager, mixer));
}
