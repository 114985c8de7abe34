#pragma once
// The scene fade-parameters command's editor: the generic fade-values editor under a class
// and caption of its own. User-interface thread only.
#include "presentation/forms/CustomSubTrackFadeValuesCommandEditor_DLG.h"

class TLumaGRIDSceneFadeParametersCommandEditor : public TCustomSubtrackFadeValuesCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
};

class TForm_LumaGRIDSceneFadeParametersCommandEditor : public TForm_CustomSubtrackFadeValuesCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_LumaGRIDSceneFadeParametersCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;
};

TLumaGRIDSceneFadeParametersCommandEditor* LumaGRIDSceneFadeParametersCommandEditor();

// Unit start and end ("LumaGRIDSceneFadeParametersEditor_DLG").
void InitUnit_LumaGRIDSceneFadeParametersEditor_DLG();
void FinalizeUnit_LumaGRIDSceneFadeParametersEditor_DLG();
