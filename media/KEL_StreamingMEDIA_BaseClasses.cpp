/*
 * Keeps two kinds of record, each stored both in a binary stream and in a keyed section file: what
 * a media stream contains, and which filter, pins and video format to use. The stream record works
 * out size and rate from its media type when a parsing getter first asks, then serves the kept
 * results. The filter record changes through setters, some of which tell the owner or ask the
 * player to restart; its loaders and Assign use the same setters. Methods of both classes call one
 * another with lock_ held, so lock_ has to be re-entrant. The process-wide mixer pointer and
 * project-modified callback live here too.
 */
#include "media/KEL_StreamingMEDIA_BaseClasses.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "foundation/Datei_Stream.h"
#include "media/KEL_MediaTypeTexts.h"
#include "media/KEL_StreamingMEDIA_Player.h"

namespace {

void WriteGUIDRaw(TKELFileStream& s, const TGUID& g) { s.WriteBuffer(&g, 16); }
// Reads into a local first, so a short read returns false and leaves g as it was. The 16 bytes are
// the memory image of TGUID, with no conversion of byte order.
bool ReadGUIDRaw(TKELFileStream& s, TGUID& g) {
  TGUID v;
  if (s.ReadBuffer(&v, 16) != 16) return false;
  g = v;
  return true;
}

// Goes through an int32_t array so that the stored order is Left, Top, Right, Bottom whatever the
// layout of TRect is; ReadRectRaw and the section format rely on the same order.
void WriteRectRaw(TKELFileStream& s, const TRect& r) {
  const int32_t v[4] = {r.Left, r.Top, r.Right, r.Bottom};
  s.WriteBuffer(v, 16);
}
bool ReadRectRaw(TKELFileStream& s, TRect& r) {
  int32_t v[4];
  if (s.ReadBuffer(v, 16) != 16) return false;
  r = TRect{v[0], v[1], v[2], v[3]};
  return true;
}

// The loaders compare this with the size of the next fixed block before they read it, so a
// truncated stream is noticed before the fields are touched.
int32_t StreamBytesLeft(TKELFileStream& s) { return s.GetSize() - s.GetPosition(); }

}  // namespace

// Null until a mixer is set. The pointer is only borrowed: setting another one does not delete the
// previous mixer, so whoever sets it keeps it alive and resets it.
IStreamingMediaMixer* gStreamingMediaMixer = nullptr;
void SetStreamingMediaMixer(IStreamingMediaMixer* mixer) { gStreamingMediaMixer = mixer; }
IStreamingMediaMixer* GetStreamingMediaMixer() { return gStreamingMediaMixer; }

namespace {
// Guards gModifiedQueue, which may be replaced on one thread while another is about to call it.
std::mutex gModifiedQueueLock;
std::function<void()> gModifiedQueue;
}  // namespace
void SetProjectModifiedQueue(std::function<void()> queue) {
  std::lock_guard guard(gModifiedQueueLock);
  gModifiedQueue = std::move(queue);
}
// Copies the callback under the lock and calls it after the lock is released, so the callback may
// itself call SetProjectModifiedQueue without a deadlock. A copy taken just before a replacement
// can still run after it, so what the callback captures must outlive that call. Does nothing when
// no callback is set.
void QueueProjectModified() {
  std::function<void()> queue;
  {
    std::lock_guard guard(gModifiedQueueLock);
    queue = gModifiedQueue;
  }
  if (queue) queue();
}

TGUID GUIDFromText(const char* text) { return StringToGUIDSafe(std::string(text)); }

