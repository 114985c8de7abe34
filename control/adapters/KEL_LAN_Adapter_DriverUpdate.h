#pragma once
// The firmware ("driver") update of a LAN adapter box: the bank named by the file, the file's
// size and bytes, then the burn, each step waiting for the box's answer line while window
// messages are processed on the master tick. Escape ends a wait. The device's tick stays
// suspended while the update runs. User-interface thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "network/SimpleTCP.h"

class TKEL_LAN_Adapter_Device;

class TKEL_LAN_Adapter_DriverUpdate {
 public:
  static constexpr const char* LogSource = "MOX-NET Adapter";

  TKEL_LAN_Adapter_DriverUpdate(TKEL_LAN_Adapter_Device& device, TSocketTickSource tick);

  // One pass of message processing (default: the event loop's pending events).
  std::function<void()> Pump;
  // Whether Escape is held (default: the live key state).
  std::function<bool()> EscapePressed;

  // The panel hands on every line no handler took.
  void LineArrived(const std::string& line);
  // Runs the whole update; true when the box reported the burn done.
  bool Run(const std::string& fileName);

  std::string LastLine;
  std::string Expected;
  std::string FoundLine;
  bool Found = false;
  bool LineEvent = false;
  bool Running() const { return running_; }

 private:
  // Processes messages until done or ms have passed since from.
  void WaitUntil(uint32_t from, uint32_t ms, const std::function<bool()>& done);
  bool Fail(const std::string& logText, const std::string& boxText);
  void ResetWait();

  TKEL_LAN_Adapter_Device& device_;
  TSocketTickSource tick_;
  bool running_ = false;
};
