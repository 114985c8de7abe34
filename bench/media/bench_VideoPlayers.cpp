// Video players at 1080p on Mesa: decode, conversion into the player's frames and upload
// into a 1920x1080 texture (upload 0: the frames are only made current), stepped frame by
// frame as a frame-exact render does, each frame handed over once the show time reaches it.
// Targets: one player at least 50 frames a second; two at once 25 each on two cores.
// store_MB: the memory of one player's frames. mb_MB: the memory of a full 12 s
// multi-buffer at 1080p and 25 fps (300 frames), filled by the decode side.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchEnv.h"
#include "foundation/Globale_Definitionen.h"
#include "media/KEL_MultibufferSampleList.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoTextureUpload.h"
#include "platform/RenderDevice.h"
#include "tests/media/MediaClips.h"
#include "tests/media/ScriptedVideoShow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBenchFrames = 250;  // 10 s at 25 fps


fs::path FullHDClip() {
  static const fs::path file = [] {
    char templ[] = "/tmp/bench-video-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    const fs::path f = fs::path(templ) / "fullhd.avi";
    TClipContent c;
    c.audio = false;
    c.frames = kBenchFrames;
    c.width = 1920;
    c.height = 1080;
    c.keyframeInterval = 12;
    c.frameCodes = true;
    MakeClip(f, c);
    return f;
  }();
  return file;
}

// A small GL device current on this thread; none (the benchmark skipped) without one.
std::unique_ptr<platform::IRenderDevice> BenchDevice(benchmark::State& state) {
  auto device = platform::CreateEGLRenderDevice();
  platform::TDeviceParams params;
  params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 16;
  if (platform::Succeeded(device->Create(params, 1)) && device->MakeCurrent() && device->DrawsWithGL()) return device;
  state.SkipWithError("no EGL surfaceless OpenGL 3.3 context");
  return nullptr;
}

// A media object of a whole clip of `frames` frames at 25 fps, used by `user`.
std::unique_ptr<TKEL_StreamingMediaDataObject> ClipObject(const fs::path& clip, int frames, const void* user) {
  auto object = std::make_unique<TKEL_StreamingMediaDataObject>();
  object->AddUser(user);
  object->SetSourceName(clip.string());
  object->SetVideoStreamIndex(0);
  object->SetStartPosMS(0);
  object->SetEndPosMS(int64_t(frames) * 40);
  return object;
}

