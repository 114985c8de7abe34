// The mouse on the Z-LNK commands: hit tests, the handles a press grabs and the drags
// they run. The Z-LNK track gives the commands what the general editing interface does not
// (IZLNKEditingTrack); on any other track they behave as the base.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "devices/ZLNK_Command.h"
#include "devices/ZLNK_Device.h"
#include "foundation/Globale_ProgramState.h"
#include "project/BaseSpurControl.h"
#include "project/CommandList_Manager.h"
#include "project/InteractiveEditing.h"

namespace {

constexpr int16_t kZLNKCursorSizeNS = -7;  // the system's north-south sizing cursor (the timeline's crSizeNS)
// Reach of a handle in pixels. It is also the depth of the strips at the top and bottom edge where
// the flash handles answer, and the width of the strip behind a slide transport's start.
constexpr int32_t kHandlePixels = 6;
constexpr int32_t kFlashHandlePixels = 3;
constexpr int32_t kSlideRowPixels = 10;
// Rows at the top of a relay's quarter that take the click; the rows below them fall through to
// the base, so the command can still be moved there.
constexpr int32_t kRelayClickRows = 12;
constexpr const char* kRelayUndoName = "Z-LNK track: Change relay command state";

// The two interfaces of a Z-LNK track; both null on any other control.
struct TZLNKTrackOf {
  IEditingSpurControl* Editing = nullptr;
  IZLNKEditingTrack* ZLNK = nullptr;
  explicit TZLNKTrackOf(TBaseCustomSpurControl& control)
      : Editing(dynamic_cast<IEditingSpurControl*>(&control)), ZLNK(dynamic_cast<IZLNKEditingTrack*>(&control)) {
    // Both or neither: operator bool tests ZLNK alone, and callers then use Editing without
    // another check.
    if (!Editing || !ZLNK) Editing = nullptr, ZLNK = nullptr;
  }
  explicit operator bool() const { return ZLNK != nullptr; }
};

// A press that may start an action: the track is idle and the mouse on the command. Where
// it is, with which keys, and the command's rectangle.
struct TZLNKPress {
  TZLNKTrackOf On;
  TCommandListmanager* Store = nullptr;
  TPoint Mouse{};
  TRect Rect{};
  uint32_t Keys = 0;
  bool Hit = false;
  // Runs the tests from cheap to costly and stops at the first that fails, leaving Hit false. A
  // running action fails the idle test, so the handlers return 0 during a drag. Keys is read last
  // and is valid only with Hit.
  TZLNKPress(TCustomCommand& command, TBaseCustomSpurControl& control) : On(control), Store(command.Store()) {
    if (!On || !Store || On.Editing->GetMouseAction() != MouseActionIdle) return;
    Mouse = On.Editing->GetMousePoint();
    if (!command.HitTest(control, Mouse, Rect)) return;
    Keys = On.Editing->GetKeyFlags();
    Hit = true;
  }
};

// The neighbour offset places away that is not deleted (skipping deleted ones).
TCustomCommand* LiveNeighbour(const TCustomCommand& command, int32_t direction) {
  // The steps count from the given command, so direction -1 looks at -1, -2 and so on. It must not
  // be 0, or a deleted command would be looked up forever. The result is null at the end of the
  // list.
  for (int32_t step = direction;; step += direction) {
    TCustomCommand* other = command.GetNeighbour(step);
    if (!other || !other->IsDeleted()) return other;
  }
}

int32_t XOf(TBaseCustomSpurControl& control, int64_t time) { return control.TimeToPixel(true, time); }

// Handles open on a selected command whose hit area is wide enough, or with Shift.
bool HandlesOpen(const TCustomCommand& command, const TRect& rect, uint32_t keys, int32_t phase) {
  // A width of 15 pixels keeps the handles shut and 16 opens them. On a narrower command they
  // would cover the area needed to move it, so Shift has to ask for them.
  return (rect.Right - rect.Left > 15 || (keys & MK_SHIFT)) && (phase == 0 || phase == 2) && command.IsSelected();
}

// The selection is gathered into a list first, so that a drag can go over it twice: once to find
// the change that fits every fade, once to apply it.
std::vector<TZLNKLampCommand*> SelectedLamps(TCommandListmanager& store) {
  std::vector<TZLNKLampCommand*> lamps;
  int32_t it = 0;
  for (TCustomCommand* c = store.FindFirstSelectedOfClass(&TZLNKLampCommand::ClassDescriptor(), it); c;
       c = store.FindNextSelectedOfClass(&TZLNKLampCommand::ClassDescriptor(), it))
    if (auto* lamp = dynamic_cast<TZLNKLampCommand*>(c); lamp && !lamp->IsDeleted()) lamps.push_back(lamp);
  return lamps;
}

std::vector<TCustomCommand*> SelectedOfClass(TCommandListmanager& store, const TCommandClassDescriptor* cls) {
  std::vector<TCustomCommand*> commands;
  int32_t it = 0;
  for (TCustomCommand* c = store.FindFirstSelectedOfClass(cls, it); c; c = store.FindNextSelectedOfClass(cls, it))
    if (!c->IsDeleted()) commands.push_back(c);
  return commands;
}

// A resize result of the base becomes a move that keeps the grab point.
int32_t EdgeToMove(TCustomCommand& command, IEditingSpurControl& track, TBaseCustomSpurControl& control, int32_t x,
                   int16_t cursor) {
  // The cursor changes on hovering too. The grab below is corrected only if the base has really
  // started an action.
  track.SetWantedCursor(cursor);
  if (track.GetMouseAction() != MouseActionIdle) {
    track.SetMouseAction(MouseActionMoveCommands);
    // The base put the pointer on the edge; the move keeps it where it was pressed.
    track.MoveMouseToTime(true, control.PixelToTime(x, true));
    // The grip is the distance from the command's start to the pointer. Pressed at 1050 on a
    // command that starts at 1000, it is 50, so the command does not jump under the mouse.
    track.SetCommandGrip(control.PixelToTime(x, true) - command.StartTime());
  }
  return MouseActionMoveCommands;
}

// The base hit test, with an unselected bar taking only its frame (shutter and standby).
bool FrameHitTest(TCustomCommand& command, TBaseCustomSpurControl& control, const TPoint& point, bool baseHit) {
  if (!baseHit) return false;
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  // A selected command takes its whole bar, and so does one on a track of another class. Only an
  // unselected one on its own kind of track lets the inside through to what lies there.
  if (!track || command.IsSelected() || !control.TrackClass().InheritsFrom(command.GetSpurControlClass())) return true;
  const int32_t h = track->GetClientHeight();
  const int32_t left = XOf(control, command.StartTime());
  const int32_t right = XOf(control, command.StartTime() + command.Duration());
  // The frame is four pixels deep. With a height of 40, rows 0 to 3 and from 37 on count, as do
  // the columns near the two ends.
  return point.Y < 4 || point.Y > h - 4 || point.X < left + 4 || point.X > right - 4;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Fade

bool TZLNKLampCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  if (!track) return false;
  const int32_t h = track->GetClientHeight();
  bool hit = TZLNKCommand::HitTest(control, point, rect);
  // Missing the bar is not final: a fade that leaves the lamp on can still be grabbed behind its
  // end, but only in edit mode and on its own kind of track.
  if (!hit) {
    auto* zlnk = dynamic_cast<IZLNKEditingTrack*>(&control);
    if (destBrightness_ >= 1 && zlnk && zlnk->GetZLNKEditMode() == EditModeEditing &&
        control.TrackClass().InheritsFrom(GetSpurControlClass())) {
      // The level holds up to the next fade: that area grabs this one.
      const TCustomCommand* next = LiveNeighbour(*this, 1);
      const int32_t left = XOf(control, StartTime());
      // Two pixels into the next fade still count. With no live fade after this one the held level
      // reaches to the right edge of the track.
      const int32_t right = next ? XOf(control, next->StartTime()) + 2 : zlnk->GetClientWidth();
      hit = point.X >= left && point.X <= right && point.Y >= BrightnessToY(destBrightness_, h) - 2;
    }
  } else if (!IsSelected()) {
    // An unselected fade is hit only on or below its ramp, with two rows of tolerance. The level
    // is taken at the pointer's time, so the area above a rising ramp stays free.
    const int32_t level = int32_t(std::lround(BrightnessAtFromPrevious(control.PixelToTime(point.X, true))));
    hit = point.Y + 2 >= BrightnessToY(level, h);
  }
  // The rectangle covers the fade alone, even when the hit was in the held area. HandlesOpen
  // therefore measures the fade's own width, and the pointer may lie to the right of rect.Right.
  if (hit) rect = TRect{XOf(control, StartTime()), 0, XOf(control, StartTime() + Duration()), h};
  return hit;
}

int32_t TZLNKLampCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  // The names bind by position, so they must follow the order of the fields in TZLNKPress.
  const auto [on, store, mouse, rect, keys, hit] = TZLNKPress(*this, control);
  if (!hit) return 0;
  const bool left = keys & MK_LBUTTON;
  const int32_t h = on.Editing->GetClientHeight();
  const int64_t end = StartTime() + Duration();
  const int32_t xEnd = XOf(control, end);
  if (HandlesOpen(*this, rect, keys, phase) && mouse.X <= xEnd + kHandlePixels) {
    // At level 0 the row would lie at the bottom edge; the handle is kept at least three rows
    // above it so that it can be reached.
    const int32_t b = std::min(BrightnessToY(destBrightness_, h), h - 3);
    int32_t action = MouseActionIdle;
    if (std::abs(mouse.Y - b) <= kHandlePixels) {
      // The end of the ramp splits the handle. With xEnd at 200, columns 194 to 199 change the
      // brightness alone, and 200 to 206 change brightness and duration together.
      if (mouse.X >= xEnd)
        action = MouseActionZLNKEndBrightnessAndDuration;
      else if (mouse.X >= xEnd - kHandlePixels)
        action = MouseActionZLNKBrightness;
    }
    // Hovering gets the focus, the cursor and the action as result; the track's action starts only
    // with the left button.
    if (action != MouseActionIdle) {
      store->SetFocusedCommand(this);
      on.Editing->SetWantedCursor(action == MouseActionZLNKBrightness ? kZLNKCursorSizeNS : crMoveXY);
      if (left) {
        on.Editing->SetMouseAction(uint8_t(action));
        if (action == MouseActionZLNKEndBrightnessAndDuration)
          on.Editing->MoveMouseToTime(true, end);
        else
          on.ZLNK->MoveMouseTo(true, mouse.X, b);
        // Read again because the pointer has just been moved. In fine mode the row itself is
        // stored; otherwise its distance from the level's row. Pressed at row 23 with the level at
        // row 20, that is 3, and the drag takes it off again. HandleMouseDrag must read the value
        // in the same mode.
        const int32_t row = on.Editing->GetMousePoint().Y;
        on.ZLNK->SetStoredMouseRow(on.ZLNK->IsYFineModeActive() ? row : row - b);
      }
      return action;
    }
  }
  const int32_t result = TZLNKCommand::HandleMouseDown(control, phase);
  if (result == MouseActionMoveCommands) {
    on.Editing->SetWantedCursor(crMoveFadeCommand);
    // Behind the end the press was in the held area, which stands for the whole lit stretch and
    // not for this fade alone.
    if (mouse.X > xEnd + 2) {
      on.Editing->SetWantedCursor(crMoveFadeCommandSpecial);
      if (left && destBrightness_ > 0) {
        // The block that keeps the lamp on moves as one.
        store->SetAddToSelection(true);
        // Backwards the block ends before the first fade that goes to 0, since the lamp is dark
        // after it. A neighbour that is no fade ends it too.
        for (TCustomCommand* c = LiveNeighbour(*this, -1); c; c = LiveNeighbour(*c, -1)) {
          auto* lamp = dynamic_cast<TZLNKLampCommand*>(c);
          if (!lamp || lamp->DestBrightness() <= 0) break;
          store->SelectCommand(lamp);
        }
        // Forwards the fade that turns the lamp off belongs to the block, so it is selected before
        // the test. With levels 0, 80, 50, 0 and a press behind the 80, the 50 and the last 0
        // join, and the first 0 stays out.
        for (TCustomCommand* c = LiveNeighbour(*this, 1); c; c = LiveNeighbour(*c, 1)) {
          auto* lamp = dynamic_cast<TZLNKLampCommand*>(c);
          if (!lamp) break;
          store->SelectCommand(lamp);
          if (lamp->DestBrightness() < 1) break;
        }
      }
    }
  }
  return result;
}

