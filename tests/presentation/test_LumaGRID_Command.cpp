/*
 * Pins down how the lumaGRID command classes behave: their descriptor facts, value limits, text
 * and binary storage, conversion of older project files, and the links between commands. The
 * fixture registers the classes and owns a store; Make places commands in it by address and time,
 * and the tests question them there or reload them into a second store. ValueClasses and FillStore
 * feed both storage tests, and the registration order gives the section numbers of the text
 * fixture. Some tests change process-wide state, the time per pixel and the device hooks, and
 * reset it at their end.
 */
#include "presentation/LumaGRID_Command.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/CommandList.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(ORVEL_FIXTURES_DIR) / "presentation";

// Lets limits be compared and printed as exact bit patterns. This is stricter than comparing
// floats, where 0.0 and -0.0 are equal although their bits differ.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

class LumaGRIDCommandTest : public ::testing::Test {
 protected:
  LumaGRIDCommandTest() {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    // The video-device command is never registered; load-object commands are made here
    // directly.
  }
  ~LumaGRIDCommandTest() override {
    // The commands in the store are destroyed while their classes are still registered; the
    // member's own destructor would run only after UnregisterCommandClasses.
    store.reset();
    UnregisterCommandClasses();
  }

  fs::path File(const char* name) const { return env.Root() / name; }

  // Address and times are set before GetCommandList, whose result is dropped: the call files the
  // command in the list for its address, where tests later find it through the store. The
  // effective times are committed last, from the start and duration set above. The store keeps the
  // command, so callers do not delete the returned pointer unless they want it gone early.
  template <class T>
  T* Make(int32_t address, int64_t start, int64_t duration) {
    T* c = NewCommand<T>(store.get());
    c->SetAddress(address);
    c->SetStartTime(start);
    c->SetDuration(duration);
    c->GetCommandList();
    c->CommitEffectiveTimes();
    return c;
  }

  // Returns void because ASSERT_TRUE leaves the function with a plain return; a failure ends this
  // helper, not the calling test. The version read from the file has to be in place before any
  // section is loaded, since the conversions of older values depend on it. A file without the key
  // gets version 0.
  static void OpenProjectFile(TSectionItemDatei& file, const fs::path& name) {
    file.SetFileName(name);
    ASSERT_TRUE(file.OpenForReading());
    file.Version = std::stold(file.ReadString("MOX Meridon 2 Multitrack Project", "Version", "0"));
  }

