// The main window's value fields: the locator, the marked area's ends, the grid's length and
// offset and the two fine-editing steps. A change the user makes in a field is applied; the
// periodic refresh writes the fields back. Also the fine-step actions and the small copy and
// paste menu all these fields share.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMenu>
#include <limits>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_Rules.h"
#include "project/GlobalMedia_Manager.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"

namespace {

// The field's text as a time; false (nothing applied) for a text that is no time, so that a
// half-typed value never moves anything to 0.
bool FieldTime(const QLineEdit* field, int64_t& time) {
  // The out value is written before the result is known, so a caller may read it only after this
  // returned true.
  bool ok = false;
  time = TGlobalMediaManager::StrToTime(field->text().trimmed().toStdString(), false, &ok);
  return ok;
}

// Counterpart of FieldTime for values the engine takes as a double, the grid length and the X fine
// step. The same contract holds: the number counts only when the result is true.
bool FieldTimeFloat(const QLineEdit* field, double& time) {
  bool ok = false;
  time = TGlobalMediaManager::StrToTimeFloat(field->text().trimmed().toStdString(), &ok);
  return ok;
}

}  // namespace

// Needs the seven fields to exist already. Meant for a single call, since a second one would
// create another menu and connect each field's context menu signal twice.
void TFormMehrspurEditor::InstallTimeFieldHandlers() {
  MouseUpDownEdit_ZeitAnzeige->OnChange = [this](TMouseUpDownEdit*) { MouseUpDownEdit_ZeitAnzeigeChange(); };
  Edit_Anzeige_AreaStart->OnChange = [this](TMouseUpDownEdit*) { Edit_Anzeige_AreaStartChange(); };
  Edit_Anzeige_AreaEnd->OnChange = [this](TMouseUpDownEdit*) { Edit_Anzeige_AreaEndChange(); };
  MouseUpDownEdit_Grid_Length->OnChange = [this](TMouseUpDownEdit*) { MouseUpDownEdit_Grid_LengthChange(); };
  MouseUpDownEdit_Grid_Offset->OnChange = [this](TMouseUpDownEdit*) { MouseUpDownEdit_Grid_OffsetChange(); };
  MouseUpDownEdit_XFine->OnChange = [this](TMouseUpDownEdit*) { MouseUpDownEdit_XFineChange(); };
  MouseUpDownEdit_YFine->OnChange = [this](TMouseUpDownEdit*) { MouseUpDownEdit_YFineChange(); };
  // Only this field has a step handler of its own: its value moves by factors of ten, so the step
  // is computed from the engine's factor and not from the text.
  MouseUpDownEdit_YFine->OnMouseUpDown = [this](QObject*, bool movedUp) { MouseUpDownEdit_YFineMouseUpDown(movedUp); };

  // One menu serves all the fields. The window owns it as its Qt parent, and its items are built
  // anew for the field in question each time it opens.
  PopupMenu_CopyAndPaste_Anzeigen = new QMenu(this);
  PopupMenu_CopyAndPaste_Anzeigen->setObjectName("PopupMenu_CopyAndPaste_Anzeigen");
  for (TMouseUpDownEdit* field : {MouseUpDownEdit_ZeitAnzeige, Edit_Anzeige_AreaStart, Edit_Anzeige_AreaEnd,
                                  MouseUpDownEdit_Grid_Length, MouseUpDownEdit_Grid_Offset, MouseUpDownEdit_XFine,
                                  MouseUpDownEdit_YFine}) {
    // Its double click (the time format) reaches the window's application-wide event filter.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the field's own coordinates, while exec expects screen
    // coordinates, hence mapToGlobal. The items must be filled in before exec, which returns only
    // once the menu has closed.
    connect(field, &QWidget::customContextMenuRequested, this, [this, field](const QPoint& point) {
      PopupMenu_CopyAndPaste_AnzeigenPopup(field);
      PopupMenu_CopyAndPaste_Anzeigen->exec(field->mapToGlobal(point));
    });
  }
}

// ---- Field handlers ----

void TFormMehrspurEditor::MouseUpDownEdit_ZeitAnzeigeChange() {
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  int64_t time = 0;
  // Qt's modified flag separates the user's typing from text set by program code, as a plain
  // setText clears it. While the show plays, a typed position is ignored, because the running
  // position keeps moving on.
  if (!MouseUpDownEdit_ZeitAnzeige->isModified() || !engine || !GetActiveMehrSpurControl(control) ||
      engine->TransportState() == TransportPlay || !FieldTime(MouseUpDownEdit_ZeitAnzeige, time))
    return;
  engine->SetPosition(time);
}

