#pragma once
// The explorer's favourites folder: sub-folders of links to the program's folders and to
// the projects, macros and images installed on the machine, kept up to date at each start
// of the explorer; links whose targets went are deleted. Links are symbolic links named
// after what they link to.
#include <filesystem>
#include <functional>
#include <set>
#include <string>

// The user's data folder + "MOX/Favorites/".
std::filesystem::path FavoritesPath();
std::filesystem::path FavoritesProjectsPath();

// A link to item in targetFolder (in its folder when it is no folder), named after the
// item; an existing one of that name is replaced. False when it could not be written.
bool CreateShortcutInFolder(const std::filesystem::path& item, const std::filesystem::path& targetFolder);
// Each item of folder goes to test; depth levels of sub-folders are searched as well.
void CollectFiles(const std::filesystem::path& folder, int depth,
                  const std::function<void(const std::filesystem::path&)>& test);
// A link in baseFolder, or in the sub-folder of it that the file's folder has after marker.
bool AddShortcutKeepingSubfolder(const std::filesystem::path& fileName, const std::filesystem::path& baseFolder,
                                 const std::string& marker);
// Makes the favourites folders, links the standard folders and the installed content in
// the given content folders (those that exist), and deletes links whose targets went.
void SetUpFavorites(const std::set<std::filesystem::path>& contentFolders);
// The content folders of this machine: the projects and the installed macros and images.
std::set<std::filesystem::path> InstalledContentFolders();
