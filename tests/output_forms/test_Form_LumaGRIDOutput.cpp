// The output window "Screen" on the offscreen platform, with a master tick of the test's
// own, a LumaGRID manager on a fake render device and an engine without a thread.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QUrl>
#include <QWindow>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "output/forms/Form_LumaGRIDOutput.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "platform/PlatformTime.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/NullTimeline.h"
#include "support/TempEnvironment.h"
#include "ui/KEL_Components.h"
#include "output_forms/OutputWindowTestSupport.h"

namespace {

using namespace outputwindowtest;

struct TScreenPreviewServer : IRendererMoxNetServer {
  void NotifyMultiheadConfigChanged() override {}
  // With a constant true, the multihead switch, the presets popup and the presets dialog are
  // expected to do nothing while this server is attached.
  bool IsLocalScreenPreviewMode() const override { return true; }
};


// The fixture leaves the screen disabled, so the test passes from the fresh window through a first
// update to the enabled screen. The order counts: button states and the panel's visibility are
// read after the update that sets them.
TEST_F(OutputWindowTest, TheWindowIsScreenWithItsButtonsItsDisabledPanelAndNoDrops) {
  EXPECT_EQ(window->windowTitle(), "Screen");
  EXPECT_EQ(window->GetTag(), 1);
  // The renderer's picture: a native child filling the client, which Qt does not paint.
  ASSERT_NE(window->Picture(), nullptr);
  EXPECT_EQ(window->Picture()->paintEngine(), nullptr);
  EXPECT_EQ(window->Picture()->geometry(), window->rect());
  // The renderer is given the native id of the picture child rather than that of the window, so it
  // draws beneath neither the panel nor the buttons by accident of painting, but into a window of
  // its own.
  EXPECT_EQ(window->RendererWindow().WindowHandle(), uint64_t(window->Picture()->winId()));
  EXPECT_EQ(window->RendererWindow().ClientWidth(), 800);
  EXPECT_FALSE(window->CaptionButton("KELSpeedButton_EnableMultiheadMode")->isEnabled());  // until the first update
  Update();
  ASSERT_NE(window->DisabledPanel(), nullptr);
  EXPECT_TRUE(window->DisabledPanel()->isVisible());
  // The picture is a native child, and a widget painted into the parent's surface would be covered
  // by it. With native windows of their own, the panel and the caption buttons can be stacked
  // above the picture.
  EXPECT_TRUE(window->DisabledPanel()->testAttribute(Qt::WA_NativeWindow));
  EXPECT_TRUE(window->CaptionButtons()->testAttribute(Qt::WA_NativeWindow));
  struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"KELSpeedButton_Fullscreen", "select mode"}, {"KELSpeedButton_EnableMultiheadMode", "Multi"},
                 {"KELSpeedButton_SimulateMultiheadInWindowedMode", "S"}, {"KELSpeedButton_ScreenOnly", "O"},
                 {"KELSpeedButton_ScreenSettingsDialog", "C"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    // The assertion ends the test here if a button is missing, because the next line dereferences
    // it.
    ASSERT_NE(window->CaptionButton(b.name), nullptr);
    EXPECT_EQ(window->CaptionButton(b.name)->text(), b.caption);
  }
  // A double click on the panel enables the screen; the panel goes with the next update,
  // which also gives the buttons their states.
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(manager->ScreenEnabled());
  // A known desktop rate makes the caption predictable: 60 turns into "(60Hz)" with the next
  // update.
  manager->Renderer().FDesktopMode.RefreshRate = 60;
  Update();
  EXPECT_FALSE(window->DisabledPanel()->isVisible());
  EXPECT_TRUE(window->CaptionButton("KELSpeedButton_EnableMultiheadMode")->isEnabled());
  EXPECT_EQ(window->CaptionButton("KELSpeedButton_RefreshRate")->text(), "(60Hz)");
  EXPECT_EQ(window->CaptionButton("KELSpeedButton_AntiAliasing_Enabled")->toolTip(), "Antialiasing: OFF");
  // The bounds go with the project, as its rectangle.
  const QRect b = window->Bounds();
  // The text holds left, top, right and bottom, each closed by a semicolon. Right and bottom are
  // left + width and top + height, not QRect::right() and bottom(), which are one less: bounds at
  // 200,100 of 800 x 450 give "200;100;1000;550;".
  EXPECT_EQ(manager->GetGlobalDevice().Settings["ScreenRect"],
            std::to_string(b.left()) + ";" + std::to_string(b.top()) + ";" + std::to_string(b.left() + b.width()) + ";" +
                std::to_string(b.top() + b.height()) + ";");

  QMimeData files;
  const std::filesystem::path dropped = env.Dir("show.MOX_Project_ORVEL");
  std::ofstream(dropped) << "";
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped.string()))});
  // The effect starts as a copy, so the IgnoreAction found afterwards must have been written by
  // DragEnter. The file exists on disk, so a missing file cannot be the reason for the refusal.
  Qt::DropAction effect = Qt::CopyAction;
  window->DragEnter(&files, {10, 10}, effect);
  EXPECT_EQ(effect, Qt::IgnoreAction);
}

TEST_F(OutputWindowTest, StayOnTopAndBordersChangeInPlaceKeepingTheWindowId) {
  // Both ids are taken before the first change. Changing flags through QWidget::setWindowFlags may
  // create the native window anew, and the renderer would then be left with the handle of a window
  // that is gone.
  const WId id = window->winId();
  const uint64_t picture = window->RendererWindow().WindowHandle();
  window->SetScreenOnTop(true);
  // The setting is stored at once, while the window's flags are checked after the following
  // update.
  EXPECT_TRUE(ReadGlobalBool(LumaGRIDManagerSection, "ScreenOnTop", false));
  Update();
  EXPECT_TRUE(window->IsTopmost());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The widget and its QWindow keep separate flags. A change in place has to reach both, or Qt's
  // idea of the window and the platform's would drift apart.
  EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  window->OutputMenu()->findChild<QAction*>("MI_NoBordersWhenWindowed")->trigger();
  Update();
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  window->SetScreenOnTop(false);
  Update();
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Three flag changes lie behind this check: on top, frameless, and no longer on top.
  EXPECT_EQ(window->winId(), id);
  EXPECT_EQ(window->RendererWindow().WindowHandle(), picture);
}

