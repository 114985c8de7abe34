// The TCP/IP Server and Client windows with lines that arrived from a loopback peer.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

#include "UiScreenshots.h"
#include "control/forms/Form_MOX_TCPIP.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"

namespace {

// Built at the first call and then shared by the server and the client window. The pointer is
// never deleted, so the manager's destructor does not run.
TKEL_RemoteCommands_Manager& SampleManager() {
  // Lives until the tool ends; its settings are not written.
  static auto* manager = new TKEL_RemoteCommands_Manager();
  return *manager;
}

// Runs the event loop while it waits, since the sockets on this thread make progress through it.
// After 3 seconds it gives up without reporting it, so callers carry on either way.
void WaitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class TSampleServer : public TFormMOXTCPIPServer {
 public:
  TSampleServer() : TFormMOXTCPIPServer(&SampleManager()) {
    resize(620, 480);
    Link().Server.SetBindAddress("127.0.0.1");
    // Port 0 lets the system pick a free port. The real number is known once the server listens,
    // so the peer connects after SetServerEnabled.
    Link().Server.SetPort(0);
    Link().SetServerEnabled(true);
    peer_.connectToHost(QHostAddress::LocalHost, Link().Server.ListeningPort());
    WaitUntil([this] { return Link().Server.ClientCount() == 1; });
    // Three lines carrying four commands: the second line holds two, and the wait below expects a
    // count of 3, one for each line.
    peer_.write(".SCREENINFOS_ON\r\n.GOTO_CONTROLCOMMAND_ID=12 .CLEAR_ALL\r\n.UNKNOWN_COMMAND\r\n");
    WaitUntil([this] { return Link().ReceivedCount() == 3; });
    SendData(".ACK");
    show();
    IdleUpdate(nullptr, 1000);
  }

 private:
  QTcpSocket peer_;
};

class TSampleClient : public TFormMOXTCPIPClient {
 public:
  TSampleClient() : TFormMOXTCPIPClient(&SampleManager()) {
    resize(620, 480);
    peer_.listen(QHostAddress::LocalHost, 0);
    Link().Client.SetHost("127.0.0.1");
    Link().Client.SetPort(peer_.serverPort());
    Link().SetClientEnabled(true);
    WaitUntil([this] { return peer_.hasPendingConnections(); });
    // Null if no connection came in time, hence the check before writing. The socket belongs to
    // peer_, which frees it.
    QTcpSocket* s = peer_.nextPendingConnection();
    WaitUntil([this] { return Link().Client.Connected(); });
    if (s) s->write(".CLEAR_LAST\r\n.SPEED_SET=x\r\n");
    WaitUntil([this] { return Link().ReceivedCount() == 2; });
    show();
    IdleUpdate(nullptr, 1000);
  }

 private:
  QTcpServer peer_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleTCPIPServer() { return std::make_unique<TSampleServer>(); }
std::unique_ptr<QWidget> MakeSampleTCPIPClient() { return std::make_unique<TSampleClient>(); }
