// The MOX-NET Server window with two clients connected from loopback addresses.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>
#include <unistd.h>

#include "UiScreenshots.h"
#include "network/forms/Form_MOX_LAN_Server.h"
#include "network/moxnet/MOX_LAN_Protocol.h"

namespace {

// Shows the server window with two clients, which are plain sockets in the same process. The
// form's constructor sets addresses and port before enabling the server, connects the sockets, and
// for 1.5 s lets events run, answers each socket's authentification requests and advances the
// form's own tick. The host supplies fixed values.
struct TSampleHost : IMoxNetServerHost {
  uint8_t TransportState() override { return 3; }
  int64_t ShowPosition() override { return 123450000; }
  double PlaybackRate() override { return 1.0; }
  std::string OpenProjectFile() override { return ""; }
  std::string FindFile(const std::string&) override { return ""; }
};

// Tries pairs until both ports can be opened; id 1000 starts at 53000 and 53001. The two probes
// close on return, which leaves the ports for the server.
uint16_t FreePortPair() {
  for (uint16_t base = uint16_t(40000 + (::getpid() * 13) % 20000);; base = uint16_t(base + 2)) {
    QTcpServer a, b;
    if (a.listen(QHostAddress::LocalHost, base) && b.listen(QHostAddress::LocalHost, uint16_t(base + 1))) return base;
  }
}

class TSampleMOXNETServer : public TForm_MOX_NETServer {
 public:
  TSampleMOXNETServer() : TForm_MOX_NETServer(host_, [this] { return tick_; }) {
    resize(1180, 330);
    IdleUpdate(nullptr, tick_);
    Server().SetHostFieldForTests("SHOW-SERVER");
    Server().ControlServer().SetBindAddress("127.0.0.1");
    Server().TransferServer().SetBindAddress("127.0.0.1");
    const uint16_t port = FreePortPair();
    Server().SetPortText(std::to_string(port));
    Server().SetServerEnabled(true);
    const char* names[] = {"STAGE-LEFT", "STAGE-RIGHT"};
    for (int i = 0; i < 2; ++i) {
      peers_[i].bind(QHostAddress(QString("127.0.0.%1").arg(i + 2)), 0);
      peers_[i].connectToHost(QHostAddress::LocalHost, port);
      peers_[i].setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    QElapsedTimer timer;
    timer.start();
    size_t answered[2] = {0, 0};
    while (timer.elapsed() < 1500) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      for (int i = 0; i < 2; ++i) {
        received_[i] += peers_[i].readAll().toStdString();
        // Counts over everything received so far, so a request split between two reads is still
        // found. Several new requests in one pass get one set of answers.
        const size_t requests = Count(received_[i], "^RequestAuthentification");
        if (requests > answered[i]) {
          answered[i] = requests;
          Write(i, moxnet::MakeMessage("^SendClientName=", names[i]));
          Write(i, moxnet::MakeMessage("^DeliverAuthentification:", TMOXLANServer::BuildIdentification("")));
          Write(i, moxnet::MakeMessage("^SendClientStatusInfos=", "Playing 00:00:12.345 (In sync.)"));
        }
      }
      tick_ += 100;
      IdleUpdate(nullptr, tick_);
    }
    show();
    IdleUpdate(nullptr, tick_);
  }

 private:
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  void Write(int i, const std::string& bytes) { peers_[i].write(bytes.data(), qint64(bytes.size())); }

  TSampleHost host_;
  uint32_t tick_ = 100000;
  QTcpSocket peers_[2];
  std::string received_[2];
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleMOXNETServer() { return std::make_unique<TSampleMOXNETServer>(); }