TEST_F(OutputWindowTest, AMaximisedWindowLosesItsBorderUnlessItSpansTheDesktop) {
  window->MI_MaximizedClick();
  Update();
  EXPECT_TRUE(window->isMaximized());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  // There is no second click on the maximise entry: switching the span on is enough for the next
  // update to take the frameless flag off again.
  window->SetMaximizeToDesktop(true);
  Update();
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->SpanDesktop());
}

TEST_F(OutputWindowTest, RightClicksToggleThePlayWithTheLeftHeldAndOpenTheMenuAlone) {
  // Within 200 ms of the activation neither counts.
  const uint8_t stopped = engine->TransportState();
  // The toggle further down is recognised by the state becoming 3, which would prove nothing if
  // the engine already started there.
  ASSERT_NE(stopped, 3);
  // The activation starts the ignored period at the present tick. The tick stands still during the
  // four events that follow, so they all arrive 0 ms after it.
  window->FormActivate();
  // The held buttons are given as Qt reports them: a press includes its own button, a release no
  // longer does.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(engine->TransportState(), stopped);

  // Advancing by exactly the period is enough, so a click at its very end already counts.
  tick += TFormLumaGRIDOutput::ClicksIgnoredAfterActivationMS;
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(engine->TransportState(), 3);
  // The right button's release belongs to the play toggle here and must not open the menu as well.
  EXPECT_FALSE(window->OutputMenu()->isVisible());

  Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
  EXPECT_TRUE(window->OutputMenu()->isVisible());
  window->OutputMenu()->hide();
}

TEST_F(OutputWindowTest, ALeftDragTurnsTheFreeCameraUntilTheButtonIsReleased) {
  TKEL_D3D_Renderer& r = manager->Renderer();
  const auto move = [this](QPoint at) { Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at); };
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {400, 200});
  move({410, 204});  // the drag begins here: the camera is free, the pointer hidden
  EXPECT_TRUE(manager->IsActualCameraFree());
  EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
  // The move that starts the drag also sets its origin to {410, 204}, not to the press at {400,
  // 200}. That first move therefore gives no rotation.
  EXPECT_EQ(r.StepFreeCameraMotion(4, 100), 0.0f);
  move({420, 214});  // ten pixels down and right of the origin
  // Measured from the origin, the pointer is now at 420 - 410 = 10 and 214 - 204 = 10. Down gives
  // a positive motion on index 4, right a negative one on index 5, so a swapped axis or sign would
  // show.
  EXPECT_GT(r.StepFreeCameraMotion(4, 100), 0.0f);  // about X: down
  EXPECT_LT(r.StepFreeCameraMotion(5, 100), 0.0f);  // about Y: right
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {410, 204});
  EXPECT_FALSE(manager->IsActualCameraFree());
  EXPECT_NE(window->cursor().shape(), Qt::BlankCursor);
}

// Moving the pointer away from where the left button went down ends a forced-visible object.
TEST_F(OutputWindowTest, MovingMoreThanAPixelFromTheDragOriginEndsTheForcedVisibleObject) {
  TKEL_D3D_Renderer& r = manager->Renderer();
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {400, 200});
  // The release leaves the press point {400, 200} behind as the origin against which the later
  // moves, made without a button, are measured.
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {400, 200});
  r.SetForcedVisibleObjectID(5);
  // Each axis is off by one, 401 - 400 and 199 - 200, which is still within the tolerance. The
  // later move to {402, 200} is two pixels away and ends the object.
  Mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {401, 199});
  EXPECT_EQ(r.GetForcedVisibleObjectID(), 5) << "one pixel is no move";
  Mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {402, 200});
  EXPECT_EQ(r.GetForcedVisibleObjectID(), -1);
}

TEST_F(OutputWindowTest, TheMenuOffersModesRatesAndTheScreensEntriesOnlyWithTheScreenEnabled) {
  QMenu& menu = *window->OutputMenu();
  const auto entry = [&menu](const char* name) { return menu.findChild<QAction*>(name); };
  // The entries get their enabled state when the menu is prepared, so this call is needed before
  // looking at them and again after the screen has been enabled.
  window->PrepareOutputMenu();
  for (const char* name : {"MI_SetFullscreenResolution", "MI_SwapFullscreen", "MI_Blendout", "MI_ScreenShot"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(entry(name), nullptr);
    EXPECT_FALSE(entry(name)->isEnabled());
  }
  manager->SetScreenEnabled(true);
  TKEL_D3D_Renderer& r = manager->Renderer();
  // Replacing the used adapter's list by one mode in the renderer's full-screen format makes the
  // counts below exact: one resolution entry and one rate, 60Hz. The call to at() throws if the
  // adapter index is out of range.
  r.FAdapters.at(size_t(r.FUsedAdapterIndex)).Modes = {{1024, 768, 60, r.FFullscreenFormat}};
  window->PrepareOutputMenu();
  EXPECT_TRUE(entry("MI_SetFullscreenResolution")->isEnabled());
  EXPECT_TRUE(entry("MI_SwapFullscreen")->text().startsWith("Fullscreen ("));
  // The size is asserted before first() is used, which needs a list that is not empty.
  ASSERT_EQ(entry("MI_SetFullscreenResolution")->menu()->actions().size(), 1);
  EXPECT_EQ(entry("MI_SetFullscreenResolution")->menu()->actions().first()->objectName(), "MI_ScreenMode1");
  EXPECT_TRUE(entry("MI_EnablelumaGRID")->isChecked());
  EXPECT_EQ(entry("MI_Blendout")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  // The rate button pops up the same list.
  window->CaptionButton("KELSpeedButton_RefreshRate")->click();
  QMenu* rates = window->RefreshRatesMenu();
  EXPECT_TRUE(rates->isVisible());
  ASSERT_EQ(rates->actions().size(), 1);
  EXPECT_EQ(rates->actions().first()->text(), "60Hz");
  rates->hide();
  // The keypad modifier is part of the shortcut, so it stands for the plus of the number pad and
  // differs from the one in the main block.
  EXPECT_EQ(entry("MI_SoftedgeMasks_Brighter")->shortcut(),
            QKeySequence(QKeyCombination(Qt::ShiftModifier | Qt::KeypadModifier, Qt::Key_Plus)));
}

// The menu's entry lets every camera follow the object of its address.
TEST_F(OutputWindowTest, EnableAllCamerasFromTheMenuSynchronisesEveryCameraWithItsObject) {
  QAction* entry = window->OutputMenu()->findChild<QAction*>("MI_EnableAllCameras");
  ASSERT_NE(entry, nullptr);
  manager->SetScreenEnabled(true);
  // Addresses 5 and 6 start with opposite mismatches: object on with camera off, and object off
  // with camera on. Afterwards each camera must equal its object, so despite its name the entry
  // also switches camera 6 off.
  manager->GetObjectDevice(5)->SetEnabled(true);
  manager->GetSceneDevice(5)->SetEnabled(false);
  manager->GetObjectDevice(6)->SetEnabled(false);
  manager->GetSceneDevice(6)->SetEnabled(true);
  window->PrepareOutputMenu();
  // A disabled QAction ignores trigger(), so without this check a disabled entry would look like a
  // failed synchronisation.
  ASSERT_TRUE(entry->isEnabled());
  entry->trigger();
  EXPECT_TRUE(manager->GetSceneDevice(5)->Enabled());
  EXPECT_FALSE(manager->GetSceneDevice(6)->Enabled());
}

TEST_F(OutputWindowTest, TheMoveButtonDragsTheWindowAndTheRestIsShiftedOntoTheMonitor) {
  TKELSpeedButton* button = window->CaptionButton("KELSpeedButton_MoveWindow");
  // A window smaller than the monitor can be brought back onto it whole by shifting alone.
  window->resize(400, 225);  // smaller than the monitor
  const QRect before = window->Bounds();
  const auto send = [button](QEvent::Type type, Qt::MouseButton which, Qt::MouseButtons held, QPoint global) {
    // The local position stays at (2, 2), since the button travels with its window during the
    // drag. The distance has to come from the global position.
    QMouseEvent event(type, QPointF(2, 2), QPointF(global), which, held, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {500, 300});
  send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {530, 320});
  // The window follows the pointer one to one: 530 - 500 = 30 and 320 - 300 = 20.
  EXPECT_EQ(window->Bounds().topLeft(), before.topLeft() + QPoint(30, 20));
  // This takes the window far off the left side. Its place is checked after the release, when it
  // has to lie on the monitor again.
  send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {-5000, 320});
  send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {-5000, 320});
  QRect fit = window->Bounds();
  // The rectangle goes in as the current bounds and is changed in place to the area the window
  // must lie in.
  window->GetFitRect(fit, true, false);
  EXPECT_TRUE(fit.contains(window->Bounds()));
  // The window was shifted and not cut down to fit.
  EXPECT_EQ(window->Bounds().size(), before.size());
}

