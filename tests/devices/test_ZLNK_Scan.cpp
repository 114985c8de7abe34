/*
 * Checks the bytes exchanged when devices are queried, and the storage of infrared commands.
 * Replies are parsed into a TZLnkInfos_StatusRequest that several answers can fill in turn, and
 * the type found by the system return changes how a later status answer is read. Infrared codes
 * are tested as request, as answer and as file, with the same limits in each form. The parsers get
 * a pointer and a length, and most cases here are about trusting that length and not the content.
 */
#include "devices/ZLNK_Scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "devices/ZLNK_Definitions.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ZLNKScanReplies, TheSystemReturnTellsTheTypeByCountAndKind) {
  struct TCase {
    Bytes reply;
    uint8_t type;
  };
  // Up to five bytes mean a projector, more an adapter whose kind stands in byte 5. Bit 0x02 of
  // byte 1 tells whether a slave is present and can shift the type by one, as 36 becomes 37. Kinds
  // that are odd or beyond the table, like 3 and 44, give type 0, the same as a reply that is too
  // short.
  const TCase cases[] = {
      {{0x1F, 0xD0, 0x93, 0x45, 0x00}, 6},              // a projector: the high half of byte 2
      {{0x1F, 0xD0, 0x73, 0x45, 0x00}, 1},
      {{0x1F, 0xD0, 0xA3, 0x45, 0x00}, 7},
      {{0x1F, 0xD0, 0xF3, 0x45, 0x00}, 0},
      {{0x1F, 0xD2, 0x01, 0x23, 0x00, 36, 0, 0}, 37},  // an adapter, slave bit set
      {{0x1F, 0xD0, 0x01, 0x23, 0x00, 36}, 36},
      {{0x1F, 0xD0, 0x01, 0x23, 0x00, 4}, 8},
      {{0x1F, 0xD2, 0x01, 0x23, 0x00, 2}, 15},
      {{0x1F, 0xD2, 0x01, 0x23, 0x00, 12}, 18},  // no slave of its own
      {{0x1F, 0xD2, 0x01, 0x23, 0x00, 18}, 22},
      {{0x1F, 0xD0, 0x01, 0x23, 0x00, 24}, 27},
      {{0x1F, 0xD2, 0x01, 0x23, 0x00, 26}, 29},
      {{0x1F, 0xD2, 0x01, 0x23, 0x00, 42}, 43},
      {{0x1F, 0xD0, 0x01, 0x23, 0x00, 44}, 0},
      {{0x1F, 0xD0, 0x01, 0x23, 0x00, 3}, 0},
      {{0x1F, 0xD0, 0x93, 0x45}, 0},  // too short
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ZLNKTypeFromSystemReturn(c.reply.data(), int32_t(c.reply.size())), c.type)
        << "kind " << int(c.reply.size() > 5 ? c.reply[5] : c.reply[2]);
}

TEST(ZLNKScanReplies, AProjectorsAnswerGivesVersionAndStatusBits) {
  // The version is made of the low half of byte 2 and both halves of byte 3: 0x93 0x45 reads 3.45.
  // The high half, 9, is the projector type.
  const Bytes reply = {0x1F, 0xD0, 0x93, 0x45, 0b10011011};
  TZLnkInfos_StatusRequest info;
  ASSERT_TRUE(ParseZLNKSystemReturn(reply.data(), 5, info));
  EXPECT_EQ(info.TypeNumber, 6);
  EXPECT_STREQ(ZLNKDeviceInfo(info.TypeNumber).Name, "Ektapro 9000");
  EXPECT_EQ(info.InfoText, "Version 3.45");
  EXPECT_FALSE(info.NoResponse);
  EXPECT_EQ(info.PowerFrequency, 60);
  EXPECT_FALSE(info.AutoFocusOn);
  EXPECT_FALSE(info.AutoZeroOn);
  EXPECT_TRUE(info.LowLamp);
  EXPECT_EQ(info.TraySize, 140);
  EXPECT_EQ(info.ActiveLamp, 1);
  EXPECT_TRUE(info.StandbyOn);
  EXPECT_TRUE(info.HighLightOn);
  // Not an answer: the code bits are missing.
  const Bytes wrong = {0x1F, 0xC0, 0x93, 0x45, 0};
  TZLnkInfos_StatusRequest none;
  // 0xC0 lacks a bit of the expected 0xD0, so the reply is rejected before its fields are used and
  // NoResponse keeps its initial value.
  EXPECT_FALSE(ParseZLNKSystemReturn(wrong.data(), 5, none));
  EXPECT_TRUE(none.NoResponse);
}

