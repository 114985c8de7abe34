/*
 * Reads and sets the volume and reads the mute state of the default card's Master control through
 * ALSA, scaling between the element's own range and 0 to 65535. Each call opens the mixer in a
 * short-lived TMasterElement and closes it on return, so no handle is kept in between. A missing
 * card, element or feature comes back as an empty optional or false.
 */
#include "platform/SystemMixer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <alsa/asoundlib.h>

namespace platform {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The "Master" element of the default card's mixer, open for one call.
class TMasterElement {
 public:
  // A step that fails leaves element_ null, which callers test for; a mixer already opened is
  // still closed by the destructor.
  TMasterElement() {
    static std::once_flag quiet;
    // ALSA reports every failure on stderr; a missing sound card is a normal state here.
    std::call_once(quiet, [] { snd_lib_error_set_handler(&IgnoreAlsaError); });
    if (snd_mixer_open(&mixer_, 0) < 0) {
      mixer_ = nullptr;
      return;
    }
    if (snd_mixer_attach(mixer_, "default") < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer_) < 0)
      return;
    snd_mixer_selem_id_t* id = nullptr;
    if (snd_mixer_selem_id_malloc(&id) < 0) return;
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Master");
    element_ = snd_mixer_find_selem(mixer_, id);
    snd_mixer_selem_id_free(id);
  }
  ~TMasterElement() {
    if (mixer_) snd_mixer_close(mixer_);
  }
  TMasterElement(const TMasterElement&) = delete;
  TMasterElement& operator=(const TMasterElement&) = delete;

  snd_mixer_elem_t* Element() const { return element_; }
  // Needs a non-null element, so callers check Range or Element first.
  snd_mixer_selem_channel_id_t Channel() const {
    return snd_mixer_selem_is_playback_mono(element_) ? SND_MIXER_SCHN_MONO : SND_MIXER_SCHN_FRONT_LEFT;
  }
  // The volume range, when the element has one that can be scaled.
  bool Range(long& min, long& max) const {
    if (!element_ || !snd_mixer_selem_has_playback_volume(element_)) return false;
    // Requiring max > min keeps the scaling from dividing by zero.
    return snd_mixer_selem_get_playback_volume_range(element_, &min, &max) >= 0 && max > min;
  }

 private:
  snd_mixer_t* mixer_ = nullptr;
  snd_mixer_elem_t* element_ = nullptr;
};

constexpr double kFullScale = 65535.0;

}  // namespace

std::optional<uint32_t> MixerGetMasterVolume() {
  TMasterElement master;
  long min = 0, max = 0, volume = 0;
  if (!master.Range(min, max) || snd_mixer_selem_get_playback_volume(master.Element(), master.Channel(), &volume) < 0)
    return std::nullopt;
  // With a range of 0 to 64, a volume of 32 gives 32767.5, rounded to 32768.
  const double scaled = std::round(static_cast<double>(volume - min) * kFullScale / static_cast<double>(max - min));
  return static_cast<uint32_t>(std::clamp(scaled, 0.0, kFullScale));
}

bool MixerSetMasterVolume(uint32_t value) {
  TMasterElement master;
  long min = 0, max = 0;
  if (!master.Range(min, max)) return false;
  const double fraction = std::min(value, 65535u) / kFullScale;
  // The way back: 32768 on a range of 0 to 64 gives 32 again.
  const long volume = min + std::lround(fraction * static_cast<double>(max - min));
  return snd_mixer_selem_set_playback_volume_all(master.Element(), volume) >= 0;
}

std::optional<bool> MixerIsMasterMuted() {
  TMasterElement master;
  if (!master.Element() || !snd_mixer_selem_has_playback_switch(master.Element())) return std::nullopt;
  int on = 0;
  if (snd_mixer_selem_get_playback_switch(master.Element(), master.Channel(), &on) < 0) return std::nullopt;
  // ALSA's switch is 1 while sound passes, so 0 means muted.
  return on == 0;
}

}  // namespace platform