int32_t TZLNKLampCommand::HandleMouseDrag(TBaseCustomSpurControl& control) {
  TZLNKTrackOf on(control);
  TCommandListmanager* store = Store();
  // Any other track counts as idle here, which sends the call on to the base.
  const int32_t mode = on ? int32_t(on.Editing->GetMouseAction()) : int32_t(MouseActionIdle);
  if (!on || !store || IsDeleted() ||
      (mode != MouseActionZLNKEndBrightnessAndDuration && mode != MouseActionZLNKBrightness &&
       mode != MouseActionMoveDuration))
    return TZLNKCommand::HandleMouseDrag(control);
  const bool single = store->Host().IsSingleModeActive();
  const int32_t h = on.Editing->GetClientHeight();
  const TPoint mouse = on.Editing->GetMousePoint();
  bool changed = false;

  if (mode != MouseActionMoveDuration) {
    const bool yFine = on.ZLNK->IsYFineModeActive();
    const int32_t stored = on.ZLNK->GetStoredMouseRow();
    int32_t delta = 0;
    // In fine mode one row is one step of brightness: three rows up from the stored row give +3.
    // Otherwise the pointer's row is turned into a level directly.
    if (yFine)
      delta = stored - mouse.Y;
    else if (mouse.Y - stored != BrightnessToY(destBrightness_, h))  // the row of the level: no change
      delta = YToBrightness(mouse.Y - stored, h) - destBrightness_;
    if (delta != 0) {
      if (single) {
        SetDestBrightness(destBrightness_ + delta);
        InvalidateArea();
      } else {
        std::vector<TZLNKLampCommand*> lamps = SelectedLamps(*store);
        // Dark fades stay dark when a lit one is dragged. Left in the list, a fade at 0 would also
        // limit the common change to 0 or more, and nothing could be dimmed.
        if (destBrightness_ != 0)
          std::erase_if(lamps, [this](TZLNKLampCommand* c) { return c != this && c->DestBrightness() == 0; });
        // One change for the whole group, cut so that no level leaves 0 to 100 and the differences
        // between them stay. Levels 90 and 40 with +20 both get +10.
        for (TZLNKLampCommand* c : lamps) delta = std::clamp(delta, -c->DestBrightness(), 100 - c->DestBrightness());
        for (TZLNKLampCommand* c : lamps) {
          c->SetDestBrightness(c->DestBrightness() + delta);
          c->InvalidateArea();
        }
      }
      changed = true;
      // The pointer goes to the row of the new level and that row becomes the reference, so the
      // next call counts only further movement.
      if (yFine) {
        const int32_t row = BrightnessToY(destBrightness_, h);
        on.ZLNK->SetStoredMouseRow(row);
        on.ZLNK->MoveMouseTo(true, mouse.X, row);
      }
    }
    // This handle leaves the duration alone, so the time part below is skipped.
    if (mode == MouseActionZLNKBrightness) return 1;
  }

  int64_t offset = 0;
  // The offset is measured from the fade's end, where the press put the pointer.
  on.Editing->CalcCommandDragOffset(this, offset, StartTime() + Duration(), -1, true, true);
  if (offset != 0) {
    // Kept for comparison, because the limits may use up the whole offset.
    const int64_t before = Duration();
    if (single) {
      ResizeDuration(Duration() + offset);
    } else {
      // The shared offset is cut by each fade in turn: none gets shorter than 0 or longer than its
      // limit. A fade already over its limit gives no room to grow, yet can still shrink.
      for (TZLNKLampCommand* c : SelectedLamps(*store))
        offset = std::clamp(offset, -c->Duration(), std::max<int64_t>(0, c->GetDurationLimit() - c->Duration()));
      if (offset != 0)
        for (TCustomCommand* c : SelectedOfClass(*store, Descriptor().GetMoveGroupClass())) {
          // The transports at the fades' ends stay at those ends.
          if (c->Descriptor().InheritsFrom(&TZLNKTransportCommand::ClassDescriptor()))
            c->MoveStartBy(offset);
          else
            c->ChangeDurationBy(offset);
        }
    }
    // The pointer is set to the end that was really reached, so that the next offset starts there
    // and not at the place the mouse had asked for.
    if (Duration() != before) {
      on.Editing->MoveMouseToTime(store->EditingHost().IsXFineModeActive(), StartTime() + Duration());
      changed = true;
    }
  }
  if (changed) store->EditingHost().ExtendLengthToCommands(false);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Flash

int32_t TZLNKFlashCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  const auto [on, store, mouse, rect, keys, hit] = TZLNKPress(*this, control);
  if (!hit) return 0;
  const int32_t h = on.Editing->GetClientHeight();
  if (HandlesOpen(*this, rect, keys, phase) && mouse.X <= rect.Right + kHandlePixels) {
    const int64_t end = StartTime() + Duration();
    // The period handle answers along the bottom edge, the two fade handles along the top. The
    // order matters where fade-in and fade-out meet: the first match wins, which is the fade-in.
    struct {
      int64_t Time;
      bool Hit;
      int32_t Action;
      int16_t Cursor;
    } const handles[] = {
        {StartTime() + effectivePeriod_, mouse.Y >= h - kHandlePixels, MouseActionZLNKFlashPeriod, crMovePeriod},
        {StartTime() + effectiveFadeIn_, mouse.Y <= kHandlePixels, MouseActionZLNKFlashFadeIn, crMoveFadeIn},
        {end - effectiveFadeOut_, mouse.Y <= kHandlePixels, MouseActionZLNKFlashFadeOut, crMoveFadeOut},
    };
    // Three pixels to either side count. With the left button the pointer jumps onto the handle,
    // so that the drag measures from the handle's time and not from where it was hit.
    for (const auto& handle : handles) {
      if (!handle.Hit || std::abs(mouse.X - XOf(control, handle.Time)) > kFlashHandlePixels) continue;
      store->SetFocusedCommand(this);
      on.Editing->SetWantedCursor(handle.Cursor);
      if (keys & MK_LBUTTON) {
        on.Editing->SetMouseAction(uint8_t(handle.Action));
        on.Editing->MoveMouseToTime(true, handle.Time);
      }
      return handle.Action;
    }
  }
  // Away from the three handles a flash acts as a fade, with its brightness and duration handles
  // and the block move behind the end.
  const int32_t result = TZLNKLampCommand::HandleMouseDown(control, phase);
  // Up to two pixels past the end the flash shows its own cursor. Further right the cursor set by
  // the fade stays, as the press moves the block there.
  if (result == MouseActionMoveCommands && mouse.X <= XOf(control, StartTime() + Duration()) + 2)
    on.Editing->SetWantedCursor(crMoveFlashCommand);
  return result;
}

