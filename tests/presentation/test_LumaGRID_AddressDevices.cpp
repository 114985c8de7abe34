#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "presentation/LumaGRID_FrameCycle.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/CommandTestSupport.h"
#include "LumaGRIDDeviceTestSupport.h"
#include "support/ShowTimeUnits.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace {

class TAddrOutput : public ILumaGRIDFrameOutput {
 public:
  std::string StatusText() override { return {}; }
  void SetStatusText(const std::string&) override {}
  void DrawDevice(TLumaGRID_ObjectDevice& device) override { drawn.push_back(device.Address()); }
  std::vector<int32_t> drawn;
};

class TAddrAccess : public ILumaGRIDFrameAccess {
 public:
  bool Enter(uint32_t) override { return true; }
  void Leave() override {}
};

// The frame cycle over every device kind of every address, as the manager wires them.
class AddressDevicesTest : public ::testing::Test {
 public:
  AddressDevicesTest() {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    for (int32_t a = 0; a <= LumaGRIDMaxAddress; ++a) {
      objects[size_t(a)] =
          std::make_unique<TLumaGRID_ObjectDevice>(nullptr, cycle, a, nullptr, cycle.LoadMarker(a), cycle.ValuesMarker(a));
      objects[size_t(a)]->SetEnabled(true);
      cycle.SetObjectDevice(a, objects[size_t(a)].get());
      others[size_t(a)] = MakeLumaGRIDAddressDevices(cycle, a);
      others[size_t(a)].Modifier->Image().ShowPlaying = [] { return false; };
    }
  }
  ~AddressDevicesTest() override {
    for (auto& d : objects) d.reset();
    for (auto& d : others) d = {};
    store.reset();
    GlobalImageDateiManager.reset();
    UnregisterCommandClasses();
  }

  void Picture(int32_t address) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
    c->SetAddress(address);
    c->SetDuration(Sec(60));
    c->SetImageFileName(0, "pictures/frame.png");
    c->GetCommandList();
    c->CommitEffectiveTimes();
  }
  TKEL_SetParametersStatus& Parameters(int32_t address) {
    auto* c = NewCommand<TLumaGRIDObjectSetParametersCommand>(store.get());
    c->SetAddress(address);
    c->GetCommandList();
    return c->Status();
  }
  template <class Cmd>
  Cmd* Fade(int32_t address, double start, double duration, const std::vector<float>& values) {
    return AddLumaGRIDTimedCommand<Cmd>(store.get(), address, start, duration, values);
  }
  TLumaGRIDModifierLoadObjectCommand* Modifier(int32_t address, double start, double duration,
                                               const std::string& image = {}) {
    auto* c = AddLumaGRIDTimedCommand<TLumaGRIDModifierLoadObjectCommand>(store.get(), address, start, duration);
    c->SetModifierTarget(5);
    if (!image.empty()) c->SetModifierImage(image);
    return c;
  }
  // Pictures the modifiers can sample, from a file in a private folder.
  std::string ModifierPictureFile() {
    MakeLumaGRIDTestPictureRegistry();
    WriteAll(env.Root() / "wave.png", "png");
    return (env.Root() / "wave.png").string();
  }
  void Start() { ASSERT_TRUE(cycle.UpdateUsedObjectDevices()); }
  // The frame's evaluation; Finish ends it.
  void Prepare(double seconds) {
    showTime = Sec(seconds);
    cycle.PrepareFrame();
    cycle.DrawObjects();
  }
  void Finish() {
    cycle.FinishFrame();
    for (auto& d : objects)
      if (d->Image().Wanted.load() != d->Image().Loaded.load() || d->Image().HasPendingChanges()) d->Image().MarkLoaded();
  }
  void Frame(double seconds) {
    Prepare(seconds);
    Finish();
  }

  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  TAddrOutput output;
  TAddrAccess frameAccess;
  int64_t showTime = 0;
  TLumaGRIDFrameCycle cycle{output, frameAccess, [this] { return store.get(); }, [this] { return showTime; }};
  TTempEnvironment env;
  std::array<std::unique_ptr<TLumaGRID_ObjectDevice>, LumaGRIDMaxAddress + 1> objects;
  std::array<TLumaGRIDAddressDeviceSet, LumaGRIDMaxAddress + 1> others;
};

