// The "Audio / Video export..." dialog offscreen: its first opening, the limits of its
// edits, the size alignment, the audio-only techniques, and both choosers of "AVI (1.0)".
#include "export/forms/TrackbounceToAVI_DLG.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <fstream>

#include "audio/WaveMixerTestSupport.h"
#include "export/KEL_ExportDialogSettings.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "media/KEL_FilterCategories.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "tests/support/MesaRendererSupport.h"
#include "ui/MOX_WindowServices.h"

#include "SizedOutputWindow.h"

namespace {

class ExportDialogTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the temporary environment is already in place
  // when the global definitions are set up, and the registered window already exists.
  ExportDialogTest() {
    InitGlobaleDefinitionen();
    SetMOXOutputWindow(&output);
  }
  ~ExportDialogTest() override {
    // The dialog goes first, while the output window and the global definitions still stand. Left
    // to the members' own destruction it would go after both.
    form.reset();
    SetMOXOutputWindow(nullptr);
    FinalizeGlobaleDefinitionen();
  }
  // The reference is valid until form is reset or opened again. Assigning over an open dialog
  // would build the new one before the old one is destroyed, so tests that open twice reset first.
  TForm_TrackbounceToAVI_DLG& Open() {
    form = std::make_unique<TForm_TrackbounceToAVI_DLG>(mixer.mixer.get());
    form->InitializeForm();
    return *form;
  }
  // Sets the divisor and the text first and calls AssignVideoSize last, so that one call sees
  // both. Needs an open dialog.
  void SetSize(const char* text, int divisorIndex) {
    form->ComboBox_SizeAlignValue->setCurrentIndex(divisorIndex);
    form->ComboBox_VideoSize->setEditText(text);
    form->AssignVideoSize(nullptr);
  }
  TTempEnvironment env;
  audiotest::TMixerFixture mixer;
  TSizedOutputWindow output{QSize(1366, 768)};
  // Declared after the mixer, whose raw pointer the dialog was given, so it can never outlive it.
  std::unique_ptr<TForm_TrackbounceToAVI_DLG> form;
};

TEST_F(ExportDialogTest, FirstOpeningWithoutSettings) {
  // A block size set before opening shows that the dialog takes its audio buffer size from the
  // mixer: 120 here is "120" in the edit below.
  mixer.mixer->SetBlockSizeMS(120);
  TForm_TrackbounceToAVI_DLG& f = Open();
  EXPECT_TRUE(f.Button_Teqnique_DS_AVI->isChecked());
  EXPECT_EQ(f.Technique(), TKEL_ExportTechnique::AVI20);
  EXPECT_EQ(f.ComboBox_SourceFormat->currentText(), "YUY2");
  EXPECT_EQ(f.MouseUpDownEdit_Framerate->text(), "30.00");
  EXPECT_TRUE(f.CheckBox_AlignVideoSize->isChecked());
  EXPECT_EQ(f.ComboBox_SizeAlignValue->currentText(), "16");
  EXPECT_TRUE(f.CheckBox_IncludeVideo->isChecked());
  EXPECT_TRUE(f.CheckBox_IncludeAudio->isChecked());
  EXPECT_EQ(f.MouseUpDownEdit_AudioBufferSize->text(), "120");
  EXPECT_EQ(f.Edit_AVI_Filename->text().toStdString(), (ExportPath / "untitled lumaGRID Video.avi").string());
  EXPECT_EQ(f.Button_OK->text(), "GO...");
  EXPECT_EQ(f.Button_CANCEL->text(), "EXIT");
  EXPECT_FALSE(f.Button_VideoCodecProperties->isEnabled()) << "no property pages";
  EXPECT_TRUE(IsMOXBusy()) << "counted while open";
  // The busy count belongs to the dialog's lifetime, so destroying it is enough to give the count
  // back.
  form.reset();
  EXPECT_FALSE(IsMOXBusy());
}

