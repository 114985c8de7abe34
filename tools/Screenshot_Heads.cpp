// The output of three heads read back from Mesa's software renderer (EGL surfaceless):
// their pictures, the soft-edge strips where they overlap, the head frames and the info
// overlay with the head labels; and the same presented into an output window on X11.
#include <epoxy/gl.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <thread>

#include "UiScreenshots.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/forms/KEL_D3D_RendererOutputWindow.h"

namespace {

// Draws three plainly coloured heads through the renderer and turns the result into a label. Both
// factories give the renderer an output window, apply the same preset and callbacks, initialize it
// and then present one frame with the render loop stopped. The first uses this fixed 960 x 240
// window, which never appears on screen, and shows the pixels read from the device; the second
// opens a true window and grabs what the X server displays. If initialization fails, the label
// carries a text instead of a picture.
struct TShotWindow : IRendererOutputWindow {
  uint64_t WindowHandle() override { return 1; }
  int32_t ClientWidth() override { return 960; }
  int32_t ClientHeight() override { return 240; }
  int32_t MonitorIndex() override { return 0; }
  bool IsVisible() override { return true; }
  bool IsMinimized() override { return false; }
  void MakeVisible() override {}
};

}  // namespace

// The loop is stopped and given time to become idle before the device is locked, so this frame is
// not mixed with one of the loop's. Without a device, rgba, w and h stay as the caller set them,
// so callers start with zero sizes.
void PresentOneRendererFrame(TKEL_D3D_Renderer& renderer, std::vector<uint8_t>& rgba, int32_t& w, int32_t& h) {
  renderer.SetRenderLoopActive(false);
  renderer.WaitForRenderLoopIdle(2000);
  renderer.LockDevice(kRendererInfinite);
  renderer.RenderFrame();
  if (platform::IRenderDevice* device = renderer.GetDevice()) {
    device->Present(renderer.FBackbufferRect);
    device->ReadTarget(rgba, w, h);
  }
  renderer.UnlockDevice();
}

// Expects w * h * 4 bytes in rgba, for example 921,600 for 960 x 240. With an empty size the label
// shows the failure text, or nothing if that is null, at 320 x 40.
void ShowReadBack(QLabel& label, const std::vector<uint8_t>& rgba, int32_t w, int32_t h, const char* failure) {
  if (w > 0 && h > 0) {
    // The QImage only refers to the vector's memory; the copy below makes the pixmap independent
    // of it.
    QImage image(rgba.data(), w, h, QImage::Format_RGBA8888);
    label.setPixmap(QPixmap::fromImage(image.copy()));
  } else if (failure) {
    label.setText(failure);
  }
  label.resize(w > 0 ? w : 320, h > 0 ? h : 40);
}

namespace {

TRendererEnvironment ThreeHeadsEnvironment() {
  TRendererEnvironment env;
  env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
  env.EnumerateAdapters = [] {
    TKEL_DirectX_AdapterDescription a;
    a.DeviceName = "Mesa";
    a.CurrentMode = {960, 240, 60, D3DFMT_X8R8G8B8};
    return std::vector<TKEL_DirectX_AdapterDescription>{a};
  };
  return env;
}

// Both callers run this before Renderer_Initialize, so the preset and the multihead switches are
// already in place when the renderer starts.
void SetUpThreeHeads(TKEL_D3D_Renderer& renderer) {
  // An edited copy, selected: the renderer lays out the selected preset, whatever the
  // current preset file of the program folder holds.
  TKEL_MultiAdapterPresentationConfiguration_Preset preset(&renderer.FPresetManager);
  preset.Assign(&renderer.FPresetManager.CurrentPreset(), true, false);
  preset.Name = "Three projectors";
  preset.Heads.resize(3);
  preset.NumLines = 1;
  preset.Aspectratio_Head = 4.0 / 3.0;
  // The 960 x 240 output has a ratio of 4.0, which is three 4:3 heads of 320 x 240 side by side,
  // not counting the overlap.
  preset.Aspectratio_Screen = 4.0;
  preset.DrawSoftedgeMasks = true;
  preset.SoftedgeOverlappingX = 0.15f;
  for (int i = 0; i < 3; ++i) {
    auto& h = preset.Heads[static_cast<size_t>(i)];
    h.HeadIndex = i + 1;
    h.HeadDescription = "Projector " + std::to_string(i + 1);
    // Only edges with a neighbour are blended: the first head on its right, the middle one on both
    // sides, the last on its left. HeadIndex counts from 1, while i counts from 0.
    h.SoftedgeActive[seLeft] = i > 0;
    h.SoftedgeActive[seRight] = i < 2;
  }
  renderer.FPresetManager.SelectPreset(&preset);
  renderer.FD3DMultihead = true;
  renderer.FWindowedMultihead = true;
  renderer.FBackbufferTextureEnabled = true;
  renderer.FBigBackbuffer = false;
  renderer.InfoOverlayEnabled = true;
  // Static, because the callback below still reads the table after this function has returned.
  static const float kColours[3][3] = {{0.85f, 0.35f, 0.2f}, {0.25f, 0.7f, 0.3f}, {0.2f, 0.4f, 0.85f}};
  // Holds the renderer by reference and so must not be called after the renderer is gone.
  renderer.OnDrawObjects = [&renderer](void*) {
    // Head numbers above 2 fall back to the last colour, so a higher head does not read past the
    // table.
    const float* c = kColours[std::min(2, renderer.CurrentHead)];
    glClearColor(c[0], c[1], c[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  };
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleHeadsReadback() {
  auto label = std::make_unique<QLabel>();
  // Declared before the renderer, so it is destroyed after it and the output control stays valid
  // throughout.
  TShotWindow window;
  TKEL_D3D_Renderer renderer(ThreeHeadsEnvironment());
  renderer.SetOutputControl(&window);
  SetUpThreeHeads(renderer);
  if (!renderer.Renderer_Initialize()) {
    label->setText("no EGL surfaceless OpenGL 3.3 context");
    return label;
  }
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  PresentOneRendererFrame(renderer, rgba, w, h);
  // The pixels are already in rgba, so the device can be released before the label is made.
  renderer.Renderer_Reset(true, true, true);
  ShowReadBack(*label, rgba, w, h, nullptr);
  return label;
}

// The same three heads presented into an output window through its EGL window surface
// (X11), as the X server shows that window.
std::unique_ptr<QWidget> MakeSampleHeadWindow() {
  auto label = std::make_unique<QLabel>();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    label->setText("the output window's surface needs X11 (make screenshots runs under xvfb-run)");
    return label;
  }
  TKEL_D3D_RendererOutputWindow window;
  window.resize(960, 240);
  window.show();
  // The window handle is null until the native window exists. The loop gives up after 2000 passes
  // of at least 1 ms and carries on even if the window was never exposed.
  for (int i = 0; i < 2000 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TKEL_D3D_Renderer renderer(ThreeHeadsEnvironment());
  renderer.SetOutputControl(&window);
  SetUpThreeHeads(renderer);
  if (!renderer.Renderer_Initialize()) {
    label->setText("no EGL window surface on X11");
    return label;
  }
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  PresentOneRendererFrame(renderer, rgba, w, h);
  QCoreApplication::processEvents();
  // The label shows this grab, not rgba, so the picture proves what reached the window. It is
  // taken before Renderer_Reset, while the output is still up.
  const QPixmap shown = window.screen()->grabWindow(window.winId());
  renderer.Renderer_Reset(true, true, true);
  label->setPixmap(shown);
  label->resize(shown.size());
  return label;
}
