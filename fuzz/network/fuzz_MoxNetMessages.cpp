// Feeds arbitrary bytes to the MOX-NET client as its server would send them, on loopback:
// a run of reads (each first byte gives the length and, in its low bit, the connection:
// the command messages or the transfer data of announced downloads), with the client's
// tick between them. Inline files and downloads may write only into the client's download
// folder (and the undo folder it is given); the power-off and the clock stay off. After a
// leading 'S' the same runs go to the message handlers of the server's client entry. No
// crash, no hang, nothing kept past the caps.
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "fuzz/FileWriteGuard.h"
#include "fuzz/FuzzInput.h"
#include "network/moxnet/MOX_LAN_Client.h"
#include "network/moxnet/MOX_LAN_Protocol.h"
#include "network/moxnet/MOX_LAN_Server.h"

namespace {

namespace fs = std::filesystem;

uint32_t gNow = 1000;
uint32_t Clock() { return gNow; }

const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path f = ScratchFolder("fuzz-moxnet");
    fs::create_directories(f / "show");
    std::ofstream(f / "show" / "Intro.MOX_Project_ORVEL", std::ios::binary) << "[MOX Meridon 2 Multitrack Project]\r\n";
    return f;
  }();
  return folder;
}

struct TClientProgram : IMoxNetClientHost {
  uint8_t state = 1;
  int64_t position = 0;
  double rate = 1.0;
  std::string project;
  uint8_t TransportState() override { return state; }
  int64_t ShowPosition() override { return position; }
  double PlaybackRate() override { return rate; }
  void SetTransportState(uint8_t s) override { state = s; }
  void SetPosition(int64_t p) override { position = p; }
  void SetPlaybackRate(double r) override { rate = r; }
  std::string OpenProjectFile() override { return project; }
  std::string UndoFolder() override { return (Folder() / "undo").string(); }
  bool OpenDownloadedProject(const std::string& file, bool& rebase) override {
    rebase = false;
    project = file;
    return true;
  }
  void CloseProjectIfOpen(const std::string& file) override {
    if (file == project) project.clear();
  }
  // Both are off in the client's settings: the server may ask, never reach them.
  void ExecuteCommandString(const std::string& text) override {
    std::fprintf(stderr, "fuzz: the server ran \"%s\"\n", text.c_str());
    __builtin_trap();
  }
  bool SetSystemClock(std::time_t) override {
    std::fprintf(stderr, "fuzz: the server set the clock\n");
    __builtin_trap();
  }
  bool ApplyHeadConfig(const std::string&) override { return true; }
};

struct TServerProgram : IMoxNetServerHost {
  uint8_t TransportState() override { return 1; }
  int64_t ShowPosition() override { return 0; }
  double PlaybackRate() override { return 1.0; }
  std::string OpenProjectFile() override { return (Folder() / "show" / "Intro.MOX_Project_ORVEL").string(); }
  std::string FindFile(const std::string& name) override {
    std::error_code ec;
    const fs::path local = Folder() / "show" / fs::path(name).filename();
    return fs::is_regular_file(local, ec) ? local.string() : std::string();
  }
};

void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The scripted server's two listening ports and its side of each connection.
struct TPeer {
  QTcpServer control, transfer;
  QTcpSocket* c = nullptr;
  QTcpSocket* t = nullptr;
  uint16_t port = 0;
  TPeer() {
    for (uint16_t p = uint16_t(30000 + (::getpid() * 11) % 20000); !port; p = uint16_t(p + 2)) {
      if (control.listen(QHostAddress::LocalHost, p) && transfer.listen(QHostAddress::LocalHost, uint16_t(p + 1)))
        port = p;
      else
        control.close(), transfer.close();
    }
  }
  void Drop() {
    for (QTcpSocket* s : {c, t})
      if (s) s->abort(), delete s;
    c = t = nullptr;
  }
  void Poll() {
    if (!c && control.hasPendingConnections()) c = control.nextPendingConnection();
    if (!t && transfer.hasPendingConnections()) t = transfer.nextPendingConnection();
    for (QTcpSocket* s : {c, t})
      if (s) s->readAll();
  }
};

// A new client, connected and accepted, for each input: nothing carries over.
std::unique_ptr<TMOXLANClient> AcceptedClient(TClientProgram& program, TPeer& peer) {
  auto client = std::make_unique<TMOXLANClient>(program, &Clock);
  // A blocking download waits on the master tick: each wait moves it on by 5 s, so
  // a download the input never completes gives up after its time-outs, not never.
  client->Wait = [self = client.get(), &peer](uint32_t) {
    gNow += 5000;
    QCoreApplication::processEvents();
    peer.Poll();
    self->Tick(gNow);
  };
  TMoxNetClientSettings settings;
  settings.Enabled = true;
  settings.Host = "127.0.0.1";
  settings.Port = std::to_string(peer.port);
  settings.ClientName = "A";
  client->ApplySettings(settings);
  for (int i = 0; i < 200 && !(client->CommandSocket().Connected() && client->TransferSocket().Connected()); ++i) {
    Pump();
    peer.Poll();
    gNow += 10;
    client->Tick(gNow);
  }
  client->DispatchServerMessages("^RequestClientName^RequestAuthentification");
  client->DispatchServerMessages(moxnet::MakeMessage("^Authentification:", std::string("497;") + moxnet::kBuildMarker));
  return client;
}

template <class F>
void Reads(const uint8_t* data, size_t size, F&& read) {
  for (size_t i = 0; i < size;) {
    const uint8_t head = data[i++];
    const size_t length = std::min<size_t>(size - i, size_t(head >> 1) * 3 + 1);
    read(head & 1, std::string(reinterpret_cast<const char*>(data) + i, length));
    i += length;
  }
}

void Client(const uint8_t* data, size_t size) {
  static TPeer peer;
  TClientProgram program;
  peer.Drop();
  std::unique_ptr<TMOXLANClient> client = AcceptedClient(program, peer);
  if (!client->IsConnectedAndAccepted()) return;  // the loopback connection did not come up
  Reads(data, size, [&](bool transfer, const std::string& bytes) {
    if (transfer)
      client->TransferDataReceived(bytes);
    else
      client->DispatchServerMessages(bytes);
    gNow += 100;
    client->Tick(gNow);
    peer.Poll();
  });
  client.reset();
  peer.Drop();
  Pump();
}

void Server(const uint8_t* data, size_t size) {
  TServerProgram program;
  TMOXLANServer server(program, &Clock);
  server.LoadSettings();  // not enabled: nothing listens
  server.AddClient();
  TMOXLANServerClientsListItem* entry = server.List()->Items(0);
  if (!entry) __builtin_trap();
  Reads(data, size, [&](bool, const std::string& bytes) {
    server.ParseClientMessages(*entry, bytes);
    if (entry->ReceiveText.size() > TMOXLANServer::MaxReceiveText) __builtin_trap();
    gNow += 100;
    server.ServerTick(gNow);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  SetLogLineSink([](const std::string&, bool) {});
  ConfigurationPath = Folder();
  SetClientProjectsPath(Folder() / "MOX-NET Projects");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzguard::TArmed guard({Folder().string()});
  if (size > 0 && data[0] == 'S')
    Server(data + 1, size - 1);
  else
    Client(data, size);
  return 0;
}
