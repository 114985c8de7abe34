// The transforms a warp is drawn with: keystone about the fixed edge, the fixed view, zoom,
// stretch and pan of the output, and the editor's previews with their mouse mapping.
#include <gtest/gtest.h>

#include <cmath>

#include "output/OutputFakes.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "renderer/KEL_WarpMeshes.h"
#include "support/TempEnvironment.h"

namespace {

// The cotangent of 14 degrees, about 4.011: the projection's scale at zoom 1, as for a 28 degree
// field of view.
const float kWarpZL = 1.0f / std::tan(14.0f * 3.14159265358979f / 180);

// GoogleTest builds a new fixture for each test, but within a loop the settings on w_ carry over,
// so every pass sets again what its cases vary.
class WarpTransforms : public ::testing::Test {
 protected:
  WarpTransforms() : folders_(env_.Root()) { w_ = warps_.GetWarpConfiguration("transforms"); }
  // zoomX, zoomY, shiftX, shiftY of a projection.
  static void ExpectProjection(const TMatrix4& m, float zx, float zy, float sx, float sy) {
    EXPECT_NEAR(m[0][0], kWarpZL * zx, 1e-4f);
    EXPECT_NEAR(m[1][1], kWarpZL * zy, 1e-4f);
    // With m[2][3] at 1, w is the view depth, so a term in row 2 becomes a constant shift after
    // the divide, whatever the depth. A shift of 0.1 moves the picture by -0.2 in clip units, a
    // tenth of the viewport's width to the left; positive y moves it up.
    EXPECT_NEAR(m[2][0], -2 * sx, 1e-5f);
    EXPECT_NEAR(m[2][1], 2 * sy, 1e-5f);
    // Depth terms for a near plane at 0.1 and a far plane at 100.
    EXPECT_NEAR(m[2][2], 100 / 99.9f, 1e-5f);
    EXPECT_EQ(m[2][3], 1);
    EXPECT_NEAR(m[3][2], 10 / (0.1f - 100), 1e-5f);
  }

  // Declared first because folders_ takes its root; members are built in this order and destroyed
  // in reverse.
  TTempEnvironment env_;
  TPresetFolders folders_;
  TKEL_WarpConfiguration_Manager warps_;
  TKEL_WarpConfiguration* w_ = nullptr;
};

TEST_F(WarpTransforms, OutputZoomStretchAndPan) {
  struct {
    float stretch, zx, zy;
  } const cases[] = {{0.3f, 1.5f, 1.2f}, {-0.3f, 1.2f, 1.5f}, {0, 1.2f, 1.2f}};
  w_->Warp_Zoom = 1.2f;
  w_->Warp_PanX = 0.1f;
  w_->Warp_PanY = -0.2f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stretch);
    w_->Warp_Stretch = c.stretch;
    TKEL_WarpTransforms t;
    ComputeWarpOutputTransforms(*w_, t);
    // The pan is scaled by its own axis's zoom, so in the first case 0.1 becomes 0.15 and -0.2
    // becomes -0.24.
    ExpectProjection(t.Projection, c.zx, c.zy, 0.1f * c.zx, -0.2f * c.zy);
    EXPECT_EQ(t.World, IdentityMatrix);
  }
  // The reset warp fills its viewport: its corners land on the viewport's corners.
  w_->Warp_Zoom = 1;
  w_->Warp_Stretch = w_->Warp_PanX = w_->Warp_PanY = 0;
  TKEL_WarpTransforms t;
  ComputeWarpOutputTransforms(*w_, t);
  float x = 0, y = 0;
  // World y points up and pixel y down, so the corner at (-0.5, 0.5) lands on pixel (0, 0).
  ProjectWarpPoint(t, {-0.5f, 0.5f, 0}, {0, 0, 200, 100}, x, y);
  EXPECT_NEAR(x, 0, 0.05f);
  EXPECT_NEAR(y, 0, 0.05f);
  ProjectWarpPoint(t, {0.5f, -0.5f, 0}, {0, 0, 200, 100}, x, y);
  EXPECT_NEAR(x, 200, 0.05f);
  EXPECT_NEAR(y, 100, 0.05f);
}

TEST_F(WarpTransforms, KeystoneTurnsAboutTheEdgeItKeeps) {
  struct {
    float kx, ky;
    // Two points on opposite edges: the sign of the angle chooses which edge is the hinge.
    TKEL_Vector3f kept, moved;
  } const cases[] = {
      {0, 12, {0.5f, 0.2f, 0}, {-0.5f, 0.2f, 0}},   // right edge kept
      {0, -12, {-0.5f, 0.2f, 0}, {0.5f, 0.2f, 0}},  // left edge kept
      {12, 0, {0.3f, -0.5f, 0}, {0.3f, 0.5f, 0}},   // bottom edge kept
      {-12, 0, {0.3f, 0.5f, 0}, {0.3f, -0.5f, 0}},  // top edge kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kx << " " << c.ky);
    w_->Warp_KeyStoneX = c.kx;
    w_->Warp_KeyStoneY = c.ky;
    TKEL_WarpTransforms t;
    ComputeWarpOutputTransforms(*w_, t);
    TVector3 out;
    TransformVector3(out, {c.kept.x, c.kept.y, c.kept.z}, t.World);
    EXPECT_NEAR(out.x, c.kept.x, 1e-6f);
    EXPECT_NEAR(out.y, c.kept.y, 1e-6f);
    EXPECT_NEAR(out.z, 0, 1e-6f);
    TransformVector3(out, {c.moved.x, c.moved.y, c.moved.z}, t.World);
    // The moved edge lies 1 from the hinge, so 12 degrees give it a depth of sin 12, about 0.208.
    // Only the size is checked, not the direction.
    EXPECT_NEAR(std::fabs(out.z), std::sin(12 * 3.14159265f / 180), 1e-5f);
  }
}

