/*
 * Works out how a device reference typed for one edited address is written into the parameters of
 * other addresses, and words such references as display text. References are stored as offsets
 * from the owner's address, so an edit is carried either absolutely, naming the same device, or
 * relatively, with the same offset. The Apply functions compare first and return true only when
 * they wrote something. The text functions at the end only read their arguments.
 */
#include "presentation/LumaGRID_EditorAddresses.h"

#include <algorithm>

#include "foundation/Globale_Routines.h"
#include "presentation/LumaGRID_SetParametersCommand.h"

namespace {

// Takes 64 bits so that the sum of two 32-bit values can be tested without wrapping.
bool InDeviceRange(int64_t address) { return address >= 0 && address <= LumaGRIDMaxAddress; }

std::string DeviceText(int64_t address) { return "= device[" + std::to_string(address) + "]"; }

}  // namespace

// Example: edited 10 with working offset 3 names device 13; for own address 12 the result is 1.
int32_t LumaGRIDCarriedOffset(int32_t edited, int32_t working, int32_t own) {
  // Carrying none as an offset would name a device far away instead of none.
  if (working == LumaGRIDNotConnected) return LumaGRIDNotConnected;
  const int64_t offset = int64_t(edited) + working - own;
  // The lower bound keeps INT32_MIN from ever coming out of the clamped sum.
  return int32_t(std::clamp<int64_t>(offset, INT32_MIN + 1, INT32_MAX));
}

// No connection equals only no connection; otherwise the sums decide, so 10 + 3 and 12 + 1 are the
// same device.
bool LumaGRIDSameDevice(int32_t addressA, int32_t offsetA, int32_t addressB, int32_t offsetB) {
  const bool noneA = offsetA == LumaGRIDNotConnected, noneB = offsetB == LumaGRIDNotConnected;
  if (noneA || noneB) return noneA == noneB;
  return int64_t(addressA) + offsetA == int64_t(addressB) + offsetB;
}

// With both flags set and a different device, the absolute rule wins: own 12, edited 10, working 3
// stores 1.
bool ApplyAddressAbsoluteFirst(int32_t& value, int32_t working, const TLumaGRIDAddressScope& scope) {
  if (scope.Absolute && !LumaGRIDSameDevice(scope.OwnAddress, value, scope.EditedAddress, working)) {
    value = LumaGRIDCarriedOffset(scope.EditedAddress, working, scope.OwnAddress);
    return true;
  }
  if (scope.Relative && value != working) {
    value = working;
    return true;
  }
  return false;
}

// The opposite precedence: the same numbers store 3, which names device 15.
bool ApplyAddressRelativeFirst(int32_t& value, int32_t working, const TLumaGRIDAddressScope& scope) {
  if (scope.Relative && value != working) {
    value = working;
    return true;
  }
  if (scope.Absolute && !LumaGRIDSameDevice(scope.OwnAddress, value, scope.EditedAddress, working)) {
    value = LumaGRIDCarriedOffset(scope.EditedAddress, working, scope.OwnAddress);
    return true;
  }
  return false;
}

// Device and level travel as a pair, so a difference in either one rewrites both.
bool ApplyRendertargetAddress(int32_t& device, int32_t& level, int32_t workingDevice, int32_t workingLevel,
                              const TLumaGRIDAddressScope& scope) {
  if (scope.Absolute &&
      (!LumaGRIDSameDevice(scope.OwnAddress, device, scope.EditedAddress, workingDevice) || level != workingLevel)) {
    device = LumaGRIDCarriedOffset(scope.EditedAddress, workingDevice, scope.OwnAddress);
    level = workingLevel;
    return true;
  }
  if (scope.Relative && (device != workingDevice || level != workingLevel)) {
    device = workingDevice;
    level = workingLevel;
    return true;
  }
  return false;
}

