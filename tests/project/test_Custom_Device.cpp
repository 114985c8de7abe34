/*
 * Tests the device base class through a small subclass: registration and the current device in a
 * manager, then saving to and loading from a section file. Devices register with the manager on
 * construction and leave it on destruction, so scopes decide what it holds. The save test writes
 * and closes the file before another device with the same number reads it.
 */
#include "project/Custom_Device.h"

#include <gtest/gtest.h>

#include "foundation/Datei_SectionItem.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace {

class TTestDMXDevice : public TCustom_Device {
 public:
  using TCustom_Device::TCustom_Device;
  // GetSectionName() drops the T and appends the number: DMXDevice_3.
  std::string ClassName() const override { return "TDMXDevice"; }
  // Adds 10 or 1 so that the total tells which kind of reset ran: 10 after ResetAll(true) is one
  // call that keeps settings.
  void Reset(bool keepSettings) override { resets += keepSettings ? 10 : 1; }
  int resets = 0;
};

TEST(CustomDevice, SectionNameSelectionAndRegistry) {
  TGlobalDevice_Manager manager;
  int selectedEvents = 0;
  TTestDMXDevice a(3, [&](TCustom_Device&) { ++selectedEvents; }, &manager);
  TTestDMXDevice b(4, nullptr, &manager);
  EXPECT_EQ(a.GetSectionName(), "DMXDevice_3");
  EXPECT_EQ(manager.Count(), 2);
  EXPECT_EQ(manager.GetDevice(1), &b);
  EXPECT_EQ(manager.GetDevice(2), nullptr);
  EXPECT_EQ(manager.GetDevice(-1), nullptr);
  EXPECT_TRUE(a.Changed && a.SettingsChanged) << "a new device counts as changed";

  a.SetSelected(true);
  a.SetSelected(true);  // unchanged: nothing fires
  EXPECT_EQ(selectedEvents, 1);
  EXPECT_EQ(manager.CurrentDevice(), &a);
  b.SetSelected(true);
  EXPECT_EQ(manager.CurrentDevice(), &b);
  a.SetSelected(false);  // not current: current stays
  EXPECT_EQ(manager.CurrentDevice(), &b);

  manager.ResetAll(true);
  EXPECT_EQ(a.resets, 10);
  EXPECT_EQ(b.resets, 10);
  {
    TTestDMXDevice c(5, nullptr, &manager);
    c.SetSelected(true);
  }
  EXPECT_EQ(manager.Count(), 2);
  EXPECT_EQ(manager.CurrentDevice(), nullptr) << "a freed device is no longer current";
}

TEST(CustomDevice, SectionWritesOnlyWhatDiffersFromTheDefault) {
  TTempEnvironment env;
  const auto file = env.Root() / "devices.txt";
  TGlobalDevice_Manager manager;
  TTestDMXDevice plain(1, nullptr, &manager);
  TTestDMXDevice named(2, nullptr, &manager);
  named.SetName("Spot left");
  named.SetEnabled(true);
  {
    TSectionItemDatei f;
    f.SetFileName(file);
    ASSERT_TRUE(f.OpenForWriting());
    plain.SaveToSection(f);
    named.SaveToSection(f);
    ASSERT_TRUE(f.Close());
  }
  // plain has only default values, so not even its section heading is written.
  EXPECT_EQ(ReadAll(file), "[DMXDevice_2]\r\nName=Spot left\r\nEnabled=1\r\n");

  TTestDMXDevice loaded(2, nullptr, &manager);
  // A new device starts as changed; clearing the flag proves that loading sets it.
  loaded.SettingsChanged = false;
  TSectionItemDatei f;
  f.SetFileName(file);
  ASSERT_TRUE(f.OpenForReading());
  loaded.LoadFromSection(f);
  EXPECT_EQ(loaded.Name(), "Spot left");
  EXPECT_TRUE(loaded.Enabled());
  EXPECT_TRUE(loaded.SettingsChanged);
}

}  // namespace