TEST_F(OutputWindowTest, SetClientSizeKeepsTheRightEdge) {
  const QRect before = window->Bounds();
  window->SetClientSize(1024, 576);
  EXPECT_EQ(window->size(), QSize(1024, 576));
  // The width grows from 800 to 1024, so the left edge moves out by 1024 - 800 = 224 while the
  // right edge stays.
  EXPECT_EQ(window->Bounds().left(), before.left() - 224);
  EXPECT_EQ(window->Bounds().right(), before.right());
}

TEST_F(OutputWindowTest, AResizeFromOutsideKeepsTheAspectByTheEdgeItMoved) {
  ASSERT_TRUE(window->AspectKeeping());
  const double aspect = window->OutputAspect();
  // Bounds() takes in the frame, geometry() covers the client alone. The offset and border
  // computed from the two let the test mix SetBounds and setGeometry and still hold whatever frame
  // the platform adds.
  const QRect frame = window->Bounds(), client = window->geometry();
  const QPoint offset = client.topLeft() - frame.topLeft();
  const QSize border = frame.size() - client.size();
  // Into the screen first: both sides move, which is no drag.
  window->SetBounds(QRect(QPoint(0, 0), QSize(400, 300) + border));
  // From 800 x 450 to 400 x 300 both sides changed, so the size is kept as given even where it
  // does not match the aspect.
  ASSERT_EQ(window->geometry().size(), QSize(400, 300));
  // The window manager moved the right edge: the height follows the new width.
  window->setGeometry(QRect(offset, QSize(500, 300)));
  // Only the width differs from before, 500 against 400, so it leads and the height is rounded
  // from it. With an aspect of 16:9 that is 500 / 1.7778 = 281.25, hence 281.
  const QSize kept(500, int(std::lround(500 / aspect)));
  EXPECT_EQ(window->Bounds(), QRect(QPoint(0, 0), kept + border));
  // A move alone changes nothing.
  window->setGeometry(QRect(offset + QPoint(50, 20), kept));
  // The position changed by (50, 20) with the size as before, so no correction may set in and
  // alter the height again.
  EXPECT_EQ(window->geometry().size(), kept);
}

TEST_F(OutputWindowTest, TheCursorHidesOverTheOutputAfterTheDelayAndShowsWhenMoved) {
  manager->SetScreenEnabled(true);
  ASSERT_TRUE(manager->ScreenEnabled());
  const QPoint over = window->mapToGlobal(QPoint(400, 200));
  // The fixture parks the pointer at (5000, 5000), off the window; it has to be over the output
  // for the hiding to apply.
  SetCursorPosForTests(over);
  window->UpdateMouseCursorHiding(true);
  window->UpdateMouseCursorHiding(false);
  // No time has passed since the first call, so the pointer must still be visible.
  EXPECT_FALSE(window->CursorHidden());
  // The tick is moved by hand and not through Update(), so that UpdateMouseCursorHiding alone
  // decides. After 2000 ms with the pointer on the same spot it has to be hidden.
  tick += 2000;
  window->UpdateMouseCursorHiding(false);
  EXPECT_TRUE(window->CursorHidden());
  EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
  // Three pixels are enough to bring the pointer back, and at once: the tick is not advanced
  // before the next call.
  SetCursorPosForTests(over + QPoint(3, 0));
  window->UpdateMouseCursorHiding(false);
  EXPECT_FALSE(window->CursorHidden());
  EXPECT_NE(window->cursor().shape(), Qt::BlankCursor);
}

