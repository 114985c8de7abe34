/*
 * Checks the matrices that ComputeCameraMatrices writes into a camera, and the speed and distance
 * of a free-camera motion channel. The camera tests compare with a reference perspective or with a
 * second camera on the plain path, which pins down what a head's offsets change and what they
 * leave alone. In the motion test the order of calls matters, as each step goes on from the speed
 * and time left by the one before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "renderer/KEL_HeadCamera.h"

namespace {

void ExpectMatrixNear(const TMatrix4& a, const TMatrix4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-5) << i << "," << j;
}

TEST(HeadCamera, PlainPathIsTheCamerasPerspective) {
  TKEL_Camera cam;
  THeadCameraPass pass;
  ComputeCameraMatrices(pass, 0, cam, false, 1, 1, 1);
  TMatrix4 p;
  MatrixPerspectiveFov(p, static_cast<float>(4.0 / 3.0), cam.ViewingAngleDeg * 3.14159265358979f / 180, 100, 0.1f);
  ExpectMatrixNear(cam.Projection, p);
  ExpectMatrixNear(cam.Rotation, IdentityMatrix);  // all angles 0
  EXPECT_FLOAT_EQ(cam.Target.z, 1);

  pass.ViewZoom = 2.0;
  ComputeCameraMatrices(pass, 0, cam, false, 1, 1, 1);
  // p still holds the perspective at zoom 1, so a zoom of 2 must show as a factor of 2 on both
  // axes.
  EXPECT_NEAR(cam.Projection[0][0], p[0][0] * 2, 1e-5);
  EXPECT_NEAR(cam.Projection[1][1], p[1][1] * 2, 1e-5);
}

TEST(HeadCamera, ZeroHeadOffsetsGiveThePlainPath) {
  auto preset = std::make_unique<TKEL_MultiAdapterPresentationConfiguration_Preset>();
  preset->Heads.resize(2);
  THeadCameraPass pass;
  pass.Preset = preset.get();
  TKEL_Camera plain, head;
  plain.RotationDeg = head.RotationDeg = {10, 20, 0};
  ComputeCameraMatrices(pass, 0, plain, false, 1, 1, 1);
  pass.MultiheadActive = true;
  pass.HeadIndex = 1;
  ComputeCameraMatrices(pass, 0, head, false, 1, 1, 1);
  ExpectMatrixNear(head.Projection, plain.Projection);
  ExpectMatrixNear(head.View, plain.View);
  EXPECT_FLOAT_EQ(head.Projection[2][0], 0);
  EXPECT_FLOAT_EQ(head.Projection[2][1], 0);

  // A head shifted on the view plane and turned: only its own matrices change.
  preset->Heads[1].Offset_ViewPlanePositionX = 0.5;
  preset->Heads[1].Offset_CamDirectionY = 30;
  ComputeCameraMatrices(pass, 0, head, false, 1, 1, 1);
  // The shift reaches the projection doubled and with its sign reversed, -2 x 0.5 = -1, as clip
  // space is 2 units wide.
  EXPECT_FLOAT_EQ(head.Projection[2][0], -1.0f);
  EXPECT_GT(std::fabs(head.Forward.x - plain.Forward.x), 0.1);
  // Eye selection 3 takes the plain path again.
  ComputeCameraMatrices(pass, 3, head, false, 1, 1, 1);
  // The offsets and MultiheadActive are still set here; only the eye argument differs.
  ExpectMatrixNear(head.View, plain.View);
}

TEST(FreeCameraMotion, ADurationStopsTheDriveThenTheChannelSlowsDown) {
  TKEL_FreeCameraMotions m;
  m.Start(2, 100, 10, 8, 200, 500);
  EXPECT_FLOAT_EQ(m.Channel(2).TargetSpeed, 8);  // limited by the maximum
  EXPECT_FLOAT_EQ(m.Step(2, 0), 0);               // a 0-ms step changes nothing
  EXPECT_EQ(m.Channel(2).SinceChangeMs, 0);
  float distance = 0;
  for (int i = 0; i < 10; ++i) distance += m.Step(2, 10);
  EXPECT_FLOAT_EQ(m.Channel(2).CurrentSpeed, 8);  // at full speed after 100 ms
  for (int i = 0; i < 40; ++i) distance += m.Step(2, 10);
  EXPECT_FLOAT_EQ(m.Channel(2).TargetSpeed, 0);  // 500 ms driven
  EXPECT_GT(distance, 3.0f);
  const float before = m.Channel(2).CurrentSpeed;
  m.Step(2, 50);
  EXPECT_LT(m.Channel(2).CurrentSpeed, before);
  EXPECT_GT(m.Channel(2).CurrentSpeed, 0);
  // 500 ms more bring the channel to exactly 0, so the slowdown must not run on into negative
  // speeds.
  for (int i = 0; i < 10; ++i) m.Step(2, 50);
  EXPECT_FLOAT_EQ(m.Channel(2).CurrentSpeed, 0);
  m.Reset();
  EXPECT_FLOAT_EQ(m.Channel(2).MaxSpeed, 0);
}

}  // namespace
