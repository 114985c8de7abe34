/*
 * Turns the settings of a load-object command into the plain value set the renderer builds an
 * image from. Pictures are wrapped so that the expensive preparation waits until the first
 * Refresh, and slots pass on a bitmap only once it is prepared. FillLumaGRIDImageValues resets the
 * value set, copies the command's settings, then works out bitmap, size, format and aspect ratio
 * for each slot, with slot 0 first because later slots may refer to its aspect. The bitmap and
 * media pointers handed over are borrowed, so their owners must outlive the use of the values.
 */
#include "presentation/LumaGRID_ObjectImageValues.h"

#include <algorithm>
#include <exception>

#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"

namespace {

constexpr int32_t kDefaultStageFormat = 21;  // A8R8G8B8

IKEL_MediaDataObject* RendererMedia(const TLumaGRIDObjectLoadObjectCommand& c) { return c.MediaData(); }

// Adapts a TKEL_Bitmap to the picture interface. Construction only converts the request; file
// names can still be changed until the first Refresh fixes them.
class TLumaGRIDPreparedPicture : public ILumaGRIDPicture {
 public:
  explicit TLumaGRIDPreparedPicture(const TLumaGRIDBitmapProperties& request)
      : properties_(LumaGRIDBitmapProperties(request)) {}

  bool Refresh() override {
    try {
      if (!started_) {
        // Set before the preparation, so an attempt that throws counts as started as well: later
        // calls go to the bitmap's Refresh and the names stay fixed. The exception ends here as a
        // log line and a result of false.
        started_ = true;
        bitmap_.PrepareImage(properties_);
        return bitmap_.IsPrepared();
      }
      return bitmap_.Refresh();
    } catch (const std::exception& e) {
      WriteLogLine(std::string("Picture not prepared: ") + e.what(), true, "LumaGRID");
      return false;
    }
  }
  void MarkForReload() override { bitmap_.MarkForReload(); }
  // Reports a change until the first Refresh, which makes callers that refresh only on a change
  // start the preparation.
  bool IsSourceUnchanged() override { return started_ && bitmap_.IsSourceUnchanged(); }
  void SetFileNames(const std::string& fileName, const std::string& alphaFileName) override {
    if (started_) return;  // the prepared picture keeps the names it was prepared from
    properties_.ImageFileName = fileName;
    properties_.AlphaImageFileName = alphaFileName;
  }
  std::string GetFileName() const override { return properties_.ImageFileName; }
  bool IsPrepared() const override { return bitmap_.IsPrepared(); }
  TKEL_Bitmap& Bitmap() { return bitmap_; }

 private:
  TKEL_BitmapProperties properties_;
  TKEL_Bitmap bitmap_;
  bool started_ = false;
};

// Null covers both no picture and one not prepared yet, so callers need only one test.
TKEL_Bitmap* SlotBitmap(const TLumaGRIDObjectLoadObjectCommand& c, int32_t slot) {
  TKEL_Bitmap* bitmap = LumaGRIDPreparedBitmap(c.GetImageFileObject(slot));
  return bitmap && bitmap->IsPrepared() ? bitmap : nullptr;
}

// Prepared width and height without the one-pixel border.
double TextureAspect(const TKEL_Bitmap* b) {
  if (!b) return 0;
  // Removes one border pixel on each side: a prepared 514 x 258 gives 512 x 256 and an aspect of
  // 2. A size of 2 or less gives 0 instead of a division by zero.
  const int32_t w = b->Header().Width - 2, h = b->Header().Height - 2;
  return w > 0 && h > 0 ? double(w) / h : 0;
}

double LoadedAspect(const TKEL_Bitmap* b) {
  if (!b || b->Header().OriginalHeight <= 0) return 0;
  return double(b->Header().OriginalWidth) / b->Header().OriginalHeight;
}

double VideoAspect(const TLumaGRIDObjectLoadObjectCommand& c) {
  const IKEL_MediaDataObject* media = RendererMedia(c);
  return media ? media->Streams().VideoAspect : 0;
}

}  // namespace