int32_t TZLNKFlashCommand::HandleMouseDrag(TBaseCustomSpurControl& control) {
  TZLNKTrackOf on(control);
  TCommandListmanager* store = Store();
  const int32_t mode = on ? int32_t(on.Editing->GetMouseAction()) : int32_t(MouseActionIdle);
  // The test is a range, so the fade-in action must keep its value between those of period and
  // fade-out.
  if (!on || !store || IsDeleted() || mode < MouseActionZLNKFlashPeriod || mode > MouseActionZLNKFlashFadeOut)
    return TZLNKLampCommand::HandleMouseDrag(control);
  const bool single = store->Host().IsSingleModeActive();
  // The place of the handle is worked out anew on each call, so after a change it gives the new
  // position.
  auto handleTime = [mode](TZLNKFlashCommand& c) {
    if (mode == MouseActionZLNKFlashPeriod) return c.StartTime() + c.EffectivePeriod();
    if (mode == MouseActionZLNKFlashFadeIn) return c.StartTime() + c.EffectiveFadeIn();
    return c.StartTime() + c.Duration() - c.EffectiveFadeOut();
  };
  // The handle's value and its range; the fade-out grows as its handle goes left.
  auto value = [mode](TZLNKFlashCommand& c) {
    return mode == MouseActionZLNKFlashPeriod ? c.EffectivePeriod()
                                              : (mode == MouseActionZLNKFlashFadeIn ? c.EffectiveFadeIn()
                                                                                    : c.EffectiveFadeOut());
  };
  // A period needs at least one step of the time resolution, while a fade may be 0.
  auto lowest = [mode](TZLNKFlashCommand& c) { return mode == MouseActionZLNKFlashPeriod ? c.GetTimeResolution() : 0; };
  auto apply = [mode](TZLNKFlashCommand& c, int64_t v) {
    if (mode == MouseActionZLNKFlashPeriod)
      c.SetPeriod(v);
    else if (mode == MouseActionZLNKFlashFadeIn)
      c.SetFadeIn(v);
    else
      c.SetFadeOut(v);
    c.InvalidateArea();
  };
  // Turns movement in time into a change of the value. With a duration of 1000 and a fade-out of
  // 300, dragging the handle 200 to the left gives offset -200 and change +200, so the fade-out
  // becomes 500.
  const int32_t sign = mode == MouseActionZLNKFlashFadeOut ? -1 : 1;
  int64_t offset = 0;
  on.Editing->CalcCommandDragOffset(this, offset, handleTime(*this), -1, true, true);
  if (offset == 0) return 1;
  std::vector<TZLNKFlashCommand*> flashes;
  if (single) {
    flashes.push_back(this);
  } else {
    for (TCustomCommand* c : SelectedOfClass(*store, &TZLNKFlashCommand::ClassDescriptor()))
      if (auto* flash = dynamic_cast<TZLNKFlashCommand*>(c)) flashes.push_back(flash);
    // The dragged flash takes part even if the selection does not hold it; its handle has to
    // follow the mouse.
    if (std::find(flashes.begin(), flashes.end(), this) == flashes.end()) flashes.push_back(this);
  }
  // Every flash keeps its value within its range (a range that is empty gives no room).
  int64_t change = sign * offset;
  for (TZLNKFlashCommand* c : flashes) {
    const int64_t v = value(*c);
    // The bounds are widened to include 0, which keeps the lower one from passing the upper one. A
    // value of 1200 in a duration of 1000 cannot grow, but it can shrink.
    change = std::clamp(change, std::min<int64_t>(0, lowest(*c) - v), std::max<int64_t>(0, c->Duration() - v));
  }
  if (change == 0) return 1;
  for (TZLNKFlashCommand* c : flashes) apply(*c, value(*c) + change);
  // In fine mode the pointer returns to the handle, so the next offset counts from there.
  if (store->EditingHost().IsXFineModeActive()) on.Editing->MoveMouseToTime(true, handleTime(*this));
  return 1;
}

