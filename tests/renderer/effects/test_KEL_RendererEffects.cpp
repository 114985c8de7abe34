// The renderer's effects across device creation and release, the UseShaders switch, the
// store's reload hook, and the rows of what is drawn into the back buffer and render
// targets as they come back.
#include "renderer/effects/KEL_RendererEffects.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "project/SearchPath_Manager.h"
#include "renderer/RendererTestSupport.h"
#include "renderer/effects/KEL_EffectCompiler.h"
#include "tests/renderer/effects/EffectsTestGL.h"

namespace renderer_test {
namespace {

const std::string kRendererEffectFixtures = std::string(ORVEL_FIXTURES_DIR) + "/effects/";

// Asks for a GL 3.3 core context without keeping a device. Tests call it first and skip when there
// is none; the version text is not used.
bool HaveGL() {
  std::string version;
  return platform::ProbeOpenGL33Core(version);
}

class RendererEffects : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "renderer_effects";
    std::filesystem::create_directories(root / "config");
    // Made after the base fixture's SetUp and reset after its TearDown, so the manager still
    // exists while the base class cleans up.
    SearchPathManager = std::make_unique<TSearchPathManager>(root / "config", root / "old");
  }
  void TearDown() override {
    RendererFixture::TearDown();
    SearchPathManager.reset();
  }
  // Keeps the fake environment except for the device, which becomes a real EGL one. MakeRenderer
  // does not create that device yet; Renderer_Initialize has to be called for it.
  void OnMesa() {
    TRendererEnvironment env = FakeEnvironment();
    env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
    MakeRenderer(std::move(env));
  }
};

TEST_F(RendererEffects, EffectsCompileWithEachDeviceAndUnloadBeforeItsRelease) {
  if (!HaveGL()) GTEST_SKIP() << "no OpenGL 3.3 core context";
  OnMesa();
  TKEL_ShaderRendering_Effect_Manager& manager = renderer_->EffectManager();
  std::string name = kRendererEffectFixtures + "TestEffect.fx";
  TKEL_ShaderRendering_Effect* effect = manager.GetEffect(name, "ThreePasses", true, 0);
  ASSERT_NE(effect, nullptr);
  effect->RequestReload(false);
  // No device yet: the request waits, and so does the built-in effect.
  manager.LoadAll();
  // Turning the switch on before there is a device only records the wish. The built-in effect
  // stays null until Renderer_Initialize.
  renderer_->SetUseShaders(true);
  EXPECT_EQ(effect->GetStatusText(), "unloaded");
  EXPECT_EQ(renderer_->Effects().FixedFunctionEffect(), nullptr);

  ASSERT_TRUE(renderer_->Renderer_Initialize());
  EXPECT_EQ(effect->GetStatusText(), "Shader loaded and ready");
  EXPECT_NE(effect->GetD3DXEffect(), nullptr);
  EXPECT_NE(renderer_->Effects().FixedFunctionEffect(), nullptr);
  // LoadGeneration changes with a load, so comparing it later tells a fresh compile from an old
  // one that still reports the same status text.
  const int32_t firstGeneration = effect->LoadGeneration;

  // Releasing the device unloads the effect but leaves it marked as pending. That mark is why the
  // next Renderer_Initialize compiles it again without a new request.
  renderer_->Renderer_Reset(true, false, false);
  EXPECT_EQ(effect->GetStatusText(), "unloaded");
  EXPECT_EQ(effect->GetD3DXEffect(), nullptr);
  EXPECT_TRUE(effect->ReloadPending);
  EXPECT_EQ(renderer_->Effects().FixedFunctionEffect(), nullptr);

  ASSERT_TRUE(renderer_->Renderer_Initialize());
  EXPECT_EQ(effect->GetStatusText(), "Shader loaded and ready");
  EXPECT_NE(effect->LoadGeneration, firstGeneration);
  EXPECT_NE(renderer_->Effects().FixedFunctionEffect(), nullptr);

  // The switch also works while the device is alive: the built-in effect goes at once, and the
  // file's effect stays loaded for the steps below.
  renderer_->SetUseShaders(false);
  EXPECT_EQ(renderer_->Effects().FixedFunctionEffect(), nullptr);

  // The end of the store's scan for changed files compiles the marked effects.
  const int32_t secondGeneration = effect->LoadGeneration;
  effect->RequestReload(true);
  // The hooks object is given no renderer, yet its call has to reach the effects of the one made
  // by this test.
  TKEL_RendererStoreHooks hooks;
  hooks.ReloadAllEffects();
  EXPECT_NE(effect->LoadGeneration, secondGeneration);
  EXPECT_EQ(effect->GetStatusText(), "Shader loaded and ready");
  // One release matches the single GetEffect above and leaves the manager empty. The pointer must
  // not be used after this.
  manager.ReleaseEffect(effect);
  EXPECT_EQ(manager.Count(), 0);
}

