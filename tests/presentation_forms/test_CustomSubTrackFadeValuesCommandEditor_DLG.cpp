// The generic fade-values editor and the sub-track base: which editor each 3D class opens,
// the value groups and their limits, what reaches the other selected commands, the curve,
// and one edit cycle as one undo step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "LumaGRIDEditorTestSupport.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/Curve.h"
#include "devices/DMX_Command.h"
#include "project/forms/Form_CurveEditor.h"
#include "support/ModalDialogSteps.h"

using namespace lumagrideditortest;

namespace {

using TFadeDialog = TForm_CustomSubtrackFadeValuesCommandEditor;

class FadeValuesEditorTest : public LumaGRIDEditorTest {};

// The generic editor serves object and modifier fades alike, while the scene fade and the load
// command resolve to editors of their own. Comparing pointers works because each accessor is
// expected to return the same instance that the lookup finds.
TEST_F(FadeValuesEditorTest, EveryFadeValuesClassFindsItsEditorAndTheLoadCommandItsOwn) {
  TCustomCommandEditor* generic = CustomSubtrackFadeValuesCommandEditor();
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(FindCommandEditor(Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond)), generic);
  EXPECT_EQ(FindCommandEditor(Add<TLumaGRIDModifierFadeScaleCommand>(4, 0, kSecond)), generic);
  EXPECT_EQ(FindCommandEditor(Add<TLumaGRIDSceneFadeParametersCommand>(4, 0, kSecond)),
            LumaGRIDSceneFadeParametersCommandEditor());
  EXPECT_EQ(FindCommandEditor(Add<TLumaGRIDObjectLoadObjectCommand>(7, 0, kSecond)), LoadObjectCommandEditor());
}

TEST_F(FadeValuesEditorTest, ThreeValuesShowThreeGroupsWithNameLimitsAndTheirValues) {
  auto* color = Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond);
  {
    // Store access is held only for this block, so it is released before the dialog opens and
    // reads the command.
    TCommandStoreAccess access(&Store(), true);
    color->SetValue(1, 0.5f);
  }
  TFadeDialog* dialog = Open<TFadeDialog>(color);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().left(5), "Edit ");
  EXPECT_EQ(dialog->PageControl_Editor->currentWidget(), dialog->TabSheet_SubtrackCommandParameters);
  // isHidden tells whether the group itself was hidden, whereas isVisible would also depend on its
  // parents being shown. The first three of the kValueCount groups stay, one for each colour
  // value.
  for (int i = 0; i < TFadeDialog::kValueCount; ++i) EXPECT_EQ(!dialog->GroupBox_Value[size_t(i)]->isHidden(), i < 3) << i;
  EXPECT_EQ(dialog->GroupBox_Value[1]->title(), "Green  (Def. = 0.0  Min = 0.0  Max = 1.0)");
  // The edit pads to three digits before the point and seven after it, so 0.5 reads 000.5000000.
  EXPECT_EQ(dialog->MouseUpDownEdit_Value[1]->text(), "000.5000000");
  // The dialog ends below the third group: all of it in the client area, no more.
  const QRect last(dialog->GroupBox_Value[2]->mapTo(dialog, QPoint(0, 0)), dialog->GroupBox_Value[2]->size());
  // The group's rectangle was mapped into the dialog's coordinates, so its bottom compares
  // directly with the dialog's height. The limit of 80 pixels below leaves room for a margin but
  // not for another empty stretch of groups.
  EXPECT_LE(last.bottom(), dialog->height());
  EXPECT_LT(dialog->height() - last.bottom(), 80);
}

