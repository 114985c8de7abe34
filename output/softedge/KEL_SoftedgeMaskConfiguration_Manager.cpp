/*
 * Keeps one mask object per file name and a table of the masks that the effective preset's heads
 * use on their active edges. A name is completed to a file, looked up by its upper-case form and
 * loaded on first use. ResolveHeads fills the table and the preset's own pointers from those
 * objects, and has to run again whenever the active edges or mask names change. The device lock
 * covers the objects and the table and is taken before the preset's lock. The list of names
 * offered for selection is separate and comes from a folder scan.
 */
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

namespace fs = std::filesystem;
using TMaskManager = TKEL_SoftedgeMaskConfiguration_Manager;
using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

TMaskManager::TKEL_SoftedgeMaskConfiguration_Manager(IKEL_OutputRendererPeer* renderer,
                                                 TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets)
    : renderer_(renderer), presets_(presets) {}

TMaskManager::~TKEL_SoftedgeMaskConfiguration_Manager() { FreeAllConfigurations(); }

// Changes the name in place, even when the result is then refused for being empty or having
// another extension.
bool TMaskManager::CompleteFileName(fs::path& name) {
  name = CompletePointFileName(name.string(), kDefaultMaskName, kSoftedgeMaskFileExt, SoftedgeMaskPresetsPath);
  return !name.empty() && SameTextLocked(name.extension().string(), kSoftedgeMaskFileExt);
}

TKEL_SoftedgeMaskConfiguration* TMaskManager::GetMaskConfiguration(const std::string& name) {
  fs::path file = name;
  if (!CompleteFileName(file)) return nullptr;
  // The folder is not part of the key, so names that differ only in case or path share one object.
  const std::string key = UpperCase(file.filename().string());
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return nullptr;
  auto found = configurations_.find(key);
  if (found != configurations_.end()) return found->second.get();
  // The constructor already loads the file, so the first request for a name reads from disk while
  // the device lock is held.
  auto created = std::make_unique<TKEL_SoftedgeMaskConfiguration>(this, file);
  return configurations_.emplace(key, std::move(created)).first->second.get();
}

TKEL_SoftedgeMaskConfiguration* TMaskManager::GetHeadMask(int32_t head, int32_t edge) const {
  // Edge 0 is the centre area, which has no mask here.
  if (head < 0 || head >= kMaxPresetHeads || edge < 1 || edge >= kEdgeCount) return nullptr;
  return headMasks_[static_cast<size_t>(head)][static_cast<size_t>(edge)];
}

void TMaskManager::ResolveHeads() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return;
  // Emptied first, so inactive edges and heads beyond the preset's count read as null.
  for (auto& h : headMasks_) h.fill(nullptr);
  if (!presets_) return;
  TPreset& e = presets_->EffectivePreset();
  std::lock_guard g(e.Mutex());
  for (int32_t i = 0; i < e.AdaptersCount() && i < kMaxPresetHeads; ++i) {
    auto& head = e.Heads[static_cast<size_t>(i)];
    for (int32_t j = 1; j < kEdgeCount; ++j) {
      if (!head.SoftedgeActive[j]) continue;
      std::string& name = head.SoftedgeMask_Name[j];
      // The default name is written back into the preset, not just used for the lookup.
      if (name.empty()) name = kDefaultMaskName;
      // GetMaskConfiguration takes the device lock again, so that lock must allow repeated locking
      // by one thread. Table and preset share the pointer, and the manager keeps ownership.
      headMasks_[static_cast<size_t>(i)][static_cast<size_t>(j)] = head.SoftedgeMaskConfig[j] = GetMaskConfiguration(name);
    }
  }
}

void TMaskManager::RescanMaskFiles() {
  IncChangeCount();
  maskNames_ = ListPointFileNames(SoftedgeMaskPresetsPath, kSoftedgeMaskFileExt, kDefaultMaskName);
}

void TMaskManager::FillMaskNames(std::vector<std::string>* strings, bool rescan, bool clearFirst) {
  // The rescan runs even when no list is passed, which refreshes the names alone.
  if (rescan) RescanMaskFiles();
  if (!strings) return;
  if (clearFirst) strings->clear();
  strings->insert(strings->end(), maskNames_.begin(), maskNames_.end());
}

std::string TMaskManager::ExtractName(const std::string& fileName) {
  return ExtractPointFileName(fileName, kSoftedgeMaskFileExt);
}

std::string TMaskManager::GetMaskName(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(maskNames_.size()) ? maskNames_[static_cast<size_t>(index)]
                                                                       : std::string();
}

void TMaskManager::FreeDeviceResources() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return;
  // Only the textures go; the objects stay, so pointers held by heads remain valid and the ramps
  // are built again on demand.
  for (auto& [key, c] : configurations_) c->FreeEditorResources();
}

void TMaskManager::FreeAllConfigurations() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  // The table holds plain pointers into the map, so it is emptied before the objects are
  // destroyed. Their destructors still hand textures to the renderer, which therefore has to be
  // alive.
  for (auto& h : headMasks_) h.fill(nullptr);
  configurations_.clear();
}

bool TMaskManager::ReloadMaskFile(const std::string& fileName) {
  if (fileName.empty() || !presets_) return false;
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return false;
  const std::string n = fs::path(fileName).stem().string();
  bool used = false;
  TPreset& e = presets_->EffectivePreset();
  {
    std::lock_guard g(e.Mutex());
    for (auto& h : e.Heads)
      for (int32_t j = 1; j < kEdgeCount; ++j) {
        // Compared without folder and extension, so a full path matches an edge that stores just
        // the name.
        if (!SameTextLocked(fs::path(h.SoftedgeMask_Name[j]).stem().string(), n)) continue;
        h.SoftedgeMask_Name[j] = fileName;
        // The file is read again only for the first matching edge, since the others share its
        // object.
        if (!used)
          if (TKEL_SoftedgeMaskConfiguration* c = GetMaskConfiguration(fileName)) c->Load(fileName, false);
        h.SoftedgeMaskConfig[j] = nullptr;
        used = true;
      }
  }
  // Fills in the pointers cleared above. It runs after the preset's lock is released and takes
  // that lock itself, while the device lock stays held throughout.
  if (used) ResolveHeads();
  return used;
}
