/*
 * Turns a saved list of square texture requests into a pool of GPU resources that callers borrow
 * and give back. Load fills a list from a file or a record, the items get their surface
 * descriptions from the formats in use and are sorted, and SetReservedResources copies each
 * description Number times into the pool. CreateReservedResources then makes the resources; before
 * that, Take finds nothing. Take and Return flip an entry's Available flag while the entry keeps
 * the name. List and pool have separate re-entrant locks, so their methods can call one another
 * while holding them.
 */
#include "renderer/KEL_ReservedResources.h"

#include <algorithm>
#include <mutex>

#include "foundation/Datei_SectionItem.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_Renderer_Types.h"

TKELReservedFormats CurrentReservedFormats() {
  TKELReservedFormats f;
  // Loaded once, so the four formats come from the same renderer; with none, they stay 0.
  if (TKEL_D3D_Renderer* r = GRenderer.load()) {
    f.RGB = r->FEffRGB;
    f.ARGB = r->FEffARGB;
    f.Bump = r->FEffBump;
    f.BumpLuminance = r->FEffBumpLuminance;
  }
  return f;
}

std::string FormatThousandsWithPoints(uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right so that earlier insertions don't shift the later positions: 1234567 gets
  // a point at 4, then at 1, giving 1.234.567. The index is signed because it drops to 0 or below,
  // and stopping there keeps 123 free of a leading point.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ".");
  return digits;
}

// ---- Items ----

void TKELReservedTextureOrSurfaceListItem::UpdateSurfaceDescription(const TKELReservedFormats& formats) {
  D3DSURFACE_DESC& d = SurfaceDescription;
  d.Pool = D3DPOOL_DEFAULT;
  d.MultiSampleType = 0;
  d.MultiSampleQuality = 0;
  // A negative Size counts as 0; cast directly to unsigned it would become a huge width.
  d.Width = d.Height = static_cast<uint32_t>(std::max(Size, 0));
  if (IsVideoConverter) {
    // The list's forced format and type; where it forces none, the renderer's choice.
    const int32_t forcedFormat = Owner ? Owner->GetVideoForcedFormat() : 0;
    // The getter locks the list again, which works while UpdateSurfaceDescriptions holds that lock
    // because it is re-entrant.
    const int32_t forcedType = Owner ? Owner->GetVideoForcedType() : 0;
    d.Format = forcedFormat != 0 ? static_cast<uint32_t>(forcedFormat) : formats.VideoConverterFormat;
    d.Type = forcedType != 0 ? forcedType : formats.VideoConverterType;
    d.Usage = 0;
    // A converter item ignores FormatType and is not a render target, which also places it after
    // render targets of the same size in the list's sort.
    return;
  }
  d.Type = D3DRTYPE_TEXTURE;
  d.Usage = D3DUSAGE_RENDERTARGET;
  switch (FormatType) {
    case 0: d.Format = formats.RGB; break;
    case 1: d.Format = formats.ARGB; break;
    case 2: d.Format = formats.Bump; break;
    case 3: d.Format = formats.BumpLuminance; break;
    default: break;  // the format stays as it was
  }
}

// Bytes for all Number copies, counting one level each: 4 textures of 2048 x 2048 at 4 bytes per
// pixel give 67108864. An unknown format reported as 0 or less counts as 0 bytes.
uint64_t TKELReservedTextureOrSurfaceListItem::GetVideoMemory() {
  // Refreshes the description first, so the figure follows the current Size and renderer formats;
  // the item's place in the list is not changed.
  UpdateSurfaceDescription();
  // 64 bits: a thousand 8192-pixel textures do not fit in 32.
  return static_cast<uint64_t>(std::max(GetD3DFormatBytesPerPixel(SurfaceDescription.Format), 0)) *
         static_cast<uint64_t>(std::max(Number, 0)) * SurfaceDescription.Width * SurfaceDescription.Height;
}

std::string TKELReservedTextureOrSurfaceListItem::GetDescription() {
  // Has to run before the format is read below, as it brings SurfaceDescription up to date.
  const uint64_t bytes = GetVideoMemory();
  return "VMEM: " + FormatThousandsWithPoints(bytes / 1024) + " KB  " + "Format: " +
         GetD3DFormatName(SurfaceDescription.Format);
}

