/*
 * Checks the control command's class answers and defaults, its repaint area, and its two stored
 * forms, section text and binary record. MakeFixtureCommand builds through the setters the same
 * command that the fixture files hold, and ExpectFixtureValues checks a loaded one. Writing is
 * compared byte for byte with a fixture and reading starts from that fixture, so a mistake made
 * alike in writer and reader does not cancel out. Further tests feed in older, damaged and
 * out-of-range data. The command class has to be registered as long as a store exists, which the
 * test class's constructor and destructor ensure.
 */
#include "control/Control_Command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/Control_Manager.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(ORVEL_FIXTURES_DIR) / "control";

class ControlCommandTest : public ::testing::Test {
 protected:
  ControlCommandTest() { RegisterCommandClasses({&TControlCommand::ClassDescriptor()}); }
  // The store is emptied by hand because members are destroyed after this body has run. Left to
  // that, its commands would outlive the registration of their class.
  ~ControlCommandTest() override {
    store.reset();
    UnregisterCommandClasses();
  }

  fs::path File(const char* name) const { return env.Root() / name; }

  // The command the fixtures hold, made through the ordinary setters.
  TControlCommand* MakeFixtureCommand() {
    auto* c = NewCommand<TControlCommand>(store.get());
    // A fixed GUID, because the written record is compared byte for byte with the fixture.
    c->SetCommandGUID(21);
    c->SetAddress(0);
    c->SetStartTime(Sec(5));
    c->SetComment("Act 1\r\nScene 2\r\nCue: lights");
    c->SetAction(caGotoIDAndPause);
    c->SetID("12");
    c->SetGotoID("7");
    c->SetOnJumpHereExecuteCommand(".START");
    c->SetOnContinue_SyncToVideoEnd(false);
    c->SetOnGotoFrom_SyncToVideoEnd(true);
    c->SetFreezeScreenEnabledMode(fsOn);
    c->SetFreezeScreenTimeOutMS(3000);
    c->SetFreezeScreenFadeDurationMS(500);
    c->SetFreezeScreenMode(1);
    c->GetCommandList();
    return c;
  }

  // Takes the base type so that a loader's result can be passed in directly. A failed load arrives
  // as null, the cast keeps it null, and the ASSERT stops before the first access.
  static void ExpectFixtureValues(const TCustomCommand* command) {
    auto* c = dynamic_cast<const TControlCommand*>(command);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CommandGUID(), 21);
    EXPECT_EQ(c->StartTime(), Sec(5));
    EXPECT_EQ(c->Duration(), 0);
    EXPECT_EQ(c->GetComment(), "Act 1\r\nScene 2\r\nCue: lights");
    EXPECT_EQ(c->GetAction(), caGotoIDAndPause);
    EXPECT_EQ(c->GetID(), "12");
    EXPECT_EQ(c->GetGotoID(), "7");
    EXPECT_EQ(c->GetOnJumpHereExecuteCommand(), ".START");
    EXPECT_FALSE(c->GetOnContinue_SyncToVideoEnd());
    EXPECT_TRUE(c->GetOnGotoFrom_SyncToVideoEnd());
    EXPECT_EQ(c->GetFreezeScreenEnabledMode(), fsOn);
    EXPECT_EQ(c->GetFreezeScreenTimeOutMS(), 3000);
    EXPECT_EQ(c->GetFreezeScreenFadeDurationMS(), 500);
    EXPECT_EQ(c->GetFreezeScreenMode(), 1);
  }

  // Opens a section file as the project reader does: the header's version first.
  static void OpenProjectFile(TSectionItemDatei& file, const fs::path& name) {
    file.SetFileName(name);
    ASSERT_TRUE(file.OpenForReading());
    // The version has to be set before a command is loaded, because the meaning of a stored action
    // depends on it. A file without the key counts as version 0.
    file.Version = std::stold(file.ReadString("MOX Meridon 2 Multitrack Project", "Version", "0"));
  }

  TTempEnvironment env;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Declared after host and access, whose addresses it is given.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

