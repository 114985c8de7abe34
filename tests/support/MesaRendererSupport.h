#pragma once
// The renderer drawing on Mesa (EGL surfaceless) outside the program: pictures prepared
// through a texture cache in a temporary folder of its own (the global one while it lives),
// an environment of one adapter and an output window of a fixed size.
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "foundation/CachedFile_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Renderer.h"

class TScratchTextureCache {
 public:
  TScratchTextureCache() : cache_("TextureCache", "MOX_CI_") {
    cache_.SetCacheLocation(folder_.filePath("cache").toStdString());
    cache_.LoadIndex();
    GlobalTextureCache = &cache_;
  }
  ~TScratchTextureCache() { GlobalTextureCache = nullptr; }
  TScratchTextureCache(const TScratchTextureCache&) = delete;
  TScratchTextureCache& operator=(const TScratchTextureCache&) = delete;

  // The image saved as a PNG in the folder and prepared into picture; false when it is not.
  bool Prepare(const QImage& image, TKEL_Bitmap& picture, const QString& name = "picture.png") {
    const QString path = folder_.filePath(name);
    if (!image.save(path, "PNG")) return false;
    TKEL_BitmapProperties properties;
    properties.ImageFileName = path.toStdString();
    picture.PrepareImage(properties);
    return picture.IsPrepared();
  }

 private:
  QTemporaryDir folder_;
  TCachedFileAccessManager cache_;
};

inline TRendererEnvironment MesaRendererEnvironment(int32_t width, int32_t height) {
  TRendererEnvironment env;
  env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
  env.EnumerateAdapters = [width, height] {
    TKEL_DirectX_AdapterDescription a;
    a.DeviceName = "Mesa";
    a.CurrentMode = {width, height, 60, D3DFMT_X8R8G8B8};
    return std::vector<TKEL_DirectX_AdapterDescription>{a};
  };
  return env;
}

struct TFixedOutputWindow : IRendererOutputWindow {
  int32_t Width, Height;
  TFixedOutputWindow(int32_t width, int32_t height) : Width(width), Height(height) {}
  uint64_t WindowHandle() override { return 1; }
  int32_t ClientWidth() override { return Width; }
  int32_t ClientHeight() override { return Height; }
  int32_t MonitorIndex() override { return 0; }
  bool IsVisible() override { return true; }
  bool IsMinimized() override { return false; }
  void MakeVisible() override {}
};
