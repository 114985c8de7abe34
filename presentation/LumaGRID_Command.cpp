/*
 * Defines the command classes of the timeline's global and object tracks: their descriptors, value
 * layouts, file conversions and the lookup that ties a command to the load-object command it
 * belongs to. Each class has one descriptor, built on first use, and the command's generic value
 * methods read keys, defaults, limits and mouse behaviour from that descriptor's layout, falling
 * back to virtual Family methods where the layout is silent. The search for load-object commands
 * goes through the store's lists under store access and serves address clamping, shader value
 * names and light connections alike. Device values, popups and preview ticks are reached through
 * installable hooks that may be absent. The two sub-track tables at the end fix the row order and
 * register the classes once.
 */
#include "presentation/LumaGRID_Command.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "renderer/effects/KEL_EffectFileAnnotations.h"

namespace {

// Both holders are constant-initialised, so they are usable even from another file's static
// initialisers, whatever order those run in.
constinit TReplaceableTrackClass<TLumaGRIDGlobalSpurControlClass> gGlobalTrack;
constinit TReplaceableTrackClass<TLumaGRIDObjectSpurControlClass> gObjectTrack;
// Shared zoom state, atomic because it is written and read without a lock. It stays 0.0 until the
// first SetLumaGRIDTimePerPixel, and the search for load-object commands then works with no time
// tolerance.
std::atomic<double> gTimePerPixel{0.0};

// The project versions, in hundredths, below which the stored values are converted.
constexpr int64_t kCameraDistanceVersion = 497;
constexpr int64_t kRotationSignVersion = 401;


// The defaults are kept as fixed arrays while a value layout wants vectors. This and Seven copy
// one into the other, so a layout keeps the defaults as they were when its descriptor was built.
std::vector<float> Three(const std::array<float, 3>& values) { return {values.begin(), values.end()}; }

void LogLumaGRID(const std::string& text) { WriteLogLine(text, true, "LumaGRID"); }

// Builds keys counted from zero: the stem "Parameter" with a count of 4 gives "Parameter[0]" to
// "Parameter[3]". Layouts use these as value keys, so changing the format changes the names of the
// stored values.
std::vector<std::string> NumberedKeys(const char* stem, int32_t count) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < count; ++i) keys.push_back(std::string(stem) + "[" + std::to_string(i) + "]");
  return keys;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Track classes

TLumaGRIDGlobalSpurControlClass::TLumaGRIDGlobalSpurControlClass()
    : TTrackClassDescriptor("TLumaGRIDGlobalSpurControl", &CustomSubTracksSpurControlClass(), nullptr) {}
TLumaGRIDObjectSpurControlClass::TLumaGRIDObjectSpurControlClass()
    : TTrackClassDescriptor("TLumaGRIDObjectSpurControl", &CustomSubTracksSpurControlClass(), nullptr) {}

const TTrackClassDescriptor& LumaGRIDGlobalSpurControlClass() { return gGlobalTrack.Get(); }
const TTrackClassDescriptor& LumaGRIDObjectSpurControlClass() { return gObjectTrack.Get(); }
void SetLumaGRIDGlobalSpurControlClass(const TTrackClassDescriptor* trackClass) { gGlobalTrack.Install(trackClass); }
void SetLumaGRIDObjectSpurControlClass(const TTrackClassDescriptor* trackClass) { gObjectTrack.Install(trackClass); }

// The value is used by SearchLoadObjectCommand whenever its caller passes a negative time per
// pixel, so a change of zoom also changes how far behind an object's end a command may start and
// still belong to it.
void SetLumaGRIDTimePerPixel(double timePerPixel) { gTimePerPixel.store(timePerPixel); }
double LumaGRIDTimePerPixel() { return gTimePerPixel.load(); }

// ---------------------------------------------------------------------------------------
// Class descriptors

TLumaGRIDCommandClass::TLumaGRIDCommandClass(std::string className, const TCommandClassDescriptor* base,
                                             TFactory factory, TLumaGRIDClassFacts facts,
                                             TLumaGRIDValueLayout layout)
    : TCustomSubTrackFadeValuesCommand::TClass(std::move(className), base, factory),
      facts_(std::move(facts)),
      layout_(std::move(layout)) {}

// An empty name in the facts means that the class has no name of its own, as with the family
// bases, and the inherited naming applies.
std::string TLumaGRIDCommandClass::GetCommandName() const {
  return facts_.CommandName.empty() ? TCustomSubTrackFadeValuesCommand::TClass::GetCommandName() : facts_.CommandName;
}

const TTrackClassDescriptor* TLumaGRIDCommandClass::GetSpurControlClass() const {
  return facts_.Global ? &LumaGRIDGlobalSpurControlClass() : &LumaGRIDObjectSpurControlClass();
}

// A negative group marks a class outside the grouping and wins over the kind. Otherwise only kind
// 1 separates the groups, and other kinds put everything in group 0. A light class (group 3) thus
// gives 3 for kind 1 and 0 for kind 2, while the video-device command gives -1 for both.
int32_t TLumaGRIDCommandClass::GetSubTrackGroup(int32_t kind) const {
  if (facts_.Group < 0) return -1;
  return kind == 1 ? facts_.Group : 0;
}

// Classes naming the same multi-edit class can be treated as one kind. The ten shader value
// classes all name their common base here; a class without an entry stands for itself.
const TCommandClassDescriptor* TLumaGRIDCommandClass::GetMultiEditClass() const {
  return facts_.MultiEdit ? facts_.MultiEdit : this;
}

// Goes by inheritance, so a new class derived from the set-parameters base has no duration without
// further work. It has to agree with that base's SetDuration, which forces the duration to zero.
bool TLumaGRIDCommandClass::HasNoDuration() const {
  return InheritsFrom(&TLumaGRIDCustomSetParametersCommand::ClassDescriptor());
}

bool TLumaGRIDCommandClass::ReportsEarlierStart() const {
  // A load-object command starts at its load time, before its effective start.
  return InheritsFrom(&TLumaGRIDCustomLoadObjectCommand::ClassDescriptor());
}

// ---------------------------------------------------------------------------------------
// TLumaGRIDCustomFadeValuesCommand

const TLumaGRIDCommandClass& TLumaGRIDCustomFadeValuesCommand::ClassDescriptor() {
  // A function-local static is built on first call, and its initialiser asks for the base's
  // descriptor, so a base always exists before the classes derived from it. The null factory marks
  // a class from which no command is created; the other family bases follow the same pattern.
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomFadeValuesCommand", &TCustomSubTrackFadeValuesCommand::ClassDescriptor(),
                                       nullptr, {});
  return d;
}

// Keys in the layout win, one by one, and the family names fill in for the rest. A three-value
// colour without layout keys reads "Red", "Green", "Blue", while the alpha command replaces the
// single name with "Alpha".
std::string TLumaGRIDCustomFadeValuesCommand::GetValueKey(int32_t index) const {
  const TLumaGRIDValueLayout& layout = LumaGRIDClass().Layout();
  if (index >= 0 && index < int32_t(layout.Keys.size())) return layout.Keys[size_t(index)];
  return FamilyValueKey(index);
}

// A layout with a count of zero describes no values, so the family default answers for every
// index. With a count, an index outside it gives 0, and an index inside it but past the end of the
// default list gives the family default, which lets a layout list only its leading defaults.
float TLumaGRIDCustomFadeValuesCommand::GetDefaultValue(int32_t index) const {
  const TLumaGRIDValueLayout& layout = LumaGRIDClass().Layout();
  if (layout.Count == 0) return FamilyDefault();
  if (index < 0 || index >= layout.Count) return 0.0f;
  if (index < int32_t(layout.Defaults.size())) return layout.Defaults[size_t(index)];
  return FamilyDefault();
}

// The index is clamped to the list, so the last entry holds for all later values and a single
// entry covers them all. GetMaxValue works alike: the scene parameters list 180 and 1e6, so value
// 0 is limited to 180 and values 1 and 2 to 1e6. An empty list leaves the limit to the family.
float TLumaGRIDCustomFadeValuesCommand::GetMinValue(int32_t index) const {
  const std::vector<float>& mins = LumaGRIDClass().Layout().Mins;
  if (mins.empty()) return FamilyMin();
  return mins[size_t(std::clamp<int32_t>(index, 0, int32_t(mins.size()) - 1))];
}

float TLumaGRIDCustomFadeValuesCommand::GetMaxValue(int32_t index) const {
  const std::vector<float>& maxs = LumaGRIDClass().Layout().Maxs;
  if (maxs.empty()) return FamilyMax();
  return maxs[size_t(std::clamp<int32_t>(index, 0, int32_t(maxs.size()) - 1))];
}

// At most one value of a class is an integer (type 1); a negative IntegerIndex means none is. The
// object parameters use this for value 13.
int32_t TLumaGRIDCustomFadeValuesCommand::GetValueType(int32_t index) const {
  const int32_t integerIndex = LumaGRIDClass().Layout().IntegerIndex;
  return integerIndex >= 0 && index == integerIndex ? 1 : 0;
}

