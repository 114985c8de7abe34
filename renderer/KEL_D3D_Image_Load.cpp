// The image object's load: from its wanted values to tiles, grid, stage textures,
// render targets, mesh, font, effect pass targets and players, on the loader thread.
#include <epoxy/gl.h>

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/KEL_Exceptions.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Image_Draw.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_D3D_TexturesToFree.h"
#include "renderer/KEL_D3D_Upload.h"
#include "renderer/KEL_SurfaceFont.h"
#include "renderer/effects/KEL_FixedFunctionEffect.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"

TKEL_D3D_ImageContent::TKEL_D3D_ImageContent() = default;
TKEL_D3D_ImageContent::~TKEL_D3D_ImageContent() = default;

int32_t TKEL_D3D_ImageContent::DrawnTriangles(const std::string& text) const {
  int64_t triangles = GridTriangles();
  if (Mesh) triangles += int64_t(Mesh->Indices.size() / 3);
  if (TextMeshes) {
    for (const char ch : text)
      if (const TKEL_GlyphMesh* g = TextMeshes->Glyph(static_cast<unsigned char>(ch))) triangles += int64_t(g->Indices.size() / 3);
  } else if (Font && FontTexture.Name) {
    triangles += Font->ObjectTextTriangles(text);
  }
  return static_cast<int32_t>(std::min<int64_t>(triangles, INT32_MAX));
}

int32_t ImageTileBorder(bool videoStage, bool hasPicture, uint32_t pictureFormat) {
  if (videoStage) return 0;
  if (hasPicture && IsDXTFormat(pictureFormat)) return 8;
  return 2;
}

namespace {

int32_t PowerOfTwoNotAbove(int32_t size) {
  int32_t p = 1;
  while (p <= size / 2) p *= 2;
  return p;
}

}  // namespace

TKEL_ImageTileLayout ComputeImageTileLayout(const TKEL_ImageTileLayoutInput& in) {
  TKEL_ImageTileLayout out;
  out.CellsX = std::max(1, in.CellsX);
  out.CellsY = std::max(1, in.CellsY);
  const int64_t maxPrimitives = std::max(1, in.MaxPrimitives);
  if (in.FixedSize) {
    out.Border = 0;
    out.TileWidth = out.TileInnerWidth = out.SpanWidth = std::max(1, in.FixedWidth);
    out.TileHeight = out.TileInnerHeight = out.SpanHeight = std::max(1, in.FixedHeight);
  } else {
    int32_t border = in.Border;
    // The texture is made in powers of two; the tiles are cut from what it holds, and a
    // tile wider than its shared border (an inner width above 0) however small the size.
    int32_t t = PowerOfTwoNotAbove(std::max(1, in.TextureSize));
    if (!in.HasPicture) {
      border = 0;
      out.SpanWidth = out.SpanHeight = t;
    } else if (in.VideoOrTarget) {
      out.SpanWidth = out.SpanHeight = t - border;
    } else {
      out.SpanWidth = in.PictureWidth;
      out.SpanHeight = in.PictureHeight;
    }
    out.SpanWidth = std::max(1, out.SpanWidth);
    out.SpanHeight = std::max(1, out.SpanHeight);
    while (t <= border) t *= 2;
    while (static_cast<double>(out.SpanWidth) / t * (static_cast<double>(out.SpanHeight) / t) > kImageMaxTiles) t *= 2;
    auto across = [&](int32_t span, int32_t size) { return std::max(1, (span - 1) / (size - border) + 1); };
    // Once one tile covers the span, a larger one gains nothing (the cells come down
    // below instead): without that end the size would double for ever.
    while (static_cast<int64_t>(across(out.SpanWidth, t)) * across(out.SpanHeight, t) * out.CellsX * out.CellsY >
               maxPrimitives &&
           static_cast<int64_t>(across(out.SpanWidth, t)) * across(out.SpanHeight, t) > 1)
      t *= 2;
    out.Border = border;
    out.TileWidth = out.TileHeight = t;
    out.TileInnerWidth = out.TileInnerHeight = t - border;
  }
  out.TilesAcross = std::max(1, (out.SpanWidth - 1) / out.TileInnerWidth + 1);
  out.TilesDown = std::max(1, (out.SpanHeight - 1) / out.TileInnerHeight + 1);
  out.TileCount = out.TilesAcross * out.TilesDown;
  while (static_cast<int64_t>(out.TileCount) * out.CellsX * out.CellsY > maxPrimitives &&
         (out.CellsX > 1 || out.CellsY > 1)) {
    if (out.CellsX > 1)
      --out.CellsX;
    else
      --out.CellsY;
  }
  out.QuadsPerTile = out.CellsX * out.CellsY;
  out.TriangleColumns = out.TilesAcross * out.CellsX * 2;
  out.TriangleRows = out.TilesDown * out.CellsY;
  out.TriangleCount = out.TileCount * out.QuadsPerTile * 2;
  out.VertexCount = out.TriangleCount * 3;
  return out;
}

namespace {

using platform::TGLName;

bool StageIsUsed(const TKEL_D3D_ImageValues& v, int s) { return v.StageBitmap[s] || v.VideoPlayback[s] || v.Rendertarget[s]; }

// A picture's access for the length of a block, given back however the block ends.
class TImagePictureAccess {
 public:
  TImagePictureAccess() = default;
  TImagePictureAccess(const TImagePictureAccess&) = delete;
  TImagePictureAccess& operator=(const TImagePictureAccess&) = delete;
  ~TImagePictureAccess() { Leave(); }
  bool Enter(TKEL_Bitmap* bitmap, int32_t maxTileSide) {
    Leave();
    if (!bitmap || !bitmap->EnterImageAccess(maxTileSide)) return false;
    bitmap_ = bitmap;
    return true;
  }
  void Leave() {
    if (bitmap_) bitmap_->LeaveImageAccess();
    bitmap_ = nullptr;
  }

 private:
  TKEL_Bitmap* bitmap_ = nullptr;
};

// A tile array given back; one of an earlier device is dropped unused.
void ReleaseTileArray(TKEL_D3D_Renderer* renderer, TKEL_ImageTileArray& a) {
  if (a.Exists() && renderer) {
    renderer->TexturesToFree().GiveSurfaceBytes(a.BudgetBytes);
    platform::IRenderDevice* device = renderer->DeviceForRelease();
    if (device && device->DrawsWithGL() && device->MakeCurrent()) {
      renderer->LockDevice(kRendererInfinite);
      device->DeleteTexture(a.Texture);  // a name of an earlier device is refused
      renderer->UnlockDevice();
    }
  }
  a = {};
}

}  // namespace

// The loader thread's side of the device: textures through the renderer's cache, GL work
// only where the device draws with GL (the tests' fake device draws nothing).
class TKEL_ImageLoadDevice {
 public:
  TKEL_ImageLoadDevice(TKEL_D3D_Renderer& renderer, TKEL_D3D_ImageContent& content)
      : renderer_(renderer), content_(content) {
    device_ = renderer.GetDevice();
    gl_ = device_ && device_->DrawsWithGL() && device_->MakeCurrent();
  }
  bool GL() const { return gl_; }
  int32_t MaxTextureSize() const {
    const int32_t m = device_ ? device_->MaxTextureSize() : 0;
    return m < 1 ? 64 : m;
  }

  // Size becomes a power of two within the device's limit; true when the description
  // changes what the slot holds.
  bool MakeTextureDesc(D3DSURFACE_DESC& desc, int32_t& size, int32_t mipLevels, bool asTarget, uint32_t format,
                       int32_t lastMipLevels) {
    size = size < 1 ? 1 : PowerOfTwoNotAbove(size);
    size = std::min(size, MaxTextureSize());
    const bool changed = !(static_cast<uint32_t>(size) == desc.Height && mipLevels == lastMipLevels &&
                           format == desc.Format && asTarget == ((desc.Usage & D3DUSAGE_RENDERTARGET) != 0));
    desc = {};
    desc.Format = format;
    desc.Type = D3DRTYPE_TEXTURE;
    desc.Usage = asTarget ? D3DUSAGE_RENDERTARGET : 0;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.Width = desc.Height = static_cast<uint32_t>(size);
    return changed;
  }

