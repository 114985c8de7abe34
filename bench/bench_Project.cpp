// A project of 100000 commands: loading it from its file, saving it (with the backup
// rotation), and recording one edit in it as an undo step.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "tests/support/ProjectFiles.h"
#include "tests/support/ProjectTestClasses.h"
#include "tests/support/RecordingTimeline.h"
#include "tests/support/TempEnvironment.h"

namespace fs = std::filesystem;
using namespace projecttest;

namespace {

// Generates two project files of 100000 commands, then times loading them, saving a copy, and
// recording one edit for undo. The program object builds the global managers and both files on
// first use and is shared by all three benchmarks. Each benchmark opens its own project from a
// file, so edits made by one do not reach another. Opening for the save and undo runs happens
// before their timed loops.
constexpr int kCommands = 100000;
constexpr int kLampAddresses = 16;
constexpr int kWaveTracks = 8;

struct TOpenProject {
  // Declared before the project, which is attached to it, so the project is destroyed while its
  // timeline still exists.
  std::unique_ptr<TRecordingTimeline> timeline = std::make_unique<TRecordingTimeline>();
  std::unique_ptr<TMehrSpurProjekt> project;
};

// The program around the projects, set up once.
class TBenchProgram {
 public:
  // The order matters: the global lock and engine are in place and the track and command classes
  // registered before a project is created, since Generate uses them all.
  TBenchProgram() {
    InitGlobaleDefinitionen();
    ProgramClosing = false;
    SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
    engine_ = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, false);
    GlobalMediaManager.store(engine_.get());
    RegisterTestTrackClasses();
    RegisterTestCommandClasses();
    list_ = std::make_unique<TGlobalMehrspurProjektDateiManager>();
    file_ = env_.Dir("data") / "Large.MOX_Project_ORVEL";
    Generate(file_, 100);
    manyGroupsFile_ = env_.Dir("data") / "LargeManyGroups.MOX_Project_ORVEL";
    Generate(manyGroupsFile_, 10);
  }
  ~TBenchProgram() {
    list_.reset();
    // The global pointer is cleared before the engine behind it is destroyed, so it never points
    // to a dead object; the project list has gone before both.
    GlobalMediaManager.store(nullptr);
    engine_.reset();
    SyncThreadAccessManager.reset();
    FinalizeGlobaleDefinitionen();
  }

  // 100000 commands, one group of ten in every hundred; the other with one group of two in
  // every ten (10000 groups).
  const fs::path& File(bool manyGroups = false) const { return manyGroups ? manyGroupsFile_ : file_; }

  // Returns null when the document cannot be opened; callers must check before using the project.
  std::unique_ptr<TOpenProject> Open(const fs::path& file) {
    auto open = std::make_unique<TOpenProject>();
    if (!OpenProjectDocument(open->project, list_.get(), file, open->timeline.get())) return nullptr;
    return open;
  }

 private:
  // Lamp commands on 16 addresses, media commands on 8 wave tracks, control cues; in every
  // groupEvery commands the first group of ten (or of two, for groups every ten) grouped.
  void Generate(const fs::path& file, int groupEvery) {
    TOpenProject open;
    open.project = TMehrSpurProjekt::Create(list_.get());
    TMehrSpurProjekt& p = *open.project;
    p.SetFileName(file.string());
    p.AttachControl(open.timeline.get());
    TRecordingTimeline& t = *open.timeline;
    t.AddTrack(-1, &ControlTrack(), false, false);
    for (int i = 0; i < kWaveTracks; ++i) t.AddTrack(-1, &WaveTrack(), false, false);
    for (int i = 0; i < kLampAddresses; ++i) t.AddTrack(-1, &ZLNKTrack(), false, false);
    TCommandListmanager& store = p.Store();
    // Brackets the whole fill as one bulk update. The inner scope releases the store access before
    // the update is ended below.
    store.BeginOrEndUpdate(false);
    {
      TCommandStoreAccess access(&store, true);
      for (int i = 0; i < kCommands; ++i) {
        // Four consecutive commands share one start second, so 100000 commands cover 25000
        // seconds: i = 40 to 43 all start at second 10.
        const int64_t slot = i / 4;
        TCustomCommand* c = nullptr;
        switch (i % 4) {
          case 0:
          case 1: {
            auto* lamp = NewCommand<TLampCommand>(&store);
            lamp->SetAddress(i % kLampAddresses);
            lamp->Value = i % 256;
            c = lamp;
            break;
          }
          case 2: {
            auto* media = NewCommand<TMediaCommand>(&store);
            media->SetAddress(i % kWaveTracks);
            media->FileName = "/shows/media/clip" + std::to_string(i % 500) + ".wav";
            c = media;
            break;
          }
          default:
            c = NewCommand<TControlCommand>(&store);
            c->SetAddress(0);
            c->SetComment("Cue " + std::to_string(i));
        }
        c->SetStartTime(slot * ShowTimePerSecond);
        // Half a second is shorter than the one-second spacing of the slots, and no two commands
        // of a class share an address within a slot, so commands in one list never overlap.
        c->SetDuration(ShowTimePerSecond / 2);
        // With groupEvery 100 the limit is min(10, 20) = 10, so i = 200 to 209 get group 3. With
        // groupEvery 10 it is min(10, 2) = 2, so i = 20 and 21 get group 3. Group numbers start at
        // 1.
        if (i % groupEvery < std::min(10, groupEvery / 5)) c->AddCommandGroupID(i / groupEvery + 1);
      }
    }
    store.BeginOrEndUpdate(true);
    // Runs after the update has ended and before the save, so that the length is settled with all
    // commands in place when the file is written.
    p.ExtendLengthToCommands(true);
    p.SaveToFile(&t);
  }