  TTempEnvironment env;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Declared last because it takes the addresses of host and access, which must outlive it.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

// ---------------------------------------------------------------------------------------
// Class facts and value layouts

struct TClassCase {
  const TLumaGRIDCommandClass* cls;
  int32_t type;
  // Row in the sub-track table, as GetSubTrackIndex reports it.
  int32_t row;
  // Expected answer of GetSubTrackGroup(1); for the argument 0 the test expects group 0 from all
  // the cases.
  int32_t group;
  const char* name;
  // With a count of 0 the keys, default, limits and drag flag of the row are not looked at.
  int32_t count;
  const char* key0;
  const char* keyLast;
  // Default, minimum and maximum describe value 0 only; further values of a class may differ, as
  // the device defaults test shows.
  float default0;
  uint32_t minBits;
  uint32_t maxBits;
  bool drag;
};

// The two patterns differ only in the sign bit, so the minimum is exactly the negated maximum.
// Both are finite floats just inside the range of the type.
constexpr uint32_t kMax = 0x7F7FC99E, kMin = 0xFF7FC99E;

// One row per class, checked first on the descriptor and then on a command made from it. Of the
// ten shader value classes only the first and the last stand in the table: the type is 130 plus
// the index and the row 34 plus the index, so index 9 gives 139 and 43.
TEST_F(LumaGRIDCommandTest, EveryClassAnswersItsFactsKeysDefaultsAndLimits) {
  const float zero = 0.0f, one = 1.0f;
  const TClassCase cases[] = {
      {&TLumaGRIDGlobalFadeBackgroundColorCommand::ClassDescriptor(), 73, 0, 0, "Global: Clear-color RGB", 3, "Red", "Blue", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDGlobalFadeBackgroundAlphaCommand::ClassDescriptor(), 91, 1, 0, "Global: Clear-color Alpha", 1, "Clear-color Alpha", "Clear-color Alpha", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::ClassDescriptor(), 92, 2, 0, "BT: Motion-blur factor", 1, "Motion-blur factor", "Motion-blur factor", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor(), 14, 2, 0, "Object: Color", 3, "Red", "Blue", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDObjectFadeColorACommand::ClassDescriptor(), 17, 3, 0, "Object: Alpha", 1, "Alpha", "Alpha", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDObjectFadeParametersCommand::ClassDescriptor(), 72, 5, 0, "Object: Fade-parameters", 38, "DiffuseColor.r", "BumpEnvLOffset.Mask2", 1, kMin, kMax, false},
      {&TLumaGRIDObjectFadePositionCommand::ClassDescriptor(), 18, 6, 0, "Object: Position", 3, "X", "Z", 0, kMin, kMax, true},
      {&TLumaGRIDObjectFadeScaleCommand::ClassDescriptor(), 24, 7, 0, "Object: Scaling", 3, "X", "Z", 1, kMin, kMax, true},
      {&TLumaGRIDObjectFadeRotationCommand::ClassDescriptor(), 21, 8, 0, "Object: Rotation", 3, "X", "Z", 0, Bits(-36000.0f), Bits(36000.0f), true},
      {&TLumaGRIDMaskCoordsFadePositionCommand::ClassDescriptor(), 31, 9, 1, "Mask: Position", 2, "X", "Y", 0, kMin, kMax, true},
      {&TLumaGRIDMaskCoordsFadeScaleCommand::ClassDescriptor(), 33, 10, 1, "Mask: Scaling", 2, "X", "Y", 1, kMin, kMax, true},
      {&TLumaGRIDMaskCoordsFadeRotationCommand::ClassDescriptor(), 35, 11, 1, "Mask: Rotation", 1, "X", "X", 0, Bits(-36000.0f), Bits(36000.0f), true},
      {&TLumaGRIDModifierFadeEffectFactorCommand::ClassDescriptor(), 43, 13, 2, "Modifier: Effect-factor", 1, "EffectFactor", "EffectFactor", 0, kMin, kMax, true},
      {&TLumaGRIDModifierFadeEffectOffsetCommand::ClassDescriptor(), 40, 14, 2, "Modifier: Effect-offset", 1, "EffectOffset", "EffectOffset", 0, kMin, kMax, true},
      {&TLumaGRIDModifierFadePositionCommand::ClassDescriptor(), 38, 15, 2, "Modifier: Image-Position", 2, "X", "Y", 0, kMin, kMax, true},
      {&TLumaGRIDModifierFadeScaleCommand::ClassDescriptor(), 41, 16, 2, "Modifier: Image-scaling", 2, "X", "Y", 1, kMin, kMax, true},
      {&TLumaGRIDModifierFadeRotationCommand::ClassDescriptor(), 44, 17, 2, "Modifier: Image-rotation", 1, "X", "X", 0, Bits(-36000.0f), Bits(36000.0f), true},
      {&TLumaGRIDLightFadeColorCommand::ClassDescriptor(), 56, 18, 3, "Light: Color", 3, "Red", "Blue", 0, Bits(-100.0f), Bits(100.0f), true},
      {&TLumaGRIDLightSetParametersCommand::ClassDescriptor(), 55, 19, 3, "Light: Mode", 0, "Red", "Red", 0, Bits(zero), Bits(one), false},
      {&TLumaGRIDLightFadeParametersCommand::ClassDescriptor(), 65, 20, 3, "Light: Fade-parameters", 7, "Range", "Phi", 1e6f, Bits(zero), 0x5DCCB70B, false},
      {&TLumaGRIDLightFadePositionCommand::ClassDescriptor(), 59, 21, 3, "Light: Position", 3, "X", "Z", 0, kMin, kMax, true},
      {&TLumaGRIDLightFadeRotationCommand::ClassDescriptor(), 62, 22, 3, "Light: Direction", 3, "X", "Z", 0, Bits(-36000.0f), Bits(36000.0f), true},
      {&TLumaGRIDFogFadeColorCommand::ClassDescriptor(), 77, 23, 4, "Fog: Color", 3, "Red", "Blue", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDFogSetParametersCommand::ClassDescriptor(), 76, 24, 4, "Fog: Mode", 0, "Red", "Red", 0, Bits(zero), Bits(one), false},
      {&TLumaGRIDFogFadeParametersCommand::ClassDescriptor(), 82, 25, 4, "Fog: Fade-parameters", 3, "Density", "EndPos", 1, kMin, kMax, false},
      {&TLumaGRIDSceneFadeParametersCommand::ClassDescriptor(), 86, 26, 5, "Scene: Fade-parameters", 3, "ViewingAngle", "FarPlane", 28, Bits(zero), Bits(180.0f), false},
      {&TLumaGRIDSceneCameraFadePositionCommand::ClassDescriptor(), 45, 27, 5, "Scene: Cam. Position", 3, "X", "Z", 0, kMin, kMax, true},
      {&TLumaGRIDSceneCameraFadeRotationCommand::ClassDescriptor(), 48, 28, 5, "Scene: Cam. Direction", 3, "X", "Z", 0, Bits(-36000.0f), Bits(36000.0f), true},
      {&TLumaGRIDstreamingMEDIAVideoOffsetCommand::ClassDescriptor(), 100, 29, 6, "streamingMEDIA: Video-offset", 1, "Video offset time", "Video offset time", 0, Bits(-36000000.0f), Bits(36000000.0f), true},
      {&TLumaGRIDObjectRenderTargetClearColorRGBCommand::ClassDescriptor(), 180, 30, 7, "Rendertarget: Clear-color RGB", 3, "Red", "Blue", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDObjectRenderTargetClearColorACommand::ClassDescriptor(), 181, 31, 7, "Rendertarget: Clear-color Alpha", 1, "Clear-color Alpha", "Clear-color Alpha", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDObjectRenderTargetMotionBlurFactorCommand::ClassDescriptor(), 182, 32, 7, "Rendertarget: Motion-blur factor", 1, "Motion-blur factor", "Motion-blur factor", 0, Bits(zero), Bits(one), true},
      {&TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor(), 121, 33, 8, "Shader: Fade parameters", 50, "fShaderVar[0]", "ShaderColor[4].a", 0, kMin, kMax, false},
      {&LumaGRIDShaderFadeValueClass(0), 130, 34, 8, "Shader: Fade value[0]", 4, "Parameter[0]", "Parameter[3]", 0, kMin, kMax, true},
      {&LumaGRIDShaderFadeValueClass(9), 139, 43, 8, "Shader: Fade value[9]", 4, "Parameter[0]", "Parameter[3]", 0, kMin, kMax, true},
  };
  // The returned tables are dropped here; only the calls matter, and they come before the first
  // question about a sub-track index.
  LumaGRIDObjectSubTrackTable();
  LumaGRIDGlobalSubTrackTable();
  for (const TClassCase& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.cls->GetCommandTypeID(), t.type);
    EXPECT_EQ(t.cls->GetCommandName(), t.name);
    EXPECT_EQ(t.cls->GetSubTrackIndex(), t.row);
    EXPECT_EQ(t.cls->GetSubTrackGroup(1), t.group);
    EXPECT_EQ(t.cls->GetSubTrackGroup(0), 0);
    EXPECT_EQ(t.cls->GetListClass(), t.cls);
    EXPECT_EQ(t.cls->GetTrackTypeName(), "lumaGRID-track");
    EXPECT_EQ(FindCommandClassByTypeID(t.type, nullptr), t.cls) << "registered under its type number";
    // These three types sit on the global track, which has the single address 0. The others belong
    // to the object track with addresses 0 to 299.
    const bool global = t.type == 73 || t.type == 91 || t.type == 92;
    EXPECT_EQ(t.cls->GetSpurControlClass(), global ? &LumaGRIDGlobalSpurControlClass() : &LumaGRIDObjectSpurControlClass());
    EXPECT_EQ(t.cls->GetMaxAddress(), global ? 0 : 299);
    // Made without a store, so the unique_ptr is the owner and the command is filed in no list.
    std::unique_ptr<TCustomCommand> made(t.cls->Create(nullptr));
    auto* c = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(made.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetValueCount(), t.count);
    EXPECT_EQ(c->ValueSlotCount(), t.count);
    // The light and fog mode classes, types 55 and 76, hold no values and skip this block;
    // GetValueKey(t.count - 1) would ask them for index -1.
    if (t.count > 0) {
      EXPECT_EQ(c->GetValueKey(0), t.key0);
      EXPECT_EQ(c->GetValueKey(t.count - 1), t.keyLast);
      EXPECT_EQ(c->GetValue(0), t.default0);
      EXPECT_EQ(Bits(c->GetMinValue(0)), t.minBits);
      EXPECT_EQ(Bits(c->GetMaxValue(0)), t.maxBits);
      // The index equal to the count is the first one outside, and it answers 0 even where the
      // defaults inside are 1 or 28.
      EXPECT_EQ(c->GetDefaultValue(t.count), 0.0f) << "past the values";
      EXPECT_EQ(c->CanEditValuesByMouse(), t.drag);
    }
    EXPECT_TRUE(c->HasDefaultValues());
  }
  // Row 0 of the object track is empty; the video-device command has no row and no entry.
  EXPECT_EQ(LumaGRIDObjectSubTrackTable()[0], nullptr);
  // The highest row is 43, shader value 9, so with the empty row 0 the table has 44 entries.
  EXPECT_EQ(LumaGRIDObjectSubTrackTable().size(), 44u);
  EXPECT_EQ(FindCommandClassByTypeID(85, nullptr), nullptr);
  // A group of -1 marks a class without a place on the track, here the video-device command and
  // the common base class.
  EXPECT_EQ(TLumaGRIDGlobalSetVideoDeviceToShowCommand::ClassDescriptor().GetSubTrackGroup(1), -1);
  EXPECT_EQ(TLumaGRIDCustomFadeValuesCommand::ClassDescriptor().GetSubTrackGroup(1), -1);
  EXPECT_TRUE(TLumaGRIDLightSetParametersCommand::ClassDescriptor().HasNoDuration());
  EXPECT_TRUE(TLumaGRIDObjectLoadObjectCommand::ClassDescriptor().ReportsEarlierStart());
  EXPECT_EQ(TLumaGRIDObjectSetParametersCommand::ClassDescriptor().GetMultiEditClass(),
            &TLumaGRIDCustomSetParametersCommand::ClassDescriptor());
  // The numbered shader value classes share one class for editing several commands at once, so a
  // selection across different indices can still be edited together.
  EXPECT_EQ(LumaGRIDShaderFadeValueClass(3).GetMultiEditClass(), &TLumaGRIDCustomShaderFadeValueCommand::ClassDescriptor());
  EXPECT_EQ(LumaGRIDShaderFadeValueClass(3).ClassName(), "TLumaGRIDShaderFadeValueCommand_3");
}

