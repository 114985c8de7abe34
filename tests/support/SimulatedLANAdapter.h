#pragma once
// A LAN input adapter box on loopback: it greets each connection, answers the keep-alive and
// the firmware exchange, records every byte it receives, and sends the lines a test gives it.
// Switches make it greet wrongly, hold its keep-alive answers, or stay silent.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class TSimulatedLANAdapter {
 public:
  bool WrongGreeting = false;
  bool HoldKeepAlive = false;  // keep-alive queries are counted, not answered
  bool Silent = false;         // no greeting and no answers at all
  bool RefuseFirmware = false; // no "DataFlash:sendstream"
  bool HoldWriteAnswer = false; // takes the firmware but never says "DataFlash:writebank:OK"

  std::string Received;  // every byte the system sent
  int32_t Connections = 0;
  int32_t KeepAliveQueries = 0;
  std::string FirmwareBank;
  std::string FirmwareBytes;
  uint32_t FirmwareSize = 0;

  TSimulatedLANAdapter() {
    server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket_ = socket;
        ++Connections;
        phase_ = TPhase::Lines;
        pending_.clear();
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { Read(socket); });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
          if (socket_ == socket) socket_ = nullptr;
          socket->deleteLater();
        });
        if (!Silent) Write(WrongGreeting ? "8Pin-Input-Server to Someone-Else!!\n" : "8Pin-Input-Server to Meridon-Client\n");
      }
    });
  }

  uint16_t Port() const { return server_.serverPort(); }
  bool HasPeer() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  void Write(const std::string& bytes) {
    if (!socket_) return;
    socket_->write(bytes.data(), qint64(bytes.size()));
    socket_->flush();
  }
  void AnswerKeepAlive() { Write("MOX_LAN_Adapter:OK\n"); }
  void Drop() {
    if (socket_) socket_->abort();
  }
  // The lines received, without their LF.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t lf; (lf = Received.find('\n', from)) != std::string::npos; from = lf + 1)
      lines.push_back(Received.substr(from, lf - from));
    return lines;
  }
  int32_t Count(const std::string& line) const {
    int32_t n = 0;
    for (const auto& l : Lines()) n += l == line;
    return n;
  }

 private:
  enum class TPhase { Lines, Size, Firmware };

  void Read(QTcpSocket* socket) {
    const QByteArray data = socket->readAll();
    Received.append(data.constData(), size_t(data.size()));
    for (char c : std::string(data.constData(), size_t(data.size()))) Take(c);
  }

  void Take(char c) {
    if (phase_ == TPhase::Size) {
      sizeBytes_.push_back(c);
      if (sizeBytes_.size() < 4) return;
      std::memcpy(&FirmwareSize, sizeBytes_.data(), 4);  // little-endian on this machine
      phase_ = FirmwareSize == 0 ? TPhase::Lines : TPhase::Firmware;
      return;
    }
    if (phase_ == TPhase::Firmware) {
      FirmwareBytes.push_back(c);
      if (FirmwareBytes.size() < FirmwareSize) return;
      phase_ = TPhase::Lines;
      if (!Silent && !HoldWriteAnswer) Write("DataFlash:writebank:OK\n");
      return;
    }
    if (c != '\n') {
      pending_.push_back(c);
      return;
    }
    const std::string line = pending_;
    pending_.clear();
    if (line == "MOX_LAN_Adapter:OK?") {
      ++KeepAliveQueries;
      if (!Silent && !HoldKeepAlive) AnswerKeepAlive();
    } else if (line.rfind("DataFlash:writebank=", 0) == 0) {
      FirmwareBank = line.substr(20);
      if (Silent || RefuseFirmware) return;
      sizeBytes_.clear();
      FirmwareBytes.clear();
      phase_ = TPhase::Size;
      Write("DataFlash:sendstream\n");
    } else if (line.rfind("DataFlash:burnbank=", 0) == 0) {
      if (!Silent) Write("DataFlash:burnbank:OK\n");
    }
  }

  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  TPhase phase_ = TPhase::Lines;
  std::string pending_;
  std::string sizeBytes_;
};
