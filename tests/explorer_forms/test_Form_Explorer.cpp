// The explorer window on the offscreen platform, over real files and a real thumbnail
// cache; the thumbnail thread's wakes and the idle ticks are driven by the test.
#include "explorer/forms/Form_Explorer.h"

#include <gtest/gtest.h>

#include <QApplication>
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
#include "explorer/Explorer_Favorites.h"
#include "explorer/ThumbnailCacheFixture.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExplorerTestSection = "Explorer_ToolWindow";

class ExplorerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cacheEnv_.Open();
    ExplorerNotInitialized = true;
    folder_ = cacheEnv_.env.Dir("media");
    fs::create_directories(folder_ / "Sub");
  }
  void TearDown() override { window_.reset(); }
  TFormExplorer& Open() {
    window_ = std::make_unique<TFormExplorer>(cache_.get(), false);
    window_->InitializeExplorer();
    return *window_;
  }
  std::string Picture(const std::string& name, int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  // Paints the list once, as the screen would.
  void Paint(TFormExplorer& w) {
    w.ListView_Files->ListControl()->viewport()->grab();
    QApplication::processEvents();
  }
  int Row(TFormExplorer& w, const std::string& name) {
    return w.ListView_Files->IndexOfPath((folder_ / name).string());
  }

  TThumbnailCacheEnvironment cacheEnv_;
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
  EXPECT_EQ(list.IconSpacing(), QSize(138, 192));
  EXPECT_EQ(list.ThumbImageListSize(), QSize(112, 164));
  EXPECT_EQ(list.ListControl()->gridSize(), QSize(138, 192));
  EXPECT_TRUE(w.MI_Files_View_ThumbnailswithInfos->isChecked());
  // At the favourites' projects, which link the projects folder.
  std::error_code ec;
  EXPECT_TRUE(fs::equivalent(list.Folder(), FavoritesProjectsPath(), ec)) << list.Folder();
  ASSERT_NE(w.VirtualExplorerTreeview_Favorites->currentItem(), nullptr);
  EXPECT_EQ(w.VirtualExplorerTreeview_Favorites->currentItem()->text(0), "Projects");
  const fs::path projectsLink = FavoritesProjectsPath() / ProjectsPath.lexically_normal().filename();
  EXPECT_TRUE(fs::is_symlink(projectsLink));
  // A link chosen in the favourites shows its target.
  ASSERT_TRUE(w.SelectFavorite(projectsLink.string()));
  EXPECT_TRUE(fs::equivalent(list.Folder(), ProjectsPath, ec)) << list.Folder();
  w.SetView(vsKELListViewwithThumbs_Thumbnails, false);
  EXPECT_EQ(list.IconSpacing(), QSize(138, 152));
  EXPECT_TRUE(w.SpeedButton_Viewstyle_Thumbs->isChecked());
  EXPECT_FALSE(w.SpeedButton_Viewstyle_ThumbsWithFileInfos->isChecked());
}

TEST_F(ExplorerWindowTest, StoredSettingsAreBoundByTheTrackBarsAndTheLastViewWins) {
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
         EXPECT_EQ(w.ListView_Files->ThumbWidth(), 256);
         EXPECT_EQ(w.ListView_Files->ThumbHeight(), 256);
         EXPECT_EQ(w.ListView_Files->ThumbSpaceWidth(), 40);
         EXPECT_EQ(w.ListView_Files->ThumbDetailsHeight(), 28) << "the bar moves from 3 to 2";
       }},
      {"a height the bar keeps", [] { WriteGlobalInteger(kExplorerTestSection, "ThumbInfoHeight", 45); },
       [](TFormExplorer& w) { EXPECT_EQ(w.ListView_Files->ThumbDetailsHeight(), 45); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExplorerNotInitialized = true;
    c.Store();
    c.Check(Open());
    // What the window saves, it reads back the same.
    window_->SaveSettings();
    const int size = window_->ListView_Files->ThumbWidth();
    const auto style = window_->ListView_Files->ViewStyle();
    ExplorerNotInitialized = true;
    Open();
    EXPECT_EQ(window_->ListView_Files->ThumbWidth(), size);
    EXPECT_EQ(window_->ListView_Files->ViewStyle(), style);
  }
}

