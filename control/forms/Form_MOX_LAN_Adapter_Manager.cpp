/*
 * Builds the tool window for one LAN adapter device: its connection, its timecode settings, its
 * incoming and sent lines and the preset of inputs that map received strings to remote commands.
 * The window binds the panel to device 0 on an idle call once the adapter manager exists; the
 * panel then hangs callbacks on the device and passes the device on to the preset frame. Operator
 * changes go from the controls to the device at once, while device state comes back through the
 * callbacks and the periodic refresh. Callbacks capture the widgets, so they have to be taken off
 * before either side goes.
 */
#include "control/forms/Form_MOX_LAN_Adapter_Manager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cctype>
#include <filesystem>

#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/adapters/KEL_LAN_Adapter_DriverUpdate.h"
#include "control/forms/RemoteCommands_Bindings.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "project/TimecodeChase.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The spin box is made without a parent; the layout it is added to hands it to the widget that
// owns the layout.
QSpinBox* Spin(int min, int max, const char* name) {
  auto* spin = new QSpinBox;
  spin->setRange(min, max);
  spin->setObjectName(name);
  return spin;
}

QLineEdit* Edit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  return edit;
}

// The inputs' cells: while one is being edited, finished or cancelled, the device runs no
// input's command.
class TInputCellDelegate : public QStyledItemDelegate {
 public:
  // The callback gets true when a cell editor opens and false when it closes. The caller decides
  // which device is meant at that moment.
  TInputCellDelegate(std::function<void(bool)> editing, QObject* parent)
      : QStyledItemDelegate(parent), editing_(std::move(editing)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Set before the editor exists, so no input line can run a command between the opening and the
    // first key.
    editing_(true);
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  // Qt comes here however the edit ended, by commit or by Escape, which makes it the one place
  // needed to release the device again.
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    editing_(false);
    QStyledItemDelegate::destroyEditor(editor, index);
  }

 private:
  std::function<void(bool)> editing_;
};

// A list of time-stamped lines whose text box selects, on a double click, what follows the
// time ("hh:mm:ss  line"), or everything.
class TTimeStampedListClick : public QObject {
 public:
  using QObject::QObject;
  // For "12:30:05  Connected" the gap is at 8, so the selection starts at 10 and covers 19 - 8 - 2
  // = 9 characters, "Connected". A repeat prefix such as " (2) " holds single blanks, so the first
  // double blank is still the one after the time.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || event->type() != QEvent::MouseButtonDblClick) return false;
    const QString text = edit->text();
    const int gap = text.indexOf("  ");
    if (gap >= 0)
      edit->setSelection(gap + 2, int(text.size()) - gap - 2);
    else
      edit->selectAll();
    // The event is consumed; otherwise the line edit would go on to select the word under the
    // mouse and undo this selection.
    return true;
  }
};

// The box is editable just to have a line edit whose text can be selected and copied. Read-only
// and NoInsert keep the operator from changing or adding entries. The filter is a child of the
// list and goes with it.
void MakeTimeStampedList(QComboBox* list) {
  list->setEditable(true);
  list->setInsertPolicy(QComboBox::NoInsert);
  list->lineEdit()->setReadOnly(true);
  list->lineEdit()->installEventFilter(new TTimeStampedListClick(list));
}

// Newest first, at most max items.
void PushFront(QComboBox* list, const std::string& text, int max) {
  // Inserts first and trims from the far end afterwards, so the oldest entries drop out and the
  // new one stays, provided max is at least 1.
  list->insertItem(0, Q(text));
  while (list->count() > max) list->removeItem(list->count() - 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Inputs-preset editor

TFrame_LAN_Adapter_InputsPreset::TFrame_LAN_Adapter_InputsPreset(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  ComboBox_PresetName = new QComboBox(this);
  ComboBox_PresetName->setEditable(true);
  ComboBox_PresetName->setObjectName("ComboBox_PresetName");
  BitBtn_Add = new QPushButton("Add", this);
  BitBtn_Remove = new QPushButton("Remove", this);
  CheckBox_EditInputs = new QCheckBox("Edit", this);
  BitBtn_Save = new QPushButton("Save", this);
  CheckBox_ChangedData = new QCheckBox("modified", this);
  // Display only: Rebuild and the panel's Refresh set it from modified_.
  CheckBox_ChangedData->setEnabled(false);
  row->addWidget(ComboBox_PresetName, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtn_Add, BitBtn_Remove, CheckBox_EditInputs, BitBtn_Save,
                                                    CheckBox_ChangedData})
    row->addWidget(w);
  layout->addLayout(row);
  VirtualStringTree_InputsPreset = new QTreeWidget(this);
  VirtualStringTree_InputsPreset->setObjectName("VirtualStringTree_InputsPreset");
  VirtualStringTree_InputsPreset->setHeaderLabels({"Command", "Input", "Name"});
  VirtualStringTree_InputsPreset->setRootIsDecorated(false);
  VirtualStringTree_InputsPreset->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualStringTree_InputsPreset->setContextMenuPolicy(Qt::ActionsContextMenu);
  MI_DeleteThisPreset = new QAction("Delete this preset", this);
  VirtualStringTree_InputsPreset->addAction(MI_DeleteThisPreset);
  layout->addWidget(VirtualStringTree_InputsPreset, 1);
  Timer_Update = new QTimer(this);
  // Starting a running timer restarts it, so a burst of preset changes within 10 ms ends in a
  // single Rebuild. That Rebuild runs from the event loop and not inside the device's own
  // callback.
  Timer_Update->setSingleShot(true);
  Timer_Update->setInterval(10);
  // Brings the buttons and the edit triggers in line with the unticked box before the first click.
  EditModeChanged();
  // The default way to choose a command; it can be replaced from outside. The device is looked up
  // at the time of the call, so the function stays usable when the device changes, and gives
  // nullptr without a device or a commands manager.
  OnChooseCommand = [this]() -> const TKEL_RemoteCommand_CustomCommand* {
    TKEL_RemoteCommands_Manager* commands = device_ ? device_->Manager().RemoteCommands() : nullptr;
    return commands ? SelectCommandByMenu(*commands) : nullptr;
  };

  connect(Timer_Update, &QTimer::timeout, this, [this] { Rebuild(); });
  connect(BitBtn_Add, &QPushButton::clicked, this, [this] { AddInput(); });
  connect(BitBtn_Remove, &QPushButton::clicked, this, [this] { DeleteSelectedInputs(); });
  connect(BitBtn_Save, &QPushButton::clicked, this, [this] { SavePreset(); });
  connect(CheckBox_EditInputs, &QCheckBox::clicked, this, [this] { EditModeChanged(); });
  connect(MI_DeleteThisPreset, &QAction::triggered, this, [this] { DeleteThisPreset(); });
  // textActivated comes from a choice by the operator, not from addItem or setEditText, so the
  // refilling in Rebuild does not switch presets.
  connect(ComboBox_PresetName, &QComboBox::textActivated, this, [this](const QString& name) {
    SelectPreset(name.toStdString());
  });
  ComboBox_PresetName->lineEdit()->installEventFilter(this);
  connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
    RowDoubleClicked(VirtualStringTree_InputsPreset->indexOfTopLevelItem(item), column);
  });
  connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // itemChanged also fires for changes made by code; filling_ keeps those from being written
    // back as edits.
    if (filling_ || !device_) return;
    TKEL_LAN_Adapter_Input* input = InputOfRow(VirtualStringTree_InputsPreset->indexOfTopLevelItem(item));
    if (!input) return;
    // The column picks the field: 0 the command, 1 the input string, otherwise the command's name.
    // Writing goes straight into the preset; the file follows on a later save.
    const std::string text = item->text(column).toStdString();
    (column == 0 ? input->OutputCommand : column == 1 ? input->InputString : input->OutputCommandName) = text;
    modified_ = true;
  });
  // The tree does not take ownership of its delegate, so the tree is given as the parent as well.
  VirtualStringTree_InputsPreset->setItemDelegate(new TInputCellDelegate(
      [this](bool editing) {
        if (device_) device_->EditingInputs = editing;
      },
      VirtualStringTree_InputsPreset));
}

