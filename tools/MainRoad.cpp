// The show's road run headless: the program on the demo show with its outputs recorded
// (sound into the WAV-file device, DMX and Z-LNK into simulated devices on
// pseudo-terminals), one ".START" and one ".STOP" sent to its TCP/IP command server, then
// checks of what arrived. Each check prints one line; the exit code is 1 when one fails.
//   main_road --program <Orvel_server> --demo <demo folder> --out <folder> [--seconds S]
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "MainRoad.h"
#include "MainRoadShow.h"
#include "devices/DMX_Manager.h"
#include "devices/ZLNK_Definitions.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/SoundDevices.h"
#include "tests/support/SerialRecorder.h"

namespace fs = std::filesystem;
using namespace mainroad;
using serialrec::TArrival;
using serialrec::TPtyRecorder;
using serialrec::TTimedFrame;
using serialrec::DMXFrames;
using serialrec::ZLnkFrames;

namespace {

double NowMs() { return serialrec::SteadyMs(); }
void SleepMs(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ms * 1000))); }

int gFailures = 0;
void Report(bool ok, const std::string& line) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", line.c_str());
  std::fflush(stdout);
  if (!ok) ++gFailures;
}
std::string Fixed(double v, int digits = 3) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

struct TOptions {
  fs::path Program, Demo, Out;
  double Seconds = -1;  // of play; the show's first pause plus a little when not given
};

// ---------------------------------------------------------------------------------------
// One program instance with folders of its own

using TIni = std::vector<std::array<std::string, 3>>;  // section, key, value

class TInstance {
 public:
  TInstance(const TOptions& options, const std::string& name) : root_(options.Out / name) {}

  // The folders, the program beside its own settings (it keeps them in its folder when
  // that is writable), and the show copied with the given changes.
  bool Prepare(const TOptions& options, const TIni& settings, const TIni& showChanges, const fs::path& show) {
    std::error_code ec;
    fs::remove_all(root_, ec);
    for (const char* f : {"bin/Configuration", "home/.config", "home/.local/share", "home/.cache", "run", "tmp", "show"})
      fs::create_directories(root_ / f, ec);
    fs::permissions(root_ / "run", fs::perms::owner_all, ec);
    // A hard link, so /proc/self/exe names this folder; a copy where links cannot go.
    fs::create_hard_link(options.Program, Program(), ec);
    if (ec && !fs::copy_file(options.Program, Program(), ec)) return false;
    std::ofstream ini(root_ / "bin/Configuration/Orvel_server.INI", std::ios::binary);
    std::string section;
    for (const auto& [s, key, value] : settings) {
      if (s != section) ini << "[" << (section = s) << "]\r\n";
      ini << key << "=" << value << "\r\n";
    }
    ini.close();
    if (!ini) return false;
    // The output window over the top of the (offscreen) screen, two 4:3 heads wide, and
    // the main window below it (fractions of the work area: left, top, right, bottom).
    std::ofstream windows(root_ / "bin/Configuration/WindowConfiguration-1.ini", std::ios::binary);
    windows << "[WindowSettingsNr-1]\r\n";
    for (const auto& [form, top, bottom] : {std::tuple{"FormLumaGRIDOutput", "0", "0.5"},
                                            std::tuple{"FormMehrspurEditor", "0.5", "1"}})
      windows << form << "Stored=1\r\n" << form << "Left=0\r\n" << form << "Top=" << top << "\r\n" << form
              << "Width=1\r\n" << form << "Height=" << bottom << "\r\n";
    windows.close();
    if (!windows) return false;
    show_ = root_ / "show" / show.filename();
    // The commands name their media files (waves, pictures, the clip) by full path in the
    // copy: a bare name is looked up through the search paths, counts as a changed
    // reference and leaves the show modified, so that ending the program would wait out
    // the question to save it.
    TIni changes = showChanges;
    for (const auto& [section, keys] : ReadSections(show))
      for (const auto& [key, value] : keys)
        if (!value.empty() && value.find('/') == std::string::npos && fs::path(value).has_extension() &&
            fs::is_regular_file(show.parent_path() / value, ec))
          changes.push_back({section, key, (root_ / "show" / value).string()});
    if (!WriteSectionsWithChanges(show, show_, changes)) return false;
    for (const auto& entry : fs::directory_iterator(show.parent_path(), ec))
      if (entry.path() != show && entry.is_regular_file())
        fs::create_symlink(fs::absolute(entry.path()), root_ / "show" / entry.path().filename(), ec);
    return true;
  }

  // The demo's multi-head preset as the current one of the program's preset folder.
  bool UsePreset(const fs::path& preset) {
    std::error_code ec;
    const fs::path folder = root_ / "bin/Presets/Multihead";
    fs::create_directories(folder, ec);
    // The server's own manager of the clients' heads starts from it too.
    return fs::copy_file(preset, folder / "Current.MOX_MultiHeadPreset", fs::copy_options::overwrite_existing, ec) &&
           fs::copy_file(preset, folder / "LAN_Server_Current.MOX_MultiHeadPreset", fs::copy_options::overwrite_existing,
                         ec) &&
           fs::copy_file(preset, folder / preset.filename(), fs::copy_options::overwrite_existing, ec);
  }
  // The renderer hands each head's picture at these show times to FramesFolder().
  void CaptureFrames(const std::vector<double>& showSeconds) {
    std::string times;
    for (double t : showSeconds) times += (times.empty() ? "" : ",") + std::to_string(int64_t(std::lround(t * 1000)));
    capture_ = FramesFolder().string() + ";" + times;
  }
  fs::path FramesFolder() const { return root_ / "frames"; }

