// The set-parameters editor: its lists under the device's capabilities, the default
// buttons, the address rules through the dialog, the relative draw-order step, the mask
// stage switch, the used lists' capacity, the spins' partial texts, the object devices it
// refreshes, and one edit cycle as one undo step.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "LumaGRIDEditorTestSupport.h"

using namespace lumagrideditortest;

namespace {

using TDialog = TForm_LumaGRIDObjectSetParametersCommandEditor;
// Offsets count from the command's own address, so 0 already means its own device and "not
// connected" needs a value of its own.
constexpr int32_t kNone = LumaGRIDNotConnected;

class SetParametersEditorTest : public LumaGRIDEditorTest {
 protected:
  // The duration is 0, and the address matters more than the time: the offsets in Status() are
  // resolved against it, so an offset of 5 at address 10 means device 15.
  TLumaGRIDObjectSetParametersCommand* At(int32_t address, int64_t start = 0) {
    return Add<TLumaGRIDObjectSetParametersCommand>(address, start, 0);
  }
};

TEST_F(SetParametersEditorTest, OpensOnTheImagePageWithTheRenderersListsAndTheCommandsAddress) {
  auto* c = At(12);
  ASSERT_EQ(FindCommandEditor(c), LumaGRIDObjectSetParametersCommandEditor());
  TDialog* d = Open<TDialog>(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->PageControl_SetParametersStatus->count(), 11);
  EXPECT_EQ(d->PageControl_SetParametersStatus->tabText(d->PageControl_SetParametersStatus->currentIndex()),
            "Image-texture");
  // The two leading blanks belong to the text. They hold the place of the "! " that marks a row
  // the device does not support, so supported and missing rows stay aligned.
  EXPECT_EQ(d->ListBox_DepthFunction->item(4)->text(), "  LEQUAL");
  EXPECT_EQ(d->ListBox_BlendFuncDest->currentItem()->text(), "  ONE_MINUS_SRC_ALPHA");
  EXPECT_EQ(d->Image.ColorArg1->currentText(), "  TEXTURE");
  EXPECT_EQ(d->Mask.ColorArg2->currentText(), "  CURRENT");
  EXPECT_EQ(d->Image.AutoTexCoordGen->itemText(5), "  SPHEREMAP (no modifiers)");
  EXPECT_EQ(d->DrawingFillModeButtons->checkedId(), 2);
  EXPECT_EQ(d->DrawingFillModeButtons->button(2)->text(), "Solid (Standard)");
  // One row for each offset from -299 to 299: 299 + 1 + 299 = 599. Row 299 is offset 0, which the
  // next check finds selected as "0 = device[12]".
  EXPECT_EQ(d->Modifiers.Available->count(), 599);
  EXPECT_EQ(d->Modifiers.Available->currentItem()->text(), "0 = device[12]");
  EXPECT_EQ(d->Modifiers.Info->text(), "Used modifiers (Max. 10 items):");
  EXPECT_EQ(d->Lights.Info->text(), "Used Lights (Max. 8 items):");
  EXPECT_EQ(d->Label_ConnectToObjectInfo->text(), "= not connected");
  // Scene, render target and fog hold offset 0 in a new command, so each label resolves to 12 + 0.
  // Only the object connection starts unconnected, which is why its spin is disabled below.
  EXPECT_EQ(d->Label_ConnectToSceneInfo->text(), "= device[12] Self");
  EXPECT_EQ(d->Label_ConnectToRendertargetInfo->text(), "= device[12] Screen");
  EXPECT_EQ(d->Label_FogDeviceInfo->text(), "= device[12]");
  EXPECT_EQ(d->Image.CoordinateDeviceInfo->text(), "no device");
  EXPECT_FALSE(d->SpinEdit_ConnectToObject->isEnabled());
}

TEST_F(SetParametersEditorTest, OneTextureAndNoAnisotropyMarkTheMissingRows) {
  // The capabilities are replaced before the dialog opens, so the lists it fills on opening are
  // built from them.
  TKEL_DeviceParameterCaps caps;
  caps.MaxSimultaneousTextures = 1;
  caps.MaxAnisotropy = 1;
  // Only these two bits are cleared and the others stay. The MIN and MAG lists then mark their
  // ANISOTROPIC row, while LINEAR keeps its blanks.
  caps.TextureFilterCaps &= ~(0x400u | 0x04000000u);
  SetLumaGRIDEditorDeviceCaps(caps);
  TDialog* d = Open<TDialog>(At(4));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ComboBox_MaskNumber->itemText(0), "Mask 1");
  EXPECT_EQ(d->ComboBox_MaskNumber->itemText(1), "! Mask 2");
  // A missing filter is marked but not removed, so it keeps index 2 and the index can still serve
  // as the stored value.
  EXPECT_EQ(d->Image.FilterMIN->itemText(2), "! ANISOTROPIC");
  EXPECT_EQ(d->Image.FilterMAG->itemText(2), "! ANISOTROPIC");
  EXPECT_EQ(d->Image.FilterMIN->itemText(1), "  LINEAR");
  // The spins keep their fixed limits of 16 and 32 even though the device reports 1; the device's
  // own limit appears only in the tool tip.
  EXPECT_EQ(d->Mask.MaxAnisotropy->maximum(), 16);
  EXPECT_EQ(d->Image.MaxAnisotropy->maximum(), 32);
  EXPECT_TRUE(d->Image.MaxAnisotropy->toolTip().endsWith("maximum supported by current device = 1]"));
}

