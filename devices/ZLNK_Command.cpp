/*
 * Implements the commands of the Z-LNK tracks: fade, flash, slide transport, shutter, standby,
 * relays, serial data and infrared. Each class has one static descriptor, which carries its name,
 * base and factory, and most add their own fields to a binary record and to a keyed section. The
 * binary reader must take the fields in exactly the order the writer put them. Times count in 100
 * ns units, and setters bring values into range. Transport and relay commands also raise a flag on
 * their device whenever a change may outdate the states it derived from them.
 */
#include "devices/ZLNK_Command.h"

#include <atomic>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/Curve.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SubTrackCommands.h"

namespace {

// Constant-initialised, so start-up code of another unit cannot meet it before it is set up.
constinit TReplaceableTrackClass<TZLNKSpurControlClass> gZLNKTrackClass;
// Upper limit for a length prefix read from a record, checked before a string of that length is
// read.
constexpr int32_t kMaxCurveNameBytes = 65536;

// Drag modes of the fade's own handles on the track.
constexpr int32_t kDragDurationAndBrightness = 17;
constexpr int32_t kDragBrightness = 18;

// Null gives false. A flash passes as well, because its descriptor names the fade's as base.
bool IsLampCommand(const TCustomCommand* command) {
  return command && command->Descriptor().InheritsFrom(&TZLNKLampCommand::ClassDescriptor());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Track class and device

TZLNKSpurControlClass::TZLNKSpurControlClass()
    : TTrackClassDescriptor("TZLNKSpurControl", &CustomSpurControlClass(), nullptr) {}

const TTrackClassDescriptor& ZLNKSpurControlClass() { return gZLNKTrackClass.Get(); }

void SetZLNKSpurControlClass(const TTrackClassDescriptor* trackClass) { gZLNKTrackClass.Install(trackClass); }

namespace {
std::atomic<TZLNKCommand::TPopupHook> gZLNKPopupHook{nullptr};
}  // namespace

void TZLNKCommand::SetPopupHook(TPopupHook hook) { gZLNKPopupHook.store(hook); }

void TZLNKCommand::PopupAtCursor() {
  // The hook is loaded once into a local, so clearing it on another thread between test and call
  // cannot lead to a null call.
  if (const TPopupHook hook = gZLNKPopupHook.load()) hook(*this);
}

// Null without an engine or when its manager is not a TZLnkManager, so callers have to test the
// result. The address is handed on unchecked.
TZLNKDevice* ZLNKDeviceOfAddress(int32_t address) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  auto* manager = engine ? dynamic_cast<TZLnkManager*>(engine->ZLnkManager()) : nullptr;
  return manager ? &manager->GetDevice(address) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Base

TZLNKCommand::TClass::TClass(std::string name, const TCommandClassDescriptor* base, TFactory factory)
    : TCustomMoveDauerAndStartZeitWithOthersCommand::TClass(std::move(name), base, factory) {}

const TZLNKCommand::TClass& TZLNKCommand::ClassDescriptor() {
  // Built on the first call. Asking for the base descriptor in the argument builds that one first.
  // The null factory means no command of this class itself can be made from it.
  static const TClass descriptor("TZLNKCommand", &TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor(),
                                 nullptr);
  return descriptor;
}

TCustom_Device* TZLNKCommand::GetDevice() { return ZLNKDeviceOfAddress(Address()); }

// The gap to the next command: with a start at 2 s and the next command at 5 s, 3 s remain. The
// last command may run up to MaxShowTime.
int64_t TZLNKCommand::GetDurationLimit() {
  const TCustomCommand* next = GetNeighbour(1);
  return next ? next->GetStartTime() - GetStartTime() : MaxShowTime;
}

// The base rule comes first; then the class of the device at that address decides. Without a
// device every command the base accepts is allowed, so a show can be edited without the manager.
bool TZLNKCommand::IsAddressAllowed(int32_t address) {
  if (!TCustomCommand::IsAddressAllowed(address)) return false;
  const TZLNKDevice* device = ZLNKDeviceOfAddress(address);
  if (!device) return true;
  // Matched by exact class name, not by inheritance. A class derived from the fade is therefore
  // refused on a projector or analog device until its own name is listed, as the flash is.
  const std::string& name = Descriptor().ClassName();
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (name == n) return true;
    return false;
  };
  switch (device->Settings().DeviceClass) {
    case zdcProjector:
      return is({"TZLNKLampCommand", "TZLNKFlashCommand", "TZLNKTransportCommand", "TZLNKStandbyCommand",
                 "TZLNKShutterCommand"});
    case zdcAnalog: return is({"TZLNKLampCommand", "TZLNKFlashCommand"});
    // A relay device takes relay commands alone, and the projector and analog lists do not hold
    // them. Serial and infrared commands get through only by the default case.
    case zdcRelay: return is({"TZLNKRelaisCommand"});
    default: return true;
  }
}

// ---------------------------------------------------------------------------------------
// Fade

TZLNKLampCommand::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKLampCommand", &TZLNKCommand::ClassDescriptor(), &CreateCommandOf<TZLNKLampCommand>) {}

TZLNKLampCommand::TClass::TClass(std::string name, const TCommandClassDescriptor* base, TFactory factory)
    : TZLNKCommand::TClass(std::move(name), base, factory) {}

const TZLNKLampCommand::TClass& TZLNKLampCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TZLNKLampCommand::TZLNKLampCommand(TCommandListmanager* store) : TZLNKCommand(store) {}

TZLNKLampCommand::~TZLNKLampCommand() {
  // The pointer is cleared before the use is given back, so this member never shows a curve that
  // has already been released.
  if (TCurve* old = curve_.exchange(nullptr)) old->ReleaseUser(this);
}

void TZLNKLampCommand::SetDestBrightness(int32_t value) {
  // Limited before the comparison, so 150 is stored as 100 and changes nothing when 100 is already
  // set.
  value = std::clamp(value, 0, 100);
  if (value != destBrightness_) destBrightness_ = value;
}

void TZLNKLampCommand::SetCurveFile(const std::string& fileName) {
  // The output threads read the curve inside the store's shared access.
  SetCommandCurveFile(this, curve_, curveName_, fileName);
}

// Linear from startValue to the destination, with the curve, if there is one, bending the
// progress. From 20 to 80 a quarter of the way through without a curve: 20 + 60 * 0.25 = 35.
float TZLNKLampCommand::BrightnessAt(int32_t startValue, int64_t time) {
  const int64_t start = StartTime();
  const int64_t duration = Duration();
  if (time < start) return float(startValue);
  // Also catches a duration of 0, where every time from the start on lands here, so the division
  // below never has a zero divisor.
  if (time >= start + duration) return float(destBrightness_);
  float f = float(time - start) / float(duration);
  if (const TCurve* curve = CurveFile()) f = float(curve->GetSampleAt(f));
  return float(startValue) + float(destBrightness_ - startValue) * f;
}

float TZLNKLampCommand::BrightnessAtFromPrevious(int64_t time) {
  // A flash counts as a previous fade too. With no neighbour, or one of another kind, the fade
  // starts from 0.
  const auto* previous = dynamic_cast<const TZLNKLampCommand*>(GetNeighbour(-1));
  return BrightnessAt(previous ? previous->DestBrightness() : 0, time);
}

// Orders fades with the same start by destination, the darker one first. 0 against any other kind
// leaves that order open.
int32_t TZLNKLampCommand::CompareSameTime(const TCustomCommand& other) const {
  const auto* lamp = dynamic_cast<const TZLNKLampCommand*>(&other);
  if (!lamp) return 0;
  return destBrightness_ < lamp->destBrightness_ ? -1 : (destBrightness_ > lamp->destBrightness_ ? 1 : 0);
}

void TZLNKLampCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TZLNKCommand::AssignFrom(source, withDuration);
  // The descriptor test rejects null and foreign kinds, which is what makes the static_cast valid.
  if (IsLampCommand(source)) SetCurveFile(static_cast<TZLNKLampCommand*>(source)->Curve());
}

