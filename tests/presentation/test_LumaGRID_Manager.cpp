#include "presentation/LumaGRID_Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandTestSupport.h"
#include "LumaGRIDDeviceTestSupport.h"
#include "support/ShowTimeUnits.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class LumaGRIDManagerTest : public ::testing::Test {
 protected:
  LumaGRIDManagerTest() { InitGlobaleDefinitionen(); }
  ~LumaGRIDManagerTest() override {
    manager.reset();
    if (store) {
      store.reset();
      GlobalImageDateiManager.reset();
      UnregisterCommandClasses();
    }
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }
  // One manager at a time: the renderer and the device hooks are the process's.
  void Make(int32_t version = 497) {
    manager.reset();
    manager = std::make_unique<TLumaGRIDManager>(LumaGRIDTestEnvironment(version, &inhibits));
  }
  // A manager whose devices read a store of their own, under a show-wide access of their own.
  void MakeWithStore() {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    store = std::make_unique<TCommandListmanager>(&host, &access);
    TLumaGRIDManagerEnvironment environment = LumaGRIDTestEnvironment(497, &inhibits);
    environment.Store = [this] { return store.get(); };
    environment.Access = [this] { return &access; };
    manager = std::make_unique<TLumaGRIDManager>(environment);
  }

  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store;

  TTempEnvironment env;
  std::vector<bool> inhibits;
  std::unique_ptr<TLumaGRIDManager> manager;
};

TEST_F(LumaGRIDManagerTest, EveryDeviceExistsForItsAddressAndNoneOutside) {
  Make();
  for (auto kind : {TLumaGRIDManager::dkScene, TLumaGRIDManager::dkObject, TLumaGRIDManager::dkMaskCoords,
                    TLumaGRIDManager::dkModifier, TLumaGRIDManager::dkLight, TLumaGRIDManager::dkFog}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(manager->GetDevice(kind, -1), nullptr);
    EXPECT_EQ(manager->GetDevice(kind, 300), nullptr);
    ASSERT_NE(manager->GetDevice(kind, 0), nullptr);
    EXPECT_EQ(manager->GetDevice(kind, 299)->Address(), 299);
  }
  EXPECT_EQ(manager->GetObjectDevice(12)->GetSectionName(), "LumaGRID_ObjectDevice_12");
  EXPECT_EQ(manager->GetGlobalDevice().GetSectionName(), "LumaGRID_GlobalDevice_0");
  EXPECT_EQ(manager->ActualSceneDevice(), manager->GetSceneDevice(0));
  manager->SetActualSceneDevice(nullptr);
  EXPECT_EQ(manager->ActualSceneDevice(), manager->GetSceneDevice(0));
}

TEST_F(LumaGRIDManagerTest, TheTimelinesEditModeSwitchesTheRenderersHighlight) {
  Make();
  for (bool editing : {true, false, true}) {
    manager->SetEditing(editing);
    EXPECT_EQ(manager->Renderer().FEditHighlight.load(), editing);
  }
}

TEST_F(LumaGRIDManagerTest, TheOptionsFollowTheStoredProgramVersion) {
  WriteGlobalInteger(LumaGRIDManagerSection, "RenderPriority", 2);
  WriteGlobalInteger(LumaGRIDManagerSection, "GlobalFreezeScreenMode", 7);
  for (const auto& [version, priority] : {std::pair{430, 6}, {480, 6}, {491, 2}}) {
    SCOPED_TRACE(version);
    Make(version);
    EXPECT_EQ(manager->Options().RenderPriority, priority);
    EXPECT_EQ(manager->Renderer().GetRenderPriority(), std::max(priority, 3));  // its floor
    EXPECT_EQ(manager->Options().GlobalFreezeScreenMode, 0);
  }
}

