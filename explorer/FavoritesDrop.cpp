/*
 * Decides what a drag onto a favourite would do and carries out the drop. FavoriteDragOverEffect
 * turns target, item and modifier keys into an effect, which DropOnFavorite takes as given. Both
 * tell real folders from links, and ask IsProgramLink whether a link can receive files. Links are
 * made by CreateShortcutInFolder, copies and moves by PasteItems.
 */
#include "explorer/FavoritesDrop.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <system_error>

#include "explorer/ExplorerFileCommands.h"
#include "explorer/Explorer_Favorites.h"
#include "foundation/Globale_Routines.h"

namespace fs = std::filesystem;

namespace {
bool IsLink(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(p, ec);
}
bool IsRealFolder(const fs::path& p) {
  std::error_code ec;
  // is_directory follows links, so the link test is needed to keep a link to a folder from
  // counting as a real one.
  return !IsLink(p) && fs::is_directory(p, ec);
}
bool StartsWithPath(const fs::path& item, const fs::path& root) {
  const std::string a = item.lexically_normal().string(), b = root.lexically_normal().string();
  // An empty root would be a prefix of every path; it is ruled out so that nothing counts as lying
  // inside it.
  return !b.empty() && a.compare(0, b.size(), b) == 0;
}
}  // namespace

bool IsProgramLink(const fs::path& target) {
  if (!IsLink(target)) return false;
  std::error_code ec;
  const fs::path linked = fs::read_symlink(target, ec);
  if (ec) return true;
  const fs::path resolved = linked.is_absolute() ? linked : target.parent_path() / linked;
  // Tested before the file's status, so such a target counts even when it is missing or has no
  // execute permission.
  if (LowerCase(resolved.extension().string()).find(".exe") != std::string::npos) return true;
  const fs::file_status status = fs::status(resolved, ec);
  if (ec || !fs::exists(status)) return true;  // not readable: handed the files all the same
  // Folders usually carry execute bits as well, so only a regular file may qualify by its
  // permissions.
  return fs::is_regular_file(status) &&
         (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

TFavoriteDropEffect FavoriteDragOverEffect(const fs::path& target, const fs::path& item, const fs::path& root,
                                           Qt::KeyboardModifiers modifiers) {
  if (IsRealFolder(target)) {
    // Tested before the item's place, so a dragged link is moved or copied itself instead of
    // getting a link to it, inside the favourites or out.
    if (IsLink(item)) return modifiers & Qt::ControlModifier ? TFavoriteDropEffect::Copy : TFavoriteDropEffect::Move;
    // From outside the root a real file or folder is linked whatever keys are held; the modifiers
    // below matter only within it.
    if (!StartsWithPath(item, root)) return TFavoriteDropEffect::Link;
    if (modifiers & Qt::AltModifier) return TFavoriteDropEffect::Link;
    if (modifiers & Qt::ShiftModifier) return TFavoriteDropEffect::Move;
    return TFavoriteDropEffect::Copy;
  }
  if (IsLink(target)) return IsProgramLink(target) ? TFavoriteDropEffect::Copy : TFavoriteDropEffect::None;
  return TFavoriteDropEffect::None;
}

fs::path DropOnFavorite(const fs::path& target, const std::vector<fs::path>& items, TFavoriteDropEffect effect) {
  if (items.empty() || effect == TFavoriteDropEffect::None) return {};
  if (IsLink(target)) {
    if (!IsProgramLink(target)) return {};
    QStringList arguments;
    for (const fs::path& item : items) arguments << QString::fromStdString(item.string());
    // The program runs detached and nothing waits for it. The effect plays no part here beyond not
    // being None.
    QProcess::startDetached(QString::fromStdString(target.string()), arguments);
    return {};
  }
  const fs::path folder = IsRealFolder(target) ? target : target.parent_path();
  if (effect == TFavoriteDropEffect::Link) {
    fs::path first;
    // A failed item does not stop the rest. The name answered follows CreateShortcutInFolder's
    // naming, including its handling of a trailing "/".
    for (const fs::path& item : items)
      if (CreateShortcutInFolder(item, folder) && first.empty()) {
        const fs::path source = item.filename().empty() ? item.parent_path() : item;
        first = folder / source.filename();
      }
    return first;
  }
  const auto made = explorer_files::PasteItems(items, folder, effect == TFavoriteDropEffect::Move);
  return made.empty() ? fs::path() : made.front();
}
