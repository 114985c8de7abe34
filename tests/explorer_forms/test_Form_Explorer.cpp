// The explorer window on the offscreen platform, over real files and a real thumbnail
// cache; the thumbnail thread's wakes and the idle ticks are driven by the test.
#include "explorer/forms/Form_Explorer.h"
#include "explorer/forms/KELVirtualFavoritesExplorerTreeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QMouseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QSlider>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/ExplorerFileCommands.h"
#include "explorer/Explorer_Favorites.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "explorer/ThumbnailCacheFixture.h"
#include "support/CapturedDialogs.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Tests write settings to this section before they open the window, since it reads them while
// initialising.
constexpr const char* kExplorerTestSection = "Explorer_ToolWindow";

// Opens the explorer window over a temporary media folder and cache. Tests store their settings
// first, call Open, then move the window's time forward with IdleUpdate.
class ExplorerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cacheEnv_.Open();
    // The window reads its stored settings when this is set; a test that opens a second window
    // sets it again first.
    ExplorerNotInitialized = true;
    folder_ = cacheEnv_.env.Dir("media");
    fs::create_directories(folder_ / "Sub");
  }
  // Destroys the window while the cache it was given still exists.
  void TearDown() override { window_.reset(); }
  TFormExplorer& Open() {
    // The new window is built before the old one is destroyed by the assignment. References to an
    // earlier window are dangling after a second Open, so tests go on with the newly returned one.
    window_ = std::make_unique<TFormExplorer>(cache_.get(), false);
    window_->InitializeExplorer();
    return *window_;
  }
  // The file type follows the extension of the name. Returns the full path.
  std::string Picture(const std::string& name, int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  // Paints the list once, as the screen would.
  void Paint(TFormExplorer& w) {
    // Grabbing the viewport makes it paint even though there is no real screen; drawing is what
    // asks for thumbnails.
    w.ListView_Files->ListControl()->viewport()->grab();
    QApplication::processEvents();
  }
  int Row(TFormExplorer& w, const std::string& name) {
    // Looks the row up by path, so tests do not depend on the sort order or on items that come and
    // go.
    return w.ListView_Files->IndexOfPath((folder_ / name).string());
  }

  TThumbnailCacheEnvironment cacheEnv_;
  // A reference to the owner inside the environment: the cache is opened in SetUp, after this
  // member is bound, and is read when the window is made.
  std::unique_ptr<TCachedFileInfosWithThumbsManager>& cache_ = cacheEnv_.cache;
  TProgramRunning running_;
  std::unique_ptr<TFormExplorer> window_;
  fs::path folder_;
};

TEST_F(ExplorerWindowTest, WithoutSettingsItShowsThumbnailsWithInfosInTheirCells) {
  TFormExplorer& w = Open();
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  EXPECT_EQ(w.GetCaption(), "Explorer");
  EXPECT_EQ(list.ViewStyle(), vsKELListViewwithThumbs_Thumbnails);
  EXPECT_TRUE(list.ThumbDetails());
  EXPECT_EQ(list.ThumbBorder(), tbRaised);
  EXPECT_EQ(list.ThumbWidth(), 128);
  EXPECT_EQ(list.ThumbSpaceWidth(), 10);
  EXPECT_EQ(list.ThumbSpaceHeight(), 24);
  EXPECT_EQ(list.ThumbDetailsHeight(), 40);
  // Width 128 + 10 spacing = 138; height 128 + 24 spacing + 40 details = 192.
  EXPECT_EQ(list.IconSpacing(), QSize(138, 192));
  EXPECT_EQ(list.ThumbImageListSize(), QSize(112, 164));
  EXPECT_EQ(list.ListControl()->gridSize(), QSize(138, 192));
  EXPECT_TRUE(w.MI_Files_View_ThumbnailswithInfos->isChecked());
  // At the favourites' projects, which link the projects folder.
  std::error_code ec;
  // Compares the folders on disk, not their spelling; the error code keeps a missing one from
  // throwing.
  EXPECT_TRUE(fs::equivalent(list.Folder(), FavoritesProjectsPath(), ec)) << list.Folder();
  ASSERT_NE(w.VirtualExplorerTreeview_Favorites->currentItem(), nullptr);
  EXPECT_EQ(w.VirtualExplorerTreeview_Favorites->currentItem()->text(0), "Projects");
  const fs::path projectsLink = FavoritesProjectsPath() / ProjectsPath.lexically_normal().filename();
  EXPECT_TRUE(fs::is_symlink(projectsLink));
  // A link chosen in the favourites shows its target.
  ASSERT_TRUE(w.SelectFavorite(projectsLink.string()));
  // The list shows the folder behind the link, although the link's own path was selected.
  EXPECT_TRUE(fs::equivalent(list.Folder(), ProjectsPath, ec)) << list.Folder();
  w.SetView(vsKELListViewwithThumbs_Thumbnails, false);
  // Without the details the cell loses their 40 pixels: 128 + 24 = 152.
  EXPECT_EQ(list.IconSpacing(), QSize(138, 152));
  EXPECT_TRUE(w.SpeedButton_Viewstyle_Thumbs->isChecked());
  // The view buttons exclude one another, so the one that was down comes up.
  EXPECT_FALSE(w.SpeedButton_Viewstyle_ThumbsWithFileInfos->isChecked());
}