// Three states in one small integer: negative leaves the decision to the family, 0 forbids
// dragging and any positive number allows it.
bool TLumaGRIDCustomFadeValuesCommand::CanEditValuesByMouse() const {
  const int8_t canDrag = LumaGRIDClass().Layout().CanDrag;
  return canDrag < 0 ? FamilyCanDrag() : canDrag != 0;
}

// The base reads the stored values first, then values from older projects are converted in place.
// The conversion depends on the file's version only, so it must run exactly once per load; a
// second pass would turn the signs back and shift the camera again.
void TLumaGRIDCustomFadeValuesCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomSubTrackFadeValuesCommand::LoadFromSection(sectionFile, section);
  const int64_t version = VersionHundredths(sectionFile.Version);
  // The comparisons below are by descriptor address and so match the exact class. A class derived
  // from one of these gets no conversion unless it is added here.
  const TCommandClassDescriptor* cls = &Descriptor();
  if (version < kCameraDistanceVersion && cls == &TLumaGRIDSceneCameraFadePositionCommand::ClassDescriptor()) {
    // The default camera distance moved from -2.0: old distances move by as much.
    const float defaultZ = LumaGRIDSceneDefaults().CameraPosition[2];
    // With a default distance of, say, -3.0 the shift is -1.0, so a stored -2.0 becomes -3.0 and a
    // stored -5.0 becomes -6.0. A command left at the old default thereby ends at the new one.
    SetValue(2, GetValue(2) + (defaultZ + 2.0f));
  }
  // The camera shift comes before this return because its version limit is the higher one. A file
  // of version 450 gets the shift but no sign change, and one of version 400 gets both.
  if (version >= kRotationSignVersion) return;
  // Older files turned the other way round.
  auto negate = [this](int32_t index) { SetValue(index, -GetValue(index)); };
  if (cls == &TLumaGRIDLightFadeRotationCommand::ClassDescriptor()) {
    // Only the first two values of a light's direction change sign; the third is kept. The object
    // rotation further down negates all three.
    negate(0);
    negate(1);
  } else if (cls == &TLumaGRIDMaskCoordsFadeRotationCommand::ClassDescriptor() ||
             cls == &TLumaGRIDModifierFadeRotationCommand::ClassDescriptor()) {
    negate(0);
  } else if (cls == &TLumaGRIDObjectFadeRotationCommand::ClassDescriptor()) {
    negate(0);
    negate(1);
    negate(2);
  } else if (cls == &TLumaGRIDModifierFadeScaleCommand::ClassDescriptor()) {
    // Older files stored the modifier's scale as its reciprocal.
    for (int32_t i = 0; i < 2; ++i) {
      const float v = GetValue(i);
      // A scale of zero has no reciprocal, so it becomes a very large finite factor instead of
      // infinity, which would spread through later calculations. A stored 0.5 becomes 2.0 and a
      // stored 4.0 becomes 0.25.
      SetValue(i, v == 0.0f ? 1e6f : 1.0f / v);
    }
  } else if (cls == &TLumaGRIDModifierFadePositionCommand::ClassDescriptor()) {
    // Only the horizontal position changes sign; the second value keeps its meaning.
    negate(0);
  }
}

namespace {

// Whether command belongs to the load-object command in effect at its start on list.
TLumaGRIDObjectLoadObjectCommand* MatchOnList(TCustomCommand& command, TCommandList* list, int64_t tolerance) {
  // A missing list is the normal case for an address without load-object commands, and the store
  // is asked not to be left without an answer here: null simply means no match at this address.
  if (!list) return nullptr;
  const int32_t index = list->IndexOfTime(command.StartTime());
  // The cast does two jobs: it turns an empty position into null and it rejects a command of
  // another class that shares the list.
  auto* load = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(list->At(index));
  if (!load) return nullptr;
  const int64_t loadEnd = load->GetEndTime();
  int64_t limit = loadEnd + tolerance;
  TCustomCommand* next = list->At(index + 1);
  // When the next load-object command starts within the tolerance, the gap is divided at its
  // middle, so that a command in it belongs to one object only. With an end at 1000, a tolerance
  // of 90 and the next start at 1040, the limit is 1020: a command starting at 1015 still belongs
  // to this object, one at 1030 does not.
  if (next && next->GetStartTime() < limit) limit = loadEnd + (next->GetStartTime() - loadEnd) / 2;
  if (command.GetEndTime() < load->GetStartTime() || command.StartTime() > limit) return nullptr;
  // The boundary test is left out for load-object commands, including the found one itself, since
  // these may overlap their neighbours while loading. For them the time window above is the only
  // condition.
  if (&command != load && !dynamic_cast<TLumaGRIDCustomLoadObjectCommand*>(&command)) {
    // A command across the boundary of two load-object commands belongs to neither.
    TCustomCommand* previous = list->At(index - 1);
    if (previous && previous->GetEndTime() > command.StartTime()) return nullptr;
    if (next && next->GetStartTime() < command.GetEndTime()) return nullptr;
  }
  return load;
}

bool MovesAlong(const TCustomCommand& load) {
  const TCommandsInProgressObject* progress = load.InProgress();
  return load.IsSelected() || (progress && !progress->FollowAddress);
}

}  // namespace

bool TLumaGRIDCustomFadeValuesCommand::FindLoadObjectCommand(TLumaGRIDObjectLoadObjectCommand*& loadCommand,
                                                             int32_t address, bool searchNeighbours,
                                                             bool requireMedia, int32_t addressDelta,
                                                             int32_t relativeOffset, bool* moving,
                                                             double timePerPixel) {
  // Cleared before any test, so a caller that ignores the result still sees null and not an older
  // pointer. A true result guarantees a non-null command.
  loadCommand = nullptr;
  // A target outside the devices' range finds nothing: searching from the own address
  // instead would tie a reference to nothing to this object or a neighbour.
  if (address < 0 || address > LumaGRIDMaxAddress) return false;
  // The true after the address makes the search pass over this command's own address. A reference
  // to another object therefore never resolves to the object the command sits under, not even when
  // the neighbours are searched.
  return SearchLoadObjectCommand(loadCommand, address, true, searchNeighbours, requireMedia, addressDelta,
                                 relativeOffset, moving, timePerPixel);
}

bool TLumaGRIDCustomFadeValuesCommand::FindOwnLoadObjectCommand(TLumaGRIDObjectLoadObjectCommand*& loadCommand,
                                                                bool requireMedia, double timePerPixel) {
  loadCommand = nullptr;
  if (Address() < 0 || Address() > LumaGRIDMaxAddress) return false;
  // Looks at exactly one address, the command's own, without neighbours and without a moving flag.
  // This is the way to ask which object a command belongs to, as the shader value commands do.
  return SearchLoadObjectCommand(loadCommand, Address(), false, false, requireMedia, 0, 0, nullptr, timePerPixel);
}

bool TLumaGRIDCustomFadeValuesCommand::SearchLoadObjectCommand(TLumaGRIDObjectLoadObjectCommand*& loadCommand,
                                                               int32_t address, bool skipOwn,
                                                               bool searchNeighbours, bool requireMedia,
                                                               int32_t addressDelta, int32_t relativeOffset,
                                                               bool* moving, double timePerPixel) {
  // A command that is not in a store has no lists to search. The access is held for the whole
  // search but ends on return, so a caller that goes on using the found command needs an access of
  // its own around the call, as GetValueDisplayName has.
  TCommandListmanager* store = Store();
  if (!store) return false;
  TCommandStoreAccess access(store, false);
  if (!access) return false;
  if (timePerPixel < 0.0) timePerPixel = LumaGRIDTimePerPixel();
  // A command may start up to three pixels behind the object's end and still count as belonging to
  // it. At 10 time units per pixel that is 30 units, so the tolerance looks equally wide on screen
  // at every zoom.
  const int64_t tolerance = std::llround(3.0 * timePerPixel);
  const int32_t own = Address();
  const TCommandClassDescriptor* loadClass = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
  int32_t attempts = 0;
  bool first = true;
  // Goes outwards from the wanted address, the lower side first: for address 5 the order is 5, 4,
  // 6, 3, 7. Of two equally distant objects the one with the lower address therefore wins.
  // Distance 0 has one side only, so that the wanted address is not tried twice.
  for (int32_t distance = 0; distance < LumaGRIDMaxAddress && attempts < LumaGRIDMaxAddress; ++distance) {
    for (int32_t side = 0; side < (distance == 0 ? 1 : 2); ++side) {
      const int32_t candidate = side == 0 ? address - distance : address + distance;
      // Addresses beyond the range, and the own address when it is to be skipped, are passed over
      // before the attempt is counted. They also leave the first flag set, so the first address
      // really examined is the one that decides the initial moving state.
      if (candidate < 0 || candidate > LumaGRIDMaxAddress) continue;
      if (candidate == own && skipOwn) continue;
      ++attempts;
      TLumaGRIDObjectLoadObjectCommand* found =
          MatchOnList(*this, store->GetCommandList(loadClass, candidate, false), tolerance);
      // An object without drawable content counts as no match when media is required, so a
      // neighbour search goes on past it to the next address.
      if (found && requireMedia && !found->HasDrawableContent()) found = nullptr;
      // The first address examined sets the flag, to false if nothing is found there. A later find
      // changes it only at the referenced address before or after the shift; with an own address
      // of 10, an offset of 5 and a delta of 2 those are 13 and 15. If no address is examined at
      // all, the flag is not written, so the caller must give it a starting value.
      if (moving) {
        if (first)
          *moving = found && MovesAlong(*found);
        else if (found && (found->Address() == own + relativeOffset - addressDelta ||
                           found->Address() == own + relativeOffset))
          *moving = MovesAlong(*found);
      }
      first = false;
      if (found) {
        loadCommand = found;
        return true;
      }
    }
    // Without a neighbour search only distance 0 is looked at, which is the wanted address alone.
    if (!searchNeighbours) break;
  }
  return false;
}

