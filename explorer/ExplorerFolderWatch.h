#pragma once
// The folders an explorer list watches for changes: an item's own folder for its contents
// and names, each parent up to the root for names only (a folder renamed further up shows
// in its parent). All notifications share the process's one system instance. Guarded by
// its own lock: the list fills it, its thumbnail thread polls it.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/FolderChangeNotification.h"

class TExplorerFolderWatch {
 public:
  struct TChanges {
    bool Content = false;    // a file of a watched folder was written
    bool Structure = false;  // a name came, went or changed
  };

  // Watches path's folder (path itself when it is a folder) for both kinds; with parents,
  // every parent for names only. False when nothing new was watched; a folder that does
  // not exist ends the walk.
  bool WatchFolder(const std::string& path, bool withParents);
  // Closes every notification.
  void Clear();
  int Count();
  // Looks at every notification without waiting and re-arms the signalled ones.
  TChanges Poll();

 private:
  struct TWatched {
    std::unique_ptr<platform::TFolderChangeNotification> Contents;  // the item's own folder only
    std::unique_ptr<platform::TFolderChangeNotification> Structure;
    bool ParentsWatched = false;
  };
  std::mutex lock_;
  std::map<std::string, TWatched> folders_;
};
