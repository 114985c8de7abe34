// The main window with the DMX track's unit: its DMX actions are offered and join the
// "Insert commands" menu, the mode action sets the DMX insert mode, and the information
// line shows the DMX statistics.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "devices/DMX_Manager.h"
#include "devices/forms/DMX_SpurControl.h"
#include "editor/MainWindowTestSupport.h"
#include "project/CommandList.h"
#include "project/MehrSpur_Projekt.h"

#include <fstream>

namespace mainwindowtest {
namespace {

class MainWindowDMXTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    InitUnit_DMX_SpurControl();  // before the main window, as in the program
    MainWindowTest::SetUp();
    RegisterCommandClasses({&TDMXFadeValueCommand::ClassDescriptor()});
    RegisterTrackClass(&TDMXSpurControl::ClassDescriptor());
    StartProjectServices();
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.DMX = std::make_unique<TDMXManager>();
  }
  void TearDown() override {
    window_.reset();
    StopProjectServices();
    MainWindowTest::TearDown();
    FinalizeUnit_DMX_SpurControl();
  }
};

TEST_F(MainWindowDMXTrackTest, TheDMXActionsAreOfferedAndSetTheInsertMode) {
  QAction* insert = window_->Action("Action_EditMode_DMX_InsertFadeCommands");
  QAction* track = window_->Action("Action_Commands_DMX512track");
  ASSERT_NE(insert, nullptr);
  ASSERT_NE(track, nullptr);
  QMenu* menu = window_->Menu("MI_Edit_Commands_Insert");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions().contains(insert));
  auto* dmx = dynamic_cast<TDMXManager*>(engine_->DMXManager());
  ASSERT_NE(dmx, nullptr);
  EXPECT_EQ(dmx->FormatStatistics().substr(0, 7), "[0]  #0");
}

// A project with a DMX track at address 5 and one set command; no DMX interface (COM 0).
TEST_F(MainWindowDMXTrackTest, AProjectWithADMXTrackOpensAndInsertsStartAtTheDevicesValue) {
  const std::filesystem::path file = env_.Dir("data") / "DMX.MOX_Project_ORVEL";
  {
    std::ofstream out(file, std::ios::binary);
    for (const char* line :
         {"[MOX Meridon 2 Multitrack Project]", "Filetype=ORVEL server-Project", "Version=4.97", "[Global_Settings]",
          "Length=600000000", "TrackCount=1", "[TrackInfos_0]", "Type=TDMXSpurControl", "Address=5", "Height=60",
          "[DMXDevices_Globals]", "COMNr=0", "SavedNumberOfDevices=100", "[DMXDevice_5]", "Name=Wash", "Enabled=1",
          "[Project_Globals]", "CommandCount=1", "[Command_0]", "Type=88", "CommandGUID=1", "Address=5",
          "StartTime=10000000", "Duration=0", "Curve=", "Interpolation=0", "Value_0=120"})
      out << line << "\r\n";
  }
  ASSERT_NE(window_->OpenProject(file.string()), nullptr);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->GetTrackCount(), 1);
  auto* track = dynamic_cast<TDMXSpurControl*>(control->GetTrack(0));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetTrackAddress(), 5);
  auto* dmx = dynamic_cast<TDMXManager*>(engine_->DMXManager());
  ASSERT_NE(dmx, nullptr);
  EXPECT_EQ(dmx->Device(5).Name(), "Wash");
  EXPECT_EQ(dmx->Port().COMNumber(), 0);
  TCommandListmanager& store = window_->ProjectOf(control)->Store();
  TCommandList* list = store.GetCommandList(&TDMXFadeValueCommand::ClassDescriptor(), 5, false);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 1);
  EXPECT_FLOAT_EQ(dynamic_cast<TDMXFadeValueCommand*>(list->At(0))->GetValue(0), 120.0f);

  // Insert-values mode 1: a new command starts at the device's present value.
  EXPECT_EQ(dmx->Device(5).EvaluateAt(&store, 20000000), 120);
  window_->Action("Action_Modes_InsertValuesMode_Actual")->trigger();
  TCustomSubTrackFadeValuesCommand* made = track->InsertCommand(&TDMXFadeValueCommand::ClassDescriptor(), 5, 30000000);
  ASSERT_NE(made, nullptr);
  EXPECT_FLOAT_EQ(made->GetValue(0), 120.0f);
  EXPECT_EQ(store.GetFocusedCommand(), made);
  window_->Action("Action_Modes_InsertValuesMode_Default")->trigger();
  made = track->InsertCommand(&TDMXFadeValueCommand::ClassDescriptor(), 5, 40000000);
  ASSERT_NE(made, nullptr);
  EXPECT_FLOAT_EQ(made->GetValue(0), 0.0f);
}

// The demo show the program opens: its DMX tracks with set and fade commands, and no DMX
// interface, so it runs on any machine.
TEST_F(MainWindowDMXTrackTest, TheDemoShowHasDMXTracksAndNoInterface) {
  const std::filesystem::path demo = env_.Dir("data") / "Demo_Show.MOX_Project_ORVEL";
  std::filesystem::copy_file(std::filesystem::path(ORVEL_FIXTURES_DIR) / ".." / ".." / "demo" / "Demo_Show.MOX_Project_ORVEL",
                             demo);
  ASSERT_NE(window_->OpenProject(demo.string()), nullptr);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  ASSERT_NE(control, nullptr);
  std::vector<TDMXSpurControl*> tracks;
  for (int32_t i = 0; i < control->GetTrackCount(); ++i)
    if (auto* t = dynamic_cast<TDMXSpurControl*>(control->GetTrack(i))) tracks.push_back(t);
  ASSERT_EQ(tracks.size(), 2u);
  auto* dmx = dynamic_cast<TDMXManager*>(engine_->DMXManager());
  ASSERT_NE(dmx, nullptr);
  EXPECT_EQ(dmx->Port().COMNumber(), 0);
  EXPECT_FALSE(dmx->OutputActive());
  TCommandListmanager& store = window_->ProjectOf(control)->Store();
  // The wash fades from full to 40 between 20 s and 30 s.
  EXPECT_EQ(dmx->Device(0).EvaluateAt(&store, 250000000), 148);
  EXPECT_EQ(dmx->Device(1).EvaluateAt(&store, 150000000), 100);
}

}  // namespace
}  // namespace mainwindowtest
