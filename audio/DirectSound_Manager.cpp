/*
 * Streams mixed audio to sound devices: a player holds a ring buffer of blocks on one device and a
 * thread that refills it, while the manager owns the devices, opens them on first need and closes
 * them when idle. A set refill_ wakes Execute, which calls Fill; Fill gets each block from fill_
 * or the mixer and writes it to the ring. A player takes fillLock_ before bufferLock_, and both
 * before the manager's lock; replacing the buffer needs the first two, so a fill can't lose it
 * midway. Format, block and device settings change only while the player is stopped.
 */
#include "audio/DirectSound_Manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "audio/WaveMixer.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "platform/WaveAudio.h"
#include "project/ProjektSettings.h"
#include "platform/ThreadName.h"

namespace {

constexpr const char* kSoundLogSource = "DirectSound_Manager";

int32_t ClampTo(int64_t v, int64_t lo, int64_t hi) { return int32_t(std::min(hi, std::max(lo, v))); }

uint64_t SteadyMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// Hundredths of a dB for a volume of 0..100.
int32_t VolumeToHundredthsDb(int32_t volume) {
  // Zero has no logarithm, so silence gets the lowest volume directly. Otherwise 100 gives 0, 50
  // gives 2000 * log10(0.5) = -602 and 10 gives -2000.
  if (volume <= 0) return platform::TSoundBuffer::MinVolume;
  const long db = std::lround(2000.0 * std::log10(double(volume) / 100.0));
  return ClampTo(db, platform::TSoundBuffer::MinVolume, 0);
}

}  // namespace

// =======================================================================================
// The player

TDirectSoundStreamPlayer::TDirectSoundStreamPlayer(TDirectSoundManager& manager, int32_t number, std::string name)
    : TDirectSoundWavePlayer(std::move(name)), manager_(manager), number_(number) {
  // The format comes first, because SetBlockSize needs the frame size from it. The thread starts
  // last, when the player is registered and what Execute reads is set up.
  format_.SampleRate = 44100;
  format_.Channels = 2;
  blockSize_ = SetBlockSize(blockSize_);
  manager_.RegisterPlayer(this);
  SetEnabled(true);
  thread_ = std::thread([this] { platform::NameThisThread("sound manager"); Execute(); });
}

TDirectSoundStreamPlayer::~TDirectSoundStreamPlayer() {
  ready_.store(false);
  // Set before refill_, so that the thread wakes from its wait of up to 10 s and finds the flag at
  // once. The buffer goes only after the join, when the thread can no longer be filling it.
  terminated_.store(true);
  refill_.Set();
  if (thread_.joinable()) thread_.join();
  manager_.UnregisterPlayer(this);
  ReleaseBuffer();
}

// ---- Settings ----

bool TDirectSoundStreamPlayer::ChosenDeviceReady() const { return manager_.IsDeviceReady(device_); }

// While the player isn't stopped this changes nothing and returns the rate in force, so a caller
// learns from the result what it got. The other setters that return a value work the same way.
int32_t TDirectSoundStreamPlayer::SetSampleRate(int32_t rate) {
  if (state_.load() != wpsStopped) return format_.SampleRate;
  rate = ClampTo(rate, 11025, 48000);
  if (rate != format_.SampleRate) {
    {
      std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
      // A block size set in milliseconds means another byte count at the new rate: 100 ms with
      // 4-byte frames is 17640 bytes at 44100 and 19200 at 48000. The SetBlockSize call below
      // works it out anew.
      format_.SampleRate = rate;
    }
    // Outside the buffer lock: a rebuild takes the fill lock first.
    SetBlockSize(blockSize_);
    if (ready_.load()) BuildBuffer(onFallback_);
  }
  return format_.SampleRate;
}

