#include "project/TimecodeChase.h"

#include <cmath>
#include <cstdlib>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "project/OutputManagerInterfaces.h"

namespace {

constexpr int64_t kUnitsPerMs = 10000;

// Clears the re-entry guard however the chase ends.
class TChaseGuard {
 public:
  explicit TChaseGuard(std::atomic<bool>& flag) : flag_(flag) {}
  ~TChaseGuard() { flag_.store(false); }
  TChaseGuard(const TChaseGuard&) = delete;
  TChaseGuard& operator=(const TChaseGuard&) = delete;

 private:
  std::atomic<bool>& flag_;
};

struct TMidiRung {
  int64_t Limit;  // ms; the lag rungs test C < -Limit, the lead rungs C > Limit
  double Factor;
  const char* Percent;
};
constexpr TMidiRung kMidiRungs[] = {
    {1000, 2.0, "100%"}, {500, 1.5, "50%"}, {100, 1.2, "20%"},
    {50, 1.1, "10%"},    {10, 1.01, "1%"},  {-1, 1.0025, "0.25%"},  // last: any C past ±5
};

struct TFreeRung {
  int64_t Margin;  // 100 ns beyond the tolerance T
  double Step;
  const char* Percent;
};
constexpr TFreeRung kFreeRungs[] = {
    {1000000, 2.0, "200%"}, {500000, 1.0, "100%"},  {50000, 0.1, "10%"},
    {5000, 0.01, "1%"},     {400, 0.0001, "0.01%"}, {30, 0.00001, "0.001%"},
};

}  // namespace

bool TTimecodeChase::Refused() const {
  return ProgramClosing.load() || engine_.IsProjectLoading() || IsProgramBusy();
}

bool TTimecodeChase::ChaseMidiTimecode(ITimecodeAdapter& adapter, bool locate, int64_t time) {
  const bool nested = ChaseInProgress.load();
  if (nested || Refused()) {
    adapter.SetMidiTimecodeStatus(nested ? "ignored > recursion..." : "ignored > system busy...");
    return false;
  }
  ChaseInProgress.store(true);
  TChaseGuard guard(ChaseInProgress);
  ++TimecodeCount;
  DropoutPauseArmed = true;
  DoChaseMidi(adapter, locate, time);
  return true;
}

void TTimecodeChase::NoteTimecodeArrival() {
  PrevTick = LastTick;
  LastTick = GetMasterTickMS();
  IntervalMs = static_cast<int32_t>(LastTick - PrevTick);
  PrevChasePos = ChasePos;
}

void TTimecodeChase::DoChaseMidi(ITimecodeAdapter& adapter, bool locate, int64_t time) {
  const TTimecodeAdapterSettings settings = adapter.GetTimecodeSettings();
  const int64_t preroll = static_cast<int64_t>(settings.PrerollTimeMs) * kUnitsPerMs;

  NoteTimecodeArrival();
  ChasePos = time + static_cast<int64_t>(settings.OffsetTimeMs) * kUnitsPerMs;
  DropoutDeadline = LastTick + static_cast<uint32_t>(settings.TolerancyTimeMs);

  ChaseDrift = IntervalMs - (ChasePos - PrevChasePos) / kUnitsPerMs;
  AccuracyValue = std::to_string(ChaseDrift) + "ms";
  AccuracyLabel = std::llabs(ChaseDrift) > 10 ? "Accuracy (LOW):" : "Accuracy (OK):";

  if (!engine_.HasActiveProject()) {
    adapter.SetMidiTimecodeStatus("ignored > no project to sync to...");
    return;
  }
  if (ChasePos >= engine_.GetProjectLength()) {
    adapter.SetMidiTimecodeStatus("ignored > timecode behind project...");
    return;
  }

  if (locate) {
    adapter.SetMidiTimecodeStatus("Adjusting position...");
    // A plain locate while playing would arm the engine's restart; the show must wait here
    // for the timecodes that follow.
    engine_.PauseAt(ChasePos + preroll);
    engine_.SetPlaybackRate(1.0f);
    ChaseSpeed = 1.0;
    NextCheckTick = LastTick + 50;
    return;
  }

  if (engine_.GetTransportState() != TransportPlay) {
    adapter.SetMidiTimecodeStatus("Starting...");
    engine_.SetPosition(ChasePos + preroll);
    engine_.SetPlaybackRate(1.0f);
    engine_.SetTransportState(TransportPlay);
    ChaseSpeed = 1.0;
    NextCheckTick = LastTick + 10000;
    return;
  }

  if (ChaseDrift <= -100 || ChaseDrift >= 100) {
    adapter.SetMidiTimecodeStatus("ignored > timecode frequency out of range (" +
                                  std::to_string(IntervalMs) + "ms)...");
    AccuracyLabel = "Accuracy (TOO LOW):";
    return;
  }

  ChaseOffsetMs = (engine_.GetPosition() - ChasePos) / kUnitsPerMs;
  ChaseSpeed = 1.0;
  const double speed = ChaseSpeed < 0.001 ? 0.001 : ChaseSpeed;
  const int64_t c = static_cast<int64_t>(std::trunc(static_cast<double>(ChaseOffsetMs) / speed));

  if (std::llabs(c) > 5000 && TickPassed(LastTick, NextCheckTick)) {
    adapter.SetMidiTimecodeStatus("Resyncing...");
    engine_.SetPosition(ChasePos + preroll);
    NextCheckTick = LastTick + 5000;
    return;
  }

  const int64_t e = 2 * ChaseDrift;
  const bool lags = c < e && c < -5;
  const bool leads = !lags && c > e && c > 5;
  if (lags || leads) {
    for (const TMidiRung& rung : kMidiRungs) {
      if (rung.Limit >= 0 && (lags ? c >= -rung.Limit : c <= rung.Limit)) continue;
      const double rate = lags ? ChaseSpeed * rung.Factor : ChaseSpeed / rung.Factor;
      engine_.SetPlaybackRate(static_cast<float>(rate));
      adapter.SetMidiTimecodeStatus(std::string(lags ? "Catching up with " : "Slowing down with ") +
                                    rung.Percent);
      break;
    }
    RateResetTick = GetMasterTickMS() + 1000;
    return;
  }
  engine_.SetPlaybackRate(1.0f);
  RateResetTick = 0;
  adapter.SetMidiTimecodeStatus("In sync.");
}

