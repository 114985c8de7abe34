/*
 * Runs a wave file object against real files on disk: the header of new files, refused formats,
 * reads and writes at the edges of the data chunk, and the peak cache kept beside the sound. A
 * test builds its file with WriteWave or from raw bytes, opens it through the manager, acts on it
 * and then compares frames, file bytes or cache records. File bytes are compared after Close. Many
 * expected numbers rest on Ramp, whose left sample equals the frame number and whose right sample
 * is its negative, so a value tells which frame was read.
 */
#include "audio/WaveDatei.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/AudioTestSupport.h"

using namespace audiotest;

namespace {

class WaveDateiTest : public ::testing::Test {
 protected:
  TAudioTestFolder folder;
  // Declared after the folder, so it is destroyed first, while the folder object still exists.
  TGlobalWaveDateiManager manager;

  // Returns the object whether or not the open succeeded; the refusal tests need it closed. The
  // tests never delete the pointer they get here.
  TWaveDatei* OpenFile(const fs::path& file) {
    auto* w = static_cast<TWaveDatei*>(manager.CreateItem());
    w->Open(file.string());
    return w;
  }
  // The third argument of ReadFrames is the buffer size in bytes, hence two per sample. The vector
  // is cut to the frames really read, so a short read shows as a smaller size: 10 stereo frames
  // give 20 samples.
  static std::vector<int16_t> Read(TWaveDatei& w, int32_t from, int32_t frames) {
    std::vector<int16_t> out(size_t(frames) * w.GetChannels());
    const int32_t got = w.ReadFrames(from, frames, int32_t(out.size() * 2), out.data());
    out.resize(size_t(got) * w.GetChannels());
    return out;
  }
  // A cache file is a plain row of 8-byte records, so record 2 starts at byte 16. If the file is
  // too short for the index, the default record comes back instead of a read past the end.
  static TWavePeakRecord CacheRecord(const std::string& cacheFile, int index) {
    const std::string bytes = ReadAll(cacheFile);
    TWavePeakRecord r;
    if (bytes.size() >= size_t(index + 1) * 8) std::memcpy(&r, bytes.data() + index * 8, 8);
    return r;
  }
};

TEST_F(WaveDateiTest, NewFilesHaveTheSystemsLayout) {
  // The expected sizes are a 46-byte header plus 200 frames: 200 x 2 = 400 bytes in mono and 200 x
  // 4 = 800 in stereo.
  struct {
    int channels;
    size_t size;
    uint32_t dataSize;
  } cases[] = {{1, 446, 400}, {2, 846, 800}};
  for (const auto& c : cases) {
    const fs::path file = folder.File("new" + std::to_string(c.channels) + ".wav");
    TWaveDatei w(&manager);
    ASSERT_TRUE(w.CreateNewFile(file.string(), c.channels, false, 44100));
    EXPECT_EQ(w.GetSampleCount(), 200);
    w.Close();
    const std::string bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(Get32(bytes, 4), c.size - 8);
    // The format chunk has an 18-byte body here, so the data chunk starts at 12 + 8 + 18 = 38 and
    // its size field stands at 42. Files from WriteWave have 16 bytes there and keep that size at
    // 40.
    EXPECT_EQ(Get32(bytes, 16), 18u);
    EXPECT_EQ(bytes.substr(38, 4), "data");
    EXPECT_EQ(Get32(bytes, 42), c.dataSize);
    // No overwrite without being asked; no file of 0 channels without the dialog.
    EXPECT_FALSE(w.CreateNewFile(file.string(), c.channels, false, 44100));
    EXPECT_FALSE(w.CreateNewFile(folder.File("zero.wav").string(), 0, true, 44100));
  }
}

// Two kinds of refusal are told apart: a readable wave file in an unusable format gives exactly
// one box, while something that is no usable wave file at all is refused silently. In both kinds
// the object stays closed.
TEST_F(WaveDateiTest, RefusedFormatsStayClosedWithABox) {
  struct {
    const char* name;
    uint16_t tag, channels, bits;
    const char* message;  // empty: refused without a box
  } cases[] = {
      {"24bit.wav", 1, 2, 24, "Only 16bit wave files in PCM format can be used."},
      {"adpcm.wav", 2, 2, 16, "Only 16bit wave files in PCM format can be used."},
      {"six.wav", 1, 6, 16, "Only mono and stereo wave files can be used (this file has 6 channels at 44100 Hz)."},
      {"none.wav", 1, 0, 16, "Only mono and stereo wave files can be used (this file has 0 channels at 44100 Hz)."},
  };
  for (const auto& c : cases) {
    TWaveContent content;
    content.formatTag = c.tag;
    content.channels = c.channels;
    content.bits = c.bits;
    content.samples = Ramp(60, 2);
    // Cleared in each round, so that the count of one below belongs to this file alone.
    folder.dialogs.messages.clear();
    TWaveDatei* w = OpenFile(WriteWave(folder.File(c.name), content));
    EXPECT_FALSE(w->IsOpen()) << c.name;
    EXPECT_EQ(w->GetFileName(), "") << c.name;
    ASSERT_EQ(folder.dialogs.messages.size(), 1u) << c.name;
    EXPECT_EQ(folder.dialogs.messages[0], std::string("Wrong WAVE-format|") + c.message);
  }
  // Not a wave file at all, or no data chunk: closed, no box.
  folder.dialogs.messages.clear();
  WriteAll(folder.File("text.wav"), "RIFF\x04\0\0\0TEXT");
  EXPECT_FALSE(OpenFile(folder.File("text.wav"))->IsOpen());
  std::string noData = "RIFF";
  // The RIFF size counts what follows it: 4 bytes for WAVE, 8 for the chunk header and 16 for the
  // format body. The format itself is plain 16-bit mono PCM, which leaves the missing data chunk
  // as the reason for the refusal.
  Put32(noData, 4 + 8 + 16);
  noData += "WAVEfmt ";
  Put32(noData, 16);
  Put16(noData, 1), Put16(noData, 1), Put32(noData, 44100), Put32(noData, 88200), Put16(noData, 2), Put16(noData, 16);
  WriteAll(folder.File("nodata.wav"), noData);
  EXPECT_FALSE(OpenFile(folder.File("nodata.wav"))->IsOpen());
  EXPECT_FALSE(OpenFile(WriteWave(folder.File("ramp.txt"), TWaveContent{}))->IsOpen());
  EXPECT_TRUE(folder.dialogs.messages.empty());
}

TEST_F(WaveDateiTest, AListChunkAfterTheDataSurvivesReadsAndAGrowingWrite) {
  TWaveContent content;
  content.samples = Ramp(1000, 2);
  // The explicit length of 18 is needed because the text holds zero bytes; without it the string
  // would end after the \x06.
  const std::string list = Chunk("LIST", std::string("INFOINAM\x06\0\0\0Title\0", 18));
  content.chunksAfterData = list;
  const fs::path file = WriteWave(folder.File("list.wav"), content);
  TWaveDatei* w = OpenFile(file);
  ASSERT_TRUE(w->IsOpen());
  EXPECT_EQ(w->GetSampleCount(), 1000);
  // Reads end at the data chunk: the LIST bytes are never samples.
  EXPECT_EQ(Read(*w, 990, 100).size(), 20u);
  EXPECT_EQ(Read(*w, 1000, 10).size(), 0u);

  std::vector<int16_t> more = Ramp(500, 2);
  // The write overlaps the last 100 frames and adds 400, so the file ends at 900 + 500 = 1400 and
  // the LIST chunk has to move back by 1600 bytes.
  EXPECT_EQ(w->WriteFrames(900, 500, int32_t(more.size() * 2), more.data()), 500);
  EXPECT_EQ(w->GetSampleCount(), 1400);
  // Frame 899 is the last old one; frame 900 is the first of the new ramp, which starts again at
  // 0.
  EXPECT_EQ(Read(*w, 899, 2), (std::vector<int16_t>{899, -899, 0, 0}));
  w->Close();

  const std::string bytes = ReadAll(file);
  const size_t dataAt = 44;
  EXPECT_EQ(Get32(bytes, 40), 1400u * 4);
  EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(dataAt + 1400 * 4), list);
  // And the file opens again with the same frames.
  TWaveDatei* again = OpenFile(file);
  EXPECT_EQ(again->GetSampleCount(), 1400);
}

