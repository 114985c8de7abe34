#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/RenderDevice.h"
#include "renderer/effects/KEL_FixedFunctionEffect.h"
#include "renderer/effects/KEL_FixedFunctionPrograms.h"
#include "renderer/effects/KEL_GLEffect.h"
#include "tests/renderer/effects/EffectsTestGL.h"

namespace {

// An effect of one pass with neither shader: both fixed-function programs.
std::unique_ptr<TKEL_GLEffect> FixedFunctionOnly() {
  TKEL_EffectTranslation t;
  std::string messages;
  EXPECT_TRUE(TranslateEffect("technique FF { pass P0 { } }\n", "ff.fx", 0, t, messages)) << messages;
  auto e = TKEL_GLEffect::Create(std::move(t), messages);
  EXPECT_TRUE(e) << messages;
  if (e) e->SetTechnique(e->GetTechnique(0));
  return e;
}

void Draw(TEffectsTestGL& gl, TKEL_GLEffect& e, const std::vector<float>& vertices) {
  uint32_t passes = 0;
  e.Begin(passes, 0);
  ASSERT_TRUE(e.BeginPass(0));
  gl.Draw(vertices);
  e.EndPass();
  e.End();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A grid of cells x cells quads from (-s, -s) to (s, s) at depth z, normals towards -z.
std::vector<float> Grid(int cells, float s, float z) {
  std::vector<float> out;
  const float step = 2 * s / cells;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      auto q = TEffectsTestGL::Quad(-s + i * step, -s + j * step, -s + (i + 1) * step, -s + (j + 1) * step, z);
      out.insert(out.end(), q.begin(), q.end());
    }
  return out;
}

// Texture (0.8, 0.6, 0.4, 0.25) on unit 0.
uint32_t BindOneTexel() {
  const uint32_t tex = TEffectsTestGL::MakeTexture(1, 1, {204, 153, 102, 64});
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  return tex;
}

class FixedFunction : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Ok()) GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
  }
  TEffectsTestGL gl{16, 16};
};

// Stage 0 with argument 1 TEXTURE and argument 2 DIFFUSE; diffuse (0.2, 0.4, 0.6, 0.5),
// texture (0.8, 0.6, 0.4, 0.25), texture factor alpha 0.75. The alpha operation is
// SELECTARG2 (the diffuse alpha) throughout.
TEST_F(FixedFunction, TheTwentyFourStageOperations) {
  struct TCase {
    int Op;
    std::array<int, 3> Rgb;
  };
  const TCase cases[] = {
      {0, {51, 102, 153}},   {1, {204, 153, 102}},  {2, {51, 102, 153}},   {3, {41, 61, 61}},
      {4, {82, 122, 122}},   {5, {163, 245, 245}},  {6, {255, 255, 255}},  {7, {128, 128, 128}},
      {8, {255, 255, 255}},  {9, {153, 51, 0}},     {10, {214, 194, 194}}, {11, {128, 128, 128}},
      {12, {89, 115, 140}},  {13, {166, 140, 115}}, {14, {242, 230, 217}}, {15, {128, 128, 128}},
      {16, {204, 153, 102}}, {17, {217, 179, 140}}, {18, {105, 125, 125}}, {19, {242, 230, 217}},
      {20, {74, 105, 156}},  {21, {51, 102, 153}},  {22, {51, 102, 153}},  {23, {0, 0, 0}},
  };
  auto e = FixedFunctionOnly();
  ASSERT_TRUE(e);
  const uint32_t tex = BindOneTexel();
  TKEL_FixedFunctionState st;
  st.Lighting = true;  // no lights: the diffuse colour is the emissive one, alpha the material's
  st.MaterialEmissive[0] = 0.2f;
  st.MaterialEmissive[1] = 0.4f;
  st.MaterialEmissive[2] = 0.6f;
  st.MaterialDiffuse[3] = 0.5f;
  st.MaterialDiffuse[0] = st.MaterialDiffuse[1] = st.MaterialDiffuse[2] = 0;
  st.TextureFactor[3] = 0.75f;
  st.TextureSet[0] = true;
  st.Stages[0] = {0, 2, 0, 0, 0, 2, 2, 0, 0, 0};
  e->SetFixedFunctionState(&st);
  for (const TCase& c : cases) {
    st.Stages[0].ColorOp = c.Op;
    TKEL_GLEffect::NextFrame();  // each operation through a program made for it
    gl.Clear(0, 0, 0, 0);
    Draw(gl, *e, TEffectsTestGL::Quad(-1, -1, 1, 1));
    const auto p = gl.Pixel(8, 8);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.Rgb[k], 1) << "operation " << c.Op << " channel " << k;
    EXPECT_NEAR(p[3], 128, 1) << "operation " << c.Op;
  }
  // Modifiers: the complement of the texture and the diffuse alpha replicated.
  st.Stages[0] = {3, 2, 0, 1, 2, 1, 2, 0, 1, 0};
  gl.Clear(0, 0, 0, 0);
  Draw(gl, *e, TEffectsTestGL::Quad(-1, -1, 1, 1));
  const auto p = gl.Pixel(8, 8);
  EXPECT_NEAR(p[0], 26, 1);   // (1 - 0.8) x 0.5
  EXPECT_NEAR(p[2], 77, 1);   // (1 - 0.4) x 0.5
  EXPECT_NEAR(p[3], 191, 1);  // 1 - 0.25
  glDeleteTextures(1, &tex);
}