TFrame_LAN_Adapter_InputsPreset::~TFrame_LAN_Adapter_InputsPreset() {
  SaveIfModified();
  // The callback captures this frame and would start a timer that no longer exists.
  if (device_) device_->OnPresetChanged = nullptr;
}

// A double click is not among the edit triggers, even in edit mode, because RowDoubleClicked uses
// it to choose a command or open the input editor. Cells are edited with the edit key or by a
// click on a selected cell.
void TFrame_LAN_Adapter_InputsPreset::EditModeChanged() {
  const bool edit = CheckBox_EditInputs->isChecked();
  BitBtn_Add->setEnabled(edit);
  BitBtn_Remove->setEnabled(edit);
  BitBtn_Save->setEnabled(edit);
  VirtualStringTree_InputsPreset->setEditTriggers(edit ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                                       : QAbstractItemView::NoEditTriggers);
}

void TFrame_LAN_Adapter_InputsPreset::SetDevice(TKEL_LAN_Adapter_Device* device) {
  // The old device must lose its callback while the pointer to it is still held. A null device is
  // allowed and leaves an empty list.
  if (device_) device_->OnPresetChanged = nullptr;
  device_ = device;
  if (device_) device_->OnPresetChanged = [this](TKEL_LAN_Adapter_Device&) { Timer_Update->start(); };
  Rebuild();
  // Fills the list once more 10 ms later, after the caller has returned to the event loop.
  Timer_Update->start();
}

// The rows show the inputs in reverse, the highest index on top: with 5 inputs, row 0 is input 4
// and row 4 is input 0. A row of -1, as the tree gives for an unknown item, yields nullptr. Use
// the pointer at once and look it up again after the preset has changed.
TKEL_LAN_Adapter_Input* TFrame_LAN_Adapter_InputsPreset::InputOfRow(int32_t row) const {
  TKEL_LAN_Adapter_InputsPreset* preset = device_ ? device_->Preset() : nullptr;
  if (!preset || row < 0) return nullptr;
  return preset->GetInput(preset->GetInputCount() - 1 - row);
}

void TFrame_LAN_Adapter_InputsPreset::Rebuild() {
  // Marks the changes below as made by code, so neither the item handler nor the name handlers
  // take them for input by the operator. It has to be cleared on the way out, or editing would be
  // ignored from then on.
  filling_ = true;
  const QString current = device_ ? Q(device_->InputPresetName()) : QString();
  ComboBox_PresetName->clear();
  // The folder is read afresh on each rebuild, so a preset file just written or deleted shows up
  // without further bookkeeping. The names are shown without their extension.
  const QDir folder(Q(NetAdapterPresetsPath.string()));
  for (const QString& file : folder.entryList({QString("*") + TKEL_LAN_Adapter_InputsPreset::Extension}, QDir::Files, QDir::Name))
    ComboBox_PresetName->addItem(file.left(file.size() - int(std::strlen(TKEL_LAN_Adapter_InputsPreset::Extension))));
  // Clearing and adding names changes the edit text, so the device's own preset name is put back
  // last. This also discards a name typed but not taken.
  ComboBox_PresetName->setEditText(current);
  // Rows are rebuilt from the preset each time: none keeps a pointer into it.
  VirtualStringTree_InputsPreset->clear();
  if (TKEL_LAN_Adapter_InputsPreset* preset = device_ ? device_->Preset() : nullptr) {
    // Runs downwards to match the row arithmetic in InputOfRow and DeleteSelectedInputs; a change
    // of order here must be made in those too.
    for (int32_t i = preset->GetInputCount() - 1; i >= 0; --i) {
      const TKEL_LAN_Adapter_Input* input = preset->GetInput(i);
      auto* item = new QTreeWidgetItem({Q(input->OutputCommand), Q(input->InputString), Q(input->OutputCommandName)});
      // Lets the cells be edited in principle; the triggers set in EditModeChanged decide whether
      // an edit can start.
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      VirtualStringTree_InputsPreset->addTopLevelItem(item);
    }
  }
  CheckBox_ChangedData->setChecked(modified_);
  filling_ = false;
}

// Adds an input and, in edit mode, goes straight on to choosing its command. Row 0 is used because
// the top row stands for the highest index, and it can be looked up only after Rebuild has made
// the rows.
void TFrame_LAN_Adapter_InputsPreset::AddInput() {
  if (!device_ || !device_->Preset()) return;
  device_->Preset()->AddInput();
  modified_ = true;
  Rebuild();
  if (!CheckBox_EditInputs->isChecked() || VirtualStringTree_InputsPreset->topLevelItemCount() == 0) return;
  VirtualStringTree_InputsPreset->setCurrentItem(VirtualStringTree_InputsPreset->topLevelItem(0));
  ChooseCommandFor(0);
}

void TFrame_LAN_Adapter_InputsPreset::ChooseCommandFor(int32_t row) {
  // The choice comes first and the input is looked up afterwards, so no pointer into the preset is
  // held while the operator is choosing.
  const TKEL_RemoteCommand_CustomCommand* command = OnChooseCommand ? OnChooseCommand() : nullptr;
  TKEL_LAN_Adapter_Input* input = InputOfRow(row);
  if (!command || !input) return;
  // A text containing "unassigned" counts as a placeholder and is dropped whole. Otherwise the new
  // command is appended after a blank: "A" with "B" chosen becomes "A B". The name is replaced
  // each time, so it is that of the command chosen last.
  if (input->OutputCommand.find("unassigned") != std::string::npos) input->OutputCommand.clear();
  input->OutputCommand = input->OutputCommand.empty() ? command->CommandString : input->OutputCommand + " " + command->CommandString;
  input->OutputCommandName = command->DisplayName;
  modified_ = true;
  Rebuild();
}

void TFrame_LAN_Adapter_InputsPreset::DeleteSelectedInputs() {
  TKEL_LAN_Adapter_InputsPreset* preset = device_ ? device_->Preset() : nullptr;
  if (!preset) return;
  std::vector<int32_t> indexes;
  // The rows are turned into preset indexes before anything is deleted, while the count still fits
  // the rows on show.
  for (QTreeWidgetItem* item : VirtualStringTree_InputsPreset->selectedItems())
    indexes.push_back(preset->GetInputCount() - 1 - VirtualStringTree_InputsPreset->indexOfTopLevelItem(item));
  // Sorting through reverse iterators gives descending order, so a deletion does not shift the
  // indexes still to come. With 5 inputs and rows 1 and 3 selected, the indexes are 3 and 1, and
  // input 3 goes before input 1.
  std::sort(indexes.rbegin(), indexes.rend());
  for (int32_t index : indexes) preset->DeleteInputAt(index);
  modified_ = true;
  Rebuild();
}

// Writes the preset under the name the device has now. Without a device, a preset or a name
// nothing is written and modified_ stays set, so a later call can still save.
void TFrame_LAN_Adapter_InputsPreset::SaveIfModified() {
  if (!modified_ || !device_ || !device_->Preset() || device_->InputPresetName().empty()) return;
  device_->Preset()->SaveToFile(device_->InputPresetName());
  modified_ = false;
}

