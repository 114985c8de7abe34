/*
 * Drives the LAN adapter window, its preset and input editors and the parallel-port remote window
 * through their widgets, then checks device state, saved files and list texts. The fixture starts
 * an adapter manager with one device against a simulated box on the loopback host, so a line the
 * box writes takes the network path to the device and from there to the window. Time is a counter
 * that moves only when a test adds to it, while network traffic is awaited with WaitFor. A window
 * is built in the test body, after the manager has been published in its global, and is destroyed
 * before the manager.
 */
#include "control/forms/Form_MOX_LAN_Adapter_Manager.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/forms/Form_RemoteControl.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/ParallelPort.h"
#include "platform/PlatformTime.h"
#include "project/TimecodeChase.h"
#include "support/CapturedDialogs.h"
#include "support/StillChaseEngine.h"
#include "support/LoopbackSupport.h"
#include "support/SimulatedLANAdapter.h"
#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Milliseconds read by both the platform clock and the manager. It is not reset between tests, so
// time never runs backwards within the process, and it stands still during a WaitFor unless the
// test moves it.
uint32_t gNow = 100000;

// sendEvent delivers at once and needs no window-system focus, so the handlers have run when this
// returns. The widget has to survive the press, because the release goes to the same pointer.
void KeyClick(QWidget* widget, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier), release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// Sends only the double-click event, without the press and release that come before it from a real
// mouse. The point lies 4 pixels inside the top left corner, so it hits even a small widget.
void DoubleClick(QWidget* widget) {
  const QPointF at(4, 4);
  QMouseEvent click(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &click);
}

// Binary mode keeps line endings as they are, so two results compare byte for byte. A file that
// cannot be opened gives an empty string.
std::string ReadAllText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A port that refuses to start and yields no data, enough to build the remote window where only
// its scrolling matters.
struct TFakePortForWheel : IParallelPortIO {
  bool Start(uint16_t) override { return false; }
  void Stop() override {}
  bool Running() const override { return false; }
  std::optional<uint8_t> ReadPort(uint16_t) override { return std::nullopt; }
  bool WritePort(uint16_t, uint8_t) override { return false; }
};

// Reports a constant state and position and hands searched positions back unchanged, so nothing
// the window does can move playback.
struct TIdleTransportForWheel : IRemoteControlTransport {
  void StartPause() override {}
  void StartPlaying() override {}
  void StopPlaying() override {}
  void PausePlaying() override {}
  uint8_t TransportState() const override { return 1; }
  int64_t GetPosition() const override { return 0; }
  void SetPosition(int64_t) override {}
  int64_t FindNextCommand(int64_t p) override { return p; }
  int64_t FindPreviousCommand(int64_t p) override { return p; }
  void FollowPosition() override {}
  bool ProgramBusyOrClosing() const override { return false; }
};
uint32_t Clock() { return gNow; }


