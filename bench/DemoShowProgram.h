#pragma once
// The program's surroundings for the benchmarks that open the bundled demo show, while it
// lives: the offscreen platform without real-time scheduling, llvmpipe's rasterizer on the
// two cores of the target, a home of its own (the driver's shader cache starts empty), the
// user's questions answered by `dialogs`, the program's units and store up, and the files
// a show does not find counted.
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "app/ProgramStoreHooks.h"
#include "app/ProgramUnits.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/UserDialogs.h"
#include "project/SearchPath_Manager.h"
#include "tests/support/CapturedDialogs.h"
#include "tests/support/TempEnvironment.h"

// A file of the show not found: counted, and the load goes on without it.
struct TMissingShowFiles : TNullFileNotFoundDialog {
  TFileNotFoundAnswer ShowModal(const std::string& requested, std::string& edit, bool create) override {
    ++count;
    return TNullFileNotFoundDialog::ShowModal(requested, edit, create);
  }
  int count = 0;
};

// Set before the home and the application of TDemoShowProgram: what they read.
struct TDemoShowEnvironment {
  TDemoShowEnvironment() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ORVEL_NO_REALTIME", "1", 0);
    ::setenv("LP_NUM_THREADS", "2", 0);
  }
};

class TDemoShowProgram : TDemoShowEnvironment {
 public:
  TDemoShowProgram(int& argc, char** argv) : app(argc, argv) {
    SetUserDialogs(&dialogs);
    InstallProgramStoreHooks();
    InitProgramUnits();
    StartupManager_InitUnit("Application");
    if (FileNotFoundDLG) FileNotFoundDLG->SetDialog(&missing);
  }
  ~TDemoShowProgram() {
    StartupManager_FinalizeUnit("Application");
    if (FileNotFoundDLG) FileNotFoundDLG->SetDialog(nullptr);
    FinalizeProgramUnits();
    SetUserDialogs(nullptr);
  }
  TDemoShowProgram(const TDemoShowProgram&) = delete;
  TDemoShowProgram& operator=(const TDemoShowProgram&) = delete;

  // The demo's files copied beside each other into the folder, as the program's start
  // copies them; the show's file among them.
  static std::filesystem::path CopyDemoShow(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(ORVEL_DEMO_DIR))
      if (entry.is_regular_file() && entry.path().extension() != ".cpp")
        fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
    return folder / "Demo_Show.MOX_Project_ORVEL";
  }

  TTempEnvironment env;
  QApplication app;
  TCapturedDialogs dialogs;
  TMissingShowFiles missing;
};
