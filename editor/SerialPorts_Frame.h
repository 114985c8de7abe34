#pragma once
// The serial-ports page of the global settings: each COM number the buses use mapped to a
// serial device of this machine (settings "SerialPorts", key "COM" + n), with a test that
// opens the device.
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

class TFrame_SerialPorts : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCOMCount = 10;

  explicit TFrame_SerialPorts(QWidget* parent = nullptr);

  // The mapping from the settings; every list offers the machine's devices.
  void Load();
  // Writes every mapping; true when one of them changed.
  bool Store() const;
  // Opens the device mapped to COM number (1..kCOMCount) and closes it again; the row's
  // label tells the outcome.
  void TestPort(int number);
  // Lists the machine's devices again, the typed texts kept.
  void Rescan();

  // The machine's serial devices (the platform's list unless set).
  std::function<std::vector<std::string>()> ListDevices;

  std::array<QComboBox*, kCOMCount> ComboBox_COM{};
  std::array<QPushButton*, kCOMCount> Button_Test{};
  std::array<QLabel*, kCOMCount> Label_Test{};
  QPushButton* Button_Rescan = nullptr;
  QLabel* Label_Devices = nullptr;
};
