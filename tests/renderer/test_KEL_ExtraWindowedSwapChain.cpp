// The preview panel's read-back mode on Mesa: a panel without an X11 window gets its frame
// as an image, top row first, and the device lock is free between frames.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/RenderDevice.h"
#include "output/OutputFakes.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "renderer/KEL_WarpEditorMouse.h"
#include "renderer/KEL_ExtraWindowedSwapChain.h"
#include "renderer/KEL_WarpEditorOverlay.h"
#include "support/MesaRendererSupport.h"
#include "support/TempEnvironment.h"

namespace {

// The tests draw into a small panel between BeginScene and EndSceneAndPresent and then check
// single pixels of the image read back, four bytes each, top row first. They need a real OpenGL
// 3.3 core context and skip themselves without one. The editor tests find their pixels with the
// same transforms that the overlay draws with, so positions are not hard-coded in pixels. GL names
// are freed inside a further scene, and the chain ends in its own scope before the renderer is
// reset.
TEST(ExtraWindowedSwapChain, APanelWithoutAWindowIsReadBack) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  // The panel's size differs from the output's, so the read-back size checked below can only be
  // the panel's.
  TFixedOutputWindow output(64, 48), panel(40, 30);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(64, 48));
  renderer.SetOutputControl(&output);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  {
    TKEL_ExtraWindowedSwapChain chain(renderer, panel);
    // There is no image until a first frame has been presented.
    EXPECT_TRUE(chain.ReadBackImage().empty());
    platform::IRenderDevice* device = nullptr;
    ASSERT_TRUE(chain.BeginScene(device, true));
    ASSERT_NE(device, nullptr);
    // Green in the framebuffer's first ten rows: the picture's top.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 40, 10);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(chain.EndSceneAndPresent());
    ASSERT_EQ(chain.ReadBackWidth(), 40);
    ASSERT_EQ(chain.ReadBackHeight(), 30);
    const std::vector<uint8_t>& image = chain.ReadBackImage();
    // Pixel (5, 2) starts at byte (2 * 40 + 5) * 4 = 340; index 1 in it is green.
    auto pixel = [&](int x, int y) { return &image[static_cast<size_t>((y * 40 + x) * 4)]; };
    EXPECT_EQ(pixel(5, 2)[1], 255);
    EXPECT_EQ(pixel(5, 2)[0], 0);
    EXPECT_EQ(pixel(5, 25)[1], 0) << "cleared to black below";
    bool free = false;
    // Tried from another thread, because a lock that nests for its holder would prove nothing from
    // this one. The plain bool is read only after the join.
    std::thread other([&] {
      // The render loop may be in a frame: it holds the lock only for that.
      free = renderer.LockDevice(500);
      if (free) renderer.UnlockDevice();
    });
    other.join();
    EXPECT_TRUE(free);
  }
  renderer.Renderer_Reset(true, true, false);
}

