/*
 * Asks for the channel count and sample rate of a new wave file and hands the answer on through a
 * callback. InstallNewWaveFormatQuery registers a function that copies the proposed values into
 * TSetNewWaveSettingsDialog, whose Execute presets the form, waits for OK and reads the checked
 * buttons back. On Cancel the values stay as they were and the callback returns false.
 */
#include "audio/forms/SetNewWaveSettings_DLG.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "audio/WaveDatei.h"

TForm_SetNewWaveSettingsDialog::TForm_SetNewWaveSettingsDialog(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_SetNewWaveSettingsDialog");
  setWindowTitle("new Wave-file properties");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  layout->addLayout(groups);
  auto* tracks = new QGroupBox("Tracks", this);
  tracks->setObjectName("RadioGroup_Tracks");
  auto* trackLayout = new QVBoxLayout(tracks);
  auto* trackGroup = new QButtonGroup(tracks);
  // The order counts: Prepare and ChosenChannels take index 0 as one channel and index 1 as two.
  const char* trackNames[] = {"Mono", "Stereo"};
  for (size_t i = 0; i < RadioGroup_Tracks.size(); ++i) {
    RadioGroup_Tracks[i] = new QRadioButton(trackNames[i], tracks);
    trackGroup->addButton(RadioGroup_Tracks[i]);
    trackLayout->addWidget(RadioGroup_Tracks[i]);
  }
  trackLayout->addStretch(1);
  groups->addWidget(tracks);
  auto* rates = new QGroupBox("Samplerate", this);
  rates->setObjectName("RadioGroup_Samplerate");
  auto* rateLayout = new QVBoxLayout(rates);
  auto* rateGroup = new QButtonGroup(rates);
  for (size_t i = 0; i < RadioGroup_Samplerate.size(); ++i) {
    // The label comes from SampleRates, so button i stands for SampleRates[i]; Prepare and
    // ChosenSampleRate rely on this match.
    RadioGroup_Samplerate[i] = new QRadioButton(QString::number(SampleRates[i]), rates);
    rateGroup->addButton(RadioGroup_Samplerate[i]);
    rateLayout->addWidget(RadioGroup_Samplerate[i]);
  }
  groups->addWidget(rates);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_OK = new QPushButton("OK", this);
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton("Cancel", this);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  layout->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { reject(); });
  // No rate matches 0, so this checks Stereo and 44100 and gives both groups a checked button from
  // the start.
  Prepare(0, 0);
}

void TForm_SetNewWaveSettingsDialog::Prepare(int32_t channels, int32_t sampleRate) {
  // Only exactly 1 selects Mono; 0 or 6 selects Stereo.
  RadioGroup_Tracks[channels == 1 ? 0 : 1]->setChecked(true);
  size_t rate = 1;  // 44100
  // 22050 ends at index 3, while 96000 matches nothing and stays at index 1.
  for (size_t i = 0; i < SampleRates.size(); ++i)
    if (SampleRates[i] == sampleRate) rate = i;
  RadioGroup_Samplerate[rate]->setChecked(true);
}

int32_t TForm_SetNewWaveSettingsDialog::ChosenChannels() const { return RadioGroup_Tracks[0]->isChecked() ? 1 : 2; }

int32_t TForm_SetNewWaveSettingsDialog::ChosenSampleRate() const {
  for (size_t i = 0; i < SampleRates.size(); ++i)
    if (RadioGroup_Samplerate[i]->isChecked()) return SampleRates[i];
  return 44100;
}

bool TSetNewWaveSettingsDialog::Execute() {
  TForm_SetNewWaveSettingsDialog form;
  form.Prepare(Channels, SampleRate);
  if (form.ShowModal() != mrOk) return false;
  Channels = form.ChosenChannels();
  SampleRate = form.ChosenSampleRate();
  return true;
}

void InstallNewWaveFormatQuery() {
  // Captures nothing and builds a new dialog for each question, so it can stay registered until
  // RemoveNewWaveFormatQuery replaces it with null.
  SetNewWaveFormatQuery([](int32_t& channels, int32_t& sampleRate) {
    TSetNewWaveSettingsDialog dialog;
    dialog.Channels = channels;
    dialog.SampleRate = sampleRate;
    if (!dialog.Execute()) return false;
    channels = dialog.Channels;
    sampleRate = dialog.SampleRate;
    return true;
  });
}

void RemoveNewWaveFormatQuery() { SetNewWaveFormatQuery(nullptr); }
