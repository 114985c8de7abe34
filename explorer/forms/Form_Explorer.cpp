/*
 * Builds the explorer window and keeps its favourites tree, folder tree, location box, history and
 * file list on the same folder. A move to another folder goes through BrowseTo, which sends the
 * list there and then updates the box, the folder tree and the history; GoToHistory does the same
 * but only moves within the history. The constructor creates and connects the widgets, while
 * InitializeExplorer applies the stored state on the first IdleUpdate. From then on IdleUpdate
 * carries out delayed work by comparing tick counts, and SaveSettings writes back what
 * InitializeExplorer reads. Tree nodes carry their full path in Qt::UserRole, and code that
 * selects or fills nodes blocks signals where it must not look like a user's action.
 */
#include "explorer/forms/Form_Explorer.h"

#include <QAction>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QGroupBox>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "explorer/ExplorerFileCommands.h"
#include "explorer/Explorer_Favorites.h"
#include "explorer/forms/KELVirtualFavoritesExplorerTreeview.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"

namespace fs = std::filesystem;

// True until one form has run InitializeExplorer to its end. It is shared by every TFormExplorer,
// so a form made later skips the stored settings and keeps what its constructor set.
bool ExplorerNotInitialized = true;

namespace {

// One section holds the window's settings and also one key per file type, named by the bare
// extension. A new setting key must therefore not be equal to an extension.
constexpr const char* kExplorerSection = "Explorer_ToolWindow";

void LogExplorerWindow(const std::string& text) { WriteLogLine(text, true, "MOX Explorer"); }

// Returns the widget with its own type, so that it can be created, named and assigned in one
// expression.
template <typename T>
T* ExplorerNamed(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// The caption and state of these buttons are set by code as well; handlers hang on clicked, which
// setChecked does not emit, so code can change the state without starting the action.
QToolButton* ToggleButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* b = ExplorerNamed(new QToolButton(parent), name);
  b->setText(text);
  b->setToolTip(hint);
  b->setCheckable(true);
  return b;
}

// Page, key step and ticks share one width, but dragging or setValue can still give values between
// the ticks, such as the 24 used for the vertical spacing. Values outside min and max are clamped
// by the slider, and InitializeExplorer relies on that.
QSlider* TrackBar(QWidget* parent, const char* name, int min, int max, int page) {
  auto* s = ExplorerNamed(new QSlider(Qt::Horizontal, parent), name);
  s->setRange(min, max);
  s->setPageStep(page);
  s->setSingleStep(page);
  s->setTickInterval(page);
  s->setTickPosition(QSlider::TicksBelow);
  return s;
}

// The splitter above the folder tree carries its caption on the handle, as tall as one line.
class TLocationHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QSplitterHandle::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // drawText takes the baseline, so a y equal to the ascent puts the top of the text at the top
    // edge of the handle.
    painter.drawText(QPoint(8, fontMetrics().ascent()), QStringLiteral("Location:"));
  }
};

// Exists to supply TLocationHandle and a handle thick enough for its caption. QSplitter calls
// createHandle when a child is inserted, which happens after construction, so the override is
// already in force when the two trees are added.
class TLocationSplitter : public QSplitter {
 public:
  TLocationSplitter() : QSplitter(Qt::Vertical) { setHandleWidth(fontMetrics().height()); }

 protected:
  QSplitterHandle* createHandle() override { return new TLocationHandle(orientation(), this); }
};

// Brings folder paths to one form for comparison: "/a" and "/a/" both give "/a/", and an empty
// path gives "/".
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

