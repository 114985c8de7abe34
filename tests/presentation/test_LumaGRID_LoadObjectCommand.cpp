/*
 * Exercises the object and modifier load commands against a real command store with a fake host:
 * derived times, limits, text and binary storage, copying, scaling and dropped files. Times come
 * in two layers, the requested preload and fade areas and the effective ones, which the command
 * fits to its own start and duration and to the previous command on its address. Storage tests
 * fill a command through MakeFixtureCommand, write it, read it into a second store and compare
 * values or bytes. The chooser and the picture size lookup are static on the class, so a test that
 * sets one must clear it again.
 */
#include "presentation/LumaGRID_LoadObjectCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/FileTypes.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "project/CommandList.h"
#include "project/CommandRecords.h"
#include "project/CommandScaler.h"
#include "project/CommandTestSupport.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "tests/media/MediaClips.h"

namespace fs = std::filesystem;

namespace {

const fs::path kLoadFixtures = fs::path(ORVEL_FIXTURES_DIR) / "presentation";

// Owns a temporary directory for the written files and a store whose command classes are
// registered for the length of one test.
class LoadObjectCommandTest : public ::testing::Test {
 protected:
  LoadObjectCommandTest() { RegisterCommandClasses(LumaGRIDCommandClasses()); }
  ~LoadObjectCommandTest() override {
    // The commands have to be gone before their classes are unregistered.
    store.reset();
    UnregisterCommandClasses();
  }

  fs::path File(const char* name) const { return env.Root() / name; }

  TLumaGRIDObjectLoadObjectCommand* Make(int32_t address, double start, double duration) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(start));
    c->SetDuration(Sec(duration));
    c->GetCommandList();
    // The times are committed and a recalculation requested because the effective preload and fade
    // areas are derived from them; a test that changes times later has to do the same again.
    c->CommitEffectiveTimes();
    c->SetRecalcNeeded(true);
    return c;
  }

  // A command with every stored field off its default.
  TLumaGRIDObjectLoadObjectCommand* MakeFixtureCommand() {
    TLumaGRIDObjectLoadObjectCommand* c = Make(4, 10, 8);
    c->SetCommandGUID(31);
    // These times fit the command as they stand: 2 s of preload before a start at 10 s, and 1 +
    // 2.5 s of fades within 8 s. The effective values therefore equal the requested ones, which
    // the round trip through a file relies on.
    c->SetPreloadTime(Sec(2));
    c->SetFadeInArea(Sec(1));
    c->SetFadeOutArea(Sec(2.5));
    c->SetShaderRendering(true);
    c->SetShaderFile("effects/wave.fx");
    c->SetShaderTechniqueToUse("Ripple");
    c->ShaderRenderTarget().SizeOfBackbuffer = 1;
    c->ShaderRenderTarget().SizeX = 640;
    c->ShaderRenderTarget().SizeY = 360;
    c->SetCurvilinearProjection(2);
    c->SetImageForm(8);
    c->SetNumSubQuadratsPerTextureX(4);
    c->SetNumSubQuadratsPerTextureY(3);
    c->SetMirrorBordersRGB(true);
    c->SetMaxImageWidth(1024);
    c->SetMaxImageHeight(768);
    c->SetImageFileName(0, "pictures/Stage.png");
    c->SetAlphaFileName(0, "pictures/Stage_alpha.png");
    c->SetTextureSize(0, 10);
    c->SetMipmapCount(0, 3);
    c->SetAlphaCalcMethod(0, 6);
    c->SetModulateAlphaWithRGB(0, true);
    c->SetAspectRatioType(0, 3);
    c->SetAspectRatio(0, 1.5f);
    c->SetImageWorldAspectRatio(1.75);
    c->SetImageRendertargetNonSquare(true);
    c->SetImageTouchFromOutside(true);
    c->SetImageFileName(1, "pictures/mask.png");
    c->SetTextureSize(1, 7);
    // The flags and formats from here on are spread over different slots, so that a mix-up of slot
    // indexes in saving or loading changes the result.
    c->SetAlphaZeroIfNeighborPixelZero(2, true);
    c->SetImageFileName(2, "pictures/mask2.png");
    c->SetAspectRatio(2, 0.5f);
    c->SetRendertarget(1, true);
    c->SetUseTextureCompression(2, true);
    c->SetRenderTargetTextureFormat(0, 21);
    c->SetRenderTargetMotionBlurTextureFormat(1, 22);
    c->SetRenderTargetDepthBufferFormat(2, 75);
    c->SetZImageFile("pictures/depth.png");
    c->SetLayoutType(2);
    c->SetThreeDeeModelFile("models/box.x");
    c->SetThreeDeeModelAutoScale(false);
    c->SetThreeDeeModelTexCalcOp(1, 2);
    c->SetThreeDeeModelAutoCorrectTexCoords(0, false);
    c->SetSurfaceFontStyle(fsBold | fsUnderline);
    c->SetSurfaceFontHeight(24);
    c->SetSurfaceFontPitch(1);
    c->SetSurfaceFontName("DejaVu Sans");
    c->SetSurfaceFontType(0);
    // The line break is deliberate: the section form has to encode it to keep the value on one
    // line.
    c->SetSurfaceFontText("First line\r\nSecond line");
    c->SetMultiheadVisibility(4);
    c->SetLoadOnHeadsString("2,5");
    c->SetShaderAssignment(3, {31, 1, 4});
    return c;
  }

  // Closing is checked too, as the callers read the file back straight away.
  void WriteSection(TCustomCommand* c, const fs::path& file) {
    TSectionItemDatei out;
    out.SetFileName(file);
    ASSERT_TRUE(out.OpenForWriting());
    c->SaveToSection(out, "Command_0");
    ASSERT_TRUE(out.Close());
  }

  static void OpenProjectFile(TSectionItemDatei& file, const fs::path& name) {
    file.SetFileName(name);
    ASSERT_TRUE(file.OpenForReading());
    // Sets the version from the project header, which the conversions for older files depend on;
    // it has to happen before a command is loaded from the file.
    file.Version = std::stold(file.ReadString("MOX Meridon 2 Multitrack Project", "Version", "0"));
  }

  TTempEnvironment env;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Comes after access and host because it is built from their addresses, and is destroyed before
  // them.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