bool TLumaGRIDCustomFadeValuesCommand::FindCommandAtStartOf(TCustomCommand* reference,
                                                            const TCommandClassDescriptor* commandClass,
                                                            TCustomCommand*& found) {
  // Finds the command of the given class in effect at the reference's start, at the reference's
  // address. Like the load-object search it clears the result first, so false always comes with
  // null.
  found = nullptr;
  if (!reference || !commandClass || !reference->Store()) return false;
  TCommandStoreAccess access(reference->Store(), false);
  if (!access) return false;
  TCommandList* list = reference->Store()->GetCommandList(commandClass->GetListClass(), reference->Address(), false);
  if (!list) return false;
  TCustomCommand* command = list->At(list->IndexOfTime(reference->StartTime()));
  // The list is chosen by the class's list class, which may be shared with other classes, so the
  // command found there is checked against the class actually asked for before it is handed out.
  if (!command || !command->Descriptor().InheritsFrom(commandClass)) return false;
  found = command;
  return true;
}

namespace {
// A plain object without synchronisation, unlike the atomic popup hooks further down. Installing
// the hooks must not overlap with a command taking over its values.
TLumaGRIDDeviceValueHooks gDeviceValueHooks;
}  // namespace

void SetLumaGRIDDeviceValueHooks(const TLumaGRIDDeviceValueHooks& hooks) { gDeviceValueHooks = hooks; }
const TLumaGRIDDeviceValueHooks& LumaGRIDDeviceValueHooks() { return gDeviceValueHooks; }

// The inherited take-over runs first and its result stands if the address is out of range, no hook
// is installed or the hook reports failure. Only when the hook delivers are the values replaced.
void TLumaGRIDCustomFadeValuesCommand::TakeOverValuesAtLocator() {
  TCustomSubTrackFadeValuesCommand::TakeOverValuesAtLocator();
  if (Address() < 0 || Address() > LumaGRIDMaxAddress || !gDeviceValueHooks.DeviceValues) return;
  std::vector<float> values;
  if (!gDeviceValueHooks.DeviceValues(LumaGRIDClass(), Address(), values)) return;
  // The device may deliver more or fewer values than the command has. Extra ones are ignored, and
  // values it does not deliver keep what the inherited take-over gave them.
  const int32_t count = std::min<int32_t>(GetValueCount(), int32_t(values.size()));
  for (int32_t i = 0; i < count; ++i) SetValue(i, values[size_t(i)]);
}

// Turns a forbidden move into a delta of zero instead of shortening it. A command at address 4
// with a delta of 2 looks for an object at address 6: with none there the move stands, with one
// that stays in place it is cancelled. The inherited limits come first, so the address tested is
// the one that would really be reached.
void TLumaGRIDCustomFadeValuesCommand::ClampAddressDelta(int32_t& delta) {
  TCustomSubTrackFadeValuesCommand::ClampAddressDelta(delta);
  if (delta == 0) return;
  TLumaGRIDObjectLoadObjectCommand* load = nullptr;
  if (!FindLoadObjectCommand(load, Address() + delta, false, false, 0, 0, nullptr)) return;
  // A command never lands under the load-object command of an object that stays.
  const bool dragging = Store() && Store()->InProgressCount() > 0;
  // During a running edit the edit's own record decides whether the object moves along, and a
  // command without a record stays. Outside an edit no such record can be consulted, so the
  // selection takes its place.
  const bool movesToo = dragging ? (load->InProgress() && load->InProgress()->FollowAddress) : load->IsSelected();
  if (!movesToo) delta = 0;
}

// ---------------------------------------------------------------------------------------
// Family bases

const TLumaGRIDCommandClass& TLumaGRIDCustomFadeColorValueCommand::ClassDescriptor() {
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomFadeColorValueCommand",
                                       &TLumaGRIDCustomFadeValuesCommand::ClassDescriptor(), nullptr, {});
  return d;
}

// Indices past the four colour components get a generic name, for instance "Value_4", so every
// index has a key of its own and the fixed table is not read past its end.
std::string TLumaGRIDCustomFadeColorValueCommand::FamilyValueKey(int32_t index) const {
  static const char* const keys[] = {"Red", "Green", "Blue", "Alpha"};
  return index >= 0 && index < 4 ? keys[index] : "Value_" + std::to_string(index);
}

void TLumaGRIDCustomFadeColorValueCommand::InvalidateArea() {
  TCommandListmanager* store = Store();
  if (IsDeleted() || !store || !store->UpdatesEnabled()) return;
  TCommandStoreAccess access(store, false);
  if (!access) return;
  TCustomCommand* previous = GetNeighbour(-1);
  TCustomCommand* next = GetNeighbour(1);
  // Reports from the previous command's start to the next command's end, so both neighbouring
  // fades are covered as well. With commands at 100 to 200, 300 to 400 and 500 to 600, a change of
  // the middle one reports 100 to 600. Without a next command the area runs to the end of the
  // show; without a previous one it begins at the own start.
  store->NotifyCommandArea(GetListClass(), Address(), previous ? previous->GetStartTime() : GetStartTime(),
                           next ? next->GetEndTime() : MaxShowTime);
}

const TLumaGRIDCommandClass& TLumaGRIDCustomFadePositionCommand::ClassDescriptor() {
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomFadePositionCommand",
                                       &TLumaGRIDCustomFadeValuesCommand::ClassDescriptor(), nullptr, {});
  return d;
}

namespace {
// Position and rotation share these names, and scaling gets them through its position base.
// Classes with other meanings for their values must therefore give layout keys, as the effect
// factor and the fog parameters do.
std::string XYZKey(int32_t index) {
  static const char* const keys[] = {"X", "Y", "Z"};
  return index >= 0 && index < 3 ? keys[index] : "Value_" + std::to_string(index);
}
}  // namespace

std::string TLumaGRIDCustomFadePositionCommand::FamilyValueKey(int32_t index) const { return XYZKey(index); }

const TLumaGRIDCommandClass& TLumaGRIDCustomFadeScaleCommand::ClassDescriptor() {
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomFadeScaleCommand",
                                       &TLumaGRIDCustomFadePositionCommand::ClassDescriptor(), nullptr, {});
  return d;
}

const TLumaGRIDCommandClass& TLumaGRIDCustomFadeRotationCommand::ClassDescriptor() {
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomFadeRotationCommand",
                                       &TLumaGRIDCustomFadeValuesCommand::ClassDescriptor(), nullptr, {});
  return d;
}

std::string TLumaGRIDCustomFadeRotationCommand::FamilyValueKey(int32_t index) const { return XYZKey(index); }

// Moves the value, then snaps it to the default when it ends less than one step away. With a
// default of 90 and a step of 5, 83 plus one step is 88 and becomes 90. The bounds are exclusive,
// so one full step from 90 reaches 95 and stays there, while half a step falls back to 90.
float LumaGRIDRotationMouseChange(float value, double steps, float step, float def, float minValue, float maxValue) {
  value = float(double(value) + steps * double(step));
  if (value > def - step && value < def + step) value = def;
  // std::clamp requires that the lower bound is not above the upper one. Raising the maximum to
  // the minimum keeps that condition for any pair of limits; the minimum then wins.
  return std::clamp(value, minValue, std::max(minValue, maxValue));
}

void TLumaGRIDCustomFadeRotationCommand::ChangeValueByMouse(float& value, double steps, int32_t index,
                                                            double yFineMultiplier) const {
  if (index < 0 || index >= GetValueCount()) return;
  // The fine multiplier scales the step itself, so fine dragging also narrows the zone that snaps
  // to the default. The step size is chosen from the whole steps, with the fraction cut off, but
  // the movement uses the full fractional number.
  const float step = float(double(GetValueStep(value, int64_t(steps))) * yFineMultiplier);
  value = LumaGRIDRotationMouseChange(value, steps, step, GetDefaultValue(index), GetMinValue(index),
                                      GetMaxValue(index));
}

