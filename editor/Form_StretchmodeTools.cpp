/*
 * Runs a tool window in which a source and a destination time range are set and the selected
 * commands are then mapped from one to the other. The timeline's edit mode calls TStretcher::Open,
 * whose show() leads through showEvent to EnterStretcher. From then on, typed times, mouse steps
 * and changes of the marked area go through the clamping setters, and Recalc derives lengths and
 * factor and hands the ranges to the command store. ScaleIt applies the mapping and ResetValues
 * starts again from the result. ExitStretcher undoes what EnterStretcher installed, and its
 * exiting_ flag stops the calls that come back to it through the edit mode and the hide event.
 */
#include "editor/Form_StretchmodeTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"
#include "ui/MOX_WindowServices.h"
#include "ui/ScrollZoomBar.h"

std::unique_ptr<TStretcher> Stretcher;

namespace {

// One name serves as the form's name, as the section for the stored setting and as the unit's name
// at the startup manager, so changing it also loses the stored setting.
constexpr const char* kWindowName = "Form_StretchmodeTools";

// The second pair of the timeline's area callbacks belongs to the stretcher while it is open.
constexpr size_t kAreaCallbackSlot = 1;

TMouseUpDownEdit* MakeTimeEdit(QWidget* parent, const char* name) {
  auto* edit = new TMouseUpDownEdit(parent);
  edit->setObjectName(name);
  edit->setText("00:00:00.000");
  return edit;
}

// Commands that keep a projector's slide: their times do not widen the ranges.
bool IsTransportCommand(const TCustomCommand& command) {
  return command.Descriptor().InheritsFromName("TZLNKTransportCommand");
}

}  // namespace

// ---- The window ----

TForm_StretchmodeTools::TForm_StretchmodeTools(TMehrSpurControl* timeline, QWidget* parent)
    : TFormMOX(parent, kWindowName), timeline_(timeline) {
  setWindowFlags(windowFlags() | Qt::Tool);
  SetCaption("Stretcher");
  BuildControls();
}

// The window is freed through deleteLater, so the stretcher may already be gone by now, hence the
// null test. If a newer window has been opened meanwhile, Forget leaves that one alone.
TForm_StretchmodeTools::~TForm_StretchmodeTools() {
  if (Stretcher) Stretcher->Forget(this);
}

std::string TForm_StretchmodeTools::StartOnlyKey() { return "CheckBox_StretchStartZeitOnly_Checked"; }

