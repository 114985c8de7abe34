// Mouse editing on the timeline: the tracks turn the mouse into edits (the locator, the
// marked area, the rubber band, the commands' own drags), one mouse action at a time, kept
// by the timeline with the undo steps of a command edit.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/MehrSpur_Component.h"
#include "editor/UpdatesHeld.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/Undo_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "foundation/InputState.h"
#include "ui/ScrollZoomBar.h"

namespace {

constexpr uint32_t kStartDelayMs = 200;     // a drag acts only this long after the press
constexpr uint32_t kAutoEndMs = 100;        // a button-free move ends the action after this
constexpr uint32_t kClickMs = 200;          // a Ctrl click on a selected command
constexpr uint32_t kLiveUndoDelayMs = 100;  // a live undo step after the last movement
constexpr int32_t kAreaEdgePixels = 3;
constexpr int32_t kMagnetPixels = 8;
constexpr int32_t kXFinePixels = 4;

// Reduces Qt's two sets to one MK_ mask. Alt and the other Qt buttons and keys leave no trace in
// it, so the exact comparisons in BeginMouseAction, such as left plus Ctrl, test just these five
// bits.
uint32_t FlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  uint32_t flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// The message's flags, without the buttons and keys that are up now.
uint32_t FilteredFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  // The AND drops whatever was released after the event was queued: a move that still reports the
  // left button while it is already up yields 0, and MouseMoveMessage then ends the action instead
  // of dragging on.
  return FlagsOf(buttons, modifiers) & FlagsOf(CurrentMouseButtons(), CurrentKeyboardModifiers());
}

// Codes 2 to 5 act on the track; every other non-zero code edits commands.
bool IsCommandAction(int32_t action) {
  return action != MouseActionIdle && (action < MouseActionMoveLocator || action > MouseActionRectangleSelect);
}

// Can be null, so the helpers below test it; code that has just seen EnginePlaying() return true
// may use the pointer directly.
TGlobalMediaManager* Engine() { return GlobalMediaManager.load(); }

bool EnginePlaying() {
  TGlobalMediaManager* engine = Engine();
  return engine && engine->TransportState() == TransportPlay;
}

// Needs both switches: the engine's grid must be on and the editor window must have snapping to it
// enabled.
bool GridSnapActive() {
  TGlobalMediaManager* engine = Engine();
  return engine && engine->GridActive() && GetMehrSpurEditorWindow()->IsGridSnapActive();
}

int64_t SnapToGrid(int64_t time) {
  TGlobalMediaManager* engine = Engine();
  return engine ? engine->SnapToGrid(time) : time;
}

// Nothing here owns this pointer. While it is null, TTimelineEditingHost falls back to the
// keyboard state, the engine or the timeline's own project.
ICommandEditingHost* gEditingHost = nullptr;

// Every timeline's store asks this one; it answers through the main window's host.
class TTimelineEditingHost : public ICommandEditingHost {
 public:
  explicit TTimelineEditingHost(TMehrSpurControl& control) : control_(control) {}
  bool IsControlKeyDown() override {
    return gEditingHost ? gEditingHost->IsControlKeyDown() : bool(CurrentKeyboardModifiers() & Qt::ControlModifier);
  }
  bool IsAltKeyDown() override {
    return gEditingHost ? gEditingHost->IsAltKeyDown() : bool(CurrentKeyboardModifiers() & Qt::AltModifier);
  }
  // Unlike the Ctrl and Alt queries, the snap and X-fine modes have no fallback: without a main
  // host they are simply off.
  bool IsSnapModeActive() override { return gEditingHost && gEditingHost->IsSnapModeActive(); }
  bool IsXFineModeActive() override { return gEditingHost && gEditingHost->IsXFineModeActive(); }
  void SetSingleModeActive(bool active) override {
    if (gEditingHost) gEditingHost->SetSingleModeActive(active);
  }
  // Without a main host, the engine's macro loading flag stands in for a drop in progress.
  // SwitchMouseAction clears that flag when the action goes idle.
  bool IsDroppingCommands() override {
    if (gEditingHost) return gEditingHost->IsDroppingCommands();
    TGlobalMediaManager* engine = Engine();
    return engine && engine->MacroLoading.load();
  }
  void ExtendLengthToCommands(bool force) override {
    if (gEditingHost)
      gEditingHost->ExtendLengthToCommands(force);
    else if (IMehrSpurControlProject* project = control_.GetProject())
      project->ExtendLengthToCommands(force);
  }

 private:
  TMehrSpurControl& control_;
};

}  // namespace

void SetCommandEditingHost(ICommandEditingHost* host) { gEditingHost = host; }
ICommandEditingHost* GetCommandEditingHost() { return gEditingHost; }

void MoveMousePointerTo(const QPoint& globalPos) {
  // The offscreen platform has no pointer: its position is the input helper's.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    SetCursorPosForTests(globalPos);
    return;
  }
  QCursor::setPos(globalPos);
}

// ---- The rubber band's overlay ----

// Drawn over the rows while the band is drawn (the rows are painted below it unchanged).
class TRubberBandOverlay : public QWidget {
 public:
  // The overlay lies above the tracks, so it must let mouse events through, or the drag that draws
  // the band would lose its moves. Without a system background the rows stay visible under it.
  explicit TRubberBandOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName("RubberBand");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }
  QRect Band;  // in the overlay's (the track panel's) coordinates

 protected:
  void paintEvent(QPaintEvent*) override {
    // A band without width or height draws nothing, which is the case right after the press, when
    // both corners are the same point.
    if (Band.isEmpty()) return;
    QPainter p(this);
    p.setPen(QColor(255, 0, 255));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen draws its right and bottom lines one pixel beyond the rectangle's size.
    // Shrunk by one, a band 10 pixels wide at x 0 covers pixels 0 to 9 and stays inside its own
    // width.
    p.drawRect(Band.adjusted(0, 0, -1, -1));
  }
};

// Created at the first request and then kept by the timeline, so the returned reference is valid
// as long as the control lives.
ICommandEditingHost& TMehrSpurControl::EditingHost() {
  if (!editingHost_) editingHost_ = std::make_unique<TTimelineEditingHost>(*this);
  return *editingHost_;
}

// Set by each left or right button message and cleared by EndMouseAction, so it is null between
// mouse actions. DragActualCommand changes it when a command is dragged to another track.
TBaseCustomSpurControl* TMehrSpurControl::GetCurrentTrack() { return TrackAtPress; }