void TFrame_LAN_Adapter_InputsPreset::SelectPreset(const std::string& name) {
  if (!device_ || SameTextLocked(name, device_->InputPresetName())) return;
  // Has to come before the switch: the pending edits belong to the preset and name that the device
  // still has here.
  SaveIfModified();
  device_->SetInputPresetByName(name);
  Rebuild();
}

// Called when the name field loses the focus. A name other than the current one writes the present
// preset to a file of that name; this method does not itself ask the device to switch presets. The
// current one is saved first if it was changed.
void TFrame_LAN_Adapter_InputsPreset::PresetNameEntered() {
  if (filling_ || !device_ || !device_->Preset()) return;
  SaveIfModified();
  const std::string text = ComboBox_PresetName->currentText().toStdString();
  if (!text.empty() && text != device_->InputPresetName()) device_->Preset()->SaveToFile(text);
  Rebuild();
}

// Called for Enter and Tab. It differs from the focus case in that a name already in the list is
// not written. Qt's MatchFixedString ignores case by default, so "show" counts as present when
// "Show" is listed.
void TFrame_LAN_Adapter_InputsPreset::PresetNameKeyDown() {
  if (filling_ || !device_ || !device_->Preset()) return;
  SaveIfModified();
  const std::string text = ComboBox_PresetName->currentText().toStdString();
  if (!text.empty() && ComboBox_PresetName->findText(Q(text), Qt::MatchFixedString) < 0) device_->Preset()->SaveToFile(text);
  Rebuild();
}

bool TFrame_LAN_Adapter_InputsPreset::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ComboBox_PresetName->lineEdit()) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Tab is followed by a loss of focus, which calls PresetNameEntered as well. By then Rebuild
      // has put the device's preset name back into the field, so the second call finds no new name
      // to save.
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) PresetNameKeyDown();
    } else if (event->type() == QEvent::FocusOut) {
      PresetNameEntered();
    }
  }
  // The events are just watched and go on to the field as usual.
  return QWidget::eventFilter(watched, event);
}

void TFrame_LAN_Adapter_InputsPreset::SavePreset() {
  if (!device_ || !device_->Preset()) return;
  // Saves under the name on show, which may be a typed one, and does so whether or not anything
  // was changed.
  device_->Preset()->SaveToFile(ComboBox_PresetName->currentText().toStdString());
  modified_ = false;
  Rebuild();
}

void TFrame_LAN_Adapter_InputsPreset::DeleteThisPreset() {
  if (!device_) return;
  device_->Manager().DeletePreset(device_->InputPresetName());
  // Cleared so that a later SaveIfModified does not write the deleted preset back to disk.
  modified_ = false;
  Rebuild();
}

// Outside edit mode a double click tries the row out: its command is run as a local one, under the
// manager's own setting for blocking while playing. In edit mode the first column chooses a
// command, the second opens the input editor and the third does nothing here.
void TFrame_LAN_Adapter_InputsPreset::RowDoubleClicked(int32_t row, int32_t column) {
  TKEL_LAN_Adapter_Input* input = InputOfRow(row);
  if (!device_ || !input) return;
  if (!CheckBox_EditInputs->isChecked()) {
    if (TKEL_RemoteCommands_Manager* commands = device_->Manager().RemoteCommands())
      commands->ExecuteCommandString(input->OutputCommand, nullptr, false, commands->BlockCommandsIfPlaying(),
                                     TCommandOrigin::Local());
    return;
  }
  if (column <= 0) {
    ChooseCommandFor(row);
  } else if (column == 1) {
    // Clears the placeholder first, so that the input string passed to the editor is empty.
    if (input->InputString.find("unassigned") != std::string::npos) input->InputString.clear();
    if (device_->Manager().EditInput(*device_, *input)) modified_ = true;
    Rebuild();
  }
}

// ---------------------------------------------------------------------------------------
// Adapter panel

