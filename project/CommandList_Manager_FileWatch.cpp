// The watch on the media files the commands use: one change notification per folder of
// a used file, polled from the user-interface tick, and a scan spread over the ticks
// that reloads every command whose file changed since the last completed scan.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList_Manager.h"
#include "project/SearchPath_Manager.h"

namespace {

constexpr uint32_t kFolderCheckIntervalMs = 2000;
constexpr uint32_t kScanBudgetPlayingMs = 5;
constexpr uint32_t kScanBudgetMs = 20;

bool FolderNameLess(const std::string& a, const std::string& b) { return CompareTextLocked(a, b) < 0; }

bool IsUrl(const std::string& name) { return name.find("://") != std::string::npos; }

std::string FolderOf(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  return slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
}

// Sorted insert, case-insensitive, duplicates ignored; true when new.
bool AddSorted(std::vector<std::string>& list, const std::string& item) {
  const auto it = std::lower_bound(list.begin(), list.end(), item, FolderNameLess);
  if (it != list.end() && SameTextLocked(*it, item)) return false;
  list.insert(it, item);
  return true;
}

bool ContainsSorted(const std::vector<std::string>& list, const std::string& item) {
  return std::binary_search(list.begin(), list.end(), item, FolderNameLess);
}

// The master tick wraps; 0 means "at once".
bool Reached(uint32_t now, uint32_t target) { return target == 0 || int32_t(now - target) >= 0; }

}  // namespace

void TCommandListmanager::UpdateWatchedFolders() {
  // A folder that stays in use keeps its notification, so a change it has seen and not
  // yet reported is not lost by the rebuild.
  std::vector<std::string> folders;
  for (const std::string& name : usedFileNames_) {
    if (name.empty() || IsUrl(name)) continue;
    const std::string folder = FolderOf(name);
    if (!folder.empty()) AddSorted(folders, folder);
  }
  std::vector<TWatchedFolder> watched;
  watched.reserve(folders.size());
  for (const std::string& folder : folders) {
    const auto old = std::lower_bound(watchedFolders_.begin(), watchedFolders_.end(), folder,
                                      [](const TWatchedFolder& a, const std::string& b) { return FolderNameLess(a.Folder, b); });
    if (old != watchedFolders_.end() && SameTextLocked(old->Folder, folder) && old->Notification) {
      watched.push_back(std::move(*old));
      continue;
    }
    auto notification = std::make_unique<platform::TFolderChangeNotification>(std::filesystem::path(folder));
    if (!notification->IsValid()) LogCommandListManager("Cannot watch the folder " + folder + " for changes");
    watched.push_back({folder, std::move(notification)});
  }
  watchedFolders_ = std::move(watched);  // the folders no longer used close here
}

void TCommandListmanager::PollChangeNotifications() {
  std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
  bool signalled = false;
  bool grew = false;
  for (TWatchedFolder& folder : watchedFolders_) {
    if (!folder.Notification || !folder.Notification->IsSignalled()) continue;
    folder.Notification->Rearm();
    signalled = true;
    if (AddSorted(changedFolders_, folder.Folder)) grew = true;
    // A scan under way has passed some of its users already: the folder is scanned again.
    if (scanIndex_ >= 0) AddSorted(changedDuringScan_, folder.Folder);
    if (SearchPathManager) SearchPathManager->ResetNextRebuildTick();
  }
  if ((signalled || grew) && scanIndex_ < 0) {
    scanIndex_ = INT32_MAX;
    nextScanTick_ = 0;
  }
}

void TCommandListmanager::ScanCommandForChangedFiles(TCustomCommand* command) {
  if (!command || command->IsDeleted()) return;
  std::vector<std::string> names;
  command->AddUsedFiles(names);
  for (const std::string& name : names) {
    if (name.empty() || IsUrl(name)) continue;
    if (!changedFolders_.empty() && !ContainsSorted(changedFolders_, FolderOf(name))) continue;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(std::filesystem::path(name), ec);
    if (ec || written <= referenceTime_) continue;
    command->ReloadMedia();
    if (fileWatchHooks_) fileWatchHooks_->AddFileToSyncList(name);
    return;  // reloaded once, whatever else it uses
  }
}

void TCommandListmanager::TickFileWatch(uint32_t nowMs) {
  if (Reached(nowMs, nextFolderCheckTick_)) {
    nextFolderCheckTick_ = nowMs + kFolderCheckIntervalMs;
    if (nextFolderCheckTick_ == 0) nextFolderCheckTick_ = 1;
    PollChangeNotifications();
  }
  if (scanIndex_ < 0 || !Reached(nowMs, nextScanTick_)) return;
  ICommandStoreFileWatchHooks* hooks = fileWatchHooks_;
  const bool playing = hooks && hooks->IsTransportPlaying();
  if (hooks && (hooks->IsFrameExactRendering() || (playing && hooks->IsLoadingObjects()))) return;
  // The scan walks the current file users.
  if (fileWatchChanged_.load() && IsOwnerThread()) RebuildFileWatch();

  bool finished = false;
  {
    TCommandStoreAccess access(this, false, 1000);
    if (!access) return;
    std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
    const int32_t users = fileUsers_.Count();
    if (scanIndex_ >= users) {
      scanStartTime_ = std::filesystem::file_time_type::clock::now();
      scanIndex_ = users - 1;
      lastLoggedScanIndex_ = -1;
      changedDuringScan_.clear();
      LogCommandListManager("Scanning for changed files in actual commands...");
      scannedFirst_.clear();
      if (hooks) hooks->GetCurrentLoadObjectCommands(scannedFirst_);
      std::sort(scannedFirst_.begin(), scannedFirst_.end());
      scannedFirst_.erase(std::unique(scannedFirst_.begin(), scannedFirst_.end()), scannedFirst_.end());
      for (TCustomCommand* command : scannedFirst_) ScanCommandForChangedFiles(command);
    } else {
      // A step held up (objects still loading) scans nothing and says nothing again.
      if (scanIndex_ != lastLoggedScanIndex_)
        LogCommandListManager("Scanning for changed files " + std::to_string(scanIndex_) + "...");
      lastLoggedScanIndex_ = scanIndex_;
      const uint32_t budget = playing ? kScanBudgetPlayingMs : kScanBudgetMs;
      const uint32_t start = GetMasterTickMS();
      while (scanIndex_ >= 0) {
        if (GetMasterTickMS() - start >= budget) break;
        if (hooks && hooks->IsLoadingObjects()) break;
        TCustomCommand* command = fileUsers_.GetItem(scanIndex_);
        --scanIndex_;
        if (!std::binary_search(scannedFirst_.begin(), scannedFirst_.end(), command))
          ScanCommandForChangedFiles(command);
      }
    }
    if (scanIndex_ < 0) {
      changedFolders_.clear();
      LogCommandListManager("Scanning for changed files finished");
      referenceTime_ = scanStartTime_;
      scannedFirst_.clear();
      finished = true;
      // Folders that changed while the scan ran are scanned once more.
      if (!changedDuringScan_.empty()) {
        changedFolders_.swap(changedDuringScan_);
        scanIndex_ = INT32_MAX;
        nextScanTick_ = 0;
      }
    }
  }
  if (finished && hooks) hooks->ReloadAllEffects();
}
