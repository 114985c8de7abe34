/*
 * Checks the set-parameters command: its defaults and hint text, its text section and binary
 * record, copying, a change of address, and fitting an object's aspect ratio to a render target.
 * Commands are built in the fixture's store through Make, and MakeFixtureCommand adds a status
 * with many fields set, which the saving and copying tests share. Save and Load take a command
 * through a file under the temporary root, while the binary test writes and reads its records with
 * file streams. The command classes stay registered from the fixture's constructor to its
 * destructor.
 */
#include "presentation/LumaGRID_SetParametersCommand.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <filesystem>
#include <string>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kParameterFixtures = fs::path(ORVEL_FIXTURES_DIR) / "presentation";

class SetParametersCommandTest : public ::testing::Test {
 protected:
  SetParametersCommandTest() { RegisterCommandClasses(LumaGRIDCommandClasses()); }
  ~SetParametersCommandTest() override {
    // The store goes first, while the command classes are still registered. Left to the member
    // destructors it would be destroyed only after this body, with the classes already
    // unregistered.
    store.reset();
    UnregisterCommandClasses();
  }
  fs::path File(const char* name) const { return env.Root() / name; }

  // Creates a command in the fixture's store and gives it address, start and duration in seconds.
  // The effective times are committed last, so they follow from the values set above. The tests
  // use the returned pointer without ever deleting it.
  template <class T>
  T* Make(int32_t address, double start, double duration) {
    auto* c = NewCommand<T>(store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(start));
    c->SetDuration(Sec(duration));
    c->GetCommandList();
    c->CommitEffectiveTimes();
    return c;
  }

  // The values here belong together with set_parameters_command.txt, which the section test
  // compares byte for byte, and with the list sizes behind the offset in the binary test. Changing
  // a field or adding a list entry means changing those too.
  TLumaGRIDObjectSetParametersCommand* MakeFixtureCommand() {
    auto* c = Make<TLumaGRIDObjectSetParametersCommand>(6, 4, 0);
    c->SetCommandGUID(77);
    TKEL_SetParametersStatus& st = c->Status();
    st.DrawOrder = 3;
    st.DrawMethod = 1;
    st.ConnectedToObject = 2;
    st.ConnectedToScene = -1;
    st.RotationOrder = 5;
    st.BlendModeEnabled = 0;
    st.ZBufferClearBefore = 1;
    st.ZBufferClearValue = 0.25f;
    st.BlendSourceFunc = 4;
    st.DepthFunc = 4;
    st.AutoAlphaTestEnabled = 0;
    st.TexFilterMIN[1] = 2;
    st.MaxAnisotropy[2] = 8;
    st.TexAlphaArg2[2] = 9;
    st.UsedMaskCoords = {1, 0, -999999};
    st.UsedModifiers.Count = 2;
    st.UsedModifiers.Items[0] = {1, 0};
    st.UsedModifiers.Items[1] = {-3, 0};
    st.Lights.Count = 1;
    st.Lights.Items[0] = {0, 0};
    st.Lights.InvertNormalVectors = 1;
    st.UsedFogDevice = LumaGRIDNotConnected;
    st.Rendertarget_RelativeDevice = 4;
    st.Rendertarget_TextureLevel = 1;
    return c;
  }

  // An ASSERT that fails here leaves only this helper, not the calling test, which then goes on
  // and fails at reading the file.
  void Save(TCustomCommand* c, const fs::path& file) {
    TSectionItemDatei out;
    out.SetFileName(file);
    ASSERT_TRUE(out.OpenForWriting());
    c->SaveToSection(out, "Command_0");
    ASSERT_TRUE(out.Close());
  }
  // Reads one section as a new command into the given store, or into the fixture's own when none
  // is given. The result is null if the section yields a command of another class. It uses EXPECT
  // because ASSERT needs a function that returns void.
  TLumaGRIDObjectSetParametersCommand* Load(const fs::path& file, const char* section,
                                            TCommandListmanager* into = nullptr) {
    TSectionItemDatei in;
    in.SetFileName(file);
    EXPECT_TRUE(in.OpenForReading());
    return dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(LoadCommandFromSection(into ? into : store.get(), in, section));
  }

