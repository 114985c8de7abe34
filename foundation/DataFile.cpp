#include "foundation/DataFile.h"

#include <algorithm>

#include "foundation/Globale_Routines.h"

// ---- TDataFile ----

TDataFile::TDataFile(TDataFileList* owner) : owner_(owner) {
  if (owner) owner->RegisterFile(this);
}

TDataFile::~TDataFile() {
  // The list lock comes first, as everywhere else, so that a look-up never sees the file
  // half destroyed.
  if (TDataFileList* owner = owner_.load()) {
    std::lock_guard<std::recursive_mutex> listGuard(owner->lock_);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    owner->UnregisterFile(this);
    owner_.store(nullptr);
  }
}

void TDataFile::SetFileName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (fileName_ != name) fileName_ = name;
}

std::string TDataFile::GetFileName() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return fileName_;
}

int TDataFile::AddUser(TCustomCommand* command) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  users_.push_back(command);
  return static_cast<int>(users_.size()) - 1;
}

void TDataFile::RemoveUser(TCustomCommand* command) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto it = std::find(users_.begin(), users_.end(), command);
  if (it != users_.end()) users_.erase(it);
}

bool TDataFile::IsUnused() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return users_.empty();
}

int TDataFile::UserCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<int>(users_.size());
}

void TDataFile::ReleaseUser(TCustomCommand* command) {
  bool lastUserGone = false;
  if (TDataFileList* owner = owner_.load()) {
    // Removal, the emptiness test and the unregistering form one step under the list
    // lock: a concurrent FindFileAndAddUser either adds its user before (and the file
    // stays) or no longer finds the file.
    std::lock_guard<std::recursive_mutex> listGuard(owner->lock_);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = std::find(users_.begin(), users_.end(), command);
    if (it != users_.end()) users_.erase(it);
    if (users_.empty()) {
      owner->UnregisterFile(this);
      owner_.store(nullptr);
      lastUserGone = true;
    }
  } else {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = std::find(users_.begin(), users_.end(), command);
    if (it != users_.end()) users_.erase(it);
    lastUserGone = users_.empty();
  }
  if (lastUserGone) delete this;
}

// ---- TDataFileList ----

TDataFileList::TDataFileList()
    : itemClass_([](TDataFileList& owner) { return new TDataFile(&owner); }) {}

TDataFileList::~TDataFileList() { FreeAllFiles(); }

void TDataFileList::FreeAllFiles() {
  for (;;) {
    TDataFile* file = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      if (files_.empty()) return;
      file = files_.front();
      // Taken off first, so the loop ends even when a file does not unregister itself.
      files_.erase(files_.begin());
    }
    delete file;
  }
}

int TDataFileList::RegisterFile(TDataFile* file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto it = std::find(files_.begin(), files_.end(), file);
  if (it != files_.end()) return static_cast<int>(it - files_.begin());
  files_.push_back(file);
  return static_cast<int>(files_.size()) - 1;
}

void TDataFileList::UnregisterFile(TDataFile* file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto it = std::find(files_.begin(), files_.end(), file);
  if (it != files_.end()) files_.erase(it);
}

bool TDataFileList::AcceptsFile(const std::string&) { return false; }

int TDataFileList::Count() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<int>(files_.size());
}

TDataFile* TDataFileList::GetFile(int index) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index < 0 || index >= static_cast<int>(files_.size())) return nullptr;
  return files_[static_cast<size_t>(index)];
}

TDataFile* TDataFileList::FindFileAndAddUser(const std::string& name, TCustomCommand* command) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (TDataFile* file : files_) {
    if (file && SameTextLocked(file->GetFileName(), name)) {
      file->AddUser(command);
      return file;
    }
  }
  return nullptr;
}

TDataFile* TDataFileList::CreateItem() { return itemClass_(*this); }

void TDataFileList::SetItemClass(TItemFactory factory) {
  if (factory) itemClass_ = std::move(factory);
}
