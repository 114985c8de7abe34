#pragma once
// The live-clock streams: ten numbered streams owned by one manager, which the engine
// creates after the 3D output and frees first.
#include <cstdint>
#include <memory>
#include <vector>

class TGlobalMediaManager;
class TLiveClockStreamManager;

class TLiveClockStream {
 public:
  TLiveClockStream(TLiveClockStreamManager* manager, int32_t index) : manager_(manager), index_(index) {}
  TLiveClockStreamManager* Manager() const { return manager_; }
  int32_t Index() const { return index_; }

 private:
  TLiveClockStreamManager* manager_;
  int32_t index_;
};

class TLiveClockStreamManager {
 public:
  static constexpr int32_t kStreamCount = 10;

  explicit TLiveClockStreamManager(TGlobalMediaManager* owner);
  TLiveClockStreamManager(const TLiveClockStreamManager&) = delete;
  TLiveClockStreamManager& operator=(const TLiveClockStreamManager&) = delete;

  TGlobalMediaManager* Owner() const { return owner_; }
  int32_t Count() const { return static_cast<int32_t>(streams_.size()); }
  // nullptr outside 0..9.
  TLiveClockStream* Stream(int32_t index) const;

 private:
  TGlobalMediaManager* owner_;
  std::vector<std::unique_ptr<TLiveClockStream>> streams_;
};
