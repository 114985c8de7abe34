#include "project/Undo_Manager.h"

#include <optional>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>

#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "project/SearchPath_Manager.h"

namespace {

// Serialises undo, redo and the menus of every manager.
std::recursive_mutex& UnitLock() {
  static std::recursive_mutex lock;
  return lock;
}

void LogUndo(const std::string& text) { WriteLogLine(text, true, "MOX Undo manager"); }

std::string LongTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
  return buffer;
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

TUndo_Manager::TUndo_Manager(int32_t limit) { SetLimit(limit); }

TUndo_Manager::~TUndo_Manager() { DeleteAllSnapshots(); }

void TUndo_Manager::SetLimit(int32_t value) { limit_ = std::clamp(value, 0, 1000000); }

int32_t TUndo_Manager::NextSlot(int32_t slot) const { return RingSize() > 0 ? (slot + 1) % RingSize() : 0; }

int32_t TUndo_Manager::PreviousSlot(int32_t slot) const {
  return RingSize() > 0 ? (slot - 1 + RingSize()) % RingSize() : 0;
}

namespace {
std::string SlotExtension(int32_t slot) {
  char extension[24];
  std::snprintf(extension, sizeof extension, ".U%.2d", slot);
  return extension;
}
}  // namespace

std::filesystem::path TUndo_Manager::SlotFileName(int32_t slot) const {
  return std::filesystem::path(baseName_ + SlotExtension(slot));
}

std::filesystem::path TUndo_Manager::NetSlotFileName(int32_t slot) const {
  return std::filesystem::path(netBaseName_ + SlotExtension(slot));
}

void TUndo_Manager::Notify(int32_t slot) {
  presentSlot_ = slot;
  if (OnNetEditExecute) OnNetEditExecute(undoCount_, slot);
}

void TUndo_Manager::SaveUndoVersion(const std::string& description, bool prepare, bool markModified,
                                    bool selectionOnly) {
  if (limit_ == 0 || restoring_ || baseName_.empty()) return;
  LogUndo("saving undo-version...");
  TCursorScope cursor;
  std::error_code ec;
  std::string text = description;
  std::filesystem::path target;
  bool slotWritten = false;
  if (prepare) {
    target = currentFileName_;
  } else if (!lastWasPrepare_) {
    if (!lastStepDescription_.empty()) text = lastStepDescription_;
    target = SlotFileName(PreviousSlot(writeSlot_));
    slotWritten = true;
  } else {
    lastStepDescription_ = description;
    if (!std::filesystem::exists(currentFileName_, ec)) {
      LogUndo("ERROR@PrepareSaveFile does not exists; saving undo-version...");
      return;
    }
    const std::filesystem::path slotFile = SlotFileName(writeSlot_);
    std::filesystem::remove(slotFile, ec);
    std::filesystem::rename(currentFileName_, slotFile, ec);
    if (ec) {
      LogUndo("ERROR@MoveFile(); saving undo-version...");
      std::filesystem::remove(currentFileName_, ec);
      return;
    }
    writeSlot_ = NextSlot(writeSlot_);
    target = SlotFileName(writeSlot_);
    writeSlot_ = NextSlot(writeSlot_);
    if (undoCount_ < RingSize()) undoCount_ += 2;
    redoCount_ = 0;
    slotWritten = true;
  }
  {
    TKELFileStream stream(target, -1, true, true);
    if (stream.IsOpen()) {
      stream.WriteByte(prepare ? 1 : 0);
      stream.WriteString("(" + (TimeText ? TimeText() : LongTimeText()) + ")  " + text);
      try {
        if (OnSaveState) OnSaveState(*this, stream, markModified && !prepare, selectionOnly);
      } catch (const std::exception& e) {
        LogUndo(std::string("ERROR@saving undo-version: ") + e.what());
      }
      stream.Close();
      if (stream.WriteFailed()) LogUndo("ERROR@writing " + target.string() + "; saving undo-version...");
    }
    if (OnChanged) OnChanged(*this);
  }
  lastWasPrepare_ = prepare;
  if (slotWritten) Notify(PreviousSlot(writeSlot_));
}

bool TUndo_Manager::ReadSnapshot(const std::filesystem::path& file, bool restore, std::optional<bool> wantedPrepare,
                                 const std::string* caption, bool& prepare, std::string& header) {
  TKELFileStream stream(file, 0, true, restore);
  if (!stream.IsOpen() || stream.GetSize() < 5) return false;
  prepare = stream.ReadByte() != 0;
  header = stream.ReadString();
  if (wantedPrepare && prepare != *wantedPrepare) return false;
  if (restore) {
    lastDescription_ = header;
    try {
      if (OnRestoreState) OnRestoreState(*this, stream, caption ? *caption : " [" + header + "] ");
    } catch (const std::exception& e) {
      LogUndo(std::string("ERROR@restoring undo-version: ") + e.what());
    }
  }
  return true;
}

bool TUndo_Manager::ReadSlot(int32_t slot, bool restore, bool& prepare, std::string& header) {
  return ReadSnapshot(SlotFileName(slot), restore, std::nullopt, nullptr, prepare, header);
}

void TUndo_Manager::Undo(int32_t steps) {
  std::lock_guard lock(UnitLock());
  if (restoring_ || steps < 1 || undoCount_ < steps) return;
  restoring_ = true;
  LogUndo("restoring undo-version...");
  TCursorScope cursor;
  if (OnBeginRestore) OnBeginRestore(*this);
  for (int32_t passed = 0; passed < steps && undoCount_ > 0; ++passed) {
    writeSlot_ = PreviousSlot(writeSlot_);
    ++redoCount_;
    --undoCount_;
    bool prepare = false;
    std::string header;
    if (ReadSlot(writeSlot_, true, prepare, header) && steps == 1 && !prepare && undoCount_ > 0) steps = 2;
  }
  if (OnEndRestore) OnEndRestore(*this);
  if (OnChanged) OnChanged(*this);
  Notify(writeSlot_);
  restoring_ = false;
}

void TUndo_Manager::Redo(int32_t steps) {
  std::lock_guard lock(UnitLock());
  if (restoring_ || steps < 1 || redoCount_ < steps) return;
  restoring_ = true;
  LogUndo("restoring redo-version...");
  TCursorScope cursor;
  if (OnBeginRestore) OnBeginRestore(*this);
  for (int32_t passed = 0; passed < steps && redoCount_ > 0; ++passed) {
    bool prepare = false;
    std::string header;
    const bool read = ReadSlot(writeSlot_, true, prepare, header);
    writeSlot_ = NextSlot(writeSlot_);
    --redoCount_;
    ++undoCount_;
    if (read && steps == 1 && prepare && redoCount_ > 0) steps = 2;
  }
  if (OnEndRestore) OnEndRestore(*this);
  if (OnChanged) OnChanged(*this);
  Notify(PreviousSlot(writeSlot_));
  restoring_ = false;
}

std::vector<TUndo_Manager::TMenuItem> TUndo_Manager::UndoMenuItems() {
  std::lock_guard lock(UnitLock());
  std::vector<TMenuItem> items;
  int32_t slot = writeSlot_;
  for (int32_t k = 1; k <= undoCount_; ++k) {
    slot = PreviousSlot(slot);
    bool prepare = false;
    std::string header;
    if (ReadSlot(slot, false, prepare, header) && prepare)
      items.push_back({std::to_string(k / 2) + " Undo: " + header, k});
  }
  return items;
}

std::vector<TUndo_Manager::TMenuItem> TUndo_Manager::RedoMenuItems() {
  std::lock_guard lock(UnitLock());
  std::vector<TMenuItem> items;
  int32_t slot = writeSlot_;
  for (int32_t k = 1; k <= redoCount_; ++k, slot = NextSlot(slot)) {
    bool prepare = false;
    std::string header;
    if (ReadSlot(slot, false, prepare, header) && !prepare)
      items.push_back({std::to_string(k / 2) + " Redo: " + header, k});
  }
  return items;
}

void TUndo_Manager::RenameProjectSnapshots(const std::string& newBase) {
  std::string newStem = newBase;
  const size_t dot = newStem.find_last_of('.');
  const size_t slash = newStem.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) newStem[dot] = '_';
  if (SameTextNoCase(newStem, baseName_)) return;
  if (!baseName_.empty() && (undoCount_ > 0 || redoCount_ > 0)) {
    std::error_code ec;
    const std::filesystem::path oldBase(baseName_);
    const std::string oldName = oldBase.filename().string();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(oldBase.parent_path(), ec)) {
      const std::string name = entry.path().filename().string();
      // BaseName with any extension: the name, a dot, and no further dot.
      if (name.size() > oldName.size() + 1 && SameTextNoCase(name.substr(0, oldName.size()), oldName) &&
          name[oldName.size()] == '.' && name.find('.', oldName.size() + 1) == std::string::npos)
        files.push_back(entry.path());
    }
    for (const auto& file : files) {
      const std::string extension = file.filename().string().substr(oldName.size());
      const std::filesystem::path target(newStem + extension);
      std::error_code rc;
      if (std::filesystem::exists(target, rc) && !std::filesystem::remove(target, rc)) rc = std::make_error_code(std::errc::io_error);
      if (!rc) std::filesystem::rename(file, target, rc);
      if (rc) {
        LogUndo("ERROR@renaming " + file.string() + "; undo history discarded");
        DeleteAllSnapshots();
        return;
      }
    }
  }
  baseName_ = newStem;
  netBaseName_ = baseName_;
  currentFileName_ = std::filesystem::path(baseName_ + ".uCurrent");
  presentSlot_ = writeSlot_;
}

