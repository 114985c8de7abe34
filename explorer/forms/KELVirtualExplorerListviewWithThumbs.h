#pragma once
// The explorer's file list: the items of one folder as a report (columns) or as icons,
// small icons, a list or thumbnails. Thumbnails come from the thumbnail cache through the
// list's own thumbnail thread; items show their icon until theirs arrives. The list
// watches its folder and re-reads itself (HandleContentChanged) after a change.
#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/ExplorerFileCommands.h"
#include "explorer/ExplorerFolderWatch.h"
#include "explorer/KELThumbThread.h"

class QListView;
class QTreeView;
class QItemSelectionModel;

enum TViewStyleKELVirtualExplorerWithThumbs {
  vsKELListViewwithThumbs_Icon = 0,
  vsKELListViewwithThumbs_SmallIcon = 1,
  vsKELListViewwithThumbs_List = 2,
  vsKELListViewwithThumbs_Report = 3,
  vsKELListViewwithThumbs_Thumbnails = 4,
};
enum TThumbnailBorder { tbNone, tbRaised, tbDoubleRaised, tbSunken, tbDoubleSunken, tbBumped, tbEtched, tbFramed };
enum TThumbnailHighlight { thNone, thSingleColor, thMultipleColors };

// One item of the shown folder.
struct TExplorerItem {
  std::string Path;        // full path
  std::string Name;        // as the folder shows it
  std::string TargetPath;  // a link's target, else Path
  bool IsFolder = false;
  bool IsLink = false;
  int64_t Size = 0;
  QDateTime Modified;
  QDateTime Created;
  QDateTime Accessed;
  std::string Permissions;  // as "rwxr-xr-x"
  std::string Owner;
  std::string TypeText;
};

class TKELVirtualExplorerListviewWithThumbs;

class TExplorerFolderModel : public QAbstractTableModel {
 public:
  enum TColumn { colName, colSize, colType, colModified, colCreated, colAccessed, colPermissions, colOwner, colCount };
  explicit TExplorerFolderModel(TKELVirtualExplorerListviewWithThumbs& list);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void sort(int column, Qt::SortOrder order) override;
  void Reset(const std::function<void()>& change);
  // Items are dragged out as a list of their files.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

 private:
  TKELVirtualExplorerListviewWithThumbs& list_;
};

class TKELVirtualExplorerListviewWithThumbs : public QWidget, private IThumbNodeList {
 public:
  // cache may be null (no thumbnails); startThread false leaves the thread's wakes to
  // Thread().ProcessQueue.
  TKELVirtualExplorerListviewWithThumbs(QWidget* parent, TCachedFileInfosWithThumbsManager* cache,
                                        bool startThread = true);
  ~TKELVirtualExplorerListviewWithThumbs() override;

  // ---- The folder ----
  // Lists folder (every item the filter lets through); false when it is no folder.
  bool BrowseTo(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  void SetItemFilter(std::function<bool(const TExplorerItem&)> filter) { filter_ = std::move(filter); }
  // Re-reads the folder: the queue is cleared, the selection and focus go to item 0.
  void Rebuild();
  int ItemCount() const { return int(nodes_.size()); }
  const TExplorerItem& Item(int index) const { return nodes_.at(size_t(index))->Item; }
  int IndexOfPath(const std::string& path) const;  // -1 when not listed
  // Selected items in the list's order.
  std::vector<int> SelectedIndexes() const;
  void SelectOnly(int index);
  int FocusedIndex() const;
  void ScrollIntoView(int index);

  // ---- Commands on the items ----
  // A folder (or a link to one) is browsed to (through OnOpenFolder when set); a file goes
  // to the desktop's handler for its type.
  void OpenItem(int index);
  std::function<void(const std::string&)> OnOpenFolder;
  // Renames item index; the list is re-read and the renamed item selected.
  bool RenameItem(int index, const std::string& newName);
  // Opens the focused item's name for editing.
  void EditFocusedName();
  // The selection to the clipboard; a cut moves at paste. The program keeps the list too.
  void CopySelection(bool cut);
  // The copied files into the shown folder (another program's files when it copied since);
  // the first pasted is selected, what failed is told.
  int Paste();
  // The selected items to the trash; what it cannot take is deleted for good after a
  // question. How many went.
  int TrashSelection();
  // Selects the item of path after a re-read and opens its name for editing.
  void SelectAndEdit(const std::string& path);
  // Sorts by column (-1: by type, as read); kept across re-reads.
  void SortBy(int column, Qt::SortOrder order);
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortOrder() const { return sortOrder_; }
  // The report's columns: shown, width, position.
  std::vector<explorer_files::TExplorerColumn> Columns() const;
  void SetColumns(const std::vector<explorer_files::TExplorerColumn>& columns);

  // ---- Views and thumbnails ----
  TViewStyleKELVirtualExplorerWithThumbs ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyleKELVirtualExplorerWithThumbs style);
  int ThumbWidth() const { return thumbWidth_; }
  int ThumbHeight() const { return thumbHeight_; }
  void SetThumbWidth(int value);
  void SetThumbHeight(int value);
  int ThumbSpaceWidth() const { return thumbSpaceWidth_; }
  int ThumbSpaceHeight() const { return thumbSpaceHeight_; }
  void SetThumbSpaceWidth(int value);
  void SetThumbSpaceHeight(int value);
  bool ThumbDetails() const { return thumbDetails_; }
  void SetThumbDetails(bool value);
  int ThumbDetailsHeight() const { return thumbDetailsHeight_; }
  void SetThumbDetailsHeight(int value);
  TThumbnailBorder ThumbBorder() const { return thumbBorder_; }
  void SetThumbBorder(TThumbnailBorder value);
  bool ThumbsOnlyBorder() const { return thumbsOnlyBorder_; }
  void SetThumbsOnlyBorder(bool value);
  TThumbnailHighlight ThumbsHighlight() const { return thumbsHighlight_; }
  void SetThumbsHighlight(TThumbnailHighlight value);
  QColor ThumbsHighlightColor() const { return thumbsHighlightColor_; }
  // A cell: the picture area, plus the details area when shown.
  QSize CellSize() const;
  // The thumbnail view's image size and its icon spacing (cell plus gaps).
  QSize ThumbImageListSize() const;
  QSize IconSpacing() const;
  // Queues every item again with force ("Rebuild thumbnails").
  void RefreshThumbnails();
  // "" or prefix + n + " files to cache".
  std::string GetQueueText(const std::string& prefix);
  // The master tick of the last idle pass; the items' checks against their sources use it.
  void SetLastIdleTick(uint32_t tick) { lastIdleTick_ = tick; }
  // The item's record, copied under the queue lock.
  TThumbnailData RecordOfItem(int index);
  // The cache entry handed to the item, while the cache still holds it; else null.
  TCachedFileInfosWithThumb* EntryOfItem(int index);
  // Three lines for the thumbnail view's details area.
  std::string DetailsText(int index);
  // Whether a file gets a thumbnail: its extension is in the list, or it has a pre-made one.
  bool IsThumbedFile(const std::string& fileName);
  // Draws cell index into canvas at its origin (the thumbnail view's cells).
  void DrawListItem(QImage& canvas, int index, bool selected, bool focused);

