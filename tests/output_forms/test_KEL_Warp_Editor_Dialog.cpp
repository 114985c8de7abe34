// The warp editor on the offscreen platform with an injected tick: autosave and its pushes,
// the handlers' edits, the close box, "Save as", the wheel and a grip dragged by the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <cmath>

#include "foundation/KELIniFile.h"
#include "foundation/MouseMessagePurge.h"
#include "output/OutputFakes.h"
#include "output/forms/KEL_Warp_Editor_Dialog.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "platform/PlatformTime.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "ui/KEL_Components.h"

namespace {

namespace fs = std::filesystem;

// Works on a warp owned by the manager and shown in a real form, and checks both the warp's fields
// and the frame's pending autosave. An edit goes from a control to the warp under the renderer's
// lock, sets AutosavePendingSince, and is written and pushed by a later AutosaveTimerTick. The
// tick runs on from test to test, so tests add to gNow and rely on differences, not on its value.
// The last test replaces the fakes with a real renderer to check the drawing itself.
std::atomic<uint32_t> gNow{5000};

class WarpEditor : public ::testing::Test {
 protected:
  // warps_ keeps to the declaration order below, after renderer_, whose address it is given.
  WarpEditor() : folders_(env_.Root()), warps_(&renderer_) {
    platform::SetTimeSourceForTests([]() -> uint32_t { return gNow.load(); });
    previousPushes_ = SetOutputFilePushes(&pushes_);
    previousDialogs_ = SetUserDialogs(&dialogs_);
    w_ = warps_.GetWarpConfiguration("edited");
    form_ = std::make_unique<TForm_KEL_Warp_Editor>();
    frame_ = form_->Frame;
    // The warp is bound before the form is shown. The pushes are cleared at the end, so nothing
    // from this setup is counted in a test.
    frame_->UpdateControls(w_);
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QApplication::processEvents();
    pushes_.warps.clear();
  }
  ~WarpEditor() override {
    // Closing the form can still reach the dialogs, the pushes and the clock, so it is destroyed
    // before they are taken away.
    form_.reset();
    SetUserDialogs(previousDialogs_);
    SetOutputFilePushes(previousPushes_);
    platform::SetTimeSourceForTests(nullptr);
  }
  // Types text into a numeric edit that has the focus.
  void Type(const std::string& name, const QString& text) {
    TMouseUpDownEdit* e = frame_->Edit(name);
    // An ASSERT in here ends this helper but not the calling test, so the name is added to tell
    // which edit was missing.
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    // Lets the focus change be handled before the text is set.
    QApplication::processEvents();
    ASSERT_TRUE(e->hasFocus()) << name;
    e->setText(text);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* box = frame_->PaintBox_Warp;
    // The box gets both its own and the screen position, as it would from a real mouse.
    QMouseEvent e(type, QPointF(at), box->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(box, &e);
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TKEL_WarpConfiguration_Manager warps_;
  TRecordedPushes pushes_;
  TCapturedDialogs dialogs_;
  IKEL_OutputFilePushes* previousPushes_ = nullptr;
  IUserDialogs* previousDialogs_ = nullptr;
  TKEL_WarpConfiguration* w_ = nullptr;
  std::unique_ptr<TForm_KEL_Warp_Editor> form_;
  TFrame_KEL_WarpEditor* frame_ = nullptr;
};

TEST_F(WarpEditor, AnEditIsSavedAndPushedAMomentLaterButNotWhileTheNameBoxHasTheFocus) {
  Type("Warp_Zoom", "1.25");
  EXPECT_FLOAT_EQ(w_->Warp_Zoom, 1.25f);
  EXPECT_TRUE(w_->Modified);
  ASSERT_NE(frame_->AutosavePendingSince, 0u);
  // The delay is 100: at 99 nothing is pushed, and one more makes the save due.
  gNow += 99;
  frame_->AutosaveTimerTick();
  EXPECT_TRUE(pushes_.warps.empty()) << "too early";
  gNow += 1;
  frame_->ComboBox_WarpName->setFocus();
  QApplication::processEvents();
  frame_->AutosaveTimerTick();
  EXPECT_TRUE(pushes_.warps.empty()) << "the name box has the focus";
  frame_->PaintBox_Warp->setFocus();
  // No time is added after the focus leaves the name box. The save was held back, not cancelled,
  // so it happens on the next tick.
  frame_->AutosaveTimerTick();
  ASSERT_EQ(pushes_.warps.size(), 1u);
  EXPECT_EQ(pushes_.warps[0], w_->FileName);
  // Zero means that nothing is pending.
  EXPECT_EQ(frame_->AutosavePendingSince, 0u);
  TKELIniFile ini(w_->FileName);
  // Looks for a part of the text, because the file may hold more decimals than were typed.
  EXPECT_NE(ini.ReadString("MOX_WARP_Global", "Warp_Zoom", "").find("1.25"), std::string::npos);
}

TEST_F(WarpEditor, NumbersAreReadWithADotAndATextThatIsNoNumberKeepsTheValue) {
  struct {
    const char* text;
    // The cases build on each other and their order matters: "abc" and the empty text must leave
    // the 0.5 that the first case stored.
    float expected;
  } const cases[] = {{"0.5", 0.5f}, {"abc", 0.5f}, {"", 0.5f}, {"-0.25", -0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Type("Warp_PositionX", c.text);
    // The edit is called Warp_PositionX but writes Warp_PanX.
    EXPECT_FLOAT_EQ(w_->Warp_PanX, c.expected);
  }
}

TEST_F(WarpEditor, ViewOnlyChangesAutosaveWithoutModifiedAndMeshChangesWaitForExit) {
  Type("View_Zoom", "2");
  EXPECT_FLOAT_EQ(w_->ViewZoom, 2);
  // The view zoom is saved like other settings but does not count as a change to the warp.
  EXPECT_FALSE(w_->Modified);
  EXPECT_NE(frame_->AutosavePendingSince, 0u);
  gNow += 200;
  frame_->PaintBox_Warp->setFocus();
  // Takes care of the pending view change, so the zero checked after the mesh type below can be
  // traced to the mesh type alone.
  frame_->AutosaveTimerTick();
  EXPECT_EQ(pushes_.warps.size(), 1u);
  // Mesh type: Modified, no autosave delay.
  frame_->ComboBox_WarpMeshType->activated(2);
  EXPECT_EQ(w_->Meshtype, 2);
  EXPECT_TRUE(w_->Modified);
  EXPECT_EQ(frame_->AutosavePendingSince, 0u);
  // The wheel: forward times 1.1, back divided by 1.1.
  frame_->WheelSteps(120);
  EXPECT_NEAR(w_->ViewZoom, 2.2f, 1e-5f);
  frame_->WheelSteps(-120);
  frame_->WheelSteps(-120);
  EXPECT_NEAR(w_->ViewZoom, 2 / 1.1f, 1e-5f);
  frame_->WheelSteps(0);
  EXPECT_NEAR(w_->ViewZoom, 2 / 1.1f, 1e-5f);
}

// A paint slower than the wheel: the steps queued meanwhile count as the one handled.
TEST_F(WarpEditor, WheelStepsQueuedWhileOneIsHandledCountOnce) {
  QWidget* box = frame_->PaintBox_Warp;
  const QPointF at(100, 100);
  auto wheel = [&] {
    // Returns a new event each time, because postEvent takes ownership of what it is given while
    // sendEvent does not; that is why the directly sent ones sit in a unique_ptr.
    return new QWheelEvent(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
  };
  gNow += TMouseMessagePurge::kPurgeMS + 1;  // no purge left running from before
  const float zoom = w_->ViewZoom;
  // These three wait in the queue while the fourth is handled at once. They are delivered
  // afterwards at the same tick and must be dropped; counted, they would give 1.1 to the fourth
  // power, about 1.46.
  for (int i = 0; i < 3; ++i) QCoreApplication::postEvent(box, wheel());
  std::unique_ptr<QWheelEvent> first(wheel());
  QApplication::sendEvent(box, first.get());
  QApplication::processEvents();
  EXPECT_NEAR(w_->ViewZoom, zoom * 1.1f, 1e-5f);
  // Later steps count again.
  gNow += 50;
  std::unique_ptr<QWheelEvent> later(wheel());
  QApplication::sendEvent(box, later.get());
  // Two steps have counted by now, so the factor is 1.21.
  EXPECT_NEAR(w_->ViewZoom, zoom * 1.1f * 1.1f, 1e-5f);
}

TEST_F(WarpEditor, ResetAsksAndALeftAloneQuestionWipesNothing) {
  w_->AddInnerPoint(0.1f, 0.1f);
  // No has to be the answer when nobody reacts, since a reset cannot be taken back from the points
  // it deletes.
  dialogs_.questionAnswer = IDNO;  // what the time-out answers now
  frame_->Button_Reset->click();
  EXPECT_EQ(w_->Points().InnerPoints().size(), 1u);
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_EQ(dialogs_.messages.back(), "Confirm reset|Really reset warp?\r\nAll additional points will be deleted...");
  dialogs_.questionAnswer = IDYES;
  frame_->Button_Reset->click();
  EXPECT_TRUE(w_->Points().InnerPoints().empty());
  // A confirmed reset is saved by the autosave like an ordinary edit.
  EXPECT_NE(frame_->AutosavePendingSince, 0u);
}

TEST_F(WarpEditor, TheCloseBoxAsksToSaveAndExitSaves) {
  struct {
    int answer;
    bool saved;
  } const cases[] = {{IDNO, false}, {IDYES, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    w_->SetMeshtype(c.answer == IDYES ? 1 : 2);
    w_->Modified = true;
    // Both records are cleared for each answer, so the counts below belong to one closing.
    pushes_.warps.clear();
    dialogs_.messages.clear();
    dialogs_.questionAnswer = c.answer;
    TKEL_WarpEditorDialog dialog;
    // Rejecting the form stands for the close box.
    dialog.OnShown = [](TForm_KEL_Warp_Editor& f) { f.reject(); };
    std::string name = "edited";
    // The result is false for both answers: Yes decides whether the warp is saved, not whether the
    // dialog was confirmed.
    EXPECT_FALSE(dialog.Execute(w_, name, 0, true, nullptr, -1));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], "Warp editor|Save changes?");
    EXPECT_EQ(pushes_.warps.size(), c.saved ? 1u : 0u);
  }
  // Nothing pending: no question.
  w_->Modified = false;
  dialogs_.messages.clear();
  TKEL_WarpEditorDialog dialog;
  dialog.OnShown = [](TForm_KEL_Warp_Editor& f) { f.reject(); };
  std::string name = "edited";
  EXPECT_FALSE(dialog.Execute(w_, name, 3, true, nullptr, -1));
  EXPECT_TRUE(dialogs_.messages.empty());
  // "Exit" saves what is modified and confirms.
  w_->Modified = true;
  pushes_.warps.clear();
  dialog.OnShown = [](TForm_KEL_Warp_Editor& f) {
    // The third argument selects the edge: 3 gives the title its "@top softedge" and is also left
    // in HighlightedEdge, checked below.
    EXPECT_EQ(f.windowTitle().toStdString(), "Warp editor (@top softedge)");
    f.Frame->Button_Exit->click();
  };
  EXPECT_TRUE(dialog.Execute(w_, name, 3, true, nullptr, -1));
  EXPECT_EQ(pushes_.warps.size(), 1u);
  EXPECT_EQ(w_->HighlightedEdge, 3);
}

TEST_F(WarpEditor, SaveAsOntoALoadedConfigurationShowsWhatItWrote) {
  TKEL_WarpConfiguration* other = warps_.GetWarpConfiguration("other");
  // Differs from the 1.5 about to be written over its file. If "Save as" wrote the file but left
  // the loaded object alone, the frame would switch to `other` and show 0.7.
  other->Warp_Zoom = 0.7f;  // what it held in memory
  Type("Warp_Zoom", "1.5");
  std::string offered;
  // The name arrives holding the proposal and leaves holding the choice, so it is copied before it
  // is overwritten.
  frame_->ChooseFile = [&](bool save, std::string& name) {
    EXPECT_TRUE(save);
    offered = name;
    name = (WarpPresetsPath / "other.MOX_Warp").string();
    return true;
  };
  std::string ref = "edited";
  frame_->WarpNameRef = &ref;
  frame_->Edit("Warp_Zoom")->clearFocus();  // the click takes the focus
  frame_->Button_SaveAs->click();
  EXPECT_EQ(offered, w_->FileName.string());
  EXPECT_EQ(frame_->Configuration, other);
  EXPECT_FLOAT_EQ(other->Warp_Zoom, 1.5f);
  // The edits show six decimals.
  EXPECT_EQ(frame_->Edit("Warp_Zoom")->text().toStdString(), "1.500000");
  // The caller's name follows the switch to the other configuration.
  EXPECT_EQ(ref, "other");
  // A cancelled "Save as" keeps the configuration.
  frame_->ChooseFile = [](bool, std::string&) { return false; };
  frame_->Button_SaveAs->click();
  EXPECT_EQ(frame_->Configuration, other);
}

TEST_F(WarpEditor, LoadFromKeepsTheNameAndACancelStillCountsAChange) {
  TKEL_WarpConfiguration* source = warps_.GetWarpConfiguration("source");
  source->Warp_KeyStoneX = 7;
  // Loading reads the file, so the 7 must be on disk first and not just in memory.
  ASSERT_TRUE(source->Save(source->FileName, true));
  // Taken after the source is set up, so the difference at the end comes from the two button
  // presses: one load and one cancelled load.
  const int32_t changes = warps_.ChangeCount();
  frame_->ChooseFile = [&](bool save, std::string& name) {
    EXPECT_FALSE(save);
    name = source->FileName.string();
    return true;
  };
  frame_->Button_LoadFrom->click();
  EXPECT_FLOAT_EQ(w_->Warp_KeyStoneX, 7);
  // The contents are taken over but the identity is not: the warp stays "edited" and goes on
  // saving to its own file.
  EXPECT_EQ(w_->GetName(), "edited");
  EXPECT_NE(frame_->AutosavePendingSince, 0u);
  frame_->ChooseFile = [](bool, std::string&) { return false; };
  frame_->Button_LoadFrom->click();
  EXPECT_EQ(warps_.ChangeCount(), changes + 2);
}

TEST_F(WarpEditor, PointButtonsAndTheirEnabling) {
  // The tick also refreshes which buttons are enabled, so it is called before the buttons are
  // checked.
  frame_->AutosaveTimerTick();
  EXPECT_FALSE(frame_->Button_Prev->isEnabled());
  EXPECT_FALSE(frame_->Button_Delete->isEnabled());
  frame_->Button_TR->click();
  EXPECT_EQ(w_->SelectedPoint, &w_->GetTopRight());
  // Asks whether the group would show within the form, whatever the state of the form itself.
  EXPECT_TRUE(frame_->GroupBox_SelectedLinePoint->isVisibleTo(form_.get()));
  frame_->AutosaveTimerTick();
  EXPECT_TRUE(frame_->Button_Next->isEnabled());
  EXPECT_FALSE(frame_->Button_Delete->isEnabled()) << "corners are never deleted";
  // "Next" goes from the top right corner to the bottom right one.
  frame_->Button_Next->click();
  EXPECT_EQ(w_->SelectedPoint, &w_->GetBottomRight());
  // A point field typed in reaches the point.
  Type("SelectedPoint_PositionX", "0.6");
  EXPECT_FLOAT_EQ(w_->GetBottomRight().Position.x, 0.6f);
  w_->AddInnerPoint(0, 0);
  // Selects the inner point just added, which swaps the group for line points with the one for
  // inner points.
  frame_->Button_FI->click();
  EXPECT_TRUE(frame_->GroupBox_SelectedInnerPoint->isVisibleTo(form_.get()));
  EXPECT_FALSE(frame_->GroupBox_SelectedLinePoint->isVisibleTo(form_.get()));
  frame_->Button_Next->click();
  // "Next" does not wrap around: after the last inner point nothing is selected.
  EXPECT_EQ(w_->SelectedPoint, nullptr) << "none beyond the last inner point";
}

TEST_F(WarpEditor, AnEditThatCannotGetTheDeviceLockIsDropped) {
  // While the lock is refused the edit must leave both the value and Modified untouched. The lock
  // is granted again before the checks, so the teardown meets a normal renderer.
  renderer_.refuseLock = true;
  Type("Warp_Stretch", "0.3");
  renderer_.refuseLock = false;
  EXPECT_FLOAT_EQ(w_->Warp_Stretch, 0);
  EXPECT_FALSE(w_->Modified);
}

TEST_F(WarpEditor, AGripDraggedWithTheMouseFollowsThePointer) {
  TKEL_WarpEditorPaintBox* box = frame_->PaintBox_Warp;
  const TKEL_EditorView view = box->View();
  float x = 0, y = 0;
  ProjectWarpPoint(view.Transforms, w_->GetTopLeft().Position, view.Viewport, x, y);
  const QPoint from(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  const QPoint to = from + QPoint(40, 30);
  Mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  // Leaves the grip by one pixel and comes back, so the box sees real moves and knows what the
  // pointer is over before the button goes down.
  Mouse(QEvent::MouseMove, from + QPoint(0, 1), Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // Moves carry the left button as held but not as the cause, which is how a drag differs from
  // hovering.
  for (int s = 1; s <= 4; ++s) Mouse(QEvent::MouseMove, from + (to - from) * s / 4, Qt::NoButton, Qt::LeftButton);
  // On release the button is the cause and is no longer among the held ones.
  Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(w_->SelectedPoint, &w_->GetTopLeft());
  // Takes the transforms anew, since moving a corner may change them, and compares the grip with
  // where the pointer was let go.
  ProjectWarpPoint(box->View().Transforms, w_->GetTopLeft().Position, view.Viewport, x, y);
  EXPECT_NEAR(x, to.x(), 1.5f);
  EXPECT_NEAR(y, to.y(), 1.5f);
  EXPECT_TRUE(w_->Modified);
  EXPECT_NE(frame_->AutosavePendingSince, 0u);
}

TEST_F(WarpEditor, AMaskWarpListsMaskWarpNames) {
  TKEL_WarpConfiguration* mask = warps_.GetMaskWarpConfiguration("edge mask");
  TForm_KEL_Warp_Editor fresh;
  fresh.Frame->UpdateControls(mask);
  // Mask warps and ordinary warps come from the same manager but are listed apart: -1 means not
  // found, so the mask is offered and "edited" is not.
  EXPECT_NE(fresh.Frame->ComboBox_WarpName->findText("edge mask"), -1);
  EXPECT_EQ(fresh.Frame->ComboBox_WarpName->findText("edited"), -1);
  EXPECT_EQ(fresh.Frame->ComboBox_WarpName->currentText().toStdString(), "edge mask");
}

}  // namespace

#include "platform/RenderDevice.h"
#include "support/MesaRendererSupport.h"

namespace {

// With the renderer's device the view is drawn with GL and shown read back; closing the
// editor frees what it made.
TEST(WarpEditorOnTheDevice, TheViewIsDrawnWithTheRenderersDevice) {
  std::string version;
  // A machine without such a context skips the test instead of failing it.
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  TPresetFolders folders(env.Root());
  // Declared before the renderer that is given its address, so it is destroyed after it.
  TFixedOutputWindow output(64, 48);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(64, 48));
  renderer.SetOutputControl(&output);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  TKEL_WarpConfiguration* w = renderer.FWarpManager.GetWarpConfiguration("on the device");
  {
    // The inner block closes the form, and with it what the editor made on the device, before the
    // renderer is reset below.
    TForm_KEL_Warp_Editor form;
    form.Frame->UpdateControls(w);
    w->UpdateControlVectors();
    // Sets the hover state directly, without a mouse, so that the corner is drawn highlighted.
    w->GetTopLeft().HoverFlags[0] = 1;
    form.show();
    QApplication::processEvents();
    TKEL_WarpEditorPaintBox* box = form.Frame->PaintBox_Warp;
    const QImage shown = box->grab().toImage();
    // Without this the colours below could come from a drawing made without the device.
    ASSERT_TRUE(box->DrawnWithDevice());
    const TKEL_EditorView view = box->View();
    float x = 0, y = 0;
    ProjectWarpPoint(view.Transforms, w->GetTopLeft().Position, view.Viewport, x, y);
    // Samples three pixels right of and below the projected corner, where the highlighted grip
    // must show almost pure green in the red and green channels.
    const QColor c = shown.pixelColor(static_cast<int>(x) + 3, static_cast<int>(y) + 3);
    EXPECT_LT(c.red(), 10);
    EXPECT_GT(c.green(), 245);
  }
  // Comes after the form is gone, so the device is reset with nothing of the editor left on it.
  renderer.Renderer_Reset(true, true, false);
}

}  // namespace
