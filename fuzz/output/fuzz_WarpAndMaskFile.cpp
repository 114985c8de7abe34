// Reads an arbitrary file as a warp and as a soft-edge mask (MOX-NET clients receive
// them): nothing may crash, the grid stays within its bounds, the point ring stays closed,
// and what is saved reads back with the same points.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Globale_Definitionen.h"
#include "fuzz/FuzzInput.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

namespace {
namespace fs = std::filesystem;

// The initialiser runs once per process and sets both preset paths. The entry point calls it
// before the static managers are built, so they already find the scratch folder there.
fs::path Folder() {
  static const fs::path folder = [] {
    const fs::path f = ScratchFolder("fuzz-warp");
    WarpPresetsPath = SoftedgeMaskPresetsPath = f;
    return f;
  }();
  return folder;
}

void Write(const fs::path& file, const uint8_t* data, size_t size) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
}

// The ring must hold the anchors and the points on the lines between them, no more and no fewer: 4
// anchors with 8 line points need 12 ring points.
void CheckRing(const TKEL_PointConfiguration& c) {
  if (c.Points().RingPoints().size() != c.Points().AnchorCount() + c.Points().LinePointCount()) __builtin_trap();
}

template <typename TConfig>
void RoundTrip(TConfig& c, const fs::path& again) {
  // Both counts are taken before Save because the file is loaded back into the same object, which
  // overwrites them. A refused save ends the check without a trap, but a file that was saved must
  // load.
  const size_t ring = c.Points().RingPoints().size(), inner = c.Points().InnerPoints().size();
  if (!c.Save(again, true)) return;
  if (!c.Load(again, true)) __builtin_trap();
  if (c.Points().RingPoints().size() != ring || c.Points().InnerPoints().size() != inner) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSilentDialogs dialogs;
  SetUserDialogs(&dialogs);
  const fs::path folder = Folder();
  static TKEL_WarpConfiguration_Manager warps;
  static TKEL_SoftedgeMaskConfiguration_Manager masks;
  // The two objects live for the whole process and are loaded again for each input.
  static TKEL_WarpConfiguration* warp = warps.GetWarpConfiguration("fuzz");
  static TKEL_SoftedgeMaskConfiguration* mask = masks.GetMaskConfiguration("fuzz");

  Write(folder / "input.MOX_Warp", data, size);
  // The result of Load is not looked at: the bounds and the ring must hold after a refused file
  // too.
  warp->Load(folder / "input.MOX_Warp", true);
  if (warp->GridResolutionX < 1 || warp->GridResolutionX > kMaxWarpGridResolution || warp->GridResolutionY < 1 ||
      warp->GridResolutionY > kMaxWarpGridResolution)
    __builtin_trap();
  CheckRing(*warp);
  RoundTrip(*warp, folder / "again.MOX_Warp");

  Write(folder / "input.MOX_Softedge_mask", data, size);
  mask->Load(folder / "input.MOX_Softedge_mask", true);
  CheckRing(*mask);
  RoundTrip(*mask, folder / "again.MOX_Softedge_mask");
  return 0;
}
