// The "Audio / Video export..." dialog before and during a run (the run's texts as it shows
// them half-way through a 10 s MPG export), and the two choosers of "AVI (1.0)".
#include <QComboBox>
#include <QLineEdit>

#include "UiScreenshots.h"
#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "export/forms/TrackbounceToAVI_DLG.h"

namespace {

// Fills the export dialog and its codec choosers with fixed sample values; no export is started
// here. SampleMixer keeps one sound manager and one mixer as statics, shared by the dialogs, with
// the manager declared first because the mixer takes its address and must be destroyed before it.
// SampleDialog enters the settings, and the running variant takes that same dialog and calls its
// display methods by hand.
TWaveMixer& SampleMixer() {
  static TDirectSoundManager sound([](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); });
  static TWaveMixer mixer(&sound, [] { return 0u; });
  return mixer;
}

std::unique_ptr<TForm_TrackbounceToAVI_DLG> SampleDialog() {
  auto form = std::make_unique<TForm_TrackbounceToAVI_DLG>(&SampleMixer());
  // Initialising comes first, so that nothing it sets can replace the sample values below.
  form->InitializeForm();
  form->Edit_AVI_Filename->setText("/home/show/Exports/Demo show.mpg");
  form->MouseUpDownEdit_Area_From->setText("0:00:00.000");
  form->MouseUpDownEdit_Area_To->setText("0:00:10.000");
  // The length is written separately and has to agree with the two times above.
  form->MouseUpDownEdit_Area_Length->setText("0:00:10.000");
  form->Button_Teqnique_DS_MPG->click();
  form->ComboBox_VideoSize->setEditText("640x360");
  form->MouseUpDownEdit_Framerate->setText("25.00");
  return form;
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleExportDialog() { return SampleDialog(); }

std::unique_ptr<QWidget> MakeSampleExportDialogRunning() {
  std::unique_ptr<TForm_TrackbounceToAVI_DLG> form = SampleDialog();
  TForm_TrackbounceToAVI_DLG& f = *form;
  f.EnableSettingControls(false);
  f.Button_OK->setEnabled(false);
  f.ShowCancelCaption("BREAK");
  // Progress is given in thousandths: 520 goes with the 52.0% in the text below.
  f.ShowProgress(1, 520);
  f.ShowProgress(2, 500);
  f.HighlightInfoLabel(2);
  f.ShowInfo(1, "  52.0%       Frame: 55\r\n  Position: 0:00:05.280\r\n\r\n  Bytes per frame: 16,932");
  // The numbers fit the settings: frame 125 at 25 frames per second is 5.000 s, half of 10 s, and
  // 640 x 360 x 2 bytes is 460,800.
  f.ShowInfo(2, "  50.0%       Frame: 125\r\n  Position: 0:00:05.000\r\n\r\n  Bytes per frame: 460,800");
  f.ShowCurrentAction("Getting video data...");
  f.SetStatusText("Time needed: 4.210\r\n...remaining: 4.210\r\n\r\nSpeed (FPS): 3e+01\r\nTotal Kbytes: 2,113\r\n\r\n"
                  "\r\nPress ESC to break...");
  return form;
}

std::unique_ptr<QWidget> MakeSampleExportVideoChooser() {
  TKEL_AVICompressOptions options;
  options.fccHandler = 0x47504A4D;  // MJPG
  options.KeyFrameEvery = 25;
  options.Quality = 8500;
  return NewVideoCodecChooser(nullptr, options);
}

std::unique_ptr<QWidget> MakeSampleExportAudioChooser() {
  return NewAudioCodecChooser(nullptr, 44100, "libmp3lame 192 kBit/s, Stereo");
}
