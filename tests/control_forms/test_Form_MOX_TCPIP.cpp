/*
 * Tests the TCP/IP server and client windows and the input preset frame, with plain Qt sockets as
 * the other side. A line sent by a peer goes through the server link to the remote commands,
 * either directly or by way of a preset input, and the tests see the result in the engine's
 * transport state. Lists and titles are read after an explicit idle update, because that is what
 * refreshes them.
 */
#include "control/forms/Form_MOX_TCPIP.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ControlFormsTestSupport.h"
#include "control/forms/KEL_CommandsInputsPreset_Frame.h"
#include "control/remote/KEL_RemoteCommand_InputsPreset.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "support/LoopbackSupport.h"

namespace {

namespace fs = std::filesystem;

class TCPIPWindowsTest : public controlformstest::ControlTrackTest {
 protected:
  void SetUp() override {
    ControlTrackTest::SetUp();
    // The folder is a global that outlives the test, so the old value is kept and put back in
    // TearDown.
    savedFolder_ = InputPresetsPath;
    InputPresetsPath = env_.Dir("data") / "InputPresets";
    fs::create_directories(InputPresetsPath);
    ProgramClosing = false;
    remote = std::make_unique<TKEL_RemoteCommands_Manager>();
    manager_->SetRemoteCommands(remote.get());
  }
  // The windows were built on the remote commands and go first. The manager's pointer is then
  // cleared before the commands are freed, and the base class comes last because manager_ belongs
  // to it.
  void TearDown() override {
    server.reset();
    client.reset();
    manager_->SetRemoteCommands(nullptr);
    remote.reset();
    InputPresetsPath = savedFolder_;
    ControlTrackTest::TearDown();
  }
  // Looks for a part of the text, since an entry can also hold things that change from run to run,
  // such as the peer's port.
  bool ListHas(QListWidget* list, const QString& part) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().contains(part)) return true;
    return false;
  }

  fs::path savedFolder_;
  std::unique_ptr<TKEL_RemoteCommands_Manager> remote;
  std::unique_ptr<TFormMOXTCPIPServer> server;
  std::unique_ptr<TFormMOXTCPIPClient> client;
};

TEST_F(TCPIPWindowsTest, TheServerWindowListsWhatArrivesAndPlays) {
  server = std::make_unique<TFormMOXTCPIPServer>(remote.get());
  // Port 0 lets the system pick a free port; the peer asks for the real number once the server
  // listens.
  server->Link().Server.SetPort(0);
  server->CheckBox_Enabled->click();
  ASSERT_TRUE(server->Link().Server.Listen());
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, server->Link().Server.ListeningPort());
  ASSERT_TRUE(WaitFor([&] { return server->Link().Server.ClientCount() == 1; }));
  peer.write(".START\r\n");
  ASSERT_TRUE(WaitFor([&] { return server->Link().ReceivedCount() == 1; }));
  server->IdleUpdate(nullptr, 0);
  // The CR LF sent by the peer is not part of the logged command.
  EXPECT_TRUE(ListHas(server->ListBox_IncomingData, "(OK) [.START]"));
  EXPECT_TRUE(ListHas(server->ListBox_Messages, "Connected: 127.0.0.1(@"));
  EXPECT_EQ(engine_->TransportState(), 3);
  EXPECT_EQ(server->windowTitle(), "TCP/IP Server (ON (1))");
  EXPECT_TRUE(server->CheckBox_Connected->isChecked());
  server->SendData("hello");
  // TCP may deliver the text in pieces, so all 5 bytes are awaited before the single read. The
  // exact match also shows that no line end is added.
  ASSERT_TRUE(WaitFor([&] { return peer.bytesAvailable() >= 5; }));
  EXPECT_EQ(peer.readAll().toStdString(), "hello");
  server->CheckBox_Enabled->click();
  server->IdleUpdate(nullptr, 0);
  EXPECT_EQ(server->windowTitle(), "TCP/IP Server");
}

TEST_F(TCPIPWindowsTest, TheClientWindowShowsItsConnectionState) {
  // Kept alive for the whole test so that connections go on being refused and the client cannot
  // get past "(Connecting)".
  const TRefusingPort closed;
  const uint16_t port = closed.Port();
  ASSERT_NE(port, 0);
  client = std::make_unique<TFormMOXTCPIPClient>(remote.get());
  client->Link().Client.SetHost("127.0.0.1");
  client->Link().Client.SetPort(port);
  client->CheckBox_Enabled->click();
  client->IdleUpdate(nullptr, 0);
  EXPECT_EQ(client->windowTitle(), "TCP/IP Client (Connecting)");
  client->CheckBox_Enabled->click();
  client->IdleUpdate(nullptr, 0);
  EXPECT_EQ(client->windowTitle(), "TCP/IP Client");
}

TEST_F(TCPIPWindowsTest, ThePresetFrameAddsEditsSavesAndDeletes) {
  server = std::make_unique<TFormMOXTCPIPServer>(remote.get());
  TFrame_KEL_CommandsInputsPreset* frame = server->Frame_InputsPreset;
  // Valid only until the preset is deleted; the checks after that ask the frame again.
  TKEL_RemoteCommand_InputsPreset* preset = frame->Preset();
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->Name(), "unnamed");
  EXPECT_FALSE(frame->BitBtn_Add->isEnabled());
  frame->CheckBox_EditInputs->click();
  EXPECT_TRUE(frame->BitBtn_Add->isEnabled());
  // "Add" with the chooser answering "Playback: Start".
  frame->OnChooseCommand = [this] { return remote->GetCommand(42); };
  frame->BitBtn_Add->click();
  ASSERT_EQ(preset->GetInputCount(), 1);
  EXPECT_EQ(preset->GetInput(0)->OutputCommand, ".START");
  EXPECT_EQ(preset->GetInput(0)->OutputCommandName, "Start playback at actual position");
  // Edit the input string in its cell.
  QTreeWidgetItem* row = frame->VirtualStringTree_InputsPreset->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  // Changing the item's text makes the tree report a changed cell, so the frame writes column 1
  // back into the input.
  row->setText(1, "GO");
  EXPECT_EQ(preset->GetInput(0)->InputString, "GO");
  EXPECT_TRUE(frame->Modified());
  frame->BitBtn_Save->click();
  const fs::path file = InputPresetsPath / "unnamed.MOX_CommandInputPreset";
  ASSERT_TRUE(fs::exists(file));
  frame->RefreshList();
  EXPECT_EQ(frame->ComboBox_PresetName->findText("unnamed"), 0);
  // The input runs when a peer sends it.
  server->Link().Server.SetPort(0);
  server->Link().SetServerEnabled(true);
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, server->Link().Server.ListeningPort());
  ASSERT_TRUE(WaitFor([&] { return server->Link().Server.ClientCount() == 1; }));
  // "GO" is the string typed into the preset, which turns it into ".START"; state 3 is the same
  // one that a direct ".START" leads to.
  peer.write("GO\n");
  ASSERT_TRUE(WaitFor([&] { return server->Link().ReceivedCount() == 1; }));
  EXPECT_EQ(engine_->TransportState(), 3);
  // "Delete this preset": the file goes and the window keeps a valid preset.
  frame->DeleteThisPreset();
  EXPECT_FALSE(fs::exists(file));
  ASSERT_NE(frame->Preset(), nullptr);
  EXPECT_EQ(frame->Preset()->GetInputCount(), 0);
  // Runs once more after the deletion to show that the frame now works from its new, empty preset.
  frame->UpdateControls();
}

}  // namespace