TEST_F(OutputWindowTest, SoftEdgeStepsMoveTheEdgeOffsetFreelyAndTheCentreWithinItsRange) {
  // Each step brighter takes 0.01 off the edge offset, so three give -0.03. The sum of binary
  // fractions is compared with a tolerance.
  for (int i = 0; i < 3; ++i) window->MI_SoftedgeMasks_BrighterClick();
  EXPECT_NEAR(manager->GetSoftedgeCorrectionOffsetEdges(), -0.03, 1e-9);
  // The default is set outright and not reached by steps, so zero can be compared exactly.
  window->MI_SoftedgeMasks_DefaultBrightnessClick();
  EXPECT_EQ(manager->GetSoftedgeCorrectionOffsetEdges(), 0.0);
  window->MI_SoftedgeMasks_DarkerClick();
  EXPECT_NEAR(manager->GetSoftedgeCorrectionOffsetEdges(), 0.01, 1e-9);

  // The centre is at 0, the lower end of its range, and a step darker must leave it there.
  window->MI_Softedge_NonoverlappedareadarkerClick();
  EXPECT_EQ(manager->GetSoftedgeCorrectionOffsetCenterBrightness(), 0);
  // This is the same check at the upper end: from 255 a step brighter stays at 255 instead of
  // running over.
  manager->SetSoftedgeCorrectionOffsetCenterBrightness(255);
  window->MI_Softedge_NonoverlappedareabrighterClick();
  EXPECT_EQ(manager->GetSoftedgeCorrectionOffsetCenterBrightness(), 255);
  window->MI_Softedge_NonoverlappedareatodefaultbrightnessClick();
  EXPECT_EQ(manager->GetSoftedgeCorrectionOffsetCenterBrightness(), 0);
}

TEST_F(OutputWindowTest, APresetEntryFindsItsPresetWhenClickedAndSwitchesMultiheadOn) {
  manager->SetScreenEnabled(true);
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = manager->Renderer().FPresetManager;
  // At least two presets are required because the test works with the one at index 1, and that a
  // list of one would not tell from the first.
  ASSERT_GE(presets.GetPresetCount(), 2);
  // The name is copied, since the presets are created anew before it is compared.
  const std::string second = presets.GetPreset(1)->GetName();
  // The presets button's popup: the presets, then the simulated heads and the manager.
  window->CaptionButton("KELSpeedButton_Select_MultiheadMode")->setEnabled(true);
  // A disabled button ignores click(). No update has run since the screen was enabled, so the
  // button's state was set by hand above.
  window->CaptionButton("KELSpeedButton_Select_MultiheadMode")->click();
  ASSERT_EQ(window->PresetsMenu()->actions().size(), presets.GetPresetCount() + 3);
  EXPECT_EQ(window->PresetsMenu()->actions().last()->text(), "Manage presets...");
  window->PresetsMenu()->hide();
  QMenu& menu = *window->PresetsMenu();
  // The popup left its presets and three further entries in this same menu. The count below holds
  // only if the builder empties the menu before filling it.
  window->BuildMultiheadPresetsMenu(menu);
  ASSERT_EQ(menu.actions().size(), presets.GetPresetCount());
  // The list is rebuilt with the menu open: the entry still selects the preset it names.
  presets.CreateDefaultPresets();
  // The entry has to find its preset by name at the click; a pointer kept from building the menu
  // could refer to a preset from before the rebuild.
  menu.actions().at(1)->trigger();
  EXPECT_EQ(presets.CurrentPreset().GetName(), second);
  // Selecting a preset also turns multihead on; nothing else in this test has done so up to here.
  EXPECT_TRUE(manager->GetUseMultihead());

  // A preset gone by the time its entry is clicked is ignored.
  manager->SetUseMultihead(false);
  // The entry is made by hand with a name that no preset has, which gives the same situation as a
  // preset removed while its menu is open.
  QAction* stale = menu.addAction("Gone for good");
  QObject::connect(stale, &QAction::triggered, window.get(), [this] { window->SelectPresetClick("Gone for good"); });
  stale->trigger();
  // The unknown name must change neither the current preset nor the multihead switch, which was
  // turned off just before to make a wrong activation visible.
  EXPECT_EQ(presets.CurrentPreset().GetName(), second);
  EXPECT_FALSE(manager->GetUseMultihead());
}

TEST_F(OutputWindowTest, APresetEntrysHintIsItsNameAndItsDescriptionLines) {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = manager->Renderer().FPresetManager;
  ASSERT_GE(presets.GetPresetCount(), 2);
  // The hint is the name, an empty line and then the description lines joined by "\r\n", with no
  // line break after the last.
  presets.GetPreset(0)->Description = {"Two beamers", "left and right"};
  // Without a description the name and the two line breaks remain, so the separator does not
  // depend on there being text after it.
  presets.GetPreset(1)->Description.clear();
  QMenu menu;
  window->BuildMultiheadPresetsMenu(menu);
  ASSERT_GE(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions().at(0)->toolTip().toStdString(),
            presets.GetPreset(0)->GetName() + "\r\n\r\nTwo beamers\r\nleft and right");
  EXPECT_EQ(menu.actions().at(1)->toolTip().toStdString(), presets.GetPreset(1)->GetName() + "\r\n\r\n");
}

TEST_F(OutputWindowTest, AServersPreviewLeavesMultiheadAndItsPresetsAlone) {
  manager->SetScreenEnabled(true);
  TScreenPreviewServer server;
  // The renderer holds the address of a local object, so it has to be set back to null before the
  // test returns.
  manager->Renderer().MoxNetServer = &server;
  bool settingsOpened = false;
  // The callback just notes the call, so no dialog is opened and the test can tell whether one was
  // asked for.
  window->OpenSettingsDialog = [&](const std::string&, const std::string&) { settingsOpened = true; };
  window->Toggle_MultiheadMode();
  EXPECT_FALSE(manager->GetUseMultihead());
  // Enabling the button by hand lets the click through, so it is the click's handler that must
  // refuse to show the popup.
  window->CaptionButton("KELSpeedButton_Select_MultiheadMode")->setEnabled(true);
  window->CaptionButton("KELSpeedButton_Select_MultiheadMode")->click();
  EXPECT_FALSE(window->PresetsMenu()->isVisible());
  window->OpenMultiheadPresetsManagerDialog();
  EXPECT_FALSE(settingsOpened);
  // From here the same calls are made without the server. That they now work shows that the
  // preview held them back before, and not some other missing condition.
  manager->Renderer().MoxNetServer = nullptr;
  window->Toggle_MultiheadMode();
  EXPECT_TRUE(manager->GetUseMultihead());
  window->OpenMultiheadPresetsManagerDialog();
  EXPECT_TRUE(settingsOpened);
}

// The clock is a global read by a plain function, because its address is what
// SetTimeSourceForTests takes, and a function pointer cannot carry captured state.
uint32_t gEscapeTestTick = 0;
uint32_t EscapeTestTick() { return gEscapeTestTick; }

