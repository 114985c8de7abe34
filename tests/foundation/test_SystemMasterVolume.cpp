/*
 * Checks that the volume functions answer with zero and false when ALSA finds no mixer, using an
 * empty configuration file in a temporary folder.
 */
#include "foundation/SystemMasterVolume.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/SystemMixer.h"

namespace {

// An empty ALSA configuration knows no sound card, as on a machine without one.
TEST(SystemMasterVolume, WithoutMixerGivesZeroAndFalse) {
  char pattern[] = "/tmp/mastervolume_test_XXXXXX";
  // mkdtemp writes the real name into pattern, so the array must be writable.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path config = std::filesystem::path(pattern) / "asound.conf";
  std::ofstream(config) << "";
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  // ALSA keeps a configuration it has already loaded, so the new path may come too late in this
  // process.
  if (platform::MixerGetMasterVolume().has_value()) {
    std::filesystem::remove_all(pattern);
    GTEST_SKIP() << "ALSA read its configuration before; a real mixer answers";
  }
  EXPECT_EQ(GetSystemMasterVolume(), 0u);
  EXPECT_FALSE(IsSystemMasterMuted());
  EXPECT_FALSE(SetSystemMasterVolume(30000));
  unsetenv("ALSA_CONFIG_PATH");
  std::filesystem::remove_all(pattern);
}

}  // namespace
