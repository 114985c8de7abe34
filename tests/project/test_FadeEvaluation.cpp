/*
 * Checks EvaluateFadeValuesAtTime, which works out a sub-track's values at one moment from its
 * list of fade commands. The fixture registers three small command classes, Add puts filled
 * commands into the store, and List hands the resulting list to the evaluation. One call answers
 * in several ways, and the tests compare them: the returned active command, the values in current,
 * the end values in target and the changed flag. Whole-turn rotations, very short fades, the slot
 * limit and curve files have tests of their own, the last on a derived fixture that starts the
 * curve unit first.
 */
#include "project/FadeEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "CommandTestSupport.h"
#include "foundation/Datei_Stream.h"
#include "project/Curve.h"
#include "project/SubTrackCommands.h"
#include "support/TempEnvironment.h"

using namespace cmdtest;
namespace fs = std::filesystem;

namespace {

// Class descriptor shared by the three test commands, which differ only in name, factory and type
// ID. Each is registered directly under TCustomSubTrackFadeValuesCommand, even the two whose C++
// base is TEvalValuesCommand. Addresses end at 63, so the 0 and 7 used below are in range.
class TFadeEvalClass : public TCustomSubTrackFadeValuesCommand::TClass {
 public:
  TFadeEvalClass(std::string name, TFactory factory, int32_t typeID)
      : TCustomSubTrackFadeValuesCommand::TClass(std::move(name), &TCustomSubTrackFadeValuesCommand::ClassDescriptor(),
                                                 factory),
        typeID_(typeID) {}
  int32_t GetCommandTypeID() const override { return typeID_; }
  int32_t GetMaxAddress() const override { return 63; }

 private:
  int32_t typeID_;
};

// Three plain values in -1000 .. 1000.
class TEvalValuesCommand : public TCustomSubTrackFadeValuesCommand {
 public:
  // Each constructor in this hierarchy calls InitValues again. While a base class is being
  // constructed, virtual calls reach that base's overrides, so this call can only see three
  // values; the call in a derived constructor is the first that can see a value count of 1 or 102.
  explicit TEvalValuesCommand(TCommandListmanager* store) : TCustomSubTrackFadeValuesCommand(store) { InitValues(); }
  static const TFadeEvalClass& ClassDescriptor() {
    static const TFadeEvalClass d("TEvalValuesCommand", &CreateCommandOf<TEvalValuesCommand>, 960);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  int32_t GetValueCount() const override { return 3; }
  float GetMinValue(int32_t) const override { return -1000.0f; }
  float GetMaxValue(int32_t) const override { return 1000.0f; }
};

// One angle in degrees, whole turns at 36000 hundredths.
class TEvalRotationCommand : public TEvalValuesCommand {
 public:
  explicit TEvalRotationCommand(TCommandListmanager* store) : TEvalValuesCommand(store) { InitValues(); }
  static const TFadeEvalClass& ClassDescriptor() {
    static const TFadeEvalClass d("TEvalRotationCommand", &CreateCommandOf<TEvalRotationCommand>, 961);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  int32_t GetValueCount() const override { return 1; }
  int32_t GetValueWrap() const override { return 36000; }
};

// More values than the evaluation has slots.
class TEvalWideCommand : public TEvalValuesCommand {
 public:
  explicit TEvalWideCommand(TCommandListmanager* store) : TEvalValuesCommand(store) { InitValues(); }
  static const TFadeEvalClass& ClassDescriptor() {
    static const TFadeEvalClass d("TEvalWideCommand", &CreateCommandOf<TEvalWideCommand>, 962);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  // One more than the 101 slots, the smallest count that goes over the limit.
  int32_t GetValueCount() const override { return 102; }
};

// One command as a table row writes it. Interpolation comes last and defaults to 0, linear, so
// only cubic rows name it; values left out of a row are zero.
struct TCmd {
  double Start, Duration;  // seconds
  float V[3];
  int32_t Interpolation = 0;
};

class FadeEvaluationTest : public ::testing::Test {
 protected:
  FadeEvaluationTest() {
    RegisterCommandClasses({&TEvalValuesCommand::ClassDescriptor(), &TEvalRotationCommand::ClassDescriptor(),
                            &TEvalWideCommand::ClassDescriptor(), &TTestCommand::ClassDescriptor()});
  }
  // The store and the commands in it go first, while the class descriptors they were created from
  // are still registered.
  ~FadeEvaluationTest() override {
    store.reset();
    UnregisterCommandClasses();
  }

