// Binary command snapshots and macro files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>
#include <vector>

#include "CommandTestSupport.h"
#include "support/TestFiles.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/CommandSnapshot.h"

using namespace cmdtest;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as given, and truncation matters because the damage cases
// write the same file name again and again, with different lengths.
void WriteBytes(const fs::path& file, const std::vector<char>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A class whose own field is read without checking the bytes left, as a class may do.
class TLaxValueCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TLaxValueCommand", &TTestCommand::ClassDescriptor(), &CreateCommandOf<TLaxValueCommand>,
                              {907, 63, 1, false, false, &TestTrackClass()});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  // The inherited fields come first and Value last, in the same order as in ReadBinary. With a
  // single command in the snapshot, Value therefore takes up the end of the file, which the test
  // for cut records relies on.
  void WriteBinary(TKELFileStream& stream) override {
    TTestCommand::WriteBinary(stream);
    stream.WriteInteger(Value);
  }
  void ReadBinary(TKELFileStream& stream) override {
    TTestCommand::ReadBinary(stream);
    // The end of the stream is not checked here, so a missing byte has to be noticed by the code
    // that calls ReadBinary.
    Value = stream.ReadInteger();
  }
  int32_t Value = 0;
};

// Gives each test an empty directory of its own and the two registered track classes. The helpers
// write and read snapshots through real files, and each closes its stream before the caller goes
// on, so a file can be read or damaged straight after writing.
class CommandSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running side by side apart, and the test name does
    // the same for tests within one process.
    dir_ = fs::temp_directory_path() / ("snapshot_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    RegisterTrackClass(&TestTrackClass());
    RegisterTrackClass(&SnapTrackClass());
  }
  void TearDown() override {
    // The registration is made through free functions and is not tied to the fixture object, so it
    // is undone here before the next SetUp registers the classes again.
    UnregisterTrackClasses();
    fs::remove_all(dir_);
  }

  // The full kind-0 snapshot of a project, as bytes.
  std::vector<char> Snapshot(TTestProject& project) {
    // The name differs from the default one in WriteSnapshot, so taking a snapshot for comparison
    // does not overwrite the file under test.
    const fs::path file = dir_ / "full.bin";
    {
      // The inner block destroys the stream before FileBytes opens the same file.
      TKELFileStream stream(file, -1, true, false);
      WriteCommandsBinary(project, stream, false, SnapshotAllCommands);
    }
    return FileBytes(file);
  }
  // A second call with the same name replaces the first file; pass another name when both are
  // needed.
  fs::path WriteSnapshot(TTestProject& project, int32_t kind, const std::string& name = "snap.bin") {
    const fs::path file = dir_ / name;
    TKELFileStream stream(file, -1, true, false);
    WriteCommandsBinary(project, stream, false, kind);
    return file;
  }
  bool ReadSnapshot(TTestProject& project, const fs::path& file) {
    TKELFileStream stream(file, 0, true, false);
    return ReadCommandsBinary(project, stream, true, "Test");
  }
  // Reads just the start of the file, where the kind follows the tag. The kind found can differ
  // from the one asked for when writing.
  int32_t StoredKind(const fs::path& file) {
    TKELFileStream stream(file, 0, true, false);
    EXPECT_TRUE(stream.ReadIndexString(CommandSnapshotTag));
    return stream.ReadInteger();
  }

  // Puts in four commands, at addresses 1, 2, 3 and 1, the first two sharing group 3. Several
  // tests depend on the number four and on that group, so a change here changes their expected
  // counts.
  void Fill(TStoreFixture& f) {
    // One access for the whole set-up: a group of one command is dissolved when it ends.
    TCommandStoreAccess access(f.store.get(), true);
    grouped = f.Add(1, Sec(1), Sec(1));
    grouped->AddCommandGroupID(3);
    TValueCommand* value = f.Add<TValueCommand>(2, Sec(2), Sec(2));
    value->Value = 77;
    value->AddCommandGroupID(3);
    f.Add<TSnapCommand>(3, Sec(3), Sec(1));
    f.Add(1, Sec(5), Sec(1))->SetComment("fifth");
    f.store->ClearNewCommands();
    f.store->RebuildIndexes(true, true);
  }

  fs::path dir_;
  // Points into the store that was last passed to Fill and is valid only as long as that store and
  // the command exist.
  TCustomCommand* grouped = nullptr;
};

