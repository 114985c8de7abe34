#pragma once
// The choosers of a sound output (waveOut) and a sound input (waveIn) device: the default
// device (-1) or one numbered device, with its identification and the 16-bit formats it
// takes (outputs also their support flags). The device number follows every change of the
// selection, so it holds the last one however the dialog ends.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/WaveAudio.h"
#include "ui/Form_MOX.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TForm_WaveTreiberDialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  enum class TKind { Output, Input };
  // The 16-bit formats: mono and stereo at 11025, 22050 and 44100 Hz.
  static constexpr std::array<uint32_t, 6> FormatFlags = {
      platform::WAVE_FORMAT_1M16, platform::WAVE_FORMAT_1S16, platform::WAVE_FORMAT_2M16,
      platform::WAVE_FORMAT_2S16, platform::WAVE_FORMAT_4M16, platform::WAVE_FORMAT_4S16};
  static constexpr std::array<uint32_t, 6> SupportFlags = {
      platform::WAVECAPS_PITCH,  platform::WAVECAPS_PLAYBACKRATE, platform::WAVECAPS_SYNC,
      platform::WAVECAPS_VOLUME, platform::WAVECAPS_LRVOLUME,     platform::WAVECAPS_SAMPLEACCURATE};

  // deviceNumber: the launcher's, written at every change of the selection.
  TForm_WaveTreiberDialog(TKind kind, int32_t& deviceNumber, QWidget* parent = nullptr);
  // Fills the list and selects item device number + 1 (none when beyond the devices).
  void FormShow();
  // The identification of the device number (the default device's texts beyond the count).
  void ShowDeviceInfo();

  QComboBox* ComboBox_WaveTreiber = nullptr;
  QLabel* Label_Version = nullptr;
  QLabel* Label_Manufacturer = nullptr;
  QLabel* Label_Product = nullptr;
  QGroupBox* GroupBox_SampleRate = nullptr;
  std::array<QCheckBox*, 6> CheckBox_Formats{};
  QGroupBox* GroupBox_Support = nullptr;  // outputs only
  std::array<QCheckBox*, 6> CheckBox_Support{};
  QPushButton* Button_OK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape answers "OK", the only button.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  uint32_t DeviceCount() const;
  bool DeviceCaps(uint32_t device, platform::TWaveCaps& caps) const;
  void SelectionChanged(int index);

  TKind kind_;
  int32_t& deviceNumber_;
  bool filling_ = false;
};

class TForm_WaveOutTreiberDialog : public TForm_WaveTreiberDialog {
  Q_OBJECT

 public:
  explicit TForm_WaveOutTreiberDialog(int32_t& deviceNumber, QWidget* parent = nullptr);
};

class TForm_WaveInTreiberDialog : public TForm_WaveTreiberDialog {
  Q_OBJECT

 public:
  explicit TForm_WaveInTreiberDialog(int32_t& deviceNumber, QWidget* parent = nullptr);
};

// The launchers: Execute shows the chooser for DeviceNumber; true when closed with OK.
class TWaveOutTreiberDialog {
 public:
  bool Execute();
  int32_t DeviceNumber = 0;  // -1: the default device
};

class TWaveInTreiberDialog {
 public:
  bool Execute();
  int32_t DeviceNumber = 0;
};

// Made at the units' start in the first instance, freed at their end.
extern std::unique_ptr<TWaveOutTreiberDialog> WaveOutTreiberDialog;
extern std::unique_ptr<TWaveInTreiberDialog> WaveInTreiberDialog;
void InitUnit_WaveOutTreiber_DLG();
void FinalizeUnit_WaveOutTreiber_DLG();
void InitUnit_WaveInTreiber_DLG();
void FinalizeUnit_WaveInTreiber_DLG();