TEST_F(LoadObjectCommandTest, ANewCommandTakesTheDefaultsAndStartsAtItsLoadTime) {
  TLumaGRIDObjectLoadObjectCommand* c = Make(2, 10, 6);
  EXPECT_EQ(c->GetCommandTypeID(), 13);
  EXPECT_EQ(FindCommandClassByTypeID(13, nullptr), &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor());
  EXPECT_EQ(c->GetEffectivePreloadTime(), Sec(3));
  EXPECT_EQ(c->GetStartTime(), Sec(7)) << "the store finds it from its load time";
  // The 6 s are just filled by the two default areas of 3 s: the fade-in ends at 10 + 3 = 13 s and
  // the fade-out starts at 16 - 3 = 13 s.
  EXPECT_EQ(c->GetFadeInEndTime(), Sec(13));
  EXPECT_EQ(c->GetFadeOutStartTime(), Sec(13));
  EXPECT_EQ(c->GetTextureSize(0), 9);
  EXPECT_EQ(c->GetTextureSize(1), 9);
  EXPECT_EQ(c->GetAlphaCalcMethod(0), 2);
  EXPECT_EQ(c->ImageForm(), 3);
  EXPECT_FLOAT_EQ(c->ImageWorldAspectRatio(), 4.0f / 3.0f);
  EXPECT_EQ(c->SurfaceFontName(), "Arial");
  EXPECT_TRUE(c->GetThreeDeeModelAutoCorrectTexCoords(0));
  EXPECT_FALSE(c->GetThreeDeeModelAutoCorrectTexCoords(1));
  EXPECT_EQ(c->ShaderAssignment(4).Destination, 4);
  EXPECT_FALSE(c->HasDrawableContent());

  // Setter limits.
  c->SetImageForm(24);
  c->SetAlphaCalcMethod(0, 13);
  c->SetTextureSize(0, -1);
  c->SetNumSubQuadratsPerTextureX(200000);
  EXPECT_EQ(c->ImageForm(), 23);
  EXPECT_EQ(c->GetAlphaCalcMethod(0), 12);
  EXPECT_EQ(c->GetTextureSize(0), 0);
  EXPECT_EQ(c->NumSubQuadratsPerTextureX(), 100000);
  EXPECT_EQ(c->GetMipmapCount(5), 1) << "a slot outside 0..2";
  EXPECT_EQ(c->GetAspectRatio(-1), 1.0f);
  c->SetImageWorldAspectRatio(5000);
  EXPECT_FLOAT_EQ(c->ImageWorldAspectRatio(), 4.0f / 3.0f);

  // Runs of digits are the head numbers and everything else here separates them, so "x7" yields 7.
  // A repeated number is kept once.
  c->SetLoadOnHeadsString("1,1, 3;x7");
  EXPECT_EQ(c->LoadOnHeads(), (std::vector<int32_t>{1, 3, 7}));
  EXPECT_EQ(c->GetLoadOnHeadsString(), "1,3,7");
  c->SetLoadOnHeadsString("99999999999999,4");
  EXPECT_EQ(c->LoadOnHeads(), (std::vector<int32_t>{4})) << "a number too long is skipped";
}

