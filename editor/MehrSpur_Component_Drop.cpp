// Drag and drop onto tracks: file lists from the desktop or from the program's own windows
// (project files open, a macro file previews under the mouse and stays when dropped), and
// header drags that move a track or select the tracks they pass.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <algorithm>
#include <filesystem>

#include "editor/MehrSpur_Component.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/Form_MOX.h"
#include "foundation/InputState.h"
#include "ui/ScrollZoomBar.h"
#include "ui/KEL_Components.h"

namespace {

// The files of a drag's list that a track can take: folders left out, links resolved.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  for (const std::string& name : TFormMOX::ReadDroppedFileNames(data)) {
    // The error_code overload keeps a path that cannot be read from throwing. It counts as no
    // folder then, so the name stays in the list.
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) continue;
    // A name that occurs twice is taken once, at its first place, so the order of the drag's list
    // is kept.
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
  }
  return files;
}

bool IsHeaderDrag(const QMimeData* data) { return data && data->hasFormat(THeaderPanel::kDragFormat); }

// A link leaves the files with the program they come from. A source that does not offer it gets
// back the action it proposed itself.
Qt::DropAction LinkAction(const QDropEvent* event) {
  return (event->possibleActions() & Qt::LinkAction) ? Qt::LinkAction : event->proposedAction();
}

// A drag that fails is refused; the program log tells why.
void LogDropError(const std::exception& e) {
  WriteLogLine(std::string("Drag and drop onto a track failed: ") + e.what(), true, "MOX Multitrack editor");
}

}  // namespace

// ---- The drag events of a track ----

bool TCustomSpurControl::AnswerDrag(const QMimeData* /*data*/, const QPoint& point, Qt::KeyboardModifiers modifiers,
                                    Qt::MouseButtons buttons, uint8_t state) {
  // Nothing changed since the last answer: the track types are not asked again.
  if (state == 2 && LastDragOver.Valid && LastDragOver.Point == point && LastDragOver.Modifiers == modifiers &&
      LastDragOver.Buttons == buttons)
    return LastDragOver.Accepted;
  // Three cases: a drag without URLs is asked with a null list, a drag with files with its list,
  // and one whose list came out empty (folders, say) is not asked and stays refused.
  bool accepted = false;
  try {
    if (!DropData)
      TrackDragOver(this, nullptr, point.x(), point.y(), state, accepted);
    else if (!DropFiles.empty())
      TrackDragOver(this, &DropFiles, point.x(), point.y(), state, accepted);
  } catch (const std::exception& e) {
    // An exception must not travel on into Qt's event delivery, so it ends here as a refusal.
    LogDropError(e);
    accepted = false;
  }
  // A failed answer is remembered as well: while mouse, keys and buttons stay the same, the next
  // moves return false without failing and logging again.
  LastDragOver = {true, modifiers, buttons, point, accepted};
  return accepted;
}

// Enter builds the state the later events work with: DropData says that the drag carries URLs,
// DropFiles holds what is left of them. Move reuses both, leave and drop take DropData back, and
// DropFiles is read only while DropData is set.
void TCustomSpurControl::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!Owner || IsHeaderDrag(data)) {
    event->ignore();
    return;
  }
  // The window comes to the front, so that the drag shows over it.
  if (QWidget* form = window()) form->raise();
  DropData = false;
  DropFiles.clear();
  // Without this, the first move could match a position of an earlier drag and return that drag's
  // answer.
  LastDragOver.Valid = false;
  if (data && data->hasUrls()) {
    DropFiles = DroppedFiles(data);
    DropData = true;
    // A new drag has to arm auto-scrolling again. With a macro preview running, the mouse has
    // merely crossed to another track, and scrolling stays armed.
    if (Owner->PreviewMacroFile.empty()) Owner->AutoScrollArmed = false;
  }
  const bool accepted = AnswerDrag(data, event->position().toPoint(), event->modifiers(), event->buttons(), 0);
  if (DropData && !DropFiles.empty()) {
    // Kept as a target while the list holds files, so that the moves come here.
    event->setDropAction(accepted ? LinkAction(event) : Qt::IgnoreAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// A move relies on the list the enter read and does not read it from the event again. A refusal
// holds for this position; the next move is asked anew.
void TCustomSpurControl::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!Owner || IsHeaderDrag(data)) {
    event->ignore();
    return;
  }
  if (AnswerDrag(data, event->position().toPoint(), event->modifiers(), event->buttons(), 2)) {
    event->setDropAction(LinkAction(event));
    event->accept();
  } else {
    event->ignore();
  }
}

