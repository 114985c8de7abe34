#pragma once
// What the show file says its outputs should do, read from its commands: the wave
// references and volume points, the DMX fades, the Z-LNK lamp fades and slide changes.
// The headless run compares what the outputs recorded with these.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mainroad {

// The sections of a project file as text; keys are kept as written.
using TSections = std::map<std::string, std::map<std::string, std::string>>;
TSections ReadSections(const std::filesystem::path& file);
// Writes the file back with some keys changed (section, key, value); others stay as read.
bool WriteSectionsWithChanges(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::vector<std::array<std::string, 3>>& changes);

struct TWaveReference {
  double Start = 0, Duration = 0, FadeIn = 0, FadeOut = 0;  // seconds of show time
  double VolumeL = 1;                                        // 1024 is 1
  std::string WaveFile;
};
struct TVolumePoint {
  double Time = 0;
  double VolumeL = 1;
};
// One value's target over a span, from the value before it.
struct TFade {
  double Start = 0, Duration = 0;
  double Value = 0;
};

// A 3D object's load command: when it is in force and, for a clip, where it starts.
struct TObjectLoad {
  double Start = 0, Duration = 0;
  double ClipFrom = 0;  // seconds into the clip
  bool Video = false;
};

struct TShowExpectations {
  std::vector<TWaveReference> Wave;          // address 0, by start
  std::vector<TVolumePoint> Volume;          // address 0, by time
  std::map<int32_t, std::vector<TFade>> DMX; // by DMX address, by start
  std::vector<TFade> Lamp;                   // Z-LNK device 0's brightness in percent
  std::vector<double> SlideChanges;          // Z-LNK device 0
  double FirstPause = -1;                    // the control track's first pause, seconds
  std::map<int32_t, TObjectLoad> Objects;    // 3D objects by address
  std::map<int32_t, std::vector<TFade>> ObjectAlpha;  // their alpha fades, by start

  // The gain the mixer gives reference r at show time t (fades and volume envelope).
  double WaveGain(size_t r, double t) const;
  // A fade list's value at t; Initial before its first command.
  static double ValueAt(const std::vector<TFade>& fades, double t, double initial = 0);
};

TShowExpectations ReadExpectations(const TSections& show);

}  // namespace mainroad
