// The new-file format dialog and the format question of a wave file made anew.
#include "audio/forms/SetNewWaveSettings_DLG.h"

#include <gtest/gtest.h>

#include <QRadioButton>

#include "audio/AudioTestSupport.h"
#include "audio/WaveDatei.h"

namespace {

using namespace audiotest;

// Checks that the dialog turns a channel count and a sample rate into radio buttons and back, and
// that a wave file created with 0 channels gets its format from the installed query.
TEST(SetNewWaveSettingsDialog, PresetsPickTheirItemsAndOthersKeepTheDesignChoice) {
  struct TCase {
    int32_t channels, rate;
    int32_t shownChannels, shownRate;
  };
  // Channels and rate fall back separately: 7/11025 keeps its rate but shows 2 channels, and
  // 1/12345 keeps mono but shows 44100. Each case needs a fresh form, since a value without a
  // button leaves the present choice alone.
  for (const TCase& c : {TCase{1, 22050, 1, 22050}, TCase{2, 48000, 2, 48000}, TCase{0, 0, 2, 44100},
                         TCase{1, 12345, 1, 44100}, TCase{7, 11025, 2, 11025}}) {
    TForm_SetNewWaveSettingsDialog form;
    form.Prepare(c.channels, c.rate);
    EXPECT_EQ(form.ChosenChannels(), c.shownChannels) << c.channels << "/" << c.rate;
    EXPECT_EQ(form.ChosenSampleRate(), c.shownRate) << c.channels << "/" << c.rate;
  }
  TForm_SetNewWaveSettingsDialog form;
  EXPECT_EQ(form.windowTitle().toStdString(), "new Wave-file properties");
  form.RadioGroup_Tracks[0]->setChecked(true);
  form.RadioGroup_Samplerate[4]->setChecked(true);
  EXPECT_EQ(form.ChosenChannels(), 1);
  EXPECT_EQ(form.ChosenSampleRate(), 11025);
}

TEST(SetNewWaveSettingsDialog, AFileMadeWithoutAChannelCountAsksItsFormat) {
  TAudioTestFolder folder;
  const std::string name = folder.File("new.wav").string();
  TWaveDatei file(nullptr);
  EXPECT_FALSE(file.CreateNewFile(name, 0, false, 0)) << "no question: no file";
  int asked = 0;
  // Both values go in and out by reference: the rate arrives as 32000, and the 1 and 22050 written
  // here are what the file ends up with.
  SetNewWaveFormatQuery([&](int32_t& channels, int32_t& rate) {
    ++asked;
    EXPECT_EQ(rate, 32000) << "the preset";
    channels = 1;
    rate = 22050;
    return true;
  });
  EXPECT_TRUE(file.CreateNewFile(name, 0, false, 32000));
  // The query refers to the local counter, so it must be removed before the test returns.
  SetNewWaveFormatQuery(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(file.GetChannels(), 1);
  EXPECT_EQ(file.GetSampleRate(), 22050u);
}

}  // namespace
