// The sound device choosers over the null and WAV-file devices.
#include "audio/forms/WaveTreiber_DLG.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QTimer>

#include "audio/AudioTestSupport.h"
#include "audio/WaveStreamTestSupport.h"

namespace {

using namespace audiotest;

class WaveTreiberDialogTest : public ::testing::Test {
 protected:
  TAudioTestFolder folder;
  // Must stay below folder: members are built in declaration order, and both file paths come from
  // folder.
  TWaveStreamDevices devices{std::make_shared<TManualSoundClock>(), folder.File("out.wav"), folder.File("in.wav")};
};

TEST_F(WaveTreiberDialogTest, TheListSelectsDeviceNumberPlusOneAndShowsTheDevice) {
  ASSERT_EQ(platform::WaveOutGetNumDevs(), 2u);
  struct TCase {
    int32_t device;
    int selected;
    const char* version;
  };
  // The list holds a -1 entry and two devices, so device 1 sits at index 2. Device 5 has no entry,
  // which leaves index -1, no selection.
  for (const TCase& c : {TCase{-1, 0, "Version: 1.0"}, TCase{1, 2, "Version: 1.0"},
                         TCase{5, -1, "WAVE-Device will be selected"}}) {
    // The form writes a choice back into this variable, so each case works on its own copy.
    int32_t number = c.device;
    TForm_WaveOutTreiberDialog form(number);
    form.FormShow();
    EXPECT_EQ(form.ComboBox_WaveTreiber->count(), 3) << c.device;
    EXPECT_EQ(form.ComboBox_WaveTreiber->currentIndex(), c.selected) << c.device;
    EXPECT_EQ(form.Label_Version->text().toStdString(), c.version) << c.device;
    EXPECT_EQ(number, c.device) << "showing changes nothing";
  }
  int32_t number = 5;
  TForm_WaveOutTreiberDialog form(number);
  form.FormShow();
  EXPECT_EQ(form.Label_Manufacturer->text().toStdString(), "by WAVE_MAPPER");
  EXPECT_EQ(form.Label_Product->text().toStdString(), "(properties unknown)");
  EXPECT_FALSE(form.CheckBox_Formats[5]->isChecked());
  EXPECT_TRUE(form.ComboBox_WaveTreiber->itemText(0).startsWith("-1  "));
  EXPECT_EQ(form.ComboBox_WaveTreiber->itemText(1).toStdString(), "0  Null output");
  form.ComboBox_WaveTreiber->setCurrentIndex(1);
  EXPECT_EQ(number, 0) << "written at the change";
  EXPECT_EQ(form.Label_Product->text().toStdString(), "Product: 0");
  EXPECT_TRUE(form.CheckBox_Formats[5]->isChecked()) << "44100 stereo";
  EXPECT_TRUE(form.CheckBox_Support[5]->isChecked()) << "sample accurate";
  EXPECT_EQ(form.windowTitle().toStdString(), "WaveOUT-Devices");
}

TEST_F(WaveTreiberDialogTest, TheInputChooserKeepsTheLastSelectionAndEscapeAnswersOK) {
  TWaveInTreiberDialog launcher;
  launcher.DeviceNumber = -1;
  // Queued before Execute because Execute blocks until the dialog closes; the zero timer fires
  // once the modal loop runs.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TForm_WaveInTreiberDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GroupBox_Support, nullptr) << "inputs have no support flags";
    // Index 2 is device 1, the number expected in the launcher afterwards.
    form->ComboBox_WaveTreiber->setCurrentIndex(2);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form, &escape);
  });
  EXPECT_TRUE(launcher.Execute()) << "Escape answers OK";
  EXPECT_EQ(launcher.DeviceNumber, 1);
}

}  // namespace
