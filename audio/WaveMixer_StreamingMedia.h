#pragma once
// The mixer's side of media audio: what the media objects ask of the mixer, and the steps
// of mixing a block that reach the readers of the reader manager (media declares both).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "audio/WaveMixer.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_Player.h"

// Set as the media objects' mixer while it lives.
class TWaveMixerStreamingMediaSide final : public IStreamingMediaMixer {
 public:
  explicit TWaveMixerStreamingMediaSide(TWaveMixer& mixer) : mixer_(mixer) { SetStreamingMediaMixer(this); }
  ~TWaveMixerStreamingMediaSide() override {
    if (GetStreamingMediaMixer() == this) SetStreamingMediaMixer(nullptr);
  }
  int64_t GetFirstUsedPlayerTime() override { return mixer_.GetFirstUsedPlayerTime(); }
  int32_t GetTransportState() override { return mixer_.GetTransportState(); }
  void TriggerLookAhead() override { mixer_.TriggerLookAhead(); }
  void RequestPausedRefresh() override { mixer_.RequestPausedRefresh(); }

 private:
  TWaveMixer& mixer_;
};

// The readers' part of mixing one block, held for the block's duration. The reader
// manager's lock is taken before the show-wide lock and released after it, so it is
// constructed first. Only player 0 carries media audio; the readers answer the others
// with nothing.
class TStreamingMediaBlock {
 public:
  static constexpr uint32_t LockMs = 10000;

  TStreamingMediaBlock() : readers_(GetAudioStreamReaderManager()) {
    if (readers_) locked_ = readers_->Lock(LockMs);
  }
  ~TStreamingMediaBlock() {
    if (locked_) readers_->Unlock();
  }
  TStreamingMediaBlock(const TStreamingMediaBlock&) = delete;
  TStreamingMediaBlock& operator=(const TStreamingMediaBlock&) = delete;

  // A manager whose lock timed out: the block is written as silence. Without a manager
  // the wave tracks mix alone.
  bool Refused() const { return readers_ && !locked_; }

  // How long the readers may keep a block waiting: a pre-fill may wait for a seek, a refill
  // must leave time to play what it mixed.
  static uint32_t Deadline(uint32_t now, bool prefill, int32_t blockMs) {
    return now + (prefill ? 10000u : uint32_t(std::max<long>(500, std::lround(0.8 * blockMs))));
  }

  // Before the wave tracks: every reader learns the block's range, so the decoders work
  // while the tracks mix.
  void PrepareRange(int32_t player, const TKEL_MixFormat& format, const std::atomic<bool>& abort, uint32_t deadline,
                    int64_t blockStart, int64_t blockEnd) {
    if (!locked_) return;
    for (int32_t i = 0, n = readers_->Count(); i < n; ++i)
      if (TKEL_AudioStreamReader* reader = readers_->GetReader(i))
        reader->PrepareRange(player, format, abort, deadline, blockEnd, blockStart);
  }

  // After the wave tracks: the active readers add their audio at masterGain / 1024.
  // hasData when one added frames; incomplete when a prepared reader's stretch was not
  // complete. Stops at once when the mix is aborted.
  void MixInto(int32_t player, int32_t* master, int32_t frames, const TKEL_MixFormat& format, int32_t masterGain,
               const std::atomic<bool>& abort, uint32_t deadline, bool& hasData, bool& incomplete) {
    if (!locked_) return;
    const double gain = double(masterGain) / 1024.0;
    for (int32_t i = 0, n = readers_->Count(); i < n; ++i) {
      TKEL_AudioStreamReader* reader = readers_->GetReader(i);
      if (!reader || reader->State != TKEL_AudioStreamReader::kStateActive) continue;
      if (reader->MixInto(player, master, abort, deadline, gain, frames, format, frames) > 0) hasData = true;
      if (abort.load()) return;
      if (!incomplete && reader->IsIncomplete()) incomplete = true;
    }
  }

 private:
  TKEL_AudioStreamReaderManager* readers_;
  bool locked_ = false;
};
