/*
 * Keeps what is known about one media source: its type, name and index, the preferred filters and
 * streams, and the streams and filters found in it. Changing the source discards the findings and
 * sets NeedsAnalysis; the stream getters then call Analyse, which rebuilds the data through
 * BuildGraph on first demand. Access goes through scoped read and write locks that may be refused,
 * in which case a method returns an empty or false result or does nothing. The same state can be
 * copied, compared, and saved to or loaded from a binary stream or a section file.
 */
#include <cmath>

#include "foundation/Datei_Stream.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/KEL_Exceptions.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_MediaComponents.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

// Loads the global manager pointer once, so the null check and the access use the same value.
// Without a manager, no project counts as loading.
bool ProjectIsLoading() {
  auto* manager = GlobalMediaManager.load();
  return manager && manager->ProjectLoading.load();
}

// Takes a lock for the scope of a block; Held() tells whether it was taken.
class TReadLock {
 public:
  // BeginRead may refuse the lock, so callers have to test Held() before touching the data. The
  // destructor releases only what was really taken.
  explicit TReadLock(TKEL_MediaInformator& i) : i_(i), held_(i.BeginRead()) {}
  ~TReadLock() {
    if (held_) i_.EndRead();
  }
  bool Held() const { return held_; }

 private:
  TKEL_MediaInformator& i_;
  bool held_;
};
// Write counterpart of TReadLock. Methods here nest it inside a write lock or even a read lock of
// the same thread, as when Analyse calls Clear, so BeginWrite has to cope with a caller that
// already holds a lock.
class TWriteLock {
 public:
  explicit TWriteLock(TKEL_MediaInformator& i) : i_(i), held_(i.BeginWrite()) {}
  ~TWriteLock() {
    if (held_) i_.EndWrite();
  }
  bool Held() const { return held_; }

 private:
  TKEL_MediaInformator& i_;
  bool held_;
};

int32_t BytesLeft(TKELFileStream& s) { return s.GetSize() - s.GetPosition(); }

// Smallest size one stored stream record is taken to have. LoadFromStream divides the remaining
// bytes by it to reject an impossible count before allocating: with 1120 bytes left, at most 10
// records are accepted.
constexpr int32_t kMinStreamInfosBytes = 112;
// Smallest stored filter entry, 56 bytes: 4 for the name, 16 for the CLSID, 4 for DevEnumIndex and
// 16 each for Majortype and Subtype, in the order WriteIDs uses. A change to that layout has to be
// repeated here.
constexpr int32_t kMinFilterIDBytes = 4 + 16 + 4 + 16 + 16;

}  // namespace

TKEL_MediaInformator::TKEL_MediaInformator(TKEL_StreamingMediaDataObject* owner, uint8_t sourceType,
                                           const std::string& sourceName, int32_t sourceIndex)
    : Owner(owner),
      SourceType(sourceType),
      SourceIndex(sourceIndex),
      PreferredSource(owner),
      PreferredSplitter(owner),
      PreferredVideoCodec(owner),
      PreferredAudioCodec(owner),
      PreferredAdditionalVideoFilter(owner),
      sourceName_(sourceName) {}

TKEL_MediaInformator::~TKEL_MediaInformator() = default;

// The caller must hold the write lock. audioStreams_ and videoStreams_ hold plain pointers to
// objects owned by streamInfos_, so all three have to be emptied together or the first two would
// dangle.
void TKEL_MediaInformator::ClearStreamInfosLocked() {
  audioStreams_.clear();
  videoStreams_.clear();
  streamInfos_.clear();
}

void TKEL_MediaInformator::ClearStreamInfos() {
  TWriteLock lock(*this);
  if (lock.Held()) ClearStreamInfosLocked();
}

// Drops what an analysis found, but leaves the source, the preferred settings and NeedsAnalysis
// alone. Callers that change the source set that flag themselves.
void TKEL_MediaInformator::Clear() {
  TWriteLock lock(*this);
  if (!lock.Held()) return;
  ClearStreamInfosLocked();
  UsedSourceFilters.clear();
  UsedVideoFilters.clear();
  UsedAudioFilters.clear();
}

