/*
 * Tests saving and loading commands as text sections and as binary frames, mostly against fixture
 * files compared byte for byte. Text records keep the effective times, while binary frames keep
 * the requested ones. Binary loading has two stages: a batch reads and checks all frames apart
 * from the store, then Apply moves them in. Damaged or unknown data must therefore fail in the
 * first stage and leave the store as it was.
 */
#include "project/CommandRecords.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "CommandTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

using namespace cmdtest;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(ORVEL_FIXTURES_DIR) / "commands";

class CommandRecordsTest : public ::testing::Test, public TStoreFixture {
 protected:
  fs::path File(const char* name) const { return env.Root() / name; }

  // The three commands the fixtures hold, made through the ordinary setters.
  void MakeFixtureCommands() {
    TCommandStoreAccess edit(store.get(), true);  // one edit, so the two-member groups stay
    fade = NewCommand<TSnapCommand>(store.get());
    // The GUIDs are set by hand because they are written to the files and have to match the
    // fixtures.
    fade->SetCommandGUID(17);
    fade->SetComment("Fade in");
    fade->SetAddress(3);
    // This start snaps to 100 ms. The second command starts at 1 s, so of the 3 s asked for below
    // only 900 ms remain.
    fade->SetStartTime(Ms(125) - 1);
    fade->SetDuration(Sec(3));
    second = NewCommand<TSnapCommand>(store.get());
    second->SetCommandGUID(18);
    second->SetAddress(3);
    second->SetStartTime(Sec(1));
    // The casts give both pointers one common type, without which the braced list has no type for
    // the loop.
    for (TCustomCommand* c : {static_cast<TCustomCommand*>(fade), static_cast<TCustomCommand*>(second)}) {
      c->AddCommandGroupID(3);
      c->AddCommandGroupID(7);
    }
    plain = NewCommand<TTestCommand>(store.get());
    plain->SetCommandGUID(19);
    plain->SetAddress(0);
  }

  TTempEnvironment env;
  TSnapCommand* fade = nullptr;
  TSnapCommand* second = nullptr;
  TTestCommand* plain = nullptr;
};

TEST_F(CommandRecordsTest, SectionRecordsMatchTheFixtureBothWays) {
  MakeFixtureCommands();
  ASSERT_EQ(fade->Duration(), Ms(900)) << "limited by the next command";
  TSectionItemDatei out;
  out.SetFileName(File("out.txt"));
  ASSERT_TRUE(out.OpenForWriting());
  fade->SaveToSection(out, "Command_0");
  second->SaveToSection(out, "Command_1");
  plain->SaveToSection(out, "Command_2");
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadAll(File("out.txt")), ReadAll(kFixtures / "base_records.txt"));

  // A second store keeps the loaded commands away from the originals, which already use the same
  // GUIDs.
  TCommandListmanager loaded(&host, &access);
  TSectionItemDatei in;
  fs::copy_file(kFixtures / "base_records.txt", File("in.txt"));
  in.SetFileName(File("in.txt"));
  ASSERT_TRUE(in.OpenForReading());
  // The first two commands share groups 3 and 7. Without the bracket the first would stand alone
  // after its load and lose both before its partner arrives.
  loaded.BeginOrEndUpdate(false);
  TCustomCommand* c0 = LoadCommandFromSection(&loaded, in, "Command_0");
  TCustomCommand* c1 = LoadCommandFromSection(&loaded, in, "Command_1");
  TCustomCommand* c2 = LoadCommandFromSection(&loaded, in, "Command_2");
  loaded.BeginOrEndUpdate(true);
  ASSERT_TRUE(c0 && c1 && c2);
  EXPECT_EQ(&c0->Descriptor(), &TSnapCommand::ClassDescriptor());
  EXPECT_EQ(c0->CommandGUID(), 17);
  EXPECT_EQ(c0->GetComment(), "Fade in");
  EXPECT_EQ(c0->Address(), 3);
  EXPECT_EQ(c0->StartTime(), Ms(100));
  EXPECT_EQ(c0->RequestedStart(), Ms(100)) << "the effective times come back as the requested ones";
  EXPECT_EQ(c0->Duration(), Ms(900));
  EXPECT_EQ(c0->GroupIDs(), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(c1->StartTime(), Sec(1));
  EXPECT_EQ(c2->GetComment(), "");
  EXPECT_TRUE(c2->GroupIDs().empty());
}

