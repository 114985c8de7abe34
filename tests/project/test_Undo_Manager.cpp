// The undo history: snapshot files on a ring of slots, undo and redo replaying them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "CommandTestSupport.h"
#include "support/TestFiles.h"
#include "foundation/Datei_Stream.h"
#include "project/CommandSnapshot.h"
#include "project/Undo_Manager.h"

using namespace cmdtest;
namespace fs = std::filesystem;

namespace {

// Drives a TUndo_Manager over a test command store, with its snapshot files in a temporary folder
// made for the running test. Edit brackets a change with the before-call and the after-call; the
// manager calls back into the fixture, which writes the project's commands to the given stream or
// reads them back from it. State serializes the project through the same writer, so the tests
// judge a restore by comparing bytes. The captions and step positions the callbacks receive are
// collected for checking. The last test runs a second manager as a follower, fed by copying the
// first one's files.
class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("undo_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    MakeManager(10);
  }
  void TearDown() override {
    // The manager goes first, while the folder and everything its callbacks capture still exist;
    // restored_ and net_ are declared after undo_ and would otherwise be destroyed before it.
    undo_.reset();
    fs::remove_all(dir_);
  }

  // The project's wiring: full snapshots out, full snapshots back in.
  void MakeManager(int32_t limit) {
    // Also called from inside tests to change the limit. The old manager is destroyed before its
    // successor takes over the same file names.
    undo_.reset();
    undo_ = std::make_unique<TUndo_Manager>(limit);
    undo_->TimeText = [] { return "12:00:00"; };
    undo_->OnSaveState = [this](TUndo_Manager&, TKELFileStream& stream, bool markModified, bool) {
      // The writer gets the manager's markModified unchanged. The store's list of new commands is
      // cleared after the write, so the snapshot is written with that list still intact.
      WriteCommandsBinary(project_, stream, markModified, SnapshotAllCommands);
      f_.store->ClearNewCommands();
    };
    undo_->OnRestoreState = [this](TUndo_Manager&, TKELFileStream& stream, const std::string& caption) {
      // One entry per snapshot read, not per undo: undoing one edit adds two.
      restored_.push_back(caption);
      ReadCommandsBinary(project_, stream, false, caption);
    };
    undo_->OnNetEditExecute = [this](int32_t count, int32_t slot) { net_.push_back({count, slot}); };
    // Comes last, once the callbacks are set. It gives the manager its folder and file stem, and
    // without it there is nowhere to put snapshots.
    undo_->RenameProjectSnapshots((dir_ / "Show.MOX_Project").string());
  }

  std::vector<char> State() { return State(project_, "state.bin"); }
  // A project's commands as its full snapshot writes them.
  std::vector<char> State(ICommandSnapshotProject& project, const std::string& fileName) {
    const fs::path file = dir_ / fileName;
    {
      // The inner scope closes the stream before FileBytes reads the file back.
      TKELFileStream stream(file, -1, true, false);
      WriteCommandsBinary(project, stream, false, SnapshotAllCommands);
    }
    return FileBytes(file);
  }

  // One edit as the editors record it: before-call, change, after-call.
  template <class F>
  void Edit(const std::string& what, F change) {
    // The two flags after the text tell the calls apart: true, false is the before-call and false,
    // true the after-call. The indexes are rebuilt between change and after-call, so the second
    // snapshot sees the finished edit.
    undo_->SaveUndoVersion(what, true, false, false);
    change();
    f_.store->RebuildIndexes(true, true);
    undo_->SaveUndoVersion(what, false, true, false);
  }

  // The first byte of a slot file is 1 for a before-state and 0 for an after-state. An empty file
  // makes at(0) throw.
  uint8_t PrepareFlag(int32_t slot) { return uint8_t(FileBytes(undo_->SlotFileName(slot)).at(0)); }

  fs::path dir_;
  TStoreFixture f_;
  // Holds a reference to the store inside f_, so it has to be declared after f_.
  TTestProject project_{*f_.store};
  std::unique_ptr<TUndo_Manager> undo_;
  std::vector<std::string> restored_;
  std::vector<std::pair<int32_t, int32_t>> net_;
};