// A false result means that the lock was refused and nothing was cleared, not that the lists were
// already empty.
bool TKEL_MediaInformator::ClearUsedFilterIDs(bool clearSource, bool clearAudio, bool clearVideo) {
  TWriteLock lock(*this);
  if (!lock.Held()) return false;
  if (clearSource) UsedSourceFilters.clear();
  if (clearAudio) UsedAudioFilters.clear();
  if (clearVideo) UsedVideoFilters.clear();
  return true;
}

// Takes no lock of its own; the setters in this class call it while they hold the write lock.
void TKEL_MediaInformator::ClearPreferredConfigs() {
  PreferredSource.Clear();
  PreferredSplitter.Clear();
  PreferredVideoCodec.Clear();
  PreferredAudioCodec.Clear();
  PreferredAdditionalVideoFilter.Clear();
}

// An unchanged type returns early, which keeps existing results and avoids a needless new
// analysis. A real change also drops the preferred filters, since they were chosen for the other
// kind of source.
void TKEL_MediaInformator::SetSourceType(uint8_t type) {
  TWriteLock lock(*this);
  if (!lock.Held() || type == SourceType) return;
  SourceType = type;
  Clear();
  ClearPreferredConfigs();
  NeedsAnalysis = true;
}

std::string TKEL_MediaInformator::GetSourceName() {
  TReadLock lock(*this);
  return lock.Held() ? sourceName_ : std::string();
}

void TKEL_MediaInformator::SetSourceName(const std::string& name) {
  TWriteLock lock(*this);
  if (!lock.Held() || SameTextLocked(name, sourceName_)) return;
  Clear();
  // Only source type 0 loses its preferred filters on a new name; with other types they survive
  // the change.
  if (SourceType == 0) ClearPreferredConfigs();
  // Reset first, because the new name may be empty or not a media file. The flag is raised again
  // below only for a non-empty name that is either of source type 1 or recognised by
  // IsStreamingMediaFile.
  NeedsAnalysis = false;
  sourceName_ = name;
  // The missing-file question belongs to the window layers; a name that does not exist
  // fails in the analysis with "File not found!".
  if (!name.empty() && (SourceType == 1 || IsStreamingMediaFile(name))) NeedsAnalysis = true;
}

void TKEL_MediaInformator::SetSourceIndex(int32_t index) {
  TWriteLock lock(*this);
  if (!lock.Held() || index == SourceIndex) return;
  SourceIndex = index;
  Clear();
  // A negative index means there is nothing to analyse, so it also cancels a pending analysis.
  NeedsAnalysis = index >= 0;
}

// Any index below -1 is stored as -1, meaning no preference; -7 becomes -1, for example. There is
// no upper check here, as the number of streams may not be known yet; Analyse handles an index
// that is too high.
void TKEL_MediaInformator::SetPreferredVideoStreamIndex(int32_t index) {
  TWriteLock lock(*this);
  if (lock.Held()) PreferredVideoStreamIndex = index < -1 ? -1 : index;
}
void TKEL_MediaInformator::SetPreferredAudioStreamIndex(int32_t index) {
  TWriteLock lock(*this);
  if (lock.Held()) PreferredAudioStreamIndex = index < -1 ? -1 : index;
}

// Analyse runs before the read lock is taken and returns at once when nothing is pending. Its
// result is ignored, so a failed analysis simply shows up as a count of what is in the list,
// usually 0.
int32_t TKEL_MediaInformator::GetStreamCount() {
  Analyse();
  TReadLock lock(*this);
  return lock.Held() ? int32_t(streamInfos_.size()) : 0;
}
int32_t TKEL_MediaInformator::GetAudioStreamCount() {
  Analyse();
  TReadLock lock(*this);
  return lock.Held() ? int32_t(audioStreams_.size()) : 0;
}
int32_t TKEL_MediaInformator::GetVideoStreamCount() {
  Analyse();
  TReadLock lock(*this);
  return lock.Held() ? int32_t(videoStreams_.size()) : 0;
}
// A bad index or refused lock yields EmptyMediaStreamInfos(), so the caller gets a reference in
// every case. A reference to a real entry outlives the lock taken here and is valid only until the
// stream list is next cleared or rebuilt.
TKEL_MediaStreamInfos& TKEL_MediaInformator::GetStreamInfos(int32_t index) {
  Analyse();
  TReadLock lock(*this);
  if (!lock.Held() || index < 0 || index >= int32_t(streamInfos_.size())) return EmptyMediaStreamInfos();
  // The format is parsed on access here; the audio and video getters below return their entry
  // without this step.
  streamInfos_[size_t(index)]->ParseFormat();
  return *streamInfos_[size_t(index)];
}
TKEL_MediaStreamInfos& TKEL_MediaInformator::GetAudioStreamInfos(int32_t index) {
  Analyse();
  TReadLock lock(*this);
  if (!lock.Held() || index < 0 || index >= int32_t(audioStreams_.size())) return EmptyMediaStreamInfos();
  return *audioStreams_[size_t(index)];
}
TKEL_MediaStreamInfos& TKEL_MediaInformator::GetVideoStreamInfos(int32_t index) {
  Analyse();
  TReadLock lock(*this);
  if (!lock.Held() || index < 0 || index >= int32_t(videoStreams_.size())) return EmptyMediaStreamInfos();
  return *videoStreams_[size_t(index)];
}

