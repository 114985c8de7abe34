/*
 * Translates effect source text, builds GL effects from the result and checks what they draw by
 * reading pixels back from an 8 x 8 target. Load and LoadFixture go from text through
 * TranslateEffect to TKEL_GLEffect::Create. DrawPass then selects a technique and draws one quad
 * inside Begin, BeginPass, EndPass and End, in that order. Parameters are set on the effect before
 * the draw, and ExpectPixel compares the outcome. The EffectTranslation tests stop at the
 * translation, so they make no GL context and run where the drawing tests are skipped.
 */
#include "renderer/effects/KEL_GLEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "renderer/effects/KEL_EffectCompiler.h"
#include "tests/renderer/effects/EffectsTestGL.h"

namespace {

const std::string kFixtures = std::string(ORVEL_FIXTURES_DIR) + "/effects/";

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Null means that either the translation or the creation failed, with the reason in messages. The
// translation is moved into Create and is not used here afterwards.
std::unique_ptr<TKEL_GLEffect> Load(const std::string& source, const std::string& name, std::string& messages) {
  TKEL_EffectTranslation t;
  if (!TranslateEffect(source, name, 0, t, messages)) return nullptr;
  return TKEL_GLEffect::Create(std::move(t), messages);
}

// The checks here are non-fatal because the function returns a value, so a null effect can reach
// the caller. Callers assert on the result before using it.
std::unique_ptr<TKEL_GLEffect> LoadFixture(const char* file) {
  std::string text, messages;
  EXPECT_TRUE(ReadEffectFile(kFixtures + file, text, messages));
  auto e = Load(text, kFixtures + file, messages);
  EXPECT_TRUE(e) << messages;
  return e;
}

// Counts y from the top row. The tolerance of 1 takes in rounding: 0.5 x 255 is 127.5, which may
// be stored as 127 or 128.
void ExpectPixel(TEffectsTestGL& gl, int x, int y, std::array<int, 4> want) {
  const auto got = gl.Pixel(x, y);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], want[c], 1) << "pixel " << x << "," << y << " channel " << c;
}

// Draws a full-viewport quad through one pass.
void DrawPass(TEffectsTestGL& gl, TKEL_GLEffect& e, const char* technique, uint32_t pass,
              const std::vector<float>& quad = TEffectsTestGL::Quad(-1, -1, 1, 1)) {
  // A failed ASSERT returns from this function only. The calling test goes on to its pixel checks,
  // so a failure here can be followed by pixel failures that merely result from it.
  ASSERT_TRUE(e.SetTechnique(e.GetTechniqueByName(technique)));
  uint32_t passes = 0;
  ASSERT_TRUE(e.Begin(passes, 0));
  // Begin has written the technique's pass count into passes, so the index is checked before
  // BeginPass gets it.
  ASSERT_LT(pass, passes);
  ASSERT_TRUE(e.BeginPass(pass));
  gl.Draw(quad);
  e.EndPass();
  e.End();
  // GL keeps an error until it is read, so this also catches one raised by the caller's setup
  // before the draw.
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

class GLEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Ok()) GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
  }
  // As a fixture member it outlives the effects, which are locals of the test bodies; their GL
  // objects go while the context still exists.
  TEffectsTestGL gl{8, 8};
};

TEST_F(GLEffect, EveryPassOfTheTestEffectLinks) {
  auto e = LoadFixture("TestEffect.fx");
  ASSERT_TRUE(e);
  ASSERT_EQ(e->GetPassCount(e->GetTechnique(0)), 3u);
  ASSERT_EQ(e->GetPassCount(e->GetTechnique(1)), 1u);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_NE(e->PassProgram(e->GetTechnique(0), p), 0u);
  EXPECT_NE(e->PassProgram(e->GetTechnique(1), 0), 0u);
  EXPECT_EQ(e->GetParameterName(e->GetParameter(0)), "matWorldViewProj");
  EXPECT_EQ(e->GetParameterName(e->GetParameter(6)), "tDiffuse");
}

