/*
 * Writes a 44-byte header and then the samples in pieces of one second, so memory use stays the
 * same however long the file is.
 */
#pragma once
// Wave files the audio benchmarks write: stereo, 16 bits, 44,100 Hz, a repeating pattern.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace benchwave {

inline void WriteStereoFile(const std::filesystem::path& file, int64_t frames) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  // Four bytes a frame: one hour is 158,760,000 frames, so 635,040,000 bytes, which fits the
  // header's 32-bit size fields.
  const uint32_t data = uint32_t(frames * 4);
  const auto put = [out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) std::fputc(int(v >> (8 * i)) & 0xFF, out);
  };
  std::fputs("RIFF", out);
  put(36 + data, 4);
  std::fputs("WAVEfmt ", out);
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(44100, 4);
  put(176400, 4);
  put(4, 2);
  put(16, 2);
  std::fputs("data", out);
  put(data, 4);
  std::vector<int16_t> piece(2 * 44100);
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = int16_t((i * 37) % 20000 - 10000);
  // The last piece is cut to the frames still missing.
  for (int64_t done = 0; done < frames; done += 44100)
    std::fwrite(piece.data(), 4, size_t(std::min<int64_t>(44100, frames - done)), out);
  std::fclose(out);
}

}  // namespace benchwave
