// The device settings dialog offscreen, against adapters on a pseudo-terminal: what a
// device shows after its rescan, the class buttons, "ASSIGN" with its partner, the
// standard values, "Load values", the download page and the infrared editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "devices/DeviceTestSupport.h"
#include "devices/SimulatedBus.h"
#include "devices/ZLNK_Command.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNKDeviceSettings_DLG.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"

using namespace timelinetest;

namespace {

using Bytes = std::vector<uint8_t>;
using TDialog = TForm_ZLNKDeviceSettingsDLG;

// The program's engine, but the exchanges' pauses take no time: the ports' own time-outs are
// the waits that matter here.
class TQuickPauseEngine : public IZLnkEngine {
 public:
  // Wraps an engine made for this object alone; the constructor must fill e_, since the forwarding
  // methods use it unchecked.
  TQuickPauseEngine() : e_(CreateProgramZLnkEngine()) {}
  int64_t PositionMS() override { return e_->PositionMS(); }
  void Sleep(uint32_t ms) override { e_->Sleep(ms); }
  void Interrupt() override { e_->Interrupt(); }
  int64_t GetPosition() override { return e_->GetPosition(); }
  TCommandListmanager* ActiveStore() override { return e_->ActiveStore(); }
  bool ShowPlaying() override { return e_->ShowPlaying(); }
  bool BeginAccess() override { return e_->BeginAccess(); }
  void EndAccess() override { e_->EndAccess(); }
  bool OutputUpdatesEnabled() override { return e_->OutputUpdatesEnabled(); }
  bool NewProjectSetup() override { return e_->NewProjectSetup(); }
  bool IsConfiguredClient() override { return e_->IsConfiguredClient(); }
  uint32_t TickMS() override { return e_->TickMS(); }
  // The one call that isn't forwarded: it returns at once whatever the length. Sleep still goes to
  // the real engine and takes its time.
  void Pause(uint32_t) override {}
  void RequestStop() override { e_->RequestStop(); }