void TForm_StretchmodeTools::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  // The control pointers come in by reference, so one lambda fills the members of both groups.
  // Rows 0 to 2 take the times and row 3 the check box across both columns.
  auto rangeGroup = [&](const char* title, const char* hint, TMouseUpDownEdit*& left, TMouseUpDownEdit*& right,
                        TMouseUpDownEdit*& length, const char* leftName, const char* rightName,
                        const char* lengthName, QCheckBox*& check, const char* checkName, const char* checkText,
                        const char* checkHint) {
    auto* group = new QGroupBox(title, this);
    group->setToolTip(hint);
    auto* grid = new QGridLayout(group);
    left = MakeTimeEdit(group, leftName);
    right = MakeTimeEdit(group, rightName);
    length = MakeTimeEdit(group, lengthName);
    grid->addWidget(new QLabel("left", group), 0, 0);
    grid->addWidget(left, 0, 1);
    grid->addWidget(new QLabel("right", group), 1, 0);
    grid->addWidget(right, 1, 1);
    grid->addWidget(new QLabel("length", group), 2, 0);
    grid->addWidget(length, 2, 1);
    check = new QCheckBox(checkText, group);
    check->setObjectName(checkName);
    check->setToolTip(checkHint);
    grid->addWidget(check, 3, 0, 1, 2);
    layout->addWidget(group);
    return group;
  };
  GroupBox_Source = rangeGroup("Source", "Size and position of the SOURCE-AREA", MouseUpDownEdit_SourceLeft,
                               MouseUpDownEdit_SourceRight, MouseUpDownEdit_SourceLength, "MouseUpDownEdit_SourceLeft",
                               "MouseUpDownEdit_SourceRight", "MouseUpDownEdit_SourceLength", CheckBox_SetSource,
                               "CheckBox_SetSource", "Edit source",
                               "Display and edit the SOURCE-AREA into the Multitrack-Editor");
  auto* copyRow = new QHBoxLayout;
  SpeedButton1 = new TKELSpeedButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText(QString::fromUtf8("\u2191"));
  SpeedButton1->setToolTip("Set SOURCE-AREA to same values as DESTINATION-AREA");
  SpeedButton2 = new TKELSpeedButton(this);
  SpeedButton2->setObjectName("SpeedButton2");
  SpeedButton2->setText(QString::fromUtf8("\u2193"));
  SpeedButton2->setToolTip("Set DESTINATION-AREA to same values as SOURCE-AREA");
  copyRow->addWidget(SpeedButton1);
  copyRow->addWidget(SpeedButton2);
  copyRow->addStretch();
  layout->addLayout(copyRow);
  GroupBox_Dest = rangeGroup("Destination", "Size and position of the DESTINATION-AREA", MouseUpDownEdit_DestLeft,
                             MouseUpDownEdit_DestRight, MouseUpDownEdit_DestLength, "MouseUpDownEdit_DestLeft",
                             "MouseUpDownEdit_DestRight", "MouseUpDownEdit_DestLength", CheckBox_SetDest,
                             "CheckBox_SetDest", "Edit destination",
                             "Display and edit the DESTINATION-AREA into the Multitrack-Editor");
  auto* options = new QGridLayout;
  options->addWidget(new QLabel("factor", this), 0, 0);
  MouseUpDownEdit_Factor = new TMouseUpDownEdit(this);
  MouseUpDownEdit_Factor->setObjectName("MouseUpDownEdit_Factor");
  MouseUpDownEdit_Factor->setToolTip("Scaling factor");
  MouseUpDownEdit_Factor->setText("1.000");
  options->addWidget(MouseUpDownEdit_Factor, 0, 1);
  CheckBox_StretchStartZeitOnly = new QCheckBox("Startpos. only", this);
  CheckBox_StretchStartZeitOnly->setObjectName("CheckBox_StretchStartZeitOnly");
  CheckBox_StretchStartZeitOnly->setToolTip(
      "If checked, only the start-position of the commands are stretched, not the entire commands");
  options->addWidget(CheckBox_StretchStartZeitOnly, 1, 0, 1, 2);
  ComboBox_ScalerMode = new QComboBox(this);
  ComboBox_ScalerMode->setObjectName("ComboBox_ScalerMode");
  ComboBox_ScalerMode->addItems({"Scale all", "Move outside", "Ignore outside"});
  // No entry is chosen yet; EnterStretcher recognises the index -1 and picks the first mode.
  ComboBox_ScalerMode->setCurrentIndex(-1);
  options->addWidget(ComboBox_ScalerMode, 2, 0, 1, 2);
  layout->addLayout(options);
  auto* buttons = new QHBoxLayout;
  Button_Reset = new QPushButton("Reset values", this);
  Button_Reset->setObjectName("Button_Reset");
  Button_Reset->setToolTip("Resets values to initial-state");
  Button_ScaleIt = new QPushButton("Execute", this);
  Button_ScaleIt->setObjectName("Button_ScaleIt");
  Button_ScaleIt->setToolTip("Execute the scaling...");
  Button_Exit = new QPushButton("Exit", this);
  Button_Exit->setObjectName("Button_Exit");
  buttons->addWidget(Button_Reset);
  buttons->addWidget(Button_ScaleIt);
  buttons->addWidget(Button_Exit);
  layout->addLayout(buttons);

  // The table copies the pointers of the edit fields, so it has to come after all of them have
  // been created.
  const struct {
    TMouseUpDownEdit* Edit;
    void (TForm_StretchmodeTools::*Exit)();
  } edits[] = {
      {MouseUpDownEdit_SourceLeft, &TForm_StretchmodeTools::MouseUpDownEdit_SourceLeftExit},
      {MouseUpDownEdit_SourceRight, &TForm_StretchmodeTools::MouseUpDownEdit_SourceRightExit},
      {MouseUpDownEdit_SourceLength, &TForm_StretchmodeTools::MouseUpDownEdit_SourceLengthExit},
      {MouseUpDownEdit_DestLeft, &TForm_StretchmodeTools::MouseUpDownEdit_DestLeftExit},
      {MouseUpDownEdit_DestRight, &TForm_StretchmodeTools::MouseUpDownEdit_DestRightExit},
      {MouseUpDownEdit_DestLength, &TForm_StretchmodeTools::MouseUpDownEdit_DestLengthExit},
      {MouseUpDownEdit_Factor, &TForm_StretchmodeTools::MouseUpDownEdit_FactorExit},
  };
  for (const auto& e : edits) {
    // The handler is copied out of the table because the lambdas live on after this function's
    // local table is gone.
    auto exit = e.Exit;
    e.Edit->OnExit = [this, exit](TMouseUpDownEdit*) { (this->*exit)(); };
    // In the factor field a mouse step alters only the text; eventFilter applies the value when
    // the mouse button is released.
    const bool factor = e.Edit == MouseUpDownEdit_Factor;
    // A mouse step changes the digit at the caret and applies it, except in the factor.
    e.Edit->OnMouseUpDown = [this, exit, factor](QObject* sender, bool up) {
      TMouseUpDownEdit::DefaultMouseUpDown(sender, up);
      if (!factor) (this->*exit)();
    };
    e.Edit->installEventFilter(this);
  }
  CheckBox_SetSource->installEventFilter(this);
  CheckBox_SetDest->installEventFilter(this);
  // The signal is clicked rather than toggled, so the setChecked calls in SetEditingDestination do
  // not lead back here. A click on a box that is already checked would clear it;
  // SetEditingDestination checks it again, so the two boxes behave like a pair of radio buttons.
  connect(CheckBox_SetSource, &QCheckBox::clicked, this, [this] {
    SetEditingDestination(false);
    Enter_SourceFields();
  });
  connect(CheckBox_SetDest, &QCheckBox::clicked, this, [this] {
    SetEditingDestination(true);
    Enter_DestFields();
  });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Copy_DestToSource(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { Copy_SourceToDest(); });
  connect(Button_Reset, &QPushButton::clicked, this, [this] { ResetValues(); });
  connect(Button_ScaleIt, &QPushButton::clicked, this, [this] { ScaleIt(); });
  connect(Button_Exit, &QPushButton::clicked, this, [this] { ExitStretcher(true); });
}

