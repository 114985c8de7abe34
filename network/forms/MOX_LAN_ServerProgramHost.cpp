/*
 * Collects what the MOX-NET server tells its clients about this program: transport, open project,
 * undo folder, used files and the multihead preset. Engine, project and renderer are looked up at
 * call time, and each query has a neutral answer when they are absent. The preset can change while
 * it is read, so HeadConfigPayload, PresetHeadCount and HeadFiles hold its lock through a
 * TPresetReading for as long as they use it, and hand out copies.
 */
#include "network/forms/MOX_LAN_ServerProgramHost.h"

#include <filesystem>
#include <system_error>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "project/Undo_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

// Null without a main window or an active project, which the callers turn into empty or zero
// answers.
TMehrSpurProjekt* TMoxNetServerProgramHost::Project() { return mainWindow_ ? mainWindow_->ActiveProject() : nullptr; }

namespace {
TGlobalMediaManager* ServerEngine() { return GlobalMediaManager.load(); }
}  // namespace

bool TMoxNetServerProgramHost::EngineStarted() { return ServerEngine() && ServerEngine()->EngineStarted(); }

bool TMoxNetServerProgramHost::ProgramClosing() { return ::ProgramClosing.load(); }

uint8_t TMoxNetServerProgramHost::TransportState() {
  // Without an engine the state is 1, the same fallback the client's host uses, so two idle
  // machines report alike.
  return ServerEngine() ? ServerEngine()->TransportState() : 1;
}

// Read as the status is sent: the client compares it with the moment it asked.
int64_t TMoxNetServerProgramHost::ShowPosition() { return ServerEngine() ? ServerEngine()->GetPositionNow() : 0; }

double TMoxNetServerProgramHost::PlaybackRate() { return ServerEngine() ? ServerEngine()->GetPlaybackRate() : 1.0; }

std::string TMoxNetServerProgramHost::TimeToText(int64_t position) { return TGlobalMediaManager::TimeToStr(position); }

std::string TMoxNetServerProgramHost::OpenProjectFile() {
  TMehrSpurProjekt* project = Project();
  return project ? project->GetFileName() : std::string();
}

uint64_t TMoxNetServerProgramHost::ProjectLastSaveTime() {
  TMehrSpurProjekt* project = Project();
  // Clients compare this value for equality with their own copy's save time, so it has to stay the
  // unrounded number.
  return project ? uint64_t(project->GetLastSaveDateTime()) : 0;
}

std::string TMoxNetServerProgramHost::UndoFolder() {
  const std::string file = OpenProjectFile();
  // Without a project file name there is no undo folder to name.
  if (file.empty()) return {};
  return TUndo_Manager::MakeUndoFolderFileName(file).parent_path().string();
}

void TMoxNetServerProgramHost::AddUsedFiles(std::vector<std::string>& files) {
  if (TMehrSpurProjekt* project = Project()) {
    const std::vector<std::string> used = project->CommandStore().GetUsedFileNames();
    // Appended, so names the caller already collected stay in the list; duplicates are not removed
    // here.
    files.insert(files.end(), used.begin(), used.end());
  }
}

std::vector<std::string> TMoxNetServerProgramHost::PresetFolders() {
  std::vector<std::string> folders;
  // Folders that are not set are skipped, so the result may hold fewer than five entries and a
  // position in it does not tell which folder it is.
  for (const auto* p : {&PresetsPath, &WarpPresetsPath, &SoftedgeMaskPresetsPath, &MultiheadPresetsPath,
                        &ReservedResourcesPresetsPath})
    if (!p->empty()) folders.push_back(p->string());
  return folders;
}

std::string TMoxNetServerProgramHost::FindFile(const std::string& name) {
  std::string found = name;
  if (SearchPathManager) {
    // With a search path manager its answer is final; the plain look at the disk below is for a
    // program without one.
    if (SearchPathManager->FindFile(found, false, true, false, false)) return found;
    return {};
  }
  std::error_code ec;
  // The overload with an error code does not throw: a path that cannot be examined counts as not
  // found.
  return std::filesystem::exists(found, ec) ? found : std::string();
}

// Taking the array by reference fixes its length at five at compile time. The values are filled
// when a project is active; on false they are untouched.
bool TMoxNetServerProgramHost::NETEditBaseLevel(int32_t (&values)[5]) {
  TMehrSpurProjekt* project = Project();
  if (!project) return false;
  project->GetNetEditBaseLevel(values);
  return true;
}

TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* TMoxNetServerProgramHost::PresetManager() {
  // A manager set from outside takes precedence over the renderer's own.
  if (Presets) return Presets;
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  return renderer ? &renderer->FPresetManager : nullptr;
}

namespace {
// The preset under its lock for the time of one reading.
class TPresetReading {
 public:
  explicit TPresetReading(TKEL_MultiAdapterPresentationConfiguration_Preset& preset) : preset_(preset) {
    preset_.Lock();
  }
  ~TPresetReading() { preset_.Unlock(); }
  // A copy would unlock the preset a second time when it is destroyed.
  TPresetReading(const TPresetReading&) = delete;
  TPresetReading& operator=(const TPresetReading&) = delete;

 private:
  TKEL_MultiAdapterPresentationConfiguration_Preset& preset_;
};
}  // namespace

// An empty result means there is nothing to send: no manager, no text function installed, a failed
// conversion, or texts that do not match the heads.
std::string TMoxNetServerProgramHost::HeadConfigPayload(const TMOXLANServerClientsListItem& entry) {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager = PresetManager();
  if (!manager || !PresetConfigTexts) return {};
  TKEL_MultiAdapterPresentationConfiguration_Preset& preset = manager->CurrentPreset();
  // Held until the return, so the name, the texts and the number of heads come from one state of
  // the preset.
  TPresetReading reading(preset);
  std::string mainText;
  std::vector<std::string> headTexts;
  // There must be one text per head: three texts for four adapters give no message at all.
  if (!PresetConfigTexts(preset, mainText, headTexts) || int32_t(headTexts.size()) != preset.AdaptersCount())
    return {};
  return TMOX_LANConnectionManager::BuildHeadConfigMessage(preset.GetName(), mainText, headTexts, entry);
}

int32_t TMoxNetServerProgramHost::PresetHeadCount() {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager = PresetManager();
  if (!manager) return 0;
  // The temporary lock object lives to the end of the function, so the count is read under it.
  TPresetReading reading(manager->CurrentPreset());
  return manager->CurrentPreset().AdaptersCount();
}

std::vector<std::string> TMoxNetServerProgramHost::HeadFiles(int32_t presetHead, bool warp) {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager = PresetManager();
  if (!manager) return {};
  TPresetReading reading(manager->CurrentPreset());
  TKEL_SingleAdapterPresentationConfiguration* head = manager->CurrentPreset().GetHead(presetHead);
  std::vector<std::string> files;
  // The number is checked as well as the pointer, so a head that GetHead still returns beyond the
  // adapters in use is left out.
  if (!head || presetHead < 0 || presetHead >= manager->CurrentPreset().AdaptersCount()) return files;
  VisitHeadFiles(*head, [&](THeadFileKind kind, std::string& name) {
    // With warp set, every kind except Mask is taken; without it, Mask alone. The names are copied
    // while the lock is held.
    if ((kind != THeadFileKind::Mask) == warp) files.push_back(name);
  });
  return files;
}