// Shared setup for the tests below: temporary folders, global settings, the simulated box and a
// running manager. Tests add the window themselves, because the input editor and the
// remote-control tests do without it.
class LANAdapterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetTimeSourceForTests(&Clock);
    // The globals may already be set up in this process; only the fixture that created them takes
    // them down again.
    owns = !IsGlobaleDefinitionenSetUp();
    if (owns) InitGlobaleDefinitionen();
    ProgramClosing = false;
    // Presets saved by the editor land in the temporary folder, where the tests look for the files
    // by name.
    NetAdapterPresetsPath = env.Root() / "Presets" / "MOX-NET Adapter";
    fs::create_directories(NetAdapterPresetsPath);
    const std::string s = "MOX_LAN_Adapter_Settings1";
    // Written before the manager is created, so that it starts with the one device that Dev()
    // fetches at index 0.
    WriteGlobalInteger("MOX_LAN_Adapter_Settings", "AdapterCount", 1);
    // A loopback host before "Active": nothing connects to the factory address.
    WriteGlobalString(s, "AdapterHostIP", "127.0.0.1");
    WriteGlobalInteger(s, "AdapterPort", box.Port());
    // The device starts switched off, so each test picks the moment of connecting, by check box or
    // by SetActive.
    WriteGlobalBool(s, "Active", false);
    remote = std::make_unique<TKEL_RemoteCommands_Manager>();
    lan = std::make_unique<TKEL_LAN_Adapter_Manager>([] { return gNow; });
    lan->SetRemoteCommands(remote.get());
    lan->SetEngine(&engine, &chase);
    lan->Start();
    // The window's constructor is given no manager, so the global has to be set before a test
    // builds one.
    LANAdapterManager = lan.get();
  }
  // Takes things down against the order of their use: the window shows a device of the manager,
  // and the manager holds a raw pointer to the remote commands. The global is cleared before the
  // manager is freed, so it never dangles.
  void TearDown() override {
    window.reset();
    LANAdapterManager = nullptr;
    lan.reset();
    remote.reset();
    if (owns) FinalizeGlobaleDefinitionen();
    platform::SetTimeSourceForTests(nullptr);
  }
  // One idle round: the clock moves, the manager ticks, then the window redraws from the state
  // that tick produced. It dereferences the window, so it may be called only after the window is
  // built.
  void Update(uint32_t ms = 500) {
    gNow += ms;
    lan->Tick(gNow);
    window->IdleUpdate(nullptr, gNow);
  }
  // Goes to the manager on each call instead of keeping a pointer; device 0 has to exist.
  TKEL_LAN_Adapter_Device& Dev() { return *lan->GetDevice(0); }
  TFrame_MOX_LAN_Adapter_Device& Panel() { return *window->Frame_MOX_LAN_Adapter_Device; }

  TTempEnvironment env;
  bool owns = false;
  TSimulatedLANAdapter box;
  TStillChaseEngine engine;
  // Constructed from the engine, so it must stay declared after it.
  TTimecodeChase chase{engine};
  std::unique_ptr<TKEL_RemoteCommands_Manager> remote;
  std::unique_ptr<TKEL_LAN_Adapter_Manager> lan;
  std::unique_ptr<TFormMOX_LAN_Adapter_Manager> window;
};

// Follows the title through its three states, plain, "(Connecting)" and "(ON)", then checks the
// reset of the timecode values and how long a received timecode counts as active.
TEST_F(LANAdapterWindowTest, CaptionDefaultsAndTheTimecodeSyncState) {
  window = std::make_unique<TFormMOX_LAN_Adapter_Manager>();
  window->show();
  Update();
  EXPECT_EQ(window->windowTitle().toStdString(), "MOX-NET Adapter");
  ASSERT_EQ(Panel().Device(), &Dev());
  Panel().CheckBox_AdapterEnabled->click();
  Update();
  EXPECT_EQ(window->windowTitle().toStdString(), "MOX-NET Adapter (Connecting)");
  // The greeting is judged within 100 ms of the master tick: the clock waits for it.
  ASSERT_TRUE(WaitFor([&] { return Panel().ComboBox_Adapter_Incoming->itemText(0).contains("8Pin-Input-Server"); }));
  Update();
  EXPECT_EQ(window->windowTitle().toStdString(), "MOX-NET Adapter (ON)");
  EXPECT_TRUE(Panel().CheckBox_AdapterConnected->isChecked());

  // All three values are moved off their defaults first, so the button has something to undo: 300,
  // 900 and -200 must become 0, 500 and 0.
  Dev().SetTimeCodePrerollTime(300);
  Dev().SetTimeCodeTolerancyTime(900);
  Dev().SetTimeCodeOffsetTime(-200);
  Panel().Button_Default->click();
  EXPECT_EQ(Dev().TimeCodePrerollTime(), 0);
  EXPECT_EQ(Dev().TimeCodeTolerancyTime(), 500);
  EXPECT_EQ(Dev().TimeCodeOffsetTime(), 0);
  // Read without an Update in between, so the button itself has to refresh the edit field.
  EXPECT_EQ(Panel().MouseUpDownEdit_Timecode_Tolerancy->value(), 500);

  EXPECT_FALSE(window->IsTimecodeSyncActive(gNow));
  Panel().CheckBox_SyncToTimeCode->click();
  ASSERT_TRUE(Dev().EnableTimecodeReading());
  box.Write("MIDI:mtc=" + TGlobalMediaManager::TimeToStrFormat(1, 20'000'000) + "\n");
  ASSERT_TRUE(WaitFor([&] { return chase.TimecodeCount > 0; }));
  Update(10);
  // The time is an argument, so a long silence can be asked about without moving the clock: 9000
  // ms ahead the sync still counts as active, 10001 ms ahead it no longer does.
  EXPECT_TRUE(window->IsTimecodeSyncActive(gNow + 9000));
  EXPECT_FALSE(window->IsTimecodeSyncActive(gNow + 10001));
  EXPECT_NE(Panel().Label_TimecodeInfo->text().toStdString().find("I: "), std::string::npos);
}