int32_t TDirectSoundStreamPlayer::SetChannels(int32_t channels) {
  if (state_.load() != wpsStopped) return format_.Channels;
  channels = channels <= 1 ? 1 : 2;
  if (channels != format_.Channels) {
    {
      std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
      format_.Channels = channels;
    }
    // Outside the buffer lock: a rebuild takes the fill lock first.
    SetBlockSize(blockSize_);
    if (ready_.load()) BuildBuffer(onFallback_);
  }
  return format_.Channels;
}

int32_t TDirectSoundStreamPlayer::SetBlockNumber(int32_t count) {
  if (state_.load() != wpsStopped) return blockNumber_;
  count = ClampTo(count, 2, 20);
  if (count != blockNumber_) {
    {
      std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
      blockNumber_ = count;
    }
    if (ready_.load()) BuildBuffer(onFallback_);
  }
  return blockNumber_;
}

int32_t TDirectSoundStreamPlayer::SetBlockSize(int32_t bytes) {
  if (state_.load() != wpsStopped) return blockSize_;
  const int32_t align = format_.BlockAlign();
  // A length in milliseconds overrides the bytes passed in. The division rounds down to whole
  // frames: 75 ms at 44100 with 4-byte frames is 13230 bytes, thus 3307 frames, thus 13228 bytes.
  if (blockSizeMS_ > 0) bytes = align * int32_t(int64_t(blockSizeMS_) * format_.SampleRate * align / 1000 / align);
  bytes = ClampTo(bytes, 4800, 3840000);
  if (bytes != blockSize_) {
    {
      std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
      blockSize_ = bytes;
    }
    if (ready_.load()) BuildBuffer(onFallback_);
  }
  return blockSize_;
}

int32_t TDirectSoundStreamPlayer::SetBlockSizeMS(int32_t ms) {
  if (state_.load() != wpsStopped) return blockSizeMS_;
  if (ms < 0) ms = 0;                   // the byte size governs
  else if (ms < 50) ms = 50;
  else if (ms > 5000) ms = 5000;
  blockSizeMS_ = ms;
  SetBlockSize(blockSize_);
  return blockSizeMS_;
}

void TDirectSoundStreamPlayer::SetDevice(int32_t device) {
  if (state_.load() != wpsStopped) return;
  const int32_t count = manager_.DeviceCount();
  if (device < 0) {
    statusText_ = "-1: OFF";
  } else if (device >= count) {
    statusText_ = " " + std::to_string(device) + ": not existing (No sound-driver with ID: " + std::to_string(device) + ")";
  } else if (manager_.IsDeviceReady(device)) {
    TDirectSoundDeviceDescr descr;
    manager_.GetDeviceDescr(device, descr);
    statusText_ = " " + std::to_string(device) + ": " + descr.Description;
  } else {
    statusText_ = " " + std::to_string(device) + ": not working (Wrong capabilities)";
  }
  if (device != device_) {
    {
      std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
      device_ = device;
    }
    // No fallback here: a chosen device that can't play leaves the player without a buffer, and
    // SetState asks for the null output later, when playback is wanted.
    BuildBuffer(false);
  }
}

bool TDirectSoundStreamPlayer::Configure(int32_t device, int32_t channels, int32_t sampleRate) {
  if (ready_.load() && device == device_ && (channels <= 1 ? 1 : 2) == format_.Channels && sampleRate >= 0 &&
      sampleRate == format_.SampleRate)
    return true;
  // While disabled, the setters change their values without making a buffer; the one build comes
  // with SetEnabled(true), when the format is complete.
  SetEnabled(false);
  SetDevice(device);
  SetChannels(channels);
  SetSampleRate(sampleRate);
  SetEnabled(true);
  return true;
}

void TDirectSoundStreamPlayer::SetEnabled(bool enabled) {
  if (enabled_.exchange(enabled) == enabled) return;
  if (enabled)
    BuildBuffer(false);
  else
    ReleaseBuffer();
}

// ---- Buffer ----

void TDirectSoundStreamPlayer::BuildBuffer(bool fallback) {
  std::lock_guard<std::recursive_mutex> fill(fillLock_);
  std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
  BuildBufferLocked(fallback);
}