TEST_F(LumaGRIDCommandTest, DeviceDefaultsAndSpecialValuesByBitPattern) {
  TLumaGRIDSceneCameraFadePositionCommand camera(nullptr);
  // The pattern is the float -2.0055554. The test of older files meets the same camera Z within a
  // tolerance; here it must match to the last bit.
  EXPECT_EQ(Bits(camera.GetValue(2)), 0xC0005B05u);
  TLumaGRIDLightFadeParametersCommand light(nullptr);
  const float lightDefaults[] = {1e6f, 1, 0, 1, 0, 45, 90};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(light.GetValue(i), lightDefaults[i]) << i;
  TLumaGRIDFogFadeParametersCommand fog(nullptr);
  EXPECT_EQ(fog.GetValue(2), 10.0f);
  TLumaGRIDObjectFadeParametersCommand parameters(nullptr);
  EXPECT_EQ(parameters.GetValueType(13), 1);
  // The alpha reference is a whole number under float limits: it keeps what is set.
  for (const int32_t reference : {128, 255, -5}) {
    // The whole number travels as raw bits. For -5 these are 0xFFFFFFFB, which read as a float is
    // a NaN, so a clamp against the float limits on this path would spoil the value. The cast back
    // to int32_t gives -5 again.
    parameters.SetValueRaw(13, uint32_t(reference));
    EXPECT_EQ(int32_t(parameters.GetValueRaw(13)), reference);
  }
  EXPECT_EQ(parameters.GetValue(7), 1.0f);   // emissive alpha
  EXPECT_EQ(parameters.GetValue(29), 1.0f);  // BumpEnvMat11
  // The class has values 0 to 37; index 38 lies past them and gets a made-up key instead of a
  // name.
  EXPECT_EQ(parameters.GetValueKey(38), "Value_38");

  // One write and what must be read back after it, on a command shared by several rows; each row
  // depends only on its own write.
  struct TClamp {
    TLumaGRIDCustomFadeValuesCommand* command;
    int32_t index;
    float set;
    float stored;
  };
  TLumaGRIDSceneFadeParametersCommand scene(nullptr);
  TLumaGRIDGlobalSetVideoDeviceToShowCommand video(nullptr);
  TLumaGRIDObjectFadeRotationCommand rotation(nullptr);
  // Scene values 0 to 2 each meet a limit of their own. The video device is a whole number from -1
  // to 299, so 3.6 is rounded to 4 before it is stored, while 400 and -7 end at the limits.
  const TClamp clamps[] = {
      {&scene, 0, 200, 180}, {&scene, 1, -1, 0}, {&scene, 2, 2e6f, 1e6f}, {&video, 0, 3.6f, 4},
      {&video, 0, 400, 299}, {&video, 0, -7, -1}, {&rotation, 1, 40000, 36000},
  };
  // Checked before the loop, which overwrites the default.
  EXPECT_EQ(video.GetValue(0), -1.0f);
  for (const TClamp& t : clamps) {
    t.command->SetValue(t.index, t.set);
    EXPECT_EQ(t.command->GetValue(t.index), t.stored) << t.command->Descriptor().ClassName() << " " << t.set;
  }
}