// The number in front of a line counts its repeats after the first arrival, so three equal lines
// give "(2)" and not "(3)". The list must fill as lines arrive, since no Update runs during the
// waits.
TEST_F(LANAdapterWindowTest, IncomingRepeatsCountAndThePreOffsetReadsHex) {
  window = std::make_unique<TFormMOX_LAN_Adapter_Manager>();
  Update();
  Dev().SetActive(true);
  ASSERT_TRUE(WaitFor([&] { return Dev().IsConnected(); }));
  box.Write("Hello box\nHello box\nHello box\n");
  ASSERT_TRUE(WaitFor([&] { return Panel().ComboBox_Adapter_Incoming->itemText(0).contains("(2)"); }));
  // The wait accepts the count anywhere in the item; this pins it to the very start, with its
  // leading blank.
  EXPECT_TRUE(Panel().ComboBox_Adapter_Incoming->itemText(0).startsWith(" (2) "));
  // The greeting, one item for the three lines, and "not connected".
  EXPECT_EQ(Panel().ComboBox_Adapter_Incoming->count(), 3);
  // The free-timecode boxes work while its "Read" is checked.
  Panel().CheckBox_SyncToFreeTimecode->click();
  Update(10);
  ASSERT_TRUE(Panel().CheckBox_FreeTimecode_PreOffset_Hexadecimal->isEnabled());
  // The text is read as hexadecimal although the display is still decimal: ff is 15 * 16 + 15 =
  // 255, and the field then shows "255". Checking the box changes only the notation, to "$ff".
  Panel().MouseUpDownEdit_FreeTimecode_PreOffset->setText("ff");
  // Called by hand, standing in for the end of typing that setting the text from code does not
  // bring about.
  Panel().PreOffsetEdited();
  EXPECT_EQ(Dev().FreeTimeCodePreOffset, 255);
  EXPECT_EQ(Panel().MouseUpDownEdit_FreeTimecode_PreOffset->text().toStdString(), "255");
  Panel().CheckBox_FreeTimecode_PreOffset_Hexadecimal->click();
  EXPECT_EQ(Panel().MouseUpDownEdit_FreeTimecode_PreOffset->text().toStdString(), "$ff");
}

