// The main window with the Z-LNK track's unit and the real bus manager and mixer: the
// Z-LNK actions are offered with their keys, standby switches
// once a second and a playing show plays on, last-bit encoding fits the bus's buffers to
// the mixer's blocks, and the mode checks show the managers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QLabel>
#include <QMenu>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "DemoShowTestSupport.h"
#include "devices/RS232_Manager.h"
#include "devices/ZLNK_Command.h"
#include "project/CommandList_Manager.h"
#include "project/InteractiveEditing.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/MainWindowTestSupport.h"
#include "foundation/Datei_Stream.h"
#include "project/Curve.h"

// QtGui's entry for a key event as the window system delivers it (shortcuts included).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
QT_END_NAMESPACE

namespace mainwindowtest {
namespace {

// The real bus manager; it notes the transport states it is given and the standby switches.
class TNotingZLnkManager : public TZLnkManager {
 public:
  void SetSchedulerState(uint8_t state) override {
    Noted.push_back("state " + std::to_string(state));
    TZLnkManager::SetSchedulerState(state);
  }
  void SetGlobalStandby(bool on) override {
    Noted.push_back(on ? "standby on" : "standby off");
    TZLnkManager::SetGlobalStandby(on);
  }
  // Scans are noted and answered from ScanAnswers (then: all scanned), no bytes sent.
  bool ScanDevices(int32_t device, bool singleOnly, bool interruptible) override {
    Scans.push_back(std::to_string(device) + (singleOnly ? " single" : " group") + (interruptible ? " interruptible" : ""));
    if (ScanAnswers.empty()) return true;
    const bool answer = ScanAnswers.front();
    ScanAnswers.erase(ScanAnswers.begin());
    return answer;
  }
  bool AnyPortBusy() override { return PortBusy; }
  std::vector<std::string> Noted, Scans;
  std::vector<bool> ScanAnswers;
  bool PortBusy = false;
};

class MainWindowZLNKTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    TRS232Manager::SetRealDeviceFallback(false);
    InitUnit_ZLNK_SpurControl();  // before the main window, as in the program
    MainWindowTest::SetUp();
    RegisterTrackClass(&TZLNKSpurControl::ClassDescriptor());
    window_->show();
    bus_ = dynamic_cast<TNotingZLnkManager*>(engine_->ZLnkManager());
    mixer_ = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
    ASSERT_NE(bus_, nullptr);
    ASSERT_NE(mixer_, nullptr);
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    auto sound = std::make_unique<TDirectSoundManager>(
        [](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); });
    managers.WaveMixer = std::make_unique<TWaveMixer>(sound.get(), [] { return 0u; });
    managers.DirectSound = std::move(sound);
    managers.ZLnk = std::make_unique<TNotingZLnkManager>();
  }
  void TearDown() override {
    window_.reset();
    MainWindowTest::TearDown();
    FinalizeUnit_ZLNK_SpurControl();
  }
  // The action of the key (F9 standby, F10 with the 0-position).
  void Key(Qt::Key key) {
    window_->Action(key == Qt::Key_F9 ? "Action_Modes_ZLNK_StandBy" : "Action_Modes_ZLNK_StandbyZero")->trigger();
  }
  bool Checked(const char* name) { return window_->Action(name)->isChecked(); }
  // A Z-LNK track on the test project's timeline, its lamp and transport commands known.
  TZLNKSpurControl* AddZLNKTrack(TMehrSpurControl* control) {
    RegisterCommandClasses({&TZLNKLampCommand::ClassDescriptor(), &TZLNKFlashCommand::ClassDescriptor(),
                            &TZLNKTransportCommand::ClassDescriptor()});
    return static_cast<TZLNKSpurControl*>(
        control->AddTrackOfClass(-1, &TZLNKSpurControl::ClassDescriptor(), false, false));
  }

  TNotingZLnkManager* bus_ = nullptr;
  TWaveMixer* mixer_ = nullptr;
};

