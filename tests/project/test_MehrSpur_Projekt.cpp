// The project document: every project-file version, the round trip, new projects, aborted
// loads, failed saves, names and the close question, and undo through the project's events.
#include "project/MehrSpur_Projekt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <set>

#include "ProjectTestSupport.h"
#include "support/CommandEdits.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/ProgressDisplay.h"

using namespace projecttest;

namespace {

// Takes whole project documents through load, edit, save, undo and close on temporary files, and
// compares the outcome as text descriptions and as file bytes. Load yields a project, its timeline
// and a loaded flag; the tests read these together with the shared engine, the captured dialogs
// and the fake editor. Faults enter through global hooks, which a test must clear before a step
// that is meant to succeed. Time values count 10,000,000 units to the second. Sorting makes a
// command comparison independent of the order in the store.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ProjectTest : public ProjectTestBase {
 protected:
  void TearDown() override {
    // These hooks are globals, and some hold lambdas that refer to a test's locals. A failed
    // ASSERT leaves a test before its own clean-up, so they are cleared here, ahead of the base
    // class taking the environment down.
    KELFileStreamOpenFaultHook = nullptr;
    SectionFileSaveHook = nullptr;
    VersionsManagerFaultHook = nullptr;
    SetEditLockHooks({});
    SetProgressDisplay(nullptr);
    ProjectTestBase::TearDown();
  }
};

// ---------------------------------------------------------------------------------------
// Reading every version

struct TVersionCase {
  const char* fixture;
  // The version times 100 as a whole number, so 1.3 is 130 and 4.97 is 497.
  int64_t version100;
  // Compared unsorted, so the order of the tracks in the timeline counts as well.
  std::vector<std::string> tracks;
  // Each text gives class, GUID, @address and start+duration, then optional groups, value or file.
  // "@3 15000000+5000000" is address 3 from 1.5 s to 2 s. The lists must stand in string order,
  // because the loaded side is sorted before the comparison.
  std::vector<std::string> commands;  // sorted
  int64_t length, areaStart, areaStop;
  int32_t headerWidth;
  uint8_t type;
  double gridLength;
};

TEST_F(ProjectTest, EveryFileVersionLoads) {
  const std::vector<TVersionCase> cases = {
      {"project_v1_3.mp", 130, {"TZLNKSpurControl @2 h50", "TCustomSpurControl @0 h16"},
       {"TTestLampCommand guid 30 @2 10000000+5000000 value 100", "TTestLampCommand guid 31 @2 30000000+10000000 value 255"},
       Sec(10), Sec(1), Sec(2), 120, 0, 1e7},
      {"project_v1_4.mp", 140, {"TZLNKSpurControl @2 h50", "TCustomSpurControl @0 h16"},
       {"TTestLampCommand guid 30 @2 10000000+5000000 value 100", "TTestLampCommand guid 31 @2 30000000+10000000 value 255"},
       Sec(10), Sec(1), Sec(2), 120, 0, 1e7},
      // From 1.5 on the projector tracks keep their name, which no class has any more.
      {"project_v1_5.mp", 150, {"TCustomSpurControl @0 h16"},
       {"TTestLampCommand guid 30 @2 10000000+5000000 value 100", "TTestLampCommand guid 31 @2 30000000+10000000 value 255"},
       Sec(10), Sec(1), Sec(2), 120, 0, 1e7},
      {"project_v3.mp", 300, {"TLumaGRIDObjectSpurControl @2 h100", "TZLNKSpurControl @5 h50"},
       {"TTestLampCommand guid 20 @5 0+10000000 value 10", "TTestLampCommand guid 21 @5 20000000+10000000 value 20"},
       Sec(20), 0, 0, 100, 3, 1e7},
      {"project_v4_13.MOX_Project_ORVEL", 413, {"TControlSpurControl @0 h30", "TWaveSpurControl @1 h60"},
       {"TControlCommand guid 10 @0 20000000+0", "TControlCommand guid 11 @0 40000000+0",
        "TTestMediaCommand guid 12 @1 10000000+100000000 file http://media.example/a.wav"},
       Sec(30), 0, 0, 100, 12, 1e7},
      {"project_v4_14.MOX_Project_ORVEL", 414, {"TControlSpurControl @0 h30", "TZLNKSpurControl @1 h50"},
       {"TControlCommand guid 3 @0 20000000+0", "TTestLampCommand guid 4 @1 30000000+10000000 value 64"},
       Sec(10), 0, 0, 100, 12, 1e7},
      {"project_v4_53.MOX_Project_ORVEL", 453, {"TWaveSpurControl @2 h60", "TZLNKSpurControl @0 h50"},
       {"TTestLampCommand guid 7 @0 10000000+5000000 value 128",
        "TTestMediaCommand guid 8 @2 50000000+100000000 file http://media.example/song.wav"},
       Sec(60), Sec(10), Sec(20), 150, 12, 1e7},
      {"project_v4_97.MOX_Project_ORVEL", 497,
       {"TControlSpurControl @0 h40", "TWaveSpurControl @0 h60", "TWaveSpurControl @1 h70", "TZLNKSpurControl @3 h50",
        "TLumaGRIDObjectSpurControl @0 h100"},
       {"TControlCommand guid 1 @0 0+0 'Start of show'", "TControlCommand guid 6 @0 600000000+0 'End'",
        "TTestLampCommand guid 3 @3 15000000+5000000 g4 g7 value 200",
        "TTestLampCommand guid 4 @3 200000000+10000000 g4 g7 value 0",
        "TTestMediaCommand guid 2 @0 10000000+50000000 g4 file http://media.example/intro.wav",
        "TTestMediaCommand guid 5 @1 300000000+100000000 g4 file http://media.example/loop.mp4"},
       Sec(120), Sec(5), Sec(10), 180, 12, 5e6},
  };
  for (const TVersionCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    // Set again in each round, since loading the oldest file rewrites the addresses and the next
    // round would start from the changed ones.
    ZLnk().addresses = {5, 17, 40};
    auto open = Load(CopyFixture(c.fixture));
    TMehrSpurProjekt& p = *open->project;
    TRecordingTimeline& t = *open->timeline;
    ASSERT_TRUE(open->loaded);
    // The version is a floating-point number, so a hundred times 4.97 may land slightly beside
    // 497; rounding makes the comparison exact.
    EXPECT_EQ(std::llround(double(p.FileVersion()) * 100), c.version100);
    EXPECT_EQ(DescribeTracks(t), c.tracks);
    EXPECT_EQ(Sorted(DescribeCommands(p.Store())), c.commands);
    EXPECT_EQ(p.GetLength(), c.length);
    // The timeline's maximum and its visible length both follow the project length on load.
    EXPECT_EQ(t.Max, c.length);
    EXPECT_EQ(t.ViewLength, c.length);
    EXPECT_EQ(t.AreaStart, c.areaStart);
    EXPECT_EQ(t.AreaStop, c.areaStop);
    EXPECT_EQ(t.HeaderWidth, c.headerWidth);
    EXPECT_EQ(p.ProjectType(), c.type);
    EXPECT_EQ(engine_->ProjectBlock.Grid_Length, c.gridLength);
    // A loaded project is locked, every track knows the mode, sub-tracks are laid out.
    EXPECT_EQ(t.EditMode, 0);
    for (const auto& track : t.Tracks) {
      EXPECT_EQ(track->SettingsLoaded, 1);
      EXPECT_GE(track->EditModeChanges, 1);
      EXPECT_EQ(track->LayoutUpdates, 1);
    }
    EXPECT_TRUE(t.Visible);
    EXPECT_FALSE(p.IsModified());
    EXPECT_FALSE(p.IsReading());
    EXPECT_EQ(p.SectionFile().GetMode(), 0);
    EXPECT_FALSE(engine_->ProjectLoading.load());
    EXPECT_TRUE(engine_->OutputUpdatesEnabled());
    EXPECT_EQ(engine_->ActiveProject(), p.EngineProject());
    // Old files count bus addresses in blocks of 16.
    EXPECT_EQ(ZLnk().addresses, (c.version100 <= 130 ? std::vector<int32_t>{5, 33, 72} : std::vector<int32_t>{5, 17, 40}));
  }
  // Checked after the loop, when all the projects are gone: every busy mark and cursor pushed by a
  // load must have been taken back.
  EXPECT_FALSE(IsProgramBusy());
  EXPECT_EQ(CursorStackCount(), 0u);
}

