/*
 * Keeps a list of multi-head presentation presets and derives from the chosen one the head layout
 * that the output shows. Built-in presets come first, preset files follow; SelectPreset copies an
 * entry into current_, and BuildEffectivePreset turns that into effective_, either whole or cut
 * down to the heads listed in headToShow_. From effective_ it fills small atomic look-ups, which
 * the head-in-list queries read without taking lock_. Methods that change what is shown take the
 * device lock before lock_ and tell the renderer afterwards. The current preset is read from its
 * file at construction and written back at destruction.
 */
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "output/OutputFileNames.h"
#include "output/OutputRendererPeer.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

using TPresetManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
namespace fs = std::filesystem;

namespace {

// Joined with MB_YESNO in DeletePreset, so that No is the preselected button and a careless Enter
// keeps the file.
constexpr uint32_t kDefaultButtonNo = 0x100;

// One dialog hook shared by all managers in the process. The function-local static is created on
// first call, so the hook can be installed at any time, even during static initialisation.
std::function<bool(TPresetManager&)>& HeadsToShowDialog() {
  static std::function<bool(TPresetManager&)> run;
  return run;
}

void LogLine(const std::string& text) { WriteLogLine(text, true, "MOX realtime-RENDERER"); }

// The error_code overload turns an unreadable or vanished path into false instead of an exception,
// so callers can probe freely.
bool IsFile(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// extension() includes the leading dot, so kMultiHeadPresetExt must include it too; the same
// constant is appended directly to bare names elsewhere.
bool HasPresetExt(const fs::path& p) { return SameTextLocked(p.extension().string(), kMultiHeadPresetExt); }

// The built-in presets.
struct TBuiltIn {
  // The table in BuiltInPresets fills these fields by position, so reordering or inserting one
  // means changing each row.
  const char* name;
  int32_t heads;
  uint8_t mode;
  bool fit, soft, fromProject;
  double screen;
  // One entry per head, as in values below; three slots, so a built-in preset can have at most
  // three heads.
  uint8_t align[3];
  // Tells AddDefaultPresets which per-head offset receives values. With None the values are not
  // used and the heads keep their default offsets.
  enum { None, PlaneX, PlaneY, Stereo } extra;
  float values[3];
  std::vector<std::string> description;
};

// The hex escape ends at the letter s because s is no hex digit. A letter from a to f placed there
// would be swallowed into the escape.
const std::vector<std::string> kAutomaticTail = {
    "Overlapping is calculated based on the projects Screen-Aspectratio (AR).",
    "As overlapping is NOT fixed, you can NOT use this preset",
    "for presenting shows with different AR\xC2\xB4s without readjusting the beamers."};
const std::vector<std::string> kFixedTail = {
    "Overlapping is calculated for a fixed Screen-Aspectratio (AR).", "As overlapping is fixed, you can use the preset",
    "for presenting shows with different AR\xC2\xB4s without readjusting the beamers."};
const std::vector<std::string> kHardedge = {
    "Each head shows one part of the show without overlapping.", "You can use the preset",
    "for presenting shows with different AR\xC2\xB4s without readjusting the beamers."};

// Takes head by value and extends that copy, so the shared tails can be reused by several rows.
std::vector<std::string> Lines(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Row order matters: LoadCurrentPreset falls back to the entry at index 1, the 2-head automatic
// softedge preset. Put new rows after it or adjust that index.
std::vector<TBuiltIn> BuiltInPresets() {
  const double ar43 = 4.0 / 3.0;
  return {
      {"MOX 2-heads: Clone", 2, 0, false, false, false, ar43, {0, 0}, TBuiltIn::PlaneX, {0, 0}, {"Each head shows the same."}},
      {"MOX 2-heads: Softedge Automatic", 2, 1, true, true, true, ar43, {5, 4}, TBuiltIn::None, {},
       Lines({"Each head shows one part of the show", "From left->right, top->bottom"}, kAutomaticTail)},
      {"MOX 2-heads: Softedge Automatic Inverse", 2, 2, true, true, true, ar43, {5, 4}, TBuiltIn::None, {},
       Lines({"Each head shows one part of the show.", "From right->left, bottom->top"}, kAutomaticTail)},
      {"MOX 2-heads: Softedge 16:9", 2, 1, true, true, false, 16.0 / 9.0, {5, 4}, TBuiltIn::None, {},
       Lines({"Each head shows one part of the show."}, kFixedTail)},
      {"MOX 2-heads: Softedge 2:1", 2, 1, true, true, false, 2.0, {5, 4}, TBuiltIn::None, {},
       Lines({"Each head shows one part of the show."}, kFixedTail)},
      {"MOX 3-heads: Softedge Automatic", 3, 1, true, true, true, ar43, {5, 0, 4}, TBuiltIn::None, {},
       Lines({"Each head shows one part of the show"}, kAutomaticTail)},
      {"MOX 3-heads: Softedge 3:1", 3, 1, true, true, false, 3.0, {5, 0, 4}, TBuiltIn::None, {},
       Lines({"Each head shows one part of the show"}, kFixedTail)},
      {"MOX 2-heads: Hardedge Left and right", 2, 0, true, false, false, ar43, {5, 4}, TBuiltIn::PlaneX, {-0.5f, 0.5f},
       kHardedge},
      {"MOX 2-heads: Hardedge top and bottom", 2, 0, true, false, false, ar43, {5, 4}, TBuiltIn::PlaneY, {-0.5f, 0.5f},
       kHardedge},
      {"MOX 3-heads: Hardedge left, center, right", 3, 0, true, false, false, ar43, {5, 0, 4}, TBuiltIn::PlaneX,
       {-1, 0, 1}, kHardedge},
      {"MOX 3-heads: Hardedge top, center, bottom", 3, 0, true, false, false, ar43, {2, 0, 7}, TBuiltIn::PlaneY,
       {-1, 0, 1}, kHardedge},
      {"MOX 2-heads: 3D-Stereo parallel", 2, 0, true, false, false, ar43, {0, 0}, TBuiltIn::Stereo, {-0.03f, 0.03f},
       {"Left head shows the view of left eye.", "Right head shows the view of right eye.",
        "The eyes viewing-direction is parallel."}},
  };
}

}  // namespace

TPresetManager::TKEL_MultiAdapterPresentationConfiguration_Preset_Manager(IKEL_OutputRendererPeer* renderer,
                                                                    bool drivesOutput, const std::string& name)
    : renderer_(renderer),
      drivesOutput_(drivesOutput),
      deviceLockTimeOutMs_(kDeviceLockTimeOutMs),
      name_(name.empty() ? "Current" : name) {
  // lock_ has to be recursive: it is held here while CreateDefaultPresets and LoadCurrentPreset
  // lock it again, and other methods nest in the same way.
  std::lock_guard g(lock_);
  // SetHeadsToShowCount clamps to this same limit, so later resizes never reallocate the list.
  headToShow_.reserve(kMaxPresetHeads);
  current_ = std::make_unique<TPreset>(this);
  effective_ = std::make_unique<TPreset>(this);
  // The list must be complete before the current preset is loaded, since loading looks up its name
  // in the list and may fall back to a built-in entry.
  CreateDefaultPresets();
  LoadCurrentPreset(GetCurrentPresetFileName());
}

TPresetManager::~TKEL_MultiAdapterPresentationConfiguration_Preset_Manager() {
  const fs::path file = GetCurrentPresetFileName();
  // An exception leaving a destructor would end the program, so a failed save is logged and the
  // teardown goes on.
  try {
    if (!file.empty()) current_->SaveToFile(file);
  } catch (const std::exception& e) {
    LogLine(std::string("Saving the current multihead preset failed: ") + e.what());
  }
  std::lock_guard g(lock_);
  presetSelected_ = false;
  presets_.clear();
  effective_.reset();
  current_.reset();
  renderer_ = nullptr;
}

int32_t TPresetManager::GetPresetCount() const {
  std::lock_guard g(lock_);
  return static_cast<int32_t>(presets_.size());
}

// The pointer stays owned by the list and lock_ covers just the look-up. CreateDefaultPresets
// destroys the entries, so do not keep the pointer across a rebuild.
TPreset* TPresetManager::GetPreset(int32_t index) const {
  std::lock_guard g(lock_);
  return index >= 0 && index < static_cast<int32_t>(presets_.size()) ? presets_[static_cast<size_t>(index)].get()
                                                                      : nullptr;
}

// Has two kinds of success: a list entry gives true with its index, while a preset that exists
// just as a file gives true with index -1. Callers must check the index before using it.
bool TPresetManager::FindPreset(const std::string& name, int32_t& index) const {
  std::lock_guard g(lock_);
  index = -1;
  for (size_t i = 0; i < presets_.size(); ++i)
    if (SameTextLocked(presets_[i]->GetName(), name)) {
      index = static_cast<int32_t>(i);
      return true;
    }
  if (MultiheadPresetsPath.empty()) return false;
  std::string bare = name;
  // Files are looked up without the built-in prefix: "MOX Stage" is searched as "Stage" plus the
  // extension.
  if (bare.size() >= 4 && bare.compare(0, 4, "MOX ") == 0) bare.erase(0, 4);
  return IsFile(MultiheadPresetsPath / (ValidFileNamePart(bare) + kMultiHeadPresetExt));
}

bool TPresetManager::LoadPresetFromFile(const fs::path& fileName) {
  if (!IsFile(fileName)) return false;
  std::lock_guard g(lock_);
  const std::string stem = fileName.stem().string();
  // A preset with the same name is reloaded in place, so its list position and pointers to it stay
  // valid; a new name is appended at the end.
  for (auto& p : presets_)
    if (SameTextLocked(p->GetName(), stem)) {
      p->LoadFromFile(fileName);
      return true;
    }
  presets_.push_back(std::make_unique<TPreset>(this));
  presets_.back()->LoadFromFile(fileName);
  return true;
}

// Moves preset files lying in BasePath into the presets folder, then loads what is found there. A
// file that cannot be moved is left where it is, without a message, and is not loaded.
void TPresetManager::MigratePresetFiles() {
  if (MultiheadPresetsPath.empty()) return;
  std::error_code ec;
  fs::create_directories(MultiheadPresetsPath, ec);
  if (!BasePath.empty() && fs::is_directory(BasePath, ec)) {
    for (const auto& entry : fs::directory_iterator(BasePath, ec)) {
      if (!entry.is_regular_file(ec) || !HasPresetExt(entry.path())) continue;
      std::error_code moveError;
      fs::rename(entry.path(), MultiheadPresetsPath / entry.path().filename(), moveError);
    }
  }
  std::vector<fs::path> files;
  // Files with "Current" in their name hold a manager's working state under the default name, not
  // a preset to choose from, so they stay out of the list.
  for (const auto& entry : fs::directory_iterator(MultiheadPresetsPath, ec))
    if (entry.is_regular_file(ec) && HasPresetExt(entry.path()) &&
        !ContainsText(entry.path().filename().string(), "Current"))
      files.push_back(entry.path());
  // Directory iteration has no defined order; sorting gives the list the same order on each start.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) LoadPresetFromFile(f);
}

void TPresetManager::AddDefaultPresets() {
  for (const TBuiltIn& b : BuiltInPresets()) {
    auto p = std::make_unique<TPreset>(this);
    p->BeginEndUpdate(true);
    p->Name = b.name;
    p->Description = b.description;
    p->Mode = b.mode;
    p->FitAspectRatioCF = b.fit;
    p->DrawSoftedgeMasks = b.soft;
    // Set just for softedge rows; the others keep the default of a new preset.
    if (b.soft) p->Automatic_SoftedgeMaskCalculation = true;
    p->Aspectratio_Preset_From_Project = b.fromProject;
    p->Aspectratio_Screen = b.screen;
    // Must come before the loop, which indexes Heads up to this count.
    p->SetHeadCount(b.heads);
    for (int32_t i = 0; i < b.heads; ++i) {
      TKEL_SingleAdapterPresentationConfiguration& h = p->Heads[static_cast<size_t>(i)];
      h.ViewportAdjustment = b.align[i];
      // Example: the hardedge left and right row has values -0.5 and 0.5, so head 0 is shifted by
      // -0.5 in X and head 1 by 0.5. The clone row writes 0 to both heads.
      if (b.extra == TBuiltIn::PlaneX) h.Offset_ViewPlanePositionX = b.values[i];
      if (b.extra == TBuiltIn::PlaneY) h.Offset_ViewPlanePositionY = b.values[i];
      if (b.extra == TBuiltIn::Stereo) h.Offset_CamPositionX = b.values[i];
    }
    if (b.extra == TBuiltIn::Stereo) p->Heads[1].StereoRightEye = true;
    p->BeginEndUpdate(false);
    // Set last, once all fields are filled in.
    p->Locked = true;
    presets_.push_back(std::move(p));
  }
}

void TPresetManager::CreateDefaultPresets() {
  std::lock_guard g(lock_);
  // The list is rebuilt from nothing: nothing of the old list may be remembered.
  presets_.clear();
  AddDefaultPresets();
  MigratePresetFiles();
  IncChangeCount();
}

// An empty result means there is no presets folder; the destructor and SaveCurrentPreset then skip
// writing, and LoadCurrentPreset treats it as a missing file.
fs::path TPresetManager::GetCurrentPresetFileName() const {
  if (MultiheadPresetsPath.empty()) return {};
  return MultiheadPresetsPath / (name_ + kMultiHeadPresetExt);
}

// Returns whether the file existed. False also comes back when the device lock was not obtained,
// in which case nothing has been changed.
bool TPresetManager::LoadCurrentPreset(const fs::path& fileName) {
  TKEL_DeviceLockGuard device(renderer_, deviceLockTimeOutMs_);
  if (!device.Held()) return false;
  std::lock_guard g(lock_);
  const bool exists = IsFile(fileName);
  if (exists) {
    current_->LoadFromFile(fileName);
    int32_t index = -1;
    // The index test is needed because FindPreset also succeeds for a preset known just as a file.
    // When a list entry matches, that entry replaces the content just read from the file.
    if (FindPreset(current_->GetName(), index) && index >= 0) {
      SelectPreset(presets_[static_cast<size_t>(index)].get());
    } else {
      // A preset of its own: it is still what the output shows.
      presetSelected_ = true;
      BuildEffectivePreset(true);
    }
  } else if (current_->GetName().empty() && presets_.size() >= 2) {
    SelectPreset(presets_[1].get());
  }
  return exists;
}

// Null clears the selection: presetSelected_ becomes false, and changes to the heads to show are
// then stored without a rebuild.
void TPresetManager::SelectPreset(const TPreset* preset) {
  TKEL_DeviceLockGuard device(renderer_, deviceLockTimeOutMs_);
  if (!device.Held()) return;
  {
    std::lock_guard g(lock_);
    current_->Assign(preset, true, true);
    presetSelected_ = preset != nullptr;
    // Passing current_ or effective_ itself does not count as another preset, so the list of heads
    // to show is not applied and the change count stays as it is.
    BuildEffectivePreset(preset && preset != current_.get() && preset != effective_.get());
  }
  if (renderer_) renderer_->SetHeadSettingsChanged();
}

void TPresetManager::ClearCurrentPresetMarks() {
  TKEL_DeviceLockGuard device(renderer_, deviceLockTimeOutMs_);
  if (!device.Held()) return;
  std::lock_guard g(lock_);
  // While ServerClientPreview is set, BuildEffectiveHeads ignores the heads to show and an
  // unforced save is normally refused. The effective preset is not rebuilt here.
  current_->Locked = false;
  current_->ServerClientPreview = false;
}

void TPresetManager::DetachRenderer() {
  // Must run before renderer_ is cleared, because it takes the device lock through that pointer.
  SetConfigurationManagers(nullptr, nullptr);
  std::lock_guard g(lock_);
  renderer_ = nullptr;
}

void TPresetManager::SetConfigurationManagers(TKEL_WarpConfiguration_Manager* warps,
                                        TKEL_SoftedgeMaskConfiguration_Manager* masks) {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  std::lock_guard g(lock_);
  warps_ = warps;
  masks_ = masks;
  ResolveConfigurations();
}

void TPresetManager::ResolveHeadConfigurations() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  std::lock_guard g(lock_);
  ResolveConfigurations();
}

// Callers hold lock_. Without a warp manager the mask warps are not prepared.
void TPresetManager::ResolveConfigurations() {
  if (warps_) warps_->ResolveHeads();
  if (masks_) masks_->ResolveHeads();
  // The mask warps of the soft edges drawn, so that a frame only reads what is kept.
  if (!warps_) return;
  std::lock_guard p(effective_->Mutex());
  // The edge loop starts at 1, so edge 0 is never asked for. The returned warp is dropped because
  // the call is made for what it stores.
  for (int32_t i = 0; i < effective_->AdaptersCount(); ++i)
    for (int32_t e = 1; e < kEdgeCount; ++e)
      if (effective_->GetHeadSoftedgeActive(i, e)) effective_->GetHeadSoftedgeMaskWarp(i, e);
}

void TPresetManager::BuildEffectivePreset(bool fromOtherPreset) {
  BuildEffectiveHeads(fromOtherPreset);
  {
    std::lock_guard p(effective_->Mutex());
    const int32_t n = std::min(effective_->AdaptersCount(), kMaxPresetHeads);
    // Readers take no lock, so the count drops to 0 while the indices change and is published
    // last. A reader that sees the new count also sees the new indices; one that comes in between
    // finds no heads.
    effectiveHeadCount_ = 0;
    for (int32_t i = 0; i < n; ++i) effectiveHeadIndex_[static_cast<size_t>(i)] = effective_->Heads[static_cast<size_t>(i)].HeadIndex;
    effectiveHeadCount_ = n;
  }
  // The render thread's questions read these look-ups; names resolve here, not per frame.
  ResolveConfigurations();
}

// Builds either a subset or a full copy. The subset needs another preset as source, a non-empty
// list of heads and a current preset without server marks; otherwise effective_ mirrors current_
// and the text reads "All".
void TPresetManager::BuildEffectiveHeads(bool fromOtherPreset) {
  const int32_t count = headsToShowCount_.load();
  if (fromOtherPreset && !current_->ReceivedFromServer && !current_->ServerClientPreview) {
    IncChangeCount();
    if (count > 0) {
      // scoped_lock takes both mutexes without risk of deadlock, whatever order another thread
      // uses.
      std::scoped_lock both(current_->Mutex(), effective_->Mutex());
      headsToShowText_.clear();
      TPreset& e = *effective_;
      e.BeginEndUpdate(true);
      // The general settings are assigned first with a single head and the subset mark off; then
      // the mark is set, the real count applied and each head copied on its own.
      e.SubsetOfHeads = false;
      e.SetHeadCount(1);
      e.Assign(current_.get(), false, true);
      e.SubsetOfHeads = true;
      e.SetHeadCount(count);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t a = headToShow_[static_cast<size_t>(i)];
        headsToShowText_ += std::to_string(a);
        if (i + 1 < count) headsToShowText_ += ",";
        // Example: with three heads in current_ and the list 2,0, effective head 0 comes from head
        // 2 and head 1 from head 0. A listed 7 is clamped to 2, though the text still shows 7.
        // current_ needs at least one head, as clamp requires a valid range.
        const int32_t source = std::clamp(a, 0, current_->AdaptersCount() - 1);
        e.AssignHead(current_.get(), source, i);
      }
      e.BeginEndUpdate(false);
      return;
    }
  }
  effective_->SubsetOfHeads = false;
  effective_->Assign(current_.get(), true, true);
  headsToShowText_ = "All";
}