TEST_F(MainWindowZLNKTrackTest, TheZLNKActionsAreOfferedWithTheirKeys) {
  QMenu* insert = window_->Menu("MI_Edit_Commands_Insert");
  QAction* track = window_->Action("Action_Commands_ZLNKtrack");
  ASSERT_NE(insert, nullptr);
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(insert->actions().contains(track));
  EXPECT_TRUE(window_->actions().contains(window_->Action("Action_Modes_ZLNK_StandBy")));
  ASSERT_NE(track->menu(), nullptr);
  const QList<QAction*> modes = track->menu()->actions();
  EXPECT_EQ(modes.size(), 9);
  EXPECT_TRUE(modes.contains(window_->Action("Action_EditMode_ZLNK_InsertFadeCommands")));
  EXPECT_TRUE(modes.contains(window_->Action("Action_EditMode_ZLNK_InsertIRcommands")));
  QMenu* zlnk = window_->Menu("MI_Modes_ZLNK");
  ASSERT_NE(zlnk, nullptr);
  for (const char* name : {"Action_Modes_ZLNK_StandBy", "Action_Modes_ZLNK_StandbyZero",
                           "Action_Modes_ZLNK_AutomaticStandby", "Action_Modes_ZLNK_LBE",
                           "Action_Modes_ZLNK_ScanAllDevs", "Action_Modes_ZLNK_ZLNKDevSettings"})
    EXPECT_TRUE(zlnk->actions().contains(window_->Action(name))) << name;
  EXPECT_EQ(window_->Action("Action_Modes_ZLNK_StandBy")->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_EQ(window_->Action("Action_Modes_ZLNK_StandbyZero")->shortcut(), QKeySequence(Qt::Key_F10));
  EXPECT_EQ(window_->Action("Action_Modes_ZLNK_ScanAllDevs")->shortcut(), QKeySequence(Qt::Key_F11));
  EXPECT_EQ(window_->Action("Action_Modes_ZLNK_ZLNKDevSettings")->shortcut(), QKeySequence(Qt::Key_F12));
  // The insert mode action sets the timeline's mode.
  TMehrSpurControl* control = OpenTestProject();
  window_->Action("Action_EditMode_ZLNK_InsertFlashCommands")->trigger();
  EXPECT_EQ(control->GetEditMode(), EditModeZLNKInsertFlash);
}

TEST_F(MainWindowZLNKTrackTest, StandbySwitchesOnceASecondAndAPlayingShowPlaysOn) {
  Key(Qt::Key_F9);
  EXPECT_TRUE(bus_->GlobalStandby());
  EXPECT_EQ(bus_->StandbySlidePosition, -1) << "the projectors keep their slide";
  gClock += 500;
  Key(Qt::Key_F9);
  EXPECT_TRUE(bus_->GlobalStandby()) << "a second press within a second does nothing";
  gClock += 600;
  Key(Qt::Key_F9);
  EXPECT_FALSE(bus_->GlobalStandby());

  // With the 0-position while the show plays: stop, switch, play on.
  OpenTestProject();
  PlayFrom(0);
  bus_->Noted.clear();
  gClock += 1000;
  Key(Qt::Key_F10);
  EXPECT_TRUE(bus_->GlobalStandby());
  EXPECT_EQ(bus_->StandbySlidePosition, 0);
  EXPECT_EQ(engine_->TransportState(), TransportPlay);
  ASSERT_GE(bus_->Noted.size(), 3u);
  EXPECT_EQ(bus_->Noted.front(), "state 1");
  EXPECT_EQ(bus_->Noted.back(), "state 3");
  EXPECT_NE(std::find(bus_->Noted.begin(), bus_->Noted.end(), "standby on"), bus_->Noted.end());
}

TEST_F(MainWindowZLNKTrackTest, F11ScansARoundOfZLNKTracksAndFromAHeaderItsOneDevice) {
  window_->Action("Action_Modes_ZLNK_ScanAllDevs")->trigger();
  EXPECT_TRUE(bus_->Scans.empty()) << "without a project nothing is scanned";
  TMehrSpurControl* control = OpenTestProject();
  std::vector<TZLNKSpurControl*> tracks;
  for (int32_t a : {4, 7, 9}) {
    tracks.push_back(AddZLNKTrack(control));
    tracks.back()->SetAddress(a);
  }
  ASSERT_EQ(control->GetTrackCount(), 3);
  // A round starts after the cursor and wraps.
  window_->Action("Action_Modes_ZLNK_ScanAllDevs")->trigger();
  EXPECT_EQ(bus_->Scans, (std::vector<std::string>{"7 group", "9 group", "4 group"}));
  EXPECT_EQ(window_->ZLNKScanCursor, 0);
  // Interrupted at the second: the cursor stays there and the next round goes on after it.
  bus_->Scans.clear();
  bus_->ScanAnswers = {true, false};
  window_->ScanNextZLNKTrackDevice(true);
  EXPECT_EQ(bus_->Scans, (std::vector<std::string>{"7 group interruptible", "9 group interruptible"}));
  EXPECT_EQ(window_->ZLNKScanCursor, 2);
  bus_->Scans.clear();
  window_->ScanNextZLNKTrackDevice(true);
  EXPECT_EQ(bus_->Scans, (std::vector<std::string>{"4 group interruptible", "7 group interruptible",
                                                   "9 group interruptible"}));

  // The header's entry scans the one device of its track; it is offered while the ports are open.
  bus_->Scans.clear();
  bus_->SetPortsOpen(true);
  tracks[1]->PopupHeaderMenu();
  QMenu* header = ZLNKSpurHeaderPopupMenu();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->objectName(), "PopupMenu_HeaderPanel_ZLNKDeviceSpur");
  EXPECT_EQ(header->actions().at(0)->text(), "- Z-LNK-track-header -");
  auto* scan = header->findChild<QAction*>("MI_ZLNK_ScanDevice");
  auto* settings = header->findChild<QAction*>("MI_ZLNK_DeviceSettings");
  ASSERT_NE(scan, nullptr);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(scan->text(), "scan connected Z-LNK-device");
  EXPECT_EQ(scan->shortcut(), QKeySequence(Qt::Key_F11));
  EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::Key_F12));
  EXPECT_TRUE(scan->isEnabled());
  scan->trigger();
  header->close();
  EXPECT_EQ(bus_->Scans, std::vector<std::string>{"7 single"});
  bus_->SetPortsOpen(false);
  tracks[1]->PopupHeaderMenu();
  EXPECT_FALSE(scan->isEnabled());
  header->close();
  // Not while playing.
  bus_->Scans.clear();
  PlayFrom(0);
  window_->Action("Action_Modes_ZLNK_ScanAllDevs")->trigger();
  EXPECT_TRUE(bus_->Scans.empty());
  tracks[1]->PopupHeaderMenu();
  EXPECT_FALSE(settings->isEnabled());
  header->close();
  engine_->SetTransportState(TransportStop);
  // The track's own popup.
  QMenu* track = ZLNKSpurPopupMenu();
  EXPECT_EQ(track->objectName(), "PopupMenu_ProjektorSpur");
  EXPECT_EQ(track->actions().at(0)->text(), "- Z-LNK-track -");
  EXPECT_EQ(tracks[0]->PopupMenu.data(), track);
}

