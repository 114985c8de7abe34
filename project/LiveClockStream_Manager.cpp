/*
 * Builds ten streams numbered 0 to 9, which the vector owns; Stream lends one out by number and
 * gives nullptr outside that range.
 */
#include "project/LiveClockStream_Manager.h"

TLiveClockStreamManager::TLiveClockStreamManager(TGlobalMediaManager* owner) : owner_(owner) {
  streams_.reserve(kStreamCount);
  for (int32_t i = 0; i < kStreamCount; ++i) streams_.push_back(std::make_unique<TLiveClockStream>(this, i));
}

TLiveClockStream* TLiveClockStreamManager::Stream(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return streams_[static_cast<size_t>(index)].get();
}
