/*
 * Holds the settings of one media source, such as its name, positions, rate, streams and filter
 * choices, and keeps the mixer and player in step with them. Setters take the object's write hold,
 * drop out if the value is unchanged, store it and mostly end in NotifyChanged, which restarts
 * whatever is playing. Source details live in Informator, which Assign, the comparisons and both
 * save formats handle alongside the object's own fields. BeginUpdate and EndUpdate bracket bulk
 * changes so that analysis waits for the outermost end. Users are counted in a list, and the last
 * one leaving marks the object for deletion.
 */
#include <algorithm>
#include <filesystem>

#include "foundation/Datei_Stream.h"
#include "foundation/Globale_FileRoutines.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_StreamingMEDIA_Player.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"

namespace {

// Scoped write hold. BeginWrite can refuse, so callers must test Held() before touching data, and
// the destructor ends just a hold that was granted. Holds nest on one thread: SetAudioEnabled
// keeps one while SetAudioStreamIndex takes another.
class TObjectWrite {
 public:
  explicit TObjectWrite(TKEL_StreamingMediaDataObject& o) : o_(o), held_(o.BeginWrite()) {}
  ~TObjectWrite() {
    if (held_) o_.EndWrite();
  }
  bool Held() const { return held_; }

 private:
  TKEL_StreamingMediaDataObject& o_;
  bool held_;
};
// Read counterpart of TObjectWrite, with the same duty to test Held(). It is also taken inside a
// write hold, for instance when LoadFromSection ends in Analyse.
class TObjectRead {
 public:
  explicit TObjectRead(TKEL_StreamingMediaDataObject& o) : o_(o), held_(o.BeginRead()) {}
  ~TObjectRead() {
    if (held_) o_.EndRead();
  }
  bool Held() const { return held_; }

 private:
  TKEL_StreamingMediaDataObject& o_;
  bool held_;
};

// Without a media manager the answer is false, so NotifyChanged then works as it does outside
// loading.
bool ObjectProjectIsLoading() {
  auto* manager = GlobalMediaManager.load();
  return manager && manager->ProjectLoading.load();
}

bool IsExistingFileOrURL(const std::string& name) {
  return !name.empty() && FileExistsOrURL(name);
}

// Lets LoadFromStream cap a stored count by the bytes left: with 400 bytes remaining, a count
// above 100 is refused before any configuration is created.
constexpr int32_t kMinFilterConfigBytes = 4;

}  // namespace

TKEL_StreamingMediaDataObject::TKEL_StreamingMediaDataObject() {
  // Created before registering, so the manager never lists an object that has no Informator.
  // registryID_ 0 means not registered, which is what the destructor tests.
  Informator = std::make_unique<TKEL_MediaInformator>(this, 0, "", -1);
  if (auto* manager = GetStreamingMediaObjectsManager()) registryID_ = manager->Register(this);
}

// The caller owns the copy. Users and player are not carried over, and no analysis is run. A null
// source gives an object with the defaults from Assign's reset branch.
std::unique_ptr<TKEL_StreamingMediaDataObject> TKEL_StreamingMediaDataObject::CreateCopy(
    TKEL_StreamingMediaDataObject* source) {
  auto copy = std::make_unique<TKEL_StreamingMediaDataObject>();
  copy->Assign(source, true, true, false);
  return copy;
}

TKEL_StreamingMediaDataObject::~TKEL_StreamingMediaDataObject() {
  // Declared first, so the write hold lasts until after Unregister has taken the object off the
  // manager's list.
  TObjectWrite lock(*this);
  if (lock.Held()) FilterConfigs.clear();
  if (registryID_ != 0)
    if (auto* manager = GetStreamingMediaObjectsManager()) manager->Unregister(registryID_);
}

// On true, the read hold stays open until the matching EndUpdate, so every successful call needs
// exactly one. On false nothing was taken and EndUpdate must not be called.
bool TKEL_StreamingMediaDataObject::BeginUpdate() {
  if (!BeginRead()) return false;
  UpdateCount.fetch_add(1);
  return true;
}

bool TKEL_StreamingMediaDataObject::EndUpdate(bool analyse) {
  bool result = false;
  // Only the outermost end analyses: with two updates open, the first EndUpdate goes from 2 to 1
  // and returns false, the second reaches 0. The read hold is given back after the analysis, not
  // before.
  if (UpdateCount.fetch_sub(1) - 1 == 0 && analyse) result = Analyse();
  EndRead();
  return result;
}

// Duplicates are kept, so a user added twice must be removed twice. The command may be null;
// SetSourceName checks for that.
void TKEL_StreamingMediaDataObject::AddUser(const void* user, TCustomCommand* command) {
  std::lock_guard guard(UsersLock);
  Users.push_back(TUser{user, command});
}

