#pragma once
// The global settings of one multi-head preset: mode, heads and lines, aspect ratios, view
// expansion, head positioning steps, soft edges, the description and the operator's
// overrides. Every edit goes through a setter of the preset, then the change signal; the
// host applies, shows and saves.
#include <QString>
#include <cstdint>
#include <exception>
#include <string>

#include "editor/OutputSettingsFrames.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class QWidget;

// Numbers the output settings frames show and read: fixed point, "." as separator.
QString FormatSettingsNumber(double value, int decimals);
// The conversion message in the self-closing box; the value stays as it was.
void ShowConversionMessage(const std::string& message);
// False, with the conversion message in the self-closing box, when the text is no number.
bool ReadSettingsNumber(const QString& text, double& value);
// A setter's failure in a handler: logged, never out of the Qt slot.
void LogSettingsFrameError(const std::exception& e);
// While any preset settings frame fills its controls, no handler of any of them acts.
bool PresetSettingsFilling();
class TPresetSettingsFillGuard {
 public:
  TPresetSettingsFillGuard();
  ~TPresetSettingsFillGuard();
  TPresetSettingsFillGuard(const TPresetSettingsFillGuard&) = delete;
  TPresetSettingsFillGuard& operator=(const TPresetSettingsFillGuard&) = delete;
};

class TFrame_Multihead_MainConfigurator_Editor : public TOutputPresetSettingsFrame {
  Q_OBJECT

 public:
  using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
  static constexpr int kDecimals = 7;

  explicit TFrame_Multihead_MainConfigurator_Editor(QWidget* parent = nullptr);

  void ShowPreset(TMultiheadPresetRef presetRef) override;
  void SetChanged(bool value) override;
  bool IsChanged() const override { return changed_; }
  void SetOnChange(TOutputFrameChange onChange) override { onChange_ = std::move(onChange); }
  void PeriodicUpdate(uint32_t tick) override;
  TPreset* Preset() const { return presetRef_ ? *presetRef_ : nullptr; }

  QScrollArea* ScrollBox = nullptr;
  QWidget* Panel_Inner = nullptr;
  QSpinBox* SpinEdit_Heads = nullptr;
  QSpinBox* SpinEdit_Lines = nullptr;
  QComboBox* ComboBox_Mode = nullptr;
  QLineEdit* Edit_AR_Screen = nullptr;
  QComboBox* ComboBox_AR_ScreenPreset = nullptr;
  QCheckBox* CheckBox_AR_FromProject = nullptr;
  QLineEdit* Edit_AR_Head = nullptr;
  QComboBox* ComboBox_AR_HeadPreset = nullptr;
  QCheckBox* CheckBox_AutoAdjust = nullptr;
  QCheckBox* CheckBox_ExpandView = nullptr;
  QLabel* Label_ExpandView = nullptr;
  QCheckBox* CheckBox_ExpandViewFromProject = nullptr;
  QCheckBox* CheckBox_DrawSoftedgeMasks = nullptr;
  QWidget* Panel_Softedge = nullptr;
  QLineEdit* Edit_SoftedgeFactorX = nullptr;
  QLineEdit* Edit_SoftedgeFactorY = nullptr;
  QCheckBox* CheckBox_SoftedgeAuto = nullptr;
  QLineEdit* Edit_SoftedgeCorrection = nullptr;
  QLineEdit* Edit_SoftedgeCorrectionY = nullptr;
  QSpinBox* SpinEdit_SoftedgeCenter = nullptr;
  QCheckBox* CheckBox_PositioningAuto = nullptr;
  QLineEdit* Edit_PositioningX = nullptr;
  QLineEdit* Edit_PositioningY = nullptr;
  QPlainTextEdit* Memo_Description = nullptr;
  QCheckBox* CheckBox_ZoomT = nullptr;
  QLineEdit* Edit_ZoomTX = nullptr;
  QLineEdit* Edit_ZoomTY = nullptr;
  QCheckBox* CheckBox_ZoomTLinear = nullptr;
  QCheckBox* CheckBox_Position = nullptr;
  QLineEdit* Edit_PositionX = nullptr;
  QLineEdit* Edit_PositionY = nullptr;
  QCheckBox* CheckBox_ZoomH = nullptr;
  QLineEdit* Edit_ZoomHX = nullptr;
  QLineEdit* Edit_ZoomHY = nullptr;
  QCheckBox* CheckBox_ZoomHLinear = nullptr;

 private:
  void Build();
  void Fill(TPreset& p);
  void UpdateEnabled(TPreset& p);
  // The common frame of every handler: nothing while filling or without a preset; the
  // change signal follows the setter, also when the setter failed.
  template <typename F>
  void Handle(F&& apply);
  void EditNumber(QLineEdit* edit, double& value, bool& ok);
  void ScreenPresetChosen(int index);
  void HeadPresetChosen(int index);
  void LinearClicked(bool zoomT);

  TMultiheadPresetRef presetRef_ = nullptr;
  bool changed_ = false;
  TOutputFrameChange onChange_;
  // Unchecking "Linear" keeps it unchecked though X still equals Y.
  bool unlinkedT_ = false, unlinkedH_ = false;
};