TKEL_BitmapProperties LumaGRIDBitmapProperties(const TLumaGRIDBitmapProperties& r) {
  TKEL_BitmapProperties p;
  p.ImageFileName = r.FileName;
  p.AlphaImageFileName = r.AlphaFileName;
  // A limit of 0 or less leaves the default of TKEL_BitmapProperties in place; a negative number
  // would otherwise turn into a huge unsigned one.
  if (r.MaxWidth > 0) p.MaxWidth = uint32_t(r.MaxWidth);
  if (r.MaxHeight > 0) p.MaxHeight = uint32_t(r.MaxHeight);
  p.ExactSize = r.NoBorder != 0;
  p.BorderWrapColor = r.MirrorBordersRGB;
  p.BorderWrapAlpha = r.MirrorBordersAlpha;
  p.PremultiplyAlpha = r.ModulateAlphaWithRGB;
  p.KeyColorEdges = r.AlphaZeroIfNeighborPixelZero;
  p.MapKind = r.AlphaCalcMethod;
  p.TextureFormat = r.TextureFormat > 0 ? uint32_t(r.TextureFormat) : uint32_t(kDefaultStageFormat);
  return p;
}

std::shared_ptr<ILumaGRIDPicture> MakeLumaGRIDPreparedPicture(const TLumaGRIDBitmapProperties& request) {
  return std::make_shared<TLumaGRIDPreparedPicture>(request);
}

// Accepts both kinds of picture: the wrapper above, and a picture that is itself a TKEL_Bitmap. A
// null or foreign picture gives null. The result may still be unprepared, which callers must
// check.
TKEL_Bitmap* LumaGRIDPreparedBitmap(ILumaGRIDPicture* picture) {
  if (auto* prepared = dynamic_cast<TLumaGRIDPreparedPicture*>(picture)) return &prepared->Bitmap();
  return dynamic_cast<TKEL_Bitmap*>(picture);
}

TKEL_Bitmap* LumaGRIDPreparedBitmap(const TImageDatei* file) {
  return file ? LumaGRIDPreparedBitmap(file->Bitmap().get()) : nullptr;
}

