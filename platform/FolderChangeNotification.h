#pragma once
// Change notification on one folder (not its subfolders). A content notification becomes
// signalled when a file in the folder is written, changes size or time stamps, or is
// created, deleted or renamed; a structure notification only for names: a file or folder
// created, deleted or renamed. It stays signalled until it is re-armed. Changes after the
// last look are never lost: a change that arrives after IsSignalled reported one signals
// again after Rearm.
//
// All notifications of the process share one system instance (a user may open only a few,
// 128 by default); any thread may poll its own notifications.
#include <cstdint>
#include <filesystem>

namespace platform {

enum class TFolderChangeKind { Content, Structure };

class TFolderChangeNotification {
 public:
  explicit TFolderChangeNotification(const std::filesystem::path& folder,
                                     TFolderChangeKind kind = TFolderChangeKind::Content);
  ~TFolderChangeNotification();
  TFolderChangeNotification(const TFolderChangeNotification&) = delete;
  TFolderChangeNotification& operator=(const TFolderChangeNotification&) = delete;

  // False when the folder could not be watched (missing, no permission, watch limit).
  bool IsValid() const { return valid_; }
  // Polls without blocking (time-out 0); stays true until Rearm. Never true when invalid.
  bool IsSignalled();
  // Clears the signal; changes that arrive from now on signal again.
  void Rearm();
  const std::filesystem::path& Folder() const { return folder_; }
  TFolderChangeKind Kind() const { return kind_; }

 private:
  friend struct TFolderChangeHub;
  std::filesystem::path folder_;
  TFolderChangeKind kind_;
  uint32_t mask_ = 0;
  int watch_ = -1;
  bool valid_ = false;
  // Under the shared instance's lock: changes counted, seen by the last look, re-armed.
  uint64_t changes_ = 0, seen_ = 0, rearmed_ = 0;
};

}  // namespace platform
