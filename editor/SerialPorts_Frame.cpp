/*
 * Maps COM numbers to serial device paths, one grid row for each number, and can try a device by
 * opening it. Load rescans the devices and then puts the stored paths into the combos; Store
 * writes the trimmed texts back. The rows are reached through three parallel arrays whose index is
 * the COM number minus one. A test result belongs to the text it was made with and is cleared when
 * that text changes.
 */
#include "editor/SerialPorts_Frame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "foundation/Globale_Definitionen.h"
#include "platform/SerialPort.h"

namespace {

constexpr const char* kSection = "SerialPorts";

std::string Key(int number) { return "COM" + std::to_string(number); }

}  // namespace

TFrame_SerialPorts::TFrame_SerialPorts(QWidget* parent) : QWidget(parent) {
  setObjectName("Frame_SerialPorts");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  Label_Devices = new QLabel(this);
  Label_Devices->setObjectName("Label_Devices");
  Label_Devices->setWordWrap(true);
  outer->addWidget(Label_Devices);
  auto* grid = new QGridLayout;
  outer->addLayout(grid);
  grid->addWidget(new QLabel("Port", this), 0, 0);
  grid->addWidget(new QLabel("Serial device of this machine (empty: not mapped)", this), 0, 1);
  for (int i = 0; i < kCOMCount; ++i) {
    const int number = i + 1;
    const QString n = QString::number(number);
    auto* label = new QLabel("COM" + n, this);
    auto* combo = new QComboBox(this);
    combo->setObjectName("ComboBox_COM" + n);
    combo->setEditable(true);
    // Pressing Enter on a typed path does not add it to the list, which stays the scanned devices.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(28);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* test = new QPushButton("Test", this);
    test->setObjectName("Button_TestCOM" + n);
    test->setToolTip("Open the device to see whether it can be used");
    auto* result = new QLabel(this);
    result->setObjectName("Label_TestCOM" + n);
    result->setMinimumWidth(160);
    grid->addWidget(label, number, 0);
    grid->addWidget(combo, number, 1);
    grid->addWidget(test, number, 2);
    grid->addWidget(result, number, 3);
    ComboBox_COM[size_t(i)] = combo;
    Button_Test[size_t(i)] = test;
    Label_Test[size_t(i)] = result;
    connect(test, &QPushButton::clicked, this, [this, number] { TestPort(number); });
    // Without this an old outcome would stand beside a path it was not made with.
    connect(combo, &QComboBox::currentTextChanged, result, [result] { result->clear(); });
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  Button_Rescan = new QPushButton("Rescan devices", this);
  Button_Rescan->setObjectName("Button_Rescan");
  connect(Button_Rescan, &QPushButton::clicked, this, [this] { Rescan(); });
  auto* row = new QHBoxLayout;
  row->addWidget(Button_Rescan);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
}

void TFrame_SerialPorts::Rescan() {
  const std::vector<std::string> devices = ListDevices ? ListDevices() : platform::ListSerialDeviceChoices();
  Label_Devices->setText(devices.empty() ? QString("No serial device found on this machine (/dev/ttyS*, /dev/ttyUSB*, "
                                                   "/dev/ttyACM*, /dev/serial/by-id/*); a device may still be typed.")
                                         : QString("Serial devices found: %1").arg(devices.size()));
  for (QComboBox* combo : ComboBox_COM) {
    const QString text = combo->currentText();
    // Refilling the list changes the combo's text for a moment. With its signals blocked, the
    // connection made in the constructor does not clear the test result, and the typed text is put
    // back below.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItem(QString());
    for (const std::string& d : devices) combo->addItem(QString::fromStdString(d));
    combo->setEditText(text);
  }
}

void TFrame_SerialPorts::Load() {
  Rescan();
  for (int i = 0; i < kCOMCount; ++i) {
    ComboBox_COM[size_t(i)]->setEditText(QString::fromStdString(ReadGlobalString(kSection, Key(i + 1), "")));
    // Cleared explicitly, because a text that is equal to the one already shown emits no change
    // signal.
    Label_Test[size_t(i)]->clear();
  }
}

bool TFrame_SerialPorts::Store() const {
  bool changed = false;
  // Lives until the method returns, so it spans the writes of the whole loop.
  const TGlobalSettingsBatch batch;
  for (int i = 0; i < kCOMCount; ++i) {
    const std::string path = ComboBox_COM[size_t(i)]->currentText().trimmed().toStdString();
    // Compared before the write, which would otherwise make both sides equal. The text is trimmed
    // first, so blanks around an unchanged path do not count as a change.
    if (ReadGlobalString(kSection, Key(i + 1), "") != path) changed = true;
    WriteGlobalString(kSection, Key(i + 1), path);
  }
  return changed;
}

void TFrame_SerialPorts::TestPort(int number) {
  if (number < 1 || number > kCOMCount) return;
  const size_t i = size_t(number - 1);
  // Takes the text now in the combo, trimmed as in Store, so a path can be tried before it is
  // stored.
  const std::string path = ComboBox_COM[i]->currentText().trimmed().toStdString();
  QLabel* result = Label_Test[i];
  if (path.empty()) {
    result->setText("COM" + QString::number(number) + " is not mapped");
    return;
  }
  platform::TSerialPort port;
  // The result is 0 on success and otherwise an error number that strerror can turn into text. On
  // success the port is closed at once, so the test does not keep the device occupied.
  const int error = port.Open(path);
  if (error == 0) {
    port.Close();
    result->setText("OK: opened");
  } else {
    result->setText("Could not open: " + QString::fromLocal8Bit(std::strerror(error)));
  }
  result->setToolTip(QString::fromStdString(path));
}
