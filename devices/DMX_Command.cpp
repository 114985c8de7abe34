/*
 * Ties the DMX fade command to its track class and to the device whose number equals its track
 * address. The device is looked up through the global engine at each use, and without an engine or
 * a matching device the command works with the default value size. That size limits a value before
 * the base class stores it, and it scales the steps of a mouse drag.
 */
#include "devices/DMX_Command.h"

#include <algorithm>
#include <cmath>

#include "devices/DMX_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

// Constant initialisation makes the holder usable from static initialisers of other files.
constinit TReplaceableTrackClass<TDMXSpurControlClass> gDMXTrackClass;
// One index for the whole program: the class descriptor hands out its address, so the DMX fade
// commands share it.
int32_t gSubTrackIndex = 0;

}  // namespace

TDMXSpurControlClass::TDMXSpurControlClass()
    : TTrackClassDescriptor("TDMXSpurControl", &CustomSubTracksSpurControlClass(), nullptr) {}

const TTrackClassDescriptor& DMXSpurControlClass() { return gDMXTrackClass.Get(); }

void SetDMXSpurControlClass(const TTrackClassDescriptor* trackClass) { gDMXTrackClass.Install(trackClass); }

// The cast gives nullptr when the engine's manager is of another type, so callers test one result
// for both cases.
TDMXManager* EngineDMXManager() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TDMXManager*>(engine->DMXManager()) : nullptr;
}

TDMXDevice* DMXDeviceOfAddress(int32_t address) {
  TDMXManager* manager = EngineDMXManager();
  return manager && address >= 0 && address < DMXDeviceCount ? &manager->Device(address) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Classes

const TDMXCustomFadeValueCommand::TClass& TDMXCustomFadeValueCommand::ClassDescriptor() {
  static const TClass descriptor("TDMXCustomFadeValueCommand", &TCustomSubTrackFadeValuesCommand::ClassDescriptor(),
                                 nullptr);
  return descriptor;
}

TDMXFadeValueCommand::TClass::TClass()
    : TDMXCustomFadeValueCommand::TClass("TDMXFadeValueCommand", &TDMXCustomFadeValueCommand::ClassDescriptor(),
                                         &CreateCommandOf<TDMXFadeValueCommand>) {}

int32_t* TDMXFadeValueCommand::TClass::GetSubTrackIndexVar() const { return &gSubTrackIndex; }

const TDMXFadeValueCommand::TClass& TDMXFadeValueCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TDMXFadeValueCommand::TDMXFadeValueCommand(TCommandListmanager* store) : TDMXCustomFadeValueCommand(store) {
  InitValues();
}

// ---------------------------------------------------------------------------------------
// Values

uint8_t TDMXFadeValueCommand::DeviceValueByteSize() const {
  const TDMXDevice* device = DMXDeviceOfAddress(Address());
  return device ? device->ValueByteSize() : DMXDefaultValueByteSize;
}

// Sizes other than 2 to 4, 0 included, count as one byte. The 3-byte limit is still exact in a
// float.
float TDMXFadeValueCommand::ValueSizeLimit(uint8_t valueByteSize) {
  switch (valueByteSize) {
    case 2: return 65535.0f;
    case 3: return 16777215.0f;
    case 4: return 4294967296.0f;  // 2^32 as a Single holds it
    default: return 255.0f;
  }
}

// With a one-byte device 300 becomes 255 and -5 becomes 0; with a two-byte device 300 passes this
// step unchanged.
void TDMXFadeValueCommand::SetValue(int32_t index, float value) {
  // NaN fails both comparisons and becomes 0.
  if (!(value > 0.0f)) value = 0.0f;
  value = std::min(value, ValueSizeLimit(DeviceValueByteSize()));
  TDMXCustomFadeValueCommand::SetValue(index, value);
}

float TDMXFadeValueCommand::ValueByMouse(float value, int64_t steps, bool yFine, uint8_t valueByteSize) {
  double step = yFine ? 1.0 : 10.0;
  if (valueByteSize == 2) step *= 256.0;
  if (valueByteSize == 3) step *= 65536.0;
  if (valueByteSize == 4) step *= 16777216.0;
  double changed = double(value) + double(steps) * step;
  constexpr double kDefault = 0.0;
  // A value of 12 moved one coarse step down gives 2, which is less than a step from 0 and snaps
  // to it. The comparison is strict, so one step up from 0 gives 10 and is kept.
  if (std::fabs(changed - kDefault) < step) changed = kDefault;
  return float(std::clamp(changed, 0.0, 255.0));
}

void TDMXFadeValueCommand::ChangeValueByMouse(float& value, int64_t steps, int32_t index) {
  if (index != 0) return;
  // Without an editor, or with its hook unset, the coarse step applies.
  const TEditorHooks* hooks = EditorHooks();
  const bool yFine = hooks && hooks->YFineModeActive && hooks->YFineModeActive();
  value = ValueByMouse(value, steps, yFine, DeviceValueByteSize());
}
