/*
 * Works out what a device should be doing at a given show time and flags the codes whose values
 * have changed. The methods ending in At look up the current command in the owner's store and pass
 * its value through a setter, or for serial and infrared store and flag it directly. Setting
 * changes that affect the timeline raise TransportStatesChanged or RelayStatesChanged, and
 * RecomputeIfFlagged then rewrites the derived values inside the commands. That has to happen
 * before the lookups, which read those values. The last-sent values are kept apart from the wanted
 * ones, and NextRefreshCode rotates through the codes to be repeated.
 */
#include "devices/ZLNK_Device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "devices/ZLNK_Command.h"
#include "foundation/Datei_SectionItem.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"

namespace {

// Serves both as the value not worth writing and as the value read for a missing key, so the two
// always agree. Changing a default also changes what a project without that key loads.
const TZLNKDeviceSettings kDefaults{};
constexpr TZLNKCodeSet kAllCodes = TZLNKCodeSet((1u << ZLNKCodeCount) - 1);

// One character per code, in code order: a set of codes 0 and 1 gives "11" followed by twelve
// zeros.
std::string CodeSetText(TZLNKCodeSet codes) {
  std::string text(ZLNKCodeCount, '0');
  for (int32_t i = 0; i < ZLNKCodeCount; ++i)
    if (codes & ZLNKCodeBit(i)) text[size_t(i)] = '1';
  return text;
}

// Tolerates text of another length: missing characters leave their codes off, extra ones are
// ignored, and anything but '1' counts as off.
TZLNKCodeSet CodeSetFromText(const std::string& text) {
  TZLNKCodeSet codes = 0;
  for (size_t i = 0; i < text.size() && i < size_t(ZLNKCodeCount); ++i)
    if (text[i] == '1') codes |= ZLNKCodeBit(int32_t(i));
  return codes;
}

// Limits instead of cutting off high bits: 4294967596 would otherwise shrink to a believable 300.
// The setters then apply their own ranges.
int32_t Int32Of(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

// The owner may be null; each use checks it first, and without one the device has no command store
// to read.
TZLNKDevice::TZLNKDevice(IZLNKDeviceOwner* owner, int32_t index) : TCustom_Device(index, {}), owner_(owner) {
  Changed = true;
  SettingsChanged = true;
}

// The code is used as an index without a check, so it has to be one of the zc codes.
void TZLNKDevice::Flag(int32_t code) {
  Changed = true;
  UpdateChanged[size_t(code)] = true;
  ShowChanged[size_t(code)] = true;
}

template <class T>
void TZLNKDevice::SetValue(T& field, T value, int32_t code) {
  // An unchanged value raises no flag, which lets the lookups run on every tick without asking for
  // the same value again. Callers limit the value beforehand, so the comparison is between limited
  // values.
  if (field == value) return;
  field = value;
  Flag(code);
}

void TZLNKDevice::SetEnabled(bool on) {
  TCustom_Device::SetEnabled(on);
  if (on && Name().empty()) SetName("Projector " + std::to_string(DeviceNumber()));
  SettingsChanged = true;
  // Flagged by hand, because enabling doesn't alter the standby value and SetValue would therefore
  // raise nothing.
  UpdateChanged[zcStandby] = true;
  ShowChanged[zcStandby] = true;
}

// ---------------------------------------------------------------------------------------
// Values

void TZLNKDevice::SetStandby(bool on) { SetValue(settings_.Standby, on, zcStandby); }

// The level is per mille. Standby is read as it stands now, so StandbyAt has to run before
// BrightnessAt and SlidePositionAt if they are to follow a standby change in the same tick.
void TZLNKDevice::SetBrightness(int32_t level) {
  if (settings_.Standby || !Enabled()) level = 0;
  SetValue(settings_.Brightness, std::clamp(level, 0, 1000), zcBrightness);
}

void TZLNKDevice::SetSlidePosition(int32_t position) {
  if (settings_.Standby || !Enabled()) {
    // 255 is a special position that bypasses the tray limits. With TraySize 80 a round tray has
    // 81 positions, so 83 becomes 2 and -1 becomes 80, while a straight tray stops at 81.
    position = 0;
  } else if (position != 255) {
    const int32_t trayPositions = settings_.TraySize + 1;
    if (settings_.RoundTray)
      position = position < 0 ? settings_.TraySize + position + 1 : position % trayPositions;
    else
      position = std::clamp(position, 0, trayPositions);
  }
  if (position == settings_.SlidePosition) return;
  settings_.SlidePosition = position;
  Changed = true;
  // During playback, a position that the device was last sent is stored without raising its flags,
  // so it isn't requested again. This exception is why SetValue isn't used here.
  if (owner_ && owner_->ShowPlaying() && position == lastSentSlidePosition_) return;
  UpdateChanged[zcSlidePosition] = true;
  ShowChanged[zcSlidePosition] = true;
}

void TZLNKDevice::SetShutter(bool closed) { SetValue(settings_.Shutter, closed, zcShutter); }
// The four relays are compared and flagged as one value, since a single frame carries them all.
void TZLNKDevice::SetRelays(const std::array<bool, 4>& relays) { SetValue(settings_.Relays, relays, zcRelays); }
void TZLNKDevice::SetAutoFocus(bool on) { SetValue(settings_.AutoFocus, on, zcAutoFocus); }
void TZLNKDevice::SetHighLight(bool on) { SetValue(settings_.HighLight, on, zcHighLight); }
void TZLNKDevice::SetAutoShutter(bool on) { SetValue(settings_.AutoShutter, on, zcAutoShutter); }
void TZLNKDevice::SetBlockKeys(bool on) { SetValue(settings_.BlockKeys, on, zcBlockKeys); }
void TZLNKDevice::SetBlockFocus(bool on) { SetValue(settings_.BlockFocus, on, zcBlockFocus); }

// ---------------------------------------------------------------------------------------
// Settings

void TZLNKDevice::SetDeviceClass(uint8_t deviceClass) { settings_.DeviceClass = deviceClass; }

// Scales the lamp level in BrightnessAt, so the new percentage reaches the brightness code at the
// next lookup.
void TZLNKDevice::SetOutput(int32_t percent) {
  settings_.Output = std::clamp(percent, 0, 100);
  SettingsChanged = true;
  Changed = true;
}

void TZLNKDevice::SetAfterglowTimeMS(int32_t ms) {
  ms = std::clamp(ms, 0, 10000);
  if (ms == settings_.AfterglowTimeMS) return;
  settings_.AfterglowTimeMS = ms;
  // The afterglow is part of every transport duration, so the durations stored in the commands are
  // out of date now.
  TransportStatesChanged = true;
  SettingsChanged = true;
  Changed = true;
}

void TZLNKDevice::SetTransportTimeMS(int32_t ms) {
  // The lower limit keeps a tray step from taking no time at all.
  ms = std::clamp(ms, 200, 10000);
  if (ms == settings_.TRansportTimeMS) return;
  settings_.TRansportTimeMS = ms;
  TransportStatesChanged = true;
  // Separate from TransportStatesChanged: recomputing the chain doesn't clear this one.
  TransportTimeChanged = true;
  Changed = true;
}

// This is the extra time for each step after the first in random access; the first step takes the
// normal transport time.
void TZLNKDevice::SetTransportTimeRandomMS(int32_t ms) {
  if (ms == settings_.TRansportTimeRandomMS) return;
  settings_.TRansportTimeRandomMS = ms;
  TransportStatesChanged = true;
  Changed = true;
}

void TZLNKDevice::SetTraySize(int32_t slides) {
  // The upper limit keeps even TraySize + 1 = 251 below 255, the position that SetSlidePosition
  // treats specially.
  slides = std::clamp(slides, 10, 250);
  if (slides == settings_.TraySize) return;
  settings_.TraySize = slides;
  TransportStatesChanged = true;
  Changed = true;
}

void TZLNKDevice::SetRandomAccess(bool on) {
  if (on == settings_.RandomAccess) return;
  settings_.RandomAccess = on;
  TransportStatesChanged = true;
  Changed = true;
}

// Affects the wrap of relative steps and the shorter way round in TransportDuration. The current
// position is fitted to the new tray only at the next SetSlidePosition.
void TZLNKDevice::SetRoundTray(bool on) {
  if (on == settings_.RoundTray) return;
  settings_.RoundTray = on;
  TransportStatesChanged = true;
  Changed = true;
}

// Chooses the codes that MarkAllChanged flags and NextRefreshCode repeats. Setting it flags
// nothing by itself.
void TZLNKDevice::SetUpdateParameterList(TZLNKCodeSet codes) { settings_.UpdateParameterList = codes; }

std::string TZLNKDevice::GetIRCommandDescription(int32_t n) const {
  return n >= 0 && n < IRCommandCount ? settings_.IRCommandDescriptions[size_t(n)] : std::string();
}

void TZLNKDevice::SetIRCommandDescription(int32_t n, const std::string& text) {
  if (n >= 0 && n < IRCommandCount) settings_.IRCommandDescriptions[size_t(n)] = text;
}

// Takes the record over as it is, without the limits of the single setters, so its values must
// already be in range.
void TZLNKDevice::ApplySettings(const TZLNKDeviceSettings& record) {
  // Compared before the record is copied; afterwards both sides would be equal and the change
  // would go unnoticed.
  TransportTimeChanged = record.TRansportTimeMS != settings_.TRansportTimeMS;
  settings_ = record;
  Changed = true;
  SettingsChanged = true;
  TransportStatesChanged = true;
  RelayStatesChanged = true;
  // Assigns rather than only raises: a code outside the update list loses a pending flag here,
  // whereas MarkAllChanged leaves such a flag alone.
  for (int32_t code = 0; code < ZLNKCodeCount; ++code) {
    UpdateChanged[size_t(code)] = InUpdateList(code);
    ShowChanged[size_t(code)] = InUpdateList(code);
  }
}

void TZLNKDevice::MarkAllChanged() {
  for (int32_t code = 0; code < ZLNKCodeCount; ++code)
    if (InUpdateList(code)) {
      UpdateChanged[size_t(code)] = true;
      ShowChanged[size_t(code)] = true;
    }
}

// Gives the value in the form EncodeZLNKCommand takes. Codes without a stored value, such as
// zcFocusMotor, give 0.
int32_t TZLNKDevice::GetCodeValue(int32_t code) const {
  const TZLNKDeviceSettings& s = settings_;
  switch (code) {
    case zcStandby: return s.Standby;
    case zcSlidePosition: return s.SlidePosition;
    case zcShutter: return s.Shutter;
    case zcBrightness: return s.Brightness;
    case zcAutoFocus: return s.AutoFocus;
    case zcHighLight: return s.HighLight;
    case zcAutoShutter: return s.AutoShutter;
    case zcBlockKeys: return s.BlockKeys;
    case zcBlockFocus: return s.BlockFocus;
    // Relay i becomes bit i: the first and third closed give 1 + 4 = 5.
    case zcRelays: return (s.Relays[0] ? 1 : 0) | (s.Relays[1] ? 2 : 0) | (s.Relays[2] ? 4 : 0) | (s.Relays[3] ? 8 : 0);
    case zcSerialByte:
    // Both serial codes read the same field; which flag SerialAt raised tells whether it holds a
    // data byte or a control value.
    case zcSerialControl: return s.SerialValue;
    case zcIRCommand: return s.IRValue;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------
// Last sent

void TZLNKDevice::SetLastSentBrightness(int32_t percent) {
  // The last-sent setters don't compare, and they raise only Changed. Recording a sent value
  // therefore never requests another send.
  lastSentBrightness_ = percent;
  Changed = true;
}
void TZLNKDevice::SetLastSentSlidePosition(int32_t position) {
  // SetSlidePosition checks against this during playback, so it should be set only to what was
  // really sent.
  lastSentSlidePosition_ = position;
  Changed = true;
}
void TZLNKDevice::SetLastSentShutter(bool closed) {
  lastSentShutter_ = closed;
  Changed = true;
}
void TZLNKDevice::SetLastSentStandby(bool on) {
  lastSentStandby_ = on;
  Changed = true;
}
void TZLNKDevice::SetLastSentRelays(const std::array<bool, 4>& relays) {
  lastSentRelays_ = relays;
  Changed = true;
}

// Builds the display text along with the value: 65 gives "'A',  65,  $41". The hex part shows the
// low byte only, so two digits always fit the buffer.
void TZLNKDevice::SetLastSentSerialValue(int32_t value) {
  lastSentSerialValue_ = value;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%.2X", unsigned(value) & 0xFFu);
  lastSentSerialText_ = std::to_string(value) + ",  $" + hex;
  // Zero and negative values get no character part, which keeps a null character out of the text.
  if (value > 0) lastSentSerialText_ = "'" + std::string(1, char(value)) + "',  " + lastSentSerialText_;
  Changed = true;
}

void TZLNKDevice::SetLastSentIRCommand(int32_t n) {
  lastSentIRCommand_ = n;
  // The description is copied in now; renaming the command later doesn't alter this text. A number
  // out of range shows without a description.
  lastSentIRText_ = "#" + std::to_string(n) + "  " + GetIRCommandDescription(n);
  Changed = true;
}

// Clears the texts only; the last-sent numbers stay as they were.
void TZLNKDevice::ClearDisplayTexts() {
  lastSentSerialText_.clear();
  lastSentIRText_.clear();
  Changed = true;
}

// ---------------------------------------------------------------------------------------
// Show time

int32_t TZLNKDevice::BrightnessAt(int64_t time) {
  // A disabled device or a missing store means dark. The result is read back from the settings, so
  // it includes the limits and the standby rule of SetBrightness.
  if (!Enabled()) {
    SetBrightness(0);
    return settings_.Brightness;
  }
  TCommandListmanager* store = owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) {
    SetBrightness(0);
    return settings_.Brightness;
  }
  TCommandStoreAccess access(store, false);
  // Without access the previous level is kept. Falling back to 0 here would make the lamp drop out
  // whenever the store is in use.
  if (!access) return settings_.Brightness;
  TCommandList* list = store->GetCommandList(&TZLNKLampCommand::ClassDescriptor(), DeviceNumber(), false);
  // A missing list or an item of another class ends as null, which is treated as a dark lamp.
  auto* fade = list ? dynamic_cast<TZLNKLampCommand*>(list->GetItem(list->IndexOfTime(time))) : nullptr;
  if (!fade) {
    SetBrightness(0);
    return settings_.Brightness;
  }
  // Percent times percent gives per mille; halves go to the even neighbour.
  const double level = double(fade->BrightnessAtFromPrevious(time)) * settings_.Output / 10.0;
  // A fade at 50 percent with Output 75 gives 50 * 75 / 10 = 375 per mille.
  SetBrightness(int32_t(std::nearbyint(level)));
  return settings_.Brightness;
}

namespace {

// The last command of the device's list of that class that starts at or before the time.
template <class T>
T* CommandAt(TCommandListmanager& store, int32_t device, int64_t time) {
  // Call this with store access held and use the command only while it lasts.
  TCommandList* list = store.GetCommandList(&T::ClassDescriptor(), device, false);
  return list ? dynamic_cast<T*>(list->GetItem(list->IndexOfTime(time))) : nullptr;
}

// A command that has just become current: it started within the last output tick.
bool JustStarted(const TCustomCommand& command, int64_t time) {
  // With a start of 1000 and a resolution of 40, times 1000 to 1040 count and 1041 doesn't. The
  // window lets a tick that misses the exact start still catch the command.
  const int64_t start = command.StartTime();
  return time == start || (time >= start && time - start <= command.GetTimeResolution());
}

}  // namespace

// The lookup time is moved back by the afterglow: with 500 ms, a transport at 10 s changes the
// position at 10.5 s. The position then holds until the next transport.
int32_t TZLNKDevice::SlidePositionAt(int64_t time) {
  TCommandListmanager* store = Enabled() && owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) {
    SetSlidePosition(0);
    return settings_.SlidePosition;
  }
  TCommandStoreAccess access(store, false);
  if (!access) return settings_.SlidePosition;
  // The tray moves once the lamp has had its afterglow time to go dark.
  const auto* transport = CommandAt<TZLNKTransportCommand>(
      *store, DeviceNumber(), time - int64_t(settings_.AfterglowTimeMS) * ShowTimePerMillisecond);
  // Before the first transport the tray rests at 0.
  SetSlidePosition(transport ? transport->SlideNr() : 0);
  return settings_.SlidePosition;
}

bool TZLNKDevice::StandbyAt(int64_t time) {
  TCommandListmanager* store = Enabled() && owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) {
    SetStandby(false);
    return settings_.Standby;
  }
  TCommandStoreAccess access(store, false);
  if (!access) return settings_.Standby;
  const auto* standby = CommandAt<TZLNKStandbyCommand>(*store, DeviceNumber(), time);
  // Standby lasts only as long as its command, with the end excluded: a start of 1000 and a
  // duration of 500 give on at 1499 and off at 1500.
  SetStandby(standby && time < standby->StartTime() + standby->Duration());
  return settings_.Standby;
}

bool TZLNKDevice::ShutterAt(int64_t time) {
  TCommandListmanager* store = Enabled() && owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) {
    SetShutter(false);
    return settings_.Shutter;
  }
  TCommandStoreAccess access(store, false);
  if (!access) return settings_.Shutter;
  const auto* shutter = CommandAt<TZLNKShutterCommand>(*store, DeviceNumber(), time);
  // The shutter is closed for the length of the command and opens at its end, even if no other
  // command follows.
  SetShutter(shutter && time < shutter->StartTime() + shutter->Duration());
  return settings_.Shutter;
}

