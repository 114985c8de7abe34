/*
 * Decides when a render object has to load again and keeps its two value records consistent.
 * SetWantedValues stores a request, compares it with the loaded record and asks for a load when
 * they differ; Unload empties the loaded record and asks again if something is still wanted.
 * ValuesLock guards both records, while Lock guards the content and is taken before ValuesLock in
 * Unload. The drawer passes each frame on to its image: the draw status first, then PrepareDraw,
 * and Draw when that returned true.
 */
#include "renderer/KEL_D3D_Image.h"

#include <cstring>
#include <mutex>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Renderer.h"

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers that hold on to it.
const TKEL_D3D_ImageValues& EmptyImageValues() {
  static const TKEL_D3D_ImageValues empty;
  return empty;
}

namespace {

bool StageInUse(const TKEL_D3D_ImageValues& v, int i) {
  return v.StageBitmap[i] || v.VideoPlayback[i] || v.Rendertarget[i];
}

bool SameEffectTargets(const TKEL_D3D_ImageValues& a, const TKEL_D3D_ImageValues& b) {
  return a.EffectTargetOption == b.EffectTargetOption && a.ShaderRenderTarget_Format == b.ShaderRenderTarget_Format &&
         a.ShaderRenderTarget_SizeOfBackbuffer == b.ShaderRenderTarget_SizeOfBackbuffer &&
         a.ShaderRenderTarget_SizeX == b.ShaderRenderTarget_SizeX && a.ShaderRenderTarget_SizeY == b.ShaderRenderTarget_SizeY;
}

// Judged by the load comparison, not by pictures alone: a record without pictures but with
// ImageForm 2 instead of the default 3 is not empty. A media object without a video stage still
// counts as empty, because the video comparison ignores it then.
bool IsEmpty(const TKEL_D3D_ImageValues& v) {
  return SameImageLoadValues(v, EmptyImageValues(), false) && SameImageVideoValues(v, EmptyImageValues(), false);
}

}  // namespace

bool SameImageLoadValues(const TKEL_D3D_ImageValues& a, const TKEL_D3D_ImageValues& b, bool ignoreMinor) {
  if (a.LayoutType != b.LayoutType) return false;
  // Fields of a layout count only under that layout: two grid records with different font names
  // still compare equal. Testing a.LayoutType is enough, as both types are equal here.
  if (a.LayoutType == 1 &&
      (a.ThreeDeeModelLoadOwnTextures != b.ThreeDeeModelLoadOwnTextures ||
       a.ThreeDeeModelAutoScale != b.ThreeDeeModelAutoScale || a.ThreeDeeModelTexCalcOp[0] != b.ThreeDeeModelTexCalcOp[0] ||
       !SameTextLocked(a.ThreeDeeModelFile, b.ThreeDeeModelFile)))
    return false;
  if (a.LayoutType == 2 &&
      (a.SurfaceFontType != b.SurfaceFontType || a.SurfaceFontHeight != b.SurfaceFontHeight ||
       a.SurfaceFontPitch != b.SurfaceFontPitch || a.SurfaceFontStyle != b.SurfaceFontStyle ||
       !SameTextLocked(a.SurfaceFontName, b.SurfaceFontName) || !SameTextLocked(a.SurfaceFont_Text, b.SurfaceFont_Text)))
    return false;
  if (a.SourceImage != b.SourceImage) return false;
  if (a.Reserved != b.Reserved || a.ShaderRendering != b.ShaderRendering) return false;
  if (a.ShaderRendering && (!SameEffectTargets(a, b) || !SameTextLocked(a.ShaderFile, b.ShaderFile) ||
                            !SameTextLocked(a.ShaderTechniqueToUse, b.ShaderTechniqueToUse)))
    return false;
  if (a.UseThumbnailSize != b.UseThumbnailSize || a.ImageForm != b.ImageForm) return false;
  // Grid division and aspect matter only with something on stage 0. With that stage idle in both
  // records, 1 against 4 sub-quads is no difference.
  if ((StageInUse(a, 0) || StageInUse(b, 0)) &&
      (a.NumSubQuadratsPerTextureX != b.NumSubQuadratsPerTextureX ||
       a.NumSubQuadratsPerTextureY != b.NumSubQuadratsPerTextureY ||
       a.ImageWorldAspectRatio != b.ImageWorldAspectRatio || a.ImageTouchFromOutside != b.ImageTouchFromOutside))
    return false;
  if (a.ZImage != b.ZImage) return false;
  for (int i = 0; i < kImageStages; ++i) {
    if (a.StageBitmap[i] != b.StageBitmap[i] || a.Rendertarget[i] != b.Rendertarget[i] ||
        a.VideoPlayback[i] != b.VideoPlayback[i])
      return false;
    if (a.Rendertarget[i] && (a.RenderTarget_MotionBlurTextureFormat[i] != b.RenderTarget_MotionBlurTextureFormat[i] ||
                              a.RenderTarget_DepthBufferFormat[i] != b.RenderTarget_DepthBufferFormat[i]))
      return false;
    // Looking at a alone suffices, since the sources of this stage were found equal just above.
    // Settings of an idle stage are skipped: a texture size of 256 against 512 on an unused mask
    // causes no load.
    if (StageInUse(a, i)) {
      if (a.StageFormat[i] != b.StageFormat[i] || a.StageAspect[i] != b.StageAspect[i] ||
          a.StageTextureSize[i] != b.StageTextureSize[i] || a.StageMipLevels[i] != b.StageMipLevels[i])
        return false;
      if (i == 0 && (a.ImageRendertargetNonSquare != b.ImageRendertargetNonSquare ||
                     a.MaxImageWidth != b.MaxImageWidth || a.MaxImageHeight != b.MaxImageHeight))
        return false;
    }
  }
  return ignoreMinor || a.MultiheadVisibility == b.MultiheadVisibility;
}

