// The mixer as the engine's: a project's "WaveMixer" section reaches it before the
// project's commands load, so old files that count samples convert at the project's rate.
#include <gtest/gtest.h>

#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/Wave_Command.h"
#include "project/CommandList.h"
#include "project/ProjectTestSupport.h"

using namespace projecttest;

namespace {

class WaveMixerProjectTest : public ProjectTestBase {
 protected:
  std::unique_ptr<IWaveMixer> MakeWaveMixer() override {
    return std::make_unique<TWaveMixer>(&sound_, [] { return 0u; });
  }
  void SetUp() override {
    ProjectTestBase::SetUp();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    RegisterTrackClass(&WaveSpurControlClass());
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
  }
  void TearDown() override {
    editor_.CloseAll();
    GlobalWaveDateiManager.reset();
    ProjectTestBase::TearDown();
  }
  TDirectSoundManager sound_{[](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); }};
};

TEST_F(WaveMixerProjectTest, AnOldProjectAt48kHzConvertsItsSampleTimesAt48kHz) {
  const fs::path file = work_ / "old48.MOX_Project_ORVEL";
  fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "audio" / "project_v4_53_48k.MOX_Project_ORVEL", file);
  auto open = Load(file);
  ASSERT_TRUE(open->loaded);
  EXPECT_EQ(engine_->MixerSampleRate(), 48000);
  TCommandList* list = open->project->CommandStore().GetCommandList(&TWaveReferenceCommand::ClassDescriptor(), 0, false);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 1);
  auto* c = dynamic_cast<TWaveReferenceCommand*>(list->At(0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->StartTime(), ShowTimePerSecond);
  EXPECT_EQ(c->Duration(), 2 * ShowTimePerSecond);
  EXPECT_EQ(c->GetFadeIn(), ShowTimePerSecond / 2);
  auto* mixer = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
  ASSERT_NE(mixer, nullptr);
  EXPECT_FALSE(mixer->IsAddressMuted(0));
}

}  // namespace
