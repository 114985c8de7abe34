/*
 * Shows the system's wave devices in a list together with what the selected one supports, and lets
 * the user pick one for playback or recording. One base form serves both directions; its kind
 * decides which platform functions are asked and whether the support group exists. FormShow fills
 * the list, and each selection goes at once into the caller's device number and refreshes the
 * facts. List index and device number differ by one, because the first item is the wave mapper
 * with number -1.
 */
#include "audio/forms/WaveTreiber_DLG.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "audio/forms/FixedDialog.h"
#include "editor/SelectTrackName_DLG.h"
#include "foundation/Global_StartupManager.h"

// The choosers live from unit start to unit end and may be null outside that time, so users have
// to test them.
std::unique_ptr<TWaveOutTreiberDialog> WaveOutTreiberDialog;
std::unique_ptr<TWaveInTreiberDialog> WaveInTreiberDialog;

namespace {

// The array references fix both lengths at six, so the loop over the boxes cannot run past the
// texts.
QGroupBox* MakeCheckGroup(QWidget* parent, const char* name, const char* title, const char* const (&texts)[6],
                          std::array<QCheckBox*, 6>& boxes, int columns) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(name);
  auto* grid = new QGridLayout(group);
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i] = new QCheckBox(texts[i], group);
    // Shows what the device takes; nothing to change.
    boxes[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Together with the mouse setting this shuts out clicks and keys without greying the box, so
    // the check marks stay easy to read.
    boxes[i]->setFocusPolicy(Qt::NoFocus);
    // Filled row by row: with two columns, box 3 lands in row 1, column 1.
    grid->addWidget(boxes[i], int(i) / columns, int(i) % columns);
  }
  return group;
}

}  // namespace

// deviceNumber is the caller's variable, changed while the dialog is open; it has to outlive the
// form.
TForm_WaveTreiberDialog::TForm_WaveTreiberDialog(TKind kind, int32_t& deviceNumber, QWidget* parent)
    : TFormMOXDialog(parent), kind_(kind), deviceNumber_(deviceNumber) {
  auto* layout = new QVBoxLayout(this);
  ComboBox_WaveTreiber = new QComboBox(this);
  ComboBox_WaveTreiber->setObjectName("ComboBox_WaveTreiber");
  ComboBox_WaveTreiber->setMinimumWidth(320);
  layout->addWidget(ComboBox_WaveTreiber);
  Label_Version = new QLabel(this);
  Label_Version->setObjectName("Label_Version");
  Label_Manufacturer = new QLabel(this);
  Label_Manufacturer->setObjectName("Label_Manufacturer");
  Label_Product = new QLabel(this);
  Label_Product->setObjectName("Label_Product");
  for (QLabel* l : {Label_Version, Label_Manufacturer, Label_Product}) layout->addWidget(l);
  auto* groups = new QHBoxLayout;
  static const char* const rates[6] = {"11025 Mono", "11025 Stereo", "22050 Mono",
                                       "22050 Stereo", "44100 Mono", "44100 Stereo"};
  GroupBox_SampleRate =
      MakeCheckGroup(this, "GroupBox_SampleRate", "Supported 16bit Samplerates", rates, CheckBox_Formats, 2);
  groups->addWidget(GroupBox_SampleRate);
  // Only playback devices report these abilities. For recording GroupBox_Support stays null, which
  // ShowDeviceInfo tests.
  if (kind_ == TKind::Output) {
    static const char* const support[6] = {"Pitch Control",  "Playback Rate",      "Synchron",
                                           "Volume Control", "L/R Volume Control", "Sample Accurate pos."};
    GroupBox_Support = MakeCheckGroup(this, "GroupBox_Support", "Support", support, CheckBox_Support, 1);
    groups->addWidget(GroupBox_Support);
  }
  layout->addLayout(groups);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_OK = new QPushButton("OK", this);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  buttons->addWidget(Button_OK);
  layout->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(ComboBox_WaveTreiber, &QComboBox::currentIndexChanged, this, [this](int i) { SelectionChanged(i); });
}

uint32_t TForm_WaveTreiberDialog::DeviceCount() const {
  return kind_ == TKind::Output ? platform::WaveOutGetNumDevs() : platform::WaveInGetNumDevs();
}

bool TForm_WaveTreiberDialog::DeviceCaps(uint32_t device, platform::TWaveCaps& caps) const {
  const uint32_t r =
      kind_ == TKind::Output ? platform::WaveOutGetDevCaps(device, caps) : platform::WaveInGetDevCaps(device, caps);
  return r == platform::MMSYSERR_NOERROR;
}

void TForm_WaveTreiberDialog::showEvent(QShowEvent* event) {
  FormShow();
  TFormMOXDialog::showEvent(event);
}

void TForm_WaveTreiberDialog::keyPressEvent(QKeyEvent* event) {
  // Plain Escape counts as OK, because the selection is already in the caller's number and there
  // is no cancel to undo it. The dialog thus ends with mrOk and the caller takes the number over.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Button_OK->click();
    return;
  }
  TFormMOXDialog::keyPressEvent(event);
}