void TKELReservedTextureOrSurfaceListItem::Assign(const TKELReservedTextureOrSurfaceListItem* other) {
  if (!other) return;
  SurfaceDescription = other->SurfaceDescription;
  IsVideoConverter = other->IsVideoConverter;
  Number = other->Number;
  FormatType = other->FormatType;
}

// ---- List ----

TKELReservedTextureOrSurfaceList::~TKELReservedTextureOrSurfaceList() { Clear(); }

// Destroys the items, so pointers obtained from GetItem or Add are no longer valid afterwards.
void TKELReservedTextureOrSurfaceList::Clear() {
  std::lock_guard g(Lock);
  items_.clear();
}

int TKELReservedTextureOrSurfaceList::Count() {
  std::lock_guard g(Lock);
  return static_cast<int>(items_.size());
}

// Gives null for an index out of range. The list keeps ownership and the lock ends with the call,
// so a caller that goes on using the item while other threads may change the list holds Lock
// itself, as SetReservedResources does.
TKELReservedTextureOrSurfaceListItem* TKELReservedTextureOrSurfaceList::GetItem(int index) {
  std::lock_guard g(Lock);
  return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(index)].get() : nullptr;
}

TKELReservedTextureOrSurfaceListItem* TKELReservedTextureOrSurfaceList::Add() {
  std::lock_guard g(Lock);
  // Items live behind unique_ptr, so the returned pointer survives growth of the vector and
  // sorting, until the item is deleted or the list cleared.
  items_.push_back(std::make_unique<TKELReservedTextureOrSurfaceListItem>(this));
  return items_.back().get();
}

void TKELReservedTextureOrSurfaceList::Delete(int index) {
  std::lock_guard g(Lock);
  // An index out of range is ignored; the items after the deleted one move down by one.
  if (index >= 0 && index < static_cast<int>(items_.size())) items_.erase(items_.begin() + index);
}

int32_t TKELReservedTextureOrSurfaceList::GetVideoForcedFormat() {
  std::lock_guard g(Lock);
  return videoForcedFormat_;
}

int32_t TKELReservedTextureOrSurfaceList::GetVideoForcedType() {
  std::lock_guard g(Lock);
  return videoForcedType_;
}

void TKELReservedTextureOrSurfaceList::SetVideoForcedFormat(int32_t format) {
  std::lock_guard g(Lock);
  if (format == videoForcedFormat_) return;
  videoForcedFormat_ = format;
  // Recomputes and sorts again, so an item's index can change here.
  UpdateSurfaceDescriptions();
}

void TKELReservedTextureOrSurfaceList::SetVideoForcedType(int32_t type) {
  std::lock_guard g(Lock);
  if (type == videoForcedType_) return;
  videoForcedType_ = type;
  UpdateSurfaceDescriptions();
}

void TKELReservedTextureOrSurfaceList::UpdateSurfaceDescriptions(const TKELReservedFormats& formats) {
  std::lock_guard g(Lock);
  for (auto& item : items_) item->UpdateSurfaceDescription(formats);
  // A criterion decides only where the two differ, otherwise the next one is asked. Two equal
  // descriptions compare false both ways, as the sort requires.
  auto before = [](const std::unique_ptr<TKELReservedTextureOrSurfaceListItem>& a,
                   const std::unique_ptr<TKELReservedTextureOrSurfaceListItem>& b) {
    const D3DSURFACE_DESC& x = a->SurfaceDescription;
    const D3DSURFACE_DESC& y = b->SurfaceDescription;
    if (x.Width != y.Width) return x.Width > y.Width;
    if (x.Height != y.Height) return x.Height > y.Height;
    const bool xr = x.Usage & D3DUSAGE_RENDERTARGET, yr = y.Usage & D3DUSAGE_RENDERTARGET;
    if (xr != yr) return xr;
    const bool xd = x.Usage & D3DUSAGE_DYNAMIC, yd = y.Usage & D3DUSAGE_DYNAMIC;
    if (xd != yd) return xd;
    const bool xt = x.Type == D3DRTYPE_TEXTURE, yt = y.Type == D3DRTYPE_TEXTURE;
    return xt && !yt;
  };
  // Stable, so items with equal keys keep their order and repeated updates don't shuffle them. A
  // 512 and a 1024 converter and a 1024 RGB item end up as 1024 RGB, 1024 converter, 512.
  std::stable_sort(items_.begin(), items_.end(), before);
}