void TPresetManager::SaveCurrentPreset(bool force, bool alsoAsCurrentFile, bool alsoUnderOwnName) {
  std::lock_guard g(lock_);
  TPreset& c = *current_;
  // Not even force gets past this: a nameless preset has no file name of its own, and a subset
  // lacks some of the heads.
  if (c.GetName().empty() || c.SubsetOfHeads) return;
  if (!force && (c.ReceivedFromServer || (c.ServerClientPreview && !ContainsText(name_, "Server")))) return;
  // Declared outside the try so that the error dialog can name the file; it is still empty if the
  // failure came earlier.
  fs::path file;
  try {
    c.SetName(c.GetName());
    file = c.GetFileName();
    if (alsoAsCurrentFile && !GetCurrentPresetFileName().empty()) c.SaveToFile(GetCurrentPresetFileName());
    if (alsoUnderOwnName && !MultiheadPresetsPath.empty()) c.SaveToFile(file);
    // Brings the list entry in line with the file, or adds one. If the file does not exist this
    // does nothing.
    LoadPresetFromFile(file);
  } catch (const std::exception& e) {
    LogLine(std::string("SaveCurrentPreset exception: ") + e.what());
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(file.string(), "Error saving preset", kQuestionTimeOutMs, MB_OK);
  }
}