  bool EnsureTexture(TGLName& slot, D3DSURFACE_DESC desc, int32_t mipLevels) {
    if (mipLevels < 0) mipLevels = 0;
    if (mipLevels == 0) desc.Usage |= D3DUSAGE_AUTOGENMIPMAP;
    if (slot.Name && !(Known(slot) == desc)) Free(slot);
    if (!slot.Name && renderer_.CreateTextureDeferred(slot, desc, mipLevels, false)) {
      ++content_.TexturesCreated;
      content_.TextureDescs.push_back({slot, desc});
    }
    return slot.Name != 0;
  }

  void Free(TGLName& slot) {
    if (slot.Name) {
      std::erase_if(content_.TextureDescs, [&](const auto& e) {
        return e.first.Name == slot.Name && e.first.Generation == slot.Generation;
      });
      renderer_.FreeTextureDeferred(slot);
    }
    slot = {};
  }

  void Clear(const TGLName& texture, const D3DSURFACE_DESC& desc) {
    if (!gl_ || !texture.Name) return;
    renderer_.Uploader().ClearTextureRect(Target(texture, desc), {});
  }

  bool Upload(const TGLName& texture, const D3DSURFACE_DESC& desc, TKEL_Bitmap& bitmap, int32_t sourceX,
              int32_t sourceY, int32_t mipLevels) {
    if (!gl_) return renderer_.IsReady();
    // A chain of its own is filled from the picture's mip levels; an automatic one is generated.
    TKEL_UploadTarget target = Target(texture, desc);
    target.Levels = std::max(1, TKEL_D3D_TexturesToFreeThread::TextureLevels(desc, mipLevels));
    if (!renderer_.Uploader().UploadBitmapToTexture(target, bitmap, true, 0, 0, -1, sourceX, sourceY, mipLevels > 0))
      return false;
    if (mipLevels <= 0) GenerateMips(texture);
    return true;
  }

  int32_t MaxTextureLayers() const {
    GLint layers = 0;
    if (gl_) glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    return layers;
  }

  // The tiles as the layers of one array texture: kept when it still fits, else made anew
  // within the budget; false when there is none (no GL, beyond the budget, refused).
  bool EnsureTileArray(TKEL_ImageTileArray& a, const D3DSURFACE_DESC& desc, int32_t layers, int32_t mipLevels) {
    D3DSURFACE_DESC d = desc;
    if (mipLevels <= 0) d.Usage |= D3DUSAGE_AUTOGENMIPMAP;
    const int32_t levels = std::max(1, TKEL_D3D_TexturesToFreeThread::TextureLevels(d, std::max(mipLevels, 0)));
    if (a.Exists() && a.Desc == d && a.Layers == layers && a.Levels == levels && device_->IsCurrentName(a.Texture))
      return true;
    ReleaseTileArray(&renderer_, a);
    if (!gl_ || layers < 1) return false;
    const int32_t w = static_cast<int32_t>(d.Width), h = static_cast<int32_t>(d.Height);
    uint64_t bytes = 0;
    for (int32_t l = 0; l < levels; ++l)
      bytes += TKEL_D3D_TexturesToFreeThread::SurfaceBytes(d.Format, std::max(1, w >> l), std::max(1, h >> l), 0);
    bytes *= static_cast<uint64_t>(layers);
    TKEL_D3D_TexturesToFreeThread& budget = renderer_.TexturesToFree();
    if (!budget.TakeSurfaceBytes(bytes)) return false;  // as out of video memory
    renderer_.LockDevice(kRendererInfinite);
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    for (int32_t l = 0; l < levels; ++l)
      glTexImage3D(GL_TEXTURE_2D_ARRAY, l, GL_RGBA8, std::max(1, w >> l), std::max(1, h >> l), layers, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    const bool made = glGetError() == GL_NO_ERROR;
    if (!made) glDeleteTextures(1, &name);
    renderer_.UnlockDevice();
    if (!made) {
      budget.GiveSurfaceBytes(bytes);
      return false;
    }
    a = {TGLName{name, device_->Generation()}, d, layers, levels, bytes};
    ++content_.TexturesCreated;
    return true;
  }

  // A tile's picture into its layer (its further levels as Upload fills a tile's).
  bool UploadLayer(const TKEL_ImageTileArray& a, TKEL_Bitmap& bitmap, int32_t sourceX, int32_t sourceY,
                   int32_t layer, int32_t mipLevels) {
    if (!gl_) return renderer_.IsReady();
    TKEL_UploadTarget target = Target(a.Texture, a.Desc);
    target.Levels = a.Levels;
    target.Layer = layer;
    return renderer_.Uploader().UploadBitmapToTexture(target, bitmap, true, 0, 0, -1, sourceX, sourceY, mipLevels > 0);
  }

  // An automatic chain, made for every layer once they are all filled.
  void GenerateLayerMips(const TKEL_ImageTileArray& a) {
    if (!gl_ || a.Levels <= 1) return;
    renderer_.LockDevice(kRendererInfinite);
    glBindTexture(GL_TEXTURE_2D_ARRAY, a.Texture.Name);
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    renderer_.UnlockDevice();
  }

  // A picture file as it stands (a material texture): no preparation, mip levels made.
  bool TextureFromFile(const std::string& fileName, TGLName& texture) {
    QImageReader reader(QString::fromStdString(fileName));
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) return false;
    picture = picture.convertToFormat(QImage::Format_RGBA8888);
    return TextureFromPixels(picture.width(), picture.height(), picture.constBits(), true, texture);
  }

  // RGBA rows, top row first, in a texture of the image's own (outside the cache).
  bool TextureFromPixels(int32_t width, int32_t height, const uint8_t* rgba, bool mips, TGLName& texture) {
    if (!device_) return false;
    renderer_.LockDevice(kRendererInfinite);
    texture = device_->CreateTexture(width, height, rgba);
    renderer_.UnlockDevice();
    if (texture.Name) {
      ++content_.TexturesCreated;
      if (gl_ && mips) GenerateMips(texture);
    }
    return texture.Name != 0;
  }

  TKEL_ImageSurface Renderbuffer(uint32_t format, int32_t width, int32_t height, int32_t samples) {
    TKEL_ImageSurface s;
    s.Width = width;
    s.Height = height;
    s.Samples = samples;
    s.Format = format;
    const TGLFormat gl = GetGLFormat(format);
    if (!gl_ || !gl.Supported || width < 1 || height < 1) return s;
    TKEL_D3D_TexturesToFreeThread& budget = renderer_.TexturesToFree();
    const uint64_t bytes = TKEL_D3D_TexturesToFreeThread::SurfaceBytes(format, width, height, samples);
    if (!budget.TakeSurfaceBytes(bytes)) return s;  // as out of video memory
    renderer_.LockDevice(kRendererInfinite);
    glGenRenderbuffers(1, &s.Renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s.Renderbuffer);
    if (samples > 1)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, gl.InternalFormat, width, height);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, gl.InternalFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteRenderbuffers(1, &s.Renderbuffer);
      s.Renderbuffer = 0;
    }
    s.Generation = device_->Generation();
    renderer_.UnlockDevice();
    if (s.Renderbuffer)
      s.BudgetBytes = bytes;
    else
      budget.GiveSurfaceBytes(bytes);
    return s;
  }

 private:
  D3DSURFACE_DESC Known(const TGLName& slot) const {
    for (const auto& [name, desc] : content_.TextureDescs)
      if (name.Name == slot.Name && name.Generation == slot.Generation) return desc;
    return {};
  }
  static TKEL_UploadTarget Target(const TGLName& texture, const D3DSURFACE_DESC& desc) {
    return {texture, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height), desc.Format};
  }
  void GenerateMips(const TGLName& texture) {
    renderer_.LockDevice(kRendererInfinite);
    glBindTexture(GL_TEXTURE_2D, texture.Name);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    renderer_.UnlockDevice();
  }

  TKEL_D3D_Renderer& renderer_;
  TKEL_D3D_ImageContent& content_;
  platform::IRenderDevice* device_ = nullptr;
  bool gl_ = false;
};

