#include "renderer/KEL_D3D_Image_Draw.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "renderer/KEL_D3D_Image.h"
#include "tests/renderer/effects/EffectsTestGL.h"

namespace {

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

TKEL_D3D_Vertex IdrVertex(float x, float y, float u, float v) { return {x, y, 0.5f, 0, 0, -1, u, v, u, v, u, v}; }

// The two triangles of a quad from (x0, y0) to (x1, y1).
void IdrAddQuad(std::vector<TKEL_D3D_Vertex>& out, float x0, float y0, float x1, float y1) {
  for (const auto& v : {IdrVertex(x0, y1, 0, 0), IdrVertex(x1, y1, 1, 0), IdrVertex(x0, y0, 0, 1),
                        IdrVertex(x1, y1, 1, 0), IdrVertex(x1, y0, 1, 1), IdrVertex(x0, y0, 0, 1)})
    out.push_back(v);
}

constexpr int kIdrSize = 16;
constexpr int32_t kIdrID = 12;

// Loaded as a finished load leaves it: one tile over the whole pass.
void IdrLoad(TKEL_D3D_Image& image, GLuint tile) {
  TKEL_D3D_ImageValues values;
  values.MultiheadVisibility = 1;  // anything but the empty record
  image.SetWantedValues(values);
  image.SetLoadedValues(values);
  image.Loaded = true;
  image.LoadedGeneration = image.RequestedGeneration.load();
  TKEL_D3D_ImageDrawContent& c = image.DrawState.Content;
  c.Tiles = {tile};
  IdrAddQuad(c.Vertices, -1, -1, 1, 1);
  c.TrianglesPerTile = 2;
  c.VerticesPerTile = 6;
  c.QuadsPerTile = 1;
}

// One head pass of a prepared frame.
void IdrDrawPass(TKEL_D3D_Image& image, bool firstOfFrame) {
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
const std::array<int, 3> kIdrLit{100, 50, 25};
const std::array<int, 3> kIdrBlue{0, 0, 255};

TEST_F(ImageDraw, TheObjectColourLightsTheTextureAndCountsTheFrame) {
  DrawFrame();
  ExpectColor(gl.Pixel(8, 8), kIdrLit, "lit texture");
  EXPECT_TRUE(drawer->Image().DrawState.LastDrawn);
  EXPECT_EQ(env.Statistics.Objects, 1);
  EXPECT_EQ(env.Statistics.Triangles, 2);
  EXPECT_EQ(env.Statistics.Textures, 1);
}

TEST_F(ImageDraw, ColourZeroDrawsNothingYetCountsAsDrawn) {
  status.Color = {0, 0, 0, 0};
  DrawFrame();
  ExpectColor(gl.Pixel(8, 8), kIdrBlue, "the alpha test NEVER keeps the target");
  EXPECT_TRUE(drawer->Image().DrawState.LastDrawn);
  EXPECT_EQ(env.Statistics.Objects, 1);
}

TEST_F(ImageDraw, AlphaZeroDrawsWithTheAlphaOffset) {
  status.Color = {0.5f, 0.5f, 0.5f, 0};
  status.BlendModeEnabled = 0;
  DrawFrame();
  const std::array<int, 4> p = gl.Pixel(8, 8);
  EXPECT_NEAR(p[3], 0.007 * 255, 1) << "texture alpha 1 times the offset";
  ExpectColor(p, kIdrLit, "drawn, the auto alpha test off");
}

TEST_F(ImageDraw, EyeSelectionsOnTheHeads) {
  struct TCase {
    uint8_t eye;
    bool multihead, rightEye, drawn;
  };
  const TCase cases[] = {{0, true, true, true},    {1, false, false, true}, {2, false, false, false},
                         {1, true, true, false},   {2, true, true, true},   {4, true, false, true},
                         {5, true, false, false},  {3, false, false, true}, {6, false, false, false}};
  for (const TCase& c : cases) {
    status.EyeSelection = c.eye;
    env.MultiheadActive = c.multihead;
    env.CurrentHeadIsRightEye = c.rightEye;
    env.Statistics = {};
    DrawFrame();
    const std::string what = "eye " + std::to_string(c.eye) + (c.multihead ? " multi-head" : " one head") +
                             (c.rightEye ? " right" : "");
    ExpectColor(gl.Pixel(8, 8), c.drawn ? kIdrLit : kIdrBlue, what);
    EXPECT_EQ(env.Statistics.Objects, c.drawn ? 1 : 0) << what;
  }
}

TEST_F(ImageDraw, DamagedIndexesDrawAsTheirDefaultsAndAreStored) {
  status.AlphaFunc = 99;
  status.TexColorOp[0] = 40;
  status.TexAlphaOp[0] = -1;
  status.TexColorArg1[0] = -3;
  status.TexColorArg2[0] = 77;
  status.TexAlphaArg1[0] = 16;
  status.TexAlphaArg2[0] = 1000;
  status.TexCoordOp[0] = 9;
  status.BlendSourceFunc = -1;
  status.BlendDestFunc = 9;
  status.TexFilterMIN[0] = 9;
  status.TexAddressU[0] = 12;
  DrawFrame();
  ExpectColor(gl.Pixel(8, 8), kIdrLit, "as drawn with the default rows");
  const TLumaGRID_ObjectDrawStatus d;
  EXPECT_EQ(status.AlphaFunc, 1);
  EXPECT_EQ(status.TexColorOp[0], 3);
  EXPECT_EQ(status.TexAlphaOp[0], 3);
  EXPECT_EQ(status.TexColorArg1[0], 8);
  EXPECT_EQ(status.TexColorArg2[0], 0);
  EXPECT_EQ(status.TexAlphaArg1[0], 8);
  EXPECT_EQ(status.TexAlphaArg2[0], 0);
  EXPECT_EQ(status.TexCoordOp[0], 0);
  EXPECT_EQ(status.BlendSourceFunc, 1);
  EXPECT_EQ(status.BlendDestFunc, 5);
  EXPECT_EQ(status.TexFilterMIN[0], 2);
  EXPECT_EQ(status.TexAddressU[0], 4);
}

// The recorded states are replayed until something that goes into them changes.
TEST_F(ImageDraw, StatesAreRecordedOnlyWhenTheStatusChanged) {
  DrawFrame();
  status.StatusChanged = status.SetParametersChanged = 0;
  drawer->Image().ContentChanged = false;
  status.Color = {1, 1, 1, 1};
  DrawFrame();
  ExpectColor(gl.Pixel(8, 8), kIdrLit, "the recorded colour");
  status.StatusChanged = 1;
  DrawFrame();
  ExpectColor(gl.Pixel(8, 8), {200, 100, 50}, "recorded anew");
}

// While the edit mode highlights, a selected object gets its wireframe over it.
TEST_F(ImageDraw, TheEditHighlightDrawsTheWireframe) {
  devices.Lights[40] = {};
  status.LightCount = 1;
  status.LightAddresses[0] = 40;
  status.Color = {0.5f, 0.5f, 0.5f, 1};
  // The light has no effect on the ambient-lit test colour: it is a point light far off.
  devices.Lights[40].LightPosition = {0, 0, 1e6f};
  devices.Lights[40].Diffuse = {0, 0, 0, 0};
  DrawFrame();
  const auto plain = Pixels();
  struct TCase {
    const char* what;
    bool highlightSwitch, highlighted;
    int32_t forcedID, selectedLight;
    bool expectLines;
  };
  const TCase cases[] = {
      {"highlighted object", true, true, -1, -1, true},
      {"forced-visible object", true, false, kIdrID, -1, true},
      {"its light selected", true, false, -1, 40, true},
      {"switch off", false, true, kIdrID, 40, false},
      {"nothing selects it", true, false, 3, 41, false},
  };
  for (const TCase& c : cases) {
    env.EditHighlight = c.highlightSwitch;
    status.Highlighted = c.highlighted;
    env.ForcedVisibleObjectID = c.forcedID;
    devices.SelectedLight = c.selectedLight;
    DrawFrame();
    const auto now = Pixels();
    int changed = 0, once = 0, twice = 0;
    auto near = [](const std::array<int, 4>& p, int r, int g, int b) {
      return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
    };
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] == plain[i]) continue;
      ++changed;
      // (0.75 ambient under ambient 0.75, alpha 0.25) over the object: ONE, INVSRCALPHA;
      // the shared diagonal gets both triangles' lines.
      once += near(now[i], 218, 181, 162);
      twice += near(now[i], 255, 255, 255);
    }
    if (c.expectLines) {
      EXPECT_GT(once, 0) << c.what;
      EXPECT_LT(changed, kIdrSize * kIdrSize / 2) << c.what << ": lines, not the whole object";
      EXPECT_EQ(once + twice, changed) << c.what;
    } else {
      EXPECT_EQ(changed, 0) << c.what;
    }
  }
}

