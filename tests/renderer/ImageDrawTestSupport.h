#pragma once
// Image objects drawn on Mesa: a loaded image with one tile over a 16 x 16 pass, the 3D
// devices it looks up, and the pass's environment.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Image_Draw.h"
#include "tests/renderer/effects/EffectsTestGL.h"

namespace image_draw_test {

// Pass 0 shows the stage-0 texture, pass 1 halves what it reads, pass 2 adds pass 0's
// result (stage 3) times fShaderVar[0] to what it reads. "Sampled" reads the middle of
// pass 0's result (a step from black to red there) on stage 3.
inline const char* const kIdrPassChainEffect = R"(
float4x4 matWorldViewProj : WORLDVIEWPROJ;
float fShaderVar[10];
sampler2D sStage0 : register(s0);
sampler2D sPass0 : register(s3);
struct VS_OUTPUT { float4 Position : POSITION; float2 Tex : TEXCOORD0; };
VS_OUTPUT VS(float4 pos : POSITION, float2 tex : TEXCOORD0)
{
    VS_OUTPUT o;
    o.Position = mul(pos, matWorldViewProj);
    o.Tex = tex;
    return o;
}
float4 PS_Object(float2 tex : TEXCOORD0) : COLOR { return float4(tex2D(sStage0, tex).rgb, 1); }
float4 PS_Half(float2 tex : TEXCOORD0) : COLOR { return float4(tex2D(sStage0, tex).rgb * 0.5, 1); }
float4 PS_Plus(float2 tex : TEXCOORD0) : COLOR
{
    return float4(tex2D(sStage0, tex).rgb + tex2D(sPass0, tex).rgb * fShaderVar[0], 1);
}
float4 PS_Step(float2 tex : TEXCOORD0) : COLOR { return float4(tex.x >= 0.5 ? 1 : 0, 0, 0, 1); }
float4 PS_Middle(float2 tex : TEXCOORD0) : COLOR { return float4(tex2D(sPass0, float2(0.5, 0.5)).rgb, 1); }
technique Sampled
{
    pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Step(); ZEnable = FALSE; }
    pass P1 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Middle(); ZEnable = FALSE; }
}
technique One { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Object(); ZEnable = FALSE; } }
technique Three
{
    pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Object(); ZEnable = FALSE; }
    pass P1 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Half(); ZEnable = FALSE; }
    pass P2 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Plus(); ZEnable = FALSE; }
}
)";

struct IdrDevices : IKEL_ImageDrawDevices {
  std::map<int32_t, TKEL_LightDeviceStatus> Lights;
  int32_t Actual = -1, SelectedLight = -1;
  TKEL_LightDeviceStatus* GetLightDevice(int32_t a) override { return Lights.count(a) ? &Lights[a] : nullptr; }
  TKEL_FogDeviceStatus* GetFogDevice(int32_t) override { return nullptr; }
  const TMatrix4* GetObjectWorld(int32_t) override { return nullptr; }
  TKEL_Camera* GetSceneCamera(int32_t) override { return nullptr; }
  std::map<int32_t, TKEL_D3D_Image*> Images;
  TKEL_D3D_Image* GetObjectImage(int32_t a) override { return Images.count(a) ? Images[a] : nullptr; }
  int32_t ActualObjectAddress() override { return Actual; }
  int32_t SelectedLightAddress() override { return SelectedLight; }
};

inline TKEL_D3D_Vertex IdrVertex(float x, float y, float u, float v) { return {x, y, 0.5f, 0, 0, -1, u, v, u, v, u, v}; }

// The two triangles of a quad from (x0, y0) to (x1, y1).
inline void IdrAddQuad(std::vector<TKEL_D3D_Vertex>& out, float x0, float y0, float x1, float y1) {
  for (const auto& v : {IdrVertex(x0, y1, 0, 0), IdrVertex(x1, y1, 1, 0), IdrVertex(x0, y0, 0, 1),
                        IdrVertex(x1, y1, 1, 0), IdrVertex(x1, y0, 1, 1), IdrVertex(x0, y0, 0, 1)})
    out.push_back(v);
}

inline constexpr int kIdrSize = 16;
inline constexpr int32_t kIdrID = 12;

// Loaded as a finished load leaves it: one tile over the whole pass.
inline void IdrLoad(TKEL_D3D_Image& image, GLuint tile) {
  TKEL_D3D_ImageValues values;
  values.MultiheadVisibility = 1;  // anything but the empty record
  image.SetWantedValues(values);
  image.SetLoadedValues(values);
  image.Loaded = true;
  image.LoadedGeneration = image.RequestedGeneration.load();
  TKEL_D3D_ImageContent& c = image.Content;
  c.Tiles = {platform::TGLName{tile}};
  IdrAddQuad(c.Grid.Vertices, -1, -1, 1, 1);
  c.TrianglesPerTile = 2;
  c.VerticesPerTile = 6;
  c.QuadsPerTile = 1;
}

// One head pass of a prepared frame.
inline void IdrDrawPass(TKEL_D3D_Image& image, bool firstOfFrame) {
  image.DrawState.FramePrepared = true;
  image.DrawState.FirstDrawOfFrame = firstOfFrame;
  image.Draw();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An image object with one tile over the whole pass, loaded and prepared for a frame; the
// object's status lights it by the scene's white ambient alone.
class ImageDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Ok()) GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
    std::string messages;
    ASSERT_TRUE(pipeline.Create(messages)) << messages;
    env.Pipeline = &pipeline;
    env.Devices = &devices;
    env.Caps = GLDeviceParameterCaps();
    env.SceneAmbient = {1, 1, 1, 1};
    drawer = std::make_unique<TKEL_Object_Drawer>(nullptr, &geometry, kIdrID);
    drawer->DrawStatus = &status;
    drawer->DrawEnvironment = &env;
    texture = TEffectsTestGL::MakeTexture(1, 1, {200, 100, 50, 255});
    IdrLoad(drawer->Image(), texture);
    status.Color = {0.5f, 0.5f, 0.5f, 1};
  }
  void TearDown() override {
    drawer.reset();
    if (texture) glDeleteTextures(1, &texture);
  }

  // One frame: prepared, cleared to blue and drawn.
  void DrawFrame() {
    gl.Clear(0, 0, 1, 1);
    IdrDrawPass(drawer->Image(), true);
  }
  std::vector<std::array<int, 4>> Pixels() {
    std::vector<std::array<int, 4>> out;
    for (int y = 0; y < kIdrSize; ++y)
      for (int x = 0; x < kIdrSize; ++x) out.push_back(gl.Pixel(x, y));
    return out;
  }
  static void ExpectColor(const std::array<int, 4>& p, std::array<int, 3> rgb, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[static_cast<size_t>(i)], rgb[static_cast<size_t>(i)], 2) << what;
  }

  TEffectsTestGL gl{kIdrSize, kIdrSize};
  TKEL_ImageDrawPipeline pipeline;
  IdrDevices devices;
  TKEL_ImageDrawEnvironment env;
  TLumaGRID_ObjectGeometryStatus geometry;
  TLumaGRID_ObjectDrawStatus status;
  std::unique_ptr<TKEL_Object_Drawer> drawer;
  GLuint texture = 0;
};

// Texture (200, 100, 50) modulated with the object colour 0.5 under white ambient.
inline const std::array<int, 3> kIdrLit{100, 50, 25};
inline const std::array<int, 3> kIdrBlue{0, 0, 255};

}  // namespace image_draw_test
