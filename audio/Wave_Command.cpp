#include "audio/Wave_Command.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/VolumeText.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/CommandScaler.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"

namespace {

constinit TReplaceableTrackClass<TWaveSpurControlClass> gTrackClass;

// The mouse actions whose hints the wave commands extend.
constexpr int32_t kDragMoveEnd = 7;
constexpr int32_t kDragPlayFrom = 10;
constexpr int32_t kDragFadeIn = 11;
constexpr int32_t kDragFadeOut = 12;
constexpr int32_t kDragVolumeL = 13;
constexpr int32_t kDragVolumeR = 14;
constexpr int32_t kDragPointLeft = 15;
constexpr int32_t kDragPointRight = 16;

int32_t ClampVolume(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, TWaveReferenceCommand::UnityVolume)); }

int32_t MixerRate() {
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->MixerSampleRate() : 44100;
}

std::string TimeText(int64_t t) { return TGlobalMediaManager::TimeToStr(t); }

std::string ReadRecordString(TKELFileStream& stream, const char* what) {
  RequireStreamBytes(stream, 4, what);
  const int32_t length = stream.ReadInteger();
  RequireStreamBytes(stream, std::max(0, length), what);
  stream.SetPosition(stream.GetPosition() - 4);
  return stream.ReadString();
}

