// The timeline's periodic work, its scrolling aids, the fitting and centring of rows, the
// track iteration and the marks it paints on its two bars.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/MehrSpur_Component.h"
#include "editor/UpdatesHeld.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "foundation/InputState.h"
#include "ui/ScrollZoomBereichBar.h"
#include "ui/VerticalWindowBar.h"

// ---- Scrolling aids ----

bool TMehrSpurControl::ScrollTimeIntoView(bool moveMouse, TCustomSpurControl* track, int64_t time) {
  // Without a given track the first one does the scrolling; a timeline with no tracks returns
  // false.
  if (!track) track = GetTrack(0);
  return track && track->ScrollTimeIntoViewChecked(moveMouse, false, time);
}

bool TMehrSpurControl::AutoScrollAtMouse(bool moveMouse, TCustomSpurControl* track) {
  if (!track) track = GetTrack(0);
  bool scrolled = false;
  if (track) {
    // Within 60 pixels of either side, the time under the mouse is scrolled into view. On a track
    // 800 wide this means x below 60 or above 740, including positions outside the track.
    const int32_t x = track->mapFromGlobal(CurrentCursorPos()).x();
    if (x < 60 || x > track->width() - 60)
      scrolled = track->ScrollTimeIntoViewChecked(moveMouse, false, track->PixelToTime(x, true));
  }
  // The vertical call stands first so that it always runs; behind the || a sideways scroll would
  // suppress it.
  return AutoScrollVertical(0, moveMouse) || scrolled;
}

bool TMehrSpurControl::AutoScrollVertical(int32_t x, bool moveMouse) {
  const QPoint mouse = viewport_->mapFromGlobal(CurrentCursorPos());
  const int32_t y = mouse.y();
  const int32_t clientHeight = TrackAreaHeight();
  // Scrolls by how deep the mouse is in the 20 pixel band: at y 5 the rows move down by 15, and
  // above the area, at y -30, by 50. A panel already at its top is left alone. With moveMouse the
  // pointer goes to the band's inner edge, at column x if that is positive, else at its own
  // column.
  if (y < 20 && TrackPanel->y() < 0) {
    TrackPanel->SetTopClamped(TrackPanel->y() + (20 - y));
    if (moveMouse) MoveMousePointerTo(viewport_->mapToGlobal(QPoint(x > 0 ? x : mouse.x(), 20)));
    return true;
  }
  // The same at the lower edge: with an area 400 high and the mouse at 390 the rows move up by 10,
  // as long as part of the panel lies below the area.
  if (y > clientHeight - 20 && TrackPanel->y() + TrackPanel->height() > clientHeight) {
    TrackPanel->SetTopClamped(TrackPanel->y() - (y - (clientHeight - 20)));
    if (moveMouse) MoveMousePointerTo(viewport_->mapToGlobal(QPoint(x > 0 ? x : mouse.x(), clientHeight - 20)));
    return true;
  }
  return false;
}

// A positive delta moves the rows down and brings earlier tracks into view.
void TMehrSpurControl::ScrollTracksBy(int32_t delta) {
  TrackPanel->SetTopClamped(TrackPanel->y() + delta);
  VerticalBar->update();
}

// ---- Fitting and centring ----