// Drops one entry for the user and, once the list is empty, sets Released. From then on calls
// return false. A user that is not in the list still gets true, because the result tells that the
// call was processed, not that an entry was found.
bool TKEL_StreamingMediaDataObject::RemoveUserRef(const void* user, bool refSet) {
  if (Released || !refSet) return false;
  {
    std::lock_guard guard(UsersLock);
    auto it = std::find_if(Users.begin(), Users.end(), [&](const TUser& u) { return u.Object == user; });
    if (it != Users.end()) Users.erase(it);
    if (Users.empty()) Released = true;
  }
  // The object is not deleted here, since the caller is still working inside it; the manager is
  // just told that there is something to delete.
  if (Released)
    if (auto* manager = GetStreamingMediaObjectsManager()) manager->SetDeletionsPending();
  TKEL_streamingMEDIA_Player_BaseClass* player = GetPlayer();
  // The leaving user may be the player itself. Its data object is checked again under the player's
  // own lock, because it may have moved on to another object, which must stay attached.
  if (player && static_cast<const void*>(player) == user) {
    player->Lock();
    if (player->GetMediaDataObject() == this) player->SetMediaDataObject(nullptr);
    player->Unlock();
  }
  return true;
}

// PlayerLock covers the pointer alone. Changing the player's data object needs the player's own
// Lock, as in RemoveUserRef.
TKEL_streamingMEDIA_Player_BaseClass* TKEL_StreamingMediaDataObject::GetPlayer() {
  std::lock_guard guard(PlayerLock);
  return Player;
}
void TKEL_StreamingMediaDataObject::SetPlayer(TKEL_streamingMEDIA_Player_BaseClass* player) {
  std::lock_guard guard(PlayerLock);
  Player = player;
}

void TKEL_StreamingMediaDataObject::NotifyChanged() {
  // Loading a project sets many values in a row; without this test each one would restart
  // playback.
  if (ObjectProjectIsLoading()) return;
  if (HasAudio())
    if (auto* mixer = GetStreamingMediaMixer()) {
      const int64_t t = mixer->GetFirstUsedPlayerTime();
      // The mixer is bothered only if its current time lies in this object's range, both ends
      // included. With a range of 20000000 to 50000000 (2 s to 5 s), time 30000000 triggers it and
      // 60000000 does not.
      if (t >= StartPosRefTime && t <= EndPosRefTime) {
        mixer->TriggerLookAhead();
        // In this state the look-ahead alone is not relied on, so a refresh is requested as well.
        if (mixer->GetTransportState() == 2) mixer->RequestPausedRefresh();
      }
    }
  if (auto* player = GetPlayer(); player && player->IsReady()) {
    player->RequestRestart();
    player->TriggerResync(true);
  }
}

// Each position is kept twice, in milliseconds and in 100 ns units, and ms and refTime must be the
// two members of one such pair. From 1500 ms comes 15000000. From a reference time of 15009999
// comes 1500 ms, cut off, while the exact reference time is kept.
void TKEL_StreamingMediaDataObject::SetPosition(int64_t& ms, int64_t& refTime, int64_t value, bool valueIsMS) {
  TObjectWrite lock(*this);
  if (!lock.Held()) return;
  const int64_t newMS = valueIsMS ? value : value / 10000;
  const int64_t newRef = valueIsMS ? value * 10000 : value;
  // Both values are compared, so a move of less than a millisecond still counts as a change.
  if (newMS == ms && newRef == refTime) return;
  ms = newMS;
  refTime = newRef;
  NotifyChanged();
}

void TKEL_StreamingMediaDataObject::SetPlaybackRate(double rate) {
  TObjectWrite lock(*this);
  if (!lock.Held()) return;
  // Clamped before the comparison: asking for 20 when the rate is already 10 changes nothing and
  // restarts nothing.
  rate = std::clamp(rate, 0.1, 10.0);
  if (rate == PlaybackRate) return;
  PlaybackRate = rate;
  NotifyChanged();
}
void TKEL_StreamingMediaDataObject::SetLoadPosMS(int64_t ms) { SetPosition(LoadPosMS, LoadPosRefTime, ms, true); }
void TKEL_StreamingMediaDataObject::SetStartPosMS(int64_t ms) { SetPosition(StartPosMS, StartPosRefTime, ms, true); }
void TKEL_StreamingMediaDataObject::SetEndPosMS(int64_t ms) { SetPosition(EndPosMS, EndPosRefTime, ms, true); }
void TKEL_StreamingMediaDataObject::SetPlayToPosMS(int64_t ms) { SetPosition(PlayToPosMS, PlayToPosRefTime, ms, true); }
void TKEL_StreamingMediaDataObject::SetPlayToPosRefTime(int64_t t) {
  SetPosition(PlayToPosMS, PlayToPosRefTime, t, false);
}
// Negative starts become 0 here and in the reference-time variant, so the stored start is never
// before the beginning of the media.
void TKEL_StreamingMediaDataObject::SetPlayFromPosMS(int64_t ms) {
  SetPosition(PlayFromPosMS, PlayFromPosRefTime, std::max<int64_t>(ms, 0), true);
}
void TKEL_StreamingMediaDataObject::SetPlayFromPosRefTime(int64_t t) {
  SetPosition(PlayFromPosMS, PlayFromPosRefTime, std::max<int64_t>(t, 0), false);
}

