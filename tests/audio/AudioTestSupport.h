/*
 * Turns a TWaveContent into the bytes of a RIFF/WAVE file and writes them to disk, with ramps and
 * sines as ready sample data. Chunk builds the extra chunks that may follow the data chunk.
 * TAudioTestFolder swaps the global TempPath and the dialog receiver for its lifetime and puts
 * both back, so nested objects have to end in reverse order of creation.
 */
#pragma once
// Wave files written byte by byte for the audio tests, a private temp folder with the
// program's temp path in it, and the dialogs answered at once.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/UserDialogs.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace audiotest {

namespace fs = std::filesystem;

inline void Put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
// Each byte goes through uint8_t first, since a negative char would widen with its sign and fill
// the upper bits. There is no range check: at + 3 has to lie inside s.
inline uint32_t Get32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

struct TWaveContent {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  // A minimum: WaveBytes writes 16 bytes of fields and pads with zeros up to this size, so 18 adds
  // two bytes and a value below 16 changes nothing.
  uint32_t fmtSize = 16;
  std::vector<int16_t> samples;  // interleaved
  std::string chunksAfterData;   // whole chunks (id, size, bytes)
};

inline std::string WaveBytes(const TWaveContent& w) {
  std::string fmt;
  Put16(fmt, w.formatTag);
  Put16(fmt, w.channels);
  Put32(fmt, w.rate);
  Put32(fmt, w.rate * w.channels * (w.bits / 8));
  Put16(fmt, uint16_t(w.channels * (w.bits / 8)));
  Put16(fmt, w.bits);
  while (fmt.size() < w.fmtSize) fmt += '\0';
  std::string data;
  for (int16_t s : w.samples) Put16(data, uint16_t(s));
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, uint32_t(fmt.size()));
  body += fmt;
  body += "data";
  Put32(body, uint32_t(data.size()));
  body += data;
  body += w.chunksAfterData;
  std::string file = "RIFF";
  // The size leaves out the id and itself: with the defaults and no samples it is 4 + 24 + 8 = 36.
  Put32(file, uint32_t(body.size()));
  return file + body;
}

inline std::string Chunk(const std::string& id, const std::string& bytes) {
  std::string c = id;
  Put32(c, uint32_t(bytes.size()));
  c += bytes;
  // The pad byte is not counted in the size field: 3 bytes give a size of 3 and a chunk of 12.
  if (bytes.size() & 1) c += '\0';
  return c;
}

inline fs::path WriteWave(const fs::path& file, const TWaveContent& w) {
  fs::create_directories(file.parent_path());
  WriteAll(file, WaveBytes(w));
  return file;
}

// frames of a ramp: left = i, right = -i (wrapping at 16 bits), or a mono ramp.
inline std::vector<int16_t> Ramp(int32_t frames, int channels) {
  std::vector<int16_t> s;
  for (int32_t i = 0; i < frames; ++i) {
    s.push_back(int16_t(i));
    if (channels == 2) s.push_back(int16_t(-i));
  }
  return s;
}

inline std::vector<int16_t> Sine(int32_t frames, int channels, double hz, double rate, double amplitude) {
  std::vector<int16_t> s;
  for (int32_t i = 0; i < frames; ++i) {
    const int16_t v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) s.push_back(v);
  }
  return s;
}

// The temp folders and the program's temp path, with dialogs recorded.
class TAudioTestFolder {
 public:
  TAudioTestFolder() {
    // Saved before the init call, and TempPath is set after it, so whatever that call does to the
    // path is neither restored later nor left in force during the test.
    previousTemp_ = TempPath;
    InitGlobaleDefinitionen();
    TempPath = env_.Dir("tmp");
    previousDialogs_ = SetUserDialogs(&dialogs);
  }
  ~TAudioTestFolder() {
    SetUserDialogs(previousDialogs_);
    TempPath = previousTemp_;
  }
  fs::path Dir(const char* name) const {
    fs::path d = env_.Root() / "files" / name;
    fs::create_directories(d);
    return d;
  }
  fs::path File(const std::string& name) const { return Dir("a") / name; }
  TCapturedDialogs dialogs;

 private:
  TTempEnvironment env_;
  fs::path previousTemp_;
  IUserDialogs* previousDialogs_ = nullptr;
};

}  // namespace audiotest