TEST_F(WaveDateiTest, AFileThatIsOnlyPlayedStaysByteForByte) {
  // Sizes a writer would correct: a tag after the RIFF chunk, a data size past the end.
  TWaveContent content;
  content.samples = Ramp(800, 2);
  // The extra chunk lies outside the size the RIFF header states, as it is appended to finished
  // bytes.
  std::string tagged = WaveBytes(content) + Chunk("id3 ", "TAG-after-the-RIFF");
  std::string cut = WaveBytes(content);
  // Takes 40 bytes, or 10 stereo frames, off the end while the header still states the full size.
  cut.resize(cut.size() - 40);
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"tagged.wav", tagged}, {"cut.wav", cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.File(c.name);
    WriteAll(file, c.bytes);
    TWaveDatei* w = OpenFile(file);
    ASSERT_TRUE(w->IsOpen());
    EXPECT_FALSE(Read(*w, 0, 800).empty());
    w->GetSampleCount();
    w->Close();
    EXPECT_EQ(ReadAll(file), c.bytes);
  }
  // Its own writes are no change from outside: a recording is never reopened under it.
  TWaveDatei* w = OpenFile(folder.File("tagged.wav"));
  std::vector<int16_t> more = Ramp(300, 2);
  // Frames 700 to 999 are written into a file of 800, so the write both overwrites and grows it
  // before the check for an outside change.
  ASSERT_EQ(w->WriteFrames(700, 300, int32_t(more.size() * 2), more.data()), 300);
  EXPECT_FALSE(w->ReloadIfChanged());
  EXPECT_EQ(w->GetSampleCount(), 1000);
}

