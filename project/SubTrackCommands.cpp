/*
 * Implements the commands of sub-tracks: a base that can stretch its duration to the next command,
 * and a fade command with a set of values and an optional curve. Values are kept as 32-bit
 * patterns in atomics, so a slot can hold a float or an integer, and setters clamp before they
 * store. EnsureValueSlots has to run before values are set, because indexes past the slots are
 * ignored. Binary records carry no keys, so reading and writing must keep the same order, base
 * class first. Drawing and mouse input go to a hook table that can be installed at run time.
 */
#include "project/SubTrackCommands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/Curve.h"

namespace {

// Null means that curve names are used as the record gives them.
std::atomic<TCurveFileLookup> gCurveLookup{nullptr};

// Lengths past this are not a curve name but a damaged record.
constexpr int32_t kMaxCurveNameBytes = 65536;

}  // namespace

const TTrackClassDescriptor& CustomSubTracksSpurControlClass() {
  // Built on the first call, so a descriptor in another source file can take its address during
  // static initialisation, whatever the order of the files.
  static const TTrackClassDescriptor descriptor("TCustomSubTracksSpurControl", &CustomSpurControlClass(), nullptr);
  return descriptor;
}

void SetNetworkClientCurveLookup(TCurveFileLookup lookup) { gCurveLookup.store(lookup); }
TCurveFileLookup NetworkClientCurveLookup() { return gCurveLookup.load(); }

// ---------------------------------------------------------------------------------------
// TCustomSubTrackCommand

int32_t TCustomSubTrackCommand::TClass::GetSubTrackIndex() const {
  const int32_t* index = GetSubTrackIndexVar();
  // 0 is also the index of the first table entry, so the result alone does not show whether a
  // class has an index variable.
  return index ? *index : 0;
}

int32_t TCustomSubTrackCommand::TClass::GetMaxAddress() const {
  const TTrackClassDescriptor* track = GetSpurControlClass();
  return track ? track->GetMaxTrackAddress() : 0;
}

const TCustomSubTrackCommand::TClass& TCustomSubTrackCommand::ClassDescriptor() {
  static const TClass descriptor("TCustomSubTrackCommand", &TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor(),
                                 nullptr);
  return descriptor;
}

void TCustomSubTrackCommand::ReadBinary(TKELFileStream& stream) {
  TCustomMoveDauerAndStartZeitWithOthersCommand::ReadBinary(stream);
  RequireStreamBytes(stream, 1, "StretchToNext");
  // Any non-zero byte means on. The flag is stored directly because SetStretchToNext would call
  // UpdateDuration while derived classes still have the rest of their record to read.
  stretchToNext_.store(stream.ReadByte() != 0, std::memory_order_relaxed);
}

void TCustomSubTrackCommand::WriteBinary(TKELFileStream& stream) {
  TCustomMoveDauerAndStartZeitWithOthersCommand::WriteBinary(stream);
  stream.WriteByte(StretchToNext() ? 1 : 0);
}

void TCustomSubTrackCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomMoveDauerAndStartZeitWithOthersCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteBool(section, "StretchToNext", StretchToNext());
}

void TCustomSubTrackCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomMoveDauerAndStartZeitWithOthersCommand::LoadFromSection(sectionFile, section);
  // Here the setter is used, so a flag that turns on adjusts the duration at once. A missing key
  // means off.
  SetStretchToNext(sectionFile.ReadBool(section, "StretchToNext", false));
}

std::string TCustomSubTrackCommand::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text = TCustomMoveDauerAndStartZeitWithOthersCommand::GetHintText(dragMode, parts);
  if (parts == 2 && StretchToNext()) text += "\r\nStretch to next: ON";
  return text;
}

void TCustomSubTrackCommand::SetStretchToNext(bool value) {
  // exchange returns the former value, so setting the same value again does nothing. Switching off
  // keeps the duration last stretched.
  if (stretchToNext_.exchange(value, std::memory_order_relaxed) == value) return;
  if (value) UpdateDuration();
}

bool TCustomSubTrackCommand::UpdateDuration() {
  // The stretch comes first, so that the base class works with the new duration.
  ApplyStretchToNext();
  return TCustomMoveDauerAndStartZeitWithOthersCommand::UpdateDuration();
}