// An index of -1 means no audio, as set by SetAudioEnabled(false). An unchanged index returns
// early and so avoids a needless restart.
void TKEL_StreamingMediaDataObject::SetAudioStreamIndex(int32_t index) {
  TObjectWrite lock(*this);
  if (!lock.Held() || index == Informator->PreferredAudioStreamIndex) return;
  Informator->SetPreferredAudioStreamIndex(index);
  NotifyChanged();
}
void TKEL_StreamingMediaDataObject::SetVideoStreamIndex(int32_t index) {
  TObjectWrite lock(*this);
  if (!lock.Held() || !Informator || index == Informator->PreferredVideoStreamIndex) return;
  Informator->SetPreferredVideoStreamIndex(index);
  NotifyChanged();
}
void TKEL_StreamingMediaDataObject::SetSourceIndex(int32_t index) {
  TObjectWrite lock(*this);
  if (!lock.Held() || index == Informator->GetSourceIndex()) return;
  Informator->SetSourceIndex(index);
  NotifyChanged();
}

// Drops a name that doesn't suit the new type. Going to type 0 clears a name that is neither an
// existing file nor a URL; going to another type clears one that is. Since the name can vanish,
// loaders set the type first and the name after it.
void TKEL_StreamingMediaDataObject::SetSourceType(uint8_t type) {
  TObjectWrite lock(*this);
  if (!lock.Held() || !Informator || type == Informator->GetSourceType()) return;
  try {
    const std::string name = Informator->GetSourceName();
    if (type == 0) {
      Informator->SetSourceIndex(-1);
      if (!IsExistingFileOrURL(name)) {
        Informator->SetSourceName("");
        DisplayName.clear();
      }
    } else if (IsExistingFileOrURL(name)) {
      Informator->SetSourceName("");
      DisplayName.clear();
    }
    Informator->SetSourceType(type);
    NotifyChanged();
  } catch (...) {
    // The preferred filters belonged to the old type, so they are cleared on failure too, before
    // the exception goes on to the caller.
    ResetFilterChoices(false);
    throw;
  }
  ResetFilterChoices(false);
}

// Callers must hold the write lock and have type and name set already, since both decide the text.
// Type 1 with the name "Camera" gives "Live: Camera"; URLs and network paths stay whole.
void TKEL_StreamingMediaDataObject::RebuildDisplayName() {
  const std::string name = Informator->GetSourceName();
  if (Informator->GetSourceType() == 1)
    DisplayName = "Live: " + name;
  else if (IsURLOrNetworkPath(name))
    DisplayName = name;
  else
    DisplayName = ExtractFileNameOrURL(name);
}

void TKEL_StreamingMediaDataObject::SetSourceName(const std::string& name) {
  TObjectWrite lock(*this);
  if (!lock.Held() || SameTextLocked(name, Informator->GetSourceName())) return;
  if (!name.empty()) {
    Informator->SetSourceName(name);
    RebuildDisplayName();
    NotifyChanged();
  } else {
    // Clearing the name leaves mixer and player alone, as NotifyChanged is called just for a new,
    // non-empty name.
    DisplayName.clear();
    Informator->SetSourceName("");
  }
  // Runs for new and cleared names alike, because the set of files to watch changes in both cases.
  std::lock_guard guard(UsersLock);
  for (const auto& user : Users)
    if (user.Command && user.Command->Store()) user.Command->Store()->RequestFileWatchRebuild();
}

// Doesn't call NotifyChanged, so a new ratio causes no restart; Analyse relies on this method to
// store the ratio it measured.
void TKEL_StreamingMediaDataObject::SetVideoAspectRatio(double ratio) {
  TObjectWrite lock(*this);
  if (lock.Held()) VideoAspectRatio = ratio;
}
void TKEL_StreamingMediaDataObject::SetAudioMasterVolumeFactor(double factor) {
  if (factor != AudioMasterVolumeFactor) AudioMasterVolumeFactor = factor;
}
// Switching off stores -1 and forgets the stream that was chosen: index 2, off and on again gives
// 0. Switching on while a stream is already chosen leaves that choice as it is.
void TKEL_StreamingMediaDataObject::SetAudioEnabled(bool enabled) {
  TObjectWrite lock(*this);
  if (!lock.Held()) return;
  if (!enabled)
    SetAudioStreamIndex(-1);
  else if (GetAudioStreamIndex() < 0)
    SetAudioStreamIndex(0);
}
// Works like SetAudioEnabled, with the same loss of the chosen index when switched off.
void TKEL_StreamingMediaDataObject::SetVideoEnabled(bool enabled) {
  TObjectWrite lock(*this);
  if (!lock.Held()) return;
  if (!enabled)
    SetVideoStreamIndex(-1);
  else if (GetVideoStreamIndex() < 0)
    SetVideoStreamIndex(0);
}