const float kAddrCameraZ = std::bit_cast<float>(uint32_t(0xC0005B05));  // the default camera's z

}  // namespace

// The object's origin seen by its scene's camera: the depth in front of the camera and the
// place on the screen, (0, 0) at a depth of 0.01 or less; a connected scene's camera moves
// with its fades; farther objects are drawn first.
TEST_F(AddressDevicesTest, TheSceneGivesEachObjectItsDepthAndScreenPosition) {
  auto cot = [](float halfAngle) { return 1.0f / std::tan(halfAngle * 3.14159265f / 180.0f); };
  const float x1 = cot(14) / (4.0f / 3.0f) / -kAddrCameraZ;  // x = 1 at the default camera
  struct Case {
    std::vector<float> position;
    int32_t connectedToScene;
    bool sceneEnabled;            // the connected scene's
    float cameraZ, viewingAngle;  // its fades (0: none)
    float depth, screenX;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, true, 0, 0, -kAddrCameraZ, 0},
      {{1, 0, 0}, 0, true, 0, 0, -kAddrCameraZ, x1},
      {{1, 0, kAddrCameraZ + 0.005f}, 0, true, 0, 0, 0.005f, 0},  // too close: no screen position
      {{1, 0, -5}, 0, true, 0, 0, -5 - kAddrCameraZ, 0},          // behind the camera
      {{0, 0, 0}, 2, true, -10, 0, 10, 0},
      {{1, 0, 0}, 2, false, -10, 0, -kAddrCameraZ, x1},  // a held scene keeps its camera
      {{1, 0, 0}, 2, false, 0, 56, -kAddrCameraZ, cot(28) / (4.0f / 3.0f) / -kAddrCameraZ},  // but not its lens
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    store = std::make_unique<TCommandListmanager>(&host, &access);
    Picture(3);
    Parameters(3).ConnectedToScene = c.connectedToScene;
    Fade<TLumaGRIDObjectFadePositionCommand>(3, 0, 0, c.position);
    for (int32_t a : {3, 5}) {
      others[size_t(a)] = MakeLumaGRIDAddressDevices(cycle, a);
      others[size_t(a)].Scene->SetEnabled(c.sceneEnabled);
    }
    if (c.cameraZ != 0) Fade<TLumaGRIDSceneCameraFadePositionCommand>(5, 0, 0, {0, 0, c.cameraZ});
    if (c.viewingAngle != 0) Fade<TLumaGRIDSceneFadeParametersCommand>(5, 0, 0, {c.viewingAngle, 0.1f, 100});
    Start();
    Frame(1);
    Frame(2);
    EXPECT_NEAR(objects[3]->Depth(), c.depth, 1e-5f);
    EXPECT_NEAR(objects[3]->ScreenPosition()[0], c.screenX, 1e-4f);
    EXPECT_EQ(objects[3]->ScreenPosition()[1], 0.0f);
  }
  // One draw order: the object farther from the camera first, whatever the addresses.
  store = std::make_unique<TCommandListmanager>(&host, &access);
  for (int32_t a : {3, 4}) Picture(a);
  Fade<TLumaGRIDObjectFadePositionCommand>(4, 0, 0, {0, 0, 3});
  Start();
  Frame(1);
  Frame(2);
  ASSERT_EQ(cycle.DrawList().size(), 2u);
  EXPECT_EQ(cycle.DrawList()[0]->Address(), 4);
}

