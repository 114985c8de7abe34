/*
 * Turns wave file names into shared file objects and keeps the path of the wave clipboard file.
 * OpenWaveFile settles the name first, by search, dialog or creation, then looks in the list, and
 * has a new object opened only when FindListed finds none. The deciding lookup, the opening and
 * the adding of the user happen under one hold of the list lock, which is recursive so that
 * FindListed can take it again. The clipboard path is separate state with a mutex of its own, and
 * the Init and Finalize functions bound the manager's life.
 */
#include "audio/GlobalWaveDatei_Manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "audio/WaveDatei.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/SearchPath_Manager.h"

namespace fs = std::filesystem;

std::unique_ptr<TGlobalWaveDateiManager> GlobalWaveDateiManager;

namespace {

constexpr const char* kUnitName = "MOX_GlobalWaveDateiManager";
std::mutex gClipboardLock;
std::string gClipboardFileName;

bool Exists(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::exists(name, ec);
}

}  // namespace

void WaveManagerLog(const std::string& text) { WriteLogLine(text, true, TGlobalWaveDateiManager::LogSource); }

TGlobalWaveDateiManager::TGlobalWaveDateiManager() {
  SetItemClass([](TDataFileList& owner) -> TDataFile* {
    return new TWaveDatei(static_cast<TGlobalWaveDateiManager*>(&owner));
  });
}

TGlobalWaveDateiManager::~TGlobalWaveDateiManager() { FreeAllFiles(); }

bool TGlobalWaveDateiManager::AcceptsFile(const std::string& fileName) {
  return LowerCase(fs::path(fileName).extension().string()) == ".wav";
}

// With a user, the base class looks up and registers in one call; without one, the names are
// compared here and nobody is added.
TWaveDatei* TGlobalWaveDateiManager::FindListed(const std::string& fileName, TCustomCommand* user) {
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  if (user) return static_cast<TWaveDatei*>(FindFileAndAddUser(fileName, user));
  for (int i = 0; i < Count(); ++i)
    if (TDataFile* file = GetFile(i); file && SameTextLocked(file->GetFileName(), fileName))
      return static_cast<TWaveDatei*>(file);
  return nullptr;
}

// An installed sheet function has the last word, so its null is not followed by an attempt here.
// Otherwise success shows in IsOpen, and an item that stayed closed is deleted before it can be
// handed out.
TWaveDatei* TGlobalWaveDateiManager::OpenOwnSheet(const std::string& fileName) {
  if (OpenFileSheet) return OpenFileSheet(fileName);
  auto* file = static_cast<TWaveDatei*>(CreateItem());
  file->Open(fileName);
  if (file->IsOpen()) return file;
  delete file;
  return nullptr;
}

TWaveDatei* TGlobalWaveDateiManager::OpenWaveFile(std::string& fileName, int32_t mode, int32_t sampleRate,
                                                  bool noSearch, TCustomCommand* user) {
  if (fileName.empty()) return nullptr;
  fileName = ConvertToLongPathFileName(fileName);
  const bool create = mode == 1 || mode == 2;
  bool askUser = false;
  // Bounds how often the user can be asked. In mode 0, a file that exists but does not open sets
  // askUser, and the next round shows the dialog although the name exists.
  for (int round = 0; round < 16; ++round) {
    if (askUser || !FileExistsOrURL(fileName)) {
      bool found = false;
      if (!askUser && !noSearch && SearchPathManager) {
        std::string searched = fileName;
        if (SearchPathManager->FindFile(searched, true, false, false, true)) {
          fileName = searched;
          found = true;
        }
      }
      if (!found) {
        if (!askUser) WaveManagerLog("Wave-file [" + fileName + "] not found.");
        if (!create) {
          if (!FileNotFoundDLG || !FileNotFoundDLG->Execute(fileName, true, !noSearch, true)) return nullptr;
        } else {
          // An ownerless object writes the file and is gone before the listed one opens it. A
          // creation that failed surfaces at the open below, after which modes 1 and 2 return
          // null.
          TWaveDatei maker(nullptr);
          maker.CreateNewFile(fileName, mode, false, sampleRate);
        }
      }
      askUser = false;
    }
    if (TWaveDatei* listed = FindListed(fileName, user)) return listed;
    TWaveDatei* opened = nullptr;
    {
      // Opened and listed in one step, so that two callers never open the file twice.
      std::lock_guard<std::recursive_mutex> guard(ListLock());
      // Looked up again under the lock, since another thread may have listed the file after the
      // first look.
      if (TWaveDatei* listed = FindListed(fileName, user)) return listed;
      opened = OpenOwnSheet(fileName);
      if (opened && user) opened->AddUser(user);
    }
    if (opened) {
      if (SearchPathManager) SearchPathManager->AddFolderTree(fs::path(fileName).parent_path().string(), false);
      return opened;
    }
    if (mode != 0) return nullptr;
    WaveManagerLog("Wave-file [" + fileName +
                   "] could not be found/created -> Please select another path or file (or cancel)...");
    askUser = true;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_GlobalWaveDatei_Manager() {
  StartupManager_InitUnit(kUnitName);
  // A second instance gets no manager and an empty clipboard name, so users of the pointer test it
  // for null, as ReopenListed does.
  if (!IsFirstApplicationInstance()) return;
  SetWaveClipboardFileName("");
  GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
}

void FinalizeUnit_GlobalWaveDatei_Manager() {
  GlobalWaveDateiManager.reset();
  {
    std::lock_guard<std::mutex> guard(gClipboardLock);
    gClipboardFileName.clear();
  }
  StartupManager_FinalizeUnit(kUnitName);
}

std::string GetWaveClipboardFileName() {
  std::lock_guard<std::mutex> guard(gClipboardLock);
  return gClipboardFileName;
}

void SetWaveClipboardFileName(const std::string& fileName) {
  std::string name = fileName;
  if (name.empty()) {
    const std::string def = (ConfigurationPath / "Wave_Clipboard.WAV").string();
    name = ReadGlobalString("Global Settings", "Wave_ClipboardPath", def);
    std::error_code ec;
    const fs::path folder = fs::path(name).parent_path();
    // Only the folder is tested, so the clipboard file itself need not exist yet. A bare name such
    // as Clip.wav has an empty folder and also gives way to the default.
    if (name.empty() || folder.empty() || !fs::is_directory(folder, ec)) name = def;
  }
  WriteGlobalString("Global Settings", "Wave_ClipboardPath", name);
  std::lock_guard<std::mutex> guard(gClipboardLock);
  gClipboardFileName = name;
}

bool IsFileInUse(const std::string& fileName) {
  if (!Exists(fileName)) return false;
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}
