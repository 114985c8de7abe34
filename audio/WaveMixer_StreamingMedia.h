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
  // The mixer has no paused refresh of its own yet; a look-ahead pass prepares the readers.
  void RequestPausedRefresh() override { mixer_.TriggerLookAhead(); }

 private:
  TWaveMixer& mixer_;
};

// Steps 6, 7 and 11 of mixing one block for the readers: the reader manager's lock
// (10,000 ms; without it the block has no media audio), the readers' deadline, every reader
// told the block's range, and the active ones' audio added into the master buffer (32-bit
// stereo) with the master gain / 1024. Only player 0 carries media audio.
inline void MixStreamingMediaAudio(int32_t player, int32_t* master, int32_t frames, int32_t sampleRate,
                                   int64_t blockStart, int64_t blockEnd, bool prefill, int32_t blockMs,
                                   int32_t masterGain, const std::atomic<bool>& abort, uint32_t now, bool& hasData,
                                   bool& incomplete) {
  TKEL_AudioStreamReaderManager* readers = GetAudioStreamReaderManager();
  if (!readers || !readers->Lock(10000)) return;
  const uint32_t wait = prefill ? 10000u : uint32_t(std::max<long>(500, std::lround(0.8 * blockMs)));
  readers->MixBlock(player, master, frames, TKEL_MixFormat{sampleRate, 2}, blockStart, blockEnd,
                    double(masterGain) / 1024.0, abort, now + wait, hasData, incomplete);
  readers->Unlock();
}
