#pragma once
// Change notification on one folder (not its subfolders): it becomes signalled when a
// file in the folder is written, changes size or time stamps, or is created, deleted or
// renamed, and stays signalled until it is re-armed. Changes after the last look are
// never lost: a change that arrives after IsSignalled reported one signals again after
// Rearm.
#include <filesystem>

namespace platform {

class TFolderChangeNotification {
 public:
  explicit TFolderChangeNotification(const std::filesystem::path& folder);
  ~TFolderChangeNotification();
  TFolderChangeNotification(const TFolderChangeNotification&) = delete;
  TFolderChangeNotification& operator=(const TFolderChangeNotification&) = delete;

  // False when the folder could not be watched (missing, no permission, watch limit).
  bool IsValid() const { return fd_ >= 0 && watch_ >= 0; }
  // Polls without blocking (time-out 0); stays true until Rearm. Never true when invalid.
  bool IsSignalled();
  // Clears the signal; changes that arrive from now on signal again.
  void Rearm();
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  void Drain();

  std::filesystem::path folder_;
  int fd_ = -1;
  int watch_ = -1;
  bool signalled_ = false;
};

}  // namespace platform