TEST_F(LumaGRIDCommandTest, RotationMouseRuleSnapsToTheDefaultAndStopsAtTheLimits) {
  // The step is added first, then the result is snapped or limited. 1.5 - 1 = 0.5 and -0.5 + 0.25
  // = -0.25 lie close to the default 0 and become 0, but 0.5 + 1 = 1.5 is far enough away to stay.
  // 35999.5 + 3 = 36002.5 stops at 36000, and -35999 - 5 = -36004 at -36000.
  struct TCase {
    float value;
    double steps;
    float expected;
  } cases[] = {
      {10, 2, 12}, {1.5f, -1, 0}, {-0.5f, 0.25, 0}, {0.5f, 1, 1.5f}, {35999.5f, 3, 36000}, {-35999, -5, -36000},
  };
  TLumaGRIDObjectFadeRotationCommand rotation(nullptr);
  for (const TCase& t : cases) {
    float value = t.value;
    rotation.ChangeValueByMouse(value, t.steps, 0);
    EXPECT_FLOAT_EQ(value, t.expected) << t.value << " + " << t.steps;
  }
  float untouched = 7;
  // A rotation has the values 0 to 2, so index 3 must leave the caller's variable alone.
  rotation.ChangeValueByMouse(untouched, 1, 3);
  EXPECT_EQ(untouched, 7) << "an index outside the values";
  // The Y-fine multiplier scales the step.
  float fine = 10;
  // Two steps of 0.1 add 0.2 to 10. The result is far from the default, so no snapping hides the
  // scaling.
  rotation.ChangeValueByMouse(fine, 2, 0, 0.1);
  EXPECT_FLOAT_EQ(fine, 10.2f);
}

// ---------------------------------------------------------------------------------------
// Stored forms

// The registered classes of plain values (the load-object, modifier image and set-parameters
// commands have tests of their own).
std::vector<const TCommandClassDescriptor*> ValueClasses() {
  // Keeps the order of LumaGRIDCommandClasses. Both the writing and the reading loop number their
  // sections by it, so registering a class at another position shifts the Command_ numbers and no
  // longer fits the stored fixture.
  std::vector<const TCommandClassDescriptor*> classes;
  for (const TCommandClassDescriptor* cls : LumaGRIDCommandClasses())
    if (cls != &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor() &&
        cls != &TLumaGRIDObjectSetParametersCommand::ClassDescriptor() &&
        cls != &TLumaGRIDModifierLoadObjectCommand::ClassDescriptor())
      classes.push_back(cls);
  return classes;
}

// One command of every value class, its values set off their defaults.
void FillStore(TCommandListmanager* store) {
  // The GUIDs count up from a fixed start, which keeps the written file the same on each run.
  int32_t guid = 100;
  for (const TCommandClassDescriptor* cls : ValueClasses()) {
    auto* c = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(cls->Create(store));
    // ASSERT_NE returns from FillStore only; the calling test goes on with a partly filled store
    // and fails at its own checks.
    ASSERT_NE(c, nullptr);
    c->SetCommandGUID(guid++);
    // Global classes accept only address 0. The storage tests look the commands up with the same
    // expression, so the two have to change together.
    c->SetAddress(cls->GetMaxAddress() == 0 ? 0 : 7);
    c->SetStartTime(Sec(2));
    c->SetDuration(Sec(1.5));
    // Multiples of one eighth are exact in binary: value 0 is 0.125, value 2 is 0.375 and value 49
    // is 6.25. No rounding can therefore blur the byte comparison.
    for (int32_t i = 0; i < c->GetValueCount(); ++i) c->SetValue(i, 0.125f * float(i + 1));
    // The mode commands have no values, so the loop above does nothing for them and their own
    // fields are set here.
    if (auto* light = dynamic_cast<TLumaGRIDLightSetParametersCommand*>(c)) {
      light->SetLightType(1);
      light->SetConnectedToObject(-2);
    }
    if (auto* fog = dynamic_cast<TLumaGRIDFogSetParametersCommand*>(c)) {
      fog->SetFogType(3);
      fog->SetRangeFog(true);
    }
    c->SetInterpolation(1);
    // Files the command under its address, which has to be set by now.
    c->GetCommandList();
  }
}

// Goes both ways: commands built in memory must produce the stored fixture, and the fixture loaded
// into a second store must produce itself. The first half catches a changed writer, the second a
// reader that drops or alters a field.
TEST_F(LumaGRIDCommandTest, EveryClassWritesTheFixtureAndReadsItBackByteIdentical) {
  FillStore(store.get());
  const fs::path written = File("written.txt");
  {
    TSectionItemDatei out;
    out.SetFileName(written);
    ASSERT_TRUE(out.OpenForWriting());
    int32_t n = 0;
    for (const TCommandClassDescriptor* cls : ValueClasses()) {
      TCommandList* list = store->GetCommandList(cls, cls->GetMaxAddress() == 0 ? 0 : 7, false);
      // Exactly one command per class is expected, so At(0) below is the one FillStore made.
      ASSERT_TRUE(list && list->Size() == 1) << cls->ClassName();
      list->At(0)->SaveToSection(out, "Command_" + std::to_string(n++));
    }
    // The file has to be closed before ReadAll compares it, and a failed close ends the test.
    ASSERT_TRUE(out.Close());
  }
  ASSERT_EQ(ReadAll(written), ReadAll(kFixtures / "lumagrid_commands.txt")) << "written to " << written;

  // Made by type number from the fixture and written again: the same bytes.
  TCommandListmanager loaded(&host, &access);
  TSectionItemDatei in;
  in.SetFileName(kFixtures / "lumagrid_commands.txt");
  ASSERT_TRUE(in.OpenForReading());
  const fs::path again = File("again.txt");
  TSectionItemDatei out;
  out.SetFileName(again);
  ASSERT_TRUE(out.OpenForWriting());
  for (size_t n = 0; n < ValueClasses().size(); ++n) {
    const std::string section = "Command_" + std::to_string(n);
    TCustomCommand* c = LoadCommandFromSection(&loaded, in, section);
    ASSERT_NE(c, nullptr) << section;
    // Descriptors are compared by address: there is one object per class, and section n must give
    // back the n-th class.
    EXPECT_EQ(&c->Descriptor(), ValueClasses()[n]);
    c->SaveToSection(out, section);
  }
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadAll(again), ReadAll(kFixtures / "lumagrid_commands.txt"));
}