TEST_F(UndoTest, SnapshotFilesAreNamedAfterTheProjectInItsFolder) {
  // The dot before the extension becomes an underscore, so Show.MOX_Project gives the stem
  // Show_MOX_Project. Slot numbers are padded to two digits, and a third digit is simply written
  // out.
  EXPECT_EQ(undo_->BaseName(), (dir_ / "Show_MOX_Project").string());
  EXPECT_EQ(undo_->CurrentFileName(), dir_ / "Show_MOX_Project.uCurrent");
  EXPECT_EQ(undo_->SlotFileName(5).filename(), "Show_MOX_Project.U05");
  EXPECT_EQ(undo_->SlotFileName(123).filename(), "Show_MOX_Project.U123");
}

TEST_F(UndoTest, OneEditFillsTwoSlotsAndUndoRedoWalkThem) {
  const std::vector<char> before = State();
  undo_->SaveUndoVersion("Move", true, false, false);
  // The before-call leaves its state in the uCurrent file and fills no slot yet. The after-call
  // turns it into slot 0 and writes slot 1, after which uCurrent is gone.
  EXPECT_TRUE(fs::exists(undo_->CurrentFileName()));
  f_.Add(1, Sec(1), Sec(1));
  f_.store->RebuildIndexes(true, true);
  undo_->SaveUndoVersion("Move", false, true, false);
  const std::vector<char> after = State();

  EXPECT_FALSE(fs::exists(undo_->CurrentFileName()));
  EXPECT_EQ(PrepareFlag(0), 1);
  EXPECT_EQ(PrepareFlag(1), 0);
  EXPECT_EQ(undo_->WriteSlot(), 2);
  // Counts are in slots, not edits: one edit is 2. The net callback gets that count and the newest
  // filled slot, here 2 and 1.
  EXPECT_EQ(undo_->UndoCount(), 2);
  EXPECT_TRUE(undo_->CanUndo());
  EXPECT_FALSE(undo_->CanRedo());
  EXPECT_EQ(net_.back(), std::make_pair(2, 1));

  // Undo(1) takes back the whole edit: it reads slot 1 (after), then slot 0 (before), hence the
  // same caption twice.
  undo_->Undo(1);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(restored_, (std::vector<std::string>{" [(12:00:00)  Move] ", " [(12:00:00)  Move] "}));
  EXPECT_EQ(undo_->WriteSlot(), 0);
  EXPECT_EQ(undo_->UndoCount(), 0);
  EXPECT_EQ(undo_->RedoCount(), 2);
  // With nothing left to undo, the reported slot is 0 and not -1.
  EXPECT_EQ(net_.back(), std::make_pair(0, 0));

  undo_->Redo(1);
  EXPECT_EQ(State(), after);
  EXPECT_EQ(undo_->WriteSlot(), 2);
  EXPECT_EQ(undo_->RedoCount(), 0);
  EXPECT_EQ(net_.back(), std::make_pair(2, 1));
}

