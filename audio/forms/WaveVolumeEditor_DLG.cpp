/*
 * Edits the left and right volume of wave volume commands on a parameter page. The dialog's
 * VolumeL and VolumeR are the shared state: loading copies them from the command, the text fields
 * and sliders write into them, and UpdateControls clamps them and shows them again. ApplyToCommand
 * finally writes them to a command, each channel on its own. The editor object exists and is
 * registered for its command class between the unit's start and end.
 */
#include "audio/forms/WaveVolumeEditor_DLG.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "audio/Wave_Command.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/VolumeText.h"

// Does not own the editor; gVolumeEditor does, and both are set and cleared together.
TVolumeCommandEditor* VolumeCommandEditor = nullptr;

namespace {

std::unique_ptr<TVolumeCommandEditor> gVolumeEditor;

TForm_VolumeCommandEditor* VolumeDialogOf(TCustomCommandEditor& editor) {
  // Null when there is no dialog or it is of another class, so callers have to check.
  return dynamic_cast<TForm_VolumeCommandEditor*>(editor.Dialog());
}

template <class T>
void LoadVolumesOf(TForm_VolumeCommandEditor& dialog, T* command) {
  dialog.VolumeL = command->GetVolumeL();
  dialog.VolumeR = command->GetVolumeR();
}

QToolButton* SpinButton(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setArrowType(arrow);
  // Holding the button down repeats its clicked signal, so the volume keeps moving.
  button->setAutoRepeat(true);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TVolumeCommandEditor

TCommandEditorFormClass TVolumeCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_VolumeCommandEditor>;
}

void TVolumeCommandEditor::LoadVolumes() {
  TForm_VolumeCommandEditor* dialog = VolumeDialogOf(*this);
  if (!dialog) return;
  for (QSlider* bar : {dialog->TrackBar_VolumeL, dialog->TrackBar_VolumeR}) {
    // A new range can shift the slider's value, and the signal would then reach MoveVolume as if
    // the user had dragged it.
    const QSignalBlocker block(bar);
    bar->setRange(0, TForm_VolumeCommandEditor::kVolumeMax);
    bar->setTickInterval(32);
  }
  // Two command classes offer the same getters, so each is tried in turn. A command of neither
  // class leaves the dialog's volumes as they were.
  if (auto* point = dynamic_cast<TWaveVolumeCommand*>(dialog->Command))
    LoadVolumesOf(*dialog, point);
  else if (auto* reference = dynamic_cast<TWaveReferenceCommand*>(dialog->Command))
    LoadVolumesOf(*dialog, reference);
}

void TVolumeCommandEditor::LoadFromCommand() {
  // Taken before the base loads, so controls refreshed during that step already find the new
  // volumes.
  LoadVolumes();
  TCustomCommandEditor::LoadFromCommand();
}

void TVolumeCommandEditor::ApplyToCommand(TCustomCommand* base) {
  TForm_VolumeCommandEditor* dialog = VolumeDialogOf(*this);
  auto* command = dynamic_cast<TWaveVolumeCommand*>(base);
  if (dialog && command) {
    const TCommandClassDescriptor* cls = &TWaveVolumeCommand::ClassDescriptor();
    // Each channel is tested with its own check box, so one can be written while the other is left
    // alone. A command that already has the value is neither marked as changed nor written.
    if (AppliesToCommand(command, dialog->CheckBox_Selected_VLeft->isChecked(), cls) &&
        command->GetVolumeL() != dialog->VolumeL) {
      MarkChanged(true);
      command->SetVolumeL(dialog->VolumeL);
    }
    if (AppliesToCommand(command, dialog->CheckBox_Selected_VRight->isChecked(), cls) &&
        command->GetVolumeR() != dialog->VolumeR) {
      MarkChanged(true);
      command->SetVolumeR(dialog->VolumeR);
    }
  }
  // Runs even when the dialog or the command is of another class, so the base's own part is
  // applied regardless.
  TCustomCommandEditor::ApplyToCommand(base);
}

// ---------------------------------------------------------------------------------------
// TForm_VolumeCommandEditor

TForm_VolumeCommandEditor::TForm_VolumeCommandEditor(QWidget* parent) : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_VolumeCommandEditor");
  setWindowTitle("Edit volume-command");
  TabSheet_Parameters = new QWidget(PageControl_Editor);
  TabSheet_Parameters->setObjectName("TabSheet_Parameters");
  PageControl_Editor->addTab(TabSheet_Parameters, "Parameters");
  auto* page = new QVBoxLayout(TabSheet_Parameters);
  GroupBox_Volume = MakeGroup(TabSheet_Parameters, "GroupBox_Volume", "Volume");
  page->addWidget(GroupBox_Volume);
  auto* grid = new QGridLayout(GroupBox_Volume);
  // Builds one channel's row. The control pointers are passed by reference, so the call fills the
  // dialog's members directly.
  const auto channel = [&](int row, const char* caption, const char* label, QLabel*& labelOut, QLineEdit*& edit,
                           const char* editName, QToolButton*& up, QToolButton*& down, const char* upName,
                           const char* downName, QSlider*& bar, const char* barName, QCheckBox*& box,
                           const char* boxName) {
    labelOut = new QLabel(caption, GroupBox_Volume);
    labelOut->setObjectName(label);
    edit = new QLineEdit(GroupBox_Volume);
    edit->setObjectName(editName);
    // Leaving the field is noticed through eventFilter, which reads the typed text on FocusOut.
    edit->installEventFilter(this);
    up = SpinButton(GroupBox_Volume, upName, Qt::UpArrow);
    down = SpinButton(GroupBox_Volume, downName, Qt::DownArrow);
    bar = new QSlider(Qt::Horizontal, GroupBox_Volume);
    bar->setObjectName(barName);
    bar->setRange(0, kVolumeMax);
    bar->setTickInterval(32);
    bar->setTickPosition(QSlider::TicksBelow);
    box = MakeAllSelectedBox(GroupBox_Volume, boxName);
    grid->addWidget(labelOut, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(up, row, 2);
    grid->addWidget(down, row, 3);
    grid->addWidget(bar, row, 4);
    grid->addWidget(box, row, 5);
  };
  channel(0, "Left", "Label1", Label1, Edit_VolumeL, "Edit_VolumeL", SpinButton_VolumeLUp, SpinButton_VolumeLDown,
          "SpinButton_VolumeLUp", "SpinButton_VolumeLDown", TrackBar_VolumeL, "TrackBar_VolumeL",
          CheckBox_Selected_VLeft, "CheckBox_Selected_VLeft");
  channel(1, "Right", "Label2", Label2, Edit_VolumeR, "Edit_VolumeR", SpinButton_VolumeRUp, SpinButton_VolumeRDown,
          "SpinButton_VolumeRUp", "SpinButton_VolumeRDown", TrackBar_VolumeR, "TrackBar_VolumeR",
          CheckBox_Selected_VRight, "CheckBox_Selected_VRight");
  CheckBox_VolumeLR = new QCheckBox(GroupBox_Volume);
  CheckBox_VolumeLR->setObjectName("CheckBox_VolumeLR");
  CheckBox_VolumeLR->setToolTip("Move left and right volume together");
  // Spans both channel rows, as it links them.
  grid->addWidget(CheckBox_VolumeLR, 0, 6, 2, 1);
  page->addStretch();

  // Connected only after both rows and the link box exist, because a change in one channel reads
  // the box and refreshes the controls of both.
  connect(SpinButton_VolumeLUp, &QToolButton::clicked, this, [this] { SpinButton_VolumeLUpClick(); });
  connect(SpinButton_VolumeLDown, &QToolButton::clicked, this, [this] { SpinButton_VolumeLDownClick(); });
  connect(SpinButton_VolumeRUp, &QToolButton::clicked, this, [this] { SpinButton_VolumeRUpClick(); });
  connect(SpinButton_VolumeRDown, &QToolButton::clicked, this, [this] { SpinButton_VolumeRDownClick(); });
  connect(TrackBar_VolumeL, &QSlider::valueChanged, this, [this] { TrackBar_VolumeLChange(); });
  connect(TrackBar_VolumeR, &QSlider::valueChanged, this, [this] { TrackBar_VolumeRChange(); });
}

void TForm_VolumeCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomCommandEditor::UpdateControls(sender);
  // The one place where the limits are applied: MoveVolume and EditExit may leave a value outside
  // them and rely on this call. It has to come before the loop, which copies the volumes.
  VolumeL = std::clamp(VolumeL, 0, kVolumeMax);
  VolumeR = std::clamp(VolumeR, 0, kVolumeMax);
  for (auto [edit, bar, volume] : {std::tuple{Edit_VolumeL, TrackBar_VolumeL, VolumeL},
                                   std::tuple{Edit_VolumeR, TrackBar_VolumeR, VolumeR}}) {
    // A field with the focus keeps its text, so typing is not overwritten while a slider or button
    // changes the volume.
    if (!edit->hasFocus()) edit->setText(ToQString(VolumeToDBText(volume)));
    // Without the block, setValue would call the change handler, which leads through MoveVolume
    // back into this method.
    const QSignalBlocker block(bar);
    bar->setValue(volume);
  }
}