// Shared by both area fields; start tells which end the field stands for. Unreadable or unmodified
// text leaves both ends as they are.
void TFormMehrspurEditor::ApplyAreaField(TMouseUpDownEdit* field, bool start) {
  TMehrSpurControl* control = nullptr;
  int64_t time = 0;
  if (!field->isModified() || !GetActiveMehrSpurControl(control) || !FieldTime(field, time)) return;
  // Measured before either end changes, since the SHIFT case needs the old length. With an area of
  // 10 to 30, typing 15 as the start gives 15 to 30, and with SHIFT 15 to 35.
  const int64_t length = control->GetAreaStop() - control->GetAreaStart();
  // SHIFT moves the whole area.
  const bool whole = CurrentKeyboardModifiers().testFlag(Qt::ShiftModifier);
  if (start) {
    control->SetAreaStart(time);
    if (whole) control->SetAreaStop(time + length);
  } else {
    // The mirrored case: with an area of 10 to 30, typing 50 as the end gives 10 to 50, and with
    // SHIFT the start follows to 30.
    control->SetAreaStop(time);
    if (whole) control->SetAreaStart(time - length);
  }
}

void TFormMehrspurEditor::Edit_Anzeige_AreaStartChange() { ApplyAreaField(Edit_Anzeige_AreaStart, true); }
void TFormMehrspurEditor::Edit_Anzeige_AreaEndChange() { ApplyAreaField(Edit_Anzeige_AreaEnd, false); }

// The engine takes the length even when no timeline is active; the active timeline is only needed
// for the repaint that shows the new grid.
void TFormMehrspurEditor::MouseUpDownEdit_Grid_LengthChange() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  double length = 0;
  if (!MouseUpDownEdit_Grid_Length->isModified() || !engine || !FieldTimeFloat(MouseUpDownEdit_Grid_Length, length))
    return;
  engine->SetGridLength(length);
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control)) control->InvalidateTracks(false, false);
}

void TFormMehrspurEditor::MouseUpDownEdit_Grid_OffsetChange() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  int64_t offset = 0;
  if (!MouseUpDownEdit_Grid_Offset->isModified() || !engine || !FieldTime(MouseUpDownEdit_Grid_Offset, offset))
    return;
  // The offset is taken whole; one the engine's grid cannot hold is refused rather than cut
  // to a wrapped value.
  using TGridOffset = decltype(engine->ProjectBlock.Grid_Offset);
  // The limits are widened to 64 bits and compared before the cast. If the engine's type had 32
  // bits, 2147483648 would otherwise arrive as -2147483648.
  if (offset < static_cast<int64_t>(std::numeric_limits<TGridOffset>::min()) ||
      offset > static_cast<int64_t>(std::numeric_limits<TGridOffset>::max())) {
    SetStatusBarText("Grid offset " + TGlobalMediaManager::TimeToStr(offset) + " is out of range");
    gridOffsetShown_ = std::numeric_limits<int64_t>::min();  // the refresh shows the offset in use again
    return;
  }
  // The cast loses nothing here, as the range was checked above.
  engine->SetGridOffset(static_cast<TGridOffset>(offset));
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control)) control->InvalidateTracks(false, false);
}

// Needs no active timeline and repaints nothing, unlike the two grid fields: the value is just
// handed to the engine.
void TFormMehrspurEditor::MouseUpDownEdit_XFineChange() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  double length = 0;
  if (MouseUpDownEdit_XFine->isModified() && engine && FieldTimeFloat(MouseUpDownEdit_XFine, length))
    engine->SetXFineLength(length);
}

void TFormMehrspurEditor::MouseUpDownEdit_YFineChange() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // While the primary button is down the text is not applied. A mouse step has already set the
  // factor in the engine, and reading its text back would replace it with the rounded number
  // shown.
  if (!MouseUpDownEdit_YFine->isModified() || !engine || IsMouseButtonDownIfActive(PrimaryMouseButtonKey)) return;
  bool ok = false;
  const double factor = MouseUpDownEdit_YFine->text().trimmed().toDouble(&ok);
  if (ok) engine->SetYFineMultiplier(factor);
}

void TFormMehrspurEditor::MouseUpDownEdit_YFineMouseUpDown(bool movedUp) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  const double factor = engine->ProjectBlock.YFine_Multiplikator;
  // One step is a whole decade: a factor of 1 becomes 10 going up or 0.1 going down. The increment
  // and decrement actions go through YFineStepped instead.
  engine->SetYFineMultiplier(movedUp ? factor * 10.0 : factor / 10.0);
  // The text comes from the engine's factor after the call, so the field shows what the engine
  // holds and not what was asked for.
  MouseUpDownEdit_YFine->SetText(QString::number(engine->ProjectBlock.YFine_Multiplikator));
  // No finite factor equals infinity, so the remembered value counts as outdated and the next
  // refresh writes the field again.
  FShownYFine = std::numeric_limits<double>::infinity();
}

