/*
 * Shows, edits and assigns the settings of Z-LNK devices, displays what a bus scan reports,
 * downloads firmware and handles infrared commands. DisplayActualDeviceSettings is the hub: it
 * resolves the device from the number or the address field, scans it and refills the pages, and
 * most actions end by calling it. Edits stay in the controls until TransferValuesToProject writes
 * them; until then the selector and the exit button are locked. The filling_ flag separates
 * filling by code from editing by the user. Bus exchanges run on the user-interface thread and
 * report through small adapters around the bars and labels. A program-wide controller opens the
 * form modally.
 */
#include "devices/forms/ZLNKDeviceSettings_DLG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "devices/RS232_Manager.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/MehrSpur_Component.h"
#include "editor/MehrspurEditor_Rules.h"
#include "editor/SelectTrackName_DLG.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/UserDialogs.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"

// Shared by loading and saving and kept between openings of the dialog, so the next file dialog
// starts with the file used last.
std::string TForm_ZLNKDeviceSettingsDLG::LastIRFileName;

// ---------------------------------------------------------------------------------------
// The bars and the info text as the exchanges see them: repainted at once, as the thread
// is held until the exchange ends.

class TForm_ZLNKDeviceSettingsDLG::TBar : public IZLnkProgressBar {
 public:
  explicit TBar(QProgressBar* bar) : bar_(bar) {}
  void SetMaximum(int32_t maximum) override {
    // A QProgressBar whose minimum and maximum are both 0 switches to its busy animation, so an
    // empty transfer gets a maximum of 1.
    bar_->setMaximum(std::max(1, maximum));
    bar_->repaint();
  }
  int32_t Maximum() override { return bar_->maximum(); }
  void SetPosition(int32_t position) override {
    // QProgressBar ignores a value beyond its maximum and would stay where it was. With a maximum
    // of 200, position 205 is shown as 200.
    bar_->setValue(std::min(position, bar_->maximum()));
    bar_->repaint();
  }

 private:
  QProgressBar* bar_;
};

// Either pointer may be null, and the calls for the absent part do nothing. The form makes two of
// these: one for the text alone and one for showing and hiding the box alone.
class TForm_ZLNKDeviceSettingsDLG::TInfo : public IZLnkInfoDisplay {
 public:
  TInfo(QLabel* label, QWidget* box) : label_(label), box_(box) {}
  void SetText(const std::string& text) override {
    if (!label_) return;
    label_->setText(QString::fromStdString(text));
    label_->repaint();
  }
  std::string Text() override { return label_ ? label_->text().toStdString() : std::string(); }
  void SetVisible(bool visible) override {
    if (!box_) return;
    box_->setVisible(visible);
    box_->repaint();
  }

 private:
  QLabel* label_;
  QWidget* box_;
};

namespace {

// The place in this list is the box index used throughout the form, and kSendBits holds the
// update-list bit at the same place: index 9, the relays, is bit 10, and index 11, IR, is bit 13.
// The sb constants, both lists and kProjectorBoxes have to change together.
constexpr const char* kSendCaptions[TForm_ZLNKDeviceSettingsDLG::SendBoxCount] = {
    "Standby",   "Slide no. (recommended)", "Shutter",    "Brightness (recommended)", "Autofocus", "Highlight",
    "Autoshutter", "Block keys",            "Block focus", "Relays",                  "RS232 / MIDI", "IR"};
// The update-list bit of each send box; RS232 / MIDI stands for 11 and 12.
constexpr int32_t kSendBits[TForm_ZLNKDeviceSettingsDLG::SendBoxCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13};
constexpr int32_t kProjectorBoxes = 9;  // Standby .. Block focus
// Indexed by the device class, like SpeedButton_Class.
constexpr const char* kClassCaptions[5] = {"Projector", "0-10V adapter", "Relay adapter", "RS232/MIDI adapter",
                                           "IR adapter"};
constexpr const char* kGridHint =
    "The state must be 1 (High) or 0 (Low) and the length is the duration of the state (* 100µs)";
constexpr const char* kIRFilter = "IR-Command-files (*.IRC)|*.IRC";

std::string SecondsText(int64_t ms) { return FormatMillisecondsSecHundredths(ms) + "s"; }

// A text that does not parse gives the fallback, so a garbled field leaves the device's old time.
// A negative time becomes 0, and the cap at INT32_MAX keeps the narrowing cast from wrapping.
int32_t TimeField(const QLineEdit* edit, int32_t fallback) {
  int64_t ms = 0;
  return ParseTimeText(ms, edit->text().toStdString(), false) ? int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX)) : fallback;
}

// Gives the group its vertical layout, so the group must not have one yet. Plain text is forced
// because a QLabel would otherwise render text that looks like markup.
QLabel* InfoLabel(QGroupBox* group) {
  auto* layout = new QVBoxLayout(group);
  auto* label = new QLabel(group);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(label);
  return label;
}

