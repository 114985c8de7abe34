// The 3D output's screen control: the full-screen switch with its window steps, the
// re-initialisation, black screen, brightness, simulated heads and screenshots.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "presentation/LumaGRID_Manager.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

// The output window as far as the manager sees it: its steps in order.
class TScreenStepsWindow : public ILumaGRIDOutputWindow, public IRendererOutputWindow {
 public:
  // One log for the window's calls and the manager's "server" hook, so a test can compare their
  // order across both.
  std::vector<std::string> steps;
  // Covers x from 100 to 915 and y from 100 to 588; the overlap checks are worked out against
  // these edges.
  QRect bounds{100, 100, 816, 489};

  // One object plays both parts: the manager drives the window steps, and the renderer gets its
  // handle and client size from the same instance.
  IRendererOutputWindow& RendererWindow() override { return *this; }
  void RunPeriodicUpdate() override { steps.push_back("update"); }
  void BeforeFullscreenSwitch() override { steps.push_back("before"); }
  void EnterFullscreen() override { steps.push_back("enter"); }
  void LeaveFullscreen() override { steps.push_back("leave"); }
  void FullscreenFailed() override { steps.push_back("failed"); }
  QRect WindowBounds() override { return bounds; }
  void RestoreMinimized() override { steps.push_back("restore"); }
  void OutputGone() override { steps.push_back("gone"); }

  uint64_t WindowHandle() override { return 1; }
  int32_t ClientWidth() override { return 800; }
  int32_t ClientHeight() override { return 450; }
  int32_t MonitorIndex() override { return 0; }
  bool IsVisible() override { return true; }
  bool IsMinimized() override { return false; }
  // Adds no step, so the exact comparisons of the log do not depend on whether the window is
  // shown.
  void MakeVisible() override {}
};

// Stands for a server that shows its own screen as a preview; this answer is what blocks the
// switch of the simulated heads.
struct TPreviewServer : IRendererMoxNetServer {
  void NotifyMultiheadConfigChanged() override {}
  bool IsLocalScreenPreviewMode() const override { return true; }
};

// Holds the window and the environment while each test builds its manager with Make(), since some
// need one without a window.
class LumaGRIDScreenControlTest : public ::testing::Test {
 protected:
  LumaGRIDScreenControlTest() {
    InitGlobaleDefinitionen();
    environment = LumaGRIDTestEnvironment();
    // Both callbacks read the fixture's members at the time of the call, so a test can change the
    // date or project after the manager was made.
    environment.ScreenshotDateTime = [this] { return dateTime; };
    environment.OpenProjectFile = [this] { return project; };
  }
  // The manager goes first because it still tells the window that the output is gone. The globals
  // are finalised only if they are still set up.
  ~LumaGRIDScreenControlTest() override {
    manager.reset();
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }
  // The hook is set before the window, so it is there for the first switch. Without a window the
  // manager keeps its flags but has nothing to switch or capture.
  void Make(bool withWindow = true) {
    manager = std::make_unique<TLumaGRIDManager>(environment);
    manager->OnBeforeFullscreenChange = [this] { window.steps.push_back("server"); };
    if (withWindow) manager->SetOutputWindow(&window);
  }

  TTempEnvironment env;
  TLumaGRIDManagerEnvironment environment;
  std::string dateTime = "03.04.2024 12:05:09";
  fs::path project = "/shows/Show1.MOX_Project_ORVEL";
  // Declared before the manager, so it is still alive when the manager is destroyed and calls
  // OutputGone.
  TScreenStepsWindow window;
  std::unique_ptr<TLumaGRIDManager> manager;
};