void TKELReservedTextureOrSurfaceList::Load(
    const std::function<int64_t(const std::string& section, const char* key, int64_t def)>& read) {
  // Held for the whole load, so no other thread that takes the lock sees a half-filled list;
  // Clear, Add and the setters take it again.
  std::lock_guard g(Lock);
  Clear();
  // The list is empty here, so the setters have no items to recompute. Items added below get their
  // descriptions at the next UpdateSurfaceDescriptions, not in this method.
  SetVideoForcedFormat(static_cast<int32_t>(read(kReservedListSection, "Video_ForcedFormat", 0)));
  SetVideoForcedType(static_cast<int32_t>(read(kReservedListSection, "Video_ForcedType", 0)));
  // Lists come from projects, presets and peers: counts and sizes are bounded, so that no
  // file asks for more items or memory than a show can use.
  int64_t count = read(kReservedListSection, "ItemCount", 0);
  if (count > kReservedMaxCount) {
    LogRendererMessage("Reserved resources: " + std::to_string(count) + " items listed, only the first " +
                       std::to_string(kReservedMaxCount) + " taken");
    count = kReservedMaxCount;
  }
  for (int64_t n = 0; n < count; ++n) {
    const std::string section = kReservedItemSection + std::to_string(n);
    const int64_t number = read(section, "Number", 0);
    const int64_t size = read(section, "Size", 1024);
    // Checked as 64-bit values before narrowing: 4294967297 would otherwise turn into 1. A Number
    // of 0 is accepted and reserves nothing.
    if (number < 0 || number > kReservedMaxCount || size < 1 || size > kReservedMaxSize) {
      LogRendererMessage("Reserved resources: item " + std::to_string(n) + " refused (Number " +
                         std::to_string(number) + ", Size " + std::to_string(size) + ")");
      // Only this item is dropped. The ones after it move up, so a later Save numbers them without
      // a gap.
      continue;
    }
    TKELReservedTextureOrSurfaceListItem* item = Add();
    item->Number = static_cast<int32_t>(number);
    item->Size = static_cast<int32_t>(size);
    item->IsVideoConverter = read(section, "IsVideoConverter", 0) != 0;
    // Clamped before the cast, so 256 becomes 255 and doesn't wrap to 0, which would mean RGB.
    item->FormatType = static_cast<uint8_t>(std::clamp<int64_t>(read(section, "FormatType", 0), 0, 255));
  }
}

void TKELReservedTextureOrSurfaceList::Save(
    const std::function<void(const std::string& section, const char* key, int64_t value)>& write) {
  std::lock_guard g(Lock);
  write(kReservedListSection, "Video_ForcedFormat", videoForcedFormat_);
  write(kReservedListSection, "Video_ForcedType", videoForcedType_);
  write(kReservedListSection, "ItemCount", static_cast<int64_t>(items_.size()));
  // Sections are numbered by position, and Load reads no further than ItemCount, so sections left
  // in a file by a longer list are not read back.
  for (size_t n = 0; n < items_.size(); ++n) {
    const std::string section = kReservedItemSection + std::to_string(n);
    const TKELReservedTextureOrSurfaceListItem& item = *items_[n];
    write(section, "Number", item.Number);
    write(section, "Size", item.Size);
    write(section, "IsVideoConverter", item.IsVideoConverter ? 1 : 0);
    write(section, "FormatType", item.FormatType);
  }
}

void TKELReservedTextureOrSurfaceList::LoadFromSectionItemFile(TSectionItemDatei& file) {
  Load([&file](const std::string& section, const char* key, int64_t def) {
    if (std::string(key) == "IsVideoConverter") return int64_t(file.ReadBool(section, key, def != 0));
    return file.ReadInt64(section, key, def);
  });
}

