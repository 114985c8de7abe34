/*
 * Drives the effect manager and the effects it hands out through loading, unloading, sharing and
 * failure, using a fake renderer on a real OpenGL context. The manager gives out counted
 * references by file name, and LoadAll compiles the effects that have a reload request, provided
 * the renderer reports a device. Most tests therefore go GetEffect, RequestReload, LoadAll, then
 * inspect status, messages and techniques, and end with ReleaseEffect. A last test runs these
 * calls from several threads at once without a device, so that locking and counting are exercised
 * alone.
 */
#include "renderer/effects/KEL_ShaderRendering_Effect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "renderer/effects/KEL_EffectFileAnnotations.h"
#include "tests/renderer/effects/EffectsTestGL.h"
#include "support/TestFiles.h"

namespace {

const std::string kEffectFixtures = std::string(ORVEL_FIXTURES_DIR) + "/effects/";

// The manager reaches the outside through this object alone, so a test steers it by flipping
// Device between calls and reads back what was reported in Log.
class TFakeRenderer : public IKEL_EffectRenderer {
 public:
  bool HasDevice() override { return Device; }
  void LogRendererMessage(const std::string& text) override { Log.push_back(text); }
  // AcceptAny makes names without a file behind them pass, for tests that never load the effect or
  // that vary the case of a name.
  bool FindFile(std::string& fileName) override { return std::filesystem::exists(fileName) || AcceptAny; }
  bool Device = true;
  bool AcceptAny = false;
  std::vector<std::string> Log;
};

class ShaderEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Ok()) GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
  }
  // Members are destroyed in reverse order: the manager goes first, while the renderer it points
  // to and the OpenGL context still exist.
  TEffectsTestGL gl;
  TFakeRenderer renderer;
  TKEL_ShaderRendering_Effect_Manager manager{&renderer};
};

TEST_F(ShaderEffects, CreatedUnloadedCompiledOnlyAfterRequestAndLoadAll) {
  std::string name = kEffectFixtures + "TestEffect.fx";
  // With false as third argument GetEffect merely looks for an existing effect, so nothing is
  // created and the count stays 0.
  EXPECT_EQ(manager.GetEffect(name, "ThreePasses", false, 0), nullptr);
  EXPECT_EQ(manager.Count(), 0);
  std::string missing = kEffectFixtures + "Missing.fx";
  EXPECT_EQ(manager.GetEffect(missing, "T", true, 0), nullptr);

  TKEL_ShaderRendering_Effect* e = manager.GetEffect(name, "ThreePasses", true, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetStatusText(), "unloaded");
  EXPECT_EQ(e->GetCompilerMessages(), "Unloaded");
  const int32_t generation = e->LoadGeneration;
  manager.LoadAll();
  // LoadAll skips an effect nobody has asked to load; creating it is not a request.
  EXPECT_EQ(e->GetStatusText(), "unloaded");
  EXPECT_EQ(e->GetD3DXEffect(), nullptr);

  // Without a device the request waits.
  e->RequestReload(false);
  renderer.Device = false;
  manager.LoadAll();
  EXPECT_TRUE(e->ReloadPending);
  renderer.Device = true;
  manager.LoadAll();
  EXPECT_EQ(e->GetStatusText(), "Shader loaded and ready");
  EXPECT_EQ(e->GetCompilerMessages(), "Effect Loaded OK");
  EXPECT_NE(e->LoadGeneration, generation);
  ASSERT_EQ(e->TechniqueCount(), 2);
  EXPECT_EQ(e->GetTechniqueName(1), "NoPixelShader");
  EXPECT_EQ(e->IndexOfTechnique("nopixelshader"), 1);
  EXPECT_NE(e->GetTechniqueByName("ThreePasses"), 0u);
  // An empty name yields 0, the value for no technique, and index 2 lies just past the two
  // techniques and yields an empty name.
  EXPECT_EQ(e->GetTechniqueByName(""), 0u);
  EXPECT_EQ(e->GetTechniqueName(2), "");
  ASSERT_GE(renderer.Log.size(), 2u);
  EXPECT_EQ(renderer.Log[0], "Compiling shader[TestEffect.fx]...");
  // rfind with position 0 is a test for the prefix; the time that follows varies from run to run.
  EXPECT_EQ(renderer.Log[1].rfind("Compiling shader[TestEffect.fx]: S_OK (in ", 0), 0u) << renderer.Log[1];
  EXPECT_EQ(e->CompileFlags, KELShaderFlags::D3DXSHADER_DEBUG | KELShaderFlags::D3DXSHADER_OPTIMIZATION_LEVEL3);

  // Unloading keeps the request for the next LoadAll.
  manager.UnloadAll();
  EXPECT_EQ(e->GetStatusText(), "unloaded");
  EXPECT_TRUE(e->ReloadPending);
  manager.LoadAll();
  EXPECT_EQ(e->GetStatusText(), "Shader loaded and ready");
  EXPECT_EQ(manager.LostDeviceAll(), 0);
  EXPECT_EQ(manager.ResetDeviceAll(), 0);
  // ReleaseEffect takes the pointer by reference and sets it to null, so the caller is not left
  // with a freed effect.
  manager.ReleaseEffect(e);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(manager.Count(), 0);
}

