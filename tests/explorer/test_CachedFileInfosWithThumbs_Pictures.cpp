// Thumbnails of the file-information cache: made from real picture files, kept as JPEG
// files in the cache folder and as slots of the three image lists.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/ThumbJpeg.h"
#include "explorer/ThumbnailCacheFixture.h"
#include "support/KilledSave.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class ThumbPictureTest : public ::testing::Test {
 protected:
  TCachedFileInfosWithThumbsManager& Open(int maxImages = kImageListMaxCount) { return cacheEnv_.Open(maxImages); }
  // A picture of one colour, written in the format of its extension.
  std::string Picture(const std::string& name, int width, int height, QColor color) {
    const fs::path p = env_.Dir("media") / name;
    fs::create_directories(p.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // QImage::save picks the format from the file extension. EXPECT is used because ASSERT needs a
    // function that returns void. Calling Picture again with the same name replaces the file,
    // which is how a test changes a source.
    EXPECT_TRUE(image.save(QString::fromStdString(p.string())));
    return p.string();
  }
  std::string Plain(const std::string& name, const std::string& content = "data") {
    const fs::path p = env_.Dir("media") / name;
    fs::create_directories(p.parent_path());
    WriteAll(p, content);
    return p.string();
  }
  // Makes the entry when the cache has none. The entry belongs to the cache, so the reference ends
  // with DeleteEntry or the next Open.
  TCachedFileInfosWithThumb& Entry(const std::string& file) {
    TCachedFileInfosWithThumb* e = cache_->GetThumbEntry(file, true);
    EXPECT_NE(e, nullptr) << file;
    return *e;
  }
  // The pixel of image list 128 at (x, y) of the entry's slot.
  QColor SlotPixel(const TCachedFileInfosWithThumb& e, int x, int y) {
    // Needs an entry that holds a slot; before its first refresh ImageIndex is -1.
    return cache_->ImageList128().Image(e.ImageIndex).pixelColor(x, y);
  }

  TThumbnailCacheEnvironment cacheEnv_;
  TTempEnvironment& env_ = cacheEnv_.env;
  // A reference to the owning pointer, not to the cache, so Entry and SlotPixel follow when a test
  // opens again or puts in a cache of its own.
  std::unique_ptr<TCachedFileInfosWithThumbsManager>& cache_ = cacheEnv_.cache;
};

// JPEG is lossy, so colours are compared with a tolerance: each channel may differ by up to 23.
bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

// The box is 128 x 128. A larger picture is scaled to fit: 1920 x 1080 becomes 128 wide and 1080 *
// 128 / 1920 = 72 high, and (128 - 72) / 2 = 28 puts it in rows 28 to 100. A smaller one is
// centred but never enlarged: 64 x 48 starts at (128 - 64) / 2 = 32 and (128 - 48) / 2 = 40.
TEST(FitThumbRectTest, PicturesLieCentredOrFittedInTheBox) {
  struct {
    int Width, Height;
    TRect Expected;
  } const cases[] = {
      {64, 48, {32, 40, 96, 88}},    {1920, 1080, {0, 28, 128, 100}}, {1080, 1920, {28, 0, 100, 128}},
      {200, 200, {0, 0, 128, 128}},  {128, 64, {0, 32, 128, 96}},     {300, 0, {0, 0, 128, 128}},
      {127, 127, {0, 0, 127, 127}},  {32, 32, {48, 48, 80, 80}},
  };
  // Two edge cases: a height of 0 gives the whole box instead of a division by zero, and for 127 x
  // 127 the margin of half a pixel is rounded down to 0.
  for (const auto& c : cases) EXPECT_EQ(FitThumbRect(c.Width, c.Height), c.Expected) << c.Width << "x" << c.Height;
}