const TLumaGRIDCommandClass& TLumaGRIDCustomSetParametersCommand::ClassDescriptor() {
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomSetParametersCommand",
                                       &TLumaGRIDCustomFadeValuesCommand::ClassDescriptor(), nullptr, {});
  return d;
}

// Whatever duration is asked for, zero is passed on, so loading, copying or dragging through this
// method cannot give a set-parameters command a length.
void TLumaGRIDCustomSetParametersCommand::SetDuration(int64_t /*duration*/) {
  TLumaGRIDCustomFadeValuesCommand::SetDuration(0);
}

void TLumaGRIDCustomSetParametersCommand::InvalidateArea() {
  TCommandListmanager* store = Store();
  if (IsDeleted() || !store || !store->UpdatesEnabled()) return;
  TCommandStoreAccess access(store, false);
  if (!access) return;
  const TCustomCommand* previous = GetNeighbour(-1);
  const TCustomCommand* next = GetNeighbour(1);
  // A set command holds until the next one starts, so the area ends at the next start and not at
  // its end. The neighbours at 100 and 500 give an area of 100 to 500. Without a previous command
  // it begins at 0, because the time before the first set command is reported too.
  store->NotifyCommandArea(GetListClass(), Address(), previous ? previous->GetStartTime() : 0,
                           next ? next->GetStartTime() : MaxShowTime);
}

const TLumaGRIDCommandClass& TLumaGRIDCustomLoadObjectCommand::ClassDescriptor() {
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomLoadObjectCommand",
                                       &TLumaGRIDCustomFadeValuesCommand::ClassDescriptor(), nullptr, {});
  return d;
}

void TLumaGRIDCustomLoadObjectCommand::InvalidateArea() {
  TCommandListmanager* store = Store();
  if (IsDeleted() || !store || !store->UpdatesEnabled()) return;
  // Only the command's own time span is reported. No neighbour is read, so unlike the two other
  // versions this one takes no store access itself.
  store->NotifyCommandArea(GetListClass(), Address(), GetStartTime(), GetEndTime());
}

namespace {
// An empty hook is a valid state: PopupAtCursor then does nothing. The same holds for the two
// load-object hooks below.
std::atomic<TLumaGRIDCustomFadeValuesCommand::TSetStatusPopupHook> gSetStatusPopupHook{nullptr};
}  // namespace

void TLumaGRIDCustomFadeValuesCommand::SetSetStatusPopupHook(TSetStatusPopupHook popup) {
  gSetStatusPopupHook.store(popup);
}

void TLumaGRIDCustomFadeValuesCommand::PopupAtCursor() {
  // The pointer is loaded once into a local, so the test and the call use the same hook even if
  // another thread replaces or clears it in between.
  if (const TSetStatusPopupHook hook = gSetStatusPopupHook.load()) hook(*this);
}

namespace {
std::atomic<TLumaGRIDCustomLoadObjectCommand::TPopupHook> gLoadPopupHook{nullptr};
std::atomic<TLumaGRIDCustomLoadObjectCommand::TPreviewTickHook> gLoadPreviewTickHook{nullptr};
}  // namespace

void TLumaGRIDCustomLoadObjectCommand::SetTrackHooks(TPopupHook popup, TPreviewTickHook previewTick) {
  // The two hooks are stored one after the other, not as a pair. A call on another thread may meet
  // the new popup hook while the tick hook is still the old one, so neither may rely on the other
  // being installed.
  gLoadPopupHook.store(popup);
  gLoadPreviewTickHook.store(previewTick);
}

void TLumaGRIDCustomLoadObjectCommand::PopupAtCursor() {
  if (const TPopupHook hook = gLoadPopupHook.load()) hook(*this);
}

void TLumaGRIDCustomLoadObjectCommand::PreviewTick(uint32_t nowMs) {
  if (const TPreviewTickHook hook = gLoadPreviewTickHook.load()) hook(*this, nowMs);
}

// ---------------------------------------------------------------------------------------
// Concrete classes

#define LUMAGRID_CLASS(Name, Base, Facts, Layout)                                                  \
  const TLumaGRIDCommandClass& Name::ClassDescriptor() {                                           \
    static const TLumaGRIDCommandClass d(#Name, &Base::ClassDescriptor(), &CreateCommandOf<Name>, \
                                         TLumaGRIDClassFacts Facts, TLumaGRIDValueLayout Layout);  \
    return d;                                                                                      \
  }

namespace {
// Lists left out stay empty, which means that the family supplies keys, defaults or limits. The
// drag setting of -1 likewise leaves the decision to the family.
TLumaGRIDValueLayout Values(int32_t count, std::vector<std::string> keys = {}, std::vector<float> defaults = {},
                            std::vector<float> mins = {}, std::vector<float> maxs = {}, int8_t canDrag = -1) {
  TLumaGRIDValueLayout layout;
  layout.Count = count;
  layout.Keys = std::move(keys);
  layout.Defaults = std::move(defaults);
  layout.Mins = std::move(mins);
  layout.Maxs = std::move(maxs);
  layout.CanDrag = canDrag;
  return layout;
}

// The 38 keys are 12 colour components (0 to 11), 5 single values (12 to 16) and 7 bump and mip
// settings with three variants each (17 to 37). Keys and defaults are matched by position only, so
// an insertion has to be made in both lists and in the count, and IntegerIndex must follow.
TLumaGRIDValueLayout ObjectParametersLayout() {
  TLumaGRIDValueLayout layout;
  layout.Count = 38;
  for (const char* stem : {"DiffuseColor", "EmissiveColor", "SpecularColor"})
    for (const char* c : {".r", ".g", ".b", ".a"}) layout.Keys.push_back(std::string(stem) + c);
  layout.Keys.insert(layout.Keys.end(), {"SpecularPower", "AlphaRefValue", "Centerpoint.x", "Centerpoint.y",
                                         "Centerpoint.z"});
  // The variants of one setting lie next to each other: BumpEnvMat00 takes 20 to 22 and
  // BumpEnvMat11 takes 29 to 31, in the order plain, first mask, second mask.
  for (const char* stem : {"MipMapLODBias", "BumpEnvMat00", "BumpEnvMat01", "BumpEnvMat10", "BumpEnvMat11",
                           "BumpEnvLScale", "BumpEnvLOffset"})
    for (const char* mask : {"", ".Mask1", ".Mask2"}) layout.Keys.push_back(std::string(stem) + mask);
  // By position: diffuse is white and opaque, emissive and specular are black with alpha 1, and
  // indices 12 to 19 are zero. From 20 on, the bump matrices are the identity (00 and 11 are 1, 01
  // and 10 are 0), the luminance scale is 1 and its offset 0.
  layout.Defaults = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                     0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0};
  layout.IntegerIndex = 13;  // the alpha-test reference value
  layout.CanDrag = 0;
  return layout;
}

// Three arrays of ten numbers come first, then five colours of four components, 50 values in all.
// The green part of ShaderColor[2] is at 30 + 2 * 4 + 1 = 39. The arrays stand in the order that
// LumaGRIDShaderVariableName uses for its destinations, but a colour takes four values here and
// one destination there.
TLumaGRIDValueLayout ShaderAllValuesLayout() {
  TLumaGRIDValueLayout layout;
  layout.Count = 50;
  for (const char* stem : {"fShaderVar", "fShaderVarB", "iShaderVar"}) {
    auto keys = NumberedKeys(stem, 10);
    layout.Keys.insert(layout.Keys.end(), keys.begin(), keys.end());
  }
  for (int32_t v = 0; v < 5; ++v)
    for (const char* c : {".r", ".g", ".b", ".a"})
      layout.Keys.push_back("ShaderColor[" + std::to_string(v) + "]" + c);
  layout.Defaults.assign(50, 0.0f);
  layout.CanDrag = 0;
  return layout;
}

std::vector<float> Seven(const std::array<float, 7>& values) { return {values.begin(), values.end()}; }

}  // namespace

// Global and object classes can share group 0 because they sit on different track classes. The
// number reaches the outside through GetSubTrackGroup, for kind 1 only.
constexpr int32_t kGroupGlobal = 0, kGroupObject = 0, kGroupMask = 1, kGroupModifier = 2, kGroupLight = 3, kGroupFog = 4, kGroupScene = 5,
                  kGroupMedia = 6, kGroupTarget = 7, kGroupShader = 8;

// Each entry gives the class, its base, the facts (number, name, group, global or object track and
// further settings) and the value layout. The extra parentheses keep the commas inside one macro
// argument. The number and the value keys identify the data, so they must stay unique and stable.
// One-value colour classes need a key of their own, as the family would call their value "Red".
LUMAGRID_CLASS(TLumaGRIDGlobalFadeBackgroundColorCommand, TLumaGRIDCustomFadeColorValueCommand,
               ({73, "Global: Clear-color RGB", kGroupGlobal, true, true}), (Values(3)))