// Writes a command, reads it into another store and writes the copy again. Equal bytes show that
// the reader lost nothing the writer stores, without comparing the fields one by one. The file
// names are reused for each class.
TEST_F(LumaGRIDCommandTest, BinaryRecordsRoundTripEveryClass) {
  FillStore(store.get());
  for (const TCommandClassDescriptor* cls : ValueClasses()) {
    SCOPED_TRACE(cls->ClassName());
    TCustomCommand* original = store->GetCommandList(cls, cls->GetMaxAddress() == 0 ? 0 : 7, false)->At(0);
    {
      // The inner block ends the stream's life, so the file is closed before it is opened again
      // for reading.
      TKELFileStream out(File("first.bin"), -1, true, false);
      WriteCommandBinary(original, out);
    }
    TCommandListmanager other(&host, &access);
    TCustomCommand* copy = nullptr;
    {
      TKELFileStream in(File("first.bin"), 0, true, false);
      copy = ReadCommandBinary(&other, in, false);
      ASSERT_NE(copy, nullptr);
      // The reader must stop exactly at the end of the record; records that follow one another
      // would otherwise be read from a wrong position.
      EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
    EXPECT_EQ(&copy->Descriptor(), cls);
    {
      TKELFileStream out(File("second.bin"), -1, true, false);
      WriteCommandBinary(copy, out);
    }
    const std::string bytes = ReadAll(File("first.bin"));
    EXPECT_EQ(ReadAll(File("second.bin")), bytes);
    // A record cut short stops with a record error, never reads past the end.
    WriteAll(File("cut.bin"), bytes.substr(0, bytes.size() - 1));
    TKELFileStream cut(File("cut.bin"), 0, true, false);
    // One missing byte is the smallest cut, and it hits the last field read, where a missing
    // length check would show.
    EXPECT_THROW(ReadCommandBinary(&other, cut, false), ECommandRecordError);
  }
}

TEST_F(LumaGRIDCommandTest, OlderFilesAreConvertedOnLoad) {
  struct TCase {
    // Expected values after loading, not the stored ones. The rows for 4.96 and 4.97 differ only
    // in the camera, the one value whose conversion still applies at 4.96. In the 4.00 row a scale
    // of 2 turns into 1/2 = 0.5, a scale of 0 has no reciprocal and becomes 1e6, and a position of
    // 0.25 becomes -0.25.
    const char* file;
    float objectRotationX, lightRotationY, lightRotationZ, modifierScaleX, modifierScaleY, modifierPositionX,
        maskRotation, cameraZ;
  } cases[] = {
      // Below 4.01 rotations and the modifier position turn round and the modifier scale
      // is a reciprocal (0 standing for 1e6); below 4.97 the camera moves back.
      {"project_v400.txt", -10, -20, 30, 1e6f, 0.5f, -0.25f, -15, -2.0055554f},
      {"project_v496.txt", 10, 20, 30, 0, 2, 0.25f, 15, -2.0055554f},
      {"project_v497.txt", 10, 20, 30, 0, 2, 0.25f, 15, -2.0f},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.file);
    TCommandListmanager loaded(&host, &access);
    TSectionItemDatei in;
    OpenProjectFile(in, kFixtures / t.file);
    // The lambda returns a value, so it can only use EXPECT_NE; the ASSERT_TRUE below then stops
    // the round before a null pointer is used.
    auto load = [&](const char* section) {
      auto* c = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(LoadCommandFromSection(&loaded, in, section));
      EXPECT_NE(c, nullptr) << section;
      return c;
    };
    TLumaGRIDCustomFadeValuesCommand* objectRotation = load("Command_0");
    TLumaGRIDCustomFadeValuesCommand* lightRotation = load("Command_1");
    TLumaGRIDCustomFadeValuesCommand* modifierScale = load("Command_2");
    TLumaGRIDCustomFadeValuesCommand* modifierPosition = load("Command_3");
    TLumaGRIDCustomFadeValuesCommand* maskRotation = load("Command_4");
    TLumaGRIDCustomFadeValuesCommand* camera = load("Command_5");
    ASSERT_TRUE(objectRotation && lightRotation && modifierScale && modifierPosition && maskRotation && camera);
    EXPECT_EQ(objectRotation->GetValue(0), t.objectRotationX);
    EXPECT_EQ(lightRotation->GetValue(1), t.lightRotationY);
    EXPECT_EQ(lightRotation->GetValue(2), t.lightRotationZ) << "the light's Z keeps its sign";
    EXPECT_EQ(modifierScale->GetValue(0), t.modifierScaleX);
    EXPECT_EQ(modifierScale->GetValue(1), t.modifierScaleY);
    EXPECT_EQ(modifierPosition->GetValue(0), t.modifierPositionX);
    EXPECT_EQ(modifierPosition->GetValue(1), 0.75f) << "Y keeps its sign";
    EXPECT_EQ(maskRotation->GetValue(0), t.maskRotation);
    // Compared with a tolerance, as the moved camera position may be the result of a calculation;
    // the other values must match exactly.
    EXPECT_FLOAT_EQ(camera->GetValue(2), t.cameraZ);
  }
}

// ---------------------------------------------------------------------------------------
// Light and fog modes

