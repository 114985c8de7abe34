#include "renderer/KEL_Bitmap_Class.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "renderer/KEL_Renderer_Types.h"
#include "support/KilledSave.h"

namespace {

// A folder of this process's own (two runs of these tests at once wrote the same names),
// removed at exit.
std::filesystem::path Temp(const std::string& name) {
  static const struct TFolder {
    std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / ("orvel-bitmap-" + std::to_string(::getpid()));
    TFolder() { std::filesystem::create_directories(path); }
    ~TFolder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  return folder.path / name;
}

std::vector<std::vector<uint8_t>> LevelData(const TKEL_BitmapCacheHeader& h) {
  std::vector<std::vector<uint8_t>> levels;
  levels.emplace_back(static_cast<size_t>(h.Rows) * h.Pitch, uint8_t{7});
  for (int l = 0; l <= h.LastMipLevel; ++l) levels.emplace_back(static_cast<size_t>(h.MipDataSize[l]), uint8_t(l));
  return levels;
}

TEST(BitmapCacheLayout, LevelsOfPlainAndBlockFormats) {
  TKEL_BitmapCacheHeader h;
  ComputeCacheLayout(h, 642, 482, D3DFMT_A8R8G8B8);
  EXPECT_EQ(h.Pitch, 642 * 4);
  EXPECT_EQ(h.Rows, 482);
  EXPECT_EQ(h.TextureWidth, 642);

  // 514 x 514: 257, 128, ... 1, then a level of 0 without data.
  ComputeCacheLayout(h, 514, 514, D3DFMT_A8R8G8B8);
  ASSERT_EQ(h.LastMipLevel, 9);
  const int32_t sides[] = {257, 128, 64, 32, 16, 8, 4, 2, 1, 0};
  for (int l = 0; l <= 9; ++l) EXPECT_EQ(h.MipWidth[l], sides[l]) << l;
  EXPECT_EQ(h.MipDataSize[9], 0);
  EXPECT_EQ(h.MipFilePos[0], kBitmapCacheDataPosition + 514 * 514 * 4);
  EXPECT_EQ(h.MipFilePos[1], h.MipFilePos[0] + 257 * 257 * 4);

  // DXT5 in whole blocks: sides (w div 4) x 4 + 4, every level with pixels has rows.
  ComputeCacheLayout(h, 1026, 770, D3DFMT_DXT5);
  EXPECT_EQ(h.TextureWidth, 1028);
  EXPECT_EQ(h.TextureHeight, 772);
  EXPECT_EQ(h.Pitch, 4112);
  EXPECT_EQ(h.Rows, 193);
  ComputeCacheLayout(h, 6, 6, D3DFMT_DXT1);
  EXPECT_EQ(h.Pitch, 2 * 8);
  EXPECT_EQ(h.MipWidth[0], 3);
  EXPECT_EQ(h.MipRows[0], 1);
  EXPECT_EQ(h.MipPitch[0], 8);
}

TEST(BitmapCacheHeader, BytesAtTheirOffsets) {
  TKEL_BitmapCacheHeader h;
  ComputeCacheLayout(h, 642, 482, D3DFMT_A8R8G8B8);
  h.OriginalWidth = 640;
  h.OriginalAspect = 4.0 / 3.0;
  const auto b = h.ToBytes();
  ASSERT_EQ(b.size(), 728u);
  auto at = [&](int o) { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | b[o + 3] << 24; };
  EXPECT_EQ(at(0), 640);
  EXPECT_EQ(at(8), 642);
  EXPECT_EQ(at(12), 482);
  EXPECT_EQ(at(32), 642 * 4);
  EXPECT_EQ(at(36), 482);
  EXPECT_EQ(at(48), h.LastMipLevel);
  EXPECT_EQ(at(52), 321);   // MipWidth[0]
  EXPECT_EQ(at(136), 241);  // MipHeight[0]
  EXPECT_EQ(at(556), h.MipFilePos[0]);
  EXPECT_EQ(at(724), 21);   // the stored format
  const TKEL_BitmapCacheHeader back = TKEL_BitmapCacheHeader::FromBytes(b.data());
  EXPECT_EQ(back.OriginalAspect, 4.0 / 3.0);
  EXPECT_EQ(back.MipDataSize, h.MipDataSize);
}

// The writer killed at any moment: the cache file is the old picture or the new one.
TEST(BitmapCacheFile, AKilledWriteLeavesTheOldFileOrTheNew) {
  TKEL_BitmapCacheHeader headers[2];
  ComputeCacheLayout(headers[0], 258, 130, D3DFMT_A8R8G8B8);
  ComputeCacheLayout(headers[1], 514, 258, D3DFMT_A8R8G8B8);
  const auto path = Temp("MOX_CI_killed.raw");
  std::string written[2];
  for (int which = 0; which < 2; ++which) {
    ASSERT_TRUE(WriteBitmapCacheFile(path, headers[which], LevelData(headers[which])));
    std::ifstream in(path, std::ios::binary);
    written[which].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::mt19937 random = KilledSaveRandom();
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(KillASaveMidway([&](int which) { WriteBitmapCacheFile(path, headers[which], LevelData(headers[which])); },
                                random, 5000))
        << round;
    std::ifstream in(path, std::ios::binary);
    const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(found == written[0] || found == written[1]) << "round " << round << ": " << found.size() << " bytes";
  }
}

TEST(BitmapCacheFile, WrittenWholeOrNotAtAllAndCheckedOnOpen) {
  TKEL_BitmapCacheHeader h;
  ComputeCacheLayout(h, 34, 18, D3DFMT_A8R8G8B8);
  const auto path = Temp("MOX_CI_test.raw");
  ASSERT_TRUE(WriteBitmapCacheFile(path, h, LevelData(h)));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
  TKEL_BitmapCacheHeader opened;
  ASSERT_TRUE(OpenBitmapCacheFile(path, D3DFMT_A8R8G8B8, opened));
  EXPECT_EQ(opened.Width, 34);
  // Prepared for another format, or of unknown format: prepare again.
  EXPECT_FALSE(OpenBitmapCacheFile(path, D3DFMT_DXT5, opened));
  TKEL_BitmapCacheHeader unknown = h;
  unknown.StoredFormat = 0;
  const auto old = Temp("MOX_CI_unknown.raw");
  ASSERT_TRUE(WriteBitmapCacheFile(old, unknown, LevelData(h)));
  EXPECT_FALSE(OpenBitmapCacheFile(old, D3DFMT_A8R8G8B8, opened));

  // Cut short: refused.
  const auto size = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, size - 1);
  EXPECT_FALSE(OpenBitmapCacheFile(path, D3DFMT_A8R8G8B8, opened));
  // Another version string (case does not count).
  ASSERT_TRUE(WriteBitmapCacheFile(path, h, LevelData(h)));
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write("kel-bitmap cachefile version 1.108", 34);
  }
  EXPECT_TRUE(OpenBitmapCacheFile(path, D3DFMT_A8R8G8B8, opened));
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4 + 33);
    f.write("7", 1);
  }
  EXPECT_FALSE(OpenBitmapCacheFile(path, D3DFMT_A8R8G8B8, opened));
  // A header whose levels do not follow from its size.
  TKEL_BitmapCacheHeader bent = h;
  bent.MipFilePos[2] += 4;
  ASSERT_TRUE(WriteBitmapCacheFile(path, bent, LevelData(h)));
  EXPECT_FALSE(OpenBitmapCacheFile(path, D3DFMT_A8R8G8B8, opened));
}

