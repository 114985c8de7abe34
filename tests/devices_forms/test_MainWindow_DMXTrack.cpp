// The main window with the DMX track's unit: its DMX actions are offered and join the
// "Insert commands" menu, the mode action sets the DMX insert mode, and the information
// line shows the DMX statistics; the header shows the value of the passes while the show plays.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <condition_variable>
#include <mutex>

#include "devices/DMX_Manager.h"
#include "DemoShowTestSupport.h"
#include "devices/DeviceTestSupport.h"
#include "devices/forms/DMX_SpurControl.h"
#include "editor/MainWindowTestSupport.h"
#include "project/CommandList.h"
#include "project/MehrSpur_Projekt.h"

#include <fstream>

namespace mainwindowtest {
namespace {

// The DMX thread on the test's master tick: after a pass it sleeps until the test lets it
// go, so that the test makes the output passes itself.
class TDMXPassEngine : public IDMXEngine {
 public:
  uint32_t TickMS() override { return program_->TickMS(); }  // the test's master tick
  void Sleep(uint32_t) override {
    std::unique_lock lock(m_);
    asleep_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
  }
  // The thread has made its first pass and sleeps.
  bool WaitAsleep() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return asleep_; });
  }
  void Interrupt() override {}
  void Release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  // The rest as in the program: the engine's position, store and show-wide access.
  int64_t GetPosition() override { return program_->GetPosition(); }
  TCommandListmanager* ActiveStore() override { return program_->ActiveStore(); }
  bool BeginAccess() override { return program_->BeginAccess(); }
  void EndAccess() override { program_->EndAccess(); }
  bool NewProjectSetup() override { return program_->NewProjectSetup(); }
  bool IsConfiguredClient() override { return program_->IsConfiguredClient(); }

 private:
  std::unique_ptr<IDMXEngine> program_ = CreateProgramDMXEngine();
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
  bool asleep_ = false;
};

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
    if (!withPassEngine_) {
      managers.DMX = std::make_unique<TDMXManager>();
      return;
    }
    auto engine = std::make_unique<TDMXPassEngine>();
    passEngine_ = engine.get();
    managers.DMX = std::make_unique<TDMXManager>(std::move(engine));
  }
  void TearDown() override {
    if (passEngine_) passEngine_->Release();
    window_.reset();
    StopProjectServices();
    MainWindowTest::TearDown();
    FinalizeUnit_DMX_SpurControl();
  }
  // A project of DMX tracks at address 5 with the command lines given.
  std::filesystem::path WriteProject(const std::string& name, int32_t com, const std::vector<std::string>& commands) {
    const std::filesystem::path file = env_.Dir("data") / name;
    std::ofstream out(file, std::ios::binary);
    for (const char* line :
         {"[MOX Meridon 2 Multitrack Project]", "Filetype=ORVEL server-Project", "Version=4.97", "[Global_Settings]",
          "Length=600000000", "TrackCount=1", "[TrackInfos_0]", "Type=TDMXSpurControl", "Address=5", "Height=60",
          "[DMXDevices_Globals]"})
      out << line << "\r\n";
    out << "COMNr=" << com << "\r\n";
    for (const char* line : {"SavedNumberOfDevices=100", "[DMXDevice_5]", "Name=Wash", "Enabled=1", "[Project_Globals]"})
      out << line << "\r\n";
    out << "CommandCount=" << commands.size() << "\r\n";
    for (size_t i = 0; i < commands.size(); ++i)
      out << "[Command_" << i << "]\r\nType=88\r\nCommandGUID=" << i + 1 << "\r\nAddress=5\r\n"
          << commands[i] << "\r\n";
    return file;
  }
  TDMXPassEngine* passEngine_ = nullptr;
  bool withPassEngine_ = false;
};