  // First member, therefore destroyed last: the folder with both files outlives the managers.
  TTempEnvironment env_;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TGlobalMehrspurProjektDateiManager> list_;
  fs::path file_;
  fs::path manyGroupsFile_;
};

TBenchProgram& Program() {
  // Built on the first call, which the benchmarks make ahead of their timed loops, so generating
  // the files is not measured.
  static TBenchProgram program;
  return program;
}

// Arg 1: the project with 10000 groups.
void BM_LoadProject(benchmark::State& state) {
  TBenchProgram& program = Program();
  const fs::path& file = program.File(state.range(0) != 0);
  double heldMB = 0;
  int64_t commands = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    std::unique_ptr<TOpenProject> open = program.Open(file);
    // Counting the commands, reading the heap and closing the project stay outside the load time.
    // The heap is read while the project is still open, so the difference is what a loaded project
    // holds.
    state.PauseTiming();
    if (!open) {
      state.SkipWithError("load failed");
      break;
    }
    heldMB = double(mallinfo2().uordblks - before) / 1e6;
    commands = open->project->Store().CommandCount();
    open.reset();
    state.ResumeTiming();
  }
  state.counters["commands"] = double(commands);
  state.counters["held_MB"] = heldMB;
  state.counters["file_MB"] = double(fs::file_size(file)) / 1e6;
}
BENCHMARK(BM_LoadProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveProject(benchmark::State& state) {
  TBenchProgram& program = Program();
  // Saving goes to a copy, so the generated file stays unchanged for the other benchmarks.
  // Overwriting is allowed because the library may call this function several times.
  const fs::path copy = program.File().parent_path() / "Saved.MOX_Project_ORVEL";
  fs::copy_file(program.File(), copy, fs::copy_options::overwrite_existing);
  std::unique_ptr<TOpenProject> open = program.Open(copy);
  if (!open) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    // Every save of the existing file rotates its backups first.
    if (!open->project->SaveToFile(open->timeline.get())) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.counters["file_MB"] = double(fs::file_size(copy)) / 1e6;
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

// One edit as the editors record it: the before-state, a move of one command, the
// after-state; each a snapshot of the selection written to the undo ring.
void BM_UndoSnapshotOfOneEdit(benchmark::State& state) {
  TBenchProgram& program = Program();
  std::unique_ptr<TOpenProject> open = program.Open(program.File());
  if (!open) {
    state.SkipWithError("load failed");
    return;
  }
  TMehrSpurProjekt& p = *open->project;
  TCommandListmanager& store = p.Store();
  open->timeline->EditMode = 1;
  TCustomCommand* command = nullptr;
  {
    TCommandIterator iterator;
    command = store.GetCommand(kCommands / 2, iterator);
  }
  // Selected once before the loop, because the undo snapshots cover the selection and must contain
  // the command being moved.
  store.SelectCommand(command);
  int64_t step = 0;
  for (auto _ : state) {
    p.UndoManager().SaveUndoVersion("Move", true, false, false);
    {
      TCommandStoreAccess access(&store, true);
      // Odd steps move the command a twentieth of a second later and even steps move it back, so
      // it never drifts however many iterations run.
      command->SetStartTime(command->StartTime() + (++step % 2 ? 1 : -1) * ShowTimePerSecond / 20);
    }
    p.UndoManager().SaveUndoVersion("Move", false, true, false);
  }
  // Each edit saves two versions, before and after, hence the halving.
  state.counters["undo_steps"] = double(p.UndoManager().UndoCount() / 2);
}
BENCHMARK(BM_UndoSnapshotOfOneEdit)->Unit(benchmark::kMillisecond);

}  // namespace