// ---- Fine-step actions ----

void TFormMehrspurEditor::Action_Modes_XFine_IncrementExecute() {
  // The new step is derived from the length the engine holds, not from the field's text, so a
  // half-typed entry has no influence on it.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    engine->SetXFineLength(XFineIncremented(engine->ProjectBlock.XFine_Length));
  // A negative number is no step length, so it marks the remembered value as outdated. This
  // happens even without an engine.
  FShownXFine = -1;
}

void TFormMehrspurEditor::Action_Modes_XFine_DecrementExecute() {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    engine->SetXFineLength(XFineDecremented(engine->ProjectBlock.XFine_Length));
  FShownXFine = -1;
}

void TFormMehrspurEditor::Action_Modes_XFine_ResetExecute() {
  // Sets the fixed start value from the rules whatever the current length is, and so also leads
  // back from an extreme one.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetXFineLength(XFineResetValue);
  FShownXFine = -1;
}

void TFormMehrspurEditor::Action_Modes_YFine_IncrementExecute() {
  // The flag gives the direction, true for up. The rule computes the next factor from the engine's
  // current one, and the engine is the only place that stores it.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    engine->SetYFineMultiplier(YFineStepped(engine->ProjectBlock.YFine_Multiplikator, true));
  FShownYFine = std::numeric_limits<double>::infinity();
}

void TFormMehrspurEditor::Action_Modes_YFine_DecrementExecute() {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    engine->SetYFineMultiplier(YFineStepped(engine->ProjectBlock.YFine_Multiplikator, false));
  FShownYFine = std::numeric_limits<double>::infinity();
}

void TFormMehrspurEditor::Action_Modes_YFine_ResetExecute() {
  // Independent of the current factor, like the reset of the X step.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetYFineMultiplier(YFineResetValue);
  FShownYFine = std::numeric_limits<double>::infinity();
}

// ---- Copy and paste menu ----

void TFormMehrspurEditor::PopupMenu_CopyAndPaste_AnzeigenPopup(QLineEdit* field) {
  // The items belong to the menu, so clear deletes them together with their connections. Without
  // it, items bound to the field of the last opening would pile up beside the new ones.
  PopupMenu_CopyAndPaste_Anzeigen->clear();
  // Without a field the menu stays empty, as each item needs one to act on.
  if (!field) return;
  QAction* copy = PopupMenu_CopyAndPaste_Anzeigen->addAction("Copy");
  copy->setObjectName("MI_CopyAnzeige");
  connect(copy, &QAction::triggered, this, [this, field] { MI_CopyAnzeigeClick(field); });
  QAction* paste = PopupMenu_CopyAndPaste_Anzeigen->addAction("Paste");
  paste->setObjectName("MI_PasteAnzeige");
  // Only text counts: with just a picture on the clipboard the item is disabled.
  paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
  connect(paste, &QAction::triggered, this, [this, field] { MI_PasteAnzeigeClick(field); });
  QAction* locator = PopupMenu_CopyAndPaste_Anzeigen->addAction("Copy locatorposition");
  locator->setObjectName("MI_CopyLocatorposition");
  // Copying the locator into its own field would change nothing, so the item is disabled there.
  // The click handler checks the same condition again.
  locator->setEnabled(field != MouseUpDownEdit_ZeitAnzeige);
  connect(locator, &QAction::triggered, this, [this, field] { MI_CopyLocatorpositionClick(field); });
}

void TFormMehrspurEditor::MI_CopyAnzeigeClick(QLineEdit* field) {
  // QLineEdit copies only what is selected, so the whole text is selected first; the selection is
  // removed afterwards. The text itself stays unmodified.
  field->selectAll();
  field->copy();
  field->deselect();
}

void TFormMehrspurEditor::MI_PasteAnzeigeClick(QLineEdit* field) {
  // The pasted text replaces the value; the field's change handler applies it.
  field->selectAll();
  // Qt treats a paste as an edit by the user and sets the modified flag, which the change handlers
  // demand before they apply a value.
  field->paste();
}

void TFormMehrspurEditor::MI_CopyLocatorpositionClick(QLineEdit* field) {
  if (!field || field == MouseUpDownEdit_ZeitAnzeige) return;
  // Takes the locator's text as displayed, not the engine's position, so the receiving field
  // parses exactly what the user sees.
  field->setText(MouseUpDownEdit_ZeitAnzeige->text());
  // setText has just cleared the flag. Without setting it again the handler called below would
  // return without applying the value.
  field->setModified(true);
  // Applied as if typed.
  if (auto* edit = qobject_cast<TMouseUpDownEdit*>(field); edit && edit->OnChange) edit->OnChange(edit);
}