  template <class T = TEvalValuesCommand>
  T* Add(const TCmd& c, int32_t address = 0) {
    // Fills a new command from the row. The template argument picks the class, so the same row
    // type serves plain, rotation and wide commands.
    T* command = NewCommand<T>(store.get());
    command->SetAddress(address);
    command->SetStartTime(Sec(c.Start));
    command->SetDuration(Sec(c.Duration));
    // Bounded twice: a rotation command has one value although V holds three, and a wide command
    // has 102 of which V can supply only the first three. The wide test sets the others itself.
    for (int32_t i = 0; i < command->GetValueCount() && i < 3; ++i) command->SetValue(i, c.V[i]);
    command->SetInterpolation(c.Interpolation);
    command->GetCommandList();
    return command;
  }
  template <class T = TEvalValuesCommand>
  TCommandList* List(int32_t address = 0) {
    return store->GetCommandList(&T::ClassDescriptor(), address, false);
  }

  TSyncThreadAccessManager access;
  TFakeHost host;
  // Declared after access and host because it is built with pointers to both; members are
  // destroyed in reverse order, so it also goes before them. Tests that loop over cases assign a
  // new store per case, which drops the commands of the case before.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

// Active indexes Commands and also decides the expected target: the active command's own values,
// or the defaults when it is -1.
struct TEvalCase {
  const char* Name;
  std::vector<TCmd> Commands;
  double Time;  // seconds
  float Expected[3];
  int32_t Active;  // index of the active command, -1 for none
};

// Defaults {0, 0, -2} throughout: value 2 shows where the defaults enter a fade.
const TEvalCase kCases[] = {
    {"before the first command", {{1, 2, {1, 2, 4}}}, 0.5, {0, 0, -2}, -1},
    {"at a first fade's start: the defaults", {{1, 2, {1, 2, 4}}}, 1.0, {0, 0, -2}, 0},
    {"inside a linear first fade from the defaults", {{1, 2, {1, 2, 4}}}, 1.5, {0.25f, 0.5f, -0.5f}, 0},
    {"exactly at a fade's end", {{1, 2, {1, 2, 4}}}, 3.0, {1, 2, 4}, 0},
    {"after the fade", {{1, 2, {1, 2, 4}}}, 10.0, {1, 2, 4}, 0},
    {"a fade from the previous command", {{1, 2, {1, 2, 4}}, {3, 1, {0, 0, 0}}}, 3.5, {0.5f, 1, 2}, 1},
    {"a zero-length command applies at its start", {{1, 0, {1, 2, 4}}}, 1.0, {1, 2, 4}, 0},
    {"a zero-length command not before its start", {{1, 0, {1, 2, 4}}}, 0.9999999, {0, 0, -2}, -1},
    // Cubic without touching neighbours: smooth step, h01(0.25) = 0.15625.
    {"cubic, free neighbours", {{1, 1, {1.5f, 2, 4}, 1}}, 1.25, {1.5f * 0.15625f, 0.3125f, -2 + 6 * 0.15625f}, 0},
    // A [0,1] linear 1, B [1,2] cubic 3, C [2,3] linear 7. At s = 0.5: T0 = (1 - 0) / 1 x 1 = 1,
    // T1 = (7 - 3) / 2 = 2: 0.5 x 1 + 0.125 x 1 + 0.5 x 3 - 0.125 x 2 = 1.875. Value 2:
  // T0 = (0 - -2) / 1 = 2, so 0.125 x 2 = 0.25.
    {"cubic between touching linear neighbours",
     {{0, 1, {1, 0, 0}}, {1, 1, {3, 0, 0}, 1}, {2, 1, {7, 0, 0}}},
     1.5,
     {1.875f, 0, 0.25f},
     1},
    // s = 0.25: 0.84375 x 1 + 0.140625 x 1 + 0.15625 x 3 - 0.046875 x 2 = 1.359375;
  // value 2: 0.140625 x 2.
    {"cubic between touching linear neighbours, s 0.25",
     {{0, 1, {1, 0, 0}}, {1, 1, {3, 0, 0}, 1}, {2, 1, {7, 0, 0}}},
     1.25,
     {1.359375f, 0, 0.28125f},
     1},
    // Both neighbours cubic: T0 = (3 - 0) / 2 = 1.5, T1 = (7 - 1) / 2 = 3:
    // 0.5 + 0.1875 + 1.5 - 0.375 = 1.8125. Value 2: T0 = (0 - -2) / 2 = 1, 0.125 x 1.
    {"cubic between cubic neighbours",
     {{0, 1, {1, 0, 0}, 1}, {1, 1, {3, 0, 0}, 1}, {2, 1, {7, 0, 0}, 1}},
     1.5,
     {1.8125f, 0, 0.125f},
     1},
    // Z [0,0.5] -1, A [1,2] linear 1, B [2,3] cubic 3, C [3,4] linear 7. The start tangent
    // uses Z's duration: T0 = (1 - -1) / (1 + 0.5) = 4/3 (not 2/2 = 1), T1 = 2:
    // 0.5 + 0.125 x 4/3 + 1.5 - 0.25 = 1.9166667.
    {"cubic start tangent takes the duration before the previous",
     {{0, 0.5, {-1, 0, 0}}, {1, 1, {1, 0, 0}}, {2, 1, {3, 0, 0}, 1}, {3, 1, {7, 0, 0}}},
     2.5,
     {1.9166667f, 0, 0},
     2},
    // Previous command ends before this one starts: no start tangent; next does not touch.
    {"cubic with a gap before: smooth step from the previous",
     {{0, 0.5, {1, 0, 0}}, {1, 1, {3, 0, 0}, 1}},
     1.5,
     {2, 0, 0},
     1},
};

// A fade starts from the previous command's values, or from the defaults if it is the first. For
// the row inside a linear first fade, 1.5 s is a quarter of the way through 1 s to 3 s, so value 2
// is -2 + 6 x 0.25 = -0.5, while its target is already 4.
TEST_F(FadeEvaluationTest, TableOfFades) {
  const float defaults[3] = {0, 0, -2};
  for (const TEvalCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    store = std::make_unique<TCommandListmanager>(&host, &access);
    std::vector<TEvalValuesCommand*> commands;
    for (const TCmd& cmd : c.Commands) commands.push_back(Add(cmd));
    // No row expects 99, so every row has to overwrite current, and changed has to come back true.
    float current[3] = {99, 99, 99}, target[3] = {};
    bool changed = false;
    TCustomSubTrackFadeValuesCommand* active =
        EvaluateFadeValuesAtTime(List(), current, defaults, Sec(c.Time), 3, changed, target);
    EXPECT_EQ(active, c.Active < 0 ? nullptr : commands[size_t(c.Active)]);
    for (int i = 0; i < 3; ++i) {
      // The tolerance is needed for the cubic rows, whose expected values are rounded decimals
      // such as 1.9166667. Targets are not interpolated, so they get the tighter float comparison.
      EXPECT_NEAR(current[i], c.Expected[i], 1e-5) << "value " << i;
      EXPECT_FLOAT_EQ(target[i], c.Active < 0 ? defaults[i] : c.Commands[size_t(c.Active)].V[i]) << "target " << i;
    }
    EXPECT_TRUE(changed);
  }
}

// Three lists that hold no fade to evaluate: none at all, one of a command class without fade
// values, and one without commands. All must give the same answer as a time before the first
// command.
TEST_F(FadeEvaluationTest, NoUsableListGivesTheDefaults) {
  TTestCommand* other = NewCommand<TTestCommand>(store.get());
  other->SetAddress(0);
  other->GetCommandList();
  TCommandList* otherClass = store->GetCommandList(&TTestCommand::ClassDescriptor(), 0, false);
  // The last argument is true here, unlike in List(), because no command was added at address 7
  // and the test needs a list there all the same.
  TCommandList* empty = store->GetCommandList(&TEvalValuesCommand::ClassDescriptor(), 7, true);
  // If either pointer were null, the loop below would merely repeat the null case and still pass.
  ASSERT_TRUE(otherClass && empty);
  const float defaults[3] = {0.25f, 0.5f, 0.75f};
  // The cast gives all three entries one type; a bare nullptr would keep the loop's list type from
  // being deduced.
  for (TCommandList* list : {static_cast<TCommandList*>(nullptr), otherClass, empty}) {
    float current[3] = {9, 9, 9}, target[3] = {};
    bool changed = false;
    EXPECT_EQ(EvaluateFadeValuesAtTime(list, current, defaults, Sec(1), 3, changed, target), nullptr);
    for (int i = 0; i < 3; ++i) {
      // Compared exactly, since the defaults are to be handed over as they are, without arithmetic
      // on them.
      EXPECT_EQ(current[i], defaults[i]);
      EXPECT_EQ(target[i], defaults[i]);
    }
    EXPECT_TRUE(changed);
  }
}

TEST_F(FadeEvaluationTest, NilDefaultsCountAsZero) {
  Add({1, 2, {1, 2, 4}});
  float current[3] = {9, 9, 9}, target[3] = {9, 9, 9};
  bool changed = false;
  EXPECT_EQ(EvaluateFadeValuesAtTime(List(), current, nullptr, Sec(0.5), 3, changed, target), nullptr);
  // The arrays started at 9, so the zeros show that both were written although neither defaults
  // nor an active command supplied a value.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(current[i], 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target[i], 0.0f);
  // The first fade starts from zero.
  EXPECT_NE(EvaluateFadeValuesAtTime(List(), current, nullptr, Sec(2), 3, changed, nullptr), nullptr);
  // 2 s is halfway through the fade from 1 s to 3 s: 0.5 x 1 = 0.5, and value 2 gives 0.5 x 4 = 2.
  // This call also passes no target array.
  EXPECT_FLOAT_EQ(current[0], 0.5f);
  EXPECT_FLOAT_EQ(current[2], 2.0f);
}

TEST_F(FadeEvaluationTest, RotationsStartFromZeroAfterWholeTurns) {
  // AtHalf is the middle between the start actually used and the 90 degrees faded to. From 0 that
  // is 45; from 350 it is (350 + 90) / 2 = 220. A start of 360 taken as it stands would give 225
  // instead.
  struct TCase {
    float Previous, AtHalf;
  } const cases[] = {
      {360.0f, 45.0f},           // one turn: from 0
      {720.0f, 45.0f},           // two turns
      {-360.0f, 45.0f},          // a turn backwards
      {0.0f, 45.0f},             //
      {350.0f, 220.0f},          // not a whole turn: from 350
      {359.996f, 45.0f},         // rounds to 36000 hundredths
      {359.994f, 224.997f},      // rounds to 35999
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Previous);
    store = std::make_unique<TCommandListmanager>(&host, &access);
    // A zero-length command at time 0 puts the previous angle in place at once, so it is the start
    // value of the fade from 1 s to 2 s.
    Add<TEvalRotationCommand>({0, 0, {c.Previous}});
    Add<TEvalRotationCommand>({1, 1, {90}});
    float current = 0;
    bool changed = false;
    EvaluateFadeValuesAtTime(List<TEvalRotationCommand>(), &current, nullptr, Sec(1.5), 1, changed, nullptr);
    EXPECT_NEAR(current, c.AtHalf, 1e-3);
    // At the start the wrapped start value itself.
    EvaluateFadeValuesAtTime(List<TEvalRotationCommand>(), &current, nullptr, Sec(1), 1, changed, nullptr);
    // Solves AtHalf = (start + 90) / 2 for the start: 220 gives 350, and 45 gives 0. Doubling
    // AtHalf doubles its error too, hence the wider tolerance.
    EXPECT_NEAR(current, c.AtHalf * 2 - 90, 2e-3);
  }
}

// Times count in units of 100 ns, so 100000 units are ten milliseconds, the shortest duration at
// which cubic interpolation applies. At a quarter of the way linear gives 0.25 and the smooth step
// gives 3 x 0.0625 - 2 x 0.015625 = 0.15625.
TEST_F(FadeEvaluationTest, InterpolationBelowTenMillisecondsIsLinear) {
  struct TCase {
    int64_t Duration;
    float AtQuarter;  // value 0 of target 1.0
  } const cases[] = {{99999, 0.25f}, {100000, 0.15625f}, {Sec(2), 0.15625f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Duration);
    store = std::make_unique<TCommandListmanager>(&host, &access);
    // Added with zero length, then given its duration in raw units, because TCmd holds seconds and
    // the cases differ by a single unit.
    TEvalValuesCommand* fade = Add({1, 0, {1, 0, 0}, 1});
    fade->SetDuration(c.Duration);
    // The case depends on that one unit: a setter that rounded 99999 up would move the fade to the
    // cubic side.
    ASSERT_EQ(fade->Duration(), c.Duration);
    float current[3] = {};
    bool changed = false;
    // The integer division makes the quarter of 99999 units 24999, a progress of about 0.24999,
    // which the tolerance below covers.
    EvaluateFadeValuesAtTime(List(), current, nullptr, Sec(1) + c.Duration / 4, 3, changed, nullptr);
    EXPECT_NEAR(current[0], c.AtQuarter, 1e-4);
  }
}

// The flag is both input and output: the evaluation compares new values with those in current, may
// set the flag and does not clear it. A caller can therefore collect changes over several calls
// with one flag.
TEST_F(FadeEvaluationTest, ChangedIsOnlyEverSet) {
  Add({0, 0, {1, 2, 3}});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* Name;
    float Current0;
    bool ChangedIn, ChangedOut;
  } const cases[] = {
      {"same values stay unchanged", 1.0f, false, false},
      {"a different value sets it", 0.5f, false, true},
      {"set on entry stays set", 1.0f, true, true},
      {"an unordered comparison counts as equal", nan, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Values 1 and 2 already match the command, so value 0 alone decides the outcome.
    float current[3] = {c.Current0, 2, 3};
    bool changed = c.ChangedIn;
    EvaluateFadeValuesAtTime(List(), current, nullptr, Sec(1), 3, changed, nullptr);
    EXPECT_EQ(changed, c.ChangedOut);
    // The value is written in each case, also where NaN was replaced and the flag stayed false.
    EXPECT_EQ(current[0], 1.0f);
  }
}

// The scratch arrays hold 101 values: 101 are evaluated, a 102nd is neither read past
// the arrays nor written, and the call is logged.
TEST_F(FadeEvaluationTest, ValueCountIsCappedAtTheScratchSlots) {
  // Run for linear and cubic fades. The zero-length command at 0 s does not touch the fade at 1 s,
  // so the cubic run is a plain smooth step and reaches the same halfway values as the linear one.
  for (int32_t interpolation : {0, 1}) {
    SCOPED_TRACE(interpolation);
    store = std::make_unique<TCommandListmanager>(&host, &access);
    TEvalWideCommand* set = Add<TEvalWideCommand>({0, 0, {}});
    TEvalWideCommand* fade = Add<TEvalWideCommand>({1, 1, {}, interpolation});
    for (int32_t i = 0; i < 102; ++i) {
      set->SetValue(i, 10.0f);
      fade->SetValue(i, float(i + 1));
    }
    for (int32_t count : {101, 102}) {
      SCOPED_TRACE(count);
      // Larger than either count, and filled with -7, which no slot can reach, so a write to slot
      // 101 shows up.
      std::vector<float> current(103, -7.0f), target(103, -7.0f), defaults(103, 0.0f);
      bool changed = false;
      // The counter keeps running between calls, so the test looks at the difference. It is read
      // anew for each count because the halfway call below can raise it again.
      const int64_t before = FadeValueCountOverflows();
      EXPECT_EQ(EvaluateFadeValuesAtTime(List<TEvalWideCommand>(), current.data(), defaults.data(), Sec(2), count,
                                         changed, target.data()),
                fade);
      EXPECT_EQ(FadeValueCountOverflows() - before, count > 101 ? 1 : 0);
      for (int32_t i = 0; i < 101; ++i) {
        EXPECT_EQ(current[size_t(i)], float(i + 1));
        EXPECT_EQ(target[size_t(i)], float(i + 1));
      }
      EXPECT_EQ(current[101], -7.0f);
      EXPECT_EQ(target[101], -7.0f);
      // Halfway the scratch arrays are in use for every slot.
      EvaluateFadeValuesAtTime(List<TEvalWideCommand>(), current.data(), defaults.data(), Sec(1.5), count, changed,
                               nullptr);
      // Slot 100, the last one evaluated, fades from 10 to 101, so halfway it is 55.5.
      EXPECT_NEAR(current[100], (10.0f + 101.0f) / 2, 1e-4);
      EXPECT_EQ(current[101], -7.0f);
    }
  }
}

class FadeEvaluationCurveTest : public FadeEvaluationTest {
 protected:
  FadeEvaluationCurveTest() { InitUnit_Curve(); }
  // This body runs before the base destructor, so the store has to be emptied here: commands
  // holding a curve must be gone before the curve unit is finalized. The base destructor then
  // finds the store already empty.
  ~FadeEvaluationCurveTest() override {
    store.reset();
    FinalizeUnit_Curve();
  }
  // A curve file with the given samples.
  std::string WriteCurve(const char* name, const std::vector<double>& samples) {
    const fs::path file = env.Root() / name;
    TKELFileStream out(file, -1, false, false);
    out.WriteString(CurveFileHeaderText);
    out.WriteInteger(0);
    // Samples are given as fractions of full progress and stored as whole numbers, with 1.0
    // written as CurveSampleMax.
    for (double s : samples) out.WriteInteger(int32_t(std::lround(s * CurveSampleMax)));
    // Closed before the path is returned, so the samples are in the file when SetCurveFile opens
    // it.
    out.Close();
    return file.string();
  }
  TTempEnvironment env;
};

TEST_F(FadeEvaluationCurveTest, CurveShapesTheProgress) {
  // Two samples 0 and 0.6; past the last sample the curve runs to 1.0.
  const std::string curve = WriteCurve("shape.crv", {0.0, 0.6});
  TEvalValuesCommand* fade = Add({1, 1, {2, 0, 0}});
  fade->SetCurveFile(curve);
  ASSERT_NE(fade->Curve(), nullptr);
  // Each sample covers half of the fade from 1 s to 2 s. At 1.25 s the curve is midway between 0
  // and 0.6, so progress is 0.3 and the value 2 x 0.3 = 0.6. At 1.75 s it is midway between 0.6
  // and 1.0: 2 x 0.8 = 1.6.
  struct TCase {
    double Time;
    float Value;
  } const cases[] = {{1.0, 0.0f}, {1.25, 0.6f}, {1.5, 1.2f}, {1.75, 1.6f}, {2.0, 2.0f}, {3.0, 2.0f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Time);
    float current[3] = {};
    bool changed = false;
    EvaluateFadeValuesAtTime(List(), current, nullptr, Sec(c.Time), 3, changed, nullptr);
    EXPECT_NEAR(current[0], c.Value, 1e-6);
  }
  // With interpolation the curve's progress drives the Hermite step: s = 0.3 at 1.25 s.
  fade->SetInterpolation(1);
  float current[3] = {};
  bool changed = false;
  EvaluateFadeValuesAtTime(List(), current, nullptr, Sec(1.25), 3, changed, nullptr);
  // The smooth step of 0.3 is 3 x 0.09 - 2 x 0.027 = 0.216, so the value is 0.432 where the linear
  // fade gave 0.6.
  EXPECT_NEAR(current[0], 2.0 * (-2 * 0.027 + 3 * 0.09), 1e-5);
}

TEST_F(FadeEvaluationCurveTest, CurveWhoseFirstSampleIsAboveZeroJumpsAtTheStart) {
  const std::string curve = WriteCurve("jump.crv", {0.5, 0.75});
  TEvalValuesCommand* fade = Add({1, 1, {4, 0, 0}});
  fade->SetCurveFile(curve);
  float current[3] = {};
  bool changed = false;
  EvaluateFadeValuesAtTime(List(), current, nullptr, Sec(1), 3, changed, nullptr);
  // The fade begins at 0 and the first sample is 0.5, so exactly at the start the value is already
  // 0.5 x 4 = 2 rather than the 0 it comes from.
  EXPECT_NEAR(current[0], 2.0f, 1e-6);
}

}  // namespace
