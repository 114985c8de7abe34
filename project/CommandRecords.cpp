#include "project/CommandRecords.h"

#include <climits>
#include <cmath>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList_Manager.h"

namespace {

// Fixed part of the base binary record around the comment and the group IDs.
constexpr int64_t kRecordHead = 4 + 4 + 4;   // address, list index, comment length
constexpr int64_t kRecordTimes = 4 * 8 + 4;  // four times, group count
constexpr int64_t kFrameHead = 4 + 4;        // type, GUID

}  // namespace

void RequireStreamBytes(TKELFileStream& stream, int64_t count, const char* what) {
  const int64_t left = int64_t(stream.GetSize()) - stream.GetPosition();
  if (count < 0 || left < count)
    throw ECommandRecordError(std::string("Command record cut short (") + what + ") at offset " +
                              std::to_string(stream.GetPosition()));
}

std::string ReadRecordString(TKELFileStream& stream, const char* what) {
  RequireStreamBytes(stream, 4, what);
  const int32_t length = stream.ReadInteger();
  if (length < 0) throw ECommandRecordError(std::string(what) + ": negative length");
  RequireStreamBytes(stream, length, what);
  stream.SetPosition(stream.GetPosition() - 4);
  return stream.ReadString();
}

int32_t ReadRecordInt(TKELFileStream& stream, const char* what) {
  RequireStreamBytes(stream, 4, what);
  return stream.ReadInteger();
}

uint8_t ReadRecordByte(TKELFileStream& stream, const char* what) {
  RequireStreamBytes(stream, 1, what);
  return stream.ReadByte();
}

// ---------------------------------------------------------------------------------------
// Section record

void TCustomCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  sectionFile.WriteInt64(section, "Type", GetCommandTypeID());
  sectionFile.WriteInt64(section, "CommandGUID", commandGUID_);
  // A line break would end the value and let the rest of the comment pass for keys.
  if (SavesCommentKey() && !comment_.empty()) sectionFile.WriteString(section, "Comment", EncodeLineBreaks(comment_));
  sectionFile.WriteInt64(section, "Address", address_);
  sectionFile.WriteInt64(section, "StartTime", StartTime());
  sectionFile.WriteInt64(section, "Duration", Duration());
  for (size_t i = 0; i < groupIDs_.size(); ++i)
    sectionFile.WriteInt64(section, "GroupID_" + std::to_string(i), groupIDs_[i]);
}

void TCustomCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCommandStoreAccess access(store_, true);
  if (store_ && !access) return;
  const int64_t guid = sectionFile.ReadInt64(section, "CommandGUID", commandGUID_);
  SetCommandGUID(guid < INT32_MIN || guid > INT32_MAX ? commandGUID_ : int32_t(guid));
  comment_ = DecodeLineBreaks(sectionFile.ReadString(section, "Comment", ""));
  SetAddressWrapped(sectionFile.ReadInt64(section, "Address", 0));
  const int64_t start = sectionFile.ReadInt64(section, "StartTime", 0);
  const int64_t duration = sectionFile.ReadInt64(section, "Duration", 0);
  // Files of 4.53 and older count samples at the mixer's rate.
  if (std::llround(double(sectionFile.Version) * 100) <= 453) {
    ICommandStoreHost fallback;
    ICommandStoreHost& host = store_ ? store_->Host() : fallback;
    SetStartTime(host.SamplesToRefTime(start));
    SetDuration(host.SamplesToRefTime(duration));
    SetRecalcNeeded(true);
  } else {
    SetStartTime(start);
    SetDuration(duration);
  }
  groupIDs_.clear();
  for (int32_t i = 0;; ++i) {
    const int64_t id = sectionFile.ReadInt64(section, "GroupID_" + std::to_string(i), -1);
    if (id < 0 || id > INT32_MAX) break;
    groupIDs_.push_back(int32_t(id));
  }
  if (store_) store_->groupsChanged_.store(true);
}

TCustomCommand* LoadCommandFromSection(TCommandListmanager* store, TSectionItemDatei& sectionFile,
                                       const std::string& section) {
  const int64_t type = sectionFile.ReadInt64(section, "Type", -1);
  if (type < INT32_MIN || type > INT32_MAX) return nullptr;
  const TCommandClassDescriptor* commandClass = FindCommandClassByTypeID(int32_t(type), nullptr);
  if (!commandClass || !commandClass->CanCreate()) return nullptr;
  const int64_t address = sectionFile.ReadInt64(section, "Address", 0);
  if (address < commandClass->GetMinAddress() || address > commandClass->GetMaxAddress()) return nullptr;
  TCommandStoreAccess access(store, true);
  if (store && !access) return nullptr;
  TCustomCommand* command = commandClass->Create(store);
  if (!command) return nullptr;
  try {
    command->LoadFromSection(sectionFile, section);
  } catch (const std::exception& e) {
    LogCommandListManager("Command section [" + section + "] could not be read: " + e.what());
    delete command;  // nothing half-read stays in the store
    return nullptr;
  }
  return command;
}

