// The copy of a show into another folder, on real temporary trees: where each file lands,
// what is asked and what an unanswered question keeps, and that no name, link, read error
// or cancel writes outside the destination or leaves half a file over a good one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "project/CopyProject_Files.h"
#include "project/SearchPath_Manager.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Answers by caption; a caption without an answer times out to the box's default.
class TCopyAnsweringDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t, uint32_t flags) override {
    // Recorded before the answer is chosen, so unanswered questions count too.
    asked.push_back(caption + "|" + text);
    const auto it = answers.find(caption);
    if (it != answers.end()) return it->second;
    const bool second = (flags & MB_DEFBUTTON2) != 0;
    // The low bits hold the kind of buttons, and the default button is a separate flag. A yes/no
    // box with MB_DEFBUTTON2 therefore times out to IDNO, and without it to IDYES.
    if ((flags & 7u) == MB_YESNO) return second ? IDNO : IDYES;
    if ((flags & 7u) == MB_OKCANCEL) return second ? IDCANCEL : IDOK;
    return IDOK;
  }
  int ExecuteDialogWithTimeOut(const std::string&, const std::string&, uint32_t, bool, bool) override {
    return IDCANCEL;
  }
  int Count(const std::string& caption) const {
    int n = 0;
    // The search at position 0 tests for a prefix. The separator makes the caption match as a
    // whole, so "Copying files" does not count a longer caption that starts the same way.
    for (const std::string& a : asked) n += a.rfind(caption + "|", 0) == 0;
    return n;
  }
  std::map<std::string, int> answers;
  std::vector<std::string> asked;
};

// Keeps the first line of each update in order, starting with the one given to Open. The other two
// lines are dropped.
class TCopyRecordingProgress : public ICopyProjectProgress {
 public:
  void Open(const std::string& line1, int64_t maximum) override {
    lines.push_back(line1);
    max = maximum;
  }
  void SetLines(const std::string& line1, const std::string&, const std::string&) override { lines.push_back(line1); }
  void SetPosition(int64_t position) override { last = position; }
  void Close() override { closed = true; }
  std::vector<std::string> lines;
  int64_t max = 0, last = 0;
  bool closed = false;
};

// Fails every read of one source after its first chunk.
class TFaultyRun : public TCopyProjectRun {
 public:
  using TCopyProjectRun::TCopyProjectRun;
  int64_t ReadChunk(int fd, char* buffer, int64_t size, int64_t offset) override {
    // The first chunk, at offset 0, is read normally, so a source must be longer than one chunk to
    // fail. The error then comes when part of the data has already been read.
    if (offset > 0) return -1;
    return TCopyProjectRun::ReadChunk(fd, buffer, size, offset);
  }
};

class CopyProjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildFileTypeTables(); }
  void SetUp() override {
    previous_ = SetUserDialogs(&dialogs_);
    // The sink and Logged both take the mutex, so a line logged by another thread cannot collide
    // with a search. The previous sink is restored in TearDown because this one captures the
    // fixture.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.push_back(line);
    });
    src_ = env_.Root() / "src";
    dest_ = env_.Root() / "dest";
    fs::create_directories(src_ / "Media");
    fs::create_directories(dest_);
  }
  void TearDown() override {
    SetLogLineSink(previousSink_);
    SetUserDialogs(previous_);
  }
  // The file with the facts its cache entry would hold.
  TCopyProjectFile Listed(const fs::path& path) const {
    // Size and time are read when this is called, so the file must be in its final state by then.
    TFileInformation info;
    ReadFileInformation(path.string(), info);
    return {path.string(), int64_t(FileInformationSize(info)), info.ftLastWriteTime, true};
  }
  fs::path Put(const fs::path& path, const std::string& bytes) const {
    fs::create_directories(path.parent_path());
    WriteAll(path, bytes);
    return path;
  }
  TCopyProjectOptions Options(TCopyProjectRules rules = TCopyProjectRules::Export) {
    TCopyProjectOptions o;
    o.Rules = rules;
    // The project file goes to ResultingLocation under its new name, while media files are mapped
    // below DestFolder. Runs made within one test share the same progress recorder.
    o.DestFolder = dest_;
    o.ResultingLocation = (dest_ / "Copy of show.MOX_Project_ORVEL").string();
    o.LogSource = "MOX Copy project dialog";
    o.Progress = &progress_;
    return o;
  }
  bool Logged(const std::string& part) {
    std::lock_guard<std::mutex> lock(logMutex_);
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Every regular file below root, relative.
  static std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    // The iterator does not follow links to folders by default, so files behind such a link are
    // not listed for this root.
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    // Directory iteration has no fixed order; sorting makes two listings comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  TTempEnvironment env_;
  TCopyAnsweringDialogs dialogs_;
  TCopyRecordingProgress progress_;
  IUserDialogs* previous_ = nullptr;
  TLogLineSink previousSink_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
  fs::path src_, dest_;
};

}  // namespace

