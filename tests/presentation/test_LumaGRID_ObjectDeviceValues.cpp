#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/CommandTestSupport.h"
#include "LumaGRIDDeviceTestSupport.h"
#include "support/ShowTimeUnits.h"
#include "support/TestFiles.h"

namespace {

class TValuesDeviceLookup : public ILumaGRIDObjectDeviceLookup {
 public:
  TLumaGRID_ObjectDevice* ObjectDeviceAt(int32_t a) override {
    return a >= 0 && a <= LumaGRIDMaxAddress ? devices[size_t(a)].get() : nullptr;
  }
  bool IsAnyHeadInList(const std::vector<int32_t>&) override { return true; }
  std::array<std::unique_ptr<TLumaGRID_ObjectDevice>, LumaGRIDMaxAddress + 1> devices;
};

class ObjectDeviceValuesTest : public ::testing::Test {
 public:
  ObjectDeviceValuesTest() {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    NewShow();
  }
  ~ObjectDeviceValuesTest() override {
    for (auto& d : lookup.devices) d.reset();
    store.reset();
    UnregisterCommandClasses();
  }
  // An empty store and devices that never saw another one.
  void NewShow() {
    for (auto& d : lookup.devices) d.reset();
    store = std::make_unique<TCommandListmanager>(&host, &access);
    for (int32_t a = 0; a <= LumaGRIDMaxAddress; ++a) {
      lookup.devices[size_t(a)] = std::make_unique<TLumaGRID_ObjectDevice>(
          nullptr, lookup, a, nullptr, &loadMarkers[size_t(a)], &valuesMarkers[size_t(a)]);
      lookup.devices[size_t(a)]->SetEnabled(true);
    }
  }

  TLumaGRIDObjectLoadObjectCommand* Picture(int32_t address) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
    c->SetAddress(address);
    c->SetDuration(Sec(60));
    c->SetImageFileName(0, "pictures/frame.png");
    c->GetCommandList();
    c->CommitEffectiveTimes();
    return c;
  }
  template <class C>
  C* Fade(int32_t address, double start, double duration, const std::vector<float>& values) {
    return AddLumaGRIDTimedCommand<C>(store.get(), address, start, duration, values);
  }
  TKEL_SetParametersStatus& Parameters(int32_t address) {
    auto* c = NewCommand<TLumaGRIDObjectSetParametersCommand>(store.get());
    c->SetAddress(address);
    c->GetCommandList();
    return c->Status();
  }
  // One frame's evaluation of one device, as the frame cycle runs it.
  TLumaGRID_ObjectDevice& Evaluate(int32_t address, double seconds) {
    loadMarkers.fill(0);
    valuesMarkers.fill(0);
    TLumaGRID_ObjectDevice& d = *lookup.devices[size_t(address)];
    d.UpdateLoadObject(store.get(), false, Sec(seconds));
    d.EvaluateAtTime(store.get(), Sec(seconds));
    return d;
  }

  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store;
  std::array<uint8_t, LumaGRIDMaxAddress + 1> loadMarkers{}, valuesMarkers{};
  TValuesDeviceLookup lookup;
};

std::vector<float> ValuesOf(const TVector3& v) { return {v.x, v.y, v.z}; }

}  // namespace