// The used-filter getters don't call Analyse, unlike the stream getters. They report what the last
// analysis, load or assignment left in the lists.
int32_t TKEL_MediaInformator::GetUsedSourceFilterCount() {
  TReadLock lock(*this);
  return lock.Held() ? int32_t(UsedSourceFilters.size()) : 0;
}
int32_t TKEL_MediaInformator::GetUsedVideoFilterCount() {
  TReadLock lock(*this);
  return lock.Held() ? int32_t(UsedVideoFilters.size()) : 0;
}
int32_t TKEL_MediaInformator::GetUsedAudioFilterCount() {
  TReadLock lock(*this);
  return lock.Held() ? int32_t(UsedAudioFilters.size()) : 0;
}

namespace {
// Leaves id untouched when the index is out of range, so callers must check the result before
// using it. Expects the caller to hold the lock on the list.
bool GetFrom(const std::vector<TKEL_DSFilterID>& list, int32_t index, TKEL_DSFilterID& id) {
  if (index < 0 || index >= int32_t(list.size())) return false;
  id = list[size_t(index)];
  return true;
}
}  // namespace

bool TKEL_MediaInformator::GetUsedSourceFilterID(int32_t index, TKEL_DSFilterID& id) {
  TReadLock lock(*this);
  return lock.Held() && GetFrom(UsedSourceFilters, index, id);
}
bool TKEL_MediaInformator::GetUsedVideoFilterID(int32_t index, TKEL_DSFilterID& id) {
  TReadLock lock(*this);
  return lock.Held() && GetFrom(UsedVideoFilters, index, id);
}
bool TKEL_MediaInformator::GetUsedAudioFilterID(int32_t index, TKEL_DSFilterID& id) {
  TReadLock lock(*this);
  return lock.Held() && GetFrom(UsedAudioFilters, index, id);
}

// Files a stream under its kinds without taking ownership. A stream with both flags lands in both
// lists, and one with neither is reachable only through streamInfos_. The caller must hold the
// write lock and put the owning pointer into streamInfos_.
void TKEL_MediaInformator::SortStream(TKEL_MediaStreamInfos* infos) {
  if (infos->IsVideo) videoStreams_.push_back(infos);
  if (infos->IsAudio) audioStreams_.push_back(infos);
}

void TKEL_MediaInformator::AddStreamInfos(std::unique_ptr<TKEL_MediaStreamInfos> infos) {
  TWriteLock lock(*this);
  if (!lock.Held()) return;
  // Has to come before the move below, which leaves infos empty. The object itself stays at the
  // same address, so the stored plain pointers remain valid.
  SortStream(infos.get());
  streamInfos_.push_back(std::move(infos));
}

void TKEL_MediaInformator::AddUsedFilter(std::vector<TKEL_DSFilterID>& list, const TKEL_DSFilterID& id) {
  TWriteLock lock(*this);
  if (lock.Held()) list.push_back(id);
}