// Takes over a typed level for one channel; the other stays as it is even when the link box is
// checked. The field has lost the focus by then, so UpdateControls rewrites its text in the usual
// form.
void TForm_VolumeCommandEditor::EditExit(bool left) {
  int32_t volume = 0;  // no number reads as silence
  if (!ParseDBText((left ? Edit_VolumeL : Edit_VolumeR)->text().toStdString(), volume)) volume = 0;
  (left ? VolumeL : VolumeR) = volume;
  UpdateControls(left ? Edit_VolumeL : Edit_VolumeR);
}

void TForm_VolumeCommandEditor::Edit_VolumeLExit() { EditExit(true); }
void TForm_VolumeCommandEditor::Edit_VolumeRExit() { EditExit(false); }

// Adds the same step to both channels when they are linked, which keeps their difference: from 100
// and 60, a step of 20 gives 120 and 80. At a limit the difference shrinks: 10 and 5 moved by -8
// become 2 and 0.
void TForm_VolumeCommandEditor::MoveVolume(bool left, int32_t delta) {
  if (Loading) return;
  (left ? VolumeL : VolumeR) += delta;
  if (CheckBox_VolumeLR->isChecked()) (left ? VolumeR : VolumeL) += delta;
  UpdateControls(left ? TrackBar_VolumeL : TrackBar_VolumeR);
}