bool IsOldSampleVersion(const TSectionItemDatei& file) { return std::llround(double(file.Version) * 100) <= 453; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Classes

TWaveSpurControlClass::TWaveSpurControlClass()
    : TTrackClassDescriptor("TWaveSpurControl", &CustomSpurControlClass(), nullptr) {}

const TTrackClassDescriptor& WaveSpurControlClass() { return gTrackClass.Get(); }

void SetWaveSpurControlClass(const TTrackClassDescriptor* trackClass) { gTrackClass.Install(trackClass); }

TWaveCommand::TClass::TClass(std::string className, const TCommandClassDescriptor* base, TFactory factory)
    : TCommandClassDescriptor(std::move(className), base, factory) {}

const TCommandClassDescriptor* TWaveCommand::TClass::GetMoveGroupClass() const { return &TWaveCommand::ClassDescriptor(); }

const TWaveCommand::TClass& TWaveCommand::ClassDescriptor() {
  static const TClass descriptor("TWaveCommand", &TCustomCommand::ClassDescriptor(), nullptr);
  return descriptor;
}

TWaveReferenceCommand::TClass::TClass()
    : TWaveCommand::TClass("TWaveReferenceCommand", &TWaveCommand::ClassDescriptor(),
                           &CreateCommandOf<TWaveReferenceCommand>) {}

std::unique_ptr<TCommandScalerData> TWaveReferenceCommand::TClass::CreateScalerData() const {
  return std::make_unique<TWaveReferenceCommandScalerData>();
}

const TWaveReferenceCommand::TClass& TWaveReferenceCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TWaveVolumeCommand::TClass::TClass()
    : TWaveCommand::TClass("TWaveVolumeCommand", &TWaveCommand::ClassDescriptor(), &CreateCommandOf<TWaveVolumeCommand>) {}

const TWaveVolumeCommand::TClass& TWaveVolumeCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

// ---------------------------------------------------------------------------------------
// Wave reference: the file

TWaveReferenceCommand::TWaveReferenceCommand(TCommandListmanager* store) : TWaveCommand(store) {}

TWaveReferenceCommand::~TWaveReferenceCommand() { AttachWaveFile(nullptr); }

void TWaveReferenceCommand::AttachWaveFile(TWaveDatei* file) {
  if (file == waveFile_) return;
  TWaveDatei* old = nullptr;
  {
    // The mixer reads the pointer under the store's shared access.
    TCommandStoreAccess access(Store(), true);
    old = waveFile_;
    waveFile_ = file;
  }
  if (file) file->AddUser(this);
  if (old) old->ReleaseUser(this);
}

void TWaveReferenceCommand::SetWaveFile(const std::string& fileName) {
  if (fileName == waveFileName_ && (waveFile_ || fileName.empty())) return;
  std::string name = fileName;
  TWaveDatei* file = nullptr;
  if (!name.empty() && GlobalWaveDateiManager) file = GlobalWaveDateiManager->OpenWaveFile(name, 0, 0, false, this);
  if (file == waveFile_) {
    if (file) file->RemoveUser(this);  // the look-up added this command once more
  } else {
    TWaveDatei* old = nullptr;
    {
      TCommandStoreAccess access(Store(), true);
      old = waveFile_;
      waveFile_ = file;
    }
    if (old) old->ReleaseUser(this);
  }
  waveFileName_ = file ? file->GetFileName() : name;
}

int32_t TWaveReferenceCommand::FileSampleRate() const {
  if (waveFile_ && waveFile_->GetSampleRate() > 0) return int32_t(waveFile_->GetSampleRate());
  return MixerRate();
}

int64_t TWaveReferenceCommand::LongestDuration() const {
  if (!waveFile_) return MaxShowTime;
  // Frames of the file at the file's own rate: a file of another rate plays resampled.
  const int64_t frames = std::max<int64_t>(0, int64_t(waveFile_->GetSampleCount()) - playFromPosition_);
  const double time = double(frames) * double(ShowTimePerSecond) / double(FileSampleRate());
  return int64_t(time);
}

// ---------------------------------------------------------------------------------------
// Wave reference: values

void TWaveReferenceCommand::SetPlayFromPosition(int64_t frame) {
  if (frame == playFromPosition_) return;
  frame = std::max<int64_t>(0, frame);
  if (waveFile_) {
    const int64_t durationFrames =
        int64_t((__int128)Duration() * FileSampleRate() / ShowTimePerSecond);
    frame = std::min<int64_t>(frame, int64_t(waveFile_->GetSampleCount()) - durationFrames);
    frame = std::max<int64_t>(0, frame);
  }
  playFromPosition_ = int32_t(std::min<int64_t>(frame, INT32_MAX));
}

void TWaveReferenceCommand::SetFadeIn(int64_t fadeIn) {
  fadeIn = std::min(fadeIn, MaxFade);
  fadeIn = std::min(fadeIn, Duration() - fadeOut_);
  fadeIn_ = std::max<int64_t>(0, fadeIn);
}

void TWaveReferenceCommand::SetFadeOut(int64_t fadeOut) {
  fadeOut = std::min(fadeOut, MaxFade);
  fadeOut = std::min(fadeOut, Duration() - fadeIn_);
  fadeOut_ = std::max<int64_t>(0, fadeOut);
}

void TWaveReferenceCommand::SetVolumeL(int32_t volume) {
  if (volume != volumeL_) volumeL_ = ClampVolume(volume);
}

void TWaveReferenceCommand::SetVolumeR(int32_t volume) {
  if (volume != volumeR_) volumeR_ = ClampVolume(volume);
}

void TWaveReferenceCommand::SetDuration(int64_t duration) {
  if (waveFile_) duration = std::min(duration, LongestDuration());
  const int64_t before = Duration();
  TWaveCommand::SetDuration(duration);
  if (Duration() != before) ReapplyFades();
}

bool TWaveReferenceCommand::UpdateDuration() {
  const int64_t before = Duration();
  const bool limited = TWaveCommand::UpdateDuration();
  if (Duration() != before) ReapplyFades();
  return limited;
}

void TWaveReferenceCommand::ReapplyFades() {
  const int64_t fadeIn = fadeIn_;
  const int64_t fadeOut = fadeOut_;
  fadeOut_ = 0;
  fadeIn_ = 0;
  SetFadeIn(fadeIn);
  SetFadeOut(fadeOut);
}

int64_t TWaveReferenceCommand::GetSnapTime(int64_t& bestDistance, int64_t time, int64_t currentBest,
                                           int64_t rangeStart, int64_t rangeEnd) {
  int64_t best = TWaveCommand::GetSnapTime(bestDistance, time, currentBest, rangeStart, rangeEnd);
  if (fadeIn_ > 0) best = PickNearerSnapTime(bestDistance, time, StartTime() + fadeIn_, best, rangeStart, rangeEnd);
  if (fadeOut_ > 0)
    best = PickNearerSnapTime(bestDistance, time, GetEndTime() - fadeOut_, best, rangeStart, rangeEnd);
  return best;
}

void TWaveReferenceCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TWaveCommand::AssignFrom(source, withDuration);
  auto* other = dynamic_cast<TWaveReferenceCommand*>(source);
  if (!other || other == this) return;
  AttachWaveFile(other->waveFile_);
  waveFileName_ = other->waveFileName_;
  playFromPosition_ = other->playFromPosition_;
  volumeL_ = other->volumeL_;
  volumeR_ = other->volumeR_;
  SetFadeIn(other->fadeIn_);
  SetFadeOut(other->fadeOut_);
}

