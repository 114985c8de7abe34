/*
 * Packs device commands into three-byte bus frames and converts bus addresses between number, text
 * and device map. EncodeZLNKCommand picks one of three frame shapes by code and hands it to Put;
 * all shapes share FrameStart, so the marker bit and address are laid out in one place. A bus
 * address is a block (the port) times 32 plus an address on that port, of which only the first 16
 * are used. RebuildZLNKAddressMap keeps to those when it moves devices.
 */
#include "devices/ZLNK_Definitions.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Bit 0 marks the start of a frame, bits 1..2 hold the group and bits 3..6 the address: address 3
// with zgCommand gives 24 + 4 + 1 = 29. The mask keeps the address to its four bits, so the result
// stays below 128.
int32_t FrameStart(int32_t addressOnPort, int32_t group) { return (addressOnPort & 15) * 8 + group * 2 + 1; }

// The buffer must have room for three bytes. Callers pass the returned length on, and 0 stands for
// "no frame".
int32_t Put(uint8_t* buffer, int32_t b0, int32_t b1, int32_t b2) {
  buffer[0] = uint8_t(b0);
  buffer[1] = uint8_t(b1);
  buffer[2] = uint8_t(b2);
  return ZLNKFrameBytes;
}

// Ten bits of value are split 3 + 7 and shifted left by one, which keeps bit 0 of both bytes
// clear. Brightness 1000 (k 1) gives 16 + 7 * 2 = 30 and 104 * 2 = 208; ZLNKFrameValue turns these
// back into 896 + 104. The value must lie in 0..1023, which the callers see to.
int32_t ValueFrame(int32_t addressOnPort, uint8_t* buffer, int32_t k, int32_t value) {
  return Put(buffer, FrameStart(addressOnPort, zgValue), k * 16 + (value / 128) * 2, (value % 128) * 2);
}

// The state sits in bit 1 below the switch number: switch 7 gives 30 for on and 28 for off.
int32_t SwitchFrame(int32_t addressOnPort, uint8_t* buffer, int32_t number, bool on) {
  return Put(buffer, FrameStart(addressOnPort, zgSwitch), number * 4 + (on ? 2 : 0), 0);
}

int32_t CommandFrame(int32_t addressOnPort, uint8_t* buffer, int32_t command) {
  return Put(buffer, FrameStart(addressOnPort, zgCommand), command * 4, 0);
}

}  // namespace

int32_t EncodeZLNKCommand(int32_t code, int32_t addressOnPort, uint8_t* buffer, int32_t value) {
  switch (code) {
    case zcStandby: return SwitchFrame(addressOnPort, buffer, 7, value != 0);
    // Slide position, serial byte and infrared number all use k 0, and brightness and serial
    // control both use k 1. The bytes alone don't tell these codes apart.
    case zcSlidePosition: return ValueFrame(addressOnPort, buffer, 0, std::clamp(value, 0, 255));
    case zcShutter:
      return CommandFrame(addressOnPort, buffer, value > 0 ? zdShutterClosed : zdShutterOpen);
    case zcBrightness: return ValueFrame(addressOnPort, buffer, 1, std::clamp(value, 0, 1000));
    case zcAutoFocus: return SwitchFrame(addressOnPort, buffer, 0, value != 0);
    case zcHighLight: return SwitchFrame(addressOnPort, buffer, 1, value != 0);
    case zcAutoShutter: return SwitchFrame(addressOnPort, buffer, 3, value != 0);
    case zcBlockKeys: return SwitchFrame(addressOnPort, buffer, 5, value != 0);
    case zcBlockFocus: return SwitchFrame(addressOnPort, buffer, 2, value != 0);
    case zcFocusMotor:
      if (value == 0) return CommandFrame(addressOnPort, buffer, zdFocusStop);
      if (value == 1) return CommandFrame(addressOnPort, buffer, zdFocusForward);
      if (value == 2) return CommandFrame(addressOnPort, buffer, zdFocusBackward);
      // The buffer is left untouched when 0 is returned, so the caller must check the length
      // before sending.
      return 0;
    case zcRelays:
      // Bits 0..3 of the value are the four relays: 5 (first and third closed) gives 128 + 10 =
      // 138. The 128 keeps the frame apart from the listed direct commands, whose second byte is
      // at most 13 * 4 = 52.
      return Put(buffer, FrameStart(addressOnPort, zgCommand), 128 + (value % 16) * 2, value & ~0x0F);
    case zcSerialByte:
    case zcIRCommand:
      // A value above ten bits would spill into the K bit and the next byte: a frame of
      // another kind. Such a value is no frame at all.
      if (value < 0 || value > ZLNKMaxFrameValue) return 0;
      return ValueFrame(addressOnPort, buffer, 0, value);
    case zcSerialControl: return ValueFrame(addressOnPort, buffer, 1, std::clamp(value, 0, ZLNKMaxFrameValue));
    default: return 0;
  }
}

int32_t EncodeZLNKCommandFrame(int32_t command, int32_t addressOnPort, uint8_t* buffer) {
  return CommandFrame(addressOnPort, buffer, command);
}

// Address 37 gives port 1, address 5. The address must not be negative, since division and
// remainder would then be negative too.
void SplitZLNKBusAddress(int32_t address, int32_t& port, int32_t& addressOnPort) {
  port = address / ZLNKAddressesPerBlock;
  addressOnPort = address % ZLNKAddressesPerBlock;
}

// Spreads the devices over the used half of each block: device 20 gets 1 * 32 + 4 = 36, and device
// 63, the last, gets 111.
int32_t DefaultZLNKBusAddress(int32_t device) {
  return (device / ZLNKUsedAddressesPerBlock) * ZLNKAddressesPerBlock + device % ZLNKUsedAddressesPerBlock;
}