// Each fade class lands in its own place of the status; without commands the class
// defaults hold (colour and alpha 0, scale 1, diffuse colour 1).
TEST_F(ObjectDeviceValuesTest, EachFadeClassDrivesItsPlaceInTheStatus) {
  using TRead = std::function<std::vector<float>(const TLumaGRID_ObjectDevice&)>;
  struct Case {
    std::function<void(ObjectDeviceValuesTest&)> add;
    TRead read;
    std::vector<float> none, expected;
  };
  auto color = [](const TLumaGRID_ObjectDevice& d) {
    const auto& c = d.DrawStatus().Color;
    return std::vector<float>{c[0], c[1], c[2]};
  };
  const Case cases[] = {
      {[](auto& t) { t.template Fade<TLumaGRIDObjectFadeColorRGBCommand>(5, 0, 0, {0.2f, 0.4f, 0.6f}); }, color,
       {0, 0, 0}, {0.2f, 0.4f, 0.6f}},
      {[](auto& t) { t.template Fade<TLumaGRIDObjectFadeColorACommand>(5, 0, 0, {0.5f}); },
       [](auto& d) { return std::vector<float>{d.Alpha(), d.TargetAlpha()}; }, {0, 0}, {0.5f, 0.5f}},
      {[](auto& t) { t.template Fade<TLumaGRIDObjectFadePositionCommand>(5, 0, 0, {1, 2, 3}); },
       [](auto& d) { return ValuesOf(d.Geometry().Position); }, {0, 0, 0}, {1, 2, 3}},
      {[](auto& t) { t.template Fade<TLumaGRIDObjectFadeRotationCommand>(5, 0, 0, {10, 20, 30}); },
       [](auto& d) { return ValuesOf(d.Geometry().RotationAngles); }, {0, 0, 0}, {10, 20, 30}},
      {[](auto& t) { t.template Fade<TLumaGRIDObjectFadeScaleCommand>(5, 0, 0, {2, 3, 4}); },
       [](auto& d) { return ValuesOf(d.Geometry().Scale); }, {1, 1, 1}, {2, 3, 4}},
      {[](auto& t) { t.template Fade<TLumaGRIDstreamingMEDIAVideoOffsetCommand>(5, 0, 0, {7}); },
       [](auto& d) { return std::vector<float>{d.VideoOffset()}; }, {0}, {7}},
      // Diffuse red, specular power and the centre point.
      {[](auto& t) {
         std::vector<float> v = {0.25f, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 1, 2, 3};
         t.template Fade<TLumaGRIDObjectFadeParametersCommand>(5, 0, 0, v);
       },
       [](auto& d) {
         const auto& s = d.DrawStatus();
         const TVector3& c = d.Geometry().RotationPivot;
         return std::vector<float>{s.DiffuseColor[0], s.SpecularPower, c.x, c.y, c.z, s.BumpEnvMat11[2]};
       },
       {1, 0, 0, 0, 0, 1}, {0.25f, 8, 1, 2, 3, 1}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    NewShow();
    Picture(5);
    EXPECT_EQ(c.read(Evaluate(5, 1)), c.none);
    c.add(*this);
    EXPECT_EQ(c.read(Evaluate(5, 1)), c.expected);
  }
}

// The running alpha fade gives its own value as the target while the alpha is on its way.
TEST_F(ObjectDeviceValuesTest, TheRunningAlphaFadeGivesItsTarget) {
  Picture(5);
  Fade<TLumaGRIDObjectFadeColorACommand>(5, 0, 10, {0.8f});
  TLumaGRID_ObjectDevice& d = Evaluate(5, 2);
  EXPECT_GT(d.Alpha(), 0.0f);
  EXPECT_LT(d.Alpha(), 0.8f);
  EXPECT_FLOAT_EQ(d.TargetAlpha(), 0.8f);
}

// The render target's clear colour and motion blur follow their fades only while a slot
// of the load command is a render target.
TEST_F(ObjectDeviceValuesTest, RenderTargetFadesApplyOnlyToARenderTargetSlot) {
  for (bool target : {false, true}) {
    NewShow();
    Picture(5)->SetRendertarget(1, target);
    Fade<TLumaGRIDObjectRenderTargetClearColorRGBCommand>(5, 0, 0, {0.1f, 0.2f, 0.3f});
    Fade<TLumaGRIDObjectRenderTargetClearColorACommand>(5, 0, 0, {0.4f});
    Fade<TLumaGRIDObjectRenderTargetMotionBlurFactorCommand>(5, 0, 0, {0.5f});
    const TLumaGRID_ObjectDrawStatus& s = Evaluate(5, 1).DrawStatus();
    EXPECT_EQ(s.RendertargetClearColor, (target ? std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f} : std::array<float, 4>{}))
        << target;
    EXPECT_EQ(s.MotionBlurFactor, target ? 0.5f : 0.0f) << target;
  }
}

