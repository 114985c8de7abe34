/*
 * Lets a user edit a control command's action, IDs and freeze-screen settings. Values travel
 * through working fields in the form: LoadFromCommand copies the command into them, the handlers
 * change them when a control is used, and ApplyToCommand writes back those that differ and that
 * AppliesToCommand lets through. UpdateControls brings the controls that depend on the working
 * fields into line. Loading and updating leave a focused control alone, and the Loading flag keeps
 * handlers from taking a load for user input. One editor object, registered for the command class,
 * serves the module.
 */
#include "control/forms/ControlCommandEditor_DLG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Routines.h"

TControlCommandEditor* ControlCommandEditor = nullptr;

namespace {

constexpr const char* kFreezeTimeUnit = "ms (-1 = use current global value)";

std::unique_ptr<TControlCommandEditor> gEditor;
// Lets the user pick a command and hands back its text; until SetControlCommandChooser is called
// it is empty, and a double-click chooses nothing.
TControlCommandChooser gChooser;

// Both time fields start at -1, the lowest value allowed. No handler is connected yet, so setting
// it changes no working field.
QSpinBox* FreezeTimeEdit(QWidget* parent, const char* name) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(-1, TForm_ControlCommandEditor::kFreezeTimeMax);
  spin->setSingleStep(TForm_ControlCommandEditor::kFreezeTimeStep);
  spin->setValue(-1);
  return spin;
}

// A text edit shows the command's text unless it has the focus or holds it already in
// another case.
void ShowText(QLineEdit* edit, const std::string& text) {
  // setText replaces the whole text and moves the cursor, which would disturb someone typing. As
  // case is ignored, "intro" stays on show when the command holds "Intro".
  if (!edit->hasFocus() && !SameTextLocked(edit->text().toStdString(), text))
    edit->setText(QString::fromStdString(text));
}

// Null when the editor has no dialog or one of another class; the callers test for it.
TForm_ControlCommandEditor* DialogOf(TCustomCommandEditor& editor) {
  return dynamic_cast<TForm_ControlCommandEditor*>(editor.Dialog());
}

}  // namespace

void SetControlCommandChooser(TControlCommandChooser chooser) { gChooser = std::move(chooser); }

// ---------------------------------------------------------------------------------------
// TControlCommandEditor

TCommandEditorFormClass TControlCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_ControlCommandEditor>;
}

// Fills the working fields first, then the controls of the Action page. The freeze-screen controls
// are not touched here; UpdateControls shows their values.
void TControlCommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  TForm_ControlCommandEditor* dialog = DialogOf(*this);
  auto* command = dialog ? dynamic_cast<TControlCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  // The form's destructor stores the sub-page that was open, so the next form starts on it; a
  // value outside the tabs leaves the current page.
  if (actionPage_ >= 0 && actionPage_ < dialog->PageControl_Action->count())
    dialog->PageControl_Action->setCurrentIndex(actionPage_);
  dialog->Action = command->GetAction();
  dialog->ID = command->GetID();
  dialog->GotoID = command->GetGotoID();
  dialog->OnJumpHereExecuteCommand = command->GetOnJumpHereExecuteCommand();
  dialog->OnContinue_SyncToVideoEnd = command->GetOnContinue_SyncToVideoEnd();
  dialog->OnGotoFrom_SyncToVideoEnd = command->GetOnGotoFrom_SyncToVideoEnd();
  // Both modes serve as combo box indexes later, so they are brought into range on the way in.
  dialog->FreezeScreenEnabledMode = EnabledModeInRange(command->GetFreezeScreenEnabledMode());
  dialog->FreezeScreenTimeOutMS = command->GetFreezeScreenTimeOutMS();
  dialog->FreezeScreenFadeDurationMS = command->GetFreezeScreenFadeDurationMS();
  dialog->FreezeScreenMode = FreezeModeInRange(command->GetFreezeScreenMode());

  const QSignalBlocker block(dialog->RadioGroup_ActionButtons);
  // button() gives null for an action without a radio button, and the selection then stays as it
  // was.
  if (QAbstractButton* button = dialog->RadioGroup_ActionButtons->button(dialog->Action);
      button && !button->hasFocus())
    button->setChecked(true);
  ShowText(dialog->Edit_ID, dialog->ID);
  ShowText(dialog->Edit_GotoID, dialog->GotoID);
  ShowText(dialog->Edit_OnJumpHereExecuteCommand, dialog->OnJumpHereExecuteCommand);
  if (!dialog->CheckBox_OnContinue_SyncToVideoEnd->hasFocus())
    dialog->CheckBox_OnContinue_SyncToVideoEnd->setChecked(dialog->OnContinue_SyncToVideoEnd);
  if (!dialog->CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->hasFocus())
    dialog->CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setChecked(dialog->OnGotoFrom_SyncToVideoEnd);
}

