#pragma once
// The program's units, started in their fixed order and ended in reverse.
void InitProgramUnits();
void FinalizeProgramUnits();