TEST_F(CommandSnapshotTest, KindZeroRecreatesTheWholeProject) {
  TStoreFixture a, b;
  TTestProject pa(*a.store), pb(*b.store);
  Fill(a);
  // This command is not in a's snapshot. It has to be gone after reading, or the byte comparison
  // below would fail.
  b.Add(9, Sec(30), Sec(1));
  pa.length = Sec(123);
  const fs::path file = WriteSnapshot(pa, SnapshotAllCommands);
  ASSERT_TRUE(ReadSnapshot(pb, file));
  EXPECT_EQ(pb.length, Sec(123));
  EXPECT_TRUE(pb.modified);
  // Comparing bytes covers every stored field of every command at once, without naming them here.
  EXPECT_EQ(Snapshot(pa), Snapshot(pb));
  // The look-up in b uses the number of a command in a, so it succeeds only if identities are
  // restored along with the contents.
  EXPECT_EQ(b.store->FindByGUID(grouped->CommandGUID())->GroupIDs(), std::vector<int32_t>{3});
}

TEST_F(CommandSnapshotTest, KindOneWithoutSelectionFocusOrHighlightIsWrittenAsKindZero) {
  TStoreFixture f;
  TTestProject p(*f.store);
  Fill(f);
  EXPECT_EQ(StoredKind(WriteSnapshot(p, SnapshotCommandSet)), SnapshotAllCommands);
  // This one selected command is the whole difference between the two writes; the kind asked for
  // is the same.
  f.store->SelectCommand(f.store->GetFirstCommand());
  EXPECT_EQ(StoredKind(WriteSnapshot(p, SnapshotCommandSet)), SnapshotCommandSet);
}

TEST_F(CommandSnapshotTest, KindOneOverwritesCommandsOfTheSameIdentity) {
  TStoreFixture f;
  TTestProject p(*f.store);
  Fill(f);
  TCustomCommand* first = f.store->GetFirstCommand();
  f.store->SelectCommand(first);
  const int64_t start = first->StartTime();
  const fs::path file = WriteSnapshot(p, SnapshotCommandSet);
  first->SetStartTime(Sec(40));
  // Added after the snapshot was written, so the file does not know it. It makes the live count 4
  // + 1 = 5, while a duplicate of first would make it 6.
  f.Add(5, Sec(50), Sec(1));
  f.store->RebuildIndexes(true, true);
  ASSERT_TRUE(ReadSnapshot(p, file));
  EXPECT_EQ(first->StartTime(), start);  // the same object took the stored values
  int live = 0;
  for (TCustomCommand* c = f.store->GetFirstCommand(); c; c = c->NextCommand()) live += !c->IsDeleted();
  EXPECT_EQ(live, 5);  // the unlisted command stays
}