void TPresetManager::DeletePreset(const std::string& name) {
  std::lock_guard g(lock_);
  fs::path file;
  if (!MultiheadPresetsPath.empty())
    file = MultiheadPresetsPath / (ValidFileNamePart(name) + kMultiHeadPresetExt);
  // A whole path is taken as it stands only inside the presets folder.
  const fs::path asGiven(name);
  // weakly_canonical resolves links and ".." before the comparison, so a path that merely starts
  // with the folder's name but leads out of it does not match.
  if (IsFile(asGiven) && !MultiheadPresetsPath.empty() &&
      fs::weakly_canonical(asGiven).parent_path() == fs::weakly_canonical(MultiheadPresetsPath))
    file = asGiven;
  if (IsFile(file)) {
    const int answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "Really delete preset: " + name + " ?", "Confirm delete...", kQuestionTimeOutMs,
        MB_YESNO | MB_ICONQUESTION | kDefaultButtonNo);
    // Any other answer keeps the file. A failed removal is not reported, and the list in memory is
    // not touched here.
    if (answer == IDYES) {
      std::error_code ec;
      fs::remove(file, ec);
    }
  }
  IncChangeCount();
}

// Returns false without asking when the effective preset is a server-client preview or no dialog
// has been installed.
bool TPresetManager::ShowHeadsToShowDialog() {
  if (EffectivePreset().ServerClientPreview) return false;
  const auto& run = HeadsToShowDialog();
  return run ? run(*this) : false;
}

