#pragma once
// Dropping files onto the favourites tree: what a drag over a favourite does, and the drop
// itself. A folder takes copies, moves or links; a link to a program starts it with the
// dropped files.
#include <filesystem>
#include <string>
#include <vector>

#include <Qt>

enum class TFavoriteDropEffect { None, Copy, Move, Link };

// The effect of dragging item over target; root is the favourites folder.
TFavoriteDropEffect FavoriteDragOverEffect(const std::filesystem::path& target, const std::filesystem::path& item,
                                           const std::filesystem::path& root, Qt::KeyboardModifiers modifiers);
// Whether target is a link that starts a program: its target's extension holds ".exe", it
// is an executable file, or the link cannot be read.
bool IsProgramLink(const std::filesystem::path& target);
// Carries the drop out; answers the first item made in the favourites (for selecting and
// naming it), or empty. A program link is started with the items as its arguments, no shell.
std::filesystem::path DropOnFavorite(const std::filesystem::path& target, const std::vector<std::filesystem::path>& items,
                                     TFavoriteDropEffect effect);
