#include "foundation/Globale_ProgramState.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

std::atomic<int32_t> ProgramBusyCount{0};
std::atomic<TColor> ProgramAccentColor{0xFF000000};

namespace {

// ---- Cursor stack ----

std::mutex gCursorLock;
std::vector<int> gCursorStack;
std::atomic<int> gFallbackScreenCursor{crDefault};
TGetScreenCursorFn gGetScreenCursor;
TSetScreenCursorFn gSetScreenCursor;

int GetScreenCursorLocked() { return gGetScreenCursor ? gGetScreenCursor() : gFallbackScreenCursor.load(); }
void SetScreenCursorLocked(int cursor) {
  if (gSetScreenCursor) gSetScreenCursor(cursor);
  else gFallbackScreenCursor = cursor;
}

// ---- Memory ----

std::mutex gMemoryStatusLock;

struct MemoryFigures {
  uint64_t TotalPhys = 0, AvailPhys = 0, TotalSwap = 0, FreeSwap = 0;
};

// MemAvailable counts the reclaimable page cache, as the available physical memory should;
// sysinfo's free figure is the fall-back for kernels without it.
bool ReadMemoryFigures(MemoryFigures& m) {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return false;
  const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  m.TotalPhys = si.totalram * unit;
  m.AvailPhys = (si.freeram + si.bufferram) * unit;
  m.TotalSwap = si.totalswap * unit;
  m.FreeSwap = si.freeswap * unit;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string rest;
  while (meminfo >> key >> kib) {
    std::getline(meminfo, rest);
    if (key == "MemAvailable:") {
      m.AvailPhys = kib * 1024;
      break;
    }
  }
  return true;
}

// Pages of the whole mapping and of the resident set.
bool ReadStatm(uint64_t& sizeBytes, uint64_t& residentBytes) {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return false;
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  sizeBytes = size * page;
  residentBytes = resident * page;
  return true;
}

// The process's address space: its limit when one is set, else the x86-64 user space.
uint64_t AddressSpaceBytes() {
  constexpr uint64_t kUserSpace = 0x00007FFFFFFFF000ULL;
  struct rlimit rl {};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    return std::min<uint64_t>(rl.rlim_cur, kUserSpace);
  return kUserSpace;
}

// ---- Colours ----

std::mutex gSystemColorLock;
TSystemColorFn gSystemColorHook;

TColor FallbackSystemColor(int index) {
  switch (index) {
    case 15: return 0xFFF0F0F0;  // button face
    case 16: return 0xFFA0A0A0;  // button shadow
    case 27: return 0xFFB9D1EA;  // gradient of the active caption
    default: return 0xFF000000;
  }
}

int Channel(TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

// ---- Busy state ----

int32_t SetProgramBusy(bool busy) { return busy ? ++ProgramBusyCount : --ProgramBusyCount; }
bool IsProgramBusy() { return ProgramBusyCount.load() > 0; }

// ---- Cursors ----

void SetScreenCursorHooks(TGetScreenCursorFn get, TSetScreenCursorFn set) {
  std::lock_guard<std::mutex> lock(gCursorLock);
  gGetScreenCursor = std::move(get);
  gSetScreenCursor = std::move(set);
}

void PushCursor(int cursor) {
  std::lock_guard<std::mutex> lock(gCursorLock);
  gCursorStack.push_back(GetScreenCursorLocked());
  SetScreenCursorLocked(cursor);
}

void PopCursor() {
  std::lock_guard<std::mutex> lock(gCursorLock);
  if (gCursorStack.size() < 2) {
    gCursorStack.clear();
    SetScreenCursorLocked(crDefault);
    return;
  }
  SetScreenCursorLocked(gCursorStack.back());
  gCursorStack.pop_back();
}

size_t CursorStackCount() {
  std::lock_guard<std::mutex> lock(gCursorLock);
  return gCursorStack.size();
}

std::string CheckAssertion(bool condition, const std::string& message) {
  return condition ? std::string() : "Assertion failed: " + message;
}

// ---- Memory ----

bool GetMemoryUsage(int64_t& workingSet, int64_t& available) {
  std::lock_guard<std::mutex> lock(gMemoryStatusLock);
  static const uint64_t totalUsable = [] {
    MemoryFigures m;
    return ReadMemoryFigures(m) ? std::min(m.TotalPhys, AddressSpaceBytes()) : 0;
  }();
  uint64_t size = 0, resident = 0;
  MemoryFigures m;
  if (totalUsable == 0 || !ReadStatm(size, resident) || !ReadMemoryFigures(m)) return false;
  workingSet = static_cast<int64_t>(resident);
  const int64_t left = static_cast<int64_t>(totalUsable) - workingSet;
  available = std::min(left, static_cast<int64_t>(m.AvailPhys));
  return true;
}

bool GlobalMemoryStatusExCompat(TMemoryStatusEx& status) {
  if (status.dwLength < 56) {
    errno = EINVAL;
    return false;
  }
  std::lock_guard<std::mutex> lock(gMemoryStatusLock);
  MemoryFigures m;
  uint64_t size = 0, resident = 0;
  if (!ReadMemoryFigures(m) || !ReadStatm(size, resident)) return false;
  status.ullTotalPhys = m.TotalPhys;
  status.ullAvailPhys = std::min(m.AvailPhys, m.TotalPhys);
  status.dwMemoryLoad =
      m.TotalPhys ? static_cast<uint32_t>(100 - status.ullAvailPhys * 100 / m.TotalPhys) : 0;
  status.ullTotalPageFile = m.TotalPhys + m.TotalSwap;
  status.ullAvailPageFile = status.ullAvailPhys + m.FreeSwap;
  status.ullTotalVirtual = AddressSpaceBytes();
  status.ullAvailVirtual = status.ullTotalVirtual > size ? status.ullTotalVirtual - size : 0;
  status.ullAvailExtendedVirtual = 0;
  return true;
}

// ---- Colours ----

void SetSystemColorHook(TSystemColorFn hook) {
  std::lock_guard<std::mutex> lock(gSystemColorLock);
  gSystemColorHook = std::move(hook);
}

TColor ColorToRGB(TColor color) {
  if ((color & 0xFFFFFF00) != clSystemColor) return color;
  const int index = static_cast<int>(color & 0xFF);
  std::lock_guard<std::mutex> lock(gSystemColorLock);
  return gSystemColorHook ? gSystemColorHook(index) : FallbackSystemColor(index);
}

TColor InvertColorRGB(TColor color) { return color ^ 0x00FFFFFF; }

TColor AdjustColorBrightness(TColor color, int minComponent, int maxComponent,
                             double lightenBelow, double darkenAbove) {
  if (lightenBelow > 1) lightenBelow /= 100;
  if (darkenAbove > 1) darkenAbove /= 100;
  int c[3] = {Channel(color, 16), Channel(color, 8), Channel(color, 0)};
  const double brightness = (c[0] + c[1] + c[2]) / 3.0 / 255.0;
  for (int& v : c) {
    if (brightness < lightenBelow) v += static_cast<int>(std::trunc((255 - v) * (lightenBelow - brightness)));
    if (brightness > darkenAbove) v -= static_cast<int>(std::trunc(v * (brightness - darkenAbove)));
    v = std::min(std::max(v, minComponent), maxComponent);
    v = std::clamp(v, 0, 255);
  }
  return (color & 0xFF000000) | (static_cast<TColor>(c[0]) << 16) |
         (static_cast<TColor>(c[1]) << 8) | static_cast<TColor>(c[2]);
}

TColorFade InitColorFade(TColor from, TColor to) {
  TColorFade fade;
  fade.StartColor = ColorToRGB(from);
  fade.EndColor = ColorToRGB(to);
  fade.Color = fade.StartColor;
  return fade;
}

TColor ComputeColorFade(TColorFade& fade, double position) {
  TColor result = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int start = Channel(fade.StartColor, shift);
    const int end = Channel(fade.EndColor, shift);
    const int v = std::clamp(start + static_cast<int>(std::trunc(position * (end - start))), 0, 255);
    result |= static_cast<TColor>(v) << shift;
  }
  fade.Color = result;
  return result;
}

void UpdateCaptionGradientColor() {
  ProgramAccentColor = AdjustColorBrightness(ColorToRGB(clGradientActiveCaption), 0, 255, 50, 80);
}

void SwapIntegers(int32_t& a, int32_t& b) { std::swap(a, b); }
