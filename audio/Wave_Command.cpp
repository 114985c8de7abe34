/*
 * Implements the commands of a wave track: a reference that plays a stretch of a wave file with
 * fades and a volume per channel, and a volume point that holds two volumes at one moment. The
 * setters keep a reference's values consistent with its duration and file, so loading, scaling and
 * dragging set the duration and the file before the position and the fades. With the mouse,
 * HandleMouseDown finds the grip under the pointer and stores an action in the track;
 * HandleMouseDrag then reads that action on each move and changes the values from where they stand
 * now. Drag changes to values the mixer reads are made under the store's exclusive access.
 */
#include "audio/Wave_Command.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/VolumeText.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/CommandScaler.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "project/SearchPath_Manager.h"

namespace {

// constinit makes the compiler insist on constant initialisation, so static constructors of other
// units can use the object whatever order they run in.
constinit TReplaceableTrackClass<TWaveSpurControlClass> gTrackClass;

// The mouse actions whose hints the wave commands extend.
constexpr int32_t kDragMoveEnd = 7;
// GetHintText compares its dragMode with these numbers, so they have to stay equal to what its
// callers pass.
constexpr int32_t kDragPlayFrom = 10;
constexpr int32_t kDragFadeIn = 11;
constexpr int32_t kDragFadeOut = 12;
constexpr int32_t kDragVolumeL = 13;
constexpr int32_t kDragVolumeR = 14;
constexpr int32_t kDragPointLeft = 15;
constexpr int32_t kDragPointRight = 16;

// Volumes run from 0 to 1024: -5 becomes 0 and 2000 becomes 1024.
int32_t ClampVolume(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, TWaveReferenceCommand::UnityVolume)); }

int32_t MixerRate() {
  // Without an engine 44100 stands in, so the conversions between frames and time still have a
  // rate to divide by.
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->MixerSampleRate() : 44100;
}

std::string TimeText(int64_t t) { return TGlobalMediaManager::TimeToStr(t); }

std::string ReadWaveString(TKELFileStream& stream, const char* what) {
  // Looks at the length first to check that the stream holds that many bytes, then steps back 4
  // bytes because ReadString reads the length itself. A negative length is checked as 0 bytes.
  RequireStreamBytes(stream, 4, what);
  const int32_t length = stream.ReadInteger();
  RequireStreamBytes(stream, std::max(0, length), what);
  stream.SetPosition(stream.GetPosition() - 4);
  return stream.ReadString();
}

// Rounded to whole hundredths, since 4.53 has no exact binary form and times 100 may come out a
// little off 453; a direct comparison could then miss that version.
bool IsOldSampleVersion(const TSectionItemDatei& file) { return std::llround(double(file.Version) * 100) <= 453; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Classes

TWaveSpurControlClass::TWaveSpurControlClass()
    : TTrackClassDescriptor("TWaveSpurControl", &CustomSpurControlClass(), nullptr) {}

// Ask anew instead of keeping the reference: SetWaveSpurControlClass can install another class,
// and WaveTrackOf tests tracks against the current one.
const TTrackClassDescriptor& WaveSpurControlClass() { return gTrackClass.Get(); }

void SetWaveSpurControlClass(const TTrackClassDescriptor* trackClass) { gTrackClass.Install(trackClass); }

TWaveCommand::TClass::TClass(std::string className, const TCommandClassDescriptor* base, TFactory factory)
    : TCommandClassDescriptor(std::move(className), base, factory) {}

// References and volume points both inherit this answer, so they name the same group class.
const TCommandClassDescriptor* TWaveCommand::TClass::GetMoveGroupClass() const { return &TWaveCommand::ClassDescriptor(); }

const TWaveCommand::TClass& TWaveCommand::ClassDescriptor() {
  // The null factory means that this class serves as a common base and is not created through its
  // descriptor. The static is built at the first call, after the base descriptor that its argument
  // asks for.
  static const TClass descriptor("TWaveCommand", &TCustomCommand::ClassDescriptor(), nullptr);
  return descriptor;
}

TWaveReferenceCommand::TClass::TClass()
    : TWaveCommand::TClass("TWaveReferenceCommand", &TWaveCommand::ClassDescriptor(),
                           &CreateCommandOf<TWaveReferenceCommand>) {}

// StoreScalerData and ApplyScaler cast to exactly this type; with another one the casts give null
// and the fades are not scaled.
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

// Detaching takes the pointer away under the store's access and then gives up the use of the file.
TWaveReferenceCommand::~TWaveReferenceCommand() { AttachWaveFile(nullptr); }

// Changes the file alone; a caller that wants the name to match copies waveFileName_ itself, as
// AssignFrom and NewLike do.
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
  // Released last, when the mixer can no longer reach the old file through this command.
  if (old) old->ReleaseUser(this);
}

void TWaveReferenceCommand::SetWaveFile(const std::string& fileName) {
  // The same name returns early only if its file is open. After a failed open, calling again with
  // that name makes another attempt.
  if (fileName == waveFileName_ && (waveFile_ || fileName.empty())) return;
  std::string name = fileName;
  TWaveDatei* file = nullptr;
  if (!name.empty() && GlobalWaveDateiManager) file = GlobalWaveDateiManager->OpenWaveFile(name, 0, 0, false, this);
  if (file == waveFile_) {
    if (file) file->RemoveUser(this);  // the look-up added this command once more
  } else {
    // No AddUser here, unlike in AttachWaveFile: OpenWaveFile was given this command and has
    // already entered it as a user.
    TWaveDatei* old = nullptr;
    {
      TCommandStoreAccess access(Store(), true);
      old = waveFile_;
      waveFile_ = file;
    }
    if (old) old->ReleaseUser(this);
  }
  // A file that could not be opened leaves its name behind, so the project still saves it and a
  // later call can try again.
  waveFileName_ = file ? file->GetFileName() : name;
}

