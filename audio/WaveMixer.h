#pragma once
// The audio engine and the show's audio clock. The mixer owns four wave players and fills
// them with the wave tracks due at the show position (eight addresses with routing,
// volume, balance and mute; each address's wave references with their fades and volumes
// and its volume envelope), clipped to 16-bit stereo; optionally Z-LNK bytes ride in the
// lowest bit of player A. While the show plays from the audio clock the engine takes its
// position from GetClockPosition, which follows the frames the first used player played.
//
// Threads and locks:
// - The engine thread: transport, locate, rate and clock. The players' threads (and an
//   export's): MixBlock. The main thread: settings, levels, statistics, IdleTick. The
//   look-ahead thread of the mixer itself.
// - Lock order: the transport lock, then the mix lock; inside the mix lock the show-wide
//   read lock (1 s). The clock lock is taken alone and briefly.
// - A locate raises the abort flag before it waits for the mix lock, so a running mix
//   leaves quickly.
// - MixBlock allocates nothing: every buffer is allocated once by the constructor.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer_LastBit.h"
#include "audio/WaveMixer_ZLnkSide.h"
#include "project/MehrSpur_Projekt.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"

class TCommandListmanager;
class TSectionItemDatei;
class TWaveReferenceCommand;

inline constexpr int32_t WaveMixerAddressCount = 8;
inline constexpr int32_t WaveMixerPlayerCount = 4;
inline constexpr int32_t WaveMixerBufferFrames = 3840000;
inline constexpr int32_t WaveMixerLevelEntries = 10001;
inline constexpr int32_t WaveMixerMaxMasterGain = 3072;

struct TWaveTrackRec {
  std::string Name = "Wave-track";
  int32_t WavePlayerNr = 0;  // -1: all four players; 0..3: A..D
  int32_t Volume = 1024;     // 0..2048
  int32_t Balance = 0;       // -100 .. +100
  bool Muted = true;
  bool operator==(const TWaveTrackRec&) const = default;
};

// The block that the project settings hand to the mixer. It crosses the project snapshot
// as named values (ToRecord, FromRecord).
struct TWaveMixerSettings {
  int32_t MasterGain = 1024;
  int32_t SampleRate = 44100;
  int32_t BlockNumber = 3;
  int32_t BlockSize = 44100;
  int32_t BlockSizeMS = 500;
  std::array<TWaveTrackRec, WaveMixerAddressCount> Tracks{};
  std::array<int32_t, WaveMixerPlayerCount> PlayerDevices{0, -1, -1, -1};
  bool EncodeToLastBit = false;
  bool operator==(const TWaveMixerSettings&) const = default;

  TManagerSettingsRecord ToRecord() const;
  // Keys that are missing keep the values they had.
  void FromRecord(const TManagerSettingsRecord& record);
};

// What the look-ahead asks of the 3D presentation: prepare the media audio of the load
// commands whose span overlaps the window. Empty without that subsystem.
class IWaveMixerLoadObjectWalk {
 public:
  virtual ~IWaveMixerLoadObjectWalk() = default;
  virtual void PrepareReaders(TCommandListmanager& store, int64_t windowStart, int64_t windowEnd,
                              uint32_t passTick) = 0;
};

class TWaveMixer : public IWaveMixer, public IWaveMixerChannels, public IProjectSettingsManager {
 public:
  using TTickSource = std::function<uint32_t()>;
  using TStoreSource = std::function<TCommandListmanager*()>;
  static constexpr const char* SectionName = "WaveMixer";
  static constexpr uint32_t RestartDelayMs = 500;

  // owner makes the four players; without one the mixer reports it and has no players.
  // tick: the master tick (GetMasterTickMS by default); store: the active command store
  // (the engine's by default).
  explicit TWaveMixer(TDirectSoundManager* owner, TTickSource tick = {}, TStoreSource store = {});
  // Stops the look-ahead thread and joins it before the players and buffers go.
  ~TWaveMixer() override;
  TWaveMixer(const TWaveMixer&) = delete;
  TWaveMixer& operator=(const TWaveMixer&) = delete;