TEST_F(WarpTransforms, EditorPreviewsAndTheirMouseMapping) {
  w_->Warp_Zoom = 1.2f;
  w_->Warp_PanX = 0.1f;
  w_->Warp_PanY = -0.2f;
  w_->ViewZoom = 2;
  w_->ViewPanX = 0.3f;
  w_->ViewPanY = 0.4f;
  const float Z = 1.2f, EZ = 2, WX = 0.1f, WY = -0.2f, VX = 0.3f, VY = 0.4f;
  struct {
    bool warpView, editorView;
    // In each row the mouse correction c equals the shift p divided by the zoom z. First row: zx =
    // 0.9 * 1.5 * 2 = 2.7, px = 0.9 * (0.3 + 0.6) = 0.81, and cx = 0.3 / 1.5 + 0.1 = 0.3 = 0.81 /
    // 2.7.
    float stretch, zx, zy, px, py, cx, cy;
  } const cases[] = {
      {true, true, 0.3f, 0.9f * 1.5f * EZ, 0.9f * Z * EZ, 0.9f * (1.5f * WX * EZ + EZ * VX), 0.9f * (WY * Z * EZ + EZ * VY),
       VX / 1.5f + WX, VY / Z + WY},
      {true, true, -0.3f, 0.9f * Z * EZ, 0.9f * 1.5f * EZ, 0.9f * (WX * Z * EZ + EZ * VX),
       0.9f * (1.5f * WY * EZ + EZ * VY), VX / Z + WX, VY / 1.5f + WY},
      {true, false, -0.3f, 0.9f * Z, 0.9f * 1.5f, WX * 0.9f * Z, WY * 0.9f * 1.5f, WX, WY},
      {false, true, 0.3f, 0.9f * EZ, 0.9f * EZ, VX * 0.9f * EZ, VY * 0.9f * EZ, VX, VY},
      {false, false, 0.3f, 0.9f, 0.9f, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.warpView << c.editorView << " " << c.stretch);
    w_->PreviewWarpView = c.warpView;
    w_->PreviewEditorView = c.editorView;
    w_->Warp_Stretch = c.stretch;
    // Any nonzero keystone does here: it makes World differ from the identity when the warp
    // preview applies it.
    w_->Warp_KeyStoneZ = 5;
    TKEL_WarpEditorTransforms t;
    ComputeWarpEditorTransforms(*w_, t);
    ExpectProjection(t.Projection, c.zx, c.zy, c.px, c.py);
    EXPECT_NEAR(t.ProjectionShift[0], c.px, 1e-6f);
    EXPECT_NEAR(t.ProjectionShift[1], c.py, 1e-6f);
    EXPECT_NEAR(t.MouseCorrection[0], c.cx, 1e-6f);
    EXPECT_NEAR(t.MouseCorrection[1], c.cy, 1e-6f);
    // The output's keystone shows only in the warp preview.
    EXPECT_EQ(t.World == IdentityMatrix, !c.warpView);
    // The base projection leaves out the warp's zoom, stretch and pan, even in the warp preview;
    // just the 0.9 and the editor's own view remain.
    if (c.editorView)
      ExpectProjection(t.BaseProjection, 0.9f * EZ, 0.9f * EZ, VX * 0.9f * EZ, VY * 0.9f * EZ);
    else
      ExpectProjection(t.BaseProjection, 0.9f, 0.9f, 0, 0);
  }
}

// Computing the editor transforms can write to the configuration: a zoom too near 0 is stored back
// at its smallest size, 0.1 for the warp and 0.0001 for the view. The sign is kept, and 0 becomes
// positive.
TEST_F(WarpTransforms, EditorKeepsTheZoomsAwayFromZero) {
  struct {
    float warpZoom, viewZoom, storedWarpZoom, storedViewZoom;
  } const cases[] = {{0, 0, 0.1f, 0.0001f},        {0.05f, 0.00005f, 0.1f, 0.0001f}, {-0.05f, -0.00005f, -0.1f, -0.0001f},
                     {0.1f, 0.0001f, 0.1f, 0.0001f}, {-0.3f, 3, -0.3f, 3}};
  for (bool previews : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << previews << " " << c.warpZoom << " " << c.viewZoom);
      // Both previews switch together; with both off, even zooms of 0 stay as they were set.
      w_->PreviewWarpView = w_->PreviewEditorView = previews;
      w_->Warp_Zoom = c.warpZoom;
      w_->ViewZoom = c.viewZoom;
      TKEL_WarpEditorTransforms t;
      ComputeWarpEditorTransforms(*w_, t);
      EXPECT_EQ(w_->Warp_Zoom, previews ? c.storedWarpZoom : c.warpZoom);
      EXPECT_EQ(w_->ViewZoom, previews ? c.storedViewZoom : c.viewZoom);
    }
}

}  // namespace
