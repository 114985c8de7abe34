/*
 * Checks the wire layer of the bus: frames of three bytes are encoded from a code, an address and
 * a value, decoded again, and found in a byte stream by their start bit. The address tests work on
 * one number, 32 times the block plus the address on the port, from which texts, default numbering
 * and the device map are derived. The tests share no state, so their order does not matter.
 */
#include "devices/ZLNK_Definitions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Returns as many bytes as the encoder reports, so a refused command compares equal to an empty
// list. The 0xAA fill exposes a byte that was counted but not written.
std::vector<uint8_t> Encode(int32_t code, int32_t address, int32_t value) {
  uint8_t buffer[3] = {0xAA, 0xAA, 0xAA};
  const int32_t n = EncodeZLNKCommand(code, address, buffer, value);
  return std::vector<uint8_t>(buffer, buffer + n);
}

TEST(ZLNKWireFormat, CommandFrames) {
  struct TCase {
    int32_t code, address, value;
    std::vector<uint8_t> bytes;
  };
  // Byte 0 is the address times 8, a group in bits 1 and 2, and the start bit: address 3 in group
  // 0 gives 0x19. A value is split into 3 high and 7 low bits, both shifted left by one: 1000 = 7
  // x 128 + 104 gives 0x0E and 0xD0, and brightness adds 0x10 to the middle byte. A switch has its
  // number from bit 2 up and its state in bit 1, so 0x1E is switch 7 on.
  const TCase cases[] = {
      {zcBrightness, 3, 1000, {0x19, 0x1E, 0xD0}},
      {zcBrightness, 3, 1500, {0x19, 0x1E, 0xD0}},    // clamped to 1000
      {zcSlidePosition, 0, 300, {0x01, 0x02, 0xFE}},  // clamped to 255
      {zcSlidePosition, 0, -4, {0x01, 0x00, 0x00}},
      {zcStandby, 2, 1, {0x13, 0x1E, 0x00}},
      {zcStandby, 2, 0, {0x13, 0x1C, 0x00}},
      {zcShutter, 2, 1, {0x15, 0x20, 0x00}},
      {zcShutter, 2, 0, {0x15, 0x1C, 0x00}},
      {zcRelays, 1, 0b0101, {0x0D, 0x8A, 0x00}},
      {zcAutoFocus, 0, 1, {0x03, 0x02, 0x00}},
      {zcHighLight, 0, 1, {0x03, 0x06, 0x00}},
      {zcAutoShutter, 0, 1, {0x03, 0x0E, 0x00}},
      {zcBlockKeys, 0, 1, {0x03, 0x16, 0x00}},
      {zcBlockFocus, 15, 0, {0x7B, 0x08, 0x00}},
      {zcFocusMotor, 4, 0, {0x25, 0x10, 0x00}},
      {zcFocusMotor, 4, 1, {0x25, 0x08, 0x00}},
      {zcFocusMotor, 4, 2, {0x25, 0x0C, 0x00}},
      {zcFocusMotor, 4, 5, {}},
      {zcSerialByte, 1, 0x41, {0x09, 0x00, 0x82}},
      {zcSerialByte, 1, 1023, {0x09, 0x0E, 0xFE}},
      {zcSerialByte, 1, 1024, {}},  // would set the K bit: no frame
      {zcSerialByte, 1, -1, {}},
      {zcSerialControl, 1, 256 + 3, {0x09, 0x14, 0x06}},
      {zcSerialControl, 1, 5000, {0x09, 0x1E, 0xFE}},  // clamped to 1023
      {zcIRCommand, 6, 12, {0x31, 0x00, 0x18}},
      {zcIRCommand, 6, 20000, {}},
      {14, 0, 1, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Encode(c.code, c.address, c.value), c.bytes) << c.code << " " << c.value;

  // A raw command shares the shutter's group, hence 0x15 for address 2 here too.
  uint8_t frame[3];
  ASSERT_EQ(EncodeZLNKCommandFrame(zdResetProjector, 2, frame), 3);
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + 3), (std::vector<uint8_t>{0x15, 44, 0}));
}

TEST(ZLNKWireFormat, EveryValueFrameCarriesItsValueBack) {
  uint8_t frame[3];
  for (int32_t v = 0; v <= 1000; ++v) {
    ASSERT_EQ(EncodeZLNKCommand(zcBrightness, 9, frame, v), 3);
    // The start bit belongs to the first byte alone; set in a data byte, it would make the frame
    // search begin in the middle of a frame.
    EXPECT_EQ(frame[0] & 1, 1);
    EXPECT_EQ(frame[1] & 1, 0);
    EXPECT_EQ(frame[2] & 1, 0);
    EXPECT_EQ(ZLNKFrameValue(frame), v);
  }
}