TEST_F(OutputWindowTest, EscapeAsTheMainWindowCallsItOnlyLeavesFullScreen) {
  // The value is set before the source is installed, so the first reading is already 50000.
  gEscapeTestTick = 50000;
  platform::SetTimeSourceForTests(&EscapeTestTick);
  // The destructor clears the time source even when an ASSERT leaves the test early. Otherwise
  // later tests would run on a clock that stands still.
  struct TRealClock {
    ~TRealClock() { platform::SetTimeSourceForTests(nullptr); }
  } realClock;
  manager->SetScreenEnabled(true);
  // The call goes through the interface, the way the main window reaches the output.
  IMOXOutputWindow& output = *window;
  output.EscapeFullscreen();
  EXPECT_FALSE(manager->FullScreen()) << "windowed output stays windowed";
  manager->SetFullscreen(true);
  // The idle steps run the re-initialisation the switch asks for, once its delay is over.
  TKEL_D3D_Renderer& r = manager->Renderer();
  // Each round moves the clock on by 600 ms before the idle step, up to 2400 ms in four rounds,
  // and ends as soon as the renderer is ready. The bound keeps a renderer that fails to start from
  // hanging the test; the assertion below reports it.
  for (int step = 0; step < 4 && !r.IsReady(); ++step) {
    gEscapeTestTick += 600;
    r.IdleAction(nullptr);
  }
  ASSERT_TRUE(r.IsReady());
  // Leaving full screen is a real test only if the output is in it by now.
  ASSERT_TRUE(output.IsOutputFullScreen());
  output.EscapeFullscreen();
  EXPECT_FALSE(manager->FullScreen());
}

// Counts the notifications and lets a test switch the preview mode while the server stays attached
// to the renderer.
struct TCountingMoxNetServer : IRendererMoxNetServer {
  void NotifyMultiheadConfigChanged() override { ++notified; }
  bool IsLocalScreenPreviewMode() const override { return preview; }
  int notified = 0;
  bool preview = false;
};

TEST_F(OutputWindowTest, EveryMultiheadChangeFromTheWindowTellsTheMoxNetServer) {
  manager->SetScreenEnabled(true);
  // The caption buttons are disabled until the first update, and a disabled button would swallow
  // the clicks below.
  Update();
  TCountingMoxNetServer server;
  manager->Renderer().MoxNetServer = &server;
  const std::string second = manager->Renderer().FPresetManager.GetPreset(1)->GetName();
  // The changes run one after the other on the same window, each starting from the state the
  // previous one left. The checks therefore look at the number of notifications and not at the
  // resulting mode.
  const struct {
    const char* change;
    std::function<void()> run;
  } changes[] = {
      {"Multi button", [this] { window->CaptionButton("KELSpeedButton_EnableMultiheadMode")->click(); }},
      {"S button", [this] { window->CaptionButton("KELSpeedButton_SimulateMultiheadInWindowedMode")->click(); }},
      {"Multihead action", [this] { window->Toggle_MultiheadMode(); }},
      {"windowed action", [this] { window->ToggleWindowedMultihead(); }},
      {"preset entry", [this, second] { window->SelectPresetClick(second); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    // The counter starts at zero for every change, so a missing notification cannot be hidden by
    // an extra one from the change before.
    server.notified = 0;
    c.run();
    // Exactly one is expected, which also catches a button that tells the server itself and again
    // through the action it calls.
    EXPECT_EQ(server.notified, 1);
  }
  // A server's preview of a client's heads changes nothing, so there is nothing to tell.
  server.preview = true;
  // The last change left a notification in the counter, which must be gone before silence can be
  // checked.
  server.notified = 0;
  window->Toggle_MultiheadMode();
  window->ToggleWindowedMultihead();
  EXPECT_EQ(server.notified, 0);
  // The counting server is a local and must not stay attached while the fixture takes the manager
  // down.
  manager->Renderer().MoxNetServer = nullptr;
}

TEST_F(OutputWindowTest, TheWarpMenuShowsNamesWithoutAcceleratorsAndSetsThemWithoutTheAmpersand) {
  for (const char* name : {"Dome", "Left&Right"}) std::ofstream(WarpPresetsPath / (std::string(name) + kWarpFileExt)) << "";
  TKEL_WarpConfiguration_Manager& warps = manager->Renderer().FWarpManager;
  // The files were written after the manager had been created, so it has to read the folder again
  // to know them.
  warps.RescanWarpFiles();
  // The name is given in lower case on purpose: the entry for "Dome" must still be the checked
  // one, so the comparison ignores case.
  warps.SetGlobalWarpName("dome");
  QMenu menu;
  TFormMehrspurEditor::FillWarpMenu(menu, warps, manager->Renderer().FPresetManager);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_TRUE(menu.actions().at(0)->isChecked());
  EXPECT_EQ(menu.actions().at(1)->text(), "Left&&Right");  // shown as "Left&Right", no accelerator
  // The tooltip shows the name with its single ampersand, since a tooltip has no accelerators to
  // escape.
  EXPECT_EQ(menu.actions().at(1)->toolTip(), "Left&Right");
  menu.actions().at(1)->trigger();
  EXPECT_EQ(warps.GlobalWarpName(), "LeftRight");
}

// The main window's actions, as far as the output window runs them.
class OutputWindowActionsTest : public OutputWindowTest {
 protected:
  // The base fixture goes first because the window must exist to own the actions. They are its
  // children and are deleted with it, so the map merely refers to them.
  void SetUp() override {
    OutputWindowTest::SetUp();
    for (const char* name : {"Action_lumaGRID_Fullscreen", "Action_ToggleFullscreen", "Action_Screen_FreezeScreenBegin",
                             "Action_ScreenOnly", "Action_lumaGRID_MultiheadPreset",
                             "Action_lumaGRID_BrightnessFullscreen_Default", "Action_lumaGRID_BrightnessFullscreen_Increase",
                             "Action_lumaGRID_BrightnessFullscreen_Decrease", "Action_lumaGRID_Settings",
                             "Action_lumaGRID_Managepresets"}) {
      actions[name] = new QAction(name, window.get());
      // Being checkable lets the tests read the state the output gives an action, such as full
      // screen being on.
      actions[name]->setCheckable(true);
    }
    // The shortcuts are set before connecting, as the window compares them with its menu's keys
    // when it takes the actions over.
    actions["Action_lumaGRID_Fullscreen"]->setShortcut(Qt::Key_F);  // the window's own "Fullscreen" key
    actions["Action_ToggleFullscreen"]->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    // A name outside the list yields null. The other fixture offers a different set of actions, so
    // an action that is not there is an ordinary case for the window.
    window->ConnectMainWindowActions([this](const char* name) {
      auto it = actions.find(name);
      return it == actions.end() ? nullptr : it->second;
    });
  }
  std::map<std::string, QAction*> actions;
};

TEST_F(OutputWindowActionsTest, TheSettingsAndManagePresetsEntriesOpenTheirSettingsPages) {
  std::vector<std::string> opened;
  // The callback is assigned after SetUp has connected the actions, so their handlers must look it
  // up when triggered. Page and sub page are joined by a slash; an empty sub page leaves the slash
  // at the end.
  window->OpenSettingsDialog = [&](const std::string& page, const std::string& subPage) {
    opened.push_back(page + "/" + subPage);
  };
  actions["Action_lumaGRID_Settings"]->trigger();
  actions["Action_lumaGRID_Managepresets"]->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"TabSheet_LumaGRIDSettings/",
                                              "TabSheet_LumaGRIDSettings/TabSheet_Multihead"}));
}