// The effective preload is at least 1 s and otherwise no longer than the start time, so 12 s
// before a start at 10 s becomes 10 s. The minimum wins over the start: at 0.5 s the preload is
// still 1 s and the load time is -0.5 s. Fade areas that together exceed the duration shrink in
// proportion, so 3 + 3 s in 4 s become 2 + 2 s, while 1 + 3 s fit exactly and stay.
TEST_F(LoadObjectCommandTest, PreloadAndFadeAreasTable) {
  struct TCase {
    double start, duration, preload, fadeIn, fadeOut;
    int64_t effPreload, effIn, effOut;
  } cases[] = {
      {10, 6, 0.5, 3, 3, Sec(1), Sec(3), Sec(3)},
      {10, 6, 12, 3, 3, Sec(10), Sec(3), Sec(3)},
      {0.5, 6, 0.2, 3, 3, Sec(1), Sec(3), Sec(3)},
      {10, 4, 3, 3, 3, Sec(3), Sec(2), Sec(2)},
      {10, 4, 3, 1, 3, Sec(3), Sec(1), Sec(3)},
      // The ratios in single precision: 0.33333334 and 0.6666667 of 5 s.
      {10, 5, 3, 3, 6, Sec(3), 16666667, 33333334},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(testing::Message() << t.start << " " << t.duration << " " << t.preload);
    // The row index serves as the address, so each command stands alone there and no neighbour
    // shortens its preload.
    TLumaGRIDObjectLoadObjectCommand* c = Make(int32_t(&t - cases), t.start, t.duration);
    c->SetPreloadTime(Sec(t.preload));
    c->SetFadeInArea(Sec(t.fadeIn));
    c->SetFadeOutArea(Sec(t.fadeOut));
    EXPECT_EQ(c->GetEffectivePreloadTime(), t.effPreload);
    EXPECT_EQ(c->GetStartTime(), Sec(t.start) - t.effPreload);
    EXPECT_EQ(c->GetEffectiveFadeInArea(), t.effIn);
    EXPECT_EQ(c->GetEffectiveFadeOutArea(), t.effOut);
    EXPECT_EQ(c->GetFadeInEndTime(), Sec(t.start) + t.effIn);
    EXPECT_EQ(c->GetFadeOutStartTime(), Sec(t.start + t.duration) - t.effOut);
  }
}

TEST_F(LoadObjectCommandTest, TheNextObjectIsNotLoadedWhileThePreviousIsShown) {
  TLumaGRIDObjectLoadObjectCommand* a = Make(3, 0, 20);
  TLumaGRIDObjectLoadObjectCommand* b = Make(3, 21, 5);
  // b asks for 5 s, but a is shown until 20 s, which leaves 21 - 20 = 1 s. The requested value is
  // kept, so the full preload comes back once a is shorter.
  b->SetPreloadTime(Sec(5));
  a->SetRecalcNeeded(true);
  EXPECT_EQ(b->GetEffectivePreloadTime(), Sec(1));
  EXPECT_EQ(b->GetStartTime(), Sec(20));
  EXPECT_EQ(a->GetEndTime(), Sec(20));

  a->SetDuration(Sec(12));
  a->CommitEffectiveTimes();
  a->SetRecalcNeeded(true);
  // Both commands are marked, since b's preload depends on where a ends and would otherwise rest
  // on the old times.
  b->SetRecalcNeeded(true);
  EXPECT_EQ(b->GetEffectivePreloadTime(), Sec(5)) << "room returned";
  EXPECT_EQ(b->GetStartTime(), Sec(16));
}

