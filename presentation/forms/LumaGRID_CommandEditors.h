/*
 * Gathers the start and end functions of the command editor units in one constant table, so that a
 * program can start them in a loop without naming each one. It holds no state and calls nothing
 * itself; the order of the entries is the part that matters.
 */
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
#include "presentation/forms/LumaGRIDObjectLoadObjectEditor_DLG.h"
#include "presentation/forms/LumaGRIDShaderFadeAllParametersEditor_DLG.h"

// The same units in their start order, for the programs that start them without the
// program's unit table (tests, screenshots).
struct TLumaGRIDCommandEditorUnit {
  // Neither function takes an argument or returns a result, so a caller going through the table
  // learns nothing about a failed start.
  void (*Init)();
  void (*Finalize)();
};
// The base editor unit comes first: the shader editor, for one, derives from its classes. Put a
// new unit behind those it builds on, and keep both functions of an entry from the same unit.
inline constexpr TLumaGRIDCommandEditorUnit LumaGRIDCommandEditorUnits[] = {
    {InitUnit_CustomSubtrackCommandEditor_DLG, FinalizeUnit_CustomSubtrackCommandEditor_DLG},
    {InitUnit_CustomSubTrackFadeValuesCommandEditor_DLG, FinalizeUnit_CustomSubTrackFadeValuesCommandEditor_DLG},
    {InitUnit_LumaGRIDSceneFadeParametersEditor_DLG, FinalizeUnit_LumaGRIDSceneFadeParametersEditor_DLG},
    {InitUnit_LumaGRIDObjectSetParametersEditor_DLG, FinalizeUnit_LumaGRIDObjectSetParametersEditor_DLG},
    {InitUnit_LumaGRIDObjectFadeParametersEditor_DLG, FinalizeUnit_LumaGRIDObjectFadeParametersEditor_DLG},
    {InitUnit_LumaGRIDShaderFadeAllParametersEditor_DLG, FinalizeUnit_LumaGRIDShaderFadeAllParametersEditor_DLG},
    {InitUnit_LumaGRIDFogSetModeEditor_DLG, FinalizeUnit_LumaGRIDFogSetModeEditor_DLG},
    {InitUnit_LumaGRIDLightSetModeEditor_DLG, FinalizeUnit_LumaGRIDLightSetModeEditor_DLG},
    {InitUnit_LumaGRIDModifierLoadObjectEditor_DLG, FinalizeUnit_LumaGRIDModifierLoadObjectEditor_DLG},
    {InitUnit_LumaGRIDObjectLoadObjectEditor_DLG, FinalizeUnit_LumaGRIDObjectLoadObjectEditor_DLG}};
