/*
 * Lists a folder or a whole folder tree in an order that does not depend on the file system, and
 * filters the entries by wildcard and attribute mask. Execute resets the results and hands
 * Directory to SearchFolder, or to SearchTree, which calls SearchFolder for one folder after
 * another. Both read entries through ReadFolder. Results gather in Files and the counters, which
 * SearchFolder only adds to.
 */
#include "foundation/FindFile.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>

#include "foundation/Globale_FileRoutines.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t faSysFile = 4;
constexpr uint32_t faVolumeID = 8;

QList<uint> Folded(const std::string& text) {
  return QString::fromStdString(text).toCaseFolded().toUcs4();
}

// Both arguments must already be folded. Only the latest "*" is remembered; on a mismatch it takes
// one more character and matching resumes behind it. With "*ab" on "abab" the pattern is used up
// at n = 2, so the star grows to "a", fails on "b", grows to "ab" and then matches the rest.
bool MatchWildcard(const QList<uint>& name, const QList<uint>& pattern) {
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct TEntry {
  std::string Name;
  fs::path Path;
  QList<uint> SortKey;
};

// The folder's entries without "." and "..", in a stable case-insensitive name order
// (readdir order would make the results differ from machine to machine).
std::vector<TEntry> ReadFolder(const std::string& folder) {
  std::vector<TEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return entries;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.empty() || name == "." || name == "..") continue;
    entries.push_back({name, it->path(), Folded(name)});
  }
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    if (a.SortKey != b.SortKey) return a.SortKey < b.SortKey;
    // Names that differ only in case fold alike; byte order then puts "A" before "a".
    return a.Name < b.Name;
  });
  return entries;
}

// A real sub-folder to descend into: not a link, so a link loop cannot trap the search.
bool IsRealSubFolder(const TEntry& entry) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(entry.Path, ec));
}

// An empty name would become "/", the root; Execute keeps an empty Directory from getting here.
std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

bool MatchesFileMask(const std::string& name, const std::string& pattern) {
  if (pattern.empty()) return false;
  if (pattern == "*" || pattern == "*.*") return true;
  const QList<uint> foldedName = Folded(name);
  if (MatchWildcard(foldedName, Folded(pattern))) return true;
  // "name." asks for a name without an extension.
  if (pattern.back() == '.' && name.find('.') == std::string::npos) {
    // "read*." finds "README" through the stem "read*"; a pattern of dots alone leaves an empty
    // stem and matches nothing here.
    std::string stem = pattern;
    while (!stem.empty() && stem.back() == '.') stem.pop_back();
    return !stem.empty() && MatchWildcard(foldedName, Folded(stem));
  }
  return false;
}

void TFindFile::Execute() {
  mask_ = Attributes.Mask();
  Files.clear();
  fileCount_ = 0;
  folderCount_ = 0;
  sizeSum_ = 0;
  if (BeforeExecute) BeforeExecute(*this);
  if (!Directory.empty()) {
    if (Recurse)
      SearchTree();
    else
      SearchFolder(Directory);
  }
  if (AfterExecute) AfterExecute(*this);
}

bool TFindFile::SearchFolder(const std::string& folderName) {
  const std::string folder = WithSeparator(folderName);
  bool abort = false;
  if (OnNewPath) OnNewPath(*this, folder, abort);
  if (abort) return false;

  // An entry with the hidden, system, volume or directory attribute is listed only when
  // the mask asks for that attribute; plain files always are.
  const uint32_t excluded = ~mask_ & (faHidden | faSysFile | faVolumeID | faDirectory);
  for (const TEntry& entry : ReadFolder(folder)) {
    if (!MatchesFileMask(entry.Name, Filter)) continue;
    std::error_code ec;
    // This follows links, so a link to a folder counts as a folder. A broken link gets neither
    // type and is counted as a file without a size.
    const fs::file_status status = fs::status(entry.Path, ec);
    uint32_t attributes = 0;
    if (fs::is_directory(status)) attributes |= faDirectory;
    if (entry.Name[0] == '.') attributes |= faHidden;
    if (fs::is_regular_file(status)) attributes |= faArchive;
    // The default Attributes give the mask 1 + 2 + 4 + 32 = 39, so excluded is 8 + 16: folders are
    // dropped, dot names stay.
    if ((attributes & excluded) != 0) continue;

    Files.push_back(folder + entry.Name);
    if ((attributes & faDirectory) != 0) {
      ++folderCount_;
    } else {
      ++fileCount_;
      if (fs::is_regular_file(status)) {
        const uintmax_t size = fs::file_size(entry.Path, ec);
        if (!ec) sizeSum_ += static_cast<int64_t>(size);
      }
    }
  }
  return true;
}

void TFindFile::SearchTree() {
  std::deque<std::string> queue{Directory};
  while (!queue.empty()) {
    const std::string folder = WithSeparator(queue.front());
    // Sub-folders are queued whatever Filter and Attributes say, so "*.wav" also reaches files in
    // folders whose own names do not match.
    for (const TEntry& entry : ReadFolder(folder))
      if (IsRealSubFolder(entry)) queue.push_back(folder + entry.Name);
    if (!SearchFolder(folder)) break;
    queue.pop_front();
  }
}

bool DirectoryExistsWrapper(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  return fs::is_directory(fs::path(folder), ec);
}

bool ForceDirectoriesWrapper(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  // create_directories reports false for a folder that already exists, so the result comes from
  // testing the folder afterwards.
  return DirectoryExistsWrapper(folder);
}