TEST_F(ExplorerWindowTest, StoredSettingsAreBoundByTheTrackBarsAndTheLastViewWins) {
  // Store writes settings before the window opens and Check looks at what it made of them.
  struct {
    const char* Name;
    std::function<void()> Store;
    std::function<void(TFormExplorer&)> Check;
  } const cases[] = {
      {"Report and List", [] {
         WriteGlobalBool(kExplorerTestSection, "MI_Files_View_Report_Checked", true);
         WriteGlobalBool(kExplorerTestSection, "MI_Files_View_ThumbnailswithInfos_Checked", false);
         WriteGlobalBool(kExplorerTestSection, "MI_Files_View_List_Checked", true);
       },
       [](TFormExplorer& w) {
         // Report and List are both stored as checked; List is the later of the two and wins, and
         // the menu shows that one view alone.
         EXPECT_EQ(w.ListView_Files->ViewStyle(), vsKELListViewwithThumbs_List);
         EXPECT_TRUE(w.MI_Files_View_List->isChecked());
         EXPECT_FALSE(w.MI_Files_View_Report->isChecked());
       }},
      {"too large", [] {
         WriteGlobalInteger(kExplorerTestSection, "Thumb_Size", 300);
         WriteGlobalInteger(kExplorerTestSection, "Thumb_Spacing_X", 50);
         WriteGlobalInteger(kExplorerTestSection, "ThumbInfoHeight", 30);
       },
       [](TFormExplorer& w) {
         // A stored 300 ends at the bar's limit of 256, for the width and the height alike.
         EXPECT_EQ(w.ListView_Files->ThumbWidth(), 256);
         EXPECT_EQ(w.ListView_Files->ThumbHeight(), 256);
         // The spacing is limited in the same way, from 50 to 40.
         EXPECT_EQ(w.ListView_Files->ThumbSpaceWidth(), 40);
         EXPECT_EQ(w.ListView_Files->ThumbDetailsHeight(), 28) << "the bar moves from 3 to 2";
       }},
      {"a height the bar keeps", [] { WriteGlobalInteger(kExplorerTestSection, "ThumbInfoHeight", 45); },
       [](TFormExplorer& w) { EXPECT_EQ(w.ListView_Files->ThumbDetailsHeight(), 45); }},
  };
  // The cases share one environment: each starts from what the one before it saved, apart from the
  // keys it stores itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExplorerNotInitialized = true;
    c.Store();
    c.Check(Open());
    // What the window saves, it reads back the same.
    window_->SaveSettings();
    // Copied before the next Open, which destroys the window they come from.
    const int size = window_->ListView_Files->ThumbWidth();
    const auto style = window_->ListView_Files->ViewStyle();
    ExplorerNotInitialized = true;
    Open();
    EXPECT_EQ(window_->ListView_Files->ThumbWidth(), size);
    EXPECT_EQ(window_->ListView_Files->ViewStyle(), style);
  }
}

TEST_F(ExplorerWindowTest, ANarrowLeftPanelIsWidenedOnceShown) {
  // Narrower than the least width of 30 that the window keeps for a shown panel.
  WriteGlobalInteger(kExplorerTestSection, "Panel_Left_Width", 5);
  TFormExplorer& w = Open();
  w.show();
  QApplication::processEvents();
  // The width is corrected in the idle update, so it needs a window that is shown and a tick
  // before saving.
  w.IdleUpdate(nullptr, 1000);
  w.SaveSettings();
  EXPECT_EQ(ReadGlobalInteger(kExplorerTestSection, "Panel_Left_Width", 0), 30);
  // Hidden by the tabs button, shown again by it.
  w.SpeedButton_ShowTabs->setChecked(true);
  // The button just changes its state; panel and caption are checked after the next idle tick.
  w.IdleUpdate(nullptr, 2000);
  EXPECT_FALSE(w.Panel_Left->isVisible());
  EXPECT_EQ(w.SpeedButton_ShowTabs->text(), "-->");
  w.SpeedButton_ShowTabs->setChecked(false);
  w.IdleUpdate(nullptr, 3000);
  EXPECT_TRUE(w.Panel_Left->isVisible());
  EXPECT_EQ(w.SpeedButton_ShowTabs->text(), "<--");
}

TEST_F(ExplorerWindowTest, AFilterGroupFollowsItsChildrenAndAClickedTypeChangesTheListAfterTheDelay) {
  Picture("a.png", 10, 10, Qt::red);
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  TFormExplorer& w = Open();
  w.show();
  QTreeWidgetItem* png = nullptr;
  // Types are children of their groups and carry the extension in column 1, hence the recursive
  // search in that column.
  for (QTreeWidgetItem* item : w.VirtualStringTree_Filter->findItems(".PNG", Qt::MatchExactly | Qt::MatchRecursive, 1))
    png = item;
  ASSERT_NE(png, nullptr);
  ASSERT_NE(png->parent(), nullptr);
  EXPECT_EQ(png->checkState(0), Qt::Checked);
  EXPECT_EQ(w.ListView_Files->ItemCount(), 1);
  // Gives the window its current time: the change below counts from 1000, so the delay of 50 ms
  // ends at 1050.
  w.IdleUpdate(nullptr, 1000);
  png->setCheckState(0, Qt::Unchecked);
  // Other types of the group are still checked, so the group is neither on nor off.
  EXPECT_EQ(png->parent()->checkState(0), Qt::PartiallyChecked);
  // The filter text changes at once, while the list follows after the delay.
  EXPECT_EQ(w.FilterText().find(".png/"), std::string::npos);
  w.IdleUpdate(nullptr, 1049);
  EXPECT_EQ(w.ListView_Files->ItemCount(), 1) << "debounced";
  w.IdleUpdate(nullptr, 1050);
  EXPECT_EQ(w.ListView_Files->ItemCount(), 0);
  // The listed flag is the setting of the type's key.
  w.SaveSettings();
  // The default is true, so false can come only from the saved setting.
  EXPECT_FALSE(ReadGlobalBool(kExplorerTestSection, ".PNG", true));
  png->setCheckState(0, Qt::Checked);
}