std::string FormatZLNKAddress(int32_t address) {
  address = std::clamp(address, 0, ZLNKBusAddressCount - 1);
  return std::string(1, char('A' + address / ZLNKAddressesPerBlock)) + std::to_string(address % ZLNKAddressesPerBlock);
}

// "b4" gives 32 + 4 = 36, and a bare "36" gives the same. The number isn't held to one block, so
// "A40" gives 40, the address written as B8. On failure the caller's address keeps its old value.
bool ParseZLNKAddress(const std::string& text, int32_t& address) {
  std::string upper = text;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  int32_t base = 0;
  size_t start = 0;
  if (!upper.empty() && upper[0] >= 'A' && upper[0] <= 'Z') {
    base = (upper[0] - 'A') * ZLNKAddressesPerBlock;
    start = 1;
  }
  const char* first = upper.data() + start;
  const char* last = upper.data() + upper.size();
  int32_t number = 0;
  const auto [end, ec] = std::from_chars(first, last, number);
  // The whole rest must be digits: a letter alone, trailing characters or a number too large for
  // 32 bits are refused.
  if (ec != std::errc() || end != last || first == last) return false;
  // Added in 64 bits, because a number near the 32-bit limit plus the base would overflow.
  const int64_t value = int64_t(base) + number;
  if (value < 0 || value >= ZLNKBusAddressCount) return false;
  address = int32_t(value);
  return true;
}

void RebuildZLNKAddressMap(TZLNKAddresses& addresses, int32_t keep, TZLNKAddressMap& map) {
  std::array<int32_t, ZLNKBusAddressCount> uses{};
  for (int32_t& a : addresses) {
    a = std::clamp(a, 0, ZLNKBusAddressCount - 1);
    ++uses[size_t(a)];
  }
  auto usable = [](int32_t a) { return a % ZLNKAddressesPerBlock < ZLNKUsedAddressesPerBlock; };
  // There are 64 usable addresses for 64 devices, so a device that has to move finds a free one.
  // Of several devices sharing an address, the earlier ones move and lower its count until the
  // last is alone: with 0 and 1 both on 5, device 0 moves. The keep device holds its place unless
  // its address is outside the used half.
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
    int32_t& a = addresses[size_t(i)];
    if (usable(a) && (i == keep || uses[size_t(a)] == 1)) continue;
    for (int32_t k = 0; k < ZLNKBusAddressCount - 1; ++k) {
      if (!usable(k) || uses[size_t(k)] != 0) continue;
      ++uses[size_t(k)];
      --uses[size_t(a)];
      a = k;
      break;
    }
  }
  map.fill(-1);
  // The addresses are unique by now, so no device overwrites another's entry.
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) map[size_t(addresses[size_t(i)])] = i;
}

bool ZLNKHasRemoteFocus(int32_t type) { return (type >= 1 && type <= 7) || type == 21 || type == 22; }

// The type number is the row index, so rows must keep their order. The second field is a
// TZLNKDeviceClass number. The table is static, so the returned reference stays valid.
const TZLNKDeviceInfo& ZLNKDeviceInfo(int32_t type) {
  static const TZLNKDeviceInfo kTypes[ZLNKDeviceTypeCount] = {
      {"not detected", 0},
      {"Ektapro 4010 / 7000", 0},
      {"Ektapro 4020", 0},
      {"Ektapro 5000", 0},
      {"Ektapro 5020", 0},
      {"Ektapro 7020 / 7010", 0},
      {"Ektapro 9000", 0},
      {"Ektapro 9020 / 9010", 0},
      {"K-Net adapter 1 (master)", 0},
      {"K-Net adapter 1 (slave)", 0},
      {"K-Net adapter 2 (master)", 0},
      {"K-Net adapter 2 (slave)", 0},
      {"K-Net adapter 3 (master)", 0},
      {"K-Net adapter 3 (slave)", 0},
      {"K-Net adapter 4 (master)", 0},
      {"K-Net adapter 4 (slave)", 0},
      {"0-10 V adapter (master)", 1},
      {"0-10 V adapter (slave)", 1},
      {"Audio adapter", 0},
      {"Relay adapter", 2},
      {"Digital adapter", 0},
      {"Z-LNK projector adapter A (master)", 0},
      {"Z-LNK projector adapter A (slave)", 0},
      {"Z-LNK projector adapter B (master)", 0},
      {"Z-LNK projector adapter B (slave)", 0},
      {"Z-LNK projector adapter C (master)", 0},
      {"Z-LNK projector adapter C (slave)", 0},
      {"Z-LNK 4-channel 0-10 V adapter (master)", 1},
      {"Z-LNK 4-channel 0-10 V adapter (slave)", 1},
      {"Z-LNK 4-relay adapter", 2},
      {"Z-LNK analog codec", 0},
      {"Z-LNK digital codec", 0},
      {"Z-LNK projector adapter D (master)", 0},
      {"Z-LNK projector adapter D (slave)", 0},
      {"Z-LNK special adapter (master)", 0},
      {"Z-LNK special adapter (slave)", 0},
      {"Z-LNK RS-232 adapter (master)", 3},
      {"Z-LNK RS-232 adapter (slave)", 3},
      {"Z-LNK infrared adapter (master)", 4},
      {"Z-LNK infrared adapter (slave)", 4},
      {"Z-LNK projector adapter E (master)", 0},
      {"Z-LNK projector adapter E (slave)", 0},
      {"Z-LNK MIDI adapter (master)", 3},
      {"Z-LNK MIDI adapter (slave)", 3},
  };
  return kTypes[type >= 0 && type < ZLNKDeviceTypeCount ? type : 0];
}
