#pragma once
// The system master volume through the ALSA mixer's "Master" control.
#include <cstdint>
#include <optional>

namespace platform {

// Values are scaled to 0..65535 from the control's own range.
std::optional<uint32_t> MixerGetMasterVolume();
bool MixerSetMasterVolume(uint32_t value);
std::optional<bool> MixerIsMasterMuted();

}  // namespace platform