void TZLNKLampCommand::InvalidateArea() {
  TCommandListmanager* store = Store();
  if (IsDeleted() || !store || !store->UpdatesEnabled()) return;
  TCommandStoreAccess access(store, false);
  if (!access) return;
  // The next fade starts from this one's level, so its area changes too.
  const TCustomCommand* next = GetNeighbour(1);
  int64_t end = StartTime() + Duration();
  // A fade from 10 to 15 s followed by one from 20 to 25 s repaints 10 to 25 s. Without a
  // successor the level holds to the end of the show, so the area does too.
  end = next ? std::max(end, next->GetStartTime() + next->Duration()) : MaxShowTime;
  store->NotifyCommandArea(GetListClass(), Address(), GetStartTime(), end);
}

// True when the base or this class added a name. Names already in the list are not filtered out.
bool TZLNKLampCommand::AddUsedFiles(std::vector<std::string>& fileNames) {
  bool added = TZLNKCommand::AddUsedFiles(fileNames);
  if (!curveName_.empty()) {
    fileNames.push_back(curveName_);
    added = true;
  }
  return added;
}

// Bit 1 of parts asks for the text shown while dragging, bit 2 for the full description. Drag mode
// 0 gives an empty text whatever the bits say.
std::string TZLNKLampCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == 0) return {};
  std::string text;
  char line[256];
  if (parts & 1) {
    text += TZLNKCommand::GetHintText(dragMode, 1);
    if (dragMode == kDragDurationAndBrightness) {
      std::snprintf(line, sizeof line, "Duration and Brightness: %s, %d%%\r\n",
                    TGlobalMediaManager::TimeToStr(Duration()).c_str(), destBrightness_);
      text += line;
    } else if (dragMode == kDragBrightness) {
      std::snprintf(line, sizeof line, "Brightness: %d%%\r\n", destBrightness_);
      text += line;
    }
  }
  if (parts & 2) {
    text += TZLNKCommand::GetHintText(dragMode, 2);
    std::snprintf(line, sizeof line, "\r\nBrightness: %d%%  ", destBrightness_);
    text += line;
    // Appended as a string instead of through the line buffer, so a long file name is not cut at
    // 256 characters.
    text += "\r\nFade-curve: " + curveName_ + "  ";
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// Records

void TZLNKLampCommand::WriteBinary(TKELFileStream& stream) {
  // The base part goes first, then brightness, then curve name; ReadBinary depends on this order.
  TZLNKCommand::WriteBinary(stream);
  stream.WriteInteger(destBrightness_);
  stream.WriteString(curveName_);
}

void TZLNKLampCommand::ReadBinary(TKELFileStream& stream) {
  TZLNKCommand::ReadBinary(stream);
  // Four bytes of brightness and the four-byte length prefix of the curve name.
  RequireStreamBytes(stream, 8, "fade brightness and curve");
  const int32_t brightness = stream.ReadInteger();
  const int32_t start = stream.GetPosition();
  int32_t length = 0;
  // The length is read ahead and checked against the limit and the bytes left; then the position
  // goes back so that ReadString reads the prefix itself. A damaged length thus throws here and
  // never reaches ReadString.
  stream.ReadBuffer(&length, 4);
  if (length < 0 || length > kMaxCurveNameBytes) throw ECommandRecordError("curve file name length out of range");
  RequireStreamBytes(stream, length, "curve file name");
  stream.SetPosition(start);
  const std::string curveName = stream.ReadString();
  // Set only after all reads have succeeded: a broken record throws with brightness and curve as
  // they were, though the base part has already been read.
  SetDestBrightness(brightness);
  SetCurveFile(curveName);
  if (!curveName_.empty())
    if (TCurveFileLookup lookup = NetworkClientCurveLookup()) {
      const std::string found = lookup(curveName_);
      // A lookup without a result keeps the name from the record.
      if (!found.empty()) SetCurveFile(found);
    }
}

void TZLNKLampCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteInt64(section, "DestBrightness", destBrightness_);
  sectionFile.WriteString(section, "Curve", curveName_);
}

void TZLNKLampCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKCommand::LoadFromSection(sectionFile, section);
  // Limited in 64 bits before narrowing: 4294967346 becomes 100, where a plain cast would turn it
  // into a believable 50.
  SetDestBrightness(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "DestBrightness", 0), 0, 100)));
  SetCurveFile(sectionFile.ReadString(section, "Curve", ""));
}

// ---------------------------------------------------------------------------------------
// Shared helpers of the other classes