// Follows one manager through both states: with the screen off, a switch runs the window steps but
// asks for no new initialisation; with it on, the renderer has to initialise again.
TEST_F(LumaGRIDScreenControlTest, TheFullscreenSwitchRunsTheWindowStepsAndReinitialisesOnlyAnEnabledScreen) {
  Make();
  // Disabled: the flags and the window change; the next enabling starts in full screen.
  manager->SetFullscreen(true);
  EXPECT_TRUE(manager->FullScreen());
  // The whole list is compared, because the order counts: the hook runs first, then the window
  // prepares, and only then it enters full screen.
  EXPECT_EQ(window.steps, (std::vector<std::string>{"server", "before", "enter"}));
  EXPECT_FALSE(manager->Renderer().ReinitRequestPending());
  manager->SetFullscreen(true);  // no change, no steps
  EXPECT_EQ(window.steps.size(), 3u);
  manager->SetFullscreen(false);
  EXPECT_EQ(window.steps.back(), "leave");

  // Enabling runs the window's periodic update before the renderer takes the window.
  window.steps.clear();
  manager->SetScreenEnabled(true);
  ASSERT_TRUE(manager->ScreenEnabled());
  EXPECT_EQ(window.steps, (std::vector<std::string>{"update"}));
  manager->SetFullscreen(true);
  EXPECT_TRUE(manager->ScreenEnabled());
  // Either sign will do: the request is still waiting, or the renderer already stands at needing
  // its initialisation.
  EXPECT_TRUE(manager->Renderer().ReinitRequestPending() || manager->Renderer().NeedsInit());
  EXPECT_TRUE(manager->Renderer().RenderingAllowed());  // the switch resumed rendering
  manager->SetScreenEnabled(false);
  // A freed output tells its window, which may outlive it.
  manager.reset();
  EXPECT_EQ(window.steps.back(), "gone");
}

// Even a rectangle of 5000 x 5000 is over no output here, and both the screenshot and the capture
// report failure instead of giving an empty picture.
TEST_F(LumaGRIDScreenControlTest, WithoutAWindowOnlyTheFlagsChange) {
  Make(false);
  manager->SetFullscreen(true);
  EXPECT_TRUE(manager->FullScreen());
  EXPECT_TRUE(window.steps.empty());
  EXPECT_FALSE(manager->TakeScreenshot({}));
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  EXPECT_FALSE(manager->CaptureFrame(rgba, w, h));
  EXPECT_FALSE(manager->IsWindowOverOutput({0, 0, 5000, 5000}));
}

// Asks the same questions before and after enabling: the rectangle from 0 to 200 overlaps the
// window from 100 on, yet counts only once the screen is on.
TEST_F(LumaGRIDScreenControlTest, ReInitializeBlackScreenAndTheWindowQuestionsNeedTheEnabledScreen) {
  Make();
  manager->ReInitialize();
  EXPECT_FALSE(manager->Renderer().ReinitRequestPending());
  EXPECT_FALSE(manager->IsWindowOverOutput({0, 0, 200, 200}));
  manager->SetScreenEnabled(true);
  ASSERT_TRUE(manager->ScreenEnabled());
  manager->ReInitialize();
  EXPECT_TRUE(manager->Renderer().ReinitRequestPending() || manager->Renderer().NeedsInit());
  EXPECT_TRUE(manager->IsWindowOverOutput({0, 0, 200, 200}));
  EXPECT_FALSE(manager->IsWindowOverOutput({0, 0, 100, 100}));  // ends just before the window

  manager->ToggleBlackScreen();
  EXPECT_TRUE(manager->Renderer().FBlack.BlackScreenOn.load());
  manager->ToggleBlackScreen();
  EXPECT_FALSE(manager->Renderer().FBlack.BlackScreenOn.load());
  manager->RestoreMinimizedOutput();
  EXPECT_EQ(window.steps.back(), "restore");
  manager->SetScreenEnabled(false);
}

// The default 255 less one step is 254, and the options follow at once, so the manager and its
// settings do not drift apart.
TEST_F(LumaGRIDScreenControlTest, BrightnessStepsFromTheDefaultAndResets) {
  Make();
  EXPECT_EQ(manager->GetFullscreenBrightness(), 255);
  manager->ChangeFullscreenBrightness(-1);
  EXPECT_EQ(manager->GetFullscreenBrightness(), 254);
  EXPECT_EQ(manager->Options().FullscreenBrightness, 254);
  manager->ResetFullscreenBrightness();
  EXPECT_EQ(manager->GetFullscreenBrightness(), 255);
}

TEST_F(LumaGRIDScreenControlTest, SimulatedHeadsToggleExceptOnAServersPreview) {
  Make();
  // Read and not assumed, so the test holds for either default of the option.
  const bool before = manager->GetWindowedMultihead();
  manager->ToggleWindowedMultihead();
  EXPECT_EQ(manager->GetWindowedMultihead(), !before);
  TPreviewServer server;
  manager->Renderer().MoxNetServer = &server;
  manager->ToggleWindowedMultihead();
  EXPECT_EQ(manager->GetWindowedMultihead(), !before);
  // The server is a local of this test, while the manager lives on until the fixture's destructor;
  // the pointer must not stay behind.
  manager->Renderer().MoxNetServer = nullptr;
}

