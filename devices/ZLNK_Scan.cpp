/*
 * Turns the bytes a bus address answers into the fields of TZLnkInfos_StatusRequest, builds the
 * request bytes sent outside the show, and reads and writes infrared command files. The system
 * return has to be parsed before the system status, because the type number it stores decides how
 * a status bit is read. The parsers first check length and request code and return false without
 * touching the remaining fields when these do not fit. Data bytes of extended requests travel as
 * two bytes with one half each.
 */
#include "devices/ZLNK_Scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/ZLNK_Definitions.h"

namespace {

bool InList(int32_t type, std::initializer_list<int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The high half of the major byte is masked off because in a five-byte system return it carries
// the device kind. Bytes 0x42 and 0x13 give "Version 2.13".
std::string VersionText(uint8_t major, uint8_t minor) {
  char text[32];
  std::snprintf(text, sizeof text, "Version %d.%d%d", major & 0x0F, minor >> 4, minor & 0x0F);
  return text;
}

// Unpacks the last byte of a system return. For example 0x8A sets bits 7, 3 and 1: 60 Hz, a tray
// of 140 and standby on, with lamp 1 active.
void TakeStatusByte(uint8_t s, TZLnkInfos_StatusRequest& info) {
  info.PowerFrequency = (s & 0x80) ? 60 : 50;
  info.AutoFocusOn = (s & 0x40) != 0;
  info.AutoZeroOn = (s & 0x20) != 0;
  info.LowLamp = (s & 0x10) != 0;
  info.TraySize = (s & 0x08) ? 140 : 80;
  info.ActiveLamp = (s & 0x04) ? 2 : 1;
  info.StandbyOn = (s & 0x02) != 0;
  info.HighLightOn = (s & 0x01) != 0;
}

// The length is tested first, so a short reply is not read past its end. The code is compared
// under its own bits because the low bits of the same byte carry flags: 0xC9 answers 0xC0 with
// bits 3 and 0 set.
bool Answers(const uint8_t* reply, int32_t count, int32_t least, uint8_t code) {
  return count >= least && (reply[1] & code) == code;
}

// Little-endian, put together from single bytes, so neither the alignment nor the byte order of
// the machine matters: 2C 01 00 00 gives 300.
int32_t ReadInt32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return int32_t(v);
}

void AppendInt32(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

bool ZLNKAnswersKeys(int32_t type) { return InList(type, {2, 4, 5, 7, 12, 13, 21, 22}); }
// A type that answers the keys request counts here as well, so a type added to ZLNKAnswersKeys
// also gains the tray position.
bool ZLNKAnswersTrayPosition(int32_t type) {
  return (type >= 8 && type <= 11) || (type >= 23 && type <= 26) || InList(type, {32, 33, 40, 41}) ||
         ZLNKAnswersKeys(type);
}
bool ZLNKStatusReportsNoResponse(int32_t type) { return (type >= 23 && type <= 26) || type == 32 || type == 33; }
bool ZLNKAcceptsTransportDuration(int32_t type) { return InList(type, {8, 10, 23, 25, 32, 40}); }
bool ZLNKAcceptsFirmware(int32_t type) { return InList(type, {8, 10, 12, 14, 16, 18}); }
bool ZLNKIsInfraredAdapter(int32_t type) { return type == 38 || type == 39; }

// The address moves up three bits and the low three bits are set: address 3 gives 31. Addresses 0
// to 15 stay below 128.
std::array<uint8_t, 3> ZLNKRequest(int32_t addressOnPort, uint8_t code) {
  return {uint8_t(addressOnPort * 8 + 7), code, 0};
}

std::array<uint8_t, 4> ZLNKExtendedRequest(int32_t addressOnPort, uint8_t operation) {
  return {uint8_t(addressOnPort * 8 + 7), 0xD0, 0xF0, operation};
}

// The value 0x5A goes out as 0x50, 0xA0, so the low half of a sent byte is 0.
void AppendZLNKDataByte(std::vector<uint8_t>& out, uint8_t value) {
  out.push_back(value & 0xF0);
  out.push_back(uint8_t(value << 4));
}

// The order is the reverse of AppendZLNKDataByte: 0x5A goes out as 0xA0, 0x50. The two cannot be
// exchanged.
void AppendZLNKFirmwareByte(std::vector<uint8_t>& out, uint8_t value) {
  out.push_back(uint8_t(value << 4));
  out.push_back(value & 0xF0);
}

// Five bytes are the short form, with the kind in the high half of the major version byte. Longer
// answers carry it in byte 5, and bit 1 of byte 1 tells slave from master. Type 0 stands for a
// reply that is too short or a kind not listed.
uint8_t ZLNKTypeFromSystemReturn(const uint8_t* reply, int32_t count) {
  if (count < 5) return 0;
  if (count == 5) {
    switch (reply[2] >> 4) {
      case 4: return 2;
      case 5: return 3;
      case 6: return 4;
      case 7: return 1;
      case 8: return 5;
      case 9: return 6;
      case 10: return 7;
      default: return 0;
    }
  }
  const bool slave = (reply[1] & 2) != 0;
  const uint8_t kind = reply[5];
  switch (kind) {
    case 2: return slave ? 15 : 14;
    case 4: return slave ? 9 : 8;
    case 6: return slave ? 13 : 12;
    case 8: return slave ? 11 : 10;
    case 10: return slave ? 17 : 16;
    case 12: return 18;
    case 14: return 19;
    case 16: return 20;
    case 26: return 29;
    case 28: return 30;
    case 30: return 31;
    default: break;
  }
  // 18 -> 21/22, 20 -> 23/24, 22 -> 25/26, 24 -> 27/28, 32 -> 32/33 ... 42 -> 42/43.
  if (kind >= 18 && kind <= 24 && kind % 2 == 0) return uint8_t(21 + (kind - 18) + (slave ? 1 : 0));
  if (kind >= 32 && kind <= 42 && kind % 2 == 0) return uint8_t(kind + (slave ? 1 : 0));
  return 0;
}

bool ParseZLNKSystemReturn(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info) {
  info.Responded = Answers(reply, count, 5, ZLNKRequestSystemReturn);
  info.TypeNumber = ZLNKTypeFromSystemReturn(reply, count);
  if (!info.Responded) return false;
  info.NoResponse = false;
  info.InfoText = VersionText(reply[2], reply[3]);
  uint8_t status = reply[4];
  if (count >= 6) {
    info.InfoText += "  Info: ";
    if (info.TypeNumber == 21 || info.TypeNumber == 22) {
      // The text ends at its 0 byte or with the bytes received; the connected projector's
      // own system return follows the 0 byte.
      const uint8_t* end = reply + count;
      // Without a 0 byte the search ends at end, so the text takes the rest and nothing is left
      // for a connected projector. With six bytes in total the text is empty.
      const uint8_t* zero = std::find(reply + 6, end, uint8_t(0));
      info.InfoText.append(reinterpret_cast<const char*>(reply + 6), size_t(zero - (reply + 6)));
      info.InfoText += "\r\nConnected: ";
      const uint8_t* own = zero == end ? end : zero + 1;
      // Exactly five bytes must follow the 0 byte. With the text "AB" that makes a reply of 6 + 2
      // + 1 + 5 = 14 bytes.
      if (end - own == 5) {
        info.InfoText += std::string(ZLNKDeviceInfo(ZLNKTypeFromSystemReturn(own, 5)).Name) + ", " +
                         VersionText(own[2], own[3]);
        // From here the status describes the connected projector; without its answer the adapter's
        // own status byte stays in use.
        status = own[4];
      } else {
        info.NoResponse = true;
        info.InfoText += "No response.";
      }
    } else {
      info.InfoText.append(reinterpret_cast<const char*>(reply + 6), size_t(count - 6));
    }
  }
  TakeStatusByte(status, info);
  return true;
}

bool ParseZLNKSystemStatus(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info) {
  info.StatusValid = Answers(reply, count, 3, ZLNKRequestSystemStatus);
  if (!info.StatusValid) return false;
  const uint8_t b1 = reply[1], b2 = reply[2];
  // Bit 3 has two meanings depending on the type, so TypeNumber must already be set. The field
  // that is not meant keeps its earlier value.
  if (ZLNKStatusReportsNoResponse(info.TypeNumber))
    info.NoResponse = (b1 & 8) != 0;
  else
    info.Lamp1OK = (b1 & 8) == 0;
  info.Lamp2OK = (b1 & 4) == 0;
  info.Busy = (b1 & 2) != 0;
  info.ZeroPosition = (b1 & 1) != 0;
  info.SlideLiftMotorError = (b2 & 0x80) != 0;
  info.TrayTransportMotorError = (b2 & 0x40) != 0;
  info.CommandError = (b2 & 0x20) != 0;
  info.OverrunError = (b2 & 0x10) != 0;
  info.BufferOverflowError = (b2 & 0x08) != 0;
  info.FramingError = (b2 & 0x04) != 0;
  return true;
}

bool ParseZLNKTrayPosition(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info) {
  info.TrayPositionValid = Answers(reply, count, 3, ZLNKRequestTrayPosition);
  if (!info.TrayPositionValid) return false;
  const uint8_t b1 = reply[1];
  info.SlideInGate = (b1 & 8) != 0;
  info.ActiveLamp = (b1 & 4) ? 2 : 1;
  info.StandbyOn = (b1 & 2) != 0;
  info.HighLightOn = (b1 & 1) != 0;
  info.TrayPosition = reply[2];
  // The fourth byte is optional and counts in steps of 100 ms: 12 means 1200 ms.
  info.HasTransportDuration = count >= 4;
  if (info.HasTransportDuration) info.TransportDuration = reply[3] * 100;
  return true;
}

bool ParseZLNKKeys(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info) {
  info.KeysValid = Answers(reply, count, 3, ZLNKRequestKeys);
  if (!info.KeysValid) return false;
  const uint8_t b2 = reply[2];
  info.AutoFocusOn = (b2 & 0x80) != 0;
  info.AutoZeroOn = (b2 & 0x40) != 0;
  info.LowLamp = (b2 & 0x20) != 0;
  info.TraySize = (b2 & 0x20) ? 140 : 80;  // the same bit as the low lamp, as the adapters send it
  static constexpr uint8_t kWheel[12] = {1, 2, 3, 4, 5, 8, 10, 20, 30, 45, 60, 0};
  // Wheel values 12 to 15 have no entry in the table and leave TimerWheelPos as it was.
  if ((b2 & 15) < 12) info.TimerWheelPos = kWheel[b2 & 15];
  return true;
}

// Rounds down to steps of 100 ms: 1250 gives 12. Negative durations become 0, and anything above
// 25500 ms becomes 255.
uint8_t ZLNKTransportDurationByte(int32_t ms) { return uint8_t(std::clamp(ms / 100, 0, 255)); }

std::vector<uint8_t> ZLNKTransportDurationRequest(int32_t addressOnPort, uint8_t b) {
  const auto head = ZLNKExtendedRequest(addressOnPort, zxTransportDuration);
  return {head[0], head[1], head[2], head[3], uint8_t(b & 0xF0), uint8_t(b << 4)};
}

// ---------------------------------------------------------------------------------------
// Infrared

namespace {
std::vector<uint8_t> IRRequest(int32_t addressOnPort, uint8_t operation, int32_t number) {
  const auto head = ZLNKExtendedRequest(addressOnPort, operation);
  std::vector<uint8_t> out(head.begin(), head.end());
  AppendZLNKDataByte(out, uint8_t(number));
  return out;
}
}  // namespace

std::vector<uint8_t> ZLNKIRRecordRequest(int32_t addressOnPort, int32_t number) {
  return IRRequest(addressOnPort, zxIRRecord, number);
}

std::vector<uint8_t> ZLNKIRReadRequest(int32_t addressOnPort, int32_t number) {
  return IRRequest(addressOnPort, zxIRRead, number);
}

// On false, out is left untouched. The pulse limit comes from the count travelling as one byte.
bool ZLNKIRWriteRequest(int32_t addressOnPort, int32_t number, const TZLNKIRCode& command, std::vector<uint8_t>& out) {
  if (command.Pulses.size() > size_t(ZLNKIRMaxPulses) || command.Modulation < 0 || command.Modulation > 0xFFFF)
    return false;
  out = IRRequest(addressOnPort, zxIRWrite, number);
  // The modulation travels as its distance from 0xFFFF, low byte first: 93 becomes 0xFFA2, sent as
  // A2 and then FF. ParseZLNKIRAnswer undoes this with the same subtraction.
  const uint16_t m = uint16_t(0xFFFF - command.Modulation);
  AppendZLNKDataByte(out, uint8_t(m & 0xFF));
  AppendZLNKDataByte(out, uint8_t(m >> 8));
  AppendZLNKDataByte(out, uint8_t(command.Pulses.size()));
  for (uint8_t p : command.Pulses) AppendZLNKDataByte(out, p);
  return true;
}

bool ParseZLNKIRAnswer(const uint8_t* reply, int32_t count, TZLNKIRCode& command, int32_t& declaredCount) {
  command = {};
  declaredCount = 0;
  if (count < 3) return false;
  command.Modulation = 0xFFFF - (reply[0] | (reply[1] << 8));
  declaredCount = reply[2];
  // The declared count may exceed what arrived, so the copy is limited to the bytes present; the
  // comparison at the end then reports the difference.
  const int32_t present = std::min(declaredCount, count - 3);
  command.Pulses.assign(reply + 3, reply + 3 + present);
  return count == declaredCount + 3;
}

std::string FormatZLNKModulation(int32_t modulation) {
  // Keeps the division below from meeting 0.
  if (modulation <= 0) return "* 300ns";
  char text[64];
  std::snprintf(text, sizeof text, "* 300ns  (= %.1fHz)", 1.0 / (modulation * 0.0000003));
  return text;
}

TZLNKIRFileResult ReadZLNKIRFile(const uint8_t* data, size_t size, TZLNKIRFile& file) {
  file = {};
  if (size < 4) return TZLNKIRFileResult::Refused;
  if (ReadInt32(data) != 1) return TZLNKIRFileResult::OtherFormat;
  if (size < 12) return TZLNKIRFileResult::Refused;
  const int32_t modulation = ReadInt32(data + 4);
  const int32_t count = ReadInt32(data + 8);
  if (modulation < 0 || modulation > 0xFFFF || count < 0 || count > ZLNKIRMaxPulses) return TZLNKIRFileResult::Refused;
  // The count is at most 255 here, so the sum cannot overflow. With 3 pulses the description
  // length lies at bytes 15 to 18 and the text starts at 19.
  size_t at = 12 + size_t(count);
  if (size < at + 4) return TZLNKIRFileResult::Refused;
  const int32_t length = ReadInt32(data + at);
  at += 4;
  // Compared with the bytes left instead of adding length to at, which avoids an overflow. Bytes
  // after the description are ignored.
  if (length < 0 || size_t(length) > size - at) return TZLNKIRFileResult::Refused;
  file.Command.Modulation = modulation;
  file.Command.Pulses.assign(data + 12, data + 12 + count);
  file.Description.assign(reinterpret_cast<const char*>(data + at), size_t(length));
  return TZLNKIRFileResult::Loaded;
}

// Writes the fields in the order ReadZLNKIRFile expects; without pulses and description the result
// is 16 bytes long.
std::vector<uint8_t> WriteZLNKIRFile(const TZLNKIRFile& file) {
  std::vector<uint8_t> out;
  AppendInt32(out, 1);
  AppendInt32(out, file.Command.Modulation);
  AppendInt32(out, int32_t(file.Command.Pulses.size()));
  out.insert(out.end(), file.Command.Pulses.begin(), file.Command.Pulses.end());
  AppendInt32(out, int32_t(file.Description.size()));
  out.insert(out.end(), file.Description.begin(), file.Description.end());
  return out;
}
