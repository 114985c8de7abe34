// Network sources against a real HTTP server on the loopback: a generated MPEG-TS clip
// plays on a player like a file, and a server that accepts and then stays silent makes the
// open give up at the open wait (on an injected tick) or at once when the player stops.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "media/KEL_MediaComponents.h"
#include "media/KEL_MediaDecodeGraph.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/media/ScriptedVideoShow.h"
#include "tests/support/SuiteTempEnvironment.h"

namespace {

// Answers every request with the body (its length given), or, when silent, reads the
// request and sends nothing until it is stopped. With holdAfter the rest of the body waits
// for Release (a connection closed meanwhile is dropped).
class NetStreamServer {
 public:
  NetStreamServer(std::string body, bool silent, size_t holdAfter = std::string::npos)
      : body_(std::move(body)), silent_(silent), holdAfter_(holdAfter) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("loopback server");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~NetStreamServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) close(fd);
    close(listen_);
  }
  // The name ends in a digit, as a stream's name does.
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/stream1"; }
  int Requests() const { return requests_.load(); }
  void Release() { released_ = true; }

 private:
  bool Wait(int fd, short events) {
    pollfd p{fd, events, 0};
    while (!stop_.load())
      if (poll(&p, 1, 20) > 0) return true;
    return false;
  }
  bool Send(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      if (!Wait(fd, POLLOUT)) return false;
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += size_t(n);
    }
    return true;
  }
  // Until released; false when the peer closed or the server stops first.
  bool HeldOpen(int fd) {
    while (!released_.load() && !stop_.load()) {
      pollfd p{fd, POLLIN, 0};
      char c;
      if (poll(&p, 1, 20) > 0 && recv(fd, &c, 1, 0) <= 0) return false;
    }
    return !stop_.load();
  }
  void Serve() {
    while (Wait(listen_, POLLIN)) {
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos && Wait(fd, POLLIN)) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      ++requests_;
      if (silent_) {
        held_.push_back(fd);
        continue;
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                                std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      const size_t hold = holdAfter_ == std::string::npos ? reply.size() : reply.size() - body_.size() + holdAfter_;
      if (Send(fd, reply.substr(0, hold)) && HeldOpen(fd)) Send(fd, reply.substr(hold));
      close(fd);
    }
  }

  const std::string body_;
  const bool silent_;
  const size_t holdAfter_;
  std::atomic<bool> released_{false};
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::vector<int> held_;
  std::thread thread_;
};