void TMehrSpurControl::FitTracksToHeight(int32_t height) {
  if (GetMehrSpurEditorWindow()->IsArrangingWindows()) return;
  const int32_t count = GetTrackCount();
  if (TrackPanel->height() <= 0 || count == 0 || height == TrackPanel->height()) return;
  // The rows are resized one after the other below; holding the updates covers the whole series
  // and the arranging after it.
  TUpdatesHeld held(this);
  std::vector<int32_t> heights;
  for (TSpurPanel* row : tracks_) heights.push_back(row->height());
  const int32_t diff = height - TrackPanel->height();
  // The first round gives each row an equal share, later rounds single pixels. For 3 rows and 10
  // pixels that is 3 each, then 1 for the next row. If the share rounds to 0, single pixels are
  // dealt out from the start.
  int32_t step = diff / count;
  if (step == 0) step = diff > 0 ? 1 : -1;
  int32_t remaining = std::abs(diff);
  int32_t steps = 0;
  int32_t idle = 0;
  while (remaining > 0) {
    // The position is a member and carries on from the last call, so that a series of small
    // changes does not always fall on the same row.
    FitRoundRobin = (FitRoundRobin + 1) % count;
    int32_t& h = heights[size_t(FitRoundRobin)];
    // A row does not shrink below the minimum. What it could not give stays in remaining and falls
    // to the rows after it.
    const int32_t wanted = std::max(TSpurPanel::kMinimumHeight, h + step);
    const int32_t change = std::min(std::abs(wanted - h), remaining);
    h += wanted > h ? change : -change;
    remaining -= change;
    if (++steps == count) step = diff > 0 ? 1 : -1;
    // Counts the rows in succession that could not change. Without it, shrinking below the sum of
    // the minimum heights would not end.
    idle = change == 0 ? idle + 1 : 0;
    if (idle >= count + 1) break;  // every row is at its minimum
  }
  for (size_t i = 0; i < tracks_.size(); ++i) tracks_[i]->resize(tracks_[i]->width(), heights[i]);
  TrackPanel->ArrangeTrackPanels();
}

// In an area 400 high, a row 100 high at y 600 asks for a top of 200 - 50 - 600 = -450. In a panel
// 1000 high the top is limited to -600 at the lower end. The limit at 0 comes last, so a panel
// shorter than the area sits at the top.
void TMehrSpurControl::CenterTrackByIndex(int32_t index) {
  TSpurPanel* row = GetTrackPanel(index);
  if (!row) return;
  const int32_t clientHeight = TrackAreaHeight();
  int32_t top = clientHeight / 2 - row->height() / 2 - row->y();
  if (top < clientHeight - TrackPanel->height()) top = clientHeight - TrackPanel->height();
  if (top > 0) top = 0;
  TrackPanel->move(TrackPanel->x(), top);
  VerticalBar->update();
}

// Returns the first row whose lower edge lies below y, which needs tracks_ in order from top to
// bottom. With the panel at -50 and rows 60 high, y 30 is 80 in the panel and gives index 1. Above
// the first row the result is 0, below the last one -1.
int32_t TMehrSpurControl::TrackIndexAtY(int32_t y) {
  const int32_t inPanel = y - TrackPanel->y();
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (tracks_[i]->y() + tracks_[i]->height() > inPanel) return int32_t(i);
  return -1;
}

bool TMehrSpurControl::GetTrackUnderMouse(TCustomSpurControl*& track) {
  const QPoint mouse = viewport_->mapFromGlobal(CurrentCursorPos());
  // Outside the view the caller's track is left as it was, so the return value has to be checked
  // first.
  if (!viewport_->rect().contains(mouse)) return false;
  track = GetTrack(TrackIndexAtY(mouse.y()));
  return track != nullptr;
}

// The default comes back for a class that is no track class, for a mouse over no track and for a
// track of another class.
int32_t TMehrSpurControl::GetAddressUnderMouse(const TTrackClassDescriptor* trackClass, int32_t def) {
  TCustomSpurControl* track = nullptr;
  if (!trackClass || !trackClass->InheritsFrom(&CustomSpurControlClass())) return def;
  if (GetTrackUnderMouse(track) && track->TrackClass().InheritsFrom(trackClass)) return track->GetTrackAddress();
  return def;
}

// ---- Periodic work ----

