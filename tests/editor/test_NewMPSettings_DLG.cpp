/*
 * Checks the limits and start values of the track number dialog, then runs it modally through its
 * launcher and presses its buttons from a timer. The launcher outlives each run, so its numbers
 * show what OK stores and what Cancel leaves alone.
 */
#include "editor/NewMPSettings_DLG.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "ui/FormTestSupport.h"

namespace {

class NewMPSettingsTest : public FormTestBase {
 protected:
  // Answers the dialog as soon as it is shown.
  static void Answer(const std::function<void(TForm_NewMPSettingsDLG&)>& answer) {
    // Execute blocks in its own event loop, and that loop fires this timer. Answer must therefore
    // be called before Execute; afterwards would be too late.
    QTimer::singleShot(0, [answer] {
      if (auto* form = qobject_cast<TForm_NewMPSettingsDLG*>(QApplication::activeModalWidget())) answer(*form);
    });
  }
};

TEST_F(NewMPSettingsTest, RangesDefaultsAndTheFocusOfTheDialog) {
  TForm_NewMPSettingsDLG form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Tracks");
  EXPECT_EQ(form.SpinEdit_NZLNKTracks->maximum(), 64);
  EXPECT_EQ(form.SpinEdit_NAudioTracks->maximum(), 8);
  EXPECT_EQ(form.SpinEdit_NControlTrack->maximum(), 1);
  EXPECT_EQ(form.SpinEdit_NLumaGRIDObjectTracks->maximum(), 300);
  EXPECT_EQ(form.SpinEdit_NDMXTracks->maximum(), 100);
  EXPECT_EQ(form.SpinEdit_NDMXTracks->minimum(), 0);
  EXPECT_EQ(form.SpinEdit_NDMXTracks->value(), 2);
  EXPECT_EQ(form.SpinEdit_NLumaGRIDObjectTracks->value(), 10);
  // The spin box limits the value itself: 500 becomes 100.
  form.SpinEdit_NDMXTracks->setValue(500);
  EXPECT_EQ(form.SpinEdit_NDMXTracks->value(), 100);
}

TEST_F(NewMPSettingsTest, OKKeepsTheNumbersAndCancelLeavesThePreviousOnes) {
  TNewMPSettingsDLG launcher;
  bool focused = false;
  Answer([&focused](TForm_NewMPSettingsDLG& form) {
    // Read while the dialog is open, and checked only after Execute has returned.
    focused = form.focusWidget() == form.Button_OK;
    form.SpinEdit_NDMXTracks->setValue(7);
    form.SpinEdit_NControlTrack->setValue(0);
    form.Button_OK->click();
  });
  EXPECT_TRUE(launcher.Execute());
  EXPECT_TRUE(focused);
  EXPECT_EQ(launcher.DMXTracks, 7);
  EXPECT_EQ(launcher.ControlTracks, 0);
  // Not touched in the dialog, so the default of 2 comes back.
  EXPECT_EQ(launcher.AudioTracks, 2);

  Answer([](TForm_NewMPSettingsDLG& form) {
    EXPECT_EQ(form.SpinEdit_NDMXTracks->value(), 7) << "the kept answer is offered again";
    form.SpinEdit_NDMXTracks->setValue(99);
    form.Button_CANCEL->click();
  });
  EXPECT_FALSE(launcher.Execute());
  EXPECT_EQ(launcher.DMXTracks, 7);
}

}  // namespace