void TCustomSubTrackCommand::ApplyStretchToNext() {
  if (!StretchToNext() || !CommandList()) return;
  // Shared access is held while the neighbour is looked up and its start read. If there is a store
  // but access is not granted, the duration stays as it is.
  TCommandStoreAccess access(Store(), false);
  if (Store() && !access) return;
  const TCustomCommand* next = GetNeighbour(1);
  // The last command has nothing to stretch to and keeps its duration.
  if (!next) return;
  // From a start at 2000 to a next start at 5000 the duration is 3000; a next start at 1500 gives
  // 0 instead of -500.
  const int64_t duration = std::max<int64_t>(0, next->StartTime() - StartTime());
  // Leaves when both durations already fit, so an unchanged command is not marked for
  // recalculation.
  if (duration == RequestedDuration() && duration == Duration()) return;
  // Both start times are passed back as they were; only the requested and the actual duration
  // change.
  SetTimesAsRead(RequestedStart(), StartTime(), duration, duration);
  // The duration changed behind UpdateDuration's back: the end must be recomputed.
  SetRecalcNeeded(true);
}

// ---------------------------------------------------------------------------------------
// TCustomSubTrackFadeValuesCommand

const TCommandClassDescriptor* TCustomSubTrackFadeValuesCommand::TClass::GetMoveGroupClass() const {
  // Asks the class two levels up directly, so these commands share its move group whatever the
  // descriptor in between would answer.
  return TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor().GetMoveGroupClass();
}

const TCustomSubTrackFadeValuesCommand::TClass& TCustomSubTrackFadeValuesCommand::ClassDescriptor() {
  static const TClass descriptor("TCustomSubTrackFadeValuesCommand", &TCustomSubTrackCommand::ClassDescriptor(), nullptr);
  return descriptor;
}

TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand(TCommandListmanager* store)
    : TCustomSubTrackCommand(store) {}

TCustomSubTrackFadeValuesCommand::~TCustomSubTrackFadeValuesCommand() {
  // Leaves the curve's users; the last user frees the curve.
  if (TCurve* curve = curve_.exchange(nullptr)) curve->ReleaseUser(this);
}

void TCustomSubTrackFadeValuesCommand::InitValues() {
  EnsureValueSlots();
  // Resets all slots, where EnsureValueSlots gives the default only to new ones. The defaults are
  // stored without going through ClampRaw.
  for (int32_t i = 0; i < slotCount_; ++i)
    values_[size_t(i)].store(std::bit_cast<uint32_t>(GetDefaultValue(i)), std::memory_order_relaxed);
}

void TCustomSubTrackFadeValuesCommand::EnsureValueSlots() {
  // A negative count is taken as zero slots.
  const int32_t count = std::max(0, GetValueCount());
  if (count == slotCount_) return;
  uint32_t kept[kInlineValues] = {};
  std::unique_ptr<std::atomic<uint32_t>[]> heap;
  std::atomic<uint32_t>* valueSlots = inline_;
  // Up to kInlineValues values live inside the object, more go to the heap. The old heap block
  // stays owned by heap_ until the end, so it can still be read while the new slots are filled.
  if (count > kInlineValues) {
    heap = std::make_unique<std::atomic<uint32_t>[]>(size_t(count));
    valueSlots = heap.get();
  } else {
    for (int32_t i = 0; i < std::min(slotCount_, kInlineValues); ++i)
      kept[i] = values_[size_t(i)].load(std::memory_order_relaxed);
  }
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits = std::bit_cast<uint32_t>(GetDefaultValue(i));
    // Old values survive a change of size and new slots start with their default: from 2 to 4
    // slots, 0 and 1 are kept while 2 and 3 are filled in.
    if (i < slotCount_) bits = count > kInlineValues ? values_[size_t(i)].load(std::memory_order_relaxed) : kept[i];
    valueSlots[size_t(i)].store(bits, std::memory_order_relaxed);
  }
  // values_ must move first: the next line frees the old heap block, which it may still point to.
  values_ = valueSlots;
  heap_ = std::move(heap);
  slotCount_ = count;
}