LUMAGRID_CLASS(TLumaGRIDGlobalFadeBackgroundAlphaCommand, TLumaGRIDCustomFadeColorValueCommand,
               ({91, "Global: Clear-color Alpha", kGroupGlobal, true, true}), (Values(1, {"Clear-color Alpha"})))
LUMAGRID_CLASS(TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand,
               TLumaGRIDCustomFadeColorValueCommand, ({92, "BT: Motion-blur factor", kGroupGlobal, true, true}),
               (Values(1, {"Motion-blur factor"})))
LUMAGRID_CLASS(TLumaGRIDObjectFadeColorRGBCommand, TLumaGRIDCustomFadeColorValueCommand,
               ({14, "Object: Color", kGroupObject, false, true}), (Values(3)))
LUMAGRID_CLASS(TLumaGRIDObjectFadeColorACommand, TLumaGRIDObjectFadeColorRGBCommand,
               ({17, "Object: Alpha", kGroupObject, false, true}), (Values(1, {"Alpha"})))
LUMAGRID_CLASS(TLumaGRIDObjectFadeParametersCommand, TLumaGRIDCustomFadeScaleCommand,
               ({72, "Object: Fade-parameters", kGroupObject, false, true}), (ObjectParametersLayout()))
LUMAGRID_CLASS(TLumaGRIDObjectFadePositionCommand, TLumaGRIDCustomFadePositionCommand,
               ({18, "Object: Position", kGroupObject, false, true}), (Values(3)))
LUMAGRID_CLASS(TLumaGRIDObjectFadeScaleCommand, TLumaGRIDCustomFadeScaleCommand,
               ({24, "Object: Scaling", kGroupObject, false, true}), (Values(3)))
LUMAGRID_CLASS(TLumaGRIDObjectFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand,
               ({21, "Object: Rotation", kGroupObject, false, true}), (Values(3)))
LUMAGRID_CLASS(TLumaGRIDMaskCoordsFadePositionCommand, TLumaGRIDCustomFadePositionCommand,
               ({31, "Mask: Position", kGroupMask, false, true}), (Values(2)))
LUMAGRID_CLASS(TLumaGRIDMaskCoordsFadeScaleCommand, TLumaGRIDCustomFadeScaleCommand,
               ({33, "Mask: Scaling", kGroupMask, false, true}), (Values(2)))
LUMAGRID_CLASS(TLumaGRIDMaskCoordsFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand,
               ({35, "Mask: Rotation", kGroupMask, false, true}), (Values(1)))
LUMAGRID_CLASS(TLumaGRIDModifierFadeEffectFactorCommand, TLumaGRIDCustomFadeScaleCommand,
               ({43, "Modifier: Effect-factor", kGroupModifier, false, true}), (Values(1, {"EffectFactor"}, {0.0f})))
LUMAGRID_CLASS(TLumaGRIDModifierFadeEffectOffsetCommand, TLumaGRIDCustomFadePositionCommand,
               ({40, "Modifier: Effect-offset", kGroupModifier, false, true}), (Values(1, {"EffectOffset"})))
LUMAGRID_CLASS(TLumaGRIDModifierFadePositionCommand, TLumaGRIDCustomFadePositionCommand,
               ({38, "Modifier: Image-Position", kGroupModifier, false, true}), (Values(2)))
LUMAGRID_CLASS(TLumaGRIDModifierFadeScaleCommand, TLumaGRIDCustomFadeScaleCommand,
               ({41, "Modifier: Image-scaling", kGroupModifier, false, true}), (Values(2)))
LUMAGRID_CLASS(TLumaGRIDModifierFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand,
               ({44, "Modifier: Image-rotation", kGroupModifier, false, true}), (Values(1)))
LUMAGRID_CLASS(TLumaGRIDLightFadeColorCommand, TLumaGRIDCustomFadeColorValueCommand,
               ({56, "Light: Color", kGroupLight, false, true}), (Values(3, {}, Three(LumaGRIDLightDefaults().Color), {-100}, {100})))
LUMAGRID_CLASS(TLumaGRIDLightFadeParametersCommand, TLumaGRIDCustomFadeScaleCommand,
               ({65, "Light: Fade-parameters", kGroupLight, false, true}),
               (Values(7, {"Range", "Falloff", "Attenuation0", "Attenuation1", "Attenuation2", "Theta", "Phi"},
                       Seven(LumaGRIDLightDefaults().Parameters), {0.0f},
                       {std::bit_cast<float>(uint32_t(0x5DCCB70B))}, 0)))
LUMAGRID_CLASS(TLumaGRIDLightFadePositionCommand, TLumaGRIDCustomFadePositionCommand,
               ({59, "Light: Position", kGroupLight, false, true}), (Values(3, {}, Three(LumaGRIDLightDefaults().Position))))
LUMAGRID_CLASS(TLumaGRIDLightFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand,
               ({62, "Light: Direction", kGroupLight, false, true}), (Values(3, {}, Three(LumaGRIDLightDefaults().Direction))))
LUMAGRID_CLASS(TLumaGRIDFogFadeColorCommand, TLumaGRIDCustomFadeColorValueCommand,
               ({77, "Fog: Color", kGroupFog, false, true}), (Values(3, {}, Three(LumaGRIDFogDefaults().Color))))
LUMAGRID_CLASS(TLumaGRIDFogFadeParametersCommand, TLumaGRIDCustomFadePositionCommand,
               ({82, "Fog: Fade-parameters", kGroupFog, false, true}),
               (Values(3, {"Density", "StartPos", "EndPos"}, Three(LumaGRIDFogDefaults().Parameters), {}, {}, 0)))
LUMAGRID_CLASS(TLumaGRIDSceneFadeParametersCommand, TLumaGRIDCustomFadeValuesCommand,
               ({86, "Scene: Fade-parameters", kGroupScene, false, true}),
               (Values(3, {"ViewingAngle", "NearPlane", "FarPlane"}, Three(LumaGRIDSceneDefaults().Parameters), {0.0f},
                       {180.0f, 1e6f}, 0)))
LUMAGRID_CLASS(TLumaGRIDSceneCameraFadePositionCommand, TLumaGRIDCustomFadePositionCommand,
               ({45, "Scene: Cam. Position", kGroupScene, false, true}), (Values(3, {}, Three(LumaGRIDSceneDefaults().CameraPosition))))
LUMAGRID_CLASS(TLumaGRIDSceneCameraFadeRotationCommand, TLumaGRIDCustomFadeRotationCommand,
               ({48, "Scene: Cam. Direction", kGroupScene, false, true}), (Values(3, {}, Three(LumaGRIDSceneDefaults().CameraRotation))))
LUMAGRID_CLASS(TLumaGRIDstreamingMEDIAVideoOffsetCommand, TLumaGRIDCustomFadeValuesCommand,
               ({100, "streamingMEDIA: Video-offset", kGroupMedia, false, true}),
               (Values(1, {"Video offset time"}, {0.0f}, {-36000000.0f}, {36000000.0f}, 1)))
LUMAGRID_CLASS(TLumaGRIDObjectRenderTargetClearColorRGBCommand, TLumaGRIDCustomFadeColorValueCommand,
               ({180, "Rendertarget: Clear-color RGB", kGroupTarget, false, true}), (Values(3)))
LUMAGRID_CLASS(TLumaGRIDObjectRenderTargetClearColorACommand, TLumaGRIDCustomFadeColorValueCommand,
               ({181, "Rendertarget: Clear-color Alpha", kGroupTarget, false, true}), (Values(1, {"Clear-color Alpha"})))
LUMAGRID_CLASS(TLumaGRIDObjectRenderTargetMotionBlurFactorCommand, TLumaGRIDCustomFadeColorValueCommand,
               ({182, "Rendertarget: Motion-blur factor", kGroupTarget, false, true}),
               (Values(1, {"Motion-blur factor"})))
LUMAGRID_CLASS(TLumaGRIDShaderFadeAllValuesCommand, TLumaGRIDCustomFadeScaleCommand,
               ({121, "Shader: Fade parameters", kGroupShader, false, true}), (ShaderAllValuesLayout()))

TLumaGRIDObjectFadeColorACommand::TLumaGRIDObjectFadeColorACommand(TCommandListmanager* store)
    : TLumaGRIDObjectFadeColorRGBCommand(store) {
  // While a base constructor runs, virtual calls do not reach this class, so the values have to be
  // set up again here, by the layout with one alpha value and not by the three colours of the
  // base.
  InitValues();
}

// ---- The video-device command ----

LUMAGRID_CLASS(TLumaGRIDGlobalSetVideoDeviceToShowCommand, TLumaGRIDCustomFadeValuesCommand,
               ({85, "Global: Video to show in background", -1, true, false}),
               (Values(1, {"Video-Device to show"}, {-1.0f}, {-1.0f}, {299.0f}, 1)))

