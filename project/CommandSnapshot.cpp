/*
 * Writes and restores a project's commands in two forms, a binary snapshot and a macro section
 * file. WriteCommandsBinary picks the commands by kind and writes a header and a count before
 * them; ReadCommandsBinary reads all of that back before it touches the store, then deletes or
 * adds commands. SaveMacro writes the selection with track statistics and relative group IDs, and
 * LoadMacro checks those statistics, loads the commands, renumbers their groups and moves them to
 * the insert point. Both directions work on the project's one command store, so access, index
 * rebuilding and selection have to happen in the order shown.
 */
#include "project/CommandSnapshot.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_ProgramState.h"
#include "project/BaseSpurControl.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/CustomCommand.h"

namespace {

constexpr const char* MacroHeaderSection = "MOX Meridon 2 Multitrack Project";
constexpr const char* MacroGlobalsSection = "Macro_Globals";

// The additive-selection mode for a scope.
class TAddToSelectionScope {
 public:
  // The old mode is read before it is overwritten, so scopes can nest: an inner one puts back true
  // and the outer one the original value. The destructor also runs when an exception leaves the
  // block.
  explicit TAddToSelectionScope(TCommandListmanager& store) : store_(store), saved_(store.AddToSelection()) {
    store.SetAddToSelection(true);
  }
  ~TAddToSelectionScope() { store_.SetAddToSelection(saved_); }