namespace {

constexpr int32_t kDragSlide = 19;
constexpr int32_t kDragPeriod = 20;
constexpr int32_t kDragFadeIn = 21;
constexpr int32_t kDragFadeOut = 22;
constexpr int32_t kMaxRS232Bytes = 65536;

// Rounded to whole hundredths, so 4.53 counts as old even if its binary value lies slightly above,
// while 4.54 does not.
bool IsOldSampleVersion(const TSectionItemDatei& file) { return std::llround(double(file.Version) * 100) <= 453; }

int32_t ClampInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Same look-ahead as in the fade's ReadBinary, but it also makes sure of the four prefix bytes,
// which no earlier check has covered here.
std::string ReadCurveName(TKELFileStream& stream) {
  const int32_t start = stream.GetPosition();
  int32_t length = 0;
  RequireStreamBytes(stream, 4, "curve file name");
  stream.ReadBuffer(&length, 4);
  if (length < 0 || length > kMaxCurveNameBytes) throw ECommandRecordError("curve file name length out of range");
  RequireStreamBytes(stream, length, "curve file name");
  stream.SetPosition(start);
  return stream.ReadString();
}

// The curve name a connected client finds through its search folders, or the name read.
std::string ClientCurveName(const std::string& name) {
  if (name.empty()) return name;
  if (TCurveFileLookup lookup = NetworkClientCurveLookup()) {
    const std::string found = lookup(name);
    if (!found.empty()) return found;
  }
  return name;
}

// Repaints from the previous command's start to the next one's: the states a point
// command leaves reach up to the next command.
void InvalidateBetweenNeighbours(TCustomCommand& command) {
  TCommandListmanager* store = command.Store();
  if (command.IsDeleted() || !store || !store->UpdatesEnabled()) return;
  TCommandStoreAccess access(store, false);
  if (!access) return;
  const TCustomCommand* previous = command.GetNeighbour(-1);
  const TCustomCommand* next = command.GetNeighbour(1);
  // With neighbours at 10 and 30 s the area is 10 to 30 s. A missing neighbour widens it to the
  // start or the end of the show.
  store->NotifyCommandArea(command.GetListClass(), command.Address(), previous ? previous->GetStartTime() : 0,
                           next ? next->GetStartTime() : MaxShowTime);
}

std::string TimeText(int64_t time) { return TGlobalMediaManager::TimeToStr(time); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Flash

TZLNKFlashCommand::TClass::TClass()
    : TZLNKLampCommand::TClass("TZLNKFlashCommand", &TZLNKLampCommand::ClassDescriptor(),
                               &CreateCommandOf<TZLNKFlashCommand>) {}

// StoreScalerData and ApplyScaler look for exactly this type with a dynamic_cast; with another
// record they would leave the flash times alone.
std::unique_ptr<TCommandScalerData> TZLNKFlashCommand::TClass::CreateScalerData() const {
  return std::make_unique<TZLNKFlashCommandScalerData>();
}

const TZLNKFlashCommand::TClass& TZLNKFlashCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TZLNKFlashCommand::TZLNKFlashCommand(TCommandListmanager* store) : TZLNKLampCommand(store) {
  // Not in a list yet: the times are set as a record would set them.
  SetTimesAsRead(0, 0, 5000000, 5000000);
  // 0.1 s for each edge of a 0.5 s command. Requested and effective values are set together
  // because UpdateEffectiveTimes is not called here.
  fadeIn_ = effectiveFadeIn_ = 1000000;
  fadeOut_ = effectiveFadeOut_ = 1000000;
  effectivePeriod_ = 1000000;  // twice the resolution at least
}

TZLNKFlashCommand::~TZLNKFlashCommand() {
  if (TCurve* old = upCurve_.exchange(nullptr)) old->ReleaseUser(this);
  if (TCurve* old = downCurve_.exchange(nullptr)) old->ReleaseUser(this);
}

// The flash keeps each time twice: as requested and as effective, meaning what fits the current
// duration. The effective one is set here as well because UpdateEffectiveTimes leaves it alone
// while the store's updates are off.
void TZLNKFlashCommand::SetPeriod(int64_t value) {
  if (value == period_) return;
  period_ = effectivePeriod_ = SnapToResolution(ClampShowTime(value));
  UpdateEffectiveTimes();
}

void TZLNKFlashCommand::SetFadeIn(int64_t value) {
  if (value == fadeIn_) return;
  // Kept between 0 and the duration, so the duration has to be set before the edges: on a 0.5 s
  // command a request of 0.7 s is stored as 0.5 s.
  fadeIn_ = value > Duration() ? Duration() : (value < 0 ? 0 : SnapToResolution(value));
  effectiveFadeIn_ = fadeIn_;
  UpdateEffectiveTimes();
}

void TZLNKFlashCommand::SetFadeOut(int64_t value) {
  if (value == fadeOut_) return;
  // Limited by the whole duration only; what the fade-in takes away is subtracted in
  // UpdateEffectiveTimes.
  fadeOut_ = value > Duration() ? Duration() : (value < 0 ? 0 : SnapToResolution(value));
  effectiveFadeOut_ = fadeOut_;
  UpdateEffectiveTimes();
}

void TZLNKFlashCommand::SetUpCurveFile(const std::string& fileName) {
  SetCommandCurveFile(this, upCurve_, upCurveName_, fileName);
}

void TZLNKFlashCommand::SetDownCurveFile(const std::string& fileName) {
  SetCommandCurveFile(this, downCurve_, downCurveName_, fileName);
}

// Derives the effective times from the requested ones without changing those, so a command that is
// shortened and then lengthened gets its longer edges back. While the store's updates are off
// nothing is derived.
bool TZLNKFlashCommand::UpdateEffectiveTimes() {
  TCommandListmanager* store = Store();
  if (store && !store->UpdatesEnabled()) return true;
  const int64_t r2 = 2 * GetTimeResolution();
  const int64_t d = Duration();
  // A period longer than the command shrinks to the duration. Otherwise it is at least two
  // resolution steps, one for the rising and one for the falling half.
  effectivePeriod_ = d < period_ ? d : (period_ < r2 ? r2 : period_);
  effectiveFadeIn_ = d < fadeIn_ ? d : fadeIn_;
  // The fade-in has priority: with a duration of 5 s, a fade-in of 3 s and a fade-out of 4 s, the
  // fade-out keeps 2 s. The two therefore never overlap.
  effectiveFadeOut_ = d - effectiveFadeIn_ < fadeOut_ ? d - effectiveFadeIn_ : fadeOut_;
  return true;
}

// A swing s runs from 0 up to 1 and back once per period and is laid over the way from startValue
// to the destination. With a period of 0.1 s, 0.225 s after the start is phase 0.25, so s is 0.5;
// from 0 to 80 the middle part then gives 40.
float TZLNKFlashCommand::BrightnessAt(int32_t startValue, int64_t time) {
  const int64_t start = StartTime();
  const int64_t d = Duration();
  if (time < start) return float(startValue);
  if (time >= start + d) return float(DestBrightness());
  const float e = float(time - start);
  // The lower limit keeps a period of 0 from becoming a divisor.
  const float period = float(std::max<int64_t>(effectivePeriod_, 2));
  const float cycles = e / period;
  const float phase = cycles - std::floor(cycles);
  float s;
  if (phase > 0.5f) {
    const float g = (phase - 0.5f) * 2.0f;
    const TCurve* down = downCurve_.load(std::memory_order_acquire);
    // The falling half reads its curve forwards and turns the result over: phase 0.75 gives g =
    // 0.5 and, without a curve, s = 0.5.
    s = 1.0f - (down ? float(down->GetSampleAt(g)) : g);
  } else {
    const float g = phase * 2.0f;
    const TCurve* up = upCurve_.load(std::memory_order_acquire);
    s = up ? float(up->GetSampleAt(g)) : g;
  }
  const float diff = float(DestBrightness() - startValue);
  const TCurve* fade = CurveFile();
  // The fade-in scales the height of the swing, not its base. With a fade-in of 0 the condition
  // cannot hold, as e is never negative, so there is no division by zero.
  if (e < float(effectiveFadeIn_)) {
    float w = e / float(effectiveFadeIn_);
    if (fade) w = float(fade->GetSampleAt(w));
    return float(startValue) + s * w * diff;
  }
  // Less-or-equal, so that with a fade-out of 0 every remaining time returns here and the division
  // below is not reached.
  if (e <= float(d - effectiveFadeOut_)) return float(startValue) + s * diff;
  float f = (e - float(d - effectiveFadeOut_)) / float(effectiveFadeOut_);
  if (fade) f = float(fade->GetSampleAt(f));
  // The base climbs to the destination while the swing shrinks by the same share. From 0 to 80 at
  // f = 0.5 the light swings between 40 and 80; at f = 1 it rests at 80, which joins the steady
  // value after the end.
  return float(startValue) + diff * f + diff * s * (1.0f - f);
}

float TZLNKFlashCommand::BrightnessAtFromPrevious(int64_t time) {
  // Without a fade-in the flash swings from 0 from its first period on.
  int32_t startValue = 0;
  // The effective fade-in decides, not the requested one. A predecessor that is no fade also
  // leaves the start value at 0.
  if (effectiveFadeIn_ > 0)
    if (const auto* previous = dynamic_cast<const TZLNKLampCommand*>(GetNeighbour(-1)))
      startValue = previous->DestBrightness();
  return BrightnessAt(startValue, time);
}

bool TZLNKFlashCommand::UpdateDuration() {
  const bool result = TZLNKLampCommand::UpdateDuration();
  // Must follow the base call, because the edges and the period are fitted to the duration it has
  // just settled.
  UpdateEffectiveTimes();
  return result;
}

// Copies the effective times, so the target gets what the source really plays. The base runs first
// since the setters limit the edges to this command's own duration. A source that is no flash
// passes on only its fade part.
void TZLNKFlashCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TZLNKLampCommand::AssignFrom(source, withDuration);
  auto* flash = dynamic_cast<TZLNKFlashCommand*>(source);
  if (!flash) return;
  SetUpCurveFile(flash->UpCurve());
  SetDownCurveFile(flash->DownCurve());
  SetPeriod(flash->EffectivePeriod());
  SetFadeIn(flash->EffectiveFadeIn());
  SetFadeOut(flash->EffectiveFadeOut());
}

bool TZLNKFlashCommand::AddUsedFiles(std::vector<std::string>& fileNames) {
  bool added = TZLNKLampCommand::AddUsedFiles(fileNames);
  for (const std::string* name : {&upCurveName_, &downCurveName_})
    if (!name->empty()) {
      fileNames.push_back(*name);
      added = true;
    }
  return added;
}

void TZLNKFlashCommand::StoreScalerData() {
  TZLNKLampCommand::StoreScalerData();
  if (auto* data = dynamic_cast<TZLNKFlashCommandScalerData*>(ScalerData())) {
    // Stored as positions, not lengths: a command from 10 to 15 s with edges of 1 s keeps 11 s and
    // 14 s. ApplyScaler scales these saved marks, so repeated scaling does not build on already
    // rounded results.
    data->FadeInEnd = StartTime() + effectiveFadeIn_;
    data->FadeOutStart = StartTime() + Duration() - effectiveFadeOut_;
    data->Period = effectivePeriod_;
  }
}

void TZLNKFlashCommand::ApplyScaler() {
  // The base has to go first: the edges below are measured from the start and duration it leaves
  // behind.
  TZLNKLampCommand::ApplyScaler();
  TCommandListmanager* store = Store();
  auto* data = dynamic_cast<TZLNKFlashCommandScalerData*>(ScalerData());
  if (!store || !data || !store->Scaler().Valid || store->ScaleStartOnly()) return;
  // Passes before the applying one leave the flash times alone.
  if (store->ScalerPass() < ScalerPassApply) return;
  bool outside = false;
  const bool follows = Descriptor().FollowsScaler();
  // The scaled mark is turned back into a length: a mark that lands on 22 s with the new start at
  // 20 s gives a fade-in of 2 s.
  SetFadeIn(store->ScaleTime(follows, outside, data->FadeInEnd) - StartTime());
  SetFadeOut(StartTime() + Duration() - store->ScaleTime(follows, outside, data->FadeOutStart));
  // The period has no position on the track, so it is simply multiplied: 0.1 s at a factor of 1.5
  // becomes 0.15 s.
  SetPeriod(int64_t(std::llround(double((long double)data->Period * store->Scaler().Factor))));
}

std::string TZLNKFlashCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == 0) return {};
  std::string text;
  if (parts & 1) {
    text += TZLNKLampCommand::GetHintText(dragMode, 1);
    if (dragMode == kDragPeriod) text += "Period: " + TimeText(period_) + "  \r\n";
    if (dragMode == kDragFadeIn) text += "Fade-In: " + TimeText(fadeIn_) + "  \r\n";
    if (dragMode == kDragFadeOut) text += "Fade-Out: " + TimeText(fadeOut_) + "  \r\n";
  }
  if (parts & 2) {
    text += TZLNKLampCommand::GetHintText(dragMode, 2);
    text += "\r\nPeriod: " + TimeText(period_) + "  ";
    text += "\r\nFade-In: " + TimeText(fadeIn_) + "  ";
    text += "\r\nFade-Out: " + TimeText(fadeOut_) + "  ";
    text += "\r\nFlash-up-curve: " + upCurveName_ + "  \r\nFlash-down-curve: " + downCurveName_ + "  ";
  }
  return text;
}

