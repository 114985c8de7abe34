#pragma once
// The text section file behind projects, cache indexes, presets and device settings:
// "[Section]" headers and "Key=Value" lines, read and written strictly sequentially so
// that a large file is loaded section by section. A save goes to the write file (the
// extension + "_Backup_Actual") and replaces the target only at a successful Close.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TKELStringFileStream;

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// Two 32-bit halves of a 64-bit value (file times, sizes).
struct TLowHighPair {
  uint32_t Low = 0, High = 0;
  bool operator==(const TLowHighPair&) const = default;
};

class TSectionItemDatei {
 public:
  TSectionItemDatei();
  ~TSectionItemDatei();  // closes; a pending write is dropped, the target stays as it was
  TSectionItemDatei(const TSectionItemDatei&) = delete;
  TSectionItemDatei& operator=(const TSectionItemDatei&) = delete;

  void SetFileName(const std::filesystem::path& fileName);
  const std::filesystem::path& GetFileName() const { return fileName_; }
  const std::filesystem::path& GetWriteFileName() const { return writeFileName_; }

  // 0 closed, 1 reading, 2 writing.
  uint8_t GetMode() const { return mode_; }
  void SetMode(uint8_t mode);
  bool OpenForReading();
  bool OpenForWriting();
  // Ends reading or writing; after writing, commits the write file over the target.
  // False when that commit failed (the target then keeps its old content).
  bool Close();

  bool SelectSection(const std::string& section);
  bool ReadValue(const std::string& section, const std::string& key, std::string& value);
  bool WriteValue(const std::string& section, const std::string& key, const std::string& value);

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteStringIfNotDefault(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& def);
  bool ReadBool(const std::string& section, const std::string& key, bool def);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteBoolIfNotDefault(const std::string& section, const std::string& key, bool value, bool def);
  int64_t ReadInt64(const std::string& section, const std::string& key, int64_t def);
  void WriteInt64(const std::string& section, const std::string& key, int64_t value);
  void WriteInt64IfNotDefault(const std::string& section, const std::string& key, int64_t value,
                              int64_t def);
  double ReadFloat(const std::string& section, const std::string& key, double def);
  void WriteFloat(const std::string& section, const std::string& key, double value);
  // Throws EConvertError for a stored rectangle that is malformed.
  void ReadRect(const std::string& section, const std::string& key, const TRect& def, TRect& rect);
  void WriteRect(const std::string& section, const std::string& key, const TRect& rect);
  void ReadLowHighPair(const std::string& section, const std::string& keyPrefix,
                       const TLowHighPair& def, TLowHighPair& pair);
  void WriteLowHighPair(const std::string& section, const std::string& keyPrefix, const TLowHighPair& pair);
  bool ReadBytes(const std::string& section, const std::string& key, uint8_t* buffer, int count);
  // Throws EKELException for more than 999 bytes, which the text form cannot hold.
  void WriteBytes(const std::string& section, const std::string& key, const uint8_t* buffer, int count);
  bool ReadByteArray(const std::string& section, const std::string& key, std::vector<uint8_t>& bytes);
  // A section's key lines as the file holds them (values still encoded), for a section kept
  // unread and written back unchanged; empty when there is no such section.
  std::vector<std::string> ReadSectionLines(const std::string& section);
  void WriteSectionLines(const std::string& section, const std::vector<std::string>& lines);
  void WriteByteArray(const std::string& section, const std::string& key, const std::vector<uint8_t>& bytes);

  std::function<void(TSectionItemDatei&)> OnFileNotFound;
  bool Buffered = true;
  long double Version = 4.97L;
  bool ShowProgress = false;

 private:
  // Reads the key lines from offset up to the next header into the current section's lists.
  bool LoadSectionKeys(int32_t offset);
  void ShowProgressStep(const char* message, const std::string& section, int32_t offset);
  // Clears the lists and frees the stream; returns the mode that was set.
  uint8_t EndMode();
  bool CommitWriteFile();

  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  std::filesystem::path fileName_;
  std::filesystem::path writeFileName_;
  uint8_t mode_ = 0;
};

// True when the target exists but opens for reading only, or opening it fails.
bool IsFileReadOnly(const TSectionItemDatei& sectionFile);

// Set by the owner of the missing-file dialog: called at every mode change and close of a
// section file to clear that dialog's "cancel for all" state.
extern std::function<void()> SectionFileClearMissingFileCancelAll;
// Test hook: called during a save at "written" (the write file is complete), "copied" and
// "synced" (the new content is on disk beside the target), all before the target is replaced.
extern std::function<void(const char* point)> SectionFileSaveHook;
