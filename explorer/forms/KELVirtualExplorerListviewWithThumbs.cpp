/*
 * Shows the contents of one folder as icons, lists, thumbnails or a report, and carries out
 * opening, renaming, sorting, copying and trashing. Rebuild reads the folder into nodes_; the
 * model holds no items itself and answers both views straight from those nodes. Drawing a
 * thumbnail cell asks the worker thread for the picture, and a repaint is later posted back by
 * node address. The node list is changed under nodesLock_, the thumbnail records under the
 * thread's queue lock. PollFolderChanges only raises a flag for a changed structure;
 * HandleContentChanged does the rebuild.
 */
#include "explorer/forms/KELVirtualExplorerListviewWithThumbs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"

// The lowest byte is red, then green, then blue; the top byte is ignored. 0x00FF8000 gives red 0,
// green 128, blue 255.
QColor ColorFromTColor(uint32_t color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

namespace {

void LogExplorer(const std::string& text) { WriteLogLine(text, true, "MOX Explorer"); }

std::string ItemTypeText(const QFileInfo& info) {
  if (info.isDir()) return "File folder";
  // MatchExtension goes by the file name alone, so listing a large folder does not open every file
  // to look at its content.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  return mime.comment().toStdString();
}

std::string PermissionsText(QFile::Permissions p) {
  std::string t = "---------";
  // The order of the bits must match the text positions: owner, group, others, each as read,
  // write, execute. With i % 3 picking the letter, mode 0644 becomes "rw-r--r--".
  const QFile::Permission bits[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner, QFile::ReadGroup, QFile::WriteGroup,
                                    QFile::ExeGroup, QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
  for (size_t i = 0; i < 9; ++i)
    if (p & bits[i]) t[i] = "rwx"[i % 3];
  return t;
}

// Folders first, then by type, then by name: the list is sorted by file type.
bool ItemBefore(const TExplorerItem& a, const TExplorerItem& b) {
  if (a.IsFolder != b.IsFolder) return a.IsFolder;
  // Both comparisons ignore case, so "b.BMP" comes before "a.jpg". Names that differ only in case
  // count as equal, and the stable sort then leaves them in the order they were read.
  const std::string ea = LowerCase(ExtractFileExtOrURL(a.Name)), eb = LowerCase(ExtractFileExtOrURL(b.Name));
  if (ea != eb) return ea < eb;
  return LowerCase(a.Name) < LowerCase(b.Name);
}

// Takes over size and painting in the thumbnail style only; the other styles fall through to Qt's
// own delegate.
class TThumbCellDelegate : public QStyledItemDelegate {
 public:
  TThumbCellDelegate(TKELVirtualExplorerListviewWithThumbs& list, QObject* parent)
      : QStyledItemDelegate(parent), list_(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (list_.ViewStyle() != vsKELListViewwithThumbs_Thumbnails) return QStyledItemDelegate::sizeHint(option, index);
    return list_.CellSize();
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (list_.ViewStyle() != vsKELListViewwithThumbs_Thumbnails) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // Every cell is drawn off-screen first, then copied.
    QImage cell(list_.CellSize(), QImage::Format_RGB32);
    // The focus frame needs both the keyboard focus in the list and this row as the current one,
    // so a list without focus shows no frame.
    const bool focusedList = list_.ListControl()->hasFocus();
    list_.DrawListItem(cell, index.row(), option.state & QStyle::State_Selected,
                       focusedList && list_.FocusedIndex() == index.row());
    painter->drawImage(option.rect.topLeft(), cell);
  }

 private:
  TKELVirtualExplorerListviewWithThumbs& list_;
};

}  // namespace

// ---- The model ----

TExplorerFolderModel::TExplorerFolderModel(TKELVirtualExplorerListviewWithThumbs& list)
    : QAbstractTableModel(&list), list_(list) {}

// The table is flat: a valid parent has no children. The count is read live from the list, so a
// change to the nodes must run between the model's reset or layout signals, or the views would
// work with stale rows.
int TExplorerFolderModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.ItemCount();
}
int TExplorerFolderModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

QVariant TExplorerFolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Indexed by the column number, so the order here has to follow the column constants used in
  // data().
  static const char* const kNames[] = {"Name", "Size", "Type", "Date Modified", "Date Created", "Date Accessed",
                                       "Permissions", "Owner"};
  return section >= 0 && section < colCount ? QVariant(kNames[section]) : QVariant();
}

QVariant TExplorerFolderModel::data(const QModelIndex& index, int role) const {
  // A view may still ask for a row that has gone; the range check answers with an empty value
  // instead of reading past the nodes.
  if (!index.isValid() || index.row() >= list_.ItemCount()) return {};
  const TExplorerItem& item = list_.Item(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case colName: return QString::fromStdString(item.Name);
      case colSize: return item.IsFolder ? QString() : QString::fromStdString(TCachedFileAccessManager::FormatByteSize(item.Size));
      case colType: {
        // Once the cache holds an entry for the file, its description goes in front of the type,
        // as in "description (type)". RepaintNode refreshes this column for that reason.
        if (TCachedFileInfosWithThumb* entry = list_.EntryOfItem(index.row()))
          return QString::fromStdString(entry->GetDescription() + " (" + item.TypeText + ")");
        return QString::fromStdString(item.TypeText);
      }
      case colModified: return item.Modified.toString("dd.MM.yyyy hh:mm:ss");
      case colCreated: return item.Created.isValid() ? item.Created.toString("dd.MM.yyyy hh:mm:ss") : QString();
      case colAccessed: return item.Accessed.toString("dd.MM.yyyy hh:mm:ss");
      case colPermissions: return QString::fromStdString(item.Permissions);
      case colOwner: return QString::fromStdString(item.Owner);
    }
    return {};
  }
  if (role == Qt::EditRole && index.column() == colName) return QString::fromStdString(item.Name);
  // Only the Icon style uses the large icon; the comparison yields small = true for the others.
  if (role == Qt::DecorationRole && index.column() == colName)
    return QPixmap::fromImage(list_.ItemIcon(item, list_.ViewStyle() != vsKELListViewwithThumbs_Icon));
  // A row is coloured only in the report, only for files, and only if the extension is in the
  // list. A single colour wins for all of them; otherwise the extension's own colour is used, and
  // kNoExtensionColor leaves the row with its normal background.
  if (role == Qt::BackgroundRole && list_.ViewStyle() == vsKELListViewwithThumbs_Report && !item.IsFolder) {
    const std::string ext = ExtractFileExtOrURL(item.Name);
    if (ext.empty() || !list_.extensions_.Contains(ext)) return {};
    if (list_.thumbsHighlight_ == thSingleColor) return list_.thumbsHighlightColor_;
    const uint32_t color = list_.extensions_.GetColor(ext);
    if (list_.thumbsHighlight_ == thMultipleColors && color != kNoExtensionColor) return ColorFromTColor(color);
  }
  return {};
}