// Two default fade areas of 3 s need 6 s, and the command lasts 10 s, so an edge can move by 4 s
// less one time unit. The calls trim the delta passed in and leave the command as it is: the
// second one still finds the full 10 s to work with.
TEST_F(LoadObjectCommandTest, DragLimitsKeepRoomForBothAreasExceptInSingleMode) {
  TLumaGRIDObjectLoadObjectCommand* c = Make(1, 10, 10);
  int64_t delta = -Sec(8);
  c->ApplyDurationDelta(delta);
  EXPECT_EQ(delta, -Sec(4) + 1) << "at least 6 s and one unit";
  delta = Sec(9);
  c->ApplyStartDelta(delta);
  EXPECT_EQ(delta, Sec(4) - 1);
  // In single mode the same request of -8 s passes untrimmed, although it would leave 2 s for 6 s
  // of areas.
  host.singleMode = true;
  delta = -Sec(8);
  c->ApplyDurationDelta(delta);
  EXPECT_EQ(delta, -Sec(8));
}

TEST_F(LoadObjectCommandTest, TheMagnetKnowsThePreloadMarkAndBothAreaEdges) {
  TLumaGRIDObjectLoadObjectCommand* c = Make(1, 10, 10);
  c->SetFadeInArea(Sec(2));
  c->SetFadeOutArea(Sec(1));
  // With the start at 10 s and the end at 20 s, the area edges lie at 10 + 2 = 12 s and 20 - 1 =
  // 19 s. The preload mark is half a second before the start and not at the load time, which is 7
  // s here. Each probe is 0.1 s off its mark, within the reach of 0.2 s.
  for (const double mark : {9.5, 12.0, 19.0}) {
    int64_t distance = Sec(0.2);
    EXPECT_EQ(c->GetSnapTime(distance, Sec(mark) + Sec(0.1), -1, 0, MaxShowTime), Sec(mark)) << mark;
  }
}