TEST_F(ControlCommandTest, ClassAnswersAndACuePointKeepsNoDuration) {
  const TControlCommand::TClass& d = TControlCommand::ClassDescriptor();
  EXPECT_EQ(d.GetCommandTypeID(), 9);
  EXPECT_EQ(d.GetMinAddress(), 0);
  EXPECT_EQ(d.GetMaxAddress(), 0);
  EXPECT_TRUE(d.HasNoDuration());
  // Descriptors are compared by address, so these checks ask for the very same object, not for an
  // equal one.
  EXPECT_EQ(d.GetListClass(), &d);
  EXPECT_EQ(d.GetCommandName(), "Control-command");
  EXPECT_EQ(d.GetTrackTypeName(), "Control-track");
  EXPECT_EQ(d.GetSpurControlClass(), &ControlSpurControlClass());
  EXPECT_EQ(ControlSpurControlClass().ClassName(), "TControlSpurControl");
  EXPECT_EQ(FindCommandClassByTypeID(9, nullptr), &d);
  EXPECT_EQ(ControlActionName(caGotoIDAndStart), "Goto ID and START");
  // The count is one past the last action, so this asks for the first index without a name and
  // expects an empty text.
  EXPECT_EQ(ControlActionName(ControlActionCount), "") << "no name past the table";

  auto* c = NewCommand<TControlCommand>(store.get());
  EXPECT_EQ(c->GetAction(), caNoAction);
  EXPECT_EQ(c->GetFreezeScreenEnabledMode(), fsAuto);
  EXPECT_EQ(c->GetFreezeScreenTimeOutMS(), -1);
  EXPECT_EQ(c->GetFreezeScreenFadeDurationMS(), -1);
  EXPECT_TRUE(c->GetOnContinue_SyncToVideoEnd());
  EXPECT_FALSE(c->GetOnGotoFrom_SyncToVideoEnd());
  c->SetStartTime(Sec(2));
  // Three seconds are asked for and zero is kept, in the requested duration as well, so the value
  // is not merely hidden.
  c->SetDuration(Sec(3));
  EXPECT_EQ(c->Duration(), 0);
  EXPECT_EQ(c->RequestedDuration(), 0);
}

TEST_F(ControlCommandTest, ARepaintReachesFromThePreviousCueToTheNextOne) {
  std::vector<std::pair<int64_t, int64_t>> areas;
  store->OnCommandAreaChanged = [&](const TTrackClassDescriptor* track, int32_t address,
                                    const TCommandClassDescriptor*, int64_t start, int64_t end) {
    EXPECT_EQ(track, &ControlSpurControlClass());
    EXPECT_EQ(address, 0);
    areas.emplace_back(start, end);
  };
  std::vector<TControlCommand*> cues;
  for (const int64_t start : {Sec(1), Sec(2), Sec(3)}) {
    auto* c = NewCommand<TControlCommand>(store.get());
    c->SetAddress(0);
    c->SetStartTime(start);
    c->GetCommandList();
    cues.push_back(c);
  }
  // Drops whatever was reported while the cues were being added, leaving just the three calls
  // below to be compared.
  areas.clear();
  for (TControlCommand* c : cues) c->InvalidateArea();
  // The first cue has none before it, so its area begins at its own start, 1 s. The second reaches
  // from its predecessor at 1 s to its successor at 3 s. The last has no successor and runs from 2
  // s to the end of show time.
  EXPECT_EQ(areas, (std::vector<std::pair<int64_t, int64_t>>{
                       {Sec(1), Sec(2)}, {Sec(1), Sec(3)}, {Sec(2), MaxShowTime}}));
}

TEST_F(ControlCommandTest, SectionRecordMatchesTheFixtureBothWays) {
  TControlCommand* c = MakeFixtureCommand();
  TSectionItemDatei out;
  out.SetFileName(File("out.txt"));
  ASSERT_TRUE(out.OpenForWriting());
  c->SaveToSection(out, "Command_0");
  // The file is closed before it is read back, so that the comparison sees the complete text.
  ASSERT_TRUE(out.Close());
  const std::string written = ReadAll(File("out.txt"));
  EXPECT_EQ(written, ReadAll(kFixtures / "control_command.txt"));
  EXPECT_EQ(written.find("Comment="), std::string::npos) << "the comment goes into line keys only";
  EXPECT_EQ(c->GetComment(), "Act 1\r\nScene 2\r\nCue: lights") << "the comment is back after saving";

  // A second store keeps the loaded command apart from the one just written, which has the same
  // GUID 21.
  TCommandListmanager loaded(&host, &access);
  TSectionItemDatei in;
  in.SetFileName(kFixtures / "control_command.txt");
  ASSERT_TRUE(in.OpenForReading());
  ExpectFixtureValues(LoadCommandFromSection(&loaded, in, "Command_0"));
}