TEST_F(ExportDialogTest, TheFrameRateIsLimited) {
  // A stored value passes the same limit as a typed one: 250 opens as 100.00.
  WriteGlobalFloat(TKEL_ExportDialogSettings::Section, "FPS", 250);
  TForm_TrackbounceToAVI_DLG& f = Open();
  EXPECT_EQ(f.MouseUpDownEdit_Framerate->text(), "100.00");
  // The rows share one dialog, so each starts from what the row before left. "abc" is no number
  // and comes after 500, when 100.00 is already in place.
  const struct {
    const char *Typed, *Shown;
  } cases[] = {{"0.001", "0.10"}, {"29.97", "29.97"}, {"500", "100.00"}, {"abc", "100.00"}};
  for (const auto& c : cases) {
    f.MouseUpDownEdit_Framerate->setText(c.Typed);
    // Setting the text from code does not count as finished editing in Qt, so the handler is
    // called directly.
    f.FramerateChanged();
    EXPECT_EQ(f.MouseUpDownEdit_Framerate->text(), c.Shown) << c.Typed;
  }
}

TEST_F(ExportDialogTest, SizesAreAlignedAndAutoIsTheOutputWindowsSize) {
  Open();
  // Sizes are rounded down, each side by itself. At index 3, 1366 becomes 85 * 16 = 1360 and 360
  // becomes 22 * 16 = 352, while 768 is a multiple already. Text after the numbers, such as
  // "(actual)", does not disturb the reading.
  const struct {
    const char* Text;
    int DivisorIndex, Width, Height;
  } cases[] = {{"1366x768", 3, 1360, 768}, {"1366x768", 4, 1344, 768}, {"640 x 360 (actual)", 3, 640, 352}};
  for (const auto& c : cases) {
    SetSize(c.Text, c.DivisorIndex);
    EXPECT_EQ(form->VideoWidth(), c.Width) << c.Text;
    EXPECT_EQ(form->VideoHeight(), c.Height) << c.Text;
  }
  form.reset();
  WriteGlobalString(TKEL_ExportDialogSettings::Section, "VideoSize", "auto");
  // Alignment is off so that the window's height comes through unchanged; aligned to 16, 450 would
  // become 448.
  WriteGlobalBool(TKEL_ExportDialogSettings::Section, "VideoAlignSize", false);
  // "auto" is resolved as the dialog opens, so the window gets its size before that.
  output.size = QSize(800, 450);
  Open();
  EXPECT_EQ(form->ComboBox_VideoSize->currentText(), "800x450");
  EXPECT_EQ(form->VideoWidth(), 800);
}

TEST_F(ExportDialogTest, AudioOnlyTechniquesDisableVideo) {
  TForm_TrackbounceToAVI_DLG& f = Open();
  for (QPushButton* b : {f.Button_Teqnique_DS_WMA, f.Button_Teqnique_DS_MP3, f.Button_Teqnique_DS_WAV}) {
    SCOPED_TRACE(b->text().toStdString());
    b->click();
    EXPECT_FALSE(f.CheckBox_IncludeVideo->isEnabled());
    EXPECT_FALSE(f.RunSettings().Writer.VideoAllowed) << "its setting ignored";
    // Video is already out for these techniques, so unticking audio leaves no stream at all. The
    // second click ticks it again, and the next technique starts with audio on.
    f.CheckBox_IncludeAudio->click();
    EXPECT_FALSE(f.Button_OK->isEnabled()) << "nothing to export";
    f.CheckBox_IncludeAudio->click();
    EXPECT_TRUE(f.Button_OK->isEnabled());
  }
  // Coming from WAV, the last of the loop, this shows that video is given back, and that the
  // file's extension and the muxer group follow the technique.
  f.Button_Teqnique_DS_MPG->click();
  EXPECT_TRUE(f.CheckBox_IncludeVideo->isEnabled());
  EXPECT_TRUE(f.Edit_AVI_Filename->text().endsWith(".mpg"));
  EXPECT_TRUE(f.Group_MuxerAndFileSink->isVisibleTo(&f));
}

