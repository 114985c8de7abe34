// The command stretcher: the timeline's mode 5 opens it on a selection, its ranges map the
// selected commands from the source onto the destination, each run is an undo step, and
// leaving the mode or the window ends it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "editor/Form_StretchmodeTools.h"
#include "editor/MouseEditingSupport.h"
#include "project/Undo_Manager.h"
#include "ui/KEL_Components.h"
#include "support/ShowTimeUnits.h"

using namespace timelinetest;

namespace {


class StretcherTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    EditingTimelineTest::SetUp();
    Stretcher = std::make_unique<TStretcher>();
    InstallStretcherEditMode(true);
  }
  void TearDown() override {
    InstallStretcherEditMode(false);
    Stretcher.reset();
    Settle();
    EditingTimelineTest::TearDown();
  }
  TForm_StretchmodeTools* Open() {
    control_->SetEditMode(5);
    return Stretcher->Window();
  }
  static void Type(TMouseUpDownEdit* edit, int64_t time) {
    edit->setText(QString::fromStdString(TGlobalMediaManager::TimeToStr(time)));
  }
  std::pair<int64_t, int64_t> Span(TCustomCommand* c) {
    TCustomCommand* now = Store().FindByGUID(c->CommandGUID());
    return {now->StartTime(), now->StartTime() + now->Duration()};
  }
};

TEST_F(StretcherTest, ASelectionFrom10To20SecondsMapsOnto14To26AndBack) {
  TTestBoxCommand* a = Add(0, 10 * kSecond, 2 * kSecond);
  TTestBoxCommand* b = Add(1, 15 * kSecond, 5 * kSecond);
  TTestBoxCommand* outside = Add(0, 30 * kSecond, 1 * kSecond);
  Select({a, b});
  TForm_StretchmodeTools* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(control_->GetEditMode(), 5);
  EXPECT_EQ(form->windowTitle(), "Stretcher");
  EXPECT_EQ(form->SourceLeft, 10 * kSecond);
  EXPECT_EQ(form->SourceRight, 20 * kSecond);
  EXPECT_EQ(form->DestLeft, 10 * kSecond);
  EXPECT_EQ(form->DestRight, 20 * kSecond);
  EXPECT_EQ(form->Factor, 1.0L);
  EXPECT_EQ(form->MouseUpDownEdit_Factor->text(), "1.000");
  EXPECT_EQ(form->ComboBox_ScalerMode->currentIndex(), 0);
  // The marked area shows the destination.
  EXPECT_EQ(control_->GetAreaStart(), 10 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 20 * kSecond);
  EXPECT_TRUE(Store().ScalerActive());

  Type(form->MouseUpDownEdit_DestRight, 26 * kSecond);
  form->MouseUpDownEdit_DestRightExit();
  Type(form->MouseUpDownEdit_DestLeft, 14 * kSecond);
  form->MouseUpDownEdit_DestLeftExit();
  EXPECT_EQ(form->DestLength, 12 * kSecond);
  EXPECT_NEAR(double(form->Factor), 1.2, 1e-12);
  EXPECT_EQ(control_->GetAreaStart(), 14 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 26 * kSecond);
  form->ScaleIt();
  EXPECT_EQ(Span(a), std::make_pair(14 * kSecond, 16400 * kMs));
  EXPECT_EQ(Span(b), std::make_pair(20 * kSecond, 26 * kSecond));
  EXPECT_EQ(Span(outside), std::make_pair(30 * kSecond, 31 * kSecond));
  ASSERT_EQ(UndoCount(), 2);
  EXPECT_EQ(LastUndoDescription(), "Command scaler: Scaling selected commands");
  // The window shows the new extent; drawing the area edits the destination.
  EXPECT_EQ(form->SourceLeft, 14 * kSecond);
  EXPECT_EQ(form->SourceRight, 26 * kSecond);
  control_->SetAreaStart(10 * kSecond);
  control_->SetAreaStop(20 * kSecond);
  EXPECT_EQ(form->DestLeft, 10 * kSecond);
  EXPECT_EQ(form->DestRight, 20 * kSecond);
  EXPECT_NEAR(double(form->Factor), 10.0 / 12.0, 1e-12);
  form->ScaleIt();
  EXPECT_EQ(Span(a), std::make_pair(10 * kSecond, 12 * kSecond));
  EXPECT_EQ(Span(b), std::make_pair(15 * kSecond, 20 * kSecond));
  // The window's runs are one step: its state after is the last run's.
  EXPECT_EQ(UndoCount(), 2);
}

