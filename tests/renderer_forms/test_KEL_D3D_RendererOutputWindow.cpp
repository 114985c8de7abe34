// The output window: the renderer presents into its EGL window surface on X11 (run under
// `ORVEL_TEST_X11=1 xvfb-run -a`; elsewhere those cases skip), and fullscreen output
// makes it a borderless top-most window at the adapter's screen.
#include "renderer/forms/KEL_D3D_RendererOutputWindow.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_ExtraWindowedSwapChain.h"
#include "renderer/forms/KEL_D3D_RendererMultiheadFullscreenHelperWindow.h"

namespace {

bool OutputExposed(QWidget& w) {
  for (int i = 0; i < 2000; ++i) {
    QCoreApplication::processEvents();
    if (w.windowHandle() && w.windowHandle()->isExposed()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// One frame of the background colour, presented by the calling thread (the loop is off).
QColor PresentedPixel(TKEL_D3D_Renderer& renderer, QWidget& window, int x, int y) {
  renderer.SetRenderLoopActive(false);
  renderer.WaitForRenderLoopIdle(2000);
  renderer.LockDevice(kRendererInfinite);
  renderer.RenderFrame();
  platform::IRenderDevice* device = renderer.GetDevice();
  const bool shown = device && platform::Succeeded(device->Present(renderer.FBackbufferRect));
  renderer.UnlockDevice();
  if (!shown) return {};
  QCoreApplication::processEvents();
  const QImage image = window.screen()->grabWindow(window.winId()).toImage();
  return image.pixelColor(x, y);
}

bool Near(const QColor& got, int r, int g, int b) {
  return std::abs(got.red() - r) <= 2 && std::abs(got.green() - g) <= 2 && std::abs(got.blue() - b) <= 2;
}

// The X server settles a new placement after the request (a frame presented before that
// may be lost): the next frames show it, as the loop would present them.
QColor SettledPixel(TKEL_D3D_Renderer& renderer, QWidget& window, int r, int g, int b) {
  QColor got;
  for (int i = 0; i < 50; ++i) {
    got = PresentedPixel(renderer, window, window.width() / 2, window.height() / 2);
    if (Near(got, r, g, b)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

// The X server's one screen, counted `count` times as one adapter group.
TRendererEnvironment ScreenGroupEnvironment(int32_t count) {
  TRendererEnvironment env = DefaultRendererEnvironment();
  env.EnumerateAdapters = [screens = env.EnumerateAdapters, count] {
    std::vector<TKEL_DirectX_AdapterDescription> group;
    for (int32_t i = 0; i < count; ++i) {
      TKEL_DirectX_AdapterDescription a = screens().front();
      a.Index = a.Monitor = i;
      group.push_back(a);
    }
    return group;
  };
  return env;
}

// The renderer lays out the effective preset: an edited copy is selected, as the editor does.
void SelectHeadsInOneRow(TKEL_D3D_Renderer& renderer, int32_t heads) {
  TKEL_MultiAdapterPresentationConfiguration_Preset preset(&renderer.FPresetManager);
  preset.Assign(&renderer.FPresetManager.CurrentPreset(), true, false);
  preset.Heads.resize(static_cast<size_t>(heads));
  preset.NumLines = 1;
  renderer.FPresetManager.SelectPreset(&preset);
}

// Full-screen multi-head over the output window: the first head in it, the others in
// head windows.
void UseHeadWindows(TKEL_D3D_Renderer& renderer, TKEL_D3D_RendererHeadWindows& heads,
                    TKEL_D3D_RendererOutputWindow& output, int32_t count) {
  renderer.HeadWindows = &heads;
  renderer.SetOutputControl(&output);
  SelectHeadsInOneRow(renderer, count);
  renderer.FD3DMultihead = true;
  renderer.FFullscreen = true;
  renderer.FAutoSelectAdapterInWindowedMode = false;
}

TEST(OutputWindowOnX11, TheFrameShowsInTheWindowAtEitherSwapIntervalAndFullscreen) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_renderer_forms";
  TKEL_D3D_RendererOutputWindow window;
  window.resize(160, 120);
  window.show();
  ASSERT_TRUE(OutputExposed(window));
  EXPECT_EQ(window.NativeWindow(), static_cast<uint64_t>(window.winId()));
  struct TCase {
    bool vsync, fullscreen;
    float r, g, b;
  };
  for (const TCase& c : {TCase{true, false, 0.2f, 0.6f, 0.8f}, TCase{false, false, 0.8f, 0.4f, 0.0f},
                         TCase{false, true, 0.0f, 0.8f, 0.2f}}) {
    TKEL_D3D_Renderer renderer(DefaultRendererEnvironment());
    renderer.SetOutputControl(&window);
    renderer.FVSync = c.vsync;
    renderer.FFullscreen = c.fullscreen;
    renderer.BackgroundColor[0] = c.r;
    renderer.BackgroundColor[1] = c.g;
    renderer.BackgroundColor[2] = c.b;
    ASSERT_TRUE(renderer.Renderer_Initialize()) << c.vsync << c.fullscreen;
    EXPECT_EQ(renderer.FCurrentPresentParams.NativeWindow, static_cast<uint64_t>(window.winId()));
    EXPECT_EQ(renderer.FCurrentPresentParams.VSync, c.vsync);
    if (c.fullscreen) {
      ASSERT_TRUE(OutputExposed(window));
      EXPECT_EQ(window.geometry(), window.screen()->geometry());
    }
    const int r = qRound(c.r * 255), g = qRound(c.g * 255), b = qRound(c.b * 255);
    const QColor got = c.fullscreen ? SettledPixel(renderer, window, r, g, b)
                                    : PresentedPixel(renderer, window, window.width() / 2, window.height() / 2);
    EXPECT_TRUE(Near(got, r, g, b)) << got.red() << " " << got.green() << " " << got.blue();
    renderer.Renderer_Reset(true, true, false);
  }
}

// Three heads over the output window and two head windows, all on the one screen of the
// X server: each window, raised in turn (a grab of a covered window shows what covers it),
// shows its own head, drawn into its own swap chain, through the brightness ramp.
TEST(OutputWindowOnX11, EveryHeadWindowShowsItsHeadThroughASwapChainOfItsOwn) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_renderer_forms";
  TKEL_D3D_RendererOutputWindow output;
  output.resize(160, 120);
  output.show();
  ASSERT_TRUE(OutputExposed(output));
  TKEL_D3D_Renderer renderer(ScreenGroupEnvironment(3));
  TKEL_D3D_RendererHeadWindows heads(&renderer);
  UseHeadWindows(renderer, heads, output, 3);
  renderer.FRequestedAdapterIndex = 0;
  const std::array<QColor, 3> colours{QColor(100, 0, 0), QColor(0, 100, 0), QColor(0, 0, 100)};
  renderer.OnDrawObjects = [&](void*) {
    const QColor& c = colours[static_cast<size_t>(std::clamp(renderer.CurrentHead, 0, 2))];
    glClearColor(c.redF(), c.greenF(), c.blueF(), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  ASSERT_TRUE(renderer.Renderer_Initialize());
  ASSERT_EQ(heads.HeadWindowCount(), 2);
  EXPECT_EQ(renderer.FSwapChainCount, 3);
  ASSERT_EQ(renderer.FCurrentPresentParams.SwapChainWindows.size(), 2u);
  std::array<QWidget*, 3> windows{&output, heads.Window(0), heads.Window(1)};
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(renderer.FCurrentPresentParams.SwapChainWindows[i - 1], static_cast<uint64_t>(windows[i]->winId()));
    ASSERT_TRUE(OutputExposed(*windows[i]));
  }
  struct TBrightness {
    int32_t value, level;  // the level 100 shows as
  };
  for (const TBrightness b : {TBrightness{255, 100}, TBrightness{512, 201}}) {
    renderer.SetFullscreenBrightness(b.value);
    for (size_t i = 0; i < 3; ++i) {
      windows[i]->raise();
      const QColor& c = colours[i];
      const int r = c.red() ? b.level : 0, g = c.green() ? b.level : 0, bl = c.blue() ? b.level : 0;
      const QColor got = SettledPixel(renderer, *windows[i], r, g, bl);
      EXPECT_TRUE(Near(got, r, g, bl)) << "brightness " << b.value << ", window " << i << ": " << got.red() << " "
                                       << got.green() << " " << got.blue();
    }
  }
  EXPECT_EQ(renderer.FPassesPerSwapChain, 1);
  renderer.Renderer_Reset(true, true, false);
  EXPECT_EQ(heads.HeadWindowCount(), 0);
  renderer.HeadWindows = nullptr;  // the windows go before the renderer
}

// A head window over a white one, its device made but no frame drawn (the test holds the
// device): the X server would show the white beneath it; it shows black.
TEST(OutputWindowOnX11, AHeadWindowIsBlackBeforeTheFirstFrame) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_renderer_forms";
  QWidget beneath;
  QPalette white = beneath.palette();
  white.setColor(QPalette::Window, Qt::white);
  beneath.setPalette(white);
  beneath.setAutoFillBackground(true);
  beneath.setWindowFlag(Qt::FramelessWindowHint, true);
  beneath.setGeometry(beneath.screen()->geometry());
  beneath.show();
  ASSERT_TRUE(OutputExposed(beneath));
  TKEL_D3D_RendererOutputWindow output;
  output.resize(160, 120);
  output.show();
  ASSERT_TRUE(OutputExposed(output));
  TKEL_D3D_Renderer renderer(ScreenGroupEnvironment(2));
  TKEL_D3D_RendererHeadWindows heads(&renderer);
  UseHeadWindows(renderer, heads, output, 2);
  renderer.BackgroundColor[0] = 1.0f;  // a frame would be red
  ASSERT_TRUE(renderer.LockDevice(kRendererInfinite));
  ASSERT_TRUE(renderer.Renderer_Initialize());
  ASSERT_EQ(heads.HeadWindowCount(), 1);
  QWidget& head = *heads.Window(0);
  ASSERT_TRUE(OutputExposed(head));
  head.raise();
  QColor shown(Qt::white);
  for (int i = 0; i < 50 && !Near(shown, 0, 0, 0); ++i) {
    QCoreApplication::processEvents();
    shown = head.screen()->grabWindow(head.winId()).toImage().pixelColor(head.width() / 2, head.height() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(Near(shown, 0, 0, 0)) << shown.red() << " " << shown.green() << " " << shown.blue();
  EXPECT_FALSE(renderer.FFramePresented.load());
  renderer.UnlockDevice();
  renderer.Renderer_Reset(true, true, false);
  renderer.HeadWindows = nullptr;
}

QColor ShownAt(TKEL_D3D_RendererOutputWindow& window) {
  QCoreApplication::processEvents();
  return window.screen()->grabWindow(window.winId()).toImage().pixelColor(window.width() / 2, window.height() / 2);
}

// Whether the window's middle shows the colour once the X server has taken the frame: the
// driver presents on a connection of its own, so a grab on Qt's may come before the frame
// on a busy server. The bound only keeps a wrong colour from holding the run.
bool ShowsAt(TKEL_D3D_RendererOutputWindow& window, int r, int g, int b) {
  QElapsedTimer waited;
  waited.start();
  QColor shown = ShownAt(window);
  while (!Near(shown, r, g, b) && waited.elapsed() < 5000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = ShownAt(window);
  }
  if (Near(shown, r, g, b)) return true;
  ADD_FAILURE() << "shown " << shown.red() << " " << shown.green() << " " << shown.blue();
  return false;
}

// One preview frame: green when asked, else nothing drawn over what the target holds.
bool PreviewFrame(TKEL_ExtraWindowedSwapChain& chain, bool green) {
  platform::IRenderDevice* device = nullptr;
  if (!chain.BeginScene(device, false) || !device) return false;
  if (green) {
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return chain.EndSceneAndPresent();
}

TEST(OutputWindowOnX11, APreviewPanelDrawsWithTheRenderersDeviceAndIsRemadeOnResize) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_renderer_forms";
  TKEL_D3D_RendererOutputWindow output, panel;
  output.resize(160, 120);
  output.show();
  panel.resize(120, 80);
  panel.move(200, 0);
  panel.show();
  ASSERT_TRUE(OutputExposed(output) && OutputExposed(panel));
  TKEL_D3D_Renderer renderer(DefaultRendererEnvironment());
  renderer.SetOutputControl(&output);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  {
    TKEL_ExtraWindowedSwapChain chain(renderer, panel);
    ASSERT_TRUE(PreviewFrame(chain, true));
    EXPECT_TRUE(ShowsAt(panel, 0, 255, 0));
    ASSERT_TRUE(PreviewFrame(chain, false));  // kept: still the green picture
    EXPECT_TRUE(ShowsAt(panel, 0, 255, 0));
    panel.resize(100, 60);
    // The X server answers the resize in its own time, more slowly on a busy machine.
    QElapsedTimer resized;
    resized.start();
    while (panel.size() != QSize(100, 60) && resized.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    ASSERT_TRUE(PreviewFrame(chain, false));  // made anew and cleared once
    EXPECT_TRUE(ShowsAt(panel, 0, 0, 0));
    // The lock is let go after each frame: the render loop draws on. Another thread may
    // hold it a moment; the bound only ends a lock kept for good.
    bool free = false;
    std::thread other([&] {
      free = renderer.LockDevice(10000);
      if (free) renderer.UnlockDevice();
    });
    other.join();
    EXPECT_TRUE(free);
  }
  renderer.Renderer_Reset(true, true, false);
  platform::IRenderDevice* device = nullptr;
  TKEL_ExtraWindowedSwapChain chain(renderer, panel);
  EXPECT_FALSE(chain.BeginScene(device, true));  // no device: nothing, no lock held
  EXPECT_FALSE(chain.InScene());
}

TEST(OutputWindow, FullscreenIsBorderlessTopMostAtTheScreenAndOnlyX11HasASurface) {
  TKEL_D3D_RendererOutputWindow window;
  window.resize(100, 80);
  window.MakeFullscreenAt(7);  // no such screen: the first
  QCoreApplication::processEvents();
  const QScreen* first = QGuiApplication::screens().first();
  EXPECT_EQ(window.geometry(), first->geometry());
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window.MonitorIndex(), 0);
  EXPECT_EQ(window.ClientWidth(), first->geometry().width());
  EXPECT_NE(window.WindowHandle(), 0u);
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    EXPECT_EQ(window.NativeWindow(), 0u);
  }
}

}  // namespace