bool SameImageVideoValues(const TKEL_D3D_ImageValues& a, const TKEL_D3D_ImageValues& b, bool ignorePositions) {
  if (a.VideoPlayback != b.VideoPlayback) return false;
  if (!a.MediaData && !b.MediaData) return true;
  // The two VideoPlayback arrays are equal by now, so no video stage in a means none in b, and
  // differing media objects don't matter. With a video stage, a media object on one side only
  // makes the records differ.
  if (!a.VideoPlayback[0] && !a.VideoPlayback[1] && !a.VideoPlayback[2]) return true;
  return a.MediaData && b.MediaData && a.MediaData->IsEqualTo(*b.MediaData, ignorePositions, false, true);
}

// ---- TKEL_D3D_Image ----

TKEL_D3D_Image::TKEL_D3D_Image(TKEL_D3D_Renderer* renderer, TKEL_Object_Drawer& drawer, int32_t id)
    : TKEL_D3D_Object(renderer, id), Drawer(drawer) {}

TKEL_D3D_Image::~TKEL_D3D_Image() {
  // Leaving the loader comes before the content is torn down. Lock has to nest, because Unload
  // takes it again inside this block.
  LeaveLoader();
  if (Lock(10000)) {
    Unload();
    // Unload has emptied the loaded record, so this call gives up the wanted media registration
    // without requesting another load.
    SetWantedValues(EmptyImageValues());
    Unlock();
  }
}

TKEL_D3D_ImageValues TKEL_D3D_Image::WantedValues() const {
  // Returns a copy made under the lock, so the caller can read the strings while another thread
  // sets new values. The pointers in the copy carry no registration of their own.
  std::lock_guard<TCriticalSectionWithSection> lock(const_cast<TCriticalSectionWithSection&>(ValuesLock));
  return FWantedValues;
}

TKEL_D3D_ImageValues TKEL_D3D_Image::LoadedValues() const {
  std::lock_guard<TCriticalSectionWithSection> lock(const_cast<TCriticalSectionWithSection&>(ValuesLock));
  return FLoadedValues;
}

