// The filter configuration screens: the file-source frame on a generated clip (preferred
// and used entries, reset, update, the panels), the configuration frame and the dialog on a
// fake pair of capture devices of one name with three inputs and two formats ("None (-1)"
// kept as -1, integer-only size edits), and a video decoder chosen in the load-object
// editor's codec frame reaching the command on apply.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "LumaGRIDEditorTestSupport.h"
#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/forms/Form_StandardDLG_DSFilterConfigurator.h"
#include "media/forms/Frame_KEL_DSFilterConfiguration.h"
#include "tests/media/MediaClips.h"

using namespace lumagrideditortest;

namespace dsfilterconfigurationtest {

// Both devices carry the same name and differ in path alone, so a list or a configuration has to
// tell them apart by index: 0 is /dev/video0, 1 is /dev/video2.
std::vector<TKEL_CaptureDevice> FakeDevices() {
  TKEL_VideoStreamCaps yuyv;
  yuyv.FormatName = "YUYV";
  yuyv.MinOutputSize = {160, 120};
  yuyv.MaxOutputSize = {640, 480};
  yuyv.MinCroppingSize = yuyv.MinOutputSize;
  yuyv.MaxCroppingSize = yuyv.MaxOutputSize;
  yuyv.MinFrameInterval = 333333;
  yuyv.MaxFrameInterval = 1000000;
  // Copied once yuyv is filled in, so the minimum sizes and frame intervals agree. The name and
  // the maxima set below are what distinguish format 1 from format 0.
  TKEL_VideoStreamCaps mjpg = yuyv;
  mjpg.FormatName = "MJPG";
  mjpg.MaxOutputSize = mjpg.MaxCroppingSize = {1280, 720};
  return {{"/dev/video0", "Stage Cam", {"Composite", "S-Video", "Tuner"}, {yuyv, mjpg}},
          {"/dev/video2", "Stage Cam", {"Composite", "S-Video", "Tuner"}, {yuyv, mjpg}}};
}

QStringList Texts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

// Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
// hand after the index is set. Handlers therefore run even when the row was already the current
// one.
void Choose(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

class DSFilterConfigurationTest : public LumaGRIDEditorTest {
 protected:
  // The base fixture is set up first. Each test then gets the fake device list and its own freshly
  // generated clip in a temporary directory, which goes away with the fixture object.
  void SetUp() override {
    LumaGRIDEditorTest::SetUp();
    SetCaptureDevicesForTests(FakeDevices);
    clip_ = std::filesystem::path(dir_.path().toStdString()) / "clip.avi";
    MakeClip(clip_, TClipContent{});
  }
  // Undoes SetUp in reverse order, with the base last. The configurator unit is finalized after
  // each test, including those that do not call its InitUnit themselves.
  void TearDown() override {
    SetCaptureDevicesForTests(nullptr);
    FinalizeUnit_Form_StandardDLG_DSFilterConfigurator();
    LumaGRIDEditorTest::TearDown();
  }
  // A media object on the clip, analysed, with its video and audio streams chosen.
  std::unique_ptr<TKEL_StreamingMediaDataObject> Clip(bool video = true) {
    // The caller owns the result. The tests hand its raw pointer to a frame, so they declare the
    // media object before the frame and it is destroyed after it. Streams are chosen once the
    // analysis has run, and index -1 stands for no video.
    auto media = std::make_unique<TKEL_StreamingMediaDataObject>();
    media->SetSourceName(clip_.string());
    media->Analyse();
    media->SetVideoStreamIndex(video ? 0 : -1);
    media->SetAudioStreamIndex(0);
    return media;
  }
  QTemporaryDir dir_;
  std::filesystem::path clip_;
};

TEST_F(DSFilterConfigurationTest, TheFileSourceFrameListsPreferredAndUsedFiltersAndResetsThem) {
  auto media = Clip();
  TKEL_MediaInformator* info = media->GetInformator();
  TKEL_DSFilterID used;
  ASSERT_TRUE(info->GetUsedSourceFilterID(0, used));
  // Preferring the very filter the analysis used makes both entries name the same one. That is the
  // case in which the used entry is labelled "(=Pref)".
  info->PreferredSource.SetFilterName(used.Name);
  TFrame_KEL_DSFilterConfiguration_FileSource frame;
  frame.SetMediaDataObject(media.get());
  // A Qt widget without a parent starts out hidden, so this holds because the frame has been shown
  // explicitly by now.
  EXPECT_FALSE(frame.isHidden());
  QComboBox* source = frame.ComboBox_StreamingMediaFile_FilterSource;
  ASSERT_GE(source->count(), 3);
  EXPECT_EQ(Texts(source).mid(0, 3),
            (QStringList{QString::fromStdString("- Preferred: " + used.Name), "    (Reset Preferred filter)",
                         QString::fromStdString("- Used (=Pref): " + used.Name)}));
  // Row 2 is the used filter. Rows 0 and 1, the preferred filter and its reset entry, come before
  // it but are not selected.
  EXPECT_EQ(source->currentIndex(), 2);
  TKEL_DSFilterID video;
  ASSERT_TRUE(info->GetUsedVideoFilterID(0, video));
  QComboBox* decoders = frame.ComboBox_StreamingMediaFile_FilterVideo;
  EXPECT_EQ(decoders->itemText(0), QString::fromStdString("- Used: " + video.Name));
  // findText matches the whole text, so the "- Used: " entry in row 0 does not count. The plain
  // name has to be listed again further down, and a missing name would give -1.
  EXPECT_GE(decoders->findText(QString::fromStdString(video.Name)), 1);
  for (QPushButton* button : frame.CodecConfigButtons) EXPECT_FALSE(button->isEnabled());

  // "Reset" in the list empties the preferred source and the graph is built again.
  Choose(source, 1);
  EXPECT_FALSE(info->PreferredSource.NamesFilter());
  // Overwrites used with the filter recorded by the rebuilt graph, so the next check compares
  // against the new graph and not the first one. With no preferred entries left, the used entry
  // moves from row 2 to row 0.
  EXPECT_TRUE(info->GetUsedSourceFilterID(0, used));
  EXPECT_EQ(source->itemText(0), QString::fromStdString("- Used: " + used.Name));

  // The second audio list changes nothing.
  const int before = info->GetUsedAudioFilterCount();
  Choose(frame.ComboBox_StreamingMediaFile_FilterAudio_Second, frame.ComboBox_StreamingMediaFile_FilterAudio_Second->count() - 1);
  EXPECT_FALSE(info->PreferredAudioCodec.NamesFilter());
  EXPECT_EQ(info->GetUsedAudioFilterCount(), before);

  // "Update" marks for analysis and keeps the preferred filters; "Reset" clears four of them.
  info->PreferredVideoCodec.SetFilterName(video.Name);
  info->PreferredAdditionalVideoFilter.SetFilterName("filter:yadif");
  // The update drops the recorded filters at once, hence the count of 0 below, and leaves it to
  // the next analysis to record new ones.
  frame.Button_UpdateFilterConfig->click();
  EXPECT_TRUE(info->NeedsAnalysis.load());
  EXPECT_EQ(info->GetUsedVideoFilterCount(), 0);
  EXPECT_TRUE(info->PreferredVideoCodec.NamesFilter());
  frame.Button_ResetFilterConfig->click();
  EXPECT_FALSE(info->PreferredVideoCodec.NamesFilter());
  EXPECT_TRUE(info->PreferredAdditionalVideoFilter.NamesFilter());
}

TEST_F(DSFilterConfigurationTest, LiveSourcesHideTheFrameAndWithoutVideoItsDecodersGo) {
  auto media = Clip(false);
  TFrame_KEL_DSFilterConfiguration_FileSource frame;
  frame.SetMediaDataObject(media.get());
  EXPECT_TRUE(frame.Panel_VideoDecoders->isHidden());
  EXPECT_EQ(frame.ComboBox_StreamingMediaFile_FilterVideo->count(), 0);
  EXPECT_EQ(frame.ComboBox_StreamingMediaFile_FilterVideo_Second->count(), 0);
  EXPECT_FALSE(frame.Panel_AudioDecoders->isHidden());
  // The source type changes directly on the media object, so the frame is told to read it again
  // before its visibility is checked.
  media->SetSourceType(1);
  frame.Refresh();
  EXPECT_TRUE(frame.isHidden());
}

TEST_F(DSFilterConfigurationTest, TheConfigurationFrameStoresNoneAsMinusOneAndTakesIntegersOnly) {
  TKEL_DShowFilterConfiguration config(nullptr);
  config.SetCategoryName("Video input devices");
  config.SetFilterName("Stage Cam");
  // With two devices called "Stage Cam" the name is not enough, and index 1 picks the second one.
  config.SetFilterIndex(1);
  // Pins 0 to 2 are the three inputs of the fake device, so 3 is the first number after them,
  // shown as "Capture".
  config.SetPinIndex_PreferredVideoOut(3);
  config.SetMediaFormatIndex_PreferredVideoOut(1);
  config.SetPinIndex_PreferredVideoIn(kNoChoiceNumber);  // as older files hold it
  TFrame_KEL_DSFilterConfiguration frame;
  frame.SetConfiguration(&config);
  EXPECT_EQ(Texts(frame.ComboBox_Filter), (QStringList{"0.  Stage Cam", "1.  Stage Cam (1)"}));
  EXPECT_EQ(frame.ComboBox_Filter->currentIndex(), 1);
  EXPECT_EQ(Texts(frame.ComboBox_PreferredVideoInputPin), (QStringList{"None (-1)", "Composite", "S-Video", "Tuner"}));
  EXPECT_EQ(frame.ComboBox_PreferredVideoInputPin->currentIndex(), 0);
  EXPECT_EQ(frame.ComboBox_PreferredVideoOutputPin->currentText(), "Capture");
  // One row for "None (-1)" plus the two formats. A row is therefore the stored index plus one:
  // format 1, MJPG, sits in row 2 and gives the maximum of 1280x720 checked next.
  EXPECT_EQ(frame.ComboBox_PreferredVideoOutPin_MediaFormatIndex->count(), 3);
  EXPECT_EQ(frame.Label_VideoOutput_StreamConfig_OutputSizeMax->text(), "1280x720");

  Choose(frame.ComboBox_PreferredVideoInputPin, 3);
  // Row 3 minus the "None" row gives pin 2, and row 0 gives -1 in the same way.
  EXPECT_EQ(config.PinIndex_PreferredVideoIn, 2);
  Choose(frame.ComboBox_PreferredVideoInputPin, 0);
  EXPECT_EQ(config.PinIndex_PreferredVideoIn, -1);
  Choose(frame.ComboBox_PreferredVideoOutPin_MediaFormatIndex, 0);
  EXPECT_EQ(config.MediaFormatIndex_PreferredVideoOut, -1);
  config.SetFilterIndex(0);  // shown again
  frame.SetConfiguration(&config);
  EXPECT_EQ(frame.ComboBox_PreferredVideoInputPin->currentText(), "None (-1)");

  // Sizes: an integer is taken and fitted; other text cannot be typed and keeps the value.
  Choose(frame.ComboBox_PreferredVideoOutPin_MediaFormatIndex, 2);
  // Row 2 selected just before is MJPG, whose widths run from 160 to 1280, so the 320 entered
  // below needs no fitting.
  QLineEdit* width = frame.MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX;
  width->setText("320");
  // Called directly in place of moving the focus away, as setText alone does not leave the field.
  frame.MouseUpDownEdit_VideoOutput_StreamConfig_Exit();
  EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestX, 320);
  // validate takes its text and cursor by non-const reference, so both need variables. Invalid,
  // unlike Intermediate, makes a line edit refuse the keystroke.
  QString typed = "32a";
  int caret = 3;
  EXPECT_EQ(width->validator()->validate(typed, caret), QValidator::Invalid);
  // setText does not ask the validator, so the empty text does reach the exit handler, which has
  // to keep 320.
  width->setText("");
  frame.MouseUpDownEdit_VideoOutput_StreamConfig_Exit();
  EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestX, 320);
}

