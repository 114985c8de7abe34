#pragma once
// The binary command snapshot (what an undo step stores) and the macro file (a section file
// holding a set of commands, also the command clipboard). Both work on a project through
// ICommandSnapshotProject, so the project document and the tests can supply one.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

class TCommandListmanager;
class TKELFileStream;
class TSectionItemDatei;
class TBaseCustomSpurControl;
class TTrackClassDescriptor;

inline constexpr const char* CommandSnapshotTag = "[MOX Meridon2 binary saved commands file 1.1]";
inline constexpr int32_t SnapshotAllCommands = 0;
inline constexpr int32_t SnapshotCommandSet = 1;
inline constexpr int32_t SnapshotCommandIdentities = 2;

// What the snapshot and macro code needs of its project.
class ICommandSnapshotProject {
 public:
  virtual ~ICommandSnapshotProject() = default;
  virtual TCommandListmanager& CommandStore() = 0;
  virtual int64_t GetLength() = 0;
  virtual void SetLength(int64_t length) = 0;
  // Grows the length to the end of the last command; shrink allows it to get shorter.
  virtual void ExtendLengthToCommands(bool /*shrink*/) {}
  virtual int64_t GetLastSaveDateTime() = 0;
  virtual void SetModified(bool modified) = 0;
  virtual void SetReading(bool /*reading*/) {}
  // The engine's project and macro loading flags.
  virtual bool IsProjectLoading() { return false; }
  virtual bool IsMacroLoading() { return false; }
  virtual void SetMacroLoading(bool /*loading*/) {}
  // A screenshot beside a saved macro.
  virtual void SaveThumbnail(const std::filesystem::path& /*fileName*/) {}
  // Errors a user must see (the self-closing message box).
  virtual void ShowError(const std::string& /*text*/, const std::string& /*caption*/) {}
  // A macro dropped with the mouse keeps MacroLoading until the timeline clears it.
  virtual bool IsLeftMouseButtonDown() { return false; }
};

// Writes the snapshot at the stream's position. Kind 1 without selected, focused or
// highlighted command is written as kind 0; a kind above 2 is written with no entries.
void WriteCommandsBinary(ICommandSnapshotProject& project, TKELFileStream& stream, bool markModified, int32_t kind);

// Reads a snapshot from the stream's position into the project. Every entry is read and
// checked before the store changes, so a wrong tag, a truncated or a corrupt snapshot
// leaves the commands as they were; such a snapshot gives False.
bool ReadCommandsBinary(ICommandSnapshotProject& project, TKELFileStream& stream, bool full,
                        const std::string& caption);

// ---- Track-class statistics of a macro ----
struct TAddressUsage {
  int32_t NumCmds = 0;
  int32_t AddressMin = 0;
  int32_t AddressMax = 0;
  void Add(int32_t address);
};
// Per registered track class, by class.
using TMacroTrackStatistics = std::map<const TTrackClassDescriptor*, TAddressUsage>;

// The display name of a track class: its commands' track type name, else its class name.
std::string GetTrackTypeName(const TTrackClassDescriptor& trackClass);
void WriteMacroTrackStatistics(TCommandListmanager& store, TSectionItemDatei& file, const std::string& section);
TMacroTrackStatistics ReadMacroTrackStatistics(TSectionItemDatei& file, const std::string& section);
// False (with the first failing class's line in errorText) when a class's addresses do not
// fit its track class, or when no track class is registered.
bool CheckMacroTrackStatistics(const TMacroTrackStatistics& statistics, std::string& errorText);

// Saves the selected commands as a macro file, their group IDs relative to the smallest
// positive one. The file is written beside the target and replaces it only when complete;
// False when nothing could be saved (no selection, busy project, a failed write or replace).
bool SaveMacro(ICommandSnapshotProject& project, const std::filesystem::path& fileName);

// Inserts the macro's commands, selected, at insertTime (and at insertAddress on control's
// track class), their groups above every group of the project.
bool LoadMacro(ICommandSnapshotProject& project, const std::filesystem::path& fileName, int32_t insertAddress,
               int64_t insertTime, TBaseCustomSpurControl* control, bool shiftDrawOrders, bool shiftAddresses);
