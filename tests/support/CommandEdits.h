#pragma once
// Commands placed and selected as the editors place and select them.
#include <cstdint>
#include <initializer_list>

#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"

// A command of class T at the address from start for duration, placed in its list. The
// caller holds the store's access when other threads may be inside.
template <class T>
T* PlaceCommand(TCommandListmanager* store, int32_t address, int64_t start, int64_t duration) {
  T* command = NewCommand<T>(store);
  command->SetAddress(address);
  command->SetStartTime(start);
  command->SetDuration(duration);
  command->GetCommandList();
  return command;
}

// Exactly these commands selected, added one by one as a click with the selection key adds.
inline void SelectOnly(TCommandListmanager& store, std::initializer_list<TCustomCommand*> commands) {
  store.DeselectAll();
  TCommandStoreAccess access(&store, true);
  store.SetAddToSelection(true);
  for (TCustomCommand* c : commands) store.SelectCommand(c);
  store.SetAddToSelection(false);
}

// The commands of these GUIDs, exactly.
inline void SelectOnly(TCommandListmanager& store, std::initializer_list<int32_t> guids) {
  store.DeselectAll();
  TCommandStoreAccess access(&store, true);
  store.SetAddToSelection(true);
  for (const int32_t g : guids) store.SelectCommand(store.FindByGUID(g));
  store.SetAddToSelection(false);
}

// fn for every command of the store not marked deleted, in the store's order (its indexes
// rebuilt first).
template <class F>
void ForEachLiveCommand(TCommandListmanager& store, F fn) {
  store.RebuildIndexes(false, true);
  TCommandIterator iterator;
  for (int32_t i = 0;; ++i) {
    TCustomCommand* c = store.GetCommand(i, iterator);
    if (!c) break;
    if (!c->IsDeleted()) fn(c);
  }
}