TEST(CopyTargetBelowTest, EveryNameMapsInsideTheFolderOrIsRefused) {
  const fs::path d = "/mnt/copy";
  struct Case {
    const char* stored;
    const char* target;  // "" = refused
  } cases[] = {
      {"C:\\Shows\\Media\\a.wav", "/mnt/copy/Shows/Media/a.wav"},
      {"/home/u/Media/a.wav", "/mnt/copy/home/u/Media/a.wav"},
      {"/mnt/copy/Media/a.wav", "/mnt/copy/Media/a.wav"},  // already below D: relative to it
      {"E:\\mnt\\copy\\b.wav", "/mnt/copy/b.wav"},
      {"..\\..\\etc\\passwd", ""},
      {"Media\\..\\..\\x.wav", ""},
      {"C:\\..\\..\\etc\\passwd", "/mnt/copy/etc/passwd"},  // an absolute ".." stays at the root
      {"/../../etc/passwd", "/mnt/copy/etc/passwd"},
      {"/mnt/copy/../other/x.wav", "/mnt/copy/mnt/other/x.wav"},
      {"Media\\a.wav", "/mnt/copy/Media/a.wav"},
      {"http://host/a.wav", ""},
      {"C:\\Shows\\", ""},
      {"..", ""},
      {"", ""},
  };
  // Drive letters and roots are dropped and the rest is put below the folder. For example,
  // "/mnt/copy/../other/x.wav" resolves to /mnt/other/x.wav, which is not below /mnt/copy, so its
  // whole path is appended: /mnt/copy/mnt/other/x.wav. Relative names that climb out, URLs and
  // names without a file part give an empty path.
  for (const Case& c : cases) EXPECT_EQ(CopyTargetBelow(c.stored, d), fs::path(c.target)) << c.stored;
}

TEST_F(CopyProjectTest, ExportPlacesFilesBelowTheDestinationAndNumbersThem) {
  const fs::path project = Put(src_ / "show.MOX_Project_ORVEL", "project");
  const fs::path inside = Put(dest_ / "Media" / "in.wav", "inside");
  const fs::path media = Put(src_ / "Media" / "a.wav", std::string(3000, 'a'));
  TCopyProjectRun run(Options());
  const TCopyProjectResult r = run.Run({Listed(project), Listed(inside), Listed(media)});
  EXPECT_FALSE(r.Cancelled);
  EXPECT_EQ(ReadAll(dest_ / "Copy of show.MOX_Project_ORVEL"), "project");
  // Stripping the root from the source path gives the place below the destination, so the whole
  // folder chain of the source is repeated there.
  EXPECT_EQ(ReadAll(dest_ / fs::path(media).relative_path()), std::string(3000, 'a'));
  EXPECT_EQ(r.Skipped, 1) << "the file below D is its own target";
  ASSERT_GE(progress_.lines.size(), 3u);
  EXPECT_NE(progress_.lines[2].find("(1 / 3) Copying to: "), std::string::npos);
  EXPECT_NE(progress_.lines.back().find("(3 / 3)"), std::string::npos);
  // The maximum is the sum of the listed sizes, and the 6 bytes of the skipped file are part of
  // it.
  EXPECT_EQ(progress_.max, int64_t(7 + 6 + 3000));
  EXPECT_TRUE(progress_.closed);
  EXPECT_EQ(dialogs_.Count("Copying files"), 1) << "success is reported after skips too";
  EXPECT_TRUE(Logged("[MOX Copy project dialog]: Copy project: OK"));
  EXPECT_TRUE(Logged("1 file(s) skipped"));
  // The copy keeps the source's time, so a second run finds it the same.
  TFileInformation a, b;
  ReadFileInformation(media.string(), a);
  ReadFileInformation((dest_ / fs::path(media).relative_path()).string(), b);
  // Equal times matter beyond this run, because size and time decide whether an existing target
  // counts as the same file.
  EXPECT_EQ(FileTimeToUInt64(a.ftLastWriteTime), FileTimeToUInt64(b.ftLastWriteTime));
}

