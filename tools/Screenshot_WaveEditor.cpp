// The wave editor with a stereo file: a marked range, the locator, the level meter and the
// info panels; its settings pages, the two device choosers and the new-file dialog.
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "UiScreenshots.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveEditor_Properties_DLG.h"
#include "audio/forms/WaveTreiber_DLG.h"
#include "audio/forms/SetNewWaveSettings_DLG.h"
#include "audio/forms/WaveEditControl.h"
#include "foundation/Globale_Definitionen.h"
#include "ui/WaveAussteuerung_Component.h"

namespace {

// Ten seconds of two beating tones, louder towards the end; left and right differ.
std::string WriteSampleStereoFile(const std::string& folder) {
  // Writes a 16-bit stereo PCM file by hand: a 44-byte header, then the samples in one block.
  // Returns the path, so the caller can open the file at once.
  const std::string name = folder + "/Sample.wav";
  constexpr int32_t rate = 44100;
  constexpr int32_t frames = 10 * rate;
  std::FILE* out = std::fopen(name.c_str(), "wb");
  // Writes the low n bytes of v, lowest first, as WAV headers need: put(44100, 4) gives 44 AC 00
  // 00 in hex.
  const auto put = [out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) std::fputc(int(v >> (8 * i)) & 0xFF, out);
  };
  std::fputs("RIFF", out);
  // The RIFF size counts all that follows this field: 36 header bytes plus 441000 frames of 4
  // bytes, 1764036 in all. Changing the sample format means changing the 4 here, in the byte rate,
  // the block size, the data size and the fwrite below.
  put(36 + frames * 4, 4);
  std::fputs("WAVEfmt ", out);
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(rate, 4);
  put(rate * 4, 4);
  put(4, 2);
  put(16, 2);
  std::fputs("data", out);
  put(frames * 4, 4);
  std::vector<int16_t> block(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    // Rises from 0.2 to 0.9 over the ten seconds, so the peak stays below 27000 and fits an
    // int16_t.
    const double envelope = 0.2 + 0.7 * t / 10.0;
    // Swings between 0 and 1; the right channel uses 1 - beat, so one side is loud while the other
    // is quiet.
    const double beat = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t);
    block[size_t(i) * 2] = int16_t(30000 * envelope * beat * std::sin(2 * M_PI * 220 * t));
    block[size_t(i) * 2 + 1] = int16_t(30000 * envelope * (1 - beat) * std::sin(2 * M_PI * 330 * t));
  }
  std::fwrite(block.data(), 4, size_t(frames), out);
  std::fclose(out);
  return name;
}

// One folder for the whole run, made at the first call and removed with its contents when the
// process ends.
QTemporaryDir& SampleFolder() {
  static QTemporaryDir folder;
  return folder;
}

// The null and WAV-file devices, so the choosers have devices to list.
void ProvideSampleDevices() {
  static std::unique_ptr<TDirectSoundManager> sound;
  // The manager is built once and kept, so both device choosers share it.
  if (sound) return;
  platform::TSoundDeviceOptions options;
  options.UseSoundCards = false;
  options.WavFile = SampleFolder().filePath("output.wav").toStdString();
  options.WavInputFile = SampleFolder().filePath("input.wav").toStdString();
  sound = std::make_unique<TDirectSoundManager>(options);
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleWaveEditor() {
  QTemporaryDir& folder = SampleFolder();
  InitGlobaleDefinitionen();
  TempPath = folder.path().toStdString();
  auto editor = std::make_unique<TFormWaveEditor>();
  editor->resize(900, 420);
  editor->OpenFileSheet(WriteSampleStereoFile(folder.path().toStdString()));
  // Positions are in samples: the range runs from 132300 to 220500 and the locator stands at
  // 264600. Without an active control the editor is shown unmarked.
  if (TWaveEditControl* c = editor->ActiveControl()) {
    c->SetMarkedSampleStart(3 * 44100);
    c->SetMarkedSampleStop(5 * 44100);
    c->SetLocator(6 * 44100);
  }
  editor->show();
  editor->LevelMeter()->SetLevels(24000, 15000);
  editor->IdleUpdate(nullptr, 1000000);
  return editor;
}

std::unique_ptr<QWidget> MakeSampleNewWaveFile() {
  auto form = std::make_unique<TForm_SetNewWaveSettingsDialog>();
  form->Prepare(2, 48000);
  return form;
}

std::unique_ptr<QWidget> MakeSampleWaveEditorSettings(int page) {
  // The form works for the editor and goes with it.
  std::unique_ptr<QWidget> editor = MakeSampleWaveEditor();
  SetWaveClipboardFileName("");  // the default name in the settings folder
  auto* form = new TForm_WaveEditor_PropertiesDialog(*static_cast<TFormWaveEditor*>(editor.get()));
  form->FormShow();
  form->PageControl->setCurrentIndex(page);
  editor->hide();
  // Ownership passes from the unique_ptr to the form, which deletes the editor as its child.
  // Qt::Window keeps it a separate window instead of embedding it in the form.
  editor.release()->setParent(form, Qt::Window);
  return std::unique_ptr<QWidget>(form);
}

std::unique_ptr<QWidget> MakeSampleWaveOutDevices() {
  ProvideSampleDevices();
  // Static, so the variable handed to the form still exists after this function returns.
  static int32_t device = 0;
  auto form = std::make_unique<TForm_WaveOutTreiberDialog>(device);
  form->FormShow();
  return form;
}

std::unique_ptr<QWidget> MakeSampleWaveInDevices() {
  ProvideSampleDevices();
  static int32_t device = -1;
  auto form = std::make_unique<TForm_WaveInTreiberDialog>(device);
  form->FormShow();
  return form;
}