TEST_F(ProjectTest, SettingsOfTheFileReachTheEngine) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL"));
  ASSERT_TRUE(open->loaded);
  // A reference, not a copy: the checks after the second load read the values that load has put
  // into the same block.
  const TEngineProjectBlock& b = engine_->ProjectBlock;
  EXPECT_EQ(b.Syncmode, 1);
  EXPECT_EQ(b.Playbackrate_Min, -1.0);
  EXPECT_EQ(b.Playbackrate_Max, 1.5);
  EXPECT_EQ(b.Grid_Offset, 2500000);
  EXPECT_EQ(b.XFine_Length, 1e6);
  EXPECT_EQ(b.YFine_Multiplikator, 0.25);
  EXPECT_EQ(open->project->GetLastSaveDateTime(), 132900000000000000);
  // 4.53 stores rate bounds the engine does not take, and no fine step.
  auto old = Load(CopyFixture("project_v4_53.MOX_Project_ORVEL"));
  EXPECT_EQ(b.Playbackrate_Min, 0.0);
  EXPECT_EQ(b.Playbackrate_Max, 1.0);
  EXPECT_GE(b.XFine_Length, 1.0);
  // A timeline that goes first takes itself out of the engine and the project.
  EXPECT_EQ(engine_->ActiveProject(), old->project->EngineProject());
  // Detaching has to cut the link on all three sides, engine, timeline and project, or one of them
  // would keep a pointer to an object that may go first.
  old->project->DetachControl();
  EXPECT_EQ(engine_->ActiveControl(), nullptr);
  EXPECT_EQ(old->timeline->Project, nullptr);
  EXPECT_EQ(old->project->Control(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Round trip

TEST_F(ProjectTest, RoundTripKeepsEverythingAndTheSecondSaveIsIdentical) {
  for (const char* fixture : {"project_v1_3.mp", "project_v3.mp", "project_v4_13.MOX_Project_ORVEL",
                              "project_v4_14.MOX_Project_ORVEL", "project_v4_53.MOX_Project_ORVEL",
                              "project_v4_97.MOX_Project_ORVEL"}) {
    SCOPED_TRACE(fixture);
    ZLnk().addresses = {5, 17, 40};
    auto first = Load(CopyFixture(fixture));
    ASSERT_TRUE(first->loaded);
    const fs::path a = work_ / "a.MOX_Project_ORVEL";
    const fs::path b = work_ / "b.MOX_Project_ORVEL";
    // Renaming before the save directs it to a new file in the work folder.
    first->project->Rename(a.string());
    ASSERT_TRUE(first->project->SaveToFile(first->timeline.get()));
    EXPECT_FALSE(first->project->IsModified());

    auto second = Load(a);
    ASSERT_TRUE(second->loaded);
    // Not sorted here, unlike in the version test: the second load must also bring the commands
    // back in the same order.
    EXPECT_EQ(DescribeCommands(second->project->Store()), DescribeCommands(first->project->Store()));
    EXPECT_EQ(DescribeTracks(*second->timeline), DescribeTracks(*first->timeline));
    EXPECT_EQ(second->project->GetLength(), first->project->GetLength());
    EXPECT_EQ(second->timeline->AreaStart, first->timeline->AreaStart);
    EXPECT_EQ(second->timeline->AreaStop, first->timeline->AreaStop);
    EXPECT_EQ(second->timeline->HeaderWidth, first->timeline->HeaderWidth);
    // A copy taken after the second load. Comparing it after the save shows that saving does not
    // alter the engine's settings.
    const TEngineProjectBlock loadedBlock = engine_->ProjectBlock;
    second->project->Rename(b.string());
    ASSERT_TRUE(second->project->SaveToFile(second->timeline.get()));
    EXPECT_TRUE(SameEngineProjectBlock(engine_->ProjectBlock, loadedBlock));
    // File b was written from what was read out of a, so equal bytes mean that one pass through
    // the loader and the writer loses nothing and adds nothing.
    EXPECT_EQ(ReadAll(a), ReadAll(b));
    // Both targets go, so the next fixture's saves meet no existing file and no backup is rotated
    // for them.
    fs::remove(a);
    fs::remove(b);
  }
}

TEST_F(ProjectTest, BackupsRotateBeforeEverySaveOfAnExistingFile) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Show.MOX_Project_ORVEL"));
  TMehrSpurProjekt& p = *open->project;
  // The limit is the highest copy number, not the number of copies: 2 leaves copies 0, 1 and 2.
  p.VersionsManager().SetMaxVersions(2);
  // Entry 0 is the file as loaded and entry n the file after save n. The lengths 101 s to 104 s
  // make every entry different.
  std::vector<std::string> contents{ReadAll(p.GetFileName())};
  for (int save = 1; save <= 4; ++save) {
    p.SetLength(Sec(100 + save));
    ASSERT_TRUE(p.SaveToFile(open->timeline.get()));
    contents.push_back(ReadAll(p.GetFileName()));
  }
  int copies = 0;
  // Looks at all ten numbers, so a copy left beyond the limit would be counted too.
  for (int i = 0; i <= 9; ++i) copies += fs::exists(TVersions_Manager::BackupFileName(p.GetFileName(), i));
  EXPECT_EQ(copies, 3);
  // Copy 0 is the file as it was before the fourth save, which is entry 3. Copy 1 is entry 2 and
  // copy 2 is entry 1; the loaded state, entry 0, has dropped out.
  for (int i = 0; i <= 2; ++i)
    EXPECT_EQ(ReadAll(TVersions_Manager::BackupFileName(p.GetFileName(), i)), contents[size_t(3 - i)]) << i;
}

// The project's own save, killed in the backup rotation or before the replace, keeps the
// previous file and its backups.
TEST_F(ProjectTest, KilledSaveLeavesThePreviousProjectAndItsBackups) {
  // The first two points are reported by the backup rotation and the last two by the section
  // file's save, so each needs the hook of its own stage.
  for (const char* point : {"copied", "shifted 0", "written", "synced"}) {
    SCOPED_TRACE(point);
    auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Killed.MOX_Project_ORVEL"));
    TMehrSpurProjekt& p = *open->project;
    // Three saves fill the backup copies 0 and 1 before the save that gets killed.
    for (int save = 0; save < 3; ++save) ASSERT_TRUE(p.SaveToFile(open->timeline.get()));
    const std::string previous = ReadAll(p.GetFileName());
    const std::string copy0 = ReadAll(TVersions_Manager::BackupFileName(p.GetFileName(), 0));
    const std::string copy1 = ReadAll(TVersions_Manager::BackupFileName(p.GetFileName(), 1));
    // Changed in memory alone, so the killed save would write something that differs from the file
    // on disk.
    p.SetLength(Sec(333));
    // The child owns a copy of the loaded project and of the hook variables. Its hook and its
    // death leave this process untouched, which then inspects the files they share.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string wanted = point;
      const bool inBackup = wanted == "copied" || wanted == "shifted 0";
      auto kill = [wanted](const char* reached) {
        // SIGKILL cannot be caught, so no destructor, buffer flush or clean-up runs, just as in a
        // sudden end of the program.
        if (wanted == reached) ::kill(::getpid(), SIGKILL);
      };
      if (inBackup)
        VersionsManagerFaultHook = kill;
      else
        SectionFileSaveHook = kill;
      // Returns only if the wanted point was not reached. The child then ends with code 3 instead
      // of running on through the test, and the parent sees an exit where it expects a signal.
      p.SaveToFile(open->timeline.get());
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "fault point not reached";
    EXPECT_EQ(ReadAll(p.GetFileName()), previous);
    // A kill in the middle of the rotation may leave a copy under its old number, its new one or
    // both. The contents are therefore gathered as a set, and number 2 is included because copy 1
    // may have moved there already.
    std::set<std::string> copies;
    for (int i = 0; i <= 2; ++i) copies.insert(ReadAll(TVersions_Manager::BackupFileName(p.GetFileName(), i)));
    EXPECT_TRUE(copies.count(copy0));
    EXPECT_TRUE(copies.count(copy1));
    // The project in this process still loads from its file.
    auto again = Load(p.GetFileName());
    EXPECT_TRUE(again->loaded);
    // 120 s is the fixture's length; 333 s would mean that the killed save had reached the file.
    EXPECT_EQ(again->project->GetLength(), Sec(120));
  }
}

// ---------------------------------------------------------------------------------------
// Faults: failed saves, declined and aborted loads

TEST_F(ProjectTest, SaveReportsAFailedWriteOrReplaceAndKeepsTheFile) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Show.MOX_Project_ORVEL"));
  TMehrSpurProjekt& p = *open->project;
  const std::string before = ReadAll(p.GetFileName());
  int saved = 0;
  p.OnSaved = [&](TMehrSpurProjekt&, const std::string&) { ++saved; };
  // The write file cannot be made.
  KELFileStreamOpenFaultHook = [](const fs::path& file, int flags) {
    // The hook returns an error number to fail an open and 0 to let it pass. The tests for O_CREAT
    // and the name limit the fault to making the write file, so reading still works.
    return (flags & O_CREAT) && file.string().ends_with("_Backup_Actual") ? EACCES : 0;
  };
  p.SetModified(true);
  EXPECT_FALSE(p.SaveToFile(open->timeline.get()));
  // The modified mark must survive a failed save, or closing would drop the edits without a
  // question.
  EXPECT_TRUE(p.IsModified());
  KELFileStreamOpenFaultHook = nullptr;
  // The written file cannot replace the target.
  SectionFileSaveHook = [&](const char* point) {
    // At this point the new contents are complete in the ".saving" file. Removing it makes the
    // following replace fail while the target is still the old file.
    if (std::string(point) == "synced") fs::remove(p.GetFileName() + ".saving");
  };
  EXPECT_FALSE(p.SaveToFile(open->timeline.get()));
  EXPECT_TRUE(p.IsModified());
  EXPECT_EQ(ReadAll(p.GetFileName()), before);
  EXPECT_EQ(saved, 0);
  SectionFileSaveHook = nullptr;
  // The same project object saves once the faults are gone, so a failed save leaves nothing behind
  // that blocks the next. The saved event has fired for this save alone.
  EXPECT_TRUE(p.SaveToFile(open->timeline.get()));
  EXPECT_FALSE(p.IsModified());
  EXPECT_EQ(saved, 1);
}

