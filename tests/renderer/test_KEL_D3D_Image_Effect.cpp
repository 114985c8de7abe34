/*
 * Draws frames with effects and checks the pixels read back from OpenGL or the parameters the
 * effect received. In the pass tests UseEffect loads a technique and hands it to the image,
 * IefPassTargets lends the image its intermediate textures and framebuffers, and DrawFrame runs
 * the passes. The image holds plain pointers and GL names, so each case takes the effect and the
 * targets out of it again before the targets are destroyed. The last test uses the built-in effect
 * instead, which it passes in through the environment.
 */
#include "renderer/KEL_D3D_Image_Effect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "renderer/effects/KEL_FixedFunctionEffect.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"
#include "tests/renderer/ImageDrawTestSupport.h"

namespace {

using namespace image_draw_test;

struct IefRenderer : IKEL_EffectRenderer {
  bool HasDevice() override { return true; }
  void LogRendererMessage(const std::string&) override {}
  bool FindFile(std::string& fileName) override { return std::filesystem::exists(fileName); }
};

// Pass targets of the pass's size, with their framebuffers, and a multisampled one.
struct IefPassTargets {
  std::vector<GLuint> Textures, Framebuffers;
  GLuint MSFramebuffer = 0, MSColour = 0;
  IefPassTargets(int count, bool multisampled) {
    for (int i = 0; i < count; ++i) {
      Textures.push_back(
          TEffectsTestGL::MakeTexture(kIdrSize, kIdrSize, std::vector<uint8_t>(kIdrSize * kIdrSize * 4, 0)));
      GLuint fb = 0;
      glGenFramebuffers(1, &fb);
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Textures.back(), 0);
      Framebuffers.push_back(fb);
    }
    // One framebuffer with 4 samples serves the whole chain, however many pass textures there are.
    if (multisampled) {
      glGenRenderbuffers(1, &MSColour);
      glBindRenderbuffer(GL_RENDERBUFFER, MSColour);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, kIdrSize, kIdrSize);
      glGenFramebuffers(1, &MSFramebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, MSFramebuffer);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, MSColour);
    }
    // Leaves the default framebuffer bound, so that later GL calls don't land in the target
    // created last.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~IefPassTargets() {
    glDeleteFramebuffers(static_cast<GLsizei>(Framebuffers.size()), Framebuffers.data());
    glDeleteTextures(static_cast<GLsizei>(Textures.size()), Textures.data());
    if (MSFramebuffer) glDeleteFramebuffers(1, &MSFramebuffer);
    if (MSColour) glDeleteRenderbuffers(1, &MSColour);
  }
  // Lends the names without giving up ownership. Textures and framebuffers go in in the same
  // order, so entry i of both lists belongs to the same pass target.
  void Into(TKEL_D3D_Image& image) const {
    TKEL_D3D_ImageContent& c = image.Content;
    c.PassTargets.clear();
    for (GLuint t : Textures) c.PassTargets.push_back({t});
    c.PassTargetDesc.Width = c.PassTargetDesc.Height = kIdrSize;
    image.DrawState.Framebuffers.PassFramebuffers = Framebuffers;
    image.DrawState.Framebuffers.PassMSFramebuffer = MSFramebuffer;
  }
};

