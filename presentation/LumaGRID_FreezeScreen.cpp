/*
 * Turns the options, the play status and a cue's arguments into calls of the renderer, which does
 * the freezing; whether a freeze is running is not recorded here.
 */
#include "presentation/LumaGRID_FreezeScreen.h"

namespace {

constexpr uint8_t kTriggerNever = 3;
constexpr uint8_t kTriggerWithGlobalOption = 0;

}  // namespace

int32_t TLumaGRIDFreezeScreen::ResolvedMode() const {
  const int32_t mode = options_.GlobalFreezeScreenMode;
  if (mode == 2) return status_.GetPlayStatus() == LumaGRIDPlaying ? 1 : 0;
  return mode;
}

int32_t TLumaGRIDFreezeScreen::FreezeScreen(uint8_t mode, int32_t timeOutMS, int32_t fadeMS, uint8_t trigger) {
  if (trigger == kTriggerNever) return 0;
  // Only negative times are replaced: a time-out of -1 takes the configured one, while a fade of 0
  // stays 0.
  if (timeOutMS < 0) timeOutMS = options_.GlobalFreezeScreenTimeOutMS;
  if (fadeMS < 0) fadeMS = options_.GlobalFreezeScreenFadeDurationMS;
  if (trigger == kTriggerWithGlobalOption && !options_.GlobalFreezeScreenEnabled) return 0;
  renderer_.ActivateFreezeScreen(timeOutMS, fadeMS, mode);
  return 1;
}

int32_t TLumaGRIDFreezeScreen::GlobalFreezeScreen() {
  if (!options_.GlobalFreezeScreenEnabled) return 0;
  renderer_.ActivateFreezeScreen(options_.GlobalFreezeScreenTimeOutMS, options_.GlobalFreezeScreenFadeDurationMS,
                                 ResolvedMode());
  return 1;
}

void TLumaGRIDFreezeScreen::ReleaseFreezeScreen() {
  // Does not ask for the global option, since a cue can have started a freeze with it off.
  renderer_.ReleaseFreezeScreen(options_.GlobalFreezeScreenFadeDurationMS, ResolvedMode());
}