void TKEL_D3D_Image::SetWantedValues(const TKEL_D3D_ImageValues& values) {
  std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
  IKEL_MediaDataObject* const old = FWantedValues.MediaData;
  if (values.MediaData != old && old) old->RemoveUser(this);
  FWantedValues = values;
  Wanted = !IsEmpty(FWantedValues);
  // A media object released already is never registered.
  if (FWantedValues.MediaData && FWantedValues.MediaData->IsReleased()) FWantedValues.MediaData = nullptr;
  // Registered only when the object changed, which keeps one AddUser per record. The loaded record
  // registers separately, so one media object can have this image as user twice.
  if (FWantedValues.MediaData && FWantedValues.MediaData != old) FWantedValues.MediaData->AddUser(this);
  // Wanted against Loaded also catches equal records whose content is not loaded.
  if (Wanted != Loaded || !SameImageLoadValues(FWantedValues, FLoadedValues, false) ||
      !SameImageVideoValues(FWantedValues, FLoadedValues, false)) {
    // Counted from the loaded generation, not from the last request: with 4 loaded, two quick
    // changes both give 5, and one load can answer both.
    RequestedGeneration = LoadedGeneration + 1;
    RequestLoad(false, 0);
    ValuesChangedTick = GetMasterTickMS();
  }
}

void TKEL_D3D_Image::SetLoadedValues(const TKEL_D3D_ImageValues& values) {
  std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
  IKEL_MediaDataObject* const old = FLoadedValues.MediaData;
  if (old) old->RemoveUser(this);
  FLoadedValues = values;
  if (FLoadedValues.MediaData && FLoadedValues.MediaData->IsReleased()) FLoadedValues.MediaData = nullptr;
  if (FLoadedValues.MediaData) FLoadedValues.MediaData->AddUser(this);
}

bool TKEL_D3D_Image::TakeBitmapRefreshFlags(const TKEL_D3D_ImageValues& values) {
  bool any = false;
  // Goes through all four pictures without stopping at the first hit; a flag left set would report
  // the same refresh again on the next call.
  for (TKEL_Bitmap* bitmap : {values.StageBitmap[0], values.StageBitmap[1], values.StageBitmap[2], values.ZImage})
    if (bitmap && bitmap->TakeRepreparedFlag()) any = true;
  return any;
}

bool TKEL_D3D_Image::HasPendingChanges() {
  std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
  return LoadedGeneration != RequestedGeneration || !SameImageLoadValues(FWantedValues, FLoadedValues, false) ||
         !SameImageVideoValues(FWantedValues, FLoadedValues, false);
}

// The lock covers just the reading of the pointer. Example for the serial test: content shared at
// serial 7 is due again once the source stands at 8.
bool TKEL_D3D_Image::NeedsLoad() {
  TKEL_D3D_Image* source = nullptr;
  {
    std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
    source = FLoadedValues.SourceImage;
  }
  // Shared content waits until its image has it.
  if (!Loaded && source && !(source->Wanted && source->Published && source->Loaded)) return false;
  // The textures of shared content are the source's: once it made or gave back its own,
  // they are taken again.
  if (Loaded && source && source->Content.ContentSerial.load() != Content.SourceContentSerial) return true;
  return TKEL_D3D_Object::NeedsLoad();
}

void TKEL_D3D_Image::ClearContent() {
  std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
  // Takes ValuesLock a second time on the same thread, so that lock must be re-entrant.
  SetWantedValues(EmptyImageValues());
  TKEL_D3D_Object::ClearContent();
}

void TKEL_D3D_Image::Unload() {
  Published = false;
  if (!Lock(1000)) return;
  // Whoever held the lock until now may have ended with PublishContent, so the flag is cleared
  // once more.
  Published = false;
  Loaded = false;
  SetLoadedValues(EmptyImageValues());
  {
    std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
    // With the generations level, HasPendingChanges below depends on the records alone: a picture
    // still wanted differs from the emptied record and is requested again, an empty wish is not.
    LoadedGeneration = RequestedGeneration.load();
  }
  ReleaseContent();
  if (HasPendingChanges() && Wanted) RequestLoad(false, 0);
  PublishContent();
  Unlock();
}

