#pragma once
// The parameters of fading and normalising the wave editor's marked range, each asked in
// a modal dialog whose launcher keeps the last accepted values for the program run. User
// presets (six for fading, five for normalising) load with a left click on their button
// and save with a right click, into "FadeSettings.INI" in the configuration folder.
#include <QPushButton>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "foundation/KELIniFile.h"
#include "ui/Form_MOX.h"

class QRadioButton;
class QSpinBox;

// The preset file of both dialogs.
std::filesystem::path FadeSettingsFileName();

// A preset button: a left click loads, pressing the right button saves.
class TPresetButton : public QPushButton {
  Q_OBJECT

 public:
  TPresetButton(int32_t number, QWidget* parent);
  int32_t Number() const { return number_; }

 signals:
  void Load(int32_t number);
  void Save(int32_t number);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int32_t number_;
};

class TForm_FadeSettingsDialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr int32_t PresetCount = 6;
  explicit TForm_FadeSettingsDialog(QWidget* parent = nullptr);
  // Opens the preset file and captions the preset buttons.
  void Prepare(int32_t fromPromille, int32_t toPromille);

  QSpinBox* SpinEdit_FromPromille = nullptr;
  QSpinBox* SpinEdit_ToPromille = nullptr;
  QPushButton* Button_FadeUp = nullptr;
  QPushButton* Button_FadeDown = nullptr;
  QPushButton* Button_FadeDown50 = nullptr;
  QPushButton* Button_FadeUp50 = nullptr;
  QPushButton* Button_Swap = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  std::array<TPresetButton*, PresetCount> PresetButtons{};

 private:
  void SetValues(int32_t from, int32_t to);
  void CaptionPreset(int32_t number);
  void LoadPreset(int32_t number);
  void SavePreset(int32_t number);
  std::unique_ptr<TKELIniFile> presets_;
};

class TFadeSettingsDialog {
 public:
  bool Execute();
  int32_t FromPromille = 1000;
  int32_t ToPromille = 1000;
};

class TForm_NormalizeSettingsDialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr int32_t PresetCount = 5;
  explicit TForm_NormalizeSettingsDialog(QWidget* parent = nullptr);
  void Prepare(bool absolute, int32_t permille, int32_t maxValue);

  QRadioButton* RadioButton_Permille = nullptr;
  QRadioButton* RadioButton_MaxValue = nullptr;
  QSpinBox* SpinEdit_Permille = nullptr;
  QSpinBox* SpinEdit_MaxValue = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  std::array<TPresetButton*, PresetCount> PresetButtons{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CheckAbsolute(bool absolute);
  void CaptionPreset(int32_t number);
  void LoadPreset(int32_t number);
  void SavePreset(int32_t number);
  std::unique_ptr<TKELIniFile> presets_;
};

class TNormalizeSettingsDialog {
 public:
  bool Execute();
  bool Absolute = false;
  int32_t Permille = 1000;
  int32_t MaxValue = 32767;
  int32_t Value = 1000;
};

// The launchers; made at the unit's start in the first instance, freed at its end.
extern std::unique_ptr<TFadeSettingsDialog> FadeSettingsDialog;
extern std::unique_ptr<TNormalizeSettingsDialog> NormalizeSettingsDialog;
void InitUnit_FadeSettings_DLG();
void FinalizeUnit_FadeSettings_DLG();
