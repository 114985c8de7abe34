// An image object loaded by its own load and drawn by the renderer's frame on Mesa: what
// the loader made is what the frame shows.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RendererTestSupport.h"
#include "foundation/CachedFile_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "project/SearchPath_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/effects/KEL_RendererEffects.h"
#include "support/TempEnvironment.h"
#include "tests/renderer/ImageDrawTestSupport.h"

namespace renderer_test {
namespace {

namespace fs = std::filesystem;

class ImageFrame : public RendererFixture {
 protected:
  void SetUp() override {
    std::string version;
    if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
    InitGlobaleDefinitionen();
    RendererFixture::SetUp();
    WriteGlobalString("TextureCache", "Cache_Location", (env_.Root() / "cache" / "").string());
    cache_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    cache_->LoadIndex();
    GlobalTextureCache = cache_.get();
    TRendererEnvironment env = FakeEnvironment();
    env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
    MakeRenderer(std::move(env));
    window_.Width = 64;
    window_.Height = 32;
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    renderer_->FLoadingDelayUntil = -1;  // the test loads by itself
    geometry_.Scale = {1, 1, 1};
    drawer_ = std::make_unique<TKEL_Object_Drawer>(renderer_.get(), &geometry_, 3);
    drawer_->DrawStatus = &status_;
    drawer_->Active = true;
    renderer_->OnDrawObjects = [this](void*) { drawer_->DrawFrame(); };
  }
  void TearDown() override {
    if (IsSkipped()) return;
    if (renderer_) renderer_->OnDrawObjects = nullptr;
    drawer_.reset();
    renderer_.reset();
    bitmap_.reset();
    GlobalTextureCache = nullptr;
    cache_.reset();
    RendererFixture::TearDown();
    FreeGlobalRegistryManager();
    FinalizeGlobaleDefinitionen();
  }

  // A 1000 x 600 picture in 4 x 3 tiles: each quarter of it in a colour of its own, or
  // all of it in one.
  TKEL_Bitmap* Picture(QRgb uniform = 0, bool pattern = false) {
    QImage image(1000, 600, QImage::Format_ARGB32);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 1000; ++x)
        image.setPixel(x, y, pattern   ? qRgb(x / 4, y / 3, (x ^ y) & 0xFF)
                             : uniform ? uniform
                                       : kIfrQuarters[(y >= 300) * 2 + (x >= 500)]);
    const std::string path = (env_.Root() / "quarters.png").string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(120));
    TKEL_BitmapProperties p;
    p.ImageFileName = path;
    bitmap_ = std::make_unique<TKEL_Bitmap>();
    bitmap_->PrepareImage(p);
    EXPECT_TRUE(bitmap_->IsPrepared());
    return bitmap_.get();
  }

  // One frame drawn by this thread (the loop stopped) and read back, top row first.
  std::vector<uint8_t> Frame(int32_t& w, int32_t& h) {
    renderer_->SetRenderLoopActive(false);
    renderer_->WaitForRenderLoopIdle(2000);
    renderer_->LockDevice(kRendererInfinite);
    EXPECT_TRUE(renderer_->RenderFrame());
    std::vector<uint8_t> rgba;
    if (platform::IRenderDevice* device = renderer_->GetDevice()) {
      device->Present(renderer_->FBackbufferRect);
      EXPECT_TRUE(device->ReadTarget(rgba, w, h));
    }
    renderer_->UnlockDevice();
    return rgba;
  }

  // The pixels that the edit highlight of the object changes in the next frame.
  int32_t PixelsTheHighlightChanges(const std::vector<uint8_t>& unhighlighted) {
    renderer_->FEditHighlight = true;
    status_.Highlighted = 1;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> rgba = Frame(w, h);
    renderer_->FEditHighlight = false;
    status_.Highlighted = 0;
    if (rgba.size() != unhighlighted.size()) return -1;
    int32_t changed = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      changed += !std::equal(&rgba[i], &rgba[i] + 3, &unhighlighted[i]);
    return changed;
  }

  // The two-quad model in a folder of its own, with its first material's picture (green)
  // beside it.
  fs::path ModelWithItsPicture() {
    const fs::path models = env_.Root() / "Models";
    fs::create_directories(models);
    fs::copy_file(std::string(ORVEL_FIXTURES_DIR) + "/meshes/two_quads.x", models / "two_quads.x",
                  fs::copy_options::overwrite_existing);
    QImage checker(4, 4, QImage::Format_ARGB32);
    checker.fill(qRgba(0, 255, 0, 255));
    EXPECT_TRUE(checker.save(QString::fromStdString((models / "Checker.png").string()), "PNG"));
    return models;
  }

