/*
 * Runs the client window against a server on the local machine, with time moved by hand. Open
 * builds the window on the fixture's program object and clock; Idle then advances that clock and
 * ticks the server and the window in turn. Tests store settings or switch boxes, repeat Idle until
 * the awaited state shows, and read the result from the window's frame. The wheel test needs
 * neither window nor server.
 */
#include "network/forms/Form_MOX_LAN_Client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "../network/MoxNetClientFixture.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"

using namespace moxtest;

namespace {

// sendEvent delivers the event before it returns, so a caller can check the effect on the next
// line.
void ClientWindowDoubleClick(QWidget* w) {
  const QPointF at(5, 5);
  QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

struct TClientWindowTest : TMoxNetClientTest {
  std::unique_ptr<TForm_MOX_NETClient> window;
  void Open() {
    SetClientProjectsPath(root);
    window = std::make_unique<TForm_MOX_NETClient>(program, tick.Source());
    window->show();
  }
  // The server ticks before the window at the same clock value, with events drained before and
  // after. A test that did not call Start may have no server, hence the null check.
  void Idle(uint32_t ms = 100) {
    DrainAll();
    tick.Now += ms;
    if (server) server->ServerTick(tick.Now);
    window->IdleUpdate(nullptr, tick.Now);
    DrainAll();
  }
  void TearDown() override {
    // The window was built on the fixture's program and clock, so it goes before they do; a second
    // reset after a test's own is harmless.
    window.reset();
    TMoxNetClientTest::TearDown();
  }
};

TEST_F(TClientWindowTest, EnabledAtStartItConnectsToTheServerAndTheWindowShowsIt) {
  Define(0, "A", "127.0.0.1");
  Start();
  Open();
  TFrame_MOXLANClient* frame = window->Frame();
  // At most 300 rounds of 100 ms: 30 s on the test's clock, not real waiting.
  for (int i = 0; i < 300 && !window->IsConnectedAndAccepted(); ++i) Idle();
  ASSERT_TRUE(window->IsConnectedAndAccepted()) << frame->Label_Status->text().toStdString();
  for (int i = 0; i < 60; ++i) Idle();
  EXPECT_TRUE(frame->CheckBox_ClientEnabled->isChecked());
  EXPECT_TRUE(frame->CheckBox_ClientConnected->isChecked());
  EXPECT_EQ(window->GetCaption(), "MOX-NET Client (ON)");
  EXPECT_EQ(frame->ComboBox_Host->currentText(), "127.0.0.1");
  // The download root can change only while the client is off.
  EXPECT_FALSE(frame->Edit_Path_MOXLANClientProjectsSET->isEnabled());
  EXPECT_TRUE(window->Role().IsAcceptedClient());
  // Switched off: both connections close and the root may change again.
  frame->CheckBox_ClientEnabled->setChecked(false);
  for (int i = 0; i < 10; ++i) Idle();
  EXPECT_FALSE(window->Client().CommandSocket().Connected());
  EXPECT_TRUE(frame->Edit_Path_MOXLANClientProjectsSET->isEnabled());
  EXPECT_FALSE(window->Role().IsConfiguredClient());
  // Its settings are saved when it closes.
  window.reset();
  // The default given is the opposite of the expected value, so a key that was never written fails
  // here.
  EXPECT_FALSE(ReadGlobalBool(TMoxNetClientSettings::Section, "Enabled", true));
  EXPECT_EQ(ReadGlobalString(TMoxNetClientSettings::Section, "Host", ""), "127.0.0.1");
}

TEST_F(TClientWindowTest, TheHostListComesFromTheNeighbourhoodAndADoubleClickScansItAgain) {
  WriteGlobalBool(TMoxNetClientSettings::Section, "Enabled", false);
  WriteGlobalString(TMoxNetClientSettings::Section, "Host", "");
  TMOX_LANConnectionManager& lan = GetLANConnectionManager();
  Open();
  for (int i = 0; i < 6; ++i) Idle();
  TFrame_MOXLANClient* frame = window->Frame();
  // Disabled, the list stays empty unless forced.
  frame->FillHostList(false);
  EXPECT_EQ(frame->ComboBox_Host->count(), 0);
  frame->CheckBox_ClientEnabled->setChecked(true);
  ASSERT_GT(frame->ComboBox_Host->count(), 0);
  // The empty host took the first name.
  EXPECT_EQ(frame->ComboBox_Host->currentText(), frame->ComboBox_Host->itemText(0));
  EXPECT_EQ(window->Client().Settings().Host, frame->ComboBox_Host->itemText(0).toUpper().toStdString());
  // A computer that came since is listed after a double-click.
  lan.AddRememberedHost("stage-left");
  struct TForget {
    // The connection manager outlives this test, so the destructor takes the name out again
    // however the test ends.
    ~TForget() { GetLANConnectionManager().ForgetRememberedHost("stage-left"); }
  } forget;
  const int32_t scans = lan.RescanCount();
  ClientWindowDoubleClick(frame->ComboBox_Host->lineEdit());
  EXPECT_EQ(lan.RescanCount(), scans + 1);
  EXPECT_NE(frame->ComboBox_Host->findText("STAGE-LEFT"), -1);
  ClientWindowDoubleClick(frame->ComboBox_ClientName->lineEdit());
  EXPECT_EQ(lan.RescanCount(), scans + 2);
}

// The bar moves against the delta: -120 / 6 = -20, so 100 becomes 120. With shift the horizontal
// bar moves instead, -60 giving 110. Without shift a hidden vertical bar stays put and the call
// returns false.
TEST_F(TClientWindowTest, TheWheelMovesTheVisibleBarByASixthOfItsDelta) {
  QScrollArea area;
  area.resize(100, 100);
  auto* content = new QWidget;
  // Content of 400 in an area of 100 leaves enough range that no expected value is cut off.
  content->setMinimumSize(400, 400);
  area.setWidget(content);
  area.show();
  struct TCase {
    bool shift;
    bool verticalShown;
    int delta;
    int vertical, horizontal;  // afterwards, both from 100
    bool moved;
  };
  const TCase cases[] = {
      {false, true, -120, 120, 100, true}, {false, true, 120, 80, 100, true},
      {true, true, -60, 100, 110, true},   {false, false, -120, 100, 100, false},
  };
  for (const TCase& c : cases) {
    area.setVerticalScrollBarPolicy(c.verticalShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area.verticalScrollBar()->setValue(100);
    area.horizontalScrollBar()->setValue(100);
    EXPECT_EQ(TFrame_MOXLANClient::ScrollByWheel(area.verticalScrollBar(), area.horizontalScrollBar(), c.shift, c.delta),
              c.moved) << c.delta;
    EXPECT_EQ(area.verticalScrollBar()->value(), c.vertical) << c.delta;
    EXPECT_EQ(area.horizontalScrollBar()->value(), c.horizontal) << c.delta;
  }
}

}  // namespace
