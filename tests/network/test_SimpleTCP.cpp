/*
 * Tests TSimpleTCPServer and TSimpleTCPClient against plain Qt sockets on the loopback addresses,
 * over TCP and as datagrams. The callbacks append to lists, and comparing a whole list checks the
 * kind, the number and the order of the events at once. Two clocks are at work: idle times,
 * reconnects and backoff follow tick.Now, which a test moves by hand, while connections and data
 * need the real event loop that WaitFor runs.
 */
#include "network/SimpleTCP.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "support/LoopbackSupport.h"

namespace {

// A server on a free loopback port with its events recorded.
struct TServerFixture : ::testing::Test {
  // Declared before the server, which takes its clock from it, and so destroyed after it.
  TFakeTick tick;
  TSimpleTCPServer server{tick.Source()};
  // The lists are destroyed before the server that reports into them. This relies on the server
  // firing no event from its destructor, which NoEventFiresFromTheDestructor checks.
  std::vector<std::string> events;
  std::vector<std::string> reads;
  std::vector<int32_t> errors;

  void SetUp() override {
    server.SetBindAddress("127.0.0.1");
    server.OnClientConnected = [this](TSimpleTCPServer&, TSimpleTCPClient& c) { events.push_back("connected " + c.Host()); };
    server.OnClientDisconnected = [this](TSimpleTCPServer&, TSimpleTCPClient&) { events.push_back("disconnected"); };
    server.OnConnectionReleased = [this](TCustomSimpleSocket&, TSimpleTCPClient&) { events.push_back("released"); };
    server.OnPeerRefused = [this](TSimpleTCPServer&, const std::string& host) { events.push_back("refused " + host); };
    server.OnClientRead = [this](TSimpleTCPServer&, TSimpleTCPClient*, const std::string& data) { reads.push_back(data); };
    server.OnError = [this](TCustomSimpleSocket&, uint32_t, int32_t code, const std::string&) { errors.push_back(code); };
  }
  // The mode is set before listening starts. An assertion that fails in here ends only this
  // function, not the test that called it.
  void Listen(bool udp = false) {
    server.SetDatagramMode(udp);
    server.SetListen(true);
    ASSERT_TRUE(server.Listen());
  }
  uint16_t Port() const { return server.ListeningPort(); }
};

// Binding first decides which 127.0.0.x address the server sees as the peer. The connection is
// only started here; callers wait for it themselves.
std::unique_ptr<QTcpSocket> ConnectFrom(const char* local, uint16_t port) {
  auto s = std::make_unique<QTcpSocket>();
  s->bind(QHostAddress(QString(local)), 0);
  s->connectToHost(QHostAddress::LocalHost, port);
  return s;
}

TEST_F(TServerFixture, AcceptsReadsAndReleasesAPeerThatCloses) {
  Listen();
  auto peer = ConnectFrom("127.0.0.1", Port());
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 1; }));
  peer->write(".START\r\n");
  ASSERT_TRUE(WaitFor([&] { return !reads.empty(); }));
  EXPECT_EQ(reads[0], ".START\r\n");
  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 0; }));
  EXPECT_EQ(events, (std::vector<std::string>{"connected 127.0.0.1", "disconnected", "released"}));
}

// A command read from a peer may run an event loop of its own (opening a show), in which
// the peer goes: its connection must outlast the handler that is still reading from it.
TEST_F(TServerFixture, APeerThatGoesWhileItsReadIsHandledIsReleasedAfterTheHandler) {
  Listen();
  auto peer = ConnectFrom("127.0.0.1", Port());
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 1; }));
  bool releasedInside = false;
  // Replaces the recording handler with one that waits inside the read. The wait runs a nested
  // event loop, in which the close of the peer is handled while the outer read is still on the
  // stack.
  server.OnClientRead = [&](TSimpleTCPServer&, TSimpleTCPClient*, const std::string& data) {
    reads.push_back(data);
    peer->disconnectFromHost();
    releasedInside = WaitFor([&] { return server.ClientCount() == 0; });
  };
  peer->write(".CLOSEPROJECT_ACTIVE\r\n");
  ASSERT_TRUE(WaitFor([&] { return !reads.empty(); }));
  EXPECT_TRUE(releasedInside);
  // The loop goes on with the socket the handler was reading from.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(events, (std::vector<std::string>{"connected 127.0.0.1", "disconnected", "released"}));
}