bool IsUnknownCommandType(int64_t type) {
  if (type < INT32_MIN || type > INT32_MAX) return true;
  const TCommandClassDescriptor* commandClass = FindCommandClassByTypeID(int32_t(type), nullptr);
  return !commandClass || !commandClass->CanCreate();
}

std::string ListUnknownCommandTypes(const TUnknownCommandTypes& types, const std::string& fate,
                                    const std::function<void(const std::string&)>& log) {
  std::string list;
  for (const auto& [type, number] : types) {
    log("Commands of unknown type " + std::to_string(type) + ": " + std::to_string(number) + ", " + fate);
    list += (list.empty() ? "" : ", ") + std::to_string(type);
  }
  return list;
}

// ---------------------------------------------------------------------------------------
// Binary record

void TCustomCommand::WriteBinary(TKELFileStream& stream) {
  stream.WriteInteger(address_);
  stream.WriteInteger(listIndex_);
  stream.WriteString(GetComment());
  stream.WriteInt64(RequestedStart());
  stream.WriteInt64(StartTime());
  stream.WriteInt64(RequestedDuration());
  stream.WriteInt64(Duration());
  stream.WriteInteger(int32_t(groupIDs_.size()));
  for (const int32_t id : groupIDs_) stream.WriteInteger(id);
  stream.WriteByte(IsSelected() ? 1 : 0);
}

void TCustomCommand::ReadBinary(TKELFileStream& stream) {
  TCommandStoreAccess access(store_, true);
  if (store_ && !access) throw ECommandRecordError("The command store could not be entered");
  RequireStreamBytes(stream, kRecordHead, "address");
  const int32_t address = stream.ReadInteger();
  // An address outside the class's range would index past the devices of the class.
  if (address < GetMinAddress() || address > GetMaxAddress())
    throw ECommandRecordError("Command address " + std::to_string(address) + " outside " +
                              std::to_string(GetMinAddress()) + " .. " + std::to_string(GetMaxAddress()) +
                              " of " + Descriptor().ClassName());
  const int32_t listIndex = stream.ReadInteger();
  const int32_t commentLength = stream.ReadInteger();
  RequireStreamBytes(stream, std::max(0, commentLength) + kRecordTimes, "comment");
  stream.SetPosition(stream.GetPosition() - 4);
  std::string comment = stream.ReadString();
  const int64_t requestedStart = stream.ReadInt64();
  const int64_t startTime = stream.ReadInt64();
  const int64_t requestedDuration = stream.ReadInt64();
  const int64_t duration = stream.ReadInt64();
  const int32_t groupCount = stream.ReadInteger();
  if (groupCount < 0) throw ECommandRecordError("Negative group count in a command record");
  RequireStreamBytes(stream, int64_t(groupCount) * 4 + 1, "group IDs");
  std::vector<int32_t> groups(size_t(groupCount), 0);
  for (int32_t& id : groups) id = stream.ReadInteger();
  const bool selected = stream.ReadByte() != 0;

  // Values taken over by a placed command: it must not stay where readers look for the
  // old ones until the rebuild places it again.
  if (commandList_ && address != address_) commandList_->Remove(this);
  address_ = address;
  listIndex_ = listIndex;
  comment_ = std::move(comment);
  SetTimesAsRead(requestedStart, startTime, requestedDuration, duration);
  groupIDs_ = std::move(groups);
  selected_.store(selected);
  if (store_) {
    store_->selectionChanged_.store(true);
    store_->groupsChanged_.store(true);
    store_->MarkListsChanged();
  }
  SetRecalcNeeded(true);
}

void WriteCommandBinary(TCustomCommand* command, TKELFileStream& stream) {
  if (!command) {
    stream.WriteByte(1);
    return;
  }
  // A command never placed on a track has no address its class accepts; its record would
  // refuse the whole stream on reading, so it goes as a missing command.
  const bool placed = command->Address() >= command->GetMinAddress() && command->Address() <= command->GetMaxAddress();
  if (!placed && !command->IsDeleted())
    LogCommandListManager("Command of " + command->Descriptor().ClassName() + " without a track address not written");
  stream.WriteByte(command->IsDeleted() || !placed ? 1 : 0);
  if (command->IsDeleted() || !placed) return;
  stream.WriteInteger(command->GetCommandTypeID());
  stream.WriteInteger(command->CommandGUID());
  command->WriteBinary(stream);
}