void FillLumaGRIDImageValues(TLumaGRIDObjectLoadObjectCommand& c, double projectAspect, TKEL_D3D_ImageValues& v) {
  // Clears what an earlier fill left behind; fields not assigned below, such as the format of a
  // slot without a bitmap, keep the values set here.
  v = EmptyImageValues();
  v.Statistics = c.LoadInfo();
  v.LayoutType = c.LayoutType();
  v.ThreeDeeModelFile = c.ThreeDeeModelFile();
  v.ThreeDeeModelLoadOwnTextures = c.ThreeDeeModelLoadOwnTextures();
  v.ThreeDeeModelAutoScale = c.ThreeDeeModelAutoScale();
  for (int32_t s = 0; s < kImageStages; ++s) {
    v.ThreeDeeModelTexCalcOp[size_t(s)] = c.GetThreeDeeModelTexCalcOp(s);
    v.ThreeDeeModelAutoCorrectTexCoords[size_t(s)] = c.GetThreeDeeModelAutoCorrectTexCoords(s);
  }
  v.SurfaceFontType = c.SurfaceFontType();
  v.SurfaceFontName = c.SurfaceFontName();
  v.SurfaceFontHeight = c.SurfaceFontHeight();
  v.SurfaceFontPitch = c.SurfaceFontPitch();
  v.SurfaceFontStyle = c.SurfaceFontStyle();
  v.SurfaceFont_Text = c.SurfaceFontText();
  v.ImageForm = c.ImageForm();
  v.MultiheadVisibility = c.MultiheadVisibility();
  v.ZImage = LumaGRIDPreparedBitmap(c.ZImage());
  if (v.ZImage && !v.ZImage->IsPrepared()) v.ZImage = nullptr;
  // At least one subdivision in each direction, even if the command holds 0 or less.
  v.NumSubQuadratsPerTextureX = std::max(1, c.NumSubQuadratsPerTextureX());
  v.NumSubQuadratsPerTextureY = std::max(1, c.NumSubQuadratsPerTextureY());
  // An aspect of 0 means not set. The project's aspect is then written back into the command
  // itself, so a later fill with another project aspect keeps the first one.
  if (c.ImageWorldAspectRatio() == 0) c.SetImageWorldAspectRatio(projectAspect);
  v.ImageWorldAspectRatio = c.ImageWorldAspectRatio();
  v.ImageRendertargetNonSquare = c.ImageRendertargetNonSquare();
  v.MaxImageWidth = c.MaxImageWidth();
  v.MaxImageHeight = c.MaxImageHeight();
  v.ImageTouchFromOutside = c.ImageTouchFromOutside();
  v.MediaData = RendererMedia(c);
  TakeOwnLumaGRIDImageValues(c, v);

  double imageAspect = 1.0;
  for (int32_t s = 0; s < kImageStages; ++s) {
    const TLumaGRIDObjectLoadObject_ImageSlot& slot = c.Slot(s);
    const size_t i = size_t(s);
    // A slot that plays video or is a render target gets no bitmap, even if it has an image file.
    TKEL_Bitmap* bitmap = slot.VideoPlayback || slot.Rendertarget ? nullptr : SlotBitmap(c, s);
    v.StageBitmap[i] = bitmap;
    // The setting is an exponent: 9 gives 512 texels. The limits keep the shift valid, so 20 gives
    // 8192 and -1 gives 1.
    v.StageTextureSize[i] = 1 << std::clamp(slot.TextureSize, 0, 13);
    v.StageMipLevels[i] = slot.MipmapCount;
    v.VideoPlayback[i] = slot.VideoPlayback;
    v.Rendertarget[i] = slot.Rendertarget;
    if (slot.VideoPlayback || slot.Rendertarget)
      v.StageFormat[i] = slot.RenderTarget_TextureFormat ? slot.RenderTarget_TextureFormat : kDefaultStageFormat;
    else if (bitmap)
      v.StageFormat[i] = int32_t(bitmap->Properties().TextureFormat);
    // The slot's own aspect: the video's when it plays one, else its picture's.
    const double own = slot.VideoPlayback ? VideoAspect(c) : s == 0 ? TextureAspect(bitmap) : LoadedAspect(bitmap);
    double aspect = 1.0;
    // The type codes differ between slot 0 and the others, which have an extra choice at 1, the
    // aspect of slot 0. Code 2 is therefore square here but the world aspect in the other slots.
    // An unknown code leaves 1.0.
    if (s == 0) {
      switch (slot.AspectRatioType) {
        case 0: aspect = own; break;
        case 1: aspect = v.ImageWorldAspectRatio; break;
        case 2: aspect = 1.0; break;
        case 3: aspect = slot.AspectRatio; break;
        default: break;
      }
      // Kept for the slots that follow: if slot 0 ends up at 1.5, a later slot of type 1 takes 1.5
      // too.
      imageAspect = aspect;
    } else {
      switch (slot.AspectRatioType) {
        case 0: aspect = own; break;
        case 1: aspect = imageAspect; break;
        case 2: aspect = v.ImageWorldAspectRatio; break;
        case 3: aspect = 1.0; break;
        case 4: aspect = slot.AspectRatio; break;
        default: break;
      }
    }
    v.StageAspect[i] = float(aspect);
  }
}

// Overwrites only the visibility, the shader settings and the slots' motion blur and depth
// formats. It does not reset the rest, so it can be applied to values that are already filled.
void TakeOwnLumaGRIDImageValues(TLumaGRIDObjectLoadObjectCommand& c, TKEL_D3D_ImageValues& v) {
  v.MultiheadVisibility = c.MultiheadVisibility();
  v.ShaderRendering = c.ShaderRendering();
  v.ShaderFile = c.ShaderFile();
  v.ShaderTechniqueToUse = c.ShaderTechniqueToUse();
  const TLumaGRIDShaderRenderTarget& target = c.ShaderRenderTarget();
  // The target's pass count travels under another name here, as the effect target option.
  v.EffectTargetOption = target.PassCount;
  v.ShaderRenderTarget_Format = target.Format;
  v.ShaderRenderTarget_SizeOfBackbuffer = target.SizeOfBackbuffer;
  v.ShaderRenderTarget_SizeX = target.SizeX;
  v.ShaderRenderTarget_SizeY = target.SizeY;
  for (int32_t s = 0; s < kImageStages; ++s) {
    v.RenderTarget_MotionBlurTextureFormat[size_t(s)] = c.Slot(s).RenderTarget_MotionBlurTextureFormat;
    v.RenderTarget_DepthBufferFormat[size_t(s)] = c.Slot(s).RenderTarget_DepthBufferFormat;
  }
}
