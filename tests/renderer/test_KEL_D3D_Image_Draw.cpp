#include "renderer/KEL_D3D_Image_Draw.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <thread>

#include "renderer/KEL_D3D_Image.h"
#include "tests/renderer/ImageDrawTestSupport.h"

namespace {

using namespace image_draw_test;

// A texture of the pass's size, black and clear, with a framebuffer drawing into it.
struct IdrTarget {
  GLuint Texture = TEffectsTestGL::MakeTexture(kIdrSize, kIdrSize, std::vector<uint8_t>(kIdrSize * kIdrSize * 4, 0));
  GLuint Framebuffer = 0;
  IdrTarget() {
    glGenFramebuffers(1, &Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Texture, 0);
  }
  ~IdrTarget() {
    glDeleteFramebuffers(1, &Framebuffer);
    glDeleteTextures(1, &Texture);
  }
};

// Object 20, whose stage 0 is a render target, with the test's object redirected into it.
struct IdrTargetObject {
  IdrTarget Target;
  TLumaGRID_ObjectGeometryStatus Geometry;
  TLumaGRID_ObjectDrawStatus Status;
  TKEL_Object_Drawer Drawer{nullptr, &Geometry, 20};
  IdrTargetObject(TKEL_ImageDrawEnvironment& env, IdrDevices& devices, TLumaGRID_ObjectDrawStatus& redirected) {
    Drawer.DrawStatus = &Status;
    Drawer.DrawEnvironment = &env;
    IdrLoad(Drawer.Image(), Target.Texture);
    Framebuffers().TargetFramebuffer[0] = Target.Framebuffer;
    D3DSURFACE_DESC& desc = Drawer.Image().Content.StageTargets[0].TargetDesc;
    desc.Width = desc.Height = kIdrSize;
    devices.Images[20] = &Drawer.Image();
    redirected.Rendertarget_RelativeDevice = 8;
    redirected.RendertargetDeviceAddress = 20;
  }
  TKEL_D3D_ImageFramebuffers& Framebuffers() { return Drawer.Image().DrawState.Framebuffers; }
};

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
    bool wireframeAlone;  // a highlighted light adds the axes and its line
  };
  const TCase cases[] = {
      {"highlighted object", true, true, -1, -1, true, true},
      {"forced-visible object", true, false, kIdrID, -1, true, true},
      {"its light selected", true, false, -1, 40, true, false},
      {"switch off", false, true, kIdrID, 40, false, true},
      {"nothing selects it", true, false, 3, 41, false, true},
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
      if (c.wireframeAlone) {
        EXPECT_EQ(once + twice, changed) << c.what;
      }
    } else {
      EXPECT_EQ(changed, 0) << c.what;
    }
  }
}

// A tile larger than the shared buffer goes out in chunks, restarting on a new buffer.
TEST_F(ImageDraw, LargeTilesStreamInChunks) {
  TKEL_D3D_ImageContent& c = drawer->Image().Content;
  std::vector<TKEL_D3D_Vertex>& vertices = c.Grid.Vertices;
  vertices.clear();
  for (int i = 0; i < 2100; ++i) IdrAddQuad(vertices, -1, -1, -0.999f, -0.999f);  // specks in a corner
  IdrAddQuad(vertices, 0, -1, 1, 1);                                             // the right half, last
  c.TrianglesPerTile = static_cast<int32_t>(vertices.size() / 3);
  c.VerticesPerTile = static_cast<int32_t>(vertices.size());
  const int restarts = pipeline.Restarts();
  DrawFrame();
  EXPECT_GE(pipeline.Restarts() - restarts, 2) << vertices.size() << " vertices in buffers of 6144";
  ExpectColor(gl.Pixel(12, 8), kIdrLit, "the last chunk");
  ExpectColor(gl.Pixel(3, 8), kIdrBlue, "the left half stays empty");
}

}  // namespace

