#include "control/remote/TCPIP_CommandLinks.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "RemoteCommandsTestSupport.h"
#include "control/remote/KEL_RemoteCommand_InputsPreset.h"
#include "support/LoopbackSupport.h"

namespace {

bool AnyLineHas(const std::deque<std::string>& lines, const std::string& part) {
  for (const auto& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class CommandServerTest : public remotetest::RemoteCommandsTest {
 protected:
  void SetUp() override {
    RemoteCommandsTest::SetUp();
    InputPresetsPath = env.Root() / "Presets" / "InputPresets";
    std::filesystem::create_directories(InputPresetsPath);
    server = std::make_unique<TTCPIPCommandServer>(manager.get(), tick.Source());
    server->Server.SetPort(0);
    server->SelectInputPreset("");
  }
  void TearDown() override {
    server.reset();
    RemoteCommandsTest::TearDown();
  }
  void Enable(bool udp = false, const std::string& allowed = "*") {
    server->Server.SetDatagramMode(udp);
    server->Server.SetAllowedHosts(allowed);
    server->SetServerEnabled(true);
    ASSERT_TRUE(server->Server.Listen());
  }
  std::unique_ptr<QTcpSocket> Peer(const char* local = "127.0.0.1") {
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(QString(local)), 0);
    s->connectToHost(QHostAddress::LocalHost, server->Server.ListeningPort());
    EXPECT_TRUE(WaitFor([&] { return s->state() == QAbstractSocket::ConnectedState; }));
    return s;
  }
  bool WaitForLines(int32_t count) {
    return WaitFor([&] { return server->ReceivedCount() >= count; });
  }
  void Send(QTcpSocket& peer, const char* data) {
    peer.write(data);
    peer.flush();
  }

  TFakeTick tick;
  std::unique_ptr<TTCPIPCommandServer> server;
};

TEST_F(CommandServerTest, ALineFromALoopbackPeerPlaysTheShowAndIsListed) {
  Enable();
  auto peer = Peer();
  Send(*peer, ".START\r\n");
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(engine->TransportState(), 3);
  const std::string& line = server->IncomingLines().front();
  EXPECT_NE(line.find(" #1  127.0.0.1(@"), std::string::npos) << line;
  EXPECT_NE(line.find("): (OK) [.START]"), std::string::npos) << line;
  EXPECT_TRUE(AnyLineHas(server->MessageLines(), "Connected: 127.0.0.1(@"));
  Send(*peer, ".NOTHING\r\n");
  ASSERT_TRUE(WaitForLines(2));
  EXPECT_NE(server->IncomingLines().front().find("(unknown) [.NOTHING]"), std::string::npos);
}

TEST_F(CommandServerTest, ReadsAreFramedByTheConnectionsLineEnds) {
  Enable();
  // A connection that never sent a line end: each read is one command.
  auto bare = Peer();
  engine->SetTransportState(3);
  Send(*bare, ".STOP");
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(engine->TransportState(), 1);

  auto lines = Peer();
  Send(*lines, ".SPEED_SET=1\n");
  ASSERT_TRUE(WaitForLines(2));
  // A line in two writes runs once, whole.
  Send(*lines, ".SPEED_");
  QCoreApplication::processEvents();
  Send(*lines, "ADD=0.5\r\n");
  ASSERT_TRUE(WaitForLines(3));
  EXPECT_FLOAT_EQ(engine->GetPlaybackRate(), 1.5f);
  // Two lines in one packet run twice.
  Send(*lines, ".SPEED_ADD=0.25\r\n.SPEED_ADD=0.25\r\n");
  ASSERT_TRUE(WaitForLines(5));
  EXPECT_FLOAT_EQ(engine->GetPlaybackRate(), 2.0f);
  // A 1 MB line without its end is dropped; the next one runs.
  lines->write(std::string(1024 * 1024, 'A').c_str());
  Send(*lines, "\r\n.SPEED_RESET\r\n");
  ASSERT_TRUE(WaitForLines(6));
  EXPECT_FLOAT_EQ(engine->GetPlaybackRate(), 1.0f);
  EXPECT_TRUE(AnyLineHas(server->MessageLines(), "Dropped 1 line(s) over 64 KiB from 127.0.0.1"));
  // An unfinished line runs at the close.
  Send(*lines, ".START");
  lines->disconnectFromHost();
  ASSERT_TRUE(WaitForLines(7));
  EXPECT_EQ(engine->TransportState(), 3);
}

// A flood of junk lines runs in shares between other work, what waits stays bounded, the
// rest is dropped with one note a second, and the next command still runs.
TEST_F(CommandServerTest, AJunkFloodRunsInSharesWithinABoundAndTheNextCommandRuns) {
  Enable();
  auto peer = Peer();
  size_t longestRun = 0, mostQueued = 0;
  int32_t seen = 0;
  QTimer beside;  // other work of the event loop: it must get its turns
  QObject::connect(&beside, &QTimer::timeout, [&] {
    longestRun = std::max(longestRun, size_t(server->ReceivedCount() - seen));
    seen = server->ReceivedCount();
    mostQueued = std::max(mostQueued, server->QueuedTexts());
  });
  beside.start(0);
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "junk" + std::to_string(i) + "\r\n";
  Send(*peer, flood.c_str());
  ASSERT_TRUE(WaitFor([&] { return server->ReceivedCount() + int64_t(server->DroppedTexts()) >= 20000; }, 60000));
  ASSERT_TRUE(WaitFor([&] { return server->QueuedTexts() == 0; }, 60000));
  beside.stop();
  EXPECT_LE(longestRun, 2 * TTCPIPCommandLink::MaxTextsPerPass);
  EXPECT_LE(mostQueued, TTCPIPCommandLink::MaxQueuedTexts);
  EXPECT_GT(server->DroppedTexts(), 0u);
  size_t notes = 0;
  for (const auto& line : server->MessageLines())
    if (line.find("line(s) from 127.0.0.1: more than 4096 lines waiting") != std::string::npos) ++notes;
  EXPECT_EQ(notes, 1u) << "the master tick stood still: one note";
  const int32_t before = server->ReceivedCount();
  Send(*peer, ".START\r\n");
  ASSERT_TRUE(WaitForLines(before + 1));
  EXPECT_EQ(engine->TransportState(), 3);
}

// A flood of system lines, each refused and logged (here at 4 ms of master time each), takes
// no more than one share's budget per turn of the loop: another connection's round trip on
// the same thread (as MOX-NET's) and the loop's other work wait a few shares at most.
TEST_F(CommandServerTest, AFloodOfRefusedLinesTakesABoundedShareOfEachTurn) {
  constexpr uint32_t kPerLineMS = 4;
  const TLogLineSink fixtureSink = SetLogLineSink([this](const std::string& line, bool) {
    if (line.find("Refused from the network") != std::string::npos) tick.Now += kPerLineMS;
  });
  Enable();
  auto peer = Peer();
  // The other service: a loopback echo on this thread, and a peer that pings it.
  QTcpServer echo;
  ASSERT_TRUE(echo.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* echoed = nullptr;
  QObject::connect(&echo, &QTcpServer::newConnection, [&] {
    echoed = echo.nextPendingConnection();
    QObject::connect(echoed, &QIODevice::readyRead, [&] { echoed->write(echoed->readAll()); });
  });
  QTcpSocket pinger;
  pinger.connectToHost(QHostAddress::LocalHost, echo.serverPort());
  ASSERT_TRUE(WaitFor([&] { return pinger.state() == QAbstractSocket::ConnectedState && echoed; }));
  uint32_t pingSent = 0, longestPing = 0, longestTurn = 0, lastTurn = tick.Now;
  int pings = 0;
  QObject::connect(&pinger, &QIODevice::readyRead, [&] {
    pinger.readAll();
    longestPing = std::max(longestPing, tick.Now - pingSent);
    ++pings;
    pingSent = tick.Now;
    pinger.write("p");
  });
  QTimer beside;
  QObject::connect(&beside, &QTimer::timeout, [&] {
    longestTurn = std::max(longestTurn, tick.Now - lastTurn);
    lastTurn = tick.Now;
  });
  beside.start(0);

  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += ".SYS_EXECUTE=/bin/true" + std::to_string(i) + "\r\n";
  Send(*peer, flood.c_str());
  pingSent = tick.Now;
  pinger.write("p");
  ASSERT_TRUE(WaitFor([&] { return server->ReceivedCount() + int64_t(server->DroppedTexts()) >= 20000; }, 60000));
  ASSERT_TRUE(WaitFor([&] { return server->QueuedTexts() == 0; }, 60000));
  beside.stop();
  SetLogLineSink(fixtureSink);
  EXPECT_GT(pings, 10);
  EXPECT_GT(server->ReceivedCount(), 1000);
  EXPECT_LE(longestTurn, TTCPIPCommandLink::MaxPassMS + kPerLineMS);
  // The ping's way out and back takes a few turns of the loop (each write goes out at the
  // next), each with one share at most; unbounded, a turn held 128 lines (512 ms).
  EXPECT_LE(longestPing, 6 * (TTCPIPCommandLink::MaxPassMS + kPerLineMS));
  const int32_t before = server->ReceivedCount();
  Send(*peer, ".START\r\n");
  ASSERT_TRUE(WaitForLines(before + 1));
  EXPECT_EQ(engine->TransportState(), 3);
}

TEST_F(CommandServerTest, IdleConnectionsBeyondTheCapCannotLockOutAController) {
  server->Server.MaxConnections = 4;
  Enable();
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 8; ++i) {
    tick.Now += 10;
    idle.push_back(Peer("127.0.0.2"));
  }
  ASSERT_TRUE(WaitFor([&] { return server->Server.ClientCount() == 4; }));
  tick.Now += 10;
  auto controller = Peer();
  Send(*controller, ".START\r\n");
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(engine->TransportState(), 3);
  EXPECT_LE(server->Server.ClientCount(), 4);
}

TEST_F(CommandServerTest, PeersOutsideTheAllowedHostsAreRefusedAndNetworkTextCannotReachTheSystem) {
  Enable(false, "127.0.0.1");
  server->Server.SetListen(false);
  server->Server.SetBindAddress("");
  server->SetServerEnabled(true);
  auto refused = std::make_unique<QTcpSocket>();
  refused->bind(QHostAddress("127.0.0.2"), 0);
  refused->connectToHost(QHostAddress::LocalHost, server->Server.ListeningPort());
  ASSERT_TRUE(WaitFor([&] { return AnyLineHas(server->MessageLines(), "Refused: 127.0.0.2"); }));
  EXPECT_EQ(server->Server.ClientCount(), 0);

  auto peer = Peer();
  const std::pair<const char*, const char*> rows[] = {{".SHUTDOWN_SYSTEM", "PowerOff"},
                                                      {".SHUTDOWN_PROGRAM", "CloseProgram"},
                                                      {".CLOSEPROJECT_ACTIVE", "CloseActiveSheet"},
                                                      {".CLOSEPROJECT_ALL", "CloseAllSheets"}};
  int32_t lines = 0;
  for (const auto& [row, call] : rows) {
    log.clear();
    Send(*peer, (std::string(row) + "\r\n").c_str());
    ASSERT_TRUE(WaitForLines(++lines));
    EXPECT_NE(server->IncomingLines().front().find(std::string("(unknown) [") + row + "]"), std::string::npos);
    EXPECT_FALSE(calls.Has(call)) << row;
    EXPECT_TRUE(Logged("Refused from the network (127.0.0.1)")) << row;
  }
}

TEST_F(CommandServerTest, AStopFromAPeerInTheRestartAfterALocateStopsForGood) {
  Enable();
  auto peer = Peer();
  engine->SetTransportState(3);
  Run(100);
  engine->SetPosition(3 * Second);
  ASSERT_NE(engine->PendingStartTick(), 0u);
  Send(*peer, ".STOP\r\n");
  ASSERT_TRUE(WaitForLines(1));
  Run(1000);
  EXPECT_EQ(engine->TransportState(), 1);
}

TEST_F(CommandServerTest, DatagramsAreListedAsUDPAndAMatchedPresetRunsItsCommand) {
  Enable(true);
  TKEL_RemoteCommand_InputsPreset* preset = server->InputPreset();
  ASSERT_NE(preset, nullptr);
  TKEL_RemoteCommand_Input* go = preset->AddInput();
  go->InputString = "GO";
  go->OutputCommand = ".START";
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
  udp.writeDatagram("GO\r\n.SPEED_SET=2\r\n", QHostAddress::LocalHost, server->Server.ListeningPort());
  ASSERT_TRUE(WaitForLines(2));
  EXPECT_EQ(engine->TransportState(), 3);
  EXPECT_FLOAT_EQ(engine->GetPlaybackRate(), 2.0f);
  EXPECT_NE(server->IncomingLines()[1].find(" #1  ->UDP: (OK) [GO]"), std::string::npos) << server->IncomingLines()[1];
  // Sending answers the datagram's sender, with the chosen ending.
  server->SetAppendIndex(3);
  server->SendData(".ACK");
  ASSERT_TRUE(WaitFor([&] { return udp.hasPendingDatagrams(); }));
  EXPECT_EQ(udp.receiveDatagram().data().toStdString(), ".ACK\r\n");
  EXPECT_NE(server->SentLines().front().find("  .ACK\r\n"), std::string::npos);
}

TEST_F(CommandServerTest, TheClientRetriesAClosedPortEveryFiveSeconds) {
  const TRefusingPort closed;
  const uint16_t port = closed.Port();
  ASSERT_NE(port, 0);
  TTCPIPCommandClient client(manager.get(), tick.Source());
  client.Client.SetHost("127.0.0.1");
  client.Client.SetPort(port);
  auto refusals = [&] {
    int n = 0;
    for (const auto& line : client.MessageLines()) n += line.find("Connection refused") != std::string::npos;
    return n;
  };
  client.SetClientEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return refusals() == 1; }));
  const uint32_t start = tick.Now;
  for (uint32_t t = start; t <= start + 10001; t += 50) {
    tick.Now = t;
    client.IdleUpdate(t);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(WaitFor([&] { return refusals() == 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(refusals(), 3);
  client.SetClientEnabled(false);
  EXPECT_FALSE(client.Client.ConnectRequested());
}

TEST_F(CommandServerTest, TheClientRunsWhatItsServerSends) {
  Enable();
  TTCPIPCommandClient client(manager.get(), tick.Source());
  client.Client.SetHost("127.0.0.1");
  client.Client.SetPort(server->Server.ListeningPort());
  client.SetClientEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return client.Client.Connected() && server->Server.ClientCount() == 1; }));
  server->SendData(".START\r\n");
  ASSERT_TRUE(WaitFor([&] { return client.ReceivedCount() == 1; }));
  EXPECT_EQ(engine->TransportState(), 3);
  EXPECT_NE(client.IncomingLines().front().find(" #1  (OK) [.START]"), std::string::npos) << client.IncomingLines().front();
  client.SendData(".PAUSE\n");
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(engine->TransportState(), 2);
}

}  // namespace