TEST_F(ProjectTest, AFileWithoutVersionIsReadOnlyAfterConfirmation) {
  const fs::path file = work_ / "notes.MOX_Project_ORVEL";
  // Has a track section but lacks the section that carries the version, which is what brings up
  // the question.
  WriteAll(file, "[Something else]\r\nKey=Value\r\n[Global_Settings]\r\nTrackCount=1\r\n[TrackInfos_0]\r\n"
                 "Type=TWaveSpurControl\r\n");
  // No comes first and Yes second on the same file, so the declined load must leave it readable.
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    dialogs_.messages.clear();
    dialogs_.messageAnswer = answer;
    auto open = Load(file);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0],
              "Confirm action|May be the selected file is not a MOX-Meridon 2 project. Try reading anyway?");
    // Declined, it is not opened: a save would overwrite the file with an empty project.
    EXPECT_EQ(open->loaded, answer == IDYES);
    // The file describes one wave track, which may appear only after Yes.
    EXPECT_EQ(open->timeline->Tracks.size(), answer == IDYES ? 1u : 0u);
    EXPECT_TRUE(open->timeline->Visible);
    EXPECT_EQ(open->project->SectionFile().GetMode(), 0);
    EXPECT_FALSE(engine_->ProjectLoading.load());
  }
}

// Damaged counts end their lists instead of keeping the load busy or making up commands;
// a file that exists but cannot be read is not opened as a new project.
TEST_F(ProjectTest, DamagedCountsAndUnreadableFilesLoseNothing) {
  const fs::path current = work_ / "counts.MOX_Project_ORVEL";
  // Promises two billion tracks and commands but holds one section of each. Reading has to stop at
  // the sections that exist.
  WriteAll(current, "[MOX Meridon 2 Multitrack Project]\r\nVersion=4.97\r\n[Global_Settings]\r\nTrackCount=2000000000\r\n"
                    "[TrackInfos_0]\r\nType=TWaveSpurControl\r\n[Project_Globals]\r\nCommandCount=2000000000\r\n"
                    "[Command_0]\r\nType=9\r\nAddress=0\r\nStartTime=10000000\r\n");
  const fs::path old = work_ / "counts.mp";
  // The older layout numbers the commands within a list per class and address. Number 0 is missing
  // here, and the command at number 1 must still be found.
  WriteAll(old, "[MOX Meridon 2 Multitrack Project]\r\nVersion=4.13\r\n[TControlCommandList_for_Address_0]\r\n"
                "CommandCount=2000000000\r\n[TControlCommand0_Nr_1]\r\nType=9\r\nAddress=0\r\nStartTime=44100\r\n");
  for (const fs::path& file : {current, old}) {
    SCOPED_TRACE(file.filename().string());
    auto open = Load(file);
    EXPECT_TRUE(open->loaded);
    EXPECT_EQ(DescribeCommands(open->project->Store()).size(), 1u);
    EXPECT_LE(open->timeline->Tracks.size(), 1u);
  }
  // Fails every open of this one file whatever the flags, while the file itself still exists.
  KELFileStreamOpenFaultHook = [&](const fs::path& name, int) { return name == current ? EACCES : 0; };
  // The tracks dialog would be confirmed if it came up. Its absence from the calls below therefore
  // shows that the file was not taken for a new project.
  editor_.newTracksOk = true;
  auto unreadable = Load(current);
  EXPECT_FALSE(unreadable->loaded);
  EXPECT_TRUE(unreadable->timeline->Tracks.empty());
  EXPECT_EQ(dialogs_.messages.back(), "Error reading the project|The project file could not be read:\r\n" + current.string());
  EXPECT_TRUE(std::find(editor_.calls.begin(), editor_.calls.end(), "tracks dialog") == editor_.calls.end());
}