 private:
  std::unique_ptr<IZLnkEngine> e_;
};

// Fixture that joins three parts: the program's bus manager with its COM1 on a pseudo-terminal,
// simulated adapters answering at the terminal's far side, and a dialog working on that manager. A
// test drives the dialog's widgets and then looks at the widgets, the manager's device settings or
// the adapters' state. Addresses 0, 2, 3, 4 and 5 answer; 1 and those from 6 up stay silent.
class ZLNKDeviceSettingsTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    TRS232Manager::SetRealDeviceFallback(false);
    // Everything below that uses engine_, control_ or Bus() has to come after this call, which
    // sets them up.
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("DevicesFormsTest");
    InitUnit_ZLNK_SpurControl();
    InitUnit_ZLNKDeviceSettings_DLG();
    RegisterCommandClasses(ZLNKCommandClasses());
    engine_->SetActiveMehrSpurControl(control_);
    // The port name must lead to the pseudo-terminal before PortsOpen is applied below, or the
    // manager would look for COM1 elsewhere.
    WriteGlobalString("SerialPorts", "COM1", pty_.Path());
    // Starts from the manager's current record, so that only the port number and the open flag
    // differ from what it had.
    TZLNKManagerSettings s = Bus().GetSettingsRecord();
    s.COMNumbers[0] = 1;
    s.PortsOpen = true;
    Bus().ApplySettingsRecord(s);
    adapters_ = std::make_unique<devtest::TAnsweringBus>(pty_.FarSide());
    devtest::TSimulatedAdapter projector = devtest::SimulatedProjector(0, 0x43, 0x12, 0x08);  // Ektapro 4020
    projector.Keys = {0x07, 0xB0, 0x23};  // its keys answer tells the 140 tray too
    adapters_->Add(projector);
    // Master and slave sit on neighbouring addresses, 2 and 3. The ASSIGN test depends on this
    // pair: what is assigned to 2 must turn up in 3.
    adapters_->Add(devtest::SimulatedAdapter(2, 4, false));                 // K-Net adapter 1 master
    adapters_->Add(devtest::SimulatedAdapter(3, 4, true));                  // ... its slave
    adapters_->Add(devtest::SimulatedAdapter(4, 38, false));                // infrared
    adapters_->Add(devtest::SimulatedAdapter(5, 14, false));                // relay adapter
    dialog_ = std::make_unique<TDialog>(Bus(), control_);
    // Stands in for the file dialog a user would answer. With chosenFile_ empty it acts as a
    // cancelled dialog; otherwise it accepts that path. Loading and saving both pass through here,
    // so a test sets chosenFile_ anew before each click that needs another file.
    dialog_->RunFileDialog = [this](TKELOpenDialog& d) {
      if (chosenFile_.empty()) return false;
      d.SetFileName(chosenFile_);
      return true;
    };
  }
  // Puts the manager on the quick engine. Its concrete type matters: Bus() casts the engine's
  // manager back to TZLnkManager.
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.ZLnk = std::make_unique<TZLnkManager>(std::make_unique<TQuickPauseEngine>());
  }
  void TearDown() override {
    // Takes back the key override that the infrared page test installs, so it doesn't last into
    // the next test.
    SetAnyKeyPressedForTests({});
    EndQueuedInputDrop();  // no idle pass of a main window ends it here
    // The dialog was built on Bus() and control_, which belong to the base fixture's set-up, so it
    // must go before the base tears them down.
    dialog_.reset();
    adapters_.reset();
    // engine_ is checked because TearDown also runs after a SetUp that failed half way. The engine
    // must let go of control_ before the base class ends.
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    // The units are finalized in the reverse of the order in which SetUp initialized them.
    FinalizeUnit_ZLNKDeviceSettings_DLG();
    FinalizeUnit_ZLNK_SpurControl();
    StartupManager_FinalizeUnit("DevicesFormsTest");
    EditingTimelineTest::TearDown();
  }
  // Valid only between the base class's SetUp and TearDown. The cast result is dereferenced
  // unchecked, so the manager has to be the one AddOutputManagers supplied.
  TZLnkManager& Bus() { return *dynamic_cast<TZLnkManager*>(engine_->ZLnkManager()); }
  // Enters the device number and refreshes at once, without relying on a focus change or a timer.
  // The refresh includes the rescan, so the adapters must already be answering.
  void Show(int32_t device) {
    dialog_->Edit_DeviceNumber->setText(QString::number(device));
    dialog_->DisplayActualDeviceSettings();
  }
  // True when no edit is pending: another device may be chosen and the dialog left, while there is
  // nothing to assign or undo. All four conditions must hold, so a false result says only that at
  // least one of them differs.
  bool SelectorOpen() const {
    return dialog_->GroupBox_DeviceSelector->isEnabled() && dialog_->Button_Exit->isEnabled() &&
           !dialog_->Button_Assign->isEnabled() && !dialog_->Button_Undo->isEnabled();
  }
  std::vector<int> CheckedSendBits() const {
    // Maps a check box's index to its bit number. The two part after index 8, because bits 9 and
    // 12 have no box: index 9 is bit 10, index 10 is bit 11 and index 11 is bit 13. The table
    // needs an entry for each of the SendBoxCount boxes.
    static constexpr int kBits[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13};
    std::vector<int> bits;
    for (int b = 0; b < TDialog::SendBoxCount; ++b)
      if (dialog_->CheckBox_Send[size_t(b)]->isChecked()) bits.push_back(kBits[b]);
    return bits;
  }
  bool TabOffered(QWidget* page) const {
    return dialog_->PageControl_Main->isTabVisible(dialog_->PageControl_Main->indexOf(page));
  }
  // A cell that never got an item reads as empty text, the same as one whose item holds none.
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = dialog_->StringGrid_IRData->item(row, column);
    return item ? item->text() : QString();
  }
  // Acts like a finished cell edit: changing an item's text makes the grid signal the change, so
  // the dialog's rules have already run when this returns. A test can therefore read the corrected
  // value straight away. Row 1 holds the states, row 2 the lengths; column 0 has the headings.
  void Type(int row, int column, const QString& text) {
    if (!dialog_->StringGrid_IRData->item(row, column))
      dialog_->StringGrid_IRData->setItem(row, column, new QTableWidgetItem);
    dialog_->StringGrid_IRData->item(row, column)->setText(text);
  }

  // Declared before adapters_, so it is destroyed after them and the far side they use stays open
  // for as long as they live.
  devtest::TPty pty_;
  std::unique_ptr<devtest::TAnsweringBus> adapters_;
  std::unique_ptr<TDialog> dialog_;
  std::string chosenFile_;
};