// The three times go as 64-bit values: undo snapshots and client transfers keep times
// beyond 214.7 s.
void TZLNKFlashCommand::WriteBinary(TKELFileStream& stream) {
  TZLNKLampCommand::WriteBinary(stream);
  // The effective times are stored, so a request that did not fit the duration comes back in its
  // shortened form.
  stream.WriteInt64(effectivePeriod_);
  stream.WriteInt64(effectiveFadeIn_);
  stream.WriteInt64(effectiveFadeOut_);
  stream.WriteString(upCurveName_);
  stream.WriteString(downCurveName_);
}

void TZLNKFlashCommand::ReadBinary(TKELFileStream& stream) {
  TZLNKLampCommand::ReadBinary(stream);
  // Three 64-bit times of eight bytes each; the curve names check their own length.
  RequireStreamBytes(stream, 24, "flash times");
  const int64_t period = stream.ReadInt64();
  const int64_t fadeIn = stream.ReadInt64();
  const int64_t fadeOut = stream.ReadInt64();
  const std::string up = ReadCurveName(stream);
  const std::string down = ReadCurveName(stream);
  // As with the fade, no setter of this class runs before the whole record is read, so a cut-off
  // record throws with the flash fields unchanged.
  SetPeriod(period);
  SetFadeIn(fadeIn);
  SetFadeOut(fadeOut);
  SetUpCurveFile(up);
  SetDownCurveFile(down);
  // The name from the record is set first and then replaced by the one the client lookup finds, if
  // it finds any.
  if (!upCurveName_.empty()) SetUpCurveFile(ClientCurveName(upCurveName_));
  if (!downCurveName_.empty()) SetDownCurveFile(ClientCurveName(downCurveName_));
}

void TZLNKFlashCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKLampCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteInt64(section, "Period", effectivePeriod_);
  sectionFile.WriteInt64(section, "FadeIn", effectiveFadeIn_);
  sectionFile.WriteInt64(section, "FadeOut", effectiveFadeOut_);
  sectionFile.WriteString(section, "UpCurve", upCurveName_);
  sectionFile.WriteString(section, "DownCurve", downCurveName_);
}

void TZLNKFlashCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKLampCommand::LoadFromSection(sectionFile, section);
  int64_t period = sectionFile.ReadInt64(section, "Period", 0);
  int64_t fadeIn = sectionFile.ReadInt64(section, "FadeIn", 0);
  int64_t fadeOut = sectionFile.ReadInt64(section, "FadeOut", 0);
  if (IsOldSampleVersion(sectionFile)) {
    // Those files count the three times in samples at the mixer's rate.
    ICommandStoreHost fallback;
    // A command outside a store has no host to ask, so a default-built one converts. This comes
    // before the setters, which compare with a duration in show time.
    ICommandStoreHost& host = Store() ? Store()->Host() : fallback;
    period = host.SamplesToRefTime(period);
    fadeIn = host.SamplesToRefTime(fadeIn);
    fadeOut = host.SamplesToRefTime(fadeOut);
  }
  SetPeriod(period);
  SetFadeIn(fadeIn);
  SetFadeOut(fadeOut);
  SetUpCurveFile(sectionFile.ReadString(section, "UpCurve", ""));
  SetDownCurveFile(sectionFile.ReadString(section, "DownCurve", ""));
}

// ---------------------------------------------------------------------------------------
// Slide transport

TZLNKTransportCommand::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKTransportCommand", &TZLNKCommand::ClassDescriptor(),
                           &CreateCommandOf<TZLNKTransportCommand>) {}

const TZLNKTransportCommand::TClass& TZLNKTransportCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TZLNKTransportCommand::TZLNKTransportCommand(TCommandListmanager* store) : TZLNKCommand(store) {}

// With this command gone, the states the device worked out from it no longer hold.
TZLNKTransportCommand::~TZLNKTransportCommand() { FlagDevice(Address()); }

// Does nothing for a negative address or where no device can be reached, so setters and the
// destructor can call it without checks of their own.
void TZLNKTransportCommand::FlagDevice(int32_t address) {
  if (address < 0) return;
  if (TZLNKDevice* device = ZLNKDeviceOfAddress(address)) device->TransportStatesChanged = true;
}

namespace {
int32_t ClampSlideNr(int64_t value) {
  // NewTray is a marker, not a slide number, and passes before the limits can change it.
  if (value == TZLNKTransportCommand::NewTray) return int32_t(value);
  return int32_t(std::clamp<int64_t>(value, 0, TZLNKTransportCommand::MaxSlideNr));
}
int32_t ClampSlideSteps(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, -TZLNKTransportCommand::MaxSlideSteps, TZLNKTransportCommand::MaxSlideSteps));
}
}  // namespace

// Moves the step count by the same difference as the slide number, so both go on describing the
// same movement.
void TZLNKTransportCommand::SetSlideNr(int32_t value) {
  if (value == slideNr_) return;
  value = ClampSlideNr(value);
  const TZLNKDevice* device = ZLNKDeviceOfAddress(Address());
  // The step count wraps at the tray size plus 2. With a tray of 80, going from slide 10 to 75
  // with 30 steps gives (30 + 65) % 82 = 13. Without a device the default tray size is used.
  const int64_t modulus = int64_t(device ? device->Settings().TraySize : TZLNKDeviceSettings{}.TraySize) + 2;
  // The remainder keeps the sign of the dividend.
  slideSteps_ = int32_t((int64_t(slideSteps_) + value - slideNr_) % modulus);
  slideNr_ = value;
  FlagDevice(Address());
}

