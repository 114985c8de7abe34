/*
 * Shows one file cache and lets the user move, trim, refresh and limit it. The frame keeps a bare
 * pointer to the cache, and the model keeps bare pointers to its entries, so neither owns what it
 * shows. ShowCache is the one way in: it collects the entries, hands them to the model, which
 * sorts them, and then fills the figures and limits. Each handler acts on the cache directly, and
 * those that change its content or folder call ShowCache again with force, because the same
 * pointer without force returns at once. Entry pointers must be dropped from the model before the
 * cache frees them.
 */
#include "editor/Frame_CacheFile_Manager.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/CachedFile_Manager.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/KELIniFile.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "ui/KEL_Components.h"

namespace {

const char* const kLogSource = "MOX Cache-file manager";
// Upper end of both limit fields; ShowCache also clamps the cache's values to it before showing
// them.
constexpr int kLimitMB = 100000;

struct TCacheColumn {
  const char* caption;
  const char* hint;
  bool right;
};
// Indexed by TCachedFilesModel::Column, so the rows must stay in the order of that enum. A row
// left out would still compile and leave a null caption in the last place.
const TCacheColumn kCacheColumns[TCachedFilesModel::ColumnCount] = {
    {"Last usage", "When was this file accessed the last time (Oldest entries are deleted first if cache becomes too big)",
     false},
    {"Updated", "When was the cache-file created/updated the last time", false},
    {"Num access", "How often this file was accessed", true},
    {"Size", "Size of the cache-file (Not the source-file)", true},
    {"Description", "", false},
    {"Source-file", "", false},
    {"Cache-file", "", false},
};

int CompareText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive); }

template <typename T>
int CompareNumbers(T a, T b) {
  // Needs nothing but operator<, and avoids a subtraction, which could overflow or, for unsigned
  // types, wrap round.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Up to and including the last separator: "/x/Cache" names "/x/".
std::string FolderPart(const std::string& text) {
  // Text without any slash gives an empty string, which Edit_CacheLocationExit takes as "no
  // folder" and refuses.
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

QSpinBox* MakeLimitEdit(QWidget* parent, const char* name, const char* hint) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  edit->setRange(0, kLimitMB);
  edit->setSingleStep(100);
  edit->setToolTip(hint);
  return edit;
}

}  // namespace

// Takes the list by value and replaces the rows in one model reset, so views drop their selection
// and any index they held. The pointers must not be null, as the sort dereferences them.
void TCachedFilesModel::SetEntries(std::vector<TCachedFileInfos*> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  // The sort is stable and descending order flips the test rather than the list, so equal entries
  // keep their former order both ways. Sorting by size and then by access count thus leaves
  // entries with the same count ordered by size.
  std::stable_sort(entries_.begin(), entries_.end(), [this](const TCachedFileInfos* a, const TCachedFileInfos* b) {
    const int c = Compare(*a, *b, sortColumn_);
    return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
  });
  endResetModel();
}

// Null for any row outside the list, including the -1 of an invalid index, so callers test the
// result instead of the row.
TCachedFileInfos* TCachedFilesModel::Entry(int row) const {
  return row >= 0 && size_t(row) < entries_.size() ? entries_[size_t(row)] : nullptr;
}

QString TCachedFilesModel::CellText(const TCachedFileInfos& entry, int column) {
  auto& e = const_cast<TCachedFileInfos&>(entry);
  switch (column) {
    case LastUsage: return QString::fromStdString(DateTimeToText(e.GetLastAccess()));
    case Updated: return QString::fromStdString(DateTimeToText(e.GetLastUpdate()));
    case NumAccess: return QString::number(e.GetAccessCount());
    case Size: return QString::number(e.GetCachedFileSize() / 1024) + " KB";
    case Description: {
      const std::string text = e.GetDescription();
      // An entry without a description is shown, and therefore also sorted, as "File infos".
      return text.empty() ? QString("File infos") : QString::fromStdString(text);
    }
    case SourceFile: return QString::fromStdString(e.GetKeyFileName());
    case CacheFile: return QString::fromStdString(e.GetCachedFileName());
    default: return {};
  }
}

