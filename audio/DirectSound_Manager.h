#pragma once
// The sound devices and the wave players. TDirectSoundWavePlayer is the player as the
// mixer sees it; TDirectSoundStreamPlayer streams into a ring buffer on one sound device
// (platform/SoundDevices.h), TScriptedWavePlayer answers at once and plays nothing (mixer
// tests). A player fills its buffer through its owner's MixBlock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/SoundBuffer.h"
#include "platform/SoundDevices.h"
#include "project/OutputManagerInterfaces.h"

class TDirectSoundManager;

class TWaveMixer;

// Player states, as the transport counts them.
enum TWavePlayerState : uint8_t { wpsStopped = 1, wpsPaused = 2, wpsPlaying = 3 };

class TDirectSoundWavePlayer {
 public:
  explicit TDirectSoundWavePlayer(std::string name) : name_(std::move(name)) {}
  virtual ~TDirectSoundWavePlayer() = default;
  TDirectSoundWavePlayer(const TDirectSoundWavePlayer&) = delete;
  TDirectSoundWavePlayer& operator=(const TDirectSoundWavePlayer&) = delete;

  const std::string& Name() const { return name_; }
  void SetFillOwner(TWaveMixer* owner) { owner_ = owner; }
  TWaveMixer* FillOwner() const { return owner_; }

  // Buffer settings, taken only while stopped; each returns the value the player keeps.
  virtual int32_t SetSampleRate(int32_t rate) = 0;
  virtual int32_t SetBlockSize(int32_t bytes) = 0;
  virtual int32_t SetBlockNumber(int32_t count) = 0;
  virtual int32_t SetBlockSizeMS(int32_t ms) = 0;
  virtual void SetDevice(int32_t device) = 0;
  virtual int32_t GetDevice() const = 0;
  virtual bool Configure(int32_t device, int32_t channels, int32_t sampleRate) = 0;
  virtual void SetEnabled(bool enabled) = 0;

  // Pause from stop pre-fills the whole buffer.
  virtual void SetState(uint8_t state) = 0;
  virtual uint8_t GetState() const = 0;
  virtual bool HasBuffer() const = 0;
  virtual int64_t PlayedFrames() const = 0;
  // Limits rate in place to what the device plays; the rate it then plays at.
  virtual void ClampRate(float& rate) = 0;
  virtual void SetRate(float rate) = 0;
  virtual float GetRate() const = 0;
  virtual void SetVolume(int32_t volume) = 0;  // 0..100
  // Mixes the whole buffer again from the mixer's position, at the next wake.
  virtual void RefillFromStart() = 0;
  virtual void Wake() = 0;
  virtual int32_t UnderrunCount() const = 0;
  virtual int64_t BytesAhead() const = 0;
  virtual int64_t MinBytesAheadSinceTransport() const = 0;

 private:
  std::string name_;
  TWaveMixer* owner_ = nullptr;
};

// A player that does what it is told at once, with answers a test (or a machine without
// sound output) sets.
class TScriptedWavePlayer : public TDirectSoundWavePlayer {
 public:
  using TDirectSoundWavePlayer::TDirectSoundWavePlayer;

  int32_t SetSampleRate(int32_t rate) override { return sampleRate = state == wpsStopped ? rate : sampleRate; }
  int32_t SetBlockSize(int32_t bytes) override { return blockSize = state == wpsStopped ? bytes : blockSize; }
  int32_t SetBlockNumber(int32_t count) override { return blockNumber = state == wpsStopped ? count : blockNumber; }
  int32_t SetBlockSizeMS(int32_t ms) override { return blockSizeMS = state == wpsStopped ? ms : blockSizeMS; }
  void SetDevice(int32_t d) override { device = d; }
  int32_t GetDevice() const override { return device; }
  bool Configure(int32_t d, int32_t, int32_t rate) override {
    device = d;
    sampleRate = rate;
    ++configureCount;
    return true;
  }
  void SetEnabled(bool e) override { enabled = e; }
  void SetState(uint8_t s) override {
    if (s == wpsPaused && refusePause) return;
    if (pace) {
      playedFrames = PlayedFrames();
      paceStart = pace();
    }
    state = s;
    if (s == wpsStopped) playedFrames = 0;
  }
  uint8_t GetState() const override { return state; }
  bool HasBuffer() const override { return hasBuffer; }
  // Paced, the frames follow the tick while playing, as a sound card's would.
  int64_t PlayedFrames() const override {
    if (!pace || state != wpsPlaying) return playedFrames;
    return playedFrames + int64_t(double(uint32_t(pace() - paceStart)) * sampleRate * rate / 1000.0);
  }
  void ClampRate(float& r) override { r = r > maxRate ? maxRate : r; }
  void SetRate(float r) override { rate = r; }
  float GetRate() const override { return rate; }
  void SetVolume(int32_t v) override { volume = v; }
  void RefillFromStart() override { ++refills; }
  void Wake() override { ++wakes; }
  int32_t UnderrunCount() const override { return underruns; }
  int64_t BytesAhead() const override { return bytesAhead; }
  int64_t MinBytesAheadSinceTransport() const override { return minBytesAhead; }