// Lets Analyse keep loaded results while a project is loading, instead of building a graph. It
// succeeds when every named filter in the three lists is available; entries without a name are
// skipped, and empty lists pass.
bool TKEL_MediaInformator::AreUsedFiltersAvailable() {
  TReadLock lock(*this);
  if (!lock.Held()) return false;
  // With a preferred video stream, the stored results are only enough if the owner already has a
  // positive aspect ratio, because skipping the analysis also skips setting it. The negated
  // comparison rejects NaN as well as 0.
  if (PreferredVideoStreamIndex >= 0 && (!Owner || !(Owner->GetVideoAspectRatio() > 0))) return false;
  bool walked = false;
  for (const auto* list : {&UsedSourceFilters, &UsedVideoFilters, &UsedAudioFilters})
    for (const auto& id : *list) {
      if (id.Name.empty()) continue;
      walked = true;
      if (!IsComponentAvailable(id.Name)) return false;
    }
  (void)walked;
  return true;
}

// Returns true only when a graph was built and its results taken over. False covers failure as
// well as "nothing to do", so it must not be read as an error by itself.
bool TKEL_MediaInformator::Analyse() {
  TReadLock lock(*this);
  if (!lock.Held()) return false;
  // Analysing stops recursion: a stream getter called while the graph is being built comes back
  // here and leaves at once. AssignInProgress does the same while Assign copies without analysis.
  if (!NeedsAnalysis || Analysing || AssignInProgress) return false;
  // Leaves before NeedsAnalysis is reset, so the request stays pending and is tried again on a
  // later call.
  if (Owner && (Owner->IsUpdating() || Owner->GetOwnerPlayer())) return false;
  Analysing = true;
  // Resets the flag on every way out, including exceptions that the handler below doesn't catch.
  // Otherwise no later analysis could start.
  struct TClearAnalysing {
    std::atomic<bool>& flag;
    ~TClearAnalysing() { flag = false; }
  } clearAnalysing{Analysing};
  // Cleared before the work starts, so a source that fails is not analysed again on each getter
  // call. It takes a new change of source, or another place that sets the flag, to retry.
  NeedsAnalysis = false;
  try {
    if (ProjectIsLoading() && AreUsedFiltersAvailable()) return false;
    Clear();
    if (Failed(BuildGraph(nullptr, true, true))) return false;
    if (Owner && !videoStreams_.empty()) {
      TWriteLock write(*this);
      if (write.Held()) {
        // Falls back to the first video stream if the preference is unset or too high: with two
        // video streams, an index of 3 selects stream 0, while 1 is used as it is.
        const int32_t i = PreferredVideoStreamIndex < 0 || PreferredVideoStreamIndex >= int32_t(videoStreams_.size())
                              ? 0
                              : PreferredVideoStreamIndex;
        Owner->SetVideoAspectRatio(videoStreams_[size_t(i)]->GetVideoAspectRatio());
      }
    }
    return true;
  } catch (const EKELException&) {
    return false;
  }
}

// Copies the source's state but not its Owner. With copyVideo or copyAudio off, this object's own
// codec, stream index and used filters of that kind are kept; the stream list itself is copied
// whole in either case.
void TKEL_MediaInformator::Assign(TKEL_MediaInformator* source, bool copyAudio, bool copyVideo, bool analyse) {
  if (!source || source == this) return;
  if (analyse) {
    source->Analyse();
  } else {
    // Without analysis, both objects are marked so that an Analyse call on either one during the
    // copy returns at once and the present state is copied as it stands.
    AssignInProgress = true;
    source->AssignInProgress = true;
  }
  {
    TReadLock sourceLock(*source);
    TWriteLock lock(*this);
    if (lock.Held() && sourceLock.Held()) {
      SourceType = source->SourceType.load();
      sourceName_ = source->sourceName_;
      SourceIndex = source->SourceIndex.load();
      FlipVideoVertically = source->FlipVideoVertically;
      ASFReaderUsed = source->ASFReaderUsed;
      PreferredSource.Assign(&source->PreferredSource);
      PreferredSplitter.Assign(&source->PreferredSplitter);
      if (copyVideo) {
        PreferredVideoCodec.Assign(&source->PreferredVideoCodec);
        PreferredVideoStreamIndex = source->PreferredVideoStreamIndex;
      }
      if (copyAudio) {
        PreferredAudioCodec.Assign(&source->PreferredAudioCodec);
        PreferredAudioStreamIndex = source->PreferredAudioStreamIndex;
      }
      PreferredAdditionalVideoFilter.Assign(&source->PreferredAdditionalVideoFilter);
      // Clears only the streams. Clear() would also empty the used video and audio filters, which
      // must survive when their kind is not copied.
      ClearStreamInfosLocked();
      // Deep copies are made, and the per-kind lists are rebuilt to point at the copies, never at
      // the source's objects. The counters keep each list from growing longer than its counterpart
      // in the source.
      size_t videoLeft = source->videoStreams_.size(), audioLeft = source->audioStreams_.size();
      for (const auto& s : source->streamInfos_) {
        auto copy = std::make_unique<TKEL_MediaStreamInfos>(s->StreamID, s.get());
        if (copy->IsVideo && videoLeft > 0) {
          videoStreams_.push_back(copy.get());
          --videoLeft;
        }
        if (copy->IsAudio && audioLeft > 0) {
          audioStreams_.push_back(copy.get());
          --audioLeft;
        }
        streamInfos_.push_back(std::move(copy));
      }
      UsedSourceFilters = source->UsedSourceFilters;
      if (copyVideo) UsedVideoFilters = source->UsedVideoFilters;
      if (copyAudio) UsedAudioFilters = source->UsedAudioFilters;
      LastResult = source->LastResult.load();
      // The results came along with the source description, so a pending request for the earlier
      // source no longer applies.
      NeedsAnalysis = false;
    }
  }
  if (!analyse) {
    AssignInProgress = false;
    source->AssignInProgress = false;
  }
}