TFrame_MOX_LAN_Adapter_Device::TFrame_MOX_LAN_Adapter_Device(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* connection = new QHBoxLayout;
  CheckBox_AdapterEnabled = new QCheckBox("Enabled", this);
  CheckBox_AdapterConnected = new QCheckBox("Connected", this);
  // Display only, set from the device's callbacks and from FillFromDevice. The window's
  // IsTimecodeSyncActive reads this box, so it must be kept up to date.
  CheckBox_AdapterConnected->setEnabled(false);
  ComboBox_Host = new QComboBox(this);
  ComboBox_Host->setEditable(true);
  ComboBox_Host->setObjectName("ComboBox_Host");
  Edit_Port = Edit("Edit_Port");
  // Stands until a device is bound; FillFromDevice then puts the device's port in its place.
  Edit_Port->setText("5000");
  Edit_Port->setMaximumWidth(60);
  connection->addWidget(CheckBox_AdapterEnabled);
  connection->addWidget(CheckBox_AdapterConnected);
  connection->addWidget(ComboBox_Host, 1);
  connection->addWidget(Edit_Port);
  layout->addLayout(connection);

  auto* data = new QGroupBox("Data", this);
  auto* dataLayout = new QVBoxLayout(data);
  ComboBox_Adapter_Incoming = new QComboBox(data);
  ComboBox_Adapter_Incoming->setObjectName("ComboBox_Adapter_Incoming");
  ComboBox_Adapter_Incoming->addItem("not connected");
  ComboBox_Adapter_Status = new QComboBox(data);
  ComboBox_Adapter_Status->setObjectName("ComboBox_Adapter_Status");
  MakeTimeStampedList(ComboBox_Adapter_Incoming);
  MakeTimeStampedList(ComboBox_Adapter_Status);
  Label_LastSent = new QLabel("Lastly sended...", data);
  ComboBox_DataToSend = new QComboBox(data);
  ComboBox_DataToSend->setEditable(true);
  ComboBox_DataToSend->setObjectName("ComboBox_DataToSend");
  data->setContextMenuPolicy(Qt::ActionsContextMenu);
  MI_Update_LAN_Adapter = new QAction("Update MOX LAN-Adapter driver...", data);
  data->addAction(MI_Update_LAN_Adapter);
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBox_Adapter_Incoming, ComboBox_Adapter_Status, Label_LastSent,
                                                    ComboBox_DataToSend})
    dataLayout->addWidget(w);
  layout->addWidget(data);

  auto* mtc = new QGroupBox("MIDI timecode", this);
  auto* mtcLayout = new QGridLayout(mtc);
  CheckBox_SyncToTimeCode = new QCheckBox("Read", mtc);
  CheckBox_Send_Timecode = new QCheckBox("Send", mtc);
  CheckBox_SendTimecode_FullMessage = new QCheckBox("MMC", mtc);
  // The ranges limit what the operator can enter. A device value outside them is shown at the
  // nearest limit, for instance a tolerancy of 50 as 100, while the device keeps its own, because
  // the handlers below write just when the box has the focus.
  MouseUpDownEdit_Timecode_PrerolTime = Spin(0, 500, "MouseUpDownEdit_Timecode_PrerolTime");
  MouseUpDownEdit_Timecode_Tolerancy = Spin(100, 5000, "MouseUpDownEdit_Timecode_Tolerancy");
  MouseUpDownEdit_Timecode_Offset = Spin(-5000, 5000, "MouseUpDownEdit_Timecode_Offset");
  Button_Default = new QPushButton("Default", mtc);
  Label_TimecodeInfo = new QLabel(mtc);
  Label_TimecodeInfo->setObjectName("Label_TimecodeInfo");
  mtcLayout->addWidget(CheckBox_SyncToTimeCode, 0, 0);
  mtcLayout->addWidget(CheckBox_Send_Timecode, 0, 1);
  mtcLayout->addWidget(CheckBox_SendTimecode_FullMessage, 0, 2);
  mtcLayout->addWidget(Button_Default, 0, 3);
  mtcLayout->addWidget(new QLabel("Pre:", mtc), 1, 0);
  mtcLayout->addWidget(MouseUpDownEdit_Timecode_PrerolTime, 1, 1);
  mtcLayout->addWidget(new QLabel("Tol:", mtc), 1, 2);
  mtcLayout->addWidget(MouseUpDownEdit_Timecode_Tolerancy, 1, 3);
  mtcLayout->addWidget(new QLabel("Off:", mtc), 2, 0);
  mtcLayout->addWidget(MouseUpDownEdit_Timecode_Offset, 2, 1);
  mtcLayout->addWidget(Label_TimecodeInfo, 3, 0, 1, 4);
  layout->addWidget(mtc);

  auto* free = new QGroupBox("Free timecode", this);
  auto* freeLayout = new QGridLayout(free);
  CheckBox_SyncToFreeTimecode = new QCheckBox("Read", free);
  MouseUpDownEdit_FreeTimecode_PreOffset = Edit("MouseUpDownEdit_FreeTimecode_PreOffset");
  CheckBox_FreeTimecode_PreOffset_Hexadecimal = new QCheckBox("Hex", free);
  MouseUpDownEdit_FreeTimecode_Factor = Edit("MouseUpDownEdit_FreeTimecode_Factor");
  MouseUpDownEdit_FreeTimecode_Offset = Edit("MouseUpDownEdit_FreeTimecode_Offset");
  Edit_FreeTimecode_BaseString = Edit("Edit_FreeTimecode_BaseString");
  Edit_FreeTimecode_FormatString = Edit("Edit_FreeTimecode_FormatString");
  SpinEdit_FreeTimeCodeAbsorbabilityValue = Spin(1, 1000, "SpinEdit_FreeTimeCodeAbsorbabilityValue");
  Label_FreeTimecodeInfo = new QLabel(free);
  Label_FreeTimecodeInfo->setObjectName("Label_FreeTimecodeInfo");
  freeLayout->addWidget(CheckBox_SyncToFreeTimecode, 0, 0);
  freeLayout->addWidget(new QLabel("Offset1:", free), 1, 0);
  freeLayout->addWidget(MouseUpDownEdit_FreeTimecode_PreOffset, 1, 1);
  freeLayout->addWidget(CheckBox_FreeTimecode_PreOffset_Hexadecimal, 1, 2);
  freeLayout->addWidget(new QLabel("Factor:", free), 2, 0);
  freeLayout->addWidget(MouseUpDownEdit_FreeTimecode_Factor, 2, 1);
  freeLayout->addWidget(new QLabel("Offset2:", free), 3, 0);
  freeLayout->addWidget(MouseUpDownEdit_FreeTimecode_Offset, 3, 1);
  freeLayout->addWidget(new QLabel("Base:", free), 4, 0);
  freeLayout->addWidget(Edit_FreeTimecode_BaseString, 4, 1);
  freeLayout->addWidget(new QLabel("Format:", free), 5, 0);
  freeLayout->addWidget(Edit_FreeTimecode_FormatString, 5, 1);
  freeLayout->addWidget(new QLabel("Absorbability:", free), 6, 0);
  freeLayout->addWidget(SpinEdit_FreeTimeCodeAbsorbabilityValue, 6, 1);
  freeLayout->addWidget(Label_FreeTimecodeInfo, 7, 0, 1, 3);
  layout->addWidget(free);
  Frame_LAN_Adapter_InputsPreset = new TFrame_LAN_Adapter_InputsPreset(this);
  layout->addWidget(Frame_LAN_Adapter_InputsPreset, 1);

  // The handlers act only on the operator's own changes: filling from the device writes nothing.
  connect(CheckBox_AdapterEnabled, &QCheckBox::clicked, this, [this](bool on) {
    // clicked comes from a user's click and not from setChecked, so showing the device's state
    // does not switch the device.
    if (device_) device_->SetActive(on);
  });
  // Taken on Enter and when the field loses the focus.
  connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (device_) device_->SetHost(ComboBox_Host->currentText().toStdString());
  });
  // Taken on Enter alone; leaving the field does not pass a half-typed port to the device.
  connect(Edit_Port, &QLineEdit::returnPressed, this, [this] {
    if (device_) device_->SetPort(Edit_Port->text().toStdString());
  });
  connect(ComboBox_DataToSend->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    // The typed text goes out with a line feed added. While there is no connection it is dropped
    // and not queued.
    if (device_ && device_->IsConnected()) device_->SendText(ComboBox_DataToSend->currentText().toStdString() + "\n");
  });
  connect(CheckBox_SyncToTimeCode, &QCheckBox::clicked, this, [this](bool on) {
    if (!device_) return;
    device_->SetEnableTimecodeReading(on);
    // Read and Send exclude each other on the panel. setChecked emits no clicked, so the handler
    // of the other box does not run and the device hears just the one call above.
    if (on) CheckBox_Send_Timecode->setChecked(false);
  });
  connect(CheckBox_Send_Timecode, &QCheckBox::clicked, this, [this](bool on) {
    if (!device_) return;
    device_->SetEnableTimecodeSending(on);
    if (on) CheckBox_SyncToTimeCode->setChecked(false);
    // One spin box serves two offsets, for reading and for sending. It has to be reloaded when the
    // direction changes, or it would show the value of the other one.
    MouseUpDownEdit_Timecode_Offset->setValue(on ? device_->TimeCodeSendOffsetTime() : device_->TimeCodeOffsetTime());
  });
  connect(CheckBox_SendTimecode_FullMessage, &QCheckBox::clicked, this, [this](bool on) {
    if (device_) device_->EnableTimecodeSendingFullMessage = on;
  });
  connect(MouseUpDownEdit_Timecode_PrerolTime, &QSpinBox::valueChanged, this, [this](int v) {
    // valueChanged fires for setValue in code too, so the focus tells the operator's change from a
    // refill.
    if (device_ && MouseUpDownEdit_Timecode_PrerolTime->hasFocus()) device_->SetTimeCodePrerollTime(v);
  });
  connect(MouseUpDownEdit_Timecode_Tolerancy, &QSpinBox::valueChanged, this, [this](int v) {
    if (device_ && MouseUpDownEdit_Timecode_Tolerancy->hasFocus()) device_->SetTimeCodeTolerancyTime(v);
  });
  connect(MouseUpDownEdit_Timecode_Offset, &QSpinBox::valueChanged, this, [this](int v) {
    if (!device_ || !MouseUpDownEdit_Timecode_Offset->hasFocus()) return;
    // The value goes to the offset of the direction that is on. With both off it is not stored.
    if (device_->EnableTimecodeReading())
      device_->SetTimeCodeOffsetTime(v);
    else if (device_->EnableTimecodeSending())
      device_->SetTimeCodeSendOffsetTime(v);
  });
  connect(Button_Default, &QPushButton::clicked, this, [this] { Default(); });
  connect(CheckBox_SyncToFreeTimecode, &QCheckBox::clicked, this, [this](bool on) {
    if (device_) device_->EnableFreeTimecodeReading = on;
  });
  connect(Edit_FreeTimecode_BaseString, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (device_) device_->FreeTimeCodeBaseString = t.toStdString();
  });
  connect(Edit_FreeTimecode_FormatString, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (device_) device_->FreeTimeCodeFormatString = t.toStdString();
  });
  connect(SpinEdit_FreeTimeCodeAbsorbabilityValue, &QSpinBox::valueChanged, this, [this](int v) {
    if (device_ && SpinEdit_FreeTimeCodeAbsorbabilityValue->hasFocus()) device_->FreeTimeCodeAbsorbabilityValue = v;
  });
  connect(MouseUpDownEdit_FreeTimecode_Factor, &QLineEdit::textEdited, this, [this](const QString& t) {
    bool ok = false;
    const float factor = t.toFloat(&ok);
    // Runs on each key, so half-typed text is normal: a lone "-" does not parse and the device
    // keeps its last factor.
    if (device_ && ok) device_->FreeTimeCodeMultiplicator = factor;
  });
  connect(MouseUpDownEdit_FreeTimecode_Offset, &QLineEdit::textEdited, this, [this](const QString& t) {
    bool ok = false;
    const int64_t offset = TGlobalMediaManager::StrToTime(t.toStdString(), false, &ok);
    // As with the factor, text that is not a valid time leaves the old offset in force.
    if (device_ && ok) device_->FreeTimeCodeOffset = offset;
  });
  // Read when editing is finished and not per key, because PreOffsetEdited rewrites the text,
  // which would disturb typing.
  connect(MouseUpDownEdit_FreeTimecode_PreOffset, &QLineEdit::editingFinished, this, [this] { PreOffsetEdited(); });
  connect(CheckBox_FreeTimecode_PreOffset_Hexadecimal, &QCheckBox::clicked, this, [this](bool on) {
    if (!device_) return;
    // Changes how the value is written, not the value itself.
    device_->FreeTimecode_PreOffset_Hexadecimal = on;
    ShowPreOffset();
  });
  connect(MI_Update_LAN_Adapter, &QAction::triggered, this, [this] {
    // The menu entry does nothing unless the adapter is enabled and connected. A cancelled dialog
    // gives an empty name and ends here as well.
    if (!device_ || !device_->Active() || !device_->IsConnected()) return;
    const QString file = QFileDialog::getOpenFileName(
        this, "Update MOX LAN-Adapter driver", Q(ConfigurationPath.string()),
        "MOX LAN Adapter - Driver for controller 0 (*.MOX_LAN_Adapter_Driver0);;"
        "MOX LAN Adapter - Driver for controller 1 (*.MOX_LAN_Adapter_Driver1)");
    if (!file.isEmpty() && std::filesystem::exists(file.toStdString())) UpdateDriver(file.toStdString());
  });
}