class ImageEffect : public ImageDraw {
 protected:
  void SetUp() override {
    ImageDraw::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be checked again
    // here before going on.
    if (IsSkipped()) return;
    // The process id keeps test processes that run at the same time from overwriting or deleting
    // each other's file.
    file = testing::TempDir() + "image_effect_" + std::to_string(::getpid()) + ".fx";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the manager reads it.
    std::ofstream(file) << kIdrPassChainEffect;
  }
  void TearDown() override {
    // Tests that release the effect themselves set the pointer to null, which keeps it from being
    // released a second time here.
    if (effect) manager.ReleaseEffect(effect);
    manager.Clear();
    std::filesystem::remove(file);
    ImageDraw::TearDown();
  }
  // The object draws with its own effect and technique.
  void UseEffect(const std::string& technique) {
    // GetEffect gets a copy, so `file` keeps the path that the image values and TearDown rely on.
    std::string name = file;
    effect = manager.GetEffect(name, technique, true, 0);
    ASSERT_NE(effect, nullptr);
    // The request only marks the effect; LoadAll then does the work before returning, so the
    // compiled effect can be checked right after it.
    effect->RequestReload(false);
    manager.LoadAll();
    ASSERT_NE(effect->GetD3DXEffect(), nullptr) << effect->GetCompilerMessages();
    TKEL_D3D_Image& image = drawer->Image();
    TKEL_D3D_ImageValues values = image.LoadedValues();
    values.ShaderRendering = 1;
    values.ShaderFile = file;
    values.ShaderTechniqueToUse = technique;
    // Wanted and loaded values are made equal, and the loaded generation is set to the requested
    // one, so that the image stands as loaded with this effect and has no load outstanding.
    image.SetWantedValues(values);
    image.SetLoadedValues(values);
    image.LoadedGeneration = image.RequestedGeneration.load();
    image.Content.Effect = effect;
  }

  std::string file;
  IefRenderer effectRenderer;
  // Declared after effectRenderer, whose address it takes: members are destroyed in reverse order,
  // so the manager goes first.
  TKEL_ShaderRendering_Effect_Manager manager{&effectRenderer};
  TKEL_ShaderRendering_Effect* effect = nullptr;
};

// The texture (200, 100, 50) through the passes.
TEST_F(ImageEffect, PassChainsThroughThePassTargets) {
  struct TCase {
    const char* technique;
    int targets;
    bool multisampled;
    std::array<int, 3> rgb;
    uint32_t reloads;
  };
  // A chain needs one target fewer than it has passes, as the last pass draws to the frame: "One"
  // fits 0 targets and "Three" fits 2. Any other count costs one forced reload. With fShaderVar[0]
  // at 0.25 the full chain gives 100 + 50 = 150, 50 + 25 = 75 and 25 + 12.5, rounded to 38. With a
  // single target the result is half the texture, (100, 50, 25).
  const TCase cases[] = {
      {"One", 0, false, {200, 100, 50}, 0},
      {"Three", 2, false, {150, 75, 38}, 0},  // 100 + 200 x 0.25, ...
      {"Three", 2, true, {150, 75, 38}, 0},
      // Compiled again with another count: only the passes the targets allow, and a reload.
      {"Three", 1, false, {100, 50, 25}, 1},
      {"One", 2, false, {200, 100, 50}, 1},
  };
  status.fShaderVar[0] = 0.25f;
  for (const TCase& c : cases) {
    UseEffect(c.technique);
    IefPassTargets targets(c.targets, c.multisampled);
    targets.Into(drawer->Image());
    // The counter runs on over all cases because they share one image, so the difference across
    // the frame is what counts.
    const int32_t reloads = drawer->Image().DrawState.ForcedReloads;
    DrawFrame();
    const std::string what = std::string(c.technique) + " with " + std::to_string(c.targets) + " targets" +
                             (c.multisampled ? ", multisampled" : "");
    ExpectColor(gl.Pixel(8, 8), c.rgb, what);
    EXPECT_EQ(uint32_t(drawer->Image().DrawState.ForcedReloads - reloads), c.reloads) << what;
    // The image's pointer, targets and framebuffers are cleared while `targets` is still alive;
    // its destructor runs at the end of this loop pass and deletes the GL objects.
    manager.ReleaseEffect(effect);
    effect = nullptr;
    drawer->Image().Content.Effect = nullptr;
    drawer->Image().Content.PassTargets.clear();
    drawer->Image().DrawState.Framebuffers.PassFramebuffers.clear();
    drawer->Image().DrawState.Framebuffers.PassMSFramebuffer = 0;
  }
}