// Each light value comes from its command class; without commands the light keeps the
// defaults (directional, unconnected, black, range 1,000,000, 45 and 90 degrees).
TEST_F(AddressDevicesTest, EachLightCommandDrivesItsValues) {
  using TRead = std::function<std::vector<float>(const TKEL_LightDeviceStatus&)>;
  struct Case {
    std::function<void(AddressDevicesTest&)> add;
    TRead read;
    std::vector<float> none, expected;
  };
  auto colors = [](const TKEL_LightDeviceStatus& v) {
    std::vector<float> r(v.Diffuse.begin(), v.Diffuse.end());
    r.insert(r.end(), v.Specular.begin(), v.Specular.end());
    r.insert(r.end(), v.Ambient.begin(), v.Ambient.end());
    return r;
  };
  const Case cases[] = {
      {[](auto& t) {
         auto* c = NewCommand<TLumaGRIDLightSetParametersCommand>(t.store.get());
         c->SetAddress(4);
         c->SetLightType(1);
         c->SetConnectedToObject(2);
         c->GetCommandList();
       },
       [](auto& v) { return std::vector<float>{float(v.LightType), float(v.AttachedToObject)}; }, {2, -1}, {1, 6}},
      {[](auto& t) { t.template Fade<TLumaGRIDLightFadeColorCommand>(4, 0, 0, {0.2f, 0.4f, 0.6f}); }, colors,
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 1, 0.2f, 0.4f, 0.6f, 1, 0, 0, 0, 0}},
      {[](auto& t) { t.template Fade<TLumaGRIDLightFadePositionCommand>(4, 0, 0, {1, 2, 3}); },
       [](auto& v) { return std::vector<float>{v.LightPosition.x, v.LightPosition.y, v.LightPosition.z}; }, {0, 0, 0},
       {1, 2, 3}},
      {[](auto& t) { t.template Fade<TLumaGRIDLightFadeRotationCommand>(4, 0, 0, {10, 20, 30}); },
       [](auto& v) { return std::vector<float>{v.Angles.x, v.Angles.y, v.Angles.z}; }, {0, 0, 0}, {10, 20, 30}},
      {[](auto& t) { t.template Fade<TLumaGRIDLightFadeParametersCommand>(4, 0, 0, {50, 2, 0.5f, 0.25f, 0.125f, 30, 60}); },
       [](auto& v) {
         return std::vector<float>{v.Range,          v.Falloff,      v.Attenuation[0], v.Attenuation[1],
                                   v.Attenuation[2], v.InnerAngle, v.OuterAngle};
       },
       {1e6f, 1, 0, 1, 0, 45, 90}, {50, 2, 0.5f, 0.25f, 0.125f, 30, 60}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    store = std::make_unique<TCommandListmanager>(&host, &access);
    others[4] = MakeLumaGRIDAddressDevices(cycle, 4);
    others[4].Light->SetEnabled(true);
    Picture(3);
    TKEL_SetParametersStatus& p = Parameters(3);
    p.Lights.Count = 1;
    p.Lights.Items[0].RelativeAddress = 1;
    Start();
    Frame(1);
    Frame(2);
    EXPECT_EQ(c.read(others[4].Light->Values()), c.none);
    c.add(*this);
    Frame(3);
    EXPECT_EQ(c.read(others[4].Light->Values()), c.expected);
  }
}

// A light that two objects use is evaluated once a frame, and both objects see that it
// changed; the frame that draws them clears the flag, so the next frame reports nothing.
TEST_F(AddressDevicesTest, TwoObjectsSharingALightBothSeeItsChange) {
  for (int32_t a : {3, 5}) {
    Picture(a);
    TKEL_SetParametersStatus& p = Parameters(a);
    p.Lights.Count = 1;
    p.Lights.Items[0].RelativeAddress = 4 - a;
  }
  others[4].Light->SetEnabled(true);
  Fade<TLumaGRIDLightFadeColorCommand>(4, 5, 0, {1, 1, 1});
  Start();
  Frame(1);
  Frame(2);
  for (auto [seconds, changed] : {std::pair{3.0, false}, std::pair{6.0, true}, std::pair{7.0, false}}) {
    Prepare(seconds);
    EXPECT_EQ(objects[3]->ValuesChanged(), changed) << seconds;
    EXPECT_EQ(objects[5]->ValuesChanged(), changed) << seconds;
    EXPECT_EQ(others[4].Light->ValuesChanged(), changed) << seconds;
    Finish();
    EXPECT_FALSE(others[4].Light->ValuesChanged()) << seconds;
  }
}

