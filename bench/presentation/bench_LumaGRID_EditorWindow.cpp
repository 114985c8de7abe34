// The fade-values editor's "Update" tick over 1000 selected commands, inside the store's
// exclusive access: the output threads wait that long for their shared side. Targets:
// under 1 ms with nothing changed, under 5 ms with one value changed in all of them. And
// the load-object editor's UpdateControls (target under 5 ms), run by every handler.
#include <filesystem>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <memory>
#include <vector>

#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_CommandEditors.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"

namespace {

// The benchmarks share one QApplication, and each sets up the editor units, the command classes
// and a store, then opens the editor on a command. Two of them use TEditorBench and time
// ApplyToProject; the third does its own setup and times UpdateControls on the load-object dialog.
// Teardown runs backwards: dialog, store, command classes, then the units in reverse order of
// their initialisation.
constexpr int64_t kSecond = 10000000;

QApplication& App() {
  // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
  static int argc = 1;
  static char name[] = "bench_LumaGRID_EditorWindow";
  static char* argv[] = {name, nullptr};
  // A runtime folder of its own: the program's instance lock lives there, and a program
  // running beside this one would otherwise hold it and leave the units uninitialised.
  static struct TRuntimeFolder {
    char path[40] = "/tmp/orvel-editor-bench-XXXXXX";
    TRuntimeFolder() {
      // mkdtemp has replaced the X's in path by now, so path names the real folder. The variable
      // is set before the application below is created, as runtime is declared first.
      if (::mkdtemp(path)) ::setenv("XDG_RUNTIME_DIR", path, 1);
    }
    ~TRuntimeFolder() {
      std::error_code ec;
      // The error_code overload reports a failed removal through ec instead of throwing out of the
      // destructor.
      std::filesystem::remove_all(path, ec);
    }
  } runtime;
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

struct TEditorBench {
  TEditorBench() {
    App();
    SetLogLineSink([](const std::string&, bool) {});
    StartupManager_InitUnit("bench_LumaGRID_EditorWindow");
    InitUnit_CustomCommandEditor_DLG();
    InitUnit_CustomSubtrackCommandEditor_DLG();
    InitUnit_CustomSubTrackFadeValuesCommandEditor_DLG();
    RegisterCommandClasses(LumaGRIDCommandClasses());
    std::vector<TCustomCommand*> commands;
    {
      // The block ends the exclusive access before the editor is opened.
      TCommandStoreAccess write(store.get(), true);
      store->BeginOrEndUpdate(false);
      // Up to four commands share an address, starting at 0, 2, 4 and 6 s and lasting 1 s, so they
      // do not overlap. Command 650 goes to address 50 at 4 s.
      for (int32_t i = 0; i < 1000; ++i) {
        auto* c = NewCommand<TLumaGRIDObjectFadeColorRGBCommand>(store.get());
        c->SetAddress(i % 300);
        c->SetStartTime(int64_t(i / 300) * 2 * kSecond);
        c->SetDuration(kSecond);
        c->GetCommandList();
        commands.push_back(c);
      }
      store->BeginOrEndUpdate(true);
      // Adding is switched on for this loop only, so that the commands are selected together; the
      // "selected" counter shows the result.
      store->SetAddToSelection(true);
      for (TCustomCommand* c : commands) store->SelectCommand(c);
      store->SetAddToSelection(false);
    }
    editor = FindCommandEditor(commands.front());
    editor->EditCommand(commands.front());
    // Fetched after EditCommand, which opens the dialog; the cast gives null if it is of another
    // class.
    dialog = dynamic_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(OpenCommandEditorDialog());
    dialog->CheckBox_AutoUpdate->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand.
    dialog->CheckBox_AutoUpdateClick();
  }
  ~TEditorBench() {
    delete OpenCommandEditorDialog();
    store.reset();
    UnregisterCommandClasses();
    FinalizeUnit_CustomSubTrackFadeValuesCommandEditor_DLG();
    FinalizeUnit_CustomSubtrackCommandEditor_DLG();
    FinalizeUnit_CustomCommandEditor_DLG();
    StartupManager_FinalizeUnit("bench_LumaGRID_EditorWindow");
  }
  TSyncThreadAccessManager access;
  ICommandStoreHost host;
  // Built before the constructor body runs, from access and host, which must stay declared above
  // it.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  TCustomCommandEditor* editor = nullptr;
  TForm_CustomSubtrackFadeValuesCommandEditor* dialog = nullptr;
};

void BM_UpdateTickNothingChanged(benchmark::State& state) {
  TEditorBench b;
  for (auto _ : state) benchmark::DoNotOptimize(b.editor->ApplyToProject());
  state.counters["selected"] = double(b.store->SelectedCount());
}
BENCHMARK(BM_UpdateTickNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_UpdateTickOneValueChangedInAll(benchmark::State& state) {
  TEditorBench b;
  b.dialog->CheckBox_Selected_Value[0]->setChecked(true);
  int64_t step = 0;
  for (auto _ : state) {
    // Alternates 0.25 and 0.75, starting with 0.25, so each pass brings a value different from the
    // last. A constant would be a change in the first pass only.
    b.dialog->Values[0] = (++step % 2) ? 0.25f : 0.75f;
    benchmark::DoNotOptimize(b.editor->ApplyToProject());
  }
}
BENCHMARK(BM_UpdateTickOneValueChangedInAll)->Unit(benchmark::kMicrosecond);

void BM_LoadObjectEditorUpdateControls(benchmark::State& state) {
  App();
  SetLogLineSink([](const std::string&, bool) {});
  StartupManager_InitUnit("bench_LumaGRID_LoadObjectEditor");
  InitUnit_CustomCommandEditor_DLG();
  for (const TLumaGRIDCommandEditorUnit& unit : LumaGRIDCommandEditorUnits) unit.Init();
  RegisterCommandClasses(LumaGRIDCommandClasses());
  {
    // This scope ends before the classes are unregistered, so the store and what it points to are
    // gone by then.
    TSyncThreadAccessManager access;
    ICommandStoreHost host;
    auto store = std::make_unique<TCommandListmanager>(&host, &access);
    TLumaGRIDObjectLoadObjectCommand* c = nullptr;
    {
      TCommandStoreAccess write(store.get(), true);
      c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
      c->SetAddress(4);
      c->SetStartTime(2 * kSecond);
      c->SetDuration(6 * kSecond);
      c->GetCommandList();
      c->SetImageFileName(0, "pictures/stage.png");
      c->SetMaxImageWidth(1920);
      c->SetMaxImageHeight(1080);
    }
    FindCommandEditor(c)->EditCommand(c);
    auto* dialog = dynamic_cast<TForm_LumaGRIDObjectLoadObjectCommandEditor*>(OpenCommandEditorDialog());
    dialog->CheckBox_AutoUpdate->setChecked(false);
    dialog->CheckBox_AutoUpdateClick();
    // Only the refresh is timed; opening the dialog and filling the command happen before the
    // loop.
    for (auto _ : state) dialog->UpdateControls(nullptr);
    delete OpenCommandEditorDialog();
    store.reset();
  }
  UnregisterCommandClasses();
  // Walks the same table backwards, so the unit initialised last is finalised first.
  for (auto unit = std::rbegin(LumaGRIDCommandEditorUnits); unit != std::rend(LumaGRIDCommandEditorUnits); ++unit)
    unit->Finalize();
  FinalizeUnit_CustomCommandEditor_DLG();
  StartupManager_FinalizeUnit("bench_LumaGRID_LoadObjectEditor");
}
BENCHMARK(BM_LoadObjectEditorUpdateControls)->Unit(benchmark::kMicrosecond);

}  // namespace
