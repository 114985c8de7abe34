#include "network/SimpleTCP.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <sys/resource.h>

#include <algorithm>
#include <utility>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"

namespace {

struct TErrorText {
  int32_t code;
  const char* text;
};

constexpr TErrorText kErrorTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "No Data"},
};

constexpr int32_t kBadAddress = 10014;
constexpr int32_t kNoBufferSpace = 10055;
constexpr int32_t kCantAssignAddress = 10049;

// The IPv4 address of a peer (host byte order); 0 for anything else.
uint32_t IPv4Of(const QHostAddress& address) {
  bool ok = false;
  const uint32_t v4 = address.toIPv4Address(&ok);
  return ok ? v4 : 0;
}

std::string DottedOf(uint32_t address) { return QHostAddress(address).toString().toStdString(); }

bool ResolveIPv4(const std::string& host, uint32_t& address) {
  if (TAllowedHosts::ParseIPv4(host, address)) return true;
  if (host.empty()) return false;
  const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
      address = a.toIPv4Address();
      return true;
    }
  return false;
}

void FreeSocket(QObject* socket) {
  if (!socket) return;
  socket->disconnect();
  if (auto* s = qobject_cast<QAbstractSocket*>(socket)) s->abort();
  if (auto* s = qobject_cast<QTcpServer*>(socket)) s->close();
  // Events of this object may still be on their way: it goes at the next loop pass.
  socket->deleteLater();
}

}  // namespace

std::string SocketErrorText(int32_t code) {
  for (const TErrorText& e : kErrorTexts)
    if (e.code == code) return e.text;
  return "Not a WinSock error ?";
}

// ---------------------------------------------------------------------------------------

TCustomSimpleSocket::TCustomSimpleSocket(TSocketTickSource tick)
    : tick_(tick ? std::move(tick) : TSocketTickSource(&GetMasterTickMS)) {}

TCustomSimpleSocket::~TCustomSimpleSocket() = default;

void TCustomSimpleSocket::SetDatagramMode(bool udp) { datagram_ = udp; }

bool TCustomSimpleSocket::IsSendBlocked() const {
  return sendBlockedUntil_ != 0 && !TickReached(Now(), sendBlockedUntil_);
}

void TCustomSimpleSocket::HandleSocketError(uint32_t socket, int32_t code) {
  if (code == WouldBlock) {
    StartSendBackoff();
    return;
  }
  ReportError(socket, code);
}

void TCustomSimpleSocket::ReportError(uint32_t socket, int32_t code) {
  const std::string text = SocketErrorText(code);
  if (OnError) {
    OnError(*this, socket, code, text);
    return;
  }
  WriteLogLine("Socket error (Socket " + std::to_string(socket) + "): " + text + " (Code: " +
                   std::to_string(code) + ")",
               true, "Socket");
}

