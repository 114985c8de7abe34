// The blend curve of a soft-edge mask and the ramp texture made from it.
#include <gtest/gtest.h>

#include <cmath>

#include "OutputFakes.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "support/TempEnvironment.h"

namespace {

class SoftedgeRamp : public ::testing::Test {
 protected:
  SoftedgeRamp() : folders_(env_.Root()), masks_(&renderer_) { m_ = masks_.GetMaskConfiguration("ramp"); }
  TKEL_SoftedgeMaskPoint& CurvePoint(TKEL_SoftedgeMaskPoint& after, float factor, TKEL_Vector3f at) {
    TKEL_SoftedgeMaskPoint& p = m_->Points().InsertAfter(after, kMaskCurvePointType);
    p.SourceFactor = factor;
    p.Position = at;
    p.CVPrev = p.CVNext = {1, 0, 0};
    return p;
  }
  std::vector<uint8_t> Ramp() {
    uint8_t rows[kMaskRampRows];
    m_->BuildRamp(rows);
    return {rows, rows + kMaskRampRows};
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TKEL_SoftedgeMaskConfiguration_Manager masks_;
  TKEL_SoftedgeMaskConfiguration* m_ = nullptr;
};

TEST_F(SoftedgeRamp, InitialMaskIsTheSmoothStep) {
  const auto ramp = Ramp();
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[1023], 255);
  EXPECT_EQ(ramp[511], 127);
  for (int row = 0; row < kMaskRampRows; row += 31) {
    const double s = row / 1023.0;
    EXPECT_NEAR(ramp[static_cast<size_t>(row)], (3 * s * s - 2 * s * s * s) * 255, 0.51) << row;
  }
}

TEST_F(SoftedgeRamp, CurveBeyondTheSquareIsClamped) {
  struct {
    float y;
    uint8_t expected;
  } const cases[] = {{0.9f, 255}, {-0.9f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    m_->Clear();
    CurvePoint(m_->GetFirstPoint(), 0.5f, {0, c.y, 0});
    EXPECT_EQ(Ramp()[511], c.expected);
  }
}

TEST_F(SoftedgeRamp, CurvePointWithFactorZeroEndsTheWalk) {
  TKEL_SoftedgeMaskPoint& a = CurvePoint(m_->GetFirstPoint(), 0.4f, {-0.1f, -0.2f, 0});
  TKEL_SoftedgeMaskPoint& z = CurvePoint(a, 0, {0.2f, 0.3f, 0});
  // Beyond 0.4 the segment a -> z serves, t measured against 1: t = (s - 0.4) / 0.6.
  for (double s : {0.5, 0.7, 1.0}) {
    const float t = static_cast<float>((s - 0.4) / 0.6);
    const TKEL_Vector3f expected = Hermite(a.Position, a.CVNext, z.Position, z.CVPrev, t);
    const TKEL_Vector3f got = m_->EvaluateCurve(s);
    EXPECT_NEAR(got.x, expected.x, 1e-6f) << s;
    EXPECT_NEAR(got.y, expected.y, 1e-6f) << s;
  }
}

TEST_F(SoftedgeRamp, MeshTypeZeroTakesCurvePointsAsTwiceTheirOffsetFromTheStraightLine) {
  // Without curve points every mesh type gives the same ramp.
  std::vector<std::vector<uint8_t>> plain;
  for (uint8_t type : {0, 1, 2}) {
    m_->SetMeshtype(type);
    plain.push_back(Ramp());
  }
  EXPECT_EQ(plain[0], plain[1]);
  EXPECT_EQ(plain[1], plain[2]);
  // A point 0.2 above the line at s = 0.5 (the line's y there is 0): types 1 and 2 pass
  // through it, type 0 through 2 x point - line point, as the warp edges do.
  CurvePoint(m_->GetFirstPoint(), 0.5f, {0.1f, 0.2f, 0});
  m_->SetMeshtype(1);
  EXPECT_NEAR(m_->EvaluateCurve(0.5).y, 0.2f, 1e-6f);
  m_->SetMeshtype(0);
  EXPECT_NEAR(m_->EvaluateCurve(0.5).y, 0.4f, 1e-6f);
  EXPECT_NEAR(m_->EvaluateCurve(0.5).x, 0.2f, 1e-6f);
}

TEST_F(SoftedgeRamp, ParameterSearchSamplesUpTo099AndFindsTheInsertPoint) {
  double parameter = -1, best = 10;
  ASSERT_TRUE(m_->FindCurveParameter({0.5f, 0.5f, 0}, parameter, best));
  EXPECT_NEAR(parameter, 0.99, 1e-9);
  EXPECT_GT(best, 0);
  TKEL_SoftedgeMaskPoint& a = CurvePoint(m_->GetFirstPoint(), 0.3f, m_->EvaluateCurve(0.3));
  TKEL_SoftedgeMaskPoint& b = CurvePoint(a, 0.6f, m_->EvaluateCurve(0.6));
  struct {
    double s;
    TKEL_SoftedgeMaskPoint* after;
  } const cases[] = {{0.1, &m_->GetFirstPoint()}, {0.45, &a}, {0.8, &b}};
  for (const auto& c : cases) EXPECT_EQ(m_->FindInsertPosition(m_->EvaluateCurve(c.s)), c.after) << c.s;
  EXPECT_EQ(m_->FindInsertPosition({5, 5, 0}, 0.5), nullptr);
}

TEST_F(SoftedgeRamp, PrepareTangentsOrdersPointsAndSetsLinearLengths) {
  TKEL_SoftedgeMaskPoint& late = CurvePoint(m_->GetFirstPoint(), 0.8f, {0.3f, 0.2f, 0});
  TKEL_SoftedgeMaskPoint& early = CurvePoint(late, 0.2f, {-0.3f, -0.2f, 0});
  early.CVPrevLengthLinear = early.CVNextLengthLinear = true;
  m_->PrepareTangents();
  EXPECT_EQ(m_->GetFirstPoint().Next, &early);
  EXPECT_EQ(early.Next, &late);
  // The first end point reaches to the first curve point; the last end point's incoming
  // tangent spans from the last curve point to 1 (its stored factor 0 wraps round).
  EXPECT_NEAR(Length(m_->GetFirstPoint().CVNext), 0.2f, 1e-6f);
  EXPECT_NEAR(Length(early.CVPrev), 0.2f, 1e-6f);
  EXPECT_NEAR(Length(early.CVNext), 0.6f, 1e-6f);
  EXPECT_NEAR(Length(m_->GetLastPoint().CVPrev), 0.2f, 1e-6f);
  EXPECT_NEAR(early.NextHandle.x, early.Position.x + early.CVNext.x * 0.25f, 1e-6f);
}

TEST_F(SoftedgeRamp, TextureIsMadeOnceUnderTheLockAndAgainAfterAChange) {
  const uint32_t first = m_->GetMaskTexture();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(m_->GetMaskTexture(), first);
  ASSERT_EQ(renderer_.maskTextures.size(), 1u);
  EXPECT_TRUE(renderer_.maskTextureUnderLock[0]);
  // 2 x 1024, all four bytes of both texels of a row the row's opacity.
  const auto& rgba = renderer_.maskTextures[0];
  ASSERT_EQ(rgba.size(), 2u * 1024u * 4u);
  const auto ramp = Ramp();
  for (size_t row : {0u, 511u, 1023u})
    for (size_t b = 0; b < 8; ++b) EXPECT_EQ(rgba[row * 8 + b], ramp[row]);
  // An edit frees it (later, through the renderer) and the next use builds the new curve.
  CurvePoint(m_->GetFirstPoint(), 0.5f, {0, 0.9f, 0});
  m_->Changed(true);
  ASSERT_EQ(renderer_.freedTextures.size(), 1u);
  EXPECT_EQ(renderer_.freedTextures[0].first, first);
  const uint32_t second = m_->GetMaskTexture();
  EXPECT_NE(second, first);
  ASSERT_EQ(renderer_.maskTextures.size(), 2u);
  EXPECT_EQ(renderer_.maskTextures[1][511 * 8], 255);
  // Without a device there is nothing to make.
  m_->Changed(false);
  renderer_.ready = false;
  EXPECT_EQ(m_->GetMaskTexture(), 0u);
  EXPECT_EQ(renderer_.maskTextures.size(), 2u);
}

}  // namespace
