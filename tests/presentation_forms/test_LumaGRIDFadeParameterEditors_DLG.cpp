// The fade-parameters and shader fade-all editors: colours in steps of 1/255, the texture
// stages (a bad text keeps only its own value), the groups each box carries, the alpha
// reference as an integer, and the effect's descriptions and presets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <bit>
#include <fstream>

#include "LumaGRIDEditorTestSupport.h"
#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "ui/KEL_Components.h"

using namespace lumagrideditortest;

namespace {

using TFadeParametersDialog = TForm_LumaGRIDObjectFadeParametersCommandEditor;
using TShaderDialog = TForm_LumaGRIDShaderFadeAllParametersCommandEditor;

// Collects the program's log lines for the length of a test, so that a text that is not a number
// can be checked by its logged conversion error as well as by the value kept.
class FadeParameterEditorsTest : public LumaGRIDEditorTest {
 protected:
  void SetUp() override {
    LumaGRIDEditorTest::SetUp();
    // The sink captures this, so it must not outlive the fixture. The previous one is remembered
    // here and put back in TearDown before the base is torn down.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { log_.push_back(line); });
  }
  void TearDown() override {
    SetLogLineSink(previousSink_);
    LumaGRIDEditorTest::TearDown();
  }
  // Adds 1 for each line that contains the message, however often it occurs in that line. The log
  // is not emptied during a test, so the count covers everything since SetUp.
  int ConversionErrors() const {
    int n = 0;
    for (const std::string& line : log_) n += line.find("EConvertError exception ('") != std::string::npos;
    return n;
  }
  std::vector<std::string> log_;
  TLogLineSink previousSink_;
};

TEST_F(FadeParameterEditorsTest, TypedColoursAreHeldInStepsOf255th) {
  auto* c = Add<TLumaGRIDObjectFadeParametersCommand>(4, 0, kSecond);
  ASSERT_EQ(FindCommandEditor(c), LumaGRIDObjectFadeParametersCommandEditor());
  auto* d = Open<TFadeParametersDialog>(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Diffuse.Edits[0]->text(), "1.000");
  EXPECT_EQ(d->Emissive.Edits[3]->text(), "1.000");
  struct TCase {
    const char* Text;
    float Stored;
  };
  // Each text is limited to 0..1 and rounded to a whole step: 0.5 * 255 = 127.5 gives 128, and
  // 0.123 * 255 = 31.4 gives 31. "abc" follows "-2", so the 0 expected for it is the value already
  // held.
  for (const TCase& t : {TCase{"0.5", 128 / 255.0f}, TCase{"7", 1.0f}, TCase{"-2", 0.0f}, TCase{"abc", 0.0f},
                         TCase{"0.123", 31 / 255.0f}}) {
    d->Specular.Edits[1]->SetText(t.Text);
    // Four values per colour: Diffuse starts at Values[0] and Specular at Values[8], so its green,
    // Edits[1], is Values[9].
    EXPECT_FLOAT_EQ(d->Values[9], t.Stored) << t.Text;
  }
  EXPECT_EQ(d->Specular.Swatch->GetColor().green(), 31);
  // Stands in for the modal colour dialog, and returning true means the colour was accepted. Blue
  // 51 is 51 / 255 = 0.2, the "0.200" expected in the third field.
  SetLumaGRIDColorChooser([](QWidget*, QColor& color) {
    color = QColor(255, 0, 51);
    return true;
  });
  d->ColorDialogClick(d->Diffuse);
  EXPECT_EQ(d->Diffuse.Edits[2]->text(), "0.200");
  EXPECT_FLOAT_EQ(d->Values[2], 51 / 255.0f);
  EXPECT_FLOAT_EQ(d->Values[3], 1.0f) << "alpha untouched";
  d->Diffuse.Default->click();
  EXPECT_FLOAT_EQ(d->Values[2], 1.0f);
}

TEST_F(FadeParameterEditorsTest, OneBadStageTextKeepsOnlyItsOwnValueAndIsLogged) {
  auto* c = Add<TLumaGRIDObjectFadeParametersCommand>(4, 0, kSecond);
  TKEL_DeviceParameterCaps caps;
  caps.MaxSimultaneousTextures = 1;
  // The limit is set before the dialog opens. With one texture at a time, stage 2 gets the "! "
  // mark in the list.
  SetLumaGRIDEditorDeviceCaps(caps);
  auto* d = Open<TFadeParametersDialog>(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ComboBox_TexStageNr->itemText(2), "! Mask 2");
  d->ComboBox_TexStageNr->setCurrentIndex(2);
  d->ComboBox_TexStageNrChange();
  EXPECT_EQ(d->TexStage, 2) << "the marked stage is still edited";
  d->StageEdits[0]->setFocus();
  d->StageEdits[1]->setText("2.5");  // environment matrix 00
  d->StageEdits[0]->setText("x");    // LOD bias: no number
  d->StageEdits[2]->setText("0.75");
  // Reads all the fields of the stage in one go. The bad text stands in the first field, so the
  // two values after it show that reading goes on past the error.
  d->TextureStageSettings_Change();
  // Each setting holds one value per stage, three in a row: from 17, 20 and 23. For stage 2 these
  // are Values[19], [22] and [25].
  EXPECT_FLOAT_EQ(d->Values[17 + 2], 0.0f);
  EXPECT_FLOAT_EQ(d->Values[20 + 2], 2.5f);
  EXPECT_FLOAT_EQ(d->Values[23 + 2], 0.75f) << "read after the bad one";
  EXPECT_GE(ConversionErrors(), 1);
  d->StageDefaultButtons[1]->click();
  EXPECT_FLOAT_EQ(d->Values[20 + 2], 1.0f);
}

TEST_F(FadeParameterEditorsTest, TheBumpBoxCarriesAllStagesAndTheAlphaReferenceIsAnInteger) {
  auto* edited = Add<TLumaGRIDObjectFadeParametersCommand>(4, 0, kSecond);
  auto* other = Add<TLumaGRIDObjectFadeParametersCommand>(7, 0, kSecond);
  Select({edited, other});
  auto* d = Open<TFadeParametersDialog>(edited);
  ASSERT_NE(d, nullptr);
  // Values 20 to 37 are six settings of three stages each. Every one gets a different number, 20.5
  // up to 37.5, so a value carried to the wrong place would show.
  for (int i = 20; i < 38; ++i) d->Values[size_t(i)] = 0.5f + i;
  d->Values[0] = 0.25f;
  d->CheckBox_Selected_Bumpmapping->setChecked(true);
  d->SpinEdit_AlphaReferenceValue->setValue(255);
  ASSERT_TRUE(Apply());
  for (int i = 20; i < 38; ++i) EXPECT_FLOAT_EQ(other->GetValue(i), 0.5f + i) << i;
  EXPECT_FLOAT_EQ(other->GetValue(0), 1.0f) << "its box not checked";
  // Read raw because the reference is stored as the integer 255 and not as the bits of the float
  // 255.0.
  EXPECT_EQ(edited->GetValueRaw(13), 255u);
  EXPECT_FLOAT_EQ(edited->GetValue(0), 0.25f);
}

TEST_F(FadeParameterEditorsTest, OneChangedFieldAndOkIsOneUndoStepAndUndoRestoresTheSection) {
  auto* c = Add<TLumaGRIDObjectFadeParametersCommand>(4, 0, kSecond);
  const std::string before = SectionText(c);
  const int32_t steps = UndoCount();
  ASSERT_NE(Open<TFadeParametersDialog>(c), nullptr);
  // Opened once without an edit to have a baseline: closing with OK must leave the undo count
  // where it was.
  Ok();
  EXPECT_EQ(UndoCount(), steps) << "OK without a change records nothing";
  auto* d = Open<TFadeParametersDialog>(c);
  ASSERT_NE(d, nullptr);
  d->CenterEdits[1]->SetText("2.5");
  Ok();
  EXPECT_FLOAT_EQ(c->GetValue(15), 2.5f);
  // The count rises by two for this one edit, yet the single Undo below brings the whole section
  // back.
  EXPECT_EQ(UndoCount(), steps + 2);
  Undo();
  // Looked up again by its address, and c is not used after the undo.
  auto* restored = Find<TLumaGRIDObjectFadeParametersCommand>(4);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(SectionText(restored), before);
}

class ShaderFadeAllEditorTest : public FadeParameterEditorsTest {
 protected:
  // A fade-all command on an object whose load command renders with the effect.
  TLumaGRIDShaderFadeAllValuesCommand* OnShadedObject(const std::string& effect, const std::string& technique) {
    // The load command covers 0 to 10 s at address 4, so the fade added at 4 s falls within it and
    // finds the effect through it.
    auto* load = AddObject(4, 0, 10 * kSecond);
    {
      // Changes to a stored command are made under write access. The inner braces end that access
      // before Add runs.
      TCommandStoreAccess access(&Store(), true);
      load->SetShaderRendering(true);
      load->SetShaderFile(effect);
      load->SetShaderTechniqueToUse(technique);
    }
    return Add<TLumaGRIDShaderFadeAllValuesCommand>(4, 4 * kSecond, kSecond);
  }
  static std::string TestEffect() {
    return (std::filesystem::path(ORVEL_FIXTURES_DIR) / "effects" / "TestEffect.fx").string();
  }
};

TEST_F(ShaderFadeAllEditorTest, TheEffectsDescriptionsAndPresetsAreShownAndAPresetSetsItsVariables) {
  auto* c = OnShadedObject(TestEffect(), "ThreePasses");
  ASSERT_EQ(FindCommandEditor(c), LumaGRIDShaderFadeAllParametersCommandEditor());
  auto* d = Open<TShaderDialog>(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ParameterInfos[2]->text(), "Brightness of the third pass");
  // The first 30 descriptions belong to the single variables and the colours follow, so 31 is
  // colour 1.
  EXPECT_EQ(d->ParameterInfos[31]->text(), "Tint colour");
  EXPECT_EQ(d->ParameterInfos[3]->text(), "");
  EXPECT_EQ(d->VariableEdits[0]->text(), "000.0000000");
  ASSERT_EQ(d->ComboBox_ShaderValuePresets->count(), 1);
  EXPECT_EQ(d->ComboBox_ShaderValuePresets->itemText(0), "Warm");
  d->ComboBox_ShaderValuePresets->setCurrentIndex(0);
  d->ComboBox_ShaderValuePresetsSelect();
  EXPECT_FLOAT_EQ(d->Values[2], 0.25f);
  // Colours start at Values[30] with four components each: 30 + 4 * 1 + 1 = 35 is the green of
  // colour 1, shown in ColorEdits[1][1].
  EXPECT_FLOAT_EQ(d->Values[35], 0.8f);
  EXPECT_EQ(d->ColorEdits[1][1]->text(), "0.800");
  EXPECT_EQ(d->ColorEdits[1][2]->text(), "0.600");
  EXPECT_FLOAT_EQ(d->Values[4], 0.0f) << "not named: kept";
}

TEST_F(ShaderFadeAllEditorTest, APresetNameInOtherCaseStillSetsItsVariable) {
  const std::filesystem::path effect = std::filesystem::temp_directory_path() / "Editor_Presets.fx";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // dialog reads it. The upper-case name must still find colour 2, and "other", which names no
  // variable, is passed over.
  std::ofstream(effect) << "technique Main\n{\n  // MOX-ValuepresetName: Red\n"
                           "  // MOX-Valuepreset: COLORSHADERVAR[2] 1 0 0 1\n  // MOX-Valuepreset: other 5\n}\n";
  auto* d = Open<TShaderDialog>(OnShadedObject(effect.string(), "Main"));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->ComboBox_ShaderValuePresets->count(), 1);
  d->ComboBox_ShaderValuePresetsSelect();
  // Colour 2 starts at 30 + 4 * 2 = 38, so the preset's 1 0 0 1 fills Values[38] to [41].
  EXPECT_FLOAT_EQ(d->Values[38], 1.0f);
  EXPECT_FLOAT_EQ(d->Values[41], 1.0f);
  EXPECT_EQ(d->ColorEdits[2][0]->text(), "1.000");
  EXPECT_EQ(d->ColorEdits[2][1]->text(), "0.000");
  std::filesystem::remove(effect);
}