TEST_F(LumaGRIDManagerTest, TheGlobalWarpKeysReachTheRenderersWarps) {
  WriteGlobalBool(LumaGRIDManagerSection, "GlobalWarp_Enabled", true);
  WriteGlobalString(LumaGRIDManagerSection, "GlobalWarp_Name", "Dome");
  Make();
  const TKEL_WarpConfiguration_Manager& warps = manager->Renderer().FWarpManager;
  EXPECT_TRUE(warps.GlobalWarpEnabled());
  EXPECT_EQ(warps.GlobalWarpName(), "Dome");
  EXPECT_TRUE(warps.IsWarpEnabled(0));
}

// The stored heads to show reach the renderer's preset manager at start-up (a missing
// entry shows its own head); the save at program end writes what the dialog set since.
TEST_F(LumaGRIDManagerTest, TheHeadsToShowComeFromTheSectionAndGoBackToIt) {
  WriteGlobalInteger(LumaGRIDManagerSection, "HeadsToShowCount", 3);
  WriteGlobalInteger(LumaGRIDManagerSection, "HeadToShow0", 2);
  WriteGlobalInteger(LumaGRIDManagerSection, "HeadToShow2", 0);
  Make();
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = manager->Renderer().FPresetManager;
  ASSERT_EQ(presets.HeadsToShowCount(), 3);
  EXPECT_EQ(presets.GetHeadToShow(0), 2);
  EXPECT_EQ(presets.GetHeadToShow(1), 1);
  EXPECT_EQ(presets.GetHeadToShow(2), 0);
  EXPECT_EQ(presets.EffectivePreset().AdaptersCount(), 3);
  EXPECT_EQ(presets.HeadsToShowText(), "2,1,0");

  presets.SetHeadsToShowCount(2);
  presets.SetHeadToShow(1, 0);
  manager->SaveSettings();
  EXPECT_EQ(ReadGlobalInteger(LumaGRIDManagerSection, "HeadsToShowCount", -1), 2);
  EXPECT_EQ(ReadGlobalInteger(LumaGRIDManagerSection, "HeadToShow0", -1), 2);
  EXPECT_EQ(ReadGlobalInteger(LumaGRIDManagerSection, "HeadToShow1", -1), 0);
}

TEST_F(LumaGRIDManagerTest, TheProjectFileCarriesTheCameraAndTheDevices) {
  Make();
  manager->GetObjectDevice(12)->SetName("Stage left");
  manager->SetActualSceneDevice(manager->GetSceneDevice(7));
  const fs::path name = env.Root() / "project.txt";
  {
    TSectionItemDatei file;
    file.SetFileName(name);
    ASSERT_TRUE(file.OpenForWriting());
    manager->SaveToProjectFile(file);
    ASSERT_TRUE(file.Close());
  }
  auto load = [&](TLumaGRIDManager& m) {
    TSectionItemDatei file;
    file.SetFileName(name);
    ASSERT_TRUE(file.OpenForReading());
    m.LoadFromProjectFile(file);
  };
  Make();
  load(*manager);
  EXPECT_EQ(manager->ActualSceneDevice(), manager->GetSceneDevice(7));
  EXPECT_EQ(manager->GetObjectDevice(12)->Name(), "Stage left");
  // A camera outside the addresses keeps the current one.
  std::string text = ReadAll(name);
  const auto at = text.find("ActualCamera=7");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "ActualCamera=400");
  WriteAll(name, text);
  manager->SetActualSceneDevice(manager->GetSceneDevice(3));
  load(*manager);
  EXPECT_EQ(manager->ActualSceneDevice(), manager->GetSceneDevice(3));
}