TEST_F(SetParametersEditorTest, TheDefaultButtonsSetTheDefaultObjectStatus) {
  auto* c = At(4);
  {
    // The store access ends with this block, so it is released before the dialog opens. The values
    // differ from the defaults, so a button that did nothing would fail its check below.
    TCommandStoreAccess access(&Store(), true);
    TKEL_SetParametersStatus& s = c->Status();
    s.ConnectedToObject = 3, s.ConnectedToScene = 2, s.Rendertarget_RelativeDevice = 5, s.Rendertarget_TextureLevel = 1;
    s.DrawOrder = 7, s.RotationOrder = 4, s.DepthTestEnabled = 0, s.ZBufferClearValue = 0.5f, s.DepthFunc = 3;
    s.AlphaTestEnabled = 0, s.AlphaFunc = 0, s.AutoAlphaTestEnabled = 0;
    s.BlendModeEnabled = 0, s.BlendSourceFunc = 0, s.BlendDestFunc = 0;
    s.TexFilterMIN[0] = 0, s.TexFilterMIP[0] = 0, s.MaxAnisotropy[0] = 4, s.TexAddressU[0] = 0;
    s.TexColorOp[0] = 0, s.TexColorArg2[0] = 8;
    // Index 0 of the texture arrays is the image stage and index 1 the first mask stage. Both
    // second arguments are changed, because their defaults differ: DIFFUSE for the image, CURRENT
    // for the mask.
    s.TexColorArg2[1] = 0;
  }
  TDialog* d = Open<TDialog>(c);
  ASSERT_NE(d, nullptr);
  for (QPushButton* b : {d->Button_ConnectToTrackDefaultValues, d->Button_Default_ConnectToScene,
                         d->Button_Default_RendertargetObject, d->Button_DrawOrderDefaultValue,
                         d->Button_RotationOrderDefaultValues, d->Button_DepthTestingDefaultValues,
                         d->Button_AlphaTestingDefaultValues, d->Button_BlendingDefaultValues, d->Image.FilterDefault,
                         d->Image.AddressingDefault, d->Image.OperationDefault, d->Mask.OperationDefault})
    b->click();
  // The dialog's own status is read, not the command's: nothing has been applied, so the buttons
  // can only have changed this one.
  const TKEL_SetParametersStatus& s = d->Status;
  EXPECT_EQ(s.ConnectedToObject, kNone);
  EXPECT_EQ(s.ConnectedToScene, 0);
  EXPECT_EQ(s.Rendertarget_RelativeDevice, 0);
  EXPECT_EQ(s.Rendertarget_TextureLevel, 0);
  EXPECT_EQ(s.DrawOrder, 0);
  EXPECT_EQ(d->ListBox_RotationOrder->currentItem()->text(), "Z Y X");
  EXPECT_TRUE(d->CheckBox_DepthTesting->isChecked());
  EXPECT_EQ(d->ListBox_DepthFunction->currentItem()->text(), "  ALWAYS");
  // The clear value goes from 0.5 back to 1 and is shown with three digits before the point and
  // seven after it.
  EXPECT_EQ(d->MouseUpDownEdit_ZBufferClearValue->text(), "001.0000000");
  EXPECT_TRUE(d->CheckBox_AlphaTesting->isChecked());
  EXPECT_TRUE(d->CheckBox_AutoAlphaTesting->isChecked());
  EXPECT_EQ(d->ListBox_AlphaFunction->currentItem()->text(), "  GREATER");
  EXPECT_TRUE(d->CheckBox_Blending->isChecked());
  EXPECT_EQ(d->ListBox_BlendFuncSource->currentItem()->text(), "  ONE");
  EXPECT_EQ(d->Image.FilterMIN->currentText(), "  LINEAR");
  EXPECT_EQ(s.TexFilterMIP[0], 0) << "the MIP filter is not reset";
  EXPECT_EQ(s.MaxAnisotropy[0], 1);
  EXPECT_EQ(d->Image.AddressU->currentText(), "  CLAMP");
  EXPECT_EQ(d->Image.ColorOp->currentText(), "  MODULATE");
  EXPECT_EQ(d->Image.ColorArg2->currentText(), "  DIFFUSE");
  EXPECT_EQ(d->Mask.ColorArg2->currentText(), "  CURRENT");
}

