// One block of the mix: the wave references of every address routed to the player, with
// their fades, volumes, the address's volume and balance, the master gain and the volume
// envelope, clipped to 16-bit stereo; the level ring and, for player A, the last-bit
// encoder.
//
// Everything counts in whole frames at the mixer's rate, indexed from absolute frame
// numbers (the block's first frame, a command's start, fade ends and end), and each ramp
// steps from its own start: so any split of the show into blocks mixes the same frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/WaveDatei.h"
#include "audio/WaveMixer.h"
#include "audio/WaveMixer_StreamingMedia.h"
#include "audio/Wave_Command.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

constexpr int64_t kBlockUnits = 10000000;
constexpr uint32_t kPrefillWaitMs = 10000;
constexpr uint32_t kShowLockMs = 1000;
// Output frames handled per read from a file, so that a resampled read stays inside the
// read buffer whatever the rates.
constexpr int32_t kChunkFrames = 65536;

inline int64_t Frames(int64_t time, int32_t rate) { return int64_t((__int128)time * rate / kBlockUnits); }

// Four-point cubic (Catmull-Rom) interpolation between b and c at t in [0, 1).
inline int32_t Cubic(int32_t a, int32_t b, int32_t c, int32_t d, double t) {
  const double v = b + 0.5 * t * (c - a + t * (2.0 * a - 5.0 * b + 4.0 * c - d + t * (3.0 * (b - c) + d - a)));
  return int32_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

}  // namespace

