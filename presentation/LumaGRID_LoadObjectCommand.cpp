/*
 * Holds the settings of one load-object command and keeps its times, pictures and media in step.
 * Wished preload and fade values are stored apart from the effective ones, which are cut when
 * neighbours or the duration leave too little room, so a wish survives and can take effect again
 * later. Changes of time run through the base class first, then the load time is recomputed and
 * the positions are written to the media. Pictures are held as a user of shared image objects, and
 * UpdateImageFiles() fetches them from the slots' properties and tells the object device through
 * the hooks.
 */
#include "presentation/LumaGRID_LoadObjectCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/CommandScaler.h"
#include "project/GlobalMedia_Manager.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "project/SearchPath_Manager.h"

namespace {

// Read when a command is constructed and again when an aspect ratio is out of range, so other
// changed defaults do not reach existing commands.
TLumaGRIDNewImageDefaults gNewImageDefaults;
TLumaGRIDLoadObjectDeviceHooks gDeviceHooks;
// Users of these two lookups load the pointer once into a local, then test and call that copy. A
// change to nullptr from another thread in between therefore cannot lead to a call through a null
// pointer.
std::atomic<TLumaGRIDObjectLoadObjectCommand::TPictureSizeLookup> gPictureSize{nullptr};
std::atomic<TLumaGRIDObjectLoadObjectCommand::TTextureFormatLookup> gTextureFormat{nullptr};
// Used for the slots when no texture format lookup is installed, and for the z image in every
// case.
constexpr int32_t kFormatA8R8G8B8 = 21;




// The limit is tested before the cast because converting a floating-point value outside the
// integer's range is undefined in C++. 100000 * 100000 * 6 gives 60000000000 and comes back as
// 2147483647. There is no lower limit, so the value must not lie below the int32 range.
int32_t SaturatingInt32(long double value) {
  if (value >= (long double)INT32_MAX) return INT32_MAX;
  return int32_t(value);
}

}  // namespace

const TLumaGRIDNewImageDefaults& LumaGRIDNewImageDefaults() { return gNewImageDefaults; }
void SetLumaGRIDNewImageDefaults(const TLumaGRIDNewImageDefaults& defaults) { gNewImageDefaults = defaults; }
void SetLumaGRIDLoadObjectDeviceHooks(const TLumaGRIDLoadObjectDeviceHooks& hooks) { gDeviceHooks = hooks; }

bool SameBitmapProperties(const TLumaGRIDBitmapProperties& a, const TLumaGRIDBitmapProperties& b) {
  return SameTextLocked(a.FileName, b.FileName) && SameTextLocked(a.AlphaFileName, b.AlphaFileName) &&
         a.MaxWidth == b.MaxWidth && a.MaxHeight == b.MaxHeight && a.NoBorder == b.NoBorder &&
         a.MirrorBordersRGB == b.MirrorBordersRGB && a.MirrorBordersAlpha == b.MirrorBordersAlpha &&
         a.ModulateAlphaWithRGB == b.ModulateAlphaWithRGB &&
         a.AlphaZeroIfNeighborPixelZero == b.AlphaZeroIfNeighborPixelZero &&
         a.AlphaCalcMethod == b.AlphaCalcMethod && a.TextureFormat == b.TextureFormat;
}

// An entry outside 0 to 34 takes the nearest end, so 40 gives 34, and the cast to eight bits
// cannot wrap.
TLumaGRIDShaderAssignment DefaultShaderAssignment(int32_t entry) {
  return TLumaGRIDShaderAssignment{uint8_t(std::clamp(entry, 0, 34)), 0, 1};
}

// ---------------------------------------------------------------------------------------
// Life

TLumaGRIDObjectLoadObjectCommand::TLumaGRIDObjectLoadObjectCommand(TCommandListmanager* store)
    : TLumaGRIDCustomLoadObjectCommand(store) {
  const TLumaGRIDNewImageDefaults& d = gNewImageDefaults;
  for (int32_t n = 0; n < LumaGRIDShaderAssignmentCount; ++n) shaderAssignments_[size_t(n)] = DefaultShaderAssignment(n);
  // The texture size is an exponent: it is used as 1 << size, so the upper limit of 13 means 8192
  // pixels.
  slots_[0].TextureSize = std::clamp(d.TextureSize, 0, 13);
  slots_[0].UseTextureCompression = d.Compressed;
  maxImageWidth_ = d.MaxImageWidth;
  maxImageHeight_ = d.MaxImageHeight;
  imageTouchFromOutside_ = d.TouchFromOutside;
  // Zero lies outside the accepted range, so this call picks the project's aspect ratio, or 1.0
  // when that is zero.
  SetImageWorldAspectRatio(0);
  // The command registers as a user of the media object and later gives that up with RemoveUser();
  // it does not delete the object itself.
  media_ = new TKEL_StreamingMediaDataObject();
  media_->AddUser(this, this);
  RecomputeLoadTime();
}

// Pictures and media are given up here if Delete() has not done so already. Both ways set the
// pointers to nullptr or test them, so nothing is released twice.
TLumaGRIDObjectLoadObjectCommand::~TLumaGRIDObjectLoadObjectCommand() {
  ReleaseImageFiles();
  if (media_) media_->RemoveUser(this, media_);
}

// The release runs once, and only for a command in a store that is not yet deleted; that is why
// the base call, which ends the command's normal life, comes last. The device hook is called
// before the media is given up because it receives the media pointer.
void TLumaGRIDObjectLoadObjectCommand::Delete() {
  if (Store() && !IsDeleted()) {
    ReleaseImageFiles();
    if (gDeviceHooks.MediaDataObjectRemoved) gDeviceHooks.MediaDataObjectRemoved(Address(), this, media_);
    if (media_) {
      // A media object that is already released must not be asked to remove a user, so only the
      // pointer is dropped.
      if (media_->IsReleased())
        media_ = nullptr;
      else
        media_->RemoveUser(this, media_);
      media_ = nullptr;
    }
  }
  TLumaGRIDCustomLoadObjectCommand::Delete();
}

void TLumaGRIDObjectLoadObjectCommand::RequestFileWatch() {
  if (Store()) Store()->RequestFileWatchRebuild();
}

// ---------------------------------------------------------------------------------------
// Slots

TLumaGRIDObjectLoadObject_ImageSlot* TLumaGRIDObjectLoadObjectCommand::SlotAt(int32_t index) {
  // The setters below rely on nullptr for a bad index and then change nothing.
  return index >= 0 && index < ImageSlotCount ? &slots_[size_t(index)] : nullptr;
}

