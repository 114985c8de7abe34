/*
 * Keeps one map entry per normalised folder path, each holding up to two notifications, and boils
 * their signals down to two flags. WatchFolder fills the map by climbing from an item's folder
 * towards the root, Poll reads and re-arms what it finds there, and Clear drops the entries, which
 * frees the notifications with them.
 */
#include "explorer/ExplorerFolderWatch.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
std::unique_ptr<platform::TFolderChangeNotification> Open(const fs::path& folder, platform::TFolderChangeKind kind) {
  auto n = std::make_unique<platform::TFolderChangeNotification>(folder, kind);
  if (!n->IsValid()) n.reset();  // not watched: ignored from now on
  return n;
}
}  // namespace

bool TExplorerFolderWatch::WatchFolder(const std::string& path, bool withParents) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::path folder = fs::path(path).lexically_normal();
  if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
  // "/a/b/" becomes "/a/b", so both spellings share one key, and the first parent step really
  // leaves the folder.
  if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();  // trailing "/"
  std::lock_guard<std::mutex> guard(lock_);
  bool added = false;
  for (bool first = true;; first = false) {
    if (!fs::is_directory(folder, ec)) break;
    const std::string key = folder.string();
    auto [it, fresh] = folders_.try_emplace(key);
    TWatched& w = it->second;
    if (fresh) {
      w.Structure = Open(folder, platform::TFolderChangeKind::Structure);
      added = true;
    }
    // A folder watched first as a parent gains its contents once an item lies in it.
    if (first && !w.Contents) {
      w.Contents = Open(folder, platform::TFolderChangeKind::Content);
      added = true;
    }
    // A set ParentsWatched means an earlier walk went on upwards from here, so this one can stop.
    // After "/a/b" with parents, "/a/c" adds only itself and ends at "/a".
    if (!withParents || w.ParentsWatched) break;
    w.ParentsWatched = true;
    if (!folder.has_relative_path()) break;  // the root
    folder = folder.parent_path();
  }
  return added;
}

void TExplorerFolderWatch::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  folders_.clear();
}

int TExplorerFolderWatch::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return int(folders_.size());
}

TExplorerFolderWatch::TChanges TExplorerFolderWatch::Poll() {
  TChanges changes;
  std::lock_guard<std::mutex> guard(lock_);
  // No early exit once both flags are set: a signalled notification left un-armed would be
  // reported again at the next poll.
  for (auto& [folder, w] : folders_) {
    if (w.Contents && w.Contents->IsSignalled()) {
      w.Contents->Rearm();
      changes.Content = true;
    }
    if (w.Structure && w.Structure->IsSignalled()) {
      w.Structure->Rearm();
      changes.Structure = true;
    }
  }
  return changes;
}