  // A render target of 32 x 32 in stage 0.
  static TKEL_D3D_ImageValues TargetValues() {
    TKEL_D3D_ImageValues v;
    v.Rendertarget[0] = 1;
    v.StageFormat[0] = D3DFMT_A8R8G8B8;
    v.ImageRendertargetNonSquare = 1;
    v.MaxImageWidth = v.MaxImageHeight = 32;
    v.ImageWorldAspectRatio = 1;
    return v;
  }

  // A perspective camera a little in front of the object: the depths differ, and the
  // depth-sorted mode sees the triangles.
  void LookFromAFewUnitsInFront() {
    scene_.Camera.Position = {0, 0, -3};
    renderer_->ImageDrawDevices = &scene_;
    status_.SceneDeviceAddress = 0;
  }
  struct TSceneCamera : IKEL_ImageDrawDevices {
    TKEL_Camera Camera;
    TKEL_LightDeviceStatus* GetLightDevice(int32_t) override { return nullptr; }
    TKEL_FogDeviceStatus* GetFogDevice(int32_t) override { return nullptr; }
    const TMatrix4* GetObjectWorld(int32_t) override { return nullptr; }
    TKEL_Camera* GetSceneCamera(int32_t address) override { return address == 0 ? &Camera : nullptr; }
  };

  // A text object's values, in a font every machine here has.
  static TKEL_D3D_ImageValues TextValues(int32_t fontType, const std::string& text) {
    TKEL_D3D_ImageValues v;
    v.LayoutType = 2;
    v.SurfaceFontName = "Liberation Sans";
    v.SurfaceFontHeight = 20;
    v.SurfaceFontType = fontType;
    v.SurfaceFont_Text = text;
    return v;
  }

  static constexpr QRgb kIfrQuarters[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  TTempEnvironment env_;
  std::unique_ptr<TCachedFileAccessManager> cache_;
  std::unique_ptr<TKEL_Bitmap> bitmap_;
  TLumaGRID_ObjectGeometryStatus geometry_;
  TLumaGRID_ObjectDrawStatus status_;
  std::unique_ptr<TKEL_Object_Drawer> drawer_;
  TSceneCamera scene_;
};

TEST_F(ImageFrame, ALoadedPictureShowsItsTilesInTheFrame) {
  TKEL_D3D_Image& image = drawer_->Image();
  TKEL_D3D_ImageValues v;
  v.StageBitmap[0] = Picture();
  v.StageFormat[0] = D3DFMT_A8R8G8B8;
  v.ImageWorldAspectRatio = 2;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  ASSERT_EQ(image.Content.TileCount, 12);
  // Unlit, the emissive colour alone: the texels as they are.
  status_.EmissiveColor = {1, 1, 1, 1};
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> rgba = Frame(w, h);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 32);
  EXPECT_TRUE(image.DrawState.LastDrawn);
  EXPECT_EQ(renderer_->ImageDrawEnvironment().Statistics.Textures, 12);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // The grid spans x -5/6..5/6 and y -1/2..1/2 of the head in clip space.
  struct TCase {
    int x, y;
    std::vector<int> rgb;
  };
  const TCase cases[] = {
      {16, 12, {255, 0, 0}}, {48, 12, {0, 255, 0}}, {16, 20, {0, 0, 255}}, {48, 20, {255, 255, 0}},
  };
  for (const TCase& c : cases) EXPECT_EQ(pixel(c.x, c.y), c.rgb) << c.x << ", " << c.y;
  EXPECT_EQ(pixel(32, 2), (std::vector<int>{0, 0, 0})) << "above the picture: the background";
}