int32_t TWaveReferenceCommand::FileSampleRate() const {
  // Without a file, or with a rate of 0, the mixer's rate is used.
  if (waveFile_ && waveFile_->GetSampleRate() > 0) return int32_t(waveFile_->GetSampleRate());
  return MixerRate();
}

int64_t TWaveReferenceCommand::LongestDuration() const {
  // No file means no limit from the file. With one, 441000 frames at 44100 and a position of 44100
  // leave 396900 frames, which is 9 s.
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
    // The stretch has to end inside the file: with 441000 frames at 44100 and a duration of 4 s
    // (176400 frames) the position goes up to 264600. The duration therefore has to be set before.
    // The product is formed in 128 bits because time units multiplied by a rate can exceed 64.
    const int64_t durationFrames =
        int64_t((__int128)Duration() * FileSampleRate() / ShowTimePerSecond);
    frame = std::min<int64_t>(frame, int64_t(waveFile_->GetSampleCount()) - durationFrames);
    // Needed a second time, as a duration longer than the file makes the limit above negative.
    frame = std::max<int64_t>(0, frame);
  }
  playFromPosition_ = int32_t(std::min<int64_t>(frame, INT32_MAX));
}

void TWaveReferenceCommand::SetFadeIn(int64_t fadeIn) {
  fadeIn = std::min(fadeIn, MaxFade);
  // The two fades never overlap: in a command of 10 s with a fade-out of 4 s, a fade-in of 8 s
  // becomes 6 s. The fade that is set first therefore keeps its length and the other gives way.
  fadeIn = std::min(fadeIn, Duration() - fadeOut_);
  // Comes last, since the remaining duration may be negative; the fade is then 0.
  fadeIn_ = std::max<int64_t>(0, fadeIn);
}

void TWaveReferenceCommand::SetFadeOut(int64_t fadeOut) {
  fadeOut = std::min(fadeOut, MaxFade);
  // Limited by the fade-in as it stands now, the mirror of SetFadeIn.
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
  // Compared through Duration() and not with the argument, since the base setter decides what is
  // really stored.
  const int64_t before = Duration();
  TWaveCommand::SetDuration(duration);
  if (Duration() != before) ReapplyFades();
}

bool TWaveReferenceCommand::UpdateDuration() {
  const int64_t before = Duration();
  // The base may change the duration without going through SetDuration above, so the fades are
  // fitted here as well.
  const bool limited = TWaveCommand::UpdateDuration();
  if (Duration() != before) ReapplyFades();
  return limited;
}

void TWaveReferenceCommand::ReapplyFades() {
  const int64_t fadeIn = fadeIn_;
  const int64_t fadeOut = fadeOut_;
  // Both are cleared first, so that neither is limited by the old length of the other. With fades
  // of 3 s and 4 s and a new duration of 5 s the fade-in stays 3 s and the fade-out becomes 2 s;
  // with the old fade-out still in place the fade-in would be cut to 1 s.
  fadeOut_ = 0;
  fadeIn_ = 0;
  SetFadeIn(fadeIn);
  SetFadeOut(fadeOut);
}

int64_t TWaveReferenceCommand::GetSnapTime(int64_t& bestDistance, int64_t time, int64_t currentBest,
                                           int64_t rangeStart, int64_t rangeEnd) {
  int64_t best = TWaveCommand::GetSnapTime(bestDistance, time, currentBest, rangeStart, rangeEnd);
  // The inner ends of the fades are snap points too. bestDistance runs through the calls, so a
  // fade wins only if it lies nearer than what was found before. A fade of 0 is left out, as its
  // end is the command's own start or end.
  if (fadeIn_ > 0) best = PickNearerSnapTime(bestDistance, time, StartTime() + fadeIn_, best, rangeStart, rangeEnd);
  if (fadeOut_ > 0)
    best = PickNearerSnapTime(bestDistance, time, GetEndTime() - fadeOut_, best, rangeStart, rangeEnd);
  return best;
}

void TWaveReferenceCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TWaveCommand::AssignFrom(source, withDuration);
  // A source of another class gives only what the base copies.
  auto* other = dynamic_cast<TWaveReferenceCommand*>(source);
  if (!other || other == this) return;
  AttachWaveFile(other->waveFile_);
  waveFileName_ = other->waveFileName_;
  playFromPosition_ = other->playFromPosition_;
  volumeL_ = other->volumeL_;
  volumeR_ = other->volumeR_;
  // The fades go through the setters because this command may have kept a duration of its own,
  // which they have to fit.
  SetFadeIn(other->fadeIn_);
  SetFadeOut(other->fadeOut_);
}

// Copies address, file, name and volumes. Start, duration, file position and fades are left for
// the caller to set, and the result may be null.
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
    // Stored as points in time and not as lengths, so that the scaler can map them in the same way
    // as the command's ends.
    data->FadeInEnd = StartTime() + fadeIn_;
    data->FadeOutStart = StartTime() + Duration() - fadeOut_;
  }
}