  // The script. With pace set, the played frames follow that millisecond tick.
  std::function<uint32_t()> pace;
  uint32_t paceStart = 0;
  bool refusePause = false;
  bool hasBuffer = true;
  float maxRate = 100.0f;
  int64_t playedFrames = 0;
  int32_t underruns = 0;
  int64_t bytesAhead = 0;
  int64_t minBytesAhead = 0;
  // What it was told.
  uint8_t state = wpsStopped;
  int32_t sampleRate = 44100, blockSize = 44100, blockNumber = 3, blockSizeMS = 500;
  int32_t device = -1, volume = 100, configureCount = 0, refills = 0, wakes = 0;
  float rate = 1.0f;
  bool enabled = true;
};

// A player thread over one sound buffer: a ring of equal blocks with a notification at
// each block's start; whenever a block has been played the thread mixes the next one.
//
// Threads: the engine thread and the mixer set state, rate and volume and wake it; the
// main thread changes settings (only while stopped); the player's own thread fills. Lock
// order: the fill lock, then the buffer lock, then the position lock.
class TDirectSoundStreamPlayer : public TDirectSoundWavePlayer {
 public:
  // Fills bytes of 16-bit frames; false when the mix was incomplete (a reader not ready).
  using TFillFunction = std::function<bool(void* buffer, int32_t bytes, bool reverse, bool prefill, bool firstPart)>;
  static constexpr uint32_t PrefillWaitMs = 5000;
  static constexpr uint32_t RetryLimitMs = 10000;
  static constexpr uint32_t RefillLimitMs = 5000;
  static constexpr int32_t InsistAfterPrefills = 100;

  TDirectSoundStreamPlayer(TDirectSoundManager& manager, int32_t number, std::string name);
  ~TDirectSoundStreamPlayer() override;

  // Replaces the mixer as the source of the blocks (before the first state change).
  void SetFillFunction(TFillFunction fill) { fill_ = std::move(fill); }

  int32_t SetSampleRate(int32_t rate) override;
  int32_t SetChannels(int32_t channels);
  int32_t SetBlockSize(int32_t bytes) override;
  int32_t SetBlockNumber(int32_t count) override;
  int32_t SetBlockSizeMS(int32_t ms) override;
  int32_t GetBlockSize() const { return blockSize_; }
  int32_t GetBlockSizeMS() const { return blockSizeMS_; }
  void SetDevice(int32_t device) override;
  int32_t GetDevice() const override { return device_; }
  bool Configure(int32_t device, int32_t channels, int32_t sampleRate) override;
  void SetEnabled(bool enabled) override;

  void SetState(uint8_t state) override;
  uint8_t GetState() const override { return state_.load(); }
  bool HasBuffer() const override { return ready_.load(); }
  bool IsPlaying() const;
  int64_t PlayedFrames() const override;
  void ClampRate(float& rate) override { FrequencyForRate(rate); }
  // The frequency a rate plays at; limits rate in place to what the device plays.
  int64_t FrequencyForRate(float& rate) const;
  void SetRate(float rate) override;
  float GetRate() const override { return rate_.load(); }
  void SetVolume(int32_t volume) override;
  int32_t GetVolume() const { return volume_.load(); }
  void RefillFromStart() override { refillNeeded_.store(true); }
  void Wake() override;
  int32_t UnderrunCount() const override { return underruns_.load(); }
  int64_t BytesAhead() const override { return bytesAhead_.load(); }
  int64_t MinBytesAheadSinceTransport() const override { return lowestAhead_.load(); }

  const std::string& StatusText() const { return statusText_; }
  int32_t Number() const { return number_; }
  // The device the buffer plays on (-1: no buffer); the null device when the chosen one
  // is off, unusable or failed.
  int32_t PlayingDevice() const { return playingDevice_.load(); }
  // No fill is pending or running.
  bool Idle() const { return !refill_.IsSet() && !filling_.load(); }
  // Bytes written since the last rewind.
  int64_t BytesWritten() const { return written_.load(); }
  void ReleaseBuffer();
  // Asks done (1 ms apart) until it answers true; after RetryLimitMs on the retry clock it
  // logs that what did not take effect and answers false. Stop and play take this way.
  bool Retry(const char* what, const std::function<bool()>& done);
  // The retries' clock in milliseconds (steady time unless a test steps its own; empty: back
  // to steady time).
  static void SetRetryClock(std::function<uint64_t()> clock);

 private:
  void Execute();
  // Builds the buffer on the chosen device, or (fallback) on the null device.
  void BuildBuffer(bool fallback);
  void BuildBufferLocked(bool fallback);
  void ReleaseBufferLocked();
  void StopAndRewind(bool refillNeeded);
  bool Fill(bool prefill, bool reverse);
  bool FillBlock(bool prefill, bool firstPart, bool reverse);
  void UpdatePosition();
  bool PrefillAndWait();
  void ApplyRate();
  void ApplyVolume();
  bool ChosenDeviceReady() const;