TEST_F(LumaGRIDCommandTest, ModeCommandsStartAtTheDeviceDefaultsAndShowThemInTheirHints) {
  auto* light = Make<TLumaGRIDLightSetParametersCommand>(5, Sec(1), Sec(3));
  // Make passed three seconds, but the class has no duration and reports 0.
  EXPECT_EQ(light->Duration(), 0);
  EXPECT_EQ(light->LightType(), 2);
  EXPECT_EQ(light->ConnectedToObject(), LumaGRIDNotConnected);
  EXPECT_TRUE(light->HasDefaultValues());
  std::string hint = light->GetHintText(1, 2);
  EXPECT_NE(hint.find("\r\nLight-type: Directional-light (default)"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("Connected to"), std::string::npos);
  // The connection is relative to the light's own address, so 0 means the light's own device. It
  // is a real connection and ends the default state.
  light->SetConnectedToObject(0);
  EXPECT_FALSE(light->HasDefaultValues());
  EXPECT_NE(light->GetHintText(1, 2).find("\r\nConnected to Self"), std::string::npos);
  // Address 5 with the relative value -7 gives device -2. That lies below the first device, so the
  // text ends in an exclamation mark.
  light->SetConnectedToObject(-7);
  EXPECT_NE(light->GetHintText(1, 2).find("\r\nConnected to device[-2] (relative: -7) !"), std::string::npos);
  // 5 + 3 = 8 is a valid device and gets no mark; ends_with would fail if one followed.
  light->SetConnectedToObject(3);
  hint = light->GetHintText(1, 2);
  EXPECT_TRUE(hint.ends_with("\r\nConnected to device[8] (relative: 3)")) << hint;

  auto* fog = Make<TLumaGRIDFogSetParametersCommand>(5, Sec(1), 0);
  EXPECT_TRUE(fog->HasDefaultValues());
  EXPECT_NE(fog->GetHintText(1, 2).find("\r\nFog-type: No-fog (default)"), std::string::npos);
  fog->SetRangeFog(true);
  EXPECT_NE(fog->GetHintText(1, 2).find("\r\n - using range-based-fog"), std::string::npos);

  // Modes outside the name lists read as missing keys.
  WriteAll(File("modes.txt"), "[Light]\r\nType=55\r\nAddress=4\r\nLightType=7\r\nConnectedToObject=2\r\n"
                              "[Fog]\r\nType=76\r\nAddress=4\r\nFogType=4\r\nRangeFog=1\r\n");
  TSectionItemDatei in;
  in.SetFileName(File("modes.txt"));
  ASSERT_TRUE(in.OpenForReading());
  auto* readLight = dynamic_cast<TLumaGRIDLightSetParametersCommand*>(LoadCommandFromSection(store.get(), in, "Light"));
  auto* readFog = dynamic_cast<TLumaGRIDFogSetParametersCommand*>(LoadCommandFromSection(store.get(), in, "Fog"));
  ASSERT_TRUE(readLight && readFog);
  // The stored 7 is no known light type and is replaced by the default 2, while the connection
  // from the same section is still read. The fog type 4 likewise falls back to 0 and RangeFog
  // stays set.
  EXPECT_EQ(readLight->LightType(), 2);
  EXPECT_EQ(readLight->ConnectedToObject(), 2);
  EXPECT_EQ(readFog->FogType(), 0);
  EXPECT_TRUE(readFog->RangeFog());
}

// ---------------------------------------------------------------------------------------
// The load-object command a command belongs to

TEST_F(LumaGRIDCommandTest, FindLoadObjectCommandTable) {
  // The tolerance after an object depends on the zoom. The value is global and outlives the test,
  // so it is set back to 0 at the end.
  SetLumaGRIDTimePerPixel(double(Sec(0.1)));  // three pixels: 0.3 s
  auto* first = Make<TLumaGRIDObjectLoadObjectCommand>(10, Sec(10), Sec(10));    // 10 .. 20
  auto* second = Make<TLumaGRIDObjectLoadObjectCommand>(10, Sec(21.2), Sec(5));  // loaded from 20.2 .. 26.2
  // The preload moves the start of the covered range from 21.2 to 20.2 and leaves the end at 26.2.
  // The gap after the first object is therefore 20 to 20.2, with its middle at 20.1.
  second->SetPreloadTime(Sec(1));
  auto* third = Make<TLumaGRIDObjectLoadObjectCommand>(12, Sec(30), Sec(5));     // 30 .. 35
  // A start at 20.05 lies before the middle of the gap and still belongs to the first object;
  // 20.15 lies after it and belongs to none. With no object following, the three pixels count:
  // 26.2 + 0.3 = 26.5, so 26.4 is accepted and 26.6 is not. The range 19 to 21 reaches from the
  // first object into the second and fits neither. Address 11 holds no object, so only the
  // neighbour search gets from there to address 12.
  struct TCase {
    const char* what;
    int32_t address;
    double start, duration;
    int32_t target;
    bool neighbours;
    TLumaGRIDObjectLoadObjectCommand* expected;
  } cases[] = {
      {"inside", 11, 12, 2, 10, false, first},
      {"within the half gap after the end", 11, 20.05, 0.1, 10, false, first},
      {"past the half gap, before the next one", 11, 20.15, 0.01, 10, false, nullptr},
      {"the next one", 11, 20.5, 0.1, 10, false, second},
      {"within three pixels after the last one", 11, 26.4, 0.5, 10, false, second},
      {"past three pixels", 11, 26.6, 0.5, 10, false, nullptr},
      {"across the boundary of two", 11, 19, 2, 10, false, nullptr},
      {"before any", 11, 2, 1, 10, false, nullptr},
      {"neighbours: nearest first", 11, 31, 1, 11, true, third},
      {"without neighbours only the address", 11, 31, 1, 11, false, nullptr},
      {"a target above the range", 11, 12, 1, 300, true, nullptr},
      {"a target below the range", 11, 12, 1, -1, true, nullptr},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.what);
    auto* c = Make<TLumaGRIDObjectFadeColorRGBCommand>(t.address, Sec(t.start), Sec(t.duration));
    TLumaGRIDObjectLoadObjectCommand* found = nullptr;
    // The return value and the pointer must agree: on failure found is null, not left over from an
    // earlier call.
    EXPECT_EQ(c->FindLoadObjectCommand(found, t.target, t.neighbours, false, 0, 0, nullptr), t.expected != nullptr);
    EXPECT_EQ(found, t.expected);
    // Removed again, so that the next case meets only the three load-object commands.
    c->Delete();
  }
  // The own-address form, and the media requirement.
  auto* own = Make<TLumaGRIDObjectFadePositionCommand>(12, Sec(31), Sec(1));
  TLumaGRIDObjectLoadObjectCommand* found = nullptr;
  EXPECT_TRUE(own->FindOwnLoadObjectCommand(found));
  EXPECT_EQ(found, third);
  // With the second argument true an object counts only if it has something to show. The same
  // object was found without it just before, and is found again once an image name is set.
  EXPECT_FALSE(own->FindOwnLoadObjectCommand(found, true)) << "no image, no video";
  third->SetImageFileName(0, "picture.png");
  EXPECT_TRUE(own->FindOwnLoadObjectCommand(found, true));
  EXPECT_FALSE(own->FindLoadObjectCommand(found, 12, false, false, 0, 0, nullptr)) << "the own address is skipped";
  SetLumaGRIDTimePerPixel(0);
}

