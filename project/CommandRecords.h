#pragma once
// The two stored forms of a command and the factories that turn a record back into a
// command of the right class. A section record is one section of a section file (project
// and macro files); a binary record is a run of values in a binary stream (undo snapshots,
// the binary copy of commands). Binary records carry no length: a record that cannot be
// read stops the whole stream, and TCommandFrameBatch reads every record of a stream
// before any of them reaches the store.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "project/CustomCommand.h"

class TCommandListmanager;
class TKELFileStream;
class TSectionItemDatei;

// Throws ECommandRecordError when fewer than count bytes are left in the stream.
void RequireStreamBytes(TKELFileStream& stream, int64_t count, const char* what);
// One value of a binary record, checked against what the stream holds first.
std::string ReadRecordString(TKELFileStream& stream, const char* what);
int32_t ReadRecordInt(TKELFileStream& stream, const char* what);
uint8_t ReadRecordByte(TKELFileStream& stream, const char* what);

// A command of the section's "Type" made in store, or nullptr: an unregistered type or an
// address outside the class's range makes nothing, and a section that fails to read
// leaves nothing behind.
TCustomCommand* LoadCommandFromSection(TCommandListmanager* store, TSectionItemDatei& sectionFile,
                                       const std::string& section);

// Command types met in a file that no registered class makes, with how many of each.
using TUnknownCommandTypes = std::map<int64_t, int32_t>;
// True when a section's "Type" value names no class this program can make.
bool IsUnknownCommandType(int64_t type);
// Each type with its count through log (what befell them follows), and the types as "3, 17".
std::string ListUnknownCommandTypes(const TUnknownCommandTypes& types, const std::string& fate,
                                    const std::function<void(const std::string&)>& log);

// A command frame: the Deleted byte, then (for a live command) the type number, the
// command GUID and the binary record. nullptr, and a command whose address its class does
// not accept (never placed on a track), write a missing command (one byte).
void WriteCommandBinary(TCustomCommand* command, TKELFileStream& stream);
// One frame into store: nullptr for a deleted or missing command. With reuseByGUID the
// store's command of the read GUID and the same class takes the values. Throws
// EUnknownCommandType for an unregistered type (before creating anything) and
// ECommandRecordError for a record that cannot be read.
TCustomCommand* ReadCommandBinary(TCommandListmanager* store, TKELFileStream& stream, bool reuseByGUID);

// Frames read first and applied only when every one was read.
class TCommandFrameBatch {
 public:
  TCommandFrameBatch() = default;
  ~TCommandFrameBatch();
  TCommandFrameBatch(const TCommandFrameBatch&) = delete;
  TCommandFrameBatch& operator=(const TCommandFrameBatch&) = delete;

  // Reads count frames from the stream's position into free-standing commands. A record
  // that read past the end of the stream is refused whether or not its class noticed. On an
  // error it throws (EUnknownCommandType naming the type, ECommandRecordError) and keeps
  // nothing; the store has not been touched.
  void Read(TKELFileStream& stream, int32_t count);
  int32_t Count() const { return int32_t(frames_.size()); }
  // The read command of frame index (nullptr for a deleted frame), still free-standing.
  const TCustomCommand* Frame(int32_t index) const;

  // Hands every read command to store under its exclusive access: with reuseByGUID, a
  // command of the store with the frame's GUID and class takes the frame's values (its
  // record is read again from stream); every other one joins the store. The store's
  // indexes are rebuilt before the access ends. Returns the store's commands in frame
  // order (nullptr for deleted frames). The batch is empty afterwards.
  std::vector<TCustomCommand*> Apply(TCommandListmanager& store, TKELFileStream& stream, bool reuseByGUID);

 private:
  struct TFrame {
    std::unique_ptr<TCustomCommand> Command;  // nullptr: a deleted frame
    int32_t GUID = 0;
    int32_t RecordOffset = 0;  // where the binary record starts
  };
  std::vector<TFrame> frames_;
};
