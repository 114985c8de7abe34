#pragma once
// The values the commands of one sub-track give at one show time. Every device driven by
// sub-track commands calls this on each frame or output tick, on the render, DMX and
// user-interface threads at once: it holds the store's shared access for the whole
// evaluation (a caller already inside only counts), works on fixed scratch arrays and
// allocates nothing.
#include <cstdint>

class TCommandList;
class TCustomSubTrackFadeValuesCommand;

// The slots of the scratch arrays: at most this many values are evaluated.
inline constexpr int32_t MaxFadeValueCount = 101;

// commandList: the sub-track's list (one class, one address), or nullptr.
// currentValues: count values, overwritten with the values at time.
// defaults: count values where no command applies; nullptr counts as all 0.0.
// changed: set when any current value changed; never cleared.
// targetValues: when given, receives the active command's values (the defaults without one).
// A count above MaxFadeValueCount evaluates the first MaxFadeValueCount values, leaves the
// rest of the arrays untouched and logs it. Returns the active command or nullptr.
TCustomSubTrackFadeValuesCommand* EvaluateFadeValuesAtTime(TCommandList* commandList, float* currentValues,
                                                          const float* defaults, int64_t time, int32_t count,
                                                          bool& changed, float* targetValues);

// How many calls asked for more values than the scratch arrays hold (for the log and tests).
int64_t FadeValueCountOverflows();