void TCustomSpurControl::dragLeaveEvent(QDragLeaveEvent* event) {
  if (Owner) {
    // A leave event carries no position, so the point comes from the cursor, in this track's
    // coordinates, and may lie outside the track.
    const QPoint point = mapFromGlobal(CurrentCursorPos());
    bool accepted = false;
    try {
      if (!DropData)
        TrackDragOver(this, nullptr, point.x(), point.y(), 1, accepted);
      else if (!DropFiles.empty())
        TrackDragOver(this, &DropFiles, point.x(), point.y(), 1, accepted);
    } catch (const std::exception& e) {
      LogDropError(e);
    }
  }
  // DropFiles may keep its old names: with DropData false they are not looked at, and the next
  // enter clears them.
  DropData = false;
  LastDragOver.Valid = false;
  event->accept();
}

void TCustomSpurControl::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!Owner || IsHeaderDrag(data)) {
    event->ignore();
    return;
  }
  const QPoint point = event->position().toPoint();
  // Both cases are worked out before DropData is reset. If neither holds, the drag had URLs but no
  // usable file, and the drop is refused below. DropFiles itself must survive the reset, as the
  // handler gets a pointer to it.
  const bool withFiles = DropData && !DropFiles.empty();
  const bool other = !DropData;
  DropData = false;
  LastDragOver.Valid = false;
  if (!withFiles && !other) {
    event->ignore();
    return;
  }
  try {
    TrackDragDrop(this, withFiles ? &DropFiles : nullptr, point.x(), point.y());
  } catch (const std::exception& e) {
    LogDropError(e);
  }
  // Disarmed after a failure too; otherwise IdleUpdate could go on scrolling at an edge with no
  // drag behind it.
  Owner->AutoScrollArmed = false;
  if (withFiles) {
    event->setDropAction(LinkAction(event));
    event->accept();
  } else {
    event->ignore();
  }
}

// ---- The track's drag handlers ----