TEST_F(UndoTest, FiftyEditsUndoAndRedoToEachStateExactly) {
  // A limit of 100 edits gives 200 slots. The fifty edits fill 100 of them, so the ring does not
  // wrap and each state can be reached.
  MakeManager(100);
  std::vector<std::vector<char>> states{State()};
  std::vector<TTestCommand*> made;
  for (int i = 0; i < 50; ++i) {
    Edit("Edit " + std::to_string(i), [&] {
      // Each round of four adds two commands, moves one and deletes one. Two adds come before the
      // first pick, so made is not empty when its size is used as the divisor.
      switch (i % 4) {
        case 0:
        case 1:
          made.push_back(f_.Add<TValueCommand>(i % 8, Sec(i), Sec(1)));
          static_cast<TValueCommand*>(made.back())->Value = i;
          break;
        case 2:  // the commands are found again by identity: a restore recreates them
          if (TCustomCommand* c = f_.store->FindByGUID(made[size_t(i * 7) % made.size()]->CommandGUID()))
            c->SetStartTime(c->StartTime() + Sec(100));
          break;
        default:
          if (TCustomCommand* c = f_.store->FindByGUID(made[size_t(i * 5) % made.size()]->CommandGUID())) c->Delete();
      }
    });
    // The list is rebuilt from the store after each edit, without deleted commands, and sorted by
    // GUID so that the picks don't depend on the store's order.
    made.clear();
    for (TCustomCommand* c = f_.store->GetFirstCommand(); c; c = c->NextCommand())
      if (!c->IsDeleted()) made.push_back(static_cast<TTestCommand*>(c));
    std::sort(made.begin(), made.end(), [](auto* a, auto* b) { return a->CommandGUID() < b->CommandGUID(); });
    states.push_back(State());
  }
  EXPECT_EQ(undo_->UndoCount(), 100);
  for (int i = 49; i >= 0; --i) {
    undo_->Undo(1);
    // states[i] is the project after i edits, so undoing edit 49 must give states[49], and undoing
    // edit 0 the starting state. A mismatch ends the test, since later steps build on this one.
    ASSERT_EQ(State(), states[size_t(i)]) << "after undoing edit " << i;
  }
  EXPECT_FALSE(undo_->CanUndo());
  for (int i = 1; i <= 50; ++i) {
    undo_->Redo(1);
    ASSERT_EQ(State(), states[size_t(i)]) << "after redoing edit " << i;
  }
  EXPECT_FALSE(undo_->CanRedo());
}

TEST_F(UndoTest, RingWrapsAndKeepsTheNewestSteps) {
  MakeManager(3);  // six slots
  std::vector<std::vector<char>> states{State()};
  for (int i = 0; i < 5; ++i) {
    Edit("Add", [&] { f_.Add(i, Sec(i), Sec(1)); });
    states.push_back(State());
  }
  // Five edits write ten snapshots into six slots. The count stops at 6 and the next write goes to
  // slot 4. Edit 2 sits in slots 4 and 5, edit 3 in 0 and 1, edit 4 in 2 and 3, so even slots
  // still hold before-states.
  EXPECT_EQ(undo_->UndoCount(), 6);
  EXPECT_EQ(undo_->WriteSlot(), 10 % 6);
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(PrepareFlag(slot), slot % 2 == 0 ? 1 : 0);
  // Three edits remain, so undo reaches states 4, 3 and 2. The state before edit 2 is the oldest
  // left, and one more undo changes nothing.
  for (int i = 4; i >= 2; --i) {
    undo_->Undo(1);
    EXPECT_EQ(State(), states[size_t(i)]);
  }
  EXPECT_FALSE(undo_->CanUndo());
  undo_->Undo(1);
  EXPECT_EQ(State(), states[2]);
}

TEST_F(UndoTest, LimitZeroWritesNothing) {
  // Without slots, neither call creates a file, not even uCurrent.
  MakeManager(0);
  Edit("Add", [&] { f_.Add(1, 0, Sec(1)); });
  EXPECT_FALSE(undo_->CanUndo());
  EXPECT_FALSE(fs::exists(undo_->CurrentFileName()));
  EXPECT_FALSE(fs::exists(undo_->SlotFileName(0)));
}

TEST_F(UndoTest, NewEditAfterUndoDropsTheRedoHistory) {
  Edit("A", [&] { f_.Add(1, 0, Sec(1)); });
  Edit("B", [&] { f_.Add(2, 0, Sec(1)); });
  undo_->Undo(1);
  EXPECT_EQ(undo_->RedoCount(), 2);
  // C takes over slots 2 and 3, where the undone B was, so the count is 4 again and nothing is
  // left to redo.
  Edit("C", [&] { f_.Add(3, 0, Sec(1)); });
  EXPECT_EQ(undo_->RedoCount(), 0);
  EXPECT_EQ(undo_->UndoCount(), 4);
}