TEST_F(ThumbPictureTest, APictureGetsItsFactsItsJpegAndASlotInEveryList) {
  TCachedFileInfosWithThumbsManager& cache = Open();
  const std::string file = Picture("Wide.png", 1920, 1080, Qt::red);
  TCachedFileInfosWithThumb& e = Entry(file);
  EXPECT_EQ(e.ImageIndex, -1);
  // The result tells whether the thumbnail was made anew, not whether the entry has one: a picture
  // taken from its cached JPEG gives false and still gets a slot. The second argument forces the
  // work even when nothing changed.
  EXPECT_TRUE(cache.RefreshThumbnail(&e, false));

  EXPECT_TRUE(e.KnownFileType);
  EXPECT_EQ(e.Type, 1);
  EXPECT_EQ(e.Width, 1920);
  EXPECT_EQ(e.Height, 1080);
  EXPECT_EQ(e.BitDepth, 24);
  EXPECT_EQ(e.GetDescription(), "1920x1080");
  EXPECT_EQ(e.ThumbRect, (TRect{0, 28, 128, 100}));
  EXPECT_EQ(e.GetNameOrExtension(), file);

  ASSERT_EQ(e.ImageIndex, 0);
  // An entry has a single ImageIndex for the three lists, so they have to grow together.
  for (const TKELImageListRGB8* list : {&cache.ImageList128(), &cache.ImageList32(), &cache.ImageList16()})
    EXPECT_EQ(list->Count(), 1) << list->Size();
  EXPECT_TRUE(Near(SlotPixel(e, 64, 64), Qt::red));
  // Row 5 lies above the picture, whose box starts at row 28, and shows the fill colour of the
  // slot.
  EXPECT_TRUE(Near(SlotPixel(e, 64, 5), QColor(0xEE82EE))) << "outside the picture's box";

  // The cache file: prefix, flattened source name, ".jpg"; a 128 x 128 JPEG of the box.
  EXPECT_EQ(e.GetCachedFileName().rfind("MOX_CT_", 0), 0u) << e.GetCachedFileName();
  EXPECT_EQ(fs::path(e.GetCachedFileName()).extension(), ".jpg");
  QImage jpeg(QString::fromStdString(e.GetCachedFilePath()), "JPEG");
  ASSERT_FALSE(jpeg.isNull()) << e.GetCachedFilePath();
  EXPECT_EQ(jpeg.size(), QSize(128, 128));
  EXPECT_TRUE(Near(jpeg.pixelColor(64, 64), Qt::red));

  // Drawing keeps what lies under the box outside the picture.
  QImage canvas(200, 200, QImage::Format_RGB32);
  // Once at the size of the slot and once at half of it. The second row of the target lies above
  // the picture in both, as its box starts at row 28 or, halved, at row 14.
  for (const QRect& rect : {QRect(10, 10, 128, 128), QRect(0, 0, 64, 64)}) {
    canvas.fill(Qt::blue);
    ASSERT_TRUE(e.DrawThumbnail(canvas, rect, idsNormal, QColor(), QColor()));
    EXPECT_TRUE(Near(canvas.pixelColor(rect.center()), Qt::red));
    EXPECT_TRUE(Near(canvas.pixelColor(rect.center().x(), rect.top() + 1), Qt::blue));
  }
}

TEST_F(ThumbPictureTest, FilesThatAreNoPictureShowTheirPremadePictureOrTheirIcon) {
  TCachedFileInfosWithThumbsManager& cache = Open();
  const std::string withJpg = Plain("clip.avi", "not decoded");
  Picture("MOX thumbnails/clip.avi.jpg", 64, 48, Qt::green);
  const std::string withBmp = Plain("Other/clip.avi");
  Picture("Other/MOX thumbnails/clip.avi.bmp", 300, 100, Qt::yellow);
  const std::string bare = Plain("Plain/show.wav");
  struct {
    std::string File;
    int Width, Height, BitDepth;
    TRect Box;
    QColor Centre;
  } const cases[] = {
      {withJpg, 64, 48, PremadeThumbnailBitDepth, {32, 40, 96, 88}, Qt::green},
      {withBmp, 300, 100, PremadeThumbnailBitDepth, {0, 42, 128, 86}, Qt::yellow},
      {bare, 32, 32, 0, {48, 48, 80, 80}, Qt::white},  // the page icon, centred
  };
  // BitDepth tells the sources apart: PremadeThumbnailBitDepth for a ready-made picture, 0 for the
  // icon. The icon is 32 x 32 and so lies at (128 - 32) / 2 = 48 up to 80.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TCachedFileInfosWithThumb& e = Entry(c.File);
    ASSERT_TRUE(cache.RefreshThumbnail(&e, false));
    EXPECT_EQ(e.Type, 1);
    EXPECT_EQ(e.Width, c.Width);
    EXPECT_EQ(e.Height, c.Height);
    EXPECT_EQ(e.BitDepth, c.BitDepth);
    EXPECT_EQ(e.ThumbRect, c.Box);
    EXPECT_TRUE(e.KnownFileType) << "video and wave files are in the program's table";
    // The description is the type told by the name, not the picture's size.
    EXPECT_NE(e.GetDescription(), "Unknown filetype");
    EXPECT_FALSE(e.GetDescription().empty());
    EXPECT_NE(e.GetDescription(), std::to_string(c.Width) + "x" + std::to_string(c.Height));
    ASSERT_GE(e.ImageIndex, 0);
    EXPECT_TRUE(Near(SlotPixel(e, 64, 64), c.Centre));
  }
}

