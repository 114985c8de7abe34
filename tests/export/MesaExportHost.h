#pragma once
// The export run's renderer on Mesa (EGL surfaceless): each frame drawn on the caller's
// thread when the run triggers it and taken from the back buffer before it is presented,
// as in frame-exact mode; and on object 0 a red picture or a clip streamed by a player.
#include <QImage>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/KEL_ExportFrameConverter.h"
#include "export/KEL_ExportRun.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandRecords.h"
#include "tests/support/LumaGRIDMesaOutput.h"

constexpr int64_t kMesaExportUnit = 10000000;

class TMesaExportHost : public IKEL_ExportRunHost {
 public:
  TMesaExportHost(TLumaGRIDManager& m, int32_t w, int32_t h) : manager(m), width(w), height(h) {}
  void SetFrameExactMode(bool on) override { manager.Renderer().SetFrameExactMode(on); }
  void SetPresentEnabled(bool) override {}
  int64_t RenderedFrameCount() override { return drawn; }
  int64_t RenderedFrameTime() override { return drawnTime; }
  bool WaitForRenderedFrame(uint32_t) override { return std::exchange(frameDone, false); }
  void ResetFrameDoneEvent() override { frameDone = false; }
  void TriggerNextFrame() override { Draw(); }
  void GetFrameSize(int32_t& w, int32_t& h) override { w = width, h = height; }
  bool CaptureFrame(uint32_t format, std::vector<uint8_t>& bits, int32_t& pitch) override {
    TKEL_D3D_Renderer& r = manager.Renderer();
    int32_t w = 0, h = 0;
    return r.ReadDrawnFrame(rgba, w, h) && converter.Convert(rgba.data(), w, h, format, width, height, bits, pitch);
  }
  void SetShowPosition(int64_t p) override { position = p; }
  void SetAudioOutputEnabled(bool) override {}
  void ProcessMessagesAndIdle() override {}
  void SetStatusText(const std::string& text) override { status = text; }
  void AppendStatusText(const std::string& text) override { status += text; }
  // As the render loop draws a frame, without its present.
  bool Draw() {
    TKEL_D3D_Renderer& r = manager.Renderer();
    manager.SetShowTime(position);
    r.SetRenderLoopActive(false);
    r.FShowTime = position;
    if (r.OnPreFrame) r.OnPreFrame(nullptr);
    r.LockDevice(kRendererInfinite);
    if (r.VideoObjects) {
      // The engine's pass at the show time (the frames wait on its schedule), then the
      // videos' frames for it.
      if (TGlobalMediaManager* engine = GlobalMediaManager.load(); engine && engine->TimeSchedule())
        engine->TimeSchedule()->FireDueScheduleEvents(position);
      if (platform::IRenderDevice* device = r.GetDevice()) device->MakeCurrent();
      r.VideoObjects->AreFramesReadyAt(position);
      r.VideoObjects->PrepareAllFrames(10, true);
    }
    const bool ok = r.RenderFrame();
    if (r.OnPostFrame) r.OnPostFrame(nullptr);
    r.UnlockDevice();
    ++drawn;
    drawnTime = position;
    frameDone = ok;
    return ok;
  }

  TLumaGRIDManager& manager;
  int32_t width, height;
  TKEL_ExportFrameConverter converter;
  std::vector<uint8_t> rgba;
  int64_t drawn = -1, drawnTime = -1, position = 0;
  bool frameDone = false;
  std::string status;
};