uint32_t TCustomSubTrackFadeValuesCommand::ClampRaw(int32_t index, uint32_t bits) const {
  if (GetValueType(index) == 1) {
    // An integer value in the Single slot: limits compared as integers. Limits past the
    // integer range (a float slot's ±3.4e38) mean no limit, not an overflowed one.
    auto toInteger = [](float limit) {
      // The clamp is done in double because a float cannot hold INT32_MAX exactly and would round
      // it up to 2147483648. A limit of 3.4e38 ends as 2147483647.
      return int64_t(std::llround(std::clamp(double(limit), double(INT32_MIN), double(INT32_MAX))));
    };
    const int64_t lo = toInteger(GetMinValue(index));
    const int64_t hi = toInteger(GetMaxValue(index));
    // The bits are read as a signed number: 0xFFFFFFFF is -1, and limits of 0 and 255 make it 0.
    // Limits given in reverse order are swapped here, since clamp requires the lower one first.
    const int64_t v = std::clamp<int64_t>(int32_t(bits), std::min(lo, hi), std::max(lo, hi));
    return uint32_t(int32_t(v));
  }
  float value = std::bit_cast<float>(bits);
  // NaN fails every comparison and would pass through the clamp unchanged, so the default takes
  // its place before the limits are applied.
  if (std::isnan(value)) value = GetDefaultValue(index);
  // An upper limit below the lower one is raised to it, as clamp is undefined for reversed limits:
  // with 5 and 1 the result is 5.
  value = std::clamp(value, GetMinValue(index), std::max(GetMinValue(index), GetMaxValue(index)));
  return std::bit_cast<uint32_t>(value);
}

void TCustomSubTrackFadeValuesCommand::SetValue(int32_t index, float value) {
  // The float travels as its bit pattern. An integer slot reads that pattern as a number, so 1.0f
  // arrives there as 1065353216; whole numbers go in through SetValueRaw.
  SetValueRaw(index, std::bit_cast<uint32_t>(value));
}

float TCustomSubTrackFadeValuesCommand::GetValue(int32_t index) const {
  return std::bit_cast<float>(GetValueRaw(index));
}

void TCustomSubTrackFadeValuesCommand::SetValueRaw(int32_t index, uint32_t value) {
  if (index < 0 || index >= slotCount_) return;
  values_[size_t(index)].store(ClampRaw(index, value), std::memory_order_relaxed);
}

uint32_t TCustomSubTrackFadeValuesCommand::GetValueRaw(int32_t index) const {
  // An index out of range reads as 0, which is also 0.0f and cannot be told from a stored zero.
  if (index < 0 || index >= slotCount_) return 0;
  return values_[size_t(index)].load(std::memory_order_relaxed);
}

bool TCustomSubTrackFadeValuesCommand::HasDefaultValues() const {
  // A slot differs only if both tests say so. Equal bits cover patterns that are NaN as floats,
  // and the float comparison lets -0.0 pass for 0.0.
  for (int32_t i = 0; i < slotCount_; ++i)
    if (GetValueRaw(i) != std::bit_cast<uint32_t>(GetDefaultValue(i)) && GetValue(i) != GetDefaultValue(i))
      return false;
  return true;
}

void SetCommandCurveFile(TCustomCommand* user, std::atomic<TCurve*>& curve, std::string& curveName,
                         const std::string& fileName) {
  if (SameTextLocked(fileName, curveName)) return;
  TCurve* opened = nullptr;
  // The new curve is opened before the exclusive access is taken and the old one released after
  // it, which keeps both calls out of the time in which evaluations are shut out.
  if (!fileName.empty() && GlobalCurveManager) opened = GlobalCurveManager->OpenCurve(fileName, user);
  TCurve* old = nullptr;
  {
    // Evaluations read the curve inside the store's shared access: swapped exclusively,
    // the old curve is released only when no evaluation can still use it.
    TCommandStoreAccess access(user->Store(), true);
    old = curve.exchange(opened, std::memory_order_acq_rel);
    // The name comes from the opened curve, not from the request. Without a curve it becomes
    // empty, so name and pointer change together.
    curveName = opened ? opened->GetFileName() : std::string();
  }
  if (old) old->ReleaseUser(user);
  // The files the commands use changed.
  if (user->Store()) user->Store()->RequestFileWatchRebuild();
}

