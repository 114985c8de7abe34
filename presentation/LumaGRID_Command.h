#pragma once
// The commands of the LumaGRID tracks: set and fade commands of a fixed number of Single
// values on the global track and the object tracks. Six family bases fix the value
// layouts (colour, position, scale, rotation, set-parameters, load-object); every concrete
// class adds its type number, row, group and the keys, defaults and limits of its values,
// kept in its class descriptor. A command of an object track belongs to the object
// load-object command whose span holds it (FindLoadObjectCommand).
//
// Threads: as the sub-track commands (project/SubTrackCommands.h). The searches take the
// store's shared access, nested inside a caller's own.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/LumaGRID_DeviceDefaults.h"
#include "project/SubTrackCommands.h"

// The stored forms' small conversions: a version in hundredths (1.23 gives 123), show time
// in milliseconds, a 64-bit value as int32 or def outside its range.
inline int64_t VersionHundredths(long double version) { return std::llround(version * 100.0L); }
inline int64_t RefTimeToMS(int64_t time) { return time / 10000; }
inline int32_t Int32Of(int64_t value, int32_t def) {
  return value < INT32_MIN || value > INT32_MAX ? def : int32_t(value);
}

class TLumaGRIDObjectLoadObjectCommand;

// ---------------------------------------------------------------------------------------
// Track classes: plain descriptors until the tracks' window unit installs its own.

class TLumaGRIDGlobalSpurControlClass : public TTrackClassDescriptor {
 public:
  TLumaGRIDGlobalSpurControlClass();
  int32_t GetMaxTrackAddress() const override { return 0; }  // one global device
};
class TLumaGRIDObjectSpurControlClass : public TTrackClassDescriptor {
 public:
  TLumaGRIDObjectSpurControlClass();
  int32_t GetMaxTrackAddress() const override { return LumaGRIDMaxAddress; }
};
const TTrackClassDescriptor& LumaGRIDGlobalSpurControlClass();
const TTrackClassDescriptor& LumaGRIDObjectSpurControlClass();
void SetLumaGRIDGlobalSpurControlClass(const TTrackClassDescriptor* trackClass);
void SetLumaGRIDObjectSpurControlClass(const TTrackClassDescriptor* trackClass);

// ---------------------------------------------------------------------------------------
// Class descriptors

// The values of one class. An index beyond Count has the family's key and the default 0.0.
struct TLumaGRIDValueLayout {
  int32_t Count = 0;
  std::vector<std::string> Keys;  // empty: the family's keys
  std::vector<float> Defaults;    // empty: the family's default
  std::vector<float> Mins;        // empty: the family's; else per index, the last one for the rest
  std::vector<float> Maxs;
  int32_t IntegerIndex = -1;  // a value held as a whole number
  int8_t CanDrag = -1;        // -1: the family's answer
};

struct TLumaGRIDClassFacts {
  int32_t TypeID = -1;
  std::string CommandName;
  int32_t Group = -1;   // the sub-track group for kind 1; -1 for the bases
  bool Global = false;  // on the global track
  bool HasRow = false;  // has a row of its own in its track's sub-track table
  // The multi-edit class; nullptr for the class itself.
  const TCommandClassDescriptor* MultiEdit = nullptr;
};

class TLumaGRIDCommandClass : public TCustomSubTrackFadeValuesCommand::TClass {
 public:
  TLumaGRIDCommandClass(std::string className, const TCommandClassDescriptor* base, TFactory factory,
                        TLumaGRIDClassFacts facts, TLumaGRIDValueLayout layout = {});

  int32_t GetCommandTypeID() const override { return facts_.TypeID; }
  std::string GetCommandName() const override;
  std::string GetTrackTypeName() const override { return "lumaGRID-track"; }
  const TTrackClassDescriptor* GetSpurControlClass() const override;
  int32_t* GetSubTrackIndexVar() const override { return facts_.HasRow ? &row_ : nullptr; }
  int32_t GetSubTrackGroup(int32_t kind) const override;
  const TCommandClassDescriptor* GetMultiEditClass() const override;
  bool HasNoDuration() const override;
  bool ReportsEarlierStart() const override;