TEST_F(RendererEffects, ADeviceWithoutGLCompilesNothing) {
  MakeRenderer(FakeEnvironment());
  std::string name = kRendererEffectFixtures + "TestEffect.fx";
  TKEL_ShaderRendering_Effect* effect = renderer_->EffectManager().GetEffect(name, "ThreePasses", true, 0);
  ASSERT_NE(effect, nullptr);
  effect->RequestReload(true);
  renderer_->SetUseShaders(true);
  // Initialisation succeeds although the fake device has no GL. The pending effect stays unloaded
  // rather than failing, and the UseShaders wish survives with no built-in effect behind it.
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  EXPECT_EQ(effect->GetStatusText(), "unloaded");
  EXPECT_EQ(renderer_->Effects().FixedFunctionEffect(), nullptr);
  EXPECT_TRUE(renderer_->FUseShaders);
  renderer_->Renderer_Reset(true, true, false);
  renderer_->EffectManager().ReleaseEffect(effect);
}

// Draws triangles of 48-byte vertices into the framebuffer that is bound.
void DrawBound(const std::vector<float>& vertices) {
  // Unlike the Draw of TEffectsTestGL, this uses the caller's context and needs a program in use
  // already, which BeginPass provides. A core profile draws nothing without a vertex array object,
  // so a temporary one is made for each call.
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(), GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 48, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<void*>(12));
  // Three pairs of floats follow the two vectors, at bytes 24, 32 and 40. The last ends at 48, the
  // stride.
  for (int i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(2 + i);
    glVertexAttribPointer(2 + i, 2, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<void*>(24 + 8 * i));
  }
  // A vertex is 12 floats, so the 72 floats of two triangles give 6 vertices.
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 12));
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

// The white of a pass without pixel shader over the upper half (clip y 0..1), drawn into
// whatever is bound.
void DrawUpperHalf(TKEL_GLEffect& effect) {
  uint32_t passes = 0;
  ASSERT_TRUE(effect.SetTechnique(effect.GetTechniqueByName("NoPixelShader")));
  ASSERT_TRUE(effect.Begin(passes, 0));
  ASSERT_TRUE(effect.BeginPass(0));
  DrawBound(TEffectsTestGL::Quad(-1, 0, 1, 1));
  effect.EndPass();
  effect.End();
}

// Rows 0..3 of an 8 x 8 picture white, 4..7 black: the upper half on top.
void ExpectUpperHalfOnTop(const std::vector<uint8_t>& rgba, const char* what) {
  ASSERT_EQ(rgba.size(), 8u * 8u * 4u) << what;
  // The index picks the red byte, which is enough to tell white from black. The first and last
  // columns show that the quad spans the full width.
  for (int y = 0; y < 8; ++y)
    for (int x : {0, 7}) EXPECT_EQ(rgba[(y * 8 + x) * 4], y < 4 ? 255 : 0) << what << " row " << y << " column " << x;
}

TEST(RenderTargetRows, WhatIsDrawnAtTheTopIsReadBackAtTheTop) {
  if (!HaveGL()) GTEST_SKIP() << "no OpenGL 3.3 core context";
  std::unique_ptr<platform::IRenderDevice> device = platform::CreateEGLRenderDevice();
  platform::TDeviceParams params;
  // Back buffer and target have the same size, so presenting does not scale and the edge stays
  // exactly between rows 3 and 4.
  params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 8;
  ASSERT_EQ(device->Create(params, 1), platform::TDeviceResult::Ok);
  // The context has to be current before the effect is created, since that and the later draws
  // make GL calls.
  ASSERT_TRUE(device->MakeCurrent());
  std::string text, messages;
  ASSERT_TRUE(ReadEffectFile(kRendererEffectFixtures + "TestEffect.fx", text, messages));
  TKEL_EffectTranslation translation;
  ASSERT_TRUE(TranslateEffect(text, "TestEffect.fx", 0, translation, messages)) << messages;
  std::unique_ptr<TKEL_GLEffect> effect = TKEL_GLEffect::Create(std::move(translation), messages);
  ASSERT_TRUE(effect) << messages;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_TRUE(effect->SetMatrix("matWorldViewProj", identity));

  // The back buffer, presented and read back as the output shows it.
  ASSERT_TRUE(device->BeginFrame(0, 0, 0, 1));
  DrawUpperHalf(*effect);
  // The frame is presented before ReadTarget, so the rows checked have been through the presenting
  // step, where a vertical flip could slip in.
  ASSERT_EQ(device->Present({0, 0, 8, 8}), platform::TDeviceResult::Ok);
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(device->ReadTarget(pixels, w, h));
  ExpectUpperHalfOnTop(pixels, "presented frame");

  // A render target texture: its rows come back top first, as a picture's texels go in.
  std::vector<uint8_t> black(8 * 8 * 4, 0);
  // The texture starts as zeros, so the lower half reads as black without a clear.
  const platform::TGLName target = device->CreateTexture(8, 8, black.data());
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.Name, 0);
  // DrawUpperHalf sets neither framebuffer nor viewport, so both have to match the 8 x 8 texture
  // before the call.
  glViewport(0, 0, 8, 8);
  DrawUpperHalf(*effect);
  // The framebuffer is unbound and deleted before the read. The texture keeps what was drawn,
  // because the framebuffer only referred to it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  ASSERT_TRUE(device->ReadTexture(target, pixels));
  ExpectUpperHalfOnTop(pixels, "render target");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The effect goes first, while the context still exists. Left to the end of the scope, its GL
  // objects would be deleted after Release.
  effect.reset();
  device->DeleteTexture(target);
  device->Release();
}

}  // namespace
}  // namespace renderer_test
