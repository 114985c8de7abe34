/*
 * Drives the modeless dialog that edits a command, together with the editor objects that carry
 * values between it and the project. EditCommand creates the dialog, copies the command's values
 * into its fields and shows them in the controls; leaving a control writes its text back to the
 * field. A repeating one-shot timer, or OK, then runs ApplyToProject, which writes the fields to
 * the edited command and, where an "all selected" box is checked, to the selected ones. The first
 * changed value of a cycle saves an undo version, to which Undo and CANCEL return. OK and CANCEL
 * just start a short timer, and its tick applies or undoes and deletes the dialog. All of this
 * counts on one open dialog at a time.
 */
#include "ui/CustomCommandEditor_DLG.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/Undo_Manager.h"
#include "foundation/InputState.h"

namespace {

constexpr const char* kAllSelectedCaption = "all selected";
constexpr const char* kAllSelectedHint = "Change this parameter for all selected commands";
constexpr const char* kFileNameEditHint =
    "Change file by dragging from explorer. Show file in explorer by double-clicking here...";

// Program-wide state of the command editors (user-interface thread only).
int32_t gOpenEditors = 0;
// While set, ApplyToProject returns at once, the update tick re-arms itself and Undo ignores the
// click, so an apply and an undo cannot run inside one another.
bool gApplying = false;  // an apply or an undo runs
bool gAutoUpdate = true;  // the "Update" choice for the next dialog
// A QPointer, so it turns null by itself whichever way the dialog is deleted.
QPointer<TForm_CustomCommandEditor> gOpenDialog;
// Not owned and null until SetCommandEditorServices is called, so test it before use.
ICommandEditorServices* gServices = nullptr;

// A local static is built on first use, so editors can register during static initialization
// whatever the order of the units. The entries do not own the editors they point to.
std::vector<std::pair<const TCommandClassDescriptor*, TCustomCommandEditor*>>& Registry() {
  static std::vector<std::pair<const TCommandClassDescriptor*, TCustomCommandEditor*>> registry;
  return registry;
}
// The fallback of FindCommandEditor for commands whose classes have no registered editor. It
// exists from InitUnit to FinalizeUnit.
std::unique_ptr<TCustomCommandEditor> gPlainEditor;

// The undo manager of the project that owns the store; none for a store without project.
TUndo_Manager* UndoManagerOf(TCommandListmanager* store) {
  if (!store) return nullptr;
  auto* project = dynamic_cast<TMehrSpurProjekt*>(&store->Host());
  return project ? &project->UndoManager() : nullptr;
}

// The engine keeps the dialogs' transparency; without an engine the dialogs are opaque.
int DialogTransparencyByte() {
  // Loaded once into a local, so that the test and the use see the same pointer.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? std::clamp(engine->GlobalBlock.TransparencyByte_Dialogs, 0, 255) : 255;
}
void SetDialogTransparencyByte(int value) {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    engine->GlobalBlock.TransparencyByte_Dialogs = std::clamp(value, 0, 255);
}

// Grows the dialog so that every control fits; descendants add pages after the base layout.
void EnlargeFormToFitControls(QWidget* form) {
  // Polishing applies style and font, and activating the layout carries out pending changes; the
  // size hints read below depend on both.
  form->ensurePolished();
  if (QLayout* layout = form->layout()) layout->activate();
  // expandedTo takes the larger width and the larger height separately, so the form can grow but
  // not shrink: 348 x 261 with a hint of 420 x 240 becomes 420 x 261.
  form->resize(form->size().expandedTo(form->sizeHint()).expandedTo(form->minimumSizeHint()));
}

// Centred on the mouse x with its bottom 20 pixels below the mouse, then fitted into the work
// area of the monitor under the mouse (left and top edges first).
void KeepFormOnMonitorAtCursor(QWidget* form) {
  const QPoint cursor = CurrentCursorPos();
  const QRect area = MonitorRectNearestTo(cursor, false);
  const QRect frame = form->frameGeometry();
  // With the mouse at (500, 400) and a frame of 360 x 300, the left edge is 500 - 180 = 320 and
  // the top edge 400 + 20 - 300 = 120, which puts the bottom edge at 420.
  QRect bounds(QPoint(cursor.x() - frame.width() / 2, cursor.y() + 20 - frame.height()), frame.size());
  if (!area.isEmpty()) bounds = FitBoundsIntoRect(bounds, area);
  // The bounds include the window frame but resize() takes the size without it, so the difference
  // is subtracted instead of setting the fitted size directly.
  if (bounds.size() != frame.size())
    form->resize(form->size() - (frame.size() - bounds.size()));
  form->move(bounds.topLeft());
}

TMouseUpDownEdit* MakeTimeEdit(QWidget* parent, const char* name) {
  auto* edit = new TMouseUpDownEdit(parent);
  edit->setObjectName(name);
  edit->setText("00:00:00.000");
  edit->SetStepsPixel(10);
  return edit;
}

}  // namespace

// The count rises in EditCommand and falls in the dialog's destructor. A dialog closed by its
// window button therefore still counts as open until deleteLater has really deleted it.
bool IsCommandEditorOpen() { return gOpenEditors > 0; }

// Just the pointer is kept: the object must outlive its use here, or be taken back by passing
// null.
void SetCommandEditorServices(ICommandEditorServices* services) { gServices = services; }

// ---------------------------------------------------------------------------------------
// TCustomCommandEditor

TCustomCommandEditor::TCustomCommandEditor() = default;

