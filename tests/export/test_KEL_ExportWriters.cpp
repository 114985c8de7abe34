/*
 * Exports two seconds of numbered frames and tone, then decodes the written file and compares
 * codecs, frame numbers, times and samples. Settings fills the part common to the runs; RunExport
 * drives the graph writer and RunAVI10 the separate AVI (1.0) writer, and ReadBack reports what
 * the file holds. A graph run goes Build, Run, FeedArea, Stop, and its file is read only after
 * Stop. Other tests skip decoding and look at raw header bytes, the build log, result texts, the
 * ASF format lists or the byte positions of the WAV destination filter. The files share one
 * folder, so a file name used twice is written over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "export/KEL_ExportWriters.h"
#include "tests/export/ExportClips.h"

namespace {

using namespace exportclips;
namespace fs = std::filesystem;

// The written files, in a folder of this run's own that goes when the program ends.
struct TExportFolder {
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path Dir = fs::temp_directory_path() / ("orvel_export_" + std::to_string(::getpid()));
  TExportFolder() { fs::create_directories(Dir); }
  ~TExportFolder() {
    // The error_code overload reports a failed removal instead of throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

// The folder is made on the first call and removed with the other statics at exit, so a file stays
// readable for the whole run, also to later tests.
std::string TempFile(const std::string& name) {
  static const TExportFolder folder;
  return (folder.Dir / name).string();
}

// A file that can't be opened gives an empty vector, not an error, so check the size before
// indexing.
std::vector<uint8_t> ReadFile(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Reads little-endian, the byte order of RIFF files: C4 09 00 00 gives 2500. There is no bounds
// check, so at + 3 must lie inside b. The casts come before the shifts so that a top byte of 0x80
// or more doesn't overflow an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TKEL_ExportSettings Settings(TKEL_ExportTechnique t, const std::string& file) {
  TKEL_ExportSettings s;
  s.Technique = t;
  s.FileName = TempFile(file);
  s.Width = 160;
  s.Height = 120;
  s.FramesPerSecond = 25;
  // In units of 100 ns, so 2 s; it has to agree with the 2.0 that RunExport passes to FeedArea.
  s.AreaLength = 20000000;
  // Video is on for all but the three audio-only techniques. IncludeAudio keeps its default, and
  // tests without sound switch it off themselves.
  s.IncludeVideo = t != TKEL_ExportTechnique::WMA && t != TKEL_ExportTechnique::MP3 && t != TKEL_ExportTechnique::WAV;
  return s;
}

// Returns false at the first step that fails, with Build's lines in log to show why. Run may
// return any success code, but Stop must give exactly S_OK.
bool RunExport(TKEL_ExportGraphWriter& w, const TKEL_ExportSettings& s, std::string& log) {
  if (!w.Build(s, log)) return false;
  if (Failed(w.Run())) return false;
  // The result is kept rather than returned at once, so that Stop also runs after a failed feed.
  bool fed = FeedArea(*w.Source(), s, 2.0);
  HRESULT stop = w.Stop();
  return fed && stop == S_OK;
}

// "AVI (1.0)": frames bottom-up at the bitmap's stride, blocks as they come.
void RunAVI10(const TKEL_ExportSettings& s, double fps = 25) {
  TKEL_AVI10Writer w;
  w.Open(s.FileName);
  w.CreateVideoStream(s.Width, s.Height, 20, fps, s.CompressOptions);
  w.CreateAudioStream(s.MixerFormat, s.AVIAudioFormat);
  // Bitmap rows are padded to a multiple of 4 bytes: 160 pixels take 480 and need no padding,
  // while 1366 would take 4098 and be padded to 4100.
  const int stride = (s.Width * 3 + 3) & ~3;
  int64_t samples = 0;
  // The end is included: frame 50 stands at 2.0 s, which makes 51 frames.
  for (int k = 0; k <= 50; ++k) {
    int pitch = 0;
    auto f = DrawFrame(k, s.Width, s.Height, pitch);
    std::vector<uint8_t> bottomUp(size_t(stride) * s.Height);
    // Row 0 of the output is the last row drawn. Only the pixels are copied, since DrawFrame's
    // pitch may differ from the stride; padding stays zero.
    for (int r = 0; r < s.Height; ++r) std::memcpy(&bottomUp[size_t(r) * stride], &f[size_t(s.Height - 1 - r) * pitch], size_t(s.Width) * 3);
    w.WriteFrame(bottomUp.data(), int32_t(bottomUp.size()));
    // Audio runs to the end of the current frame's period, 1764 samples a frame at 25 fps. Frame
    // 49 reaches 88200, so frame 50 is clamped and adds no block. The 25 is fixed even when fps
    // differs, which keeps the audio at 2 s for every rate.
    int64_t to = std::min<int64_t>((k + 1) * 44100 / 25, 88200);
    if (to > samples) {
      auto block = Tone(samples, to - samples);
      // Each sample is a 16-bit stereo pair, so the byte count is twice the number of values in
      // the block.
      w.WriteAudio(reinterpret_cast<uint8_t*>(block.data()), int32_t(block.size() * 2));
      samples = to;
    }
  }
  w.Close();
}

// One row of the technique table. An empty string switches its part off: no encoder or muxer is
// chosen, or no video is expected.
struct TTechniqueCase {
  const char* Name;
  TKEL_ExportTechnique Technique;
  const char* File;
  const char* VideoCodec;  // "" without video
  const char* AudioCodec;
  const char* VideoEncoder;  // chosen filters, "" none
  const char* AudioEncoder;
  const char* Muxer;
  bool Lossless;
};

class TechniqueTest : public ::testing::TestWithParam<TTechniqueCase> {};

// Every technique from 2 s of frames and tone: codecs, 51 frames showing their numbers,
// the audio's length, and the flash and the click together.
TEST_P(TechniqueTest, WritesAFileThatReadsBack) {
  const TTechniqueCase& c = GetParam();
  TKEL_ExportSettings s = Settings(c.Technique, c.File);
  // Tests the first character, so an empty name leaves the encoder settings at their defaults.
  if (*c.VideoEncoder) {
    s.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID(c.VideoEncoder));
    s.VideoEncoderName = c.VideoEncoder;
    ASSERT_GE(s.VideoEncoderObject, 0);
  }
  if (*c.AudioEncoder) {
    s.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID(c.AudioEncoder));
    s.AudioEncoderName = c.AudioEncoder;
    ASSERT_GE(s.AudioEncoderObject, 0);
  }
  if (*c.Muxer) s.MuxerObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID(c.Muxer));
  std::string log;
  // AVI (1.0) doesn't pass through the graph writer, so log stays empty for it.
  if (c.Technique == TKEL_ExportTechnique::AVI10) {
    RunAVI10(s);
  } else {
    TKEL_ExportGraphWriter w;
    ASSERT_TRUE(RunExport(w, s, log)) << log;
  }
  TReadBack r = ReadBack(s.FileName);
  ASSERT_TRUE(r.Opened) << log;
  EXPECT_EQ(r.VideoCodec, c.VideoCodec);
  EXPECT_EQ(r.AudioCodec, c.AudioCodec);
  if (*c.VideoCodec) {
    EXPECT_EQ(r.Frames, 51) << log;
    for (int k = 0; k < r.Frames; ++k) EXPECT_EQ(r.Codes[size_t(k)], k) << "frame " << k;
    // A negative time means that the flash or click wasn't found; comparing two such values below
    // would prove nothing.
    ASSERT_GE(r.FlashTime, 0);
    ASSERT_GE(r.ClickTime, 0);
    // Picture and sound may be apart by one frame at most, 0.04 s; the small extra absorbs
    // rounding.
    EXPECT_NEAR(r.FlashTime, r.ClickTime, 1.0 / 25 + 1e-6);
    // Measured from the first frame's own time, because a container need not start at zero.
    EXPECT_NEAR(r.FlashTime - r.FrameTimes[0], 1.0, 1.0 / 25 + 1e-6);
  }
  EXPECT_EQ(r.SampleRate, 44100);
  // Uncompressed audio must come back value for value, with no sample added, lost or moved.
  if (c.Lossless) {
    EXPECT_EQ(r.AudioSamples, 88200);
    auto tone = Tone(0, 88200);
    ASSERT_EQ(r.Audio.size(), tone.size());
    EXPECT_TRUE(r.Audio == tone);
  } else {
    // Lossy: as long within the encoder's frame and delay, the click about where it was.
    EXPECT_NEAR(double(r.AudioSamples), 88200.0, 4096.0);
    // The click lies 1 s after the audio starts, give or take 2500 samples, about 57 ms. A
    // negative start counts as 0.
    EXPECT_NEAR(r.ClickTime - std::max(r.AudioStart, 0.0), 1.0, 2500.0 / 44100);
  }
}

// The closing lambda turns Name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Export, TechniqueTest,
    ::testing::Values(TTechniqueCase{"AVI10", TKEL_ExportTechnique::AVI10, "a10.avi", "rawvideo", "pcm_s16le", "", "", "", true},
                      TTechniqueCase{"AVI20", TKEL_ExportTechnique::AVI20, "a20.avi", "rawvideo", "pcm_s16le", "", "", "", true},
                      TTechniqueCase{"AVI20Coded", TKEL_ExportTechnique::AVI20, "a20c.avi", "mpeg4", "mp3", "mpeg4", "libmp3lame", "", false},
                      TTechniqueCase{"WMV", TKEL_ExportTechnique::WMV, "v.wmv", "wmv2", "wmav2", "", "", "", false},
                      TTechniqueCase{"WMA", TKEL_ExportTechnique::WMA, "a.wma", "", "wmav2", "", "", "", false},
                      TTechniqueCase{"MPG", TKEL_ExportTechnique::MPG, "m.mpg", "mpeg2video", "mp2", "mpeg2video", "mp2", "vob", false},
                      TTechniqueCase{"MP3", TKEL_ExportTechnique::MP3, "a.mp3", "", "mp3", "", "libmp3lame", "", false},
                      TTechniqueCase{"WAV", TKEL_ExportTechnique::WAV, "a.wav", "", "pcm_s16le", "", "", "", true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ExportWaveFile, HeaderThenTheTonesSamples) {
  TKEL_ExportSettings s = Settings(TKEL_ExportTechnique::WAV, "h.wav");
  TKEL_ExportGraphWriter w;
  std::string log;
  ASSERT_TRUE(RunExport(w, s, log)) << log;
  auto b = ReadFile(s.FileName);
  // The header is 12 bytes of RIFF and WAVE, 8 + 18 of format chunk and 8 of data chunk head, 46
  // in all. The data is 88200 samples of 4 bytes.
  ASSERT_EQ(b.size(), 46u + 352800u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // A RIFF size leaves out its own tag and size field, hence the 8 less: 352838.
  EXPECT_EQ(U32(b, 4), 352800u + 46 - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  // The format chunk has 18 bytes, not the 16 of the shortest PCM form, which puts the data tag at
  // 38 and the samples at 46.
  EXPECT_EQ(U32(b, 16), 18u);
  EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "data");
  EXPECT_EQ(U32(b, 42), 352800u);
  auto tone = Tone(0, 88200);
  EXPECT_EQ(std::memcmp(b.data() + 46, tone.data(), 352800), 0);
}

TEST(ExportMP3File, EncoderOutputFromOffsetZeroDecodesToTheTone) {
  TKEL_ExportSettings s = Settings(TKEL_ExportTechnique::MP3, "t.mp3");
  s.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("libmp3lame"));
  s.AudioEncoderName = "libmp3lame";
  TKEL_ExportGraphWriter w;
  std::string log;
  ASSERT_TRUE(RunExport(w, s, log)) << log;
  auto b = ReadFile(s.FileName);
  ASSERT_GT(b.size(), 4u);
  // An MPEG audio frame header or the encoder's tag frame at the very start.
  EXPECT_TRUE((b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) || std::string(b.begin(), b.begin() + 3) == "ID3");
  TReadBack r = ReadBack(s.FileName);
  auto tone = Tone(0, 88200);
  // The best lag within the encoder's delay matches the tone closely (before the click).
  double best = 1e18;
  int bestLag = -1;
  // The encoder delays the sound by an unknown amount, so each shift up to 2400 samples is tried
  // and the one with the smallest squared error kept. Only the left channel is compared, at every
  // seventh sample from 2000 to 40000, which skips the start and ends before the click at 44100.
  for (int lag = 0; lag <= 2400; ++lag) {
    double e = 0;
    for (int i = 2000; i < 40000 && size_t((i + lag) * 2 + 1) < r.Audio.size(); i += 7)
      e += std::pow(double(r.Audio[size_t((i + lag) * 2)]) - tone[size_t(i * 2)], 2);
    if (e < best) best = e, bestLag = lag;
  }
  // Mean over the roughly 5429 samples compared; the limit below is a tenth of the tone's
  // amplitude.
  double rms = std::sqrt(best / (38000.0 / 7));
  EXPECT_GE(bestLag, 0);
  EXPECT_LT(rms, 600.0) << bestLag;  // the tone's amplitude is 6000
}

TEST(ExportAVIHeaders, StreamHeadersAsGiven) {
  struct TCase {
    double Fps;
    uint32_t Rate;
  } cases[] = {{25, 2500}, {29.97, 2997}};
  for (const auto& c : cases) {
    TKEL_ExportSettings s = Settings(TKEL_ExportTechnique::AVI10, "hdr.avi");
    RunAVI10(s, c.Fps);
    auto b = ReadFile(s.FileName);
    std::string text(b.begin(), b.end());
    size_t vids = text.find("strhvids") == std::string::npos ? text.find("vids") - 8 : text.find("strhvids");
    // The stream type follows the chunk's tag and size, so the chunk begins 8 bytes before it.
    vids = text.find("vids") - 8;
    ASSERT_EQ(text.substr(vids, 4), "strh");
    // Scale and rate sit 28 and 32 bytes from the chunk's start, and their quotient is the frame
    // rate: 2997 / 100 = 29.97.
    EXPECT_EQ(U32(b, vids + 28), 100u);
    EXPECT_EQ(U32(b, vids + 32), c.Rate);
    size_t strf = text.find("strf", vids);
    ASSERT_NE(strf, std::string::npos);
    // The size of a bare BITMAPINFOHEADER, with no palette or codec data after it. Its fields
    // start at strf + 8, so the height is at 16 and the compression at 24.
    EXPECT_EQ(U32(b, strf + 4), 40u);
    EXPECT_EQ(int32_t(U32(b, strf + 16)), 120);  // positive height: bottom-up
    EXPECT_EQ(U32(b, strf + 24), 0u);            // BI_RGB
    size_t auds = text.find("auds") - 8;
    ASSERT_EQ(text.substr(auds, 4), "strh");
    EXPECT_EQ(U32(b, auds + 28), 4u);       // the block alignment
    // Rate over scale gives the samples a second: 176400 / 4 = 44100.
    EXPECT_EQ(U32(b, auds + 32), 176400u);  // bytes a second
  }
}

TEST(ExportAVIHeaders, FailuresRaiseTheirTexts) {
  TKEL_AVI10Writer w;
  EXPECT_THROW(
      {
        try {
          w.Open("/nonexistent-folder/x.avi");
        } catch (const EAVIError& e) {
          // The text is checked here and the exception thrown on, as EXPECT_THROW has to see it
          // too.
          EXPECT_STREQ(e.what(), "AVIFileOpen failed: No such file or directory (/nonexistent-folder/x.avi)");
          throw;
        }
      },
      EAVIError);
  TKEL_AVI10Writer v;
  v.Open(TempFile("bad.avi"));
  TKEL_AVICompressOptions o;
  o.fccHandler = 0x21212121;  // no encoder has this tag
  EXPECT_THROW(v.CreateVideoStream(160, 120, 20, 25, o), EAVIError);
}

// A row takes 4098 bytes and is padded to 4100. Code that took the rows as packed would slip 2
// bytes further with each row, which the pixel check at the end shows.
TEST(ExportWideFrames, R8G8B8Width1366ReadsBackUnskewed) {
  TKEL_ExportSettings s = Settings(TKEL_ExportTechnique::AVI20, "wide.avi");
  s.Width = 1366;
  s.Height = 8;
  s.IncludeAudio = false;
  TKEL_ExportGraphWriter w;
  std::string log;
  ASSERT_TRUE(w.Build(s, log)) << log;
  ASSERT_EQ(w.Run(), S_OK);
  // Two frame periods are enough, as only the first frame is examined.
  ASSERT_TRUE(FeedArea(*w.Source(), s, 0.08));
  ASSERT_EQ(w.Stop(), S_OK);
  TReadBack r = ReadBack(s.FileName);
  ASSERT_EQ(r.Width, 1366);
  // Frame 0: the top half black, the bottom grey, on every column of every row.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 1366; ++x) ASSERT_EQ(r.FirstFrameGray[size_t(y) * 1366 + x], y < 4 ? 0 : 40) << y << "," << x;
}

// The log of each build, as the operator reads it.
TEST(ExportLog, BuildLinesAsTable) {
  // Expected is the whole log, compared exactly, so a step added, dropped or moved in Build
  // changes these texts. Each step after the heading begins with a line break and ends with its
  // ExportResultText. A failed build keeps its lines: MPG without a muxer still logs quality and
  // keyframe rate after the failed render.
  struct TCase {
    const char* Name;
    TKEL_ExportTechnique Technique;
    const char* Muxer;
    const char* VideoEncoder;
    const char* AudioEncoder;
    bool Succeeds;
    const char* Expected;
  } cases[] = {
      {"AVI20", TKEL_ExportTechnique::AVI20, "", "", "", true,
       "Building DirectShow graph...\r\nAdd MOX sourcefilter: OK\r\nRender video stream: OK\r\nRender audio stream: OK"
       "\r\nSetting stream times: OK\r\nSet clock: OK"},
      {"MPGWithMuxer", TKEL_ExportTechnique::MPG, "vob", "mpeg2video", "mp2", true,
       "Building DirectShow graph...\r\nAdd muxer: OK\r\nMuxer has file sink: OK\r\nAdd file sink: OK^"
       "\r\nSet output filename: OK\r\nAdd MOX sourcefilter: OK"
       "\r\nAdd Video codec[mpeg2video]: OK\r\nAdd audio codec[mp2]: OK\r\nRender video stream[mpeg2video]: OK"
       "\r\nSet video encoding quality to -100.0%: OK\r\nSet keyframe rate to -1: OK"
       "\r\nRender audio stream[mp2]: OK\r\nSetting stream times: OK\r\nSet clock: OK"},
      {"MPGWithoutMuxer", TKEL_ExportTechnique::MPG, "", "mpeg2video", "", false,
       "Building DirectShow graph...\r\nAdd MOX sourcefilter: OK\r\nAdd Video codec[mpeg2video]: OK"
       "\r\nRender video stream[mpeg2video]: Invalid pointer.\r\nSet video encoding quality to -100.0%: OK"
       "\r\nSet keyframe rate to -1: OK"},
      {"WMV", TKEL_ExportTechnique::WMV, "", "", "", true,
       "Building DirectShow graph...\r\nSetting output filename: OK\r\nAdd MOX sourcefilter: OK\r\nRender video stream: OK"
       "\r\nRender audio stream: OK\r\nSetting stream times: OK\r\nSet clock: OK\r\nCreating Profile manager: OK"
       "\r\nAdd ASF audio stream: OK\r\nAdd ASF video stream: OK\r\nConfiguring ASF writer: OK"},
      {"MP3WithoutEncoder", TKEL_ExportTechnique::MP3, "", "", "", false,
       "Building DirectShow graph...\r\nGet filewriter: OK\r\nAdd filewriter: OK\r\nSetting output filename: OK"
       "\r\nAdd [MOX Destination filter]: OK\r\nAdd MOX sourcefilter: OK\r\nRender audio stream: No such interface supported."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TKEL_ExportSettings s = Settings(c.Technique, std::string("log_") + c.Name);
    if (*c.Muxer) s.MuxerObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID(c.Muxer));
    if (*c.VideoEncoder) {
      s.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID(c.VideoEncoder));
      s.VideoEncoderName = c.VideoEncoder;
    }
    if (*c.AudioEncoder) {
      s.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID(c.AudioEncoder));
      s.AudioEncoderName = c.AudioEncoder;
    }
    TKEL_ExportGraphWriter w;
    std::string log;
    // Only Build is called; the graph is neither run nor fed.
    EXPECT_EQ(w.Build(s, log), c.Succeeds);
    EXPECT_EQ(log, c.Expected);
  }
}

TEST(ExportLog, SecondMPGRunReaddsTheKeptFilters) {
  TKEL_ExportSettings s = Settings(TKEL_ExportTechnique::MPG, "twice.mpg");
  s.MuxerObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID("vob"));
  s.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID("mpeg2video"));
  s.VideoEncoderName = "mpeg2video";
  s.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("mp2"));
  s.AudioEncoderName = "mp2";
  TKEL_ExportGraphWriter w;
  std::string first, second;
  ASSERT_TRUE(RunExport(w, s, first)) << first;
  // The same writer is used again, so its muxer and encoders are still there from the first run.
  ASSERT_TRUE(RunExport(w, s, second)) << first << "\n----\n" << second;
  // The caret marks result 1, a success other than plain OK; a first build logs the same step as
  // OK.
  EXPECT_NE(second.find("\r\nAdd muxer: OK^"), std::string::npos) << second;
  EXPECT_NE(second.find("\r\nAdd Video codec[mpeg2video]: OK^"), std::string::npos);
  EXPECT_EQ(second.find(" [Removing duplicate "), std::string::npos);
  // 51 frames, not 102: the second run replaces the file.
  EXPECT_EQ(ReadBack(s.FileName).Frames, 51);
}

TEST(ExportResultTexts, NamedAndFFmpegCodes) {
  EXPECT_EQ(ExportResultText(0), "OK");
  EXPECT_EQ(ExportResultText(1), "OK^");
  EXPECT_EQ(ExportResultText(E_NOINTERFACE), "No such interface supported.");
  EXPECT_EQ(ExportResultText(VFW_E_TIMEOUT), "A time-out has expired.");
  EXPECT_EQ(ExportResultText(FFmpegResult(AVERROR(ENOENT))), "No such file or directory");
  // A code with no known text is shown in hex.
  EXPECT_EQ(ExportResultText(int32_t(0x80041234)), "Unknown error 0x80041234");
}

TEST(ExportASFFormats, ListsAndDefaults) {
  // PCM, stereo, 44100 Hz, 16 bits: 4 bytes a sample and 176400 a second.
  TKEL_WaveFormatEx mixer{1, 2, 44100, 176400, 4, 16, 0};
  auto audio = ListASFCodecFormats(false, mixer);
  // The outer index is the codec and the inner one a format of it; the first format has the
  // mixer's sample rate.
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0][0].CodecName, "wmav2");
  EXPECT_EQ(audio[1][0].CodecName, "wmav1");
  for (const auto& f : audio[0]) EXPECT_EQ(WaveFormatOf(f.MediaType)->nChannels, 2);
  EXPECT_EQ(WaveFormatOf(audio[0][0].MediaType)->nSamplesPerSec, 44100u);
  auto video = ListASFCodecFormats(true, mixer);
  ASSERT_EQ(video.size(), 2u);
  EXPECT_EQ(video[0][0].CodecName, "wmv2");
  EXPECT_EQ(video[1][0].CodecName, "wmv1");
  TKEL_ASFCodecFormat f;
  // Subtypes of newer codecs are answered with the version 2 encoders, while an unknown subtype
  // gives E_NOINTERFACE.
  ASSERT_EQ(FindASFCodecFormatBySubtype(false, WMMEDIASUBTYPE_WMAudioV9, mixer, f), S_OK);
  EXPECT_EQ(f.CodecName, "wmav2");
  ASSERT_EQ(FindASFCodecFormatBySubtype(true, WMMEDIASUBTYPE_WMV3, mixer, f), S_OK);
  EXPECT_EQ(f.CodecName, "wmv2");
  EXPECT_EQ(FindASFCodecFormatBySubtype(true, FourCCSubtype(0x12345678), mixer, f), E_NOINTERFACE);
  // The index packs two 16-bit parts, both 1 here, and selects the second audio codec, as in
  // audio[1].
  ASSERT_EQ(GetASFCodecFormat(false, 1 | (1 << 16), mixer, f), S_OK);
  EXPECT_EQ(f.CodecName, "wmav1");
  EXPECT_EQ(GetASFCodecFormat(false, 7, mixer, f), E_INVALIDARG);
}

}  // namespace

namespace {

TEST(ExportWMVWithoutAudio, StillCarriesAnAudioStream) {
  TKEL_ExportSettings s = Settings(TKEL_ExportTechnique::WMV, "silent.wmv");
  s.IncludeAudio = false;
  TKEL_ExportGraphWriter w;
  std::string log;
  ASSERT_TRUE(RunExport(w, s, log)) << log;
  TReadBack r = ReadBack(s.FileName);
  EXPECT_EQ(r.AudioCodec, "wmav2");
  EXPECT_EQ(r.Frames, 51);
}

TEST(WaveDestFilter, PositionsPast4GBFailTheSample) {
  TKEL_DS_DestFilter f;
  TKEL_MediaSample in(100), out(100);
  in.SetActualDataLength(100);
  f.HeaderSize = 46;
  // Header and data together end 100 bytes below the largest 32-bit position, so the first sample
  // ends exactly on 0xFFFFFFFF and still passes.
  f.DataSize = 0xFFFFFFFFu - 46 - 100;
  EXPECT_EQ(f.Transform(in, out), S_OK);
  int64_t a, b;
  ASSERT_TRUE(out.GetTime(a, b));
  // The output sample's times carry byte positions in the file, not time; b is where its data
  // ends.
  EXPECT_EQ(b, 0xFFFFFFFFll);
  EXPECT_EQ(f.Transform(in, out), E_FAIL);
  // The refused sample must not be counted: DataSize has grown by the first 100 bytes only.
  EXPECT_EQ(f.DataSize, 0xFFFFFFFFu - 46);
  // The output types of each mode; the GUID_NULL subtype of WAV mode is offered, not taken.
  TKEL_MediaType t;
  EXPECT_EQ(f.GetMediaType(0, t), S_OK);
  EXPECT_EQ(t.Subtype, MEDIASUBTYPE_WAVE);
  EXPECT_EQ(f.GetMediaType(1, t), S_OK);
  EXPECT_EQ(t.Subtype, TGUID{});
  EXPECT_EQ(f.GetMediaType(2, t), VFW_S_NO_MORE_ITEMS);
  // In this mode MP3 is the only output type, so index 1 is already past the end.
  f.PassThroughOnly = 1;
  EXPECT_EQ(f.GetMediaType(0, t), S_OK);
  EXPECT_EQ(t.Subtype, MEDIASUBTYPE_MPEGLAYER3);
  EXPECT_EQ(f.GetMediaType(1, t), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(f.CheckInputType(MakeVideoMediaType(MEDIASUBTYPE_RGB24, 4, 4, 0, 0, 24)), S_OK);
  // S_FALSE is a success code, so a refused type has to be told by comparing with S_OK.
  EXPECT_EQ(f.CheckInputType(TKEL_MediaType{MEDIATYPE_Stream, TGUID{}, TGUID{}, {}}), S_FALSE);
  EXPECT_EQ(f.InputPin()->Name, "In");
  EXPECT_EQ(f.OutputPin()->Name, "Out");
}

}  // namespace