// Each field is compared with the command first, and MarkChanged is called only when a value
// differs. A fade time of 500 over a stored -1 marks the change and sets 500; 500 over 500 does
// nothing. Texts are compared without regard to case, the other values exactly.
void TControlCommandEditor::ApplyToCommand(TCustomCommand* base) {
  TCustomCommandEditor::ApplyToCommand(base);
  TForm_ControlCommandEditor* dialog = DialogOf(*this);
  auto* command = dynamic_cast<TControlCommand*>(base);
  if (!dialog || !command) return;
  const TCommandClassDescriptor* cls = &TControlCommand::ClassDescriptor();
  // The state of the check box beside a control is handed on with the command and its class;
  // AppliesToCommand decides from them whether this command takes the value.
  const auto applies = [&](QCheckBox* box) { return AppliesToCommand(command, box->isChecked(), cls); };
  const auto text = [&](QCheckBox* box, const std::string& value, const std::string& current, auto set) {
    if (applies(box) && !SameTextLocked(value, current)) {
      MarkChanged(true);
      set(value);
    }
  };
  const auto value = [&](QCheckBox* box, auto wanted, auto current, auto set) {
    if (applies(box) && wanted != current) {
      MarkChanged(true);
      set(wanted);
    }
  };
  text(dialog->CheckBox_Selected_ID, dialog->ID, command->GetID(), [&](const std::string& v) { command->SetID(v); });
  text(dialog->CheckBox_Selected_GotoID, dialog->GotoID, command->GetGotoID(),
       [&](const std::string& v) { command->SetGotoID(v); });
  text(dialog->CheckBox_Selected_OnJumpHere, dialog->OnJumpHereExecuteCommand, command->GetOnJumpHereExecuteCommand(),
       [&](const std::string& v) { command->SetOnJumpHereExecuteCommand(v); });
  value(dialog->CheckBox_Selected_Action, dialog->Action, command->GetAction(),
        [&](uint8_t v) { command->SetAction(v); });
  value(dialog->CheckBox_Selected_OnContinue, dialog->OnContinue_SyncToVideoEnd,
        command->GetOnContinue_SyncToVideoEnd(), [&](bool v) { command->SetOnContinue_SyncToVideoEnd(v); });
  value(dialog->CheckBox_Selected_OnGotoFrom, dialog->OnGotoFrom_SyncToVideoEnd,
        command->GetOnGotoFrom_SyncToVideoEnd(), [&](bool v) { command->SetOnGotoFrom_SyncToVideoEnd(v); });
  // The working mode was brought into range on load. If the command holds a mode that this
  // altered, the two differ and the ranged one is written even without an edit.
  value(dialog->CheckBox_Selected_FreezeEnabled, dialog->FreezeScreenEnabledMode,
        command->GetFreezeScreenEnabledMode(), [&](uint8_t v) { command->SetFreezeScreenEnabledMode(v); });
  value(dialog->CheckBox_Selected_StandTime, dialog->FreezeScreenTimeOutMS, command->GetFreezeScreenTimeOutMS(),
        [&](int32_t v) { command->SetFreezeScreenTimeOutMS(v); });
  value(dialog->CheckBox_Selected_FadeTime, dialog->FreezeScreenFadeDurationMS,
        command->GetFreezeScreenFadeDurationMS(), [&](int32_t v) { command->SetFreezeScreenFadeDurationMS(v); });
  value(dialog->CheckBox_Selected_FreezeMode, dialog->FreezeScreenMode, command->GetFreezeScreenMode(),
        [&](uint8_t v) { command->SetFreezeScreenMode(v); });
}

