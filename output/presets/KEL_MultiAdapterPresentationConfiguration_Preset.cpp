/*
 * Holds the editable state of a multi-head preset and hands out its heads by index. Changes arrive
 * through the setters, SetHeadCount or a whole copy by Assign; they are stored under the
 * re-entrant lock and then either lead to Recalculate, which lays the global values out over the
 * heads, or just mark the preset as Changed. BeginEndUpdate brackets a group of changes, and the
 * last closing call recalculates. Mask and warp configurations are looked up on first use and kept
 * in the head, with the device lock taken before the preset lock.
 */
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "output/OutputFileNames.h"
#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
using THead = TKEL_SingleAdapterPresentationConfiguration;

const char* EdgeName(int32_t edge) {
  static const char* const kNames[kEdgeCount] = {"Center", "Left", "Right", "Top", "Bottom"};
  // A number outside 0 to 4 gives an empty text, so FormatMaskHeadName(3, 7) yields "Mask H3_"
  // instead of reading past the table.
  return edge >= 0 && edge < kEdgeCount ? kNames[edge] : "";
}

// The fallback name of an edge's mask warp: head 2, edge 1 gives "Mask H2_Left". Loading and the
// warp look-up both use it, so another form would point nameless edges at other configurations.
std::string FormatMaskHeadName(int32_t head, int32_t edge) {
  return "Mask H" + std::to_string(head) + "_" + EdgeName(edge);
}

bool& THead::AreaOf(int32_t edge) {
  // The table is built per call because it points into this very head. The edge is clamped, as a
  // reference must refer to something: -1 reaches the centre flag and 9 the bottom one.
  bool* const areas[kEdgeCount] = {&Resulting_SoftedgeArea_Center, &Resulting_SoftedgeArea_Left,
                                   &Resulting_SoftedgeArea_Right, &Resulting_SoftedgeArea_Top,
                                   &Resulting_SoftedgeArea_Bottom};
  return *areas[std::clamp(edge, 0, kEdgeCount - 1)];
}
// The non-const overload only picks a member and writes nothing, so the const one can borrow it
// and copy the value out.
bool THead::AreaOf(int32_t edge) const { return const_cast<THead*>(this)->AreaOf(edge); }

double& THead::CorrectionOf(int32_t edge) {
  double* const v[kEdgeCount] = {&SoftedgeCorrection_Center, &SoftedgeCorrection_Left, &SoftedgeCorrection_Right,
                                 &SoftedgeCorrection_Top, &SoftedgeCorrection_Bottom};
  return *v[std::clamp(edge, 0, kEdgeCount - 1)];
}
double THead::CorrectionOf(int32_t edge) const { return const_cast<THead*>(this)->CorrectionOf(edge); }

double& THead::ManualOffsetOf(int32_t edge) {
  double* const v[kEdgeCount] = {&SoftedgeManualOffset_Center, &SoftedgeManualOffset_Left,
                                 &SoftedgeManualOffset_Right, &SoftedgeManualOffset_Top,
                                 &SoftedgeManualOffset_Bottom};
  return *v[std::clamp(edge, 0, kEdgeCount - 1)];
}
double THead::ManualOffsetOf(int32_t edge) const { return const_cast<THead*>(this)->ManualOffsetOf(edge); }

TPreset::TKEL_MultiAdapterPresentationConfiguration_Preset(
    TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager)
    : manager_(manager) {
  // UpdateCount is raised and reset by hand, so IsUpdating holds during the set-up and the
  // constructor runs no Recalculate, which BeginEndUpdate(false) would do.
  UpdateCount = 1;
  Heads.resize(1);
  NewHead(Heads[0], 0);
  UpdateCount = 0;
}

// Resets the whole record first, so a reused slot keeps no old settings or configuration pointers.
// Slot 0 stays without a mask name, since the mask look-up accepts only edges 1 to 4.
void TPreset::NewHead(THead& h, int32_t position) {
  h = THead();
  h.Owner = this;
  h.HeadIndex = position;
  for (int32_t e = 1; e < kEdgeCount; ++e) h.SoftedgeMask_Name[e] = "Default";
}

void TPreset::Log(const std::string& text) const { WriteLogLine(text, true, "MOX realtime-RENDERER"); }

// The flags tested belong to the manager's current preset, which need not be this one: while
// either is set there, edits made here leave the change count alone.
void TPreset::CountChange() {
  if (!manager_) return;
  const TPreset& current = manager_->CurrentPreset();
  if (!current.ReceivedFromServer && !current.ServerClientPreview) manager_->IncChangeCount();
}

