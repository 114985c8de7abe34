/*
 * Checks one device on its own: how settings are limited and stored, and how its output values are
 * computed from the commands in the store at a given show time. Setters limit the value and raise
 * change flags; the Recompute calls walk the command chains and clear their flag; the At calls
 * then give the value for one moment. Serial and infrared values also depend on the preceding
 * calls, because they are sent once and not held. The device reads its show from the fixture's
 * owner and store, so commands must be placed for number 7 to reach it.
 */
#include "devices/ZLNK_Device.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "StoreTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "support/TempEnvironment.h"

using namespace devtest;

namespace {

// Gives each test a fresh device number 7 that belongs to the base fixture's owner. It starts
// disabled, which is why tests of output values enable it first.
class ZLNKDevice : public TStoreTestBase {
 protected:
  TZLNKDevice device_{&owner_, 7};
};

TEST_F(ZLNKDevice, NewDeviceSendsSlideShutterAndBrightnessOnly) {
  EXPECT_EQ(device_.Settings().UpdateParameterList, ZLNKCodeBit(1) | ZLNKCodeBit(2) | ZLNKCodeBit(3));
  EXPECT_EQ(device_.Settings().SerialValue, -1);
  EXPECT_EQ(device_.LastSentSerialValue(), -1);
  // The refresh starts at the last listed code, so that its first step wraps around to code 1.
  EXPECT_EQ(device_.RefreshIndex, 3);
  EXPECT_TRUE(device_.Changed);
  EXPECT_EQ(device_.GetSectionName(), "ZLNKDevice_7");
  device_.SetEnabled(true);
  EXPECT_EQ(device_.Name(), "Projector 7");
  EXPECT_TRUE(device_.UpdateChanged[zcStandby]);
}

TEST_F(ZLNKDevice, SlidePositionsFollowTheTray) {
  device_.SetEnabled(true);
  struct TCase {
    bool round;
    int32_t asked, stored;
  };
  // A round tray of 80 has 81 positions, counting 0: -1 wraps to 80 and 85 to 85 - 81 = 4. A
  // straight tray limits instead, to 0 below and 81 above. The value 255 is exempt from both,
  // since it asks for a new tray and is no slide number.
  for (const TCase& c : {TCase{true, -1, 80}, {true, 85, 4}, {true, 255, 255}, {false, -1, 0}, {false, 85, 81},
                         {false, 40, 40}}) {
    device_.SetRoundTray(c.round);
    device_.SetSlidePosition(c.asked);
    EXPECT_EQ(device_.Settings().SlidePosition, c.stored) << c.round << " " << c.asked;
  }
  // In standby the setters accept the call but store 0, so a value set meanwhile is lost and must
  // be set again after waking.
  device_.SetStandby(true);
  device_.SetSlidePosition(30);
  EXPECT_EQ(device_.Settings().SlidePosition, 0);
  device_.SetBrightness(500);
  EXPECT_EQ(device_.Settings().Brightness, 0);
  device_.SetStandby(false);
  device_.SetBrightness(1500);
  EXPECT_EQ(device_.Settings().Brightness, 1000);
}

TEST_F(ZLNKDevice, APlayingShowDoesNotResendTheSlideItLastSent) {
  device_.SetEnabled(true);
  // Three things together suppress the flag: a playing show, a slide equal to the last one sent,
  // and no flag pending from before. The flag is cleared by hand for that reason.
  device_.SetLastSentSlidePosition(12);
  owner_.playing = true;
  device_.ShowChanged[zcSlidePosition] = false;
  device_.SetSlidePosition(12);
  EXPECT_EQ(device_.Settings().SlidePosition, 12);
  EXPECT_FALSE(device_.ShowChanged[zcSlidePosition]);
  device_.SetSlidePosition(13);
  EXPECT_TRUE(device_.ShowChanged[zcSlidePosition]);
}

TEST_F(ZLNKDevice, SettingsAreClamped) {
  device_.SetTransportTimeMS(100);
  EXPECT_EQ(device_.Settings().TRansportTimeMS, 200);
  // A new transport time alters the length of the transport commands, so the chain is marked for
  // recomputing along with the setting itself.
  EXPECT_TRUE(device_.TransportTimeChanged);
  EXPECT_TRUE(device_.TransportStatesChanged);
  device_.SetOutput(150);
  EXPECT_EQ(device_.Settings().Output, 100);
  device_.SetTraySize(5);
  EXPECT_EQ(device_.Settings().TraySize, 10);
  device_.SetAfterglowTimeMS(20000);
  EXPECT_EQ(device_.Settings().AfterglowTimeMS, 10000);
  // Descriptions exist for commands 0 to 63; writing beyond them is ignored and reading gives an
  // empty text.
  device_.SetIRCommandDescription(64, "x");
  EXPECT_EQ(device_.GetIRCommandDescription(64), "");
}

TEST_F(ZLNKDevice, SectionKeysRoundTrip) {
  TTempEnvironment env;
  auto plain = WrittenSectionFile(env.Dir("tmp") / "plain.ini", [&](TSectionItemDatei& f) { device_.SaveToSection(f); });
  TZLNKDevice fresh(&owner_, 7);
  // Emptied first, so that the default list found after loading can only come from the load and
  // not from construction.
  fresh.SetUpdateParameterList(0);
  fresh.LoadFromSection(*plain);
  EXPECT_EQ(fresh.Settings().UpdateParameterList, ZLNKDefaultUpdateCodes);  // the missing key reads as the default
  EXPECT_EQ(plain->ReadString("ZLNKDevice_7", "UpdateParameterList", "missing"), "missing");
  EXPECT_EQ(plain->ReadString("ZLNKDevice_7", "Output", "missing"), "missing");

  device_.SetDeviceClass(zdcAnalog);
  device_.SetOutput(80);
  device_.SetTraySize(120);
  device_.SetRoundTray(false);
  device_.SetHighLight(true);
  device_.SetIRCommandDescription(5, "Power");
  device_.SetUpdateParameterList(ZLNKCodeBit(0) | ZLNKCodeBit(3) | ZLNKCodeBit(13));
  auto file = WrittenSectionFile(env.Dir("tmp") / "device.ini", [&](TSectionItemDatei& f) { device_.SaveToSection(f); });
  // One character per code, with code 0 on the left: the ones stand at positions 0, 3 and 13. The
  // text ends with the last code that is set.
  EXPECT_EQ(file->ReadString("ZLNKDevice_7", "UpdateParameterList", ""), "10010000000001");
  TZLNKDevice loaded(&owner_, 7);
  loaded.LoadFromSection(*file);
  EXPECT_EQ(loaded.Settings(), device_.Settings());
  // A shorter text leaves the later codes out.
  auto shorter = WrittenSectionFile(env.Dir("tmp") / "short.ini",
                                    [&](TSectionItemDatei& f) { f.WriteString("ZLNKDevice_7", "UpdateParameterList", "011"); });
  loaded.LoadFromSection(*shorter);
  EXPECT_EQ(loaded.Settings().UpdateParameterList, ZLNKCodeBit(1) | ZLNKCodeBit(2));
}

TEST_F(ZLNKDevice, LastSentTexts) {
  device_.SetLastSentSerialValue(65);
  // The character is shown in front for printable values; 0 has none, so its text starts with the
  // number.
  EXPECT_EQ(device_.LastSentSerialText(), "'A',  65,  $41");
  device_.SetLastSentSerialValue(0);
  EXPECT_EQ(device_.LastSentSerialText(), "0,  $00");
  device_.SetIRCommandDescription(3, "Volume up");
  device_.SetLastSentIRCommand(3);
  EXPECT_EQ(device_.LastSentIRText(), "#3  Volume up");
  device_.ClearDisplayTexts();
  EXPECT_EQ(device_.LastSentIRText(), "");
}

TEST_F(ZLNKDevice, LampLevelComesFromTheFadeAndTheOutput) {
  device_.SetEnabled(true);
  device_.SetOutput(80);
  // A fade for device 7 that starts at 0 s, lasts 1 s and ends at 50 percent. With Output 80 this
  // gives 50 x 80 / 10 = 400 per mille, and half of it at 0.5 s.
  Fade(7, 0, 1, 50);
  EXPECT_EQ(device_.BrightnessAt(Sec(2)), 400);
  EXPECT_TRUE(device_.ShowChanged[zcBrightness]);
  // Asking for an earlier time than before must work, because the level is computed from the time
  // and not from the previous call.
  EXPECT_EQ(device_.BrightnessAt(Sec(0.5)), 200);
  // Halves go to the even neighbour.
  device_.SetOutput(1);
  Fade(7, 3, 0, 25);
  EXPECT_EQ(device_.BrightnessAt(Sec(3)), 2);  // 25 x 1 / 10 = 2.5
  device_.SetEnabled(false);
  // Disabled, the device gives neutral values in place of the show's: level 0, and -1 where there
  // is nothing to send.
  EXPECT_EQ(device_.BrightnessAt(Sec(2)), 0);
  EXPECT_EQ(device_.SerialAt(Sec(2)), -1);
  EXPECT_EQ(device_.IRAt(Sec(2)), -1);
}

TEST_F(ZLNKDevice, TransportDurations) {
  struct TCase {
    bool random, round;
    int32_t from, to, ms;
  };
  // Straight tray, 3 slides: 3 x 1000 + 800 = 3800. Random access pays the full time for the first
  // slide only: 800 + 1000 + 2 x 100 = 2000. From 2 to 79 a round tray of 81 positions goes back
  // over 0 in 4 steps, giving 4800. A new tray takes a fixed 5000, and no movement leaves just the
  // afterglow of 800.
  for (const TCase& c : {TCase{false, false, 1, 4, 3800}, {true, false, 1, 4, 2000}, {false, true, 2, 79, 4800},
                         {false, false, 0, 255, 5000}, {true, true, 5, 5, 800}}) {
    device_.SetRandomAccess(c.random);
    device_.SetRoundTray(c.round);
    EXPECT_EQ(device_.TransportDuration(c.from, c.to), c.ms) << c.from << "->" << c.to;
  }
}

TEST_F(ZLNKDevice, RefreshCyclesThroughTheSentCodesEveryFifthCall) {
  device_.SetEnabled(true);
  std::vector<int32_t> yielded;
  for (int call = 0; call < 16; ++call) {
    int32_t code = -1;
    yielded.push_back(device_.NextRefreshCode(code) ? code : -1);
  }
  // A code is due at the second call and then at each fifth one. The cycle passes over codes that
  // are not listed, so it repeats 1, 2, 3.
  EXPECT_EQ(yielded, (std::vector<int32_t>{-1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1, 3, -1, -1, -1, -1}));

  // One-shot codes such as the serial byte, code 11, are not refreshed even when listed: repeating
  // them would send the data again instead of confirming a state.
  device_.SetUpdateParameterList(ZLNKCodeBit(11) | ZLNKCodeBit(12));
  for (int call = 0; call < 20; ++call) {
    int32_t code = -1;
    EXPECT_FALSE(device_.NextRefreshCode(code));
  }
  device_.SetEnabled(false);
  device_.SetUpdateParameterList(ZLNKDefaultUpdateCodes);
  int32_t code = -1;
  for (int call = 0; call < 10; ++call) EXPECT_FALSE(device_.NextRefreshCode(code));
}

// The step count as the tray reduces it one tray at a time, for comparison.
int32_t LoopTransportDuration(const TZLNKDeviceSettings& s, int32_t from, int32_t to) {
  // Checked before the difference is formed, since 255 is a marker and would otherwise count as a
  // distant slide.
  if (from == 255 || to == 255) return 5000;
  int32_t c = std::abs(to - from);
  if (c == 0) return s.AfterglowTimeMS;
  if (s.RoundTray) {
    const int32_t d = s.TraySize + 1;
    while (c > d) c -= d;
    // More than half a turn is shorter the other way round: with 81 positions, 77 steps become 4.
    if (c > d / 2) c = d - c;
  }
  if (s.RandomAccess) return s.AfterglowTimeMS + s.TRansportTimeMS + (c - 1) * s.TRansportTimeRandomMS;
  return c * s.TRansportTimeMS + s.AfterglowTimeMS;
}

TEST_F(ZLNKDevice, TransportDurationsGiveWhatTheStepLoopGivesWithoutItsLoop) {
  for (const int32_t tray : {10, 80, 140}) {
    device_.SetTraySize(tray);
    for (const bool random : {false, true}) {
      device_.SetRandomAccess(random);
      // Runs a little past four full turns, so the distances on both sides of each multiple of the
      // tray are compared.
      for (int32_t c = 0; c <= 4 * (tray + 1) + 2; ++c)
        ASSERT_EQ(device_.TransportDuration(3, 3 + c), LoopTransportDuration(device_.Settings(), 3, 3 + c))
            << tray << " " << random << " " << c;
    }
  }
  // Crafted numbers: no overflow, no long loop.
  device_.SetTraySize(80);
  device_.SetRandomAccess(false);
  // The distance is 4294967294, which does not fit 32 bits and must be formed in 64. Its remainder
  // by 81 is 47, so both calls describe the same movement.
  EXPECT_EQ(device_.TransportDuration(-2147483647, 2147483647), device_.TransportDuration(0, (2 * 2147483647LL) % 81));
  device_.SetRoundTray(false);
  // Without the wrap the product with the transport time exceeds 32 bits, and the duration stops
  // at the largest value.
  EXPECT_EQ(device_.TransportDuration(0, 2147483647), 2147483647);
}

TEST_F(ZLNKDevice, TheTransportChainAndTheSlideAfterTheAfterglow) {
  device_.SetEnabled(true);
  // SetChainValues takes the absolute slide first and the relative step second; the one that does
  // not apply is passed as 0.
  auto transport = [&](double at, bool relative, int32_t value) {
    auto* t = PlaceCommand<TZLNKTransportCommand>(store_.get(), 7, Sec(at), 0);
    t->SetIsRelative(relative);
    if (relative)
      t->SetChainValues(0, value);
    else
      t->SetChainValues(value, 0);
    return t;
  };
  auto* a = transport(0, true, 1);
  auto* b = transport(5, true, 1);
  auto* abs10 = transport(7, false, 10);
  auto* c = transport(10, true, 1);
  auto* tray = transport(20, false, 255);
  auto* d = transport(30, true, 1);
  // Slide numbers, steps and durations are written into the commands here. Read before this call,
  // they would not reflect the chain just placed.
  device_.RecomputeTransportCommands();
  EXPECT_FALSE(device_.TransportStatesChanged);
  // A relative step adds to the slide before it, an absolute one restarts the chain. After the new
  // tray at 255 counting begins again at 0, so the last step gives 1 and not 256.
  EXPECT_EQ(std::vector<int32_t>({a->SlideNr(), b->SlideNr(), abs10->SlideNr(), c->SlideNr(), tray->SlideNr(), d->SlideNr()}),
            std::vector<int32_t>({1, 2, 10, 11, 255, 1}));
  EXPECT_EQ(abs10->SlideSteps(), 8);
  // Durations: random access, 1000 ms a move, 100 ms a further slide, 800 ms afterglow.
  EXPECT_EQ(a->Duration(), Sec(1.8));
  EXPECT_EQ(abs10->Duration(), Sec(0.8 + 1.0 + 0.7));
  EXPECT_EQ(tray->Duration(), Sec(5));
  // The slide changes one afterglow after its transport starts.
  struct TCase {
    double at;
    int32_t slide;
  };
  // For the transport at 5 s the old slide is still reported at 5.75 and the new one from 5.8 on,
  // so that the lamp can go dark before the tray moves.
  for (const TCase& k : {TCase{0.75, 0}, {0.8, 1}, {5.75, 1}, {5.8, 2}, {7.8, 10}, {20.8, 255}, {30.8, 1}}) {
    EXPECT_EQ(device_.SlidePositionAt(Sec(k.at)), k.slide) << k.at;
  }
  // Round tray of 80: -1 from 0 stays -1 in the command, which the device maps to 80.
  auto* back = transport(40, true, -2);
  device_.RecomputeTransportCommands();
  // The step of -2 starts from slide 1. The command keeps the raw sum, and the mapping to the tray
  // is left to SlidePositionAt.
  EXPECT_EQ(back->SlideNr(), -1);
  EXPECT_EQ(device_.SlidePositionAt(Sec(41)), 80);
}

TEST_F(ZLNKDevice, ShutterStandbyAndRelaysAtShowTime) {
  device_.SetEnabled(true);
  PlaceCommand<TZLNKShutterCommand>(store_.get(), 7, Sec(4), Sec(1));
  PlaceCommand<TZLNKStandbyCommand>(store_.get(), 7, Sec(10), Sec(2));
  // A command covers its start but not its end: closed at 4.0, open again at 5.0. The standby
  // below follows the same rule.
  for (auto [at, closed] : {std::pair{3.95, false}, {4.0, true}, {4.95, true}, {5.0, false}})
    EXPECT_EQ(device_.ShutterAt(Sec(at)), closed) << at;
  for (auto [at, on] : {std::pair{9.0, false}, {10.0, true}, {11.95, true}, {12.0, false}})
    EXPECT_EQ(device_.StandbyAt(Sec(at)), on) << at;

  using R = TZLNKRelaisCommand;
  auto relay = [&](double at, std::array<uint8_t, 4> actions) {
    auto* r = PlaceCommand<R>(store_.get(), 7, Sec(at), 0);
    for (int32_t i = 0; i < 4; ++i) r->SetRelayAction(i, actions[size_t(i)]);
    return r;
  };
  auto* first = relay(1, {R::Close, R::Unchange, R::Unchange, R::Unchange});
  relay(3, {R::Unchange, R::Close, R::Open, R::Unchange});
  device_.RecomputeRelayStates();
  EXPECT_FALSE(device_.RelayStatesChanged);
  using A = std::array<bool, 4>;
  EXPECT_EQ(device_.RelaysAt(Sec(0.5)), (A{false, false, false, false}));
  // Unchange carries over the state from the command before, so relay 0 is still closed at 3 s
  // although the second command does not name it.
  EXPECT_EQ(device_.RelaysAt(Sec(1)), (A{true, false, false, false}));
  EXPECT_EQ(device_.RelaysAt(Sec(3)), (A{true, true, false, false}));
  // Without the first command, the second starts from all open.
  {
    // The braces end the store access before the states are recomputed.
    TCommandStoreAccess access(store_.get(), true);
    first->Delete();
  }
  device_.RecomputeRelayStates();
  EXPECT_EQ(device_.RelaysAt(Sec(3)), (A{false, true, false, false}));
}

TEST_F(ZLNKDevice, AnRS232StringStreamsOneValuePerBufferAndAJumpIntoItSendsNothing) {
  device_.SetEnabled(true);
  auto* c = PlaceCommand<TZLNKRS232Command>(store_.get(), 7, Sec(1), 0);
  c->SetData({0x41, 0x42}, 5);
  auto* ir = PlaceCommand<TZLNKIRCommand>(store_.get(), 7, Sec(1), 0);
  ir->IR_Command_ID = 9;
  std::vector<int32_t> serial, infrared;
  // Steps through the time in order, one period of 50 ms per call, because the device hands out
  // one value of a running string at each call.
  for (int64_t t = Sec(0.9); t <= Sec(1.4); t += Sec(0.05)) {
    serial.push_back(device_.SerialAt(t));
    infrared.push_back(device_.IRAt(t));
  }
  // One sequence number marks both ends of a string: 256 + s opens it and 512 + s closes it, with
  // the two data bytes and the final 5 between them.
  const int32_t s = device_.SerialSequence;
  EXPECT_EQ(serial, (std::vector<int32_t>{-1, -1, 256 + s, 0x41, 0x42, 5, 512 + s, -1, -1, -1, -1}));
  EXPECT_EQ(infrared, (std::vector<int32_t>{-1, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1}));

  // A second device evaluation starting in the middle of both commands sends nothing.
  TZLNKDevice other(&owner_, 7);
  // This device has not seen the start at 1 s, so it has no opened string to continue. Sending
  // from the middle would give the receiver a fragment.
  other.SetEnabled(true);
  EXPECT_EQ(other.SerialAt(Sec(1.1)), -1);
  EXPECT_EQ(other.SerialAt(Sec(1.15)), -1);
  EXPECT_EQ(other.IRAt(Sec(1.1)), -1);
}

}  // namespace
