#pragma once
// The program's list of open projects and the command clipboard. Opening a project finds a
// moved file, reuses a project that is open already or has the main window make a sheet for
// it; copy, cut and paste of the selected commands go through one macro file on disk.
#include <memory>
#include <string>
#include <vector>

#include "foundation/DataFile.h"

class TMehrSpurProjekt;
class TBaseCustomSpurControl;

class TGlobalMehrspurProjektDateiManager : public TDataFileList {
 public:
  TGlobalMehrspurProjektDateiManager();
  // Deletes the clipboard file and frees the projects still listed.
  ~TGlobalMehrspurProjektDateiManager() override;

  // The open project of that file, opened when needed; nullptr when the file cannot be
  // found and may not be created, or nothing could be opened. opened: a sheet was made.
  TMehrSpurProjekt* OpenProject(std::string fileName, bool searchIfMissing, bool createIfMissing,
                                bool refreshFromServer, bool* opened = nullptr);
  // Project files of every edition (backups too) and macro files.
  bool IsProjectFileName(const std::string& fileName);
  bool AcceptsFile(const std::string& fileName) override { return IsProjectFileName(fileName); }
  // A bare or full name of an open project becomes that project's full name.
  bool ResolveOpenProjectName(std::string& fileName);
  // The open project of that name: the full name, or with nameOnly the name part alone
  // (case-insensitive); nullptr when none is open.
  TMehrSpurProjekt* FindOpenProject(const std::string& fileName, bool nameOnly);
  std::vector<TMehrSpurProjekt*> Projects();

  // ---- Clipboard ----
  bool CanCopy(TMehrSpurProjekt* project);
  bool CanPaste(TMehrSpurProjekt* project);
  // False when nothing was copied (no selection, or the clipboard file could not be written).
  bool CopySelected(TMehrSpurProjekt* project);
  // The selection is deleted (with an undo step) only once its copy is on disk.
  bool CutSelected(TMehrSpurProjekt* project);
  bool Paste(TMehrSpurProjekt* project, int32_t insertAddress, int64_t insertTime, TBaseCustomSpurControl* control);
  bool ClipboardFileExists();
  void DeleteClipboardFile();
};

// The program's one list (first instance only); null outside.
extern std::unique_ptr<TGlobalMehrspurProjektDateiManager> GlobalMehrspurProjektDateiManager;

// Called from the program entry right after the command store's unit.
void InitUnit_GlobalMehrspurProjektDatei_Manager();
void FinalizeUnit_GlobalMehrspurProjektDatei_Manager();