// Takes no lock itself; Assign calls it with both presets locked. A new global field has to be
// added here too, or Assign would silently drop it. UpdateCount, Changed and Locked stay out
// because they describe the object, not its settings.
void TPreset::CopyGlobals(const TPreset& s) {
  NumLines = s.NumLines;
  Mode = s.Mode;
  Automatic_SoftedgeMaskCalculation = s.Automatic_SoftedgeMaskCalculation;
  DrawSoftedgeMasks = s.DrawSoftedgeMasks;
  ResultingAspectRatio = s.ResultingAspectRatio;
  Aspectratio_Preset_From_Project = s.Aspectratio_Preset_From_Project;
  FitAspectRatioCF = s.FitAspectRatioCF;
  Fit_ZoomToVPlanePositions = s.Fit_ZoomToVPlanePositions;
  Fit_Automatic_ViewPlanePosition = s.Fit_Automatic_ViewPlanePosition;
  Automatic_Zoom = s.Automatic_Zoom;
  Automatic_CamDirection = s.Automatic_CamDirection;
  Automatic_CamPosition = s.Automatic_CamPosition;
  AutoOffset_ViewPlanePositionX = s.AutoOffset_ViewPlanePositionX;
  AutoOffset_ViewPlanePositionY = s.AutoOffset_ViewPlanePositionY;
  AutoOffset_ZoomX = s.AutoOffset_ZoomX;
  AutoOffset_ZoomY = s.AutoOffset_ZoomY;
  AutoOffset_CamDirectionX = s.AutoOffset_CamDirectionX;
  AutoOffset_CamDirectionY = s.AutoOffset_CamDirectionY;
  AutoOffset_CamDirectionZ = s.AutoOffset_CamDirectionZ;
  AutoOffset_CamPositionX = s.AutoOffset_CamPositionX;
  AutoOffset_CamPositionY = s.AutoOffset_CamPositionY;
  AutoOffset_CamPositionZ = s.AutoOffset_CamPositionZ;
  Aspectratio_CorrectionFactor = s.Aspectratio_CorrectionFactor;
  GridZoomFactor = s.GridZoomFactor;
  Aspectratio_Screen = s.Aspectratio_Screen;
  Aspectratio_Head = s.Aspectratio_Head;
  SoftedgeOverlappingX = s.SoftedgeOverlappingX;
  SoftedgeOverlappingY = s.SoftedgeOverlappingY;
  SoftedgeCorrectionOffset = s.SoftedgeCorrectionOffset;
  SoftedgeCorrectionOffsetY = s.SoftedgeCorrectionOffsetY;
  SoftedgeCorrectionOffsetCenterBrightness = s.SoftedgeCorrectionOffsetCenterBrightness;
  ExpandView = s.ExpandView;
  ExpandView_From_Project = s.ExpandView_From_Project;
  Enable_UserViewportZoomFactor = s.Enable_UserViewportZoomFactor;
  UserViewportZoomFactorX = s.UserViewportZoomFactorX;
  UserViewportZoomFactorY = s.UserViewportZoomFactorY;
  Enable_UserPerHeadZoomFactor = s.Enable_UserPerHeadZoomFactor;
  UserPerHeadZoomFactorX = s.UserPerHeadZoomFactorX;
  UserPerHeadZoomFactorY = s.UserPerHeadZoomFactorY;
  Enable_UserViewportPositionOffset = s.Enable_UserViewportPositionOffset;
  UserViewportPositionOffsetX = s.UserViewportPositionOffsetX;
  UserViewportPositionOffsetY = s.UserViewportPositionOffsetY;
}

