// The control-track commander on the demo show: its list of cues, the row and comment that
// follow the play position, the double click that jumps (and runs the cue's on-jump text
// unless Ctrl is held), the rebuild on request, the click and "Edit...", the remote
// inputs' ID string and its options, and the settings of the comment display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QTreeView>

#include "ControlFormsTestSupport.h"
#include "support/TestFiles.h"
#include "control/forms/Form_Comments.h"
#include "project/MehrSpur_Projekt.h"

using namespace controlformstest;

namespace {

struct TFakeRemote : ICommanderRemoteCommands {
  std::string GetIDString() override { return id; }
  int32_t GetDeleteTimeOutMS() override { return timeOut; }
  void SetDeleteTimeOutMS(int32_t ms) override { timeOut = ms; }
  bool GetHideIDString() override { return hide; }
  void SetHideIDString(bool value) override { hide = value; }
  std::string id = "0815";
  int32_t timeOut = 7000;
  bool hide = false;
};

class FormCommentsTest : public ControlTrackTest {
 protected:
  void SetUp() override {
    ControlTrackTest::SetUp();
    WindowArrangementState = 1;  // as after the program's first start
    PendingWindowArrangement = 0;
    // The demo show in a sheet of its own, the engine's active one.
    demoSheet_ = std::make_unique<QWidget>();
    demo_ = OpenProjectFile(DemoShowCopy(), *demoSheet_, demoTimeline_);
    ASSERT_TRUE(demo_);
    // A project opens locked; without a password normal editing needs no question.
    demoTimeline_->SetEditMode(1);
    engine_->SetActiveMehrSpurControl(demoTimeline_);
    ASSERT_EQ(engine_->ActiveStore(), &demo_->Store());
    window_ = std::make_unique<TFormComments>();
    window_->resize(900, 400);
    window_->show();
    Settle();
    now_ = TestTick();
  }
  void TearDown() override {
    SetKeyboardModifiersForTests(std::nullopt);
    SetCommanderRemoteCommands(nullptr);
    window_.reset();
    if (engine_) engine_->SetActiveMehrSpurControl(control_);
    demo_->DetachControl();
    demoSheet_.reset();
    demo_.reset();
    ControlTrackTest::TearDown();
  }
  // The idle loop's call, once the window's gate has passed.
  void Refresh() {
    now_ += TFormComments::kRefreshIntervalMs;
    window_->IdleUpdate(nullptr, now_);
    Settle();
  }
  TControlCommand* DemoCue(int32_t index) {
    TCommandList* list = demo_->Store().GetCommandList(&TControlCommand::ClassDescriptor(), 0, false);
    return list ? dynamic_cast<TControlCommand*>(list->At(index)) : nullptr;
  }
  int SelectedRow() {
    const QModelIndexList rows = window_->VirtualStringTree_Comments->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
  }
  void DoubleClickRow(int row) {
    QTreeView* view = window_->VirtualStringTree_Comments;
    const QPoint at = view->visualRect(window_->Model()->index(row, 1)).center();
    QWidget* viewport = view->viewport();
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton, buttons,
                        CurrentKeyboardModifiers());
      QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    Settle();
  }

  std::unique_ptr<QWidget> demoSheet_;
  TMehrSpurControl* demoTimeline_ = nullptr;
  std::unique_ptr<TMehrSpurProjekt> demo_;
  std::unique_ptr<TFormComments> window_;
  uint32_t now_ = 0;
};

TEST_F(FormCommentsTest, ListsTheDemoShowsCuesAndFollowsThePlayPosition) {
  EXPECT_EQ(window_->GetCaption(), "Control-track commander");
  EXPECT_EQ(window_->Memo_ActualComment->toPlainText(), "Welcome...");
  // Not while the main window arranges the windows.
  PendingWindowArrangement = 4;
  Refresh();
  EXPECT_EQ(window_->Model()->rowCount(), 0);
  PendingWindowArrangement = 0;
  Refresh();
  TControlCommandListModel* model = window_->Model();
  ASSERT_EQ(model->rowCount(), 5);
  EXPECT_EQ(model->CellText(0, 0), TGlobalMediaManager::TimeToStr(0) + " #0");
  EXPECT_EQ(model->CellText(1, 1), "Welcome pause  Press Play to go on");
  EXPECT_EQ(model->CellText(1, 2), "2");
  EXPECT_EQ(model->CellText(1, 3), "PAUSE");
  EXPECT_EQ(model->CellText(3, 3), "Goto ID: 3  and START");
  EXPECT_EQ(model->CellText(3, 7), "Auto@500ms");
  EXPECT_EQ(model->CellText(0, 7), "OFF");
  EXPECT_EQ(model->CellText(0, 5), "");
  EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "On passing");
  // At 0 the first cue is current: its row is selected and its comment shown.
  EXPECT_EQ(window_->CurrentIndex(), 0);
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(window_->Memo_ActualComment->toPlainText(), "Opening");

  engine_->SetPosition(65 * kSecond);
  // Not before the gate of 500 ms.
  window_->IdleUpdate(nullptr, now_ + 100);
  EXPECT_EQ(SelectedRow(), 0);
  Refresh();
  EXPECT_EQ(window_->CurrentIndex(), 2);
  EXPECT_EQ(SelectedRow(), 2);
  EXPECT_EQ(window_->Memo_ActualComment->toPlainText(), "Second act");
  engine_->SetPosition(25 * kSecond);
  Refresh();
  EXPECT_EQ(SelectedRow(), 1);
  EXPECT_EQ(window_->Memo_ActualComment->toPlainText(), "Welcome pause\nPress Play to go on");
}