  const TLumaGRIDClassFacts& Facts() const { return facts_; }
  const TLumaGRIDValueLayout& Layout() const { return layout_; }

 private:
  TLumaGRIDClassFacts facts_;
  TLumaGRIDValueLayout layout_;
  mutable int32_t row_ = 0;
};

// ---------------------------------------------------------------------------------------
// The common base

class TLumaGRIDCustomFadeValuesCommand : public TCustomSubTrackFadeValuesCommand {
 public:
  using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  const TLumaGRIDCommandClass& LumaGRIDClass() const {
    return static_cast<const TLumaGRIDCommandClass&>(Descriptor());
  }

  // The inherited reading, then the conversions of older files.
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void ClampAddressDelta(int32_t& delta) override;
  // The track's context menu of the set and fade commands (nullptr: none).
  using TSetStatusPopupHook = void (*)(TLumaGRIDCustomFadeValuesCommand& command);
  static void SetSetStatusPopupHook(TSetStatusPopupHook popup);
  void PopupAtCursor() override;
  // Inherited, then the values the device of the command's address shows in the block its
  // class drives (through the device hooks; classes without a block keep the inherited).
  void TakeOverValuesAtLocator() override;

  int32_t GetValueCount() const override { return LumaGRIDClass().Layout().Count; }
  std::string GetValueKey(int32_t index) const override;
  float GetDefaultValue(int32_t index) const override;
  float GetMinValue(int32_t index) const override;
  float GetMaxValue(int32_t index) const override;
  int32_t GetValueType(int32_t index) const override;
  bool CanEditValuesByMouse() const override;

  // The load-object command of the object this command belongs to: on address (0..299;
  // any other address finds nothing), trying the nearest addresses too with
  // searchNeighbours. The own address is skipped. timePerPixel: the timeline's time per
  // pixel, for the three-pixel tolerance after a load-object command's end (negative:
  // the one the tracks set).
  bool FindLoadObjectCommand(TLumaGRIDObjectLoadObjectCommand*& loadCommand, int32_t address,
                             bool searchNeighbours, bool requireMedia, int32_t addressDelta,
                             int32_t relativeOffset, bool* moving, double timePerPixel = -1.0);
  // The same on the command's own address only.
  bool FindOwnLoadObjectCommand(TLumaGRIDObjectLoadObjectCommand*& loadCommand, bool requireMedia = false,
                                double timePerPixel = -1.0);
  // The command of commandClass in effect at reference's start on reference's address.
  static bool FindCommandAtStartOf(TCustomCommand* reference, const TCommandClassDescriptor* commandClass,
                                   TCustomCommand*& found);

 protected:
  bool SearchLoadObjectCommand(TLumaGRIDObjectLoadObjectCommand*& loadCommand, int32_t address, bool skipOwn,
                               bool searchNeighbours, bool requireMedia, int32_t addressDelta,
                               int32_t relativeOffset, bool* moving, double timePerPixel);
  // The family's answers for indexes the class's layout leaves open.
  virtual std::string FamilyValueKey(int32_t index) const { return "Value_" + std::to_string(index); }
  virtual float FamilyDefault() const { return 0.0f; }
  virtual float FamilyMin() const { return 0.0f; }
  virtual float FamilyMax() const { return 1.0f; }
  virtual bool FamilyCanDrag() const { return false; }
};

// What the devices of the 3D output show, for TakeOverValuesAtLocator (filled by the 3D
// output; false where no device or no block of the class is).
struct TKEL_SetParametersStatus;
struct TLumaGRIDDeviceValueHooks {
  bool (*DeviceValues)(const TLumaGRIDCommandClass& commandClass, int32_t address, std::vector<float>& values) = nullptr;
  bool (*SetParametersStatus)(int32_t address, TKEL_SetParametersStatus& status) = nullptr;
};
void SetLumaGRIDDeviceValueHooks(const TLumaGRIDDeviceValueHooks& hooks);
const TLumaGRIDDeviceValueHooks& LumaGRIDDeviceValueHooks();