int32_t TUndo_Manager::GetUndoCount() const { return std::min(undoCount_, PreviousSlot(writeSlot_)); }

std::filesystem::path TUndo_Manager::MakeUndoFolderFileName(const std::filesystem::path& fileName) {
  return TempPath / fileName.filename();
}

void TUndo_Manager::DeleteAllSnapshots() {
  if (!baseName_.empty()) {
    std::error_code ec;
    const std::filesystem::path base(baseName_);
    const std::string name = base.filename().string();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(base.parent_path(), ec)) {
      const std::string file = entry.path().filename().string();
      if (file.size() > name.size() + 2 && SameTextNoCase(file.substr(0, name.size() + 2), name + ".U"))
        files.push_back(entry.path());
    }
    for (const auto& file : files) std::filesystem::remove(file, ec);
    // Linux names are case-sensitive: ".uCurrent" is removed by name too.
    std::filesystem::remove(currentFileName_, ec);
  }
  undoCount_ = redoCount_ = writeSlot_ = 0;
}

bool TUndo_Manager::RestoreFileIf(const std::filesystem::path& file, bool wantedPrepare, const std::string& caption) {
  bool prepare = false;
  std::string header;
  return ReadSnapshot(file, true, wantedPrepare, &caption, prepare, header);
}

void TUndo_Manager::SetNetBaseLevel(int32_t currentStep, int32_t currentSlot) {
  std::lock_guard lock(UnitLock());
  if (netBusy_) return;
  netCurrentStep_ = std::max(0, currentStep);
  netCurrentSlot_ = currentSlot;
}

