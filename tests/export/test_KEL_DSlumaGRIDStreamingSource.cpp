#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "export/filters/KEL_DSlumaGRIDStreamingSource.h"
#include "renderer/KEL_Renderer_Types.h"
#include "tests/export/RecordingSink.h"

namespace {

// Short hand-shake waits; restored after each test.
class SourceFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_ = TKEL_lumaGRIDStreamingSourceFilter::SampleFillWaitMs;
    wanted_ = TKEL_lumaGRIDStreamingSourceFilter::SampleWantedWaitMs;
    TKEL_lumaGRIDStreamingSourceFilter::SampleWantedWaitMs = 2000;
  }
  void TearDown() override {
    graph.Clear();
    TKEL_lumaGRIDStreamingSourceFilter::SampleFillWaitMs = fill_;
    TKEL_lumaGRIDStreamingSourceFilter::SampleWantedWaitMs = wanted_;
  }
  // A source of width × height frames in `format` at 25 fps and CD audio, its two pins
  // feeding two recording sinks.
  void Build(uint32_t format, int32_t width, int32_t height) {
    source = std::make_shared<TKEL_lumaGRIDStreamingSourceFilter>();
    source->SetPixelFormat(format);
    source->SetVideoRect(TRect{0, 0, width, height});
    source->VideoPin()->SetAvgTimePerFrame(400000);
    source->SetAudioFormat(TKEL_WaveFormatEx{1, 2, 44100, 176400, 4, 16, 0});
    ASSERT_EQ(graph.AddFilter(source, "MOX lumaGRID Sourcefilter"), S_OK);
    ASSERT_EQ(graph.AddFilter(videoSink, "Video sink"), S_OK);
    ASSERT_EQ(graph.AddFilter(audioSink, "Audio sink"), S_OK);
    ASSERT_EQ(graph.ConnectDirect(source->VideoPin(), videoSink->In()), S_OK);
    ASSERT_EQ(graph.ConnectDirect(source->AudioPin(), audioSink->In()), S_OK);
  }
  TKEL_WriteGraph graph;
  std::shared_ptr<TKEL_lumaGRIDStreamingSourceFilter> source;
  std::shared_ptr<TRecordingSink> videoSink = std::make_shared<TRecordingSink>();
  std::shared_ptr<TRecordingSink> audioSink = std::make_shared<TRecordingSink>();
  uint32_t fill_ = 0, wanted_ = 0;
};

TEST_F(SourceFilterTest, PixelFormatsGiveTheirSubtypesBitsAndCompression) {
  struct TCase {
    uint32_t Format;
    const TGUID* Subtype;
    uint16_t Bits;
    uint32_t Compression;
  } cases[] = {
      {D3DFMT_R8G8B8, &MEDIASUBTYPE_RGB24, 24, 0},       {D3DFMT_A8R8G8B8, &MEDIASUBTYPE_ARGB32, 32, 0},
      {D3DFMT_X8R8G8B8, &MEDIASUBTYPE_RGB32, 32, 0},     {D3DFMT_A2R10G10B10, &MEDIASUBTYPE_A2R10G10B10, 32, 0},
      {D3DFMT_YUY2, &MEDIASUBTYPE_YUY2, 16, 0x32595559},
  };
  for (const auto& c : cases) {
    TKEL_lumaGRIDStreamingSourceFilter f;
    f.SetPixelFormat(c.Format);
    f.SetVideoRect(TRect{0, 0, 1366, 10});
    TKEL_MediaType t;
    ASSERT_EQ(f.VideoPin()->GetMediaType(0, t), S_OK);
    EXPECT_EQ(t.Subtype, *c.Subtype) << c.Format;
    const auto* v = VideoInfoOf(t);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->bmiHeader.biBitCount, c.Bits);
    EXPECT_EQ(v->bmiHeader.biCompression, c.Compression);
    EXPECT_EQ(v->bmiHeader.biSizeImage, uint32_t(((1366 * c.Bits + 31) / 32) * 4 * 10));
  }
  TKEL_lumaGRIDStreamingSourceFilter f;
  EXPECT_EQ(f.VideoPin()->Name, "Out0");
  EXPECT_EQ(f.AudioPin()->Name, "Out1");
  EXPECT_EQ(f.GetCurFile(), "MOX-sourcefilter");
  EXPECT_EQ(f.GetPixelFormat(), 20u);
  TKEL_MediaType t;
  EXPECT_EQ(f.VideoPin()->GetMediaType(1, t), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(f.VideoPin()->GetMediaType(-1, t), E_INVALIDARG);
}

