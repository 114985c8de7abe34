#pragma once
// A MOX-NET client on loopback with a recording program around it, driven by the same
// injected master tick as the server fixture; its peer is either the real server or a
// scripted one that the test drives byte by byte.
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MoxNetServerFixture.h"
#include "foundation/Globale_Definitionen.h"
#include "network/moxnet/MOX_LAN_Client.h"
#include "network/moxnet/MOX_LAN_Protocol.h"

namespace moxtest {

// The client machine's program: an engine that does what it is told, an open project
// and the hooks that reach the machine itself.
struct TClientProgram : IMoxNetClientHost {
  uint8_t state = 1;
  int64_t position = 0;
  double rate = 1.0;
  std::string project;
  std::string undoFolder;
  std::vector<std::string> commands;
  std::vector<std::string> opened;
  std::vector<std::string> warpsReloaded;
  std::vector<std::time_t> clockSets;
  std::vector<std::pair<int32_t, int32_t>> undoSteps;
  std::vector<double> rates;
  uint8_t TransportState() override { return state; }
  int64_t ShowPosition() override { return position; }
  double PlaybackRate() override { return rate; }
  void SetTransportState(uint8_t s) override { state = s; }
  void SetPosition(int64_t p) override { position = p; }
  void SetPlaybackRate(double r) override {
    rate = r;
    rates.push_back(r);
  }
  bool externalClock = false;
  bool ExternalClockMode() override { return externalClock; }
  void SetExternalClockMode(bool on) override { externalClock = on; }
  std::string OpenProjectFile() override { return project; }
  std::string UndoFolder() override { return undoFolder; }
  bool OpenDownloadedProject(const std::string& file, bool& rebase) override {
    rebase = false;
    opened.push_back(file);
    project = file;
    return true;
  }
  void CloseProjectIfOpen(const std::string& file) override {
    if (file == project) project.clear();
  }
  void ExecuteCommandString(const std::string& text) override { commands.push_back(text); }
  bool SetSystemClock(std::time_t when) override {
    clockSets.push_back(when);
    return true;
  }
  void ReloadWarpFile(const std::string& file) override { warpsReloaded.push_back(file); }
  void GotoUndoStep(int32_t step, int32_t ring) override { undoSteps.emplace_back(step, ring); }
  // The project's commands for the file check: the files of each; each walk step's indexes.
  std::vector<std::vector<std::string>> commandFiles;
  std::vector<std::vector<int32_t>> walks;
  bool walking = false;
  bool BeginCommandWalk() override {
    walks.emplace_back();
    walking = true;
    return !project.empty();
  }
  void EndCommandWalk() override { walking = false; }
  int32_t CommandCount() override { return int32_t(commandFiles.size()); }
  void CommandUsedFiles(int32_t index, std::vector<std::string>& files) override {
    EXPECT_TRUE(walking) << "a command read outside the store's lock";
    walks.back().push_back(index);
    files.insert(files.end(), commandFiles[size_t(index)].begin(), commandFiles[size_t(index)].end());
  }
  // What the search paths find: server name to local file.
  std::map<std::string, std::string> found;
  bool FindFile(std::string& file) override {
    const auto it = found.find(file);
    if (it == found.end()) return false;
    file = it->second;
    return true;
  }
  uint64_t lastSave = 0;
  uint64_t ProjectLastSaveTime() override { return lastSave; }
  std::string ownServer;  // this machine's server, "" when it is off
  bool OwnServerHost(std::string& h) override {
    h = ownServer;
    return !ownServer.empty();
  }
  // The renderer's and the 3D output's calls, as text.
  std::vector<std::string> screen;
  bool freezeShown = false;
  void ActivateFreezeScreen(int32_t t, int32_t f, int32_t m) override {
    screen.push_back("freeze " + std::to_string(t) + " " + std::to_string(f) + " " + std::to_string(m));
  }
  void ReleaseFreezeScreen(int32_t f, int32_t m) override {
    screen.push_back("release " + std::to_string(f) + " " + std::to_string(m));
  }
  bool IsFreezeScreenShown() override { return freezeShown; }
  int32_t FreezeScreenTimeOut() override { return 4000; }
  void ReloadAllObjects() override { screen.push_back("reload"); }
  void SetInfoMode(bool on) override { screen.push_back(std::string("info ") + (on ? "on" : "off")); }
  void ApplyLoopSyncFromMaster(int32_t, int32_t player, int64_t t1, float r, uint8_t flag, int64_t t2,
                               int64_t t3) override {
    screen.push_back("loop " + std::to_string(player) + " " + std::to_string(t1) + " " + std::to_string(r) + " " +
                     std::to_string(int(flag)) + " " + std::to_string(t2) + " " + std::to_string(t3));
  }
  // When set, head configurations go to it (the program's own host); else, with takeHeads,
  // each is recorded and counts as a preset change, as the renderer's multi-head switch
  // does; else they fail.
  IMoxNetClientHost* heads = nullptr;
  bool takeHeads = false;
  std::vector<std::string> headsApplied;
  int32_t presetNumber = 1;
  bool ApplyHeadConfig(const std::string& payload) override {
    if (heads) return heads->ApplyHeadConfig(payload);
    if (!takeHeads) return false;
    headsApplied.push_back(payload);
    ++presetNumber;
    return true;
  }
  int32_t PresetNumber() override { return heads ? heads->PresetNumber() : presetNumber; }
  bool RestoreOwnPreset() override { return heads && heads->RestoreOwnPreset(); }
  bool loading = false;
  bool ProjectLoading() override { return loading; }
  bool outputMinimized = false;
  bool FullscreenOutputMinimized() override { return outputMinimized; }
  void RestoreOutputWindow() override { screen.push_back("restore output"); }
  std::string resolutions;
  std::string FullscreenResolutionsMessage() override { return resolutions; }
  void SelectFullscreenMode(int32_t index) override { screen.push_back("mode " + std::to_string(index)); }
};

// A server the test scripts: one control and one transfer connection.
struct TScriptedServer {
  QTcpServer control, transfer;
  QTcpSocket* c = nullptr;
  QTcpSocket* t = nullptr;
  std::string got;        // control bytes from the client
  std::string acks;       // transfer bytes from the client
  // Back to no connections, for a second round in one test.
  void Reset() {
    for (QTcpSocket* s : {c, t})
      if (s) s->abort();
    delete c;
    delete t;
    c = t = nullptr;
    control.close();
    transfer.close();
    got.clear();
    acks.clear();
  }
  // The control port it listens on, with the transfer port above it (0: none).
  uint16_t Listen() { return ListenOnPortPair(control, transfer); }
  void Poll() {
    if (!c && control.hasPendingConnections()) c = control.nextPendingConnection();
    if (!t && transfer.hasPendingConnections()) t = transfer.nextPendingConnection();
    if (c) {
      const QByteArray d = c->readAll();
      got.append(d.constData(), size_t(d.size()));
    }
    if (t) {
      const QByteArray d = t->readAll();
      acks.append(d.constData(), size_t(d.size()));
    }
  }
  void Send(const std::string& bytes) {
    if (c) c->write(bytes.data(), qint64(bytes.size()));
    if (c) c->flush();
  }
  void SendMessage(const std::string& name, const std::string& payload) { Send(moxnet::MakeMessage(name, payload)); }
  void SendData(const std::string& bytes) {
    if (t) t->write(bytes.data(), qint64(bytes.size()));
    if (t) t->flush();
  }
  bool Has(const std::string& part) const { return got.find(part) != std::string::npos; }
  size_t CountOf(const std::string& part) const {
    size_t n = 0;
    for (size_t at = got.find(part); at != std::string::npos; at = got.find(part, at + 1)) ++n;
    return n;
  }
};

struct TMoxNetClientTest : TMoxNetServerTest {
  TClientProgram program;
  std::unique_ptr<TMOXLANClient> client;
  TScriptedServer scripted;
  fs::path root;
  std::string heartbeat;
  uint32_t lastBeat = 0;

