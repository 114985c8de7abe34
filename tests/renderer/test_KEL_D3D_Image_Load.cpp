/*
 * Checks how an image object turns wanted values into loaded content, first as plain tile
 * arithmetic and then on a real OpenGL device. The device tests follow one path: values go in
 * through SetWantedValues, LoadObject runs on the test's own thread, and the resulting Content,
 * texture counters and budget are compared with numbers worked out by hand. The fixture holds the
 * loader thread back for this; one test lets it run. Video and sound go to recording players, so a
 * test can see which texture a player was given. Images refer to pictures, media and the renderer
 * by plain pointers, so these must be kept until the images are gone.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "RendererTestSupport.h"
#include "foundation/CachedFile_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/UserDialogs.h"
#include "project/SearchPath_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_ObjectLoader.h"
#include "renderer/KEL_D3D_TexturesToFree.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace renderer_test {
namespace {

namespace fs = std::filesystem;

// Folder of the checked-in test files; the mesh and effect paths below are appended to it with a
// leading slash.
const std::string kLoadFixtures = std::string(ORVEL_FIXTURES_DIR);

// ---- Tile layout ----

TEST(ImageTileLayout, TilesCellsAndTheirLimits) {
  // One input with the layout expected of it. The counts of tiles, triangles and vertices are not
  // listed, since the loop derives them from across, down and the cells.
  struct TCase {
    const char* what;
    TKEL_ImageTileLayoutInput in;
    int32_t tile, inner, across, down, cellsX, cellsY;
  };
  // Builds the input of an ordinary picture; cells stay at their defaults unless a case sets them
  // afterwards.
  auto picture = [](int32_t w, int32_t h, int32_t size, int32_t border) {
    TKEL_ImageTileLayoutInput in;
    in.HasPicture = true;
    in.PictureWidth = w;
    in.PictureHeight = h;
    in.TextureSize = size;
    in.Border = border;
    return in;
  };
  TKEL_ImageTileLayoutInput none;  // no picture: one tile of the texture size, no border
  TKEL_ImageTileLayoutInput target = none;
  target.HasPicture = target.VideoOrTarget = true;
  // A fixed size replaces the texture size and drops the border: 640 x 360 gives one tile whose
  // inner width is the full 640, where the target without a fixed size keeps 254 of 256.
  TKEL_ImageTileLayoutInput fixed = target;
  fixed.FixedSize = true;
  fixed.FixedWidth = 640;
  fixed.FixedHeight = 360;
  // The texture size doubles until the tile count fits. At 256 it would take 394 x 394 tiles and
  // at 512 still 197 x 197 = 38809; at 1024 the inner width is 1022 and 98 x 98 = 9604 stays under
  // 10000.
  TKEL_ImageTileLayoutInput huge = picture(100000, 100000, 256, 2);
  // The cells multiply the tiles. 300 x 300 = 90000 quads on each of the 12 tiles of size 256
  // would make 1080000, so the tiles grow to 512, where 2 x 2 of them carry 360000.
  TKEL_ImageTileLayoutInput manyCells = picture(1000, 600, 256, 2);
  manyCells.CellsX = manyCells.CellsY = 300;
  // Here one tile already holds the whole picture at 1024, so larger tiles cannot lower the count
  // any more. The cells across give way instead: 1100 x 1000 becomes 1048 x 1000.
  TKEL_ImageTileLayoutInput tooManyCells = picture(1000, 600, 256, 2);
  tooManyCells.CellsX = 1100;
  tooManyCells.CellsY = 1000;
  // A size of 2 less a border of 2 would leave no inner pixels. The size is raised to 4, which
  // leaves 2, and 10 pixels then need 5 tiles each way.
  TKEL_ImageTileLayoutInput tiny = picture(10, 10, 2, 2);
  // Tiles across are the picture's width divided by the inner width, rounded up. 1000 / 254 gives
  // 4, while the wider border of 8 leaves 248 and 1000 / 248 = 4.03 already needs a fifth. A
  // picture of exactly 254 pixels must not spill into a second tile.
  const TCase cases[] = {
      {"picture", picture(1000, 600, 256, 2), 256, 254, 4, 3, 1, 1},
      {"compressed picture", picture(1000, 600, 256, 8), 256, 248, 5, 3, 1, 1},
      {"one tile exactly", picture(254, 254, 256, 2), 256, 254, 1, 1, 1, 1},
      {"no picture", none, 256, 256, 1, 1, 1, 1},
      {"render target", target, 256, 254, 1, 1, 1, 1},
      {"fixed-size target", fixed, 640, 640, 1, 1, 1, 1},
      {"at most 10000 tiles", huge, 1024, 1022, 98, 98, 1, 1},
      {"larger tiles for many cells", manyCells, 512, 510, 2, 2, 300, 300},
      {"fewer cells on one tile", tooManyCells, 1024, 1022, 1, 1, 1048, 1000},
      {"a size within its border", tiny, 4, 2, 5, 5, 1, 1},
  };
  for (const TCase& c : cases) {
    const TKEL_ImageTileLayout l = ComputeImageTileLayout(c.in);
    EXPECT_EQ(l.TileWidth, c.tile) << c.what;
    EXPECT_EQ(l.TileInnerWidth, c.inner) << c.what;
    EXPECT_EQ(l.TilesAcross, c.across) << c.what;
    EXPECT_EQ(l.TilesDown, c.down) << c.what;
    EXPECT_EQ(l.CellsX, c.cellsX) << c.what;
    EXPECT_EQ(l.CellsY, c.cellsY) << c.what;
    EXPECT_EQ(l.TileCount, c.across * c.down) << c.what;
    // The product is formed in 64 bits so that a layout far over the limit fails the comparison
    // instead of wrapping round to a small number.
    EXPECT_LE(int64_t{l.TileCount} * l.QuadsPerTile, kImageMaxPrimitiveCount) << c.what;
    // Two triangles a quad and three vertices a triangle, with no vertices shared. For the first
    // case that is 12 tiles, 24 triangles and 72 vertices.
    EXPECT_EQ(l.TriangleCount, l.TileCount * l.QuadsPerTile * 2) << c.what;
    EXPECT_EQ(l.VertexCount, 3 * l.TriangleCount) << c.what;
    EXPECT_EQ(l.TriangleColumns, c.across * l.CellsX * 2) << c.what;
  }
  // The table holds one size for a tile, taken as its width, so the different height of the
  // non-square target is checked apart.
  EXPECT_EQ(ComputeImageTileLayout(fixed).TileHeight, 360);
  // The border of 8 needs both the second argument and a DXT format; lacking either it is 2. The
  // first argument overrides both and gives 0, even for DXT5.
  for (uint32_t f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
    EXPECT_EQ(ImageTileBorder(false, true, f), 8) << f;
  EXPECT_EQ(ImageTileBorder(false, true, D3DFMT_A8R8G8B8), 2);
  EXPECT_EQ(ImageTileBorder(false, false, D3DFMT_DXT5), 2);
  EXPECT_EQ(ImageTileBorder(true, true, D3DFMT_DXT5), 0);
}

// ---- Loading on Mesa ----

// Equal to another of the same clip; with ignorePositions also when only its positions differ.
class LoadMedia : public IKEL_MediaDataObject {
 public:
  // Clip and position stand for the media's identity in IsEqualTo. Left at their defaults, two
  // objects compare equal whatever their streams are.
  explicit LoadMedia(TStreams streams, int clip = 0, int position = 0)
      : streams_(std::move(streams)), clip_(clip), position_(position) {}
  void AddUser(void*) override {}
  void RemoveUser(void*) override {}
  bool IsReleased() const override { return false; }
  bool IsEqualTo(const IKEL_MediaDataObject& other, bool ignorePositions, bool, bool) const override {
    // The cast is unchecked, so an object compared with this one has to be a LoadMedia too. Clip 1
    // at position 0 and clip 1 at position 5000 are equal only when positions are ignored.
    const auto& o = static_cast<const LoadMedia&>(other);
    return o.clip_ == clip_ && (ignorePositions || o.position_ == position_);
  }
  TStreams Streams() const override { return streams_; }

 private:
  TStreams streams_;
  int clip_, position_;
};

// Stands in for both kinds of player and records what it is told instead of playing. The first
// entry of Textures is the destination given when the player was acquired; later calls append to
// it.
struct LoadPlayer : IKEL_VideoOnTexturePlayer, IKEL_LoopAndPlaylistPlayer {
  std::vector<std::pair<uint32_t, bool>> Textures;  // each destination with its clip flag
  IKEL_MediaDataObject* Media = nullptr;
  int Wakes = 0;
  void SetDestinationTexture(const platform::TGLName& t, bool clip) override { Textures.push_back({t.Name, clip}); }
  IKEL_MediaDataObject* MediaDataObject() override { return Media; }
  void SetMediaDataObject(IKEL_MediaDataObject* media) override { Media = media; }
  void Wake() override { ++Wakes; }
  bool AddDestinationTexture(const platform::TGLName& t, bool clip) override {
    Textures.push_back({t.Name, clip});
    return true;
  }
};

// Hands out recording players and keeps them itself. The callers get plain pointers, and these
// stay valid while the vectors grow because each player is held by its own unique_ptr.
struct LoadVideoObjects : IRendererVideoObjects {
  bool PrepareAllFrames(int32_t, bool) override { return true; }
  bool AreFramesReadyAt(int64_t) override { return true; }
  void ResetFrameEvents() override {}
  void CloseAllVideos() override {}
  IKEL_VideoOnTexturePlayer* AcquirePlayer(IKEL_MediaDataObject* media, const platform::TGLName& t, bool clip,
                                           int32_t) override {
    players.push_back(std::make_unique<LoadPlayer>());
    players.back()->Media = media;
    players.back()->Textures.push_back({t.Name, clip});
    return players.back().get();
  }
  // Unlike AcquirePlayer, this leaves the player's Media null; a test that looks at the media has
  // to use a video without a loop.
  IKEL_LoopAndPlaylistPlayer* AcquireLoopPlayer(IKEL_MediaDataObject*, const platform::TGLName& t, bool clip,
                                                int32_t) override {
    loopPlayers.push_back(std::make_unique<LoadPlayer>());
    loopPlayers.back()->Textures.push_back({t.Name, clip});
    return loopPlayers.back().get();
  }
  // Releasing merely counts, so a test can still read a player after its image has let go of it.
  // The player is destroyed when a test clears the vector or the fixture goes.
  void ReleasePlayer(IKEL_VideoOnTexturePlayer*) override { ++released; }
  void ReleaseLoopPlayer(IKEL_LoopAndPlaylistPlayer*) override { ++released; }
  std::vector<std::unique_ptr<LoadPlayer>> players, loopPlayers;
  int released = 0;
};

bool LoadHaveGL() {
  // The probe runs once per process and its answer is kept. SetUp and TearDown both ask, and they
  // have to get the same answer.
  static const bool have = [] {
    std::string version;
    return platform::ProbeOpenGL33Core(version);
  }();
  return have;
}

// A picture whose pixels tell their place: R 200, G = y, B = x (low bytes).
QImage LoadPicture(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Masking with 255 makes the values repeat every 256 pixels: column 254 has blue 254 and
    // column 300 has blue 44. Red stays at 200, so a texel that was never filled shows up as well.
    for (int x = 0; x < w; ++x) row[x] = qRgba(200, y & 255, x & 255, 255);
  }
  return image;
}

// Gives each test an initialised renderer on an EGL device, an empty texture cache in a temporary
// folder, and helpers that make pictures, images and wanted values. Objects made through the
// helpers belong to the fixture and live until TearDown.
class ImageLoad : public RendererFixture {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp at once, before any global has been touched. TearDown still runs
    // after a skip, which is why it asks the same question first.
    if (!LoadHaveGL()) GTEST_SKIP() << "no OpenGL 3.3 core context";
    InitGlobaleDefinitionen();
    RendererFixture::SetUp();
    previousDialogs_ = SetUserDialogs(&dialogs_);
    const fs::path folder = env_.Root() / "cache";
    // Joining an empty name ends the path with a separator. The location has to be written before
    // the cache manager is made and reads its index.
    WriteGlobalString("TextureCache", "Cache_Location", (folder / "").string());
    cache_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    cache_->LoadIndex();
    GlobalTextureCache = cache_.get();
    SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("tmp"));
    TRendererEnvironment env = FakeEnvironment();
    // Replaces the device of the fake environment by a real one, since these tests read texels
    // back. It must be set before the environment is moved into the renderer.
    env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
    MakeRenderer(std::move(env));
    // Set before the renderer is initialised, so a load that needs a player finds the recording
    // ones.
    renderer_->VideoObjects = &players_;
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    // The loader thread waits; the test loads by itself.
    renderer_->FLoadingDelayUntil = -1;
    status_.Scale = {1, 1, 1};
  }
  void TearDown() override {
    if (!LoadHaveGL()) return;
    // The order matters. The drawers own the images, which hold plain pointers to the renderer and
    // the bitmaps, so they go first; the renderer follows while the cache is still there, and the
    // globals are cleared last.
    drawers_.clear();
    renderer_.reset();
    bitmaps_.clear();
    SearchPathManager.reset();
    GlobalTextureCache = nullptr;
    cache_.reset();
    SetUserDialogs(previousDialogs_);
    RendererFixture::TearDown();
    FreeGlobalRegistryManager();
    FinalizeGlobaleDefinitionen();
  }

  TKEL_Bitmap* Picture(int w, int h, uint32_t format = D3DFMT_A8R8G8B8) {
    // The number of pictures made so far is part of the name, so several pictures in one test do
    // not overwrite each other's file.
    const std::string path = (env_.Root() / ("pic" + std::to_string(bitmaps_.size()) + ".png")).string();
    EXPECT_TRUE(LoadPicture(w, h).save(QString::fromStdString(path), "PNG"));
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(120));
    TKEL_BitmapProperties p;
    p.ImageFileName = path;
    p.TextureFormat = format;
    bitmaps_.push_back(std::make_unique<TKEL_Bitmap>());
    bitmaps_.back()->PrepareImage(p);
    EXPECT_TRUE(bitmaps_.back()->IsPrepared());
    // The bitmap stays the fixture's. The pointer remains valid when more pictures are made, as
    // the vector moves the unique_ptrs and not the bitmaps.
    return bitmaps_.back().get();
  }
  TKEL_D3D_Image& Image() {
    // Each call makes a further drawer, numbered from 0 in the order of the calls, and all of them
    // share status_. References returned earlier stay valid, because the drawers are held by
    // pointer.
    drawers_.push_back(std::make_unique<TKEL_Object_Drawer>(renderer_.get(), &status_, int32_t(drawers_.size())));
    return drawers_.back()->Image();
  }
  static TKEL_D3D_ImageValues PictureValues(TKEL_Bitmap* picture) {
    TKEL_D3D_ImageValues v;
    v.StageBitmap[0] = picture;
    v.StageFormat[0] = D3DFMT_A8R8G8B8;
    // The object is twice as wide as high, so the 5:3 picture used below does not fill its width.
    v.ImageWorldAspectRatio = 2;
    return v;
  }
  // A render target of its own size in stage 0.
  static TKEL_D3D_ImageValues TargetValues(int32_t width, int32_t height) {
    TKEL_D3D_ImageValues v;
    v.Rendertarget[0] = 1;
    v.StageFormat[0] = D3DFMT_A8R8G8B8;
    // With this set, width and height are taken as given instead of one square tile: 640 x 360
    // yields a texture of just that size.
    v.ImageRendertargetNonSquare = 1;
    v.MaxImageWidth = width;
    v.MaxImageHeight = height;
    return v;
  }
  std::vector<uint8_t> Texels(const platform::TGLName& texture) {
    std::vector<uint8_t> rgba;
    platform::IRenderDevice* device = renderer_->GetDevice();
    // Reading needs the device's context on this thread, so it is made current first; the && stops
    // at the first step that fails and the test is marked as failed.
    EXPECT_TRUE(device && device->MakeCurrent() && device->ReadTexture(texture, rgba));
    return rgba;
  }

  // Level 0 of tile t, a texture of its own or a layer of the tiles' array.
  std::vector<uint8_t> TileTexels(const TKEL_D3D_ImageContent& c, size_t t) {
    // The loader may pack equal tiles into one array texture, and then every entry of Tiles
    // carries the same name. The tile is picked by its layer instead, tile t being layer t.
    if (!c.TileArray.Exists()) return Texels(c.Tiles[t]);
    platform::IRenderDevice* device = renderer_->GetDevice();
    EXPECT_TRUE(device && device->MakeCurrent());
    // Bytes of one layer. GL returns the layers one after another in a single read: with 256 x 256
    // tiles a layer is 262144 bytes, so tile 1 covers bytes 262144 up to 524288.
    const size_t layer = size_t(c.TileArray.Desc.Width) * c.TileArray.Desc.Height * 4;
    std::vector<uint8_t> all(layer * static_cast<size_t>(c.TileArray.Layers));
    glBindTexture(GL_TEXTURE_2D_ARRAY, c.TileArray.Texture.Name);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return {all.begin() + static_cast<std::ptrdiff_t>(t * layer), all.begin() + static_cast<std::ptrdiff_t>((t + 1) * layer)};
  }

  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  std::unique_ptr<TCachedFileAccessManager> cache_;
  std::vector<std::unique_ptr<TKEL_Bitmap>> bitmaps_;
  LoadVideoObjects players_;
  TLumaGRID_ObjectGeometryStatus status_;
  std::vector<std::unique_ptr<LoadMedia>> media_;  // outlive the images that use them
  std::vector<std::unique_ptr<TKEL_Object_Drawer>> drawers_;
};

TEST_F(ImageLoad, APictureInTilesWithItsGrid) {
  TKEL_D3D_Image& image = Image();
  TKEL_D3D_ImageValues v = PictureValues(Picture(1000, 600));
  // Two cells across and one down in each tile. This keeps the expected number of columns
  // different from the number of tiles.
  v.NumSubQuadratsPerTextureX = 2;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  ASSERT_TRUE(image.Loaded);
  const TKEL_D3D_ImageContent& c = image.Content;
  EXPECT_EQ(c.TilesAcross, 4);
  EXPECT_EQ(c.TilesDown, 3);
  EXPECT_EQ(c.TileCount, 12);
  EXPECT_EQ(c.TileWidth, 256);
  EXPECT_EQ(c.TileInnerWidth, 254);
  EXPECT_EQ(c.TileInnerHeight, 254);
  EXPECT_EQ(c.ContentWidth, 1000);
  EXPECT_EQ(c.ContentHeight, 600);
  EXPECT_EQ(c.TileDesc.Width, 256u);
  EXPECT_FLOAT_EQ(c.TileFillX, 1);
  EXPECT_FLOAT_EQ(c.ContentExtentX, 256);
  EXPECT_FLOAT_EQ(c.InvExtentY, 1.0f / 256);
  // The picture's own aspect, 1000 / 600 = 1.667 across to 1 down, independent of the object's
  // 2:1.
  EXPECT_FLOAT_EQ(c.TexScaleX, 1000.0f / 600);
  EXPECT_FLOAT_EQ(c.TexScaleY, 1);
  // The picture (5:3) is narrower than the object (2:1): its height fills the object.
  EXPECT_FLOAT_EQ(c.GridScaleX, (1000.0f / 600) / 1000);
  EXPECT_FLOAT_EQ(c.GridScaleY, 1.0f / 600);
  // 4 tiles x 2 cells x 2 triangles make 16 columns; with 3 rows that is 48 triangles, 144
  // vertices and, at 48 bytes each, 6912 bytes.
  EXPECT_EQ(c.TriangleColumns, 16);
  EXPECT_EQ(c.TriangleRows, 3);
  EXPECT_EQ(c.TriangleCount, 48);
  EXPECT_EQ(c.VertexCount, 144);
  EXPECT_EQ(c.VertexBytes, 144 * 48);
  EXPECT_EQ(c.Grid.Sorted.size(), 48u);
  // The twelve tiles are the layers of one array texture.
  ASSERT_TRUE(c.TileArray.Exists());
  EXPECT_EQ(c.TileArray.Layers, 12);
  for (const platform::TGLName& t : c.Tiles) EXPECT_EQ(t.Name, c.TileArray.Texture.Name);
  // One creation for twelve tiles shows that no separate textures were made on the way to the
  // array.
  EXPECT_EQ(c.TexturesCreated, 1);

  // The first vertex: the picture's top left corner, one texel into its tile.
  const TKEL_D3D_Vertex& first = c.Grid.Vertices[0];
  // The centre of the 1000 x 600 picture is the origin, and the grid is moved by half a pixel: 0 -
  // 500 - 0.5 across and 300 + 0.5 upwards, y growing to the top.
  EXPECT_FLOAT_EQ(first.x, -500.5f * c.GridScaleX);
  EXPECT_FLOAT_EQ(first.y, 300.5f * c.GridScaleY);
  EXPECT_FLOAT_EQ(first.u0, 1.0f / 256);
  // The last tile holds the rest: 1000 - 3 x 254 = 238 by 600 - 2 x 254 = 92 pixels.
  const TKEL_D3D_TriangleInfo& last = c.Grid.Triangles.back();
  // Tiles are numbered along the rows, so the bottom right one of 4 x 3 is 11.
  EXPECT_EQ(last.TileIndex, 11);
  EXPECT_FLOAT_EQ(last.Values[TriangleValues::Stage0Coords + 0], (1.0f + 238) / 256);
  EXPECT_FLOAT_EQ(last.Values[TriangleValues::Stage0Coords + 1], (1.0f + 92) / 256);
  // The right edge is pixel 1000, which lands at 1000 - 500.5 = 499.5 before scaling; the
  // half-pixel shift is the same as at the left edge.
  EXPECT_FLOAT_EQ(last.Values[TriangleValues::Positions + 0], (1000 - 500.5f) * c.GridScaleX);

  // Tile 1 begins 254 pixels in: its texel (1, 1) is the picture's pixel (254, 0).
  const std::vector<uint8_t> texels = TileTexels(c, 1);
  ASSERT_EQ(texels.size(), 256u * 256 * 4);
  // Row 1, column 1, four bytes a texel. Row and column 0 belong to the border, one texel on each
  // side making up the border of 2.
  const uint8_t* t = &texels[(256 + 1) * 4];
  EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{200, 0, 254, 255}));
  EXPECT_NE(c.LoadInfoText.find(" Image (1000x600) (Texture: 256)"), std::string::npos) << c.LoadInfoText;
}

// The loader thread loads with a context of its own; the tiles read back on this one.
TEST_F(ImageLoad, OnTheLoaderThread) {
  TKEL_D3D_Image& image = Image();
  image.SetWantedValues(PictureValues(Picture(300, 20)));
  std::atomic<bool> stop{false};
  // The tests' tick moves only when a test advances it. The loader thread works against this
  // clock, so a helper thread lets it run while the load is awaited.
  std::thread clock([&] {
    while (!stop) {
      gTick++;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  // Lifts the hold set in SetUp and wakes the loader, which may be asleep since then.
  renderer_->FLoadingDelayUntil = 0;
  renderer_->ObjectLoader().Wake();
  // Gives up after 20000 waits of 250 microseconds, at least 5 seconds, so a loader that never
  // finishes fails the test instead of hanging it.
  for (int i = 0; i < 20000 && !image.Loaded; ++i) std::this_thread::sleep_for(std::chrono::microseconds(250));
  renderer_->FLoadingDelayUntil = -1;
  stop = true;
  // The helper thread has to be joined before the first ASSERT: a failing ASSERT returns from the
  // test, and destroying a std::thread that is still joinable ends the program.
  clock.join();
  ASSERT_TRUE(image.Loaded);
  // Content belongs to the loader thread too, so it is read under the image's lock. 300 pixels at
  // 254 a tile make the two tiles.
  ASSERT_TRUE(image.Lock(1000));
  ASSERT_EQ(image.Content.TileCount, 2);
  const std::vector<uint8_t> texels = TileTexels(image.Content, 1);
  image.Unlock();
  ASSERT_FALSE(texels.empty());
  const uint8_t* t = &texels[(256 + 1) * 4];  // texel (1, 1): the picture's pixel (254, 0)
  EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{200, 0, 254, 255}));
}

TEST_F(ImageLoad, ACompressedPictureSharesEightPixelsBetweenTiles) {
  TKEL_D3D_Image& image = Image();
  TKEL_D3D_ImageValues v = PictureValues(Picture(500, 100, D3DFMT_DXT5));
  v.StageFormat[0] = D3DFMT_DXT5;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  // The width of 500 is chosen to tell the borders apart: 500 / 248 = 2.02 needs three tiles,
  // while the border of 2 would get by with two of 254.
  EXPECT_EQ(image.Content.TileInnerWidth, 248);
  EXPECT_EQ(image.Content.TilesAcross, 3);
  EXPECT_EQ(image.Content.TilesDown, 1);
}

// A chain of the stage's own: each further level of a tile holds the picture's mip level
// one above it, zero beside it, and zero where the picture has no level left.
TEST_F(ImageLoad, AChainOfItsOwnTakesThePicturesMipLevels) {
  TKEL_D3D_Image& image = Image();
  TKEL_Bitmap* picture = Picture(100, 60);  // 102 x 62: mips 51 x 31 ... 3 x 1, then 1 x 0
  TKEL_D3D_ImageValues v = PictureValues(picture);
  // More levels than a texture of this size can have; the chain then goes down to 1 x 1, and the
  // loop below checks it to that end.
  v.StageMipLevels[0] = 20;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  ASSERT_EQ(image.Content.TileCount, 1);
  const int side = static_cast<int>(image.Content.TileDesc.Width);
  // The picture with its border is 102 pixels wide, so a side below 128 could not hold it in one
  // tile.
  ASSERT_GE(side, 128);
  // The picture's mip data may be read between EnterImageAccess and LeaveImageAccess, so the
  // access is held through the whole comparison.
  ASSERT_TRUE(picture->EnterImageAccess(4096));
  ASSERT_EQ(picture->Header().LastMipLevel, 5);
  platform::IRenderDevice* device = renderer_->GetDevice();
  ASSERT_TRUE(device && device->MakeCurrent());
  glBindTexture(GL_TEXTURE_2D, image.Content.Tiles[0].Name);
  // Level 0 is the picture itself and is left out. With a side of 128 the loop runs over levels 1
  // to 7, the last being 1 x 1, and level 1 is compared with the picture's mip 0 of 51 x 31.
  for (int level = 1; (side >> level) >= 1; ++level) {
    const int w = side >> level, mip = level - 1;
    // Mip 5 exists by number but is 1 x 0. Without the size test it would count as having pixels,
    // though nothing can be read from it.
    const bool withPixels = mip <= 5 && picture->GetMipWidth(mip) > 0 && picture->GetMipHeight(mip) > 0;
    const int mipW = withPixels ? picture->GetMipWidth(mip) : 0, mipH = withPixels ? picture->GetMipHeight(mip) : 0;
    // Filled with 0xEE beforehand, so a level that GL does not return is reported as wrong rather
    // than passing for zero texels.
    std::vector<uint8_t> rgba(size_t(w) * w * 4, 0xEE);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int wrong = 0;
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t want[4] = {0, 0, 0, 0};
        if (x < mipW && y < mipH) {
          const TKEL_TransferObject* t = picture->GetMipTransferObject(mip, x, y);
          ASSERT_NE(t, nullptr);
          // A transfer object holds a part of the mip level that starts at its X and Y, so the
          // place is taken relative to that corner, and rows are LockedPitch bytes apart.
          const uint8_t* b = t->Bits.data() + size_t(y - t->Y) * t->LockedPitch + size_t(x - t->X) * 4;
          // The bitmap stores blue, green, red, alpha, whereas GL was asked for red first; the
          // first and third bytes change places.
          want[0] = b[2], want[1] = b[1], want[2] = b[0], want[3] = b[3];
        }
        const uint8_t* got = &rgba[(size_t(y) * w + x) * 4];
        // Counts each differing texel but reports just the first three of a level, which keeps a
        // wholly wrong level from flooding the output.
        if (!std::equal(want, want + 4, got) && ++wrong < 4)
          ADD_FAILURE() << "level " << level << " texel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0) << "level " << level;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  picture->LeaveImageAccess();
}

TEST_F(ImageLoad, OnlyTheHeadsChangedTakesTheQuickPath) {
  TKEL_D3D_Image& image = Image();
  TKEL_D3D_ImageValues v = PictureValues(Picture(300, 200));
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  // Copies of the names and counters from before the change. Loading alters Content in place, so a
  // reference would compare the new state with itself.
  const std::vector<platform::TGLName> tiles = image.Content.Tiles;
  const int32_t creates = renderer_->TexturesToFree().DeviceCreates.load();
  const size_t triangles = image.Content.Grid.Triangles.size();

  // The number of heads does not affect textures or grid. The load still has to take the new value
  // over, or NeedsLoad would stay true for good.
  v.MultiheadVisibility = 2;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.NeedsLoad());
  EXPECT_TRUE(image.LoadObject());
  EXPECT_FALSE(image.NeedsLoad());
  EXPECT_EQ(image.LoadedValues().MultiheadVisibility, 2);
  EXPECT_EQ(renderer_->TexturesToFree().DeviceCreates.load(), creates);
  ASSERT_EQ(image.Content.Tiles.size(), tiles.size());
  EXPECT_EQ(image.Content.Tiles[0].Name, tiles[0].Name);

  // More cells are a new grid on the textures kept: none given back, none made.
  v.NumSubQuadratsPerTextureX = 3;
  image.SetWantedValues(v);
  const int32_t pending = renderer_->TexturesToFree().PendingCount();
  EXPECT_TRUE(image.LoadObject());
  // 300 x 200 takes two tiles, so one cell each gives 4 triangles and three cells give 12.
  EXPECT_EQ(image.Content.Grid.Triangles.size(), 3 * triangles);
  EXPECT_EQ(renderer_->TexturesToFree().DeviceCreates.load(), creates);
  EXPECT_EQ(renderer_->TexturesToFree().PendingCount(), pending);
  EXPECT_EQ(image.Content.TexturesCreated, 0);
  EXPECT_EQ(image.Content.Tiles[0].Name, tiles[0].Name);
}

TEST_F(ImageLoad, WithoutAReadyRendererALoadedImageIsUnloaded) {
  TKEL_D3D_Image& image = Image();
  image.SetWantedValues(PictureValues(Picture(64, 64)));
  ASSERT_TRUE(image.LoadObject());
  // The renderer now counts as not initialised, so LoadObject cannot build anything from the new
  // values and has to drop what it holds.
  renderer_->MarkNeedsInit(true);
  image.SetWantedValues(PictureValues(Picture(32, 32)));
  EXPECT_TRUE(image.LoadObject());  // done: unloaded
  EXPECT_FALSE(image.Loaded);
  EXPECT_TRUE(image.Content.Tiles.empty());
  EXPECT_FALSE(image.LoadObject());  // nothing loaded: to be tried again
  renderer_->MarkNeedsInit(false);
}

TEST_F(ImageLoad, AMissingMeshEndsUnloaded) {
  TKEL_D3D_ImageValues missing;
  missing.LayoutType = 1;
  missing.ThreeDeeModelFile = "Models\\Missing.x";
  // The outcome depends on what came before: an image with content has something to unload and so
  // finishes its request, a fresh one has not. The picture loaded in the second turn must not
  // survive the failure.
  for (bool loadedBefore : {false, true}) {
    TKEL_D3D_Image& image = Image();
    if (loadedBefore) {
      image.SetWantedValues(PictureValues(Picture(64, 64)));
      ASSERT_TRUE(image.LoadObject());
      ASSERT_TRUE(image.Loaded);
    }
    image.SetWantedValues(missing);
    // Done with the request (unloaded) when something was loaded; else to be tried again.
    EXPECT_EQ(image.LoadObject(), loadedBefore);
    EXPECT_FALSE(image.Loaded);
    EXPECT_TRUE(image.Content.Tiles.empty());
    EXPECT_EQ(image.Content.Mesh, nullptr);
    // The failed request asked for layout 1. The loaded values are back at 0, so they do not claim
    // a mesh that is not there.
    EXPECT_EQ(image.LoadedValues().LayoutType, 0);
  }
}

TEST_F(ImageLoad, AMeshWithItsAdjustmentsAndMaterialTexture) {
  const fs::path models = env_.Root() / "Models";
  fs::create_directories(models);
  fs::copy_file(kLoadFixtures + "/meshes/two_quads.x", models / "two_quads.x");
  QImage checker(4, 4, QImage::Format_ARGB32);
  checker.fill(qRgba(10, 20, 30, 255));
  // Saved in lower case beside the model, so the material's texture has to be found through the
  // model's folder.
  ASSERT_TRUE(checker.save(QString::fromStdString((models / "checker.png").string()), "PNG"));
  TKEL_D3D_Image& image = Image();
  TKEL_D3D_ImageValues v;
  v.LayoutType = 1;
  // Backslashes, another case and a parent folder, while the file on disk is Models/two_quads.x:
  // the path has to be resolved without regard to case.
  v.ThreeDeeModelFile = "..\\models\\TWO_QUADS.x";  // beside the program's folder
  // Turns on computed texture coordinates for the first of three entries; the planar mapping
  // checked below replaces the coordinates from the model file.
  v.ThreeDeeModelTexCalcOp = {1, 0, 0};
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  EXPECT_TRUE(image.Loaded);
  const TKEL_D3D_ImageContent& c = image.Content;
  ASSERT_NE(c.Mesh, nullptr);
  ASSERT_EQ(c.Mesh->Vertices.size(), 8u);
  for (const TKEL_D3D_Vertex& vertex : c.Mesh->Vertices) {
    // Scaled by the largest extent (4); planar from x and y.
    EXPECT_LE(std::abs(vertex.x), 0.5f);
    // The mapping stretches the picture over the model. x from -0.5 to 0.5 becomes u 0 to 1, and y
    // from 0.25 down to -0.25 becomes v 0 to 1, hence the factor of 2 and the minus sign.
    EXPECT_FLOAT_EQ(vertex.u0, vertex.x + 0.5f);
    EXPECT_FLOAT_EQ(vertex.v0, 0.5f - 2 * vertex.y);
  }
  ASSERT_EQ(c.MaterialTextures.size(), 2u);
  EXPECT_EQ(c.MaterialTextures[1].Name, 0u);  // the second material has none
  ASSERT_NE(c.MaterialTextures[0].Name, 0u);
  const std::vector<uint8_t> texels = Texels(c.MaterialTextures[0]);
  // 4 x 4 texels of four bytes: the picture keeps its size and is not fitted into a 256 tile.
  ASSERT_EQ(texels.size(), 64u);
  EXPECT_EQ(std::vector<int>(texels.begin(), texels.begin() + 4), (std::vector<int>{10, 20, 30, 255}));
  // No grid for a mesh without stage-0 content.
  EXPECT_TRUE(c.Tiles.empty());
}

TEST_F(ImageLoad, AHeightPictureRaisesTheGrid) {
  TKEL_D3D_Image& image = Image();
  TKEL_D3D_ImageValues v = PictureValues(Picture(64, 32));
  v.ZImage = Picture(66, 34);  // blue = its column: one more pixel than the picture each way
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  const TKEL_D3D_ImageContent& c = image.Content;
  // 66 x 34 is the picture's 64 x 32 with one pixel more on each side, so a step of one picture
  // pixel is one step in the height picture. A height picture of another size would need a scale.
  EXPECT_FLOAT_EQ(c.ZSampleScaleX, 1);
  ASSERT_EQ(c.Grid.Triangles.size(), 2u);
  // The cell's corners: (0, 0), (64, 0), (0, 32); the height picture's columns 0 and 64.
  const float want[3] = {0, 64.0f / 255, 0};
  for (int k = 0; k < 3; ++k) {
    // The height is the blue byte divided by 255, so column 64 gives 0.251. It is checked in the
    // vertices and again in the triangle records, where each corner takes three values and the z
    // is the third.
    EXPECT_FLOAT_EQ(c.Grid.Vertices[static_cast<size_t>(k)].z, want[k]) << k;
    EXPECT_FLOAT_EQ(c.Grid.Triangles[0].Values[TriangleValues::Positions + 3 * k + 2], want[k]) << k;
  }
}

TEST_F(ImageLoad, ARenderTargetWithItsSurfaces) {
  TKEL_D3D_Image& image = Image();
  TKEL_D3D_ImageValues v = TargetValues(640, 360);
  v.RenderTarget_DepthBufferFormat[0] = D3DFMT_D24S8;
  v.RenderTarget_MotionBlurTextureFormat[0] = D3DFMT_A8R8G8B8;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  const TKEL_D3D_ImageContent& c = image.Content;
  ASSERT_EQ(c.TileCount, 1);
  EXPECT_EQ(c.TileDesc.Width, 640u);
  EXPECT_EQ(c.TileDesc.Height, 360u);
  // Other usage bits may be set as well, so only the render target bit is compared.
  EXPECT_EQ(c.TileDesc.Usage & D3DUSAGE_RENDERTARGET, D3DUSAGE_RENDERTARGET);
  EXPECT_FLOAT_EQ(c.TileFillX, 1);
  // Each aspect is relative to the longer side: 360 / 640 = 0.5625 for the width against 1 for the
  // height.
  EXPECT_FLOAT_EQ(c.TargetAspectX, 360.0f / 640);
  EXPECT_FLOAT_EQ(c.TargetAspectY, 1);
  const TKEL_ImageStageTarget& target = c.StageTargets[0];
  EXPECT_NE(target.TargetTexture2.Name, 0u);
  EXPECT_NE(target.MotionBlurTexture.Name, 0u);
  EXPECT_TRUE(target.DepthSurface.Exists());
  EXPECT_EQ(target.DepthSurface.Width, 640);
  EXPECT_FALSE(target.TargetMSSurface.Exists());  // no multisampling
  // Without depth and motion blur the next load leaves neither.
  v.RenderTarget_DepthBufferFormat[0] = 0;
  v.RenderTarget_MotionBlurTextureFormat[0] = 0;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  EXPECT_FALSE(image.Content.StageTargets[0].DepthSurface.Exists());
  EXPECT_EQ(image.Content.StageTargets[0].MotionBlurTexture.Name, 0u);
}

// A render target's multisampled and depth surfaces take their bytes from the texture
// budget and give them back with the image; without room for them they are not made, and
// the target still loads.
TEST_F(ImageLoad, TargetSurfacesCountInTheTextureBudget) {
  // Four samples, so the target needs a multisampled surface besides its texture, and the depth
  // surface gets as many samples.
  renderer_->FUsedMultisampleType = 4;
  TKEL_D3D_TexturesToFreeThread& budget = renderer_->TexturesToFree();
  uint64_t limit = TKEL_D3D_TexturesToFreeThread::kDefaultBudgetBytes;
  // The budget reports what is free, so use is derived from the limit. The lambda takes limit by
  // reference: whoever changes the budget has to change limit with it, or the result is wrong.
  auto used = [&] { return limit - budget.FreeTextureMemory(); };
  TKEL_D3D_ImageValues v = TargetValues(64, 32);
  v.RenderTarget_DepthBufferFormat[0] = D3DFMT_D24S8;
  constexpr uint64_t kPlane = 64 * 32 * 4;  // one sample of a target of four bytes a pixel
  const uint64_t before = used();
  TKEL_D3D_Image& image = Image();
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  const TKEL_ImageStageTarget& target = image.Content.StageTargets[0];
  ASSERT_TRUE(target.TargetMSSurface.Exists());
  ASSERT_TRUE(target.DepthSurface.Exists());
  // The target and its copy, the multisampled twin and the depth surface of four samples.
  EXPECT_EQ(used() - before, 2 * kPlane + 4 * kPlane + 4 * kPlane);
  image.Unload();
  // Unloaded textures may stay in a cache for reuse and still count, so the cache is emptied
  // before use is compared with the start.
  budget.ReleaseAllCached();
  EXPECT_EQ(used(), before);
  // Room for the textures and a depth surface of one sample alone.
  limit = before + 2 * kPlane + kPlane;
  budget.SetBudget(limit);
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  EXPECT_TRUE(image.Loaded);
  // target still refers to the image's own StageTargets entry, which the second load has filled
  // anew.
  EXPECT_FALSE(target.TargetMSSurface.Exists());
  EXPECT_TRUE(target.DepthSurface.Exists());
  EXPECT_EQ(target.DepthSurface.Samples, 0);
  EXPECT_EQ(used() - before, 3 * kPlane);
  budget.SetBudget(TKEL_D3D_TexturesToFreeThread::kDefaultBudgetBytes);
}

TEST_F(ImageLoad, ATextObjectInThreeDimensionsGetsItsCharacterMeshes) {
  for (int32_t type : {0, 1}) {
    TKEL_D3D_Image& image = Image();
    TKEL_D3D_ImageValues v;
    v.LayoutType = 2;
    v.SurfaceFontName = "Liberation Sans";
    v.SurfaceFontType = type;
    v.SurfaceFont_Text = "A~\x7f";
    image.SetWantedValues(v);
    ASSERT_TRUE(image.LoadObject()) << type;
    EXPECT_TRUE(image.Loaded);
    ASSERT_NE(image.Content.Font, nullptr);
    // Type 0 draws from a glyph texture and needs the font alone; type 1 also builds a mesh for
    // the characters.
    EXPECT_EQ(image.Content.TextMeshes != nullptr, type == 1);
    if (type == 1) {
      for (char ch : {'A', '~'}) EXPECT_FALSE(image.Content.TextMeshes->Glyph(ch)->Indices.empty()) << ch;
      // Character 127 has an entry with no triangles. Glyph must return something for it all the
      // same, as the result is dereferenced here.
      EXPECT_TRUE(image.Content.TextMeshes->Glyph(127)->Indices.empty());
    }
    image.Unload();
    EXPECT_EQ(image.Content.TextMeshes, nullptr);
  }
}

TEST_F(ImageLoad, ASharingImageWaitsForItsSourceAndThenSharesItsTiles) {
  TKEL_D3D_Image& source = Image();
  TKEL_D3D_Image& sharing = Image();
  TKEL_D3D_ImageValues shared;
  shared.SourceImage = &source;
  sharing.SetWantedValues(shared);
  const int32_t generation = sharing.RequestedGeneration.load();
  // The source has no content yet, so there is nothing to share. The load reports failure but
  // leaves the request one generation ahead of the loaded one, which keeps it pending.
  EXPECT_FALSE(sharing.LoadObject());
  EXPECT_FALSE(sharing.Loaded);
  EXPECT_EQ(sharing.RequestedGeneration.load(), sharing.LoadedGeneration.load() + 1);
  EXPECT_GE(sharing.RequestedGeneration.load(), generation);
  // Waiting for a source is an ordinary state and must not reach the log as an exception.
  EXPECT_EQ(log_.Count("LoadObject exception"), 0);

  source.SetWantedValues(PictureValues(Picture(300, 200)));
  ASSERT_TRUE(source.LoadObject());
  sharing.SetWantedValues(shared);
  ASSERT_TRUE(sharing.LoadObject());
  EXPECT_TRUE(sharing.Loaded);
  ASSERT_EQ(sharing.Content.Tiles.size(), source.Content.Tiles.size());
  EXPECT_EQ(sharing.Content.Tiles[0].Name, source.Content.Tiles[0].Name);
  // The tiles are shared by name, while the grid is the sharing image's own copy of equal size.
  EXPECT_EQ(sharing.Content.Grid.Vertices.size(), source.Content.Grid.Vertices.size());
  EXPECT_EQ(sharing.Content.TileCount, source.Content.TileCount);
  // The tiles stay the source's: unloading the sharing image frees none of them.
  const int32_t pending = renderer_->TexturesToFree().PendingCount();
  const int32_t deletes = renderer_->TexturesToFree().DeviceDeletes.load();
  sharing.Unload();
  EXPECT_EQ(renderer_->TexturesToFree().PendingCount(), pending);
  EXPECT_EQ(renderer_->TexturesToFree().DeviceDeletes.load(), deletes);
  EXPECT_NE(source.Content.Tiles[0].Name, 0u);

  // Once the source loads anew, the sharing image takes the new tiles.
  sharing.SetWantedValues(shared);
  ASSERT_TRUE(sharing.LoadObject());
  EXPECT_FALSE(sharing.NeedsLoad());
  source.SetWantedValues(PictureValues(Picture(500, 200)));
  ASSERT_TRUE(source.LoadObject());
  // No new values were given to the sharing image. It notices by itself that its source has loaded
  // again, since its old tile names may no longer exist.
  EXPECT_TRUE(sharing.NeedsLoad());
  ASSERT_TRUE(sharing.LoadObject());
  EXPECT_EQ(sharing.Content.TileCount, 2);
  EXPECT_EQ(sharing.Content.Tiles[1].Name, source.Content.Tiles[1].Name);
  EXPECT_FALSE(sharing.NeedsLoad());
  source.Unload();
  // A source that unloads also makes the sharing image due, although there is nothing new to take.
  EXPECT_TRUE(sharing.NeedsLoad());
}

// A model sharing a grid's tiles samples each as a texture of its own: the source loads
// them so, and the model shares them once it has; the array's bytes go back to the budget.
TEST_F(ImageLoad, AModelSharingAGridsTilesHasTheSourceLoadThemAsTexturesOfTheirOwn) {
  TKEL_D3D_TexturesToFreeThread& budget = renderer_->TexturesToFree();
  const uint64_t before = budget.FreeTextureMemory();
  TKEL_D3D_Image& source = Image();
  source.SetWantedValues(PictureValues(Picture(500, 200)));
  ASSERT_TRUE(source.LoadObject());
  ASSERT_TRUE(source.Content.TileArray.Exists());
  EXPECT_EQ(before - budget.FreeTextureMemory(), source.Content.TileArray.BudgetBytes);
  // 500 pixels need two tiles of 254, so two layers of 256 x 256 x 4 make 524288 bytes.
  EXPECT_EQ(source.Content.TileArray.BudgetBytes, 2u * 256 * 256 * 4);
  TKEL_D3D_Image& model = Image();
  TKEL_D3D_ImageValues shared;
  shared.SourceImage = &source;
  shared.LayoutType = 1;
  model.SetWantedValues(shared);
  // The first attempt fails on purpose of the design shown below: it marks the source as due for a
  // load with separate tiles, and the model has to ask again afterwards.
  EXPECT_FALSE(model.LoadObject());
  EXPECT_FALSE(model.Loaded);
  EXPECT_TRUE(source.NeedsLoad());
  ASSERT_TRUE(source.LoadObject());
  EXPECT_FALSE(source.Content.TileArray.Exists());
  ASSERT_EQ(source.Content.Tiles.size(), 2u);
  EXPECT_NE(source.Content.Tiles[0].Name, source.Content.Tiles[1].Name);
  // Array and separate tiles cost the same, so free memory is lower by one set of tiles. Were the
  // array still held, it would be lower by two.
  EXPECT_EQ(budget.FreeTextureMemory() + 2u * 256 * 256 * 4, before) << "the array went, two tiles came";
  model.SetWantedValues(shared);
  ASSERT_TRUE(model.LoadObject());
  EXPECT_EQ(model.Content.Tiles[1].Name, source.Content.Tiles[1].Name);
  EXPECT_FALSE(model.Content.TileArray.Exists());
  // The model goes before its source, and the cached tiles are dropped last; the budget is then
  // back where it began, so nothing was counted twice or lost.
  model.Unload();
  source.Unload();
  budget.ReleaseAllCached();
  EXPECT_EQ(budget.FreeTextureMemory(), before);
}

// A grid with a tile array of its own that turns to sharing another's gives its array back,
// once and to the budget, and keeps the source's.
TEST_F(ImageLoad, AGridThatTurnsToSharingGivesItsTileArrayBack) {
  TKEL_D3D_TexturesToFreeThread& budget = renderer_->TexturesToFree();
  TKEL_D3D_Image& source = Image();
  source.SetWantedValues(PictureValues(Picture(500, 200)));
  ASSERT_TRUE(source.LoadObject());
  TKEL_D3D_Image& sharing = Image();
  sharing.SetWantedValues(PictureValues(Picture(500, 200)));
  ASSERT_TRUE(sharing.LoadObject());
  ASSERT_TRUE(sharing.Content.TileArray.Exists());
  // Free memory is taken with both arrays loaded. After the turn it must have grown by exactly one
  // array: less would mean a leak, more that the array was given back twice.
  const uint64_t own = sharing.Content.TileArray.BudgetBytes, free = budget.FreeTextureMemory();
  const int32_t deletes = budget.DeviceDeletes.load();
  TKEL_D3D_ImageValues shared;
  shared.SourceImage = &source;
  sharing.SetWantedValues(shared);
  ASSERT_TRUE(sharing.LoadObject());
  EXPECT_EQ(budget.FreeTextureMemory(), free + own);
  EXPECT_EQ(budget.DeviceDeletes.load(), deletes) << "no tile went to the cache as a texture of its own";
  EXPECT_EQ(sharing.Content.TileArray.Texture.Name, source.Content.TileArray.Texture.Name);
  ASSERT_TRUE(renderer_->GetDevice()->MakeCurrent());
  // glIsTexture answers for the current context, hence MakeCurrent before it. A matching name
  // alone would not show that the texture still exists.
  EXPECT_EQ(glIsTexture(source.Content.TileArray.Texture.Name), GL_TRUE);
  sharing.Unload();
  EXPECT_EQ(budget.FreeTextureMemory(), free + own) << "the shared array stays the source's";
}

// A load raises the device's change flag of each stage whose texture it filled; an image
// that shares another's content takes that object's flag bytes.
TEST_F(ImageLoad, StageChangeFlagsAndTheFlagBytesASharingImageTakes) {
  // The flags are locals while status_ belongs to the fixture, so the pointers to them are cleared
  // again at the end of the test.
  std::array<std::atomic<uint8_t>, 3> changed{};
  for (size_t s = 0; s < 3; ++s) status_.StageChanged[s] = &changed[s];
  status_.ObjectFlags = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  TKEL_D3D_Image& source = Image();
  TKEL_D3D_ImageValues v = PictureValues(Picture(40, 30));
  // Stages 0 and 2 get a picture and stage 1 stays empty, which shows that each flag follows its
  // own stage.
  v.StageBitmap[2] = Picture(8, 8);
  source.SetWantedValues(v);
  ASSERT_TRUE(source.LoadObject());
  EXPECT_EQ(changed[0].load(), 1);
  EXPECT_EQ(changed[1].load(), 0);  // no mask 1
  EXPECT_EQ(changed[2].load(), 1);

  // A drawer with a status of its own instead of the shared one; with the fixture's status the
  // flag bytes would be equal without having been taken over. It is declared after own and so is
  // destroyed before it.
  TLumaGRID_ObjectGeometryStatus own;
  own.Scale = {1, 1, 1};
  TKEL_Object_Drawer sharing(renderer_.get(), &own, 7);
  TKEL_D3D_ImageValues shared;
  shared.SourceImage = &source;
  sharing.Image().SetWantedValues(shared);
  ASSERT_TRUE(sharing.Image().LoadObject());
  EXPECT_EQ(own.ObjectFlags, status_.ObjectFlags);
  sharing.Image().Unload();
  status_.StageChanged = {};
}

// An image that shares another's render target gives back its own target's surfaces first;
// loading one of its own again, it leaves the source's textures and surfaces to the source.
TEST_F(ImageLoad, ASharingImageGivesBackItsOwnTargetAndLeavesTheSourcesAlone) {
  TKEL_D3D_ImageValues target = TargetValues(64, 32);
  target.RenderTarget_DepthBufferFormat[0] = D3DFMT_D24S8;
  TKEL_D3D_Image& source = Image();
  source.SetWantedValues(target);
  ASSERT_TRUE(source.LoadObject());
  // Refers to the source's live content, so later comparisons use the names the source holds at
  // that moment.
  const TKEL_ImageStageTarget& from = source.Content.StageTargets[0];
  ASSERT_TRUE(from.DepthSurface.Exists());
  TKEL_D3D_Image& sharing = Image();
  sharing.SetWantedValues(target);
  ASSERT_TRUE(sharing.LoadObject());
  // The name is copied because sharing replaces the surface in the content, and afterwards nothing
  // else could tell whether the old renderbuffer was deleted.
  const uint32_t ownDepth = sharing.Content.StageTargets[0].DepthSurface.Renderbuffer;
  ASSERT_NE(ownDepth, 0u);
  TKEL_D3D_ImageValues shared;
  shared.SourceImage = &source;
  sharing.SetWantedValues(shared);
  ASSERT_TRUE(sharing.LoadObject());
  ASSERT_EQ(sharing.Content.StageTargets[0].TargetTexture2.Name, from.TargetTexture2.Name);
  ASSERT_TRUE(renderer_->GetDevice()->MakeCurrent());
  EXPECT_EQ(glIsRenderbuffer(ownDepth), GL_FALSE);
  // The way back from sharing to a target of its own. Here the image must forget the shared names
  // without deleting them, or the source would be left drawing into deleted surfaces.
  sharing.SetWantedValues(target);
  ASSERT_TRUE(sharing.LoadObject());
  EXPECT_NE(sharing.Content.StageTargets[0].TargetTexture2.Name, from.TargetTexture2.Name)
      << "the source's copy texture stays the source's";
  ASSERT_TRUE(renderer_->GetDevice()->MakeCurrent());
  EXPECT_EQ(glIsRenderbuffer(from.DepthSurface.Renderbuffer), GL_TRUE);
}

TEST_F(ImageLoad, MediaGetsItsPlayer) {
  // Describes a media object beside an optional picture, how many players of each kind are
  // expected, and whether the player gets a texture to write to.
  struct TCase {
    const char* what;
    IKEL_MediaDataObject::TStreams streams;
    int pictureStage;  // -1 none
    bool videoStage;
    size_t players, loopPlayers;
    bool toTexture;
  };
  IKEL_MediaDataObject::TStreams audio, video, loop;
  audio.HasAudio = true;
  video.HasVideo = video.HasAudio = true;
  video.VideoWidth = 320;
  video.VideoHeight = 240;
  video.VideoAspect = 4.0 / 3;
  loop = video;
  loop.Loop = true;
  const TCase cases[] = {
      {"sound beside a picture", audio, 0, false, 1, 0, false},
      {"sound with a mask alone", audio, 1, false, 1, 0, false},
      {"a video stage", video, -1, true, 1, 0, true},
      {"a loop", loop, -1, true, 0, 1, true},
  };
  for (const TCase& c : cases) {
    // Clearing destroys the players of the case before. That is allowed because its image has been
    // unloaded and no longer points to them.
    players_.players.clear();
    players_.loopPlayers.clear();
    media_.push_back(std::make_unique<LoadMedia>(c.streams));
    TKEL_D3D_Image& image = Image();
    TKEL_D3D_ImageValues v;
    v.MediaData = media_.back().get();
    if (c.pictureStage >= 0) v.StageBitmap[c.pictureStage] = Picture(32, 32);
    v.VideoPlayback[0] = c.videoStage;
    v.StageFormat[0] = D3DFMT_A8R8G8B8;
    image.SetWantedValues(v);
    EXPECT_TRUE(image.LoadObject()) << c.what;
    EXPECT_TRUE(image.Loaded) << c.what;
    ASSERT_EQ(players_.players.size(), c.players) << c.what;
    ASSERT_EQ(players_.loopPlayers.size(), c.loopPlayers) << c.what;
    LoadPlayer& player = c.players ? *players_.players[0] : *players_.loopPlayers[0];
    ASSERT_FALSE(player.Textures.empty()) << c.what;
    // Sound needs no destination, so its player is given the texture name 0; a video gets the name
    // of tile 0.
    EXPECT_EQ(player.Textures[0].first != 0, c.toTexture) << c.what;
    // With a mask and sound alone the player is the content: the mask is not made.
    EXPECT_EQ(image.Content.StageTexture[1].Name, 0u) << c.what;
    if (c.toTexture) {
      EXPECT_EQ(player.Textures[0].first, image.Content.Tiles[0].Name) << c.what;
      EXPECT_TRUE(player.Textures[0].second) << c.what;  // clipped to the video
    }
    const int released = players_.released;
    image.Unload();
    // One release for one player: a second would show up here as a count too many.
    EXPECT_EQ(players_.released, released + 1) << c.what;
    // Empty values take the media and the picture out of the image's request, so it has nothing
    // left to load while later cases run.
    image.SetWantedValues(EmptyImageValues());
  }
}

TEST_F(ImageLoad, NewPositionsOfTheSameVideoGoToItsPlayerOnTheQuickPath) {
  IKEL_MediaDataObject::TStreams video;
  video.HasVideo = true;
  video.VideoAspect = 1;
  // Equal clips and different positions, so the two objects are the same media only when positions
  // are ignored. That comparison is what allows the player to be kept.
  media_.push_back(std::make_unique<LoadMedia>(video, 1, 0));
  media_.push_back(std::make_unique<LoadMedia>(video, 1, 5000));
  TKEL_D3D_Image& image = Image();
  TKEL_D3D_ImageValues v;
  v.MediaData = media_[0].get();
  v.VideoPlayback[0] = 1;
  v.StageFormat[0] = D3DFMT_A8R8G8B8;
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  ASSERT_EQ(players_.players.size(), 1u);
  const int32_t creates = renderer_->TexturesToFree().DeviceCreates.load();
  v.MediaData = media_[1].get();
  image.SetWantedValues(v);
  ASSERT_TRUE(image.LoadObject());
  EXPECT_EQ(players_.players.size(), 1u);  // the same player, told of the new object and woken
  EXPECT_EQ(players_.players[0]->Media, media_[1].get());
  // Changing the media object is not enough; the player is also woken, once, to take up the new
  // position.
  EXPECT_EQ(players_.players[0]->Wakes, 1);
  EXPECT_EQ(renderer_->TexturesToFree().DeviceCreates.load(), creates);
  EXPECT_EQ(players_.released, 0);
}

// A load that gives a video its player asks the renderer for the video's first frame while
// the show does not play.
TEST_F(ImageLoad, AVideoLoadedWhileTheShowDoesNotPlayRequestsItsFirstFrame) {
  IKEL_MediaDataObject::TStreams video;
  video.HasVideo = true;
  video.VideoAspect = 1;
  struct TCase {
    uint8_t playStatus;
    bool videoStage;
    bool requested;
  };
  // Status 3 counts as playing and asks for nothing, 1 and 2 do not. In the last case the media
  // has video but no stage shows it, so no frame is requested either.
  const TCase cases[] = {{1, true, true}, {2, true, true}, {3, true, false}, {1, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.playStatus) + (c.videoStage ? " video" : " picture"));
    // The request stays set until someone takes it, so it is cleared for each case; otherwise the
    // first case would decide the later ones.
    renderer_->FFirstVideoFrameRequest = false;
    luma_.PlayStatus = c.playStatus;
    media_.push_back(std::make_unique<LoadMedia>(video));
    TKEL_D3D_Image& image = Image();
    TKEL_D3D_ImageValues v = PictureValues(c.videoStage ? nullptr : Picture(16, 16));
    v.MediaData = media_.back().get();
    v.VideoPlayback[0] = c.videoStage;
    image.SetWantedValues(v);
    ASSERT_TRUE(image.LoadObject());
    EXPECT_EQ(renderer_->FFirstVideoFrameRequest.load(), c.requested);
    image.Unload();
  }
  luma_.PlayStatus = 1;
}

TEST_F(ImageLoad, StatisticsAtThePlaybackRateIntoARecordThatOutlivesItsCommand) {
  for (const float wanted : {2.0f, 0.25f}) {
    auto statistics = std::make_shared<TKEL_D3D_ImageLoadStatistics>();
    TKEL_D3D_Image& image = Image();
    TKEL_Bitmap* picture = Picture(40, 30);
    TKEL_D3D_ImageValues v = PictureValues(picture);
    v.Statistics = statistics;
    engine_->SetPlaybackRate(wanted);
    // Read back rather than assumed, so the expected times follow the rate the engine has in fact
    // taken.
    const float rate = engine_->GetPlaybackRate();
    image.SetWantedValues(v);
    // v holds a reference to the record as well and has to drop it, or the check on the last
    // reference below would mean nothing.
    v = {};
    gTick += 40;  // the request waited 40 ms
    // The command goes away before the load ends: the image's reference keeps the record.
    const std::weak_ptr<TKEL_D3D_ImageLoadStatistics> kept = statistics;
    statistics.reset();
    ASSERT_TRUE(image.LoadObject());
    TKEL_D3D_ImageLoadStatisticsRef written = kept.lock();
    ASSERT_NE(written, nullptr) << rate;
    EXPECT_EQ(written->Valid, 1);
    // Times are scaled by the rate: the 40 ms of waiting become 80 at a rate of 2 and 10 at a
    // quarter.
    EXPECT_EQ(written->RequestToLoadedTime, static_cast<int32_t>(std::lround(rate * 40)));
    EXPECT_EQ(written->LoadTime, 0);  // the tick stood still during the load
    // Its picture took 1 ms (the tick stood still); at a quarter rate it stays 1, as 0 means no picture.
    ASSERT_EQ(picture->LoadTimeMs(), 1u);
    // 1 ms becomes 2 at a rate of 2. At a quarter lround gives 0, which the lower bound lifts to
    // 1.
    EXPECT_EQ(written->PictureTime, std::max<int32_t>(1, static_cast<int32_t>(std::lround(rate)))) << rate;
    EXPECT_NE(image.Content.LoadInfoText.find("\n Time: 0ms  (Textures: 1  Triangles: 2)"), std::string::npos)
        << image.Content.LoadInfoText;
    written.reset();
    // The test's own reference went in the line above, so clearing the image's values must leave
    // the record without an owner.
    image.Drawer.ClearImageValues();
    EXPECT_TRUE(kept.expired()) << "the image held the last reference";
  }
  engine_->SetPlaybackRate(1);
}

TEST_F(ImageLoad, EffectPassTargets) {
  for (int32_t samples : {0, 4}) {
    renderer_->FUsedMultisampleType = samples;
    TKEL_D3D_Image& image = Image();
    TKEL_D3D_ImageValues v = PictureValues(Picture(64, 64));
    v.ShaderRendering = 1;
    v.ShaderFile = kLoadFixtures + "/effects/TestEffect.fx";
    v.ShaderTechniqueToUse = "ThreePasses";
    v.ShaderRenderTarget_SizeOfBackbuffer = 0;
    // Not the size of the backbuffer but one of its own, and not square, so mixed-up sides would
    // be noticed.
    v.ShaderRenderTarget_SizeX = 128;
    v.ShaderRenderTarget_SizeY = 64;
    image.SetWantedValues(v);
    ASSERT_TRUE(image.LoadObject());
    const TKEL_D3D_ImageContent& c = image.Content;
    ASSERT_NE(c.Effect, nullptr);
    EXPECT_NE(c.Technique, 0u) << c.Effect->GetStatusText() << c.Effect->GetCompilerMessages();
    // Three passes: the first two draw into targets, the last onto the output; with
    // multisampling one more, a multisampled surface without a texture.
    const size_t targets = samples ? 3 : 2;
    ASSERT_EQ(c.PassTargets.size(), targets) << samples;
    ASSERT_EQ(c.PassSurfaces.size(), targets) << samples;
    for (size_t i = 0; i < targets; ++i) {
      // The multisampled surface is the last entry. With 4 samples there are three entries, of
      // which 0 and 1 are textures and 2 is a surface whose texture name is 0.
      const bool multisampled = samples && i + 1 == targets;
      EXPECT_EQ(c.PassTargets[i].Name == 0, multisampled) << samples << "/" << i;
      EXPECT_EQ(c.PassSurfaces[i].Exists(), multisampled) << samples << "/" << i;
      if (multisampled) {
        EXPECT_EQ(c.PassSurfaces[i].Samples, samples);
      }
    }
    EXPECT_EQ(c.PassTargetDesc.Width, 128u);
    EXPECT_EQ(c.PassTargetDesc.Height, 64u);
    EXPECT_EQ(c.PassTargetDesc.Usage & D3DUSAGE_RENDERTARGET, D3DUSAGE_RENDERTARGET);
    ASSERT_NE(renderer_->FDepthFormat, 0u);
    EXPECT_TRUE(c.PassDepthSurface.Exists());
    EXPECT_EQ(c.PassDepthSurface.Samples, samples);
    image.Unload();
    EXPECT_TRUE(image.Content.PassTargets.empty());
    EXPECT_EQ(image.Content.Effect, nullptr);
    // The effect is held by the image alone, so unloading has to remove it from the manager as
    // well.
    EXPECT_EQ(renderer_->EffectManager().Count(), 0);
  }
  renderer_->FUsedMultisampleType = 0;
}

}  // namespace
}  // namespace renderer_test