TCustomCommandEditor::~TCustomCommandEditor() {
  // Editor is cleared first, so that the dialog's destructor does not write back into the editor
  // that is being destroyed.
  if (TForm_CustomCommandEditor* dialog = dialog_) {
    dialog->Editor = nullptr;
    delete dialog;
  }
}

// Returns a function that creates the form, not a form. EditCommand calls it, so the factory
// decides which dialog class opens.
TCommandEditorFormClass TCustomCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_CustomCommandEditor>;
}

// Does nothing for a null command or while any command dialog is open. The order matters: the
// links between editor and dialog must stand before LoadFromCommand, and the controls must be
// filled before the update timer starts.
void TCustomCommandEditor::EditCommand(TCustomCommand* command) {
  if (!command || IsCommandEditorOpen()) return;
  // A dialog still held here was not counted as open, or the check above would have returned. It
  // is detached before deletion so that its destructor leaves this editor's fields alone.
  if (TForm_CustomCommandEditor* held = dialog_) {
    held->Editor = nullptr;
    delete held;
  }
  const TCommandEditorFormClass formClass = GetFormClass();
  TForm_CustomCommandEditor* dialog = formClass ? formClass() : nullptr;
  if (!dialog) return;
  // The dialog's destruction lowers the count again.
  dialog->counted_ = true;
  ++gOpenEditors;
  gOpenDialog = dialog;
  dialog_ = dialog;
  store_ = command->Store();
  // The GUID, not the pointer, identifies the command from one apply to the next, because an undo
  // can replace the command object.
  editedGUID_ = command->CommandGUID();
  dialog->Editor = this;
  dialog->Command = command;
  // Class, address and index are the command's place in the store; Button_UndoClick uses them to
  // find the command again after an undo.
  dialog->ListClass = command->GetListClass();
  dialog->Address = command->Address();
  dialog->ListIndex = command->ListIndex();
  EnlargeFormToFitControls(dialog);  // its show then places it at the cursor

  dialog->setWindowTitle(TForm_CustomCommandEditor::ToQString("Edit [" + command->GetCommandName() + " #" +
                                                              std::to_string(dialog->ListIndex) + " at address " +
                                                              std::to_string(dialog->Address) + "]"));
  // While Loading is set, the exit handlers and the time format handler return at once, so filling
  // the controls cannot write half-loaded values back into the fields.
  dialog->Loading = true;
  LoadFromCommand();
  dialog->UpdateControls(nullptr);
  dialog->Loading = false;

  // Starts a new undo cycle: the next changed value saves a version first. The selection is
  // remembered so that Button_UndoClick can restore it.
  noSnapshotYet_ = true;
  selection_.clear();
  if (store_) store_->GetSelectedIndexList(selection_);

  // setChecked does not emit clicked, so the handler is called by hand to start or stop the update
  // timer according to the remembered choice.
  dialog->CheckBox_AutoUpdate->setChecked(gAutoUpdate);
  dialog->CheckBox_AutoUpdateClick();

  dialog->Closing = false;
  dialogOpen_ = true;
  applyOnClose_ = false;
  dialog->show();
}

// The edited command gets each value whatever the box says; another command needs a checked box
// and a class that is or descends from commandClass. With just the duration box checked, a second
// selected command takes the duration and keeps its own start and comment.
bool TCustomCommandEditor::AppliesToCommand(TCustomCommand* command, bool allSelectedChecked,
                                            const TCommandClassDescriptor* commandClass) const {
  if (!command) return false;
  if (dialog_ && command == dialog_->Command) return true;
  return allSelectedChecked && commandClass && command->Descriptor().InheritsFrom(commandClass);
}

// Fills the dialog's fields but not its basic controls, so the caller has to run UpdateControls
// afterwards, as EditCommand and Button_UndoClick do.
void TCustomCommandEditor::LoadFromCommand() {
  TForm_CustomCommandEditor* dialog = dialog_;
  if (ProgramClosing.load() || !dialog || !dialog->Command) return;
  marked_ = false;
  dialog->BeforeLoad();
  // Returns to the page that was open at the last apply. The range check covers the start value
  // and a dialog with fewer pages.
  if (lastPage_ >= 0 && lastPage_ < dialog->PageControl_Editor->count())
    dialog->PageControl_Editor->setCurrentIndex(lastPage_);
  TCustomCommand* command = dialog->Command;
  // The command's own start, which MoveToTime sets, and the duration it was given (before
  // its next command limits it).
  dialog->StartTime = command->StartTime();
  dialog->Duration = command->RequestedDuration();
  dialog->Comment = command->GetComment();
}

// Compares each field with the command and writes just the differences. MarkChanged comes before
// each write, because the version it may save has to hold the old value; after the write, Undo
// would return to the new one.
void TCustomCommandEditor::ApplyToCommand(TCustomCommand* command) {
  TForm_CustomCommandEditor* dialog = dialog_;
  if (!command || !dialog) return;
  lastPage_ = dialog->PageControl_Editor->currentIndex();
  const TCommandClassDescriptor* base = &TCustomCommand::ClassDescriptor();
  // A start between two steps of the class's resolution is where the command already is:
  // counting it as a change would record a step on every tick of the update timer.
  const int64_t start = ClampShowTime(dialog->StartTime);
  // If the command stands at 1000 and a typed 1003 snaps to 1000, nothing is marked or moved.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_StartZeit->isChecked(), base) &&
      command->SnapToResolution(start) != command->StartTime()) {
    MarkChanged(true);
    command->MoveToTime(start);
  }
  // A point command has no duration to change.
  const int64_t duration = ClampShowTime(dialog->Duration);
  // This is the same duration that LoadFromCommand read. Comparing with one shortened by the next
  // command would find a difference although nobody edited anything.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_Duration->isChecked(), base) &&
      !command->HasNoDuration() && duration != command->RequestedDuration()) {
    MarkChanged(true);
    command->ResizeDuration(duration);
  }
  if (AppliesToCommand(command, dialog->CheckBox_Selected_Comment->isChecked(), base) &&
      command->GetComment() != dialog->Comment) {
    MarkChanged(true);
    command->SetComment(dialog->Comment);
  }
}