// ---------------------------------------------------------------------------------------
// Slide transport

bool TZLNKTransportCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  // The transport takes only the top 14 rows and leaves the rest of the height to other commands
  // at the same time.
  return point.Y < 14 && TZLNKCommand::HitTest(control, point, rect);
}

int32_t TZLNKTransportCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  const auto [on, store, mouse, rect, keys, hit] = TZLNKPress(*this, control);
  if (!hit) return 0;
  // The strip at the start changes the slide number; a press further right goes on to the move
  // below.
  if (HandlesOpen(*this, rect, keys, phase) && mouse.X <= rect.Left + kHandlePixels) {
    store->SetFocusedCommand(this);
    on.Editing->SetWantedCursor(crMoveSlideNr);
    if (keys & MK_LBUTTON) {
      on.Editing->SetMouseAction(MouseActionZLNKSlideNumber);
      // The grab row is the zero point for the whole drag: HandleMouseDrag counts from it and puts
      // the pointer back on it.
      on.ZLNK->SetStoredMouseRow(mouse.Y);
      on.ZLNK->SetViewFollowsMouse(false);
    }
    return MouseActionZLNKSlideNumber;
  }
  const int32_t result = TZLNKCommand::HandleMouseDown(control, phase);
  // The device sets the duration: its end edge only moves the command.
  if (result == MouseActionMoveDuration || result == MouseActionMoveCommands)
    return EdgeToMove(*this, *on.Editing, control, mouse.X, crMoveSlideCommand);
  return result;
}