  void Start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!capture_.empty()) env.insert("ORVEL_FRAME_CAPTURE", QString::fromStdString(capture_));
    const auto at = [&](const char* f) { return QString::fromStdString((root_ / f).string()); };
    env.insert("HOME", at("home"));
    env.insert("XDG_CONFIG_HOME", at("home/.config"));
    env.insert("XDG_DATA_HOME", at("home/.local/share"));
    env.insert("XDG_CACHE_HOME", at("home/.cache"));
    env.insert("XDG_RUNTIME_DIR", at("run"));
    env.insert("TMPDIR", at("tmp"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVEL_NO_REALTIME", "1");
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) env.remove(v);
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(at(""));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QString::fromStdString(LogFile().string()));
    process_.start(QString::fromStdString(Program().string()), {QString::fromStdString(show_.string())});
    process_.waitForStarted(10000);
  }

  // Waits until the program's log holds text; false when the program ended first.
  bool WaitForLog(const std::string& text, double timeoutMs) {
    const double until = NowMs() + timeoutMs;
    while (NowMs() < until) {
      if (process_.state() == QProcess::NotRunning) return false;
      std::ifstream in(LogFile(), std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      if (content.str().find(text) != std::string::npos) return true;
      SleepMs(100);
    }
    return false;
  }

  // SIGTERM, as a service manager ends it.
  void Terminate() {
    terminatedAt_ = NowMs();
    if (process_.state() != QProcess::NotRunning) process_.terminate();
  }
  // True when it ended cleanly in time after Terminate; killed otherwise.
  bool WaitEnded(double timeoutMs, double& tookMs) {
    const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(int(timeoutMs));
    tookMs = NowMs() - terminatedAt_;
    if (!ended) {
      process_.kill();
      process_.waitForFinished(5000);
      return false;
    }
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  }

  fs::path Program() const { return root_ / "bin/Orvel_server"; }
  fs::path LogFile() const { return root_ / "program.log"; }
  fs::path WavFile() const { return root_ / "tmp/WAV_file_output.wav"; }
  const fs::path& Show() const { return show_; }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_, show_;
  std::string capture_;
  QProcess process_;
  double terminatedAt_ = 0;
};

uint16_t FreeLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

bool PortFree(uint16_t port) {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, port);
}

// The sound device the program lists as the WAV-file output: it enumerates the same way.
int32_t WavFileDeviceIndex() {
  platform::TSoundDeviceOptions options;
  options.WavFile = "probe.wav";
  const auto devices = platform::EnumerateSoundDevices(options);
  for (size_t i = 0; i < devices.size(); ++i)
    if (dynamic_cast<platform::TWavFileSoundDevice*>(devices[i].get())) return int32_t(i);
  return -1;
}

class TCommandLink {
 public:
  bool Connect(uint16_t port, double timeoutMs) {
    const double until = NowMs() + timeoutMs;
    while (NowMs() < until) {
      socket_.connectToHost(QHostAddress::LocalHost, port);
      if (socket_.waitForConnected(500)) return true;
      socket_.abort();
      SleepMs(200);
    }
    return false;
  }
  bool Send(const std::string& line) {
    socket_.write((line + "\r\n").c_str());
    return socket_.waitForBytesWritten(2000);
  }

 private:
  QTcpSocket socket_;
};

// ---------------------------------------------------------------------------------------
// Recordings

struct TWav {
  int32_t Rate = 0, Channels = 0;
  std::vector<int16_t> Samples;  // interleaved
  size_t Frames() const { return Channels ? Samples.size() / size_t(Channels) : 0; }
  double Left(size_t frame) const { return Samples[frame * size_t(Channels)]; }
};

bool ReadWav(const fs::path& file, TWav& wav) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
  };
  bool pcm16 = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = le(at + 4, 4);
    const size_t body = at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
      wav.Channels = int32_t(le(body + 2, 2));
      wav.Rate = int32_t(le(body + 4, 4));
      pcm16 = le(body, 2) == 1 && le(body + 14, 2) == 16;
    }
    if (std::memcmp(b.data() + at, "data", 4) == 0) {
      const size_t n = std::min<size_t>(size, b.size() - body) / 2;
      wav.Samples.resize(n);
      std::memcpy(wav.Samples.data(), b.data() + body, n * 2);
      return pcm16 && wav.Channels > 0 && wav.Rate > 0;
    }
    at = body + size + (size & 1);
  }
  return false;
}

// RMS of the left channel in windows of `window` frames.
std::vector<double> Envelope(const TWav& wav, size_t window) {
  std::vector<double> env(wav.Frames() / window);
  for (size_t w = 0; w < env.size(); ++w) {
    double sum = 0;
    for (size_t i = w * window; i < (w + 1) * window; ++i) sum += wav.Left(i) * wav.Left(i);
    env[w] = std::sqrt(sum / double(window));
  }
  return env;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The frames as text lines, for a person to read.
void WriteFrames(const fs::path& file, const std::vector<TTimedFrame>& frames) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return;
  std::fprintf(out, "# seconds after .START, address on the port, the frame's three bytes\n");
  for (const TTimedFrame& f : frames)
    std::fprintf(out, "%.3f A%d %02X %02X %02X\n", f.T, (f.Bytes[0] >> 3) & 15, f.Bytes[0], f.Bytes[1], f.Bytes[2]);
  std::fclose(out);
}

// The lag (show time behind the time after ".START") that best fits measured points to
// an expected curve, and the largest error left at that lag.
template <typename TExpected>
void FitLag(const std::vector<TSeriesPoint>& measured, TExpected expected, double& lag, double& maxError) {
  maxError = 1e30;
  for (double l = -0.2; l <= 2.5; l += 0.005) {
    double worst = 0;
    for (const TSeriesPoint& p : measured) worst = std::max(worst, std::abs(p.Value - expected(p.T - l)));
    if (worst < maxError) {
      maxError = worst;
      lag = l;
    }
  }
}

// ---------------------------------------------------------------------------------------
// The checks

struct TRun {
  TShowExpectations Show;
  double PlayEnd = 0;   // show seconds the run covers (up to the first pause)
  double StopSent = 0;  // seconds after ".START"
  fs::path Out;
  std::vector<TPlot> Plots;
  std::vector<TFrameRow> Frames;
};