void TDirectSoundStreamPlayer::BuildBufferLocked(bool fallback) {
  // The old buffer goes first and ready_ with it, so each early return below leaves a player
  // without a buffer. The cleared ready_ also keeps SetBlockSize from starting another build from
  // in here.
  ReleaseBufferLocked();
  // Step 1: an enabled player on a ready device; a used player whose device is off or
  // unusable plays on the null device, so that the show is still timed by its frames.
  if (!enabled_.load()) return;
  int32_t index = device_;
  platform::TSoundDevice* device = nullptr;
  if (manager_.IsDeviceReady(index)) device = manager_.GetDevice(index);
  if (!device && fallback && manager_.IsDeviceReady(manager_.NullDeviceIndex())) {
    index = manager_.NullDeviceIndex();
    device = manager_.GetDevice(index);
    WriteLogLine(Name() + ": device " + std::to_string(device_) + " does not play; it plays on the null output", true,
                 kSoundLogSource);
  }
  if (!device) return;
  // Steps 2 and 3: at least 150 ms in all, at most 268,435,455 bytes.
  if (blockSizeMS_ > 0 && blockSizeMS_ * blockNumber_ < 150) {
    // Two blocks of 50 ms make only 100 ms, so they become 75 ms each; SetBlockSize then turns the
    // new length into bytes.
    blockSizeMS_ = 150 / blockNumber_;
    SetBlockSize(blockSize_);
  }
  int64_t total = int64_t(blockNumber_) * blockSize_;
  if (total > 268435455) blockSize_ = 268435455 / blockNumber_;
  if (total < 4) blockSize_ = 4;
  const int32_t align = format_.BlockAlign();
  const int32_t blockBytes = std::max(align, blockSize_ / align * align);
  // Steps 4-7.
  auto made = std::make_unique<platform::TSoundBuffer>(format_, blockBytes, blockNumber_, &refill_);
  // The new buffer stays in the local until a device accepts it, so a refusal leaves buffer_ empty
  // and the player not ready.
  if (!device->Attach(made.get())) {
    if (!fallback || index == manager_.NullDeviceIndex()) return;
    index = manager_.NullDeviceIndex();
    device = manager_.GetDevice(index);
    if (!device || !device->Attach(made.get())) return;
    WriteLogLine(Name() + ": device " + std::to_string(device_) + " refused the buffer; it plays on the null output",
                 true, kSoundLogSource);
  }
  scratch_.assign(size_t(blockBytes), 0);
  buffer_ = std::move(made);
  bufferDevice_ = device;
  onFallback_ = index != device_;
  playingDevice_.store(index);
  ApplyRate();
  ApplyVolume();
  // Set last: SetState and the thread take a true ready_ to mean that buffer, device, scratch
  // space, rate and volume are in place.
  ready_.store(true);
}

void TDirectSoundStreamPlayer::ReleaseBuffer() {
  std::lock_guard<std::recursive_mutex> fill(fillLock_);
  std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
  ReleaseBufferLocked();
}

void TDirectSoundStreamPlayer::ReleaseBufferLocked() {
  ready_.store(false);
  refill_.Reset();
  // Detach comes before the reset, because Attach gave the device a bare pointer to this buffer.
  if (buffer_) {
    buffer_->Stop();
    if (bufferDevice_) bufferDevice_->Detach(buffer_.get());
  }
  buffer_.reset();
  bufferDevice_ = nullptr;
  playingDevice_.store(-1);
  onFallback_ = false;
}

bool TDirectSoundStreamPlayer::IsPlaying() const {
  std::lock_guard<std::recursive_mutex> buffer(const_cast<std::recursive_mutex&>(bufferLock_));
  return buffer_ && buffer_->IsPlaying();
}

// ---- Rate, volume, position ----