// The warp editor's view through a read-back panel: grips in their part's colours, the
// highlighted top edge in blue, and no GL name left after Free.
TEST(ExtraWindowedSwapChain, TheWarpEditorViewShowsGripsAndTheHighlightedEdge) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  TPresetFolders folders(env.Root());
  TKEL_WarpConfiguration_Manager warps;
  TKEL_WarpConfiguration* w = warps.GetWarpConfiguration("overlay");
  w->UpdateControlVectors();
  // Hovered, selected and untouched corners appear in one frame, so each state's colour is checked
  // against the others.
  w->GetTopLeft().HoverFlags[0] = 1;
  w->SelectedPoint = &w->GetTopRight();
  w->SelectedPart = 0;
  // Edge 3 is the top one, where the last case below looks.
  w->HighlightedEdge = 3;
  w->GridMaterial.Ambient[0] = 0;  // no wireframe over the pixels looked at
  constexpr int32_t kW = 200, kH = 160;
  TFixedOutputWindow output(64, 48), panel(kW, kH);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(64, 48));
  renderer.SetOutputControl(&output);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  TKEL_WarpEditorOverlay overlay;
  {
    TKEL_ExtraWindowedSwapChain chain(renderer, panel);
    platform::IRenderDevice* device = nullptr;
    ASSERT_TRUE(chain.BeginScene(device, true));
    // Drawn before the present, since the image is taken from the finished frame.
    EXPECT_TRUE(overlay.Draw(*w, {0, 0, kW, kH}));
    EXPECT_GT(overlay.LiveNames(), 0);
    ASSERT_TRUE(chain.EndSceneAndPresent());
    const std::vector<uint8_t>& image = chain.ReadBackImage();
    TKEL_WarpEditorTransforms t;
    ComputeWarpEditorTransforms(*w, t);
    // A few pixels from the point towards the square's middle: off the lines through it.
    auto at = [&](const TKEL_Vector3f& p, int inset) {
      float x = 0, y = 0;
      ProjectWarpPoint(t, p, {0, 0, kW, kH}, x, y);
      // Towards the middle means left for a point on the right, and down for one at the top. Image
      // rows grow downwards, so a positive p.y adds to y.
      x += p.x > 0 ? -inset : p.x < 0 ? inset : 0;
      y += p.y > 0 ? inset : p.y < 0 ? -inset : 0;
      // Rows are already top first, so y is used without flipping.
      const size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
      return std::array<int, 3>{image[i], image[i + 1], image[i + 2]};
    };
    struct {
      const char* what;
      TKEL_Vector3f where;
      int inset;
      std::array<int, 3> rgb;
    } const cases[] = {
        {"hovered corner", w->GetTopLeft().Position, 3, {0, 255, 0}},
        {"selected corner", w->GetTopRight().Position, 3, {255, 128, 128}},
        {"other corner", w->GetBottomRight().Position, 3, {192, 192, 192}},
        {"top edge", {0.1f, 0.5f, 0}, 0, {26, 26, 255}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const auto got = at(c.where, c.inset);
      // The tolerance of 3 steps absorbs rounding in blending and colour conversion, yet still
      // tells the cases apart.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.rgb[k], 3) << k;
    }
    // Free deletes GL objects, which needs the context current, hence a scene opened just for it.
    ASSERT_TRUE(chain.BeginScene(device, false));
    overlay.Free();
    chain.EndSceneAndPresent();
  }
  EXPECT_EQ(overlay.LiveNames(), 0);
  renderer.Renderer_Reset(true, true, false);
}

// The mask view: its curve is a strip of 1001 vertices, the selected end point's grip light
// red.
TEST(ExtraWindowedSwapChain, TheMaskEditorViewDrawsItsCurve) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  TPresetFolders folders(env.Root());
  TKEL_SoftedgeMaskConfiguration_Manager masks;
  TKEL_SoftedgeMaskConfiguration* m = masks.GetMaskConfiguration("overlay");
  m->AddAdditionalPoint(0.1f, 0.2f);  // shown at (0.1, 0.2) of the square, off the curve
  // The manager's configuration owns the point; the selection only refers to it, so the
  // configuration must outlive the drawing.
  m->SelectedPoint = &m->GetLastPoint();
  m->SelectedPart = 0;
  constexpr int32_t kW = 160, kH = 160;
  TFixedOutputWindow output(64, 48), panel(kW, kH);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(64, 48));
  renderer.SetOutputControl(&output);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  TKEL_WarpEditorOverlay overlay;
  {
    TKEL_ExtraWindowedSwapChain chain(renderer, panel);
    platform::IRenderDevice* device = nullptr;
    ASSERT_TRUE(chain.BeginScene(device, true));
    EXPECT_TRUE(overlay.DrawMask(*m, {0, 0, kW, kH}));
    EXPECT_EQ(overlay.LastCurveVertices(), 1001);
    ASSERT_TRUE(chain.EndSceneAndPresent());
    // The mask view may use its own viewport inside the panel, so points are projected with
    // view.Viewport and not with the panel's rectangle.
    const TKEL_EditorView view = ComputeMaskEditorView(*m, {0, 0, kW, kH});
    float x = 0, y = 0;
    ProjectWarpPoint(view.Transforms, m->GetLastPoint().Position, view.Viewport, x, y);
    // Three pixels left and down from the grip's centre, clear of the lines that cross there.
    const size_t i = (static_cast<size_t>(y + 3) * kW + static_cast<size_t>(x - 3)) * 4;
    EXPECT_NEAR(chain.ReadBackImage()[i], 255, 3);
    EXPECT_NEAR(chain.ReadBackImage()[i + 1], 128, 3);
    ProjectWarpPoint(view.Transforms, {0.1f, 0.2f, 0}, view.Viewport, x, y);
    const size_t inner = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
    // Only red is checked and only against a lower bound, as several grips can overlap at this
    // point.
    EXPECT_GT(chain.ReadBackImage()[inner], 180) << "the inner point's grips";
    ASSERT_TRUE(chain.BeginScene(device, false));
    overlay.Free();
    chain.EndSceneAndPresent();
  }
  EXPECT_EQ(overlay.LiveNames(), 0);
  renderer.Renderer_Reset(true, true, false);
}