// Takes the callbacks that capture this panel off the device and drops the updater, while the
// child widgets still exist.
TFrame_MOX_LAN_Adapter_Device::~TFrame_MOX_LAN_Adapter_Device() { SetDevice(nullptr); }

// Callers put two blanks after this text; the double-click selection in the lists relies on them
// to find the end of the time.
std::string TFrame_MOX_LAN_Adapter_Device::TimeText() const {
  return QDateTime::currentDateTime().toString("hh:mm:ss").toStdString();
}

// Moves the panel to another device, or to none. The callbacks come off the old device before the
// pointer changes, since afterwards nothing here could reach it.
void TFrame_MOX_LAN_Adapter_Device::SetDevice(TKEL_LAN_Adapter_Device* device) {
  if (device_) {
    device_->OnConnected = nullptr;
    device_->OnDisconnected = nullptr;
    device_->OnLineNotTaken = nullptr;
    device_->OnTextSent = nullptr;
    device_->OnSocketError = nullptr;
    device_->OnDestroying = nullptr;
  }
  device_ = device;
  // The updater works on one particular device, so it is dropped here and made anew for the next
  // one.
  update_.reset();
  Frame_LAN_Adapter_InputsPreset->SetDevice(device);
  if (!device_) return;
  update_ = std::make_unique<TKEL_LAN_Adapter_DriverUpdate>(*device_, device_->Manager().TickSource());
  device_->OnConnected = [this](TKEL_LAN_Adapter_Device&) {
    // A new connection wipes the last error and the time-out mark, so the next disconnection or
    // time-out is reported again.
    lastErrorCode_ = 0;
    lastError_.clear();
    timedOutShown_ = false;
    AddStatus(TimeText() + "  Connected");
    CheckBox_AdapterConnected->setChecked(true);
    CheckBox_AdapterEnabled->setChecked(true);
  };
  device_->OnDisconnected = [this](TKEL_LAN_Adapter_Device&) {
    // During program shutdown the lists and boxes are left alone.
    if (ProgramClosing.load()) return;
    // After a socket error its own message is already in the list, so the plain "Disconnected" is
    // left out.
    if (lastError_.empty()) AddStatus(TimeText() + "  Disconnected");
    CheckBox_AdapterConnected->setChecked(false);
  };
  device_->OnSocketError = [this](TKEL_LAN_Adapter_Device&, const std::string& message, int32_t code) {
    AddStatus(TimeText() + "  " + message);
    ComboBox_Adapter_Status->setToolTip(Q("Last error (" + TimeText() + "): " + message));
    // Kept until the next successful connection; a filled text also holds back the time-out line
    // in Refresh.
    lastErrorCode_ = code;
    lastError_ = message;
  };
  device_->OnTextSent = [this](TKEL_LAN_Adapter_Device&, const std::string& text) {
    Label_LastSent->setText(Q(TimeText() + "  " + text));
    Label_LastSent->setToolTip(Q("Lastly sended (" + TimeText() + "): " + text));
  };
  device_->OnLineNotTaken = [this](TKEL_LAN_Adapter_Device&, const std::string& line) { LineNotTaken(line); };
  // Does not use the panel's own SetDevice(nullptr), because that would clear OnDestroying, the
  // very function running here, and destroy its capture under it.
  device_->OnDestroying = [this](TKEL_LAN_Adapter_Device&) {
    // Nothing may touch the device any more, nor its preset.
    Frame_LAN_Adapter_InputsPreset->SetDevice(nullptr);
    update_.reset();
    // Last, so that the panel's handlers and Refresh find no device and return at once.
    device_ = nullptr;
  };
  FillFromDevice();
}

// The newest entry is also made the current one, so the closed box shows it.
void TFrame_MOX_LAN_Adapter_Device::AddStatus(const std::string& text) { PushFront(ComboBox_Adapter_Status, text, MaxStatus), ComboBox_Adapter_Status->setCurrentIndex(0); }

// Lists a received line and folds repeats into one entry. The same line three times leaves a
// single entry that reads first "12:00:01  X", then " (1) 12:00:02  X", then " (2) 12:00:03  X".
void TFrame_MOX_LAN_Adapter_Device::LineNotTaken(const std::string& line) {
  std::string shown = line;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  // Compares the lines as received, with their line ends. An empty previous line does not count as
  // a match, and the list must still hold the entry that is to be replaced.
  if (!lastIncoming_.empty() && SameTextLocked(line, lastIncoming_) && ComboBox_Adapter_Incoming->count() > 0) {
    ++repeatCount_;
    ComboBox_Adapter_Incoming->removeItem(0);
  } else {
    repeatCount_ = 0;
    // Makes room before the insertion, so the list holds at most MaxIncoming entries. In the
    // repeat case one entry was removed already.
    while (ComboBox_Adapter_Incoming->count() > MaxIncoming - 1)
      ComboBox_Adapter_Incoming->removeItem(ComboBox_Adapter_Incoming->count() - 1);
  }
  lastIncoming_ = line;
  const std::string item =
      (repeatCount_ > 0 ? " (" + std::to_string(repeatCount_) + ") " : std::string()) + TimeText() + "  " + shown;
  ComboBox_Adapter_Incoming->insertItem(0, Q(item));
  ComboBox_Adapter_Incoming->setToolTip(Q("Last incoming data: " + item));
  // The driver updater gets the raw line, repeats included, since it may be waiting for an answer
  // that equals the last one.
  if (update_) update_->LineArrived(line);
  // While the operator is in the box, the entry being looked at stays selected.
  if (!ComboBox_Adapter_Incoming->hasFocus()) ComboBox_Adapter_Incoming->setCurrentIndex(0);
}