int32_t TCustomSimpleSocket::ErrorCodeOf(int qtError) {
  switch (static_cast<QAbstractSocket::SocketError>(qtError)) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return kBadAddress;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return kNoBufferSpace;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return kCantAssignAddress;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::OperationError: return 10022;
    case QAbstractSocket::TemporaryError: return WouldBlock;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------
// The connection

TSimpleTCPClient::TSimpleTCPClient(TSocketTickSource tick) : TCustomSimpleSocket(std::move(tick)) {}

TSimpleTCPClient::~TSimpleTCPClient() {
  FreeSocket(socket_);
  socket_ = nullptr;
}

uint32_t TSimpleTCPClient::SocketNumber() const {
  if (!socket_ || socket_->socketDescriptor() < 0) return NoSocket;
  return uint32_t(socket_->socketDescriptor());
}

int64_t TSimpleTCPClient::PendingSendBytes() const { return socket_ ? socket_->bytesToWrite() : 0; }

void TSimpleTCPClient::AdoptAccepted(QAbstractSocket* socket, TSimpleTCPServer* server) {
  socket_ = socket;
  server_ = server;
  host_ = DottedOf(IPv4Of(socket->peerAddress()));
  port_ = socket->peerPort();
  requested_ = connected_ = true;
  lastActivity_ = Now();
  OnConnectionReleased = server->OnConnectionReleased;
  OnError = server->OnError;
  OnWriteReady = server->OnWriteReady;
  if (server->ReadBufferBytes > 0) socket->setReadBufferSize(server->ReadBufferBytes);
  QObject::connect(socket, &QIODevice::readyRead, socket, [this, server, socket] {
    const QByteArray data = socket->readAll();
    if (!data.isEmpty()) lastActivity_ = Now();
    if (data.isEmpty() || !server->OnClientRead) return;
    ++readDepth_;
    server->OnClientRead(*server, this, data.toStdString());
    if (--readDepth_ == 0 && releaseAfterRead_) delete this;
  });
  QObject::connect(socket, &QIODevice::bytesWritten, socket, [this] {
    EndSendBackoff();
    if (OnWriteReady) OnWriteReady(*this);
  });
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, server] { server->CloseConnection(this); });
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this, server](QAbstractSocket::SocketError e) {
    // A peer's close arrives as the disconnect that follows.
    if (e == QAbstractSocket::RemoteHostClosedError) return;
    server->DropConnection(this, ErrorCodeOf(e));
  });
}

void TSimpleTCPClient::Wire() {
  QAbstractSocket* socket = socket_;
  QObject::connect(socket, &QAbstractSocket::connected, socket, [this] {
    connected_ = true;
    if (OnConnected) OnConnected(*this);
  });
  QObject::connect(socket, &QIODevice::readyRead, socket, [this] {
    if (datagram_) {
      ReadDatagrams();
      return;
    }
    const QByteArray data = socket_->readAll();
    if (!data.isEmpty() && OnRead) OnRead(*this, data.toStdString());
  });
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { DoClose(); });
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this](QAbstractSocket::SocketError e) {
    if (e == QAbstractSocket::RemoteHostClosedError) return;
    HandleSocketError(SocketNumber(), ErrorCodeOf(e));
  });
}

void TSimpleTCPClient::ReadDatagrams() {
  auto* udp = static_cast<QUdpSocket*>(socket_);
  while (socket_ == udp && udp->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = udp->receiveDatagram();
    // Only the host we talk to is heard, as on a connected datagram socket.
    if (IPv4Of(datagram.senderAddress()) != udpTarget_ || datagram.senderPort() != port_) continue;
    const QByteArray data = datagram.data();
    if (!data.isEmpty() && OnRead) OnRead(*this, data.toStdString());
  }
}

void TSimpleTCPClient::Connect() {
  lastAttempt_ = NonZero(Now());
  reconnectAt_ = 0;
  FreeSocket(socket_);
  socket_ = nullptr;
  if (datagram_) {
    if (!ResolveIPv4(host_, udpTarget_)) {
      HandleSocketError(NoSocket, kBadAddress);
      return;
    }
    auto* udp = new QUdpSocket();
    socket_ = udp;
    Wire();
    if (!udp->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
      HandleSocketError(SocketNumber(), ErrorCodeOf(udp->error()));
      return;
    }
    connected_ = true;
    if (OnConnected) OnConnected(*this);
    return;
  }
  uint32_t address = 0;
  if (!ResolveIPv4(host_, address)) {
    HandleSocketError(NoSocket, kBadAddress);
    return;
  }
  auto* tcp = new QTcpSocket();
  socket_ = tcp;
  Wire();
  if (!localAddress_.empty() && !tcp->bind(QHostAddress(QString::fromStdString(localAddress_)), 0)) {
    HandleSocketError(SocketNumber(), ErrorCodeOf(tcp->error()));
    return;
  }
  tcp->connectToHost(QHostAddress(address), port_);
}

void TSimpleTCPClient::Disconnect() {
  requested_ = false;
  if (socket_) {
    FreeSocket(socket_);
    socket_ = nullptr;
  }
  Framer.Reset();
  if (connected_) {
    connected_ = false;
    if (OnDisconnected) OnDisconnected(*this);
  }
}