Qt::ItemFlags TExplorerFolderModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  if (index.isValid() && index.column() == colName) f |= Qt::ItemIsEditable;
  return f;
}

// Returning true only means that the rename was queued. RenameItem checks the row range again when
// it runs and logs a failure; an unchanged name is turned away here, so that it causes no re-read
// of the folder.
bool TExplorerFolderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != colName) return false;
  const std::string name = value.toString().toStdString();
  if (name == list_.Item(index.row()).Name) return false;
  // Renamed after the editor closed: the re-read resets the model.
  const int row = index.row();
  QMetaObject::invokeMethod(&list_, [this, row, name] { list_.RenameItem(row, name); }, Qt::QueuedConnection);
  return true;
}

void TExplorerFolderModel::sort(int column, Qt::SortOrder order) { list_.SortBy(column, order); }

QStringList TExplorerFolderModel::mimeTypes() const { return {"text/uri-list"}; }

// Drags carry the item's own path, not the target, so dragging a link hands over the link. The
// caller owns the returned object.
QMimeData* TExplorerFolderModel::mimeData(const QModelIndexList& indexes) const {
  QList<QUrl> urls;
  std::vector<int> rows;
  // There is one index for each selected cell, so a fully selected report row arrives once per
  // column. Keeping each row once prevents the same file from being listed several times.
  for (const QModelIndex& index : indexes)
    if (index.isValid() && std::find(rows.begin(), rows.end(), index.row()) == rows.end()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  for (int row : rows) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(list_.Item(row).Path)));
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

// The node list may be replaced only inside the change callback. The views drop their indexes and
// the selection with the reset, so callers that want to keep the focus remember it by path
// beforehand.
void TExplorerFolderModel::Reset(const std::function<void()>& change) {
  beginResetModel();
  change();
  endResetModel();
}

// ---- The list ----

TKELVirtualExplorerListviewWithThumbs::TKELVirtualExplorerListviewWithThumbs(QWidget* parent,
                                                                             TCachedFileInfosWithThumbsManager* cache,
                                                                             bool startThread)
    : QWidget(parent), cache_(cache) {
  // The list also works without a cache; each later use of cache_ in this class therefore tests it
  // for null first.
  if (cache_) {
    cache_->Lock();
    extensions_ = cache_->ExtensionsList();
    cache_->Unlock();
  }
  model_ = new TExplorerFolderModel(*this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  listControl_ = new QListView(this);
  listControl_->setObjectName("ListControl");
  listControl_->setModel(model_);
  listControl_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listControl_->setItemDelegate(new TThumbCellDelegate(*this, listControl_));
  listControl_->setResizeMode(QListView::Adjust);
  listControl_->setMovement(QListView::Static);
  report_ = new QTreeView(this);
  report_->setObjectName("ReportControl");
  report_->setRootIsDecorated(false);
  report_->setModel(model_);
  // This has to follow setModel, because setModel gives the view a new selection model and would
  // undo the sharing. It also needs both views on the same model.
  report_->setSelectionModel(listControl_->selectionModel());  // one selection for both
  report_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  report_->setAllColumnsShowFocus(true);
  // Sorted by type until a header is clicked; a second click turns the order.
  QHeaderView* header = report_->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSectionsMovable(true);
  // A click on the sorted column flips ascending to descending; any other click starts ascending.
  // Clicking Size three times gives ascending, descending, ascending.
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    SortBy(column, column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  // The column menu: every column but the name may be hidden.
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& at) {
    QMenu menu(this);
    for (int i = 0; i < TExplorerFolderModel::colCount; ++i) {
      QAction* a = menu.addAction(model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
      a->setCheckable(true);
      a->setChecked(!header->isSectionHidden(i));
      // The name column's entry is shown ticked but cannot be switched off, matching SetColumns,
      // which refuses to hide it as well.
      a->setEnabled(i != TExplorerFolderModel::colName);
      connect(a, &QAction::toggled, header, [header, i](bool on) { header->setSectionHidden(i, !on); });
    }
    menu.exec(header->mapToGlobal(at));
  });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(listControl_), static_cast<QAbstractItemView*>(report_)}) {
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);  // F2
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { OpenItem(index.row()); });
  }
  layout->addWidget(listControl_);
  layout->addWidget(report_);
  IThumbNodeList& nodes = *this;
  // Rebuild calls the thread without testing for null, so it must exist before the first BrowseTo.
  // It sees this object only through the IThumbNodeList interface.
  thread_ = std::make_unique<TKELThumbThread>(nodes, cache_, startThread);
  ApplyViewStyle();
}

TKELVirtualExplorerListviewWithThumbs::~TKELVirtualExplorerListviewWithThumbs() {
  // The thread ends before the nodes it looks at.
  thread_.reset();
}

// A path that is not a folder returns false and leaves the current folder and its items as they
// were. The stored path is absolute and cleaned, so "/a/b/../c/" is kept as "/a/c".
bool TKELVirtualExplorerListviewWithThumbs::BrowseTo(const std::string& folder) {
  const QFileInfo info(QString::fromStdString(folder));
  if (!info.isDir()) return false;
  folder_ = QDir::cleanPath(info.absoluteFilePath()).toStdString();
  Rebuild();
  return true;
}

