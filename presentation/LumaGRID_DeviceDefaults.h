#pragma once
// The default states of the scene, light and fog devices. The commands of those devices
// take their defaults from here, so a command and the device that evaluates it always
// agree on a default. Filled once, on first use, before any command exists.
#include <array>
#include <bit>
#include <cstdint>

// The largest value the position and scale commands accept: the float of this bit
// pattern, which stored files rely on (not the largest float).
inline float LumaGRIDMaxSingle() { return std::bit_cast<float>(uint32_t(0x7F7FC99E)); }
inline float LumaGRIDMinSingle() { return std::bit_cast<float>(uint32_t(0xFF7FC99E)); }

// "no connection" in every relative device address.
inline constexpr int32_t LumaGRIDNotConnected = -999999;
// Every LumaGRID device address lies in 0 .. LumaGRIDMaxAddress.
inline constexpr int32_t LumaGRIDMaxAddress = 299;

struct TLumaGRIDSceneDefaults {
  std::array<float, 3> Parameters;  // viewing angle, near plane, far plane
  std::array<float, 3> CameraPosition;
  std::array<float, 3> CameraRotation;
};

struct TLumaGRIDLightDefaults {
  std::array<float, 3> Color;
  std::array<float, 3> Position;
  std::array<float, 3> Direction;
  std::array<float, 7> Parameters;  // range, falloff, attenuation 0..2, theta, phi
  uint8_t LightType;
  int32_t ConnectedToObject;
};

struct TLumaGRIDFogDefaults {
  std::array<float, 3> Color;
  std::array<float, 3> Parameters;  // density, start, end
  uint8_t FogType;
  bool RangeFog;
};

const TLumaGRIDSceneDefaults& LumaGRIDSceneDefaults();
const TLumaGRIDLightDefaults& LumaGRIDLightDefaults();
const TLumaGRIDFogDefaults& LumaGRIDFogDefaults();
