#pragma once
// A MOX-NET server on loopback with a fixture project, driven by an injected master tick,
// and scripted clients: QTcpSockets bound to their own 127.0.0.x addresses.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "network/moxnet/MOX_LAN_Protocol.h"
#include "network/moxnet/MOX_LAN_Server.h"
#include "support/LoopbackSupport.h"
#include "support/TempEnvironment.h"

namespace moxtest {

namespace fs = std::filesystem;

// The program around the server: an open project in its folder, the files it uses and one
// presets folder; the search paths find what exists.
struct TFixtureHost : IMoxNetServerHost {
  uint8_t state = 1;
  int64_t position = 0;
  double rate = 1.0;
  std::string project;
  std::string undoFolder;
  std::vector<std::string> used;
  std::vector<std::string> presetFolders;
  std::vector<std::string> headWarps;  // the files preset head 0 uses
  uint8_t TransportState() override { return state; }
  int64_t ShowPosition() override { return position; }
  double PlaybackRate() override { return rate; }
  std::string OpenProjectFile() override { return project; }
  std::string UndoFolder() override { return undoFolder; }
  void AddUsedFiles(std::vector<std::string>& files) override { files.insert(files.end(), used.begin(), used.end()); }
  std::vector<std::string> PresetFolders() override { return presetFolders; }
  // When set, a name not found as it stands is looked for by its file name in the preset
  // folders, as the program's search paths find it.
  bool findByName = false;
  std::string FindFile(const std::string& name) override {
    std::error_code ec;
    if (fs::exists(name, ec)) return name;
    const std::string file = name.substr(name.find_last_of("/\\") + 1);
    for (const std::string& folder : presetFolders)
      if (findByName && fs::exists(fs::path(folder) / file, ec)) return (fs::path(folder) / file).string();
    return {};
  }
  bool NETEditBaseLevel(int32_t (&values)[5]) override {
    for (int i = 0; i < 5; ++i) values[i] = i + 1;
    return true;
  }
  // When set, the heads come from this host (a real preset), else two heads and headWarps.
  IMoxNetServerHost* heads = nullptr;
  std::string HeadConfigPayload(const TMOXLANServerClientsListItem& entry) override {
    return heads ? heads->HeadConfigPayload(entry) : std::string();
  }
  int32_t PresetHeadCount() override { return heads ? heads->PresetHeadCount() : 2; }
  std::vector<std::string> HeadFiles(int32_t presetHead, bool warp) override {
    if (heads) return heads->HeadFiles(presetHead, warp);
    return presetHead == 0 && warp ? headWarps : std::vector<std::string>{};
  }
};

inline void WriteFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Listens on a control port where the system gives one and on the transfer port above it,
// both on loopback; a pair whose upper port is taken is given up for another. Returns the
// control port (0: no pair could be had).
inline uint16_t ListenOnPortPair(QTcpServer& control, QTcpServer& transfer) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!control.listen(QHostAddress::LocalHost, 0)) return 0;
    const uint16_t port = control.serverPort();
    if (port < 65535 && transfer.listen(QHostAddress::LocalHost, uint16_t(port + 1))) return port;
    control.close();
  }
  return 0;
}

// A scripted client: the control and the transfer connection from one loopback address.
struct TFakeClient {
  std::string address;
  QTcpSocket control;
  QTcpSocket transfer;
  std::string received;      // control bytes, all of them
  std::string transferred;   // transfer bytes
  std::vector<size_t> reads; // sizes of the control reads

  // Answers to the name and identification requests; empty: the client stays silent.
  std::string name;
  std::string identification;

  // Every live client, polled by the fixture's drain.
  static std::vector<TFakeClient*>& All() {
    static std::vector<TFakeClient*> all;
    return all;
  }
  ~TFakeClient() { std::erase(All(), this); }
  // Reads what has arrived; the sockets' own notifications are not relied on here.
  void Poll() {
    for (QTcpSocket* s : {&control, &transfer}) {
      int waiting = 0;
      const int fd = int(s->socketDescriptor());
      const bool has = fd >= 0 && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
      if (has) s->waitForReadyRead(100);
    }
  }

  explicit TFakeClient(std::string from) : address(std::move(from)) {
    All().push_back(this);
    QObject::connect(&control, &QIODevice::readyRead, [this] {
      const QByteArray data = control.readAll();
      reads.push_back(size_t(data.size()));
      received.append(data.constData(), size_t(data.size()));
    });
    QObject::connect(&transfer, &QIODevice::readyRead, [this] {
      const QByteArray data = transfer.readAll();
      transferred.append(data.constData(), size_t(data.size()));
    });
  }
  bool Connect(uint16_t port, bool withTransfer = true) {
    control.bind(QHostAddress(QString::fromStdString(address)), 0);
    control.connectToHost(QHostAddress::LocalHost, port);
    if (!control.waitForConnected(5000)) return false;
    control.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!withTransfer) return true;
    transfer.bind(QHostAddress(QString::fromStdString(address)), 0);
    transfer.connectToHost(QHostAddress::LocalHost, uint16_t(port + 1));
    return transfer.waitForConnected(5000);
  }
  void Send(const std::string& bytes) {
    control.write(bytes.data(), qint64(bytes.size()));
  }
  void SendMessage(const std::string& name, const std::string& payload) { Send(moxnet::MakeMessage(name, payload)); }
  // Answers the requests that came since the last call (outside the socket's own events).
  void Answer() {
    const size_t names = CountOf("^RequestClientName");
    const size_t requests = CountOf("^RequestAuthentification");
    if (!name.empty() && names > answeredNames) SendMessage("^SendClientName=", name);
    if (!identification.empty() && requests > answeredRequests) SendMessage("^DeliverAuthentification:", identification);
    answeredNames = names;
    answeredRequests = requests;
  }
  size_t answeredNames = 0;
  size_t answeredRequests = 0;
  bool Has(const std::string& part) const { return received.find(part) != std::string::npos; }
  size_t CountOf(const std::string& part) const {
    size_t n = 0;
    for (size_t at = received.find(part); at != std::string::npos; at = received.find(part, at + 1)) ++n;
    return n;
  }
  bool Disconnected() const { return control.state() == QAbstractSocket::UnconnectedState; }
};

