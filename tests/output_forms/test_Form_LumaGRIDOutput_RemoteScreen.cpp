// The screen rows of the dot-commands, as the program wires them: the remote-commands
// manager on the 3D output (a fake render device) and the output window "Screen".
#include <gtest/gtest.h>

#include <QApplication>

#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "output/forms/Form_LumaGRIDOutput.h"
#include "output/forms/Form_LumaGRIDOutput_RemoteScreen.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/NullTimeline.h"
#include "support/TempEnvironment.h"
#include "output_forms/OutputWindowTestSupport.h"

namespace {

// Sends dot-command text through a remote-commands manager and reads the effect back from the
// output manager, its renderer and the output window. Exec passes the text in, and the rows reach
// the output through the screen object given to SetScreen. Meanwhile a log sink collects the
// program's lines, so StandInLogged can tell whether a row ended at the "(no screen)" text
// instead. The base fixture supplies manager, window and engine, so its SetUp has to run first and
// its TearDown last. The closing test uses that base fixture directly to check how a window is
// fitted into a box.
class RemoteScreenRowsTest : public outputwindowtest::OutputWindowTest {
 protected:
  void SetUp() override {
    OutputWindowTest::SetUp();
    screen = std::make_unique<TLumaGRIDOutputRemoteScreen>(manager.get(), window.get());
    remote = std::make_unique<TKEL_RemoteCommands_Manager>();
    remote->SetEngineForTests(engine.get(), nullptr);
    // The fixture keeps ownership of the screen object; the commands manager gets a plain pointer,
    // so the screen has to outlive it.
    remote->SetScreen(screen.get());
    saved = SetLogLineSink([this](const std::string& text, bool) { log.push_back(text); });
  }
  void TearDown() override {
    // The sink captures this, so the earlier one is put back before the fixture goes away; lines
    // written during the teardown no longer reach log.
    SetLogLineSink(saved);
    // Users go before what they use: remote holds a pointer to screen, and screen was built on the
    // manager and window of the base fixture.
    remote.reset();
    screen.reset();
    OutputWindowTest::TearDown();
  }
  bool Exec(const std::string& text) { return remote->ExecuteCommandString(text, nullptr, false, false); }
  // Searches everything logged since SetUp, so one check at the end of a test covers all commands
  // run before it.
  bool StandInLogged() const {
    for (const std::string& line : log)
      if (line.find("(no screen)") != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<TLumaGRIDOutputRemoteScreen> screen;
  std::unique_ptr<TKEL_RemoteCommands_Manager> remote;
  TLogLineSink saved;
  std::vector<std::string> log;
};

TEST_F(RemoteScreenRowsTest, BlackScreenRowsSwitchTheRenderersBlackScreenWithTheirOneTimeFade) {
  const TKEL_BlackScreen& black = manager->Renderer().FBlack;
  EXPECT_TRUE(Exec(".BLACKSCREEN_ON=2500"));
  EXPECT_TRUE(black.BlackScreenOn.load());
  EXPECT_EQ(black.BlackFadeDurationOnceMs.load(), 2500);
  EXPECT_TRUE(Exec(".BLACKSCREEN_OFF"));
  EXPECT_FALSE(black.BlackScreenOn.load());
  // The black screen is off at this point, so the toggle turns it on and takes the fade time with
  // it: 99999 is cut to 60000.
  EXPECT_TRUE(Exec(".BLACKSCREEN_TOGGLE=99999"));
  EXPECT_TRUE(black.BlackScreenOn.load());
  EXPECT_EQ(black.BlackFadeDurationOnceMs.load(), 60000);  // the output limits it
  EXPECT_TRUE(Exec(".BLACKSCREEN_TOGGLE"));
  EXPECT_FALSE(black.BlackScreenOn.load());
  EXPECT_FALSE(StandInLogged());
}

TEST_F(RemoteScreenRowsTest, FullscreenRowsEnableTheOutputAndSwitchItsMode) {
  // The row still counts as executed when the output is disabled, and it must not enable the
  // output as a side effect.
  EXPECT_TRUE(Exec(".FULLSCREEN_OFF"));  // disabled: nothing
  EXPECT_FALSE(manager->ScreenEnabled());
  EXPECT_TRUE(Exec(".FULLSCREEN_ON"));
  EXPECT_TRUE(manager->ScreenEnabled());
  EXPECT_TRUE(manager->FullScreen());
  EXPECT_TRUE(Exec(".FULLSCREEN_TOGGLE"));
  EXPECT_FALSE(manager->FullScreen());
  EXPECT_TRUE(Exec(".FULLSCREEN_TOGGLE"));
  EXPECT_TRUE(manager->FullScreen());
  EXPECT_TRUE(Exec(".FULLSCREEN_OFF"));
  EXPECT_FALSE(manager->FullScreen());
  // The text is split into width and height, 1024 and 768; the part after the @ is not checked
  // here.
  EXPECT_TRUE(Exec(".FULLSCREEN_MODE=1024x768@75"));
  EXPECT_EQ(manager->Renderer().FFullscreenWidth, 1024);
  EXPECT_EQ(manager->Renderer().FFullscreenHeight, 768);
  EXPECT_FALSE(StandInLogged());
  // The exit leaves full screen before the main window (a stand-in here) closes.
  EXPECT_TRUE(Exec(".FULLSCREEN_ON"));
  Exec(".SHUTDOWN_PROGRAM");
  EXPECT_FALSE(manager->FullScreen());
}

TEST_F(RemoteScreenRowsTest, WindowRowsHideMaximiseMinimiseAndRestoreTheOutputWindow) {
  // An empty value hides the window just as a plain switch would, while =0 below brings it back
  // and clears the hidden-by-user mark.
  EXPECT_TRUE(Exec(".SCREEN_HIDE="));
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->HiddenByUser());
  EXPECT_TRUE(Exec(".SCREEN_HIDE=0"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->HiddenByUser());
  EXPECT_TRUE(Exec(".SCREEN_MAXIMIZE"));
  EXPECT_TRUE(window->isMaximized());
  EXPECT_TRUE(Exec(".SCREEN_MINIMIZE"));
  EXPECT_TRUE(window->isMinimized());
  EXPECT_TRUE(Exec(".SCREEN_RESTORE"));
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Exec(".SCREEN_HIDEBORDERS=1"));
  EXPECT_TRUE(manager->Options().NoBordersIfWindowed);
  EXPECT_TRUE(Exec(".SCREEN_HIDEBORDERS=0"));
  EXPECT_FALSE(manager->Options().NoBordersIfWindowed);
  EXPECT_FALSE(StandInLogged());
}

TEST_F(RemoteScreenRowsTest, PlacementRowsPutTheWindowOnTopAtItsPlaceOrSize) {
  window->showNormal();
  Update();  // the first stay-on-top check after the window's creation
  // Kept to show that the position row moves the window without resizing it; the size row below
  // must in turn keep the corner at 40,60.
  const QSize size = window->Bounds().size();
  EXPECT_TRUE(Exec(".SCREEN_SETPOSITION=40,60"));
  EXPECT_EQ(window->Bounds().topLeft(), QPoint(40, 60));
  EXPECT_EQ(window->Bounds().size(), size);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(Exec(".SCREEN_SETSIZE=640x360"));
  EXPECT_EQ(window->Bounds(), QRect(40, 60, 640, 360));
  // The stay-on-top check leaves a placement made by the row alone.
  Update();
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(Exec(".SCREEN_STAYONTOP=1"));
  EXPECT_TRUE(window->ScreenOnTop());
  EXPECT_TRUE(Exec(".SCREEN_STAYONTOP=0"));
  EXPECT_FALSE(window->ScreenOnTop());
  EXPECT_FALSE(StandInLogged());
}

TEST_F(RemoteScreenRowsTest, InformationRowsSwitchTheRenderersOverlay) {
  std::atomic<bool>& infos = manager->Renderer().InfoOverlayEnabled;
  EXPECT_TRUE(Exec(".SCREENINFOS_ON"));
  EXPECT_TRUE(infos.load());
  EXPECT_TRUE(Exec(".SCREENINFOS_TOGGLE"));
  EXPECT_FALSE(infos.load());
  EXPECT_TRUE(Exec(".SCREENINFOS_TOGGLE"));
  EXPECT_TRUE(infos.load());
  EXPECT_TRUE(Exec(".SCREENINFOS_OFF"));
  EXPECT_FALSE(infos.load());
  EXPECT_FALSE(StandInLogged());
}

}  // namespace

namespace {

using outputwindowtest::OutputWindowTest;

// In a box of the standard arrangement the window keeps its output's aspect inside the
// box, so a later aspect correction has nothing to grow.
TEST_F(OutputWindowTest, AnArrangedBoxIsFilledAtTheOutputsAspect) {
  manager->SetKeepAspectRatioInWindowMode(true);
  const double a = window->OutputAspect();
  // The height limits this box. With an aspect of 16:9 and no border, 410 high gives about 729
  // wide, which fits into 768.
  const QRect wide = window->FitArrangedBounds(QRect(1152, 0, 768, 410));
  EXPECT_EQ(wide.topLeft(), QPoint(1152, 0));
  EXPECT_EQ(wide.height(), 410);
  EXPECT_LE(wide.width(), 768);
  // The aspect applies to the area inside the border, so the border is taken off both sides first;
  // the tolerance of 1 allows for rounding to whole pixels.
  EXPECT_NEAR((wide.width() - window->BorderWidth()) / a, 410 - window->BorderHeight(), 1.0);
  // Here the width limits: 300 wide at 16:9 without a border would be about 169 high, far below
  // 900.
  const QRect tall = window->FitArrangedBounds(QRect(0, 0, 300, 900));
  EXPECT_EQ(tall.width(), 300);
  EXPECT_LE(tall.height(), 900);
  EXPECT_NEAR((tall.width() - window->BorderWidth()) / a, tall.height() - window->BorderHeight(), 1.0);
  manager->SetKeepAspectRatioInWindowMode(false);
  EXPECT_EQ(window->FitArrangedBounds(QRect(0, 0, 300, 900)), QRect(0, 0, 300, 900));
}

}  // namespace