TEST_F(CommandRecordsTest, SectionLoadingRules) {
  Add(0, 0, 0)->SetCommandGUID(5);
  WriteAll(File("rules.txt"),
           "[Unregistered]\r\nType=1\r\nAddress=0\r\n"
           "[OutOfRange]\r\nType=902\r\nAddress=9\r\n"
           "[UsedGUID]\r\nType=901\r\nCommandGUID=5\r\nAddress=1\r\n"
           "[GroupGap]\r\nType=901\r\nAddress=2\r\nGroupID_0=3\r\nGroupID_1=-1\r\nGroupID_2=5\r\n"
           "[Samples]\r\nType=901\r\nAddress=3\r\nStartTime=44100\r\nDuration=22050\r\n");
  TSectionItemDatei in;
  in.SetFileName(File("rules.txt"));
  ASSERT_TRUE(in.OpenForReading());
  const int before = store->CommandCount();
  EXPECT_EQ(LoadCommandFromSection(store.get(), in, "Unregistered"), nullptr);
  EXPECT_EQ(LoadCommandFromSection(store.get(), in, "OutOfRange"), nullptr);
  EXPECT_EQ(store->CommandCount(), before) << "nothing made for a refused section";

  host.projectLoading = true;  // a loading project gives no GUIDs at creation
  // With false the next number is only looked at and not used up, so the command with the clashing
  // GUID must receive this very number.
  const int32_t next = store->NextCommandGUID(false);
  TCustomCommand* clash = LoadCommandFromSection(store.get(), in, "UsedGUID");
  ASSERT_NE(clash, nullptr);
  EXPECT_EQ(clash->CommandGUID(), next);
  host.projectLoading = false;

  store->BeginOrEndUpdate(false);  // a lone group dissolves at the next rebuild
  TCustomCommand* gap = LoadCommandFromSection(store.get(), in, "GroupGap");
  EXPECT_EQ(gap->GroupIDs(), std::vector<int32_t>{3}) << "reading stops at the first negative ID";
  store->BeginOrEndUpdate(true);

  // Up to this version 44100 counts as one second and 22050 as half a second; from 4.54 on the
  // stored number is taken as it stands. The L suffix matters where long double is wider than
  // double, because 4.53 and 4.53L are then different values.
  in.Version = 4.53L;  // the last version that counted samples
  TCustomCommand* samples = LoadCommandFromSection(store.get(), in, "Samples");
  EXPECT_EQ(samples->StartTime(), Sec(1));
  EXPECT_EQ(samples->Duration(), Sec(0.5));
  in.Version = 4.54L;
  EXPECT_EQ(LoadCommandFromSection(store.get(), in, "Samples")->StartTime(), 44100);
}

TEST_F(CommandRecordsTest, ACommentWithLineBreaksStaysInsideItsValue) {
  TTestCommand* c = Add(0, 0, 0);
  // Written as it is, this text would end the value and open a section of its own with another
  // type.
  c->SetComment("first\r\n[Injected]\r\nType=902");
  TSectionItemDatei out;
  out.SetFileName(File("comment.txt"));
  ASSERT_TRUE(out.OpenForWriting());
  c->SaveToSection(out, "Command_0");
  ASSERT_TRUE(out.Close());
  // Looks at the raw file first; the checks below then show that the reader sees no such section
  // and gets the whole comment back.
  EXPECT_EQ(ReadAll(File("comment.txt")).find("\r\n[Injected]"), std::string::npos);
  TSectionItemDatei in;
  in.SetFileName(File("comment.txt"));
  ASSERT_TRUE(in.OpenForReading());
  EXPECT_FALSE(in.SelectSection("Injected"));
  EXPECT_EQ(LoadCommandFromSection(store.get(), in, "Command_0")->GetComment(), c->GetComment());
}