TEST_F(GLEffect, PassesDrawTheValuesWorkedOutByHand) {
  auto e = LoadFixture("TestEffect.fx");
  ASSERT_TRUE(e);
  // Set once for the draws below, none of which sets it again. With the identity, the quad's
  // corners are already clip coordinates and fill the viewport.
  ASSERT_TRUE(e->SetMatrix("matWorldViewProj", kIdentity));
  // A texel through tex2D: the 2 x 2 texture's top-left texel fills the top-left quarter.
  const uint32_t tex = TEffectsTestGL::MakeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  ASSERT_TRUE(e->SetTexture("tDiffuse", tex));
  gl.Clear(0, 0, 0, 0);
  DrawPass(gl, *e, "ThreePasses", 0);
  ExpectPixel(gl, 1, 1, {255, 0, 0, 255});
  ExpectPixel(gl, 6, 1, {0, 255, 0, 255});
  ExpectPixel(gl, 1, 6, {0, 0, 255, 255});
  ExpectPixel(gl, 6, 6, {255, 255, 255, 255});

  // A parameter set by name times one from its initialiser.
  const float tint[4] = {0.5f, 1.0f, 0.4f, 1.0f};
  ASSERT_TRUE(e->SetValue("colorShaderVar[1]", tint, 16));
  gl.Clear(0, 0, 0, 0);
  DrawPass(gl, *e, "ThreePasses", 1);
  // The initialised factor is (1, 0.5, 0.25, 1), as the white tint in the next test shows. So red
  // is 0.5 x 1, green 1 x 0.5 and blue 0.4 x 0.25 = 0.1, which is 25.5 of 255.
  ExpectPixel(gl, 4, 4, {128, 128, 26, 255});

  // An entry with a literal argument, an int array element and an initialiser expression.
  ASSERT_TRUE(e->SetFloat("fShaderVar[2]", 1.0f));
  ASSERT_TRUE(e->SetInt("iShaderVar[3]", 51));
  gl.Clear(0, 0, 0, 0);
  DrawPass(gl, *e, "ThreePasses", 2);
  ExpectPixel(gl, 3, 3, {128, 192, 51, 255});

  // A pass without a pixel shader goes through the fixed-function stages: no texture, no
  // vertex colour, so white.
  gl.Clear(0, 0, 0, 0);
  DrawPass(gl, *e, "NoPixelShader", 0);
  ExpectPixel(gl, 2, 5, {255, 255, 255, 255});
  glDeleteTextures(1, &tex);
}