// The shader assignment entries combine their command's values into their destination:
// a vector's first components, scalars running on into the first vector, a multiply
// without a command zeroing, and entries out of range changing nothing.
TEST_F(ObjectDeviceValuesTest, ShaderAssignmentsCombineIntoTheirDestinations) {
  struct Case {
    int32_t entry;
    TLumaGRIDShaderAssignment assignment;
    std::vector<float> command;  // empty: no command of the entry
    std::vector<int32_t> changedAt;
    std::vector<float> changedTo;
  };
  const Case cases[] = {
      {3, {31, 1, 2}, {10, 100, 1000, 1}, {34, 35}, {350, 3600}},  // vector 31 = values 34..37
      {0, {29, 0, 3}, {1, 2, 3}, {29, 30, 31}, {31, 33, 35}},      // scalar 29, then vector 30
      {2, {5, 1, 1}, {}, {5}, {0}},
      {9, {34, 0, 4}, {1, 1, 1, 1}, {46, 47, 48, 49}, {48, 49, 50, 51}},
      {4, {35, 0, 1}, {5}, {}, {}},
      {4, {3, 2, 1}, {5}, {}, {}},
      {4, {3, 0, 0}, {5}, {}, {}},
      {4, {3, 0, 5}, {5}, {}, {}},
  };
  std::vector<float> base(50);
  for (size_t i = 0; i < base.size(); ++i) base[i] = float(i) + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry * 100 + c.assignment.Destination);
    NewShow();
    TLumaGRIDObjectLoadObjectCommand* picture = Picture(5);
    // Every other entry points where no command acts and adds nothing.
    for (int32_t n = 0; n < LumaGRIDShaderAssignmentCount; ++n) picture->SetShaderAssignment(n, {0, 0, 1});
    picture->SetShaderAssignment(c.entry, c.assignment);
    Fade<TLumaGRIDShaderFadeAllValuesCommand>(5, 0, 0, base);
    if (!c.command.empty()) {
      auto* v = static_cast<TLumaGRIDCustomFadeValuesCommand*>(LumaGRIDShaderFadeValueClass(c.entry).Create(store.get()));
      v->SetAddress(5);
      for (size_t i = 0; i < c.command.size(); ++i) v->SetValue(int32_t(i), c.command[i]);
      v->GetCommandList();
    }
    std::vector<float> expected = base;
    for (size_t i = 0; i < c.changedAt.size(); ++i) expected[size_t(c.changedAt[i])] = c.changedTo[i];
    const TLumaGRID_ObjectDevice& d = Evaluate(5, 1);
    EXPECT_EQ(std::vector<float>(d.ShaderValues().begin(), d.ShaderValues().end()), expected);
    // The drawing reads them as its variables.
    EXPECT_EQ(d.DrawStatus().colorShaderVar[1][0], expected[34]);
    EXPECT_EQ(d.DrawStatus().iShaderVar[9], int32_t(expected[29]));
  }
}

// A child is placed on its parent's world matrix, the parent evaluated first even when it
// shows nothing, and moves with the parent's position fades.
TEST_F(ObjectDeviceValuesTest, AChildFollowsItsParentsPositionFades) {
  Picture(4);
  Parameters(4).ConnectedToObject = -1;
  Fade<TLumaGRIDObjectFadePositionCommand>(4, 0, 0, {0, 1, 0});
  Fade<TLumaGRIDObjectFadePositionCommand>(3, 0, 0, {5, 0, 0});
  Fade<TLumaGRIDObjectFadePositionCommand>(3, 5, 0, {8, 0, 0});
  for (auto [seconds, x] : {std::pair{2.0, 5.0f}, std::pair{6.0, 8.0f}}) {
    const TMatrix4& world = Evaluate(4, seconds).Geometry().World;
    EXPECT_EQ((std::array<float, 3>{world[3][0], world[3][1], world[3][2]}), (std::array<float, 3>{x, 1, 0}))
        << seconds;
    EXPECT_EQ(lookup.devices[3]->Geometry().World[3][0], x);
  }
}