std::string GUIDToString(const TGUID& g) {
  // The text takes 38 characters (32 hex digits, 4 dashes, 2 braces) plus the terminator, so 40
  // bytes hold it. The form matches the literals below, and the loaders read it back with
  // StringToGUIDSafe.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Only Data1 differs between such subtypes; the rest is the fixed base. For example 0x73646976
// gives the same value as MEDIATYPE_Video below.
TGUID FourCCSubtype(uint32_t fourCC) {
  TGUID g = GUIDFromText("{00000000-0000-0010-8000-00AA00389B71}");
  g.Data1 = fourCC;
  return g;
}

// These constants are built by calls at start-up, so a static initialiser in another source file
// must not count on them being filled already.
const TGUID MEDIATYPE_Video = GUIDFromText("{73646976-0000-0010-8000-00AA00389B71}");
const TGUID MEDIATYPE_Audio = GUIDFromText("{73647561-0000-0010-8000-00AA00389B71}");
const TGUID FORMAT_VideoInfo = GUIDFromText("{05589F80-C356-11CE-BF01-00AA0055595A}");
const TGUID FORMAT_WaveFormatEx = GUIDFromText("{05589F81-C356-11CE-BF01-00AA0055595A}");

// ---- TKEL_MediaStreamInfos ----

TKEL_MediaStreamInfos::TKEL_MediaStreamInfos(int32_t streamID, const TKEL_MediaStreamInfos* copyFrom)
    : StreamID(streamID) {
  // With a source, its StreamID replaces the streamID argument. The parse flags and the values
  // read from the format are not copied, so the new object parses its own MediaType when first
  // asked.
  if (!copyFrom) return;
  // The cast is needed to lock the source through a const pointer; none of its fields is changed.
  auto* from = const_cast<TKEL_MediaStreamInfos*>(copyFrom);
  std::lock_guard guard(from->lock_);
  StreamID = from->StreamID;
  IsVideo = from->IsVideo;
  IsAudio = from->IsAudio;
  VideoRect = from->VideoRect;
  VideoAspectRatio = from->VideoAspectRatio;
  DurationSeconds = from->DurationSeconds;
  DurationMS = from->DurationMS;
  Duration = from->Duration;
  FramerateFPS = from->FramerateFPS;
  MediaType = from->MediaType;
}

// One shared object, created on the first call and handed out by non-const reference: a write
// through it would be seen by everyone who gets it later.
TKEL_MediaStreamInfos& EmptyMediaStreamInfos() {
  static TKEL_MediaStreamInfos empty(0);
  return empty;
}

// Forgets what was parsed, so that the next getter parses again. The stored rect, ratio and rate
// stay, and the caller must hold lock_, as both loaders do.
void TKEL_MediaStreamInfos::ClearFormatPointers() {
  formatParsed_ = hasVideoInfo_ = hasWaveFormat_ = false;
  avgTimePerFrame_ = 0;
  biWidth_ = biHeight_ = 0;
  samplesPerSec_ = 0;
}

// Parses MediaType once and returns whether a bitmap header was found, not whether the parse
// succeeded: an audio format is parsed but yields false. A failed attempt leaves formatParsed_
// unset, so the next getter tries again.
bool TKEL_MediaStreamInfos::ParseFormat() {
  std::lock_guard guard(lock_);
  // The lock lets the same thread in again, so this flag is what stops a nested call from starting
  // a second parse.
  if (parsing_) return hasVideoInfo_;
  parsing_ = true;
  TKEL_MediaFormatPointers p;
  if ((IsVideo || IsAudio) && !hasVideoInfo_ && !formatParsed_ && GetVideoInfoFromMediaType(MediaType, p)) {
    formatParsed_ = true;
    // The stored values are reset only after the format could be read. When it could not, values
    // loaded from a file remain and the getters return those.
    FramerateFPS = 0;
    VideoAspectRatio = 0;
    VideoRect = TRect{0, 0, 0, 0};
    if (p.VideoInfo || p.VideoInfo2) {
      // VideoInfo is preferred; VideoInfo2 counts only when the first is absent or gives no
      // positive frame time.
      if (p.VideoInfo && p.VideoInfo->AvgTimePerFrame > 0)
        avgTimePerFrame_ = p.VideoInfo->AvgTimePerFrame;
      else if (p.VideoInfo2 && p.VideoInfo2->AvgTimePerFrame > 0)
        avgTimePerFrame_ = p.VideoInfo2->AvgTimePerFrame;
      // Frame times are in 100 ns units, 10,000,000 to the second: 400000 gives 25 frames per
      // second. Without a positive frame time the rate stays 0 and nothing is divided by zero.
      if (avgTimePerFrame_ > 0) FramerateFPS = 10000000.0 / double(avgTimePerFrame_);
      if (const TKEL_BitmapInfoHeader* h = p.BitmapInfoHeader) {
        hasVideoInfo_ = true;
        biWidth_ = h->biWidth;
        biHeight_ = h->biHeight;
        // A bitmap header may carry a negative height for rows stored top down. The sign is kept
        // in biHeight_, while the rect and ratio use the absolute value: 1920 by -1080 gives a
        // rect 1080 high and a ratio of about 1.78.
        VideoRect = TRect{0, 0, biWidth_, std::abs(biHeight_)};
        if (biHeight_ != 0) VideoAspectRatio = double(biWidth_) / std::abs(biHeight_);
      }
    } else if (const TKEL_WaveFormatEx* w = p.WaveFormatEx          ? p.WaveFormatEx
                                           : p.WaveFormatExtensible ? &p.WaveFormatExtensible->Format
                                                                    : nullptr) {
      // For audio the sample rate also goes into FramerateFPS, so a 48000 Hz stream reports 48000
      // from GetFramerateFPS.
      hasWaveFormat_ = true;
      samplesPerSec_ = w->nSamplesPerSec;
      FramerateFPS = samplesPerSec_;
    }
  }
  parsing_ = false;
  return hasVideoInfo_;
}

TRect TKEL_MediaStreamInfos::GetVideoRect() {
  std::lock_guard guard(lock_);
  // Once a bitmap header has been parsed, the rect is built from it and a later change to
  // VideoRect is not seen here; otherwise the stored rect is returned.
  if (ParseFormat()) return TRect{0, 0, biWidth_, std::abs(biHeight_)};
  return VideoRect;
}
double TKEL_MediaStreamInfos::GetVideoAspectRatio() {
  std::lock_guard guard(lock_);
  ParseFormat();
  return VideoAspectRatio;
}
double TKEL_MediaStreamInfos::GetFramerateFPS() {
  std::lock_guard guard(lock_);
  ParseFormat();
  return FramerateFPS;
}
TKEL_MediaType TKEL_MediaStreamInfos::GetMediaType() {
  std::lock_guard guard(lock_);
  ParseFormat();
  return MediaType;
}
TGUID TKEL_MediaStreamInfos::GetSubtype() {
  std::lock_guard guard(lock_);
  ParseFormat();
  return MediaType.Subtype;
}
double TKEL_MediaStreamInfos::GetSampleOrFrameRate() {
  std::lock_guard guard(lock_);
  // Does not start a parse itself: it returns the sample rate when a wave format has been parsed
  // already, else the FramerateFPS stored at that moment.
  if (hasWaveFormat_) return samplesPerSec_;
  return FramerateFPS;
}

// The record has no field names, so the order and widths here must match LoadFromStream exactly.
// The format block of MediaType is not written, only its three GUIDs.
void TKEL_MediaStreamInfos::SaveToStream(TKELFileStream& s) {
  std::lock_guard guard(lock_);
  s.WriteInteger(StreamID);
  s.WriteByte(IsVideo);
  s.WriteByte(IsAudio);
  WriteGUIDRaw(s, MediaType.Majortype);
  WriteGUIDRaw(s, MediaType.Subtype);
  WriteGUIDRaw(s, MediaType.Formattype);
  WriteRectRaw(s, VideoRect);
  s.WriteExtended(VideoAspectRatio);
  s.WriteExtended(DurationSeconds);
  s.WriteInteger(DurationMS);
  s.WriteInt64(Duration);
  s.WriteExtended(FramerateFPS);
}

bool TKEL_MediaStreamInfos::LoadFromStream(TKELFileStream& s) {
  std::lock_guard guard(lock_);
  // The old parse results and format block belong to the previous stream, so they go first; they
  // stay cleared even when the load then fails for lack of data.
  ClearFormatPointers();
  MediaType.Format.clear();
  // The size of the whole record: 4 for StreamID, 2 flag bytes, 48 for three GUIDs, 16 for the
  // rect, 4 + 8 for the two durations and 30 for three extended values of 10 bytes each. A shorter
  // rest leaves the other fields unchanged.
  if (StreamBytesLeft(s) < 112) return false;
  StreamID = s.ReadInteger();
  IsVideo = s.ReadByte() != 0;
  IsAudio = s.ReadByte() != 0;
  ReadGUIDRaw(s, MediaType.Majortype);
  ReadGUIDRaw(s, MediaType.Subtype);
  ReadGUIDRaw(s, MediaType.Formattype);
  ReadRectRaw(s, VideoRect);
  VideoAspectRatio = double(s.ReadExtended());
  DurationSeconds = double(s.ReadExtended());
  DurationMS = s.ReadInteger();
  Duration = s.ReadInt64();
  FramerateFPS = double(s.ReadExtended());
  return true;
}

void TKEL_MediaStreamInfos::SaveToSection(TSectionItemDatei& f, const std::string& section,
                                          const std::string& p) {
  std::lock_guard guard(lock_);
  f.WriteInt64(section, p + "_StreamID", StreamID);
  f.WriteBool(section, p + "_IsVideo", IsVideo);
  // LoadFromSection reads this exact spelling, and the later keys have no underscore after the
  // prefix. Changing a key on one side only would lose the value from files already saved.
  f.WriteBool(section, p + "_IsAdio", IsAudio);
  f.WriteBytes(section, p + "Majortype", reinterpret_cast<const uint8_t*>(&MediaType.Majortype), 16);
  f.WriteBytes(section, p + "Subtype", reinterpret_cast<const uint8_t*>(&MediaType.Subtype), 16);
  f.WriteBytes(section, p + "Formattype", reinterpret_cast<const uint8_t*>(&MediaType.Formattype), 16);
  const int32_t rect[4] = {VideoRect.Left, VideoRect.Top, VideoRect.Right, VideoRect.Bottom};
  f.WriteBytes(section, p + "VideoRect", reinterpret_cast<const uint8_t*>(rect), 16);
  f.WriteFloat(section, p + "VideoAspectRatio", VideoAspectRatio);
  f.WriteInt64(section, p + "Duration", Duration);
  f.WriteFloat(section, p + "FramerateFPS", FramerateFPS);
}

void TKEL_MediaStreamInfos::LoadFromSection(TSectionItemDatei& f, const std::string& section,
                                            const std::string& p) {
  std::lock_guard guard(lock_);
  ClearFormatPointers();
  MediaType.Format.clear();
  // The current value is passed as the default here and below, so a missing key leaves its field
  // alone.
  StreamID = int32_t(f.ReadInt64(section, p + "_StreamID", StreamID));
  IsVideo = f.ReadBool(section, p + "_IsVideo", IsVideo);
  IsAudio = f.ReadBool(section, p + "_IsAdio", IsAudio);
  // Reads into a temporary and copies only when ReadBytes reports success, so a missing block
  // keeps the target's current 16 bytes.
  auto readBlock = [&](const std::string& key, void* target) {
    uint8_t bytes[16];
    if (f.ReadBytes(section, key, bytes, 16)) std::memcpy(target, bytes, 16);
  };
  readBlock(p + "Majortype", &MediaType.Majortype);
  readBlock(p + "Subtype", &MediaType.Subtype);
  readBlock(p + "Formattype", &MediaType.Formattype);
  int32_t rect[4] = {VideoRect.Left, VideoRect.Top, VideoRect.Right, VideoRect.Bottom};
  readBlock(p + "VideoRect", rect);
  VideoRect = TRect{rect[0], rect[1], rect[2], rect[3]};
  VideoAspectRatio = f.ReadFloat(section, p + "VideoAspectRatio", VideoAspectRatio);
  Duration = f.ReadInt64(section, p + "Duration", Duration);
  // The section holds only Duration, in 100 ns units, and the other two are derived from it:
  // 25,000,000 gives 2500 ms and then 2.5 s. Seconds are taken from the whole milliseconds, so
  // finer parts are dropped.
  DurationMS = int32_t(Duration / 10000);
  DurationSeconds = DurationMS / 1000.0;
  FramerateFPS = f.ReadFloat(section, p + "FramerateFPS", FramerateFPS);
}

// ---- TKEL_DShowFilterConfiguration ----

TKEL_DShowFilterConfiguration::TKEL_DShowFilterConfiguration(TKEL_StreamingMediaDataObject* owner)
    : Owner(owner) {}

// Waits until a thread that is inside a locked method has left it. The owner must still see to it
// that no new call arrives.
TKEL_DShowFilterConfiguration::~TKEL_DShowFilterConfiguration() { std::lock_guard guard(lock_); }

// True only for the configuration that is the informator's PreferredSource member itself, told by
// its address, while the owner has source type 1. Only that one passes its filter index and name
// on to the owner.
bool TKEL_DShowFilterConfiguration::IsOwnersSourceConfig() const {
  return Owner && Owner->GetSourceType() == 1 && Owner->GetInformator() &&
         &Owner->GetInformator()->PreferredSource == this;
}

void TKEL_DShowFilterConfiguration::SetCategoryCLSID(const TGUID& v) {
  std::lock_guard guard(lock_);
  CategoryCLSID = v;
}
void TKEL_DShowFilterConfiguration::SetCategoryIndex(int32_t v) {
  std::lock_guard guard(lock_);
  // Every negative index becomes -1, meaning no category. The names and the filter index are then
  // cleared directly, so neither the owner nor the player is told of it.
  if (v < -1) v = -1;
  CategoryIndex = v;
  if (v < 0) {
    CategoryName.clear();
    FilterName.clear();
    FilterNameDescr.clear();
    FilterIndex = -1;
  }
}
void TKEL_DShowFilterConfiguration::SetCategoryName(const std::string& v) {
  std::lock_guard guard(lock_);
  CategoryName = v;
}
void TKEL_DShowFilterConfiguration::SetFilterCLSID(const TGUID& v) {
  std::lock_guard guard(lock_);
  FilterCLSID = v;
}
void TKEL_DShowFilterConfiguration::SetFilterIndex(int32_t v) {
  std::lock_guard guard(lock_);
  // The field is set before the owner is told, so if the owner calls back with the same index,
  // this comparison ends the round trip.
  if (FilterIndex == v) return;
  FilterIndex = v;
  if (IsOwnersSourceConfig()) Owner->SetSourceIndex(v);
  Changed();
}
void TKEL_DShowFilterConfiguration::SetFilterName(const std::string& v) {
  std::lock_guard guard(lock_);
  if (FilterName == v) return;
  FilterName = v;
  if (IsOwnersSourceConfig()) {
    Owner->SetSourceName(v);
    // The owner's own version of the name is taken back, so both hold the same text even if it did
    // not keep v unchanged.
    FilterName = Owner->GetSourceName();
  }
  Changed();
}
void TKEL_DShowFilterConfiguration::SetFilterNameDescr(const std::string& v) {
  std::lock_guard guard(lock_);
  FilterNameDescr = v;
}

// Builds the setters for the pin and format numbers. An unchanged value returns early, so setting
// the same number again does not restart the player.
#define KEL_CONFIG_SETTER(Name, Field)                           \
  void TKEL_DShowFilterConfiguration::Name(int32_t v) {          \
    std::lock_guard guard(lock_);                                \
    if (Field == v) return;                                      \
    Field = v;                                                   \
    Changed();                                                   \
  }
KEL_CONFIG_SETTER(SetPinIndex_PreferredVideoIn, PinIndex_PreferredVideoIn)
KEL_CONFIG_SETTER(SetPinIndex_PreferredVideoOut, PinIndex_PreferredVideoOut)
KEL_CONFIG_SETTER(SetMediaFormatIndex_PreferredVideoOut, MediaFormatIndex_PreferredVideoOut)
KEL_CONFIG_SETTER(SetMediaFormatDestX, MediaFormatPreferredVideoOut_DestX)
KEL_CONFIG_SETTER(SetMediaFormatDestY, MediaFormatPreferredVideoOut_DestY)
KEL_CONFIG_SETTER(SetMediaFormatSourceX, MediaFormatPreferredVideoOut_SourceX)
KEL_CONFIG_SETTER(SetMediaFormatSourceY, MediaFormatPreferredVideoOut_SourceY)
KEL_CONFIG_SETTER(SetMediaFormatFrametime, MediaFormatPreferredVideoOut_Frametime)
#undef KEL_CONFIG_SETTER

void TKEL_DShowFilterConfiguration::Clear() {
  // Writes the fields directly instead of through the setters, so clearing neither requests a
  // restart nor tells the owner.
  std::lock_guard guard(lock_);
  CategoryIndex = -1;
  CategoryName.clear();
  FilterIndex = -1;
  FilterName.clear();
  FilterNameDescr.clear();
  FilterCLSID = TGUID{};
  PinIndex_PreferredVideoIn = PinIndex_PreferredVideoOut = MediaFormatIndex_PreferredVideoOut = -1;
  MediaFormatPreferredVideoOut_DestX = MediaFormatPreferredVideoOut_DestY = 0;
  MediaFormatPreferredVideoOut_SourceX = MediaFormatPreferredVideoOut_SourceY = 0;
  MediaFormatPreferredVideoOut_Frametime = 0;
}

// Update brackets may be nested and must be paired. While one is open Changed does nothing; the
// outermost EndUpdate calls it once, even if no field was changed in between.
void TKEL_DShowFilterConfiguration::BeginUpdate() { ++updateCount_; }
void TKEL_DShowFilterConfiguration::EndUpdate() {
  if (--updateCount_ == 0) Changed();
}

void TKEL_DShowFilterConfiguration::Changed() {
  // A configuration without an owner, or whose owner is already released, only stores its values.
  if (updateCount_ > 0 || !Owner || Owner->IsReleased()) return;
  if (auto* player = Owner->GetPlayer()) player->RequestRestart();
}

bool TKEL_DShowFilterConfiguration::NamesFilter() const {
  std::lock_guard guard(lock_);
  return !FilterName.empty();
}

bool TKEL_DShowFilterConfiguration::Assign(const TKEL_DShowFilterConfiguration* o) {
  // IsEqualTo is true for the object itself, so self-assignment ends here and the two-lock step
  // below always has two different objects. The false result means that nothing was copied.
  if (!o || IsEqualTo(o)) return false;
  {
    // Takes both locks together without a fixed order, so two objects assigned to each other on
    // two threads cannot deadlock. The setters then lock this object's lock_ again.
    std::scoped_lock guard(lock_, o->lock_);
    SetCategoryCLSID(o->CategoryCLSID);
    // Must come before the names and the filter index: a negative category clears them, and would
    // wipe the copied values if it were set last. Each differing field from SetFilterIndex on can
    // request its own restart, so callers wanting one request put the call between BeginUpdate and
    // EndUpdate.
    SetCategoryIndex(o->CategoryIndex);
    SetCategoryName(o->CategoryName);
    SetFilterCLSID(o->FilterCLSID);
    SetFilterIndex(o->FilterIndex);
    SetFilterName(o->FilterName);
    SetFilterNameDescr(o->FilterNameDescr);
    SetPinIndex_PreferredVideoIn(o->PinIndex_PreferredVideoIn);
    SetPinIndex_PreferredVideoOut(o->PinIndex_PreferredVideoOut);
    SetMediaFormatIndex_PreferredVideoOut(o->MediaFormatIndex_PreferredVideoOut);
    SetMediaFormatSourceX(o->MediaFormatPreferredVideoOut_SourceX);
    SetMediaFormatSourceY(o->MediaFormatPreferredVideoOut_SourceY);
    SetMediaFormatDestX(o->MediaFormatPreferredVideoOut_DestX);
    SetMediaFormatDestY(o->MediaFormatPreferredVideoOut_DestY);
    SetMediaFormatFrametime(o->MediaFormatPreferredVideoOut_Frametime);
  }
  // Reached after both locks are released. The filters used so far no longer fit the new choice,
  // so their IDs are dropped and a new analysis is marked as needed.
  if (Owner && !Owner->IsReleased() && Owner->GetInformator()) {
    Owner->GetInformator()->ClearUsedFilterIDs(true, true, true);
    Owner->GetInformator()->NeedsAnalysis = true;
  }
  return true;
}

bool TKEL_DShowFilterConfiguration::IsEqualTo(const TKEL_DShowFilterConfiguration* o) const {
  if (!o) return false;
  // Needed before the locking below, which must not be given the same mutex twice.
  if (o == this) return true;
  std::scoped_lock guard(lock_, o->lock_);
  return CategoryIndex == o->CategoryIndex && FilterIndex == o->FilterIndex &&
         CategoryCLSID == o->CategoryCLSID && FilterCLSID == o->FilterCLSID &&
         PinIndex_PreferredVideoIn == o->PinIndex_PreferredVideoIn &&
         PinIndex_PreferredVideoOut == o->PinIndex_PreferredVideoOut &&
         MediaFormatIndex_PreferredVideoOut == o->MediaFormatIndex_PreferredVideoOut &&
         MediaFormatPreferredVideoOut_DestX == o->MediaFormatPreferredVideoOut_DestX &&
         MediaFormatPreferredVideoOut_DestY == o->MediaFormatPreferredVideoOut_DestY &&
         MediaFormatPreferredVideoOut_SourceX == o->MediaFormatPreferredVideoOut_SourceX &&
         MediaFormatPreferredVideoOut_SourceY == o->MediaFormatPreferredVideoOut_SourceY &&
         MediaFormatPreferredVideoOut_Frametime == o->MediaFormatPreferredVideoOut_Frametime &&
         SameTextLocked(CategoryName, o->CategoryName) && SameTextLocked(FilterName, o->FilterName) &&
         FilterNameDescr == o->FilterNameDescr;
}

// For base DSFC_FilterName_ and affix 2 the key is DSFC_FilterName_2, or 2DSFC_FilterName_ with
// affixFirst. Saving and loading must use the same affix and order.
std::string TKEL_DShowFilterConfiguration::MakeKey(const std::string& baseKey, const std::string& affix,
                                                   bool affixFirst) {
  return affixFirst ? affix + baseKey : baseKey + affix;
}

void TKEL_DShowFilterConfiguration::SaveToSection(TSectionItemDatei& f, const std::string& section,
                                                  const std::string& affix, bool affixFirst) {
  std::lock_guard guard(lock_);
  auto key = [&](const char* base) { return MakeKey(base, affix, affixFirst); };
  f.WriteInt64(section, key("DSFC_CategoryIndex_"), CategoryIndex);
  // Without a category the index alone is written. Keys left from an earlier save are then not
  // read either, because the loader stops at the same point; the format index below works the same
  // way.
  if (CategoryIndex < 0) return;
  f.WriteString(section, key("DSFC_CategoryCLSID_"), GUIDToString(CategoryCLSID));
  f.WriteString(section, key("DSFC_CategoryName_"), CategoryName);
  f.WriteString(section, key("DSFC_FilterCLSID_"), GUIDToString(FilterCLSID));
  f.WriteInt64(section, key("DSFC_FilterIndex_"), FilterIndex);
  f.WriteString(section, key("DSFC_FilterName_"), FilterName);
  f.WriteString(section, key("DSFC_FilterNameDescr_"), FilterNameDescr);
  f.WriteInt64(section, key("DSFC_PinIndex_PreferredVideoOut_"), PinIndex_PreferredVideoOut);
  f.WriteInt64(section, key("DSFC_PinIndex_PreferredVideoIn_"), PinIndex_PreferredVideoIn);
  f.WriteInt64(section, key("DSFC_MediaFormatIndex_PreferredVideoOut_"), MediaFormatIndex_PreferredVideoOut);
  if (MediaFormatIndex_PreferredVideoOut < 0) return;
  f.WriteInt64(section, key("DSFC_MediaFormatPreferredVideoOut_SourceX_"), MediaFormatPreferredVideoOut_SourceX);
  f.WriteInt64(section, key("DSFC_MediaFormatPreferredVideoOut_SourceY_"), MediaFormatPreferredVideoOut_SourceY);
  f.WriteInt64(section, key("DSFC_MediaFormatPreferredVideoOut_DestX_"), MediaFormatPreferredVideoOut_DestX);
  f.WriteInt64(section, key("DSFC_MediaFormatPreferredVideoOut_DestY_"), MediaFormatPreferredVideoOut_DestY);
  f.WriteInt64(section, key("DSFC_MediaFormatPreferredVideoOut_Frametime_"),
               MediaFormatPreferredVideoOut_Frametime);
}

void TKEL_DShowFilterConfiguration::LoadFromSection(TSectionItemDatei& f, const std::string& section,
                                                    const std::string& affix, bool affixFirst) {
  std::lock_guard guard(lock_);
  auto key = [&](const char* base) { return MakeKey(base, affix, affixFirst); };
  auto readInt = [&](const char* base, int32_t current) {
    return int32_t(f.ReadInt64(section, key(base), current));
  };
  // Gives no value for a missing or empty entry, so the current GUID is kept instead of being
  // replaced by whatever an empty text converts to.
  auto readGUID = [&](const char* base) {
    const std::string text = f.ReadString(section, key(base), "");
    return text.empty() ? std::optional<TGUID>() : std::optional<TGUID>(StringToGUIDSafe(text));
  };
  // Comes first because a negative index clears the names and the filter index and ends the load.
  // Otherwise each missing key keeps the current value, and going through the setters informs the
  // owner and the player as a change by hand would.
  SetCategoryIndex(readInt("DSFC_CategoryIndex_", CategoryIndex));
  if (CategoryIndex < 0) return;
  if (auto g = readGUID("DSFC_CategoryCLSID_")) SetCategoryCLSID(*g);
  SetCategoryName(f.ReadString(section, key("DSFC_CategoryName_"), CategoryName));
  if (auto g = readGUID("DSFC_FilterCLSID_")) SetFilterCLSID(*g);
  SetFilterIndex(readInt("DSFC_FilterIndex_", FilterIndex));
  SetFilterName(f.ReadString(section, key("DSFC_FilterName_"), FilterName));
  SetFilterNameDescr(f.ReadString(section, key("DSFC_FilterNameDescr_"), FilterNameDescr));
  SetPinIndex_PreferredVideoOut(readInt("DSFC_PinIndex_PreferredVideoOut_", PinIndex_PreferredVideoOut));
  SetPinIndex_PreferredVideoIn(readInt("DSFC_PinIndex_PreferredVideoIn_", PinIndex_PreferredVideoIn));
  SetMediaFormatIndex_PreferredVideoOut(
      readInt("DSFC_MediaFormatIndex_PreferredVideoOut_", MediaFormatIndex_PreferredVideoOut));
  // The size and frame time fields keep their current values when no format is chosen.
  if (MediaFormatIndex_PreferredVideoOut < 0) return;
  SetMediaFormatSourceX(readInt("DSFC_MediaFormatPreferredVideoOut_SourceX_", MediaFormatPreferredVideoOut_SourceX));
  SetMediaFormatSourceY(readInt("DSFC_MediaFormatPreferredVideoOut_SourceY_", MediaFormatPreferredVideoOut_SourceY));
  SetMediaFormatDestX(readInt("DSFC_MediaFormatPreferredVideoOut_DestX_", MediaFormatPreferredVideoOut_DestX));
  SetMediaFormatDestY(readInt("DSFC_MediaFormatPreferredVideoOut_DestY_", MediaFormatPreferredVideoOut_DestY));
  SetMediaFormatFrametime(
      readInt("DSFC_MediaFormatPreferredVideoOut_Frametime_", MediaFormatPreferredVideoOut_Frametime));
}

void TKEL_DShowFilterConfiguration::SaveToSectionIndexed(TSectionItemDatei& f, const std::string& section,
                                                         int index) {
  // Index 3 gives keys such as DSFC_CategoryIndex_3, so several configurations can share one
  // section.
  SaveToSection(f, section, std::to_string(index), false);
}
void TKEL_DShowFilterConfiguration::LoadFromSectionIndexed(TSectionItemDatei& f, const std::string& section,
                                                           int index) {
  LoadFromSection(f, section, std::to_string(index), false);
}

void TKEL_DShowFilterConfiguration::SaveToStream(TKELFileStream& s) {
  std::lock_guard guard(lock_);
  // The stream has no keys, so position alone identifies a value. Here the video-in pin precedes
  // the video-out pin, the reverse of the section order, and LoadFromStream must follow the same
  // sequence.
  s.WriteInteger(CategoryIndex);
  if (CategoryIndex < 0) return;
  s.WriteString(GUIDToString(CategoryCLSID));
  s.WriteString(CategoryName);
  s.WriteString(GUIDToString(FilterCLSID));
  s.WriteInteger(FilterIndex);
  s.WriteString(FilterName);
  s.WriteString(FilterNameDescr);
  s.WriteInteger(PinIndex_PreferredVideoIn);
  s.WriteInteger(PinIndex_PreferredVideoOut);
  s.WriteInteger(MediaFormatIndex_PreferredVideoOut);
  if (MediaFormatIndex_PreferredVideoOut < 0) return;
  s.WriteInteger(MediaFormatPreferredVideoOut_SourceX);
  s.WriteInteger(MediaFormatPreferredVideoOut_SourceY);
  s.WriteInteger(MediaFormatPreferredVideoOut_DestX);
  s.WriteInteger(MediaFormatPreferredVideoOut_DestY);
  s.WriteInteger(MediaFormatPreferredVideoOut_Frametime);
}

// False means the stream ended too early; fields read before that point have already been set. A
// negative category or format index is a complete, shorter record and returns true.
bool TKEL_DShowFilterConfiguration::LoadFromStream(TKELFileStream& s) {
  std::lock_guard guard(lock_);
  if (StreamBytesLeft(s) < 4) return false;
  SetCategoryIndex(s.ReadInteger());
  if (CategoryIndex < 0) return true;
  // Four strings and four integers at the least.
  if (StreamBytesLeft(s) < 4 * 4 + 3 * 4 + 4 * 3) return false;
  SetCategoryCLSID(StringToGUIDSafe(s.ReadString()));
  SetCategoryName(s.ReadString());
  SetFilterCLSID(StringToGUIDSafe(s.ReadString()));
  SetFilterIndex(s.ReadInteger());
  SetFilterName(s.ReadString());
  SetFilterNameDescr(s.ReadString());
  // The strings before this have varying lengths, so the rest is measured again: three integers of
  // 4 bytes must follow.
  if (StreamBytesLeft(s) < 12) return false;
  SetPinIndex_PreferredVideoIn(s.ReadInteger());
  SetPinIndex_PreferredVideoOut(s.ReadInteger());
  SetMediaFormatIndex_PreferredVideoOut(s.ReadInteger());
  if (MediaFormatIndex_PreferredVideoOut < 0) return true;
  // Five more integers, 20 bytes, are present only when a format index was stored.
  if (StreamBytesLeft(s) < 20) return false;
  SetMediaFormatSourceX(s.ReadInteger());
  SetMediaFormatSourceY(s.ReadInteger());
  SetMediaFormatDestX(s.ReadInteger());
  SetMediaFormatDestY(s.ReadInteger());
  SetMediaFormatFrametime(s.ReadInteger());
  return true;
}