void TMehrSpurControl::IdleUpdate(uint32_t nowMs) {
  // Zero means that no time is set yet, so the first call runs at once; later ones run at most
  // every 100 ms.
  if (NextIdleTick != 0 && !TickReached(nowMs, NextIdleTick)) return;
  NextIdleTick = nowMs + 100;
  // The tick wraps around: at 4294967196 the sum is exactly 0, which would read as not set.
  if (NextIdleTick == 0) NextIdleTick = 1;
  TCommandListmanager* store = Store();
  const Qt::MouseButtons buttons = CurrentMouseButtons();
  // With both buttons up no drag can be running, so what a drag left behind is cleaned up here.
  if (!(buttons & (Qt::LeftButton | Qt::RightButton)) && store) {
    if (store->KeepEditedCommand()) store->SetKeepEditedCommand(false);
    // The preview of a macro drag that was not dropped disappears.
    if (!PreviewMacroFile.empty()) {
      TCommandStoreAccess access(store, true);
      PreviewMacroFile.clear();
      store->EndScaling();
      // The preview's commands are the selection at this point. A finished drop has cleared the
      // file name and so does not come here.
      store->DeleteSelected(false, false);
    }
  }
  // While the network server's live editing is on, its clients follow an edit as it goes.
  if (MouseEditCommand && NextLiveUndoTick != 0 && TickReached(nowMs, NextLiveUndoTick) && (buttons & Qt::LeftButton) &&
      MouseAction != MouseActionIdle) {
    // Zeroed before the server is asked, so each arming of the tick leads to one attempt at most.
    NextLiveUndoTick = 0;
    if (GetMehrSpurEditorWindow()->IsLiveEditingServer())
      SaveUndoVersion(std::string(MouseActionName(MouseAction)), false, true, false);
  }
  if (isVisible()) {
    // The flag is not reset here but in PaintScrollZoomBarMarks once the marks are rebuilt, so the
    // request repeats until that has happened.
    if (ViewChanged) ScrollZoomBar->update();
    ScrollZoomBar->UpdateHotState();
    if (TracksChanged) VerticalBar->update();
    VerticalBar->UpdateHotState();
    if (NextHeaderTick == 0 || TickReached(nowMs, NextHeaderTick)) {
      NextHeaderTick = nowMs + 100;
      if (NextHeaderTick == 0) NextHeaderTick = 1;
      ForEachTrack([](TCustomSpurControl& track) {
        if (track.IsVisibleInView()) track.UpdateHeaderAndCursor();
      });
      // Cleared after the pass, so the flags are still set while the headers update. The pointer
      // is loaded once, so that the test and the call see the same engine.
      if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->ClearDeviceChangeFlags();
    }
  }
  // An insert drag resting at an edge keeps scrolling, and the dragged commands with it.
  if (AutoScrollArmed && store && store->KeepEditedCommand() &&
      (NextDragStepTick == 0 || TickReached(nowMs, NextDragStepTick))) {
    NextDragStepTick = nowMs + 50;
    if (NextDragStepTick == 0) NextDragStepTick = 1;
    TCommandStoreAccess access(store, false);
    if (TCustomSpurControl* track = DragOverTrack) {
      // Both points start at the mouse, so that a movement already handled does not count again.
      track->MousePoint = track->PrevMousePoint = track->mapFromGlobal(CurrentCursorPos());
      // The time has to be read before the view scrolls; afterwards the same pixel stands for
      // another time.
      const int64_t time = track->PixelToTime(track->MousePoint.x(), true);
      TCustomCommand* focused = store->GetFocusedCommand();
      if (track->ScrollTimeIntoViewChecked(false, true, time) && focused && !focused->IsDeleted()) {
        // The unmoved mouse counts as a movement by what the view scrolled.
        track->PrevMousePoint.setX(track->TimeToPixel(false, time));
        track->CalcCommandDragOffset(focused, track->InsertDragTime, focused->StartTime(), -1, true, true);
        // Resting at an edge changes the time alone; the commands keep their addresses.
        track->InsertDragAddressDelta = 0;
        // If the store reports that the drag moved nothing and a command is highlighted, the
        // selection is shifted by the same time instead.
        if (track->InsertDragTime != 0 &&
            !store->DragCommandsInProgress(focused, MouseActionMoveCommands, track->InsertDragTime,
                                           track->InsertDragAddressDelta) &&
            store->GetHighlightedCommand())
          store->ShiftSelectedTimes(track->InsertDragTime);
      }
    }
    if (AutoScrollVertical(0, false)) VerticalBar->update();
  }
}

// ---- Track iteration ----

std::string TMehrSpurControl::TrackKey(const TCustomSpurControl& track) const {
  // Address and class name together identify a track for the iteration, so two rows with the same
  // address and class are visited as one.
  return std::to_string(track.GetTrackAddress()) + track.TrackClass().ClassName();
}