// Absolute keeps the device and recalculates the offset: 10 + 5 = 15, and from address 20 that is
// 15 - 20 = -5. Relative copies the offset 5 itself, which gives devices 15 and 25.
TEST_F(SetParametersEditorTest, FogAbsoluteAndRelativeCarryTheSameDeviceOrTheSameOffset) {
  auto* edited = At(10);
  auto* other = At(20);
  Select({edited, other});
  TDialog* d = Open<TDialog>(edited);
  ASSERT_NE(d, nullptr);
  d->SpinEdit_UsedFogDevice->setValue(5);
  d->CheckBox_Selected_Fog_Absolute->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(edited->Status().UsedFogDevice, 5);
  EXPECT_EQ(other->Status().UsedFogDevice, -5) << "both use device 15";
  // The two fog boxes exclude each other, so checking this one must clear the other; otherwise one
  // field would have two rules for the same pass.
  d->CheckBox_Selected_Fog_Relative->setChecked(true);
  EXPECT_FALSE(d->CheckBox_Selected_Fog_Absolute->isChecked());
  ASSERT_TRUE(Apply());
  EXPECT_EQ(other->Status().UsedFogDevice, 5) << "devices 15 and 25";
  // None carried absolutely stays none.
  d->CheckBox_Selected_ConnectedToTrack_Absolute->setChecked(true);
  {
    TCommandStoreAccess access(&Store(), true);
    // The other command gets a real connection so that there is something to overwrite. The "none"
    // of the edited command must be copied as it is; shifted by the address difference 10 - 20 it
    // would turn into an ordinary offset.
    other->Status().ConnectedToObject = 2;
  }
  ASSERT_TRUE(Apply());
  EXPECT_EQ(other->Status().ConnectedToObject, kNone);
}

TEST_F(SetParametersEditorTest, ARelativeDrawOrderStepReachesEverySelectedCommandOnce) {
  auto* edited = At(4);
  auto* other = At(7);
  {
    TCommandStoreAccess access(&Store(), true);
    edited->Status().DrawOrder = 3;
    other->Status().DrawOrder = 10;
  }
  Select({edited, other});
  TDialog* d = Open<TDialog>(edited);
  ASSERT_NE(d, nullptr);
  d->CheckBox_Selected_DrawOrder_Relative->setChecked(true);
  // Two steps before one Apply(): 3 to 4 to 5 makes a difference of 2, so the other command goes
  // from 10 to 12. It gets the sum once, not the new value 5.
  d->SpinEdit_DrawOrder->setValue(4);
  d->SpinEdit_DrawOrder->setValue(5);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(edited->Status().DrawOrder, 5);
  EXPECT_EQ(other->Status().DrawOrder, 12);
  // The difference is used up by the first Apply(). If it were kept, each further pass, and so
  // each automatic update, would move the other command by 2 again.
  EXPECT_FALSE(Apply()) << "a second apply adds nothing";
  EXPECT_EQ(other->Status().DrawOrder, 12);
}

