#pragma once
// The light set-mode command's editor: light type and the object the light follows, carried
// to the other selected light commands as the same offset or the same object. After a pass
// the light device of each applied command's address evaluates once more when a command of
// that address changed. User-interface thread only.
#include "presentation/forms/LumaGRIDFogSetModeEditor_DLG.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QSpinBox;

class TLumaGRIDLightSetModeCommandEditor : public TCustomSubTrackCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;

 private:
  TLumaGRIDForceEvaluatePass pass_;
};

class TForm_LumaGRIDLightSetModeCommandEditor : public TForm_CustomSubTrackCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_LumaGRIDLightSetModeCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;

  void CheckBox_LightConnectedClick();
  void SpinEdit_ConnectedToObjectChange();
  void CheckBox_Selected_ConnectedToObject_RelativeClick();
  void CheckBox_Selected_ConnectedToObject_AbsoluteClick();

  int32_t ConnectedToObject = -999999;

  QCheckBox* CheckBox_LightConnected = nullptr;
  QSpinBox* SpinEdit_ConnectedToObject = nullptr;
  QLabel* Label_LightConnectionInfo = nullptr;
  QCheckBox* CheckBox_Selected_ConnectedToObject_Relative = nullptr;
  QCheckBox* CheckBox_Selected_ConnectedToObject_Absolute = nullptr;
  QListWidget* ListBox_LightType = nullptr;
  QCheckBox* CheckBox_Selected_LightType = nullptr;
};

TLumaGRIDLightSetModeCommandEditor* LumaGRIDLightSetModeCommandEditor();

// Unit start and end ("LumaGRIDLightSetModeEditor_DLG").
void InitUnit_LumaGRIDLightSetModeEditor_DLG();
void FinalizeUnit_LumaGRIDLightSetModeEditor_DLG();
