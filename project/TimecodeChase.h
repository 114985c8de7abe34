#pragma once
// The timecode chase: a LAN input adapter hands every received timecode to the engine, which
// locates, starts, pauses and steps the playback rate so that the show follows the external
// clock. Two procedures: MIDI timecode (coarse rate ladder) and free hexadecimal timecode
// (running mean and a fine ladder). Runs on the user-interface thread; the engine owns one
// TTimecodeChase and calls its IdleTick from its own IdleTick.
#include <atomic>
#include <cstdint>
#include <string>

// What the chase needs of the engine.
class ITimecodeChaseEngine {
 public:
  virtual ~ITimecodeChaseEngine() = default;
  virtual int64_t GetPosition() const = 0;        // 100 ns show time
  virtual void SetPosition(int64_t position) = 0;  // locate
  virtual float GetPlaybackRate() const = 0;
  virtual void SetPlaybackRate(float rate) = 0;    // the engine clamps it
  virtual uint8_t GetTransportState() const = 0;   // 1 stop, 2 pause, 3 play
  virtual void SetTransportState(uint8_t state) = 0;
  // Cancels a pending start, pauses and locates: the show waits there for the next timecode.
  virtual void PauseAt(int64_t position) = 0;
  virtual bool IsProjectLoading() const = 0;
  virtual bool HasActiveProject() const = 0;
  virtual int64_t GetProjectLength() const = 0;    // 100 ns; the active project's length
};

// The LAN adapter's timecode settings (its keys in brackets).
struct TTimecodeAdapterSettings {
  int32_t PrerollTimeMs = 0;             // "TimeCodePrerollTime"
  int32_t TolerancyTimeMs = 0;           // "TimeCodeTolerancyTime"
  int32_t OffsetTimeMs = 0;              // "TimeCodeOffsetTime" (MIDI timecode)
  int64_t FreePreOffset = 0;             // "FreeTimeCodePreOffset"
  int64_t FreeOffset = 0;                // "FreeTimeCodeOffset"
  float FreeMultiplicator = 1.0f;        // "FreeTimeCodeMultiplicator"
  int32_t FreeAbsorbabilityValue = 0;    // "FreeTimeCodeAbsorbabilityValue" (averaging count)
};

// The adapter as the chase sees it: its settings and its two status texts.
class ITimecodeAdapter {
 public:
  virtual ~ITimecodeAdapter() = default;
  virtual TTimecodeAdapterSettings GetTimecodeSettings() const = 0;
  virtual void SetMidiTimecodeStatus(const std::string& text) = 0;
  virtual void SetFreeTimecodeStatus(const std::string& text) = 0;
};

class TTimecodeChase {
 public:
  explicit TTimecodeChase(ITimecodeChaseEngine& engine) : engine_(engine) {}

  // ":mtc=" lines (Locate false) and ":mtc-mmc=" lines (Locate true); Time in 100 ns.
  // False when the timecode was refused (closing, project loading, busy, nested chase).
  bool ChaseMidiTimecode(ITimecodeAdapter& adapter, bool locate, int64_t time);
  // Free (hexadecimal) timecode lines; Force locates at once.
  bool ChaseFreeTimecode(ITimecodeAdapter& adapter, bool force, int64_t value);

  // From the engine's IdleTick: the dropout pause and the rate reset.
  void IdleTick(uint32_t nowMs);

  // State kept between timecodes; the adapter's panel reads it.
  int32_t TimecodeCount = 0;
  std::atomic<bool> ChaseInProgress{false};
  bool DropoutPauseArmed = false;
  uint32_t DropoutDeadline = 0;
  uint32_t PrevTick = 0;
  uint32_t LastTick = 0;
  int32_t IntervalMs = 0;
  int64_t PrevChasePos = 0;
  int64_t ChasePos = 0;
  double ChaseSpeed = 1.0;
  int64_t ChaseOffsetMs = 0;
  int64_t ChaseDrift = 0;
  uint32_t NextCheckTick = 0;
  uint32_t RateResetTick = 0;  // 0 = none
  std::string AccuracyLabel;
  std::string AccuracyValue;

 private:
  bool Refused() const;
  // The interval since the last timecode and the previous chase position.
  void NoteTimecodeArrival();
  void DoChaseMidi(ITimecodeAdapter& adapter, bool locate, int64_t time);
  void DoChaseFree(ITimecodeAdapter& adapter, bool force, int64_t value);

  ITimecodeChaseEngine& engine_;
};