void TKELReservedTextureOrSurfaceList::SaveToSectionItemFile(TSectionItemDatei& file) {
  // A switch is written as 0 or 1, as a bool would be.
  Save([&file](const std::string& section, const char* key, int64_t value) { file.WriteInt64(section, key, value); });
}

TKELReservedTextureOrSurfaceList::TRecord TKELReservedTextureOrSurfaceList::ToRecord() {
  TRecord record;
  // Keys look like ReservedTextureOrSurfaceListItem0/Size, the form LoadFromRecord looks up.
  Save([&record](const std::string& section, const char* key, int64_t value) {
    record[section + "/" + key] = std::to_string(value);
  });
  return record;
}

void TKELReservedTextureOrSurfaceList::LoadFromRecord(const TRecord& record) {
  Load([&record](const std::string& section, const char* key, int64_t def) {
    const auto it = record.find(section + "/" + key);
    if (it == record.end()) return def;
    try {
      // A text that is not a number or doesn't fit throws and gives the default; trailing
      // characters are ignored, so 12abc reads as 12. The cast gives every return the same type,
      // which the lambda's deduced return type needs.
      return int64_t(std::stoll(it->second));
    } catch (const std::exception&) {
      return def;
    }
  });
}

void TKELReservedTextureOrSurfaceList::Assign(TKELReservedTextureOrSurfaceList* other) {
  // Without this test, assigning a list to itself would clear the source before copying. A null
  // source leaves this list empty.
  if (other == this) return;
  std::scoped_lock g(Lock);
  Clear();
  if (!other) return;
  std::lock_guard o(other->Lock);
  for (const auto& src : other->items_) {
    // Copies values into new items and doesn't share pointers, because an item belongs to one list
    // and its Owner can't be changed.
    TKELReservedTextureOrSurfaceListItem* item = Add();
    item->SurfaceDescription = src->SurfaceDescription;
    item->IsVideoConverter = src->IsVideoConverter;
    item->Number = src->Number;
    item->Size = src->Size;
    item->FormatType = src->FormatType;
  }
}

// Compares position by position, so the same items in another order count as different.
// SurfaceDescription is left out, being derived data.
bool TKELReservedTextureOrSurfaceList::IsEqual(TKELReservedTextureOrSurfaceList* other) {
  if (!other) return false;
  if (other == this) return true;
  std::lock_guard g(Lock);
  std::lock_guard o(other->Lock);
  if (items_.size() != other->items_.size()) return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto& a = *items_[i];
    const auto& b = *other->items_[i];
    if (a.Number != b.Number || a.Size != b.Size || a.IsVideoConverter != b.IsVideoConverter ||
        a.FormatType != b.FormatType)
      return false;
  }
  return true;
}

uint64_t TKELReservedTextureOrSurfaceList::GetTotalVideoMemory() {
  std::lock_guard g(Lock);
  uint64_t total = 0;
  // Also refreshes every item's description from the current renderer's formats.
  for (auto& item : items_) total += item->GetVideoMemory();
  return total;
}

// ---- Pool ----

void TKELReservedResourcePool::SetReservedResources(TKELReservedTextureOrSurfaceList* list,
                                                    const TKELReservedFormats& formats) {
  if (!list) return;
  std::lock_guard g(lock_);
  // Frees the old resources and drops their entries, so the new descriptions replace the old ones
  // and are not added to them.
  ReleaseReservedResources(true);
  // Has to come before the copy below: it fills in the descriptions and sorts them, so that
  // CreateReservedResources later makes the larger ones first.
  list->UpdateSurfaceDescriptions(formats);
  // Keeps Count, GetItem and the item pointers consistent during the loop. The order is pool lock,
  // then list lock.
  std::lock_guard l(list->Lock);
  for (int i = 0; i < list->Count(); ++i) {
    TKELReservedTextureOrSurfaceListItem* item = list->GetItem(i);
    // One entry per copy: a Number of 3 gives three equal entries, which can be handed out to
    // three callers at once.
    for (int32_t k = 0; k < item->Number; ++k) AddReservedTextureOrSurfaceDesc(item->SurfaceDescription);
  }
}