void TZLNKTransportCommand::SetSlideSteps(int32_t value) {
  if (value == slideSteps_) return;
  value = ClampSlideSteps(value);
  // The counterpart of SetSlideNr: slide 10 with 1 step becomes slide 14 when the steps are set to
  // 5. There is no wrap at the tray size here; the sum is formed in 64 bits and limited to the
  // 32-bit range.
  slideNr_ = ClampInt32(int64_t(slideNr_) + value - slideSteps_);
  slideSteps_ = value;
  FlagDevice(Address());
}

void TZLNKTransportCommand::SetDuration(int64_t duration) {
  // The device's transport time, not limited by the next command.
  if (IsDeleted() || !Store()) return;
  duration = ClampShowTime(duration);
  // Both values are compared, so a request that differs from the effective duration is still
  // brought into line.
  if (duration == Duration() && duration == RequestedDuration()) return;
  TCommandStoreAccess access(Store(), true);
  if (!access) return;
  // Writes requested and effective duration directly instead of through the base SetDuration; the
  // start times are handed back unchanged.
  SetTimesAsRead(RequestedStart(), StartTime(), duration, duration);
  SetRecalcNeeded(true);
}

bool TZLNKTransportCommand::UpdateDuration() {
  const int64_t before = Duration();
  const bool result = TZLNKCommand::UpdateDuration();
  // Flagged only on a real change, so recomputing the list does not make the device rebuild its
  // states for nothing.
  if (Duration() != before) FlagDevice(Address());
  return result;
}

void TZLNKTransportCommand::SetStartTime(int64_t time) {
  TZLNKCommand::SetStartTime(time);
  FlagDevice(Address());
}

void TZLNKTransportCommand::SetAddress(int32_t address) {
  // The old address is remembered before the base changes it: one device loses the command, the
  // other gains it, and both have to be told.
  const int32_t old = Address();
  TZLNKCommand::SetAddress(address);
  FlagDevice(old);
  FlagDevice(Address());
}

void TZLNKTransportCommand::InvalidateArea() {
  TCommandListmanager* store = Store();
  if (IsDeleted() || !store || !store->UpdatesEnabled()) return;
  TCommandStoreAccess access(store, false);
  if (!access) return;
  SetTimesAsRead(RequestedStart(), StartTime(), Duration(), Duration());
  // Only the command's own span is repainted; unlike a fade, it does not widen the area to its
  // neighbours.
  store->NotifyCommandArea(GetListClass(), Address(), StartTime(), StartTime() + Duration());
}

void TZLNKTransportCommand::MoveStartKeepEnd(int64_t delta) {
  // Dragging another kind's start edge does not stretch the selected transports.
  TCommandListmanager* store = Store();
  const TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr;
  // Without a focused command, or with one of another kind, the call has no effect.
  if (focused && focused->Descriptor().InheritsFrom(&ClassDescriptor())) TZLNKCommand::MoveStartKeepEnd(delta);
}

std::string TZLNKTransportCommand::GetCaption(bool shortForm) {
  // The new-tray marker takes precedence over the relative flag.
  const std::string kind = slideNr_ == NewTray ? "New tray" : (isRelative_ ? "Relative" : "Ablolute");
  return kind + TZLNKCommand::GetCaption(shortForm);
}

std::string TZLNKTransportCommand::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text;
  char line[96];
  if (parts & 1) {
    text += TZLNKCommand::GetHintText(dragMode, 1);
    if (dragMode == kDragSlide) {
      std::snprintf(line, sizeof line, "Slide#: %d  Steps: %d\r\n", slideNr_, slideSteps_);
      text += line;
    }
  }
  if (parts & 2) {
    text += TZLNKCommand::GetHintText(dragMode, 2);
    std::snprintf(line, sizeof line, "\r\nSlide#: %d  Steps: %d  ", slideNr_, slideSteps_);
    text += line;
  }
  return text;
}

void TZLNKTransportCommand::WriteBinary(TKELFileStream& stream) {
  TZLNKCommand::WriteBinary(stream);
  stream.WriteInteger(slideNr_);
  stream.WriteInteger(slideSteps_);
  stream.WriteByte(isRelative_ ? 1 : 0);
}

void TZLNKTransportCommand::ReadBinary(TKELFileStream& stream) {
  TZLNKCommand::ReadBinary(stream);
  // Two four-byte numbers and one flag byte.
  RequireStreamBytes(stream, 9, "slide transport");
  // Assigned directly, because each setter shifts the other number. Setting a stored slide 12 with
  // 1 step through the setters on an empty command would first give 12 and 12, then slide 1 with 1
  // step.
  slideNr_ = ClampSlideNr(stream.ReadInteger());
  slideSteps_ = ClampSlideSteps(stream.ReadInteger());
  isRelative_ = stream.ReadByte() != 0;
  FlagDevice(Address());
}

void TZLNKTransportCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteInt64(section, "SlideNr", slideNr_);
  sectionFile.WriteInt64(section, "SlideSteps", slideSteps_);
  sectionFile.WriteString(section, "IsRelative", isRelative_ ? "1" : "0");
}

void TZLNKTransportCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKCommand::LoadFromSection(sectionFile, section);
  // Kept in the setters' ranges: the recomputation rebuilds the other number.
  slideNr_ = ClampSlideNr(sectionFile.ReadInt64(section, "SlideNr", 0));
  slideSteps_ = ClampSlideSteps(sectionFile.ReadInt64(section, "SlideSteps", 1));
  // Everything but the text 0 counts as relative, and so does a missing key.
  isRelative_ = sectionFile.ReadString(section, "IsRelative", "1") != "0";
  FlagDevice(Address());
}

// ---------------------------------------------------------------------------------------
// Shutter and standby

TZLNKShutterCommand::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKShutterCommand", &TZLNKCommand::ClassDescriptor(),
                           &CreateCommandOf<TZLNKShutterCommand>) {}

// Shutter and standby bring their own name and factory; IsAddressAllowed tells them apart by that
// name and accepts both on projectors.
const TZLNKShutterCommand::TClass& TZLNKShutterCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TZLNKStandbyCommand::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKStandbyCommand", &TZLNKCommand::ClassDescriptor(),
                           &CreateCommandOf<TZLNKStandbyCommand>) {}