namespace {

// A renderbuffer given back; one of an earlier device is dropped unused.
void ReleaseSurface(TKEL_D3D_Renderer* renderer, TKEL_ImageSurface& s) {
  if (s.Renderbuffer && renderer) {
    renderer->TexturesToFree().GiveSurfaceBytes(s.BudgetBytes);
    platform::IRenderDevice* device = renderer->DeviceForRelease();
    if (device && device->Generation() == s.Generation && device->DrawsWithGL() && device->MakeCurrent()) {
      renderer->LockDevice(kRendererInfinite);
      glDeleteRenderbuffers(1, &s.Renderbuffer);
      renderer->UnlockDevice();
    }
  }
  s = {};
}

double StageAspectOf(const TKEL_D3D_ImageValues& v, const IKEL_MediaDataObject::TStreams& media, int s,
                     const std::array<double, 3>& done) {
  double aspect = v.StageAspect[s];
  if (aspect == 0) {
    if (v.Rendertarget[s])
      aspect = s == 0 && v.ImageRendertargetNonSquare && v.MaxImageHeight >= 1
                   ? static_cast<double>(v.MaxImageWidth) / v.MaxImageHeight
                   : 1;
    else if (v.VideoPlayback[s])
      aspect = media.VideoAspect;
    else if (v.StageBitmap[s] && v.StageBitmap[s]->InnerHeight() > 0)
      aspect = static_cast<double>(v.StageBitmap[s]->InnerWidth()) / v.StageBitmap[s]->InnerHeight();
  }
  if (s > 0 && !v.StageBitmap[s] && done[0] > 0) aspect = done[0];
  return aspect;
}

// Material textures and the font's glyph texture are made for the image alone, outside
// the texture cache.
void DeleteMaterialTextures(TKEL_D3D_Renderer* renderer, TKEL_D3D_ImageContent& c) {
  platform::IRenderDevice* device = renderer ? renderer->DeviceForRelease() : nullptr;
  c.MaterialTextures.push_back(c.FontTexture);
  for (const TGLName& t : c.MaterialTextures) {
    if (!t.Name || !device) continue;
    renderer->LockDevice(kRendererInfinite);
    device->DeleteTexture(t);  // a name of an earlier device is refused
    renderer->UnlockDevice();
  }
  c.MaterialTextures.clear();
  c.FontTexture = {};
}

// The model with its materials and the text's font and meshes.
void DropModelAndText(TKEL_D3D_Renderer* renderer, TKEL_D3D_ImageContent& c) {
  c.Mesh.reset();
  c.MeshWork.clear();
  c.Materials.clear();
  DeleteMaterialTextures(renderer, c);
  c.Font.reset();
  c.TextMeshes.reset();
}

// The tile and grid counts of a layout, or of the image whose content is shared.
template <class TFrom>
void TakeTileGeometry(TKEL_D3D_ImageContent& c, const TFrom& from) {
  c.TileWidth = from.TileWidth;
  c.TileHeight = from.TileHeight;
  c.TileInnerWidth = from.TileInnerWidth;
  c.TileInnerHeight = from.TileInnerHeight;
  c.TilesAcross = from.TilesAcross;
  c.TilesDown = from.TilesDown;
  c.QuadsPerTile = from.QuadsPerTile;
  c.TrianglesPerTile = 2 * from.QuadsPerTile;
  c.VerticesPerTile = 6 * from.QuadsPerTile;
  c.TriangleColumns = from.TriangleColumns;
  c.TriangleRows = from.TriangleRows;
}

// Each grid vertex raised by the blue byte / 255 of the height picture at its pixel (the
// picture in raw access, one pixel of frame around it).
void RaiseByHeightPicture(TKEL_D3D_ImageContent& c, TKEL_Bitmap& heights) {
  if (c.GridScaleX == 0 || c.GridScaleY == 0) return;
  namespace V = TriangleValues;
  for (size_t i = 0; i < c.Grid.Triangles.size(); ++i) {
    TKEL_D3D_TriangleInfo& t = c.Grid.Triangles[i];
    for (int k = 0; k < 3; ++k) {
      // The vertex's pixel, back from its place on the flat grid.
      const float x = t.Values[V::FlatPositions + 3 * k] / c.GridScaleX + c.ContentWidth / 2.0f + 0.5f;
      const float y = -t.Values[V::FlatPositions + 3 * k + 1] / c.GridScaleY + c.ContentHeight / 2.0f + 0.5f;
      const float px = std::round(x * c.ZSampleScaleX) + 1, py = std::round(y * c.ZSampleScaleY) + 1;
      if (!std::isfinite(px) || !std::isfinite(py)) continue;
      const float dz = static_cast<float>(heights.GetPixel(static_cast<int32_t>(px), static_cast<int32_t>(py)) & 0xFF) / 255;
      t.Values[V::Positions + 3 * k + 2] += dz;
      c.Grid.Vertices[3 * i + static_cast<size_t>(k)].z += dz;
    }
  }
}

}  // namespace

void TKEL_D3D_Image::ReleaseContent() {
  TKEL_D3D_ImageContent& c = Content;
  ++c.ContentSerial;
  LetFramebuffersGo();
  if (Renderer && Renderer->VideoObjects) {
    if (c.LoopPlayer) Renderer->VideoObjects->ReleaseLoopPlayer(c.LoopPlayer);
    if (c.VideoPlayer) Renderer->VideoObjects->ReleasePlayer(c.VideoPlayer);
  }
  c.LoopPlayer = nullptr;
  c.VideoPlayer = nullptr;
  auto free = [&](TGLName& t) {
    if (t.Name && Renderer && !c.SharedContent) Renderer->FreeTextureDeferred(t);
    t = {};
  };
  auto surface = [&](TKEL_ImageSurface& s) {
    if (c.SharedContent) s = {};
    ReleaseSurface(Renderer, s);
  };
  if (c.TileArray.Exists()) {
    if (c.SharedContent) c.TileArray = {};
    ReleaseTileArray(Renderer, c.TileArray);
  } else {
    for (TGLName& t : c.Tiles) free(t);
  }
  c.Tiles.clear();
  for (int s = 0; s < kImageStages; ++s) {
    TKEL_ImageStageTarget& target = c.StageTargets[s];
    free(target.TargetTexture2);
    free(target.MotionBlurTexture);
    surface(target.TargetMSSurface);
    surface(target.DepthSurface);
    target = {};
    free(c.StageTexture[s]);
    c.StageDesc[s] = {};
    c.StageRect[s] = {};
  }
  StageLastMipLevels = {1, 1, 1};
  for (TGLName& t : c.PassTargets) free(t);
  c.PassTargets.clear();
  for (TKEL_ImageSurface& s : c.PassSurfaces) surface(s);
  c.PassSurfaces.clear();
  surface(c.PassDepthSurface);
  DropModelAndText(Renderer, c);
  if (c.Effect && Renderer) Renderer->EffectManager().ReleaseEffect(c.Effect);
  c.Effect = nullptr;
  c.Technique = 0;
  c.Grid.Clear();
  c.TextureDescs.clear();
  c.SharedContent = false;
  c.TileCount = c.TriangleCount = c.VertexCount = c.VertexBytes = 0;
  c.QuadsPerTile = c.TrianglesPerTile = c.VerticesPerTile = 0;
  c.TilesAcross = c.TilesDown = c.TriangleColumns = c.TriangleRows = 0;
}

// The quick path: nothing that the content is made from changed; true when it was taken.
bool TKEL_D3D_Image::KeepLoadedContent() {
  TKEL_D3D_ImageContent& c = Content;
  std::unique_lock<TCriticalSectionWithSection> values(ValuesLock);
  // Tiles in an array that a sharing image wants as textures of their own are made anew.
  const bool retile = SeparateTiles.load() && c.TileArray.Exists() && !c.SharedContent;
  if (Loaded && Published && Wanted && !FLoadedValues.SourceImage && !retile &&
      SameImageLoadValues(FLoadedValues, FWantedValues, true) &&
      SameImageVideoValues(FLoadedValues, FWantedValues, true) && !TakeBitmapRefreshFlags(FLoadedValues)) {
    const TKEL_D3D_ImageValues wanted = FWantedValues;
    SetLoadedValues(wanted);
    if (c.VideoPlayer) {
      if (c.VideoPlayer->MediaDataObject() != FLoadedValues.MediaData)
        c.VideoPlayer->SetMediaDataObject(FLoadedValues.MediaData);
      c.VideoPlayer->Wake();
    }
    if (LoadedGeneration != RequestedGeneration || !Published) ContentChanged = true;
    LoadedGeneration = RequestedGeneration.load();
    return true;
  }
  return false;
}

