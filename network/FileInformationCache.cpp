#include "network/FileInformationCache.h"

#include <atomic>

namespace {
std::atomic<IFileInformationCache*> gFileInformationCache{nullptr};
}  // namespace

IFileInformationCache* FileInformationCache() { return gFileInformationCache.load(); }
void SetFileInformationCache(IFileInformationCache* cache) { gFileInformationCache.store(cache); }
