#include "devices/ZLNK_Device.h"

#include "StoreTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "support/TempEnvironment.h"

using namespace devtest;

namespace {

class ZLNKDevice : public TStoreTestBase {
 protected:
  TZLNKDevice device_{&owner_, 7};
};

TEST_F(ZLNKDevice, NewDeviceSendsSlideShutterAndBrightnessOnly) {
  EXPECT_EQ(device_.Settings().UpdateParameterList, ZLNKCodeBit(1) | ZLNKCodeBit(2) | ZLNKCodeBit(3));
  EXPECT_EQ(device_.Settings().SerialValue, -1);
  EXPECT_EQ(device_.LastSentSerialValue(), -1);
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
  for (const TCase& c : {TCase{true, -1, 80}, {true, 85, 4}, {true, 255, 255}, {false, -1, 0}, {false, 85, 81},
                         {false, 40, 40}}) {
    device_.SetRoundTray(c.round);
    device_.SetSlidePosition(c.asked);
    EXPECT_EQ(device_.Settings().SlidePosition, c.stored) << c.round << " " << c.asked;
  }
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
  EXPECT_TRUE(device_.TransportTimeChanged);
  EXPECT_TRUE(device_.TransportStatesChanged);
  device_.SetOutput(150);
  EXPECT_EQ(device_.Settings().Output, 100);
  device_.SetTraySize(5);
  EXPECT_EQ(device_.Settings().TraySize, 10);
  device_.SetAfterglowTimeMS(20000);
  EXPECT_EQ(device_.Settings().AfterglowTimeMS, 10000);
  device_.SetIRCommandDescription(64, "x");
  EXPECT_EQ(device_.GetIRCommandDescription(64), "");
}

TEST_F(ZLNKDevice, SectionKeysRoundTrip) {
  TTempEnvironment env;
  auto plain = WrittenSectionFile(env.Dir("tmp") / "plain.ini", [&](TSectionItemDatei& f) { device_.SaveToSection(f); });
  TZLNKDevice fresh(&owner_, 7);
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
  Fade(7, 0, 1, 50);
  EXPECT_EQ(device_.BrightnessAt(Sec(2)), 400);
  EXPECT_TRUE(device_.ShowChanged[zcBrightness]);
  EXPECT_EQ(device_.BrightnessAt(Sec(0.5)), 200);
  // Halves go to the even neighbour.
  device_.SetOutput(1);
  Fade(7, 3, 0, 25);
  EXPECT_EQ(device_.BrightnessAt(Sec(3)), 2);  // 25 x 1 / 10 = 2.5
  device_.SetEnabled(false);
  EXPECT_EQ(device_.BrightnessAt(Sec(2)), 0);
  EXPECT_EQ(device_.SerialAt(Sec(2)), -1);
  EXPECT_EQ(device_.IRAt(Sec(2)), -1);
}

TEST_F(ZLNKDevice, TransportDurations) {
  struct TCase {
    bool random, round;
    int32_t from, to, ms;
  };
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
  EXPECT_EQ(yielded, (std::vector<int32_t>{-1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1, 3, -1, -1, -1, -1}));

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

}  // namespace