std::array<bool, 4> TZLNKDevice::RelaysAt(int64_t time) {
  TCommandListmanager* store = Enabled() && owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) {
    SetRelays({false, false, false, false});
    return settings_.Relays;
  }
  TCommandStoreAccess access(store, false);
  if (!access) return settings_.Relays;
  std::array<bool, 4> relays{};
  // Reads the resolved states that RecomputeRelayStates wrote, not the actions themselves. They
  // hold until the next relay command, whatever the duration.
  if (const auto* relay = CommandAt<TZLNKRelaisCommand>(*store, DeviceNumber(), time))
    for (size_t i = 0; i < 4; ++i) relays[i] = relay->RelayStates[i] != 0;
  SetRelays(relays);
  return settings_.Relays;
}

// Sends a command as a stream, one value per call. Two bytes 65, 66 with delay 10 and sequence 5
// give 261, 65, 66, 10, 517 and then -1 for "nothing". Since each call moves the stream on, call
// it once per output step; an extra call would replace a value before it was sent.
int32_t TZLNKDevice::SerialAt(int64_t time) {
  TCommandListmanager* store = Enabled() && owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) {
    settings_.SerialValue = -1;
    // Forgetting the command lets it start again when the store returns and the time is at its
    // start.
    LastSerialCommand = nullptr;
    return settings_.SerialValue;
  }
  TCommandStoreAccess access(store, false);
  if (!access) return settings_.SerialValue;
  const auto* command = CommandAt<TZLNKRS232Command>(*store, DeviceNumber(), time);
  if (!command) {
    settings_.SerialValue = -1;
  } else if (command != LastSerialCommand && JustStarted(*command, time)) {
    SerialStreaming = true;
    SerialStreamPosition = 0;
    // The sequence wraps from 255 to 0, so start markers stay within 256..511 and end markers
    // within 512..767, all inside the ten bits of a value frame.
    SerialSequence = uint8_t(SerialSequence + 1);
    settings_.SerialValue = 256 + SerialSequence;  // start marker
    Flag(zcSerialControl);
  } else if (SerialStreaming) {
    const auto n = int32_t(command->RS232Data.size());
    if (SerialStreamPosition < n) {
      // Stored and flagged directly instead of through SetValue: of two equal bytes in a row,
      // SetValue would drop the second.
      settings_.SerialValue = command->RS232Data[size_t(SerialStreamPosition)];
      Flag(zcSerialByte);
      ++SerialStreamPosition;
    } else if (SerialStreamPosition == n) {
      settings_.SerialValue = command->RS232Delay;
      Flag(zcSerialControl);
      ++SerialStreamPosition;
    } else if (SerialStreamPosition == n + 1) {
      settings_.SerialValue = 512 + SerialSequence;  // end marker
      Flag(zcSerialControl);
      ++SerialStreamPosition;
    } else {
      SerialStreaming = false;
      SerialStreamPosition = INT32_MAX;
      settings_.SerialValue = -1;
    }
  } else {
    settings_.SerialValue = -1;
  }
  // Remembered on every pass, so a command that is still current isn't taken for a new one at the
  // next tick.
  LastSerialCommand = command;
  return settings_.SerialValue;
}

