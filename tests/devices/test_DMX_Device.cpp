/*
 * Checks a TDMXDevice without a manager: how it gets a name, how it takes its value from the
 * store, and how its value format is saved. The device number ties the parts together, since it
 * selects the commands to evaluate and the section to save to, so Place must use the number of the
 * device under test.
 */
#include "devices/DMX_Device.h"

#include "StoreTestSupport.h"
#include "devices/DMX_Command.h"
#include "foundation/Datei_SectionItem.h"
#include "support/CommandEdits.h"
#include "support/TempEnvironment.h"

using namespace devtest;

namespace {

class DMXDevice : public TStoreTestBase {
 protected:
  TDMXFadeValueCommand* Place(int32_t address, double start, double duration, float value) {
    auto* c = PlaceCommand<TDMXFadeValueCommand>(store_.get(), address, Sec(start), Sec(duration));
    c->SetValue(0, value);
    return c;
  }
};

TEST_F(DMXDevice, EnablingWithoutANameNamesIt) {
  TDMXDevice d(12);
  EXPECT_EQ(d.Name(), "");
  // Cleared first, so that a set flag can come only from the calls that follow.
  d.SettingsChanged = false;
  d.SetEnabled(true);
  EXPECT_EQ(d.Name(), "DMX-device 12");
  EXPECT_TRUE(d.SettingsChanged);
  d.SetName("Spot");
  d.SetEnabled(false);
  d.SetEnabled(true);
  EXPECT_EQ(d.Name(), "Spot");
}

TEST_F(DMXDevice, ValuesAtShowTimes) {
  // A duration of 0 sets the value at once, and the fade after it starts from there: at 3 s it is
  // halfway, 100 + 101 / 2 = 150.5, and at 3.5 s it is 175.75, which rounds to 176.
  Place(4, 1, 0, 100);   // set
  Place(4, 2, 2, 201);   // fade 100 -> 201
  TDMXDevice d(4);
  d.SetEnabled(true);
  struct TCase {
    double seconds;
    int32_t value;
  };
  // 150.5 rounds to the even 150; before the first command the default 0 holds.
  for (const TCase c : {TCase{0.5, 0}, {1, 100}, {2, 100}, {3, 150}, {3.5, 176}, {4, 201}, {9, 201}}) {
    d.Changed = false;
    d.SettingsChanged = false;
    // The times run on one device, so from 1 s to 2 s the value stays 100 and both flags must stay
    // clear.
    const int32_t before = d.Value();
    EXPECT_EQ(d.EvaluateAt(store_.get(), Sec(c.seconds)), c.value) << c.seconds;
    EXPECT_EQ(d.Value(), c.value);
    EXPECT_EQ(bool(d.Changed), before != c.value) << c.seconds;
    EXPECT_EQ(bool(d.SettingsChanged), before != c.value) << "the header shows a new value";
  }
}

TEST_F(DMXDevice, WithoutCommandsTheValueStaysAndDisabledItDropsToZero) {
  TDMXDevice d(9);
  d.SetEnabled(true);
  d.SetValue(42);
  EXPECT_EQ(d.EvaluateAt(store_.get(), Sec(1)), 0) << "no commands: the default 0 applies";
  // Set again because the evaluation above has just replaced 42 with 0.
  d.SetValue(42);
  EXPECT_EQ(d.EvaluateAt(nullptr, Sec(1)), 42) << "no project: nothing changes";
  d.SetEnabled(false);
  EXPECT_EQ(d.EvaluateAt(store_.get(), Sec(1)), 0);
}

TEST_F(DMXDevice, SectionKeys) {
  TTempEnvironment env;
  TDMXDevice plain(7), formatted(7);
  // The low byte is the class (3), the next one the byte size (2), and bit 16 the sign.
  formatted.SetValueFormat(0x00010203);
  EXPECT_EQ(formatted.DeviceClass(), 3);
  EXPECT_EQ(formatted.ValueByteSize(), 2);
  EXPECT_TRUE(formatted.ValueSigned());
  auto file = WrittenSectionFile(env.Dir("tmp") / "device.ini", [&](TSectionItemDatei& out) {
    plain.SaveToSection(out);
    // The section name follows the number, so this device is saved beside the plain one and not
    // over it.
    formatted.SetNumber(8);
    formatted.SaveToSection(out);
  });
  EXPECT_EQ(plain.GetSectionName(), "DMXDevice_7");
  EXPECT_EQ(file->ReadString("DMXDevice_7", "DeviceClass", "absent"), "absent") << "defaults are not written";
  EXPECT_EQ(file->ReadString("DMXDevice_7", "ValueByteSize", "absent"), "absent");
  EXPECT_EQ(file->ReadString("DMXDevice_7", "ValueSigned", "absent"), "absent");
  EXPECT_EQ(file->ReadInt64("DMXDevice_8", "DeviceClass", -1), 3);
  EXPECT_EQ(file->ReadInt64("DMXDevice_8", "ValueByteSize", -1), 2);
  EXPECT_TRUE(file->ReadBool("DMXDevice_8", "ValueSigned", false));

  // A section without the keys keeps the device's current formats.
  TDMXDevice kept(7);
  // Class 5 with size 4, which differs from the defaults, so a load that reset the format would
  // show.
  kept.SetValueFormat(0x00000405);
  kept.LoadFromSection(*file);
  EXPECT_EQ(kept.PackedValueFormat(), 0x00000405u);
  TDMXDevice read(8);
  read.LoadFromSection(*file);
  EXPECT_EQ(read.PackedValueFormat(), 0x00010203u);
}

}  // namespace
