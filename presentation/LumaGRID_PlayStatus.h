// The 3D output's play status (stopped, paused, playing) with what each change does to the
// screen saver, the renderer's video synchronisation, its freeze and its status text, and
// the show time the engine hands over. What the changes reach sits behind
// ILumaGRIDPlayStatusOutput, so that the manager gives the renderer and the platform and
// the tests give a fake.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

inline constexpr int32_t LumaGRIDStopped = 1;
inline constexpr int32_t LumaGRIDPaused = 2;
inline constexpr int32_t LumaGRIDPlaying = 3;

class ILumaGRIDPlayStatusOutput {
 public:
  virtual ~ILumaGRIDPlayStatusOutput() = default;
  virtual bool IsFullscreen() { return false; }
  virtual bool IsScreenEnabled() { return false; }
  // Paused or playing while windowed: the screen saver off, display and system awake.
  virtual void InhibitScreenSaver() {}
  // Back to stopped while windowed: the screen saver as it was at start, no more keeping awake.
  virtual void RestoreScreenSaver() {}
  // No automatic video synchronisation until this master tick.
  virtual void SetVideoSyncHoldOffTick(uint32_t /*tick*/) {}
  // The renderer's freeze is active in mode 0: it is made active in mode 1 again.
  virtual bool IsFreezeActiveInMode0() { return false; }
  virtual void ReactivateFreezeInMode1() {}
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void WakeReadyPlayers() {}
  virtual bool IsFrameExactMode() { return false; }
  virtual uint32_t MasterTickMS() { return 0; }
};

class TLumaGRIDPlayStatus {
 public:
  explicit TLumaGRIDPlayStatus(ILumaGRIDPlayStatusOutput& output) : output_(output) {}

  int32_t GetPlayStatus() const { return status_.load(std::memory_order_acquire); }
  // A status equal to the current one, or one outside 1..3, does nothing.
  void SetPlayStatus(int32_t status);

  bool DisplayPlayStatus() const { return displayPlayStatus_.load(); }
  // Stores the option and sets the status text at once.
  void SetDisplayPlayStatus(bool value);
  // "Stopped", "Paused", or empty while playing or with the option off.
  std::string StatusText() const;

  // Ignored while the screen is disabled; one indivisible store, read once a frame.
  void SetShowTime(int64_t time);
  int64_t GetShowTime() const { return showTime_.load(std::memory_order_acquire); }
  int64_t GetShowTimeMs() const { return GetShowTime() / 10000; }

 private:
  void EnterPaused();
  void EnterPlaying();
  void EnterStopped();

  ILumaGRIDPlayStatusOutput& output_;
  std::mutex lock_;
  std::atomic<int32_t> status_{LumaGRIDStopped};
  std::atomic<bool> displayPlayStatus_{true};
  std::atomic<int64_t> showTime_{0};
};