// Numbers are compared as numbers, since as text "10 KB" would sort before "9 KB". The other
// columns compare the text the cell shows, without regard to case.
int TCachedFilesModel::Compare(const TCachedFileInfos& a, const TCachedFileInfos& b, int column) {
  auto& x = const_cast<TCachedFileInfos&>(a);
  auto& y = const_cast<TCachedFileInfos&>(b);
  switch (column) {
    case NumAccess: return CompareNumbers(x.GetAccessCount(), y.GetAccessCount());
    case Size: return CompareNumbers(x.GetCachedFileSize(), y.GetCachedFileSize());
    case LastUsage:
    case Updated:
    case Description:
    case SourceFile:
    case CacheFile: return CompareText(CellText(a, column), CellText(b, column));
    // A column outside the enum, such as the -1 a header uses for "no sorting", falls back to the
    // last usage.
    default: return CompareText(CellText(a, LastUsage), CellText(b, LastUsage));
  }
}

// The list is flat: a valid parent is a row and has no children. Without this test the tree view
// would offer the whole list again below each row.
int TCachedFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

int TCachedFilesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TCachedFilesModel::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1 and ends here, so the column table below is reached only with the
  // column of an existing cell.
  const TCachedFileInfos* entry = Entry(index.row());
  if (!entry) return {};
  if (role == Qt::DisplayRole) return CellText(*entry, index.column());
  if (role == Qt::TextAlignmentRole && kCacheColumns[index.column()].right)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TCachedFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  // The flag, not the text, decides whether a title was replaced, so a title set to an empty
  // string is kept as well.
  if (role == Qt::DisplayRole) return titled_[section] ? titles_[section] : QString(kCacheColumns[section].caption);
  if (role == Qt::ToolTipRole) return QString(kCacheColumns[section].hint);
  return {};
}

// Lets the owner of a frame rename a column for its kind of cache. Only the displayed title can be
// replaced; the tooltip still comes from the column table.
bool TCachedFilesModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) return false;
  titles_[section] = value.toString();
  titled_[section] = true;
  emit headerDataChanged(orientation, section, section);
  return true;
}

void TCachedFilesModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  // The list is moved out into the by-value parameter and comes back sorted, so a click on a
  // header costs no copy but does reset the model.
  SetEntries(std::move(entries_));
}