void TPresetManager::SetHeadsToShowDialog(std::function<bool(TPresetManager&)> run) { HeadsToShowDialog() = std::move(run); }

void TPresetManager::SetHeadsToShowCount(int32_t n) {
  TKEL_DeviceLockGuard device(renderer_, deviceLockTimeOutMs_);
  if (!device.Held()) return;
  {
    std::lock_guard g(lock_);
    // The dialog's range: a corrupt setting must not size the list unboundedly.
    n = std::clamp(n, 0, kMaxPresetHeads);
    if (n != headsToShowCount_.load()) {
      // Added entries start at head 0: a list holding 2, grown to three, becomes 2,0,0. The list
      // size and headsToShowCount_ must stay equal, since BuildEffectiveHeads indexes the list by
      // that count.
      headToShow_.resize(static_cast<size_t>(n), 0);
      headsToShowCount_ = n;
    }
    // With nothing selected the setting is just stored; the next SelectPreset applies it.
    if (!presetSelected_) return;
    BuildEffectivePreset(true);
  }
  if (renderer_) renderer_->SetHeadSettingsChanged();
}

void TPresetManager::SetHeadToShow(int32_t index, int32_t head) {
  TKEL_DeviceLockGuard device(renderer_, deviceLockTimeOutMs_);
  if (!device.Held()) return;
  {
    std::lock_guard g(lock_);
    // An index outside the list is ignored. Negative heads become 0, while the upper limit is
    // applied in BuildEffectiveHeads because it depends on the current preset's head count.
    if (index >= 0 && index < static_cast<int32_t>(headToShow_.size()))
      headToShow_[static_cast<size_t>(index)] = std::max(head, 0);
    if (!presetSelected_) return;
    BuildEffectivePreset(true);
  }
  if (renderer_) renderer_->SetHeadSettingsChanged();
}