// Does nothing when there is no project or the project has no undo manager, so callers need no
// test of their own.
void TMehrSpurControl::SaveUndoVersion(const std::string& description, bool prepare, bool markModified,
                                       bool selectionOnly) {
  if (TUndo_Manager* undo = project_ ? project_->UndoManager() : nullptr)
    undo->SaveUndoVersion(description, prepare, markModified, selectionOnly);
}

// The single place where the timeline's action changes. Going idle closes a command edit with its
// final undo step; leaving idle with a highlighted command opens one by setting the flags that
// RecordPressUndo reads. A switch between two running actions, such as from one area edge to the
// other, does neither.
void TMehrSpurControl::SwitchMouseAction(uint8_t action) {
  if (action == MouseAction) return;
  TCommandListmanager* store = Store();
  // Scaling is closed while MouseAction still holds the old code; after the assignment below
  // nothing would tell that a scaler action was running.
  if (IsScalerMouseAction(MouseAction) && store) store->EndScaling();
  UndoPending = false;
  if (action == MouseActionIdle) {
    // The final step is saved just when a command action ran and MouseEditCommand is still set.
    // Clearing that pointer beforehand, as EndMouseAction does for the rubber band, is how callers
    // suppress this block.
    if (IsCommandAction(MouseAction) && store && store->GetHighlightedCommand() && MouseEditCommand) {
      UndoPrepareFlag = false;
      if (MouseEditChanged) {
        // The project is lengthened before the save, so that the recorded state already includes
        // the new length.
        if (project_) project_->ExtendLengthToCommands(false);
        SaveUndoVersion(std::string(MouseActionName(MouseAction)), false, true, false);
      }
      MouseEditCommand = nullptr;
      // Zero means that no live undo step is scheduled.
      NextLiveUndoTick = 0;
      MouseEditChanged = false;
    }
    if (TGlobalMediaManager* engine = Engine()) engine->MacroLoading = false;
  }
  if (MouseAction == MouseActionIdle && store && store->GetHighlightedCommand()) {
    // The indexes are rebuilt before the edit starts, because the drag and the hit tests look
    // commands up by their position in the sorted lists.
    store->RebuildIndexes(false, false);
    MouseAction = action;
    MouseEditCommand = store->GetHighlightedCommand();
    if (IsCommandAction(action)) {
      // Announces an edit that has not been recorded yet. RecordPressUndo saves the state before
      // it, and the idle branch above saves the state after it.
      MouseEditChanged = true;
      UndoPending = true;
      UndoPrepareFlag = true;
    }
  }
  // Catches every way out of the rubber band, also a switch to another action without a stop at
  // idle, so that the overlay cannot stay on screen.
  if (MouseAction == MouseActionRectangleSelect && action != MouseActionRectangleSelect) {
    rubberBandActive_ = false;
    DrawRubberBand();
  }
  MouseAction = action;
  // Only a request: the first locator step that really moves carries it out once, in
  // ContinueMouseAction, so a click without movement freezes nothing.
  if (action == MouseActionMoveLocator) FreezePending = true;
}

// ---- The rubber band ----

bool TMehrSpurControl::RubberBandShown() const { return rubberBand_ && rubberBand_->isVisible(); }

QRect TMehrSpurControl::RubberBandRect() const { return rubberBand_ ? rubberBand_->Band : QRect(); }

void TMehrSpurControl::DrawRubberBand() {
  // The band is an overlay: drawing it again shows where it is now; once it ends it goes.
  if (!rubberBand_) rubberBand_ = new TRubberBandOverlay(TrackPanel);
  TCustomSpurControl* track = GetTrack(0);
  if (!rubberBandActive_ || !track) {
    rubberBand_->Band = QRect();
    rubberBand_->hide();
    return;
  }
  // The horizontal ends are kept as times and turned into pixels at each drawing, so the band
  // stays on its times when the timeline scrolls during the drag. The vertical ends are plain
  // panel pixels. Track 0 supplies the time scale for the whole panel.
  const int32_t xFrom = track->mapTo(TrackPanel, QPoint(track->TimeToPixel(false, RubberBandFromTime), 0)).x();
  const int32_t xTo = track->mapTo(TrackPanel, QPoint(track->TimeToPixel(false, RubberBandToTime), 0)).x();
  const int32_t top = std::min(RubberBandFrom.y(), RubberBandTo.y());
  const int32_t bottom = std::max(RubberBandFrom.y(), RubberBandTo.y());
  // Works for a drag in either direction: from x 300 to x 120 gives a left edge of 120 and a width
  // of 180.
  const QRect band(std::min(xFrom, xTo), top, std::abs(xTo - xFrom), bottom - top);
  // Set anew at each drawing, so the overlay follows a panel that was resized in the meantime.
  rubberBand_->setGeometry(TrackPanel->rect());
  rubberBand_->Band = band;
  rubberBand_->raise();
  rubberBand_->show();
  rubberBand_->update();
}

void TMehrSpurControl::SelectInRubberBand() {
  TCommandListmanager* store = Store();
  if (store) {
    // Without Ctrl the band replaces the selection; with Ctrl it adds to it.
    if (!CtrlHeld()) store->DeselectAll();
    const int64_t fromTime = std::min(RubberBandFromTime, RubberBandToTime);
    const int64_t toTime = std::max(RubberBandFromTime, RubberBandToTime);
    const int32_t top = std::min(RubberBandFrom.y(), RubberBandTo.y());
    const int32_t bottom = std::max(RubberBandFrom.y(), RubberBandTo.y());
    TCommandStoreAccess access(store, true);
    // The tracks below select their hits one by one, so the store has to add each of them to those
    // already selected.
    store->SetAddToSelection(true);
    ForEachTrack([&](TCustomSpurControl& track) {
      const int32_t trackTop = track.mapTo(TrackPanel, QPoint(0, 0)).y();
      // Converts the band's rows to the track's own coordinates. For a band from 90 to 120, a
      // track at 100 with height 40 gets -10 to 20 and is searched; a track at 140 gets -50 to -20
      // and is skipped, as b is not above 0.
      const int32_t t = top - trackTop, b = bottom - trackTop;
      if (t < track.height() && b > 0)
        track.SelectCommandsInRect(
            QRect(QPoint(track.TimeToPixel(false, fromTime), t), QPoint(track.TimeToPixel(false, toTime), b)));
    });
  }
  // Runs without a store too: the band is over in any case, and its corners must not leak into the
  // next one.
  rubberBandActive_ = false;
  DrawRubberBand();
  RubberBandFrom = RubberBandTo = QPoint();
  RubberBandFromTime = RubberBandToTime = 0;
}