// The program's project types, besides the older ".MP" projects.
std::string LoadValuesFilter() {
  // Holds pointers into AllFileTypes, which is why the loop variable has to stay a reference.
  std::vector<const TFileTypeDescr*> types;
  for (const TFileTypeDescr& t : AllFileTypes) {
    if (!t.HasFlags(ftfProject | ftfRealFileType) || t.HasFlags(ftfBackup) || t.HasFlags(ftfGroupHeader)) continue;
    // Several file types can share an extension; the first one is kept, so the filter does not
    // list the extension twice.
    if (std::any_of(types.begin(), types.end(), [&](const TFileTypeDescr* o) { return SameTextLocked(o->Extension, t.Extension); }))
      continue;
    types.push_back(&t);
  }
  return "Multitrack-Projects (*.MP)|*.MP|" + BuildFileTypeFilter("Projects|", types);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

TForm_ZLNKDeviceSettingsDLG::TForm_ZLNKDeviceSettingsDLG(TZLnkManager& bus, TMehrSpurControl* multiTrackControl,
                                                         QWidget* parent)
    : TFormMOXDialog(parent), bus_(bus), multiTrack_(multiTrackControl) {
  setObjectName("Form_ZLNKDeviceSettingsDLG");
  setWindowTitle("Z-LNK-device settings");
  BuildControls();
  // The adapters keep plain pointers to widgets that BuildControls() creates, so they can be made
  // no earlier than here.
  transferBar_ = std::make_unique<TBar>(ProgressBar_Transfer);
  compareBar_ = std::make_unique<TBar>(ProgressBar_Compare);
  irBar_ = std::make_unique<TBar>(ProgressBar_IR);
  irLabel_ = std::make_unique<TInfo>(Label_IRInfo, nullptr);
  irBox_ = std::make_unique<TInfo>(nullptr, GroupBox_IRInfo);
  // A replaceable callable: code that sets another function can answer the file dialogs without
  // showing them.
  RunFileDialog = [](TKELOpenDialog& dialog) { return dialog.Execute(); };
  // FormCreate
  ApplyDialogTransparency(this);
  PageControl_Main->setCurrentWidget(TabSheet_Settings);
}

TForm_ZLNKDeviceSettingsDLG::~TForm_ZLNKDeviceSettingsDLG() = default;

void TForm_ZLNKDeviceSettingsDLG::BuildControls() {
  auto* main = new QVBoxLayout(this);
  PageControl_Main = new QTabWidget(this);
  PageControl_Main->setObjectName("PageControl_Main");
  main->addWidget(PageControl_Main);
  // Returns the plain QWidget pointer, hence the static_cast around it wherever the concrete type
  // is needed.
  const auto named = [](QWidget* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  const auto button = [&](QWidget* parent, const char* text, const char* name, auto handler) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  const auto edit = [&](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // textEdited reports typing by the user and not setText(), so filling the form by code does
    // not count as an edit. Code that changes values on the user's behalf calls
    // NotifyValuesChanged() itself.
    connect(e, &QLineEdit::textEdited, this, [this] { NotifyValuesChanged(); });
    return e;
  };
  const auto check = [&](QWidget* parent, const char* text, const char* name) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    // For the same reason clicked is used and not toggled: setChecked() does not emit it.
    connect(c, &QCheckBox::clicked, this, [this] { NotifyValuesChanged(); });
    return c;
  };

  // ---- Settings ----
  TabSheet_Settings = named(new QWidget, "TabSheet_Settings");
  PageControl_Main->addTab(TabSheet_Settings, "Settings");
  auto* settingsLayout = new QVBoxLayout(TabSheet_Settings);
  Panel_Settings = named(new QWidget(TabSheet_Settings), "Panel_Settings");
  settingsLayout->addWidget(Panel_Settings);
  auto* panel = new QGridLayout(Panel_Settings);
  auto* classes = new QHBoxLayout;
  // A button group is exclusive by default, so pressing one class releases the previous one;
  // PressedClass() relies on that.
  auto* classGroup = new QButtonGroup(this);
  for (uint8_t c = 0; c < 5; ++c) {
    auto* b = new QToolButton(Panel_Settings);
    b->setObjectName(QStringLiteral("SpeedButton_Class%1").arg(c));
    b->setText(kClassCaptions[c]);
    b->setCheckable(true);
    classGroup->addButton(b);
    // The class number is captured by value, as the loop variable is gone when the click arrives.
    connect(b, &QToolButton::clicked, this, [this, c] { DeviceClassClick(c); });
    SpeedButton_Class[c] = b;
    classes->addWidget(b);
  }
  panel->addLayout(classes, 0, 0, 1, 4);
  // A label and its edit on a row of a grid, at a column pair.
  const auto labelled = [&](QGridLayout* grid, int row, int column, const char* label, const char* name) {
    // Works for a grid that is already installed on a widget; the label and the edit are created
    // as children of that widget.
    QWidget* parent = grid->parentWidget();
    grid->addWidget(new QLabel(label, parent), row, column);
    QLineEdit* e = edit(parent, name);
    grid->addWidget(e, row, column + 1);
    return e;
  };
  Edit_Name = labelled(panel, 1, 0, "Name", "Edit_Name");
  Edit_AssignedAddress = labelled(panel, 1, 2, "Assigned Z-LNK-address", "Edit_AssignedAddress");

  GroupBox_Tray = static_cast<QGroupBox*>(named(new QGroupBox("Tray settings", Panel_Settings), "GroupBox_Tray"));
  auto* tray = new QGridLayout(GroupBox_Tray);
  Edit_TransportDuration = labelled(tray, 0, 0, "Transport duration", "Edit_TransportDuration");
  Edit_RandomOffset = labelled(tray, 1, 0, "Random offset ", "Edit_RandomOffset");
  Edit_TraySize = labelled(tray, 2, 0, "tray size", "Edit_TraySize");
  CheckBox_RandomAccess = check(GroupBox_Tray, "Random access", "CheckBox_RandomAccess");
  tray->addWidget(CheckBox_RandomAccess, 3, 0);
  CheckBox_RoundTray = check(GroupBox_Tray, "Round tray", "CheckBox_RoundTray");
  tray->addWidget(CheckBox_RoundTray, 3, 1);
  panel->addWidget(GroupBox_Tray, 2, 0, 1, 2);

  GroupBox_Lamp = static_cast<QGroupBox*>(named(new QGroupBox("Lamp settings", Panel_Settings), "GroupBox_Lamp"));
  auto* lamp = new QGridLayout(GroupBox_Lamp);
  Edit_Afterglow = labelled(lamp, 0, 0, "Afterglow-duration", "Edit_Afterglow");
  Edit_Output = labelled(lamp, 1, 0, "Maximum output", "Edit_Output");
  panel->addWidget(GroupBox_Lamp, 2, 2, 1, 2);

  auto* used = new QGroupBox("Used Parameters", Panel_Settings);
  used->setObjectName("GroupBox_UsedParameters");
  auto* usedLayout = new QGridLayout(used);
  // The option value of each of the five boxes beside its send box.
  const int onFor[5] = {sbAutoFocus, sbHighLight, sbAutoShutter, sbBlockKeys, sbBlockFocus};
  for (int b = 0; b < SendBoxCount; ++b) {
    CheckBox_Send[size_t(b)] = check(used, kSendCaptions[b], "");
    // The object name carries the update-list bit and not the index: the relays box at index 9 is
    // named CheckBox_Send10.
    CheckBox_Send[size_t(b)]->setObjectName(QStringLiteral("CheckBox_Send%1").arg(kSendBits[b]));
    // Six boxes go into a column, and the column beside each is left for its ON box. Index 7 lands
    // in row 1, column 2, and its ON box in column 3 of that row.
    usedLayout->addWidget(CheckBox_Send[size_t(b)], b % 6, (b / 6) * 2);
  }
  // The order in onFor is also the order of the options array in FillSettings() and of the setters
  // in TransferValuesToProject(); all three must agree.
  for (int i = 0; i < 5; ++i) {
    CheckBox_On[size_t(i)] = check(used, "ON", "");
    CheckBox_On[size_t(i)]->setObjectName(QStringLiteral("CheckBox_On%1").arg(kSendBits[onFor[i]]));
    usedLayout->addWidget(CheckBox_On[size_t(i)], onFor[i] % 6, (onFor[i] / 6) * 2 + 1);
  }
  panel->addWidget(used, 3, 0, 1, 4);

  auto* actions = new QHBoxLayout;
  Button_Assign = button(Panel_Settings, "ASSIGN", "Button_Assign", [this] { TransferValuesToProject(false); });
  Button_AssignAll = button(Panel_Settings, "Assign to all selected devices", "Button_AssignAll",
                            [this] { TransferValuesToProject(true); });
  // Undo is a fresh display: the device still holds its old values, since edits reach it through
  // the assign buttons, and refilling the page overwrites what was typed.
  Button_Undo = button(Panel_Settings, "UNDO", "Button_Undo", [this] { DisplayActualDeviceSettings(); });
  Button_SetDefaultValues =
      button(Panel_Settings, "Standard values", "Button_SetDefaultValues", [this] { Button_SetDefaultValuesClick(); });
  Button_LoadValues = button(Panel_Settings, "Load values", "Button_LoadValues", [this] { Button_LoadValuesClick(); });
  for (QPushButton* b : {Button_Assign, Button_AssignAll, Button_Undo, Button_SetDefaultValues, Button_LoadValues})
    actions->addWidget(b);

  panel->addLayout(actions, 4, 0, 1, 4);

  // ---- Z-LNK Info ----
  TabSheet_ZLNKInfo = named(new QWidget, "TabSheet_ZLNKInfo");
  PageControl_Main->addTab(TabSheet_ZLNKInfo, "Z-LNK Info");
  auto* info = new QGridLayout(TabSheet_ZLNKInfo);
  // A group's value lines, then its flags as boxes that only show.
  const auto group = [&](const char* title, const char* name, QLabel*& label, int row, int column,
                         std::initializer_list<const char*> flags) {
    auto* g = new QGroupBox(title, TabSheet_ZLNKInfo);
    g->setObjectName(name);
    label = InfoLabel(g);
    // The caption is also the key in InfoFlags. ShowScanResults() looks the boxes up by the same
    // text with at(), so a caption changed in one place alone makes that lookup throw.
    for (const char* flag : flags) {
      auto* box = new QCheckBox(flag, g);
      box->setObjectName(QStringLiteral("CheckBox_Info_") + flag);
      // The box ignores mouse and keyboard without being disabled, so it keeps its normal colours
      // while only code can change it.
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      box->setFocusPolicy(Qt::NoFocus);
      g->layout()->addWidget(box);
      InfoFlags[flag] = box;
    }
    // The cast holds because InfoLabel() has just installed a QVBoxLayout on the group.
    static_cast<QVBoxLayout*>(g->layout())->addStretch(1);
    info->addWidget(g, row, column);
    return g;
  };
  GroupBox_SystemReturn = group("SystemReturn", "GroupBox_SystemReturn", Label_SystemReturn, 0, 0,
                                {"AutoFocus", "AutoZero", "LowLamp", "HighLight", "Standby"});
  GroupBox_TrayPosition = group("GetTrayPosition", "GroupBox_TrayPosition", Label_TrayPosition, 0, 1, {"SlideInGate"});
  GroupBox_Keys = group("GetKeys", "GroupBox_Keys", Label_Keys, 1, 1, {});
  GroupBox_SystemStatus = group("GetSystemStatus", "GroupBox_SystemStatus", Label_SystemStatus, 1, 0,
                                {"Lamp1 defect", "Lamp2 defect", "Busy", "ZeroPosition", "SlideLiftMotorError",
                                 "TrayTransportMotorError", "CommandError", "OverrunError", "BufferOverflowError",
                                 "FramingError"});
  GroupBox_Ektapro = new QGroupBox("Special EKTAPRO-commands", TabSheet_ZLNKInfo);
  GroupBox_Ektapro->setObjectName("GroupBox_Ektapro");
  auto* ektapro = new QHBoxLayout(GroupBox_Ektapro);
  ektapro->addWidget(button(GroupBox_Ektapro, "Reset", "SpeedButton_ResetSystem", [this] { SpeedButton_ResetSystemClick(); }));
  ektapro->addWidget(
      button(GroupBox_Ektapro, "Clear error flags", "SpeedButton_ClearErrorFlags", [this] { SpeedButton_ClearErrorFlagsClick(); }));
  info->addWidget(GroupBox_Ektapro, 2, 0, 1, 2);

  // ---- Driver download ----
  TabSheet_Download = named(new QWidget, "TabSheet_Download");
  PageControl_Main->addTab(TabSheet_Download, "Driver download...");
  auto* download = new QGridLayout(TabSheet_Download);
  Button_Download = button(TabSheet_Download, "Execute download...", "Button_Download", [this] { Button_DownloadClick(); });
  download->addWidget(Button_Download, 0, 0, 1, 2);
  download->addWidget(new QLabel("Transfered %", TabSheet_Download), 1, 0);
  ProgressBar_Transfer = static_cast<QProgressBar*>(named(new QProgressBar(TabSheet_Download), "ProgressBar_Transfer"));
  download->addWidget(ProgressBar_Transfer, 1, 1);
  download->addWidget(new QLabel("Compared %", TabSheet_Download), 2, 0);
  ProgressBar_Compare = static_cast<QProgressBar*>(named(new QProgressBar(TabSheet_Download), "ProgressBar_Compare"));
  download->addWidget(ProgressBar_Compare, 2, 1);
  Label_DownloadStatus = static_cast<QLabel*>(named(new QLabel(TabSheet_Download), "Label_DownloadStatus"));
  download->addWidget(Label_DownloadStatus, 3, 0, 1, 2);
  download->setRowStretch(4, 1);

  // ---- IR adapter ----
  TabSheet_IRAdapter = named(new QWidget, "TabSheet_IRAdapter");
  PageControl_Main->addTab(TabSheet_IRAdapter, "IR-adapter");
  auto* ir = new QGridLayout(TabSheet_IRAdapter);
  ir->addWidget(new QLabel("Command no.", TabSheet_IRAdapter), 0, 0);
  SpinEdit_IRCommandNumber = static_cast<QSpinBox*>(named(new QSpinBox(TabSheet_IRAdapter), "SpinEdit_IRCommandNumber"));
  SpinEdit_IRCommandNumber->setRange(0, TZLNKDevice::IRCommandCount - 1);
  // The filter notices when the field loses the focus, so that a delayed read is carried out at
  // once; see eventFilter().
  SpinEdit_IRCommandNumber->installEventFilter(this);
  connect(SpinEdit_IRCommandNumber, &QSpinBox::valueChanged, this, [this] { IRCommandNumberChanged(); });
  ir->addWidget(SpinEdit_IRCommandNumber, 0, 1);
  Panel_IRDescription = named(new QWidget(TabSheet_IRAdapter), "Panel_IRDescription");
  auto* description = new QHBoxLayout(Panel_IRDescription);
  description->setContentsMargins(0, 0, 0, 0);
  description->addWidget(new QLabel("Description", Panel_IRDescription));
  Edit_IRDescription = static_cast<QLineEdit*>(named(new QLineEdit(Panel_IRDescription), "Edit_IRDescription"));
  // The description is written to the device as soon as editing of the field ends; it does not
  // wait for the Assign button.
  connect(Edit_IRDescription, &QLineEdit::editingFinished, this, [this] { IRDescriptionExit(); });
  description->addWidget(Edit_IRDescription);
  ir->addWidget(Panel_IRDescription, 0, 2, 1, 4);
  Panel_IRButtons = named(new QWidget(TabSheet_IRAdapter), "Panel_IRButtons");
  auto* irParams = new QGridLayout(Panel_IRButtons);
  irParams->setContentsMargins(0, 0, 0, 0);
  irParams->addWidget(new QLabel("Modulation", Panel_IRButtons), 0, 0);
  Edit_Modulation = static_cast<QLineEdit*>(named(new QLineEdit(Panel_IRButtons), "Edit_Modulation"));
  // The test sends a command number and not the values shown here, so after an edit the button is
  // disabled until the values have been assigned, read or recorded.
  connect(Edit_Modulation, &QLineEdit::textEdited, this, [this] {
    Label_Modulation->setText(QString::fromStdString(FormatZLNKModulation(Edit_Modulation->text().toInt())));
    Button_IRTest->setEnabled(false);
  });
  irParams->addWidget(Edit_Modulation, 0, 1);
  Label_Modulation = static_cast<QLabel*>(named(new QLabel("* 300ns", Panel_IRButtons), "Label_Modulation"));
  irParams->addWidget(Label_Modulation, 0, 2, 1, 4);
  // Rows are number, state and length; column 0 holds the titles, and one column follows for each
  // pulse.
  StringGrid_IRData = static_cast<QTableWidget*>(named(new QTableWidget(3, 2, Panel_IRButtons), "StringGrid_IRData"));
  StringGrid_IRData->setToolTip(kGridHint);
  StringGrid_IRData->horizontalHeader()->hide();
  StringGrid_IRData->verticalHeader()->hide();
  StringGrid_IRData->setColumnWidth(0, 80);
  StringGrid_IRData->installEventFilter(this);
  // cellChanged is also emitted for changes made by code, so the functions that fill the grid
  // block its signals while they work.
  connect(StringGrid_IRData, &QTableWidget::cellChanged, this, [this](int r, int c) { IRGridCellChanged(r, c); });
  irParams->addWidget(StringGrid_IRData, 1, 0, 1, 6);
  Button_IRLoad = button(Panel_IRButtons, "Load...", "Button_IRLoad", [this] { Button_IRLoadClick(); });
  Button_IRRecord = button(Panel_IRButtons, "Record...", "Button_IRRecord", [this] { Button_IRRecordClick(); });
  Button_IRSave = button(Panel_IRButtons, "Save...", "Button_IRSave", [this] { Button_IRSaveClick(); });
  Button_IRRead = button(Panel_IRButtons, "Read...", "Button_IRRead", [this] { Button_IRReadClick(); });
  Button_IRAssign = button(Panel_IRButtons, "Assign...", "Button_IRAssign", [this] { Button_IRAssignClick(); });
  Button_IRTest = button(Panel_IRButtons, "Test...", "Button_IRTest", [this] { Button_IRTestClick(); });
  int column = 0;
  for (QPushButton* b : {Button_IRLoad, Button_IRRecord, Button_IRSave, Button_IRRead, Button_IRAssign, Button_IRTest})
    irParams->addWidget(b, 2, column++);
  ProgressBar_IR = static_cast<QProgressBar*>(named(new QProgressBar(Panel_IRButtons), "ProgressBar_IR"));
  ProgressBar_IR->setMaximum(255);
  irParams->addWidget(ProgressBar_IR, 3, 0, 1, 6);
  GroupBox_IRInfo = static_cast<QGroupBox*>(named(new QGroupBox(Panel_IRButtons), "GroupBox_IRInfo"));
  Label_IRInfo = InfoLabel(GroupBox_IRInfo);
  Label_IRInfo->setObjectName("Label_IRInfo");
  GroupBox_IRInfo->hide();
  irParams->addWidget(GroupBox_IRInfo, 4, 0, 1, 6);
  ir->addWidget(Panel_IRButtons, 1, 0, 1, 6);
  ir->setRowStretch(2, 1);
  Timer_IRUpdate = new QTimer(this);
  // One shot of half a second, restarted by every change of the command number, so stepping
  // quickly through the numbers reads just the one that is finally left standing.
  Timer_IRUpdate->setSingleShot(true);
  Timer_IRUpdate->setInterval(500);
  connect(Timer_IRUpdate, &QTimer::timeout, this, [this] { IRUpdateTimerFired(); });
  connect(PageControl_Main, &QTabWidget::currentChanged, this, [this] {
    // Showing a device can hide tabs and thereby switch the page; such a change must not start an
    // infrared read.
    if (!filling_) PageControl_MainChange();
  });

  // ---- Device selector ----
  GroupBox_DeviceSelector = new QGroupBox(this);
  GroupBox_DeviceSelector->setObjectName("GroupBox_DeviceSelector");
  auto* selector = new QHBoxLayout(GroupBox_DeviceSelector);
  selector->setSpacing(2);
  selector->addWidget(new QLabel("Number", GroupBox_DeviceSelector));
  selector->addWidget(button(GroupBox_DeviceSelector, "<", "Button_PrevDevice", [this] { DisplayPrevDevice(); }));
  Edit_DeviceNumber = static_cast<QLineEdit*>(named(new QLineEdit(GroupBox_DeviceSelector), "Edit_DeviceNumber"));
  Edit_DeviceNumber->setMaximumWidth(40);
  connect(Edit_DeviceNumber, &QLineEdit::editingFinished, this, [this] { DisplayActualDeviceSettings(); });
  selector->addWidget(Edit_DeviceNumber);
  selector->addWidget(button(GroupBox_DeviceSelector, ">", "Button_NextDevice", [this] { DisplayNextDevice(); }));
  selector->addWidget(new QLabel("Z-LNK-address", GroupBox_DeviceSelector));
  selector->addWidget(button(GroupBox_DeviceSelector, "<", "Button_PrevAddress", [this] { DisplayPrevVZLnkAddress(); }));
  Edit_VZLnkAddress = static_cast<QLineEdit*>(named(new QLineEdit(GroupBox_DeviceSelector), "Edit_VZLnkAddress"));
  Edit_VZLnkAddress->setMaximumWidth(48);
  Edit_VZLnkAddress->setToolTip(
      "Actual Z-LNK-address and serial device (Letter = serial device, digit = Z-LNK-address)");
  connect(Edit_VZLnkAddress, &QLineEdit::editingFinished, this, [this] { MouseUpDownEdit_MasterVZLnkAddressExit(); });
  selector->addWidget(Edit_VZLnkAddress);
  selector->addWidget(button(GroupBox_DeviceSelector, ">", "Button_NextAddress", [this] { DisplayNextVZLnkAddress(); }));
  auto* device = new QGroupBox("Device", this);
  device->setObjectName("GroupBox_Device");
  auto* deviceLayout = new QHBoxLayout(device);
  deviceLayout->addWidget(new QLabel("Scanned device-type", device));
  Edit_ScannedType = static_cast<QLineEdit*>(named(new QLineEdit(device), "Edit_ScannedType"));
  Edit_ScannedType->setReadOnly(true);
  Edit_ScannedType->setMinimumWidth(280);
  deviceLayout->addWidget(Edit_ScannedType, 1);
  Button_Rescan = button(device, "RESCAN", "Button_Rescan", [this] { DisplayActualDeviceSettings(); });
  deviceLayout->addWidget(Button_Rescan);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(GroupBox_DeviceSelector);
  bottom->addWidget(device, 1);
  Button_Exit = button(this, "EXIT", "Button_Exit", [this] { accept(); });
  bottom->addWidget(Button_Exit);
  // Finds the four arrow buttons in the selector box. The exit and rescan buttons have other
  // parents and keep their natural width.
  for (QPushButton* arrow : GroupBox_DeviceSelector->findChildren<QPushButton*>()) arrow->setFixedWidth(24);
  main->addLayout(bottom);
}

// ---------------------------------------------------------------------------------------
// Showing a device

int32_t TForm_ZLNKDeviceSettingsDLG::DeviceNumber() const {
  bool ok = false;
  const int32_t n = Edit_DeviceNumber->text().toInt(&ok);
  // Text that is no number and numbers outside 0 to ZLNKDeviceCount - 1 all give -1, which stands
  // for no device.
  return ok && n >= 0 && n < ZLNKDeviceCount ? n : -1;
}

TZLNKDevice* TForm_ZLNKDeviceSettingsDLG::ShownDevice() {
  const int32_t n = DeviceNumber();
  return n >= 0 ? &bus_.GetDevice(n) : nullptr;
}

void TForm_ZLNKDeviceSettingsDLG::DisplayActualDeviceSettings() {
  // Set for the whole refill: it keeps NotifyValuesChanged() from locking the selector and stops
  // the page and address handlers from calling back into this function.
  filling_ = true;
  int32_t index = DeviceNumber();
  // A valid number decides and the address follows from it. Otherwise the address field decides:
  // if device 7 is assigned to that address, 7 is entered as the number; if none is, the number
  // stays -1 and the address is still scanned.
  if (index < 0) {
    int32_t address = -1;
    if (!TZLnkManager::ParseAddress(Edit_VZLnkAddress->text().toStdString(), address)) address = -1;
    address_ = address;
    index = bus_.GetDeviceAtAddress(address);
    Edit_DeviceNumber->setText(index >= 0 ? QString::number(index) : QStringLiteral("-1"));
  } else {
    address_ = bus_.GetDeviceAddress(index);
  }
  // Has to come before the lines below, which take type and status from bus_.ScanInfo.
  bus_.ScanDevice(address_);
  TZLNKDevice* device = index >= 0 ? &bus_.GetDevice(index) : nullptr;
  Panel_Settings->setVisible(device != nullptr);
  if (device) FillSettings(*device);
  if (address_ >= 0) Edit_VZLnkAddress->setText(QString::fromStdString(TZLnkManager::FormatAddress(address_)));

  const TZLnkInfos_StatusRequest& scan = bus_.ScanInfo;
  if (address_ >= 0) {
    const int32_t type = scan.TypeNumber;
    PageControl_Main->setTabVisible(PageControl_Main->indexOf(TabSheet_Download), ZLNKAcceptsFirmware(type));
    const bool irActive = PageControl_Main->currentWidget() == TabSheet_IRAdapter;
    // The infrared page stays visible while it is the current one, whatever the scan says, so
    // stepping through devices does not throw the user off it.
    PageControl_Main->setTabVisible(PageControl_Main->indexOf(TabSheet_IRAdapter), (device && type == 38) || irActive);
    // The current page may just have been hidden; the first page then takes its place.
    if (!PageControl_Main->isTabVisible(PageControl_Main->currentIndex())) PageControl_Main->setCurrentIndex(0);
    Panel_IRDescription->setVisible(device != nullptr);
    Panel_IRButtons->setVisible(device && ZLNKIsInfraredAdapter(type));
    if (device) Edit_IRDescription->setText(
        QString::fromStdString(device->GetIRCommandDescription(SpinEdit_IRCommandNumber->value())));
    GroupBox_Ektapro->setVisible(ZLNKHasRemoteFocus(type));
  }
  ShowScanResults();
  // The fields now match the device, so nothing is left to assign or undo and the selector is
  // released. This reverses what NotifyValuesChanged() did.
  Button_Assign->setEnabled(false);
  Button_AssignAll->setEnabled(false);
  Button_Undo->setEnabled(false);
  SetSelectorEnabled(true);
  filling_ = false;
}

void TForm_ZLNKDeviceSettingsDLG::FillSettings(TZLNKDevice& device) {
  const TZLNKDeviceSettings& s = device.Settings();
  const QString address = QString::fromStdString(TZLnkManager::FormatAddress(bus_.GetDeviceAddress(device.DeviceNumber())));
  Edit_DeviceNumber->setText(QString::number(device.DeviceNumber()));
  Edit_VZLnkAddress->setText(address);
  Edit_AssignedAddress->setText(address);
  Edit_Name->setText(QString::fromStdString(device.Name()));
  Edit_TransportDuration->setText(QString::fromStdString(SecondsText(s.TRansportTimeMS)));
  Edit_RandomOffset->setText(QString::fromStdString(SecondsText(s.TRansportTimeRandomMS)));
  Edit_Afterglow->setText(QString::fromStdString(SecondsText(s.AfterglowTimeMS)));
  Edit_TraySize->setText(QString::number(s.TraySize));
  Edit_Output->setText(QString::number(s.Output) + "%");
  CheckBox_RandomAccess->setChecked(s.RandomAccess);
  CheckBox_RoundTray->setChecked(s.RoundTray);
  // Same order as CheckBox_On, starting with autofocus.
  const bool options[5] = {s.AutoFocus, s.HighLight, s.AutoShutter, s.BlockKeys, s.BlockFocus};
  for (size_t i = 0; i < 5; ++i) CheckBox_On[i]->setChecked(options[i]);
  // A stored class beyond the last one is treated as infrared, which keeps the index inside the
  // button array.
  const uint8_t deviceClass = std::min<uint8_t>(s.DeviceClass, zdcInfrared);
  SpeedButton_Class[deviceClass]->setChecked(true);
  // This ticks the class's default send boxes, so it has to run before the loop below puts back
  // the ticks stored in the device. Its change notice has no effect while filling_ is set.
  DeviceClassClick(deviceClass);
  for (int b = 0; b < SendBoxCount; ++b) {
    bool on = device.InUpdateList(kSendBits[b]);
    // One box stands for bits 11 and 12 and is ticked when both are in the device's list.
    if (b == sbSerial) on = on && device.InUpdateList(12);
    CheckBox_Send[size_t(b)]->setChecked(on);
  }
}

// Without a device behind the address, the reason when the bus cannot reach any.
std::string TForm_ZLNKDeviceSettingsDLG::NoDeviceFoundText() const {
  // An address of -1 is treated as 0, so the first block's port explains the failure. The division
  // gives the block because addresses are numbered block after block.
  const int32_t block = std::clamp(address_, 0, ZLNKBusAddressCount - 1) / ZLNKAddressesPerBlock;
  const int32_t number = bus_.GetBlockCOMNumber(block);
  // The causes are tested from the outside in: no port assigned to the block, then no serial
  // device behind the port, and last a bus that is set up but gave no answer.
  if (number <= 0) return "no device found (the bus of this address is off: COM-OFF)";
  const std::string port = "COM" + std::to_string(number);
  if (TRS232Manager::DevicePathForCOM(number).empty())
    return "no device found (no serial device is mapped for " + port + ": Global settings, \"Serial ports\")";
  return "no device found";
}

void TForm_ZLNKDeviceSettingsDLG::ShowScanResults() {
  const TZLnkInfos_StatusRequest& s = bus_.ScanInfo;
  const std::string name = ZLNKDeviceInfo(s.TypeNumber).Name;
  // Uses the captions given in BuildControls(); at() throws for a caption that has no box.
  const auto flag = [this](const char* name, bool on) { InfoFlags.at(name)->setChecked(on); };
  // Each group is shown just when its part of the scan was answered. The texts and flags are
  // written in either case, so nothing from the previous device remains in a hidden group.
  GroupBox_SystemReturn->setVisible(s.Responded);
  Label_SystemReturn->setText(QString::fromStdString("Power frequency: " + std::to_string(s.PowerFrequency) +
                                                     "\nTraySize: " + std::to_string(s.TraySize) +
                                                     "\nActiveLamp: " + std::to_string(s.ActiveLamp)));
  flag("AutoFocus", s.AutoFocusOn);
  flag("AutoZero", s.AutoZeroOn);
  flag("LowLamp", s.LowLamp);
  flag("HighLight", s.HighLightOn);
  flag("Standby", s.StandbyOn);
  // The line edit holds one line, so line breaks are removed from the device's text here, while
  // the tooltip shows the text as it came.
  Edit_ScannedType->setText(QString::fromStdString(s.Responded ? name + "  " + RemoveLineBreaks(s.InfoText, true)
                                                               : NoDeviceFoundText()));
  Edit_ScannedType->setToolTip(QString::fromStdString(
      "Scanned device type and additional information:" + (s.Responded ? "\r\n" + name + "  " + s.InfoText : "")));
  GroupBox_TrayPosition->setVisible(s.TrayPositionValid);
  Label_TrayPosition->setText(QString::fromStdString(
      "TrayPosition: " + std::to_string(s.TrayPosition) +
      (s.HasTransportDuration ? "\nTransportDuration: " + SecondsText(s.TransportDuration) : "")));
  flag("SlideInGate", s.SlideInGate);
  GroupBox_Keys->setVisible(s.KeysValid);
  Label_Keys->setText(QString::fromStdString("TimerwheelPos: " + std::to_string(s.TimerWheelPos) + "s"));
  GroupBox_SystemStatus->setVisible(s.StatusValid);
  Label_SystemStatus->hide();
  // The scan reports lamps that are in order and the boxes show defects, hence the negation.
  flag("Lamp1 defect", !s.Lamp1OK);
  flag("Lamp2 defect", !s.Lamp2OK);
  flag("Busy", s.Busy);
  flag("ZeroPosition", s.ZeroPosition);
  flag("SlideLiftMotorError", s.SlideLiftMotorError);
  flag("TrayTransportMotorError", s.TrayTransportMotorError);
  flag("CommandError", s.CommandError);
  flag("OverrunError", s.OverrunError);
  flag("BufferOverflowError", s.BufferOverflowError);
  flag("FramingError", s.FramingError);
}

void TForm_ZLNKDeviceSettingsDLG::SetSelectorEnabled(bool enabled) {
  GroupBox_DeviceSelector->setEnabled(enabled);
  GroupBox_DeviceSelector->setStyleSheet(enabled ? QString() : QStringLiteral("color: grey;"));
  Button_Exit->setEnabled(enabled);
}

void TForm_ZLNKDeviceSettingsDLG::NotifyValuesChanged() {
  // DeviceClassClick() also runs while a device is being displayed and ends up here; without this
  // test, merely showing a device would lock the selector.
  if (filling_) return;
  // An edited device is assigned or undone before the dialog is left or another is shown.
  Button_Assign->setEnabled(true);
  Button_AssignAll->setEnabled(true);
  Button_Undo->setEnabled(true);
  SetSelectorEnabled(false);
}

void TForm_ZLNKDeviceSettingsDLG::DeviceClassClick(uint8_t deviceClass) {
  SpeedButton_Class[std::min<uint8_t>(deviceClass, zdcInfrared)]->setChecked(true);
  const bool projector = deviceClass == zdcProjector;
  GroupBox_Tray->setVisible(projector);
  GroupBox_Lamp->setVisible(projector);
  // For the adapter classes a single send box is ticked and enabled, and the other eleven are
  // cleared and disabled. A relay adapter, for example, keeps just the relays box.
  const auto only = [&](int box) {
    for (int b = 0; b < SendBoxCount; ++b) {
      CheckBox_Send[size_t(b)]->setChecked(b == box);
      CheckBox_Send[size_t(b)]->setEnabled(b == box);
    }
  };
  switch (deviceClass) {
    case zdcProjector:
      // A projector may use the first nine boxes. Brightness and slide are ticked as defaults, the
      // three adapter boxes are cleared, and the remaining ticks stay as they were.
      for (int b = 0; b < SendBoxCount; ++b) CheckBox_Send[size_t(b)]->setEnabled(b < kProjectorBoxes);
      CheckBox_Send[sbBrightness]->setChecked(true);
      CheckBox_Send[sbSlide]->setChecked(true);
      for (int b : {sbRelays, sbSerial, sbIR}) CheckBox_Send[size_t(b)]->setChecked(false);
      break;
    case zdcAnalog: only(sbBrightness); break;
    case zdcRelay: only(sbRelays); break;
    case zdcSerial: only(sbSerial); break;
    default: only(sbIR); break;
  }
  // setChecked() on the send boxes emits no clicked signal, so the change is announced here.
  NotifyValuesChanged();
}

uint8_t TForm_ZLNKDeviceSettingsDLG::PressedClass() const {
  for (uint8_t c = 0; c < 5; ++c)
    if (SpeedButton_Class[c]->isChecked()) return c;
  // Reached when no class button is down; the projector class is then assumed.
  return zdcProjector;
}

void TForm_ZLNKDeviceSettingsDLG::RefreshTracks() {
  if (!multiTrack_) return;
  // The multitrack holds other kinds of tracks too; the cast skips them.
  for (int32_t i = 0; i < multiTrack_->GetTrackCount(); ++i)
    if (auto* zlnk = dynamic_cast<TZLNKSpurControl*>(multiTrack_->GetTrack(i))) zlnk->UpdateAddressDisplay();
}

// ---------------------------------------------------------------------------------------
// Settings

void TForm_ZLNKDeviceSettingsDLG::TransferValuesToProject(bool allSelected) {
  TZLNKDevice* device = ShownDevice();
  if (!device) return;
  // Marks the program as busy until the function returns, which includes the pauses between
  // devices and the final rescan.
  TProgramBusyScope busy;
  const int32_t index = device->DeviceNumber();
  device->SetName(Edit_Name->text().toStdString());
  device->SetDeviceClass(PressedClass());
  int32_t assigned = 0;
  // An address that cannot be parsed leaves the device at its present address, while the other
  // values are still taken over.
  if (TZLnkManager::ParseAddress(Edit_AssignedAddress->text().toStdString(), assigned))
    bus_.SetDeviceAddress(index, assigned);
  const TZLNKDeviceSettings& s = device->Settings();
  device->SetTransportTimeMS(TimeField(Edit_TransportDuration, s.TRansportTimeMS));
  // The transport duration goes out to the device itself, so the new value has to be set before.
  bus_.DownloadTransportDuration(index);
  device->Changed = true;
  device->SettingsChanged = true;
  device->SetTransportTimeRandomMS(TimeField(Edit_RandomOffset, s.TRansportTimeRandomMS));
  device->SetAfterglowTimeMS(TimeField(Edit_Afterglow, s.AfterglowTimeMS));
  // Output is limited to 0 to 100 percent and the tray size below to 0 to 255: an entry of 150 is
  // stored as 100. The field is filled with a trailing percent sign, so that sign is part of the
  // text parsed here.
  device->SetOutput(int32_t(std::clamp<int64_t>(ParseInt64FromText(Edit_Output->text().toStdString()), 0, 100)));
  device->SetTraySize(int32_t(std::clamp<int64_t>(ParseInt64FromText(Edit_TraySize->text().toStdString()), 0, 255)));
  device->SetRandomAccess(CheckBox_RandomAccess->isChecked());
  device->SetRoundTray(CheckBox_RoundTray->isChecked());
  device->SetAutoFocus(CheckBox_On[0]->isChecked());
  device->SetHighLight(CheckBox_On[1]->isChecked());
  device->SetAutoShutter(CheckBox_On[2]->isChecked());
  device->SetBlockKeys(CheckBox_On[3]->isChecked());
  device->SetBlockFocus(CheckBox_On[4]->isChecked());
  TZLNKCodeSet codes = 0;
  for (int b = 0; b < SendBoxCount; ++b) {
    const QCheckBox* box = CheckBox_Send[size_t(b)];
    // A tick in a disabled box does not count, since the box does not belong to the chosen class.
    // With slide and brightness ticked the list gets bits 1 and 3; the serial box adds both 11 and
    // 12, which is what FillSettings() expects.
    if (!box->isEnabled() || !box->isChecked()) continue;
    codes |= ZLNKCodeBit(kSendBits[b]);
    if (b == sbSerial) codes |= ZLNKCodeBit(12);
  }
  device->SetUpdateParameterList(codes);

  // Copies the edited device's settings to another one and sends that device its transport
  // duration. The copy is taken from the device, so it has to come after the setters above.
  const auto takeOver = [&](int32_t other) {
    bus_.GetDevice(other).ApplySettings(device->Settings());
    bus_.DownloadTransportDuration(other);
    bus_.Pause(50);
  };
  int32_t partner = -1;
  // The partner follows its device whether it is selected or not. The loop after it covers the
  // other selected devices and leaves out the edited one, which already has the values.
  if (bus_.GetPartnerDevice(index, partner)) takeOver(partner);
  if (allSelected)
    for (int32_t d = 0; d < ZLNKDeviceCount; ++d)
      if (d != index && bus_.GetDevice(d).Selected()) takeOver(d);
  // Runs after the copies so that it works with the new settings of all devices concerned. The
  // display at the end rescans the device and unlocks the selector.
  bus_.UpdateDeviceStates(true);
  RefreshTracks();
  DisplayActualDeviceSettings();
}

void TForm_ZLNKDeviceSettingsDLG::Button_SetDefaultValuesClick() {
  TZLNKDevice* device = ShownDevice();
  if (!device) return;
  const int32_t type = bus_.GetDeviceType(device->DeviceNumber());
  // Sets the boxes for the class first; the lines below then adjust single ones for the device
  // type.
  DeviceClassClick(ZLNKDeviceInfo(type).DeviceClass);
  struct TDefaults {
    int32_t transport, traySize, afterglow;
    bool randomAccess, roundTray, shutter;
  };
  const auto in = [type](std::initializer_list<int32_t> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
  };
  // Stays empty for a type outside the groups below. Such a type gets its class and the three
  // boxes at the end, while the times and tray values in the fields are left alone.
  std::optional<TDefaults> d;
  // The first group takes the tray size from the last scan, or 80 when the device did not answer.
  // Type 5 with a reported size of 140 gets 800 ms transport time and 140 slides.
  const uint8_t scannedTray = bus_.ScanInfo.Responded ? bus_.ScanInfo.TraySize : 80;
  if (in({0, 1, 3, 5, 6, 7, 12, 13, 21, 22}))
    d = TDefaults{800, scannedTray, 800, true, true, true};
  else if (in({8, 9, 23, 24}))
    d = TDefaults{1500, 80, 900, false, true, false};
  else if (in({10, 11, 25, 26}))
    d = TDefaults{1200, 50, 800, false, false, false};
  else if (in({14, 15}))
    d = TDefaults{1000, 80, 900, true, true, true};
  else if ((type >= 16 && type <= 19) || (type >= 27 && type <= 31))
    d = TDefaults{1000, 80, 800, false, false, false};
  // Fills the controls and nothing else; the device changes when the values are assigned.
  if (d) {
    Edit_TransportDuration->setText(QString::fromStdString(SecondsText(d->transport)));
    Edit_TraySize->setText(QString::number(d->traySize));
    Edit_RandomOffset->setText(QString::fromStdString(SecondsText(100)));
    Edit_Afterglow->setText(QString::fromStdString(SecondsText(d->afterglow)));
    Edit_Output->setText("100%");
    CheckBox_RandomAccess->setChecked(d->randomAccess);
    CheckBox_RoundTray->setChecked(d->roundTray);
    CheckBox_Send[sbShutter]->setChecked(d->shutter);
    CheckBox_Send[sbStandby]->setChecked(false);
    // For types outside the first group the five options are taken out of the send list. For the
    // first group their ticks stay as they are.
    if (!in({0, 1, 3, 5, 6, 7, 12, 13, 21, 22}))
      for (int b : {sbAutoFocus, sbHighLight, sbAutoShutter, sbBlockKeys, sbBlockFocus})
        CheckBox_Send[size_t(b)]->setChecked(false);
  }
  // Applies to every type, also without defaults above. Types 27 and 28 get brightness alone of
  // these three, type 29 the relays alone, and others brightness and slide. A tick on a box that
  // the class disabled is skipped when assigning.
  const bool analog4 = type == 27 || type == 28, relay4 = type == 29;
  CheckBox_Send[sbBrightness]->setChecked(!relay4);
  CheckBox_Send[sbSlide]->setChecked(!analog4 && !relay4);
  CheckBox_Send[sbRelays]->setChecked(relay4);
  // setText() and setChecked() do not count as user edits, so the assign and undo buttons are
  // enabled from here.
  NotifyValuesChanged();
}

// The form is marked busy just while the file dialog is open. Load and save of values and infrared
// commands all go through here, and therefore through RunFileDialog.
bool TForm_ZLNKDeviceSettingsDLG::ExecuteFileDialog(TKELOpenDialog& dialog) {
  SetBusy(true);
  const bool chosen = RunFileDialog(dialog);
  SetBusy(false);
  return chosen;
}

void TForm_ZLNKDeviceSettingsDLG::Button_LoadValuesClick() {
  // Anything but IDYES leaves the settings untouched.
  if (TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut(
          "Confirm loading of Z-LNK settings for all devices...",
          "This function loads the settings\r1.) for all Z-LNK-devices (projectors)\r2.) and the Z-LNK-manager "
          "(assigned COM-ports for Z-LNK-address-blocks)\rfrom a Multitrack-Project-file.\rAre you sure you want to do "
          "this?",
          20000, false, true) != IDYES)
    return;
  TKELOpenDialog dialog(this);
  dialog.setObjectName("OpenDialog_LoadValues");
  dialog.setNameFilter(QString::fromStdString(FilterToDialogFilter(LoadValuesFilter())));
  if (!ExecuteFileDialog(dialog)) return;
  TSectionItemDatei file;
  file.SetFileName(dialog.GetFileName());
  if (!file.OpenForReading()) return;
  // The bus settings come first, then every device reads its part from the same open file. The
  // values go straight into the live devices, so there is nothing to assign afterwards and UNDO
  // does not bring the old ones back.
  bus_.LoadFromProject(file);
  for (int32_t d = 0; d < ZLNKDeviceCount; ++d) bus_.GetDevice(d).LoadFromSection(file);
  file.Close();
  DisplayActualDeviceSettings();
  bus_.UpdateDeviceStates(true);
  RefreshTracks();
}

void TForm_ZLNKDeviceSettingsDLG::Button_DownloadClick() {
  int32_t address = 0;
  // The download goes by address and needs no device assigned to it. A text that is no address
  // ends the call before the status label changes.
  if (!TZLnkManager::ParseAddress(Edit_VZLnkAddress->text().toStdString(), address)) return;
  Label_DownloadStatus->setText("downloading...");
  // The download holds the thread, so without a repaint at this point the label would not show the
  // new text until it is over.
  Label_DownloadStatus->repaint();
  const bool ok = bus_.DownloadFirmware(address, transferBar_.get(), compareBar_.get());
  Label_DownloadStatus->setText(ok ? "SUCCESS" : "ERROR while downloading");
}

void TForm_ZLNKDeviceSettingsDLG::SpeedButton_ResetSystemClick() {
  // A reset needs a device number, while the display below runs in any case and scans again to
  // show the result.
  if (const int32_t n = DeviceNumber(); n >= 0) bus_.ResetProjector(n);
  DisplayActualDeviceSettings();
}

void TForm_ZLNKDeviceSettingsDLG::SpeedButton_ClearErrorFlagsClick() {
  if (const int32_t n = DeviceNumber(); n >= 0) bus_.ClearErrorFlags(n);
  DisplayActualDeviceSettings();
}

void TForm_ZLNKDeviceSettingsDLG::StepDevice(int32_t step) {
  // Without a valid number the step starts from 0, so a step up leads to device 1. At both ends
  // the number stays put: device 0 minus one is still 0.
  const int32_t n = std::max(DeviceNumber(), 0);
  Edit_DeviceNumber->setText(QString::number(std::clamp(n + step, 0, ZLNKDeviceCount - 1)));
  DisplayActualDeviceSettings();
}

void TForm_ZLNKDeviceSettingsDLG::IncDecVZLnkAddress(int32_t step) {
  int32_t address = 0;
  // An unreadable address counts as 0. The result is held within the bus addresses, so the arrows
  // stop at both ends instead of wrapping round.
  if (!TZLnkManager::ParseAddress(Edit_VZLnkAddress->text().toStdString(), address)) address = 0;
  address = std::clamp(address + step, 0, ZLNKBusAddressCount - 1);
  Edit_VZLnkAddress->setText(QString::fromStdString(TZLnkManager::FormatAddress(address)));
  MouseUpDownEdit_MasterVZLnkAddressExit();
}

void TForm_ZLNKDeviceSettingsDLG::MouseUpDownEdit_MasterVZLnkAddressExit() {
  if (filling_) return;
  // A number of -1 makes DeviceNumber() fail, and DisplayActualDeviceSettings() then takes its
  // other branch, which starts from the address field.
  Edit_DeviceNumber->setText("-1");  // the address decides
  DisplayActualDeviceSettings();
}

void TForm_ZLNKDeviceSettingsDLG::PageControl_MainChange() {
  // Opening the infrared page shows the description of the current number and starts the delayed
  // read; the other pages need no refresh.
  if (PageControl_Main->currentWidget() == TabSheet_IRAdapter) IRCommandNumberChanged();
}

// ---------------------------------------------------------------------------------------
// Infrared

void TForm_ZLNKDeviceSettingsDLG::SetGridPulseCount(int32_t count) {
  // Setting items emits cellChanged, which would lead into IRGridCellChanged() and from there back
  // here.
  const QSignalBlocker quiet(StringGrid_IRData);
  count = std::clamp(count, 0, ZLNKIRMaxPulses);
  // One column for the titles and one empty column at the end in which a further pulse can be
  // typed. Three pulses give five columns: titles, 1 to 3, and column 4 empty.
  StringGrid_IRData->setColumnCount(count + 2);
  const char* titles[3] = {"Number", "State", "Length (*50µs)"};
  for (int r = 0; r < 3; ++r) StringGrid_IRData->setItem(r, 0, new QTableWidgetItem(titles[r]));
  // Just missing cells are created, so values already typed survive when the grid grows.
  for (int c = 1; c < count + 2; ++c)
    for (int r = 0; r < 3; ++r)
      if (!StringGrid_IRData->item(r, c)) StringGrid_IRData->setItem(r, c, new QTableWidgetItem);
}

void TForm_ZLNKDeviceSettingsDLG::ShowIRCommand() {
  const QSignalBlocker quiet(StringGrid_IRData);
  Edit_Modulation->setText(QString::number(IRCommand.Modulation));
  Label_Modulation->setText(QString::fromStdString(FormatZLNKModulation(IRCommand.Modulation)));
  // A modulation of 0 marks an empty command; leftover pulses are dropped so that they are neither
  // shown nor counted.
  if (IRCommand.Modulation == 0) IRCommand.Pulses.clear();
  const int32_t count = int32_t(IRCommand.Pulses.size());
  SetGridPulseCount(count);
  for (int c = 1; c < count + 2; ++c) {
    const bool pulse = c <= count;
    // A pulse is one byte: bit 7 is the state and the lower seven bits are the length. The byte
    // 138 shows as state 1 and length 10. The last column is no pulse and is blanked.
    const uint8_t p = pulse ? IRCommand.Pulses[size_t(c - 1)] : 0;
    StringGrid_IRData->item(0, c)->setText(pulse ? QString::number(c) : QString());
    StringGrid_IRData->item(1, c)->setText(pulse ? QString::number(p >> 7) : QString());
    StringGrid_IRData->item(2, c)->setText(pulse ? QString::number(p & 0x7F) : QString());
  }
}

bool TForm_ZLNKDeviceSettingsDLG::TakeIRCommand() {
  // The description field may still have the focus, so its text is stored explicitly before the
  // command is taken.
  IRDescriptionExit();
  // The modulation has to fit 16 bits; text that is no number gives 0.
  IRCommand.Modulation = std::clamp(Edit_Modulation->text().toInt(), 0, 0xFFFF);
  // Leaves out the title column and the empty column at the end, the reverse of
  // SetGridPulseCount().
  const int32_t count = StringGrid_IRData->columnCount() - 2;
  IRCommand.Pulses.clear();
  for (int c = 1; c <= count; ++c) {
    const QTableWidgetItem* state = StringGrid_IRData->item(1, c);
    const QTableWidgetItem* length = StringGrid_IRData->item(2, c);
    int value = length ? length->text().toInt() : 0;
    // Any state other than 0 counts as high, including an empty cell. Length 10 with state 1
    // becomes 138, with state 0 it stays 10.
    if (!state || state->text() != "0") value += 128;
    IRCommand.Pulses.push_back(uint8_t(std::clamp(value, 0, 255)));
  }
  return true;
}

void TForm_ZLNKDeviceSettingsDLG::IRGridCellChanged(int row, int column) {
  // Column 0 holds the titles and row 0 the pulse numbers; neither takes input.
  if (column < 1 || row < 1) return;
  // The corrections below write to the grid themselves and would call this handler again.
  const QSignalBlocker quiet(StringGrid_IRData);
  QTableWidgetItem* item = StringGrid_IRData->item(row, column);
  const int last = StringGrid_IRData->columnCount() - 1;
  const bool empty = item->text().trimmed().isEmpty();
  // The last column takes no value once the grid holds its 255 pulses.
  if (column == last && !empty && StringGrid_IRData->columnCount() >= MaxGridColumns) {
    item->setText(QString());
    return;
  }
  if (!empty) {
    bool ok = false;
    const int v = item->text().toInt(&ok);
    // The limits follow from the pulse byte: one bit for the state, seven for the length. A length
    // of 200 becomes 127, and a negative or unreadable entry becomes 0. A cleared cell stays
    // empty.
    const int top = row == 1 ? 1 : 127;
    item->setText(QString::number(!ok || v < 0 ? 0 : std::min(v, top)));
  }
  if (!StringGrid_IRData->item(0, column)) StringGrid_IRData->setItem(0, column, new QTableWidgetItem);
  StringGrid_IRData->item(0, column)->setText(QString::number(column));
  if (column == last && !empty) {
    // A value in the spare column turns that column into a pulse. With five columns last is 4, so
    // the grid is set to four pulses and gets six columns.
    SetGridPulseCount(last);  // one more empty column
  } else if (column == last - 1 && empty) {
    // Clearing a cell of the last pulse makes its column the spare one, provided the cell beside
    // it in the same row is empty. With five columns, clearing column 3 drops column 4 and leaves
    // four.
    const QTableWidgetItem* beside = StringGrid_IRData->item(row, last);
    if (!beside || beside->text().isEmpty()) StringGrid_IRData->setColumnCount(last);
  }
  // The grid no longer matches what the adapter holds, so the test is disabled until the next
  // exchange.
  Button_IRTest->setEnabled(false);
}

bool TForm_ZLNKDeviceSettingsDLG::RunIR(int32_t operation) {
  const int32_t n = DeviceNumber();
  // Without a device there is no exchange, and IRCommand and the grid stay as they were.
  if (n < 0) return false;
  // IRCommand serves both directions: recording and reading fill it, and writing sends it. The
  // call holds the thread until the exchange ends, which is why bar and labels are passed along
  // for progress.
  return bus_.ProcessIRCommand(n, operation, SpinEdit_IRCommandNumber->value(), IRCommand, irBar_.get(),
                               irLabel_.get(), irBox_.get());
}

void TForm_ZLNKDeviceSettingsDLG::IRCommandNumberChanged() {
  if (TZLNKDevice* device = ShownDevice())
    Edit_IRDescription->setText(QString::fromStdString(device->GetIRCommandDescription(SpinEdit_IRCommandNumber->value())));
  // start() on a running timer begins the half second anew.
  Timer_IRUpdate->start();
}

void TForm_ZLNKDeviceSettingsDLG::IRUpdateTimerFired() {
  // eventFilter() calls this while the timer is still running; without the stop the command would
  // be read a second time.
  Timer_IRUpdate->stop();
  Button_IRReadClick();
}

void TForm_ZLNKDeviceSettingsDLG::Button_IRRecordClick() {
  Button_IRRecord->setStyleSheet("color: red;");
  // RunIR() blocks the event loop, so the red caption has to be painted beforehand to be seen
  // while recording.
  Button_IRRecord->repaint();
  const bool ok = RunIR(TZLnkManager::irRecord);
  Button_IRRecord->setStyleSheet(QString());
  // A failed recording keeps the grid and the test button as they were.
  if (!ok) return;
  ShowIRCommand();
  Button_IRTest->setEnabled(true);
}

void TForm_ZLNKDeviceSettingsDLG::Button_IRReadClick() {
  if (!RunIR(TZLnkManager::irRead)) return;
  ShowIRCommand();
  Button_IRTest->setEnabled(true);
}

void TForm_ZLNKDeviceSettingsDLG::Button_IRAssignClick() {
  if (!TakeIRCommand()) return;
  RunIR(TZLnkManager::irWrite);
  Button_IRTest->setEnabled(true);
}

void TForm_ZLNKDeviceSettingsDLG::Button_IRTestClick() {
  // Sends the command number alone, so the adapter plays what it has stored under it and not what
  // the grid shows.
  if (const int32_t n = DeviceNumber(); n >= 0) bus_.SendCommand(n, zcIRCommand, SpinEdit_IRCommandNumber->value());
}

void TForm_ZLNKDeviceSettingsDLG::Button_IRLoadClick() {
  TKELOpenDialog dialog(this);
  dialog.setObjectName("OpenDialog_IRCommand");
  dialog.setWindowTitle("Load IR-command...");
  dialog.setDefaultSuffix("IRC");
  dialog.setNameFilter(QString::fromStdString(FilterToDialogFilter(kIRFilter)));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.SetFileName(LastIRFileName);
  if (!ExecuteFileDialog(dialog)) return;
  LastIRFileName = dialog.GetFileName();
  // A file that cannot be opened gives empty data, and ReadZLNKIRFile() then decides what becomes
  // of it.
  std::ifstream in(std::filesystem::path(LastIRFileName), std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TZLNKIRFile file;
  // A loaded file replaces command and description. OtherFormat keeps the present command, which
  // is then shown again from IRCommand, so unsaved grid edits give way to it. A refused file
  // reports the error and leaves the page untouched.
  switch (ReadZLNKIRFile(data.data(), data.size(), file)) {
    case TZLNKIRFileResult::Loaded:
      IRCommand = file.Command;
      // setText() does not store the description in the device; that happens when editing of the
      // field ends or when the command is assigned or saved.
      Edit_IRDescription->setText(QString::fromStdString(file.Description));
      break;
    case TZLNKIRFileResult::OtherFormat: break;
    case TZLNKIRFileResult::Refused:
      // More pulses than a command carries, or counts past the file's end.
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(LastIRFileName + " is no valid IR-command file!", "Load IR-command...",
                                                   20000, MB_OK);
      return;
  }
  ShowIRCommand();
  // The loaded command exists in the form alone until it is assigned, so there is nothing of it to
  // test yet.
  Button_IRTest->setEnabled(false);
}

void TForm_ZLNKDeviceSettingsDLG::Button_IRSaveClick() {
  // Done before the dialog opens, so the description is stored in the device and IRCommand follows
  // the grid even if saving is cancelled.
  TakeIRCommand();
  TKELSaveDialog dialog(this);
  dialog.setObjectName("SaveDialog_IRCommand");
  dialog.setWindowTitle("Save IR-command...");
  dialog.setDefaultSuffix("IRC");
  dialog.setNameFilter(QString::fromStdString(FilterToDialogFilter(kIRFilter)));
  dialog.SetFileName(LastIRFileName);
  if (!ExecuteFileDialog(dialog)) return;
  LastIRFileName = dialog.GetFileName();
  const std::vector<uint8_t> bytes = WriteZLNKIRFile({IRCommand, Edit_IRDescription->text().toStdString()});
  // Written beside and renamed: a full disk keeps the old file and says so.
  if (!ReplaceFileDurably(std::filesystem::path(LastIRFileName),
                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Cannot write " + LastIRFileName, "Save IR-command...", 20000, MB_OK);
}

void TForm_ZLNKDeviceSettingsDLG::IRDescriptionExit() {
  if (TZLNKDevice* device = ShownDevice())
    device->SetIRCommandDescription(SpinEdit_IRCommandNumber->value(), Edit_IRDescription->text().toStdString());
}

bool TForm_ZLNKDeviceSettingsDLG::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the number field does not wait for the timer: the pending read runs at once, so the
  // user does not edit a grid that is about to be overwritten.
  if (watched == SpinEdit_IRCommandNumber && event->type() == QEvent::FocusOut && Timer_IRUpdate->isActive())
    IRUpdateTimerFired();
  // Typing moves on by itself. A state is complete after one character, a length after three, as
  // its largest value is 127; shorter lengths are finished with Enter.
  if (watched == StringGrid_IRData && event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int column = StringGrid_IRData->currentColumn();
    const int row = StringGrid_IRData->currentRow();
    const int last = StringGrid_IRData->columnCount() - 1;
    // Backspace in the empty last column steps back to the last pulse. The title column is not
    // entered this way, since column has to be above 1.
    if (key->key() == Qt::Key_Backspace && column == last && column > 1) {
      StringGrid_IRData->setCurrentCell(row, column - 1);
    } else if (key->key() != Qt::Key_Shift && key->key() != Qt::Key_Left && key->key() != Qt::Key_Right &&
               column < last) {
      const QTableWidgetItem* item = StringGrid_IRData->item(row, column);
      const int typed = item ? int(item->text().size()) : 0;
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      if (enter || (row == 1 && typed > 0) || (row == 2 && typed >= 3)) StringGrid_IRData->setCurrentCell(row, column + 1);
    }
  }
  // The event is passed on in every case, so the spin box and the table still handle it
  // themselves.
  return TFormMOXDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// The controller

namespace {
// Owns the controller; the public pointer below merely refers to it and is null outside the time
// between the unit's init and finalize.
std::unique_ptr<TZLNKDeviceSettingsDLG> gDeviceSettings;
}
TZLNKDeviceSettingsDLG* ZLNKDeviceSettingsDLG = nullptr;

bool TZLNKDeviceSettingsDLG::Execute(TMehrSpurControl* multiTrackControl, int32_t deviceIndex, int32_t pageIndex) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  auto* bus = engine ? dynamic_cast<TZLnkManager*>(engine->ZLnkManager()) : nullptr;
  // False means the dialog was not shown, because the multitrack, the engine's Z-LNK manager or a
  // valid device index is missing. A dialog that was shown but not left with mrOk gives false too.
  if (!multiTrackControl || !bus || deviceIndex < 0 || deviceIndex >= ZLNKDeviceCount) return false;
  TForm_ZLNKDeviceSettingsDLG form(*bus, multiTrackControl, multiTrackControl->window());
  // The number has to be in the field before the display below, which resolves the device from it.
  form.Edit_DeviceNumber->setText(QString::number(deviceIndex));
  form.StringGrid_IRData->setToolTip(kGridHint);
  form.SetGridPulseCount(0);
  form.PageControl_Main->setCurrentIndex(std::clamp(pageIndex, 0, form.PageControl_Main->count() - 1));
  // A request for one particular infrared command holds for this opening alone: it is reset to 0
  // right after use.
  form.SpinEdit_IRCommandNumber->setValue(PendingIRCommandNumber);
  PendingIRCommandNumber = 0;
  // Comes before the page refresh, since it may replace a page that this device does not offer.
  // While it runs, filling_ mutes the page handler, so the infrared refresh is called explicitly
  // afterwards.
  form.DisplayActualDeviceSettings();
  form.PageControl_MainChange();
  // Runs once the modal loop has started; the form is the timer's context, so nothing is called
  // after the form is gone.
  if (OnShown) QTimer::singleShot(0, &form, [this, &form] { OnShown(form); });
  return form.ShowModal() == mrOk;
}

void InitUnit_ZLNKDeviceSettings_DLG() {
  if (!StartupManager_InitUnit("ZLNKDeviceSettings_DLG")) return;
  gDeviceSettings = std::make_unique<TZLNKDeviceSettingsDLG>();
  ZLNKDeviceSettingsDLG = gDeviceSettings.get();
}

void FinalizeUnit_ZLNKDeviceSettings_DLG() {
  if (IsFirstApplicationInstance()) {
    // The public pointer goes first, so it does not refer to a destroyed controller.
    ZLNKDeviceSettingsDLG = nullptr;
    gDeviceSettings.reset();
  }
  StartupManager_FinalizeUnit("ZLNKDeviceSettings_DLG");
}
