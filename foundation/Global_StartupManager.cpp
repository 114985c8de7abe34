/*
 * Counts unit starts against unit ends and lets the first start decide, by taking a named mutex,
 * whether this process is the first instance. The mutex, the event and the flags live from that
 * start until the end that brings the count back to zero, so every start needs one matching end.
 * Command-line names travel through the registry list: PassCommandLineFilesToOpen posts them and
 * sets the event, and TakeFilesToOpen in the first instance empties the list once it sees the
 * event set.
 */
#include "foundation/Global_StartupManager.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Program_Log.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

std::vector<TMainWindowListItem*> MainWindowList;
uint8_t WindowArrangementState = 4;

namespace {
std::unique_ptr<platform::TNamedMutex> gInstanceMutex;
std::unique_ptr<platform::TNamedEvent> gOpenFilesEvent;
bool gFirstInstance = false;
bool gAnnounced = false;
int32_t gCounter = 0;
std::function<void(const std::string&)> gProgressHook;
}  // namespace

// An empty hook is allowed; the texts are then dropped.
void SetStartupProgressHook(std::function<void(const std::string&)> hook) {
  gProgressHook = std::move(hook);
}

bool IsFirstApplicationInstance() { return gFirstInstance; }
int32_t StartupManager_AnnouncementCount() { return gCounter; }
platform::TNamedEvent* GetOpenFilesEvent() { return gOpenFilesEvent.get(); }

bool StartupManager_InitUnit(const std::string& unitLabel) {
  if (!gAnnounced) {
    gAnnounced = true;
    gInstanceMutex = std::make_unique<platform::TNamedMutex>(kApplicationRunningMutexName);
    // Ownership is kept until the last end, so a process started meanwhile does not get the mutex
    // and counts as a later instance.
    gFirstInstance = gInstanceMutex->Wait(100);
    gOpenFilesEvent = std::make_unique<platform::TNamedEvent>(kApplicationOpenFilesEventName);
  }
  if (gFirstInstance) {
    InitGlobaleDefinitionen();
    if (gProgressHook) gProgressHook("initializing " + unitLabel + "...");
  }
  // Later instances count too, since their ends run through the same countdown.
  ++gCounter;
  return gFirstInstance;
}

bool StartupManager_FinalizeUnit(const std::string&) {
  --gCounter;
  // Saved first because the last end clears the flag, yet its caller still needs the answer.
  const bool first = gFirstInstance;
  if (gCounter != 0) return first;
  if (gFirstInstance && gInstanceMutex) gInstanceMutex->Release();
  gOpenFilesEvent.reset();
  gInstanceMutex.reset();
  FreeGlobalIniFile();
  FreeFileNameCaches();
  // A later start of the same process (tests) announces afresh.
  gAnnounced = false;
  gFirstInstance = false;
  return first;
}

int CompareMainWindowsByTag(const TMainWindowListItem* a, const TMainWindowListItem* b) {
  if (!a || !b) return 0;
  return a->GetTag() - b->GetTag();
}

std::vector<std::string> CollectCommandLineFileNames(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string accumulator;
  for (const std::string& arg : args) {
    // With an error code, a path that cannot be checked reads as not existing instead of throwing.
    std::error_code ec;
    // The shell never splits a quoted path, so an existing path is a whole name.
    if (accumulator.empty() && !arg.empty() && std::filesystem::exists(arg, ec)) {
      names.push_back(arg);
      continue;
    }
    // If none of them exists as a path, "My", "old", "show.x" gather as "My old " and come out as
    // "My old show.x".
    if (arg.find('.') != std::string::npos) {
      names.push_back(accumulator + arg);
      accumulator.clear();
    } else {
      accumulator += arg + " ";
    }
  }
  return names;
}

void PassCommandLineFilesToOpen(bool isSecondInstance, const std::vector<std::string>& args) {
  if (args.empty()) return;
  for (const std::string& name : CollectCommandLineFileNames(args)) {
    CreateGlobalRegistryManager();
    if (!GlobalRegistryManager || !GlobalRegistryManager->PostFileToOpen(name))
      WriteLogLine("Could not hand over \"" + name + "\" to the running program", true,
                   "Startup manager");
  }
  if (isSecondInstance) {
    FreeGlobalRegistryManager();
    FreeFileNameCaches();
  }
  // Set after the posts, so whoever reacts to the event finds the names already listed.
  if (gOpenFilesEvent) gOpenFilesEvent->Set();
}

int TakeFilesToOpen(const std::function<void(const std::string&)>& open) {
  if (!gOpenFilesEvent || !gOpenFilesEvent->IsSet()) return 0;
  gOpenFilesEvent->Reset();
  CreateGlobalRegistryManager();
  if (!GlobalRegistryManager) return 0;
  int count = 0;
  std::string name;
  while (GlobalRegistryManager->TakeFileToOpen(name)) {
    // Counted before the call, so a name whose opening throws is included. That name has left the
    // list; those behind it wait until the event is set again.
    ++count;
    try {
      open(name);
    } catch (const std::exception& e) {
      WriteLogLine("Opening \"" + name + "\" failed: " + e.what(), true, "Startup manager");
      break;
    }
  }
  return count;
}