// The choosers answer as the user did; a cancel gives false.
TEST_F(ExportDialogTest, TheChoosersOfAVI10) {
  TForm_TrackbounceToAVI_DLG& f = Open();
  // Must be called before the chooser is opened: the chooser blocks its caller, and the zero timer
  // fires inside the chooser's own event loop. The answer and the pick are captured by value
  // because the timer runs after this lambda has returned. An empty pick leaves the list at the
  // entry the chooser preselected.
  const auto answer = [&](bool ok, const QString& pick) {
    QTimer::singleShot(0, [&f, ok, pick] {
      ASSERT_NE(f.OpenChooser, nullptr);
      auto* list = f.OpenChooser->findChild<QComboBox*>("ComboBox_Choice");
      if (!pick.isEmpty()) list->setCurrentIndex(list->findText(pick, Qt::MatchStartsWith));
      ok ? f.OpenChooser->accept() : f.OpenChooser->reject();
    });
  };
  TKEL_AVICompressOptions options;
  answer(true, "mjpeg");
  ASSERT_TRUE(f.ChooseVideoCompression(options));
  // A FourCC holds its first letter in the lowest byte, so the hexadecimal digits read backwards:
  // 4D is M, 4A is J.
  EXPECT_EQ(options.fccHandler, 0x47504A4Du) << "MJPG";
  answer(false, "");
  EXPECT_FALSE(f.ChooseVideoCompression(options));
  // 16-bit stereo PCM: 2 channels of 2 bytes make a block of 4, and 44100 * 4 = 176400 bytes a
  // second.
  const TKEL_WaveFormatEx pcm{1, 2, 44100, 176400, 4, 16, 0};
  TKEL_WaveFormatEx chosen{};
  answer(true, "libmp3lame 192");
  ASSERT_TRUE(f.ChooseAudioFormat(pcm, chosen));
  // 85 is the wave format tag of MP3, and 192 kbit/s are 192000 / 8 = 24000 bytes a second.
  EXPECT_EQ(chosen.wFormatTag, 85);
  EXPECT_EQ(chosen.nAvgBytesPerSec, 24000u);
  // The stored name is preselected next time.
  answer(true, "");
  ASSERT_TRUE(f.ChooseAudioFormat(pcm, chosen));
  EXPECT_EQ(chosen.wFormatTag, 85);
  answer(false, "");
  EXPECT_FALSE(f.ChooseAudioFormat(pcm, chosen));
}

// An encoder's output capabilities make the stream-configuration list; a stored index beyond
// it is not applied.
TEST_F(ExportDialogTest, StreamConfigurationsOfTheChosenEncoder) {
  WriteGlobalInteger(TKEL_ExportDialogSettings::Section, "Teqnique", 4);
  WriteGlobalInteger(TKEL_ExportDialogSettings::Section, "AudioStreamConfigIndex", 10000);
  TForm_TrackbounceToAVI_DLG& f = Open();
  EXPECT_FALSE(f.Panel_DS_AudioStreamConfig->isVisibleTo(&f)) << "no encoder: no list";
  // The entries start with a space, and the space after the name keeps longer codec names with the
  // same beginning from matching.
  const int mp2 = f.ComboBox_DS_AudioCodec->findText(" mp2 ", Qt::MatchStartsWith);
  // findText gives -1 for a missing entry and row 0 stands for no encoder, so only a row above 0
  // will do.
  ASSERT_GT(mp2, 0);
  f.ComboBox_DS_AudioCodec->setCurrentIndex(mp2);
  ASSERT_TRUE(f.Panel_DS_AudioStreamConfig->isVisibleTo(&f));
  EXPECT_GT(f.ComboBox_DS_AudioStreamConfig->count(), 2);
  f.ComboBox_DS_AudioStreamConfig->setCurrentIndex(2);
  const TKEL_ExportSettings w = f.RunSettings().Writer;
  EXPECT_EQ(w.AudioStreamConfigCount, f.ComboBox_DS_AudioStreamConfig->count());
  // The writer is given the entry's item data, not its row in the list.
  EXPECT_EQ(w.AudioStreamConfigObject, f.ComboBox_DS_AudioStreamConfig->itemData(2).toInt());
  form.reset();
  // With the encoder's row stored too, the second opening has a list to which the stored
  // configuration index could apply; the first opening had none.
  WriteGlobalInteger(TKEL_ExportDialogSettings::Section, "Audio_Used_MPG_Codec", mp2);
  Open();
  EXPECT_LT(form->ComboBox_DS_AudioStreamConfig->currentIndex(), form->ComboBox_DS_AudioStreamConfig->count());
  EXPECT_EQ(form->ComboBox_DS_AudioStreamConfig->currentIndex(), 0) << "10000 is beyond the list";
}