TEST_F(OutputWindowActionsTest, TheActionsKeysWorkInTheWindowUnlessItsMenuHasThem) {
  // A shortcut works in a window through the actions added to it. The F key already belongs to an
  // entry of the output's menu, and Qt runs neither of two enabled actions that claim the same key
  // there, so that action must stay out. Alt+Return is free and is added.
  const QList<QAction*> inWindow = window->actions();
  EXPECT_TRUE(inWindow.contains(actions["Action_ToggleFullscreen"]));
  EXPECT_FALSE(inWindow.contains(actions["Action_lumaGRID_Fullscreen"]));
}

TEST_F(OutputWindowActionsTest, BrightnessAndSoftEdgeEntriesSitInTheirSubMenusWithTheScreen) {
  // The lambda returns a value, so it can use EXPECT but not ASSERT, which needs a void function.
  // A missing entry is reported here and comes back as null for the caller's assertion to stop at.
  const auto subMenu = [this](const char* name) {
    QAction* entry = window->OutputMenu()->findChild<QAction*>(name);
    EXPECT_TRUE(entry && window->OutputMenu()->actions().contains(entry)) << name;
    return entry;
  };
  QAction* brightness = subMenu("MI_BrightnessFullscreen");
  QAction* softedge = subMenu("Softedge1");
  ASSERT_TRUE(brightness && brightness->menu() && softedge && softedge->menu());
  EXPECT_EQ(brightness->text(), "Fullscreen brightness");
  // The sub menu holds the very same QAction objects, not copies, so their state, keys and
  // handlers are shared with the main window. The order is compared too.
  EXPECT_EQ(brightness->menu()->actions(),
            QList<QAction*>({actions["Action_lumaGRID_BrightnessFullscreen_Default"],
                             actions["Action_lumaGRID_BrightnessFullscreen_Increase"],
                             actions["Action_lumaGRID_BrightnessFullscreen_Decrease"]}));
  EXPECT_EQ(softedge->text(), "Softedge settings...");
  QStringList entries;
  for (QAction* a : softedge->menu()->actions()) {
    // Separators have no name of their own and are noted as "-", which puts the grouping into the
    // comparison below.
    entries << (a->isSeparator() ? "-" : a->objectName());
    // Its keys work in the window with the menu closed.
    if (!a->isSeparator()) {
      EXPECT_TRUE(!a->shortcut().isEmpty() && window->actions().contains(a)) << a->text().toStdString();
    }
  }
  EXPECT_EQ(entries, QStringList({"MI_SoftedgeMasks_DefaultBrightness", "MI_SoftedgeMasks_Brighter",
                                  "MI_SoftedgeMasks_Darker", "-", "MI_Softedge_Nonoverlappedareatodefaultbrightness",
                                  "MI_Softedge_Nonoverlappedareabrighter", "MI_Softedge_Nonoverlappedareadarker"}));
  // The state is first read with the screen still disabled, so that the change after enabling it
  // can be seen.
  window->PrepareOutputMenu();
  EXPECT_FALSE(brightness->isEnabled());
  EXPECT_FALSE(softedge->isEnabled());
  manager->SetScreenEnabled(true);
  Update();  // the main window's actions follow the screen
  window->PrepareOutputMenu();
  EXPECT_TRUE(brightness->isEnabled());
  EXPECT_TRUE(softedge->isEnabled());
  // The entry is the main window's action: it changes the brightness.
  const int32_t before = manager->GetFullscreenBrightness();
  // Index 1 is the Increase action from the list compared above; one trigger raises the brightness
  // by one.
  brightness->menu()->actions().at(1)->trigger();
  EXPECT_EQ(manager->GetFullscreenBrightness(), before + 1);
}

TEST_F(OutputWindowTest, WithoutTheMainWindowsActionsTheBrightnessMenuIsDisabled) {
  manager->SetScreenEnabled(true);
  // This fixture does not connect any main window actions, so the sub menu has nothing to offer
  // and its entry must stay disabled although the screen is enabled.
  window->PrepareOutputMenu();
  QAction* brightness = window->OutputMenu()->findChild<QAction*>("MI_BrightnessFullscreen");
  ASSERT_NE(brightness, nullptr);
  EXPECT_TRUE(brightness->menu()->isEmpty());
  EXPECT_FALSE(brightness->isEnabled());
}

TEST_F(OutputWindowActionsTest, ThePresetEntryListsThePresetsAsItOpensInBothMenus) {
  QMenu* list = actions["Action_lumaGRID_MultiheadPreset"]->menu();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(window->OutputMenu()->actions().contains(actions["Action_lumaGRID_MultiheadPreset"]));
  // Emitting the signal stands for opening the menu without a popup on the platform. The presets
  // are filled in at that moment, so the list follows later changes to them.
  emit list->aboutToShow();
  EXPECT_EQ(list->actions().size(), manager->Renderer().FPresetManager.GetPresetCount());
}

TEST_F(OutputWindowActionsTest, ThePeriodicUpdateLetsTheActionsFollowTheOutput) {
  // The first update runs with the screen disabled and must turn both entries off.
  Update();
  EXPECT_FALSE(actions["Action_lumaGRID_Fullscreen"]->isEnabled());
  EXPECT_FALSE(actions["Action_lumaGRID_MultiheadPreset"]->isEnabled());
  manager->SetScreenEnabled(true);
  manager->SetFullscreen(true);
  Update();
  EXPECT_TRUE(actions["Action_lumaGRID_Fullscreen"]->isEnabled());
  EXPECT_TRUE(actions["Action_lumaGRID_Fullscreen"]->isChecked());
  EXPECT_TRUE(actions["Action_lumaGRID_MultiheadPreset"]->isEnabled());
  // The screen stays enabled, so when the preset entry goes off in the next update, the attached
  // preview server is the reason.
  manager->SetFullscreen(false);
  TScreenPreviewServer server;
  manager->Renderer().MoxNetServer = &server;
  Update();
  EXPECT_FALSE(actions["Action_lumaGRID_MultiheadPreset"]->isEnabled());
  manager->Renderer().MoxNetServer = nullptr;
}