TEST_F(ZLNKDeviceSettingsTest, AProjectorIsRescannedAndShownAndASilentAddressShowsNoDevice) {
  Show(0);
  EXPECT_EQ(dialog_->Edit_ScannedType->text(), "Ektapro 4020  Version 3.12");
  EXPECT_TRUE(dialog_->Edit_ScannedType->toolTip().startsWith("Scanned device type and additional information:\r\n"));
  // isHidden is asked rather than isVisible: the dialog itself isn't shown here, and isVisible is
  // false for every child of a window that isn't shown.
  EXPECT_FALSE(dialog_->GroupBox_SystemReturn->isHidden());
  EXPECT_TRUE(dialog_->Label_SystemReturn->text().contains("TraySize: 140"));
  EXPECT_TRUE(dialog_->InfoFlags.at("LowLamp")->isChecked());  // the keys answer's bit 5
  EXPECT_FALSE(dialog_->InfoFlags.at("Lamp1 defect")->isChecked());
  EXPECT_TRUE(dialog_->InfoFlags.at("ZeroPosition")->isChecked());
  EXPECT_FALSE(dialog_->GroupBox_Keys->isHidden());
  EXPECT_FALSE(dialog_->GroupBox_Ektapro->isHidden());
  EXPECT_EQ(dialog_->Edit_TransportDuration->text(), "1.00s");
  EXPECT_EQ(dialog_->Edit_Output->text(), "100%");
  EXPECT_FALSE(TabOffered(dialog_->TabSheet_Download));
  EXPECT_FALSE(TabOffered(dialog_->TabSheet_IRAdapter));
  EXPECT_TRUE(SelectorOpen());

  Show(9);  // A9: nothing answers
  EXPECT_EQ(dialog_->Edit_ScannedType->text(), "no device found");
  // Where the bus reaches no device at all, the text says why.
  WriteGlobalString("SerialPorts", "COM1", "");
  // The same silent address as above, but now COM1 has no device path, so the text must name the
  // cause and not just the missing device.
  Show(9);
  EXPECT_EQ(dialog_->Edit_ScannedType->text().toStdString(),
            "no device found (no serial device is mapped for COM1: Global settings, \"Serial ports\")");
  WriteGlobalString("SerialPorts", "COM1", pty_.Path());
  for (QGroupBox* g : {dialog_->GroupBox_SystemReturn, dialog_->GroupBox_TrayPosition, dialog_->GroupBox_Keys,
                       dialog_->GroupBox_SystemStatus})
    EXPECT_TRUE(g->isHidden()) << g->objectName().toStdString();
  // An address with no device: the settings are hidden.
  dialog_->Edit_VZLnkAddress->setText("A20");
  // Setting the text moves no focus, so the field's exit handler is called by hand. No device has
  // address 20, hence the device number -1 below.
  dialog_->MouseUpDownEdit_MasterVZLnkAddressExit();
  EXPECT_TRUE(dialog_->Panel_Settings->isHidden());
  EXPECT_EQ(dialog_->Edit_DeviceNumber->text(), "-1");
}

TEST_F(ZLNKDeviceSettingsTest, TheRelayButtonLeavesOnlyRelaysAndAnEditMustBeAssignedOrUndone) {
  Show(5);
  // Choosing a class only changes what the dialog shows. Device 5 gets the new class with ASSIGN
  // below.
  dialog_->SpeedButton_Class[zdcRelay]->click();
  EXPECT_TRUE(dialog_->GroupBox_Tray->isHidden());
  EXPECT_TRUE(dialog_->GroupBox_Lamp->isHidden());
  EXPECT_EQ(CheckedSendBits(), std::vector<int>{10});
  // The other send boxes must be locked as well as cleared, so that a relay device can't be given
  // another code to send.
  for (int b = 0; b < TDialog::SendBoxCount; ++b)
    EXPECT_EQ(dialog_->CheckBox_Send[size_t(b)]->isEnabled(), b == TDialog::sbRelays) << b;
  EXPECT_FALSE(SelectorOpen());
  EXPECT_EQ(dialog_->GroupBox_DeviceSelector->styleSheet(), "color: grey;");
  dialog_->Button_Assign->click();
  // The list is a bit mask, so this comparison also proves that no other code is set.
  EXPECT_EQ(Bus().GetDevice(5).Settings().UpdateParameterList, ZLNKCodeBit(10));
  EXPECT_EQ(Bus().GetDevice(5).Settings().DeviceClass, zdcRelay);
  EXPECT_TRUE(SelectorOpen());
  // An edit of the name, undone: nothing changes.
  dialog_->Edit_Name->setText("Changed");
  // Reports the edit explicitly, as the text was set by the program and not typed. This is what
  // closes the selector.
  dialog_->NotifyValuesChanged();
  EXPECT_FALSE(SelectorOpen());
  dialog_->Button_Undo->click();
  EXPECT_TRUE(SelectorOpen());
  EXPECT_EQ(dialog_->Edit_Name->text().toStdString(), Bus().GetDevice(5).Name());
}

