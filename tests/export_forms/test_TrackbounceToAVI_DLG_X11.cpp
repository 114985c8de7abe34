// The export dialog on a real X server: Escape held (xdotool) while the run waits for a
// frame that never comes asks once and breaks the run.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

#include "audio/WaveMixerTestSupport.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "foundation/Globale_Definitionen.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"

namespace {

TEST(ExportOnX11, EscapeDuringTheFrameWaitAsksOnceAndBreaks) {
  if (QGuiApplication::platformName() != "xcb" || QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "needs an X server and xdotool: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_export_forms";
  TTempEnvironment env;
  InitGlobaleDefinitionen();
  audiotest::TMixerFixture mixer;
  TCapturedDialogs dialogs;
  dialogs.messageAnswer = IDYES;
  IUserDialogs* saved = SetUserDialogs(&dialogs);
  {
    TForm_TrackbounceToAVI_DLG form(mixer.mixer.get());
    form.show();
    form.activateWindow();
    form.InitializeForm();
    for (int i = 0; i < 200 && QGuiApplication::focusWindow() == nullptr; ++i) QCoreApplication::processEvents();
    TKEL_ExportRunSettings s = form.RunSettings();
    s.Writer.FileName = (env.Root() / "esc.avi").string();
    s.AreaTo = 20000000;
    // No renderer draws: the run waits for the first frame until Escape goes down.
    QTimer::singleShot(300, [] { QProcess::execute("xdotool", {"keydown", "Escape"}); });
    EXPECT_EQ(form.Run().Run(s), TKEL_ExportRunResult::UserBreak);
    QProcess::execute("xdotool", {"keyup", "Escape"});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "ESC pressed|Do you want to cancel the trackbouncing?");
    EXPECT_TRUE(form.Label_EscapeInfo->text().endsWith("\r\n\r\n User-break!"));
    EXPECT_EQ(form.ProgressBar_Audio->value(), 0);
    EXPECT_EQ(form.ProgressBar_Video->value(), 0);
    EXPECT_EQ(form.Button_CANCEL->text(), "EXIT");
  }
  SetUserDialogs(saved);
  FinalizeGlobaleDefinitionen();
}

}  // namespace
