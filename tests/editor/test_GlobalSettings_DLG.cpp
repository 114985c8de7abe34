#include "editor/DialogTransparencyControlSlider_Frame.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QSlider>
#include <memory>

#include "project/GlobalMedia_Manager.h"
#include "ui/FormTestSupport.h"

namespace {

// An engine that runs no thread, for the program-wide dialog values.
class SettingsEngineTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    engine_ = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, false);
    GlobalMediaManager.store(engine_.get());
  }
  void TearDown() override {
    GlobalMediaManager.store(nullptr);
    engine_.reset();
    FormTestBase::TearDown();
  }
  std::unique_ptr<TGlobalMediaManager> engine_;
};

using TransparencyFrameTest = SettingsEngineTest;

TEST_F(TransparencyFrameTest, TheOpacityFollowsOnlyTheOperatorsChanges) {
  engine_->GlobalBlock.TransparencyByte_Dialogs = 128;
  QDialog dialog;
  TFrame_TransparencyControl frame(&dialog);
  QSlider& bar = *frame.TrackBar_Transparency;
  EXPECT_EQ(bar.minimum(), 32);
  EXPECT_EQ(bar.maximum(), 255);
  frame.AttachDialog(&dialog);
  EXPECT_EQ(bar.value(), 128);
  EXPECT_NEAR(dialog.windowOpacity(), 128 / 255.0, 0.01);
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 128);

  bar.setValue(200);  // the program's move
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 128);
  EXPECT_NEAR(dialog.windowOpacity(), 128 / 255.0, 0.01);

  bar.triggerAction(QAbstractSlider::SliderPageStepSub);  // the operator's page step
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 168);
  EXPECT_NEAR(dialog.windowOpacity(), 168 / 255.0, 0.01);
  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 255);
  EXPECT_EQ(dialog.windowOpacity(), 1.0) << "no blending at 255";
  bar.triggerAction(QAbstractSlider::SliderToMaximum);  // no move
  bar.setValue(100);
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 255);
}

}  // namespace