// Focus decides which range the marked area shows. The factor field counts as a destination field
// because a new factor changes the destination and leaves the source as it is. The event is passed
// on to the base class, so the fields still get it.
bool TForm_StretchmodeTools::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const bool source = watched == MouseUpDownEdit_SourceLeft || watched == MouseUpDownEdit_SourceRight ||
                        watched == MouseUpDownEdit_SourceLength || watched == CheckBox_SetSource;
    if (source)
      Enter_SourceFields();
    else if (watched != nullptr && watched != this)
      Enter_DestFields();
  } else if (event->type() == QEvent::MouseButtonRelease && watched == MouseUpDownEdit_Factor) {
    MouseUpDownEdit_FactorExit();
  }
  return TFormMOX::eventFilter(watched, event);
}

// ---- Values ----

void TForm_StretchmodeTools::ShowTime(TMouseUpDownEdit* edit, int64_t time) {
  if (edit) edit->SetText(QString::fromStdString(TGlobalMediaManager::TimeToStr(time)));
}

bool TForm_StretchmodeTools::ParseTime(TMouseUpDownEdit* edit, int64_t& time) const {
  bool ok = false;
  // On a text that does not parse, the caller's time keeps its value and the false result tells
  // the handler to leave the range alone.
  const int64_t t = TGlobalMediaManager::StrToTime(edit->text().toStdString(), false, &ok);
  if (ok) time = t;
  return ok;
}

