// "GO..." of the export dialog with its lists chosen, for each technique with an encoder,
// muxer, stream configuration or Windows Media format other than the default: the file
// reads back with what was chosen, every frame of the marked second showing its number and
// the second's audio.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ExportDialogGo.h"
#include "tests/export/PrivateMount.h"

namespace {

using namespace exportgo;
using TDialog = TForm_TrackbounceToAVI_DLG;

struct TGoCase {
  const char* Name;
  QPushButton* TDialog::*Technique;
  const char* File;
  std::vector<std::pair<QComboBox* TDialog::*, const char*>> Picks;
  // "AVI (1.0)": the entries its two choosers are answered with.
  const char *VideoChoice, *AudioChoice;
  const char *VideoCodec, *AudioCodec;  // "" no video
  int SampleRate, Channels;
};

class ExportDialogGoTechniqueTest : public ExportDialogGoTest, public ::testing::WithParamInterface<TGoCase> {};

TEST_P(ExportDialogGoTechniqueTest, TheChosenFiltersWriteTheMarkedArea) {
  const TGoCase& c = GetParam();
  TDialog& d = *dialog_;
  Choose(d.*c.Technique, c.File);
  for (const auto& [combo, text] : c.Picks) ASSERT_TRUE(Pick(d.*combo, text)) << text << " in " << Entries(d.*combo);
  // The choosers of "AVI (1.0)" are answered as they come up.
  QTimer answer;
  answer.setInterval(0);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (!d.OpenChooser || !d.OpenChooser->isVisible()) return;
    const bool video = d.OpenChooser->windowTitle().contains("video");
    auto* list = d.OpenChooser->findChild<QComboBox*>("ComboBox_Choice");
    const char* choice = video ? c.VideoChoice : c.AudioChoice;
    if (!Pick(list, choice)) ADD_FAILURE() << choice << " in " << Entries(list);
    d.OpenChooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  answer.start();
  Go();
  answer.stop();
  ASSERT_NE(Status().find("\r\n\r\n FINISHED OK"), std::string::npos) << Status();
  const exportclips::TReadBack r = exportclips::ReadBack(File());
  ASSERT_TRUE(r.Opened) << File();
  EXPECT_EQ(r.VideoCodec, c.VideoCodec);
  if (*c.VideoCodec) {
    EXPECT_EQ(r.Width, 128);
    ASSERT_EQ(r.Frames, 26) << "1 s at 25 frames a second, both ends";
    for (int k = 0; k < r.Frames; ++k) EXPECT_EQ(r.Codes[size_t(k)], k) << "frame " << k;
  }
  EXPECT_EQ(r.AudioCodec, c.AudioCodec);
  EXPECT_EQ(r.SampleRate, c.SampleRate);
  EXPECT_EQ(r.Channels, c.Channels);
  // The second's samples, give or take the encoder's frames at either end.
  EXPECT_NEAR(double(r.AudioSamples), double(c.SampleRate), 0.1 * c.SampleRate);
  if (c.SampleRate == 44100 && c.Channels == 2) {
    EXPECT_LT(exportclips::BestLagRms(r.Audio, exportclips::Tone(0, 44100)), 600.0) << "the tone";
  }
}

// WAV shows "Include video" unticked (and disabled) and the video techniques the operator's
// choice again; the speed reads with one decimal; a run that fails before its loop shows none
// of the last run's bars and figures, and names its reason.
TEST_F(ExportDialogGoTest, TheStatusAndTheBarsTellTheRunAsItWent) {
  TDialog& d = *dialog_;
  Choose(d.Button_Teqnique_DS_WAV, "first.wav");
  EXPECT_FALSE(d.CheckBox_IncludeVideo->isChecked());
  EXPECT_FALSE(d.CheckBox_IncludeVideo->isEnabled());
  Go();
  ASSERT_NE(Status().find("\r\n\r\n FINISHED OK"), std::string::npos) << Status();
  std::smatch speed;
  const std::string status = Status();
  EXPECT_TRUE(std::regex_search(status, speed, std::regex("Speed \\(FPS\\): [0-9]+\\.[0-9]\r\n"))) << status;
  EXPECT_EQ(d.ProgressBar_Audio->value(), 1000);
  EXPECT_NE(d.Label_Audio_Infos->text().toStdString(), "");
  // A folder that is not there: the run fails as it starts its writer.
  Type(d.Edit_AVI_Filename, QString::fromStdString((env_.Dir("tmp") / "missing" / "second.wav").string()));
  Go();
  EXPECT_NE(Status().find("No such file or directory"), std::string::npos) << Status();
  EXPECT_EQ(Status().find("FINISHED OK"), std::string::npos) << Status();
  EXPECT_EQ(d.ProgressBar_Audio->value(), 0);
  EXPECT_EQ(d.Label_Audio_Infos->text().toStdString(), "");
  // The last run's bars again, then one that ends in its build: the video chooser cancelled.
  Choose(d.Button_Teqnique_DS_WAV, "third.wav");
  Go();
  ASSERT_EQ(d.ProgressBar_Audio->value(), 1000);
  Choose(d.Button_Teqnique_VfW, "fourth.avi");
  QTimer cancel;
  cancel.setInterval(0);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    if (d.OpenChooser && d.OpenChooser->isVisible())
      d.OpenChooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  cancel.start();
  Go();
  cancel.stop();
  EXPECT_EQ(Status().find("FINISHED OK"), std::string::npos) << Status();
  EXPECT_EQ(d.ProgressBar_Audio->value(), 0);
  EXPECT_EQ(d.ProgressBar_Video->value(), 0);
  EXPECT_EQ(d.Label_Audio_Infos->text().toStdString(), "");
  EXPECT_EQ(d.Label_Video_Infos->text().toStdString(), "Choose a video-codec...");
  d.Button_Teqnique_DS_AVI->click();
  EXPECT_TRUE(d.CheckBox_IncludeVideo->isChecked()) << "the operator's choice again";
  EXPECT_TRUE(d.CheckBox_IncludeVideo->isEnabled());
}

// "GO..." onto a disk that fills up, for WAV and AVI 2.0: the old file stays byte for byte,
// no temporary is left, and the status and the log name the reason and the file.
TEST_F(ExportDialogGoTest, AFullDiskKeepsTheOldFileAndSaysWhy) {
  namespace fs = std::filesystem;
  TDialog& d = *dialog_;
  mixer_->folder.dialogs.messageAnswer = IDYES;  // overwrite
  const std::string old = "the old file's bytes";
  int n = 0;
  for (const auto& [technique, name] : {std::pair{&TDialog::Button_Teqnique_DS_WAV, "full.wav"},
                                        std::pair{&TDialog::Button_Teqnique_DS_AVI, "full.avi"}}) {
    SCOPED_TRACE(name);
    const fs::path folder = env_.Dir("tmp") / ("small" + std::to_string(n++));
    fs::create_directories(folder);
    exportclips::TPrivateMount mount(folder, 16 * 1024);
    if (mount.Path().empty()) GTEST_SKIP() << "no private mount namespace here";
    const std::string file = (mount.Path() / name).string();
    std::ofstream(file, std::ios::binary) << old;
    Type(d.Edit_AVI_Filename, QString::fromStdString(file));
    (d.*technique)->click();
    mainwindowtest::Events().clear();
    Go();
    EXPECT_NE(Status().find("Writing " + file + " failed: No space left on device"), std::string::npos) << Status();
    EXPECT_EQ(Status().find("User-break!"), std::string::npos) << Status();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    EXPECT_FALSE(fs::exists(TKEL_ExportRun::TemporaryName(file)));
    const auto& log = mainwindowtest::Events();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
      return line.find("Writing " + file + " failed: No space left on device") != std::string::npos;
    })) << "in the log";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Techniques, ExportDialogGoTechniqueTest,
    ::testing::Values(
        TGoCase{"AVI10", &TDialog::Button_Teqnique_VfW, "vfw.avi", {}, "mjpeg", "libmp3lame 192", "mjpeg", "mp3", 44100, 2},
        TGoCase{"AVI20",
                &TDialog::Button_Teqnique_DS_AVI,
                "ds.avi",
                {{&TDialog::ComboBox_DS_VideoCodec, " mpeg4 MPEG-4 part 2"},
                 {&TDialog::ComboBox_DS_AudioCodec, " mp2 MP2"},
                 {&TDialog::ComboBox_DS_AudioStreamConfig, "(48000Hz, 1) @64000bps"}},
                "",
                "",
                "mpeg4",
                "mp2",
                48000,
                1},
        TGoCase{"MPG",
                &TDialog::Button_Teqnique_DS_MPG,
                "ds.mpg",
                {{&TDialog::ComboBox_MuxerList, "MPEG multiplexer"},
                 {&TDialog::ComboBox_DS_VideoCodec, " mpeg2video"},
                 {&TDialog::ComboBox_DS_AudioCodec, " mp2 MP2"}},
                "",
                "",
                "mpeg2video",
                "mp2",
                44100,
                2},
        TGoCase{"WMV",
                &TDialog::Button_Teqnique_DS_WMV,
                "ds.wmv",
                {{&TDialog::ComboBox_ASF_Video_Codec, "wmv1"}, {&TDialog::ComboBox_ASF_Audio_Codec, "wmav1 @ 48.000Hz"}},
                "",
                "",
                "wmv1",
                "wmav1",
                48000,
                2},
        TGoCase{"WMA",
                &TDialog::Button_Teqnique_DS_WMA,
                "ds.wma",
                {{&TDialog::ComboBox_ASF_Audio_Codec, "wmav1 @ 32.000Hz (2), 08.000bps"}},
                "",
                "",
                "",
                "wmav1",
                32000,
                2},
        TGoCase{"MP3",
                &TDialog::Button_Teqnique_DS_MP3,
                "ds.mp3",
                {{&TDialog::ComboBox_DS_AudioCodec, " libshine"},
                 {&TDialog::ComboBox_DS_AudioStreamConfig, "(48000Hz, 2) @128000bps"}},
                "",
                "",
                "",
                "mp3",
                48000,
                2},
        TGoCase{"WAV",
                &TDialog::Button_Teqnique_DS_WAV,
                "ds.wav",
                {{&TDialog::ComboBox_DS_AudioCodec, " libmp3lame"}},
                "",
                "",
                "",
                "mp3",
                44100,
                2}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
