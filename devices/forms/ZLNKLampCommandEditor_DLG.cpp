/*
 * Edits the target brightness and the fade curve of lamp commands, and supplies the curve rows,
 * text parsing and file choice that the flash editor builds on. Values travel from the command
 * into the dialog's working fields, from there into the edits through UpdateControls, and back
 * when an edit is left, a file is chosen or one is dropped. ApplyToCommand finally writes the
 * differing fields to a command. The working fields, not the texts in the edits, are what gets
 * applied.
 */
#include "devices/forms/ZLNKLampCommandEditor_DLG.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "devices/ZLNK_Command.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Program_Log.h"
#include "project/forms/Form_CurveEditor.h"
#include "ui/KEL_Components.h"

TZLNKFadeCommandEditor* ZLNKFadeCommandEditor = nullptr;

namespace {

std::unique_ptr<TZLNKFadeCommandEditor> gFadeEditor;
// When set, replaces the curve editor's file choice for both the fade and the flash dialog.
TCurveFileChooser gCurveChooser;

// A flash dialog passes this cast as well, since its form derives from the fade form; that lets
// the flash editor reuse the methods below.
TForm_ZLNKFadeCommandEditor* FadeDialogOf(TCustomCommandEditor& editor) {
  return dynamic_cast<TForm_ZLNKFadeCommandEditor*>(editor.Dialog());
}

}  // namespace

// Passing an empty function brings back the choice through the curve editor.
void SetCurveFileChooser(TCurveFileChooser chooser) { gCurveChooser = std::move(chooser); }

// The name is both the starting value and the result. Without a chooser and without a curve editor
// the answer is false, which callers treat as cancelled.
bool ChooseCurveFile(QWidget* parent, std::string& fileName) {
  if (gCurveChooser) return gCurveChooser(parent, fileName);
  return FormCurveEditor && FormCurveEditor->ChooseCurveFile(parent, fileName);
}

// Leaves value untouched on failure and does not check the range: "150%" gives 150, which
// UpdateControls later limits to 100.
bool ParseBrightnessText(const QString& text, int32_t& value) {
  QString t = text;
  // Removes just the first percent sign, then the blanks left at the end: "75 %" becomes "75 " and
  // then "75". With "50%%" one sign remains, so the conversion fails.
  if (const qsizetype percent = t.indexOf('%'); percent >= 0) t.remove(percent, 1);
  while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
  bool ok = false;
  const int v = t.toInt(&ok);
  if (ok) value = v;
  return ok;
}

// ---------------------------------------------------------------------------------------
// TZLNKFadeCommandEditor

TCommandEditorFormClass TZLNKFadeCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_ZLNKFadeCommandEditor>;
}

// Only the working fields are set here. The flash editor calls this first and then adds its own
// values.
void TZLNKFadeCommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  TForm_ZLNKFadeCommandEditor* dialog = FadeDialogOf(*this);
  auto* command = dialog ? dynamic_cast<TZLNKLampCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  dialog->Brightness = command->DestBrightness();
  dialog->CurveName = command->Curve();
}

void TZLNKFadeCommandEditor::ApplyToCommand(TCustomCommand* base) {
  TForm_ZLNKFadeCommandEditor* dialog = FadeDialogOf(*this);
  auto* command = dynamic_cast<TZLNKLampCommand*>(base);
  if (dialog && command) {
    const TCommandClassDescriptor* cls = &TZLNKLampCommand::ClassDescriptor();
    // Both conditions must hold: the box lets the value apply to this command, and the value
    // differs. Setting an equal value would mark an unchanged command as changed.
    if (AppliesToCommand(command, dialog->CheckBox_Selected_Brightness->isChecked(), cls) &&
        command->DestBrightness() != dialog->Brightness) {
      MarkChanged(true);
      command->SetDestBrightness(dialog->Brightness);
    }
    if (AppliesToCommand(command, dialog->CheckBox_Selected_CurveName->isChecked(), cls) &&
        command->Curve() != dialog->CurveName) {
      MarkChanged(true);
      command->SetCurveFile(dialog->CurveName);
    }
  }
  // Runs even if the casts failed, so the values common to all commands are still applied.
  TCustomCommandEditor::ApplyToCommand(base);
}