TEST_F(ExplorerWindowTest, TheFilterShowsListedTypesAndFoldersOnlyWhenAskedFor) {
  Picture("a.png", 10, 10, Qt::red);
  WriteAll(folder_ / "notes.txt", "text");
  WriteAll(folder_ / "noext", "x");
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  TFormExplorer& w = Open();
  EXPECT_NE(w.FilterText().find(".png/"), std::string::npos);
  // The folder holds Sub, a.png, notes.txt and noext. The plain filter shows a.png, folders add
  // Sub, and all files add notes.txt and noext: 1, 2, 3 and 4 items.
  struct {
    bool Folders, All;
    int Count;
  } const cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}, {true, true, 4}};
  for (const auto& c : cases) {
    w.SpeedButton_ShowFolders->setChecked(c.Folders);
    w.SpeedButton_ShowAllFiles->setChecked(c.All);
    // Applies the buttons now, without waiting for an idle tick.
    w.UpdateContents();
    EXPECT_EQ(w.ListView_Files->ItemCount(), c.Count) << c.Folders << c.All;
  }
  w.UpdateContents();
  EXPECT_EQ(w.ListView_Files->Item(0).Name, "Sub") << "folders first";

  // The selection as other windows read it; outside it, the folder tree's root.
  std::string text;
  // An index below zero gives an empty text.
  w.GetSelectedFileExt(-1, text);
  EXPECT_EQ(text, "");
  // Selects the file, so index 0 of the selection is a.png from here on.
  w.ShowFile((folder_ / "a.png").string());
  ASSERT_EQ(w.SelectedFileCount(), 1);
  w.GetSelectedFileName(0, text);
  EXPECT_EQ(text, "a.png");
  w.GetSelectedFileExt(0, text);
  EXPECT_EQ(text, ".png");
  w.GetSelectedFilePath(0, text);
  EXPECT_EQ(text, (folder_ / "a.png").string());
  // The hint of an item: its name, its file facts and its last write; a link's tells its target.
  const std::string hint = w.HintText(Row(w, "a.png"));
  // rfind from position 0 is a test for the beginning of the text.
  EXPECT_EQ(hint.rfind("a.png\r\nSize: ", 0), 0u) << hint;
  EXPECT_NE(hint.find("\r\nLast write: "), std::string::npos);
  EXPECT_EQ(w.HintText(-1), "");
  // The link is new on disk, so the list has to be read again before it has a row.
  fs::create_symlink(folder_ / "a.png", folder_ / "link.png");
  w.UpdateContents();
  const std::string linked = w.HintText(Row(w, "link.png"));
  EXPECT_EQ(linked.rfind("Link to: a.png\r\n Location: " + folder_.string() + "\r\n", 0), 0u) << linked;
  w.ShowFile((folder_ / "a.png").string());
  // One file is selected, so index 1 lies outside the selection.
  w.GetSelectedFilePath(1, text);
  EXPECT_EQ(text, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString() + "/");
}

TEST_F(ExplorerWindowTest, ThumbnailsAreAskedForWhenDrawnAndShowOnceTheThreadMadeThem) {
  Picture("red.png", 40, 30, Qt::red);
  Picture("blue.jpg", 400, 300, Qt::blue);
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  TFormExplorer& w = Open();
  w.show();
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  ASSERT_EQ(list.ItemCount(), 2);
  w.IdleUpdate(nullptr, 1000);
  EXPECT_EQ(w.StatusBar_Panel1->text(), "nothing selected...");
  const int red = Row(w, "red.png");
  // Nothing has been drawn yet and no picture facts are known, so the first line of the details is
  // the file type.
  EXPECT_EQ(list.DetailsText(red).substr(0, list.DetailsText(red).find('\r')), list.Item(red).TypeText);

  // Drawing both items puts them into the queue, which the two texts below then count.
  Paint(w);
  EXPECT_EQ(list.GetQueueText("  "), "  2 files to cache");
  w.IdleUpdate(nullptr, 2000);
  EXPECT_EQ(w.StatusBar_Panel0->text(), "0 of 2  2 files to cache");
  // Makes both thumbnails now, in the thread of the test.
  EXPECT_EQ(list.Thread().ProcessQueue(), 2);
  QApplication::processEvents();
  EXPECT_EQ(list.GetQueueText("  "), "");
  const TThumbnailData record = list.RecordOfItem(red);
  ASSERT_TRUE(record.ThumbReady && record.Processed);
  const std::string details = list.DetailsText(red);
  // The first line has changed from the file type to the size of the source picture.
  EXPECT_EQ(details.substr(0, details.find('\r')), "40x30");
  // The date line ends at the minutes.
  const std::string date = details.substr(details.rfind('\r') + 1);
  EXPECT_EQ(date, list.Item(red).Modified.toString("dd.MM.yyyy hh:mm").toStdString());

  // The report tells the picture's facts in the type column and colours picture types.
  w.SetView(vsKELListViewwithThumbs_Report, false);
  QAbstractItemModel* model = list.ReportControl()->model();
  // The report puts the picture size before the type text that the details showed earlier.
  EXPECT_EQ(model->index(red, TExplorerFolderModel::colType).data().toString().toStdString(),
            "40x30 (" + list.Item(red).TypeText + ")");
  EXPECT_EQ(model->index(red, 0).data(Qt::BackgroundRole).value<QColor>(), ColorFromTColor(0xDAB6DA));
  list.SetThumbsHighlight(thSingleColor);
  EXPECT_EQ(model->index(red, 0).data(Qt::BackgroundRole).value<QColor>(), list.ThumbsHighlightColor());
  EXPECT_EQ(list.ThumbsHighlightColor(), ColorFromTColor(0xEFD3D3));
  w.SetView(vsKELListViewwithThumbs_Thumbnails, true);

  QImage cell(list.CellSize(), QImage::Format_RGB32);
  // Draws one cell straight into an image, without the view around it.
  list.DrawListItem(cell, Row(w, "blue.jpg"), false, false);
  // Half of the 128 pixel thumbnail in both directions. JPEG does not keep colours exactly, so the
  // limits are wide.
  const QColor centre = cell.pixelColor(64, 64);
  EXPECT_GT(centre.blue(), 200);
  EXPECT_LT(centre.red(), 60);
  EXPECT_EQ(list.Thread().Count(), 0) << "a finished item is not asked for again before its check";

  // An entry the cache let go is no longer read through the item.
  cache_->DeleteEntry(list.RecordOfItem(red).Entry, -1);
  // The item's record was filled before the entry was deleted, so the entry has to be looked up
  // again instead of read through the record.
  EXPECT_EQ(list.EntryOfItem(red), nullptr);
  const std::string after = list.DetailsText(red);
  EXPECT_EQ(after.substr(0, after.find('\r')), "not ready...");
  list.SelectOnly(red);
  w.IdleUpdate(nullptr, 3000);
  EXPECT_EQ(w.StatusBar_Panel1->text().toStdString().rfind("red.png  (", 0), 0u);
}

