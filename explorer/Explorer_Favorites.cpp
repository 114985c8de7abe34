/*
 * Builds a tree of symbolic links under the user's data folder. SetUpFavorites first makes the
 * folders and links the standard ones, then gathers the project, macro and image files of the
 * given content folders in a set. It strikes out those that a link already points to, deletes
 * links with missing targets on the way, and links what is left. InstalledContentFolders finds
 * content folders from the registry and the program's own paths. CollectFiles does the walking in
 * both passes, and new links end up in CreateShortcutInFolder.
 */
#include "explorer/Explorer_Favorites.h"

#include "platform/Registry.h"

#include <QStandardPaths>

#include <set>
#include <system_error>
#include <vector>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFavoritesDepth = 5;

fs::path StandardFolder(QStandardPaths::StandardLocation location) {
  return fs::path(QStandardPaths::writableLocation(location).toStdString());
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The link's target as an absolute path; empty when it cannot be read.
fs::path LinkTarget(const fs::path& link) {
  // A relative target counts from the folder the link lies in, not from the working directory. The
  // result is not normalised, so callers comparing it must do that first.
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec) return {};
  return target.is_absolute() ? target : link.parent_path() / target;
}

}  // namespace

fs::path FavoritesPath() { return StandardFolder(QStandardPaths::GenericDataLocation) / "MOX" / "Favorites"; }
fs::path FavoritesProjectsPath() { return FavoritesPath() / "Projects"; }

bool CreateShortcutInFolder(const fs::path& item, const fs::path& targetFolder) {
  std::error_code ec;
  const fs::path folder = IsFolder(targetFolder) ? targetFolder : targetFolder.parent_path();
  // "/a/b/" has an empty file name, so its parent "/a/b" gives the link the name "b". The root
  // still has no name after this step and is refused, as is an item that does not exist.
  const fs::path source = item.filename().empty() ? item.parent_path() : item;
  if (source.filename().empty() || !fs::exists(source, ec)) return false;
  const fs::path link = folder / source.filename();
  // Creating a link fails where the name is taken, so an old link goes first. Only links are
  // removed: a real file or folder of that name stays, and the call then answers false.
  if (fs::is_symlink(link, ec)) fs::remove(link, ec);
  fs::create_symlink(source, link, ec);
  return !ec;
}

void CollectFiles(const fs::path& folder, int depth, const std::function<void(const fs::path&)>& test) {
  std::error_code ec;
  // A folder that cannot be opened yields nothing, and an error while advancing ends this folder's
  // walk without an exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    test(it->path());
    // Depth 0 still tests the folder's direct entries, and 5 reaches five levels below them. Links
    // to folders are tested but not entered, so a link pointing back up cannot make the walk
    // circle.
    if (depth > 0 && !it->is_symlink(ec) && it->is_directory(ec)) CollectFiles(it->path(), depth - 1, test);
  }
}

// With the marker "MOX Macros", a file in "/opt/MOX Macros/Fades/Slow" is linked in
// baseFolder/Fades/Slow. Without the marker, or with nothing after it, the link goes straight into
// baseFolder.
bool AddShortcutKeepingSubfolder(const fs::path& fileName, const fs::path& baseFolder, const std::string& marker) {
  const std::string folder = fileName.parent_path().string();
  const size_t at = folder.find(marker);
  if (at == std::string::npos) return CreateShortcutInFolder(fileName, baseFolder);
  std::string part = folder.substr(at + marker.size());
  // The leading "/" must go: joining a path with an absolute one drops the left side, so the link
  // would land outside baseFolder.
  if (!part.empty() && part.front() == '/') part.erase(0, 1);
  if (part.empty()) return CreateShortcutInFolder(fileName, baseFolder);
  std::error_code ec;
  fs::create_directories(baseFolder / part, ec);
  return CreateShortcutInFolder(fileName, baseFolder / part);
}