void TKELVirtualExplorerListviewWithThumbs::Rebuild() {
  // The queue is emptied first, because requests such as those from RefreshThumbnails carry the
  // address of a record inside a node, and those nodes are about to be freed.
  thread_->Clear();
  // The new nodes are built and sorted aside, without nodesLock_, so slow disk access does not
  // hold up the thread in NodeAt.
  std::vector<std::unique_ptr<TNode>> fresh;
  if (!folder_.empty()) {
    const QDir dir(QString::fromStdString(folder_));
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      auto node = std::make_unique<TNode>();
      TExplorerItem& item = node->Item;
      item.Path = info.absoluteFilePath().toStdString();
      item.Name = info.fileName().toStdString();
      item.IsLink = info.isSymLink();
      // For a link, the size, dates, rights and type come from the target, while Path and Name
      // stay those of the link. Renaming and trashing thus act on the link, thumbnails are made
      // from the target, and a link to a folder sorts among the folders.
      const QFileInfo target(item.IsLink ? info.symLinkTarget() : info.absoluteFilePath());
      item.TargetPath = target.absoluteFilePath().toStdString();
      item.IsFolder = target.isDir();
      item.Size = item.IsFolder ? 0 : target.size();
      item.Modified = target.lastModified();
      item.Created = target.birthTime();
      item.Accessed = target.lastRead();
      item.Permissions = PermissionsText(target.permissions());
      item.Owner = target.owner().toStdString();
      item.TypeText = ItemTypeText(target);
      // The filter sees a completely filled item, so it may decide on any of the fields above. No
      // filter means that everything is shown.
      if (filter_ && !filter_(item)) continue;
      fresh.push_back(std::move(node));
    }
    SortNodes(fresh);
  }
  model_->Reset([&] {
    // NodeAt reads nodes_ under the same lock. The assignment frees the old nodes, and each record
    // gets its node and index before the lock is released, so the thread never meets a
    // half-numbered list.
    std::lock_guard<std::mutex> guard(nodesLock_);
    nodes_ = std::move(fresh);
    for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i]->Record.Reset(nodes_[i].get(), uint32_t(i));
  });
  Watch();
  // NoUpdate puts the focus on the first row without selecting it.
  if (!nodes_.empty()) listControl_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
}

void TKELVirtualExplorerListviewWithThumbs::Watch() {
  // Watches are built anew from nodes_, so this must run after the nodes were replaced; otherwise
  // it would follow items that are gone and miss new ones.
  watches_.Clear();
  if (!folder_.empty()) watches_.WatchFolder(folder_, true);  // an empty folder is watched too
  for (const auto& node : nodes_) {
    const TExplorerItem& item = node->Item;
    // A link needs two watches, since either the link itself may be replaced or the thing it
    // points to may change.
    if (item.IsLink) {
      watches_.WatchFolder(item.Path, false);
      watches_.WatchFolder(item.TargetPath, false);  // the target folder itself, or a file's folder
    } else if (item.IsFolder) {
      watches_.WatchFolder(item.Path, false);
    } else {
      watches_.WatchFolder(item.Path, true);
    }
  }
}

// Touches no widget directly: it sets an atomic flag or posts a call to the list's own thread. A
// structural change wins over a content change, as the rebuild redraws the items anyway.
void TKELVirtualExplorerListviewWithThumbs::PollFolderChanges() {
  const TExplorerFolderWatch::TChanges changes = watches_.Poll();
  if (ProgramClosing.load()) return;
  if (changes.Structure) {
    contentChanged_.exchange(1);
  } else if (changes.Content) {
    // A picture rewritten in place: the repaint asks its item again.
    QMetaObject::invokeMethod(this, [this] {
      listControl_->viewport()->update();
      report_->viewport()->update();
    }, Qt::QueuedConnection);
  }
}

// The path is cleaned before comparing, so "/a/b/" finds the item "/a/b". Returns -1 if nothing
// matches, for example when the filter leaves the item out.
int TKELVirtualExplorerListviewWithThumbs::IndexOfPath(const std::string& path) const {
  const std::string wanted = QDir::cleanPath(QString::fromStdString(path)).toStdString();
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (SameTextLocked(nodes_[i]->Item.Path, wanted)) return int(i);
  return -1;
}