TEST_F(GLEffect, TransposedMatrixPutsAVertexOnAKnownPixel) {
  auto e = LoadFixture("TestEffect.fx");
  ASSERT_TRUE(e);
  const float tint[4] = {1, 1, 1, 1};
  e->SetValue("colorShaderVar[1]", tint, 16);
  // Translation to the centre of the pixel in column 1, row 1 from the top, in Direct3D's
  // row-vector form and transposed.
  const float tx = -0.625f, ty = 0.625f;
  // A pixel is 2 / 8 = 0.25 wide in clip space, so the centre of column 1 is -1 + 1.5 x 0.25 =
  // -0.625, and row 1 from the top is at 1 - 0.375 = 0.625. In row-vector form the translation
  // sits in elements 12 and 13; transposed, it sits in 3 and 7.
  const float rowForm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
  float transposed[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transposed[c * 4 + r] = rowForm[r * 4 + c];
  // The dot is 0.1 wide against a pixel of 0.25. Centred on a pixel it covers that one centre and
  // no other.
  const auto dot = TEffectsTestGL::Quad(-0.05f, -0.05f, 0.05f, 0.05f);
  for (int form = 0; form < 2; ++form) {
    // Both forms must give the same picture. If one were read the wrong way round, the translation
    // would go into w and the dot would stay near the origin, where it covers no pixel centre and
    // leaves pixel (1, 1) black.
    ASSERT_TRUE(form == 0 ? e->SetMatrixTranspose("matWorldViewProj", transposed)
                          : e->SetMatrix("matWorldViewProj", rowForm));
    gl.Clear(0, 0, 0, 0);
    DrawPass(gl, *e, "ThreePasses", 1, dot);
    ExpectPixel(gl, 1, 1, {255, 128, 64, 255});
    // This is where the dot would land if y were flipped; the next check does the same for x.
    ExpectPixel(gl, 1, 6, {0, 0, 0, 0});
    ExpectPixel(gl, 6, 1, {0, 0, 0, 0});
  }
}

TEST_F(GLEffect, StructArraysBlocksAndUndeclaredNames) {
  const std::string src = R"(
struct TLight { int iType; float3 vPos; float4 vDiffuse; };
TLight lights[4];
bool bFlag[3];
float4x4 m;
float4 VS(float4 p : POSITION) : POSITION { return mul(p, m); }
float4 PS() : COLOR { return lights[2].vDiffuse * (bFlag[1] ? 1.0 : 0.5) + float4(lights[2].vPos, 0) * lights[2].iType; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";
  std::string messages;
  auto e = Load(src, "inline.fx", messages);
  ASSERT_TRUE(e) << messages;
  e->SetMatrix("m", kIdentity);
  const float diffuse[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  ASSERT_TRUE(e->SetValue("lights[2].vDiffuse", diffuse, 16));
  // Zero removes the vPos term of PS, so the expected colours depend only on vDiffuse and
  // bFlag[1].
  ASSERT_TRUE(e->SetInt("lights[2].iType", 0));
  // The array has four elements, so index 4 is one past the end. This name, an undeclared one and
  // an unknown member are refused with false.
  EXPECT_FALSE(e->SetInt("lights[4].iType", 1));
  EXPECT_FALSE(e->SetFloat("notDeclared", 1.0f));
  EXPECT_FALSE(e->SetFloat("lights[2].nothing", 1.0f));

  ASSERT_TRUE(e->BeginParameterBlock());
  ASSERT_TRUE(e->SetBool("bFlag[1]", true));
  const TKEL_GLEffect::THandle block = e->EndParameterBlock();
  ASSERT_NE(block, 0u);
  // The flag is put back to false after the recording, so the first draw sees false whether or not
  // recording also changed the live value.
  e->SetBool("bFlag[1]", false);
  gl.Clear(0, 0, 0, 0);
  DrawPass(gl, *e, "T", 0);
  // With the flag false the diffuse colour is halved: 0.2 x 0.5 = 0.1 gives 26, and alpha 1 x 0.5
  // gives 128. Applying the block brings back true and the full 51, 102, 153, 255.
  ExpectPixel(gl, 4, 4, {26, 51, 77, 128});
  ASSERT_TRUE(e->ApplyParameterBlock(block));
  gl.Clear(0, 0, 0, 0);
  DrawPass(gl, *e, "T", 0);
  ExpectPixel(gl, 4, 4, {51, 102, 153, 255});
  EXPECT_TRUE(e->DeleteParameterBlock(block));
  EXPECT_FALSE(e->ApplyParameterBlock(block));
}

TEST(EffectTranslation, CompilerErrorsPointAtTheFileLine) {
  std::string text, messages;
  ASSERT_TRUE(ReadEffectFile(kFixtures + "BrokenEffect.fx", text, messages));
  TKEL_EffectTranslation t;
  EXPECT_FALSE(TranslateEffect(text, kFixtures + "BrokenEffect.fx", 0, t, messages));
  EXPECT_NE(messages.find("BrokenEffect.fx:11:"), std::string::npos) << messages;
  EXPECT_NE(messages.find("undeclaredColour"), std::string::npos) << messages;
}

// Arrays that the reader does not see (locals, struct members) are bounded after the
// front end, before the driver lays them out.
TEST(EffectTranslation, LargeArraysAnywhereEndInAnError) {
  // The first body has one huge local array. In the second, neither dimension is huge by itself,
  // but 4000 x 4000 makes 16 million float4 values, so the limit has to hold for the product.
  // Indexing by texture coordinates makes the element known only at run time.
  const char* const bodies[] = {
      "float4 PS(float2 t : TEXCOORD0) : COLOR { float a[100000000]; a[int(t.x)] = 1; return a[int(t.y)]; }\n",
      "struct S { float4 v[4000]; };\nS s[4000];\nfloat4 PS(float2 t : TEXCOORD0) : COLOR { return s[int(t.x)].v[int(t.y)]; }\n",
  };
  for (const char* body : bodies) {
    TKEL_EffectTranslation t;
    std::string messages;
    EXPECT_FALSE(TranslateEffect(std::string(body) + "technique T { pass { PixelShader = compile ps_2_0 PS(); } }\n",
                                 "big.fx", 0, t, messages));
    EXPECT_NE(messages.find("too large"), std::string::npos) << messages;
  }
}

TEST(EffectTranslation, IncludesAreRelativeAndBounded) {
  const std::string dir = ::testing::TempDir() + "/effect_includes";
  std::filesystem::create_directories(dir + "/sub");
  {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before anything includes them.
    std::ofstream(dir + "/sub/common.fxh") << "float4 vShared;\n";
    std::ofstream(dir + "/loop.fxh") << "#include \"loop.fxh\"\n";
  }
  const std::string good = "#include \"sub/common.fxh\"\nfloat4 PS() : COLOR { return vShared; }\n"
                           "technique T { pass { PixelShader = compile ps_2_0 PS(); } }\n";
  TKEL_EffectTranslation t;
  std::string messages;
  // No main.fx is written. The source comes from the string, and the name supplies the directory
  // that the include path is relative to.
  EXPECT_TRUE(TranslateEffect(good, dir + "/main.fx", 0, t, messages)) << messages;
  ASSERT_EQ(t.Description.Parameters.size(), 1u);
  EXPECT_EQ(t.Description.Parameters[0].Name, "vShared");

  const std::string loop = "#include \"loop.fxh\"\ntechnique T { pass { } }\n";
  // loop.fxh includes itself, so the translation has to stop by itself and report failure with a
  // message.
  EXPECT_FALSE(TranslateEffect(loop, dir + "/main.fx", 0, t, messages));
  EXPECT_FALSE(messages.empty());
}

}  // namespace