// Compares by position, so the same streams in another order count as different. The caller must
// hold locks on both objects. Without full, only the IDs, kinds and media types are compared.
bool TKEL_MediaInformator::StreamsEqual(TKEL_MediaInformator& o, bool full) {
  if (streamInfos_.size() != o.streamInfos_.size()) return false;
  for (size_t i = 0; i < streamInfos_.size(); ++i) {
    auto& a = *streamInfos_[i];
    auto& b = *o.streamInfos_[i];
    if (a.StreamID != b.StreamID || a.IsVideo != b.IsVideo || a.IsAudio != b.IsAudio ||
        !(a.MediaType.Majortype == b.MediaType.Majortype) || !(a.MediaType.Subtype == b.MediaType.Subtype))
      return false;
    if (!full) continue;
    // Video rectangles are compared by width and height, not by position. The other values have
    // tolerances: durations of 60.0 and 61.5 seconds match, while 60.0 and 62.0 do not, as the
    // difference must stay below 2.
    const TRect ra = a.GetVideoRect(), rb = b.GetVideoRect();
    if (ra.Right - ra.Left != rb.Right - rb.Left || ra.Bottom - ra.Top != rb.Bottom - rb.Top) return false;
    if (std::fabs(a.GetVideoAspectRatio() - b.GetVideoAspectRatio()) >= 0.001) return false;
    if (std::fabs(a.DurationSeconds - b.DurationSeconds) >= 2.0) return false;
    if (std::fabs(a.GetFramerateFPS() - b.GetFramerateFPS()) >= 0.001) return false;
  }
  return true;
}

bool TKEL_MediaInformator::IsEqualTo(TKEL_MediaInformator* o, bool ignoreStreams, bool compareVideo,
                                     bool compareAudio) {
  if (!o) return false;
  TReadLock otherLock(*o);
  TReadLock lock(*this);
  if (!otherLock.Held() || !lock.Held()) return false;
  if (SourceType != o->SourceType || !SameTextLocked(sourceName_, o->sourceName_) ||
      SourceIndex != o->SourceIndex)
    return false;
  const bool configsEqual = PreferredSource.IsEqualTo(&o->PreferredSource) &&
                            PreferredSplitter.IsEqualTo(&o->PreferredSplitter) &&
                            PreferredAdditionalVideoFilter.IsEqualTo(&o->PreferredAdditionalVideoFilter);
  // For source type 1 the comparison ends here: streams, codecs and used filters have no influence
  // on the result.
  if (SourceType == 1) return configsEqual;
  if (!configsEqual) return false;
  // The detailed stream comparison needs both kinds to be requested, because StreamsEqual doesn't
  // separate audio from video.
  if (!ignoreStreams && !StreamsEqual(*o, compareVideo && compareAudio)) return false;
  // Two filters count as the same if DevEnumIndex and name match at the same position; CLSID and
  // media types are not looked at.
  auto sameIDs = [](const std::vector<TKEL_DSFilterID>& a, const std::vector<TKEL_DSFilterID>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].DevEnumIndex != b[i].DevEnumIndex || !SameTextLocked(a[i].Name, b[i].Name)) return false;
    return true;
  };
  if (!sameIDs(UsedSourceFilters, o->UsedSourceFilters)) return false;
  if (compareVideo && (!PreferredVideoCodec.IsEqualTo(&o->PreferredVideoCodec) ||
                       FlipVideoVertically != o->FlipVideoVertically || !sameIDs(UsedVideoFilters, o->UsedVideoFilters)))
    return false;
  if (compareAudio && (!PreferredAudioCodec.IsEqualTo(&o->PreferredAudioCodec) ||
                       ASFReaderUsed != o->ASFReaderUsed || !sameIDs(UsedAudioFilters, o->UsedAudioFilters)))
    return false;
  return true;
}

