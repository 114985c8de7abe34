#include "project/FadeEvaluation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>

#include "foundation/Program_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Curve.h"
#include "project/SubTrackCommands.h"

namespace {

// Below this a fade with interpolation is still linear (10 ms).
constexpr int64_t kMinCubicDuration = 100000;

std::atomic<int64_t> gCountOverflows{0};

using TScratch = std::array<float, MaxFadeValueCount>;

// An unordered comparison counts as equal.
inline void Store(float* current, int32_t i, float value, bool& changed) {
  const float old = current[i];
  if (old < value || old > value) changed = true;
  current[i] = value;
}

inline float DefaultAt(const float* defaults, int32_t i) { return defaults ? defaults[i] : 0.0f; }

void ApplyDefaults(float* current, const float* defaults, float* target, int32_t count, bool& changed) {
  for (int32_t i = 0; i < count; ++i) {
    const float value = DefaultAt(defaults, i);
    Store(current, i, value, changed);
    if (target) target[i] = value;
  }
}

// The list's own class is known to be a fade-values class: only other classes are cast.
// Every entry of the list has the list as its own, so its fields need not be read for it.
TCustomSubTrackFadeValuesCommand* AsFadeCommand(const TCommandList* list, TCustomCommand* command) {
  if (!command || command->IsDeleted()) return nullptr;
  if (&command->Descriptor() == list->ListClass()) return static_cast<TCustomSubTrackFadeValuesCommand*>(command);
  return dynamic_cast<TCustomSubTrackFadeValuesCommand*>(command);
}

// Asks for the whole of a command's memory at once, so that reading its fields and those
// of its neighbours waits for memory once rather than once after another. A hint only: it
// never faults, also past an object's end.
inline void PrefetchCommand(const TCustomCommand* command) {
  if (!command) return;
  const char* p = reinterpret_cast<const char*>(command);
  for (size_t offset = 0; offset < sizeof(TCustomSubTrackFadeValuesCommand); offset += 64)
    __builtin_prefetch(p + offset);
}

// The neighbour step places on from position that still waits for no rebuild (deleted
// ones skipped); position becomes its place.
TCustomSubTrackFadeValuesCommand* LiveNeighbour(const TCommandList* list, int32_t& position, int32_t step) {
  for (int32_t i = position + step; TCustomCommand* other = list->At(i); i += step) {
    if (other->IsDeleted()) continue;
    position = i;
    return AsFadeCommand(list, other);
  }
  return nullptr;
}

// The effective duration, recomputed first when a change left it stale.
int64_t EffectiveDuration(TCustomCommand* command) {
  command->EnsureEndTime();
  return command->Duration();
}

// Round(v x 100) mod wrap = 0: a whole number of turns.
bool IsWholeTurn(float value, int32_t wrap) {
  const double hundredths = std::nearbyint(double(value) * 100.0);  // to nearest, halves to even
  if (!(std::fabs(hundredths) < 9.0e18)) return false;
  return int64_t(hundredths) % wrap == 0;
}

void LogCountOverflow(int32_t count) {
  // Logged for the first call and then every 10000th, so that a device that asks for too
  // many values every frame does not flood the log.
  const int64_t n = gCountOverflows.fetch_add(1, std::memory_order_relaxed);
  if (n % 10000 == 0)
    WriteLogLine("EvaluateFadeValuesAtTime: " + std::to_string(count) + " values asked, only the first " +
                     std::to_string(MaxFadeValueCount) + " are evaluated (" + std::to_string(n + 1) +
                     " such calls)",
                 true, "MOX Multitrack-Editor");
}

TCustomSubTrackFadeValuesCommand* Evaluate(TCommandList* list, float* current, const float* defaults, int64_t time,
                                           int32_t count, bool& changed, float* target) {
  // 1. No list, a list of another class or an empty list: the defaults.
  if (!list || !list->ListClass() ||
      !list->ListClass()->InheritsFrom(&TCustomSubTrackFadeValuesCommand::ClassDescriptor()) || list->Size() == 0) {
    ApplyDefaults(current, defaults, target, count, changed);
    return nullptr;
  }

  // 2. The active command: the last one starting at or before the time.
  const int32_t index = list->IndexOfTime(time);
  PrefetchCommand(list->At(index));
  PrefetchCommand(list->At(index - 1));  // read by every fade
  TCustomSubTrackFadeValuesCommand* command = AsFadeCommand(list, list->At(index));
  if (!command) {
    ApplyDefaults(current, defaults, target, count, changed);
    return nullptr;
  }

  // 3. Its target values.
  TScratch p1;
  for (int32_t i = 0; i < count; ++i) p1[size_t(i)] = command->GetValue(i);
  if (target)
    for (int32_t i = 0; i < count; ++i) target[i] = p1[size_t(i)];

  // 4. A set command, or a fade that has ended: its own values.
  const int64_t start = command->StartTime();
  const int64_t d0 = EffectiveDuration(command);
  if (d0 <= 0 || start + d0 <= time) {
    for (int32_t i = 0; i < count; ++i) Store(current, i, p1[size_t(i)], changed);
    return command;
  }

  // 5. Progress, shaped by the curve.
  double p = double(time - start) / double(d0);
  if (p > 1.0) p = 1.0;
  if (!(p >= 0.0)) p = 0.0;
  if (const TCurve* curve = command->Curve()) p = curve->GetValueAt(p);

  // 6. Start values: the previous command's, or the defaults.
  int32_t previousIndex = index;
  TCustomSubTrackFadeValuesCommand* previous = LiveNeighbour(list, previousIndex, -1);
  TScratch p0;
  for (int32_t i = 0; i < count; ++i) p0[size_t(i)] = previous ? previous->GetValue(i) : DefaultAt(defaults, i);
  const int64_t dPrev = previous ? EffectiveDuration(previous) : 0;

  // 7. A rotation that stands at a whole number of turns starts from 0.
  if (const int32_t wrap = command->GetValueWrap(); wrap > 0)
    for (int32_t i = 0; i < count; ++i)
      if (IsWholeTurn(p0[size_t(i)], wrap)) p0[size_t(i)] = 0.0f;

  // 8. Linear.
  if (command->Interpolation() == 0 || d0 < kMinCubicDuration) {
    for (int32_t i = 0; i < count; ++i) {
      const double a = p0[size_t(i)];
      Store(current, i, float(a + (double(p1[size_t(i)]) - a) * p), changed);
    }
    return command;
  }

  // 9. Tangents: neighbours shape the curve only when they touch or overlap the command.
  PrefetchCommand(list->At(index - 2));
  PrefetchCommand(list->At(index + 1));
  const double fd0 = double(d0);
  TScratch t0, t1;
  t0.fill(0.0f);
  t1.fill(0.0f);
  if (previous && dPrev > 0 && previous->StartTime() + dPrev >= start) {
    TCustomSubTrackFadeValuesCommand* beforePrevious = LiveNeighbour(list, previousIndex, -1);
    const int64_t dPP = beforePrevious ? EffectiveDuration(beforePrevious) : 0;
    TScratch pp;
    for (int32_t i = 0; i < count; ++i)
      pp[size_t(i)] = beforePrevious ? beforePrevious->GetValue(i) : DefaultAt(defaults, i);
    if (previous->Interpolation() != 0) {
      for (int32_t i = 0; i < count; ++i)
        t0[size_t(i)] = float((double(p1[size_t(i)]) - pp[size_t(i)]) / (fd0 + double(dPrev)) * fd0);
    } else {
      // The duration of the command before the previous one, not dPrev.
      for (int32_t i = 0; i < count; ++i)
        t0[size_t(i)] = float((double(p0[size_t(i)]) - pp[size_t(i)]) / (fd0 + double(dPP)) * fd0);
    }
  }
  int32_t nextIndex = index;
  if (TCustomSubTrackFadeValuesCommand* next = LiveNeighbour(list, nextIndex, 1)) {
    const int64_t dNext = EffectiveDuration(next);
    if (dNext > 0 && start + d0 >= next->StartTime()) {
      const bool nextCubic = next->Interpolation() != 0;
      for (int32_t i = 0; i < count; ++i) {
        const double from = nextCubic ? p0[size_t(i)] : p1[size_t(i)];
        t1[size_t(i)] = float((double(next->GetValue(i)) - from) / (fd0 + double(dNext)) * fd0);
      }
    }
  }

  // 10. Cubic Hermite in single precision.
  const float s = float(p);
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = -2.0f * s3 + 3.0f * s2;
  const float h11 = s3 - s2;
  for (int32_t i = 0; i < count; ++i) {
    const size_t k = size_t(i);
    Store(current, i, h00 * p0[k] + h10 * t0[k] + h01 * p1[k] + h11 * t1[k], changed);
  }
  return command;
}

}  // namespace

int64_t FadeValueCountOverflows() { return gCountOverflows.load(std::memory_order_relaxed); }

TCustomSubTrackFadeValuesCommand* EvaluateFadeValuesAtTime(TCommandList* commandList, float* currentValues,
                                                          const float* defaults, int64_t time, int32_t count,
                                                          bool& changed, float* targetValues) {
  if (count > MaxFadeValueCount) {
    LogCountOverflow(count);
    count = MaxFadeValueCount;
  }
  if (count < 0 || (count > 0 && !currentValues)) return nullptr;
  try {
    // One shared access for the whole evaluation: the list, the neighbours and the curve
    // stay as they are until the values are computed.
    TCommandListmanager* store = commandList ? commandList->Store() : nullptr;
    TCommandStoreAccess access(store, false);
    if (store && !access) return nullptr;
    return Evaluate(commandList, currentValues, defaults, time, count, changed, targetValues);
  } catch (...) {
    // Values already written stay written.
    return nullptr;
  }
}