// Call this before changing a command. Only the first value change of a cycle saves the version to
// return to; later ones find noSnapshotYet_ already cleared. Other changes pass false: they save
// nothing here but still set marked_, which makes ApplyToProject save its closing version.
void TCustomCommandEditor::MarkChanged(bool valueChanged) {
  if (noSnapshotYet_ && valueChanged) {
    noSnapshotYet_ = false;
    if (TUndo_Manager* undo = UndoManagerOf(store_))
      undo->SaveUndoVersion(dialog_ ? dialog_->windowTitle().toStdString() : std::string(), true, false, false);
  }
  if (valueChanged)
    valueChanged_ = true;
  else
    otherChange_ = true;
  marked_ = true;
}

// Returns true when a value of at least one command changed. It returns false without touching
// anything while another apply or an undo runs, or when there is no dialog or no store.
bool TCustomCommandEditor::ApplyToProject() {
  TForm_CustomCommandEditor* dialog = dialog_;
  if (gApplying || !dialog || !store_) return false;
  gApplying = true;
  marked_ = false;
  bool result = false;
  bool cursorShown = false;
  bool applied = false;
  // Copied now, so that the log lines and the closing undo version do not depend on the dialog
  // still existing.
  const std::string caption = dialog->windowTitle().toStdString();
  {
    // Exclusive: the output threads read these commands under the shared side.
    TCommandStoreAccess access(store_, true);
    // Without access nothing is applied and the result stays false; the fields keep their values,
    // so a later apply can still write them.
    if (access) {
      // Exceptions end here, because one that left the method would skip the lines below that
      // restore the cursor and clear gApplying, and with that flag set no later apply or undo
      // would run.
      try {
        // The command may have been deleted, or re-created by an undo, since the last apply.
        TCustomCommand* edited = editedGUID_ ? store_->FindByGUID(editedGUID_) : nullptr;
        if (edited && !edited->IsDeleted()) {
          // Must come before ApplyToCommand: AppliesToCommand recognizes the edited command by
          // comparing it with this pointer, which is stale once an undo has re-created the
          // command.
          dialog->Command = edited;
          valueChanged_ = false;
          otherChange_ = false;
          ApplyToCommand(edited);
          result = valueChanged_;
          if (valueChanged_) {
            PushCursor(crHourGlass);
            cursorShown = true;
            edited->InvalidateArea();
          }
          // The edited command is skipped here because it has had its turn. valueChanged_ is
          // cleared for each of the others, so just those that really changed are logged and
          // invalidated. If the second of three selected commands changes, the line reads "Edited
          // [2 / 3]".
          const int32_t count = store_->SelectedCount();
          for (int32_t i = 0; i < count; ++i) {
            TCustomCommand* command = store_->GetSelected(i);
            if (!command || command == edited || command->IsDeleted()) continue;
            valueChanged_ = false;
            ApplyToCommand(command);
            if (!valueChanged_) continue;
            result = true;
            WriteLogLine("Edited [" + std::to_string(i + 1) + " / " + std::to_string(count) +
                             "]: " + command->GetCaption(true),
                         true, caption);
            command->InvalidateArea();
          }
          dialog->AfterApply();
          applied = true;
        } else {
          // The command is gone. Clearing the pointer keeps LoadFromCommand and later comparisons
          // from using a deleted object.
          dialog->Command = nullptr;
        }
      } catch (const std::exception& e) {
        WriteLogLine(std::string("Applying the edited values failed: ") + e.what(), true, caption);
      } catch (...) {
        WriteLogLine("Applying the edited values failed", true, caption);
      }
    }
  }
  // Runs after the block above has given up its access to the store, for work that must not hold
  // it. The dialog is tested again afterwards.
  if (applied && dialog_) AfterApplyOutsideAccess();
  // An apply that changed nothing leaves marked_ false, so the ticks of the update timer add no
  // undo versions while the user is idle.
  if (marked_) {
    if (TUndo_Manager* undo = UndoManagerOf(store_)) undo->SaveUndoVersion(caption, false, true, false);
    if (dialog_) dialog->Button_Undo->setEnabled(true);
  }
  // Popped only if it was pushed, which keeps the cursor stack balanced after an exception as
  // well.
  if (cursorShown) PopCursor();
  gApplying = false;
  return result;
}

// Reads and resets in one step: a second call returns false until MarkChanged reports another
// value change.
bool TCustomCommandEditor::FetchChanged() {
  const bool changed = valueChanged_;
  valueChanged_ = false;
  marked_ = false;
  return changed;
}

// Serves both phases of a drag. While the files hover, drop is false and just the answer counts.
// On the drop, a name that fails the file test leaves the edit unchanged, though the answer stays
// the same.
bool TCustomCommandEditor::TakeDroppedName(bool drop, QObject* target, bool accepted, const std::string& name) {
  if (!drop || !accepted) return accepted;
  if (!IsEmptyOrExistingFile(name)) return accepted;
  // Set just while the edit's change handlers run, so that they can tell a dropped name from a
  // typed one.
  droppedFileName_ = name;
  if (auto* upDown = qobject_cast<TMouseUpDownEdit*>(target)) {
    upDown->SetText(TForm_CustomCommandEditor::ToQString(name));  // runs its OnChange
  } else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
    edit->setText(TForm_CustomCommandEditor::ToQString(name));  // its textChanged handler runs
  }
  droppedFileName_.clear();
  return accepted;
}

