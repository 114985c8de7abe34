#pragma once
// The editor of object fade-parameters commands: the material colours and specular power,
// the rotation centre, the alpha reference and the mip-map and bump settings of the three
// texture stages, page by page, each group with its "all selected" box. Typed colours are
// held in steps of 1/255. User-interface thread only.
#include <array>
#include <memory>

#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TKELPanel;
class TMouseUpDownEdit;

class TLumaGRIDObjectFadeParametersCommandEditor : public TCustomSubTrackCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;

  int32_t RememberedInnerPage = 0;
  int32_t RememberedStage = 0;
};

class TForm_LumaGRIDObjectFadeParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
  Q_OBJECT

 public:
  static constexpr int kValueCount = 38;
  // The first value of each group and of each stage value (+ stage).
  enum : int { kDiffuse = 0, kEmissive = 4, kSpecular = 8, kPower = 12, kAlphaRef = 13, kCenter = 14, kStageValues = 17 };

  // One colour group: its four edits, swatch, default button and box.
  struct TColorGroup {
    int First = 0;
    std::array<TMouseUpDownEdit*, 4> Edits{};
    TKELPanel* Swatch = nullptr;
    QPushButton* Default = nullptr;
    QCheckBox* Selected = nullptr;
  };

  explicit TForm_LumaGRIDObjectFadeParametersCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void ColorChanged(TColorGroup& group);
  void ColorDialogClick(TColorGroup& group);
  void MouseUpDownEdit_Specular_PowerChange();
  void TextureStageSettings_Change();
  void ComboBox_TexStageNrChange();
  void MouseUpDownEdit_CenterpointChange();
  void SpinEdit_AlphaReferenceValueChange();
  // Writes the values' defaults into the group's edits (their handlers store them).
  void ColorDefaults(TColorGroup& group);
  // The default of the shown stage's value (0 LOD bias, 1.. the six bump values).
  void StageDefault(int value);
  // The colour, power and centre texts from the working values (loading).
  void ShowEdits();

  // ---- Working data ----
  int TexStage = 0;
  std::array<float, kValueCount> Values{};  // index 13 holds the integer's bits
  std::array<float, kValueCount> Defaults{};

  // ---- Controls ----
  QTabWidget* PageControl_FadeParameters = nullptr;
  TColorGroup Diffuse, Specular, Emissive;
  TMouseUpDownEdit* MouseUpDownEdit_Specular_Power = nullptr;
  QPushButton* Button_Default_SpecularPower = nullptr;
  QCheckBox* CheckBox_Selected_SpecularPower = nullptr;
  QComboBox* ComboBox_TexStageNr = nullptr;
  QGroupBox *GroupBox_MipMapping = nullptr, *GroupBox_AlphaReference = nullptr;
  // LOD bias, then environment matrix 00, 01, 10, 11, luminance scale and offset.
  std::array<TMouseUpDownEdit*, 7> StageEdits{};
  std::array<QPushButton*, 7> StageDefaultButtons{};
  QCheckBox* CheckBox_Selected_MipmapLODBias = nullptr;
  QCheckBox* CheckBox_Selected_Bumpmapping = nullptr;
  std::array<TMouseUpDownEdit*, 3> CenterEdits{};
  QPushButton* Button_Default_Centerpoint = nullptr;
  QCheckBox* CheckBox_Selected_Centerpoint = nullptr;
  QSpinBox* SpinEdit_AlphaReferenceValue = nullptr;
  QPushButton* Button_Default_AlphaRef = nullptr;
  QCheckBox* CheckBox_Selected_AlphaReference = nullptr;

 private:
  TColorGroup MakeColorGroup(QWidget* page, const char* stem, const char* caption, int first);
  bool showing_ = false;
};

TLumaGRIDObjectFadeParametersCommandEditor* LumaGRIDObjectFadeParametersCommandEditor();

// Unit start and end ("LumaGRIDObjectFadeParametersEditor_DLG").
void InitUnit_LumaGRIDObjectFadeParametersEditor_DLG();
void FinalizeUnit_LumaGRIDObjectFadeParametersEditor_DLG();