  // ---- Settings ----
  void LoadSettings(TSectionItemDatei& file);
  void SaveSettings(TSectionItemDatei& file);
  // The same section of the global INI file.
  void ReadGlobalSettings() override;
  void WriteGlobalSettings() override;
  void ApplySettings(const TWaveMixerSettings& settings);
  TWaveMixerSettings CurrentSettings() const;
  int32_t SetSampleRate(int32_t rate);
  int32_t SetBlockSize(int32_t bytes);
  int32_t SetBlockNumber(int32_t count);
  int32_t SetBlockSizeMS(int32_t ms);
  int32_t GetBlockSize() const override { return blockSize_; }
  int32_t GetBlockNumber() const override { return blockNumber_; }
  int32_t GetBlockSizeMS() const { return blockSizeMS_; }
  void SetMasterGain(int32_t gain) override;
  int32_t GetMasterGain() override { return masterGain_.load(); }
  void SetMainVolume(int32_t volume) override;
  int32_t GetMainVolume() override { return mainVolume_; }
  float SetPlaybackRate(float rate) override;
  float GetPlaybackRate() override { return rate_.load(); }
  int32_t GetSampleRate() override { return sampleRate_.load(); }

  // ---- Addresses (0..7) and players (0..3) ----
  void SetAddressName(int32_t address, const std::string& name);
  std::string GetAddressName(int32_t address) const;
  void SetAddressPlayer(int32_t address, int32_t player);
  int32_t GetAddressPlayer(int32_t address) const;
  void SetAddressVolume(int32_t address, int32_t volume);
  int32_t GetAddressVolume(int32_t address) const;
  void SetAddressBalance(int32_t address, int32_t balance);
  int32_t GetAddressBalance(int32_t address) const;
  void SetAddressMuted(int32_t address, bool muted);
  bool IsAddressMuted(int32_t address) const;
  void SetAddressSelected(int32_t address, bool selected);
  bool IsAddressSelected(int32_t address) const;
  void SetChannelMuted(int32_t address, bool muted) override { SetAddressMuted(address, muted); }
  void SetPlayerDevice(int32_t player, int32_t device);
  int32_t GetPlayerDevice(int32_t player) const;
  TDirectSoundWavePlayer* GetWavePlayer(int32_t index) const;
  bool IsPlayerUsed(int32_t player) const;
  void SetPlayersEnabled(bool enabled);

  // ---- Last-bit encoding ----
  void SetEncodeToLastBit(bool enabled) override { lastBit_.SetEnabled(enabled); }
  bool GetEncodeToLastBit() const override { return lastBit_.Enabled(); }
  void QueueLastBitData(uint8_t port, uint8_t address, int64_t time, const uint8_t* data, int32_t length) {
    lastBit_.Queue(port, address, time, data, length);
  }
  // Installs the Z-LNK bus's side (nullptr: the null side, every port off).
  void SetZLnkSide(IWaveMixerZLnkSide* side);
  IWaveMixerZLnkSide& ZLnkSide() const;
  void SetLoadObjectWalk(IWaveMixerLoadObjectWalk* walk) { loadObjectWalk_.store(walk); }