int32_t TZLNKTransportCommand::HandleMouseDrag(TBaseCustomSpurControl& control) {
  TZLNKTrackOf on(control);
  TCommandListmanager* store = Store();
  if (!on || !store || IsDeleted() || on.Editing->GetMouseAction() != MouseActionZLNKSlideNumber)
    return TZLNKCommand::HandleMouseDrag(control);
  const TPoint mouse = on.Editing->GetMousePoint();
  const int32_t stored = on.ZLNK->GetStoredMouseRow();
  // Upwards is positive. 25 pixels up give 2 steps, while 9 pixels give none and leave the pointer
  // where it is, so small movements can add up.
  int32_t steps = (stored - mouse.Y) / kSlideRowPixels;  // toward 0
  if (steps == 0) return 1;
  std::vector<TZLNKTransportCommand*> transports;
  if (store->Host().IsSingleModeActive()) {
    transports.push_back(this);
  } else {
    for (TCustomCommand* c : SelectedOfClass(*store, &ClassDescriptor()))
      if (auto* t = dynamic_cast<TZLNKTransportCommand*>(c)) transports.push_back(t);
    if (std::find(transports.begin(), transports.end(), this) == transports.end()) transports.push_back(this);
    for (TZLNKTransportCommand* t : transports) {
      const TZLNKDevice* device = ZLNKDeviceOfAddress(t->Address());
      // The highest number is one above the tray size, for example 81 for a tray of 80. If no
      // device is found at the address, the default settings supply the size.
      const int32_t top = (device ? device->Settings().TraySize : TZLNKDeviceSettings{}.TraySize) + 1;
      // All selected transports move by the same number of steps. With one at slide 3, a drag of
      // -5 becomes -3 for the group, which keeps their order.
      steps = std::clamp(steps, std::min(0, -t->SlideNr()), std::max(0, top - t->SlideNr()));
    }
  }
  for (TZLNKTransportCommand* t : transports) {
    t->SetSlideNr(t->SlideNr() + steps);
    t->InvalidateArea();
  }
  // Back to the grab row: every further 10 pixels are one more slide.
  on.ZLNK->MoveMouseTo(true, mouse.X, stored);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Shutter and standby

bool TZLNKShutterCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  // The base test comes first because it also fills the rectangle; the frame test can only narrow
  // its result.
  return FrameHitTest(*this, control, point, TZLNKCommand::HitTest(control, point, rect));
}