TEST(ZLNKScanReplies, ATypeTwentyOneTextEndsAtItsZeroByteOrWithTheBytesReceived) {
  struct TCase {
    Bytes tail;  // after the six bytes of the adapter
    std::string info;
    bool noResponse;
    uint8_t status;  // the status byte taken
  };
  const TCase cases[] = {
      {{'P', 'A', 0, 0x1F, 0xD0, 0x93, 0x45, 0x02}, "Version 1.23  Info: PA\r\nConnected: Ektapro 9000, Version 3.45",
       false, 0x02},
      {{'P', 'A', 0, 0x1F, 0xD0, 0x93}, "Version 1.23  Info: PA\r\nConnected: No response.", true, 0x40},
      // No 0 byte: the text is what came, not what an earlier answer left in the buffer.
      {{'P', 'A'}, "Version 1.23  Info: PA\r\nConnected: No response.", true, 0x40},
  };
  for (const TCase& c : cases) {
    // Kind 18 without a slave is type 21. Its own status byte is 0x40, so the checks below can
    // tell whether the status came from the adapter or from the projector behind it, which sends
    // 0x02.
    Bytes reply = {0x1F, 0xD0, 0x01, 0x23, 0x40, 18};
    reply.insert(reply.end(), c.tail.begin(), c.tail.end());
    // Stale bytes beyond the answer in the same buffer.
    Bytes buffer = reply;
    // The appended text has a zero byte of its own. A parser that searched past the received count
    // would find it and report PASTALE.
    buffer.insert(buffer.end(), {'S', 'T', 'A', 'L', 'E', 0, 1, 2, 3, 4});
    TZLnkInfos_StatusRequest info;
    // Passes the length of the reply, not of the buffer; that number is what keeps the stale bytes
    // out.
    ASSERT_TRUE(ParseZLNKSystemReturn(buffer.data(), int32_t(reply.size()), info));
    EXPECT_EQ(info.TypeNumber, 21);
    EXPECT_EQ(info.InfoText, c.info);
    EXPECT_EQ(info.NoResponse, c.noResponse);
    EXPECT_EQ(info.StandbyOn, (c.status & 2) != 0);
    EXPECT_EQ(info.AutoFocusOn, (c.status & 0x40) != 0);
  }
  // Other adapters take all their text.
  const Bytes relay = {0x1F, 0xD0, 0x01, 0x23, 0x00, 14, 'R', 'e', 'l'};
  TZLnkInfos_StatusRequest info;
  ASSERT_TRUE(ParseZLNKSystemReturn(relay.data(), int32_t(relay.size()), info));
  EXPECT_EQ(info.InfoText, "Version 1.23  Info: Rel");
}

TEST(ZLNKScanReplies, StatusTrayAndKeysAnswers) {
  TZLnkInfos_StatusRequest info;
  const Bytes status = {0x1F, 0xCD, 0xC4};
  ASSERT_TRUE(ParseZLNKSystemStatus(status.data(), 3, info));
  EXPECT_FALSE(info.Lamp1OK);
  EXPECT_FALSE(info.Lamp2OK);
  EXPECT_FALSE(info.Busy);
  EXPECT_TRUE(info.ZeroPosition);
  EXPECT_TRUE(info.SlideLiftMotorError);
  EXPECT_TRUE(info.TrayTransportMotorError);
  EXPECT_TRUE(info.FramingError);
  EXPECT_FALSE(info.CommandError);
  // Projector adapters report the projector's silence in that bit, not lamp 1.
  TZLnkInfos_StatusRequest adapter;
  // The same two status bytes are read differently for this type. NoResponse is cleared first so
  // that the parser must set it.
  adapter.TypeNumber = 23;
  adapter.NoResponse = false;
  ASSERT_TRUE(ParseZLNKSystemStatus(status.data(), 3, adapter));
  EXPECT_TRUE(adapter.NoResponse);
  EXPECT_TRUE(adapter.Lamp1OK);

  const Bytes tray = {0x1F, 0xAB, 42, 15};
  ASSERT_TRUE(ParseZLNKTrayPosition(tray.data(), 4, info));
  EXPECT_TRUE(info.SlideInGate);
  EXPECT_EQ(info.ActiveLamp, 1);
  EXPECT_TRUE(info.StandbyOn);
  EXPECT_EQ(info.TrayPosition, 42);
  EXPECT_TRUE(info.HasTransportDuration);
  // The fourth byte counts in steps of 100 ms: 15 gives 1500.
  EXPECT_EQ(info.TransportDuration, 1500);
  TZLnkInfos_StatusRequest shortTray;
  ASSERT_TRUE(ParseZLNKTrayPosition(tray.data(), 3, shortTray));
  EXPECT_FALSE(shortTray.HasTransportDuration);
  // An answer of three bytes is still valid; the duration then stays at its default and the Has
  // flag tells that it was not reported.
  EXPECT_EQ(shortTray.TransportDuration, 1000);

  struct TKeys {
    uint8_t b2;
    uint8_t wheel;
    uint8_t tray;
  };
  // The timer wheel is looked up, not computed: 0x05 in the low half gives 8 and 0x0A gives 60,
  // while 0x0D and 0x0F both give 11.
  for (const TKeys& k : {TKeys{0x00, 1, 80}, TKeys{0x25, 8, 140}, TKeys{0x0A, 60, 80}, TKeys{0x0B, 0, 80},
                         TKeys{0x0D, 11, 80}, TKeys{0x0F, 11, 80}}) {
    TZLnkInfos_StatusRequest keys;
    const Bytes reply = {0x1F, 0xB0, k.b2};
    ASSERT_TRUE(ParseZLNKKeys(reply.data(), 3, keys));
    EXPECT_EQ(keys.TimerWheelPos, k.wheel) << int(k.b2);
    EXPECT_EQ(keys.TraySize, k.tray) << int(k.b2);
    EXPECT_EQ(keys.LowLamp, (k.b2 & 0x20) != 0);
  }
  const Bytes tooShort = {0x1F, 0xB0};
  // The earlier answers in info do not make the keys valid; a failed parse must leave that flag
  // off.
  EXPECT_FALSE(ParseZLNKKeys(tooShort.data(), 2, info));
  EXPECT_FALSE(info.KeysValid);
}