// The configurations are read from the encoder connected to the source as the export gives
// it: the video entries carry the export's size, not the encoder's own input.
TEST_F(ExportDialogTest, VideoStreamConfigurationsCarryTheExportsSize) {
  WriteGlobalInteger(TKEL_ExportDialogSettings::Section, "Teqnique", 4);
  TForm_TrackbounceToAVI_DLG& f = Open();
  // Set before the encoder is chosen, since that choice fills the list. Both sides are multiples
  // of 16 (20 and 15 times), so alignment leaves them alone.
  SetSize("320x240", 3);
  const int mpeg2 = f.ComboBox_DS_VideoCodec->findText(" mpeg2video ", Qt::MatchStartsWith);
  ASSERT_GT(mpeg2, 0);
  f.ComboBox_DS_VideoCodec->setCurrentIndex(mpeg2);
  ASSERT_TRUE(f.Panel_DS_VideoStreamConfig->isVisibleTo(&f));
  // Also keeps the loop below from passing on an empty list.
  ASSERT_GT(f.ComboBox_DS_VideoStreamConfig->count(), 1);
  for (int i = 0; i < f.ComboBox_DS_VideoStreamConfig->count(); ++i)
    EXPECT_TRUE(f.ComboBox_DS_VideoStreamConfig->itemText(i).contains(" 320x240,"))
        << f.ComboBox_DS_VideoStreamConfig->itemText(i).toStdString();
}

// Escape on the dialog during a run asks; answered No, the run does not ask about that
// press again (it reads the key as pressed since its last read).
TEST_F(ExportDialogTest, EscapeOnTheDialogAsksOncePerPress) {
  TCapturedDialogs dialogs;
  dialogs.messageAnswer = IDNO;
  // The captured dialogs are a local object, so the earlier service has to be back in place before
  // this test returns.
  IUserDialogs* saved = SetUserDialogs(&dialogs);
  const bool wasActive = ApplicationIsActive.exchange(true);
  TForm_TrackbounceToAVI_DLG& f = Open();
  TKEL_ExportRunSettings s = f.RunSettings();
  s.Writer.FileName = (env.Root() / "esc.avi").string();
  s.AreaTo = 20000000;
  // No renderer draws: the run waits for the first frame, reading the tick meanwhile.
  uint32_t ticks = 0;
  // The clock is the number of its own readings. At the 5th, a press and a release are delivered
  // synchronously, so the question is asked and answered inside that reading. The 45 readings that
  // follow give a second question time to appear, and the 50th ends a run that would otherwise
  // wait for its first frame.
  f.Run().Tick = [&f, &ticks] {
    if (++ticks == 5)
      for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&f, &key);
      }
    if (ticks == 50) f.Run().RequestBreak();
    return ticks;
  };
  // The break comes from RequestBreak, since the question itself was answered No.
  EXPECT_EQ(f.Run().Run(s), TKEL_ExportRunResult::UserBreak);
  ApplicationIsActive = wasActive;
  SetUserDialogs(saved);
  const std::vector<std::string> asked{"ESC pressed|Do you want to cancel the trackbouncing?"};
  EXPECT_EQ(dialogs.messages, asked);
}

// Quality and key frames only for a video encoder, which has compression settings.
TEST_F(ExportDialogTest, TheCompressionEditsFollowTheVideoEncoder) {
  WriteGlobalInteger(TKEL_ExportDialogSettings::Section, "Teqnique", 4);
  TForm_TrackbounceToAVI_DLG& f = Open();
  const int mpeg2 = f.ComboBox_DS_VideoCodec->findText(" mpeg2video ", Qt::MatchStartsWith);
  ASSERT_GT(mpeg2, 0);
  // Going back to row 0 shows that the panel is hidden again as well as shown.
  for (const auto& [index, shown] : {std::pair{0, false}, {mpeg2, true}, {0, false}}) {
    f.ComboBox_DS_VideoCodec->setCurrentIndex(index);
    EXPECT_EQ(f.Panel_AMVideoCompression->isVisibleTo(&f), shown) << f.ComboBox_DS_VideoCodec->currentText().toStdString();
  }
}

