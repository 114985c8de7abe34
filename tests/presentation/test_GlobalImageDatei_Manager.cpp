/*
 * Exercises the image registry through load-object commands and through direct requests: sharing
 * equal requests, freeing unused images in timed steps, dropping files on connection, and
 * reloading. A fixture installs a global registry whose factory makes counting pictures, so
 * preparation can be observed without decoding anything. Commands made in the fixture's store
 * request their images from that registry, while a test-controlled tick and a captured log show
 * how the scan proceeds.
 */
#include "presentation/GlobalImageDatei_Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Program_Log.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Counts its preparations; the registry shares it between equal requests.
class TCountingPicture : public ILumaGRIDPicture {
 public:
  explicit TCountingPicture(const TLumaGRIDBitmapProperties& p) : name_(p.FileName) {}
  // True on the first call and on the first call after MarkForReload, false otherwise. The answer
  // is taken before both flags change, since afterwards they would no longer show that work was
  // due.
  bool Refresh() override {
    const bool anew = !prepared_ || reload_;
    prepared_ = true;
    reload_ = false;
    return anew;
  }
  void MarkForReload() override { reload_ = true; }
  bool IsSourceUnchanged() override { return !reload_; }
  void SetFileNames(const std::string& fileName, const std::string&) override { spelled = fileName; }
  std::string GetFileName() const override { return name_; }
  bool IsPrepared() const override { return prepared_; }
  std::string spelled;

 private:
  std::string name_;
  bool prepared_ = false;
  bool reload_ = false;
};

// Global state set up here is undone in the destructor: the log sink and the tick both capture the
// fixture, so neither may outlive it. The store goes before the registry, so commands are
// destroyed while the registry that supplied their image files still exists.
class ImageRegistryTest : public ::testing::Test {
 protected:
  ImageRegistryTest() {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(
        [](const TLumaGRIDBitmapProperties& p) { return std::make_shared<TCountingPicture>(p); });
    // Time stands still at 1000 unless a test changes the tick or installs another source.
    GlobalImageDateiManager->Tick = [this] { return tick; };
    previousSink = SetLogLineSink([this](const std::string& line, bool) { log.push_back(line); });
    WriteAll(env.Root() / "Stage.png", "png");
    WriteAll(env.Root() / "mask.png", "png");
  }
  ~ImageRegistryTest() override {
    SetLogLineSink(previousSink);
    store.reset();
    GlobalImageDateiManager.reset();
    UnregisterCommandClasses();
  }

  std::string Path(const char* name) const { return (env.Root() / name).string(); }

  // Gives a command running from 10 s to 15 s whose image in slot 0 has already been requested, so
  // callers can look at its image file at once.
  TLumaGRIDObjectLoadObjectCommand* Make(int32_t address, const std::string& image) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(10));
    c->SetDuration(Sec(5));
    c->GetCommandList();
    c->SetImageFileName(0, image);
    c->UpdateImageFiles(false, false);
    return c;
  }

  // Counts the captured lines that contain the text anywhere, not only exact matches.
  int Lines(const std::string& part) const {
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }

  TTempEnvironment env;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Takes pointers to the host and the access manager, so it is declared after them and destroyed
  // before them.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  uint32_t tick = 1000;
  std::vector<std::string> log;
  TLogLineSink previousSink;
};

TEST_F(ImageRegistryTest, EqualRequestsShareOnePictureAndTheScanFreesWhatNoCommandUses) {
  TLumaGRIDObjectLoadObjectCommand* a = Make(1, Path("Stage.png"));
  std::string upper = Path("Stage.png");
  // "Stage.png" has 9 characters, so this changes only the 5 letters of the stem and leaves the
  // folder's spelling alone.
  upper.replace(upper.size() - 9, 5, "STAGE");
  TLumaGRIDObjectLoadObjectCommand* b = Make(2, upper);
  ASSERT_NE(a->GetImageFileObject(0), nullptr);
  EXPECT_EQ(a->GetImageFileObject(0), b->GetImageFileObject(0)) << "names that differ in case";
  EXPECT_EQ(a->GetImageFileObject(0)->UserCount(), 2);
  EXPECT_TRUE(a->GetImageFileObject(0)->Bitmap()->IsPrepared());

  TLumaGRIDObjectLoadObjectCommand* c = Make(3, Path("Stage.png"));
  // The maximum width is part of what makes requests equal: the same file at width 800 becomes a
  // second registry entry.
  c->SetMaxImageWidth(800);
  c->UpdateImageFiles(false, false);
  EXPECT_NE(c->GetImageFileObject(0), a->GetImageFileObject(0)) << "another size is another preparation";
  EXPECT_EQ(GlobalImageDateiManager->Count(), 2);

  // A picture a renderer image still holds outlives its image file.
  std::shared_ptr<ILumaGRIDPicture> drawn = c->GetImageFileObject(0)->Bitmap();
  c->Delete();
  EXPECT_EQ(GlobalImageDateiManager->Count(), 2) << "freed by the scan, not at once";
  GlobalImageDateiManager->StartScanForUnusedImages();
  while (GlobalImageDateiManager->Scanning()) GlobalImageDateiManager->ScanForUnusedImages();
  EXPECT_EQ(GlobalImageDateiManager->Count(), 1);
  EXPECT_EQ(a->GetImageFileObject(0)->UserCount(), 2) << "the shared one stays";
  EXPECT_TRUE(drawn->IsPrepared());

  TLumaGRIDBitmapProperties empty;
  // A request without a file name and one for a file that does not exist both give null, and
  // neither leaves an entry behind.
  EXPECT_EQ(GlobalImageDateiManager->GetImageFile(empty, false), nullptr);
  TLumaGRIDBitmapProperties missing;
  missing.FileName = Path("gone.png");
  EXPECT_EQ(GlobalImageDateiManager->GetImageFile(missing, false), nullptr);
  EXPECT_EQ(GlobalImageDateiManager->Count(), 1);
}