void CheckAudio(TRun& run, const TInstance& server) {
  TWav out, source;
  if (run.Show.Wave.empty()) {
    Report(false, "audio: the show has no wave reference on address 0");
    return;
  }
  const TWaveReference& ref = run.Show.Wave.front();
  if (!ReadWav(server.WavFile(), out) || !ReadWav(server.Show().parent_path() / ref.WaveFile, source) ||
      out.Rate != source.Rate) {
    Report(false, "audio: " + server.WavFile().string() + " or the wave file " + ref.WaveFile + " cannot be read");
    return;
  }
  const double rate = out.Rate;
  const size_t window = size_t(rate * 0.005);
  const std::vector<double> outEnv = Envelope(out, window);
  const std::vector<double> srcEnv = Envelope(source, window);
  const double end = std::min(ref.Start + ref.Duration, run.PlayEnd);
  // Where show time 0 lies in the file: the lag at which the recorded envelope fits the
  // source's under the expected gain best.
  const size_t first = size_t(ref.Start / 0.005), last = size_t(end / 0.005);
  std::vector<double> expected;
  for (size_t k = first; k < last && k - first < srcEnv.size(); ++k)
    expected.push_back(run.Show.WaveGain(0, (double(k) + 0.5) * 0.005) * srcEnv[k - first]);
  size_t best = 0;
  double bestScore = -1;
  for (size_t lag = 0; lag + first + expected.size() / 2 <= outEnv.size() && lag < 600; ++lag) {
    double dot = 0, norm = 1e-9;
    for (size_t k = 0; k < expected.size() && lag + first + k < outEnv.size(); ++k) {
      dot += outEnv[lag + first + k] * expected[k];
      norm += outEnv[lag + first + k] * outEnv[lag + first + k];
    }
    if (dot / std::sqrt(norm) > bestScore) {
      bestScore = dot / std::sqrt(norm);
      best = lag;
    }
  }
  if (expected.empty() || bestScore <= 0) {
    Report(false, "audio: " + Fixed(double(out.Frames()) / rate, 2) + " s recorded, none of it the show's sound");
    return;
  }
  // The gain in 100 ms windows against the fades and the volume envelope.
  TPlot plot{"Audio: gain of \"" + ref.WaveFile + "\" against show time", "gain", {}, {}};
  plot.Measured.push_back({"recorded", {}});
  plot.Expected.push_back({"fades and volume envelope", {}});
  double worst = 0, worstAt = 0;
  for (double t = ref.Start + 0.05; t + 0.1 <= end - 0.05; t += 0.1) {
    const size_t from = size_t(std::lround((t - ref.Start) / 0.005));
    double o = 0, s = 0;
    for (size_t k = from; k < from + 20 && best + first + k < outEnv.size() && k < srcEnv.size(); ++k) {
      o += outEnv[best + first + k] * outEnv[best + first + k];
      s += srcEnv[k] * srcEnv[k];
    }
    if (s < 1e3) continue;  // the source is all but silent here
    const double gain = std::sqrt(o / s);
    const double want = run.Show.WaveGain(0, t + 0.05);
    plot.Measured[0].Points.push_back({t + 0.05, gain});
    if (std::abs(gain - want) > worst) worst = std::abs(gain - want), worstAt = t + 0.05;
  }
  for (double t = 0; t <= run.PlayEnd + 1; t += 0.01) plot.Expected[0].Points.push_back({t, run.Show.WaveGain(0, t)});
  const double zeroAt = double(best) * 0.005;
  Report(worst <= 0.05 && !plot.Measured[0].Points.empty(),
         "audio: show time 0 at file second " + Fixed(zeroAt) + "; gain follows fades and envelope over " +
             Fixed(ref.Start, 1) + "-" + Fixed(end, 1) + " s, max error " + Fixed(worst) + " at " + Fixed(worstAt, 2) +
             " s (limit 0.050)");
  // Nothing sounds after the show's sound ended (the pause and the stop).
  double peak = 0;
  const size_t quietFrom = size_t((zeroAt + end + 0.02) * rate);
  for (size_t i = quietFrom; i < out.Frames(); ++i) peak = std::max(peak, std::abs(out.Left(i)));
  const double tail = std::max(0.0, double(out.Frames()) / rate - zeroAt - end);
  Report(peak <= 1, "audio after the show's sound and .STOP: " + Fixed(tail, 2) + " s in the file, peak " +
                        Fixed(peak, 0) + " (limit 1)");
  run.Plots.push_back(plot);
}

void CheckDMX(TRun& run, const std::vector<TArrival>& arrivals) {
  const std::vector<TTimedFrame> frames = DMXFrames(arrivals);
  std::vector<double> gaps;
  size_t playing = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].T < 0.1 || frames[i].T > run.StopSent) continue;
    ++playing;
    if (i > 0 && frames[i - 1].T >= 0.1) gaps.push_back((frames[i].T - frames[i - 1].T) * 1000);
  }
  const double median = Percentile(gaps, 0.5), p99 = Percentile(gaps, 0.99);
  Report(median >= 20 && median <= 30 && playing >= size_t(run.StopSent / 0.025 * 0.8),
         "DMX frames: " + std::to_string(playing) + " while playing, every " + Fixed(median, 1) + " ms (median, p99 " +
             Fixed(p99, 1) + " ms; limit 20-30 ms)");

  // Each channel the show fades, against its fades at the best-fitting lag.
  TPlot plot{"DMX channel values against show time", "value", {}, {}};
  std::string figures;
  bool ok = !frames.empty();
  double fadeLag = 0, widest = -1;  // the lag of the channel that moves most fits best
  for (const auto& [address, fades] : run.Show.DMX) {
    TSeries measured{"channel " + std::to_string(address + 1), {}};
    for (const TTimedFrame& f : frames)
      if (f.T >= 0.1 && f.T <= run.StopSent)
        measured.Points.push_back({f.T, double(f.Bytes[size_t(DMXFrameHeaderLength + address)])});
    double lag = 0, worst = 0;
    FitLag(measured.Points, [&](double t) { return TShowExpectations::ValueAt(fades, std::min(t, run.PlayEnd)); }, lag,
           worst);
    double low = 1e9, high = -1e9;
    for (const TSeriesPoint& p : measured.Points) low = std::min(low, p.Value), high = std::max(high, p.Value);
    if (high - low > widest) widest = high - low, fadeLag = lag;
    // A fast fade moves 1.5 steps a frame, so a frame read 30 ms late on a busy machine is
    // 2 off with the value it carries still right.
    ok = ok && worst <= 3;
    figures += " ch" + std::to_string(address + 1) + (high - low < 1 ? " steady" : " lag " + Fixed(lag * 1000, 0) + " ms") +
               " max error " + Fixed(worst, 1) + ";";
    for (TSeriesPoint& p : measured.Points) p.T -= lag;
    plot.Measured.push_back(measured);
    TSeries want{"channel " + std::to_string(address + 1) + " fades", {}};
    for (double t = 0; t <= run.PlayEnd + 1; t += 0.02)
      want.Points.push_back({t, TShowExpectations::ValueAt(fades, std::min(t, run.PlayEnd))});
    plot.Expected.push_back(want);
  }
  ok = ok && fadeLag <= 1.5;
  Report(ok, "DMX values follow the fades:" + figures + " (limits 3, lag 1500 ms)");

  // After .STOP: the interface holds the last frame, which carries the pause's values.
  const double lag = fadeLag;
  size_t after = 0, restErrors = 0;
  for (const TTimedFrame& f : frames)
    if (f.T > run.StopSent + 0.2) ++after;
  std::string rest;
  if (!frames.empty())
    for (const auto& [address, fades] : run.Show.DMX) {
      const double v = frames.back().Bytes[size_t(DMXFrameHeaderLength + address)];
      const double want = TShowExpectations::ValueAt(fades, std::min(run.StopSent - lag, run.PlayEnd));
      if (std::abs(v - want) > 2) ++restErrors;
      rest += " ch" + std::to_string(address + 1) + "=" + Fixed(v, 0) + " (" + Fixed(want, 0) + ")";
    }
  Report(!frames.empty() && after == 0 && restErrors == 0,
         "DMX after .STOP: " + std::to_string(after) + " frames later than 200 ms, last frame" + rest);
  plot.StopAt = run.StopSent - lag;
  run.Plots.push_back(plot);
}