TEST_F(OutputWindowActionsTest, FullscreenWaitsForTheScreenButTheToggleDoesNot) {
  // The screen is not enabled at any point of this test: the first action has to leave the mode
  // alone, while the toggle switches it on and then off again.
  actions["Action_lumaGRID_Fullscreen"]->trigger();
  EXPECT_FALSE(manager->FullScreen());
  actions["Action_ToggleFullscreen"]->trigger();
  EXPECT_TRUE(manager->FullScreen());
  actions["Action_ToggleFullscreen"]->trigger();
  EXPECT_FALSE(manager->FullScreen());
}

TEST_F(OutputWindowActionsTest, TheFreezeButtonFreezesThenReleasesAndLeavesAFadeAlone) {
  manager->SetScreenEnabled(true);
  Update();  // the button follows the enabled screen
  // A reference to the renderer's live state, whose atomics are read afresh after each trigger.
  const TKEL_FreezeScreen& freeze = manager->Renderer().FFreeze;
  QAction* button = actions["Action_Screen_FreezeScreenBegin"];
  button->trigger();
  // Either flag will do, because the picture to freeze may still be waiting to be captured when
  // trigger() returns.
  EXPECT_TRUE(freeze.FreezeActive.load() || freeze.FreezeCapturePending.load());
  EXPECT_EQ(freeze.FreezeMode.load(), fmManual);
  EXPECT_FALSE(freeze.FreezeReleaseRequested.load());
  // The second trigger asks for the release, which then fades; it does not end the freeze at one
  // stroke.
  button->trigger();
  EXPECT_TRUE(freeze.FreezeReleaseRequested.load());
  // A third trigger during the fade must neither take the request back nor begin another freeze.
  button->trigger();  // fading: nothing
  EXPECT_TRUE(freeze.FreezeReleaseRequested.load());
}

TEST_F(OutputWindowActionsTest, ScreenOnlyShowsEveryToolWindowWhenAllAreHidden) {
  // The list is global, so it is kept here and put back at the end for the tests that follow.
  const auto saved = MainWindowList;
  // Neither window is ever shown by the test itself, so both are hidden at the first trigger, and
  // that one has to show them.
  TFormMOX log(nullptr, "Log"), commander(nullptr, "Commander");
  MainWindowList = {window.get(), &log, &commander};
  QAction* screenOnly = actions["Action_ScreenOnly"];
  screenOnly->trigger();
  EXPECT_TRUE(log.isVisible());
  EXPECT_TRUE(commander.isVisible());
  // The check means that the output stands alone, so it is off while the tool windows are visible
  // and on once they are hidden.
  EXPECT_FALSE(screenOnly->isChecked());
  screenOnly->trigger();
  EXPECT_FALSE(log.isVisible());
  EXPECT_FALSE(commander.isVisible());
  // The output is in the list as well but does not count as a tool window, and hiding the others
  // must leave it visible.
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(screenOnly->isChecked());
  // The list holds the addresses of two locals and must be restored before they are destroyed. The
  // checks above are all EXPECT, so none of them can leave the test ahead of this line.
  MainWindowList = saved;
}

// The main window's "Screen" menu items and its black/freeze toolbar, as the output runs
// and refreshes them.
class OutputWindowScreenMenuTest : public OutputWindowTest {
 protected:
  // Builds the actions and a small toolbar before connecting them, since the window finds both
  // through the lookups handed over at the end.
  void SetUp() override {
    OutputWindowTest::SetUp();
    for (const char* name :
         {"MI_lumaGRID_ToggleBlackScreen", "MI_lumaGRID_NoBordersWhenMaximized", "MI_lumaGRID_NoBordersWhenWindowed",
          "MI_lumaGRID_Keep_Aspectratio", "MI_lumaGRID_StretchToScreen", "MI_lumaGRID_ReloadObjects",
          "Action_lumaGRID_ActualCamera", "Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject",
          "Action_lumaGRID_ActuaCamera_ToInitialPosition", "Action_Multihead_HeadsToShow",
          "Action_lumaGRID_FullscreenResolution"}) {
      actions[name] = new QAction(name, window.get());
      // Items starting with "MI_" and names containing "Camera_" can be checked. The plain
      // "Action_lumaGRID_ActualCamera" has no underscore after "Camera" and stays uncheckable, as
      // do the heads and resolution entries.
      actions[name]->setCheckable(std::string_view(name).rfind("MI_", 0) == 0 || std::string_view(name).find("Camera_") != std::string_view::npos);
    }
    toolbar = std::make_unique<QWidget>();
    // The controls are found by object name and type, and belong to the toolbar, which deletes
    // them with itself.
    for (const char* name : {"MouseUpDownEdit_BlackScreen_FadeTime", "MouseUpDownEdit_FreezeScreen_FadeTime"}) {
      auto* edit = new TMouseUpDownEdit(toolbar.get());
      edit->setObjectName(name);
      edit->SetText("2000");
    }
    for (const char* name : {"ProgressBar_BlackScreen", "ProgressBar_FreezeScreen"})
      (new QProgressBar(toolbar.get()))->setObjectName(name);
    // The toolbar must be visible, because the update passes over a hidden one.
    toolbar->show();
    window->ConnectMainWindowActions(
        [this](const char* name) {
          auto it = actions.find(name);
          return it == actions.end() ? nullptr : it->second;
        },
        [this](const char* name) { return toolbar->findChild<QWidget*>(name); });
  }
  void TearDown() override {
    // The widget lookup given to the window goes through this pointer, so no update may run once
    // it is reset; the base fixture takes the window down next.
    toolbar.reset();
    OutputWindowTest::TearDown();
  }
  TMouseUpDownEdit* Edit(const char* name) { return toolbar->findChild<TMouseUpDownEdit*>(name); }
  QProgressBar* Bar(const char* name) { return toolbar->findChild<QProgressBar*>(name); }
  // Typed by the operator: with the focus, so that it counts.
  void Type(TMouseUpDownEdit* edit, const QString& text) {
    // A field counts as typed in when it has the focus, which needs an active window and the
    // pending events handled first. Setting the text does not go through the keyboard, so OnChange
    // is called by hand.
    toolbar->activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    edit->setText(text);
    if (edit->OnChange) edit->OnChange(edit);
  }
  std::map<std::string, QAction*> actions;
  std::unique_ptr<QWidget> toolbar;
};

