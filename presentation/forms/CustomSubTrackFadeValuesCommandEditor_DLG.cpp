/*
 * Carries the interpolation switch, the curve file name and a row of numbers between fade-values
 * commands and their dialog. LoadFromCommand copies a command into the form's own fields, the
 * event handlers change those fields, and ApplyToCommand compares them with a target command and
 * writes what differs. The texts on the screen are only a view of the fields: UpdateControls
 * redraws them, and showingValues_ keeps that redrawing from being taken for typing. The two unit
 * functions at the end register the editor for its command classes and take it out again.
 */
#include "presentation/forms/CustomSubTrackFadeValuesCommandEditor_DLG.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "project/SubTrackCommands.h"
#include "ui/KEL_Components.h"

namespace {

// Holds the one editor of this unit; it can be null, so callers of the getter below have to test
// the pointer, which they do not own.
std::unique_ptr<TCustomSubtrackFadeValuesCommandEditor> gFadeValuesEditor;

// The index in a control's name: its first run of digits.
int IndexOfName(const QObject* sender) {
  // Gives -1 for a null sender or a name without a number, which the handlers reject;
  // "Button_ValueDefault3" gives 3.
  if (!sender) return -1;
  int64_t index = -1;
  if (!ParseInt64Signed(index, ExtractNumberText(sender->objectName().toStdString()))) return -1;
  return int(index);
}

// The counterpart of IndexOfName: a base with digits of its own would make that function find the
// wrong index.
std::string Name(const char* base, int i) { return base + std::to_string(i); }

}  // namespace

TCustomSubtrackFadeValuesCommandEditor* CustomSubtrackFadeValuesCommandEditor() { return gFadeValuesEditor.get(); }

TCommandEditorFormClass TCustomSubtrackFadeValuesCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_CustomSubtrackFadeValuesCommandEditor>;
}

// Fills the form's fields but not the number edits or the curve edit; their texts come from the
// fields in UpdateControls.
void TCustomSubtrackFadeValuesCommandEditor::LoadFromCommand() {
  TCustomSubTrackCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TForm_CustomSubtrackFadeValuesCommandEditor>(*this);
  auto* command = dialog ? dynamic_cast<TCustomSubTrackFadeValuesCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  dialog->CheckBox_Interpolation->setChecked(command->Interpolation() != 0);
  dialog->CurveName = command->CurveFileName();
  // A command with more values than the form has rows shows the first kValueCount; ApplyToCommand
  // uses the same limit, so the rest stay untouched.
  const int n = std::min(command->GetPickerValueCount(), TForm_CustomSubtrackFadeValuesCommandEditor::kValueCount);
  for (int i = 0; i < TForm_CustomSubtrackFadeValuesCommandEditor::kValueCount; ++i) {
    QGroupBox* group = dialog->GroupBox_Value[size_t(i)];
    // The array entries of a hidden row keep what an earlier command left there, so code reading
    // them has to stay below the current command's count.
    if (i >= n) {
      group->setVisible(false);
      continue;
    }
    const size_t k = size_t(i);
    dialog->Values[k] = command->GetValue(i);
    dialog->DefaultValues[k] = command->GetDefaultValue(i);
    dialog->MinValues[k] = command->GetMinValue(i);
    dialog->MaxValues[k] = command->GetMaxValue(i);
    group->setTitle(QString::fromStdString(command->GetValueDisplayName(i)) + "  (Def. = " +
                    FormatFixed7Trimmed(dialog->DefaultValues[k]) + "  Min = " + FormatFixed7Trimmed(dialog->MinValues[k]) +
                    "  Max = " + FormatFixed7Trimmed(dialog->MaxValues[k]) + ")");
    group->setVisible(true);
  }
  dialog->FitHeightToValues(n);
}

