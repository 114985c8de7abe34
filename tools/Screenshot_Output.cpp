// The output window "Screen": with its screen disabled, its caption buttons shown, and its
// menu beside it as it pops up; and on X11 showing the demo show windowed, once as one
// picture and once as two simulated heads blended over their soft edges.
#include <epoxy/gl.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <functional>
#include <thread>

#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "foundation/Globale_Definitionen.h"
#include "output/forms/Form_LumaGRIDOutput.h"
#include "presentation/LumaGRID_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

std::unique_ptr<QWidget> MakeSampleOutputWindowMenu() {
  TFormLumaGRIDOutput window(nullptr);
  window.resize(640, 360);
  window.show();
  window.FormResize();
  window.DisabledPanel()->show();
  window.CaptionButtons()->show();
  window.CaptionButtons()->raise();
  const QPixmap screen = window.grab();
  window.PrepareOutputMenu();
  window.OutputMenu()->adjustSize();
  const QPixmap menu = window.OutputMenu()->grab();
  QPixmap both(screen.width() + 8 + menu.width(), std::max(screen.height(), menu.height()));
  both.fill(Qt::white);
  QPainter painter(&both);
  painter.drawPixmap(0, 0, screen);
  painter.drawPixmap(screen.width() + 8, 0, menu);
  painter.end();
  auto label = std::make_unique<QLabel>();
  label->setPixmap(both);
  label->resize(both.size());
  return label;
}

namespace {

// Runs events until the condition holds; false after about three seconds.
template <class TCondition>
bool OutputShotEventually(TCondition condition) {
  for (int i = 0; i < 3000; ++i) {
    QCoreApplication::processEvents();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The demo show with a 3D output, its window of that size showing the screen enabled; set
// prepares the renderer before the frames the shot waits for (unfrozen: until a frozen
// picture it released has faded out). The X server's picture of
// the window (with the renderer's surface and the caption buttons in it) goes into a label.
std::unique_ptr<QWidget> OutputWindowOnDemoShow(QSize size, bool captionButtons, bool unfrozen,
                                                const std::function<void(TLumaGRIDManager&)>& set) {
  auto label = std::make_unique<QLabel>();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    label->setText("the output window's surface needs X11 (make screenshots runs under xvfb-run)");
    return label;
  }
  QWidget sheet;  // holds the timeline, not shown
  TLumaGRIDManager* manager = nullptr;
  std::unique_ptr<TDemoShow> show = OpenDemoShow(&sheet, [&manager](TEngineOutputManagers& managers) {
    auto lumaGrid = std::make_unique<TLumaGRIDManager>();
    manager = lumaGrid.get();
    managers.LumaGRID = std::move(lumaGrid);
  });
  QPixmap shown;
  {
    TFormLumaGRIDOutput window(manager);
    manager->SetOutputWindow(&window);
    window.setGeometry(QRect(QPoint(100, 100), size));
    window.show();
    if (OutputShotEventually([&] { return window.windowHandle() && window.windowHandle()->isExposed(); })) {
      manager->SetScreenEnabled(true);
      TKEL_D3D_Renderer& r = manager->Renderer();
      if (set) set(*manager);
      window.IdleUpdate(nullptr, GetMasterTickMS());
      if (captionButtons) {
        window.CaptionButtons()->show();
        window.CaptionButtons()->raise();
      }
      // Counted from the last frame that still showed the frozen picture, as the window
      // may show a frame or two behind the one drawn.
      uint32_t passes = r.RenderTimerThread().FPassCount.load();
      if (manager->ScreenEnabled() && OutputShotEventually([&] {
            r.IdleAction(nullptr);
            if (unfrozen && r.IsFreezeScreenShown()) passes = r.RenderTimerThread().FPassCount.load();
            return r.IsReady() && r.RenderTimerThread().FPassCount.load() > passes + 5;
          }))
        shown = window.screen()->grabWindow(window.winId());
      manager->SetScreenEnabled(false);
    }
    manager->SetOutputWindow(nullptr);
  }
  show.reset();
  if (shown.isNull()) {
    label->setText("no EGL window surface on X11");
    return label;
  }
  label->setPixmap(shown);
  label->resize(shown.size());
  return label;
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleOutputWindowDemoShow() {
  // The show's own 4:3, its texts over the picture.
  return OutputWindowOnDemoShow(QSize(480, 360), false, false,
                                [](TLumaGRIDManager& m) { m.Renderer().InfoOverlayEnabled = true; });
}

// Two heads of the built-in automatic soft-edge preset side by side in the window, a white
// picture on a 16:9 screen: each head darkens towards the edge it shares with the other.
std::unique_ptr<QWidget> MakeSampleOutputWindowSoftEdges() {
  return OutputWindowOnDemoShow(QSize(640, 360), true, true, [](TLumaGRIDManager& m) {
    TKEL_D3D_Renderer& r = m.Renderer();
    r.ReleaseFreezeScreen(0, fmStandThenFade);  // the picture, not the one frozen while the show loads
    r.SetAspectRatioScreen(16.0 / 9.0);
    TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = r.FPresetManager;
    int32_t index = -1;
    if (presets.FindPreset("MOX 2-heads: Softedge Automatic", index)) presets.SelectPreset(presets.GetPreset(index));
    if (!m.GetWindowedMultihead()) m.ToggleWindowedMultihead();
    m.SetUseMultihead(true);
    r.OnDrawObjects = [](void*) {
      glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    };
  });
}