TFrame_CacheFileManager::TFrame_CacheFileManager(QWidget* parent) : QFrame(parent) {
  setObjectName("Frame_CacheFileManager");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);

  GroupBox_CacheLocation = new QGroupBox("Cache location", this);
  GroupBox_CacheLocation->setObjectName("GroupBox_CacheLocation");
  auto* location = new QHBoxLayout(GroupBox_CacheLocation);
  Edit_CacheLocation = new QLineEdit(GroupBox_CacheLocation);
  Edit_CacheLocation->setObjectName("Edit_CacheLocation");
  Edit_CacheLocation->setToolTip("Enter the new location for files to cache");
  // The filter sees Enter before the edit does; see eventFilter.
  Edit_CacheLocation->installEventFilter(this);
  Button_CacheLocation_Browse = new QPushButton("...", GroupBox_CacheLocation);
  Button_CacheLocation_Browse->setObjectName("Button_CacheLocation_Browse");
  Button_CacheLocation_Browse->setToolTip("Browse to the new location");
  Button_CacheLocation_Browse->setFixedWidth(24);
  location->addWidget(Edit_CacheLocation, 1);
  location->addWidget(Button_CacheLocation_Browse);
  layout->addWidget(GroupBox_CacheLocation);

  GroupBox_CachedFiles = new QGroupBox("Cached files", this);
  GroupBox_CachedFiles->setObjectName("GroupBox_CachedFiles");
  auto* files = new QVBoxLayout(GroupBox_CachedFiles);
  VirtualStringTree_CachedFiles = new QTreeView(GroupBox_CachedFiles);
  VirtualStringTree_CachedFiles->setObjectName("VirtualStringTree_CachedFiles");
  Model = new TCachedFilesModel(this);
  VirtualStringTree_CachedFiles->setModel(Model);
  VirtualStringTree_CachedFiles->setRootIsDecorated(false);
  VirtualStringTree_CachedFiles->setUniformRowHeights(true);
  VirtualStringTree_CachedFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualStringTree_CachedFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Switching sorting on sorts the model at once, so the model has to be set before. The next line
  // then picks the column and order that the model also starts with.
  VirtualStringTree_CachedFiles->setSortingEnabled(true);
  VirtualStringTree_CachedFiles->sortByColumn(TCachedFilesModel::LastUsage, Qt::AscendingOrder);
  VirtualStringTree_CachedFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  files->addWidget(VirtualStringTree_CachedFiles);
  layout->addWidget(GroupBox_CachedFiles, 1);

  auto* settings = new QGroupBox("Settings", this);
  settings->setObjectName("GroupBox_Settings");
  auto* grid = new QGridLayout(settings);
  SpinEdit_MaxCacheSizeMB = MakeLimitEdit(settings, "SpinEdit_MaxCacheSizeMB", "Set the maximum cache-size");
  SpinEdit_KeepFreeOnLocation =
      MakeLimitEdit(settings, "SpinEdit_KeepFreeOnLocation", "Set the size of free space to keep on location");
  Edit_UsedCache = new QLineEdit(settings);
  Edit_UsedCache->setObjectName("Edit_UsedCache");
  Edit_UsedCache->setReadOnly(true);
  Edit_FreeSpace = new QLineEdit(settings);
  Edit_FreeSpace->setObjectName("Edit_FreeSpace");
  Edit_FreeSpace->setReadOnly(true);
  Button_UpdateCache = new QPushButton("Update", settings);
  Button_UpdateCache->setObjectName("Button_UpdateCache");
  Button_UpdateCache->setToolTip("Update all cache-entrys");
  grid->addWidget(new QLabel("Maximum (MB)", settings), 0, 0);
  grid->addWidget(SpinEdit_MaxCacheSizeMB, 0, 1);
  grid->addWidget(new QLabel("Keep free (MB)", settings), 0, 2);
  grid->addWidget(SpinEdit_KeepFreeOnLocation, 0, 3);
  grid->addWidget(Button_UpdateCache, 0, 4);
  grid->addWidget(new QLabel("Used cache:", settings), 1, 0);
  grid->addWidget(Edit_UsedCache, 1, 1);
  grid->addWidget(new QLabel("Free space:", settings), 1, 2);
  grid->addWidget(Edit_FreeSpace, 1, 3);
  layout->addWidget(settings);

  PopupMenu_FileList = new QMenu(this);
  PopupMenu_FileList->setObjectName("PopupMenu_FileList");
  MenuItem_Delete = PopupMenu_FileList->addAction("Delete");
  MenuItem_Delete->setObjectName("MenuItem_Delete");
  MenuItem_Delete->setToolTip("Delete selected files");

  connect(Button_CacheLocation_Browse, &QPushButton::clicked, this, [this] { Button_CacheLocation_BrowseClick(); });
  connect(Edit_CacheLocation, &QLineEdit::editingFinished, this, [this] { Edit_CacheLocationExit(); });
  connect(SpinEdit_MaxCacheSizeMB, &QSpinBox::editingFinished, this, [this] { SpinEdit_MaxCacheSizeMBExit(); });
  connect(SpinEdit_KeepFreeOnLocation, &QSpinBox::editingFinished, this,
          [this] { SpinEdit_KeepFreeOnLocationExit(); });
  connect(Button_UpdateCache, &QPushButton::clicked, this, [this] { Button_UpdateCacheClick(); });
  connect(MenuItem_Delete, &QAction::triggered, this, [this] { DeleteSelectedItems(); });
  // For a scroll area such as the tree the position is relative to its viewport, so it is mapped
  // from there. The menu item is enabled or disabled before the menu opens.
  connect(VirtualStringTree_CachedFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu_FileListPopup();
    PopupMenu_FileList->popup(VirtualStringTree_CachedFiles->viewport()->mapToGlobal(at));
  });
  // The frame stays disabled until ShowCache receives a cache.
  setEnabled(false);
}