void PlayersAtFullHD(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool upload = state.range(1) != 0;
  ProgramClosing = false;
  InitializeStreamingMediaUnit();
  auto device = BenchDevice(state);
  if (!device) return;
  const fs::path clip = FullHDClip();
  TScriptedVideoShow show;
  std::vector<std::unique_ptr<TKEL_StreamingMediaDataObject>> objects;
  {
    TKEL_VideoTextureUploader uploader;
    TGlobal_VideoObjectsManager pool(&show);
    if (upload) pool.SetUploader(&uploader);
    std::vector<platform::TGLName> textures;
    std::vector<TKEL_VideoOnTexture_Player*> players;
    for (int i = 0; i < count; ++i) {
      auto object = ClipObject(clip, kBenchFrames, &objects);
      textures.push_back(device->CreateTexture(1920, 1080, nullptr));
      players.push_back(pool.AcquirePlayer(object.get(), textures.back(), i, false));
      if (!players.back()) state.SkipWithError("no player");
      objects.push_back(std::move(object));
    }
    int64_t frame = 0, shown = 0;
    for (auto _ : state) {
      // Round the clip again at its end: the jump back is one seek per player.
      const int64_t ms = (frame++ % (kBenchFrames - 1)) * 40;
      show.ShowTime = ms * 10000;
      pool.WakeReadyPlayers();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!pool.AreFramesReadyAt(ms * 10000)) {
        if (std::chrono::steady_clock::now() > deadline) {
          state.SkipWithError("no frame in time");
          break;
        }
        std::this_thread::yield();
      }
      pool.PrepareAllFrames(10, true);
      glFinish();  // the upload's work, done on the CPU by llvmpipe
      shown += count;
    }
    state.counters["fps_per_player"] = benchmark::Counter(double(shown) / count, benchmark::Counter::kIsRate);
    // What one player's frames take at 1080p (handed over: the frame shown, the one due and
    // the one on its way; in the store: its frames ahead, the current one and the recycled
    // buffers).
    if (!players.empty() && players[0]) state.counters["store_MB"] = double(players[0]->VideoRenderer()->BufferBytes()) / 1e6;
    for (auto& t : textures) device->DeleteTexture(t);
    pool.SetUploader(nullptr);
  }
  objects.clear();
  device->Release();
  FinalizeStreamingMediaUnit();
}
BENCHMARK(PlayersAtFullHD)
    ->ArgNames({"players", "upload"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(EnvNumber("ORVEL_VIDEO_BENCH_SECONDS", 3.0));

// One 1080p H.264 player beside FFmpeg's own decoder on the same cores: the clip decoded by
// `ffmpeg -i clip -f null -`, then by the player without the upload and with it, each as fast
// as it goes. ffmpeg_fps, decode_fps and player_fps are frames a second; decode_ratio and
// upload_ratio the player's against FFmpeg's. Targets: decode 0.8, with upload 0.5.
constexpr int kH264Frames = 250;

fs::path FullHDH264Clip() {
  static const fs::path file = [] {
    char templ[] = "/tmp/bench-h264-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    const fs::path f = fs::path(templ) / "fullhd.mp4";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
                             std::to_string(kH264Frames) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 '" +
                             f.string() + "'";
    if (std::system(make.c_str()) != 0) return fs::path();
    return f;
  }();
  return file;
}

// Seconds FFmpeg takes to decode the clip into nothing; below 0 when it cannot run.
double FFmpegNullSeconds(const fs::path& clip) {
  const std::string run = "ffmpeg -v error -nostdin -i '" + clip.string() + "' -f null -";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(run.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds one player takes for every frame of the clip, each frame handed over (and
// uploaded) before the next show time is asked for.
double PlayerSeconds(platform::IRenderDevice& device, const fs::path& clip, bool upload, bool& failed) {
  TScriptedVideoShow show;
  auto object = ClipObject(clip, kH264Frames, &show);
  double seconds = 0;
  {
    TKEL_VideoTextureUploader uploader;
    TGlobal_VideoObjectsManager pool(&show);
    if (upload) pool.SetUploader(&uploader);
    platform::TGLName texture = device.CreateTexture(1920, 1080, nullptr);
    if (!pool.AcquirePlayer(object.get(), texture, 0, false)) failed = true;
    // The first frame is there before the clock starts: the graph's start is not decoding.
    const auto wait = [&](int64_t ms) {
      show.ShowTime = ms * 10000;
      pool.WakeReadyPlayers();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!pool.AreFramesReadyAt(ms * 10000)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
      }
      pool.PrepareAllFrames(10, true);
      glFinish();
      return true;
    };
    failed = failed || !wait(0);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 1; !failed && frame < kH264Frames; ++frame) failed = !wait(int64_t(frame) * 40);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device.DeleteTexture(texture);
    pool.SetUploader(nullptr);
  }
  return seconds;
}

void H264PlayerBesideFFmpeg(benchmark::State& state) {
  ProgramClosing = false;
  const fs::path clip = FullHDH264Clip();
  if (clip.empty() || FFmpegNullSeconds(clip) < 0) {
    state.SkipWithError("no ffmpeg program or no H.264 encoder");
    return;
  }
  InitializeStreamingMediaUnit();
  auto device = BenchDevice(state);
  if (!device) {
    FinalizeStreamingMediaUnit();
    return;
  }
  double ffmpeg = 0, decode = 0, player = 0;
  bool failed = false;
  for (auto _ : state) {
    ffmpeg += FFmpegNullSeconds(clip);
    decode += PlayerSeconds(*device, clip, false, failed);
    player += PlayerSeconds(*device, clip, true, failed);
  }
  if (failed) state.SkipWithError("the player missed a frame");
  const double runs = double(state.iterations());
  const double frames = double(kH264Frames) * runs, playerFrames = double(kH264Frames - 1) * runs;
  state.counters["ffmpeg_fps"] = frames / ffmpeg;
  state.counters["decode_fps"] = playerFrames / decode;
  state.counters["player_fps"] = playerFrames / player;
  state.counters["decode_ratio"] = (playerFrames / decode) / (frames / ffmpeg);
  state.counters["upload_ratio"] = (playerFrames / player) / (frames / ffmpeg);
  device->Release();
  FinalizeStreamingMediaUnit();
}
BENCHMARK(H264PlayerBesideFFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 300 pictures of 1920x1080 into a multi-buffer of 12 s at 25 fps, as the decode thread
// hands them over; each pass fills it again from its recycled slots.
void MultibufferOfTwelveSecondsAtFullHD(benchmark::State& state) {
  constexpr int kW = 1920, kH = 1080, kFrames = 300;
  std::vector<uint8_t> y(size_t(kW) * kH, 16), u(size_t(kW / 2) * (kH / 2), 128), v = u;
  TKEL_VideoRenderFilter filter([] { return 0u; }, [] {});
  filter.SetFrameDuration(400000);
  if (!filter.SetMultibufferEnabled(true, kFrames)) {
    state.SkipWithError("not enough memory left for the multi-buffer");
    return;
  }
  const std::atomic<bool> cancel{false};
  auto fill = [&] {
    filter.ResetTiming();
    for (int i = 0; i < kFrames; ++i) {
      TKEL_VideoFrame f;
      f.Start = int64_t(i) * 400000;
      f.Stop = f.Start + 400000;
      f.Width = kW;
      f.Height = kH;
      f.Planes[0] = y.data();
      f.Planes[1] = u.data();
      f.Planes[2] = v.data();
      f.Pitches[0] = kW;
      f.Pitches[1] = f.Pitches[2] = kW / 2;
      filter.ReceiveVideo(f, cancel);
    }
  };
  // The first fill allocates every slot; the timed passes reuse them.
  const auto first = std::chrono::steady_clock::now();
  fill();
  state.counters["first_fill_ms"] =
      double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first).count());
  int64_t frames = 0;
  for (auto _ : state) {
    fill();
    frames += kFrames;
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["held"] = double(filter.Multibuffer().Count());
  state.counters["mb_MB"] = double(filter.BufferBytes()) / 1e6;
}
BENCHMARK(MultibufferOfTwelveSecondsAtFullHD)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(EnvNumber("ORVEL_VIDEO_BENCH_SECONDS", 2.0));

}  // namespace