TEST_F(StretcherTest, TheFactorAndTheEdgesAreTypedWithinTheirRules) {
  TTestBoxCommand* a = Add(0, 10 * kSecond, 2 * kSecond);
  TTestBoxCommand* b = Add(0, 14 * kSecond, 6 * kSecond);
  Select({a, b});
  TForm_StretchmodeTools* form = Open();
  ASSERT_NE(form, nullptr);
  // A destination length of 5 s halves the factor; 14 s maps to 12 s.
  Type(form->MouseUpDownEdit_DestLength, 5 * kSecond);
  form->MouseUpDownEdit_DestLengthExit();
  EXPECT_NEAR(double(form->Factor), 0.5, 1e-12);
  // Text that is no number leaves factor and ranges as they are.
  form->MouseUpDownEdit_Factor->setText("abc");
  form->MouseUpDownEdit_FactorExit();
  EXPECT_NEAR(double(form->Factor), 0.5, 1e-12);
  EXPECT_EQ(form->DestRight, 15 * kSecond);
  form->ScaleIt();
  EXPECT_EQ(Span(b).first, 12 * kSecond);
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_EQ(Span(b).first, 14 * kSecond);
  Select({Store().FindByGUID(a->CommandGUID()), Store().FindByGUID(b->CommandGUID())});
  form->ResetValues();
  // A factor typed gives the destination its length.
  form->MouseUpDownEdit_Factor->setText("2");
  form->MouseUpDownEdit_FactorExit();
  EXPECT_EQ(form->DestLength, 2 * form->SourceLength);
  // A source right edge before the left edge becomes left + one unit.
  Type(form->MouseUpDownEdit_SourceRight, 1 * kSecond);
  form->MouseUpDownEdit_SourceRightExit();
  EXPECT_EQ(form->SourceRight, form->SourceLeft + 1);
  EXPECT_FALSE(form->EditingDestination);
  EXPECT_TRUE(form->CheckBox_SetSource->isChecked());
}

TEST_F(StretcherTest, StartOnlyTakesTheLatestStartAndIsKeptInTheSettings) {
  TTestBoxCommand* a = Add(0, 10 * kSecond, 2 * kSecond);
  TTestBoxCommand* b = Add(0, 15 * kSecond, 5 * kSecond);
  Select({a, b});
  TForm_StretchmodeTools* form = Open();
  ASSERT_NE(form, nullptr);
  form->CheckBox_StretchStartZeitOnly->setChecked(true);
  form->ResetValues();
  EXPECT_EQ(form->SourceRight, 15 * kSecond);
  form->Button_Exit->click();
  Settle();
  EXPECT_EQ(Stretcher->Window(), nullptr);
  EXPECT_EQ(control_->GetEditMode(), 1);
  EXPECT_FALSE(Store().ScalerActive());
  EXPECT_TRUE(ReadGlobalBool("Form_StretchmodeTools", TForm_StretchmodeTools::StartOnlyKey(), false));
  // Opened again, the setting is there; scaling only the starts keeps the durations.
  form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->CheckBox_StretchStartZeitOnly->isChecked());
  Type(form->MouseUpDownEdit_DestRight, 20 * kSecond);
  form->MouseUpDownEdit_DestRightExit();
  form->ScaleIt();
  EXPECT_EQ(Span(a), std::make_pair(10 * kSecond, 12 * kSecond));
  EXPECT_EQ(Span(b), std::make_pair(20 * kSecond, 25 * kSecond));
}

TEST_F(StretcherTest, TheModeNeedsASelectionAndLeavingItClosesTheWindow) {
  control_->SetEditMode(5);
  EXPECT_EQ(control_->GetEditMode(), 1);  // nothing selected
  EXPECT_EQ(Stretcher->Window(), nullptr);
  EXPECT_EQ(project_->UndoManager().UndoCount(), 0);
  TTestBoxCommand* a = Add(0, 10 * kSecond, 2 * kSecond);
  Select({a});
  ASSERT_NE(Open(), nullptr);
  const std::function<void(TMehrSpurControl*)>& callback = control_->OnAreaStartChanged[1];
  EXPECT_TRUE(bool(callback));
  control_->SetEditMode(1);
  Settle();
  EXPECT_EQ(Stretcher->Window(), nullptr);
  EXPECT_FALSE(Store().ScalerActive());
  EXPECT_FALSE(bool(control_->OnAreaStartChanged[1]));
}

}  // namespace