namespace {

bool Visited(const TrackIterator& it, const std::string& key) {
  // The binary search relies on the sorted order that Visit keeps.
  return it.Visited && std::binary_search(it.Visited->begin(), it.Visited->end(), key);
}

void Visit(TrackIterator& it, const std::string& key) {
  if (!it.Visited) return;
  auto pos = std::lower_bound(it.Visited->begin(), it.Visited->end(), key);
  // Inserted at its sorted place, and not a second time if it is already there.
  if (pos == it.Visited->end() || *pos != key) it.Visited->insert(pos, key);
}

}  // namespace

// Starts a run that FindNextTrack continues and FindTrackClose ends. With includeStart the start
// track is the first result; without it, the track is marked as visited and the search goes
// straight to the next one. If nothing is found the iterator is closed here, so the caller closes
// it only after a true result.
bool TMehrSpurControl::FindFirstTrack(TCustomSpurControl* startTrack, const TTrackClassDescriptor* trackClass,
                                      TrackIterator& it, bool includeStart, bool selectedOnly, bool alternate) {
  it.AnyFound = false;
  it.IndexChanged = false;
  it.Exhausted = false;
  it.StartTrack = startTrack;
  it.CurrentTrack = startTrack;
  it.CandidateIndex = startTrack ? startTrack->GetTrackIndex() : 0;
  it.CurrentIndex = it.CandidateIndex;
  it.Offset = 0;
  it.IncludeStart = includeStart;
  it.SelectedOnly = selectedOnly;
  it.Alternate = alternate;
  it.TrackClass = trackClass ? trackClass : &CustomSpurControlClass();
  it.Visited = std::make_unique<std::vector<std::string>>();
  bool result = false;
  if (startTrack) {
    if (includeStart) {
      result = true;
    } else {
      Visit(it, TrackKey(*startTrack));
      result = FindNextTrack(it, false);
    }
  }
  if (!result) FindTrackClose(it);
  return result;
}

bool TMehrSpurControl::FindNextTrack(TrackIterator& it, bool wrap) {
  if (!it.StartTrack || !it.CurrentTrack || !it.Visited) return false;
  // In a run over selected tracks, an unselected current track ends it, so such a start track
  // leads to no others.
  if (it.SelectedOnly && !it.CurrentTrack->IsTrackSelected()) return false;
  const int32_t count = GetTrackCount();
  const int32_t start = it.StartTrack->GetTrackIndex();
  for (;;) {
    while (!it.Exhausted) {
      it.IndexChanged = false;
      if (it.Alternate) {
        // The offset runs 1, -1, 2, -2: from track 4 the order is 5, 3, 6, 2. The run is over when
        // both sides are outside; if one side is, its indexes are skipped and the other goes on.
        it.Offset = it.Offset > 0 ? -it.Offset : 1 - it.Offset;
        if (it.Offset > 0 && start - it.Offset < 0 && start + it.Offset >= count) {
          it.Exhausted = true;
          break;
        }
        it.CandidateIndex = start + it.Offset;
        if (it.CandidateIndex < 0 || it.CandidateIndex >= count) continue;
      } else {
        // Goes forward and round the end back to the start. Reaching the start sets Exhausted, but
        // that index is still examined in this pass; a start marked as visited is then skipped.
        it.CandidateIndex = count > 0 ? (it.CandidateIndex + 1) % count : 0;
        if (it.CandidateIndex == start) it.Exhausted = true;
      }
      TCustomSpurControl* candidate = GetTrack(it.CandidateIndex);
      if (!candidate || !candidate->TrackClass().InheritsFrom(it.TrackClass)) continue;
      const std::string key = TrackKey(*candidate);
      if (Visited(it, key)) continue;
      // A selected track counts, as does the start. Unless the run is for selected tracks, another
      // one counts too if the tracks from the start up to it have exactly the start's class: from
      // 2 to 5, a different class at 3 or 4 rules out 5.
      bool counts = candidate->IsTrackSelected() || candidate->GetTrackIndex() == start;
      if (!counts && !it.SelectedOnly)
        counts = IsTrackRangeOfClass(it.CandidateIndex, start, &it.StartTrack->TrackClass(), true);
      if (!counts) continue;
      it.AnyFound = true;
      // Compares with the track returned last, not with the index examined last.
      it.IndexChanged = it.CandidateIndex != it.CurrentIndex;
      Visit(it, key);
      it.CurrentTrack = candidate;
      it.CurrentIndex = it.CandidateIndex;
      return true;
    }
    // One restart at most, since wrap is cleared, and none if the run found nothing, as a second
    // one would hardly differ.
    if (!wrap || !it.AnyFound) return false;
    // Start the run again from the start track.
    wrap = false;
    it.Exhausted = false;
    it.Offset = 0;
    it.Visited->clear();
    it.CandidateIndex = start;
    if (!it.IncludeStart) Visit(it, TrackKey(*it.StartTrack));
  }
}

