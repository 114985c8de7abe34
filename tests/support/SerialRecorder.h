#pragma once
// The far side of a serial port as a recording device: a pseudo-terminal whose port side
// the program opens and whose far side keeps every byte run with the time it arrived,
// and the DMX and Z-LNK frames cut out of what arrived.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/DMX_Manager.h"
#include "devices/ZLNK_Definitions.h"

namespace serialrec {

// Milliseconds on the steady clock, the time base of the arrivals.
inline double SteadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One byte run that arrived on the far side, at Ms.
struct TArrival {
  double Ms;
  std::vector<uint8_t> Bytes;
};

class TPtyRecorder {
 public:
  TPtyRecorder() = default;
  TPtyRecorder(const TPtyRecorder&) = delete;
  TPtyRecorder& operator=(const TPtyRecorder&) = delete;
  ~TPtyRecorder() {
    Stop();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool Open() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return false;
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    path_ = name;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const std::string& Path() const { return path_; }
  // What arrived, its times counted from originMs.
  std::vector<TArrival> Arrivals(double originMs = 0) {
    std::lock_guard lock(lock_);
    std::vector<TArrival> out = arrivals_;
    for (TArrival& a : out) a.Ms -= originMs;
    return out;
  }
  size_t ArrivalCount() {
    std::lock_guard lock(lock_);
    return arrivals_.size();
  }
  // Forgets what arrived so far (between frames: a frame cut in two is lost).
  void Clear() {
    std::lock_guard lock(lock_);
    arrivals_.clear();
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      if (!(p.revents & POLLIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      uint8_t buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard lock(lock_);
      arrivals_.push_back({SteadyMs(), std::vector<uint8_t>(buffer, buffer + n)});
    }
  }

  int master_ = -1, slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<TArrival> arrivals_;
};

struct TTimedFrame {
  double T;  // seconds after the arrivals' origin (its last byte)
  std::vector<uint8_t> Bytes;
};

inline std::vector<TTimedFrame> DMXFrames(const std::vector<TArrival>& arrivals) {
  static constexpr char kHeader[] = "MOX-DMX-Block[";
  constexpr size_t kHeaderText = sizeof kHeader - 1;
  std::vector<TTimedFrame> frames;
  std::vector<uint8_t> stream;
  for (const TArrival& a : arrivals)
    for (uint8_t byte : a.Bytes) {
      stream.push_back(byte);
      while (!stream.empty() && std::memcmp(stream.data(), kHeader, std::min(stream.size(), kHeaderText)) != 0)
        stream.erase(stream.begin());
      if (stream.size() == size_t(DMXFrameLength)) {
        frames.push_back({a.Ms / 1000, stream});
        stream.clear();
      }
    }
  return frames;
}

inline std::vector<TTimedFrame> ZLnkFrames(const std::vector<TArrival>& arrivals) {
  std::vector<TTimedFrame> frames;
  std::vector<uint8_t> s;
  for (const TArrival& a : arrivals)
    for (uint8_t byte : a.Bytes) {
      if (byte & 1) s.clear();  // a start byte begins a frame
      if (s.empty() && !(byte & 1)) continue;
      s.push_back(byte);
      if (s.size() == size_t(ZLNKFrameBytes)) {
        frames.push_back({a.Ms / 1000, s});
        s.clear();
      }
    }
  return frames;
}

}  // namespace serialrec
