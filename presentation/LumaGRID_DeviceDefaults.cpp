#include "presentation/LumaGRID_DeviceDefaults.h"

const TLumaGRIDSceneDefaults& LumaGRIDSceneDefaults() {
  static const TLumaGRIDSceneDefaults defaults{
      {28.0f, 0.1f, 100.0f},
      // The camera stands a little behind -2 so that a unit quad fills the default view.
      {0.0f, 0.0f, std::bit_cast<float>(uint32_t(0xC0005B05))},
      {0.0f, 0.0f, 0.0f},
  };
  return defaults;
}

const TLumaGRIDLightDefaults& LumaGRIDLightDefaults() {
  static const TLumaGRIDLightDefaults defaults{
      {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1e6f, 1.0f, 0.0f, 1.0f, 0.0f, 45.0f, 90.0f},
      2,                  LumaGRIDNotConnected,
  };
  return defaults;
}

const TLumaGRIDFogDefaults& LumaGRIDFogDefaults() {
  static const TLumaGRIDFogDefaults defaults{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 10.0f}, 0, false};
  return defaults;
}