TEST_F(FadeValuesEditorTest, ACommandWithoutValuesShowsNoGroupAndKeepsTheHeight) {
  // A default of 1 keeps one decimal.
  ASSERT_NE(Open<TFadeDialog>(Add<TLumaGRIDObjectFadeScaleCommand>(7, 0, kSecond)), nullptr);
  EXPECT_TRUE(dynamic_cast<TFadeDialog*>(OpenCommandEditorDialog())->GroupBox_Value[0]->title().contains(
      "  (Def. = 1.0  Min = "));
  // Deleting the dialog ends this edit, so that the next Open gets a dialog built for the next
  // command.
  delete OpenCommandEditorDialog();
  // An unbounded value: both ends keep their signs.
  ASSERT_NE(Open<TFadeDialog>(Add<TLumaGRIDObjectFadePositionCommand>(7, 0, kSecond)), nullptr);
  EXPECT_EQ(dynamic_cast<TFadeDialog*>(OpenCommandEditorDialog())->GroupBox_Value[0]->title().toStdString(),
            "X  (Def. = 0.0  Min = -3.4E38  Max = 3.4E38)");
  delete OpenCommandEditorDialog();
  auto* light = Add<TLumaGRIDLightSetParametersCommand>(4, 0, 0);
  ASSERT_EQ(light->GetPickerValueCount(), 0);
  // Calls the generic editor directly instead of using Open, which would ask FindCommandEditor for
  // the editor of this class.
  CustomSubtrackFadeValuesCommandEditor()->EditCommand(light);
  auto* dialog = dynamic_cast<TFadeDialog*>(OpenCommandEditorDialog());
  ASSERT_NE(dialog, nullptr);
  const int height = dialog->height();
  for (QGroupBox* group : dialog->GroupBox_Value) EXPECT_TRUE(group->isHidden());
  // With no values there is no last group to measure from, so the height has to stay as it is.
  dialog->FitHeightToValues(0);
  EXPECT_EQ(dialog->height(), height);
}

TEST_F(FadeValuesEditorTest, TypedValuesAreLimitedAndTextThatIsNoNumberChangesNothing) {
  auto* color = Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond);
  TFadeDialog* dialog = Open<TFadeDialog>(color);
  ASSERT_NE(dialog, nullptr);
  TMouseUpDownEdit* edit = dialog->MouseUpDownEdit_Value[0];
  edit->SetText("0.25");
  EXPECT_FLOAT_EQ(dialog->Values[0], 0.25f);
  // Out-of-range input is limited, not refused: 7 becomes the maximum 1.0 and the edit's text is
  // rewritten to match, while -0.5 becomes the minimum 0.0.
  edit->SetText("7");
  EXPECT_FLOAT_EQ(dialog->Values[0], 1.0f);
  EXPECT_EQ(edit->text(), "001.0000000");
  edit->SetText("-0.5");
  EXPECT_FLOAT_EQ(dialog->Values[0], 0.0f);
  edit->SetText("abc");
  EXPECT_FLOAT_EQ(dialog->Values[0], 0.0f);
  // Written past the edit on purpose, so the click has a value other than the default to reset;
  // the button has to bring both the value and the text back to 0.
  dialog->Values[2] = 0.2f;
  dialog->Button_ValueDefault[2]->click();
  EXPECT_FLOAT_EQ(dialog->Values[2], 0.0f);
  EXPECT_EQ(dialog->MouseUpDownEdit_Value[2]->text(), "000.0000000");
}

// The edited command takes every value, but a second command takes only those whose Selected box
// is checked. With 0.1, 0.2 and 0.3 in the dialog and only box 1 checked, the colour command on
// address 7 gets 0.2 at index 1 and keeps 0.0 at index 0. The position command also has an index 1
// but belongs to another sub-track, so it stays at 0.0.
TEST_F(FadeValuesEditorTest, AValueReachesAnotherSelectedCommandOnlyThroughItsBoxAndOnlyOnItsSubTrack) {
  auto* edited = Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond);
  auto* same = Add<TLumaGRIDObjectFadeColorRGBCommand>(7, 0, kSecond);
  auto* other = Add<TLumaGRIDObjectFadePositionCommand>(7, 2 * kSecond, kSecond);
  Select({edited, same, other});
  TFadeDialog* dialog = Open<TFadeDialog>(edited);
  ASSERT_NE(dialog, nullptr);
  dialog->Values = {0.1f, 0.2f, 0.3f};
  dialog->CheckBox_Selected_Value[1]->setChecked(true);
  dialog->CheckBox_Interpolation->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_FLOAT_EQ(edited->GetValue(0), 0.1f);
  EXPECT_FLOAT_EQ(edited->GetValue(2), 0.3f);
  // The interpolation was switched on without its own Selected box, so it reaches the edited
  // command and stops there.
  EXPECT_NE(edited->Interpolation(), 0);
  EXPECT_FLOAT_EQ(same->GetValue(0), 0.0f) << "its box not checked";
  EXPECT_FLOAT_EQ(same->GetValue(1), 0.2f);
  EXPECT_FLOAT_EQ(other->GetValue(1), 0.0f) << "another sub-track";
  EXPECT_EQ(same->Interpolation(), 0) << "its box not checked";
}

