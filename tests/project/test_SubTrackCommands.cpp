/*
 * Checks sub-track commands through two small command classes made for the purpose, one with two
 * values and one with six. Their descriptors point at file-level row variables, which registration
 * fills and GetSubTrackIndex reads back. The fixture registers both descriptors, then builds
 * commands in a store, where values, durations and stretching are checked. The two round trips
 * write a command as a text section or a binary record and load it into a second store that shares
 * the host and access manager. Both then damage the written data to see how loading reacts.
 */
#include "project/SubTrackCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "CommandTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/CommandRecords.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

using namespace cmdtest;
namespace fs = std::filesystem;

namespace {

// The descriptors keep pointers to these two variables, so a row number outlives the test that
// assigned it. A test that checks the numbering has to set them back to -1 first.
int32_t gRowOfLevels = -1;
int32_t gRowOfColours = -1;

// One descriptor type serves both command classes: type ID and row variable come in through the
// constructor. The row pointer is not owned and must outlive the descriptor, which the file-level
// variables do.
class TRowClass : public TCustomSubTrackFadeValuesCommand::TClass {
 public:
  TRowClass(std::string name, TFactory factory, int32_t typeID, int32_t* row)
      : TCustomSubTrackFadeValuesCommand::TClass(std::move(name), &TCustomSubTrackFadeValuesCommand::ClassDescriptor(),
                                                 factory),
        typeID_(typeID), row_(row) {}
  int32_t GetCommandTypeID() const override { return typeID_; }
  int32_t GetMaxAddress() const override { return 63; }
  int32_t* GetSubTrackIndexVar() const override { return row_; }

 private:
  int32_t typeID_;
  int32_t* row_;
};

// Two values in 0..1 (defaults 0.25 and 0.75).
class TLevelsCommand : public TCustomSubTrackFadeValuesCommand {
 public:
  // InitValues is called here because a virtual call made while the base class is still being
  // constructed would not reach this class's GetValueCount and GetDefaultValue.
  explicit TLevelsCommand(TCommandListmanager* store) : TCustomSubTrackFadeValuesCommand(store) { InitValues(); }
  static const TRowClass& ClassDescriptor() {
    // Built on the first call and then kept, so the address stays the same. The tests compare
    // descriptors by address and rely on that.
    static const TRowClass d("TLevelsCommand", &CreateCommandOf<TLevelsCommand>, 970, &gRowOfLevels);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  int32_t GetValueCount() const override { return 2; }
  float GetDefaultValue(int32_t index) const override { return index == 0 ? 0.25f : 0.75f; }
};

// Six values (more than the command holds inline), 0..255.
class TColoursCommand : public TCustomSubTrackFadeValuesCommand {
 public:
  explicit TColoursCommand(TCommandListmanager* store) : TCustomSubTrackFadeValuesCommand(store) { InitValues(); }
  static const TRowClass& ClassDescriptor() {
    static const TRowClass d("TColoursCommand", &CreateCommandOf<TColoursCommand>, 971, &gRowOfColours);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  int32_t GetValueCount() const override { return 6; }
  float GetMaxValue(int32_t) const override { return 255.0f; }
  // The default equals the slot index, so a value read from the wrong slot shows up at once.
  float GetDefaultValue(int32_t index) const override { return float(index); }
};

class SubTrackCommandsTest : public ::testing::Test {
 protected:
  SubTrackCommandsTest() {
    RegisterCommandClasses({&TLevelsCommand::ClassDescriptor(), &TColoursCommand::ClassDescriptor()});
  }
  ~SubTrackCommandsTest() override {
    // Members are destroyed only after this body has run. Without the reset, the store would still
    // be alive when the command classes are unregistered.
    store.reset();
    UnregisterCommandClasses();
  }
  // Commands made here share address 2, so several of one class follow each other in time. The
  // stretch test depends on this.
  template <class T>
  T* Add(int64_t start, int64_t duration) {
    T* c = NewCommand<T>(store.get());
    c->SetAddress(2);
    c->SetStartTime(start);
    c->SetDuration(duration);
    c->GetCommandList();
    return c;
  }
  fs::path File(const char* name) const { return env.Root() / name; }