void TCustomSpurControl::SelectCommandsInRect(const QRect& rect) {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  if (!store) return;
  TCommandStoreAccess access(store, false);
  // The rectangle was built from two corner points, so right() is exactly the pixel of the band's
  // end time and needs no correction by one.
  const int64_t from = PixelToTime(rect.left(), false);
  const int64_t to = PixelToTime(rect.right(), false);
  for (int32_t i = 0; i < GetCommandClassCount(); ++i) {
    TCommandList* list = GetCommandListByIndex(i, Address);
    if (!list || list->Size() == 0) continue;
    // Raised to 0 so that a negative index, for a band that begins before the first command,
    // starts the walk at the first one.
    const int32_t first = std::max(0, list->IndexOfTime(from));
    const int32_t last = list->IndexOfFirstEndAtOrAfter(0, to);
    // The hits are gathered first and selected afterwards, so the walk over the list is finished
    // before the store is changed.
    std::vector<TCustomCommand*> inside;
    for (int32_t n = first; n <= last && n < list->Size(); ++n) {
      TCustomCommand* command = list->At(n);
      if (!command || command->IsDeleted()) continue;
      // A command must lie strictly inside the band in time. With a band from 1000 to 5000, one
      // from 1001 to 4999 is taken, while one that starts at exactly 1000 is not. Vertically the
      // command decides for itself.
      if (command->StartTime() > from && command->GetEndTime() < to && command->HitTestY(*this, rect.top(), rect.bottom()))
        inside.push_back(command);
    }
    for (TCustomCommand* command : inside) store->SelectCommand(command);
  }
}

// ---- The track's mouse state ----

bool TCustomSpurControl::InsertDragRuns() const {
  // While the store keeps an edited command, that drag has the mouse: the track then starts no
  // action of its own, does not move the pointer and leaves the cursor alone.
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  return store && store->KeepEditedCommand();
}

void TCustomSpurControl::SetMouseAction(uint8_t action) {
  if (!Owner || Owner->GetMouseAction() == action) return;
  // A click without movement is no edit.
  if (action == MouseActionIdle && !MouseMoved) Owner->SetMouseEditChanged(false);
  Owner->SwitchMouseAction(action);
  // Resets this track's drag state. INT64_MAX marks a missing anchor, so the next drag takes a new
  // one in CalcCommandDragOffset.
  if (action == MouseActionIdle) {
    CommandGrip = 0;
    DragAnchor = INT64_MAX;
    LastDragX = 0;
    draggedStart_ = draggedDuration_ = 0;
  }
}

uint8_t TCustomSpurControl::GetMouseAction() { return Owner ? Owner->GetMouseAction() : 0; }

void TCustomSpurControl::SetMousePoint(const QPoint& point, bool moveCursor) {
  QPoint at = point;
  if (moveCursor && !InsertDragRuns()) {
    const QPoint global = mapToGlobal(point);
    MoveMousePointerTo(global);
    // Remembered so that mouseMoveEvent can recognise the move event this causes and swallow it.
    pendingWarp_ = global;
    // Where the pointer really went (a screen edge may have stopped it).
    at = mapFromGlobal(CurrentCursorPos());
  }
  // Both points become equal, so the next comparison of the two sees no movement until the user
  // really moves the mouse.
  MousePoint = PrevMousePoint = at;
  LastDragX = at.x();
}

// Puts the mouse record, and the pointer if wanted, on the pixel of a time; the row stays as it
// was.
void TCustomSpurControl::MoveMouseToTime(bool moveCursor, int64_t time) {
  SetMousePoint(QPoint(TimeToPixel(true, time), MousePoint.y()), moveCursor);
}

// Computes how far the command must shift from commandStart to follow the mouse. The result is
// false when there is nothing to do. The first call of a drag just sets the anchor and returns
// true with offset 0.
bool TCustomSpurControl::CalcCommandDragOffset(TCustomCommand* command, int64_t& offset, int64_t commandStart,
                                               int64_t refTime, bool ignoreSelected, bool ignoreInProgress) {
  offset = 0;
  const int32_t x = MousePoint.x();
  const int64_t atMouse = PixelToTime(x, true);
  if (refTime == -1) refTime = commandStart;
  bool anchored = false;
  // The anchor is the distance from the reference time to the grabbed spot, so the command does
  // not jump to the pointer. A command at 10000 grabbed at 10400 gets anchor 400; with the mouse
  // at 10900, raw is 10900 - 400 - 10000 = 500.
  if (DragAnchor == INT64_MAX) {
    DragAnchor = atMouse - refTime;
    anchored = true;
  } else if (command && x != PrevMousePoint.x()) {
    const int64_t raw = atMouse - DragAnchor - refTime;
    offset = raw;
    if (raw != 0) {
      TGlobalMediaManager* engine = Engine();
      TCommandListmanager* store = command->Store();
      const bool grid = GridSnapActive();
      const double fine = engine ? engine->ProjectBlock.XFine_Length : 0.0;
      const bool hasFine = fine > 0.0 && std::isfinite(fine);
      // X-fine without a grid steps by the fine length; without one there is no fine step
      // to take and the drag follows the mouse as usual.
      const bool xFine = store && store->EditingHost().IsXFineModeActive() && (grid || hasFine);
      if (xFine) {
        // LastDragX advances only when this method returns true, so slow movements add up: three
        // pixels do nothing, and the fourth triggers a step.
        if (std::abs(x - LastDragX) < kXFinePixels) {
          offset = 0;
        } else {
          const int64_t resolution = std::max<int64_t>(1, command->GetTimeResolution());
          const bool left = x < LastDragX;
          int64_t v;
          if (grid) {
            const double gridLength = engine->ProjectBlock.Grid_Length;
            // The step is made a little longer than the grid so that it passes the next line
            // before snapping. With a grid of 1000, a fine length of 100 and resolution 1, v is
            // 1100; a start of 2000 becomes 3100, which snaps back to the line at 3000.
            v = std::max({RoundToInt64(static_cast<long double>(hasFine ? fine : 0.0) * 1.1L),
                          RoundToInt64(static_cast<long double>(gridLength) * 1.1L), resolution});
            if (left) v = -v;
            offset = command->SnapToResolution(SnapToGrid(commandStart + v)) - commandStart;
          } else {
            v = std::max(RoundToInt64(static_cast<long double>(fine) * 1.1L), resolution);
            if (left) v = -v;
            // Adding a third of the step makes the truncation land on the neighbouring fine line
            // in both directions. With a fine length of 100 and a start of 1000, rightwards gives
            // 1000 + 110 + 36 = 1146, cut to 1100; leftwards gives 1000 - 110 + 36 = 926, cut to
            // 900.
            const long double e = static_cast<long double>(commandStart + v + std::abs(v / 3));
            offset = command->SnapToResolution(RoundToInt64(std::trunc(e / fine) * fine)) - commandStart;
          }
          // A step is taken only once the mouse has gone further than the step itself: a step of
          // 100 waits while raw is 80 and is taken at 120. The anchor stays put meanwhile, so raw
          // keeps growing.
          if (std::abs(offset) >= std::abs(raw)) offset = 0;
        }
      } else {
        // The magnet is asked first, or the command's resolution alone if snapping is off; an
        // active grid then has the last word over either result.
        if (store && store->EditingHost().IsSnapModeActive())
          offset = command->SnapToResolution(store->SnapTime(command, ignoreSelected, commandStart + raw,
                                                             float(GetZoomTimePerPixel()), ignoreInProgress,
                                                             kMagnetPixels)) -
                   commandStart;
        else
          offset = command->SnapToResolution(commandStart + raw) - commandStart;
        if (grid) offset = command->SnapToResolution(SnapToGrid(commandStart + offset)) - commandStart;
      }
      // Never against the mouse's direction.
      if ((offset < 0 && x > PrevMousePoint.x()) || (offset > 0 && x < PrevMousePoint.x())) offset = 0;
    }
  }
  // Returning before LastDragX is updated is what lets small movements collect for the X-fine
  // threshold.
  if (offset == 0 && !anchored) return false;
  LastDragX = x;
  return true;
}