// Pass 0's result on stage 3 is filtered by stage 0's filters: between the step's texels
// a point filter takes the red one, a linear filter their mean.
TEST_F(ImageEffect, ThePassTextureTakesStageZerosFilters) {
  struct TCase {
    int32_t filter;
    int red;
  };
  // Row 0 is the point filter and row 1 the linear one. The linear result is the mean of 255 and
  // 0, 127.5, and the check allows 2 either way for rounding.
  const TCase cases[] = {{0, 255}, {1, 128}};
  for (const TCase& c : cases) {
    UseEffect("Sampled");
    IefPassTargets targets(1, false);
    targets.Into(drawer->Image());
    status.TexFilterMIN[0] = status.TexFilterMAG[0] = c.filter;
    // The filter rows differ from those of the frame before, so the status is marked as changed
    // before drawing.
    status.StatusChanged = 1;
    DrawFrame();
    EXPECT_NEAR(gl.Pixel(3, 12)[0], c.red, 2) << "filter row " << c.filter;
    manager.ReleaseEffect(effect);
    effect = nullptr;
    drawer->Image().Content.Effect = nullptr;
    drawer->Image().Content.PassTargets.clear();
    drawer->Image().DrawState.Framebuffers.PassFramebuffers.clear();
  }
}

// A parameter's value, as the effect's copy reads back.
int32_t IefInt(TKEL_GLEffect& e, const std::string& name) {
  // Integers and booleans are read through the float interface too. The start value -1 matches
  // none of the numbers expected below, so a failed read can't pass for a result.
  float f = -1;
  EXPECT_TRUE(e.GetFloatArray(name, &f, 1)) << name;
  return static_cast<int32_t>(f);
}

// The built-in effect gets the object's material and lights; a disabled light before an
// enabled one hides nothing from it.
TEST_F(ImageEffect, TheBuiltInEffectGetsTheFirstThreeLightsThatAreOn) {
  std::string caption, text;
  auto builtIn = CreateFixedFunctionEffect(caption, text);
  ASSERT_TRUE(builtIn) << caption << ": " << text;
  // The environment borrows the pointer; `builtIn` keeps ownership and has to live until the frame
  // is drawn and its parameters are read.
  env.BuiltInEffect = builtIn.get();
  // `point` and `another` keep the default light type, which reaches the effect as 1.
  TKEL_LightDeviceStatus off, spot, point, directional, another;
  off.Enabled = false;
  spot.LightType = 1;
  directional.LightType = 2;
  devices.Lights = {{1, off}, {2, spot}, {3, point}, {4, directional}, {5, another}};
  status.LightCount = 5;
  status.LightAddresses = {1, 2, 3, 4, 5, -1, -1, -1};
  status.SpecularPower = 4;
  status.SpecularColor = {0.5f, 0, 0, 1};
  DrawFrame();
  EXPECT_TRUE(drawer->Image().DrawState.LastDrawn);
  EXPECT_NE(gl.Pixel(8, 8), (std::array<int, 4>{0, 0, 255, 255})) << "drawn";
  // The count covers all four enabled lights although the effect receives three of them: spot,
  // point and directional move up to entries 0 to 2, and the fifth address finds no room, so
  // lights[3] stays 0. This differs from the fixed-function slots, where a disabled light leaves a
  // gap.
  EXPECT_EQ(IefInt(*builtIn, "iNumLights"), 4);
  EXPECT_EQ(IefInt(*builtIn, "lights[0].iType"), 2) << "the spot light behind the disabled entry";
  EXPECT_EQ(IefInt(*builtIn, "lights[1].iType"), 1);
  EXPECT_EQ(IefInt(*builtIn, "lights[2].iType"), 3);
  EXPECT_EQ(IefInt(*builtIn, "lights[3].iType"), 0) << "an effect gets at most three";
  float diffuse[4] = {};
  ASSERT_TRUE(builtIn->GetFloatArray("vMaterialColor", diffuse, 4));
  EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
  EXPECT_EQ(IefInt(*builtIn, "bSpecular"), 1);
  EXPECT_EQ(IefInt(*builtIn, "iColorOpType[0]"), 3);
}

}  // namespace
