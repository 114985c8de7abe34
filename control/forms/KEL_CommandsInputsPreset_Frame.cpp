/*
 * Edits the input preset held by a TCP/IP link and keeps the rows on screen in step with it. The
 * preset is the real data: an edit goes into its inputs first, and RefreshList then rebuilds the
 * rows from it. modified_ records edits not yet written to file, and SaveIfModified writes them
 * before another name is taken and when the frame is destroyed. lastChangeCount_ lets the periodic
 * UpdateControls notice that the preset has changed since the last rebuild, while filling_ keeps a
 * rebuild from being taken for typing.
 */
#include "control/forms/KEL_CommandsInputsPreset_Frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "control/forms/RemoteCommands_Bindings.h"
#include "control/remote/KEL_RemoteCommand_InputsPreset.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "control/remote/TCPIP_CommandLinks.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"

namespace {

// Each row stores a raw pointer to its input under this role. The pointer is good only while the
// preset still has that input, so the rows must be rebuilt after inputs are removed or the preset
// is switched.
constexpr int kInputRole = Qt::UserRole + 1;

// Names that differ only in case count as the same preset, so "Show" and "SHOW" do not cause a
// switch.
bool SameName(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

}  // namespace

TFrame_KEL_CommandsInputsPreset::TFrame_KEL_CommandsInputsPreset(QWidget* parent)
    : QGroupBox("Remote-commands manager", parent) {
  setObjectName("Frame_KEL_CommandsInputsPreset");
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  ComboBox_PresetName = new QComboBox(this);
  ComboBox_PresetName->setObjectName("ComboBox_PresetName");
  ComboBox_PresetName->setEditable(true);
  // Enter must not add the typed text to the list, whose entries come from the preset folder
  // alone.
  ComboBox_PresetName->setInsertPolicy(QComboBox::NoInsert);
  ComboBox_PresetName->setToolTip("Name of the current preset");
  ComboBox_PresetName->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu_PresetName = new QMenu(this);
  PopupMenu_PresetName->addAction("Delete this preset", this, [this] { DeleteThisPreset(); });
  connect(ComboBox_PresetName, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu_PresetName->popup(ComboBox_PresetName->mapToGlobal(pos)); });
  BitBtn_Add = new QPushButton("Add", this);
  BitBtn_Remove = new QPushButton("Remove", this);
  BitBtn_Save = new QPushButton("Save", this);
  for (QPushButton* b : {BitBtn_Add, BitBtn_Remove, BitBtn_Save}) b->setEnabled(false);
  CheckBox_EditInputs = new QCheckBox("Edit", this);
  CheckBox_ChangedData = new QCheckBox("modified", this);
  CheckBox_ChangedData->setEnabled(false);
  bar->addWidget(ComboBox_PresetName, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtn_Add, BitBtn_Remove, BitBtn_Save, CheckBox_EditInputs,
                                                     CheckBox_ChangedData})
    bar->addWidget(w);
  layout->addLayout(bar);
  VirtualStringTree_InputsPreset = new QTreeWidget(this);
  VirtualStringTree_InputsPreset->setObjectName("VirtualStringTree_InputsPreset");
  VirtualStringTree_InputsPreset->setColumnCount(3);
  VirtualStringTree_InputsPreset->setHeaderLabels({"Command", "Input", "Description"});
  VirtualStringTree_InputsPreset->setRootIsDecorated(false);
  VirtualStringTree_InputsPreset->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualStringTree_InputsPreset->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(VirtualStringTree_InputsPreset, 1);

  connect(CheckBox_EditInputs, &QCheckBox::toggled, this, [this](bool on) {
    for (QPushButton* b : {BitBtn_Add, BitBtn_Remove, BitBtn_Save}) b->setEnabled(on);
    // Double-click is left out of the edit triggers because RowDoubleClicked uses it to choose a
    // command, clear an input or run a test.
    VirtualStringTree_InputsPreset->setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                                       : QAbstractItemView::NoEditTriggers);
  });
  connect(BitBtn_Add, &QPushButton::clicked, this, [this] { AddInput(); });
  connect(BitBtn_Remove, &QPushButton::clicked, this, [this] { DeleteInput(); });
  connect(BitBtn_Save, &QPushButton::clicked, this, [this] { SavePreset(); });
  connect(ComboBox_PresetName->lineEdit(), &QLineEdit::returnPressed, this, [this] { PresetNameEntered(); });
  // textActivated is raised by the user's choice only, so filling the list in RefreshList does not
  // select a preset.
  connect(ComboBox_PresetName, &QComboBox::textActivated, this, [this](const QString& n) { PresetNameSelected(n); });
  connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { CellChanged(item, column); });
  connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int column) { RowDoubleClicked(item, column); });
  OnChooseCommand = [] {
    return RemoteCommandsManager ? SelectCommandByMenu(*RemoteCommandsManager) : nullptr;
  };
}