void TSimpleTCPClient::SetConnected(bool connect) {
  if (connect == requested_) return;
  if (!connect) {
    reconnectAt_ = 0;
    Disconnect();
    return;
  }
  requested_ = true;
  // A reconnect already waits for its time after a peer's close.
  if (reconnectAt_ != 0) return;
  Connect();
}

void TSimpleTCPClient::DoClose() {
  Disconnect();
  if (OnDisconnected) OnDisconnected(*this);
  if (!AutoTryReconnect) return;
  // A peer that closes at once would otherwise be called in a tight loop.
  requested_ = true;
  const uint32_t now = Now();
  if (lastAttempt_ == 0 || uint32_t(now - lastAttempt_) > ReconnectSpacingMS)
    Connect();
  else
    reconnectAt_ = NonZero(lastAttempt_ + ReconnectSpacingMS);
}

void TSimpleTCPClient::Tick() {
  if (reconnectAt_ == 0 || !TickReached(Now(), reconnectAt_)) return;
  reconnectAt_ = 0;
  if (requested_) Connect();
}

void TSimpleTCPClient::HandleSocketError(uint32_t socket, int32_t code) {
  if (code == WouldBlock) {
    StartSendBackoff();
    return;
  }
  if (server_) {
    server_->DropConnection(this, code);
    return;
  }
  Disconnect();
  ReportError(socket, code);
}

void TSimpleTCPClient::SetHost(const std::string& host) {
  if (host == host_) return;
  if (requested_) {
    if (!AllowChangeHostAndPortOnConnection) throw ESimpleTCPClientException("Can not change Host while connected");
    SetConnected(false);
    host_ = host;
    SetConnected(true);
    return;
  }
  host_ = host;
}

void TSimpleTCPClient::SetPort(uint16_t port) {
  if (port == port_) return;
  if (requested_) {
    if (!AllowChangeHostAndPortOnConnection) throw ESimpleTCPClientException("Can not change Port while connected");
    SetConnected(false);
    port_ = port;
    SetConnected(true);
    return;
  }
  port_ = port;
}

int32_t TSimpleTCPClient::SendBuffer(const std::string& data) {
  if (!socket_ || data.empty() || !connected_) return 0;
  if (datagram_) {
    const qint64 n = static_cast<QUdpSocket*>(socket_)->writeDatagram(data.data(), qint64(data.size()),
                                                                       QHostAddress(udpTarget_), port_);
    if (n < 0) {
      HandleSocketError(SocketNumber(), ErrorCodeOf(socket_->error()));
      return 0;
    }
    return int32_t(n);
  }
  const int64_t pending = socket_->bytesToWrite();
  if (pending >= SendWaitLimit) {
    StartSendBackoff();
    return 0;
  }
  const int64_t take = std::min<int64_t>(int64_t(data.size()), SendWaitLimit - pending);
  const qint64 n = socket_->write(data.data(), take);
  if (n < 0) {
    HandleSocketError(SocketNumber(), ErrorCodeOf(socket_->error()));
    return 0;
  }
  return int32_t(n);
}