TWaveReferenceCommand* TWaveReferenceCommand::NewLike() {
  auto* part = NewCommand<TWaveReferenceCommand>(Store());
  if (!part) return nullptr;
  part->SetAddress(Address());
  part->AttachWaveFile(waveFile_);
  part->waveFileName_ = waveFileName_;
  part->volumeL_ = volumeL_;
  part->volumeR_ = volumeR_;
  return part;
}

// ---------------------------------------------------------------------------------------
// Wave reference: scaler

void TWaveReferenceCommand::StoreScalerData() {
  TWaveCommand::StoreScalerData();
  if (auto* data = dynamic_cast<TWaveReferenceCommandScalerData*>(ScalerData())) {
    data->FadeInEnd = StartTime() + fadeIn_;
    data->FadeOutStart = StartTime() + Duration() - fadeOut_;
  }
}

void TWaveReferenceCommand::ApplyScaler() {
  TWaveCommand::ApplyScaler();
  TCommandListmanager* store = Store();
  auto* data = dynamic_cast<TWaveReferenceCommandScalerData*>(ScalerData());
  if (!store || !data || !store->Scaler().Valid || store->ScaleStartOnly()) return;
  if (store->ScalerPass() < ScalerPassApply) return;
  bool outside = false;
  const bool follows = Descriptor().FollowsScaler();
  SetFadeIn(store->ScaleTime(follows, outside, data->FadeInEnd) - StartTime());
  SetFadeOut(StartTime() + Duration() - store->ScaleTime(follows, outside, data->FadeOutStart));
}

// ---------------------------------------------------------------------------------------
// Wave reference: records

void TWaveReferenceCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TWaveCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteString(section, "WaveFile", waveFileName_);
  sectionFile.WriteInt64(section, "PlayFromPosition", playFromPosition_);
  sectionFile.WriteInt64(section, "FadeIn", fadeIn_);
  sectionFile.WriteInt64(section, "FadeOut", fadeOut_);
  sectionFile.WriteInt64(section, "VolumeL", volumeL_);
  sectionFile.WriteInt64(section, "VolumeR", volumeR_);
}

void TWaveReferenceCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TWaveCommand::LoadFromSection(sectionFile, section);
  SetWaveFile(sectionFile.ReadString(section, "WaveFile", ""));
  SetPlayFromPosition(sectionFile.ReadInt64(section, "PlayFromPosition", 0));
  const int64_t fadeIn = sectionFile.ReadInt64(section, "FadeIn", 0);
  const int64_t fadeOut = sectionFile.ReadInt64(section, "FadeOut", 0);
  SetFadeIn(fadeIn);
  SetFadeOut(fadeOut);
  SetVolumeL(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "VolumeL", UnityVolume), INT32_MIN, INT32_MAX)));
  SetVolumeR(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "VolumeR", UnityVolume), INT32_MIN, INT32_MAX)));
  if (IsOldSampleVersion(sectionFile)) {
    // Fades of those files are frames at the mixer's rate; the project's mixer section
    // is applied before its commands load.
    ICommandStoreHost fallback;
    ICommandStoreHost& host = Store() ? Store()->Host() : fallback;
    fadeIn_ = 0;
    fadeOut_ = 0;
    SetFadeIn(host.SamplesToRefTime(fadeIn));
    SetFadeOut(host.SamplesToRefTime(fadeOut));
  }
}

