#pragma once
// The program's units, started in their fixed order and ended in reverse, and the output
// managers the program builds for the engine.
#include "project/GlobalMedia_Manager.h"

class TFileNotFoundDialogWindow;

void InitProgramUnits();
void FinalizeProgramUnits();
// The window the missing-file question is asked in.
TFileNotFoundDialogWindow& ProgramFileNotFoundWindow();

// The output managers of the subsystems there are, in the engine's order; the engine owns
// them from its construction on.
TEngineOutputManagers CreateEngineOutputManagers();
