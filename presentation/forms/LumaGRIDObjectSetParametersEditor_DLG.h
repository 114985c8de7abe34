#pragma once
// The editor of object set-parameters commands: how the object of the address is drawn
// (method, fill mode, order, rotation order, depth, alpha, blending, its image stage and
// two mask stages) and the devices it is tied to (object, scene, render target, coordinate
// devices, modifiers, lights, fog) as offsets from its address. Each reference carries to
// the other selected commands as the same offset (relative) or as the same device
// (absolute); a relative draw-order step is added to every selected set-parameters
// command. User-interface thread only.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "presentation/LumaGRID_EditorAddresses.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TMouseUpDownEdit;

class TLumaGRIDObjectSetParametersCommandEditor : public TCustomSubTrackCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;

  int32_t RememberedMaskStage = 0;  // item of the stage list (0: mask 1)
  int32_t RememberedInnerPage = 5;  // "Image-texture"
};

class TForm_LumaGRIDObjectSetParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
  Q_OBJECT

 public:
  // The controls of one texture stage's page.
  struct TStageControls {
    QComboBox *FilterMIN = nullptr, *FilterMAG = nullptr, *FilterMIP = nullptr;
    QSpinBox* MaxAnisotropy = nullptr;
    QComboBox *AddressU = nullptr, *AddressV = nullptr;
    QComboBox *ColorOp = nullptr, *ColorArg1 = nullptr, *ColorArg2 = nullptr;
    QComboBox *AlphaOp = nullptr, *AlphaArg1 = nullptr, *AlphaArg2 = nullptr;
    QComboBox* AutoTexCoordGen = nullptr;
    QCheckBox* CoordinateDevice = nullptr;
    QSpinBox* CoordinateDeviceToUse = nullptr;
    QLabel* CoordinateDeviceInfo = nullptr;
    QCheckBox *SelectedFilter = nullptr, *SelectedAddressing = nullptr, *SelectedOperation = nullptr,
              *SelectedAutoTexCoordGen = nullptr, *SelectedCoordinatesRelative = nullptr,
              *SelectedCoordinatesAbsolute = nullptr;
    QPushButton *FilterDefault = nullptr, *AddressingDefault = nullptr, *OperationDefault = nullptr;
  };
  // The lists of used modifiers or lights.
  struct TUsedListControls {
    QListWidget *Available = nullptr, *Used = nullptr;
    QPushButton *UseSelected = nullptr, *UnUseSelected = nullptr, *Up = nullptr, *Down = nullptr;
    QCheckBox *Absolute = nullptr, *Relative = nullptr;
    QLabel* Info = nullptr;
    int32_t Capacity = 0;
    bool UpDownMovesSelection = true;
  };

  explicit TForm_LumaGRIDObjectSetParametersCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;
  void AfterApply() override;

  // ---- Handlers ----
  void UpdateImageSection(QObject* sender);
  void UpdateComboBoxHint(QComboBox* comboBox);
  void ComboBox_MaskNumberChange();
  void UseSelected(TUsedListControls& list);
  void UnUseSelected(TUsedListControls& list);
  void MoveSelected(TUsedListControls& list, int direction);
  // Fills the lists that depend on the command's address and the device.
  void FillLists(int32_t address, const std::vector<int32_t>& modifiers, const std::vector<int32_t>& lights);

  // ---- Working data ----
  int32_t MaskStage = 1;  // the mask stage shown (1 or 2)
  TKEL_SetParametersStatus Status;
  TLumaGRIDDrawOrderStep DrawOrderStep;

  // ---- Controls ----
  QTabWidget* PageControl_SetParametersStatus = nullptr;
  // Connections
  QGroupBox* GroupBox_TrackConnection = nullptr;
  QCheckBox* CheckBox_ConnectToObject_Used = nullptr;
  QSpinBox* SpinEdit_ConnectToObject = nullptr;
  QLabel* Label_ConnectToObjectInfo = nullptr;
  QPushButton* Button_ConnectToTrackDefaultValues = nullptr;
  QCheckBox *CheckBox_Selected_ConnectedToTrack_Relative = nullptr, *CheckBox_Selected_ConnectedToTrack_Absolute = nullptr;
  QGroupBox* GroupBox_SceneConnection = nullptr;
  QSpinBox* SpinEdit_ConnectToScene = nullptr;
  QLabel* Label_ConnectToSceneInfo = nullptr;
  QPushButton* Button_Default_ConnectToScene = nullptr;
  QCheckBox *CheckBox_Selected_ConnectedToScene_Relative = nullptr, *CheckBox_Selected_ConnectedToScene_Absolute = nullptr;
  QSpinBox *SpinEdit_Rendertarget_Object = nullptr, *SpinEdit_Rendertarget_TexLevel = nullptr;
  QLabel* Label_ConnectToRendertargetInfo = nullptr;
  QPushButton* Button_Default_RendertargetObject = nullptr;
  QCheckBox *CheckBox_Selected_Rendertarget_Object_Relative = nullptr,
            *CheckBox_Selected_Rendertarget_Object_Absolute = nullptr;
  QCheckBox* CheckBox_Rendertarget_FitBaseAspectRatio = nullptr;
  // Drawing
  QSpinBox* SpinEdit_DrawOrder = nullptr;
  QPushButton* Button_DrawOrderDefaultValue = nullptr;
  QCheckBox *CheckBox_Selected_DrawOrder_Absolute = nullptr, *CheckBox_Selected_DrawOrder_Relative = nullptr;
  QGroupBox *RadioGroup_DrawingMethod = nullptr, *RadioGroup_DrawingFillMode = nullptr;
  QButtonGroup *DrawingMethodButtons = nullptr, *DrawingFillModeButtons = nullptr;
  QCheckBox *CheckBox_Selected_DrawMethod = nullptr, *CheckBox_Selected_DrawingFillMode = nullptr;
  // Rotation order
  QListWidget* ListBox_RotationOrder = nullptr;
  QPushButton* Button_RotationOrderDefaultValues = nullptr;
  QCheckBox* CheckBox_Selected_RotationOrder = nullptr;
  // Depth
  QCheckBox *CheckBox_DepthTesting = nullptr, *CheckBox_ZBufferReadOnly = nullptr, *CheckBox_ZBufferClearBefore = nullptr;
  QListWidget* ListBox_DepthFunction = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ZBufferClearValue = nullptr;
  QPushButton* Button_DepthTestingDefaultValues = nullptr;
  QCheckBox* CheckBox_Selected_Depth = nullptr;
  // Alpha
  QCheckBox *CheckBox_AlphaTesting = nullptr, *CheckBox_AutoAlphaTesting = nullptr;
  QListWidget* ListBox_AlphaFunction = nullptr;
  QPushButton* Button_AlphaTestingDefaultValues = nullptr;
  QCheckBox* CheckBox_Selected_AlphaTesting = nullptr;
  // Image-texture and Mask-texture(s)
  TStageControls Image, Mask;
  QComboBox* ComboBox_MaskNumber = nullptr;
  // Blending
  QCheckBox* CheckBox_Blending = nullptr;
  QListWidget *ListBox_BlendFuncSource = nullptr, *ListBox_BlendFuncDest = nullptr;
  QPushButton* Button_BlendingDefaultValues = nullptr;
  QCheckBox* CheckBox_Selected_Blending = nullptr;
  // Modifiers and Lights
  TUsedListControls Modifiers, Lights;
  QCheckBox *CheckBox_FlatLights = nullptr, *CheckBox_Selected_FlatLights = nullptr;
  QCheckBox *CheckBox_CalcNormalVectorType = nullptr, *CheckBox_Selected_CalcNormalVectorsType = nullptr;
  // Fog
  QCheckBox* CheckBox_FogDevice_Used = nullptr;
  QSpinBox* SpinEdit_UsedFogDevice = nullptr;
  QLabel* Label_FogDeviceInfo = nullptr;
  QCheckBox *CheckBox_Selected_Fog_Absolute = nullptr, *CheckBox_Selected_Fog_Relative = nullptr;

 private:
  void BuildConnectionsPage(QWidget* page);
  void BuildDrawingPages();
  TStageControls BuildStagePage(QWidget* page, bool mask);
  TUsedListControls BuildUsedListPage(QWidget* page, bool lights);
  void BuildFogPage(QWidget* page);
  // Stage s's fields from the stage page's controls.
  void ReadStage(const TStageControls& controls, int s);
  void ShowStage(const TStageControls& controls, int s);
  void StageDefaults(int s, int group);
  friend struct TSetParametersBinder;
  // Runs set unless the dialog is filling itself.
  void OnUserChange(const std::function<void()>& set);
  std::vector<std::function<void()>> shows_;  // the controls from the working data
  bool showing_ = false;
};

TLumaGRIDObjectSetParametersCommandEditor* LumaGRIDObjectSetParametersCommandEditor();

// Unit start and end ("LumaGRIDObjectSetParametersEditor_DLG").
void InitUnit_LumaGRIDObjectSetParametersEditor_DLG();
void FinalizeUnit_LumaGRIDObjectSetParametersEditor_DLG();