// For drags from the program's own explorer list: the source widget must be that list. If several
// files are selected, the first one is taken.
bool TCustomCommandEditor::AcceptDroppedFile(bool drop, QObject* target, int /*x*/, int /*y*/, QObject* source) {
  if (!gServices || !source || !gServices->IsExplorerFileList(source)) return false;
  const std::vector<std::string> files = gServices->ExplorerSelectedFiles();
  return TakeDroppedName(drop, target, !files.empty(), files.empty() ? std::string() : files.front());
}

bool TCustomCommandEditor::AcceptDroppedFile(bool drop, QObject* target, int /*x*/, int /*y*/,
                                             const QStringList& files) {
  return TakeDroppedName(drop, target, !files.isEmpty(), files.isEmpty() ? std::string() : files.front().toStdString());
}

// The delay lets the click handler of OK or CANCEL return before the dialog, and with it the
// clicked button, is deleted. Another click restarts the delay, and the last button pressed
// decides through applyOnClose_.
void TCustomCommandEditor::StartCloseTimer() {
  if (!closeTimer_) {
    closeTimer_ = std::make_unique<QTimer>();
    closeTimer_->setSingleShot(true);
    // The editor owns the timer, so the connection ends with the editor and the captured this
    // cannot outlive it.
    QObject::connect(closeTimer_.get(), &QTimer::timeout, [this] { CloseTimerTick(GetMasterTickMS()); });
  }
  closeTimerRunning_ = true;
  closeTimerStart_ = GetMasterTickMS();
  closeTimer_->start(static_cast<int>(kCloseDelayMs));
}

void TCustomCommandEditor::StopCloseTimer() {
  closeTimerRunning_ = false;
  if (closeTimer_) closeTimer_->stop();
}

void TCustomCommandEditor::CloseTimerTick(uint32_t nowMs) {
  // Drops a timeout that still arrives after StopCloseTimer.
  if (!closeTimerRunning_) return;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x00000010 it
  // gives 32 ms.
  const uint32_t elapsed = nowMs - closeTimerStart_;
  if (elapsed < kCloseDelayMs) {
    // Early by the master tick: wait for the rest.
    closeTimer_->start(static_cast<int>(kCloseDelayMs - elapsed));
    return;
  }
  StopCloseTimer();
  if (TForm_CustomCommandEditor* dialog = dialog_) {
    // Tells closeEvent that this method does the deleting.
    dialog->Closing = true;
    if (applyOnClose_) {
      ApplyToProject();
      // An editor can refuse to close after the apply. The dialog then stays open as before, and
      // another OK or CANCEL starts the timer again.
      if (dialog_ && KeepOpenAfterApply()) {
        dialog->Closing = false;
        return;
      }
    } else if (!noSnapshotYet_)
      dialog->Button_UndoClick();  // CANCEL: back to the state before the cycle
  }
  dialogOpen_ = false;
  // dialog_ is read again because the apply or the undo above may have changed it. The destructor
  // clears dialog_ and lowers the count of open editors.
  if (TForm_CustomCommandEditor* dialog = dialog_) delete dialog;
  if (QWidget* active = QApplication::activeWindow())
    if (QWidget* focused = active->focusWidget()) focused->clearFocus();
}

// ---------------------------------------------------------------------------------------
// TForm_CustomCommandEditor

QCheckBox* TForm_CustomCommandEditor::MakeAllSelectedBox(QWidget* parent, const char* name) {
  auto* box = new QCheckBox(kAllSelectedCaption, parent);
  box->setObjectName(name);
  box->setToolTip(kAllSelectedHint);
  return box;
}

QGroupBox* TForm_CustomCommandEditor::MakeGroup(QWidget* parent, const char* name, const char* caption,
                                                const char* hint) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(name);
  if (hint) group->setToolTip(hint);
  return group;
}

QString TForm_CustomCommandEditor::ToQString(const std::string& text) { return QString::fromStdString(text); }