TEST_F(MainWindowZLNKTrackTest, F12OpensTheDeviceSettingsOfTheHeadersDeviceAndNotWhilePlaying) {
  window_->Action("Action_Modes_ZLNK_ZLNKDevSettings")->trigger();
  EXPECT_EQ(IndexOf("peer: ExecuteZLNKDeviceSettings"), std::string::npos) << "no project";
  TMehrSpurControl* control = OpenTestProject();
  TZLNKSpurControl* track = AddZLNKTrack(control);
  track->SetAddress(6);
  window_->Action("Action_Modes_ZLNK_ZLNKDevSettings")->trigger();
  EXPECT_NE(IndexOf("peer: ExecuteZLNKDeviceSettings timeline 0 0"), std::string::npos);
  track->PopupHeaderMenu();
  ZLNKSpurHeaderPopupMenu()->findChild<QAction*>("MI_ZLNK_DeviceSettings")->trigger();
  ZLNKSpurHeaderPopupMenu()->close();
  EXPECT_NE(IndexOf("peer: ExecuteZLNKDeviceSettings timeline 6 0"), std::string::npos);
  Events().clear();
  PlayFrom(0);
  window_->Action("Action_Modes_ZLNK_ZLNKDevSettings")->trigger();
  EXPECT_EQ(IndexOf("peer: ExecuteZLNKDeviceSettings"), std::string::npos);
  engine_->SetTransportState(TransportStop);
}