TEST_F(UndoTest, AfterCallWithoutBeforeCallRewritesTheNewestSlot) {
  Edit("Drag", [&] { f_.Add(1, 0, Sec(1)); });
  f_.Add(2, 0, Sec(1));
  f_.store->RebuildIndexes(true, true);
  // No before-state is pending, so slot 1 is written again instead of a new pair being added. The
  // menu keeps the caption Drag.
  undo_->SaveUndoVersion("Live step", false, true, false);
  EXPECT_EQ(undo_->WriteSlot(), 2);
  EXPECT_EQ(undo_->UndoCount(), 2);
  const auto items = undo_->UndoMenuItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Caption, "1 Undo: (12:00:00)  Drag");
  EXPECT_EQ(items[0].Tag, 2);
  // The rewritten slot holds the state after the live step.
  const std::vector<char> now = State();
  undo_->Undo(1);
  undo_->Redo(1);
  EXPECT_EQ(State(), now);
}

TEST_F(UndoTest, MenusListBeforeStatesForUndoAndAfterStatesForRedo) {
  Edit("First", [&] { f_.Add(1, 0, Sec(1)); });
  Edit("Second", [&] { f_.Add(2, 0, Sec(1)); });
  const auto undoItems = undo_->UndoMenuItems();
  ASSERT_EQ(undoItems.size(), 2u);
  EXPECT_EQ(undoItems[0].Caption, "1 Undo: (12:00:00)  Second");
  // Tag counts slots, two per edit, and is passed to Undo as it is: 2 takes back Second, 4 takes
  // back both.
  EXPECT_EQ(undoItems[0].Tag, 2);
  EXPECT_EQ(undoItems[1].Caption, "2 Undo: (12:00:00)  First");
  EXPECT_EQ(undoItems[1].Tag, 4);
  undo_->Undo(undoItems[1].Tag);
  EXPECT_EQ(undo_->UndoCount(), 0);
  const auto redoItems = undo_->RedoMenuItems();
  ASSERT_EQ(redoItems.size(), 2u);
  EXPECT_EQ(redoItems[0].Caption, "1 Redo: (12:00:00)  First");
  EXPECT_EQ(redoItems[0].Tag, 2);
}