// Builds the controls with neutral contents; EditCommand supplies the command and its values. The
// signals are connected last, so setting the initial states does not run the handlers.
TForm_CustomCommandEditor::TForm_CustomCommandEditor(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_CustomCommandEditor");
  setWindowTitle("Edit command");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setModal(false);
  setMinimumSize(348, 261);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  PageControl_Editor = new QTabWidget(this);
  PageControl_Editor->setObjectName("PageControl_Editor");
  layout->addWidget(PageControl_Editor, 1);
  TabSheet_Basics = new QWidget(PageControl_Editor);
  TabSheet_Basics->setObjectName("TabSheet_Basics");
  PageControl_Editor->addTab(TabSheet_Basics, "Basics");
  auto* basics = new QGridLayout(TabSheet_Basics);

  GroupBox_StartZeit = MakeGroup(TabSheet_Basics, "GroupBox_StartZeit", "Position",
                                 "Edit the position (start-time) of the command");
  auto* startRow = new QHBoxLayout(GroupBox_StartZeit);
  Edit_StartZeit = MakeTimeEdit(GroupBox_StartZeit, "Edit_StartZeit");
  CheckBox_Selected_StartZeit = MakeAllSelectedBox(GroupBox_StartZeit, "CheckBox_Selected_StartZeit");
  startRow->addWidget(Edit_StartZeit, 1);
  startRow->addWidget(CheckBox_Selected_StartZeit);
  basics->addWidget(GroupBox_StartZeit, 0, 0);

  GroupBox_Dauer = MakeGroup(TabSheet_Basics, "GroupBox_Dauer", "Duration", "Edit the duration of the command");
  auto* durationRow = new QHBoxLayout(GroupBox_Dauer);
  Edit_Dauer = MakeTimeEdit(GroupBox_Dauer, "Edit_Dauer");
  // The edits judge a text with the same parser that the exit handlers use, so what counts as
  // readable is what can be taken over. The parsed time itself is dropped here.
  for (TMouseUpDownEdit* edit : {Edit_StartZeit, Edit_Dauer})
    edit->IsReadable = [this](const QString& text) {
      int64_t time = 0;
      return ParseTime(text.toStdString(), time);
    };
  CheckBox_Selected_Duration = MakeAllSelectedBox(GroupBox_Dauer, "CheckBox_Selected_Duration");
  durationRow->addWidget(Edit_Dauer, 1);
  durationRow->addWidget(CheckBox_Selected_Duration);
  basics->addWidget(GroupBox_Dauer, 0, 1);

  GroupBox_ZeitFormat =
      MakeGroup(TabSheet_Basics, "GroupBox_ZeitFormat", "Time-format",
                "Select the format in which you want all (time-) values to be displayed and edited.");
  auto* formatRow = new QHBoxLayout(GroupBox_ZeitFormat);
  ComboBox_TimeFormat = new QComboBox(GroupBox_ZeitFormat);
  ComboBox_TimeFormat->setObjectName("ComboBox_TimeFormat");
  // The position in this list is the value stored in TimeFormat, so changing the order would
  // change the meaning of the formats.
  ComboBox_TimeFormat->addItems({"Samples", "H:MM:SS.MS (Default)", "Milliseconds"});
  formatRow->addWidget(ComboBox_TimeFormat, 1);
  basics->addWidget(GroupBox_ZeitFormat, 1, 0, 1, 2);

  GroupBox_Comment = MakeGroup(TabSheet_Basics, "GroupBox_Comment", "Comment",
                               "Enter a comment for the command in order to remember important things for your "
                               "programming");
  auto* commentRow = new QHBoxLayout(GroupBox_Comment);
  Edit_Comment = new QPlainTextEdit(GroupBox_Comment);
  Edit_Comment->setObjectName("Edit_Comment");
  Edit_Comment->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Reports when the comment loses the focus; eventFilter then copies its text to the field.
  Edit_Comment->installEventFilter(this);
  CheckBox_Selected_Comment = MakeAllSelectedBox(GroupBox_Comment, "CheckBox_Selected_Comment");
  commentRow->addWidget(Edit_Comment, 1);
  commentRow->addWidget(CheckBox_Selected_Comment, 0, Qt::AlignTop);
  basics->addWidget(GroupBox_Comment, 2, 0, 1, 2);
  basics->setRowStretch(2, 1);

  auto* bottom = new QHBoxLayout;
  TrackBar_Transparency = new QSlider(Qt::Horizontal, this);
  TrackBar_Transparency->setObjectName("TrackBar_Transparency");
  TrackBar_Transparency->setToolTip("Adjust transparency of dialog");
  TrackBar_Transparency->setRange(kTransparencyMin, kTransparencyMax);
  TrackBar_Transparency->setSingleStep(16);
  TrackBar_Transparency->setPageStep(32);
  TrackBar_Transparency->setValue(kTransparencyMax);
  // Lets a click on the slider give it the focus, without which TrackBar_TransparencyChange
  // ignores the new value.
  TrackBar_Transparency->setFocusPolicy(Qt::StrongFocus);
  CheckBox_AutoUpdate = new QCheckBox("Update", this);
  CheckBox_AutoUpdate->setObjectName("CheckBox_AutoUpdate");
  CheckBox_AutoUpdate->setToolTip("Permanently transfer all changes to the edited command(s)");
  CheckBox_AutoUpdate->setChecked(true);
  Button_Undo = new QPushButton("Undo", this);
  Button_Undo->setObjectName("Button_Undo");
  Button_Undo->setToolTip("Undo all changes done within this dialog without closing it");
  // Stays disabled until ApplyToProject has recorded a change.
  Button_Undo->setEnabled(false);
  Button_OK = new QPushButton("OK", this);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton("CANCEL", this);
  Button_Cancel->setObjectName("Button_Cancel");
  bottom->addWidget(TrackBar_Transparency, 1);
  bottom->addWidget(CheckBox_AutoUpdate);
  bottom->addWidget(Button_Undo);
  bottom->addWidget(Button_OK);
  bottom->addWidget(Button_Cancel);
  layout->addLayout(bottom);

  Timer_UpdateValues = new QTimer(this);
  Timer_UpdateValues->setObjectName("Timer_UpdateValues");
  // Single shot, because Timer_UpdateValuesTimer re-arms it after its work; a slow apply cannot
  // make ticks pile up.
  Timer_UpdateValues->setSingleShot(true);
  Timer_UpdateValues->setInterval(static_cast<int>(kUpdateIntervalMs));

  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
  connect(Button_Undo, &QPushButton::clicked, this, [this] { Button_UndoClick(); });
  connect(CheckBox_AutoUpdate, &QCheckBox::clicked, this, [this] { CheckBox_AutoUpdateClick(); });
  connect(TrackBar_Transparency, &QSlider::valueChanged, this, [this] { TrackBar_TransparencyChange(); });
  connect(Timer_UpdateValues, &QTimer::timeout, this, [this] { Timer_UpdateValuesTimer(GetMasterTickMS()); });
  Edit_StartZeit->OnExit = [this](TMouseUpDownEdit*) { Edit_StartZeitExit(); };
  Edit_Dauer->OnExit = [this](TMouseUpDownEdit*) { Edit_DauerExit(); };
  // activated reports a choice by the user, not the setCurrentIndex in UpdateControls.
  connect(ComboBox_TimeFormat, &QComboBox::activated, this, [this] { ComboBox_TimeFormatClick(); });

  resize(minimumSize());
  // FormCreate: CANCEL is the active control until the dialog shows.
  Button_Cancel->setFocus();
}