TEST_F(ExplorerWindowTest, AFolderChangeReReadsTheListAtMostEveryTenSecondsAndKeepsTheFocus) {
  Picture("a.png", 10, 10, Qt::red);
  Picture("b.png", 10, 10, Qt::green);
  Picture("c.png", 10, 10, Qt::blue);
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  TFormExplorer& w = Open();
  w.show();
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  ASSERT_EQ(list.ItemCount(), 3);
  int notified = 0;
  // Counts the re-reads, to show that each change leads to a single one.
  list.OnNotifierEventTriggered = [&] { ++notified; };
  // The thread's pass, by hand.
  auto waitForChange = [&] {
    // Looks at the folder in the test's own thread, so the change is noted without waiting. Noting
    // it does not yet re-read the list.
    list.PollFolderChangesNow();
    return list.ContentChanged();
  };
  w.ShowFile((folder_ / "b.png").string());
  fs::remove(folder_ / "c.png");
  ASSERT_TRUE(waitForChange());
  // Starts the ten seconds: the next re-read may come at 30000.
  w.IdleUpdate(nullptr, 20000);
  EXPECT_FALSE(list.ContentChanged());
  EXPECT_EQ(notified, 1);
  ASSERT_EQ(list.ItemCount(), 2);
  // The row is looked up again after the re-read, as removed files can shift it.
  EXPECT_EQ(list.FocusedIndex(), Row(w, "b.png"));
  EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{Row(w, "b.png")});

  fs::remove(folder_ / "a.png");
  ASSERT_TRUE(waitForChange());
  // 9999 ms after the last re-read, so the noted change has to wait one more millisecond.
  w.IdleUpdate(nullptr, 29999);
  EXPECT_EQ(list.ItemCount(), 2) << "not before ten seconds";
  w.IdleUpdate(nullptr, 30000);
  EXPECT_EQ(list.ItemCount(), 1);
  EXPECT_EQ(notified, 2);
}