TEST_F(ImageRegistryTest, ManyFilesTakeSeveralStepsOfFiveMilliseconds) {
  std::vector<TImageDatei*> files;
  for (int i = 0; i < 1000; ++i) {
    TLumaGRIDBitmapProperties request;
    request.FileName = Path("Stage.png");
    // Widths 1 to 1000 keep the requests distinct; equal ones would share a single entry. No
    // command uses the results, so the scan may free them all.
    request.MaxWidth = i + 1;
    files.push_back(GlobalImageDateiManager->GetImageFile(request, false));
  }
  ASSERT_EQ(GlobalImageDateiManager->Count(), 1000);
  // Every look at a file costs a millisecond of the injected tick.
  GlobalImageDateiManager->Tick = [this] { return tick++; };
  GlobalImageDateiManager->StartScanForUnusedImages();
  int steps = 0;
  while (GlobalImageDateiManager->Scanning()) {
    GlobalImageDateiManager->ScanForUnusedImages();
    ++steps;
  }
  // More than 100 steps for 1000 files means fewer than ten files a step on average.
  EXPECT_GT(steps, 100);
  // One progress line per step; the opening parenthesis in the text keeps the finishing line out
  // of the count.
  EXPECT_EQ(Lines("Scanning for unused images ("), steps);
  EXPECT_EQ(Lines("Scanning for unused images (999)..."), 1);
  EXPECT_EQ(Lines("Scanning for unused images finished"), 1);
  EXPECT_EQ(GlobalImageDateiManager->Count(), 0);
}

TEST_F(ImageRegistryTest, OnlyARealConnectionDropsTheCommandsOwnFiles) {
  struct TCase {
    int32_t connection;
    // Both 0 and LumaGRIDNotConnected count as unconnected; only 5 makes the command give up its
    // own files.
    bool keepsFiles;
  } cases[] = {{0, true}, {LumaGRIDNotConnected, true}, {5, false}};
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.connection);
    TLumaGRIDObjectLoadObjectCommand* c = Make(7, Path("Stage.png"));
    c->SetImageFileName(1, Path("mask.png"));
    c->SetIndexConnectedObject(t.connection);
    c->UpdateImageFiles(false, false);
    EXPECT_EQ(c->GetImageFileObject(0) != nullptr, t.keepsFiles);

    const fs::path file = env.Root() / "connected.txt";
    TSectionItemDatei out;
    out.SetFileName(file);
    ASSERT_TRUE(out.OpenForWriting());
    // The round trip shows that the connection also affects what is stored: the connected command
    // reads back with an empty mask name. For the others, loading alone brings the image object
    // back, with no update call here.
    c->SaveToSection(out, "Command_0");
    ASSERT_TRUE(out.Close());
    TSectionItemDatei in;
    in.SetFileName(file);
    ASSERT_TRUE(in.OpenForReading());
    auto* read = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(LoadCommandFromSection(store.get(), in, "Command_0"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetImageFileName(1).empty(), !t.keepsFiles);
    EXPECT_EQ(read->GetImageFileObject(1) != nullptr, t.keepsFiles);
    c->Delete();
    read->Delete();
  }
}

TEST_F(ImageRegistryTest, ForcedReloadPreparesAgainAndTellsTheDevice) {
  static int notified = 0, reloads = 0;
  // The counters are static so that the captureless hook can reach them, and therefore need
  // resetting if the test runs again in the same process.
  notified = reloads = 0;
  TLumaGRIDLoadObjectDeviceHooks hooks;
  hooks.NotifyObjectDevice = [](int32_t, TLumaGRIDObjectLoadObjectCommand&, bool reload) {
    ++notified;
    reloads += reload ? 1 : 0;
  };
  // Installed before the command is made, so the update inside Make is counted as the first
  // notification.
  SetLumaGRIDLoadObjectDeviceHooks(hooks);
  TLumaGRIDObjectLoadObjectCommand* c = Make(1, Path("Stage.png"));
  EXPECT_EQ(reloads, 1) << "prepared anew";
  c->UpdateImageFiles(false, false);
  EXPECT_EQ(reloads, 1) << "unchanged";
  c->UpdateImageFiles(true, false);
  EXPECT_EQ(reloads, 2);
  // Each of the three updates notifies, but only the first and the forced one carry the reload
  // flag.
  EXPECT_EQ(notified, 3);
  // The fixture does not reset the hooks, so the test clears them itself before later tests make
  // commands.
  SetLumaGRIDLoadObjectDeviceHooks({});
}

}  // namespace