// The DMX output passes on a pseudo-terminal while the show plays on the test's tick.
class MainWindowDMXPlayTest : public MainWindowDMXTrackTest {
 protected:
  MainWindowDMXPlayTest() { withPassEngine_ = true; }
  void TearDown() override {
    MainWindowDMXTrackTest::TearDown();
    TRS232Manager::SetRealDeviceFallback(true);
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
  // The information combo carries the statistics as the manager formats them.
  window_->show();
  window_->UpdateInformationsCombo();
  QStringList items;
  for (int i = 0; i < window_->ComboBox_Informations->count(); ++i) items << window_->ComboBox_Informations->itemText(i);
  EXPECT_TRUE(items.contains(QString::fromStdString("DMX-output: " + dmx->FormatStatistics()))) << items.join("|").toStdString();
}

// A project with a DMX track at address 5 and one set command; no DMX interface (COM 0).
TEST_F(MainWindowDMXTrackTest, AProjectWithADMXTrackOpensAndInsertsStartAtTheDevicesValue) {
  const auto file = WriteProject("DMX.MOX_Project_ORVEL", 0,
                                 {"StartTime=10000000\r\nDuration=0\r\nCurve=\r\nInterpolation=0\r\nValue_0=120"});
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
  const std::vector<TDMXSpurControl*> tracks = OpenDemoShowTracks<TDMXSpurControl>(*window_, env_.Dir("data"));
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[2]->GetTrackAddress(), 2);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  auto* dmx = dynamic_cast<TDMXManager*>(engine_->DMXManager());
  ASSERT_NE(dmx, nullptr);
  EXPECT_EQ(dmx->Port().COMNumber(), 0);
  EXPECT_FALSE(dmx->OutputActive());
  TCommandListmanager& store = window_->ProjectOf(control)->Store();
  // The wash fades from full to 40 between 20 s and 30 s.
  EXPECT_EQ(dmx->Device(0).EvaluateAt(&store, 250000000), 148);
  EXPECT_EQ(dmx->Device(1).EvaluateAt(&store, 150000000), 100);
}

TEST_F(MainWindowDMXPlayTest, TheHeaderShowsTheDevicesValueWhileTheShowPlays) {
  devtest::TPty interface;
  WriteGlobalString("SerialPorts", "COM1", interface.Path());
  TRS232Manager::SetRealDeviceFallback(false);
  // A fade from 0 to 200 over the first 10 s.
  const auto file = WriteProject("DMXPlay.MOX_Project_ORVEL", 1,
                                 {"StartTime=0\r\nDuration=100000000\r\nCurve=\r\nInterpolation=0\r\nValue_0=200"});
  window_->show();
  ASSERT_NE(window_->OpenProject(file.string()), nullptr);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  ASSERT_NE(control, nullptr);
  auto* track = dynamic_cast<TDMXSpurControl*>(control->GetTrack(0));
  ASSERT_NE(track, nullptr);
  auto* dmx = dynamic_cast<TDMXManager*>(engine_->DMXManager());
  ASSERT_NE(dmx, nullptr);
  ASSERT_EQ(dmx->Port().COMNumber(), 1);
  dmx->OpenPort();
  ASSERT_TRUE(dmx->Port().IsOpen());
  PlayFrom(0);
  ASSERT_TRUE(passEngine_->WaitAsleep()) << "the DMX thread's own pass is behind it";
  std::vector<int32_t> shown;
  for (int step = 0; step < 4; ++step) {
    Pass(2000);
    ASSERT_EQ(engine_->TransportState(), TransportPlay);
    dmx->OutputPass();  // the DMX thread's pass at the play position
    const int32_t value = dmx->Device(5).Value();
    EXPECT_EQ(dmx->LastFrame()[size_t(DMXFrameHeaderLength + 5)], uint8_t(value));
    Pass(100);  // the next header refresh marks the header, which repaints with the value
    QImage image(track->GetHeaderPanel()->size(), QImage::Format_ARGB32);
    track->GetHeaderPanel()->render(&image);
    EXPECT_EQ(track->GetHeaderPanel()->toolTip().toStdString(), "Wash\r\n Value: " + std::to_string(value));
    EXPECT_FALSE(dmx->Device(5).Changed) << "the header took the change";
    shown.push_back(value);
  }
  // The fade rises as the show plays.
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]) << i;
  EXPECT_GT(shown.front(), 0);
  dmx->ClosePort();
}

}  // namespace
}  // namespace mainwindowtest
