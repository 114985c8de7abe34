/*
 * Tests two frames on their own, without the settings dialog around them: the slider for the
 * opacity of dialogs and the list of cached files. The slider tests need an engine reachable
 * through the program-wide pointer, because the opacity is stored in its global block. The cache
 * tests run a real cache manager on a private folder, with questions and log lines captured, and
 * compare the list, the manager and the files on disk after each action. Both fixtures replace
 * program-wide state in SetUp and give it back in TearDown.
 */
#include "editor/DialogTransparencyControlSlider_Frame.h"
#include "editor/Frame_CacheFile_Manager.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSlider>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/CachedFile_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "support/CapturedDialogs.h"
#include "ui/FormTestSupport.h"

namespace {

// An engine that runs no thread, for the program-wide dialog values.
class SettingsEngineTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    engine_ = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, false);
    // The frame reaches the opacity value through this pointer, so it has to be set before a frame
    // is attached.
    GlobalMediaManager.store(engine_.get());
  }
  void TearDown() override {
    // The pointer is cleared before the engine is destroyed, so that nothing can reach a dead
    // engine through it.
    GlobalMediaManager.store(nullptr);
    engine_.reset();
    FormTestBase::TearDown();
  }
  std::unique_ptr<TGlobalMediaManager> engine_;
};

using TransparencyFrameTest = SettingsEngineTest;

TEST_F(TransparencyFrameTest, TheOpacityFollowsOnlyTheOperatorsChanges) {
  engine_->GlobalBlock.TransparencyByte_Dialogs = 128;
  QDialog dialog;
  // Declared after its parent dialog, and therefore destroyed first. The frame then leaves the
  // dialog's children by itself, and the dialog does not try to delete an object on the stack.
  TFrame_TransparencyControl frame(&dialog);
  QSlider& bar = *frame.TrackBar_Transparency;
  EXPECT_EQ(bar.minimum(), 32);
  EXPECT_EQ(bar.maximum(), 255);
  // Attaching moves the slider from the stored value and fades the dialog to 128 / 255, about 0.5,
  // without writing the value back changed.
  frame.AttachDialog(&dialog);
  EXPECT_EQ(bar.value(), 128);
  EXPECT_NEAR(dialog.windowOpacity(), 128 / 255.0, 0.01);
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 128);

  // setValue emits valueChanged but no slider action, and that is how the two kinds of change can
  // be told apart.
  bar.setValue(200);  // the program's move
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 128);
  EXPECT_NEAR(dialog.windowOpacity(), 128 / 255.0, 0.01);

  // The step starts from the slider's position and not from the stored value: 200 - 32 = 168,
  // whereas starting at 128 would give 96.
  bar.triggerAction(QAbstractSlider::SliderPageStepSub);  // the operator's page step
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 168);
  EXPECT_NEAR(dialog.windowOpacity(), 168 / 255.0, 0.01);
  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 255);
  EXPECT_EQ(dialog.windowOpacity(), 1.0) << "no blending at 255";
  // The slider is at its maximum already, so this action changes no value. It must not leave a
  // mark behind that makes the following setValue count as the operator's.
  bar.triggerAction(QAbstractSlider::SliderToMaximum);  // no move
  bar.setValue(100);
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 255);
}


namespace fs = std::filesystem;

// A real cache in a private folder, and the questions it asks.
class CacheFrameTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    previousDialogs_ = SetUserDialogs(&dialogs_);
    // The sink captures this fixture, so it has to be replaced again before the fixture goes.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { log_.push_back(line); });
    folder_ = env_.Root() / "cache";
    fs::create_directories(folder_);
    // The location is written before the manager is created, which takes its folder from the
    // settings. It ends with a separator, the form in which the location is compared below.
    WriteGlobalString("TextureCache", "Cache_Location", (folder_ / "").string());
    if (GlobalRegistryManager)
      GlobalRegistryManager->WriteSetting("TextureCache", "Cache_Location", (folder_ / "").string());
    cache_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    cache_->LoadIndex();
  }
  void TearDown() override {
    // The cache goes first, while the captured log and dialogs are still installed for whatever it
    // reports on its way out.
    cache_.reset();
    SetLogLineSink(previousSink_);
    SetUserDialogs(previousDialogs_);
    FormTestBase::TearDown();
  }
  // count entries with a cached file each; entry i is touched i times.
  void Fill(int count) {
    // The rising number of touches gives each entry its own access count, so a sort by that column
    // has one right order.
    for (int i = 0; i < count; ++i) {
      TCachedFileInfos* entry = cache_->AddEntry("/m/" + std::to_string(i) + ".jpg");
      entry->SetCachedFileName("MOX_CI_" + std::to_string(i) + ".dds");
      // The temporary stream closes at the end of the statement, so the file is complete on disk
      // before the next entry.
      std::ofstream(folder_ / entry->GetCachedFileName()) << "cached";
      for (int t = 0; t < i; ++t) entry->Touch();
    }
  }
  int CachedFiles() const {
    int n = 0;
    // Counting by extension leaves out other files in the folder, such as an index.
    for (const auto& file : fs::directory_iterator(folder_)) n += file.path().extension() == ".dds";
    return n;
  }

  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  TLogLineSink previousSink_;
  std::vector<std::string> log_;
  fs::path folder_;
  std::unique_ptr<TCachedFileAccessManager> cache_;
};