// Pending edits are saved through link_, so the attached link must still be alive when the frame
// is destroyed.
TFrame_KEL_CommandsInputsPreset::~TFrame_KEL_CommandsInputsPreset() { SaveIfModified(); }

TKEL_RemoteCommand_InputsPreset* TFrame_KEL_CommandsInputsPreset::Preset() const {
  // Asked from the link on each call and not kept, because the link's preset can be replaced at
  // run time. It is null until a link is attached.
  return link_ ? link_->InputPreset() : nullptr;
}

void TFrame_KEL_CommandsInputsPreset::AttachPreset(TTCPIPCommandLink* link) {
  link_ = link;
  RefreshList();
}

void TFrame_KEL_CommandsInputsPreset::RefreshList() {
  // Creating and filling rows raises itemChanged; while this flag is set CellChanged ignores it,
  // so a rebuild does not mark the preset as modified.
  filling_ = true;
  ComboBox_PresetName->clear();
  const QDir folder(QString::fromStdString(InputPresetsPath.string()));
  for (const QString& file : folder.entryList({QString("*") + TKEL_RemoteCommand_InputsPreset::Extension}, QDir::Files,
                                              QDir::Name))
    ComboBox_PresetName->addItem(file.left(file.size() - int(std::char_traits<char>::length(
                                                             TKEL_RemoteCommand_InputsPreset::Extension))));
  // The first added item becomes current by itself. Clearing it leaves the box empty when there is
  // no preset, instead of naming a file that is not loaded.
  ComboBox_PresetName->setCurrentIndex(-1);
  VirtualStringTree_InputsPreset->clear();
  if (TKEL_RemoteCommand_InputsPreset* preset = Preset()) {
    // Runs from the last input to the first, so with three inputs the rows show indices 2, 1, 0.
    // AddInput counts on the new input being in row 0.
    for (int32_t i = preset->GetInputCount() - 1; i >= 0; --i) {
      TKEL_RemoteCommand_Input* input = preset->GetInput(i);
      auto* item = new QTreeWidgetItem(VirtualStringTree_InputsPreset);
      item->setText(0, QString::fromStdString(input->OutputCommand));
      item->setText(1, QString::fromStdString(input->InputString));
      item->setText(2, QString::fromStdString(input->OutputCommandName));
      item->setData(0, kInputRole, QVariant::fromValue<void*>(input));
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    ComboBox_PresetName->setEditText(QString::fromStdString(preset->Name()));
    // Remembers the state just shown, so that UpdateControls does not rebuild again until the
    // count moves.
    lastChangeCount_ = preset->ChangeCount();
  }
  filling_ = false;
}

TKEL_RemoteCommand_Input* TFrame_KEL_CommandsInputsPreset::InputOf(QTreeWidgetItem* item) const {
  return item ? static_cast<TKEL_RemoteCommand_Input*>(item->data(0, kInputRole).value<void*>()) : nullptr;
}

void TFrame_KEL_CommandsInputsPreset::UpdateControls() {
  CheckBox_ChangedData->setChecked(modified_);
  if (TKEL_RemoteCommand_InputsPreset* preset = Preset(); preset && preset->ChangeCount() != lastChangeCount_)
    RefreshList();
}

void TFrame_KEL_CommandsInputsPreset::SaveIfModified() {
  if (!modified_ || !Preset()) return;
  // Cleared first, so a second call without new edits writes nothing.
  modified_ = false;
  Preset()->SaveToFile();
}

void TFrame_KEL_CommandsInputsPreset::ChooseCommandFor(TKEL_RemoteCommand_Input* input) {
  const TKEL_RemoteCommand_CustomCommand* command = OnChooseCommand ? OnChooseCommand() : nullptr;
  if (!command || !input) return;
  // A text containing "unassigned" is a placeholder and gets replaced; other text is extended
  // after a space. With "A" present, choosing "B" gives "A B", while the description becomes that
  // of the last command chosen.
  if (input->OutputCommand.find("unassigned") != std::string::npos) input->OutputCommand.clear();
  input->OutputCommand = input->OutputCommand.empty() ? command->CommandString
                                                      : input->OutputCommand + " " + command->CommandString;
  input->OutputCommandName = command->Description;
  modified_ = true;
  Preset()->MarkChanged();
  RefreshList();
}

void TFrame_KEL_CommandsInputsPreset::AddInput() {
  TKEL_RemoteCommand_InputsPreset* preset = Preset();
  if (!preset) return;
  TKEL_RemoteCommand_Input* input = preset->AddInput();
  // The rebuild puts the new input's row on top, which the selection of row 0 below needs. The
  // input stays in the preset even if the chooser is then cancelled.
  RefreshList();
  modified_ = true;
  if (!CheckBox_EditInputs->isChecked()) return;
  VirtualStringTree_InputsPreset->setCurrentItem(VirtualStringTree_InputsPreset->topLevelItem(0));
  ChooseCommandFor(input);
}

void TFrame_KEL_CommandsInputsPreset::DeleteInput() {
  TKEL_RemoteCommand_InputsPreset* preset = Preset();
  if (!preset) return;
  bool removed = false;
  // selectedItems returns a list of its own, and the rows stay in place during the loop. They are
  // rebuilt once at the end, which also drops the pointers to removed inputs.
  for (QTreeWidgetItem* item : VirtualStringTree_InputsPreset->selectedItems()) {
    TKEL_RemoteCommand_Input* input = InputOf(item);
    if (input && preset->RemoveInput(input)) removed = true;
  }
  if (!removed) return;
  modified_ = true;
  RefreshList();
}

void TFrame_KEL_CommandsInputsPreset::CellChanged(QTreeWidgetItem* item, int column) {
  TKEL_RemoteCommand_Input* input = InputOf(item);
  if (filling_ || !input || !CheckBox_EditInputs->isChecked()) return;
  const std::string text = item->text(column).toStdString();
  if (column == 0) input->OutputCommand = text;
  if (column == 1) input->InputString = text;
  if (column == 2) input->OutputCommandName = text;
  modified_ = true;
  // Makes the next UpdateControls see a difference and rebuild. Rebuilding here would delete the
  // item whose change is still being reported.
  lastChangeCount_ = -1;
  Preset()->MarkChanged();
}

void TFrame_KEL_CommandsInputsPreset::RowDoubleClicked(QTreeWidgetItem* item, int column) {
  TKEL_RemoteCommand_Input* input = InputOf(item);
  if (!input) return;
  if (CheckBox_EditInputs->isChecked()) {
    if (column <= 0) {
      // This rebuilds the rows, so item must not be used afterwards.
      ChooseCommandFor(input);
    } else if (column == 1 && input->InputString.find("unassigned") != std::string::npos) {
      input->InputString.clear();
      modified_ = true;
      Preset()->MarkChanged();
    }
    return;
  }
  // A test run of the input's command, as an input preset would run it.
  if (RemoteCommandsManager) RemoteCommandsManager->ExecuteCommandString(input->OutputCommand, nullptr, false, true);
}

void TFrame_KEL_CommandsInputsPreset::SavePreset() {
  if (!Preset()) return;
  modified_ = false;
  // Saves under the name in the box, which may be a new one; the refresh then rereads the folder
  // for the list.
  Preset()->SaveToFile(ComboBox_PresetName->currentText().toStdString());
  RefreshList();
}

void TFrame_KEL_CommandsInputsPreset::PresetNameEntered() {
  // Must come before the switch, since SaveIfModified works on whatever preset the link holds at
  // that moment.
  SaveIfModified();
  const std::string typed = ComboBox_PresetName->currentText().toStdString();
  if (typed.empty() || !Preset() || !link_ || !link_->Manager()) return;
  if (SameName(typed, Preset()->Name())) return;
  // A name the manager finds switches the link to that preset, without copying the current inputs
  // into it.
  if (TKEL_RemoteCommand_InputsPreset* loaded = link_->Manager()->FindPreset(typed, false)) {
    link_->SetInputPreset(loaded);
  } else {
    // A new name: the current preset is saved under it (the old file stays).
    Preset()->SaveToFile(typed);
  }
  RefreshList();
}

void TFrame_KEL_CommandsInputsPreset::PresetNameSelected(const QString& name) {
  // Choosing the current preset again changes nothing and does not even save; pending edits stay
  // pending.
  if (!link_ || !Preset() || SameName(name.toStdString(), Preset()->Name())) return;
  SaveIfModified();
  link_->SelectInputPreset(name.toStdString());
  RefreshList();
}

void TFrame_KEL_CommandsInputsPreset::DeleteThisPreset() {
  if (!link_ || !Preset() || !link_->Manager()) return;
  // Dropping the pending edits first keeps a later SaveIfModified from writing them after the
  // preset is deleted.
  modified_ = false;
  link_->Manager()->DeletePreset(Preset()->Name());
  // The window keeps a valid preset: the default one.
  link_->InputPresetDeleted();
  RefreshList();
}