// Dots, slashes and colons turn into underscores, while hyphens and spaces stay: "04/03/2024
// 12:05:09" becomes "04_03_2024 12_05_09". The project adds its name without the extension, and an
// empty project leaves no double space.
TEST_F(LumaGRIDScreenControlTest, TheDefaultScreenshotNameIsAValidFileForAnyDateFormat) {
  Make();
  struct TCase {
    const char* dateTime;
    const char* project;
    const char* expected;
  } cases[] = {
      {"03.04.2024 12:05:09", "/shows/Show1.MOX_Project_ORVEL", "Screenshot Show1 03_04_2024 12_05_09.bmp"},
      {"04/03/2024 12:05:09", "/shows/Show1.MOX_Project_ORVEL", "Screenshot Show1 04_03_2024 12_05_09.bmp"},
      {"2024-04-03 12:05:09 PM", "", "Screenshot 2024-04-03 12_05_09 PM.bmp"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.dateTime);
    dateTime = c.dateTime;
    project = c.project;
    const fs::path name = manager->DefaultScreenshotFileName();
    // A slash left in the date would split the name into folders, and the parent would no longer
    // be the screenshots folder.
    EXPECT_EQ(name.parent_path(), ScreenshotsPath);
    EXPECT_EQ(name.filename().string(), c.expected);
  }
}

TEST_F(LumaGRIDScreenControlTest, AScreenshotIsJpegWhenItsNameSaysSoInAnyCaseElseBmp) {
  // 4 x 3 pixels of 4 bytes each, 48 bytes in all.
  const std::vector<uint8_t> white(4 * 3 * 4, 255);
  const fs::path dir = env.Dir("shots");
  fs::create_directories(dir);
  struct TCase {
    const char* name;
    const char* written;
    const char* format;
    const char* absent;
  } cases[] = {
      {"a.jpg", "a.jpg", "JPG", "a.bmp"},
      {"b.JPG", "b.JPG", "JPG", "b.bmp"},
      {"c.png", "c.bmp", "BMP", "c.png"},
  };
  // A name that asks for neither format is not refused: "c.png" is written as "c.bmp", and nothing
  // appears under the asked name.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteScreenshotFile(dir / c.name, white, 4, 3));
    const QImage read(QString::fromStdString((dir / c.written).string()), c.format);
    EXPECT_EQ(read.size(), QSize(4, 3));
    EXPECT_FALSE(fs::exists(dir / c.absent));
  }
  // 5 x 3 pixels need 60 bytes, but only 48 are there; the call fails before a file is left
  // behind.
  EXPECT_FALSE(WriteScreenshotFile(dir / "d.bmp", white, 5, 3));  // too few pixels
  EXPECT_FALSE(fs::exists(dir / "d.bmp"));
}

// Picks change the options and the menus alone. The renderer must show neither a pending request
// nor a further initialisation at the end.
TEST_F(LumaGRIDScreenControlTest, TheModeAndRateMenusListTheAdaptersModesAndAPickSwitchesNothing) {
  Make();
  manager->SetScreenEnabled(true);
  ASSERT_TRUE(manager->ScreenEnabled());
  TKEL_D3D_Renderer& r = manager->Renderer();
  const uint32_t format = r.FFullscreenFormat;
  // Replaces the adapter's own modes, so the menus do not depend on the machine. The adapter list
  // is filled by an initialisation, so the screen has to be enabled first, or at() would throw.
  // The last row differs in format and must drop out.
  r.FAdapters.at(size_t(r.FUsedAdapterIndex)).Modes = {
      {1024, 768, 50, format}, {1024, 768, 75, format}, {1024, 768, 60, format}, {800, 600, 60, format + 1}};
  r.FDesktopMode = {1024, 768, 60, format};
  r.FFullscreenModeIndex = -1;

  const TLumaGRIDMenu modes = manager->BuildScreenModeMenu();
  ASSERT_EQ(modes.Entries.size(), 3u);  // the other format is left out
  EXPECT_EQ(modes.Entries[0].Name, "MI_ScreenMode1");
  EXPECT_TRUE(modes.Entries[0].Checked);
  EXPECT_EQ(modes.Caption.rfind("Fullscreen (", 0), 0u);
  const int32_t inits = r.InitCount();
  manager->SelectScreenMode(modes.Entries[1].Tag);
  EXPECT_EQ(manager->Options().FullscreenModeWidth, 1024);

  TLumaGRIDMenu rates = manager->BuildRefreshRateMenu();
  EXPECT_EQ(rates.Caption, "Fullscreen refresh rate: unchanged (60Hz)");
  ASSERT_EQ(rates.Entries.size(), 3u);
  // The rates go in as 50, 75, 60 and are listed from the highest down, with 75 at the top and 50
  // at the bottom.
  EXPECT_EQ(rates.Entries[0].Caption, "75Hz");  // the last first
  EXPECT_EQ(rates.Entries[2].Caption, "50Hz");
  manager->SelectRefreshRate(75);
  // A menu is a snapshot, so it is built again to show the pick.
  rates = manager->BuildRefreshRateMenu();
  EXPECT_EQ(rates.Caption, "Fullscreen refresh rate: 75Hz");
  EXPECT_TRUE(rates.Entries[0].Checked);
  EXPECT_FALSE(r.ReinitRequestPending());
  EXPECT_EQ(r.InitCount(), inits);
  manager->SetScreenEnabled(false);
}

