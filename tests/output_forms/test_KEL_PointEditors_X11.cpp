// The warp and mask editors on a real X server (ORVEL_TEST_X11=1 xvfb-run -a), the pointer
// moved, pressed and wheeled by xdotool: a grip dragged ends under the pointer as the
// offscreen script's does, and wheel steps queued while the program is busy count once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <atomic>
#include <cmath>

#include "foundation/MouseMessagePurge.h"
#include "output/OutputFakes.h"
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"
#include "output/forms/KEL_Warp_Editor_Dialog.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "platform/PlatformTime.h"
#include "support/CapturedDialogs.h"
#include "support/LoopbackSupport.h"
#include "support/TempEnvironment.h"

namespace {

// Sends input from a separate xdotool process to forms shown on the X server, so the events take
// the way of a real pointer through the window system. A test projects a point to a pixel, maps it
// to the screen, drags there and projects the point again to compare. Pauses between the steps
// give the program time to handle what arrived. Time as the editors see it stands still unless a
// test adds to gXNow, and the tests use that to get past the span in which wheel steps are
// dropped.
std::atomic<uint32_t> gXNow{9000};

// One X input step; the program is busy meanwhile, so what it sends queues up.
bool XSendQueued(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

// These are screen coordinates, so callers convert widget positions with mapToGlobal first.
QStringList MoveTo(QPoint p) { return {"mousemove", QString::number(p.x()), QString::number(p.y())}; }

// Pointer to `from`, left button down, four steps to `to`, up; then its events handled.
void XDrag(QPoint from, QPoint to) {
  // Starting one pixel off guarantees that the next move really changes the position, even if the
  // pointer already stood at `from`. A failed ASSERT leaves this helper but not the test that
  // called it.
  ASSERT_TRUE(XSendQueued(MoveTo(from + QPoint(0, 1))));
  // The condition stays false, so this waits for the full time.
  WaitFor([] { return false; }, 60);
  ASSERT_TRUE(XSendQueued(MoveTo(from)));
  // The move onto the grip has to be handled before the button goes down on it.
  WaitFor([] { return false; }, 60);
  ASSERT_TRUE(XSendQueued({"mousedown", "1"}));
  WaitFor([] { return false; }, 60);
  for (int s = 1; s <= 4; ++s) {
    // Multiplying before dividing makes the last step land exactly on `to`: an offset of (40, 30)
    // gives (10, 8), (20, 15), (30, 23) and (40, 30).
    ASSERT_TRUE(XSendQueued(MoveTo(from + (to - from) * s / 4)));
    WaitFor([] { return false; }, 40);
  }
  ASSERT_TRUE(XSendQueued({"mouseup", "1"}));
  WaitFor([] { return false; }, 100);
}

QPoint Pixel(const TKEL_EditorView& view, const TKEL_Vector3f& p) {
  float x = 0, y = 0;
  ProjectWarpPoint(view.Transforms, p, view.Viewport, x, y);
  // The pointer moves in whole pixels, so the projected position is rounded; the tests allow 1.5
  // pixels for this.
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

class PointEditorsOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_output_forms";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
    platform::SetTimeSourceForTests([]() -> uint32_t { return gXNow.load(); });
    previousPushes_ = SetOutputFilePushes(&pushes_);
    previousDialogs_ = SetUserDialogs(&dialogs_);
  }
  void TearDown() override {
    // TearDown runs even after a skipped SetUp; off xcb nothing was installed that would have to
    // be put back.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    SetUserDialogs(previousDialogs_);
    SetOutputFilePushes(previousPushes_);
    platform::SetTimeSourceForTests(nullptr);
  }
  static bool ShowAt(QWidget& form, QWidget* box) {
    form.move(40, 40);
    form.show();
    form.activateWindow();
    // Under X a window appears some time after show(). Until it is exposed and the box has its
    // layout, positions taken from it would not be the ones the pointer meets.
    return WaitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed() && box->width() > 100; }, 5000);
  }

  TTempEnvironment env_;
  TPresetFolders folders_{env_.Root()};
  TFakeOutputRenderer renderer_;
  TRecordedPushes pushes_;
  TCapturedDialogs dialogs_;
  IKEL_OutputFilePushes* previousPushes_ = nullptr;
  IUserDialogs* previousDialogs_ = nullptr;
};