void TWaveMixer::MixBlock(TDirectSoundWavePlayer* player, void* buffer, int32_t byteCount, bool reverse, bool prefill,
                          bool firstPart, int32_t& bytesWritten, int32_t& frameCount) {
  bytesWritten = byteCount;
  frameCount = byteCount / 4;
  const int32_t frames = std::min(frameCount, WaveMixerBufferFrames);
  if (frames <= 0 || !buffer) return;
  {
    // The store is looked at only under the show-wide access: a closing project frees it
    // under the exclusive one.
    TEngineAccess show(false, kShowLockMs);
    if (!show || !ActiveStore() || abort_.load()) return;
  }
  const int32_t p = PlayerIndex(player);
  const int32_t rate = sampleRate_.load();

  // Steps 1-4: the block's frames and time range.
  std::unique_lock<std::mutex> mix(mixLock_);
  const uint32_t startTick = Tick();
  if (firstPart) {
    std::lock_guard<std::mutex> clock(clockLock_);
    startPosition_ = mixPosition_;
    playerMixTime_[size_t(p)] = double(mixPosition_);
    playerMixFrame_[size_t(p)] = Frames(mixPosition_, rate);
  }
  const double span = double(frames) * double(kBlockUnits) / double(rate);
  playerMixTime_[size_t(p)] += reverse ? -span : span;
  int64_t blockFrame = playerMixFrame_[size_t(p)];
  if (reverse) {
    blockFrame -= frames;
    playerMixFrame_[size_t(p)] = blockFrame;
  } else {
    playerMixFrame_[size_t(p)] = blockFrame + frames;
  }
  const int64_t locate = locateFrame_.load();
  const int64_t outputFrame = reverse ? locate - (blockFrame + frames) : blockFrame - locate;
  mix.unlock();

  // Step 5: a pre-fill waits for the look-ahead of the new position.
  if (transportState_.load() != wpsPlaying || prefill || firstPart) {
    if (prefill) {
      std::unique_lock<std::mutex> events(eventLock_);
      eventChanged_.wait_for(events, std::chrono::milliseconds(kPrefillWaitMs),
                             [&] { return lookAheadDone_ || abort_.load(); });
    }
    if (abort_.load()) return;
  }

  // Step 6: the show-wide read lock, the mix lock again, then the reader manager's lock and
  // the store's; without them the block is silence. The store is found again and used only
  // under the show-wide lock. That lock comes before the mix lock: the user-interface thread
  // takes the mix lock (a locate) while it holds the show exclusively, and must never wait
  // for a player that waits for it.
  TEngineAccess show(false, kShowLockMs);
  TCommandListmanager* store = show ? ActiveStore() : nullptr;
  mix.lock();
  if (abort_.load()) return;
  // The master buffer is shared by every player: it is cleared in the same hold that mixes
  // into it and writes it out, or another player's block would land in this one.
  std::fill_n(masterBuffer_.begin(), size_t(frames) * 2, 0);
  bool hasData = false;
  bool incomplete = false;
  std::array<TMixTrack, WaveMixerAddressCount> tracks;
  {
    std::lock_guard<std::mutex> guard(tracksLock_);
    for (size_t a = 0; a < tracks.size(); ++a)
      tracks[a] = {tracks_[a].WavePlayerNr, tracks_[a].Volume, tracks_[a].Balance, tracks_[a].Muted};
  }
  {
    TStreamingMediaBlock media;
    TCommandStoreAccess access(store, false, kShowLockMs);
    if (access && !media.Refused()) {
      // Step 7: the readers learn the block's range in show time.
      const TKEL_MixFormat format{rate, 2};
      const uint32_t deadline = TStreamingMediaBlock::Deadline(startTick, prefill, blockSizeMS_);
      const int64_t blockStartTime = int64_t(double(blockFrame) * double(kBlockUnits) / double(rate));
      const int64_t blockEndTime = int64_t(double(blockFrame + frames) * double(kBlockUnits) / double(rate)) + 1;
      media.PrepareRange(p, format, abort_, deadline, blockStartTime, blockEndTime);

      // Step 8: every address routed to this player.
      for (int32_t address = 0; address <= TWaveCommand::MaxAddress; ++address) {
        const TMixTrack& track = tracks[size_t(address)];
        if (track.Muted || (track.WavePlayerNr != -1 && track.WavePlayerNr != p)) continue;
        std::fill_n(trackBuffer_.begin(), size_t(frames) * 2, 0);
        bool trackHasData = false;
        TCommandList* list = store->GetCommandList(&TWaveReferenceCommand::ClassDescriptor(), address, false);
        if (list && list->Size() > 0) {
          const int32_t first = std::max(0, list->IndexOfFirstEndAtOrAfter(0, blockStartTime));
          const int32_t last = list->IndexOfTime(blockEndTime);
          for (int32_t i = first; i <= last; ++i) {
            const auto* ref = dynamic_cast<const TWaveReferenceCommand*>(list->At(i));
            if (!ref || ref->IsDeleted() || !ref->GetWaveFile()) continue;
            trackHasData |= MixReference(*ref, track, blockFrame, frames);
          }
        }
        if (!trackHasData) continue;
        hasData = true;
        // Step 10: the address's volume envelope; then into the master.
        ApplyVolumeEnvelope(*store, address, blockFrame, frames);
        for (size_t k = 0; k < size_t(frames) * 2; ++k) masterBuffer_[k] += trackBuffer_[k];
      }

      // Step 11: the media audio of player A's readers.
      media.MixInto(p, masterBuffer_.data(), frames, format, masterGain_.load(), abort_, deadline, hasData,
                    incomplete);
    }
  }
  show.Release();

  // Steps 12-14; an aborted block writes nothing and is not complete.
  if (abort_.load()) {
    mixComplete_.store(false);
    return;
  }
  auto* out = static_cast<int16_t*>(buffer);
  // A block that replaces one never heard (a start from stop pre-fills twice; a resume
  // mixes again from the frames heard) finds the meter and the encoder where it begins.
  if (p == levelPlayer_) SeekLevel(outputFrame);
  const bool encode = p == 0 && lastBit_.Enabled();
  if (encode) {
    lastBit_.SetKeepFrames(int64_t(blockNumber_) * blockSize_ / 4 + frames);
    lastBit_.SeekTo(outputFrame, rate, readBuffer_.data(), WaveMixerBufferFrames);
  }
  WriteOutput(out, frames, reverse, p == levelPlayer_, hasData);
  if (encode) lastBit_.Encode(out, frames, rate);

  // Step 15: a reader still short of its stretch leaves the block incomplete, so the player
  // mixes it again.
  mixComplete_.store(!incomplete && !abort_.load());
  const int32_t took = int32_t(Tick() - startTick);
  lastMixMs_.store(took);
  if (took > longestMixMs_.load()) longestMixMs_.store(took);
}