  TTempEnvironment env;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Declared last because it takes the addresses of host and access: members are built in this
  // order and destroyed in reverse, so both outlive the store.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

TEST_F(SetParametersCommandTest, ANewCommandIsTheDefaultStatusAndItsHintShowsTheStageHeadings) {
  auto* c = Make<TLumaGRIDObjectSetParametersCommand>(2, 1, 5);
  EXPECT_EQ(c->GetCommandTypeID(), 27);
  // Make asked for 5 seconds, yet the command reports 0: this class takes no duration.
  EXPECT_EQ(c->Duration(), 0);
  EXPECT_TRUE(c->HasDefaultValues());
  // The fields in their order.
  EXPECT_LT(offsetof(TKEL_SetParametersStatus, ZBufferClearBefore), offsetof(TKEL_SetParametersStatus, ZBufferClearValue));
  // Only the relative order of these fields is checked, not their exact offsets, so new fields may
  // be put between them but the listed ones must not change places.
  EXPECT_LT(offsetof(TKEL_SetParametersStatus, ConnectedObjectAddress), offsetof(TKEL_SetParametersStatus, RotationOrder));
  EXPECT_LT(offsetof(TKEL_SetParametersStatus, RotationOrder), offsetof(TKEL_SetParametersStatus, TexCoordOp));
  EXPECT_LT(offsetof(TKEL_SetParametersStatus, MaskCoordsDeviceAddress), offsetof(TKEL_SetParametersStatus, UsedModifiers));
  EXPECT_LT(offsetof(TKEL_SetParametersStatus, Lights), offsetof(TKEL_SetParametersStatus, Rendertarget_TextureLevel));
  // The qualified name calls the base class's version without virtual dispatch, which gives the
  // part of the hint that the stage headings are appended to.
  const std::string base = c->TLumaGRIDCustomSetParametersCommand::GetHintText(1, 2);
  // The fog line shows for the default offset 0 as well, as the hint rule has it.
  EXPECT_EQ(c->GetHintText(1, 2),
            base + "\r\nImage (stage 0) status:\r\nMask 1 status:\r\nMask 2 status:\r\nFog: Self");
  EXPECT_EQ(c->GetHintText(0, 2), "");
  c->Status().DrawOrder = 1;
  EXPECT_FALSE(c->HasDefaultValues());
}

TEST_F(SetParametersCommandTest, SectionFormMatchesTheFixtureBothWays) {
  Save(MakeFixtureCommand(), File("out.txt"));
  const std::string written = ReadAll(File("out.txt"));
  EXPECT_EQ(written, ReadAll(kParameterFixtures / "set_parameters_command.txt"));
  // A second store keeps the command read from the file apart from the one built by
  // MakeFixtureCommand. Saving it again must give the same bytes, so a field lost in reading shows
  // up even if writing is right.
  TCommandListmanager loaded(&host, &access);
  TLumaGRIDObjectSetParametersCommand* read = Load(kParameterFixtures / "set_parameters_command.txt", "Command_0", &loaded);
  ASSERT_NE(read, nullptr);
  Save(read, File("again.txt"));
  EXPECT_EQ(ReadAll(File("again.txt")), written);
}

// Stage 0 colour goes in as arguments 0 and 8 with operation 1 and comes out as 8 and 0 with
// operation 2. Stage 1 alpha goes in as 4 and 10 with operation 2 and comes out as 10 and 4 with
// operation 1, so the operation changes along with the arguments. Stage 2 gets the same input as
// stage 0 and keeps it.
TEST_F(SetParametersCommandTest, LoadingSwapsATextureSecondArgumentAndCutsTheLists) {
  std::string text = "[S]\r\nType=27\r\nAddress=3\r\nTexColorArg1_0=0\r\nTexColorArg2_0=8\r\nTexColorOp_0=1\r\n"
                     "TexAlphaArg1_1=4\r\nTexAlphaArg2_1=10\r\nTexAlphaOp_1=2\r\n"
                     "TexColorArg1_2=0\r\nTexColorArg2_2=8\r\nTexColorOp_2=1\r\nUsedModifiersCount=12\r\n";
  // Twelve entries with the values 1 to 12: the list keeps ten, so the last one kept, index 9,
  // holds 10.
  for (int i = 0; i < 12; ++i) text += "UsedModifier_" + std::to_string(i) + "=" + std::to_string(i + 1) + "\r\n";
  text += "UsedLightsCount=9\r\n";
  WriteAll(File("old.txt"), text);
  TLumaGRIDObjectSetParametersCommand* c = Load(File("old.txt"), "S");
  ASSERT_NE(c, nullptr);
  const TKEL_SetParametersStatus& st = c->Status();
  EXPECT_EQ(st.TexColorArg1[0], 8);
  EXPECT_EQ(st.TexColorArg2[0], 0);
  EXPECT_EQ(st.TexColorOp[0], 2);
  EXPECT_EQ(st.TexAlphaArg1[1], 10);
  EXPECT_EQ(st.TexAlphaArg2[1], 4);
  EXPECT_EQ(st.TexAlphaOp[1], 1);
  EXPECT_EQ(st.TexColorArg2[2], 8) << "stage 2 is never changed";
  EXPECT_EQ(st.TexColorOp[2], 1);
  EXPECT_EQ(st.UsedModifiers.Count, 10);
  EXPECT_EQ(st.UsedModifiers.Items[9].RelativeAddress, 10);
  EXPECT_EQ(st.Lights.Count, 8);
}

TEST_F(SetParametersCommandTest, BinaryRecordKeepsEverythingButTheAutomaticAlphaTest) {
  TLumaGRIDObjectSetParametersCommand* c = MakeFixtureCommand();
  {
    // The inner block destroys the writing stream before the file is opened again for reading.
    TKELFileStream out(File("rec.bin"), -1, true, false);
    WriteCommandBinary(c, out);
  }
  TCommandListmanager other(&host, &access);
  TKELFileStream in(File("rec.bin"), 0, true, false);
  auto* copy = dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(ReadCommandBinary(&other, in, false));
  ASSERT_NE(copy, nullptr);
  TKEL_SetParametersStatus expected = c->Status();
  expected.AutoAlphaTestEnabled = 1;  // not in the record: the new command's own value
  EXPECT_TRUE(SameSetParametersStatus(copy->Status(), expected));

  // A peer's record with more entries than the lists hold keeps the first ones; one that
  // claims more entries than it carries stops.
  const std::string bytes = ReadAll(File("rec.bin"));
  // Counts back from the end of the record to the modifier count: 12 + 4 + 4 + 2 + 8 + 4 = 34
  // bytes. The first 12 are the count and the fixture's two modifiers at 4 bytes each, so this sum
  // depends on the list sizes in MakeFixtureCommand.
  const size_t countAt = bytes.size() - (4 * 3 + 4 * 1 + 4 + 2 + 4 * 2 + 4);
  // The explicit length 4 is needed because the literal contains zero bytes, at which the plain
  // constructor would stop. The bytes are the count 12, low byte first.
  std::string many = bytes.substr(0, countAt) + std::string("\x0C\x00\x00\x00", 4);
  for (int i = 0; i < 12; ++i) many += std::string("\x01\x00\x00\x00", 4);
  // Skips the old count (4 bytes) and the two old modifiers (8 bytes) and appends the remaining 22
  // bytes. The light count of 1 below shows that the reader also consumes the two surplus
  // modifiers; otherwise it would take them for the fields that follow.
  many += bytes.substr(countAt + 4 + 8);
  WriteAll(File("many.bin"), many);
  TKELFileStream manyIn(File("many.bin"), 0, true, false);
  auto* capped = dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(ReadCommandBinary(&other, manyIn, false));
  ASSERT_NE(capped, nullptr);
  EXPECT_EQ(capped->Status().UsedModifiers.Count, 10);
  EXPECT_EQ(capped->Status().Lights.Count, 1);
  // Claims 0x0FFFFFFF entries, about 268 million, with only the original bytes behind them, so the
  // reader has to end with an error at the end of the data.
  std::string claims = bytes.substr(0, countAt) + std::string("\xFF\xFF\xFF\x0F", 4) + bytes.substr(countAt + 4);
  WriteAll(File("claims.bin"), claims);
  TKELFileStream claimsIn(File("claims.bin"), 0, true, false);
  EXPECT_THROW(ReadCommandBinary(&other, claimsIn, false), ECommandRecordError);
}

TEST_F(SetParametersCommandTest, CopiesLeaveTheClearAndTheAutomaticAlphaTest) {
  TLumaGRIDObjectSetParametersCommand* source = MakeFixtureCommand();
  auto* target = Make<TLumaGRIDObjectSetParametersCommand>(9, 20, 0);
  // The source has 1, 0.25 and 0 in the three fields that are not copied; the target keeps its own
  // 0, 1.0 and 1.
  target->AssignFrom(source, false);
  EXPECT_EQ(target->Status().TexAlphaArg2[2], 9);
  EXPECT_EQ(target->Status().UsedModifiers.Count, 2);
  EXPECT_EQ(target->Status().ZBufferClearBefore, 0);
  EXPECT_EQ(target->Status().ZBufferClearValue, 1.0f);
  EXPECT_EQ(target->Status().AutoAlphaTestEnabled, 1);
}

// The offset is relative to the command's address: 6 + 2 points at the object on 8. After the move
// to 4 the offset has to become 4, since 4 + 4 is 8 again. An offset of 0 means the command's own
// device and therefore stays 0.
TEST_F(SetParametersCommandTest, AMovedCommandKeepsPointingAtTheSameObject) {
  Make<TLumaGRIDObjectLoadObjectCommand>(8, 10, 20);
  auto* c = Make<TLumaGRIDObjectSetParametersCommand>(6, 12, 0);
  c->Status().ConnectedToObject = 2;
  c->ResolveReferences();
  c->ChangeAddress(4);
  // Takes the distance of the move, new address minus old: 4 - 6 = -2.
  c->UpdateReferences(-2);
  EXPECT_EQ(c->Address(), 4);
  EXPECT_EQ(c->Status().ConnectedToObject, 4);
  EXPECT_EQ(c->Status().UsedFogDevice, 0) << "own devices stay own";
}

}  // namespace