int64_t TDirectSoundStreamPlayer::FrequencyForRate(float& rate) const {
  const int32_t sampleRate = format_.SampleRate;
  if (!ready_.load()) return std::llround(double(sampleRate) * rate);
  int64_t f = std::llabs(std::llround(double(sampleRate) * rate));
  int64_t lo = platform::TSoundBuffer::MinFrequency, hi = platform::TSoundBuffer::MaxFrequency;
  if (platform::TSoundDevice* device = manager_.GetDevice(playingDevice_.load())) {
    lo = device->MinFrequency();
    hi = device->MaxFrequency();
    if (lo >= hi) {
      lo = 1000;
      hi = 100000;
    }
  }
  // The caller's rate is corrected along with the frequency and keeps its sign: in a range of 1000
  // to 100000, rate -3 at 44100 asks for 132300, gets 100000 and comes back as about -2.27.
  if (f < lo || f > hi) {
    f = f < lo ? lo : hi;
    rate = float(rate < 0 ? -double(f) / sampleRate : double(f) / sampleRate);
  }
  return f;
}

void TDirectSoundStreamPlayer::SetRate(float rate) {
  rate_.store(rate);
  std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
  ApplyRate();
}

void TDirectSoundStreamPlayer::ApplyRate() {
  if (!buffer_) return;
  // A copy, so a cut made for this device's range doesn't alter rate_, and a later buffer starts
  // from the full request. The buffer gets only the size of the rate; Execute turns the sign into
  // the reverse flag for the fill.
  float rate = rate_.load();
  const int64_t f = FrequencyForRate(rate);
  buffer_->SetFrequency(uint32_t(std::llabs(f)));
}

void TDirectSoundStreamPlayer::SetVolume(int32_t volume) {
  volume_.store(ClampTo(volume, 0, 100));
  std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
  ApplyVolume();
}

void TDirectSoundStreamPlayer::ApplyVolume() {
  if (buffer_) buffer_->SetVolume(VolumeToHundredthsDb(volume_.load()));
}

int64_t TDirectSoundStreamPlayer::PlayedFrames() const {
  std::lock_guard<std::mutex> position(positionLock_);
  // Paused, the buffer holds still where its output stopped.
  if (ready_.load() && state_.load() != wpsStopped) {
    // Only tried, for two reasons: the caller isn't held up by a rebuild, and StopAndRewind takes
    // positionLock_ while it holds bufferLock_, the reverse of the order here, so waiting could
    // block both threads for good.
    std::unique_lock<std::recursive_mutex> buffer(const_cast<std::recursive_mutex&>(bufferLock_), std::try_to_lock);
    // A rebuild in progress leaves the last value.
    if (buffer.owns_lock() && buffer_)
      lastPlayed_ = bufferDevice_ ? buffer_->PlayedFramesAt(bufferDevice_->NowNs()) : buffer_->PlayedFrames();
  }
  return lastPlayed_;
}

void TDirectSoundStreamPlayer::UpdatePosition() {
  int64_t played = 0;
  {
    std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
    if (!buffer_) return;
    played = buffer_->PlayedFrames() * format_.BlockAlign();
  }
  // Bytes written but not yet played. Zero means the device has caught up with the fill, and each
  // update that finds it so counts as an underrun.
  const int64_t ahead = std::max<int64_t>(0, written_.load() - played);
  bytesAhead_.store(ahead);
  if (ahead < lowestAhead_.load()) lowestAhead_.store(ahead);
  if (ahead == 0) underruns_.fetch_add(1);
}

void TDirectSoundStreamPlayer::Wake() {
  const uint8_t state = state_.load();
  if (state == wpsPaused || state == wpsPlaying) refill_.Set();
}

// ---- Stop, fill, thread ----

namespace {
std::mutex gRetryClockLock;
std::function<uint64_t()> gRetryClock;

uint64_t RetryClockMs() {
  // The clock is called under the lock, so SetRetryClock can't replace it in mid-call; a clock
  // must therefore not call SetRetryClock itself.
  std::lock_guard lock(gRetryClockLock);
  return gRetryClock ? gRetryClock() : SteadyMs();
}
}  // namespace

