#pragma once
// A BIN/CUE audio image of three tracks at 0, 180000 and 400000 ms, 600000 ms in all,
// its BIN file a hole of that size (silence) that a test may write sound into.
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace testsupport {

inline constexpr int64_t kCueImageSectors = 600000 * 75 / 1000;
inline constexpr int64_t kCueSectorBytes = 2352;

// The CUE sheet's path; the BIN file is "disc.bin" beside it.
inline std::filesystem::path WriteThreeTrackCueImage(const std::filesystem::path& folder) {
  std::ofstream(folder / "disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n"
                                        "  TRACK 03 AUDIO\n    INDEX 01 06:40:00\n";
  std::ofstream(folder / "disc.bin").close();
  std::filesystem::resize_file(folder / "disc.bin", uintmax_t(kCueImageSectors * kCueSectorBytes));
  return folder / "disc.cue";
}

}  // namespace testsupport