TEST_F(LumaGRIDManagerTest, TheSettingsRecordGoesRoundAndLeavesTheMaskBlockAlone) {
  Make();
  TLumaGRIDManagerSettings s;
  manager->GetSettings(s);
  EXPECT_EQ(s.GlobalDeviceSettings.at("Video_Multibuffer_KeepRAMFreeMB"), "500");
  s.Kinds[0].Values[5] = 42;          // object 5
  s.Kinds[0].Devices[5].Name = "Backdrop";
  s.Kinds[1].Values[5] = 9;           // mask coordinates: carried, not applied
  s.Kinds[3].Devices[8].Enabled = true;  // light 8
  s.GlobalDeviceSettings["AspectRatio_Screen"] = "1.7777777777777777";
  manager->SetPlayStatus(TransportPlay);
  manager->SetSettings(s);
  EXPECT_EQ(manager->GetPlayStatus(), TransportPlay);  // back as it was
  EXPECT_EQ(manager->GetObjectDevice(5)->CustomValue(), 42);
  EXPECT_EQ(manager->GetObjectDevice(5)->Name(), "Backdrop");
  EXPECT_EQ(manager->GetMaskCoordsDevice(5)->CustomValue(), 0);
  EXPECT_TRUE(manager->GetLightDevice(8)->Enabled());
  EXPECT_DOUBLE_EQ(manager->Renderer().FAspectRatioScreen, 16.0 / 9.0);
  TLumaGRIDManagerSettings back;
  manager->GetSettings(back);
  EXPECT_EQ(back.Kinds[0].Values[5], 42);
  EXPECT_EQ(back.Kinds[1].Values[5], 0);
}

TEST_F(LumaGRIDManagerTest, PlayingWindowedInhibitsTheScreenSaverOnceAndStoppingGivesItBack) {
  Make();
  EXPECT_EQ(manager->GetPlayStatus(), TransportStop);
  manager->SetPlayStatus(TransportPlay);
  manager->SetPlayStatus(TransportPlay);
  manager->SetPlayStatus(TransportPause);
  manager->SetPlayStatus(TransportStop);
  EXPECT_EQ(inhibits, (std::vector<bool>{true, false}));
  // The show time is kept only while the screen is on.
  manager->SetShowTime(15000000);
  EXPECT_EQ(manager->GetShowTime(), 0);
}

TEST_F(LumaGRIDManagerTest, TheSaveAtProgramEndWritesTheSectionAndStopsDrawing) {
  Make();
  manager->SetDisplayPlayStatus(false);
  manager->SaveSettings();
  EXPECT_FALSE(ReadGlobalBool(LumaGRIDManagerSection, "Display_PlayStatus", true));
  EXPECT_EQ(ReadGlobalInteger(LumaGRIDManagerSection, "RenderPriority", -1), 6);
}

// With the global freeze off (as is the initialisation's own freeze), a cue's trigger
// decides: 3 never freezes, 1 always.
TEST_F(LumaGRIDManagerTest, ACuesFreezeReachesTheRendererOfTheEnabledScreen) {
  WriteGlobalBool(LumaGRIDManagerSection, "GlobalFreezeScreenEnabled", false);
  Make();
  manager->SetScreenEnabled(true);
  ASSERT_TRUE(manager->ScreenEnabled());
  IControlFreezeScreen& freeze = manager->FreezeScreenOutput();
  EXPECT_EQ(freeze.FreezeScreen(1, 500, 200, 3), 0);
  EXPECT_EQ(freeze.FreezeScreen(1, -1, -1, 0), 0);
  EXPECT_FALSE(manager->Renderer().FFreeze.FreezeActive.load());
  EXPECT_EQ(freeze.FreezeScreen(1, -1, -1, 1), 1);
  EXPECT_TRUE(manager->Renderer().FFreeze.FreezeActive.load() || manager->Renderer().FFreeze.FreezeCapturePending.load());
  manager->SetScreenEnabled(false);
  EXPECT_FALSE(manager->ScreenEnabled());
}

}  // namespace