const TZLNKStandbyCommand::TClass& TZLNKStandbyCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

// ---------------------------------------------------------------------------------------
// Relays

TZLNKRelaisCommand::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKRelaisCommand", &TZLNKCommand::ClassDescriptor(),
                           &CreateCommandOf<TZLNKRelaisCommand>) {}

const TZLNKRelaisCommand::TClass& TZLNKRelaisCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

// As with the transport, the device must derive its states again without this command.
TZLNKRelaisCommand::~TZLNKRelaisCommand() { FlagDevice(Address()); }

void TZLNKRelaisCommand::FlagDevice(int32_t address) {
  if (address < 0) return;
  if (TZLNKDevice* device = ZLNKDeviceOfAddress(address)) device->RelayStatesChanged = true;
}

// A relay command is a point in time, so whatever duration is asked for, the base gets 0.
void TZLNKRelaisCommand::SetDuration(int64_t /*duration*/) { TZLNKCommand::SetDuration(0); }

void TZLNKRelaisCommand::SetStartTime(int64_t time) {
  TZLNKCommand::SetStartTime(time);
  FlagDevice(Address());
}

void TZLNKRelaisCommand::SetAddress(int32_t address) {
  const int32_t old = Address();
  TZLNKCommand::SetAddress(address);
  // The device left behind and the new one both need new relay states.
  FlagDevice(old);
  FlagDevice(Address());
}

void TZLNKRelaisCommand::InvalidateArea() { InvalidateBetweenNeighbours(*this); }

std::string TZLNKRelaisCommand::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text;
  if (parts & 1) text += TZLNKCommand::GetHintText(dragMode, 1);
  if (parts & 2) {
    static const char* const kNames[] = {"unchange", "open", "close"};
    std::string states;
    for (int32_t i = 0; i < 4; ++i) {
      // Actions 0 to 2 pick a name; a higher value is shown as its number, which also keeps it
      // from reading past the table. Relays are counted from 1 in the text and from 0 in the code.
      const uint8_t a = GetRelayAction(i);
      states += "\r\n " + std::to_string(i + 1) + ": " + (a < 3 ? kNames[a] : std::to_string(a)) + " ";
    }
    text += TZLNKCommand::GetHintText(dragMode, 2) + "\r\nRelays-state: " + states + "  ";
  }
  return text;
}

void TZLNKRelaisCommand::WriteBinary(TKELFileStream& stream) {
  TZLNKCommand::WriteBinary(stream);
  // Each action takes a full integer, which makes the 16 bytes that ReadBinary asks for.
  for (uint8_t a : actions_) stream.WriteInteger(a);
}

void TZLNKRelaisCommand::ReadBinary(TKELFileStream& stream) {
  // Flagged before and after the read, since the base record may bring another address and the
  // device at the old one would otherwise keep outdated states.
  FlagDevice(Address());
  TZLNKCommand::ReadBinary(stream);
  RequireStreamBytes(stream, 16, "relay actions");
  for (int32_t i = 0; i < 4; ++i) SetRelayAction(i, uint8_t(stream.ReadInteger()));
  FlagDevice(Address());
}

void TZLNKRelaisCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKCommand::SaveToSection(sectionFile, section);
  // The keys count from 0, Relais_0_Action to Relais_3_Action, unlike the hint text.
  for (int32_t i = 0; i < 4; ++i) sectionFile.WriteInt64(section, "Relais_" + std::to_string(i) + "_Action", actions_[size_t(i)]);
}

void TZLNKRelaisCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TZLNKCommand::LoadFromSection(sectionFile, section);
  // A missing key opens the relay, where a new command leaves it unchanged.
  for (int32_t i = 0; i < 4; ++i)
    SetRelayAction(i, uint8_t(std::clamp<int64_t>(
                          sectionFile.ReadInt64(section, "Relais_" + std::to_string(i) + "_Action", 1), 0, 255)));
  FlagDevice(Address());
}

// ---------------------------------------------------------------------------------------
// RS-232/MIDI

TZLNKRS232Command::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKRS232Command", &TZLNKCommand::ClassDescriptor(), &CreateCommandOf<TZLNKRS232Command>) {}

const TZLNKRS232Command::TClass& TZLNKRS232Command::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TZLNKRS232Command::TZLNKRS232Command(TCommandListmanager* store) : TZLNKCommand(store) {
  int64_t bytesPart = 0;
  // The duration always follows from the data, so a new command starts with the value that fits
  // its initial data.
  const int64_t d = GetTransferDuration(bytesPart);
  SetTimesAsRead(0, 0, d, d);
}

// For n bytes bytesPart is n + 3 resolution steps, and each byte adds another RS232Delay + 1
// steps. Four bytes with a delay of 2 give 7 + 4 * 3 = 19 steps; without data 3 steps remain.
int64_t TZLNKRS232Command::GetTransferDuration(int64_t& bytesPart) const {
  const int64_t r = GetTimeResolution();
  const auto n = int64_t(RS232Data.size());
  bytesPart = r * (n + 3);
  return bytesPart + r * n * (int64_t(RS232Delay) + 1);
}

void TZLNKRS232Command::SetData(const std::vector<uint8_t>& data, uint8_t delay) {
  RS232Data = data;
  RS232Delay = delay;
  // The 0 is ignored: SetDuration works the length out from the data. Code that changes the data
  // or the delay must make this call afterwards, or the old duration stays.
  SetDuration(0);
}

void TZLNKRS232Command::SetDuration(int64_t /*duration*/) {
  int64_t bytesPart = 0;
  TZLNKCommand::SetDuration(GetTransferDuration(bytesPart));
}

void TZLNKRS232Command::InvalidateArea() { InvalidateBetweenNeighbours(*this); }

std::string TZLNKRS232Command::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text;
  if (parts & 1) text += TZLNKCommand::GetHintText(dragMode, 1);
  if (parts & 2) {
    std::string data;
    if (!RS232Data.empty()) {
      data = " STR: ";
      // Zero bytes are left out of the text line only. The bytes 65, 0, 66 show as AB, then as 65
      // 0 66 and as 41 00 42.
      for (uint8_t b : RS232Data)
        if (b) data += char(b);
      data += "\r\n INT: ";
      for (uint8_t b : RS232Data) data += std::to_string(b) + " ";
      data += "\r\n HEX: ";
      char hex[4];
      for (uint8_t b : RS232Data) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        data += std::string(hex) + " ";
      }
      if (RS232Delay != 0) data += "\r\n Delay: " + std::to_string(RS232Delay) + "ms";
    }
    text += TZLNKCommand::GetHintText(dragMode, 2) + "\r\nRS232/MIDI-data (" + std::to_string(RS232Data.size()) +
            " bytes): \r\n" + data;
  }
  return text;
}

