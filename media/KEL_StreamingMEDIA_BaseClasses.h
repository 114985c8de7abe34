/*
 * Describes a media source and carries it between commands, players, the renderer and storage. A
 * TKEL_StreamingMediaDataObject owns one TKEL_MediaInformator, which owns the stream infos found
 * in the source and the preferred filter configurations. Choices come in through the setters,
 * graph building fills the informator with streams and used filters, and the getters hand the
 * results out. The data object and its informator have separate read/write locks with bounded
 * waits, so a Begin call can fail and its result has to be checked before the matching End.
 * Pointers handed out here are borrowed from these owners.
 */
#pragma once
// The media data model: stream infos, filter configurations, the informator of one source
// and the streamingMEDIA object that a load-object command holds. Filters are FFmpeg
// components here ("demuxer:", "decoder:", "filter:", "device:" + name), each with a
// name-based GUID, so the stored keys keep their form.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KEL_Locks.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_Renderer_Types.h"

class TKELFileStream;
class TCustomCommand;
class TKEL_StreamingMediaDataObject;
class TKEL_streamingMEDIA_Player_BaseClass;

// A reader gives up after one second, while a writer waits up to thirty. An access can therefore
// be refused, and no caller may assume that it got in.
inline constexpr uint32_t kMediaReadTimeoutMs = 1000;
inline constexpr uint32_t kMediaWriteTimeoutMs = 30000;