int32_t TZLNKShutterCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  const int32_t result = TZLNKCommand::HandleMouseDown(control, phase);
  // Resizing at the edges keeps the base's cursor; only the move gets the shutter's own.
  if (result == MouseActionMoveCommands)
    if (auto* track = dynamic_cast<IEditingSpurControl*>(&control)) track->SetWantedCursor(crMoveShutterCommand);
  return result;
}

bool TZLNKStandbyCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  return FrameHitTest(*this, control, point, TZLNKCommand::HitTest(control, point, rect));
}

// ---------------------------------------------------------------------------------------
// Relays

bool TZLNKRelaisCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  // Once selected, the command answers over the area with the four relay rows, which is wider than
  // a point in time.
  if (!IsSelected()) return TZLNKCommand::HitTest(control, point, rect);
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  if (!track || !control.TrackClass().InheritsFrom(GetSpurControlClass())) return false;
  auto* zlnk = dynamic_cast<IZLNKEditingTrack*>(&control);
  const int32_t h = track->GetClientHeight();
  const int32_t left = XOf(control, StartTime());
  const TCustomCommand* next = LiveNeighbour(*this, 1);
  int32_t right = next ? XOf(control, next->StartTime()) : (zlnk ? zlnk->GetClientWidth() : left);
  // Twice a quarter of the height is the greatest width, 50 pixels for a height of 100. A
  // following command closer than that cuts it off, so its start stays reachable.
  right = std::min(right, left + (h / 4) * 2);
  if (point.X < left - 2 || point.X > right) return false;
  rect = TRect{left, 0, right, h};
  return true;
}