void CheckZLnk(TRun& run, const std::vector<TArrival>& arrivals) {
  const std::vector<TTimedFrame> frames = ZLnkFrames(arrivals);
  // The bus's pace: a tick's bytes arrive together, ticks 50 ms apart (none where nothing
  // changed; a late one is followed by the next sooner), never more than the 48 bytes
  // 9600 baud carries in 50 ms.
  std::vector<double> ticks;
  size_t burst = 0, maxBurst = 0;
  for (const TArrival& a : arrivals) {
    if (a.Ms < 0) continue;
    if (ticks.empty() || a.Ms - ticks.back() > 15) {
      ticks.push_back(a.Ms);
      burst = 0;
    }
    burst += a.Bytes.size();
    maxBurst = std::max(maxBurst, burst);
  }
  std::vector<double> gaps;
  for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
  const double closest = gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end());
  Report(!gaps.empty() && maxBurst <= 48,
         "Z-LNK bus pace: " + std::to_string(frames.size()) + " frames in " + std::to_string(ticks.size()) +
             " ticks, " + Fixed(Percentile(gaps, 0.5), 1) + " ms apart (median), at least " + Fixed(closest, 1) +
             " ms, at most " + std::to_string(maxBurst) + " bytes a tick (limit 48)");

  WriteFrames(run.Out / "zlnk_frames.txt", frames);
  // Device 0's brightness frames in time order against its fades, and its slide changes.
  TSeries measured{"projector brightness", {}};
  std::vector<TSeriesPoint> slidePositions;  // value frames without the level bit
  for (const TTimedFrame& f : frames) {
    const uint8_t* b = f.Bytes.data();
    if (((b[0] >> 3) & 15) != 0 || f.T > run.StopSent) continue;
    if (((b[0] >> 1) & 3) != zgValue) continue;
    if (b[1] & 16) {
      if (f.T >= 0) measured.Points.push_back({f.T, ZLNKFrameValue(b) / 10.0});
    } else {
      slidePositions.push_back({f.T, double(ZLNKFrameValue(b))});
    }
  }
  double lag = 0, worst = 0;
  FitLag(measured.Points, [&](double t) { return TShowExpectations::ValueAt(run.Show.Lamp, t); }, lag, worst);
  // A slide change shows as the first slide position after its time that differs from
  // the one before it (the projector's shutter closes around the transport first).
  size_t slidesSeen = 0;
  double slideDelay = 0;
  for (double s : run.Show.SlideChanges) {
    if (s > run.PlayEnd) continue;
    double before = -1;
    for (const TSeriesPoint& p : slidePositions) {
      if (p.T - lag < s - 0.05) {
        before = p.Value;
        continue;
      }
      if (p.Value == before) continue;
      slideDelay = std::max(slideDelay, p.T - lag - s);
      slidesSeen += p.T - lag - s <= 1.5 ? 1 : 0;
      break;
    }
  }
  size_t slidesDue = 0;
  for (double s : run.Show.SlideChanges) slidesDue += s <= run.PlayEnd ? 1 : 0;
  Report(!measured.Points.empty() && worst <= 10 && slidesSeen == slidesDue,
         "Z-LNK projector: " + std::to_string(measured.Points.size()) + " brightness frames follow the fades at lag " +
             Fixed(lag * 1000, 0) + " ms, max error " + Fixed(worst, 1) + " % (limit 10); slide changes " +
             std::to_string(slidesSeen) + "/" + std::to_string(slidesDue) + " on the bus as a new slide position, at most " +
             Fixed(slideDelay * 1000, 0) + " ms after their time (limit 1500)");
  TPlot plot{"Z-LNK projector brightness against show time", "%", {}, {}};
  for (TSeriesPoint& p : measured.Points) p.T -= lag;
  plot.Measured.push_back(measured);
  TSeries want{"lamp fades", {}};
  for (double t = 0; t <= run.PlayEnd + 1; t += 0.02)
    want.Points.push_back({t, TShowExpectations::ValueAt(run.Show.Lamp, std::min(t, run.PlayEnd))});
  plot.Expected.push_back(want);
  plot.StopAt = run.StopSent - lag;
  run.Plots.push_back(plot);
}

// The show times levels stand for: inside a fade each level names one instant. Only
// fades moving at least minRate a second count, so that a level names a short span.
std::vector<TSeriesPoint> FadeShowTimes(const TRun& run, const std::vector<TFade>& fades,
                                        const std::vector<TSeriesPoint>& levels, double minRate) {
  std::vector<TSeriesPoint> out;  // T: seconds after ".START", Value: show seconds
  for (const TSeriesPoint& p : levels) {
    for (const TFade& fade : fades) {
      const double from = TShowExpectations::ValueAt(fades, fade.Start - 1e-6);
      if (fade.Duration <= 0 || std::abs(fade.Value - from) < minRate * fade.Duration) continue;
      const double share = (p.Value - from) / (fade.Value - from);
      if (share <= 0.02 || share >= 0.98) continue;
      const double show = fade.Start + share * fade.Duration;
      if (show > run.PlayEnd) continue;
      // The level is the fade's when the show time found lies near the level's own time.
      if (std::abs(show - p.T) < 2.0) {
        out.push_back({p.T, show});
        break;
      }
    }
  }
  return out;
}

// The show times of a projector's brightness frames.
std::vector<TSeriesPoint> LampShowTimes(const TRun& run, const std::vector<TArrival>& arrivals) {
  std::vector<TSeriesPoint> levels;
  for (const TTimedFrame& f : ZLnkFrames(arrivals)) {
    const uint8_t* b = f.Bytes.data();
    if (((b[0] >> 3) & 15) != 0 || ((b[0] >> 1) & 3) != zgValue || !(b[1] & 16)) continue;
    levels.push_back({f.T, ZLNKFrameValue(b) / 10.0});
  }
  return FadeShowTimes(run, run.Show.Lamp, levels, 1);
}

// The show times of DMX frames, from every channel that fades by 20 steps a second or more.
std::vector<TSeriesPoint> DMXShowTimes(const TRun& run, const std::vector<TArrival>& arrivals) {
  const std::vector<TTimedFrame> frames = DMXFrames(arrivals);
  std::vector<TSeriesPoint> out;
  for (const auto& [address, fades] : run.Show.DMX) {
    std::vector<TSeriesPoint> levels;
    for (const TTimedFrame& f : frames) levels.push_back({f.T, double(f.Bytes[size_t(DMXFrameHeaderLength + address)])});
    const std::vector<TSeriesPoint> times = FadeShowTimes(run, fades, levels, 20);
    out.insert(out.end(), times.begin(), times.end());
  }
  return out;
}

