// The preset settings frame hosted in a plain widget: its enabling rules, the edits that
// store at once, setter before signal, and a text that is no number.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSpinBox>

#include "PresetFrameTestSupport.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"

namespace {

// Hosts the settings frame on a preset with two heads. Tests write values straight into the preset
// and call ShowPreset to bring them into the controls, or change a control and read the preset.
// The change callback counts signals until a test installs its own.
class PresetSettingsFrame : public TPresetFrameTest {
 protected:
  PresetSettingsFrame() {
    preset_->SetHeadCount(2);
    frame_ = new TFrame_Multihead_MainConfigurator_Editor(&host_);
    frame_->SetOnChange([this](QWidget*) { ++signals_; });
    ShowHost(500, 700);
    frame_->ShowPreset(&ref_);
    frame_->PeriodicUpdate(1000);
  }

  TFrame_Multihead_MainConfigurator_Editor* frame_ = nullptr;
};

TEST_F(PresetSettingsFrame, EnablingFollowsModeLinesRatiosAndChecks) {
  struct Case {
    uint8_t mode;
    int lines;
    double head, screen;
    bool autoPos, softedge, softAuto, fromProject, expandFromProject;
    // Most columns follow one input: screenEdit is the reverse of fromProject, expandView the
    // reverse of expandFromProject, and autoAdjust equals autoPos. The factors need softedge on
    // and softAuto off.
    bool posAuto, posX, posY, softAutoEnabled, factors, screenEdit, expandView, autoAdjust;
  } const cases[] = {
      {0, 1, 4.0 / 3, 4.0 / 3, true, false, true, false, true, false, false, false, false, false, true, false, true},
      {1, 1, 4.0 / 3, 4.0 / 3, false, true, false, false, false, true, true, true, true, true, true, true, false},
      {1, 2, 4.0 / 3, 16.0 / 9, true, true, true, true, true, true, true, false, true, false, false, false, true},
      {2, 2, 16.0 / 9, 4.0 / 3, true, true, false, false, false, true, false, true, true, true, true, true, true},
      {1, 1, 4.0 / 3, 4.0 / 3, true, false, false, false, false, true, false, false, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " lines " << c.lines << " head " << c.head);
    TPreset& p = *preset_;
    p.Mode = c.mode;
    p.NumLines = c.lines;
    p.Aspectratio_Head = c.head;
    p.Aspectratio_Screen = c.screen;
    p.Fit_Automatic_ViewPlanePosition = c.autoPos;
    p.DrawSoftedgeMasks = c.softedge;
    p.Automatic_SoftedgeMaskCalculation = c.softAuto;
    p.Aspectratio_Preset_From_Project = c.fromProject;
    p.ExpandView_From_Project = c.expandFromProject;
    frame_->ShowPreset(&ref_);
    EXPECT_EQ(frame_->CheckBox_PositioningAuto->isEnabled(), c.posAuto);
    // With automatic positioning on, the ratios decide. In the third row the screen (16:9) is
    // wider than the heads (4:3) and only X is free; in the fourth it is narrower and only Y is.
    // In the last row both are equal and neither can be edited.
    EXPECT_EQ(frame_->Edit_PositioningX->isEnabled(), c.posX);
    EXPECT_EQ(frame_->Edit_PositioningY->isEnabled(), c.posY);
    EXPECT_EQ(frame_->CheckBox_SoftedgeAuto->isEnabled(), c.softAutoEnabled);
    EXPECT_EQ(frame_->Edit_SoftedgeFactorX->isEnabled(), c.factors);
    EXPECT_EQ(frame_->Edit_SoftedgeFactorY->isEnabled(), c.factors);
    EXPECT_EQ(frame_->Panel_Softedge->isEnabled(), c.softedge);
    EXPECT_EQ(frame_->SpinEdit_SoftedgeCenter->isEnabled(), c.softedge);
    EXPECT_EQ(frame_->Edit_AR_Screen->isEnabled(), c.screenEdit);
    EXPECT_EQ(frame_->ComboBox_AR_ScreenPreset->isEnabled(), c.screenEdit);
    EXPECT_EQ(frame_->CheckBox_ExpandView->isEnabled(), c.expandView);
    EXPECT_EQ(frame_->CheckBox_AutoAdjust->isEnabled(), c.autoAdjust);
    // Filling the controls must not count as an edit, although it changes their values.
    EXPECT_FALSE(frame_->IsChanged());
  }
  // The overrides: X with the check, Y also only while "Linear" is off.
  preset_->Enable_UserViewportZoomFactor = true;
  // Equal factors are what makes the refill check "Linear", and that in turn disables Y.
  preset_->UserViewportZoomFactorX = preset_->UserViewportZoomFactorY = 1;
  frame_->ShowPreset(&ref_);
  EXPECT_TRUE(frame_->Edit_ZoomTX->isEnabled());
  EXPECT_TRUE(frame_->CheckBox_ZoomTLinear->isChecked());
  EXPECT_FALSE(frame_->Edit_ZoomTY->isEnabled());
  // The check set above opens the zoom (T) edits alone; these two edits stay closed.
  EXPECT_FALSE(frame_->Edit_ZoomHX->isEnabled());
  EXPECT_FALSE(frame_->Edit_PositionX->isEnabled());
}

TEST_F(PresetSettingsFrame, EditsStoreAtOnceAndTheFocusedEditKeepsItsText) {
  // Typing in a focused edit survives a refill.
  Focus(frame_->Edit_AR_Head);
  // The text is stored as it changes, without waiting for the end of the edit.
  frame_->Edit_AR_Head->setText("1.5");
  EXPECT_DOUBLE_EQ(preset_->Aspectratio_Head, 1.5);
  // Text that is no number leaves 1.5 in the preset but stays in the edit, since the operator may
  // still be typing. It causes the single message counted at the end.
  frame_->Edit_AR_Head->setText("1.25x");
  EXPECT_DOUBLE_EQ(preset_->Aspectratio_Head, 1.5);
  frame_->ShowPreset(&ref_);
  EXPECT_EQ(frame_->Edit_AR_Head->text(), "1.25x");
  // The nearest single to 4/3 is about 1.33333337, which gives 1.3333334 with seven decimals.
  EXPECT_EQ(frame_->Edit_AR_Screen->text(), "1.3333334");
  // With "Linear (X = Y)" checked, zoom (T) X sets Y too.
  preset_->Enable_UserViewportZoomFactor = true;
  frame_->ShowPreset(&ref_);
  ASSERT_TRUE(frame_->CheckBox_ZoomTLinear->isChecked());
  // The focus is still on the head ratio, so this frame stores text from an unfocused edit too,
  // unlike the head frames. Here the focus only protects text from a refill.
  frame_->Edit_ZoomTX->setText("1.5");
  EXPECT_FLOAT_EQ(preset_->UserViewportZoomFactorX, 1.5f);
  EXPECT_FLOAT_EQ(preset_->UserViewportZoomFactorY, 1.5f);
  // The screen preset "2 : 1" stores 2 at once and names itself in the hint.
  const int two = frame_->ComboBox_AR_ScreenPreset->findText("2 : 1");
  ASSERT_GE(two, 0);
  frame_->ComboBox_AR_ScreenPreset->setCurrentIndex(two);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the test
  // sends it itself.
  emit frame_->ComboBox_AR_ScreenPreset->activated(two);
  EXPECT_DOUBLE_EQ(preset_->Aspectratio_Screen, 2.0);
  EXPECT_EQ(frame_->ComboBox_AR_ScreenPreset->toolTip(), "2 : 1");
  // "= current project" recalculates and refills with the project's ratio, disabled.
  renderer_.screenAspect = 16.0 / 9.0;
  frame_->CheckBox_AR_FromProject->setChecked(true);
  EXPECT_TRUE(preset_->Aspectratio_Preset_From_Project);
  EXPECT_NEAR(preset_->Aspectratio_Screen, 16.0 / 9.0, 1e-6);
  EXPECT_EQ(frame_->Edit_AR_Screen->text(), FormatSettingsNumber(16.0 / 9.0, 7));
  EXPECT_FALSE(frame_->Edit_AR_Screen->isEnabled());
  EXPECT_EQ(dialogs_.messages.size(), 1u) << "only the text that is no number";
}

// A ratio typed or chosen reads back as the operator wrote it, not with the binary tail of a
// single ("2.4", never "2.4000001"); a ratio with more digits keeps its seven decimals.
TEST_F(PresetSettingsFrame, RatiosReadBackWithTheirOwnDigits) {
  struct Case {
    const char* typed;
    const char* shown;
  } const cases[] = {{"2.4", "2.4"}, {"2.35", "2.35"}, {"1.85", "1.85"}, {"2", "2.0"}, {"0.1", "0.1"},
                     {"1.3333333333", "1.3333334"}, {"1.7777777", "1.7777777"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Focus(frame_->Edit_AR_Screen);
    frame_->Edit_AR_Screen->setText(c.typed);
    // setText does not emit editingFinished, so the end of typing is signalled by hand.
    emit frame_->Edit_AR_Screen->editingFinished();
    // The refill leaves a focused edit alone. With the focus elsewhere, the text compared below is
    // the one formatted from the stored value.
    Focus(frame_->Edit_AR_Head);
    frame_->ShowPreset(&ref_);
    EXPECT_EQ(frame_->Edit_AR_Screen->text().toStdString(), c.shown);
  }
  const int sixteenTen = frame_->ComboBox_AR_ScreenPreset->findText("1.6 : 1   (16:10)");
  ASSERT_GE(sixteenTen, 0);
  frame_->ComboBox_AR_ScreenPreset->setCurrentIndex(sixteenTen);
  emit frame_->ComboBox_AR_ScreenPreset->activated(sixteenTen);
  // Checked before and after a refill, since the choice itself also writes the edit.
  EXPECT_EQ(frame_->Edit_AR_Screen->text().toStdString(), "1.6");
  frame_->ShowPreset(&ref_);
  EXPECT_EQ(frame_->Edit_AR_Screen->text().toStdString(), "1.6");
  EXPECT_TRUE(dialogs_.messages.empty());
}

// In a page lower than its boxes (the settings dialog at its first size) every box keeps
// the height it needs and the page scrolls instead.
TEST_F(PresetSettingsFrame, ALowPageScrollsAndSqueezesNoBox) {
  frame_->resize(560, 420);
  frame_->PeriodicUpdate(2000);
  // Runs the pending layout events, so that the heights read below are the final ones.
  QApplication::processEvents();
  const QList<QGroupBox*> boxes = frame_->Panel_Inner->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
  // Without this guard a page with no boxes would pass the loop unchecked.
  ASSERT_GE(boxes.size(), 3);
  for (const QGroupBox* box : boxes) {
    SCOPED_TRACE(box->title().toStdString());
    EXPECT_GE(box->height(), box->minimumSizeHint().height());
  }
  EXPECT_GT(frame_->ScrollBox->verticalScrollBar()->maximum(), 0);
}

TEST_F(PresetSettingsFrame, TheSignalFollowsTheSetterAndABadNumberKeepsTheValue) {
  // A value neither step stores, so -1 afterwards means that no signal came.
  double seen = -1;
  // Replaces the counting callback. It reads the preset during the signal, so a signal sent before
  // the setter would deliver the old value.
  frame_->SetOnChange([&](QWidget* sender) {
    EXPECT_EQ(sender, frame_);
    seen = preset_->SoftedgeCorrectionOffsetY;
  });
  frame_->Edit_SoftedgeCorrectionY->setText("0.125");
  EXPECT_DOUBLE_EQ(seen, 0.125) << "the preset held the value when the signal came";
  EXPECT_TRUE(frame_->IsChanged());
  frame_->ShowPreset(&ref_);
  EXPECT_FALSE(frame_->IsChanged());
  seen = -1;
  frame_->Edit_SoftedgeCorrectionY->setText("abc");
  EXPECT_DOUBLE_EQ(preset_->SoftedgeCorrectionOffsetY, 0.125);
  EXPECT_DOUBLE_EQ(seen, -1);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(dialogs_.messages[0].find("'abc' is not a valid floating point value"), std::string::npos);
  EXPECT_GT(dialogs_.lastTimeOutMs, 0u) << "the box closes itself";
  // Nothing while another frame fills, and without a preset.
  {
    // While the guard lives, changes to the controls are taken as filling and are not stored; its
    // scope ends right after the one setValue.
    TPresetSettingsFillGuard filling;
    frame_->SpinEdit_Lines->setValue(5);
  }
  EXPECT_NE(preset_->NumLines, 5);
  // The frame was given the address of ref_, so a null here means it has no preset. The old preset
  // is still reachable through preset_ to show that nothing was written.
  ref_ = nullptr;
  frame_->ShowPreset(&ref_);
  frame_->SpinEdit_Lines->setValue(6);
  EXPECT_NE(preset_->NumLines, 6);
}

}  // namespace

namespace {

TEST_F(PresetSettingsFrame, TheWheelScrollsASixthOfItsDistance) {
  host_.resize(420, 200);
  QApplication::processEvents();
  QScrollBar* bar = frame_->ScrollBox->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  // The range must reach 50, or the bar would stop early and the first result would be wrong for
  // another reason.
  ASSERT_GE(bar->maximum(), 50);
  bar->setValue(30);
  QWidget* viewport = frame_->ScrollBox->viewport();
  const QPointF at(10, 10);
  // One notch down is an angle of -120, and a sixth of it is 20, so the bar goes from 30 to 50.
  // The 240 upwards below gives 40 and takes it to 10, still clear of the lower end.
  QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &down);
  EXPECT_EQ(bar->value(), 50);
  QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &up);
  EXPECT_EQ(bar->value(), 10);
}

}  // namespace