void TCustomSubTrackFadeValuesCommand::SetCurveFile(const std::string& fileName) {
  SetCommandCurveFile(this, curve_, curveFileName_, fileName);
}

void TCustomSubTrackFadeValuesCommand::ReadBinary(TKELFileStream& stream) {
  TCustomSubTrackCommand::ReadBinary(stream);
  RequireStreamBytes(stream, 4, "curve file name");
  const int32_t start = stream.GetPosition();
  int32_t length = 0;
  // Reads the length only to check it. The position then goes back to start, because ReadString
  // reads the length prefix itself.
  stream.ReadBuffer(&length, 4);
  if (length < 0 || length > kMaxCurveNameBytes) throw ECommandRecordError("curve file name length out of range");
  RequireStreamBytes(stream, length, "curve file name");
  stream.SetPosition(start);
  const std::string curveName = stream.ReadString();
  RequireStreamBytes(stream, 4, "Interpolation");
  const int32_t interpolation = stream.ReadInteger();
  // Must come before the values: without slots SetValue would drop them silently.
  EnsureValueSlots();
  const int32_t count = GetValueCount();
  // Each value takes 10 bytes, so three need 30; the product is formed in 64 bits so that it
  // cannot overflow. The record does not hold the count, which comes from the class: a changed
  // GetValueCount no longer fits records already written.
  RequireStreamBytes(stream, int64_t(count) * 10, "values");
  for (int32_t i = 0; i < count; ++i) SetValue(i, float(stream.ReadExtended()));
  SetInterpolation(interpolation);
  SetCurveFile(curveName);
  if (!curveFileName_.empty())
    if (TCurveFileLookup lookup = gCurveLookup.load()) {
      // An empty answer keeps the curve just opened; any other name replaces it.
      const std::string found = lookup(curveFileName_);
      if (!found.empty()) SetCurveFile(found);
    }
}

void TCustomSubTrackFadeValuesCommand::WriteBinary(TKELFileStream& stream) {
  TCustomSubTrackCommand::WriteBinary(stream);
  stream.WriteString(curveFileName_);
  stream.WriteInteger(Interpolation());
  const int32_t count = GetValueCount();
  // Integer slots are written the same way, as the float with their bit pattern; SetValue turns it
  // back into the bits when reading.
  for (int32_t i = 0; i < count; ++i) stream.WriteExtended(GetValue(i));
}

void TCustomSubTrackFadeValuesCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomSubTrackCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteString(section, "Curve", curveFileName_);
  sectionFile.WriteInt64(section, "Interpolation", Interpolation());
  const int32_t count = GetValueCount();
  for (int32_t i = 0; i < count; ++i) sectionFile.WriteFloat(section, GetValueKey(i), GetValue(i));
}

void TCustomSubTrackFadeValuesCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomSubTrackCommand::LoadFromSection(sectionFile, section);
  // A missing key gives an empty name, which removes a curve set before.
  SetCurveFile(sectionFile.ReadString(section, "Curve", ""));
  // A 32-bit flag: any non-zero text means on.
  SetInterpolation(sectionFile.ReadInt64(section, "Interpolation", 0) != 0 ? 1 : 0);
  EnsureValueSlots();
  const int32_t count = GetValueCount();
  // Values are found by key and a missing one takes its default, so unlike the binary record this
  // form copes with a changed number of values.
  for (int32_t i = 0; i < count; ++i)
    SetValue(i, float(sectionFile.ReadFloat(section, GetValueKey(i), GetDefaultValue(i))));
}

void TCustomSubTrackFadeValuesCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TCustomSubTrackCommand::AssignFrom(source, withDuration);
  auto* other = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(source);
  // From a command of another kind only the base class's part is copied. Assigning a command to
  // itself stops here as well.
  if (!other || other == this) return;
  SetCurveFile(other->CurveFileName());
  SetInterpolation(other->Interpolation());
  // Values are copied only between commands of exactly the same class, since the same index can
  // mean something else in another one.
  if (&other->Descriptor() == &Descriptor())
    for (int32_t i = 0; i < GetValueCount(); ++i) SetValue(i, other->GetValue(i));
}