TEST_F(MainWindowZLNKTrackTest, TheAutomaticScanRunsEveryFiveSecondsWhileNothingElseWantsTheBus) {
  WriteGlobalInteger(TFormMehrspurEditor::kSettingsSection, "ZLNK_AutoScanIntervall", 1000);
  window_.reset();
  window_ = std::make_unique<TFormMehrspurEditor>();
  window_->show();
  window_->activateWindow();
  QApplication::setActiveWindow(window_.get());
  TMehrSpurControl* control = OpenTestProject();
  AddZLNKTrack(control)->SetAddress(3);
  Start();
  const auto scans = [&] {
    const size_t n = bus_->Scans.size();
    bus_->Scans.clear();
    return n;
  };
  scans();
  Pass(1000);
  EXPECT_EQ(scans(), 1u) << "the stored 1000 ms, then at least 5 s";
  Pass(1000);
  EXPECT_EQ(scans(), 0u);
  Pass(4000);
  EXPECT_EQ(scans(), 1u);
  // Playing, or a port with bytes waiting: 5 s later again.
  PlayFrom(0);
  Pass(5000);
  EXPECT_EQ(scans(), 0u);
  engine_->SetTransportState(TransportStop);
  bus_->PortBusy = true;
  Pass(5000);
  EXPECT_EQ(scans(), 0u);
  bus_->PortBusy = false;
  Pass(5000);
  EXPECT_EQ(scans(), 1u);
  EXPECT_EQ(bus_->Scans.size(), 0u);
}

TEST_F(MainWindowZLNKTrackTest, LastBitEncodingFitsTheBusBuffersToTheMixerBlocks) {
  // Without a project it does nothing.
  window_->Action("Action_Modes_ZLNK_LBE")->trigger();
  EXPECT_FALSE(mixer_->GetEncodeToLastBit());
  OpenTestProject();
  ASSERT_EQ(bus_->NumBuffers(), 20);
  // 20 buffers of 204 bytes fit into 3 blocks of 8160 bytes (3 x 2040 sample pairs): the
  // buffers take the blocks' 3 x 4080 bytes.
  mixer_->SetBlockSizeMS(0);
  mixer_->SetBlockSize(8160);
  mixer_->SetBlockNumber(3);
  ASSERT_EQ(mixer_->GetBlockSize(), 8160);
  window_->Action("Action_Modes_ZLNK_LBE")->trigger();
  EXPECT_TRUE(mixer_->GetEncodeToLastBit());
  EXPECT_EQ(bus_->NumBuffers(), 60);
  // Off: the buffers stay.
  window_->Action("Action_Modes_ZLNK_LBE")->trigger();
  EXPECT_FALSE(mixer_->GetEncodeToLastBit());
  EXPECT_EQ(bus_->NumBuffers(), 60);
  // Blocks too small for the buffers: the count stays, the encoding comes on.
  mixer_->SetBlockSize(4000);
  window_->Action("Action_Modes_ZLNK_LBE")->trigger();
  EXPECT_TRUE(mixer_->GetEncodeToLastBit());
  EXPECT_EQ(bus_->NumBuffers(), 60);
  // Big blocks: as many buffers as the scheduler has.
  window_->Action("Action_Modes_ZLNK_LBE")->trigger();
  mixer_->SetBlockSize(441000);
  window_->Action("Action_Modes_ZLNK_LBE")->trigger();
  EXPECT_EQ(bus_->NumBuffers(), TOutputSheduler::MaxNumBuffers);
}

