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

// Runs the project tests with a real TWaveMixer inside the engine, playing into scripted players
// and with a clock that stays at 0.
class WaveMixerProjectTest : public ProjectTestBase {
 protected:
  std::unique_ptr<IWaveMixer> MakeWaveMixer() override {
    return std::make_unique<TWaveMixer>(&sound_, [] { return 0u; });
  }
  void SetUp() override {
    ProjectTestBase::SetUp();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    RegisterTrackClass(&WaveSpurControlClass());
    // Has to exist before a project is loaded, as the wave references in it look for their files
    // there.
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
  }
  void TearDown() override {
    // Projects close while the global file manager still stands, because their commands may hold
    // wave files from it.
    editor_.CloseAll();
    GlobalWaveDateiManager.reset();
    ProjectTestBase::TearDown();
  }
  TDirectSoundManager sound_{[](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); }};
};

TEST_F(WaveMixerProjectTest, AnOldProjectAt48kHzConvertsItsSampleTimesAt48kHz) {
  // Works on a copy in the work folder, so the fixture stays as it is.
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
  // Exact equality shows which rate was used: 48000 samples are one second at 48 kHz, but would
  // come out as about 1.088 s at 44.1 kHz.
  EXPECT_EQ(c->StartTime(), ShowTimePerSecond);
  EXPECT_EQ(c->Duration(), 2 * ShowTimePerSecond);
  EXPECT_EQ(c->GetFadeIn(), ShowTimePerSecond / 2);
  auto* mixer = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
  ASSERT_NE(mixer, nullptr);
  EXPECT_FALSE(mixer->IsAddressMuted(0));
}

}  // namespace

namespace {

// The mixer's section of the global settings: the engine reads it at start and writes it
// with its own settings at the end.
TEST_F(WaveMixerProjectTest, TheGlobalSectionIsReadAtStartAndWrittenAtTheEnd) {
  // The settings are written before the engine is built, since it reads them while it starts.
  WriteGlobalString("WaveMixer", "Address2_Name", "Choir");
  WriteGlobalString("WaveMixer", "MainVolume", "2000");
  WriteGlobalBool("WaveMixer", "Address2_Muted", true);
  WriteGlobalString("WaveMixer", "BlockNumber", "7");
  TEngineOutputManagers managers;
  auto mixer = std::make_unique<TWaveMixer>(&sound_, [] { return 0u; });
  // Ownership moves on to the engine through the managers, so this pointer may be used only while
  // the engine lives.
  TWaveMixer* m = mixer.get();
  managers.WaveMixer = std::move(mixer);
  {
    TGlobalMediaManager engine(false, std::move(managers), false);
    EXPECT_EQ(m->GetAddressName(2), "Choir");
    EXPECT_TRUE(m->IsAddressMuted(2));
    EXPECT_EQ(m->GetMasterGain(), 2000);
    EXPECT_EQ(m->GetBlockNumber(), 7);
    // Address 5 changes while the engine runs and address 2 does not; the checks after the scope
    // expect both in the saved settings.
    m->SetAddressName(5, "Brass");
    m->SetAddressVolume(5, 512);
    engine.StopAndSaveSettings();
  }
  EXPECT_EQ(ReadGlobalString("WaveMixer", "Address5_Name", ""), "Brass");
  EXPECT_EQ(ReadGlobalInteger("WaveMixer", "Address5_Volume", 0), 512);
  EXPECT_EQ(ReadGlobalString("WaveMixer", "Address2_Name", ""), "Choir");
  EXPECT_EQ(ReadGlobalInteger("WaveMixer", "MainVolume", 0), 2000);
}

}  // namespace