// Without an open project the commander lists nothing: the cues of a closed one go.
TEST_F(FormCommentsTest, TheCuesOfAClosedProjectLeaveTheList) {
  Refresh();
  ASSERT_EQ(window_->Model()->rowCount(), 5);
  engine_->SetActiveMehrSpurControl(nullptr);  // the last project closed
  Refresh();
  EXPECT_EQ(window_->Model()->rowCount(), 0);
  EXPECT_EQ(window_->Memo_ActualComment->toPlainText(), "");
  EXPECT_EQ(window_->CurrentIndex(), -1);
  engine_->SetActiveMehrSpurControl(demoTimeline_);
  Refresh();
  EXPECT_EQ(window_->Model()->rowCount(), 5) << "listed again when one opens";
}

TEST_F(FormCommentsTest, ADoubleClickJumpsAndRunsTheOnJumpTextUnlessCtrlIsHeld) {
  DemoCue(2)->SetOnJumpHereExecuteCommand(".LIGHTS_ON");
  DemoCue(1)->SetOnJumpHereExecuteCommand(".HOUSE_LIGHTS");
  engine_->SetTransportState(2);  // paused: the on-jump text runs only while not stopped
  engine_->RunPass(TestTick());
  ASSERT_EQ(engine_->TransportState(), 2);
  Refresh();

  DoubleClickRow(2);
  EXPECT_EQ(engine_->GetPosition(), 60 * kSecond);
  EXPECT_EQ(demoTimeline_->GetLocator(), 60 * kSecond);
  EXPECT_EQ(remote_.executed, (std::vector<std::string>{".LIGHTS_ON"}));
  EXPECT_EQ(window_->ShownIndex(), -2) << "the row is shown again at the next refresh";
  Refresh();
  EXPECT_EQ(SelectedRow(), 2);

  SetKeyboardModifiersForTests(Qt::ControlModifier);
  DoubleClickRow(1);
  EXPECT_EQ(engine_->GetPosition(), 20 * kSecond);
  EXPECT_EQ(remote_.executed.size(), 1u) << "Ctrl jumps without the on-jump text";
}

TEST_F(FormCommentsTest, ARefreshLeavesTheTargetOfAPendingJump) {
  DemoCue(3)->SetOnJumpHereExecuteCommand(".CUE_4");
  DemoCue(2)->SetOnJumpHereExecuteCommand(".CUE_3");
  engine_->SetTransportState(2);  // paused: the on-jump text runs only while not stopped
  engine_->RunPass(TestTick());
  ASSERT_EQ(engine_->TransportState(), 2);
  Refresh();
  ASSERT_EQ(window_->CurrentIndex(), 0);

  // A jump to ID 4 waits for a video pre-roll while the commander follows the position.
  EXPECT_EQ(manager_->FindCommandByID("4"), 100 * kSecond);
  ASSERT_EQ(manager_->TargetCommand(), DemoCue(3));
  engine_->SetPosition(65 * kSecond);
  Refresh();
  EXPECT_EQ(window_->CurrentIndex(), 2);
  EXPECT_TRUE(manager_->TargetFound());
  EXPECT_EQ(manager_->TargetCommand(), DemoCue(3));
  manager_->CompleteJump();
  EXPECT_EQ(remote_.executed, (std::vector<std::string>{".CUE_4"}));

  // A finder that found nothing stays so.
  manager_->FindCommandByID("99");
  ASSERT_FALSE(manager_->TargetFound());
  engine_->SetPosition(25 * kSecond);
  Refresh();
  EXPECT_EQ(window_->CurrentIndex(), 1);
  EXPECT_FALSE(manager_->TargetFound());
  EXPECT_EQ(manager_->TargetCommand(), nullptr);
}

TEST_F(FormCommentsTest, TheListIsRebuiltWhenAskedAndADeletedCueShowsNoText) {
  Refresh();
  ASSERT_EQ(window_->Model()->rowCount(), 5);
  {
    TCommandStoreAccess access(&demo_->Store(), true);
    auto* cue = NewCommand<TControlCommand>(&demo_->Store());
    cue->SetAddress(0);
    cue->SetStartTime(30 * kSecond);
    cue->GetCommandList();
  }
  Refresh();
  EXPECT_EQ(window_->Model()->rowCount(), 5) << "not rebuilt unasked";
  window_->InvalidateCommandList();
  EXPECT_TRUE(window_->ListInvalid());
  Refresh();
  EXPECT_FALSE(window_->ListInvalid());
  ASSERT_EQ(window_->Model()->rowCount(), 6);
  EXPECT_EQ(window_->Model()->CellText(2, 0), TGlobalMediaManager::TimeToStr(30 * kSecond) + " #2");

  TControlCommand* gone = DemoCue(2);
  {
    TCommandStoreAccess access(&demo_->Store(), true);
    gone->Delete();
  }
  EXPECT_EQ(window_->Model()->CellText(2, 0), "");
  EXPECT_EQ(window_->Model()->CellText(2, 1), "");
  // A goto on it asks for a rebuild instead of jumping.
  window_->VirtualStringTree_Comments->setCurrentIndex(window_->Model()->index(2, 0));
  const int64_t position = engine_->GetPosition();
  window_->ListView_GotoPosition();
  EXPECT_EQ(engine_->GetPosition(), position);
  EXPECT_TRUE(window_->ListInvalid());
}

