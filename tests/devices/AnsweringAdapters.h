#pragma once
// Adapters that answer, on the far side of a pseudo-terminal: what sits at an address on a
// port and what it says to the requests of a scan and to the extended requests (transport
// duration, firmware, infrared). Each answer goes out in Pieces writes, a few milliseconds
// apart (well within the read's 20 ms interval), as a slow adapter's bytes arrive, or at a
// line's pace. Used by the device tests, the benchmarks and the screenshots.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/ZLNK_Scan.h"

namespace devtest {

// A pseudo-terminal in raw mode: the far side's descriptor; path is the side a port opens.
inline int OpenRawPty(std::string& path) {
  int far = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&far, &slave, name, nullptr, nullptr) != 0) return -1;
  termios raw{};
  ::tcgetattr(far, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(far, TCSANOW, &raw);
  ::close(slave);
  path = name;
  return far;
}


enum class TEchoMode { Exact, Short, Wrong, Silent };

struct TSimulatedAdapter {
  int32_t AddressOnPort = 0;
  // The answers of the plain requests; empty: silent to that request.
  std::vector<uint8_t> SystemReturn, SystemStatus, TrayPosition, Keys;
  int32_t Pieces = 1;
  // Transport duration: the byte it echoes (nothing: the byte received); Silent: none.
  std::optional<uint8_t> TransportEcho;
  bool TransportSilent = false;
  // Firmware: what it returns after the end byte.
  TEchoMode FirmwareEcho = TEchoMode::Exact;
  // Infrared: 64 stored commands, the countdown while it stores one, and what a recording
  // takes in from the remote control.
  std::array<TZLNKIRCode, 64> IRSlots{};
  std::vector<uint8_t> Countdown = {3, 2, 1, 0};
  TZLNKIRCode RemoteControl;
  bool IRSilent = false;           // records and reads get no answer
  std::optional<uint8_t> IRCount;  // a wrong count byte in the answers
};

// A projector answering directly: five bytes, the high four bits of byte 2 its kind.
inline TSimulatedAdapter SimulatedProjector(int32_t addressOnPort, uint8_t kindAndMajor, uint8_t minor, uint8_t status) {
  TSimulatedAdapter a;
  a.AddressOnPort = addressOnPort;
  a.SystemReturn = {uint8_t(addressOnPort * 8 + 7), 0xD0, kindAndMajor, minor, status};
  a.SystemStatus = {uint8_t(addressOnPort * 8 + 7), 0xC1, 0x00};
  a.TrayPosition = {uint8_t(addressOnPort * 8 + 7), 0xA0, 17};
  a.Keys = {uint8_t(addressOnPort * 8 + 7), 0xB0, 0x03};
  return a;
}
// An adapter: six and more bytes, byte 5 its kind, bit 1 of byte 1 set for a slave, then
// its text.
inline TSimulatedAdapter SimulatedAdapter(int32_t addressOnPort, uint8_t kind, bool slave, const std::string& text = "") {
  TSimulatedAdapter a;
  a.AddressOnPort = addressOnPort;
  a.SystemReturn = {uint8_t(addressOnPort * 8 + 7), uint8_t(0xD0 | (slave ? 2 : 0)), 0x01, 0x23, 0x00, kind};
  a.SystemReturn.insert(a.SystemReturn.end(), text.begin(), text.end());
  a.SystemStatus = {uint8_t(addressOnPort * 8 + 7), 0xC1, 0x00};
  a.TrayPosition = {uint8_t(addressOnPort * 8 + 7), 0xA0, 5, 15};
  a.Keys = {uint8_t(addressOnPort * 8 + 7), 0xB0, 0x03};
  return a;
}

// The far side of one port with its adapters, answering on a thread of its own.
class TAnsweringBus {
 public:
  // byteMs above 0: every answer goes out at that line pace, eight bytes a write.
  explicit TAnsweringBus(int farSide, double byteMs = 0) : fd_(farSide), byteMs_(byteMs) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TAnsweringBus() {
    stop_ = true;
    thread_.join();
  }
  TAnsweringBus(const TAnsweringBus&) = delete;
  TAnsweringBus& operator=(const TAnsweringBus&) = delete;

