#pragma once
// Reserved textures and surfaces: the list a project or preset keeps (how many resources
// of which square size and kind), and the renderer's pool made from it, whose resources
// are handed to whoever asks for exactly their description and taken back on release.
//
// Threads: the list's operations take its own lock (re-entrant); the pool's take the
// pool's lock. Take and return come from texture creation, the textures-to-free thread
// and the video renderer, on whatever thread those run.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KEL_Locks.h"
#include "platform/RenderDevice.h"

class TSectionItemDatei;

// Resource types, usages and pools as the descriptions store them.
inline constexpr int32_t D3DRTYPE_SURFACE = 1;
inline constexpr int32_t D3DRTYPE_TEXTURE = 3;
inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
inline constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x400;
inline constexpr int32_t D3DPOOL_DEFAULT = 0;
inline constexpr int32_t D3DPOOL_MANAGED = 1;
inline constexpr int32_t D3DPOOL_SYSTEMMEM = 2;
inline constexpr int32_t D3DPOOL_SCRATCH = 3;

// The description of a texture level or surface.
struct D3DSURFACE_DESC {
  uint32_t Format = 0;
  int32_t Type = 0;
  uint32_t Usage = 0;
  int32_t Pool = 0;
  int32_t MultiSampleType = 0;
  uint32_t MultiSampleQuality = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool operator==(const D3DSURFACE_DESC&) const = default;
};

// The formats the renderer chose at its initialisation that reserved items take.
struct TKELReservedFormats {
  uint32_t RGB = 0, ARGB = 0, Bump = 0, BumpLuminance = 0;
  uint32_t VideoConverterFormat = 0;
  int32_t VideoConverterType = D3DRTYPE_TEXTURE;
};
// The renderer's choice while one exists, else none (every format 0). A video converter
// item takes its list's forced format and type before the renderer's video choice.
TKELReservedFormats CurrentReservedFormats();

inline constexpr const char* kReservedListSection = "ReservedTextureOrSurfaceList";
inline constexpr const char* kReservedItemSection = "ReservedTextureOrSurfaceListItem";
// Limits of what a project, preset or peer may ask for.
inline constexpr int32_t kReservedMaxSize = 8192;
inline constexpr int32_t kReservedMaxCount = 1000;

class TKELReservedTextureOrSurfaceList;

class TKELReservedTextureOrSurfaceListItem {
 public:
  explicit TKELReservedTextureOrSurfaceListItem(TKELReservedTextureOrSurfaceList* owner) : Owner(owner) {}
  TKELReservedTextureOrSurfaceList* const Owner;
  int32_t Number = 0;
  int32_t Size = 1024;
  bool IsVideoConverter = false;
  uint8_t FormatType = 0;  // 0 RGB, 1 ARGB, 2 Bump, 3 BumpLuminance
  D3DSURFACE_DESC SurfaceDescription;

  void UpdateSurfaceDescription(const TKELReservedFormats& formats);
  void UpdateSurfaceDescription() { UpdateSurfaceDescription(CurrentReservedFormats()); }
  uint64_t GetVideoMemory();
  std::string GetDescription();
  void Assign(const TKELReservedTextureOrSurfaceListItem* other);
};

class TKELReservedTextureOrSurfaceList {
 public:
  TKELReservedTextureOrSurfaceList() = default;
  ~TKELReservedTextureOrSurfaceList();
  TKELReservedTextureOrSurfaceList(const TKELReservedTextureOrSurfaceList&) = delete;
  TKELReservedTextureOrSurfaceList& operator=(const TKELReservedTextureOrSurfaceList&) = delete;

  void Clear();
  int Count();
  TKELReservedTextureOrSurfaceListItem* GetItem(int index);
  TKELReservedTextureOrSurfaceListItem* Add();
  void Delete(int index);
  int32_t GetVideoForcedFormat();
  int32_t GetVideoForcedType();
  void SetVideoForcedFormat(int32_t format);
  void SetVideoForcedType(int32_t type);
  // Every item's description from the formats given (or the renderer's), then sorted:
  // larger first, render targets, then dynamic ones, then textures before surfaces.
  void UpdateSurfaceDescriptions(const TKELReservedFormats& formats);
  void UpdateSurfaceDescriptions() { UpdateSurfaceDescriptions(CurrentReservedFormats()); }
  void LoadFromSectionItemFile(TSectionItemDatei& file);
  void SaveToSectionItemFile(TSectionItemDatei& file);
  // The same keys as named values ("section/key"), as the project settings carry the list;
  // equal lists give equal records.
  using TRecord = std::map<std::string, std::string>;
  TRecord ToRecord();
  void LoadFromRecord(const TRecord& record);
  void Assign(TKELReservedTextureOrSurfaceList* other);
  bool IsEqual(TKELReservedTextureOrSurfaceList* other);
  uint64_t GetTotalVideoMemory();

  TCriticalSectionWithSection Lock;

 private:
  void Load(const std::function<int64_t(const std::string& section, const char* key, int64_t def)>& read);
  void Save(const std::function<void(const std::string& section, const char* key, int64_t value)>& write);
  std::vector<std::unique_ptr<TKELReservedTextureOrSurfaceListItem>> items_;
  int32_t videoForcedFormat_ = 0;
  int32_t videoForcedType_ = 0;
  TKELReservedFormats lastFormats_;
};

// One resource of the renderer's pool.
struct TKELReservedTextureOrSurface {
  platform::TGLName Texture;
  platform::TGLName Surface;  // on GL a surface is a texture of one level
  bool Available = false;
  D3DSURFACE_DESC Description;
};

// The renderer's pool of reserved resources. The device calls are given: they make a
// resource of a description (an empty name on failure) and free one.
class TKELReservedResourcePool {
 public:
  using TCreate = std::function<platform::TGLName(const D3DSURFACE_DESC&)>;
  using TRelease = std::function<void(const platform::TGLName&)>;
  TKELReservedResourcePool(TCreate create, TRelease release) : create_(std::move(create)), release_(std::move(release)) {}

  // Rebuilds the descriptions from the list (nothing for null); the resources are made
  // by CreateReservedResources.
  void SetReservedResources(TKELReservedTextureOrSurfaceList* list, const TKELReservedFormats& formats);
  void AddReservedTextureOrSurfaceDesc(const D3DSURFACE_DESC& description);
  // After the device exists: true when every surface entry was made.
  bool CreateReservedResources();
  void ReleaseReservedResources(bool clearList);
  platform::TGLName TakeReservedTexture(const D3DSURFACE_DESC& description);
  platform::TGLName TakeReservedSurface(const D3DSURFACE_DESC& description);
  // True when the resource came from the pool (it is free again and the caller's name is
  // cleared); otherwise false and the name is cleared only with clearReference.
  bool ReturnReservedTexture(platform::TGLName& texture, bool clearReference);
  bool ReturnReservedSurface(platform::TGLName& surface, bool clearReference);
  int Count();
  int AvailableCount();

 private:
  platform::TGLName Take(const D3DSURFACE_DESC& description, bool surface);
  bool Return(platform::TGLName& name, bool clearReference, bool surface);
  TCreate create_;
  TRelease release_;
  TCriticalSectionWithSection lock_;
  std::vector<TKELReservedTextureOrSurface> entries_;
};

// "VMEM: " figures: the number with '.' between groups of three digits.
std::string FormatThousandsWithPoints(uint64_t value);
