// The track-name and track-address dialogs.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

#include "editor/SelectTrackAddress_DLG.h"
#include "editor/SelectTrackName_DLG.h"
#include "editor/TimelineFixture.h"

using namespace timelinetest;

namespace {

// A track type whose addresses run from 10 to 20.
class TOffsetSpurControl : public TTestSpurControl {
 public:
  // The address range belongs to the class and not to the track, so the track type needs a class
  // type of its own to change it.
  class TClass : public TTestSpurControl::TClass {
   public:
    using TTestSpurControl::TClass::TClass;
    int32_t GetMinTrackAddress() const override { return 10; }
    int32_t GetMaxTrackAddress() const override { return 20; }
  };
  static const TClass& ClassDescriptor() {
    static const TClass d("TOffsetSpurControl", &TTestSpurControl::ClassDescriptor(),
                          &CreateSpurControlInRow<TOffsetSpurControl>, &AppendSpurControlTo<TOffsetSpurControl>);
    return d;
  }
  // The range of 10 to 20 takes effect through this answer; with the inherited one the track would
  // report the test track's range.
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }
  using TTestSpurControl::TTestSpurControl;
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos) {
  // Qt reports the buttons that are down after the event, so a release carries none while a press
  // still carries the left one.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Click(QWidget* w, QPoint pos) {
  SendMouse(w, QEvent::MouseButtonPress, pos);
  SendMouse(w, QEvent::MouseButtonRelease, pos);
}
// Sends the order Qt itself delivers: press, release, double-click, release. The second press
// arrives as the double-click event.
void DoubleClick(QWidget* w, QPoint pos) {
  Click(w, pos);
  SendMouse(w, QEvent::MouseButtonDblClick, pos);
  SendMouse(w, QEvent::MouseButtonRelease, pos);
}
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Runs action on the dialog of type T once it is shown modally.
template <class T>
void WhenShown(std::function<void(T&)> action) {
  // Has to be queued before Execute, which blocks in its own event loop; the timer fires in there,
  // when the dialog is already modal. The action is copied, because this function has returned by
  // then. If another kind of window is modal, nothing is done.
  QTimer::singleShot(0, [action] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) action(*dialog);
  });
}

class SelectTrackDialogsTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    // A fixed cursor position keeps the placement of the dialogs independent of where the real
    // mouse is.
    SetCursorPosForTests(QPoint(300, 300));
    Show();
  }
};

TEST_F(SelectTrackDialogsTest, AddressListMarksTheCurrentAddressAndOneClickPicks) {
  TTestSpurControl* track = AddTestTrack();
  track->SetAddress(3);
  TSelectTrackAddressDLG launcher;
  QStringList lines;
  int selected = -1;
  WhenShown<TForm_SelectTrackAddressDLG>([&](TForm_SelectTrackAddressDLG& form) {
    EXPECT_EQ(form.windowTitle(), "Select address");
    QListWidget* list = form.ListBox_AvailableAddresses;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    selected = list->currentRow();
    QListWidgetItem* five = list->item(5);
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list itself.
    Click(list->viewport(), list->visualItemRect(five).center());
  });
  EXPECT_EQ(launcher.Execute(track), 5);
  // Address 0 counts too, hence one line more than the highest address. Stops here on a wrong
  // count, because the lines are indexed below.
  ASSERT_EQ(lines.size(), kTestMaxAddress + 1);
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[3], "3 *");
  EXPECT_EQ(lines[kTestMaxAddress], QString::number(kTestMaxAddress));
  EXPECT_EQ(selected, 3);
}