// ---- Actions ----

uint8_t TCustomSpurControl::BeginMouseAction() {
  // The tests below run in order of priority and the first match wins: paste, rubber band, area
  // edges, a new area, the locator. Hovering calls this too; without a button no branch starts an
  // action, and just the wanted cursor and the returned code tell what a press would do.
  if (!Owner || InsertDragRuns()) return 0;
  TCommandListmanager* store = Owner->Store();
  const int32_t mode = Owner->GetEditMode();
  const bool left = KeyFlags & MK_LBUTTON;

  // Paste: the clipboard's commands follow the mouse from the press on.
  if (mode == EditModePaste && !IsCommandEditorOpen() && left && !(PrevKeyFlags & MK_LBUTTON)) {
    int64_t t = PixelToTime(MousePoint.x(), true);
    if (GridSnapActive()) t = SnapToGrid(t);
    if (GlobalMehrspurProjektDateiManager && Owner->GetMehrSpurProjekt())
      GlobalMehrspurProjektDateiManager->Paste(Owner->GetMehrSpurProjekt(), Address, t, this);
    // Holding Ctrl keeps the paste mode, so the next press pastes again.
    if (!(KeyFlags & MK_CONTROL)) Owner->SetEditMode(EditModeEditing);
    SetMouseAction(MouseActionMoveCommands);
    WantedCursor = crMoveX;
    return MouseActionMoveCommands;
  }

  // This comes before the area test further down, so in editing mode Ctrl with the left button
  // draws a band and gets to the marking of an area only while the command editor is open.
  if (((mode == EditModeEditing && KeyFlags == (MK_LBUTTON | MK_CONTROL)) ||
       (mode == EditModeRectangleSelect && left)) &&
      !IsCommandEditorOpen()) {
    WantedCursor = crSelectRect;
    SetMouseAction(MouseActionRectangleSelect);
    Owner->SetMouseEditChanged(false);
    // The corners are kept in the panel's coordinates because the band can span several tracks.
    const QPoint inPanel = mapTo(Owner->GetTrackPanelWidget(), MousePoint);
    Owner->RubberBandFrom = Owner->RubberBandTo = inPanel;
    Owner->RubberBandFromTime = Owner->RubberBandToTime = PixelToTime(MousePoint.x(), true);
    Owner->rubberBandActive_ = true;
    Owner->DrawRubberBand();
    return MouseActionRectangleSelect;
  }

  const bool buttonHeld = KeyFlags & (MK_LBUTTON | MK_RBUTTON);
  if ((mode == EditModeEditing || mode == EditModeMarkArea || mode == EditModeScale) &&
      Owner->GetAreaStart() != Owner->GetAreaStop()) {
    // The start is tested first, so it wins when both edges are within reach of the pointer.
    const struct {
      int64_t Time;
      uint8_t Action;
    } edges[] = {{Owner->GetAreaStart(), MouseActionMoveAreaStart}, {Owner->GetAreaStop(), MouseActionMoveAreaEnd}};
    for (const auto& edge : edges) {
      const int32_t x = TimeToPixel(true, edge.Time);
      // An edge is caught up to 2 pixels away on either side; at 3 pixels it is not.
      if (std::abs(MousePoint.x() - x) >= kAreaEdgePixels) continue;
      WantedCursor = crSizeWE;
      if (buttonHeld) {
        SetMouseAction(edge.Action);
        Owner->SetMouseEditChanged(false);
        // Moves the pointer onto the edge, so the drag begins exactly there and the edge does not
        // jump by the pixels the user was off.
        SetMousePoint(QPoint(x, MousePoint.y()), true);
      }
      return edge.Action;
    }
  }

  // These are exact comparisons: left with both Ctrl and Shift matches neither of the first two.
  if (KeyFlags == (MK_LBUTTON | MK_CONTROL) || KeyFlags == (MK_LBUTTON | MK_SHIFT) ||
      (KeyFlags == MK_LBUTTON && mode == EditModeMarkArea)) {
    if (mode == EditModeMarkArea) Owner->SetEditMode(EditModeEditing);
    WantedCursor = crSizeWE;
    SetMouseAction(MouseActionMoveAreaEnd);
    Owner->SetMouseEditChanged(false);
    const int64_t t = PixelToTime(MousePoint.x(), true);
    // The new area starts with no length at the press and its end is then dragged. Dragging to the
    // left works as well, since ContinueMouseAction swaps the edges when they cross.
    Owner->SetAreaStart(t);
    Owner->SetAreaStop(t);
    return MouseActionMoveAreaEnd;
  }

  if (mode == EditModeLocked || mode == EditModeEditing) {
    // A plain left press anywhere on the track grabs the locator, not just one close to it. The
    // pixel distance below matters for hovering and for a right button.
    if (left && !(KeyFlags & MK_RBUTTON)) SetMouseAction(MouseActionMoveLocator);
    if (std::abs(MousePoint.x() - TimeToPixel(true, Owner->GetLocator())) < kAreaEdgePixels ||
        GetMouseAction() == MouseActionMoveLocator) {
      WantedCursor = crSizeWE;
      Owner->SetMouseEditChanged(false);
      return MouseActionMoveLocator;
    }
  }

  if (!left && store) store->ClearInProgress(nullptr);
  return 0;
}

