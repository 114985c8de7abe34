// The soft-edge mask editor on the offscreen platform with an injected tick: a view-only
// mouse change autosaves and pushes, end points keep their sides, "Reset", the mask switch
// that renames the edge of the right head of a subset, and the close box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <atomic>

#include "output/OutputFakes.h"
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "platform/PlatformTime.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "ui/KEL_Components.h"

namespace {

// Feeds the editor synthetic mouse, focus and text input and checks what reaches the mask, the
// preset and the recorded pushes. The form works on a mask owned by the manager, so tests read
// results from m_ directly. Autosave depends on three things that a test controls: the tick in
// gMaskNow, the widget that has the focus, and an explicit call of AutosaveTimerTick. Dialogs,
// pushes and the time source are global and are replaced for the life of one fixture.
std::atomic<uint32_t> gMaskNow{7000};

class MaskEditor : public ::testing::Test {
 protected:
  // masks_ takes the addresses of renderer_ and presets_, so those two must stay declared before
  // it.
  MaskEditor() : folders_(env_.Root()), masks_(&renderer_, &presets_) {
    platform::SetTimeSourceForTests([]() -> uint32_t { return gMaskNow.load(); });
    previousPushes_ = SetOutputFilePushes(&pushes_);
    previousDialogs_ = SetUserDialogs(&dialogs_);
    m_ = masks_.GetMaskConfiguration("edge");
    // A second mask gives the name box something to switch to.
    masks_.GetMaskConfiguration("other");
    form_ = std::make_unique<TForm_KEL_SoftedgeMask_Editor>();
    frame_ = form_->Frame;
    frame_->UpdateControls(m_);
    form_->show();
    // Widgets get the keyboard focus only in an active window, and several tests depend on focus.
    QApplication::setActiveWindow(form_.get());
    QApplication::processEvents();
    // Drops whatever the setup pushed, so that tests count from zero.
    pushes_.masks.clear();
  }
  ~MaskEditor() override {
    // The form goes first, while the dialogs, pushes and tick it may still use are in place.
    form_.reset();
    SetUserDialogs(previousDialogs_);
    SetOutputFilePushes(previousPushes_);
    platform::SetTimeSourceForTests(nullptr);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* box = frame_->PaintBox_Mask;
    // `button` is the one that caused the event and `held` the state after it, so a plain move
    // passes NoButton. sendEvent runs the handler before it returns.
    QMouseEvent e(type, QPointF(at), box->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(box, &e);
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager presets_;
  TKEL_SoftedgeMaskConfiguration_Manager masks_;
  TRecordedPushes pushes_;
  TCapturedDialogs dialogs_;
  IKEL_OutputFilePushes* previousPushes_ = nullptr;
  IUserDialogs* previousDialogs_ = nullptr;
  TKEL_SoftedgeMaskConfiguration* m_ = nullptr;
  std::unique_ptr<TForm_KEL_SoftedgeMask_Editor> form_;
  TFrame_KEL_SoftedgeMaskEditor* frame_ = nullptr;
};

TEST_F(MaskEditor, ARecentringRightClickIsSavedAndPushedAMomentLater) {
  Mouse(QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, QPoint(200, 150), Qt::RightButton, Qt::RightButton);
  EXPECT_TRUE(m_->ViewEnabled);
  EXPECT_NE(m_->ViewPanX, 0);
  // Panning changes how the mask is looked at and not the mask, so Modified stays false while an
  // autosave is pending all the same.
  EXPECT_FALSE(m_->Modified);
  ASSERT_NE(frame_->AutosavePendingSince, 0u);
  frame_->ComboBox_MaskName->setFocus();
  QApplication::processEvents();
  // Far enough for the save to be due, so the focus on the name box is the one thing that still
  // holds it back. The second tick call below pushes without any more time passing.
  gMaskNow += 150;
  frame_->AutosaveTimerTick();
  EXPECT_TRUE(pushes_.masks.empty()) << "the name box has the focus";
  frame_->PaintBox_Mask->setFocus();
  frame_->AutosaveTimerTick();
  ASSERT_EQ(pushes_.masks.size(), 1u);
  EXPECT_EQ(pushes_.masks[0].filename().string(), "edge.MOX_Softedge_mask");
}

TEST_F(MaskEditor, TypedEndPointPositionsKeepTheirSides) {
  struct {
    QPushButton* button;
    float x;
  } const cases[] = {{frame_->Button_Start, -0.5f}, {frame_->Button_End, 0.5f}};
  for (const auto& c : cases) {
    c.button->click();
    TMouseUpDownEdit* e = frame_->Edit("SelectedPoint_PositionX");
    e->setFocus();
    QApplication::processEvents();
    e->setText("0.1");
    // The typed 0.1 must not move the point off its side: the start stays at -0.5 and the end at
    // 0.5. The mask still counts as modified.
    EXPECT_FLOAT_EQ(m_->SelectedPoint->Position.x, c.x);
    EXPECT_TRUE(m_->Modified);
  }
}

TEST_F(MaskEditor, ResetDefaultsToNoAndTurnsTypeZeroIntoOne) {
  m_->AddAdditionalPoint(0.1f, 0.1f);
  // Resetting with type 0 must give 1. Answering No first shows that the added inner point
  // survives a refused reset.
  m_->Meshtype = 0;
  dialogs_.questionAnswer = IDNO;
  frame_->Button_Reset->click();
  EXPECT_EQ(m_->Points().InnerPoints().size(), 1u);
  dialogs_.questionAnswer = IDYES;
  frame_->Button_Reset->click();
  EXPECT_TRUE(m_->Points().InnerPoints().empty());
  EXPECT_EQ(m_->Meshtype, 1);
}

TEST_F(MaskEditor, SwitchingTheMaskRenamesTheEdgeOfTheHeadByItsNumber) {
  TKEL_MultiAdapterPresentationConfiguration_Preset four;
  four.Name = "Four";
  four.SetHeadCount(4);
  presets_.SelectPreset(&four);
  presets_.SetHeadsToShowCount(1);
  // One head is shown and it is number 3 of the preset, so it sits at position 0 while its
  // HeadIndex is 3. The editor has to look for the head with that number; taking 3 as a position
  // would miss the single entry.
  presets_.SetHeadToShow(0, 3);
  ASSERT_EQ(presets_.EffectivePreset().AdaptersCount(), 1);
  ASSERT_EQ(presets_.EffectivePreset().GetHead(0)->HeadIndex, 3);
  frame_->HeadIndex = 3;
  frame_->Edge = 2;
  std::string ref = "edge";
  // The switch writes the new name through this pointer as well as into the head.
  frame_->MaskNameRef = &ref;
  const int other = frame_->ComboBox_MaskName->findText("other");
  ASSERT_GE(other, 0);
  frame_->ComboBox_MaskName->setCurrentIndex(other);
  EXPECT_EQ(presets_.EffectivePreset().GetHead(0)->SoftedgeMask_Name[2], "other");
  EXPECT_EQ(frame_->Configuration, masks_.GetMaskConfiguration("other"));
  EXPECT_EQ(ref, "other");
}

TEST_F(MaskEditor, TheCloseBoxAsksAndExitConfirms) {
  TKEL_SoftedgeMaskEditorDialog dialog;
  std::string name = "edge";
  m_->Modified = true;
  dialogs_.questionAnswer = IDYES;
  // Runs once the form is up and closes it, so that Execute can return.
  dialog.OnShown = [](TForm_KEL_SoftedgeMask_Editor& f) { f.reject(); };
  // Answering Yes saves, hence the one push, but the close box still returns false; the button
  // "Exit" is what confirms.
  EXPECT_FALSE(dialog.Execute(m_, name, nullptr, 1, 0));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Softedge mask editor|Save changes?");
  EXPECT_EQ(pushes_.masks.size(), 1u);
  dialog.OnShown = [](TForm_KEL_SoftedgeMask_Editor& f) { f.Frame->Button_Exit->click(); };
  EXPECT_TRUE(dialog.Execute(m_, name, nullptr, 1, 0));
}

}  // namespace
