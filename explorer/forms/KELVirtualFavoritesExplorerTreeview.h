#pragma once
// The explorer's favourites tree: the favourites folder's items, each holding its path
// (Qt::UserRole). Files dropped onto a favourite are copied, moved or linked into it, or
// handed to the program a link starts.
#include <QTreeWidget>

#include <filesystem>
#include <functional>

#include "explorer/FavoritesDrop.h"

class TKELVirtualFavoritesExplorerTreeview : public QTreeWidget {
 public:
  explicit TKELVirtualFavoritesExplorerTreeview(QWidget* parent = nullptr);

  std::filesystem::path Root;
  // After a drop that made an item in the favourites: re-read the tree, select and name it.
  std::function<void(const std::filesystem::path&)> OnDropped;
  // The effect of a drag of items over the item at pos, with the keys held now.
  TFavoriteDropEffect EffectAt(const QPoint& pos, const std::vector<std::filesystem::path>& items) const;
  // The drop of items at pos.
  bool DropAt(const QPoint& pos, const std::vector<std::filesystem::path>& items);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::filesystem::path PathAt(const QPoint& pos) const;
  bool inDragOver_ = false;
};