// The players of the content loaded before go back to the video objects.
void TKEL_D3D_Image::ReleaseVideoPlayers() {
  TKEL_D3D_ImageContent& c = Content;
  if (Renderer && Renderer->VideoObjects) {
    if (c.VideoPlayer) Renderer->VideoObjects->ReleasePlayer(c.VideoPlayer);
    if (c.LoopPlayer) Renderer->VideoObjects->ReleaseLoopPlayer(c.LoopPlayer);
  }
  c.VideoPlayer = nullptr;
  c.LoopPlayer = nullptr;
}

// The effect and its pass targets.
void TKEL_D3D_Image::LoadEffectAndPassTargets(const TKEL_D3D_ImageValues& v) {
  TKEL_D3D_ImageContent& c = Content;
  try {
    std::string file = v.ShaderFile;
    c.Effect = Renderer->EffectManager().GetEffect(file, v.ShaderTechniqueToUse, true, 0);
    if (c.Effect) {
      TKEL_ImageLoadDevice device(*Renderer, c);  // compiling needs the context current
      // Made just now or never compiled: compiled here, and drawn once here too.
      const bool fresh = !c.Effect->GetD3DXEffect();
      if (fresh) c.Effect->RequestReload(false);
      c.Effect->Load();
      std::shared_ptr<TKEL_GLEffect> effect = c.Effect->GetD3DXEffect();
      if (c.Technique == 0) c.Technique = c.Effect->GetTechniqueByName(v.ShaderTechniqueToUse);
      // No object draws an effect compiled just now: this object's first draw is
      // rehearsed with it, then the rest of its techniques with default states.
      if (fresh && effect && device.GL() && v.LayoutType == 0 && c.Technique && effect->SetTechnique(c.Technique))
        RehearseFirstDraw(*effect, true);
      if (fresh && effect && device.GL()) WarmUpEffectPrograms(*effect);
      if (effect && c.Technique) {
        const int32_t multisample = Renderer->FUsedMultisampleType > 1 ? Renderer->FUsedMultisampleType : 0;
        int32_t n = std::max(0, static_cast<int32_t>(effect->GetPassCount(c.Technique)) - 1);
        if (n > 0) {
          if (multisample) ++n;
          int32_t w = Renderer->FBackbufferRect.Width(), h = Renderer->FBackbufferRect.Height();
          if (v.ShaderRenderTarget_SizeOfBackbuffer) {
            if (Renderer->FIndependentBackbufferWidth >= 1 && Renderer->FIndependentBackbufferHeight >= 1) {
              w = Renderer->FIndependentBackbufferWidth;
              h = Renderer->FIndependentBackbufferHeight;
            }
          } else {
            w = v.ShaderRenderTarget_SizeX;
            h = v.ShaderRenderTarget_SizeY;
          }
          c.PassTargetDesc = {};
          c.PassTargetDesc.Format = static_cast<uint32_t>(v.ShaderRenderTarget_Format);
          c.PassTargetDesc.Type = D3DRTYPE_TEXTURE;
          c.PassTargetDesc.Usage = D3DUSAGE_RENDERTARGET;
          c.PassTargetDesc.Pool = D3DPOOL_DEFAULT;
          c.PassTargetDesc.Width = static_cast<uint32_t>(std::max(1, w));
          c.PassTargetDesc.Height = static_cast<uint32_t>(std::max(1, h));
          c.PassTargets.assign(static_cast<size_t>(n), TGLName{});
          c.PassSurfaces.assign(static_cast<size_t>(n), TKEL_ImageSurface{});
          for (int32_t i = 0; i < n; ++i) {
            if (multisample && i == n - 1) {
              c.PassSurfaces[i] = device.Renderbuffer(c.PassTargetDesc.Format, static_cast<int32_t>(c.PassTargetDesc.Width),
                                                      static_cast<int32_t>(c.PassTargetDesc.Height), multisample);
            } else if (device.EnsureTexture(c.PassTargets[i], c.PassTargetDesc, 1)) {
              device.Clear(c.PassTargets[i], c.PassTargetDesc);
            }
          }
          const uint32_t depth = Renderer->FDepthFormat;
          if (depth)
            c.PassDepthSurface = device.Renderbuffer(depth, static_cast<int32_t>(c.PassTargetDesc.Width),
                                                     static_cast<int32_t>(c.PassTargetDesc.Height), multisample);
        }
      }
    }
  } catch (const std::exception& e) {
    // An effect that fails leaves the object drawn without it.
    LogRendererMessage(std::string("LoadObject exception: ") + e.what());
  }
}

// The load's times into the object's statistics and its load text.
void TKEL_D3D_Image::RecordLoadStatistics(bool result, const TKEL_D3D_ImageValues& v, uint32_t startTick) {
  TKEL_D3D_ImageContent& c = Content;
  const uint32_t duration = GetMasterTickMS() - startTick;
  if (result) {
    std::lock_guard<TCriticalSectionWithSection> values(ValuesLock);
    if (TKEL_D3D_ImageLoadStatistics* statistics = FLoadedValues.Statistics.get()) {
      TGlobalMediaManager* engine = GlobalMediaManager.load();
      const double rate = engine ? engine->GetPlaybackRate() : 1.0;
      const auto scaled = [rate](double ms) { return static_cast<int32_t>(std::lround(rate * ms)); };
      statistics->RequestToLoadedTime = scaled(static_cast<double>(GetMasterTickMS() - ValuesChangedTick.load()));
      statistics->LoadTime = scaled(duration);
      // A picture's time stays at least 1 at a slow rate: 0 means the object has none.
      statistics->PictureTime = v.StageBitmap[0] ? std::max(1, scaled(v.StageBitmap[0]->LoadTimeMs())) : 0;
      statistics->Valid = 1;
    }
    c.LoadInfoText += "\n Time: " + std::to_string(duration) + "ms  (Textures: " + std::to_string(c.TexturesCreated) +
                      "  Triangles: " + std::to_string(c.TriangleCount) + ")";
  }
}

// One load's shared state, handed from step to step.
struct TKEL_ImageLoadPass {
  TKEL_D3D_ImageValues Values;  // what this load takes over as loaded
  IKEL_MediaDataObject::TStreams Media;
  TKEL_ImageLoadDevice* Device = nullptr;
  TKEL_ImageTileLayout Layout;
  bool FixedSize = false;  // stage 0 at its own size, in one tile
  bool Result = false;
  bool Failed = false;
  bool FirstVideoFrame = false;  // a player that is not playing shows its first frame
  bool SkipStages = false;       // a player alone is the content
};

namespace {

void MarkStageFilled(TKEL_Object_Drawer& drawer, int s) {
  if (drawer.Status && drawer.Status->StageChanged[s]) *drawer.Status->StageChanged[s] = 1;
}

// The surfaces beside a render target's texture: its second texture, its multisampled
// twin, its motion-blur texture and its depth-stencil surface.
void MakeTargetSurfaces(TKEL_D3D_Renderer* renderer, TKEL_D3D_ImageContent& c, TKEL_ImageLoadDevice& device, int s,
                        const D3DSURFACE_DESC& desc) {
  TKEL_ImageStageTarget& t = c.StageTargets[s];
  ReleaseSurface(renderer, t.TargetMSSurface);
  ReleaseSurface(renderer, t.DepthSurface);
  t.TargetDesc = desc;
  const int32_t w = static_cast<int32_t>(desc.Width), h = static_cast<int32_t>(desc.Height);
  device.EnsureTexture(t.TargetTexture2, desc, 1);
  const int32_t samples = renderer->FUsedMultisampleType > 1 ? renderer->FUsedMultisampleType : 0;
  if (samples > 0) t.TargetMSSurface = device.Renderbuffer(desc.Format, w, h, samples);
  if (t.MotionBlurFormat) {
    D3DSURFACE_DESC blur = desc;
    blur.Format = static_cast<uint32_t>(t.MotionBlurFormat);
    device.EnsureTexture(t.MotionBlurTexture, blur, 1);
    device.Clear(t.MotionBlurTexture, blur);
  } else {
    device.Free(t.MotionBlurTexture);
  }
  if (t.DepthFormat)
    t.DepthSurface = device.Renderbuffer(static_cast<uint32_t>(t.DepthFormat), w, h,
                                         t.TargetMSSurface.Exists() ? samples : 0);
}

// The grid's scales from the stage-0 aspect and the object's.
void SetGridScales(TKEL_D3D_ImageContent& c, const TKEL_D3D_ImageValues& v) {
  const float a = static_cast<float>(c.StageAspectRatio[0]), o = c.ObjectAspectRatio;
  if (a >= o) {
    c.GridScaleX = o / c.ContentWidth;
    c.GridScaleY = o / (c.ContentHeight * a);
  } else {
    c.GridScaleX = a / c.ContentWidth;
    c.GridScaleY = 1.0f / c.ContentHeight;
  }
  if (v.ImageTouchFromOutside && o != 0) {
    const float k = a / o;
    c.GridScaleX = a >= o ? c.GridScaleX * k : c.GridScaleX / k;
    c.GridScaleY = a >= o ? c.GridScaleY * k : c.GridScaleY / k;
  }
}

}  // namespace