TLumaGRIDGlobalSetVideoDeviceToShowCommand::TLumaGRIDGlobalSetVideoDeviceToShowCommand(TCommandListmanager* store)
    : TLumaGRIDCustomFadeValuesCommand(store) {
  // Needed here for the same reason as in the alpha command: only now does the command answer with
  // its own layout, in which the default is -1.
  InitValues();
}

void TLumaGRIDGlobalSetVideoDeviceToShowCommand::SetValue(int32_t index, float value) {
  if (index != 0) return;
  // The value is a device number held in a float, so it is kept whole: 2.6 becomes 3. A value that
  // is not a number becomes -1, the default, because it would survive rounding and fail every
  // later comparison.
  TLumaGRIDCustomFadeValuesCommand::SetValue(0, std::isnan(value) ? -1.0f : std::round(value));
}

// ---- Shader value commands ----

const TLumaGRIDCommandClass& TLumaGRIDCustomShaderFadeValueCommand::ClassDescriptor() {
  // This base has no factory and no number of its own, but the ten numbered classes name it as
  // their multi-edit class, so it carries a full layout of four parameters for them.
  static const TLumaGRIDCommandClass d("TLumaGRIDCustomShaderFadeValueCommand",
                                       &TLumaGRIDCustomFadePositionCommand::ClassDescriptor(), nullptr,
                                       {-1, "", -1}, Values(4, NumberedKeys("Parameter", 4), {}, {}, {}, 1));
  return d;
}

// The entry selects which of the object's shader assignments this command feeds. It is fixed for
// the command's lifetime and decides the number of used values and their display names.
TLumaGRIDCustomShaderFadeValueCommand::TLumaGRIDCustomShaderFadeValueCommand(TCommandListmanager* store, int32_t entry)
    : TLumaGRIDCustomFadePositionCommand(store), entry_(entry) {}

int32_t TLumaGRIDCustomShaderFadeValueCommand::GetPickerValueCount() const {
  // The search is not a const method, although it is used here only to look something up; hence
  // the cast. Without an object one value is offered, and the assignment's dimensions are brought
  // into 1 to 4, the number of values a command holds.
  auto* self = const_cast<TLumaGRIDCustomShaderFadeValueCommand*>(this);
  TLumaGRIDObjectLoadObjectCommand* load = nullptr;
  if (!self->FindOwnLoadObjectCommand(load)) return 1;
  return std::clamp<int32_t>(load->ShaderAssignment(entry_).Dimensions, 1, 4);
}

void TLumaGRIDCustomShaderFadeValueCommand::SetValue(int32_t index, float value) {
  // Components the assignment does not use are held at their default: with two dimensions, values
  // 0 and 1 are stored as given and 2 and 3 are reset. The count is looked up on each call, so the
  // outcome depends on the load-object command in effect at that moment.
  if (index >= GetPickerValueCount()) value = GetDefaultValue(index);
  TLumaGRIDCustomFadePositionCommand::SetValue(index, value);
}

bool TLumaGRIDCustomShaderFadeValueCommand::HasDefaultValues() const {
  // Only the used components are compared, so an unused one cannot make a command count as
  // changed. The smaller of both counts keeps the loop within the values that exist.
  const int32_t count = std::min(GetPickerValueCount(), ValueSlotCount());
  for (int32_t i = 0; i < count; ++i)
    if (GetValue(i) != GetDefaultValue(i)) return false;
  return true;
}

std::string TLumaGRIDCustomShaderFadeValueCommand::GetValueDisplayName(int32_t index) const {
  // The plain key is the fallback for every way out: no access, no object, no shader rendering, or
  // no description for the variable.
  std::string name = GetValueKey(index);
  auto* self = const_cast<TLumaGRIDCustomShaderFadeValueCommand*>(this);
  TLumaGRIDShaderAssignment assignment;
  std::string file, technique;
  {
    // All that is needed is copied inside this block, and the access ends with it. The object
    // pointer must not be used after the block, and the shader descriptions are read without
    // holding up the store.
    TCommandStoreAccess access(self->Store(), false);
    TLumaGRIDObjectLoadObjectCommand* load = nullptr;
    if (!access || !self->FindOwnLoadObjectCommand(load)) return name;
    assignment = load->ShaderAssignment(entry_);
    if (!load->ShaderRendering()) return name;
    file = load->ShaderFile();
    technique = load->ShaderTechniqueToUse();
  }
  TKEL_ShaderTechniqueParameterDescriptionList descriptions;
  if (!ReadShaderTechniqueParameterDescriptions(file, technique, descriptions)) return name;
  TKEL_ShaderTechniqueParameterDescription d;
  // Fills d as a side effect, so d.Description may be used only after this has returned true.
  // Destinations without a variable name and empty descriptions both count as not described.
  auto described = [&](int32_t destination) {
    const std::string& variable = LumaGRIDShaderVariableName(destination);
    return !variable.empty() && FindShaderTechniqueParameterDescription(variable, descriptions, d) &&
           !d.Description.empty();
  };
  const int32_t destination = assignment.Destination;
  // Destinations 30 to 34 are colours: all four values go to the same variable, so each shows its
  // component first and then the description, for instance "Green" followed by the text.
  if (destination >= 30 && destination <= 34) {
    static const char* const kComponents[] = {"Red", "Green", "Blue", "Alpha"};
    if (index >= 0 && index < 4) name = kComponents[index];
    if (described(destination)) name += " " + d.Description;
  } else if (described((destination + index) & 0x7F)) {
    name = d.Description;
  }
  return name;
}

const std::string& LumaGRIDShaderVariableName(int32_t destination) {
  // Flattens the shader's variables into one numbering: 0 to 9, 10 to 19 and 20 to 29 are the
  // three numeric arrays, 30 to 34 the colours. Destination 23 is therefore iShaderVar[3]. The
  // table is built once and references into it stay valid; any other number gives a reference to
  // an empty name.
  static const std::array<std::string, 35> kVariables = [] {
    std::array<std::string, 35> v;
    for (int32_t i = 0; i < 10; ++i) {
      v[size_t(i)] = "fShaderVar[" + std::to_string(i) + "]";
      v[size_t(10 + i)] = "fShaderVarB[" + std::to_string(i) + "]";
      v[size_t(20 + i)] = "iShaderVar[" + std::to_string(i) + "]";
    }
    for (int32_t i = 0; i < 5; ++i) v[size_t(30 + i)] = "colorShaderVar[" + std::to_string(i) + "]";
    return v;
  }();
  static const std::string kNone;
  return destination >= 0 && destination < int32_t(kVariables.size()) ? kVariables[size_t(destination)] : kNone;
}

// One class per shader entry, so each has a row and a number of its own: entry 4 gets number 134
// and the name "Shader: Fade value[4]". The common base as multi-edit class lets commands of
// different entries be edited together.
template <int N>
const TLumaGRIDCommandClass& TLumaGRIDShaderFadeValueCommand<N>::ClassDescriptor() {
  static const TLumaGRIDCommandClass d(
      "TLumaGRIDShaderFadeValueCommand_" + std::to_string(N), &TLumaGRIDCustomShaderFadeValueCommand::ClassDescriptor(),
      &CreateCommandOf<TLumaGRIDShaderFadeValueCommand<N>>,
      {130 + N, "Shader: Fade value[" + std::to_string(N) + "]", kGroupShader, false, true,
       &TLumaGRIDCustomShaderFadeValueCommand::ClassDescriptor()},
      Values(4, NumberedKeys("Parameter", 4), {}, {}, {}, 1));
  return d;
}

const TLumaGRIDCommandClass& LumaGRIDShaderFadeValueClass(int32_t entry) {
  static const TLumaGRIDCommandClass* const classes[] = {
      &TLumaGRIDShaderFadeValueCommand<0>::ClassDescriptor(), &TLumaGRIDShaderFadeValueCommand<1>::ClassDescriptor(),
      &TLumaGRIDShaderFadeValueCommand<2>::ClassDescriptor(), &TLumaGRIDShaderFadeValueCommand<3>::ClassDescriptor(),
      &TLumaGRIDShaderFadeValueCommand<4>::ClassDescriptor(), &TLumaGRIDShaderFadeValueCommand<5>::ClassDescriptor(),
      &TLumaGRIDShaderFadeValueCommand<6>::ClassDescriptor(), &TLumaGRIDShaderFadeValueCommand<7>::ClassDescriptor(),
      &TLumaGRIDShaderFadeValueCommand<8>::ClassDescriptor(), &TLumaGRIDShaderFadeValueCommand<9>::ClassDescriptor(),
  };
  // An entry outside the table is brought to the nearest end, -3 to 0 and 12 to 9, so the result
  // is always a valid class. The loop in the object table relies on the order of this list.
  return *classes[std::clamp(entry, 0, 9)];
}

// ---------------------------------------------------------------------------------------
// Light and fog mode commands