void TPreset::Assign(const TPreset* source, bool withHeads, bool trackRename) {
  if (!source || source == this || Locked) return;
  {
    // Both mutexes are taken together with deadlock avoidance, so two threads that assign in
    // opposite directions cannot block each other.
    std::scoped_lock both(lock_, source->lock_);
    BeginEndUpdate(true);
    ReceivedFromServer = source->ReceivedFromServer;
    ServerClientPreview = source->ServerClientPreview;
    SubsetOfHeads = source->SubsetOfHeads;
    // Must come before Name is overwritten, as it compares the old name with the new one. A
    // nameless preset takes its first name without counting as renamed. SaveToFile uses the flag
    // to ask before it overwrites a file.
    if (trackRename) NameChanged = !Name.empty() && !SameTextLocked(Name, source->Name);
    Name = source->Name;
    Description = source->Description;
    if (withHeads) {
      Heads.resize(source->Heads.size());
      for (int32_t i = 0; i < source->AdaptersCount(); ++i) AssignHead(source, i, i);
    }
    CopyGlobals(*source);
    BeginEndUpdate(false);
  }
  // The locks taken above are released by now, so manager and renderer are called without them.
  CountChange();
  IKEL_OutputRendererPeer* r = manager_ ? manager_->Renderer() : nullptr;
  if (r && &manager_->CurrentPreset() == this && r->IsReady() && !r->IsReInitPending()) {
    r->SetHeadSettingsChanged();
    // A re-init is forced only when the new preset changes whether the backbuffer path is needed;
    // otherwise the flag set above is enough.
    if (r->NeedsBackbufferPath() != r->DeviceHasBackbufferPath()) r->ForceReInit("Changed multihead preset");
  }
}

bool TPreset::AssignHead(const TPreset* source, int32_t sourceIndex, int32_t destIndex) {
  if (!source || destIndex < 0 || destIndex >= AdaptersCount() || sourceIndex < 0 ||
      sourceIndex >= source->AdaptersCount())
    return false;
  std::scoped_lock both(lock_, source->lock_);
  THead& d = Heads[static_cast<size_t>(destIndex)];
  d = source->Heads[static_cast<size_t>(sourceIndex)];
  // The copied record still names the source as its owner. The kept mask and warp pointers come
  // along, so the copy needs no new look-up.
  d.Owner = this;
  return true;
}

THead* TPreset::GetHead(int32_t index) {
  // The pointer leads into the Heads vector, so a change of the head count can leave it dangling;
  // fetch it again afterwards.
  return index >= 0 && index < AdaptersCount() ? &Heads[static_cast<size_t>(index)] : nullptr;
}
const THead* TPreset::GetHead(int32_t index) const {
  return index >= 0 && index < AdaptersCount() ? &Heads[static_cast<size_t>(index)] : nullptr;
}

bool TPreset::GetHeadBlackHead(int32_t index) const {
  std::lock_guard g(lock_);
  const THead* h = GetHead(index);
  return h && h->BlackHead;
}
bool TPreset::GetHeadStereoRightEye(int32_t index) const {
  std::lock_guard g(lock_);
  const THead* h = GetHead(index);
  return h && h->StereoRightEye;
}
uint8_t TPreset::GetHeadViewportAdjustment(int32_t index) const {
  std::lock_guard g(lock_);
  const THead* h = GetHead(index);
  // For example 0x83 gives anchor 3. A head that does not exist counts as centred.
  return h ? static_cast<uint8_t>(h->ViewportAdjustment & 0x7F) : 0;  // the high bit is no anchor
}
bool TPreset::GetHeadSoftedgeActive(int32_t index, int32_t edge) const {
  std::lock_guard g(lock_);
  const THead* h = GetHead(index);
  return h && edge >= 0 && edge < kEdgeCount && h->SoftedgeActive[edge];
}
TKEL_SoftedgeMaskConfiguration* TPreset::GetHeadSoftedgeMask(int32_t index, int32_t edge) {
  // The look-up may create the configuration under the device lock: it comes first.
  TKEL_DeviceLockGuard device(manager_ ? manager_->Renderer() : nullptr, kDeviceLockNoTimeOut);
  if (!device.Held()) return nullptr;
  std::lock_guard g(lock_);
  THead* h = GetHead(index);
  if (!h || edge < 1 || edge >= kEdgeCount) return nullptr;
  // A kept pointer is returned as it is, so code that changes the mask name also has to clear the
  // pointer, as LoadFromFile does.
  if (h->SoftedgeMaskConfig[edge]) return h->SoftedgeMaskConfig[edge];
  std::string& name = h->SoftedgeMask_Name[edge];
  if (name.empty()) name = kDefaultMaskName;
  TKEL_SoftedgeMaskConfiguration_Manager* masks = manager_ ? manager_->SoftedgeMaskManager() : nullptr;
  // The look-up's result is stored and returned in one step. A null result is not remembered as a
  // failure, so the next call tries again.
  return masks ? h->SoftedgeMaskConfig[edge] = masks->GetMaskConfiguration(name) : nullptr;
}