int32_t TZLNKDevice::IRAt(int64_t time) {
  TCommandListmanager* store = Enabled() && owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) {
    settings_.IRValue = -1;
    LastIRCommand = nullptr;
    return settings_.IRValue;
  }
  TCommandStoreAccess access(store, false);
  if (!access) return settings_.IRValue;
  const auto* command = CommandAt<TZLNKIRCommand>(*store, DeviceNumber(), time);
  // Each infrared command is sent once, as it becomes current.
  if (command && command != LastIRCommand && JustStarted(*command, time)) {
    // The test is on the command and not on its number, so two commands in a row with the same
    // number are both sent.
    settings_.IRValue = command->IR_Command_ID;
    Flag(zcIRCommand);
  } else {
    // The number lasts for a single call; -1 means nothing to send, and EncodeZLNKCommand makes no
    // frame of it.
    settings_.IRValue = -1;
  }
  LastIRCommand = command;
  return settings_.IRValue;
}

// Returns milliseconds for the tray's way between two slides, with the afterglow included.
int32_t TZLNKDevice::TransportDuration(int32_t from, int32_t to) const {
  const TZLNKDeviceSettings& s = settings_;
  // Moves to or from the special position 255 take a fixed time, as the distance in slides says
  // nothing about them.
  if (from == 255 || to == 255) return 5000;
  // 64 bits and a remainder in place of stepping down by the tray: a crafted slide number
  // neither overflows nor loops long. The remainder keeps what the loop leaves for a
  // multiple of the tray (a full tray, not 0).
  int64_t c = std::abs(int64_t(to) - int64_t(from));
  // No movement still leaves the afterglow, so the duration isn't 0 unless the afterglow is.
  if (c == 0) return s.AfterglowTimeMS;
  if (s.RoundTray) {
    const int64_t d = int64_t(s.TraySize) + 1;
    if (d > 0 && c > d) c = (c - 1) % d + 1;
    // A round tray goes the shorter way: with TraySize 80, from 78 to 2 is 76 steps forward in
    // number but only 81 - 76 = 5 across the end.
    if (c > d / 2) c = d - c;
  }
  // For 5 steps with afterglow 500, transport time 1000 and random time 100, random access takes
  // 500 + 1000 + 4 * 100 = 1900 ms; without it, 5 * 1000 + 500 = 5500 ms.
  const int64_t ms = s.RandomAccess ? int64_t(s.AfterglowTimeMS) + s.TRansportTimeMS + (c - 1) * s.TRansportTimeRandomMS
                                    : c * s.TRansportTimeMS + s.AfterglowTimeMS;
  return int32_t(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

// Walks the list in order and gives each command its slide, steps and duration from the one
// before. An absolute 5 followed by a relative +3 gives slide 5 with 5 steps, then slide 8 with 3.
void TZLNKDevice::RecomputeTransportCommands() {
  TCommandListmanager* store = owner_ ? owner_->ActiveStore() : nullptr;
  // Leaving here or at the access check keeps TransportStatesChanged raised, so the next
  // RecomputeIfFlagged tries again.
  if (!store) return;
  {
    // Exclusive: the chain writes the commands the output threads read.
    TCommandStoreAccess access(store, true);
    if (!access) return;
    TCommandList* list = store->GetCommandList(&TZLNKTransportCommand::ClassDescriptor(), DeviceNumber(), false);
    int32_t previous = 0;
    for (int32_t i = 0; list && i < list->Size(); ++i) {
      auto* t = dynamic_cast<TZLNKTransportCommand*>(list->GetItem(i));
      // Deleted commands are left out of the chain; the next one follows on from the last that
      // remains.
      if (!t || t->IsDeleted()) continue;
      if (t->IsRelative()) {
        int64_t slide = int64_t(previous) + t->SlideSteps();
        // With TraySize 80, slide 79 plus 4 steps gives 83 % 81 = 2.
        if (settings_.RoundTray) slide %= int64_t(settings_.TraySize) + 1;
        t->SetChainValues(int32_t(slide), t->SlideSteps());
      } else {
        // An absolute command keeps its slide, and only the step count is derived.
        t->SetChainValues(t->SlideNr(), int32_t(int64_t(t->SlideNr()) - previous));
      }
      // Has to follow SetChainValues, since SlideNr gives a relative command's new slide only
      // after that.
      t->SetDuration(int64_t(TransportDuration(previous, t->SlideNr())) * ShowTimePerMillisecond);
      t->InvalidateArea();
      // The chain goes on from 0 after a 255, so a relative +1 leads to slide 1 and not 256.
      previous = t->SlideNr() == 255 ? 0 : t->SlideNr();
    }
  }
  TransportStatesChanged = false;
}

// Resolves each relay's action into a state, carrying states forward: if the first command closes
// relay 0 and the second closes relay 1 and leaves relay 0 unchanged, the second ends as 1, 1, 0,
// 0. Needs exclusive access because it writes into the commands.
void TZLNKDevice::RecomputeRelayStates() {
  TCommandListmanager* store = owner_ ? owner_->ActiveStore() : nullptr;
  if (!store) return;
  {
    TCommandStoreAccess access(store, true);
    if (!access) return;
    TCommandList* list = store->GetCommandList(&TZLNKRelaisCommand::ClassDescriptor(), DeviceNumber(), false);
    std::array<uint8_t, 4> state{};  // all open before the first command
    for (int32_t i = 0; list && i < list->Size(); ++i) {
      auto* r = dynamic_cast<TZLNKRelaisCommand*>(list->GetItem(i));
      if (!r || r->IsDeleted()) continue;
      for (int32_t k = 0; k < 4; ++k) {
        const uint8_t action = r->GetRelayAction(k);
        // Any action other than Unchange or Close opens the relay.
        r->RelayStates[size_t(k)] =
            action == TZLNKRelaisCommand::Unchange ? state[size_t(k)] : (action == TZLNKRelaisCommand::Close ? 1 : 0);
      }
      state = r->RelayStates;
    }
  }
  RelayStatesChanged = false;
}

// Does nothing while no flag is up, so it can be called often. Run it after edits and before
// reading slide positions or relays.
void TZLNKDevice::RecomputeIfFlagged() {
  if (TransportStatesChanged) RecomputeTransportCommands();
  if (RelayStatesChanged) RecomputeRelayStates();
}

// Picks a code to repeat on every fifth call: a pick sets the countdown to 3, four calls bring it
// to -1, and the next one picks again. The code is set only on a pick.
bool TZLNKDevice::NextRefreshCode(int32_t& code) {
  // The mask test guarantees that the loop below finds a code; with an empty set it would never
  // end.
  if (Enabled() && RefreshCountdown < 0 && (settings_.UpdateParameterList & kAllCodes) != 0) {
    RefreshCountdown = 3;
    do {
      RefreshIndex = uint8_t((RefreshIndex + 1) % ZLNKCodeCount);
    } while (!InUpdateList(RefreshIndex));
    code = RefreshIndex;
    // Events are never repeated.
    return code != zcSerialByte && code != zcSerialControl && code != zcIRCommand;
  }
  --RefreshCountdown;
  return false;
}

// ---------------------------------------------------------------------------------------
// Project keys

void TZLNKDevice::SaveToSection(TSectionItemDatei& file) {
  // Only settings are written. Position, brightness, standby, shutter and relays are left out,
  // because the lookups derive them from the timeline again.
  TCustom_Device::SaveToSection(file);
  const std::string section = GetSectionName();
  const TZLNKDeviceSettings& s = settings_;
  file.WriteInt64IfNotDefault(section, "DeviceClass", s.DeviceClass, kDefaults.DeviceClass);
  file.WriteInt64IfNotDefault(section, "AfterglowTimeMS", s.AfterglowTimeMS, kDefaults.AfterglowTimeMS);
  file.WriteInt64IfNotDefault(section, "TRansportTimeMS", s.TRansportTimeMS, kDefaults.TRansportTimeMS);
  file.WriteInt64IfNotDefault(section, "TRansportTimeRandomMS", s.TRansportTimeRandomMS,
                              kDefaults.TRansportTimeRandomMS);
  file.WriteInt64IfNotDefault(section, "Output", s.Output, kDefaults.Output);
  file.WriteInt64IfNotDefault(section, "TraySize", s.TraySize, kDefaults.TraySize);
  file.WriteBoolIfNotDefault(section, "RoundTray", s.RoundTray, kDefaults.RoundTray);
  file.WriteBoolIfNotDefault(section, "RandomAccess", s.RandomAccess, kDefaults.RandomAccess);
  file.WriteBoolIfNotDefault(section, "AutoFocus", s.AutoFocus, false);
  file.WriteBoolIfNotDefault(section, "HighLight", s.HighLight, false);
  file.WriteBoolIfNotDefault(section, "AutoShutter", s.AutoShutter, false);
  file.WriteBoolIfNotDefault(section, "BlockKeys", s.BlockKeys, false);
  file.WriteBoolIfNotDefault(section, "BlockFocus", s.BlockFocus, false);
  for (int32_t i = 0; i < IRCommandCount; ++i)
    file.WriteStringIfNotDefault(section, "IRCommandDescription_" + std::to_string(i),
                                 s.IRCommandDescriptions[size_t(i)], "");
  file.WriteStringIfNotDefault(section, "UpdateParameterList", CodeSetText(s.UpdateParameterList),
                               CodeSetText(kDefaults.UpdateParameterList));
}

void TZLNKDevice::LoadFromSection(TSectionItemDatei& file) {
  // The base part is read first, then the values go through the setters, so a project file is held
  // to the same limits as other input and raises the same flags: an afterglow of 20000 loads as
  // 10000.
  TCustom_Device::LoadFromSection(file);
  const std::string section = GetSectionName();
  // A class outside 0..4 is kept as read; the output skips such a device.
  SetDeviceClass(uint8_t(std::clamp<int64_t>(file.ReadInt64(section, "DeviceClass", kDefaults.DeviceClass), 0, 255)));
  SetAfterglowTimeMS(Int32Of(file.ReadInt64(section, "AfterglowTimeMS", kDefaults.AfterglowTimeMS)));
  SetTransportTimeMS(Int32Of(file.ReadInt64(section, "TRansportTimeMS", kDefaults.TRansportTimeMS)));
  SetTransportTimeRandomMS(Int32Of(file.ReadInt64(section, "TRansportTimeRandomMS", kDefaults.TRansportTimeRandomMS)));
  SetOutput(Int32Of(file.ReadInt64(section, "Output", kDefaults.Output)));
  SetTraySize(Int32Of(file.ReadInt64(section, "TraySize", kDefaults.TraySize)));
  SetRandomAccess(file.ReadBool(section, "RandomAccess", kDefaults.RandomAccess));
  SetRoundTray(file.ReadBool(section, "RoundTray", kDefaults.RoundTray));
  // These switches pass through SetValue, so one that differs from the present state is flagged
  // for output as well.
  SetAutoFocus(file.ReadBool(section, "AutoFocus", false));
  SetHighLight(file.ReadBool(section, "HighLight", false));
  SetAutoShutter(file.ReadBool(section, "AutoShutter", false));
  SetBlockKeys(file.ReadBool(section, "BlockKeys", false));
  SetBlockFocus(file.ReadBool(section, "BlockFocus", false));
  for (int32_t i = 0; i < IRCommandCount; ++i)
    SetIRCommandDescription(i, file.ReadString(section, "IRCommandDescription_" + std::to_string(i), ""));
  SetUpdateParameterList(
      CodeSetFromText(file.ReadString(section, "UpdateParameterList", CodeSetText(kDefaults.UpdateParameterList))));
}
