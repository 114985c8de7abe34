// The serial-ports page of the global settings as the operator uses it: a COM number mapped
// to a device chosen from the list or typed, "Test" opening the device, OK writing the
// mapping that the buses open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "devices/RS232_Manager.h"
#include "editor/SerialPorts_Frame.h"
#include "foundation/Globale_Definitionen.h"
#include "support/GlobalSettingsDialogTest.h"

namespace {

// A pseudo-terminal: its far side stands for a serial device.
class TPseudoTerminal {
 public:
  TPseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) path_ = ::ptsname(master_);
  }
  ~TPseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

void Key(QWidget* w, Qt::Key key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

void Type(QComboBox* combo, const QString& text) {
  combo->setFocus();
  QLineEdit* edit = combo->lineEdit();
  edit->selectAll();
  for (const QChar c : text) Key(edit, Qt::Key_unknown, QString(c));
}

class SerialPortsPage : public TGlobalSettingsDialogTest {
 protected:
  void SetUp() override {
    TGlobalSettingsDialogTest::SetUp();
    StartEngine({});
    ASSERT_FALSE(pty_.Path().empty());
  }
  // The dialog opened on the page; `act` gets its frame, then OK (`ok`) or Cancel ends it.
  void OnPage(const std::function<void(TFrame_SerialPorts&)>& act, bool ok) {
    bool reached = false;
    Run("TabSheet_SerialPorts", "", [&](TForm_GlobalSettingsDLG& form) {
      EXPECT_EQ(form.PageControl_GlobalSettings->currentWidget(), form.TabSheet_SerialPorts);
      reached = true;
      act(*form.Frame_SerialPorts);
      (ok ? form.Button_OK : form.Button_CANCEL)->click();
    });
    EXPECT_TRUE(reached);
  }

  TPseudoTerminal pty_;
};

TEST_F(SerialPortsPage, APortChosenOrTypedIsTestedAndKeptOnOK) {
  const std::string missing = env_.Root().string() + "/ttyUSB9";
  OnPage(
      [&](TFrame_SerialPorts& page) {
        page.ListDevices = [&] { return std::vector<std::string>{pty_.Path()}; };
        page.Button_Rescan->click();
        EXPECT_EQ(page.Label_Devices->text(), "Serial devices found: 1");
        // COM1: the listed device, chosen by keys.
        QComboBox* com1 = page.ComboBox_COM[0];
        ASSERT_EQ(com1->count(), 2);
        com1->setFocus();
        Key(com1, Qt::Key_Down);
        EXPECT_EQ(com1->currentText().toStdString(), pty_.Path());
        page.Button_Test[0]->click();
        EXPECT_EQ(page.Label_Test[0]->text(), "OK: opened");
        // COM2: a typed device that is not there.
        Type(page.ComboBox_COM[1], QString::fromStdString(missing));
        EXPECT_EQ(page.ComboBox_COM[1]->currentText().toStdString(), missing);
        page.Button_Test[1]->click();
        EXPECT_EQ(page.Label_Test[1]->text(), "Could not open: No such file or directory");
        page.Button_Test[2]->click();
        EXPECT_EQ(page.Label_Test[2]->text(), "COM3 is not mapped");
      },
      true);
  EXPECT_EQ(ReadGlobalString("SerialPorts", "COM1", "?"), pty_.Path());
  EXPECT_EQ(ReadGlobalString("SerialPorts", "COM2", "?"), missing);
  EXPECT_EQ(ReadGlobalString("SerialPorts", "COM3", "?"), "");
  EXPECT_EQ(TRS232Manager::DevicePathForCOM(1), pty_.Path());

  // Opened again, the page shows the mapping; Cancel keeps it as it was.
  OnPage(
      [&](TFrame_SerialPorts& page) {
        EXPECT_EQ(page.ComboBox_COM[0]->currentText().toStdString(), pty_.Path());
        EXPECT_EQ(page.ComboBox_COM[1]->currentText().toStdString(), missing);
        Type(page.ComboBox_COM[0], "/dev/ttyACM0");
      },
      false);
  EXPECT_EQ(ReadGlobalString("SerialPorts", "COM1", "?"), pty_.Path());
  EXPECT_TRUE(dialogs_.messages.empty());
}

}  // namespace