uint8_t TCustomSpurControl::OfferPressToFocusedCommand() {
  if (!Owner) return 0;
  TCommandListmanager* store = Owner->Store();
  if (!store) return 0;
  TCommandStoreAccess access(store, false);
  uint8_t result = 0;
  TCustomCommand* focused = store->GetFocusedCommand();
  TRect rect;
  // The focus belongs to the whole timeline, so the command may sit on another track; it gets the
  // press only if it is on this track and under the pointer.
  if (focused && !focused->IsDeleted() && focused->Address() == Address &&
      focused->HitTest(*this, GetMousePoint(), rect)) {
    result = uint8_t(focused->HandleMouseDown(*this, 0));
  } else if (!(KeyFlags & (MK_LBUTTON | MK_RBUTTON))) {
    // A hover that no longer hits the focused command takes the focus away. With a button held the
    // focus stays, so a drag can leave the command's rectangle.
    store->SetFocusedCommand(nullptr);
  }
  RecordPressUndo();
  return result;
}

void TCustomSpurControl::RecordPressUndo() {
  if (!Owner) return;
  const uint8_t action = Owner->GetMouseAction();
  if ((action < MouseActionMoveLocator || action > MouseActionRectangleSelect) && Owner->GetMouseEditChanged() &&
      Owner->UndoPending) {
    // The state before the edit.
    Owner->UndoPending = false;
    // A command edit is recorded in two halves. This one normally passes prepare true and
    // markModified false; SwitchMouseAction later passes false and true when the action goes idle.
    Owner->SaveUndoVersion(std::string(MouseActionName(action)), Owner->UndoPrepareFlag, !Owner->UndoPrepareFlag,
                           false);
    // When the step was saved as a complete one, dropping the command keeps SwitchMouseAction from
    // saving a second one at the end.
    if (!Owner->UndoPrepareFlag) Owner->MouseEditCommand = nullptr;
  }
  Owner->UndoPrepareFlag = false;
}

bool TCustomSpurControl::ClickCommandInRange(TCommandList* list, int64_t fromTime, int64_t toTime, int32_t* started,
                                             bool duringInsertDrag) {
  if (!list || list->Size() == 0 || !Owner || !Owner->Store()) return false;
  if (!duringInsertDrag && InsertDragRuns()) return false;
  const int32_t hi = list->IndexOfTime(toTime);
  const int32_t lo = list->IndexOfFirstEndAtOrAfter(0, fromTime);
  // Runs backwards, so where commands overlap, the one later in the list gets the press first. The
  // test for i >= 0 covers a range that lies before the first command.
  for (int32_t i = hi; i >= lo && i >= 0; --i) {
    TCustomCommand* command = list->At(i);
    if (!command || command->IsDeleted()) continue;
    // Zero means that the command refused the press and the next one is asked.
    if (const int32_t action = command->HandleMouseDown(*this, 0)) {
      if (started) *started = action;
      return true;
    }
  }
  return false;
}

uint8_t TCustomSpurControl::OfferPressToCommands(bool refuseDuringInsertDrag) {
  uint8_t result = OfferPressToFocusedCommand();
  if (result != 0 || !Owner || !Owner->Store()) return result;
  {
    TCommandStoreAccess access(Owner->Store(), false);
    // Ten pixels to either side are only a coarse preselection: a mouse at 200 offers the press to
    // commands between 190 and 210, and each command's HandleMouseDown decides whether it was
    // really hit.
    const int64_t from = PixelToTime(MousePoint.x() - 10, true);
    const int64_t to = PixelToTime(MousePoint.x() + 10, true);
    for (int32_t i = 0; i < GetCommandClassCount() && result == 0; ++i) {
      int32_t started = 0;
      if (ClickCommandInRange(GetCommandListByIndex(i, Address), from, to, &started, !refuseDuringInsertDrag))
        result = uint8_t(started);
    }
  }
  // A press that started a command edit records the state before it.
  if (result != 0) RecordPressUndo();
  return result;
}