TEST_F(SourceFilterTest, FormatBlocksByteForByte) {
  TKEL_lumaGRIDStreamingSourceFilter f;
  f.SetVideoRect(TRect{0, 0, 160, 120});
  f.VideoPin()->SetAvgTimePerFrame(400000);
  f.VideoPin()->SetBitRate(1000000);
  f.SetAudioFormat(TKEL_WaveFormatEx{1, 2, 44100, 176400, 4, 16, 0});
  TKEL_MediaType v, a;
  f.VideoPin()->GetMediaType(0, v);
  f.AudioPin()->GetMediaType(0, a);
  const uint8_t expectedVideo[88] = {
      0, 0, 0, 0, 0, 0, 0, 0, 160, 0, 0, 0, 120, 0, 0, 0,  // rcSource
      0, 0, 0, 0, 0, 0, 0, 0, 160, 0, 0, 0, 120, 0, 0, 0,  // rcTarget
      0x40, 0x42, 0x0F, 0, 0, 0, 0, 0,                     // bit rate, error rate
      0x80, 0x1A, 0x06, 0, 0, 0, 0, 0,                     // 400000
      40, 0, 0, 0, 160, 0, 0, 0, 120, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,  // size, w, h, planes, bits, BI_RGB
      0x00, 0xE1, 0, 0,                                    // 57600 bytes
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(v.Format.size(), 88u);
  EXPECT_EQ(std::memcmp(v.Format.data(), expectedVideo, 88), 0);
  EXPECT_EQ(v.Majortype, MEDIATYPE_Video);
  EXPECT_EQ(v.Formattype, FORMAT_VideoInfo);
  const uint8_t expectedAudio[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  ASSERT_EQ(a.Format.size(), 18u);
  EXPECT_EQ(std::memcmp(a.Format.data(), expectedAudio, 18), 0);
  EXPECT_EQ(a.Subtype, MEDIASUBTYPE_WAVE);
  EXPECT_EQ(a.Formattype, FORMAT_WaveFormatEx);
}

TEST_F(SourceFilterTest, StreamConfigKeepsThePinsOwnType) {
  TKEL_lumaGRIDStreamingSourceFilter f;
  f.SetVideoRect(TRect{0, 0, 160, 120});
  TKEL_MediaType own, other, after;
  f.VideoPin()->GetFormat(own);
  EXPECT_EQ(f.VideoPin()->SetFormat(own), S_OK);
  other = MakeVideoMediaType(MEDIASUBTYPE_RGB24, 320, 240, 400000, 0, 24);
  EXPECT_EQ(f.VideoPin()->SetFormat(other), S_FALSE);
  f.VideoPin()->GetFormat(after);
  EXPECT_EQ(after.Format, own.Format);
  TKEL_StreamCaps caps;
  EXPECT_EQ(f.VideoPin()->GetStreamCaps(0, after, caps), S_OK);
  EXPECT_EQ(f.VideoPin()->GetStreamCaps(1, after, caps), S_FALSE);
  EXPECT_EQ(f.VideoPin()->GetNumberOfCapabilities(), 1);
}

TEST_F(SourceFilterTest, DeliverRefusesBadInputAtOnce) {
  Build(D3DFMT_R8G8B8, 100, 4);
  uint8_t b[4] = {};
  EXPECT_EQ(source->Deliver(b, 0, true, 300), E_INVALIDARG);
  EXPECT_EQ(source->Deliver(nullptr, 10, true, 300), E_INVALIDARG);
}

// The streaming side and the run side meet per sample; frames leave bottom-up at the
// bitmap's padded stride, stamps strictly increasing.
TEST_F(SourceFilterTest, ThreadsHandShakeFramesBottomUpAtThePaddedStride) {
  struct TCase {
    int32_t Width, Pitch;
  } cases[] = {{100, 320}, {1366, 4100}, {7, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    graph.Clear();
    videoSink = std::make_shared<TRecordingSink>();
    audioSink = std::make_shared<TRecordingSink>();
    const int32_t h = 4;
    Build(D3DFMT_R8G8B8, c.Width, h);
    ASSERT_EQ(graph.Run(), S_OK);
    const int32_t row = c.Width * 3, stride = (row + 3) & ~3;
    for (int frame = 0; frame < 3; ++frame) {
      std::vector<uint8_t> f(size_t(c.Pitch) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < row; ++x) f[size_t(y) * c.Pitch + x] = uint8_t(y * 50 + x % 7 + frame);
      // The first frame announced before the area, the second with the same start.
      int64_t start = frame == 0 ? -1 : (frame == 1 ? -1 : 400000), stop = frame * 400000;
      source->VideoPin()->SetNextSampleTimes(start, stop);
      ASSERT_EQ(source->Deliver(f.data(), int32_t(f.size()), true, c.Pitch), S_OK);
    }
    ASSERT_TRUE(videoSink->WaitFor([](auto& s) { return s.Samples.size() == 3; }));
    graph.Stop();
    std::lock_guard<std::mutex> g(videoSink->lock_);
    for (int frame = 0; frame < 3; ++frame) {
      const auto& s = videoSink->Samples[size_t(frame)];
      ASSERT_EQ(s.Data.size(), size_t(stride) * h);
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < row; ++x)
          ASSERT_EQ(s.Data[size_t(r) * stride + x], uint8_t((h - 1 - r) * 50 + x % 7 + frame)) << r << " " << x;
    }
    EXPECT_EQ(videoSink->Samples[0].Start, 9999);
    EXPECT_EQ(videoSink->Samples[0].Stop, 19999);
    EXPECT_EQ(videoSink->Samples[1].Start, 19999);  // 1 ms after the first
    EXPECT_EQ(videoSink->Samples[2].Start, 400000);
    EXPECT_TRUE(videoSink->Ended);
  }
}

TEST_F(SourceFilterTest, DeliverNobodyTakesReturnsTheTimeOut) {
  TKEL_lumaGRIDStreamingSourceFilter::SampleWantedWaitMs = 50;
  Build(D3DFMT_R8G8B8, 16, 2);
  // Stopped: no streaming thread offers a sample.
  std::vector<uint8_t> f(48 * 2);
  EXPECT_EQ(source->Deliver(f.data(), int32_t(f.size()), true, 48), VFW_E_TIMEOUT);
  // Running, but downstream still holds the last sample: the next is not asked for in time.
  videoSink->Hold = true;
  ASSERT_EQ(graph.Run(), S_OK);
  EXPECT_EQ(source->Deliver(f.data(), int32_t(f.size()), true, 48), S_OK);
  ASSERT_TRUE(videoSink->WaitFor([](auto& s) { return s.Arrived == 1; }));
  EXPECT_EQ(source->Deliver(f.data(), int32_t(f.size()), true, 48), VFW_E_TIMEOUT);
  videoSink->Release();
  graph.Stop();
}

TEST_F(SourceFilterTest, StopDuringDeliverEndsBothStreams) {
  TKEL_lumaGRIDStreamingSourceFilter::SampleWantedWaitMs = 5000;
  Build(D3DFMT_R8G8B8, 16, 2);
  videoSink->Hold = true;
  ASSERT_EQ(graph.Run(), S_OK);
  std::vector<uint8_t> f(48 * 2);
  ASSERT_EQ(source->Deliver(f.data(), int32_t(f.size()), true, 48), S_OK);
  ASSERT_TRUE(videoSink->WaitFor([](auto& s) { return s.Arrived == 1; }));
  HRESULT second = S_OK;
  std::thread run([&] { second = source->Deliver(f.data(), int32_t(f.size()), true, 48); });
  std::thread stopper([&] { graph.Stop(); });
  videoSink->Release();
  stopper.join();
  run.join();
  EXPECT_TRUE(second == S_OK || second == VFW_E_TIMEOUT) << std::hex << second;
  EXPECT_TRUE(videoSink->Ended);
  EXPECT_TRUE(audioSink->Ended);
  // Nothing unfilled left: every sample that arrived was delivered by the run.
  std::lock_guard<std::mutex> g(videoSink->lock_);
  EXPECT_LE(videoSink->Samples.size(), 2u);
}

TEST_F(SourceFilterTest, DownstreamFailureIsKeptUntilTaken) {
  Build(D3DFMT_R8G8B8, 16, 2);
  audioSink->Result = E_FAIL;
  ASSERT_EQ(graph.Run(), S_OK);
  std::vector<uint8_t> block(400);
  ASSERT_EQ(source->Deliver(block.data(), 400, false, 400), S_OK);
  ASSERT_TRUE(audioSink->WaitFor([](auto& s) { return s.Ended; }));
  EXPECT_EQ(source->Deliver(block.data(), 400, false, 400), E_FAIL);
  EXPECT_EQ(source->TakeLastError(), E_FAIL);
  EXPECT_EQ(source->TakeLastError(), S_OK);
  graph.Stop();
}

TEST_F(SourceFilterTest, AudioAllocatorHoldsTheLongestBlock) {
  Build(D3DFMT_R8G8B8, 16, 2);
  EXPECT_EQ(source->VideoPin()->Allocator()->GetProperties().cbBuffer, ((96 + 32) / 16) * 16);
  EXPECT_EQ(source->AudioPin()->Allocator()->GetProperties().cbBuffer, ((176400 * 5 + 32) / 16) * 16);
}

}  // namespace
