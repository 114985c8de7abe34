#pragma once
// Opens the editor dialog of a command's class with "Update" off, so that the test applies
// when it wants; nullptr when the open dialog is not a Form.
#include <QCheckBox>

#include "ui/CustomCommandEditor_DLG.h"

template <class Form>
Form* OpenCommandEditorWithoutUpdate(TCustomCommand* command) {
  FindCommandEditor(command)->EditCommand(command);
  auto* dialog = dynamic_cast<Form*>(OpenCommandEditorDialog());
  if (dialog) {
    dialog->CheckBox_AutoUpdate->setChecked(false);
    dialog->CheckBox_AutoUpdateClick();
  }
  return dialog;
}
