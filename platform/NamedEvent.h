#pragma once
// A manual-reset event that several processes find by name. It latches: once set it
// stays set until someone resets it. It lives while any process keeps it open; the
// first process to open it finds it not signalled.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class TNamedEvent {
 public:
  // Throws std::runtime_error when the runtime folder or the event's files cannot be used.
  explicit TNamedEvent(const std::string& name);
  ~TNamedEvent();
  TNamedEvent(const TNamedEvent&) = delete;
  TNamedEvent& operator=(const TNamedEvent&) = delete;

  bool Set();
  bool Reset();
  bool IsSet() const;
  // Waits until the event is set or TimeoutMs passed (0xFFFFFFFF waits for ever); true when set.
  bool Wait(uint32_t timeoutMs) const;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string flagPath_;
  int holderFd_ = -1;
};

}  // namespace platform
