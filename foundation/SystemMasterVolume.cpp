/*
 * Passes each call straight to the platform mixer and keeps no state; an unreadable mute state
 * reads as unmuted.
 */
#include "foundation/SystemMasterVolume.h"

#include "platform/SystemMixer.h"

uint32_t GetSystemMasterVolume() { return platform::MixerGetMasterVolume().value_or(0); }

bool SetSystemMasterVolume(uint32_t value) { return platform::MixerSetMasterVolume(value); }

bool IsSystemMasterMuted() { return platform::MixerIsMasterMuted().value_or(false); }