// Presses Esc while the section named reaches the progress display.
class TEscAt : public IProgressDisplay {
 public:
  // The flag is passed in, so the same class can press Esc for a project or raise the program's
  // end request. The brackets make "Command_2" match "[Command_2]" but not "[Command_12]" or
  // "[Command_20]".
  TEscAt(std::atomic<bool>& flag, std::string section) : flag_(flag), section_("[" + std::move(section) + "]") {}
  void Begin(const std::string&, int64_t) override {}
  // Raising the flag from the progress text ties the stop to one command instead of to elapsed
  // time, so the number of commands read is the same in every run.
  void SetTexts(const std::string& first, const std::string&) override {
    if (first.ends_with(section_)) flag_.store(true);
  }
  void SetPosition(int64_t) override {}
  void End() override {}
  // The display itself asks for no stop, which leaves the flag as the sole cause.
  bool StopRequested() override { return false; }

 private:
  // A reference: the flag must live as long as this display is in use.
  std::atomic<bool>& flag_;
  std::string section_;
};

TEST_F(ProjectTest, AbortedLoadKeepsTheCommandsReadAndLeavesEverythingUsable) {
  const fs::path file = CopyFixture("project_v4_97.MOX_Project_ORVEL");
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer);
    dialogs_.messages.clear();
    dialogs_.messageAnswer = answer;
    auto open = std::make_unique<TOpen>();
    // Filled in the callback, because the Esc flag belongs to a project that does not exist before
    // OpenProjectDocument creates it.
    std::optional<TEscAt> esc;
    const bool loaded =
        OpenProjectDocument(open->project, list_.get(), file, open->timeline.get(), [&](TMehrSpurProjekt& p) {
          esc.emplace(p.EscapePressed, "Command_2");
          SetProgressDisplay(&*esc);
          p.EscapePressed = true;  // pressed before the load: forgotten
        });
    SetProgressDisplay(nullptr);
    TMehrSpurProjekt& p = *open->project;
    // Exactly one question: the press made before the load must not bring up a second one.
    ASSERT_EQ(dialogs_.messages, std::vector<std::string>{"You pressed ESC|Abort loading ?"});
    EXPECT_EQ(loaded, answer == IDNO);
    // The flag goes up when the text for Command_2 is shown, and that command is still read. Yes
    // therefore leaves commands 0, 1 and 2, while No reads on to all six.
    EXPECT_EQ(DescribeCommands(p.Store()).size(), answer == IDYES ? 3u : 6u);
    // Nothing stays suspended, hidden, open or busy.
    EXPECT_TRUE(p.Store().UpdatesEnabled());
    EXPECT_TRUE(open->timeline->Visible);
    EXPECT_EQ(p.SectionFile().GetMode(), 0);
    EXPECT_FALSE(p.IsReading());
    EXPECT_FALSE(engine_->ProjectLoading.load());
    EXPECT_TRUE(engine_->OutputUpdatesEnabled());
    EXPECT_FALSE(IsProgramBusy());
    EXPECT_EQ(CursorStackCount(), 0u);
    // The commands read are in their lists and the store takes edits.
    TCustomCommand* found = nullptr;
    // The lamp command with GUID 3 runs from 1.5 s to 2 s at address 3, so a search at 1.6 s must
    // hit it. This works only if the abort still sorted the commands into their lists.
    EXPECT_TRUE(p.Store().GetCommandAt(&TLampCommand::ClassDescriptor(), 3, Sec(1.6), found));
    EXPECT_EQ(found ? found->CommandGUID() : 0, 3);
    {
      // The braces end the store access before the indexes are rebuilt below.
      TCommandStoreAccess access(&p.Store(), true);
      NewCommand<TControlCommand>(&p.Store())->SetStartTime(Sec(90));
    }
    p.Store().RebuildIndexes(true, false);
    EXPECT_TRUE(p.Store().GetCommandAt(&TControlCommand::ClassDescriptor(), 0, Sec(91), found));
    EXPECT_TRUE(p.SaveToFile(open->timeline.get()));
    // The project goes before its file is replaced. The save above wrote the shortened command
    // list, and the second round needs all six commands again.
    open.reset();
    fs::copy_file(Fixture("project_v4_97.MOX_Project_ORVEL"), file, fs::copy_options::overwrite_existing);
  }
}

// The migration hook sees every loaded file's version once its commands are placed, and
// an aborted load does not reach it.
TEST_F(ProjectTest, TheLoadMigrationSeesTheVersionOfEveryCompletedLoad) {
  std::vector<int64_t> versions;
  std::vector<size_t> commandsSeen;
  // The hook refers to the two local vectors, so it has to be removed before the test ends.
  SetLoadMigrationHook([&](TCommandListmanager& store, int64_t version) {
    versions.push_back(version);
    // Counting inside the hook shows that it runs late enough: 3 and 6 are the full command counts
    // of the two fixtures.
    commandsSeen.push_back(DescribeCommands(store).size());
  });
  {
    auto open = Load(CopyFixture("project_v4_13.MOX_Project_ORVEL"));
    ASSERT_TRUE(open->loaded);
  }
  {
    auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL"));
    ASSERT_TRUE(open->loaded);
  }
  EXPECT_EQ(versions, (std::vector<int64_t>{413, 497}));
  EXPECT_EQ(commandsSeen, (std::vector<size_t>{3, 6}));

  // Emptied so that any entry found at the end must come from the aborted load.
  versions.clear();
  const fs::path file = CopyFixture("project_v4_97.MOX_Project_ORVEL");
  dialogs_.messageAnswer = IDYES;
  auto open = std::make_unique<TOpen>();
  std::optional<TEscAt> esc;
  const bool loaded =
      OpenProjectDocument(open->project, list_.get(), file, open->timeline.get(), [&](TMehrSpurProjekt& p) {
        esc.emplace(p.EscapePressed, "Command_2");
        SetProgressDisplay(&*esc);
      });
  SetProgressDisplay(nullptr);
  SetLoadMigrationHook(nullptr);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(versions.empty());
}