// The edge being set gives way, not the opposite one. With SourceRight at 100, a left edge of 150
// becomes 99. The four edge setters work this way, so the order in which two edges are set matters
// when a whole range moves.
void TForm_StretchmodeTools::SetSourceLeft(int64_t time) {
  SourceLeft = std::min(time, SourceRight - 1);
  ShowTime(MouseUpDownEdit_SourceLeft, SourceLeft);
}

void TForm_StretchmodeTools::SetSourceRight(int64_t time) {
  SourceRight = std::max(time, SourceLeft + 1);
  ShowTime(MouseUpDownEdit_SourceRight, SourceRight);
}

void TForm_StretchmodeTools::SetDestLeft(int64_t time) {
  DestLeft = std::min(time, DestRight - 1);
  ShowTime(MouseUpDownEdit_DestLeft, DestLeft);
}

void TForm_StretchmodeTools::SetDestRight(int64_t time) {
  DestRight = std::max(time, DestLeft + 1);
  ShowTime(MouseUpDownEdit_DestRight, DestRight);
}

void TForm_StretchmodeTools::SetSourceLength(int64_t length) {
  SourceLength = length;
  ShowTime(MouseUpDownEdit_SourceLength, length);
}

void TForm_StretchmodeTools::SetDestLength(int64_t length) {
  DestLength = length;
  ShowTime(MouseUpDownEdit_DestLength, length);
}

// Only the text is cut to three decimals; Factor itself keeps the full value, so a ratio of 1/3
// shows as 0.333.
void TForm_StretchmodeTools::SetFactor(long double factor) {
  Factor = factor;
  if (MouseUpDownEdit_Factor) MouseUpDownEdit_Factor->SetText(QString::number(double(factor), 'f', 3));
}

void TForm_StretchmodeTools::SetEditingDestination(bool destination) {
  EditingDestination = destination;
  if (CheckBox_SetDest) CheckBox_SetDest->setChecked(destination);
  if (CheckBox_SetSource) CheckBox_SetSource->setChecked(!destination);
}

// The lengths come first because the factor is their quotient. A source of 0 to 10 s and a
// destination of 5 to 25 s give lengths of 100,000,000 and 200,000,000 units and a factor of 2.
// Handlers that move an edge end here, otherwise the store would keep the former ranges.
void TForm_StretchmodeTools::Recalc() {
  SetSourceLength(SourceRight - SourceLeft);
  SetDestLength(DestRight - DestLeft);
  SetFactor(SourceLength == 0 ? 1.0L : static_cast<long double>(DestLength) / static_cast<long double>(SourceLength));
  if (TCommandListmanager* store = timeline_ ? timeline_->Store() : nullptr)
    store->SetScalerRange(false, nullptr, SourceLeft, SourceRight, DestLeft, DestRight);
}

void TForm_StretchmodeTools::ShowRangeAsArea() {
  if (!timeline_) return;
  // Both edges are copied before the area is touched, since the area callbacks write back into the
  // same fields while the two setters run.
  const int64_t start = EditingDestination ? DestLeft : SourceLeft;
  const int64_t stop = EditingDestination ? DestRight : SourceRight;
  // The end the area's bar would push along is set first.
  if (start > timeline_->GetAreaStop()) {
    // With the area at 0 to 10 s and a new range of 20 to 30 s, the start would pass the old stop,
    // so the stop goes to 30 s first. Moving back from 20 to 30 s to 0 to 10 s takes the other
    // branch, where the start goes first.
    timeline_->SetAreaStop(stop);
    timeline_->SetAreaStart(start);
  } else {
    timeline_->SetAreaStart(start);
    timeline_->SetAreaStop(stop);
  }
}