// The target is the parameter, which need not be the command the dialog was loaded from.
// MarkChanged is called here only where a value really differs, so applying an unedited dialog to
// its own command reports no change from these fields.
void TCustomSubtrackFadeValuesCommandEditor::ApplyToCommand(TCustomCommand* command) {
  TCustomSubTrackCommandEditor::ApplyToCommand(command);
  auto* dialog = EditorDialogAs<TForm_CustomSubtrackFadeValuesCommandEditor>(*this);
  auto* fade = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(command);
  if (!dialog || !fade) return;
  const TCommandClassDescriptor* lumaGRID = &TLumaGRIDCustomFadeValuesCommand::ClassDescriptor();
  const int32_t interpolation = dialog->CheckBox_Interpolation->isChecked() ? 1 : 0;
  // Both sides are compared as yes or no: a command that stores 2 counts as equal to a checked box
  // and keeps its 2.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_Interpolation->isChecked(), lumaGRID) &&
      (fade->Interpolation() != 0) != (interpolation != 0)) {
    MarkChanged(true);
    fade->SetInterpolation(interpolation);
  }
  // Exact: a change of case alone is a change.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_CurveName->isChecked(), lumaGRID) &&
      fade->CurveFileName() != dialog->CurveName) {
    MarkChanged(true);
    fade->SetCurveFile(dialog->CurveName);
  }
  // No checkbox takes part in this test; each value's own box is asked in the loop.
  if (!AppliesToCommand(command, true, lumaGRID)) return;
  // Counted from the target, not from the dialog's command, so the index stays within the values
  // the target has.
  const int n = std::min(fade->GetPickerValueCount(), TForm_CustomSubtrackFadeValuesCommandEditor::kValueCount);
  for (int i = 0; i < n; ++i) {
    const size_t k = size_t(i);
    // The values are tested against ListClass, unlike the two fields above. The exact comparison
    // of floats works because Values keeps the loaded number itself, not the rounded text of the
    // edit.
    if (AppliesToCommand(command, dialog->CheckBox_Selected_Value[k]->isChecked(), dialog->ListClass) &&
        fade->GetValue(i) != dialog->Values[k]) {
      MarkChanged(true);
      fade->SetValue(i, dialog->Values[k]);
    }
  }
}