// Fog follows its commands while enabled; disabled it is not evaluated and keeps what it
// had, also when it is disabled again later.
TEST_F(AddressDevicesTest, FogFollowsItsCommandsOnlyWhileEnabled) {
  Picture(3);
  Parameters(3).UsedFogDevice = 0;
  auto* settings = NewCommand<TLumaGRIDFogSetParametersCommand>(store.get());
  settings->SetAddress(3);
  settings->SetFogType(3);
  settings->SetRangeFog(true);
  settings->GetCommandList();
  Fade<TLumaGRIDFogFadeColorCommand>(3, 0, 0, {0.5f, 0.5f, 0.5f});
  Fade<TLumaGRIDFogFadeParametersCommand>(3, 0, 0, {0.2f, 2, 20});
  Fade<TLumaGRIDFogFadeParametersCommand>(3, 10, 0, {0.3f, 3, 30});
  auto read = [&] {
    const TKEL_FogDeviceStatus& v = others[3].Fog->Values();
    return std::vector<float>{float(v.FogType), float(v.RangeFog), v.Color[0], v.Density, v.Start, v.End};
  };
  Start();
  Frame(1);
  Frame(2);
  EXPECT_EQ(read(), (std::vector<float>{0, 0, 0, 1, 1, 10}));
  others[3].Fog->SetEnabled(true);
  Frame(3);
  EXPECT_EQ(read(), (std::vector<float>{3, 1, 0.5f, 0.2f, 2, 20}));
  others[3].Fog->SetEnabled(false);
  Frame(11);
  EXPECT_EQ(read(), (std::vector<float>{3, 1, 0.5f, 0.2f, 2, 20}));
}