// ---------------------------------------------------------------------------------------
// TForm_ControlCommandEditor

TForm_ControlCommandEditor::TForm_ControlCommandEditor(QWidget* parent) : TForm_CustomCommandEditor(parent) {
  // Qt parents own the widgets made here, so the form deletes none of them itself. The order is
  // pages, then the names of the choices, then the handlers, so that filling the controls reaches
  // no handler.
  setObjectName("Form_ControlCommandEditor");
  setWindowTitle("Edit control-command");

  // ---- Page "Action" ----
  TabSheet_Action = new QWidget(PageControl_Editor);
  TabSheet_Action->setObjectName("TabSheet_Action");
  PageControl_Editor->addTab(TabSheet_Action, "Action");
  auto* actionPage = new QVBoxLayout(TabSheet_Action);

  GroupBox_ID = MakeGroup(TabSheet_Action, "GroupBox_ID", "ID", "IDentification number for this command");
  auto* idRow = new QHBoxLayout(GroupBox_ID);
  Panel_ID = new QWidget(GroupBox_ID);
  Panel_ID->setObjectName("Panel_ID");
  auto* idPanel = new QHBoxLayout(Panel_ID);
  idPanel->setContentsMargins(4, 0, 4, 0);  // the edit fills the panel with equal margins
  Edit_ID = new QLineEdit(Panel_ID);
  Edit_ID->setObjectName("Edit_ID");
  idPanel->addWidget(Edit_ID);
  // ApplyToCommand reads the state of this box for the field beside it; each editable field below
  // has a box of its own.
  CheckBox_Selected_ID = MakeAllSelectedBox(GroupBox_ID, "CheckBox_Selected_ID");
  idRow->addWidget(Panel_ID, 1);
  idRow->addWidget(CheckBox_Selected_ID);
  actionPage->addWidget(GroupBox_ID);

  // A second set of tabs inside the Action page; its index is what the destructor stores and
  // LoadFromCommand restores.
  PageControl_Action = new QTabWidget(TabSheet_Action);
  PageControl_Action->setObjectName("PageControl_Action");
  actionPage->addWidget(PageControl_Action, 1);

  auto* passing = new QWidget(PageControl_Action);
  passing->setObjectName("TabSheet_OnPassing");
  passing->setToolTip("Action taken if locator passes this command (while playing)...");
  PageControl_Action->addTab(passing, "On passing...");
  auto* passingLayout = new QVBoxLayout(passing);
  RadioGroup_Action = MakeGroup(passing, "RadioGroup_Action", "Action");
  auto* radios = new QGridLayout(RadioGroup_Action);
  RadioGroup_ActionButtons = new QButtonGroup(RadioGroup_Action);
  for (int i = 0; i < ControlActionCount; ++i) {
    auto* button = new QRadioButton(RadioGroup_Action);
    button->setObjectName(QString("RadioButton_Action%1").arg(i));
    // The id is the action value itself: RadioGroup_ActionClick stores it as Action, and
    // LoadFromCommand finds the button by it.
    RadioGroup_ActionButtons->addButton(button, i);
    // Five buttons fill a column before the next one starts: i = 7 lands in row 2, column 1.
    radios->addWidget(button, i % 5, i / 5);
  }
  CheckBox_Selected_Action = MakeAllSelectedBox(RadioGroup_Action, "CheckBox_Selected_Action");
  radios->addWidget(CheckBox_Selected_Action, 5, 0, 1, 2);
  passingLayout->addWidget(RadioGroup_Action);
  // One edit serves two purposes, destination ID for a jump and command text for caExecuteCommand;
  // UpdateControls changes the caption and hint to suit.
  GroupBox_GotoID =
      MakeGroup(passing, "GroupBox_GotoID", "Destination ID", "Enter the ID of the command to jump to...");
  auto* gotoRow = new QHBoxLayout(GroupBox_GotoID);
  Edit_GotoID = new QLineEdit(GroupBox_GotoID);
  Edit_GotoID->setObjectName("Edit_GotoID");
  // eventFilter needs this to see the double-click, which opens the command chooser when the
  // action is caExecuteCommand.
  Edit_GotoID->installEventFilter(this);
  CheckBox_Selected_GotoID = MakeAllSelectedBox(GroupBox_GotoID, "CheckBox_Selected_GotoID");
  gotoRow->addWidget(Edit_GotoID, 1);
  gotoRow->addWidget(CheckBox_Selected_GotoID);
  passingLayout->addWidget(GroupBox_GotoID);
  passingLayout->addStretch(1);

  auto* jumpHere = new QWidget(PageControl_Action);
  jumpHere->setObjectName("TabSheet_OnJumpHere");
  jumpHere->setToolTip("Action taken if locator jumps to this command (not in stopped mode)...");
  PageControl_Action->addTab(jumpHere, "On goto/jump here...");
  auto* jumpLayout = new QVBoxLayout(jumpHere);
  auto* execute = MakeGroup(jumpHere, "GroupBox_OnJumpHereExecute", "Execute (if not in STOPPED state)");
  auto* executeRow = new QHBoxLayout(execute);
  Edit_OnJumpHereExecuteCommand = new QLineEdit(execute);
  Edit_OnJumpHereExecuteCommand->setObjectName("Edit_OnJumpHereExecuteCommand");
  // Watched as well, but here a double-click opens the chooser whatever the action is, since this
  // text is a command.
  Edit_OnJumpHereExecuteCommand->installEventFilter(this);
  CheckBox_Selected_OnJumpHere = MakeAllSelectedBox(execute, "CheckBox_Selected_OnJumpHere");
  executeRow->addWidget(Edit_OnJumpHereExecuteCommand, 1);
  executeRow->addWidget(CheckBox_Selected_OnJumpHere);
  jumpLayout->addWidget(execute);
  jumpLayout->addStretch(1);

  auto* continuePage = new QWidget(PageControl_Action);
  continuePage->setObjectName("TabSheet_OnContinue");
  PageControl_Action->addTab(continuePage, "On continue from here...");
  auto* continueLayout = new QVBoxLayout(continuePage);
  auto* startHere = MakeGroup(continuePage, "GroupBox_OnStartFromHere", "On Start from here",
                          "Action taken if playback starts from here...");
  auto* startRow = new QHBoxLayout(startHere);
  CheckBox_OnContinue_SyncToVideoEnd = new QCheckBox("Sync to looping video end", startHere);
  CheckBox_OnContinue_SyncToVideoEnd->setObjectName("CheckBox_OnContinue_SyncToVideoEnd");
  CheckBox_OnContinue_SyncToVideoEnd->setToolTip(
      "Wait with starting playback until the looping videos end fits to its commands end...");
  CheckBox_Selected_OnContinue = MakeAllSelectedBox(startHere, "CheckBox_Selected_OnContinue");
  startRow->addWidget(CheckBox_OnContinue_SyncToVideoEnd, 1);
  startRow->addWidget(CheckBox_Selected_OnContinue);
  continueLayout->addWidget(startHere);
  auto* gotoFrom = MakeGroup(continuePage, "GroupBox_OnGotoFromHere", "On jump/goto from here",
                         "Action taken if paused here and then jump away (by goto command)...");
  auto* gotoFromRow = new QHBoxLayout(gotoFrom);
  CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd = new QCheckBox("Sync to looping video end", gotoFrom);
  CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setObjectName("CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd");
  CheckBox_Selected_OnGotoFrom = MakeAllSelectedBox(gotoFrom, "CheckBox_Selected_OnGotoFrom");
  gotoFromRow->addWidget(CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd, 1);
  gotoFromRow->addWidget(CheckBox_Selected_OnGotoFrom);
  continueLayout->addWidget(gotoFrom);
  continueLayout->addStretch(1);

  // ---- Page "Freeze screen" ----
  TabSheet_FreezeScreen = new QWidget(PageControl_Editor);
  TabSheet_FreezeScreen->setObjectName("TabSheet_FreezeScreen");
  PageControl_Editor->addTab(TabSheet_FreezeScreen, "Freeze screen");
  auto* freeze = new QGridLayout(TabSheet_FreezeScreen);
  // Lays out one line of the page: caption, control, unit and check box in columns 0 to 3. Column
  // 2 stays empty without a unit, so the check boxes remain aligned.
  const auto row = [&](int r, const char* caption, QWidget* control, QCheckBox* box, const char* unit) {
    auto* label = new QLabel(caption, TabSheet_FreezeScreen);
    freeze->addWidget(label, r, 0);
    freeze->addWidget(control, r, 1);
    if (unit) freeze->addWidget(new QLabel(unit, TabSheet_FreezeScreen), r, 2);
    freeze->addWidget(box, r, 3);
  };
  ComboBox_FreezeScreen_Mode = new QComboBox(TabSheet_FreezeScreen);
  ComboBox_FreezeScreen_Mode->setObjectName("ComboBox_FreezeScreen_Mode");
  CheckBox_Selected_FreezeMode = MakeAllSelectedBox(TabSheet_FreezeScreen, "CheckBox_Selected_FreezeMode");
  row(0, "Mode", ComboBox_FreezeScreen_Mode, CheckBox_Selected_FreezeMode, nullptr);
  SpinEdit_FreezeScreen_FadeTime = FreezeTimeEdit(TabSheet_FreezeScreen, "SpinEdit_FreezeScreen_FadeTime");
  CheckBox_Selected_FadeTime = MakeAllSelectedBox(TabSheet_FreezeScreen, "CheckBox_Selected_FadeTime");
  row(1, "Fade time", SpinEdit_FreezeScreen_FadeTime, CheckBox_Selected_FadeTime, kFreezeTimeUnit);
  SpinEdit_FreezeScreen_StandTime = FreezeTimeEdit(TabSheet_FreezeScreen, "SpinEdit_FreezeScreen_StandTime");
  CheckBox_Selected_StandTime = MakeAllSelectedBox(TabSheet_FreezeScreen, "CheckBox_Selected_StandTime");
  row(2, "Stand time", SpinEdit_FreezeScreen_StandTime, CheckBox_Selected_StandTime, kFreezeTimeUnit);
  ComboBox_FreezeScreen_Enabled = new QComboBox(TabSheet_FreezeScreen);
  ComboBox_FreezeScreen_Enabled->setObjectName("ComboBox_FreezeScreen_Enabled");
  CheckBox_Selected_FreezeEnabled = MakeAllSelectedBox(TabSheet_FreezeScreen, "CheckBox_Selected_FreezeEnabled");
  row(3, "Enable Freeze screen", ComboBox_FreezeScreen_Enabled, CheckBox_Selected_FreezeEnabled, nullptr);
  // The label made inside row() is not kept, so it is fetched back from the grid. This works only
  // after row 3 has been added, as itemAtPosition gives null for an empty cell.
  freeze->itemAtPosition(3, 0)->widget()->setToolTip(
      "Global Freeze Screen (Captures Screen and fade with scene at new playback-position)");
  freeze->setRowStretch(4, 1);

  // The names of the choices (the editor's load fills them anew each time).
  for (int i = 0; i < ControlActionCount; ++i)
    RadioGroup_ActionButtons->button(i)->setText(ToQString(std::string(ControlActionNames[size_t(i)])));
  // In both combo boxes the position of an entry is the mode it stands for, because the handlers
  // store the index as the mode. Sorting or filtering the entries would change what a choice
  // means.
  for (const auto name : FreezeScreenEnabledModeNames)
    ComboBox_FreezeScreen_Enabled->addItem(ToQString(std::string(name)));
  for (int mode = 0; mode < kFreezeModeCount; ++mode) ComboBox_FreezeScreen_Mode->addItem(GetFreezeModeName(mode));

  // ---- Handlers: each writes its working value ----
  connect(RadioGroup_ActionButtons, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup_ActionClick(id); });
  connect(Edit_ID, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!Loading) ID = t.toStdString();
  });
  connect(Edit_GotoID, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!Loading) GotoID = t.toStdString();
  });
  connect(Edit_OnJumpHereExecuteCommand, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!Loading) OnJumpHereExecuteCommand = t.toStdString();
  });
  connect(CheckBox_OnContinue_SyncToVideoEnd, &QCheckBox::toggled, this, [this](bool on) {
    if (!Loading) OnContinue_SyncToVideoEnd = on;
  });
  connect(CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd, &QCheckBox::toggled, this, [this](bool on) {
    if (!Loading) OnGotoFrom_SyncToVideoEnd = on;
  });
  connect(ComboBox_FreezeScreen_Mode, &QComboBox::activated, this, [this](int i) {
    if (!Loading && i >= 0) FreezeScreenMode = uint8_t(i);
  });
  connect(ComboBox_FreezeScreen_Enabled, &QComboBox::activated, this, [this](int i) {
    if (Loading || i < 0) return;
    FreezeScreenEnabledMode = uint8_t(i);
    // Needed for the tooltip, which describes the chosen mode.
    UpdateControls(ComboBox_FreezeScreen_Enabled);
  });
  connect(SpinEdit_FreezeScreen_FadeTime, &QSpinBox::valueChanged, this,
          [this](int v) { SpinEdit_FreezeScreen_FadeTimeChange(SpinEdit_FreezeScreen_FadeTime, v); });
  connect(SpinEdit_FreezeScreen_StandTime, &QSpinBox::valueChanged, this,
          [this](int v) { SpinEdit_FreezeScreen_FadeTimeChange(SpinEdit_FreezeScreen_StandTime, v); });
}