// A bad index gives a shared empty slot instead of an error. It is static because the getters hand
// out references to its strings, which must outlive the call.
const TLumaGRIDObjectLoadObject_ImageSlot& TLumaGRIDObjectLoadObjectCommand::Slot(int32_t index) const {
  static const TLumaGRIDObjectLoadObject_ImageSlot none;
  return index >= 0 && index < ImageSlotCount ? slots_[size_t(index)] : none;
}

const std::string& TLumaGRIDObjectLoadObjectCommand::GetImageFileName(int32_t i) const { return Slot(i).Properties.FileName; }
const std::string& TLumaGRIDObjectLoadObjectCommand::GetAlphaFileName(int32_t i) const { return Slot(i).Properties.AlphaFileName; }
// A bad index gives 0 here, whatever the default texture size of an empty slot is;
// GetAlphaCalcMethod() does the same.
int32_t TLumaGRIDObjectLoadObjectCommand::GetTextureSize(int32_t i) const { return i >= 0 && i < 3 ? Slot(i).TextureSize : 0; }
int32_t TLumaGRIDObjectLoadObjectCommand::GetMipmapCount(int32_t i) const { return Slot(i).MipmapCount; }
uint8_t TLumaGRIDObjectLoadObjectCommand::GetAspectRatioType(int32_t i) const { return Slot(i).AspectRatioType; }
float TLumaGRIDObjectLoadObjectCommand::GetAspectRatio(int32_t i) const { return Slot(i).AspectRatio; }
uint8_t TLumaGRIDObjectLoadObjectCommand::GetAlphaCalcMethod(int32_t i) const {
  return i >= 0 && i < 3 ? Slot(i).Properties.AlphaCalcMethod : 0;
}
bool TLumaGRIDObjectLoadObjectCommand::GetModulateAlphaWithRGB(int32_t i) const { return Slot(i).Properties.ModulateAlphaWithRGB; }
bool TLumaGRIDObjectLoadObjectCommand::GetAlphaZeroIfNeighborPixelZero(int32_t i) const {
  return Slot(i).Properties.AlphaZeroIfNeighborPixelZero;
}
bool TLumaGRIDObjectLoadObjectCommand::GetVideoPlayback(int32_t i) const { return Slot(i).VideoPlayback; }
bool TLumaGRIDObjectLoadObjectCommand::GetRendertarget(int32_t i) const { return Slot(i).Rendertarget; }
bool TLumaGRIDObjectLoadObjectCommand::GetUseTextureCompression(int32_t i) const { return Slot(i).UseTextureCompression; }
int32_t TLumaGRIDObjectLoadObjectCommand::GetRenderTargetTextureFormat(int32_t i) const {
  return Slot(i).RenderTarget_TextureFormat;
}
int32_t TLumaGRIDObjectLoadObjectCommand::GetRenderTargetMotionBlurTextureFormat(int32_t i) const {
  return Slot(i).RenderTarget_MotionBlurTextureFormat;
}
int32_t TLumaGRIDObjectLoadObjectCommand::GetRenderTargetDepthBufferFormat(int32_t i) const {
  return Slot(i).RenderTarget_DepthBufferFormat;
}