void TKEL_D3D_Image::PublishContent() {
  if (!Published) {
    // Set before Published, so that a reader who sees Published finds the change already marked. A
    // second call without an unload between them does nothing.
    ContentChanged = true;
    Published = true;
  }
}

// ---- TKEL_Object_Drawer ----

TKEL_Object_Drawer::TKEL_Object_Drawer(TKEL_D3D_Renderer* renderer, TLumaGRID_ObjectGeometryStatus* status,
                                       int32_t id)
    : Renderer(renderer), ID(id), Status(status) {
  AlphaOffset = static_cast<float>(ReadGlobalFloat("LumaGRID_Manager", "Alpha_Offset", 0.007));
  // The two parts add up to 1: the default 0.007 leaves 0.993.
  AlphaOffsetRest = 1 - AlphaOffset;
  if (Status) Status->World = IdentityMatrix;
  if (renderer) DrawEnvironment = &renderer->ImageDrawEnvironment();
  FImage = std::make_unique<TKEL_D3D_Image>(renderer, *this, id);
}

TKEL_Object_Drawer::~TKEL_Object_Drawer() = default;

void TKEL_Object_Drawer::ClearImageValues() {
  std::lock_guard<TCriticalSectionWithSection> lock(FImage->ValuesLock);
  // Written directly instead of through SetWantedValues: statistics are not compared, so no load
  // is due and the media registrations stay as they are.
  FImage->FWantedValues.Statistics = nullptr;
  FImage->FLoadedValues.Statistics = nullptr;
}

void TKEL_Object_Drawer::ComputeWorldMatrix(bool fromIdentity) {
  // The leading :: selects the free function; without it the name would find this member.
  if (Status) ::ComputeWorldMatrix(*Status, fromIdentity);
}

void TKEL_Object_Drawer::ClearModifierFlags() { FImage->StageModifierRefresh = {0, 0, 0}; }

bool TKEL_Object_Drawer::PrepareDraw() { return FImage->PrepareDraw(); }

void TKEL_D3D_Image::KeepDrawStatus(const TLumaGRID_ObjectDrawStatus& status) {
  // Leaves before taking the lock, so a settled image costs no copy per frame.
  if (Loaded && LoadedGeneration == RequestedGeneration) return;
  std::lock_guard<TCriticalSectionWithSection> values(ValuesLock);
  FKeptDrawStatus = status;
}

void TKEL_Object_Drawer::DrawFrame() {
  if (DrawStatus) FImage->KeepDrawStatus(*DrawStatus);
  if (Active && Renderer && Renderer->IsInitialized()) {
    // Valid scene indices run from 0 to 299; -1 or 300 is replaced by the drawer's ID.
    if (Status && (Status->SceneIndex < 0 || Status->SceneIndex > 299)) Status->SceneIndex = ID;
    if (FImage->PrepareDraw()) FImage->Draw();
  }
  PreviousStatus = Status;
  PreviousDrawStatus = DrawStatus;
}

void TKEL_Object_Drawer::MediaDataObjectRemoved(IKEL_MediaDataObject* media) {
  // A null pointer would match every record without media and empty images that have nothing to do
  // with it.
  if (!media) return;
  bool wanted = false, loaded = false;
  {
    std::lock_guard<TCriticalSectionWithSection> lock(FImage->ValuesLock);
    wanted = FImage->FWantedValues.MediaData == media;
    loaded = FImage->FLoadedValues.MediaData == media;
  }
  // Both matches were noted under the lock first, because emptying the wanted record changes what
  // the second test would compare against.
  if (wanted) FImage->SetWantedValues(EmptyImageValues());
  if (loaded) FImage->ClearContent();
}