TEST_F(ShaderFadeAllEditorTest, OnlyTheCheckedColourGroupIsCarriedAndEachDefaultButtonResetsItsOwn) {
  auto* edited = OnShadedObject(TestEffect(), "ThreePasses");
  auto* other = Add<TLumaGRIDShaderFadeAllValuesCommand>(7, 0, kSecond);
  Select({edited, other});
  auto* d = Open<TShaderDialog>(edited);
  ASSERT_NE(d, nullptr);
  for (int i = 30; i < 50; ++i) d->Values[size_t(i)] = 0.5f;
  d->CheckBox_Selected_ShaderColor[4]->setChecked(true);
  ASSERT_TRUE(Apply());
  // Colour 4 occupies 30 + 4 * 4 = 46 up to 49. The other sixteen values keep the second command's
  // 0 because their boxes are not checked.
  for (int i = 30; i < 50; ++i) EXPECT_FLOAT_EQ(other->GetValue(i), i >= 46 ? 0.5f : 0.0f) << i;
  d->UpdateControls(nullptr);
  d->ColorDefaults[3]->click();
  // Default button 3 resets Values[42] to [45], and its neighbours on both sides keep 0.5.
  for (int i = 30; i < 50; ++i) EXPECT_FLOAT_EQ(d->Values[size_t(i)], i >= 42 && i < 46 ? 0.0f : 0.5f) << i;
  // A bad text keeps the value and is logged; an integer's default is written short.
  d->Values[21] = 3;
  d->VariableEdits[21]->SetText("seven");
  EXPECT_FLOAT_EQ(d->Values[21], 3.0f);
  EXPECT_GE(ConversionErrors(), 1);
  d->VariableDefaults[21]->click();
  EXPECT_EQ(d->VariableEdits[21]->text(), "0.0");
  EXPECT_FLOAT_EQ(d->Values[21], 0.0f);
}

TEST_F(ShaderFadeAllEditorTest, AnObjectWithoutShaderShowsNoDescriptionsAndNoPresets) {
  // There is no load command at address 12, so the editor has no effect to take descriptions or
  // presets from.
  auto* c = Add<TLumaGRIDShaderFadeAllValuesCommand>(12, 0, kSecond);
  auto* d = Open<TShaderDialog>(c);
  ASSERT_NE(d, nullptr);
  for (QLineEdit* info : d->ParameterInfos) EXPECT_TRUE(info->text().isEmpty());
  EXPECT_EQ(d->ComboBox_ShaderValuePresets->count(), 0);
}

}  // namespace
