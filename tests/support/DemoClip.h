#pragma once
// The demo show's clip as the build writes it (demo/Demo_Clip.avi, 320 x 240): every frame
// carries its own number in the 12 cells of 16 x 16 pixels along its bottom edge, most
// significant left, white for 1. The number is read from a frame's luma, also from a frame
// the clip was scaled into (an output or an export of another size).
#include <cstdint>
#include <filesystem>

inline std::filesystem::path DemoClipFile() {
  return std::filesystem::path(ORVEL_FIXTURES_DIR) / ".." / ".." / "demo" / "Demo_Clip.avi";
}

// The number in a luma plane of width x height (the clip's whole picture), rows linesize apart.
inline int DemoClipCode(const uint8_t* luma, int linesize, int width, int height) {
  int code = 0;
  const int y = height - 8 * height / 240;
  for (int bit = 0; bit < 12; ++bit) code = code * 2 + (luma[y * linesize + (bit * 16 + 8) * width / 320] > 128);
  return code;
}