bool TWaveMixer::MixReference(const TWaveReferenceCommand& command, const TMixTrack& track, int64_t blockFrame,
                              int32_t frameCount) {
  TWaveDatei* file = command.GetWaveFile();
  const int32_t rate = sampleRate_.load();
  const int64_t s = Frames(command.StartTime(), rate);
  const int64_t e = Frames(command.StartTime() + command.Duration(), rate);
  const int64_t fiEnd = Frames(command.StartTime() + command.GetFadeIn(), rate);
  const int64_t foStart = Frames(command.StartTime() + command.Duration() - command.GetFadeOut(), rate);
  const int64_t segFirst = std::max(s, blockFrame);
  const int64_t segEnd = std::min(e, blockFrame + frameCount);
  if (segEnd <= segFirst) return false;

  // Step 9c: the gains of both channels.
  const int64_t master = masterGain_.load();
  int64_t gain[2] = {master * (int64_t(command.GetVolumeL()) * track.Volume / 1024) / 1024,
                     master * (int64_t(command.GetVolumeR()) * track.Volume / 1024) / 1024};
  if (track.Balance > 0) gain[0] -= gain[0] * track.Balance / 100;
  if (track.Balance < 0) gain[1] -= gain[1] * (-track.Balance) / 100;
  const int64_t fiFrames = fiEnd - s;
  const int64_t foFrames = e - foStart;
  const int64_t fiStep = fiFrames / 1024 + 1;
  const int64_t foStep = foFrames / 1024 + 1;

  // One opening of the file for the whole stretch: a reload takes its place only after it,
  // so the block holds the old file's frames or the new one's, never a mixture.
  const auto layout = file->HoldLayout();
  const bool stereo = file->IsStereo();
  const int32_t fileRate = int32_t(file->GetSampleRate());
  const bool resample = fileRate > 0 && fileRate != rate;
  const int64_t playFrom = command.GetPlayFromPosition();
  bool any = false;

  for (int64_t chunk = segFirst; chunk < segEnd; chunk += kChunkFrames) {
    const int32_t count = int32_t(std::min<int64_t>(kChunkFrames, segEnd - chunk));
    // Step 9b: the source frames of this chunk, from absolute positions in the file.
    int64_t srcFirst = playFrom + (chunk - s);
    int64_t srcCount = count;
    if (resample) {
      const int64_t lo = playFrom + (chunk - s) * fileRate / rate;
      const int64_t hi = playFrom + (chunk + count - 1 - s) * fileRate / rate;
      srcFirst = lo - 1;
      srcCount = hi - lo + 4;
    }
    const int64_t readFrom = std::max<int64_t>(0, srcFirst);
    const int64_t skip = readFrom - srcFirst;  // frames before the file's start read as silence
    if (srcFirst + srcCount <= 0 || readFrom > INT32_MAX) continue;
    const int32_t want = int32_t(std::min<int64_t>(srcCount - skip, WaveMixerBufferFrames - skip));
    int16_t* dst = readBuffer_.data() + skip * 2;
    std::fill_n(readBuffer_.begin(), size_t(skip) * 2, int16_t(0));
    const int32_t got = file->ReadFrames(int32_t(readFrom), want, want * (stereo ? 4 : 2), dst);
    if (got <= 0) continue;
    if (!stereo)
      for (int32_t k = got - 1; k >= 0; --k) dst[2 * k + 1] = dst[2 * k] = dst[k];
    const int64_t available = skip + got;  // frames of the read buffer that hold samples
    any = true;

    // Frames [from, to) of this chunk at one gain per channel.
    const auto add = [&](int64_t from, int64_t to, int64_t gl, int64_t gr) {
      int32_t* track = trackBuffer_.data() + (from - blockFrame) * 2;
      if (!resample) {
        to = std::min(to, chunk + available);
        const int16_t* src = readBuffer_.data() + (from - chunk) * 2;
        for (int64_t a = from; a < to; ++a, src += 2, track += 2) {
          track[0] += int32_t(src[0] * gl / 1024);
          track[1] += int32_t(src[1] * gr / 1024);
        }
        return;
      }
      for (int64_t a = from; a < to; ++a, track += 2) {
        const int64_t num = (a - s) * fileRate;
        const int64_t k = playFrom + num / rate - srcFirst;  // index of b in the read buffer
        if (k + 2 >= available) break;
        const double t = double(num % rate) / double(rate);
        const int16_t* b = readBuffer_.data() + k * 2;
        track[0] += int32_t(Cubic(b[-2], b[0], b[2], b[4], t) * gl / 1024);
        track[1] += int32_t(Cubic(b[-1], b[1], b[3], b[5], t) * gr / 1024);
      }
    };
    const int64_t a0 = chunk;
    const int64_t a1 = chunk + count;
    // Steps 9e-9g: the ramps step from the command's start and from the fade-out's start,
    // so a block boundary never moves a step.
    if (fiFrames > 0)
      for (int64_t a = a0; a < std::min(a1, fiEnd);) {
        const int64_t y = a - s;
        const int64_t stepped = y - y % fiStep;
        const int64_t next = std::min({a1, fiEnd, s + stepped + fiStep});
        add(a, next, stepped * gain[0] / fiFrames, stepped * gain[1] / fiFrames);
        a = next;
      }
    const int64_t fullFrom = std::max(a0, fiFrames > 0 ? fiEnd : a0);
    const int64_t fadeOutFrom = std::max(fullFrom, foFrames > 0 ? foStart : a1);
    if (fullFrom < std::min(a1, fadeOutFrom)) add(fullFrom, std::min(a1, fadeOutFrom), gain[0], gain[1]);
    for (int64_t a = fadeOutFrom; a < a1;) {
      const int64_t q = a - foStart;  // frames into the fade-out
      const int64_t stepped = foFrames - (q - q % foStep);
      const int64_t next = std::min(a1, foStart + (q - q % foStep) + foStep);
      add(a, next, stepped * gain[0] / foFrames, stepped * gain[1] / foFrames);
      a = next;
    }
  }
  return any;
}