// ---- Persistence ----

namespace {
// The count and the field order form the binary format that ReadIDs expects, so both functions
// have to change together.
void WriteIDs(TKELFileStream& s, const std::vector<TKEL_DSFilterID>& list) {
  s.WriteInteger(int32_t(list.size()));
  for (const auto& id : list) {
    s.WriteString(id.Name);
    s.WriteBuffer(&id.CLSID, 16);
    s.WriteInteger(id.DevEnumIndex);
    s.WriteBuffer(&id.Majortype, 16);
    s.WriteBuffer(&id.Subtype, 16);
  }
}
bool ReadIDs(TKELFileStream& s, std::vector<TKEL_DSFilterID>& list) {
  if (BytesLeft(s) < 4) return false;
  const int32_t count = s.ReadInteger();
  // Checks the count against the bytes really left before the loop starts: 560 bytes allow at most
  // 10 entries of 56 bytes.
  if (count < 0 || count > BytesLeft(s) / kMinFilterIDBytes) return false;
  list.clear();
  for (int32_t i = 0; i < count; ++i) {
    TKEL_DSFilterID id;
    id.Name = s.ReadString();
    // The name has a variable length, so the rest is checked again after reading it: 16 + 4 + 16 +
    // 16 = 52 bytes for the fixed fields.
    if (BytesLeft(s) < 52) return false;
    s.ReadBuffer(&id.CLSID, 16);
    id.DevEnumIndex = s.ReadInteger();
    s.ReadBuffer(&id.Majortype, 16);
    s.ReadBuffer(&id.Subtype, 16);
    list.push_back(id);
  }
  return true;
}
}  // namespace

// Fields have no tags, so their order is the format and LoadFromStream must read them in exactly
// this order. No analysis is started here; the present state is written.
void TKEL_MediaInformator::SaveToStream(TKELFileStream& s) {
  TReadLock lock(*this);
  if (!lock.Held()) return;
  s.WriteInteger(SourceType);
  s.WriteString(sourceName_);
  s.WriteInteger(SourceIndex);
  s.WriteByte(FlipVideoVertically);
  s.WriteByte(ASFReaderUsed);
  s.WriteInteger(PreferredAudioStreamIndex);
  s.WriteInteger(PreferredVideoStreamIndex);
  for (auto* c : {&PreferredSource, &PreferredSplitter, &PreferredVideoCodec, &PreferredAudioCodec,
                  &PreferredAdditionalVideoFilter})
    c->SaveToStream(s);
  s.WriteInteger(int32_t(streamInfos_.size()));
  for (const auto& infos : streamInfos_) infos->SaveToStream(s);
  WriteIDs(s, UsedSourceFilters);
  WriteIDs(s, UsedVideoFilters);
  WriteIDs(s, UsedAudioFilters);
}