// The client's show position against the server's at the same moment, from the show times
// each one's output stands for: positive when the client is ahead. Once caught up, the
// median of each half second of show time (a frame sent late by a busy machine shows as an
// offset of its own) and the largest single one.
struct TFollowing {
  TSeries Offsets;
  size_t Counted = 0;
  double Worst = 0, WorstFrame = 0;
};
TFollowing Following(const std::string& name, const std::vector<TSeriesPoint>& server,
                     const std::vector<TSeriesPoint>& client, double caughtUpFrom) {
  TFollowing out{{name, {}}};
  std::vector<double> serverLags;
  for (const TSeriesPoint& p : server) serverLags.push_back(p.T - p.Value);
  const double serverLag = Percentile(serverLags, 0.5);
  std::map<int64_t, std::vector<double>> halves;
  for (const TSeriesPoint& p : client) {
    const double offsetMs = ((p.Value + serverLag) - p.T) * 1000;
    out.Offsets.Points.push_back({p.Value, offsetMs});
    if (p.Value < caughtUpFrom) continue;
    ++out.Counted;
    halves[int64_t(p.Value * 2)].push_back(offsetMs);
    out.WorstFrame = std::max(out.WorstFrame, std::abs(offsetMs));
  }
  for (const auto& [half, offsets] : halves) out.Worst = std::max(out.Worst, std::abs(Percentile(offsets, 0.5)));
  if (server.empty()) out.Counted = 0;
  return out;
}

void CheckFollower(TRun& run, const std::vector<TArrival>& serverBus, const std::vector<TArrival>& clientBus,
                   const std::vector<TArrival>& serverDmx, const std::vector<TArrival>& clientDmx) {
  WriteFrames(run.Out / "client_zlnk_frames.txt", ZLnkFrames(clientBus));
  const double caughtUpFrom = 4.0;
  const TFollowing bus = Following("client offset (Z-LNK)", LampShowTimes(run, serverBus), LampShowTimes(run, clientBus), caughtUpFrom);
  const TFollowing dmx = Following("client offset (DMX)", DMXShowTimes(run, serverDmx), DMXShowTimes(run, clientDmx), caughtUpFrom);
  TPlot plot{"MOX-NET client: its show position minus the server's", "ms", {bus.Offsets, dmx.Offsets}, {}};
  plot.Expected.push_back({"limit +-20 ms", {{0, 20}, {run.PlayEnd, 20}, {run.PlayEnd, -20}, {0, -20}}});
  // The DMX frames carry the show position of their own send; a bus frame carries the
  // value of its period's start, and where a machine's bus periods fall on its show clock
  // depends on where its output last started, so the bus figure is shown, not checked.
  Report(dmx.Counted > 0 && dmx.Worst <= 20,
         "MOX-NET client follows: " + std::to_string(dmx.Counted) + " DMX frames from show time " +
             Fixed(caughtUpFrom, 1) + " s on, position within " + Fixed(dmx.Worst, 1) +
             " ms of the server's (half-second medians, limit 20; single frames within " + Fixed(dmx.WorstFrame, 1) +
             " ms); Z-LNK brightness frames within " + Fixed(bus.Worst, 1) + " ms, up to a bus period of 50 ms apart");
  // It stops with the server: no DMX frame later than 300 ms after ".STOP".
  const std::vector<TTimedFrame> frames = DMXFrames(clientDmx);
  size_t after = 0, playing = 0;
  for (const TTimedFrame& f : frames) {
    after += f.T > run.StopSent + 0.3 ? 1 : 0;
    playing += f.T > 0 && f.T <= run.StopSent ? 1 : 0;
  }
  Report(playing > 0 && after == 0, "MOX-NET client stops after .STOP: " + std::to_string(playing) +
                                        " DMX frames while playing, " + std::to_string(after) + " later than 300 ms");
  run.Plots.push_back(plot);
}

// ---------------------------------------------------------------------------------------
// Frames the renderer handed over (ORVEL_FRAME_CAPTURE): frame_<show ms>_head<h>.png

constexpr double kClipFps = 25;  // the demo clip's rate (demo/make_demo_media.cpp)
constexpr int kClipCells = 12;   // its frame number along its bottom edge, MSB left

struct TCapturedFrame {
  double T = 0;  // the frame's show time, seconds
  std::vector<QImage> Heads;
  std::vector<std::string> Files;
};

std::vector<TCapturedFrame> ReadCaptures(const fs::path& folder) {
  std::map<int64_t, TCapturedFrame> byTime;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    int ms = 0, head = 0;
    if (std::sscanf(entry.path().filename().c_str(), "frame_%d_head%d.png", &ms, &head) != 2 || head < 0 || head > 15)
      continue;
    TCapturedFrame& f = byTime[ms];
    f.T = ms / 1000.0;
    if (f.Heads.size() <= size_t(head)) f.Heads.resize(size_t(head) + 1), f.Files.resize(size_t(head) + 1);
    f.Heads[size_t(head)] = QImage(QString::fromStdString(entry.path().string())).convertToFormat(QImage::Format_RGB32);
    f.Files[size_t(head)] = entry.path().string();
  }
  std::vector<TCapturedFrame> out;
  for (auto& [ms, f] : byTime) out.push_back(std::move(f));
  return out;
}

// The capture taken for wanted time t: the first frame at or after it.
const TCapturedFrame* CaptureAt(const std::vector<TCapturedFrame>& frames, double t) {
  for (const TCapturedFrame& f : frames)
    if (f.T >= t - 1e-6) return &f;
  return nullptr;
}

// The share of the frame's pixels in the demo picture's warm tones (the background is
// dark blue, the clip blue and white).
double WarmShare(const TCapturedFrame& f) {
  size_t warm = 0, all = 0;
  for (const QImage& head : f.Heads)
    for (int y = 0; y < head.height(); ++y)
      for (int x = 0; x < head.width(); ++x) {
        const QRgb c = head.pixel(x, y);
        warm += qRed(c) > 150 && qRed(c) > qBlue(c) + 60 ? 1 : 0;
        ++all;
      }
  return all ? double(warm) / double(all) : 0;
}