TEST_F(TServerFixture, APeerOutsideTheAllowedHostsIsReleasedUnconnected) {
  server.SetAllowedHosts("127.0.0.1");
  server.SetBindAddress("");  // 127.0.0.2 reaches every local address
  Listen();
  auto refused = ConnectFrom("127.0.0.2", Port());
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }));
  // The release is reported for a refused peer too, although no "connected" came before it. A
  // handler must not expect the two in pairs.
  EXPECT_EQ(events, (std::vector<std::string>{"refused 127.0.0.2", "released"}));
  EXPECT_EQ(server.ClientCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return refused->state() == QAbstractSocket::UnconnectedState; }));
  // An admitted peer is still served.
  auto admitted = ConnectFrom("127.0.0.1", Port());
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 1; }));
}

// Its owner goes first: a server freed with peers still listed tells no one of them.
TEST(SimpleTCPServer, NoEventFiresFromTheDestructor) {
  TFakeTick tick;
  std::vector<std::string> events;
  auto server = std::make_unique<TSimpleTCPServer>(tick.Source());
  server->SetBindAddress("127.0.0.1");
  server->OnClientDisconnected = [&](TSimpleTCPServer&, TSimpleTCPClient&) { events.push_back("disconnected"); };
  server->OnConnectionReleased = [&](TCustomSimpleSocket&, TSimpleTCPClient&) { events.push_back("released"); };
  server->OnWriteReady = [&](TCustomSimpleSocket&) { events.push_back("write ready"); };
  server->OnError = [&](TCustomSimpleSocket&, uint32_t, int32_t, const std::string&) { events.push_back("error"); };
  server->SetListen(true);
  ASSERT_TRUE(server->Listen());
  auto peer = ConnectFrom("127.0.0.1", server->ListeningPort());
  // Makes sure that a peer is listed when the server goes; without one the silence would prove
  // nothing.
  ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 1; }));
  server.reset();
  EXPECT_TRUE(events.empty());
}

// With the clock counted from the start, the three peers connect at 10, 20 and 30, and the first
// speaks at 40. The connection at 50 pushes out the one from 20, the connection at 60 the one from
// 30, and the first one stays.
TEST_F(TServerFixture, AConnectionBeyondTheCapClosesTheLongestIdleOne) {
  server.MaxConnections = 3;
  Listen();
  std::vector<std::unique_ptr<QTcpSocket>> peers;
  auto connect = [&] {
    // Gives every connection its own time, so that the longest idle one is never a tie.
    tick.Now += 10;
    peers.push_back(ConnectFrom("127.0.0.1", Port()));
    ASSERT_TRUE(WaitFor([&] { return peers.back()->state() == QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(WaitFor([&] { return events.size() >= 1 && events.back().starts_with("connected"); }));
    events.clear();
  };
  for (int i = 0; i < 3; ++i) connect();
  // The first one speaks: the second is now the one idle longest.
  tick.Now += 10;
  peers[0]->write("hi");
  ASSERT_TRUE(WaitFor([&] { return reads.size() == 1; }));
  for (size_t gone : {1, 2}) {
    tick.Now += 10;
    peers.push_back(ConnectFrom("127.0.0.1", Port()));
    ASSERT_TRUE(WaitFor([&] { return peers[gone]->state() == QAbstractSocket::UnconnectedState; })) << gone;
    ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 3 && events.size() >= 3; }));
    // The old connection is fully released before the new one is announced, so the number of
    // announced clients does not pass the cap.
    EXPECT_EQ(events, (std::vector<std::string>{"disconnected", "released", "connected 127.0.0.1"})) << gone;
    events.clear();
  }
  EXPECT_EQ(peers[0]->state(), QAbstractSocket::ConnectedState);
  peers[0]->write("still here");
  EXPECT_TRUE(WaitFor([&] { return reads.size() == 2; }));
}

TEST(SimpleTCPServer, TheCapStaysWithinAQuarterOfTheOpenFileLimit) {
  TSimpleTCPServer server;
  server.MaxConnections = 1000;
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without special rights.
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Stored first and compared after the limit is restored, so that a failed check does not leave
  // the low limit to later tests.
  const int32_t capped = server.EffectiveMaxConnections();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  // 256 / 4 = 64, which is below the 1000 asked for.
  EXPECT_EQ(capped, 64);
  server.MaxConnections = 0;
  // A cap of 0 would admit nobody; the lowest effective value is 1.
  EXPECT_EQ(server.EffectiveMaxConnections(), 1);
}

// The handler answers through its reference argument. Its refusal gives neither "connected" nor
// "refused", only the release.
TEST_F(TServerFixture, OnAcceptRefusingReleasesWithoutConnected) {
  server.OnAccept = [](TSimpleTCPServer&, TSimpleTCPClient&, bool& accept) { accept = false; };
  Listen();
  auto peer = ConnectFrom("127.0.0.1", Port());
  ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"released"});
}