TEST_F(MainWindowZLNKTrackTest, TheModeChecksAndTheAutoStandbyTextFollowTheManagers) {
  OpenTestProject();
  Pass(250);
  EXPECT_FALSE(Checked("Action_Modes_ZLNK_StandBy"));
  EXPECT_FALSE(Checked("Action_Modes_ZLNK_LBE"));
  EXPECT_FALSE(Checked("Action_Modes_ZLNK_AutomaticStandby"));
  bus_->StandbySlidePosition = 0;
  bus_->SetGlobalStandby(true);
  mixer_->SetEncodeToLastBit(true);
  Pass(250);
  EXPECT_TRUE(Checked("Action_Modes_ZLNK_StandBy"));
  EXPECT_TRUE(Checked("Action_Modes_ZLNK_StandbyZero"));
  EXPECT_TRUE(Checked("Action_Modes_ZLNK_LBE"));
  bus_->StandbySlidePosition = -1;
  Pass(250);
  EXPECT_TRUE(Checked("Action_Modes_ZLNK_StandBy"));
  EXPECT_FALSE(Checked("Action_Modes_ZLNK_StandbyZero"));
  bus_->SetGlobalStandby(false);

  // The automatic standby's caption and label show its text while it is on.
  auto* label = window_->findChild<QLabel*>("Label_Modes_ZLNK_AutomaticStandby");
  ASSERT_NE(label, nullptr);
  window_->Action("Action_Modes_ZLNK_AutomaticStandby")->trigger();
  EXPECT_TRUE(bus_->GetAutoStandbyEnabled());
  Pass(250);
  EXPECT_TRUE(Checked("Action_Modes_ZLNK_AutomaticStandby"));
  const QString text = QString::fromStdString(bus_->GetAutoStandbyText());
  EXPECT_EQ(window_->Action("Action_Modes_ZLNK_AutomaticStandby")->text(), text);
  EXPECT_EQ(label->text(), text);
  EXPECT_FALSE(text.isEmpty());
  window_->Action("Action_Modes_ZLNK_AutomaticStandby")->trigger();
  Pass(250);
  EXPECT_FALSE(Checked("Action_Modes_ZLNK_AutomaticStandby"));
  EXPECT_TRUE(label->text().isEmpty());
}

// "Prev command values": a new flash takes its times from the fade-list command of the
// track's own device that is active at the click, not from another device's.
TEST_F(MainWindowZLNKTrackTest, PrevCommandValuesComeFromTheOwnDevicesActiveCommand) {
  TMehrSpurControl* control = OpenTestProject();
  TZLNKSpurControl* track = AddZLNKTrack(control);
  ASSERT_NE(track, nullptr);
  TCommandListmanager& store = *project_->CommandStore();
  auto flash = [&](int32_t address, int64_t start, int64_t period) {
    TCommandStoreAccess access(&store, true);
    auto* f = PlaceCommand<TZLNKFlashCommand>(&store, address, start, 4 * kSecond);
    f->SetPeriod(period);
    f->SetDestBrightness(100);
    return f;
  };
  flash(0, 1 * kSecond, 3 * kSecond / 10);
  flash(1, 1 * kSecond, 7 * kSecond / 10);
  window_->Action("Action_Modes_InsertValuesMode_PrevCommand")->trigger();
  control->SetEditMode(EditModeZLNKInsertFlash);
  track->MousePoint = QPoint(track->TimeToPixel(true, 3 * kSecond), 20);
  track->KeyFlags = MK_LBUTTON;
  ASSERT_EQ(track->InsertCommands(EditModeZLNKInsertFlash), MouseActionZLNKEndBrightnessAndDuration);
  auto* made = dynamic_cast<TZLNKFlashCommand*>(store.GetFocusedCommand());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Address(), 0);
  EXPECT_EQ(made->Period(), 3 * kSecond / 10);
  EXPECT_EQ(made->DestBrightness(), 0) << "after a lit flash the new one switches off";
  control->SetEditMode(EditModeEditing);
}

