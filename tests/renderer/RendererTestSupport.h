#pragma once
// A renderer on an injected master tick, with recording fakes of what it asks of the
// layers above and an engine (no thread) whose schedule answers the loop's tick waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/EngineSchedule.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "support/EngineFakes.h"
#include "support/FakeRenderDevice.h"

namespace renderer_test {

inline std::atomic<uint32_t> gTick{100000};
inline uint32_t TestTick() { return gTick.load(); }

struct TRecordingLumaGRID : IRendererLumaGRID {
  std::atomic<int64_t> ShowTime{0};
  std::atomic<int64_t> ShowTimeStep{0};  // added after each read: a playing show
  std::atomic<bool> Enabled{true};
  std::atomic<int> SetFullscreenFalse{0}, Reloads{0}, Freezes{0};
  std::atomic<uint8_t> PlayStatus{1};
  int64_t GetShowTime() override { return ShowTime.fetch_add(ShowTimeStep.load()); }
  uint8_t GetPlayStatus() override { return PlayStatus; }
  bool OutputEnabled() override { return Enabled; }
  int32_t RenderSleepTimeAlways() override { return -1; }
  void SetFullscreen(bool on) override {
    if (!on) SetFullscreenFalse++;
  }
  void ReloadAllObjects() override { Reloads++; }
  void GlobalFreezeScreen() override { Freezes++; }
};

struct TRecordingApplication : IRendererApplication {
  std::atomic<bool> Active{true};
  std::atomic<uint8_t> State{0};
  bool ApplicationActive() override { return Active; }
  bool ApplicationMinimized() override { return false; }
  uint8_t DisplayChangeState() override { return State; }
  void SetDisplayChangeState(uint8_t state) override { State = state; }
  std::atomic<uint32_t> SpeedUntil{0}, VolumeUntil{0};
  std::string GetStatusTextForOverlay() override { return "Vol 1\nVol 2"; }
  uint32_t SpeedOverlayUntilTick() override { return SpeedUntil; }
  uint32_t VolumeOverlayUntilTick() override { return VolumeUntil; }
};

struct TRecordingOutputWindow : IRendererOutputWindow {
  std::atomic<uint64_t> Handle{1};
  std::atomic<int32_t> Width{320}, Height{200}, Monitor{0};
  std::atomic<bool> Visible{true}, Minimized{false};
  std::atomic<int> MadeVisible{0};
  uint64_t WindowHandle() override { return Handle; }
  int32_t ClientWidth() override { return Width; }
  int32_t ClientHeight() override { return Height; }
  int32_t MonitorIndex() override { return Monitor; }
  bool IsVisible() override { return Visible; }
  bool IsMinimized() override { return Minimized; }
  void MakeVisible() override { MadeVisible++; }
};

struct TRecordingHeadWindows : IRendererHeadWindows {
  std::vector<std::vector<int32_t>> Created;
  int Freed = 0;
  int32_t Count = 0;
  void CreateHeadWindows(const std::vector<int32_t>& monitors) override {
    Created.push_back(monitors);
    Count = static_cast<int32_t>(monitors.size());
  }
  void FreeHeadWindows() override {
    ++Freed;
    Count = 0;
  }
  int32_t HeadWindowCount() const override { return Count; }
  // Per window: its X11 id and its recorded refresh rate.
  std::vector<uint64_t> Handles;
  std::vector<int32_t> Rates;
  uint64_t NativeWindow(int32_t index) const override {
    return index < static_cast<int32_t>(Handles.size()) ? Handles[static_cast<size_t>(index)] : 0;
  }
  void SetRefreshRate(int32_t index, int32_t hz) override {
    Rates.resize(std::max(Rates.size(), static_cast<size_t>(index) + 1));
    Rates[static_cast<size_t>(index)] = hz;
  }
  int32_t RefreshRate(int32_t index) const override {
    return index < static_cast<int32_t>(Rates.size()) ? Rates[static_cast<size_t>(index)] : 0;
  }
};

struct TRecordingMoxNet : IRendererMoxNetServer {
  int Notified = 0;
  std::atomic<int> BlackSends{0}, FreezeBeginSends{0}, FreezeEndSends{0};
  void NotifyMultiheadConfigChanged() override { ++Notified; }
  void SendBlackScreenMode(bool, int32_t) override { ++BlackSends; }
  void SendFreezeScreenBegin(int32_t, int32_t) override { ++FreezeBeginSends; }
  void SendFreezeScreenEnd(int32_t) override { ++FreezeEndSends; }
};

// The log lines of the renderer, as the test saw them.
class TRendererLog {
 public:
  TRendererLog() {
    previous_ = SetLogLineSink([this](const std::string& line, bool) {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back(line);
    });
  }
  ~TRendererLog() { SetLogLineSink(previous_); }
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& l : lines_) n += l.find(part) != std::string::npos;
    return n;
  }

 private:
  TLogLineSink previous_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

