// The soft-edge mask editor as the operator reaches it: Screen > "Manage presets..." opens
// the global settings dialog on its multi-head page; on the "Heads" tab a head's mask "Edit"
// opens the program's mask editor on the output's own mask, whose edit lands in the mask
// file and in the preset the output draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <filesystem>
#include <functional>

#include "foundation/Globale_Definitionen.h"
#include "output/OutputFileNames.h"
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"
#include "output/forms/KEL_Warp_Editor_Dialog.h"
#include "output/forms/OutputSettingsFrames_Install.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "presentation/LumaGRID_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "support/GlobalSettingsDialogTest.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRight = 2;

void KeyClick(QWidget* w, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// A left click as the pointer gives it: the press focuses a control that takes clicks
// (a sent event is not spontaneous, so Qt would not).
void MouseClick(QWidget* w, QPoint at = {}) {
  if (at.isNull()) at = w->rect().center();
  if (w->focusPolicy() & Qt::ClickFocus) w->setFocus(Qt::MouseFocusReason);
  const QPointF global = w->mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class MaskEditorFromSettings : public TGlobalSettingsDialogTest {
 protected:
  void SetUp() override {
    TGlobalSettingsDialogTest::SetUp();
    fs::create_directories(MultiheadPresetsPath);
    // The program's editor dialogs, as its units install them.
    InitUnit_KEL_Warp_Editor_Dialog();
    InitUnit_KEL_SoftedgeMask_Editor_Dialog();
    InstallOutputSettingsFrames();
    TEngineOutputManagers managers;
    output_ = &lumaGRID_.AddTo(managers);
    StartEngine(std::move(managers));
  }
  void TearDown() override {
    EndEngine();
    UninstallOutputSettingsFrames();
    FinalizeUnit_KEL_SoftedgeMask_Editor_Dialog();
    FinalizeUnit_KEL_Warp_Editor_Dialog();
    TGlobalSettingsDialogTest::TearDown();
  }

  // The dialog on its multi-head page with the named preset chosen by keys and the "Heads"
  // tab clicked; `act` gets head 0's frame, then the dialog is cancelled.
  void OnHeadsOf(const QString& presetName, const std::function<void(TFrame_Multihead_HeadPreset_Editor&)>& act) {
    bool reached = false;
    Run("TabSheet_LumaGRIDSettings", "TabSheet_Multihead", [&](TForm_GlobalSettingsDLG& form) {
      QApplication::setActiveWindow(&form);  // as a window manager does; offscreen has none
      QComboBox* selector = form.ComboBox_Multihead_PresetSelector;
      selector->setFocus();
      KeyClick(selector, Qt::Key_Home);
      for (int i = 0; i < selector->count() && selector->currentText() != presetName; ++i)
        KeyClick(selector, Qt::Key_Down);
      EXPECT_EQ(selector->currentText(), presetName);
      QTabBar* tabs = form.PageControl_Multihead->tabBar();
      MouseClick(tabs, tabs->tabRect(1).center());
      auto* heads = dynamic_cast<TFrame_Multihead_HeadList_Editor*>(form.Frame_Multihead_HeadList_Editor);
      if (heads && !heads->Frames.empty()) {
        reached = true;
        act(*heads->Frames.front());
      }
    });
    EXPECT_TRUE(reached);
  }
  static void Click(QWidget* w) {
    ASSERT_TRUE(w->isEnabled());
    MouseClick(w);
  }

  TLumaGRIDManager* output_ = nullptr;
};

TEST_F(MaskEditorFromSettings, EditOpensTheMaskEditorOnTheOutputsMaskAndItsEditIsSaved) {
  ASSERT_NE(SoftedgeMaskEditorDialog(), nullptr);
  bool opened = false;
  std::string editedName;
  SoftedgeMaskEditorDialog()->OnShown = [&](TForm_KEL_SoftedgeMask_Editor& editor) {
    opened = true;
    QApplication::setActiveWindow(&editor);
    TFrame_KEL_SoftedgeMaskEditor& f = *editor.Frame;
    editedName = f.Configuration ? f.Configuration->GetName() : "";
    // "Mask type:" to "Progressive" by keys, then "Exit".
    f.ComboBox_MaskType->setFocus();
    KeyClick(f.ComboBox_MaskType, Qt::Key_End);
    MouseClick(f.Button_Exit);
  };
  OnHeadsOf("MOX 2-heads: Softedge 16:9", [&](TFrame_Multihead_HeadPreset_Editor& head) {
    ASSERT_TRUE(head.CheckBox_DrawMask[kRight]->isChecked()) << "the right edge is blended";
    Click(head.Button_EditMask[kRight]);
  });
  SoftedgeMaskEditorDialog()->OnShown = nullptr;
  ASSERT_TRUE(opened) << "the mask editor did not open";
  EXPECT_EQ(editedName, "Default");
  EXPECT_TRUE(dialogs_.messages.empty());
  // The edit is in the mask file, and the output draws the head with that mask.
  const fs::path file = SoftedgeMaskPresetsPath / ("Default" + std::string(kSoftedgeMaskFileExt));
  EXPECT_NE(ReadAll(file).find("Meshtype=2\r\n"), std::string::npos) << ReadAll(file);
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = output_->Renderer().FPresetManager;
  TKEL_SoftedgeMaskConfiguration* drawn = presets.EffectivePreset().GetHeadSoftedgeMask(0, kRight);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->Meshtype, 2);
}

// A preset deleted while it is the selected one leaves nothing to edit: its heads go from
// the page with it.
TEST_F(MaskEditorFromSettings, DeletingTheSelectedPresetTakesItsHeadsFromThePage) {
  const fs::path file = MultiheadPresetsPath / ("Night heads" + std::string(kMultiHeadPresetExt));
  {
    TKEL_MultiAdapterPresentationConfiguration_Preset night;
    night.SetName("Night heads");
    night.SetHeadCount(3);
    ASSERT_TRUE(night.SaveToFile(file));
  }
  dialogs_.messageAnswer = IDYES;
  OnHeadsOf("Night heads", [&](TFrame_Multihead_HeadPreset_Editor&) {
    TForm_GlobalSettingsDLG& form = *launcher_->Form();
    auto* heads = dynamic_cast<TFrame_Multihead_HeadList_Editor*>(form.Frame_Multihead_HeadList_Editor);
    ASSERT_NE(heads, nullptr);
    EXPECT_EQ(heads->Frames.size(), 3u);
    Click(form.Button_MultiheadPreset_Delete);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(form.ComboBox_Multihead_PresetSelector->currentIndex(), -1);
    EXPECT_TRUE(heads->Frames.empty()) << "the deleted preset's heads are still shown";
  });
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_EQ(dialogs_.messages.back(), "Confirm delete...|Really delete preset: Night heads ?");
}

}  // namespace
