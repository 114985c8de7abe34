// The "MOX-NET Adapter" window connected to a box on loopback (its lines listed, the MIDI
// timecode it sent chased), the input editor recording the box, and "Remote-control LPT".
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

#include "UiScreenshots.h"
#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "control/forms/Form_MOX_LAN_Adapter_Manager.h"
#include "control/forms/Form_RemoteControl.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/ParallelPort.h"
#include "project/GlobalMedia_Manager.h"
#include "project/TimecodeChase.h"
#include "tests/support/StillChaseEngine.h"

namespace {

// Brings the adapter window, its input editor and the parallel port remote control into a state
// worth showing. The adapter window talks to a small TCP server in this same process, so waiting
// has to keep the event loop running or the server would never accept the connection. Engine,
// chase, server and manager live in one shared sample that is built on first use. The other two
// windows need no connection: the editor is handed its lines directly, and the remote control gets
// a port that never opens.
void WaitForLANSample(const std::function<bool()>& done, int ms = 3000) {
  // The condition is tested before any events are processed, so one that already holds returns at
  // once. Running out of time is not reported, and callers simply go on.
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}


// A box on loopback that greets and sends the lines it is given; lives until the tool ends.
struct TLANSampleBox {
  QTcpServer server;
  QTcpSocket* peer = nullptr;
  TLANSampleBox() {
    // Port 0 lets the system choose a free port, which TLANSample reads back through serverPort().
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
      // Null until the first connection is accepted; a later connection replaces the earlier one.
      peer = server.nextPendingConnection();
      peer->write("8Pin-Input-Server to Meridon-Client\n");
    });
  }
  // Lines sent before a connection exists are dropped. The flush pushes the data out now instead
  // of at the next turn of the event loop.
  void Send(const char* lines) {
    if (peer) peer->write(lines), peer->flush();
  }
};

// The engine is declared before the chase, which takes a reference to it, and the server is
// already listening when the constructor body asks for its port.
struct TLANSample {
  TStillChaseEngine engine;
  TTimecodeChase chase{engine};
  TLANSampleBox box;
  TKEL_RemoteCommands_Manager* commands = new TKEL_RemoteCommands_Manager();
  TKEL_LAN_Adapter_Manager* manager = new TKEL_LAN_Adapter_Manager();
  TLANSample() {
    manager->SetRemoteCommands(commands);
    manager->SetEngine(&engine, &chase);
    manager->Start();
    LANAdapterManager = manager;
    TKEL_LAN_Adapter_Device* device = manager->GetDevice(0);
    // The loopback box before "Active": nothing goes to the factory address.
    device->SetHost("127.0.0.1");
    device->SetPort(std::to_string(box.server.serverPort()));
    device->SetEnableTimecodeReading(true);
    device->SetActive(true);
    // Both ends are awaited, because the device may report a connection before the server has
    // accepted it, and Send needs the accepted socket.
    WaitForLANSample([&] { return device->IsConnected() && box.peer; });
  }
};

TLANSample& LANSample() {
  // Created on the first call and never deleted, so later windows share the same connection and
  // nothing is torn down at exit.
  static auto* sample = new TLANSample();
  return *sample;
}

class TSampleLANAdapterWindow : public TFormMOX_LAN_Adapter_Manager {
 public:
  TSampleLANAdapterWindow() {
    // The box's lines are handled only while the program runs.
    const bool closing = ProgramClosing.load();
    // Cleared for the time of the constructor and put back at its end, so the tool's own state is
    // unchanged afterwards.
    ProgramClosing = false;
    TLANSample& sample = LANSample();
    resize(460, 820);
    IdleUpdate(nullptr, 1000);
    sample.box.Send("DMX512:ScanChannel=12\nHello from the box\nHello from the box\n");
    for (int i = 0; i < 5; ++i) {
      // The times run from 20 * 400,000 = 8,000,000 to 24 * 400,000 = 9,600,000 in equal steps.
      const std::string line = "MIDI:mtc=" + TGlobalMediaManager::TimeToStrFormat(1, (20 + i) * 400'000LL) + "\n";
      sample.box.Send(line.c_str());
      // The condition is never true, so this is a plain pause of 40 ms in which events are still
      // handled.
      WaitForLANSample([] { return false; }, 40);
    }
    WaitForLANSample([&] { return sample.chase.TimecodeCount >= 5; });
    show();
    IdleUpdate(nullptr, 2000);
    ProgramClosing = closing;
  }
};

class TSampleInputEditor : public TForm_LAN_Adapter_InputEditor_Dialog {
 public:
  TSampleInputEditor() {
    resize(360, 220);
    // Recording is switched on before the two lines are passed in, and no box is involved.
    CheckBox_Record->click();
    RecordLine("Digital_Input_Port1=1\n");
    RecordLine("Digital_Input_Port4=1\n");
    show();
  }
};

// Start always fails and reads give no value, so the window behaves the same on machines with and
// without a parallel port.
struct TLANSampleNoPort : IParallelPortIO {
  bool Start(uint16_t) override { return false; }
  void Stop() override {}
  bool Running() const override { return false; }
  std::optional<uint8_t> ReadPort(uint16_t) override { return std::nullopt; }
  bool WritePort(uint16_t, uint8_t) override { return false; }
};

class TSampleRemoteControl : public TFormRemoteControl {
 public:
  // The base constructor receives both objects before ordinary members of this class would exist,
  // which is why they are static.
  TSampleRemoteControl() : TFormRemoteControl(port_, transport_) {
    const bool closing = ProgramClosing.load();
    ProgramClosing = false;
    show();
    SpeedButton_ON->click();
    ComboBox_SelectLPT->setCurrentIndex(2);
    IdleUpdate(nullptr, 1000);
    ProgramClosing = closing;
  }

 private:
  // No port here: the window shows "Error..." while on.
  inline static TLANSampleNoPort port_;
  inline static TProgramRemoteControlTransport transport_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleLANAdapterWindow() { return std::make_unique<TSampleLANAdapterWindow>(); }
std::unique_ptr<QWidget> MakeSampleLANAdapterInputEditor() { return std::make_unique<TSampleInputEditor>(); }
std::unique_ptr<QWidget> MakeSampleRemoteControlLPT() { return std::make_unique<TSampleRemoteControl>(); }