void TWaveReferenceCommand::ApplyScaler() {
  // The base goes first, because the fades below are measured from the new start and duration.
  TWaveCommand::ApplyScaler();
  TCommandListmanager* store = Store();
  auto* data = dynamic_cast<TWaveReferenceCommandScalerData*>(ScalerData());
  if (!store || !data || !store->Scaler().Valid || store->ScaleStartOnly()) return;
  // Earlier passes leave the fades as they are.
  if (store->ScalerPass() < ScalerPassApply) return;
  bool outside = false;
  const bool follows = Descriptor().FollowsScaler();
  // Turns the scaled point back into a length: if the start moves from 10 s to 20 s and the
  // fade-in's end from 12 s to 24 s, the fade-in grows from 2 s to 24 - 20 = 4 s.
  SetFadeIn(store->ScaleTime(follows, outside, data->FadeInEnd) - StartTime());
  SetFadeOut(StartTime() + Duration() - store->ScaleTime(follows, outside, data->FadeOutStart));
}

// ---------------------------------------------------------------------------------------
// Wave reference: records

void TWaveReferenceCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TWaveCommand::SaveToSection(sectionFile, section);
  // The keys have to stay the same as in LoadFromSection, which puts a default in place of a key
  // it does not find.
  sectionFile.WriteString(section, "WaveFile", waveFileName_);
  sectionFile.WriteInt64(section, "PlayFromPosition", playFromPosition_);
  sectionFile.WriteInt64(section, "FadeIn", fadeIn_);
  sectionFile.WriteInt64(section, "FadeOut", fadeOut_);
  sectionFile.WriteInt64(section, "VolumeL", volumeL_);
  sectionFile.WriteInt64(section, "VolumeR", volumeR_);
}

void TWaveReferenceCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TWaveCommand::LoadFromSection(sectionFile, section);
  // The order matters: the position is limited by the opened file and the duration, and the fades
  // by the duration, which the base call has to have set.
  SetWaveFile(sectionFile.ReadString(section, "WaveFile", ""));
  SetPlayFromPosition(sectionFile.ReadInt64(section, "PlayFromPosition", 0));
  const int64_t fadeIn = sectionFile.ReadInt64(section, "FadeIn", 0);
  const int64_t fadeOut = sectionFile.ReadInt64(section, "FadeOut", 0);
  SetFadeIn(fadeIn);
  SetFadeOut(fadeOut);
  // Narrowed before the cast, so that a value too large for 32 bits ends as 1024. A plain cast
  // would turn 4294967296 into 0.
  SetVolumeL(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "VolumeL", UnityVolume), INT32_MIN, INT32_MAX)));
  SetVolumeR(int32_t(std::clamp<int64_t>(sectionFile.ReadInt64(section, "VolumeR", UnityVolume), INT32_MIN, INT32_MAX)));
  if (IsOldSampleVersion(sectionFile)) {
    // Fades of those files are frames at the mixer's rate; the project's mixer section
    // is applied before its commands load.
    ICommandStoreHost fallback;
    ICommandStoreHost& host = Store() ? Store()->Host() : fallback;
    // The frame counts were just taken for times. Both are cleared so that they do not limit the
    // converted values.
    fadeIn_ = 0;
    fadeOut_ = 0;
    SetFadeIn(host.SamplesToRefTime(fadeIn));
    SetFadeOut(host.SamplesToRefTime(fadeOut));
  }
}

void TWaveReferenceCommand::WriteBinary(TKELFileStream& stream) {
  TWaveCommand::WriteBinary(stream);
  // The order and widths are the format itself: after the string come 28 bytes (4 + 8 + 8 + 4 +
  // 4), which ReadBinary checks for and reads in the same order.
  stream.WriteString(waveFileName_);
  stream.WriteInteger(playFromPosition_);
  stream.WriteInt64(fadeIn_);
  stream.WriteInt64(fadeOut_);
  stream.WriteInteger(volumeL_);
  stream.WriteInteger(volumeR_);
}

void TWaveReferenceCommand::ReadBinary(TKELFileStream& stream) {
  TWaveCommand::ReadBinary(stream);
  const std::string name = ReadWaveString(stream, "WaveFile");
  // Checked in one go, before this command's own values change.
  RequireStreamBytes(stream, 4 + 8 + 8 + 4 + 4, "wave reference values");
  const int32_t playFrom = stream.ReadInteger();
  const int64_t fadeIn = stream.ReadInt64();
  const int64_t fadeOut = stream.ReadInt64();
  const int32_t volumeL = stream.ReadInteger();
  const int32_t volumeR = stream.ReadInteger();
  // Set in the order that LoadFromSection uses: file, position, fades.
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
    // Sets the name as well, so the command then carries the path of the local copy. If the search
    // finds nothing, the name from the stream stays.
    if (SearchPathManager->FindFileAs(name, true, false, false, true, found) && !found.empty()) SetWaveFile(found);
  }
}

