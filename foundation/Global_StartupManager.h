#pragma once
// Sequences the start and end of the program and keeps it to one instance per user.
// Every unit that owns process-wide objects announces its start and end by name; the
// first announcement decides whether this process is the first instance.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class TNamedEvent;
}

inline constexpr const char* kApplicationRunningMutexName = "Meridon2_ApplicationRunning_Mutex";
inline constexpr const char* kApplicationOpenFilesEventName = "Meridon2_ApplicationOpenFiles_Event";

bool StartupManager_InitUnit(const std::string& unitLabel);
bool StartupManager_FinalizeUnit(const std::string& unitLabel);
bool IsFirstApplicationInstance();
int32_t StartupManager_AnnouncementCount();

// The open-files event; nullptr before the first announcement and after the last end.
platform::TNamedEvent* GetOpenFilesEvent();

// Where the "initializing ..." texts go while the program starts (the splash, once it exists).
void SetStartupProgressHook(std::function<void(const std::string&)> hook);

// Windows of the program that the arrangement and the window list know; the windows
// implement it.
class TMainWindowListItem {
 public:
  virtual ~TMainWindowListItem() = default;
  virtual int32_t GetTag() const = 0;
};
extern std::vector<TMainWindowListItem*> MainWindowList;
// Tag of A minus tag of B when both are windows, else 0.
int CompareMainWindowsByTag(const TMainWindowListItem* a, const TMainWindowListItem* b);
extern uint8_t WindowArrangementState;

// Names to open from the command line. An argument that names an existing file or
// folder is taken whole; otherwise one that contains "." completes a name and any other
// is joined to the next with a blank; what is left after the last such argument is dropped.
std::vector<std::string> CollectCommandLineFileNames(const std::vector<std::string>& args);
// Posts the names into the hand-over list and sets the open-files event (nothing without
// arguments).
void PassCommandLineFilesToOpen(bool isSecondInstance, const std::vector<std::string>& args);

// First-instance side of the hand-over: when the event is set, resets it first and then
// takes every waiting name, so a name posted meanwhile sets the event again and is not
// stranded. Returns how many names were handed to Open; an exception from Open ends the
// loop and is logged.
int TakeFilesToOpen(const std::function<void(const std::string&)>& open);