TEST_F(WaveDateiTest, AWritePastTheEndLeavesSilenceBetween) {
  TWaveContent content;
  content.channels = 1;
  content.samples = Ramp(100, 1);
  // This chunk lies right behind frame 99, where the gap will be. Its bytes must not turn up as
  // samples in the silence.
  content.chunksAfterData = Chunk("LIST", "INFOxxxxxxxx");
  TWaveDatei* w = OpenFile(WriteWave(folder.File("gap.wav"), content));
  const int16_t one[2] = {7, 8};
  EXPECT_EQ(w->WriteFrames(150, 2, 4, one), 2);
  // Reads frames 98 to 151: index 1 is the last old frame, 2 to 51 are the gap (frames 100 to
  // 149), and 52 is the first one written.
  const std::vector<int16_t> got = Read(*w, 98, 54);
  ASSERT_EQ(got.size(), 54u);
  EXPECT_EQ(got[1], 99);
  for (size_t i = 2; i < 52; ++i) EXPECT_EQ(got[i], 0) << i;
  EXPECT_EQ(got[52], 7);
}

TEST_F(WaveDateiTest, AWriteBeyondTheRiffSizesWritesWhatFits) {
  // A sparse file whose data chunk leaves 59 bytes of the 32-bit RIFF size.
  const uint32_t dataSize = 4294967200u;
  TWaveContent content;
  std::string bytes = WaveBytes(content);
  std::string size;
  Put32(size, dataSize);
  bytes.replace(40, 4, size);
  const fs::path file = folder.File("huge.wav");
  WriteAll(file, bytes);
  // Extending with truncate gives the file its full length without writing 4 GB of samples.
  ASSERT_EQ(::truncate(file.c_str(), off_t(44) + dataSize), 0);
  std::string riff;
  // The RIFF size leaves out its own 8 header bytes: 44 + 4294967200 - 8 = 4294967236, which is 59
  // below the 32-bit limit.
  Put32(riff, uint32_t(int64_t(44) + dataSize - 8));
  std::string patched = bytes.substr(0, 44);
  patched.replace(4, 4, riff);
  {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, patched.data(), 44, 0), 44);
    ::close(fd);
  }
  const int32_t frames = int32_t(dataSize / 4);
  // A cache of the right length, so that opening computes nothing.
  WriteAll(fs::path(file).replace_extension(".WIF"), "");
  // One 8-byte record stands for 200 frames. A wrong length here would make the open rebuild the
  // cache by reading the whole huge file.
  ASSERT_EQ(::truncate(fs::path(file).replace_extension(".WIF").c_str(), off_t(frames / 200) * 8), 0);

  TWaveDatei* w = OpenFile(file);
  ASSERT_TRUE(w->IsOpen());
  ASSERT_EQ(w->GetSampleCount(), frames);
  std::vector<int16_t> block = Ramp(100, 2);
  // 59 spare bytes hold 14 frames of 4 bytes, with 3 left over. The write reports those 14 of the
  // 100 asked for rather than failing as a whole.
  EXPECT_EQ(w->WriteFrames(frames, 100, 400, block.data()), 14);
  EXPECT_EQ(w->GetSampleCount(), frames + 14);
  w->Close();
  EXPECT_EQ(int64_t(fs::file_size(file)), int64_t(UINT32_MAX) + 8 - 3);
  w->Open(file.string());
  EXPECT_EQ(w->GetSampleCount(), frames + 14);
}