TEST_F(CommandSnapshotTest, KindTwoDeletesExactlyTheListedIdentities) {
  TStoreFixture f;
  TTestProject p(*f.store);
  Fill(f);
  std::vector<int32_t> all, listed;
  for (TCustomCommand* c = f.store->GetFirstCommand(); c; c = c->NextCommand()) all.push_back(c->CommandGUID());
  // Two of the four commands share a group. If selecting one brought in the other, a command that
  // is expected to stay could end up in the file.
  f.host.singleMode = true;  // groups are not expanded
  // Without this the second SelectCommand could replace the first selection, and the file would
  // list one identity instead of two.
  f.store->SetAddToSelection(true);
  f.store->SelectCommand(f.store->FindByGUID(all[1]));
  f.store->SelectCommand(f.store->FindByGUID(all[3]));
  const fs::path file = WriteSnapshot(p, SnapshotCommandIdentities);
  ASSERT_TRUE(ReadSnapshot(p, file));
  f.store->RebuildIndexes(true, true);
  EXPECT_NE(f.store->FindByGUID(all[0]), nullptr);
  EXPECT_EQ(f.store->FindByGUID(all[1]), nullptr);
  EXPECT_NE(f.store->FindByGUID(all[2]), nullptr);
  EXPECT_EQ(f.store->FindByGUID(all[3]), nullptr);
}