TEST_F(ZLNKDeviceSettingsTest, AssigningToAKNetMasterCopiesItsSettingsToTheSlave) {
  Show(2);
  // The copy to the slave depends on the scanned type, so the test stops here if the rescan didn't
  // find the K-Net master.
  ASSERT_EQ(Bus().GetDeviceType(2), 8);
  dialog_->Edit_TraySize->setText("50");
  dialog_->Edit_Afterglow->setText("0.90s");
  dialog_->NotifyValuesChanged();
  dialog_->Button_Assign->click();
  EXPECT_EQ(Bus().GetDevice(2).Settings().TraySize, 50);
  EXPECT_EQ(Bus().GetDevice(3).Settings().TraySize, 50);
  // The field's seconds are stored as milliseconds: "0.90s" becomes 900.
  EXPECT_EQ(Bus().GetDevice(3).Settings().AfterglowTimeMS, 900);
  // The infrared adapter is neither the master's partner nor selected, so it keeps its tray size
  // of 80.
  EXPECT_EQ(Bus().GetDevice(4).Settings().TraySize, 80);
  // To all selected devices: the others selected take the settings too.
  for (int32_t d : {0, 2, 5}) Bus().GetDevice(d).SetSelected(true);
  dialog_->Edit_TraySize->setText("60");
  dialog_->NotifyValuesChanged();
  // Device 3 isn't selected, yet it must get 60 too: it follows its master, device 2, in this way
  // of assigning as well.
  dialog_->Button_AssignAll->click();
  for (int32_t d : {0, 2, 3, 5}) EXPECT_EQ(Bus().GetDevice(d).Settings().TraySize, 60) << d;
  EXPECT_EQ(Bus().GetDevice(4).Settings().TraySize, 80);
  for (int32_t d : {0, 2, 5}) Bus().GetDevice(d).SetSelected(false);
}

