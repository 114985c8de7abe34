// The "WAVE export..." dialog: the methods a file offers, its settings kept between runs,
// and "OK" exporting the marked area (the whole project when the area is empty).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/Wave_Command.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/TrackbounceToWave_DLG.h"
#include "audio/forms/WaveEditControl.h"
#include "audio_forms/WaveTrackTestSupport.h"
#include "editor/MouseEditingSupport.h"

using namespace timelinetest;

namespace {

// Runs the export dialog from a timeline with real wave references to the file it writes. The
// fixture supplies the command classes, the wave file manager and an unmuted address 0, and makes
// the test timeline the engine's active one. Run opens the dialog modally and hands its form to a
// callback, which fills it in and has to close it by OK or reject, or Execute does not return.
// Afterwards the tests look at the written file, the remembered settings and the wave editor's
// sheet.
class TrackbounceDialogTest : public WaveTrackTimelineTest {
 protected:
  void SetUp() override {
    WaveTrackTimelineTest::SetUp();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor(),
                            &TTestBoxCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    engine_->SetActiveMehrSpurControl(control_);
    auto* mixer = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
    ASSERT_NE(mixer, nullptr);
    mixer->SetAddressMuted(0, false);
  }
  void TearDown() override {
    // Cleared before the base fixture takes the control down; the wave file manager stays until
    // that is done.
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    WaveTrackTimelineTest::TearDown();
    GlobalWaveDateiManager.reset();
  }
  std::string Wave(const std::string& name, int channels, double seconds) {
    audiotest::TWaveContent c;
    c.channels = uint16_t(channels);
    // The length is counted in frames at 44100 a second, so 0.5 s gives 22050.
    c.samples = audiotest::Sine(int32_t(seconds * 44100), channels, 441, 44100, 9000);
    return audiotest::WriteWave(env_.Dir("wave") / name, c).string();
  }
  // Runs the dialog; answer gets the form while it is open.
  bool Run(TTrackbounceToWaveDialog& dialog, int64_t from, int64_t to, std::function<void(TForm_TrackbounceToWave_Dialog&)> answer) {
    // Replaces the dialog's Settle step with one that returns at once.
    dialog.Settle = [](uint32_t) {};
    // Capturing by reference works because Execute blocks until the form is closed, so the
    // arguments are still alive when the shot fires. A failed ASSERT in here leaves only the
    // lambda, not the test.
    QTimer::singleShot(0, [&] {
      ASSERT_NE(dialog.Form, nullptr);
      answer(*dialog.Form);
    });
    // The last argument is the project's length, which takes the place of an empty area.
    return dialog.Execute(from, to, 3 * kSecond);
  }
};

TEST_F(TrackbounceDialogTest, OkExportsTheWholeProjectForAnEmptyAreaAndKeepsTheSettings) {
  auto* c = Add<TWaveReferenceCommand>(0, 0, 0);
  c->SetWaveFile(Wave("tone.wav", 2, 5));
  c->SetDuration(3 * kSecond);
  std::filesystem::create_directories(env_.Dir("out"));
  const std::string out = (env_.Dir("out") / "bounce.wav").string();
  {
    // The inner block ends this dialog before the next one is built, so the second has to find the
    // settings outside the first.
    TTrackbounceToWaveDialog dialog;
    // Start and stop are both 1 s, which makes the area empty. The export then covers 0 to 3 s, 3
    // * 44100 = 132300 frames, although the source file lasts 5 s.
    EXPECT_TRUE(Run(dialog, kSecond, kSecond, [&](TForm_TrackbounceToWave_Dialog& form) {
      form.Edit_WaveFile->setText(QString::fromStdString(out));
      // Called by hand after each change of the text, to bring the offered methods and the OK
      // button up to date.
      form.CheckFileName(false);
      EXPECT_TRUE(form.Button_OK->isEnabled());
      EXPECT_FALSE(form.Radio_Append->isEnabled()) << "a new file offers only itself";
      form.Check_Close->setChecked(true);
      form.Button_OK->click();
    }));
  }
  EXPECT_TRUE(dialogs_.messages.empty());
  TWaveDatei wave(nullptr);
  wave.Open(out);
  EXPECT_EQ(wave.GetSampleCount(), 3 * 44100);
  wave.Close();
  TTrackbounceToWaveDialog again;
  EXPECT_EQ(again.FileName, out);
  EXPECT_TRUE(again.CloseWaveFileAfterwards);
  EXPECT_EQ(again.MergeDataMethod, 0);
}

TEST_F(TrackbounceDialogTest, TheWaveEditorShowsTheWrittenFileWholeOrClosesIt) {
  auto* c = Add<TWaveReferenceCommand>(0, 0, 0);
  c->SetWaveFile(Wave("tone.wav", 2, 2));
  c->SetDuration(kSecond);
  // The target already exists with 22050 frames, so a count of 44100 later proves that it was
  // written anew and loaded again.
  const std::string out = Wave("bounce.wav", 2, 0.5);
  TFormWaveEditor editor(nullptr, GlobalWaveDateiManager.get());
  SetProgramWindow(TProgramWindowRole::WaveEditor, &editor);
  editor.OpenFileSheet(out);
  ASSERT_NE(editor.ActiveControl(), nullptr);
  // A marked range is set so that the test can see it disappear with the old content.
  editor.ActiveControl()->SetMarkedSampleStart(100);
  editor.ActiveControl()->SetMarkedSampleStop(200);
  dialogs_.messageAnswer = IDYES;
  // The round that keeps the sheet open must come first, since the other one closes it.
  for (bool close : {false, true}) {
    engine_->SetTransportState(TransportStop);  // as "WAVE export..." does
    TTrackbounceToWaveDialog dialog;
    EXPECT_TRUE(Run(dialog, 0, kSecond, [&](TForm_TrackbounceToWave_Dialog& form) {
      form.Edit_WaveFile->setText(QString::fromStdString(out));
      form.CheckFileName(false);
      // click() also emits clicked, which setChecked would not.
      form.Radio_New->click();
      form.Check_Close->setChecked(close);
      form.Button_OK->click();
    }));
    TWaveEditControl* shown = editor.ControlOfFile(out);
    if (close) {
      EXPECT_EQ(shown, nullptr) << "closed after the export";
    } else {
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->GetSampleCount(), 44100);
      EXPECT_EQ(shown->GetSampleBereich(), 44100) << "the whole new file";
      EXPECT_FALSE(shown->HasMarkedRange());
    }
  }
  // The registered editor is a local object, so it is taken out before it is destroyed.
  SetProgramWindow(TProgramWindowRole::WaveEditor, nullptr);
}