TEST(ZLNKScanBytes, RequestsAndDataBytes) {
  // A request opens with the address times 8 and the three low bits set: 3 x 8 + 7 = 0x1F.
  EXPECT_EQ(ZLNKRequest(3, 0xD0), (std::array<uint8_t, 3>{0x1F, 0xD0, 0}));
  Bytes firmware;
  // A data byte travels as two, each with one half in its upper four bits, so the start bit stays
  // clear. Firmware sends the low half first: 0x3C becomes 0xC0, 0x30.
  AppendZLNKFirmwareByte(firmware, 0x3C);
  EXPECT_EQ(firmware, (Bytes{0xC0, 0x30}));
  EXPECT_EQ(ZLNKTransportDurationByte(10000), 100);
  // 26000 ms would be 260 steps of 100 ms, more than a byte holds, so it stops at 255.
  EXPECT_EQ(ZLNKTransportDurationByte(26000), 255);
  // Here the high half goes first, the reverse of the firmware order: 100 is 0x64 and becomes
  // 0x60, 0x40.
  EXPECT_EQ(ZLNKTransportDurationRequest(3, 100), (Bytes{0x1F, 0xD0, 0xF0, 8, 0x60, 0x40}));
}

TEST(ZLNKInfrared, WritingACommandSendsItsBytesHighHalfFirst) {
  TZLNKIRCode code{93, {0x85, 0x10}};
  Bytes request;
  ASSERT_TRUE(ZLNKIRWriteRequest(3, 5, code, request));
  // After the four header bytes come the number 5, the modulation, the count 2 and the pulses, two
  // bytes for each. The modulation is sent inverted with its low byte first: 93 inverted in 16
  // bits is 0xFFA2, hence 0xA2 and then 0xFF.
  EXPECT_EQ(request, (Bytes{0x1F, 0xD0, 0xF0, 0x14, 0x00, 0x50, 0xA0, 0x20, 0xF0, 0xF0, 0x00, 0x20, 0x80, 0x50, 0x10,
                            0x00}));
  EXPECT_EQ(ZLNKIRReadRequest(3, 63), (Bytes{0x1F, 0xD0, 0xF0, 0x12, 0x30, 0xF0}));
  code.Pulses.assign(256, 1);
  EXPECT_FALSE(ZLNKIRWriteRequest(3, 5, code, request));  // the count travels as one byte
}

TEST(ZLNKInfrared, AnAnswerIsCompleteWithExactlyItsCountOfPulses) {
  TZLNKIRCode code;
  int32_t declared = 0;
  const Bytes complete = {0xA2, 0xFF, 4, 1, 2, 3, 4};
  EXPECT_TRUE(ParseZLNKIRAnswer(complete.data(), 7, code, declared));
  // The answer carries the modulation inverted like the request: 0xFFA2 turns back into 93.
  EXPECT_EQ(code.Modulation, 93);
  EXPECT_EQ(code.Pulses, (Bytes{1, 2, 3, 4}));
  const Bytes incomplete = {0xA2, 0xFF, 5, 1, 2, 3, 4};
  // Five pulses are announced and four arrived. Those received are kept and the announced count is
  // returned, so a caller can see how many are still to come.
  EXPECT_FALSE(ParseZLNKIRAnswer(incomplete.data(), 7, code, declared));
  EXPECT_EQ(declared, 5);
  EXPECT_EQ(code.Pulses.size(), 4u);
  // Two bytes do not even hold the count; the pulses of the call before must not survive.
  EXPECT_FALSE(ParseZLNKIRAnswer(incomplete.data(), 2, code, declared));
  EXPECT_TRUE(code.Pulses.empty());
}