// Keystoned content: the picture lies on the warped mesh, red on its left half and green on
// its right, with black outside the narrowed top; and the renderer hands the editor its
// pictures only while capture is asked for and a warp or multi-head output is on.
TEST(ExtraWindowedSwapChain, TheWarpEditorLaysThePictureOnTheKeystonedMesh) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  TPresetFolders folders(env.Root());
  TKEL_WarpConfiguration_Manager warps;
  TKEL_WarpConfiguration* w = warps.GetWarpConfiguration("keystone");
  // The two top corners move inwards, which narrows the picture towards the top.
  w->GetTopLeft().Position.x = -0.25f;
  w->GetTopRight().Position.x = 0.25f;
  // Called after the corners have moved, so that the control vectors follow the new positions.
  w->UpdateControlVectors();
  w->GridMaterial.Ambient[0] = 0;
  // White ambient leaves the picture's colours untinted, so pure red and green can be expected.
  w->ContentMaterial.Ambient[0] = w->ContentMaterial.Ambient[1] = w->ContentMaterial.Ambient[2] = 1;
  constexpr int32_t kW = 200, kH = 160;
  TFixedOutputWindow output(64, 48), panel(kW, kH);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(64, 48));
  // Set before the initialisation; on an initialised renderer the change would ask for a new
  // device.
  renderer.SetBackbufferTextureEnabled(true);
  renderer.SetOutputControl(&output);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  TKEL_WarpEditorOverlay overlay;
  {
    TKEL_ExtraWindowedSwapChain chain(renderer, panel);
    platform::IRenderDevice* device = nullptr;
    ASSERT_TRUE(chain.BeginScene(device, true));
    {
      SCOPED_TRACE("the renderer's pictures");
      ASSERT_GT(renderer.HeadTextureCount(), 0);
      // With the warp off there is no picture even though capture is asked for, but the area is
      // still reported.
      EXPECT_EQ(renderer.EditorContent(0, true).Picture, 0u) << "the global warp is off";
      EXPECT_TRUE(renderer.EditorContent(0, true).HasArea);
      renderer.FWarpManager.SetGlobalWarpEnabled(true);
      // Head -1 is accepted and gives head 0's picture.
      EXPECT_NE(renderer.EditorContent(-1, true).Picture, 0u) << "head 0's live picture";
      EXPECT_EQ(renderer.EditorContent(0, false).Picture, 0u) << "no capture asked for";
      // Switched back, so that the drawing below runs in the state the test began with.
      renderer.FWarpManager.SetGlobalWarpEnabled(false);
    }
    // Both rows are alike, so the check depends on left and right only, not on which row is on
    // top.
    const uint8_t rows[2][4][4] = {{{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}},
                                   {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}};
    GLuint picture = 0;
    glGenTextures(1, &picture);
    glBindTexture(GL_TEXTURE_2D, picture);
    // A row is 16 bytes, which satisfies GL's default unpack alignment of 4.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    glBindTexture(GL_TEXTURE_2D, 0);
    TKEL_WarpEditorContent content;
    content.Picture = picture;
    EXPECT_TRUE(overlay.Draw(*w, {0, 0, kW, kH}, content));
    ASSERT_TRUE(chain.EndSceneAndPresent());
    const std::vector<uint8_t>& image = chain.ReadBackImage();
    TKEL_WarpEditorTransforms t;
    ComputeWarpEditorTransforms(*w, t);
    struct {
      const char* what;
      TKEL_Vector3f where;
      std::array<int, 3> rgb;
    } const cases[] = {
        {"left half", {-0.3f, -0.3f, 0}, {255, 0, 0}},
        {"right half", {0.3f, -0.3f, 0}, {0, 255, 0}},
        {"top left, outside the keystone", {-0.4f, 0.45f, 0}, {0, 0, 0}},
        {"top middle, inside", {-0.1f, 0.4f, 0}, {255, 0, 0}},
    };
    // At height 0.45 the mesh is hardly wider than its top edge from -0.25 to 0.25, so x = -0.4
    // lies outside and stays black, while x = -0.1 at height 0.4 is inside, on the red half.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      float x = 0, y = 0;
      ProjectWarpPoint(t, c.where, {0, 0, kW, kH}, x, y);
      const size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(image[i + static_cast<size_t>(k)], c.rgb[static_cast<size_t>(k)], 3) << k;
    }
    ASSERT_TRUE(chain.BeginScene(device, false));
    // The test made this texture and deletes it itself, while the scene keeps the context current.
    glDeleteTextures(1, &picture);
    overlay.Free();
    chain.EndSceneAndPresent();
  }
  EXPECT_EQ(overlay.LiveNames(), 0);
  renderer.Renderer_Reset(true, true, false);
}

}  // namespace