std::string FormatDeviceConnectionText(int32_t ownAddress, int32_t relative, int32_t style) {
  // The marker for no connection is tested before any arithmetic, as it is not a distance. An
  // offset of zero is the object itself and needs no address.
  if (relative == LumaGRIDNotConnected) return "No connection";
  if (relative == 0) return "Self";
  // Added in 64 bits, since a stored offset may be any 32-bit number and the sum could leave that
  // range.
  const int64_t absolute = int64_t(ownAddress) + relative;
  const std::string device = "[" + std::to_string(absolute) + "]";
  const std::string offset = std::to_string(relative);
  std::string text;
  // For an own address of 10 and an offset of 5 the styles 0 to 4 read "device[15] (relative: 5)",
  // "[15] (relative: 5)", "5= device[15]", "= device[15]" and "[15]". Any other style gives an
  // empty text, without the mark added below.
  switch (style) {
    case 0: text = "device" + device + " (relative: " + offset + ")"; break;
    case 1: text = device + " (relative: " + offset + ")"; break;
    case 2: text = offset + "= device" + device; break;
    case 3: text = "= device" + device; break;
    case 4: text = device; break;
    default: return {};
  }
  // An address no device can have is still shown but marked: address 2 with an offset of -5 gives
  // "[-3] !" in style 4.
  if (absolute < 0 || absolute > LumaGRIDMaxAddress) text += " !";
  return text;
}

namespace {

// A stored mode outside its name list reads as a missing key, so no name table is read
// past its end.
uint8_t ModeInRange(int64_t value, int32_t count, uint8_t def, const char* what) {
  // The count is the first invalid number: with a count of 3 the modes 0 to 2 pass, while -1 or 3
  // is logged and replaced. The test is made on 64 bits before narrowing, so a large number such
  // as 256 cannot turn into a valid mode by losing its upper bits.
  if (value >= 0 && value < count) return uint8_t(value);
  LogLumaGRID(std::string(what) + " " + std::to_string(value) + " is out of range; the default is used");
  return def;
}

// A number beyond 32 bits is replaced by the default and not cut down, as its lower bits would
// give an unrelated but plausible offset.
int32_t Int32OrDefault(int64_t value, int32_t def) { return value < INT32_MIN || value > INT32_MAX ? def : int32_t(value); }

}  // namespace

// The empty layout means that this command has no fade values. Its state is in members, so each
// new member has to be added to the default test, both file formats, AssignFrom and the hint text.
LUMAGRID_CLASS(TLumaGRIDLightSetParametersCommand, TLumaGRIDCustomSetParametersCommand,
               ({55, "Light: Mode", kGroupLight, false, true}), ())

TLumaGRIDLightSetParametersCommand::TLumaGRIDLightSetParametersCommand(TCommandListmanager* store)
    : TLumaGRIDCustomSetParametersCommand(store),
      lightType_(LumaGRIDLightDefaults().LightType),
      connectedToObject_(LumaGRIDLightDefaults().ConnectedToObject) {
  InitValues();
}

bool TLumaGRIDLightSetParametersCommand::HasDefaultValues() const {
  return lightType_ == LumaGRIDLightDefaults().LightType &&
         connectedToObject_ == LumaGRIDLightDefaults().ConnectedToObject;
}

void TLumaGRIDLightSetParametersCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TLumaGRIDCustomSetParametersCommand::SaveToSection(sectionFile, section);
  // The offset to the connected object is stored, not the pointer found for it. The two keys must
  // match those in LoadFromSection, where a missing key reads as the default.
  sectionFile.WriteInt64(section, "LightType", lightType_);
  sectionFile.WriteInt64(section, "ConnectedToObject", connectedToObject_);
}

void TLumaGRIDLightSetParametersCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TLumaGRIDCustomSetParametersCommand::LoadFromSection(sectionFile, section);
  const TLumaGRIDLightDefaults& d = LumaGRIDLightDefaults();
  lightType_ = ModeInRange(sectionFile.ReadInt64(section, "LightType", d.LightType), 3, d.LightType, "LightType");
  connectedToObject_ = Int32OrDefault(sectionFile.ReadInt64(section, "ConnectedToObject", d.ConnectedToObject),
                                      d.ConnectedToObject);
}

// The fields follow the inherited part in the order WriteBinary puts them. The two integers need 8
// bytes, and that is required before the first is read, so a short stream does not leave the
// command half updated by this part.
void TLumaGRIDLightSetParametersCommand::ReadBinary(TKELFileStream& stream) {
  TLumaGRIDCustomSetParametersCommand::ReadBinary(stream);
  RequireStreamBytes(stream, 8, "light mode");
  const TLumaGRIDLightDefaults& d = LumaGRIDLightDefaults();
  lightType_ = ModeInRange(stream.ReadInteger(), 3, d.LightType, "LightType");
  connectedToObject_ = stream.ReadInteger();
}

void TLumaGRIDLightSetParametersCommand::WriteBinary(TKELFileStream& stream) {
  TLumaGRIDCustomSetParametersCommand::WriteBinary(stream);
  stream.WriteInteger(lightType_);
  stream.WriteInteger(connectedToObject_);
}

void TLumaGRIDLightSetParametersCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TLumaGRIDCustomSetParametersCommand::AssignFrom(source, withDuration);
  // The source may be of another class; then only the inherited part is taken over. The resolved
  // pointer connected_ is not copied, since it belongs to a pending address change and
  // ResolveReferences sets it anew.
  auto* other = dynamic_cast<TLumaGRIDLightSetParametersCommand*>(source);
  if (!other || other == this) return;
  lightType_ = other->lightType_;
  connectedToObject_ = other->connectedToObject_;
}

std::string TLumaGRIDLightSetParametersCommand::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text = TLumaGRIDCustomSetParametersCommand::GetHintText(dragMode, parts);
  // Bit 2 of parts asks for the details; without it the inherited text is all there is. The mode
  // is limited to 2 before it indexes the name list, so the list cannot be read past its end.
  if (!(parts & 2)) return text;
  const TLumaGRIDLightDefaults& d = LumaGRIDLightDefaults();
  text += "\r\nLight-type: ";
  text += LumaGRIDLightTypeNames[std::min<size_t>(lightType_, 2)];
  if (lightType_ == d.LightType) text += " (default)";
  if (connectedToObject_ != d.ConnectedToObject)
    text += "\r\nConnected to " + FormatDeviceConnectionText(Address(), connectedToObject_);
  return text;
}

// First half of an address change: turns the relative offset into a pointer while the old
// addresses still hold. UpdateReferences must follow after the move. Zero (itself) and the marker
// for no connection have nothing to follow, and a target that is not found leaves the pointer
// null.
void TLumaGRIDLightSetParametersCommand::ResolveReferences() {
  TLumaGRIDCustomSetParametersCommand::ResolveReferences();
  connected_ = nullptr;
  if (connectedToObject_ == 0 || connectedToObject_ == LumaGRIDNotConnected) return;
  TLumaGRIDObjectLoadObjectCommand* load = nullptr;
  if (FindLoadObjectCommand(load, Address() + connectedToObject_, false, false, 0, 0, nullptr)) connected_ = load;
}

void TLumaGRIDLightSetParametersCommand::UpdateReferences(int32_t addressDelta) {
  TLumaGRIDCustomSetParametersCommand::UpdateReferences(addressDelta);
  // The pointer is taken out and cleared at once, so it serves one address change only and cannot
  // outlive the object it points to by lingering until the next.
  TLumaGRIDObjectLoadObjectCommand* kept = connected_;
  connected_ = nullptr;
  if (connectedToObject_ == 0 || connectedToObject_ == LumaGRIDNotConnected) return;
  if (kept) {
    // Recomputed from the new addresses. A light at 10 connected to 15 has offset 5; if only the
    // object moves to 17 the offset becomes 7, and if both move by 2 it stays 5.
    connectedToObject_ = kept->Address() - Address();
    return;
  }
  TLumaGRIDObjectLoadObjectCommand* load = nullptr;
  // Without a remembered object the nearest one around the stored offset is taken. A light now at
  // 20 with offset 5 looks at 25 first and, if it finds an object only at 24, stores 4. If nothing
  // is found the offset stays as it was.
  if (FindLoadObjectCommand(load, Address() + connectedToObject_, true, false, addressDelta, connectedToObject_,
                            nullptr))
    connectedToObject_ = load->Address() - Address();
}

LUMAGRID_CLASS(TLumaGRIDFogSetParametersCommand, TLumaGRIDCustomSetParametersCommand,
               ({76, "Fog: Mode", kGroupFog, false, true}), ())

TLumaGRIDFogSetParametersCommand::TLumaGRIDFogSetParametersCommand(TCommandListmanager* store)
    : TLumaGRIDCustomSetParametersCommand(store),
      fogType_(LumaGRIDFogDefaults().FogType),
      rangeFog_(LumaGRIDFogDefaults().RangeFog) {
  InitValues();
}

bool TLumaGRIDFogSetParametersCommand::HasDefaultValues() const {
  return fogType_ == LumaGRIDFogDefaults().FogType && rangeFog_ == LumaGRIDFogDefaults().RangeFog;
}

void TLumaGRIDFogSetParametersCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TLumaGRIDCustomSetParametersCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteInt64(section, "FogType", fogType_);
  sectionFile.WriteBool(section, "RangeFog", rangeFog_);
}

void TLumaGRIDFogSetParametersCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TLumaGRIDCustomSetParametersCommand::LoadFromSection(sectionFile, section);
  const TLumaGRIDFogDefaults& d = LumaGRIDFogDefaults();
  // Four fog modes are valid, 0 to 3, the same limit as in ReadBinary and in the name list of the
  // hint text. A new mode has to raise all of them together.
  fogType_ = ModeInRange(sectionFile.ReadInt64(section, "FogType", d.FogType), 4, d.FogType, "FogType");
  rangeFog_ = sectionFile.ReadBool(section, "RangeFog", d.RangeFog);
}

void TLumaGRIDFogSetParametersCommand::ReadBinary(TKELFileStream& stream) {
  TLumaGRIDCustomSetParametersCommand::ReadBinary(stream);
  // An integer of 4 bytes and one byte for the flag, as WriteBinary writes them. Any non-zero byte
  // counts as true.
  RequireStreamBytes(stream, 5, "fog mode");
  fogType_ = ModeInRange(stream.ReadInteger(), 4, LumaGRIDFogDefaults().FogType, "FogType");
  rangeFog_ = stream.ReadByte() != 0;
}

void TLumaGRIDFogSetParametersCommand::WriteBinary(TKELFileStream& stream) {
  TLumaGRIDCustomSetParametersCommand::WriteBinary(stream);
  stream.WriteInteger(fogType_);
  stream.WriteByte(rangeFog_ ? 1 : 0);
}

void TLumaGRIDFogSetParametersCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TLumaGRIDCustomSetParametersCommand::AssignFrom(source, withDuration);
  // As with the light mode, a source of another class gives only its inherited part, and assigning
  // a command to itself changes nothing here.
  auto* other = dynamic_cast<TLumaGRIDFogSetParametersCommand*>(source);
  if (!other || other == this) return;
  fogType_ = other->fogType_;
  rangeFog_ = other->rangeFog_;
}

std::string TLumaGRIDFogSetParametersCommand::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text = TLumaGRIDCustomSetParametersCommand::GetHintText(dragMode, parts);
  if (!(parts & 2)) return text;
  text += "\r\nFog-type: ";
  // Limited to the last name for the same reason as the light type: the index stays inside the
  // list whatever the member holds.
  text += LumaGRIDFogTypeNames[std::min<size_t>(fogType_, 3)];
  if (fogType_ == LumaGRIDFogDefaults().FogType) text += " (default)";
  if (rangeFog_) text += "\r\n - using range-based-fog";
  return text;
}

// ---------------------------------------------------------------------------------------
// Load-object and object set-parameters: class facts

LUMAGRID_CLASS(TLumaGRIDObjectLoadObjectCommand, TLumaGRIDCustomLoadObjectCommand,
               ({13, "Object: Load-object", kGroupObject, false, true}), ())
#undef LUMAGRID_CLASS

template class TLumaGRIDShaderFadeValueCommand<0>;
// The template's descriptor function is defined in this source file, so other files can link only
// to the entries instantiated here. An eleventh entry needs a line here, one in
// LumaGRIDShaderFadeValueClass together with its clamp, and a higher limit in the object table's
// loop.
template class TLumaGRIDShaderFadeValueCommand<1>;
template class TLumaGRIDShaderFadeValueCommand<2>;
template class TLumaGRIDShaderFadeValueCommand<3>;
template class TLumaGRIDShaderFadeValueCommand<4>;
template class TLumaGRIDShaderFadeValueCommand<5>;
template class TLumaGRIDShaderFadeValueCommand<6>;
template class TLumaGRIDShaderFadeValueCommand<7>;
template class TLumaGRIDShaderFadeValueCommand<8>;
template class TLumaGRIDShaderFadeValueCommand<9>;

// ---------------------------------------------------------------------------------------
// Tables

const std::vector<const TCustomSubTrackCommand::TClass*>& LumaGRIDGlobalSubTrackTable() {
  // The initialiser runs once, on first use, so the classes are registered once as well. The
  // second list is only the output the registration call needs; callers get the rows themselves.
  static const std::vector<const TCustomSubTrackCommand::TClass*> table = [] {
    std::vector<const TCustomSubTrackCommand::TClass*> rows = {
        &TLumaGRIDGlobalFadeBackgroundColorCommand::ClassDescriptor(),
        &TLumaGRIDGlobalFadeBackgroundAlphaCommand::ClassDescriptor(),
        &TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::ClassDescriptor(),
    };
    std::vector<const TCustomSubTrackCommand::TClass*> classes;
    RegisterSubTrackClasses(rows, classes);
    return rows;
  }();
  return table;
}

const std::vector<const TCustomSubTrackCommand::TClass*>& LumaGRIDObjectSubTrackTable() {
  static const std::vector<const TCustomSubTrackCommand::TClass*> table = [] {
    // The order here is the order of the rows. The list has 34 entries including the null one, and
    // the ten shader entries bring it to 44. Whoever walks the table must expect the null row.
    std::vector<const TCustomSubTrackCommand::TClass*> rows = {
        nullptr,  // an empty first row
        &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(),
        &TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor(),
        &TLumaGRIDObjectFadeColorACommand::ClassDescriptor(),
        &TLumaGRIDObjectSetParametersCommand::ClassDescriptor(),
        &TLumaGRIDObjectFadeParametersCommand::ClassDescriptor(),
        &TLumaGRIDObjectFadePositionCommand::ClassDescriptor(),
        &TLumaGRIDObjectFadeScaleCommand::ClassDescriptor(),
        &TLumaGRIDObjectFadeRotationCommand::ClassDescriptor(),
        &TLumaGRIDMaskCoordsFadePositionCommand::ClassDescriptor(),
        &TLumaGRIDMaskCoordsFadeScaleCommand::ClassDescriptor(),
        &TLumaGRIDMaskCoordsFadeRotationCommand::ClassDescriptor(),
        &TLumaGRIDModifierLoadObjectCommand::ClassDescriptor(),
        &TLumaGRIDModifierFadeEffectFactorCommand::ClassDescriptor(),
        &TLumaGRIDModifierFadeEffectOffsetCommand::ClassDescriptor(),
        &TLumaGRIDModifierFadePositionCommand::ClassDescriptor(),
        &TLumaGRIDModifierFadeScaleCommand::ClassDescriptor(),
        &TLumaGRIDModifierFadeRotationCommand::ClassDescriptor(),
        &TLumaGRIDLightFadeColorCommand::ClassDescriptor(),
        &TLumaGRIDLightSetParametersCommand::ClassDescriptor(),
        &TLumaGRIDLightFadeParametersCommand::ClassDescriptor(),
        &TLumaGRIDLightFadePositionCommand::ClassDescriptor(),
        &TLumaGRIDLightFadeRotationCommand::ClassDescriptor(),
        &TLumaGRIDFogFadeColorCommand::ClassDescriptor(),
        &TLumaGRIDFogSetParametersCommand::ClassDescriptor(),
        &TLumaGRIDFogFadeParametersCommand::ClassDescriptor(),
        &TLumaGRIDSceneFadeParametersCommand::ClassDescriptor(),
        &TLumaGRIDSceneCameraFadePositionCommand::ClassDescriptor(),
        &TLumaGRIDSceneCameraFadeRotationCommand::ClassDescriptor(),
        &TLumaGRIDstreamingMEDIAVideoOffsetCommand::ClassDescriptor(),
        &TLumaGRIDObjectRenderTargetClearColorRGBCommand::ClassDescriptor(),
        &TLumaGRIDObjectRenderTargetClearColorACommand::ClassDescriptor(),
        &TLumaGRIDObjectRenderTargetMotionBlurFactorCommand::ClassDescriptor(),
        &TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor(),
    };
    // Appended in entry order, so shader entry n is at row 34 + n.
    for (int32_t n = 0; n < 10; ++n) rows.push_back(&LumaGRIDShaderFadeValueClass(n));
    std::vector<const TCustomSubTrackCommand::TClass*> classes;
    RegisterSubTrackClasses(rows, classes);
    return rows;
  }();
  return table;
}

std::vector<const TCommandClassDescriptor*> LumaGRIDCommandClasses() {
  // The video-device command (85) is never listed.
  std::vector<const TCommandClassDescriptor*> classes;
  // Global classes come first, then the object classes without the empty row: 3 + 43 = 46 entries.
  // Asking for the tables also triggers their registration if nothing has used them before.
  for (const TCustomSubTrackCommand::TClass* row : LumaGRIDGlobalSubTrackTable()) classes.push_back(row);
  for (const TCustomSubTrackCommand::TClass* row : LumaGRIDObjectSubTrackTable()) {
    if (!row) continue;
    classes.push_back(row);
  }
  return classes;
}