// Runs one button against a table of scanned types. The type is planted in the manager, so no
// adapter of each kind is needed.
TEST_F(ZLNKDeviceSettingsTest, StandardValuesFollowTheScannedType) {
  struct TCase {
    int32_t type;
    uint8_t deviceClass;
    const char* transport;  // nullptr: the fields stay
    const char* traySize;
    const char* afterglow;
    bool randomAccess, roundTray, shutter;
    std::vector<int> sendBits;
  };
  const TCase cases[] = {
      {6, zdcProjector, "0.80s", "140", "0.80s", true, true, true, {1, 2, 3}},
      {8, zdcProjector, "1.50s", "80", "0.90s", false, true, false, {1, 3}},
      {10, zdcProjector, "1.20s", "50", "0.80s", false, false, false, {1, 3}},
      {14, zdcProjector, "1.00s", "80", "0.90s", true, true, true, {1, 2, 3}},
      {27, zdcAnalog, "1.00s", "80", "0.80s", false, false, false, {3}},
      {29, zdcRelay, "1.00s", "80", "0.80s", false, false, false, {10}},
      {2, zdcProjector, nullptr, nullptr, nullptr, false, false, false, {1, 2, 3}},
  };
  // ASSIGN is never pressed, so device 0 keeps its settings and each case starts from the same
  // values.
  for (const TCase& c : cases) {
    Show(0);  // the projector with its 140 tray
    // Must follow Show, whose rescan would replace the planted type with the projector's own.
    Bus().ScannedTypes[0] = uint8_t(c.type);
    // Marker values that no case expects as a standard value. A field still showing "9.99s" or "7"
    // was left alone, as type 2 requires; anything else was written by the button.
    dialog_->Edit_TransportDuration->setText("9.99s");
    dialog_->Edit_TraySize->setText("7");
    dialog_->Edit_Afterglow->setText("9.99s");
    // Both boxes start cleared, so a tick found later can only come from the standard values.
    dialog_->CheckBox_RandomAccess->setChecked(false);
    dialog_->CheckBox_RoundTray->setChecked(false);
    dialog_->Button_SetDefaultValues->click();
    EXPECT_TRUE(dialog_->SpeedButton_Class[c.deviceClass]->isChecked()) << c.type;
    EXPECT_EQ(CheckedSendBits(), c.sendBits) << c.type;
    EXPECT_EQ(dialog_->Edit_TransportDuration->text(), c.transport ? c.transport : "9.99s") << c.type;
    EXPECT_EQ(dialog_->Edit_TraySize->text(), c.traySize ? c.traySize : "7") << c.type;
    EXPECT_EQ(dialog_->Edit_Afterglow->text(), c.afterglow ? c.afterglow : "9.99s") << c.type;
    // Type 2 has no standard times, so for it only the class, the send boxes and the three
    // untouched fields are compared.
    if (c.transport) {
      EXPECT_EQ(dialog_->CheckBox_RandomAccess->isChecked(), c.randomAccess) << c.type;
      EXPECT_EQ(dialog_->CheckBox_RoundTray->isChecked(), c.roundTray) << c.type;
      EXPECT_EQ(dialog_->Edit_RandomOffset->text(), "0.10s");
      EXPECT_EQ(dialog_->Edit_Output->text(), "100%");
    }
    EXPECT_FALSE(SelectorOpen()) << "nothing is assigned until ASSIGN";
  }
}

TEST_F(ZLNKDeviceSettingsTest, LoadValuesReadsTheDevicesAndPortsOfAProject) {
  Show(3);
  // First the question is answered with No: nothing may be loaded although a valid file is ready
  // to be chosen.
  dialogs_.questionAnswer = IDNO;
  chosenFile_ = std::string(ORVEL_FIXTURES_DIR) + "/devices/zlnk_settings.MOX_Project_ORVEL";
  dialog_->Button_LoadValues->click();
  EXPECT_NE(Bus().GetDevice(3).Name(), "Loaded relays");
  ASSERT_FALSE(dialogs_.messages.empty());
  // Recorded messages hold title and text joined by "|". A result of 0 from rfind with start 0
  // means the message begins with this text.
  EXPECT_EQ(dialogs_.messages.back().rfind("Confirm loading of Z-LNK settings for all devices...|This function loads", 0),
            0u);
  dialogs_.questionAnswer = IDYES;
  dialog_->Button_LoadValues->click();
  EXPECT_EQ(Bus().GetDevice(3).Name(), "Loaded relays");
  EXPECT_EQ(Bus().GetDevice(3).Settings().DeviceClass, zdcRelay);
  // Device number and bus address are separate values: the project gives device 3 the address 5.
  EXPECT_EQ(Bus().GetDeviceAddress(3), 5);
  EXPECT_EQ(Bus().GetDevice(5).Settings().Output, 70);
  // The buffer count belongs to the whole bus, so this shows that more than the devices' own
  // settings is loaded.
  EXPECT_EQ(Bus().NumBuffers(), 30);
  EXPECT_EQ(dialog_->Edit_Name->text(), "Loaded relays");  // shown again
}

TEST_F(ZLNKDeviceSettingsTest, TheDownloadPageIsOfferedForFirmwareTypesAndReportsItsResult) {
  Show(2);
  ASSERT_TRUE(TabOffered(dialog_->TabSheet_Download));
  // The temporary stream is closed at the end of this statement, so all 30 bytes are on disk
  // before the click. The file name goes by type 8, the type of the master at address 2.
  std::ofstream(BasePath / TZLnkManager::FirmwareFileName(8), std::ios::binary) << std::string(30, '\x5A');
  dialog_->Button_Download->click();
  EXPECT_EQ(dialog_->Label_DownloadStatus->text(), "SUCCESS");
  // Both bars count bytes: the 30 of the file sent, then the 30 compared.
  EXPECT_EQ(dialog_->ProgressBar_Transfer->value(), 30);
  EXPECT_EQ(dialog_->ProgressBar_Compare->value(), 30);
  // From here on the adapter returns less than it was sent, so the comparison must fail although
  // the file is the same.
  adapters_->Change(2, [](devtest::TSimulatedAdapter& a) { a.FirmwareEcho = devtest::TEchoMode::Short; });
  dialog_->Button_Download->click();
  EXPECT_EQ(dialog_->Label_DownloadStatus->text(), "ERROR while downloading");
}