// With clearSource false the name, type and index survive and just the filter choices go. Writes
// to Informator directly instead of through the setters, so no restart is triggered from here.
void TKEL_StreamingMediaDataObject::ResetFilterChoices(bool clearSource) {
  TObjectWrite lock(*this);
  if (!lock.Held()) return;
  if (clearSource) {
    Informator->SetSourceName("");
    DisplayName.clear();
    Informator->SetSourceType(0);
    Informator->SetSourceIndex(-1);
  }
  Informator->ClearUsedFilterIDs(true, true, true);
  Informator->PreferredSource.Clear();
  Informator->PreferredSplitter.Clear();
  Informator->PreferredVideoCodec.Clear();
  Informator->PreferredAudioCodec.Clear();
}

std::string TKEL_StreamingMediaDataObject::GetDisplayName() const {
  const int32_t index = GetSourceIndex();
  // Index 2 turns "clip" into "clip (2)"; a negative index adds nothing.
  return index >= 0 ? DisplayName + " (" + std::to_string(index) + ")" : DisplayName;
}

// Null means either a refused read hold or an index out of range. The entry stays owned by this
// object, and shrinking the list through SetFilterConfigCount destroys it.
TKEL_DShowFilterConfiguration* TKEL_StreamingMediaDataObject::GetFilterConfig(int32_t index) {
  TObjectRead lock(*this);
  if (!lock.Held() || index < 0 || index >= int32_t(FilterConfigs.size())) return nullptr;
  return FilterConfigs[size_t(index)].get();
}
int32_t TKEL_StreamingMediaDataObject::GetFilterConfigCount() {
  TObjectRead lock(*this);
  return lock.Held() ? int32_t(FilterConfigs.size()) : 0;
}
// This and the similar getters below return the address of a part of Informator, so callers must
// not delete it, and changes made through it take effect without NotifyChanged.
TKEL_DShowFilterConfiguration* TKEL_StreamingMediaDataObject::GetSourceFilterConfig() {
  TObjectRead lock(*this);
  return lock.Held() ? &Informator->PreferredSource : nullptr;
}
TKEL_DShowFilterConfiguration* TKEL_StreamingMediaDataObject::GetSplitterFilterConfig() {
  TObjectRead lock(*this);
  return lock.Held() ? &Informator->PreferredSplitter : nullptr;
}
TKEL_DShowFilterConfiguration* TKEL_StreamingMediaDataObject::GetAdditionalVideoFilterConfig() {
  TObjectRead lock(*this);
  return lock.Held() ? &Informator->PreferredAdditionalVideoFilter : nullptr;
}
TKEL_MediaStreamInfos* TKEL_StreamingMediaDataObject::GetAudioStreamInfos() {
  TObjectRead lock(*this);
  return lock.Held() ? &Informator->GetAudioStreamInfos(GetAudioStreamIndex()) : nullptr;
}
TKEL_MediaStreamInfos* TKEL_StreamingMediaDataObject::GetVideoStreamInfos() {
  TObjectRead lock(*this);
  return lock.Held() ? &Informator->GetVideoStreamInfos(GetVideoStreamIndex()) : nullptr;
}

// Entries are created before the resize because resize alone would fill up with null pointers,
// which the comparing, copying and saving loops would dereference. Going from 3 to 5 adds two
// blank configurations, going to 1 destroys the last two, and a negative count empties the list.
void TKEL_StreamingMediaDataObject::SetFilterConfigCount(int32_t count) {
  TObjectWrite lock(*this);
  if (!lock.Held()) return;
  count = std::max(count, 0);
  while (int32_t(FilterConfigs.size()) < count)
    FilterConfigs.push_back(std::make_unique<TKEL_DShowFilterConfiguration>(nullptr));
  FilterConfigs.resize(size_t(count));
}
// A null config still adds an entry, left blank.
void TKEL_StreamingMediaDataObject::AddFilterConfig(const TKEL_DShowFilterConfiguration* config) {
  TObjectWrite lock(*this);
  if (!lock.Held()) return;
  FilterConfigs.push_back(std::make_unique<TKEL_DShowFilterConfiguration>(nullptr));
  if (config) FilterConfigs.back()->Assign(config);
}
// Compares by place, so the same configurations in another order count as different. A refused
// hold gives false here.
bool TKEL_StreamingMediaDataObject::FilterConfigsEqual(TKEL_StreamingMediaDataObject* other) {
  TObjectRead lock(*this);
  TObjectRead otherLock(*other);
  if (!lock.Held() || !otherLock.Held() || FilterConfigs.size() != other->FilterConfigs.size()) return false;
  for (size_t i = 0; i < FilterConfigs.size(); ++i)
    if (!FilterConfigs[i]->IsEqualTo(other->FilterConfigs[i].get())) return false;
  return true;
}
void TKEL_StreamingMediaDataObject::AssignFilterConfigs(TKEL_StreamingMediaDataObject* other) {
  TObjectWrite lock(*this);
  TObjectRead otherLock(*other);
  if (!lock.Held() || !otherLock.Held()) return;
  // Matching the sizes first keeps both lists in range for the loop; entries are copied by value,
  // so the two objects never share a configuration.
  SetFilterConfigCount(int32_t(other->FilterConfigs.size()));
  for (size_t i = 0; i < FilterConfigs.size(); ++i) FilterConfigs[i]->Assign(other->FilterConfigs[i].get());
}