void TWaveMixer::ApplyVolumeEnvelope(TCommandListmanager& store, int32_t address, int64_t blockFrame,
                                     int32_t frameCount) {
  TCommandList* list = store.GetCommandList(&TWaveVolumeCommand::ClassDescriptor(), address, false);
  if (!list || list->Size() == 0) return;
  const int32_t rate = sampleRate_.load();
  const int32_t size = list->Size();
  const auto point = [&](int32_t i) { return static_cast<const TWaveVolumeCommand*>(list->At(i)); };
  const auto pointFrame = [&](int32_t i) { return Frames(point(i)->StartTime(), rate); };
  const int64_t blockStartTime = int64_t(double(blockFrame) * double(kBlockUnits) / double(rate));
  // The first point after the block's first frame.
  int32_t next = std::max(0, list->IndexOfFirstEndAtOrAfter(0, blockStartTime) - 1);
  while (next < size && pointFrame(next) <= blockFrame) ++next;

  for (int32_t i = 0; i < frameCount;) {
    const int64_t frame = blockFrame + i;
    while (next < size && pointFrame(next) <= frame) ++next;
    int32_t run = frameCount - i;  // frames up to the next point
    if (next < size) run = int32_t(std::min<int64_t>(run, pointFrame(next) - frame));
    const size_t o = size_t(i) * 2;
    if (next == 0 || next == size) {
      // Before the first point its volume holds, after the last one the last's.
      const TWaveVolumeCommand* p = point(next == 0 ? 0 : size - 1);
      const int32_t vl = p->GetVolumeL();
      const int32_t vr = p->GetVolumeR();
      if (vl != 1024 || vr != 1024)
        for (int32_t k = 0; k < run; ++k) {
          trackBuffer_[o + 2 * k] = trackBuffer_[o + 2 * k] * vl / 1024;
          trackBuffer_[o + 2 * k + 1] = trackBuffer_[o + 2 * k + 1] * vr / 1024;
        }
    } else {
      // Between two points the volume moves linearly, stepping from the earlier one.
      const TWaveVolumeCommand* a = point(next - 1);
      const TWaveVolumeCommand* b = point(next);
      const int64_t fa = pointFrame(next - 1);
      const int64_t fb = pointFrame(next);
      const int64_t spanFrames = std::max<int64_t>(1, fb - fa);
      const int64_t step = spanFrames / 1024 + 1;
      for (int32_t k = 0; k < run; ++k) {
        const int64_t at = frame + k;
        const int64_t stepped = at - (at - fa) % step;
        const double frac = double(fb - stepped) / double(spanFrames);
        const int32_t vl = int32_t(frac * (a->GetVolumeL() - b->GetVolumeL()) + b->GetVolumeL());
        const int32_t vr = int32_t(frac * (a->GetVolumeR() - b->GetVolumeR()) + b->GetVolumeR());
        trackBuffer_[o + 2 * k] = trackBuffer_[o + 2 * k] * vl / 1024;
        trackBuffer_[o + 2 * k + 1] = trackBuffer_[o + 2 * k + 1] * vr / 1024;
      }
    }
    i += std::max(1, run);
  }
}