int32_t TZLNKRelaisCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  const auto [on, store, mouse, rect, keys, hit] = TZLNKPress(*this, control);
  if (!hit) return 0;
  const int32_t h = on.Editing->GetClientHeight();
  const int32_t quarter = h / 4;
  // Nothing but Shift may have been down before, so a button that is already held does not switch
  // a relay. The test for quarter comes before the modulo, which would otherwise divide by 0 on a
  // track less than four pixels high.
  if (HandlesOpen(*this, rect, keys, phase) && (on.ZLNK->GetPrevKeyFlags() & ~uint32_t(MK_SHIFT)) == 0 &&
      mouse.X > rect.Left + 3 && quarter > 0 && mouse.Y % quarter < kRelayClickRows) {
    on.Editing->SetWantedCursor(crCHANGERELAISSTATE);
    store->SetFocusedCommand(this);
    if (keys & MK_LBUTTON) {
      // The height is divided among four relays: row 45 of 80 gives 180 / 80 = 2. The clamp
      // catches a pointer just outside the track.
      const int32_t r = std::clamp(mouse.Y * 4 / h, 0, 3);
      on.Editing->SetMouseAction(MouseActionClick);
      // The two undo calls enclose the change: this one must come before SetRelayAction, its
      // counterpart after it.
      on.ZLNK->SaveUndoStep(kRelayUndoName, true, true, false);
      uint8_t action = GetRelayAction(r);
      if (keys & MK_SHIFT) {
        // Shift steps through the three actions in turn, whatever the relay's state is.
        action = uint8_t((action + 1) % 3);
      } else {
        // The state before and after this command, from the actions (the stored states may
        // wait for the device's recomputation): the last earlier command that sets the relay.
        bool closedBefore = false;
        // Commands that leave this relay unchanged are passed over. If none sets it, the relay
        // counts as open.
        for (const TCustomCommand* c = LiveNeighbour(*this, -1); c; c = LiveNeighbour(*c, -1)) {
          const auto* earlier = dynamic_cast<const TZLNKRelaisCommand*>(c);
          if (!earlier || earlier->GetRelayAction(r) == Unchange) continue;
          closedBefore = earlier->GetRelayAction(r) == Close;
          break;
        }
        const bool closedAfter = action == Unchange ? closedBefore : action == Close;
        // The click reverses the state after this command, and uses Unchange when the earlier
        // state already is the wanted one. Closed before and unchanged here gives Open; a second
        // click gives Unchange again.
        if (closedBefore)
          action = closedAfter ? Open : Unchange;
        else
          action = closedAfter ? Unchange : Close;
      }
      SetRelayAction(r, action);
      // Later relay states depend on this action, so the device is told that they have changed.
      // There may be no device at the address.
      if (TZLNKDevice* device = ZLNKDeviceOfAddress(Address())) device->RelayStatesChanged = true;
      on.ZLNK->RepaintTrack();
      on.ZLNK->SaveUndoStep(kRelayUndoName, false, true, false);
      on.ZLNK->ClearMouseEditChanged();
    }
    return MouseActionClick;
  }
  return TZLNKCommand::HandleMouseDown(control, phase);
}

// ---------------------------------------------------------------------------------------
// RS-232/MIDI and infrared: points in time that only move

int32_t TZLNKRS232Command::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  const int32_t result = TZLNKCommand::HandleMouseDown(control, phase);
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  // Both edges become a move. A result that is already a move passes through with the grip the
  // base gave it.
  if (track && (result == MouseActionMoveStart || result == MouseActionMoveDuration))
    return EdgeToMove(*this, *track, control, track->GetMousePoint().X, crMoveX);
  return result;
}

int32_t TZLNKIRCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  const int32_t result = TZLNKCommand::HandleMouseDown(control, phase);
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  // As with RS-232, pulling an edge moves the command, with the pointer staying at the pressed
  // place.
  if (track && (result == MouseActionMoveStart || result == MouseActionMoveDuration))
    return EdgeToMove(*this, *track, control, track->GetMousePoint().X, crMoveX);
  return result;
}