TEST_F(SetParametersCommandTest, FittingTheAspectRatioToTheRenderTarget) {
  // The target is created two addresses above the command, so relative 2 finds it, 3 finds nothing
  // and 0 is the screen. A fitted ratio is width by height, 1600 / 400 = 4.0, only for a
  // non-square image target; the other fitted cases give 1.0.
  struct {
    const char* name;
    int32_t relative, level;
    bool targetSlotRenders, nonSquare;
    int32_t width, height;
    bool result;
    float ratio;
  } cases[] = {
      {"a non-square image target", 2, 0, true, true, 1600, 400, true, 4.0f},
      {"a square image target", 2, 0, true, false, 1600, 400, true, 1.0f},
      {"a mask target is square", 2, 1, true, true, 1600, 400, true, 1.0f},
      {"a target of height 0 keeps 1.0", 2, 0, true, true, 1600, 0, true, 1.0f},
      {"the screen", 0, 0, true, true, 1600, 400, false, 0.5f},
      {"a slot that renders nothing", 2, 0, false, true, 1600, 400, false, 0.5f},
      {"no object there", 3, 0, true, true, 1600, 400, false, 0.5f},
  };
  int32_t address = 10;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    // Ten addresses per case keep the objects of earlier cases out of reach of the offsets used
    // here.
    address += 10;
    auto* own = Make<TLumaGRIDObjectLoadObjectCommand>(address, 10, 10);
    // A start value that no fitted case produces, so 0.5 at the end proves the ratio was left
    // alone.
    own->SetImageWorldAspectRatio(0.5);
    auto* target = Make<TLumaGRIDObjectLoadObjectCommand>(address + 2, 5, 20);
    target->SetRendertarget(t.level, t.targetSlotRenders);
    target->SetImageRendertargetNonSquare(t.nonSquare);
    target->SetMaxImageWidth(t.width);
    target->SetMaxImageHeight(t.height);
    // Starts at second 12, inside both objects: its own runs from 10 to 20, the target from 5 to
    // 25.
    auto* c = Make<TLumaGRIDObjectSetParametersCommand>(address, 12, 0);
    c->Status().Rendertarget_RelativeDevice = t.relative;
    c->Status().Rendertarget_TextureLevel = t.level;
    EXPECT_EQ(c->FitAspectRatioToRendertarget(), t.result);
    EXPECT_FLOAT_EQ(own->ImageWorldAspectRatio(), t.ratio);
  }
}
