#pragma once
// What the explorer does to files in place: rename, copy, move, the trash, new folders and
// new files from the desktop's templates; the clipboard's file lists; and the two files
// of the explorer's own state (the report's columns and the location history).
#include <filesystem>
#include <string>
#include <vector>

class QMimeData;

namespace explorer_files {

// False for a name that is empty, "." or "..", holds a "/", or is taken in the folder.
bool RenameItem(const std::filesystem::path& item, const std::string& newName, std::filesystem::path* renamed = nullptr);
// name when it is free in folder, else "stem (2).ext", "stem (3).ext" ...
std::filesystem::path FreeNameIn(const std::filesystem::path& folder, const std::string& name);
// Copies (folders with their contents, links as links) or moves items into folder; what
// was made, in the items' order. An item moved onto itself or into itself is left alone; a
// copy into its own folder gets a free name. What failed leaves nothing at the target and is
// told in failures, one line an item.
std::vector<std::filesystem::path> PasteItems(const std::vector<std::filesystem::path>& items,
                                              const std::filesystem::path& folder, bool move,
                                              std::vector<std::string>* failures = nullptr);
// Into the desktop's trash (the home trash, or the .Trash-<uid> of the item's medium), in
// a bounded number of steps; a name too long for the trash's info file is shortened there.
// False when the item is missing or cannot be trashed (why says why); it then stays.
bool MoveToTrash(const std::filesystem::path& item, std::string* why = nullptr);
// Removes item for good (a folder with its contents); false with why when anything stays.
bool DeleteForGood(const std::filesystem::path& item, std::string* why = nullptr);
// "New folder" (or a free variant) in folder; empty on failure.
std::filesystem::path NewFolderIn(const std::filesystem::path& folder);
// The desktop's templates folder ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/Templates).
std::filesystem::path TemplatesFolder();
// Its files, sorted by name.
std::vector<std::filesystem::path> TemplateFiles();
// A copy of templateFile in folder under a free name; empty on failure.
std::filesystem::path NewFileFromTemplate(const std::filesystem::path& templateFile, const std::filesystem::path& folder);

// A file list for the clipboard or a drag: the files' URLs, and whether a paste moves them.
QMimeData* FileListMimeData(const std::vector<std::filesystem::path>& items, bool cut);
// The local files of data; cut tells whether they were cut. False when it holds none.
bool ReadFileListMimeData(const QMimeData* data, std::vector<std::filesystem::path>& items, bool& cut);

// The report's columns: shown, width in pixels, position from the left.
struct TExplorerColumn {
  bool Visible = true;
  int Width = 100;
  int Position = 0;
  bool operator==(const TExplorerColumn&) const = default;
};
bool SaveColumnsFile(const std::filesystem::path& file, const std::vector<TExplorerColumn>& columns);
// Keeps columns as they are for what the file does not hold; false without a file.
bool LoadColumnsFile(const std::filesystem::path& file, std::vector<TExplorerColumn>& columns);
// The locations, oldest first, and the current one's index.
bool SaveHistoryFile(const std::filesystem::path& file, const std::vector<std::string>& locations, int current);
bool LoadHistoryFile(const std::filesystem::path& file, std::vector<std::string>& locations, int& current, int maxLevels);

}  // namespace explorer_files