// The time per pixel of the timeline, for the tolerance of FindLoadObjectCommand; the
// tracks set it when the zoom changes.
void SetLumaGRIDTimePerPixel(double timePerPixel);
double LumaGRIDTimePerPixel();

// ---------------------------------------------------------------------------------------
// Family bases

class TLumaGRIDCustomFadeColorValueCommand : public TLumaGRIDCustomFadeValuesCommand {
 public:
  using TLumaGRIDCustomFadeValuesCommand::TLumaGRIDCustomFadeValuesCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  bool ShowsValueLevels() const override { return true; }
  // A colour band runs into the neighbours: from the previous start to the next end.
  void InvalidateArea() override;

 protected:
  std::string FamilyValueKey(int32_t index) const override;
  bool FamilyCanDrag() const override { return true; }
};

class TLumaGRIDCustomFadePositionCommand : public TLumaGRIDCustomFadeValuesCommand {
 public:
  using TLumaGRIDCustomFadeValuesCommand::TLumaGRIDCustomFadeValuesCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

 protected:
  std::string FamilyValueKey(int32_t index) const override;
  float FamilyMin() const override { return LumaGRIDMinSingle(); }
  float FamilyMax() const override { return LumaGRIDMaxSingle(); }
  bool FamilyCanDrag() const override { return true; }
};

class TLumaGRIDCustomFadeScaleCommand : public TLumaGRIDCustomFadePositionCommand {
 public:
  using TLumaGRIDCustomFadePositionCommand::TLumaGRIDCustomFadePositionCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

 protected:
  float FamilyDefault() const override { return 1.0f; }
};

class TLumaGRIDCustomFadeRotationCommand : public TLumaGRIDCustomFadeValuesCommand {
 public:
  using TLumaGRIDCustomFadeValuesCommand::TLumaGRIDCustomFadeValuesCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  float GetValueStep(float /*value*/, int64_t /*steps*/) const override { return 1.0f; }
  int32_t GetValueWrap() const override { return 36000; }  // hundredths of a degree
  // The mouse rule of rotations (LumaGRIDRotationMouseChange) on value index.
  void ChangeValueByMouse(float& value, double steps, int32_t index, double yFineMultiplier = 1.0) const;

 protected:
  std::string FamilyValueKey(int32_t index) const override;
  float FamilyMin() const override { return -36000.0f; }
  float FamilyMax() const override { return 36000.0f; }
  bool FamilyCanDrag() const override { return true; }
};

// value + steps x step, snapped to the default when it ends strictly within one step of
// it, then clamped.
float LumaGRIDRotationMouseChange(float value, double steps, float step, float def, float minValue, float maxValue);

class TLumaGRIDCustomSetParametersCommand : public TLumaGRIDCustomFadeValuesCommand {
 public:
  using TLumaGRIDCustomFadeValuesCommand::TLumaGRIDCustomFadeValuesCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  // A point command: whatever is asked, the duration stays 0.
  void SetDuration(int64_t duration) override;
  bool HasDefaultValues() const override { return true; }
  // From the previous command's start to the next one's.
  void InvalidateArea() override;
  // 0 a triangle with its tip at mid-height, 1 or 2 with its tip at the top.
  virtual int32_t GetMarkerShape() const { return 0; }
};

class TLumaGRIDCustomLoadObjectCommand : public TLumaGRIDCustomFadeValuesCommand {
 public:
  using TLumaGRIDCustomFadeValuesCommand::TLumaGRIDCustomFadeValuesCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  // From the load time to the end.
  void InvalidateArea() override;

  // The track's side of a load command: its context menu and what the focused command does
  // at the store's tick (nullptr: nothing).
  using TPopupHook = void (*)(TLumaGRIDCustomLoadObjectCommand& command);
  using TPreviewTickHook = void (*)(TLumaGRIDCustomLoadObjectCommand& command, uint32_t nowMs);
  static void SetTrackHooks(TPopupHook popup, TPreviewTickHook previewTick);
  void PopupAtCursor() override;
  void PreviewTick(uint32_t nowMs) override;
};

// ---------------------------------------------------------------------------------------
// Concrete value classes: class facts and value layout only.

