/*
 * Checks how a stored file name, often a Windows path from another machine, is turned into a file
 * on the local disk, and what happens when none is found. TSearchPathManager looks in the project
 * folder and the search folders and rewrites the name in place on success; TFileNotFoundDLG
 * decides about missing files, with a scripted dialog giving the user's answers. The fixture
 * builds a temporary folder tree, replaces the clock with a variable and collects the log lines.
 * Counting those lines tells a real search from an answer out of the cache, so tests clear the log
 * just before the step they measure.
 */
#include "project/SearchPath_Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Milliseconds, moved by hand in the tests. It is global because the time source is a plain
// function pointer, which cannot capture the fixture.
uint32_t gTick = 1000;
uint32_t TestTick() { return gTick; }

class SearchPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gTick = 1000;
    platform::SetTimeSourceForTests(&TestTick);
    // The sink captures this fixture, so TearDown must put the previous one back before the
    // fixture goes away.
    savedSink_ = SetLogLineSink([this](const std::string& line, bool) { log.push_back(line); });
    root = env.Root();
    fs::create_directories(Settings());
    fs::create_directories(root / "project" / "media");
    WriteAll(root / "project" / "show.orvel", "x");
    fs::create_directories(root / "search");
  }
  void TearDown() override {
    SetLogLineSink(savedSink_);
    platform::SetTimeSourceForTests(nullptr);
    // Some tests publish an engine that is a local variable. If an ASSERT leaves the test early,
    // its own reset is skipped, and this one keeps the pointer from outliving the engine.
    GlobalMediaManager.store(nullptr);
  }
  fs::path Settings() const { return root / "settings"; }
  fs::path File(const std::string& rel) {
    const fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    WriteAll(p, "data");
    return p;
  }
  // Each manager starts with an empty cache. The base folder is given as the path of the project
  // file, from which the manager takes the folder; the search path text holds one folder per line.
  std::unique_ptr<TSearchPathManager> MakeManager() {
    auto m = std::make_unique<TSearchPathManager>(Settings(), root / "old");
    m->SetBaseFolder((root / "project" / "show.orvel").string());
    m->SetSearchPathText((root / "search").string() + "\n");
    return m;
  }
  // Matches any part of a line and counts from the last log.clear(), so "Searching" covers success
  // and failure lines alike, while "Searching [" is narrower.
  int CountLog(const std::string& part) const {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }

  TTempEnvironment env;
  fs::path root;
  std::vector<std::string> log;
  TLogLineSink savedSink_;
};

