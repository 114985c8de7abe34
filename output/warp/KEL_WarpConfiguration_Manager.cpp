/*
 * Hands out warps by name, creating each on first request and keeping it in one of two maps that
 * own it. Names are completed to a path and reduced to an upper-case key before the lookup.
 * ResolveHeads and ResolveGlobal store plain pointers into those maps, and GetFrameWarp picks
 * among them without a lookup. Any change to a name or switch must therefore be followed by a new
 * resolve. Where both locks are needed, the device lock is taken before the preset's mutex.
 */
#include "output/warp/KEL_WarpConfiguration_Manager.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

namespace fs = std::filesystem;
using TWarpManager = TKEL_WarpConfiguration_Manager;
using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

namespace {
const char* WarpExt(bool mask) { return mask ? kMaskWarpFileExt : kWarpFileExt; }

// The bare name of a file: no folder, no last extension.
std::string StemOf(const std::string& name) { return fs::path(name).stem().string(); }

}  // namespace

// Neither pointer is owned and both may be null; without either of them the global switch alone
// decides whether output is warped.
TWarpManager::TKEL_WarpConfiguration_Manager(IKEL_OutputRendererPeer* renderer,
                                         TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets)
    : renderer_(renderer), presets_(presets) {}

TWarpManager::~TKEL_WarpConfiguration_Manager() { FreeAllConfigurations(); }

// Returns false if the completed name is empty or carries an extension other than the kind's; Get
// then returns null.
bool TWarpManager::CompleteFileName(fs::path& name, bool maskWarp) {
  name = CompletePointFileName(name.string(), kDefaultWarpName, WarpExt(maskWarp), WarpPresetsPath);
  return !name.empty() && SameTextLocked(name.extension().string(), WarpExt(maskWarp));
}

TKEL_WarpConfiguration* TWarpManager::Get(const std::string& name, bool maskWarp) {
  fs::path file = name;
  if (!CompleteFileName(file, maskWarp)) return nullptr;
  // Only the file name forms the key, not its folder: a/dome and b/Dome share one configuration,
  // created with the path of whichever was asked for first. The returned pointer stays valid until
  // FreeAllConfigurations.
  const std::string key = UpperCase(file.filename().string());
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return nullptr;
  TConfigurations& list = maskWarp ? maskWarps_ : warps_;
  auto found = list.find(key);
  if (found != list.end()) return found->second.get();
  auto created = std::make_unique<TKEL_WarpConfiguration>(this, maskWarp ? 1 : 0, file);
  return list.emplace(key, std::move(created)).first->second.get();
}

TKEL_WarpConfiguration* TWarpManager::GetWarpConfiguration(const std::string& name) { return Get(name, false); }
TKEL_WarpConfiguration* TWarpManager::GetMaskWarpConfiguration(const std::string& name) { return Get(name, true); }

void TWarpManager::Rescan(std::vector<std::string>& names, bool maskWarp) {
  // The count rises with every rescan, even if the new list equals the old one.
  IncChangeCount();
  names = ListPointFileNames(WarpPresetsPath, WarpExt(maskWarp), kDefaultWarpName);
}

void TWarpManager::RescanWarpFiles() { Rescan(warpNames_, false); }
void TWarpManager::RescanMaskWarpFiles() { Rescan(maskWarpNames_, true); }

void TWarpManager::FillWarpNames(std::vector<std::string>* strings, bool rescan, bool clearFirst) {
  // The rescan runs before the null test, so a call without a list can be used just to refresh the
  // names. Without clearFirst the names are appended to what the caller already put in.
  if (rescan) RescanWarpFiles();
  if (!strings) return;
  if (clearFirst) strings->clear();
  strings->insert(strings->end(), warpNames_.begin(), warpNames_.end());
}

void TWarpManager::FillMaskWarpNames(std::vector<std::string>* strings, bool rescan, bool clearFirst) {
  if (rescan) RescanMaskWarpFiles();
  if (!strings) return;
  if (clearFirst) strings->clear();
  strings->insert(strings->end(), maskWarpNames_.begin(), maskWarpNames_.end());
}

std::string TWarpManager::ExtractName(const std::string& fileName, bool maskWarp) {
  return ExtractPointFileName(fileName, WarpExt(maskWarp));
}

std::string TWarpManager::GetWarpName(int32_t index) const {
  // An index outside the list, such as -1, gives an empty string.
  return index >= 0 && index < GetWarpNameCount() ? warpNames_[static_cast<size_t>(index)] : std::string();
}

std::string TWarpManager::GetMaskWarpName(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(maskWarpNames_.size()) ? maskWarpNames_[static_cast<size_t>(index)]
                                                                           : std::string();
}

// Only device data goes; the configurations and the pointers to them stay valid.
void TWarpManager::FreeDeviceResources() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return;
  for (auto* list : {&warps_, &maskWarps_})
    for (auto& [key, c] : *list) c->FreeDeviceData();
}

void TWarpManager::FreeAllConfigurations() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  // The plain pointers are dropped before the maps destroy what they point to. Heads have no frame
  // warp again until ResolveHeads has run.
  headWarps_.fill(nullptr);
  globalWarp_ = editedWarp_ = nullptr;
  warps_.clear();
  maskWarps_.clear();
}