bool TCustomSubTrackFadeValuesCommand::AddUsedFiles(std::vector<std::string>& fileNames) {
  if (!curveFileName_.empty()) fileNames.push_back(curveFileName_);
  return true;
}

// ---------------------------------------------------------------------------------------

void RegisterSubTrackClasses(const std::vector<const TCustomSubTrackCommand::TClass*>& subTrackTable,
                             std::vector<const TCustomSubTrackCommand::TClass*>& classList) {
  for (size_t i = 0; i < subTrackTable.size(); ++i) {
    const TCustomSubTrackCommand::TClass* commandClass = subTrackTable[i];
    if (!commandClass) continue;
    // The index is the position in the table, and empty entries keep theirs: a table of A, null, B
    // gives A index 0 and B index 2, while classList receives just A and B.
    if (int32_t* index = commandClass->GetSubTrackIndexVar()) *index = int32_t(i);
    classList.push_back(commandClass);
  }
}

// ---------------------------------------------------------------------------------------
// The timeline's part

namespace {
std::atomic<const TCustomSubTrackFadeValuesCommand::TEditorHooks*> gEditorHooks{nullptr};
}  // namespace

// Only the pointer is kept, so the table must stay alive while it is installed. Null takes the
// hooks out again.
void TCustomSubTrackFadeValuesCommand::SetEditorHooks(const TEditorHooks* hooks) { gEditorHooks.store(hooks); }

const TCustomSubTrackFadeValuesCommand::TEditorHooks* TCustomSubTrackFadeValuesCommand::EditorHooks() {
  return gEditorHooks.load();
}

void TCustomSubTrackFadeValuesCommand::ChangeValueByMouse(float& value, int64_t steps, int32_t index) {
  // The pointer is loaded once into a local, so the table tested is the table called even if
  // another thread changes the hooks in between. Without a hook the value stays as it is.
  const TEditorHooks* hooks = EditorHooks();
  if (hooks && hooks->ChangeValueByMouse) value = hooks->ChangeValueByMouse(*this, value, steps, index);
}

void TCustomSubTrackFadeValuesCommand::Draw(TBaseCustomSpurControl& control, int32_t pass, TTrackCanvas& canvas) {
  // There is no fallback to the base class here: without a hook nothing is drawn.
  const TEditorHooks* hooks = EditorHooks();
  if (hooks && hooks->Draw) hooks->Draw(*this, control, pass, canvas);
}

bool TCustomSubTrackFadeValuesCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  // The fallback names the base class explicitly; a plain virtual call would come back to this
  // method without end.
  const TEditorHooks* hooks = EditorHooks();
  return hooks && hooks->HitTest ? hooks->HitTest(*this, control, point, rect)
                                 : TCustomSubTrackCommand::HitTest(control, point, rect);
}

bool TCustomSubTrackFadeValuesCommand::HitTestY(TBaseCustomSpurControl& control, int32_t top, int32_t bottom) {
  const TEditorHooks* hooks = EditorHooks();
  return hooks && hooks->HitTestY ? hooks->HitTestY(*this, control, top, bottom)
                                  : TCustomSubTrackCommand::HitTestY(control, top, bottom);
}

int32_t TCustomSubTrackFadeValuesCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  const TEditorHooks* hooks = EditorHooks();
  return hooks && hooks->HandleMouseDown ? hooks->HandleMouseDown(*this, control, phase)
                                         : TCustomSubTrackCommand::HandleMouseDown(control, phase);
}

int32_t TCustomSubTrackFadeValuesCommand::HandleMouseDrag(TBaseCustomSpurControl& control) {
  const TEditorHooks* hooks = EditorHooks();
  return hooks && hooks->HandleMouseDrag ? hooks->HandleMouseDrag(*this, control)
                                         : TCustomSubTrackCommand::HandleMouseDrag(control);
}

std::string TCustomSubTrackFadeValuesCommand::GetHintText(int32_t dragMode, int32_t parts) {
  // A hook supplies the whole text: the base class's line about stretching appears only if the
  // hook adds it.
  const TEditorHooks* hooks = EditorHooks();
  return hooks && hooks->GetHintText ? hooks->GetHintText(*this, dragMode, parts)
                                     : TCustomSubTrackCommand::GetHintText(dragMode, parts);
}