// Needs a device; SetDevice calls it after its null check. The setters used here either emit no
// signal the handlers listen to, or, with the spin boxes, meet the focus check.
void TFrame_MOX_LAN_Adapter_Device::FillFromDevice() {
  CheckBox_AdapterEnabled->setChecked(device_->Active());
  CheckBox_AdapterConnected->setChecked(device_->IsConnected());
  ComboBox_Host->setEditText(Q(device_->Host()));
  Edit_Port->setText(QString::number(device_->Port()));
  CheckBox_SyncToTimeCode->setChecked(device_->EnableTimecodeReading());
  CheckBox_Send_Timecode->setChecked(device_->EnableTimecodeSending());
  CheckBox_SendTimecode_FullMessage->setChecked(device_->EnableTimecodeSendingFullMessage);
  MouseUpDownEdit_Timecode_PrerolTime->setValue(device_->TimeCodePrerollTime());
  MouseUpDownEdit_Timecode_Tolerancy->setValue(device_->TimeCodeTolerancyTime());
  // Chooses between the two offsets the same way as the Send box's handler does.
  MouseUpDownEdit_Timecode_Offset->setValue(device_->EnableTimecodeSending() ? device_->TimeCodeSendOffsetTime()
                                                                             : device_->TimeCodeOffsetTime());
  CheckBox_SyncToFreeTimecode->setChecked(device_->EnableFreeTimecodeReading);
  CheckBox_FreeTimecode_PreOffset_Hexadecimal->setChecked(device_->FreeTimecode_PreOffset_Hexadecimal);
  ShowPreOffset();
  MouseUpDownEdit_FreeTimecode_Factor->setText(QString::number(double(device_->FreeTimeCodeMultiplicator)));
  MouseUpDownEdit_FreeTimecode_Offset->setText(Q(TGlobalMediaManager::TimeToStrFormat(1, device_->FreeTimeCodeOffset)));
  Edit_FreeTimecode_BaseString->setText(Q(device_->FreeTimeCodeBaseString));
  Edit_FreeTimecode_FormatString->setText(Q(device_->FreeTimeCodeFormatString));
  SpinEdit_FreeTimeCodeAbsorbabilityValue->setValue(device_->FreeTimeCodeAbsorbabilityValue);
}

// Shows the value in the chosen notation: 255 reads "$ff" with Hex ticked and "255" without. The
// "$" is what PreOffsetEdited looks for when the text is read back.
void TFrame_MOX_LAN_Adapter_Device::ShowPreOffset() {
  const int64_t v = device_->FreeTimeCodePreOffset;
  MouseUpDownEdit_FreeTimecode_PreOffset->setText(device_->FreeTimecode_PreOffset_Hexadecimal
                                                      ? "$" + QString::number(qulonglong(v), 16)
                                                      : QString::number(qlonglong(v)));
}

// Reads the field in base 16 or 10. The prefix decides, not the Hex box: "$10" gives 16 and "10"
// gives 10. A letter from A to F implies hexadecimal, so "1F" becomes "$1F" and gives 31.
void TFrame_MOX_LAN_Adapter_Device::PreOffsetEdited() {
  if (!device_) return;
  std::string text = MouseUpDownEdit_FreeTimecode_PreOffset->text().trimmed().toStdString();
  bool letter = false;
  for (char c : text) letter |= std::toupper(static_cast<unsigned char>(c)) >= 'A' && std::toupper(static_cast<unsigned char>(c)) <= 'F';
  if (letter && (text.empty() || text[0] != '$')) text = "$" + text;
  bool ok = false;
  const qlonglong value = text.rfind('$', 0) == 0 ? QString::fromStdString(text.substr(1)).toLongLong(&ok, 16)
                                                  : QString::fromStdString(text).toLongLong(&ok, 10);
  if (!ok) return;  // the previous value stays
  device_->FreeTimeCodePreOffset = value;
  // A hexadecimal entry while Hex is off is shown in decimal, so "1F" turns into "31". Otherwise
  // the text stays as typed, apart from trimming and an added "$".
  if (letter && !device_->FreeTimecode_PreOffset_Hexadecimal)
    ShowPreOffset();
  else
    MouseUpDownEdit_FreeTimecode_PreOffset->setText(Q(text));
}

void TFrame_MOX_LAN_Adapter_Device::Default() {
  if (!device_) return;
  device_->SetTimeCodePrerollTime(0);
  device_->SetTimeCodeTolerancyTime(500);
  device_->SetTimeCodeOffsetTime(0);
  device_->SetTimeCodeSendOffsetTime(0);
  // The boxes are filled from the device and not from the constants above, so they show what it
  // really took.
  MouseUpDownEdit_Timecode_PrerolTime->setValue(device_->TimeCodePrerollTime());
  MouseUpDownEdit_Timecode_Tolerancy->setValue(device_->TimeCodeTolerancyTime());
  MouseUpDownEdit_Timecode_Offset->setValue(device_->TimeCodeOffsetTime());
}

// Returns false without a device and while an update is running. The adapter's lines reach the
// updater through LineNotTaken, so that callback has to stay in place for it.
bool TFrame_MOX_LAN_Adapter_Device::UpdateDriver(const std::string& fileName) {
  if (!update_ || update_->Running()) return false;
  setCursor(Qt::WaitCursor);
  const bool ok = update_->Run(fileName);
  unsetCursor();
  return ok;
}

