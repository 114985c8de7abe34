/*
 * Tests the server window with fake clients and a clock moved by hand. Entries are defined or
 * settings stored before Open, which builds the window and runs one round; Idle then lets the fake
 * clients read and answer, advances the clock and ticks the window. Panel clicks are checked in
 * the entry at once, while the header boxes and the preset manager are read after another round.
 * The head dialog is tested directly on an entry.
 */
#include "network/forms/Form_MOX_LAN_Server.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "../network/MoxNetServerFixture.h"
#include "editor/OutputSettingsFrames.h"
#include "foundation/KEL_Exceptions.h"
#include "output/forms/OutputSettingsFrames_Install.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

using namespace moxtest;

namespace {

struct TServerWindowTest : TMoxNetServerTest {
  std::unique_ptr<TForm_MOX_NETServer> window;
  void Open() {
    window = std::make_unique<TForm_MOX_NETServer>(host, tick.Source());
    window->Server().SetHostFieldForTests("server-machine");
    window->show();
    Idle(0);
  }
  // Polling covers what All() returns, but only the clients put in the clients list also answer,
  // so a test must add its own there. Both steps come before the window's tick.
  void Idle(uint32_t ms) {
    for (TFakeClient* c : TFakeClient::All()) c->Poll();
    for (TFakeClient* c : clients) c->Answer();
    QCoreApplication::processEvents();
    tick.Now += ms;
    window->IdleUpdate(nullptr, tick.Now);
    QCoreApplication::processEvents();
  }
  // Steps of 100 ms, rounded up: 2100 gives 21 rounds, 250 would give 3. Small steps let clients
  // answer in between, which one long jump would not.
  void IdleFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) Idle(100);
  }
  void TearDown() override {
    // The window was built on the fixture's host and clock, so it must be gone before they are.
    window.reset();
    TMoxNetServerTest::TearDown();
  }
};

TEST_F(TServerWindowTest, TwoClientPanelsFollowTheirEntriesAndTheCaptionShowsOn) {
  Define(0, "STAGE-LEFT", "127.0.0.2", 2);
  Define(1, "STAGE-RIGHT", "127.0.0.3", 1);
  Open();
  TFrame_MOXLANServer* frame = window->Frame();
  EXPECT_TRUE(frame->CheckBox_ServerEnabled->isChecked());
  ASSERT_EQ(frame->Panels().size(), 2u);
  IdleFor(5100);
  EXPECT_EQ(window->GetCaption(), "MOX-NET Server (ON)");

  TFakeClient left("127.0.0.2");
  left.name = "STAGE-LEFT";
  left.identification = TMOXLANServer::BuildIdentification("");
  // Added before Connect so that the first rounds already let it answer.
  clients.push_back(&left);
  ASSERT_TRUE(left.Connect(window->Server().ControlPort()));
  for (int i = 0; i < 60 && !left.Has("^Authentification:"); ++i) Idle(100);
  IdleFor(2100);
  left.SendMessage("^SendClientStatusInfos=", "Playing <b>x</b>");
  IdleFor(300);
  TFrame_MOXLANServerConnection* panel = frame->Panels()[0];
  EXPECT_EQ(panel->Entry()->Host, "127.0.0.2");
  EXPECT_TRUE(panel->CheckBox_Connected->isChecked());
  EXPECT_FALSE(panel->Edit_Host_IP->isEnabled());  // not while connected
  EXPECT_EQ(panel->Button_HeadConfig->text().toStdString(), "0, 0");
  // The peer's text is shown as plain text.
  EXPECT_EQ(panel->Label_Ping->textFormat(), Qt::PlainText);
  EXPECT_NE(panel->Label_Ping->text().toStdString().find("Playing <b>x</b>"), std::string::npos);
  EXPECT_NE(frame->CheckBox_ServerConnected->text().toStdString().find("1 client(s) connected"), std::string::npos);

  // "ALL" Fullscreen sets every entry; the box then shows checked.
  frame->CheckBox_ALL_Fullscreen->click();
  IdleFor(100);
  for (auto* p : frame->Panels()) EXPECT_TRUE(p->Entry()->Fullscreen);
  EXPECT_EQ(frame->CheckBox_ALL_Fullscreen->checkState(), Qt::Checked);
  // A panel's box is written into its entry.
  TFrame_MOXLANServerConnection* right = frame->Panels()[1];
  // Both entries had media sync on; this click turns one off, so after the next round the header
  // box shows the mixed state.
  right->CheckBox_SyncMEDIA->click();
  EXPECT_FALSE(right->Entry()->MediaSync);
  IdleFor(100);
  EXPECT_EQ(frame->CheckBox_ALL_MediaSync->checkState(), Qt::PartiallyChecked);
}

