// The warped surface: edge chains, the blend of the mesh types, inner points, the mesh,
// the border compensation of output meshes, soft-edge coordinates and the tangent rules.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "OutputFakes.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "support/TempEnvironment.h"

namespace {

void ExpectNear3(const TKEL_Vector3f& a, const TKEL_Vector3f& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class WarpGeometry : public ::testing::Test {
 protected:
  WarpGeometry() : folders_(env_.Root()) { w_ = warps_.GetWarpConfiguration("geometry"); }
  // A line point after `corner` on its edge, with the edge's direction as both tangents.
  TKEL_WarpPoint& LinePoint(TKEL_WarpPoint& after, float factor, TKEL_Vector3f at, TKEL_Vector3f tangent) {
    TKEL_WarpPoint& p = w_->Points().InsertAfter(after, kWarpLinePointType);
    p.SourceFactor = factor;
    p.Position = at;
    p.CVPrev = p.CVNext = tangent;
    return p;
  }
  TKEL_WarpPoint& Inner(uint8_t calcType, TKEL_Vector3f source, TKEL_Vector3f to, float left, float top, float right,
                        float bottom) {
    TKEL_WarpPoint& q = w_->Points().AppendInner(kWarpInnerPointType);
    q.CalcType = calcType;
    q.SourcePosition = source;
    q.Position = to;
    q.LeftAncor = left;
    q.TopAncor = top;
    q.RightAncor = right;
    q.BottomAncor = bottom;
    return q;
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TKEL_WarpConfiguration_Manager warps_;
  TKEL_WarpConfiguration* w_ = nullptr;
};

TEST_F(WarpGeometry, ResetSquareWithOneCellIsTwoTrianglesOverTheUnitSquare) {
  w_->SetGridResolutionX(1);
  w_->SetGridResolutionY(1);
  std::vector<TKEL_WarpVertex> v;
  std::vector<uint32_t> idx;
  w_->BuildMesh(v, idx, true, {});
  ASSERT_EQ(v.size(), 4u);
  const TKEL_Vector3f at[4] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (size_t i = 0; i < 4; ++i) {
    ExpectNear3(v[i].Position, at[i]);
    EXPECT_EQ(v[i].Tex[0][0], uv[i][0]);
    EXPECT_EQ(v[i].Tex[0][1], uv[i][1]);
  }
  EXPECT_EQ(idx, (std::vector<uint32_t>{2, 0, 1, 2, 1, 3}));
  // 40 x 40: (X + 1)(Y + 1) vertices, 2XY faces.
  w_->SetGridResolutionX(40);
  w_->SetGridResolutionY(30);
  w_->BuildMesh(v, idx, false, {});
  EXPECT_EQ(v.size(), 41u * 31u);
  EXPECT_EQ(idx.size(), 2u * 40u * 30u * 3u);
}

TEST_F(WarpGeometry, LinePointOnTheTopEdgeByMeshType) {
  LinePoint(w_->GetTopLeft(), 0.3f, {-0.2f, 0.7f, 0}, {1, 0, 0});
  struct {
    uint8_t meshtype;
    TKEL_Vector3f expected;
  } const cases[] = {{0, {-0.2f, 0.7f, 0}}, {1, {-0.2f, 0.6f, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meshtype);
    w_->SetMeshtype(c.meshtype);
    ExpectNear3(w_->GetWarpedPosition(nullptr, 0.3f, 0), c.expected);
  }
}

TEST_F(WarpGeometry, ProgressiveMeshFollowsEveryEdgeCurveOnTheBorder) {
  LinePoint(w_->GetTopLeft(), 0.4f, {-0.1f, 0.65f, 0}, {1, 0, 0});
  LinePoint(w_->GetTopRight(), 0.5f, {0.6f, 0.0f, 0}, {0, -1, 0});
  LinePoint(w_->GetBottomRight(), 0.7f, {-0.2f, -0.4f, 0}, {-1, 0, 0});
  LinePoint(w_->GetBottomLeft(), 0.2f, {-0.62f, -0.3f, 0}, {0, 1, 0});
  w_->SetMeshtype(2);
  for (float t : {0.1f, 0.25f, 0.4f, 0.5f, 0.77f, 0.9f}) {
    SCOPED_TRACE(t);
    ExpectNear3(w_->GetWarpedPosition(nullptr, t, 0), w_->EvaluateEdge(w_->GetTopLeft(), t));
    ExpectNear3(w_->GetWarpedPosition(nullptr, 1, t), w_->EvaluateEdge(w_->GetTopRight(), t));
    ExpectNear3(w_->GetWarpedPosition(nullptr, t, 1), w_->EvaluateEdge(w_->GetBottomRight(), 1 - t));
    ExpectNear3(w_->GetWarpedPosition(nullptr, 0, t), w_->EvaluateEdge(w_->GetBottomLeft(), 1 - t));
  }
  // The edges are really bent there: the line points are on them.
  ExpectNear3(w_->EvaluateEdge(w_->GetTopLeft(), 0.4f), {-0.1f, 0.65f, 0}, 0.2f);
  EXPECT_GT(w_->EvaluateEdge(w_->GetTopLeft(), 0.4f).y, 0.55f);
}

TEST_F(WarpGeometry, InnerPointsPushTheirRectangleOnly) {
  for (uint8_t calcType : {0, 1}) {
    SCOPED_TRACE(calcType);
    w_->ResetPoints();
    // The reset square without inner points maps texture space straight onto the screen.
    auto plain = [](float u, float v) { return TKEL_Vector3f{u - 0.5f, 0.5f - v, 0}; };
    ExpectNear3(w_->GetWarpedPosition(nullptr, 0.3f, 0.6f), plain(0.3f, 0.6f));
    const TKEL_Vector3f p00 = plain(0.4f, 0.5f), pOut = plain(0.1f, 0.5f), pEdge = plain(0.2f, 0.5f);
    TKEL_WarpPoint& q = Inner(calcType, {0.4f, 0.5f, 0}, {0.5f, 0.45f, 0}, 0.2f, 0.3f, 0.7f, 0.8f);
    // At its source: the whole move, rows running down the picture and y up the screen.
    ExpectNear3(w_->GetWarpedPosition(nullptr, 0.4f, 0.5f) - p00, {0.1f, 0.05f, 0});
    // Excluding it, or outside its rectangle (the anchors themselves included): unchanged.
    ExpectNear3(w_->GetWarpedPosition(&q, 0.4f, 0.5f), p00);
    ExpectNear3(w_->GetWarpedPosition(nullptr, 0.1f, 0.5f), pOut);
    ExpectNear3(w_->GetWarpedPosition(nullptr, 0.2f, 0.5f), pEdge);
    // A second, overlapping rectangle adds its own push to the first's.
    TKEL_WarpPoint& r = Inner(calcType, {0.45f, 0.55f, 0}, {0.45f, 0.65f, 0}, 0.3f, 0.4f, 0.6f, 0.7f);
    for (const auto& [u, v] : {std::pair{0.45f, 0.55f}, std::pair{0.5f, 0.6f}, std::pair{0.35f, 0.45f}}) {
      const TKEL_Vector3f base = plain(u, v);
      const TKEL_Vector3f onlyQ = w_->GetWarpedPosition(&r, u, v) - base;
      const TKEL_Vector3f onlyR = w_->GetWarpedPosition(&q, u, v) - base;
      EXPECT_GT(Length(onlyQ), 0.0f);
      EXPECT_GT(Length(onlyR), 0.0f);
      ExpectNear3(w_->GetWarpedPosition(nullptr, u, v) - base, onlyQ + onlyR);
    }
    ExpectNear3(w_->GetWarpedPosition(&q, 0.45f, 0.55f) - plain(0.45f, 0.55f), {0, -0.1f, 0});
  }
}

TEST_F(WarpGeometry, OutputMeshesMakeUpForTheOnePixelBorder) {
  w_->SetGridResolutionX(4);
  w_->SetGridResolutionY(3);
  std::vector<TKEL_WarpVertex> editor, output;
  std::vector<uint32_t> idx;
  const int32_t W = 800, H = 600;
  w_->BuildMesh(editor, idx, true, {1, W, H});
  w_->BuildMesh(output, idx, false, {1, W, H});
  ASSERT_EQ(editor.size(), output.size());
  for (size_t i = 0; i < editor.size(); ++i) {
    EXPECT_NEAR(output[i].Position.x, (2.0f / W + 1) * editor[i].Position.x - 1.0f / (2 * W), 1e-6f);
    EXPECT_NEAR(output[i].Position.y, (2.0f / H + 1) * editor[i].Position.y + 1.0f / (2 * H), 1e-6f);
    EXPECT_EQ(output[i].Tex[5][0], output[i].Tex[0][0]);
    EXPECT_EQ(output[i].Tex[5][1], output[i].Tex[0][1]);
  }
  // Without a border the output mesh is the editor's.
  w_->BuildMesh(output, idx, false, {0, W, H});
  for (size_t i = 0; i < editor.size(); ++i) ExpectNear3(output[i].Position, editor[i].Position, 0);
}

TEST_F(WarpGeometry, SoftedgeCoordinatesTakeOneSetPerActiveEdge) {
  // A 1920 x 1080 back buffer of two heads: head 0 blends right over pixels 1600..1919.
  TKEL_SoftedgeCoordInputs in;
  in.Width = 1920;
  in.Height = 1080;
  in.HeadWidth = 1920;
  in.HeadHeight = 1080;
  in.Edges[2] = {true, 1600, 1920, 1, 0, nullptr};
  TKEL_WarpVertex vx;
  const float u = 0.9f, v = 0.25f;
  w_->ComputeSoftedgeTexCoords(in, vx, v, u);
  EXPECT_EQ(vx.Tex[1][0], v);
  EXPECT_NEAR(vx.Tex[1][1], ((1 - u) - (1920 - 1920 + 1.5f) / 1920) / (320.0f / 1920), 1e-5f);
  EXPECT_EQ(vx.Tex[2][0], 0);
  // Every edge, in the order left, right, top, bottom; a mask warp in reset state changes
  // nothing; an edge without a band reads 1.
  TKEL_WarpConfiguration* reset = warps_.GetMaskWarpConfiguration("reset");
  in.Edges[1] = {true, 0, 320, 1.5f, 0.25f, reset};
  in.Edges[3] = {true, 200, 100, 1, -0.5f, nullptr};
  in.Edges[4] = {true, 900, 900, 1, 0, nullptr};
  w_->ComputeSoftedgeTexCoords(in, vx, v, u);
  const float left = (u - 0.5f / 1920) / (320.0f / 1920) * 1.25f + 0.25f;
  const float right = ((1 - u) - 1.5f / 1920) / (320.0f / 1920);
  const float top = ((1 - v) - (1080 - 100 + 1.5f) / 1080) / (-100.0f / 1080) * 1.5f - 0.5f;
  const float expected[4][2] = {{v, left}, {v, right}, {u, top}, {u, 1}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(vx.Tex[k + 1][0], expected[k][0], 1e-6f);
    EXPECT_NEAR(vx.Tex[k + 1][1], expected[k][1], 1e-4f);
  }
  // A bent mask warp moves the ramp: x' = 2u - (p.x + 0.5).
  TKEL_WarpConfiguration* bent = warps_.GetMaskWarpConfiguration("bent");
  bent->GetTopRight().Position.x = 0.6f;
  bent->GetBottomRight().Position.x = 0.6f;
  in.Edges[1].MaskWarp = bent;
  w_->ComputeSoftedgeTexCoords(in, vx, v, u);
  const float xm = 2 * u - (bent->GetWarpedPosition(nullptr, u, v).x + 0.5f);
  EXPECT_NE(xm, u);
  EXPECT_NEAR(vx.Tex[1][1], (xm - 0.5f / 1920) / (320.0f / 1920) * 1.25f + 0.25f, 1e-4f);
}

TEST_F(WarpGeometry, ControlVectorsSortLinePointsAndPlaceHandles) {
  TKEL_WarpPoint& late = LinePoint(w_->GetTopLeft(), 0.7f, {0.2f, 0.5f, 0}, {1, 0, 0});
  TKEL_WarpPoint& early = LinePoint(late, 0.3f, {-0.2f, 0.5f, 0}, {1, 0, 0});
  early.CVPrevLengthLinear = early.CVNextLengthLinear = true;
  late.SourceFactor = 0.7f;
  // Wrong order: TL, late (0.7), early (0.3). One pass moves late behind early.
  ASSERT_EQ(w_->GetTopLeft().Next, &late);
  w_->UpdateControlVectors();
  EXPECT_EQ(w_->GetTopLeft().Next, &early);
  EXPECT_EQ(early.Next, &late);
  EXPECT_EQ(late.Next, &w_->GetTopRight());
  // Linear lengths are the parameter spans: TL -> early 0.3, early -> late 0.4.
  EXPECT_NEAR(Length(w_->GetTopLeft().CVNext), 0.3f, 1e-6f);
  EXPECT_NEAR(Length(early.CVPrev), 0.3f, 1e-6f);
  EXPECT_NEAR(Length(early.CVNext), 0.4f, 1e-6f);
  ExpectNear3(early.NextHandle, early.Position + early.CVNext * 0.25f);
  ExpectNear3(early.PrevHandle, early.Position - early.CVPrev * 0.25f);
  // A factor out of range is clamped; a zero tangent stays zero.
  late.SourceFactor = 1.5f;
  late.CVNext = {};
  late.CVNextLengthLinear = true;
  w_->UpdateControlVectors();
  EXPECT_EQ(late.SourceFactor, 1.0f);
  ExpectNear3(late.CVNext, {});
  // Inner point handles lie where the output mesh puts their texture points, without them.
  TKEL_WarpPoint& q = Inner(1, {0.4f, 0.5f, 0}, {0.5f, 0.4f, 0}, 0.2f, 0.3f, 0.7f, 0.8f);
  const TKEL_WarpOutputBorder border{1, 640, 480};
  w_->UpdateControlVectors(border);
  TKEL_WarpVertex vx;
  w_->ComputeVertex(vx, false, &q, 0.4f, 0.5f, border);
  ExpectNear3(q.DestMarker, {vx.Position.x, vx.Position.y, 0});
  w_->ComputeVertex(vx, false, &q, 0.3f, 0.4f, border);
  ExpectNear3(q.TopAnchorHandle, vx.Position);
  w_->ComputeVertex(vx, false, &q, 0.5f, 0.7f, border);
  ExpectNear3(q.RightAnchorHandle, vx.Position);
}

}  // namespace
