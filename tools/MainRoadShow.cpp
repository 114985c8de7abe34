/*
 * Turns a show's project file into the values its outputs are expected to have at a given time.
 * ReadSections loads the text into nested maps, ReadExpectations picks the commands it knows out
 * of them and sorts them by time, and ValueAt and WaveGain then evaluate the sorted lists. That
 * sorting matters, because both evaluators walk a list in order and stop at the first later entry.
 * WriteSectionsWithChanges works on the file's lines instead of the maps, so order and unrelated
 * lines survive.
 */
#include "MainRoadShow.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace mainroad {

namespace {

constexpr double kUnitsPerSecond = 1e7;  // show time counts 100 ns

// The files are opened in binary mode, so getline leaves the '\r' of a CRLF ending on the line.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// A key that is missing, empty or not numeric gives def; std::stod accepts a numeric start, so
// "12abc" reads as 12.
double Number(const std::map<std::string, std::string>& section, const std::string& key, double def = 0) {
  auto it = section.find(key);
  if (it == section.end() || it->second.empty()) return def;
  try {
    return std::stod(it->second);
  } catch (...) {
    return def;
  }
}

double Seconds(const std::map<std::string, std::string>& section, const std::string& key) {
  return Number(section, key) / kUnitsPerSecond;
}

// The command classes' type numbers as project files store them.
enum : int {
  kTypeControl = 9,
  kTypeWaveReference = 2,
  kTypeWaveVolume = 3,
  kTypeDMXFade = 88,
  kTypeLampFade = 5,
  kTypeSlide = 7,
  kType3DLoad = 13,
  kType3DAlpha = 17,
};
constexpr int kControlPause = 1;

}  // namespace

TSections ReadSections(const std::filesystem::path& file) {
  TSections sections;
  std::ifstream in(file, std::ios::binary);
  std::string line, current;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      // Registers the section even if no keys follow.
      sections[current];
      continue;
    }
    const size_t eq = line.find('=');
    // Splits at the first '=', so a value may contain more of them. A repeated key keeps its last
    // value, and lines before the first header are dropped.
    if (eq != std::string::npos && !current.empty()) sections[current][line.substr(0, eq)] = line.substr(eq + 1);
  }
  return sections;
}

// Changes only keys already present in the named section; it adds none. The two paths must differ,
// since opening the output empties it before anything is read.
bool WriteSectionsWithChanges(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::vector<std::array<std::string, 3>>& changes) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  if (!in || !out) return false;
  std::string line, current;
  while (std::getline(in, line)) {
    const std::string text = Trimmed(line);
    if (text.size() > 1 && text.front() == '[' && text.back() == ']') current = text.substr(1, text.size() - 2);
    const size_t eq = text.find('=');
    if (eq != std::string::npos)
      for (const auto& [section, key, value] : changes)
        if (section == current && key == text.substr(0, eq)) line = key + "=" + value + "\r";
    out << line << "\n";
  }
  return bool(out);
}

// Each finished fade hands its target to the next as a starting value. From 0, a fade to 100
// starting at 1 s and lasting 2 s gives 50 at t = 2.
double TShowExpectations::ValueAt(const std::vector<TFade>& fades, double t, double initial) {
  double value = initial;
  for (const TFade& f : fades) {
    if (t < f.Start) break;
    // A fade without duration jumps at its start, which also avoids dividing by zero.
    if (f.Duration <= 0 || t >= f.Start + f.Duration)
      value = f.Value;
    else
      value += (f.Value - value) * (t - f.Start) / f.Duration;
  }
  return value;
}