// Each box of the header stands over its column of the rows, also after the window grows.
TEST_F(TServerWindowTest, TheHeaderBoxesStandOverTheirColumns) {
  Define(0, "STAGE-LEFT", "127.0.0.2", 2);
  Open();
  TFrame_MOXLANServer* frame = window->Frame();
  ASSERT_EQ(frame->Panels().size(), 1u);
  TFrame_MOXLANServerConnection* row = frame->Panels()[0];
  const std::vector<std::pair<QWidget*, QWidget*>> columns = {
      {frame->CheckBox_ALL_Selected, row->CheckBox_Selected},
      {frame->CheckBox_ALL_Enabled, row->CheckBox_Enabled},
      {frame->CheckBox_ALL_SameProject, row->CheckBox_SameProjectAsServer},
      {frame->CheckBox_ALL_MOXNETEditing, row->CheckBox_MOXNETEditing},
      {frame->CheckBox_ALL_MediaSync, row->CheckBox_SyncMEDIA},
      {frame->Button_ForceAllClientsToRequestUpdateOfProjectFiles, row->Button_ForceClientToRequestUpdateOfProjectFiles},
      {frame->CheckBox_ALL_SyncToPCClock, row->CheckBox_SyncToPCClock},
      {frame->CheckBox_ALL_Fullscreen, row->CheckBox_Fullscreen},
      {frame->CheckBox_ALL_StretchToExtents, row->CheckBox_StretchScreen},
      {frame->CheckBox_ALL_InfoMode, row->CheckBox_ShowInfos},
      {frame->CheckBox_ALL_BlackScreenMode, row->CheckBox_BlackScreen},
      {frame->Button_ReloadObjectsALL, row->Button_ClientReloadObjects}};
  // Width 0 keeps the size the window opened with; 1400 repeats the check after a resize. Pending
  // events run before measuring because layouts settle in them.
  for (const int width : {0, 1400}) {
    if (width) window->resize(width, window->height());
    QCoreApplication::processEvents();
    // Both x values are taken in window coordinates, since header and row controls sit in
    // different frames.
    for (const auto& [header, under] : columns)
      EXPECT_EQ(header->mapTo(window.get(), QPoint(0, 0)).x(), under->mapTo(window.get(), QPoint(0, 0)).x())
          << header->objectName().toStdString() << " at width " << width;
  }
}

TEST_F(TServerWindowTest, AddDeleteAndThePanelsWrongParameter) {
  WriteGlobalBool(TMOXLANServer::SettingsSection, "Enabled", false);
  Open();
  TFrame_MOXLANServer* frame = window->Frame();
  frame->Button_Client_Add->click();
  frame->Button_Client_Add->click();  // one blank entry at a time
  ASSERT_EQ(frame->Panels().size(), 1u);
  TFrame_MOXLANServerConnection* panel = frame->Panels()[0];
  panel->Edit_Host_IP->setText("10.0.0.7");
  panel->CheckBox_Selected->click();
  EXPECT_EQ(panel->Entry()->Host, "10.0.0.7");
  IdleFor(100);
  // The panel goes along with its entry, so the pointer taken above must not be used afterwards.
  frame->Button_DeleteSelected->click();
  EXPECT_TRUE(frame->Panels().empty());
  TMOXLANServerCustomClientsListItem base;
  // An item of this type compiles as an argument but is refused at run time.
  EXPECT_THROW(TFrame_MOXLANServerConnection(nullptr, &base), EKELException);
}

TEST_F(TServerWindowTest, TheHeadDialogSetsCountAndAssignments) {
  // Declared before the dialog, which is given its address, so that it is destroyed after it.
  TMOXLANServerClientsListItem entry;
  TForm_MOX_LAN_Server_ClientHeadConfigurator dialog;
  dialog.SetEntry(&entry);
  EXPECT_EQ(dialog.Label_ModeDescription->text().toStdString(), "Default-view (Project)");
  // The rows follow the count at once, so the third can be set right away; the two untouched heads
  // stay at 0.
  dialog.SpinEdit_NumHeads->setValue(3);
  ASSERT_EQ(dialog.HeadRows.size(), 3u);
  dialog.HeadRows[2]->setValue(5);
  EXPECT_EQ(entry.GetHeadAssignmentText(false), "3-head (0, 0, 5)");
  EXPECT_EQ(entry.HeadConfigDue, 0u);
  // The request for 150 heads ends at 100, the upper limit.
  dialog.SpinEdit_NumHeads->setValue(150);
  EXPECT_EQ(entry.GetHeadCount(), 100);
}

}  // namespace

namespace {

TEST_F(TServerWindowTest, TheMultiheadTabEditsTheServersOwnPresets) {
  // Comes before Open so that the window finds the editor frame when it is built. The uninstall at
  // the end waits until the window is gone.
  InstallOutputSettingsFrames();
  Open();
  TOutputMultiheadEditorFrame* editor = window->Frame()->Frame_MultiheadEditor1;
  ASSERT_NE(editor, nullptr);
  QTabWidget* pages = window->Frame()->PageControl;
  EXPECT_EQ(pages->tabText(pages->indexOf(editor)), "Multihead");
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = window->PresetManager();
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->Name(), "LAN_Server_Current");
  EXPECT_FALSE(presets->DrivesOutput());
  EXPECT_TRUE(editor->Live());
  // An edit reaches the server's manager on the window's tick and is taken for the clients.
  auto* heads = editor->findChild<QSpinBox*>("SpinEdit_Heads");
  ASSERT_NE(heads, nullptr);
  // One more than the current count makes the edit a real change, as setValue with an equal value
  // emits no signal.
  heads->setValue(presets->CurrentPreset().AdaptersCount() + 1);
  // Read back because a spin box cuts a value to its range.
  const int32_t wanted = heads->value();
  Idle(100);
  EXPECT_EQ(presets->CurrentPreset().AdaptersCount(), wanted);
  EXPECT_FALSE(editor->Changed());
  window.reset();
  UninstallOutputSettingsFrames();
}

}  // namespace
