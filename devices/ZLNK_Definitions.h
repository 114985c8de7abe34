#pragma once
// The bytes of the Z-LNK bus: three-byte frames (bit 0 set in the first byte only), the
// command codes the devices are driven with, bus addresses and their texts, the address
// map, and the device types a scan reports. Pure functions, no state.
#include <array>
#include <cstdint>
#include <string>

inline constexpr int32_t ZLNKDeviceCount = 64;
inline constexpr int32_t ZLNKBusAddressCount = 128;
inline constexpr int32_t ZLNKAddressBlockCount = 4;
inline constexpr int32_t ZLNKAddressesPerBlock = 32;
inline constexpr int32_t ZLNKUsedAddressesPerBlock = 16;
inline constexpr int32_t ZLNKFrameBytes = 3;

// Frame groups (bits 1..2 of byte 0).
enum TZLNKGroup : int32_t { zgValue = 0, zgSwitch = 1, zgCommand = 2, zgRequest = 3 };

// The command codes of the output values.
enum TZLNKCode : int32_t {
  zcStandby = 0,
  zcSlidePosition = 1,
  zcShutter = 2,
  zcBrightness = 3,
  zcAutoFocus = 4,
  zcHighLight = 5,
  zcAutoShutter = 6,
  zcBlockKeys = 7,
  zcBlockFocus = 8,
  zcFocusMotor = 9,
  zcRelays = 10,
  zcSerialByte = 11,
  zcSerialControl = 12,
  zcIRCommand = 13,
};
inline constexpr int32_t ZLNKCodeCount = 14;
// The largest value a value frame carries.
inline constexpr int32_t ZLNKMaxFrameValue = 1023;

// Direct command frames.
enum TZLNKDirectCommand : int32_t {
  zdFocusForward = 2,
  zdFocusBackward = 3,
  zdFocusStop = 4,
  zdShutterOpen = 7,
  zdShutterClosed = 8,
  zdResetProjector = 11,
  zdClearErrorFlags = 13,
};

// Device classes.
enum TZLNKDeviceClass : uint8_t {
  zdcProjector = 0,
  zdcAnalog = 1,  // 0-10 V adapter
  zdcRelay = 2,
  zdcSerial = 3,  // RS-232 or MIDI adapter
  zdcInfrared = 4,
};

inline constexpr uint8_t ZLNKPollPattern[3] = {0xF0, 0xF0, 0xF0};

// Writes the frame of code and value for the address on its port; 3, or 0 when the code
// makes no frame of that value (codes 11 and 13 take 0..1023 only).
int32_t EncodeZLNKCommand(int32_t code, int32_t addressOnPort, uint8_t* buffer, int32_t value);
// A direct command frame: (address on port) x 8 + 5, command x 4, 0.
int32_t EncodeZLNKCommandFrame(int32_t command, int32_t addressOnPort, uint8_t* buffer);

void SplitZLNKBusAddress(int32_t address, int32_t& port, int32_t& addressOnPort);
int32_t DefaultZLNKBusAddress(int32_t device);
// "A0".."D31"; the address is clamped to 0..127 first.
std::string FormatZLNKAddress(int32_t address);
// Upper-cased; a leading letter adds (letter - 'A') x 32; the rest is a decimal number.
bool ParseZLNKAddress(const std::string& text, int32_t& address);

using TZLNKAddresses = std::array<int32_t, ZLNKDeviceCount>;
using TZLNKAddressMap = std::array<int32_t, ZLNKBusAddressCount>;
// Moves every device off an unused or shared address (the keep device stays), then fills
// the map: the device at each address, -1 for none.
void RebuildZLNKAddressMap(TZLNKAddresses& addresses, int32_t keep, TZLNKAddressMap& map);

// The value a value frame carries.
inline int32_t ZLNKFrameValue(const uint8_t* frame) { return (frame[1] & 0x0E) * 64 + frame[2] / 2; }

// Calls visit(frame) for every complete frame of the bytes: a byte with bit 0 set that has
// two bytes after it; bytes with bit 0 clear are skipped.
template <class TVisit>
void ForEachZLNKFrame(const uint8_t* bytes, int32_t count, TVisit&& visit) {
  int32_t i = 0;
  while (i < count) {
    if ((bytes[i] & 1) == 0 || i + 2 >= count) {
      ++i;
      continue;
    }
    visit(bytes + i);
    i += ZLNKFrameBytes;
  }
}

struct TZLNKDeviceInfo {
  const char* Name;
  uint8_t DeviceClass;
};
inline constexpr int32_t ZLNKDeviceTypeCount = 44;
// The type table; type numbers outside 0..43 give the entry of 0 ("not detected").
const TZLNKDeviceInfo& ZLNKDeviceInfo(int32_t type);
// The projector types that take the remote-focus, reset and clear-error commands.
bool ZLNKHasRemoteFocus(int32_t type);
