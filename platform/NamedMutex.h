#pragma once
// A mutex that several processes find by name (a lock file held with flock).
// Re-entrant for the owning thread; abandoned ownership cannot happen, the kernel
// drops the lock when a process dies.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class TNamedMutex {
 public:
  // Throws std::runtime_error when the runtime folder cannot be used.
  explicit TNamedMutex(const std::string& name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // True when the calling thread owns the mutex within TimeoutMs (kInfinite waits for ever).
  bool Wait(uint32_t timeoutMs);
  // Gives back one level of ownership that the calling thread took through this object;
  // false when it holds none here (levels taken through another object are given back there).
  bool Release();
  const std::string& Name() const { return name_; }

 private:
  struct Shared;
  static std::shared_ptr<Shared> SharedFor(const std::string& lockPath);
  std::string name_;
  std::shared_ptr<Shared> shared_;
  int heldByThisObject_ = 0;
};

}  // namespace platform
