#pragma once
// The editor of shader fade-all commands: the fifty shader variables of an object under
// the names its effect uses, each explained by the description its effect file gives, and
// the effect's value presets. User-interface thread only.
#include <array>
#include <memory>

#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"
#include "renderer/effects/KEL_EffectFileAnnotations.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TKELPanel;
class TMouseUpDownEdit;

class TLumaGRIDShaderFadeAllParametersCommandEditor : public TCustomSubTrackCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;

  int32_t RememberedFadePage = 0;
  int32_t RememberedVariablesPage = 0;
};

class TForm_LumaGRIDShaderFadeAllParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
  Q_OBJECT

 public:
  static constexpr int kValueCount = 50;
  static constexpr int kScalarCount = 30;
  static constexpr int kColorCount = 5;
  static constexpr int kVariableCount = kScalarCount + kColorCount;

  explicit TForm_LumaGRIDShaderFadeAllParametersCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void MouseUpDownEdit_Change_ShaderVariable(int index);
  void Edit_ShaderColorVar_Changed(int color);
  void ColorButton_ShaderColor_Click(int color);
  void Button_Default_ShaderVariableClick(int index);
  void Button_Default_ShaderColor_Click(int color);
  void ComboBox_ShaderValuePresetsSelect();
  // The descriptions and presets of the effect of the command's object.
  void ReadEffect();

  // ---- Working data ----
  std::array<float, kValueCount> Values{};
  std::array<float, kValueCount> Defaults{};
  TKEL_ShaderTechniqueParameterDescriptionList Descriptions;
  TKEL_ShaderTechniqueParameterPresetList Presets;

  // ---- Controls ----
  QTabWidget* PageControl_FadeParameters = nullptr;
  QTabWidget* PageControl_ShaderVariables = nullptr;
  std::array<TMouseUpDownEdit*, kScalarCount> VariableEdits{};
  std::array<QPushButton*, kScalarCount> VariableDefaults{};
  // The info edits of the 35 variables (scalars, then the five colours).
  std::array<QLineEdit*, kVariableCount> ParameterInfos{};
  QCheckBox *CheckBox_Selected_fShaderVariable = nullptr, *CheckBox_Selected_fShaderVariableB = nullptr,
            *CheckBox_Selected_iShaderVariable = nullptr;
  std::array<std::array<TMouseUpDownEdit*, 4>, kColorCount> ColorEdits{};
  std::array<TKELPanel*, kColorCount> ColorButtons{};
  std::array<QPushButton*, kColorCount> ColorDefaults{};
  std::array<QCheckBox*, kColorCount> CheckBox_Selected_ShaderColor{};
  QComboBox* ComboBox_ShaderValuePresets = nullptr;

 private:
  bool showing_ = false;
};

TLumaGRIDShaderFadeAllParametersCommandEditor* LumaGRIDShaderFadeAllParametersCommandEditor();

// Unit start and end ("LumaGRIDShaderFadeAllParametersEditor_DLG").
void InitUnit_LumaGRIDShaderFadeAllParametersEditor_DLG();
void FinalizeUnit_LumaGRIDShaderFadeAllParametersEditor_DLG();
