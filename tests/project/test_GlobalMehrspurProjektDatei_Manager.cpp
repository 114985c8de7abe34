// The list of open projects and the command clipboard.
#include "project/GlobalMehrspurProjektDatei_Manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "ProjectTestSupport.h"
#include "support/CommandEdits.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandSnapshot.h"

using namespace projecttest;

namespace {

// Fixture for tests that open projects through list_. editor_ holds a sheet for an open project
// and logs the open and activate calls, so a test can check the list and the visible sheets side
// by side.
class OpenProjectsTest : public ProjectTestBase {
 protected:
  // The fault hook is global and would outlive a test that left early through a failed ASSERT. It
  // is cleared before the base class cleans up, so that this work runs without injected errors.
  void TearDown() override {
    KELFileStreamOpenFaultHook = nullptr;
    ProjectTestBase::TearDown();
  }
  // By default neither searches nor creates, so a plain Open succeeds only for a project that is
  // open already or a file that exists at the given path.
  TMehrSpurProjekt* Open(const fs::path& file, bool search = false, bool create = false, bool* opened = nullptr) {
    return list_->OpenProject(file.string(), search, create, false, opened);
  }
  // The sheet is dereferenced unchecked, so the project must still be open in editor_.
  TRecordingTimeline& TimelineOf(TMehrSpurProjekt* project) { return *editor_.Sheet(project)->Timeline; }
  void Select(TMehrSpurProjekt* project, std::initializer_list<int32_t> guids) { SelectOnly(project->Store(), guids); }
};

// Class, address, start and groups of each command, sorted.
std::vector<std::string> Placed(TMehrSpurProjekt* project) {
  // Starts are printed in raw time units, 10,000,000 to the second: 995000000 is 99.5 s. Sorting
  // the finished lines makes two results comparable whatever order the store walks its commands
  // in.
  TCommandListmanager& store = project->Store();
  std::vector<std::string> lines;
  ForEachLiveCommand(store, [&](TCustomCommand* c) {
    std::string line = c->Descriptor().ClassName() + " @" + std::to_string(c->Address()) + " " +
                       std::to_string(c->StartTime());
    for (const int32_t g : c->GroupIDs()) line += " g" + std::to_string(g);
    lines.push_back(line);
  });
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(OpenProjectsTest, OpeningReusesOpenProjectsAndFindsMovedFiles) {
  const fs::path show = CopyFixture("project_v4_97.MOX_Project_ORVEL", "a/Show.MOX_Project_ORVEL");
  bool opened = false;
  TMehrSpurProjekt* project = Open(show, false, false, &opened);
  ASSERT_NE(project, nullptr);
  EXPECT_TRUE(opened);
  EXPECT_EQ(editor_.sheets.size(), 1u);
  EXPECT_EQ(TimelineOf(project).Tracks.size(), 5u);
  // Open already: its sheet comes to the front; a bare name finds it from anywhere.
  EXPECT_EQ(Open(show, false, false, &opened), project);
  // The flag was true from the first call, so false here shows that the call writes it on reuse
  // too.
  EXPECT_FALSE(opened);
  // Neither folder b nor this spelling was created on disk. The match rests on the bare file name,
  // compared without regard to case.
  EXPECT_EQ(Open(work_ / "b" / "SHOW.mox_project_orvel"), project);
  EXPECT_EQ(Open("Show.MOX_Project_ORVEL"), project);
  EXPECT_EQ(editor_.calls, (std::vector<std::string>{"open Show.MOX_Project_ORVEL", "activate Show.MOX_Project_ORVEL",
                                                     "activate Show.MOX_Project_ORVEL",
                                                     "activate Show.MOX_Project_ORVEL"}));
  EXPECT_EQ(editor_.sheets.size(), 1u);

  // A project that moved into a search folder is opened from there.
  const fs::path moved = CopyFixture("project_v4_53.MOX_Project_ORVEL", "library/2019/Moved.MOX_Project_ORVEL");
  // The file lies in the subfolder 2019, one level below the search folder, so the search has to
  // descend.
  ASSERT_TRUE(SearchPathManager->SetSearchPathText((work_ / "library").string()));
  TMehrSpurProjekt* found = Open(work_ / "gone" / "Moved.MOX_Project_ORVEL", true);
  ASSERT_NE(found, nullptr);
  // The project takes the path where it was found, not the one that was asked for.
  EXPECT_EQ(found->GetFileName(), moved.string());
  EXPECT_EQ(editor_.sheets.size(), 2u);

  // Missing: refused without the main window, refused without leave to create, else new.
  editor_.visible = false;
  EXPECT_EQ(Open(work_ / "Nowhere.MOX_Project_ORVEL", true), nullptr);
  editor_.visible = true;
  EXPECT_EQ(Open(work_ / "Nowhere.MOX_Project_ORVEL", true), nullptr);
  EXPECT_EQ(Open(work_ / "Nowhere.MOX_Project_ORVEL"), nullptr);
  editor_.newTracksOk = true;
  // The 1 in the first of the five places leads to the single wave track at address 0 that is
  // checked below.
  editor_.newTracks = {1, 0, 0, 0, 0};
  TMehrSpurProjekt* created = Open(work_ / "Nowhere.MOX_Project_ORVEL", true, true, &opened);
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(opened);
  EXPECT_EQ(DescribeTracks(TimelineOf(created)), std::vector<std::string>{"TWaveSpurControl @0 h50"});
  // Show, Moved and the new Nowhere; the three refused attempts left no entry behind.
  EXPECT_EQ(list_->Projects().size(), 3u);
  EXPECT_FALSE(IsProgramBusy());
}

TEST_F(OpenProjectsTest, WindowsPathsInAnotherCaseFindTheirMediaOnLinux) {
  const fs::path folder = work_ / "Gala";
  const fs::path show = CopyFixture("windows_paths/Gala.MOX_Project_ORVEL", "Gala/Gala.MOX_Project_ORVEL");
  // old/intro.wav is a decoy with the same file name as media/intro.wav. Picking by name alone
  // could take the wrong one, so the folder part of the stored path has to count.
  for (const char* media : {"media/intro.wav", "media/sub/outro.wav", "old/intro.wav"}) {
    fs::create_directories((folder / media).parent_path());
    WriteAll(folder / media, media);
  }
  TMehrSpurProjekt* project = Open(show, true);
  ASSERT_NE(project, nullptr);
  std::vector<std::string> files;
  // Walks the store's command chain. The fixture project must hold media commands only, because
  // the result of the cast is used at once. Paths are taken relative to the project folder to keep
  // the work directory out of the comparison.
  for (TCustomCommand* c = project->Store().GetFirstCommand(); c; c = c->NextCommand())
    files.push_back(fs::path(dynamic_cast<TMediaCommand*>(c)->FileName).lexically_relative(folder).string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"media/intro.wav", "media/sub/outro.wav"}));
  // The names changed while loading: the project has unsaved changes.
  EXPECT_TRUE(project->IsModified());
}

