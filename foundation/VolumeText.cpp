/*
 * Converts volumes and samples to and from decibels as amplitude ratios (20 x log10), and writes
 * and reads the decibel texts with to_chars and from_chars, so they stay the same in every locale.
 */
#include "foundation/VolumeText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "foundation/Globale_Definitionen.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int32_t PercentToVolume1024(double percent) { return RoundToInt32(percent * 1024.0 / 100.0); }

int32_t Volume1024ToPercent(int32_t volume1024) {
  return RoundToInt32(static_cast<double>(volume1024) * 100.0 / 1024.0);
}

// Example: 512 gives 20 x log10(0.5) = -6.0206, shown as "-6.02 dB"; ParseDBText turns that back
// into 512.
std::string VolumeToDBText(int32_t volume1024) {
  const double dB = volume1024 > 0 ? 20.0 * std::log10(volume1024 / 1024.0)
                                   : -std::numeric_limits<double>::infinity();
  if (!(dB > -10000.0)) return "-inf. dB";
  // to_chars ignores the process locale, which Qt sets from the environment.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, dB, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr) + " dB";
}

int32_t DBToVolume1024(double dB) {
  // Tested first, since a NaN would pass through pow into the rounding; minus infinity needs no
  // test, as pow gives 0.
  if (std::isnan(dB)) return 0;
  const int32_t v = RoundToInt32(std::pow(10.0, dB / 20.0) * 1024.0);
  return v < 0 ? 0 : v;
}

bool ParseDBText(const std::string& text, int32_t& volume1024) {
  std::string stripped;
  stripped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops both letters in either case, wherever they stand: "-6.02 dB" leaves "-6.02 ", which is
    // then trimmed.
    if (i + 1 < text.size() && LowerAscii(text[i]) == 'd' && LowerAscii(text[i + 1]) == 'b') {
      ++i;
      continue;
    }
    stripped += text[i];
  }
  std::string_view s = TrimBlanks(stripped);
  if (s == "-inf." || s == "-inf") {
    volume1024 = 0;
    return true;
  }
  // from_chars takes a leading minus but no plus.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double dB = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), dB, std::chars_format::general);
  // The number must use up the whole text, so "3 x" fails; from_chars also reads "inf" and "nan",
  // which isfinite refuses.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(dB)) return false;
  volume1024 = DBToVolume1024(dB);
  return true;
}

double Volume1024ToDB(int32_t volume1024) {
  return volume1024 > 0 ? 20.0 * std::log10(volume1024 / 1024.0) : -10000.0;
}

double SampleToDB(int32_t sample) {
  // Widened before abs, because the smallest int32_t has no positive counterpart.
  const double magnitude = std::abs(double(sample));
  return magnitude > 0 ? 20.0 * std::log10(magnitude / 32767.0) : -10000.0;
}

std::string SampleToDBText(int32_t sample) {
  const double dB = SampleToDB(sample);
  // Only sample 0 gets here: even a sample of 1 is about -90.31 dB.
  if (dB <= -10000.0) return "-inf. dB";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, dB, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr) + " dB";
}
