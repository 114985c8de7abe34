#pragma once
// The serial side of the device tests: pseudo-terminal pairs mapped to COM numbers, a port
// that lets the test hold the line and stamps each write with the test's clock, and the
// private settings and user every test gets.
#include <gtest/gtest.h>

#include <pty.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/RS232_Manager.h"
#include "devices/UserInterfaceThread.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/UserDialogs.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"

namespace devtest {

// One pseudo-terminal: the port side is a device path, the test keeps the far side.
class TPty {
 public:
  TPty() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    termios raw{};
    ::tcgetattr(master_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
    ::close(slave);  // the port opens its own
    path_ = name;
  }
  ~TPty() { CloseFarSide(); }
  TPty(const TPty&) = delete;
  TPty& operator=(const TPty&) = delete;

  const std::string& Path() const { return path_; }
  int FarSide() const { return master_; }
  void CloseFarSide() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // What reached the far side within waitMs (stops after want bytes).
  std::vector<uint8_t> ReadFar(size_t want, int waitMs = 2000) {
    std::vector<uint8_t> got;
    while (got.size() < want) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) break;
      uint8_t buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  void WriteFar(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

 private:
  int master_ = -1;
  std::string path_;
};

// A port whose line the test may hold (a write then never completes by itself) and whose
// waits for a held line take no real time: they count on the port's own clock.
class TTestSerialPort : public platform::TSerialPort {
 public:
  std::function<uint32_t()> Clock;  // the test's clock, stamped on every write
  std::function<void()> OnDestroy;
  ~TTestSerialPort() override {
    Close();
    if (OnDestroy) OnDestroy();
  }
  struct TWrite {
    uint32_t StartedMs;
    size_t Count;
  };

  void HoldLine(bool hold) {
    {
      std::lock_guard lock(m_);
      held_ = hold;
    }
    cv_.notify_all();
  }
  uint32_t WaitedMs() const { return waitedMs_.load(); }
  std::vector<TWrite> Writes() {
    std::lock_guard lock(m_);
    return writes_;
  }
  int Descriptor() const { return Fd(); }
  void ClearWrites() {
    std::lock_guard lock(m_);
    writes_.clear();
  }

 protected:
  void WriteStarted(size_t count) override {
    std::lock_guard lock(m_);
    writes_.push_back({Clock ? Clock() : 0, count});
  }
  int Transmit(const uint8_t* data, size_t count, size_t& sent) override {
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return !held_ || AbortRequested(platform::TSerialDirection::Write); });
    }
    return TSerialPort::Transmit(data, count, sent);
  }
  bool WaitForIdle(platform::TSerialDirection direction, uint32_t timeoutMs) override {
    bool held;
    {
      std::lock_guard lock(m_);
      held = held_;
    }
    if (held && direction == platform::TSerialDirection::Write && !Idle(direction)) {
      waitedMs_ += timeoutMs;  // the held line never finishes within the wait
      return false;
    }
    return TSerialPort::WaitForIdle(direction, timeoutMs);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
  std::atomic<uint32_t> waitedMs_{0};
  std::vector<TWrite> writes_;
};

// Private folders and settings, a recording user, pseudo-terminals on COM numbers and the
// test ports behind them.
class TSerialTestBase : public ::testing::Test {
 public:
  void SetUp() override {
    InitGlobaleDefinitionen();
    previousDialogs_ = SetUserDialogs(&dialogs_);
    TRS232Manager::SetRealDeviceFallback(false);
    TRS232Manager::SetPortFactory([this](int32_t number) {
      auto port = std::make_unique<TTestSerialPort>();
      port->Clock = clock_;
      TTestSerialPort* raw = port.get();
      port->OnDestroy = [this, number, raw] {
        std::lock_guard lock(portsLock_);
        if (ports_.count(number) && ports_[number] == raw) ports_.erase(number);
      };
      std::lock_guard lock(portsLock_);
      ports_[number] = raw;
      return port;
    });
  }
  void TearDown() override {
    TRS232Manager::SetPortFactory({});
    TRS232Manager::SetRealDeviceFallback(true);
    SetUserDialogs(previousDialogs_);
    SetUserInterfaceThreadForTests({});
    ptys_.clear();
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }
  // A pseudo-terminal as COM n.
  TPty& MapCOM(int32_t number) {
    auto pty = std::make_unique<TPty>();
    WriteGlobalString("SerialPorts", "COM" + std::to_string(number), pty->Path());
    TPty& ref = *pty;
    ptys_[number] = std::move(pty);
    return ref;
  }
  TPty& Pty(int32_t number) { return *ptys_.at(number); }
  // The test port of COM n while it is open.
  TTestSerialPort& PortOf(int32_t number) {
    std::lock_guard lock(portsLock_);
    return *ports_.at(number);
  }
  bool HasPort(int32_t number) {
    std::lock_guard lock(portsLock_);
    return ports_.count(number) != 0;
  }
  std::vector<std::string> Boxes() {
    std::lock_guard lock(dialogs_.mutex);
    return dialogs_.messages;
  }

  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  std::map<int32_t, std::unique_ptr<TPty>> ptys_;
  std::mutex portsLock_;
  std::map<int32_t, TTestSerialPort*> ports_;
  std::function<uint32_t()> clock_;
};

}  // namespace devtest
