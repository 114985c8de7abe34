/*
 * Rewrites the object tracks of projects with a version below 409, address by address. For each
 * address the load commands are moved to their first colour fade and given new durations, then
 * empty modifier images are folded into the image before them. Both steps walk a snapshot of the
 * list and find the neighbour by its place in that snapshot, so the order at the start of the step
 * counts. The migration reaches the project loader as a hook that is set by the Init function and
 * cleared by the Finalize function.
 */
#include "presentation/LumaGRID_LoadMigration.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpur_Projekt.h"

namespace {

constexpr int64_t kFirstVersionWithoutMigration = 409;

// The result may be nullptr; FirstFadeFrom() and Snapshot() both accept that and then give nullptr
// or an empty vector.
TCommandList* ListOf(TCommandListmanager& store, const TCommandClassDescriptor& commandClass, int32_t address) {
  return store.GetCommandList(commandClass.GetListClass(), address, false);
}

// The first command of the list that ends at or after time, moved on by one when it starts
// before it; nullptr when the list has none.
TCustomCommand* FirstFadeFrom(TCommandList* list, int64_t time) {
  if (!list || list->Size() == 0) return nullptr;
  int32_t index = list->IndexOfFirstEndAtOrAfter(-1, time);
  if (index < 0) return nullptr;
  TCustomCommand* fade = list->At(index);
  if (fade && fade->StartTime() < time) fade = list->At(index + 1);
  return fade;
}

// The list's commands as they stand: moving a start may sort the list under the walk.
std::vector<TCustomCommand*> Snapshot(TCommandList* list) {
  std::vector<TCustomCommand*> commands;
  if (!list) return commands;
  for (int32_t i = 0; i < list->Size(); ++i) commands.push_back(list->At(i));
  return commands;
}

TCustomCommand* At(const std::vector<TCustomCommand*>& commands, int32_t index) {
  return index >= 0 && index < int32_t(commands.size()) ? commands[size_t(index)] : nullptr;
}

// Only picture slot 0 is looked at, and any non-zero connection index counts as used.
bool IsUsed(TLumaGRIDObjectLoadObjectCommand& command) {
  return !command.GetImageFileName(0).empty() || command.IndexConnectedObject() != 0;
}

void MigrateLoadCommands(TCommandListmanager& store, int32_t address, int64_t lastEnd) {
  const std::vector<TCustomCommand*> list =
      Snapshot(ListOf(store, TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), address));
  if (list.empty()) return;
  TCommandList* rgb = ListOf(store, TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor(), address);
  TCommandList* alpha = ListOf(store, TLumaGRIDObjectFadeColorACommand::ClassDescriptor(), address);
  const int32_t count = int32_t(list.size());
  // Walks forward, so the next command still has its old start when this one's duration is
  // measured. If the next one starts at 8000 and is later moved to 9000 with 1000 of preload, this
  // one ends at 8000, just where that loading begins.
  for (int32_t i = 0; i < count; ++i) {
    auto* command = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(list[size_t(i)]);
    if (!command || command->IsDeleted() || !IsUsed(*command)) continue;
    const int64_t start = command->StartTime();
    std::optional<int64_t> first;
    for (TCommandList* fades : {rgb, alpha}) {
      TCustomCommand* fade = FirstFadeFrom(fades, start);
      // A fade that starts exactly with the command gives no load time, so only later ones count;
      // the earlier of the colour and alpha fades wins.
      if (fade && fade->StartTime() > start && (!first || fade->StartTime() < *first)) first = fade->StartTime();
    }
    if (first) {
      // The start has to move first because SetPreloadTime() cuts its value to StartTime(). With
      // start 1000 and a fade at 5000 the preload is 4000, which fits only after the move; the
      // load time is then 5000 - 4000 = 1000, the old start.
      command->SetStartTime(*first);
      command->SetPreloadTime(*first - start);
    }
    TCustomCommand* next = At(list, i + 1);
    if (next && !next->IsDeleted())
      command->SetDuration(std::max<int64_t>(0, next->StartTime() - command->StartTime()));
    else if (!next)
      command->SetDuration(std::max<int64_t>(0, lastEnd - command->StartTime()));
  }
  // Unused commands go only after the first loop, since their starts still mark where the command
  // before them ends.
  for (int32_t i = count - 1; i >= 0; --i) {
    auto* command = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(list[size_t(i)]);
    if (command && !command->IsDeleted() && !IsUsed(*command)) command->Delete();
  }
}

void MigrateModifierImages(TCommandListmanager& store, int32_t address, int64_t lastEnd) {
  const std::vector<TCustomCommand*> list =
      Snapshot(ListOf(store, TLumaGRIDModifierLoadObjectCommand::ClassDescriptor(), address));
  const int32_t count = int32_t(list.size());
  // Walks backwards so that a row of empty images collapses step by step. With an image at 100 and
  // empty ones at 400 and 600, the last gives the middle one a duration of 200 and goes, then the
  // middle one gives the image 300 and goes.
  for (int32_t i = count - 1; i >= 0; --i) {
    auto* command = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(list[size_t(i)]);
    if (!command || command->IsDeleted()) continue;
    if (!command->ModifierImage().empty()) {
      if (i == count - 1 && command->Duration() == 0)
        command->SetDuration(std::max<int64_t>(0, lastEnd - command->StartTime()));
      continue;
    }
    if (TCustomCommand* previous = At(list, i - 1); previous && !previous->IsDeleted())
      previous->SetDuration(std::max<int64_t>(0, command->StartTime() - previous->StartTime()));
    command->Delete();
  }
}

}  // namespace

void MigrateLumaGRIDObjectTracks(TCommandListmanager& store, int64_t versionHundredths) {
  if (versionHundredths >= kFirstVersionWithoutMigration) return;
  // Taken before any command is changed, so every address measures its last command against the
  // same end.
  const int64_t lastEnd = store.GetLastCommandEnd(true);
  const int32_t highest = TLumaGRIDObjectLoadObjectCommand::ClassDescriptor().GetMaxAddress();
  // The lists are sorted once at the end, as after the reading.
  store.BeginOrEndUpdate(false);
  for (int32_t address = 0; address <= highest; ++address) {
    MigrateLoadCommands(store, address, lastEnd);
    MigrateModifierImages(store, address, lastEnd);
  }
  store.InvalidateAllCommands();
  store.BeginOrEndUpdate(true);
  store.RebuildIndexes(true, false);
}

void InitUnit_LumaGRID_LoadMigration() { SetLoadMigrationHook(MigrateLumaGRIDObjectTracks); }

void FinalizeUnit_LumaGRID_LoadMigration() { SetLoadMigrationHook(nullptr); }