// The player of the media object, given a texture to render into (none: audio only).
void TKEL_D3D_Image::AttachVideo(TKEL_ImageLoadPass& load, const TGLName& texture, bool clipToVideo) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  const IKEL_MediaDataObject::TStreams& media = load.Media;
  IRendererVideoObjects* players = Renderer->VideoObjects;
  if (!players || !v.MediaData) return;
  if (media.Loop) {
    if (c.LoopPlayer)
      c.LoopPlayer->AddDestinationTexture(texture, clipToVideo);
    else
      c.LoopPlayer = players->AcquireLoopPlayer(v.MediaData, texture, clipToVideo, ID);
  } else if (texture.Name || (!media.HasVideo && media.HasAudio)) {
    // Media with sound alone still needs its player, or its audio would not play.
    if (c.VideoPlayer)
      c.VideoPlayer->SetDestinationTexture(texture, clipToVideo);
    else
      c.VideoPlayer = players->AcquirePlayer(v.MediaData, texture, clipToVideo, ID);
  }
  if (c.VideoPlayer && !(Renderer->LumaGRID && Renderer->LumaGRID->GetPlayStatus() == 3)) load.FirstVideoFrame = true;
}

// The wanted values become the loaded ones, with the stages' aspect ratios.
void TKEL_D3D_Image::TakeWantedValues(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  std::lock_guard<TCriticalSectionWithSection> values(ValuesLock);
  LoadedGeneration = RequestedGeneration.load();
  SetLoadedValues(FWantedValues);
  const TKEL_D3D_ImageValues& v = load.Values = FLoadedValues;
  const IKEL_MediaDataObject::TStreams& media = load.Media =
      v.MediaData ? v.MediaData->Streams() : IKEL_MediaDataObject::TStreams{};
  c.ObjectAspectRatio = v.ImageWorldAspectRatio;
  for (int s = 0; s < kImageStages; ++s) {
    double aspect = StageAspectOf(v, media, s, c.StageAspectRatio);
    if (aspect == 0) aspect = v.ImageWorldAspectRatio;
    if (aspect == 0) aspect = Renderer->FAspectRatioProject;
    if (aspect == 0) aspect = 1;
    c.StageAspectRatio[s] = aspect;
  }
}

// What the last load made goes, but for the tiles and stage textures a new one may reuse.
void TKEL_D3D_Image::ReleaseLastLoad(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  TKEL_ImageLoadDevice& device = *load.Device;
  LetFramebuffersGo();
  for (TGLName& t : c.PassTargets) device.Free(t);
  c.PassTargets.clear();
  for (TKEL_ImageSurface& s : c.PassSurfaces) ReleaseSurface(Renderer, s);
  c.PassSurfaces.clear();
  ReleaseSurface(Renderer, c.PassDepthSurface);
  if (c.Effect) Renderer->EffectManager().ReleaseEffect(c.Effect);
  c.Effect = nullptr;
  c.Technique = 0;
  DropModelAndText(Renderer, c);
  c.TileFillX = c.TileFillY = c.TargetAspectX = c.TargetAspectY = c.InvExtentX = c.InvExtentY = 1;
  if (c.SharedContent) {
    // Referenced from the source: dropped, never freed (its render targets too).
    for (TGLName& t : c.Tiles) t = {};
    c.TileArray = {};
    for (int s = 1; s < kImageStages; ++s) c.StageTexture[s] = {};
    c.StageTargets = {};
    c.SharedContent = false;
  }
  for (int s = 0; s < kImageStages; ++s) {
    c.StageTargets[s].MotionBlurFormat = v.RenderTarget_MotionBlurTextureFormat[s];
    c.StageTargets[s].DepthFormat = v.RenderTarget_DepthBufferFormat[s];
  }
}

// Another image's content, once it has it.
void TKEL_D3D_Image::ShareSourceContent(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  TKEL_ImageLoadDevice& device = *load.Device;
  TKEL_D3D_Image& source = *v.SourceImage;
  if (!source.Published || !source.Loaded || !source.Lock(1000)) {
    RequestedGeneration = LoadedGeneration + 1;
    return;
  }
  const TKEL_D3D_ImageContent& from = source.Content;
  if (from.TileArray.Exists() && (v.LayoutType != 0 || v.ShaderRendering)) {
    // Its own effect, a model or a text samples each tile as a texture of its own:
    // the source loads them so, and this image waits for it.
    source.SeparateTiles = true;
    source.RequestLoad(true, 0);
    RequestedGeneration = LoadedGeneration + 1;
  } else if (source.Published && source.Loaded) {
    if (c.TileArray.Exists()) {
      ReleaseTileArray(Renderer, c.TileArray);
      c.Tiles.clear();  // they named the array
    }
    for (TGLName& t : c.Tiles) device.Free(t);
    for (int s = 1; s < kImageStages; ++s) device.Free(c.StageTexture[s]);
    for (TKEL_ImageStageTarget& own : c.StageTargets) {
      device.Free(own.TargetTexture2);
      device.Free(own.MotionBlurTexture);
      ReleaseSurface(Renderer, own.TargetMSSurface);
      ReleaseSurface(Renderer, own.DepthSurface);
    }
    c.StageAspectRatio = from.StageAspectRatio;
    c.ObjectAspectRatio = source.LoadedValues().ImageWorldAspectRatio;
    c.ContentWidth = from.ContentWidth;
    c.ContentHeight = from.ContentHeight;
    c.TileDesc = from.TileDesc;
    c.TileCount = from.TileCount;
    TakeTileGeometry(c, from);
    c.TileFillX = from.TileFillX;
    c.TileFillY = from.TileFillY;
    c.TargetAspectX = from.TargetAspectX;
    c.TargetAspectY = from.TargetAspectY;
    c.InvExtentX = from.InvExtentX;
    c.InvExtentY = from.InvExtentY;
    c.ContentExtentX = from.ContentExtentX;
    c.ContentExtentY = from.ContentExtentY;
    c.TexScaleX = from.TexScaleX;
    c.TexScaleY = from.TexScaleY;
    c.GridScaleX = from.GridScaleX;
    c.GridScaleY = from.GridScaleY;
    c.Tiles = from.Tiles;
    c.TileArray = from.TileArray;
    c.StageTexture = from.StageTexture;
    c.StageDesc = from.StageDesc;
    c.StageRect = from.StageRect;
    c.StageTargets = from.StageTargets;
    c.SharedContent = true;
    c.SourceContentSerial = from.ContentSerial.load();
    c.TriangleCount = from.TriangleCount;
    c.VertexCount = from.VertexCount;
    c.VertexBytes = from.VertexCount * static_cast<int32_t>(sizeof(TKEL_D3D_Vertex));
    // Own copies of the vertices and triangle records, in the source's orders.
    c.Grid = from.Grid;
    if (Drawer.Status && source.Drawer.Status) Drawer.Status->ObjectFlags = source.Drawer.Status->ObjectFlags;
    load.Result = true;
  }
  source.Unlock();
}