std::string TWaveReferenceCommand::GetHintText(int32_t dragMode, int32_t parts) {
  // No drag, no hint. Otherwise the bits of parts choose the text: 1 gives the lines for the
  // current action, 2 the full list of values and 4 only what the base adds.
  if (dragMode == 0) return {};
  const double rate = FileSampleRate();
  // Frames become units of 1e7 per second: frame 22050 at a rate of 44100 gives 5000000, which is
  // half a second.
  const auto fileTime = [&](int64_t frames) { return TGlobalMediaManager::TimeFloatToStr(double(frames) * 1e7 / rate); };
  const int64_t playFromTime = int64_t(double(playFromPosition_) * 1e7 / rate);
  std::string text;
  if (parts & 1) {
    text += TWaveCommand::GetHintText(dragMode, 1);
    switch (dragMode) {
      // The end is counted in the file's time: playing from 2 s with a duration of 5 s shows 7 s.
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
  // The result tells whether this command names a file, so the base's answer is not used. A name
  // counts even if its file is not open.
  if (waveFileName_.empty()) return false;
  fileNames.push_back(waveFileName_);
  // The cache file belongs to the open file, so it can be listed only while one is attached.
  if (waveFile_ && !waveFile_->GetCacheFileName().empty()) fileNames.push_back(waveFile_->GetCacheFileName());
  return true;
}

void TWaveReferenceCommand::ReloadMedia() {
  if (waveFile_) waveFile_->ReloadIfChanged();
}

bool TWaveReferenceCommand::UsesFile(const std::string& fileName) {
  // A command without a file matches nothing, not even an empty name.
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
  // A point has no length. The base is called by name, and the duration is put back to 0 after the
  // start has been set.
  TWaveCommand::SetDuration(0);
}

// Any length is refused, so general code that sets durations cannot stretch a point.
void TWaveVolumeCommand::SetDuration(int64_t /*duration*/) { TWaveCommand::SetDuration(0); }

// Unlike the reference, a point takes over only the two volumes; the base is not called, so what
// it would copy stays as it was.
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
  // A missing key gives 1024, the full volume. The clamp before the cast keeps larger values from
  // wrapping.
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
  // Two 4-byte integers, in the order in which WriteBinary puts them. Both are read before either
  // is set.
  RequireStreamBytes(stream, 8, "volumes");
  const int32_t left = stream.ReadInteger();
  const int32_t right = stream.ReadInteger();
  SetVolumeL(left);
  SetVolumeR(right);
}

std::string TWaveVolumeCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == 0) return {};
  // Follows HandleMouseDrag, where Shift limits the change to the dragged channel: without Shift
  // both volumes are shown, with it only the one whose line is dragged.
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
  // Shared access is enough, as the neighbours are only read; the times have to be used while it
  // is held.
  TCommandStoreAccess access(store, false);
  if (!access) return;
  const TCustomCommand* previous = GetNeighbour(-1);
  const TCustomCommand* next = GetNeighbour(1);
  // A point affects the stretch up to its neighbours on both sides: of points at 2 s, 5 s and 9 s,
  // a change to the middle one reports 2 s to 9 s. A missing neighbour extends the area to 0 or to
  // MaxShowTime.
  store->NotifyCommandArea(GetListClass(), Address(), previous ? previous->GetStartTime() : 0,
                           next ? next->GetStartTime() : MaxShowTime);
}

// ---------------------------------------------------------------------------------------
// The mouse on the wave track
//
// Values the mixer reads change under the store's exclusive access.

namespace {

// A volume line follows the mouse within this many rows, a grip within the edge band.
constexpr int32_t kLinePixels = 3;
constexpr int32_t kGripPixels = CommandEdgeGripPixels;
// Narrower commands show no grips (Shift still takes them).
constexpr int32_t kNarrowPixels = 15;

IEditingSpurControl* EditingOf(TBaseCustomSpurControl& control) { return dynamic_cast<IEditingSpurControl*>(&control); }

// The volume change of a line drag: one step per pixel in Y-fine mode, else the line follows
// the mouse.
int64_t VolumeDragDelta(bool leftChannel, bool yFine, int32_t referenceY, int32_t mouseY, int32_t height,
                        int32_t currentVolume) {
  const int32_t h2 = height / 2;
  // The left channel gets louder upwards and the right one downwards, hence the opposite signs.
  // With a reference at row 50 and the mouse at 47, the left volume rises by 3.
  if (yFine) return leftChannel ? int64_t(referenceY) - mouseY : int64_t(mouseY) - referenceY;
  // A track less than two rows high has no half to measure in, and the division below would be by
  // zero.
  if (h2 <= 0) return 0;
  // Volume 0 lies on the middle row and 1024 at the outer edge. In a height of 200 the left line
  // at row 25 means 75 * 1024 / 100 = 768; from a volume of 512 the change is +256. A mouse
  // outside the track gives a target outside the range, which the callers or the setters limit.
  const int64_t target = leftChannel ? (int64_t(h2) - mouseY) * 1024 / h2 : (int64_t(mouseY) - h2) * 1024 / h2;
  return target - currentVolume;
}

// d, narrowed so that a volume v stays within 0..1024.
int64_t KeepVolumeInRange(int64_t d, int32_t v) {
  // At volume 1000 a change of 100 becomes 24, at volume 30 a change of -50 becomes -30. The
  // permitted range contains 0 for a valid volume, so calls for several volumes in turn leave a
  // change that suits them all.
  return std::clamp<int64_t>(d, -int64_t(v), int64_t(TWaveReferenceCommand::UnityVolume) - v);
}

}  // namespace

IWaveEditingTrack* TWaveCommand::WaveTrackOf(TBaseCustomSpurControl& control) const {
  // A result that is not null also means that EditingOf succeeds. The mouse handlers rely on this
  // when they test wave alone and then use the track.
  if (!EditingOf(control) || !control.TrackClass().InheritsFrom(&WaveSpurControlClass())) return nullptr;
  return dynamic_cast<IWaveEditingTrack*>(&control);
}

int64_t TWaveReferenceCommand::FramesToTime(int64_t frames) const {
  // Both conversions cut off the fraction, so frames turned into time and back may come out one
  // lower. Code that must not drift keeps the frame position and derives the time from it.
  return int64_t((__int128)frames * ShowTimePerSecond / FileSampleRate());
}

int64_t TWaveReferenceCommand::TimeToFrames(int64_t time) const {
  return int64_t((__int128)time * FileSampleRate() / ShowTimePerSecond);
}