// With the curve files' manager, which the commands open their curves through.
class MainWindowZLNKCurvesTest : public MainWindowZLNKTrackTest {
 protected:
  void SetUp() override {
    InitUnit_Curve();
    MainWindowZLNKTrackTest::SetUp();
  }
  void TearDown() override {
    MainWindowZLNKTrackTest::TearDown();
    FinalizeUnit_Curve();
  }
};

// "Prev command values" with curves: a new fade takes the curve of the active fade, a new
// flash the up and down curves of the active flash as well; "Default values" none.
TEST_F(MainWindowZLNKCurvesTest, PrevCommandValuesCarryTheActiveCommandsCurves) {
  TMehrSpurControl* control = OpenTestProject();
  TZLNKSpurControl* track = AddZLNKTrack(control);
  ASSERT_NE(track, nullptr);
  auto curveFile = [&](const char* name, double middle) {
    const std::filesystem::path file = env_.Dir("data") / name;
    TKELFileStream out(file, -1, false, false);
    out.WriteString(CurveFileHeaderText);
    out.WriteInteger(0);
    for (double sample : {0.0, middle, 1.0}) out.WriteInteger(int32_t(std::lround(sample * CurveSampleMax)));
    out.Close();
    return file.string();
  };
  const std::string soft = curveFile("soft.crv", 0.2), up = curveFile("up.crv", 0.7), down = curveFile("down.crv", 0.4);
  TCommandListmanager& store = *project_->CommandStore();
  {
    TCommandStoreAccess access(&store, true);
    auto* fade = PlaceCommand<TZLNKLampCommand>(&store, 0, 1 * kSecond, kSecond);
    fade->SetDestBrightness(0);
    fade->SetCurveFile(soft);
    auto* flash = PlaceCommand<TZLNKFlashCommand>(&store, 0, 10 * kSecond, 4 * kSecond);
    flash->SetDestBrightness(0);
    flash->SetCurveFile(soft);
    flash->SetUpCurveFile(up);
    flash->SetDownCurveFile(down);
  }
  ASSERT_NE(dynamic_cast<TZLNKLampCommand*>(store.GetCommandList(&TZLNKLampCommand::ClassDescriptor(), 0, false)->At(0))
                ->CurveFile(),
            nullptr);
  auto insertAt = [&](int32_t mode, int64_t time) {
    control->SetEditMode(mode);
    track->MousePoint = QPoint(track->TimeToPixel(true, time), 20);
    track->KeyFlags = MK_LBUTTON;
    EXPECT_NE(track->InsertCommands(mode), 0);
    control->SetEditMode(EditModeEditing);
    return dynamic_cast<TZLNKLampCommand*>(store.GetFocusedCommand());
  };
  window_->Action("Action_Modes_InsertValuesMode_PrevCommand")->trigger();
  TZLNKLampCommand* fade = insertAt(EditModeZLNKInsertFades, 3 * kSecond);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->Curve(), soft);
  EXPECT_NE(fade->CurveFile(), nullptr);
  auto* flash = dynamic_cast<TZLNKFlashCommand*>(insertAt(EditModeZLNKInsertFlash, 12 * kSecond));
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->Curve(), soft);
  EXPECT_EQ(flash->UpCurve(), up);
  EXPECT_EQ(flash->DownCurve(), down);
  window_->Action("Action_Modes_InsertValuesMode_Default")->trigger();
  fade = insertAt(EditModeZLNKInsertFades, 20 * kSecond);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->Curve(), "");
}