TEST_F(OpenProjectsTest, ProjectAndMacroNames) {
  // Case does not matter and text after the extension is accepted, as in the backup name; macro
  // files count as well. The name is streamed into the failure message to tell which row broke.
  for (const auto& [name, expected] : std::vector<std::pair<std::string, bool>>{
           {"Show.MOX_Project_ORVEL", true},
           {"Show.mox_project_orvel_Backup_3", true},
           {"old.MOX_Project_lumaGRID_standard", true},
           {"clip.MOX_Macro", true},
           {"clip.wav", false},
           {"noextension", false}})
    EXPECT_EQ(list_->IsProjectFileName(name), expected) << name;
  CopyFixture("project_v4_97.MOX_Project_ORVEL", "x/Show.MOX_Project_ORVEL");
  ASSERT_NE(Open(work_ / "x" / "Show.MOX_Project_ORVEL"), nullptr);
  // The argument is both input and output: the foreign Windows folder is dropped, the rest is
  // matched without regard to case, and the string is replaced by the full path of the open
  // project.
  std::string name = "C:\\Elsewhere\\show.mox_project_orvel";
  EXPECT_TRUE(list_->ResolveOpenProjectName(name));
  EXPECT_EQ(name, (work_ / "x" / "Show.MOX_Project_ORVEL").string());
  name = "Other.MOX_Project_ORVEL";
  EXPECT_FALSE(list_->ResolveOpenProjectName(name));
  name = "";
  EXPECT_FALSE(list_->ResolveOpenProjectName(name));
}