// A tile larger than the shared buffer goes out in chunks, restarting on a new buffer.
TEST_F(ImageDraw, LargeTilesStreamInChunks) {
  TKEL_D3D_ImageDrawContent& c = drawer->Image().DrawState.Content;
  c.Vertices.clear();
  for (int i = 0; i < 2100; ++i) IdrAddQuad(c.Vertices, -1, -1, -0.999f, -0.999f);  // specks in a corner
  IdrAddQuad(c.Vertices, 0, -1, 1, 1);                                             // the right half, last
  c.TrianglesPerTile = static_cast<int32_t>(c.Vertices.size() / 3);
  c.VerticesPerTile = static_cast<int32_t>(c.Vertices.size());
  const int restarts = pipeline.Restarts();
  DrawFrame();
  EXPECT_GE(pipeline.Restarts() - restarts, 2) << c.Vertices.size() << " vertices in buffers of 6144";
  ExpectColor(gl.Pixel(12, 8), kIdrLit, "the last chunk");
  ExpectColor(gl.Pixel(3, 8), kIdrBlue, "the left half stays empty");
}

}  // namespace

namespace {

// Two half-transparent tiles at depths 2 (red, listed first) and 4 (green) under a
// perspective camera: sorted, the far one is drawn first and the near one ends on top.
TEST_F(ImageDraw, DepthSortedTrianglesDrawBackToFront) {
  TMatrix4 projection;
  MatrixPerspectiveFov(projection, 1, 1.5f, 100, 0.1f);
  env.Projection = projection;
  const GLuint red = TEffectsTestGL::MakeTexture(1, 1, {255, 0, 0, 255});
  const GLuint green = TEffectsTestGL::MakeTexture(1, 1, {0, 255, 0, 255});
  TKEL_D3D_ImageDrawContent& c = drawer->Image().DrawState.Content;
  c.Tiles = {red, green};
  c.Vertices.clear();
  for (float z : {2.0f, 4.0f}) {
    const size_t first = c.Vertices.size();
    IdrAddQuad(c.Vertices, -4, -4, 4, 4);
    for (size_t i = first; i < c.Vertices.size(); ++i) c.Vertices[i].z = z;
  }
  status.Color = {1, 1, 1, 0.5f};
  status.BlendSourceFunc = 4;  // SRCALPHA
  status.BlendDestFunc = 5;    // INVSRCALPHA
  status.DepthTestEnabled = 0;
  struct TCase {
    uint8_t method;
    std::array<int, 3> rgb;
  };
  // a = 0.5 x 0.993 + 0.007: near over (far over blue), or the listed order.
  const float a = 0.5f * 0.993f + 0.007f;
  auto over = [a](float top, float below) { return top * a + below * (1 - a); };
  const TCase cases[] = {
      {1, {int(std::lround(255 * over(1, over(0, 0)))), int(std::lround(255 * over(0, over(1, 0)))),
           int(std::lround(255 * over(0, over(0, 1))))}},
      {0, {int(std::lround(255 * over(0, over(1, 0)))), int(std::lround(255 * over(1, over(0, 0)))),
           int(std::lround(255 * over(0, over(0, 1))))}},
  };
  for (const TCase& k : cases) {
    status.DrawMethod = k.method;
    status.StatusChanged = 1;
    env.Statistics = {};
    DrawFrame();
    ExpectColor(gl.Pixel(8, 8), k.rgb, k.method ? "depth-sorted" : "as listed");
    EXPECT_EQ(env.Statistics.SortedTriangles, k.method ? 4 : 0);
  }
  c.Tiles.clear();
  glDeleteTextures(1, &red);
  glDeleteTextures(1, &green);
}

}  // namespace