// A copy killed before its rename leaves `.<name>.copying` beside its target; the next copy
// into that folder removes it, but not one changed within the last minute.
TEST_F(CopyProjectTest, ACopyRemovesTheStraysOfKilledCopiesInItsFolder) {
  ForgetSweptSideFileFolders();
  const fs::path project = Put(src_ / "show.MOX_Project_ORVEL", "project");
  const fs::path old = Put(dest_ / ".gone.wav.copying", "half"), fresh = Put(dest_ / ".busy.wav.copying", "half");
  // Five minutes is well past the one-minute limit, while the other side file has only just been
  // written and may belong to a copy still running.
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  TCopyProjectRun run(Options());
  EXPECT_FALSE(run.Run({Listed(project)}).Cancelled);
  EXPECT_EQ(ReadAll(dest_ / "Copy of show.MOX_Project_ORVEL"), "project");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(fresh));
}

TEST_F(CopyProjectTest, OverwriteQuestionsFollowSizeAndTimeAndATimeOutKeepsTheFile) {
  const fs::path same = Put(src_ / "Media" / "same.wav", "same");
  const fs::path differs = Put(src_ / "Media" / "differs.wav", "new content");
  const fs::path asked = Put(src_ / "Media" / "asked.wav", "new asked");
  TCopyProjectRun first(Options());
  // This run creates a target with the size and time of its source, which the later runs then find
  // as identical. The other two targets are written by hand with different sizes.
  first.Run({Listed(same)});
  const fs::path sameTarget = dest_ / same.relative_path();
  const fs::path differsTarget = Put(dest_ / differs.relative_path(), "old");
  const fs::path askedTarget = Put(dest_ / asked.relative_path(), "old asked");
  dialogs_.asked.clear();
  dialogs_.answers["File already exists"] = IDNO;
  TCopyProjectRun run(Options());
  TCopyProjectResult r = run.Run({Listed(same), Listed(differs)});
  EXPECT_EQ(dialogs_.Count("File already exists"), 1) << "the same size and time is overwritten unasked";
  EXPECT_EQ(ReadAll(differsTarget), "old");
  // Only the identical file counts as copied; the other one was kept by the answer IDNO.
  EXPECT_EQ(r.Copied, 1);
  // No answer (the box's own time-out) keeps it too.
  dialogs_.answers.clear();
  TCopyProjectRun timedOut(Options());
  r = timedOut.Run({Listed(asked)});
  EXPECT_EQ(ReadAll(askedTarget), "old asked");
  // The settings dialog's copy skips an identical file and asks the same question.
  dialogs_.asked.clear();
  TCopyProjectRun settings(Options(TCopyProjectRules::Settings));
  r = settings.Run({Listed(same), Listed(asked)});
  // One question for two files: the identical one raises none, the differing one does.
  EXPECT_EQ(dialogs_.Count("File already exists"), 1);
  EXPECT_EQ(ReadAll(askedTarget), "old asked");
  EXPECT_EQ(ReadAll(sameTarget), "same");
  EXPECT_EQ(dialogs_.Count("Finished copying files"), 1);
}

TEST_F(CopyProjectTest, NamesAndLinksNeverWriteOutsideTheDestination) {
  const fs::path outside = env_.Root() / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, dest_ / "link");
  // By its name this file is below the destination, but its real place is outside, so a check of
  // the path text alone would accept it.
  const fs::path viaLink = Put(dest_ / "link" / "b.wav", "through the link");  // lies in outside/
  const fs::path climbing = Put(env_.Root() / "x.wav", "climb");
  const std::string climbingName = "..\\..\\" + climbing.filename().string();
  const fs::path absoluteDots = Put(src_ / "Media" / "c.wav", "dots");
  // The leading ".." parts stop at the root, so the name resolves to the source itself. Its mapped
  // target is below the destination by name, but it runs through the second link made below.
  const std::string absoluteDotsName = "/../.." + absoluteDots.string();
  // A link inside D to a folder outside, reached by the mapped name of a source.
  fs::create_directories(dest_ / fs::path(src_.relative_path()).parent_path());
  fs::create_directory_symlink(outside, dest_ / src_.relative_path());
  // Taken after b.wav was written through the link, so that file belongs to the expected state.
  const auto before = Tree(outside);
  TCopyProjectRun run(Options());
  TCopyProjectFile dots = Listed(absoluteDots);
  // Only the name is replaced; size and time still come from the real file, so the refusal has to
  // come from the name or its target.
  dots.Source = absoluteDotsName;
  TCopyProjectFile climb = Listed(climbing);
  climb.Source = climbingName;
  const TCopyProjectResult r = run.Run({Listed(viaLink), climb, dots});
  EXPECT_EQ(Tree(outside), before) << "nothing written outside D";
  EXPECT_EQ(r.Copied, 0);
  EXPECT_EQ(r.Skipped, 3);
  EXPECT_TRUE(Logged("refused"));
}

