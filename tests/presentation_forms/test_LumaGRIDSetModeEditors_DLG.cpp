// The fog, light and modifier editors: their lists, the fog and light devices evaluating
// again after a change of their address, the light's connection carried as an offset or as
// the same object (none stays none), and the modifier's picture reloaded after the pass,
// skipped when the scene stays held for 10 s of the master tick.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <atomic>
#include <thread>

#include "LumaGRIDEditorTestSupport.h"

using namespace lumagrideditortest;

namespace {

using TFogDialog = TForm_LumaGRIDFogSetModeCommandEditor;
using TLightDialog = TForm_LumaGRIDLightSetModeCommandEditor;
using TModifierDialog = TForm_LumaGRIDModifierLoadObjectCommandEditor;
constexpr int32_t kNoLight = LumaGRIDNotConnected;

class SetModeEditorsTest : public LumaGRIDEditorTest {};

TEST_F(SetModeEditorsTest, FogTypeAndRangeFogAndTheDeviceEvaluatingOnceMore) {
  auto* edited = Add<TLumaGRIDFogSetParametersCommand>(4, 0, 0);
  // Both commands have address 4 and therefore share one fog device; they differ only in their
  // start time.
  auto* sameAddress = Add<TLumaGRIDFogSetParametersCommand>(4, 2 * kSecond, 0);
  Select({edited, sameAddress});
  TFogDialog* d = Open<TFogDialog>(edited);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle().left(5), "Edit ");
  EXPECT_EQ(d->PageControl_Editor->tabText(d->PageControl_Editor->currentIndex()), "Fog parameters");
  ASSERT_EQ(d->ListBox_FogType->count(), 4);
  EXPECT_EQ(d->ListBox_FogType->item(1)->text(), "Exponetial-fog");
  EXPECT_TRUE(d->GroupBox_RangeFog->toolTip().contains("an abject (vertex)"));
  TLumaGRID_FogDevice* device = manager_->GetFogDevice(4);
  // The edited command changes, the other of its address does not: the flag stays set.
  d->ListBox_FogType->setCurrentRow(1);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(edited->FogType(), 1);
  EXPECT_NE(sameAddress->FogType(), 1) << "its box not checked";
  // The flag belongs to the device, not to the command. If each command simply wrote its own
  // result, the unchanged second one would clear what the first had set, and the new fog type
  // would not be evaluated.
  EXPECT_TRUE(device->ForceEvaluate.load());
  EXPECT_FALSE(Apply());
  EXPECT_FALSE(device->ForceEvaluate.load()) << "no change: cleared";
  d->CheckBox_RangeFog->setChecked(true);
  // The first box is the value, this one the permission to carry it. The fog type above had no
  // such permission and stayed with the edited command.
  d->CheckBox_Selected_RangeFog->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_TRUE(sameAddress->RangeFog());
}