 private:
  TCommandListmanager& store_;
  bool saved_;
};

// Every command in list order: the order does not depend on the order of creation, so a
// restored project writes the same snapshot again.
std::vector<TCustomCommand*> LiveCommands(TCommandListmanager& store) {
  std::vector<TCustomCommand*> result;
  TCommandIterator iterator;
  for (int32_t i = 0;; ++i) {
    TCustomCommand* c = store.GetCommand(i, iterator);
    if (!c) break;
    // A deleted command still has its place in the list, so it is passed over without ending the
    // loop; only a null from GetCommand marks the end.
    if (!c->IsDeleted()) result.push_back(c);
  }
  return result;
}

std::vector<TCustomCommand*> SelectedCommands(TCommandListmanager& store) { return store.SelectedCommands(); }

// Replaces the whole list. Without the clear, the new IDs would join the old ones and the command
// would belong to both sets of groups.
void SetGroupIDs(TCustomCommand& command, const std::vector<int32_t>& ids) {
  command.ClearCommandGroupIDs();
  for (const int32_t id : ids) command.AddCommandGroupID(id);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Binary snapshot

void WriteCommandsBinary(ICommandSnapshotProject& project, TKELFileStream& stream, bool markModified, int32_t kind) {
  TCommandListmanager& store = project.CommandStore();
  if (markModified) project.SetModified(true);
  // Rebuilding needs exclusive access, so it comes before the shared iteration.
  store.RebuildIndexes(false, true);
  TCommandStoreAccess access(&store, false);
  // Gathered first: settling the selection may upgrade the access.
  const std::vector<TCustomCommand*> selected = SelectedCommands(store);
  TCustomCommand* focused = store.GetFocusedCommand();
  TCustomCommand* highlighted = store.GetHighlightedCommand();
  if (kind == SnapshotCommandSet && selected.empty() && !focused && !highlighted) kind = SnapshotAllCommands;

  std::vector<TCustomCommand*> entries;
  // Takes the first list that has anything and never merges two. With 2 new and 5 selected
  // commands only the 2 new ones are written. A null focused or highlighted command becomes an
  // empty list through the lambda below, and so falls through to the next candidate.
  const auto firstNonEmpty = [&](std::initializer_list<std::vector<TCustomCommand*>> candidates) {
    for (const auto& candidate : candidates)
      if (!candidate.empty()) return candidate;
    return std::vector<TCustomCommand*>{};
  };
  const auto one = [](TCustomCommand* c) { return c ? std::vector<TCustomCommand*>{c} : std::vector<TCustomCommand*>{}; };
  if (kind == SnapshotAllCommands)
    entries = LiveCommands(store);
  else if (kind == SnapshotCommandSet || kind == SnapshotCommandIdentities)
    entries = firstNonEmpty({store.GetNewCommands(), selected, one(focused), one(highlighted)});

  // The reader depends on this exact order: tag, kind, length, save time, count, entries. A change
  // here needs the same change in ReadCommandsBinary, including its header size.
  stream.WriteIndexString(CommandSnapshotTag);
  stream.WriteInteger(kind);
  stream.WriteInt64(project.GetLength());
  stream.WriteInt64(project.GetLastSaveDateTime());
  if (kind < 0 || kind > SnapshotCommandIdentities) entries.clear();
  stream.WriteInteger(int32_t(entries.size()));
  for (TCustomCommand* command : entries) {
    // Kind 2 stores only the GUIDs, because reading it back deletes those commands and needs no
    // more than their identity.
    if (kind == SnapshotCommandIdentities)
      stream.WriteInteger(command->CommandGUID());
    else
      WriteCommandBinary(command, stream);
  }
}

bool ReadCommandsBinary(ICommandSnapshotProject& project, TKELFileStream& stream, bool full,
                        const std::string& caption) {
  TCommandListmanager& store = project.CommandStore();
  TCommandStoreAccess access(&store, true);
  // Leaves before the reading flag, the busy state and the update bracket are set, so there is
  // nothing to undo on this path.
  if (!access) return false;
  project.SetReading(true);
  // The false call opens the update bracket and the true call further down closes it. Between them
  // exceptions derived from std::exception are caught, so a refused snapshot reaches the closing
  // calls too.
  if (full) {
    SetProgramBusy(true);
    store.BeginOrEndUpdate(false);
  }
  bool ok = false;
  if (stream.ReadIndexString(CommandSnapshotTag)) {
    try {
      // The fixed header is 24 bytes: kind 4, length 8, save time 8, count 4. A shorter stream is
      // refused before a field is read.
      RequireStreamBytes(stream, 4 + 8 + 8 + 4, "snapshot header");
      const int32_t kind = stream.ReadInteger();
      const int64_t length = stream.ReadInt64();
      stream.ReadInt64();  // the last save time is not restored
      const int32_t count = stream.ReadInteger();
      if (count < 0) throw ECommandRecordError("negative snapshot entry count");
      // A kind outside 0 to 2 passes only with count 0, which is how WriteCommandsBinary writes
      // one. Such a snapshot changes no command but still clears the selection and sets the
      // length.
      if (kind != SnapshotCommandIdentities && kind != SnapshotAllCommands && kind != SnapshotCommandSet && count != 0)
        throw ECommandRecordError("unknown snapshot kind " + std::to_string(kind));
      LogCommandListManager(caption + " (reading " + std::to_string(count) + " command(s))...");
      // Everything is read before the project changes: a refused snapshot keeps the
      // commands, the selection and the modified state as they were.
      std::vector<int32_t> guids;
      TCommandFrameBatch batch;
      if (kind == SnapshotCommandIdentities) {
        // Multiplied in 64 bits, since a count of 600000000 needs 2400000000 bytes, more than an
        // int32_t holds. The check precedes the resize, so a corrupt count is refused before
        // memory is taken for it.
        RequireStreamBytes(stream, int64_t(count) * 4, "snapshot identities");
        guids.resize(static_cast<size_t>(count));
        for (int32_t& guid : guids) guid = stream.ReadInteger();
      } else if (kind == SnapshotAllCommands || kind == SnapshotCommandSet) {
        batch.Read(stream, count);
      }
      project.SetModified(true);
      TAddToSelectionScope additive(store);
      store.DeselectAll();
      if (kind == SnapshotCommandIdentities) {
        // Comes before the lookups by GUID, which need current indexes. A GUID the store no longer
        // has is passed over, so the other commands are still deleted.
        store.RebuildIndexes(false, true);
        for (const int32_t guid : guids)
          if (TCustomCommand* command = store.FindByGUID(guid)) command->Delete();
      } else if (kind == SnapshotAllCommands || kind == SnapshotCommandSet) {
        // Kind 0 replaces the whole content of the store, so the present commands go first. Kind 1
        // leaves them in place and hands the batch a true flag instead.
        if (kind == SnapshotAllCommands) store.DeleteAllCommands(true);
        store.RebuildIndexes(false, true);
        batch.Apply(store, stream, kind == SnapshotCommandSet);
      }
      project.SetLength(length);
      LogCommandListManager(caption + " (reading " + std::to_string(count) + " command(s) OK)");
      store.MarkListsChanged();
      ok = true;
    } catch (const std::exception& e) {
      LogCommandListManager(caption + " (snapshot not read, commands unchanged: " + e.what() + ")");
    }
  } else {
    LogCommandListManager(caption + " (not a command snapshot)");
  }
  if (full) {
    store.BeginOrEndUpdate(true);
    SetProgramBusy(false);
  }
  // Reached on success and failure alike, and still under the exclusive access taken at the top.
  store.RebuildIndexes(false, true);
  project.SetReading(false);
  return ok;
}

// ---------------------------------------------------------------------------------------
// Track-class statistics

void TAddressUsage::Add(int32_t address) {
  // The first address sets both ends. Starting from the zeros of the struct would hold the minimum
  // at 0: addresses 5, 3 and 8 give minimum 3, maximum 8 and count 3.
  if (NumCmds == 0) {
    AddressMin = AddressMax = address;
  } else {
    AddressMin = std::min(AddressMin, address);
    AddressMax = std::max(AddressMax, address);
  }
  ++NumCmds;
}

std::string GetTrackTypeName(const TTrackClassDescriptor& trackClass) {
  // Several command classes can share a track class; the first one in the table gives the name.
  for (const TCommandClassDescriptor* commandClass : CommandClassTable())
    if (commandClass->GetSpurControlClass() == &trackClass) return commandClass->GetTrackTypeName();
  return trackClass.ClassName();
}

void WriteMacroTrackStatistics(TCommandListmanager& store, TSectionItemDatei& file, const std::string& section) {
  TMacroTrackStatistics statistics;
  for (TCustomCommand* command : SelectedCommands(store)) {
    const TTrackClassDescriptor* trackClass = command->GetSpurControlClass();
    // Commands without a track class, or with one outside the CustomSpurControlClass family, are
    // left out of the statistics, though SaveMacro still writes them.
    if (trackClass && trackClass->InheritsFrom(&CustomSpurControlClass())) statistics[trackClass].Add(command->Address());
  }
  // Every registered class gets its four keys, with zeros when no selected command uses it. The
  // key names are built from the class name and must match those in ReadMacroTrackStatistics.
  for (const TTrackClassDescriptor* trackClass : TrackClassTable()) {
    const TAddressUsage usage = statistics.count(trackClass) ? statistics[trackClass] : TAddressUsage{};
    const std::string& name = trackClass->ClassName();
    file.WriteString(section, name + "_Descr", GetTrackTypeName(*trackClass));
    file.WriteInt64(section, name + "_NumCmds", usage.NumCmds);
    file.WriteInt64(section, name + "_AddressMin", usage.AddressMin);
    file.WriteInt64(section, name + "_AddressMax", usage.AddressMax);
  }
}

TMacroTrackStatistics ReadMacroTrackStatistics(TSectionItemDatei& file, const std::string& section) {
  const auto readInt = [&](const std::string& key) {
    // A missing key reads as 0. Clamping keeps an oversized number oversized: 4294967297 becomes
    // 2147483647 and fails the address check, where a plain cast would turn it into an acceptable
    // 1.
    return int32_t(std::clamp<int64_t>(file.ReadInt64(section, key, 0), INT32_MIN, INT32_MAX));
  };
  TMacroTrackStatistics statistics;
  for (const TTrackClassDescriptor* trackClass : TrackClassTable()) {
    const std::string& name = trackClass->ClassName();
    // The braces fill TAddressUsage in the order its fields are declared, so reordering that
    // struct would swap these values without a compile error.
    statistics[trackClass] = {readInt(name + "_NumCmds"), readInt(name + "_AddressMin"), readInt(name + "_AddressMax")};
  }
  return statistics;
}

bool CheckMacroTrackStatistics(const TMacroTrackStatistics& statistics, std::string& errorText) {
  const std::vector<const TTrackClassDescriptor*> classes = TrackClassTable();
  if (classes.empty()) return false;
  for (const TTrackClassDescriptor* trackClass : classes) {
    const auto it = statistics.find(trackClass);
    // A class without commands passes whatever addresses are stored for it, so the zeros of an
    // unused class never refuse a macro.
    if (it == statistics.end() || it->second.NumCmds <= 0) continue;
    const TAddressUsage& usage = it->second;
    const int32_t allowed = trackClass->GetMaxTrackAddress();
    // Both ends have to fit. With a permitted range of 1 to 32, usage 1 to 32 passes, while usage
    // 3 to 40 fails and reports 40 used, 32 allowed. A permitted maximum of 0 means the project
    // takes no such track at all and gets the other text.
    if (usage.AddressMax <= allowed && usage.AddressMin >= trackClass->GetMinTrackAddress()) continue;
    if (allowed != 0)
      errorText += GetTrackTypeName(*trackClass) + " track addresses used: " + std::to_string(usage.AddressMax) +
                   ", Max allowed: " + std::to_string(allowed) + "\r\n";
    else
      errorText += GetTrackTypeName(*trackClass) + " tracks not allowed!\r\n";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Macro file

bool SaveMacro(ICommandSnapshotProject& project, const std::filesystem::path& fileName) {
  if (project.IsProjectLoading() || project.IsMacroLoading()) return false;
  TCommandListmanager& store = project.CommandStore();
  TCursorScope cursor;
  bool ok = false;
  {
    // Exclusive: the group IDs are made relative in place while each command is written.
    TCommandStoreAccess access(&store, true);
    if (!access) return false;
    const std::vector<TCustomCommand*> selected = SelectedCommands(store);
    // Decided before the file is opened, so an empty selection leaves an existing macro of that
    // name alone.
    if (selected.empty()) return false;
    int32_t minID = 0, maxID = 0;
    const bool anyGroup = store.GetGroupIDRange(minID, maxID, true);

    TSectionItemDatei file;
    file.SetFileName(fileName);
    file.ShowProgress = selected.size() > 100;
    if (!file.OpenForWriting()) return false;
    file.WriteString(MacroHeaderSection, "Version", "4.97");
    file.WriteString(MacroHeaderSection, "Filetype", "Macro");
    WriteMacroTrackStatistics(store, file, MacroGlobalsSection);
    file.WriteInt64(MacroGlobalsSection, "CommandCount", int64_t(selected.size()));
    // Sections run from CmdNr_0 to CommandCount - 1, the same range LoadMacro walks.
    for (size_t n = 0; n < selected.size(); ++n) {
      TCustomCommand& command = *selected[n];
      const std::string section = "CmdNr_" + std::to_string(n);
      file.WriteInt64(section, "Type", command.GetCommandTypeID());
      // This copy of the original IDs is what the command gets back after writing, so saving
      // leaves the project's groups unchanged.
      const std::vector<int32_t> ids = command.GroupIDs();
      if (anyGroup && !ids.empty()) {
        std::vector<int32_t> relative = ids;
        // With a smallest ID of 5, the groups 5 and 7 are written as 0 and 2. IDs of 0 or below
        // are left as they are.
        for (int32_t& id : relative)
          if (id > 0) id -= minID;
        SetGroupIDs(command, relative);
      }
      try {
        command.SaveToSection(file, section);
      } catch (...) {
        // The command must not keep its relative IDs when writing fails, or it would land in other
        // groups of the open project.
        if (anyGroup && !ids.empty()) SetGroupIDs(command, ids);
        throw;
      }
      if (anyGroup && !ids.empty()) SetGroupIDs(command, ids);
    }
    ok = file.Close();
  }
  // Runs after the block, when the store access has gone out of scope, and only for a file that
  // was closed successfully.
  if (ok) project.SaveThumbnail(fileName);
  return ok;
}

bool LoadMacro(ICommandSnapshotProject& project, const std::filesystem::path& fileName, int32_t insertAddress,
               int64_t insertTime, TBaseCustomSpurControl* control, bool /*shiftDrawOrders*/, bool shiftAddresses) {
  if (project.IsProjectLoading() || project.IsMacroLoading()) return false;
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return false;
  TCommandListmanager& store = project.CommandStore();
  TCursorScope cursor;
  // From here on each return first sets the flag again from the mouse button state; a new early
  // exit has to do the same.
  project.SetMacroLoading(true);

  int32_t minID = 0, maxID = 0;
  // Taken before anything is loaded, so the range covers the project's own groups only. Without
  // groups the maximum is 0 and the macro's IDs start at 1.
  if (!store.GetGroupIDRange(minID, maxID, false)) maxID = 0;
  // The selection has to be empty here: the shift at the end moves every selected command, which
  // must be just the loaded ones.
  store.DeselectAll();
  TAddToSelectionScope additive(store);

  TSectionItemDatei file;
  file.SetFileName(fileName);
  bool result = false;
  if (!file.OpenForReading()) {
    project.SetMacroLoading(project.IsLeftMouseButtonDown());
    return false;
  }
  {
    const std::string version = file.ReadString(MacroHeaderSection, "Version", "0");
    try {
      size_t used = 0;
      file.Version = std::stold(version, &used);
      // The whole text has to be a number. "4.97" uses 4 of 4 characters and is kept, "4.97b" uses
      // 4 of 5 and counts as version 0, as does text that does not start with a number.
      if (used != version.size()) file.Version = 0;
    } catch (...) {
      file.Version = 0;
    }
  }
  std::string errorText;
  // Checked before the update bracket opens and before any command is created, so a refused macro
  // adds nothing.
  if (!CheckMacroTrackStatistics(ReadMacroTrackStatistics(file, MacroGlobalsSection), errorText)) {
    project.ShowError(errorText, "Macro not loadable...");
    project.SetMacroLoading(project.IsLeftMouseButtonDown());
    return false;
  }

  store.BeginOrEndUpdate(false);
  bool tooLarge = false;
  TUnknownCommandTypes unknownTypes;
  std::vector<TCustomCommand*> loaded;
  {
    TCommandStoreAccess access(&store, true);
    SetProgramBusy(true);
    const int64_t count = file.ReadInt64(MacroGlobalsSection, "CommandCount", 0);
    for (int64_t n = 0; n < count; ++n) {
      const std::string section = "CmdNr_" + std::to_string(n);
      const int64_t type = file.ReadInt64(section, "Type", -1);
      // A section without a type reads as -1 and is passed over, like a type beyond the int32_t
      // range, which the cast below could not carry.
      if (type < 0 || type > INT32_MAX) continue;
      if (IsUnknownCommandType(type)) {
        ++unknownTypes[type];
        continue;
      }
      const TCommandClassDescriptor* commandClass =
          FindCommandClassByTypeID(int32_t(type), &TCustomCommand::ClassDescriptor());
      // The default is one above the maximum, so a missing address counts as too large: with a
      // maximum of 32 it reads as 33, and the command is not loaded.
      const int64_t address = file.ReadInt64(section, "Address", int64_t(commandClass->GetMaxAddress()) + 1);
      if (address > commandClass->GetMaxAddress()) {
        tooLarge = true;
        continue;
      }
      project.SetReading(true);
      TCustomCommand* command = LoadCommandFromSection(&store, file, section);
      project.SetReading(false);
      if (!command) continue;
      std::vector<int32_t> ids = command->GroupIDs();
      // Lifts the relative IDs above the project's own. With a highest group of 9, the saved 0 and
      // 2 become 10 and 12, so groups stay together and never mix with existing ones.
      for (int32_t& id : ids) id += maxID + 1;
      SetGroupIDs(*command, ids);
      loaded.push_back(command);
    }
    // Selected only when all are in: selecting looks at the groups, and a group whose other
    // members are not read yet would pass for a group of one and be dissolved.
    for (TCustomCommand* command : loaded) store.SelectCommand(command);
    store.MarkListsChanged();
  }

  if (!unknownTypes.empty()) {
    int32_t number = 0;
    for (const auto& [type, n] : unknownTypes) number += n;
    const std::string list = ListUnknownCommandTypes(unknownTypes, "not inserted", LogCommandListManager);
    project.ShowError(std::to_string(number) + " commands of a type this program does not know (" + list +
                          ") are not inserted from the macro.",
                      "Unknown commands");
  }
  if (tooLarge) {
    project.ShowError("The macro contains commands with too large addresses, which could not be loaded.",
                      "Macro load error");
  } else if (!loaded.empty() && control) {
    TCommandStoreAccess access(&store, true);
    store.RebuildIndexes(true, true);
    int64_t earliest = 0;
    int32_t lowest = 0;
    // The search focuses the command the insert point refers to.
    const bool found = store.FindFirstCommandForControl(earliest, lowest, *control, true);
    TCustomCommand* focused = store.GetFocusedCommand();
    if (found && focused) {
      if (TBaseCustomMehrSpurControl* timeline = store.GetMultiTrackControl()) timeline->SetCurrentTrack(control);
      // One delta serves all commands, which keeps their spacing. With the earliest start at 1000
      // and an insert time of 5000, a command at 1500 moves to 5500.
      const int64_t timeDelta = insertTime - earliest;
      // Addresses move only on request and only when the focused command belongs to the control's
      // track class; in other cases the time shift alone applies.
      const bool moveAddress = shiftAddresses && focused->GetSpurControlClass() == &control->TrackClass();
      const int32_t addressDelta = insertAddress - lowest;
      for (TCustomCommand* command : SelectedCommands(store)) {
        if (timeDelta != 0) command->SetStartTime(command->StartTime() + timeDelta);
        if (moveAddress && addressDelta != 0) command->SetAddress(command->Address() + addressDelta);
      }
      result = true;
    }
  }
  // Closes the bracket opened before loading. The project length is extended after the shift, so
  // it covers the commands at their final times.
  store.BeginOrEndUpdate(true);
  project.ExtendLengthToCommands(false);
  SetProgramBusy(false);
  file.Close();
  project.SetMacroLoading(project.IsLeftMouseButtonDown());
  return result;
}