// Multiplies fade, reference volume and envelope; outside the half-open span from Start to Start +
// Duration the gain is 0. One second into a 2 s fade-in, with VolumeL 0.5 and no volume points, it
// is 0.5 * 0.5 * 1 = 0.25. An r out of range throws.
double TShowExpectations::WaveGain(size_t r, double t) const {
  const TWaveReference& w = Wave.at(r);
  const double into = t - w.Start;
  if (into < 0 || into >= w.Duration) return 0;
  double fade = 1;
  if (w.FadeIn > 0 && into < w.FadeIn) fade = into / w.FadeIn;
  // Where the two fades overlap, the lower one counts.
  if (w.FadeOut > 0 && into > w.Duration - w.FadeOut) fade = std::min(fade, (w.Duration - into) / w.FadeOut);
  // The envelope: the first point's volume before it, the last's after it, linear between.
  double volume = 1;
  if (!Volume.empty()) {
    if (t <= Volume.front().Time)
      volume = Volume.front().VolumeL;
    else if (t >= Volume.back().Time)
      volume = Volume.back().VolumeL;
    else
      for (size_t i = 1; i < Volume.size(); ++i)
        if (t < Volume[i].Time) {
          // Volume[i] is the first point after t, so a and b enclose it: 1.0 at 10 s and 0.5 at 20
          // s give 0.75 at 15 s.
          const TVolumePoint& a = Volume[i - 1];
          const TVolumePoint& b = Volume[i];
          volume = a.VolumeL + (b.VolumeL - a.VolumeL) * (t - a.Time) / std::max(1e-9, b.Time - a.Time);
          break;
        }
  }
  return fade * w.VolumeL * volume;
}

TShowExpectations ReadExpectations(const TSections& show) {
  TShowExpectations e;
  for (const auto& [name, s] : show) {
    if (name.rfind("Command_", 0) != 0) continue;
    // The default -1 matches no type and fails the address tests below.
    const int type = int(Number(s, "Type", -1));
    const int address = int(Number(s, "Address", -1));
    const double start = Seconds(s, "StartTime");
    const double duration = Seconds(s, "Duration");
    if (type == kTypeControl && int(Number(s, "Action", -1)) == kControlPause &&
        (e.FirstPause < 0 || start < e.FirstPause))
      e.FirstPause = start;
    if (type == kTypeWaveReference && address == 0)
      e.Wave.push_back({start, duration, Seconds(s, "FadeIn"), Seconds(s, "FadeOut"), Number(s, "VolumeL", 1024) / 1024,
                        s.count("WaveFile") ? s.at("WaveFile") : std::string()});
    if (type == kTypeWaveVolume && address == 0) e.Volume.push_back({start, Number(s, "VolumeL", 1024) / 1024});
    if (type == kTypeDMXFade && address >= 0) e.DMX[address].push_back({start, duration, Number(s, "Value_0")});
    if (type == kTypeLampFade && address == 0) e.Lamp.push_back({start, duration, Number(s, "DestBrightness")});
    if (type == kTypeSlide && address == 0) e.SlideChanges.push_back(start);
    if (type == kType3DLoad && address >= 0) {
      const bool video = s.count("SMOD_SourceFile") && !s.at("SMOD_SourceFile").empty();
      // One load is kept per address; a later section in name order replaces an earlier one.
      e.Objects[address] = {start, duration, Number(s, "SMOD_PlayFromPosMS") / 1000, video};
    }
    if (type == kType3DAlpha && address >= 0) e.ObjectAlpha[address].push_back({start, duration, Number(s, "Alpha")});
  }
  // The map yields sections in text order, with "Command_10" before "Command_2", so the lists are
  // not yet in time order.
  auto byStart = [](const auto& a, const auto& b) { return a.Start < b.Start; };
  std::sort(e.Wave.begin(), e.Wave.end(), byStart);
  std::sort(e.Lamp.begin(), e.Lamp.end(), byStart);
  for (auto& [address, fades] : e.DMX) std::sort(fades.begin(), fades.end(), byStart);
  for (auto& [address, fades] : e.ObjectAlpha) std::sort(fades.begin(), fades.end(), byStart);
  std::sort(e.Volume.begin(), e.Volume.end(), [](const auto& a, const auto& b) { return a.Time < b.Time; });
  std::sort(e.SlideChanges.begin(), e.SlideChanges.end());
  return e;
}

}  // namespace mainroad