void TWarpManager::SetGlobalWarpEnabled(bool value) {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held() || value == globalWarpEnabled_.load()) return;
  // The switch has to change first: both ResolveGlobal and the IsWarpEnabled call below read it.
  globalWarpEnabled_ = value;
  ResolveGlobal();
  if (!renderer_) return;
  const bool throughBackbuffer = renderer_->DeviceHasBackbufferPath();
  // Switching on needs a change only for a single output that does not yet draw through the back
  // buffer. Switching off gives that path up only when no warp and nothing else in the renderer
  // needs it. A full re-init is the fallback if the live switch fails.
  const bool reInit = value ? !renderer_->IsMultiheadActive() && !throughBackbuffer
                            : throughBackbuffer && !IsWarpEnabled(-1) && !renderer_->NeedsBackbufferPath();
  if (reInit && !renderer_->SwitchBackbufferPathLive()) renderer_->ForceReInit("Changed by global warp");
}

// While the global warp is off, the name is only remembered; ResolveGlobal leaves the pointer null
// until the switch goes on.
void TWarpManager::SetGlobalWarpName(const std::string& name) {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held() || SameTextLocked(name, globalWarpName_)) return;
  globalWarpName_ = name;
  IncChangeCount();
  ResolveGlobal();
}

std::string TWarpManager::GlobalWarpName() const {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  // The copy is made while the lock guard is still alive, so callers do not share a string that
  // SetGlobalWarpName may replace.
  return globalWarpName_;
}

void TWarpManager::ResolveGlobal() { globalWarp_ = globalWarpEnabled_.load() ? GetWarpConfiguration(globalWarpName_) : nullptr; }

void TWarpManager::SetEditedWarpName(const std::string& name) {
  editedWarpName_ = name;
  // The lookup is put off until InvalidateEditedWarp next needs the configuration.
  editedWarp_ = nullptr;
}

void TWarpManager::InvalidateEditedWarp(TKEL_WarpConfiguration* configuration) {
  if (editedWarpName_.empty()) {
    editedWarp_ = nullptr;
    return;
  }
  if (!editedWarp_) editedWarp_ = GetWarpConfiguration(editedWarpName_);
  // UpdateControlVectors passes the warp it has just updated. If another warp is being edited,
  // that one is marked stale; the caller itself is skipped.
  if (editedWarp_ && editedWarp_ != configuration) editedWarp_->Invalidate(true);
}

bool TWarpManager::IsWarpEnabled(int32_t head) const {
  if (!renderer_ || !presets_ || !renderer_->IsMultiheadActive()) return globalWarpEnabled_.load();
  const TPreset& e = presets_->EffectivePreset();
  std::lock_guard g(e.Mutex());
  if (head < 0) return std::any_of(e.Heads.begin(), e.Heads.end(), [](const auto& h) { return h.WARP_Enabled; });
  const auto* h = e.GetHead(head);
  // A head the preset does not have counts as not warped.
  return h && h->WARP_Enabled;
}

TKEL_WarpConfiguration* TWarpManager::GetFrameWarp(int32_t head) const {
  if (!IsWarpEnabled(head)) return nullptr;
  if (!renderer_ || !presets_ || !renderer_->IsMultiheadActive()) return globalWarp_;
  // With several heads, -1 can be enabled and still yield null, since it names no single head.
  return head >= 0 && head < kMaxPresetHeads ? headWarps_[static_cast<size_t>(head)] : nullptr;
}

void TWarpManager::ResolveHeads() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return;
  // Clearing first makes sure that heads now disabled, or beyond the adapter count, do not keep a
  // warp from the previous preset.
  headWarps_.fill(nullptr);
  if (presets_) {
    TPreset& e = presets_->EffectivePreset();
    std::lock_guard g(e.Mutex());
    for (int32_t i = 0; i < e.AdaptersCount() && i < kMaxPresetHeads; ++i) {
      const auto& h = e.Heads[static_cast<size_t>(i)];
      if (h.WARP_Enabled) headWarps_[static_cast<size_t>(i)] = GetWarpConfiguration(h.WARP_Name);
    }
  }
  ResolveGlobal();
}

bool TWarpManager::ReloadWarpFile(const std::string& fileName) {
  if (fileName.empty() || !presets_) return false;
  // The render thread reads these names and lists: they change under the device lock.
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return false;
  // Names are compared without folder and extension, so a head that says "dome" matches an
  // arriving dome.MOX_Warp in any folder.
  const std::string n = StemOf(fileName);
  bool used = false, loaded = false;
  TPreset& e = presets_->EffectivePreset();
  {
    std::lock_guard g(e.Mutex());
    for (auto& h : e.Heads) {
      if (!h.WARP_Enabled) continue;
      if (SameTextLocked(StemOf(h.WARP_Name), n)) {
        h.WARP_Name = fileName;
        // The file is read at the first match only; later heads just take over the name. The
        // lookup takes the device lock again on the same thread, so that lock has to nest.
        if (!loaded)
          if (TKEL_WarpConfiguration* c = GetWarpConfiguration(fileName)) c->Load(fileName, false);
        loaded = used = true;
        continue;
      }
      // Edges count from 1. A head whose screen warp matched has already moved on and does not get
      // here.
      for (int32_t j = 1; j < kEdgeCount; ++j) {
        if (!h.SoftedgeMaskWarp_Enabled[j] || !SameTextLocked(StemOf(h.SoftedgeMaskWarp_Name[j]), n)) continue;
        h.SoftedgeMaskWarp_Name[j] = fileName;
        if (!loaded)
          if (TKEL_WarpConfiguration* c = GetMaskWarpConfiguration(fileName)) c->Load(fileName, false);
        loaded = used = true;
        // The screen warp's mesh carries soft-edge coordinates computed from the mask warp's
        // surface, so it has to be rebuilt along with it.
        if (TKEL_WarpConfiguration* screen = GetWarpConfiguration(h.WARP_Name)) screen->Invalidate(true);
      }
    }
  }
  // ResolveHeads locks the preset's mutex itself, so it runs after the block above has released
  // it.
  if (used) ResolveHeads();
  return used;
}
