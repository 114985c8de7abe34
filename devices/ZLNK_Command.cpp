#include "devices/ZLNK_Command.h"

#include <algorithm>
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

constinit TReplaceableTrackClass<TZLNKSpurControlClass> gTrackClass;
constexpr int32_t kMaxCurveNameBytes = 65536;

// Drag modes of the fade's own handles on the track.
constexpr int32_t kDragDurationAndBrightness = 17;
constexpr int32_t kDragBrightness = 18;

bool IsLampCommand(const TCustomCommand* command) {
  return command && command->Descriptor().InheritsFrom(&TZLNKLampCommand::ClassDescriptor());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Track class and device

TZLNKSpurControlClass::TZLNKSpurControlClass()
    : TTrackClassDescriptor("TZLNKSpurControl", &CustomSpurControlClass(), nullptr) {}

const TTrackClassDescriptor& ZLNKSpurControlClass() { return gTrackClass.Get(); }

void SetZLNKSpurControlClass(const TTrackClassDescriptor* trackClass) { gTrackClass.Install(trackClass); }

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
  static const TClass descriptor("TZLNKCommand", &TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor(),
                                 nullptr);
  return descriptor;
}

TCustom_Device* TZLNKCommand::GetDevice() { return ZLNKDeviceOfAddress(Address()); }

int64_t TZLNKCommand::GetDurationLimit() {
  const TCustomCommand* next = GetNeighbour(1);
  return next ? next->GetStartTime() - GetStartTime() : MaxShowTime;
}

bool TZLNKCommand::IsAddressAllowed(int32_t address) {
  if (!TCustomCommand::IsAddressAllowed(address)) return false;
  const TZLNKDevice* device = ZLNKDeviceOfAddress(address);
  if (!device) return true;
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
    case zdcRelay: return is({"TZLNKRelaisCommand"});
    default: return true;
  }
}

// ---------------------------------------------------------------------------------------
// Fade

TZLNKLampCommand::TClass::TClass()
    : TZLNKCommand::TClass("TZLNKLampCommand", &TZLNKCommand::ClassDescriptor(), &CreateCommandOf<TZLNKLampCommand>) {}

const TZLNKLampCommand::TClass& TZLNKLampCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TZLNKLampCommand::TZLNKLampCommand(TCommandListmanager* store) : TZLNKCommand(store) {}

TZLNKLampCommand::~TZLNKLampCommand() {
  if (TCurve* old = curve_.exchange(nullptr)) old->ReleaseUser(this);
}

void TZLNKLampCommand::SetDestBrightness(int32_t value) {
  value = std::clamp(value, 0, 100);
  if (value != destBrightness_) destBrightness_ = value;
}

void TZLNKLampCommand::SetCurveFile(const std::string& fileName) {
  // The output threads read the curve inside the store's shared access.
  SetCommandCurveFile(this, curve_, curveName_, fileName);
}

float TZLNKLampCommand::BrightnessAt(int32_t startValue, int64_t time) {
  const int64_t start = StartTime();
  const int64_t duration = Duration();
  if (time < start) return float(startValue);
  if (time >= start + duration) return float(destBrightness_);
  float f = float(time - start) / float(duration);
  if (const TCurve* curve = CurveFile()) f = float(curve->GetSampleAt(f));
  return float(startValue) + float(destBrightness_ - startValue) * f;
}

float TZLNKLampCommand::BrightnessAtFromPrevious(int64_t time) {
  const auto* previous = dynamic_cast<const TZLNKLampCommand*>(GetNeighbour(-1));
  return BrightnessAt(previous ? previous->DestBrightness() : 0, time);
}

int32_t TZLNKLampCommand::CompareSameTime(const TCustomCommand& other) const {
  const auto* lamp = dynamic_cast<const TZLNKLampCommand*>(&other);
  if (!lamp) return 0;
  return destBrightness_ < lamp->destBrightness_ ? -1 : (destBrightness_ > lamp->destBrightness_ ? 1 : 0);
}

void TZLNKLampCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TZLNKCommand::AssignFrom(source, withDuration);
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
  end = next ? std::max(end, next->GetStartTime() + next->Duration()) : MaxShowTime;
  store->NotifyCommandArea(GetListClass(), Address(), GetStartTime(), end);
}

bool TZLNKLampCommand::AddUsedFiles(std::vector<std::string>& fileNames) {
  bool added = TZLNKCommand::AddUsedFiles(fileNames);
  if (!curveName_.empty()) {
    fileNames.push_back(curveName_);
    added = true;
  }
  return added;
}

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
    text += "\r\nFade-curve: " + curveName_ + "  ";
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// Records

void TZLNKLampCommand::WriteBinary(TKELFileStream& stream) {
  TZLNKCommand::WriteBinary(stream);
  stream.WriteInteger(destBrightness_);
  stream.WriteString(curveName_);
}

void TZLNKLampCommand::ReadBinary(TKELFileStream& stream) {
  TZLNKCommand::ReadBinary(stream);
  RequireStreamBytes(stream, 8, "fade brightness and curve");
  const int32_t brightness = stream.ReadInteger();
  const int32_t start = stream.GetPosition();
  int32_t length = 0;
  stream.ReadBuffer(&length, 4);
  if (length < 0 || length > kMaxCurveNameBytes) throw ECommandRecordError("curve file name length out of range");
  RequireStreamBytes(stream, length, "curve file name");
  stream.SetPosition(start);
  const std::string curveName = stream.ReadString();
  SetDestBrightness(brightness);
  SetCurveFile(curveName);
  if (!curveName_.empty())
    if (TCurveFileLookup lookup = NetworkClientCurveLookup()) {
      const std::string found = lookup(curveName_);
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
  SetDestBrightness(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "DestBrightness", 0), 0, 100)));
  SetCurveFile(sectionFile.ReadString(section, "Curve", ""));
}