// Copies everything that describes the source, or resets to defaults if source is null. The result
// is that of the analysis, not of the copying: with analyse false, or inside another open update,
// it is false even after a complete copy.
bool TKEL_StreamingMediaDataObject::Assign(TKEL_StreamingMediaDataObject* source, bool copyAudio,
                                           bool copyVideo, bool analyse) {
  if (source == this) return false;
  if (!BeginRead()) return false;
  bool result = false;
  if (BeginUpdate()) {
    if (source) {
      // Held until name, positions, Informator and filter configurations are all taken over, so
      // they belong to one state of the source.
      if (source->BeginRead()) {
        {
          // The inner block ends this write hold before Informator and the filter configurations
          // are copied. Fields are set directly rather than through the setters, which would call
          // NotifyChanged for each one.
          TObjectWrite lock(*this);
          if (lock.Held()) {
            DisplayName = source->DisplayName;
            LoadPosRefTime = source->LoadPosRefTime, LoadPosMS = source->LoadPosMS;
            StartPosRefTime = source->StartPosRefTime, StartPosMS = source->StartPosMS;
            EndPosRefTime = source->EndPosRefTime, EndPosMS = source->EndPosMS;
            PlayToPosRefTime = source->PlayToPosRefTime, PlayToPosMS = source->PlayToPosMS;
            PlayFromPosRefTime = source->PlayFromPosRefTime, PlayFromPosMS = source->PlayFromPosMS;
            PlaybackRate = source->PlaybackRate;
            VMBE_UseGlobalSettings = source->VMBE_UseGlobalSettings;
            VMBE_ON = source->VMBE_ON;
            VMBE_BufferLengthTotal = source->VMBE_BufferLengthTotal;
            VMBE_BufferStepOffset = source->VMBE_BufferStepOffset;
            VMBE_FrameBlendingTechnique = source->VMBE_FrameBlendingTechnique;
            UseOwnClock = source->UseOwnClock;
            Loop = source->Loop;
            Loop_CrossfadeTime = source->Loop_CrossfadeTime;
            // The ratio goes with the video half and the volume with the audio half, so copying
            // one half leaves the other's value alone.
            if (copyVideo) VideoAspectRatio = source->VideoAspectRatio;
            if (copyAudio) AudioMasterVolumeFactor = source->AudioMasterVolumeFactor;
            AssignFailed = false;
          } else {
            AssignFailed = true;
          }
        }
        Informator->Assign(source->Informator.get(), copyAudio, copyVideo, analyse);
        AssignFilterConfigs(source);
        source->EndRead();
      }
    } else {
      TObjectWrite lock(*this);
      if (lock.Held()) {
        Informator->SetSourceType(0);
        Informator->SetSourceName("");
        DisplayName.clear();
        // Both units of each position are reset together, as the pairs must agree.
        LoadPosMS = LoadPosRefTime = StartPosMS = StartPosRefTime = EndPosMS = EndPosRefTime = 0;
        PlayFromPosMS = PlayFromPosRefTime = PlayToPosMS = PlayToPosRefTime = 0;
        PlaybackRate = 1.0;
        Informator->SetPreferredAudioStreamIndex(-1);
        Informator->SetPreferredVideoStreamIndex(-1);
        VMBE_UseGlobalSettings = true;
        Informator->LastResult = S_OK;
      }
    }
    result = EndUpdate(analyse);
  }
  EndRead();
  return result;
}

// Adapts the general interface: another kind of object is unequal, and the last two flags have no
// effect. Video is compared and the object's audio settings are left out. The casts are needed
// because taking a read hold isn't a const operation.
bool TKEL_StreamingMediaDataObject::IsEqualTo(const IKEL_MediaDataObject& other, bool ignorePositions,
                                              bool /*ignoreFilters*/, bool /*ignoreNames*/) const {
  auto* o = dynamic_cast<const TKEL_StreamingMediaDataObject*>(&other);
  if (!o) return false;
  if (o == this) return true;
  return const_cast<TKEL_StreamingMediaDataObject*>(this)->IsEqualTo(const_cast<TKEL_StreamingMediaDataObject*>(o),
                                                                      ignorePositions, true, false);
}