bool TFrame_CacheFileManager::eventFilter(QObject* watched, QEvent* event) {
  // Enter takes the location at once; editingFinished follows, and finds nothing to do.
  if (watched == Edit_CacheLocation && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) Edit_CacheLocationExit();
  }
  // The key is passed on, so the edit still handles it in its usual way.
  return QFrame::eventFilter(watched, event);
}

void TFrame_CacheFileManager::ShowCache(TCachedFileAccessManager* manager, bool force) {
  // Also covers null following null. Coming back to a cache already on show costs no new reading.
  if (manager == cache_ && !force) return;
  {
    const TCursorScope cursor;
    const TProgramBusyScope busy;
    Edit_CacheLocation->clear();
    cache_ = manager;
    std::vector<TCachedFileInfos*> entries;
    if (cache_) {
      setEnabled(true);
      Edit_CacheLocation->setText(QString::fromStdString(cache_->GetCacheLocation()));
      const int n = cache_->Count();
      entries.reserve(size_t(std::max(0, n)));
      // Counts from 1 for the log text while GetEntry counts from 0. A line is written for each
      // tenth entry and for the last: with 25 entries at 1, 11, 21 and 25.
      for (int i = 1; i <= n; ++i) {
        entries.push_back(cache_->GetEntry(i - 1));
        if ((i - 1) % 10 == 0 || i == n)
          WriteLogLine("Reading cache-list: " + cache_->GetFilePrefix() + " (" + std::to_string(i) + " of " +
                           std::to_string(n) + " entries)",
                       true, kLogSource);
      }
      // Null entries have to go before the model sorts, because the comparison dereferences each
      // pointer.
      entries.erase(std::remove(entries.begin(), entries.end(), nullptr), entries.end());
      WriteLogLine("Reading cache-list OK", true, kLogSource);
    } else {
      setEnabled(false);
    }
    // Runs without a cache too, with an empty list, so no pointers of the previous cache stay in
    // the model.
    Model->SetEntries(std::move(entries));
  }
  if (!cache_) return;
  GroupBox_CachedFiles->setTitle("Cached files (" + QString::number(cache_->Count()) + ")");
  Edit_FreeSpace->setText(QString::fromStdString(cache_->GetFreeDiskSpaceText()));
  Edit_FreeSpace->setToolTip(QString::fromStdString(cache_->GetDrivesInfoText()));
  Edit_UsedCache->setText(
      QString::fromStdString(TCachedFileAccessManager::FormatByteSize(cache_->GetTotalCachedSize())));
  // Clamped as a 64-bit value before the cast, so 5000000000 shows as 100000 instead of being cut
  // to some other number. Setting the value does not raise editingFinished, so nothing is written
  // back to the cache here.
  SpinEdit_MaxCacheSizeMB->setValue(int(std::clamp<int64_t>(cache_->GetMaxMBytesToStore(), 0, kLimitMB)));
  SpinEdit_KeepFreeOnLocation->setValue(int(std::clamp<int64_t>(cache_->GetMinMBytesToKeepFree(), 0, kLimitMB)));
}