TEST(SearchPathLocal, StoredWindowsPathsBecomeLocalCandidates) {
  // The drive letter is dropped, backslashes become slashes and the case is kept; matching the
  // case is left to the search. A bare "X:" leaves nothing, and a URL passes untouched, even with
  // a backslash in it.
  struct {
    const char* stored;
    const char* local;
  } cases[] = {
      {"C:\\Shows\\Media\\Clip.AVI", "/Shows/Media/Clip.AVI"},
      {"d:\\a.wav", "/a.wav"},
      {"Media\\clip.avi", "Media/clip.avi"},
      {"/home/x/clip.avi", "/home/x/clip.avi"},
      {"X:", ""},
      {"http://host/a\\b.mp4", "http://host/a\\b.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalPathFromStored(c.stored), c.local) << c.stored;
}

TEST_F(SearchPathTest, StoredWindowsPathFindsFileInProjectFolderInAnyCase) {
  const fs::path clip = File("project/media/clip.avi");
  auto m = MakeManager();
  for (const char* stored : {"C:\\Shows\\Media\\Clip.AVI", "c:\\SHOWS\\MEDIA\\CLIP.avi", "Clip.avi"}) {
    // A fresh copy for each pass, because FindFile overwrites its argument with the path it found.
    std::string name = stored;
    EXPECT_TRUE(m->FindFile(name, true, false, false, false)) << stored;
    EXPECT_EQ(name, clip.string()) << stored;
  }
  // The log quotes the name as it was asked for, so only the first of the three spellings matches
  // this line.
  EXPECT_EQ(CountLog("Searching OK for: [C:\\Shows\\Media\\Clip.AVI], found in [" + clip.string() + "]"), 1);
}

TEST_F(SearchPathTest, ExistingFileInOtherCaseIsTakenWithoutSearch) {
  const fs::path clip = File("project/media/clip.avi");
  auto m = MakeManager();
  std::string name = (root / "project" / "MEDIA" / "Clip.AVI").string();
  EXPECT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(name, clip.string());
  EXPECT_EQ(CountLog("Searching"), 0);
  // An empty folder list shows that the spelling was corrected directly on disk, without expanding
  // the search folders.
  EXPECT_TRUE(m->ExpandedFolders().empty());
}

// Several searched folders hold the name: the stored path's tail decides.
TEST_F(SearchPathTest, TailOfStoredPathPicksAmongCandidates) {
  const fs::path other = File("search/a_other/clip.avi");
  const fs::path media = File("search/media/clip.avi");
  const fs::path deep = File("search/x/media/clip.avi");
  // Case is ignored, and a longer matching tail beats a shorter one. "C:\show\x\media\CLIP.avi"
  // shares media/clip.avi with two files, but x/media/clip.avi only with the deep one, which wins
  // although it comes later. "C:\Shows\Media\Clip.AVI" fits two files equally well, so the first
  // is taken.
  struct {
    const char* stored;
    fs::path expected;
  } cases[] = {
      {"C:\\Shows\\Media\\Clip.AVI", media},   // first candidate ending in media/clip.avi
      {"C:\\Shows\\A_OTHER\\clip.avi", other},
      {"C:\\Y\\Media\\clip.avi", media},
      {"E:\\Nowhere\\clip.avi", other},  // no tail matches: the first candidate
      {"C:\\show\\x\\media\\CLIP.avi", deep},
  };
  for (const auto& c : cases) {
    auto m = MakeManager();  // fresh cache
    std::string name = c.stored;
    EXPECT_TRUE(m->FindFile(name, true, false, false, false)) << c.stored;
    EXPECT_EQ(name, c.expected.string()) << c.stored;
  }
}

TEST_F(SearchPathTest, TailMatchesWholeFolderNamesOnly) {
  const fs::path media = File("search/media/clip.avi");
  const fs::path mixed = File("search/Mixedmedia/clip.avi");  // sorts first, ends in "media/clip.avi"
  auto m = MakeManager();
  // Compared as plain text, the tail media/clip.avi would also fit Mixedmedia/clip.avi, so the
  // match has to begin at a folder boundary.
  std::string name = "C:\\Shows\\Media\\Clip.AVI";
  EXPECT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(name, media.string());
  (void)mixed;
}

TEST_F(SearchPathTest, MissingFileRebuildsAtMostOncePerFiveMinutes) {
  auto m = MakeManager();
  std::string name = "C:\\Shows\\gone.avi";
  EXPECT_FALSE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(name, "C:\\Shows\\gone.avi") << "a failed lookup leaves the name as asked";
  EXPECT_EQ(CountLog("FAILED -> Rebuild"), 1);
  EXPECT_EQ(CountLog("Searching FAILED for: [C:\\Shows\\gone.avi]"), 1);
  EXPECT_EQ(CountLog("Updating searchpath [" + (root / "search").string()), 1);

  log.clear();
  // One millisecond short of the 300000 that make five minutes: the file is still reported
  // missing, but without a rebuild and without a second failure line.
  gTick += 299999;
  EXPECT_FALSE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(CountLog("FAILED -> Rebuild"), 0);
  EXPECT_EQ(CountLog("Searching FAILED for:"), 0);

  // A file that turns up in a known folder is found through the cache miss once a
  // rebuild may run again.
  const fs::path clip = File("search/gone.avi");
  // Now exactly 300000 ms have passed since the rebuild. The file was created after that rebuild,
  // so the cache does not know it and only a new one can find it.
  gTick += 1;
  EXPECT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(name, clip.string());
}

TEST_F(SearchPathTest, CachedHitAndSuspendedQuestions) {
  const fs::path clip = File("search/media/clip.avi");
  auto m = MakeManager();
  std::string name = "C:\\Media\\clip.avi";
  ASSERT_TRUE(m->FindFile(name, true, false, false, false));
  log.clear();
  // The first call replaced the name with the real path. Without this reset the second call would
  // ask for an existing file and prove nothing about the cache.
  name = "C:\\Media\\clip.avi";
  EXPECT_TRUE(m->FindFile(name, false, false, false, false));
  EXPECT_EQ(name, clip.string());
  EXPECT_EQ(CountLog("Searching ["), 0) << "answered from the cache";

  m->SuspendQuestions(true);
  name = "C:\\nothing.avi";
  // While questions are suspended, a missing file is reported as found and its name stays
  // unchanged, so true does not prove that the file exists.
  EXPECT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(name, "C:\\nothing.avi");
  m->SuspendQuestions(false);
  m->SuspendQuestions(false);  // never below 0
  EXPECT_FALSE(m->QuestionsSuspended());
  // Suspending is counted. Had the extra release above taken the count to -1, this call would only
  // bring it back to 0 and the next check would fail.
  m->SuspendQuestions(true);
  EXPECT_TRUE(m->QuestionsSuspended());

  std::string empty;
  EXPECT_FALSE(m->FindFile(empty, true, false, false, false));
  // URLs are accepted as they are, without any file behind them.
  std::string url = "http://host/clip.avi";
  EXPECT_TRUE(m->FindFile(url, true, false, false, false));
}

TEST_F(SearchPathTest, WindowsSearchFolderInOtherCaseIsScanned) {
  const fs::path clip = File("Search2/Media/Clip.avi");
  auto m = MakeManager();
  // As a project file of another machine would name it: backslashes, other case.
  std::string folder = root.string();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  // For a root of /tmp/t this gives "C:\tmp\t\search2\", while the folder on disk is Search2. The
  // search folder itself must therefore be converted and matched without regard to case before it
  // can be scanned.
  m->SetSearchPathText("C:" + folder + "\\search2\\");
  std::string name = "D:\\old\\media\\CLIP.AVI";
  EXPECT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(name, clip.string());
}

TEST_F(SearchPathTest, SearchPathFileRoundTripAndMoveFromOldPlace) {
  {
    TSearchPathManager m(Settings(), root / "old");
    EXPECT_TRUE(fs::exists(Settings() / "ORVEL server_SearchPathes.txt")) << "created empty";
    EXPECT_EQ(m.GetSearchPathText(), "");
    // Mixes both kinds of line end and repeats the first folder in lower case. The text comes back
    // with plain newlines and the first spelling kept.
    EXPECT_TRUE(m.SetSearchPathText("C:\\Shows\\\r\n/srv/media\nc:\\shows\\\n"));
    EXPECT_EQ(m.GetSearchPathText(), "C:\\Shows\\\n/srv/media\n") << "duplicates ignored";
  }
  {
    // A second manager shares nothing with the first but the disk, so this text must have been
    // stored in the file.
    TSearchPathManager m(Settings(), root / "old");
    EXPECT_EQ(m.GetSearchPathText(), "C:\\Shows\\\n/srv/media\n");
  }
  // The file in its older place moves into the settings folder.
  fs::remove(Settings() / "ORVEL server_SearchPathes.txt");
  fs::create_directories(root / "old");
  WriteAll(root / "old" / "ORVEL server_SearchPathes.txt", "/a\r\n/b\r\n");
  // With no file left in the settings folder, the constructor takes the one from the old folder,
  // which is then gone from there.
  TSearchPathManager m(Settings(), root / "old");
  EXPECT_EQ(m.GetSearchPathText(), "/a\n/b\n");
  EXPECT_FALSE(fs::exists(root / "old" / "ORVEL server_SearchPathes.txt"));
  EXPECT_TRUE(fs::exists(Settings() / "ORVEL server_SearchPathes.txt"));
}

TEST_F(SearchPathTest, BaseFolderChangeEmptiesFoldersAndCache) {
  const fs::path clip = File("project/media/clip.avi");
  auto m = MakeManager();
  std::string name = "C:\\media\\clip.avi";
  ASSERT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_FALSE(m->ExpandedFolders().empty());
  // The folder is compared without regard to case and without the file name, so neither PROJECT
  // nor other.orvel counts as a change.
  m->SetBaseFolder((root / "PROJECT" / "other.orvel").string());  // differs only in case: kept
  EXPECT_FALSE(m->ExpandedFolders().empty());
  m->SetBaseFolder((root / "elsewhere" / "x.orvel").string());
  EXPECT_TRUE(m->ExpandedFolders().empty());
  // The folder does not exist on disk; it is taken from the path text alone.
  EXPECT_EQ(m->GetBaseFolder(), (root / "elsewhere").string());
}

// ---- The missing-file dialog's logic ----

class ScriptedDialog : public IFileNotFoundDialog {
 public:
  // One scripted answer. The before function runs while the dialog counts as open, which lets a
  // test change the disk before the answer takes effect.
  struct TStep {
    TFileNotFoundAnswer answer;
    std::string edit;  // empty: leave the edit as it is
    std::function<void()> before;
  };
  TFileNotFoundAnswer ShowModal(const std::string& requested, std::string& editName, bool allowCreate) override {
    shown.push_back(requested);
    lastAllowCreate = allowCreate;
    // An exhausted script answers Cancel, so a caller that keeps asking after Retry comes to an
    // end.
    if (steps.empty()) return TFileNotFoundAnswer::Cancel;
    // Copied, because pop_front destroys the element before its function and answer are used.
    TStep step = steps.front();
    steps.pop_front();
    if (step.before) step.before();
    if (!step.edit.empty()) editName = step.edit;
    return step.answer;
  }
  std::deque<TStep> steps;
  std::vector<std::string> shown;
  bool lastAllowCreate = false;
};

TEST_F(SearchPathTest, DialogAnswers) {
  // Lies outside the project and search folders, so only the dialog's edited name leads to it.
  const fs::path picked = File("picked/other.avi");
  // In "retry finds it" the file appears in a search folder while the dialog is open, and the
  // repeated search picks it up although the test clock has not moved. In "retry then cancel" it
  // stays missing, so the dialog is shown a second time.
  struct {
    const char* title;
    std::vector<ScriptedDialog::TStep> steps;
    bool allowCreate;
    bool expected;
    std::string expectedName;  // empty: unchanged
    const char* logged;
  } cases[] = {
      {"cancel", {{TFileNotFoundAnswer::Cancel, "", nullptr}}, false, false, "", "CANCELED: "},
      {"another file", {{TFileNotFoundAnswer::OK, picked.string(), nullptr}}, false, true, picked.string(), "OK: "},
      {"create it", {{TFileNotFoundAnswer::CreateIt, "", nullptr}}, true, true, "", "Create file: "},
      {"cancel all", {{TFileNotFoundAnswer::CancelAll, "", nullptr}}, false, false, "", "CANCEL ALL!!!"},
      {"retry finds it",
       {{TFileNotFoundAnswer::Retry, "", [this] { File("search/later/lost.avi"); }}},
       false,
       true,
       (root / "search" / "later" / "lost.avi").string(),
       "OK: "},
      {"retry then cancel",
       {{TFileNotFoundAnswer::Retry, "", nullptr}, {TFileNotFoundAnswer::Cancel, "", nullptr}},
       false,
       false,
       "",
       "CANCELED: "},
  };
  for (auto& c : cases) {
    auto m = MakeManager();
    ScriptedDialog dialog;
    dialog.steps.assign(c.steps.begin(), c.steps.end());
    TFileNotFoundDLG dlg(*m, &dialog);
    // Drops lines written earlier, so the count below covers Execute alone.
    log.clear();
    std::string name = "Z:\\nowhere\\lost.avi";
    EXPECT_EQ(dlg.Execute(name, c.allowCreate, true, true), c.expected) << c.title;
    EXPECT_EQ(name, c.expectedName.empty() ? "Z:\\nowhere\\lost.avi" : c.expectedName) << c.title;
    EXPECT_EQ(CountLog(c.logged), 1) << c.title;
    EXPECT_EQ(dialog.lastAllowCreate, c.allowCreate) << c.title;
    EXPECT_TRUE(dialog.steps.empty()) << c.title << ": every scripted answer used";
    // LastCancelled is the opposite of the result in every row, including the one that creates a
    // file.
    EXPECT_EQ(dlg.LastCancelled, !c.expected) << c.title;
    // Removes the file that "retry finds it" created; otherwise the next row's Retry would find it
    // and never reach its Cancel.
    fs::remove_all(root / "search" / "later");
  }
}

TEST_F(SearchPathTest, NullDialogCancelsAndAllowCreateAsksForTheFolder) {
  auto m = MakeManager();
  // Without a dialog, a missing file is treated as cancelled.
  TFileNotFoundDLG dlg(*m);
  std::string name = (root / "project" / "new.avi").string();
  EXPECT_FALSE(dlg.Execute(name, false, true, true));
  // With creation allowed, the parent folder decides instead of the file: "project" exists, while
  // "nofolder" below does not and the request fails.
  EXPECT_TRUE(dlg.Execute(name, true, true, true)) << "folder exists: the file may be created";
  std::string missingFolder = (root / "nofolder" / "new.avi").string();
  EXPECT_FALSE(dlg.Execute(missingFolder, true, true, true));
  std::string empty;
  EXPECT_FALSE(dlg.Execute(empty, true, true, true));
  std::string url = "rtsp://host/stream1";
  EXPECT_TRUE(dlg.Execute(url, false, true, true));
}

TEST_F(SearchPathTest, DeclinedAndCancelAllDuringALoad) {
  TGlobalMediaManager engine(false, {}, false);
  GlobalMediaManager.store(&engine);
  auto m = MakeManager();
  ScriptedDialog dialog;
  TFileNotFoundDLG dlg(*m, &dialog);
  engine.ProjectLoading = true;
  std::string a = "C:\\lost\\a.avi";
  // The script is empty, so the dialog answers Cancel and the name goes on the declined list. The
  // second request is refused from that list without asking again.
  EXPECT_FALSE(dlg.Execute(a, false, true, true));
  EXPECT_FALSE(dlg.Execute(a, false, true, true));
  EXPECT_EQ(dialog.shown.size(), 1u) << "declined again at once while loading";
  // The list ignores case as well.
  EXPECT_TRUE(dlg.IsDeclined("c:\\LOST\\a.avi"));

  dialog.steps.push_back({TFileNotFoundAnswer::CancelAll, "", nullptr});
  std::string b = "C:\\lost\\b.avi";
  EXPECT_FALSE(dlg.Execute(b, false, true, true));
  std::string c = "C:\\lost\\c.avi";
  // This name was never declined before; the dialog stays away because CancelAll was answered for
  // the previous file.
  EXPECT_FALSE(dlg.Execute(c, false, true, true));
  EXPECT_EQ(dialog.shown.size(), 2u) << "no dialog after ... All";

  engine.ProjectLoading = false;
  // Outside a load the declined list is emptied, yet CancelAll still holds, so the count of shown
  // dialogs stays at 2.
  EXPECT_FALSE(dlg.Execute(c, false, true, true));
  EXPECT_FALSE(dlg.IsDeclined(a)) << "a request outside a load empties the declined list";
  EXPECT_TRUE(dlg.CancelAll.load()) << "... but keeps CancelAll";
  EXPECT_EQ(dialog.shown.size(), 2u);

  // A macro load never shows the dialog either.
  dlg.CancelAll = false;
  engine.MacroLoading = true;
  std::string d = "C:\\lost\\d.avi";
  EXPECT_FALSE(dlg.Execute(d, false, true, true));
  EXPECT_EQ(dialog.shown.size(), 2u);
  engine.MacroLoading = false;
  GlobalMediaManager.store(nullptr);
}

TEST_F(SearchPathTest, FoundWhileLoadingMarksChangedReferences) {
  const fs::path clip = File("project/media/clip.avi");
  TGlobalMediaManager engine(false, {}, false);
  GlobalMediaManager.store(&engine);
  auto m = MakeManager();
  engine.ProjectLoading = true;
  std::string name = clip.string();
  ASSERT_TRUE(m->FindFile(name, true, false, false, false));
  // The three lookups run from no flag to flag, because nothing in between would reset it. Only a
  // stored name with a folder that turns out to be elsewhere marks the references as changed; a
  // bare file name does not, although it is rewritten to a full path.
  EXPECT_FALSE(engine.LoadChangedReferences.load()) << "found as spelled";
  name = "clip.avi";
  ASSERT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_EQ(name, clip.string());
  EXPECT_FALSE(engine.LoadChangedReferences.load()) << "a name without a folder found in the search folders";
  name = "C:\\media\\clip.avi";
  ASSERT_TRUE(m->FindFile(name, true, false, false, false));
  EXPECT_TRUE(engine.LoadChangedReferences.load());
  GlobalMediaManager.store(nullptr);
}

}  // namespace
