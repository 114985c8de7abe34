// The MOX-NET Client window connected to a scripted server on loopback.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "UiScreenshots.h"
#include "foundation/Globale_Definitionen.h"
#include "network/forms/Form_MOX_LAN_Client.h"
#include "network/moxnet/MOX_LAN_Protocol.h"

namespace {

struct TSampleClientHost : IMoxNetClientHost {
  uint8_t TransportState() override { return 3; }
  int64_t ShowPosition() override { return 123450000; }
  double PlaybackRate() override { return 1.0; }
  void SetTransportState(uint8_t) override {}
  void SetPosition(int64_t) override {}
  void SetPlaybackRate(double) override {}
  std::string OpenProjectFile() override { return ""; }
};

class TSampleMOXNETClient : public TForm_MOX_NETClient {
 public:
  TSampleMOXNETClient() : TForm_MOX_NETClient(host_, [this] { return tick_; }) {
    resize(320, 420);
    // A root of its own, not the settings file's.
    ClientProjectsPath = std::filesystem::temp_directory_path() / "MOX-NET Projects";
    uint16_t port = 0;
    // The process id spreads parallel runs over 42000 to 61999: id 1234 starts at 55574 and 55575.
    // If the second port is taken, the first is closed again, as a listening QTcpServer cannot
    // listen anew.
    for (uint16_t base = uint16_t(42000 + (::getpid() * 11) % 20000); port == 0; base = uint16_t(base + 2))
      if (control_.listen(QHostAddress::LocalHost, base) && transfer_.listen(QHostAddress::LocalHost, uint16_t(base + 1)))
        port = base;
      else
        control_.close();
    TMoxNetClientSettings s;
    s.Enabled = true;
    s.Host = "127.0.0.1";
    s.Port = std::to_string(port);
    s.ClientName = "STAGE-LEFT";
    Client().ApplySettings(s);
    QElapsedTimer timer;
    timer.start();
    bool greeted = false;
    while (timer.elapsed() < 1500) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (!peer_ && control_.hasPendingConnections()) peer_ = control_.nextPendingConnection();
      if (!data_ && transfer_.hasPendingConnections()) data_ = transfer_.nextPendingConnection();
      if (peer_ && !greeted) {
        greeted = true;
        Write("^RequestClientName^RequestAuthentification");
      }
      // The answer is repeated, as a server repeats its handshake.
      if (peer_ && tick_ % 2000 == 0)
        Write(moxnet::MakeMessage("^Authentification:", std::string("497;") + moxnet::kBuildMarker));
      // From 100000 in steps of 20, the multiple of 2000 tested above comes up every 100th pass.
      tick_ += 20;
      IdleUpdate(nullptr, tick_);
    }
    Client().ServerToLocalTimeDiff = "Playing, Accuracy: 1ms +-2";
    Client().ClientSyncState = "In sync.";
    show();
    IdleUpdate(nullptr, tick_);
  }

 private:
  // Needs an accepted connection: peer_ is null until then, so callers test it first.
  void Write(const std::string& bytes) { peer_->write(bytes.data(), qint64(bytes.size())); }

  TSampleClientHost host_;
  uint32_t tick_ = 100000;
  QTcpServer control_, transfer_;
  QTcpSocket* peer_ = nullptr;
  QTcpSocket* data_ = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleMOXNETClient() { return std::make_unique<TSampleMOXNETClient>(); }