TEST_F(OutputWindowScreenMenuTest, EachWindowSettingItemSwitchesItsSettingAndShowsItChecked) {
  manager->SetScreenEnabled(true);
  Update();  // the items follow the enabled screen
  // The options are held by reference, so the conditions below see each change as it is made.
  const TLumaGRIDOutputOptions& o = manager->Options();
  TKEL_D3D_Renderer& r = manager->Renderer();
  // Every item is paired with a function that reads its setting live, so one loop can cover them
  // all.
  const struct {
    const char* name;
    std::function<bool()> setting;
  } cases[] = {
      {"MI_lumaGRID_ToggleBlackScreen", [&r] { return r.FBlack.BlackScreenOn.load(); }},
      {"MI_lumaGRID_NoBordersWhenMaximized", [&o] { return o.NoBordersIfMaximized; }},
      {"MI_lumaGRID_NoBordersWhenWindowed", [&o] { return o.NoBordersIfWindowed; }},
      {"MI_lumaGRID_Keep_Aspectratio", [&o] { return o.KeepAspectRatioInWindowMode; }},
      {"MI_lumaGRID_StretchToScreen", [&o] { return o.StretchOutputToScreen; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* item = actions[c.name];
    // Comparing with the value from before makes the check independent of the defaults.
    const bool before = c.setting();
    item->trigger();
    EXPECT_NE(c.setting(), before);
    // setChecked() does not emit triggered(), so the setting stays as it is and only the display
    // becomes wrong.
    item->setChecked(before);  // a stale check the refresh corrects
    Update();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->isChecked(), c.setting());
  }
  manager->SetScreenEnabled(false);
  Update();
  EXPECT_FALSE(actions["MI_lumaGRID_ToggleBlackScreen"]->isEnabled());
}

TEST_F(OutputWindowScreenMenuTest, CameraAndHeadsEntriesShowTheActualSceneAndTheHeads) {
  manager->SetScreenEnabled(true);
  // Scene device 3 is made the actual one, and its number appears in the caption as "[3]".
  manager->SetActualSceneDevice(manager->GetSceneDevice(3));
  manager->EnableActualCamera();
  Update();
  EXPECT_EQ(actions["Action_lumaGRID_ActualCamera"]->text(), "Actual camera [3]");
  EXPECT_TRUE(actions["Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject"]->isChecked());
  // Triggering this entry moves the check from the synchronised entry to this one; the two must
  // not be checked together.
  actions["Action_lumaGRID_ActuaCamera_ToInitialPosition"]->trigger();
  Update();
  EXPECT_FALSE(actions["Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject"]->isChecked());
  EXPECT_TRUE(actions["Action_lumaGRID_ActuaCamera_ToInitialPosition"]->isChecked());
  const std::string heads = manager->Renderer().FPresetManager.HeadsToShowText();
  EXPECT_EQ(actions["Action_Multihead_HeadsToShow"]->text().toStdString(), "Heads to show: " + heads + " ...");
  EXPECT_TRUE(actions["Action_Multihead_HeadsToShow"]->toolTip().endsWith(QString::fromStdString("Currently: " + heads)));
  // The mode list opens with the output's modes.
  QMenu* modes = actions["Action_lumaGRID_FullscreenResolution"]->menu();
  ASSERT_NE(modes, nullptr);
  // The modes are filled in when the menu opens, so without the signal the list could not be
  // compared with the manager's.
  emit modes->aboutToShow();
  EXPECT_EQ(modes->actions().size(), qsizetype(manager->BuildScreenModeMenu().Entries.size()));
}

TEST_F(OutputWindowScreenMenuTest, FadeTimesCountOnlyWhenTypedAndTheLevelsShowInPercent) {
  TKEL_D3D_Renderer& r = manager->Renderer();
  TMouseUpDownEdit* black = Edit("MouseUpDownEdit_BlackScreen_FadeTime");
  TMouseUpDownEdit* freeze = Edit("MouseUpDownEdit_FreezeScreen_FadeTime");
  Update();
  EXPECT_EQ(black->text().toInt(), r.FBlack.BlackFadeDurationMs.load()) << "the refresh shows the durations";
  EXPECT_EQ(freeze->text().toInt(), manager->Options().GlobalFreezeScreenFadeDurationMS);
  // Set without the focus (as the refresh does): nothing changes.
  black->setText("777");
  black->OnChange(black);
  EXPECT_NE(r.FBlack.BlackFadeDurationMs.load(), 777);
  Type(black, "1500");
  // Without the focus the next check would fail for a reason that has nothing to do with the
  // value.
  ASSERT_TRUE(black->hasFocus());
  EXPECT_EQ(r.FBlack.BlackFadeDurationMs.load(), 1500);
  Type(black, "15x");  // not an integer: nothing
  EXPECT_EQ(r.FBlack.BlackFadeDurationMs.load(), 1500);
  // While the field has the focus its unfinished text is left in place; after OnExit the next
  // update may overwrite "15x" with the valid 1500.
  black->OnExit(black);
  Update();
  EXPECT_EQ(black->text(), "1500") << "leaving the field writes the value back";
  // The black fade time goes to the renderer, this one to the manager's options.
  Type(freeze, "300");
  EXPECT_EQ(manager->Options().GlobalFreezeScreenFadeDurationMS, 300);

  // Levels run from 0 to 1 and the bars show them in percent: 0.4 gives 40 and 1.0 gives 100.
  r.FBlack.BlackLevel = 0.4f;
  r.FFreeze.FreezeAlpha = 1.0f;
  Update();
  EXPECT_EQ(Bar("ProgressBar_BlackScreen")->value(), 40);
  EXPECT_EQ(Bar("ProgressBar_FreezeScreen")->value(), 100);
  toolbar->hide();
  // An update that still reached the bar would now set it to 0, so the old 40 shows that it was
  // passed over.
  r.FBlack.BlackLevel = 0.0f;
  Update();
  EXPECT_EQ(Bar("ProgressBar_BlackScreen")->value(), 40) << "a hidden toolbar is left alone";
}

}  // namespace
