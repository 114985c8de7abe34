// The road of one ".START": from the line written to the command server's loopback port to
// the engine's play state, and from that state change (the moment the engine hands it to
// the MOX-NET server, the first it tells) to the first of the show at each output: the
// first WAV-file period with the show's sound, the first DMX frame with the cue's value on
// a pseudo-terminal, the first Z-LNK frame with the cue's brightness on another (the very
// first start also sends every device's rest frame) and the first frame the renderer
// finishes at a show time past the start (Mesa, EGL surfaceless). Each start follows a
// ".STOP" and a locate onto one of two cues whose values differ, so that every output has
// something new to send. Median and 99th percentile over ORVEL_START_BENCH_STARTS starts
// (200 by default). Targets: audio and DMX within one block or frame period of the state
// change, the rendered frame within two frame periods.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/WaveMixer.h"
#include "audio/Wave_Command.h"
#include "bench/renderer/RendererBenchMain.h"
#include "control/Control_Manager.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "control/remote/TCPIP_CommandLinks.h"
#include "devices/DMX_Command.h"
#include "devices/DMX_Manager.h"
#include "devices/RS232_Manager.h"
#include "devices/ZLNK_Command.h"
#include "devices/ZLnk_Manager.h"
#include "devices/ZLnk_WaveMixerLink.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList_Manager.h"
#include "project/EngineSchedule.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/MesaRendererSupport.h"
#include "tests/support/NullTimeline.h"
#include "tests/support/SerialRecorder.h"
#include "tests/support/TempEnvironment.h"

namespace {

namespace fs = std::filesystem;
using serialrec::SteadyMs;

constexpr int64_t kSecond = TGlobalMediaManager::UnitsPerSecond;
// The two cues: their show times, DMX device 0's value and the projector's brightness.
struct TCue {
  int64_t Time;
  int32_t DMX, Lamp;
};
constexpr TCue kCues[] = {{2 * kSecond, 200, 100}, {4 * kSecond, 50, 30}};
constexpr double kGiveUpMs = 3000;

int64_t Starts() {
  const char* env = std::getenv("ORVEL_START_BENCH_STARTS");
  return env ? std::max(2, std::atoi(env)) : 200;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Runs the user-interface thread's events (the command server's socket) for ms.
void RunEventsFor(double ms) {
  const double until = SteadyMs() + ms;
  while (SteadyMs() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

struct TStartProject : IEngineProject {
  TCommandListmanager* store = nullptr;
  TCommandListmanager* CommandStore() override { return store; }
  void SetModified() override {}
};
struct TStartTimeline : TNullTimeline {
  TStartProject startProject;
  IEngineProject* EngineProject() override { return &startProject; }
};

// The MOX-NET server is the first the engine hands a new state: its moment is the state
// change.
struct TStateStamp : TFakeMoxNetServer {
  std::atomic<double> playAt{0};
  void SendStatus(uint8_t state) override {
    if (state == TransportPlay && playAt == 0) playAt = SteadyMs();
  }
};

// The show: a tone on wave address 0 over both cues, and at each cue DMX device 0 and the
// Z-LNK projector at address 0 set to the cue's values.
void AddCueCommands(TCommandListmanager* store, const std::string& tone) {
  TCommandStoreAccess write(store, true);
  auto* wave = NewCommand<TWaveReferenceCommand>(store);
  wave->SetAddress(0);
  wave->SetStartTime(kCues[0].Time);
  wave->SetWaveFile(tone);
  wave->SetDuration(5 * kSecond);
  wave->GetCommandList();
  for (const TCue& cue : kCues) {
    auto* dmx = NewCommand<TDMXFadeValueCommand>(store);
    dmx->SetStartTime(cue.Time);
    dmx->SetDuration(0);
    dmx->SetAddress(0);
    dmx->SetValue(0, float(cue.DMX));
    dmx->GetCommandList();
    auto* lamp = NewCommand<TZLNKLampCommand>(store);
    lamp->SetStartTime(cue.Time);
    lamp->SetDuration(0);
    lamp->SetDestBrightness(cue.Lamp);
    lamp->SetAddress(0);
    lamp->GetCommandList();
  }
}

bool WriteTone(const fs::path& file) {
  constexpr int32_t rate = 44100, frames = 6 * rate;
  std::vector<int16_t> samples;
  for (int32_t i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lround(8000 * std::sin(i * 0.0627)));
    samples.insert(samples.end(), {v, v});
  }
  TWaveDatei wave(nullptr);
  return wave.CreateNewFile(file.string(), 2, true, rate) && wave.WriteFrames(0, frames, frames * 4, samples.data()) == frames;
}

// The first sample that is not silent in the WAV file's data after offset (bytes), or -1.
int64_t FirstSoundAfter(const fs::path& file, int64_t offset) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(offset);
  int16_t buffer[4096];
  int64_t at = offset;
  while (in.read(reinterpret_cast<char*>(buffer), sizeof buffer) || in.gcount() > 0) {
    const auto n = size_t(in.gcount()) / 2;
    for (size_t i = 0; i < n; ++i)
      if (std::abs(buffer[i]) > 64) return at + int64_t(i) * 2;
    at += int64_t(n) * 2;
    if (n < std::size(buffer)) break;
  }
  return -1;
}

int64_t FileSize(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : int64_t(size);
}

// The program's road with its real outputs, built as the program builds it.
struct TRoad {
  TTempEnvironment env;
  serialrec::TPtyRecorder dmxLine, zlnkLine;
  std::unique_ptr<TCommandListmanager> store;
  TStartTimeline timeline;
  std::unique_ptr<TGlobalMediaManager> engine;
  std::unique_ptr<TEngineSchedule> schedule;  // answers the render loop's waits for a tick
  TStateStamp stateStamp;
  TLumaGRIDManager* luma = nullptr;
  TFixedOutputWindow window{320, 240};
  fs::path wavFile;
  std::unique_ptr<TKEL_RemoteCommands_Manager> remote;
  std::unique_ptr<TTCPIPCommandServer> server;
  QTcpSocket peer;

