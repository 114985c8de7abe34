#pragma once
// What the bus tells about an address and what it is sent outside the show: the answers of
// the four status requests, the transport-duration, firmware and infrared exchanges, and
// the infrared command files. Pure functions on the bytes; the bus manager does the
// exchanges.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The result of the last scan, each scan starting from these values.
struct TZLnkInfos_StatusRequest {
  bool Responded = false;
  uint8_t TypeNumber = 0;
  std::string InfoText;
  uint8_t PowerFrequency = 50;
  bool NoResponse = true;
  bool AutoFocusOn = false;
  bool AutoZeroOn = false;
  bool LowLamp = false;
  uint8_t TraySize = 80;
  uint8_t ActiveLamp = 1;
  bool StandbyOn = false;
  bool HighLightOn = false;
  bool TrayPositionValid = false;
  bool SlideInGate = false;
  int32_t TrayPosition = 0;
  bool HasTransportDuration = false;
  int32_t TransportDuration = 1000;
  bool KeysValid = false;
  uint8_t TimerWheelPos = 11;
  bool StatusValid = false;
  bool Lamp1OK = true, Lamp2OK = true;
  bool Busy = false;
  bool ZeroPosition = true;
  bool SlideLiftMotorError = false, TrayTransportMotorError = false, CommandError = false, OverrunError = false,
       BufferOverflowError = false, FramingError = false;
};

// The plain requests and how much of their answers is read.
inline constexpr uint8_t ZLNKRequestSystemReturn = 0xD0;
inline constexpr uint8_t ZLNKRequestSystemStatus = 0xC0;
inline constexpr uint8_t ZLNKRequestTrayPosition = 0xA0;
inline constexpr uint8_t ZLNKRequestKeys = 0xB0;
inline constexpr int32_t ZLNKSystemReturnReadBytes = 50;
inline constexpr int32_t ZLNKStatusReadBytes = 10;

// Extended request operations.
enum TZLNKExtendedOperation : uint8_t {
  zxFirmwarePrepare = 2,
  zxFirmwareData = 4,
  zxFirmwareActivate = 6,
  zxTransportDuration = 8,
  zxIRRecord = 0x10,
  zxIRRead = 0x12,
  zxIRWrite = 0x14,
};
inline constexpr uint8_t ZLNKFirmwareEnd = 0xFE;

// The feature sets of the device types.
bool ZLNKAnswersKeys(int32_t type);
bool ZLNKAnswersTrayPosition(int32_t type);
bool ZLNKStatusReportsNoResponse(int32_t type);
bool ZLNKAcceptsTransportDuration(int32_t type);
bool ZLNKAcceptsFirmware(int32_t type);
bool ZLNKIsInfraredAdapter(int32_t type);

// [address x 8 + 7, code, 0].
std::array<uint8_t, 3> ZLNKRequest(int32_t addressOnPort, uint8_t code);
// [address x 8 + 7, 0xD0, 0xF0, operation].
std::array<uint8_t, 4> ZLNKExtendedRequest(int32_t addressOnPort, uint8_t operation);
// A data byte of an extended request: high half in place, then the low half moved up.
void AppendZLNKDataByte(std::vector<uint8_t>& out, uint8_t value);
// A firmware byte: the low half moved up first, then the high half.
void AppendZLNKFirmwareByte(std::vector<uint8_t>& out, uint8_t value);

// The type a system return of count bytes reports.
uint8_t ZLNKTypeFromSystemReturn(const uint8_t* reply, int32_t count);
// Each answer into the record; false when it is no answer to its request.
bool ParseZLNKSystemReturn(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info);
bool ParseZLNKSystemStatus(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info);
bool ParseZLNKTrayPosition(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info);
bool ParseZLNKKeys(const uint8_t* reply, int32_t count, TZLnkInfos_StatusRequest& info);

// The transport-duration download: the byte b for a duration, and the request with it.
uint8_t ZLNKTransportDurationByte(int32_t ms);
std::vector<uint8_t> ZLNKTransportDurationRequest(int32_t addressOnPort, uint8_t b);

// ---- Infrared commands ----
inline constexpr int32_t ZLNKIRMaxPulses = 255;  // the count travels as one byte
inline constexpr int32_t ZLNKIRAnswerReadBytes = 300;

struct TZLNKIRCode {
  int32_t Modulation = 0;  // carrier period, units of 300 ns
  std::vector<uint8_t> Pulses;  // bit 7 the state, bits 0..6 the length
  bool operator==(const TZLNKIRCode&) const = default;
};

// The record, read and write requests (write: false when the command cannot travel).
std::vector<uint8_t> ZLNKIRRecordRequest(int32_t addressOnPort, int32_t number);
std::vector<uint8_t> ZLNKIRReadRequest(int32_t addressOnPort, int32_t number);
bool ZLNKIRWriteRequest(int32_t addressOnPort, int32_t number, const TZLNKIRCode& command, std::vector<uint8_t>& out);
// A stored command as the adapter returns it; true when the answer holds exactly the pulse
// count + 3 bytes. With fewer than 3 bytes the command is emptied; otherwise it takes what
// came, declaredCount the count byte.
bool ParseZLNKIRAnswer(const uint8_t* reply, int32_t count, TZLNKIRCode& command, int32_t& declaredCount);
// "* 300ns", or "* 300ns  (= 35842.3Hz)" for a modulation above 0.
std::string FormatZLNKModulation(int32_t modulation);

// The ".IRC" file: format 1, modulation, count, pulses, description length, description.
struct TZLNKIRFile {
  TZLNKIRCode Command;
  std::string Description;
};
enum class TZLNKIRFileResult { Loaded, OtherFormat, Refused };
// Refused: shorter than its fields, more than 255 pulses, a modulation outside 0..65535 or
// a description past the file's end.
TZLNKIRFileResult ReadZLNKIRFile(const uint8_t* data, size_t size, TZLNKIRFile& file);
std::vector<uint8_t> WriteZLNKIRFile(const TZLNKIRFile& file);