bool TSimpleTCPClient::SendAll(const std::string& data) {
  if (!socket_ || data.empty() || !connected_) return false;
  if (datagram_) return SendBuffer(data) == int32_t(data.size());
  if (socket_->write(data.data(), qint64(data.size())) != qint64(data.size())) {
    HandleSocketError(SocketNumber(), ErrorCodeOf(socket_->error()));
    return false;
  }
  if (socket_->bytesToWrite() > DropPendingLimit) {
    // A peer that stopped reading: this object may be freed by the drop.
    HandleSocketError(SocketNumber(), kNoBufferSpace);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The server

TSimpleTCPServer::TSimpleTCPServer(TSocketTickSource tick) : TCustomSimpleSocket(std::move(tick)) {}

TSimpleTCPServer::~TSimpleTCPServer() {
  // The users' windows are going too: no further events.
  OnAccept = nullptr;
  OnClientConnected = nullptr;
  OnClientDisconnected = nullptr;
  OnClientRead = nullptr;
  OnPeerRefused = nullptr;
  OnError = nullptr;
  OnWriteReady = nullptr;
  OnConnectionReleased = nullptr;
  StopListening();
}

TSimpleTCPClient* TSimpleTCPServer::Client(int32_t index) const {
  if (index < 0 || index >= ClientCount()) return nullptr;
  return clients_[size_t(index)];
}

void TSimpleTCPServer::SetDatagramMode(bool udp) {
  if (!clients_.empty() || udp == datagram_) return;
  datagram_ = udp;
}

uint16_t TSimpleTCPServer::ListeningPort() const {
  if (tcp_) return tcp_->serverPort();
  if (udp_) return udp_->localPort();
  return 0;
}

void TSimpleTCPServer::SetPort(uint16_t port) {
  if (port == port_) return;
  if (listening_) {
    if (!AllowChangeHostAndPortOnConnection) throw ESimpleTCPClientException("Can not change Port while listening");
    SetListen(false);
    port_ = port;
    SetListen(true);
    return;
  }
  port_ = port;
}

void TSimpleTCPServer::SetListen(bool listen) {
  if (listen == listening_) return;
  if (listen)
    listening_ = StartListening();
  else
    StopListening();
}

bool TSimpleTCPServer::StartListening() {
  QHostAddress address(QHostAddress::AnyIPv4);
  if (!bindAddress_.empty()) {
    uint32_t v4 = 0;
    if (!TAllowedHosts::ParseIPv4(bindAddress_, v4)) {
      ReportError(NoSocket, kCantAssignAddress);
      return false;
    }
    address = QHostAddress(v4);
  }
  if (datagram_) {
    udp_ = new QUdpSocket();
    if (!udp_->bind(address, port_)) {
      const int32_t code = ErrorCodeOf(udp_->error());
      FreeSocket(udp_);
      udp_ = nullptr;
      ReportError(NoSocket, code);
      return false;
    }
    QObject::connect(udp_, &QIODevice::readyRead, udp_, [this] { ReadDatagrams(); });
    return true;
  }
  tcp_ = new QTcpServer();
  if (!tcp_->listen(address, port_)) {
    const int32_t code = ErrorCodeOf(tcp_->serverError());
    FreeSocket(tcp_);
    tcp_ = nullptr;
    ReportError(NoSocket, code);
    return false;
  }
  QObject::connect(tcp_, &QTcpServer::newConnection, tcp_, [this] { DoAccept(); });
  QObject::connect(tcp_, &QTcpServer::acceptError, tcp_,
                   [this](QAbstractSocket::SocketError e) { ReportError(NoSocket, ErrorCodeOf(e)); });
  return true;
}

void TSimpleTCPServer::StopListening() {
  while (!clients_.empty()) {
    TSimpleTCPClient* client = clients_.back();
    if (client->connected_) {
      client->connected_ = false;
      if (OnClientDisconnected) OnClientDisconnected(*this, *client);
    }
    Release(client);
  }
  FreeSocket(tcp_);
  tcp_ = nullptr;
  FreeSocket(udp_);
  udp_ = nullptr;
  lastPeer_ = 0;
  lastPeerPort_ = 0;
  listening_ = false;
}

void TSimpleTCPServer::DoAccept() {
  QTcpServer* server = tcp_;
  while (server == tcp_ && tcp_ && tcp_->hasPendingConnections()) {
    QTcpSocket* socket = tcp_->nextPendingConnection();
    if (!socket) break;
    socket->setParent(nullptr);
    if (NoDelay) socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto* client = new TSimpleTCPClient(TickSource());
    client->datagram_ = false;
    client->AdoptAccepted(socket, this);
    bool accept = allowed_.Admits(IPv4Of(socket->peerAddress()));
    if (!accept) {
      if (OnPeerRefused) OnPeerRefused(*this, client->Host());
    } else if (OnAccept) {
      OnAccept(*this, *client, accept);
    }
    if (!accept) {
      if (OnConnectionReleased) OnConnectionReleased(*this, *client);
      delete client;
      continue;
    }
    if (ClientCount() >= EffectiveMaxConnections()) CloseLongestIdle();
    clients_.push_back(client);
    if (OnClientConnected) OnClientConnected(*this, *client);
  }
}

void TSimpleTCPServer::ReadDatagrams() {
  QUdpSocket* udp = udp_;
  while (udp && udp == udp_ && udp->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = udp->receiveDatagram();
    const uint32_t peer = IPv4Of(datagram.senderAddress());
    if (!allowed_.Admits(peer)) {
      // Neither handed on nor answered: the last admitted peer stays the one answered.
      if (OnPeerRefused) OnPeerRefused(*this, DottedOf(peer));
      continue;
    }
    lastPeer_ = peer;
    lastPeerPort_ = uint16_t(datagram.senderPort());
    const QByteArray data = datagram.data();
    if (!data.isEmpty() && OnClientRead) OnClientRead(*this, nullptr, data.toStdString());
  }
}

int32_t TSimpleTCPServer::EffectiveMaxConnections() const {
  int64_t cap = std::max<int32_t>(1, MaxConnections);
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    cap = std::min<int64_t>(cap, std::max<int64_t>(1, int64_t(limit.rlim_cur / 4)));
  return int32_t(cap);
}

void TSimpleTCPServer::CloseLongestIdle() {
  const uint32_t now = Now();
  TSimpleTCPClient* idlest = nullptr;
  for (TSimpleTCPClient* client : clients_)  // oldest first: the first of equals goes
    if (!idlest || uint32_t(now - client->lastActivity_) > uint32_t(now - idlest->lastActivity_)) idlest = client;
  if (idlest) CloseConnection(idlest);
}

std::string TSimpleTCPServer::LastDatagramPeer() const { return lastPeer_ ? DottedOf(lastPeer_) : std::string(); }

void TSimpleTCPServer::Release(TSimpleTCPClient* client) {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it != clients_.end()) clients_.erase(it);
  if (OnConnectionReleased) OnConnectionReleased(*this, *client);
  if (client->readDepth_ > 0)
    client->releaseAfterRead_ = true;
  else
    delete client;
}

void TSimpleTCPServer::CloseConnection(TSimpleTCPClient* client) {
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) return;
  if (client->connected_) {
    client->connected_ = false;
    if (OnClientDisconnected) OnClientDisconnected(*this, *client);
  }
  Release(client);
}