// The image's own content beside its stages: nothing, a player alone, a model or a text.
void TKEL_D3D_Image::LoadModelOrText(TKEL_ImageLoadPass& load) {
  const TKEL_D3D_ImageValues& v = load.Values;
  const IKEL_MediaDataObject::TStreams& media = load.Media;
  const bool hasModel = v.LayoutType == 1 && (v.ThreeDeeModelFile.find("://") != std::string::npos ||
                                              !ResolveFileInProgramFolder(v.ThreeDeeModelFile).empty());
  const bool hasContent = (v.LayoutType == 0 && v.StageBitmap[0]) || hasModel ||
                          (v.LayoutType == 2 && v.SurfaceFontHeight != 0 && !v.SurfaceFontName.empty()) ||
                          v.Rendertarget[0] || v.VideoPlayback[0];
  if (!hasContent) {
    if (!media.HasVideo && media.HasAudio) AttachVideo(load, {}, false);
    // A player alone is the content; the stages are not made.
    load.SkipStages = true;
    if (Content.VideoPlayer && IsRendererActive() && !HasPendingChanges()) {
      load.Result = true;
    } else {
      SetLoadedValues(EmptyImageValues());
      load.Result = false;
    }
    return;
  }
  load.Result = true;
  if (v.LayoutType == 1) LoadMesh(load);
  if (v.LayoutType == 2) LoadText(load);
}

// The mesh of a .x file, with its materials' textures when it brings its own.
void TKEL_D3D_Image::LoadMesh(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  auto mesh = std::make_unique<TKEL_XMesh>();
  std::string error;
  const std::string file = ResolveFileInProgramFolder(v.ThreeDeeModelFile);
  if (file.empty() || !mesh->LoadFromFile(file, error)) {
    LogRendererMessage("LoadObject: mesh \"" + v.ThreeDeeModelFile + "\" not loaded: " + error);
    return;
  }
  TKEL_XMeshAdjustment adjust;
  adjust.AutoScale = v.ThreeDeeModelAutoScale != 0;
  adjust.TexCalcOp = v.ThreeDeeModelTexCalcOp;
  adjust.AutoCorrectTexCoords = v.ThreeDeeModelAutoCorrectTexCoords;
  mesh->Adjust(adjust);
  if (v.ThreeDeeModelLoadOwnTextures && !mesh->Materials.empty()) {
    c.Materials = mesh->Materials;
    c.MaterialTextures.assign(c.Materials.size(), TGLName{});
    for (size_t m = 0; m < c.Materials.size(); ++m) {
      const std::string texture = FindXMeshTextureFile(c.Materials[m].TextureFileName, file);
      if (!texture.empty()) load.Device->TextureFromFile(texture, c.MaterialTextures[m]);
    }
  }
  c.Mesh = std::move(mesh);
}

// A text: the surface font's glyph texture, or the characters' meshes.
void TKEL_D3D_Image::LoadText(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  TKEL_ImageLoadDevice& device = *load.Device;
  c.Font = std::make_unique<TKEL_SurfaceFont>(v.SurfaceFontName, v.SurfaceFontHeight, v.SurfaceFontStyle,
                                              v.SurfaceFontType);
  if (c.Font->InitDeviceObjects(nullptr, device.MaxTextureSize()) && v.SurfaceFontType == 0)
    device.TextureFromPixels(static_cast<int32_t>(c.Font->TextureWidth()), static_cast<int32_t>(c.Font->TextureHeight()),
                             c.Font->Picture().data(), false, c.FontTexture);
  if (v.SurfaceFontType == 1) {
    c.TextMeshes = std::make_unique<TKEL_TextMeshes>();
    if (!c.TextMeshes->Build(v.SurfaceFontName, v.SurfaceFontStyle)) c.TextMeshes.reset();
  }
}

// Stage 0's tile layout, the load text's stage lines, the tile list and the grid's memory.
void TKEL_D3D_Image::LayOutTiles(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  const IKEL_MediaDataObject::TStreams& media = load.Media;
  TKEL_ImageLoadDevice& device = *load.Device;
  TKEL_Bitmap* picture = v.StageBitmap[0];
  const bool video0 = v.VideoPlayback[0] != 0, target0 = v.Rendertarget[0] != 0;
  TKEL_ImageTileLayoutInput in;
  in.TextureSize = v.StageTextureSize[0];
  in.Border = ImageTileBorder(video0, picture != nullptr, picture ? picture->Properties().TextureFormat : 0);
  in.FixedSize = v.ImageRendertargetNonSquare && (target0 || video0);  // GL takes any texture size
  in.FixedWidth = v.MaxImageWidth;
  in.FixedHeight = v.MaxImageHeight;
  in.HasPicture = picture || video0 || target0;
  in.VideoOrTarget = (video0 || target0) && !picture;
  if (picture) {
    const int32_t thumb = 128 - 2;
    in.PictureWidth = v.UseThumbnailSize ? thumb : picture->InnerWidth();
    in.PictureHeight = v.UseThumbnailSize ? thumb : picture->InnerHeight();
  }
  in.CellsX = v.NumSubQuadratsPerTextureX;
  in.CellsY = v.NumSubQuadratsPerTextureY;
  const TKEL_ImageTileLayout& layout = load.Layout = ComputeImageTileLayout(in);
  load.FixedSize = in.FixedSize;
  if (layout.TileWidth != v.StageTextureSize[0] && !in.FixedSize) {
    std::lock_guard<TCriticalSectionWithSection> values(ValuesLock);
    FLoadedValues.StageTextureSize[0] = layout.TileWidth;
  }
  TakeTileGeometry(c, layout);
  if (v.MediaData && media.HasVideo)
    c.LoadInfoText += "\n Video stream (" + std::to_string(media.VideoWidth) + "x" + std::to_string(media.VideoHeight) +
                      ") " + media.SourceFileName;
  for (int s = 0; s < kImageStages; ++s) {
    if (!v.StageBitmap[s] && !v.VideoPlayback[s]) continue;
    c.LoadInfoText += "\n Stage " + std::to_string(s) + ":";
    if (v.VideoPlayback[s])
      c.LoadInfoText += "  Video (Texture: " + std::to_string(v.StageTextureSize[s]) + ")";
    else
      c.LoadInfoText += " Image (" + std::to_string(v.StageBitmap[s]->InnerWidth()) + "x" +
                        std::to_string(v.StageBitmap[s]->InnerHeight()) + ") (Texture: " +
                        std::to_string(v.StageTextureSize[s]) + ") " + v.StageBitmap[s]->GetDescription(true);
  }
  // Tiles and the grid's memory.
  const int32_t tileCount = StageIsUsed(v, 0) ? layout.TileCount : 0;
  // The array's names are no textures of their own: stage 0 keeps or drops it.
  if (c.TileArray.Exists()) c.Tiles.assign(c.Tiles.size(), TGLName{});
  if (static_cast<int32_t>(c.Tiles.size()) > tileCount)
    for (size_t i = tileCount; i < c.Tiles.size(); ++i) device.Free(c.Tiles[i]);
  c.Tiles.resize(static_cast<size_t>(tileCount));
  c.Grid.Clear();
  c.Grid.Vertices.reserve(static_cast<size_t>(layout.VertexCount));
  c.Grid.Triangles.reserve(static_cast<size_t>(layout.TriangleCount));
  c.TileCount = tileCount;
  const double aspect0 = c.StageAspectRatio[0];
  c.TexScaleX = aspect0 > 1 ? static_cast<float>(aspect0) : 1;
  c.TexScaleY = aspect0 > 1 ? 1 : static_cast<float>(1 / aspect0);
}

// Stages 1 and 2, a texture each.
void TKEL_D3D_Image::LoadMaskStages(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  TKEL_ImageLoadDevice& device = *load.Device;
  for (int s = 1; s < kImageStages && !load.Failed; ++s) {
    if (!StageIsUsed(v, s)) {
      device.Free(c.StageTexture[s]);
      continue;
    }
    TImagePictureAccess access;
    if (v.StageBitmap[s] && !access.Enter(v.StageBitmap[s], device.MaxTextureSize())) {
      load.Failed = true;
      break;
    }
    int32_t size = v.StageTextureSize[s];
    const bool asTarget = v.VideoPlayback[s] || v.Rendertarget[s];
    device.MakeTextureDesc(c.StageDesc[s], size, v.StageMipLevels[s], asTarget,
                           v.StageFormat[s] ? static_cast<uint32_t>(v.StageFormat[s]) : uint32_t{D3DFMT_A8R8G8B8},
                           StageLastMipLevels[s]);
    StageLastMipLevels[s] = v.StageMipLevels[s];
    device.EnsureTexture(c.StageTexture[s], c.StageDesc[s], v.StageMipLevels[s]);
    if (v.Rendertarget[s]) MakeTargetSurfaces(Renderer, c, device, s, c.StageDesc[s]);
    c.StageRect[s] = {0, 0, static_cast<int32_t>(c.StageDesc[s].Width), static_cast<int32_t>(c.StageDesc[s].Height)};
    if (v.StageBitmap[s]) {
      if (!device.Upload(c.StageTexture[s], c.StageDesc[s], *v.StageBitmap[s], 1, 1, v.StageMipLevels[s]))
        load.Failed = !Renderer->IsReady();
    } else {
      device.Clear(c.StageTexture[s], c.StageDesc[s]);
      if (v.VideoPlayback[s]) AttachVideo(load, c.StageTexture[s], false);
    }
    MarkStageFilled(Drawer, s);
  }
}

