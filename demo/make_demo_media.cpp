// Writes the demo show's picture and clip into the folder given (the build does so into
// demo/): Demo_Picture.png, a 1024 x 768 test picture, and Demo_Clip.avi, 12 s of 320 x 240
// MPEG-4 video at 25 fps without sound. Every clip frame shows its number in large digits
// and, along its bottom edge, in 12 cells of 16 x 16 pixels (most significant bit left,
// white for 1), so a frame read back from the output can be told by its pixels.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int kClipWidth = 320, kClipHeight = 240, kClipRate = 25, kClipFrames = 12 * kClipRate;
constexpr int kCodeBits = 12, kCodeCell = 16;

void Check(int error, const char* what) {
  if (error < 0) throw std::runtime_error(std::string("clip: ") + what);
}

QImage Picture() {
  QImage image(1024, 768, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 768);
  sky.setColorAt(0, QColor(20, 60, 140));
  sky.setColorAt(1, QColor(240, 150, 60));
  p.fillRect(image.rect(), sky);
  p.setPen(QPen(QColor(255, 255, 255, 90), 2));
  for (int x = 0; x <= 1024; x += 64) p.drawLine(x, 0, x, 768);
  for (int y = 0; y <= 768; y += 64) p.drawLine(0, y, 1024, y);
  const QColor rings[] = {QColor(230, 40, 40), QColor(40, 200, 80), QColor(250, 220, 40)};
  for (int i = 0; i < 3; ++i) {
    QRadialGradient ball(QPointF(260 + 250 * i, 360), 120);
    ball.setColorAt(0, Qt::white);
    ball.setColorAt(1, rings[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QPointF(260 + 250 * i, 360), 110, 110);
  }
  p.setPen(Qt::white);
  QFont font("DejaVu Sans", 56, QFont::Bold);
  p.setFont(font);
  p.drawText(QRect(0, 560, 1024, 120), Qt::AlignCenter, "Demo picture");
  p.setPen(QPen(Qt::white, 8));
  p.setBrush(Qt::NoBrush);
  p.drawRect(image.rect().adjusted(4, 4, -4, -4));
  return image;
}

// One frame of the clip in RGB: a colour that turns with the frame, the number, the code.
QImage ClipFrame(int number) {
  QImage image(kClipWidth, kClipHeight, QImage::Format_RGB888);
  image.fill(QColor::fromHsv((number * 3) % 360, 160, 120));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::white);
  p.setFont(QFont("DejaVu Sans Mono", 72, QFont::Bold));
  p.drawText(QRect(0, 20, kClipWidth, 160), Qt::AlignCenter, QString::number(number));
  // A bar that runs across once a second.
  const int x = (number % kClipRate) * kClipWidth / kClipRate;
  p.fillRect(x, 190, kClipWidth / kClipRate, 12, Qt::yellow);
  for (int bit = 0; bit < kCodeBits; ++bit) {
    const bool on = (number >> (kCodeBits - 1 - bit)) & 1;
    p.fillRect(bit * kCodeCell, kClipHeight - kCodeCell, kCodeCell, kCodeCell, on ? Qt::white : Qt::black);
  }
  return image;
}

// BT.601 studio range, the chroma of each 2 x 2 block averaged.
void ToYUV420(const QImage& rgb, AVFrame* frame) {
  auto pixel = [&](int x, int y) { return rgb.constScanLine(y) + 3 * x; };
  for (int y = 0; y < kClipHeight; ++y)
    for (int x = 0; x < kClipWidth; ++x) {
      const uint8_t* c = pixel(x, y);
      frame->data[0][y * frame->linesize[0] + x] = uint8_t(std::clamp(16 + (66 * c[0] + 129 * c[1] + 25 * c[2] + 128) / 256, 0, 255));
    }
  for (int y = 0; y < kClipHeight / 2; ++y)
    for (int x = 0; x < kClipWidth / 2; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* c = pixel(2 * x + dx, 2 * y + dy);
          r += c[0];
          g += c[1];
          b += c[2];
        }
      r /= 4;
      g /= 4;
      b /= 4;
      frame->data[1][y * frame->linesize[1] + x] = uint8_t(std::clamp(128 + (-38 * r - 74 * g + 112 * b + 128) / 256, 0, 255));
      frame->data[2][y * frame->linesize[2] + x] = uint8_t(std::clamp(128 + (112 * r - 94 * g - 18 * b + 128) / 256, 0, 255));
    }
}

void WriteClip(const std::filesystem::path& file) {
  AVFormatContext* out = nullptr;
  Check(avformat_alloc_output_context2(&out, nullptr, nullptr, file.c_str()), "output");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) throw std::runtime_error("clip: no MPEG-4 encoder");
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = kClipWidth;
  enc->height = kClipHeight;
  enc->time_base = AVRational{1, kClipRate};
  enc->framerate = AVRational{kClipRate, 1};
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->gop_size = kClipRate;
  enc->bit_rate = 1500000;
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(enc, codec, nullptr), "encoder");
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->time_base = enc->time_base;
  stream->avg_frame_rate = enc->framerate;
  avcodec_parameters_from_context(stream->codecpar, enc);
  Check(avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE), "open");
  Check(avformat_write_header(out, nullptr), "header");
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) >= 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  for (int i = 0; i < kClipFrames; ++i) {
    av_frame_unref(frame);
    frame->format = enc->pix_fmt;
    frame->width = kClipWidth;
    frame->height = kClipHeight;
    Check(av_frame_get_buffer(frame, 0), "frame");
    ToYUV420(ClipFrame(i), frame);
    frame->pts = i;
    Check(avcodec_send_frame(enc, frame), "send");
    drain();
  }
  avcodec_send_frame(enc, nullptr);
  drain();
  Check(av_write_trailer(out), "trailer");
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&enc);
  avio_closep(&out->pb);
  avformat_free_context(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Painting text needs the fonts of an application; no display is wanted at build time.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  if (!Picture().save(QString::fromStdString((folder / "Demo_Picture.png").string()), "PNG")) {
    std::fprintf(stderr, "could not write the demo's picture into %s\n", folder.c_str());
    return 1;
  }
  try {
    WriteClip(folder / "Demo_Clip.avi");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "could not write the demo's clip into %s: %s\n", folder.c_str(), e.what());
    return 1;
  }
  return 0;
}