TEST_F(LumaGRIDCommandTest, AddressDragsStopUnderAnotherObjectThatStays) {
  // Covers 0 to 20 s and so the whole time of the fade, 5 to 7 s. Only the address decides the
  // outcome here.
  Make<TLumaGRIDObjectLoadObjectCommand>(6, Sec(0), Sec(20));
  auto* fade = Make<TLumaGRIDObjectFadeColorRGBCommand>(5, Sec(5), Sec(2));
  int32_t delta = 1;
  // The delta is changed in place. A value of 0 means the drag may not move the command.
  fade->ClampAddressDelta(delta);
  EXPECT_EQ(delta, 0) << "a load-object command that stays covers the target";
  // Only the target address is looked at: the drag from 5 to 7 passes over the object on 6 and is
  // allowed.
  delta = 2;
  fade->ClampAddressDelta(delta);
  EXPECT_EQ(delta, 2) << "no load-object command on 7";
  auto* onSix = store->GetCommandList(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), 6, false)->At(0);
  // Selected commands take part in the drag, so the object leaves address 6 and no longer blocks
  // it.
  onSix->SetSelected(true);
  delta = 1;
  fade->ClampAddressDelta(delta);
  EXPECT_EQ(delta, 1) << "the load-object command moves along";
}

TEST_F(LumaGRIDCommandTest, AMovedLightKeepsPointingAtItsObject) {
  Make<TLumaGRIDObjectLoadObjectCommand>(7, Sec(0), Sec(20));
  auto* light = Make<TLumaGRIDLightSetParametersCommand>(5, Sec(5), 0);
  light->SetConnectedToObject(2);
  // The target is looked up before the move, while 5 + 2 = 7 still names the object. After the
  // move to 6 the old relative value would point at 8, so UpdateReferences turns it into 7 - 6 =
  // 1.
  light->ResolveReferences();
  light->ChangeAddress(6);
  light->UpdateReferences(1);
  EXPECT_EQ(light->Address(), 6);
  EXPECT_EQ(light->ConnectedToObject(), 1);

  // A connection to an address outside the range is kept as it is.
  light->SetConnectedToObject(400);
  light->ResolveReferences();
  light->UpdateReferences(0);
  EXPECT_EQ(light->ConnectedToObject(), 400);
}

TEST_F(LumaGRIDCommandTest, ShaderValuesBeyondTheAssignedDimensionsKeepTheirDefaults) {
  // The template argument is the entry in the shader assignment of the object on the same address;
  // this command follows entry 2.
  auto* value = Make<TLumaGRIDShaderFadeValueCommand<2>>(3, Sec(1), Sec(1));
  value->SetValue(0, 0.5f);
  value->SetValue(1, 0.5f);
  EXPECT_EQ(value->GetPickerValueCount(), 1) << "no load-object command: one dimension";
  EXPECT_EQ(value->GetValue(1), 0.0f);
  auto* load = Make<TLumaGRIDObjectLoadObjectCommand>(3, Sec(0), Sec(10));
  // The last number is the dimension of entry 2. With 3 dimensions the values 0 to 2 can be set,
  // and value 3 still ignores what is written.
  load->SetShaderAssignment(2, {31, 0, 3});
  EXPECT_EQ(value->GetPickerValueCount(), 3);
  value->SetValue(2, 0.5f);
  value->SetValue(3, 0.5f);
  EXPECT_EQ(value->GetValue(2), 0.5f);
  EXPECT_EQ(value->GetValue(3), 0.0f);
  value->SetValue(0, 0.0f);
  value->SetValue(2, 0.0f);
  // Value 1 is not reset here. It now lies within the three dimensions, so this also shows that
  // the 0.5 written while there was one dimension left nothing behind.
  EXPECT_TRUE(value->HasDefaultValues());
}

// A shader value is named after what the own object's effect says of the variable its
// entry drives; without a description, shader rendering or object it keeps its key.
TEST_F(LumaGRIDCommandTest, ShaderValueNamesComeFromTheEffectsDescriptions) {
  const fs::path effect = File("names.fx");
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before an effect is read. A description belongs to the technique line above it; the one under
  // Other must not show up while Glow is in use.
  std::ofstream(effect) << "technique Glow\n"
                           "// MOX: fShaderVar[4] Glow amount\n"
                           "// MOX: fShaderVar[5] Glow radius\n"
                           "// MOX: colorShaderVar[2] Tint\n"
                           "technique Other\n"
                           "// MOX: colorShaderVar[3] Not this one\n";
  auto* value = Make<TLumaGRIDShaderFadeValueCommand<1>>(3, Sec(1), Sec(1));
  // Asks for one name more than the class has values, so index 4 covers the fallback for an index
  // outside.
  auto names = [&] {
    std::vector<std::string> out;
    for (int32_t i = 0; i < 5; ++i) out.push_back(value->GetValueDisplayName(i));
    return out;
  };
  const std::vector<std::string> keys = {"Parameter[0]", "Parameter[1]", "Parameter[2]", "Parameter[3]",
                                         value->GetValueKey(4)};
  EXPECT_EQ(names(), keys) << "no load-object command";
  auto* load = Make<TLumaGRIDObjectLoadObjectCommand>(3, Sec(0), Sec(10));
  // File, technique and assignment are all in place before rendering is switched on. The names
  // must stay the plain keys until then.
  load->SetShaderFile(effect.string());
  load->SetShaderTechniqueToUse("Glow");
  load->SetShaderAssignment(1, {4, 0, 2});
  EXPECT_EQ(names(), keys) << "no shader rendering";
  load->SetShaderRendering(true);
  // Value i takes the description of the variable i places after the destination: from 4, value 0
  // gets fShaderVar[4] and value 1 fShaderVar[5], and the next two have no description.
  // Destination 32 is a color, so its four parts share the one text of colorShaderVar[2]. For 33
  // and 34 the chosen technique describes nothing, and the bare channel names remain.
  struct {
    uint8_t destination;
    std::vector<std::string> names;
  } const cases[] = {
      {4, {"Glow amount", "Glow radius", "Parameter[2]", "Parameter[3]", keys[4]}},
      {32, {"Red Tint", "Green Tint", "Blue Tint", "Alpha Tint", keys[4] + " Tint"}},
      {33, {"Red", "Green", "Blue", "Alpha", keys[4]}},
      {34, {"Red", "Green", "Blue", "Alpha", keys[4]}},
  };
  for (const auto& c : cases) {
    load->SetShaderAssignment(1, {c.destination, 0, 4});
    EXPECT_EQ(names(), c.names) << int(c.destination);
  }
  // The assignment is still the color destination 34, which gave channel names a moment ago. An
  // unknown technique takes even these away and leaves the keys.
  load->SetShaderTechniqueToUse("Missing");
  EXPECT_EQ(names(), keys) << "a technique without descriptions";
}

