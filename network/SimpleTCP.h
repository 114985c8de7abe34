#pragma once
// The socket components: a listening TCP or UDP server that keeps one connection object per
// accepted peer, and a client that connects to a host and port or exchanges datagrams. IPv4
// only. All work and every event runs on the thread that created the component (the
// user-interface thread), driven by its event loop; nothing here starts a thread or waits.
//
// Events arrive in the order the peer caused them: read, write, accept, connect, close,
// errors. A socket error goes to OnError; without a handler it is written to the program
// log (never thrown inside the event loop).
//
// Send rules: SendBuffer takes bytes while less than SendWaitLimit are waiting and returns
// how many it took; a refused write starts a 10 s back-off that IsSendBlocked shows (an
// accepted connection's back-off ends when its waiting bytes drain). SendAll queues the
// whole text; a peer with more than DropPendingLimit waiting is dropped.
//
// Peers: a server binds to BindAddress (empty: every local address) and serves only the
// peers its allowed-hosts list admits. A refused connection is released like one that
// OnAccept refused; a refused datagram is neither handed on nor answered. A server holds at
// most MaxConnections connections, and never more than a quarter of the process's open-file
// limit, so that even several servers leave files to the show:
// a connection beyond that closes the one that has been idle longest, as its peer's close
// would.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "network/AllowedHosts.h"
#include "network/LineFraming.h"

class QAbstractSocket;
class QTcpServer;
class QUdpSocket;
class QHostAddress;
class TSimpleTCPClient;
class TSimpleTCPServer;

class ESimpleTCPClientException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a socket error code (the codes and texts of the classic socket interface).
std::string SocketErrorText(int32_t code);

// Master ticks in ms; the components read the time only through one of these.
using TSocketTickSource = std::function<uint32_t()>;

class TCustomSimpleSocket {
 public:
  static constexpr int32_t WouldBlock = 10035;
  static constexpr uint32_t SendBackoffMS = 10000;
  static constexpr int64_t SendWaitLimit = 16 * 1024 * 1024;
  static constexpr int64_t DropPendingLimit = 64 * 1024 * 1024;
  static constexpr uint32_t NoSocket = 0xFFFFFFFFu;

  using TErrorEvent = std::function<void(TCustomSimpleSocket& sender, uint32_t socket, int32_t code,
                                         const std::string& message)>;

  explicit TCustomSimpleSocket(TSocketTickSource tick = {});
  virtual ~TCustomSimpleSocket();
  TCustomSimpleSocket(const TCustomSimpleSocket&) = delete;
  TCustomSimpleSocket& operator=(const TCustomSimpleSocket&) = delete;

  bool AllowChangeHostAndPortOnConnection = false;
  intptr_t Tag = 0;
  TErrorEvent OnError;
  std::function<void(TCustomSimpleSocket& sender)> OnWriteReady;
  std::function<void(TCustomSimpleSocket& sender, TSimpleTCPClient& client)> OnConnectionReleased;

  const std::string& Host() const { return host_; }
  uint16_t Port() const { return port_; }
  bool DatagramMode() const { return datagram_; }
  // Takes effect at the next listen or connect; ignored while a server has connections.
  virtual void SetDatagramMode(bool udp);
  bool IsSendBlocked() const;
  uint32_t Now() const { return tick_(); }
  const TSocketTickSource& TickSource() const { return tick_; }

 protected:
  virtual void HandleSocketError(uint32_t socket, int32_t code);
  void ReportError(uint32_t socket, int32_t code);
  void StartSendBackoff() { sendBlockedUntil_ = NonZero(Now() + SendBackoffMS); }
  void EndSendBackoff() { sendBlockedUntil_ = 0; }
  static uint32_t NonZero(uint32_t tick) { return tick == 0 ? 1 : tick; }
  static int32_t ErrorCodeOf(int qtError);

  std::string host_;
  uint16_t port_ = 0;
  bool datagram_ = false;

 private:
  TSocketTickSource tick_;
  uint32_t sendBlockedUntil_ = 0;
};

// A connection: made by a server for each accepted peer, or made by a user to connect.
class TSimpleTCPClient : public TCustomSimpleSocket {
 public:
  explicit TSimpleTCPClient(TSocketTickSource tick = {});
  ~TSimpleTCPClient() override;

  // A peer that closed its connection is called again at once only when the last try is
  // over this old; otherwise this long after that try (see Tick).
  static constexpr uint32_t ReconnectSpacingMS = 1000;

  bool AutoTryReconnect = false;
  std::function<void(TSimpleTCPClient& sender)> OnConnected;
  std::function<void(TSimpleTCPClient& sender)> OnDisconnected;
  std::function<void(TSimpleTCPClient& sender, const std::string& data)> OnRead;
  // The line framing of what this connection receives; kept here for its users.
  TLineFramer Framer;