TEST_F(CommandRecordsTest, BinaryFramesMatchTheFixtureBothWays) {
  MakeFixtureCommands();
  fade->SetSelected(true);
  TValueCommand* value = Add<TValueCommand>(5, Sec(2), Sec(1));
  value->SetCommandGUID(21);
  value->Value = 0x11223344;
  TTestCommand* deleted = Add(1, 0, 0);
  {
    // Holding the store keeps the deleted command from being freed before its frame is written.
    // The end of the block also closes the stream, so the comparison reads a finished file.
    TCommandStoreAccess edit(store.get(), true);
    deleted->Delete();
    TKELFileStream out(File("out.bin"), -1, true, false);
    WriteCommandBinary(fade, out);
    WriteCommandBinary(deleted, out);
    WriteCommandBinary(value, out);
  }
  EXPECT_EQ(ReadAll(File("out.bin")), ReadAll(kFixtures / "base_frames.bin"));

  TKELFileStream missing(File("missing.bin"), -1, true, false);
  WriteCommandBinary(nullptr, missing);
  EXPECT_EQ(missing.GetSize(), 1) << "a missing command is one byte";

  TCommandListmanager loaded(&host, &access);
  TKELFileStream in(kFixtures / "base_frames.bin", 0, true, false);
  TCommandFrameBatch batch;
  // The batch keeps its commands outside any store, so the groups read from the file are still
  // complete here. They dissolve once Apply puts the command into a store without its partner.
  batch.Read(in, 3);
  ASSERT_NE(batch.Frame(0), nullptr);
  EXPECT_EQ(batch.Frame(0)->GroupIDs(), (std::vector<int32_t>{3, 7}));
  // The result has one entry for each frame, in file order, and null where the frame held a
  // deleted command.
  const std::vector<TCustomCommand*> read = batch.Apply(loaded, in, false);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1], nullptr) << "the deleted frame";
  TCustomCommand* c0 = read[0];
  ASSERT_NE(c0, nullptr);
  EXPECT_EQ(c0->CommandGUID(), 17);
  // The frame holds the raw start and the full 3 s, and the snapped start is worked out again
  // after loading.
  EXPECT_EQ(c0->RequestedStart(), Ms(125) - 1);
  EXPECT_EQ(c0->StartTime(), Ms(100));
  EXPECT_EQ(c0->RequestedDuration(), Sec(3));
  EXPECT_TRUE(c0->GroupIDs().empty()) << "alone in the store, its groups dissolve";
  EXPECT_TRUE(c0->IsSelected());
  EXPECT_EQ(loaded.SelectedCount(), 1);
  auto* v = dynamic_cast<TValueCommand*>(read[2]);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Value, 0x11223344);
  EXPECT_EQ(v->Address(), 5);
  EXPECT_EQ(loaded.GetCommandList(&TValueCommand::ClassDescriptor(), 5, false)->At(0), v) << "placed by Apply";
}

TEST_F(CommandRecordsTest, AnUnknownTypeRefusesTheWholeStreamAndTouchesNothing) {
  Add(0, 0, 0);
  const int count = store->CommandCount();
  const int live = LiveCommands();
  TKELFileStream in(kFixtures / "unknown_type.bin", 0, true, false);
  TCommandFrameBatch batch;
  // Caught by hand and not with EXPECT_THROW, because the type number and the message are checked
  // as well.
  try {
    batch.Read(in, 3);
    FAIL() << "read past an unknown type";
  } catch (const EUnknownCommandType& e) {
    EXPECT_EQ(e.TypeID(), 4242);
    EXPECT_NE(std::string(e.what()).find("4242"), std::string::npos);
  }
  EXPECT_EQ(batch.Count(), 0);
  EXPECT_EQ(store->CommandCount(), count);
  EXPECT_EQ(LiveCommands(), live) << "the commands read before were dropped";

  // One frame at a time: refused before anything is made.
  in.SetPosition(0);
  // The first frame is good and stays in the store, which is why the count ends one higher
  // although the second is refused.
  EXPECT_NE(ReadCommandBinary(store.get(), in, false), nullptr);
  EXPECT_THROW(ReadCommandBinary(store.get(), in, false), EUnknownCommandType);
  EXPECT_EQ(store->CommandCount(), count + 1);
}