  // ---- Folder changes ----
  bool ContentChanged() const { return contentChanged_.load() > 0; }
  void HandleContentChanged();
  // What the thread does on each pass; tests without a thread call it themselves.
  void PollFolderChangesNow() { PollFolderChanges(); }
  std::function<void()> OnNotifierEventTriggered;

  TKELThumbThread& Thread() { return *thread_; }
  QListView* ListControl() const { return listControl_; }
  QTreeView* ReportControl() const { return report_; }
  TKEL_FileInfosWithThumbsExtensionsList& ExtensionsList() { return extensions_; }
  // Whether a drag comes from this list (either of its views).
  bool IsDragSource(const QObject* source) const;

 private:
  friend class TExplorerFolderModel;
  struct TNode {
    TExplorerItem Item;
    TThumbnailData Record;
  };
  const void* NodeAt(uint32_t index) override;
  TThumbnailData* RecordOf(const void* node) override;
  void InvalidateNode(const void* node) override;
  void PollFolderChanges() override;
  void RepaintNode(const void* node);
  void ApplyViewStyle();
  void SortNodes(std::vector<std::unique_ptr<TNode>>& nodes) const;
  void UpdateThumbSpacing();
  void Watch();
  QImage ItemIcon(const TExplorerItem& item, bool small) const;

  TCachedFileInfosWithThumbsManager* cache_;
  TKEL_FileInfosWithThumbsExtensionsList extensions_;
  std::string folder_;
  std::function<bool(const TExplorerItem&)> filter_;
  // Written on the user-interface thread only; the thread reads it under nodesLock_.
  std::vector<std::unique_ptr<TNode>> nodes_;
  std::mutex nodesLock_;
  TExplorerFolderModel* model_ = nullptr;
  QListView* listControl_ = nullptr;
  QTreeView* report_ = nullptr;
  TExplorerFolderWatch watches_;
  std::atomic<int32_t> contentChanged_{0};
  TViewStyleKELVirtualExplorerWithThumbs viewStyle_ = vsKELListViewwithThumbs_Report;
  int thumbWidth_ = 128, thumbHeight_ = 128;
  int thumbSpaceWidth_ = 10, thumbSpaceHeight_ = 24;
  bool thumbDetails_ = false;
  int thumbDetailsHeight_ = 40;
  bool thumbsOnlyBorder_ = false;
  TThumbnailBorder thumbBorder_ = tbNone;
  TThumbnailHighlight thumbsHighlight_ = thMultipleColors;
  QColor thumbsHighlightColor_{0xD3, 0xD3, 0xEF};  // $EFD3D3 as blue-green-red
  uint32_t lastIdleTick_ = 0;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::unique_ptr<TKELThumbThread> thread_;
};

// A TColor (blue-green-red) as a QColor.
QColor ColorFromTColor(uint32_t color);