TEST_F(SelectTrackDialogsTest, AddressListOfAClassAboveZeroMapsBackToItsAddresses) {
  RegisterTrackClass(&TOffsetSpurControl::ClassDescriptor());
  TCustomSpurControl* track = control_->AddTrackOfClass(-1, &TOffsetSpurControl::ClassDescriptor(), false, false);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetTrackAddress(), 10);  // address 0 clamped into the class's range
  track->SetAddress(12);
  TSelectTrackAddressDLG launcher;
  QString first;
  WhenShown<TForm_SelectTrackAddressDLG>([&](TForm_SelectTrackAddressDLG& form) {
    QListWidget* list = form.ListBox_AvailableAddresses;
    first = list->item(0)->text();
    // The row is the address less the class's minimum: 12 - 10 = 2. Going back, row 7 gives 10 + 7
    // = 17.
    EXPECT_EQ(list->currentRow(), 2);
    Click(list->viewport(), list->visualItemRect(list->item(7)).center());
  });
  EXPECT_EQ(launcher.Execute(track), 17);
  EXPECT_EQ(first, "10");
  // Closed without a pick: the address stays.
  WhenShown<TForm_SelectTrackAddressDLG>([](TForm_SelectTrackAddressDLG& form) { form.reject(); });
  // Still 12 although the run before returned 17: Execute only returns the address picked and
  // leaves setting it to the caller.
  EXPECT_EQ(launcher.Execute(track), 12);
}

TEST(SelectTrackAddressFormRectTest, HeightAndPlacement) {
  const QRect work(0, 0, 1200, 900);
  // 200 addresses: a third of the work area, the list scrolls.
  QRect r = SelectTrackAddressFormRect(200, 16, 4, 120, QPoint(500, 450), work);
  // 200 lines of 16 and a border of 4 would need 3204, so the height is cut to 900 / 3 = 300. The
  // top is then 450 - 150 = 300, which centers the form on the cursor.
  EXPECT_EQ(r.height(), 300);
  EXPECT_EQ(r.left(), 500);
  EXPECT_EQ(r.top(), 300);
  // Near the top it starts at 0, near the bottom it ends at the work area's bottom.
  r = SelectTrackAddressFormRect(8, 16, 4, 120, QPoint(10, 20), work);
  // 8 x 16 + 4 = 132, below the limit of a third. Centered on y = 20 the form would start at 20 -
  // 66 = -46, hence the 0 below.
  EXPECT_EQ(r.height(), 132);
  EXPECT_EQ(r.top(), 0);
  r = SelectTrackAddressFormRect(8, 16, 4, 120, QPoint(10, 890), work);
  // Centered on 890 it would reach from 824 to 956, so it is moved up to start at 768.
  EXPECT_EQ(r.top() + r.height(), 900);
}

TEST_F(SelectTrackDialogsTest, NameDialogTakesEnterAndDoubleClickAndEscapeKeepsTheName) {
  TTestSpurControl* track = AddTestTrack();
  ASSERT_NE(track->GetNameButton(), nullptr);
  TSelectTrackNameDLG launcher;
  // One run of the dialog: the text typed, the way it is closed, the result of Execute and the
  // name on the track's button afterwards.
  struct Case {
    const char* typed;
    std::function<void(QLineEdit*)> close;
    bool result;
    const char* name;
  } cases[] = {
      {"Front", [](QLineEdit* e) { Key(e, Qt::Key_Escape); }, false, "Test track"},
      {"Front", [](QLineEdit* e) { Key(e, Qt::Key_Return); }, true, "Front"},
      {"Back", [](QLineEdit* e) { DoubleClick(e, e->rect().center()); }, true, "Back"},
  };
  // The cases share one track and build on each other: Escape has to come first, while the button
  // still has its original name, and the last case starts from "Front".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString shown;
    WhenShown<TForm_SelectTrackNameDLG>([&](TForm_SelectTrackNameDLG& form) {
      EXPECT_EQ(form.windowTitle(), "Change name");
      shown = form.Edit_TrackName->text();
      form.Edit_TrackName->setText(c.typed);
      c.close(form.Edit_TrackName);
    });
    // Read before Execute, which may change the button; the dialog has to open with this text.
    const QString before = track->GetNameButton()->text();
    EXPECT_EQ(launcher.Execute(track), c.result);
    EXPECT_EQ(shown, before);
    EXPECT_EQ(track->GetNameButton()->text(), c.name);
  }
  // A track without a name button has nothing to change.
  TCustomSpurControl* plain = control_->AddTrackOfClass(-1, &TCustomSpurControl::ClassDescriptor(), false, false);
  // No action is queued here, so Execute has to return without showing the dialog; a modal form
  // would wait with nobody to close it.
  EXPECT_FALSE(launcher.Execute(plain));
}

}  // namespace