bool TWaveReferenceCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  IWaveEditingTrack* wave = WaveTrackOf(control);
  if (!wave || !TWaveCommand::HitTest(control, point, rect)) return false;
  const int32_t height = EditingOf(control)->GetClientHeight();
  // Rows count downwards: the left line is the upper edge and the right line the lower one. Points
  // more than one row outside this band miss the command, so a quiet reference offers a narrower
  // target.
  if (point.Y < TWaveVolumeCommand::LeftLineY(height, volumeL_) - 1 ||
      point.Y > TWaveVolumeCommand::RightLineY(height, volumeR_) + 1)
    return false;
  return wave->WaveformCovers(*this, point);
}

// Returns the action under the mouse, or 0 if there is none. The grips of a selected command are
// tried first and the first match wins: file position, fades, volume lines, duration, start; after
// them comes the body, which moves the command. Grips answer in phases 0 and 2, the body in phases
// 0 and 1.
int32_t TWaveReferenceCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  IWaveEditingTrack* wave = WaveTrackOf(control);
  IEditingSpurControl* track = EditingOf(control);
  TCommandListmanager* store = Store();
  if (!wave || !store || IsDeleted() || track->GetMouseAction() != MouseActionIdle) return 0;
  const TPoint mouse = track->GetMousePoint();
  int32_t left = 0, right = 0;
  if (!GetHitRangeX(control, mouse.X, left, right)) return 0;
  const int32_t x = mouse.X, y = mouse.Y;
  const int32_t height = track->GetClientHeight(), h2 = height / 2;
  const int64_t start = StartTime(), end = start + Duration();
  const int32_t xs = control.TimeToPixel(true, start), xe = control.TimeToPixel(true, end);
  const int32_t xi = control.TimeToPixel(true, start + fadeIn_), xo = control.TimeToPixel(true, end - fadeOut_);
  const int32_t yL = TWaveVolumeCommand::LeftLineY(height, volumeL_);
  const int32_t yR = TWaveVolumeCommand::RightLineY(height, volumeR_);
  const uint32_t keys = track->GetKeyFlags();
  const bool leftButton = keys & MK_LBUTTON, rightButton = keys & MK_RBUTTON;
  // A grip that is hit answers its action also without a button, so that the cursor tells.
  const auto take = [&](int16_t cursor) {
    track->SetWantedCursor(cursor);
    store->SetFocusedCommand(this);
  };

  if (IsSelected() && (phase == 0 || phase == 2) && (xe - xs > kNarrowPixels || (keys & MK_SHIFT))) {
    // The fade grips lie just inside the two volume lines, so they move towards the middle as the
    // volume falls.
    const bool inFadeBand = (yL <= y && y <= yL + kGripPixels) || (yR - kGripPixels <= y && y <= yR);
    if (x <= xs + kGripPixels && y >= height - kGripPixels) {
      take(crMovePlayFromPosition);
      if (leftButton) {
        // The drag measures how far the position has gone from this value.
        dragPlayFrom_ = playFromPosition_;
        // Puts the mouse exactly on the edge, so that the few pixels by which the grip was missed
        // do not count as a first movement.
        track->MoveMouseToTime(true, start);
        track->SetMouseAction(MouseActionWavePlayFrom);
      }
      return MouseActionWavePlayFrom;
    }
    // Keeps the whole grip inside the hit range: with a fade of 0 it would otherwise lie to the
    // left of the command's start.
    const int32_t xiGrip = std::max(xi, left + kGripPixels);
    if (xiGrip - kGripPixels <= x && x <= xiGrip && inFadeBand) {
      take(crMoveFadeIn);
      if (leftButton) {
        track->MoveMouseToTime(true, start + fadeIn_);
        track->SetMouseAction(MouseActionWaveFadeIn);
      }
      return MouseActionWaveFadeIn;
    }
    // The mirror of the fade-in grip, held inside the right end of the range.
    const int32_t xoGrip = std::min(xo, right - kGripPixels);
    if (xoGrip <= x && x <= xoGrip + kGripPixels && inFadeBand) {
      take(crMoveFadeOut);
      if (leftButton) {
        track->MoveMouseToTime(true, end - fadeOut_);
        track->SetMouseAction(MouseActionWaveFadeOut);
      }
      return MouseActionWaveFadeOut;
    }
    // The lines can be taken only between the fades. The middle row is left out, so that at volume
    // 0, where the lines meet there, the duration and start grips below can still be reached.
    if (xi <= x && x <= xo && y != h2) {
      // The left line comes first and therefore wins where both lie within reach of the mouse.
      for (const auto& [lineY, action] : {std::pair{yL, MouseActionWaveVolumeLeft}, std::pair{yR, MouseActionWaveVolumeRight}}) {
        if (y < lineY - kLinePixels || y > lineY + kLinePixels) continue;
        take(crMoveY);
        if (leftButton) {
          // In Y-fine mode the first change is counted from the row of the press.
          dragReferenceY_ = y;
          track->SetMouseAction(uint8_t(action));
        }
        return action;
      }
    }
    const bool onMiddle = h2 - kLinePixels <= y && y <= h2 + kLinePixels;
    if (x >= xe - kGripPixels && onMiddle) {
      take(crMoveDuration);
      if (leftButton) {
        track->MoveMouseToTime(true, end);
        track->SetMouseAction(MouseActionMoveDuration);
      } else if (rightButton) {
        // The right button scales instead of resizing: the range runs from the selection's start
        // to this command's end, and the end is the side that is dragged.
        track->SetMouseAction(MouseActionScaleCommands);
        track->MoveMouseToTime(true, end);
        store->BeginScaling(ScalerModeMoveOutside, false);
        store->SetScalerRange(false, nullptr, store->GetSelectionRawStart(start), end, -1, -1);
      }
      return MouseActionMoveDuration;
    }
    if (x <= xs + kGripPixels && onMiddle) {
      take(crMoveStartPosition);
      if (leftButton) {
        track->MoveMouseToTime(true, start);
        track->SetMouseAction(MouseActionMoveStart);
      } else if (rightButton) {
        track->SetMouseAction(MouseActionScaleCommands);
        track->MoveMouseToTime(true, start);
        store->BeginScaling(ScalerModeMoveOutside, false);
        // The mirror case: from this command's start to the selection's end, with the start
        // dragged.
        store->SetScalerRange(true, nullptr, start, store->GetSelectionEnd(end), -1, -1);
      }
      return MouseActionMoveStart;
    }
  }

  // The body answers only if no other action has been started on the track, so a running grip drag
  // is not turned into a move.
  const int32_t started = wave->GetStartedMouseAction();
  if ((started == MouseActionIdle || started == MouseActionMoveCommands) && phase < 2) {
    TRect rect;
    if (!HitTest(control, mouse, rect)) return 0;
    track->SetWantedCursor(crMoveSample);
    store->SetFocusedCommand(this);
    if (leftButton) {
      SetSelected(true);
      // Remembers how far from its start the command was taken, so that it does not jump to the
      // mouse when the move begins.
      track->SetCommandGrip(control.PixelToTime(x, true) - start);
      track->SetMouseAction(MouseActionMoveCommands);
    }
    return MouseActionMoveCommands;
  }
  return 0;
}