// Unlike the 3D fades above, the DMX fade passes nothing on: both Selected boxes are checked and
// the other command is of the same class on the same address, yet it keeps its value and
// interpolation.
TEST_F(FadeValuesEditorTest, ADMXFadesInterpolationAndValuesReachTheEditedCommandOnly) {
  auto* edited = Add<TDMXFadeValueCommand>(3, 0, kSecond);
  auto* other = Add<TDMXFadeValueCommand>(3, 2 * kSecond, kSecond);
  Select({edited, other});
  TFadeDialog* dialog = Open<TFadeDialog>(edited);
  ASSERT_NE(dialog, nullptr);
  dialog->Values[0] = 100;
  dialog->CheckBox_Selected_Value[0]->setChecked(true);
  dialog->CheckBox_Interpolation->setChecked(true);
  dialog->CheckBox_Selected_Interpolation->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_FLOAT_EQ(edited->GetValue(0), 100.0f);
  EXPECT_NE(edited->Interpolation(), 0);
  EXPECT_NE(other->GetValue(0), 100.0f);
  EXPECT_EQ(other->Interpolation(), 0);
}

TEST_F(FadeValuesEditorTest, StretchToNextFollowsTheDurationBox) {
  auto* edited = Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond);
  auto* other = Add<TLumaGRIDObjectFadeColorRGBCommand>(7, 0, kSecond);
  Select({edited, other});
  TFadeDialog* dialog = Open<TFadeDialog>(edited);
  ASSERT_NE(dialog, nullptr);
  dialog->CheckBox_StretchToNext->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_TRUE(edited->StretchToNext());
  EXPECT_FALSE(other->StretchToNext());
  // Stretching has no Selected box of its own here; it travels with the one for the duration. The
  // dialog stays open after the first Apply, so the second one sends the same setting again, now
  // to the other command as well.
  dialog->CheckBox_Selected_Duration->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_TRUE(other->StretchToNext());
}

// Adds the curve unit around the fade-values tests, for those that load curve files.
class FadeValuesCurveTest : public FadeValuesEditorTest {
 protected:
  void SetUp() override {
    FadeValuesEditorTest::SetUp();
    InitUnit_Curve();
  }
  // Not the mirror of SetUp: the base goes down first because it deletes a dialog left open, and
  // the curve unit has to outlast everything that may still hold a curve.
  void TearDown() override {
    FadeValuesEditorTest::TearDown();
    FinalizeUnit_Curve();
  }
};

TEST_F(FadeValuesCurveTest, TheCurveIsTakenWhenTheEditIsLeftAndAnEmptyOneClearsIt) {
  auto* edited = Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond);
  TFadeDialog* dialog = Open<TFadeDialog>(edited);
  ASSERT_NE(dialog, nullptr);
  dialog->Edit_Curve->setText("/no/such/curve.crv");
  // Setting the text from code does not leave the edit, so the exit handler is called by hand. It
  // is the step that takes over or refuses the typed name.
  dialog->Edit_CurveExit();
  EXPECT_EQ(dialog->Edit_Curve->text(), "") << "refused: the edit shows the working name again";
  const std::filesystem::path curve = std::filesystem::path(ORVEL_FIXTURES_DIR) / "curves" / "default.CRV";
  // Stands in for the file dialog: it fills in the name and returns true for accepted. The lambda
  // holds a reference to the local curve path, and TearDown sets the chooser back to null.
  SetLumaGRIDCurveFileChooser([&](QWidget*, std::string& name) {
    name = curve.string();
    return true;
  });
  dialog->Button_BrowseCurve->click();
  EXPECT_EQ(dialog->CurveName, curve.string());
  EXPECT_EQ(dialog->Edit_Curve->text().toStdString(), curve.string());
  Apply();
  EXPECT_EQ(edited->CurveFileName(), curve.string());
  // An empty name is a valid choice, not a refused one: after leaving the edit and applying, the
  // command has no curve file.
  dialog->Edit_Curve->setText("");
  dialog->Edit_CurveExit();
  ASSERT_TRUE(Apply());
  EXPECT_EQ(edited->CurveFileName(), "");
}