TEST(ZLNKInfrared, ModulationText) {
  EXPECT_EQ(FormatZLNKModulation(93), "* 300ns  (= 35842.3Hz)");
  // 93 x 300 ns is a period of 27.9 microseconds, or 35842.3 Hz. With 0 there is no period to
  // divide by, so the frequency is left out.
  EXPECT_EQ(FormatZLNKModulation(0), "* 300ns");
}

// Builds a file from separately given counts and contents, so that a case can announce more than
// it holds. The numbers are 32 bits wide, low byte first.
Bytes IRFile(int32_t format, int32_t modulation, int32_t count, const Bytes& pulses, int32_t length,
             const std::string& text) {
  Bytes out;
  for (int32_t v : {format, modulation, count})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  out.insert(out.end(), pulses.begin(), pulses.end());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(length) >> (8 * i)));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(ZLNKInfrared, TheFixtureFileLoadsAndAWrittenFileReadsBack) {
  std::ifstream in(std::string(ORVEL_FIXTURES_DIR) + "/devices/beamer_power.IRC", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TZLNKIRFile file;
  ASSERT_EQ(ReadZLNKIRFile(data.data(), data.size(), file), TZLNKIRFileResult::Loaded);
  EXPECT_EQ(file.Command.Modulation, 93);
  EXPECT_EQ(file.Command.Pulses, (Bytes{0x85, 0x10, 0x8A, 0x22}));
  EXPECT_EQ(file.Description, "Beamer power");
  EXPECT_EQ(WriteZLNKIRFile(file), data);

  // The largest command that fits: 65535 as modulation and 255 pulses, with a long text. The
  // refusal cases lie one step beyond.
  TZLNKIRFile full{{65535, Bytes(255, 0x7F)}, std::string(1000, 'x')};
  const Bytes written = WriteZLNKIRFile(full);
  TZLNKIRFile back;
  ASSERT_EQ(ReadZLNKIRFile(written.data(), written.size(), back), TZLNKIRFileResult::Loaded);
  EXPECT_EQ(back.Command, full.Command);
  EXPECT_EQ(back.Description, full.Description);
}

TEST(ZLNKInfrared, FilesBeyondTheCommandsLimitsAreRefused) {
  struct TCase {
    const char* what;
    Bytes data;
    TZLNKIRFileResult result;
  };
  // An unknown format is told apart from a damaged file, so a caller can report it differently.
  // Negative counts are listed because they would turn into huge sizes if taken as unsigned.
  const TCase cases[] = {
      {"another format", IRFile(2, 93, 1, {1}, 0, ""), TZLNKIRFileResult::OtherFormat},
      {"256 pulses", IRFile(1, 93, 256, Bytes(256, 1), 0, ""), TZLNKIRFileResult::Refused},
      {"a negative count", IRFile(1, 93, -1, {}, 0, ""), TZLNKIRFileResult::Refused},
      {"pulses past the end", IRFile(1, 93, 200, Bytes(10, 1), 0, ""), TZLNKIRFileResult::Refused},
      {"a text past the end", IRFile(1, 93, 1, {1}, 1000000, "abc"), TZLNKIRFileResult::Refused},
      {"a negative text length", IRFile(1, 93, 1, {1}, -5, ""), TZLNKIRFileResult::Refused},
      {"modulation above 65535", IRFile(1, 65536, 1, {1}, 0, ""), TZLNKIRFileResult::Refused},
      {"negative modulation", IRFile(1, -1, 1, {1}, 0, ""), TZLNKIRFileResult::Refused},
      {"three bytes", Bytes{1, 0, 0}, TZLNKIRFileResult::Refused},
  };
  for (const TCase& c : cases) {
    TZLNKIRFile file;
    EXPECT_EQ(ReadZLNKIRFile(c.data.data(), c.data.size(), file), c.result) << c.what;
    // A refused file must not leave part of a command behind, even when the error comes after
    // readable pulses, as with the bad text length.
    EXPECT_TRUE(file.Command.Pulses.empty()) << c.what;
  }
}

}  // namespace