// Takes a preset through add, save, rename, reselect and delete. The rows of the tree stand for
// inputs of the device's preset, so once that preset is deleted they must not be used to reach the
// old ones.
TEST_F(LANAdapterWindowTest, ThePresetEditorHoldsNoPointerIntoADeletedPreset) {
  window = std::make_unique<TFormMOX_LAN_Adapter_Manager>();
  Update();
  TFrame_LAN_Adapter_InputsPreset& editor = *Panel().Frame_LAN_Adapter_InputsPreset;
  // The chooser picks the command that starts the show for the first input only.
  const TKEL_RemoteCommand_CustomCommand* start = nullptr;
  // Looked up by its command string, so the test does not depend on the order of the command list.
  for (int32_t i = 0; i < remote->GetCommandCount(); ++i)
    if (remote->GetCommand(i)->CommandString == ".START") start = remote->GetCommand(i);
  ASSERT_NE(start, nullptr);
  int chosen = 0;
  // The counter is compared before it is raised: the first call sees 0 and returns the command,
  // the second sees 1 and returns null, as if nothing had been chosen.
  editor.OnChooseCommand = [&]() -> const TKEL_RemoteCommand_CustomCommand* { return chosen++ == 0 ? start : nullptr; };
  editor.CheckBox_EditInputs->click();
  editor.BitBtn_Add->click();
  editor.BitBtn_Add->click();
  EXPECT_EQ(editor.VirtualStringTree_InputsPreset->topLevelItemCount(), 2);
  // The newer input stands on top: row 0 is the second one, added without a command and numbered
  // 2, and row 1 is the first with its ".START". A null choice therefore still adds an input.
  EXPECT_EQ(editor.VirtualStringTree_InputsPreset->topLevelItem(0)->text(0).toStdString(), "unassigned (2)");
  EXPECT_EQ(editor.VirtualStringTree_InputsPreset->topLevelItem(1)->text(0).toStdString(), ".START");
  EXPECT_EQ(editor.VirtualStringTree_InputsPreset->topLevelItem(1)->text(2).toStdString(), start->DisplayName);
  editor.ComboBox_PresetName->setEditText("Desk");
  editor.BitBtn_Save->click();
  EXPECT_TRUE(fs::exists(NetAdapterPresetsPath / "Desk.MOX_LANAdapterInputPreset"));
  // A new name typed into the box saves a renamed copy, which the device then uses.
  editor.ComboBox_PresetName->setEditText("Stage");
  editor.PresetNameEntered();
  EXPECT_TRUE(fs::exists(NetAdapterPresetsPath / "Stage.MOX_LANAdapterInputPreset"));
  EXPECT_EQ(Dev().InputPresetName(), "Stage");
  // "Desk" is still listed because the new name made a copy and left the old file in place.
  EXPECT_EQ(editor.ComboBox_PresetName->findText("Desk"), 0);
  editor.SelectPreset("Desk");
  EXPECT_EQ(Dev().InputPresetName(), "Desk");
  // Both inputs come back from the file, including the one without a command.
  EXPECT_EQ(Dev().Preset()->GetInputCount(), 2);
  editor.MI_DeleteThisPreset->trigger();
  EXPECT_FALSE(fs::exists(NetAdapterPresetsPath / "Desk.MOX_LANAdapterInputPreset"));
  // Deleting the preset in use gives the device a fresh unnamed one, so its preset is not left
  // null.
  EXPECT_EQ(Dev().InputPresetName(), "unnamed preset");
  // The one-shot rebuild after the preset is gone reads the device's new preset.
  ASSERT_TRUE(WaitFor([&] { return !editor.Timer_Update->isActive(); }));
  // No expectation follows: the double click and the idle pass only have to get through without
  // reaching into the deleted preset.
  editor.RowDoubleClicked(0, 1);
  Update();
}

// EditInput does not return until the dialog closes, so everything done inside the dialog sits in
// the hook that runs once it is shown. The recorded text reaches the input when the dialog is
// accepted.
TEST_F(LANAdapterWindowTest, TheInputEditorRecordsTheBoxLines) {
  Dev().SetActive(true);
  ASSERT_TRUE(WaitFor([&] { return Dev().IsConnected(); }));
  TKEL_LAN_Adapter_Input& input = *Dev().Preset()->AddInput();
  TLAN_Adapter_InputEditor_Dialog::OnShownForTests = [&](TForm_LAN_Adapter_InputEditor_Dialog& dialog) {
    EXPECT_TRUE(Dev().EditingInputs);
    dialog.CheckBox_Record->click();
    // Recording and editing by hand exclude each other, so turning on the one clears the other.
    EXPECT_FALSE(dialog.CheckBox_Edit->isChecked());
    // Empties the memo first, so the line count below starts from zero.
    dialog.Button_Clear->click();
    // One line ends in CR LF and the other in LF; each must give a single line break, hence the
    // count of 2.
    box.Write("Digital_Input_Port1=1\r\nDigital_Input_Port2=1\n");
    ASSERT_TRUE(WaitFor([&] { return dialog.Memo_InputString->toPlainText().count('\n') == 2; }));
    // The box's own OK line is not recorded, and the new input takes the place of the two earlier
    // lines. That is why the text starts with "IR_" and the final string holds one line only.
    box.Write("MOX_LAN_Adapter:OK\nIR_DevA:input=42\n");
    ASSERT_TRUE(WaitFor([&] { return dialog.Memo_InputString->toPlainText().startsWith("IR_"); }));
    dialog.accept();
  };
  lan->InputEditor = &TLAN_Adapter_InputEditor_Dialog::Execute;
  EXPECT_TRUE(lan->EditInput(Dev(), input));
  // The hook is static and its closure refers to locals of this test, so it must not stay set
  // after the test returns.
  TLAN_Adapter_InputEditor_Dialog::OnShownForTests = nullptr;
  EXPECT_EQ(input.InputString, "IR_DevA:input=42\n");
  EXPECT_FALSE(Dev().EditingInputs);
}