// Stage 0's content size, its extent within a tile and what the grid is scaled by.
void TKEL_D3D_Image::FitStageZeroContent(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  const IKEL_MediaDataObject::TStreams& media = load.Media;
  const TKEL_ImageTileLayout& layout = load.Layout;
  TKEL_Bitmap* picture = v.StageBitmap[0];
  const bool video0 = v.VideoPlayback[0] != 0, target0 = v.Rendertarget[0] != 0;
  const int32_t T = layout.TileWidth;
  int32_t cw = T, ch = T;
  if (load.FixedSize) {
    cw = layout.TileWidth;
    ch = layout.TileHeight;
  } else if (picture) {
    cw = picture->InnerWidth();
    ch = picture->InnerHeight();
  } else if (media.VideoWidth > 0 && media.VideoHeight > 0 && video0) {
    cw = std::min(T, media.VideoWidth + layout.Border);
    ch = std::min(T, media.VideoHeight + layout.Border);
  }
  c.ContentWidth = std::max(1, cw);
  c.ContentHeight = std::max(1, ch);
  if (load.FixedSize && target0) {
    c.TileFillX = c.TileFillY = 1;
    c.ContentExtentX = static_cast<float>(c.ContentWidth);
    c.ContentExtentY = static_cast<float>(c.ContentHeight);
    if (c.ContentHeight < c.ContentWidth)
      c.TargetAspectX = static_cast<float>(c.ContentHeight) / c.ContentWidth;
    else if (c.ContentWidth < c.ContentHeight)
      c.TargetAspectY = static_cast<float>(c.ContentWidth) / c.ContentHeight;
  } else {
    c.TileFillX = std::min(1.0f, static_cast<float>(c.ContentWidth) / T);
    c.TileFillY = std::min(1.0f, static_cast<float>(c.ContentHeight) / layout.TileHeight);
    c.ContentExtentX = static_cast<float>(std::min(c.ContentWidth, T));
    c.ContentExtentY = static_cast<float>(std::min(c.ContentHeight, layout.TileHeight));
  }
  c.InvExtentX = 1 / c.ContentExtentX;
  c.InvExtentY = 1 / c.ContentExtentY;
}

// Stage 0: its content's size and scales, then its tiles with their cells of the grid.
void TKEL_D3D_Image::LoadStageZero(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  TKEL_Bitmap* picture = v.StageBitmap[0];
  TImagePictureAccess access;
  if (picture && !access.Enter(picture, load.Device->MaxTextureSize())) load.Failed = true;
  if (load.Failed) return;
  FitStageZeroContent(load);
  // The height picture's sample scales.
  TImagePictureAccess zAccess;
  if (v.ZImage) {
    if (!zAccess.Enter(v.ZImage, 0)) load.Failed = true;
    c.ZSampleScaleX = static_cast<float>(v.ZImage->InnerWidth() - 2) / c.ContentWidth;
    c.ZSampleScaleY = static_cast<float>(v.ZImage->InnerHeight() - 2) / c.ContentHeight;
  }
  SetGridScales(c, v);
  BuildStageZeroTiles(load);
  MarkStageFilled(Drawer, 0);
  if (v.ZImage && !load.Failed) RaiseByHeightPicture(c, *v.ZImage);
  if (v.VideoPlayback[0] && !c.Tiles.empty()) AttachVideo(load, c.Tiles[0], true);
}

// Stage 0's tiles row by row, each with its cells of the grid.
void TKEL_D3D_Image::BuildStageZeroTiles(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  const TKEL_D3D_ImageValues& v = load.Values;
  const IKEL_MediaDataObject::TStreams& media = load.Media;
  const TKEL_ImageTileLayout& layout = load.Layout;
  TKEL_ImageLoadDevice& device = *load.Device;
  TKEL_Bitmap* picture = v.StageBitmap[0];
  const bool video0 = v.VideoPlayback[0] != 0, target0 = v.Rendertarget[0] != 0;
  int32_t size = layout.TileWidth;
  const uint32_t format = v.StageFormat[0] ? static_cast<uint32_t>(v.StageFormat[0]) : uint32_t{D3DFMT_A8R8G8B8};
  device.MakeTextureDesc(c.TileDesc, size, v.StageMipLevels[0], video0 || target0, format, StageLastMipLevels[0]);
  StageLastMipLevels[0] = v.StageMipLevels[0];
  if (load.FixedSize) {
    c.TileDesc.Width = static_cast<uint32_t>(layout.TileWidth);
    c.TileDesc.Height = static_cast<uint32_t>(layout.TileHeight);
  }
  const float origin = target0 ? 0 : (video0 ? layout.Border / 2.0f : 1.0f) / c.TileDesc.Width;
  const bool bottomUp = video0 && media.VideoBottomUp;
  const bool objectBottomUp = (v.VideoPlayback[1] || v.VideoPlayback[2]) && media.VideoBottomUp;
  // A picture grid drawn through the stages' programs takes its tiles from the
  // layers of one array, so that it goes out in one draw.
  const bool layered = device.GL() && picture && !video0 && !target0 && v.LayoutType == 0 && !v.ShaderRendering &&
                       !SeparateTiles.load() && c.TileCount >= 2 && c.TileCount <= device.MaxTextureLayers() &&
                       device.EnsureTileArray(c.TileArray, c.TileDesc, c.TileCount, v.StageMipLevels[0]);
  if (layered) {
    for (TGLName& t : c.Tiles) device.Free(t);
    c.Tiles.assign(static_cast<size_t>(c.TileCount), c.TileArray.Texture);
  } else {
    ReleaseTileArray(Renderer, c.TileArray);
  }
  int32_t index = 0;
  for (int32_t row = 0; row < layout.TilesDown && !load.Failed; ++row) {
    for (int32_t column = 0; column < layout.TilesAcross; ++column, ++index) {
      if (!IsRendererActive() || LoadedGeneration != RequestedGeneration) break;
      if (index >= c.TileCount) {
        c.LoadInfoText = "Texturelist Index Overflow while creating image-object";
        break;
      }
      const int32_t x0 = column * layout.TileInnerWidth, y0 = row * layout.TileInnerHeight;
      const int32_t w = std::min(layout.TileInnerWidth, c.ContentWidth - x0);
      const int32_t h = std::min(layout.TileInnerHeight, c.ContentHeight - y0);
      TGLName& tile = c.Tiles[static_cast<size_t>(index)];
      bool uploaded = true;
      if (layered) {
        uploaded = device.UploadLayer(c.TileArray, *picture, x0, y0, index, v.StageMipLevels[0]);
      } else if (device.EnsureTexture(tile, c.TileDesc, v.StageMipLevels[0])) {
        if (target0 && index == 0) MakeTargetSurfaces(Renderer, c, device, 0, c.TileDesc);
        if (video0 || target0) {
          device.Clear(tile, c.TileDesc);
        } else if (picture) {
          uploaded = device.Upload(tile, c.TileDesc, *picture, x0, y0, v.StageMipLevels[0]);
        }
      }
      TKEL_GridCellSetup cell;
      cell.TileIndex = index;
      cell.X0 = static_cast<float>(x0);
      cell.Y0 = static_cast<float>(y0);
      cell.CellWidth = static_cast<float>(w) / layout.CellsX;
      cell.CellHeight = static_cast<float>(h) / layout.CellsY;
      cell.DU = static_cast<float>(w) / c.TileDesc.Width / layout.CellsX;
      cell.DV = static_cast<float>(h) / c.TileDesc.Height / layout.CellsY * (bottomUp ? -1 : 1);
      cell.Origin = origin;
      cell.BottomUpStart = static_cast<float>(h) / c.TileDesc.Height + origin;
      cell.ContentWidth = static_cast<float>(c.ContentWidth);
      cell.ContentHeight = static_cast<float>(c.ContentHeight);
      cell.ScaleX = c.GridScaleX;
      cell.ScaleY = c.GridScaleY;
      cell.TexScaleX = c.TexScaleX;
      cell.TexScaleY = c.TexScaleY;
      cell.ObjectCoordsBottomUp = objectBottomUp;
      cell.ImageForm = v.ImageForm;
      for (int32_t r = 0; r < layout.CellsY; ++r)
        for (int32_t g = 0; g < layout.CellsX; ++g) c.Grid.AddCell(cell, g, r);
      // A failed upload leaves the rest of its row empty.
      if (!uploaded) {
        index += layout.TilesAcross - column;
        break;
      }
    }
  }
  if (layered && v.StageMipLevels[0] <= 0) device.GenerateLayerMips(c.TileArray);
}