// The child widgets still exist while this body runs, as the QWidget base deletes them later, so
// the tab index can be read. It goes to the editor, from where the next form takes it.
TForm_ControlCommandEditor::~TForm_ControlCommandEditor() {
  if (auto* editor = dynamic_cast<TControlCommandEditor*>(Editor))
    editor->SetActionPage(PageControl_Action->currentIndex());
}

void TForm_ControlCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomCommandEditor::UpdateControls(sender);
  // The range test relies on the order of the action values: those from caGotoIDAndPause to
  // caExecuteCommand use the edit, the others hide it.
  GroupBox_GotoID->setVisible(Action >= caGotoIDAndPause && Action <= caExecuteCommand);
  if (Action == caExecuteCommand) {
    GroupBox_GotoID->setTitle("Command");
    GroupBox_GotoID->setToolTip("Enter a command or select one by double-clicking...");
  } else {
    GroupBox_GotoID->setTitle("Destination ID");
    GroupBox_GotoID->setToolTip("Enter the ID of the command to jump to...");
  }
  // The range check comes before FreezeScreenEnabledModeHints is indexed, as an unknown value
  // would read past the table.
  const uint8_t mode = EnabledModeInRange(FreezeScreenEnabledMode);
  if (!ComboBox_FreezeScreen_Enabled->hasFocus()) {
    const QSignalBlocker block(ComboBox_FreezeScreen_Enabled);
    ComboBox_FreezeScreen_Enabled->setCurrentIndex(mode);
  }
  ComboBox_FreezeScreen_Enabled->setToolTip(ToQString(std::string(FreezeScreenEnabledModeHints[mode])));
  if (!SpinEdit_FreezeScreen_StandTime->hasFocus()) {
    // Blocked because setValue would otherwise call the change handler, where a stored 499 would
    // be taken for the first step up from -1 and turned into 0.
    const QSignalBlocker block(SpinEdit_FreezeScreen_StandTime);
    SpinEdit_FreezeScreen_StandTime->setValue(FreezeScreenTimeOutMS);
  }
  if (!SpinEdit_FreezeScreen_FadeTime->hasFocus()) {
    const QSignalBlocker block(SpinEdit_FreezeScreen_FadeTime);
    // The spin box limits the shown number to its range; the working field keeps its value, since
    // no handler runs.
    SpinEdit_FreezeScreen_FadeTime->setValue(FreezeScreenFadeDurationMS);
  }
  if (!ComboBox_FreezeScreen_Mode->hasFocus()) {
    const QSignalBlocker block(ComboBox_FreezeScreen_Mode);
    ComboBox_FreezeScreen_Mode->setCurrentIndex(FreezeModeInRange(FreezeScreenMode));
  }
}

