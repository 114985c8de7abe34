#include "network/forms/Form_MOX_LAN_Client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "../network/MoxNetClientFixture.h"

using namespace moxtest;

namespace {

struct TClientWindowTest : TMoxNetClientTest {
  std::unique_ptr<TForm_MOX_NETClient> window;
  void Open() {
    SetClientProjectsPath(root);
    window = std::make_unique<TForm_MOX_NETClient>(program, tick.Source());
    window->show();
  }
  void Idle(uint32_t ms = 100) {
    DrainAll();
    tick.Now += ms;
    if (server) server->ServerTick(tick.Now);
    window->IdleUpdate(nullptr, tick.Now);
    DrainAll();
  }
  void TearDown() override {
    window.reset();
    TMoxNetClientTest::TearDown();
  }
};

TEST_F(TClientWindowTest, EnabledAtStartItConnectsToTheServerAndTheWindowShowsIt) {
  Define(0, "A", "127.0.0.1");
  Start();
  Open();
  TFrame_MOXLANClient* frame = window->Frame();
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
  EXPECT_FALSE(ReadGlobalBool(TMoxNetClientSettings::Section, "Enabled", true));
  EXPECT_EQ(ReadGlobalString(TMoxNetClientSettings::Section, "Host", ""), "127.0.0.1");
}

}  // namespace