TEST_F(FormCommentsTest, AClickSelectsTheCueAndEditOpensItsEditor) {
  Refresh();
  window_->VirtualStringTree_Comments->setCurrentIndex(window_->Model()->index(3, 0));
  window_->VirtualStringTree_CommentsClick();
  EXPECT_TRUE(DemoCue(3)->IsSelected());
  EXPECT_EQ(demo_->Store().SelectedCount(), 1);
  window_->MI_EditselectedcommentClick();
  auto* dialog = dynamic_cast<TForm_ControlCommandEditor*>(OpenCommandEditorDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Command, DemoCue(3));
  EXPECT_EQ(dialog->Action, caGotoIDAndStart);
  delete dialog;

  // While editing is locked a click selects nothing and "Edit..." is disabled.
  demo_->Store().DeselectAll();
  demo_->SetEditPassword(SilentLockMarker);  // locks without the password question
  demoTimeline_->SetEditMode(0);
  demo_->SetEditPassword("");
  ASSERT_EQ(demoTimeline_->GetEditMode(), 0);
  window_->VirtualStringTree_CommentsClick();
  EXPECT_FALSE(DemoCue(3)->IsSelected());
  window_->PopupMenu_CommentListPopup();
  EXPECT_FALSE(window_->MI_Editselectedcomment->isEnabled());
}

TEST_F(FormCommentsTest, TheRemoteInputsIDStringAndItsOptions) {
  TFakeRemote remote;
  SetCommanderRemoteCommands(&remote);
  EXPECT_EQ(window_->Label_CurrentInputIDString->text(), "Welcome :)");
  Refresh();
  EXPECT_EQ(window_->Label_CurrentInputIDString->text(), "0815");
  EXPECT_EQ(window_->SpinEdit_DeleteInputStr_Timeout->value(), 7);
  EXPECT_TRUE(window_->CheckBox_ShowIDString->isChecked());
  window_->CheckBox_ShowIDString->click();
  EXPECT_TRUE(remote.hide);
  // The time-out follows the spin edit only while the user is in it.
  window_->SpinEdit_DeleteInputStr_Timeout->setValue(20);
  EXPECT_EQ(remote.timeOut, 7000);
  SetCommanderRemoteCommands(nullptr);
  // The stand-in's defaults until the remote-commands manager exists.
  EXPECT_EQ(CommanderRemoteCommands().GetDeleteTimeOutMS(), 10000);
  EXPECT_FALSE(CommanderRemoteCommands().GetHideIDString());
}

TEST_F(FormCommentsTest, TheCommentDisplaysFontAndHeightAreKept) {
  window_->OnSelectFont = [](QFont& font) {
    font.setFamily("Serif");
    font.setPointSize(21);
    font.setItalic(true);
    return true;
  };
  window_->SelectAFontForActualCommentDisplay();
  Refresh();
  ASSERT_GT(window_->Model()->rowCount(), 0);
  window_->SaveSettings();
  EXPECT_EQ(window_->Model()->rowCount(), 0) << "saving empties the list";
  const int height = window_->Memo_ActualComment->height();
  EXPECT_EQ(ReadGlobalInteger(TFormComments::kSettingsSection, "Memo_ActualComment_Height", -1), height);
  TFormComments again;
  EXPECT_EQ(again.Memo_ActualComment->font().pointSize(), 21);
  EXPECT_TRUE(again.Memo_ActualComment->font().italic());
}

TEST_F(FormCommentsTest, PrintWritesTheWholeListOnTheConfirmedPrinter) {
  Refresh();
  const QString document = window_->CommentListDocument();
  EXPECT_TRUE(document.contains("<th>On passing</th>"));
  EXPECT_TRUE(document.contains("Goto ID: 3  and START"));
  EXPECT_TRUE(document.contains("End of show"));

  const std::filesystem::path pdf = env_.Dir("data") / "commander.pdf";
  int asked = 0;
  window_->OnConfirmPrint = [&](QPrinter& printer) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    return asked == 1;  // the second time the dialog is cancelled
  };
  window_->MI_PrintCommentListClick();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(ReadAll(pdf).substr(0, 5), "%PDF-");
  std::filesystem::remove(pdf);
  window_->MI_PrintCommentListClick();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "a cancelled dialog prints nothing";
}

}  // namespace