// Result codes of graph building (S_OK and E_FAIL as the renderer's).
inline constexpr HRESULT E_ABORT = int32_t(0x80004004);
inline constexpr HRESULT VFW_E_NOT_FOUND = int32_t(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = int32_t(0x80040218);
inline constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = int32_t(0x80040401);  // the wanted kind is missing
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = int32_t(0x80040240);
// Works by sign: the codes above have their top bit set, so 0x80004004 becomes a negative int32_t,
// while S_OK is 0 and passes.
inline bool Failed(HRESULT hr) { return hr < 0; }

// Since malformed text also gives the null GUID, the result alone cannot tell a typing mistake
// from a null GUID written on purpose.
TGUID GUIDFromText(const char* text);       // for constants; the null GUID when malformed
std::string GUIDToString(const TGUID& guid);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
TGUID FourCCSubtype(uint32_t fourCC);         // {fourcc-0000-0010-8000-00AA00389B71}
extern const TGUID MEDIATYPE_Video;
extern const TGUID MEDIATYPE_Audio;
extern const TGUID FORMAT_VideoInfo;
extern const TGUID FORMAT_WaveFormatEx;

// A stream's type: three GUIDs and the format block (VIDEOINFOHEADER or WAVEFORMATEX layout).
struct TKEL_MediaType {
  TGUID Majortype;
  TGUID Subtype;
  TGUID Formattype;
  // Raw bytes whose layout depends on Formattype. Check both that GUID and the size of the block
  // before reading header fields from it.
  std::vector<uint8_t> Format;
};

class TKEL_MediaStreamInfos {
 public:
  // The mutex member rules out the implicit copy constructor, so a duplicate is made by passing
  // the original as copyFrom, with a stream id of its own.
  explicit TKEL_MediaStreamInfos(int32_t streamID, const TKEL_MediaStreamInfos* copyFrom = nullptr);

  bool ParseFormat();  // true when a bitmap header is available
  TRect GetVideoRect();
  double GetVideoAspectRatio();
  double GetFramerateFPS();
  TKEL_MediaType GetMediaType();
  TGUID GetSubtype();
  double GetSampleOrFrameRate();
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  void SaveToStream(TKELFileStream& stream);
  bool LoadFromStream(TKELFileStream& stream);  // false when the stream ends early
  void SaveToSection(TSectionItemDatei& file, const std::string& section, const std::string& prefix);
  void LoadFromSection(TSectionItemDatei& file, const std::string& section, const std::string& prefix);

  // Fields, guarded by Lock for callers that read several.
  int32_t StreamID;
  bool IsVideo = false;
  bool IsAudio = false;
  TRect VideoRect{0, 0, 0, 0};
  double VideoAspectRatio = 0.0;
  double DurationSeconds = 0.0;
  // As a 32-bit count of milliseconds this ends at 2,147,483,647, a little under 25 days.
  int32_t DurationMS = 0;
  int64_t Duration = 0;
  // Starts at 1.0 rather than 0, so a frame time worked out from it before a rate is known does
  // not divide by zero.
  double FramerateFPS = 1.0;
  TKEL_MediaType MediaType;

 private:
  void ClearFormatPointers();
  // Recursive, because a caller that holds Lock to read several fields may call a method that
  // locks again on the same thread. Each Lock needs its own Unlock.
  std::recursive_mutex lock_;
  bool parsing_ = false;
  // What the format block offers, found by ParseFormat.
  bool formatParsed_ = false;
  bool hasVideoInfo_ = false;
  bool hasWaveFormat_ = false;
  // In a VIDEOINFOHEADER this is counted in 100 ns units: 400,000 means 10,000,000 / 400,000 = 25
  // frames per second. Zero has to be ruled out before dividing.
  int64_t avgTimePerFrame_ = 0;
  int32_t biWidth_ = 0;
  // Signed, since a bitmap header gives a negative height for a picture stored top-down; take the
  // absolute value where a size is needed.
  int32_t biHeight_ = 0;
  uint32_t samplesPerSec_ = 0;
};

// The shared empty stream infos, handed out for streams out of range.
TKEL_MediaStreamInfos& EmptyMediaStreamInfos();

// One filter choice, which can be named by category, by CLSID, by index or by name, with the pins
// and format wanted from it. An index of -1 means that nothing is chosen, as 0 is a valid
// position. The fields are public, so a direct write goes past the setters and whatever they do on
// a change.
class TKEL_DShowFilterConfiguration {
 public:
  explicit TKEL_DShowFilterConfiguration(TKEL_StreamingMediaDataObject* owner);
  ~TKEL_DShowFilterConfiguration();

  void SetCategoryCLSID(const TGUID& value);
  void SetCategoryIndex(int32_t value);
  void SetCategoryName(const std::string& value);
  void SetFilterCLSID(const TGUID& value);
  void SetFilterIndex(int32_t value);
  void SetFilterName(const std::string& value);
  void SetFilterNameDescr(const std::string& value);
  void SetPinIndex_PreferredVideoIn(int32_t value);
  void SetPinIndex_PreferredVideoOut(int32_t value);
  void SetMediaFormatIndex_PreferredVideoOut(int32_t value);
  void SetMediaFormatDestX(int32_t value);
  void SetMediaFormatDestY(int32_t value);
  void SetMediaFormatSourceX(int32_t value);
  void SetMediaFormatSourceY(int32_t value);
  void SetMediaFormatFrametime(int32_t value);

  void Clear();
  // Calls come in pairs and are counted in updateCount_, so a BeginUpdate without its EndUpdate
  // leaves the configuration in its updating state.
  void BeginUpdate();
  void EndUpdate();
  void Changed();
  bool Assign(const TKEL_DShowFilterConfiguration* other);
  bool IsEqualTo(const TKEL_DShowFilterConfiguration* other) const;
  bool NamesFilter() const;

  static std::string MakeKey(const std::string& baseKey, const std::string& affix, bool affixFirst);
  void SaveToSection(TSectionItemDatei& file, const std::string& section, const std::string& affix,
                     bool affixFirst);
  void LoadFromSection(TSectionItemDatei& file, const std::string& section, const std::string& affix,
                       bool affixFirst);
  void SaveToSectionIndexed(TSectionItemDatei& file, const std::string& section, int index);
  void LoadFromSectionIndexed(TSectionItemDatei& file, const std::string& section, int index);
  void SaveToStream(TKELFileStream& stream);
  bool LoadFromStream(TKELFileStream& stream);

  // A back pointer that is not owned here. The configuration must not outlive the object it points
  // to.
  TKEL_StreamingMediaDataObject* Owner;
  TGUID CategoryCLSID;
  int32_t CategoryIndex = -1;
  std::string CategoryName;
  int32_t FilterIndex = -1;
  std::string FilterName;
  std::string FilterNameDescr;
  TGUID FilterCLSID;
  int32_t PinIndex_PreferredVideoIn = -1;
  int32_t PinIndex_PreferredVideoOut = -1;
  int32_t MediaFormatIndex_PreferredVideoOut = -1;
  int32_t MediaFormatPreferredVideoOut_DestX = 0;
  int32_t MediaFormatPreferredVideoOut_DestY = 0;
  int32_t MediaFormatPreferredVideoOut_SourceY = 0;
  int32_t MediaFormatPreferredVideoOut_SourceX = 0;
  int32_t MediaFormatPreferredVideoOut_Frametime = 0;

 private:
  bool IsOwnersSourceConfig() const;
  // Mutable, so that const methods such as IsEqualTo can lock too. Having a mutex also makes the
  // class uncopyable, which is why values are carried over with Assign.
  mutable std::recursive_mutex lock_;
  int32_t updateCount_ = 0;
};

struct TKEL_DSFilterID {
  std::string Name;  // component name, "decoder:h264"
  TGUID CLSID;
  int32_t DevEnumIndex = -1;
  TGUID Majortype;
  TGUID Subtype;
};

// What is known about one source: its type, name and index, the streams found in it, the filters
// preferred for it and the filters really used. The preferred part is input to a graph build; the
// stream infos and the Used lists are its output and are filled under the write lock.
class TKEL_MediaInformator {
 public:
  TKEL_MediaInformator(TKEL_StreamingMediaDataObject* owner, uint8_t sourceType,
                       const std::string& sourceName, int32_t sourceIndex);
  ~TKEL_MediaInformator();

  // This is not the owner's Lock, although the methods have the same names: holding one of the two
  // gives no access to what the other protects.
  bool BeginRead() { return lock_.BeginRead(kMediaReadTimeoutMs); }
  void EndRead() { lock_.EndRead(); }
  bool BeginWrite() { return lock_.BeginWrite(kMediaWriteTimeoutMs); }
  void EndWrite() { lock_.EndWrite(); }

  void ClearStreamInfos();
  void Clear();
  bool ClearUsedFilterIDs(bool clearSource, bool clearAudio, bool clearVideo);
  void SetSourceType(uint8_t type);
  uint8_t GetSourceType() const { return SourceType; }
  void SetSourceName(const std::string& name);
  std::string GetSourceName();
  void SetSourceIndex(int32_t index);
  int32_t GetSourceIndex() const { return SourceIndex; }
  void SetPreferredVideoStreamIndex(int32_t index);
  void SetPreferredAudioStreamIndex(int32_t index);

  int32_t GetStreamCount();
  int32_t GetAudioStreamCount();
  int32_t GetVideoStreamCount();
  // An index out of range gives the shared empty infos, not an error. They come as a non-const
  // reference, so a write to them would be seen by every other caller; check the index against the
  // count before changing anything.
  TKEL_MediaStreamInfos& GetStreamInfos(int32_t index);
  TKEL_MediaStreamInfos& GetAudioStreamInfos(int32_t index);
  TKEL_MediaStreamInfos& GetVideoStreamInfos(int32_t index);
  int32_t GetUsedSourceFilterCount();
  int32_t GetUsedVideoFilterCount();
  int32_t GetUsedAudioFilterCount();
  // Copies; false when out of range.
  bool GetUsedSourceFilterID(int32_t index, TKEL_DSFilterID& id);
  bool GetUsedVideoFilterID(int32_t index, TKEL_DSFilterID& id);
  bool GetUsedAudioFilterID(int32_t index, TKEL_DSFilterID& id);

  bool AreUsedFiltersAvailable();
  bool Analyse();
  // Builds the source's graph (analysis without a player). Defined with the graph layer.
  HRESULT BuildGraph(TKEL_streamingMEDIA_Player_BaseClass* player, bool withAudio, bool withVideo);
  void Assign(TKEL_MediaInformator* source, bool copyAudio, bool copyVideo, bool analyse);
  bool IsEqualTo(TKEL_MediaInformator* other, bool ignoreStreams, bool compareVideo, bool compareAudio);
  // Can only raise the flag: with NeedsAnalysis already true, MarkDirty(false) computes true ||
  // false and leaves it set.
  void MarkDirty(bool flag) { NeedsAnalysis = NeedsAnalysis || flag; }

  void SaveToStream(TKELFileStream& stream);
  bool LoadFromStream(TKELFileStream& stream);
  void SaveToSection(TSectionItemDatei& file, const std::string& section);
  void LoadFromSection(TSectionItemDatei& file, const std::string& section);

  // Graph building fills these under the write lock.
  void AddStreamInfos(std::unique_ptr<TKEL_MediaStreamInfos> infos);
  void AddUsedFilter(std::vector<TKEL_DSFilterID>& list, const TKEL_DSFilterID& id);

  TKEL_StreamingMediaDataObject* Owner;
  std::atomic<HRESULT> LastResult{S_OK};
  // These states are atomic so that another thread can look at them without waiting for the lock,
  // which a running build may hold for long.
  std::atomic<bool> Building{false};
  std::atomic<bool> AssignInProgress{false};
  std::atomic<bool> NeedsAnalysis{false};
  std::atomic<bool> Analysing{false};
  std::atomic<uint8_t> SourceType;
  std::atomic<int32_t> SourceIndex;
  bool FlipVideoVertically = false;
  bool ASFReaderUsed = false;
  TKEL_DShowFilterConfiguration PreferredSource;
  TKEL_DShowFilterConfiguration PreferredSplitter;
  TKEL_DShowFilterConfiguration PreferredVideoCodec;
  TKEL_DShowFilterConfiguration PreferredAudioCodec;
  TKEL_DShowFilterConfiguration PreferredAdditionalVideoFilter;
  // -1 means no stream is chosen. The owner's HasAudio and HasVideo test for >= 0, so stream 0
  // counts as present.
  int32_t PreferredAudioStreamIndex = -1;
  int32_t PreferredVideoStreamIndex = -1;
  std::vector<TKEL_DSFilterID> UsedSourceFilters;
  std::vector<TKEL_DSFilterID> UsedVideoFilters;
  std::vector<TKEL_DSFilterID> UsedAudioFilters;

 private:
  void ClearStreamInfosLocked();
  void ClearPreferredConfigs();
  void SortStream(TKEL_MediaStreamInfos* infos);
  bool StreamsEqual(TKEL_MediaInformator& other, bool fullCompare);

  TKELMultiReadSingleWriteAccessSection lock_;
  std::string sourceName_;
  // The only owner of the stream infos. The audio and video lists below borrow raw pointers to the
  // same objects, so all three must be cleared together. Holding each object by unique_ptr keeps
  // those pointers valid when this vector grows.
  std::vector<std::unique_ptr<TKEL_MediaStreamInfos>> streamInfos_;
  std::vector<TKEL_MediaStreamInfos*> audioStreams_;
  std::vector<TKEL_MediaStreamInfos*> videoStreams_;
};

// The renderer's image objects see it as the media of a video stage.
class TKEL_StreamingMediaDataObject final : public IKEL_MediaDataObject {
 public:
  TKEL_StreamingMediaDataObject();
  static std::unique_ptr<TKEL_StreamingMediaDataObject> CreateCopy(TKEL_StreamingMediaDataObject* source);
  ~TKEL_StreamingMediaDataObject() override;
  // Not copyable, because the object is known to the registry by its address and id; a second one
  // comes from CreateCopy.
  TKEL_StreamingMediaDataObject(const TKEL_StreamingMediaDataObject&) = delete;
  TKEL_StreamingMediaDataObject& operator=(const TKEL_StreamingMediaDataObject&) = delete;

  // The registry id: never reused within a run, so a stale id never names a new object.
  uint64_t GetRegistryID() const { return registryID_; }

  bool BeginRead() { return Lock.BeginRead(kMediaReadTimeoutMs); }
  void EndRead() { Lock.EndRead(); }
  bool BeginWrite() { return Lock.BeginWrite(kMediaWriteTimeoutMs); }
  void EndWrite() { Lock.EndWrite(); }
  bool BeginUpdate();
  bool EndUpdate(bool analyse);
  bool IsUpdating() const { return UpdateCount.load() > 0; }

  // A user is any object; commands also get their store's file watch rebuilt on a new name.
  void AddUser(const void* user, TCustomCommand* command = nullptr);
  // The null command picks the two-parameter overload. A plain AddUser(user) with a void* would
  // match this function again and never end.
  void AddUser(void* user) override { AddUser(static_cast<const void*>(user), nullptr); }
  void RemoveUser(void* user) override { RemoveUserRef(user, true); }
  template <typename T>
  void RemoveUser(const void* user, T*& ref) {
    // The reference is bound to the caller's own pointer and is nulled only when RemoveUserRef
    // returns true. After a failed removal the caller still holds its pointer and can try again.
    if (RemoveUserRef(user, ref != nullptr)) ref = nullptr;
  }
  TKEL_streamingMEDIA_Player_BaseClass* GetPlayer();
  void SetPlayer(TKEL_streamingMEDIA_Player_BaseClass* player);
  // Decides who deletes the object: while an owner player is set, the manager's
  // FreeReleasedMediaObjects passes it over, even when it frees all, so the player has to free it.
  void SetOwnerPlayer(TKEL_streamingMEDIA_Player_BaseClass* player) { OwnerPlayer = player; }
  TKEL_streamingMEDIA_Player_BaseClass* GetOwnerPlayer() const { return OwnerPlayer; }
  bool IsReleased() const override { return Released.load(); }
  // The renderer's comparison: positions as asked, the video always compared, the audio not.
  bool IsEqualTo(const IKEL_MediaDataObject& other, bool ignorePositions, bool ignoreFilters,
                 bool ignoreNames) const override;
  TStreams Streams() const override;

  void SetPlaybackRate(double rate);
  void SetLoadPosMS(int64_t ms);
  void SetStartPosMS(int64_t ms);
  void SetEndPosMS(int64_t ms);
  void SetPlayToPosMS(int64_t ms);
  void SetPlayToPosRefTime(int64_t t);
  void SetPlayFromPosMS(int64_t ms);
  void SetPlayFromPosRefTime(int64_t t);
  void SetAudioStreamIndex(int32_t index);
  void SetVideoStreamIndex(int32_t index);
  void SetSourceIndex(int32_t index);
  void SetSourceType(uint8_t type);
  void SetSourceName(const std::string& name);
  void SetVideoAspectRatio(double ratio);
  void SetAudioMasterVolumeFactor(double factor);
  void SetAudioEnabled(bool enabled);
  void SetVideoEnabled(bool enabled);
  void ResetFilterChoices(bool clearSource);

  double GetPlaybackRate() const { return PlaybackRate; }
  double GetVideoAspectRatio() const { return VideoAspectRatio; }
  double GetAudioMasterVolumeFactor() const { return AudioMasterVolumeFactor; }
  int64_t GetLoadPosMS() const { return LoadPosMS; }
  int64_t GetLoadPosRefTime() const { return LoadPosRefTime; }
  int64_t GetStartPosMS() const { return StartPosMS; }
  int64_t GetStartPosRefTime() const { return StartPosRefTime; }
  int64_t GetEndPosMS() const { return EndPosMS; }
  int64_t GetEndPosRefTime() const { return EndPosRefTime; }
  int64_t GetPlayToPosMS() const { return PlayToPosMS; }
  int64_t GetPlayToPosRefTime() const { return PlayToPosRefTime; }
  int64_t GetPlayFromPosMS() const { return PlayFromPosMS; }
  int64_t GetPlayFromPosRefTime() const { return PlayFromPosRefTime; }
  // Without an informator the getters fall back to neutral values: type 0, an empty name and -1
  // for the indexes.
  uint8_t GetSourceType() const { return Informator ? Informator->GetSourceType() : 0; }
  std::string GetSourceName() const { return Informator ? Informator->GetSourceName() : std::string(); }
  int32_t GetSourceIndex() const { return Informator ? Informator->GetSourceIndex() : -1; }
  int32_t GetAudioStreamIndex() const { return Informator ? Informator->PreferredAudioStreamIndex : -1; }
  int32_t GetVideoStreamIndex() const { return Informator ? Informator->PreferredVideoStreamIndex : -1; }
  bool HasAudio() const { return GetAudioStreamIndex() >= 0; }
  bool HasVideo() const { return GetVideoStreamIndex() >= 0; }
  std::string GetDisplayName() const;
  TKEL_MediaInformator* GetInformator() { return Informator.get(); }

  // The configuration stays owned by FilterConfigs, so the pointer must not be kept beyond a call
  // that removes entries.
  TKEL_DShowFilterConfiguration* GetFilterConfig(int32_t index);
  int32_t GetFilterConfigCount();
  TKEL_DShowFilterConfiguration* GetSourceFilterConfig();
  TKEL_DShowFilterConfiguration* GetSplitterFilterConfig();
  TKEL_DShowFilterConfiguration* GetAdditionalVideoFilterConfig();
  TKEL_MediaStreamInfos* GetAudioStreamInfos();
  TKEL_MediaStreamInfos* GetVideoStreamInfos();

  void SetFilterConfigCount(int32_t count);
  void AddFilterConfig(const TKEL_DShowFilterConfiguration* config);
  bool FilterConfigsEqual(TKEL_StreamingMediaDataObject* other);
  void AssignFilterConfigs(TKEL_StreamingMediaDataObject* other);

  bool Assign(TKEL_StreamingMediaDataObject* source, bool copyAudio, bool copyVideo, bool analyse);
  // Takes a pointer where the renderer's overload takes a reference, and the trailing flags run
  // the other way: true for compareVideo includes the video, while true for ignoreFilters leaves
  // the filters out. Mixing them up compiles without a warning.
  bool IsEqualTo(TKEL_StreamingMediaDataObject* other, bool ignorePositions, bool compareVideo,
                 bool compareAudio);
  bool Analyse();
  void NotifyChanged();

  void LoadFromSection(TSectionItemDatei& file, const std::string& section);
  void SaveToSection(TSectionItemDatei& file, const std::string& section);
  // False when nothing could be written (lock time-out): the copy has failed.
  bool SaveToStream(TKELFileStream& stream);
  // False on a lock time-out or a stream that ends early or holds impossible counts.
  bool LoadFromStream(TKELFileStream& stream);

  TKELMultiReadSingleWriteAccessSection Lock;
  bool AssignFailed = false;
  bool VMBE_UseGlobalSettings = true;
  bool VMBE_ON = true;
  // Written as milliseconds times the 10,000 units of 100 ns in each: 12000 * 10000 = 120,000,000,
  // or 12 seconds. The step below is 4 seconds, a third of that.
  int64_t VMBE_BufferLengthTotal = 12000LL * 10000;
  int64_t VMBE_BufferStepOffset = 4000LL * 10000;
  uint8_t VMBE_FrameBlendingTechnique = 1;
  bool UseOwnClock = false;
  bool Loop = false;
  int64_t Loop_CrossfadeTime = 0;

 private:
  bool RemoveUserRef(const void* user, bool refSet);
  // Takes both fields of a position by reference, so one call can set the pair in step; valueIsMS
  // tells which unit the value is in. In milliseconds, 1500 belongs with a reference time of
  // 15,000,000.
  void SetPosition(int64_t& ms, int64_t& refTime, int64_t value, bool valueIsMS);
  void RebuildDisplayName();

  std::mutex PlayerLock;
  // Unlike the configurations' locks this mutex is not recursive: code that holds it must not call
  // a method that takes it again.
  std::mutex UsersLock;
  TKEL_streamingMEDIA_Player_BaseClass* OwnerPlayer = nullptr;
  std::atomic<bool> Released{false};
  TKEL_streamingMEDIA_Player_BaseClass* Player = nullptr;
  struct TUser {
    const void* Object;
    TCustomCommand* Command;
  };
  std::vector<TUser> Users;
  std::atomic<int32_t> UpdateCount{0};
  // Members are destroyed in reverse order, so the filter configurations and the informator go
  // while the locks above still exist.
  std::unique_ptr<TKEL_MediaInformator> Informator;
  std::string DisplayName;
  int64_t LoadPosRefTime = 0, LoadPosMS = 0;
  int64_t StartPosRefTime = 0, StartPosMS = 0;
  int64_t EndPosRefTime = 0, EndPosMS = 0;
  int64_t PlayToPosRefTime = 0, PlayToPosMS = 0;
  int64_t PlayFromPosRefTime = 0, PlayFromPosMS = 0;
  double PlaybackRate = 1.0;
  double VideoAspectRatio = 0.0;
  double AudioMasterVolumeFactor = 1.0;
  // Held by pointer because a configuration contains a mutex and cannot be moved when the vector
  // grows.
  std::vector<std::unique_ptr<TKEL_DShowFilterConfiguration>> FilterConfigs;
  // 0 means not registered, as the manager's ids start at 1.
  uint64_t registryID_ = 0;
};