std::set<fs::path> InstalledContentFolders() {
  std::set<fs::path> folders;
  // Installed content packages register their folder under the machine's uninstall key.
  const std::string uninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const platform::TRegistryKey packages(platform::THive::LocalMachine, uninstall, false, true);
  if (packages.IsOpen())
    for (const std::string& name : packages.GetKeyNames()) {
      if (name.find("MOX ") == std::string::npos || name.find("MOX Dokumentation") != std::string::npos ||
          name.find("MOX Documentation") != std::string::npos)
        continue;
      const platform::TRegistryKey package(platform::THive::LocalMachine, uninstall + "\\" + name, false, true);
      const std::optional<std::string> path = package.IsOpen() ? package.ReadString("Inno Setup: App Path") : std::nullopt;
      // A package without a path, or whose folder is gone, is passed over. Normalising lets the
      // set merge different spellings such as "/a/./b" and "/a/b".
      if (path && !path->empty() && IsFolder(*path)) folders.insert(fs::path(*path).lexically_normal());
    }
  // Added whether or not the registry key could be opened.
  for (const fs::path& p : {ProjectsPath, InstalledMacrosPath, InstalledImagesPath})
    if (!p.empty() && IsFolder(p)) folders.insert(p.lexically_normal());
  return folders;
}

void SetUpFavorites(const std::set<fs::path>& contentFolders) {
  std::error_code ec;
  const fs::path root = FavoritesPath();
  const fs::path projects = root / "Projects", macros = root / "Macros", images = root / "Images";
  const fs::path installedImages = images / "MOX Images";
  // These must exist before linking: CreateShortcutInFolder puts the link into the parent when its
  // target folder is missing.
  for (const fs::path& f : {projects, macros, images, root / "Sounds", root / "Tools", installedImages})
    fs::create_directories(f, ec);
  // The standard folders, linked anew each time.
  CreateShortcutInFolder(ProjectsPath, projects);
  // The results are ignored on purpose of independence: a standard folder that is missing gets no
  // link and does not hold up the others.
  CreateShortcutInFolder(MacrosPath, macros);
  CreateShortcutInFolder(ScreenshotsPath, root);
  CreateShortcutInFolder(ExportPath, root);
  CreateShortcutInFolder(StandardFolder(QStandardPaths::PicturesLocation), images);
  CreateShortcutInFolder(StandardFolder(QStandardPaths::DocumentsLocation), root);
  // Without content folders both the search and the removal of dead links below are skipped.
  if (contentFolders.empty()) return;

  std::set<fs::path> found;
  for (const fs::path& folder : contentFolders) {
    if (!IsFolder(folder)) continue;
    // Images count only in folders with this text in their path; projects and macros count in each
    // content folder.
    const bool withImages = folder.string().find("MOX Images") != std::string::npos;
    CollectFiles(folder, kFavoritesDepth, [&](const fs::path& p) {
      if (fs::is_symlink(p, ec) || IsFolder(p)) return;
      const std::string name = p.string();
      if (IsProjectFile(name, false) || IsMacroFile(name, false) || (withImages && IsImageFile(name)))
        found.insert(p.lexically_normal());
    });
  }
  // Linked already: not again. A link whose target went: deleted.
  for (const fs::path& folder : {projects, macros, installedImages})
    CollectFiles(folder, kFavoritesDepth, [&](const fs::path& p) {
      if (!fs::is_symlink(p, ec)) return;
      const fs::path target = LinkTarget(p);
      if (target.empty()) return;
      // Both sides are normalised, so a relative link still matches the absolute path collected
      // above. What stays in found has no link in these three folders yet.
      found.erase(target.lexically_normal());
      if (!fs::exists(target, ec)) fs::remove(p, ec);
    });
  for (const fs::path& file : found) {
    const std::string name = file.string();
    if (IsProjectFile(name, true))
      CreateShortcutInFolder(file, projects);
    else if (IsMacroFile(name, true))
      AddShortcutKeepingSubfolder(file, macros, "MOX Macros");
    else
      AddShortcutKeepingSubfolder(file, installedImages, "MOX Images");
  }
}