// Each mask slot draws with its mask device's values, a slot without a device with the
// neutral record; the changed flag holds for the frame that changed the values only.
TEST_F(AddressDevicesTest, MaskSlotsDrawWithTheirDevicesValues) {
  Picture(3);
  Parameters(3).UsedMaskCoords = {LumaGRIDNotConnected, 0, 1};
  others[3].MaskCoords->SetEnabled(true);
  others[4].MaskCoords->SetEnabled(true);
  Fade<TLumaGRIDMaskCoordsFadePositionCommand>(3, 0, 0, {0.5f, 0.25f});
  Fade<TLumaGRIDMaskCoordsFadeScaleCommand>(4, 0, 0, {2, 3});
  Fade<TLumaGRIDMaskCoordsFadeRotationCommand>(4, 5, 0, {45});
  auto read = [&](size_t slot) {
    const TKEL_MaskCoordinates& m = objects[3]->DrawStatus().MaskCoords[slot];
    return std::vector<float>{m.PositionX, m.PositionY, m.ScalingX, m.ScalingY, m.Rotation, float(m.Changed)};
  };
  Start();
  Frame(1);
  Prepare(2);
  EXPECT_EQ(read(0), (std::vector<float>{0, 0, 1, 1, 0, 1}));
  EXPECT_EQ(read(1), (std::vector<float>{0.5f, 0.25f, 1, 1, 0, 1}));
  EXPECT_EQ(read(2), (std::vector<float>{0, 0, 2, 3, 0, 1}));
  Finish();
  Prepare(3);
  for (size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(read(slot).back(), 0.0f) << slot;
  Finish();
  Prepare(6);
  EXPECT_EQ(read(1).back(), 0.0f);
  EXPECT_EQ(read(2), (std::vector<float>{0, 0, 2, 3, 45, 1}));
  Finish();
}

// The frame lets the modifier of every used address take its load command, from 5 s before
// its start to its end, also where no object shows anything.
TEST_F(AddressDevicesTest, TheFrameHoldsAModifierCommandFromFiveSecondsBeforeItsStart) {
  TLumaGRIDModifierLoadObjectCommand* command = Modifier(3, 20, 10);
  Start();
  ASSERT_EQ(cycle.UsedObjectDeviceAddresses(), (std::vector<int32_t>{3}));
  for (auto [seconds, held] : {std::pair{14.9, false}, std::pair{15.0, true}, std::pair{30.0, true},
                               std::pair{30.1, false}}) {
    Frame(seconds);
    EXPECT_EQ(others[3].Modifier->CurrentCommand(), held ? command : nullptr) << seconds;
    EXPECT_EQ(others[3].Modifier->Values().Target, held ? 5 : TKEL_ModifierValues{}.Target) << seconds;
  }
}

// With its picture the modifier fades its factor and placement; while the factor is 0 the
// placement keeps its last values; disabled, it evaluates once more, lets its picture go and
// reports the change to the object that uses it.
TEST_F(AddressDevicesTest, AModifierFadesWithItsPictureAndLetsItGoWhenDisabled) {
  const std::string file = ModifierPictureFile();
  Picture(3);
  TKEL_SetParametersStatus& p = Parameters(3);
  p.UsedModifiers.Count = 1;
  p.UsedModifiers.Items[0].RelativeAddress = 0;
  Modifier(3, 0, 60, file);
  TLumaGRID_ModifierDevice& m = *others[3].Modifier;
  m.SetEnabled(true);
  Fade<TLumaGRIDModifierFadeEffectFactorCommand>(3, 0, 0, {0.5f});
  Fade<TLumaGRIDModifierFadePositionCommand>(3, 0, 0, {0.25f, 0.75f});
  Fade<TLumaGRIDModifierFadeEffectFactorCommand>(3, 10, 0, {0});
  Fade<TLumaGRIDModifierFadePositionCommand>(3, 10, 0, {0.5f, 0.5f});
  auto read = [&] {
    return std::vector<float>{m.Values().EffectFactor, m.Values().ImagePositionX, m.Values().ImagePositionY};
  };
  Start();
  Frame(1);
  Frame(2);
  ASSERT_NE(m.Picture(), nullptr);
  EXPECT_EQ(m.Image().WantedBitmap(), m.Picture());
  EXPECT_EQ(read(), (std::vector<float>{0.5f, 0.25f, 0.75f}));
  Frame(11);
  EXPECT_EQ(read(), (std::vector<float>{0, 0.25f, 0.75f}));
  Frame(12);
  m.SetEnabled(false);
  Prepare(13);
  EXPECT_EQ(m.Picture(), nullptr);
  EXPECT_EQ(m.Image().WantedBitmap(), nullptr);
  EXPECT_TRUE(m.ValuesChanged());
  Finish();
}

// The modifier keeps its picture alive while it holds it, also after the command and the
// registry let it go, and lets it go itself when it forgets the command.
TEST_F(AddressDevicesTest, AModifierKeepsItsPictureAliveWhileItHoldsIt) {
  const std::string file = ModifierPictureFile();
  TLumaGRIDModifierLoadObjectCommand* command = Modifier(3, 0, 60, file);
  ASSERT_NE(command->ImageFile(), nullptr);
  std::weak_ptr<ILumaGRIDPicture> picture = command->ImageFile()->Bitmap();
  TLumaGRID_ModifierDevice& m = *others[3].Modifier;
  m.SetEnabled(true);
  Start();
  Frame(1);
  ASSERT_NE(m.Picture(), nullptr);
  store.reset();
  GlobalImageDateiManager.reset();
  EXPECT_FALSE(picture.expired());
  EXPECT_EQ(m.Image().WantedBitmap(), m.Picture());
  m.Reset(false);
  EXPECT_EQ(m.Image().WantedBitmap(), nullptr);
  EXPECT_TRUE(picture.expired());
}

// The global device fades the background and the motion blur while enabled; disabled, it
// evaluates once more and returns them to the defaults whatever the track holds.
TEST_F(AddressDevicesTest, TheGlobalDeviceFadesTheBackgroundWhileEnabled) {
  TLumaGRID_GlobalDevice global;
  Fade<TLumaGRIDGlobalFadeBackgroundColorCommand>(0, 0, 2, {1, 0, 0});
  Fade<TLumaGRIDGlobalFadeBackgroundAlphaCommand>(0, 0, 0, {0.5f});
  Fade<TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand>(0, 0, 0, {0.25f});
  auto read = [&] {
    const auto& v = global.Values();
    return std::vector<float>{v.BackgroundColor[0], v.BackgroundColor[1], v.BackgroundAlpha, v.MotionBlurFactor};
  };
  global.SetEnabled(true);
  global.EvaluateAtTime(store.get(), Sec(1));
  EXPECT_EQ(read(), (std::vector<float>{0.5f, 0, 0.5f, 0.25f}));
  global.SetEnabled(false);
  global.EvaluateAtTime(store.get(), Sec(3));
  EXPECT_EQ(read(), (std::vector<float>{0, 0, 0, 0}));
}