TEST_F(LoadObjectCommandTest, SectionFormMatchesTheFixtureBothWays) {
  TLumaGRIDObjectLoadObjectCommand* c = MakeFixtureCommand();
  WriteSection(c, File("out.txt"));
  const std::string written = ReadAll(File("out.txt"));
  EXPECT_EQ(written, ReadAll(kLoadFixtures / "load_object_command.txt"));
  // Carriage return and line feed are stored as 0x0C and 0x0B, because a real line break would end
  // the entry. Reading turns them back, as the check of SurfaceFontText below shows.
  EXPECT_NE(written.find("SurfaceFont_Text=First line\x0C\x0BSecond line\r\n"), std::string::npos);

  TCommandListmanager loaded(&host, &access);
  TSectionItemDatei in;
  in.SetFileName(kLoadFixtures / "load_object_command.txt");
  ASSERT_TRUE(in.OpenForReading());
  auto* read = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(LoadCommandFromSection(&loaded, in, "Command_0"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetPreloadTime(), Sec(2)) << "the effective times come back as the requested ones";
  EXPECT_EQ(read->GetFadeOutArea(), Sec(2.5));
  EXPECT_EQ(read->SurfaceFontText(), "First line\r\nSecond line");
  EXPECT_EQ(read->ShaderAssignment(3).Dimensions, 4);
  // Writing the loaded command again catches a field that is saved but not read, since it would
  // fall back to its default and change the text.
  WriteSection(read, File("again.txt"));
  EXPECT_EQ(ReadAll(File("again.txt")), written);
}

TEST_F(LoadObjectCommandTest, AConnectedObjectSavesNoFilesOfItsOwn) {
  TLumaGRIDObjectLoadObjectCommand* c = MakeFixtureCommand();
  // The fixture command has all five files set, so the empty entries come from the connection. The
  // keys are still written, with nothing after the equals sign, and the names are cleared in the
  // command itself as well as in the file.
  c->SetIndexConnectedObject(5);
  WriteSection(c, File("out.txt"));
  const std::string written = ReadAll(File("out.txt"));
  for (const char* key : {"ImageFile=\r\n", "ImageAlphaFile=\r\n", "MaskImageFile=\r\n", "MaskImageFile_2=\r\n",
                          "ZImageFile=\r\n"})
    EXPECT_NE(written.find(key), std::string::npos) << key;
  EXPECT_EQ(c->GetImageFileName(0), "");
  EXPECT_EQ(c->ZImageFile(), "");
  EXPECT_EQ(c->ThreeDeeModelFile(), "models/box.x") << "the model is not one of the cleared files";
}

TEST_F(LoadObjectCommandTest, BinaryRecordRoundTripsAndStopsWhenCutShort) {
  TLumaGRIDObjectLoadObjectCommand* c = MakeFixtureCommand();
  {
    // The inner blocks end the life of each stream, so that the file is closed before it is opened
    // again or read as a whole.
    TKELFileStream out(File("first.bin"), -1, true, false);
    WriteCommandBinary(c, out);
  }
  TCommandListmanager other(&host, &access);
  TLumaGRIDObjectLoadObjectCommand* copy = nullptr;
  {
    TKELFileStream in(File("first.bin"), 0, true, false);
    copy = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(ReadCommandBinary(&other, in, false));
    ASSERT_NE(copy, nullptr);
    // The reader has to stop exactly at the end of the record; reading too little or too much
    // would misplace whatever follows it in a stream.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
  }
  // A copy: the packed record's member cannot be bound to a reference.
  EXPECT_EQ(int32_t{copy->ShaderRenderTarget().SizeX}, 640);
  EXPECT_EQ(copy->GetImageFileName(2), "pictures/mask2.png");
  {
    TKELFileStream out(File("second.bin"), -1, true, false);
    WriteCommandBinary(copy, out);
  }
  const std::string bytes = ReadAll(File("first.bin"));
  EXPECT_EQ(ReadAll(File("second.bin")), bytes);
  // The cuts fall on the last byte, somewhat before the end and in the middle, so that a missing
  // tail is noticed wherever it begins. A short record has to throw and not return a half-filled
  // command.
  for (size_t cut : {bytes.size() - 1, bytes.size() - 40, bytes.size() / 2}) {
    WriteAll(File("cut.bin"), bytes.substr(0, cut));
    TKELFileStream in(File("cut.bin"), 0, true, false);
    EXPECT_THROW(ReadCommandBinary(&other, in, false), ECommandRecordError) << cut;
  }
}

// Each file describes the same picture and a preload of 2 s in the notation of its time, so the
// picture name, mask size and preload must come out alike in all rows. Texture sizes are exponents
// of two: 9 stands for 512 pixels.
TEST_F(LoadObjectCommandTest, OlderFilesTable) {
  struct TCase {
    const char* file;
    int32_t maskSize;
    uint8_t multihead;
    int64_t preload;
  } cases[] = {
      // 2.05 stored the mask size in pixels; 4.3 kept the eyes in StereoVisibility; up
      // to 4.53 the times counted samples at 44.1 kHz.
      {"load_object_v205.txt", 9, 0, Sec(2)},
      {"load_object_v430.txt", 9, 2, Sec(2)},
      {"load_object_v450.txt", 9, 3, Sec(2)},
      {"load_object_v490.txt", 9, 4, Sec(2)},
      {"load_object_v497.txt", 9, 8, Sec(2)},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.file);
    TCommandListmanager loaded(&host, &access);
    TSectionItemDatei in;
    // Opened with its version, unlike the plain open in the round trip test, because the version
    // decides which conversions apply.
    OpenProjectFile(in, kLoadFixtures / t.file);
    auto* c = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(LoadCommandFromSection(&loaded, in, "Command_0"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetTextureSize(1), t.maskSize);
    EXPECT_EQ(c->MultiheadVisibility(), t.multihead);
    EXPECT_EQ(c->GetEffectivePreloadTime(), t.preload);
    EXPECT_EQ(c->GetImageFileName(0), "pictures/old.png");
  }
}

TEST_F(LoadObjectCommandTest, VertexEstimateSaturatesAndTheSubQuadsFollowATarget) {
  TLumaGRIDObjectLoadObjectCommand* c = Make(1, 10, 10);
  c->SetTextureSize(0, 8);
  // Texture size 8 means tiles of 256 pixels. 1920 x 1080 takes 8 x 5 = 40 of them, rounded up on
  // both sides, and at 6 vertices each that gives 240.
  EXPECT_EQ(c->EstimateVertexCount(1920, 1080), 240);
  c->SetNumSubQuadratsPerTextureX(100000);
  c->SetNumSubQuadratsPerTextureY(100000);
  // 240 times 100000 times 100000 exceeds 32 bits, so the estimate has to stop at the largest
  // value and not wrap round.
  EXPECT_EQ(c->EstimateVertexCount(1920, 1080), INT32_MAX);

  c->SetNumSubQuadratsPerTextureX(1);
  c->SetNumSubQuadratsPerTextureY(1);
  c->SetImageFileName(0, "wide.png");
  // Stands in for reading the picture, so the estimate without arguments gets its size although
  // wide.png does not exist.
  TLumaGRIDObjectLoadObjectCommand::SetPictureSizeLookup([](const std::string&, int32_t& w, int32_t& h) {
    w = 1920;
    h = 1080;
    return true;
  });
  EXPECT_EQ(c->EstimateVertexCount(), 240);
  // Twice the present 240 vertices are asked for, which one more division in X supplies; Y stays
  // at 1.
  EXPECT_TRUE(c->AdjustSubQuadsToVertexCount(480));
  EXPECT_EQ(c->NumSubQuadratsPerTextureX(), 2);
  EXPECT_EQ(c->NumSubQuadratsPerTextureY(), 1);
  EXPECT_EQ(c->EstimateVertexCount(), 480);
  TLumaGRIDObjectLoadObjectCommand::SetPictureSizeLookup(nullptr);

  // Scaling down from 3 stops at 1 here, and a count of zero remains zero.
  int32_t x = 3, y = 0;
  TLumaGRIDObjectLoadObjectCommand::ScaleSubQuads(x, y, 128, 512);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
}

// AddUsedFiles lists the effect file, but UsesFile does not look at it, so the two do not cover
// the same set. Names are compared without regard to case.
TEST_F(LoadObjectCommandTest, UsedFilesAndCopies) {
  TLumaGRIDObjectLoadObjectCommand* c = MakeFixtureCommand();
  std::vector<std::string> files;
  EXPECT_TRUE(c->AddUsedFiles(files));
  EXPECT_EQ(files, (std::vector<std::string>{"pictures/Stage.png", "pictures/Stage_alpha.png", "pictures/mask.png",
                                             "pictures/mask2.png", "pictures/depth.png", "models/box.x",
                                             "effects/wave.fx"}));
  EXPECT_TRUE(c->UsesFile("PICTURES/stage.png"));
  EXPECT_FALSE(c->UsesFile("effects/wave.fx")) << "the effect file is not compared";

  TLumaGRIDObjectLoadObjectCommand* copy = Make(6, 40, 8);
  // The copy keeps out several fields, checked one by one below. A new field has to be added to
  // the assignment on purpose if copies are to carry it.
  copy->AssignFrom(c, false);
  EXPECT_EQ(copy->GetImageFileName(0), "pictures/Stage.png");
  EXPECT_EQ(copy->GetPreloadTime(), Sec(2));
  EXPECT_EQ(copy->ShaderAssignment(3).Destination, 31);
  EXPECT_FALSE(copy->ImageTouchFromOutside()) << "not copied";
  EXPECT_FALSE(copy->GetUseTextureCompression(2)) << "not copied";
  EXPECT_EQ(int32_t{copy->ShaderRenderTarget().SizeX}, 0) << "not copied";
  EXPECT_EQ(copy->LoadOnHeads(), std::vector<int32_t>{}) << "not copied";
}

}  // namespace