TEST(BitmapProperties, NamesIgnoreCaseOtherFieldsCount) {
  TKEL_BitmapProperties a, b;
  a.ImageFileName = "/show/Pictures/Logo.PNG";
  b.ImageFileName = "/show/pictures/logo.png";
  EXPECT_TRUE(SameBitmapProperties(a, b));
  b.MapKind = 1;
  EXPECT_FALSE(SameBitmapProperties(a, b));
  EXPECT_STREQ(BitmapMapKindNames[12], "Color-map: RGB without Alpha");
}

TEST(BitmapFitRect, CentredOrFittedToTheAspect) {
  struct TCase {
    int32_t iw, ih, bw, bh, border;
    TRect expected;
  };
  const std::vector<TCase> cases = {
      {64, 32, 128, 128, 0, {32, 48, 96, 80}},
      {64, 32, 128, 128, 2, {30, 46, 98, 82}},
      {642, 482, 128, 128, 0, {0, 16, 128, 112}},
      {482, 642, 128, 128, 0, {16, 0, 112, 128}},
      {200, 200, 128, 128, 0, {0, 0, 128, 128}},
  };
  for (const TCase& c : cases) {
    TRect r;
    FitRect(r, c.iw, c.ih, c.bw, c.bh, c.border);
    EXPECT_EQ(r, c.expected) << c.iw << "x" << c.ih;
  }
}