void TWaveReferenceCommand::WriteBinary(TKELFileStream& stream) {
  TWaveCommand::WriteBinary(stream);
  stream.WriteString(waveFileName_);
  stream.WriteInteger(playFromPosition_);
  stream.WriteInt64(fadeIn_);
  stream.WriteInt64(fadeOut_);
  stream.WriteInteger(volumeL_);
  stream.WriteInteger(volumeR_);
}

void TWaveReferenceCommand::ReadBinary(TKELFileStream& stream) {
  TWaveCommand::ReadBinary(stream);
  const std::string name = ReadRecordString(stream, "WaveFile");
  RequireStreamBytes(stream, 4 + 8 + 8 + 4 + 4, "wave reference values");
  const int32_t playFrom = stream.ReadInteger();
  const int64_t fadeIn = stream.ReadInt64();
  const int64_t fadeOut = stream.ReadInt64();
  const int32_t volumeL = stream.ReadInteger();
  const int32_t volumeR = stream.ReadInteger();
  SetWaveFile(name);
  SetPlayFromPosition(playFrom);
  SetFadeIn(fadeIn);
  SetFadeOut(fadeOut);
  SetVolumeL(volumeL);
  SetVolumeR(volumeR);
  // An accepted network client plays its own copy of the server's file.
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!name.empty() && engine && engine->IsAcceptedClient() && SearchPathManager) {
    std::string found;
    if (SearchPathManager->FindFileAs(name, true, false, false, true, found) && !found.empty()) SetWaveFile(found);
  }
}

std::string TWaveReferenceCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == 0) return {};
  const double rate = FileSampleRate();
  const auto fileTime = [&](int64_t frames) { return TGlobalMediaManager::TimeFloatToStr(double(frames) * 1e7 / rate); };
  const int64_t playFromTime = int64_t(double(playFromPosition_) * 1e7 / rate);
  std::string text;
  if (parts & 1) {
    text += TWaveCommand::GetHintText(dragMode, 1);
    switch (dragMode) {
      case kDragMoveEnd: text += " [Playing to: " + TimeText(playFromTime + Duration()) + "]\r\n"; break;
      case kDragPlayFrom:
        text += "Playing from: " + fileTime(playFromPosition_) + "  to: " + TimeText(playFromTime + Duration()) + "\r\n";
        break;
      case kDragFadeIn: text += "Fade-in: " + TimeText(fadeIn_) + "\r\n"; break;
      case kDragFadeOut: text += "Fade-out: " + TimeText(fadeOut_) + "\r\n"; break;
      case kDragVolumeL:
        text += "Volume L: " + VolumeToDBText(volumeL_) + "  (R: " + VolumeToDBText(volumeR_) + ")\r\n";
        break;
      case kDragVolumeR:
        text += "Volume R: " + VolumeToDBText(volumeR_) + "  (L: " + VolumeToDBText(volumeL_) + ")\r\n";
        break;
      default: break;
    }
  }
  if (parts & 2) {
    text += TWaveCommand::GetHintText(dragMode, 2);
    text += "\r\nWavefile: " + waveFileName_ + "  ";
    text += "\r\nPlaying from: " + fileTime(playFromPosition_);
    text += "  to: " + TimeText(playFromTime + Duration()) + "  ";
    text += "\r\nFade-in: " + TimeText(fadeIn_) + "  ";
    text += "\r\nFade-out: " + TimeText(fadeOut_) + "  ";
    text += "\r\nVolume: L: " + VolumeToDBText(volumeL_) + "  R: " + VolumeToDBText(volumeR_) + "  ";
  }
  if (parts & 4) text += TWaveCommand::GetHintText(dragMode, 4);
  return text;
}

bool TWaveReferenceCommand::AddUsedFiles(std::vector<std::string>& fileNames) {
  TWaveCommand::AddUsedFiles(fileNames);
  if (waveFileName_.empty()) return false;
  fileNames.push_back(waveFileName_);
  if (waveFile_ && !waveFile_->GetCacheFileName().empty()) fileNames.push_back(waveFile_->GetCacheFileName());
  return true;
}