// The picture's first draw rehearsed on this context, with the states of the status the
// device handed over last, through an effect that the render thread draws it with or that
// is made here from the same source: the driver's compile for that state then falls
// here. The effect's programs must not have drawn on this context before: what the driver
// makes of a program also follows the state of its first draw.
void TKEL_D3D_Image::RehearseFirstDraw(TKEL_GLEffect& effect, bool shaderCoordinates) {
  const TKEL_D3D_ImageContent& c = Content;
  if (!Renderer) return;
  // Stage 0 as the draw binds it: the first tile, a text's glyph picture, or for a text of
  // meshes a one-level white texture like the one it is drawn with. The driver's program
  // follows the sampler of stage 0, so a text rehearsed without it would compile again.
  GLuint stage0 = c.Tiles.empty() ? 0 : c.Tiles[0].Name;
  GLuint white = 0;
  if (!stage0 && c.FontTexture.Name) stage0 = c.FontTexture.Name;
  if (!stage0 && c.TextMeshes) {
    const uint32_t pixel = 0xffffffffu;
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    stage0 = white;
  }
  if (!stage0) return;
  struct TDropWhite {
    GLuint& name;
    ~TDropWhite() {
      if (name) glDeleteTextures(1, &name);
    }
  } dropWhite{white};
  TKEL_ImageWarmUpDraw draw;
  {
    std::lock_guard<TCriticalSectionWithSection> values(ValuesLock);
    draw.Status = FKeptDrawStatus;
  }
  draw.Textures = {stage0, c.StageTexture[1].Name, c.StageTexture[2].Name};
  draw.Layered = c.TileArray.Exists();
  draw.ArrayLevels = c.TileArray.Levels;
  draw.TileTriangles = c.TrianglesPerTile;
  draw.ShaderCoordinates = shaderCoordinates;
  // The scene's targets: colour as the back buffer and the head textures, the device's
  // depth, its multisampling.
  draw.ColourFormat = GL_RGBA8;
  draw.DepthFormat = Renderer->FDepthFormat ? GetGLFormat(Renderer->FDepthFormat).InternalFormat : 0;
  draw.Samples = Renderer->FUsedMultisampleType;
  WarmUpImageDraw(draw, effect);
  // Faded out until now: it appears with its colour, under other alpha-test states.
  const auto& colour = draw.Status.Color;
  if (colour[0] == 0 && colour[1] == 0 && colour[2] == 0 && colour[3] == 0) {
    draw.Status.Color = {1, 1, 1, 1};
    WarmUpImageDraw(draw, effect);
  }
}

// A picture or a text without an effect of its own: rehearsed through a copy of the
// built-in effect or of the stages' effect, made on this thread.
void TKEL_D3D_Image::WarmUpFirstDraw(TKEL_ImageLoadPass& load) {
  const uint8_t layout = load.Values.LayoutType;
  if (!Renderer || !load.Device->GL() || load.Values.ShaderRendering || (layout != 0 && layout != 2)) return;
  const bool builtIn = Renderer->Effects().HasFixedFunctionEffect();
  std::string caption, messages;
  const std::unique_ptr<TKEL_GLEffect> effect =
      builtIn ? CreateFixedFunctionEffect(caption, messages) : CreateStagesEffect(messages);
  if (effect) RehearseFirstDraw(*effect, builtIn);
}

// The grid's triangles sorted and linked with their normals, unless the load is overtaken.
void TKEL_D3D_Image::LinkGrid(TKEL_ImageLoadPass& load) {
  TKEL_D3D_ImageContent& c = Content;
  if (IsRendererActive() && !HasPendingChanges() && !load.Failed) {
    c.Grid.Link(c.TriangleRows, c.TriangleColumns);
    const float zScale = Drawer.Status ? Drawer.Status->Scale.z : 1.0f;
    c.Grid.ComputeNormals(false, zScale, false);
  } else {
    load.Failed = true;
  }
}

bool TKEL_D3D_Image::LoadObject() {
  TKEL_D3D_ImageContent& c = Content;
  if (KeepLoadedContent()) return true;
  Published = false;
  if (!Lock(1000)) return false;
  ++c.ContentSerial;
  TKEL_ImageLoadPass load;
  const TKEL_D3D_ImageValues& v = load.Values;
  const IKEL_MediaDataObject::TStreams& media = load.Media;
  const uint32_t startTick = GetMasterTickMS();
  ReleaseVideoPlayers();
  try {
    if (Renderer && Renderer->IsReady()) {
      TakeWantedValues(load);
      if (Renderer->IsReady() && Wanted) {
        TKEL_ImageLoadDevice device(*Renderer, c);
        load.Device = &device;
        c.TexturesCreated = 0;
        {
          const int64_t showTime = Renderer->LumaGRID ? Renderer->LumaGRID->GetShowTime() : 0;
          c.LoadInfoText = "Loading at " + TGlobalMediaManager::TimeToStr(showTime) + ": " + "Dev[" +
                           std::to_string(ID) + "]" + " for " + TGlobalMediaManager::TimeToStr(LoadPriority.load());
        }
        ReleaseLastLoad(load);
        if (v.SourceImage)
          ShareSourceContent(load);
        else
          LoadModelOrText(load);
        // The grid and textures of stage 0 and the textures of stages 1 and 2.
        if (!v.SourceImage && load.Result && !load.SkipStages &&
            (v.LayoutType == 0 || StageIsUsed(v, 0) || StageIsUsed(v, 1) || StageIsUsed(v, 2))) {
          LayOutTiles(load);
          LoadMaskStages(load);
          if (!load.Failed && StageIsUsed(v, 0)) LoadStageZero(load);
          c.TriangleCount = static_cast<int32_t>(c.Grid.Triangles.size());
          c.VertexCount = static_cast<int32_t>(c.Grid.Vertices.size());
          c.VertexBytes = c.VertexCount * static_cast<int32_t>(sizeof(TKEL_D3D_Vertex));
        }
        // A tile array no tile names any more (stage 0 unused, or a load that ended early).
        if (!c.SharedContent && c.TileArray.Exists() && (c.Tiles.empty() || c.Tiles[0].Name != c.TileArray.Texture.Name))
          ReleaseTileArray(Renderer, c.TileArray);
        if (!load.Failed && v.MediaData && media.HasAudio &&
            !(media.Loop ? c.LoopPlayer != nullptr : c.VideoPlayer != nullptr))
          AttachVideo(load, {}, false);
        if (!v.SourceImage && load.Result && !load.SkipStages) LinkGrid(load);
        if (load.Result && !load.Failed) WarmUpFirstDraw(load);
        load.Device = nullptr;
      }
    }
  } catch (const std::exception& e) {
    LogRendererMessage(std::string("LoadObject exception: ") + e.what());
    load.Failed = true;
  }
  bool result = load.Result && !load.Failed;
  if (result && v.ShaderRendering && Renderer) LoadEffectAndPassTargets(v);
  RecordLoadStatistics(result, v, startTick);
  if (result && HasPendingChanges() && !ProgramClosing.load()) result = false;
  if (result) {
    Loaded = true;
    ContentChanged = true;
    if (load.FirstVideoFrame) Renderer->FFirstVideoFrameRequest = true;
  } else if (Loaded) {
    Unload();
    result = true;
  }
  PublishContent();
  Unlock();
  return result;
}
