/*
 * Lets files be dropped onto a favourites tree and turns the drop into a copy, move or link.
 * Hovering and dropping both read the files from the mime data, turn the mouse position into a
 * path and ask FavoriteDragOverEffect, so the action shown and the action taken follow one rule.
 * DropAt then works through DropOnFavorite and passes a newly made path to OnDropped. Root stands
 * in as the target wherever no item lies under the mouse.
 */
#include "explorer/forms/KELVirtualFavoritesExplorerTreeview.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "explorer/ExplorerFileCommands.h"
#include "foundation/InputState.h"

namespace fs = std::filesystem;

namespace {
Qt::DropAction ActionOf(TFavoriteDropEffect effect) {
  switch (effect) {
    case TFavoriteDropEffect::Copy: return Qt::CopyAction;
    case TFavoriteDropEffect::Move: return Qt::MoveAction;
    case TFavoriteDropEffect::Link: return Qt::LinkAction;
    case TFavoriteDropEffect::None: break;
  }
  return Qt::IgnoreAction;
}

std::vector<fs::path> DraggedFiles(const QMimeData* data) {
  std::vector<fs::path> items;
  bool cut = false;
  explorer_files::ReadFileListMimeData(data, items, cut);
  return items;
}
}  // namespace

TKELVirtualFavoritesExplorerTreeview::TKELVirtualFavoritesExplorerTreeview(QWidget* parent) : QTreeWidget(parent) {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

fs::path TKELVirtualFavoritesExplorerTreeview::PathAt(const QPoint& pos) const {
  const QTreeWidgetItem* node = itemAt(pos);
  return node ? fs::path(node->data(0, Qt::UserRole).toString().toStdString()) : Root;
}

TFavoriteDropEffect TKELVirtualFavoritesExplorerTreeview::EffectAt(const QPoint& pos, const std::vector<fs::path>& items) const {
  if (items.empty()) return TFavoriteDropEffect::None;
  // The first item decides, as the drag's own effect does.
  return FavoriteDragOverEffect(PathAt(pos), items.front(), Root, CurrentKeyboardModifiers());
}

// The effect is worked out afresh from the keys held now. True means that a drop was attempted
// with a real effect, even if DropOnFavorite returned an empty path; OnDropped is called just for
// a non-empty one.
bool TKELVirtualFavoritesExplorerTreeview::DropAt(const QPoint& pos, const std::vector<fs::path>& items) {
  const TFavoriteDropEffect effect = EffectAt(pos, items);
  if (effect == TFavoriteDropEffect::None) return false;
  const fs::path made = DropOnFavorite(PathAt(pos), items, effect);
  if (!made.empty() && OnDropped) OnDropped(made);
  return true;
}

void TKELVirtualFavoritesExplorerTreeview::dragEnterEvent(QDragEnterEvent* event) {
  // The target is not known yet, so the presence of URLs is enough here; each move then settles
  // the effect.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TKELVirtualFavoritesExplorerTreeview::dragMoveEvent(QDragMoveEvent* event) {
  // A nested call returns at once and leaves its event as it came.
  if (inDragOver_) return;
  inDragOver_ = true;
  const TFavoriteDropEffect effect = EffectAt(event->position().toPoint(), DraggedFiles(event->mimeData()));
  if (effect == TFavoriteDropEffect::None) {
    event->ignore();
  } else {
    // The chosen action replaces the proposed one; acceptProposedAction would put the proposed one
    // back.
    event->setDropAction(ActionOf(effect));
    event->accept();
  }
  inDragOver_ = false;
}

void TKELVirtualFavoritesExplorerTreeview::dropEvent(QDropEvent* event) {
  const QPoint pos = event->position().toPoint();
  const std::vector<fs::path> items = DraggedFiles(event->mimeData());
  const TFavoriteDropEffect effect = EffectAt(pos, items);
  if (effect == TFavoriteDropEffect::None || !DropAt(pos, items)) {
    event->ignore();
    return;
  }
  event->setDropAction(ActionOf(effect));
  event->accept();
}