void TZLNKRS232Command::WriteBinary(TKELFileStream& stream) {
  // Here the data go before the base part, the other way round from the fade; ReadBinary follows
  // the same order.
  stream.WriteInteger(int32_t(RS232Data.size()));
  if (!RS232Data.empty()) stream.WriteBuffer(RS232Data.data(), int32_t(RS232Data.size()));
  stream.WriteInteger(RS232Delay);
  TZLNKCommand::WriteBinary(stream);
}

void TZLNKRS232Command::ReadBinary(TKELFileStream& stream) {
  RequireStreamBytes(stream, 4, "RS-232 data length");
  const int32_t n = stream.ReadInteger();
  // Checked before the buffer is sized, so a damaged length can neither ask for a huge block nor
  // turn negative.
  if (n < 0 || n > kMaxRS232Bytes) throw ECommandRecordError("RS-232 data length out of range");
  // The 4 covers the delay behind the data.
  RequireStreamBytes(stream, int64_t(n) + 4, "RS-232 data");
  std::vector<uint8_t> data;
  data.resize(size_t(n));
  if (n > 0) stream.ReadBuffer(data.data(), n);
  const int32_t delay = stream.ReadInteger();
  TZLNKCommand::ReadBinary(stream);
  // Taken over only once the base part has been read too, so an exception on the way leaves the
  // old data and delay in place.
  RS232Data = std::move(data);
  RS232Delay = uint8_t(delay);
  // Comes last, so the computed duration replaces whatever the base record brought.
  SetDuration(0);
}

void TZLNKRS232Command::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  sectionFile.WriteByteArray(section, "RS232Data", RS232Data);
  sectionFile.WriteInt64(section, "RS232Delay", RS232Delay);
  TZLNKCommand::SaveToSection(sectionFile, section);
}

void TZLNKRS232Command::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  std::vector<uint8_t> data;
  // A key that cannot be read gives an empty command, not the data it held before.
  if (!sectionFile.ReadByteArray(section, "RS232Data", data)) data.clear();
  RS232Data = std::move(data);
  // A missing key keeps the present delay. Limiting before the cast stores 300 as 255; the cast
  // alone would make it 44.
  RS232Delay = uint8_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "RS232Delay", RS232Delay), 0, 255));
  TZLNKCommand::LoadFromSection(sectionFile, section);
  // Data, delay and base are all loaded by now, so the duration is computed from the final values.
  SetDuration(0);
}

// ---------------------------------------------------------------------------------------
// Infrared

TZLNKIRCommand::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKIRCommand", &TZLNKCommand::ClassDescriptor(), &CreateCommandOf<TZLNKIRCommand>) {}

const TZLNKIRCommand::TClass& TZLNKIRCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

// Like a relay command a point in time, so the requested duration is dropped.
void TZLNKIRCommand::SetDuration(int64_t /*duration*/) { TZLNKCommand::SetDuration(0); }

void TZLNKIRCommand::InvalidateArea() { InvalidateBetweenNeighbours(*this); }

std::string TZLNKIRCommand::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text;
  if (parts & 1) text += TZLNKCommand::GetHintText(dragMode, 1);
  if (parts & 2) {
    text += TZLNKCommand::GetHintText(dragMode, 2) + "\r\nIR-command #" + std::to_string(IR_Command_ID);
    // The number is always shown; the description needs a reachable device that knows the command.
    if (const TZLNKDevice* device = ZLNKDeviceOfAddress(Address())) {
      const std::string description = device->GetIRCommandDescription(IR_Command_ID);
      if (!description.empty()) text += "  (" + description + ")";
    }
  }
  return text;
}

void TZLNKIRCommand::WriteBinary(TKELFileStream& stream) {
  TZLNKCommand::WriteBinary(stream);
  stream.WriteInteger(IR_Command_ID);
  stream.WriteInteger(ID_Command_nRepeat);
}

void TZLNKIRCommand::ReadBinary(TKELFileStream& stream) {
  TZLNKCommand::ReadBinary(stream);
  // Two full integers, each of which is narrowed to a byte below.
  RequireStreamBytes(stream, 8, "IR command");
  IR_Command_ID = uint8_t(stream.ReadInteger());
  ID_Command_nRepeat = uint8_t(stream.ReadInteger());
  SetDuration(0);
}

void TZLNKIRCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  sectionFile.WriteInt64(section, "IR_Command_ID", IR_Command_ID);
  sectionFile.WriteInt64(section, "ID_Command_nRepeat", ID_Command_nRepeat);
  TZLNKCommand::SaveToSection(sectionFile, section);
}

void TZLNKIRCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  // A missing key keeps the value the command already has; others are limited to 0 to 255 before
  // the cast.
  IR_Command_ID = uint8_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "IR_Command_ID", IR_Command_ID), 0, 255));
  ID_Command_nRepeat =
      uint8_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "ID_Command_nRepeat", ID_Command_nRepeat), 0, 255));
  TZLNKCommand::LoadFromSection(sectionFile, section);
  // Runs after the base has loaded its times, so a duration from the file does not survive.
  SetDuration(0);
}

// The classes that can be created; TZLNKCommand is left out because it has no factory. A new class
// must be entered here to be offered, and in IsAddressAllowed if projector, analog or relay
// devices are to accept it.
std::vector<const TCommandClassDescriptor*> ZLNKCommandClasses() {
  return {&TZLNKLampCommand::ClassDescriptor(),      &TZLNKFlashCommand::ClassDescriptor(),
          &TZLNKTransportCommand::ClassDescriptor(), &TZLNKShutterCommand::ClassDescriptor(),
          &TZLNKRelaisCommand::ClassDescriptor(),    &TZLNKStandbyCommand::ClassDescriptor(),
          &TZLNKRS232Command::ClassDescriptor(),     &TZLNKIRCommand::ClassDescriptor()};
}