  TDirectSoundManager& manager_;
  int32_t number_;
  std::atomic<bool> stateChanging_{false};
  std::atomic<float> rate_{1.0f};
  std::atomic<int32_t> volume_{100};
  std::recursive_mutex fillLock_;
  std::recursive_mutex bufferLock_;
  mutable std::mutex positionLock_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> enabled_{false};
  std::atomic<bool> filling_{false};
  std::atomic<uint8_t> state_{wpsStopped};
  int32_t device_ = 0;
  platform::TSoundFormat format_{};
  int32_t blockSize_ = 88200;
  int32_t blockSizeMS_ = 500;
  int32_t blockNumber_ = 3;
  std::atomic<bool> refillNeeded_{false};
  std::atomic<int64_t> written_{0};
  std::atomic<int64_t> bytesAhead_{0};
  std::atomic<int64_t> lowestAhead_{0};
  std::atomic<int32_t> underruns_{0};
  std::string statusText_;
  TFillFunction fill_;
  platform::TSoundEvent refill_;
  platform::TSoundEvent prefillDone_;
  std::unique_ptr<platform::TSoundBuffer> buffer_;  // under bufferLock_
  platform::TSoundDevice* bufferDevice_ = nullptr;
  std::atomic<int32_t> playingDevice_{-1};
  bool onFallback_ = false;
  mutable int64_t lastPlayed_ = 0;  // under positionLock_
  int32_t writeOffset_ = 0;         // under fillLock_
  int32_t prefillCount_ = 0;        // under fillLock_
  std::vector<uint8_t> scratch_;    // one block, made with the buffer
  std::thread thread_;
};

struct TDirectSoundDeviceDescr {
  std::string Description;
  std::string Module;
};

// The sound devices: the owner of the mixer, which makes its players.
class TDirectSoundManager : public IDirectSoundManager {
 public:
  using TPlayerFactory = std::function<std::unique_ptr<TDirectSoundWavePlayer>(const std::string& name)>;
  static constexpr uint32_t IdleCheckMs = 500;
  static constexpr uint32_t ReleaseAfterMs = 5000;

  // Scripted stand-ins paced by the master tick, or what the factory makes.
  explicit TDirectSoundManager(TPlayerFactory factory = {});
  // Streaming players on the devices the options list.
  explicit TDirectSoundManager(const platform::TSoundDeviceOptions& options);
  ~TDirectSoundManager() override;
  std::unique_ptr<TDirectSoundWavePlayer> CreatePlayer(const std::string& name);

  bool OpenDevices();
  bool DevicesOpen() const { return open_.load(); }
  int32_t DeviceCount() const { return int32_t(devices_.size()); }
  // The null device's index (-1 with the scripted players).
  int32_t NullDeviceIndex() const { return nullIndex_; }
  bool IsDeviceUsable(int32_t index) const;
  bool IsDeviceReady(int32_t index);
  platform::TSoundDevice* GetDevice(int32_t index) const;
  int32_t InputDeviceCount() const { return int32_t(inputs_.size()); }
  void GetDeviceDescr(int32_t index, TDirectSoundDeviceDescr& descr) const;
  TDirectSoundWavePlayer* GetWavePlayer(int32_t index) const;
  // The devices close and open again on next use; no window is needed to open them.
  void SetCooperativeWindow(void* window);
  // The engine's stopped state and the 3D output's full screen, for the idle release
  // (the engine's by default).
  void SetIdleConditions(std::function<bool()> engineStopped, std::function<bool()> fullScreen);

  void SignalReady() override {}
  void IdleTick(uint32_t nowMs) override;
  // A show player holds a buffer on that device (-1: on any).
  bool HoldsPlayer(int64_t device) override;
  void ReleaseDevices() override;

  // Players register themselves.
  void RegisterPlayer(TDirectSoundStreamPlayer* player);
  void UnregisterPlayer(TDirectSoundStreamPlayer* player);

 private:
  TPlayerFactory factory_;
  bool streaming_ = false;
  std::vector<std::unique_ptr<platform::TSoundDevice>> devices_;
  // The wave editor's inputs; the editor's outputs are devices_.
  std::vector<std::unique_ptr<platform::TSoundInputDevice>> inputs_;
  std::vector<platform::TSoundDevice*> waveOutputs_;
  std::vector<uint8_t> usable_;
  int32_t nullIndex_ = -1;
  std::atomic<bool> open_{false};
  mutable std::recursive_mutex lock_;
  std::vector<TDirectSoundStreamPlayer*> players_;
  int32_t nextNumber_ = 0;
  void* window_ = nullptr;
  uint32_t nextIdleCheck_ = 0;
  uint32_t releaseNotBefore_ = 0;
  bool idleChecked_ = false;
  std::function<bool()> engineStopped_, fullScreen_;
};