// Each pair is a sample count and its highest quality: {2, 1} gives qualities 0 and 1, {4, 0} just
// quality 0, three entries in all. Quality 0 is left out of the caption, and the tag numbers the
// entries through, so a pick of 1 means two samples at quality 1.
TEST_F(LumaGRIDScreenControlTest, TheAntialiasingMenuHasALevelPerTypeAndQuality) {
  Make();
  TKEL_D3D_Renderer& r = manager->Renderer();
  r.FMultisampleTypes = {{2, 1}, {4, 0}};
  TLumaGRIDMenu menu = manager->BuildAntiAliasingMenu();
  EXPECT_EQ(menu.Hint, "Antialiasing: OFF");
  ASSERT_EQ(menu.Entries.size(), 3u);
  EXPECT_EQ(menu.Entries[0].Caption, "2_SAMPLES");
  EXPECT_EQ(menu.Entries[1].Caption, "2_SAMPLES(1)");
  EXPECT_EQ(menu.Entries[2].Tag, 2);
  manager->SelectAntiAliasing(1);
  menu = manager->BuildAntiAliasingMenu();
  EXPECT_TRUE(menu.Entries[1].Checked);
  EXPECT_EQ(menu.Hint, "Antialiasing: 2_SAMPLES(1)");
  EXPECT_EQ(manager->Options().MultisamplingQuality, 1);
}

}  // namespace

// The query needs an initialised renderer to list the adapters. With the screen off it initialises
// once and undoes everything; with the screen on it leaves a new initialisation to follow.
TEST_F(LumaGRIDScreenControlTest, TheDevicePropertiesQueryFillsTheAdaptersAndLeavesTheScreenAsItWas) {
  Make(false);
  manager->QueryDeviceProperties(false);  // no window: nothing to initialise
  EXPECT_TRUE(manager->Renderer().FAdapters.empty());

  manager->SetOutputWindow(&window);
  TKEL_D3D_Renderer& r = manager->Renderer();
  const int32_t inits = r.InitCount();
  manager->QueryDeviceProperties(true);
  EXPECT_FALSE(r.FAdapters.empty());
  // Exactly one more: the query initialised for itself and did not start the output a second time.
  EXPECT_EQ(r.InitCount(), inits + 1);
  EXPECT_FALSE(manager->ScreenEnabled());
  EXPECT_FALSE(r.IsInitialized());
  EXPECT_FALSE(r.IsRenderLoopActive());
  EXPECT_FALSE(r.FFullscreen.load());  // given back
  EXPECT_FALSE(r.ReinitRequestPending());
  // Rendering must be allowed again after the query, or the enabling that follows would show
  // nothing.
  EXPECT_TRUE(r.RenderingAllowed());

  // An enabled screen stays enabled and initialises again.
  manager->SetScreenEnabled(true);
  ASSERT_TRUE(manager->ScreenEnabled());
  manager->QueryDeviceProperties(false);
  EXPECT_TRUE(manager->ScreenEnabled());
  EXPECT_TRUE(r.ReinitRequestPending() || r.NeedsInit());
  EXPECT_TRUE(r.RenderingAllowed());
  manager->SetScreenEnabled(false);
}