TForm_CustomSubtrackFadeValuesCommandEditor::TForm_CustomSubtrackFadeValuesCommandEditor(QWidget* parent)
    : TForm_CustomSubTrackCommandEditor(parent) {
  setObjectName("Form_CustomSubtrackFadeValuesCommandEditor");
  setWindowTitle("Edit Fade-value(s) command");
  ShowParametersPage();
  auto* page = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
  page->setSpacing(2);

  GroupBox_Interpolation = MakeGroup(TabSheet_SubtrackCommandParameters, "GroupBox_Interpolation", "Interpolation");
  auto* interpolationRow = new QHBoxLayout(GroupBox_Interpolation);
  CheckBox_Interpolation = new QCheckBox("Interpolation", GroupBox_Interpolation);
  CheckBox_Interpolation->setObjectName("CheckBox_Interpolation");
  CheckBox_Selected_Interpolation = MakeAllSelectedBox(GroupBox_Interpolation, "CheckBox_Selected_Interpolation");
  interpolationRow->addWidget(CheckBox_Interpolation, 1);
  interpolationRow->addWidget(CheckBox_Selected_Interpolation);
  page->addWidget(GroupBox_Interpolation);

  GroupBox_Curve = MakeGroup(TabSheet_SubtrackCommandParameters, "GroupBox_Curve", "Curve");
  auto* curveRow = new QHBoxLayout(GroupBox_Curve);
  Edit_Curve = new QLineEdit(GroupBox_Curve);
  Edit_Curve->setObjectName("Edit_Curve");
  BindFileNameEdit(Edit_Curve);
  Button_BrowseCurve = new QPushButton("browse", GroupBox_Curve);
  Button_BrowseCurve->setObjectName("Button_BrowseCurve");
  CheckBox_Selected_CurveName = MakeAllSelectedBox(GroupBox_Curve, "CheckBox_Selected_CurveName");
  curveRow->addWidget(Edit_Curve, 1);
  curveRow->addWidget(Button_BrowseCurve);
  curveRow->addWidget(CheckBox_Selected_CurveName);
  page->addWidget(GroupBox_Curve);

  // All rows are built once and start hidden; LoadFromCommand shows as many as the command needs.
  // The number in a widget's name is what the handlers use to find its array entry, so names and
  // array positions must stay in step.
  for (int i = 0; i < kValueCount; ++i) {
    const size_t k = size_t(i);
    QGroupBox* group = MakeGroup(TabSheet_SubtrackCommandParameters, Name("GroupBox_Value", i).c_str(), "");
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(4, 2, 4, 2);
    auto* button = new QPushButton("D", group);
    button->setObjectName(QString::fromStdString(Name("Button_ValueDefault", i)));
    button->setToolTip("Reset to default-value");
    button->setFixedWidth(24);
    auto* edit = MakeValueEdit(group, Name("MouseUpDownEdit_Value", i).c_str());
    QCheckBox* box = MakeAllSelectedBox(group, Name("CheckBox_Selected_Value", i).c_str());
    row->addWidget(button);
    row->addWidget(edit, 1);
    row->addWidget(box);
    group->setVisible(false);
    page->addWidget(group);
    GroupBox_Value[k] = group;
    Button_ValueDefault[k] = button;
    CheckBox_Selected_Value[k] = box;
    MouseUpDownEdit_Value[k] = edit;
    edit->OnChange = [this](TMouseUpDownEdit* sender) { MouseUpDownEdit_ValueChange(sender); };
    connect(button, &QPushButton::clicked, this, [this, button] { Button_ValueDefaultClick(button); });
  }
  // Takes up the spare height, so the visible rows stay together at the top.
  page->addStretch(1);
  connect(Button_BrowseCurve, &QPushButton::clicked, this, [this] { Button_BrowseCurveClick(); });
  // editingFinished comes on Enter or loss of focus, so a half-typed name is not tested.
  connect(Edit_Curve, &QLineEdit::editingFinished, this, [this] { Edit_CurveExit(); });
}

// Gives 0 when there is no command or it is of another class; UpdateControls then writes no
// numbers and typed values are ignored.
int TForm_CustomSubtrackFadeValuesCommandEditor::ValueCount() const {
  auto* command = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(Command);
  return command ? std::min(command->GetPickerValueCount(), kValueCount) : 0;
}

void TForm_CustomSubtrackFadeValuesCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomSubTrackCommandEditor::UpdateControls(sender);
  showingValues_ = true;
  const int n = ValueCount();
  for (int i = 0; i < n; ++i) MouseUpDownEdit_Value[size_t(i)]->SetText(FormatFixed7(Values[size_t(i)]));
  showingValues_ = false;
  // Set only when different, because setText would move the cursor and drop the edit's undo
  // history.
  if (Edit_Curve->text().toStdString() != CurveName) Edit_Curve->setText(QString::fromStdString(CurveName));
}

