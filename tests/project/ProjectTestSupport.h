#pragma once
// The program around a project in tests: private folders and settings, the show-wide lock,
// an engine with a mixer and a ZLNK manager that record what the project asks of them, the
// search paths, the list of open projects, a main window that opens sheets on recording
// timelines, and a user who answers from a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "support/CapturedDialogs.h"
#include "support/CommandEdits.h"
#include "support/EngineFakes.h"
#include "support/ProjectFiles.h"
#include "support/ProjectTestClasses.h"
#include "support/RecordingTimeline.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "support/ShowTimeUnits.h"

namespace projecttest {

namespace fs = std::filesystem;


inline fs::path Fixture(const std::string& name) { return fs::path(ORVEL_FIXTURES_DIR) / "project" / name; }

// The main window: one sheet per project, each with a recording timeline.
class TTestEditor : public IProjectEditorWindow {
 public:
  struct TSheet {
    std::unique_ptr<TRecordingTimeline> Timeline;
    std::unique_ptr<TMehrSpurProjekt> Project;
  };
  ~TTestEditor() override { CloseAll(); }

  bool IsMainWindowVisible() override { return visible; }
  bool RenameFileSheet(const std::string& from, const std::string& to) override {
    calls.push_back("rename " + fs::path(from).filename().string() + " -> " + fs::path(to).filename().string());
    return allowRename;
  }
  void CloseFileSheet(const std::string& fileName) override {
    calls.push_back("close " + fs::path(fileName).filename().string());
  }
  void ActivateSheetByFileName(const std::string& fileName) override {
    calls.push_back("activate " + fs::path(fileName).filename().string());
  }
  bool OpenProjectSheet(const std::string& fileName, bool) override {
    calls.push_back("open " + fs::path(fileName).filename().string());
    TSheet sheet;
    sheet.Timeline = std::make_unique<TRecordingTimeline>();
    if (!OpenProjectDocument(sheet.Project, list, fileName, sheet.Timeline.get())) return false;
    sheets.push_back(std::move(sheet));
    return true;
  }
  bool IsAddressInsertActive() override { return addressInsert; }
  bool ExecuteNewProjectDialog(TNewProjectTrackCounts& counts) override {
    calls.push_back("tracks dialog");
    counts = newTracks;
    return newTracksOk;
  }
  bool ExecuteProjectSettingsDialog(TMehrSpurProjekt&, const std::string& page) override {
    calls.push_back("settings dialog " + page);
    return settingsOk;
  }
  void InvalidateControlTrackCommander() override { ++commanderInvalidated; }

  TSheet* Sheet(TMehrSpurProjekt* project) {
    for (auto& s : sheets)
      if (s.Project.get() == project) return &s;
    return nullptr;
  }
  void CloseAll() {
    for (auto& s : sheets) s.Project.reset();
    sheets.clear();
  }