bool TWaveReferenceCommand::UsesFile(const std::string& fileName) {
  return !waveFileName_.empty() && SameTextLocked(waveFileName_, fileName);
}

// ---------------------------------------------------------------------------------------
// Volume point

TWaveVolumeCommand::TWaveVolumeCommand(TCommandListmanager* store) : TWaveCommand(store) {}

void TWaveVolumeCommand::SetVolumeL(int32_t volume) {
  if (volume != volumeL_) volumeL_ = ClampVolume(volume);
}

void TWaveVolumeCommand::SetVolumeR(int32_t volume) {
  if (volume != volumeR_) volumeR_ = ClampVolume(volume);
}

void TWaveVolumeCommand::SetStartTime(int64_t time) {
  TWaveCommand::SetStartTime(time);
  TWaveCommand::SetDuration(0);
}

void TWaveVolumeCommand::SetDuration(int64_t /*duration*/) { TWaveCommand::SetDuration(0); }

void TWaveVolumeCommand::AssignFrom(TCustomCommand* source, bool /*withDuration*/) {
  if (auto* other = dynamic_cast<TWaveVolumeCommand*>(source); other && other != this) {
    volumeL_ = other->volumeL_;
    volumeR_ = other->volumeR_;
  }
}

void TWaveVolumeCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TWaveCommand::SaveToSection(sectionFile, section);
  sectionFile.WriteInt64(section, "VolumeL", volumeL_);
  sectionFile.WriteInt64(section, "VolumeR", volumeR_);
}

void TWaveVolumeCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TWaveCommand::LoadFromSection(sectionFile, section);
  SetVolumeL(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "VolumeL", 1024), INT32_MIN, INT32_MAX)));
  SetVolumeR(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "VolumeR", 1024), INT32_MIN, INT32_MAX)));
}

void TWaveVolumeCommand::WriteBinary(TKELFileStream& stream) {
  TWaveCommand::WriteBinary(stream);
  stream.WriteInteger(volumeL_);
  stream.WriteInteger(volumeR_);
}

void TWaveVolumeCommand::ReadBinary(TKELFileStream& stream) {
  TWaveCommand::ReadBinary(stream);
  RequireStreamBytes(stream, 8, "volumes");
  const int32_t left = stream.ReadInteger();
  const int32_t right = stream.ReadInteger();
  SetVolumeL(left);
  SetVolumeR(right);
}

std::string TWaveVolumeCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == 0) return {};
  const bool shift = (CurrentKeyboardModifiers() & Qt::ShiftModifier) != 0;
  std::string text;
  if (parts & 1) {
    text += TWaveCommand::GetHintText(dragMode, 1);
    if (dragMode == kDragPointLeft || !shift) text += "Left: " + VolumeToDBText(volumeL_) + "\r\n";
    if (dragMode == kDragPointRight || !shift) text += "Right: " + VolumeToDBText(volumeR_) + "\r\n";
  }
  if (parts & 2) {
    text += TWaveCommand::GetHintText(dragMode, 2);
    text += "\r\nPosition: " + TimeText(StartTime()) + "  ";
    text += "\r\nVolume L: " + VolumeToDBText(volumeL_) + "  R: " + VolumeToDBText(volumeR_);
  }
  if (parts & 4) text += TWaveCommand::GetHintText(dragMode, 4);
  return text;
}

void TWaveVolumeCommand::InvalidateArea() {
  TCommandListmanager* store = Store();
  if (IsDeleted() || !store || !store->UpdatesEnabled()) return;
  TCommandStoreAccess access(store, false);
  if (!access) return;
  const TCustomCommand* previous = GetNeighbour(-1);
  const TCustomCommand* next = GetNeighbour(1);
  store->NotifyCommandArea(GetListClass(), Address(), previous ? previous->GetStartTime() : 0,
                           next ? next->GetStartTime() : MaxShowTime);
}