  // ---- Transport, position and clock ----
  void SetTransportState(uint8_t state) override;
  uint8_t GetTransportState() override { return transportState_.load(); }
  void SetPosition(int64_t time) override;
  int64_t GetPosition() override;
  int64_t GetClockPosition() override;
  int64_t GetPlayedPosition() override;
  int64_t GetPlayerPosition();
  int64_t GetFirstUsedPlayerTime();
  // Where a player's next block starts (its mix time and frame); an offline mix puts it
  // back to mix a stretch again.
  struct TPlayerMixMark {
    double Time = 0;
    int64_t Frame = 0;
  };
  TPlayerMixMark GetPlayerMixMark(int32_t player);
  void SetPlayerMixMark(int32_t player, const TPlayerMixMark& mark);
  void IdleTick(uint32_t nowMs) override;
  void TriggerLookAhead() override;
  // A media object changed near the mix position while paused: 500 ms later (IdleTick) the
  // pause is applied again, so the players' buffers are mixed anew before they play.
  void RequestPausedRefresh();
  int64_t RefTimeToSamples(int64_t time) const;
  int64_t SamplesToRefTime(int64_t frames) const;
  double SamplesToDuration(int64_t frames) const;
  int64_t GetDrift(int32_t player) const { return drift_[size_t(ClampPlayer(player))]; }

  // ---- Levels and statistics ----
  void GetPeakLevels(int32_t& left, int32_t& right) override;
  std::string GetStatisticsText() override;
  int32_t LastMixTimeMS() const { return lastMixMs_.load(); }

  // ---- IProjectSettingsManager ----
  TManagerSettingsRecord GetSettings() override { return CurrentSettings().ToRecord(); }
  void ApplySettings(const TManagerSettingsRecord& settings) override;
  void SaveToProject(TSectionItemDatei& file) override { SaveSettings(file); }
  void LoadFromProject(TSectionItemDatei& file) override { LoadSettings(file); }

  // ---- The block routine of the players and of the exports ----
  // Fills byteCount bytes of 16-bit stereo frames with the show audio of the player's next
  // stretch of show time. Reverse: the show plays backward. Prefill: part of a pre-fill;
  // firstPart: its first region (pulls the player to the mix position).
  void MixBlock(TDirectSoundWavePlayer* player, void* buffer, int32_t byteCount, bool reverse, bool prefill,
                bool firstPart, int32_t& bytesWritten, int32_t& frameCount);

  // The state a restart after a locate takes: the engine's, or stop while the engine runs
  // on its timer clock. Tests install their own.
  using TEngineStateSource = std::function<uint8_t()>;
  void SetEngineStateSource(TEngineStateSource source) { engineState_ = std::move(source); }

  // The engine's state is re-applied when the master tick reaches this (0: none).
  uint32_t RestartDueTick() const { return restartDueTick_.load(); }
  // The paused refresh is due when the master tick reaches this (0: none).
  uint32_t PausedRefreshDueTick() const { return pausedRefreshDueTick_.load(); }
  bool MixComplete() const { return mixComplete_.load(); }

 private:
  template <class F>
  void LoadSettingsFrom(F& file, bool oldDevices);
  template <class F>
  void SaveSettingsTo(F& file);
  // The numbers of one address as a block mixes them, copied under tracksLock_.
  struct TMixTrack {
    int32_t WavePlayerNr;
    int32_t Volume;
    int32_t Balance;
    bool Muted;
  };

  static int32_t ClampPlayer(int32_t player) { return player < 0 ? 0 : (player > 3 ? 3 : player); }
  static bool ValidAddress(int32_t address) { return address >= 0 && address < WaveMixerAddressCount; }
  int32_t PlayerIndex(const TDirectSoundWavePlayer* player) const;
  int32_t FirstUsedPlayer() const;
  uint32_t Tick() const;
  TCommandListmanager* ActiveStore() const;
  void ResetLevelRing();
  void ConfigurePlayer(int32_t player);
  void RecomputeFormats();
  void LookAheadLoop();
  // Adds one wave reference's part of the block into the track buffer; true when it read.
  bool MixReference(const TWaveReferenceCommand& command, const TMixTrack& track, int64_t blockFrame,
                    int32_t frameCount);
  void ApplyVolumeEnvelope(TCommandListmanager& store, int32_t address, int64_t blockFrame, int32_t frameCount);
  void WriteOutput(int16_t* out, int32_t frameCount, bool reverse, bool levelPlayer, bool hasData);
  void AdvanceLevel(int32_t frames);
  // The level ring as it stands after frame (in output order since the locate).
  void SeekLevel(int64_t frame);