void TDirectSoundStreamPlayer::SetRetryClock(std::function<uint64_t()> clock) {
  std::lock_guard lock(gRetryClockLock);
  gRetryClock = std::move(clock);
}

// Tries done at least once and then again after each short sleep, until it succeeds or the time is
// up; a false result has already been logged. StopAndRewind holds both its locks for the whole
// wait, so done must not depend on a thread that needs them.
bool TDirectSoundStreamPlayer::Retry(const char* what, const std::function<bool()>& done) {
  const uint64_t start = RetryClockMs();
  while (!done()) {
    if (RetryClockMs() - start >= RetryLimitMs) {
      WriteLogLine(Name() + ": " + what + " did not take effect within 10 s", true, kSoundLogSource);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Puts the device position, the write offset and the byte counters back to the start together,
// since Fill works out the free space from their difference. With refillNeeded set, the next start
// fills the buffer afresh.
void TDirectSoundStreamPlayer::StopAndRewind(bool refillNeeded) {
  std::lock_guard<std::recursive_mutex> fill(fillLock_);
  std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
  if (buffer_) {
    Retry("stop", [&] {
      buffer_->Stop();
      return !buffer_->IsPlaying();
    });
    buffer_->Rewind();
  }
  {
    std::lock_guard<std::mutex> position(positionLock_);
    lastPlayed_ = 0;
  }
  writeOffset_ = 0;
  written_.store(0);
  underruns_.store(0);
  if (refillNeeded) refillNeeded_.store(true);
}

bool TDirectSoundStreamPlayer::FillBlock(bool prefill, bool firstPart, bool reverse) {
  const int32_t bytes = buffer_->BlockBytes();
  // Starts from zeros, so what the source doesn't write stays silent. With neither fill_ nor a
  // mixer the whole block is silence and counts as complete.
  std::memset(scratch_.data(), 0, scratch_.size());
  bool complete = true;
  if (fill_) {
    complete = fill_(scratch_.data(), bytes, reverse, prefill, firstPart);
  } else if (TWaveMixer* mixer = FillOwner()) {
    int32_t bytesWritten = 0, frames = 0;
    mixer->MixBlock(this, scratch_.data(), bytes, reverse, prefill, firstPart, bytesWritten, frames);
    complete = mixer->MixComplete();
  }
  buffer_->Write(writeOffset_, scratch_.data(), bytes);
  // Wraps at the end of the ring: with 4 blocks of 8820 bytes, the offset after the last one is
  // 26460 + 8820 = 35280, which becomes 0.
  writeOffset_ = int32_t((int64_t(writeOffset_) + bytes) % buffer_->SizeBytes());
  written_.fetch_add(bytes);
  return complete;
}

bool TDirectSoundStreamPlayer::Fill(bool prefill, bool reverse) {
  std::lock_guard<std::recursive_mutex> fill(fillLock_);
  // True without a buffer, so that Execute sets prefillDone_ and PrefillAndWait doesn't sit out
  // its time for a fill that can't happen.
  if (!ready_.load() || !buffer_) return true;
  // Step 2: a lost buffer is restored (on the null device when its own failed) and
  // filled from the start.
  {
    std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
    if (buffer_->IsLost()) {
      if (bufferDevice_ && bufferDevice_->Failed()) {
        WriteLogLine(Name() + ": its sound device failed", true, kSoundLogSource);
        BuildBufferLocked(true);
        if (!buffer_) return true;
      } else {
        buffer_->Restore();
      }
      refillNeeded_.store(true);
      prefill = true;
    }
  }
  const bool playing = state_.load() == wpsPlaying;
  bool complete = true;
  if (prefill) {
    // Step 3.
    ++prefillCount_;
    // An incomplete block normally ends the prefill, and Execute tries again. While playing, or
    // after more than InsistAfterPrefills attempts in a row, the whole ring is filled regardless,
    // so a slow source can't hold up the start for ever.
    const bool insisting = playing || prefillCount_ > InsistAfterPrefills;
    StopAndRewind(false);
    for (int32_t b = 0; b < buffer_->BlockCount() && (insisting || complete); ++b)
      complete = FillBlock(true, b == 0, reverse) && complete;
    bytesAhead_.store(written_.load());
    lowestAhead_.store(written_.load());
    if (!complete && !insisting) return false;
    refillNeeded_.store(false);
    if (state_.load() == wpsPlaying) buffer_->Play(true);
    return true;
  }
  // Step 4: refill the blocks the device has passed.
  prefillCount_ = 0;
  UpdatePosition();
  const uint64_t start = SteadyMs();
  while (state_.load() == wpsPlaying && SteadyMs() - start < RefillLimitMs) {
    // Free space is the ring less what the device hasn't consumed. With all of 35280 bytes written
    // and 1000 frames of 4 bytes consumed, 4000 bytes are free; that is less than a block of 8820,
    // so the loop ends. When bytesAhead_ is 0, a block is written all the same.
    const int64_t free = buffer_->SizeBytes() - (written_.load() - buffer_->ConsumedFrames() * format_.BlockAlign());
    if (bytesAhead_.load() > 0 && free < buffer_->BlockBytes()) break;
    complete = FillBlock(false, false, reverse) && complete;
    UpdatePosition();
    // Restarts a buffer that has stopped although the player is playing. During a state change it
    // keeps out, or it could undo the stop SetState is waiting for.
    if (!stateChanging_.load() && !buffer_->IsPlaying() && !buffer_->IsLost()) buffer_->Play(true);
  }
  return complete;
}

void TDirectSoundStreamPlayer::Execute() {
  while (!terminated_.load()) {
    if (!refill_.Wait(10000)) continue;
    if (terminated_.load()) break;
    filling_.store(true);
    // Cleared before the state is read, so a signal that arrives during the fill stays set and
    // brings the loop round once more.
    refill_.Reset();
    const uint8_t state = state_.load();
    if (ready_.load() && (state == wpsPaused || state == wpsPlaying)) {
      const bool reverse = rate_.load() < 0;
      if (state == wpsPaused || refillNeeded_.load()) {
        if (Fill(true, reverse)) {
          refillNeeded_.store(false);
          prefillDone_.Set();
        } else {
          refillNeeded_.store(true);
          refill_.Set();  // again
        }
      } else if (Fill(false, reverse)) {
        prefillDone_.Set();
      }
    }
    filling_.store(false);
    if (refill_.IsSet()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The player's thread does the filling; this asks for it and waits at most PrefillWaitMs. The
// state becomes paused first, because Execute does nothing for a stopped player, and prefillDone_
// is cleared before refill_ is set, so a quick fill isn't missed. A timeout isn't reported, and
// the caller goes on.
bool TDirectSoundStreamPlayer::PrefillAndWait() {
  state_.store(wpsPaused);
  refillNeeded_.store(true);
  prefillDone_.Reset();
  refill_.Set();
  prefillDone_.Wait(PrefillWaitMs);
  return true;
}

void TDirectSoundStreamPlayer::SetState(uint8_t state) {
  if (state < wpsStopped || state > wpsPlaying) return;
  // A change that arrives during another one is dropped, not queued. TEnd below clears the flag on
  // each way out.
  if (stateChanging_.exchange(true)) return;
  struct TEnd {
    std::atomic<bool>& Flag;
    ~TEnd() { Flag.store(false); }
  } end{stateChanging_};
  if (state != wpsStopped && !ready_.load()) BuildBuffer(true);
  if (!ready_.load()) {
    // With no device to be had, not even the null output, the state is still recorded and the
    // player stays silent.
    state_.store(state);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
    if (buffer_ && buffer_->IsLost() && !(bufferDevice_ && bufferDevice_->Failed())) {
      buffer_->Restore();
      refillNeeded_.store(true);
    }
  }
  const uint8_t current = state_.load();
  if (state != current) {
    const auto stopBuffer = [&] {
      return Retry("stop", [&] {
        std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
        if (!buffer_) return true;
        buffer_->Stop();
        return !buffer_->IsPlaying();
      });
    };
    if (state == wpsPaused) {
      if (current == wpsStopped)
        PrefillAndWait();
      else if (!stopBuffer())
        return;
    } else if (state == wpsPlaying) {
      // Resuming from pause plays on with the blocks already in the buffer, unless refillNeeded_
      // says that they no longer count.
      if (current == wpsStopped || refillNeeded_.load()) {
        if (!stopBuffer()) return;
        PrefillAndWait();
      }
      state_.store(wpsPlaying);
      const bool playing = Retry("play", [&] {
        std::lock_guard<std::recursive_mutex> buffer(bufferLock_);
        if (!buffer_ || buffer_->IsLost()) return false;
        buffer_->Play(true);
        return buffer_->IsPlaying();
      });
      if (!playing) {
        // A player that came from stopped has been through its prefill by now, so it is left
        // paused and not stopped.
        state_.store(current == wpsStopped ? uint8_t(wpsPaused) : current);
        return;
      }
    } else {
      StopAndRewind(true);
    }
  }
  state_.store(state);
}

// =======================================================================================
// The manager

TDirectSoundManager::TDirectSoundManager(TPlayerFactory factory) : factory_(std::move(factory)) {}

TDirectSoundManager::TDirectSoundManager(const platform::TSoundDeviceOptions& options) : streaming_(true) {
  devices_ = platform::EnumerateSoundDevices(options);
  usable_.assign(devices_.size(), 0);
  for (size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i]->Module() == "null") nullIndex_ = int32_t(i);
  // The wave editor plays and records on the same devices, numbered alike.
  inputs_ = platform::EnumerateSoundInputDevices(options);
  std::vector<platform::TSoundInputDevice*> inputs;
  for (auto& d : devices_) waveOutputs_.push_back(d.get());
  for (auto& d : inputs_) inputs.push_back(d.get());
  platform::SetWaveDevices(waveOutputs_, std::move(inputs));
}

TDirectSoundManager::~TDirectSoundManager() {
  // The wave editor's device list holds the same objects by bare pointer, so they are withdrawn
  // there before devices_ frees them.
  if (streaming_) platform::ClearWaveDevices(waveOutputs_);
  ReleaseDevices();
  devices_.clear();
}

bool TDirectSoundManager::HoldsPlayer(int64_t device) {
  // A device of -1 asks about them all. A player that fell back counts for the null device, where
  // its buffer is, and not for the device it was set to.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  for (TDirectSoundStreamPlayer* player : players_)
    if (player->HasBuffer() && (device == -1 || player->PlayingDevice() == device)) return true;
  return false;
}

std::unique_ptr<TDirectSoundWavePlayer> TDirectSoundManager::CreatePlayer(const std::string& name) {
  if (factory_) return factory_(name);
  if (streaming_) {
    int32_t number;
    {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      number = nextNumber_++;
    }
    // Made outside the lock, because the constructor takes the player's own locks, which have to
    // come before the manager's.
    return std::make_unique<TDirectSoundStreamPlayer>(*this, number, name);
  }
  auto player = std::make_unique<TScriptedWavePlayer>(name);
  player->pace = [] { return GetMasterTickMS(); };
  return player;
}

bool TDirectSoundManager::OpenDevices() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (open_.load()) return true;
  for (size_t i = 0; i < devices_.size(); ++i) {
    // Each device is tried once per opening; one that fails stays unusable until ReleaseDevices
    // has cleared open_ and the devices are opened again.
    usable_[i] = devices_[i]->Open() ? 1 : 0;
    if (!usable_[i]) WriteLogLine("Sound device " + std::to_string(i) + " (" + devices_[i]->Description() + ") does not open",
                                  true, kSoundLogSource);
  }
  open_.store(true);
  return true;
}

bool TDirectSoundManager::IsDeviceUsable(int32_t index) const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return index >= 0 && index < int32_t(devices_.size()) && usable_[size_t(index)] && !devices_[size_t(index)]->Failed();
}

bool TDirectSoundManager::IsDeviceReady(int32_t index) {
  if (index < 0 || index >= int32_t(devices_.size())) return false;
  OpenDevices();
  return IsDeviceUsable(index);
}

platform::TSoundDevice* TDirectSoundManager::GetDevice(int32_t index) const {
  return index >= 0 && index < int32_t(devices_.size()) ? devices_[size_t(index)].get() : nullptr;
}

void TDirectSoundManager::GetDeviceDescr(int32_t index, TDirectSoundDeviceDescr& descr) const {
  if (platform::TSoundDevice* device = GetDevice(index)) {
    descr.Description = device->Description();
    descr.Module = device->Module();
  }
}

TDirectSoundWavePlayer* TDirectSoundManager::GetWavePlayer(int32_t index) const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  for (TDirectSoundStreamPlayer* player : players_)
    if (player->Number() == index) return player;
  return nullptr;
}

void TDirectSoundManager::RegisterPlayer(TDirectSoundStreamPlayer* player) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  players_.push_back(player);
}

void TDirectSoundManager::UnregisterPlayer(TDirectSoundStreamPlayer* player) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  players_.erase(std::remove(players_.begin(), players_.end(), player), players_.end());
}