  void Add(const TSimulatedAdapter& adapter) {
    std::lock_guard lock(m_);
    adapters_[adapter.AddressOnPort] = adapter;
  }
  template <class TChange>
  void Change(int32_t addressOnPort, TChange&& change) {
    std::lock_guard lock(m_);
    change(adapters_.at(addressOnPort));
  }
  TSimulatedAdapter Adapter(int32_t addressOnPort) {
    std::lock_guard lock(m_);
    return adapters_.at(addressOnPort);
  }
  // Every byte that reached the far side, and the firmware an adapter was sent.
  std::vector<uint8_t> Received() {
    std::lock_guard lock(m_);
    return received_;
  }
  void ClearReceived() {
    std::lock_guard lock(m_);
    received_.clear();
  }
  std::vector<uint8_t> Firmware(int32_t addressOnPort) {
    std::lock_guard lock(m_);
    return firmware_[addressOnPort];
  }
  // Waits until nothing arrived for a while (the exchange is over).
  // Quiet means nothing new for 50 ms: a busy machine can hold the reading thread off
  // for longer than one short look.
  void WaitQuiet() {
    int quiet = 0;
    for (int i = 0; i < 800 && quiet < 10; ++i) {
      const size_t before = ReceivedCount();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      quiet = (ReceivedCount() == before && !answering_) ? quiet + 1 : 0;
    }
  }