std::vector<int> TKELVirtualExplorerListviewWithThumbs::SelectedIndexes() const {
  std::vector<int> rows;
  for (const QModelIndex& index : listControl_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model promises no order, so rows are sorted here; copying and trashing then go
  // through the items as they stand in the list.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TKELVirtualExplorerListviewWithThumbs::SelectOnly(int index) {
  // An index out of range is ignored, so callers may pass the -1 of IndexOfPath straight on. The
  // selection then stays as it is.
  if (index < 0 || index >= ItemCount()) return;
  // Rows extends the selection over all columns, which selectedRows in SelectedIndexes requires
  // before it counts a row.
  listControl_->selectionModel()->setCurrentIndex(model_->index(index, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The focus is the current index and is independent of the selection: after Rebuild the first row
// has the focus but is not selected.
int TKELVirtualExplorerListviewWithThumbs::FocusedIndex() const {
  const QModelIndex current = listControl_->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TKELVirtualExplorerListviewWithThumbs::ScrollIntoView(int index) {
  if (index < 0 || index >= ItemCount()) return;
  if (viewStyle_ == vsKELListViewwithThumbs_Report)
    report_->scrollTo(model_->index(index, 0));
  else
    listControl_->scrollTo(model_->index(index, 0));
}

bool TKELVirtualExplorerListviewWithThumbs::IsDragSource(const QObject* source) const {
  return source && (source == this || source == listControl_ || source == report_ || source == listControl_->viewport() ||
                    source == report_->viewport());
}

// ---- Views ----

void TKELVirtualExplorerListviewWithThumbs::SetViewStyle(TViewStyleKELVirtualExplorerWithThumbs style) {
  if (style == viewStyle_) return;
  // Asked before ApplyViewStyle, because hiding the focused view takes its focus away. The view
  // that becomes visible gets it back, so the keyboard keeps working after a switch.
  const bool hadFocus = listControl_->hasFocus() || report_->hasFocus();
  viewStyle_ = style;
  ApplyViewStyle();
  if (hadFocus) (viewStyle_ == vsKELListViewwithThumbs_Report ? static_cast<QWidget*>(report_) : listControl_)->setFocus();
}

// Both views always exist, and only one of them is visible. SmallIcon and List differ mainly in
// the flow: across and then down, or down and then across. An empty grid size switches the fixed
// grid off, so items take their own size again after the thumbnail style.
void TKELVirtualExplorerListviewWithThumbs::ApplyViewStyle() {
  const bool report = viewStyle_ == vsKELListViewwithThumbs_Report;
  listControl_->setVisible(!report);
  report_->setVisible(report);
  const int large = style()->pixelMetric(QStyle::PM_LargeIconSize), small = style()->pixelMetric(QStyle::PM_SmallIconSize);
  switch (viewStyle_) {
    case vsKELListViewwithThumbs_Icon:
      listControl_->setViewMode(QListView::IconMode);
      listControl_->setIconSize(QSize(large, large));
      listControl_->setGridSize(QSize());
      break;
    case vsKELListViewwithThumbs_SmallIcon:
      listControl_->setViewMode(QListView::ListMode);
      listControl_->setFlow(QListView::LeftToRight);
      listControl_->setWrapping(true);
      listControl_->setIconSize(QSize(small, small));
      listControl_->setGridSize(QSize());
      break;
    case vsKELListViewwithThumbs_List:
      listControl_->setViewMode(QListView::ListMode);
      listControl_->setFlow(QListView::TopToBottom);
      listControl_->setWrapping(true);
      listControl_->setIconSize(QSize(small, small));
      listControl_->setGridSize(QSize());
      break;
    case vsKELListViewwithThumbs_Thumbnails:
      listControl_->setViewMode(QListView::IconMode);
      listControl_->setIconSize(ThumbImageListSize());
      UpdateThumbSpacing();
      break;
    case vsKELListViewwithThumbs_Report: break;
  }
  listControl_->setMovement(QListView::Static);
  // A view mode sets its own drag default: the list is always a drag source.
  listControl_->setDragEnabled(true);
  listControl_->setDragDropMode(QAbstractItemView::DragOnly);
  // The delegate answers CellSize for every thumbnail, so Qt may measure one item and reuse the
  // result. In the other styles the widths depend on the names.
  listControl_->setUniformItemSizes(viewStyle_ == vsKELListViewwithThumbs_Thumbnails);
  listControl_->doItemsLayout();
  listControl_->viewport()->update();
}

// The details area is added below the picture. A 120 x 100 thumbnail with 40 pixels of details
// makes a 120 x 140 cell; without details the cell is 120 x 100.
QSize TKELVirtualExplorerListviewWithThumbs::CellSize() const {
  return QSize(thumbWidth_, thumbHeight_ + (thumbDetails_ ? thumbDetailsHeight_ : 0));
}

// Slightly smaller than the cell: the 120 x 140 cell gives 104 x 136.
QSize TKELVirtualExplorerListviewWithThumbs::ThumbImageListSize() const {
  return QSize(thumbWidth_ - 16, thumbHeight_ + (thumbDetails_ ? thumbDetailsHeight_ : 0) - 4);
}

// The grid step is the cell plus the gap, so a 120 x 140 cell with gaps of 10 and 5 is laid out
// every 130 x 145 pixels.
QSize TKELVirtualExplorerListviewWithThumbs::IconSpacing() const {
  const QSize cell = CellSize();
  return QSize(cell.width() + thumbSpaceWidth_, cell.height() + thumbSpaceHeight_);
}

void TKELVirtualExplorerListviewWithThumbs::UpdateThumbSpacing() {
  // In other styles the setters below only store their value; ApplyViewStyle calls this method
  // when the thumbnail style is chosen, and the value takes effect then.
  if (viewStyle_ != vsKELListViewwithThumbs_Thumbnails) return;
  listControl_->setIconSize(ThumbImageListSize());
  listControl_->setGridSize(IconSpacing());
  listControl_->doItemsLayout();
}

void TKELVirtualExplorerListviewWithThumbs::SetThumbWidth(int value) {
  thumbWidth_ = value;
  UpdateThumbSpacing();
}
void TKELVirtualExplorerListviewWithThumbs::SetThumbHeight(int value) {
  thumbHeight_ = value;
  UpdateThumbSpacing();
}
void TKELVirtualExplorerListviewWithThumbs::SetThumbSpaceWidth(int value) {
  thumbSpaceWidth_ = value;
  UpdateThumbSpacing();
}
void TKELVirtualExplorerListviewWithThumbs::SetThumbSpaceHeight(int value) {
  thumbSpaceHeight_ = value;
  UpdateThumbSpacing();
}
void TKELVirtualExplorerListviewWithThumbs::SetThumbDetails(bool value) {
  thumbDetails_ = value;
  UpdateThumbSpacing();
}
void TKELVirtualExplorerListviewWithThumbs::SetThumbDetailsHeight(int value) {
  thumbDetailsHeight_ = value;
  UpdateThumbSpacing();
}
// The border is drawn inside the cell and changes no size, so a repaint is enough and no new
// layout is needed.
void TKELVirtualExplorerListviewWithThumbs::SetThumbBorder(TThumbnailBorder value) {
  thumbBorder_ = value;
  listControl_->viewport()->update();
}
void TKELVirtualExplorerListviewWithThumbs::SetThumbsOnlyBorder(bool value) {
  thumbsOnlyBorder_ = value;
  listControl_->viewport()->update();
}
void TKELVirtualExplorerListviewWithThumbs::SetThumbsHighlight(TThumbnailHighlight value) {
  thumbsHighlight_ = value;
  // Only the report uses the highlight colours, through the model's background role, so only that
  // view is repainted.
  report_->viewport()->update();
}

// ---- Thumbnails ----

bool TKELVirtualExplorerListviewWithThumbs::IsThumbedFile(const std::string& fileName) {
  // A file counts if its extension is in the list or if the cache has a premade thumbnail for it.
  // Without an extension, or with an unlisted one, the cache alone decides; without a cache the
  // answer is then no.
  const std::string ext = ExtractFileExtOrURL(fileName);
  if (!ext.empty() && extensions_.Contains(ext)) return true;
  return cache_ && cache_->HasPremadeThumbnailForItem(fileName);
}

// Queues every thumbnail of the folder again, whether or not it is due. Old requests are dropped
// first, so that no file waits twice.
void TKELVirtualExplorerListviewWithThumbs::RefreshThumbnails() {
  if (viewStyle_ != vsKELListViewwithThumbs_Thumbnails) return;
  thread_->Clear();
  for (auto& node : nodes_)
    if (!node->Item.IsFolder && IsThumbedFile(node->Item.TargetPath)) {
      {
        // The record is shared with the thread, so its fields change under the queue lock. The
        // braces release the lock before AddForced is called.
        auto guard = thread_->LockQueue();
        node->Record.Requested = 1;
        // Uses the same clock value that DrawListItem passes to RequestIfDue, so the recheck time
        // is comparable there.
        node->Record.NextCheck = lastIdleTick_ + kThumbRecheckMs;
      }
      thread_->AddForced(node->Item.TargetPath, &node->Record);
    }
}

// With the prefix "Cache: " and 12 waiting files the text is "Cache: 12 files to cache". An empty
// queue gives an empty text, without the prefix.
std::string TKELVirtualExplorerListviewWithThumbs::GetQueueText(const std::string& prefix) {
  const int n = thread_->Count();
  return n > 0 ? prefix + std::to_string(n) + " files to cache" : std::string();
}

// Returns a copy made under the queue lock, so the caller can read several fields that belong
// together while the thread goes on working. A copy goes stale; DrawListItem fetches a new one
// after its request. An index out of range throws, because of at().
TThumbnailData TKELVirtualExplorerListviewWithThumbs::RecordOfItem(int index) {
  auto guard = thread_->LockQueue();
  return nodes_.at(size_t(index))->Record;
}

// The result can be null even for a finished thumbnail, so each caller needs a fallback text or
// icon.
TCachedFileInfosWithThumb* TKELVirtualExplorerListviewWithThumbs::EntryOfItem(int index) {
  TCachedFileInfosWithThumb* entry = RecordOfItem(index).Entry;
  // The cache may have let the entry go since (its limits, a cleared cache).
  return entry && cache_ && cache_->HoldsEntry(entry) ? entry : nullptr;
}

const void* TKELVirtualExplorerListviewWithThumbs::NodeAt(uint32_t index) {
  std::lock_guard<std::mutex> guard(nodesLock_);
  // The thread may ask with an index from before a rebuild. Index 40 in a list that now has 10
  // nodes gives null instead of a read past the end.
  return index < nodes_.size() ? nodes_[index].get() : nullptr;
}

TThumbnailData* TKELVirtualExplorerListviewWithThumbs::RecordOf(const void* node) {
  // Only a node of the list may be asked for; NodeAt found it a moment ago.
  return &static_cast<TNode*>(const_cast<void*>(node))->Record;
}

// The repaint is queued because widgets may only be touched from their own thread. The node may be
// freed before the call arrives; that does no harm, since RepaintNode only compares the address
// and never reads through it.
void TKELVirtualExplorerListviewWithThumbs::InvalidateNode(const void* node) {
  QMetaObject::invokeMethod(this, [this, node] { RepaintNode(node); }, Qt::QueuedConnection);
}

void TKELVirtualExplorerListviewWithThumbs::RepaintNode(const void* node) {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].get() == node) {
      listControl_->update(model_->index(int(i), 0));
      // In the report only the type text depends on the thumbnail entry, so this one cell is
      // enough.
      report_->update(model_->index(int(i), TExplorerFolderModel::colType));
      return;
    }
}

QImage TKELVirtualExplorerListviewWithThumbs::ItemIcon(const TExplorerItem& item, bool small) const {
  const int size = style()->pixelMetric(small ? QStyle::PM_SmallIconSize : QStyle::PM_LargeIconSize);
  const QIcon icon = style()->standardIcon(item.IsFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  return icon.pixmap(size, size).toImage();
}

// Builds three parts separated by "\r": state or description, size, and date. DrawListItem turns
// the separators into line breaks. A folder keeps an empty middle part, so the date stays on the
// third line.
std::string TKELVirtualExplorerListviewWithThumbs::DetailsText(int index) {
  const TExplorerItem& item = Item(index);
  const TThumbnailData record = RecordOfItem(index);
  std::string first;
  // The order of the tests matters: without a thumbnail the type is shown, then "loading..." until
  // the thread has processed it, then the description. "not ready..." remains for a processed
  // record whose entry the cache no longer holds.
  if (!record.ThumbReady)
    first = item.TypeText;
  else if (!record.Processed)
    first = "loading...";
  else if (TCachedFileInfosWithThumb* entry = EntryOfItem(index))
    first = entry->GetDescription();
  else
    first = "not ready...";
  const std::string size = item.IsFolder ? std::string() : TCachedFileAccessManager::FormatByteSize(item.Size);
  // Cutting at the last colon turns "hh:mm:ss" into "hh:mm". An invalid date gives an empty text
  // without a colon and stays empty.
  std::string date = item.Modified.toString("dd.MM.yyyy hh:mm:ss").toStdString();
  // The seconds go.
  if (const size_t colon = date.rfind(':'); colon != std::string::npos) date.erase(colon);
  return first + "\r" + size + "\r" + date;
}

// Paints one whole cell into the canvas, which the delegate creates in CellSize: background,
// details, picture or icon, then the frame. It also drives the loading, because a file's thumbnail
// is requested from here when its cell is drawn.
void TKELVirtualExplorerListviewWithThumbs::DrawListItem(QImage& canvas, int index, bool selected, bool focused) {
  const TExplorerItem& item = Item(index);
  TThumbnailData record = RecordOfItem(index);
  const QPalette& pal = palette();
  const QColor selection = listControl_->hasFocus() ? pal.color(QPalette::Active, QPalette::Highlight)
                                                    : pal.color(QPalette::Inactive, QPalette::Highlight);
  const QRect cell(QPoint(0, 0), CellSize());
  canvas.fill(selected ? selection : pal.color(QPalette::Base));
  QPainter p(&canvas);
  // With thumbsOnlyBorder_ set, an item whose record is not processed gets neither border nor
  // focus frame.
  const bool framed = !thumbsOnlyBorder_ || record.Processed;
  if (framed) p.fillRect(cell, selected ? selection : pal.color(QPalette::Base));
  const int details = thumbDetails_ ? thumbDetailsHeight_ : 0;
  // The picture area lies on top and the details below it. In a 120 x 140 cell with 40 pixels of
  // details, the picture takes y 0 to 99 and the text starts at y 100.
  const QRect thumbRect(0, 0, cell.width(), cell.height() - details);
  const QRect detailsRect(0, cell.height() - details, cell.width(), details);
  if (thumbDetails_) {
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    p.setPen(selected && listControl_->hasFocus() ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    QString text = QString::fromStdString(DetailsText(index));
    text.replace('\r', '\n');
    p.drawText(detailsRect, Qt::AlignCenter, text);
  }
  // Asked for when first drawn; a finished one is checked against its source now and then.
  if (!item.IsFolder && IsThumbedFile(item.TargetPath)) {
    p.end();
    // The request works on the live record in the node, not on the local copy, so the copy is read
    // again afterwards; otherwise the code below would judge by the old state.
    thread_->RequestIfDue(item.TargetPath, nodes_[size_t(index)]->Record, lastIdleTick_);
    record = RecordOfItem(index);
    p.begin(&canvas);
  }
  bool drew = false;
  TCachedFileInfosWithThumb* entry = record.ThumbReady && record.Processed ? EntryOfItem(index) : nullptr;
  if (entry) {
    // DrawThumbnail receives the image itself, and an image accepts only one active painter at a
    // time. Beginning again resets pen and font, so the frame code below sets its own pens.
    p.end();
    const unsigned style = (selected && listControl_->hasFocus() ? idsBlend50 : idsNormal) | (item.IsLink ? unsigned(idsLinkOverlay) : 0u);
    drew = entry->DrawThumbnail(canvas, QRect(0, 0, thumbWidth_, thumbHeight_), style, selection, QColor());
    p.begin(&canvas);
    // A premade thumbnail gets the small file icon in its lower right corner. In a 120 x 100
    // picture area the corner is (119, 99), so the icon starts at (101, 81).
    if (drew && entry->BitDepth == PremadeThumbnailBitDepth)
      p.drawImage(thumbRect.bottomRight() - QPoint(18, 18), ItemIcon(item, true));
  }
  // Reached for folders, for files without a finished thumbnail, and when drawing the entry
  // failed. The icon is centred: 32 x 32 in a 120 x 100 area starts at (43, 33). Cells narrower
  // than 32 pixels use the small icon.
  if (!drew) {
    const QImage icon = ItemIcon(item, thumbWidth_ < 32);
    p.drawImage(thumbRect.center() - QPoint(icon.width() / 2, icon.height() / 2), icon);
  }
  if (!framed) return;
  // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height, so
  // the rectangle is made smaller to keep the right and bottom lines inside the cell.
  const QRect edge = cell.adjusted(0, 0, -1, -1);
  // The focus frame, a solid line with a dotted one inside it, replaces the chosen border rather
  // than being drawn over it.
  if (focused) {
    p.setPen(selected ? pal.color(QPalette::Window) : pal.color(QPalette::Base));
    p.drawRect(edge);
    p.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
    p.drawRect(edge.adjusted(1, 1, -1, -1));
    return;
  }
  // Raised and sunken forms differ in the sunken flag; tbBumped and tbEtched add a middle line of
  // one pixel to the shaded rectangle.
  switch (thumbBorder_) {
    case tbNone: break;
    case tbRaised: qDrawShadeRect(&p, cell, pal, false, 1); break;
    case tbDoubleRaised: qDrawWinPanel(&p, cell, pal, false); break;
    case tbSunken: qDrawShadeRect(&p, cell, pal, true, 1); break;
    case tbDoubleSunken: qDrawWinPanel(&p, cell, pal, true); break;
    case tbBumped: qDrawShadeRect(&p, cell, pal, false, 1, 1); break;
    case tbEtched: qDrawShadeRect(&p, cell, pal, true, 1, 1); break;
    case tbFramed:
      p.setPen(pal.color(QPalette::Button));
      p.drawRect(edge);
      break;
  }
}

// ---- Folder changes ----

void TKELVirtualExplorerListviewWithThumbs::HandleContentChanged() {
  if (contentChanged_.load() <= 0) return;
  // Cleared before the rebuild, not after it: a change reported while the folder is being read
  // raises the flag again and is handled on the next call.
  contentChanged_.exchange(0);
  LogExplorer("Explorer content changed, updating...");
  // The focus is remembered by path, because the rebuild replaces all nodes and the row numbers
  // may shift. If the item is gone, the focus stays on the first row, where Rebuild put it.
  const int focused = FocusedIndex();
  const std::string path = focused >= 0 ? Item(focused).Path : std::string();
  if (OnNotifierEventTriggered) OnNotifierEventTriggered();
  // Painting is held back so that the user does not see the list reset and jump to the top before
  // it scrolls back.
  setUpdatesEnabled(false);
  Rebuild();
  if (const int again = path.empty() ? -1 : IndexOfPath(path); again >= 0) {
    SelectOnly(again);
    ScrollIntoView(again);
  }
  setUpdatesEnabled(true);
  update();
  LogExplorer("Explorer content updated");
}

// ---- Commands on the items ----

void TKELVirtualExplorerListviewWithThumbs::SortNodes(std::vector<std::unique_ptr<TNode>>& nodes) const {
  // The default order is applied first, and the second, stable pass keeps it among equal keys.
  // Sorted by size, two equally large files "a.jpg" and "b.bmp" stand with "b.bmp" first, in
  // either direction.
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return ItemBefore(a->Item, b->Item); });
  if (sortColumn_ < 0) return;
  const int column = sortColumn_;
  auto key = [column](const TExplorerItem& i) -> QVariant {
    switch (column) {
      // Sizes are compared as numbers, so 900 comes before 1000. Folders all have size 0 and
      // therefore keep their default order among themselves.
      case TExplorerFolderModel::colSize: return qlonglong(i.Size);
      case TExplorerFolderModel::colType: return QString::fromStdString(i.TypeText).toLower();
      case TExplorerFolderModel::colModified: return i.Modified;
      case TExplorerFolderModel::colCreated: return i.Created;
      case TExplorerFolderModel::colAccessed: return i.Accessed;
      case TExplorerFolderModel::colPermissions: return QString::fromStdString(i.Permissions);
      case TExplorerFolderModel::colOwner: return QString::fromStdString(i.Owner);
      default: return QString::fromStdString(i.Name).toLower();
    }
  };
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  std::stable_sort(nodes.begin(), nodes.end(), [&](const auto& a, const auto& b) {
    // Folders stay ahead of files in either direction.
    if (a->Item.IsFolder != b->Item.IsFolder) return a->Item.IsFolder;
    const QVariant ka = key(a->Item), kb = key(b->Item);
    const auto order = QVariant::compare(ka, kb);
    // Equal keys must answer false in both directions, because the sort needs a strict order.
    // Descending therefore asks for Greater instead of negating Less. Values that cannot be
    // compared count as equal.
    return descending ? order == QPartialOrdering::Greater : order == QPartialOrdering::Less;
  });
}

void TKELVirtualExplorerListviewWithThumbs::SortBy(int column, Qt::SortOrder order) {
  // A column outside the table becomes -1, which SortNodes takes as the default order alone. The
  // setting stays in force for later rebuilds.
  sortColumn_ = column >= 0 && column < TExplorerFolderModel::colCount ? column : -1;
  sortOrder_ = order;
  const int focused = FocusedIndex();
  const std::string path = focused >= 0 ? Item(focused).Path : std::string();
  std::vector<std::string> selected;
  for (int i : SelectedIndexes()) selected.push_back(Item(i).Path);
  emit model_->layoutAboutToBeChanged();
  {
    // The thread finds nodes by index: both locks, and every record follows its node.
    auto queue = thread_->LockQueue();
    std::lock_guard<std::mutex> guard(nodesLock_);
    SortNodes(nodes_);
    // The nodes keep their addresses while sorting, since only the pointers move; the stored index
    // is what has to be corrected. Doing it before the locks are released keeps index and position
    // in step for the thread.
    for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i]->Record.NodeIndex = uint32_t(i);
  }
  emit model_->layoutChanged();
  // The selection and the focus stay with their items.
  QItemSelectionModel* selection = listControl_->selectionModel();
  // The model does not remap the views' persistent indexes, so the selection would stay on the old
  // row numbers and cover other items. It is cleared and set again from the saved paths.
  selection->clearSelection();
  for (const std::string& p : selected)
    if (const int i = IndexOfPath(p); i >= 0) selection->select(model_->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  if (const int i = path.empty() ? -1 : IndexOfPath(path); i >= 0)
    selection->setCurrentIndex(model_->index(i, 0), QItemSelectionModel::NoUpdate);
  // The arrow may differ from the sort just made, for instance when the sort did not come from a
  // header click. Signals are blocked so that correcting it reports no new sort order.
  if (report_->header()->sortIndicatorSection() != sortColumn_ || report_->header()->sortIndicatorOrder() != order) {
    QSignalBlocker quiet(report_->header());
    report_->header()->setSortIndicator(sortColumn_, order);
  }
}

// The result is indexed by the column number, not by its place on the screen; the visual index is
// stored separately. A hidden column reports width 0, which SetColumns skips.
std::vector<explorer_files::TExplorerColumn> TKELVirtualExplorerListviewWithThumbs::Columns() const {
  std::vector<explorer_files::TExplorerColumn> columns(TExplorerFolderModel::colCount);
  const QHeaderView* header = report_->header();
  for (int i = 0; i < TExplorerFolderModel::colCount; ++i)
    columns[size_t(i)] = {!header->isSectionHidden(i), header->sectionSize(i), header->visualIndex(i)};
  return columns;
}

void TKELVirtualExplorerListviewWithThumbs::SetColumns(const std::vector<explorer_files::TExplorerColumn>& columns) {
  QHeaderView* header = report_->header();
  // A shorter list changes only the first columns. Positions are filled from the left, so a later
  // move does not disturb places already set: from Name, Size, Type with positions 2, 0, 1, Size
  // moves first, then Type, giving Size, Type, Name.
  const int count = std::min<int>(int(columns.size()), TExplorerFolderModel::colCount);
  for (int i = 0; i < count; ++i) {
    header->setSectionHidden(i, !columns[size_t(i)].Visible && i != TExplorerFolderModel::colName);
    if (columns[size_t(i)].Width > 0) header->resizeSection(i, columns[size_t(i)].Width);
  }
  // Positions from the left: the columns are moved in that order.
  for (int position = 0; position < count; ++position)
    for (int i = 0; i < count; ++i)
      if (columns[size_t(i)].Position == position) header->moveSection(header->visualIndex(i), position);
}

void TKELVirtualExplorerListviewWithThumbs::OpenItem(int index) {
  if (index < 0 || index >= ItemCount()) return;
  // This is a copy on purpose: BrowseTo rebuilds the list and frees the node, and a reference into
  // it would dangle.
  const TExplorerItem item = Item(index);
  if (item.IsFolder) {
    // A handler takes over the navigation completely; only without one does the list change the
    // folder itself. Links to folders open their target.
    if (OnOpenFolder)
      OnOpenFolder(item.TargetPath);
    else
      BrowseTo(item.TargetPath);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(item.Path)));
}

bool TKELVirtualExplorerListviewWithThumbs::RenameItem(int index, const std::string& newName) {
  if (index < 0 || index >= ItemCount()) return false;
  std::filesystem::path renamed;
  // On failure the list is neither re-read nor reselected. On success the new path comes back in
  // renamed, and the item is found again by it after the rebuild, as its row may have changed with
  // the name.
  if (!explorer_files::RenameItem(Item(index).Path, newName, &renamed)) {
    LogExplorer("Cannot rename " + Item(index).Path + " to \"" + newName + "\"");
    return false;
  }
  Rebuild();
  SelectOnly(IndexOfPath(renamed.string()));
  return true;
}

void TKELVirtualExplorerListviewWithThumbs::EditFocusedName() {
  const int focused = FocusedIndex();
  if (focused < 0) return;
  // The editor must open in the visible view. The name typed there reaches RenameItem through the
  // model's setData.
  QAbstractItemView* view = viewStyle_ == vsKELListViewwithThumbs_Report ? static_cast<QAbstractItemView*>(report_) : listControl_;
  view->edit(model_->index(focused, TExplorerFolderModel::colName));
}

namespace {
constexpr const char* kFilesCaption = "Explorer";
constexpr uint32_t kFileBoxMs = 30000;

// What the explorer copied or cut, kept by the program: the desktop's clipboard holds it only
// while the program owns the clipboard or a clipboard manager took it, and may refuse it.
struct TKeptFileList {
  std::vector<std::filesystem::path> Items;
  bool Cut = false;
  // Another program wrote the desktop's clipboard since: its files come first.
  bool OthersNewer = false;
  // True only during the program's own write, so that the change signal it causes is not taken for
  // another program's copy.
  bool Writing = false;
  // The clipboard already connected to, so that repeated copies do not add further handlers.
  QClipboard* Watched = nullptr;
};
TKeptFileList gKeptFiles;

void WatchClipboard() {
  QClipboard* clipboard = QApplication::clipboard();
  if (gKeptFiles.Watched == clipboard) return;
  gKeptFiles.Watched = clipboard;
  QObject::connect(clipboard, &QClipboard::dataChanged, qApp, [] {
    // Two tests are needed: Writing covers a signal that arrives during the write, ownsClipboard
    // one that arrives later while the content is still the program's own.
    if (!gKeptFiles.Writing && !QApplication::clipboard()->ownsClipboard()) gKeptFiles.OthersNewer = true;
  });
}

// Every line begins with a break, so a heading can stand directly in front. Ten lines with a limit
// of 8 give eight lines and "... (2 more)", which keeps the message box to a bounded height.
std::string Lines(const std::vector<std::string>& lines, size_t most = 8) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < most; ++i) text += "\r\n" + lines[i];
  if (lines.size() > most) text += "\r\n... (" + std::to_string(lines.size() - most) + " more)";
  return text;
}
}  // namespace

