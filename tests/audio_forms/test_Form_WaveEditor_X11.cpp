// The wave editor on a real X server (ORVEL_TEST_X11=1 xvfb-run -a): a range dragged with
// the right button and the key beside the left Shift, both sent as X input by xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QCursor>

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <cmath>
#include <memory>

#include "audio/AudioTestSupport.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveStreamTestSupport.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveEditControl.h"
#include "audio_forms/X11TestSupport.h"

namespace {

using namespace audiotest;

using x11test::WaitFor;

// One X input step, then its events handled (X compresses moves that queue up).
bool XDoTool(const QStringList& arguments) {
  // An exit code of 0 counts as success; a tool that fails or cannot be started gives false, which
  // the callers assert on.
  const bool ok = QProcess::execute("xdotool", arguments) == 0;
  // The condition is never true, so this waits out its limit while events are handled and the
  // window sees this input before the next step.
  WaitFor([] { return false; }, 60);
  return ok;
}

TEST(WaveEditorOnX11, ARangeDraggedWithTheMouseAndTheZoomKeyWhereItLies) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_audio_forms";
  if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("setxkbmap").isEmpty())
    GTEST_SKIP() << "needs xdotool and setxkbmap";
  TAudioTestFolder folder;
  const bool savedClosing = ProgramClosing.load();
  ProgramClosing = false;
  auto clock = std::make_shared<TManualSoundClock>();
  TWaveStreamDevices devices(clock, folder.File("output.wav"), folder.File("input.wav"));
  TGlobalWaveDateiManager files;
  TWaveContent w;
  w.samples = Sine(100000, 2, 441, 44100, 20000);
  const std::string file = WriteWave(folder.File("a.wav"), w).string();
  {
    TFormWaveEditor editor(nullptr, &files);
    editor.Stream().Player().SetDevID(0);
    editor.setGeometry(50, 50, 900, 400);
    editor.show();
    editor.activateWindow();
    // Input sent through the X server reaches a window that is really on screen, so the test waits
    // for the exposure first.
    ASSERT_TRUE(WaitFor([&] { return editor.windowHandle() && editor.windowHandle()->isExposed(); }, 5000));
    editor.OpenFileSheet(file);
    TWaveEditControl* c = editor.ActiveControl();
    ASSERT_NE(c, nullptr);
    // The drag covers pixels 200 to 400, so the layout must have given the control its full width.
    ASSERT_TRUE(WaitFor([&] { return c->ClientWidth() > 800; }, 5000));
    // At ten samples a pixel, the drag of 200 pixels marks about 2000 samples.
    c->SetSampleBereich(c->ClientWidth() * 10);  // ten samples a pixel
    QApplication::processEvents();

    // xdotool moves the pointer in screen coordinates, so the point is mapped from the control's
    // contents to the screen.
    const QPoint from = c->mapToGlobal(c->contentsRect().topLeft() + QPoint(200, 60));
    const auto at = [](QPoint p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
    ASSERT_TRUE(XDoTool(at(from)));
    ASSERT_TRUE(XDoTool({"mousedown", "3"}));
    // Several moves while the button is down make it a real drag; the last ends at pixel 200 + 200
    // = 400.
    for (int dx : {20, 60, 100, 150, 200}) ASSERT_TRUE(XDoTool(at(from + QPoint(dx, 0))));
    ASSERT_TRUE(XDoTool({"mouseup", "3"}));
    // One pixel less than the end is enough to stop waiting; the exact ends are checked below.
    ASSERT_TRUE(WaitFor([&] { return c->GetMarkedSampleStop() >= c->PixelToSample(199 + 200); }, 5000))
        << c->GetMarkedSampleStart() << ".." << c->GetMarkedSampleStop() << " locator " << c->GetLocator() << " at "
        << from.x() << "," << from.y() << " cursor " << QCursor::pos().x() << "," << QCursor::pos().y();
    // A tolerance of 20 samples is two pixels at this zoom.
    EXPECT_NEAR(double(c->GetMarkedSampleStart()), double(c->PixelToSample(200)), 20);
    EXPECT_NEAR(double(c->GetMarkedSampleStop()), double(c->PixelToSample(400)), 20);

    const int64_t shown = c->GetSampleBereich();
    editor.activateWindow();
    WaitFor([&] { return editor.isActiveWindow(); }, 2000);
    // A 105-key German map puts "less" on the key beside the left Shift.
    ASSERT_EQ(QProcess::execute("setxkbmap", {"-model", "pc105", "-layout", "de"}), 0);
    // Gives the new keyboard map time to arrive before xdotool looks up which key types "less".
    WaitFor([] { return false; }, 200);
    ASSERT_TRUE(XDoTool({"key", "less"}));
    EXPECT_TRUE(WaitFor([&] { return c->GetSampleBereich() != shown; }, 5000));
    // One zoom step multiplies the view by 0.8, rounded to the nearest sample just as computed
    // here.
    EXPECT_EQ(c->GetSampleBereich(), int64_t(std::nearbyint(double(shown) * 0.8)));
  }
  ProgramClosing = savedClosing;
}

}  // namespace