void TUndo_Manager::GotoUndoStep(int32_t step, int32_t slot) {
  std::lock_guard lock(UnitLock());
  if (netBusy_ || netBaseName_.empty()) return;
  netBusy_ = true;
  const int64_t ring = RingSize();
  const auto wrap = [ring](int64_t s) { return ring > 0 ? int32_t(((s % ring) + ring) % ring) : 0; };
  const int32_t delta = step - netCurrentStep_;
  if (delta != 0) {
    netCurrentSlot_ = wrap(int64_t(slot) - delta);
  } else if (netCurrentStep_ > 0) {
    // The server may have rewritten its newest step: it is applied again.
    netCurrentSlot_ = PreviousSlot(slot);
    --netCurrentStep_;
  }
  if (netCurrentStep_ != step) {
    TCursorScope cursor;
    if (OnBeginRestore) OnBeginRestore(*this);
    const auto caption = [&] {
      return "MOX-NET editing[" + std::to_string(netCurrentStep_ / 2) + " -> " + std::to_string(step / 2) + "] ";
    };
    while (netCurrentStep_ < step) {
      netCurrentSlot_ = NextSlot(netCurrentSlot_);
      // Every slot is fetched, so the client holds the before-states for stepping back.
      std::string file = NetSlotFileName(netCurrentSlot_).string();
      bool found = false;
      if (FindSnapshotFile)
        found = FindSnapshotFile(file);
      else if (SearchPathManager)
        found = SearchPathManager->FindFile(file, false, false, false, false);
      else
        found = std::filesystem::exists(file);
      if (found && (netCurrentSlot_ & 1)) RestoreFileIf(file, false, caption());
      ++netCurrentStep_;
    }
    while (step < netCurrentStep_) {
      netCurrentSlot_ = PreviousSlot(netCurrentSlot_);
      std::error_code ec;
      const std::filesystem::path file = NetSlotFileName(netCurrentSlot_);
      if (!(netCurrentSlot_ & 1) && std::filesystem::exists(file, ec)) RestoreFileIf(file, true, caption());
      --netCurrentStep_;
    }
    if (OnEndRestore) OnEndRestore(*this);
    if (OnChanged) OnChanged(*this);
  }
  netBusy_ = false;
}
