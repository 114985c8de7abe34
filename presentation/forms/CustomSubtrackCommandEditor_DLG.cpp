/*
 * Carries the stretch-to-next setting of a sub-track command between the command and its dialog,
 * on top of what the general command editor does. Loading and applying call the base first, then
 * cast the dialog and the command, and do no more when a cast fails. The dialog puts its check box
 * into the duration group and adds an empty page that stays hidden until ShowParametersPage is
 * called. The unit's start creates the editor object and its end takes the public pointer back.
 */
#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QTabWidget>
#include <memory>

#include "project/SubTrackCommands.h"

// A plain view of gSubTrackEditor, which owns the object; both unit functions copy it anew.
TCustomSubTrackCommandEditor* CustomSubTrackCommandEditor = nullptr;

namespace {
std::unique_ptr<TCustomSubTrackCommandEditor> gSubTrackEditor;
}  // namespace

TCommandEditorFormClass TCustomSubTrackCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_CustomSubTrackCommandEditor>;
}

void TCustomSubTrackCommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TForm_CustomSubTrackCommandEditor>(*this);
  // Without a dialog the command is null too, so the one test below covers both.
  auto* command = dialog ? dynamic_cast<TCustomSubTrackCommand*>(dialog->Command) : nullptr;
  if (command) dialog->CheckBox_StretchToNext->setChecked(command->StretchToNext());
}

void TCustomSubTrackCommandEditor::ApplyToCommand(TCustomCommand* command) {
  TCustomCommandEditor::ApplyToCommand(command);
  auto* dialog = EditorDialogAs<TForm_CustomSubTrackCommandEditor>(*this);
  auto* subTrack = dynamic_cast<TCustomSubTrackCommand*>(command);
  if (!dialog || !subTrack) return;
  const bool stretch = dialog->CheckBox_StretchToNext->isChecked();
  // The stretch setting follows the duration's box.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_Duration->isChecked(),
                       &TCustomSubTrackCommand::ClassDescriptor()) &&
      subTrack->StretchToNext() != stretch) {
    // Reached only on a real difference, so an equal setting does not mark the command as changed.
    MarkChanged(true);
    subTrack->SetStretchToNext(stretch);
  }
}

TForm_CustomSubTrackCommandEditor::TForm_CustomSubTrackCommandEditor(QWidget* parent)
    : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_CustomSubTrackCommandEditor");
  setWindowTitle("Edit subtrack command");
  CheckBox_StretchToNext = new QCheckBox("Stretch to next", GroupBox_Dauer);
  CheckBox_StretchToNext->setObjectName("CheckBox_StretchToNext");
  CheckBox_StretchToNext->setToolTip("Stretching. If enabled, the command is stretched to the next");
  if (QLayout* row = GroupBox_Dauer->layout()) row->addWidget(CheckBox_StretchToNext);
  TabSheet_SubtrackCommandParameters = new QWidget(PageControl_Editor);
  TabSheet_SubtrackCommandParameters->setObjectName("TabSheet_SubtrackCommandParameters");
  const int index = PageControl_Editor->addTab(TabSheet_SubtrackCommandParameters, "Parameters");
  // The tab can be hidden but not its widget's place, so derived dialogs may fill the page before
  // or after showing it.
  PageControl_Editor->setTabVisible(index, false);
}

void TForm_CustomSubTrackCommandEditor::UpdateControls(QObject* sender) { TForm_CustomCommandEditor::UpdateControls(sender); }

void TForm_CustomSubTrackCommandEditor::ShowParametersPage(const char* caption) {
  // Looked up by its widget, so pages inserted before it do no harm.
  const int index = PageControl_Editor->indexOf(TabSheet_SubtrackCommandParameters);
  PageControl_Editor->setTabText(index, caption);
  PageControl_Editor->setTabVisible(index, true);
}

void InitUnit_CustomSubtrackCommandEditor_DLG() {
  StartCommandEditorUnit("CustomSubtrackCommandEditor_DLG", gSubTrackEditor, {});
  CustomSubTrackCommandEditor = gSubTrackEditor.get();
}

void FinalizeUnit_CustomSubtrackCommandEditor_DLG() {
  EndCommandEditorUnit("CustomSubtrackCommandEditor_DLG", gSubTrackEditor, {});
  CustomSubTrackCommandEditor = gSubTrackEditor.get();
}