// Records what the desktop would open.
class TRecordingDesktop : public QObject {
  Q_OBJECT
 public:
  // Qt calls the handler by the name of the slot, so Open has to stay a slot of a class with
  // Q_OBJECT; that is also why the moc file is included at the end.
  TRecordingDesktop() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  // Qt keeps a pointer to this object until the handler is unset.
  ~TRecordingDesktop() override { QDesktopServices::unsetUrlHandler("file"); }
  std::vector<std::string> opened;
 public slots:
  void Open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

// Finds an action by object name, first among the children of the menu at any depth, then among
// the actions it merely shows and does not own. Gives null when there is none, and the tests use
// the result directly.
QAction* MenuAction(QMenu* menu, const char* name) {
  for (QAction* a : menu->findChildren<QAction*>(name)) return a;
  for (QAction* a : menu->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

TEST_F(ExplorerWindowTest, TheReportHasEightColumnsSortedByTheirHeaderAndKeptInTheColumnsFile) {
  // Sizes of 3000, 200 and 1 bytes, so the order by size differs from the order by name.
  WriteAll(folder_ / "big.wav", std::string(3000, 'x'));
  WriteAll(folder_ / "small.wav", "x");
  WriteAll(folder_ / "mid.wav", std::string(200, 'x'));
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowAllFiles_Down", true);
  // Shows the folder Sub too, which the check that folders stay ahead relies on.
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowFolders_Down", true);
  TFormExplorer& w = Open();
  w.SetView(vsKELListViewwithThumbs_Report, false);
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  QHeaderView* header = list.ReportControl()->header();
  ASSERT_EQ(header->count(), 8);
  const char* const names[] = {"Name", "Size", "Type", "Date Modified", "Date Created", "Date Accessed", "Permissions", "Owner"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.ReportControl()->model()->headerData(i, Qt::Horizontal).toString(), names[i]);
  const int row = Row(w, "small.wav");
  EXPECT_EQ(list.ReportControl()->model()->index(row, 6).data().toString().size(), 9) << "rwx of owner, group, others";

  // The names of the files in list order, with folders left out.
  auto order = [&] {
    std::vector<std::string> files;
    for (int i = 0; i < list.ItemCount(); ++i)
      if (!list.Item(i).IsFolder) files.push_back(list.Item(i).Name);
    return files;
  };
  list.SelectOnly(Row(w, "mid.wav"));
  // Emits the header's signal as a click on "Size" would. The first click sorts upwards, the
  // second one downwards.
  header->sectionClicked(1);
  EXPECT_EQ(order(), (std::vector<std::string>{"small.wav", "mid.wav", "big.wav"}));
  EXPECT_EQ(list.Item(list.FocusedIndex()).Name, "mid.wav") << "the focus stays with its item";
  header->sectionClicked(1);
  EXPECT_EQ(order(), (std::vector<std::string>{"big.wav", "mid.wav", "small.wav"}));
  EXPECT_TRUE(list.Item(0).IsFolder) << "folders stay ahead";
  // Reads the folder again, which must not fall back to the default order.
  list.Rebuild();
  EXPECT_EQ(order(), (std::vector<std::string>{"big.wav", "mid.wav", "small.wav"})) << "kept across a re-read";

  // Changes width, visibility and position of three different columns, to be found again in the
  // second window.
  header->resizeSection(0, 260);
  header->setSectionHidden(5, true);
  // moveSection takes visual positions, so the column is first translated from its logical index
  // 7.
  header->moveSection(header->visualIndex(7), 2);
  w.SaveSettings();
  ASSERT_TRUE(fs::exists(TFormExplorer::ColumnsFile())) << TFormExplorer::ColumnsFile();
  // The default of -5 is no column, so a 1 shows that the setting was written.
  EXPECT_EQ(ReadGlobalInteger(kExplorerTestSection, "ListView_Files_SortColumn", -5), 1);
  EXPECT_EQ(ReadGlobalInteger(kExplorerTestSection, "ListView_Files_SortDirection", -5), int(Qt::DescendingOrder));

  ExplorerNotInitialized = true;
  // From here on the first window is gone, and w with it.
  TFormExplorer& again = Open();
  QHeaderView* restored = again.ListView_Files->ReportControl()->header();
  EXPECT_EQ(restored->sectionSize(0), 260);
  EXPECT_TRUE(restored->isSectionHidden(5));
  EXPECT_EQ(restored->visualIndex(7), 2);
  EXPECT_EQ(again.ListView_Files->SortColumn(), 1);
  EXPECT_EQ(again.ListView_Files->SortOrder(), Qt::DescendingOrder);
}

TEST_F(ExplorerWindowTest, TheHistoryMenusEndInClearHistoryAndTheHistoryFileKeepsThem) {
  fs::create_directories(folder_ / "One");
  fs::create_directories(folder_ / "Two");
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  TFormExplorer& w = Open();
  ASSERT_TRUE(w.BrowseTo((folder_ / "One").string()));
  ASSERT_TRUE(w.BrowseTo((folder_ / "Two").string()));
  // Leaves the history as media folder, One, Two with One shown, so there are steps in both
  // directions.
  w.GoBack();
  // The menu is filled when it is about to be shown, so the signal is sent by hand before its
  // actions are read.
  emit w.Menu_History_Back->aboutToShow();
  QList<QAction*> back = w.Menu_History_Back->actions();
  ASSERT_GE(back.size(), 3);
  // The nearest step back stands first.
  EXPECT_EQ(back.front()->text().toStdString(), folder_.string());
  EXPECT_EQ(back.back()->text(), "Clear history");
  emit w.Menu_History_Next->aboutToShow();
  EXPECT_EQ(w.Menu_History_Next->actions().front()->text().toStdString(), (folder_ / "Two").string());
  // Choosing an entry browses to it, as the forward button would.
  w.Menu_History_Next->actions().front()->trigger();
  EXPECT_EQ(w.ListView_Files->Folder(), (folder_ / "Two").string());
  w.GoBack();

  w.SaveSettings();
  // Copied, because the window that owns the history is destroyed by the next Open.
  const std::vector<std::string> saved = w.History();
  const int position = w.HistoryPosition();
  // The position is an index into the history and points to the folder shown.
  ASSERT_EQ(saved[size_t(position)], (folder_ / "One").string());
  ExplorerNotInitialized = true;
  TFormExplorer& again = Open();
  EXPECT_EQ(again.History(), saved);
  EXPECT_EQ(again.HistoryPosition(), position) << "One, shown again";
  emit again.Menu_History_Back->aboutToShow();
  again.Menu_History_Back->actions().back()->trigger();
  // Clearing keeps the folder shown as the single entry, so there is nothing to go back to.
  EXPECT_EQ(again.History(), std::vector<std::string>{(folder_ / "One").string()});
  EXPECT_FALSE(again.Action_History_Back->isEnabled());
}

TEST_F(ExplorerWindowTest, FileCommandsRenameTrashCopyCutPasteAndMakeNewItems) {
  WriteAll(folder_ / "a.wav", "a");
  WriteAll(folder_ / "b.wav", "b");
  fs::create_directories(folder_ / "Target");
  fs::create_directories(cacheEnv_.env.Dir("home") / "Templates");
  // A file in the Templates folder of the home becomes an entry of the "New" menu.
  WriteAll(cacheEnv_.env.Dir("home") / "Templates" / "Playlist.m3u", "#EXTM3U\n");
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowFolders_Down", true);
  // With all files shown, the test does not depend on which types the filter lists.
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowAllFiles_Down", true);
  TFormExplorer& w = Open();
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;

  ASSERT_TRUE(list.RenameItem(Row(w, "a.wav"), "renamed.wav"));
  EXPECT_TRUE(fs::exists(folder_ / "renamed.wav"));
  // The renamed item stays selected, so a command can follow at once.
  EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{Row(w, "renamed.wav")});
  // Renaming onto an existing file is refused, which leaves b.wav for the copy below.
  EXPECT_FALSE(list.RenameItem(Row(w, "renamed.wav"), "b.wav")) << "taken";

  // Copy and paste into the same folder, then cut and paste into another.
  list.SelectOnly(Row(w, "b.wav"));
  MenuAction(w.PopupMenu_FileCommands, "MI_Files_Copy")->trigger();
  MenuAction(w.PopupMenu_FileCommands, "MI_Files_Paste")->trigger();
  // The name is taken by the original itself, so the copy gets a number.
  EXPECT_EQ(ReadAll(folder_ / "b (2).wav"), "b");
  list.SelectOnly(Row(w, "renamed.wav"));
  MenuAction(w.PopupMenu_FileCommands, "MI_Files_Cut")->trigger();
  ASSERT_TRUE(w.BrowseTo((folder_ / "Target").string()));
  // Returns the number of items pasted.
  EXPECT_EQ(list.Paste(), 1);
  EXPECT_TRUE(fs::exists(folder_ / "Target" / "renamed.wav"));
  EXPECT_FALSE(fs::exists(folder_ / "renamed.wav"));
  // The first paste used up the cut; a second one would look for a file that has already moved.
  EXPECT_EQ(list.Paste(), 0) << "a cut is pasted once";

  // The trash of the home in the temporary folder.
  list.SelectOnly(0);
  MenuAction(w.PopupMenu_FileCommands, "MI_Files_Trash")->trigger();
  EXPECT_FALSE(fs::exists(folder_ / "Target" / "renamed.wav"));
  EXPECT_TRUE(fs::exists(cacheEnv_.env.Dir("data") / "Trash" / "files" / "renamed.wav"));
  EXPECT_EQ(list.ItemCount(), 0);

  // A name the rename takes (82 CJK characters, 246 bytes) goes to the trash at once, under
  // a name its info file can carry.
  std::string cjk;
  for (int i = 0; i < 82; ++i) cjk += "\xe9\x9f\xb3";
  WriteAll(folder_ / "Target" / "long.wav", "long");
  list.Rebuild();
  ASSERT_TRUE(list.RenameItem(list.IndexOfPath((folder_ / "Target" / "long.wav").string()), cjk));
  // Works on the renamed file without selecting it, because the rename left it selected.
  MenuAction(w.PopupMenu_FileCommands, "MI_Files_Trash")->trigger();
  EXPECT_FALSE(fs::exists(folder_ / "Target" / cjk));
  int trashed = 0;
  // Skips the file trashed before, so exactly one new item has to be there, whatever its shortened
  // name is.
  for (const auto& f : fs::directory_iterator(cacheEnv_.env.Dir("data") / "Trash" / "files"))
    if (f.path().filename() != "renamed.wav") {
      ++trashed;
      // The name was changed on the way, so the content shows that it is the same file.
      EXPECT_EQ(ReadAll(f.path()), "long");
      // A file name may have 255 bytes and the info file adds ".trashinfo", 10 bytes, which leaves
      // 245. The full 246 bytes would have made 256.
      EXPECT_LE(f.path().filename().string().size(), 245u);
    }
  EXPECT_EQ(trashed, 1);

  // New...: a folder, then the templates, each selected with its name in edit.
  QMenu* newMenu = w.PopupMenu_Files->findChild<QMenu*>("MI_Files_New");
  ASSERT_NE(newMenu, nullptr);
  // This menu too is filled when it is about to be shown.
  emit newMenu->aboutToShow();
  // The folder is at index 0 and the single template at index 2, shown without its extension.
  ASSERT_EQ(newMenu->actions().size(), 3);
  EXPECT_EQ(newMenu->actions()[2]->text(), "Playlist");
  newMenu->actions()[0]->trigger();
  EXPECT_TRUE(fs::is_directory(folder_ / "Target" / "New folder"));
  newMenu->actions()[2]->trigger();
  // The new file takes its content from the template.
  EXPECT_EQ(ReadAll(folder_ / "Target" / "Playlist.m3u"), "#EXTM3U\n");
  EXPECT_EQ(list.Item(list.FocusedIndex()).Name, "Playlist.m3u");
}

// The home trash cannot be made (a file holds its name): Delete asks before it deletes for
// good, "No" keeps the file; a paste that fails is told.
TEST_F(ExplorerWindowTest, WhatTheTrashCannotTakeIsDeletedForGoodOnlyAfterAQuestion) {
  WriteAll(folder_ / "a.wav", "a");
  // A plain file in the place of the folder, so the trash cannot be created there.
  WriteAll(cacheEnv_.env.Dir("data") / "Trash", "not a folder");
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowAllFiles_Down", true);
  TCapturedDialogs dialogs;
  // Dialogs are answered by this object instead of being shown. The previous handler is kept to be
  // put back at the end.
  IUserDialogs* before = SetUserDialogs(&dialogs);
  TFormExplorer& w = Open();
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  // "No" has to come first: after "Yes" the file is gone and the second round would have nothing
  // to select.
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    dialogs.messages.clear();
    dialogs.messageAnswer = answer;
    list.SelectOnly(Row(w, "a.wav"));
    MenuAction(w.PopupMenu_FileCommands, "MI_Files_Trash")->trigger();
    // Exactly one question, and the check stops the test before the message is read if there was
    // none.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("cannot be moved to the trash:\r\na.wav: "), std::string::npos) << dialogs.messages[0];
    EXPECT_NE(dialogs.messages[0].find("Delete it for good?"), std::string::npos);
    EXPECT_EQ(dialogs.lastFlags & MB_DEFBUTTON2, MB_DEFBUTTON2) << "no is the default";
    EXPECT_EQ(fs::exists(folder_ / "a.wav"), answer == IDNO);
  }
  EXPECT_EQ(list.ItemCount(), 0);

  WriteAll(folder_ / "b.wav", "b");
  // The file was written after the last read, so it has no row yet.
  list.Rebuild();
  list.SelectOnly(Row(w, "b.wav"));
  MenuAction(w.PopupMenu_FileCommands, "MI_Files_Copy")->trigger();
  // The copy remembers the path, not the content, so the paste finds nothing there.
  fs::remove(folder_ / "b.wav");
  dialogs.messages.clear();
  EXPECT_EQ(list.Paste(), 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("b.wav: no longer there"), std::string::npos) << dialogs.messages[0];
  // The object is local to the test while the window lives until TearDown, so it must not stay
  // registered.
  SetUserDialogs(before);
}

TEST_F(ExplorerWindowTest, ADoubleClickOpensAFolderInPlaceAndHandsAFileToTheDesktop) {
  WriteAll(folder_ / "Sub" / "clip.wav", "x");
  fs::create_symlink(folder_ / "Sub", folder_ / "link to sub");
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowFolders_Down", true);
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowAllFiles_Down", true);
  // Catches file addresses before they reach the desktop, so no program is started.
  TRecordingDesktop desktop;
  TFormExplorer& w = Open();
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  list.OpenItem(Row(w, "link to sub"));
  // The link is resolved: the list shows the path of Sub, not that of the link.
  EXPECT_EQ(list.Folder(), (folder_ / "Sub").string());
  EXPECT_TRUE(w.Action_History_Back->isEnabled()) << "noted in the history";
  // Back in the media folder, where Sub has a row again.
  w.GoBack();
  list.OpenItem(Row(w, "Sub"));
  EXPECT_EQ(list.Folder(), (folder_ / "Sub").string());
  // Sub holds one file, so row 0 is clip.wav.
  list.OpenItem(0);
  EXPECT_EQ(desktop.opened, std::vector<std::string>{(folder_ / "Sub" / "clip.wav").string()});
}

TEST_F(ExplorerWindowTest, TheFolderTreeShowsItsFolderAndTheActiveTreeFollowsTheLastUsed) {
  // Made before the window opens, so the tree can find them when it reads the home.
  fs::create_directories(cacheEnv_.env.Dir("home") / "Show" / "Clips");
  WriteGlobalString(kExplorerTestSection, "ActualLocation", folder_.string());
  WriteGlobalBool(kExplorerTestSection, "SpeedButton_ShowFolders_Down", true);
  TFormExplorer& w = Open();
  EXPECT_EQ(w.ActiveTree(), TFormExplorer::TActiveTree::Favorites) << "without settings";
  QTreeWidget* tree = w.FolderTree_Directory;
  ASSERT_GE(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* home = tree->topLevelItem(0);
  // The items carry their full path as user data, which the later checks compare instead of the
  // shown text.
  EXPECT_EQ(home->data(0, Qt::UserRole).toString().toStdString(), cacheEnv_.env.Dir("home").string());
  EXPECT_EQ(tree->topLevelItem(tree->topLevelItemCount() - 1)->text(0), "/");
  // The children are read after the expansion.
  tree->expandItem(home);
  QTreeWidgetItem* show = nullptr;
  for (int i = 0; i < home->childCount(); ++i)
    if (home->child(i)->text(0) == "Show") show = home->child(i);
  ASSERT_NE(show, nullptr);
  // Selecting a folder in the tree browses the list there and makes this the active tree.
  tree->setCurrentItem(show);
  EXPECT_EQ(w.ListView_Files->Folder(), (cacheEnv_.env.Dir("home") / "Show").string());
  EXPECT_EQ(w.ActiveTree(), TFormExplorer::TActiveTree::Folders);
  // "Up" goes through the tree: to the node's parent, and no further than a root.
  fs::create_directories(cacheEnv_.env.Dir("home") / "Show" / "Clips" / "Deep");
  ASSERT_TRUE(w.BrowseTo((cacheEnv_.env.Dir("home") / "Show" / "Clips" / "Deep").string()));
  w.GoUp();
  EXPECT_EQ(w.ListView_Files->Folder(), (cacheEnv_.env.Dir("home") / "Show" / "Clips").string());
  EXPECT_EQ(tree->currentItem()->text(0), "Clips");
  // From Clips the three calls lead to Show, then to the home, and the third one stays there
  // because the home is a root of the tree.
  w.GoUp();
  w.GoUp();
  w.GoUp();
  EXPECT_EQ(w.ListView_Files->Folder(), cacheEnv_.env.Dir("home").string()) << "a root stays";
  // Every browse of the list moves the tree with it: a folder opened in the list, the history.
  auto treeFolder = [tree] { return tree->currentItem()->data(0, Qt::UserRole).toString().toStdString(); };
  const int showRow = w.ListView_Files->IndexOfPath((cacheEnv_.env.Dir("home") / "Show").string());
  ASSERT_GE(showRow, 0);
  w.ListView_Files->OpenItem(showRow);
  EXPECT_EQ(treeFolder(), (cacheEnv_.env.Dir("home") / "Show").string());
  // Steps back from Show to the home; the tree has to follow the history as it followed the opened
  // item.
  w.GoBack();
  EXPECT_EQ(treeFolder(), cacheEnv_.env.Dir("home").string());
  w.GoNext();
  EXPECT_EQ(treeFolder(), (cacheEnv_.env.Dir("home") / "Show").string());
  EXPECT_EQ(w.ActiveTree(), TFormExplorer::TActiveTree::Folders) << "following the list activates no tree";
  // The splitter above the tree carries "Location:" on its handle.
  QSplitterHandle* handle = w.Splitter_Favorites_Location->handle(1);
  // Handle 0 of a splitter is hidden; handle 1 is the one between the first two parts.
  ASSERT_NE(handle, nullptr);
  // The handle must be high enough for one line of text. One without any height counts as 0 and
  // fails.
  EXPECT_GE(handle->height() > 0 ? w.Splitter_Favorites_Location->handleWidth() : 0, handle->fontMetrics().height());
  const QImage caption = handle->grab().toImage();
  // The background colour, taken at the right edge, where the caption does not reach.
  const QRgb ground = caption.pixel(caption.width() - 1, caption.height() / 2);
  int inked = 0;
  // Counts the pixels that differ from the background in the strip the caption takes, from x = 8
  // for the width of its text, limited to the handle.
  for (int y = 0; y < caption.height(); ++y)
    for (int x = 8; x < std::min(caption.width(), 8 + handle->fontMetrics().horizontalAdvance("Location:")); ++x)
      inked += caption.pixel(x, y) != ground;
  EXPECT_GT(inked, 20) << "the caption is painted";
  QWidget* viewport = w.ListView_Files->ListControl()->viewport();
  // A click into the list takes the active state from both trees.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), viewport->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  EXPECT_EQ(w.ActiveTree(), TFormExplorer::TActiveTree::None);
  w.SelectFavorite(FavoritesProjectsPath().string());
  // Qt reports a current item when it changes, so it is cleared to make the next selection a
  // change even for the same item.
  w.VirtualExplorerTreeview_Favorites->setCurrentItem(nullptr);
  w.SelectFavorite(FavoritesProjectsPath().string());
  EXPECT_EQ(w.ActiveTree(), TFormExplorer::TActiveTree::Favorites);
  w.SetActiveTree(TFormExplorer::TActiveTree::Folders);
  w.SaveSettings();
  // The default is true, so the stored false must come from this window.
  EXPECT_FALSE(ReadGlobalBool(kExplorerTestSection, "VirtualExplorerTreeview_Favorites_Active", true));
  EXPECT_FLOAT_EQ(float(ReadGlobalFloat(kExplorerTestSection, "FolderTree_Directory_HeightFactor", 0)), 0.5f);
  ExplorerNotInitialized = true;
  EXPECT_EQ(Open().ActiveTree(), TFormExplorer::TActiveTree::Folders);
}


TEST_F(ExplorerWindowTest, FilesDroppedOnAFavouriteAreLinkedMovedOrCopiedAndTheNewLinkSelected) {
  WriteAll(folder_ / "clip.wav", "c");
  TFormExplorer& w = Open();
  // The tree needs a real size and layout, or the rectangle of the item below would be no use as a
  // drop point.
  w.resize(800, 600);
  w.show();
  QTreeWidget* tree = w.VirtualExplorerTreeview_Favorites;
  ASSERT_TRUE(w.SelectFavorite(FavoritesProjectsPath().string()));
  QWidget* viewport = tree->viewport();
  // Taken once and used for all drops, so "Projects" has to keep its place in the tree throughout
  // the test.
  const QPoint at = tree->visualItemRect(tree->currentItem()).center();
  auto* favoritesTree = dynamic_cast<TKELVirtualFavoritesExplorerTreeview*>(tree);
  ASSERT_NE(favoritesTree, nullptr);
  EXPECT_EQ(int(favoritesTree->EffectAt(at, {folder_ / "clip.wav"})), 3) << favoritesTree->Root;
  // Plays a whole drag over the "Projects" item and returns the action offered just before the
  // drop, or IgnoreAction if the move was refused.
  auto send = [&](const fs::path& file, Qt::KeyboardModifiers keys) {
    // The keys are set for the program's own input state as well as in the events, so both sources
    // tell the same. The override is removed after the drop, to leave no key held for the next
    // one.
    SetKeyboardModifiersForTests(keys);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    // The events follow the order of a real drag, as Qt expects: enter, move, drop.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent over(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &over);
    const Qt::DropAction action = over.isAccepted() ? over.dropAction() : Qt::IgnoreAction;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &drop);
    SetKeyboardModifiersForTests(std::nullopt);
    return action;
  };
  const fs::path projects = FavoritesProjectsPath();
  EXPECT_EQ(send(folder_ / "clip.wav", Qt::ShiftModifier), Qt::LinkAction) << "from outside: always a link";
  EXPECT_EQ(fs::read_symlink(projects / "clip.wav"), folder_ / "clip.wav");
  ASSERT_NE(tree->currentItem(), nullptr);
  // After the drop the new link is the current item, not the folder it was dropped on.
  EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toString().toStdString(), (projects / "clip.wav").string());