TEST_F(ZLNKDeviceSettingsTest, TheInfraredGridKeepsItsRules) {
  // Without pulses two columns remain: the headings and one empty column for typing the first
  // pulse.
  dialog_->SetGridPulseCount(0);
  ASSERT_EQ(dialog_->StringGrid_IRData->columnCount(), 2);
  EXPECT_EQ(Cell(2, 0), "Length (*50µs)");
  EXPECT_EQ(dialog_->StringGrid_IRData->toolTip().toStdString(),
            "The state must be 1 (High) or 0 (Low) and the length is the duration of the state (* 100µs)");
  Type(1, 1, "5");  // above 1: "1", and a new empty column
  EXPECT_EQ(Cell(1, 1), "1");
  EXPECT_EQ(Cell(0, 1), "1");
  EXPECT_EQ(dialog_->StringGrid_IRData->columnCount(), 3);
  // A length has seven bits, as 128 in the same byte stands for the state. 127 is therefore the
  // most a pulse can hold.
  Type(2, 1, "300");
  EXPECT_EQ(Cell(2, 1), "127");
  Type(1, 2, "x");  // not a number: "0"
  EXPECT_EQ(Cell(1, 2), "0");
  EXPECT_EQ(dialog_->StringGrid_IRData->columnCount(), 4);
  Type(2, 2, "-4");
  EXPECT_EQ(Cell(2, 2), "0");
  // Reads the grid back into bytes, state times 128 plus length. Column 1 with 1 and 127 gives
  // 255, column 2 with 0 and 0 gives 0, and the empty last column adds no pulse.
  ASSERT_TRUE(dialog_->TakeIRCommand());
  EXPECT_EQ(dialog_->IRCommand.Pulses, (Bytes{128 + 127, 0}));
  // Emptying the next-to-last column with the last one empty drops the last.
  Type(1, 2, "");
  Type(2, 2, "");
  EXPECT_EQ(dialog_->StringGrid_IRData->columnCount(), 3);
  // The grid stops at 255 pulses.
  dialog_->IRCommand = {93, Bytes(255, 0x81)};
  dialog_->ShowIRCommand();
  EXPECT_EQ(dialog_->StringGrid_IRData->columnCount(), TDialog::MaxGridColumns);
  // With 255 pulses shown, the last column can't take another one: the typed state is removed
  // again and no column is added.
  Type(1, TDialog::MaxGridColumns - 1, "1");
  EXPECT_EQ(dialog_->StringGrid_IRData->columnCount(), TDialog::MaxGridColumns);
  EXPECT_EQ(Cell(1, TDialog::MaxGridColumns - 1), "");
  // The period is 93 * 300ns = 27900ns, and 1 / 27900ns is about 35842.3Hz.
  EXPECT_EQ(dialog_->Label_Modulation->text(), "* 300ns  (= 35842.3Hz)");
  // A command shown with modulation 0 has no pulses.
  dialog_->IRCommand = {0, Bytes{1, 2}};
  dialog_->ShowIRCommand();
  EXPECT_EQ(dialog_->StringGrid_IRData->columnCount(), 2);
}