// Returns false on a refused lock or on data that is too short or implausible. Fields read up to
// that point keep their new values, so after a failure the object may be partly filled.
bool TKEL_MediaInformator::LoadFromStream(TKELFileStream& s) {
  TWriteLock lock(*this);
  if (!lock.Held()) return false;
  Clear();
  NeedsAnalysis = false;
  if (BytesLeft(s) < 4) return false;
  SourceType = uint8_t(s.ReadInteger());
  sourceName_ = s.ReadString();
  // 14 bytes cover the fixed fields that follow the name: three integers of 4 bytes and two single
  // bytes.
  if (BytesLeft(s) < 14) return false;
  SourceIndex = s.ReadInteger();
  FlipVideoVertically = s.ReadByte() != 0;
  ASFReaderUsed = s.ReadByte() != 0;
  PreferredAudioStreamIndex = s.ReadInteger();
  PreferredVideoStreamIndex = s.ReadInteger();
  for (auto* c : {&PreferredSource, &PreferredSplitter, &PreferredVideoCodec, &PreferredAudioCodec,
                  &PreferredAdditionalVideoFilter})
    if (!c->LoadFromStream(s)) return false;
  if (BytesLeft(s) < 4) return false;
  const int32_t count = s.ReadInteger();
  if (count < 0 || count > BytesLeft(s) / kMinStreamInfosBytes) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto infos = std::make_unique<TKEL_MediaStreamInfos>(i);
    if (!infos->LoadFromStream(s)) return false;
    SortStream(infos.get());
    streamInfos_.push_back(std::move(infos));
  }
  const bool ok = ReadIDs(s, UsedSourceFilters) && ReadIDs(s, UsedVideoFilters) && ReadIDs(s, UsedAudioFilters);
  NeedsAnalysis = false;
  return ok;
}

namespace {
// The base key holds the count, and each entry adds its number and a suffix: the third video
// filter has its name under "Used_Videofilter2_Name".
void SaveIDs(TSectionItemDatei& f, const std::string& section, const std::string& base,
             const std::vector<TKEL_DSFilterID>& list) {
  f.WriteInt64(section, base, int64_t(list.size()));
  for (size_t n = 0; n < list.size(); ++n) {
    const std::string p = base + std::to_string(n);
    f.WriteString(section, p + "_Name", list[n].Name);
    f.WriteInt64(section, p + "_DevEnumIndex", list[n].DevEnumIndex);
    f.WriteString(section, p + "_CLSID", GUIDToString(list[n].CLSID));
    f.WriteString(section, p + "_Majortype", GUIDToString(list[n].Majortype));
    f.WriteString(section, p + "_Subtype", GUIDToString(list[n].Subtype));
  }
}
void LoadIDs(TSectionItemDatei& f, const std::string& section, const std::string& base,
             std::vector<TKEL_DSFilterID>& list) {
  list.clear();
  const int64_t count = f.ReadInt64(section, base, 0);
  // Each entry has five keys; a count beyond what a section could hold is no count.
  for (int64_t n = 0; n < count && n < 100000; ++n) {
    const std::string p = base + std::to_string(n);
    TKEL_DSFilterID id;
    id.Name = f.ReadString(section, p + "_Name", "");
    id.DevEnumIndex = int32_t(f.ReadInt64(section, p + "_DevEnumIndex", -1));
    auto guid = [&](const char* word, TGUID& g) {
      // An absent or empty text leaves the GUID as TKEL_DSFilterID initialised it, instead of
      // trying to convert nothing.
      const std::string text = f.ReadString(section, p + word, "");
      if (!text.empty()) g = StringToGUIDSafe(text);
    };
    guid("_CLSID", id.CLSID);
    guid("_Majortype", id.Majortype);
    guid("_Subtype", id.Subtype);
    list.push_back(id);
  }
}
}  // namespace

// Unlike SaveToStream, this doesn't write the source type, name or index, and LoadFromSection
// doesn't read them; they have to be set separately.
void TKEL_MediaInformator::SaveToSection(TSectionItemDatei& f, const std::string& section) {
  const int32_t streamCount = GetStreamCount();  // analyses first when needed
  TReadLock lock(*this);
  if (!lock.Held()) return;
  f.WriteInt64(section, "Preferred_AudioStreamIndex", PreferredAudioStreamIndex);
  f.WriteInt64(section, "Preferred_VideoStreamIndex", PreferredVideoStreamIndex);
  PreferredSource.SaveToSection(f, section, "Preferred_Source_", true);
  PreferredSplitter.SaveToSection(f, section, "Preferred_Splitter_", true);
  PreferredVideoCodec.SaveToSection(f, section, "Preferred_VideoCodec_", true);
  PreferredAudioCodec.SaveToSection(f, section, "Preferred_AudioCodec_", true);
  PreferredAdditionalVideoFilter.SaveToSection(f, section, "Preferred_Additional_VideoFilter_", true);
  f.WriteBool(section, "FlipVideoVertically", FlipVideoVertically);
  f.WriteBool(section, "ASFReaderUsed", ASFReaderUsed);
  SaveIDs(f, section, "Used_Sourcefilter", UsedSourceFilters);
  SaveIDs(f, section, "Used_Videofilter", UsedVideoFilters);
  SaveIDs(f, section, "Used_Audiofilter", UsedAudioFilters);
  // The lock is taken only after the streams were counted, so the list may have changed in
  // between. The smaller number keeps the loop inside the list.
  const int32_t count = std::min<int32_t>(streamCount, int32_t(streamInfos_.size()));
  f.WriteInt64(section, "StreamInfosCount", count);
  for (int32_t n = 0; n < count; ++n)
    streamInfos_[size_t(n)]->SaveToSection(f, section, "StreamInfos" + std::to_string(n));
}