// ---------------------------------------------------------------------------------------
// TForm_ZLNKFadeCommandEditor

TForm_ZLNKFadeCommandEditor::TForm_ZLNKFadeCommandEditor(QWidget* parent) : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_ZLNKFadeCommandEditor");
  setWindowTitle("Edit fade-command");
  TabSheet_Parameters = new QWidget(PageControl_Editor);
  TabSheet_Parameters->setObjectName("TabSheet_Parameters");
  PageControl_Editor->addTab(TabSheet_Parameters, "Fade-parameters");
  auto* page = new QVBoxLayout(TabSheet_Parameters);
  // The rows sit in a grid of their own above a stretch. A derived form can append rows through
  // PageGrid and NextRow, and the free space stays below them.
  auto* grid = new QWidget(TabSheet_Parameters);
  PageGrid = new QGridLayout(grid);
  PageGrid->setContentsMargins(0, 0, 0, 0);
  page->addWidget(grid);
  page->addStretch();

  GroupBox_Brightness = MakeGroup(TabSheet_Parameters, "GroupBox_Brightness", "Brightness");
  auto* row = new QHBoxLayout(GroupBox_Brightness);
  Edit_Brightness = new QLineEdit("100%", GroupBox_Brightness);
  Edit_Brightness->setObjectName("Edit_Brightness");
  Edit_Brightness->installEventFilter(this);
  CheckBox_Selected_Brightness = MakeAllSelectedBox(GroupBox_Brightness, "CheckBox_Selected_Brightness");
  row->addWidget(Edit_Brightness, 1);
  row->addWidget(CheckBox_Selected_Brightness);
  PageGrid->addWidget(GroupBox_Brightness, NextRow++, 0);

  AddCurveGroup("GroupBox_Curve", "Fade-curve", "Edit_Curve", Edit_Curve, "Button_BrowseCurve", Button_BrowseCurve,
                "CheckBox_Selected_CurveName", CheckBox_Selected_CurveName);
  GroupBox_Curve = qobject_cast<QGroupBox*>(Edit_Curve->parentWidget());
  connect(Button_BrowseCurve, &QPushButton::clicked, this, [this] { Button_BrowseCurveClick(); });
  // Connected for dropped files; ordinary typing passes through here without effect and is taken
  // by Edit_CurveExit.
  connect(Edit_Curve, &QLineEdit::textChanged, this, [this] { TakeDroppedCurve(Edit_Curve, CurveName); });
}

// Creates the row and hands its controls back through the reference parameters. It connects no
// signals, so the caller must connect the button and the edit's textChanged itself.
QGroupBox* TForm_ZLNKFadeCommandEditor::AddCurveGroup(const char* groupName, const char* caption, const char* editName,
                                                      QLineEdit*& edit, const char* buttonName, QPushButton*& button,
                                                      const char* boxName, QCheckBox*& box) {
  QGroupBox* group = MakeGroup(TabSheet_Parameters, groupName, caption);
  auto* row = new QHBoxLayout(group);
  edit = new QLineEdit(group);
  edit->setObjectName(editName);
  BindFileNameEdit(edit);
  button = new QPushButton("browse", group);
  button->setObjectName(buttonName);
  box = MakeAllSelectedBox(group, boxName);
  row->addWidget(edit, 1);
  row->addWidget(button);
  row->addWidget(box);
  PageGrid->addWidget(group, NextRow++, 0);
  return group;
}

// Brings the brightness into 0 to 100 before showing it, so the field itself is corrected and not
// just the text. Edits with the focus are skipped so that typing is not overwritten.
void TForm_ZLNKFadeCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomCommandEditor::UpdateControls(sender);
  Brightness = std::clamp(Brightness, 0, 100);
  if (!Edit_Brightness->hasFocus()) Edit_Brightness->setText(QString::number(Brightness) + "%");
  if (!Edit_Curve->hasFocus()) SetTextQuietly(Edit_Curve, CurveName);
}

