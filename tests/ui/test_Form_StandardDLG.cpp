/*
 * Checks that the dialog's two buttons end it with their own results and that it places itself by
 * the mouse as soon as it is constructed.
 */
#include "ui/Form_StandardDLG.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "FormTestSupport.h"

namespace {

class StandardDialogTest : public FormTestBase {};

TEST_F(StandardDialogTest, OkAndCancelAnswerOneAndTwo) {
  struct Case {
    bool ok;
    int result;
  };
  for (const Case c : {Case{true, mrOk}, Case{false, mrCancel}}) {
    TForm_StandardDLG dialog;
    EXPECT_EQ(dialog.windowTitle(), "Form_Standard Dialog");
    // Fires inside the modal loop of ShowModal, which returns only once a button has been clicked.
    QTimer::singleShot(0, [&] { (c.ok ? dialog.Button_OK : dialog.Button_CANCEL)->click(); });
    EXPECT_EQ(dialog.ShowModal(), c.result);
  }
}

TEST_F(StandardDialogTest, OpensBelowTheMouseInsideItsMonitor) {
  const QRect mon = QGuiApplication::primaryScreen()->geometry();
  SetCursorPosForTests(QPoint(300, 200));
  TForm_StandardDLG centred;
  // Centred across the cursor, with its top edge at the cursor's height.
  EXPECT_EQ(centred.pos(), QPoint(300 - centred.width() / 2, 200));
  SetCursorPosForTests(QPoint(mon.right(), mon.bottom()));
  TForm_StandardDLG corner;
  // Here the cursor leaves no room, so the whole frame is pushed back inside the monitor.
  EXPECT_EQ(corner.frameGeometry().bottomRight(), mon.bottomRight());
  EXPECT_TRUE(corner.Button_OK->isDefault());
}

}  // namespace