void TWaveMixer::WriteOutput(int16_t* out, int32_t frameCount, bool reverse, bool levelPlayer, bool hasData) {
  if (!hasData) {
    std::memset(out, 0, size_t(frameCount) * 4);
    if (levelPlayer) AdvanceLevel(frameCount);
    return;
  }
  for (int32_t i = 0; i < frameCount; ++i) {
    const int32_t m = reverse ? frameCount - 1 - i : i;
    const int32_t l = masterBuffer_[size_t(2 * m)];
    const int32_t r = masterBuffer_[size_t(2 * m + 1)];
    out[2 * i] = int16_t(std::clamp(l, -32767, 32767));
    out[2 * i + 1] = int16_t(std::clamp(r, -32767, 32767));
    if (levelPlayer) {
      // The size of each sum: a negative peak shows as well as a positive one.
      runningPeakL_ = std::max(runningPeakL_, std::abs(l));
      runningPeakR_ = std::max(runningPeakR_, std::abs(r));
      AdvanceLevel(1);
    }
  }
}

void TWaveMixer::SeekLevel(int64_t frame) {
  if (frame == levelFramesWritten_ || frame < 0) return;
  const int32_t perEntry = std::max(1, framesPerLevelEntry_);
  levelWrite_.store(int32_t(frame / perEntry % WaveMixerLevelEntries), std::memory_order_release);
  levelFrameCounter_ = int32_t(frame % perEntry);
  runningPeakL_ = 0;
  runningPeakR_ = 0;
  levelFramesWritten_ = frame;
}

void TWaveMixer::AdvanceLevel(int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    if (++levelFrameCounter_ < framesPerLevelEntry_) continue;
    levelFrameCounter_ = 0;
    const int32_t w = levelWrite_.load(std::memory_order_relaxed);
    levelL_[size_t(w)].store(runningPeakL_, std::memory_order_relaxed);
    levelR_[size_t(w)].store(runningPeakR_, std::memory_order_relaxed);
    levelWrite_.store((w + 1) % WaveMixerLevelEntries, std::memory_order_release);
    runningPeakL_ = 0;
    runningPeakR_ = 0;
  }
  levelFramesWritten_ += frames;
}
