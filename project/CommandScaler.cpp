/*
 * Maps the times of commands from a source range onto a target range and holds the target back
 * where an edge would cross a neighbour. ApplyScalerStep runs per command: it takes a snapshot if
 * there is none and, for a command that touches the source range, goes through ApplyScaler to
 * ScaleTime. In the limiting passes the result goes to ApplyScalerToCommand, which may rewrite the
 * shared scaler_, so commands handled later see the narrowed target; in the apply pass it goes to
 * MoveToTime and ResizeDuration. Commands own their snapshots, while the store links them in a
 * list for EndScaling to drop.
 */
#include "project/CommandScaler.h"

#include <algorithm>
#include <cmath>

#include "foundation/Globale_Definitionen.h"
#include "project/CommandList_Manager.h"

namespace {

// Kept inside the show-time bound so that a start plus a duration never overflows.
int64_t RoundTime(long double value) { return std::clamp(RoundToInt64(value), -MaxShowTime, MaxShowTime); }

// A zero, infinite or NaN factor becomes 1, so a target without length shifts times instead of
// collapsing them onto one point. A target length of -50 over a source of 100 gives -0.5, which
// becomes 0.001.
void ClampFactor(TScalerData& data) {
  if (!std::isfinite(data.Factor) || data.Factor == 0.0L)
    data.Factor = 1.0L;
  else if (data.Factor > ScalerMaxFactor)
    data.Factor = ScalerMaxFactor;
  else if (data.Factor < ScalerMinFactor)  // also a negative one
    data.Factor = ScalerMinFactor;
  // Set on each path, so a new target also lifts the invalid mark that an unreachable limit left
  // behind.
  data.Valid = true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Snapshots

TCommandScalerData::~TCommandScalerData() {
  if (store_) store_->UnlinkScalerSnapshot(this);
}

// Pushes the snapshot onto the head of the list. It has one pair of links and can be in one list
// at a time, so it leaves its former store first.
void TCommandListmanager::LinkScalerSnapshot(TCommandScalerData* data, TCustomCommand* command) {
  if (data->store_) data->store_->UnlinkScalerSnapshot(data);
  data->Command = command;
  data->store_ = this;
  data->prev_ = nullptr;
  data->Next = scalerSnapshots_;
  if (scalerSnapshots_) scalerSnapshots_->prev_ = data;
  scalerSnapshots_ = data;
}

// A snapshot that is not linked here is left alone, so a second call does nothing. One without a
// predecessor is the head, and the head then moves on.
void TCommandListmanager::UnlinkScalerSnapshot(TCommandScalerData* data) {
  if (data->store_ != this) return;
  if (data->prev_)
    data->prev_->Next = data->Next;
  else
    scalerSnapshots_ = data->Next;
  if (data->Next) data->Next->prev_ = data->prev_;
  data->prev_ = data->Next = nullptr;
  data->store_ = nullptr;
}

void TCustomCommand::SetScalerData(std::unique_ptr<TCommandScalerData> data) {
  // Two owners of one snapshot would free it twice. Two null pointers also end here.
  if (data.get() == scalerData_.get()) {
    (void)data.release();  // already ours: one owner only
    return;
  }
  scalerData_ = std::move(data);  // the previous one leaves the store's list as it goes
  if (!scalerData_) return;
  if (store_)
    store_->LinkScalerSnapshot(scalerData_.get(), this);
  else
    scalerData_->Command = this;
}

// An existing snapshot is kept unless refresh is set, which lets ApplyScalerStep run again on a
// command that has already moved and still start from its original times. The descriptor may
// supply no snapshot; the command then takes no part.
void TCustomCommand::EnsureScalerData(bool refresh) {
  if (!scalerData_) {
    SetScalerData(Descriptor().CreateScalerData());
    if (scalerData_) StoreScalerData();
  } else if (refresh) {
    StoreScalerData();
  }
}

void TCustomCommand::StoreScalerData() {
  if (!scalerData_) return;
  scalerData_->OrigStart = StartTime();
  scalerData_->OrigEnd = StartTime() + Duration();
  FillScalerNeighbours(scalerData_->Neighbours);
}

// ---------------------------------------------------------------------------------------
// The store's scaler

void TCommandListmanager::BeginScaling(int32_t mode, bool noRepaint) {
  // Drops the snapshots of an earlier scaling, so that this one starts from the present times.
  EndScaling();
  // Active even when a step below fails: the caller's EndScaling then cleans up.
  struct TSetActive {
    bool& Active;
    ~TSetActive() { Active = true; }
  } setActive{scalerActive_};
  scalerMode_ = mode;
  scalerNoRepaint_ = noRepaint;
  scalerSingleMode_ = host_->IsSingleModeActive();
  CommitSelectedTimes();
  if (!noRepaint && !ShutdownBegun.load()) RepaintScalerRange(scaler_.TargetStart, scaler_.TargetEnd);
}

// Each turn must take the head off the list, or the loop would not end. Resetting the command's
// pointer does so through the snapshot's destructor; a snapshot that its command does not hold is
// just unlinked, not freed.
void TCommandListmanager::EndScaling() {
  const bool wasActive = scalerActive_;
  while (TCommandScalerData* data = scalerSnapshots_) {
    TCustomCommand* command = data->Command;
    if (command && command->scalerData_.get() == data)
      command->scalerData_.reset();  // leaves the list as it goes
    else
      UnlinkScalerSnapshot(data);
  }
  scalerActive_ = false;
  // Not while the updates are suspended: their end repaints every track anyway.
  if (wasActive && !ShutdownBegun.load() && UpdatesEnabled())
    if (TBaseCustomMehrSpurControl* control = GetMultiTrackControl()) control->InvalidateAllTracks();
}

void TCommandListmanager::RepaintScalerRange(int64_t from, int64_t to) {
  if (TBaseCustomMehrSpurControl* control = GetMultiTrackControl())
    control->InvalidateTracksCommandArea(nullptr, -1, std::min(from, to), std::max(from, to), nullptr);
}

// Null data means the store's own scaler_. A negative target time stands for the source time, so
// -1 for both gives a target equal to the source and a factor of 1.
void TCommandListmanager::SetScalerRange(bool anchorRight, TScalerData* data, int64_t sourceStart,
                                         int64_t sourceEnd, int64_t targetStart, int64_t targetEnd) {
  TScalerData& scaler = data ? *data : scaler_;
  scalerActive_ = true;
  scaler.AnchorRight = anchorRight;
  // The factor divides by the source length, so an empty source is widened at the edge that is not
  // anchored: 500..500 becomes 499..500 with the anchor right, otherwise 500..501.
  if (sourceEnd < sourceStart + 1) {
    if (anchorRight)
      sourceStart = sourceEnd - 1;
    else
      sourceEnd = sourceStart + 1;
  }
  scaler.SourceStart = sourceStart;
  scaler.SourceEnd = sourceEnd;
  scaler.SourceLength = std::max<int64_t>(1, sourceEnd - sourceStart);
  SetScalerTargetOf(scaler, true, targetStart < 0 ? sourceStart : targetStart,
                    targetEnd < 0 ? sourceEnd : targetEnd);
}

bool TCommandListmanager::SetScalerTarget(bool notify, int64_t targetStart, int64_t targetEnd) {
  return SetScalerTargetOf(scaler_, notify, targetStart, targetEnd);
}

bool TCommandListmanager::SetScalerTargetOf(TScalerData& scaler, bool notify, int64_t targetStart,
                                            int64_t targetEnd) {
  // A collapsed target is widened to one unit on its free side.
  if (targetEnd < targetStart + 1) {
    // An edge equal to its source edge counts as fixed. With source 0..100, target 0..0 becomes
    // 0..1 and 100..100 becomes 99..100. When neither edge matches, the target stays as given and
    // ClampFactor handles the factor.
    if (targetStart == scaler.SourceStart)
      targetEnd = targetStart + 1;
    else if (targetEnd == scaler.SourceEnd)
      targetStart = targetEnd - 1;
  }
  // Covers the old and the new target together, so it has to run before the fields are
  // overwritten.
  if (notify && !scalerNoRepaint_)
    RepaintScalerRange(std::min(scaler.TargetStart, targetStart), std::max(scaler.TargetEnd, targetEnd));
  scaler.TargetStart = targetStart;
  scaler.TargetEnd = targetEnd;
  scaler.TargetLength = targetEnd - targetStart;
  // SetScalerRange keeps SourceLength at least 1.
  scaler.Factor = static_cast<long double>(scaler.TargetLength) / static_cast<long double>(scaler.SourceLength);
  ClampFactor(scaler);
  return true;
}

// Moves the edge opposite the anchor: a positive delta lengthens a left-anchored target and
// shortens a right-anchored one.
bool TCommandListmanager::MoveScalerTargetEdge(int64_t delta) {
  if (scaler_.AnchorRight) return SetScalerTarget(true, scaler_.TargetStart + delta, scaler_.TargetEnd);
  return SetScalerTarget(true, scaler_.TargetStart, scaler_.TargetEnd + delta);
}

// Source 100..200 on target 100..300 has factor 2, so 150 becomes 200. Under the move rule 250
// lies outside and becomes 350, shifted by the 100 of the right edge. A time exactly on a range
// edge counts as inside.
int64_t TCommandListmanager::ScaleTime(bool applyOutsideRule, bool& outside, int64_t time) const {
  const TScalerData& s = scaler_;
  outside = false;
  if (applyOutsideRule && scalerMode_ != ScalerModeScaleAll && (time < s.SourceStart || time > s.SourceEnd)) {
    outside = true;
    if (scalerMode_ == ScalerModeMoveOutside)
      return time < s.SourceStart ? time + (s.TargetStart - s.SourceStart) : time + (s.TargetEnd - s.SourceEnd);
    return time;
  }
  // Measured from the anchored edge, which therefore lands on its target edge even when the factor
  // was clamped.
  if (s.AnchorRight)
    return RoundTime(static_cast<long double>(time - s.SourceEnd) * s.Factor + static_cast<long double>(s.TargetEnd));
  return RoundTime(static_cast<long double>(time - s.SourceStart) * s.Factor +
                   static_cast<long double>(s.TargetStart));
}

// Tests the point newTime + offset against the neighbours in the snapshot and narrows the target
// for a limit it crosses. A minTime or maxTime below 0 is switched off. False means that a limit
// was hit and the scaler is no longer valid.
bool TCommandListmanager::ApplyScalerToCommand(TCustomCommand* command, bool outside, int64_t newTime,
                                               int64_t origTime, int64_t offset, int64_t minTime,
                                               int64_t maxTime) {
  const TCommandScalerData* data = command ? command->ScalerData() : nullptr;
  if (!data) return true;
  const int64_t edge = newTime + offset;
  // Pass 0 keeps clear of what is not selected, pass 1 of what is not in progress; the
  // start of the show counts as a neighbour too.
  auto counts = [this](const TCustomCommand* neighbour) {
    if (!neighbour) return true;
    return scalerPass_ == ScalerPassLimitSelected ? !neighbour->IsSelected() : !neighbour->InProgress();
  };
  bool limited = false, failed = false;
  auto limit = [&](int64_t to) {
    limited = true;
    if (!LimitScalerTarget(to, outside, newTime, origTime, offset)) failed = true;
  };
  const TScalerNeighbours& n = data->Neighbours;
  if (counts(n.PrevNeighbour) && edge < n.PrevEnd) limit(n.PrevEnd);
  if (minTime >= 0 && edge < minTime) limit(minTime);
  if (counts(n.NextNeighbour) && edge > n.NextStart) limit(n.NextStart);
  if (maxTime >= 0 && edge > maxTime) limit(maxTime);
  // Done after all the tests, because a later limit that succeeds sets a new target and with it
  // Valid again.
  if (failed) scaler_.Valid = false;
  return !limited || scaler_.Valid;
}

bool TCommandListmanager::LimitScalerTarget(int64_t limit, bool outside, int64_t newTime, int64_t origTime,
                                            int64_t offset) {
  TScalerData& s = scaler_;
  if (outside) {
    // An edge moved by the outside rule: the share k of its shift that lands it on the
    // limit. When the edge is not shifted at all, no target can move it there.
    if (origTime == newTime) return true;
    // Source 100..200, target 100..300: an edge at 250 moves to 350. With the limit at 320, k is
    // (320 - 350) / (250 - 350) = 0.3, the target end becomes 300 - 100 * 0.3 = 270, and 250 then
    // moves to 320.
    const long double k =
        static_cast<long double>(limit - newTime) / static_cast<long double>(origTime - newTime);
    if (!std::isfinite(k)) return false;
    if (s.TargetStart == s.SourceStart)
      return SetScalerTarget(
          true, s.TargetStart,
          RoundTime(static_cast<long double>(s.TargetEnd) + static_cast<long double>(s.SourceEnd - s.TargetEnd) * k));
    if (s.TargetEnd == s.SourceEnd)
      return SetScalerTarget(true,
                             RoundTime(static_cast<long double>(s.TargetStart) +
                                       static_cast<long double>(s.SourceStart - s.TargetStart) * k),
                             s.TargetEnd);
    return s.Valid;
  }
  int64_t targetStart = s.TargetStart, targetEnd = s.TargetEnd;
  // With the start fixed, the end gives way by the overshoot: target 100..300, an edge at 300 and
  // a limit of 260 give 100..260. The next branch mirrors this for a fixed end.
  if (targetStart == s.SourceStart && newTime > targetStart) {
    targetEnd -= (newTime - limit) + offset;
  } else if (targetEnd == s.SourceEnd && newTime < targetEnd) {
    targetStart -= (newTime - limit) + offset;
  } else {
    // With neither edge fixed the whole target shifts and keeps its length. Target 400..500 with
    // an edge at 420 and a limit of 450 becomes 450..550: the target's own edge is put on the
    // limit.
    const int64_t shift = newTime + offset < limit ? limit - offset - targetStart : limit - offset - targetEnd;
    targetStart += shift;
    targetEnd += shift;
  }
  return SetScalerTarget(false, targetStart, targetEnd);
}

// ---------------------------------------------------------------------------------------
// The command's part

void TCustomCommand::ApplyScaler() {
  TCommandListmanager* store = store_;
  if (!store || !scalerData_ || !store->Scaler().Valid) return;
  const int64_t origStart = scalerData_->OrigStart;
  const int64_t origEnd = scalerData_->OrigEnd;
  bool scaleStart, scaleEnd;
  GetScalerEdges(scaleStart, scaleEnd);
  const bool follows = Descriptor().FollowsScaler();
  const bool apply = store->ScalerPass() >= ScalerPassApply;
  bool outside = false;
  if (scaleStart) {
    const int64_t start = store->ScaleTime(follows, outside, origStart);
    if (apply)
      MoveToTime(start);
    else
      store->ApplyScalerToCommand(this, outside, start, origStart, 0, -1, -1);
  }
  if (HasNoDuration() || store->ScaleStartOnly()) return;
  if (scaleEnd) {
    // The start has its new time by now, so the duration is taken from StartTime(). At factor 2,
    // 100..200 mapped to 200..400 gets a duration of 200.
    const int64_t end = store->ScaleTime(follows, outside, origEnd);
    if (apply)
      ResizeDuration(end - StartTime());
    else
      store->ApplyScalerToCommand(this, outside, end, origEnd, 0, -1, -1);
  } else if (apply) {
    ResizeDuration(origEnd - StartTime());  // the end stays where it was
  }
}

void TCustomCommand::ApplyScalerStep(bool repaint) {
  EnsureScalerData(false);
  TCommandListmanager* store = store_;
  if (!scalerData_ || !store || !store->Scaler().Valid) return;
  const TScalerData& s = store->Scaler();
  const bool apply = store->ScalerPass() >= ScalerPassApply;
  // Invalidated here and again after the change, so that the old and the new place are both
  // repainted.
  if (apply && store->UpdatesEnabled()) InvalidateArea();
  const int64_t origStart = scalerData_->OrigStart;
  const int64_t origEnd = scalerData_->OrigEnd;
  if (store->ScalerMode() == ScalerModeScaleAll || (origStart <= s.SourceEnd && origEnd >= s.SourceStart)) {
    ApplyScaler();
  } else if (store->ScalerMode() == ScalerModeMoveOutside) {
    const int64_t shift = origStart > s.SourceEnd ? s.TargetEnd - s.SourceEnd : s.TargetStart - s.SourceStart;
    const int64_t moved = origStart + shift;
    if (!apply) {
      // The shift keeps the length, so the start is tested with offset 0 and the end with the
      // original length as offset.
      store->ApplyScalerToCommand(this, false, moved, origStart, 0, -1, -1);
      store->ApplyScalerToCommand(this, false, moved, origStart, origEnd - origStart, -1, -1);
    } else {
      // For a command at 250..300 and a shift of 20, mode 2 moves the start alone (270, duration
      // 30), mode 3 the end alone (duration 70), and otherwise the whole command moves.
      switch (inProgress_ ? inProgress_->Mode : 0) {
        case 2:
          MoveToTime(moved);
          ResizeDuration(origEnd - moved);
          break;
        case 3:
          ResizeDuration(origEnd + shift - origStart);
          break;
        default:
          MoveToTime(moved);
      }
    }
  }
  if (repaint && store->UpdatesEnabled()) InvalidateArea();
}