void TFrame_MOX_LAN_Adapter_Device::Refresh(uint32_t now) {
  (void)now;
  if (!device_) return;
  // The fields for free timecode can be used just while its Read box is ticked.
  const bool freeRead = CheckBox_SyncToFreeTimecode->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{MouseUpDownEdit_FreeTimecode_PreOffset, CheckBox_FreeTimecode_PreOffset_Hexadecimal,
                                                    MouseUpDownEdit_FreeTimecode_Factor, MouseUpDownEdit_FreeTimecode_Offset,
                                                    Edit_FreeTimecode_BaseString, Edit_FreeTimecode_FormatString,
                                                    SpinEdit_FreeTimeCodeAbsorbabilityValue})
    w->setEnabled(freeRead);
  const bool reading = device_->EnableTimecodeReading();
  const bool sending = device_->EnableTimecodeSending();
  // These depend on the direction: pre-roll and tolerancy matter for reading, while the offset and
  // the MMC option can be set for both.
  CheckBox_SendTimecode_FullMessage->setEnabled(reading || sending);
  MouseUpDownEdit_Timecode_PrerolTime->setEnabled(reading);
  MouseUpDownEdit_Timecode_Tolerancy->setEnabled(reading);
  MouseUpDownEdit_Timecode_Offset->setEnabled(reading || sending);
  TTimecodeChase* chase = device_->Manager().Chase();
  ITimecodeChaseEngine* engine = device_->Manager().Engine();
  if (!reading && !sending && !freeRead) {
    // Written on each refresh, so the time in front keeps running.
    Label_TimecodeInfo->setText(Q(TimeText() + "  off..."));
  } else if ((reading || freeRead) && chase && engine) {
    // The text is renewed when the count has changed, not on each idle call. Comparing for
    // inequality also catches a count that was set back.
    if (chase->TimecodeCount != shownTimecodeCount_) {
      shownTimecodeCount_ = chase->TimecodeCount;
      noTimecodeShown_ = false;
      // Positive when the timecode is ahead of the playback engine: 40 ms ahead shows "Diff:
      // 40ms". Fractions of a millisecond are cut off.
      const int64_t diffMs = (chase->ChasePos - engine->GetPosition()) / TGlobalMediaManager::UnitsPerMs;
      const std::string common = "I: " + std::to_string(chase->IntervalMs) + "ms  Diff: " + std::to_string(diffMs) +
                                 "ms  " + TGlobalMediaManager::TimeToStrFormat(1, chase->ChasePos) + "  " +
                                 chase->AccuracyLabel + " " + chase->AccuracyValue;
      if (reading) Label_TimecodeInfo->setText(Q(TimeText() + "  " + device_->TimecodeStatus + "\n" + common));
      if (freeRead)
        Label_FreeTimecodeInfo->setText(Q(TimeText() + "  " + device_->FreeTimecodeStatus + "\nTC in: " +
                                          std::to_string(device_->LastFreeTimecode) + "  out: " +
                                          TGlobalMediaManager::TimeToStrFormat(1, chase->ChasePos) + "  Speed: " +
                                          FormatFloatFixed(true, 4, false, engine->GetPlaybackRate()) + "\n" + common));
    } else if (!noTimecodeShown_ && chase->TimecodeCount == 0) {
      // Writes the note once and not on each refresh; the next change of the count allows it
      // again. If the count falls back to 0, one refresh shows the change and the following one
      // this note.
      noTimecodeShown_ = true;
      Label_TimecodeInfo->setText(Q(TimeText() + "  no timecode..."));
    }
  }
  // Reported once per connection, and not after a socket error, whose message already explains the
  // loss. OnConnected resets both conditions.
  if (device_->ConnectionLost && lastError_.empty() && !timedOutShown_) {
    timedOutShown_ = true;
    AddStatus(TimeText() + "  Connection timed out!...");
  }
  // The frame's handlers set modified_ without touching the box, so it is brought up to date here.
  Frame_LAN_Adapter_InputsPreset->CheckBox_ChangedData->setChecked(Frame_LAN_Adapter_InputsPreset->Modified());
}

// ---------------------------------------------------------------------------------------
// Tool window

TFormMOX_LAN_Adapter_Manager::TFormMOX_LAN_Adapter_Manager() : TFormMOXToolsWindow(nullptr, "FormMOX_LAN_Adapter_Manager") {
  WriteLogLine("Creating MOX-NET Adapter window...", true, "MOX-NET adapter");
  SetCaption(Caption);
  resize(420, 760);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  // The contents keep their least size in a scroll box that the wheel turns.
  ScrollBox_Contents = new QScrollArea(this);
  ScrollBox_Contents->setObjectName("ScrollBox_Contents");
  ScrollBox_Contents->setWidgetResizable(true);
  ScrollBox_Contents->setFrameShape(QFrame::NoFrame);
  Panel_BaseContent = new QWidget;
  Panel_BaseContent->setObjectName("Panel_Contents");
  Panel_BaseContent->setMinimumSize(275, 319);
  auto* content = new QVBoxLayout(Panel_BaseContent);
  content->setContentsMargins(0, 0, 0, 0);
  Label_CurrentInputIDString = new QLabel("Welcome :)", Panel_BaseContent);
  Label_CurrentInputIDString->setObjectName("Label_CurrentInputIDString");
  auto* options = new QHBoxLayout;
  CheckBox_BlockRemoteCommandsIfPlaying = new QCheckBox("Block while playing", Panel_BaseContent);
  // The box counts in seconds while the manager counts in milliseconds: 10 here is 10000 there.
  SpinEdit_DeleteInputStr_Timeout = Spin(0, 3600, "SpinEdit_DeleteInputStr_Timeout");
  CheckBox_ShowIDString = new QCheckBox("Show IDs on screen", Panel_BaseContent);
  options->addWidget(CheckBox_BlockRemoteCommandsIfPlaying);
  options->addWidget(SpinEdit_DeleteInputStr_Timeout);
  options->addWidget(CheckBox_ShowIDString);
  content->addWidget(Label_CurrentInputIDString);
  content->addLayout(options);
  Frame_MOX_LAN_Adapter_Device = new TFrame_MOX_LAN_Adapter_Device(Panel_BaseContent);
  content->addWidget(Frame_MOX_LAN_Adapter_Device, 1);
  // Comes after the panel has its layout, as QScrollArea requires for the widget to show. From
  // here on the scroll area owns the panel.
  ScrollBox_Contents->setWidget(Panel_BaseContent);
  layout->addWidget(ScrollBox_Contents);
  connect(SpinEdit_DeleteInputStr_Timeout, &QSpinBox::valueChanged, this, [this](int seconds) {
    if (RemoteCommandsManager && SpinEdit_DeleteInputStr_Timeout->hasFocus())
      RemoteCommandsManager->SetParameterStringDeleteTimeOut(seconds * 1000);
  });
  connect(CheckBox_BlockRemoteCommandsIfPlaying, &QCheckBox::clicked, this, [](bool on) {
    if (RemoteCommandsManager) RemoteCommandsManager->SetBlockCommandsIfPlaying(on);
  });
  connect(CheckBox_ShowIDString, &QCheckBox::clicked, this, [](bool on) {
    // The box says "show" and the manager stores "hide", hence the negation here and wherever the
    // box is filled.
    if (RemoteCommandsManager) RemoteCommandsManager->SetHideIDString(!on);
  });
  WriteLogLine("Creating MOX-NET Adapter window OK", true, "MOX-NET adapter");
}

TFormMOX_LAN_Adapter_Manager::~TFormMOX_LAN_Adapter_Manager() = default;

bool TFormMOX_LAN_Adapter_Manager::IsTimecodeSyncActive(uint32_t nowMs) const {
  TKEL_LAN_Adapter_Device* device = Frame_MOX_LAN_Adapter_Device->Device();
  TTimecodeChase* chase = device ? device->Manager().Chase() : nullptr;
  // Goes by the panel's boxes, which the device's callbacks and the operator's clicks keep
  // current. Without a device or a chase there is no sync.
  if (!chase || !Frame_MOX_LAN_Adapter_Device->CheckBox_AdapterConnected->isChecked()) return false;
  if (!Frame_MOX_LAN_Adapter_Device->CheckBox_SyncToTimeCode->isChecked() &&
      !Frame_MOX_LAN_Adapter_Device->CheckBox_SyncToFreeTimecode->isChecked())
    return false;
  // At least one timecode must have come, and the last less than 10000 ms ago: 9999 ms still
  // counts as active, 10000 no longer.
  return chase->TimecodeCount > 0 && nowMs - chase->LastTick < 10000;
}

bool TFormMOX_LAN_Adapter_Manager::FormMouseWheel(QObject*, Qt::KeyboardModifiers shift, int wheelDelta, QPoint) {
  // When the focused control needs its input for itself, the wheel is left to it and the contents
  // do not scroll.
  if (ActiveControlTakesKeys()) return false;
  return ScrollBoxByWheel(ScrollBox_Contents->verticalScrollBar(), ScrollBox_Contents->horizontalScrollBar(),
                          shift.testFlag(Qt::ShiftModifier), wheelDelta, 3);
}

void TFormMOX_LAN_Adapter_Manager::SaveSettings() {
  TFormMOXToolsWindow::SaveSettings();
  // Unsaved edits of the inputs preset are written without asking, under the preset's current
  // name.
  Frame_MOX_LAN_Adapter_Device->Frame_LAN_Adapter_InputsPreset->SaveIfModified();
}