TEST_F(OpenProjectsTest, CopyCutAndPasteBetweenTwoOpenProjects) {
  TMehrSpurProjekt* a = Open(CopyFixture("project_v4_97.MOX_Project_ORVEL", "A.MOX_Project_ORVEL"));
  TMehrSpurProjekt* b = Open(CopyFixture("project_v4_53.MOX_Project_ORVEL", "B.MOX_Project_ORVEL"));
  ASSERT_TRUE(a && b);
  TimelineOf(a).EditMode = 1;
  TimelineOf(b).EditMode = 1;
  // Taken before the paste, as the base for the expected list and as the state that undo must
  // restore.
  const std::vector<std::string> bBefore = Placed(b);
  EXPECT_FALSE(list_->CanPaste(b));
  // Selecting 2 takes its innermost group along, 5; the lamps 3 and 4 form group 7 in 4.
  Select(a, {2, 3, 4});
  ASSERT_EQ(a->Store().SelectedCount(), 4);
  ASSERT_TRUE(list_->CopySelected(a));
  EXPECT_TRUE(list_->CanPaste(b));
  // Copying leaves the source untouched: A still has its six commands.
  EXPECT_EQ(Placed(a).size(), 6u);

  // Pasted at 100 s on B's ZLNK track: the earliest lamp command (1.5 s) lands there and the
  // rest keeps its distance; the groups go above B's (it has none), A's smallest being 4.
  TBaseCustomSpurControl* zlnkTrack = TimelineOf(b).GetTrack(1);
  ASSERT_TRUE(list_->Paste(b, 0, Sec(100), zlnkTrack));
  // The shift is 100 - 1.5 = 98.5 s. The media command at 1 s therefore lands at 99.5 s, before
  // the paste position, since the lamp and not the earliest command is the anchor; 20 s becomes
  // 118.5 s and 30 s becomes 128.5 s. Group numbers drop by 3, so 4 becomes 1 and 7 becomes 4,
  // which keeps the nesting.
  std::vector<std::string> expected = bBefore;
  for (const char* line : {"TTestMediaCommand @0 995000000 g1", "TTestLampCommand @3 1000000000 g1 g4",
                           "TTestLampCommand @3 1185000000 g1 g4", "TTestMediaCommand @1 1285000000 g1"})
    expected.push_back(line);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Placed(b), expected);
  EXPECT_EQ(TimelineOf(b).CurrentTrack, zlnkTrack);
  EXPECT_EQ(b->GetLength(), Sec(128.5 + 10 + 10));
  // One undo step takes the paste back, redo brings it again.
  EXPECT_EQ(b->UndoManager().UndoCount(), 2);
  // Undo(1) is enough to remove the four commands together with their groups, although the count
  // above is 2.
  b->UndoManager().Undo(1);
  EXPECT_EQ(Placed(b), bBefore);
  b->UndoManager().Redo(1);
  EXPECT_EQ(Placed(b), expected);

  // Cut: the group of 5 (2 and 5) is copied, then deleted with an undo step.
  Select(a, {5});
  ASSERT_TRUE(list_->CutSelected(a));
  // Selecting 5 brought 2 along through their group, so 6 - 2 = 4 remain.
  EXPECT_EQ(Placed(a).size(), 4u);
  ASSERT_TRUE(list_->Paste(b, 0, Sec(200), zlnkTrack));
  EXPECT_EQ(Placed(b).size(), expected.size() + 2);
  // Undo belongs to the project: A gets its two commands back through its own manager, not through
  // B's.
  a->UndoManager().Undo(1);
  EXPECT_EQ(Placed(a).size(), 6u);
}

TEST_F(OpenProjectsTest, NothingSelectedNothingPastedAndAFailedWriteKeepsTheCut) {
  TMehrSpurProjekt* a = Open(CopyFixture("project_v4_97.MOX_Project_ORVEL", "A.MOX_Project_ORVEL"));
  ASSERT_NE(a, nullptr);
  TimelineOf(a).EditMode = 1;
  a->Store().DeselectAll();
  // With nothing selected the cut reports false before it writes a clipboard file or records an
  // undo step; the checks below cover both.
  EXPECT_FALSE(list_->CutSelected(a));
  EXPECT_EQ(Placed(a).size(), 6u);
  EXPECT_FALSE(list_->ClipboardFileExists());
  // Without a clipboard file the paste is refused and leaves no undo step either.
  EXPECT_FALSE(list_->Paste(a, 0, 0, TimelineOf(a).GetTrack(0)));
  EXPECT_EQ(a->UndoManager().UndoCount(), 0);

  // The clipboard cannot be written: nothing is deleted.
  Select(a, {3, 4});
  // The hook returns the errno to inject, or 0 to let the open go ahead. Only opens that may
  // create the clipboard file fail, here with a full disk; other files stay usable.
  KELFileStreamOpenFaultHook = [](const fs::path& file, int flags) {
    return (flags & O_CREAT) && file.string().find("MP_Clipboard") != std::string::npos ? ENOSPC : 0;
  };
  // A cut must write the clipboard before it deletes. In the other order a full disk would cost
  // the user the commands. The selection stays as well, so the cut can be repeated.
  EXPECT_FALSE(list_->CutSelected(a));
  // Cleared here because the copy below has to write the same file.
  KELFileStreamOpenFaultHook = nullptr;
  EXPECT_EQ(Placed(a).size(), 6u);
  EXPECT_EQ(a->Store().SelectedCount(), 2);
  EXPECT_FALSE(list_->ClipboardFileExists());
  // The list's end takes the clipboard file with it.
  ASSERT_TRUE(list_->CopySelected(a));
  EXPECT_TRUE(list_->ClipboardFileExists());
  // The sheets are closed while the list still exists; after reset() the list can't be asked any
  // more, so the file is looked up by its path.
  editor_.CloseAll();
  list_.reset();
  EXPECT_FALSE(fs::exists(GetClipboardFileName()));
}

}  // namespace
