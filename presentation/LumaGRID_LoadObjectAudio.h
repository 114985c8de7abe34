#pragma once
// The mixer's look-ahead over the object load-object commands: every command whose media
// audio lies near the mix position gets a reader in the reader manager.
//
// Threads: the mixer's look-ahead thread, inside the store's shared access; the readers
// the manager makes or frees wait for their own threads outside the manager's lock.
#include <cstdint>
#include <functional>

#include "audio/WaveMixer.h"

class TLumaGRIDObjectLoadObjectCommand;

class TLumaGRIDLoadObjectAudioWalk final : public IWaveMixerLoadObjectWalk {
 public:
  // Whether an output head belongs to the effective multi-head preset (the 3D output sets
  // it; until then every head does).
  using THeadFilter = std::function<bool(int32_t head)>;

  void PrepareReaders(TCommandListmanager& store, int64_t windowStart, int64_t windowEnd,
                      uint32_t passTick) override;
  void SetHeadFilter(THeadFilter filter) { headFilter_ = std::move(filter); }
  // The look-ahead's rule for one command (its span against the window included).
  bool WantsReader(TLumaGRIDObjectLoadObjectCommand& command, int64_t windowStart, int64_t windowEnd) const;

 private:
  THeadFilter headFilter_;
};
