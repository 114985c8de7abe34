#pragma once
// The sound devices and the wave players as the mixer sees them. The players here are
// scripted stand-ins that answer at once and play nothing: the sound output builds the
// real ones on the same base. A player fills its buffer through its owner's MixBlock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "project/OutputManagerInterfaces.h"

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

// The sound devices: the owner of the mixer, which makes its players.
class TDirectSoundManager : public IDirectSoundManager {
 public:
  using TPlayerFactory = std::function<std::unique_ptr<TDirectSoundWavePlayer>(const std::string& name)>;

  // Without a factory the players are scripted stand-ins paced by the master tick.
  explicit TDirectSoundManager(TPlayerFactory factory = {});
  std::unique_ptr<TDirectSoundWavePlayer> CreatePlayer(const std::string& name);

  void SignalReady() override {}
  void IdleTick(uint32_t) override {}
  bool HoldsPlayer(int64_t) override { return false; }
  void ReleaseDevices() override {}

 private:
  TPlayerFactory factory_;
};