// Stores the name and asks for a new file watch only if the name really changed. The picture
// itself is not fetched before UpdateImageFiles() runs.
void TLumaGRIDObjectLoadObjectCommand::SetImageFileName(int32_t index, const std::string& name) {
  TLumaGRIDObjectLoadObject_ImageSlot* slot = SlotAt(index);
  if (!slot || SameTextLocked(slot->Properties.FileName, name)) return;
  slot->Properties.FileName = name;
  RequestFileWatch();
}
void TLumaGRIDObjectLoadObjectCommand::SetAlphaFileName(int32_t index, const std::string& name) {
  if (auto* slot = SlotAt(index)) slot->Properties.AlphaFileName = name;
}
void TLumaGRIDObjectLoadObjectCommand::SetTextureSize(int32_t index, int32_t value) {
  if (auto* slot = SlotAt(index)) slot->TextureSize = std::clamp(value, 0, 13);
}
void TLumaGRIDObjectLoadObjectCommand::SetMipmapCount(int32_t index, int32_t value) {
  if (auto* slot = SlotAt(index)) slot->MipmapCount = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetAspectRatioType(int32_t index, uint8_t value) {
  if (auto* slot = SlotAt(index)) slot->AspectRatioType = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetAspectRatio(int32_t index, float value) {
  if (auto* slot = SlotAt(index)) slot->AspectRatio = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetAlphaCalcMethod(int32_t index, int64_t value) {
  // The value is clamped as 64 bits before it is narrowed: 300 becomes 12, where a bare cast would
  // give 44, and -1 becomes 0 instead of 255.
  if (auto* slot = SlotAt(index)) slot->Properties.AlphaCalcMethod = uint8_t(std::clamp<int64_t>(value, 0, 12));
}
void TLumaGRIDObjectLoadObjectCommand::SetModulateAlphaWithRGB(int32_t index, bool value) {
  if (auto* slot = SlotAt(index)) slot->Properties.ModulateAlphaWithRGB = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetAlphaZeroIfNeighborPixelZero(int32_t index, bool value) {
  if (auto* slot = SlotAt(index)) slot->Properties.AlphaZeroIfNeighborPixelZero = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetRendertarget(int32_t index, bool value) {
  if (auto* slot = SlotAt(index)) slot->Rendertarget = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetUseTextureCompression(int32_t index, bool value) {
  if (auto* slot = SlotAt(index)) slot->UseTextureCompression = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetRenderTargetTextureFormat(int32_t index, int32_t value) {
  if (auto* slot = SlotAt(index)) slot->RenderTarget_TextureFormat = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetRenderTargetMotionBlurTextureFormat(int32_t index, int32_t value) {
  if (auto* slot = SlotAt(index)) slot->RenderTarget_MotionBlurTextureFormat = value;
}
void TLumaGRIDObjectLoadObjectCommand::SetRenderTargetDepthBufferFormat(int32_t index, int32_t value) {
  if (auto* slot = SlotAt(index)) slot->RenderTarget_DepthBufferFormat = value;
}

// This method and SetStreamVideo() call each other. The slot's flag is stored before the call, so
// SetStreamVideo(true) finds a playing slot and does not call back; the early return for an
// unchanged value also ends the exchange.
void TLumaGRIDObjectLoadObjectCommand::SetVideoPlayback(int32_t index, bool value) {
  TLumaGRIDObjectLoadObject_ImageSlot* slot = SlotAt(index);
  if (!slot || slot->VideoPlayback == value) return;
  slot->VideoPlayback = value;
  // A slot shows either video or a picture, so turning video on drops the picture's name. Turning
  // it off does not bring the name back.
  if (value) SetImageFileName(index, "");
  bool any = false;
  for (const auto& s : slots_) any = any || s.VideoPlayback;
  // When the last playing slot is turned off, the media's video stream is deselected as well.
  SetStreamVideo(any);
}

// ---------------------------------------------------------------------------------------
// Content

bool TLumaGRIDObjectLoadObjectCommand::HasDrawableContent() const {
  // Only the command's own content counts: a playing video or a picture name in some slot. A
  // connected object or a lone alpha file does not make it drawable.
  if (!drawObject_) return false;
  for (const auto& slot : slots_)
    if (slot.VideoPlayback || !slot.Properties.FileName.empty()) return true;
  return false;
}

// Switching drawing off also stops video in every slot; switching it on again does not restore
// that.
void TLumaGRIDObjectLoadObjectCommand::SetDrawObject(bool value) {
  drawObject_ = value;
  if (!value) SetStreamVideo(false);
}

// A stream index of -1 means that no stream is selected. The media pointer is tested too, because
// Delete() sets it to nullptr.
bool TLumaGRIDObjectLoadObjectCommand::HasVideoStream() const {
  return !IsDeleted() && media_ && media_->GetVideoStreamIndex() >= 0;
}
bool TLumaGRIDObjectLoadObjectCommand::HasAudioStream() const {
  return !IsDeleted() && media_ && media_->GetAudioStreamIndex() >= 0;
}

// Turning video on keeps a stream that is already selected and otherwise takes stream 0. If no
// slot plays yet, slot 0 is made to play, which also clears its picture name. Turning it off
// clears the flag in all slots, so stream and slots agree.
void TLumaGRIDObjectLoadObjectCommand::SetStreamVideo(bool value) {
  if (media_) {
    if (value) {
      if (media_->GetVideoStreamIndex() < 0) media_->SetVideoStreamIndex(0);
      bool any = false;
      for (const auto& s : slots_) any = any || s.VideoPlayback;
      if (!any) SetVideoPlayback(0, true);
    } else {
      media_->SetVideoStreamIndex(-1);
      for (auto& s : slots_) s.VideoPlayback = false;
    }
  }
  SetRecalcNeeded(true);
}

// An audio stream already selected, say 2, stays selected when true is set again. After switching
// off and on the choice is lost and stream 0 is used.
void TLumaGRIDObjectLoadObjectCommand::SetStreamAudio(bool value) {
  if (media_) {
    if (!value)
      media_->SetAudioStreamIndex(-1);
    else if (media_->GetAudioStreamIndex() < 0)
      media_->SetAudioStreamIndex(0);
  }
  SetRecalcNeeded(true);
}

// The index is relative to this command's address: from address 5, the object at 8 has index 3.
// The device hook is called only on a real change, and a deleted command keeps its old index.
void TLumaGRIDObjectLoadObjectCommand::SetIndexConnectedObject(int32_t value) {
  if (IsDeleted() || value == indexConnectedObject_) return;
  indexConnectedObject_ = value;
  if (gDeviceHooks.ObjectDeviceChanged) gDeviceHooks.ObjectDeviceChanged(Address());
}

void TLumaGRIDObjectLoadObjectCommand::SetImageWorldAspectRatio(double value) {
  // Written as a negated range test so that NaN, for which every comparison is false, also falls
  // back to the project's ratio.
  if (!(value >= 0.001 && value <= 1000.0)) {
    const double project = gNewImageDefaults.ProjectAspectRatio;
    value = project != 0.0 ? project : 1.0;
  }
  imageWorldAspectRatio_ = float(value);
}

std::string TLumaGRIDObjectLoadObjectCommand::GetLoadOnHeadsString() const {
  std::string text;
  for (size_t i = 0; i < loadOnHeads_.size(); ++i) {
    if (i) text += ",";
    text += std::to_string(loadOnHeads_[i]);
  }
  return text;
}

// Every character that is not a digit separates numbers, and a head named twice is kept once, in
// the order of first appearance: "3; 12,3" gives 3 and 12. A minus sign is a separator too, so
// "-2" is read as 2.
void TLumaGRIDObjectLoadObjectCommand::SetLoadOnHeadsString(const std::string& text) {
  std::vector<int32_t> heads;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::string digits = text.substr(i, end - i);
    i = end;
    // A run too long for a head number is skipped.
    if (digits.size() > 9) continue;
    // At most nine digits are left here, so the largest value is 999999999. It fits into 32 bits
    // and std::stoi cannot throw for range.
    const int32_t head = std::stoi(digits);
    if (std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
  }
  loadOnHeads_ = std::move(heads);
}

void TLumaGRIDObjectLoadObjectCommand::SetImageForm(int64_t value) { imageForm_ = uint8_t(std::clamp<int64_t>(value, 0, 23)); }

void TLumaGRIDObjectLoadObjectCommand::SetZImageFile(const std::string& name) {
  if (SameTextLocked(zImageFile_, name)) return;
  zImageFile_ = name;
  RequestFileWatch();
}

void TLumaGRIDObjectLoadObjectCommand::SetNumSubQuadratsPerTextureX(int64_t value) {
  // Zero is allowed and makes the vertex estimate 0. Clamping happens before the cast, so a large
  // 64-bit input ends at 100000 instead of wrapping.
  subQuadsX_ = int32_t(std::clamp<int64_t>(value, 0, 100000));
}
void TLumaGRIDObjectLoadObjectCommand::SetNumSubQuadratsPerTextureY(int64_t value) {
  subQuadsY_ = int32_t(std::clamp<int64_t>(value, 0, 100000));
}

uint8_t TLumaGRIDObjectLoadObjectCommand::GetThreeDeeModelTexCalcOp(int32_t stage) const {
  return stage >= 0 && stage < 3 ? modelTexCalcOp_[size_t(stage)] : 0;
}
void TLumaGRIDObjectLoadObjectCommand::SetThreeDeeModelTexCalcOp(int32_t stage, uint8_t value) {
  if (stage >= 0 && stage < 3) modelTexCalcOp_[size_t(stage)] = value;
}
bool TLumaGRIDObjectLoadObjectCommand::GetThreeDeeModelAutoCorrectTexCoords(int32_t stage) const {
  return stage >= 0 && stage < 3 && modelAutoCorrect_[size_t(stage)];
}
void TLumaGRIDObjectLoadObjectCommand::SetThreeDeeModelAutoCorrectTexCoords(int32_t stage, bool value) {
  if (stage >= 0 && stage < 3) modelAutoCorrect_[size_t(stage)] = value;
}

// Reading must return a reference to something, so a bad entry gives the first or last assignment;
// -1 reads entry 0. Writing with a bad entry changes nothing.
const TLumaGRIDShaderAssignment& TLumaGRIDObjectLoadObjectCommand::ShaderAssignment(int32_t entry) const {
  return shaderAssignments_[size_t(std::clamp(entry, 0, LumaGRIDShaderAssignmentCount - 1))];
}
void TLumaGRIDObjectLoadObjectCommand::SetShaderAssignment(int32_t entry, const TLumaGRIDShaderAssignment& assignment) {
  if (entry >= 0 && entry < LumaGRIDShaderAssignmentCount) shaderAssignments_[size_t(entry)] = assignment;
}

bool TLumaGRIDObjectLoadObjectCommand::AddUsedFiles(std::vector<std::string>& fileNames) {
  TLumaGRIDCustomLoadObjectCommand::AddUsedFiles(fileNames);
  // Counted after the base class has added its files, so the result tells only whether this class
  // added some. Duplicates are not removed from the list.
  const size_t before = fileNames.size();
  if (media_ && media_->GetSourceType() == 0 && !media_->GetSourceName().empty())
    fileNames.push_back(media_->GetSourceName());
  for (const auto& slot : slots_) {
    if (!slot.Properties.FileName.empty()) fileNames.push_back(slot.Properties.FileName);
    if (!slot.Properties.AlphaFileName.empty()) fileNames.push_back(slot.Properties.AlphaFileName);
  }
  for (const std::string* name : {&zImageFile_, &modelFile_, &shaderFile_})
    if (!name->empty()) fileNames.push_back(*name);
  return fileNames.size() > before;
}

bool TLumaGRIDObjectLoadObjectCommand::UsesFile(const std::string& fileName) {
  if (SameTextLocked(fileName, zImageFile_) || SameTextLocked(fileName, modelFile_) ||
      (!CurveFileName().empty() && SameTextLocked(fileName, CurveFileName())))
    return true;
  for (const auto& slot : slots_)
    if (SameTextLocked(fileName, slot.Properties.FileName) || SameTextLocked(fileName, slot.Properties.AlphaFileName))
      return !fileName.empty();
  return false;
}

// ---------------------------------------------------------------------------------------
// Times

void TLumaGRIDObjectLoadObjectCommand::RecomputeLoadTime() {
  // Has to run after each change of the start or the effective preload: start 5000 with preload
  // 1500 gives load time 3500. The relaxed atomics give other threads whole values, but no order
  // between the separate fields.
  loadTime_.store(StartTime() - effPreloadTime_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// This getter and the four below call EnsureEndTime() before they read. Code that needs the value
// exactly as it stands, such as UpdateDuration(), reads the atomic directly.
int64_t TLumaGRIDObjectLoadObjectCommand::GetEffectivePreloadTime() {
  EnsureEndTime();
  return effPreloadTime_.load(std::memory_order_relaxed);
}
int64_t TLumaGRIDObjectLoadObjectCommand::GetEffectiveFadeInArea() {
  EnsureEndTime();
  return effFadeInArea_.load(std::memory_order_relaxed);
}
int64_t TLumaGRIDObjectLoadObjectCommand::GetEffectiveFadeOutArea() {
  EnsureEndTime();
  return effFadeOutArea_.load(std::memory_order_relaxed);
}
int64_t TLumaGRIDObjectLoadObjectCommand::GetFadeInEndTime() {
  EnsureEndTime();
  return fadeInEndTime_.load(std::memory_order_relaxed);
}
int64_t TLumaGRIDObjectLoadObjectCommand::GetFadeOutStartTime() {
  EnsureEndTime();
  return fadeOutStartTime_.load(std::memory_order_relaxed);
}

// Sets the wish. It is cut to the start time, so that loading need not begin before time 0: with
// start 5000 a wish of 8000 becomes 5000. The effective value is first set to the full wish, and
// UpdateDuration() may shorten it again for the neighbours.
void TLumaGRIDObjectLoadObjectCommand::SetPreloadTime(int64_t value) {
  if (value < LumaGRIDMinPreloadTime)
    value = LumaGRIDMinPreloadTime;
  else if (value > StartTime())
    value = StartTime();
  if (value == preloadTime_) return;
  preloadTime_ = value;
  effPreloadTime_.store(value, std::memory_order_relaxed);
  RecomputeLoadTime();
  SetRecalcNeeded(true);
  Changed();
}

// Changes only the value in force, between the minimum and the wish: with a wish of 4000, room of
// 2500 gives 2500 and room of 6000 gives 4000. Changed() is not called, since the stored wish
// stays as it was.
void TLumaGRIDObjectLoadObjectCommand::SetEffectivePreloadTime(int64_t value) {
  if (value < LumaGRIDMinPreloadTime)
    value = LumaGRIDMinPreloadTime;
  else if (value > preloadTime_)
    value = preloadTime_;
  if (value == effPreloadTime_.load(std::memory_order_relaxed)) return;
  effPreloadTime_.store(value, std::memory_order_relaxed);
  RecomputeLoadTime();
  SetRecalcNeeded(true);
}

// Stores the wish and puts it in force unreduced; RecalculateFadeAreas() shrinks the effective
// values when both fades together exceed the duration.
void TLumaGRIDObjectLoadObjectCommand::SetFadeInArea(int64_t value) {
  value = std::max<int64_t>(0, value);
  if (value == fadeInArea_) return;
  fadeInArea_ = value;
  effFadeInArea_.store(value, std::memory_order_relaxed);
  SetRecalcNeeded(true);
  Changed();
}

void TLumaGRIDObjectLoadObjectCommand::SetFadeOutArea(int64_t value) {
  value = std::max<int64_t>(0, value);
  if (value == fadeOutArea_) return;
  fadeOutArea_ = value;
  effFadeOutArea_.store(value, std::memory_order_relaxed);
  SetRecalcNeeded(true);
  Changed();
}

// Limits the fade-in to what the effective fade-out leaves free. With duration 1000 and fade-out
// 300, a wish of 900 becomes 700. Should the remaining room be negative, SetFadeInArea() raises it
// to 0.
void TLumaGRIDObjectLoadObjectCommand::SetFadeInAreaLimited(int64_t value) {
  if (value < 0) return SetFadeInArea(0);
  SetFadeInArea(std::min(value, Duration() - GetEffectiveFadeOutArea()));
}

void TLumaGRIDObjectLoadObjectCommand::SetFadeOutAreaLimited(int64_t value) {
  if (value < 0) return SetFadeOutArea(0);
  SetFadeOutArea(std::min(value, Duration() - GetEffectiveFadeInArea()));
}

void TLumaGRIDObjectLoadObjectCommand::SetStartTime(int64_t time) {
  // Start and preload are noted before the base call, because only a comparison afterwards shows
  // whether it accepted the new time or changed the preload.
  const int64_t start = StartTime();
  const int64_t preload = effPreloadTime_.load(std::memory_order_relaxed);
  TLumaGRIDCustomLoadObjectCommand::SetStartTime(time);
  RecomputeLoadTime();
  if (StartTime() != start || effPreloadTime_.load(std::memory_order_relaxed) != preload) SetRecalcNeeded(true);
  CommitMediaPositions();
}

void TLumaGRIDObjectLoadObjectCommand::SetDuration(int64_t duration) {
  const int64_t old = Duration();
  TLumaGRIDCustomLoadObjectCommand::SetDuration(duration);
  if (Duration() != old) SetRecalcNeeded(true);
  // Written to the media after the base class has settled the duration, which need not be the one
  // asked for.
  CommitMediaPositions();
}

bool TLumaGRIDObjectLoadObjectCommand::MoveToTime(int64_t time) {
  const bool moved = TLumaGRIDCustomLoadObjectCommand::MoveToTime(time);
  CommitMediaPositions();
  return moved;
}

bool TLumaGRIDObjectLoadObjectCommand::ResizeDuration(int64_t duration) {
  const bool resized = TLumaGRIDCustomLoadObjectCommand::ResizeDuration(duration);
  UpdateNextDuration();
  CommitMediaPositions();
  return resized;
}

// Shrinks both fades in proportion when they do not fit. With duration 1000 and wishes of 900 and
// 600 the ratios are 0.6 and 0.4, so 600 and 400 take effect. The wishes stay untouched, so a
// longer duration brings the full fades back. The result tells whether an effective value changed.
bool TLumaGRIDObjectLoadObjectCommand::RecalculateFadeAreas() {
  const int64_t duration = Duration();
  const int64_t sum = fadeInArea_ + fadeOutArea_;
  int64_t fadeIn = fadeInArea_, fadeOut = fadeOutArea_;
  if (sum > 0 && sum > duration) {
    // Single precision, as stored files of this system were computed.
    const float inRatio = float(fadeInArea_) / float(sum);
    const float outRatio = float(fadeOutArea_) / float(sum);
    fadeIn = int64_t(double(duration) * double(inRatio));
    fadeOut = int64_t(double(duration) * double(outRatio));
  }
  // The two exchanges stand in separate statements because both must run; joined by || the second
  // would be skipped once the first reports a change.
  const bool inChanged = fadeIn != effFadeInArea_.exchange(fadeIn, std::memory_order_relaxed);
  const bool outChanged = fadeOut != effFadeOutArea_.exchange(fadeOut, std::memory_order_relaxed);
  const bool changed = inChanged || outChanged;
  fadeInEndTime_.store(StartTime() + fadeIn, std::memory_order_relaxed);
  fadeOutStartTime_.store(StartTime() + duration - fadeOut, std::memory_order_relaxed);
  return changed;
}

// The load time is renewed on every call, the fade areas only if the base class reports an update.
bool TLumaGRIDObjectLoadObjectCommand::UpdateEndTime() {
  const bool updated = TLumaGRIDCustomLoadObjectCommand::UpdateEndTime();
  RecomputeLoadTime();
  if (updated) RecalculateFadeAreas();
  return updated;
}

// Keeps the load time and the fade marks as they are before scaling. ApplyScaler() maps these
// stored times, not the current ones, which would already be shifted while it works.
void TLumaGRIDObjectLoadObjectCommand::StoreScalerData() {
  TLumaGRIDCustomLoadObjectCommand::StoreScalerData();
  scalerLoadTime_ = GetStartTime();
  scalerFadeInEnd_ = GetFadeInEndTime();
  scalerFadeOutStart_ = GetFadeOutStartTime();
}

// Works in two modes. Before the apply pass each mark is handed to the store with its mapped and
// original time; in the apply pass the command itself is changed. The order start, end, fades
// matters there, because durations and fade areas are measured from the start already moved.
void TLumaGRIDObjectLoadObjectCommand::ApplyScaler() {
  TCommandListmanager* store = Store();
  const TCommandScalerData* data = ScalerData();
  if (!store || !data || !store->Scaler().Valid) return;
  bool scaleStart = true, scaleEnd = true;
  GetScalerEdges(scaleStart, scaleEnd);
  const bool follows = Descriptor().FollowsScaler();
  const bool apply = store->ScalerPass() >= ScalerPassApply;
  bool outside = false;
  auto mapped = [&](int64_t time) { return store->ScaleTime(follows, outside, time); };
  auto handOn = [&](int64_t time, int64_t orig, int64_t minTime, int64_t maxTime) {
    store->ApplyScalerToCommand(this, outside, time, orig, 0, minTime, maxTime);
  };
  const int64_t start = mapped(data->OrigStart);
  if (scaleStart) {
    if (apply) {
      MoveToTime(start);
    } else {
      handOn(mapped(scalerLoadTime_), scalerLoadTime_, -1, -1);
      handOn(start, data->OrigStart, -1, -1);
    }
  }
  if (HasNoDuration() || store->ScaleStartOnly()) return;
  const int64_t end = mapped(data->OrigEnd);
  if (scaleEnd) {
    // Measured from the moved start. If the mapping doubles all times, a command from 1000 to 3000
    // moves to 2000 and gets 6000 - 2000 = 4000.
    if (apply)
      ResizeDuration(end - StartTime());
    else
      handOn(end, data->OrigEnd, -1, -1);
  } else if (apply) {
    // Only the start is scaled here, so the end must stay in place: with 1000 to 3000 and the
    // start moved to 1500, the duration becomes 1500.
    ResizeDuration(data->OrigEnd - StartTime());
  }
  if (scaleStart) {
    // The mark is mapped as a time and turned back into a length. With doubled times, a fade-in
    // ending at 1400 in a command from 1000 ends at 2800, and 2800 - 2000 gives an area of 800.
    // Before the apply pass it is handed on only if the end is not scaled, bounded by the start
    // and the fade-out mark.
    const int64_t fadeInEnd = mapped(scalerFadeInEnd_);
    if (apply)
      SetFadeInArea(fadeInEnd - StartTime());
    else if (!scaleEnd)
      handOn(fadeInEnd, scalerFadeInEnd_, std::max<int64_t>(0, start), scalerFadeOutStart_ - 1);
  }
  if (scaleEnd) {
    // The mirror image of the fade-in: the area runs from the mapped mark to the new end, so start
    // and duration must be final by now.
    const int64_t fadeOutStart = mapped(scalerFadeOutStart_);
    if (apply)
      SetFadeOutArea(StartTime() + Duration() - fadeOutStart);
    else if (!scaleStart)
      handOn(fadeOutStart, scalerFadeOutStart_, scalerFadeInEnd_ + 1, std::max<int64_t>(0, end));
  }
}

// Gives the media its load, start and end position in milliseconds. Nothing is written without a
// selected stream or when BeginWrite() refuses, so the media keeps its former positions then. The
// times are brought up to date before the write begins.
void TLumaGRIDObjectLoadObjectCommand::CommitMediaPositions() {
  if (!media_ || !(HasVideoStream() || HasAudioStream())) return;
  EnsureEndTime();
  if (!media_->BeginWrite()) return;
  media_->SetLoadPosMS(RefTimeToMS(GetStartTime()));
  media_->SetStartPosMS(RefTimeToMS(StartTime()));
  media_->SetEndPosMS(RefTimeToMS(StartTime() + Duration()));
  media_->EndWrite();
}

// Shares out the time between this command and its two neighbours. The next command's preload is
// fitted to this one's end, then the base class does its part, then an overlap with the previous
// command is settled. While the store has updates switched off, only the base part runs.
bool TLumaGRIDObjectLoadObjectCommand::UpdateDuration() {
  TCommandListmanager* store = Store();
  TCommandStoreAccess access(store, false);
  if (store && !access) return false;
  if (store && !store->UpdatesEnabled()) return TLumaGRIDCustomLoadObjectCommand::UpdateDuration();
  const int64_t preloadBefore = effPreloadTime_.load(std::memory_order_relaxed);
  // If this command ends at 6000 and the next starts at 7000 with a wish of 2500, the next gets
  // 1000. The test for an already shortened preload lets it grow back: if this one later ends at
  // 4000, the gap of 3000 restores the full 2500.
  const int64_t end = StartTime() + Duration();
  // Two load-object commands of one address share one object device: the next object is
  // not loaded while this one is still shown.
  if (auto* next = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(GetNeighbour(1)))
    if (next->StartTime() - next->preloadTime_ < end ||
        next->effPreloadTime_.load(std::memory_order_relaxed) < next->preloadTime_)
      next->SetEffectivePreloadTime(next->StartTime() - end);
  bool result = TLumaGRIDCustomLoadObjectCommand::UpdateDuration();
  auto* previous = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(GetNeighbour(-1));
  // The previous command gives way only as far as the minimum preload demands. With starts at 0
  // and 5000 and a minimum of, say, 100, a requested duration of 5000 is cut to 4900 and the
  // preload is 100. A requested 4000 stays whole, and the preload takes the gap of 1000.
  if (previous && StartTime() - preloadTime_ < previous->StartTime() + previous->Duration()) {
    SetEffectivePreloadTime(LumaGRIDMinPreloadTime);
    const int64_t duration = std::min(StartTime() - effPreloadTime_.load(std::memory_order_relaxed) - previous->StartTime(),
                                      previous->RequestedDuration());
    // The requested start and duration are passed on unchanged, so the previous command still
    // knows its full length when it is fitted again.
    previous->SetTimesAsRead(previous->RequestedStart(), previous->StartTime(), previous->RequestedDuration(),
                             std::max<int64_t>(0, duration));
    previous->SetRecalcNeeded(true);
    previous->InvalidateArea();
    SetEffectivePreloadTime(StartTime() - (previous->StartTime() + previous->Duration()));
    result = true;
  } else {
    // Nothing stands in the way, so a preload shortened earlier gets its full wish back.
    SetEffectivePreloadTime(preloadTime_);
  }
  RecomputeLoadTime();
  if (result || effPreloadTime_.load(std::memory_order_relaxed) != preloadBefore || RecalculateFadeAreas())
    InvalidateArea();
  return result;
}

// Limits how far the start may move right, after the base class has limited the delta itself. At
// least one unit stays between the fades: with duration 1000 and fades of 200 and 300 the room is
// 499, so a delta of 800 becomes 499. Single mode lifts this limit.
int64_t TLumaGRIDObjectLoadObjectCommand::ApplyStartDelta(int64_t& delta) {
  TLumaGRIDCustomLoadObjectCommand::ApplyStartDelta(delta);
  const bool single = Store() && Store()->Host().IsSingleModeActive();
  if (!single) {
    const int64_t room = Duration() - GetEffectiveFadeOutArea() - GetEffectiveFadeInArea() - 1;
    if (delta > room) delta = room;
  }
  return StartTime() + delta;
}

// The counterpart for the right edge: with duration 1000 and fades of 200 and 300 the least delta
// is -499, so the duration cannot fall below 501.
int64_t TLumaGRIDObjectLoadObjectCommand::ApplyDurationDelta(int64_t& delta) {
  TLumaGRIDCustomLoadObjectCommand::ApplyDurationDelta(delta);
  const bool single = Store() && Store()->Host().IsSingleModeActive();
  if (!single) {
    const int64_t least = GetEffectiveFadeInArea() + GetEffectiveFadeOutArea() - Duration() + 1;
    if (delta < least) delta = least;
  }
  return Duration() + delta;
}

int64_t TLumaGRIDObjectLoadObjectCommand::GetSnapTime(int64_t& bestDistance, int64_t time, int64_t currentBest,
                                                      int64_t rangeStart, int64_t rangeEnd) {
  // Each further mark competes with the best one so far through bestDistance and best. Fade marks
  // that coincide with the start or end are left out, as they would add no new time.
  int64_t best = TLumaGRIDCustomLoadObjectCommand::GetSnapTime(bestDistance, time, currentBest, rangeStart, rangeEnd);
  if (GetEffectivePreloadTime() > 0)
    best = PickNearerSnapTime(bestDistance, time, StartTime() - LumaGRIDPreloadSnapMark, best, rangeStart, rangeEnd);
  if (GetFadeInEndTime() != StartTime())
    best = PickNearerSnapTime(bestDistance, time, GetFadeInEndTime(), best, rangeStart, rangeEnd);
  if (GetFadeOutStartTime() != GetEndTime())
    best = PickNearerSnapTime(bestDistance, time, GetFadeOutStartTime(), best, rangeStart, rangeEnd);
  return best;
}

// ---------------------------------------------------------------------------------------
// References

void TLumaGRIDObjectLoadObjectCommand::ResolveReferences() {
  TLumaGRIDCustomLoadObjectCommand::ResolveReferences();
  // Cleared before the search, so a failed lookup leaves nullptr and no pointer from an earlier
  // resolve.
  connectedCommand_ = nullptr;
  if (indexConnectedObject_ == 0 || indexConnectedObject_ == LumaGRIDNotConnected) return;
  TLumaGRIDObjectLoadObjectCommand* found = nullptr;
  if (FindLoadObjectCommand(found, Address() + indexConnectedObject_, false, false, 0, 0, nullptr))
    connectedCommand_ = found;
}

void TLumaGRIDObjectLoadObjectCommand::UpdateReferences(int32_t addressDelta) {
  TLumaGRIDCustomLoadObjectCommand::UpdateReferences(addressDelta);
  // A resolved pointer is the surest source for the new index: if this command now stands at 6 and
  // its target at 7, the index becomes 1. The pointer is used up by this and stays nullptr until
  // ResolveReferences() runs again.
  TLumaGRIDObjectLoadObjectCommand* kept = connectedCommand_;
  connectedCommand_ = nullptr;
  if (kept) {
    SetIndexConnectedObject(kept->Address() - Address());
    return;
  }
  if (indexConnectedObject_ == 0 || indexConnectedObject_ == LumaGRIDNotConnected) return;
  TLumaGRIDObjectLoadObjectCommand* found = nullptr;
  bool moving = false;
  if (!FindLoadObjectCommand(found, Address() + indexConnectedObject_, true, false, addressDelta,
                             indexConnectedObject_, &moving))
    return;
  SetIndexConnectedObject(found->Address() - Address());
  if (moving || addressDelta == 0) return;
  // Follow a chain of connections to the object that has content of its own.
  TLumaGRIDObjectLoadObjectCommand* last = found;
  // The limit of ten steps ends the walk when connections form a ring. The index is rewritten at
  // each object with drawable content, so the furthest one reached wins.
  for (int32_t step = 0; step < 10 && last->indexConnectedObject_ != 0 &&
                         last->indexConnectedObject_ != LumaGRIDNotConnected;
       ++step) {
    TLumaGRIDObjectLoadObjectCommand* further = nullptr;
    if (!last->FindLoadObjectCommand(further, last->Address() + last->indexConnectedObject_, false, false, 0, 0,
                                     nullptr))
      break;
    if (further->HasDrawableContent()) SetIndexConnectedObject(further->Address() - Address());
    last = further;
  }
}

// ---------------------------------------------------------------------------------------
// Sub-quads and vertices

void TLumaGRIDObjectLoadObjectCommand::SetPictureSizeLookup(TPictureSizeLookup lookup) { gPictureSize.store(lookup); }

// Pictures are cut into tiles that are two pixels smaller than the texture from 8 pixels up, and 4
// pixels below that; both directions round up. Texture size 8 gives 254, so 1920 x 1080 needs 8 x
// 5 = 40 tiles. With 2 x 2 sub-quads and six vertices each that makes 960.
int32_t TLumaGRIDObjectLoadObjectCommand::EstimateVertexCount(int64_t width, int64_t height) const {
  if (width <= 0 || height <= 0) return 0;
  const int64_t size = int64_t(1) << std::clamp(slots_[0].TextureSize, 0, 13);
  const int64_t d = size >= 8 ? size - 2 : 4;
  const long double quads = (long double)((width + d - 1) / d) * (long double)((height + d - 1) / d);
  // 100000 x 100000 sub-quads overflow 32 bits many times over: the count saturates.
  return SaturatingInt32((long double)subQuadsX_ * (long double)subQuadsY_ * quads * 6.0L);
}

int32_t TLumaGRIDObjectLoadObjectCommand::EstimateVertexCount() const {
  int32_t width = 0, height = 0;
  if (HasVideoStream() && slots_[0].VideoPlayback) {
    // The selected video stream's size; nothing while its format is not known.
    int64_t w = 0, h = 0;
    if (media_->BeginRead()) {
      TKEL_MediaInformator* info = media_->GetInformator();
      const int32_t index = media_->GetVideoStreamIndex();
      // The index is checked against the stream count because the media may not know its streams
      // yet; width and height then stay 0 and so does the estimate.
      if (info && index >= 0 && index < info->GetVideoStreamCount()) {
        const TRect rect = info->GetVideoStreamInfos(index).GetVideoRect();
        w = int64_t(rect.Right) - rect.Left;
        h = int64_t(rect.Bottom) - rect.Top;
      }
      media_->EndRead();
    }
    return w > 0 && h > 0 ? EstimateVertexCount(w, h) : 0;
  }
  TPictureSizeLookup lookup = gPictureSize.load();
  if (!lookup || slots_[0].Properties.FileName.empty() || !lookup(slots_[0].Properties.FileName, width, height))
    return 0;
  const TLumaGRIDBitmapProperties& p = slots_[0].Properties;
  // Starts at 1, so a picture is never enlarged, and the stricter limit serves both sides to keep
  // the proportions. 4000 x 2000 with limits 2000 and 1500 gives 0.5 and 0.75, hence 2000 x 1000.
  // A limit of 0 does not count.
  double factor = 1.0;
  if (width > 0 && p.MaxWidth > 0) factor = std::min(factor, double(p.MaxWidth) / width);
  if (height > 0 && p.MaxHeight > 0) factor = std::min(factor, double(p.MaxHeight) / height);
  return EstimateVertexCount(std::llround(width * factor), std::llround(height * factor));
}

// Changes one count by one per round and keeps the two nearly equal: upwards 1 x 1, 2 x 1, 2 x 2,
// 3 x 2, and downwards the same way back.
bool TLumaGRIDObjectLoadObjectCommand::AdjustSubQuadsToVertexCount(int32_t target) {
  if (target <= 0) return false;
  bool changed = false;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (;;) {
    const int64_t estimate = EstimateVertexCount();
    const int64_t distance = std::llabs(estimate - target);
    // Each round must come closer than the one before. This also ends the loop when the estimate
    // cannot move, as with an unknown picture size, where it stays 0.
    if (estimate == target || distance >= bestDistance) break;
    bestDistance = distance;
    changed = true;
    if (estimate < target) {
      if (subQuadsY_ < subQuadsX_)
        SetNumSubQuadratsPerTextureY(subQuadsY_ + 1);
      else
        SetNumSubQuadratsPerTextureX(subQuadsX_ + 1);
    } else {
      if (subQuadsX_ <= 1 && subQuadsY_ <= 1) break;
      if (subQuadsY_ < subQuadsX_)
        SetNumSubQuadratsPerTextureX(std::max(1, subQuadsX_ - 1));
      else
        SetNumSubQuadratsPerTextureY(std::max(1, subQuadsY_ - 1));
    }
  }
  return changed;
}

// Adapts the counts to a new size: 4 becomes 8 when the size goes from 256 to 512. A count above 0
// does not fall below 1, while 0 stays 0. An old size of 0 or less leaves both as they are and
// avoids the division.
void TLumaGRIDObjectLoadObjectCommand::ScaleSubQuads(int32_t& x, int32_t& y, int64_t newSize, int64_t oldSize) {
  if (oldSize <= 0) return;
  const double factor = double(newSize) / double(oldSize);
  for (int32_t* count : {&x, &y}) {
    if (*count <= 0) continue;
    *count = int32_t(std::clamp<long long>(std::llround(*count * factor), 1, 100000));
  }
}

// ---------------------------------------------------------------------------------------
// Shared resources

void TLumaGRIDObjectLoadObjectCommand::SetTextureFormatLookup(TTextureFormatLookup lookup) { gTextureFormat.store(lookup); }

TImageDatei* TLumaGRIDObjectLoadObjectCommand::GetImageFileObject(int32_t index) const {
  return index >= 0 && index < ImageSlotCount ? imageFiles_[size_t(index)] : nullptr;
}

void TLumaGRIDObjectLoadObjectCommand::ReleaseImageFiles() {
  // The scan frees what no command uses any more; an undo step that brings the command
  // back finds its pictures still prepared.
  for (TImageDatei*& file : imageFiles_)
    if (file) {
      // The pointer is cleared right after the user is removed, so a further call, as from the
      // destructor after Delete(), does nothing.
      file->RemoveUser(this);
      file = nullptr;
    }
  if (zImage_) {
    zImage_->RemoveUser(this);
    zImage_ = nullptr;
  }
}

// No reload is forced, so the device is asked to reload only if refreshing a picture reports a
// change.
void TLumaGRIDObjectLoadObjectCommand::ReloadMedia() {
  TLumaGRIDCustomLoadObjectCommand::ReloadMedia();
  UpdateImageFiles(false, false);
}

void TLumaGRIDObjectLoadObjectCommand::UpdateImageFiles(bool forceReload, bool notifyDevice) {
  if (IsDeleted()) return;
  bool changed = false;
  {
    // The store access lasts only for this block and is given back before the object device is
    // notified below. Without access nothing is changed.
    TCommandStoreAccess access(Store(), false);
    if (Store() && !access) return;
    // A command that draws another object needs no pictures of its own, so those it holds are
    // given up.
    if (DrawsConnectedObject()) {
      ReleaseImageFiles();
    } else {
      TGlobalImageDateiManager* registry = GlobalImageDateiManager.get();
      auto acquire = [&](TLumaGRIDBitmapProperties& request, TImageDatei*& held) {
        // The old image is given up before the new one is requested. Without a registry the
        // pointer ends as nullptr, so no image without this command as its user is kept.
        if (held) held->RemoveUser(this);
        held = registry ? registry->GetImageFile(request, true, this) : nullptr;
        if (!held) return;
        if (const auto& bitmap = held->Bitmap()) {
          bitmap->SetFileNames(request.FileName, request.AlphaFileName);
          if (forceReload) bitmap->MarkForReload();
          if (bitmap->Refresh()) changed = true;
        }
      };
      TTextureFormatLookup format = gTextureFormat.load();
      for (int32_t i = 0; i < ImageSlotCount; ++i) {
        TLumaGRIDObjectLoadObject_ImageSlot& slot = slots_[size_t(i)];
        const int32_t pixels = 1 << std::clamp(slot.TextureSize, 0, 13);
        // Slots above 0 are limited to a square of the texture size, such as 1024 for size 10.
        // Slot 0 follows the command's own image limits, except as a render target that must be
        // square.
        if (i > 0) {
          slot.Properties.MaxWidth = slot.Properties.MaxHeight = pixels;
          slot.Properties.NoBorder = 1;
        } else {
          slot.Properties.MaxWidth = maxImageWidth_;
          slot.Properties.MaxHeight = maxImageHeight_;
          if (slot.Rendertarget) {
            slot.Properties.NoBorder = 1;
            if (!imageRendertargetNonSquare_) slot.Properties.MaxWidth = slot.Properties.MaxHeight = pixels;
          }
        }
        slot.Properties.TextureFormat =
            format ? format(slot.Properties.AlphaCalcMethod, slot.UseTextureCompression) : kFormatA8R8G8B8;
        // A playing slot holds no picture. For a media source of type 0 the file is searched, and
        // the name is set only if the search succeeds with a different path.
        if (slot.VideoPlayback) {
          if (imageFiles_[size_t(i)]) {
            imageFiles_[size_t(i)]->RemoveUser(this);
            imageFiles_[size_t(i)] = nullptr;
          }
          if (media_ && media_->GetSourceType() == 0 && SearchPathManager) {
            std::string source = media_->GetSourceName();
            if (!source.empty() && SearchPathManager->FindFile(source, false, false, false, false) &&
                source != media_->GetSourceName())
              media_->SetSourceName(source);
          }
          continue;
        }
        acquire(slot.Properties, imageFiles_[size_t(i)]);
      }
      TLumaGRIDBitmapProperties z;
      z.FileName = zImageFile_;
      z.MaxWidth = z.MaxHeight = 65535;
      z.AlphaCalcMethod = 0;
      z.TextureFormat = kFormatA8R8G8B8;
      acquire(z, zImage_);
      // The request goes to acquire by reference, and the name it holds afterwards is kept, but
      // only if an image was obtained.
      if (zImage_) zImageFile_ = z.FileName;
    }
    if (layoutType_ == 1 && !modelFile_.empty() && FileNotFoundDLG) FileNotFoundDLG->Execute(modelFile_, false, true, true);
  }
  // While updates are switched off the pictures are renewed silently. Otherwise the device is
  // always told, and the flag says whether it must reload.
  if (Store() && Store()->UpdatesEnabled()) {
    NotifyObjectDevice(notifyDevice || changed);
    InvalidateArea();
  }
}

void TLumaGRIDObjectLoadObjectCommand::NotifyObjectDevice(bool reload) {
  if (gDeviceHooks.NotifyObjectDevice) gDeviceHooks.NotifyObjectDevice(Address(), *this, reload);
}