TKEL_WarpConfiguration* TPreset::GetHeadSoftedgeMaskWarp(int32_t index, int32_t edge) {
  TKEL_DeviceLockGuard device(manager_ ? manager_->Renderer() : nullptr, kDeviceLockNoTimeOut);
  if (!device.Held()) return nullptr;
  std::lock_guard g(lock_);
  THead* h = GetHead(index);
  if (!h || edge < 1 || edge >= kEdgeCount) return nullptr;
  if (!h->SoftedgeMaskWarp_Enabled[edge] || h->SoftedgeMaskWarpConfig[edge]) return h->SoftedgeMaskWarpConfig[edge];
  std::string& name = h->SoftedgeMaskWarp_Name[edge];
  // Head 2 with edge 4 gets "Mask H2_Bottom": each head and edge has a warp name of its own, while
  // nameless masks share one default.
  if (name.empty()) name = FormatMaskHeadName(index, edge);
  TKEL_WarpConfiguration_Manager* warps = manager_ ? manager_->WarpManager() : nullptr;
  return warps ? h->SoftedgeMaskWarpConfig[edge] = warps->GetMaskWarpConfiguration(name) : nullptr;
}

std::string TPreset::GetHeadDescription(int32_t index) const {
  std::lock_guard g(lock_);
  const THead* h = GetHead(index);
  return h ? h->HeadDescription : std::string();
}
std::string TPreset::GetHeadDescriptionBracketed(int32_t index) const {
  const std::string d = GetHeadDescription(index);
  return d.empty() ? std::string() : "[" + d + "]";
}

void TPreset::SetHeadCount(int32_t n) {
  std::lock_guard g(lock_);
  // 0 becomes 1 and 250 becomes 100, so this call never leaves the preset without a head, which
  // AdapterConfigToString relies on.
  n = std::clamp(n, 1, kMaxPresetHeads);
  if (n != AdaptersCount()) {
    const int32_t old = AdaptersCount();
    Heads.resize(static_cast<size_t>(n));
    // Only added heads are set up: going from 4 to 6 keeps heads 0 to 3 and initialises 4 and 5.
    // Shrinking drops heads from the end.
    for (int32_t i = old; i < n; ++i) NewHead(Heads[static_cast<size_t>(i)], i);
  }
  Recalculate();
}

std::string TPreset::GetName() const {
  std::lock_guard g(lock_);
  return Name;
}

namespace {
bool StartsWithMox(const std::string& s) { return s.size() >= 4 && s.compare(0, 4, "MOX ") == 0; }
}  // namespace

std::filesystem::path TPreset::GetFileName() const {
  std::lock_guard g(lock_);
  std::string name = Name;
  // Works on a copy, so "MOX Stage" maps to the file of "Stage" without being renamed here; a
  // locked preset keeps the prefix.
  if (!Locked && StartsWithMox(name)) name.erase(0, 4);
  return MultiheadPresetsPath / (ValidFileNamePart(name) + kMultiHeadPresetExt);
}

void TPreset::SetName(const std::string& text) {
  {
    std::lock_guard g(lock_);
    if (!Name.empty() && Name != text) NameChanged = true;
    Name = text;
    if (!Locked && StartsWithMox(Name)) Name.erase(0, 4);
  }
  CountChange();
}

// Calls nest and must be paired. After two opening calls the first closing one brings the count
// from 2 to 1 and does nothing more; the second reaches 0 and recalculates once.
void TPreset::BeginEndUpdate(bool begin) {
  if (begin) {
    ++UpdateCount;
    return;
  }
  if (--UpdateCount == 0) {
    std::lock_guard g(lock_);
    Changed = true;
    Recalculate();
  }
}

// Setters. The pairs compare both members; the last four compare before locking.
#define KEL_PRESET_SETTER(Func, Type, Field, Then) \
  void TPreset::Func(Type v) {                      \
    std::lock_guard g(lock_);                       \
    if (Field == v) return;                         \
    Field = v;                                      \
    Then;                                           \
  }
// Both values change under one lock with one Recalculate, so no layout is computed from a new X
// and an old Y.
#define KEL_PRESET_PAIR_SETTER(Func, FieldX, FieldY)  \
  void TPreset::Func(float x, float y) {              \
    std::lock_guard g(lock_);                         \
    if (FieldX == x && FieldY == y) return;           \
    FieldX = x;                                       \
    FieldY = y;                                       \
    Recalculate();                                    \
  }