// Returns -1 for an index outside the list, which no stored entry can be.
int32_t TPresetManager::GetHeadToShow(int32_t index) const {
  std::lock_guard g(lock_);
  return index >= 0 && index < static_cast<int32_t>(headToShow_.size()) ? headToShow_[static_cast<size_t>(index)] : -1;
}

std::string TPresetManager::HeadsToShowText() const {
  std::lock_guard g(lock_);
  return headsToShowText_;
}

// An empty list means no restriction, and so does a detached renderer. Without active multihead
// the output counts as head 0, so the list must contain 0.
bool TPresetManager::IsAnyHeadInList(std::span<const int32_t> list) const {
  if (list.empty() || !renderer_) return true;
  if (!renderer_->IsMultiheadActive()) return std::find(list.begin(), list.end(), 0) != list.end();
  const int32_t n = effectiveHeadCount_.load();
  for (int32_t i = 0; i < n; ++i)
    if (std::find(list.begin(), list.end(), effectiveHeadIndex_[static_cast<size_t>(i)].load()) != list.end())
      return true;
  return false;
}

// head is a position in the effective preset and is translated before the search. With effective
// indices 2,0 and a list holding just 2, position 0 matches and position 1 does not.
bool TPresetManager::IsHeadInList(int32_t head, std::span<const int32_t> list) const {
  if (list.empty() || !renderer_) return true;
  if (!renderer_->IsMultiheadActive()) return std::find(list.begin(), list.end(), 0) != list.end();
  if (head < 0 || head >= effectiveHeadCount_.load()) return false;
  return std::find(list.begin(), list.end(), effectiveHeadIndex_[static_cast<size_t>(head)].load()) != list.end();
}