TEST_F(ZLNKDeviceSettingsTest, TheGridsKeysMoveToTheNextColumnAndBackspaceBack) {
  // Three pulses make five columns: headings, three pulses and the empty one. As bytes they are
  // state 1 length 1, state 0 length 5, and state 1 length 3.
  dialog_->IRCommand = {93, {0x81, 0x05, 0x83}};
  dialog_->ShowIRCommand();
  QTableWidget* grid = dialog_->StringGrid_IRData;
  // Sends only the release, straight to the grid. No character is entered, so the move depends on
  // the key and on what the cell already holds.
  const auto release = [grid](Qt::Key key) {
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(grid, &event);
  };
  grid->setCurrentCell(1, 1);  // a state typed: on to the next column
  release(Qt::Key_1);
  EXPECT_EQ(grid->currentColumn(), 2);
  grid->setCurrentCell(2, 2);  // a length of one character: stays
  release(Qt::Key_5);
  EXPECT_EQ(grid->currentColumn(), 2);
  Type(2, 2, "120");  // three characters: on
  grid->setCurrentCell(2, 2);
  release(Qt::Key_0);
  EXPECT_EQ(grid->currentColumn(), 3);
  // Return moves on whatever the length of the text, here from column 3 into the empty column 4.
  release(Qt::Key_Return);
  EXPECT_EQ(grid->currentColumn(), 4);
  release(Qt::Key_Right);  // the arrows move by themselves
  EXPECT_EQ(grid->currentColumn(), 4);
  ASSERT_EQ(grid->columnCount(), 5);
  release(Qt::Key_Backspace);  // in the last column: one back
  EXPECT_EQ(grid->currentColumn(), 3);
}

TEST_F(ZLNKDeviceSettingsTest, TheInfraredPageReadsLoadsSavesAndTestsACommand) {
  // Makes the dialog's test for pressed keys independent of the machine's real keyboard; TearDown
  // removes it.
  SetAnyKeyPressedForTests([] { return false; });
  // Stored in the adapter before the dialog asks for it, so the grid can get this command only by
  // reading it over the bus.
  adapters_->Change(4, [](devtest::TSimulatedAdapter& a) { a.IRSlots[6] = {120, {0x81, 0x05}}; });
  dialog_->PageControl_Main->setCurrentWidget(dialog_->TabSheet_IRAdapter);
  Show(4);
  ASSERT_TRUE(TabOffered(dialog_->TabSheet_IRAdapter));
  EXPECT_FALSE(dialog_->Panel_IRButtons->isHidden());
  dialog_->SpinEdit_IRCommandNumber->setValue(6);
  // A new number only starts the timer. The test then fires the handler itself instead of waiting
  // for it.
  EXPECT_TRUE(dialog_->Timer_IRUpdate->isActive());
  dialog_->IRUpdateTimerFired();
  EXPECT_EQ(dialog_->IRCommand, (TZLNKIRCode{120, {0x81, 0x05}}));
  // 0x81 is 128 + 1, a state 1 of length 1 in column 1; 0x05 is a state 0 of length 5 in column 2.
  EXPECT_EQ(Cell(1, 1), "1");
  EXPECT_EQ(Cell(2, 2), "5");
  // Testing is offered while the grid shows what the adapter has stored. Loading a file turns it
  // off below, and assigning turns it on again.
  EXPECT_TRUE(dialog_->Button_IRTest->isEnabled());

  // "Test..." makes the adapter emit command 6: code 13 with the value 6 on the wire.
  adapters_->WaitQuiet();
  // Cleared only once the line is quiet, or late bytes from reading the command would be counted
  // with those of the test.
  adapters_->ClearReceived();
  dialog_->Button_IRTest->click();
  adapters_->WaitQuiet();
  EXPECT_EQ(adapters_->Received(), (Bytes{0x21, 0x00, 0x0C}));

  chosenFile_ = std::string(ORVEL_FIXTURES_DIR) + "/devices/beamer_power.IRC";
  dialog_->Button_IRLoad->click();
  EXPECT_EQ(dialog_->IRCommand, (TZLNKIRCode{93, {0x85, 0x10, 0x8A, 0x22}}));
  EXPECT_EQ(dialog_->Edit_IRDescription->text(), "Beamer power");
  EXPECT_FALSE(dialog_->Button_IRTest->isEnabled());
  // Leaving the field is what stores the description, under the command number chosen above, 6, of
  // the device shown, 4.
  dialog_->IRDescriptionExit();
  EXPECT_EQ(Bus().GetDevice(4).GetIRCommandDescription(6), "Beamer power");

  // Saved over an existing file: written beside and renamed, so a link to the old file
  // keeps the old bytes; a file that cannot be written is reported.
  chosenFile_ = (env_.Dir("data") / "saved.IRC").string();
  { std::ofstream(chosenFile_, std::ios::binary) << "old command"; }
  // The hard link names the same file contents. Writing into the existing file would change what
  // the link shows; replacing it by a rename doesn't.
  std::filesystem::create_hard_link(chosenFile_, env_.Dir("data") / "old-link");
  dialogs_.messages.clear();
  dialog_->Button_IRSave->click();
  std::ifstream saved(chosenFile_, std::ios::binary), fixture(std::string(ORVEL_FIXTURES_DIR) + "/devices/beamer_power.IRC",
                                                              std::ios::binary);
  // The saved file must equal the loaded one byte for byte, so modulation, pulses and description
  // all survive a load and a save.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), std::string(std::istreambuf_iterator<char>(fixture), {}));
  std::ifstream link(env_.Dir("data") / "old-link", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(link), {}), "old command");
  EXPECT_TRUE(dialogs_.messages.empty());
  // The parent folder doesn't exist, so no file can be created beside the target either.
  chosenFile_ = (env_.Dir("data") / "no-such-folder" / "saved.IRC").string();
  dialog_->Button_IRSave->click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Save IR-command...|Cannot write " + chosenFile_);

  // A file with more pulses than a command carries is refused with a message.
  const std::string big = (env_.Dir("data") / "big.IRC").string();
  {
    std::ofstream out(big, std::ios::binary);
    // The second number is the modulation, as in the other commands here, and the third the pulse
    // count: 300, above the limit of 255.
    const int32_t head[3] = {1, 93, 300};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    // More bytes follow than the 300 announced, so the refusal comes from the count and not from a
    // file that is too short.
    out << std::string(304, '\x01');
  }
  chosenFile_ = big;
  dialogs_.messages.clear();
  dialog_->Button_IRLoad->click();
  // The refused file leaves the command loaded before it in place, with its four pulses.
  EXPECT_EQ(dialog_->IRCommand.Pulses.size(), 4u);
  ASSERT_EQ(dialogs_.messages.size(), 1u);

  // "Assign..." writes the grid to the adapter and reads it back.
  dialog_->Button_IRAssign->click();
  EXPECT_EQ(adapters_->Adapter(4).IRSlots[6], (TZLNKIRCode{93, {0x85, 0x10, 0x8A, 0x22}}));
  EXPECT_TRUE(dialog_->Button_IRTest->isEnabled());
}