  std::atomic<double> frameAt{0}, lastFrameAt{0};
  std::atomic<bool> armed{false};
  std::atomic<int64_t> startPosition{0};
  std::mutex framesLock;
  std::vector<double> framePeriods;
  std::string error;

  TRoad() {
    InitGlobaleDefinitionen();
    SetLogLineSink([](const std::string&, bool) {});
    ProgramClosing = false;
    if (!SyncThreadAccessManager) SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
    std::vector<const TCommandClassDescriptor*> classes = {&TWaveReferenceCommand::ClassDescriptor(),
                                                           &TWaveVolumeCommand::ClassDescriptor()};
    for (const TCommandClassDescriptor* c : LumaGRIDCommandClasses()) classes.push_back(c);
    for (const TCommandClassDescriptor* c : ZLNKCommandClasses()) classes.push_back(c);
    classes.push_back(&TDMXFadeValueCommand::ClassDescriptor());
    RegisterCommandClasses(classes);
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    if (!dmxLine.Open() || !zlnkLine.Open()) {
      error = "no pseudo-terminal";
      return;
    }
    WriteGlobalString("SerialPorts", "COM1", dmxLine.Path());
    WriteGlobalString("SerialPorts", "COM2", zlnkLine.Path());
    TRS232Manager::SetRealDeviceFallback(false);
    const fs::path tone = env.Dir("data") / "tone.wav";
    if (!WriteTone(tone)) {
      error = "the tone cannot be written";
      return;
    }
    store = std::make_unique<TCommandListmanager>();
    AddCueCommands(store.get(), tone.string());
    timeline.startProject.store = store.get();

    // The managers in the program's order: sound and mixer, Z-LNK, control, DMX, 3D.
    TEngineOutputManagers managers;
    platform::TSoundDeviceOptions sound;
    sound.UseSoundCards = false;
    sound.WavFile = wavFile = env.Dir("tmp") / "WAV_file_output.wav";
    auto directSound = std::make_unique<TDirectSoundManager>(sound);
    auto mixer = std::make_unique<TWaveMixer>(directSound.get());
    for (int32_t d = 0; d < directSound->DeviceCount(); ++d)
      if (dynamic_cast<platform::TWavFileSoundDevice*>(directSound->GetDevice(d))) mixer->SetPlayerDevice(0, d);
    mixer->SetMasterGain(1024);
    mixer->SetAddressMuted(0, false);
    auto zlnk = std::make_unique<TZLnkManager>();
    TZLNKManagerSettings zlnkSettings = zlnk->GetSettingsRecord();
    zlnkSettings.COMNumbers[0] = 2;
    zlnkSettings.CustomSettings[0].Enabled = true;
    zlnkSettings.PortsOpen = true;
    zlnk->ApplySettingsRecord(zlnkSettings);
    zlnk->GetDevice(0).SetEnabled(true);
    ConnectZLnkToWaveMixer(*zlnk, *mixer);
    auto control = std::make_unique<TControlManager>();
    auto dmx = std::make_unique<TDMXManager>();
    TDMXManagerSettings dmxSettings = dmx->GetSettingsRecord();
    dmxSettings.COMNr = 1;
    dmxSettings.OutputActive = true;
    dmx->ApplySettingsRecord(dmxSettings);
    dmx->Device(0).SetEnabled(true);
    TLumaGRIDManagerEnvironment e;
    e.Renderer = MesaRendererEnvironment(window.Width, window.Height);
    e.StoredProgramVersion = [] { return 497; };
    e.InhibitScreenSaver = [](bool) {};
    auto lumaGRID = std::make_unique<TLumaGRIDManager>(std::move(e));
    luma = lumaGRID.get();
    luma->Renderer().SetOutputControl(&window);
    control->SetFreezeScreen(&luma->FreezeScreenOutput());
    luma->OnBeforeDestroy = [c = control.get()] { c->SetFreezeScreen(nullptr); };
    // After the 3D output's own end of frame: the first frame past the start position.
    TKEL_D3D_Renderer& renderer = luma->Renderer();
    renderer.OnPostFrame = [this, &renderer, finish = renderer.OnPostFrame](void* sender) {
      if (finish) finish(sender);
      const double now = SteadyMs();
      if (armed && frameAt == 0 && renderer.FShowTime.load() > startPosition) frameAt = now;
      const double last = lastFrameAt.exchange(now);
      std::lock_guard lock(framesLock);
      if (last > 0 && framePeriods.size() < 100000) framePeriods.push_back(now - last);
    };
    managers.WaveMixer = std::move(mixer);
    managers.DirectSound = std::move(directSound);
    managers.ZLnk = std::move(zlnk);
    managers.Control = std::move(control);
    managers.DMX = std::move(dmx);
    managers.LumaGRID = std::move(lumaGRID);
    engine = std::make_unique<TGlobalMediaManager>(false, std::move(managers));
    schedule = std::make_unique<TEngineSchedule>(*engine);
    GlobalMediaManager = engine.get();
    engine->SetActiveMehrSpurControl(&timeline);
    engine->SetMoxNetServer(&stateStamp);
    engine->StartEngine();
    engine->SetSerialPortsOpen(true);
    luma->SetScreenEnabled(true);

    remote = std::make_unique<TKEL_RemoteCommands_Manager>();
    remote->SetEngineForTests(engine.get(), dynamic_cast<TControlManager*>(engine->ControlManager()));
    server = std::make_unique<TTCPIPCommandServer>(remote.get());
    server->Server.SetBindAddress("127.0.0.1");
    server->Server.SetPort(0);
    server->SetServerEnabled(true);
    peer.connectToHost(QHostAddress::LocalHost, server->Server.ListeningPort());
    const double until = SteadyMs() + 5000;
    while (server->Server.ClientCount() == 0 && SteadyMs() < until) RunEventsFor(1);
    if (server->Server.ClientCount() == 0) error = "the command server takes no connection";
  }