void TForm_WaveTreiberDialog::FormShow() {
  // Qt selects the first item by itself when it is added to an empty list. Without this flag that
  // signal would reach SelectionChanged and overwrite the device number with -1 before it is used
  // below.
  filling_ = true;
  ComboBox_WaveTreiber->clear();
  platform::TWaveCaps caps;
  DeviceCaps(platform::WAVE_MAPPER, caps);
  ComboBox_WaveTreiber->addItem(QString::fromStdString("-1  " + caps.ProductName));
  const uint32_t count = DeviceCount();
  for (uint32_t n = 0; n < count; ++n) {
    platform::TWaveCaps c;
    DeviceCaps(n, c);
    ComboBox_WaveTreiber->addItem(QString::fromStdString(std::to_string(n) + "  " + c.ProductName));
  }
  // Beyond the devices no item is selected; the number stays as it is.
  const int index = deviceNumber_ + 1;
  // Number 2 belongs to index 3. With only two devices the list has indexes 0 to 2, so nothing is
  // selected.
  ComboBox_WaveTreiber->setCurrentIndex(index >= 0 && index < ComboBox_WaveTreiber->count() ? index : -1);
  filling_ = false;
  // Called by hand, as the selection signal was ignored during filling.
  ShowDeviceInfo();
}

void TForm_WaveTreiberDialog::SelectionChanged(int index) {
  // An index of -1 means no selection and must not become device number -2.
  if (filling_ || index < 0) return;
  deviceNumber_ = index - 1;
  ShowDeviceInfo();
}

void TForm_WaveTreiberDialog::ShowDeviceInfo() {
  platform::TWaveCaps caps;
  // The cast keeps the comparison signed; against an unsigned count, -1 would turn into 4294967295
  // and the wave mapper would count as unknown. The range is tested first, so the device is asked
  // only for a number that can exist.
  const bool known = deviceNumber_ < int64_t(DeviceCount()) && deviceNumber_ >= -1 &&
                     DeviceCaps(uint32_t(deviceNumber_), caps);
  if (!known) {
    Label_Version->setText("WAVE-Device will be selected");
    Label_Manufacturer->setText("by WAVE_MAPPER");
    Label_Product->setText("(properties unknown)");
    // Emptied so that the loops below clear every box, whatever a failed query left behind.
    caps = {};
  } else {
    // The high byte is the major and the low byte the minor number: 0x0501 shows as 5.1.
    Label_Version->setText(QString::asprintf("Version: %d.%d", int((caps.DriverVersion >> 8) & 0xFF),
                                             int(caps.DriverVersion & 0xFF)));
    Label_Manufacturer->setText(QString::asprintf("Manufacturer: %d", int(caps.Mid)));
    Label_Product->setText(QString::asprintf("Product: %d", int(caps.Pid)));
  }
  // Boxes and flags are matched by index alone, so the order of FormatFlags must follow the
  // captions in the constructor. The same holds for SupportFlags below.
  for (size_t i = 0; i < FormatFlags.size(); ++i) CheckBox_Formats[i]->setChecked(caps.Formats & FormatFlags[i]);
  if (GroupBox_Support) {
    for (size_t i = 0; i < SupportFlags.size(); ++i) CheckBox_Support[i]->setChecked(caps.Support & SupportFlags[i]);
  }
}

TForm_WaveOutTreiberDialog::TForm_WaveOutTreiberDialog(int32_t& deviceNumber, QWidget* parent)
    : TForm_WaveTreiberDialog(TKind::Output, deviceNumber, parent) {
  setObjectName("Form_WaveOutTreiberDialog");
  setWindowTitle("WaveOUT-Devices");
  ApplyDialogTransparency(this);
  PlaceFixedDialogCentred(*this);
}

TForm_WaveInTreiberDialog::TForm_WaveInTreiberDialog(int32_t& deviceNumber, QWidget* parent)
    : TForm_WaveTreiberDialog(TKind::Input, deviceNumber, parent) {
  setObjectName("Form_WaveInTreiberDialog");
  setWindowTitle("WaveIN-Devices");
  PlaceFixedDialogCentred(*this);
}

// The form lives only for this call, while DeviceNumber keeps the choice for the caller to read
// afterwards.
bool TWaveOutTreiberDialog::Execute() {
  TForm_WaveOutTreiberDialog form(DeviceNumber);
  return form.ShowModal() == mrOk;
}

bool TWaveInTreiberDialog::Execute() {
  TForm_WaveInTreiberDialog form(DeviceNumber);
  return form.ShowModal() == mrOk;
}

void InitUnit_WaveOutTreiber_DLG() {
  StartupManager_InitUnit("WaveOutTreiber_DLG");
  // Other instances still report the unit start but get no chooser; the "Select" button then does
  // nothing.
  if (IsFirstApplicationInstance()) WaveOutTreiberDialog = std::make_unique<TWaveOutTreiberDialog>();
}

void FinalizeUnit_WaveOutTreiber_DLG() {
  // Resetting an empty pointer is harmless, so this needs no test for the first instance.
  WaveOutTreiberDialog.reset();
  StartupManager_FinalizeUnit("WaveOutTreiber_DLG");
}

void InitUnit_WaveInTreiber_DLG() {
  StartupManager_InitUnit("WaveInTreiber_DLG");
  if (IsFirstApplicationInstance()) WaveInTreiberDialog = std::make_unique<TWaveInTreiberDialog>();
}

void FinalizeUnit_WaveInTreiber_DLG() {
  WaveInTreiberDialog.reset();
  StartupManager_FinalizeUnit("WaveInTreiber_DLG");
}