void TMehrSpurControl::FindTrackClose(TrackIterator& it) {
  // With the start track gone and the visited list freed, a further FindNextTrack returns false.
  it.StartTrack = nullptr;
  it.CurrentTrack = nullptr;
  it.TrackClass = &CustomSpurControlClass();
  it.Visited.reset();
}

bool TMehrSpurControl::IsTrackRangeOfClass(int32_t indexA, int32_t indexB, const TTrackClassDescriptor* trackClass,
                                           bool exact) {
  const int32_t count = GetTrackCount();
  if (count == 0) return false;
  if (indexA > indexB) std::swap(indexA, indexB);
  indexA = std::clamp(indexA, 0, count - 1);
  indexB = std::clamp(indexB, 0, count - 1);
  // Neighbours, and a track with itself, have nothing in between and pass without a class test;
  // FindNextTrack has tested its candidate before.
  if (indexB - indexA <= 1) return true;
  for (int32_t i = indexA; i <= indexB; ++i) {
    TCustomSpurControl* track = GetTrack(i);
    if (!track) return false;
    const bool ok = exact ? &track->TrackClass() == trackClass : track->TrackClass().InheritsFrom(trackClass);
    if (!ok) return false;
  }
  return true;
}

// ---- The bars' marks ----

void TMehrSpurControl::RepaintVerticalBar() {
  if (VerticalBar) VerticalBar->update();
}

// Scales the rows to the bar's height, draws a line at each lower edge and two marks at the
// middle: right of it for a selected track, left of it for selected commands.
void TMehrSpurControl::PaintVerticalBar(QPainter& canvas) {
  TCommandListmanager* store = Store();
  TCommandStoreAccess access(store, false);
  const bool rebuilt = store ? store->UpdateSelectedListMarks() : true;
  const int32_t panelHeight = std::max(1, TrackPanel->height());
  const int32_t barHeight = VerticalBar->height();
  const int32_t w = VerticalBar->width();
  int32_t previousY = 0;
  for (TSpurPanel* row : tracks_) {
    // In a panel 1000 high and a bar of 200, a row ending at 250 gets its line at 50. The marks
    // reach from the previous line to this one.
    const int32_t y = RoundToInt32(double(row->y() + row->height()) / panelHeight * barHeight);
    canvas.setPen(QColor(128, 128, 128));
    canvas.drawLine(3, y, w - 3, y);
    if (TCustomSpurControl* track = row->SpurControl()) {
      if (track->IsTrackSelected()) {
        canvas.setPen(QColor(0, 255, 255));
        canvas.drawLine(w / 2 + 1, previousY, w / 2 + 1, y);
      }
      if (track->HasSelectedCommands()) {
        canvas.setPen(QColor(255, 0, 0));
        canvas.drawLine(w / 2 - 1, previousY, w / 2 - 1, y);
      }
    }
    previousY = y;
  }
  // If the list marks could not be rebuilt, the flag stays set and IdleUpdate asks for another
  // paint.
  if (rebuilt) TracksChanged = false;
}