void TKELReservedResourcePool::AddReservedTextureOrSurfaceDesc(const D3DSURFACE_DESC& description) {
  std::lock_guard g(lock_);
  try {
    TKELReservedTextureOrSurface entry;
    entry.Description = description;
    entries_.push_back(entry);
  } catch (const std::exception& e) {
    // A failed entry is logged and left out, and the caller's loop goes on with the next.
    LogRendererMessage(std::string("AddReservedTextureOrSurfaceDesc exception: ") + e.what());
  }
}

bool TKELReservedResourcePool::CreateReservedResources() {
  std::lock_guard g(lock_);
  bool allSurfaces = true;
  for (TKELReservedTextureOrSurface& e : entries_) {
    // Frees what an earlier call made, so that calling again doesn't leak it.
    if (e.Texture.Name) release_(e.Texture);
    if (e.Surface.Name) release_(e.Surface);
    e.Texture = {};
    e.Surface = {};
    e.Available = false;
    if (e.Description.Type == D3DRTYPE_SURFACE) {
      e.Surface = create_ ? create_(e.Description) : platform::TGLName{};
      e.Available = e.Surface.Name != 0;
      // Only surfaces affect the result. A texture that could not be made just stays unavailable
      // and Take passes over it. An empty pool gives true.
      allSurfaces = allSurfaces && e.Available;
    } else if (e.Description.Type == D3DRTYPE_TEXTURE) {
      e.Texture = create_ ? create_(e.Description) : platform::TGLName{};
      e.Available = e.Texture.Name != 0;
    }
  }
  return allSurfaces;
}

// Frees the resources of all entries, handed out or not. With clearList false the descriptions
// stay, and CreateReservedResources can make them again.
void TKELReservedResourcePool::ReleaseReservedResources(bool clearList) {
  std::lock_guard g(lock_);
  for (TKELReservedTextureOrSurface& e : entries_) {
    if (e.Texture.Name && release_) release_(e.Texture);
    if (e.Surface.Name && release_) release_(e.Surface);
    e.Texture = {};
    e.Surface = {};
    e.Available = false;
  }
  if (clearList) entries_.clear();
}

platform::TGLName TKELReservedResourcePool::Take(const D3DSURFACE_DESC& description, bool surface) {
  std::lock_guard g(lock_);
  for (TKELReservedTextureOrSurface& e : entries_) {
    const platform::TGLName& name = surface ? e.Surface : e.Texture;
    // The whole description has to match, so a request for 1024 x 1024 is not served by a free
    // 2048 x 2048 entry.
    if (e.Available && name.Name && e.Description == description) {
      e.Available = false;
      return name;
    }
  }
  // An empty name tells the caller that nothing free fits.
  return {};
}

bool TKELReservedResourcePool::Return(platform::TGLName& name, bool clearReference, bool surface) {
  std::lock_guard g(lock_);
  for (TKELReservedTextureOrSurface& e : entries_) {
    const platform::TGLName& held = surface ? e.Surface : e.Texture;
    // Name alone is not enough, as GL can give a deleted name out again; Generation has to match
    // too.
    if (!e.Available && held.Name && held.Name == name.Name && held.Generation == name.Generation) {
      e.Available = true;
      name = {};
      return true;
    }
  }
  if (clearReference) {
    // Not the pool's: the caller's own release applies.
    if (name.Name && release_) release_(name);
    name = {};
  }
  return false;
}

// Textures and surfaces share one entry table; the flag selects which of an entry's two names is
// used.
platform::TGLName TKELReservedResourcePool::TakeReservedTexture(const D3DSURFACE_DESC& d) { return Take(d, false); }
platform::TGLName TKELReservedResourcePool::TakeReservedSurface(const D3DSURFACE_DESC& d) { return Take(d, true); }
bool TKELReservedResourcePool::ReturnReservedTexture(platform::TGLName& t, bool clear) { return Return(t, clear, false); }
bool TKELReservedResourcePool::ReturnReservedSurface(platform::TGLName& s, bool clear) { return Return(s, clear, true); }

int TKELReservedResourcePool::Count() {
  std::lock_guard g(lock_);
  return static_cast<int>(entries_.size());
}

int TKELReservedResourcePool::AvailableCount() {
  std::lock_guard g(lock_);
  // Leaves out entries that are handed out, failed or not yet made, while Count includes them.
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e.Available; }));
}