TEST_F(SetModeEditorsTest, TheLightsConnectionCarriesAsOffsetOrObjectAndNoneStaysNone) {
  auto* edited = Add<TLumaGRIDLightSetParametersCommand>(10, 0, 0);
  auto* other = Add<TLumaGRIDLightSetParametersCommand>(20, 0, 0);
  {
    TCommandStoreAccess access(&Store(), true);
    // The edited light at 10 is connected to object 10 + 2 = 12, the other at 20 to 20 + 3 = 23.
    // Carried absolutely, both must end at object 12, so the other's offset becomes 12 - 20 = -8.
    edited->SetConnectedToObject(2);
    other->SetConnectedToObject(3);
  }
  Select({edited, other});
  TLightDialog* d = Open<TLightDialog>(edited);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ListBox_LightType->item(2)->text(), "Directional-light");
  EXPECT_EQ(d->Label_LightConnectionInfo->text(), "= device[12]");
  EXPECT_TRUE(d->CheckBox_LightConnected->isChecked());
  d->CheckBox_Selected_ConnectedToObject_Absolute->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(other->ConnectedToObject(), -8) << "the same object 12";
  EXPECT_TRUE(manager_->GetLightDevice(20)->ForceEvaluate.load());
  // Not connected, carried absolutely.
  d->CheckBox_LightConnected->click();
  EXPECT_EQ(d->Label_LightConnectionInfo->text(), " not connected");
  // The disabled spin shows 0, but 0 would mean the light's own address. What is stored must
  // therefore be the "none" value and not the number in the spin.
  EXPECT_EQ(d->SpinEdit_ConnectedToObject->value(), 0);
  EXPECT_FALSE(d->SpinEdit_ConnectedToObject->isEnabled());
  ASSERT_TRUE(Apply());
  EXPECT_EQ(edited->ConnectedToObject(), kNoLight);
  // "None" is copied without the address shift, although the absolute box is still checked.
  EXPECT_EQ(other->ConnectedToObject(), kNoLight);
  d->CheckBox_LightConnected->click();
  // Connected again with offset -4, the edited light uses object 6. The relative box carries the
  // same offset, so the other light uses object 16.
  d->SpinEdit_ConnectedToObject->setValue(-4);
  d->CheckBox_Selected_ConnectedToObject_Relative->click();
  EXPECT_FALSE(d->CheckBox_Selected_ConnectedToObject_Absolute->isChecked());
  ASSERT_TRUE(Apply());
  EXPECT_EQ(other->ConnectedToObject(), -4);
}

class ModifierEditorTest : public SetModeEditorsTest {
 protected:
  TLumaGRIDModifierLoadObjectCommand* Modifier(int32_t address) {
    return Add<TLumaGRIDModifierLoadObjectCommand>(address, 0, 4 * kSecond);
  }
};

TEST_F(ModifierEditorTest, ItsListsTargetSourceAndAddressingAndTheImageNameCompareExactly) {
  auto* c = Modifier(4);
  TModifierDialog* d = Open<TModifierDialog>(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle().left(5), "Edit ");
  EXPECT_EQ(d->PageControl_Editor->currentWidget(), d->TabSheet_ModifierParameters);
  EXPECT_EQ(d->ComboBox_ModifierImage_Target->count(), 16);
  EXPECT_EQ(d->ComboBox_ModifierImage_SourceData->count(), 24);
  EXPECT_EQ(d->ComboBox_ModifierImage_SourceData->itemText(23), "Manipulation: XYZ-Quader-Explosion");
  ASSERT_EQ(d->ComboBox_ModifierImageAddressingY->count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(d->ComboBox_ModifierImageAddressingY->itemText(i), d->ComboBox_ModifierImageAddressingX->itemText(i));
  d->ComboBox_ModifierImage_Target->setCurrentIndex(6);
  d->ComboBox_ModifierImageAddressingY->setCurrentIndex(2);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c->ModifierTarget(), 6);
  // Index 1 is the Y direction, and the stored value is the row of its list.
  EXPECT_EQ(c->GetAddressing(1), 2);
  // A refused name restores the edit.
  d->Edit_ModifierImagefile->setText("/no/such/picture.png");
  // setText() does not emit editingFinished and moves no focus, so the exit handler that checks
  // the name is called directly.
  d->Edit_ModifierImagefileExit();
  EXPECT_EQ(d->Edit_ModifierImagefile->text(), "");
}