void TKEL_MediaInformator::LoadFromSection(TSectionItemDatei& f, const std::string& section) {
  {
    TWriteLock lock(*this);
    if (!lock.Held()) return;
    // A missing key keeps the present preference, whereas the two flags further down fall back to
    // false.
    PreferredAudioStreamIndex = int32_t(f.ReadInt64(section, "Preferred_AudioStreamIndex", PreferredAudioStreamIndex));
    PreferredVideoStreamIndex = int32_t(f.ReadInt64(section, "Preferred_VideoStreamIndex", PreferredVideoStreamIndex));
    PreferredSource.LoadFromSection(f, section, "Preferred_Source_", true);
    PreferredSplitter.LoadFromSection(f, section, "Preferred_Splitter_", true);
    PreferredVideoCodec.LoadFromSection(f, section, "Preferred_VideoCodec_", true);
    PreferredAudioCodec.LoadFromSection(f, section, "Preferred_AudioCodec_", true);
    PreferredAdditionalVideoFilter.LoadFromSection(f, section, "Preferred_Additional_VideoFilter_", true);
    FlipVideoVertically = f.ReadBool(section, "FlipVideoVertically", false);
    ASFReaderUsed = f.ReadBool(section, "ASFReaderUsed", false);
    LoadIDs(f, section, "Used_Sourcefilter", UsedSourceFilters);
    LoadIDs(f, section, "Used_Videofilter", UsedVideoFilters);
    LoadIDs(f, section, "Used_Audiofilter", UsedAudioFilters);
    ClearStreamInfosLocked();
    const int64_t count = f.ReadInt64(section, "StreamInfosCount", 0);
    for (int64_t n = 0; n < count && n < 100000; ++n) {
      auto infos = std::make_unique<TKEL_MediaStreamInfos>(int32_t(n));
      infos->LoadFromSection(f, section, "StreamInfos" + std::to_string(n));
      SortStream(infos.get());
      streamInfos_.push_back(std::move(infos));
    }
  }
  // The write lock is released by now, so the graph building below doesn't run under it. Data
  // older than 4.8 that prefers a stream but lists none, such as version 4.7 with video index 0
  // and a source name, gets its streams from a new graph.
  const long double version = f.Version;
  if (version < 4.8L && (PreferredAudioStreamIndex >= 0 || PreferredVideoStreamIndex >= 0) &&
      !GetSourceName().empty() && streamInfos_.empty()) {
    if (ProjectIsLoading()) {
      // Takes a snapshot without analysis, so it shows the state exactly as loaded. If the graph
      // then yields other streams or filters, the manager is told that loading changed references.
      TKEL_MediaInformator before(nullptr, 0, "", -1);
      before.Assign(this, true, true, false);
      BuildGraph(nullptr, true, true);
      if (!before.IsEqualTo(this, false, true, true))
        if (auto* manager = GlobalMediaManager.load()) manager->LoadChangedReferences = true;
    } else {
      BuildGraph(nullptr, true, true);
    }
  }
  if (version < 4.53L) {
    // For data older than 4.53 a new analysis is requested. Setting the ratio to 0 matters too:
    // with a preferred video stream, AreUsedFiltersAvailable accepts only a positive ratio, so the
    // stored filters alone can't satisfy Analyse.
    NeedsAnalysis = true;
    if (Owner) Owner->SetVideoAspectRatio(0);
  }
}