// Just dialogs counted by EditCommand lower the count. The editor's state is reset only if this is
// still its current dialog, so deleting an older one does not disturb a newer one.
TForm_CustomCommandEditor::~TForm_CustomCommandEditor() {
  StopUpdateTimer();
  if (counted_) --gOpenEditors;
  if (Editor && Editor->dialog_ == this) {
    Editor->dialog_ = nullptr;
    Editor->dialogOpen_ = false;
  }
}

// Empty hook, called by ApplyToProject after the commands have had their turn and while the store
// is still held exclusively.
void TForm_CustomCommandEditor::AfterApply() {}

// Empty hook, called by LoadFromCommand before it restores the page and reads the command's
// values.
void TForm_CustomCommandEditor::BeforeLoad() {}

// Shows the fields in the controls. A control with the focus is left alone, so that a refresh does
// not overwrite what the user is typing.
void TForm_CustomCommandEditor::UpdateControls(QObject* /*sender*/) {
  if (!ComboBox_TimeFormat->hasFocus()) {
    const QSignalBlocker block(ComboBox_TimeFormat);
    ComboBox_TimeFormat->setCurrentIndex(TimeFormat.load());
  }
  // Compared first because setPlainText resets the caret and the edit's own undo history even when
  // the text is the same.
  if (!Edit_Comment->hasFocus() && Edit_Comment->toPlainText() != ToQString(Comment))
    Edit_Comment->setPlainText(ToQString(Comment));
  // Clamped in the fields, not just in the display, so that the text shown and the value applied
  // next agree.
  StartTime = ClampShowTime(StartTime);
  Duration = ClampShowTime(Duration);
  if (!Edit_StartZeit->hasFocus()) Edit_StartZeit->SetText(ToQString(FormatTime(StartTime)));
  if (!Edit_Dauer->hasFocus()) Edit_Dauer->SetText(ToQString(FormatTime(Duration)));
}

std::string TForm_CustomCommandEditor::FormatTime(int64_t time) const {
  return FormatSamplePosition(static_cast<int32_t>(TGlobalMediaManager::UnitsPerSecond), TimeFormat.load(), false,
                              time);
}

std::string TForm_CustomCommandEditor::FormatMs(int64_t milliseconds) const {
  return TGlobalMediaManager::MSToStr(false, milliseconds);
}

bool TForm_CustomCommandEditor::ParseTime(const std::string& text, int64_t& time) const {
  return ParseSamplePosition(time, static_cast<int32_t>(TGlobalMediaManager::UnitsPerSecond), text, false);
}

// Parses like ParseTime but at 1000 units per second, so the result counts milliseconds.
bool TForm_CustomCommandEditor::ParseTimeMs(const std::string& text, int64_t& milliseconds) const {
  return ParseSamplePosition(milliseconds, 1000, text, false);
}

// Changes the digit at the caret, up for 1 and down for -1. The caret is put back at the end
// because replacing the text moves it, and the next step has to hit the same digit.
void TForm_CustomCommandEditor::StepTimeEdit(QLineEdit* edit, int64_t& time, int direction) {
  if (!edit) return;
  const int caret = edit->cursorPosition();
  StepEditDigitAtCaret(edit, {}, direction);
  ParseTime(edit->text().toStdString(), time);
  UpdateControls(edit);
  edit->setCursorPosition(caret);
}

void TForm_CustomCommandEditor::ApplyTransparency() {
  const int value = DialogTransparencyByte();
  // Over the output window the dialog is drawn opaque whatever the setting. This is tested again
  // on each move and resize.
  const bool blend = value < 255 && !(gServices && gServices->IsWindowOverOutput(frameGeometry()));
  // A byte of 192 gives 192 / 255, an opacity of about 0.75.
  const qreal opacity = blend ? value / 255.0 : 1.0;
  if (!qFuzzyCompare(windowOpacity(), opacity)) setWindowOpacity(opacity);
  // With the slider focused, setValue would otherwise call TrackBar_TransparencyChange, which
  // stores the value and calls this method again.
  const QSignalBlocker block(TrackBar_Transparency);
  TrackBar_Transparency->setValue(std::clamp(value, kTransparencyMin, kTransparencyMax));
}

void TForm_CustomCommandEditor::UpdateToProject(QObject* /*sender*/) {
  if (Editor) Editor->ApplyToProject();
}

// Notes the decision and starts the delay; CloseTimerTick does the applying and deleting. A form
// without an editor is just hidden.
void TForm_CustomCommandEditor::Button_OKClick() {
  if (!Editor) {
    hide();
    return;
  }
  Editor->applyOnClose_ = true;
  Editor->StartCloseTimer();
}

void TForm_CustomCommandEditor::Button_CancelClick() {
  if (!Editor) {
    hide();
    return;
  }
  Editor->applyOnClose_ = false;
  Editor->StartCloseTimer();
}