// ---- Life ----

void TForm_StretchmodeTools::showEvent(QShowEvent* event) {
  TFormMOX::showEvent(event);
  // entered_ is not cleared again, so showing the same window once more does not reset ranges the
  // user has set.
  if (!entered_) EnterStretcher();
}

void TForm_StretchmodeTools::hideEvent(QHideEvent* event) {
  TFormMOX::hideEvent(event);
  // Catches a hide that did not come from ExitStretcher, such as closing the window. When
  // ExitStretcher hides the window itself, exiting_ is already set.
  if (entered_ && !exiting_) ExitStretcher(true);
}

// The stored check box state is read before ResetValues, which needs it to measure the selection.
// The ranges are in place before BeginScaling starts the store's scaling.
void TForm_StretchmodeTools::EnterStretcher() {
  entered_ = true;
  CheckBox_StretchStartZeitOnly->setChecked(ReadGlobalBool(kWindowName, StartOnlyKey(), false));
  if (timeline_) {
    // The callbacks found in the slot are kept so that ExitStretcher can put them back.
    previousStartCallback_ = timeline_->OnAreaStartChanged[kAreaCallbackSlot];
    previousStopCallback_ = timeline_->OnAreaStopChanged[kAreaCallbackSlot];
    timeline_->OnAreaStartChanged[kAreaCallbackSlot] = [this](TMehrSpurControl*) { AreaStartChanged(); };
    timeline_->OnAreaStopChanged[kAreaCallbackSlot] = [this](TMehrSpurControl*) { AreaEndChanged(); };
  }
  ResetValues();
  ResetValues();
  // A window that has no mode chosen starts with "Scale all". ScaleIt reads the choice afresh on
  // each run.
  if (ComboBox_ScalerMode->currentIndex() < 0) ComboBox_ScalerMode->setCurrentIndex(0);
  if (TCommandListmanager* store = timeline_ ? timeline_->Store() : nullptr)
    store->BeginScaling(ComboBox_ScalerMode->currentIndex(), false);
}

// Both ranges get the same edges, so the factor is 1 until the user changes one of them.
void TForm_StretchmodeTools::ResetValues() {
  TCommandListmanager* store = timeline_ ? timeline_->Store() : nullptr;
  // INT64_MAX marks that no command has counted yet. With nothing to measure, both values end up 0
  // and the edge setters widen the range to 0 to 1, which keeps the length above zero.
  int64_t first = INT64_MAX, last = 0;
  const bool startOnly = CheckBox_StretchStartZeitOnly->isChecked();
  if (store) {
    TCommandStoreAccess access(store, false);
    for (int32_t i = 0, n = store->SelectedCount(); i < n; ++i) {
      TCustomCommand* command = store->GetSelected(i);
      if (!command || command->IsDeleted() || IsTransportCommand(*command)) continue;
      first = std::min(first, command->StartTime());
      // A command that starts at 2 s and lasts 3 s extends the range to 5 s, but only to 2 s when
      // just start positions are stretched.
      last = std::max(last, startOnly ? command->StartTime() : command->StartTime() + command->Duration());
    }
  }
  if (first == INT64_MAX) first = 0;
  // The left edge goes to 0 first, so that an old left edge does not hold the right one.
  SetSourceLeft(0);
  SetSourceRight(last);
  SetSourceLeft(first);
  SetDestLeft(0);
  SetDestRight(last);
  SetDestLeft(first);
  SetEditingDestination(true);
  // Taking the focus can send a FocusIn through eventFilter to Enter_DestFields, which copies the
  // destination to the area. The edges are therefore set before this line.
  CheckBox_SetDest->setFocus();
  if (timeline_) {
    // The area setters report each step through the callbacks. The flag keeps those from calling
    // Recalc, so the store does not receive half-moved ranges; the one Recalc at the end sends the
    // finished pair.
    settingArea_ = true;
    timeline_->SetAreaStart(0);
    timeline_->SetAreaStop(last);
    timeline_->SetAreaStart(first);
    settingArea_ = false;
  }
  Recalc();
}