  bool Connected() const { return connected_; }
  bool ConnectRequested() const { return requested_; }
  void SetConnected(bool connect);
  void SetHost(const std::string& host);
  void SetPort(uint16_t port);
  // The IPv4 address a TCP connection leaves from; empty: the system picks. Tests give
  // several clients on one machine loopback addresses of their own.
  void SetLocalAddress(const std::string& address) { localAddress_ = address; }
  // The bytes taken (see the send rules above).
  int32_t SendBuffer(const std::string& data);
  // Queues all of data; false when nothing could be queued or the peer was dropped.
  bool SendAll(const std::string& data);
  int64_t PendingSendBytes() const;
  uint32_t SocketNumber() const;
  // Master tick of the last connect attempt, 0 before any.
  uint32_t LastConnectAttemptTick() const { return lastAttempt_; }
  // Runs a delayed reconnect that has come due; call it from the periodic update.
  void Tick();
  bool ReconnectPending() const { return reconnectAt_ != 0; }

 protected:
  void HandleSocketError(uint32_t socket, int32_t code) override;

 private:
  friend class TSimpleTCPServer;
  void Connect();
  void Disconnect();
  std::string localAddress_;
  void DoClose();
  void Wire();
  void AdoptAccepted(QAbstractSocket* socket, TSimpleTCPServer* server);
  void ReadDatagrams();

  QAbstractSocket* socket_ = nullptr;
  TSimpleTCPServer* server_ = nullptr;  // the server that accepted this connection
  bool requested_ = false;
  bool connected_ = false;
  bool closing_ = false;
  uint32_t lastAttempt_ = 0;
  uint32_t reconnectAt_ = 0;
  uint32_t lastActivity_ = 0;  // accepted: master tick of the accept or the last read
  uint32_t udpTarget_ = 0;  // datagram mode: the resolved host (host byte order)
  // A read handler may run a nested event loop in which the peer goes: the connection is
  // then released after the handler, not under it.
  int32_t readDepth_ = 0;
  bool releaseAfterRead_ = false;
};

class TSimpleTCPServer : public TCustomSimpleSocket {
 public:
  explicit TSimpleTCPServer(TSocketTickSource tick = {});
  ~TSimpleTCPServer() override;

  static constexpr int32_t DefaultMaxConnections = 100;

  // Accepted connections send small writes at once (no coalescing delay).
  bool NoDelay = false;
  // Above 0: what an accepted connection holds read and unhandled at most; the rest waits in
  // the socket (and the peer is slowed) until the handler took it.
  int64_t ReadBufferBytes = 0;
  int32_t MaxConnections = DefaultMaxConnections;
  // MaxConnections within a quarter of the process's open-file limit, at least 1.
  int32_t EffectiveMaxConnections() const;
  std::function<void(TSimpleTCPServer& sender, TSimpleTCPClient& client, bool& accept)> OnAccept;
  std::function<void(TSimpleTCPServer& sender, TSimpleTCPClient& client)> OnClientConnected;
  std::function<void(TSimpleTCPServer& sender, TSimpleTCPClient& client)> OnClientDisconnected;
  // client is nullptr for a datagram.
  std::function<void(TSimpleTCPServer& sender, TSimpleTCPClient* client, const std::string& data)> OnClientRead;
  // A peer the allowed-hosts list does not admit (a connection or a datagram).
  std::function<void(TSimpleTCPServer& sender, const std::string& host)> OnPeerRefused;

  bool Listen() const { return listening_; }
  void SetListen(bool listen);
  void SetPort(uint16_t port);
  // Takes effect at the next listen. Empty: every local address.
  void SetBindAddress(const std::string& address) { bindAddress_ = address; }
  const std::string& BindAddress() const { return bindAddress_; }
  void SetAllowedHosts(const std::string& list) { allowed_.SetList(list); }
  const TAllowedHosts& AllowedHosts() const { return allowed_; }
  void SetDatagramMode(bool udp) override;
  // The port actually listened on (the one chosen when Port is 0).
  uint16_t ListeningPort() const;

  int32_t ClientCount() const { return int32_t(clients_.size()); }
  // Closes an accepted connection as a peer's close would, and frees it; not from inside
  // that connection's own event.
  void DisconnectClient(TSimpleTCPClient& client) { CloseConnection(&client); }
  TSimpleTCPClient* Client(int32_t index) const;
  // Datagram mode: to the sender of the last admitted datagram; TCP: every connection.
  void SendToAll(const std::string& data);
  // Datagram mode: the last admitted datagram's sender ("" when none yet).
  std::string LastDatagramPeer() const;
  std::string LocalHostName() const;
  std::string LocalIP() const;

 protected:
  void HandleSocketError(uint32_t socket, int32_t code) override;

 private:
  friend class TSimpleTCPClient;
  void DoAccept();
  void ReadDatagrams();
  void CloseConnection(TSimpleTCPClient* client);   // the peer closed
  void DropConnection(TSimpleTCPClient* client, int32_t code);  // an error on it
  void Release(TSimpleTCPClient* client);
  void CloseLongestIdle();
  bool StartListening();
  void StopListening();

  QTcpServer* tcp_ = nullptr;
  QUdpSocket* udp_ = nullptr;
  bool listening_ = false;
  std::string bindAddress_;
  TAllowedHosts allowed_;
  std::vector<TSimpleTCPClient*> clients_;  // owned
  uint32_t lastPeer_ = 0;
  uint16_t lastPeerPort_ = 0;
};