TEST_F(ModifierEditorTest, AChangeReloadsThePictureAfterThePassAndAHeldSceneSkipsItAfterTenSeconds) {
  auto* c = Modifier(7);
  TModifierDialog* d = Open<TModifierDialog>(c);
  ASSERT_NE(d, nullptr);
  TLumaGRID_ModifierDevice* device = manager_->GetModifierDevice(7);
  // The state is remembered because a pass may switch the device while it works; afterwards,
  // reloaded or skipped, it must be as before.
  const bool enabled = device->Enabled();
  device->ForceEvaluate = false;
  device->ReloadRequested = false;
  d->ComboBox_ModifierImage_SourceData->setCurrentIndex(3);
  ASSERT_TRUE(Apply());
  EXPECT_TRUE(device->ForceEvaluate.load());
  EXPECT_TRUE(device->ReloadRequested.load());
  // The object device of the same address is refreshed as well, since the modifier changes its
  // geometry.
  EXPECT_TRUE(manager_->GetObjectDevice(7)->GeometryRefresh.load());
  EXPECT_EQ(device->Enabled(), enabled) << "its state back";

  // The scene held by another thread: the reload waits 10 s of the master tick, then skips.
  device->ForceEvaluate = false;
  device->ReloadRequested = false;
  // "held" tells this thread that the scene is taken, "done" lets the holder give it back. Without
  // the first, Apply() could get the scene before the holder and reload normally.
  std::atomic<bool> held{false}, done{false};
  // Apply() blocks this thread while it waits, so the scene must be held by another one, which
  // also locks and unlocks it itself. Each round waits 500 ms, so the 10 s pass in about 20
  // rounds.
  std::thread holder([&] {
    manager_->Renderer().LockScene(0);
    held = true;
    while (!done) {
      Wait(500);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    manager_->Renderer().UnlockScene();
  });
  while (!held) std::this_thread::yield();
  const uint32_t before = GetMasterTickMS();
  d->ComboBox_ModifierImage_SourceData->setCurrentIndex(4);
  // The results are only stored here and checked after join(), when the holder has released the
  // scene.
  const bool changed = Apply();
  // The unsigned difference stays right when the tick wraps: from 4294967290 to 9994 it is still
  // 10000.
  const uint32_t waited = GetMasterTickMS() - before;
  done = true;
  holder.join();
  EXPECT_TRUE(changed);
  EXPECT_EQ(c->ModifierSource(), 4) << "changed all the same";
  EXPECT_GE(waited, TLumaGRIDModifierLoadObjectCommandEditor::kSceneWaitMs);
  // Only the reload is dropped. The command keeps its new source 4, so data and picture may differ
  // until a later reload.
  EXPECT_FALSE(device->ReloadRequested.load()) << "skipped";
  EXPECT_EQ(device->Enabled(), enabled);
}

class ModifierPictureTest : public ModifierEditorTest {
 protected:
  // The picture manager and its factory are set up before the base fixture, so they exist for
  // every command that loads a picture. Teardown runs in the opposite order.
  void SetUp() override {
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    ModifierEditorTest::SetUp();
  }
  void TearDown() override {
    ModifierEditorTest::TearDown();  // the commands let their pictures go first
    GlobalImageDateiManager.reset();
  }
};

TEST_F(ModifierPictureTest, ANameInOtherCaseCountsAsAChangeButKeepsTheLoadedFile) {
  const std::filesystem::path picture = std::filesystem::temp_directory_path() / "Editor_Modifier.png";
  // A real file is written because the command loads the picture as soon as the name is set.
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(0xFF808080);
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
  auto* c = Modifier(4);
  {
    TCommandStoreAccess access(&Store(), true);
    c->SetModifierImage(picture.string());
  }
  // The name is read back from the command, since this is the form the dialog shows and the last
  // check compares with.
  const std::string loaded = c->ModifierImage();
  TModifierDialog* d = Open<TModifierDialog>(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Edit_ModifierImagefile->text().toStdString(), loaded);
  // The field is set directly, past the edit's exit handler, which would refuse the name where the
  // file system distinguishes case.
  d->ImageFileName = (picture.parent_path() / "EDITOR_MODIFIER.PNG").string();
  // Apply() reports a change because the names differ as text, yet the command goes on naming the
  // file it has loaded.
  EXPECT_TRUE(Apply()) << "an exact comparison: the case counts";
  EXPECT_EQ(c->ModifierImage(), loaded) << "the loaded file stays";
  std::filesystem::remove(picture);
}

}  // namespace