IKEL_MediaDataObject::TStreams TKEL_StreamingMediaDataObject::Streams() const {
  auto* self = const_cast<TKEL_StreamingMediaDataObject*>(this);
  TStreams s;
  s.HasVideo = HasVideo();
  s.HasAudio = HasAudio();
  s.Loop = UseOwnClock;  // played by a loop or playlist player
  s.SourceFileName = GetSourceName();
  // Size and aspect are filled in only if there is video and its stream infos can be had;
  // otherwise they keep the defaults of TStreams.
  if (s.HasVideo)
    if (TKEL_MediaStreamInfos* info = self->GetVideoStreamInfos()) {
      const TRect r = info->GetVideoRect();
      s.VideoWidth = r.Right - r.Left;
      s.VideoHeight = r.Bottom - r.Top;
      s.VideoAspect = info->GetVideoAspectRatio();
    }
  s.VideoBottomUp = self->GetInformator()->FlipVideoVertically;
  return s;
}

// ignorePositions leaves out more than positions: volume, aspect ratio, playback rate and
// crossfade time are skipped too. Positions are compared in milliseconds, so differences below one
// millisecond don't count.
bool TKEL_StreamingMediaDataObject::IsEqualTo(TKEL_StreamingMediaDataObject* o, bool ignorePositions,
                                              bool compareVideo, bool compareAudio) {
  if (!o) return false;
  TObjectRead otherLock(*o);
  TObjectRead lock(*this);
  // A refused hold reports equal, unlike FilterConfigsEqual, which reports different.
  if (!otherLock.Held() || !lock.Held()) return true;
  if (!SameTextLocked(GetSourceName(), o->GetSourceName()) || GetSourceType() != o->GetSourceType() ||
      UseOwnClock != o->UseOwnClock)
    return false;
  if (compareAudio && (GetAudioStreamIndex() != o->GetAudioStreamIndex() ||
                       (!ignorePositions && AudioMasterVolumeFactor != o->AudioMasterVolumeFactor)))
    return false;
  // Ratios less than 0.0001 apart count as equal, so 1.77777 matches 1.77778 despite rounding.
  if (compareVideo &&
      (GetVideoStreamIndex() != o->GetVideoStreamIndex() || VMBE_UseGlobalSettings != o->VMBE_UseGlobalSettings ||
       VMBE_ON != o->VMBE_ON || VMBE_BufferLengthTotal != o->VMBE_BufferLengthTotal ||
       VMBE_FrameBlendingTechnique != o->VMBE_FrameBlendingTechnique ||
       (!ignorePositions && std::abs(VideoAspectRatio - o->VideoAspectRatio) >= 0.0001)))
    return false;
  if (!ignorePositions &&
      (LoadPosMS != o->LoadPosMS || StartPosMS != o->StartPosMS || EndPosMS != o->EndPosMS ||
       PlayFromPosMS != o->PlayFromPosMS || PlayToPosMS != o->PlayToPosMS || PlaybackRate != o->PlaybackRate ||
       Loop_CrossfadeTime != o->Loop_CrossfadeTime))
    return false;
  return Loop == o->Loop && Informator->IsEqualTo(o->Informator.get(), ignorePositions, compareVideo, compareAudio) &&
         FilterConfigsEqual(o);
}

// Returns true only if new information was taken over. Does nothing unless Informator asks for
// analysis.
bool TKEL_StreamingMediaDataObject::Analyse() {
  TObjectRead lock(*this);
  if (!lock.Held() || !Informator->NeedsAnalysis) return false;
  bool result = false;
  TKEL_streamingMEDIA_Player_BaseClass* player = GetPlayer();
  // A type 1 source whose player is busy with another data object is examined by running it. The
  // snapshot in before shows whether the restart changed Informator; if so, the player's object is
  // copied with analyse false, so that the copy doesn't start a further analysis.
  if (player && GetSourceType() == 1 && player->GetMediaDataObject() != this) {
    TKEL_MediaInformator before(nullptr, 0, "", -1);
    before.Assign(Informator.get(), true, true, false);
    player->RequestRestart();
    if (player->WaitUntilRunning(30000) &&
        !before.IsEqualTo(Informator.get(), true, HasVideo(), HasAudio())) {
      Assign(player->GetMediaDataObject(), HasAudio(), HasVideo(), false);
      result = true;
    }
  } else if (Informator->Analyse()) {
    const int32_t count = Informator->GetVideoStreamCount();
    const int32_t index = GetVideoStreamIndex();
    double ratio = 0;
    // Takes the chosen stream if its index exists, otherwise the first one: index 3 with two
    // streams uses stream 0. A ratio of 0 leaves the stored one untouched.
    if (index >= 0 && index < count)
      ratio = Informator->GetVideoStreamInfos(index).GetVideoAspectRatio();
    else if (count > 0)
      ratio = Informator->GetVideoStreamInfos(0).GetVideoAspectRatio();
    if (ratio > 0) SetVideoAspectRatio(ratio);
    result = true;
  }
  // Cleared on success only, so a failed attempt is repeated at the next call.
  if (result) Informator->NeedsAnalysis = false;
  return result;
}

// ---- Persistence ----