// The renderer's own loop in frame-exact mode: its thread draws each frame when the run
// triggers it and waits; the run takes the back buffer meanwhile. The show's position and
// play status go where the program's dialog sends them: the engine's locate (whose
// positions reach the 3D manager) and the 3D manager's play status.
class TLoopHost : public TMesaExportHost {
 public:
  using TMesaExportHost::TMesaExportHost;
  int64_t RenderedFrameCount() override { return int64_t(manager.Renderer().FFrameCount.load()); }
  int64_t RenderedFrameTime() override { return manager.Renderer().FShowTime.load(); }
  bool WaitForRenderedFrame(uint32_t ms) override { return manager.Renderer().WaitForRenderedFrame(ms, false); }
  void ResetFrameDoneEvent() override { manager.Renderer().ResetFrameDoneEvent(); }
  void TriggerNextFrame() override { manager.Renderer().TriggerNextFrame(); }
  void SetPlayStatus(uint8_t state) override { manager.SetPlayStatus(state); }
  void RestorePlayStatus() override {
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) manager.SetPlayStatus(engine->TransportState());
  }
  void SetShowPosition(int64_t p) override {
    // The test's engine has no 3D manager of its own to hand the position to.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetPosition(p);
    manager.SetShowTime(p);
  }
};

// Object 0 full white and opaque from the show's start, its device and the screen on.
inline void ShowObjectZero(TLumaGRIDMesaOutput& output) {
  const auto command = [&](auto* c) {
    c->SetAddress(0);
    c->SetStartTime(0);
    c->SetDuration(0);
    c->GetCommandList();
    return c;
  };
  auto* rgb = command(NewCommand<TLumaGRIDObjectFadeColorRGBCommand>(output.store.get()));
  for (int32_t i = 0; i < 3; ++i) rgb->SetValue(i, 1.0f);
  command(NewCommand<TLumaGRIDObjectFadeColorACommand>(output.store.get()))->SetValue(0, 1.0f);
  TLumaGRIDManager& manager = *output.manager;
  manager.GetObjectDevice(0)->SetEnabled(true);
  manager.SetScreenEnabled(true);
  manager.UpdateUsedObjectDevices();
  manager.Renderer().FLoadingDelayUntil = 0;
  ProgramClosing = false;
}

// Frames at the show's start drawn until one shows what is asked (RGBA, top row first):
// false after 20 s (the loader and the players work on threads of their own).
inline bool DrawUntilShown(TMesaExportHost& mesa,
                           const std::function<bool(const std::vector<uint8_t>&, int32_t, int32_t)>& shown) {
  mesa.position = 0;
  const auto drawn = [&] {
    int32_t w = 0, h = 0;
    return mesa.Draw() && mesa.manager.Renderer().ReadDrawnFrame(mesa.rgba, w, h) && w > 0 && shown(mesa.rgba, w, h);
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!drawn()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A load command on object 0 from the show's start for duration.
inline TLumaGRIDObjectLoadObjectCommand* LoadOnObjectZero(TLumaGRIDMesaOutput& output, int64_t duration) {
  auto* load = NewCommand<TLumaGRIDObjectLoadObjectCommand>(output.store.get());
  load->SetAddress(0);
  load->SetStartTime(0);
  load->SetDuration(duration);
  load->GetCommandList();
  return load;
}

// A clip streamed onto object 0 over its first 12 s (the players started), until the frame
// at the show's start shows what is asked.
inline bool ShowStreamedClip(TLumaGRIDMesaOutput& output, TMesaExportHost& mesa, const std::string& clip,
                             const std::function<bool(const std::vector<uint8_t>&, int32_t, int32_t)>& shown) {
  auto* load = LoadOnObjectZero(output, 12 * kMesaExportUnit);
  load->MediaData()->SetSourceName(clip);
  load->SetStreamVideo(true);
  load->CommitMediaPositions();
  load->UpdateImageFiles(false, false);
  ShowObjectZero(output);
  return DrawUntilShown(mesa, shown);
}

// The picture loaded and shown at the centre: false when it did not show within 20 s.
inline bool ShowRedPicture(TLumaGRIDMesaOutput& output, TMesaExportHost& mesa, const std::string& picture) {
  QImage red(64, 64, QImage::Format_ARGB32);
  red.fill(0xFFFF0000);
  if (!red.save(QString::fromStdString(picture), "PNG")) return false;
  auto* load = LoadOnObjectZero(output, 100 * kMesaExportUnit);
  load->SetImageFileName(0, picture);
  load->UpdateImageFiles(false, false);
  ShowObjectZero(output);
  return DrawUntilShown(mesa, [](const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    const uint8_t* p = &rgba[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4];
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  });
}