void TFrame_CacheFileManager::Button_CacheLocation_BrowseClick() {
  if (!cache_) return;
  TKELOpenDialog dialog(this);
  dialog.SetInitialDir(FolderPart(Edit_CacheLocation->text().toStdString()));
  // The dialog asks for a file, but only the folder part of the answer is used, so any name will
  // do.
  dialog.SetFileName("- not important -");
  if (!dialog.Execute()) return;
  Edit_CacheLocation->setText(QString::fromStdString(FolderPart(dialog.GetFileName())));
  // A browsed folder goes through the same checks as a typed one.
  Edit_CacheLocationExit();
}

// Accepts the folder only if it exists and differs from the present one by more than case;
// otherwise the field goes back to the present location. The text needs its final slash:
// "/data/cache" counts as "/data/", "/data/cache/" as itself.
void TFrame_CacheFileManager::Edit_CacheLocationExit() {
  if (!cache_) return;
  const std::string folder = FolderPart(Edit_CacheLocation->text().toStdString());
  const std::string current = cache_->GetCacheLocation();
  // With an error code is_directory answers false for an unreadable path instead of throwing.
  std::error_code error;
  if (!folder.empty() && std::filesystem::is_directory(folder, error) &&
      QString::fromStdString(folder).compare(QString::fromStdString(current), Qt::CaseInsensitive) != 0) {
    cache_->SetCacheLocation(folder);
    // The pointer is unchanged, so only force makes the frame read the entries of the new
    // location.
    ShowCache(cache_, true);
  } else {
    Edit_CacheLocation->setText(QString::fromStdString(current));
  }
}

void TFrame_CacheFileManager::SpinEdit_MaxCacheSizeMBExit() {
  if (cache_) cache_->SetMaxMBytesToStore(SpinEdit_MaxCacheSizeMB->value());
}

void TFrame_CacheFileManager::SpinEdit_KeepFreeOnLocationExit() {
  if (cache_) cache_->SetMinMBytesToKeepFree(SpinEdit_KeepFreeOnLocation->value());
}

void TFrame_CacheFileManager::Button_UpdateCacheClick() {
  if (busy_ || !cache_) return;
  // Shared with DeleteSelectedItems: while one of the two runs, neither can start again.
  busy_ = true;
  cache_->UpdateAllEntries(false);
  ShowCache(cache_, true);
  busy_ = false;
}

std::vector<TCachedFileInfos*> TFrame_CacheFileManager::SelectedEntries() const {
  std::vector<TCachedFileInfos*> entries;
  // selectedRows gives one index per fully selected row, whereas selectedIndexes would give one
  // per cell and so repeat each entry.
  for (const QModelIndex& row : VirtualStringTree_CachedFiles->selectionModel()->selectedRows())
    if (TCachedFileInfos* entry = Model->Entry(row.row())) entries.push_back(entry);
  return entries;
}

void TFrame_CacheFileManager::DeleteSelectedItems() {
  if (busy_ || !cache_) return;
  // Any answer other than Yes, including a closed box, leaves everything as it was.
  if (TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Really delete all selected cache-files from HD and cache-list?",
                                                   "Confirm delete", 0, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  busy_ = true;
  {
    const TProgramBusyScope programBusy;
    // Must be read before the model is emptied, since the reset clears the selection the entries
    // are found by.
    const std::vector<TCachedFileInfos*> chosen = SelectedEntries();
    // The rows are let go first: the entries they point to are freed one by one.
    Model->SetEntries({});
    for (TCachedFileInfos* entry : chosen) {
      // The name is taken while the entry still exists; after DeleteEntry the pointer must not be
      // used.
      WriteLogLine("Deleting cache-entry: " + entry->GetDisplayName(), true, kLogSource);
      cache_->DeleteEntry(entry, -1);
    }
  }
  // Refills the list from what the cache still holds, also when nothing was selected.
  ShowCache(cache_, true);
  busy_ = false;
}

void TFrame_CacheFileManager::PopupMenu_FileListPopup() {
  MenuItem_Delete->setEnabled(VirtualStringTree_CachedFiles->selectionModel()->hasSelection());
}