int32_t TWaveReferenceCommand::HandleMouseDrag(TBaseCustomSpurControl& control) {
  IWaveEditingTrack* wave = WaveTrackOf(control);
  IEditingSpurControl* track = EditingOf(control);
  TCommandListmanager* store = Store();
  if (!wave || !store || IsDeleted()) return 0;
  const int32_t mode = track->GetMouseAction();
  if (mode == MouseActionIdle) return 0;
  const bool single = store->Host().IsSingleModeActive();
  const bool xFine = store->EditingHost().IsXFineModeActive();
  // Taken afresh at each call: a drag step starts from the current values, not from those at the
  // press.
  const int64_t oldStart = StartTime(), oldDuration = Duration(), oldEnd = oldStart + oldDuration;
  const int64_t oldFadeIn = fadeIn_, oldFadeOut = fadeOut_;
  const int32_t oldPlayFrom = playFromPosition_;
  // The selected volume points that lie as the test says, moved in time by delta.
  const auto moveVolumePoints = [&](auto&& lies, int64_t delta) {
    // In single mode the points stay where they are.
    if (single || delta == 0) return;
    std::vector<TWaveVolumeCommand*> points;
    for (TCustomCommand* c : store->SelectedCommands())
      if (auto* point = dynamic_cast<TWaveVolumeCommand*>(c); point && !point->IsDeleted() && lies(point->StartTime()))
        points.push_back(point);
    // Collected first and moved afterwards, so that the selection is not walked while the times of
    // its commands change.
    for (TWaveVolumeCommand* point : points) point->MoveToTime(point->StartTime() + delta);
  };
  track->SetDraggedCommandTimes(oldStart, oldDuration);
  int64_t offset = 0;

  switch (mode) {
    case MouseActionMoveStart: {
      track->CalcCommandDragOffset(this, offset, oldStart, -1, true, true);
      ApplyStartDelta(offset);
      // The start cannot be dragged past the old end.
      offset = std::min(offset, oldDuration);
      if (offset == 0) break;
      TCommandStoreAccess access(store, true);
      if (!access) break;
      // Reported before and after the change, so that the old extent is redrawn as well as the new
      // one.
      InvalidateArea();
      // The start moves exactly as far as the file position could: the end stays.
      SetDuration(0);
      SetPlayFromPosition(int64_t(oldPlayFrom) + TimeToFrames(offset));
      MoveToTime(oldStart + FramesToTime(int64_t(playFromPosition_) - oldPlayFrom));
      SetDuration(oldEnd - StartTime());
      // The duration of 0 above also cut the fades to 0, so they are set again. The fade-out comes
      // first and keeps its length; on the side being dragged the fade-in gives way.
      SetFadeOut(oldFadeOut);
      SetFadeIn(oldFadeIn);
      InvalidateArea();
      track->MoveMouseToTime(xFine, StartTime());
      // Points up to the end of the old fade-in go along, by the distance the start really moved
      // and not by the one asked for.
      moveVolumePoints([&](int64_t t) { return t <= oldStart + oldFadeIn; }, StartTime() - oldStart);
      break;
    }
    case MouseActionMoveDuration: {
      track->CalcCommandDragOffset(this, offset, oldEnd, -1, true, true);
      ApplyDurationDelta(offset);
      if (offset == 0) break;
      TCommandStoreAccess access(store, true);
      if (!access) break;
      InvalidateArea();
      SetDuration(oldDuration + offset);
      UpdateDuration();
      UpdatePreviousDuration();
      InvalidateArea();
      track->MoveMouseToTime(xFine, StartTime() + Duration());
      // Points from the old start of the fade-out onwards follow the end, again by the change that
      // was really made.
      moveVolumePoints([&](int64_t t) { return t >= oldEnd - oldFadeOut; }, Duration() - oldDuration);
      break;
    }
    case MouseActionWavePlayFrom: {
      // The grip stands where the file position has gone since the press, so that the file
      // follows the mouse's way rather than its distance from the start.
      const int64_t grip = oldStart + FramesToTime(int64_t(oldPlayFrom) - dragPlayFrom_);
      track->CalcCommandDragOffset(this, offset, grip, -1, true, true);
      if (offset == 0) break;
      TCommandStoreAccess access(store, true);
      if (!access) break;
      SetPlayFromPosition(int64_t(oldPlayFrom) + TimeToFrames(offset));
      // At either end of the file the position may not have moved, and then nothing needs
      // redrawing.
      if (playFromPosition_ != oldPlayFrom) InvalidateArea();
      if (xFine) track->MoveMouseToTime(true, oldStart + FramesToTime(int64_t(playFromPosition_) - dragPlayFrom_));
      break;
    }
    case MouseActionWaveFadeIn: {
      track->CalcCommandDragOffset(this, offset, oldStart + oldFadeIn, -1, true, true);
      if (offset == 0) break;
      TCommandStoreAccess access(store, true);
      if (!access) break;
      SetFadeIn(oldFadeIn + offset);
      // Reaches to the longer of the old and new fades: going from 3 s to 2 s still has to redraw
      // 3 s.
      if (store->UpdatesEnabled())
        store->NotifyCommandArea(GetListClass(), Address(), oldStart, oldStart + std::max(oldFadeIn, fadeIn_));
      track->MoveMouseToTime(xFine, StartTime() + fadeIn_);
      break;
    }
    case MouseActionWaveFadeOut: {
      track->CalcCommandDragOffset(this, offset, oldEnd - oldFadeOut, -1, true, true);
      if (offset == 0) break;
      TCommandStoreAccess access(store, true);
      if (!access) break;
      // Moving to the right brings the grip nearer to the end, so a positive offset shortens the
      // fade: 3 s with an offset of 1 s becomes 2 s.
      SetFadeOut(oldFadeOut - offset);
      if (store->UpdatesEnabled())
        store->NotifyCommandArea(GetListClass(), Address(), oldEnd - std::max(oldFadeOut, fadeOut_), oldEnd);
      track->MoveMouseToTime(xFine, StartTime() + Duration() - fadeOut_);
      break;
    }
    case MouseActionWaveVolumeLeft:
    case MouseActionWaveVolumeRight: {
      const bool leftChannel = mode == MouseActionWaveVolumeLeft;
      const bool yFine = wave->IsYFineModeActive();
      const int32_t height = track->GetClientHeight();
      // Without Shift the undragged channel changes by the same amount as the dragged one.
      const bool both = !(track->GetKeyFlags() & MK_SHIFT);
      const bool changeL = leftChannel || both, changeR = !leftChannel || both;
      int64_t d = VolumeDragDelta(leftChannel, yFine, dragReferenceY_, track->GetMousePoint().Y, height,
                                  leftChannel ? volumeL_ : volumeR_);
      // Limited by this command's own volumes. Other selected references are held in range by
      // their setters, so one that reaches 1024 stops there while the rest go on.
      if (changeL) d = KeepVolumeInRange(d, volumeL_);
      if (changeR) d = KeepVolumeInRange(d, volumeR_);
      if (TCommandStoreAccess access(store, true); d != 0 && access) {
        std::vector<TWaveReferenceCommand*> targets;
        // The list needs no extra entry for this command, since its line grips answer only while
        // it is selected.
        if (single) {
          targets.push_back(this);
        } else {
          for (TCustomCommand* c : store->SelectedCommands())
            if (auto* reference = dynamic_cast<TWaveReferenceCommand*>(c); reference && !reference->IsDeleted())
              targets.push_back(reference);
        }
        for (TWaveReferenceCommand* reference : targets) {
          if (changeL) reference->SetVolumeL(int32_t(reference->volumeL_ + d));
          if (changeR) reference->SetVolumeR(int32_t(reference->volumeR_ + d));
          reference->InvalidateArea();
        }
      }
      // The reference goes to the row where the line now stands. In Y-fine mode the mouse is put
      // there too, so the next step counts only new movement.
      dragReferenceY_ = leftChannel ? TWaveVolumeCommand::LeftLineY(height, volumeL_)
                                    : TWaveVolumeCommand::RightLineY(height, volumeR_);
      if (yFine) wave->MoveMouseToY(dragReferenceY_);
      break;
    }
    // Moving whole commands and the remaining actions are the same for other commands and stay
    // with the base.
    default: return TWaveCommand::HandleMouseDrag(control);
  }
  return 1;
}

