#pragma once
// Lists the files of a folder, optionally of its whole tree (breadth-first), with the
// wildcard and attribute rules of the original file search: case-insensitive "*" and "?",
// "*.*" matches every name, a pattern ending in "." matches names without an extension.
// Attributes here: directory; hidden = the name begins with "."; archive = regular file;
// system and volume id never occur. Symbolic links to folders are listed but not entered.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

enum TAttrOption : uint8_t { ffReadOnly, ffHidden, ffSystem, ffVolumeID, ffDirectory, ffArchive };

class TAttrOptions {
 public:
  constexpr TAttrOptions() = default;
  constexpr TAttrOptions(std::initializer_list<TAttrOption> options) {
    for (TAttrOption o : options) Include(o);
  }
  constexpr bool Contains(TAttrOption o) const { return (bits_ & Bit(o)) != 0; }
  constexpr void Include(TAttrOption o) { bits_ = static_cast<uint8_t>(bits_ | Bit(o)); }
  constexpr void Exclude(TAttrOption o) { bits_ = static_cast<uint8_t>(bits_ & ~Bit(o)); }
  // The file-system attribute mask: read-only 1, hidden 2, system 4, volume id 8,
  // directory 16, archive 32.
  constexpr uint32_t Mask() const { return bits_; }
  constexpr bool operator==(const TAttrOptions&) const = default;

 private:
  static constexpr uint8_t Bit(TAttrOption o) { return static_cast<uint8_t>(1u << o); }
  uint8_t bits_ = 0;
};

// Case-insensitive match of a file name (no folder) against a wildcard pattern.
bool MatchesFileMask(const std::string& name, const std::string& pattern);

class TFindFile {
 public:
  using TNotifyEvent = std::function<void(TFindFile& sender)>;
  using TNewPathEvent = std::function<void(TFindFile& sender, const std::string& newPath, bool& abort)>;

  std::string Directory;
  std::string Filter = "*.*";
  TAttrOptions Attributes{ffReadOnly, ffHidden, ffSystem, ffArchive};
  bool Recurse = false;
  std::vector<std::string> Files;  // full names after Execute

  TNotifyEvent BeforeExecute;
  TNotifyEvent AfterExecute;
  TNewPathEvent OnNewPath;

  // Runs the search; Files, the counts and the size sum are set anew.
  void Execute();

  int64_t FileCount() const { return fileCount_; }
  int64_t FolderCount() const { return folderCount_; }
  int64_t SizeSum() const { return sizeSum_; }  // bytes of the files found

 private:
  // False when OnNewPath asked to stop.
  bool SearchFolder(const std::string& folder);
  void SearchTree();

  uint32_t mask_ = 0;
  int64_t fileCount_ = 0;
  int64_t folderCount_ = 0;
  int64_t sizeSum_ = 0;
};

// The platform's folder test and recursive folder creation.
bool DirectoryExistsWrapper(const std::string& folder);
bool ForceDirectoriesWrapper(const std::string& folder);
