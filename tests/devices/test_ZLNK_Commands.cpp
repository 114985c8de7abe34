// The flash, slide-transport, shutter, standby, relay, RS-232/MIDI and infrared commands:
// their setters and clamps, effective times, durations and records.
#include <gtest/gtest.h>

#include <cmath>

#include "StoreTestSupport.h"
#include "devices/ZLNK_Command.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/CommandList.h"
#include "project/CommandRecords.h"
#include "project/CommandScaler.h"
#include "support/TempEnvironment.h"

using namespace devtest;

namespace {

// The sections in these tests name their command only by a type number, so the classes are
// registered before each test and unregistered after it. Registration follows the base set-up, and
// the tear-down runs in the reverse order.
class ZLNKCommands : public TStoreTestBase {
 protected:
  void SetUp() override {
    TStoreTestBase::SetUp();
    RegisterCommandClasses(ZLNKCommandClasses());
  }
  void TearDown() override {
    UnregisterCommandClasses();
    TStoreTestBase::TearDown();
  }
  TZLNKFlashCommand* Flash(int32_t device, double start, double duration, int32_t level) {
    auto* flash = PlaceCommand<TZLNKFlashCommand>(store_.get(), device, Sec(start), Sec(duration));
    flash->SetDestBrightness(level);
    return flash;
  }
  // The command written as a binary record and read back by a new command of its class.
  template <class T>
  std::unique_ptr<TCustomCommand> BinaryCopy(T& command) {
    // Each call reuses this one path, so a copy has to be complete before the next is made. It is,
    // since the record is read in full before the function returns.
    const auto path = env_.Dir("tmp") / "record.bin";
    {
      // The writer lives in its own block so that it is closed before the reader opens the file.
      TKELFileStream out(path, -1, false, false);
      command.WriteBinary(out);
    }
    TKELFileStream in(path, 0, false, false);
    auto copy = std::make_unique<T>(store_.get());
    copy->ReadBinary(in);
    // Catches a reader and writer that disagree about the fields: a field written but not read
    // leaves the position short of the size.
    EXPECT_EQ(in.GetPosition(), in.GetSize()) << "the whole record is read";
    return copy;
  }
  TTempEnvironment env_;
};

TEST_F(ZLNKCommands, ClassTableAnswers) {
  // A null list means that the class keeps its commands in a list of its own; point marks commands
  // without a duration.
  struct TCase {
    const TCommandClassDescriptor* c;
    int32_t type;
    const char* name;
    const TCommandClassDescriptor* list;
    bool point;
  };
  for (const TCase& k : {TCase{&TZLNKFlashCommand::ClassDescriptor(), 6, "Flash", &TZLNKLampCommand::ClassDescriptor(), false},
                         {&TZLNKTransportCommand::ClassDescriptor(), 7, "Slide-transport", nullptr, false},
                         {&TZLNKShutterCommand::ClassDescriptor(), 8, "Close-shutter", nullptr, false},
                         {&TZLNKRelaisCommand::ClassDescriptor(), 10, "Switch Relays", nullptr, true},
                         {&TZLNKStandbyCommand::ClassDescriptor(), 36, "Standby-mode", nullptr, false},
                         {&TZLNKRS232Command::ClassDescriptor(), 51, "RS232/MIDI command", nullptr, true},
                         {&TZLNKIRCommand::ClassDescriptor(), 83, "IR command", nullptr, true}}) {
    EXPECT_EQ(k.c->GetCommandTypeID(), k.type);
    EXPECT_EQ(k.c->GetCommandName(), k.name);
    // Flashes share the list of the fades, which is how a flash can find the level that the fade
    // before it left behind. The other classes answer with themselves.
    EXPECT_EQ(k.c->GetListClass(), k.list ? k.list : k.c) << k.name;
    EXPECT_EQ(k.c->HasNoDuration(), k.point) << k.name;
    EXPECT_EQ(k.c->GetTimeResolution(), 500000);
    EXPECT_EQ(FindCommandClassByTypeID(k.type, nullptr), k.c);
  }
}

TEST_F(ZLNKCommands, FlashEffectiveTimesFollowTheDuration) {
  auto* flash = NewCommand<TZLNKFlashCommand>(store_.get());
  flash->SetAddress(0);
  flash->GetCommandList();
  // The default flash: 0.5 s, a period of 50 ms asked, 100 ms used.
  EXPECT_EQ(flash->Duration(), Sec(0.5));
  EXPECT_EQ(flash->Period(), Sec(0.05));
  EXPECT_EQ(flash->EffectivePeriod(), Sec(0.1));
  EXPECT_EQ(flash->EffectiveFadeIn(), Sec(0.1));
  EXPECT_EQ(flash->EffectiveFadeOut(), Sec(0.1));

  // The setters store requested values and the Effective getters fit them to the current duration.
  // The steps below shorten and lengthen the same flash to show that the fitting does not
  // overwrite the requests.
  flash->SetDuration(Sec(4));
  flash->SetPeriod(Sec(6));
  EXPECT_EQ(flash->EffectivePeriod(), Sec(4));  // cut to the duration
  flash->SetPeriod(Sec(1));
  // With a duration of 4 s the fade-in of 3 s is served first, leaving 4 - 3 = 1 s of the
  // requested 2 s for the fade-out.
  flash->SetFadeIn(Sec(3));
  flash->SetFadeOut(Sec(2));
  EXPECT_EQ(flash->EffectiveFadeOut(), Sec(1));  // what the fade-in leaves
  // At 0.5 s the fade-in takes the whole duration and nothing is left for the fade-out.
  flash->SetDuration(Sec(0.5));
  EXPECT_EQ(flash->EffectivePeriod(), Sec(0.5));
  EXPECT_EQ(flash->EffectiveFadeIn(), Sec(0.5));
  EXPECT_EQ(flash->EffectiveFadeOut(), 0);
  flash->SetDuration(Sec(8));  // lengthened: the requested values again
  EXPECT_EQ(flash->EffectivePeriod(), Sec(1));
  EXPECT_EQ(flash->EffectiveFadeIn(), Sec(3));
  EXPECT_EQ(flash->EffectiveFadeOut(), Sec(2));

  // The setter has a limit of its own: a request longer than the present duration is stored as
  // that duration, 8 s, and a negative one as 0.
  flash->SetFadeIn(Sec(20));
  EXPECT_EQ(flash->FadeIn(), Sec(8));
  flash->SetFadeIn(-5);
  EXPECT_EQ(flash->FadeIn(), 0);
}

TEST_F(ZLNKCommands, FlashLevels) {
  Fade(0, 0, 1, 60);
  // The flash runs from 2 s to 4 s. The fade ended at 1 s, so 60 is the level it meets.
  TZLNKFlashCommand* flash = Flash(0, 2, 2, 100);
  flash->SetPeriod(Sec(0.4));
  flash->SetFadeIn(0);
  flash->SetFadeOut(0);
  // No fade-in: from 0 up to 100 and back, whatever the fade before left.
  struct TCase {
    double at;
    float level;
  };
  // A period of 0.4 s rises for 0.2 s and falls for 0.2 s, so 2.1 s is halfway up at 50 and 2.3 s
  // halfway down at 50. At the end, 4.0 s, the target 100 holds, wherever the swing stands.
  for (const TCase& c : {TCase{2.0, 0.f}, {2.1, 50.f}, {2.2, 100.f}, {2.3, 50.f}, {2.4, 0.f}, {4.0, 100.f}, {1.9, 0.f}})
    EXPECT_NEAR(flash->BrightnessAtFromPrevious(Sec(c.at)), c.level, 0.01) << c.at;
  // A fade-in of 200 ms: from 60 upward, the swing growing over it.
  flash->SetFadeIn(Sec(0.2));
  // At 2.1 s half the fade-in has passed and the swing is half up, so the 40 between 60 and 100
  // counts a quarter: 70. By 2.3 s the fade-in is over and the swing is halfway down from 100 to
  // 60: 80.
  for (const TCase& c : {TCase{2.0, 60.f}, {2.1, 60.f + 0.5f * 0.5f * 40.f}, {2.2, 100.f}, {2.3, 80.f}, {1.9, 60.f}})
    EXPECT_NEAR(flash->BrightnessAtFromPrevious(Sec(c.at)), c.level, 0.01) << c.at;
  // A fade-out: the level nears the target towards the end, and is it from the end on.
  flash->SetFadeOut(Sec(0.4));
  // 3.7 s is 1.7 s into the flash, or 4.25 periods, so the swing is half up. The fade-out began at
  // 3.6 s and is a quarter done: it lifts the base from 60 to 70, and half of the remaining 30
  // adds 15, giving 85.
  EXPECT_NEAR(flash->BrightnessAtFromPrevious(Sec(3.7)), 60.f + 40.f * 0.25f + 40.f * 0.5f * 0.75f, 0.01);
  EXPECT_NEAR(flash->BrightnessAtFromPrevious(Sec(4.0)), 100.f, 0.01);
  // A period of a unit or two never divides by zero.
  TZLNKFlashCommand tiny(nullptr);
  tiny.SetDestBrightness(100);
  EXPECT_TRUE(std::isfinite(tiny.BrightnessAt(0, 3)));
}

TEST_F(ZLNKCommands, FlashRecordsKeepLongTimesAndOldFilesConvertSamples) {
  // The fades add up to 350 s and fit into the 400 s, so the effective times equal the requested
  // ones and any difference after the copy comes from the record.
  TZLNKFlashCommand* flash = Flash(1, 10, 400, 80);
  flash->SetPeriod(Sec(250));
  flash->SetFadeIn(Sec(300));
  flash->SetFadeOut(Sec(50));
  auto copy = BinaryCopy(*flash);
  auto* f = dynamic_cast<TZLNKFlashCommand*>(copy.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->DestBrightness(), 80);
  EXPECT_EQ(f->EffectivePeriod(), Sec(250));
  EXPECT_EQ(f->EffectiveFadeIn(), Sec(300));
  EXPECT_EQ(f->EffectiveFadeOut(), Sec(50));

  // Files of 4.53 count the three times in samples (44100 per second here).
  auto file = WrittenSectionFile(env_.Dir("tmp") / "flash.ini", [&](TSectionItemDatei& out) {
    // Both sections describe the same lengths in different units: 22050 samples are 0.5 s and
    // 66150 are 1.5 s. That is why one set of expectations serves both.
    out.WriteInt64("New", "Type", 6);
    out.WriteInt64("New", "Address", 1);
    out.WriteInt64("New", "StartTime", Sec(1));
    out.WriteInt64("New", "Duration", Sec(4));
    out.WriteInt64("New", "Period", Sec(0.5));
    out.WriteInt64("New", "FadeIn", Sec(1));
    out.WriteInt64("New", "FadeOut", Sec(1.5));
    out.WriteInt64("Old", "Type", 6);
    out.WriteInt64("Old", "Address", 2);
    out.WriteInt64("Old", "StartTime", 44100);
    out.WriteInt64("Old", "Duration", 4 * 44100);
    out.WriteInt64("Old", "Period", 22050);
    out.WriteInt64("Old", "FadeIn", 44100);
    out.WriteInt64("Old", "FadeOut", 66150);
  });
  for (const char* s : {"New", "Old"}) {
    // The version decides how the numbers are read, so it has to be set before the section is
    // loaded.
    file->Version = std::string(s) == "Old" ? 4.53 : 5.0;
    auto* loaded = dynamic_cast<TZLNKFlashCommand*>(LoadCommandFromSection(store_.get(), *file, s));
    ASSERT_NE(loaded, nullptr) << s;
    EXPECT_EQ(loaded->Duration(), Sec(4)) << s;
    EXPECT_EQ(loaded->EffectivePeriod(), Sec(0.5)) << s;
    EXPECT_EQ(loaded->EffectiveFadeIn(), Sec(1)) << s;
    EXPECT_EQ(loaded->EffectiveFadeOut(), Sec(1.5)) << s;
  }
}

TEST_F(ZLNKCommands, ScalingAFlashKeepsItsFadesInProportionAndScalesItsPeriod) {
  TZLNKFlashCommand* flash = Flash(0, 250, 10, 100);
  flash->SetPeriod(Sec(1));
  flash->SetFadeIn(Sec(2));
  flash->SetFadeOut(Sec(4));
  // The descriptor has to supply the scaler data of the flash class itself, not just that of a
  // base class.
  EXPECT_NE(dynamic_cast<TZLNKFlashCommandScalerData*>(flash->Descriptor().CreateScalerData().get()), nullptr);
  store_->BeginScaling(ScalerModeScaleAll, true);
  // The range 240 to 260 s is stretched to 240 to 280 s, a factor of 2. The start moves to 240 +
  // (250 - 240) * 2 = 260 s and the 10 s duration becomes 20 s.
  store_->SetScalerRange(false, nullptr, Sec(240), Sec(260), Sec(240), Sec(280));
  // The order matters: scaling is begun, then the range and the pass are set, and only then is the
  // step applied to the command.
  store_->SetScalerPass(ScalerPassApply);
  flash->ApplyScalerStep(false);
  EXPECT_EQ(flash->StartTime(), Sec(260));
  EXPECT_EQ(flash->Duration(), Sec(20));
  // Fades and period take the same factor: 2 s becomes 4 s, 4 s becomes 8 s, and the period of 1 s
  // becomes 2 s.
  EXPECT_EQ(flash->EffectiveFadeIn(), Sec(4));
  EXPECT_EQ(flash->EffectiveFadeOut(), Sec(8));
  EXPECT_EQ(flash->EffectivePeriod(), Sec(2));
  store_->EndScaling();
}

TEST_F(ZLNKCommands, TransportSettersClampAndMoveTheOtherNumber) {
  auto* t = PlaceCommand<TZLNKTransportCommand>(store_.get(), 0, Sec(1), 0);
  struct TCase {
    int32_t asked, stored;
  };
  // Slide numbers end at 250, but 255 lies outside that range and is still kept, because it stands
  // for a new tray. A plain clamp to 250 would lose it.
  for (const TCase& c : {TCase{251, 250}, {255, 255}, {-3, 0}, {17, 17}}) {
    t->SetSlideNr(c.asked);
    EXPECT_EQ(t->SlideNr(), c.stored) << c.asked;
  }
  t->SetSlideSteps(0);
  // Read after the steps are set to 0, so that the difference below comes from the next call
  // alone.
  const int32_t slide = t->SlideNr();
  t->SetSlideSteps(150);
  EXPECT_EQ(t->SlideSteps(), 100);
  // The slide number moves by the stored 100 steps, not by the 150 asked for.
  EXPECT_EQ(t->SlideNr(), slide + 100);
  t->SetIsRelative(true);
  EXPECT_EQ(t->GetCaption(true).rfind("Relative", 0), 0u);
  t->SetSlideNr(255);
  // The tray number takes precedence in the caption, even though the command was made relative
  // before.
  EXPECT_EQ(t->GetCaption(true).rfind("New tray", 0), 0u);
  // Its duration is the device's transport time, not limited by the next command.
  PlaceCommand<TZLNKTransportCommand>(store_.get(), 0, Sec(2), 0);
  t->SetDuration(Sec(5));
  EXPECT_EQ(t->Duration(), Sec(5));
}

TEST_F(ZLNKCommands, TransportRecordsClampCraftedNumbers) {
  auto file = WrittenSectionFile(env_.Dir("tmp") / "transport.ini", [&](TSectionItemDatei& out) {
    out.WriteInt64("Plain", "Type", 7);
    out.WriteInt64("Plain", "StartTime", Sec(1));
    out.WriteInt64("Crafted", "Type", 7);
    out.WriteInt64("Crafted", "StartTime", Sec(1));
    // Values close to the 32-bit limits: loading has to limit them before anything is calculated
    // from them. They end at 250 and at -100, as the range of the steps reaches below zero.
    out.WriteInt64("Crafted", "SlideNr", 2147483000);
    out.WriteInt64("Crafted", "SlideSteps", -2147483000);
    out.WriteString("Crafted", "IsRelative", "0");
  });
  auto* plain = dynamic_cast<TZLNKTransportCommand*>(LoadCommandFromSection(store_.get(), *file, "Plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->IsRelative());  // a missing key: relative by one step
  EXPECT_EQ(plain->SlideSteps(), 1);
  EXPECT_EQ(plain->SlideNr(), 0);
  auto* crafted = dynamic_cast<TZLNKTransportCommand*>(LoadCommandFromSection(store_.get(), *file, "Crafted"));
  ASSERT_NE(crafted, nullptr);
  EXPECT_FALSE(crafted->IsRelative());
  EXPECT_EQ(crafted->SlideNr(), 250);
  EXPECT_EQ(crafted->SlideSteps(), -100);

  crafted->SetIsRelative(true);
  auto copy = BinaryCopy(*crafted);
  auto* t = dynamic_cast<TZLNKTransportCommand*>(copy.get());
  EXPECT_EQ(t->SlideNr(), 250);
  EXPECT_EQ(t->SlideSteps(), -100);
  EXPECT_TRUE(t->IsRelative());
}

TEST_F(ZLNKCommands, RelayActionsNewLoadedAndRecorded) {
  auto* r = PlaceCommand<TZLNKRelaisCommand>(store_.get(), 0, Sec(1), Sec(5));
  EXPECT_EQ(r->Duration(), 0);  // a point in time
  // A newly placed command leaves its relays alone, while a loaded section without the keys opens
  // them. The two defaults differ, so one must not replace the other.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r->GetRelayAction(i), TZLNKRelaisCommand::Unchange);
  // Relays are numbered 0 to 3; an index past the end gets the answer 1.
  EXPECT_EQ(r->GetRelayAction(4), 1);
  r->SetRelayAction(0, TZLNKRelaisCommand::Close);
  r->SetRelayAction(2, TZLNKRelaisCommand::Open);
  auto copy = BinaryCopy(*r);
  auto* c = dynamic_cast<TZLNKRelaisCommand*>(copy.get());
  EXPECT_EQ(c->GetRelayAction(0), TZLNKRelaisCommand::Close);
  EXPECT_EQ(c->GetRelayAction(1), TZLNKRelaisCommand::Unchange);
  EXPECT_EQ(c->GetRelayAction(2), TZLNKRelaisCommand::Open);
  // The hint counts relays from 1, so index 0 appears as relay 1 and index 2 as relay 3.
  EXPECT_NE(r->GetHintText(1, 2).find("\r\n 1: close \r\n 2: unchange \r\n 3: open "), std::string::npos);

  // A section without action keys opens every relay.
  auto file = WrittenSectionFile(env_.Dir("tmp") / "relay.ini", [&](TSectionItemDatei& out) {
    out.WriteInt64("R", "Type", 10);
    out.WriteInt64("R", "StartTime", Sec(2));
    r->SaveToSection(out, "Saved");
  });
  // Actions are stored as numbers, and Close is 2. Renumbering them would change what saved files
  // mean.
  EXPECT_EQ(file->ReadInt64("Saved", "Relais_0_Action", -1), 2);
  auto* loaded = dynamic_cast<TZLNKRelaisCommand*>(LoadCommandFromSection(store_.get(), *file, "R"));
  ASSERT_NE(loaded, nullptr);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(loaded->GetRelayAction(i), TZLNKRelaisCommand::Open);
}

TEST_F(ZLNKCommands, RS232DurationsDataTextAndRecords) {
  auto* c = PlaceCommand<TZLNKRS232Command>(store_.get(), 0, Sec(1), Sec(9));
  EXPECT_EQ(c->Duration(), Sec(0.25));  // one byte: 4 ticks and one of output
  c->SetData({72, 105, 13}, 10);
  int64_t bytesPart = 0;
  // The byte part comes back through the reference and is contained in the result: 0.3 s of the
  // 1.95 s.
  EXPECT_EQ(c->GetTransferDuration(bytesPart), Sec(1.95));
  EXPECT_EQ(bytesPart, Sec(0.3));
  EXPECT_EQ(c->Duration(), Sec(1.95));
  // A command 1 s later cuts it to 1 s.
  PlaceCommand<TZLNKRS232Command>(store_.get(), 0, Sec(2), 0);
  // Asks for the duration to be worked out again now that there is a neighbour: from 1 s to 2 s
  // leaves 1 s. The full 1.95 s is kept as the requested duration.
  c->UpdateDuration();
  EXPECT_EQ(c->Duration(), Sec(1));
  EXPECT_EQ(c->RequestedDuration(), Sec(1.95));
  // The same bytes are shown as text, decimal and hex. The last one, 13, is a carriage return and
  // goes into the text unchanged, hence the doubled \r after "Hi".
  EXPECT_NE(c->GetHintText(1, 2).find("RS232/MIDI-data (3 bytes): \r\n STR: Hi\r\r\n INT: 72 105 13 \r\n HEX: 48 69 0D "
                                      "\r\n Delay: 10ms"),
            std::string::npos)
      << c->GetHintText(1, 2);

  auto file = WrittenSectionFile(env_.Dir("tmp") / "rs232.ini", [&](TSectionItemDatei& out) {
    c->SaveToSection(out, "C");
    TZLNKRS232Command empty(nullptr);
    empty.RS232Data.clear();
    empty.SaveToSection(out, "E");
  });
  // Three characters per number: first the index of the last byte, 002 for three bytes, then 072,
  // 105 and 013. With no data that index is -1, written as -01.
  EXPECT_EQ(file->ReadString("C", "RS232Data", ""), "002072105013");
  EXPECT_EQ(file->ReadString("E", "RS232Data", ""), "-01");
  auto* loaded = dynamic_cast<TZLNKRS232Command*>(LoadCommandFromSection(store_.get(), *file, "C"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->RS232Data, (std::vector<uint8_t>{72, 105, 13}));
  EXPECT_EQ(loaded->RS232Delay, 10);

  auto copy = BinaryCopy(*c);
  auto* b = dynamic_cast<TZLNKRS232Command*>(copy.get());
  EXPECT_EQ(b->RS232Data, (std::vector<uint8_t>{72, 105, 13}));
  EXPECT_EQ(b->RS232Delay, 10);
  EXPECT_EQ(b->StartTime(), Sec(1));
}

TEST_F(ZLNKCommands, InfraredAlwaysHasNoDurationAndRoundTrips) {
  // The 2 s asked for are dropped, since the infrared class has no duration.
  auto* ir = PlaceCommand<TZLNKIRCommand>(store_.get(), 0, Sec(3), Sec(2));
  EXPECT_EQ(ir->Duration(), 0);
  ir->IR_Command_ID = 17;
  ir->ID_Command_nRepeat = 3;
  auto copy = BinaryCopy(*ir);
  auto* c = dynamic_cast<TZLNKIRCommand*>(copy.get());
  EXPECT_EQ(c->IR_Command_ID, 17);
  EXPECT_EQ(c->ID_Command_nRepeat, 3);
  EXPECT_EQ(c->StartTime(), Sec(3));
  EXPECT_NE(ir->GetHintText(1, 2).find("\r\nIR-command #17"), std::string::npos);
  // Shutter and standby: the base keys and record only.
  auto* shutter = PlaceCommand<TZLNKShutterCommand>(store_.get(), 0, Sec(1), Sec(4));
  auto shutterCopy = BinaryCopy(*shutter);
  // Unlike the point commands, the shutter keeps its 4 s, and the record carries them.
  EXPECT_EQ(shutterCopy->Duration(), Sec(4));
}

}  // namespace