TEST_F(DSFilterConfigurationTest, TheDialogListsRepeatedNamesAndCancelKeepsTheConfiguration) {
  InitUnit_Form_StandardDLG_DSFilterConfigurator();
  TKEL_DShowFilterConfiguration config(nullptr);
  config.SetCategoryIndex(0);
  config.SetCategoryName("Video input devices");
  config.SetFilterIndex(0);
  config.SetFilterName("Stage Cam");
  // Executing the configurator blocks until the dialog closes, so the answer is queued beforehand
  // and runs in the dialog's event loop. The timer's lambda copies ok and act because this call
  // has returned by then.
  auto answer = [](bool ok, std::function<void(TForm_StandardDLG_DSFilterConfigurator&)> act) {
    QTimer::singleShot(0, [ok, act] {
      TForm_StandardDLG_DSFilterConfigurator* d = DSFilterConfiguratorDialog();
      ASSERT_NE(d, nullptr);
      act(*d);
      ok ? d->accept() : d->reject();
    });
  };
  QStringList listed;
  // Row 1 is chosen and then rejected, so an index that is still 0 afterwards shows that the
  // dialog does not write through to the configuration.
  answer(false, [&](TForm_StandardDLG_DSFilterConfigurator& d) {
    listed = Texts(d.ComboBox_Filter);
    Choose(d.ComboBox_Filter, 1);
  });
  EXPECT_FALSE(ExecuteDSFilterConfigurator(&config));
  EXPECT_EQ(listed, (QStringList{"0.  Stage Cam", "1.  Stage Cam (1)"}));
  EXPECT_EQ(config.FilterIndex, 0);
  answer(true, [&](TForm_StandardDLG_DSFilterConfigurator& d) {
    EXPECT_EQ(d.windowTitle(), "Select and configurate filter");
    EXPECT_FALSE(d.Button_Configurate_Filter->isEnabled());
    // The category comes first, since it decides what the filter list offers and thus what row 0
    // means.
    Choose(d.ComboBox_Category, 2);
    Choose(d.ComboBox_Filter, 0);
  });
  EXPECT_TRUE(ExecuteDSFilterConfigurator(&config));
  EXPECT_EQ(config.CategoryCLSID, CLSID_LegacyAmFilterCategory);
  EXPECT_EQ(config.FilterIndex, 0);
  EXPECT_FALSE(config.FilterName.empty());
}