  TDirectSoundManager* owner_;
  TTickSource tick_;
  TStoreSource store_;
  TEngineStateSource engineState_;

  std::atomic<bool> shuttingDown_{false};
  std::array<std::atomic<bool>, WaveMixerAddressCount> selected_{};

  // Mix buffers, allocated once.
  std::vector<int16_t> readBuffer_;    // stereo frames read from a file
  std::vector<int32_t> trackBuffer_;   // stereo accumulator of one address
  std::vector<int32_t> masterBuffer_;  // stereo accumulator of the block

  // Level ring.
  // Written by the level player's mix, read by the main thread's meter.
  std::array<std::atomic<int32_t>, WaveMixerLevelEntries> levelL_{};
  std::array<std::atomic<int32_t>, WaveMixerLevelEntries> levelR_{};
  int32_t framesPerLevelEntry_ = 2205;
  int32_t levelFrameCounter_ = 0;
  std::atomic<int32_t> levelWrite_{0};
  int32_t levelRead_ = 0;
  int32_t runningPeakL_ = 0;
  int32_t runningPeakR_ = 0;
  int64_t levelFramesWritten_ = 0;
  // The frame of the last locate: the level ring and the last-bit encoder count their
  // frames from it, in output order, so a stretch mixed again finds them where it begins.
  std::atomic<int64_t> locateFrame_{0};  // written under mixLock_

  TLastBitEncoder lastBit_;

  std::atomic<bool> inTransportChange_{false};
  std::atomic<uint8_t> transportState_{wpsStopped};

  std::atomic<int32_t> lastMixMs_{0};
  std::atomic<int32_t> longestMixMs_{0};
  int64_t bufferBytes_ = 0;

  std::atomic<int32_t> masterGain_{0};
  std::atomic<int32_t> sampleRate_{44100};
  int32_t blockNumber_ = 3;
  int32_t blockSize_ = 44100;
  int32_t blockSizeMS_ = 500;
  std::array<TWaveTrackRec, WaveMixerAddressCount> tracks_{};
  mutable std::mutex tracksLock_;
  std::array<int32_t, WaveMixerPlayerCount> playerDevices_{0, -1, -1, -1};

  int64_t mixPosition_ = 0;    // under clockLock_
  int64_t startPosition_ = 0;  // under clockLock_
  std::array<double, WaveMixerPlayerCount> playerMixTime_{};
  std::array<int64_t, WaveMixerPlayerCount> playerMixFrame_{};  // the frame the next block starts at
  std::atomic<bool> locating_{false};

  std::atomic<bool> abort_{false};
  std::mutex eventLock_;
  std::condition_variable eventChanged_;
  bool lookAheadWake_ = false;  // under eventLock_
  bool lookAheadDone_ = true;   // under eventLock_

  std::atomic<bool> mixComplete_{true};
  bool playersEnabled_ = true;
  std::array<std::unique_ptr<TDirectSoundWavePlayer>, WaveMixerPlayerCount> players_;
  std::array<int64_t, WaveMixerPlayerCount> drift_{};

  std::mutex mixLock_;
  std::recursive_mutex transportLock_;
  mutable std::mutex clockLock_;

  std::atomic<float> rate_{1.0f};
  std::atomic<bool> forward_{true};
  int32_t mainVolume_ = 100;
  std::atomic<uint32_t> restartDueTick_{0};
  std::atomic<uint32_t> pausedRefreshDueTick_{0};
  int32_t levelPlayer_ = 0;

  std::atomic<IWaveMixerZLnkSide*> zlnkSide_{nullptr};
  std::atomic<IWaveMixerLoadObjectWalk*> loadObjectWalk_{nullptr};
  std::thread lookAhead_;
};