void TCustomSpurControl::TrackDragOver(QObject* sender, const std::vector<std::string>* files, int32_t x, int32_t y,
                                       uint8_t state, bool& accept) {
  // The state is 0 on entering, 1 on leaving and 2 on moving. Each call reaches DragOverFileList
  // at most once: an insert drag on enter and move, a file drag on leave through the first branch
  // and on enter and move through the last one. An insert drag that leaves is handled here alone.
  accept = false;
  if (!Owner || IsCommandEditorOpen()) return;
  TCommandListmanager* store = Owner->Store();
  static const std::vector<std::string> kNoFiles;
  const std::vector<std::string>& list = files ? *files : kNoFiles;
  // Asked once, so that the branches below agree with each other even if the handler changes what
  // the answer depends on.
  const bool insertDrag = InsertDragRuns();
  if ((state != 1 && insertDrag) || (state == 1 && !insertDrag)) DragOverFileList(sender, list, x, y, state, accept);
  if (state == 1 && insertDrag) {
    // Left for another row of the timeline, the drag goes on; left the timeline, it ends.
    QWidget* under = QApplication::widgetAt(CurrentCursorPos());
    TCustomSpurControl* track = nullptr;
    // The widget under the mouse may be a child of a track or of its row, so the parents are
    // climbed until one of them names a track.
    for (QObject* o = under; o && !track; o = o->parent()) {
      if (auto* t = qobject_cast<TCustomSpurControl*>(o))
        track = t;
      else if (auto* row = qobject_cast<TSpurPanel*>(o))
        track = row->SpurControl();
    }
    // A track of another timeline cannot take the drag over, nor can one whose class does not fit
    // the inserted command; both count as having left.
    if (track && track->GetOwner() != Owner) track = nullptr;
    if (track && Owner->DragInsertCommand &&
        !track->TrackClass().InheritsFrom(Owner->DragInsertCommand->GetSpurControlClass()))
      track = nullptr;
    if (!track && store) {
      if (TCustomCommand* inserted = Owner->DragInsertCommand) {
        // One access around both: the rebuild that frees the deleted command waits for its end.
        TCommandStoreAccess access(store, true);
        // The delete comes before the reset, because SetDragInsertCommand(nullptr) selects the old
        // command if it is still alive.
        inserted->Delete();
        Owner->SetDragInsertCommand(nullptr);
      }
      // The commands of a macro preview are the current selection, so deleting the selection
      // removes the preview.
      if (!Owner->PreviewMacroFile.empty()) store->DeleteSelected(false, false);
      store->ClearInProgress(nullptr);
      store->SetBulkInsertMode(false);
      store->SetKeepEditedCommand(false);
    }
  }
  if (state != 1 && !insertDrag) {
    if (Owner->GetEditMode() > EditModeEditing) Owner->SetEditMode(EditModeEditing);
    if (store) store->ClearInProgress(nullptr);
    DragOverFileList(sender, list, x, y, state, accept);
    // IdleUpdate scrolls at an edge only while this flag is set, and takes it back once neither
    // the left nor the right mouse button is down.
    if (store) store->SetKeepEditedCommand(true);
  }
}

void TCustomSpurControl::TrackDragDrop(QObject* sender, const std::vector<std::string>* files, int32_t x, int32_t y) {
  if (!Owner || IsCommandEditorOpen()) return;
  static const std::vector<std::string> kNoFiles;
  // A drop without files arrives as an empty list: nothing is opened or kept, but the preview's
  // name is still cleared.
  DropFileList(sender, files ? *files : kNoFiles, x, y);
  if (TCommandListmanager* store = Owner->Store()) {
    store->SetKeepEditedCommand(false);
    store->SetBulkInsertMode(false);
  }
}

void TCustomSpurControl::TrackEndDrag() {
  if (!Owner || IsCommandEditorOpen()) return;
  // The hook runs while both store flags still have their drag values; they are released after it.
  EndDragHook();
  if (TCommandListmanager* store = Owner->Store()) {
    store->SetKeepEditedCommand(false);
    store->SetBulkInsertMode(false);
  }
}

