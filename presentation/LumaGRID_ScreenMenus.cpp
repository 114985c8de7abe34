// The 3D output's menus of full-screen mode, refresh rate and antialiasing.
#include <algorithm>

#include "presentation/LumaGRID_Manager.h"

namespace {

// An adapter index outside the list yields one shared empty list, so callers need no check of
// their own and the returned reference stays valid.
const std::vector<D3DDISPLAYMODE>& UsedAdapterModes(const TKEL_D3D_Renderer& r) {
  static const std::vector<D3DDISPLAYMODE> none;
  return r.FUsedAdapterIndex >= 0 && r.FUsedAdapterIndex < int32_t(r.FAdapters.size()) ? r.FAdapters[r.FUsedAdapterIndex].Modes
                                                                                        : none;
}

// The multisample types with their quality levels, one entry each, counted from 0.
template <class TVisit>
void ForEachAntiAliasingLevel(const TKEL_D3D_Renderer& r, TVisit visit) {
  // Types with highest qualities 0 and 2 get the tags 0 for the first and 1, 2, 3 for the second.
  // The menu and the selection both count through here, so a tag keeps its meaning only while
  // FMultisampleTypes is unchanged.
  int32_t tag = 0;
  for (const auto& [type, maxQuality] : r.FMultisampleTypes)
    for (int32_t quality = 0; quality <= maxQuality; ++quality) visit(tag++, type, quality);
}

}  // namespace

TLumaGRIDMenu TLumaGRIDManager::BuildScreenModeMenu() const {
  const TKEL_D3D_Renderer& r = *renderer_;
  TLumaGRIDMenu menu;
  menu.Caption = "Fullscreen (" + r.GetFullscreenModeText(r.FFullscreenModeIndex, false, false, true, 0) + ")";
  const std::vector<D3DDISPLAYMODE>& modes = UsedAdapterModes(r);
  int32_t number = 0;
  for (int32_t i = 0; i < int32_t(modes.size()); ++i) {
    // Skipped modes still count in i, which becomes the tag, so SelectScreenMode can index the
    // full list with it. Only the entry's name uses the running number of shown modes.
    if (modes[size_t(i)].Format != r.FFullscreenFormat) continue;
    // With no mode chosen (a negative index), entries of the desktop's size are marked, which can
    // be several when they differ in refresh rate.
    const bool current = r.FFullscreenModeIndex >= 0 ? i == r.FFullscreenModeIndex
                                                     : modes[size_t(i)].Width == r.FDesktopMode.Width &&
                                                           modes[size_t(i)].Height == r.FDesktopMode.Height;
    menu.Entries.push_back({"MI_ScreenMode" + std::to_string(++number), r.GetFullscreenModeText(i, false, false, true, 0),
                            "", current, i});
  }
  return menu;
}

void TLumaGRIDManager::SelectScreenMode(int32_t tag) {
  const std::vector<D3DDISPLAYMODE>& modes = UsedAdapterModes(*renderer_);
  if (tag < 0 || tag >= int32_t(modes.size())) return;
  // Only the options change here; the renderer's own mode index stays as it is.
  options_.FullscreenModeWidth = modes[size_t(tag)].Width;
  options_.FullscreenModeHeight = modes[size_t(tag)].Height;
  options_.FullscreenModeFormat = int32_t(modes[size_t(tag)].Format);
}

TLumaGRIDMenu TLumaGRIDManager::BuildRefreshRateMenu() const {
  const TKEL_D3D_Renderer& r = *renderer_;
  const int32_t set = options_.FullscreenModeRefreshRate;
  TLumaGRIDMenu menu;
  menu.Caption = set != 0 ? "Fullscreen refresh rate: " + std::to_string(set) + "Hz"
                          : "Fullscreen refresh rate: unchanged (" + std::to_string(r.FDesktopMode.RefreshRate) + "Hz)";
  // The rates the adapter offers at the desktop's size, lowest first; listed last first.
  std::vector<int32_t> rates;
  // Modes of 60, 75 and 60 Hz at the desktop's size collapse to 60 and 75 and are listed as 75,
  // then 60. The tag is the rate itself, not a position in the list.
  for (const D3DDISPLAYMODE& m : UsedAdapterModes(r))
    if (m.Width == r.FDesktopMode.Width && m.Height == r.FDesktopMode.Height &&
        std::find(rates.begin(), rates.end(), m.RefreshRate) == rates.end())
      rates.push_back(m.RefreshRate);
  std::sort(rates.begin(), rates.end());
  int32_t number = 0;
  for (auto it = rates.rbegin(); it != rates.rend(); ++it)
    menu.Entries.push_back({"MI_ScreenRefreshrate" + std::to_string(++number), std::to_string(*it) + "Hz", "",
                            *it == set, *it});
  return menu;
}

TLumaGRIDMenu TLumaGRIDManager::BuildAntiAliasingMenu() const {
  const TKEL_D3D_Renderer& r = *renderer_;
  TLumaGRIDMenu menu;
  const std::string name = GetMultisampleTypeName(r.FMultisampleType, false);
  const int32_t q = r.FMultisampleQuality;
  menu.Caption = "Antialiasing: " + name + (q > 0 ? std::to_string(q) : "");
  menu.Hint = r.FMultisampleType == 0 ? "Antialiasing: OFF"
                                      : "Antialiasing: " + name + (q > 0 ? "(" + std::to_string(q) + ")" : "");
  // Quality 0 shows the bare type name; higher levels add the number in brackets.
  ForEachAntiAliasingLevel(r, [&](int32_t tag, int32_t type, int32_t quality) {
    const std::string typeName = GetMultisampleTypeName(type, false);
    menu.Entries.push_back({"", quality == 0 ? typeName : typeName + "(" + std::to_string(quality) + ")", "",
                            type == r.FMultisampleType && quality == q, tag});
  });
  return menu;
}

void TLumaGRIDManager::SelectAntiAliasing(int32_t tag) {
  TKEL_D3D_Renderer& r = *renderer_;
  // A type of -1 after the walk means that no level carries this tag, and the selection is
  // ignored, as it is for the level already in use.
  int32_t type = -1, quality = 0;
  ForEachAntiAliasingLevel(r, [&](int32_t t, int32_t ty, int32_t qu) {
    if (t == tag) type = ty, quality = qu;
  });
  if (type < 0 || (type == r.FMultisampleType && quality == r.FMultisampleQuality)) return;
  r.SetMultisamplingType(type);
  r.SetMultisamplingQuality(quality);
  // The options are taken from the renderer's fields after both setters, not from the requested
  // pair, so they record what the renderer really holds.
  options_.MultisamplingType = r.FMultisampleType;
  options_.MultisamplingQuality = r.FMultisampleQuality;
}