// A termination signal during the load ends it at the next command without a question, so
// the program can close in its order at once.
TEST_F(ProjectTest, ATerminationSignalEndsTheLoadWithoutAQuestion) {
  const fs::path file = CopyFixture("project_v4_97.MOX_Project_ORVEL");
  dialogs_.messages.clear();
  auto open = std::make_unique<TOpen>();
  // The end request is a global and exists before any project, so this display needs no delayed
  // construction, unlike the one for Esc.
  TEscAt signal(ProgramEndRequested, "Command_2");
  const bool loaded = OpenProjectDocument(open->project, list_.get(), file, open->timeline.get(),
                                          [&](TMehrSpurProjekt&) { SetProgressDisplay(&signal); });
  SetProgressDisplay(nullptr);
  // The flag is global and would cut short every later load, so it is lowered before anything else
  // runs.
  ProgramEndRequested = false;
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(DescribeCommands(open->project->Store()).size(), 3u) << "the commands read so far stay";
  EXPECT_FALSE(engine_->ProjectLoading.load());
  EXPECT_TRUE(open->project->Store().UpdatesEnabled());
}

// ---------------------------------------------------------------------------------------
// The edit lock, a new project, length

TEST_F(ProjectTest, LoadLocksSilentlyAndStoresAPasswordTextAsItsDigest) {
  SetEditLockHooks({"#silent-lock-marker-of-tests#",
                    [](const std::string& t) { return t.starts_with("digest:"); },
                    [](const std::string& t) { return "digest:" + t; }});
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL"));
  // The first call the timeline receives must be the lock, carrying the silent marker in place of
  // a password.
  EXPECT_EQ(open->timeline->Calls.front(), "SetEditMode 0 [#silent-lock-marker-of-tests#]");
  EXPECT_EQ(open->project->GetEditPassword(), "digest:secret");
  ASSERT_TRUE(open->project->SaveToFile(open->timeline.get()));
  auto again = Load(open->project->GetFileName());
  // After a save and a second load the value must not turn into "digest:digest:secret"; the check
  // for an existing digest prevents this.
  EXPECT_EQ(again->project->GetEditPassword(), "digest:secret");
}

TEST_F(ProjectTest, MissingFileSetsUpANewProjectFromTheTracksDialog) {
  editor_.newTracks = {2, 1, 1, 2, 1};  // wave, ZLNK, DMX, object, control
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // The call lists are compared whole in each round, so the entries of the round before must go.
    editor_.calls.clear();
    editor_.newTracksOk = ok;
    editor_.settingsOk = true;
    engineCalls_.Clear();
    auto open = Load(work_ / "New.MOX_Project_ORVEL");
    EXPECT_TRUE(open->loaded);
    // A cancelled dialog still counts as loaded. It leaves an empty project that is not modified,
    // and the settings dialog is not reached.
    if (!ok) {
      EXPECT_TRUE(open->timeline->Tracks.empty());
      EXPECT_EQ(editor_.calls, std::vector<std::string>{"tracks dialog"});
      EXPECT_FALSE(open->project->IsModified());
      continue;
    }
    // Numbering starts at 0 for each kind of track, so the two wave tracks are @0 and @1. One
    // global track appears as well, although the list of five counts has no entry for it.
    EXPECT_EQ(DescribeTracks(*open->timeline),
              (std::vector<std::string>{"TControlSpurControl @0 h50", "TWaveSpurControl @0 h50",
                                        "TWaveSpurControl @1 h50", "TZLNKSpurControl @0 h50", "TDMXSpurControl @0 h50",
                                        "TLumaGRIDGlobalSpurControl @0 h50", "TLumaGRIDObjectSpurControl @0 h50",
                                        "TLumaGRIDObjectSpurControl @1 h50"}));
    // One call for each of the two wave tracks, each with 0 as the muted value.
    EXPECT_EQ(engineCalls_.Calls({"mixer.SetChannelMuted"}),
              (std::vector<std::string>{"mixer.SetChannelMuted 0 0", "mixer.SetChannelMuted 1 0"}));
    EXPECT_EQ(editor_.calls, (std::vector<std::string>{"tracks dialog", "settings dialog Screen"}));
    EXPECT_EQ(open->project->GetLength(), Sec(60));
    EXPECT_EQ(open->timeline->ViewLength, Sec(60));
    // Modified although no file exists yet, so that closing asks about the new project; the setup
    // itself writes nothing to disk.
    EXPECT_TRUE(open->project->IsModified());
    EXPECT_FALSE(fs::exists(work_ / "New.MOX_Project_ORVEL"));
  }
}

TEST_F(ProjectTest, LengthStaysInItsRangeAndFollowsTheCommands) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL"));
  TMehrSpurProjekt& p = *open->project;
  // A length of 0 is raised to 1, and the timeline receives the corrected value, not the one
  // passed in.
  p.SetLength(0);
  EXPECT_EQ(p.GetLength(), 1);
  EXPECT_EQ(open->timeline->Max, 1);
  p.SetLength(INT64_MAX);
  EXPECT_EQ(p.GetLength(), MaxShowTime);
  // Shorter than the commands reach, so the extension has something to do: the last command ends
  // at 60 s and 10 s are added, which gives 70 s.
  p.SetLength(Sec(1));
  p.ExtendLengthToCommands(true);
  EXPECT_EQ(p.GetLength(), Sec(60) + Sec(10));  // the last command ends at 60 s
  p.SetLength(Sec(500));
  // 500 s already covers the commands, and the call does not shorten it.
  p.ExtendLengthToCommands(true);
  EXPECT_EQ(p.GetLength(), Sec(500));
}

// ---------------------------------------------------------------------------------------
// Names and the close question

TEST_F(ProjectTest, SavingABackupOrAnotherEditionsFileSavesUnderTheOwnExtension) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Show.MOX_Project_ORVEL_Backup_1"));
  ASSERT_TRUE(open->project->SaveToFile(open->timeline.get()));
  EXPECT_EQ(fs::path(open->project->GetFileName()).filename(), "Show.MOX_Project_ORVEL");
  EXPECT_TRUE(fs::exists(work_ / "Show.MOX_Project_ORVEL"));
  // A document open under the target name is closed before the rename is reported, so two
  // documents cannot share one file.
  EXPECT_EQ(editor_.calls, (std::vector<std::string>{"close Show.MOX_Project_ORVEL",
                                                     "rename Show.MOX_Project_ORVEL_Backup_1 -> Show.MOX_Project_ORVEL"}));
  // Refused by the main window: nothing is written.
  auto other = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Other.MOX_Project_ORVEL_Backup_0"));
  editor_.allowRename = false;
  // The rename comes before the writing, so its refusal ends the save with no file under the new
  // name.
  EXPECT_FALSE(other->project->SaveToFile(other->timeline.get()));
  EXPECT_FALSE(fs::exists(work_ / "Other.MOX_Project_ORVEL"));
  EXPECT_EQ(dialogs_.messages.back(), "Error renaming the project|Could not rename [" + (work_ / "Other.MOX_Project_ORVEL_Backup_0").string() +
                                          "] to [" + (work_ / "Other.MOX_Project_ORVEL").string() + "]");
}