// The twelve tiles as layers of one array draw the frame that twelve textures draw, in
// triangle lists and depth-sorted alike.
TEST_F(ImageFrame, TilesInLayersDrawWhatTilesOfTheirOwnDraw) {
  TKEL_D3D_Image& image = drawer_->Image();
  TKEL_D3D_ImageValues v;
  v.StageBitmap[0] = Picture(0, true);
  v.StageFormat[0] = D3DFMT_A8R8G8B8;
  v.ImageWorldAspectRatio = 2;
  status_.EmissiveColor = {1, 1, 1, 1};
  LookFromAFewUnitsInFront();
  std::vector<std::vector<uint8_t>> frames;
  for (bool separate : {false, true}) {
    image.Unload();
    image.SeparateTiles = separate;
    image.SetWantedValues(v);
    ASSERT_TRUE(image.LoadObject());
    ASSERT_EQ(image.Content.TileCount, 12);
    ASSERT_EQ(image.Content.TileArray.Exists(), !separate);
    for (uint8_t method : {0, 1}) {
      status_.DrawMethod = method;
      int32_t w = 0, h = 0;
      frames.push_back(Frame(w, h));
      ASSERT_EQ(frames.back().size(), 64u * 32 * 4);
      EXPECT_TRUE(image.DrawState.LastDrawn);
    }
  }
  for (size_t f = 0; f < 2; ++f) {
    int32_t lit = 0;
    for (size_t i = 0; i < frames[f].size(); i += 4) lit += frames[f][i] + frames[f][i + 1] + frames[f][i + 2] > 0;
    EXPECT_GT(lit, 64 * 32 / 8) << (f ? "depth-sorted" : "as listed");
  }
  for (size_t f = 2; f < frames.size(); ++f)
    for (size_t i = 0; i < frames[0].size(); ++i)
      ASSERT_NEAR(frames[f][i], frames[f - 2][i], 1) << "frame " << f << ", pixel " << i / 4 << ", channel " << i % 4;
}

TEST_F(ImageFrame, ALoadedMeshShowsEachMaterialWithItsTexture) {
  // The model's two quads, scaled to 1 x 0.5 and 0.5 x 0.5: the large one is the first
  // material's, with its picture beside the model; the small one the second's, without one.
  const fs::path models = ModelWithItsPicture();
  // Turned about y, so the small quad lies in front of the large one.
  geometry_.RotationAngles = {0, 180, 0};
  status_.EmissiveColor = {1, 1, 1, 1};
  struct TCase {
    int x, y;
    std::vector<int> rgb;
    const char* what;
  };
  const TCase cases[] = {
      {23, 16, {0, 255, 0}, "the large quad's texture"},
      {40, 16, {0, 255, 0}, "the large quad's texture"},
      {32, 16, {255, 255, 255}, "the small quad, untextured"},
      {32, 4, {0, 0, 0}, "the background"},
      {8, 16, {0, 0, 0}, "the background"},
  };
  TKEL_D3D_Image& image = drawer_->Image();
  for (const bool shaders : {false, true}) {
    SCOPED_TRACE(shaders ? "the built-in effect" : "the fixed-function programs");
    renderer_->SetUseShaders(shaders);
    ASSERT_EQ(renderer_->Effects().FixedFunctionEffect() != nullptr, shaders);
    TKEL_D3D_ImageValues v;
    v.LayoutType = 1;
    v.ThreeDeeModelFile = (models / "two_quads.x").string();
    image.SetWantedValues(v);
    ASSERT_TRUE(image.LoadObject());
    ASSERT_NE(image.Content.Mesh, nullptr);
    ASSERT_TRUE(image.Content.Grid.Vertices.empty()) << "drawn without a grid";
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> rgba = Frame(w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    EXPECT_TRUE(image.DrawState.LastDrawn);
    EXPECT_EQ(renderer_->ImageDrawEnvironment().Statistics.Triangles, 4);
    auto pixel = [&](int x, int y) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      return std::vector<int>{p[0], p[1], p[2]};
    };
    for (const TCase& c : cases) EXPECT_EQ(pixel(c.x, c.y), c.rgb) << c.x << ", " << c.y << ": " << c.what;
    EXPECT_GT(PixelsTheHighlightChanges(rgba), 20) << "the quads' wireframe";
  }
}