TEST_F(TrackbounceDialogTest, AFileOffersOnlyTheMethodsItCanTake) {
  // Two files that differ only in their channel count, so a method offered for one and not the
  // other depends on that alone.
  const std::string mono = Wave("mono.wav", 1, 2), stereo = Wave("stereo.wav", 2, 2);
  TTrackbounceToWaveDialog dialog;
  Run(dialog, 3 * kSecond, 4 * kSecond, [&](TForm_TrackbounceToWave_Dialog& form) {
    form.Edit_WaveFile->setText(QString::fromStdString(stereo));
    // An unavailable method is chosen on purpose: the check has to disable it and fall back to a
    // new file.
    form.SetMethod(TTrackbounceMethod::Overwrite);
    form.CheckFileName(false);
    EXPECT_TRUE(form.Radio_Append->isEnabled());
    EXPECT_FALSE(form.Radio_Overwrite->isEnabled()) << "2 s do not reach the area's start";
    EXPECT_EQ(form.Method(), TTrackbounceMethod::NewFile);
    form.Edit_WaveFile->setText(QString::fromStdString(mono));
    form.CheckFileName(false);
    EXPECT_FALSE(form.Radio_Append->isEnabled());
    form.Edit_WaveFile->setText("bounce.mp3");
    form.CheckFileName(false);
    EXPECT_FALSE(form.Button_OK->isEnabled());
    form.reject();
  });
}

}  // namespace