TEST_F(ShaderEffects, NamesDifferingInCaseShareOneEffectUntilTheLastRelease) {
  renderer.AcceptAny = true;
  std::string a = kEffectFixtures + "TestEffect.fx", b = kEffectFixtures + "TESTEFFECT.FX";
  TKEL_ShaderRendering_Effect* first = manager.GetEffect(a, "ThreePasses", true, 0);
  // The first name decides: the second call differs in case and technique, yet it raises RefCount
  // to 2 instead of adding an entry.
  TKEL_ShaderRendering_Effect* second = manager.GetEffect(b, "Other", true, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount, 2);
  EXPECT_EQ(manager.Count(), 1);
  manager.ReleaseEffect(second);
  EXPECT_EQ(manager.Count(), 1);
  manager.ReleaseEffect(first);
  EXPECT_EQ(manager.Count(), 0);

  // Clear frees an effect held twice.
  TKEL_ShaderRendering_Effect* held = manager.GetEffect(a, "T", true, 0);
  // The lookup without creation also takes a reference, which is dropped here on purpose so that
  // Clear meets a count of 2.
  manager.GetEffect(a, "T", false, 0);
  ASSERT_NE(held, nullptr);
  manager.Clear();
  EXPECT_EQ(manager.Count(), 0);
}

TEST_F(ShaderEffects, CompilerErrorsAndFailedWalksReportTheReasonWithoutThePath) {
  std::string broken = kEffectFixtures + "BrokenEffect.fx";
  TKEL_ShaderRendering_Effect* e = manager.GetEffect(broken, "Broken", true, 0);
  ASSERT_NE(e, nullptr);
  e->RequestReload(true);
  manager.LoadAll();
  EXPECT_EQ(e->GetStatusText(), "Shader compiler error");
  const std::string messages = e->GetCompilerMessages();
  // The compiler's line number must survive while the folder in front of it is cut out.
  EXPECT_NE(messages.find(":11:"), std::string::npos) << messages;
  EXPECT_EQ(messages.find(kEffectFixtures), std::string::npos) << messages;
  EXPECT_EQ(e->GetD3DXEffect(), nullptr);
  EXPECT_NE(renderer.Log.back().find("E_FAIL"), std::string::npos);
  manager.ReleaseEffect(e);

  // This source compiles, but the walk over its techniques fails at Empty. The whole effect is
  // then refused, so Good is not kept either and the count is 0.
  std::string empty = WriteTempFile("EmptyTechnique.fx",
                            "float4 PS() : COLOR { return 1; }\n"
                            "technique Good { pass { PixelShader = compile ps_2_0 PS(); } }\n"
                            "technique Empty { }\n");
  e = manager.GetEffect(empty, "Good", true, 0);
  ASSERT_NE(e, nullptr);
  e->RequestReload(true);
  manager.LoadAll();
  EXPECT_EQ(e->GetStatusText(), "Shader compiler error");
  EXPECT_EQ(e->GetCompilerMessages(), "technique Empty has no pass");
  EXPECT_EQ(e->GetD3DXEffect(), nullptr);
  EXPECT_EQ(e->TechniqueCount(), 0);
  manager.ReleaseEffect(e);
}

TEST_F(ShaderEffects, MessagesLoseThePathAndGetCrLfBeforeLineBreaks) {
  renderer.AcceptAny = true;
  std::string name = "/some/where/x.fx";
  TKEL_ShaderRendering_Effect* e = manager.GetEffect(name, "T", true, 0);
  ASSERT_NE(e, nullptr);
  e->SetCompilerMessages("/some/where/x.fx:3: error");
  EXPECT_EQ(e->GetCompilerMessages(), ":3: error");
  e->SetCompilerMessages("a\nb");
  // The line break itself stays and CR LF is put in front of it, so three characters become five.
  EXPECT_EQ(e->GetCompilerMessages(), "a\r\n\nb");
  e->SetCompilerMessages("\nab\n");  // the first and the last character are not looked at
  EXPECT_EQ(e->GetCompilerMessages(), "\nab\n");
  manager.ReleaseEffect(e);
}

TEST_F(ShaderEffects, IndexOfTechniqueTakesTheLaterOfTwoEqualNames) {
  std::string file = WriteTempFile("TwoNames.fx",
                           "float4 PS() : COLOR { return 1; }\n"
                           "technique Same { pass { PixelShader = compile ps_2_0 PS(); } }\n"
                           "technique SAME { pass { PixelShader = compile ps_2_0 PS(); } }\n");
  TKEL_ShaderRendering_Effect* e = manager.GetEffect(file, "Same", true, 0);
  ASSERT_NE(e, nullptr);
  e->RequestReload(false);
  manager.LoadAll();
  ASSERT_EQ(e->TechniqueCount(), 2);
  // Both names match when case is ignored; index 1 wins over index 0.
  EXPECT_EQ(e->IndexOfTechnique("same"), 1);
  EXPECT_EQ(e->IndexOfTechnique("other"), -1);
  manager.ReleaseEffect(e);
}

}  // namespace

namespace {

// The loader thread and the commands take and give back references while the
// user-interface thread walks the list; the count and the list stay consistent.
TEST(ShaderEffectsThreads, GetAndReleaseFromManyThreads) {
  TFakeRenderer renderer;
  renderer.Device = false;  // nothing compiles: the walks only take the locks
  TKEL_ShaderRendering_Effect_Manager manager(&renderer);
  const std::string names[] = {kEffectFixtures + "TestEffect.fx", kEffectFixtures + "BrokenEffect.fx"};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Adding t staggers the threads: two start with the first file and two with the second, so
        // both effects are created and dropped under contention.
        std::string name = names[(i + t) % 2];
        TKEL_ShaderRendering_Effect* e = manager.GetEffect(name, "T", true, 0);
        if (e) e->RequestReload(false);
        manager.ReleaseEffect(e);
      }
    });
  for (int i = 0; i < 200; ++i) {
    manager.LoadAll();
    manager.UnloadAll();
  }
  // The threads use the manager and names by reference, so they must end before the count is read
  // and before these locals go.
  for (auto& th : threads) th.join();
  EXPECT_EQ(manager.Count(), 0);
}

}  // namespace