TEST_F(PointEditorsOnX11, AWarpGripDraggedAndTheViewWheeledByTheRealPointer) {
  TKEL_WarpConfiguration_Manager warps(&renderer_);
  TKEL_WarpConfiguration* w = warps.GetWarpConfiguration("x11");
  TForm_KEL_Warp_Editor form;
  form.Frame->UpdateControls(w);
  TKEL_WarpEditorPaintBox* box = form.Frame->PaintBox_Warp;
  ASSERT_TRUE(ShowAt(form, box));
  const TKEL_EditorView view = box->View();
  const QPoint from = Pixel(view, w->GetTopLeft().Position), to = from + QPoint(40, 30);
  XDrag(box->mapToGlobal(from), box->mapToGlobal(to));
  ASSERT_EQ(w->SelectedPoint, &w->GetTopLeft());
  // Projects with the view as it is after the drag, as the edit may have changed it.
  const QPoint now = Pixel(box->View(), w->GetTopLeft().Position);
  EXPECT_NEAR(now.x(), to.x(), 1.5);
  EXPECT_NEAR(now.y(), to.y(), 1.5);
  EXPECT_TRUE(w->Modified);

  // Three steps sent while the program is busy count as one; a later one counts again.
  ASSERT_TRUE(XSendQueued(MoveTo(box->mapToGlobal(QPoint(box->width() / 2, box->height() - 20)))));
  WaitFor([] { return false; }, 60);
  // Gets past any purge that is still running, which would swallow the first step.
  gXNow += TMouseMessagePurge::kPurgeMS + 1;
  const float zoom = w->ViewZoom;
  // Button 4 is the wheel turned forward and button 5 backward. Counted one by one, three steps
  // would give 1.1 x 1.1 x 1.1 = 1.331 times the zoom instead of 1.1.
  ASSERT_TRUE(XSendQueued({"click", "--repeat", "3", "--delay", "1", "4"}));
  EXPECT_TRUE(WaitFor([&] { return w->ViewZoom != zoom; }, 3000));
  // Leaves time for surplus steps to show up; without it the check could pass before they are
  // handled.
  WaitFor([] { return false; }, 150);
  EXPECT_NEAR(w->ViewZoom, zoom * 1.1f, 1e-4f);
  gXNow += TMouseMessagePurge::kPurgeMS + 1;
  ASSERT_TRUE(XSendQueued({"click", "5"}));
  // One step back divides by 1.1 and so returns to the zoom from before.
  EXPECT_TRUE(WaitFor([&] { return std::fabs(w->ViewZoom - zoom) < 1e-4f; }, 3000)) << w->ViewZoom;
}

TEST_F(PointEditorsOnX11, AMaskEndPointDraggedByTheRealPointerKeepsItsSide) {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager presets;
  TKEL_SoftedgeMaskConfiguration_Manager masks(&renderer_, &presets);
  TKEL_SoftedgeMaskConfiguration* m = masks.GetMaskConfiguration("x11");
  TForm_KEL_SoftedgeMask_Editor form;
  form.Frame->UpdateControls(m);
  TKEL_MaskEditorPaintBox* box = form.Frame->PaintBox_Mask;
  ASSERT_TRUE(ShowAt(form, box));
  const TKEL_EditorView view = box->View();
  const float side = m->GetLastPoint().Position.x;
  // The drag goes 25 pixels sideways as well as 40 down; the sideways part must be ignored and the
  // downward part followed.
  const QPoint from = Pixel(view, m->GetLastPoint().Position), to = from + QPoint(25, 40);
  XDrag(box->mapToGlobal(from), box->mapToGlobal(to));
  ASSERT_EQ(m->SelectedPoint, &m->GetLastPoint());
  EXPECT_FLOAT_EQ(m->GetLastPoint().Position.x, side);
  EXPECT_NEAR(Pixel(box->View(), m->GetLastPoint().Position).y(), to.y(), 1.5);
  EXPECT_TRUE(m->Modified);
}

}  // namespace