TEST_F(ThumbPictureTest, AnUnreadablePictureIsBlackAndKeepsItsFactsAGoneSourceGetsNone) {
  TCachedFileInfosWithThumbsManager& cache = Open();
  const std::string file = Picture("photo.png", 64, 48, Qt::red);
  TCachedFileInfosWithThumb& e = Entry(file);
  ASSERT_TRUE(cache.RefreshThumbnail(&e, false));
  WriteAll(file, "no longer a picture, and of another size");
  // True although nothing could be decoded: the black picture counts as a new thumbnail. Width and
  // description stay those of the last readable picture, 64 x 48.
  EXPECT_TRUE(cache.RefreshThumbnail(&e, false));
  EXPECT_EQ(e.Width, 64);
  EXPECT_EQ(e.GetDescription(), "64x48");
  EXPECT_TRUE(Near(SlotPixel(e, 64, 64), Qt::black));

  fs::remove(file);
  // Even a forced refresh gives false when the source is gone.
  EXPECT_FALSE(cache.RefreshThumbnail(&e, true));
  EXPECT_FALSE(e.SourceExists());
  EXPECT_TRUE(cache.HoldsEntry(&e)) << "the entry stays";

  // An entry freed while its refresh was on its way is left alone.
  TCachedFileInfosWithThumb* gone = &Entry(Picture("gone.png", 8, 8, Qt::red));
  cache.DeleteEntry(gone, -1);
  // From here on the pointer is only an address to look up among the entries. The three calls must
  // not read through it, since the entry no longer exists.
  EXPECT_FALSE(cache.HoldsEntry(gone));
  EXPECT_FALSE(cache.RefreshThumbnail(gone, true));
  EXPECT_FALSE(cache.PictureSourceChanged(gone));
}