inline std::vector<TKEL_DirectX_AdapterDescription> OneDisplay(int32_t refresh = 50) {
  TKEL_DirectX_AdapterDescription a;
  a.DeviceName = "Test display";
  a.Description = "Fake";
  a.DriverName = "none";
  a.CurrentMode = {1024, 768, refresh, D3DFMT_X8R8G8B8};
  return {a};
}

// One adapter group of `count` screens, screen i on monitor i.
inline std::vector<TKEL_DirectX_AdapterDescription> ScreenGroup(int32_t count) {
  std::vector<TKEL_DirectX_AdapterDescription> group;
  for (int32_t i = 0; i < count; ++i) {
    TKEL_DirectX_AdapterDescription a = OneDisplay()[0];
    a.Index = a.Monitor = i;
    group.push_back(a);
  }
  return group;
}

// Injected tick, engine with schedule, renderer on the fake (or a given) device.
class RendererFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gTick = 100000;
    platform::SetTimeSourceForTests(&TestTick);
    engine_ = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, false);
    schedule_ = std::make_unique<TEngineSchedule>(*engine_);
    ProgramClosing = false;
    GlobalMediaManager = engine_.get();
  }
  void TearDown() override {
    renderer_.reset();
    GlobalMediaManager = nullptr;
    schedule_.reset();
    engine_.reset();
    platform::SetTimeSourceForTests(nullptr);
  }

  TRendererEnvironment FakeEnvironment(int32_t refresh = 50) {
    TRendererEnvironment env;
    auto state = device_;
    env.CreateDevice = [state] { return std::make_unique<TFakeRenderDevice>(state); };
    env.EnumerateAdapters = [refresh] { return OneDisplay(refresh); };
    return env;
  }

  void MakeRenderer(TRendererEnvironment env) {
    renderer_ = std::make_unique<TKEL_D3D_Renderer>(std::move(env));
    renderer_->LumaGRID = &luma_;
    renderer_->Application = &app_;
    renderer_->MoxNetServer = &moxNet_;
    renderer_->SetOutputControl(&window_);
  }

  // Selects an edited copy of the current preset, as the preset editor does: the renderer
  // draws the effective preset made from it.
  void SelectEditedPreset(const std::function<void(TKEL_MultiAdapterPresentationConfiguration_Preset&)>& edit) {
    TKEL_MultiAdapterPresentationConfiguration_Preset preset(&renderer_->FPresetManager);
    preset.Assign(&renderer_->FPresetManager.CurrentPreset(), true, false);
    edit(preset);
    renderer_->FPresetManager.SelectPreset(&preset);
  }

  // An edited preset of `heads` heads in one row.
  void SelectHeadsInOneRow(int32_t heads) {
    SelectEditedPreset([heads](TKEL_MultiAdapterPresentationConfiguration_Preset& preset) {
      preset.Heads.resize(static_cast<size_t>(heads));
      preset.NumLines = 1;
    });
  }

  // One engine pass at the current tick (wakes the loop's tick wait when it is due).
  void Pass() { engine_->RunPass(gTick.load()); }

  // Waits (bounded, real time) until the loop is parked on a tick later than now.
  bool LoopParked() {
    auto& thread = renderer_->RenderTimerThread();
    for (int i = 0; i < 20000; ++i) {
      const int64_t until = thread.FParkedUntil.load();
      if (until >= 0 && static_cast<int32_t>(static_cast<uint32_t>(until) - gTick.load()) > 0) return true;
      // A tick wait that registered just after the engine's pass would miss it until the
      // next one; the engine passes every millisecond, here the test repeats the signal.
      schedule_->Schedule.SignalDueWaitEvent();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
  }

  // After an initialisation: the loop drew its first frame (at once) and waits again.
  bool FirstFrameDone() {
    for (int i = 0; i < 20000 && renderer_->FFrameCount.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    return renderer_->FFrameCount.load() > 0 && LoopParked();
  }

  // Runs the loop until `frames` more frames were presented.
  void Frames(uint32_t frames) {
    const uint32_t until = renderer_->FFrameCount.load() + frames;
    for (int i = 0; i < 5000 && renderer_->FFrameCount.load() < until; ++i) {
      gTick++;
      Pass();
      ASSERT_TRUE(LoopParked());
    }
    ASSERT_GE(renderer_->FFrameCount.load(), until);
  }

  // Steps the tick 1 ms at a time to `to`, letting the loop run whatever is due each time.
  void StepTo(uint32_t to) {
    while (gTick.load() != to) {
      gTick++;
      Pass();
      ASSERT_TRUE(LoopParked()) << "loop did not park at tick " << gTick.load();
    }
  }

  TRendererLog log_;  // outlives the renderer's threads
  std::shared_ptr<TFakeRenderDevice::TState> device_ = std::make_shared<TFakeRenderDevice::TState>();
  TRecordingLumaGRID luma_;
  TRecordingApplication app_;
  TRecordingOutputWindow window_;
  TRecordingMoxNet moxNet_;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TEngineSchedule> schedule_;
  std::unique_ptr<TKEL_D3D_Renderer> renderer_;
};

}  // namespace renderer_test