  // Items of the favourites: a link moves, an inner file is copied.
  const fs::path favorites = FavoritesPath();
  WriteAll(favorites / "inner.txt", "i");
  // The last drop moved the selection to its new link, so the folder is selected again.
  ASSERT_TRUE(w.SelectFavorite(projects.string()));
  fs::create_symlink(folder_, favorites / "media link");
  // The action is Move because the dropped item is itself a link inside the favourites.
  EXPECT_EQ(send(favorites / "media link", Qt::NoModifier), Qt::MoveAction);
  EXPECT_TRUE(fs::is_symlink(projects / "media link"));
  ASSERT_TRUE(w.SelectFavorite(projects.string()));
  EXPECT_EQ(send(favorites / "inner.txt", Qt::NoModifier), Qt::CopyAction);
  // A real copy of the content, with the original left in place below.
  EXPECT_EQ(ReadAll(projects / "inner.txt"), "i");
  EXPECT_TRUE(fs::exists(favorites / "inner.txt"));
}

// A project linked at one start of the explorer and deleted before the next loses its link then.
TEST_F(ExplorerWindowTest, AProjectDeletedBetweenTwoStartsLosesItsFavouritesLink) {
  const fs::path show = ProjectsPath / "Deleted later.MOX_Project_ORVEL";
  WriteAll(show, "x");
  const fs::path link = FavoritesProjectsPath() / show.filename();
  // The first start makes the link; the window itself is not needed here.
  Open();
  ASSERT_TRUE(fs::is_symlink(link));
  // The window is closed before the file goes, so it cannot notice the deletion while running.
  window_.reset();
  fs::remove(show);
  ExplorerNotInitialized = true;
  TFormExplorer& w = Open();
  // is_symlink looks at the link itself, so a dead link that was left behind would be found.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_FALSE(w.SelectFavorite(link.string())) << "nor is it in the tree";
}