struct TMoxNetServerTest : ::testing::Test {
  TTempEnvironment env;
  TFakeTick tick;
  TFixtureHost host;
  std::unique_ptr<TMOXLANServer> server;
  uint16_t port = 0;
  fs::path show;     // the project's folder
  fs::path presets;  // the presets folder

  void SetUp() override {
    BuildFileTypeTables();
    InitGlobaleDefinitionen();
    show = env.Dir("data") / "Show";
    presets = env.Dir("data") / "Presets";
    host.project = (show / "demo.MOX_Project_ORVEL").string();
    WriteFile(host.project, "[Project]\r\n");
    host.undoFolder = (env.Dir("tmp") / "undo").string();
    fs::create_directories(host.undoFolder);
    host.presetFolders = {presets.string()};
    fs::create_directories(presets);
    const std::string s = TMOXLANServer::SettingsSection;
    WriteGlobalBool(s, "Enabled", true);
    WriteGlobalString(s, "BindAddress", "127.0.0.1");
    NextPortPair();
  }
  // A pair that was free a moment ago, for the settings; the server binds it itself, so
  // Start takes another pair when another process came first.
  void NextPortPair() {
    QTcpServer control, transfer;
    UsePort(ListenOnPortPair(control, transfer));
  }
  // The port the server's settings (and a client fixture's) name.
  virtual void UsePort(uint16_t chosen) {
    port = chosen;
    WriteGlobalString(TMOXLANServer::SettingsSection, "Port", std::to_string(port));
  }
  void TearDown() override {
    server.reset();
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }

  // A defined client (its settings at their defaults unless told).
  void Define(int index, const std::string& name, const std::string& hostText, int heads = 0) {
    const std::string section = "MOX_LAN_SERVER_DefinedClient" + std::to_string(index);
    WriteGlobalString(section, "Name", name);
    WriteGlobalString(section, "Host", hostText);
    WriteGlobalInteger(section, "NumHeads", heads);
    WriteGlobalInteger(TMOXLANServer::SettingsSection, "NumDefinedClients", index + 1);
  }

  void Start() {
    for (int attempt = 0;; ++attempt) {
      server = std::make_unique<TMOXLANServer>(host, tick.Source());
      server->SetHostFieldForTests("server-machine");
      server->ServerTick(tick.Now);
      if (server->ControlServer().Listen() && server->TransferServer().Listen()) return;
      ASSERT_LT(attempt, 20) << "no pair of loopback ports could be listened on";
      server.reset();
      NextPortPair();
    }
  }
  // Lets socket events through until nothing is on its way, then one master-tick step of
  // the server, whose sends are let through in turn.
  void Step(uint32_t ms = 100) {
    Settle();
    tick.Now += ms;
    server->ServerTick(tick.Now);
    Settle();
  }
  void Settle() { DrainUntilSettled([this] { Drain(); }, [this] { return InFlight(); }); }
  // Bytes written and not yet read on the scripted clients' and the server's sockets.
  virtual int64_t InFlight() {
    int64_t bytes = 0;
    for (TFakeClient* c : TFakeClient::All())
      for (QTcpSocket* s : {&c->control, &c->transfer}) bytes += s->bytesToWrite() + UnreadBytes(s->socketDescriptor());
    if (server)
      for (TSimpleTCPServer* side : {&server->ControlServer(), &server->TransferServer()})
        for (int32_t i = 0; i < side->ClientCount(); ++i) {
          TSimpleTCPClient* c = side->Client(i);
          bytes += c->PendingSendBytes() + (c->SocketNumber() == TSimpleTCPClient::NoSocket ? 0 : UnreadBytes(c->SocketNumber()));
        }
    return bytes;
  }
  std::vector<TFakeClient*> clients;
  void Drain() {
    for (int i = 0; i < 5; ++i) {
      for (TFakeClient* c : TFakeClient::All()) c->Poll();
      for (TFakeClient* c : clients) c->Answer();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void StepFor(uint32_t ms, uint32_t step = 100) {
    for (uint32_t t = 0; t < ms; t += step) Step(step);
  }
  // Connects and answers the name and identification requests as a client would.
  void Handshake(TFakeClient& c, const std::string& name, const std::string& identification) {
    c.name = name;
    c.identification = identification;
    clients.push_back(&c);
    const int32_t before = server->ControlServer().ClientCount();
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(WaitFor([&] { return server->ControlServer().ClientCount() > before && TransferCount() > before; }));
    ASSERT_TRUE(WaitForTicks([&] { return c.Has("^RequestClientName") && c.Has("^Authentification:"); })) << c.received;
    // The name is filed at the next refresh.
    StepFor(2100);
  }
  int32_t TransferCount() { return server->TransferServer().ClientCount(); }
  template <typename F>
  bool WaitForTicks(F done, int steps = 100) {
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  TMOXLANServerClientsListItem* EntryFor(const std::string& address) {
    for (int32_t i = 0; i < server->List()->Count(); ++i)
      if (server->List()->Items(i)->Host == address) return server->List()->Items(i);
    return nullptr;
  }
};

}  // namespace moxtest
