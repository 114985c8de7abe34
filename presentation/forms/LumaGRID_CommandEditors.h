#pragma once
// The units of the 3D command editors, for the program's unit table.
#include "presentation/forms/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"
#include "presentation/forms/LumaGRIDSceneFadeParametersEditor_DLG.h"
#include "presentation/forms/LumaGRIDObjectSetParametersEditor_DLG.h"
#include "presentation/forms/LumaGRIDFogSetModeEditor_DLG.h"
#include "presentation/forms/LumaGRIDLightSetModeEditor_DLG.h"
#include "presentation/forms/LumaGRIDModifierLoadObjectEditor_DLG.h"
#include "presentation/forms/LumaGRIDObjectFadeParametersEditor_DLG.h"
#include "presentation/forms/LumaGRIDShaderFadeAllParametersEditor_DLG.h"
