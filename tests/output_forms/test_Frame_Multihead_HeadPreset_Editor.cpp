// The head frames and their list hosted in a plain widget: the edits of a head, the
// enabling rules, the "Edit" buttons against a faked editor hook, and the list following
// the head count.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <stdexcept>

#include "foundation/InputState.h"
#include "PresetFrameTestSupport.h"
#include "output/OutputEditorDialogs.h"
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

namespace {

using THeadFrame = TFrame_Multihead_HeadPreset_Editor;

// The editors as the head frame calls them: what was asked, and the answer.
class TFakeEditors : public IKEL_OutputEditorDialogs {
 public:
  // The call is recorded before anything else happens, so a call that then throws still counts in
  // calls. A throw leaves warpName as it came in, which lets a test tell a failed edit from a
  // finished one.
  bool ExecuteWarpEditor(TKEL_WarpConfiguration&, std::string& warpName, uint8_t edgeType, bool,
                         const std::function<void()>&, int32_t headIndex) override {
    calls.push_back("warp " + warpName + " edge " + std::to_string(edgeType) + " head " + std::to_string(headIndex));
    // Read while the editor runs, because the mark is gone again once the button's handler has
    // returned. Without a manager in warps it stays empty.
    editedWarpDuringCall = warps ? warps->EditedWarpName() : "";
    if (thrown) throw std::runtime_error("editor failed");
    warpName = renamed;
    return answer;
  }
  // Here the head index comes before the edge, the reverse of the warp call. The recorded text
  // puts the edge first for both, so the expected strings read alike.
  bool ExecuteMaskEditor(TKEL_SoftedgeMaskConfiguration&, std::string& maskName, int32_t headIndex,
                         const std::function<void()>&, int32_t edge) override {
    calls.push_back("mask " + maskName + " edge " + std::to_string(edge) + " head " + std::to_string(headIndex));
    maskName = renamed;
    return answer;
  }
  std::vector<std::string> calls;
  // Written back through the name reference of either editor, even when answer is false.
  std::string renamed = "edited";
  bool answer = true;
  // Makes the warp editor throw; the mask editor takes no notice of it.
  bool thrown = false;
  std::string editedWarpDuringCall;
  TKEL_WarpConfiguration_Manager* warps = nullptr;
};

class HeadFrames : public TPresetFrameTest {
 protected:
  HeadFrames() : warps_(&renderer_, &manager_), masks_(&renderer_, &manager_) {
    manager_.SetConfigurationManagers(&warps_, &masks_);
    // The hook is global and editors_ dies with the fixture, so the previous hook is kept and the
    // destructor puts it back.
    previousEditors_ = SetOutputEditorDialogs(&editors_);
    preset_->SetHeadCount(3);
    // The overlap behind the manual position: a typed 0.2 must be stored as 0.2 - 0.25 = -0.05.
    preset_->SoftedgeOverlappingX = 0.25f;
    list_ = new TFrame_Multihead_HeadList_Editor(&host_);
    list_->SetOnChange([this](QWidget*) { ++signals_; });
    list_->resize(700, 500);
    ShowHost(700, 500);
    // The list is given the address of the pointer, not the preset. This first show also gives the
    // heads their default warp names, which later tests expect.
    list_->ShowPreset(&ref_);
  }
  ~HeadFrames() override {
    SetMouseButtonsForTests(std::nullopt);
    SetOutputEditorDialogs(previousEditors_);
  }
  THeadFrame& Frame(size_t i) { return *list_->Frames.at(i); }
  // An event sent with sendEvent does not change the button state Qt reports, so that state is
  // faked alongside: right button for the press, none for the release. The faked "none" stays in
  // force until the destructor lifts it.
  void RightClick(QWidget* w) {
    SetMouseButtonsForTests(Qt::RightButton);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    SetMouseButtonsForTests(Qt::NoButton);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  void DoubleClick(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  TKEL_WarpConfiguration_Manager warps_;
  TKEL_SoftedgeMaskConfiguration_Manager masks_;
  TFakeEditors editors_;
  IKEL_OutputEditorDialogs* previousEditors_ = nullptr;
  TFrame_Multihead_HeadList_Editor* list_ = nullptr;
};

TEST_F(HeadFrames, EditsOfAHead) {
  // First shown: warp and mask-warp names given by head number.
  EXPECT_EQ(preset_->Heads[1].WARP_Name, "Warp H1");
  // In these tests edge 1 is left, 3 top and 4 bottom. A call for the head's own warp carries edge
  // 0.
  EXPECT_EQ(preset_->Heads[1].SoftedgeMaskWarp_Name[1], "Mask H1_Left");
  EXPECT_EQ(preset_->Heads[2].SoftedgeMaskWarp_Name[4], "Mask H2_Bottom");
  EXPECT_EQ(Frame(1).ComboBox_Warp->currentText(), "Warp H1");
  // A right click on "BLACK (OFF)" darkens that head alone; again, it lights it and darkens the others.
  RightClick(Frame(1).Button_Black);
  EXPECT_FALSE(preset_->Heads[0].BlackHead);
  EXPECT_TRUE(preset_->Heads[1].BlackHead);
  EXPECT_FALSE(preset_->Heads[2].BlackHead);
  EXPECT_TRUE(Frame(1).Button_Black->isChecked());
  RightClick(Frame(1).Button_Black);
  EXPECT_TRUE(preset_->Heads[0].BlackHead);
  EXPECT_FALSE(preset_->Heads[1].BlackHead);
  EXPECT_TRUE(preset_->Heads[2].BlackHead);
  // The click landed on head 1's frame, so the other frames' buttons must follow the preset as
  // well.
  EXPECT_TRUE(Frame(2).Button_Black->isChecked());
  EXPECT_TRUE(list_->IsAnyHeadChanged());
  // Clears what the right clicks left behind, so that the changed flag checked below comes from
  // the position edit.
  list_->ClearHeadsChanged();
  // The manual position is the overlap plus the offset.
  THeadFrame& f = Frame(0);
  // The left edge's controls are enabled only when the head has a left soft edge, and a value
  // written straight into the preset reaches them only with the next ShowPreset.
  preset_->Heads[0].Resulting_SoftedgeArea_Left = true;
  list_->ShowPreset(&ref_);
  // The head frame stores text only from the edit that has the focus; without this line the 0.2
  // would be ignored.
  Focus(f.Edit_ManualPosition[1]);
  f.Edit_ManualPosition[1]->setText("0.2");
  EXPECT_NEAR(preset_->Heads[0].SoftedgeManualOffset_Left, -0.05, 1e-6);
  EXPECT_TRUE(f.IsChanged());
  DoubleClick(f.Edit_ManualPosition[1]);
  EXPECT_DOUBLE_EQ(preset_->Heads[0].SoftedgeManualOffset_Left, 0);
  // Double-clicking a zoom edit writes 0: the head's picture collapses.
  Focus(f.Edit_ZoomX);
  DoubleClick(f.Edit_ZoomX);
  EXPECT_EQ(f.Edit_ZoomX->text(), "0.00000");
  EXPECT_FLOAT_EQ(preset_->Heads[0].Offset_ViewZoomX, 0);
  // Text set while another control has the focus changes nothing.
  f.Edit_ZoomY->setText("3");
  EXPECT_FLOAT_EQ(preset_->Heads[0].Offset_ViewZoomY, 1);
  EXPECT_GT(signals_, 0);
}

TEST_F(HeadFrames, EnablingRules) {
  struct Case {
    uint8_t mode;
    // The inputs of a row. The loop writes all of them before each refill, so no row depends on
    // the one before.
    bool autoMasks, left, center, warp, leftMaskWarp;
    // The expected states. The warp button follows warp alone; the mask warp check needs warp and
    // the left edge, and its button also needs leftMaskWarp. In the last row warp and left are on
    // but leftMaskWarp is off, so the check is enabled and the button is not.
    bool viewPlane, drawChecks, leftEdits, centerSpin, leftMaskWarpCheck, leftMaskWarpEdit, warpEdit;
  } const cases[] = {
      {0, false, true, true, false, false, true, true, true, true, false, false, false},
      {1, true, false, false, true, true, false, false, false, false, false, false, true},
      {2, false, true, true, true, true, false, true, true, false, true, true, true},
      {0, false, true, false, true, false, true, true, true, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " warp " << c.warp);
    preset_->Mode = c.mode;
    preset_->Automatic_SoftedgeMaskCalculation = c.autoMasks;
    auto& h = preset_->Heads[0];
    h.Resulting_SoftedgeArea_Left = c.left;
    h.Resulting_SoftedgeArea_Center = c.center;
    h.WARP_Enabled = c.warp;
    h.SoftedgeMaskWarp_Enabled[1] = c.leftMaskWarp;
    list_->ShowPreset(&ref_);
    THeadFrame& f = Frame(0);
    // isEnabled is also false when a parent is disabled, so these checks see what the operator
    // would see, whichever widget was switched off.
    EXPECT_EQ(f.Panel_ViewPlane->isEnabled(), c.viewPlane);
    EXPECT_EQ(f.Panel_Zoom->isEnabled(), c.viewPlane);
    EXPECT_EQ(f.CheckBox_DrawMask[1]->isEnabled(), c.drawChecks);
    EXPECT_EQ(f.Edit_ManualPosition[1]->isEnabled(), c.leftEdits);
    EXPECT_EQ(f.Edit_MaskCorrection[1]->isEnabled(), c.leftEdits);
    EXPECT_EQ(f.ComboBox_Mask[1]->isEnabled(), c.leftEdits);
    EXPECT_EQ(f.Button_EditMask[1]->isEnabled(), c.leftEdits);
    // A center area is not enough: the third row has one, but in mode 2 the brightness stays
    // disabled.
    EXPECT_EQ(f.SpinEdit_CenterBrightness->isEnabled(), c.centerSpin);
    EXPECT_EQ(f.CheckBox_MaskWarp[1]->isEnabled(), c.leftMaskWarpCheck);
    EXPECT_EQ(f.ComboBox_MaskWarp[1]->isEnabled(), c.leftMaskWarpCheck);
    EXPECT_EQ(f.Button_EditMaskWarp[1]->isEnabled(), c.leftMaskWarpEdit);
    EXPECT_EQ(f.Button_EditWarp->isEnabled(), c.warpEdit);
  }
}

TEST_F(HeadFrames, EditButtonsOpenTheEditorsAndStoreTheEditedNames) {
  editors_.warps = &warps_;
  auto& h = preset_->Heads[2];
  h.Resulting_SoftedgeArea_Top = true;
  h.SoftedgeMask_Name[3] = "topmask";
  h.WARP_Enabled = true;
  h.SoftedgeMaskWarp_Enabled[3] = true;
  list_->ShowPreset(&ref_);
  THeadFrame& f = Frame(2);
  // click() does not move the focus, and the frame ignores an "Edit" button that lacks it, as the
  // end of this test shows.
  Focus(f.Button_EditMask[3]);
  f.Button_EditMask[3]->click();
  ASSERT_EQ(editors_.calls.size(), 1u);
  EXPECT_EQ(editors_.calls[0], "mask topmask edge 3 head 2");
  EXPECT_EQ(h.SoftedgeMask_Name[3], "edited");
  EXPECT_EQ(f.ComboBox_Mask[3]->currentText(), "edited");
  EXPECT_TRUE(f.IsChanged());

  // A name of its own for the head's warp, so that the mask warp step below can tell which warp
  // was marked as edited.
  editors_.renamed = "bent";
  Focus(f.Button_EditWarp);
  f.Button_EditWarp->click();
  ASSERT_EQ(editors_.calls.size(), 2u);
  EXPECT_EQ(editors_.calls[1], "warp Warp H2 edge 0 head 2");
  EXPECT_EQ(h.WARP_Name, "bent");

  // The mask warp's editor runs while the head's warp is the one edited; afterwards, also
  // after a failure, none is.
  editors_.renamed = "maskbent";
  Focus(f.Button_EditMaskWarp[3]);
  f.Button_EditMaskWarp[3]->click();
  ASSERT_EQ(editors_.calls.size(), 3u);
  EXPECT_EQ(editors_.calls[2], "warp Mask H2_Top edge 3 head 2");
  EXPECT_EQ(h.SoftedgeMaskWarp_Name[3], "maskbent");
  // The editor was handed "Mask H2_Top", yet the warp marked as edited is the head's own, renamed
  // to "bent" just before.
  EXPECT_EQ(editors_.editedWarpDuringCall, "bent");
  EXPECT_EQ(warps_.EditedWarpName(), "");
  editors_.thrown = true;
  // The successful edits above set the flag; cleared here, it shows whether the failing call sets
  // it again.
  f.ClearChanged();
  f.Button_EditMaskWarp[3]->click();
  // The fourth call is the one that threw. The button still had the focus from the step before.
  EXPECT_EQ(editors_.calls.size(), 4u);
  EXPECT_EQ(h.SoftedgeMaskWarp_Name[3], "maskbent");
  EXPECT_FALSE(f.IsChanged());
  EXPECT_EQ(warps_.EditedWarpName(), "");
  // Not focused: nothing opens.
  Focus(f.Edit_ZoomX);
  f.Button_EditWarp->click();
  EXPECT_EQ(editors_.calls.size(), 4u);
}

// A preset bound to no warp or mask manager has nothing an "Edit" could open: each says why.
TEST_F(HeadFrames, AnEditWithNothingToEditSaysWhy) {
  // Takes away the managers the fixture set. The edges and warps are enabled below so that the
  // buttons can be clicked and the refusal comes from the missing managers, not from a disabled
  // button.
  manager_.SetConfigurationManagers(nullptr, nullptr);
  auto& h = preset_->Heads[1];
  h.Resulting_SoftedgeArea_Left = true;
  h.WARP_Enabled = true;
  h.SoftedgeMaskWarp_Enabled[1] = true;
  list_->ShowPreset(&ref_);
  THeadFrame& f = Frame(1);
  for (QPushButton* b : {f.Button_EditMask[1], f.Button_EditWarp, f.Button_EditMaskWarp[1]}) {
    Focus(b);
    b->click();
  }
  EXPECT_TRUE(editors_.calls.empty());
  // One message for each button, in the order of the loop, as caption, bar and text. Heads are
  // counted from 0, as in the frame titles.
  EXPECT_EQ(dialogs_.messages,
            (std::vector<std::string>{
                "Edit|Cannot edit the Left mask of head 1: this preset is not bound to the output's mask manager.",
                "Edit|Cannot edit the warp of head 1: this preset is not bound to the output's warp manager.",
                "Edit|Cannot edit the Left mask warp of head 1: this preset is not bound to the output's warp manager."}));
  EXPECT_FALSE(f.IsChanged());
}

TEST_F(HeadFrames, TheListFollowsTheHeadCount) {
  const QSize panel1 = list_->Panel_Heads->size();
  const int height = Frame(0).height();
  THeadFrame* first = &Frame(0);
  // From the fixture's three heads down to 1, up to 100 and back to 3, so frames are both removed
  // and added.
  for (int count : {1, 100, 3}) {
    SCOPED_TRACE(count);
    preset_->SetHeadCount(count);
    list_->ShowPreset(&ref_);
    ASSERT_EQ(list_->Frames.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(Frame(static_cast<size_t>(i)).title(), QString("Head [%1]").arg(i));
      // Frames are stacked with a gap of one pixel: frame 2 starts at twice the height plus 2, and
      // three frames need three times the height plus 3.
      EXPECT_EQ(Frame(static_cast<size_t>(i)).y(), (height + 1) * i);
      // Kept frames are checked too: after a new head count each frame must point to the head the
      // preset now returns for its index.
      EXPECT_EQ(Frame(static_cast<size_t>(i)).Head(), preset_->GetHead(i));
    }
    EXPECT_EQ(list_->Panel_Heads->height(), (height + 1) * count);
    EXPECT_EQ(list_->Panel_Heads->width(), panel1.width());
    EXPECT_TRUE(list_->Panel_Heads->isVisible());
    EXPECT_EQ(&Frame(0), first) << "frames that stay are kept";
  }
  list_->PeriodicUpdate(2000);
  EXPECT_GE(Frame(0).minimumWidth(), TFrame_Multihead_HeadList_Editor::kMinFrameWidth);
}

}  // namespace