namespace {

using namespace image_draw_test;

// Two half-transparent tiles at depths 2 (red, listed first) and 4 (green) under a
// perspective camera: sorted, the far one is drawn first and the near one ends on top.
TEST_F(ImageDraw, DepthSortedTrianglesDrawBackToFront) {
  TMatrix4 projection;
  MatrixPerspectiveFov(projection, 1, 1.5f, 100, 0.1f);
  env.Projection = projection;
  const GLuint red = TEffectsTestGL::MakeTexture(1, 1, {255, 0, 0, 255});
  const GLuint green = TEffectsTestGL::MakeTexture(1, 1, {0, 255, 0, 255});
  TKEL_D3D_ImageContent& c = drawer->Image().Content;
  c.Tiles = {platform::TGLName{red}, platform::TGLName{green}};
  std::vector<TKEL_D3D_Vertex>& vertices = c.Grid.Vertices;
  vertices.clear();
  for (float z : {2.0f, 4.0f}) {
    const size_t first = vertices.size();
    IdrAddQuad(vertices, -4, -4, 4, 4);
    for (size_t i = first; i < vertices.size(); ++i) vertices[i].z = z;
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

using namespace image_draw_test;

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
  IdrTargetObject t(env, devices, status);
  t.Status.RendertargetClearColor = {0, 1, 0, 1};
  const GLuint fb = t.Target.Framebuffer;
  TKEL_D3D_ImageFramebuffers& tc = t.Framebuffers();
  TKEL_Object_Drawer& targetDrawer = t.Drawer;

  gl.Clear(0, 0, 1, 1);
  IdrDrawPass(drawer->Image(), true);
  IdrDrawPass(drawer->Image(), false);  // the second head
  ExpectColor(gl.Pixel(8, 8), kIdrBlue, "in no head");
  EXPECT_EQ(env.Statistics.Objects, 1) << "once per frame";
  ExpectColor(IdrFramebufferPixel(fb, 8, 8), kIdrLit, "in the target");

  // The later heads of the frame take the copy the first one made before the clear.
  const GLuint copy = TEffectsTestGL::MakeTexture(kIdrSize, kIdrSize, std::vector<uint8_t>(kIdrSize * kIdrSize * 4, 0));
  GLuint copyFb = 0;
  glGenFramebuffers(1, &copyFb);
  glBindFramebuffer(GL_FRAMEBUFFER, copyFb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy, 0);
  tc.TargetFramebuffer2[0] = copyFb;
  targetDrawer.Image().Content.StageTargets[0].TargetTexture2.Name = copy;
  gl.Clear(0, 0, 1, 1);
  IdrDrawPass(targetDrawer.Image(), true);
  ExpectColor(gl.Pixel(8, 8), kIdrLit, "the target object shows what was drawn into it");
  ExpectColor(IdrFramebufferPixel(fb, 8, 8), {0, 255, 0}, "cleared for the next frame");
  gl.Clear(0, 0, 1, 1);
  IdrDrawPass(targetDrawer.Image(), false);
  ExpectColor(gl.Pixel(8, 8), kIdrLit, "the second head shows the copy");
  glDeleteFramebuffers(1, &copyFb);
  glDeleteTextures(1, &copy);
}

// While its target's load or unload holds the target, an object redirected into it is
// drawn nowhere in the pass; the next pass draws it into the target.
TEST_F(ImageDraw, AnObjectWaitsOutItsTargetsLoad) {
  IdrTargetObject t(env, devices, status);
  std::promise<void> held, done;
  std::thread loader([&] {
    t.Drawer.Image().Lock(1000);
    held.set_value();
    done.get_future().wait();
    t.Drawer.Image().Unlock();
  });
  held.get_future().wait();
  gl.Clear(0, 0, 1, 1);
  IdrDrawPass(drawer->Image(), true);
  done.set_value();
  loader.join();
  ExpectColor(gl.Pixel(8, 8), kIdrBlue, "in no head");
  EXPECT_EQ(env.Statistics.Objects, 0);
  ExpectColor(IdrFramebufferPixel(t.Target.Framebuffer, 8, 8), {0, 0, 0}, "nor in the target");
  IdrDrawPass(drawer->Image(), true);
  EXPECT_EQ(env.Statistics.Objects, 1);
  ExpectColor(IdrFramebufferPixel(t.Target.Framebuffer, 8, 8), kIdrLit, "in the target");
}

}  // namespace

namespace {

using namespace image_draw_test;

// The selected object shows its axes (x red, y green) through its origin; a highlighted
// light adds its line.
TEST_F(ImageDraw, TheSelectedObjectShowsItsAxesAndItsLightsLine) {
  DrawFrame();
  const auto plain = Pixels();
  env.EditHighlight = true;
  auto changedPixels = [&] {
    int n = 0;
    const auto now = Pixels();
    for (size_t i = 0; i < now.size(); ++i) n += now[i] != plain[i];
    return n;
  };
  status.Highlighted = 1;
  DrawFrame();
  const int wireframe = changedPixels();

  devices.Actual = kIdrID;
  DrawFrame();
  auto more = [&](int x0, int y0, int x1, int y1, size_t channel) {
    const auto a = gl.Pixel(x0, y0), b = gl.Pixel(x1, y1);
    return std::max(a[channel] - plain[size_t(y0 * kIdrSize + x0)][channel],
                    b[channel] - plain[size_t(y1 * kIdrSize + x1)][channel]);
  };
  EXPECT_GT(more(3, 7, 3, 8, 0), 100) << "the x axis in red";
  EXPECT_GT(more(7, 3, 8, 3, 1), 100) << "the y axis in green";

  devices.Actual = -1;
  status.Highlighted = 0;
  devices.Lights[40].LightPosition = {0.9f, -0.9f, 0};
  devices.Lights[40].Diffuse = {0, 0, 0, 0};
  status.LightCount = 1;
  status.LightAddresses[0] = 40;
  devices.SelectedLight = 40;
  status.StatusChanged = 1;
  DrawFrame();
  EXPECT_GT(changedPixels(), wireframe + 10) << "axes and the light's line besides the wireframe";
}

}  // namespace

namespace {

using namespace image_draw_test;


// A render-target stage with a motion-blur texture shows the blend of the new content
// with the blur factor's share of what it showed before.
TEST_F(ImageDraw, MotionBlurKeepsItsShareOfTheLastFrames) {
  IdrTarget blur;
  IdrTargetObject t(env, devices, status);
  t.Status.MotionBlurFactor = 0.5f;
  t.Status.BlendModeEnabled = 0;
  t.Framebuffers().MotionBlurFramebuffer[0] = blur.Framebuffer;
  t.Drawer.Image().Content.StageTargets[0].MotionBlurTexture.Name = blur.Texture;
  TKEL_Object_Drawer& targetDrawer = t.Drawer;
  for (const auto& expect : {std::array<int, 3>{50, 25, 13}, std::array<int, 3>{75, 38, 19}}) {
    gl.Clear(0, 0, 1, 1);
    IdrDrawPass(drawer->Image(), true);
    IdrDrawPass(targetDrawer.Image(), true);
    ExpectColor(gl.Pixel(8, 8), expect, "half the new frame over half the last ones");
  }
}

}  // namespace

namespace {

using namespace image_draw_test;

// Redirected objects draw into the multisampled twin, which the target object's first
// draw of the next frame resolves into its stage.
TEST_F(ImageDraw, AMultisampledTargetIsResolvedBeforeItIsShown) {
  GLuint colour = 0, ms = 0;
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, kIdrSize, kIdrSize);
  glGenFramebuffers(1, &ms);
  glBindFramebuffer(GL_FRAMEBUFFER, ms);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  IdrTargetObject t(env, devices, status);
  t.Framebuffers().TargetMSFramebuffer[0] = ms;
  TKEL_Object_Drawer& targetDrawer = t.Drawer;
  gl.Clear(0, 0, 1, 1);
  IdrDrawPass(drawer->Image(), true);
  IdrDrawPass(targetDrawer.Image(), true);
  ExpectColor(gl.Pixel(8, 8), kIdrLit, "resolved and shown");
  glDeleteFramebuffers(1, &ms);
  glDeleteRenderbuffers(1, &colour);
}

}  // namespace