// The last argument runs only when the value differs, still under the lock.
// SetEnableUserViewportZoomFactor recalculates when turned on and only sets Changed when turned
// off; the casts to void give both branches the same type.
KEL_PRESET_SETTER(SetAspectratioHead, double, Aspectratio_Head, Recalculate())
KEL_PRESET_SETTER(SetAspectratioScreen, double, Aspectratio_Screen, Recalculate())
KEL_PRESET_SETTER(SetAspectratioFromProject, bool, Aspectratio_Preset_From_Project, Recalculate())
KEL_PRESET_SETTER(SetFitAutomaticViewPlanePosition, bool, Fit_Automatic_ViewPlanePosition, Recalculate())
KEL_PRESET_SETTER(SetDrawSoftedgeMasks, bool, DrawSoftedgeMasks, Recalculate())
KEL_PRESET_SETTER(SetFitAspectRatioCF, bool, FitAspectRatioCF, Recalculate())
KEL_PRESET_SETTER(SetAutomaticSoftedgeMaskCalculation, bool, Automatic_SoftedgeMaskCalculation, Recalculate())
KEL_PRESET_SETTER(SetEnableUserViewportZoomFactor, bool, Enable_UserViewportZoomFactor,
                  v ? (void)Recalculate() : (void)(Changed = true))
KEL_PRESET_SETTER(SetExpandView, bool, ExpandView, Recalculate())
KEL_PRESET_SETTER(SetExpandViewFromProject, bool, ExpandView_From_Project, Recalculate())
KEL_PRESET_SETTER(SetEnableUserPerHeadZoomFactor, bool, Enable_UserPerHeadZoomFactor, Recalculate())
KEL_PRESET_SETTER(SetEnableUserViewportPositionOffset, bool, Enable_UserViewportPositionOffset, Recalculate())
KEL_PRESET_PAIR_SETTER(SetAutoOffsetViewPlanePosition, AutoOffset_ViewPlanePositionX, AutoOffset_ViewPlanePositionY)
KEL_PRESET_PAIR_SETTER(SetUserViewportZoomFactor, UserViewportZoomFactorX, UserViewportZoomFactorY)
KEL_PRESET_PAIR_SETTER(SetUserPerHeadZoomFactor, UserPerHeadZoomFactorX, UserPerHeadZoomFactorY)
KEL_PRESET_PAIR_SETTER(SetUserViewportPositionOffset, UserViewportPositionOffsetX, UserViewportPositionOffsetY)
#undef KEL_PRESET_SETTER
#undef KEL_PRESET_PAIR_SETTER

void TPreset::SetMode(uint8_t v) {
  std::lock_guard g(lock_);
  if (Mode == v) return;
  Mode = v;
  // Modes 1 and 2 switch both automatics on. Going to another mode later does not bring back their
  // earlier values.
  if (v == 1 || v == 2) {
    Fit_Automatic_ViewPlanePosition = true;
    Automatic_SoftedgeMaskCalculation = true;
  }
  Recalculate();
}

void TPreset::SetNumLines(int32_t v) {
  std::lock_guard g(lock_);
  // Raised to 1 before the comparison, so setting 0 or -3 on a preset with one line changes
  // nothing and costs no Recalculate.
  v = std::max(v, 1);
  if (NumLines == v) return;
  NumLines = v;
  Recalculate();
}

void TPreset::SetSoftedgeOverlapping(float x, float y) {
  if (SoftedgeOverlappingX == x && SoftedgeOverlappingY == y) return;
  std::lock_guard g(lock_);
  SoftedgeOverlappingX = x;
  SoftedgeOverlappingY = y;
  // Unlike SetNumLines, this stores the values without laying the heads out again.
  Changed = true;
}

#define KEL_PRESET_CHANGED_SETTER(Func, Type, Field) \
  void TPreset::Func(Type v) {                        \
    if (Field == v) return;                           \
    std::lock_guard g(lock_);                         \
    Field = v;                                        \
    Changed = true;                                   \
  }
KEL_PRESET_CHANGED_SETTER(SetSoftedgeCorrectionOffsetEdges, double, SoftedgeCorrectionOffset)
KEL_PRESET_CHANGED_SETTER(SetSoftedgeCorrectionOffsetY, double, SoftedgeCorrectionOffsetY)
KEL_PRESET_CHANGED_SETTER(SetSoftedgeCorrectionOffsetCenterBrightness, int32_t,
                          SoftedgeCorrectionOffsetCenterBrightness)
#undef KEL_PRESET_CHANGED_SETTER
