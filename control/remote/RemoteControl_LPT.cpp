#include "control/remote/RemoteControl_LPT.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "platform/ParallelPort.h"

namespace {

constexpr int64_t kSecond = 10'000'000;

}  // namespace

const char* const TRemoteControlLPT::PortNames[PortCount] = {"OFF ", "$3BC (LPT1)", "$378 (LPT2)", "$278 (LPT3)"};
const uint16_t TRemoteControlLPT::PortBases[PortCount] = {0, 0x3BC, 0x378, 0x278};
const char* const TRemoteControlLPT::CommandNames[CommandCount] = {
    "Start / Stop", "Pause -> Start / Stop", "Start", "Stop", "Pause", "fast forward", "fast backward",
    "Goto next control-command", "Goto prev control-command", "Goto 0"};

TRemoteControlLPT::TRemoteControlLPT(IParallelPortIO& port, IRemoteControlTransport& transport)
    : port_(port), transport_(transport) {}

bool TRemoteControlLPT::DriverRunning() const { return port_.Running(); }

void TRemoteControlLPT::LoadSettings() {
  for (int32_t i = 0; i < 3; ++i) {
    const std::string key = "ComboBox_B" + std::to_string(i + 1) + "ItemIndex";
    KeyCommand[i] = std::clamp(ReadGlobalInteger(SettingsSection, key, KeyCommand[i]), 0, CommandCount - 1);
  }
  On = ReadGlobalBool(SettingsSection, "SpeedButton_ONDown", On);
  SelectPort(std::clamp(ReadGlobalInteger(SettingsSection, "ComboBox_SelectLPTItemIndex", 0), 0, PortCount - 1));
}

void TRemoteControlLPT::SaveSettings() const {
  for (int32_t i = 0; i < 3; ++i)
    WriteGlobalInteger(SettingsSection, "ComboBox_B" + std::to_string(i + 1) + "ItemIndex", KeyCommand[i]);
  WriteGlobalBool(SettingsSection, "SpeedButton_ONDown", On);
  WriteGlobalInteger(SettingsSection, "ComboBox_SelectLPTItemIndex", portIndex_);
}

void TRemoteControlLPT::SelectPort(int32_t index) {
  portIndex_ = std::clamp(index, 0, PortCount - 1);
  if (portIndex_ > 0 && port_.Running()) port_.WritePort(PortBases[portIndex_], 255);
}

std::string TRemoteControlLPT::StatusText() const {
  return port_.Running() ? "Running..." : On ? "Error..." : "Off...";
}

bool TRemoteControlLPT::IdleUpdate(uint32_t now) {
  if (!firstUpdate_ && int32_t(now - gate_) < 0) return false;
  gate_ = now + UpdateIntervalMS;
  const bool wasRunning = shownRunning_, wasOn = shownOn_;
  if (firstUpdate_ || On != appliedOn_) {
    appliedOn_ = On;
    if (On)
      port_.Start(PortBases[portIndex_]);
    else
      port_.Stop();
  } else if (On && !port_.Running()) {
    port_.Start(PortBases[portIndex_]);
  }
  const bool changed = firstUpdate_ || port_.Running() != wasRunning || On != wasOn;
  firstUpdate_ = false;
  shownRunning_ = port_.Running();
  shownOn_ = On;
  return changed;
}

void TRemoteControlLPT::Poll() {
  if (portIndex_ <= 0 || !port_.Running()) return;
  const std::optional<uint8_t> status = port_.ReadPort(uint16_t(PortBases[portIndex_] + 1));
  if (!status) return;
  lastStatus_ = *status;
  const bool now[3] = {(lastStatus_ & 0x20) == 0, (lastStatus_ & 0x80) != 0, (lastStatus_ & 0x40) == 0};
  static constexpr int32_t kKeyCodes[3] = {1, 2, 4};
  for (int32_t i = 0; i < 3; ++i) {
    const bool before = keyDown_[i];
    // The state is recorded even when the event is dropped, so no release repeats later.
    keyDown_[i] = now[i];
    if (now[i] && !before)
      HandleKeyEvent(kKeyCodes[i], Pressed);
    else if (now[i] && before)
      HandleKeyEvent(kKeyCodes[i], Held);
    else if (before && !now[i])
      HandleKeyEvent(kKeyCodes[i], Released);
  }
}

void TRemoteControlLPT::HandleKeyEvent(int32_t key, TKind kind) {
  if (!On || transport_.ProgramBusyOrClosing()) return;
  const int32_t index = key == 1 ? 0 : key == 2 ? 1 : 2;
  const bool press = kind == Pressed;
  bool follow = false;
  switch (KeyCommand[index]) {
    case 0:
      if (press) transport_.StartPause();
      break;
    case 1:
      if (press) {
        if (transport_.TransportState() == 3)
          transport_.StopPlaying();
        else
          transport_.PausePlaying();
      } else if (kind == Released && transport_.TransportState() == 2) {
        transport_.StartPlaying();
      }
      break;
    case 2:
      if (press) transport_.StartPlaying();
      break;
    case 3:
      if (press) transport_.StopPlaying();
      break;
    case 4:
      if (press) transport_.PausePlaying();
      break;
    case 5:
      transport_.SetPosition(transport_.GetPosition() + kSecond);
      follow = true;
      break;
    case 6:
      transport_.SetPosition(transport_.GetPosition() - kSecond);
      follow = true;
      break;
    case 7:
    case 8:
      if (press) {
        const int64_t pos = transport_.GetPosition();
        const int64_t target = KeyCommand[index] == 7 ? transport_.FindNextCommand(pos) : transport_.FindPreviousCommand(pos);
        if (target >= 0) transport_.SetPosition(target);
        follow = true;
      }
      break;
    case 9:
      transport_.SetPosition(0);
      follow = true;
      break;
    default:
      break;
  }
  if (follow) transport_.FollowPosition();
}