bool TCustomSpurControl::ContinueMouseAction() {
  if (!Owner || InContinue) return false;
  const uint8_t action = GetMouseAction();
  // Only the track's own actions are handled here. For a command action the result is false, which
  // sends RunMouseAction on to DragActualCommand.
  if (action < MouseActionMoveLocator || action > MouseActionRectangleSelect) return false;
  const TReentryGuard leave(InContinue);
  TCommandListmanager* store = Owner->Store();
  const int32_t x = MousePoint.x();
  const bool moved = x != PrevMousePoint.x();
  auto magnet = [&](int64_t t) {
    return store ? store->SnapTime(nullptr, false, t, float(GetZoomTimePerPixel()), false, kMagnetPixels) : t;
  };
  switch (action) {
    case MouseActionMoveLocator: {
      // Compares with the previous flags, so the callback runs once when the right button goes
      // down and not on each move while it is held.
      if ((KeyFlags & MK_RBUTTON) && !(PrevKeyFlags & MK_RBUTTON) && Owner->OnRightClickDuringLocatorDrag)
        Owner->OnRightClickDuringLocatorDrag();
      if (!moved) break;
      TGlobalMediaManager* engine = Engine();
      // During playback the locator waits until 200 ms after the press, so a short click with a
      // slight movement does not stop the playback.
      if (EnginePlaying() && !TickReached(GetMasterTickMS(), DownTick + kStartDelayMs)) break;
      if (EnginePlaying()) engine->SetTransportState(TransportPause);
      if (Owner->FreezePending) {
        Owner->FreezePending = false;
        if (engine && engine->LumaGRIDManager()) engine->LumaGRIDManager()->GlobalFreezeScreen();
      }
      const int64_t t = std::max<int64_t>(0, magnet(PixelToTime(x, true)));
      // If this timeline is the one the engine plays, the engine's position has to move; any other
      // timeline just moves its own locator.
      if (engine && engine->ActiveControl() == Owner)
        engine->SetPosition(t);
      else
        Owner->SetLocator(t);
      if (store) store->SetFocusedCommand(nullptr);
      break;
    }
    case MouseActionMoveAreaStart:
    case MouseActionMoveAreaEnd: {
      if (!moved) break;
      int64_t t = magnet(PixelToTime(x, true));
      if (GridSnapActive()) t = SnapToGrid(t);
      const int64_t oldStart = Owner->GetAreaStart(), oldStop = Owner->GetAreaStop();
      const int64_t length = oldStop - oldStart;
      // Sets both ends, the one the bar would push along first.
      auto setArea = [&](int64_t start, int64_t stop) {
        // Keeps the start from passing the stop in between. Moving an area from 100-200 to 300-400
        // sets the stop to 400 first and then the start to 300; the other order would have the
        // start at 300 with the stop still at 200.
        if (start > Owner->GetAreaStop()) {
          Owner->SetAreaStop(stop);
          Owner->SetAreaStart(start);
        } else {
          Owner->SetAreaStart(start);
          Owner->SetAreaStop(stop);
        }
      };
      const bool shift = KeyFlags & MK_SHIFT;
      if (action == MouseActionMoveAreaStart) {
        if (shift)
          setArea(t, t + length);  // the whole area moves
        else if (t > oldStop) {
          // The start was dragged past the stop, so the old stop becomes the start and the drag
          // goes on with the other edge: with an area of 100-200 and the mouse at 250, the result
          // is 200-250.
          setArea(oldStop, t);
          SetMouseAction(MouseActionMoveAreaEnd);
        } else
          setArea(t, oldStop);
      } else {
        if (shift)
          setArea(t - length, t);
        else if (t < oldStart) {
          setArea(t, oldStart);
          SetMouseAction(MouseActionMoveAreaStart);
        } else
          setArea(oldStart, t);
      }
      break;
    }
    case MouseActionRectangleSelect:
      // Only records the moving corner. MouseMoveMessage draws the band afterwards, and
      // EndMouseAction selects what is in it.
      Owner->RubberBandTo = mapTo(Owner->GetTrackPanelWidget(), MousePoint);
      Owner->RubberBandToTime = PixelToTime(x, true);
      break;
  }
  return true;
}

bool TCustomSpurControl::DragActualCommand() {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr;
  if (!focused || focused->IsDeleted()) return false;
  // Kept for comparison, because the drag itself may change the command's address.
  const int32_t address = focused->Address();
  const bool handled = focused->HandleMouseDrag(*this) != 0;
  // Dragged onto another track: that track is the one of the press from now on.
  if (!focused->IsDeleted() && focused->Address() != address) {
    TCustomSpurControl* under = nullptr;
    if (Owner->GetTrackUnderMouse(under)) Owner->TrackAtPress = under;
  }
  return handled;
}

bool TCustomSpurControl::RunMouseAction() {
  if (InMouseAction || !Owner) return false;
  const TReentryGuard leave(InMouseAction);
  TCommandStoreAccess access(Owner->Store(), false);
  // The track's own action has precedence; the focused command is dragged only if the track had
  // nothing to continue.
  bool handled = ContinueMouseAction();
  if (!handled) handled = DragActualCommand();
  if (handled) NextAutoTick = GetMasterTickMS() + kAutoEndMs;
  return handled;
}

// A button release passes true for both flags. A move without buttons passes false for
// finishPress, so it ends a running action but leaves the edit mode alone; otherwise merely
// hovering would switch off a chosen tool.
void TCustomSpurControl::EndMouseAction(bool finishPress, bool endAction) {
  if (!Owner) return;
  Owner->TrackAtPress = nullptr;
  const uint8_t action = GetMouseAction();
  const uint32_t now = GetMasterTickMS();
  TCommandListmanager* store = Owner->Store();
  if (ClickOnFocused && !(PrevKeyFlags & MK_RBUTTON) && !MouseMoved &&
      (action == MouseActionIdle || action == MouseActionMoveCommands) && store) {
    if (now - DownTick > kClickMs && now - ClickTick < kClickMs)
      if (TCustomCommand* focused = store->GetFocusedCommand()) store->DeselectCommand(focused);
  }
  if (endAction && action != MouseActionIdle) {
    try {
      if (action == MouseActionRectangleSelect) {
        // A band is no command edit, so the pointer is cleared before the switch to idle.
        Owner->MouseEditCommand = nullptr;
        Owner->SelectInRubberBand();
      }
    } catch (const std::exception& e) {
      WriteLogLine(std::string("Ending the mouse action failed: ") + e.what(), true, "MOX Multitrack editor");
    }
    // Reset also when ending it failed.
    SetMouseAction(MouseActionIdle);
  }
  // Holding Ctrl at the release keeps the tool for another use.
  if (finishPress && !CtrlHeld()) {
    const int32_t mode = Owner->GetEditMode();
    // Marking an area, the rubber band, pasting and the insert modes are one-shot tools.
    if (mode != EditModeLocked && mode != EditModeEditing && mode != EditModeScale) Owner->SetEditMode(EditModeEditing);
  }
}

// ---- The mouse messages ----

void TCustomSpurControl::ApplyWantedCursor() {
  if (InsertDragRuns()) return;
  const QCursor wanted = CursorOf(WantedCursor);
  // The cursor is set only when it differs, as this runs after each mouse message.
  if (!SameCursor(cursor(), wanted)) setCursor(wanted);
}

void TCustomSpurControl::BuildMouseHint(int32_t x) {
  // The mouse messages clear the hint first, so text found here was set during the same message
  // and takes precedence.
  if (!MouseHint.empty() || !Owner) return;
  auto time = [](int64_t t) { return TGlobalMediaManager::TimeToStr(t); };
  const uint8_t action = Owner->GetStartedMouseAction();
  TCommandListmanager* store = Owner->Store();
  TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr;
  if (focused && !focused->IsDeleted() && IsCommandAction(action)) {
    MouseHint = focused->GetHintText(action, 0xFF);
    // The distance is left out during playback, when the locator keeps moving and the number would
    // be outdated at once.
    if (!EnginePlaying()) {
      if (action == MouseActionMoveStart || action == MouseActionMoveCommands)
        MouseHint += "\r\nDist. to Locator: " + time(focused->StartTime() - Owner->GetLocator());
      else if (action == MouseActionMoveDuration)
        MouseHint += "\r\nDist. to Locator: " + time(focused->StartTime() + focused->Duration() - Owner->GetLocator());
    }
    return;
  }
  const int64_t start = Owner->GetAreaStart(), stop = Owner->GetAreaStop();
  switch (action) {
    case MouseActionMoveLocator: MouseHint = "Locator: " + time(Owner->GetLocator()); break;
    case MouseActionMoveAreaStart:
      MouseHint = "Area-Start: " + time(start) + "\r\nLength: " + time(stop - start) +
                  "\r\n(Hold down SHIFT to move the entire area)";
      break;
    case MouseActionMoveAreaEnd:
      MouseHint = "Area-Stop: " + time(stop) + "\r\nLength: " + time(stop - start) +
                  "\r\n(Hold down SHIFT to move the entire area)";
      break;
    default: MouseHint = "Mouse: " + time(PixelToTime(x, true)); break;
  }
}