void TKEL_StreamingMediaDataObject::SaveToSection(TSectionItemDatei& f, const std::string& section) {
  // An object without a source name writes nothing, and LoadFromSection in turn changes nothing
  // when the name is missing.
  TObjectRead lock(*this);
  if (!lock.Held() || GetSourceName().empty()) return;
  f.WriteInt64(section, "SMOD_SourceType", GetSourceType());
  f.WriteString(section, "SMOD_SourceFile", GetSourceName());
  f.WriteInt64(section, "SMOD_SourceIndex", GetSourceIndex());
  f.WriteInt64(section, "SMOD_StartPosMS", StartPosMS);
  f.WriteInt64(section, "SMOD_PlayToPosMS", PlayToPosMS);
  f.WriteInt64(section, "SMOD_PlayFromPosMS", PlayFromPosMS);
  f.WriteFloat(section, "SMOD_PlaybackRate", PlaybackRate);
  f.WriteFloat(section, "SMOD_VideoAspectRatio", VideoAspectRatio);
  f.WriteFloat(section, "SMOD_AudioMasterVolumeFactor", AudioMasterVolumeFactor);
  f.WriteBool(section, "SMOD_VMBE_UseGlobalSettings", VMBE_UseGlobalSettings);
  f.WriteBool(section, "SMOD_VMBE_ON", VMBE_ON);
  f.WriteInt64(section, "SMOD_VMBE_BufferLengthTotal", VMBE_BufferLengthTotal);
  // The step edited in the command's editor is kept with the project too, not only in
  // copies; older files without the key read the default.
  f.WriteInt64(section, "SMOD_VMBE_BufferStepOffset", VMBE_BufferStepOffset);
  f.WriteInt64(section, "SMOD_VMBE_FrameBlendingTechnique", VMBE_FrameBlendingTechnique);
  f.WriteBool(section, "SMOD_UseOwnClock", UseOwnClock);
  f.WriteBool(section, "SMOD_Loop", Loop);
  f.WriteInt64(section, "SMOD_Loop_CrossfadeTime", Loop_CrossfadeTime);
  // Informator and the filter configurations share this section with the keys above; the
  // configurations are told apart by their index.
  Informator->SaveToSection(f, section);
  f.WriteInt64(section, "SMOD_NumFilterConfigs", int64_t(FilterConfigs.size()));
  for (size_t n = 0; n < FilterConfigs.size(); ++n) FilterConfigs[n]->SaveToSectionIndexed(f, section, int(n));
}

// Each read passes the current value as its default, so a missing key leaves the setting as it
// was. The filter count is the exception: without its key the list is emptied.
void TKEL_StreamingMediaDataObject::LoadFromSection(TSectionItemDatei& f, const std::string& section) {
  TObjectWrite lock(*this);
  if (!lock.Held() || !BeginUpdate()) return;
  const std::string name = f.ReadString(section, "SMOD_SourceFile", "");
  if (!name.empty()) {
    // The order matters: changing the type can clear the name, reset the index to -1 and drop the
    // preferred filters, so name, index and Informator have to follow it.
    SetSourceType(uint8_t(f.ReadInt64(section, "SMOD_SourceType", GetSourceType())));
    SetSourceName(name);
    SetSourceIndex(int32_t(f.ReadInt64(section, "SMOD_SourceIndex", GetSourceIndex())));
    SetStartPosMS(f.ReadInt64(section, "SMOD_StartPosMS", StartPosMS));
    SetPlayToPosMS(f.ReadInt64(section, "SMOD_PlayToPosMS", PlayToPosMS));
    SetPlayFromPosMS(f.ReadInt64(section, "SMOD_PlayFromPosMS", PlayFromPosMS));
    SetPlaybackRate(f.ReadFloat(section, "SMOD_PlaybackRate", PlaybackRate));
    SetVideoAspectRatio(f.ReadFloat(section, "SMOD_VideoAspectRatio", VideoAspectRatio));
    SetAudioMasterVolumeFactor(f.ReadFloat(section, "SMOD_AudioMasterVolumeFactor", AudioMasterVolumeFactor));
    VMBE_UseGlobalSettings = f.ReadBool(section, "SMOD_VMBE_UseGlobalSettings", VMBE_UseGlobalSettings);
    VMBE_ON = f.ReadBool(section, "SMOD_VMBE_ON", VMBE_ON);
    VMBE_BufferLengthTotal = f.ReadInt64(section, "SMOD_VMBE_BufferLengthTotal", VMBE_BufferLengthTotal);
    VMBE_BufferStepOffset = f.ReadInt64(section, "SMOD_VMBE_BufferStepOffset", VMBE_BufferStepOffset);
    VMBE_FrameBlendingTechnique =
        uint8_t(f.ReadInt64(section, "SMOD_VMBE_FrameBlendingTechnique", VMBE_FrameBlendingTechnique));
    UseOwnClock = f.ReadBool(section, "SMOD_UseOwnClock", UseOwnClock);
    Loop = f.ReadBool(section, "SMOD_Loop", Loop);
    Loop_CrossfadeTime = f.ReadInt64(section, "SMOD_Loop_CrossfadeTime", Loop_CrossfadeTime);
    Informator->LoadFromSection(f, section);
    // Files before 4.401 keep source and splitter under these two prefixes, read after Informator
    // so that they have the last word.
    if (f.Version < 4.401L) {
      Informator->PreferredSource.LoadFromSection(f, section, "SMOD_CaptureDevice", true);
      Informator->PreferredSplitter.LoadFromSection(f, section, "SMOD_Crossbar", true);
    }
    SetFilterConfigCount(int32_t(f.ReadInt64(section, "SMOD_NumFilterConfigs", 0)));
    for (size_t n = 0; n < FilterConfigs.size(); ++n) FilterConfigs[n]->LoadFromSectionIndexed(f, section, int(n));
  }
  // Analyses the loaded source if no outer update is open and Informator needs it.
  EndUpdate(true);
}

