#include <gtest/gtest.h>

#include <cmath>

#include "renderer/KEL_Renderer_Types.h"

namespace {

constexpr float kPi = 3.14159265f;

void ExpectNear(const TMatrix4& a, const TMatrix4& b, float eps = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], eps) << "element " << i << j;
}

TEST(RendererMatrices, MultiplyPutsTheSecondArgumentOnTheLeft) {
  TMatrix4 t, s;
  MatrixTranslation(t, 1, 2, 3);
  MatrixScaling(s, 2, 2, 2);
  TVector3 p;
  TMatrix4 ts, st;
  MatrixMultiply(ts, t, s);  // s x t: scale, then translate
  MatrixMultiply(st, s, t);  // t x s: translate, then scale
  TransformVector3(p, {1, 1, 1}, ts);
  EXPECT_NEAR(p.x, 3, 1e-6);
  EXPECT_NEAR(p.z, 5, 1e-6);
  TransformVector3(p, {1, 1, 1}, st);
  EXPECT_NEAR(p.x, 4, 1e-6);
  EXPECT_NEAR(p.z, 8, 1e-6);
}

TEST(RendererMatrices, RotationsTurnOppositeToTheUsualLeftHandedSense) {
  struct Case {
    void (*rotate)(TMatrix4&, float);
    TVector3 in, out;
  };
  // A quarter turn of each axis.
  const Case cases[] = {
      {MatrixRotationX, {0, 1, 0}, {0, 0, -1}},
      {MatrixRotationY, {1, 0, 0}, {0, 0, 1}},
      {MatrixRotationZ, {1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    TMatrix4 m;
    c.rotate(m, kPi / 2);
    TVector3 p;
    TransformVector3(p, c.in, m);
    EXPECT_NEAR(p.x, c.out.x, 1e-6);
    EXPECT_NEAR(p.y, c.out.y, 1e-6);
    EXPECT_NEAR(p.z, c.out.z, 1e-6);
  }
}

TEST(RendererMatrices, LookAtFallsBackWhenDirectionsDegenerate) {
  TMatrix4 m;
  // Eye on the target: the default view.
  MatrixLookAtWithRoll(m, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 0);
  ExpectNear(m, DefaultViewMatrix());
  EXPECT_NEAR(DefaultViewMatrix()[3][2], 2, 1e-6);
  // Up along the view direction: the y axis stands in.
  MatrixLookAtWithRoll(m, {0, 0, 0}, {0, 0, 5}, {0, 0, 1}, 0);
  EXPECT_NEAR(m[1][1], 1, 1e-6);  // y row of the camera is world y
  // Up and y both along the view direction: the z axis stands in.
  MatrixLookAtWithRoll(m, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}, 0);
  EXPECT_NEAR(m[2][1], 1, 1e-6);  // camera y is world z
  EXPECT_NEAR(m[1][2], 1, 1e-6);  // camera z is world y
}

TEST(RendererMatrices, LookAtRollTurnsAboutTheViewAxis) {
  TMatrix4 m;
  MatrixLookAtWithRoll(m, {0, 0, -2}, {0, 0, 0}, {0, 1, 0}, kPi / 2);
  TVector3 p;
  TransformVector3(p, {1, 0, 0}, m);
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(std::fabs(p.y), 1, 1e-5);
}

TMatrix4 RotationXYZ(float x, float y, float z) {
  TMatrix4 rx, ry, rz, a, r;
  MatrixRotationX(rx, x);
  MatrixRotationY(ry, y);
  MatrixRotationZ(rz, z);
  MatrixMultiply(a, ry, rx);  // rx x ry
  MatrixMultiply(r, rz, a);   // rx x ry x rz
  return r;
}

TEST(RendererMatrices, EulerAnglesFollowSmallStepsAndRefuseJumps) {
  TVector3 angles{0.2f, 0.3f, 0.1f};
  ASSERT_TRUE(MatrixToEulerAngles(RotationXYZ(0.3f, 0.35f, 0.2f), angles));
  EXPECT_NEAR(angles.x, 0.3f, 1e-3);
  EXPECT_NEAR(angles.y, 0.35f, 1e-3);
  EXPECT_NEAR(angles.z, 0.2f, 1e-3);
  // Whole turns are taken out: the angles stay next to the previous ones.
  angles = {0.3f + 2 * kPi, 0.35f, 0.2f};
  ASSERT_TRUE(MatrixToEulerAngles(RotationXYZ(0.4f, 0.35f, 0.2f), angles));
  EXPECT_NEAR(angles.x, 0.4f + 2 * kPi, 1e-3);
  // A jump of pi/4 or more leaves the angles as they were.
  const TVector3 before = angles;
  EXPECT_FALSE(MatrixToEulerAngles(RotationXYZ(1.5f, 0.35f, 0.2f), angles));
  EXPECT_EQ(angles.x, before.x);
  EXPECT_NE(LastEulerDiagnostic().find("ERROR!!!"), std::string::npos);
}

TEST(RendererFormats, NamesSizesAndGLCounterparts) {
  struct Case {
    uint32_t format;
    const char* name;
    int32_t bytes;
    bool gl;
  };
  const Case cases[] = {
      {0, "unknown (off)", 0, false},
      {D3DFMT_A8R8G8B8, "A8R8G8B8", 4, true},
      {D3DFMT_R8G8B8, "R8G8B8", 3, true},
      {D3DFMT_DXT1, "DXT1", 2, true},
      {D3DFMT_DXT5, "DXT5", 4, true},
      {D3DFMT_YUY2, "YUY2", 2, false},
      {D3DFMT_A16B16G16R16F, "A16B16G16R16F", 8, true},
      {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 16, true},
      {D3DFMT_D24S8, "D24S8", 4, true},
      {D3DFMT_D15S1, "D15S1", 2, false},
      {D3DFMT_MULTI2_ARGB8, "MULTI2_ARGB8", 0, false},
      {D3DFMT_L8, "L8", 1, true},
      {12345, "unknown", 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetD3DFormatName(c.format), c.name);
    EXPECT_EQ(GetD3DFormatBytesPerPixel(c.format), c.bytes) << c.name;
    EXPECT_EQ(GetGLFormat(c.format).Supported, c.gl) << c.name;
  }
  EXPECT_TRUE(GetGLFormat(D3DFMT_D24S8).HasStencil);
  EXPECT_TRUE(GetGLFormat(D3DFMT_D16).IsDepth);
}

TEST(RendererFormats, NamesReadBackIgnoringCaseAndPrefix) {
  EXPECT_EQ(GetD3DFormatFromName("D3DFMT_A16B16G16R16F"), D3DFMT_A16B16G16R16F);
  EXPECT_EQ(GetD3DFormatFromName("a16b16g16r16f"), D3DFMT_A16B16G16R16F);
  EXPECT_EQ(GetD3DFormatFromName("xx D3DFMT_dxt3"), D3DFMT_DXT3);
  EXPECT_EQ(GetD3DFormatFromName(""), 0u);
  EXPECT_EQ(GetD3DFormatFromName("D3DFMT_"), 0u);
  EXPECT_EQ(GetD3DFormatFromName("nonsense"), 0u);
}

TEST(RendererFormats, MultisampleNames) {
  EXPECT_EQ(GetMultisampleTypeName(0, false), "NONE (Off)");
  EXPECT_EQ(GetMultisampleTypeName(1, true), "NM");
  EXPECT_EQ(GetMultisampleTypeName(4, false), "4_SAMPLES");
  EXPECT_EQ(GetMultisampleTypeName(16, true), "16S");
  EXPECT_EQ(GetMultisampleTypeName(17, false), "Multisampling Type unknown");
  EXPECT_EQ(GetMultisampleTypeName(-1, true), "??");
}

TEST(RendererFormats, FailedResultRaisesOnlyWhenAskedAndNeverBoxesOffTheUserInterfaceThread) {
  EXPECT_TRUE(CheckDXResult(S_OK, true, true, "x"));
  EXPECT_FALSE(CheckDXResult(E_FAIL, true, false, "worker: "));
  EXPECT_THROW(CheckDXResult(E_FAIL, false, true, "raised: "), EDirectX);
}

}  // namespace
