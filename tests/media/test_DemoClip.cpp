// The demo show's clip as the build writes it: the media layer analyses it as 12 s of
// 320 x 240 video at 25 fps without sound, and every decoded frame carries its own number
// in the 12 cells along its bottom edge, which frames read back from the output are told by.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <vector>

#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "support/DemoClip.h"

namespace {

namespace fs = std::filesystem;

// The codes of every frame, in decoding order; empty when the file does not open.
std::vector<int> DemoClipCodes(const fs::path& file) {
  std::vector<int> codes;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0) return codes;
  avformat_find_stream_info(in, nullptr);
  const AVCodec* codec = avcodec_find_decoder(in->streams[0]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, in->streams[0]->codecpar);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) codes.push_back(DemoClipCode(frame->data[0], frame->linesize[0], frame->width, frame->height));
  };
  while (av_read_frame(in, packet) >= 0) {
    avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    drain();
  }
  avcodec_send_packet(decoder, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&in);
  return codes;
}

TEST(DemoClip, TwelveSecondsOfVideoWhoseFramesCarryTheirNumbers) {
  ASSERT_TRUE(fs::exists(DemoClipFile())) << "written by the build (make_demo_media)";
  InitializeStreamingMediaUnit();
  {
    auto* object = new TKEL_StreamingMediaDataObject();
    object->SetSourceName(DemoClipFile().string());
    object->SetVideoStreamIndex(0);
    TKEL_MediaInformator& info = *object->GetInformator();
    ASSERT_TRUE(object->Analyse());
    EXPECT_EQ(info.GetAudioStreamCount(), 0);
    ASSERT_EQ(info.GetVideoStreamCount(), 1);
    TKEL_MediaStreamInfos& video = info.GetVideoStreamInfos(0);
    EXPECT_NEAR(video.GetFramerateFPS(), 25.0, 1e-9);
    EXPECT_EQ(video.GetVideoRect(), (TRect{0, 0, 320, 240}));
    EXPECT_NEAR(video.DurationSeconds, 12.0, 0.05);
    delete object;
  }
  FinalizeStreamingMediaUnit();

  const std::vector<int> codes = DemoClipCodes(DemoClipFile());
  ASSERT_EQ(codes.size(), 300u);
  int wrong = 0;
  for (int n = 0; n < int(codes.size()); ++n)
    if (codes[size_t(n)] != n && ++wrong <= 3) ADD_FAILURE() << "frame " << n << " reads " << codes[size_t(n)];
  EXPECT_EQ(wrong, 0);
}

}  // namespace
