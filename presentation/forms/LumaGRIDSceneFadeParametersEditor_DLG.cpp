#include "presentation/forms/LumaGRIDSceneFadeParametersEditor_DLG.h"

#include "presentation/LumaGRID_Command.h"

namespace {
std::unique_ptr<TLumaGRIDSceneFadeParametersCommandEditor> gSceneFadeEditor;
}  // namespace

TLumaGRIDSceneFadeParametersCommandEditor* LumaGRIDSceneFadeParametersCommandEditor() { return gSceneFadeEditor.get(); }

TCommandEditorFormClass TLumaGRIDSceneFadeParametersCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_LumaGRIDSceneFadeParametersCommandEditor>;
}

TForm_LumaGRIDSceneFadeParametersCommandEditor::TForm_LumaGRIDSceneFadeParametersCommandEditor(QWidget* parent)
    : TForm_CustomSubtrackFadeValuesCommandEditor(parent) {
  setObjectName("Form_LumaGRIDSceneFadeParametersCommandEditor");
  setWindowTitle("Edit Fade-parameters command");
}

void TForm_LumaGRIDSceneFadeParametersCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomSubtrackFadeValuesCommandEditor::UpdateControls(sender);
}

void InitUnit_LumaGRIDSceneFadeParametersEditor_DLG() {
  StartCommandEditorUnit("LumaGRIDSceneFadeParametersEditor_DLG", gSceneFadeEditor,
                         {&TLumaGRIDSceneFadeParametersCommand::ClassDescriptor()});
}

void FinalizeUnit_LumaGRIDSceneFadeParametersEditor_DLG() {
  EndCommandEditorUnit("LumaGRIDSceneFadeParametersEditor_DLG", gSceneFadeEditor,
                       {&TLumaGRIDSceneFadeParametersCommand::ClassDescriptor()});
}