  void SetUp() override {
    TMoxNetServerTest::SetUp();
    ClientProjectsPath.clear();
    root = env.Dir("data") / "MOX-NET Projects";
    const std::string s = TMoxNetClientSettings::Section;
    WriteGlobalBool(s, "Enabled", true);
    WriteGlobalString(s, "Host", "127.0.0.1");
    WriteGlobalString(s, "Port", std::to_string(port));
    WriteGlobalString(s, "ClientName", "A");
  }
  // The client connects where the server of the test listens.
  void UsePort(uint16_t chosen) override {
    TMoxNetServerTest::UsePort(chosen);
    WriteGlobalString(TMoxNetClientSettings::Section, "Port", std::to_string(port));
  }
  // The scripted server listens on a pair of its own, which the client's settings then name.
  void ListenScripted() {
    const uint16_t got = scripted.Listen();
    ASSERT_NE(got, 0) << "no pair of loopback ports could be listened on";
    UsePort(got);
  }
  void TearDown() override {
    client.reset();
    ClientProjectsPath.clear();
    TMoxNetServerTest::TearDown();
  }
  void MakeClient() {
    SetClientProjectsPath(root);
    client = std::make_unique<TMOXLANClient>(program, tick.Source());
    client->Wait = [this](uint32_t ms) { Tick(ms); };
    client->LoadSettings();
  }
  // Socket events, then one master-tick step of the server (when there is one) and the client.
  void Tick(uint32_t ms = 100) {
    DrainUntilSettled([this] { DrainAll(); }, [this] { return InFlight(); });
    tick.Now += ms;
    // The scripted server repeats its answer as the real one repeats the handshake.
    if (!heartbeat.empty() && scripted.c && uint32_t(tick.Now - lastBeat) >= 5000) {
      lastBeat = tick.Now;
      scripted.SendMessage("^Authentification:", heartbeat);
    }
    if (server) server->ServerTick(tick.Now);
    client->Tick(tick.Now);
    DrainUntilSettled([this] { DrainAll(); }, [this] { return InFlight(); });
  }
  // The base's sockets, the scripted server's and the client's.
  int64_t InFlight() override {
    int64_t bytes = TMoxNetServerTest::InFlight();
    for (QTcpSocket* s : {scripted.c, scripted.t})
      if (s) bytes += s->bytesToWrite() + UnreadBytes(s->socketDescriptor());
    if (client)
      for (TSimpleTCPClient* s : {&client->CommandSocket(), &client->TransferSocket()})
        bytes += s->PendingSendBytes() + (s->SocketNumber() == TSimpleTCPClient::NoSocket ? 0 : UnreadBytes(s->SocketNumber()));
    return bytes;
  }
  void DrainAll() {
    for (int i = 0; i < 5; ++i) {
      scripted.Poll();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      scripted.Poll();
    }
  }
  template <typename F>
  bool TickUntil(F done, int steps = 300, uint32_t ms = 100) {
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      Tick(ms);
    }
    return done();
  }
  // The scripted server's side of the handshake.
  void ScriptedHandshake(bool marker = true) {
    ListenScripted();
    MakeClient();
    ASSERT_TRUE(TickUntil([&] { return scripted.c && scripted.t && client->TransferSocket().Connected(); }));
    scripted.Send("^RequestClientName");
    scripted.Send("^RequestAuthentification");
    ASSERT_TRUE(TickUntil([&] { return scripted.Has("^DeliverAuthentification:"); }));
    heartbeat = marker ? std::string("497;") + moxnet::kBuildMarker : "497";
    lastBeat = tick.Now;
    scripted.SendMessage("^Authentification:", heartbeat);
    ASSERT_TRUE(TickUntil([&] { return client->IsConnectedAndAccepted(); }));
  }
};

}  // namespace moxtest