TEST_F(WaveDateiTest, CacheRecordsAfterARebuildAndAfterWrites) {
  TWaveContent content;
  content.samples = Ramp(1099, 2);
  TWaveDatei* w = OpenFile(WriteWave(folder.File("c.wav"), content));
  ASSERT_TRUE(w->HasCache());
  EXPECT_EQ(w->GetCacheFileName(), folder.File("c.WIF").string());
  // The last 99 frames have no record.
  EXPECT_EQ(fs::file_size(w->GetCacheFileName()), 5u * 8);
  // Record 1 covers frames 200 to 399, so the highest left sample is 399 and the lowest right one
  // -399.
  const TWavePeakRecord r1 = CacheRecord(w->GetCacheFileName(), 1);
  EXPECT_EQ(r1.MaxL, 399);
  EXPECT_EQ(r1.MinL, 0);  // bars include the zero line
  EXPECT_EQ(r1.MaxR, 0);
  EXPECT_EQ(r1.MinR, -399);

  // 450 frames at 100: pieces 100-299, 300-499 and 500-549 go to records 0, 1 and 2.
  std::vector<int16_t> block;
  for (int i = 0; i < 450; ++i) block.push_back(int16_t(1000 + i)), block.push_back(int16_t(-1000 - i));
  ASSERT_EQ(w->WriteFrames(100, 450, int32_t(block.size() * 2), block.data()), 450);
  EXPECT_EQ(CacheRecord(w->GetCacheFileName(), 0).MaxL, 1199);
  EXPECT_EQ(CacheRecord(w->GetCacheFileName(), 1).MaxL, 1399);
  EXPECT_EQ(CacheRecord(w->GetCacheFileName(), 2).MaxL, 1449);
  EXPECT_EQ(CacheRecord(w->GetCacheFileName(), 2).MinR, -1449);
  // Taking the peak also resets it, so a second call gives 0. The right channel is kept separately
  // and reported as a magnitude: -1449 gives 1449.
  EXPECT_EQ(w->TakeWritePeakL(), 1449);
  EXPECT_EQ(w->TakeWritePeakL(), 0);
  EXPECT_EQ(w->TakeWritePeakR(), 1449);
}

TEST_F(WaveDateiTest, AWrongLengthCacheIsRebuiltAndARightOneKept) {
  TWaveContent content;
  content.channels = 1;
  content.samples = Ramp(2000, 1);
  const fs::path file = WriteWave(folder.File("r.wav"), content);
  // Three records where 2000 frames need 10, so the open must replace the file.
  WriteAll(folder.File("r.WIF"), std::string(3 * 8, '\x7f'));
  TWaveDatei* w = OpenFile(file);
  EXPECT_EQ(fs::file_size(folder.File("r.WIF")), 10u * 8);
  EXPECT_EQ(CacheRecord(folder.File("r.WIF").string(), 0).MaxL, 199);
  w->Close();
  // A cache of the right length is taken as it stands (also one more record).
  for (int records : {10, 11}) {
    // The filler makes each 16-bit value 0x0101, which a rebuild from the ramp would replace with
    // 199 in record 0. Finding it again proves that the cache was not recomputed.
    WriteAll(folder.File("r.WIF"), std::string(size_t(records) * 8, '\x01'));
    w->Open(file.string());
    EXPECT_EQ(CacheRecord(folder.File("r.WIF").string(), 0).MaxL, 0x0101) << records;
    w->Close();
  }
}

TEST_F(WaveDateiTest, SameNamedFilesOfTwoFoldersGetTwoCaches) {
  // A folder named like the cache stands where the cache would go, so both caches go to
  // the temporary folder.
  TWaveContent a, b;
  a.samples = Ramp(400, 2);
  b.samples = Sine(400, 2, 1000, 44100, 20000);
  const fs::path fa = WriteWave(folder.Dir("one") / "take.wav", a);
  const fs::path fb = WriteWave(folder.Dir("two") / "take.wav", b);
  fs::create_directories(folder.Dir("one") / "take.WIF");
  fs::create_directories(folder.Dir("two") / "take.WIF");
  TWaveDatei* wa = OpenFile(fa);
  TWaveDatei* wb = OpenFile(fb);
  ASSERT_TRUE(wa->HasCache());
  ASSERT_TRUE(wb->HasCache());
  // If both files shared one cache name in the temporary folder, the later open would overwrite or
  // reuse the other's peaks. The ramp's 399 and the sine's much higher peak show that each has its
  // own.
  EXPECT_NE(wa->GetCacheFileName(), wb->GetCacheFileName());
  EXPECT_EQ(fs::path(wa->GetCacheFileName()).parent_path(), TempPath);
  EXPECT_EQ(CacheRecord(wa->GetCacheFileName(), 1).MaxL, 399);
  EXPECT_GT(CacheRecord(wb->GetCacheFileName(), 1).MaxL, 19000);
}