// A cell being edited holds the inputs back until its editor closes, finished or cancelled;
// Enter or Tab in the name box saves a name not yet in the list as a new preset.
TEST_F(LANAdapterWindowTest, ACellEditHoldsTheInputsUntilItEndsAndEnterSavesANewPresetName) {
  window = std::make_unique<TFormMOX_LAN_Adapter_Manager>();
  window->show();
  Update();
  TFrame_LAN_Adapter_InputsPreset& editor = *Panel().Frame_LAN_Adapter_InputsPreset;
  // Answers null each time, so Add makes an input with no command, whose name cell is still free
  // to be edited.
  editor.OnChooseCommand = []() -> const TKEL_RemoteCommand_CustomCommand* { return nullptr; };
  editor.CheckBox_EditInputs->click();
  editor.BitBtn_Add->click();
  QTreeWidget* tree = editor.VirtualStringTree_InputsPreset;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  // The cancelled round has to come first: it expects the name not to be "Door bell", which would
  // fail once the finished round had stored it.
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "finished");
    tree->editItem(tree->topLevelItem(0), 2);
    // The tree creates its cell editor as a child of the viewport, so it can be found only while
    // the edit is open. The local name hides the fixture's simulated box inside this loop.
    auto* box = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Dev().EditingInputs);
    box->setText("Door bell");
    KeyClick(box, cancel ? Qt::Key_Escape : Qt::Key_Return);
    // Qt commits and closes a cell editor on Return through a queued call, so the result is
    // visible only after events have been processed.
    QApplication::processEvents();
    EXPECT_FALSE(Dev().EditingInputs);
    EXPECT_EQ(Dev().Preset()->GetInput(0)->OutputCommandName == "Door bell", !cancel);
  }
  QLineEdit* name = editor.ComboBox_PresetName->lineEdit();
  const struct {
    const char* text;
    Qt::Key key;
    bool saved;
  } keys[] = {{"Hall", Qt::Key_Return, true}, {"Foyer", Qt::Key_Tab, true}};
  // Both keys go to the line edit inside the combo box, since that is the widget that has the
  // focus while a name is typed.
  for (const auto& k : keys) {
    name->setFocus();
    editor.ComboBox_PresetName->setEditText(k.text);
    KeyClick(name, k.key);
    EXPECT_EQ(fs::exists(NetAdapterPresetsPath / (std::string(k.text) + ".MOX_LANAdapterInputPreset")), k.saved) << k.text;
  }
  // A name already in the list is not written over by Enter.
  const auto hall = NetAdapterPresetsPath / "Hall.MOX_LANAdapterInputPreset";
  const auto before = fs::last_write_time(hall);
  const std::string hallText = ReadAllText(hall);
  editor.ComboBox_PresetName->setEditText("Hall");
  name->setFocus();
  // Makes the preset in memory differ from the saved file. Without this, writing over "Hall" could
  // produce the same text and the comparison would not notice it.
  Dev().Preset()->AddInput();
  KeyClick(name, Qt::Key_Return);
  EXPECT_EQ(ReadAllText(hall), hallText);
  EXPECT_EQ(fs::last_write_time(hall), before);
}