// F9 as the keyboard gives it: through the window's shortcut map to the standby action
// (enabled with a project open).
TEST_F(MainWindowZLNKTrackTest, F9FromTheKeyboardSwitchesTheGlobalStandby) {
  OpenTestProject();
  window_->activateWindow();
  QApplication::processEvents();
  auto key = [&](Qt::Key k) {
    qt_handleKeyEvent(window_->windowHandle(), QEvent::KeyPress, k, Qt::NoModifier);
    qt_handleKeyEvent(window_->windowHandle(), QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::processEvents();
  };
  ASSERT_NE(window_->windowHandle(), nullptr);
  int triggered = 0;
  QObject::connect(window_->Action("Action_Modes_ZLNK_StandBy"), &QAction::triggered, [&] { ++triggered; });
  key(Qt::Key_F9);
  EXPECT_EQ(triggered, 1);
  EXPECT_TRUE(bus_->GlobalStandby());
  EXPECT_EQ(bus_->StandbySlidePosition, -1);
  gClock += 1100;
  key(Qt::Key_F9);
  EXPECT_FALSE(bus_->GlobalStandby());
  gClock += 1100;
  key(Qt::Key_F10);
  EXPECT_TRUE(bus_->GlobalStandby());
  EXPECT_EQ(bus_->StandbySlidePosition, 0);
}

// The demo show the program opens: a projector's Z-LNK track with fades, a slide change,
// a flash and a shutter, a relay adapter's track, and no Z-LNK interface, so it runs on any machine.
TEST_F(MainWindowZLNKTrackTest, TheDemoShowHasAZLNKTrackAndNoInterface) {
  RegisterCommandClasses(ZLNKCommandClasses());
  StartProjectServices();
  const std::vector<TZLNKSpurControl*> tracks = OpenDemoShowTracks<TZLNKSpurControl>(*window_, env_.Dir("data"));
  ASSERT_EQ(tracks.size(), 2u);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  EXPECT_EQ(tracks[0]->GetTrackAddress(), 0);
  EXPECT_EQ(bus_->GetDevice(0).Name(), "Slide projector");
  // The second track switches a relay adapter.
  EXPECT_EQ(tracks[1]->GetTrackAddress(), 1);
  EXPECT_EQ(bus_->GetDevice(1).Name(), "Stage relays");
  // The opening ran a scan round over the show's Z-LNK tracks, from the track after the
  // cursor (the first), wrapping.
  EXPECT_EQ(bus_->Scans, (std::vector<std::string>{"1 group", "0 group"}));
  for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) EXPECT_EQ(bus_->GetBlockCOMNumber(b), 0) << b;
  TCommandListmanager& store = window_->ProjectOf(control)->Store();
  std::vector<int32_t> counts;
  for (int32_t list = 0; list < TZLNKSpurControl::ListCount; ++list) {
    TCommandList* commands = tracks[0]->GetCommandListByIndex(list, 0);
    counts.push_back(commands ? commands->Size() : 0);
  }
  // Three fades and the flash; the slide change; the shutter.
  EXPECT_EQ(counts, (std::vector<int32_t>{4, 1, 1, 0, 0, 0, 0}));
  auto* flash = dynamic_cast<TZLNKFlashCommand*>(store.GetCommandList(&TZLNKLampCommand::ClassDescriptor(), 0, false)->At(3));
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->EffectivePeriod(), kSecond);
  window_.reset();
  StopProjectServices();
}

}  // namespace
}  // namespace mainwindowtest