TEST_F(DSFilterConfigurationTest, ADecoderChosenInTheCodecFrameReachesTheCommandOnApply) {
  TLumaGRIDObjectLoadObjectCommand* c = AddObject(7, 2 * kSecond, 6 * kSecond);
  c->SetStreamVideo(true);
  c->MediaData()->SetSourceName(clip_.string());
  c->MediaData()->Analyse();
  c->MediaData()->SetVideoStreamIndex(0);
  auto* d = Open<TForm_LumaGRIDObjectLoadObjectCommandEditor>(c);
  ASSERT_NE(d, nullptr);
  TFrame_KEL_DSFilterConfiguration_FileSource* frame = d->Frame_KEL_DSFilterConfiguration_FileSource;
  // The frame works on the dialog's own media object, so the choice made below reaches the command
  // through Apply.
  ASSERT_EQ(frame->MediaDataObject(), d->MediaData);
  QComboBox* decoders = frame->ComboBox_StreamingMediaFile_FilterVideo;
  TKEL_DSFilterID used;
  ASSERT_TRUE(d->MediaData->GetInformator()->GetUsedVideoFilterID(0, used));
  // The exact match finds the plain entry of this decoder and not the "- Used: " one, so choosing
  // it states a preference for a filter that is known to work on the clip.
  const int choice = decoders->findText(QString::fromStdString(used.Name));
  ASSERT_GE(choice, 0);
  Choose(decoders, choice);
  ASSERT_TRUE(Apply());
  TKEL_MediaInformator* info = c->MediaData()->GetInformator();
  EXPECT_EQ(info->PreferredVideoCodec.FilterName, used.Name);
  // Cleared by the apply, recorded again by the analysis that follows.
  c->MediaData()->Analyse();
  TKEL_DSFilterID recorded;
  ASSERT_TRUE(info->GetUsedVideoFilterID(0, recorded));
  EXPECT_EQ(recorded.Name, used.Name);
}

}  // namespace dsfilterconfigurationtest