TEST_F(WaveDateiTest, PeaksChooseSamplesOrTheCacheLevel) {
  TWaveContent content;
  content.samples = Ramp(30000, 2);
  TWaveDatei* w = OpenFile(WriteWave(folder.File("p.wav"), content));
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(w->LevelFileOpen(n)) << n;
  int64_t span = 0;
  int32_t perColumn = 0;
  EXPECT_EQ(w->ChooseCacheLevel(100 * 10000, span, perColumn), -1);
  // Records cover 200, 4000 and 80000 frames at levels 0, 1 and 2. A column of 150000 frames takes
  // two of the largest, one of 4000 takes level 1, and one of 1000 takes five of level 0.
  // Positions are passed as frames times 10000.
  EXPECT_EQ(w->ChooseCacheLevel(150000 * 10000, span, perColumn), 2);
  EXPECT_EQ(span, 80000);
  EXPECT_EQ(perColumn, 2);
  EXPECT_EQ(w->ChooseCacheLevel(4000LL * 10000, span, perColumn), 1);
  EXPECT_EQ(w->ChooseCacheLevel(1000LL * 10000, span, perColumn), 0);
  EXPECT_EQ(perColumn, 5);

  // 100 frames per column in line mode read 102 frames: neighbouring columns overlap.
  w->SetDisplayMode(Linie);
  std::vector<TWavePeakRecord> items(3);
  // Column 0 covers frames 0 to 101 and column 1 frames 100 to 201, so the two share frames 100
  // and 101.
  ASSERT_TRUE(w->GetPeaks(items.data(), 0, 200 * 10000, 0, 2));
  EXPECT_EQ(items[0].MinL, 0);
  EXPECT_EQ(items[0].MaxL, 101);
  EXPECT_EQ(items[1].MinL, 100);
  EXPECT_EQ(items[1].MaxL, 201);
  // Bars from the cache take in the zero line.
  w->SetDisplayMode(Balken);
  // 12,000 frames per column: three level-1 records from record 3 on.
  ASSERT_TRUE(w->GetPeaks(items.data(), 0, 24000LL * 10000, 0, 2));
  EXPECT_EQ(items[1].MinL, 0);
  EXPECT_EQ(items[1].MaxL, 23999);
  // A range reads at most 200 frames.
  int32_t l = 0, r = 0;
  // The range ends before frame 300, so 299 is the peak. The right channel holds -299 and is
  // reported as a magnitude.
  w->GetRangePeak(l, r, 300, 100);
  EXPECT_EQ(l, 299);
  EXPECT_EQ(r, 299);
  // Outside the file: all zero.
  EXPECT_FALSE(w->GetPeaks(items.data(), 0, 40000LL * 10000, 30000LL * 10000, 2));
}

TEST_F(WaveDateiTest, BufferPeaksInTheFilesLayout) {
  TWaveContent mono;
  mono.channels = 1;
  mono.samples = Ramp(10, 1);
  TWaveDatei* m = OpenFile(WriteWave(folder.File("m.wav"), mono));
  const int16_t s[4] = {5, -300, 7, 200};
  int32_t l = -1, r = -1;
  // The 8 is the buffer's size in bytes, for four samples. In a mono layout all four count for the
  // left peak, and the right value is left as the caller set it.
  GetBufferPeaks(*m, l, r, 8, s);
  EXPECT_EQ(l, 300);
  EXPECT_EQ(r, -1);
  TWaveContent stereo;
  stereo.samples = Ramp(10, 2);
  TWaveDatei* st = OpenFile(WriteWave(folder.File("s.wav"), stereo));
  // The same samples are now read as two interleaved frames: 5 and 7 are left, -300 and 200 are
  // right.
  GetBufferPeaks(*st, l, r, 8, s);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(r, 300);
  EXPECT_TRUE(st->IsCompatibleFile(folder.File("s.wav").string()));
  EXPECT_FALSE(st->IsCompatibleFile(folder.File("m.wav").string()));
}

}  // namespace
