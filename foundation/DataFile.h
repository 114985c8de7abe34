#pragma once
// Files that commands share (a project, a curve, a wave file, a picture). A file records
// the commands that use it and frees itself when the last one releases it; a list holds
// the open files of one kind and is the base of the per-kind file managers.
//
// Lock order: a list's lock before a file's lock. Releasing the last user unregisters and
// frees the file while the list lock is held, and FindFileAndAddUser finds a file and adds
// its user under the same lock, so a file that a look-up returns is never one being freed.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TCustomCommand;
class TDataFileList;

class TDataFile {
 public:
  // Registers the file in owner (may be null: a file of no list).
  explicit TDataFile(TDataFileList* owner);
  // Unregisters the file from its list when it is still registered.
  virtual ~TDataFile();
  TDataFile(const TDataFile&) = delete;
  TDataFile& operator=(const TDataFile&) = delete;

  // Sets the name when it differs (exact comparison).
  virtual void SetFileName(const std::string& name);
  virtual std::string GetFileName() const;
  // Removes one occurrence of command; the caller that removes the last user frees the
  // file (and must not touch it afterwards).
  virtual void ReleaseUser(TCustomCommand* command);

  // Appends command (also when it is listed already); returns its index.
  int AddUser(TCustomCommand* command);
  // Removes the first occurrence of command; never frees the file.
  void RemoveUser(TCustomCommand* command);
  bool IsUnused() const;
  int UserCount() const;
  TDataFileList* Owner() const { return owner_.load(); }

 private:
  friend class TDataFileList;

  std::vector<TCustomCommand*> users_;
  std::string fileName_;
  std::atomic<TDataFileList*> owner_;
  mutable std::recursive_mutex lock_;
};

class TDataFileList {
 public:
  // Makes a new file of the list's kind, registered in the list.
  using TItemFactory = std::function<TDataFile*(TDataFileList& owner)>;

  TDataFileList();
  // Frees every file still listed.
  virtual ~TDataFileList();
  TDataFileList(const TDataFileList&) = delete;
  TDataFileList& operator=(const TDataFileList&) = delete;

  // Adds the file when absent; returns its index.
  virtual int RegisterFile(TDataFile* file);
  virtual void UnregisterFile(TDataFile* file);
  // Whether a file name is of this list's kind; false in the base.
  virtual bool AcceptsFile(const std::string& fileName);

  int Count() const;
  // Null for an index outside the list. The file may be freed by its last user's release
  // at any time after the call; use FindFileAndAddUser to keep one.
  TDataFile* GetFile(int index) const;
  // The listed file whose name equals name (case-insensitive) with command added to its
  // users, in one step under the list lock; null when none is listed.
  TDataFile* FindFileAndAddUser(const std::string& name, TCustomCommand* command);
  // A new file of the item class, registered in this list (TDataFile in the base).
  TDataFile* CreateItem();

 protected:
  // Each manager's constructor sets the kind of file its list holds.
  void SetItemClass(TItemFactory factory);
  // For managers that must find or create a file in one step.
  std::recursive_mutex& ListLock() const { return lock_; }
  // Frees every listed file; the destructor does it too, but a manager whose files need
  // the manager's own state at destruction calls it from its destructor.
  void FreeAllFiles();

 private:
  friend class TDataFile;

  mutable std::recursive_mutex lock_;
  std::vector<TDataFile*> files_;  // owned
  TItemFactory itemClass_;
};