// A muxer with two inputs takes the streams as they come: the encoder choices are disabled,
// and enabled again for one with a single input (our own multiplexers start with one).
TEST_F(ExportDialogTest, AMuxerWithSeveralInputsDisablesTheEncoders) {
  class TInput : public TKEL_Pin {
   public:
    using TKEL_Pin::TKEL_Pin;
    // Accepts every media type, so the number of inputs is all that sets this muxer apart.
    HRESULT CheckMediaType(const TKEL_MediaType&) override { return S_OK; }
  };
  class TTwoInputMuxer : public TKEL_BaseFilter {
   public:
    explicit TTwoInputMuxer(const TGUID& clsid) : TKEL_BaseFilter("Two-input multiplexer", clsid) {
      for (const char* name : {"Video", "Audio"}) AddPin(std::make_unique<TInput>(this, name, TKEL_PinDirection::Input));
    }
  };
  const TGUID clsid = GUIDFromText("{65656565-2222-3333-4444-555555555555}");
  // Registered for the whole process and before the dialog opens, hence the removal at the end of
  // the test. The factory keeps its own copy of the class id.
  RegisterOwnFilterFactory({"Two-input multiplexer", clsid, 0x200000,
                            [clsid] { return std::shared_ptr<TKEL_BaseFilter>(std::make_shared<TTwoInputMuxer>(clsid)); }});
  WriteGlobalInteger(TKEL_ExportDialogSettings::Section, "Teqnique", 4);
  TForm_TrackbounceToAVI_DLG& f = Open();
  const TKEL_FilterCategory& legacy = GetFilterCategory(TKEL_FilterCategoryKind::LegacyFilter);
  // The first entry whose data is not negative is one that names a muxer object.
  int single = -1;
  for (int i = 0; i < f.ComboBox_MuxerList->count() && single < 0; ++i)
    if (f.ComboBox_MuxerList->itemData(i).toInt() >= 0) single = i;
  ASSERT_GE(single, 0) << "a multiplexer of our own";
  f.ComboBox_MuxerList->addItem("Two-input multiplexer", legacy.ListObject(legacy.IndexOfCLSID(clsid)));
  // The two-input muxer, just appended as the last row, comes first, so the second step has
  // disabled controls to enable again.
  for (const auto& [index, enabled] : {std::pair{f.ComboBox_MuxerList->count() - 1, false}, {single, true}}) {
    SCOPED_TRACE(f.ComboBox_MuxerList->itemText(index).toStdString());
    f.ComboBox_MuxerList->setCurrentIndex(index);
    for (QWidget* w : std::initializer_list<QWidget*>{f.ComboBox_DS_VideoCodec, f.ComboBox_DS_AudioCodec, f.Panel_DS_VideoCodec,
                                                      f.Panel_DS_AudioCodec, f.Panel_DS_VideoStreamConfig, f.Panel_DS_AudioStreamConfig})
      EXPECT_EQ(w->isEnabled(), enabled) << w->objectName().toStdString();
    // While the encoders are disabled, the writer gets no encoder object, whatever the list shows;
    // otherwise it gets one exactly when the chosen row has one.
    EXPECT_EQ(f.RunSettings().Writer.VideoEncoderObject >= 0, enabled && f.ComboBox_DS_VideoCodec->currentData().toInt() >= 0);
  }
  UnregisterOwnFilterFactory(clsid);
}

// The program's way in (its peer calls the controller): the dialog opens on the engine's
// mixer, once at a time, and again after it was closed.
TEST_F(ExportDialogTest, TheControllerOpensOneDialogAtATime) {
  TEngineOutputManagers managers;
  // The engine takes over the fixture's mixer, which leaves mixer.mixer empty, so Open() is of no
  // use in this test from here on.
  managers.WaveMixer = std::move(mixer.mixer);
  TGlobalMediaManager engine(false, std::move(managers), false);
  GlobalMediaManager = &engine;
  InitUnit_TrackbounceToAVI_DLG();
  ASSERT_NE(TrackbounceToAVIDialog, nullptr);
  for (int opening = 0; opening < 2; ++opening) {
    ASSERT_TRUE(TrackbounceToAVIDialog->Execute());
    TForm_TrackbounceToAVI_DLG* open = TrackbounceToAVIDialog->Form;
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    EXPECT_FALSE(TrackbounceToAVIDialog->Execute()) << "one at a time";
    EXPECT_EQ(TrackbounceToAVIDialog->Form, open);
    open->close();
    // Closing only schedules the deletion, and no event loop runs here to carry it out. Delivering
    // it by hand is what clears Form and lets the second round open a new dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TrackbounceToAVIDialog->Form, nullptr);
  }
  FinalizeUnit_TrackbounceToAVI_DLG();
  StartupManager_FinalizeUnit("TrackbounceToAVI_DLG");
  // The engine is a local object, so the global pointer is cleared before it goes out of scope.
  GlobalMediaManager = nullptr;
}