TEST_F(UndoTest, RenameMovesTheWholeHistoryToTheNewStem) {
  Edit("A", [&] { f_.Add(1, 0, Sec(1)); });
  undo_->SaveUndoVersion("B", true, false, false);  // leaves the prepare file
  const std::vector<char> slot1 = FileBytes(undo_->SlotFileName(1));
  undo_->RenameProjectSnapshots((dir_ / "Renamed.MOX_Project").string());
  EXPECT_FALSE(fs::exists(dir_ / "Show_MOX_Project.U00"));
  EXPECT_FALSE(fs::exists(dir_ / "Show_MOX_Project.uCurrent"));
  EXPECT_TRUE(fs::exists(dir_ / "Renamed_MOX_Project.U00"));
  EXPECT_TRUE(fs::exists(dir_ / "Renamed_MOX_Project.uCurrent"));
  EXPECT_EQ(FileBytes(dir_ / "Renamed_MOX_Project.U01"), slot1);
  EXPECT_EQ(undo_->CurrentFileName(), dir_ / "Renamed_MOX_Project.uCurrent");
  f_.Add(2, 0, Sec(1));
  // Completes the pair begun under the old name, which works because the rename took the uCurrent
  // file along. A and B then make four slots.
  undo_->SaveUndoVersion("B", false, true, false);
  EXPECT_EQ(undo_->UndoCount(), 4);
  undo_->DeleteAllSnapshots();
  // Holds because this test does not call State, which would leave state.bin in the folder.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A damaged slot file is reported by the restore and leaves the commands as they were.
TEST_F(UndoTest, TruncatedSlotLeavesTheProjectAsItWas) {
  Edit("A", [&] { f_.Add(1, 0, Sec(1)); });
  Edit("B", [&] { f_.Add(2, 0, Sec(1)); });
  const std::vector<char> now = State();
  // Slot 2 is B's before-state. Slot 3, read first, equals the current state, so when slot 2 fails
  // the project still has both commands.
  fs::resize_file(undo_->SlotFileName(2), fs::file_size(undo_->SlotFileName(2)) - 5);
  undo_->Undo(1);  // reads slot 3 (whole), then the cut slot 2
  EXPECT_EQ(State(), now);
}

// A MOX-NET client follows the server's steps with the server's snapshot files: forward
// through the after-states, back through the before-states, and the newest step again.
TEST_F(UndoTest, ClientStepsToTheServersStep) {
  std::vector<std::vector<char>> states{State()};
  for (int i = 0; i < 3; ++i) {
    Edit("Edit " + std::to_string(i), [&] { f_.Add(i, Sec(i), Sec(1)); });
    states.push_back(State());
  }
  TStoreFixture clientStore;
  TTestProject client(*clientStore.store);
  fs::create_directories(dir_ / "client");
  TUndo_Manager follower(10);
  std::vector<std::string> fetched, captions;
  int begins = 0, ends = 0;
  follower.OnBeginRestore = [&](TUndo_Manager&) { ++begins; };
  follower.OnEndRestore = [&](TUndo_Manager&) { ++ends; };
  follower.OnRestoreState = [&](TUndo_Manager&, TKELFileStream& stream, const std::string& caption) {
    captions.push_back(caption);
    ReadCommandsBinary(client, stream, false, caption);
  };
  // The download: the server's file of that name into the client's folder.
  follower.FindSnapshotFile = [&](std::string& name) {
    // The name comes in as a full path in the client's folder; its last part picks the server's
    // file. A failed copy returns false instead of throwing.
    const fs::path file(name);
    fetched.push_back(file.filename().string());
    std::error_code ec;
    fs::copy_file(dir_ / file.filename(), file, fs::copy_options::overwrite_existing, ec);
    return !ec;
  };
  const auto clientState = [&] { return State(client, "client-state.bin"); };

  follower.GotoUndoStep(6, 5);  // no snapshot folder yet: nothing
  EXPECT_EQ(begins, 0);
  follower.RenameProjectSnapshots((dir_ / "client" / "Show.MOX_Project").string());
  // Six slots are filled, so the target is step 6 in slot 5. All six files are fetched, but only
  // the after-states in slots 1, 3 and 5 are restored, one per edit.
  follower.GotoUndoStep(undo_->UndoCount(), undo_->WriteSlot() - 1);
  EXPECT_EQ(clientState(), states[3]);
  EXPECT_EQ(fetched, (std::vector<std::string>{"Show_MOX_Project.U00", "Show_MOX_Project.U01", "Show_MOX_Project.U02",
                                               "Show_MOX_Project.U03", "Show_MOX_Project.U04", "Show_MOX_Project.U05"}));
  EXPECT_EQ(captions, (std::vector<std::string>{"MOX-NET editing[0 -> 3] ", "MOX-NET editing[1 -> 3] ",
                                                "MOX-NET editing[2 -> 3] "}));
  EXPECT_EQ(follower.NetCurrentStep(), 6);
  EXPECT_EQ(follower.NetCurrentSlot(), 5);

  captions.clear();
  // Going back restores the before-states of the two undone edits, slot 4 and then slot 2, which
  // equals the state after the first edit.
  follower.GotoUndoStep(2, 1);  // the server undid two edits
  EXPECT_EQ(clientState(), states[1]);
  EXPECT_EQ(captions.size(), 2u);
  captions.clear();
  fetched.clear();
  follower.GotoUndoStep(2, 1);  // the same step again: the server may have rewritten it
  EXPECT_EQ(clientState(), states[1]);
  EXPECT_EQ(captions, std::vector<std::string>{"MOX-NET editing[0 -> 1] "});
  EXPECT_EQ(fetched, std::vector<std::string>{"Show_MOX_Project.U01"});
  EXPECT_EQ(begins, ends);
  EXPECT_FALSE(follower.NetBusy());
  // The server's base level puts the follower where the server's copy stands.
  follower.SetNetBaseLevel(4, 3);
  EXPECT_EQ(follower.NetCurrentStep(), 4);
  EXPECT_EQ(follower.NetCurrentSlot(), 3);
  // A negative step becomes 0.
  follower.SetNetBaseLevel(-2, 1);
  EXPECT_EQ(follower.NetCurrentStep(), 0);
}

}  // namespace