std::string TMehrSpurControl::GetVerticalBarHint(int32_t y) {
  const int32_t barHeight = std::max(1, VerticalBar->height());
  const int32_t inPanel = RoundToInt32(double(y) / barHeight * TrackPanel->height());
  TCustomSpurControl* found = nullptr;
  // The last row that begins above the position wins, so a point below the rows still gives the
  // last track.
  for (TSpurPanel* row : tracks_)
    if (row->y() < inPanel && row->SpurControl()) found = row->SpurControl();
  return found && found->GetHeaderPanel() ? found->GetHeaderPanel()->toolTip().toStdString() : "no track found...";
}

// Turns the selected commands into one flag per pixel column: barOverview_ over the whole length,
// barTime_ over the visible part. Painting then reads the flags and does not go through the
// commands again.
void TMehrSpurControl::RebuildBarMarks() {
  barOverview_.fill(0);
  barTime_.fill(0);
  anyOverviewMark_ = false;
  anyTimeMark_ = false;
  TCommandListmanager* store = Store();
  if (!store) return;
  TCommandStoreAccess access(store, false);
  const int32_t w = ScrollZoomBar->ClientWidth();
  const int64_t max = std::max<int64_t>(1, ScrollZoomBar->GetMax());
  auto mark = [&](std::array<uint8_t, kBarMarkColumns>& columns, bool& any, int32_t from, int32_t to) {
    // A command outside the columns ends up with from greater than to and marks nothing, which
    // also leaves its flag unset.
    from = std::max(from, 0);
    to = std::min(to, kBarMarkColumns - 1);
    for (int32_t c = from; c <= to; ++c) {
      columns[size_t(c)] = 1;
      any = true;
    }
  };
  const int32_t count = store->SelectedCount();
  for (int32_t i = 0; i < count; ++i) {
    TCustomCommand* command = store->GetSelected(i);
    if (!command || command->IsDeleted()) continue;
    const int64_t start = command->StartTime();
    const int64_t end = command->GetEndTime();
    // The 2 pixels on each side keep a short command visible: at 300000 of 1000000 on a bar 500
    // wide it marks columns 148 to 152.
    mark(barOverview_, anyOverviewMark_, RoundToInt32(double(start) / double(max) * w) - 2,
         RoundToInt32(double(end) / double(max) * w) + 2);
    mark(barTime_, anyTimeMark_, ScrollZoomBar->ValueToViewPixel(start) - 2, ScrollZoomBar->ValueToViewPixel(end) + 2);
  }
}

void TMehrSpurControl::PaintScrollZoomBarMarks(QPainter& canvas, const QRect& clip) {
  TCommandListmanager* store = Store();
  // While the store holds its updates, the old marks are painted and ViewChanged stays set for a
  // later paint.
  if (ViewChanged && (!store || store->UpdatesEnabled())) {
    ViewChanged = false;
    // Rebuilt over every column, not only the clip: a later partial paint shows them all.
    RebuildBarMarks();
  }
  if (!anyOverviewMark_ && !anyTimeMark_) return;
  canvas.save();
  canvas.setPen(QColor(255, 0, 0));
  const int32_t overviewTop = ScrollZoomBar->GetTop_Overview() + 1;
  const int32_t timeTop = ScrollZoomBar->GetTop_ZeitLeiste() + 1;
  // Just the columns that lie both in the clip and in the arrays are drawn.
  const int32_t from = std::max(0, clip.left());
  const int32_t to = std::min(kBarMarkColumns - 1, clip.right());
  for (int32_t c = from; c <= to; ++c) {
    if (barOverview_[size_t(c)]) canvas.drawLine(c, overviewTop, c, overviewTop + 1);
    if (barTime_[size_t(c)]) canvas.drawPoint(c, timeTop);
  }
  canvas.restore();
}

// A column outside the array reads as unmarked, so callers may pass a pixel position unchecked.
bool TMehrSpurControl::BarOverviewMark(int32_t column) const {
  return column >= 0 && column < kBarMarkColumns && barOverview_[size_t(column)] != 0;
}

bool TMehrSpurControl::BarTimeMark(int32_t column) const {
  return column >= 0 && column < kBarMarkColumns && barTime_[size_t(column)] != 0;
}