TEST_F(ZLNKDeviceSettingsTest, TheLauncherOpensTheDialogOnItsPageWithThePendingCommand) {
  // This test uses the unit's own global dialog, not the fixture's dialog_, because Execute is
  // called on it by the rest of the program.
  ASSERT_NE(ZLNKDeviceSettingsDLG, nullptr);
  ZLNKDeviceSettingsDLG->PendingIRCommandNumber = 9;
  int seen = 0;
  // Runs inside Execute, once the form is up. The click on Exit at its end lets Execute return.
  ZLNKDeviceSettingsDLG->OnShown = [&](TDialog& form) {
    ++seen;
    EXPECT_EQ(form.Edit_DeviceNumber->text(), "5");
    EXPECT_EQ(form.SpinEdit_IRCommandNumber->value(), 9);
    EXPECT_EQ(form.PageControl_Main->currentWidget(), form.TabSheet_Settings);
    EXPECT_EQ(form.Edit_ScannedType->text(), "Relay adapter  Version 1.23  Info: ");
    form.Button_Exit->click();
  };
  EXPECT_TRUE(ZLNKDeviceSettingsDLG->Execute(control_, 5, 0));
  // Proves that the hook ran; otherwise the checks inside it could be skipped unnoticed.
  EXPECT_EQ(seen, 1);
  // The pending number serves one opening only and is back at 0 afterwards.
  EXPECT_EQ(ZLNKDeviceSettingsDLG->PendingIRCommandNumber, 0);
  // Without a control, or with device number 64, Execute returns false.
  EXPECT_FALSE(ZLNKDeviceSettingsDLG->Execute(nullptr, 5, 0));
  EXPECT_FALSE(ZLNKDeviceSettingsDLG->Execute(control_, 64, 0));
  // The hook holds a reference to the local variable seen, and the global dialog outlives this
  // function, so the hook must be removed before returning.
  ZLNKDeviceSettingsDLG->OnShown = {};
}

}  // namespace