// Command_0 is expected as go-to-zero-and-stop from the 307 file and as plain stop from the 308
// file. Command_1 is a pause in both and shows that other actions are left alone.
TEST_F(ControlCommandTest, FilesUpTo307StoredGotoZeroAndStopAsStop) {
  struct TCase {
    const char* file;
    uint8_t first;
  } cases[] = {
      {"project_v307.txt", caGotoZeroAndStop},
      {"project_v308.txt", caStop},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.file);
    TCommandListmanager loaded(&host, &access);
    TSectionItemDatei in;
    OpenProjectFile(in, kFixtures / t.file);
    auto* first = dynamic_cast<TControlCommand*>(LoadCommandFromSection(&loaded, in, "Command_0"));
    auto* second = dynamic_cast<TControlCommand*>(LoadCommandFromSection(&loaded, in, "Command_1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetAction(), t.first);
    EXPECT_EQ(second->GetAction(), caPause) << "only the old STOP value moves";
    EXPECT_EQ(first->GetComment(), "End of show");
    EXPECT_EQ(second->GetComment(), "");
    // Keys the old files lack keep their defaults.
    EXPECT_EQ(first->GetFreezeScreenEnabledMode(), fsAuto);
    EXPECT_EQ(first->GetFreezeScreenFadeDurationMS(), -1);
    EXPECT_TRUE(first->GetOnContinue_SyncToVideoEnd());
  }
}

TEST_F(ControlCommandTest, SectionLoadingRepairsValuesAndKeepsLineBreaksInsideValues) {
  // The first section goes over the upper limits, the second below zero, and both must give the
  // same repaired values. The third asks for address 1, above the class's highest address 0, so no
  // command is made from it.
  WriteAll(File("rules.txt"),
           "[Repair]\r\nType=9\r\nAddress=0\r\nAction=12\r\nFreezeScreenEnabledMode=7\r\nFreezeScreenMode=5\r\n"
           "Comment=read by the base\r\nCommentLineCount=0\r\n"
           "[Negative]\r\nType=9\r\nAddress=0\r\nAction=-1\r\nFreezeScreenEnabledMode=-2\r\nFreezeScreenMode=-1\r\n"
           "[SecondTrack]\r\nType=9\r\nAddress=1\r\n");
  TSectionItemDatei in;
  in.SetFileName(File("rules.txt"));
  ASSERT_TRUE(in.OpenForReading());
  for (const char* section : {"Repair", "Negative"}) {
    SCOPED_TRACE(section);
    auto* c = dynamic_cast<TControlCommand*>(LoadCommandFromSection(store.get(), in, section));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetAction(), caNoAction);
    EXPECT_EQ(c->GetFreezeScreenEnabledMode(), fsGlobal);
    EXPECT_EQ(c->GetFreezeScreenMode(), 0);
    EXPECT_EQ(c->GetComment(), "") << "the line keys replace the base's comment";
  }
  EXPECT_EQ(LoadCommandFromSection(store.get(), in, "SecondTrack"), nullptr) << "one control track only";

  // Texts with line breaks: each comment line becomes a key of its own, and a break in
  // any other text stays inside its value.
  auto* c = NewCommand<TControlCommand>(store.get());
  c->SetAddress(0);
  // Holds the three kinds of line break: LF, CR and CRLF. Each ends a line, and the break at the
  // very end adds no fourth one, so the count is 3. Read back, the lines are joined by CRLF
  // without a final break.
  c->SetComment("one\ntwo\rthree\r\n");
  // The text looks like a new section with a key of its own. Were its breaks written raw, the
  // reader would find a section "Injected", which the check after reopening rules out.
  c->SetGotoID(".START\r\n[Injected]\r\nType=9");
  c->SetID("a\nb");
  TSectionItemDatei out;
  out.SetFileName(File("breaks.txt"));
  ASSERT_TRUE(out.OpenForWriting());
  c->SaveToSection(out, "Command_0");
  ASSERT_TRUE(out.Close());
  const std::string text = ReadAll(File("breaks.txt"));
  EXPECT_NE(text.find("CommentLineCount=3\r\nCommentLine0=one\r\nCommentLine1=two\r\nCommentLine2=three\r\n"),
            std::string::npos);
  TSectionItemDatei back;
  back.SetFileName(File("breaks.txt"));
  ASSERT_TRUE(back.OpenForReading());
  EXPECT_FALSE(back.SelectSection("Injected"));
  auto* read = dynamic_cast<TControlCommand*>(LoadCommandFromSection(store.get(), back, "Command_0"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetComment(), "one\r\ntwo\r\nthree");
  EXPECT_EQ(read->GetGotoID(), c->GetGotoID());
  // A lone LF inside a value comes back as CRLF. The goto ID above already used CRLF and so
  // returns unchanged.
  EXPECT_EQ(read->GetID(), "a\r\nb");
}

TEST_F(ControlCommandTest, BinaryFrameMatchesTheFixtureBothWays) {
  TControlCommand* c = MakeFixtureCommand();
  {
    // The braces end the stream's life, and with it the writing, before the file is read for the
    // comparison.
    TKELFileStream out(File("out.bin"), -1, true, false);
    WriteCommandBinary(c, out);
  }
  EXPECT_EQ(ReadAll(File("out.bin")), ReadAll(kFixtures / "control_command.bin"));

  TCommandListmanager loaded(&host, &access);
  TKELFileStream in(kFixtures / "control_command.bin", 0, true, false);
  ExpectFixtureValues(ReadCommandBinary(&loaded, in, false));
  // The reader must stop exactly at the end of the file; bytes left over would mean that it
  // skipped a field.
  EXPECT_EQ(in.GetPosition(), in.GetSize());
}

TEST_F(ControlCommandTest, BinaryRecordsCutShortOrOutOfRange) {
  const std::string good = ReadAll(kFixtures / "control_command.bin");
  // The sum is 43 bytes: the action (4), three texts of 2, 1 and 6 characters with 4 more bytes
  // each (6, 5, 10), two flags (2) and four numbers of 4 bytes (16). Changing a text in the
  // fixture changes this sum.
  const size_t controlPart = good.size() - (4 + 6 + 5 + 10 + 2 + 16);  // where the class's own fields start
  // Runs from a record with none of the class's own fields up to one that lacks a single byte.
  // Each of these lengths must throw and not give a half-filled command.
  for (size_t cut = controlPart; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    WriteAll(File("cut.bin"), good.substr(0, cut));
    TKELFileStream in(File("cut.bin"), 0, true, false);
    TCommandFrameBatch batch;
    EXPECT_THROW(batch.Read(in, 1), ECommandRecordError);
  }

  // Four bytes replace four bytes each time, so the record keeps its length and the offsets
  // counted from its end stay right. The explicit length 4 is needed because the literals contain
  // zero bytes, at which a plain conversion would stop.
  std::string wild = good;
  wild.replace(controlPart, 4, std::string("\x0C\x00\x00\x00", 4));      // action 12
  wild.replace(good.size() - 16, 4, std::string("\x09\x00\x00\x00", 4));  // enable mode 9
  wild.replace(good.size() - 4, 4, std::string("\xFF\xFF\xFF\xFF", 4));   // freeze mode -1
  WriteAll(File("wild.bin"), wild);
  TKELFileStream in(File("wild.bin"), 0, true, false);
  // Unlike a record cut short, one with values out of range still loads, and the values are
  // repaired to the same results as in section loading.
  auto* read = dynamic_cast<TControlCommand*>(ReadCommandBinary(store.get(), in, false));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetAction(), caNoAction);
  EXPECT_EQ(read->GetFreezeScreenEnabledMode(), fsGlobal);
  EXPECT_EQ(read->GetFreezeScreenMode(), 0);
}

}  // namespace
