// Copying a show: 1,000 files (1 GB for the figures) against "cp -r" and "sync" of the same
// tree, and the file list of a project of 10,000 commands.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchEnv.h"
#include "editor/Export_CopyProject.h"
#include "foundation/FileTypes.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Program_Log.h"
#include "project/CommandList_Manager.h"
#include "project/CopyProject_Files.h"
#include "project/CustomCommand.h"

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps runs at the same time apart, and remove_all clears what an
// earlier process with the same id left, so the caller gets an empty folder. The caller has to
// remove it.
fs::path MakeTemp(const char* name) {
  fs::path p = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// 1,000 files over ten folders; ORVEL_COPY_BENCH_MB in all (1024 for the figures).
void BM_CopyProjectAgainstCp(benchmark::State& state) {
  SetLogLineSink([](const std::string&, bool) {});
  // The shift by 20 turns megabytes into bytes: 1024 gives 1,073,741,824, so each of the 1,000
  // files gets 1,073,741 bytes. The max below keeps a file at one byte or more when the setting is
  // very small or zero.
  const int64_t totalBytes = EnvInt("ORVEL_COPY_BENCH_MB", 1024) << 20;
  constexpr int kFiles = 1000;
  const fs::path root = MakeTemp("orvel-copy-bench");
  const fs::path source = root / "src";
  std::vector<TCopyProjectFile> files;
  const std::string block(size_t(std::max<int64_t>(totalBytes / kFiles, 1)), 'x');
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = source / ("Media" + std::to_string(i % 10)) / ("clip" + std::to_string(i) + ".wav");
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on the file
    // system before any copying starts.
    std::ofstream(file, std::ios::binary) << block;
    TCopyProjectFile listed;
    listed.Source = file.string();
    listed.Size = int64_t(block.size());
    files.push_back(listed);
  }
  double ours = 0, cp = 0;
  for (auto _ : state) {
    // Both targets go before the clock starts. If the target directory were still there, cp -r
    // would put the tree one level deeper, in cp/src.
    fs::remove_all(root / "ours");
    fs::remove_all(root / "cp");
    auto t = std::chrono::steady_clock::now();
    TCopyProjectOptions options;
    options.DestFolder = root / "ours";
    options.OverwriteAll = true;
    options.IgnoreErrors = true;
    TCopyProjectRun run(options);
    run.Run(files);
    ours = Seconds(t);
    t = std::chrono::steady_clock::now();
    const std::string command = "cp -r '" + source.string() + "' '" + (root / "cp").string() + "' && sync";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    cp = Seconds(t);
  }
  state.counters["copy_s"] = ours;
  state.counters["cp_sync_s"] = cp;
  // Below 1 the project's own copy was the faster one: 3 s against 4 s gives 0.75.
  state.counters["ratio"] = cp > 0 ? ours / cp : 0;
  fs::remove_all(root);
  SetLogLineSink({});
}
BENCHMARK(BM_CopyProjectAgainstCp)->Iterations(1)->Unit(benchmark::kMillisecond);

class TBenchFileCommand : public TCustomCommand {
 public:
  using TCustomCommand::TCustomCommand;
  class TClass : public TCommandClassDescriptor {
   public:
    using TCommandClassDescriptor::TCommandClassDescriptor;
    int32_t GetMaxAddress() const override { return 999; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
  };
  // The static is built at the first call and takes the parent's descriptor through a call too, so
  // the parent is ready first whatever the order of files at start.
  static const TClass& ClassDescriptor() {
    static const TClass d("TBenchFileCommand", &TCustomCommand::ClassDescriptor(), &CreateCommandOf<TBenchFileCommand>);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  bool AddUsedFiles(std::vector<std::string>& names) override {
    names.push_back(file);
    return true;
  }
  std::string file;
};

// The list of a project of 10,000 commands using 1,000 files: under 1 s.
void BM_FileListOf10000Commands(benchmark::State& state) {
  const fs::path root = MakeTemp("orvel-list-bench");
  TSyncThreadAccessManager access;
  // Declared after access and so destroyed before it, which keeps the pointer handed over here
  // valid for the store's whole life.
  TCommandListmanager store(nullptr, &access);
  store.BeginOrEndUpdate(false);
  for (int i = 0; i < 10000; ++i) {
    auto* c = NewCommand<TBenchFileCommand>(&store);
    c->SetAddress(i % 100);
    c->SetStartTime(int64_t(i) * 10000000);
    // Ten commands share each file: commands 234 and 1234 both name clip234.wav. The first
    // thousand commands cover every name, so only they write a file.
    c->file = (root / ("clip" + std::to_string(i % 1000) + ".wav")).string();
    if (i < 1000) std::ofstream(c->file) << "x";
  }
  store.BeginOrEndUpdate(true);
  size_t listed = 0;
  for (auto _ : state) listed = ListedProjectFiles(ProjectFileList(&store, (root / "show.MOX_Project_ORVEL").string())).size();
  state.counters["files"] = double(listed);
  fs::remove_all(root);
}
BENCHMARK(BM_FileListOf10000Commands)->Unit(benchmark::kMillisecond);

}  // namespace