// A kind-0 snapshot that cannot be read completely must not cost the project its commands.
TEST_F(CommandSnapshotTest, BrokenSnapshotLeavesTheCommandsAsTheyWere) {
  TStoreFixture source, target;
  TTestProject ps(*source.store), pt(*target.store);
  Fill(source);
  target.Add(7, Sec(7), Sec(1));
  target.Add<TValueCommand>(8, Sec(8), Sec(1))->Value = 5;
  target.store->RebuildIndexes(true, true);
  target.store->SelectCommand(target.store->GetFirstCommand());  // the snapshot holds the selection
  // Cleared after the set-up, so that a true value further down can come only from reading a
  // broken file.
  pt.modified = false;
  const std::vector<char> before = Snapshot(pt);
  const std::vector<char> good = FileBytes(WriteSnapshot(ps, SnapshotAllCommands));
  // The offset just behind the count, which is where the first record begins. The tag text starts
  // at offset 8, so byte 10 lies inside it, and the count fills the last four bytes, lowest byte
  // first: header - 4 raises it by one, from 4 to 5, and header - 1 holds its sign bit.
  const size_t header = 4 + 4 + std::string(CommandSnapshotTag).size() + 4 + 8 + 8 + 4;

  struct TCase {
    const char* name;
    std::function<void(std::vector<char>&)> damage;
  };
  const TCase cases[] = {
      {"cut in the header", [&](std::vector<char>& b) { b.resize(header - 3); }},
      {"cut after the count", [&](std::vector<char>& b) { b.resize(header); }},
      {"cut in the first record", [&](std::vector<char>& b) { b.resize(header + 9); }},
      {"cut in the last record", [&](std::vector<char>& b) { b.resize(b.size() - 3); }},
      {"unknown command type", [&](std::vector<char>& b) { b[header + 1] = char(0x7f); }},
      {"negative count", [&](std::vector<char>& b) { b[header - 1] = char(0x80); }},
      {"count beyond the records", [&](std::vector<char>& b) { b[header - 4] = char(b[header - 4] + 1); }},
      {"wrong tag", [&](std::vector<char>& b) { b[10] = 'x'; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so the faults do not add up. The target is shared by all
    // cases, so a change made by one refused file would still show in the cases after it.
    std::vector<char> bytes = good;
    c.damage(bytes);
    const fs::path file = dir_ / "broken.bin";
    WriteBytes(file, bytes);
    EXPECT_FALSE(ReadSnapshot(pt, file));
    EXPECT_EQ(Snapshot(pt), before);
    EXPECT_FALSE(pt.modified) << "a refused snapshot does not touch the project";
    EXPECT_EQ(target.store->SelectedCount(), 1);
  }
}

// A record cut short is refused even when its class reads past the end without noticing.
TEST_F(CommandSnapshotTest, ARecordCutShortIsRefusedWhateverItsClass) {
  TStoreFixture source, target;
  // The reader has to be able to make both classes from their type numbers, or even the whole file
  // could not be read.
  RegisterCommandClasses({&TTestCommand::ClassDescriptor(), &TLaxValueCommand::ClassDescriptor()});
  TTestProject ps(*source.store), pt(*target.store);
  // Four different bytes, so a lost or misplaced one changes the value.
  source.Add<TLaxValueCommand>(2, Sec(2), Sec(1))->Value = 0x01020304;
  target.Add(7, Sec(7), Sec(1));
  source.store->RebuildIndexes(true, true);
  target.store->RebuildIndexes(true, true);
  const std::vector<char> before = Snapshot(pt);
  std::vector<char> bytes = FileBytes(WriteSnapshot(ps, SnapshotAllCommands));
  const fs::path whole = dir_ / "whole.bin";
  WriteBytes(whole, bytes);
  bytes.resize(bytes.size() - 2);  // half of the lax class's own field
  const fs::path cut = dir_ / "cut.bin";
  WriteBytes(cut, bytes);

  EXPECT_FALSE(ReadSnapshot(pt, cut));
  EXPECT_EQ(Snapshot(pt), before);
  // Reading the uncut file into the same target shows that the refusal above came from the two
  // missing bytes and not from the set-up.
  ASSERT_TRUE(ReadSnapshot(pt, whole)) << "the whole snapshot reads";
  EXPECT_EQ(Snapshot(pt), Snapshot(ps));
}

// A command never placed on a track does not make the snapshot unreadable.
TEST_F(CommandSnapshotTest, AnUnplacedCommandIsLeftOutAndTheRestReads) {
  TStoreFixture source, target;
  TTestProject ps(*source.store), pt(*target.store);
  Fill(source);
  // Made directly instead of through Add, so it has no track and keeps the address -1.
  TTestCommand* unplaced = NewCommand<TTestCommand>(source.store.get());
  ASSERT_EQ(unplaced->Address(), -1);
  ASSERT_TRUE(ReadSnapshot(pt, WriteSnapshot(ps, SnapshotAllCommands)));
  target.store->RebuildIndexes(true, true);
  EXPECT_EQ(target.store->FindByGUID(unplaced->CommandGUID()), nullptr);
  EXPECT_NE(target.store->FindByGUID(grouped->CommandGUID()), nullptr);
  int live = 0;
  for (TCustomCommand* c = target.store->GetFirstCommand(); c; c = c->NextCommand()) live += !c->IsDeleted();
  // Exactly the four commands from Fill: the unplaced one is missing and nothing else was lost
  // with it.
  EXPECT_EQ(live, 4);
}

// ---- Macros ----

class CommandSnapshotMacroTest : public CommandSnapshotTest {
 protected:
  // As a member of the fixture it outlives the stores, which are local to the test bodies and
  // whose host may point to it.
  TFakeTimeline timeline_;
};

TEST_F(CommandSnapshotMacroTest, GroupsAreStoredRelativeAndPastedAboveTheProjectsGroups) {
  TStoreFixture a, b;
  TTestProject pa(*a.store), pb(*b.store);
  // Groups of two, made in one access: a group of one command is dissolved by the store.
  auto access = std::make_unique<TCommandStoreAccess>(a.store.get(), true);
  TTestCommand* x = a.Add(2, Sec(1), Sec(1));
  TTestCommand* y = a.Add(4, Sec(3), Sec(1));
  TTestCommand* x2 = a.Add(2, Sec(5), Sec(1));
  TTestCommand* y2 = a.Add(4, Sec(7), Sec(1));
  x->AddCommandGroupID(5);
  x2->AddCommandGroupID(5);
  y->AddCommandGroupID(7);
  y2->AddCommandGroupID(7);
  a.Add(6, Sec(9), Sec(1));  // not selected
  access.reset();
  a.store->SetAddToSelection(true);
  for (TTestCommand* c : {x, y, x2, y2}) a.store->SelectCommand(c);
  a.store->RebuildIndexes(true, true);
  const fs::path macro = dir_ / "Two.MOX_Macro";
  ASSERT_TRUE(SaveMacro(pa, macro));
  EXPECT_EQ(x->GroupIDs(), std::vector<int32_t>{5});  // the project keeps its own IDs

  {
    TSectionItemDatei file;
    file.SetFileName(macro);
    ASSERT_TRUE(file.OpenForReading());
    EXPECT_EQ(file.ReadString("MOX Meridon 2 Multitrack Project", "Filetype", ""), "Macro");
    EXPECT_EQ(file.ReadInt64("Macro_Globals", "CommandCount", 0), 4);
    EXPECT_EQ(file.ReadInt64("Macro_Globals", "TTestSpurControl_NumCmds", 0), 4);
    EXPECT_EQ(file.ReadInt64("Macro_Globals", "TTestSpurControl_AddressMax", 0), 4);
    std::multiset<int64_t> groups;
    for (int n = 0; n < 4; ++n) groups.insert(file.ReadInt64("CmdNr_" + std::to_string(n), "GroupID_0", -1));
    // The lowest group in the selection, 5, is stored as 0, and 7 as 7 - 5 = 2, so the gap between
    // the numbers is kept. A multiset is used because the order of the records does not matter
    // here.
    EXPECT_EQ(groups, (std::multiset<int64_t>{0, 0, 2, 2}));
  }

  b.host.control = &timeline_;
  {
    TCommandStoreAccess groupAccess(b.store.get(), true);
    // Group 9 is the highest in the target project, so pasted groups have to start at 10.
    b.Add(0, Sec(100), Sec(1))->AddCommandGroupID(9);
    b.Add(0, Sec(102), Sec(1))->AddCommandGroupID(9);
  }
  b.store->ClearNewCommands();
  TFakeTrack track(&TestTrackClass(), 10);
  ASSERT_TRUE(LoadMacro(pb, macro, 10, Sec(20), &track, false, true));
  b.store->RebuildIndexes(true, true);
  // The pasted commands are the selected ones, which is how the loop below tells them from the two
  // that were there before.
  ASSERT_EQ(b.store->SelectedCount(), 4);
  std::set<std::tuple<int32_t, int64_t, int32_t>> placed;  // address, start, group
  for (int32_t i = 0; i < 4; ++i) {
    TCustomCommand* c = b.store->GetSelected(i);
    placed.insert({c->Address(), c->StartTime(), c->GetInnermostGroupID()});
  }
  // Everything is shifted by its lowest value. Addresses 2 and 4 become 10 and 12, starts 1, 3, 5
  // and 7 s become 20, 22, 24 and 26 s, and stored groups 0 and 2 become 10 and 12.
  const std::set<std::tuple<int32_t, int64_t, int32_t>> expected = {
      {10, Sec(20), 10}, {12, Sec(22), 12}, {10, Sec(24), 10}, {12, Sec(26), 12}};
  EXPECT_EQ(placed, expected);
  EXPECT_EQ(timeline_.current, &track);
}

// Commands of a type no class makes are named, with their number, and leave the rest in.
TEST_F(CommandSnapshotMacroTest, TooLargeAddressesAndUnknownTypesAreReportedAndTheRestInserted) {
  TStoreFixture b;
  TTestProject pb(*b.store);
  const fs::path macro = dir_ / "Big.MOX_Macro";
  {
    TSectionItemDatei file;
    file.SetFileName(macro);
    ASSERT_TRUE(file.OpenForWriting());
    file.WriteString("MOX Meridon 2 Multitrack Project", "Version", "4.97");
    file.WriteInt64("Macro_Globals", "CommandCount", 4);
    // The sections are written out of order, 2, 3, 0, 1, which is harmless because they are found
    // by name; the count of 4 covers the numbers 0 to 3.
    file.WriteInt64("CmdNr_2", "Type", 9999);
    file.WriteInt64("CmdNr_2", "Address", 1);
    file.WriteInt64("CmdNr_3", "Type", 9999);
    file.WriteInt64("CmdNr_3", "Address", 2);
    file.WriteInt64("CmdNr_0", "Type", 902);
    file.WriteInt64("CmdNr_0", "Address", 8);  // TSnapCommand allows 0..7
    file.WriteInt64("CmdNr_1", "Type", 901);
    file.WriteInt64("CmdNr_1", "Address", 3);
    file.WriteInt64("CmdNr_1", "StartTime", Sec(2));
    ASSERT_TRUE(file.Close());
  }
  TFakeTrack track(&TestTrackClass(), 0);
  // The result is false although one command is inserted, so a caller cannot take false to mean
  // that the project is unchanged.
  EXPECT_FALSE(LoadMacro(pb, macro, 0, 0, &track, false, true));
  // One message per kind of problem: the two unknown commands are counted together and their
  // common type is named once.
  ASSERT_EQ(pb.errors.size(), 2u);
  EXPECT_EQ(pb.errors[0],
            "Unknown commands|2 commands of a type this program does not know (9999) are not inserted from the macro.");
  EXPECT_EQ(pb.errors[1],
            "Macro load error|The macro contains commands with too large addresses, which could not be loaded.");
  b.store->RebuildIndexes(true, true);
  ASSERT_EQ(b.store->SelectedCount(), 1);
  EXPECT_EQ(b.store->GetSelected(0)->Address(), 3);
}

TEST_F(CommandSnapshotMacroTest, StatisticsCheckReportsOnlyTheFirstFailingClass) {
  struct TCase {
    int32_t testMax, snapMax;
    bool ok;
    const char* text;
  };
  // The limit itself is still allowed: 63 passes and 64 fails. In the third case both classes are
  // over their limits, but the text names just the first one.
  const TCase cases[] = {
      {63, 7, true, ""},
      {64, 7, false, "TTestSpurControl track addresses used: 64, Max allowed: 63\r\n"},
      {64, 9, false, "TTestSpurControl track addresses used: 64, Max allowed: 63\r\n"},
      {5, 9, false, "TSnapSpurControl track addresses used: 9, Max allowed: 7\r\n"},
  };
  for (const TCase& c : cases) {
    TMacroTrackStatistics statistics;
    statistics[&TestTrackClass()] = {2, 0, c.testMax};
    statistics[&SnapTrackClass()] = {1, 0, c.snapMax};
    std::string error;
    EXPECT_EQ(CheckMacroTrackStatistics(statistics, error), c.ok);
    EXPECT_EQ(error, c.text);
  }
}

// A macro whose write or final replace fails is reported, and an older file stays.
TEST_F(CommandSnapshotMacroTest, SaveReportsFailedWriteAndFailedReplace) {
  TStoreFixture a;
  TTestProject pa(*a.store);
  a.store->SelectCommand(a.Add(1, Sec(1), Sec(1)));
  // The directory "missing" does not exist, so the file cannot even be created.
  EXPECT_FALSE(SaveMacro(pa, dir_ / "missing" / "x.MOX_Macro"));
  const fs::path occupied = dir_ / "dir.MOX_Macro";
  // The entry inside keeps the directory from being empty, so a file cannot simply take its place;
  // the check afterwards shows that its contents survived.
  fs::create_directories(occupied / "inside");
  EXPECT_FALSE(SaveMacro(pa, occupied));
  EXPECT_TRUE(fs::is_directory(occupied / "inside"));

  const fs::path good = dir_ / "good.MOX_Macro";
  ASSERT_TRUE(SaveMacro(pa, good));
  const std::vector<char> before = FileBytes(good);
  // With an empty selection the save has to fail before it touches the existing file, which the
  // comparison of bytes confirms.
  a.store->DeselectAll();
  EXPECT_FALSE(SaveMacro(pa, good));  // nothing selected: nothing written
  EXPECT_EQ(FileBytes(good), before);
}

}  // namespace