namespace {

// The frame head: false for a deleted frame; else the class and the GUID.
bool ReadFrameHead(TKELFileStream& stream, const TCommandClassDescriptor*& commandClass, int32_t& guid) {
  RequireStreamBytes(stream, 1, "frame");
  if (stream.ReadByte() != 0) return false;
  RequireStreamBytes(stream, kFrameHead, "frame");
  const int32_t type = stream.ReadInteger();
  commandClass = FindCommandClassByTypeID(type, nullptr);
  if (!commandClass || !commandClass->CanCreate()) throw EUnknownCommandType(type);
  guid = stream.ReadInteger();
  return true;
}

}  // namespace

TCustomCommand* ReadCommandBinary(TCommandListmanager* store, TKELFileStream& stream, bool reuseByGUID) {
  const TCommandClassDescriptor* commandClass = nullptr;
  int32_t guid = 0;
  if (!ReadFrameHead(stream, commandClass, guid)) return nullptr;
  TCommandStoreAccess access(store, true);
  if (store && !access) throw ECommandRecordError("The command store could not be entered");
  TCustomCommand* command = reuseByGUID && store ? store->FindByGUID(guid) : nullptr;
  // A record of another class would be read as the wrong fields.
  if (command && &command->Descriptor() != commandClass) command = nullptr;
  const bool created = command == nullptr;
  if (created) command = commandClass->Create(store);
  if (!command) throw ECommandRecordError("No command of class " + commandClass->ClassName() + " could be made");
  try {
    stream.ClearReadPastEnd();
    command->SetCommandGUID(guid);
    command->ReadBinary(stream);
    if (stream.ReadPastEnd())
      throw ECommandRecordError("Command record of " + commandClass->ClassName() + " cut short at offset " +
                                std::to_string(stream.GetPosition()));
  } catch (...) {
    if (created) delete command;
    throw;
  }
  return command;
}

// ---------------------------------------------------------------------------------------
// TCommandFrameBatch

TCommandFrameBatch::~TCommandFrameBatch() = default;

void TCommandFrameBatch::Read(TKELFileStream& stream, int32_t count) {
  frames_.clear();
  stream.ClearReadPastEnd();
  try {
    for (int32_t i = 0; i < count; ++i) {
      TFrame frame;
      const TCommandClassDescriptor* commandClass = nullptr;
      if (ReadFrameHead(stream, commandClass, frame.GUID)) {
        frame.RecordOffset = stream.GetPosition();
        frame.Command.reset(commandClass->Create(nullptr));
        if (!frame.Command)
          throw ECommandRecordError("No command of class " + commandClass->ClassName() + " could be made");
        frame.Command->ReadBinary(stream);
        // Whatever a class checks itself, a record that ran past the end is cut short.
        if (stream.ReadPastEnd())
          throw ECommandRecordError("Command record of " + commandClass->ClassName() + " cut short at offset " +
                                    std::to_string(stream.GetPosition()));
      }
      frames_.push_back(std::move(frame));
    }
  } catch (...) {
    frames_.clear();
    throw;
  }
}

const TCustomCommand* TCommandFrameBatch::Frame(int32_t index) const {
  return index >= 0 && index < Count() ? frames_[size_t(index)].Command.get() : nullptr;
}

std::vector<TCustomCommand*> TCommandFrameBatch::Apply(TCommandListmanager& store, TKELFileStream& stream,
                                                       bool reuseByGUID) {
  std::vector<TCustomCommand*> result;
  TCommandStoreAccess access(&store, true);
  if (!access) throw ECommandRecordError("The command store could not be entered");
  const int32_t position = stream.GetPosition();
  for (TFrame& frame : frames_) {
    if (!frame.Command) {
      result.push_back(nullptr);
      continue;
    }
    TCustomCommand* existing = reuseByGUID ? store.FindByGUID(frame.GUID) : nullptr;
    if (existing && &existing->Descriptor() == &frame.Command->Descriptor()) {
      // Read already once without error: the same bytes read the same way again.
      stream.SetPosition(frame.RecordOffset);
      try {
        existing->SetCommandGUID(frame.GUID);
        existing->ReadBinary(stream);
      } catch (const std::exception& e) {
        LogCommandListManager(std::string("Command record could not be read again: ") + e.what());
      }
      result.push_back(existing);
      continue;
    }
    TCustomCommand* command = frame.Command.release();
    command->store_ = &store;
    if (!command->AttachToStore()) {
      delete command;
      result.push_back(nullptr);
      continue;
    }
    command->SetCommandGUID(frame.GUID);
    store.selectionChanged_.store(true);
    store.groupsChanged_.store(true);
    command->SetRecalcNeeded(true);
    result.push_back(command);
  }
  frames_.clear();
  stream.SetPosition(position);
  store.MarkListsChanged();
  store.RebuildIndexes(true, true);
  return result;
}