void TCustomSpurControl::ShowMouseHint() {
  const QString hint = QString::fromStdString(MouseHint);
  // The window is told only about a changed text, not about each mouse move.
  if (toolTip() != hint) {
    setToolTip(hint);
    GetMehrSpurEditorWindow()->TrackHintChanged(MouseHint);
  }
}

void TCustomSpurControl::mouseMoveEvent(QMouseEvent* event) {
  // The move that putting the pointer somewhere causes is no movement of the user's.
  if (pendingWarp_) {
    // The position must match exactly, and the record is dropped after the first move whether it
    // matched or not. A real movement is therefore handled normally, and so is a pointer that a
    // screen edge stopped short.
    const bool ours = event->globalPosition().toPoint() == *pendingWarp_;
    pendingWarp_.reset();
    if (ours) {
      event->accept();
      return;
    }
  }
  if (InMessage || !Owner || ShutdownBegun.load()) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const TReentryGuard leave(InMessage);
  MouseMoveMessage(event);
  ApplyWantedCursor();
  event->accept();
}

void TCustomSpurControl::MouseMoveMessage(QMouseEvent* event) {
  TCommandListmanager* store = Owner->Store();
  TCommandStoreAccess access(store, false);
  const uint32_t now = GetMasterTickMS();
  MouseHint.clear();
  PrevMousePoint = MousePoint;
  PrevKeyFlags = KeyFlags;
  // Reads where the pointer is now and not where the event says, so moves that queued up do not
  // replay old positions.
  MousePoint = mapFromGlobal(CurrentCursorPos());
  KeyFlags = FilteredFlags(event->buttons(), event->modifiers());
  // A release may never reach this track, so a move without buttons ends the action too.
  if (!(KeyFlags & (MK_LBUTTON | MK_RBUTTON))) EndMouseAction(false, true);
  if (GetMouseAction() == MouseActionIdle) {
    if (KeyFlags & (MK_LBUTTON | MK_RBUTTON)) {
      Owner->SetStartedMouseAction(MouseActionIdle);
    } else {
      EditModeChanged();
      // Without a button this only tells what a press would start, and sets the cursor.
      Owner->SetStartedMouseAction(BeginMouseAction());
      if (!InsertDragRuns() && !Owner->PreviewMacroFile.empty() && store) {
        // A macro preview that was not dropped.
        Owner->PreviewMacroFile.clear();
        store->DeleteSelected(false, false);
      }
    }
  } else {
    // Moves soon after the press are ignored, so a shaky click does not shift anything: pressed at
    // tick 1000, a move at 1200 does nothing and one at 1201 acts. The unsigned difference also
    // holds when the tick counter wraps.
    if (now - DownTick > kStartDelayMs) {
      // Taken before the step: a command's drag puts the mouse record where it went.
      const bool movedNow = MousePoint != PrevMousePoint;
      if (MouseMoved || movedNow) {
        MouseMoved = true;
        RunMouseAction();
        if (GetMouseAction() != MouseActionIdle && !InsertDragRuns()) {
          if (FollowMouse) ScrollTimeIntoViewChecked(true, false, PixelToTime(MousePoint.x(), true));
          if (Owner->AutoScrollVertical(0, true)) Owner->RepaintVerticalBar();
          if ((KeyFlags & MK_LBUTTON) && Owner->MouseEditCommand && IsCommandAction(GetMouseAction()) &&
              movedNow) {
            // Each further movement pushes the time back, so the live undo step falls due only
            // once the mouse has rested for 100 ms.
            Owner->NextLiveUndoTick = now + kLiveUndoDelayMs;
            // Zero stands for no step scheduled, so a sum that wraps to exactly 0 is moved to 1.
            if (Owner->NextLiveUndoTick == 0) Owner->NextLiveUndoTick = 1;
          }
        }
        if (GetMouseAction() == MouseActionRectangleSelect) Owner->DrawRubberBand();
      }
      Owner->SetStartedMouseAction(GetMouseAction());
    }
    const bool held = (KeyFlags & (MK_LBUTTON | MK_RBUTTON)) ||
                      (CurrentMouseButtons() & (Qt::LeftButton | Qt::RightButton));
    if (!held && TickReached(now, NextAutoTick)) SetMouseAction(MouseActionIdle);
    // Also set when nothing has moved yet; SetMouseAction takes it back at the end if MouseMoved
    // is still false.
    Owner->SetMouseEditChanged(true);
  }
  BuildMouseHint(MousePoint.x());
  ShowMouseHint();
  // During a drag the grabbing widget's tooltip goes to the status line; that widget need not be
  // this track.
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && KeyFlags != 0)
    GetMehrSpurEditorWindow()->ShowStatusText(grabber->toolTip().toStdString());
}

void TCustomSpurControl::mousePressEvent(QMouseEvent* event) { MouseButtonMessage(event, true); }

void TCustomSpurControl::mouseReleaseEvent(QMouseEvent* event) { MouseButtonMessage(event, false); }

void TCustomSpurControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (InMessage || !Owner || ShutdownBegun.load()) return;
    const TReentryGuard leave(InMessage);
    MousePoint = event->position().toPoint();
    LeftDoubleClick();
    ApplyWantedCursor();
    event->accept();
    return;
  }
  // A right double click is a press like any other.
  MouseButtonMessage(event, true);
}

