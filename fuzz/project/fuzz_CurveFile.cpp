// Reads arbitrary bytes as a curve file: a file that is no curve file is refused, and
// every value a curve gives for any fade progress lies in 0..1; an edit written to the file
// reads back from it. Nothing may crash or write outside the curve's own file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FileWriteGuard.h"
#include "fuzz/FuzzInput.h"
#include "project/Curve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputFile("curve", data, size);
  fuzzguard::TArmed guard({"/proc/self/fd"});
  TCurve curve(nullptr, path);
  const int32_t count = curve.SampleCount();
  if (!curve.HasFile()) {
    if (count > 0) __builtin_trap();
    return 0;
  }
  // The samples of a curve file, as its layout gives them.
  if (count != (size >= 31 ? int32_t((size - 31) / 4) : 0)) __builtin_trap();
  for (const double x : {-1.0, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const double y = curve.GetValueAt(x);
    if (!(y >= 0.0 && y <= 1.0)) __builtin_trap();
    const double s = curve.GetSampleAt(x);
    if (!(s >= -1.000001 && s <= 1.000001)) __builtin_trap();
  }
  if (curve.IsReadOnly() || count < 2) return 0;
  curve.Smooth(0, count - 1);
  curve.Mirror(0, count - 1);
  curve.SetRawSample(count, 7);
  if (curve.SampleCount() != count + 1 || curve.GetRawSample(count) != 7) __builtin_trap();
  TCurve back(nullptr, path);
  if (back.SampleCount() != count + 1 || back.GetRawSample(count) != 7) __builtin_trap();
  for (int32_t i = 0; i < count; ++i)
    if (back.GetRawSample(i) != curve.GetRawSample(i)) __builtin_trap();
  return 0;
}
