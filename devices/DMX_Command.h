#pragma once
// The command of the DMX track: set or fade one value, 0 .. 255, with an optional fade
// curve. DMX track address n holds the commands that DMX device n evaluates.
#include <cstdint>
#include <string>

#include "devices/DMX_Device.h"
#include "project/SubTrackCommands.h"

class TDMXManager;

// The track class of the DMX commands. The DMX track's window unit installs its own
// descriptor of that name; until then a plain one that makes no tracks stands in.
class TDMXSpurControlClass : public TTrackClassDescriptor {
 public:
  TDMXSpurControlClass();
  int32_t GetMinTrackAddress() const override { return 0; }
  int32_t GetMaxTrackAddress() const override { return DMXDeviceCount - 1; }
};
const TTrackClassDescriptor& DMXSpurControlClass();
void SetDMXSpurControlClass(const TTrackClassDescriptor* trackClass);  // nullptr: the plain one

// The engine's DMX manager, and the device at a track address; nullptr without them.
TDMXManager* EngineDMXManager();
TDMXDevice* DMXDeviceOfAddress(int32_t address);

class TDMXCustomFadeValueCommand : public TCustomSubTrackFadeValuesCommand {
 public:
  class TClass : public TCustomSubTrackFadeValuesCommand::TClass {
   public:
    using TCustomSubTrackFadeValuesCommand::TClass::TClass;
    std::string GetTrackTypeName() const override { return "DMX-track"; }
  };
  using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

class TDMXFadeValueCommand : public TDMXCustomFadeValueCommand {
 public:
  static constexpr int32_t TypeID = 88;

  class TClass : public TDMXCustomFadeValueCommand::TClass {
   public:
    TClass();
    const TTrackClassDescriptor* GetSpurControlClass() const override { return &DMXSpurControlClass(); }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "DMX command"; }
    int32_t GetCommandTypeID() const override { return TypeID; }
    int32_t* GetSubTrackIndexVar() const override;
  };

  explicit TDMXFadeValueCommand(TCommandListmanager* store);
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  // Limited first by the device's value size (its values never leave 0 .. 255 here).
  void SetValue(int32_t index, float value) override;
  float GetMinValue(int32_t) const override { return 0.0f; }
  float GetMaxValue(int32_t) const override { return 255.0f; }
  float GetDisplayMaxValue(int32_t) const override { return 255.0f; }
  bool ShowsValueLevels() const override { return true; }
  int32_t GetValueCount() const override { return 1; }
  bool CanEditValuesByMouse() const override { return true; }
  int32_t GetValueGroupSize() const { return 1; }
  bool HasValueGroup() const { return true; }
  void ChangeValueByMouse(float& value, int64_t steps, int32_t index) override;

  // The mouse rule of a value: steps of 1 (Y-fine) or 10, scaled by the value size, held at
  // the default (0) when closer than one step, then within 0 .. 255.
  static float ValueByMouse(float value, int64_t steps, bool yFine, uint8_t valueByteSize);
  // The upper limit a value size allows before the command's own range.
  static float ValueSizeLimit(uint8_t valueByteSize);

 private:
  uint8_t DeviceValueByteSize() const;
};