bool TWaveVolumeCommand::HitTestY(TBaseCustomSpurControl& control, int32_t top, int32_t bottom) {
  IEditingSpurControl* track = EditingOf(control);
  if (!track) return false;
  const int32_t height = track->GetClientHeight();
  // Hit if the rows from top to bottom overlap the span between the two lines; merely touching a
  // line is not enough.
  return top < RightLineY(height, volumeR_) && bottom > LeftLineY(height, volumeL_);
}

int32_t TWaveVolumeCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t /*phase*/) {
  IWaveEditingTrack* wave = WaveTrackOf(control);
  IEditingSpurControl* track = EditingOf(control);
  TCommandListmanager* store = Store();
  if (!wave || !store || IsDeleted() || track->GetMouseAction() != MouseActionIdle) return 0;
  const TPoint mouse = track->GetMousePoint();
  // Has to be within 3 pixels in time and, below, within 3 rows of one of the two volumes.
  if (std::abs(mouse.X - control.TimeToPixel(true, StartTime())) > kLinePixels) return 0;
  const int32_t height = track->GetClientHeight();
  int32_t action = 0;
  // Tested first, so the left volume is taken where both lie close together near the middle.
  if (std::abs(mouse.Y - LeftLineY(height, volumeL_)) <= kLinePixels)
    action = MouseActionVolumeMoveLeft;
  else if (std::abs(mouse.Y - RightLineY(height, volumeR_)) <= kLinePixels)
    action = MouseActionVolumeMoveRight;
  if (action == 0) return 0;
  track->SetWantedCursor(crMoveVolumePoint);
  store->SetFocusedCommand(this);
  // Unlike a reference's grips, a point can be taken without being selected before; the press
  // selects it.
  if (track->GetKeyFlags() & MK_LBUTTON) {
    dragReferenceY_ = mouse.Y;
    SetSelected(true);
    track->SetMouseAction(uint8_t(action));
  }
  return action;
}