TEST_F(TServerFixture, PortChangesWhileListening) {
  Listen();
  const uint16_t port = Port();
  server.SetPort(server.Port());  // unchanged: nothing
  EXPECT_TRUE(server.Listen());
  // The chosen number always differs from the port in use, so this is a real change. It has to
  // throw before anything is touched: the server still listens on the old port afterwards.
  EXPECT_THROW(server.SetPort(uint16_t(port == 65000 ? 65001 : 65000)), ESimpleTCPClientException);
  EXPECT_TRUE(server.Listen());
  EXPECT_EQ(Port(), port);
  server.AllowChangeHostAndPortOnConnection = true;
  // With the change allowed, the server goes straight back to listening on the new port.
  server.SetPort(0);  // a free one
  EXPECT_TRUE(server.Listen());
}

TEST_F(TServerFixture, APeerThatStopsReadingIsDroppedAt64MiB) {
  Listen();
  auto peer = ConnectFrom("127.0.0.1", Port());
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 1; }));
  peer->setReadBufferSize(1);
  const std::string chunk(8 * 1024 * 1024, 'x');
  // No event loop pass between the sends: the bytes wait in the connection.
  for (int i = 0; i < 9 && server.ClientCount() == 1; ++i) server.SendToAll(chunk);
  // No event loop has run since the first send, so the drop and its events happen inside SendToAll
  // itself.
  EXPECT_EQ(server.ClientCount(), 0);
  EXPECT_EQ(errors, std::vector<int32_t>{10055});
  EXPECT_EQ(events.back(), "released");
}

// Without connections the server has to remember whom to answer: the last admitted sender. A
// refused one must neither be read nor take that place.
TEST_F(TServerFixture, DatagramsAreAnsweredToTheirAdmittedSenderOnly) {
  server.SetAllowedHosts("127.0.0.1");
  server.SetBindAddress("");
  Listen(true);
  QUdpSocket admitted, refused;
  ASSERT_TRUE(admitted.bind(QHostAddress("127.0.0.1"), 0));
  ASSERT_TRUE(refused.bind(QHostAddress("127.0.0.2"), 0));
  refused.writeDatagram(".SHUTDOWN_SYSTEM\r\n", QHostAddress::LocalHost, Port());
  ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"refused 127.0.0.2"});
  EXPECT_TRUE(reads.empty());
  server.SendToAll("nobody yet");  // no admitted sender: nothing goes out
  admitted.writeDatagram(".START\r\n", QHostAddress::LocalHost, Port());
  ASSERT_TRUE(WaitFor([&] { return !reads.empty(); }));
  EXPECT_EQ(reads[0], ".START\r\n");
  // Comes after the admitted datagram on purpose: the answer below must still go to the earlier
  // sender.
  refused.writeDatagram(".STOP", QHostAddress::LocalHost, Port());
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
  server.SendToAll("answer");
  ASSERT_TRUE(WaitFor([&] { return admitted.hasPendingDatagrams(); }));
  EXPECT_EQ(admitted.receiveDatagram().data().toStdString(), "answer");
  // One more pass, in which a datagram sent to the wrong peer could still arrive.
  QCoreApplication::processEvents();
  EXPECT_FALSE(refused.hasPendingDatagrams());
}

// A client with its events recorded.
struct TClientFixture : ::testing::Test {
  TFakeTick tick;
  TSimpleTCPClient client{tick.Source()};
  std::vector<std::string> events;
  std::vector<int32_t> errors;
  QTcpServer peer;
  int accepted = 0;

  void SetUp() override {
    client.OnConnected = [this](TSimpleTCPClient&) { events.push_back("connected"); };
    client.OnDisconnected = [this](TSimpleTCPClient&) { events.push_back("disconnected"); };
    client.OnError = [this](TCustomSimpleSocket&, uint32_t, int32_t code, const std::string&) { errors.push_back(code); };
    client.SetHost("127.0.0.1");
  }
  // The peer closes every connection at once.
  void ListenClosingAtOnce() {
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QTcpServer::newConnection, &peer, [this] {
      // One signal can stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* s = peer.nextPendingConnection()) {
        ++accepted;
        s->disconnectFromHost();
      }
    });
    // The system picks the port when listening starts, so the client can only be told now.
    client.SetPort(peer.serverPort());
  }
};