TEST_F(ExplorerWindowTest, ANarrowLeftPanelIsWidenedOnceShown) {
  WriteGlobalInteger(kExplorerTestSection, "Panel_Left_Width", 5);
  TFormExplorer& w = Open();
  w.show();
  QApplication::processEvents();
  w.IdleUpdate(nullptr, 1000);
  w.SaveSettings();
  EXPECT_EQ(ReadGlobalInteger(kExplorerTestSection, "Panel_Left_Width", 0), 30);
  // Hidden by the tabs button, shown again by it.
  w.SpeedButton_ShowTabs->setChecked(true);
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
  for (QTreeWidgetItem* item : w.VirtualStringTree_Filter->findItems(".PNG", Qt::MatchExactly | Qt::MatchRecursive, 1))
    png = item;
  ASSERT_NE(png, nullptr);
  ASSERT_NE(png->parent(), nullptr);
  EXPECT_EQ(png->checkState(0), Qt::Checked);
  EXPECT_EQ(w.ListView_Files->ItemCount(), 1);
  w.IdleUpdate(nullptr, 1000);
  png->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(png->parent()->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(w.FilterText().find(".png/"), std::string::npos);
  w.IdleUpdate(nullptr, 1049);
  EXPECT_EQ(w.ListView_Files->ItemCount(), 1) << "debounced";
  w.IdleUpdate(nullptr, 1050);
  EXPECT_EQ(w.ListView_Files->ItemCount(), 0);
  // The listed flag is the setting of the type's key.
  w.SaveSettings();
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
  struct {
    bool Folders, All;
    int Count;
  } const cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}, {true, true, 4}};
  for (const auto& c : cases) {
    w.SpeedButton_ShowFolders->setChecked(c.Folders);
    w.SpeedButton_ShowAllFiles->setChecked(c.All);
    w.UpdateContents();
    EXPECT_EQ(w.ListView_Files->ItemCount(), c.Count) << c.Folders << c.All;
  }
  w.UpdateContents();
  EXPECT_EQ(w.ListView_Files->Item(0).Name, "Sub") << "folders first";

  // The selection as other windows read it; outside it, the folder tree's root.
  std::string text;
  w.GetSelectedFileExt(-1, text);
  EXPECT_EQ(text, "");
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
  EXPECT_EQ(hint.rfind("a.png\r\nSize: ", 0), 0u) << hint;
  EXPECT_NE(hint.find("\r\nLast write: "), std::string::npos);
  EXPECT_EQ(w.HintText(-1), "");
  fs::create_symlink(folder_ / "a.png", folder_ / "link.png");
  w.UpdateContents();
  const std::string linked = w.HintText(Row(w, "link.png"));
  EXPECT_EQ(linked.rfind("Link to: a.png\r\n Location: " + folder_.string() + "\r\n", 0), 0u) << linked;
  w.ShowFile((folder_ / "a.png").string());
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
  EXPECT_EQ(list.DetailsText(red).substr(0, list.DetailsText(red).find('\r')), list.Item(red).TypeText);

  Paint(w);
  EXPECT_EQ(list.GetQueueText("  "), "  2 files to cache");
  w.IdleUpdate(nullptr, 2000);
  EXPECT_EQ(w.StatusBar_Panel0->text(), "0 of 2  2 files to cache");
  EXPECT_EQ(list.Thread().ProcessQueue(), 2);
  QApplication::processEvents();
  EXPECT_EQ(list.GetQueueText("  "), "");
  const TThumbnailData record = list.RecordOfItem(red);
  ASSERT_TRUE(record.ThumbReady && record.Processed);
  const std::string details = list.DetailsText(red);
  EXPECT_EQ(details.substr(0, details.find('\r')), "40x30");
  // The date line ends at the minutes.
  const std::string date = details.substr(details.rfind('\r') + 1);
  EXPECT_EQ(date, list.Item(red).Modified.toString("dd.MM.yyyy hh:mm").toStdString());

  // The report tells the picture's facts in the type column and colours picture types.
  w.SetView(vsKELListViewwithThumbs_Report, false);
  QAbstractItemModel* model = list.ReportControl()->model();
  EXPECT_EQ(model->index(red, TExplorerFolderModel::colType).data().toString().toStdString(),
            "40x30 (" + list.Item(red).TypeText + ")");
  EXPECT_EQ(model->index(red, 0).data(Qt::BackgroundRole).value<QColor>(), ColorFromTColor(0xDAB6DA));
  list.SetThumbsHighlight(thSingleColor);
  EXPECT_EQ(model->index(red, 0).data(Qt::BackgroundRole).value<QColor>(), list.ThumbsHighlightColor());
  EXPECT_EQ(list.ThumbsHighlightColor(), ColorFromTColor(0xEFD3D3));
  w.SetView(vsKELListViewwithThumbs_Thumbnails, true);

  QImage cell(list.CellSize(), QImage::Format_RGB32);
  list.DrawListItem(cell, Row(w, "blue.jpg"), false, false);
  const QColor centre = cell.pixelColor(64, 64);
  EXPECT_GT(centre.blue(), 200);
  EXPECT_LT(centre.red(), 60);
  EXPECT_EQ(list.Thread().Count(), 0) << "a finished item is not asked for again before its check";

  // An entry the cache let go is no longer read through the item.
  cache_->DeleteEntry(list.RecordOfItem(red).Entry, -1);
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
  list.OnNotifierEventTriggered = [&] { ++notified; };
  // The thread's pass, by hand.
  auto waitForChange = [&] {
    list.PollFolderChangesNow();
    return list.ContentChanged();
  };
  w.ShowFile((folder_ / "b.png").string());
  fs::remove(folder_ / "c.png");
  ASSERT_TRUE(waitForChange());
  w.IdleUpdate(nullptr, 20000);
  EXPECT_FALSE(list.ContentChanged());
  EXPECT_EQ(notified, 1);
  ASSERT_EQ(list.ItemCount(), 2);
  EXPECT_EQ(list.FocusedIndex(), Row(w, "b.png"));
  EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{Row(w, "b.png")});

  fs::remove(folder_ / "a.png");
  ASSERT_TRUE(waitForChange());
  w.IdleUpdate(nullptr, 29999);
  EXPECT_EQ(list.ItemCount(), 2) << "not before ten seconds";
  w.IdleUpdate(nullptr, 30000);
  EXPECT_EQ(list.ItemCount(), 1);
  EXPECT_EQ(notified, 2);
}

}  // namespace
