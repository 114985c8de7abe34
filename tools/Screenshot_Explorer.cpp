// The explorer window in its thumbnails view over a folder of sample pictures, with the
// thumbnails made by its thread's work before the picture is taken.
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "UiScreenshots.h"
#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/Explorer_Favorites.h"
#include "explorer/forms/Form_Explorer.h"
#include "foundation/Globale_Definitionen.h"

namespace {

namespace fs = std::filesystem;

void SamplePicture(const fs::path& file, int width, int height, QColor from, QColor to) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  p.fillRect(image.rect(), gradient);
  p.setBrush(Qt::white);
  p.drawEllipse(QPoint(width / 2, height / 2), width / 6, height / 6);
  p.end();
  image.save(QString::fromStdString(file.string()));
}

// The cache comes first: the window takes it in its constructor.
struct TSampleExplorerCache {
  TSampleExplorerCache() {
    fs::remove_all(Folder());
    fs::create_directories(Folder() / "media");
    // The cache's default folder lies under BasePath: a sample folder of its own here.
    const fs::path base = BasePath;
    BasePath = Folder();
    cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFiles", "MOX_CT_");
    BasePath = base;
  }
  static fs::path Folder() { return fs::temp_directory_path() / "orvel-explorer-sample"; }
  std::unique_ptr<TCachedFileInfosWithThumbsManager> cache;
};

enum class TSampleExplorerView { Thumbnails, Report, Favorites };

class TSampleExplorer : private TSampleExplorerCache, public TFormExplorer {
 public:
  explicit TSampleExplorer(TSampleExplorerView view = TSampleExplorerView::Thumbnails) : TFormExplorer(cache.get(), false) {
    const fs::path media = Folder() / "media";
    SamplePicture(media / "Stage left.jpg", 1920, 1080, QColor(20, 60, 160), QColor(240, 170, 40));
    SamplePicture(media / "Stage right.jpg", 1920, 1080, QColor(160, 20, 60), QColor(40, 200, 240));
    SamplePicture(media / "Logo.png", 64, 48, QColor(30, 160, 60), QColor(250, 250, 250));
    SamplePicture(media / "Portrait.png", 600, 900, QColor(90, 40, 140), QColor(250, 220, 120));
    std::ofstream(media / "Intro.wav") << "RIFF";
    resize(760, 460);
    // The favourites folder of the sample, not the user's.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((Folder() / "data").string()));
    ExplorerNotInitialized = true;  // each sample window sets itself up
    InitializeExplorer();
    if (view == TSampleExplorerView::Favorites) {
      // A few links of the operator's own beside the standard ones.
      const fs::path favorites = FavoritesPath();
      CreateShortcutInFolder(media, favorites / "Projects");
      CreateShortcutInFolder(media / "Stage left.jpg", favorites / "Images");
      fs::create_directories(favorites / "Tools" / "Show 2027");
      CreateShortcutInFolder(media / "Intro.wav", favorites / "Sounds");
    }
    if (view == TSampleExplorerView::Favorites) SetView(vsKELListViewwithThumbs_Thumbnails, true);
    // The favourites read again while the sample's data folder is the one in use.
    PopupMenu_Favorites->actions().first()->trigger();  // "Update"
    if (dataHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", dataHome);
    BrowseTo(media.string());
    const bool started = ProgramStarted.load(), closing = ProgramClosing.load();
    ProgramStarted = true;
    ProgramClosing = false;
    show();
    QApplication::processEvents();
    ListView_Files->ListControl()->viewport()->grab();  // asks for the thumbnails
    ListView_Files->Thread().ProcessQueue();
    QApplication::processEvents();
    ListView_Files->SelectOnly(1);
    if (view == TSampleExplorerView::Report) {
      SpeedButton_ShowFolders->setChecked(true);
      fs::create_directories(media / "Cues");
      UpdateContents();
      SetView(vsKELListViewwithThumbs_Report, false);
      resize(1180, 460);
      ListView_Files->SelectOnly(2);
      // The folder tree opened down to the shown folder.
      for (int i = 0; i < FolderTree_Directory->topLevelItemCount(); ++i)
        if (FolderTree_Directory->topLevelItem(i)->text(0) == "/") FolderTree_Directory->expandItem(FolderTree_Directory->topLevelItem(i));
      Splitter_Favorites_Location->setSizes({120, 300});
    }
    if (view == TSampleExplorerView::Favorites) {
      for (QTreeWidgetItemIterator it(VirtualExplorerTreeview_Favorites); *it; ++it) (*it)->setExpanded(true);
      VirtualExplorerTreeview_Favorites->scrollToTop();
    }
    IdleUpdate(nullptr, 1000);
    ProgramStarted = started;
    ProgramClosing = closing;
  }
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleExplorer() { return std::make_unique<TSampleExplorer>(); }
std::unique_ptr<QWidget> MakeSampleExplorerReport() { return std::make_unique<TSampleExplorer>(TSampleExplorerView::Report); }
std::unique_ptr<QWidget> MakeSampleExplorerFavorites() {
  return std::make_unique<TSampleExplorer>(TSampleExplorerView::Favorites);
}