TEST_F(TClientFixture, AClosedPortIsReportedAndLeavesTheClientDisconnected) {
  // Listening and closing again yields a port on which nobody answers.
  ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
  client.SetPort(peer.serverPort());
  peer.close();
  client.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
  // Errors carry Windows socket numbers on this platform too; 10061 is a refused connection, as
  // its text confirms.
  EXPECT_EQ(errors[0], 10061);
  EXPECT_EQ(SocketErrorText(errors[0]), "Connection refused");
  EXPECT_FALSE(client.Connected());
  // The failure takes back the request as well. There is no "disconnected" event, because the
  // client was never connected.
  EXPECT_FALSE(client.ConnectRequested());
  EXPECT_TRUE(events.empty());
}

TEST_F(TClientFixture, APeerClosingAtOnceIsCalledAgainAtMostOnceASecond) {
  ListenClosingAtOnce();
  client.AutoTryReconnect = true;
  client.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return client.ReconnectPending(); }));
  // The peer's close fires OnDisconnected twice (the disconnect and the close).
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "disconnected", "disconnected"}));
  EXPECT_EQ(accepted, 1);
  // One millisecond short of the second: neither the tick nor an explicit SetConnected may start
  // the call. The next millisecond makes it 1000, and the tick then calls again.
  tick.Now += 999;
  client.Tick();
  client.SetConnected(true);  // a window's retry waits for it too
  EXPECT_FALSE(WaitFor([&] { return accepted > 1; }, 200));
  tick.Now += 1;
  client.Tick();
  ASSERT_TRUE(WaitFor([&] { return accepted == 2; }));
}

TEST_F(TClientFixture, APeerThatStayedOverASecondIsCalledAgainAtOnce) {
  ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
  std::vector<QTcpSocket*> held;
  QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&] {
    while (QTcpSocket* s = peer.nextPendingConnection()) {
      ++accepted;
      held.push_back(s);
    }
  });
  client.SetPort(peer.serverPort());
  client.AutoTryReconnect = true;
  client.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return client.Connected() && accepted == 1; }));
  // The connection has lasted longer than a second, so the reconnect starts from the close itself,
  // without a call to Tick.
  tick.Now += 1001;
  held[0]->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return accepted == 2; }));
  EXPECT_FALSE(client.ReconnectPending());
}

TEST_F(TClientFixture, ARefusedWriteStartsTheBackoffOnTheInjectedTick) {
  ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
  client.SetPort(peer.serverPort());
  client.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return client.Connected(); }));
  const std::string big(TCustomSimpleSocket::SendWaitLimit + 10, 'y');
  // The first send takes what fits under the wait limit, the next is refused.
  EXPECT_EQ(client.SendBuffer(big), int32_t(TCustomSimpleSocket::SendWaitLimit));
  EXPECT_FALSE(client.IsSendBlocked());
  EXPECT_EQ(client.SendBuffer("more"), 0);
  EXPECT_TRUE(client.IsSendBlocked());
  tick.Now += 9999;
  EXPECT_TRUE(client.IsSendBlocked());
  // 9999 + 1 = 10000: the block ends exactly at ten seconds.
  tick.Now += 1;
  EXPECT_FALSE(client.IsSendBlocked());
}

TEST_F(TClientFixture, DatagramsGoToTheHostAndOnlyItsAnswersAreRead) {
  QUdpSocket udpPeer;
  ASSERT_TRUE(udpPeer.bind(QHostAddress::LocalHost, 0));
  std::vector<std::string> reads;
  client.OnRead = [&](TSimpleTCPClient&, const std::string& data) { reads.push_back(data); };
  client.SetDatagramMode(true);
  client.SetPort(udpPeer.localPort());
  client.SetConnected(true);
  // True at once, without an event loop pass, since datagrams need no handshake.
  EXPECT_TRUE(client.Connected());
  // Six characters plus carriage return and line feed make 8 bytes.
  EXPECT_EQ(client.SendBuffer(".START\r\n"), 8);
  ASSERT_TRUE(WaitFor([&] { return udpPeer.hasPendingDatagrams(); }));
  const QNetworkDatagram got = udpPeer.receiveDatagram();
  EXPECT_EQ(got.data().toStdString(), ".START\r\n");
  QUdpSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
  // Same address as the real peer but another port, so the client has to compare both. It is sent
  // before the answer, so a datagram wrongly let through would be in the list by the time the
  // answer is read.
  stranger.writeDatagram("stranger", got.senderAddress(), quint16(got.senderPort()));
  udpPeer.writeDatagram("answer", got.senderAddress(), quint16(got.senderPort()));
  ASSERT_TRUE(WaitFor([&] { return !reads.empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(reads, std::vector<std::string>{"answer"});
}

}  // namespace
