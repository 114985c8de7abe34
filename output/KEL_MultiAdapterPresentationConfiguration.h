#pragma once
// The multi-head presets as the renderer owns them, with the warp and soft-edge managers
// it asks each frame.
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