  ~TRoad() {
    peer.abort();
    server.reset();
    remote.reset();
    if (engine) {
      engine->Stop();
      ProgramClosing = true;
      GlobalMediaManager = nullptr;
      schedule.reset();
      engine->SetMoxNetServer(nullptr);
      engine.reset();
    }
    store.reset();
    GlobalWaveDateiManager.reset();
    UnregisterCommandClasses();
    dmxLine.Stop();
    zlnkLine.Stop();
    FinalizeGlobaleDefinitionen();
  }

  void Send(const char* line) {
    peer.write(line);
    peer.flush();
  }
  bool WaitState(uint8_t state, double ms) {
    const double until = SteadyMs() + ms;
    while (engine->TransportState() != state && SteadyMs() < until) RunEventsFor(0.2);
    return engine->TransportState() == state;
  }
};

struct TStartTimes {
  double State = -1, Audio = -1, DMX = -1, ZLnk = -1, Frame = -1;  // ms
};

// One start: stop, locate onto the cue, let the outputs go quiet, send ".START" and wait
// for every output's first sign of the show.
bool MeasureStart(TRoad& road, const TCue& cue, TStartTimes& times) {
  road.Send(".STOP\r\n");
  if (!road.WaitState(TransportStop, 2000)) return false;
  road.engine->SetPosition(cue.Time);
  road.startPosition = cue.Time;
  // No Z-LNK byte for 200 ms (the DMX output sends only while the show plays).
  const double settleUntil = SteadyMs() + 3000;
  size_t busBytes = road.zlnkLine.ArrivalCount();
  double busQuietSince = SteadyMs();
  while (SteadyMs() < settleUntil && SteadyMs() - busQuietSince < 200) {
    RunEventsFor(20);
    if (const size_t n = road.zlnkLine.ArrivalCount(); n != busBytes) busBytes = n, busQuietSince = SteadyMs();
  }
  // Both lines are quiet now: only what the start sends is kept, so that each look at
  // them stays short.
  road.dmxLine.Clear();
  road.zlnkLine.Clear();
  const int64_t wavOffset = std::max<int64_t>(FileSize(road.wavFile), 44);
  road.stateStamp.playAt = 0;
  road.frameAt = 0;
  road.armed = true;
  const double lineAt = SteadyMs();
  road.Send(".START\r\n");
  double audioAt = 0;
  const double until = lineAt + kGiveUpMs;
  while (SteadyMs() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (audioAt == 0 && FirstSoundAfter(road.wavFile, wavOffset) >= 0) audioAt = SteadyMs();
    if (times.DMX < 0)
      for (const auto& f : serialrec::DMXFrames(road.dmxLine.Arrivals(lineAt)))
        if (f.T > 0 && f.Bytes[size_t(DMXFrameHeaderLength)] == cue.DMX) {
          times.DMX = f.T * 1000;
          break;
        }
    if (times.ZLnk < 0)
      for (const auto& f : serialrec::ZLnkFrames(road.zlnkLine.Arrivals(lineAt)))
        if (f.T > 0 && ((f.Bytes[0] >> 3) & 15) == 0 && ZLNKFrameValue(f.Bytes.data()) == cue.Lamp * 10) {
          times.ZLnk = f.T * 1000;
          break;
        }
    if (audioAt > 0 && times.DMX >= 0 && times.ZLnk >= 0 && road.frameAt > 0) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  road.armed = false;
  if (road.stateStamp.playAt == 0) return false;
  times.State = road.stateStamp.playAt - lineAt;
  times.Audio = audioAt > 0 ? audioAt - lineAt : -1;
  times.Frame = road.frameAt > 0 ? road.frameAt - lineAt : -1;
  return true;
}

void BM_StartLineToFirstShowOutputs(benchmark::State& state) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  TRoad road;
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  std::vector<double> line, audio, dmx, zlnk, frame;
  int32_t missing = 0;
  size_t start = 0;
  for (auto _ : state) {
    TStartTimes t;
    if (!MeasureStart(road, kCues[start++ % std::size(kCues)], t)) {
      state.SkipWithError(road.error.empty() ? "the engine took no .START" : road.error.c_str());
      return;
    }
    line.push_back(t.State);
    // Each output from the state change, as its target counts.
    for (auto [value, into] : {std::pair{t.Audio, &audio}, {t.DMX, &dmx}, {t.ZLnk, &zlnk}, {t.Frame, &frame}})
      if (value >= 0)
        into->push_back(value - t.State);
      else
        ++missing;
  }
  road.Send(".STOP\r\n");
  road.WaitState(TransportStop, 2000);
  state.counters["line_to_state_p50_ms"] = Percentile(line, 0.5);
  state.counters["line_to_state_p99_ms"] = Percentile(line, 0.99);
  for (auto [name, values] : {std::pair{"audio", &audio}, {"dmx", &dmx}, {"zlnk", &zlnk}, {"frame", &frame}}) {
    state.counters[std::string(name) + "_p50_ms"] = Percentile(*values, 0.5);
    state.counters[std::string(name) + "_p99_ms"] = Percentile(*values, 0.99);
  }
  state.counters["missing"] = missing;
  {
    std::lock_guard lock(road.framesLock);
    state.counters["frame_period_ms"] = Percentile(road.framePeriods, 0.5);
  }
  state.counters["dmx_period_ms"] = DMXFramePeriodMs;
  state.counters["audio_period_ms"] = platform::TPacedSoundDevice::PeriodMs;
  if (auto* mixer = dynamic_cast<TWaveMixer*>(road.engine->WaveMixer()))
    state.counters["mixer_block_ms"] = mixer->GetBlockSizeMS();
}
BENCHMARK(BM_StartLineToFirstShowOutputs)->Iterations(Starts())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunRendererBenchmarks(argc, argv); }
