#pragma once
// The multi-head presets as the renderer owns them, with the warp and soft-edge managers
// it asks each frame.
#include <cstdint>

#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

class TKEL_WarpConfiguration_Manager {
 public:
  // head < 0: any head.
  bool IsWarpEnabled(int32_t /*head*/) const { return false; }
  void FreeDeviceResources() {}
};

class TKEL_SoftedgeMaskConfiguration_Manager {
 public:
  // The names of the edges, 1-based as the mask head names use them.
  static const char* EdgeName(int32_t edge) { return ::EdgeName(edge); }
  void FreeDeviceResources() {}
};