TEST(ZLNKWireFormat, AddressesAndTheirTexts) {
  // Device 17 is the second device of the second block: 1 x 32 + 1 = 33. Formatting limits a bad
  // address instead of failing, so 500 is shown as 127, which is D31.
  EXPECT_EQ(DefaultZLNKBusAddress(17), 33);
  int32_t port = -1, onPort = -1;
  SplitZLNKBusAddress(33, port, onPort);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(onPort, 1);
  EXPECT_EQ(FormatZLNKAddress(33), "B1");
  EXPECT_EQ(FormatZLNKAddress(500), "D31");
  EXPECT_EQ(FormatZLNKAddress(-3), "A0");

  struct TText {
    const char* text;
    bool valid;
    int32_t address;
  };
  // Either a block letter in upper or lower case with a number, or the bare address: c5 is 2 x 32
  // + 5 = 69. What a refused text leaves in the output is not checked, so the return value
  // decides.
  for (const TText& t : {TText{"c5", true, 69}, {"B12", true, 44}, {"7", true, 7}, {"200", false, 0},
                         {"X", false, 0}, {"", false, 0}, {"E0", false, 0}, {"A1x", false, 0}}) {
    int32_t a = -1;
    EXPECT_EQ(ParseZLNKAddress(t.text, a), t.valid) << t.text;
    if (t.valid) {
      EXPECT_EQ(a, t.address) << t.text;
    }
  }
}

TEST(ZLNKWireFormat, AddressMapHoldsEveryDeviceOnceOnAUsableAddress) {
  TZLNKAddresses addresses;
  TZLNKAddressMap map;
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) addresses[size_t(i)] = DefaultZLNKBusAddress(i);
  // Devices 5 and 9 share an address; the device just changed is another one.
  addresses[24] = 5;
  addresses[5] = 40;
  addresses[9] = 40;
  addresses[20] = 16;  // not usable
  // An address is usable when its remainder by 32 is below 16. The changes above leave 9 and 36
  // without a device, so device 5 takes 9 and device 20 takes 36.
  RebuildZLNKAddressMap(addresses, 0, map);
  EXPECT_EQ(addresses[5], 9);  // the first moves to the lowest free address
  EXPECT_EQ(addresses[9], 40);  // the second keeps the shared one
  EXPECT_EQ(addresses[20], 36);
  EXPECT_EQ(addresses[24], 5);
  EXPECT_EQ(map[40], 9);

  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    for (int32_t& a : addresses) a = int32_t(random() % ZLNKBusAddressCount);
    const int32_t keep = int32_t(random() % ZLNKDeviceCount);
    const int32_t kept = addresses[size_t(keep)];
    RebuildZLNKAddressMap(addresses, keep, map);
    // The device just changed has priority over others on the same address, but it too must move
    // when its address is not usable.
    if (kept % 32 < 16) {
      EXPECT_EQ(addresses[size_t(keep)], kept);
    }
    // Map and address list must be inverses: a mapped address leads to a device that holds this
    // address, and no device is missing or listed twice.
    std::vector<int> seen(ZLNKDeviceCount, 0);
    for (int32_t a = 0; a < ZLNKBusAddressCount; ++a) {
      if (map[size_t(a)] < 0) continue;
      EXPECT_LT(a % 32, 16);
      EXPECT_EQ(addresses[size_t(map[size_t(a)])], a);
      ++seen[size_t(map[size_t(a)])];
    }
    for (int s : seen) ASSERT_EQ(s, 1) << "round " << round;
  }
}

TEST(ZLNKWireFormat, FramesAreFoundByTheirStartBit) {
  const std::vector<uint8_t> bytes = {0x00, 0x19, 0x1E, 0xD0, 0xF0, 0x13, 0x1E, 0x00, 0x01, 0x02};
  std::vector<uint8_t> starts;
  ForEachZLNKFrame(bytes.data(), int32_t(bytes.size()), [&](const uint8_t* f) { starts.push_back(f[0]); });
  EXPECT_EQ(starts, (std::vector<uint8_t>{0x19, 0x13}));  // the trailing start with one byte is no frame
}

TEST(ZLNKWireFormat, DeviceTypes) {
  EXPECT_STREQ(ZLNKDeviceInfo(0).Name, "not detected");
  EXPECT_STREQ(ZLNKDeviceInfo(5).Name, "Ektapro 7020 / 7010");
  EXPECT_EQ(ZLNKDeviceInfo(17).DeviceClass, zdcAnalog);
  EXPECT_EQ(ZLNKDeviceInfo(29).DeviceClass, zdcRelay);
  EXPECT_EQ(ZLNKDeviceInfo(43).DeviceClass, zdcSerial);
  EXPECT_EQ(ZLNKDeviceInfo(39).DeviceClass, zdcInfrared);
  EXPECT_STREQ(ZLNKDeviceInfo(44).Name, "not detected");
}

}  // namespace