void TDirectSoundManager::SetCooperativeWindow(void* window) {
  ReleaseDevices();
  window_ = window;
}

void TDirectSoundManager::ReleaseDevices() {
  std::vector<TDirectSoundStreamPlayer*> players;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    open_.store(false);
    players = players_;
  }
  // The players' locks come before the manager's, so they release outside it.
  for (TDirectSoundStreamPlayer* player : players) player->ReleaseBuffer();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  for (size_t i = 0; i < devices_.size(); ++i) {
    // A device the wave editor plays on stays open for it.
    if (platform::WaveOutHandlesOn(devices_[i].get()) == 0) devices_[i]->Close();
    // Closed or not, the device counts as unusable until OpenDevices runs again, which happens
    // when a player next builds a buffer.
    usable_[i] = 0;
  }
}

void TDirectSoundManager::SetIdleConditions(std::function<bool()> engineStopped, std::function<bool()> fullScreen) {
  engineStopped_ = std::move(engineStopped);
  fullScreen_ = std::move(fullScreen);
}

void TDirectSoundManager::IdleTick(uint32_t nowMs) {
  // The signed difference survives the wrap of the 32-bit clock: with the next check due at 5 and
  // nowMs at 4294967290 it is -11, so it is still too early.
  if (idleChecked_ && int32_t(nowMs - nextIdleCheck_) < 0) return;
  idleChecked_ = true;
  nextIdleCheck_ = nowMs + IdleCheckMs;
  if (!open_.load() || int32_t(nowMs - releaseNotBefore_) < 0) return;
  bool stopped = true, fullScreen = false;
  if (engineStopped_) {
    stopped = engineStopped_();
  } else if (const TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    stopped = engine->TransportState() == TransportStop;
  }
  if (fullScreen_) {
    fullScreen = fullScreen_();
  } else if (const TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    if (auto* settings = dynamic_cast<ILumaGRIDProjectSettings*>(engine->LumaGRIDManager()))
      fullScreen = settings->FullScreen();
  }
  if (!stopped || fullScreen) return;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    for (TDirectSoundStreamPlayer* player : players_)
      if (player->GetState() != wpsStopped) {
        // A busy player puts the release off by ReleaseAfterMs, so the devices also stay open for
        // a while after the last stop.
        releaseNotBefore_ = nowMs + ReleaseAfterMs;
        return;
      }
  }
  // Called once the block above has given up lock_, since ReleaseDevices takes the players' locks,
  // which must not be taken under it.
  ReleaseDevices();
}