int32_t TWaveVolumeCommand::HandleMouseDrag(TBaseCustomSpurControl& control) {
  IWaveEditingTrack* wave = WaveTrackOf(control);
  IEditingSpurControl* track = EditingOf(control);
  TCommandListmanager* store = Store();
  if (!wave || !store || IsDeleted()) return 0;
  const int32_t mode = track->GetMouseAction();
  if (mode == MouseActionIdle) return 0;
  // A point leads other moves too (a paste focuses its earliest command): the base moves
  // the selection.
  if (mode != MouseActionVolumeMoveLeft && mode != MouseActionVolumeMoveRight)
    return TWaveCommand::HandleMouseDrag(control);
  const bool single = store->Host().IsSingleModeActive();
  const uint32_t keys = track->GetKeyFlags();
  track->SetDraggedCommandTimes(StartTime(), 0);

  // 1. The time.
  int64_t offset = 0;
  if (track->CalcCommandDragOffset(this, offset, StartTime(), -1, true, true) && offset != 0) {
    if (single) {
      // Lets the base adjust the offset before the point is moved. With a selection that is left
      // to ShiftSelectedTimes.
      ApplyStartDelta(offset);
      MoveStartBy(offset);
    } else {
      store->ShiftSelectedTimes(offset);
    }
    if (store->EditingHost().IsXFineModeActive()) track->MoveMouseToTime(true, StartTime());
  }

  // 2. With Ctrl the address of the wave track under the mouse, and no volume change.
  if (keys & MK_CONTROL) {
    auto* timeline = dynamic_cast<IEditingMehrSpurControl*>(store->GetMultiTrackControl());
    // Without a timeline the target is the point's own address, so the difference is 0 and nothing
    // moves.
    const int32_t target = timeline ? timeline->GetAddressUnderMouse(GetSpurControlClass(), Address()) : Address();
    int32_t delta = target - Address();
    if (delta != 0) {
      if (single)
        ChangeAddress(target);
      else
        store->ShiftSelectedAddresses(delta, &control, true);
    }
    // Ends before the volume steps, so dragReferenceY_ also keeps its value while Ctrl is held.
    return 1;
  }

  // 3. to 5. The volumes.
  const bool leftChannel = mode == MouseActionVolumeMoveLeft;
  const bool yFine = wave->IsYFineModeActive();
  const int32_t height = track->GetClientHeight();
  const bool both = !(keys & MK_SHIFT);
  const bool changeL = leftChannel || both, changeR = !leftChannel || both;
  // The change is derived from this point alone and then applied to the others as a difference,
  // not as a common volume.
  int64_t d = VolumeDragDelta(leftChannel, yFine, dragReferenceY_, track->GetMousePoint().Y, height,
                              leftChannel ? volumeL_ : volumeR_);
  std::vector<TWaveVolumeCommand*> targets;
  if (single) {
    targets.push_back(this);
  } else {
    for (TCustomCommand* c : store->SelectedCommands())
      if (auto* point = dynamic_cast<TWaveVolumeCommand*>(c); point && !point->IsDeleted()) targets.push_back(point);
    // The dragged point takes part even if the selection does not contain it; otherwise its line
    // would not follow the mouse.
    if (std::find(targets.begin(), targets.end(), this) == targets.end()) targets.push_back(this);
  }
  // Every selected point stays within 0..1024 in each channel that changes (a single point
  // is limited by its setters alone).
  for (TWaveVolumeCommand* point : single ? std::vector<TWaveVolumeCommand*>{} : targets) {
    // The limit narrows from point to point so that the distances are kept: volumes of 900 and
    // 1000 with a change of 100 both rise by 24, to 924 and 1024.
    if (changeL) d = KeepVolumeInRange(d, point->volumeL_);
    if (changeR) d = KeepVolumeInRange(d, point->volumeR_);
  }
  if (TCommandStoreAccess access(store, true); d != 0 && access) {
    for (TWaveVolumeCommand* point : targets) {
      if (changeL) point->SetVolumeL(int32_t(point->volumeL_ + d));
      if (changeR) point->SetVolumeR(int32_t(point->volumeR_ + d));
      // Asks for shared access while the exclusive one is held, so the store's access has to allow
      // this nesting within one thread.
      point->InvalidateArea();
    }
  }

  // 6. The reference follows the dragged line.
  dragReferenceY_ = leftChannel ? LeftLineY(height, volumeL_) : RightLineY(height, volumeR_);
  if (yFine) wave->MoveMouseToY(dragReferenceY_);
  return 1;
}

namespace {
// Atomic, so that the hook can be set on one thread while another reads it.
std::atomic<TWaveCommand::TPopupHook> gWavePopupHook{nullptr};
}  // namespace

void TWaveCommand::SetPopupHook(TPopupHook hook) { gWavePopupHook.store(hook); }

void TWaveCommand::PopupAtCursor() {
  // Loaded once into a local, so that the test and the call use the same pointer even if the hook
  // is replaced in between. Without a hook nothing happens.
  if (const TPopupHook hook = gWavePopupHook.load()) hook(*this);
}
