// Writes the demo show's wave files into the folder given (the build does so into demo/):
// a 20 s chord that swells and fades, and a 6 s bell phrase.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "audio/WaveDatei.h"
#include "foundation/Globale_Definitionen.h"

namespace {

constexpr int32_t kRate = 44100;

// Samples lie as left/right pairs of 16 bits, so a frame is 4 bytes and half the sample count
// gives the frames: 20 s make 882000 frames. A short write counts as failure.
bool Write(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
  TWaveDatei wave(nullptr);
  if (!wave.CreateNewFile(file.string(), 2, true, kRate)) return false;
  const int32_t frames = int32_t(samples.size() / 2);
  return wave.WriteFrames(0, frames, frames * 4, samples.data()) == frames;
}

std::vector<int16_t> Chord(double seconds) {
  const double notes[] = {220.0, 277.18, 329.63, 440.0};
  std::vector<int16_t> s;
  const int32_t frames = int32_t(seconds * kRate);
  for (int32_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    double l = 0, r = 0;
    for (int n = 0; n < 4; ++n) {
      // Each note swells at its own rate, 0.1 to 0.25 Hz, between silence and full level. Over 20
      // s these are 2, 3, 4 and 5 whole swells.
      const double v = std::sin(2 * M_PI * notes[n] * t) * (0.5 + 0.5 * std::sin(2 * M_PI * (0.1 + 0.05 * n) * t));
      l += v * (n % 2 ? 0.6 : 1.0);
      r += v * (n % 2 ? 1.0 : 0.6);
    }
    // The weights of a side add up to 3.2, so the peak stays below 9600 and fits 16 bits.
    s.push_back(int16_t(std::lround(l * 3000)));
    s.push_back(int16_t(std::lround(r * 3000)));
  }
  return s;
}

std::vector<int16_t> Bells(double seconds) {
  const double notes[] = {659.25, 587.33, 523.25, 783.99, 659.25, 523.25};
  std::vector<int16_t> s;
  const int32_t frames = int32_t(seconds * kRate);
  for (int32_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    // One note a second; the limit of 5 keeps the index inside the table when more than 6 s are
    // asked for.
    const int note = std::min(5, int(t));
    const double since = t - note;
    // The decay restarts with each note and leaves about 5 % after its second, 9000 falling to
    // about 448.
    const double v = std::sin(2 * M_PI * notes[note] * t) * std::exp(-3.0 * since) * 9000;
    s.push_back(int16_t(std::lround(v)));
    s.push_back(int16_t(std::lround(v * 0.8)));
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  InitGlobaleDefinitionen();
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  if (!Write(folder / "Demo_Chord.wav", Chord(20)) || !Write(folder / "Demo_Bells.wav", Bells(6))) {
    std::fprintf(stderr, "could not write the demo's wave files into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