// At most one program is made for a new state a frame: a second new state in the same
// frame draws through the program for any state, the same pixels, and gets its own later.
TEST_F(FixedFunction, OneProgramForANewStateIsMadeAFrame) {
  auto e = FixedFunctionOnly();
  ASSERT_TRUE(e);
  const uint32_t tex = BindOneTexel();
  TKEL_FixedFunctionState st;
  st.TextureSet[0] = true;
  e->SetFixedFunctionState(&st);
  auto drawWith = [&](int op) {
    st.Stages[0] = {op, 2, 0, 0, 0, 2, 2, 0, 0, 0};
    gl.Clear(0, 0, 0, 0);
    Draw(gl, *e, TEffectsTestGL::Quad(-1, -1, 1, 1));
    return gl.Pixel(8, 8);
  };
  TKEL_GLEffect::NextFrame();
  drawWith(2);  // SELECTARG1: the texture
  EXPECT_EQ(e->StateProgramsMade(), 1u);
  const auto general = drawWith(4);  // MODULATE2X, in the same frame
  EXPECT_EQ(e->StateProgramsMade(), 1u);
  TKEL_GLEffect::NextFrame();
  const auto own = drawWith(4);
  EXPECT_EQ(e->StateProgramsMade(), 2u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(own[k], general[k], 1) << "channel " << k;
  glDeleteTextures(1, &tex);
}

TEST_F(FixedFunction, BuiltInEffectAndFixedFunctionDrawTheSameLitFoggedTexturedQuad) {
  std::string caption, text;
  auto builtIn = CreateFixedFunctionEffect(caption, text);
  ASSERT_TRUE(builtIn) << caption << ": " << text;
  EXPECT_EQ(builtIn->GetTechniqueName(builtIn->GetCurrentTechnique()), "Shader2_VertexLightsFF");
  auto fixed = FixedFunctionOnly();
  ASSERT_TRUE(fixed);

  // A perspective camera (left-handed, as Direct3D) looking along +z; the quad at z = 5.
  const float zn = 1, zf = 20, h = 1.0f / std::tan(0.5f);
  float proj[16] = {h, 0, 0, 0, 0, h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  const float white[4] = {1, 1, 1, 1};
  const float fogColour[4] = {0, 0, 1, 1};
  const float pi = 3.14159265f;

  TKEL_FixedFunctionState st;
  std::copy(proj, proj + 16, st.Projection);
  st.Lighting = true;
  std::copy(ambient, ambient + 4, st.GlobalAmbient);
  std::copy(white, white + 4, st.MaterialAmbient);
  std::copy(white, white + 4, st.MaterialDiffuse);
  TKEL_FixedFunctionLight& spot = st.Lights[0];
  spot.Type = 2;
  spot.Position[2] = 2;
  spot.Range = 100;
  spot.Theta = 30 * pi / 180;
  spot.Phi = 60 * pi / 180;
  st.TextureSet[0] = true;
  st.FogEnable = true;
  std::copy(fogColour, fogColour + 4, st.FogColor);
  st.FogMode = 3;
  st.FogStart = 4;
  st.FogEnd = 8;

  // The same scene as the built-in effect's parameters.
  auto& b = *builtIn;
  float wvp[16];
  std::copy(proj, proj + 16, wvp);
  b.SetMatrix("matWorldViewProj", wvp);
  b.SetMatrix("matProjection", proj);
  for (const char* m : {"matWorldView", "matWorld", "matView", "matWorldViewIT", "matViewIT"}) b.SetMatrix(m, identity);
  b.SetValue("vAmbientColor", ambient, 16);
  b.SetValue("vMaterialColor", white, 16);
  b.SetInt("iNumLights", 1);
  b.SetInt("lights[0].iType", 2);
  const float pos[3] = {0, 0, 2}, dir[3] = {0, 0, 1}, att[3] = {1, 0, 0};
  const float cone[3] = {std::cos(spot.Theta / 2), std::cos(spot.Phi / 2), 1};
  b.SetValue("lights[0].vPos", pos, 12);
  b.SetValue("lights[0].vDir", dir, 12);
  b.SetValue("lights[0].vDiffuse", white, 16);
  b.SetFloat("lights[0].fRange", 100);
  b.SetValue("lights[0].vAttenuation", att, 12);
  b.SetValue("lights[0].vSpot", cone, 12);
  b.SetInt("iFogType", 3);
  b.SetValue("vFogColor", fogColour, 16);
  b.SetFloat("fFogStart", 4);
  b.SetFloat("fFogEnd", 8);
  TKEL_FixedFunctionState stages = st;  // the drawing's stage states; fog from the pass
  stages.FogEnable = false;
  b.SetFixedFunctionState(&stages);
  fixed->SetFixedFunctionState(&st);

  const uint32_t tex = TEffectsTestGL::MakeTexture(1, 1, {204, 153, 102, 255});
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  const auto grid = Grid(16, 3, 5);
  std::vector<std::array<int, 4>> first;
  for (TKEL_GLEffect* e : {fixed.get(), builtIn.get()}) {
    gl.Clear(0, 0, 0, 0);
    Draw(gl, *e, grid);
    std::vector<std::array<int, 4>> pixels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) pixels.push_back(gl.Pixel(x, y));
    if (first.empty()) {
      first = pixels;
      continue;
    }
    for (size_t i = 0; i < pixels.size(); ++i)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(pixels[i][c], first[i][c], 2) << "pixel " << i << " channel " << c;
  }
  // The spot lights the centre more than a corner; fog (0.75 at z = 5) tints both blue.
  const auto centre = first[8 * 16 + 8], corner = first[0];
  EXPECT_GT(centre[0], corner[0] + 20) << centre[0] << " " << corner[0];
  EXPECT_NEAR(corner[2], std::lround(0.75 * 0.2 * 102 + 0.25 * 255), 3);
  glDeleteTextures(1, &tex);
}

// A program linked from the two fixed-function programs, with the fragment program made
// for any state (no key) or for the state's key.
uint32_t LinkFixedFunction(const TKEL_FixedFunctionFragmentKey* key) {
  const std::string vertex = FixedFunctionVertexProgram();
  const std::string fragment = FixedFunctionFragmentProgram(FixedFunctionVertexOutputs(), key);
  const uint32_t p = platform::LinkGLProgram(vertex.c_str(), fragment.c_str());
  EXPECT_NE(p, 0u) << vertex << fragment;
  return p;
}

// Stage chains, bump stages, alpha tests and fog: a program made for the state draws what
// the program for any state draws.
TEST_F(FixedFunction, AProgramMadeForOneStateDrawsAsTheProgramForAnyState) {
  struct TCase {
    const char* What;
    std::array<TKEL_FixedFunctionStage, 3> Stages;
    int AlphaFunc;  // 0: no alpha test
    bool Fog, Specular;
  };
  using S = TKEL_FixedFunctionStage;
  const S off{0, 2, 1, 0, 0, 0, 2, 1, 0, 0};
  const TCase cases[] = {
      {"modulate, then add the complement", {S{3, 2, 0, 0, 0, 3, 2, 0, 0, 0}, S{6, 2, 1, 1, 0, 2, 2, 1, 0, 0}, off}, 0, false, false},
      {"texture factor and blends", {S{12, 3, 2, 2, 0, 13, 3, 0, 1, 0}, S{11, 1, 2, 0, 3, 1, 1, 2, 0, 0}, S{14, 2, 1, 0, 0, 3, 2, 1, 0, 0}}, 0, false, false},
      {"bump luminance into the next stage", {S{22, 2, 1, 0, 0, 1, 2, 1, 0, 0}, S{3, 2, 1, 0, 0, 2, 2, 1, 0, 0}, off}, 0, false, false},
      {"dot product, inverse colour", {S{23, 2, 0, 0, 0, 1, 0, 0, 0, 0}, S{20, 2, 1, 0, 0, 18, 2, 1, 0, 0}, off}, 0, false, false},
      {"alpha test passes", {S{3, 2, 0, 0, 0, 3, 2, 0, 0, 0}, off, off}, 5, true, true},
      {"alpha test discards", {S{3, 2, 0, 0, 0, 3, 2, 0, 0, 0}, off, off}, 2, false, false},
      {"diffuse alone", {off, off, off}, 8, true, false},
  };
  // Four texels of every kind of colour; the quad samples each.
  const uint32_t tex = TEffectsTestGL::MakeTexture(2, 2, {204, 153, 102, 64, 10, 250, 128, 255, 255, 0, 40, 128, 90, 90, 200, 0});
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
  }
  glActiveTexture(GL_TEXTURE0);
  TKEL_FixedFunctionState st;
  st.Lighting = true;
  st.Lights[0].Type = 3;  // a directional light along +z onto the quad
  st.Lights[0].Specular[0] = st.Lights[0].Specular[1] = 0.5f;
  st.MaterialEmissive[0] = 0.2f;
  st.MaterialEmissive[2] = 0.6f;
  st.MaterialDiffuse[3] = 0.75f;
  st.MaterialSpecular[0] = st.MaterialSpecular[1] = 1;
  st.TextureFactor[0] = 0.3f;
  st.TextureFactor[3] = 0.6f;
  st.BumpEnvMat[0] = st.BumpEnvMat[3] = 0.25f;
  st.BumpEnvLScale = 0.5f;
  st.BumpEnvLOffset = 0.25f;
  st.AlphaRef = 0.1f;
  st.FogColor[1] = 1;
  st.FogMode = 3;
  st.FogStart = 0;
  st.FogEnd = 1;
  std::fill(std::begin(st.TextureSet), std::end(st.TextureSet), true);
  const uint32_t anyState = LinkFixedFunction(nullptr);
  TKEL_FixedFunctionUniforms uniforms[2];
  glUseProgram(anyState);
  uniforms[0].Locate(anyState);
  for (const TCase& c : cases) {
    std::copy(c.Stages.begin(), c.Stages.end(), st.Stages);
    st.AlphaTestEnable = c.AlphaFunc != 0;
    st.AlphaFunc = c.AlphaFunc ? c.AlphaFunc : 8;
    st.FogEnable = c.Fog;
    st.SpecularEnable = c.Specular;
    const TKEL_FixedFunctionFragmentKey key = FixedFunctionFragmentKeyOf(st);
    const uint32_t made = LinkFixedFunction(&key);
    glUseProgram(made);
    uniforms[1] = {};
    uniforms[1].Locate(made);
    std::vector<std::array<int, 4>> drawn[2];
    for (int k = 0; k < 2; ++k) {
      const uint32_t program = k ? made : anyState;
      glUseProgram(program);
      uniforms[k].Apply(st);
      gl.Clear(0.5f, 0, 0.5f, 1);
      gl.Draw(TEffectsTestGL::Quad(-1, -1, 1, 1));
      glUseProgram(0);
      for (int y = 0; y < gl.Height(); y += 4)
        for (int x = 0; x < gl.Width(); x += 4) drawn[k].push_back(gl.Pixel(x + 2, y + 2));
    }
    glDeleteProgram(made);
    for (size_t i = 0; i < drawn[0].size(); ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(drawn[1][i][k], drawn[0][i][k], 1) << c.What << ", pixel " << i;
    if (c.AlphaFunc == 2) {
      EXPECT_EQ(drawn[1][0], (std::array<int, 4>{128, 0, 128, 255})) << c.What;
    }
  }
  glDeleteProgram(anyState);
  glDeleteTextures(1, &tex);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Three quads in one draw, two triangles a tile: each shows its own layer of stage 0's
// array, from the first triangle's layer on; through the program for any state and the
// one made for the state alike.
TEST_F(FixedFunction, StageZeroFromLayersGivesEachTriangleItsTilesLayer) {
  GLuint layers = 0;
  glGenTextures(1, &layers);
  glBindTexture(GL_TEXTURE_2D_ARRAY, layers);
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, colours);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE0 + kFixedFunctionLayersUnit);
  glBindTexture(GL_TEXTURE_2D_ARRAY, layers);
  glActiveTexture(GL_TEXTURE0);
  std::vector<float> quads;
  for (int q = 0; q < 3; ++q) {
    const auto v = TEffectsTestGL::Quad(-1 + q * 2.0f / 3, -1, -1 + (q + 1) * 2.0f / 3, 1);
    quads.insert(quads.end(), v.begin(), v.end());
  }
  TKEL_FixedFunctionState st;
  st.TextureSet[0] = true;
  st.Stages[0] = {1, 2, 0, 0, 0, 1, 2, 0, 0, 0};  // the texture as it is
  st.Stage0Layers = true;
  st.TileTriangles = 2;
  const TKEL_FixedFunctionFragmentKey key = FixedFunctionFragmentKeyOf(st);
  for (const TKEL_FixedFunctionFragmentKey* k : {static_cast<const TKEL_FixedFunctionFragmentKey*>(nullptr), &key}) {
    const uint32_t program = LinkFixedFunction(k);
    glUseProgram(program);
    TKEL_FixedFunctionUniforms uniforms;
    uniforms.Locate(program);
    for (int first : {0, 2}) {
      st.TileFirstTriangle = first;
      uniforms.Apply(st);
      gl.Clear(0, 0, 0, 0);
      gl.Draw(quads);
      for (int q = 0; q < 3; ++q) {
        const uint8_t* want = colours[q + first / 2];
        const auto p = gl.Pixel(q * gl.Width() / 3 + 2, 8);
        EXPECT_EQ(p, (std::array<int, 4>{want[0], want[1], want[2], want[3]}))
            << (k ? "made for the state" : "any state") << ", first triangle " << first << ", quad " << q;
      }
    }
    glUseProgram(0);
    glDeleteProgram(program);
  }
  glDeleteTextures(1, &layers);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