// Keeps textChanged from firing, which would otherwise call TakeDroppedCurve for a text the form
// has set itself. The earlier blocking state is restored rather than switched off, so a caller
// that had already blocked the signals keeps them blocked.
void TForm_ZLNKFadeCommandEditor::SetTextQuietly(QLineEdit* edit, const std::string& text) {
  const bool blocked = edit->blockSignals(true);
  edit->setText(ToQString(text));
  edit->blockSignals(blocked);
}

// Text that is no number is logged and the old brightness stays; the refresh then puts the valid
// value back into the edit.
void TForm_ZLNKFadeCommandEditor::Edit_BrightnessExit() {
  int32_t value = Brightness;
  if (!ParseBrightnessText(Edit_Brightness->text(), value))
    WriteEditorLogLine("'" + Edit_Brightness->text().toStdString() + "' is not a valid integer value");
  else
    Brightness = value;
  UpdateControls(Edit_Brightness);
}

// Takes an empty text, which clears the curve, or the name of an existing file. For anything else
// the old name returns to the edit, written here directly because UpdateControls would skip an
// edit that still has the focus.
void TForm_ZLNKFadeCommandEditor::CurveEditExit(QLineEdit* edit, std::string& name) {
  if (const std::string typed = edit->text().toStdString(); IsEmptyOrExistingFile(typed)) name = typed;
  SetTextQuietly(edit, name);
  UpdateControls(edit);
}

// Acts only outside loading and while the editor holds a dropped file name. The whole text is then
// replaced by that name, whatever the drop left in the edit.
void TForm_ZLNKFadeCommandEditor::TakeDroppedCurve(QLineEdit* edit, std::string& name) {
  if (Loading || !Editor || Editor->DroppedFileName().empty()) return;
  name = Editor->DroppedFileName();
  UpdateControls(edit);
}

void TForm_ZLNKFadeCommandEditor::Edit_CurveExit() { CurveEditExit(Edit_Curve, CurveName); }

void TForm_ZLNKFadeCommandEditor::Button_BrowseCurveClick() {
  std::string name = CurveName;
  // The chosen name is checked on a copy, so a cancelled choice or a missing file leaves the
  // current curve as it was.
  if (!ChooseCurveFile(this, name) || !IsEmptyOrExistingFile(name)) return;
  CurveName = name;
  UpdateControls(Button_BrowseCurve);
}

// Leaving an edit is what commits its text. The event then goes on to the base class, whose answer
// decides whether the edit still receives it.
bool TForm_ZLNKFadeCommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == Edit_Brightness) Edit_BrightnessExit();
    if (watched == Edit_Curve) Edit_CurveExit();
  }
  return TForm_CustomCommandEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_ZLNKLampCommandEditor_DLG() {
  if (!StartupManager_InitUnit("ZLNKLampCommandEditor_DLG")) return;
  gFadeEditor = std::make_unique<TZLNKFadeCommandEditor>();
  ZLNKFadeCommandEditor = gFadeEditor.get();
  // Registered for the lamp command class; flash commands have an editor registered under their
  // own class.
  RegisterCommandEditor(&TZLNKLampCommand::ClassDescriptor(), ZLNKFadeCommandEditor);
}

void FinalizeUnit_ZLNKLampCommandEditor_DLG() {
  // The editor is torn down only in the first application instance, but the start-up manager is
  // told of the unit's end in every case.
  if (IsFirstApplicationInstance()) {
    UnregisterCommandEditor(&TZLNKLampCommand::ClassDescriptor());
    ZLNKFadeCommandEditor = nullptr;
    gFadeEditor.reset();
  }
  StartupManager_FinalizeUnit("ZLNKLampCommandEditor_DLG");
}