// The clip's frame number read from its code cells, found by their pattern: the widest
// run of grey pixels (black to white) in a row ends at the last cell, and the rows with that
// run are one cell high. Cells outside the head count as 0; false when no code shows.
bool ReadClipCode(const QImage& head, int& value, int& visibleCells, int& cellPx) {
  const int w = head.width(), h = head.height();
  // Black, white or the grey between two cells; the clip's picture and the background
  // are coloured.
  auto bw = [&](int x, int y) {
    const QRgb c = head.pixel(x, y);
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) < 30;
  };
  std::map<int, std::vector<int>> rowsByEnd;  // run end -> rows
  std::vector<int> runLength(size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    int best = 0, bestEnd = 0;
    for (int x = 0, run = 0; x < w; ++x) {
      run = bw(x, y) ? run + 1 : 0;
      if (run > best) best = run, bestEnd = x + 1;
    }
    runLength[size_t(y)] = best;
    if (best >= 60 && best < w) rowsByEnd[bestEnd].push_back(y);  // a whole black row is no code
  }
  // The rows of the band end within a pixel or two of each other (the edge is filtered).
  std::vector<int> band;
  int end = 0;
  for (const auto& [e, rows] : rowsByEnd) {
    std::vector<int> near;
    for (const auto& [e2, rows2] : rowsByEnd)
      if (std::abs(e2 - e) <= 2) near.insert(near.end(), rows2.begin(), rows2.end());
    if (near.size() > band.size()) band = near, end = e;
  }
  std::sort(band.begin(), band.end());
  const int cell = int(band.size());
  cellPx = cell;
  if (cell < 8) return false;
  const int y = band[band.size() / 2];
  // The run is the twelve cells, or their part inside the head when it starts at its edge.
  const int length = runLength[size_t(y)];
  if (length > kClipCells * cell + 3 || (length < end && length < kClipCells * cell - 3)) return false;
  value = 0;
  visibleCells = 0;
  for (int k = 0; k < kClipCells; ++k) {
    const int x = end - int((kClipCells - k - 0.5) * cell);
    const bool white = x >= 0 && x < w && qRed(head.pixel(x, y)) > 127;
    visibleCells += x >= 0 ? 1 : 0;
    value = value << 1 | (white ? 1 : 0);
  }
  return true;
}

// The blue of the background across a head: per column the median over the rows the
// picture covers (the letterbox rows are black).
std::vector<double> BlueProfile(const QImage& head) {
  std::vector<double> profile(size_t(head.width()));
  for (int x = 0; x < head.width(); ++x) {
    std::vector<double> column;
    for (int y = 0; y < head.height(); ++y)
      if (qBlue(head.pixel(head.width() / 2, y)) > 10) column.push_back(qBlue(head.pixel(x, y)));
    profile[size_t(x)] = Percentile(column, 0.5);
  }
  return profile;
}

void CheckFrames(TRun& run, const fs::path& folder, const TSections& preset, const std::vector<double>& wanted) {
  const std::vector<TCapturedFrame> frames = ReadCaptures(folder);
  Report(frames.size() >= wanted.size() && !frames.empty() && frames.front().Heads.size() == 2,
         "frames read back: " + std::to_string(frames.size()) + " of " + std::to_string(wanted.size()) +
             " show times, " + std::to_string(frames.empty() ? 0 : frames.front().Heads.size()) + " heads each (" +
             folder.string() + ")");
  const auto picture = run.Show.Objects.find(0), clip = run.Show.Objects.find(2);
  if (picture == run.Show.Objects.end() || clip == run.Show.Objects.end() || frames.empty()) {
    Report(false, "frames: the show's picture (object 0) or clip (object 2) is missing, or no frame came");
    return;
  }
  // (1) The picture: absent before its load, there once its fade-in is over, gone after.
  const TObjectLoad& pic = picture->second;
  const double shownAt = run.Show.ObjectAlpha.count(0) && !run.Show.ObjectAlpha.at(0).empty()
                             ? run.Show.ObjectAlpha.at(0).front().Start + run.Show.ObjectAlpha.at(0).front().Duration + 0.5
                             : pic.Start + 0.5;
  const TCapturedFrame* before = CaptureAt(frames, pic.Start - 0.1);
  const TCapturedFrame* shown = CaptureAt(frames, shownAt);
  const TCapturedFrame* gone = CaptureAt(frames, pic.Start + pic.Duration + 0.5);
  const double b = before ? WarmShare(*before) : 1, s = shown ? WarmShare(*shown) : 0, g = gone ? WarmShare(*gone) : 1;
  Report(before && shown && before->T < pic.Start && b < 0.002 && s > 0.05 && (!gone || g < s / 4),
         "picture: its warm tones cover " + Fixed(b * 100, 2) + " % of the heads at " + Fixed(before ? before->T : 0, 2) +
             " s (before its load at " + Fixed(pic.Start, 1) + " s; limit 0.2 %), " + Fixed(s * 100, 1) + " % at " +
             Fixed(shown ? shown->T : 0, 2) + " s (limit 5 %), " + (gone ? Fixed(g * 100, 1) + " % at " + Fixed(gone->T, 2) + " s after its end" : std::string("no frame after its end")));
  // (2) The clip's burnt-in frame number against the show position.
  const TObjectLoad& video = clip->second;
  std::string figures;
  int read = 0, within = 0, due = 0;
  double worst = 0;
  for (const TCapturedFrame& f : frames) {
    const double from = run.Show.ObjectAlpha.count(2) && !run.Show.ObjectAlpha.at(2).empty()
                            ? run.Show.ObjectAlpha.at(2).front().Start + run.Show.ObjectAlpha.at(2).front().Duration
                            : video.Start;
    if (f.T < from || f.T >= video.Start + video.Duration) continue;
    ++due;
    const int want = int(std::floor((f.T - video.Start + video.ClipFrom) * kClipFps + 1e-6));
    // The head that shows the code: the one with the highest band of cells.
    int value = -1, bestCell = 0;
    for (const QImage& head : f.Heads) {
      int v = 0, c = 0, px = 0;
      if (ReadClipCode(head, v, c, px) && px > bestCell) value = v, bestCell = px;
    }
    if (value < 0) {
      figures += " " + Fixed(f.T, 2) + "s:none";
      continue;
    }
    ++read;
    within += std::abs(value - want) <= 1 ? 1 : 0;
    worst = std::max(worst, double(std::abs(value - want)));
    figures += " " + Fixed(f.T, 2) + "s:" + std::to_string(value) + "/" + std::to_string(want);
  }
  Report(due > 0 && within == due, "clip: burnt-in frame numbers (read/due at the show position) " + figures +
                                       "; " + std::to_string(within) + " of " + std::to_string(due) +
                                       " within one frame, worst " + Fixed(worst, 0) + " frames");
  // (3) The soft edge, on the background before the picture: the overlap of the heads
  // darkens towards each inner edge over the preset's overlap.
  const auto global = preset.find("MAPCP_GlobalSettings");
  double overlap = 0;
  if (global != preset.end()) {
    const auto num = [&](const char* key) {
      const auto it = global->second.find(key);
      return it == global->second.end() ? 0.0 : std::atof(it->second.c_str());
    };
    const double n = num("AdaptersCount"), head = num("Aspectratio_Head"), screen = num("Aspectratio_Screen");
    if (n > 1 && head > 0) overlap = (n * head - screen) / ((n - 1) * head);
  }
  bool edgeOk = before && before->Heads.size() == 2 && overlap > 0;
  std::string edges;
  for (size_t hd = 0; edgeOk && hd < 2; ++hd) {
    const std::vector<double> p = BlueProfile(before->Heads[hd]);
    const size_t w = p.size();
    std::vector<double> middle(p.begin() + long(w / 3), p.begin() + long(2 * w / 3));
    const double level = Percentile(middle, 0.5);
    // Columns from the inner edge while darker than the level; the inner edge is the
    // right one of the left head.
    auto at = [&](size_t i) { return hd == 0 ? p[w - 1 - i] : p[i]; };
    size_t ramp = 0;
    while (ramp < w / 2 && at(ramp) < level * 0.97) ++ramp;
    bool monotonic = true;
    for (size_t i = 1; i < ramp; ++i) monotonic = monotonic && at(i) >= at(i - 1) - 2;
    const double share = double(ramp) / double(w), edgeValue = at(0);
    const double outer = hd == 0 ? p[0] : p[w - 1];
    edgeOk = edgeOk && level > 20 && std::abs(share - overlap) <= 0.03 && edgeValue < 0.1 * level && monotonic &&
             outer > 0.9 * level;
    edges += std::string(" head ") + std::to_string(hd) + " from " + Fixed(level, 0) + " to " + Fixed(edgeValue, 0) +
             " over its " + (hd == 0 ? "right " : "left ") + std::to_string(ramp) + " px (" + Fixed(share, 3) + ")" +
             (monotonic ? "" : " not monotonic") + ";";
  }
  Report(edgeOk, "soft edge at " + Fixed(before ? before->T : 0, 2) + " s:" + edges + " preset overlap " +
                     Fixed(overlap, 3) + " (limits +-0.030, edge below 10 %, outer edges undimmed)");
  // What a person sees: the frames before, during and after, both heads side by side.
  for (const TCapturedFrame* f : {before, shown, CaptureAt(frames, video.Start + 3), gone})
    if (f) run.Frames.push_back({"server heads at show time " + Fixed(f->T, 2) + " s", f->Files});
}