// The change flags hold from the evaluation that changed a value until the frame's end,
// and an evaluation that changes nothing raises none.
TEST_F(ObjectDeviceValuesTest, ChangeFlagsLastUntilTheFrameIsDone) {
  Picture(5);
  Fade<TLumaGRIDObjectFadeScaleCommand>(5, 0, 0, {2, 2, 2});
  Fade<TLumaGRIDObjectFadeScaleCommand>(5, 5, 0, {3, 3, 3});
  for (double seconds : {1.0, 2.0, 6.0}) {
    TLumaGRID_ObjectDevice& d = Evaluate(5, seconds);
    const bool expected = seconds != 2.0;
    EXPECT_EQ(d.ScaleChanged(), expected) << seconds;
    EXPECT_EQ(d.ValuesChanged(), expected) << seconds;
    d.ClearChangeFlags();
    EXPECT_FALSE(d.ScaleChanged());
    EXPECT_FALSE(d.ValuesChanged());
    EXPECT_FALSE(d.FadeRefresh.load());
  }
}

// Without a command store the faded values fall back to the class defaults.
TEST_F(ObjectDeviceValuesTest, WithoutAStoreTheValuesReturnToTheirDefaults) {
  Picture(5);
  Fade<TLumaGRIDObjectFadeScaleCommand>(5, 0, 0, {2, 2, 2});
  Fade<TLumaGRIDObjectFadeColorACommand>(5, 0, 0, {0.5f});
  TLumaGRID_ObjectDevice& d = Evaluate(5, 1);
  ASSERT_EQ(d.Geometry().Scale.x, 2.0f);
  valuesMarkers.fill(0);
  d.EvaluateAtTime(nullptr, Sec(1));
  EXPECT_EQ(ValuesOf(d.Geometry().Scale), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(d.Alpha(), 0.0f);
  EXPECT_TRUE(d.ValuesChanged());
}

// The shader file's descriptions name the variables of the current command's technique;
// the names are asked again only after the command changed.
TEST_F(ObjectDeviceValuesTest, TheShaderFileNamesTheVariablesOfItsTechnique) {
  const std::string effect = WriteTempFile("names.fx",
                                           "technique Other\n"
                                           "// MOX: fShaderVar[0] Not this one\n"
                                           "technique Glow\n"
                                           "// MOX: fShaderVarB[3] Glow amount\n"
                                           "// MOX: colorShaderVar[4] Tint\n");
  TLumaGRIDObjectLoadObjectCommand* picture = Picture(5);
  picture->SetShaderRendering(true);
  picture->SetShaderFile(effect);
  picture->SetShaderTechniqueToUse("Glow");
  TLumaGRID_ObjectDevice& d = Evaluate(5, 1);
  ASSERT_TRUE(d.RefreshShaderVariableNames());
  std::array<std::string, 35> expected;
  expected[13] = "Glow amount";
  expected[34] = "Tint";
  EXPECT_EQ(d.ShaderVariableNames(), expected);
  EXPECT_FALSE(d.RefreshShaderVariableNames());
  picture->SetShaderRendering(false);
  d.ReloadRequested = true;
  Evaluate(5, 2);
  ASSERT_TRUE(d.RefreshShaderVariableNames());
  EXPECT_EQ(d.ShaderVariableNames(), (std::array<std::string, 35>{}));
}

// After an unload of everything (a show closed) the loader marks each image it unloaded for
// a reload; an image no longer wanted answers that with nothing loaded and leaves the loader
// nothing to do, or the output would stay busy.
TEST(LumaGRIDObjectImage, AnImageNoLongerWantedLeavesNothingToLoad) {
  TLumaGRIDObjectImage image(nullptr, 1);
  int content = 0;
  image.SetWantedContent(&content);
  image.LoadObject();
  ASSERT_TRUE(image.IsReady());
  image.Unload();
  image.LoadedGeneration = image.RequestedGeneration - 1;
  image.ClearContent();
  EXPECT_TRUE(image.NeedsLoad());
  EXPECT_TRUE(image.LoadObject());
  EXPECT_FALSE(image.Loaded);
  EXPECT_FALSE(image.NeedsLoad());
}