TEST_F(SetParametersEditorTest, AnEmptiedDrawOrderSpinKeepsItsValueWhileUpdateRuns) {
  auto* c = At(4);
  {
    TCommandStoreAccess access(&Store(), true);
    c->Status().DrawOrder = 6;
  }
  TDialog* d = Open<TDialog>(c);
  ASSERT_NE(d, nullptr);
  d->CheckBox_AutoUpdate->setChecked(true);
  // setChecked() emits no clicked signal, so the click handler is called directly.
  d->CheckBox_AutoUpdateClick();
  // Text is put into the spin's inner line edit, because setValue() could not produce an
  // incomplete entry. Both an empty text and a lone minus sign occur while a user types a new
  // number.
  d->SpinEdit_DrawOrder->findChild<QLineEdit*>()->setText("");
  d->SpinEdit_DrawOrder->findChild<QLineEdit*>()->setText("-");
  Wait(TForm_CustomCommandEditor::kUpdateIntervalMs);
  // The interval has passed and the timer handler is called directly, so the update runs while the
  // spin still shows "-". Neither the dialog's status nor the command may take a 0 from it.
  d->Timer_UpdateValuesTimer(GetMasterTickMS());
  EXPECT_EQ(d->Status.DrawOrder, 6);
  EXPECT_EQ(c->Status().DrawOrder, 6);
}

TEST_F(SetParametersEditorTest, SwitchingTheMaskStageUnchecksItsSixBoxesAndShowsTheOtherStage) {
  auto* c = At(4);
  {
    TCommandStoreAccess access(&Store(), true);
    // Index 2 is the second mask stage. Its value 4 is what the address list must show as
    // "MIRRORonce" after the switch.
    c->Status().TexAddressU[2] = 4;
  }
  TDialog* d = Open<TDialog>(c);
  ASSERT_NE(d, nullptr);
  const std::vector<QCheckBox*> boxes = {d->Mask.SelectedCoordinatesRelative, d->Mask.SelectedCoordinatesAbsolute,
                                         d->Mask.SelectedOperation,           d->Mask.SelectedAutoTexCoordGen,
                                         d->Mask.SelectedFilter,              d->Mask.SelectedAddressing};
  for (QCheckBox* b : boxes) b->setChecked(true);
  // Unlike the fog boxes, these two do not clear each other.
  EXPECT_TRUE(d->Mask.SelectedCoordinatesRelative->isChecked() && d->Mask.SelectedCoordinatesAbsolute->isChecked())
      << "both coordinate boxes may be checked";
  d->ComboBox_MaskNumber->setCurrentIndex(1);
  // setCurrentIndex() does not emit activated, the signal of a user's choice, so the handler is
  // called directly. Combo index 1 becomes stage 2, since stage 0 is the image.
  d->ComboBox_MaskNumberChange();
  EXPECT_EQ(d->MaskStage, 2);
  // The boxes speak for the stage on show. Left checked, they would carry the new stage's values
  // to the other commands although the user chose them for the old one.
  for (QCheckBox* b : boxes) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
  EXPECT_EQ(d->Mask.AddressU->currentText(), "  MIRRORonce");
}

TEST_F(SetParametersEditorTest, OnlyTheShownMaskStageIsCarriedToTheOtherCommands) {
  auto* edited = At(4);
  auto* other = At(7);
  {
    TCommandStoreAccess access(&Store(), true);
    // One value per stage: 2 for the image, 0 for the first mask, 1 for the second. The other
    // command must receive the 0 but not the 1, so its own 2 remains in the last place.
    edited->Status().TexAddressU = {2, 0, 1};
  }
  Select({edited, other});
  TDialog* d = Open<TDialog>(edited);
  ASSERT_NE(d, nullptr);
  // The checks below rely on the dialog opening with the first mask stage.
  ASSERT_EQ(d->MaskStage, 1);
  d->Mask.SelectedAddressing->setChecked(true);
  d->Image.SelectedAddressing->setChecked(true);
  d->Image.AddressV->setCurrentIndex(4);
  // The handler gets the control that changed and takes its value into the section; it is called
  // by hand after the change made in code.
  d->UpdateImageSection(d->Image.AddressV);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(other->Status().TexAddressU[1], 0) << "the shown mask stage";
  EXPECT_EQ(other->Status().TexAddressU[2], 2) << "the hidden one stays";
  EXPECT_EQ(other->Status().TexAddressV[0], 4);
}