TEST_F(ProjectTest, SaveAsAsksBeforeOverwritingAndTakesTheUndoHistoryAlong) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "One.MOX_Project_ORVEL"));
  TMehrSpurProjekt& p = *open->project;
  const fs::path taken = CopyFixture("project_v4_53.MOX_Project_ORVEL", "Two.MOX_Project_ORVEL");
  // Loading leaves the project locked, so editing is switched on before undo versions are
  // recorded.
  open->timeline->EditMode = 1;
  // An edit records one version before the change and one after it, which is why a single edit
  // counts as two.
  p.UndoManager().SaveUndoVersion("Edit", true, false, false);
  p.UndoManager().SaveUndoVersion("Edit", false, true, false);
  ASSERT_EQ(p.UndoManager().UndoCount(), 2);
  dialogs_.messageAnswer = IDNO;
  // Declining must leave the project under its old name; the check below covers that before the
  // same call is repeated with Yes.
  EXPECT_FALSE(p.SaveAs(taken.string()));
  EXPECT_EQ(dialogs_.messages.back(), "Project already exists!|Overwrite file: " + taken.string() + " ?");
  EXPECT_EQ(fs::path(p.GetFileName()).filename(), "One.MOX_Project_ORVEL");
  dialogs_.messageAnswer = IDYES;
  ASSERT_TRUE(p.SaveAs(taken.string()));
  EXPECT_EQ(p.GetFileName(), taken.string());
  EXPECT_EQ(p.SectionFile().GetFileName(), taken);
  // The dot of the file name becomes an underscore in the base name of the undo files:
  // "Two.MOX_Project_ORVEL" gives "Two_MOX_Project_ORVEL".
  EXPECT_EQ(fs::path(p.UndoManager().BaseName()).filename(), "Two_MOX_Project_ORVEL");
  EXPECT_TRUE(fs::exists(p.UndoManager().SlotFileName(1)));
  EXPECT_EQ(p.SavedUndoPosition(), std::make_pair(2, 2));
  EXPECT_EQ(ReadAll(taken), ReadAll(Fixture("project_v4_53.MOX_Project_ORVEL")));  // nothing written yet
}

TEST_F(ProjectTest, CloseQuestionSavesAsksOrKeepsTheProjectOpen) {
  struct TCase {
    // Whether the main window is shown. Hidden, the project is saved without a question, so the
    // answer is 0 in that case.
    bool visible;
    int answer;
    bool saveFails;
    bool canClose;
    bool saved;
  };
  // A time-out counts like Cancel and keeps the project open. A save that fails after Yes does the
  // same, since closing would lose the edits.
  for (const TCase c : {TCase{false, 0, false, true, true}, TCase{true, IDYES, false, true, true},
                        TCase{true, IDNO, false, true, false}, TCase{true, IDCANCEL, false, false, false},
                        TCase{true, IDTIMEOUT, false, false, false}, TCase{true, IDYES, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.visible) + " " + std::to_string(c.answer) + " " + std::to_string(c.saveFails));
    auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Close.MOX_Project_ORVEL"));
    TMehrSpurProjekt& p = *open->project;
    editor_.visible = c.visible;
    dialogs_.messages.clear();
    dialogs_.messageAnswer = c.answer;
    bool canClose = true;
    p.CloseQuery(canClose);
    EXPECT_TRUE(canClose);  // unmodified: nothing asked
    // 99 s differs from the fixture's 120 s, so the length read back later tells whether the edit
    // reached the file.
    p.SetLength(Sec(99));
    p.SetModified(true);
    // Every open that would create a file fails, while opens without O_CREAT pass.
    if (c.saveFails) KELFileStreamOpenFaultHook = [](const fs::path&, int flags) { return (flags & O_CREAT) ? EACCES : 0; };
    p.CloseQuery(canClose);
    // Cleared before the reload and before the next case, which must be able to save.
    KELFileStreamOpenFaultHook = nullptr;
    EXPECT_EQ(canClose, c.canClose);
    EXPECT_EQ(dialogs_.messages.empty(), !c.visible);
    if (c.visible) {
      EXPECT_EQ(dialogs_.messages[0], "[Close.MOX_Project_ORVEL] modified|Do you want to save changes before closing?");
    }
    auto reloaded = Load(p.GetFileName());
    EXPECT_EQ(reloaded->project->GetLength(), c.saved ? Sec(99) : Sec(120));
  }
}

// Ctrl+C or a service stop with unsaved edits: no question, the file as last saved, the
// edits in the newest backup copy and the older copies moved up.
TEST_F(ProjectTest, ATerminationSignalKeepsTheFileAndPutsTheEditsInTheNewestBackupCopy) {
  const fs::path file = CopyFixture("project_v4_97.MOX_Project_ORVEL", "Signal.MOX_Project_ORVEL");
  const fs::path copy0 = TVersions_Manager::BackupFileName(file, 0);
  const fs::path copy1 = TVersions_Manager::BackupFileName(file, 1);
  // A recognisable text in the newest copy makes its move to the next number visible.
  WriteAll(copy0, "older copy");
  const std::string before = ReadAll(file);
  auto open = Load(file);
  ASSERT_TRUE(open->loaded);
  TMehrSpurProjekt& p = *open->project;
  editor_.visible = true;
  dialogs_.messages.clear();
  // Yes is prepared and the window is visible, so a question would be answered and the project
  // file overwritten. The empty message list and the unchanged bytes show that neither happened.
  dialogs_.messageAnswer = IDYES;
  p.SetLength(Sec(99));
  p.SetModified(true);
  ProgramEndRequested = true;
  bool canClose = true;
  p.CloseQuery(canClose);
  // Lowered before the load further down, because a raised end request would stop that load.
  ProgramEndRequested = false;
  EXPECT_TRUE(canClose);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_EQ(ReadAll(copy1), "older copy");
  // The edits are first written under intermediate names; neither of these may remain after the
  // rotation.
  EXPECT_FALSE(fs::exists(fs::path(file.string() + "_Backup_New")));
  EXPECT_FALSE(fs::exists(fs::path(file.string() + "_Backup_New_Backup_Actual")));
  // The newest copy has to be a complete project that loads by itself and holds the edited length.
  auto kept = Load(copy0);
  ASSERT_TRUE(kept->loaded);
  EXPECT_EQ(kept->project->GetLength(), Sec(99));
}