#define LUMAGRID_VALUE_COMMAND(Name, Base)                                                \
  class Name : public Base {                                                              \
   public:                                                                                \
    explicit Name(TCommandListmanager* store) : Base(store) { InitValues(); }            \
    static const TLumaGRIDCommandClass& ClassDescriptor();                               \
    const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); } \
  }

LUMAGRID_VALUE_COMMAND(TLumaGRIDGlobalFadeBackgroundColorCommand, TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDGlobalFadeBackgroundAlphaCommand, TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand,
                       TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectFadeColorRGBCommand, TLumaGRIDCustomFadeColorValueCommand);
class TLumaGRIDObjectFadeColorACommand : public TLumaGRIDObjectFadeColorRGBCommand {
 public:
  explicit TLumaGRIDObjectFadeColorACommand(TCommandListmanager* store);
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  uint32_t GetValueColor() const override { return 0xFFFFFF; }
};
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectFadeParametersCommand, TLumaGRIDCustomFadeScaleCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectFadePositionCommand, TLumaGRIDCustomFadePositionCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectFadeScaleCommand, TLumaGRIDCustomFadeScaleCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDMaskCoordsFadePositionCommand, TLumaGRIDCustomFadePositionCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDMaskCoordsFadeScaleCommand, TLumaGRIDCustomFadeScaleCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDMaskCoordsFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDModifierFadeEffectFactorCommand, TLumaGRIDCustomFadeScaleCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDModifierFadeEffectOffsetCommand, TLumaGRIDCustomFadePositionCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDModifierFadePositionCommand, TLumaGRIDCustomFadePositionCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDModifierFadeScaleCommand, TLumaGRIDCustomFadeScaleCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDModifierFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDLightFadeColorCommand, TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDLightFadeParametersCommand, TLumaGRIDCustomFadeScaleCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDLightFadePositionCommand, TLumaGRIDCustomFadePositionCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDLightFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDFogFadeColorCommand, TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDFogFadeParametersCommand, TLumaGRIDCustomFadePositionCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDSceneFadeParametersCommand, TLumaGRIDCustomFadeValuesCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDSceneCameraFadePositionCommand, TLumaGRIDCustomFadePositionCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDSceneCameraFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDstreamingMEDIAVideoOffsetCommand, TLumaGRIDCustomFadeValuesCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectRenderTargetClearColorRGBCommand, TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectRenderTargetClearColorACommand, TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDObjectRenderTargetMotionBlurFactorCommand, TLumaGRIDCustomFadeColorValueCommand);
LUMAGRID_VALUE_COMMAND(TLumaGRIDShaderFadeAllValuesCommand, TLumaGRIDCustomFadeScaleCommand);

#undef LUMAGRID_VALUE_COMMAND

// Declared with its type number, but in no track table and no class table: no project
// can hold one.
class TLumaGRIDGlobalSetVideoDeviceToShowCommand : public TLumaGRIDCustomFadeValuesCommand {
 public:
  explicit TLumaGRIDGlobalSetVideoDeviceToShowCommand(TCommandListmanager* store);
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  // A whole number of -1 .. 299.
  void SetValue(int32_t index, float value) override;
};

// One entry of the shader assignment table of a load-object command.
struct TLumaGRIDShaderAssignment {
  uint8_t Destination = 0;  // 0 .. 34
  uint8_t CalcType = 0;     // 0 added, 1 multiplied
  uint8_t Dimensions = 1;   // 1 .. 4
};
inline constexpr int32_t LumaGRIDShaderAssignmentCount = 11;
// The effect's variable a destination names: "fShaderVar[0]" .. "fShaderVarB[..]" ..
// "iShaderVar[..]" (0-29), "colorShaderVar[0]" .. "[4]" (30-34); empty for any other.
const std::string& LumaGRIDShaderVariableName(int32_t destination);

