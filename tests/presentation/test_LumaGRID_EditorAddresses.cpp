// The address rules of the 3D command editors: what a relative or absolute box makes of a
// reference carried from the edited command to another selected one.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "presentation/LumaGRID_EditorAddresses.h"
#include "presentation/LumaGRID_SetParametersCommand.h"

namespace {

constexpr int32_t kNone = LumaGRIDNotConnected;

// The two rules differ when both boxes are checked. AbsoluteFirst lets the absolute box decide,
// while RelativeFirst copies the offset first and turns to the absolute result only if the copy
// changed nothing.
enum class TRule { AbsoluteFirst, RelativeFirst };

// One row of the table. Own and Edited are device addresses, while Value, Working and Expected are
// offsets from an address. Value is what the other command holds before the call and Working is
// the edited command's offset. The absolute rule keeps the target device, so Expected is Edited +
// Working - Own: 10 + 5 - 20 = -5. The relative rule copies Working as it is.
struct TAddressCase {
  const char* Name;
  TRule Rule;
  int32_t Own, Edited;
  bool Absolute, Relative;
  int32_t Value, Working;
  int32_t Expected;
  // The return value tells whether the stored offset differs afterwards, not whether a box was
  // checked: -5 recomputed as -5 counts as unchanged.
  bool Changed;
};

TEST(LumaGRIDEditorAddresses, EachRuleCarriesAReferenceAsItsBoxesSay) {
  const TAddressCase cases[] = {
      // The fog example: edited at 10 with 5, the other at 20.
      {"absolute: the same device 15", TRule::AbsoluteFirst, 20, 10, true, false, 0, 5, -5, true},
      {"relative: the same offset", TRule::AbsoluteFirst, 20, 10, false, true, 0, 5, 5, true},
      {"absolute, already the same device", TRule::AbsoluteFirst, 20, 10, true, false, -5, 5, -5, false},
      {"neither box: untouched", TRule::AbsoluteFirst, 20, 10, false, false, 3, 5, 3, false},
      {"the edited command itself", TRule::AbsoluteFirst, 10, 10, true, true, 3, 5, 5, true},
      // None stays none under the absolute rule, both ways.
      {"absolute none to another address", TRule::AbsoluteFirst, 20, 10, true, false, 4, kNone, kNone, true},
      {"absolute none onto none", TRule::AbsoluteFirst, 20, 10, true, false, kNone, kNone, kNone, false},
      {"absolute real onto none", TRule::AbsoluteFirst, 20, 10, true, false, kNone, 2, -8, true},
      {"relative none", TRule::AbsoluteFirst, 20, 10, false, true, 4, kNone, kNone, true},
      // Out of range stays as entered: the devices treat it as none.
      {"absolute out of range", TRule::AbsoluteFirst, 5, 290, true, false, 0, 10, 295, true},
      {"relative out of range", TRule::AbsoluteFirst, 5, 290, false, true, 0, 10, 10, true},
      // Coordinate devices: both boxes at once, the relative rule first.
      {"coordinates, both boxes: relative wins", TRule::RelativeFirst, 20, 10, true, true, 0, 5, 5, true},
      {"coordinates, both, relative equal: absolute", TRule::RelativeFirst, 20, 10, true, true, 5, 5, -5, true},
      {"coordinates, absolute only", TRule::RelativeFirst, 20, 10, true, false, 0, 5, -5, true},
      {"coordinates, absolute none", TRule::RelativeFirst, 20, 10, true, false, 0, kNone, kNone, true},
  };
  for (const TAddressCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLumaGRIDAddressScope scope{c.Own, c.Edited, c.Absolute, c.Relative};
    // The rule writes through its first argument, so it gets a copy and the const table row stays
    // as it was.
    int32_t value = c.Value;
    const bool changed = c.Rule == TRule::AbsoluteFirst ? ApplyAddressAbsoluteFirst(value, c.Working, scope)
                                                        : ApplyAddressRelativeFirst(value, c.Working, scope);
    EXPECT_EQ(value, c.Expected);
    EXPECT_EQ(changed, c.Changed);
  }
}

// Device and level are stored separately but applied in one call, and a change in either one makes
// it return true. The device follows the absolute rule, 10 + 3 - 20 = -7, while the level is taken
// over as a plain number.
TEST(LumaGRIDEditorAddresses, TheRenderTargetCarriesItsLevelWithTheDevice) {
  int32_t device = 0, level = 0;
  EXPECT_TRUE(ApplyRendertargetAddress(device, level, 3, 1, {20, 10, true, false}));
  EXPECT_EQ(device, -7);
  EXPECT_EQ(level, 1);
  // The same device, another level only.
  EXPECT_TRUE(ApplyRendertargetAddress(device, level, 3, 2, {20, 10, true, false}));
  EXPECT_EQ(device, -7);
  EXPECT_EQ(level, 2);
  // Repeating the same call finds device and level already equal, so it reports no change.
  EXPECT_FALSE(ApplyRendertargetAddress(device, level, 3, 2, {20, 10, true, false}));
  // Level 2 is already stored, so the true comes from the device alone, which goes from -7 to the
  // plain offset 3.
  EXPECT_TRUE(ApplyRendertargetAddress(device, level, 3, 2, {20, 10, false, true}));
  EXPECT_EQ(device, 3);
}

// The three calls run on the same count and items, so each one starts from what the one before it
// left. The list length comes from the working offsets, and the old entry 7 is overwritten rather
// than kept beside the new ones.
TEST(LumaGRIDEditorAddresses, AUsedListTakesTheWorkingLengthAndItsEntriesByTheBoxes) {
  std::array<TKEL_DeviceReference, MaxUsedModifiers> items{};
  int32_t count = 1;
  items[0].RelativeAddress = 7;
  // Absolute from 10 to 20: every entry names the same device.
  EXPECT_TRUE(ApplyUsedList(count, items, {1, -2}, true, false, false, {20, 10, true, false}));
  EXPECT_EQ(count, 2);
  // The edited command at 10 names devices 11 and 8, which seen from 20 are offsets -9 and -12.
  EXPECT_EQ(items[0].RelativeAddress, -9);
  EXPECT_EQ(items[1].RelativeAddress, -12);
  EXPECT_FALSE(ApplyUsedList(count, items, {1, -2}, true, false, false, {20, 10, true, false}));
  // Relative: the edited offsets as they are.
  EXPECT_TRUE(ApplyUsedList(count, items, {1, -2}, false, true, false, {20, 10, false, true}));
  EXPECT_EQ(items[0].RelativeAddress, 1);
  EXPECT_EQ(items[1].RelativeAddress, -2);
  // The edited command takes its list with no box checked.
  count = 0;
  // Own and edited address are both 10 here, so the offset 4 arrives unconverted. The count grows
  // from 0 to 1, and entries past the count are not part of the list.
  EXPECT_TRUE(ApplyUsedList(count, items, {4}, false, false, true, {10, 10, true, true}));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(items[0].RelativeAddress, 4);
}

// Item texts are written from an offset and read back through their leading number. The device in
// the brackets is address plus offset, 10 - 3 = 7, and is not what gets read.
TEST(LumaGRIDEditorAddresses, UsedListItemsReadTheirFirstNumberUpToTheCapacity) {
  EXPECT_EQ(LumaGRIDDeviceItemText(10, -3), "-3 = device[7]");
  std::vector<std::string> texts;
  for (int32_t r = -6; r < 6; ++r) texts.push_back(LumaGRIDDeviceItemText(20, r));
  // This replaces the text for -5. An item without a number reads as 0 and keeps its place, so the
  // later entries don't move up: index 9 still holds -6 + 9 = 3.
  texts[1] = "no number";
  const std::vector<int32_t> offsets = LumaGRIDUsedListOffsets(texts, MaxUsedModifiers);
  // ASSERT rather than EXPECT, because the lines below index up to 9 and must not run on a shorter
  // vector.
  ASSERT_EQ(offsets.size(), 10u) << "twelve items, ten kept";
  EXPECT_EQ(offsets[0], -6);
  EXPECT_EQ(offsets[1], 0);
  EXPECT_EQ(offsets[9], 3);
}

// Spin changes add up in Pending as new value minus old value, here (4 - 3) + (5 - 4) = 2. Apply
// then adds that sum to a command's own draw order, so commands with different orders keep their
// distance.
TEST(LumaGRIDEditorAddresses, ARelativeDrawOrderStepIsAddedOnceToEveryCommand) {
  TLumaGRIDDrawOrderStep step;
  step.SpinChanged("4", 4, 3, true);
  step.SpinChanged("5", 5, 4, true);
  step.SpinChanged("", 0, 5, true);    // emptied: no step
  step.SpinChanged("-", 0, 5, true);   // partial: no step
  step.SpinChanged("9", 9, 5, false);  // the relative box not checked
  EXPECT_EQ(step.Pending, 2);
  int32_t other = 10;
  // The other command goes from 10 to 12; the working value 5 is not used for it.
  EXPECT_TRUE(step.Apply(other, 5, false));
  EXPECT_EQ(other, 12);
  // Pending outlives Apply so that several commands can get the same step. It has to be cleared
  // after the last one, or the next apply would add the 2 again.
  step.Pending = 0;  // the apply's end
  EXPECT_FALSE(step.Apply(other, 5, false));
  // With the last argument true the command takes the working value 5 itself, even with no step
  // pending.
  EXPECT_TRUE(step.Apply(other, 5, true));
  EXPECT_EQ(other, 5);
}

TEST(LumaGRIDEditorAddresses, TheInfoTextsNameTheDeviceOrWhyThereIsNone) {
  struct TInfoCase {
    // The info functions share one signature, own address and offset, so one table can run them
    // all. The device shown is their sum: 10 - 4 gives 6, and 10 + 295 gives 305, which is
    // reported as a wrong address.
    std::string (*Info)(int32_t, int32_t);
    int32_t Own, Offset;
    const char* Expected;
  };
  const TInfoCase cases[] = {
      {LumaGRIDObjectConnectionInfo, 10, kNone, "= not connected"},
      {LumaGRIDObjectConnectionInfo, 10, 0, "= device[10] Self"},
      {LumaGRIDObjectConnectionInfo, 10, 295, "= wrong address (305), no connection"},
      {LumaGRIDObjectConnectionInfo, 10, -4, "= device[6]"},
      {LumaGRIDSceneConnectionInfo, 10, 0, "= device[10] Self"},
      {LumaGRIDSceneConnectionInfo, 10, -11, "= device[-1] Out of range -> Self"},
      {LumaGRIDSceneConnectionInfo, 10, 2, "= device[12]"},
      {LumaGRIDRendertargetInfo, 10, 0, "= device[10] Screen"},
      {LumaGRIDRendertargetInfo, 10, 290, "= device[300] Out of range -> Screen"},
      {LumaGRIDCoordinateDeviceInfo, 10, kNone, "no device"},
      {LumaGRIDCoordinateDeviceInfo, 10, 1, "= device[11]"},
      {LumaGRIDFogDeviceInfo, 10, kNone, "= no fog"},
      {LumaGRIDFogDeviceInfo, 10, 5, "= device[15]"},
      {LumaGRIDLightConnectionInfo, 10, kNone, " not connected"},
      {LumaGRIDLightConnectionInfo, 10, -10, "= device[0]"},
  };
  // Info returns a std::string, so this compares the characters and not the pointers.
  for (const TInfoCase& c : cases) EXPECT_EQ(c.Info(c.Own, c.Offset), c.Expected);
}

}  // namespace