 private:
  size_t ReceivedCount() {
    std::lock_guard lock(m_);
    return received_.size();
  }
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
      uint8_t buffer[512];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::vector<std::pair<TSimulatedAdapter, std::vector<uint8_t>>> answers;
      {
        std::lock_guard lock(m_);
        received_.insert(received_.end(), buffer, buffer + n);
        pending_.insert(pending_.end(), buffer, buffer + n);
        answering_ = true;
        Parse(answers);
      }
      for (auto& [adapter, bytes] : answers) Answer(adapter.Pieces, bytes);
      answering_ = false;
    }
  }
  void Answer(int32_t pieces, const std::vector<uint8_t>& bytes) {
    if (byteMs_ > 0) {
      const auto start = std::chrono::steady_clock::now();
      for (size_t at = 0; at < bytes.size(); at += 8) {
        const size_t n = std::min<size_t>(8, bytes.size() - at);
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(byteMs_ * 1000.0 * double(at + n))));
        if (::write(fd_, bytes.data() + at, n) < 0) return;
      }
      return;
    }
    const size_t parts = size_t(std::max(1, pieces));
    size_t at = 0;
    for (size_t i = 0; i < parts && at < bytes.size(); ++i) {
      const size_t end = i + 1 == parts ? bytes.size() : std::min(bytes.size(), at + (bytes.size() + parts - 1) / parts);
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(4));
      if (::write(fd_, bytes.data() + at, end - at) < 0) return;
      at = end;
    }
  }
  static uint8_t Data(const uint8_t* two) { return uint8_t((two[0] & 0xF0) | (two[1] >> 4)); }
  static std::vector<uint8_t> IRAnswer(const TSimulatedAdapter& a, const TZLNKIRCode& code) {
    const uint16_t m = uint16_t(0xFFFF - code.Modulation);
    std::vector<uint8_t> out = {uint8_t(m & 0xFF), uint8_t(m >> 8), a.IRCount.value_or(uint8_t(code.Pulses.size()))};
    out.insert(out.end(), code.Pulses.begin(), code.Pulses.end());
    return out;
  }
  // Takes complete requests off the front of what arrived; answers are sent outside the lock.
  void Parse(std::vector<std::pair<TSimulatedAdapter, std::vector<uint8_t>>>& answers) {
    for (;;) {
      if (firmwareFor_ >= 0) {
        size_t i = 0;
        for (; i + 1 < pending_.size() || (i < pending_.size() && pending_[i] == ZLNKFirmwareEnd);) {
          if (pending_[i] == ZLNKFirmwareEnd) {
            ++i;
            EndFirmware(answers);
            break;
          }
          firmware_[firmwareFor_].push_back(uint8_t((pending_[i] >> 4) | (pending_[i + 1] & 0xF0)));
          i += 2;
        }
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(i));
        if (firmwareFor_ >= 0) return;
        continue;
      }
      if (pending_.empty()) return;
      const uint8_t b0 = pending_[0];
      if ((b0 & 1) == 0) {  // outside requests and frames (the poll pattern)
        pending_.erase(pending_.begin());
        continue;
      }
      if ((b0 & 7) != 7) {  // a frame to a device: three bytes
        if (pending_.size() < 3) return;
        pending_.erase(pending_.begin(), pending_.begin() + 3);
        continue;
      }
      if (pending_.size() < 3) return;
      const int32_t address = (b0 >> 3) & 15;
      auto it = adapters_.find(address);
      TSimulatedAdapter* a = it == adapters_.end() ? nullptr : &it->second;
      if (!(pending_[1] == 0xD0 && pending_[2] == 0xF0)) {
        const uint8_t code = pending_[1];
        pending_.erase(pending_.begin(), pending_.begin() + 3);
        if (!a) continue;
        const std::vector<uint8_t>& reply = code == 0xD0   ? a->SystemReturn
                                            : code == 0xC0 ? a->SystemStatus
                                            : code == 0xA0 ? a->TrayPosition
                                                           : a->Keys;
        if (!reply.empty()) answers.emplace_back(*a, reply);
        continue;
      }
      if (pending_.size() < 4) return;
      const uint8_t op = pending_[3];
      size_t need = 4;
      if (op == zxTransportDuration || op == zxIRRecord || op == zxIRRead) need = 6;
      if (op == zxIRWrite) {
        need = 12;
        if (pending_.size() < need) return;
        need += 2 * size_t(Data(&pending_[10]));
      }
      if (pending_.size() < need) return;
      std::vector<uint8_t> request(pending_.begin(), pending_.begin() + std::ptrdiff_t(need));
      pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(need));
      if (!a) continue;
      switch (op) {
        case zxFirmwareData:
          firmwareFor_ = address;
          firmware_[address].clear();
          break;
        case zxTransportDuration:
          if (!a->TransportSilent) answers.emplace_back(*a, std::vector<uint8_t>{a->TransportEcho.value_or(Data(&request[4]))});
          break;
        case zxIRRecord:
        case zxIRRead: {
          if (a->IRSilent) break;
          const int32_t n = Data(&request[4]) & 63;
          std::vector<uint8_t> out;
          if (op == zxIRRecord) {
            a->IRSlots[size_t(n)] = a->RemoteControl;
            out = a->Countdown;
          }
          const std::vector<uint8_t> code = IRAnswer(*a, a->IRSlots[size_t(n)]);
          out.insert(out.end(), code.begin(), code.end());
          answers.emplace_back(*a, out);
          break;
        }
        case zxIRWrite: {
          const int32_t n = Data(&request[4]) & 63;
          TZLNKIRCode code;
          code.Modulation = 0xFFFF - (Data(&request[6]) | (Data(&request[8]) << 8));
          for (size_t i = 12; i + 1 < request.size(); i += 2) code.Pulses.push_back(Data(&request[i]));
          a->IRSlots[size_t(n)] = code;
          answers.emplace_back(*a, a->Countdown);
          break;
        }
        default: break;
      }
    }
  }
  void EndFirmware(std::vector<std::pair<TSimulatedAdapter, std::vector<uint8_t>>>& answers) {
    const int32_t address = firmwareFor_;
    firmwareFor_ = -1;
    TSimulatedAdapter& a = adapters_.at(address);
    std::vector<uint8_t> echo = firmware_[address];
    switch (a.FirmwareEcho) {
      case TEchoMode::Exact: break;
      case TEchoMode::Short: echo.resize(echo.size() / 2); break;
      case TEchoMode::Wrong:
        if (!echo.empty()) echo[echo.size() / 2] ^= 0x01;
        break;
      case TEchoMode::Silent: echo.clear(); break;
    }
    if (!echo.empty()) answers.emplace_back(a, echo);
  }

  int fd_;
  double byteMs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> answering_{false};
  std::mutex m_;
  std::map<int32_t, TSimulatedAdapter> adapters_;
  std::vector<uint8_t> received_, pending_;
  std::map<int32_t, std::vector<uint8_t>> firmware_;
  int32_t firmwareFor_ = -1;
  std::thread thread_;
};

}  // namespace devtest
