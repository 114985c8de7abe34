/*
 * Sends synthetic mouse events to a head window and checks what reaches the renderer and its
 * LumaGRID interface, then checks how a set of head windows is made, replaced and freed. The
 * fixture runs a real renderer over a fake render device, so it needs no graphics hardware.
 * Effects are read back from counters in the recording interface and from the window's own button
 * state. The button state set through SetMouseButtonsForTests lies outside the window and would
 * carry into the next test, so teardown clears it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <memory>

#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/forms/KEL_D3D_RendererMultiheadFullscreenHelperWindow.h"
#include "support/FakeRenderDevice.h"

namespace {

// True when the window took the event as its own.
bool Send(QWidget* w, QEvent::Type type, Qt::MouseButton button) {
  const QPointF at(10, 10);
  // Qt's buttons() gives the state after the event: a press or double click includes its own
  // button, a release no longer does.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
  // sendEvent has run the handler by now. QWidget's default mouse handlers ignore the event, so an
  // accepted one was handled by the window's own code.
  return event.isAccepted();
}
bool Press(QWidget* w, Qt::MouseButton b) { return Send(w, QEvent::MouseButtonPress, b); }
bool Release(QWidget* w, Qt::MouseButton b) { return Send(w, QEvent::MouseButtonRelease, b); }
void Click(QWidget* w, Qt::MouseButton b) {
  Press(w, b);
  Release(w, b);
}

struct TLumaGRIDRecord : IRendererLumaGRID {
  int FullscreenOff = 0, FreeCameraOff = 0;
  int64_t GetShowTime() override { return 0; }
  bool OutputEnabled() override { return true; }
  int32_t RenderSleepTimeAlways() override { return -1; }
  // Adds 1 for a request to switch off and 0 for one to switch on, so the counters ignore requests
  // to switch on.
  void SetFullscreen(bool on) override { FullscreenOff += !on; }
  void ReloadAllObjects() override {}
  void GlobalFreezeScreen() override {}
  void SetFreeCamera(bool on) override { FreeCameraOff += !on; }
};

class HeadWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, false);
    GlobalMediaManager = engine_.get();
    TRendererEnvironment env;
    auto state = std::make_shared<TFakeRenderDevice::TState>();
    env.CreateDevice = [state] { return std::make_unique<TFakeRenderDevice>(state); };
    renderer_ = std::make_unique<TKEL_D3D_Renderer>(std::move(env));
    renderer_->LumaGRID = &luma_;
    window_ = std::make_unique<TKEL_D3D_RendererMultiheadFullscreenHelperWindow>(renderer_.get());
    window_->resize(200, 100);
    window_->show();
    ApplicationIsActive = true;
  }
  // Goes against the order of SetUp: the window holds the renderer's pointer, and the global
  // pointer is cleared before the engine it points to is destroyed.
  void TearDown() override {
    SetMouseButtonsForTests(std::nullopt);
    window_.reset();
    renderer_.reset();
    GlobalMediaManager = nullptr;
    engine_.reset();
  }
  TLumaGRIDRecord luma_;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TKEL_D3D_Renderer> renderer_;
  std::unique_ptr<TKEL_D3D_RendererMultiheadFullscreenHelperWindow> window_;
};

TEST_F(HeadWindow, LeftClickEndsTheFreeCameraAndADoubleClickLeavesFullscreen) {
  // The motion must be under way before the click; otherwise the zero step expected below would
  // prove no reset.
  renderer_->StartFreeCameraMotion(0, 100, 5, 5, 100, 0);
  renderer_->StepFreeCameraMotion(0, 50);
  Click(window_.get(), Qt::LeftButton);
  EXPECT_EQ(luma_.FreeCameraOff, 1);
  EXPECT_FALSE(window_->LeftButtonDown());
  EXPECT_FLOAT_EQ(renderer_->StepFreeCameraMotion(0, 50), 0);  // the channels were reset
  Send(window_.get(), QEvent::MouseButtonDblClick, Qt::LeftButton);
  EXPECT_EQ(luma_.FullscreenOff, 1);
}

TEST_F(HeadWindow, RightClickWhileThePrimaryButtonIsHeldIsTheTransportToggle) {
  Press(window_.get(), Qt::LeftButton);
  EXPECT_TRUE(window_->LeftButtonDown());
  // Send names only the event's own button, so the right press says nothing of the left one; this
  // override reports it as held.
  SetMouseButtonsForTests(Qt::LeftButton);
  Press(window_.get(), Qt::RightButton);
  EXPECT_FALSE(window_->LeftButtonDown());  // the left release then ends nothing
  // The toggle takes the release (the engine without a project ignores the state).
  EXPECT_TRUE(Release(window_.get(), Qt::RightButton));
  SetMouseButtonsForTests(Qt::NoButton);
  EXPECT_FALSE(Release(window_.get(), Qt::RightButton));  // without the primary button: not taken
  Release(window_.get(), Qt::LeftButton);
  // The right press has already cleared LeftButtonDown, so the late left release does not count as
  // a click that ends the free camera.
  EXPECT_EQ(luma_.FreeCameraOff, 0);
}

}  // namespace

namespace {

TEST_F(HeadWindow, HeadWindowsAreBlackTopMostAtTheirScreensUntilFreed) {
  TKEL_D3D_RendererHeadWindows heads(renderer_.get());
  heads.CreateHeadWindows({1, 5});  // screens the offscreen platform lacks: the first
  ASSERT_EQ(heads.HeadWindowCount(), 2);
  const QRect first = QGuiApplication::screens().first()->geometry();
  for (int32_t i = 0; i < 2; ++i) {
    QWidget* w = heads.Window(i);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), first);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::black));
  }
  // One window is expected, not three: the two earlier ones are freed rather than added to.
  heads.CreateHeadWindows({0});  // a new initialisation replaces them
  EXPECT_EQ(heads.HeadWindowCount(), 1);
  heads.FreeHeadWindows();
  EXPECT_EQ(heads.HeadWindowCount(), 0);
}

}  // namespace