  TTempEnvironment env;
  TSyncThreadAccessManager access;
  TFakeHost host;
  // Declared last and therefore destroyed before the host and access manager whose pointers it was
  // given.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

TEST(SubTrackClasses, RowsAreNumberedByTablePositionAndNilRowsCount) {
  gRowOfLevels = gRowOfColours = -1;
  std::vector<const TCustomSubTrackCommand::TClass*> list;
  // The nil entry uses up row 1 but is not put in the list, giving rows 0 and 2 with a list of
  // two. A position in the list is therefore not a row number.
  RegisterSubTrackClasses({&TLevelsCommand::ClassDescriptor(), nullptr, &TColoursCommand::ClassDescriptor()}, list);
  EXPECT_EQ(TLevelsCommand::ClassDescriptor().GetSubTrackIndex(), 0);
  EXPECT_EQ(TColoursCommand::ClassDescriptor().GetSubTrackIndex(), 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], &TColoursCommand::ClassDescriptor());
  // A class without its own row variable lands in row 0.
  EXPECT_EQ(TCustomSubTrackFadeValuesCommand::ClassDescriptor().GetSubTrackIndex(), 0);
  EXPECT_EQ(TLevelsCommand::ClassDescriptor().GetListClass(), &TLevelsCommand::ClassDescriptor());
  EXPECT_EQ(TLevelsCommand::ClassDescriptor().GetMoveGroupClass(),
            &TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor());
}

TEST_F(SubTrackCommandsTest, ValuesAreDefaultedClampedAndSafeOutOfRange) {
  TColoursCommand* c = Add<TColoursCommand>(0, 0);
  ASSERT_EQ(c->ValueSlotCount(), 6);
  EXPECT_TRUE(c->HasDefaultValues());
  EXPECT_EQ(c->GetValue(5), 5.0f);
  c->SetValue(5, 300.0f);
  EXPECT_EQ(c->GetValue(5), 255.0f);
  c->SetValue(4, -1.0f);
  EXPECT_EQ(c->GetValue(4), 0.0f);
  EXPECT_FALSE(c->HasDefaultValues());
  // Slots run from 0 to 5, so 6 and -1 are the nearest indexes outside. Writing to them must do
  // nothing, and reading them gives 0.
  c->SetValue(6, 1.0f);
  c->SetValue(-1, 1.0f);
  EXPECT_EQ(c->GetValue(6), 0.0f);
  EXPECT_EQ(c->GetValue(-1), 0.0f);
}

TEST_F(SubTrackCommandsTest, StretchToNextRunsUpToTheNextStart) {
  // The stretched duration is the gap between the two starts: 4 s - 1 s = 3 s, replacing the 0.5 s
  // set here.
  TLevelsCommand* first = Add<TLevelsCommand>(Sec(1), Sec(0.5));
  Add<TLevelsCommand>(Sec(4), Sec(1));
  EXPECT_EQ(first->Duration(), Sec(0.5));
  first->SetStretchToNext(true);
  EXPECT_EQ(first->Duration(), Sec(3));
  EXPECT_EQ(first->RequestedDuration(), Sec(3));
  EXPECT_EQ(first->GetEndTime(), Sec(4)) << "the end follows the stretched duration";
  TLevelsCommand* last = Add<TLevelsCommand>(Sec(9), Sec(1));
  last->SetStretchToNext(true);
  EXPECT_EQ(last->Duration(), Sec(1)) << "without a next command the duration stays";
}

TEST_F(SubTrackCommandsTest, SectionRecordRoundTripsAndDefaultsMissingValues) {
  TColoursCommand* c = Add<TColoursCommand>(Sec(2), Sec(1));
  // Gives 10.5, 21, 31.5 and so on up to 63. Multiples of 0.5 are exact in a float, so the values
  // can be compared for equality after the trip through text.
  for (int32_t i = 0; i < 6; ++i) c->SetValue(i, 10.5f * float(i + 1));
  c->SetInterpolation(1);
  c->SetStretchToNext(true);
  {
    TSectionItemDatei out;
    out.SetFileName(File("cmd.txt"));
    ASSERT_TRUE(out.OpenForWriting());
    c->SaveToSection(out, "Command_0");
    ASSERT_TRUE(out.Close());
  }
  const std::string text = ReadAll(File("cmd.txt"));
  // The curve entry includes its line end to prove that an empty name is still written as a key
  // with nothing after it.
  for (const char* line : {"StretchToNext=1", "Curve=\r\n", "Interpolation=1", "Value_0=10.5", "Value_5=63"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  TCommandListmanager loaded(&host, &access);
  TSectionItemDatei in;
  in.SetFileName(File("cmd.txt"));
  ASSERT_TRUE(in.OpenForReading());
  // The cast gives null both when nothing was loaded and when the loaded command is of another
  // class, so one check covers both.
  auto* back = dynamic_cast<TColoursCommand*>(LoadCommandFromSection(&loaded, in, "Command_0"));
  ASSERT_NE(back, nullptr);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(back->GetValue(i), c->GetValue(i));
  EXPECT_EQ(back->Interpolation(), 1);
  EXPECT_TRUE(back->StretchToNext());
  EXPECT_TRUE(back->CurveFileName().empty());

  // A missing value takes its default, one past the limit is clamped.
  std::string edited = text;
  const size_t at = edited.find("Value_1=");
  // The added 2 takes the carriage return and line feed along, so the whole line disappears and no
  // blank line is left in the section.
  edited.erase(at, edited.find("\r\n", at) + 2 - at);
  edited.replace(edited.find("Value_5=63"), 10, "Value_5=999");
  {
    std::FILE* f = std::fopen(File("edited.txt").c_str(), "wb");
    std::fwrite(edited.data(), 1, edited.size(), f);
    std::fclose(f);
  }
  TSectionItemDatei in2;
  in2.SetFileName(File("edited.txt"));
  ASSERT_TRUE(in2.OpenForReading());
  auto* partial = dynamic_cast<TColoursCommand*>(LoadCommandFromSection(&loaded, in2, "Command_0"));
  ASSERT_NE(partial, nullptr);
  // The saved value was 21, so reading 1 shows that the default of slot 1 was used. In slot 5, 999
  // comes down to the maximum of 255.
  EXPECT_EQ(partial->GetValue(1), 1.0f);
  EXPECT_EQ(partial->GetValue(5), 255.0f);
}

TEST_F(SubTrackCommandsTest, BinaryRecordRoundTripsWithExtendedValues) {
  TLevelsCommand* c = Add<TLevelsCommand>(Sec(2), Sec(1));
  c->SetValue(0, 0.5f);
  c->SetValue(1, 1.0f);
  c->SetInterpolation(7);
  c->SetStretchToNext(true);
  {
    // The block destroys the writing stream before the file is read back.
    TKELFileStream out(File("cmd.bin"), -1, true, false);
    WriteCommandBinary(c, out);
  }
  // The record ends in the two values as 80-bit extended floats.
  const std::string bytes = ReadAll(File("cmd.bin"));
  // Two values of 10 bytes take up the last 20 bytes, slot 0 first.
  ASSERT_GE(bytes.size(), 20u);
  uint8_t half[10], one[10];
  LongDoubleToExtended(0.5L, half);
  LongDoubleToExtended(1.0L, one);
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 20, half, 10), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 10, one, 10), 0);
  // Before them: StretchToNext byte, an empty curve name (length 0), Interpolation.
  const char tail[] = {1, 0, 0, 0, 0, 7, 0, 0, 0};
  // One byte for the flag, four for the name length and four for the interpolation, low byte
  // first, make 9 bytes, which start 20 + 9 = 29 bytes before the end. The length is given to
  // std::string because the array contains zeros, at which a plain C string would stop.
  EXPECT_EQ(bytes.substr(bytes.size() - 29, 9), std::string(tail, 9));

  TCommandListmanager loaded(&host, &access);
  {
    TKELFileStream in(File("cmd.bin"), 0, true, false);
    auto* back = dynamic_cast<TLevelsCommand*>(ReadCommandBinary(&loaded, in, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetValue(0), 0.5f);
    EXPECT_EQ(back->GetValue(1), 1.0f);
    EXPECT_EQ(back->Interpolation(), 7);
    EXPECT_TRUE(back->StretchToNext());
  }
  // A record cut inside the values cannot be read.
  fs::resize_file(File("cmd.bin"), bytes.size() - 5);
  TKELFileStream cut(File("cmd.bin"), 0, true, false);
  // With 5 bytes gone, the last 10-byte value is only half there. Reading must throw and not
  // return a command with a made-up value.
  EXPECT_THROW(ReadCommandBinary(&loaded, cut, false), ECommandRecordError);
}

}  // namespace