void TKELVirtualExplorerListviewWithThumbs::CopySelection(bool cut) {
  std::vector<std::filesystem::path> items;
  for (int i : SelectedIndexes()) items.emplace_back(Item(i).Path);
  // An empty selection leaves an earlier copy untouched.
  if (items.empty()) return;
  WatchClipboard();
  // The kept list is complete before the clipboard is written, so Paste works even if the desktop
  // refuses the data.
  gKeptFiles.Items = items;
  gKeptFiles.Cut = cut;
  gKeptFiles.OthersNewer = false;
  gKeptFiles.Writing = true;
  QApplication::clipboard()->setMimeData(explorer_files::FileListMimeData(items, cut));
  gKeptFiles.Writing = false;
}

int TKELVirtualExplorerListviewWithThumbs::Paste() {
  if (folder_.empty()) return 0;
  std::vector<std::filesystem::path> items;
  bool cut = false;
  const bool fromProgram = !gKeptFiles.Items.empty() && !gKeptFiles.OthersNewer;
  // The kept list wins while no other program has written since. Otherwise the clipboard is read,
  // and if it holds no file list, the kept one is used after all: files copied here can still be
  // pasted after text was copied elsewhere.
  if (fromProgram || !explorer_files::ReadFileListMimeData(QApplication::clipboard()->mimeData(), items, cut)) {
    items = gKeptFiles.Items;
    cut = gKeptFiles.Cut;
  }
  if (items.empty()) return 0;
  std::vector<std::string> failures;
  const auto made = explorer_files::PasteItems(items, folder_, cut, &failures);
  // A cut is pasted once.
  if (cut && !made.empty()) {
    // Cleared only if at least one item was moved, so a cut that failed completely can be tried
    // again. The clipboard is emptied only while the program owns it, to leave another program's
    // content alone.
    gKeptFiles.Items.clear();
    if (QApplication::clipboard()->ownsClipboard()) QApplication::clipboard()->clear();
  }
  Rebuild();
  if (!made.empty()) SelectOnly(IndexOfPath(made.front().string()));
  // A failure does not undo the rest: what was pasted stays and is counted in the result, and the
  // refused items are logged and shown together in one box.
  if (!failures.empty()) {
    for (const std::string& f : failures) LogExplorer(std::string(cut ? "Not moved: " : "Not copied: ") + f);
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        std::string(cut ? "Not moved to " : "Not copied to ") + folder_ + ":" + Lines(failures), kFilesCaption,
        kFileBoxMs, MB_ICONERROR);
  }
  return int(made.size());
}

