/*
 * Computes a camera's projection, rotation and view for one head, and turns speed commands into
 * distances for the free camera. ComputeCameraMatrices either combines the head's offsets with the
 * camera's own values or uses the camera alone; both paths meet at the look-at view and the final
 * zoom. TKEL_FreeCameraMotions keeps a speed state per channel: Start and SetSpeed set the target,
 * and Step, called with the elapsed time, ramps towards it and returns the way covered.
 */
#include "renderer/KEL_HeadCamera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kCameraDegToRad = static_cast<float>(3.14159265358979323846 / 180.0);
const TVector3 kUnitForward{0, 0, 1};
const TVector3 kUnitUp{0, 1, 0};

// Rx x Ry x Rz in row-vector order.
TMatrix4 RotationXYZ(float x, float y, float z) {
  TMatrix4 rx, ry, rz, xy, xyz;
  MatrixRotationX(rx, x);
  MatrixRotationY(ry, y);
  MatrixRotationZ(rz, z);
  MatrixMultiply(xy, ry, rx);   // Rx x Ry (the second argument stands on the left)
  MatrixMultiply(xyz, rz, xy);  // (Rx x Ry) x Rz
  return xyz;
}

}  // namespace

void ComputeCameraMatrices(const THeadCameraPass& pass, uint8_t eye, TKEL_Camera& cam, bool override_, double scaleX,
                           double scaleY, double aspect) {
  const TKEL_SingleAdapterPresentationConfiguration* head =
      pass.Preset ? pass.Preset->GetHead(pass.HeadIndex) : nullptr;
  const bool perHead = pass.MultiheadActive && !override_ && head && eye != 3 && eye != 4 && eye != 5;
  const TMatrix4 own = RotationXYZ(cam.RotationDeg.x * kCameraDegToRad, cam.RotationDeg.y * kCameraDegToRad,
                                   cam.RotationDeg.z * kCameraDegToRad);
  if (perHead) {
    const auto& p = *pass.Preset;
    // 1.
    double zx = head->Offset_ViewZoomX, zy = head->Offset_ViewZoomY;
    if (p.Enable_UserPerHeadZoomFactor) {
      zx *= p.UserPerHeadZoomFactorX;
      zy *= p.UserPerHeadZoomFactorY;
    }
    double px = head->Offset_ViewPlanePositionX, py = head->Offset_ViewPlanePositionY;
    if (p.Enable_UserViewportPositionOffset) {
      px += p.UserViewportPositionOffsetX;
      py += p.UserViewportPositionOffsetY;
    }
    // Applied last, since it scales the user's offset too: position 0.5 plus offset 0.1 with
    // factor 2 gives 1.2.
    if (p.Enable_UserViewportZoomFactor) {
      px *= p.UserViewportZoomFactorX;
      zx *= p.UserViewportZoomFactorX;
      py *= p.UserViewportZoomFactorY;
      zy *= p.UserViewportZoomFactorY;
    }
    // 2.
    const float angle = static_cast<float>((head->Offset_CamViewingAngle + cam.ViewingAngleDeg) * kCameraDegToRad);
    MatrixPerspectiveFovOffCenter(cam.Projection, static_cast<float>(py), static_cast<float>(px),
                                  static_cast<float>(zy), static_cast<float>(zx), static_cast<float>(pass.Aspect),
                                  angle, cam.FarPlane, cam.NearPlane);
    // 3. The head's direction applies before the camera's own rotation.
    cam.RotationRad = {static_cast<float>(head->Offset_CamDirectionX * kCameraDegToRad),
                       static_cast<float>(head->Offset_CamDirectionY * kCameraDegToRad),
                       static_cast<float>(head->Offset_CamDirectionZ * kCameraDegToRad)};
    // RotationRad holds the head's direction alone here, while the other branch stores the
    // camera's own rotation.
    const TMatrix4 h = RotationXYZ(cam.RotationRad.x, cam.RotationRad.y, cam.RotationRad.z);
    MatrixMultiply(cam.Rotation, own, h);  // H x (Rx x Ry x Rz)
    // 4., 5.
    TransformVector3(cam.Forward, kUnitForward, cam.Rotation);
    TransformVector3(cam.Up, kUnitUp, cam.Rotation);
    // The head's offset is added along the world axes, unturned by the camera's rotation.
    cam.Eye = {static_cast<float>(cam.Position.x + head->Offset_CamPositionX),
               static_cast<float>(cam.Position.y + head->Offset_CamPositionY),
               static_cast<float>(cam.Position.z + head->Offset_CamPositionZ)};
  } else {
    MatrixPerspectiveFov(cam.Projection, static_cast<float>(override_ ? aspect : pass.Aspect),
                         cam.ViewingAngleDeg * kCameraDegToRad, cam.FarPlane, cam.NearPlane);
    const bool turned = cam.RotationDeg.x != 0 || cam.RotationDeg.y != 0 || cam.RotationDeg.z != 0;
    cam.RotationRad = turned ? TVector3{cam.RotationDeg.x * kCameraDegToRad, cam.RotationDeg.y * kCameraDegToRad,
                                        cam.RotationDeg.z * kCameraDegToRad}
                             : TVector3{};
    cam.Rotation = turned ? own : IdentityMatrix;
    TransformVector3(cam.Forward, kUnitForward, cam.Rotation);
    TransformVector3(cam.Up, kUnitUp, cam.Rotation);
    cam.Eye = cam.Position;
  }
  // Eye and Forward must be final here, as the view is built from them.
  Vec3Add(cam.Target, cam.Eye, cam.Forward);
  MatrixLookAtWithRoll(cam.View, cam.Eye, cam.Target, cam.Up, 0);
  // Without the head's direction; passes for other heads leave it as it is.
  if (pass.HeadIndex == 0) cam.FirstHeadRotation = own;
  // An override uses its own scales and ignores ViewZoom.
  if (override_) {
    cam.Projection[0][0] = static_cast<float>(cam.Projection[0][0] * scaleX);
    cam.Projection[1][1] = static_cast<float>(cam.Projection[1][1] * scaleY);
  } else if (pass.ViewZoom != 1.0) {
    cam.Projection[0][0] = static_cast<float>(cam.Projection[0][0] * pass.ViewZoom);
    cam.Projection[1][1] = static_cast<float>(cam.Projection[1][1] * pass.ViewZoom);
  }
}

