#pragma once
// One file cache in a settings page: its folder, its entries in a sortable list, the used
// and free space and its two limits. Every change goes straight to the cache.
#include <QAbstractTableModel>
#include <QFrame>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTreeView;
class TCachedFileAccessManager;
class TCachedFileInfos;

// The entries of the shown cache; filled in one reset, sorted by the column table.
class TCachedFilesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { LastUsage, Updated, NumAccess, Size, Description, SourceFile, CacheFile, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;
  void SetEntries(std::vector<TCachedFileInfos*> entries);
  TCachedFileInfos* Entry(int row) const;
  static QString CellText(const TCachedFileInfos& entry, int column);
  // Negative, zero or positive as a sorts before, with or after b in that column.
  static int Compare(const TCachedFileInfos& a, const TCachedFileInfos& b, int column);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  std::vector<TCachedFileInfos*> entries_;
  QString titles_[ColumnCount];
  bool titled_[ColumnCount] = {};
  int sortColumn_ = LastUsage;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

class TFrame_CacheFileManager : public QFrame {
  Q_OBJECT

 public:
  explicit TFrame_CacheFileManager(QWidget* parent = nullptr);

  // Fills the frame from the cache; the same cache again only with force. Null disables.
  void ShowCache(TCachedFileAccessManager* manager, bool force);
  TCachedFileAccessManager* ShownCache() const { return cache_; }

  void Button_CacheLocation_BrowseClick();
  void Edit_CacheLocationExit();
  void SpinEdit_MaxCacheSizeMBExit();
  void SpinEdit_KeepFreeOnLocationExit();
  void Button_UpdateCacheClick();
  void DeleteSelectedItems();
  void PopupMenu_FileListPopup();
  // The entries of the selected rows.
  std::vector<TCachedFileInfos*> SelectedEntries() const;

  QGroupBox* GroupBox_CacheLocation = nullptr;
  QLineEdit* Edit_CacheLocation = nullptr;
  QPushButton* Button_CacheLocation_Browse = nullptr;
  QGroupBox* GroupBox_CachedFiles = nullptr;
  QTreeView* VirtualStringTree_CachedFiles = nullptr;
  TCachedFilesModel* Model = nullptr;
  QSpinBox* SpinEdit_MaxCacheSizeMB = nullptr;
  QSpinBox* SpinEdit_KeepFreeOnLocation = nullptr;
  QLineEdit* Edit_UsedCache = nullptr;
  QLineEdit* Edit_FreeSpace = nullptr;
  QPushButton* Button_UpdateCache = nullptr;
  QMenu* PopupMenu_FileList = nullptr;
  QAction* MenuItem_Delete = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TCachedFileAccessManager* cache_ = nullptr;
  bool busy_ = false;
};