// The MOX-NET server hears the played project's steps; a client's base is the last save.
TEST_F(ProjectTest, NetEditStepsOfThePlayedProjectAndTheBaseLevelAfterASave) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Net.MOX_Project_ORVEL"));
  auto idle = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Idle.MOX_Project_ORVEL"));
  TMehrSpurProjekt& p = *open->project;
  TFakeMoxNetServer server(&engineCalls_);
  engine_->SetMoxNetServer(&server);
  // The project loaded last would be the active one, so the first is made the played project
  // explicitly.
  engine_->SetActiveMehrSpurControl(open->timeline.get());
  open->timeline->EditMode = idle->timeline->EditMode = 1;
  TUndo_Manager& undo = p.UndoManager();
  // The five values are the undo count and slot of the last save, the present slot, the present
  // undo count, and what undo has taken back since.
  const auto base = [&] {
    int32_t v[5] = {};
    p.GetNetEditBaseLevel(v);
    return std::vector<int32_t>(v, v + 5);
  };
  const auto sent = [&] { return engineCalls_.Calls({"moxnet.SendNETEditExecute"}); };
  const auto step = [](int32_t count, int32_t slot) {
    return "moxnet.SendNETEditExecute " + std::to_string(count) + " " + std::to_string(slot);
  };
  EXPECT_EQ(base(), (std::vector<int32_t>{0, 0, undo.WriteSlot(), 0, 0}));

  // Both projects record an edit, the idle one last. The last message must still carry the count
  // and slot of the played project.
  undo.SaveUndoVersion("Edit", true, false, false);
  undo.SaveUndoVersion("Edit", false, true, false);
  idle->project->UndoManager().SaveUndoVersion("Edit", true, false, false);
  idle->project->UndoManager().SaveUndoVersion("Edit", false, true, false);
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().back(), step(2, undo.PresentSlot()));
  const size_t fromThePlayedOne = sent().size();
  EXPECT_EQ(base(), (std::vector<int32_t>{0, 0, undo.PresentSlot(), 2, 0}));

  ASSERT_TRUE(p.SaveToFile(open->timeline.get()));
  // Read after the save and before the undo, because the undo moves the present position while the
  // saved one must stay.
  const int32_t savedSlot = undo.WriteSlot();
  undo.Undo(1);
  EXPECT_EQ(sent().size(), fromThePlayedOne + 1);
  // The check asks for a count below 2 and not for a fixed number, since one undo step may take
  // back both versions of an edit.
  ASSERT_LT(undo.UndoCount(), 2);
  EXPECT_EQ(sent().back(), step(undo.UndoCount(), undo.PresentSlot()));
  EXPECT_EQ(base(), (std::vector<int32_t>{2, savedSlot, undo.PresentSlot(), undo.UndoCount(), 2 - undo.UndoCount()}));
  // The server is a local object, so the engine must let go of it before it is destroyed.
  engine_->SetMoxNetServer(nullptr);
}

// ---------------------------------------------------------------------------------------
// Undo through the project's events

// The whole project as bytes.
std::string FullState(TMehrSpurProjekt& p, const fs::path& folder) {
  const fs::path file = folder / "state.bin";
  {
    // The inner block closes the stream before the file is read, so that nothing is left in a
    // buffer.
    TKELFileStream stream(file, -1, true, false);
    p.WriteCommandsBinary(stream, false, SnapshotAllCommands);
  }
  return ReadAll(file);
}

TEST_F(ProjectTest, UndoAndRedoOfMovesDeletionsAndGroupsRestoreEachStateExactly) {
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL"));
  TMehrSpurProjekt& p = *open->project;
  TCommandListmanager& store = p.Store();
  open->timeline->EditMode = 1;
  // A fixed text in place of the clock keeps the undo versions independent of the time of the run.
  p.UndoManager().TimeText = [] { return "12:00:00"; };
  // Entry 0 is the state before any edit and entry n the state after n edits; undo and redo are
  // checked against these bytes.
  std::vector<std::string> states{FullState(p, work_)};
  for (int edit = 0; edit < 50; ++edit) {
    switch (edit % 5) {
      case 0: {  // a move, as the mouse edits record it
        // Alternates between the two media commands: edits 0, 10, 20 and so on move GUID 2, edits
        // 5, 15, 25 and so on move GUID 5.
        TCustomCommand* c = store.FindByGUID(edit % 10 == 0 ? 2 : 5);
        SelectOnly(store, {c->CommandGUID()});
        p.UndoManager().SaveUndoVersion("Move", true, false, false);
        {
          TCommandStoreAccess access(&store, true);
          c->SetStartTime(c->StartTime() + Sec(1));
        }
        store.RebuildIndexes(true, false);
        p.UndoManager().SaveUndoVersion("Move", false, true, false);
        break;
      }
      case 1: {  // a new command
        TCommandStoreAccess access(&store, true);
        store.DeselectAll();
        auto* c = NewCommand<TLampCommand>(&store);
        c->SetAddress(edit % 7);
        // Starts after the fixture's commands, the last of which lies at 60 s, and differs for
        // every edit.
        c->SetStartTime(Sec(200 + edit));
        c->SetDuration(Sec(0.5));
        c->Value = edit;
        store.SelectCommand(c);
        p.UndoManager().SaveUndoVersion("Insert", true, true, true);
        p.UndoManager().SaveUndoVersion("Insert", false, true, false);
        break;
      }
      case 2:
        SelectOnly(store, {2, 3});
        // No undo version is recorded here by hand: grouping, ungrouping and deleting add their
        // own two, as the count after each edit confirms.
        store.GroupSelected(true, "");
        break;
      case 3:
        SelectOnly(store, {2, 3});
        store.UngroupSelected();
        break;
      case 4: {
        TCustomCommand* newest = nullptr;
        // The fixture uses GUIDs 1 to 6, so anything above was inserted by this test. Deleted
        // commands stay in the chain and have to be skipped.
        for (TCustomCommand* c = store.GetFirstCommand(); c; c = c->NextCommand())
          if (!c->IsDeleted() && c->CommandGUID() > 6 && (!newest || c->CommandGUID() > newest->CommandGUID())) newest = c;
        ASSERT_NE(newest, nullptr);
        SelectOnly(store, {newest->CommandGUID()});
        store.DeleteSelected(false, true);
        store.RebuildIndexes(true, false);
        break;
      }
    }
    // Cleared before each snapshot, here and after every undo and redo, so that a different
    // selection cannot make equal states look unequal.
    store.DeselectAll();
    states.push_back(FullState(p, work_));
    ASSERT_EQ(p.UndoManager().UndoCount(), 2 * (edit + 1)) << "edit " << edit;
  }
  ASSERT_EQ(p.UndoManager().UndoCount(), 100);
  // One undo step takes back a whole edit with both of its versions: fifty steps use up the
  // hundred versions. Step 50 must lead to entry 49, and step 1 to entry 0, the state as loaded.
  for (int step = 50; step > 0; --step) {
    p.UndoManager().Undo(1);
    store.DeselectAll();
    ASSERT_EQ(FullState(p, work_), states[size_t(step - 1)]) << "undo to " << step - 1;
  }
  for (int step = 1; step <= 50; ++step) {
    p.UndoManager().Redo(1);
    store.DeselectAll();
    ASSERT_EQ(FullState(p, work_), states[size_t(step)]) << "redo to " << step;
  }
  EXPECT_FALSE(p.UndoRestoreActive());
  EXPECT_TRUE(store.UpdatesEnabled());
  EXPECT_GT(editor_.commanderInvalidated, 0);
  EXPECT_TRUE(p.IsModified());
}

}  // namespace

namespace {
// Released media objects are the media subsystem's to free; the project's store asks for it
// after each rebuild, through the engine.
TEST_F(ProjectTest, EachRebuildOfTheStoreFreesReleasedMediaObjectsThroughTheEngine) {
  TEngineCallLog calls;
  TFakeStreamingMediaObjectsManager media(&calls);
  engine_->SetStreamingMediaObjectsManager(&media);
  auto open = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL"));
  ASSERT_TRUE(open->loaded);
  // Loading makes calls of its own, so the log is emptied to count this one rebuild.
  calls.Clear();
  open->project->Store().RebuildIndexes(true, false);
  EXPECT_EQ(calls.Calls({"media"}), (std::vector<std::string>{"media.FreeReleasedMediaObjects 0"}));
  // The project's store reaches the media manager through the engine, so the project goes first
  // and the engine's pointer to the local manager after it.
  open.reset();
  engine_->SetStreamingMediaObjectsManager(nullptr);
}
}  // namespace

