/*
 * Runs pictures through preparation into the cache file, pixel access and upload into textures,
 * and checks the result against pictures whose pixel values follow from their position. The first
 * fixture gives each test its own folder, texture cache, captured dialogs and log; reopening the
 * cache imitates a new run of the program, and the log tells whether that run prepared again or
 * found the file. Pixels can be read only between EnterImageAccess and LeaveImageAccess, where 0
 * asks for raw 32-bit pixels and another number for tiles of at most that side. The second fixture
 * adds an OpenGL device and compares textures read back with the source pixels.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CachedFile_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "platform/RenderDevice.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Upload.h"
#include "renderer/KEL_Renderer_Types.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// A picture whose pixels tell their place: B = x, G = y, R = 200, opaque, with a black
// pixel at (2, 2).
QImage PrepPicture(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Green and blue repeat after 256 pixels, so column 639 carries 127 and row 479 carries 223.
    for (int x = 0; x < w; ++x) row[x] = qRgba(200, y & 255, x & 255, 255);
  }
  // The one black pixel serves as key colour and as a marker; pictures too small to hold it go
  // without.
  if (w > 2 && h > 2) image.setPixel(2, 2, qRgba(0, 0, 0, 255));
  return image;
}

// Same byte order as GetPixel, alpha on top: (200, 20, 10, 255) gives 0xFFC8140A.
uint32_t PrepArgb(int r, int g, int b, int a) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Shared ground for the preparation tests. Sink and dialogs are swapped for recording ones and the
// previous ones kept, so that TearDown can put them back.
class BitmapPreparationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobaleDefinitionen();
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { log_.push_back(line); });
    previousDialogs_ = SetUserDialogs(&dialogs_);
    OpenCache();
  }
  void TearDown() override {
    // The global pointer is cleared before the cache it points to is freed, and the sink is
    // restored last of the two hooks because it writes into log_ of this object.
    GlobalTextureCache = nullptr;
    cache_.reset();
    SetUserDialogs(previousDialogs_);
    SetLogLineSink(previousSink_);
    FreeGlobalRegistryManager();
    FinalizeGlobaleDefinitionen();
  }

  // The texture cache as a new run of the program finds it.
  void OpenCache() {
    GlobalTextureCache = nullptr;
    cache_.reset();
    const fs::path folder = env_.Root() / "cache";
    // Joining an empty name adds the trailing separator. The setting goes to the registry manager
    // as well when one exists, and both are written before the cache object is built.
    WriteGlobalString("TextureCache", "Cache_Location", (folder / "").string());
    if (GlobalRegistryManager) GlobalRegistryManager->WriteSetting("TextureCache", "Cache_Location", (folder / "").string());
    cache_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    cache_->LoadIndex();
    GlobalTextureCache = cache_.get();
  }

  // Writes the picture as PNG and returns its path; saving again under the same name replaces the
  // source, which the test for stale files relies on.
  std::string Save(const QImage& image, const char* name = "pic.png") {
    const std::string path = (env_.Root() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    // File times tick in milliseconds: a source written just now could share its time
    // with the cache file made from it.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(120));
    return path;
  }

  // One preparation as a fresh run would do it: a new bitmap; true when it prepared.
  bool PreparedAgain(const TKEL_BitmapProperties& p) {
    // Lines of earlier runs are dropped, so a match below can only come from this preparation.
    log_.clear();
    TKEL_Bitmap bitmap;
    bitmap.PrepareImage(p);
    EXPECT_TRUE(bitmap.IsPrepared());
    return Logged("Preparing image: ");
  }

  // The next run prepares again, the one after it finds the cache file.
  void ExpectPreparedOnceMore(const TKEL_BitmapProperties& p) {
    // The second round matters as much as the first: it shows that the repaired file is accepted,
    // not prepared anew on every run.
    OpenCache();
    EXPECT_TRUE(PreparedAgain(p));
    OpenCache();
    EXPECT_FALSE(PreparedAgain(p));
  }

  // A picture of one colour prepared to DXT5.
  void PrepareFlatDXT5(TKEL_Bitmap& bitmap, int w, int h, QRgb colour) {
    QImage flat(w, h, QImage::Format_ARGB32);
    flat.fill(colour);
    TKEL_BitmapProperties p;
    p.ImageFileName = Save(flat);
    p.TextureFormat = D3DFMT_DXT5;
    bitmap.PrepareImage(p);
  }

  bool Logged(const std::string& part) const {
    return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  // Declared first and thus destroyed last: the folder outlives the cache and the log.
  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  std::unique_ptr<TCachedFileAccessManager> cache_;
  std::vector<std::string> log_;
  TLogLineSink previousSink_;
  IUserDialogs* previousDialogs_ = nullptr;
};

TEST_F(BitmapPreparationTest, SizesBordersHeaderAndDescription) {
  struct TCase {
    int w, h;
    uint32_t maxW, maxH;
    bool exact;
    int width, height;
    const char* description;
  };
  // Without ExactSize the maximum limits the inner picture and the frame of one pixel per side
  // comes on top: 5000 x 2500 shrinks to 4096 x 2048 and is stored as 4098 x 2050. With ExactSize
  // the given size includes the frame, so 256 x 128 leaves 254 x 126 for the picture.
  const TCase cases[] = {
      {640, 480, 4096, 4096, false, 642, 482, "p640.png (640x480)"},
      {5000, 2500, 4096, 4096, false, 4098, 2050, "p5000.png (4096x2048) (Original: 5000x2500)"},
      {300, 200, 256, 128, true, 256, 128, "p300.png (254x126) (Original: 300x200)"},
      {512, 512, 4096, 4096, false, 514, 514, "p512.png (512x512)"},
      // A size from outside beyond any texture is bounded.
      {301, 200, 100000, 4, true, 8192, 4, "p301.png (8190x2) (Original: 301x200)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TKEL_BitmapProperties p;
    p.ImageFileName = Save(PrepPicture(c.w, c.h), ("p" + std::to_string(c.w) + ".png").c_str());
    p.MaxWidth = c.maxW;
    p.MaxHeight = c.maxH;
    p.ExactSize = c.exact;
    TKEL_Bitmap bitmap;
    bitmap.PrepareImage(p);
    ASSERT_TRUE(bitmap.IsPrepared());
    EXPECT_EQ(bitmap.Header().Width, c.width);
    EXPECT_EQ(bitmap.Header().Height, c.height);
    EXPECT_EQ(bitmap.GetDescription(true), c.description);

    // The file: version string, then the header as the layout gives it, byte for byte.
    TKEL_BitmapCacheHeader expected;
    ComputeCacheLayout(expected, c.width, c.height, D3DFMT_A8R8G8B8);
    expected.OriginalWidth = c.w;
    expected.OriginalHeight = c.h;
    expected.OriginalAspect = double(c.w) / c.h;
    // The frame is taken off again for this ratio, while the original one comes from the source
    // before scaling.
    expected.InnerAspect = double(c.width - 2) / (c.height - 2);
    const std::vector<char> file = FileBytes(bitmap.CacheFileName());
    ASSERT_GE(file.size(), size_t(kBitmapCacheDataPosition));
    // The string is stored as a four-byte length, 0x22 for 34, followed by its 34 characters,
    // which puts the header at byte 38. The explicit 4 is needed because a plain literal would end
    // at the first zero byte.
    EXPECT_EQ(std::string(file.data(), 38), std::string("\x22\0\0\0", 4) + "KEL-Bitmap Cachefile Version 1.108");
    const auto bytes = expected.ToBytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(file.data()) + 38));
    EXPECT_EQ(int64_t(file.size()), expected.LayoutBytes);
    if (c.w == 512) {
      EXPECT_EQ(bitmap.Header().LastMipLevel, 9);
      EXPECT_EQ(bitmap.Header().MipWidth[0], 257);
      EXPECT_EQ(bitmap.Header().MipDataSize[9], 0);
    }
  }
}

TEST_F(BitmapPreparationTest, PixelsBorderThumbnailAndRawAccess) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(640, 480));
  TKEL_Bitmap bitmap;
  EXPECT_EQ(bitmap.GetPixel(5, 5), 0u);  // nothing loaded
  bitmap.PrepareImage(p);
  ASSERT_TRUE(bitmap.EnterImageAccess(0));
  // Inner pixels are the picture's, one pixel in; the frame is transparent black.
  EXPECT_EQ(bitmap.GetPixel(1 + 10, 1 + 20), PrepArgb(200, 20, 10, 255));
  // The picture's last pixel (639, 479) sits at (640, 480); column 641 and row 481 already belong
  // to the frame.
  EXPECT_EQ(bitmap.GetPixel(640, 480), PrepArgb(200, 479 & 255, 639 & 255, 255));
  EXPECT_EQ(bitmap.GetPixel(0, 7), 0u);
  EXPECT_EQ(bitmap.GetPixel(641, 7), 0u);
  EXPECT_EQ(bitmap.GetPixel(7, 481), 0u);
  // A second access does no work.
  ASSERT_TRUE(bitmap.EnterImageAccess(0));
  EXPECT_EQ(bitmap.LoadTimeMs(), 1u);
  // Accesses are counted: two entries need two exits, and after the last one GetPixel is back to
  // 0.
  bitmap.LeaveImageAccess();
  bitmap.LeaveImageAccess();
  EXPECT_EQ(bitmap.GetPixel(11, 21), 0u);

  const QImage* thumbnail = bitmap.GetThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->size(), QSize(128, 128));
  // 640 x 480 scaled to a width of 128 gives 96 rows, placed at the top, so row 120 is empty and
  // row 48 is the picture's middle.
  EXPECT_EQ(bitmap.ThumbnailRect(), (TRect{0, 0, 128, 96}));
  EXPECT_EQ(qAlpha(thumbnail->pixel(64, 120)), 0);  // below the picture
  EXPECT_EQ(qRed(thumbnail->pixel(64, 48)), 200);
}

// With this map kind black becomes transparent; KeyColorEdges extends that to the neighbours of a
// black pixel.
TEST_F(BitmapPreparationTest, KeyColourAndItsEdges) {
  for (bool edges : {false, true}) {
    TKEL_BitmapProperties p;
    p.ImageFileName = Save(PrepPicture(8, 8), "key.png");
    p.MapKind = 1;
    p.KeyColorEdges = edges;
    TKEL_Bitmap bitmap;
    bitmap.PrepareImage(p);
    ASSERT_TRUE(bitmap.EnterImageAccess(0));
    // The black pixel (2, 2) is at (3, 3) in the bordered picture.
    for (int y = 1; y <= 8; ++y)
      for (int x = 1; x <= 8; ++x) {
        // The 3 x 3 square around (3, 3), that is columns and rows 2 to 4.
        const bool near = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
        const bool zero = (x == 3 && y == 3) || (edges && near);
        EXPECT_EQ(bitmap.GetPixel(x, y) >> 24, zero ? 0u : 255u) << x << "," << y << " edges " << edges;
      }
    bitmap.LeaveImageAccess();
  }
}

TEST_F(BitmapPreparationTest, DXT5InWholeBlocksAndTilesAtTheDeviceMaximum) {
  TKEL_Bitmap bitmap;
  PrepareFlatDXT5(bitmap, 1024, 768, qRgba(40, 80, 160, 255));
  ASSERT_TRUE(bitmap.IsPrepared());
  // 1024 plus the frame is 1026, rounded to whole blocks 1028. That makes 257 blocks of 16 bytes,
  // a pitch of 4112, and 772 rows of pixels make 193 rows of blocks.
  EXPECT_EQ(bitmap.Header().TextureWidth, 1028);
  EXPECT_EQ(bitmap.Header().TextureHeight, 772);
  EXPECT_EQ(bitmap.Header().Pitch, 4112);
  EXPECT_EQ(bitmap.Header().Rows, 193);
  EXPECT_EQ(bitmap.Header().StoredFormat, uint32_t(D3DFMT_DXT5));

  // Raw access decodes the blocks to 32-bit pixels.
  ASSERT_TRUE(bitmap.EnterImageAccess(0));
  const uint32_t inner = bitmap.GetPixel(500, 400);
  EXPECT_EQ(inner >> 24, 255u);
  // Block compression keeps colours at reduced precision, hence the tolerance of 4; opaque alpha
  // comes through exactly.
  EXPECT_NEAR(int(inner >> 16 & 255), 40, 4);
  EXPECT_NEAR(int(inner & 255), 160, 4);
  EXPECT_EQ(bitmap.GetPixel(0, 0) >> 24, 0u);
  // Column 1024 is the picture's last one and also the first of the second tile, so the value is
  // kept to compare both ways of reading.
  const uint32_t edge = bitmap.GetPixel(1024, 400);
  bitmap.LeaveImageAccess();

  // Tiles of at most 1024: one band, 1024 and 8 wide; the same pixels as the raw access.
  TKEL_TransferObjectArray tiles;
  // The tile sides come out as powers of two: 772 rows take a height of 1024, and the few columns
  // left after 1024 take a tile 8 wide. With a limit of 4096 one tile of 2048 x 1024 holds
  // everything.
  LayoutTransferObjects(tiles, 1026, 770, D3DFMT_DXT5, 1024);
  ASSERT_EQ(tiles.Count, 2);
  EXPECT_EQ(tiles.RowCount, 1);
  EXPECT_EQ(tiles.Items[0].Width, 1024);
  EXPECT_EQ(tiles.Items[0].Height, 1024);
  EXPECT_EQ(tiles.Items[1].X, 1024);
  EXPECT_EQ(tiles.Items[1].Width, 8);
  LayoutTransferObjects(tiles, 1026, 770, D3DFMT_DXT5, 4096);
  ASSERT_EQ(tiles.Count, 1);
  EXPECT_EQ(tiles.Items[0].Width, 2048);
  EXPECT_EQ(tiles.Items[0].Height, 1024);

  ASSERT_TRUE(bitmap.EnterImageAccess(1024));
  EXPECT_EQ(bitmap.GetPixel(500, 400), inner);
  EXPECT_EQ(bitmap.GetPixel(1025, 400) >> 24, 0u);  // the frame, in the second tile
  EXPECT_EQ(bitmap.GetPixel(1024, 400), edge);
  ASSERT_NE(bitmap.GetMipTransferObject(0, 0, 0), nullptr);
  // Half of 1026. The mip tiles are there during the access only, so the same call gives 0 after
  // leaving.
  EXPECT_EQ(bitmap.GetMipWidth(0), 513);
  bitmap.LeaveImageAccess();
  EXPECT_EQ(bitmap.GetMipWidth(0), 0);
}

TEST_F(BitmapPreparationTest, PlainTilesHoldTheStoredRows) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(1100, 40));
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  ASSERT_TRUE(bitmap.EnterImageAccess(256));
  // With the frame the picture is 1102 x 42, so this is its last pixel.
  ASSERT_NE(bitmap.FindTransferObject(1101, 41), nullptr);
  // 255, 256 and 257 straddle the border between the first two tiles. Row 9 and column x show the
  // picture's row 8 and column x - 1.
  for (int x : {1, 255, 256, 257, 700, 1100})
    EXPECT_EQ(bitmap.GetPixel(x, 9), PrepArgb(200, 8, (x - 1) & 255, 255)) << x;
  // Raw pixels asked for by another reader leave the tiles in use where they are.
  std::thread([&] { ASSERT_TRUE(bitmap.EnterImageAccess(0)); }).join();
  const TKEL_TransferObject* first = bitmap.FindTransferObject(1, 1);
  ASSERT_NE(first, nullptr);
  // One row down, one pixel of four bytes along, then byte 3, which is alpha.
  EXPECT_EQ(first->Bits[size_t(first->LockedPitch) + 4 + 3], 255) << "(1, 1) still in its tile, opaque";
  bitmap.LeaveImageAccess();
}

TEST_F(BitmapPreparationTest, ASecondRunIsACacheHitAndEveryStaleFilePreparesAgain) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(64, 48));
  ASSERT_TRUE(PreparedAgain(p));
  OpenCache();
  EXPECT_FALSE(PreparedAgain(p));

  TKEL_Bitmap probe;
  // Prepared just to learn the names of the two cache files that the cases below damage.
  probe.PrepareImage(p);
  const std::string cacheFile = probe.CacheFileName(), thumbnail = probe.ThumbnailFileName();
  // The same bitmap with the same properties does nothing at all.
  log_.clear();
  probe.PrepareImage(p);
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(probe.WasReprepared());

  // One way to make the cached files unusable; what names the case in a failure message.
  struct TStale {
    const char* what;
    std::function<void()> spoil;
  };
  const TStale stale[] = {
      {"changed source",
       [&] {
         // Save dates the source 120 seconds back, so the cache files are set to 180 seconds back
         // to be older than it. Otherwise the change would not show by file time.
         Save(PrepPicture(64, 48).mirrored());
         const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(180);
         fs::last_write_time(cacheFile, before);
         fs::last_write_time(thumbnail, before);
       }},
      {"wrong version string",
       [&] {
         // Opening for reading and writing keeps the contents; for writing alone the file would be
         // emptied.
         std::fstream f(cacheFile, std::ios::binary | std::ios::in | std::ios::out);
         // Skips the length and 33 characters to reach the last character of the version.
         f.seekp(4 + 33);
         f.put('9');
       }},
      {"missing thumbnail", [&] { fs::remove(thumbnail); }},
      {"truncated file", [&] { fs::resize_file(cacheFile, fs::file_size(cacheFile) - 1); }},
  };
  // The cases build on one another: every round ends with a valid cache file again, which the next
  // one then spoils.
  for (const TStale& s : stale) {
    SCOPED_TRACE(s.what);
    s.spoil();
    ExpectPreparedOnceMore(p);
  }
  // The changed source is what the file now holds.
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  ASSERT_TRUE(bitmap.EnterImageAccess(0));
  // The mirrored picture has its rows upside down, so the first row now carries the green value
  // 47.
  EXPECT_EQ(bitmap.GetPixel(1, 1), PrepArgb(200, 47, 0, 255));
  bitmap.LeaveImageAccess();
}

// The three hooks end the process at one named stage of the write each. SIGKILL cannot be caught,
// so no destructor or cleanup runs, just as in a sudden end of the program.
void PrepKillAtCacheFileBegun(const char* point) {
  if (std::string(point) == "cache file begun") raise(SIGKILL);
}
void PrepKillAtCacheFileRenamed(const char* point) {
  if (std::string(point) == "cache file renamed") raise(SIGKILL);
}
void PrepKillAtThumbnailWritten(const char* point) {
  if (std::string(point) == "thumbnail written") raise(SIGKILL);
}

TEST_F(BitmapPreparationTest, ARunKilledWhileWritingLeavesNothingTheNextRunAccepts) {
  // Forked where it stands, so that the child writes into this test's folders.
  GTEST_FLAG_SET(death_test_style, "fast");
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(64, 48));
  for (TBitmapWriteHook hook : {PrepKillAtCacheFileBegun, PrepKillAtCacheFileRenamed, PrepKillAtThumbnailWritten}) {
    // The hook is set in the forked child alone, so the parent's own preparations below run to
    // their end. If the named point is not reached, the child leaves with _exit(0), which does not
    // match KilledBySignal and fails the test.
    EXPECT_EXIT(
        {
          SetBitmapWriteHook(hook);
          TKEL_Bitmap bitmap;
          bitmap.PrepareImage(p);
          _exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ExpectPreparedOnceMore(p);
    // The next point starts from nothing again.
    TKEL_Bitmap bitmap;
    // A cache hit that supplies the file names; both files are removed so that the next child has
    // to write them and passes its kill point.
    bitmap.PrepareImage(p);
    fs::remove(bitmap.CacheFileName());
    fs::remove(bitmap.ThumbnailFileName());
  }
}

TEST_F(BitmapPreparationTest, ACacheFileThatCannotBeWrittenIsAFailureAndLeavesNothing) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(16, 16));
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  const std::string cacheFile = bitmap.CacheFileName();
  fs::remove(cacheFile);
  fs::create_directory(cacheFile);  // the rename into place fails
  // Without the mark, preparing the same properties again would do nothing and the write would not
  // be tried.
  bitmap.MarkForReload();
  EXPECT_THROW(bitmap.PrepareImage(p), EWriteError);
  EXPECT_FALSE(bitmap.IsPrepared());
  // The file under its temporary name must go when the rename fails.
  EXPECT_FALSE(fs::exists(cacheFile + ".part"));
  fs::remove(cacheFile);
  bitmap.PrepareImage(p);
  EXPECT_TRUE(bitmap.IsPrepared()) << "the mark was cleared, the next preparation starts again";
}

TEST_F(BitmapPreparationTest, AMissingPictureIsNotPreparedAndABrokenOneIsReported) {
  TKEL_BitmapProperties p;
  p.ImageFileName = (env_.Root() / "absent.png").string();
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  EXPECT_FALSE(bitmap.IsPrepared());
  // An absent file is passed over silently; the unreadable one below is what brings up the single
  // message.
  EXPECT_TRUE(dialogs_.messages.empty());

  p.ImageFileName = (env_.Root() / "broken.png").string();
  WriteAll(p.ImageFileName, "not a picture");
  bitmap.PrepareImage(p);
  EXPECT_FALSE(bitmap.IsPrepared());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Error loading image|broken.png could not be loaded");
}

// A format the CPU cannot make is said so and leaves the picture unprepared; a bump map
// is stored in its format and raw access reads it back as 32-bit pixels.
TEST_F(BitmapPreparationTest, FormatsTheCPUCannotMakeAreNotPreparedBumpMapsAre) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(8, 4));
  p.TextureFormat = D3DFMT_A16B16G16R16;
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  EXPECT_FALSE(bitmap.IsPrepared());
  EXPECT_TRUE(Logged("Converting to [A16B16G16R16] is not possible"));

  p.TextureFormat = D3DFMT_V8U8;
  p.MapKind = 10;
  bitmap.PrepareImage(p);
  ASSERT_TRUE(bitmap.IsPrepared());
  // The picture is 8 wide and 10 with its frame, at two bytes per pixel.
  EXPECT_EQ(bitmap.Header().Pitch, 10 * 2);
  ASSERT_TRUE(bitmap.EnterImageAccess(0));
  EXPECT_EQ(bitmap.GetPixel(1 + 5, 1 + 3), PrepArgb(200, 3, 255, 255));  // U and V as they were, B full
  bitmap.LeaveImageAccess();
}

// Records the pointers without using what they point to. Dequeuing drops every entry of that
// bitmap, so a double entry would not survive it.
class PrepRecordingQueue : public IBitmapMainThreadQueue {
 public:
  void QueueBitmapForMainThread(void* bitmap) override { queued.push_back(bitmap); }
  void DequeueBitmap(void* bitmap) override { std::erase(queued, bitmap); }
  std::vector<void*> queued;
};

TEST_F(BitmapPreparationTest, AVanishedCacheFileQueuesTheBitmapUntilItIsFreed) {
  PrepRecordingQueue queue;
  IBitmapMainThreadQueue* previous = SetBitmapMainThreadQueue(&queue);
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(16, 16));
  {
    TKEL_Bitmap bitmap;
    bitmap.PrepareImage(p);
    fs::remove(bitmap.CacheFileName());
    // A refused access is not counted and needs no LeaveImageAccess; the bitmap puts itself into
    // the queue instead.
    EXPECT_FALSE(bitmap.EnterImageAccess(64));
    ASSERT_EQ(queue.queued, std::vector<void*>{&bitmap});
    // The main thread's refresh prepares it again.
    EXPECT_TRUE(bitmap.Refresh());
    EXPECT_TRUE(bitmap.EnterImageAccess(64));
    EXPECT_FALSE(bitmap.Refresh());  // refused while in access
    bitmap.LeaveImageAccess();
  }
  // The inner block has ended the bitmap's life by now. An entry left here would hand the main
  // thread a pointer to a freed object.
  EXPECT_TRUE(queue.queued.empty());
  // The queue is a local of this test, so the previous one is put back before it goes.
  SetBitmapMainThreadQueue(previous);
}

TEST_F(BitmapPreparationTest, ARepreparedPictureIsTakenOnceByItsRenderObject) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(16, 16));
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  EXPECT_FALSE(bitmap.WasReprepared()) << "the first preparation";
  bitmap.MarkForReload();
  EXPECT_TRUE(bitmap.Refresh());
  TKEL_Object_Drawer drawer(nullptr, nullptr, 1);
  TKEL_D3D_ImageValues values;
  values.StageBitmap[1] = &bitmap;
  // Taking the flag also clears it, so the second call returns false and the picture is not
  // renewed again.
  EXPECT_TRUE(drawer.Image().TakeBitmapRefreshFlags(values));
  EXPECT_FALSE(drawer.Image().TakeBitmapRefreshFlags(values));
}

TEST_F(BitmapPreparationTest, TheWaitForOtherUsersBreaksOnEscape) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(16, 16));
  auto bitmap = std::make_unique<TKEL_Bitmap>();
  bitmap->PrepareImage(p);
  // This thread enters and ends without leaving, so its access stays counted and the destructor
  // finds another user still registered.
  std::thread([&] { ASSERT_TRUE(bitmap->EnterImageAccess(0)); }).join();
  ASSERT_TRUE(bitmap->EnterImageAccess(0));
  const bool closing = ProgramClosing;
  ProgramClosing = false;
  // Escape is reported as held down before the bitmap is destroyed; the other user is gone and
  // would not end the wait by itself.
  SetKeysDownForTests(std::set<int>{Qt::Key_Escape});
  bitmap.reset();
  SetKeysDownForTests(std::nullopt);
  ProgramClosing = closing;
  EXPECT_TRUE(Logged("Waiting for other threads to leave rawdata of ["));
}

// ---- Upload into textures, on Mesa's surfaceless EGL ----

class BitmapUploadTest : public BitmapPreparationTest {
 protected:
  // The probe comes before the base SetUp, so a machine without OpenGL skips the test before
  // folders and cache are set up.
  void SetUp() override {
    std::string version;
    if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
    BitmapPreparationTest::SetUp();
    device_ = platform::CreateEGLRenderDevice();
    platform::TDeviceParams params;
    params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 8;
    ASSERT_EQ(device_->Create(params, 1), platform::TDeviceResult::Ok);
    // The textures below are made and read through this context, so it must be current on the
    // test's thread.
    ASSERT_TRUE(device_->MakeCurrent());
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there is no device. A device that exists is
    // released before the base fixture is taken down.
    if (device_) device_->Release();
    device_.reset();
    BitmapPreparationTest::TearDown();
  }

  // A texture of w x h, every texel 0xFF, standing in for an earlier picture.
  TKEL_UploadTarget Texture(int w, int h, uint32_t format) {
    // The contents are four bytes per texel whatever format is named; the format is passed along
    // in the target. Since a cleared texel is 0, one left at 255 shows that the upload did not
    // touch it.
    const std::vector<uint8_t> full(size_t(w) * h * 4, 255);
    return {device_->CreateTexture(w, h, full.data()), w, h, format};
  }
  std::vector<uint8_t> Read(const TKEL_UploadTarget& t) {
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(device_->ReadTexture(t.Texture, rgba));
    return rgba;
  }
  // The first callback tells whether the renderer is still ready; a test that passes its own can
  // stop an upload between two steps. The others do nothing here.
  TKEL_TextureUploader Uploader(std::function<bool()> ready = [] { return true; }) {
    return TKEL_TextureUploader({std::move(ready), [] {}, [] {}, {}});
  }

  std::unique_ptr<platform::IRenderDevice> device_;
};

TEST_F(BitmapUploadTest, APictureOverSeveralTilesLandsWholeAndTheRestIsZero) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(100, 60));
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  ASSERT_TRUE(bitmap.EnterImageAccess(32));  // 102 x 62 in tiles of at most 32
  const TKEL_UploadTarget target = Texture(128, 64, D3DFMT_A8R8G8B8);
  TKEL_TextureUploader uploader = Uploader();
  // From (1, 1): the inner pixels, without the frame.
  ASSERT_NE(uploader.UploadBitmapToTexture(target, bitmap, true, 0, 0, -1, 1, 1), 0);
  const std::vector<uint8_t> rgba = Read(target);
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const uint8_t* t = &rgba[(size_t(y) * 128 + x) * 4];
      // Starting at (1, 1) makes texel and picture coordinates equal. Column 100 and row 60 then
      // hold the frame, which is transparent black like the cleared rest, so both are expected as
      // zero.
      const bool inner = x < 100 && y < 60 && !(x == 2 && y == 2);  // (2, 2) is black
      const uint8_t want[4] = {uint8_t(inner ? 200 : 0), uint8_t(inner ? y : 0), uint8_t(inner ? x : 0),
                               uint8_t(inner || (x == 2 && y == 2) ? 255 : 0)};
      // Every wrong texel is counted, but just the first four are printed.
      if (!std::equal(want, want + 4, t) && ++wrong < 5) ADD_FAILURE() << "texel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
  // 102 x 62 in tiles of 32 takes four across and two down, so more than four shows that both rows
  // of tiles were used.
  EXPECT_GT(uploader.UploadedTiles.load(), 4);
  bitmap.LeaveImageAccess();
}

TEST_F(BitmapUploadTest, ADXTPictureEndingAtThirtyIsClearedFromTwentyEight) {
  TKEL_Bitmap bitmap;
  PrepareFlatDXT5(bitmap, 28, 12, qRgba(250, 120, 10, 255));
  ASSERT_EQ(bitmap.Header().Width, 30);
  // The raw access supplies the decoded pixels for comparison, the nested one the tiles for the
  // upload; hence the two exits at the end.
  ASSERT_TRUE(bitmap.EnterImageAccess(0));
  std::vector<uint32_t> decoded;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 28; ++x) decoded.push_back(bitmap.GetPixel(x, y));
  ASSERT_TRUE(bitmap.EnterImageAccess(64));
  const TKEL_UploadTarget target = Texture(64, 32, D3DFMT_DXT5);
  ASSERT_NE(Uploader().UploadBitmapToTexture(target, bitmap, true, 0, 0, -1, 0, 0), 0);
  const std::vector<uint8_t> rgba = Read(target);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t* t = &rgba[(size_t(y) * 64 + x) * 4];
      // The texture is read back as R, G, B, A and put together in GetPixel's order.
      const uint32_t texel = uint32_t(t[3]) << 24 | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
      // The bottom clear starts at the block row of 14, i.e. 12.
      const uint32_t want = x < 28 && y < 12 ? decoded[size_t(y) * 28 + x] : 0;
      ASSERT_EQ(texel, want) << x << "," << y;
    }
  bitmap.LeaveImageAccess();
  bitmap.LeaveImageAccess();
}

// All levels from an offset near the picture's right edge: level 1 still holds the last
// column of the first mip level, from level 2 on the halved offset lies beyond the picture
// and the levels are zero; the upload succeeds.
TEST_F(BitmapUploadTest, LevelsBeyondThePictureFromAnOffsetAreZero) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(100, 60));  // 102 x 62: mips 51 x 31, 25 x 15, ...
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  ASSERT_TRUE(bitmap.EnterImageAccess(64));
  TKEL_UploadTarget target = Texture(64, 64, D3DFMT_A8R8G8B8);
  // 64 halves to 1 in six steps, which makes seven levels with the first.
  target.Levels = 7;
  glBindTexture(GL_TEXTURE_2D, target.Texture.Name);
  // Large enough for the full size, so it also serves the smaller levels; 255 marks texels the
  // upload must overwrite.
  const std::vector<uint8_t> full(64 * 64 * 4, 255);
  for (int l = 1; l < 7; ++l)
    glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, 64 >> l, 64 >> l, 0, GL_RGBA, GL_UNSIGNED_BYTE, full.data());
  // Column 100 becomes 50 in the first mip level, which is 51 wide, so one column remains. Halved
  // again it is 25, just past the next level's 25 columns.
  ASSERT_NE(Uploader().UploadBitmapToTexture(target, bitmap, true, 0, 0, -1, 100, 0, true), 0);
  glBindTexture(GL_TEXTURE_2D, target.Texture.Name);  // the upload leaves none bound
  // Texture level 1 is filled from the bitmap's mip level 0, because the bitmap counts its mips
  // without the full-size picture.
  const TKEL_TransferObject* mip0 = bitmap.GetMipTransferObject(0, 50, 0);
  ASSERT_NE(mip0, nullptr);
  for (int l = 1; l < 7; ++l) {
    const int w = 64 >> l;
    std::vector<uint8_t> rgba(size_t(w) * w * 4);
    glGetTexImage(GL_TEXTURE_2D, l, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* t = &rgba[(size_t(y) * w + x) * 4];
        uint32_t want = 0;
        if (l == 1 && x == 0 && y < 31) {  // mip level 0's column 50
          // Column and row are taken relative to the tile's origin, and the bytes lie as B, G, R,
          // A.
          const uint8_t* b = mip0->Bits.data() + size_t(y - mip0->Y) * mip0->LockedPitch + size_t(50 - mip0->X) * 4;
          want = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
        }
        const uint32_t got = uint32_t(t[3]) << 24 | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
        ASSERT_EQ(got, want) << "level " << l << " texel " << x << "," << y;
      }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  bitmap.LeaveImageAccess();
}

TEST_F(BitmapUploadTest, StoppingTheRendererMidUploadFailsTheUpload) {
  TKEL_BitmapProperties p;
  p.ImageFileName = Save(PrepPicture(100, 60));
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(p);
  ASSERT_TRUE(bitmap.EnterImageAccess(64));
  const TKEL_UploadTarget target = Texture(128, 64, D3DFMT_A8R8G8B8);
  int steps = 0;
  // Says yes three times: one goes to the call's own check and two let a tile through. The fourth
  // check refuses, and the upload returns 0.
  TKEL_TextureUploader uploader = Uploader([&] { return ++steps <= 3; });
  EXPECT_EQ(uploader.UploadBitmapToTexture(target, bitmap, true, 0, 0, -1, 1, 1), 0);
  EXPECT_EQ(uploader.UploadedTiles.load(), 2);  // the first check is the call's own
  const std::vector<uint8_t> rgba = Read(target);
  // The far corner lies outside the picture and still has its initial 255; a finished upload would
  // have cleared it to 0.
  EXPECT_EQ(rgba[(size_t(63) * 128 + 127) * 4], 255);  // never reached
  bitmap.LeaveImageAccess();
}

}  // namespace