// UpdateControls follows because the box below depends on the action: choosing caExecuteCommand,
// for example, turns the destination ID into a command.
void TForm_ControlCommandEditor::RadioGroup_ActionClick(int action) {
  if (Loading || action < 0 || action >= ControlActionCount) return;
  Action = uint8_t(action);
  UpdateControls(RadioGroup_Action);
}

void TForm_ControlCommandEditor::Edit_GotoIDDblClick(QLineEdit* edit) {
  // The goto ID of a jump is typed; only an execute action's text is chosen from the commands.
  if (edit == Edit_GotoID && Action != caExecuteCommand) return;
  std::string command;
  // An unset chooser, a choice answered with false and an empty command all leave the edit as it
  // is.
  if (!gChooser || !gChooser(command) || command.empty()) return;
  const QString current = edit->text();
  // A chosen command is added after the text already there: "a" and "b" give "a b", while an empty
  // text or a single space is replaced. setText sends textChanged, and through it the new text
  // reaches the working field.
  edit->setText(current.isEmpty() || current == " " ? ToQString(command) : current + " " + ToQString(command));
}

// Serves both time fields and tells them apart by pointer. From 0 the steps go on to 500 and 1000,
// and a step down from 0 stops at the minimum of -1.
void TForm_ControlCommandEditor::SpinEdit_FreezeScreen_FadeTimeChange(QSpinBox* spin, int value) {
  if (Loading) return;
  // One step of 500 up from -1 ("the global value") lands on 0, not on 499.
  if (value == -1 + kFreezeTimeStep) {
    // Blocked so that setValue(0) does not call this handler a second time; value is corrected by
    // hand because the branch below stores it.
    const QSignalBlocker block(spin);
    spin->setValue(0);
    value = 0;
  }
  if (spin == SpinEdit_FreezeScreen_FadeTime)
    FreezeScreenFadeDurationMS = value;
  else
    FreezeScreenTimeOutMS = value;
}