// Both tool windows' contents scroll by a third of the wheel, horizontally with Shift, while
// a list that takes keys keeps the wheel; the incoming and status lists select a line's text
// after its time on a double click.
TEST_F(LANAdapterWindowTest, TheWindowsScrollByTheWheelAndALineIsSelectedAfterItsTime) {
  window = std::make_unique<TFormMOX_LAN_Adapter_Manager>();
  TFakePortForWheel port;
  TIdleTransportForWheel transport;
  TFormRemoteControl lpt(port, transport);
  struct TScrolled {
    TFormMOX* window;
    QScrollArea* box;
  } windows[] = {{window.get(), window->ScrollBox_Contents}, {&lpt, lpt.ScrollBox_Contents}};
  for (const TScrolled& w : windows) {
    SCOPED_TRACE(w.window->objectName().toStdString());
    // Far smaller than the contents, so both scroll bars have room to move.
    w.window->resize(120, 90);
    w.window->show();
    QApplication::processEvents();
    ASSERT_TRUE(w.box->verticalScrollBar()->isVisible());
    // With the focus on the window itself no list claims the wheel, and the contents scroll.
    w.window->setFocus();
    // A negative delta scrolls down by a third of its size: 120 / 3 = 40.
    EXPECT_TRUE(w.window->FormMouseWheel(w.window, Qt::NoModifier, -120, QPoint()));
    EXPECT_EQ(w.box->verticalScrollBar()->value(), 40);
    // Shift sends the same third sideways: 60 / 3 = 20.
    EXPECT_TRUE(w.window->FormMouseWheel(w.window, Qt::ShiftModifier, -60, QPoint()));
    EXPECT_EQ(w.box->horizontalScrollBar()->value(), 20);
    // 120 * 40 = 4800 up asks for 1600, far more than the 40 scrolled so far, so the bar has to
    // stop at 0. The check fails only if the wheel is reported as used and the bar is elsewhere.
    EXPECT_FALSE(w.window->FormMouseWheel(w.window, Qt::NoModifier, 120 * 40, QPoint()) &&
                 w.box->verticalScrollBar()->value() != 0);
    EXPECT_FALSE(w.window->FormMouseWheel(w.window, Qt::NoModifier, 120, QPoint())) << "at the top: nothing moved";
  }
  // A widget receives the keyboard focus only in an active window, so the window is activated
  // before the tree is focused.
  window->activateWindow();
  Panel().Frame_LAN_Adapter_InputsPreset->VirtualStringTree_InputsPreset->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(ActiveControlTakesKeys());
  EXPECT_FALSE(window->FormMouseWheel(window.get(), Qt::NoModifier, -120, QPoint())) << "the tree takes it";

  // The first line loses its time and the two blanks after it; the second carries no time, so it
  // is selected whole.
  for (QComboBox* list : {Panel().ComboBox_Adapter_Incoming, Panel().ComboBox_Adapter_Status}) {
    const struct {
      QString item, selected;
    } lines[] = {{"12:00:01  IR_DevA:input=42", "IR_DevA:input=42"}, {"not connected", "not connected"}};
    for (const auto& l : lines) {
      list->insertItem(0, l.item);
      // The line edit shows the current item, so the inserted line has to be made current before
      // the click.
      list->setCurrentIndex(0);
      DoubleClick(list->lineEdit());
      EXPECT_EQ(list->lineEdit()->selectedText(), l.selected) << list->objectName().toStdString();
    }
  }
}

// ---- Remote-control LPT ----

struct TFakePort : IParallelPortIO {
  bool running = false;
  // Value with no key pressed. The test below clears bit 0x20, 0x60 becoming 0x40, so key 1 counts
  // as down when its bit is 0.
  uint8_t status = 0x60;
  bool Start(uint16_t base) override { return running = base != 0; }
  void Stop() override { running = false; }
  bool Running() const override { return running; }
  std::optional<uint8_t> ReadPort(uint16_t) override { return running ? std::optional<uint8_t>(status) : std::nullopt; }
  bool WritePort(uint16_t, uint8_t) override { return running; }
};

// Counts the start/pause calls, the one effect the key test looks for; the other calls do nothing.
struct TCountingTransport : IRemoteControlTransport {
  int starts = 0;
  void StartPause() override { ++starts; }
  void StartPlaying() override {}
  void StopPlaying() override {}
  void PausePlaying() override {}
  uint8_t TransportState() const override { return 1; }
  int64_t GetPosition() const override { return 0; }
  void SetPosition(int64_t) override {}
  int64_t FindNextCommand(int64_t p) override { return p; }
  int64_t FindPreviousCommand(int64_t p) override { return p; }
  void FollowPosition() override {}
  bool ProgramBusyOrClosing() const override { return false; }
};