// Fades one shader assignment entry; only as many values as the entry's dimensions count.
class TLumaGRIDCustomShaderFadeValueCommand : public TLumaGRIDCustomFadePositionCommand {
 public:
  TLumaGRIDCustomShaderFadeValueCommand(TCommandListmanager* store, int32_t entry);
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  int32_t Entry() const { return entry_; }
  // The dimensions of the entry in the own load-object command; 1 without one.
  int32_t GetPickerValueCount() const override;
  // Values past the picker count hold their default.
  void SetValue(int32_t index, float value) override;
  bool HasDefaultValues() const override;
  // The key, or what the effect of the own load-object command says of the variable the
  // value drives: a vector's components are "Red" .. "Alpha" and the vector's description.
  std::string GetValueDisplayName(int32_t index) const override;

 private:
  int32_t entry_;
};

template <int N>
class TLumaGRIDShaderFadeValueCommand : public TLumaGRIDCustomShaderFadeValueCommand {
 public:
  explicit TLumaGRIDShaderFadeValueCommand(TCommandListmanager* store)
      : TLumaGRIDCustomShaderFadeValueCommand(store, N) {
    InitValues();
  }
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};
using TLumaGRIDShaderFadeValueCommand_0 = TLumaGRIDShaderFadeValueCommand<0>;
using TLumaGRIDShaderFadeValueCommand_9 = TLumaGRIDShaderFadeValueCommand<9>;
// The descriptor of entry n (0..9).
const TLumaGRIDCommandClass& LumaGRIDShaderFadeValueClass(int32_t entry);

// ---------------------------------------------------------------------------------------
// Light and fog mode commands

inline constexpr std::string_view LumaGRIDLightTypeNames[] = {"Point-light", "Spot-light", "Directional-light"};
inline constexpr std::string_view LumaGRIDFogTypeNames[] = {"No-fog", "Exponetial-fog", "Exponetial2-fog",
                                                            "Linear-fog"};

// A relative device address as the hints and editors show it: "No connection", "Self" or,
// by style, 0 "device[<absolute>] (relative: <offset>)", 1 "[<absolute>] (relative:
// <offset>)", 2 "<offset>= device[<absolute>]", 3 "= device[<absolute>]", 4 "[<absolute>]",
// with " !" after an absolute address outside 0..299; another style gives nothing.
std::string FormatDeviceConnectionText(int32_t ownAddress, int32_t relative, int32_t style = 0);

class TLumaGRIDLightSetParametersCommand : public TLumaGRIDCustomSetParametersCommand {
 public:
  explicit TLumaGRIDLightSetParametersCommand(TCommandListmanager* store);
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  bool HasDefaultValues() const override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  void ResolveReferences() override;
  void UpdateReferences(int32_t addressDelta) override;

  uint8_t LightType() const { return lightType_; }
  void SetLightType(uint8_t value) { lightType_ = value; }
  int32_t ConnectedToObject() const { return connectedToObject_; }
  void SetConnectedToObject(int32_t value) { connectedToObject_ = value; }

 private:
  uint8_t lightType_;
  int32_t connectedToObject_;
  TLumaGRIDObjectLoadObjectCommand* connected_ = nullptr;  // between Resolve- and UpdateReferences
};

class TLumaGRIDFogSetParametersCommand : public TLumaGRIDCustomSetParametersCommand {
 public:
  explicit TLumaGRIDFogSetParametersCommand(TCommandListmanager* store);
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  bool HasDefaultValues() const override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;

  uint8_t FogType() const { return fogType_; }
  void SetFogType(uint8_t value) { fogType_ = value; }
  bool RangeFog() const { return rangeFog_; }
  void SetRangeFog(bool value) { rangeFog_ = value; }

 private:
  uint8_t fogType_;
  bool rangeFog_;
};

// ---------------------------------------------------------------------------------------
// Tables

// The sub-track tables of the two tracks, in row order (the object track's row 0 is an
// empty entry, nullptr). Building them numbers every class's row.
const std::vector<const TCustomSubTrackCommand::TClass*>& LumaGRIDGlobalSubTrackTable();
const std::vector<const TCustomSubTrackCommand::TClass*>& LumaGRIDObjectSubTrackTable();
// The classes a project may hold, in the order of the program's class table.
std::vector<const TCommandClassDescriptor*> LumaGRIDCommandClasses();