TEST_F(SetParametersEditorTest, TwelveModifiersStoreTenAndTheLightsRelativeBoxCarriesTheList) {
  auto* edited = At(4);
  auto* other = At(7);
  Select({edited, other});
  TDialog* d = Open<TDialog>(edited);
  ASSERT_NE(d, nullptr);
  d->PageControl_SetParametersStatus->setCurrentIndex(8);
  d->Modifiers.Available->setCurrentRow(300);  // offset 1
  // Each click also moves the selection on by one row, so the offsets 1 to 12 are added. The list
  // shows all twelve, but the status keeps the first ten, the last of them with offset 10.
  for (int i = 0; i < 12; ++i) d->Modifiers.UseSelected->click();
  EXPECT_EQ(d->Modifiers.Used->count(), 12);
  d->Lights.Available->setCurrentRow(297);  // offset -2
  d->Lights.UseSelected->click();
  d->Lights.UseSelected->click();
  d->Lights.Used->setCurrentRow(0);
  // The two clicks added -2 and -1. Moving the first entry down gives -1, -2, the order expected
  // in both the list and the other command.
  d->Lights.Down->click();
  EXPECT_EQ(d->Lights.Used->currentRow(), 0) << "the lights' selection stays at its index";
  // Relative copies the offsets unchanged: the edited command at 4 uses the lights 3 and 2, the
  // other at 7 uses 6 and 5.
  d->Lights.Relative->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(edited->Status().UsedModifiers.Count, 10);
  EXPECT_EQ(edited->Status().UsedModifiers.Items[9].RelativeAddress, 10);
  EXPECT_EQ(other->Status().UsedModifiers.Count, 0) << "no modifier box checked";
  ASSERT_EQ(other->Status().Lights.Count, 2);
  EXPECT_EQ(other->Status().Lights.Items[0].RelativeAddress, -1);
  EXPECT_EQ(other->Status().Lights.Items[1].RelativeAddress, -2);
}

TEST_F(SetParametersEditorTest, OnlyTheDevicesOfChangedCommandsAreRefreshed) {
  auto* edited = At(4);
  auto* unchanged = At(7);
  Select({edited, unchanged});
  TDialog* d = Open<TDialog>(edited);
  ASSERT_NE(d, nullptr);
  TLumaGRID_ObjectDevice* changedDevice = manager_->GetObjectDevice(4);
  TLumaGRID_ObjectDevice* otherDevice = manager_->GetObjectDevice(7);
  for (TLumaGRID_ObjectDevice* device : {changedDevice, otherDevice}) {
    // The flags are cleared after opening, so whatever is set later comes from this Apply().
    device->SetParametersRefresh = false;
    device->GeometryRefresh = false;
  }
  // No carry box is checked, so only the edited command changes. The other one is selected too,
  // but its device must not be refreshed for nothing.
  d->SpinEdit_ConnectToScene->setValue(2);
  ASSERT_TRUE(Apply());
  EXPECT_TRUE(changedDevice->SetParametersRefresh.load());
  EXPECT_TRUE(changedDevice->GeometryRefresh.load());
  EXPECT_FALSE(otherDevice->SetParametersRefresh.load());
  EXPECT_FALSE(otherDevice->GeometryRefresh.load());
}

TEST_F(SetParametersEditorTest, OneChangedFieldAndOkIsOneUndoStepAndUndoRestoresTheSection) {
  auto* c = At(4);
  // The whole section is compared as text, so a change to any stored field shows up, not only to
  // the one edited here.
  const std::string before = SectionText(c);
  const int32_t steps = UndoCount();
  ASSERT_NE(Open<TDialog>(c), nullptr);
  // Closing with OK and no change must add no undo step and leave the section as it was.
  Ok();
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_EQ(SectionText(c), before);
  TDialog* d = Open<TDialog>(c);
  ASSERT_NE(d, nullptr);
  d->Image.AddressU->setCurrentIndex(0);
  d->UpdateImageSection(d->Image.AddressU);
  Ok();
  EXPECT_EQ(c->Status().TexAddressU[0], 0);
  EXPECT_EQ(UndoCount(), steps + 2);
  Undo();
  // The command is looked up by its address again, so the check does not depend on the old pointer
  // still being valid after the undo.
  auto* restored = Find<TLumaGRIDObjectSetParametersCommand>(4);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(SectionText(restored), before);
}

}  // namespace