namespace {

TEST_F(ProjectTest, CommandsOfAnUnknownTypeAreReportedOnceAndSavedBackUnchanged) {
  const fs::path file = work_ / "newer.MOX_Project_ORVEL";
  // The three unknown commands cover two types, one of them twice, and a key that no reader knows.
  // Each must come back with its text intact.
  const std::string unknownA = "[Command_1]\r\nType=900\r\nCommandGUID=77\r\nAddress=3\r\nStartTime=20000000\r\n"
                               "FutureKey=a;b;c\r\n";
  const std::string unknownB = "[Command_2]\r\nType=901\r\nAddress=0\r\nStartTime=30000000\r\n";
  const std::string unknownC = "[Command_3]\r\nType=900\r\nAddress=1\r\nStartTime=40000000\r\n";
  // The count of 4 includes the unknown commands, and the saved file must state the same number.
  WriteAll(file, "[MOX Meridon 2 Multitrack Project]\r\nVersion=4.97\r\n[Global_Settings]\r\nTrackCount=0\r\n"
                 "[Project_Globals]\r\nCommandCount=4\r\n[Command_0]\r\nType=9\r\nAddress=0\r\nStartTime=10000000\r\n" +
                     unknownA + unknownB + unknownC);
  auto open = Load(file);
  ASSERT_TRUE(open->loaded);
  EXPECT_EQ(DescribeCommands(open->project->Store()).size(), 1u);
  EXPECT_EQ(open->project->KeptUnknownCommandCount(), 3);
  ASSERT_EQ(std::count_if(dialogs_.messages.begin(), dialogs_.messages.end(),
                          [](const std::string& m) { return m.starts_with("Unknown commands|3 commands"); }),
            1);
  // The message lists each type number once, although 900 occurs in two commands.
  EXPECT_NE(dialogs_.messages.back().find("(900, 901)"), std::string::npos);

  ASSERT_TRUE(open->project->SaveToFile(open->timeline.get()));
  const std::string saved = ReadAll(file);
  EXPECT_NE(saved.find("CommandCount=4\r\n"), std::string::npos);
  for (const std::string& kept : {unknownA, unknownB, unknownC}) EXPECT_NE(saved.find(kept), std::string::npos) << kept;
  // And again after a second round: nothing of the file is lost.
  auto again = Load(file);
  ASSERT_TRUE(again->loaded);
  EXPECT_EQ(again->project->KeptUnknownCommandCount(), 3);
  ASSERT_TRUE(again->project->SaveToFile(again->timeline.get()));
  // Equal bytes after the second round show that kept commands neither pile up nor change place
  // with repeated saves.
  EXPECT_EQ(ReadAll(file), saved);
}

}  // namespace

namespace {

// A file of the older layout (per class and address) keeps its unknown commands too, reads
// the rest of their list on, and saves them back as commands of the newer layout.
TEST_F(ProjectTest, AnOlderLayoutKeepsItsUnknownCommandsAndReadsTheirListOn) {
  const fs::path file = work_ / "older.mp";
  // The unknown command stands between two known ones, so giving up at it would lose the third.
  WriteAll(file, "[MOX Meridon 2 Multitrack Project]\r\nVersion=4.13\r\n[TControlCommandList_for_Address_0]\r\n"
                 "CommandCount=3\r\n[TControlCommand0_Nr_0]\r\nType=9\r\nAddress=0\r\nStartTime=44100\r\n"
                 "[TControlCommand0_Nr_1]\r\nType=900\r\nAddress=0\r\nStartTime=88200\r\nFutureKey=x\r\n"
                 "[TControlCommand0_Nr_2]\r\nType=9\r\nAddress=0\r\nStartTime=132300\r\n");
  auto open = Load(file);
  ASSERT_TRUE(open->loaded);
  EXPECT_EQ(DescribeCommands(open->project->Store()).size(), 2u) << "the list goes on after the unknown one";
  EXPECT_EQ(open->project->KeptUnknownCommandCount(), 1);
  EXPECT_EQ(std::count_if(dialogs_.messages.begin(), dialogs_.messages.end(),
                          [](const std::string& m) { return m.starts_with("Unknown commands|1 commands"); }),
            1);
  const fs::path saved = work_ / "older.MOX_Project_ORVEL";
  open->project->SetFileName(saved.string());
  ASSERT_TRUE(open->project->SaveToFile(open->timeline.get()));
  // The two known commands take numbers 0 and 1, so the kept one becomes Command_2 in place of its
  // old heading. Its other lines stay as they were, and its start time is still the 88200 of the
  // older file.
  EXPECT_NE(ReadAll(saved).find("[Command_2]\r\nType=900\r\nAddress=0\r\nStartTime=88200\r\nFutureKey=x\r\n"),
            std::string::npos);
  auto again = Load(saved);
  ASSERT_TRUE(again->loaded);
  EXPECT_EQ(again->project->KeptUnknownCommandCount(), 1);
  EXPECT_EQ(DescribeCommands(again->project->Store()).size(), 2u);
}

// A 3D output that is on: each restore of its window is a round trip to the window system.
class TRestoreCountingOutput : public TFakeLumaGRIDManager, public ILumaGRIDProjectHooks {
 public:
  // Reports the output as on, so that the project has a window to restore.
  bool OutputEnabled() override { return true; }
  void RestoreMinimizedOutput() override { ++restores; }
  int restores = 0;
};

class ProjectWithOutputTest : public ProjectTestBase {
 protected:
  // Replaces the base fixture's manager, so the engine holds the counting one from the start.
  std::unique_ptr<ILumaGRIDManager> MakeLumaGRID() override { return std::make_unique<TRestoreCountingOutput>(); }
  // The engine hands out the interface; the cast leads back to the counting class behind it.
  TRestoreCountingOutput& Output() { return *dynamic_cast<TRestoreCountingOutput*>(engine_->LumaGRIDManager()); }
};

TEST_F(ProjectWithOutputTest, ALoadRestoresTheOutputWindowOnceNotOncePerCommand) {
  std::string text = "[MOX Meridon 2 Multitrack Project]\r\nVersion=4.97\r\n[Project_Globals]\r\nCommandCount=50\r\n";
  // Fifty commands one second apart: a restore for each would show up as 50 instead of 1.
  for (int n = 0; n < 50; ++n)
    text += "[Command_" + std::to_string(n) + "]\r\nType=9\r\nAddress=0\r\nStartTime=" + std::to_string(n * 10000000) + "\r\n";
  const fs::path file = work_ / "fifty.MOX_Project_ORVEL";
  WriteAll(file, text);
  auto open = Load(file);
  ASSERT_TRUE(open->loaded);
  EXPECT_EQ(DescribeCommands(open->project->Store()).size(), 50u);
  EXPECT_EQ(Output().restores, 1);
}

}  // namespace
