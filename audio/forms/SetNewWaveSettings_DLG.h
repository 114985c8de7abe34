#pragma once
// The format of a new wave file: mono or stereo and one of five sample rates.
#include <array>
#include <cstdint>

#include "ui/Form_MOX.h"

class QPushButton;
class QRadioButton;

class TForm_SetNewWaveSettingsDialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr std::array<int32_t, 5> SampleRates = {48000, 44100, 32000, 22050, 11025};
  explicit TForm_SetNewWaveSettingsDialog(QWidget* parent = nullptr);
  // Preselects the items; values outside them keep Stereo and 44100.
  void Prepare(int32_t channels, int32_t sampleRate);
  int32_t ChosenChannels() const;
  int32_t ChosenSampleRate() const;

  std::array<QRadioButton*, 2> RadioGroup_Tracks{};
  std::array<QRadioButton*, 5> RadioGroup_Samplerate{};
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
};

class TSetNewWaveSettingsDialog {
 public:
  // The form preset from Channels and SampleRate; on OK they hold the choice.
  bool Execute();
  int32_t Channels = 0;
  int32_t SampleRate = 0;
};

// Makes the new-file dialog the wave files' format question (and takes it back).
void InstallNewWaveFormatQuery();
void RemoveNewWaveFormatQuery();