// Works through the list until a project file settles the answer. A macro is loaded once, at the
// mouse, and becomes the preview; later calls find its focused command and move the loaded
// commands instead of loading again. The early returns for a leave, a project file and a locked
// project also pass over the auto-scrolling at the end.
void TCustomSpurControl::DragOverFileList(QObject* /*sender*/, const std::vector<std::string>& files, int32_t x,
                                          int32_t y, uint8_t state, bool& accept) {
  accept = false;
  if (!Owner) return;
  TCommandListmanager* store = Owner->Store();
  IMehrSpurControlProject* project = Owner->GetProject();
  const int32_t mode = Owner->GetEditMode();
  if (state == 1) {
    // Cleared only if it still names this track, so that a track entered in the meantime keeps its
    // entry.
    if (Owner->DragOverTrack == this) Owner->DragOverTrack = nullptr;
    if (!Owner->PreviewMacroFile.empty() && !(CurrentMouseButtons() & Qt::LeftButton) && InsertDragRuns() && store) {
      store->SetKeepEditedCommand(false);
      store->ClearInProgress(nullptr);
    }
    return;
  }
  if (state == 0) {
    // IdleUpdate moves the dragged commands through this track while the mouse rests at an edge.
    Owner->DragOverTrack = this;
    // On a new track the commands keep their time: the next step anchors the mouse anew.
    DragAnchor = INT64_MAX;
    if (!InsertDragRuns() && store) {
      store->DeselectAll();
      store->RebuildIndexes(false, true);
    }
  }
  for (const std::string& name : files) {
    // Tested before the lock: a project file opens another project and is accepted even while this
    // one is locked.
    if (IsProjectFile(name, true)) {
      accept = true;
      return;
    }
    if (mode == EditModeLocked) return;  // locked: refused without a hint
    if (!HasFileTypeExtension(name, MacroFileType)) continue;
    // One macro per drag: once a preview runs, the other macro files of the list are passed over.
    if (!Owner->PreviewMacroFile.empty() && !SameTextLocked(name, Owner->PreviewMacroFile)) continue;
    if (!store) continue;
    TCustomCommand* focused = store->GetFocusedCommand();
    if (focused && focused->IsDeleted()) focused = nullptr;
    // With no preview, or with its focused command gone, the macro is loaded at the time under the
    // mouse. Otherwise this is a further step of a running preview.
    if (Owner->PreviewMacroFile.empty() || !focused) {
      Owner->PreviewMacroFile = name;
      DragAnchor = INT64_MAX;
      if (project) {
        project->LoadMacro(name, Address, PixelToTime(x, true), this, true);
        project->SetMacroLoading(false);
      }
      store->RebuildIndexes(false, true);
      focused = store->GetFocusedCommand();
      // A macro that brought no focused command gives nothing to drag, so the drag is refused.
      accept = focused != nullptr;
      if (focused) {
        // The mouse holds the macro where it was inserted.
        MousePoint = PrevMousePoint = QPoint(x, y);
        // The offset is thrown away. The call is made for the anchor, which was reset just above,
        // so that the next step measures from here.
        int64_t none = 0;
        CalcCommandDragOffset(focused, none, focused->StartTime(), -1, true, true);
        // The macro's commands follow the mouse as one set.
        store->ClearInProgress(focused);
        // The selection is copied before the commands are marked, so marking them cannot disturb
        // the walk by index.
        std::vector<TCustomCommand*> selected;
        for (int32_t i = 0, n = store->SelectedCount(); i < n; ++i)
          if (TCustomCommand* c = store->GetSelected(i)) selected.push_back(c);
        for (TCustomCommand* c : selected) store->SetCommandInProgress(c, InProgressMove);
        for (int32_t i = 0; i < store->InProgressCount(); ++i) store->SetInProgressFlag(i, true);
      }
    } else {
      // The old position has to be saved before the new one overwrites it, since the offset is
      // measured between the two.
      PrevMousePoint = MousePoint;
      MousePoint = QPoint(x, y);
      int64_t offset = 0;
      CalcCommandDragOffset(focused, offset, focused->StartTime(), -1, true, true);
      // With the focused command on address 2 and this track on address 5 the set moves by 3. Over
      // a track of an unfitting class the delta is 0, and the commands follow in time alone.
      int32_t addressDelta =
          TrackClass().InheritsFrom(focused->GetSpurControlClass()) ? Address - focused->Address() : 0;
      store->DragCommandsInProgress(focused, MouseActionMoveCommands, offset, addressDelta);
      accept = true;
    }
  }
  // In a locked project the first file has already returned from the loop, so the hint appears for
  // drags with an empty list.
  if (!accept && mode == EditModeLocked) {
    MouseHint = "Project locked!";
    ShowMouseHint();
  }
  // Auto-scrolling, armed only once the drag was in the middle of a track: a drag that
  // enters at an edge does not scroll at once.
  if (!Owner->AutoScrollArmed) {
    // If the margin ends at pixel 50 of a track 500 pixels wide, a mouse at x 52 to 448 arms the
    // scrolling. Once armed it stays so when the mouse goes on to the edge.
    const int64_t margin = RoundToInt64(static_cast<long double>(Owner->GetViewLength()) * Owner->GetMarginFraction());
    const int32_t m = TimeToPixel(false, Owner->GetViewStart() + margin);
    if (m + 1 < x && x < width() - m - 1) Owner->AutoScrollArmed = true;
  }
  if (Owner->AutoScrollArmed) {
    if (project) project->ExtendLengthToCommands(false);
    Owner->AutoScrollAtMouse(false, this);
  }
}