// The stream has no keys, so order and width of the fields must match LoadFromStream exactly; a
// change here needs the same change there.
bool TKEL_StreamingMediaDataObject::SaveToStream(TKELFileStream& s) {
  TObjectRead lock(*this);
  if (!lock.Held()) return false;
  s.WriteInteger(GetSourceType());
  s.WriteString(GetSourceName());
  s.WriteInteger(GetSourceIndex());
  s.WriteInteger(int32_t(LoadPosMS));
  s.WriteInteger(int32_t(StartPosMS));
  s.WriteInteger(int32_t(PlayToPosMS));
  s.WriteInteger(int32_t(PlayFromPosMS));
  s.WriteExtended(PlaybackRate);
  s.WriteExtended(AudioMasterVolumeFactor);
  s.WriteExtended(VideoAspectRatio);
  s.WriteByte(VMBE_UseGlobalSettings);
  s.WriteByte(VMBE_ON);
  s.WriteInteger(int32_t(VMBE_BufferLengthTotal));
  s.WriteInteger(int32_t(VMBE_BufferStepOffset));
  s.WriteInteger(VMBE_FrameBlendingTechnique);
  s.WriteByte(UseOwnClock);
  s.WriteByte(Loop);
  s.WriteInteger(int32_t(Loop_CrossfadeTime));
  s.WriteInteger(int32_t(FilterConfigs.size()));
  for (const auto& config : FilterConfigs) config->SaveToStream(s);
  Informator->SaveToStream(s);
  // Asked once at the end for the whole sequence instead of after each write.
  return !s.WriteFailed();
}

bool TKEL_StreamingMediaDataObject::LoadFromStream(TKELFileStream& s) {
  TObjectWrite lock(*this);
  if (!lock.Held() || !BeginUpdate()) return false;
  bool ok = false;
  // The loop runs once; it lets each break skip the remaining reads and still reach EndUpdate.
  // Values read before a break stay set, so false can mean a partly loaded object.
  do {
    if (s.GetSize() - s.GetPosition() < 4) break;
    SetSourceType(uint8_t(s.ReadInteger()));
    SetSourceName(s.ReadString());
    // Index, four positions, three floats, the VMBE, clock and loop values, the count.
    if (s.GetSize() - s.GetPosition() < 4 * 5 + 30 + 2 + 12 + 2 + 4 + 4) break;
    // The check above asks for 20 + 30 + 2 + 12 + 2 + 4 + 4 = 74 bytes, which covers every
    // fixed-size field down to the count.
    SetSourceIndex(s.ReadInteger());
    SetLoadPosMS(s.ReadInteger());
    SetStartPosMS(s.ReadInteger());
    SetPlayToPosMS(s.ReadInteger());
    SetPlayFromPosMS(s.ReadInteger());
    SetPlaybackRate(double(s.ReadExtended()));
    SetAudioMasterVolumeFactor(double(s.ReadExtended()));
    SetVideoAspectRatio(double(s.ReadExtended()));
    VMBE_UseGlobalSettings = s.ReadByte() != 0;
    VMBE_ON = s.ReadByte() != 0;
    VMBE_BufferLengthTotal = s.ReadInteger();
    VMBE_BufferStepOffset = s.ReadInteger();
    VMBE_FrameBlendingTechnique = uint8_t(s.ReadInteger());
    UseOwnClock = s.ReadByte() != 0;
    Loop = s.ReadByte() != 0;
    Loop_CrossfadeTime = s.ReadInteger();
    const int32_t count = s.ReadInteger();
    // Refuses a negative count or one that the remaining bytes can't hold: with 40 bytes left, 10
    // passes and 11 doesn't.
    if (count < 0 || count > (s.GetSize() - s.GetPosition()) / kMinFilterConfigBytes) break;
    SetFilterConfigCount(count);
    bool configsRead = true;
    // After the first failure the && skips the other configurations, since the stream position can
    // no longer be relied on.
    for (auto& config : FilterConfigs) configsRead = configsRead && config->LoadFromStream(s);
    if (!configsRead) break;
    ok = Informator->LoadFromStream(s);
  } while (false);
  EndUpdate(false);
  return ok;
}
