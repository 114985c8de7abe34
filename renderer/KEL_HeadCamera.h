#pragma once
// The camera of one head pass: the scene camera plus the head's offsets of the multi-head
// preset (view-plane shift, zoom, direction, position, viewing angle), so that the heads
// of many projectors show one picture; and the six motion channels of the free camera.
#include <array>
#include <cstdint>

#include "output/KEL_MultiAdapterPresentationConfiguration.h"
#include "renderer/KEL_Renderer_Types.h"

// The camera record of a scene (fields the head camera reads and writes).
struct TKEL_Camera {
  TVector3 Position;
  TVector3 RotationDeg;  // about X, Y and Z
  float Ambient[4] = {0, 0, 0, 1};  // red, green, blue, alpha
  float ViewingAngleDeg = 28.0f;
  float NearPlane = 0.1f, FarPlane = 100.0f;
  // Written by ComputeCameraMatrices.
  TMatrix4 View = IdentityMatrix, Projection = IdentityMatrix, FirstHeadRotation = IdentityMatrix,
           Rotation = IdentityMatrix;
  TVector3 Up, Target, Eye, Forward;
  TVector3 RotationRad;
};

struct THeadCameraPass {
  bool MultiheadActive = false;
  int32_t HeadIndex = 0;
  const TKEL_MultiAdapterPresentationConfiguration_Preset* Preset = nullptr;
  double Aspect = 4.0 / 3.0;  // of the pass
  double ViewZoom = 1.0;      // of the layout
};

// Eye selections 3, 4 and 5 take the plain path.
void ComputeCameraMatrices(const THeadCameraPass& pass, uint8_t eyeSelection, TKEL_Camera& camera, bool override_,
                           double scaleX, double scaleY, double aspect);

// One free-camera motion channel.
struct TKEL_FreeCameraMotion {
  float TargetSpeed = 0, MaxSpeed = 0, CurrentSpeed = 0;
  int32_t AccelerationMs = 1, DecelerationMs = 1;
  int32_t SinceChangeMs = 0;
  int32_t RemainingMs = 0;  // 0 or less: unlimited
};

class TKEL_FreeCameraMotions {
 public:
  static constexpr int32_t kChannels = 6;
  void Start(int32_t channel, int32_t accelerationMs, float targetSpeed, float maxSpeed, int32_t decelerationMs,
             int32_t durationMs);
  void SetSpeed(int32_t channel, float targetSpeed);
  void Reset();
  // The distance the channel moves in ms milliseconds.
  float Step(int32_t channel, int32_t ms);
  const TKEL_FreeCameraMotion& Channel(int32_t channel) const { return channels_[static_cast<size_t>(channel)]; }

 private:
  std::array<TKEL_FreeCameraMotion, kChannels> channels_{};
};