int TKELVirtualExplorerListviewWithThumbs::TrashSelection() {
  int gone = 0;
  std::vector<std::filesystem::path> refused;
  std::vector<std::string> reasons;
  // The list is not rebuilt inside the loop, since that would shift the row numbers taken at its
  // start. Refused items are kept by path, so the second step no longer depends on rows.
  for (int i : SelectedIndexes()) {
    std::string why;
    if (explorer_files::MoveToTrash(Item(i).Path, &why)) {
      ++gone;
      continue;
    }
    LogExplorer("Cannot move " + Item(i).Path + " to the trash: " + why);
    refused.emplace_back(Item(i).Path);
    reasons.push_back(std::filesystem::path(Item(i).Path).filename().string() + ": " + why);
  }
  if (!refused.empty()) {
    // What the trash cannot take is deleted for good only when the operator says so.
    const std::string text = (refused.size() == 1 ? "This item cannot be moved to the trash:"
                                                  : "These items cannot be moved to the trash:") +
                             Lines(reasons) + "\r\n\r\nDelete " + (refused.size() == 1 ? "it" : "them") +
                             " for good? This cannot be undone.";
    // MB_DEFBUTTON2 makes "No" the default button, and any answer other than IDYES leaves the
    // refused items in place.
    if (TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, kFilesCaption, kFileBoxMs,
                                                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
      std::vector<std::string> failures;
      for (const auto& item : refused) {
        std::string why;
        if (explorer_files::DeleteForGood(item, &why)) {
          ++gone;
          LogExplorer("Deleted " + item.string());
        } else {
          LogExplorer("Cannot delete " + item.string() + ": " + why);
          failures.push_back(item.filename().string() + ": " + why);
        }
      }
      if (!failures.empty())
        TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Not deleted:" + Lines(failures), kFilesCaption, kFileBoxMs,
                                                     MB_ICONERROR);
    }
  }
  // One rebuild at the end covers trashed and deleted items alike, and gone counts both. If
  // nothing was removed, the list keeps its selection.
  if (gone > 0) Rebuild();
  return gone;
}

void TKELVirtualExplorerListviewWithThumbs::SelectAndEdit(const std::string& path) {
  // The folder is read again first, so that an item created a moment ago is in the list. If the
  // path is not found, for example because the filter hides it, no editor opens.
  Rebuild();
  const int index = IndexOfPath(path);
  if (index < 0) return;
  SelectOnly(index);
  ScrollIntoView(index);
  EditFocusedName();
}