// A level of 1030 x 1030 in tiles of at most 1024: one of 4 MB (a mapping of its own) and
// three small ones, every byte zero before the rows are read in.
TEST(BitmapTiles, LargeAndSmallTilesStartZeroed) {
  TKEL_TransferObjectArray tiles;
  LayoutTransferObjects(tiles, 1030, 1030, D3DFMT_A8R8G8B8, 1024);
  ASSERT_EQ(tiles.Count, 4);
  EXPECT_EQ(tiles.Items[0].Bits.size(), size_t{4} << 20);
  EXPECT_EQ(tiles.Items[1].Bits.size(), size_t{8} * 4 * 1024);
  for (const TKEL_TransferObject& t : tiles.Items)
    EXPECT_TRUE(std::all_of(t.Bits.data(), t.Bits.data() + t.Bits.size(), [](uint8_t b) { return b == 0; }));
  tiles.Items[0].Bits.data()[0] = 1;
  LayoutTransferObjects(tiles, 1030, 1030, D3DFMT_A8R8G8B8, 1024);  // the old ones freed, new ones zero
  EXPECT_EQ(tiles.Items[0].Bits[0], 0);
}

// One pixel R 192, G 64, B 128, A 127 stored in each format of luminance and bump maps
// (U from red, V from green, 128 meaning 0; luminance of bump maps from blue) and read back
// as B, G, R, A, channels the format lacks full.
TEST(BitmapStoredFormats, LuminanceAndBumpPixelsStoreAndReadBack) {
  struct Row {
    uint32_t format;
    std::vector<uint8_t> stored, bgra;
  };
  const Row rows[] = {
      {D3DFMT_L8, {95}, {95, 95, 95, 255}},
      {D3DFMT_V8U8, {0x40, 0xC0}, {255, 64, 192, 255}},
      {D3DFMT_X8L8V8U8, {0x40, 0xC0, 128, 0}, {128, 64, 192, 255}},
      {D3DFMT_L6V5U5, {0x08, 0x83}, {129, 64, 192, 255}},  // L 32, V 24 (-8), U 8
  };
  QImage pixel(1, 1, QImage::Format_ARGB32);
  pixel.setPixel(0, 0, qRgba(192, 64, 128, 127));
  for (const Row& r : rows) {
    ASSERT_TRUE(IsFormatConvertible(r.format)) << r.format;
    std::vector<uint8_t> stored, bgra;
    ASSERT_TRUE(EncodeLevelFromBGRA(pixel, r.format, stored));
    EXPECT_EQ(stored, r.stored) << r.format;
    ASSERT_TRUE(DecodeLevelToBGRA(stored.data(), 1, 1, static_cast<int32_t>(stored.size()), r.format, bgra));
    EXPECT_EQ(bgra, r.bgra) << r.format;
  }
  EXPECT_FALSE(IsFormatConvertible(D3DFMT_A16B16G16R16));
}

}  // namespace
