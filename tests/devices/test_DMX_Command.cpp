/*
 * Checks the DMX fade command without a manager or a port: its class answers, the limits on its
 * value, the mouse steps, and saving as section keys and as binary. The tests build commands with
 * nullptr where a place in the store does not matter. RecordsRoundTrip places one in the fixture's
 * store, because it also checks the address and duration that come back.
 */
#include "devices/DMX_Command.h"

#include <cmath>
#include <limits>

#include "StoreTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/ClassDescriptors.h"
#include "support/TempEnvironment.h"

using namespace devtest;

namespace {

class DMXFadeValueCommand : public TStoreTestBase {};

// Type number 88 is looked up again at the end of RecordsRoundTrip, so the two places must change
// together.
TEST_F(DMXFadeValueCommand, ClassAnswers) {
  const TDMXFadeValueCommand::TClass& c = TDMXFadeValueCommand::ClassDescriptor();
  EXPECT_EQ(c.GetCommandTypeID(), 88);
  EXPECT_EQ(c.GetCommandName(), "DMX command");
  EXPECT_EQ(c.GetTrackTypeName(), "DMX-track");
  EXPECT_EQ(c.GetMaxAddress(), 99);
  EXPECT_EQ(c.GetSpurControlClass()->ClassName(), "TDMXSpurControl");
  EXPECT_EQ(c.GetListClass(), &c);
  EXPECT_TRUE(c.InheritsFromName("TCustomSubTrackFadeValuesCommand"));
  EXPECT_FALSE(TDMXCustomFadeValueCommand::ClassDescriptor().CanCreate());
  TDMXFadeValueCommand command(nullptr);
  EXPECT_EQ(command.GetValueCount(), 1);
  EXPECT_EQ(command.GetValueKey(0), "Value_0");
  EXPECT_FLOAT_EQ(command.GetDisplayMaxValue(0), 255.0f);
  EXPECT_TRUE(command.ShowsValueLevels());
  EXPECT_TRUE(command.HasDefaultValues());
}

TEST_F(DMXFadeValueCommand, StoredValuesStayWithinAByte) {
  TDMXFadeValueCommand command(nullptr);
  // NaN fails every ordered comparison, so a plain pair of limit checks could let it through; it
  // has to be stored as 0. A fraction such as 12.5 is kept, since limiting does not round.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (auto [typed, stored] : {std::pair{300.f, 255.f}, {255.f, 255.f}, {12.5f, 12.5f}, {-4.f, 0.f}, {nan, 0.f}, {1e9f, 255.f}}) {
    command.SetValue(0, typed);
    EXPECT_FLOAT_EQ(command.GetValue(0), stored) << typed;
  }
  // The limit of a value size comes before the command's own.
  EXPECT_FLOAT_EQ(TDMXFadeValueCommand::ValueSizeLimit(1), 255.0f);
  // The limit is the largest unsigned number of that many bytes, as far as a float can hold it.
  // 16777215 is exact, but 4294967295 is not and becomes 4294967296. Size 0 is treated like one
  // byte.
  EXPECT_FLOAT_EQ(TDMXFadeValueCommand::ValueSizeLimit(2), 65535.0f);
  EXPECT_FLOAT_EQ(TDMXFadeValueCommand::ValueSizeLimit(3), 16777215.0f);
  EXPECT_FLOAT_EQ(TDMXFadeValueCommand::ValueSizeLimit(4), 4294967296.0f);
  EXPECT_FLOAT_EQ(TDMXFadeValueCommand::ValueSizeLimit(0), 255.0f);
}

TEST_F(DMXFadeValueCommand, MouseSteps) {
  struct TCase {
    float from;
    int64_t steps;
    bool yFine;
    uint8_t size;
    float to;
  };
  // A coarse one-byte step is 10 and a fine one is 1: 100 + 3 * 10 = 130, and 100 - 3 = 97. With
  // two bytes, 10 + 2560 = 2570 is cut to 255, and 200 - 2560 falls to 0.
  const TCase cases[] = {
      {12, -2, false, 1, 0},     // -8 is within a step of the default
      {250, 1, false, 1, 255},   // clamped
      {100, 3, false, 1, 130},
      {100, -3, true, 1, 97},    // Y-fine: steps of 1
      {0.5f, -1, true, 1, 0},    // within one fine step of 0
      {10, 1, false, 2, 255},    // two-byte steps of 2560, then the byte range
      {200, -1, false, 2, 0},
  };
  for (const TCase& c : cases)
    EXPECT_FLOAT_EQ(TDMXFadeValueCommand::ValueByMouse(c.from, c.steps, c.yFine, c.size), c.to)
        << c.from << " by " << c.steps << (c.yFine ? " fine" : "") << " size " << int(c.size);
  TDMXFadeValueCommand command(nullptr);
  float value = 12;
  command.ChangeValueByMouse(value, -2, 0);
  EXPECT_FLOAT_EQ(value, 0);
  value = 12;
  command.ChangeValueByMouse(value, -2, 1);
  EXPECT_FLOAT_EQ(value, 12) << "only value 0 moves";
}

TEST_F(DMXFadeValueCommand, RecordsRoundTrip) {
  TTempEnvironment env;
  auto* command = PlaceCommand<TDMXFadeValueCommand>(store_.get(), 7, Sec(2), Sec(1.5));
  command->SetValue(0, 123);
  command->SetInterpolation(1);
  command->SetStretchToNext(true);
  // Command2 is written as raw text because SetValue would already cut 300 to 255; this way the
  // limit has to be applied on loading.
  auto file = WrittenSectionFile(env.Dir("tmp") / "dmx.ini", [&](TSectionItemDatei& out) {
    command->SaveToSection(out, "Command1");
    out.WriteString("Command2", "Value_0", "300");
  });
  EXPECT_DOUBLE_EQ(std::stod(file->ReadString("Command1", "Value_0", "0")), 123.0);
  TDMXFadeValueCommand fromSection(nullptr);
  fromSection.LoadFromSection(*file, "Command1");
  EXPECT_FLOAT_EQ(fromSection.GetValue(0), 123);
  EXPECT_EQ(fromSection.Interpolation(), 1);
  EXPECT_TRUE(fromSection.StretchToNext());
  fromSection.LoadFromSection(*file, "Command2");
  EXPECT_FLOAT_EQ(fromSection.GetValue(0), 255) << "a value typed as 300";

  const auto path = env.Dir("tmp") / "dmx.bin";
  {
    // The stream is destroyed at the end of this scope, before the same path is opened for
    // reading.
    TKELFileStream out(path, -1, false, false);
    command->WriteBinary(out);
  }
  TKELFileStream in(path, 0, false, false);
  TDMXFadeValueCommand fromBinary(nullptr);
  fromBinary.ReadBinary(in);
  EXPECT_FLOAT_EQ(fromBinary.GetValue(0), 123);
  EXPECT_EQ(fromBinary.Duration(), Sec(1.5));
  EXPECT_EQ(fromBinary.Address(), 7);
  EXPECT_TRUE(fromBinary.StretchToNext());

  // Projects find the class by its type number.
  RegisterCommandClasses({&TDMXFadeValueCommand::ClassDescriptor()});
  EXPECT_EQ(FindCommandClassByTypeID(88, nullptr), &TDMXFadeValueCommand::ClassDescriptor());
  // The registered classes outlive the fixture, so they are taken out again for the tests that
  // follow.
  UnregisterCommandClasses();
}

}  // namespace