// Reached from the Exit button, from a hide and from TStretcher::CloseWindow. The flag goes up
// first because changing the edit mode and hiding the window both lead back into this window's
// closing.
void TForm_StretchmodeTools::ExitStretcher(bool leaveMode) {
  if (exiting_) return;
  exiting_ = true;
  WriteGlobalBool(kWindowName, StartOnlyKey(), CheckBox_StretchStartZeitOnly->isChecked());
  TMehrSpurControl* timeline = timeline_.data();
  if (timeline) {
    // CloseWindow passes false because the timeline is then already changing its mode itself. The
    // mode is also left alone if the timeline has meanwhile moved on to another one.
    if (leaveMode && timeline->GetEditMode() == EditModeScale) timeline->SetEditMode(EditModeEditing);
    // Both slots must be given back before the window goes, because the installed lambdas hold a
    // pointer to it.
    timeline->OnAreaStartChanged[kAreaCallbackSlot] = previousStartCallback_;
    timeline->OnAreaStopChanged[kAreaCallbackSlot] = previousStopCallback_;
    // The edit mode's leave handler ends the scaling as well, so closing one window can reach
    // EndScaling twice.
    if (TCommandListmanager* store = timeline->Store()) store->EndScaling();
  }
  if (Stretcher) Stretcher->Forget(this);
  if (isVisible()) hide();
  // Deletion waits for the event loop, since this can run inside the click handler of the window's
  // own button or inside its hide event.
  deleteLater();
}

// ---- Handlers ----

void TForm_StretchmodeTools::AreaStartChanged() {
  // While ExitStretcher changes the edit mode, the callbacks are still installed; the test on
  // exiting_ keeps such late area changes out of the ranges.
  if (!timeline_ || exiting_) return;
  if (EditingDestination)
    SetDestLeft(timeline_->GetAreaStart());
  else
    SetSourceLeft(timeline_->GetAreaStart());
  if (!settingArea_) Recalc();
}

void TForm_StretchmodeTools::AreaEndChanged() {
  if (!timeline_ || exiting_) return;
  if (EditingDestination)
    SetDestRight(timeline_->GetAreaStop());
  else
    SetSourceRight(timeline_->GetAreaStop());
  if (!settingArea_) Recalc();
}

void TForm_StretchmodeTools::Enter_SourceFields() {
  // The switch has to come before ShowRangeAsArea. That method picks the range by this flag, and
  // the area callbacks write the result back into the range the flag names, so a late switch would
  // put the area on the wrong range.
  SetEditingDestination(false);
  ShowRangeAsArea();
}

void TForm_StretchmodeTools::Enter_DestFields() {
  SetEditingDestination(true);
  ShowRangeAsArea();
}

// The six time handlers share this pattern: parse, make the field's range the edited one, set the
// edge, show it as the area. A left edge typed beyond the right one stops one unit before it.
void TForm_StretchmodeTools::MouseUpDownEdit_SourceLeftExit() {
  int64_t t = 0;
  if (ParseTime(MouseUpDownEdit_SourceLeft, t)) {
    SetEditingDestination(false);
    SetSourceLeft(t);
    ShowRangeAsArea();
  }
  Recalc();
}

void TForm_StretchmodeTools::MouseUpDownEdit_SourceRightExit() {
  int64_t t = 0;
  if (ParseTime(MouseUpDownEdit_SourceRight, t)) {
    SetEditingDestination(false);
    SetSourceRight(t);
    ShowRangeAsArea();
  }
  Recalc();
}

// A length moves the right edge and leaves the left one where it is: with the left edge at 5 s, a
// length of 10 s puts the right edge at 15 s. Zero gives a range of one unit. If the text does not
// parse, Recalc shows the current length again.
void TForm_StretchmodeTools::MouseUpDownEdit_SourceLengthExit() {
  int64_t t = 0;
  if (ParseTime(MouseUpDownEdit_SourceLength, t)) {
    SetEditingDestination(false);
    SetSourceRight(SourceLeft + t);
    ShowRangeAsArea();
  }
  Recalc();
}

