#pragma once
// The address rules of the 3D command editors, apart from their dialogs: one dialog edits
// the device references of every selected command, either as the same relative values
// (relative) or so that every command names the same device as the edited one (absolute).
// A reference is an offset from its command's address; LumaGRIDNotConnected is none and
// stays none under every rule, so that carrying "none" to a command at another address
// never turns it into an address.
//
// Plain values only; the editors call them on the user-interface thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "presentation/LumaGRID_DeviceDefaults.h"

struct TKEL_DeviceReference;

// Where a rule is applied: the command's address, the edited command's, and whether the
// absolute and the relative box apply to the command (both do for the edited one).
struct TLumaGRIDAddressScope {
  int32_t OwnAddress = 0;
  int32_t EditedAddress = 0;
  bool Absolute = false;
  bool Relative = false;
};

// The offset that names from `own` the device `working` names from `edited`; none stays none.
int32_t LumaGRIDCarriedOffset(int32_t edited, int32_t working, int32_t own);
// The two references name the same device (none and none are the same).
bool LumaGRIDSameDevice(int32_t addressA, int32_t offsetA, int32_t addressB, int32_t offsetB);

// Object connection, scene, fog and the light's object: the absolute rule first, the
// relative one otherwise. True when value changed.
bool ApplyAddressAbsoluteFirst(int32_t& value, int32_t working, const TLumaGRIDAddressScope& scope);
// The coordinate devices, whose two boxes may both be checked: the relative rule first,
// the absolute one only when the relative wrote nothing.
bool ApplyAddressRelativeFirst(int32_t& value, int32_t working, const TLumaGRIDAddressScope& scope);
// The render target: its device under the absolute-first rule, its level with it.
bool ApplyRendertargetAddress(int32_t& device, int32_t& level, int32_t workingDevice, int32_t workingLevel,
                              const TLumaGRIDAddressScope& scope);

// A used list (modifiers, lights): count and items of the command, the working offsets
// (already cut to the list's capacity). absoluteChecked and relativeChecked are the boxes'
// states; isEdited marks the edited command. The caller asks only when a box applies.
bool ApplyUsedList(int32_t& count, std::span<TKEL_DeviceReference> items, const std::vector<int32_t>& working,
                   bool absoluteChecked, bool relativeChecked, bool isEdited, const TLumaGRIDAddressScope& scope);
// The working offsets of a used list's item texts: the first number of each, 0 where there
// is none, at most capacity of them.
std::vector<int32_t> LumaGRIDUsedListOffsets(const std::vector<std::string>& itemTexts, int32_t capacity);
// An item of the available and used lists: "<offset> = device[<own + offset>]".
std::string LumaGRIDDeviceItemText(int32_t own, int32_t offset);

// The draw order's relative step: the spin changes while the relative box is checked add
// up to a pending difference, which the next apply adds to every selected set-parameters
// command and then clears.
struct TLumaGRIDDrawOrderStep {
  int32_t Pending = 0;
  // A change of the spin to newValue from the working value; text is the spin's text, and
  // only a text that ends in a digit counts.
  void SpinChanged(const std::string& text, int32_t newValue, int32_t previousWorking, bool relativeChecked);
  // The draw order of one command: the pending difference added, or with none pending the
  // working value when the absolute box applies. True when it changed.
  bool Apply(int32_t& drawOrder, int32_t working, bool absoluteApplies) const;
};

// The texts beside the reference controls, for the command at own.
std::string LumaGRIDObjectConnectionInfo(int32_t own, int32_t offset);  // "= not connected", "= device[a] Self", ...
std::string LumaGRIDSceneConnectionInfo(int32_t own, int32_t offset);
std::string LumaGRIDRendertargetInfo(int32_t own, int32_t offset);
std::string LumaGRIDCoordinateDeviceInfo(int32_t own, int32_t offset);
std::string LumaGRIDFogDeviceInfo(int32_t own, int32_t offset);
std::string LumaGRIDLightConnectionInfo(int32_t own, int32_t offset);