// Both watched objects are line edits, which makes the static_cast valid. Returning true keeps the
// double-click from the edit, so its own word selection does not happen; other events go on to the
// base class.
bool TForm_ControlCommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == Edit_GotoID || watched == Edit_OnJumpHereExecuteCommand)) {
    Edit_GotoIDDblClick(static_cast<QLineEdit*>(watched));
    return true;
  }
  return TForm_CustomCommandEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_ControlCommandEditor_DLG() {
  if (!StartupManager_InitUnit("ControlCommand_Editor")) return;
  gEditor = std::make_unique<TControlCommandEditor>();
  ControlCommandEditor = gEditor.get();
  // Registered by plain pointer, so gEditor must stay alive until
  // FinalizeUnit_ControlCommandEditor_DLG has unregistered it.
  RegisterCommandEditor(&TControlCommand::ClassDescriptor(), ControlCommandEditor);
}

void FinalizeUnit_ControlCommandEditor_DLG() {
  if (IsFirstApplicationInstance()) {
    // Unregistered first and freed afterwards, so that no lookup can reach a deleted editor.
    UnregisterCommandEditor(&TControlCommand::ClassDescriptor());
    ControlCommandEditor = nullptr;
    gEditor.reset();
  }
  StartupManager_FinalizeUnit("ControlCommand_Editor");
}