void TForm_StretchmodeTools::MouseUpDownEdit_DestLeftExit() {
  int64_t t = 0;
  if (ParseTime(MouseUpDownEdit_DestLeft, t)) {
    SetEditingDestination(true);
    SetDestLeft(t);
    ShowRangeAsArea();
  }
  Recalc();
}

void TForm_StretchmodeTools::MouseUpDownEdit_DestRightExit() {
  int64_t t = 0;
  if (ParseTime(MouseUpDownEdit_DestRight, t)) {
    SetEditingDestination(true);
    SetDestRight(t);
    ShowRangeAsArea();
  }
  Recalc();
}

// Works like the source length, so the destination grows or shrinks at its right edge and the
// factor follows from Recalc.
void TForm_StretchmodeTools::MouseUpDownEdit_DestLengthExit() {
  int64_t t = 0;
  if (ParseTime(MouseUpDownEdit_DestLength, t)) {
    SetEditingDestination(true);
    SetDestRight(DestLeft + t);
    ShowRangeAsArea();
  }
  Recalc();
}

// Turns a factor into a new right edge for the destination. With a source of 10 s, a destination
// starting at 5 s and a factor of 2, the length becomes 20 s and the right edge 25 s.
void TForm_StretchmodeTools::MouseUpDownEdit_FactorExit() {
  bool ok = false;
  const double factor = MouseUpDownEdit_Factor->text().trimmed().toDouble(&ok);
  // A text that is no number changes nothing.
  if (!ok || !std::isfinite(factor)) {
    SetFactor(Factor);
    return;
  }
  SetFactor(factor);
  SetEditingDestination(true);
  SetDestLength(RoundToInt64(static_cast<long double>(SourceLength) * Factor));
  // A factor of zero or below yields a length that is not positive; SetDestRight then holds the
  // edge one unit after DestLeft, and Recalc replaces length and factor with what the edges really
  // give.
  SetDestRight(DestLeft + DestLength);
  ShowRangeAsArea();
  Recalc();
}

// Setting the left edge to 0 first takes it out of the way. Copying 20 to 30 s over a source of 40
// to 50 s would otherwise hold the right edge just after 40 s. The real left edge comes last, once
// the right one has moved.
void TForm_StretchmodeTools::Copy_DestToSource() {
  SetSourceLeft(0);
  SetSourceRight(DestRight);
  SetSourceLeft(DestLeft);
  Recalc();
}

void TForm_StretchmodeTools::Copy_SourceToDest() {
  SetDestLeft(0);
  SetDestRight(SourceRight);
  SetDestLeft(SourceLeft);
  Recalc();
}

// Without a timeline or a store nothing happens. Otherwise the mapping runs with updates
// suspended, and the redraw, the undo version and the new ranges follow after the inner block.
void TForm_StretchmodeTools::ScaleIt() {
  TMehrSpurControl* timeline = timeline_.data();
  TCommandListmanager* store = timeline ? timeline->Store() : nullptr;
  if (!store) return;
  PushCursor(crHourGlass);
  TAtExit pop{[] { PopCursor(); }};
  std::vector<TCustomCommand*> selected;
  {
    // The guards unwind in reverse order: the store access ends first, then updates resume, even
    // if a step in between throws.
    store->BeginOrEndUpdate(false);
    TAtExit resume{[store] { store->BeginOrEndUpdate(true); }};
    TCommandStoreAccess access(store, true);
    store->SetScaleStartOnly(CheckBox_StretchStartZeitOnly->isChecked());
    // A combo box without a choice reports -1, which counts as the first mode.
    store->SetScalerMode(std::max(0, ComboBox_ScalerMode->currentIndex()));
    store->SetScalerPass(ScalerPassApply);
    // The selection is copied into a list first, so both loops below work on the same commands
    // without asking the store for the selection again.
    for (int32_t i = 0, n = store->SelectedCount(); i < n; ++i)
      if (TCustomCommand* c = store->GetSelected(i)) selected.push_back(c);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) (*it)->ApplyScalerStep(false);
    // A further run maps from where this one put the commands.
    for (TCustomCommand* c : selected)
      if (!c->IsDeleted()) c->EnsureScalerData(true);
  }
  timeline->InvalidateTracks(false, false);
  // Completes the undo step under the same caption that Open used when it recorded the
  // preparation.
  timeline->SaveUndoVersion(kUndoCaption, false, true, false);
  // The ranges now take the extent of the moved commands. If 0 to 10 s was stretched to 0 to 20 s,
  // both ranges read 0 to 20 s and the factor is back at 1.
  ResetValues();
}