TEST_F(ImageFrame, ThreeDimensionalTextPlacesEachCharacterAtItsPen) {
  status_.EmissiveColor = {1, 1, 1, 1};
  TKEL_D3D_Image& image = drawer_->Image();
  for (const bool shaders : {false, true}) {
    SCOPED_TRACE(shaders ? "the built-in effect" : "the fixed-function programs");
    renderer_->SetUseShaders(shaders);
    image.SetWantedValues(TextValues(1, "A~\x7f"));  // 127 has an empty mesh
    ASSERT_TRUE(image.LoadObject());
    ASSERT_NE(image.Content.TextMeshes, nullptr);
    const TKEL_TextMeshes& meshes = *image.Content.TextMeshes;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> rgba = Frame(w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    EXPECT_TRUE(image.DrawState.LastDrawn);
    EXPECT_EQ(renderer_->ImageDrawEnvironment().Statistics.Triangles,
              static_cast<int32_t>(meshes.Glyph('A')->Indices.size() + meshes.Glyph('~')->Indices.size()) / 3);
    // The "A" left of the middle, the "~" right of it; the text is scaled to a width of 1
    // (a third of the head, 21 pixels), nothing above or below it.
    std::array<int, 4> lit{};  // left, right, outside the text's width, above or below
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        if (p[0] + p[1] + p[2] == 0) continue;
        if (y < 8 || y >= 24) ++lit[3];
        else if (x < 20 || x >= 45) ++lit[2];
        else ++lit[x < 32 ? 0 : 1];
      }
    EXPECT_GT(lit[0], 10);
    EXPECT_GT(lit[1], 5);
    EXPECT_EQ(lit[2], 0);
    EXPECT_EQ(lit[3], 0);
    EXPECT_GT(PixelsTheHighlightChanges(rgba), 10) << "the characters' wireframe";
  }
}

TEST_F(ImageFrame, TextInTheGlyphTextureModeShowsItsGlyphsCentred) {
  status_.EmissiveColor = {1, 1, 1, 1};
  TKEL_D3D_Image& image = drawer_->Image();
  for (const bool shaders : {false, true}) {
    SCOPED_TRACE(shaders ? "the built-in effect" : "the fixed-function programs");
    renderer_->SetUseShaders(shaders);
    image.SetWantedValues(TextValues(0, "HH\x7f"));
    ASSERT_TRUE(image.LoadObject());
    ASSERT_NE(image.Content.FontTexture.Name, 0u);
    ASSERT_EQ(image.Content.TextMeshes, nullptr);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> rgba = Frame(w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    EXPECT_TRUE(image.DrawState.LastDrawn);
    EXPECT_EQ(renderer_->ImageDrawEnvironment().Statistics.Triangles, 4);
    // White glyphs over the black background (their transparent texels fail the alpha
    // test), centred in the head, a third of its width wide.
    int left = w, right = -1, top = h, bottom = -1, white = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        if (p[0] + p[1] + p[2] == 0) continue;
        white += p[0] > 200 && p[1] > 200 && p[2] > 200;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    EXPECT_GT(white, 20);
    EXPECT_NEAR(left + right, w - 1, 2) << left << ".." << right;
    EXPECT_NEAR(top + bottom, h - 1, 4) << top << ".." << bottom;
    EXPECT_LE(right - left + 1, 23);
    EXPECT_GE(right - left + 1, 15);
    EXPECT_GT(PixelsTheHighlightChanges(rgba), 10) << "the quads' wireframe";
  }
}

// The depth-sorted mode takes a model's and a text's triangles too, farthest first: with
// the depth test off, the order alone decides what ends on top.
TEST_F(ImageFrame, DepthSortedModelsAndTextsDrawTheirTriangles) {
  const fs::path models = ModelWithItsPicture();
  LookFromAFewUnitsInFront();
  status_.EmissiveColor = {1, 1, 1, 1};
  status_.DepthTestEnabled = 0;
  TKEL_D3D_Image& image = drawer_->Image();
  auto lit = [](const std::vector<uint8_t>& rgba) {
    std::vector<bool> out;
    for (size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i] + rgba[i + 1] + rgba[i + 2] > 0);
    return out;
  };
  struct TCase {
    uint8_t layout;
    int32_t fontType;
    const char* what;
  };
  const TCase cases[] = {{1, 0, "the model"}, {2, 1, "3D text"}, {2, 0, "text in the glyph texture"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TKEL_D3D_ImageValues v = TextValues(c.fontType, "A~");
    v.LayoutType = c.layout;
    v.ThreeDeeModelFile = (models / "two_quads.x").string();
    image.SetWantedValues(v);
    ASSERT_TRUE(image.LoadObject());
    int32_t w = 0, h = 0;
    status_.DrawMethod = 0;
    const std::vector<uint8_t> listed = Frame(w, h);
    status_.DrawMethod = 1;
    const std::vector<uint8_t> sorted = Frame(w, h);
    ASSERT_EQ(w, 64);
    EXPECT_TRUE(image.DrawState.LastDrawn);
    const TKEL_FrameDrawStatistics& stats = renderer_->ImageDrawEnvironment().Statistics;
    EXPECT_EQ(stats.SortedTriangles, stats.Triangles);
    EXPECT_GT(stats.SortedTriangles, 0);
    if (c.layout == 2) {
      EXPECT_EQ(lit(sorted), lit(listed)) << "the same characters, in either order";
      continue;
    }
    // The small quad lies behind the large one: listed last it ends on top (white), sorted
    // the large quad's texture covers it.
    auto pixel = [&](const std::vector<uint8_t>& rgba, int x, int y) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(listed, 32, 16), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixel(sorted, 32, 16), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(sorted, 25, 16), (std::vector<int>{0, 255, 0}));
  }
  // A model over a stage-0 picture: its quads under the picture, the picture's own grid
  // (wider than the model) not drawn.
  TKEL_D3D_ImageValues v = TextValues(0, "");
  v.LayoutType = 1;
  v.ThreeDeeModelFile = (models / "two_quads.x").string();
  v.StageBitmap[0] = Picture(qRgb(255, 0, 0));
  v.StageFormat[0] = D3DFMT_A8R8G8B8;
  v.ImageWorldAspectRatio = 2;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  ASSERT_GT(image.Content.GridTriangles(), 0);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> rgba = Frame(w, h);
  auto red = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * w + x) * 4]; };
  EXPECT_GT(red(32, 16), 200) << "the model under the picture";
  EXPECT_EQ(red(15, 16), 0) << "beside the model, inside the picture's grid";
  renderer_->ImageDrawDevices = nullptr;
}