// Takes back the changes of the current cycle and keeps the dialog open; CloseTimerTick also uses
// it for CANCEL. It does nothing when the cycle has saved no version.
void TForm_CustomCommandEditor::Button_UndoClick() {
  TCustomCommandEditor* editor = Editor;
  if (!editor || gApplying || editor->noSnapshotYet_) return;
  // Stopped first, so that no tick writes the old field values back while the project is being
  // restored.
  StopUpdateTimer();
  Button_Undo->setEnabled(false);
  gApplying = true;
  if (TCommandListmanager* store = editor->store_) {
    TCommandStoreAccess access(store, true);
    if (access) {
      if (TUndo_Manager* undo = UndoManagerOf(store)) undo->Undo(1);
      // The undo may have re-created the commands, so the old pointers cannot be used. The
      // selection is restored from its indexes, and the rebuild comes before the command is looked
      // up by its place.
      store->SelectByIndexList(editor->selection_);
      store->RebuildIndexes(false, true);
      TCommandList* list = ListClass ? store->GetCommandList(ListClass, Address, true) : nullptr;
      Command = list ? list->GetItem(ListIndex) : nullptr;
      // Zero when no command stands at that place any more; ApplyToProject then looks for none and
      // changes nothing.
      editor->editedGUID_ = Command ? Command->CommandGUID() : 0;
      editor->LoadFromCommand();
    }
  }
  gApplying = false;
  // The next change opens a new cycle and saves a fresh version.
  editor->noSnapshotYet_ = true;
  UpdateControls(Button_Undo);
  if (CheckBox_AutoUpdate->isChecked()) StartUpdateTimer();
}

void TForm_CustomCommandEditor::CheckBox_AutoUpdateClick() {
  if (CheckBox_AutoUpdate->isChecked())
    StartUpdateTimer();
  else
    StopUpdateTimer();
  // A form without an editor does not change the choice remembered for the next dialog.
  if (Editor) gAutoUpdate = CheckBox_AutoUpdate->isChecked();
}

void TForm_CustomCommandEditor::TrackBar_TransparencyChange() {
  // Just changes made by the user count; a value set by the program must not reach the engine's
  // setting.
  if (!TrackBar_Transparency->hasFocus()) return;
  SetDialogTransparencyByte(TrackBar_Transparency->value());
  ApplyTransparency();
}

void TForm_CustomCommandEditor::StartUpdateTimer() {
  updateTimerRunning_ = true;
  updateTimerStart_ = GetMasterTickMS();
  Timer_UpdateValues->start(static_cast<int>(kUpdateIntervalMs));
}

void TForm_CustomCommandEditor::StopUpdateTimer() {
  updateTimerRunning_ = false;
  Timer_UpdateValues->stop();
}

// Measures against the master tick, not the Qt timer. If the interval were 500 ms and 480 had
// passed, the timer would be started again for the remaining 20.
void TForm_CustomCommandEditor::Timer_UpdateValuesTimer(uint32_t nowMs) {
  if (!updateTimerRunning_) return;
  const uint32_t elapsed = nowMs - updateTimerStart_;
  if (elapsed < kUpdateIntervalMs) {
    // Early by the master tick: wait for the rest.
    Timer_UpdateValues->start(static_cast<int>(kUpdateIntervalMs - elapsed));
    return;
  }
  if (gApplying || ProgramClosing.load()) {
    // Busy: the next tick tries again.
    updateTimerStart_ = nowMs;
    Timer_UpdateValues->start(static_cast<int>(kUpdateIntervalMs));
    return;
  }
  // Stopped during the apply and restarted after it, so the interval counts from the end of the
  // work.
  StopUpdateTimer();
  UpdateToProject(this);
  if (CheckBox_AutoUpdate->isChecked()) StartUpdateTimer();
}

// Parses the text into the field, then refreshes the controls so that the edit shows the time in
// its normal form. The command itself changes at the next apply.
void TForm_CustomCommandEditor::Edit_StartZeitExit() {
  if (Loading) return;
  ParseTime(Edit_StartZeit->text().toStdString(), StartTime);
  UpdateControls(Edit_StartZeit);
}

void TForm_CustomCommandEditor::Edit_DauerExit() {
  if (Loading) return;
  ParseTime(Edit_Dauer->text().toStdString(), Duration);
  UpdateControls(Edit_Dauer);
}

void TForm_CustomCommandEditor::Edit_CommentExit() {
  if (Loading) return;
  Comment = Edit_Comment->toPlainText().toStdString();
}

void TForm_CustomCommandEditor::ComboBox_TimeFormatClick() {
  if (Loading) return;
  const int index = ComboBox_TimeFormat->currentIndex();
  if (index >= 0 && index <= 2) TimeFormat.store(static_cast<uint8_t>(index));
  // Writes both times again in the new format; the stored values are not affected.
  UpdateControls(ComboBox_TimeFormat);
}

void TForm_CustomCommandEditor::SpinButton_StartZeitUpClick() { StepTimeEdit(Edit_StartZeit, StartTime, 1); }
void TForm_CustomCommandEditor::SpinButton_StartZeitDownClick() { StepTimeEdit(Edit_StartZeit, StartTime, -1); }
void TForm_CustomCommandEditor::SpinButton_DauerUpClick() { StepTimeEdit(Edit_Dauer, Duration, 1); }
void TForm_CustomCommandEditor::SpinButton_DauerDownClick() { StepTimeEdit(Edit_Dauer, Duration, -1); }

// Asks the same question as the drop but with drop false, so hovering changes nothing in the edit.
bool TForm_CustomCommandEditor::DragOverEvent_Files(QLineEdit* sender, const QStringList& files, QPoint point,
                                                    TDragState /*state*/) {
  return Editor && Editor->AcceptDroppedFile(false, sender, point.x(), point.y(), files);
}