// ---- The stretcher ----

TStretcher::~TStretcher() { CloseWindow(); }

// Serves as the condition for entering the edit mode: false, for a missing store or an empty
// selection, refuses the mode. A window still open from before is closed in either case.
bool TStretcher::Open(TMehrSpurControl& timeline) {
  CloseWindow();
  TCommandListmanager* store = timeline.Store();
  if (!store || store->SelectedCount() == 0) return false;
  timeline.SaveUndoVersion(TForm_StretchmodeTools::kUndoCaption, true, false, false);
  auto* window = new TForm_StretchmodeTools(&timeline);
  // The window has no parent and is remembered here before show() runs EnterStretcher. Its
  // lifetime ends with the deleteLater in ExitStretcher.
  window_ = window;
  QWidget* anchor = MOXMainWindowWidget();
  if (!anchor) anchor = timeline.window();
  window->adjustSize();
  window->move(anchor->mapToGlobal(QPoint(100, 30)));
  window->show();
  return true;
}

// The test on Exiting() breaks the circle in which ExitStretcher changes the edit mode, the leave
// handler calls this method and this method would call ExitStretcher again.
void TStretcher::CloseWindow() {
  if (TForm_StretchmodeTools* window = window_.data(); window && !window->Exiting()) window->ExitStretcher(false);
  window_ = nullptr;
}

// The comparison matters when an old window is deleted only after Open has stored a new one; the
// new one then stays.
void TStretcher::Forget(TForm_StretchmodeTools* window) {
  if (window_.data() == window) window_ = nullptr;
}

// Both handlers are static to the timeline class and look up Stretcher when they run, so they hold
// no pointer to it and a null Stretcher simply refuses the mode.
void InstallStretcherEditMode(bool install) {
  if (install) {
    TMehrSpurControl::SetEditModeCondition(
        EditModeScale, [](TMehrSpurControl& control) { return Stretcher && Stretcher->Open(control); });
    TMehrSpurControl::SetEditModeLeaveHandler(EditModeScale, [](TMehrSpurControl& control) {
      if (Stretcher) Stretcher->CloseWindow();
      // Without a window the scaling still ends.
      if (TCommandListmanager* store = control.Store()) store->EndScaling();
    });
  } else {
    TMehrSpurControl::SetEditModeCondition(EditModeScale, nullptr);
    TMehrSpurControl::SetEditModeLeaveHandler(EditModeScale, nullptr);
  }
}

// When the startup manager declines the unit, Stretcher stays null and no edit mode handlers are
// installed.
void InitUnit_Form_StretchmodeTools() {
  if (!StartupManager_InitUnit(kWindowName)) return;
  Stretcher = std::make_unique<TStretcher>();
  InstallStretcherEditMode(true);
}

// The handlers go first so that the timeline can no longer open a window. Resetting Stretcher then
// closes one that is still open through its destructor.
void FinalizeUnit_Form_StretchmodeTools() {
  InstallStretcherEditMode(false);
  Stretcher.reset();
  StartupManager_FinalizeUnit(kWindowName);
}