// Loads no macro itself: its commands have been in the project since the preview, and a drop just
// keeps them. A macro that is not the preview is skipped, and the first project file or the
// previewed macro ends the loop.
void TCustomSpurControl::DropFileList(QObject* /*sender*/, const std::vector<std::string>& files, int32_t /*x*/,
                                      int32_t /*y*/) {
  if (!Owner) return;
  TCommandListmanager* store = Owner->Store();
  for (const std::string& name : files) {
    if (IsProjectFile(name, true)) {
      if (GlobalMehrspurProjektDateiManager) GlobalMehrspurProjektDateiManager->OpenProject(name, true, false, false);
      break;
    }
    if (!Owner->PreviewMacroFile.empty() && name == Owner->PreviewMacroFile) {
      // The preview stays: one undo step whose state before holds the macro's commands by
      // identity, so that undoing it removes them.
      const std::string description = "Dropped macro: " + std::filesystem::path(name).filename().string();
      Owner->SaveUndoVersion(description, true, true, true);
      Owner->SaveUndoVersion(description, false, true, false);
      if (store) {
        // The commands leave the drag and the selection but stay in the project, so a later
        // deletion of the selection does not reach them.
        store->ClearInProgress(nullptr);
        store->EndScaling();
        store->DeselectAll();
      }
      break;
    }
  }
  // Has to happen on every drop. While the name is set and no button is held, IdleUpdate takes the
  // preview for abandoned and deletes the selection.
  Owner->PreviewMacroFile.clear();
}

// Keeps a plain pointer and does not delete the command. Setting null ends the insertion and
// leaves the inserted command as the selection, unless it was deleted; changing from one command
// to another selects nothing.
void TMehrSpurControl::SetDragInsertCommand(TCustomCommand* command) {
  if (command == DragInsertCommand) return;
  TCommandListmanager* store = Store();
  if (!command && DragInsertCommand && !DragInsertCommand->IsDeleted() && store) {
    store->DeselectAll();
    store->SelectCommand(DragInsertCommand);
    store->RebuildIndexes(false, true);
  }
  DragInsertCommand = command;
}

// ---- Header drags ----

QMimeData* THeaderPanel::MakeDragData() const {
  // The header's address travels as decimal text and serves as an identity. The caller owns the
  // object until it hands it to a QDrag.
  auto* data = new QMimeData;
  data->setData(kDragFormat, QByteArray::number(quintptr(this)));
  return data;
}

// Finds the header by comparing the number with the headers of this timeline's present tracks. The
// result is null for foreign data, for text that is no number, for a header of another timeline
// and for one whose track is gone.
THeaderPanel* THeaderPanel::DraggedHeaderOf(const QMimeData* data) const {
  if (!data || !data->hasFormat(kDragFormat) || !track_ || !track_->GetOwner()) return nullptr;
  bool ok = false;
  const quintptr named = data->data(kDragFormat).toULongLong(&ok);
  if (!ok) return nullptr;
  // Only a header of this timeline counts; the number is never used as a pointer otherwise.
  TMehrSpurControl* owner = track_->GetOwner();
  for (int32_t i = 0; i < owner->GetTrackCount(); ++i)
    if (TCustomSpurControl* track = owner->GetTrack(i); track && quintptr(track->GetHeaderPanel()) == named)
      return track->GetHeaderPanel();
  return nullptr;
}

void THeaderPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (DraggedHeaderOf(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void THeaderPanel::dragMoveEvent(QDragMoveEvent* event) {
  bool accept = false;
  // The work of a header drag happens in this call. A header that was not recognised goes in as
  // null and comes back refused.
  if (track_) track_->HeaderDragOver(DraggedHeaderOf(event->mimeData()), event->position().toPoint(), accept);
  if (accept)
    event->acceptProposedAction();
  else
    event->ignore();
}

void THeaderPanel::dropEvent(QDropEvent* event) {
  // The drag did its work while it went on.
  if (DraggedHeaderOf(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// Sets the mode that HeaderDragOver reads: 1, with Ctrl held, moves the track; 2 selects. For
// selecting, the dragged track is toggled first, and its new state is what the passed tracks
// receive.
void TCustomSpurControl::HeaderStartDrag() {
  if (!Owner) return;
  StartDragHook();
  if (CtrlHeld()) {
    Owner->HeaderDragMode = 1;
  } else {
    Owner->HeaderDragMode = 2;
    SetTrackSelected(!IsTrackSelected());
    UpdateAddressDisplay();
  }
}

// Runs on the track under the mouse, while dragged names the header the drag began on. Over its
// own header the drag is accepted but changes nothing apart from the scrolling below.
void TCustomSpurControl::HeaderDragOver(THeaderPanel* dragged, const QPoint& pos, bool& accept) {
  accept = false;
  if (!Owner || !HeaderPanel || !HeaderPanel->rect().contains(pos) || !dragged || !dragged->Track()) return;
  accept = true;
  TCustomSpurControl* source = dragged->Track();
  if (dragged != HeaderPanel) {
    const int32_t target = GetTrackPanelIndex();
    if (Owner->HeaderDragMode == 1) {
      // The column is read before the move. Afterwards the mouse is put at half the height of the
      // moved header: left over the displaced neighbour, the next move event would shift the track
      // again.
      const int32_t globalX = CurrentCursorPos().x();
      source->MoveTrackPanelTo(target);
      Owner->update();
      // The drag goes on on the moved header.
      MoveMousePointerTo(QPoint(globalX, dragged->mapToGlobal(QPoint(0, dragged->height() / 2)).y()));
    } else if (Owner->HeaderDragMode == 2) {
      const int32_t from = source->GetTrackPanelIndex();
      const bool state = source->IsTrackSelected();
      if (from >= 0 && target >= 0 && from != target) {
        // Walks from the neighbour of the source to the target, so rows that a fast mouse skipped
        // are included: from 2 to 5 sets 3, 4 and 5, from 5 to 2 sets 4, 3 and 2. With from equal
        // to target the loop would start past its end and not stop, hence the test above.
        const int32_t step = target > from ? 1 : -1;
        for (int32_t i = from + step;; i += step) {
          if (TCustomSpurControl* track = Owner->GetTrack(i)) track->SetTrackSelected(state);
          if (i == target) break;
        }
      }
    }
  }
  // The 0 keeps the mouse's own column, and false leaves the mouse where it is.
  Owner->AutoScrollVertical(0, false);
}

// The header's own drag start: the press and a move beyond the drag distance.
void THeaderPanel::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  pressed_ = event->button() == Qt::LeftButton;
  pressPoint_ = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(event);
}

void THeaderPanel::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (OnMouseMove) OnMouseMove(event);
  // The button state alone is not enough: pressed_ makes sure that the press was on this header
  // and has not started a drag yet.
  if (!pressed_ || !(event->buttons() & Qt::LeftButton) || !track_) return;
  // The distance is the sum of both directions: 6 across and 5 down count as 11.
  if ((event->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
  // Reset before exec, which runs until the drag ends; the release then belongs to the drag and
  // may not arrive here.
  pressed_ = false;
  // The mode has to be set before the first drag event reaches a header, so this comes before
  // exec.
  track_->HeaderStartDrag();
  // Created on the heap because Qt deletes the object itself after the drag. setMimeData hands
  // over the data as well.
  auto* drag = new QDrag(this);
  drag->setMimeData(MakeDragData());
  drag->exec(Qt::MoveAction);
}

void THeaderPanel::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  if (OnMouseUp) OnMouseUp(event);
}