// An object's own effect, loaded with its pass targets, runs all its passes in the frame:
// pass 1 halves pass 0's result, pass 2 adds a quarter of pass 0's (stage 3) to pass 1's.
TEST_F(ImageFrame, ALoadedEffectRunsItsPassesThroughItsPassTargets) {
  const fs::path file = env_.Root() / "chain.fx";
  std::ofstream(file) << image_draw_test::kIdrPassChainEffect;
  SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("tmp"));
  TKEL_Bitmap* picture = Picture(qRgb(200, 100, 40));
  status_.fShaderVar[0] = 0.25f;
  struct TCase {
    const char* technique;
    int32_t samples;
    size_t targets;
    std::vector<int> rgb;
  };
  const TCase cases[] = {
      {"One", 0, 0, {200, 100, 40}},
      {"Three", 0, 2, {150, 75, 30}},
      {"Three", 4, 3, {150, 75, 30}},  // pass 0 into a multisampled surface
  };
  TKEL_D3D_Image& image = drawer_->Image();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.technique) + (c.samples ? ", multisampled" : ""));
    renderer_->FUsedMultisampleType = c.samples;
    image.Unload();  // the targets are made anew with the samples
    TKEL_D3D_ImageValues v;
    v.StageBitmap[0] = picture;
    v.StageFormat[0] = D3DFMT_A8R8G8B8;
    v.ImageWorldAspectRatio = 2;
    v.ShaderRendering = 1;
    v.ShaderFile = file.string();
    v.ShaderTechniqueToUse = c.technique;
    image.SetWantedValues(v);
    ASSERT_TRUE(image.LoadObject());
    ASSERT_EQ(image.Content.PassTargets.size(), c.targets);
    const int32_t reloads = image.DrawState.ForcedReloads;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> rgba = Frame(w, h);
    ASSERT_EQ(w, 64);
    EXPECT_TRUE(image.DrawState.LastDrawn);
    EXPECT_EQ(image.DrawState.ForcedReloads, reloads) << "the targets fit the passes";
    const uint8_t* p = &rgba[(static_cast<size_t>(16) * w + 32) * 4];
    const std::vector<int> rgb{p[0], p[1], p[2]};
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], c.rgb[k], 2) << k;
  }
  image.Unload();
  renderer_->FUsedMultisampleType = 0;
  SearchPathManager.reset();
}