// Switching the window on and choosing a port take effect in the next idle pass, which starts the
// polling timer; choosing entry 0 stops it in the same way.
TEST_F(LANAdapterWindowTest, TheRemoteControlWindowPollsTheKeys) {
  TFakePort port;
  TCountingTransport transport;
  TFormRemoteControl lpt(port, transport);
  lpt.show();
  // The sum is taken inside the call, so the window is given the same time that the shared clock
  // now shows.
  lpt.IdleUpdate(nullptr, gNow += 250);
  EXPECT_EQ(lpt.Label_ZLIO_Info->text().toStdString(), "Off...");
  lpt.SpeedButton_ON->click();
  lpt.ComboBox_SelectLPT->setCurrentIndex(2);
  lpt.IdleUpdate(nullptr, gNow += 250);
  EXPECT_EQ(lpt.SpeedButton_ON->text().toStdString(), "ON");
  EXPECT_EQ(lpt.Label_ZLIO_Info->text().toStdString(), "Running...");
  EXPECT_TRUE(lpt.Timer_Events->isActive());
  port.status = 0x40;  // key 1 down
  // Calls the timer's handler directly, so exactly one poll is made and one start is expected,
  // with no wait for the real interval.
  lpt.Timer_EventsTimer();
  EXPECT_TRUE(lpt.CheckBox_B[0]->isChecked());
  EXPECT_EQ(transport.starts, 1);
  lpt.ComboBox_SelectLPT->setCurrentIndex(0);
  lpt.IdleUpdate(nullptr, gNow += 250);
  EXPECT_FALSE(lpt.Timer_Events->isActive());
}

}  // namespace

namespace {

// Sends Escape through the X server instead of by sendEvent, to prove that an update waiting for
// the box still takes real keyboard input.
TEST_F(LANAdapterWindowTest, EscapeFromXdotoolEndsAnUpdateWaitingOnTheBox) {
  if (QGuiApplication::platformName() != "xcb" || QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "needs an X server and xdotool: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_control_forms";
  TCapturedDialogs dialogs;
  // The capturing object lives on this stack frame, so the previous dialogs are kept and put back
  // at the end.
  IUserDialogs* saved = SetUserDialogs(&dialogs);
  window = std::make_unique<TFormMOX_LAN_Adapter_Manager>();
  window->show();
  window->activateWindow();
  Update();
  Dev().SetActive(true);
  // The update must not begin while the greeting is still being exchanged.
  ASSERT_TRUE(WaitFor([&] { return Dev().IsConnected() && box.HasPeer() && !Dev().GreetingPending(); }));
  // The X server sends key presses to the focused window, so without focus the Escape would be
  // lost.
  ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() != nullptr; }));
  // The box accepts the data but keeps back its answer, which leaves the update waiting.
  box.HoldWriteAnswer = true;
  const fs::path file = env.Root() / "c.MOX_LAN_Adapter_Driver0";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // update reads it.
  std::ofstream(file) << "firmware";
  // The master tick moves while the update waits; Escape goes down once the box holds back.
  QTimer ticker;
  // Adds 10 ms about every 2 ms of real time, so the wait's own time limit would come up soon if
  // Escape did nothing.
  QObject::connect(&ticker, &QTimer::timeout, [] { gNow += 10; });
  ticker.start(2);
  QTimer::singleShot(300, [&] {
    // The key goes down only if the box has received the whole file; otherwise Escape could end an
    // earlier step than the one under test.
    if (box.FirmwareBytes == "firmware") QProcess::execute("xdotool", {"keydown", "Escape"});
  });
  const uint32_t start = gNow;
  EXPECT_FALSE(Panel().UpdateDriver(file.string()));
  // The X server keeps a key pressed until it is released, so it is let go here, after the update
  // has returned.
  QProcess::execute("xdotool", {"keyup", "Escape"});
  EXPECT_EQ(box.FirmwareBytes, "firmware");
  EXPECT_LT(gNow - start, 60000u) << "the write wait ran out instead";
  ASSERT_FALSE(dialogs.messages.empty());
  // Finding the text at position 0 makes this a test for the beginning of the message; what
  // follows the bracket is left open.
  EXPECT_EQ(dialogs.messages.back().rfind("Driver update error|DataFlash:writebank:OK expected (", 0), 0u)
      << dialogs.messages.back();
  SetUserDialogs(saved);
}

}  // namespace