  TDataFileList* list = nullptr;
  std::vector<TSheet> sheets;
  std::vector<std::string> calls;
  bool visible = true;
  bool allowRename = true;
  bool addressInsert = false;
  TNewProjectTrackCounts newTracks;
  bool newTracksOk = false;
  bool settingsOk = false;
  int commanderInvalidated = 0;
};

class ProjectTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobaleDefinitionen();
    savedClosing_ = ProgramClosing.load();
    ProgramClosing = false;
    ShutdownBegun = false;
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    TEngineOutputManagers managers;
    engineCalls_.Clear();
    managers.WaveMixer = MakeWaveMixer();
    auto zlnk = std::make_unique<TFakeZLnkWithAddresses>(&engineCalls_);
    zlnk->addresses = {5, 17, 40};
    managers.ZLnk = std::move(zlnk);
    managers.LumaGRID = MakeLumaGRID();
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), false);
    GlobalMediaManager.store(engine_.get());
    RegisterTestTrackClasses();
    RegisterTestCommandClasses();
    previousDialogs_ = SetUserDialogs(&dialogs_);
    SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("prog"));
    FileNotFoundDLG = std::make_unique<TFileNotFoundDLG>(*SearchPathManager);
    list_ = std::make_unique<TGlobalMehrspurProjektDateiManager>();
    editor_.list = list_.get();
    SetProjectEditorWindow(&editor_);
    SetClipboardFileName((env_.Dir("config") / "MP_Clipboard.MOX_Macro").string());
    work_ = env_.Dir("data") / "shows";
    fs::create_directories(work_);
  }
  void TearDown() override {
    editor_.CloseAll();
    SetProjectEditorWindow(nullptr);
    list_.reset();
    FileNotFoundDLG.reset();
    SearchPathManager.reset();
    SetUserDialogs(previousDialogs_);
    UnregisterCommandClasses();
    UnregisterTrackClasses();
    GlobalMediaManager.store(nullptr);
    engine_.reset();
    if (ownsAccess_) SyncThreadAccessManager.reset();
    ProgramClosing = savedClosing_;
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }

  // The engine's 3D output (none unless a test gives one).
  virtual std::unique_ptr<ILumaGRIDManager> MakeLumaGRID() { return nullptr; }
  // The engine's mixer; a subsystem's tests may give it the real one.
  virtual std::unique_ptr<IWaveMixer> MakeWaveMixer() {
    auto mixer = std::make_unique<TFakeWaveMixerWithChannels>(&engineCalls_);
    mixer->sampleRate = 44100;
    return mixer;
  }

  TFakeZLnkWithAddresses& ZLnk() { return *dynamic_cast<TFakeZLnkWithAddresses*>(engine_->ZLnkManager()); }
  TFakeWaveMixerWithChannels& Mixer() { return *dynamic_cast<TFakeWaveMixerWithChannels*>(engine_->WaveMixer()); }

  // The fixture copied into the test's own folder.
  fs::path CopyFixture(const std::string& name, const std::string& as = {}) {
    const fs::path target = work_ / (as.empty() ? name : as);
    fs::create_directories(target.parent_path());
    fs::copy_file(Fixture(name), target, fs::copy_options::overwrite_existing);
    return target;
  }

  // A project of its own on a recording timeline (not through the main window).
  struct TOpen {
    std::unique_ptr<TRecordingTimeline> timeline = std::make_unique<TRecordingTimeline>();
    std::unique_ptr<TMehrSpurProjekt> project;
    bool loaded = false;
  };
  std::unique_ptr<TOpen> Load(const fs::path& file) {
    auto open = std::make_unique<TOpen>();
    open->loaded =
        OpenProjectDocument(open->project, list_.get(), file, open->timeline.get(), [](TMehrSpurProjekt& p) {
          p.UtcNow = [] { return int64_t(133000000000000000); };
        });
    return open;
  }

  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  TEngineCallLog engineCalls_;  // what the project asks of the mixer and the ZLNK manager
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TGlobalMehrspurProjektDateiManager> list_;
  TTestEditor editor_;
  fs::path work_;

 private:
  IUserDialogs* previousDialogs_ = nullptr;
  bool ownsAccess_ = false;
  bool savedClosing_ = true;
};

// Every command of the store as one line each, in the store's order.
inline std::vector<std::string> DescribeCommands(TCommandListmanager& store) {
  std::vector<std::string> lines;
  ForEachLiveCommand(store, [&](TCustomCommand* c) {
    std::ostringstream s;
    s << c->Descriptor().ClassName() << " guid " << c->CommandGUID() << " @" << c->Address() << " "
      << c->StartTime() << "+" << c->Duration();
    if (!c->GetComment().empty()) s << " '" << c->GetComment() << "'";
    for (const int32_t g : c->GroupIDs()) s << " g" << g;
    if (auto* m = dynamic_cast<TMediaCommand*>(c)) s << " file " << m->FileName;
    if (auto* l = dynamic_cast<TLampCommand*>(c)) s << " value " << l->Value;
    if (c->IsSelected()) s << " selected";
    lines.push_back(s.str());
  });
  return lines;
}

inline std::vector<std::string> DescribeTracks(const TRecordingTimeline& timeline) {
  std::vector<std::string> lines;
  for (const auto& t : timeline.Tracks)
    lines.push_back(t->TrackClass().ClassName() + " @" + std::to_string(t->GetTrackAddress()) + " h" +
                    std::to_string(t->Height));
  return lines;
}

}  // namespace projecttest