namespace {

std::array<int, 4> IdrFramebufferPixel(GLuint framebuffer, int x, int y) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  uint8_t p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return {p[0], p[1], p[2], p[3]};
}

// Object 12 redirects into stage 0 of object 20: it fills the target on the frame's
// first head and shows in no head; object 20 shows the target and clears it.
TEST_F(ImageDraw, ARedirectedObjectDrawsOnlyIntoItsTargetOncePerFrame) {
  TLumaGRID_ObjectGeometryStatus targetGeometry;
  TLumaGRID_ObjectDrawStatus targetStatus;
  targetStatus.RendertargetClearColor = {0, 1, 0, 1};
  TKEL_Object_Drawer targetDrawer(nullptr, &targetGeometry, 20);
  targetDrawer.DrawStatus = &targetStatus;
  targetDrawer.DrawEnvironment = &env;
  const GLuint rt = TEffectsTestGL::MakeTexture(kIdrSize, kIdrSize, std::vector<uint8_t>(kIdrSize * kIdrSize * 4, 0));
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  IdrLoad(targetDrawer.Image(), rt);
  TKEL_D3D_ImageDrawContent& tc = targetDrawer.Image().DrawState.Content;
  tc.TargetFramebuffer[0] = fb;
  tc.TargetWidth[0] = tc.TargetHeight[0] = kIdrSize;
  devices.Images[20] = &targetDrawer.Image();
  status.Rendertarget_RelativeDevice = 8;
  status.RendertargetDeviceAddress = 20;

  gl.Clear(0, 0, 1, 1);
  IdrDrawPass(drawer->Image(), true);
  IdrDrawPass(drawer->Image(), false);  // the second head
  ExpectColor(gl.Pixel(8, 8), kIdrBlue, "in no head");
  EXPECT_EQ(env.Statistics.Objects, 1) << "once per frame";
  ExpectColor(IdrFramebufferPixel(fb, 8, 8), kIdrLit, "in the target");

  IdrDrawPass(targetDrawer.Image(), true);
  ExpectColor(gl.Pixel(8, 8), kIdrLit, "the target object shows what was drawn into it");
  ExpectColor(IdrFramebufferPixel(fb, 8, 8), {0, 255, 0}, "cleared for the next frame");
  glDeleteFramebuffers(1, &fb);
  glDeleteTextures(1, &rt);
}

}  // namespace