TEST_F(ThumbPictureTest, AfterAStartTheCachedJpegStandsInUntilTheSourceChanges) {
  const std::string file = Picture("photo.jpg", 640, 480, Qt::red);
  std::string jpegPath;
  {
    TCachedFileInfosWithThumbsManager& cache = Open();
    TCachedFileInfosWithThumb& e = Entry(file);
    ASSERT_TRUE(cache.RefreshThumbnail(&e, false));
    // Copied because the entry ends with its cache at the next Open, while the path is needed to
    // the end of the test.
    jpegPath = e.GetCachedFilePath();
    // Unchanged and in the lists: only touched, the cache file is not written again.
    fs::remove(jpegPath);
    const int accesses = e.GetAccessCount();
    // With the JPEG deleted beforehand, its continued absence proves that an unforced refresh of
    // an unchanged picture writes nothing; only the access count moves.
    EXPECT_FALSE(cache.RefreshThumbnail(&e, false));
    EXPECT_FALSE(fs::exists(jpegPath));
    EXPECT_EQ(e.GetAccessCount(), accesses + 1);
    ASSERT_TRUE(cache.RefreshThumbnail(&e, true));
    ASSERT_TRUE(fs::exists(jpegPath));
    // The next cache knows the file from this index: it is asked for the entry without permission
    // to make one.
    cache.SaveIndex();
  }
  // A green cache file in place of the red one shows which of the two the next start reads.
  QImage green(128, 128, QImage::Format_RGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(QString::fromStdString(jpegPath), "JPEG"));
  TCachedFileInfosWithThumbsManager& cache = Open();
  TCachedFileInfosWithThumb* e = cache.GetThumbEntry(file, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ImageIndex, -1);
  EXPECT_EQ(e->Width, 640);
  // False because the source was not decoded, yet the slot is filled, and with green: the picture
  // came from the cache file.
  EXPECT_FALSE(cache.RefreshThumbnail(e, false));
  ASSERT_GE(e->ImageIndex, 0);
  EXPECT_TRUE(Near(SlotPixel(*e, 64, 64), Qt::green));

  // A changed source is decoded again and its cache file rewritten.
  Picture("photo.jpg", 320, 320, Qt::blue);
  // Not forced: the refresh has to notice by itself that the source was replaced.
  EXPECT_TRUE(cache.RefreshThumbnail(e, false));
  EXPECT_EQ(e->Width, 320);
  EXPECT_TRUE(Near(SlotPixel(*e, 64, 64), Qt::blue));
  EXPECT_TRUE(Near(QImage(QString::fromStdString(jpegPath)).pixelColor(64, 64), Qt::blue));
  // A cache file gone after a start: made again from the source.
  cache.SaveIndex();
  // The index just saved already holds the facts of the blue source, so the deleted JPEG is the
  // only reason left for the refresh to return true.
  fs::remove(jpegPath);
  TCachedFileInfosWithThumbsManager& again = Open();
  TCachedFileInfosWithThumb* f = again.GetThumbEntry(file, false);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(again.RefreshThumbnail(f, false));
  EXPECT_TRUE(fs::exists(jpegPath));
  // A torn cache file (its second half missing, green in front) is not taken as a picture:
  // made again from the blue source.
  again.SaveIndex();
  const std::string whole = EncodeThumbJpeg(green);
  WriteAll(jpegPath, whole.substr(0, whole.size() / 2));
  QImage torn;
  // JPEG decoders often fill in the rest of a truncated file and still deliver an image, so
  // ReadThumbJpeg has to reject it explicitly. Otherwise the slot below would show green.
  EXPECT_FALSE(ReadThumbJpeg(jpegPath, torn));
  TCachedFileInfosWithThumbsManager& third = Open();
  TCachedFileInfosWithThumb* g = third.GetThumbEntry(file, false);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(third.RefreshThumbnail(g, false));
  EXPECT_TRUE(Near(SlotPixel(*g, 64, 64), Qt::blue));
  // The refresh also replaced the torn file on disk, not only the slot in memory.
  ASSERT_TRUE(ReadThumbJpeg(jpegPath, torn));
  EXPECT_TRUE(Near(torn.pixelColor(64, 64), Qt::blue));
}

// The thumbnail's writer killed mid-save leaves the old picture or the new one.
TEST_F(ThumbPictureTest, AKilledThumbnailWriteLeavesTheOldPictureOrTheNew) {
  const std::string path = (cacheEnv_.cacheFolder / "MOX_CT_killed.jpg").string();
  QImage pictures[2] = {QImage(128, 128, QImage::Format_RGB888), QImage(128, 128, QImage::Format_RGB888)};
  pictures[0].fill(Qt::red);
  // A pattern that changes from pixel to pixel compresses far worse than the plain red picture, so
  // the two files differ in length as well as in content.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) pictures[1].setPixelColor(x, y, QColor((x * 37) & 255, (y * 91) & 255, (x ^ y) & 255));
  // Encoded in advance to compare whole files: WriteThumbJpeg has to write exactly the bytes that
  // EncodeThumbJpeg gives for the same picture.
  const std::string bytes[2] = {EncodeThumbJpeg(pictures[0]), EncodeThumbJpeg(pictures[1])};
  ASSERT_NE(bytes[0], bytes[1]);
  // One generator serves all the rounds, so its state moves on from one to the next.
  std::mt19937 random = KilledSaveRandom();
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(KillASaveMidway([&](int which) { WriteThumbJpeg(pictures[which], path); }, random)) << round;
    const std::string found = ReadAll(path);
    // The file must equal one of the two encodings byte for byte; a prefix or a mixture of both
    // fails.
    EXPECT_TRUE(found == bytes[0] || found == bytes[1]) << "round " << round << ": " << found.size() << " bytes";
    QImage read;
    EXPECT_TRUE(ReadThumbJpeg(path, read)) << round;
  }
}