// At the program's start the temporaries that killed runs of an earlier process left go, in
// the export folder and beside the last file exported; other files stay.
TEST_F(ExportDialogTest, TheStartRemovesTheTemporariesOfKilledRuns) {
  const std::filesystem::path other = env.Dir("elsewhere");
  std::filesystem::create_directories(other);
  // The stored file name is how the second folder becomes known, so it is written before
  // InitUnit_TrackbounceToAVI_DLG does the clearing.
  WriteGlobalString(TKEL_ExportDialogSettings::Section, "FileName", (other / "last.mpg").string());
  const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // Name and extension both count: "show.avi" lacks the ".exporting" part, and
  // "notes.exporting.txt" has it but stays as well.
  const struct {
    std::filesystem::path File;
    bool Old, Stays;
  } files[] = {{ExportPath / "show.exporting.avi", true, false}, {other / "last.exporting.mpg", true, false},
               {ExportPath / "show.avi", true, true},           {ExportPath / "notes.exporting.txt", true, true}};
  for (const auto& f : files) {
    // The stream is a temporary, closed at the end of this statement, so the date set next is not
    // overwritten by a late write.
    std::ofstream(f.File) << "x";
    if (f.Old) std::filesystem::last_write_time(f.File, anHourAgo);
  }
  InitUnit_TrackbounceToAVI_DLG();
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(f.File), f.Stays) << f.File;
  FinalizeUnit_TrackbounceToAVI_DLG();
  StartupManager_FinalizeUnit("TrackbounceToAVI_DLG");
}

// "S" sizes the output window's client area, or the renderer's independent back buffer
// while the dialog has it on (it is on while the dialog is open).
TEST_F(ExportDialogTest, TheSizeGoesToTheBackBufferOrTheOutputWindow) {
  TForm_TrackbounceToAVI_DLG& f = Open();
  f.ComboBox_VideoSize->setEditText("800x600");
  f.Button_ActivateSize->click();
  EXPECT_EQ(output.size, QSize(800, 592)) << "no renderer: the window, aligned to 16";
  EXPECT_EQ(f.ComboBox_VideoSize->currentText(), "800x592");
  // This dialog was opened without a renderer; the part below needs one opened while a renderer
  // exists.
  form.reset();
  {
    TKEL_D3D_Renderer renderer(MesaRendererEnvironment(64, 48));
    TForm_TrackbounceToAVI_DLG& g = Open();
    EXPECT_TRUE(renderer.FIndependentBackbuffer);
    const QSize before = output.size;
    g.ComboBox_VideoSize->setEditText("640x360");
    g.Button_ActivateSize->click();
    EXPECT_EQ(renderer.FIndependentBackbufferWidth, 640);
    // 360 is aligned down to 22 * 16 = 352 here too, just as 600 became 592 for the window.
    EXPECT_EQ(renderer.FIndependentBackbufferHeight, 352);
    EXPECT_EQ(output.size, before) << "the window keeps its size";
    int32_t w = 0, h = 0;
    g.GetFrameSize(w, h);
    EXPECT_EQ(QSize(w, h), QSize(640, 352)) << "the run's frames are the back buffer's";
    g.close();
    EXPECT_FALSE(renderer.FIndependentBackbuffer) << "closing switches it off";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred deletion above has already destroyed the dialog, so the pointer is let go
    // without deleting it a second time. All of this happens while the renderer is still alive,
    // because closing the dialog changes its state.
    form.release();
  }
}

}  // namespace