class NetworkStreamSourceTest : public TSuiteTempEnvironmentTest {
 protected:
  void SetUp() override {
    ProgramClosing = false;
    SetMediaOpenTickForTests([this] { return tick_.load(); });
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) {
      std::lock_guard guard(logLock_);
      log_.push_back(line);
    });
  }
  void TearDown() override {
    SetLogLineSink(previousSink_);
    SetMediaOpenTickForTests(nullptr);
    ProgramClosing = true;
  }

  // The bytes of a frame-coded clip in the container the extension names, 25 fps, a
  // keyframe every 12 frames.
  static std::string ClipBytes(int frames, const std::string& extension) {
    const auto file = env_->Root() / "tmp" / ("net" + std::to_string(frames) + extension);
    if (!std::filesystem::exists(file)) {
      TClipContent c;
      c.audio = false;
      c.frames = frames;
      c.keyframeInterval = 12;
      c.frameCodes = true;
      MakeClip(file, c);
    }
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  void PlayFirstFrame(const std::string& clip);

  bool Logged(const std::string& part) {
    std::lock_guard guard(logLock_);
    for (const std::string& line : log_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  std::atomic<uint32_t> tick_{1000};
  TLogLineSink previousSink_;
  std::mutex logLock_;
  std::vector<std::string> log_;
};


// An MPEG-TS, and an AVI whose header tells its length.
TEST_F(NetworkStreamSourceTest, AStreamedClipReachesItsFirstFrameUnsynchronised) {
  for (const char* extension : {".ts", ".avi"}) {
    SCOPED_TRACE(extension);
    PlayFirstFrame(ClipBytes(50, extension));
  }
}

// A player of the server's stream on a pool of its own; released and freed at the end.
struct NetStreamPlayer {
  explicit NetStreamPlayer(const std::string& url) {
    InitializeStreamingMediaUnit();
    show.InfoOverlay = true;
    pool = std::make_unique<TGlobal_VideoObjectsManager>(&show);
    object.AddUser(pool.get());
    object.SetSourceName(url);
    object.SetVideoStreamIndex(0);
    object.SetStartPosMS(0);
    object.SetEndPosMS(60000);
    object.SetLoadPosMS(0);
    player = pool->AcquirePlayer(&object, {}, 0, false);
  }
  ~NetStreamPlayer() {
    if (player) pool->ReleasePlayer(player, true);
    pool.reset();
    FinalizeStreamingMediaUnit();
  }
  // Render passes until done says so; false after 20 s (a bound, not a pacing).
  bool PassUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pool->WakeReadyPlayers();
      pool->PrepareAllFrames(10, true);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  const TKEL_VideoFrameBuffer* Frame() { return player->VideoRenderer()->CurrentFrame(); }
  bool StatusHas(const char* text) { return player->GetStatusText().find(text) != std::string::npos; }

  TScriptedVideoShow show;
  std::unique_ptr<TGlobal_VideoObjectsManager> pool;
  TKEL_StreamingMediaDataObject object;
  TKEL_VideoOnTexture_Player* player = nullptr;
};

void NetworkStreamSourceTest::PlayFirstFrame(const std::string& clip) {
  NetStreamServer server(clip, false);
  NetStreamPlayer p(server.Url());
  ASSERT_NE(p.player, nullptr);
  ASSERT_TRUE(p.PassUntil([&] { return p.Frame() != nullptr; })) << p.player->GetStatusText();
  const TKEL_VideoFrameBuffer* frame = p.Frame();
  const int code = ReadFrameCode(frame->Planes[0].data(), frame->Pitch(0), frame->Width, frame->Height);
  EXPECT_GE(code, 0);
  EXPECT_LT(code, 50);
  EXPECT_FALSE(p.player->SyncToClock.load());  // a stream is not positioned by the show
  EXPECT_EQ(p.player->SeekCount(), 0);
}

// The first quarter of a 12 s clip is less than the buffer time: nothing plays until the
// rest comes. An MPEG-TS, and an AVI.
TEST_F(NetworkStreamSourceTest, AStreamHeldBackBuffersAndPlaysOnceTheRestComes) {
  for (const char* extension : {".ts", ".avi"}) {
    SCOPED_TRACE(extension);
    const std::string clip = ClipBytes(300, extension);
    NetStreamServer server(clip, false, clip.size() / 4);
    NetStreamPlayer p(server.Url());
    ASSERT_NE(p.player, nullptr);
    ASSERT_TRUE(p.PassUntil([&] { return p.StatusHas(" Buffering: "); })) << p.player->GetStatusText();
    EXPECT_TRUE(p.StatusHas("s remainig)")) << p.player->GetStatusText();
    EXPECT_EQ(p.Frame(), nullptr);
    server.Release();
    ASSERT_TRUE(p.PassUntil([&] { return p.Frame() != nullptr && p.StatusHas(" Buffer: "); }))
        << p.player->GetStatusText();
  }
}

// Given back while its open waits on a silent server, a player is idle at once, long before
// a read of the server would time out.
TEST_F(NetworkStreamSourceTest, APlayerGivenBackDuringItsOpenDoesNotWaitForTheServer) {
  NetStreamServer server("", true);
  NetStreamPlayer p(server.Url());
  ASSERT_NE(p.player, nullptr);
  ASSERT_TRUE(p.PassUntil([&] { return server.Requests() == 1; }));
  auto release = std::async(std::launch::async, [&] { return p.pool->ReleasePlayer(p.player, true); });
  EXPECT_EQ(release.wait_for(std::chrono::milliseconds(kNetworkReadTimeoutMs / 2)), std::future_status::ready);
  release.get();
  p.player = nullptr;
}

// A name that ends as a stream's is read ahead; a file on the same server is not.
TEST_F(NetworkStreamSourceTest, OnlyAStreamIsReadAhead) {
  NetStreamServer server(ClipBytes(50, ".avi"), false);
  const std::string stream = server.Url();
  for (const std::string& name : {stream, stream.substr(0, stream.rfind('/')) + "/clip.avi"}) {
    SCOPED_TRACE(name);
    TKEL_MediaGraph graph;
    TKEL_GraphSource source;
    source.Name = name;
    source.VideoStream = 0;
    ASSERT_EQ(graph.Open(source), S_OK);
    EXPECT_EQ(graph.GetBufferStatusText().empty(), name != stream);
  }
}

TEST(NetworkBufferTexts, AsTheyFillAndPlay) {
  struct TCase {
    bool buffering;
    int32_t percent;
    int64_t remainingMs;
    const char* text;
  } cases[] = {
      {true, 40, 3200, " Buffering: 40%  (3s remainig)"},
      {true, 100, 0, " Buffering: 100%"},
      {false, 40, 3200, " Buffer: 40%"},
  };
  for (const TCase& c : cases) EXPECT_EQ(NetworkBufferText(c.buffering, c.percent, c.remainingMs), c.text);
}

// The graph's open and the analysis each give up; the graph also when its player stops.
TEST_F(NetworkStreamSourceTest, ASilentServerEndsTheOpenAtTheWaitOrTheStop) {
  struct TCase {
    const char* what;
    bool analysis;
    bool stop;
    const char* logged;
  } cases[] = {
      {"graph, open wait", false, false, "No answer within 20 s from "},
      {"analysis, open wait", true, false, "no answer within 20 s from "},
      {"graph, stopped", false, true, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    NetStreamServer server("", true);
    std::atomic<bool> stop{false};
    auto open = std::async(std::launch::async, [&] {
      if (c.analysis) {
        TKEL_MediaInformator informator(nullptr, 0, "", -1);
        informator.SetSourceName(server.Url());
        return informator.BuildGraph(nullptr, false, true);
      }
      TKEL_MediaGraph graph;
      TKEL_GraphSource source;
      source.Name = server.Url();
      source.VideoStream = 0;
      source.Abort = [&] { return stop.load(); };
      return graph.Open(source);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Requests() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.Requests(), 1);
    EXPECT_NE(open.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);  // it waits on the server
    if (c.stop)
      stop = true;
    else
      tick_ += kNetworkOpenWaitMs;
    ASSERT_EQ(open.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_TRUE(Failed(open.get()));
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged + server.Url()));
    }
    tick_ = 1000;
  }
}

// Pictures that change their format midway: PNG frames, the first five RGB, then grey,
// each white on its right half and black on its left.
void NetMakeFormatChangingClip(const std::filesystem::path& file, int width, int height) {
  AVFormatContext* out = nullptr;
  Check(avformat_alloc_output_context2(&out, nullptr, nullptr, file.c_str()), "output");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* encoders[2] = {avcodec_alloc_context3(codec), avcodec_alloc_context3(codec)};
  const AVPixelFormat formats[2] = {AV_PIX_FMT_RGB24, AV_PIX_FMT_GRAY8};
  for (int e = 0; e < 2; ++e) {
    encoders[e]->width = width;
    encoders[e]->height = height;
    encoders[e]->time_base = AVRational{1, 25};
    encoders[e]->pix_fmt = formats[e];
    Check(avcodec_open2(encoders[e], codec, nullptr), "png encoder");
  }
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->time_base = AVRational{1, 25};
  avcodec_parameters_from_context(stream->codecpar, encoders[0]);
  Check(avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE), "open");
  Check(avformat_write_header(out, nullptr), "header");
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (int i = 0; i < 10; ++i) {
    AVCodecContext* enc = encoders[i < 5 ? 0 : 1];
    av_frame_unref(frame);
    frame->format = enc->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    const int bytes = enc->pix_fmt == AV_PIX_FMT_RGB24 ? 3 : 1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * bytes; ++x) frame->data[0][y * frame->linesize[0] + x] = x / bytes < width / 2 ? 0 : 255;
    frame->pts = i;
    Check(avcodec_send_frame(enc, frame), "png frame");
    while (avcodec_receive_packet(enc, packet) >= 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  }
  av_write_trailer(out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  for (AVCodecContext*& enc : encoders) avcodec_free_context(&enc);
  avio_closep(&out->pb);
  avformat_free_context(out);
}

// The luma a quarter and three quarters across the middle row of each picture.
class NetHalfLumaSink : public IKEL_MediaSink {
 public:
  bool AcceptsVideo() override { return true; }
  bool ReceiveVideo(const TKEL_VideoFrame& f, const std::atomic<bool>&) override {
    const uint8_t* row = f.Planes[0] + ptrdiff_t(f.Height / 2) * f.Pitches[0];
    std::lock_guard guard(lock);
    lumas.push_back({row[f.Width / 4], row[f.Width * 3 / 4]});
    return true;
  }
  void EndOfStream() override { ended = true; }
  std::mutex lock;
  std::vector<std::pair<int, int>> lumas;
  std::atomic<bool> ended{false};
};

TEST_F(NetworkStreamSourceTest, APictureFormatChangeMidwayIsConvertedFromTheNewFormat) {
  const auto file = env_->Root() / "tmp" / "format_change.avi";
  NetMakeFormatChangingClip(file, 320, 240);
  NetHalfLumaSink sink;
  TKEL_MediaGraph graph;
  graph.SetSink(&sink);
  TKEL_GraphSource source;
  source.Name = file.string();
  source.VideoStream = 0;
  ASSERT_EQ(graph.Open(source), S_OK);
  graph.Run();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sink.ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  graph.Close();
  std::lock_guard guard(sink.lock);
  ASSERT_EQ(sink.lumas.size(), 10u);
  for (size_t i = 0; i < sink.lumas.size(); ++i) {
    EXPECT_LT(sink.lumas[i].first, 64) << "picture " << i;
    EXPECT_GT(sink.lumas[i].second, 192) << "picture " << i;
  }
}

// Records each picture's code with the mark it had; holds the picture after holdAt until
// the graph changes state (then it is offered again).
class NetMarkSink : public IKEL_MediaSink {
 public:
  explicit NetMarkSink(int holdAt) : holdAt_(holdAt) {}
  bool AcceptsVideo() override { return true; }
  bool ReceiveVideo(const TKEL_VideoFrame& f, const std::atomic<bool>& cancel) override {
    const int code = ReadFrameCode(f.Planes[0], f.Pitches[0], f.Width, f.Height);
    if (code == holdAt_ && !holding_.exchange(true)) {
      while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return false;
    }
    std::lock_guard guard(lock);
    shown.push_back({code, invalid.load()});
    return true;
  }
  void EndOfStream() override { ended = true; }
  std::atomic<bool> invalid{false};
  std::mutex lock;
  std::vector<std::pair<int, bool>> shown;  // code, marked invalid
  std::atomic<bool> ended{false};
  bool Holding() const { return holding_.load(); }

 private:
  const int holdAt_;
  std::atomic<bool> holding_{false};
};

// After the run, and after a pause and a run again, the first three pictures are marked
// invalid, the held one among them; then they are valid. A file is never marked.
TEST_F(NetworkStreamSourceTest, AfterEachStateChangeTheFirstThreePicturesAreMarkedInvalid) {
  NetStreamServer server(ClipBytes(50, ".ts"), false);
  NetMarkSink sink(6);
  std::atomic<int> marks{0};
  TKEL_MediaGraph graph;
  graph.SetSink(&sink);
  TKEL_GraphSource source;
  source.Name = server.Url();
  source.VideoStream = 0;
  source.FrameInvalid = [&](bool invalid) {
    sink.invalid = invalid;
    ++marks;
  };
  ASSERT_EQ(graph.Open(source), S_OK);
  graph.Run();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!sink.Holding() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(sink.Holding());
  graph.Pause();
  TKEL_GraphState state;
  ASSERT_EQ(graph.GetState(5000, state), S_OK);
  graph.Run();
  while (!sink.ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  graph.Close();
  std::lock_guard guard(sink.lock);
  ASSERT_EQ(sink.shown.size(), 50u);
  for (size_t i = 0; i < sink.shown.size(); ++i) {
    EXPECT_EQ(sink.shown[i].first, int(i));
    EXPECT_EQ(sink.shown[i].second, i < 3 || (i >= 6 && i < 9)) << "picture " << i;
  }

  const int streamMarks = marks.exchange(0);
  EXPECT_EQ(streamMarks, 51);  // the held picture twice
  TKEL_MediaGraph file;
  NetHalfLumaSink any;
  file.SetSink(&any);
  const std::string stream = server.Url();
  source.Name = stream.substr(0, stream.rfind('/')) + "/clip.ts";
  ASSERT_EQ(file.Open(source), S_OK);
  file.Run();
  while (!any.ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(any.ended.load());
  EXPECT_EQ(marks.load(), 0);
}

// On a player, unsynchronised: the first three pictures of the stream never reach its
// frames; the first one stored is the fourth.
TEST_F(NetworkStreamSourceTest, APlayersFirstThreeStreamPicturesAreSkipped) {
  NetStreamServer server(ClipBytes(50, ".ts"), false);
  NetStreamPlayer p(server.Url());
  ASSERT_NE(p.player, nullptr);
  ASSERT_TRUE(p.PassUntil([&] { return p.Frame() != nullptr; })) << p.player->GetStatusText();
  EXPECT_FALSE(p.player->SyncToClock.load());
  TKEL_VideoRenderFilter& filter = *p.player->VideoRenderer();
  EXPECT_EQ(filter.SkippedFrames(), 3);
  EXPECT_EQ(filter.FirstReceived(), 3 * 400000);
  const int code = ReadFrameCode(p.Frame()->Planes[0].data(), p.Frame()->Pitch(0), p.Frame()->Width, p.Frame()->Height);
  EXPECT_GE(code, 3);
}

}  // namespace