void TCustomSpurControl::LeftDoubleClick() {
  TCommandListmanager* store = Owner->Store();
  if (!store) return;
  TCommandStoreAccess access(store, false);
  // The focus may still be with a command the pointer left without a hover that took it
  // (another track, a mark that answered no hover): the command under the pointer counts.
  TCustomCommand* focused = store->GetFocusedCommand();
  TRect rect;
  // The focused command counts only if it is alive, fits this track's class and lies under the
  // pointer. Otherwise the command lists are searched, and the focus becomes the hit, or null on
  // empty ground.
  if (!focused || focused->IsDeleted() || !TrackClass().InheritsFrom(focused->GetSpurControlClass()) ||
      !focused->HitTest(*this, GetMousePoint(), rect)) {
    focused = nullptr;
    for (int32_t i = 0; i < GetCommandClassCount() && !focused; ++i)
      focused = FindCommandAtPoint(GetCommandListByIndex(i, Address), MousePoint);
    store->SetFocusedCommand(focused);
  }
  if (focused) {
    store->SelectCommand(focused);
    GetMehrSpurEditorWindow()->EditActualCommand();
  } else if (Owner->GetEditMode() != EditModeLocked) {
    store->DeselectAll();
  }
}

void TCustomSpurControl::keyReleaseEvent(QKeyEvent* event) {
  if (!InMessage && Owner && !ShutdownBegun.load()) ApplyWantedCursor();
  QWidget::keyReleaseEvent(event);
}

void TCustomSpurControl::MouseButtonMessage(QMouseEvent* event, bool press) {
  const Qt::MouseButton button = event->button();
  if (button != Qt::LeftButton && button != Qt::RightButton) {
    press ? QWidget::mousePressEvent(event) : QWidget::mouseReleaseEvent(event);
    return;
  }
  if (InMessage || !Owner || ShutdownBegun.load()) {
    event->ignore();
    return;
  }
  const TReentryGuard leave(InMessage);
  TCommandListmanager* store = Owner->Store();
  TCommandStoreAccess access(store, false);
  const uint32_t now = GetMasterTickMS();
  const bool leftButton = button == Qt::LeftButton;
  NextAutoTick = now + kAutoEndMs;
  Owner->TrackAtPress = this;
  PrevMousePoint = MousePoint;
  PrevKeyFlags = KeyFlags;
  MousePoint = event->position().toPoint();
  KeyFlags = FilteredFlags(event->buttons(), event->modifiers());
  GetMehrSpurEditorWindow()->ClearActiveControl();
  MouseHint.clear();
  if (press) {
    // Each press drops the old anchor, so a drag never continues from the grip of an earlier one.
    DragAnchor = INT64_MAX;
    LastDragX = MousePoint.x();
  }

  // A right press while playing with the left button held pauses and grabs the locator.
  const int32_t mode = Owner->GetEditMode();
  const uint8_t action = GetMouseAction();
  if (press && !leftButton && (mode == EditModeLocked || mode == EditModeEditing) &&
      (action == MouseActionIdle || action == MouseActionMoveLocator) && EnginePlaying() && (KeyFlags & MK_LBUTTON)) {
    // Needs no null test, since EnginePlaying() above is true only with an engine.
    Engine()->SetTransportState(TransportPause);
    SetMouseAction(MouseActionMoveLocator);
    Owner->SetStartedMouseAction(MouseActionMoveLocator);
    WantedCursor = crSizeWE;
    ApplyWantedCursor();
    event->ignore();
    return;
  }

  TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr;
  if (focused && focused->IsDeleted()) focused = nullptr;
  TRect hitRect;
  if (leftButton && (KeyFlags & MK_CONTROL) && !MouseMoved && focused && focused->IsSelected() &&
      focused->HitTest(*this, GetMousePoint(), hitRect)) {
    // Ctrl + a quick click on a selected command deselects it.
    if (press) {
      // Only notes the press; the release decides. Pressed at 5000, a release at 5150 deselects
      // and one at 5200 does not. As this branch replaces the one below, BeginMouseAction is not
      // called and Ctrl on a selected command opens no rubber band.
      ClickTick = now;
      ClickOnFocused = true;
    } else if (now - ClickTick < kClickMs && (action == MouseActionIdle || action == MouseActionMoveCommands)) {
      // With the flags empty, the code below goes to EndMouseAction even if another button is
      // still down.
      KeyFlags = 0;
      // Dropped before the action ends, so that deselecting leaves no undo step for an edit.
      if (Owner->MouseEditCommand == focused) Owner->MouseEditCommand = nullptr;
      store->DeselectCommand(focused);
      store->SetFocusedCommand(nullptr);
    }
  } else if (action == MouseActionIdle && press) {
    if (store) store->SetAddToSelection(KeyFlags & MK_CONTROL);
    DownPoint = MousePoint;
    MouseMoved = false;
    FollowMouse = true;
    Owner->SetMouseEditChanged(false);
    Owner->ContextMenuTrack = nullptr;
    DownTick = now;
    ClickOnFocused = focused && focused->IsSelected() && leftButton;
    Owner->SetStartedMouseAction(BeginMouseAction());
    if (GetMouseAction() != MouseActionIdle) {
      // Set for this first step only, so that an action which already ends within it keeps its
      // edit flag in SetMouseAction. Cleared again after it, since the user has not moved yet.
      MouseMoved = true;
      RunMouseAction();
      MouseMoved = false;
    }
    DownTick = now;
  }
  // The action lasts until both buttons are up: with left and right held, releasing one of them
  // just runs another step.
  if (KeyFlags & (MK_LBUTTON | MK_RBUTTON))
    RunMouseAction();
  else
    EndMouseAction(true, true);

  // The menu belongs to a plain right click: the right button was released, the left one is up,
  // nothing moved and no action is running any more. The test therefore has to follow
  // EndMouseAction.
  if (GetMouseAction() == MouseActionIdle && !press && !leftButton && !(KeyFlags & MK_LBUTTON) && !MouseMoved &&
      mode != EditModeLocked) {
    Owner->ContextMenuTrack = this;
    PopupTrackMenu();
  }
  ShowMouseHint();
  ApplyWantedCursor();
  event->accept();
}

void TCustomSpurControl::PopupTrackMenu() {
  TCommandListmanager* store = Owner->Store();
  TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr;
  TRect rect;
  if (focused && !focused->IsDeleted() && TrackClass().InheritsFrom(focused->GetSpurControlClass()) &&
      focused->HitTest(*this, GetMousePoint(), rect)) {
    // The command is selected before its own menu opens, so the selection includes the one that
    // was clicked.
    store->SelectCommand(focused);
    focused->PopupAtCursor();
    return;
  }
  // A menu assigned to the track takes precedence over the one the editor window supplies; without
  // either, nothing opens.
  QMenu* menu = PopupMenu ? PopupMenu.data() : GetMehrSpurEditorWindow()->TrackPopupMenu(*this, false);
  if (menu) menu->popup(CurrentCursorPos());
}
