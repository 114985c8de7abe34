// The export's throughput: 1280 × 720 R8G8B8 frames through the source's Deliver into MPG
// (mpeg2video; target 60 or more a second) and WMV (target 40 or more), and 60 s of 48 kHz
// stereo into MP3 at 192 kbit/s (target under 2 s). ORVEL_EXPORT_BENCH_FRAMES and
// ORVEL_EXPORT_BENCH_SECONDS shorten the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/BenchEnv.h"
#include "export/KEL_ExportWriters.h"

namespace {

// The process id in the name keeps two benchmark processes running at once from writing to the
// same file. Each pass reuses the name, having removed the file at its end.
std::string BenchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("orvel_bench_") + std::to_string(::getpid()) + name)).string();
}

// Gives -1 when the category has no entry with this CLSID, so a missing encoder or muxer reaches
// the settings as -1 and not as an index.
int32_t ObjectOf(TKEL_FilterCategoryKind kind, const TGUID& clsid) {
  const auto& c = GetFilterCategory(kind);
  int32_t i = c.IndexOfCLSID(clsid);
  return i < 0 ? -1 : c.ListObject(i);
}

// Each pass builds a writer, delivers every frame, stops and deletes the file, all of it inside
// the timed loop, so the rate includes building and finishing the graph.
void RunFrames(benchmark::State& state, TKEL_ExportTechnique technique, const char* file) {
  const int frames = int(EnvInt("ORVEL_EXPORT_BENCH_FRAMES", 120));
  const int w = 1280, h = 720, pitch = w * 3;
  std::vector<uint8_t> frame(size_t(pitch) * h);
  // The low bits change from byte to byte and the shifted term every 2048 bytes, so the picture is
  // not flat. It is filled once, and every frame delivers the same buffer.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t((i * 7) ^ (i >> 11));
  int64_t delivered = 0;
  for (auto _ : state) {
    TKEL_ExportSettings s;
    s.Technique = technique;
    s.FileName = BenchFile(file);
    s.Width = w;
    s.Height = h;
    s.FramesPerSecond = 25;
    s.IncludeAudio = false;
    // Times are in 100 ns units: 400000 is 40 ms, one frame at 25 a second, so 120 frames make
    // 48000000, or 4.8 s.
    s.AreaLength = int64_t(frames) * 400000;
    if (technique == TKEL_ExportTechnique::MPG) {
      s.MuxerObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID("vob"));
      s.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID("mpeg2video"));
      s.VideoEncoderName = "mpeg2video";
    }
    TKEL_ExportGraphWriter writer;
    std::string log;
    if (!writer.Build(s, log) || Failed(writer.Run())) {
      state.SkipWithError(log.c_str());
      return;
    }
    auto* source = writer.Source();
    // One frame's worth of stereo: 44100 / 25 = 1764 sample pairs, 3528 values, 7056 bytes.
    std::vector<int16_t> silence(size_t(44100 / 25) * 2);
    for (int k = 0; k < frames; ++k) {
      if (technique == TKEL_ExportTechnique::WMV) {  // the silent audio stream
        source->AudioPin()->SetNextSampleTimes(k * 400000LL, (k + 1) * 400000LL);
        source->Deliver(reinterpret_cast<uint8_t*>(silence.data()), int32_t(silence.size() * 2), false, 0);
      }
      // Frame k ends at k × 40 ms, one slot behind audio block k: k = 0 gives -1 to 0, k = 1 gives
      // 0 to 400000.
      source->VideoPin()->SetNextSampleTimes(k ? (k - 1) * 400000LL : -1, k * 400000LL);
      if (Failed(source->Deliver(frame.data(), int32_t(frame.size()), true, pitch))) {
        state.SkipWithError("Deliver failed");
        return;
      }
      ++delivered;
    }
    writer.Stop();
    std::filesystem::remove(s.FileName);
  }
  // Frames of all passes over wall time, since the registrations below ask for real time.
  state.counters["frames_per_s"] = benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
}

void BM_FramesIntoMPG(benchmark::State& state) { RunFrames(state, TKEL_ExportTechnique::MPG, "a.mpg"); }
void BM_FramesIntoWMV(benchmark::State& state) { RunFrames(state, TKEL_ExportTechnique::WMV, "a.wmv"); }
BENCHMARK(BM_FramesIntoMPG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramesIntoWMV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AudioIntoMP3(benchmark::State& state) {
  const int seconds = int(EnvInt("ORVEL_EXPORT_BENCH_SECONDS", 60));
  std::vector<int16_t> block(size_t(48000) * 2);
  // The index runs over interleaved values, so left and right take alternate points of one sine.
  for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(8000 * std::sin(double(i) * 0.03));
  for (auto _ : state) {
    TKEL_ExportSettings s;
    s.Technique = TKEL_ExportTechnique::MP3;
    s.FileName = BenchFile("a.mp3");
    s.IncludeVideo = false;
    // Here 192000 is bytes a second (48000 × 4 bytes a sample pair), not the MP3 bit rate matched
    // below.
    s.MixerFormat = TKEL_WaveFormatEx{1, 2, 48000, 192000, 4, 16, 0};
    s.AreaLength = int64_t(seconds) * 10000000;
    s.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("libmp3lame"));
    s.AudioEncoderName = "libmp3lame";
    TKEL_ExportGraphWriter writer;
    std::string log;
    if (!writer.Build(s, log)) {
      state.SkipWithError(log.c_str());
      return;
    }
    // 192 kbit/s: the encoder's configuration of that rate, before the graph runs.
    auto* encoder = writer.Graph().FindFilterByName("libmp3lame");
    TKEL_MediaType t;
    TKEL_StreamCaps caps;
    // Stops at the first index without a configuration; if none matches, the encoder keeps the
    // format it had.
    for (int32_t i = 0; encoder && GetPinStreamCaps(encoder, TKEL_PinDirection::Output, i, t, caps) == S_OK; ++i)
      if (caps.BitRate == 192000 && caps.MinSampleRate == 48000 && caps.Channels == 2) {
        SetPinStreamFormat(encoder, TKEL_PinDirection::Output, &t);
        break;
      }
    writer.Run();
    // Each block is one second: 96000 values, 192000 bytes.
    for (int k = 0; k < seconds; ++k) {
      writer.Source()->AudioPin()->SetNextSampleTimes(k * 10000000LL, (k + 1) * 10000000LL);
      writer.Source()->Deliver(reinterpret_cast<uint8_t*>(block.data()), int32_t(block.size() * 2), false, 0);
    }
    writer.Stop();
    std::filesystem::remove(s.FileName);
  }
}
BENCHMARK(BM_AudioIntoMP3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