namespace {

// The modifier source has two forms: the section file holds a code (index 3 is written as 18),
// while the binary record holds the index itself. Reading either one has to lead back to index 3.
TEST_F(LoadObjectCommandTest, ModifierImageCommandStoresCodesInFilesAndIndexesInRecords) {
  auto* c = NewCommand<TLumaGRIDModifierLoadObjectCommand>(store.get());
  c->SetAddress(5);
  c->SetStartTime(Sec(1));
  c->SetDuration(Sec(4));
  c->GetCommandList();
  EXPECT_EQ(c->GetCommandTypeID(), 37);
  EXPECT_EQ(c->ModifierTarget(), 0) << "a new command";
  // A slot outside 0..2 reads as 1, whereas the untouched slot 2 is written as 0 below.
  EXPECT_EQ(c->GetAddressing(5), 1);
  c->SetModifierImage("pictures/bump.png");
  c->SetModifierTarget(9);
  c->SetModifierSource(3);
  c->SetAddressing(0, 2);
  c->SetAddressing(1, 1);
  WriteSection(c, File("modifier.txt"));
  const std::string text = ReadAll(File("modifier.txt"));
  // The entries are searched for as one string, so their order is checked along with their values.
  EXPECT_NE(text.find("\r\nModifierImage=pictures/bump.png\r\nModifierTarget=9\r\nFModifierSource=18\r\n"
                      "ModifierImageAddressing0=2\r\nModifierImageAddressing1=1\r\nModifierImageAddressing2=0\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(c->GetHintText(1, 2).find(" - Source: Transformation: XYZ-Image"), std::string::npos);

  TCommandListmanager loaded(&host, &access);
  TSectionItemDatei in;
  in.SetFileName(File("modifier.txt"));
  ASSERT_TRUE(in.OpenForReading());
  auto* read = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(LoadCommandFromSection(&loaded, in, "Command_0"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->ModifierSource(), 3);
  EXPECT_EQ(read->GetAddressing(0), 2);

  {
    TKELFileStream out(File("modifier.bin"), -1, true, false);
    WriteCommandBinary(c, out);
  }
  const std::string bytes = ReadAll(File("modifier.bin"));
  // The source index is a four-byte little-endian value that starts 16 bytes before the end of the
  // record. The length is passed to the string constructor because the bytes contain zeros.
  EXPECT_EQ(bytes.substr(bytes.size() - 16, 4), std::string("\x03\x00\x00\x00", 4)) << "the index itself";
  TKELFileStream binIn(File("modifier.bin"), 0, true, false);
  auto* copy = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(ReadCommandBinary(&loaded, binIn, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ModifierImage(), "pictures/bump.png");
  EXPECT_EQ(copy->ModifierTarget(), 9);

  // Without a target entry the command gets 2, which differs from the 0 of a newly created one, so
  // the default for loading must stay separate from the default for creating.
  WriteAll(File("old.txt"), "[M]\r\nType=37\r\nAddress=5\r\nModifierImage=x.png\r\nFModifierSource=99\r\n");
  TSectionItemDatei oldIn;
  oldIn.SetFileName(File("old.txt"));
  ASSERT_TRUE(oldIn.OpenForReading());
  auto* old = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(LoadCommandFromSection(&loaded, oldIn, "M"));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->ModifierTarget(), 2) << "a file without a target";
  EXPECT_EQ(old->ModifierSource(), 0) << "an unknown code reads as missing";
}

}  // namespace

TEST_F(LoadObjectCommandTest, TheScalerMapsTheLoadTimeAndTheFadeEdges) {
  // The apply pass: 0..40 s onto 0..80 s doubles every time but the preload.
  TLumaGRIDObjectLoadObjectCommand* c = Make(2, 10, 10);
  c->SetPreloadTime(Sec(2));
  c->SetFadeInArea(Sec(3));
  c->SetFadeOutArea(Sec(3));
  c->SetStreamAudio(true);
  c->MediaData()->SetSourceName("clip.avi");
  store->BeginScaling(ScalerModeScaleAll, true);
  // The fade edges are scaled as points in time: the fade-in end goes from 13 to 26 s and the
  // fade-out start from 17 to 34 s. The preload keeps its 2 s, so the load time is 20 - 2 = 18 s
  // and not twice the old 8 s. The media positions follow the new times in milliseconds.
  store->SetScalerRange(false, nullptr, 0, Sec(40), 0, Sec(80));
  store->SetScalerPass(ScalerPassApply);
  c->ApplyScalerStep(false);
  store->EndScaling();
  EXPECT_EQ(c->StartTime(), Sec(20));
  EXPECT_EQ(c->Duration(), Sec(20));
  EXPECT_EQ(c->GetFadeInEndTime(), Sec(26));
  EXPECT_EQ(c->GetFadeOutStartTime(), Sec(34));
  EXPECT_EQ(c->GetStartTime(), Sec(18));
  EXPECT_EQ(c->MediaData()->GetLoadPosMS(), 18000);
  EXPECT_EQ(c->MediaData()->GetEndPosMS(), 40000);

  // A limiting pass: the load time may not run into the previous command, which stays,
  // though the start alone would not reach it.
  TLumaGRIDObjectLoadObjectCommand* before = Make(5, 0, 5);
  TLumaGRIDObjectLoadObjectCommand* b = Make(5, 8, 10);
  b->SetPreloadTime(Sec(3));
  ASSERT_EQ(b->GetStartTime(), Sec(5));
  b->SetSelected(true);
  store->BeginScaling(ScalerModeScaleAll, true);
  // Mapping 5..40 s onto 4..40 s would take b's start from 8 s to about 7.09 s, still clear of the
  // previous command's end at 5 s. Its load time, 3 s earlier, would be about 4.09 s and overlap,
  // so the limit has to come from the load time.
  store->SetScalerRange(false, nullptr, Sec(5), Sec(40), Sec(4), Sec(40));
  store->SetScalerPass(ScalerPassLimitSelected);
  b->ApplyScalerStep(false);
  bool outside = false;
  // The pass may answer in two ways: it declares the scaling invalid, or it moves the target range
  // so that 5 s no longer maps to before the end of the previous command.
  EXPECT_FALSE(store->Scaler().Valid && store->ScaleTime(false, outside, Sec(5)) < before->StartTime() + Sec(5))
      << "target start " << store->Scaler().TargetStart;
  EXPECT_EQ(b->StartTime(), Sec(8)) << "a limiting pass moves nothing";
  store->EndScaling();
}

namespace {
int32_t gDropChoice = 0;
std::vector<std::string> gDropItems;
// Takes the place of the menu: it records the items offered and returns the preset choice. Choices
// count from 1, and 0 means that nothing was picked.
int32_t ChooseDropItem(const std::vector<std::string>& items) {
  gDropItems = items;
  return gDropChoice;
}
}  // namespace

TEST_F(LoadObjectCommandTest, ADroppedFileDoesWhatItsMenuChoiceSays) {
  // The file type tables come before the first drop, since the kind of file decides which menu is
  // offered.
  BuildFileTypeTables();
  InitializeStreamingMediaUnit();
  TClipContent content;
  content.frames = 25;
  const std::string clip = File("drop.avi").string();
  MakeClip(clip, content);
  TLumaGRIDObjectLoadObjectCommand::SetDropMenuChooser(&ChooseDropItem);

  // A video onto the first mask: it plays there with its sound, at a texture that holds it.
  TLumaGRIDObjectLoadObjectCommand* c = Make(1, 10, 10);
  c->SetImageFileName(0, "pictures/stage.png");
  c->SetImageFileName(1, "pictures/mask.png");
  c->SetTextureSize(1, 4);
  gDropChoice = 2;
  c->DropFile(clip);
  EXPECT_EQ(gDropItems, (std::vector<std::string>{"Play video on image", "Play video on mask1", "Play video on mask2"}));
  EXPECT_EQ(c->DropAction(), 2);
  EXPECT_EQ(c->MediaData()->GetSourceName(), clip);
  EXPECT_TRUE(c->GetVideoPlayback(1));
  EXPECT_EQ(c->GetImageFileName(1), "");
  EXPECT_FALSE(c->GetVideoPlayback(0));
  EXPECT_TRUE(c->HasVideoStream());
  EXPECT_TRUE(c->HasAudioStream());
  // Size 4 is 16 pixels, too small for the clip. The next power of two that holds its width of 320
  // is 512, which is size 9.
  EXPECT_EQ(c->GetTextureSize(1), 9) << "320x240 needs 512";
  EXPECT_EQ(c->GetTextureSize(0), 9) << "a picture slot keeps its size of 8 or more";

  // A picture onto that mask stops the video and its sound.
  gDropChoice = 3;
  c->DropFile("pictures/new mask.png");
  // The items name the file now in the slot, without its directory. Mask 1 has none, because the
  // video cleared it, so its text ends in a space.
  EXPECT_EQ(gDropItems[2], "Replace mask1 ");
  EXPECT_EQ(gDropItems[0], "Replace image stage.png");
  EXPECT_EQ(c->GetImageFileName(1), "pictures/new mask.png");
  EXPECT_FALSE(c->GetVideoPlayback(1));
  EXPECT_FALSE(c->HasVideoStream());
  EXPECT_FALSE(c->HasAudioStream());

  struct {
    int32_t choice;
    const char* image;
    const char* alpha0;
    const char* zImage;
  } pictures[] = {
      {2, "pictures/stage.png", "a.png", ""},
      {7, "pictures/stage.png", "", "a.png"},
      {0, "pictures/stage.png", "", ""},
  };
  for (const auto& t : pictures) {
    SCOPED_TRACE(t.choice);
    // Adding the choice puts the commands on addresses 4, 9 and 2, apart from each other and from
    // c on address 1.
    TLumaGRIDObjectLoadObjectCommand* p = Make(2 + t.choice, 10, 10);
    p->SetImageFileName(0, "pictures/stage.png");
    gDropChoice = t.choice;
    p->DropFile("a.png");
    EXPECT_EQ(p->GetImageFileName(0), t.image);
    EXPECT_EQ(p->GetAlphaFileName(0), t.alpha0);
    EXPECT_EQ(p->ZImageFile(), t.zImage);
  }

  // Another kind of file has no menu and changes nothing.
  gDropItems = {"untouched"};
  c->DropFile("notes.txt");
  EXPECT_EQ(gDropItems, std::vector<std::string>{"untouched"});
  EXPECT_EQ(c->DropAction(), 0);
  // The chooser is shared by all commands of the class and would otherwise stay set for later
  // tests.
  TLumaGRIDObjectLoadObjectCommand::SetDropMenuChooser(nullptr);
  // The commands let go of their media objects before the unit frees them.
  store.reset();
  FinalizeStreamingMediaUnit();
}
