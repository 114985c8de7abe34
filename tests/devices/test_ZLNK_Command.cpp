/*
 * Checks the fade command: the level it yields at a given time, its class data, sorting and stored
 * records. Fades are placed in the store by device, start, duration and level. A fade's starting
 * level comes from the fade before it, so levels are read from the command that the list finds for
 * a time. Records are written as a text section and as a binary stream, then loaded into commands
 * that belong to no store.
 */
#include "devices/ZLNK_Command.h"

#include "StoreTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/CommandList.h"
#include "support/TempEnvironment.h"

using namespace devtest;

namespace {

class ZLNKLampCommand : public TStoreTestBase {};

TEST_F(ZLNKLampCommand, LevelsOfThreeFades) {
  Fade(0, 0, 1, 100);
  Fade(0, 2, 1, 0);
  Fade(0, 5, 2, 60);
  TCommandList* list = store_->GetCommandList(&TZLNKLampCommand::ClassDescriptor(), 0, false);
  ASSERT_NE(list, nullptr);
  // The list picks the latest fade begun by that time. At 2.5 s the second fade is halfway from
  // 100 to 0, giving 50; at 4.0 s it is over and holds 0; at 6.0 s the third is halfway from 0 to
  // 60, giving 30.
  for (auto [seconds, level] : {std::pair{0.5, 50.f}, {1.5, 100.f}, {2.5, 50.f}, {4.0, 0.f}, {6.0, 30.f}, {10.0, 60.f}}) {
    auto* fade = dynamic_cast<TZLNKLampCommand*>(list->GetItem(list->IndexOfTime(Sec(seconds))));
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->BrightnessAtFromPrevious(Sec(seconds)), level) << seconds;
  }
  // The first fade starts from 0 %, a fade of no duration is at its level from its start.
  auto* first = dynamic_cast<TZLNKLampCommand*>(list->GetItem(0));
  EXPECT_FLOAT_EQ(first->BrightnessAtFromPrevious(0), 0.f);
  auto* instant = Fade(1, 1, 0, 70);
  EXPECT_FLOAT_EQ(instant->BrightnessAtFromPrevious(Sec(1)), 70.f);
}

TEST_F(ZLNKLampCommand, ClassAnswersAndClampedLevel) {
  const TZLNKLampCommand::TClass& c = TZLNKLampCommand::ClassDescriptor();
  EXPECT_EQ(c.GetCommandTypeID(), 5);
  EXPECT_EQ(c.GetCommandName(), "Fade");
  EXPECT_EQ(c.GetTrackTypeName(), "ZLNK-track");
  EXPECT_EQ(c.GetTimeResolution(), 500000);
  EXPECT_EQ(c.GetMaxAddress(), 63);
  EXPECT_EQ(c.GetSpurControlClass()->ClassName(), "TZLNKSpurControl");
  EXPECT_TRUE(c.InheritsFromName("TZLNKCommand"));
  EXPECT_FALSE(TZLNKCommand::ClassDescriptor().CanCreate());
  TZLNKLampCommand fade(nullptr);
  fade.SetDestBrightness(150);
  EXPECT_EQ(fade.DestBrightness(), 100);
  fade.SetDestBrightness(-5);
  EXPECT_EQ(fade.DestBrightness(), 0);
  // Y counts down from the top: at height 40, 25 % is 10 units above the bottom, so 40 - 10 = 30.
  EXPECT_EQ(TZLNKLampCommand::BrightnessToY(25, 40), 30);
  EXPECT_EQ(TZLNKLampCommand::YToBrightness(30, 40), 25);
}

TEST_F(ZLNKLampCommand, EqualFadesSortByLevel) {
  Fade(2, 1, 1, 80);
  Fade(2, 1, 1, 20);
  TCommandList* list = store_->GetCommandList(&TZLNKLampCommand::ClassDescriptor(), 2, false);
  // Address, start and duration are equal, so only the level can decide: 20 comes before 80
  // although it was added later.
  list->Sort();
  EXPECT_EQ(dynamic_cast<TZLNKLampCommand*>(list->GetItem(0))->DestBrightness(), 20);
  EXPECT_EQ(dynamic_cast<TZLNKLampCommand*>(list->GetItem(1))->DestBrightness(), 80);
}

TEST_F(ZLNKLampCommand, RecordsRoundTrip) {
  TTempEnvironment env;
  TZLNKLampCommand* fade = Fade(3, 2, 1.5, 42);
  auto file = WrittenSectionFile(env.Dir("tmp") / "fade.ini", [&](TSectionItemDatei& out) {
    fade->SaveToSection(out, "Command1");
    // This section holds nothing but a level above the range, so loading has to cut 400 to 100.
    out.WriteInt64("Command2", "DestBrightness", 400);
  });
  EXPECT_EQ(file->ReadInt64("Command1", "DestBrightness", -1), 42);
  EXPECT_EQ(file->ReadString("Command1", "Curve", "x"), "");
  TZLNKLampCommand fromSection(nullptr);
  fromSection.LoadFromSection(*file, "Command1");
  EXPECT_EQ(fromSection.DestBrightness(), 42);
  fromSection.LoadFromSection(*file, "Command2");
  EXPECT_EQ(fromSection.DestBrightness(), 100);

  const auto path = env.Dir("tmp") / "fade.bin";
  {
    // The inner block closes the writer before the same path is opened for reading.
    TKELFileStream out(path, -1, false, false);
    fade->WriteBinary(out);
  }
  TKELFileStream in(path, 0, false, false);
  TZLNKLampCommand fromBinary(nullptr);
  fromBinary.ReadBinary(in);
  EXPECT_EQ(fromBinary.DestBrightness(), 42);
  EXPECT_EQ(fromBinary.Duration(), Sec(1.5));
  EXPECT_EQ(fromBinary.Curve(), "");
}

}  // namespace