TEST_F(LumaGRIDCommandTest, RepaintRangesOfTheFamilies) {
  // Collects the reported ranges in call order, and the order is part of the comparison below.
  std::vector<std::pair<int64_t, int64_t>> areas;
  store->OnCommandAreaChanged = [&](const TTrackClassDescriptor*, int32_t, const TCommandClassDescriptor*,
                                    int64_t start, int64_t end) { areas.emplace_back(start, end); };
  auto* c1 = Make<TLumaGRIDObjectFadeColorRGBCommand>(1, Sec(1), Sec(1));
  auto* c2 = Make<TLumaGRIDObjectFadeColorRGBCommand>(1, Sec(3), Sec(1));
  auto* c3 = Make<TLumaGRIDObjectFadeColorRGBCommand>(1, Sec(5), Sec(2));
  auto* m1 = Make<TLumaGRIDFogSetParametersCommand>(1, Sec(2), 0);
  auto* m2 = Make<TLumaGRIDFogSetParametersCommand>(1, Sec(6), 0);
  // Drops whatever making the commands has reported, so that only the five calls below count.
  areas.clear();
  c2->InvalidateArea();
  c1->InvalidateArea();
  c3->InvalidateArea();
  m1->InvalidateArea();
  m2->InvalidateArea();
  // A fade reaches from the start of the one before it to the end of the one after: the middle
  // one, at 3 s, gives 1 to 7. The first begins at its own start and the last runs to MaxShowTime.
  // A mode command without a predecessor begins at 0 and ends where the next one starts, so the
  // first gives 0 to 6. Fades and modes share address 1 but do not limit each other.
  EXPECT_EQ(areas, (std::vector<std::pair<int64_t, int64_t>>{{Sec(1), Sec(7)},
                                                             {Sec(1), Sec(4)},
                                                             {Sec(3), MaxShowTime},
                                                             {0, Sec(6)},
                                                             {Sec(2), MaxShowTime}}));
}

}  // namespace

namespace {
// The 3D output's side, as TakeOverValuesAtLocator reaches it: position values and a
// set-parameters record on address 4, nothing elsewhere.
bool LocatorDeviceValues(const TLumaGRIDCommandClass& cls, int32_t address, std::vector<float>& values) {
  // False tells the caller that the device has nothing to offer, and the command keeps its
  // defaults. The class is recognised by the address of its descriptor.
  if (address != 4 || &cls != &TLumaGRIDObjectFadePositionCommand::ClassDescriptor()) return false;
  values = {1.5f, -2.0f, 7.25f, 99.0f};  // one more than the class holds
  return true;
}
bool LocatorStatus(int32_t address, TKEL_SetParametersStatus& status) {
  if (address != 4) return false;
  status.DrawOrder = 17;
  status.BlendDestFunc = 2;
  return true;
}
}  // namespace

// The same steps run on address 4, where the hooks answer, and on address 5, where they decline
// and the defaults of 0 have to stay. The fourth value the hook delivers has no slot in the
// command and must do no harm.
TEST_F(LumaGRIDCommandTest, AnInsertedCommandTakesOverWhatTheDeviceShowsAtTheLocator) {
  SetLumaGRIDDeviceValueHooks({&LocatorDeviceValues, &LocatorStatus});
  struct {
    int32_t address;
    float x;
    int32_t drawOrder;
  } cases[] = {{4, 1.5f, 17}, {5, 0.0f, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.address);
    auto* position = Make<TLumaGRIDObjectFadePositionCommand>(t.address, Sec(10), Sec(1));
    position->TakeOverValuesAtLocator();
    EXPECT_EQ(position->GetValue(0), t.x);
    if (t.address == 4) {
      EXPECT_EQ(position->GetValue(1), -2.0f);
      EXPECT_EQ(position->GetValue(2), 7.25f);
    }
    auto* parameters = Make<TLumaGRIDObjectSetParametersCommand>(t.address, Sec(10), 0);
    parameters->TakeOverValuesAtLocator();
    EXPECT_EQ(parameters->Status().DrawOrder, t.drawOrder);
  }
  // The hooks are global function pointers; emptying them keeps later tests from getting these
  // values.
  SetLumaGRIDDeviceValueHooks({});
}

// A relative device reference in each text style; an absolute address outside the devices
// is marked, the special values have their own words whatever the style.
TEST(LumaGRIDDeviceConnectionText, EachStyleFormatsTheReference) {
  struct Case {
    // The shown device is own plus relative: 10 - 3 = 7 for instance.
    int32_t own, relative, style;
    const char* text;
  };
  // 298 + 5 = 303 lies above the last device 299 and 2 - 5 = -3 below the first, so both are
  // marked whatever their style. The styles in use are 0 to 4; 5 is unknown and gives an empty
  // text. The last two rows pair the special values with styles that would otherwise print a
  // number.
  const Case cases[] = {
      {10, 5, 0, "device[15] (relative: 5)"},
      {10, -3, 1, "[7] (relative: -3)"},
      {10, 5, 2, "5= device[15]"},
      {10, 5, 3, "= device[15]"},
      {298, 5, 4, "[303] !"},
      {2, -5, 0, "device[-3] (relative: -5) !"},
      {10, 5, 5, ""},
      {10, LumaGRIDNotConnected, 3, "No connection"},
      {10, 0, 4, "Self"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDeviceConnectionText(c.own, c.relative, c.style), c.text) << c.own << ' ' << c.relative << ' ' << c.style;
}