// Creates the widgets from the toolbar down and connects them. Order matters: sliders get their
// first values before their signals are connected, and the folder tree is filled with signals
// blocked, because their handlers use ListView_Files, which is made later. No folder is browsed to
// here; that waits for InitializeExplorer.
TFormExplorer::TFormExplorer(TCachedFileInfosWithThumbsManager* cache, bool startThread)
    : TFormMOXToolsWindow(nullptr, "FormExplorer") {
  LogExplorerWindow("Creating Explorer...");
  SetCaption("Explorer");
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* toolbar = ExplorerNamed(new QToolBar(this), "ToolBar_Explorer");
  Action_History_Back = toolbar->addAction("Goto previous location", this, [this] { GoBack(); });
  Action_History_Back->setObjectName("Action_History_Back");
  Action_History_Back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  Action_History_Next = toolbar->addAction("Goto next location", this, [this] { GoNext(); });
  Action_History_Next->setObjectName("Action_History_Next");
  Action_History_Next->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  Action_History_Back->setEnabled(false);
  Action_History_Next->setEnabled(false);
  // Both menus start empty and are filled each time they are about to show, so they need no upkeep
  // when the history changes.
  Menu_History_Back = ExplorerNamed(new QMenu(this), "Menu_History_Back");
  Menu_History_Next = ExplorerNamed(new QMenu(this), "Menu_History_Next");
  Action_History_Back->setMenu(Menu_History_Back);
  Action_History_Next->setMenu(Menu_History_Next);
  connect(Menu_History_Back, &QMenu::aboutToShow, this, [this] { FillHistoryMenu(Menu_History_Back, true); });
  connect(Menu_History_Next, &QMenu::aboutToShow, this, [this] { FillHistoryMenu(Menu_History_Next, false); });
  QAction* menuButton = toolbar->addAction("MOX", this, [this] { PopupMenu_Files->popup(QCursor::pos()); });
  menuButton->setObjectName("ToolButton1");
  menuButton->setToolTip("Open explorer popup-menu");
  // The action was already appended by addAction; inserting it again moves it before the Back
  // action instead of showing it twice.
  toolbar->insertAction(Action_History_Back, menuButton);  // first on the bar
  QAction* up = toolbar->addAction("Up", this, [this] { GoUp(); });
  up->setObjectName("ToolButton2");
  up->setToolTip("Go up one level (Goto parent folder)");
  VirtualExplorerCombobox_Location = ExplorerNamed(new QLineEdit(toolbar), "VirtualExplorerCombobox_Location");
  {
    // Typed paths complete from the folders on disk.
    auto* folders = new QFileSystemModel(VirtualExplorerCombobox_Location);
    folders->setOption(QFileSystemModel::DontWatchForChanges);  // read as typed, no watch of its own
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders->setRootPath(QString());
    auto* completer = new QCompleter(folders, VirtualExplorerCombobox_Location);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    VirtualExplorerCombobox_Location->setCompleter(completer);
  }
  toolbar->addWidget(VirtualExplorerCombobox_Location);
  // textEdited comes from the user's typing and not from setText, so the box can be updated by
  // ListFolderChanged without being taken for a typed location. The handler only sets flags;
  // IdleUpdate, which has the tick count, starts the pause.
  connect(VirtualExplorerCombobox_Location, &QLineEdit::textEdited, this, [this] { locationKeyed_ = locationTyped_ = true; });
  layout->addWidget(toolbar);

  auto* split = split_ = new QSplitter(this);
  Panel_Left = ExplorerNamed(new QWidget(split), "Panel_Left");
  auto* leftLayout = new QVBoxLayout(Panel_Left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  PageControl_Left = ExplorerNamed(new QTabWidget(Panel_Left), "PageControl_Left");
  // The panel may be as narrow as the settings say, down to 10 pixels.
  PageControl_Left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  PageControl_Left->setMinimumWidth(0);
  Panel_Left->setMinimumWidth(10);
  leftLayout->addWidget(PageControl_Left);
  Splitter_Favorites_Location = ExplorerNamed(new TLocationSplitter, "Splitter_Favorites_Location");
  auto* favorites = new TKELVirtualFavoritesExplorerTreeview(Splitter_Favorites_Location);
  favorites->Root = FavoritesPath();
  // The tree is rebuilt first because the dropped item has no node yet. Then its node is selected,
  // which also shows it in the list, and its name is opened for editing.
  favorites->OnDropped = [this](const fs::path& made) {
    BuildFavoritesTree();
    if (SelectFavorite(made.string())) VirtualExplorerTreeview_Favorites->editItem(VirtualExplorerTreeview_Favorites->currentItem());
  };
  VirtualExplorerTreeview_Favorites = ExplorerNamed(favorites, "VirtualExplorerTreeview_Favorites");
  VirtualExplorerTreeview_Favorites->setHeaderHidden(true);
  FolderTree_Directory = ExplorerNamed(new QTreeWidget(Splitter_Favorites_Location), "FolderTree_Directory");
  FolderTree_Directory->setHeaderHidden(true);
  Splitter_Favorites_Location->setChildrenCollapsible(false);
  PageControl_Left->addTab(Splitter_Favorites_Location, "Favorites");
  connect(VirtualExplorerTreeview_Favorites, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // InitializeExplorer selects the stored favourite while initialized_ is still false, so that
    // selection does not count as the user turning to the favourites. The favourite is still shown
    // in the list in both cases.
    if (item && initialized_) activeTree_ = TActiveTree::Favorites;
    FavoriteSelected(item);
  });
  // A favourite's name edited: the item is renamed on disk.
  connect(VirtualExplorerTreeview_Favorites, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int column) {
    const fs::path path = node->data(0, Qt::UserRole).toString().toStdString();
    const std::string name = node->text(column).toStdString();
    // itemChanged also reports changes other than a new name, so a text equal to the name on disk
    // is ignored.
    if (column != 0 || name == path.filename().string()) return;
    fs::path renamed;
    // The setData and setText below would raise itemChanged again and run this handler a second
    // time. On success the node takes its new path, which later look-ups by path need; on failure
    // it gets its old name back.
    QSignalBlocker quiet(VirtualExplorerTreeview_Favorites);
    if (explorer_files::RenameItem(path, name, &renamed))
      node->setData(0, Qt::UserRole, QString::fromStdString(renamed.string()));
    else
      node->setText(0, QString::fromStdString(path.filename().string()));
  });
  connect(FolderTree_Directory, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { FillFolderNode(node); });
  connect(FolderTree_Directory, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    if (!node) return;
    activeTree_ = TActiveTree::Folders;
    const std::string path = node->data(0, Qt::UserRole).toString().toStdString();
    // The list is left alone when it already shows the folder. Otherwise selecting a node is a
    // full BrowseTo, with an entry in the history; GoUp uses this by selecting the parent node.
    if (!SameTextLocked(path, ListView_Files->Folder())) BrowseTo(path);
  });
  // splitterMoved is raised when the handle is moved, not by setSizes, so ApplyFolderTreeFraction
  // does not feed back into the stored share. A folder tree 100 pixels high in a splitter of 400
  // gives 0.25, which is then kept when the window is resized.
  connect(Splitter_Favorites_Location, &QSplitter::splitterMoved, this, [this] {
    const int total = Splitter_Favorites_Location->height();
    if (total > 0) folderTreeFraction_ = float(FolderTree_Directory->height()) / float(total);
  });
  BuildFolderTree();
  Splitter_Favorites_Location->installEventFilter(this);
  VirtualStringTree_Filter = ExplorerNamed(new QTreeWidget, "VirtualStringTree_Filter");
  VirtualStringTree_Filter->setHeaderLabels({"Filetype", "Extension"});
  VirtualStringTree_Filter->setColumnWidth(0, 150);
  PageControl_Left->addTab(VirtualStringTree_Filter, "Filter");
  connect(VirtualStringTree_Filter, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { FilterItemChanged(item); });
  auto* viewPage = new QWidget;
  auto* viewLayout = new QVBoxLayout(viewPage);
  // Puts one slider into a titled box and adds the box to the page, so the order of the calls
  // below is the order on screen.
  auto group = [&](const char* title, QSlider* bar) {
    auto* box = new QGroupBox(title, viewPage);
    (new QVBoxLayout(box))->addWidget(bar);
    viewLayout->addWidget(box);
  };
  TrackBar_Spacing_Hor = TrackBar(viewPage, "TrackBar_Spacing_Hor", 0, 40, 10);
  TrackBar_Spacing_Ver = TrackBar(viewPage, "TrackBar_Spacing_Ver", 0, 40, 10);
  TrackBar_HeightOfInfoArea = TrackBar(viewPage, "TrackBar_HeightOfInfoArea", 1, 3, 1);
  TrackBar_HeightOfInfoArea->setValue(3);  // the details' 40 pixels
  TrackBar_Spacing_Hor->setValue(10);
  TrackBar_Spacing_Ver->setValue(24);
  group("Thumbnail spacing X", TrackBar_Spacing_Hor);
  group("Thumbnail spacing Y", TrackBar_Spacing_Ver);
  group("Height of info-area", TrackBar_HeightOfInfoArea);
  viewLayout->addStretch();
  PageControl_Left->addTab(viewPage, "Viewstyle");

  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  SpeedButton_ShowTabs = ToggleButton(right, "SpeedButton_ShowTabs", "<--",
                                      "Show or Hide tabs containing Location, History and Filter sheets");
  SpeedButton_ShowFolders = ToggleButton(right, "SpeedButton_ShowFolders", "Folders", "If pressed, folders are displayed");
  SpeedButton_ShowAllFiles = ToggleButton(
      right, "SpeedButton_ShowAllFiles", "All",
      "If pressed, all files in current location are shown, not only those checked in the filter list");
  SpeedButton_Viewstyle_ThumbsWithFileInfos = ToggleButton(right, "SpeedButton_Viewstyle_ThumbsWithFileInfos", "T+",
                                                           "Viewstyle: Thumbnails with file-infos");
  SpeedButton_Viewstyle_Thumbs =
      ToggleButton(right, "SpeedButton_Viewstyle_Thumbs", "T", "Viewstyle: Thumbnails without file-infos");
  SpeedButton_Viewstyle_Report =
      ToggleButton(right, "SpeedButton_Viewstyle_Report", "R", "Viewstyle: Report (All file-infos)");
  TrackBar_ThumbSize = TrackBar(right, "TrackBar_ThumbSize", 16, 256, 16);
  TrackBar_ThumbSize->setValue(128);
  TrackBar_ThumbSize->setToolTip("Adjust thumbnail-size");
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton_ShowTabs, SpeedButton_ShowFolders, SpeedButton_ShowAllFiles,
                                                    SpeedButton_Viewstyle_ThumbsWithFileInfos, SpeedButton_Viewstyle_Thumbs,
                                                    SpeedButton_Viewstyle_Report, TrackBar_ThumbSize})
    bar->addWidget(w);
  rightLayout->addLayout(bar);
  ListView_Files = ExplorerNamed(new TKELVirtualExplorerListviewWithThumbs(right, cache, startThread), "ListView_Files");
  ListView_Files->SetThumbBorder(tbRaised);
  // The list asks ShowsItem, which reads the two toggle buttons and filterText_. A change of these
  // shows only after a Rebuild, hence the Rebuild calls on the buttons and the delayed one after a
  // filter change.
  ListView_Files->SetItemFilter([this](const TExplorerItem& item) { return ShowsItem(item); });
  ListView_Files->OnNotifierEventTriggered = [] {};
  // Item views receive mouse and tooltip events on their viewport, not on the view itself, so
  // eventFilter has to be installed there, for both controls.
  ListView_Files->ListControl()->viewport()->installEventFilter(this);
  ListView_Files->ReportControl()->viewport()->installEventFilter(this);
  rightLayout->addWidget(ListView_Files, 1);
  auto* status = ExplorerNamed(new QWidget(right), "StatusBar_Files");
  auto* statusLayout = new QHBoxLayout(status);
  statusLayout->setContentsMargins(2, 0, 2, 0);
  StatusBar_Panel0 = new QLabel(status);
  StatusBar_Panel1 = new QLabel(status);
  statusLayout->addWidget(StatusBar_Panel0);
  statusLayout->addWidget(StatusBar_Panel1, 1);
  rightLayout->addWidget(status);
  layout->addWidget(split, 1);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  // Needs both children of split_ in place, since it sets a size for each.
  SetLeftPanelWidth(188);

  PopupMenu_Files = ExplorerNamed(new QMenu(this), "PopupMenu_Files");
  PopupMenu_Files->addAction("Viewstyles:")->setEnabled(false);
  // A click on a checkable action toggles its check by itself, so choosing the active view again
  // would uncheck it. SetView ends in SyncViewControls, which sets the checks from the list's real
  // state.
  auto viewItem = [&](const char* name, const char* text, TViewStyleKELVirtualExplorerWithThumbs style, bool details) {
    QAction* a = PopupMenu_Files->addAction(text, this, [this, style, details] { SetView(style, details); });
    a->setObjectName(name);
    a->setCheckable(true);
    return a;
  };
  MI_Files_View_Report = viewItem("MI_Files_View_Report", "Report (no thumbnails images, but all other file-infos)",
                                  vsKELListViewwithThumbs_Report, false);
  MI_Files_View_ThumbnailswithInfos = viewItem("MI_Files_View_ThumbnailswithInfos", "Thumbnails with file-infos",
                                               vsKELListViewwithThumbs_Thumbnails, true);
  MI_Files_View_ThumbnailsOnly =
      viewItem("MI_Files_View_ThumbnailsOnly", "Thumbnails only", vsKELListViewwithThumbs_Thumbnails, false);
  MI_Files_View_Icons = viewItem("MI_Files_View_Icons", "Icons (of filetype)", vsKELListViewwithThumbs_Icon, false);
  MI_Files_View_List = viewItem("MI_Files_View_List", "List (with small icons)", vsKELListViewwithThumbs_List, false);
  PopupMenu_Files->addSeparator();
  PopupMenu_Files->addAction("Update", this, [this] { UpdateContents(); })
      ->setToolTip("Update all items (Rebuild thumbnail only if needed)");
  PopupMenu_Files->addAction("Rebuild thumbnails", this, [this] { ListView_Files->RefreshThumbnails(); })
      ->setToolTip("Rebuild all thumbnail images");
  PopupMenu_Files->addSeparator();
  QMenu* newFiles = PopupMenu_Files->addMenu("New...");
  newFiles->setObjectName("MI_Files_New");
  newFiles->menuAction()->setToolTip("Open popup-menu for creating new files, folders etc...");
  connect(newFiles, &QMenu::aboutToShow, this, [this, newFiles] { FillNewMenu(newFiles); });
  SetPopupMenu(PopupMenu_Files);

  // The file list's own menu; its keys work while the list has the focus.
  PopupMenu_FileCommands = ExplorerNamed(new QMenu(this), "PopupMenu_FileCommands");
  // An action with a key is added to the list as well as to the menu, and its shortcut is limited
  // to the list and its children. Without that limit, Delete or Ctrl+C typed in the location box
  // could act on the selected files. An empty key leaves a plain menu entry.
  auto command = [&](const char* name, const char* text, QKeySequence key, std::function<void()> run) {
    QAction* a = PopupMenu_FileCommands->addAction(text, this, std::move(run));
    a->setObjectName(name);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      ListView_Files->addAction(a);
    }
    return a;
  };
  command("MI_Files_Open", "Open", QKeySequence(),
          [this] { ListView_Files->OpenItem(ListView_Files->FocusedIndex()); });
  PopupMenu_FileCommands->addSeparator();
  command("MI_Files_Cut", "Cut", QKeySequence::Cut, [this] { ListView_Files->CopySelection(true); });
  command("MI_Files_Copy", "Copy", QKeySequence::Copy, [this] { ListView_Files->CopySelection(false); });
  command("MI_Files_Paste", "Paste", QKeySequence::Paste, [this] { ListView_Files->Paste(); });
  PopupMenu_FileCommands->addSeparator();
  command("MI_Files_Rename", "Rename", QKeySequence(Qt::Key_F2), [this] { ListView_Files->EditFocusedName(); });
  command("MI_Files_Trash", "Move to trash", QKeySequence(Qt::Key_Delete), [this] { ListView_Files->TrashSelection(); });
  PopupMenu_FileCommands->addSeparator();
  // The same menu object serves as this submenu, as the popup of the toolbar button and as the
  // context menu of the view buttons, so a change to it shows in all these places.
  PopupMenu_FileCommands->addMenu(PopupMenu_Files)->setText("MOX");
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView_Files->ListControl()),
                                  static_cast<QAbstractItemView*>(ListView_Files->ReportControl())}) {
    // One menu serves both controls. The position arrives in the viewport's coordinates, so it
    // must be mapped by the viewport of the view that was clicked, which is why view is captured.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& at) { PopupMenu_FileCommands->popup(view->viewport()->mapToGlobal(at)); });
  }
  // A folder opened in the list comes back to the form's BrowseTo, so that it gets into the
  // history, the box and the folder tree too.
  ListView_Files->OnOpenFolder = [this](const std::string& folder) { BrowseTo(folder); };

  // The favourites' menu: a new folder or a link to the shown folder, in the focused
  // favourite folder or the favourites folder itself.
  PopupMenu_Favorites = ExplorerNamed(new QMenu(this), "PopupMenu_Favorites");
  PopupMenu_Favorites->addAction("Update", this, [this] { BuildFavoritesTree(); });
  PopupMenu_Favorites->addSeparator();
  QMenu* newFavorite = PopupMenu_Favorites->addMenu("New...");
  // Picks where a new favourite goes: the selected item if it is a real folder, else the
  // favourites folder. A link to a folder is refused as a target, because the new item would then
  // be created in the linked folder, outside the favourites.
  auto favoriteTarget = [this] {
    fs::path target = FavoritesPath();
    if (QTreeWidgetItem* item = VirtualExplorerTreeview_Favorites->currentItem()) {
      const fs::path p = item->data(0, Qt::UserRole).toString().toStdString();
      std::error_code ec;
      if (!fs::is_symlink(p, ec) && fs::is_directory(p, ec)) target = p;
    }
    return target;
  };
  // A node exists only after the rebuild, so the tree is built again before the new item is looked
  // up. If it is not found, no editing starts.
  auto selectFavorite = [this](const fs::path& made) {
    BuildFavoritesTree();
    if (!SelectFavorite(made.string())) return;
    VirtualExplorerTreeview_Favorites->editItem(VirtualExplorerTreeview_Favorites->currentItem());
  };
  newFavorite->addAction("Folder", this, [favoriteTarget, selectFavorite] {
    const fs::path made = explorer_files::NewFolderIn(favoriteTarget());
    if (!made.empty()) selectFavorite(made);
  })->setObjectName("MI_Favorites_NewFolder");
  newFavorite->addAction("Link", this, [this, favoriteTarget, selectFavorite] {
    const fs::path shown = ListView_Files->Folder(), target = favoriteTarget();
    // The link is looked up under the shown folder's own name, so this depends on
    // CreateShortcutInFolder naming it that way. With no folder shown, nothing is created.
    if (!shown.empty() && CreateShortcutInFolder(shown, target)) selectFavorite(target / shown.filename());
  })->setObjectName("MI_Favorites_NewLink");
  VirtualExplorerTreeview_Favorites->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(VirtualExplorerTreeview_Favorites, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu_Favorites->popup(VirtualExplorerTreeview_Favorites->viewport()->mapToGlobal(at));
  });

  // clicked is raised by the user but not by setChecked, so SyncViewControls can set these buttons
  // without starting SetView again.
  connect(SpeedButton_Viewstyle_ThumbsWithFileInfos, &QToolButton::clicked, this,
          [this] { SetView(vsKELListViewwithThumbs_Thumbnails, true); });
  connect(SpeedButton_Viewstyle_Thumbs, &QToolButton::clicked, this,
          [this] { SetView(vsKELListViewwithThumbs_Thumbnails, false); });
  connect(SpeedButton_Viewstyle_Report, &QToolButton::clicked, this, [this] { SetView(vsKELListViewwithThumbs_Report, false); });
  for (QToolButton* b : {SpeedButton_Viewstyle_ThumbsWithFileInfos, SpeedButton_Viewstyle_Thumbs, SpeedButton_Viewstyle_Report}) {
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(b, &QToolButton::customContextMenuRequested, this, [this, b](const QPoint& at) { PopupMenu_Files->popup(b->mapToGlobal(at)); });
  }
  connect(SpeedButton_ShowFolders, &QToolButton::clicked, this, [this] { ListView_Files->Rebuild(); });
  connect(SpeedButton_ShowAllFiles, &QToolButton::clicked, this, [this] { ListView_Files->Rebuild(); });
  connect(TrackBar_ThumbSize, &QSlider::valueChanged, this, [this](int v) {
    // Width and height are set by two calls; with updates off, the state between them, when the
    // thumbnails are not square, is not painted.
    ListView_Files->setUpdatesEnabled(false);
    ListView_Files->SetThumbWidth(v);
    ListView_Files->SetThumbHeight(v);
    ListView_Files->setUpdatesEnabled(true);
  });
  connect(TrackBar_Spacing_Hor, &QSlider::valueChanged, this, [this](int v) { ListView_Files->SetThumbSpaceWidth(v); });
  connect(TrackBar_Spacing_Ver, &QSlider::valueChanged, this, [this](int v) { ListView_Files->SetThumbSpaceHeight(v); });
  connect(TrackBar_HeightOfInfoArea, &QSlider::valueChanged, this,
          [this](int v) { ListView_Files->SetThumbDetailsHeight(v * 12 + 4); });
  connect(VirtualExplorerCombobox_Location, &QLineEdit::returnPressed, this, [this] {
    // Enter goes there at once, so both flags are cleared; otherwise IdleUpdate would handle the
    // same text again after the pause.
    locationKeyed_ = locationTyped_ = false;
    activeTree_ = TActiveTree::Folders;
    const std::string typed = VirtualExplorerCombobox_Location->text().toStdString();
    LogExplorerWindow("Changing location: " + typed);
    if (!BrowseTo(typed)) LogExplorerWindow("No such folder: " + typed);
  });

  // Which file types are listed: one key per type, named by its extension.
  for (TFileTypeDescr& type : AllFileTypes)
    if (!type.HasFlags(ftfGroupHeader) && !type.Extension.empty())
      type.Listed = ReadGlobalBool(kExplorerSection, type.Extension, type.Listed);
  // The list's filter looks at filterText_ and not at the Listed flags, so it has to be rebuilt
  // once the stored flags are read.
  RebuildFilterText();
  LogExplorerWindow("Creating Explorer OK");
}

