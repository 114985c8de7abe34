#pragma once
// A LumaGRID manager's surroundings without GL, a show-wide access or a store: a fake render
// device on one 1024 x 768 adapter, the stored program version given, and the screen-saver
// calls recorded (when inhibits is given).
#include <atomic>
#include <memory>
#include <vector>

#include "presentation/LumaGRID_Manager.h"
#include "support/FakeRenderDevice.h"

inline TLumaGRIDManagerEnvironment LumaGRIDTestEnvironment(int32_t version = 497,
                                                           std::vector<bool>* inhibits = nullptr) {
  TLumaGRIDManagerEnvironment e;
  auto state = std::make_shared<TFakeRenderDevice::TState>();
  e.Renderer.CreateDevice = [state] { return std::make_unique<TFakeRenderDevice>(state); };
  e.Renderer.EnumerateAdapters = [] {
    TKEL_DirectX_AdapterDescription a;
    a.DeviceName = "fake";
    a.CurrentMode = {1024, 768, 60, 22};
    return std::vector<TKEL_DirectX_AdapterDescription>{a};
  };
  e.Access = [] { return static_cast<TSyncThreadAccessManager*>(nullptr); };
  e.Store = [] { return static_cast<TCommandListmanager*>(nullptr); };
  e.StoredProgramVersion = [version] { return version; };
  e.InhibitScreenSaver = [inhibits](bool on) {
    if (inhibits) inhibits->push_back(on);
  };
  return e;
}

// The renderer's video players, counting its unloads of all objects (each closes every video).
struct TCountingRendererVideos : IRendererVideoObjects {
  std::atomic<int> CloseAlls{0};
  bool PrepareAllFrames(int32_t, bool) override { return true; }
  bool AreFramesReadyAt(int64_t) override { return true; }
  void ResetFrameEvents() override {}
  void CloseAllVideos() override { ++CloseAlls; }
};