TEST_F(ThumbPictureTest, AFullImageListIsEmptiedAndStartedAgain) {
  TCachedFileInfosWithThumbsManager& cache = Open(2);
  TCachedFileInfosWithThumb* entries[3];
  for (int i = 0; i < 3; ++i) {
    entries[i] = &Entry(Picture("p" + std::to_string(i) + ".png", 10, 10, Qt::red));
    ASSERT_TRUE(cache.RefreshThumbnail(entries[i], false));
  }
  // With room for 2, the first two entries take slots 0 and 1. The third finds the lists full, so
  // they are emptied, both earlier entries fall back to -1 and the third starts again at slot 0.
  EXPECT_EQ(entries[0]->ImageIndex, -1);
  EXPECT_EQ(entries[1]->ImageIndex, -1);
  EXPECT_EQ(entries[2]->ImageIndex, 0);
  EXPECT_EQ(cache.ImageList128().Count(), 1);
  EXPECT_EQ(cache.ImageList16().Count(), 1);
  // A slot lost is taken again on the next refresh, from the cache file.
  EXPECT_FALSE(cache.RefreshThumbnail(entries[0], false));
  // The lists held one picture after the restart, so the entry gets slot 1 and not its old slot 0.
  EXPECT_EQ(entries[0]->ImageIndex, 1);
}

}  // namespace

namespace {

// A cache whose decode can be held, or can call a refresh from inside the running one.
struct TGatedCache : TCachedFileInfosWithThumbsManager {
  TGatedCache() : TCachedFileInfosWithThumbsManager("CachedFiles", "MOX_CT_", kImageListMaxCount) {}
  // Runs on the thread that refreshes. It reports that a decode has begun and then blocks while
  // held is set, which lets a test keep a refresh running for as long as it needs.
  TThumbSource DecodeThumbSource(const std::string& name) override {
    // Called before the lock is taken. The nested refresh must return without decoding: reenter is
    // still set, so a decode inside it would call itself without end.
    if (reenter) nested = RefreshThumbnail(reenter, true) ? 1 : 0;
    {
      std::unique_lock<std::mutex> guard(lock);
      ++decodes;
      changed.notify_all();
      // Waiting gives up the mutex, so the test can meanwhile read decodes and clear held.
      changed.wait(guard, [&] { return !held; });
    }
    return TCachedFileInfosWithThumbsManager::DecodeThumbSource(name);
  }
  // Guards held and decodes while refreshes run on other threads.
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  int decodes = 0;
  TCachedFileInfosWithThumb* reenter = nullptr;
  // -1 until a nested refresh has run, then its result as 0 or 1.
  int nested = -1;
};

TEST_F(ThumbPictureTest, ConcurrentRefreshesWaitForTheRunningOneAReentrantCallGetsFalse) {
  auto owned = std::make_unique<TGatedCache>();
  // Taken before the move because cache_ only knows the base class, while the test needs the
  // gate's members. The fixture owns the cache from then on.
  TGatedCache& cache = *owned;
  cache_ = std::move(owned);
  // Open is bypassed here, so the index has to be loaded by hand.
  cache.LoadIndex();
  TCachedFileInfosWithThumb& e = Entry(Picture("shared.png", 30, 20, Qt::green));

  // Set without the lock, which is fine only because no other thread runs yet.
  cache.held = true;
  bool first = false, second = false;
  std::thread a([&] { first = cache.RefreshThumbnail(&e, true); });
  {
    std::unique_lock<std::mutex> guard(cache.lock);
    // Wait until the first refresh is inside its decode, so that the second one starts while it is
    // running.
    cache.changed.wait(guard, [&] { return cache.decodes == 1; });
  }
  std::thread b([&] { second = cache.RefreshThumbnail(&e, true); });
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    EXPECT_EQ(cache.decodes, 1) << "the second refresh waits for the first";
    // Changed under the lock so that the waiting decode cannot miss it between testing its
    // condition and going to sleep. The lock is released before the notification.
    cache.held = false;
  }
  cache.changed.notify_all();
  a.join();
  b.join();
  // Both flags are plain bools written by the threads; they may be read only after the joins.
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  // The second refresh was forced as well, so after its wait it decodes for itself instead of
  // sharing the first one's result.
  EXPECT_EQ(cache.decodes, 2);
  EXPECT_GE(e.ImageIndex, 0);
  EXPECT_EQ(e.Width, 30);

  cache.reenter = &e;
  // The inner call asks for the entry this same thread is refreshing. Waiting there would never
  // end, so it gets false at once and the outer refresh still completes.
  EXPECT_TRUE(cache.RefreshThumbnail(&e, true));
  EXPECT_EQ(cache.nested, 0);
}

}  // namespace