void TForm_CustomSubtrackFadeValuesCommandEditor::MouseUpDownEdit_ValueChange(QObject* sender) {
  // The edits' own display is no input: its rounding would count as a change.
  if (showingValues_ || Loading) return;
  const int i = IndexOfName(sender);
  auto* edit = qobject_cast<TMouseUpDownEdit*>(sender);
  if (!edit || i < 0 || i >= ValueCount()) return;
  const size_t k = size_t(i);
  float value = 0;
  // Text that gives no number leaves the last good value in place and is not corrected while the
  // user is typing.
  if (!ReadEditNumber(edit->text(), value)) return;
  // With a range of 0 to 1, typing 1.5 stores 1 and rewrites the text. A number within the range
  // is stored without touching the text, so typing is not disturbed.
  if (value < MinValues[k] || value > MaxValues[k]) {
    Values[k] = std::clamp(value, MinValues[k], MaxValues[k]);
    showingValues_ = true;
    edit->SetText(FormatFixed7(Values[k]));
    showingValues_ = false;
    return;
  }
  Values[k] = value;
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Button_ValueDefaultClick(QObject* sender) {
  const int i = IndexOfName(sender);
  if (i < 0 || i >= kValueCount) return;
  // Changes only the form's field; the command gets the default when the dialog is applied.
  Values[size_t(i)] = DefaultValues[size_t(i)];
  UpdateControls(sender);
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Button_BrowseCurveClick() {
  // Works on a copy, so a cancelled choice or a file that does not exist leaves CurveName as it
  // was. An empty name is accepted.
  std::string name = CurveName;
  if (!ChooseLumaGRIDCurveFile(this, name) || !IsEmptyOrExistingFile(name)) return;
  CurveName = name;
  UpdateControls(Button_BrowseCurve);
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Edit_CurveExit() {
  const std::string text = Edit_Curve->text().toStdString();
  if (IsValidCurveFileName(text, true)) {
    CurveName = text;
    UpdateControls(Edit_Curve);
  } else {
    // A refused name is replaced by the last accepted one, so the edit does not go on showing a
    // name that would not be applied.
    Edit_Curve->setText(QString::fromStdString(CurveName));
  }
}

// Keeps the count until the dialog is visible; a load before that is served by showEvent, a load
// into an open dialog at once.
void TForm_CustomSubtrackFadeValuesCommandEditor::FitHeightToValues(int shownCount) {
  if (shownCount <= 0) return;
  // The groups' places are known once the dialog is laid out on the screen.
  pendingFit_ = shownCount;
  if (isVisible()) FitPendingHeight();
}

void TForm_CustomSubtrackFadeValuesCommandEditor::FitPendingHeight() {
  // Taking the count also clears it, so showing the dialog again without a new load keeps the
  // height the user gave it.
  const int shown = std::exchange(pendingFit_, 0);
  if (shown <= 0 || !layout()) return;
  // Rows were just shown or hidden; without this the positions read below could still be those of
  // the former layout.
  layout()->activate();
  QGroupBox* last = GroupBox_Value[size_t(std::min(shown, kValueCount) - 1)];
  const int bottom = last->mapTo(this, QPoint(0, last->height())).y();
  // The part below the pages: the row of buttons.
  const int panel = height() - PageControl_Editor->geometry().bottom() - 1;
  // QRect::bottom() is the last row inside, hence the -1 above. With a height of 500, pages ending
  // at 459 and the last group at 300, the part below is 40 and the new height 300 + 40 + 5 = 345.
  resize(width(), bottom + panel + 5);
}

void TForm_CustomSubtrackFadeValuesCommandEditor::showEvent(QShowEvent* event) {
  // The base class goes first, so the measuring follows whatever it does on showing.
  TForm_CustomSubTrackCommandEditor::showEvent(event);
  FitPendingHeight();
}

// The order matters: the load-object class gets its plain editor after the fade-values class is
// registered, and only if the start produced an editor.
void InitUnit_CustomSubTrackFadeValuesCommandEditor_DLG() {
  StartCommandEditorUnit("CustomSubTrackFadeValuesCommandEditor_DLG", gFadeValuesEditor,
                         {&TCustomSubTrackFadeValuesCommand::ClassDescriptor()});
  // The object load command is a fade-values command too, but its values are no fades: it
  // has the plain editor until its own unit registers its editor over it.
  if (gFadeValuesEditor)
    RegisterCommandEditor(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), GetCustomCommandEditor());
}

void FinalizeUnit_CustomSubTrackFadeValuesCommandEditor_DLG() {
  // Names the load-object class as well, since the start registered an editor for it separately.
  EndCommandEditorUnit("CustomSubTrackFadeValuesCommandEditor_DLG", gFadeValuesEditor,
                       {&TCustomSubTrackFadeValuesCommand::ClassDescriptor(),
                        &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()});
}