TFormExplorer::~TFormExplorer() = default;

// ---- Settings and set-up ----

void TFormExplorer::InitializeExplorer() {
  // Called on each IdleUpdate, but does its work once. A form that finds the settings already
  // applied by another form is only marked as initialized. The order below matters: the buttons
  // are set before the first folder is listed, the favourite is restored before the location, and
  // the history comes last because it is matched against the folder then shown.
  if (initialized_ || !ExplorerNotInitialized) {
    initialized_ = true;
    return;
  }
  LogExplorerWindow("Initializing Explorer...");
  SpeedButton_ShowFolders->setChecked(ReadGlobalBool(kExplorerSection, "SpeedButton_ShowFolders_Down", false));
  SpeedButton_ShowAllFiles->setChecked(ReadGlobalBool(kExplorerSection, "SpeedButton_ShowAllFiles_Down", false));
  // Needs the Listed flags, which the constructor has read. Signals are blocked while it fills the
  // tree, so no filter change is recorded.
  BuildFilterTree();
  // A stored width below 10 is raised to 10, the minimum width given to Panel_Left.
  SetLeftPanelWidth(std::max(10, ReadGlobalInteger(kExplorerSection, "Panel_Left_Width", 188)));
  PageControl_Left->setCurrentIndex(
      ReadGlobalInteger(kExplorerSection, "PageControl_Left_ActivePageIndex", PageControl_Left->currentIndex()));
  SpeedButton_ShowTabs->setChecked(ReadGlobalBool(kExplorerSection, "SpeedButton_ShowTabs_Down", false));

  // Each view key read True applies its view: the last one wins.
  SetView(vsKELListViewwithThumbs_Report, false);
  // Pairs each stored key with the view it stands for. Only thumbnails with file-infos is on by
  // default, so that is the view when no key is stored; if every key reads False, the report view
  // set just before remains.
  struct {
    const char* Key;
    bool Default;
    TViewStyleKELVirtualExplorerWithThumbs Style;
    bool Details;
  } const views[] = {
      {"MI_Files_View_Report_Checked", false, vsKELListViewwithThumbs_Report, false},
      {"MI_Files_View_ThumbnailswithInfos_Checked", true, vsKELListViewwithThumbs_Thumbnails, true},
      {"MI_Files_View_ThumbnailsOnly_Checked", false, vsKELListViewwithThumbs_Thumbnails, false},
      {"MI_Files_View_Icons_Checked", false, vsKELListViewwithThumbs_Icon, false},
      {"MI_Files_View_List_Checked", false, vsKELListViewwithThumbs_List, false},
  };
  for (const auto& v : views)
    if (ReadGlobalBool(kExplorerSection, v.Key, v.Default)) SetView(v.Style, v.Details);

  // Through the track bars, whose ranges bound the stored values.
  TrackBar_ThumbSize->setValue(ReadGlobalInteger(kExplorerSection, "Thumb_Size", 128));
  // Set directly as well, because the slider raises valueChanged only when its value changes. A
  // stored 128 equals the constructor's value and would otherwise never reach the list; a stored
  // 300 is clamped to 256 and arrives here as 256. The two spacings below follow the same pattern.
  ListView_Files->SetThumbWidth(TrackBar_ThumbSize->value());
  ListView_Files->SetThumbHeight(TrackBar_ThumbSize->value());
  TrackBar_Spacing_Hor->setValue(ReadGlobalInteger(kExplorerSection, "Thumb_Spacing_X", 10));
  ListView_Files->SetThumbSpaceWidth(TrackBar_Spacing_Hor->value());
  TrackBar_Spacing_Ver->setValue(ReadGlobalInteger(kExplorerSection, "Thumb_Spacing_Y", 24));
  ListView_Files->SetThumbSpaceHeight(TrackBar_Spacing_Ver->value());
  ApplyDetailsHeight(ReadGlobalInteger(kExplorerSection, "ThumbInfoHeight", 40));

  LogExplorerWindow("Scanning for installed projects...");
  // Must run before BuildFavoritesTree, which lists what is on disk at that moment.
  SetUpFavorites(InstalledContentFolders());
  LogExplorerWindow("Settings Favorites base-path...");
  BuildFavoritesTree();
  const std::string projects = FavoritesProjectsPath().string();
  LogExplorerWindow("Restoring Favorites...");
  // Selecting the favourite already sends the list to its folder. The stored location is therefore
  // restored after it, or the favourite would replace it.
  SelectFavorite(ReadGlobalString(kExplorerSection, "ActualFavorite", projects));
  LogExplorerWindow("Restoring Location...");
  const std::string location = ReadGlobalString(kExplorerSection, "ActualLocation", projects);
  // A stored folder that can no longer be shown, for instance because it was deleted, is replaced
  // by the projects folder.
  if (!BrowseTo(location)) BrowseTo(projects);
  folderTreeFraction_ = float(ReadGlobalFloat(kExplorerSection, "FolderTree_Directory_HeightFactor", 0.5));
  ApplyFolderTreeFraction();
  {
    std::vector<explorer_files::TExplorerColumn> columns = ListView_Files->Columns();
    // Without a usable file the list keeps its own columns. They are set before the sorting, which
    // names its column by number.
    if (explorer_files::LoadColumnsFile(ColumnsFile(), columns)) {
      LogExplorerWindow("Loading explorer view-settings...");
      ListView_Files->SetColumns(columns);
    }
  }
  const int sortColumn = ReadGlobalInteger(kExplorerSection, "ListView_Files_SortColumn", ListView_Files->SortColumn());
  const int sortDirection = ReadGlobalInteger(kExplorerSection, "ListView_Files_SortDirection", int(ListView_Files->SortOrder()));
  // Only the exact value of descending order gives descending; another stored number falls back to
  // ascending.
  ListView_Files->SortBy(sortColumn, sortDirection == int(Qt::DescendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder);
  activeTree_ = ReadGlobalBool(kExplorerSection, "VirtualExplorerTreeview_Favorites_Active", true) ? TActiveTree::Favorites
                                                                                                 : TActiveTree::Folders;
  LogExplorerWindow("Restoring history...");
  {
    std::vector<std::string> locations;
    int current = -1;
    // A missing, unreadable or empty history leaves the entries that the BrowseTo calls above have
    // made. Code below indexes history_ with the loaded position, so it has to lie within the
    // loaded list.
    if (explorer_files::LoadHistoryFile(HistoryFile(), locations, current, kExplorerHistoryLevels) && !locations.empty()) {
      // The location just restored stays the current one.
      history_ = std::move(locations);
      historyPos_ = current;
      // With A, B, C loaded, B current and B shown, the whole list stays and Next still leads to
      // C. If D is shown instead, C is cut off and D appended, giving A, B, D with D current, just
      // as BrowseTo would do. The oldest entry goes when the list gets longer than
      // kExplorerHistoryLevels.
      if (!SameTextLocked(history_[size_t(historyPos_)], ListView_Files->Folder())) {
        history_.resize(size_t(historyPos_ + 1));
        history_.push_back(ListView_Files->Folder());
        if (int(history_.size()) > kExplorerHistoryLevels) history_.erase(history_.begin());
        historyPos_ = int(history_.size()) - 1;
      }
      HistoryChanged();
    }
  }
  LogExplorerWindow("Initializing Explorer OK");
  ExplorerNotInitialized = false;
  initialized_ = true;
  // The list has just been filled with the current filter, so a refresh still waiting would be
  // wasted work.
  filterPending_ = false;
}

// The right side keeps at least 100 pixels in the request, even before the splitter has its real
// width. With a splitter 640 wide, 188 gives 188 and 452; with one only 200 wide the total becomes
// 288, and QSplitter fits the sizes 188 and 100 to the room it has.
void TFormExplorer::SetLeftPanelWidth(int width) {
  const int total = std::max(split_->width(), width + 100);
  split_->setSizes({width, total - width});
}

void TFormExplorer::ApplyDetailsHeight(int height) {
  // The exact height is set first and stays if the slider need not move: 40 gives (40 - 4) / 12 =
  // 3, the position it starts with. A height of 30 gives 26 / 12 = 2; the slider moves from 3 to
  // 2, and the list gets 2 * 12 + 4 = 28.
  ListView_Files->SetThumbDetailsHeight(height);
  // The bar shows (height - 4) div 12; moving it sets its own height.
  QSignalBlocker quiet(TrackBar_HeightOfInfoArea);
  const int before = TrackBar_HeightOfInfoArea->value();
  TrackBar_HeightOfInfoArea->setValue((height - 4) / 12);
  if (TrackBar_HeightOfInfoArea->value() != before)
    ListView_Files->SetThumbDetailsHeight(TrackBar_HeightOfInfoArea->value() * 12 + 4);
}

// Writes the keys that InitializeExplorer and the constructor read, so a key or default changed
// here needs the same change there. The view keys are taken from the menu checks, of which
// SyncViewControls sets at most one, so reading them back does not depend on the rule that the
// last one wins.
void TFormExplorer::SaveSettings() {
  TFormMOXToolsWindow::SaveSettings();
  WriteGlobalBool(kExplorerSection, "VirtualExplorerTreeview_Favorites_Active", activeTree_ == TActiveTree::Favorites);
  WriteGlobalBool(kExplorerSection, "SpeedButton_ShowTabs_Down", SpeedButton_ShowTabs->isChecked());
  WriteGlobalInteger(kExplorerSection, "Panel_Left_Width", split_->sizes().value(0));
  WriteGlobalInteger(kExplorerSection, "PageControl_Left_ActivePageIndex", PageControl_Left->currentIndex());
  WriteGlobalFloat(kExplorerSection, "FolderTree_Directory_HeightFactor", folderTreeFraction_);
  WriteGlobalBool(kExplorerSection, "MI_Files_View_Report_Checked", MI_Files_View_Report->isChecked());
  WriteGlobalBool(kExplorerSection, "MI_Files_View_ThumbnailswithInfos_Checked", MI_Files_View_ThumbnailswithInfos->isChecked());
  WriteGlobalBool(kExplorerSection, "MI_Files_View_ThumbnailsOnly_Checked", MI_Files_View_ThumbnailsOnly->isChecked());
  WriteGlobalBool(kExplorerSection, "MI_Files_View_Icons_Checked", MI_Files_View_Icons->isChecked());
  WriteGlobalBool(kExplorerSection, "MI_Files_View_List_Checked", MI_Files_View_List->isChecked());
  WriteGlobalInteger(kExplorerSection, "Thumb_Size", ListView_Files->ThumbWidth());
  WriteGlobalInteger(kExplorerSection, "Thumb_Spacing_X", ListView_Files->ThumbSpaceWidth());
  WriteGlobalInteger(kExplorerSection, "Thumb_Spacing_Y", ListView_Files->ThumbSpaceHeight());
  WriteGlobalInteger(kExplorerSection, "ThumbInfoHeight", ListView_Files->ThumbDetailsHeight());
  WriteGlobalInteger(kExplorerSection, "ListView_Files_SortDirection", int(ListView_Files->SortOrder()));
  WriteGlobalInteger(kExplorerSection, "ListView_Files_SortColumn", ListView_Files->SortColumn());
  std::error_code ec;
  // Both files below go into this folder. An error here is not reported by itself; it shows as a
  // failed write, which is logged.
  fs::create_directories(ConfigurationPath, ec);
  if (!explorer_files::SaveColumnsFile(ColumnsFile(), ListView_Files->Columns()))
    LogExplorerWindow("Cannot write " + ColumnsFile().string());
  if (!explorer_files::SaveHistoryFile(HistoryFile(), history_, historyPos_))
    LogExplorerWindow("Cannot write " + HistoryFile().string());
  WriteGlobalBool(kExplorerSection, "SpeedButton_ShowAllFiles_Down", SpeedButton_ShowAllFiles->isChecked());
  WriteGlobalBool(kExplorerSection, "SpeedButton_ShowFolders_Down", SpeedButton_ShowFolders->isChecked());
  for (const TFileTypeDescr& type : AllFileTypes)
    if (!type.HasFlags(ftfGroupHeader) && !type.Extension.empty())
      WriteGlobalBool(kExplorerSection, type.Extension, type.Listed);
  // With no folder shown, the stored location stays as it was instead of being overwritten by an
  // empty one. The favourite below is treated the same way when none is selected.
  if (!ListView_Files->Folder().empty()) WriteGlobalString(kExplorerSection, "ActualLocation", ListView_Files->Folder());
  if (QTreeWidgetItem* favorite = VirtualExplorerTreeview_Favorites->currentItem())
    WriteGlobalString(kExplorerSection, "ActualFavorite", favorite->data(0, Qt::UserRole).toString().toStdString());
}

// ---- Periodic update ----

void TFormExplorer::IdleUpdate(QObject* sender, uint32_t nowMs) {
  // Does nothing while the program closes or is busy. inIdleUpdate_ stops a second entry when
  // something called from here processes events and the idle call comes round again; it is cleared
  // only at the end, so a return added further down must clear it too.
  if (ProgramClosing.load() || IsProgramBusy() || inIdleUpdate_) return;
  inIdleUpdate_ = true;
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  // FilterItemChanged has no tick count of its own and uses this one to work out when the list is
  // due.
  lastTick_ = nowMs;
  ListView_Files->SetLastIdleTick(nowMs);
  InitializeExplorer();
  if (isVisible() && initialized_) {
    // The tick counter is 32 bits and wraps round, so times are compared by the sign of their
    // difference. With a due tick of 5, just after a wrap, a now of 0xFFFFFFFF gives -6, not yet
    // due, while 10 gives 5, due. A plain now >= due would fire too early in the first case. The
    // checks below use the same form and hold for distances under 2^31 ms, about 24 days.
    if (filterPending_ && int32_t(nowMs - filterDueTick_) >= 0 && ProgramStarted.load()) {
      filterPending_ = false;
      UpdateContents();
    }
    // Changes on disk are taken up at most once per kExplorerContentCheckMs, so a folder that is
    // being written to all the time does not keep the list rebuilding.
    if (ListView_Files->ContentChanged() && ProgramStarted.load() && int32_t(nowMs - nextContentCheck_) >= 0) {
      nextContentCheck_ = nowMs + kExplorerContentCheckMs;
      ListView_Files->HandleContentChanged();
    }
    // The favourites follow changes on disk, re-read at most every 10 s.
    if (favoritesWatch_.Poll().Structure) favoritesChanged_ = true;
    if (favoritesChanged_ && int32_t(nowMs - nextFavoritesCheck_) >= 0) {
      nextFavoritesCheck_ = nowMs + kExplorerContentCheckMs;
      BuildFavoritesTree();
    }
    // A pressed button means a hidden panel, so equal states are a mismatch, and only then are the
    // panel and the caption changed. This is also what applies the stored button state after
    // set-up.
    if (SpeedButton_ShowTabs->isChecked() == Panel_Left->isVisible()) {
      Panel_Left->setVisible(!SpeedButton_ShowTabs->isChecked());
      SpeedButton_ShowTabs->setText(Panel_Left->isVisible() ? "<--" : "-->");
    }
    // While the panel is shown it is widened to 30 pixels when narrower, so its handle and tabs
    // can still be found.
    if (Panel_Left->isVisible() && split_->sizes().value(0) < 30) SetLeftPanelWidth(30);
    // A typed location is gone to on Enter, or after a pause once its last name is complete
    // (the text ends in "/"); a partial name is never browsed to, and the box keeps what is
    // being typed.
    if (locationKeyed_) {
      // Each edit sets locationKeyed_ again and so restarts the pause; the due tick is set here
      // because the edit handler does not know the time.
      locationKeyed_ = false;
      locationDueTick_ = nowMs + kExplorerLocationPauseMs;
    }
    if (locationTyped_ && int32_t(nowMs - locationDueTick_) >= 0) {
      // Cleared before the checks, so a text that is not a folder is tried once and not on every
      // idle call. The next edit starts a new pause.
      locationTyped_ = false;
      const QString typed = VirtualExplorerCombobox_Location->text();
      std::error_code ec;
      // Both sides get a closing slash before they are compared, so "/data/" typed while "/data"
      // is shown does not browse again.
      if (typed.endsWith('/') && fs::is_directory(typed.toStdString(), ec) &&
          !SameTextLocked(WithSlash(typed.toStdString()), WithSlash(ListView_Files->Folder()))) {
        LogExplorerWindow("Changing location: " + typed.toStdString());
        // BrowseTo writes the list's folder into the box, which would drop the typed slash and
        // move the cursor while the user is still typing. The text and the cursor are therefore
        // put back.
        const int cursor = VirtualExplorerCombobox_Location->cursorPosition();
        BrowseTo(typed.toStdString());
        VirtualExplorerCombobox_Location->setText(typed);
        VirtualExplorerCombobox_Location->setCursorPosition(cursor);
      }
    }
    // Status and buttons are refreshed by time rather than by signals, so a change of selection
    // can show in the status bar up to kExplorerStatusRefreshMs late.
    if (int32_t(nowMs - nextStatusRefresh_) >= 0) {
      nextStatusRefresh_ = nowMs + kExplorerStatusRefreshMs;
      RefreshStatus();
      SyncViewControls();
    }
  }
  inIdleUpdate_ = false;
}

void TFormExplorer::RefreshStatus() {
  // The selection is fetched once, so the count and the item described below come from the same
  // state. With nothing selected the method leaves before front() is used, which needs at least
  // one entry.
  const std::vector<int> selected = ListView_Files->SelectedIndexes();
  StatusBar_Panel0->setText(QString::fromStdString(std::to_string(selected.size()) + " of " +
                                                   std::to_string(ListView_Files->ItemCount()) +
                                                   ListView_Files->GetQueueText("  ")));
  if (selected.empty()) {
    StatusBar_Panel1->setText("nothing selected...");
    return;
  }
  const TExplorerItem& item = ListView_Files->Item(selected.front());
  std::string text = item.Name + "  (" + item.TypeText;
  const int focused = ListView_Files->FocusedIndex();
  if (focused >= 0)
    if (TCachedFileInfosWithThumb* entry = ListView_Files->EntryOfItem(focused)) text += " " + entry->GetDescription();
  if (!item.IsFolder) text += ", Size: " + TCachedFileAccessManager::FormatByteSize(item.Size);
  text += ", Modified: " + item.Modified.toString("dd.MM.yyyy hh:mm:ss").toStdString() + ")";
  StatusBar_Panel1->setText(QString::fromStdString(text));
}

void TFormExplorer::SyncViewControls() {
  // Takes the list as the only source of the view state and sets menu checks and buttons from it.
  // Setting a check does not raise triggered or clicked, so no SetView comes back from here.
  // Thumbnails count as two views, told apart by ThumbDetails.
  const TViewStyleKELVirtualExplorerWithThumbs style = ListView_Files->ViewStyle();
  const bool thumbs = style == vsKELListViewwithThumbs_Thumbnails, details = ListView_Files->ThumbDetails();
  MI_Files_View_Report->setChecked(style == vsKELListViewwithThumbs_Report);
  MI_Files_View_ThumbnailswithInfos->setChecked(thumbs && details);
  MI_Files_View_ThumbnailsOnly->setChecked(thumbs && !details);
  MI_Files_View_Icons->setChecked(style == vsKELListViewwithThumbs_Icon);
  MI_Files_View_List->setChecked(style == vsKELListViewwithThumbs_List);
  SpeedButton_Viewstyle_Report->setChecked(style == vsKELListViewwithThumbs_Report);
  SpeedButton_Viewstyle_ThumbsWithFileInfos->setChecked(thumbs && details);
  SpeedButton_Viewstyle_Thumbs->setChecked(thumbs && !details);
  Action_History_Back->setEnabled(historyPos_ > 0);
  // A position of -1 means an empty history. Of three entries, position 0 allows only Next, 1
  // allows both and 2 only Back.
  Action_History_Next->setEnabled(historyPos_ >= 0 && historyPos_ + 1 < int(history_.size()));
}

void TFormExplorer::SetView(TViewStyleKELVirtualExplorerWithThumbs style, bool details) {
  // The focus is noted before the switch because the views lay out their items differently;
  // afterwards the same item is scrolled back into sight.
  const int focused = ListView_Files->FocusedIndex();
  ListView_Files->SetThumbDetails(details);
  ListView_Files->SetViewStyle(style);
  SyncViewControls();
  if (focused >= 0) ListView_Files->ScrollIntoView(focused);
}

// ---- Filter ----

bool TFormExplorer::ShowsItem(const TExplorerItem& item) const {
  // Folders depend only on the folder button, and files on the "All" button or else on their
  // extension. With both buttons pressed everything passes without a look at the item.
  const bool folders = SpeedButton_ShowFolders->isChecked(), all = SpeedButton_ShowAllFiles->isChecked();
  if (folders && all) return true;
  if (item.IsFolder) return folders;
  if (all) return true;
  // A link is judged by the extension of its target, since its own name may have another one or
  // none. Both sides are in lower case, and a file without an extension is shown only with "All"
  // pressed.
  const std::string ext = LowerCase(ExtractFileExtOrURL(item.IsLink ? item.TargetPath : item.Name));
  return !ext.empty() && filterText_.find(ext + "/") != std::string::npos;
}

void TFormExplorer::RebuildFilterText() {
  // Joins the listed extensions into one text that ShowsItem can search, each closed by a slash.
  // The slash keeps a shorter extension from matching the start of a longer one: "jpe/" is not
  // found in "jpeg/". Group headers and types without an extension are left out.
  filterText_.clear();
  for (const TFileTypeDescr& type : AllFileTypes)
    if (!type.HasFlags(ftfGroupHeader) && !type.Extension.empty() && type.Listed)
      filterText_ += LowerCase(type.Extension) + "/";
}

// Turns the flat AllFileTypes table into a tree by each entry's Level. Signals are blocked,
// because setting the checks would otherwise run FilterItemChanged for every node and write
// half-built states back into Listed.
void TFormExplorer::BuildFilterTree() {
  QSignalBlocker quiet(VirtualStringTree_Filter);
  VirtualStringTree_Filter->clear();
  std::vector<QTreeWidgetItem*> parents;
  for (size_t i = 0; i < AllFileTypes.size(); ++i) {
    const TFileTypeDescr& type = AllFileTypes[i];
    const int level = std::max(0, type.Level);
    // parents holds the chain of nodes above the current entry. For the levels 0, 1, 1, 0 it is
    // cut to sizes 0, 1, 1, 0, so both level 1 entries hang under the first node and the last one
    // starts a new top-level node. An entry may be at most one level deeper than the one before
    // it, or there is no node for it to hang under.
    parents.resize(size_t(level));
    auto* node = parents.empty() ? new QTreeWidgetItem(VirtualStringTree_Filter) : new QTreeWidgetItem(parents.back());
    node->setText(0, QString::fromStdString(type.Description));
    node->setText(1, QString::fromStdString(type.Extension));
    // The table index links the node to its entry, and FilterItemChanged uses it to find the flag
    // to set. AllFileTypes must therefore not be reordered while this tree stands.
    node->setData(0, Qt::UserRole, int(i));
    // A group follows its children: checked, unchecked or mixed.
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    if (!type.HasFlags(ftfGroupHeader)) node->setCheckState(0, type.Listed ? Qt::Checked : Qt::Unchecked);
    parents.push_back(node);
  }
}

void TFormExplorer::FilterItemChanged(QTreeWidgetItem* item) {
  // Checking a group makes Qt check its children, each with its own itemChanged, so the flags are
  // written from the children's calls and headers are skipped. Each call also moves the due tick
  // on, so that many changes end in a single rebuild of the list.
  if (inFilterChange_) return;
  inFilterChange_ = true;
  const int i = item->data(0, Qt::UserRole).toInt();
  if (i >= 0 && size_t(i) < AllFileTypes.size() && !AllFileTypes[size_t(i)].HasFlags(ftfGroupHeader))
    AllFileTypes[size_t(i)].Listed = item->checkState(0) == Qt::Checked;
  RebuildFilterText();
  filterPending_ = true;
  filterDueTick_ = lastTick_ + kExplorerFilterDelayMs;
  inFilterChange_ = false;
}

// ---- Favourites ----

void TFormExplorer::BuildFavoritesTree() {
  // Clearing the tree and selecting a node again would raise currentItemChanged and send the list
  // to the favourite. With signals blocked, a rebuild leaves the list's folder as it is.
  QSignalBlocker quiet(VirtualExplorerTreeview_Favorites);
  const QString selected =
      VirtualExplorerTreeview_Favorites->currentItem() ? VirtualExplorerTreeview_Favorites->currentItem()->data(0, Qt::UserRole).toString() : QString();
  VirtualExplorerTreeview_Favorites->clear();
  const fs::path root = FavoritesPath();
  // The watches are set anew with the nodes, so folders that have gone are dropped and new ones
  // are covered.
  favoritesWatch_.Clear();
  favoritesWatch_.WatchFolder(root.string(), false);
  std::function<void(const fs::path&, QTreeWidgetItem*, int)> add = [&](const fs::path& folder, QTreeWidgetItem* parent,
                                                                        int depth) {
    std::vector<fs::path> items;
    std::error_code ec;
    // Paths are collected first and then sorted, because directory_iterator gives them in no set
    // order. The error code form is used so that an unreadable folder ends the loop without an
    // exception and simply shows no children.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) items.push_back(it->path());
    std::sort(items.begin(), items.end());
    for (const fs::path& p : items) {
      auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(VirtualExplorerTreeview_Favorites);
      node->setText(0, QString::fromStdString(p.filename().string()));
      node->setData(0, Qt::UserRole, QString::fromStdString(p.string()));
      node->setFlags(node->flags() | Qt::ItemIsEditable);
      // Links are shown as leaves and not followed, so a link to a parent folder cannot lead round
      // in a circle. Depth limits the rest: from 5 at the root down to 0, where items are still
      // listed but not opened, which makes six levels of nodes.
      if (depth > 0 && !fs::is_symlink(p, ec) && fs::is_directory(p, ec)) {
        favoritesWatch_.WatchFolder(p.string(), false);
        add(p, node, depth - 1);
      }
    }
  };
  add(root, nullptr, 5);
  favoritesChanged_ = false;
  // The old nodes are gone, so the former selection is found again by its path. If that item was
  // removed or renamed on disk, nothing is selected.
  if (!selected.isEmpty())
    for (QTreeWidgetItemIterator it(VirtualExplorerTreeview_Favorites); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toString() == selected) VirtualExplorerTreeview_Favorites->setCurrentItem(*it);
}

bool TFormExplorer::SelectFavorite(const std::string& path) {
  // Both paths are cleaned before they are compared, so a closing slash or a doubled one does not
  // hide a match. Unless signals are blocked, selecting the node also shows the favourite in the
  // list.
  const QString wanted = QDir::cleanPath(QString::fromStdString(path));
  for (QTreeWidgetItemIterator it(VirtualExplorerTreeview_Favorites); *it; ++it)
    if (QDir::cleanPath((*it)->data(0, Qt::UserRole).toString()) == wanted) {
      VirtualExplorerTreeview_Favorites->setCurrentItem(*it);
      return true;
    }
  return false;
}

void TFormExplorer::FavoriteSelected(QTreeWidgetItem* item) {
  if (!item) return;
  const std::string path = item->data(0, Qt::UserRole).toString().toStdString();
  // A link is shown by its target: a folder is browsed to, a file is shown in its folder.
  const QFileInfo info(QString::fromStdString(path));
  const std::string shown = info.isSymLink() ? info.symLinkTarget().toStdString() : path;
  // isDir follows links, so a link that leads to a folder through a second link is still treated
  // as a folder.
  if (QFileInfo(QString::fromStdString(shown)).isDir())
    BrowseTo(shown);
  else
    ShowFile(shown);
}

// ---- Locations ----

bool TFormExplorer::BrowseTo(const std::string& folder) {
  // The list decides whether the folder can be shown; if it refuses, the box, the tree and the
  // history stay as they are. Afterwards Folder() is used instead of the argument, so that the
  // list's own form of the path is stored.
  if (!ListView_Files->BrowseTo(folder)) return false;
  ListFolderChanged();
  if (historyPos_ < 0 || !SameTextLocked(history_[size_t(historyPos_)], ListView_Files->Folder())) {
    // Drops the entries ahead of the position before adding the new one: from A, B, C at A, going
    // to D leaves A, D at position 1. At -1 the list is cut to nothing first. Browsing to the
    // folder already current adds no entry, and a list that gets too long loses its oldest one.
    history_.resize(size_t(historyPos_ + 1));
    history_.push_back(ListView_Files->Folder());
    if (int(history_.size()) > kExplorerHistoryLevels) history_.erase(history_.begin());
    historyPos_ = int(history_.size()) - 1;
  }
  HistoryChanged();
  return true;
}

// Wherever the list went (a tree, the location box, a double click, the history), the location
// box and the folder tree show its folder.
void TFormExplorer::ListFolderChanged() {
  // setText does not raise textEdited, and SelectFolderTreeNode blocks the tree's signals, so
  // neither step starts another BrowseTo.
  VirtualExplorerCombobox_Location->setText(QString::fromStdString(ListView_Files->Folder()));
  SelectFolderTreeNode(ListView_Files->Folder());
}

void TFormExplorer::HistoryChanged() {
  std::string back = "Hirtory list: Goto previous location", next = "Hirtory list: Goto next location";
  // The hints name the folder a click would lead to. Without an entry in that direction only the
  // first line is left.
  if (historyPos_ > 0) back += "\n" + history_[size_t(historyPos_ - 1)];
  if (historyPos_ >= 0 && historyPos_ + 1 < int(history_.size())) next += "\n" + history_[size_t(historyPos_ + 1)];
  Action_History_Back->setToolTip(QString::fromStdString(back));
  Action_History_Next->setToolTip(QString::fromStdString(next));
  SyncViewControls();
}

void TFormExplorer::ClearHistory() {
  // The folder shown stays as the only entry, at position 0, because BrowseTo compares against the
  // current entry. With no folder shown the position goes back to -1.
  history_.clear();
  historyPos_ = -1;
  if (!ListView_Files->Folder().empty()) {
    history_.push_back(ListView_Files->Folder());
    historyPos_ = 0;
  }
  HistoryChanged();
}

void TFormExplorer::FillHistoryMenu(QMenu* menu, bool back) {
  menu->clear();
  // Nearest first, in the menu's direction.
  if (back) {
    // Each entry captures its index, not its path, so choosing one moves straight to that
    // position. With five entries at position 2, Back lists 1 and 0, and Next lists 3 and 4.
    for (int i = historyPos_ - 1; i >= 0; --i)
      menu->addAction(QString::fromStdString(history_[size_t(i)]), this, [this, i] { GoToHistory(i); });
  } else {
    for (int i = historyPos_ + 1; i >= 1 && i < int(history_.size()); ++i)
      menu->addAction(QString::fromStdString(history_[size_t(i)]), this, [this, i] { GoToHistory(i); });
  }
  menu->addSeparator();
  menu->addAction("Clear history", this, [this] { ClearHistory(); });
}

void TFormExplorer::GoToHistory(int position) {
  // The range check lets GoNext pass the position after the last entry without testing for it.
  // Unlike the form's BrowseTo, this calls the list directly and cuts nothing off, so the entries
  // ahead stay within reach after going back.
  if (position < 0 || position >= int(history_.size())) return;
  historyPos_ = position;
  ListView_Files->BrowseTo(history_[size_t(historyPos_)]);
  ListFolderChanged();
  HistoryChanged();
}

std::filesystem::path TFormExplorer::ColumnsFile() {
  return ConfigurationPath / ReplaceBlanksWithUnderscores("ORVEL_server_ExplorerColumns.cfg");
}

std::filesystem::path TFormExplorer::HistoryFile() {
  return ConfigurationPath / ReplaceBlanksWithUnderscores("ORVEL_server_ExplorerHistory.cfg");
}

void TFormExplorer::FillNewMenu(QMenu* menu) {
  // Filled each time the menu opens, so template files added or removed in the meantime are taken
  // into account.
  menu->clear();
  auto made = [this](const fs::path& p) {
    // An empty path means that nothing was created, and then there is nothing to select or rename.
    if (!p.empty()) ListView_Files->SelectAndEdit(p.string());
  };
  menu->addAction("Folder", this, [this, made] { made(explorer_files::NewFolderIn(ListView_Files->Folder())); })
      ->setObjectName("MI_Files_NewFolder");
  const auto templates = explorer_files::TemplateFiles();
  if (!templates.empty()) menu->addSeparator();
  for (const fs::path& t : templates)
    menu->addAction(QString::fromStdString(t.stem().string()), this,
                    [this, made, t] { made(explorer_files::NewFileFromTemplate(t, ListView_Files->Folder())); });
}

// ---- Folder tree ----

void TFormExplorer::BuildFolderTree() {
  // Makes only the root nodes; folders below them are read by FillFolderNode when needed. Signals
  // are blocked, as the constructor calls this before the list exists.
  QSignalBlocker quiet(FolderTree_Directory);
  FolderTree_Directory->clear();
  const QString roots[] = {QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QStringLiteral("/")};
  std::vector<QString> seen;
  for (const QString& root : roots) {
    const QString clean = QDir::cleanPath(root);
    // A root that is missing or already in the tree is skipped. Where the desktop or documents
    // folder is the home folder itself, only one node is made.
    if (clean.isEmpty() || !QFileInfo(clean).isDir() || std::find(seen.begin(), seen.end(), clean) != seen.end()) continue;
    seen.push_back(clean);
    auto* node = new QTreeWidgetItem(FolderTree_Directory);
    // The root directory has no file name, so its path is used as the text.
    node->setText(0, clean == "/" ? clean : QFileInfo(clean).fileName());
    node->setData(0, Qt::UserRole, clean);
    // A node without children would show no arrow and could not be opened, yet its children are
    // read only on opening; the arrow is therefore forced.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

void TFormExplorer::FillFolderNode(QTreeWidgetItem* node) {
  // Children once read are kept, so a node that has some is not read again. SelectFolderTreeNode
  // also calls this, on its way down to a folder that the user has not opened.
  if (!node || node->childCount() > 0) return;
  // Children are read when the folder is opened, folders (and hidden ones) only.
  const QDir dir(node->data(0, Qt::UserRole).toString());
  for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase)) {
    auto* child = new QTreeWidgetItem(node);
    child->setText(0, info.fileName());
    child->setData(0, Qt::UserRole, info.absoluteFilePath());
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // Only now is it known that the folder has no subfolders, so the forced arrow is taken away.
  if (node->childCount() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void TFormExplorer::ApplyFolderTreeFraction() {
  // A stored share outside 0 to 1 is brought into range. For a height of 400 with a handle of 16,
  // 0.5 gives 200 and 200, and 1.0 gives 16 and 384. The inner max keeps the upper bound of the
  // clamp at 1 or more when the splitter is lower than its handle, since std::clamp needs ordered
  // bounds.
  folderTreeFraction_ = std::clamp(folderTreeFraction_, 0.0f, 1.0f);
  const int total = std::max(2, Splitter_Favorites_Location->height());
  const int tree = std::clamp(int(float(total) * folderTreeFraction_), 1, std::max(1, total - Splitter_Favorites_Location->handleWidth()));
  Splitter_Favorites_Location->setSizes({total - tree, tree});
}

void TFormExplorer::GoBack() {
  if (historyPos_ > 0) GoToHistory(historyPos_ - 1);
}

void TFormExplorer::GoNext() {
  if (historyPos_ >= 0) GoToHistory(historyPos_ + 1);
}

void TFormExplorer::GoUp() {
  // Through the folder tree: its focused node's parent, unless that node is a root.
  if (SelectFolderTreeNode(ListView_Files->Folder())) {
    // Signals are active again here, so selecting the parent node runs the tree's handler, which
    // browses to it. At a root nothing happens, even if that folder has a parent on disk, as the
    // home folder has.
    if (QTreeWidgetItem* parent = FolderTree_Directory->currentItem()->parent()) FolderTree_Directory->setCurrentItem(parent);
    return;
  }
  // A folder outside the tree's roots: its parent on disk.
  const QDir folder(QString::fromStdString(ListView_Files->Folder()));
  if (folder.isRoot() || ListView_Files->Folder().empty()) return;
  // path() gives the parent by text alone, which works for a folder that has no node in the tree.
  BrowseTo(QFileInfo(QString::fromStdString(ListView_Files->Folder())).path().toStdString());
}

// Selects the node for path and reports whether there is one; if not, the tree keeps its
// selection. It walks down from a root and reads unopened folders on the way, so it can touch the
// disk once per level.
bool TFormExplorer::SelectFolderTreeNode(const std::string& path) {
  // The root holding path most closely, then down through its children, read as opened.
  const QString wanted = QDir::cleanPath(QString::fromStdString(path));
  QTreeWidgetItem* best = nullptr;
  for (int i = 0; i < FolderTree_Directory->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = FolderTree_Directory->topLevelItem(i);
    const QString r = root->data(0, Qt::UserRole).toString();
    // The slash is added so that "/home/ann" does not count as lying in "/home/an"; "/" already
    // ends in one. Several roots can hold a path: for "/home/an/Desktop/x" the Desktop root wins
    // over the home folder and "/", as its path is the longest.
    const bool holds = wanted == r || wanted.startsWith(r.endsWith('/') ? r : r + '/');
    if (holds && (!best || r.size() > best->data(0, Qt::UserRole).toString().size())) best = root;
  }
  QTreeWidgetItem* node = best;
  // Each round goes one level down to the child that is wanted or contains it. If no child fits,
  // node becomes null and the result is false.
  while (node && node->data(0, Qt::UserRole).toString() != wanted) {
    FillFolderNode(node);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i) {
      const QString c = node->child(i)->data(0, Qt::UserRole).toString();
      if (wanted == c || wanted.startsWith(c + '/')) next = node->child(i);
    }
    node = next;
  }
  if (!node) return false;
  QSignalBlocker quiet(FolderTree_Directory);  // the list shows it already
  FolderTree_Directory->setCurrentItem(node);
  FolderTree_Directory->scrollToItem(node);
  return true;
}

void TFormExplorer::UpdateContents() { ListView_Files->Rebuild(); }

// ---- Hints ----

std::string TFormExplorer::HintText(int index) const {
  // An index outside the list gives an empty text, which eventFilter takes as a sign to hide the
  // hint.
  if (index < 0 || index >= ListView_Files->ItemCount()) return {};
  const TExplorerItem& item = ListView_Files->Item(index);
  std::string text;
  if (item.IsLink) {
    const QFileInfo target(QString::fromStdString(item.TargetPath));
    text = "Link to: " + target.fileName().toStdString() + "\r\n Location: " + target.absolutePath().toStdString();
  } else {
    text = item.Name;
  }
  std::string info = ReadFileInformationText(item.TargetPath);
  // Turns each line feed into a carriage return and line feed. After the insertion the line feed
  // stands at at + 1, so the search goes on at at + 2; from at + 1 it would find the same one
  // again and never end.
  for (size_t at = info.find('\n'); at != std::string::npos; at = info.find('\n', at + 2)) info.insert(at, "\r");
  text += "\r\n" + info + "\r\nLast write: " + item.Modified.toString("dd.MM.yyyy hh:mm:ss").toStdString();
  return text;
}

bool TFormExplorer::eventFilter(QObject* watched, QEvent* event) {
  // Applies the stored share again on every resize, so both trees grow and shrink in proportion.
  // The event is not consumed.
  if (watched == Splitter_Favorites_Location && event->type() == QEvent::Resize) ApplyFolderTreeFraction();
  const bool inList = watched == ListView_Files->ListControl()->viewport() || watched == ListView_Files->ReportControl()->viewport();
  // A click in the list means that neither tree is active, and SaveSettings then stores the
  // favourites as not active. The press still goes on to the list.
  if (inList && event->type() == QEvent::MouseButtonPress) activeTree_ = TActiveTree::None;
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    QAbstractItemView* view = watched == ListView_Files->ListControl()->viewport()
                                  ? static_cast<QAbstractItemView*>(ListView_Files->ListControl())
                                  : ListView_Files->ReportControl();
    const QModelIndex at = view->indexAt(help->pos());
    // The row is used directly as the item's index, so both controls must show the items in the
    // order of ListView_Files->Item.
    const std::string hint = at.isValid() ? HintText(at.row()) : std::string();
    if (hint.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(hint), view);
    // The event is consumed, so the view does not replace the hint with one of its own.
    return true;
  }
  return TFormMOXToolsWindow::eventFilter(watched, event);
}

// ---- What other windows read ----

int TFormExplorer::SelectedFileCount() const { return int(ListView_Files->SelectedIndexes().size()); }

// index counts within the selection, not within the list: with items 4 and 7 selected, 1 gives the
// name of item 7. Outside the selection the name is empty.
void TFormExplorer::GetSelectedFileName(int index, std::string& name) const {
  const std::vector<int> selected = ListView_Files->SelectedIndexes();
  name = index >= 0 && index < int(selected.size()) ? ListView_Files->Item(selected[size_t(index)]).Name : std::string();
}

// Relies on GetSelectedFileName giving an empty name for an index outside the selection, which
// leaves the extension empty too.
void TFormExplorer::GetSelectedFileExt(int index, std::string& ext) const {
  std::string name;
  GetSelectedFileName(index, name);
  ext = name.empty() ? std::string() : ExtractFileExtOrURL(name);
}

// For an index outside the selection this gives a folder and not an empty path, so a caller must
// not take every result for a file.
void TFormExplorer::GetSelectedFilePath(int index, std::string& path) const {
  const std::vector<int> selected = ListView_Files->SelectedIndexes();
  if (index >= 0 && index < int(selected.size()))
    path = ListView_Files->Item(selected[size_t(index)]).Path;
  else
    GetCurrentFolder(path);
}

// The result does not depend on the folder the list shows, and it ends in a slash, so a file name
// can be appended directly.
void TFormExplorer::GetCurrentFolder(std::string& path) const {
  // The folder tree's root, the desktop.
  path = WithSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
}

void TFormExplorer::ShowFile(const std::string& fileName) {
  if (fileName.empty()) return;
  QFileInfo info(QString::fromStdString(fileName));
  const std::string target = info.isSymLink() ? info.symLinkTarget().toStdString() : fileName;
  // What FileExistsOrURL does not accept is tried as a folder, so a folder path can lead here too.
  // If that fails as well, the list stays where it was.
  if (!FileExistsOrURL(target)) {
    BrowseTo(target);
    return;
  }
  if (!BrowseTo(QFileInfo(QString::fromStdString(target)).absolutePath().toStdString())) return;
  SelectFolderTreeNode(ListView_Files->Folder());
  // The index is looked up after BrowseTo, because the list now holds the items of the new folder.
  // The target's path is used, not that of the link.
  const int index = ListView_Files->IndexOfPath(target);
  ListView_Files->SelectOnly(index);
  // During InitializeExplorer a restored favourite can lead here; the item is then selected, but
  // the list is not scrolled yet.
  if (initialized_) ListView_Files->ScrollIntoView(index);
}