void TSimpleTCPServer::DropConnection(TSimpleTCPClient* client, int32_t code) {
  if (code == WouldBlock) {
    client->StartSendBackoff();
    return;
  }
  const uint32_t socket = client->SocketNumber();
  if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) Release(client);
  ReportError(socket, code);
}

void TSimpleTCPServer::HandleSocketError(uint32_t socket, int32_t code) {
  if (code == WouldBlock) {
    StartSendBackoff();
    return;
  }
  for (auto it = clients_.rbegin(); it != clients_.rend(); ++it)
    if ((*it)->SocketNumber() == socket) {
      Release(*it);
      break;
    }
  ReportError(socket, code);
}

void TSimpleTCPServer::SendToAll(const std::string& data) {
  if (data.empty()) return;
  if (datagram_) {
    if (udp_ && lastPeer_) udp_->writeDatagram(data.data(), qint64(data.size()), QHostAddress(lastPeer_), lastPeerPort_);
    return;
  }
  // A send may drop a connection that stopped reading; the copy keeps the walk valid.
  const std::vector<TSimpleTCPClient*> clients = clients_;
  for (TSimpleTCPClient* client : clients)
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) client->SendAll(data);
}

std::string TSimpleTCPServer::LocalHostName() const { return QHostInfo::localHostName().toStdString(); }

std::string TSimpleTCPServer::LocalIP() const {
  uint32_t address = 0;
  return ResolveIPv4(LocalHostName(), address) ? DottedOf(address) : std::string();
}
