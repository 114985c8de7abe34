#pragma once
// Volume and mute state of the system's master output line, in the mixer's 0..65535 units.
// Every failure (no mixer on this machine) gives 0 or false.
#include <cstdint>

uint32_t GetSystemMasterVolume();
bool SetSystemMasterVolume(uint32_t value);
bool IsSystemMasterMuted();
