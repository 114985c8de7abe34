#pragma once
// A thumbnail cache in a private cache folder of a private environment, and the program's
// running state (started, not closing) that the thumbnail thread works in.
#include <filesystem>
#include <memory>
#include <string>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "support/TempEnvironment.h"

struct TThumbnailCacheEnvironment {
  // A cache whose image lists take at most maxImages pictures.
  struct TCache : TCachedFileInfosWithThumbsManager {
    explicit TCache(int maxImages) : TCachedFileInfosWithThumbsManager("CachedFiles", "MOX_CT_", maxImages) {}
  };

  TThumbnailCacheEnvironment() {
    InitGlobaleDefinitionen();
    cacheFolder = env.Dir("cache");
    std::filesystem::create_directories(cacheFolder);
    WriteGlobalString("CachedFiles", "Cache_Location", (cacheFolder / "").string());
  }
  ~TThumbnailCacheEnvironment() {
    cache.reset();
    FinalizeUnit_CachedFileInfosWithThumbs_Manager();
    FreeGlobalRegistryManager();
    FinalizeGlobaleDefinitionen();
  }
  TThumbnailCacheEnvironment(const TThumbnailCacheEnvironment&) = delete;
  TThumbnailCacheEnvironment& operator=(const TThumbnailCacheEnvironment&) = delete;

  // A new cache with the index on disk loaded; the previous one is freed first.
  TCachedFileInfosWithThumbsManager& Open(int maxImages = kImageListMaxCount) {
    cache.reset();
    cache = std::make_unique<TCache>(maxImages);
    cache->LoadIndex();
    return *cache;
  }

  TTempEnvironment env;
  std::filesystem::path cacheFolder;
  std::unique_ptr<TCachedFileInfosWithThumbsManager> cache;
};

// Started and not closing while it lives; the previous state afterwards.
struct TProgramRunning {
  TProgramRunning() : started(ProgramStarted.load()), closing(ProgramClosing.load()) {
    ProgramStarted = true;
    ProgramClosing = false;
  }
  ~TProgramRunning() {
    ProgramStarted = started;
    ProgramClosing = closing;
  }
  bool started, closing;
};