// A loaded render target shows what another object drew into it this frame; that object
// is not drawn in the head itself. The target object lies on the head's left half.
TEST_F(ImageFrame, AnObjectRedirectedIntoALoadedTargetShowsOnlyThere) {
  struct TTargets : IKEL_ImageDrawDevices {
    TKEL_D3D_Image* Target = nullptr;
    TKEL_LightDeviceStatus* GetLightDevice(int32_t) override { return nullptr; }
    TKEL_FogDeviceStatus* GetFogDevice(int32_t) override { return nullptr; }
    const TMatrix4* GetObjectWorld(int32_t) override { return nullptr; }
    TKEL_Camera* GetSceneCamera(int32_t) override { return nullptr; }
    TKEL_D3D_Image* GetObjectImage(int32_t address) override { return address == 3 ? Target : nullptr; }
  };
  static TTargets devices;
  devices.Target = &drawer_->Image();
  renderer_->ImageDrawDevices = &devices;
  drawer_->Image().SetWantedValues(TargetValues());
  ASSERT_TRUE(drawer_->Image().LoadObject());
  MatrixTranslation(geometry_.World, -0.5f, 0, 0);
  status_.EmissiveColor = {1, 1, 1, 1};

  TLumaGRID_ObjectGeometryStatus geometry;
  TLumaGRID_ObjectDrawStatus status;
  status.EmissiveColor = {1, 1, 1, 1};
  status.Rendertarget_RelativeDevice = -1;
  status.RendertargetDeviceAddress = 3;
  TKEL_Object_Drawer redirected(renderer_.get(), &geometry, 4);
  redirected.DrawStatus = &status;
  redirected.Active = true;
  TKEL_D3D_ImageValues v;
  v.StageBitmap[0] = Picture(qRgb(255, 0, 0));
  v.StageFormat[0] = D3DFMT_A8R8G8B8;
  v.ImageWorldAspectRatio = 2;
  redirected.Image().SetWantedValues(v);
  ASSERT_TRUE(redirected.Image().LoadObject());
  // One frame of this thread's alone: the redirected object draws first in it.
  renderer_->SetRenderLoopActive(false);
  renderer_->WaitForRenderLoopIdle(2000);
  renderer_->OnDrawObjects = [this, &redirected](void*) {
    redirected.DrawFrame();
    drawer_->DrawFrame();
  };
  redirected.Image().ResetFramePrepared();
  drawer_->Image().ResetFramePrepared();
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> rgba = Frame(w, h);
  renderer_->OnDrawObjects = [this](void*) { drawer_->DrawFrame(); };
  renderer_->ImageDrawDevices = nullptr;
  ASSERT_EQ(w, 64);
  auto red = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * w + x) * 4]; };
  EXPECT_GT(red(24, 16), 200) << "the target shows the redirected picture";
  EXPECT_EQ(red(48, 16), 0) << "the redirected object stays out of the head";
  EXPECT_TRUE(redirected.Image().DrawState.LastDrawn);
  EXPECT_TRUE(drawer_->Image().DrawState.LastDrawn);
}

// The framebuffers over an image's render target and its effect's pass targets go with
// its content, deleted by the context that made them at its next frame, though the image
// loads anew (and draws no more), unloads or is destroyed on another thread.
TEST_F(ImageFrame, FramebuffersGoWithTheContentTheyWereMadeFor) {
  const fs::path file = env_.Root() / "chain.fx";
  std::ofstream(file) << image_draw_test::kIdrPassChainEffect;
  SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("tmp"));
  renderer_->OnDrawObjects = [this](void*) {
    if (drawer_) drawer_->DrawFrame();
  };
  auto live = [](const std::vector<uint32_t>& names) {
    return std::count_if(names.begin(), names.end(), [](uint32_t n) { return glIsFramebuffer(n) == GL_TRUE; });
  };
  enum { kReloaded, kUnloaded, kDestroyed };
  for (const int how : {kReloaded, kUnloaded, kDestroyed}) {
    SCOPED_TRACE(how);
    drawer_->Active = true;
    TKEL_D3D_ImageValues v = TargetValues();
    v.ShaderRendering = 1;
    v.ShaderFile = file.string();
    v.ShaderTechniqueToUse = "Three";
    drawer_->Image().SetWantedValues(v);
    ASSERT_TRUE(drawer_->Image().LoadObject());
    int32_t w = 0, h = 0;
    Frame(w, h);
    const std::vector<uint32_t> names = drawer_->Image().DrawState.Framebuffers.Names();
    ASSERT_GE(names.size(), 4u) << "the target, its copy and the two pass targets";
    EXPECT_EQ(live(names), static_cast<std::ptrdiff_t>(names.size()));
    std::thread([&] {
      if (how == kDestroyed) {
        drawer_.reset();
      } else if (how == kUnloaded) {
        drawer_->Image().Unload();
      } else {
        v.MaxImageWidth = 16;
        drawer_->Image().SetWantedValues(v);
        drawer_->Image().LoadObject();
        drawer_->Active = false;
      }
    }).join();
    Frame(w, h);
    EXPECT_EQ(live(names), 0);
  }
  SearchPathManager.reset();
}

}  // namespace
}  // namespace renderer_test
