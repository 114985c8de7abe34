#include "platform/SystemMixer.h"

#include <gtest/gtest.h>

namespace {

// This machine may have no sound card: the calls must then report "unavailable"
// quietly; where a Master control exists, they must agree with each other.
TEST(SystemMixer, ReportsTheMasterControlOrItsAbsence) {
  testing::internal::CaptureStderr();
  const std::optional<uint32_t> volume = platform::MixerGetMasterVolume();
  const std::optional<bool> muted = platform::MixerIsMasterMuted();
  if (volume) {
    EXPECT_LE(*volume, 65535u);
    EXPECT_TRUE(platform::MixerSetMasterVolume(*volume));  // the user's setting stays as it was
    EXPECT_EQ(platform::MixerGetMasterVolume(), volume);
  } else {
    EXPECT_FALSE(platform::MixerSetMasterVolume(32768));
  }
  (void)muted;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "ALSA errors must not reach stderr";
}

}  // namespace
