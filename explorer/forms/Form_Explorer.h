#pragma once
// The tool window "Explorer": a folder's files as a report, icons or thumbnails, filtered
// by the program's file types, with a location box, a history and the view settings. Its
// expensive set-up waits for the main window's idle pass (InitializeExplorer). Other
// windows read its selection through SelectedFileCount and the GetSelected... calls.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer/ExplorerFolderWatch.h"
#include "explorer/forms/KELVirtualExplorerListviewWithThumbs.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

inline constexpr uint32_t kExplorerContentCheckMs = 10000;
inline constexpr uint32_t kExplorerStatusRefreshMs = 250;
inline constexpr uint32_t kExplorerFilterDelayMs = 50;
// How long typing in the location box must pause before a complete folder path is gone to.
inline constexpr uint32_t kExplorerLocationPauseMs = 1000;
inline constexpr int kExplorerHistoryLevels = 20;

// True until the first explorer has initialised.
extern bool ExplorerNotInitialized;

class TFormExplorer : public TFormMOXToolsWindow {
 public:
  // cache may be null; startThread as for the file list.
  explicit TFormExplorer(TCachedFileInfosWithThumbsManager* cache, bool startThread = true);
  ~TFormExplorer() override;

  int SelectedFileCount() const;
  void GetSelectedFileName(int index, std::string& name) const;
  void GetSelectedFileExt(int index, std::string& ext) const;
  void GetSelectedFilePath(int index, std::string& path) const;
  void GetCurrentFolder(std::string& path) const;
  void ShowFile(const std::string& fileName);
  void InitializeExplorer();
  bool Initialized() const { return initialized_; }
  void BeforeProjectOpen() {}
  void AfterProjectOpen() {}
  void ColorsChanged() {}
  void SaveSettings() override;
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;

  // The types the filter lets through: each listed extension in lower case and "/".
  const std::string& FilterText() const { return filterText_; }
  // Browses the file list to folder and notes it in the history.
  bool BrowseTo(const std::string& folder);
  void GoUp();
  // Opens the folder tree down to path and focuses its node; false when no root holds it.
  bool SelectFolderTreeNode(const std::string& path);
  void GoBack();
  void GoNext();
  // Selects the favourite of path (a folder or link of the favourites folder) and shows it.
  bool SelectFavorite(const std::string& path);
  // As the "Update" command: re-reads the file list.
  void UpdateContents();
  // Empties the location history ("Clear history" of the history menus).
  void ClearHistory();
  const std::vector<std::string>& History() const { return history_; }
  int HistoryPosition() const { return historyPos_; }
  // The two files of the window's state in the configuration folder.
  static std::filesystem::path ColumnsFile();
  static std::filesystem::path HistoryFile();
  // Which tree the file list follows.
  enum class TActiveTree { None, Favorites, Folders };
  TActiveTree ActiveTree() const { return activeTree_; }
  void SetActiveTree(TActiveTree tree) { activeTree_ = tree; }
  // Fills "New..." for the file list: a folder, then the desktop's templates.
  void FillNewMenu(QMenu* menu);
  // The hint over item index of the file list; "" for no item.
  std::string HintText(int index) const;
  // The view the menu items and buttons choose; keeps the focused item.
  void SetView(TViewStyleKELVirtualExplorerWithThumbs style, bool details);

  TKELVirtualExplorerListviewWithThumbs* ListView_Files = nullptr;
  QSlider* TrackBar_ThumbSize = nullptr;
  QSlider* TrackBar_Spacing_Hor = nullptr;
  QSlider* TrackBar_Spacing_Ver = nullptr;
  QSlider* TrackBar_HeightOfInfoArea = nullptr;
  QToolButton* SpeedButton_ShowFolders = nullptr;
  QToolButton* SpeedButton_ShowAllFiles = nullptr;
  QToolButton* SpeedButton_ShowTabs = nullptr;
  QToolButton* SpeedButton_Viewstyle_ThumbsWithFileInfos = nullptr;
  QToolButton* SpeedButton_Viewstyle_Thumbs = nullptr;
  QToolButton* SpeedButton_Viewstyle_Report = nullptr;
  QWidget* Panel_Left = nullptr;
  QTabWidget* PageControl_Left = nullptr;
  QTreeWidget* VirtualStringTree_Filter = nullptr;
  // The favourites folder, its sub-folders and links; a selected item shows in the list.
  QTreeWidget* VirtualExplorerTreeview_Favorites = nullptr;
  QLineEdit* VirtualExplorerCombobox_Location = nullptr;
  QAction* Action_History_Back = nullptr;
  QAction* Action_History_Next = nullptr;
  QLabel* StatusBar_Panel0 = nullptr;
  QLabel* StatusBar_Panel1 = nullptr;
  QMenu* PopupMenu_Files = nullptr;
  // Open, cut, copy, paste, rename, trash, "MOX" (PopupMenu_Files) and "New...".
  QMenu* PopupMenu_FileCommands = nullptr;
  QMenu* PopupMenu_Favorites = nullptr;
  QMenu* Menu_History_Back = nullptr;
  QMenu* Menu_History_Next = nullptr;
  // Folders under the home, desktop, documents and root folders.
  QTreeWidget* FolderTree_Directory = nullptr;
  class QSplitter* Splitter_Favorites_Location = nullptr;
  QAction* MI_Files_View_Report = nullptr;
  QAction* MI_Files_View_ThumbnailswithInfos = nullptr;
  QAction* MI_Files_View_ThumbnailsOnly = nullptr;
  QAction* MI_Files_View_Icons = nullptr;
  QAction* MI_Files_View_List = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool ShowsItem(const TExplorerItem& item) const;
  void BuildFilterTree();
  void BuildFavoritesTree();
  void FavoriteSelected(QTreeWidgetItem* item);
  void FilterItemChanged(QTreeWidgetItem* item);
  void RebuildFilterText();
  void RefreshStatus();
  void SyncViewControls();
  void ApplyDetailsHeight(int height);
  void HistoryChanged();

  void SetLeftPanelWidth(int width);
  void BuildFolderTree();
  void FillFolderNode(QTreeWidgetItem* node);
  void FillHistoryMenu(QMenu* menu, bool back);
  void GoToHistory(int position);
  void ListFolderChanged();
  void ApplyFolderTreeFraction();

  class QSplitter* split_ = nullptr;
  bool initialized_ = false;
  bool inIdleUpdate_ = false;
  bool inFilterChange_ = false;
  std::string filterText_;
  bool filterPending_ = false;
  uint32_t filterDueTick_ = 0;
  uint32_t nextContentCheck_ = 0;
  uint32_t nextStatusRefresh_ = 0;
  uint32_t lastTick_ = 0;
  // Typed in the location box: since its last navigation, and since the last idle pass.
  bool locationTyped_ = false;
  bool locationKeyed_ = false;
  uint32_t locationDueTick_ = 0;
  std::vector<std::string> history_;
  int historyPos_ = -1;
  TActiveTree activeTree_ = TActiveTree::Favorites;
  float folderTreeFraction_ = 0.5f;
  // The favourites folder and its sub-folders, read again at most every 10 s after a change.
  TExplorerFolderWatch favoritesWatch_;
  bool favoritesChanged_ = false;
  uint32_t nextFavoritesCheck_ = 0;
};
