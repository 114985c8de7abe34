/*
 * Adds the flash timing and flash curves to the fade editor, both in the editor object and in its
 * dialog. LoadFromCommand copies the command's values into the dialog's working fields,
 * UpdateControls limits the times and writes the fields into the edits, and the exit, browse and
 * drop handlers bring user input back into the fields. ApplyToCommand compares the fields with a
 * command and sets those that differ. Each override also calls its fade counterpart, which handles
 * brightness and the fade curve. The unit start must run before the global editor pointer can be
 * used.
 */
#include "devices/forms/ZLNKFlashCommandEditor_DLG.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <memory>

#include "devices/ZLNK_Command.h"
#include "foundation/Global_StartupManager.h"
#include "ui/KEL_Components.h"

TZLNKFlashCommandEditor* ZLNKFlashCommandEditor = nullptr;

namespace {

// Owns the editor; the global pointer and the registration only borrow it.
std::unique_ptr<TZLNKFlashCommandEditor> gFlashEditor;

// Gives nullptr when there is no dialog or it is of another form class, so callers test the result
// before use.
TForm_ZLNKFlashCommandEditor* FlashDialogOf(TCustomCommandEditor& editor) {
  return dynamic_cast<TForm_ZLNKFlashCommandEditor*>(editor.Dialog());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TZLNKFlashCommandEditor

TCommandEditorFormClass TZLNKFlashCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_ZLNKFlashCommandEditor>;
}

// Fills the working fields only; the edits change when UpdateControls runs. The times are the
// effective ones, and ApplyToCommand compares with the same getters, so a value left as loaded is
// no difference for that command.
void TZLNKFlashCommandEditor::LoadFromCommand() {
  TZLNKFadeCommandEditor::LoadFromCommand();
  TForm_ZLNKFlashCommandEditor* dialog = FlashDialogOf(*this);
  auto* command = dialog ? dynamic_cast<TZLNKFlashCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  dialog->Period = command->EffectivePeriod();
  dialog->FadeIn = command->EffectiveFadeIn();
  dialog->FadeOut = command->EffectiveFadeOut();
  dialog->UpCurveName = command->UpCurve();
  dialog->DownCurveName = command->DownCurve();
}

void TZLNKFlashCommandEditor::ApplyToCommand(TCustomCommand* base) {
  TForm_ZLNKFlashCommandEditor* dialog = FlashDialogOf(*this);
  auto* command = dynamic_cast<TZLNKFlashCommand*>(base);
  if (dialog && command) {
    const TCommandClassDescriptor* cls = &TZLNKFlashCommand::ClassDescriptor();
    // Takes one value over if its box lets it apply to this command and it differs; otherwise the
    // command is neither set nor marked as changed. The calls below run in turn, so each
    // difference is worked out after the setters before it have run.
    const auto value = [&](QCheckBox* box, bool differs, auto set) {
      if (AppliesToCommand(command, box->isChecked(), cls) && differs) {
        MarkChanged(true);
        set();
      }
    };
    value(dialog->CheckBox_Selected_Period, command->EffectivePeriod() != dialog->Period,
          [&] { command->SetPeriod(dialog->Period); });
    value(dialog->CheckBox_Selected_FadeIn, command->EffectiveFadeIn() != dialog->FadeIn,
          [&] { command->SetFadeIn(dialog->FadeIn); });
    value(dialog->CheckBox_Selected_FadeOut, command->EffectiveFadeOut() != dialog->FadeOut,
          [&] { command->SetFadeOut(dialog->FadeOut); });
    value(dialog->CheckBox_Selected_FlashUpCurveName, command->UpCurve() != dialog->UpCurveName,
          [&] { command->SetUpCurveFile(dialog->UpCurveName); });
    value(dialog->CheckBox_Selected_FlashDownCurveName, command->DownCurve() != dialog->DownCurveName,
          [&] { command->SetDownCurveFile(dialog->DownCurveName); });
  }
  // Stands outside the test above, so the fade part and the common part are applied even when the
  // dialog or command is not a flash one.
  TZLNKFadeCommandEditor::ApplyToCommand(base);
}

// ---------------------------------------------------------------------------------------
// TForm_ZLNKFlashCommandEditor

TForm_ZLNKFlashCommandEditor::TForm_ZLNKFlashCommandEditor(QWidget* parent) : TForm_ZLNKFadeCommandEditor(parent) {
  setObjectName("Form_ZLNKFlashCommandEditor");
  setWindowTitle("Edit flash-command");
  PageControl_Editor->setTabText(PageControl_Editor->indexOf(TabSheet_Parameters), "Flash-parameters");
  // Builds one time row and stores the new edit and box through the reference parameters, so the
  // members are valid once the call returns. NextRow carries on from the brightness and curve
  // groups that the base constructor has placed, so the order of the calls below is the order on
  // the page.
  const auto timeGroup = [this](const char* groupName, const char* caption, const char* editName,
                                TMouseUpDownEdit*& edit, const char* boxName, QCheckBox*& box) {
    QGroupBox* group = MakeGroup(TabSheet_Parameters, groupName, caption);
    auto* row = new QHBoxLayout(group);
    edit = new TMouseUpDownEdit(group);
    edit->setObjectName(editName);
    edit->setText("00:00:00.000");
    edit->SetStepsPixel(10);
    // Uses the same parser as TimeEditExit, so both agree on which texts count as a time.
    edit->IsReadable = [this](const QString& text) {
      int64_t time = 0;
      return ParseTime(text.toStdString(), time);
    };
    // Without the filter, leaving the edit would not reach eventFilter and the typed time would
    // stay out of the working field.
    edit->installEventFilter(this);
    box = MakeAllSelectedBox(group, boxName);
    row->addWidget(edit, 1);
    row->addWidget(box);
    PageGrid->addWidget(group, NextRow++, 0);
  };
  timeGroup("GroupBox_Period", "Period", "Edit_Period", Edit_Period, "CheckBox_Selected_Period",
            CheckBox_Selected_Period);
  timeGroup("GroupBox_FadeIn", "Fade-in", "Edit_FadeIn", Edit_FadeIn, "CheckBox_Selected_FadeIn",
            CheckBox_Selected_FadeIn);
  timeGroup("GroupBox_FadeOut", "Fade-out", "Edit_FadeOut", Edit_FadeOut, "CheckBox_Selected_FadeOut",
            CheckBox_Selected_FadeOut);
  AddCurveGroup("GroupBox_FlashUpCurve", "Flash-up curve", "Edit_FlashUpCurve", Edit_FlashUpCurve,
                "Button_BrowseFlashUpCurve", Button_BrowseFlashUpCurve, "CheckBox_Selected_FlashUpCurveName",
                CheckBox_Selected_FlashUpCurveName);
  AddCurveGroup("GroupBox_FlashDownCurve", "Flash-down curve", "Edit_FlashDownCurve", Edit_FlashDownCurve,
                "Button_BrowseFlashDownCurve", Button_BrowseFlashDownCurve, "CheckBox_Selected_FlashDownCurveName",
                CheckBox_Selected_FlashDownCurveName);
  connect(Button_BrowseFlashUpCurve, &QPushButton::clicked, this, [this] { Button_BrowseFlashUpCurveClick(); });
  connect(Button_BrowseFlashDownCurve, &QPushButton::clicked, this, [this] { Button_BrowseFlashDownCurveClick(); });
  // Fires on typing too, but TakeDroppedCurve returns at once unless the editor holds a dropped
  // file name; typed names are taken when the edit is left.
  connect(Edit_FlashUpCurve, &QLineEdit::textChanged, this, [this] { TakeDroppedCurve(Edit_FlashUpCurve, UpCurveName); });
  connect(Edit_FlashDownCurve, &QLineEdit::textChanged, this,
          [this] { TakeDroppedCurve(Edit_FlashDownCurve, DownCurveName); });
}

void TForm_ZLNKFlashCommandEditor::UpdateControls(QObject* sender) {
  TForm_ZLNKFadeCommandEditor::UpdateControls(sender);
  // A negative duration counts as 0, because std::clamp needs a lower bound that is not above the
  // upper one. With a duration of 2000, a fade-in of 5000 becomes 2000 and one of -5 becomes 0.
  // Each time is limited by itself; their sum is not checked.
  const int64_t duration = std::max<int64_t>(Duration, 0);
  for (auto [edit, value] : {std::pair{Edit_Period, &Period}, std::pair{Edit_FadeIn, &FadeIn},
                             std::pair{Edit_FadeOut, &FadeOut}}) {
    *value = std::clamp<int64_t>(*value, 0, duration);
    // An edit with the focus keeps its text, so a refresh does not disturb typing.
    if (!edit->hasFocus()) edit->SetText(ToQString(FormatTime(*value)));
  }
  for (auto [edit, name] : {std::pair{Edit_FlashUpCurve, &UpCurveName}, std::pair{Edit_FlashDownCurve, &DownCurveName}})
    if (!edit->hasFocus()) SetTextQuietly(edit, *name);
}

// Unreadable text leaves the old value in place. The refresh then limits the value and, unless the
// edit still has the focus, replaces the text with the formatted time.
void TForm_ZLNKFlashCommandEditor::TimeEditExit(TMouseUpDownEdit* edit, int64_t& value) {
  int64_t time = value;
  if (ParseTime(edit->text().toStdString(), time)) value = time;
  UpdateControls(edit);
}

// Works on a copy, so a cancelled choice changes nothing. Unlike the fade curve's browse handler,
// it takes the chosen name without asking whether the file exists.
void TForm_ZLNKFlashCommandEditor::BrowseUnchecked(std::string& name) {
  std::string chosen = name;
  if (!ChooseCurveFile(this, chosen)) return;
  name = chosen;
  UpdateControls(nullptr);
}

bool TForm_ZLNKFlashCommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == Edit_Period) Edit_PeriodExit();
    if (watched == Edit_FadeIn) Edit_FadeInExit();
    if (watched == Edit_FadeOut) Edit_FadeOutExit();
    if (watched == Edit_FlashUpCurve) Edit_FlashUpCurveExit();
    if (watched == Edit_FlashDownCurve) Edit_FlashDownCurveExit();
  }
  // The fade form still has to see the event, since it handles leaving the brightness and
  // fade-curve edits.
  return TForm_ZLNKFadeCommandEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_ZLNKFlashCommandEditor_DLG() {
  if (!StartupManager_InitUnit("ZLNKFlashCommandEditor_DLG")) return;
  gFlashEditor = std::make_unique<TZLNKFlashCommandEditor>();
  ZLNKFlashCommandEditor = gFlashEditor.get();
  RegisterCommandEditor(&TZLNKFlashCommand::ClassDescriptor(), ZLNKFlashCommandEditor);
}

void FinalizeUnit_ZLNKFlashCommandEditor_DLG() {
  if (IsFirstApplicationInstance()) {
    // The registration goes first and the object last, so the registry never holds a pointer to a
    // destroyed editor.
    UnregisterCommandEditor(&TZLNKFlashCommand::ClassDescriptor());
    ZLNKFlashCommandEditor = nullptr;
    gFlashEditor.reset();
  }
  StartupManager_FinalizeUnit("ZLNKFlashCommandEditor_DLG");
}