bool TTimecodeChase::ChaseFreeTimecode(ITimecodeAdapter& adapter, bool force, int64_t value) {
  if (ChaseInProgress.load() || Refused()) return false;
  ChaseInProgress.store(true);
  TChaseGuard guard(ChaseInProgress);
  ++TimecodeCount;
  DropoutPauseArmed = true;
  const TTimecodeAdapterSettings settings = adapter.GetTimecodeSettings();
  // Closer timecodes only count: the measured rate needs an interval of some length.
  if (GetMasterTickMS() - LastTick > 20 && std::fabs(settings.FreeMultiplicator) > 0.000001f)
    DoChaseFree(adapter, force, value);
  return true;
}

void TTimecodeChase::DoChaseFree(ITimecodeAdapter& adapter, bool force, int64_t value) {
  const TTimecodeAdapterSettings settings = adapter.GetTimecodeSettings();
  const int64_t preroll = static_cast<int64_t>(settings.PrerollTimeMs) * kUnitsPerMs;

  NoteTimecodeArrival();

  const double measured =
      static_cast<double>(value - settings.FreePreOffset) * settings.FreeMultiplicator +
      static_cast<double>(settings.FreeOffset);
  const int32_t a = settings.FreeAbsorbabilityValue;
  if (a < 2)
    ChasePos = std::llrint(measured);
  else
    ChasePos = std::llrint((static_cast<double>(ChasePos) * (a - 1) + measured) / a);

  DropoutDeadline = LastTick + static_cast<uint32_t>(settings.TolerancyTimeMs);

  const int64_t position = engine_.GetPosition();
  ChaseDrift = ((ChasePos - position) / kUnitsPerMs - (ChasePos - PrevChasePos) / kUnitsPerMs) *
               IntervalMs;
  AccuracyValue = std::to_string(ChaseDrift) + "ms";
  AccuracyLabel = std::llabs(ChaseDrift) > 100 ? "Accuracy (LOW):" : "Accuracy (OK):";

  if (!engine_.HasActiveProject()) {
    adapter.SetFreeTimecodeStatus("ignored > no project to sync to...");
    return;
  }
  if (ChasePos < 0 || ChasePos > engine_.GetProjectLength()) {
    adapter.SetFreeTimecodeStatus("ignored > timecode outside project...");
    return;
  }

  const int64_t offset = ChasePos - position;
  const int64_t advance = ChasePos - PrevChasePos;
  ChaseSpeed = static_cast<double>(advance) / (static_cast<double>(IntervalMs) * kUnitsPerMs);
  ChaseOffsetMs = offset / kUnitsPerMs;
  const int64_t t = 2 * std::llabs(advance);

  if (force || std::llabs(offset) > 100000000) {
    adapter.SetFreeTimecodeStatus("Adjusting position...");
    engine_.PauseAt(ChasePos + preroll);
    engine_.SetPlaybackRate(static_cast<float>(ChaseSpeed));
    NextCheckTick = LastTick + 50;
    return;
  }

  if (engine_.GetTransportState() != TransportPlay) {
    adapter.SetFreeTimecodeStatus("Starting...");
    engine_.SetPosition(ChasePos);
    engine_.SetPlaybackRate(static_cast<float>(ChaseSpeed));
    engine_.SetTransportState(TransportPlay);
    NextCheckTick = LastTick + 10000;
    return;
  }

  double rate = ChaseSpeed;
  std::string rungText = "ms - In sync...";
  bool matched = false;
  for (const TFreeRung& rung : kFreeRungs) {
    if (offset < -(t + rung.Margin)) {
      rate = ChaseSpeed - rung.Step;
      rungText = std::string("ms - Catching up (") + rung.Percent + ")...";
      matched = true;
      break;
    }
  }
  for (const TFreeRung& rung : kFreeRungs) {
    if (matched) break;
    if (offset > t + rung.Margin) {
      rate = ChaseSpeed + rung.Step;
      rungText = std::string("ms - Slowing down (") + rung.Percent + ")...";
      break;
    }
  }
  engine_.SetPlaybackRate(static_cast<float>(rate));
  adapter.SetFreeTimecodeStatus(
      "Tolerancy: " +
      FormatFloatFixed(true, 4, true, static_cast<float>(static_cast<double>(t) / kUnitsPerMs)) +
      rungText);
  NextCheckTick = LastTick + 10000;
}

void TTimecodeChase::IdleTick(uint32_t nowMs) {
  if (DropoutPauseArmed && engine_.GetTransportState() == TransportPlay && TickReached(nowMs, DropoutDeadline)) {
    DropoutPauseArmed = false;
    engine_.SetTransportState(TransportPause);
  }
  if (RateResetTick != 0 && TickReached(nowMs, RateResetTick)) {
    RateResetTick = 0;
    engine_.SetPlaybackRate(1.0f);
  }
}