// The slider has already moved while VolumeL still holds the old value, so the difference is the
// step. This works because UpdateControls keeps slider and volume equal.
void TForm_VolumeCommandEditor::TrackBar_VolumeLChange() { MoveVolume(true, TrackBar_VolumeL->value() - VolumeL); }
void TForm_VolumeCommandEditor::TrackBar_VolumeRChange() { MoveVolume(false, TrackBar_VolumeR->value() - VolumeR); }

bool TForm_VolumeCommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == Edit_VolumeL) Edit_VolumeLExit();
    if (watched == Edit_VolumeR) Edit_VolumeRExit();
  }
  // The event is also handed to the base and not swallowed here, since the field needs its own
  // FocusOut handling.
  return TForm_CustomCommandEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_WaveVolumeEditor_DLG() {
  // When the startup manager declines, no editor is made and the global pointer stays null.
  if (!StartupManager_InitUnit("WaveVolumeEditor_DLG")) return;
  gVolumeEditor = std::make_unique<TVolumeCommandEditor>();
  VolumeCommandEditor = gVolumeEditor.get();
  RegisterCommandEditor(&TWaveVolumeCommand::ClassDescriptor(), VolumeCommandEditor);
}

void FinalizeUnit_WaveVolumeEditor_DLG() {
  if (IsFirstApplicationInstance()) {
    // Unregistered before the editor is destroyed, so the registration never refers to a freed
    // object.
    UnregisterCommandEditor(&TWaveVolumeCommand::ClassDescriptor());
    VolumeCommandEditor = nullptr;
    gVolumeEditor.reset();
  }
  // Reported in every instance, also where no editor was taken down.
  StartupManager_FinalizeUnit("WaveVolumeEditor_DLG");
}