TEST_F(CommandRecordsTest, CorruptRecordsAreRefused) {
  const std::string good = ReadAll(kFixtures / "base_frames.bin");
  struct TCase {
    const char* name;
    std::string bytes;
  };
  std::string hugeGroups = good;
  // Only the count is changed and no IDs are added, so it promises far more groups than the data
  // can hold.
  hugeGroups.replace(0x3C, 4, std::string("\xFF\xFF\xFF\x7F", 4));  // group count of the first frame
  std::string badAddress = good;
  // 8 is the first value past the allowed range.
  badAddress[9] = 8;  // the 50 ms class has addresses 0..7
  // The case that cuts two bytes off the end damages only the last frame. The two good frames
  // before it must not reach the store either.
  const TCase cases[] = {
      {"cut in the times", good.substr(0, 40)},
      {"cut in the comment", good.substr(0, 20)},
      {"cut in the class's own field", good.substr(0, good.size() - 2)},
      {"group count past the end", hugeGroups},
      {"address out of range", badAddress},
  };
  const int count = store->CommandCount();
  for (const TCase& c : cases) {
    WriteAll(File("bad.bin"), c.bytes);
    TKELFileStream in(File("bad.bin"), 0, true, false);
    TCommandFrameBatch batch;
    EXPECT_THROW(batch.Read(in, 3), ECommandRecordError) << c.name;
    EXPECT_EQ(store->CommandCount(), count) << c.name;
  }
}

TEST_F(CommandRecordsTest, ApplyReusesCommandsByGUIDAndRestoresTheirSavedOrder) {
  TTestCommand* a = Add(0, Sec(5), Sec(1));
  TTestCommand* b = Add(0, Sec(5), Sec(1));
  TTestCommand* c = Add(0, Sec(5), Sec(1));
  // The order is recorded from the list and not assumed from creation, because equal starts are
  // not kept in the order they were added.
  const std::vector<TCustomCommand*> saved = {List(0)->At(0), List(0)->At(1), List(0)->At(2)};
  {
    // The frames are written as c, a, b, and Apply must return them in that order whatever their
    // places in the list.
    TKELFileStream out(File("snap.bin"), -1, true, false);
    for (TCustomCommand* x : {static_cast<TCustomCommand*>(c), static_cast<TCustomCommand*>(a),
                              static_cast<TCustomCommand*>(b)})
      WriteCommandBinary(x, out);
  }
  a->SetComment("changed");
  // This takes b out from among its equals, so afterwards the start times alone cannot tell where
  // it belongs.
  b->MoveToTime(Sec(9));
  TKELFileStream in(File("snap.bin"), 0, true, false);
  TCommandFrameBatch batch;
  batch.Read(in, 3);
  const std::vector<TCustomCommand*> read = batch.Apply(*store, in, true);
  EXPECT_EQ(read, (std::vector<TCustomCommand*>{c, a, b})) << "the same objects took the values";
  EXPECT_EQ(a->GetComment(), "");
  EXPECT_EQ(b->StartTime(), Sec(5));
  EXPECT_EQ(store->CommandCount(), 3);
  // The list is fetched anew for each check, since applying the batch may have rebuilt it.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(List(0)->At(i), saved[size_t(i)]) << "equal commands in saved order";
}

}  // namespace