TEST_F(CacheFrameTest, ShowsTheCacheAndLogsEveryTenthEntry) {
  Fill(12);
  TFrame_CacheFileManager frame;
  EXPECT_FALSE(frame.isEnabled()) << "no cache shown";
  frame.ShowCache(cache_.get(), false);
  EXPECT_TRUE(frame.isEnabled());
  EXPECT_EQ(frame.Model->rowCount(), 12);
  EXPECT_EQ(frame.GroupBox_CachedFiles->title().toStdString(), "Cached files (12)");
  EXPECT_EQ(frame.Edit_CacheLocation->text().toStdString(), (folder_ / "").string());
  std::vector<std::string> reading;
  for (const std::string& line : log_)
    if (line.find("Reading cache-list") != std::string::npos) reading.push_back(line);
  // Progress is logged for the first entry and each tenth after it, and for the last: entries 1,
  // 11 and 12, followed by the closing line.
  ASSERT_EQ(reading.size(), 4u);
  EXPECT_NE(reading[0].find("MOX_CI_ (1 of 12 entries)"), std::string::npos) << reading[0];
  EXPECT_NE(reading[1].find("(11 of 12 entries)"), std::string::npos);
  EXPECT_NE(reading[2].find("(12 of 12 entries)"), std::string::npos);
  EXPECT_NE(reading[3].find("Reading cache-list OK"), std::string::npos);

  // The access count sorts as a number, the source name as text.
  frame.VirtualStringTree_CachedFiles->sortByColumn(TCachedFilesModel::NumAccess, Qt::DescendingOrder);
  // Entry 11 has the most touches. Sorted as text, the count 9 would come first.
  EXPECT_EQ(frame.Model->index(0, TCachedFilesModel::SourceFile).data().toString().toStdString(), "/m/11.jpg");
  frame.VirtualStringTree_CachedFiles->sortByColumn(TCachedFilesModel::SourceFile, Qt::AscendingOrder);
  // As text, 1.jpg precedes 10.jpg because the dot sorts before the digit 0, and both precede
  // 2.jpg.
  EXPECT_EQ(frame.Model->index(1, TCachedFilesModel::SourceFile).data().toString().toStdString(), "/m/1.jpg");
  EXPECT_EQ(frame.Model->index(2, TCachedFilesModel::SourceFile).data().toString().toStdString(), "/m/10.jpg");
  EXPECT_EQ(frame.Model->index(0, TCachedFilesModel::Description).data().toString().toStdString(), "File infos");

  log_.clear();
  // A list that is already shown is not read again unless forced, so no progress line may appear.
  frame.ShowCache(cache_.get(), false);
  EXPECT_TRUE(log_.empty()) << "the same cache again without force";
}

TEST_F(CacheFrameTest, DeletingThreeSelectedEntriesTakesTheirThreeFilesOnYesOnly) {
  Fill(5);
  TFrame_CacheFileManager frame;
  frame.ShowCache(cache_.get(), true);
  QItemSelectionModel& selection = *frame.VirtualStringTree_CachedFiles->selectionModel();
  for (int row : {0, 2, 4})
    selection.select(frame.Model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The menu item's state is worked out when the popup opens, so the handler runs before the state
  // is checked.
  frame.PopupMenu_FileListPopup();
  EXPECT_TRUE(frame.MenuItem_Delete->isEnabled());

  dialogs_.messageAnswer = IDNO;
  frame.DeleteSelectedItems();
  EXPECT_EQ(CachedFiles(), 5);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Confirm delete|Really delete all selected cache-files from HD and cache-list?");

  dialogs_.messageAnswer = IDYES;
  // The rows are not selected again: the refused deletion has to leave the selection as it was.
  frame.DeleteSelectedItems();
  EXPECT_EQ(CachedFiles(), 2);
  EXPECT_EQ(cache_->Count(), 2);
  EXPECT_EQ(frame.Model->rowCount(), 2);
  EXPECT_EQ(frame.GroupBox_CachedFiles->title().toStdString(), "Cached files (2)");
  frame.PopupMenu_FileListPopup();
  // The selected rows are gone, and the selection with them, so there is nothing left to delete.
  EXPECT_FALSE(frame.MenuItem_Delete->isEnabled());
}

TEST_F(CacheFrameTest, TheLocationIsTheFolderPartOfTheText) {
  TFrame_CacheFileManager frame;
  frame.ShowCache(cache_.get(), true);
  const fs::path other = env_.Root() / "other";
  fs::create_directories(other);
  struct {
    std::string text;
    // The cases run on one cache and build on each other. The second moves the location to the
    // other folder, and the third has to bring it back.
    std::string expected;
  } const cases[] = {
      {(env_.Root() / "missing" / "").string(), (folder_ / "").string()},  // no such folder
      {(other / "").string(), (other / "").string()},
      {(folder_ / "").string(), (folder_ / "").string()},
      {(folder_ / "x").string(), (folder_ / "").string()},  // "x" is no folder part
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    frame.Edit_CacheLocation->setText(QString::fromStdString(c.text));
    frame.Edit_CacheLocationExit();
    EXPECT_EQ(cache_->GetCacheLocation(), c.expected);
    // The field is rewritten with the accepted location, so a refused folder or a trailing file
    // name disappears from it.
    EXPECT_EQ(frame.Edit_CacheLocation->text().toStdString(), cache_->GetCacheLocation());
  }
}

}  // namespace