bool ApplyUsedList(int32_t& count, std::span<TKEL_DeviceReference> items, const std::vector<int32_t>& working,
                   bool absoluteChecked, bool relativeChecked, bool isEdited, const TLumaGRIDAddressScope& scope) {
  // Bounded by the fixed storage; surplus working entries are dropped, and items from n on stay
  // untouched.
  const int32_t n = int32_t(std::min(working.size(), items.size()));
  bool changed = false;
  const bool lengthChanged = count != n;
  if (lengthChanged) {
    count = n;
    changed = true;
  }
  for (int32_t j = 0; j < n; ++j) {
    int32_t& c = items[size_t(j)].RelativeAddress;
    const int32_t w = working[size_t(j)];
    // After a length change the comparison is skipped, since items beyond the old count were not
    // part of the list.
    if (absoluteChecked && (lengthChanged || !LumaGRIDSameDevice(scope.OwnAddress, c, scope.EditedAddress, w))) {
      c = LumaGRIDCarriedOffset(scope.EditedAddress, w, scope.OwnAddress);
      changed = true;
    } else if ((relativeChecked || isEdited) && (lengthChanged || c != w)) {
      c = w;
      changed = true;
    }
  }
  return changed;
}

std::vector<int32_t> LumaGRIDUsedListOffsets(const std::vector<std::string>& itemTexts, int32_t capacity) {
  std::vector<int32_t> offsets;
  for (const std::string& text : itemTexts) {
    if (int32_t(offsets.size()) >= capacity) break;
    int64_t value = 0;
    // An unreadable text becomes offset 0 instead of being skipped, so later entries keep their
    // positions.
    if (!ParseInt64Signed(value, ExtractNumberText(text))) value = 0;
    offsets.push_back(int32_t(std::clamp<int64_t>(value, INT32_MIN + 1, INT32_MAX)));
  }
  return offsets;
}

// Own 10 and offset 3 give "3 = device[13]".
std::string LumaGRIDDeviceItemText(int32_t own, int32_t offset) {
  return std::to_string(offset) + " " + DeviceText(int64_t(own) + offset);
}

void TLumaGRIDDrawOrderStep::SpinChanged(const std::string& text, int32_t newValue, int32_t previousWorking,
                                         bool relativeChecked) {
  // Text that is empty or ends in a non-digit, such as a lone minus sign, adds no step.
  if (!relativeChecked || text.empty() || text.back() < '0' || text.back() > '9') return;
  // Steps add up: 5 to 7, then 7 to 6, leaves 1.
  Pending += newValue - previousWorking;
}

// Pending is added to each order's own value, keeping the differences between objects, and is not
// cleared here. A net step of 0 falls through to the absolute rule.
bool TLumaGRIDDrawOrderStep::Apply(int32_t& drawOrder, int32_t working, bool absoluteApplies) const {
  if (Pending != 0) {
    drawOrder += Pending;
    return true;
  }
  if (absoluteApplies && drawOrder != working) {
    drawOrder = working;
    return true;
  }
  return false;
}

std::string LumaGRIDObjectConnectionInfo(int32_t own, int32_t offset) {
  if (offset == LumaGRIDNotConnected) return "= not connected";
  const int64_t a = int64_t(own) + offset;
  // Tested before the range, so offset 0 reads as Self whatever the own address is.
  if (offset == 0) return DeviceText(a) + " Self";
  if (!InDeviceRange(a)) return "= wrong address (" + std::to_string(a) + "), no connection";
  return DeviceText(a);
}

std::string LumaGRIDSceneConnectionInfo(int32_t own, int32_t offset) {
  const int64_t a = int64_t(own) + offset;
  if (!InDeviceRange(a)) return DeviceText(a) + " Out of range -> Self";
  return DeviceText(a) + (a == own ? " Self" : "");
}

// The own address stands for the screen here: own 10 and offset 0 give "= device[10] Screen".
std::string LumaGRIDRendertargetInfo(int32_t own, int32_t offset) {
  const int64_t a = int64_t(own) + offset;
  if (!InDeviceRange(a)) return DeviceText(a) + " Out of range -> Screen";
  return DeviceText(a) + (a == own ? " Screen" : "");
}

// Unlike the scene and render target texts, this one does no range test and shows the sum as it
// is.
std::string LumaGRIDCoordinateDeviceInfo(int32_t own, int32_t offset) {
  return offset == LumaGRIDNotConnected ? "no device" : DeviceText(int64_t(own) + offset);
}

std::string LumaGRIDFogDeviceInfo(int32_t own, int32_t offset) {
  return offset == LumaGRIDNotConnected ? "= no fog" : DeviceText(int64_t(own) + offset);
}

std::string LumaGRIDLightConnectionInfo(int32_t own, int32_t offset) {
  return offset == LumaGRIDNotConnected ? " not connected" : DeviceText(int64_t(own) + offset);
}