TEST_F(FadeValuesCurveTest, BrowseIsTheCurveEditorsOpenDialogAtTheWorkingCurve) {
  const std::filesystem::path folder = env_.Dir("data") / "browsed";
  std::filesystem::create_directories(folder);
  const std::filesystem::path fixture = std::filesystem::path(ORVEL_FIXTURES_DIR) / "curves" / "default.CRV";
  for (const char* name : {"A.CRV", "B.CRV"}) std::filesystem::copy_file(fixture, folder / name);
  // Must exist before the browse button is clicked, since the dialog that opens is this editor's
  // own OpenDialog_CRV_Files.
  TFormCurveEditor curveEditor;
  auto* edited = Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond);
  {
    TCommandStoreAccess access(&Store(), true);
    edited->SetCurveFile((folder / "A.CRV").string());
  }
  TFadeDialog* dialog = Open<TFadeDialog>(edited);
  ASSERT_NE(dialog, nullptr);
  // A new name is the curve editor's to make, not the browse's: it changes nothing.
  for (const char* typed : {"New", "B"}) {
    // Set up before the click, because the click does not return until the modal dialog has
    // closed.
    WhenModalShows<QFileDialog>([&](QFileDialog& shown) {
      EXPECT_EQ(&shown, curveEditor.OpenDialog_CRV_Files);
      EXPECT_EQ(shown.windowTitle(), "Open a curve...");
      EXPECT_EQ(shown.directory().absolutePath().toStdString(), folder.string());
      auto* name = shown.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      // Both rounds find A.CRV here: typing New in the first round names no existing file and
      // leaves CurveName alone. In the second round B is enough to select B.CRV, without typing
      // the extension.
      EXPECT_EQ(name->text(), QString::fromStdString(std::filesystem::path(dialog->CurveName).filename().string()));
      name->selectAll();
      TypeText(name, typed);
      PressKey(name, Qt::Key_Return);
    });
    const TModalGuard guard;
    dialog->Button_BrowseCurve->click();
    EXPECT_EQ(guard.Closed, 0);
  }
  EXPECT_EQ(dialog->Edit_Curve->text().toStdString(), (folder / "B.CRV").string());
  Ok();
  EXPECT_NE(SectionText(edited).find("Curve=" + (folder / "B.CRV").string()), std::string::npos);
}

// Compares whole stored sections, so an undo that missed a field other than the changed value
// would show as well.
TEST_F(FadeValuesEditorTest, OneChangedValueAndOkIsOneUndoStepAndUndoRestoresTheSection) {
  auto* edited = Add<TLumaGRIDObjectFadeColorRGBCommand>(4, 0, kSecond);
  const std::string before = SectionText(edited);
  const int32_t steps = UndoCount();
  // OK without a change writes nothing and records no step.
  ASSERT_NE(Open<TFadeDialog>(edited), nullptr);
  Ok();
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_EQ(SectionText(edited), before);

  TFadeDialog* dialog = Open<TFadeDialog>(edited);
  ASSERT_NE(dialog, nullptr);
  dialog->MouseUpDownEdit_Value[0]->SetText("0.5");
  Ok();
  // The undo list counts states, not steps: one edit cycle adds the state before it and the state
  // after it, and a single Undo takes both back.
  EXPECT_EQ(UndoCount(), steps + 2) << "one step: the states before and after the cycle";
  EXPECT_FLOAT_EQ(edited->GetValue(0), 0.5f);
  Undo();
  // Undo makes the commands anew, so the old pointer must not be used any more and the command is
  // looked up again by class and address.
  auto* restored = Find<TLumaGRIDObjectFadeColorRGBCommand>(4);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(SectionText(restored), before);
}

}  // namespace