// The window's periodic work: it binds the device when that becomes possible, refreshes the panel
// on each call and does the rest about twice a second.
void TFormMOX_LAN_Adapter_Manager::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  Panel_BaseContent->setEnabled(!IsProgramBusy());
  // The adapter manager may be created later than this window, so binding is tried on each idle
  // call until it succeeds once. It is not begun while the program is closing.
  if (!bound_ && !ProgramClosing.load() && LANAdapterManager) {
    bound_ = true;
    Frame_MOX_LAN_Adapter_Device->SetDevice(LANAdapterManager->GetDevice(0));
    if (RemoteCommandsManager) {
      CheckBox_BlockRemoteCommandsIfPlaying->setChecked(RemoteCommandsManager->BlockCommandsIfPlaying());
      CheckBox_ShowIDString->setChecked(!RemoteCommandsManager->HideIDString());
    }
  }
  Frame_MOX_LAN_Adapter_Device->Refresh(nowMs);
  // The signed difference keeps the order right when the tick counter wraps. With nowMs 4294967000
  // the next time is 204; the difference taken as int32_t is -500, so the wait goes on.
  if (nextCaption_ != 0 && int32_t(nowMs - nextCaption_) < 0) return;
  nextCaption_ = nowMs + 500;
  // 0 means that no time has been set yet, so a sum that wraps to exactly 0 is moved to 1.
  if (nextCaption_ == 0) nextCaption_ = 1;
  TKEL_LAN_Adapter_Device* device = Frame_MOX_LAN_Adapter_Device->Device();
  std::string caption = Caption;
  if (device && device->Active()) caption += device->IsConnected() ? " (ON)" : " (Connecting)";
  // The title is set on a change alone, which avoids needless repainting of the caption.
  if (caption != shownCaption_) {
    shownCaption_ = caption;
    SetCaption(caption);
  }
  // The controls below need not follow while nobody sees them; they catch up after the window is
  // shown.
  if (!isVisible() || !RemoteCommandsManager) return;
  // A box with the focus is left alone, or the refresh would overwrite what is being typed. The
  // division cuts off: 1500 ms shows as 1, and without the focus the handler does not write that 1
  // back.
  if (!SpinEdit_DeleteInputStr_Timeout->hasFocus())
    SpinEdit_DeleteInputStr_Timeout->setValue(RemoteCommandsManager->ParameterStringDeleteTimeOut() / 1000);
  if (!CheckBox_ShowIDString->hasFocus()) CheckBox_ShowIDString->setChecked(!RemoteCommandsManager->HideIDString());
  if (!CheckBox_BlockRemoteCommandsIfPlaying->hasFocus())
    CheckBox_BlockRemoteCommandsIfPlaying->setChecked(RemoteCommandsManager->BlockCommandsIfPlaying());
  const std::string id = RemoteCommandsManager->GetIDString();
  if (id != shownID_) {
    shownID_ = id;
    Label_CurrentInputIDString->setText(Q(id));
  }
}

// ---------------------------------------------------------------------------------------
// Input editor

TForm_LAN_Adapter_InputEditor_Dialog::TForm_LAN_Adapter_InputEditor_Dialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Input");
  auto* layout = new QVBoxLayout(this);
  Memo_InputString = new QPlainTextEdit(this);
  Memo_InputString->setObjectName("Memo_InputString");
  auto* row = new QHBoxLayout;
  CheckBox_Edit = new QCheckBox("Edit", this);
  CheckBox_Record = new QCheckBox("Record", this);
  Button_Clear = new QPushButton("Clear", this);
  row->addWidget(CheckBox_Edit);
  row->addWidget(CheckBox_Record);
  row->addWidget(Button_Clear);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(Memo_InputString, 1);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // The memo can be edited from the start, which fits this state; setChecked does not run the
  // handler below.
  CheckBox_Edit->setChecked(true);
  // The two boxes act as one switch: ticking one unticks the other, and unticking it ticks the
  // other. While recording, the memo is read-only so that typed text does not mix with received
  // lines.
  connect(CheckBox_Edit, &QCheckBox::clicked, this, [this](bool on) {
    CheckBox_Record->setChecked(!on);
    Memo_InputString->setReadOnly(!on);
  });
  connect(CheckBox_Record, &QCheckBox::clicked, this, [this](bool on) {
    CheckBox_Edit->setChecked(!on);
    Memo_InputString->setReadOnly(on);
  });
  connect(Button_Clear, &QPushButton::clicked, Memo_InputString, &QPlainTextEdit::clear);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Takes a received line into the memo while Record is ticked. Lines with a prefix not named below
// are ignored.
void TForm_LAN_Adapter_InputEditor_Dialog::RecordLine(const std::string& line) {
  if (!CheckBox_Record->isChecked()) return;
  if (SameTextLocked(line, "Meridon:OK?\n") || line.rfind("MOX_LAN_Adapter:OK", 0) == 0) return;
  // Port and serial lines are appended as they came, with no separator added, so several in a row
  // can form one input string.
  if (line.rfind("Digital_Input_Port", 0) == 0 || line.rfind("RS232_Dev", 0) == 0) {
    Memo_InputString->setPlainText(Memo_InputString->toPlainText() + Q(line));
  } else if (line.rfind("IR_DevA:input=", 0) == 0 || line.rfind("MIDI:note=", 0) == 0) {
    // Infrared and MIDI note lines replace the text, so the last one received is the one that
    // counts.
    Memo_InputString->setPlainText(Q(line));
  }
}

// Runs the input editor modally and changes the input on OK alone. While it is open, the adapter's
// lines go to the dialog and not to the panel's list.
bool TLAN_Adapter_InputEditor_Dialog::Execute(TKEL_LAN_Adapter_Device& device, TKEL_LAN_Adapter_Input& input) {
  static bool open = false;
  // exec runs its own event loop, from which a second call could arrive. That call is refused;
  // otherwise it would save the first dialog's handler as if it were the panel's.
  if (open) return false;
  open = true;
  auto saved = device.OnLineNotTaken;
  // Holds back the commands of the inputs, so that pressing a button to record it does not also
  // trigger its action.
  device.EditingInputs = true;
  TForm_LAN_Adapter_InputEditor_Dialog dialog;
  dialog.Memo_InputString->setPlainText(Q(input.InputString));
  device.OnLineNotTaken = [&dialog](TKEL_LAN_Adapter_Device&, const std::string& line) { dialog.RecordLine(line); };
  // Queued on the dialog, so it runs once exec has started its event loop and the dialog is open.
  if (OnShownForTests) QTimer::singleShot(0, &dialog, [&dialog] { OnShownForTests(dialog); });
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok) {
    std::string text = dialog.Memo_InputString->toPlainText().toStdString();
    // Carriage returns are dropped, so line feeds are the line ends that remain in the stored
    // input.
    std::erase(text, '\r');
    input.InputString = text;
  }
  // The temporary handler refers to the local dialog, so the saved one must be back before this
  // function returns.
  device.OnLineNotTaken = saved;
  device.EditingInputs = false;
  open = false;
  return ok;
}

void InitUnit_LAN_Adapter_InputEditor_Dialog() {
  if (!StartupManager_InitUnit("MOX_LAN_Adapter_InputEditor_Dialog")) return;
  // Makes the dialog above the manager's input editor. The manager has to exist by now, since this
  // function does not try again later.
  if (LANAdapterManager) LANAdapterManager->InputEditor = &TLAN_Adapter_InputEditor_Dialog::Execute;
}

void FinalizeUnit_LAN_Adapter_InputEditor_Dialog() {
  // Takes the editor off the manager before the unit is signed off.
  if (LANAdapterManager) LANAdapterManager->InputEditor = nullptr;
  StartupManager_FinalizeUnit("MOX_LAN_Adapter_InputEditor_Dialog");
}