TEST_F(ExplorerWindowTest, TheFavouritesFollowTheDiskAtMostEveryTenSeconds) {
  TFormExplorer& w = Open();
  w.show();
  // Walks the whole tree and compares the stored paths, so an item is found under any parent,
  // expanded or not.
  auto holds = [&](const fs::path& p) {
    for (QTreeWidgetItemIterator it(w.VirtualExplorerTreeview_Favorites); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toString().toStdString() == p.string()) return true;
    return false;
  };
  const fs::path made = FavoritesProjectsPath() / "Tour 2027";
  // A tick before the first change, so the folder made next is really new to the tree.
  w.IdleUpdate(nullptr, 1000);
  fs::create_directories(made);
  w.IdleUpdate(nullptr, 2000);
  EXPECT_TRUE(holds(made)) << "the first change at once";
  fs::create_directories(FavoritesPath() / "Later");
  // The last re-read was at 2000, so 11999 is 9999 ms later and 12000 is the first tick at which
  // the tree may follow again.
  w.IdleUpdate(nullptr, 11999);
  EXPECT_FALSE(holds(FavoritesPath() / "Later")) << "not before ten seconds";
  w.IdleUpdate(nullptr, 12000);
  EXPECT_TRUE(holds(FavoritesPath() / "Later"));
}

}  // namespace

#include "test_Form_Explorer.moc"