void TKEL_FreeCameraMotions::Start(int32_t channel, int32_t accelerationMs, float targetSpeed, float maxSpeed,
                                   int32_t decelerationMs, int32_t durationMs) {
  if (channel < 0 || channel >= kChannels) return;
  auto& c = channels_[static_cast<size_t>(channel)];
  // Repeating the stored target lets the running ramp go on.
  if (targetSpeed != c.TargetSpeed) c.SinceChangeMs = 0;
  // The sign is removed because clamp needs a lower bound not above the upper.
  c.MaxSpeed = std::fabs(maxSpeed);
  c.TargetSpeed = std::clamp(targetSpeed, -c.MaxSpeed, c.MaxSpeed);
  // 0 becomes 1, which a step of 1 ms already reaches, so the target speed applies at once.
  c.AccelerationMs = std::max(1, accelerationMs);
  c.DecelerationMs = std::max(1, decelerationMs);
  // With 0 or less the motion has no time limit, as Step counts down positive values alone.
  c.RemainingMs = durationMs;
}

void TKEL_FreeCameraMotions::SetSpeed(int32_t channel, float targetSpeed) {
  if (channel < 0 || channel >= kChannels) return;
  auto& c = channels_[static_cast<size_t>(channel)];
  if (targetSpeed != c.TargetSpeed) c.SinceChangeMs = 0;
  c.TargetSpeed = std::clamp(targetSpeed, -c.MaxSpeed, c.MaxSpeed);
}

void TKEL_FreeCameraMotions::Reset() { channels_ = {}; }

float TKEL_FreeCameraMotions::Step(int32_t channel, int32_t ms) {
  if (ms == 0 || channel < 0 || channel >= kChannels) return 0;
  auto& c = channels_[static_cast<size_t>(channel)];
  c.SinceChangeMs += ms;
  // Equal magnitudes count as slowing, so a reversal from 5 to -5 uses the deceleration time.
  const bool slowing = std::fabs(c.CurrentSpeed) >= std::fabs(c.TargetSpeed);
  const int32_t ramp = slowing ? c.DecelerationMs : c.AccelerationMs;
  float speed = c.TargetSpeed;
  // Each step starts from the speed of the last, so the ramp is curved: from 0 to 10 over 100 ms,
  // steps of 25 ms give 2.5, 6.25, 9.0625 and 10.
  if (c.SinceChangeMs < ramp)
    speed = c.CurrentSpeed + (c.TargetSpeed - c.CurrentSpeed) * static_cast<float>(c.SinceChangeMs) / ramp;
  c.CurrentSpeed = speed;
  if (c.RemainingMs > 0) {
    c.RemainingMs -= ms;
    if (c.RemainingMs <= 0) {
      // This step still covers its full way; the slowing starts with the next one. With 100 ms
      // left and steps of 40 it is the third that ends the motion.
      c.TargetSpeed = 0;
      c.SinceChangeMs = 0;
    }
  }
  return static_cast<float>(ms) / 1000.0f * speed;
}
