#pragma once
// The command scaler: a source range of the timeline is mapped linearly onto a target
// range, and every command that takes part is moved and resized accordingly. Scaling runs
// in passes: in the limiting passes (0 and 1) nothing moves, each command only narrows the
// target so that none of its edges crosses a neighbour that does not take part; in the
// apply pass (2) each command moves to its mapped times, always from the snapshot taken
// when scaling began, so repeated passes never accumulate rounding.
//
// The scaler's state lives in the store (TCommandListmanager: BeginScaling, EndScaling,
// SetScalerRange, SetScalerTarget, MoveScalerTargetEdge, ScaleTime, ApplyScalerToCommand);
// the commands' part is TCustomCommand::ApplyScaler, StoreScalerData and ApplyScalerStep.
// It is used only on the user-interface thread, under the store's access.
#include <cstdint>

class TCommandListmanager;

// How commands wholly outside the source range are treated.
enum : int32_t {
  ScalerModeScaleAll = 0,       // "Scale all": every command is scaled
  ScalerModeMoveOutside = 1,    // "Move outside": moved by the shift of the nearer range edge
  ScalerModeIgnoreOutside = 2,  // "Ignore outside": they stay
};

// ScalerPass values.
enum : int32_t {
  ScalerPassLimitSelected = 0,    // neighbours that are not selected limit the target
  ScalerPassLimitInProgress = 1,  // neighbours that are not in progress limit the target
  ScalerPassApply = 2,
};

inline constexpr long double ScalerMinFactor = 0.001L;
inline constexpr long double ScalerMaxFactor = 1000.0L;

// The scaler of one store. Times in 100 ns units.
struct TScalerData {
  int64_t SourceStart = 0, SourceEnd = 1;
  int64_t SourceLength = 1;  // SourceEnd - SourceStart, at least 1
  int64_t TargetStart = 0, TargetEnd = 1;
  int64_t TargetLength = 1;  // TargetEnd - TargetStart
  bool AnchorRight = false;  // SourceEnd maps to TargetEnd; otherwise SourceStart to TargetStart
  long double Factor = 1.0L;  // TargetLength / SourceLength, kept within 0.001 .. 1000
  bool Valid = false;         // a scaler that is not valid moves nothing
};
