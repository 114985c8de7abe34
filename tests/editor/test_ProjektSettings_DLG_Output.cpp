// The project settings dialog on a real 3D output (the fake render device): what its screen
// pages store reaches the output and the video players' side of it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <memory>

#include "editor/ProjektSettings_DLG.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/ProjektSettings.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "support/CapturedDialogs.h"
#include "support/EngineFakes.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/LumaGRIDTestOutputWindow.h"
#include "ui/FormTestSupport.h"

namespace {

class ProjektSettingsOutputTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    savedSink_ = SetLogLineSink([](const std::string&, bool) {});
    savedDialogs_ = SetUserDialogs(&dialogs_);
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    TEngineOutputManagers managers;
    managers.ZLnk = std::make_unique<TFakeZLnkManager>();
    auto output = std::make_unique<TLumaGRIDManager>(LumaGRIDTestEnvironment());
    output_ = output.get();
    output_->SetOutputWindow(&window_);
    managers.LumaGRID = std::move(output);
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), false);
    GlobalMediaManager = engine_.get();
    settings_ = std::make_unique<TProjektSettingsClass>(nullptr);
    settings_->FetchFromEngine();
  }
  void TearDown() override {
    settings_.reset();
    output_->SetOutputWindow(nullptr);
    GlobalMediaManager = nullptr;
    engine_.reset();
    if (ownsAccess_) SyncThreadAccessManager.reset();
    SetUserDialogs(savedDialogs_);
    SetLogLineSink(savedSink_);
    FormTestBase::TearDown();
  }
  bool Run(std::function<int(TForm_ProjektSettingsDialog&)> edit) {
    dialog_.RunForm = std::move(edit);
    return dialog_.Execute(settings_.get(), "");
  }

  TCapturedDialogs dialogs_;
  IUserDialogs* savedDialogs_ = nullptr;
  TLogLineSink savedSink_;
  bool ownsAccess_ = false;
  TLumaGRIDTestOutputWindow window_;
  TLumaGRIDManager* output_ = nullptr;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TProjektSettingsClass> settings_;
  TProjektSettingsDialog dialog_;
};

}  // namespace

// The "Video" page's multi-buffer values are what the video players of the output read for
// media on the global settings; before any project they are the output's own defaults.
TEST_F(ProjektSettingsOutputTest, TheVideoPagesMultiBufferValuesReachThePlayers) {
  IKEL_VideoPlayerShow& players = *output_;
  EXPECT_TRUE(players.MultibufferByDefault());
  EXPECT_EQ(players.MultibufferTotalLength(), 9000LL * 10000);
  EXPECT_EQ(players.MultibufferPositionOffset(), 3000LL * 10000);
  EXPECT_EQ(players.MultibufferFrameBlendingTechnique(), 1);
  EXPECT_EQ(players.MultibufferKeepRAMFreeMB(), 500);
  ASSERT_TRUE(Run([](TForm_ProjektSettingsDialog& f) {
    f.CheckBox_UseMultibufferEngineByDefault->setChecked(false);
    f.SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(4500);
    f.SpinEdit_VideoMultibufferEngine_BufferStepOffset->setValue(1500);
    f.SpinEdit_Multibuffer_Minimum_RAM->setValue(300);
    f.ComboBox_VideoMultibufferEngine_Technique->setCurrentIndex(3);
    return int(mrOk);
  }));
  EXPECT_FALSE(players.MultibufferByDefault());
  EXPECT_EQ(players.MultibufferTotalLength(), 4500LL * 10000);
  EXPECT_EQ(players.MultibufferPositionOffset(), 1500LL * 10000);
  EXPECT_EQ(players.MultibufferFrameBlendingTechnique(), 3);
  EXPECT_EQ(players.MultibufferKeepRAMFreeMB(), 300);
  // Cancel leaves them; the page shows them again.
  Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_EQ(f.SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), 4500);
    EXPECT_FALSE(f.CheckBox_UseMultibufferEngineByDefault->isChecked());
    f.CheckBox_UseMultibufferEngineByDefault->setChecked(true);
    return int(mrCancel);
  });
  EXPECT_FALSE(players.MultibufferByDefault());
}