// The renderer finds the manager's devices (lights and fog with their enabled state, the
// cameras, the modifiers with their images, the selected light) and draws the last frame's
// global background.
TEST_F(LumaGRIDManagerTest, TheRendererReadsTheDevicesAndTheGlobalBackground) {
  MakeWithStore();
  IKEL_ImageDrawDevices* devices = manager->Renderer().ImageDrawDevices.load();
  ASSERT_NE(devices, nullptr);
  manager->GetLightDevice(4)->SetEnabled(true);
  EXPECT_TRUE(devices->GetLightDevice(4)->Enabled);
  EXPECT_FALSE(devices->GetLightDevice(5)->Enabled);
  EXPECT_EQ(devices->GetLightDevice(300), nullptr);
  manager->GetFogDevice(2)->SetEnabled(true);
  EXPECT_TRUE(devices->GetFogDevice(2)->Enabled);
  EXPECT_EQ(devices->GetSceneCamera(7), &manager->GetSceneDevice(7)->Camera());
  EXPECT_EQ(devices->GetModifierDevice(9)->Server, &manager->GetModifierDevice(9)->Image());
  manager->GetLightDevice(4)->SetSelected(true);
  EXPECT_EQ(devices->SelectedLightAddress(), 4);
  manager->GetLightDevice(4)->SetEnabled(false);
  EXPECT_EQ(devices->SelectedLightAddress(), -1);

  auto* fade = NewCommand<TLumaGRIDGlobalFadeBackgroundColorCommand>(store.get());
  fade->SetAddress(0);
  fade->SetStartTime(0);
  fade->SetDuration(0);
  fade->SetValue(0, 0.25f);
  fade->SetValue(1, 0.5f);
  fade->SetValue(2, 0.75f);
  fade->GetCommandList();
  manager->GetGlobalDevice().SetEnabled(true);
  manager->SetShowTime(Sec(1));
  manager->FrameCycle().PrepareFrame();
  manager->FrameCycle().FinishFrame();
  const auto& background = manager->Renderer().BackgroundColor;
  EXPECT_EQ((std::array<float, 4>{background[0], background[1], background[2], background[3]}),
            (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0}));
}

// The operator's free camera: the actual scene is held and moves along its own turned
// direction over the renderer's last frame time; back at the initial position it is the
// default camera, and enabling it lets it follow the project again.
TEST_F(LumaGRIDManagerTest, TheFreeCameraMovesAlongItsTurnedDirection) {
  MakeWithStore();
  manager->SetScreenEnabled(true);
  TKEL_D3D_Renderer& r = manager->Renderer();
  TLumaGRID_SceneDevice& scene = *manager->GetSceneDevice(0);
  scene.SetEnabled(true);
  manager->SetFreeCamera(true);
  EXPECT_FALSE(scene.Enabled());
  auto frame = [&] {
    r.FPrevFrameStartTick = 1000;
    r.FFrameStartTick = 1100;
    *manager->FrameCycle().Table(TLumaGRIDFrameCycle::ftScene, 0) = 0;
    scene.EvaluateAtTime(store.get(), Sec(1));
  };
  r.StartFreeCameraMotion(4, 1, 90, 90, 1, 0);  // 90 degrees a second about Y
  frame();
  EXPECT_NEAR(scene.Camera().RotationDeg.y, 9, 1e-3);
  r.SetFreeCameraMotionSpeed(4, 0);
  r.StartFreeCameraMotion(2, 1, 1, 1, 1, 0);  // forward at 1 a second
  frame();
  // 0.1 along where the turned camera looks (its forward vector, turned 9 degrees).
  const TKEL_Camera& camera = scene.Camera();
  const TVector3& start = LumaGRIDDefaultCamera().Position;
  EXPECT_NEAR(std::fabs(camera.Forward.x), std::sin(9.0f * 3.14159265f / 180.0f), 1e-5);
  EXPECT_NEAR(camera.Position.x - start.x, 0.1f * camera.Forward.x, 1e-5);
  EXPECT_NEAR(camera.Position.z - start.z, 0.1f * camera.Forward.z, 1e-5);
  EXPECT_FALSE(manager->IsActualCameraAtInitialPosition());
  manager->ActualCameraToInitialPosition();
  EXPECT_TRUE(manager->IsActualCameraAtInitialPosition());
  EXPECT_EQ(r.StepFreeCameraMotion(2, 100), 0.0f) << "the motion stops there";
  manager->EnableActualCamera();
  EXPECT_TRUE(scene.Enabled());
  EXPECT_FALSE(scene.FreeCamera.load());
}