// The client renders its own head: the picture shows on it at the same show time (its
// head's aspect may stretch the clip's cells, so the code is read on the server's only).
void CheckClientFrame(TRun& run, const fs::path& folder, double t) {
  const std::vector<TCapturedFrame> frames = ReadCaptures(folder);
  const TCapturedFrame* f = CaptureAt(frames, t);
  const double share = f ? WarmShare(*f) : 0;
  Report(f && !f->Heads.empty() && share > 0.05,
         "client head: " + (f ? std::to_string(f->Heads.size()) + " head(s), " + std::to_string(f->Heads[0].width()) + " x " +
                                    std::to_string(f->Heads[0].height()) + " px at " + Fixed(f->T, 2) +
                                    " s, the picture's warm tones over " + Fixed(share * 100, 1) + " % (limit 5 %)"
                              : std::string("no frame")));
  if (f) run.Frames.push_back({"client head at show time " + Fixed(f->T, 2) + " s", f->Files});
}

bool ParseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--program")
      o.Program = argv[i + 1];
    else if (key == "--demo")
      o.Demo = argv[i + 1];
    else if (key == "--out")
      o.Out = argv[i + 1];
    else if (key == "--seconds")
      o.Seconds = std::atof(argv[i + 1]);
    else
      return false;
  }
  return !o.Program.empty() && !o.Demo.empty() && !o.Out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s --program <Orvel_server> --demo <folder> --out <folder> [--seconds S]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  options.Out = fs::absolute(options.Out);
  fs::create_directories(options.Out);

  fs::path show;
  for (const auto& entry : fs::directory_iterator(options.Demo))
    if (entry.path().extension() == ".MOX_Project_ORVEL") show = entry.path();
  TRun run;
  run.Out = options.Out;
  run.Show = ReadExpectations(ReadSections(show));
  const double pause = run.Show.FirstPause > 0 ? run.Show.FirstPause : 20;
  // Long enough for the show to reach its pause when its start waits for the outputs.
  const double seconds = options.Seconds > 0 ? options.Seconds : pause + 1.5;
  run.PlayEnd = std::min(pause, seconds);

  // Each instance with its own DMX and Z-LNK ports; the client follows the server over
  // MOX-NET on loopback (control port and the next one for files).
  TPtyRecorder dmx, zlnk, clientDmx, clientZlnk;
  if (!dmx.Open() || !zlnk.Open() || !clientDmx.Open() || !clientZlnk.Open()) {
    Report(false, "pseudo-terminals for DMX and Z-LNK cannot be opened");
    return 1;
  }
  const uint16_t port = FreeLoopbackPort();
  uint16_t moxNetPort = FreeLoopbackPort();
  for (int i = 0; i < 20 && (moxNetPort == port || moxNetPort + 1 == port || !PortFree(uint16_t(moxNetPort + 1))); ++i)
    moxNetPort = FreeLoopbackPort();
  const int32_t wavDevice = WavFileDeviceIndex();
  const TIni showChanges = {{"DMXDevices_Globals", "COMNr", "1"},
                            {"ZLNK_Manager", "COMNrForAddressBlock0", "2"},
                            {"WaveMixer", "DevIDForWavePlayerNr0", std::to_string(wavDevice)}};
  TInstance server(options, "server"), client(options, "client");
  // Each instance's temporary folder (the WAV file goes there) and its serial ports.
  const auto settingsOf = [](const TInstance& instance, const TPtyRecorder& dmxPort, const TPtyRecorder& zlnkPort,
                             TIni own, int renderFpsLimit) {
    own.insert(own.begin(), {"Global Settings", "TempPath", (instance.Root() / "tmp").string()});
    // Settings of this version are read as written: the 3D output on the demo's heads.
    own.insert(own.begin() + 1, {"Global Settings", "Program-Version", std::to_string(SoftwareVersion)});
    own.insert(own.begin() + 2, {"Global Settings", "Windowmanager-Version", std::to_string(WindowManagerVersion)});
    own.push_back({"LumaGRID_Manager", "UseMultihead", "1"});
    // The offscreen screen has no raster to present on: waiting for one only slows the
    // software drawing of two programs sharing two cores.
    own.push_back({"LumaGRID_Manager", "SyncToRasterStatus", "0"});
    if (renderFpsLimit > 0) {
      own.push_back({"LumaGRID_Manager", "RenderFPS_LimitEnable", "1"});
      own.push_back({"LumaGRID_Manager", "RenderFPS_Limit", std::to_string(renderFpsLimit)});
    }
    own.push_back({"SerialPorts", "COM1", dmxPort.Path()});
    own.push_back({"SerialPorts", "COM2", zlnkPort.Path()});
    return own;
  };
  const TIni serverSettings = settingsOf(server, dmx, zlnk,
                                         {{"MOX_LAN_SERVER_Settings", "Enabled", "1"},
                                          {"MOX_LAN_SERVER_Settings", "Port", std::to_string(moxNetPort)},
                                          {"MOX_LAN_SERVER_Settings", "BindAddress", "127.0.0.1"},
                                          {"MOX_TCPIP_Server", "Enabled", "1"},
                                          {"MOX_TCPIP_Server", "Port", std::to_string(port)},
                                          {"MOX_TCPIP_Server", "BindAddress", "127.0.0.1"}},
                                         0);
  const TIni clientSettings = settingsOf(client, clientDmx, clientZlnk,
                                         {{"MOX_LAN_CLIENT_Settings", "Enabled", "1"},
                                          {"MOX_LAN_CLIENT_Settings", "Host", "127.0.0.1"},
                                          {"MOX_LAN_CLIENT_Settings", "Port", std::to_string(moxNetPort)},
                                          {"MOX_LAN_CLIENT_Settings", "ClientName", "FOLLOWER"}},
                                         // one of its frames is looked at: the server's drawing gets the cores
                                         10);
  if (wavDevice < 0 || !server.Prepare(options, serverSettings, showChanges, show) ||
      !client.Prepare(options, clientSettings, showChanges, show)) {
    Report(false, "the programs' folders under " + options.Out.string() + " cannot be made");
    return 1;
  }
  fs::path preset;
  for (const auto& entry : fs::directory_iterator(options.Demo))
    if (entry.path().extension() == ".MOX_MultiHeadPreset") preset = entry.path();
  if (preset.empty() || !server.UsePreset(preset) || !client.UsePreset(preset)) {
    Report(false, "the demo's multi-head preset cannot be put into the programs' preset folders");
    return 1;
  }
  // The frames the checks read: before the picture's load, after its fade-in, every 1.5 s
  // of the clip once faded in, after the picture's end; the client's once in the clip.
  std::vector<double> wanted;
  const auto picture = run.Show.Objects.find(0), clip = run.Show.Objects.find(2);
  if (picture != run.Show.Objects.end()) {
    wanted.push_back(picture->second.Start - 0.1);
    const auto& fades = run.Show.ObjectAlpha[0];
    wanted.push_back((fades.empty() ? picture->second.Start : fades.front().Start + fades.front().Duration) + 0.5);
    wanted.push_back(picture->second.Start + picture->second.Duration + 0.5);
  }
  double clientAt = run.PlayEnd / 2;
  if (clip != run.Show.Objects.end()) {
    const auto& fades = run.Show.ObjectAlpha[2];
    const double from = (fades.empty() ? clip->second.Start : fades.front().Start + fades.front().Duration) + 0.5;
    for (double t = from; t < clip->second.Start + clip->second.Duration; t += 1.5) wanted.push_back(t);
    clientAt = from + 1.5;
  }
  std::erase_if(wanted, [&](double t) { return t <= 0 || t > run.PlayEnd; });
  std::sort(wanted.begin(), wanted.end());
  server.CaptureFrames(wanted);
  client.CaptureFrames({clientAt});
  server.Start();
  client.Start();
  const double startedAt = NowMs();
  TCommandLink link;
  const bool opened = server.WaitForLog("Project opened: ", 60000);
  const bool connected = opened && link.Connect(port, 20000);
  Report(opened && connected, "server up: show opened and command server answering on 127.0.0.1:" +
                                  std::to_string(port) + " after " + Fixed((NowMs() - startedAt) / 1000, 2) + " s");
  const bool following = client.WaitForLog("Project opened: ", 30000) && client.WaitForLog("Client Connected", 20000);
  Report(following, "client up: the same show opened and connected to the MOX-NET server on 127.0.0.1:" +
                        std::to_string(moxNetPort) + " after " + Fixed((NowMs() - startedAt) / 1000, 2) + " s");
  if (!connected) {
    double took = 0;
    client.Terminate();
    server.Terminate();
    client.WaitEnded(30000, took);
    server.WaitEnded(30000, took);
    return 1;
  }
  // Let the buses settle after the ports opened, so the run starts from quiet lines.
  SleepMs(1000);
  link.Send(".START");
  const double startMs = NowMs();
  SleepMs(seconds * 1000);
  link.Send(".STOP");
  run.StopSent = (NowMs() - startMs) / 1000;
  SleepMs(1500);
  // The client first, so that it does not see its server go.
  client.Terminate();
  server.Terminate();
  double tookClient = 0, tookServer = 0;
  const bool clientEnded = client.WaitEnded(15000, tookClient);
  const bool serverEnded = server.WaitEnded(15000, tookServer);
  Report(clientEnded && serverEnded, "programs end on SIGTERM: server in " + Fixed(tookServer / 1000, 2) +
                                         " s, client in " + Fixed(tookClient / 1000, 2) + " s (limit 15 s)");
  for (TPtyRecorder* r : {&dmx, &zlnk, &clientDmx, &clientZlnk}) r->Stop();

  CheckAudio(run, server);
  CheckDMX(run, dmx.Arrivals(startMs));
  const std::vector<TArrival> serverBus = zlnk.Arrivals(startMs);
  CheckZLnk(run, serverBus);
  CheckFollower(run, serverBus, clientZlnk.Arrivals(startMs), dmx.Arrivals(startMs), clientDmx.Arrivals(startMs));
  CheckFrames(run, server.FramesFolder(), ReadSections(preset), wanted);
  CheckClientFrame(run, client.FramesFolder(), clientAt);
  const std::string plots = (options.Out / "main_road_outputs.png").string();
  Report(WritePlotsPng(plots, run.Plots, run.Frames), "report: " + plots);
  std::printf("%s: %d check(s) failed\n", gFailures ? "FAILED" : "OK", gFailures);
  return gFailures ? 1 : 0;
}