TEST_F(CopyProjectTest, AReadErrorKeepsTheOldTargetAndIsCountedWhenIgnored) {
  // Three chunks make sure that the fault after the first one is reached.
  const fs::path big = Put(src_ / "Media" / "big.wav", std::string(3 * TCopyProjectRun::kChunkBytes, 'n'));
  const fs::path target = Put(dest_ / big.relative_path(), "good old copy");
  for (bool ignore : {true, false}) {
    TCopyProjectOptions o = Options();
    // Without this, the old target could survive merely because the overwrite question was
    // answered with No, and the read error would never be reached.
    o.OverwriteAll = true;
    o.IgnoreErrors = ignore;
    dialogs_.asked.clear();
    dialogs_.answers["Unable to copy file, continue?"] = IDNO;
    TFaultyRun run(o);
    const TCopyProjectResult r = run.Run({Listed(big)});
    EXPECT_EQ(ReadAll(target), "good old copy") << ignore;
    // The old target is the only file that may remain, so this also catches a half-written side
    // file.
    EXPECT_EQ(Tree(dest_).size(), 1u) << "no side file is left";
    EXPECT_EQ(dialogs_.Count("Unable to copy file, continue?"), ignore ? 0 : 1);
    // Ignored errors skip the file and let the run go on without a question. Otherwise the answer
    // IDNO to "continue?" cancels it; the file counts as skipped either way.
    EXPECT_EQ(r.Cancelled, !ignore);
    EXPECT_EQ(r.Skipped, 1);
  }
  EXPECT_TRUE(Logged("Copy project: 1 file(s) skipped"));
}

TEST_F(CopyProjectTest, EscapeMidFileCancelsTheRunAndKeepsTheOldTarget) {
  const fs::path big = Put(src_ / "Media" / "big.wav", std::string(3 * TCopyProjectRun::kChunkBytes, 'n'));
  const fs::path next = Put(src_ / "Media" / "next.wav", "next");
  const fs::path target = Put(dest_ / big.relative_path(), "good old copy");
  TCopyProjectOptions o = Options();
  o.OverwriteAll = true;
  int polls = 0;
  // The first poll says no and each later one yes, so the run gets under way before it is
  // cancelled.
  o.EscapeHeld = [&polls] { return ++polls > 1; };
  TCopyProjectRun run(o);
  const TCopyProjectResult r = run.Run({Listed(big), Listed(next)});
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(ReadAll(target), "good old copy");
  // The second file is small and readable, so its absence shows that the cancel ends the whole run
  // and not just the current file.
  EXPECT_FALSE(fs::exists(dest_ / next.relative_path())) << "the run ends, nothing is copied again";
  EXPECT_EQ(Tree(dest_).size(), 1u);
  EXPECT_TRUE(Logged("Copy project failed: CANCELED"));
  EXPECT_EQ(dialogs_.Count("Canceled copying files"), 1);
}

TEST_F(CopyProjectTest, AFolderThatCannotBeMadeEndsTheRun) {
  const fs::path media = Put(src_ / "Media" / "a.wav", "a");
  // The first folder of the source path is created as a file in the destination. For a source
  // below /tmp that is dest/tmp, and no folder chain can then be made through it.
  Put(dest_ / src_.relative_path().begin()->string(), "a file where a folder goes");
  TCopyProjectRun run(Options());
  const TCopyProjectResult r = run.Run({Listed(media)});
  // This failure has its own flag, apart from a cancel by the user. The caption checked below is
  // likewise the one for failure, and the usual closing message must not appear.
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(dialogs_.Count("Copy project failed"), 1);
  EXPECT_EQ(dialogs_.Count("Copying files"), 0);
  EXPECT_TRUE(Logged("Copy project failed: Could not create directory: "));
}