// A frame long after the one before (the first after a pause) moves the free camera by one
// second's motion at most.
TEST_F(LumaGRIDManagerTest, AFreeCameraStepIsOneSecondAtMost) {
  MakeWithStore();
  manager->SetScreenEnabled(true);
  TKEL_D3D_Renderer& r = manager->Renderer();
  manager->SetFreeCamera(true);
  r.FPrevFrameStartTick = 0;
  r.FFrameStartTick = 5000000;
  r.StartFreeCameraMotion(2, 1, 1, 1, 1, 0);
  TLumaGRID_SceneDevice& scene = *manager->ActualSceneDevice();
  scene.EvaluateAtTime(store.get(), Sec(1));
  EXPECT_NEAR(scene.Camera().Position.z - LumaGRIDDefaultCamera().Position.z, 1.0f, 1e-4);
}

// After an output update each modifier takes its picture without asking the loader, and a
// request that would bring back what its image holds is dropped; unloading all objects lets
// every modifier picture go.
TEST_F(LumaGRIDManagerTest, AfterAnOutputUpdateModifiersAskOnlyForChangedPictures) {
  MakeWithStore();
  manager->SetScreenEnabled(true);
  MakeLumaGRIDTestPictureRegistry();
  WriteAll(env.Root() / "wave.png", "png");
  AddLumaGRIDTimedCommand<TLumaGRIDModifierLoadObjectCommand>(store.get(), 3, 0, 60)
      ->SetModifierImage((env.Root() / "wave.png").string());
  AddLumaGRIDTimedCommand<TLumaGRIDModifierLoadObjectCommand>(store.get(), 4, 0, 60);
  for (int32_t a : {3, 4}) manager->GetModifierDevice(a)->SetEnabled(true);
  manager->OutputUpdateEnded(Sec(1));
  TKEL_D3D_ImageServer_ModifierImage& changed = manager->GetModifierDevice(3)->Image();
  TKEL_D3D_ImageServer_ModifierImage& same = manager->GetModifierDevice(4)->Image();
  ASSERT_NE(changed.WantedBitmap(), nullptr);
  EXPECT_NE(changed.RequestedGeneration.load(), changed.LoadedGeneration.load());
  EXPECT_EQ(same.RequestedGeneration.load(), same.LoadedGeneration.load());
  manager->UnloadAllObjects();
  EXPECT_EQ(changed.WantedBitmap(), nullptr);
}

// While the renderer's object loader is suspended a modifier sees no command; resumed, it
// takes its command again.
TEST_F(LumaGRIDManagerTest, ASuspendedLoaderHidesTheModifierCommands) {
  MakeWithStore();
  auto* command = AddLumaGRIDTimedCommand<TLumaGRIDModifierLoadObjectCommand>(store.get(), 3, 0, 60);
  TLumaGRID_ModifierDevice& m = *manager->GetModifierDevice(3);
  for (bool suspended : {false, true, false}) {
    manager->Renderer().SuspendObjectLoader(suspended);
    m.UpdateLoadObject(store.get(), false, Sec(1));
    EXPECT_EQ(m.CurrentCommand(), suspended ? nullptr : command) << suspended;
  }
}

// Synchronised cameras take the enabled state of the object of their address.
TEST_F(LumaGRIDManagerTest, SynchronisedCamerasFollowTheirObjectsEnabledState) {
  Make();
  manager->SetScreenEnabled(true);
  manager->GetObjectDevice(5)->SetEnabled(true);
  manager->GetObjectDevice(6)->SetEnabled(false);
  manager->GetSceneDevice(6)->SetEnabled(true);
  manager->EnableAllCamerasSynchronized();
  EXPECT_TRUE(manager->GetSceneDevice(5)->Enabled());
  EXPECT_FALSE(manager->GetSceneDevice(6)->Enabled());
}