void TForm_CustomCommandEditor::DragDropEvent_Files(QLineEdit* sender, const QStringList& files, QPoint point) {
  if (Editor) Editor->AcceptDroppedFile(true, sender, point.x(), point.y(), files);
}

void TForm_CustomCommandEditor::ShowFileNameInExplorer(QLineEdit* edit) {
  if (!edit || !gServices) return;
  const std::string name = edit->text().toStdString();
  if (FileExistsOrURL(name)) gServices->ShowFileInExplorer(name);
}

// Call it once for each edit that holds a file name. The first call creates the shared drop
// manager with this dialog as its parent.
void TForm_CustomCommandEditor::BindFileNameEdit(QLineEdit* edit) {
  if (!edit) return;
  if (!DropTargetManager) DropTargetManager = new TKELOLEDropTargetManager(this);
  DropTargetManager->SetEditHandlers(
      edit,
      [this](QLineEdit* sender, const QStringList& files, QPoint point, TDragState state) {
        return DragOverEvent_Files(sender, files, point, state);
      },
      [this](QLineEdit* sender, const QStringList& files, QPoint point) { DragDropEvent_Files(sender, files, point); });
  edit->setToolTip(kFileNameEditHint);
  edit->installEventFilter(this);
  // Kept as a QPointer, so eventFilter can skip an edit that has since been deleted.
  fileNameEdits_.emplace_back(edit);
}

// Enter and Escape reach QDialog through accept and reject. Sending them to the button handlers
// gives them the same delayed close, where QDialog would hide the window at once.
void TForm_CustomCommandEditor::accept() { Button_OKClick(); }

void TForm_CustomCommandEditor::reject() { Button_CancelClick(); }

void TForm_CustomCommandEditor::showEvent(QShowEvent* event) {
  TFormMOXDialog::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. The dialog must not jump to the mouse then.
  if (event->spontaneous()) return;
  KeepFormOnMonitorAtCursor(this);
  if (!ProgramClosing.load()) ApplyTransparency();
  UpdateControls(this);
  Button_OK->setFocus();
}

void TForm_CustomCommandEditor::closeEvent(QCloseEvent* event) {
  // The window button frees the dialog as it stands: nothing is applied or undone.
  event->accept();
  if (Closing) return;  // the close timer frees it itself
  // Both timers are stopped because the dialog lives on until the event loop deletes it, and a
  // tick in between would still apply values.
  StopUpdateTimer();
  if (Editor && Editor->dialog_ == this) {
    Editor->StopCloseTimer();
    Editor->dialogOpen_ = false;
  }
  Command = nullptr;
  // Not deleted directly, because this object is still handling the close event.
  deleteLater();
}

void TForm_CustomCommandEditor::moveEvent(QMoveEvent* event) {
  TFormMOXDialog::moveEvent(event);
  if (!ProgramClosing.load()) ApplyTransparency();
}

void TForm_CustomCommandEditor::resizeEvent(QResizeEvent* event) {
  TFormMOXDialog::resizeEvent(event);
  if (!ProgramClosing.load()) ApplyTransparency();
}

// The events are just observed: the base class's answer is returned, so the watched edits still
// handle focus changes and double clicks themselves.
bool TForm_CustomCommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_Comment && event->type() == QEvent::FocusOut) Edit_CommentExit();
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (const QPointer<QLineEdit>& edit : fileNameEdits_)
      if (edit && edit == watched) ShowFileNameInExplorer(edit);
  }
  return TFormMOXDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Editor objects by command class

void RegisterCommandEditor(const TCommandClassDescriptor* commandClass, TCustomCommandEditor* editor) {
  // One editor for each class: registering a class again replaces its editor. The editor is not
  // owned, so unregister it before it is destroyed.
  if (!commandClass || !editor) return;
  auto& registry = Registry();
  for (auto& entry : registry) {
    if (entry.first == commandClass) {
      entry.second = editor;
      return;
    }
  }
  registry.emplace_back(commandClass, editor);
}

void UnregisterCommandEditor(const TCommandClassDescriptor* commandClass) {
  std::erase_if(Registry(), [commandClass](const auto& entry) { return entry.first == commandClass; });
}

TCustomCommandEditor* FindCommandEditor(const TCustomCommand* command) {
  if (!command) return nullptr;
  // Climbs from the command's own class to its ancestors, and the nearest registered one wins. If
  // B derives from A and just A is registered, the first round finds nothing for B and the second
  // returns A's editor.
  for (const TCommandClassDescriptor* c = &command->Descriptor(); c; c = c->Base())
    for (const auto& entry : Registry())
      if (entry.first == c) return entry.second;
  return gPlainEditor.get();
}

TCustomCommandEditor* GetCustomCommandEditor() { return gPlainEditor.get(); }

TForm_CustomCommandEditor* OpenCommandEditorDialog() { return IsCommandEditorOpen() ? gOpenDialog.data() : nullptr; }

// The plain editor is created only when the startup manager answers true for this unit.
void InitUnit_CustomCommandEditor_DLG() {
  if (StartupManager_InitUnit("CustomCommandEditor_DLG")) gPlainEditor = std::make_unique<TCustomCommandEditor>();
}

void FinalizeUnit_CustomCommandEditor_DLG() {
  // Destroys the plain editor before the unit is reported as finalized; its destructor also
  // deletes a dialog it still holds.
  gPlainEditor.reset();
  StartupManager_FinalizeUnit("CustomCommandEditor_DLG");
}
