#include <gtest/gtest.h>

#include "EditingTestSupport.h"

using namespace cmdtest;

namespace {

class CommandScalerTest : public ::testing::Test, public TEditingFixture {};

struct TScaleCase {
  const char* name;
  int32_t mode;
  bool anchorRight;
  double sourceStart, sourceEnd, targetStart, targetEnd;
  double start, duration;
  bool startOnly, point;
  double wantStart, wantEnd, wantFactor;
};

TEST_F(CommandScalerTest, MapsACommandFromItsSnapshotInEachMode) {
  const TScaleCase cases[] = {
      {"factor 2 anchored at the start", 0, false, 10, 20, 10, 30, 15, 1, false, false, 20, 22, 2.0},
      {"anchored at the end", 0, true, 10, 20, 0, 20, 15, 1, false, false, 10, 12, 2.0},
      {"mode 1 moves a command after the range", 1, false, 10, 20, 10, 30, 25, 1, false, false, 35, 36, 2.0},
      {"mode 1 moves a command before the range", 1, true, 10, 20, 5, 20, 8, 1, false, false, 3, 4, 1.5},
      {"mode 2 leaves it", 2, false, 10, 20, 10, 30, 25, 1, false, false, 25, 26, 2.0},
      {"mode 0 scales it", 0, false, 10, 20, 10, 30, 25, 1, false, false, 40, 42, 2.0},
      {"start only keeps the duration", 0, false, 10, 20, 10, 30, 15, 1, true, false, 20, 21, 2.0},
      {"a point command only moves its start", 0, false, 10, 20, 10, 30, 15, 0, false, true, 20, 20, 2.0},
  };
  int32_t address = 0;
  for (const TScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomCommand* command = c.point ? static_cast<TCustomCommand*>(Add<TPointCommand>(address, Sec(c.start), 0))
                                      : Add(address, Sec(c.start), Sec(c.duration));
    ++address;
    store->BeginScaling(c.mode, true);
    store->SetScaleStartOnly(c.startOnly);
    store->SetScalerRange(c.anchorRight, nullptr, Sec(c.sourceStart), Sec(c.sourceEnd), Sec(c.targetStart),
                          Sec(c.targetEnd));
    EXPECT_TRUE(store->ScalerActive());
    EXPECT_NEAR(double(store->Scaler().Factor), c.wantFactor, 1e-12);
    store->SetScalerPass(ScalerPassApply);
    // A second pass maps from the same snapshot: nothing accumulates.
    for (int pass = 0; pass < 2; ++pass) command->ApplyScalerStep(false);
    EXPECT_EQ(command->StartTime(), Sec(c.wantStart));
    EXPECT_EQ(command->StartTime() + command->Duration(), Sec(c.wantEnd));
    store->EndScaling();
    store->SetScaleStartOnly(false);
    EXPECT_EQ(command->ScalerData(), nullptr);
    EXPECT_EQ(store->ScalerSnapshots(), nullptr);
    EXPECT_FALSE(store->ScalerActive());
  }
}

struct TRangeCase {
  const char* name;
  bool anchorRight;
  int64_t sourceStart, sourceEnd, targetStart, targetEnd;
  int64_t wantSourceStart, wantSourceEnd, wantTargetStart, wantTargetEnd;
  long double wantFactor;
};

TEST_F(CommandScalerTest, WidensCollapsedRangesAndClampsTheFactor) {
  const int64_t s10 = Sec(10), s20 = Sec(20);
  const TRangeCase cases[] = {
      {"empty target at the anchored start", false, s10, s20, s10, s10, s10, s20, s10, s10 + 1, ScalerMinFactor},
      {"empty target at the anchored end", true, s10, s20, s20, s20, s10, s20, s20 - 1, s20, ScalerMinFactor},
      {"factor 5000", false, 0, Sec(1), 0, Sec(5000), 0, Sec(1), 0, Sec(5000), ScalerMaxFactor},
      {"a reversed target", false, s10, s20, Sec(15), Sec(12), s10, s20, Sec(15), Sec(12), ScalerMinFactor},
      {"empty source anchored at the start", false, s10, s10, -1, -1, s10, s10 + 1, s10, s10 + 1, 1.0L},
      {"empty source anchored at the end", true, s20, s10, -1, -1, s10 - 1, s10, s10 - 1, s10, 1.0L},
  };
  for (const TRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    store->SetScalerRange(c.anchorRight, nullptr, c.sourceStart, c.sourceEnd, c.targetStart, c.targetEnd);
    const TScalerData& s = store->Scaler();
    EXPECT_EQ(s.SourceStart, c.wantSourceStart);
    EXPECT_EQ(s.SourceEnd, c.wantSourceEnd);
    EXPECT_EQ(s.SourceLength, c.wantSourceEnd - c.wantSourceStart);
    EXPECT_EQ(s.TargetStart, c.wantTargetStart);
    EXPECT_EQ(s.TargetEnd, c.wantTargetEnd);
    EXPECT_EQ(s.Factor, c.wantFactor);
    EXPECT_TRUE(s.Valid);
  }

  // The free edge moves: the end when anchored at the start, the start when anchored at the end.
  store->SetScalerRange(false, nullptr, s10, s20, -1, -1);
  EXPECT_TRUE(store->MoveScalerTargetEdge(Sec(5)));
  EXPECT_EQ(store->Scaler().TargetEnd, Sec(25));
  EXPECT_EQ(store->Scaler().Factor, 1.5L);
  store->SetScalerRange(true, nullptr, s10, s20, -1, -1);
  store->MoveScalerTargetEdge(-Sec(10));
  EXPECT_EQ(store->Scaler().TargetStart, 0);
  EXPECT_EQ(store->Scaler().TargetEnd, s20);
}

// Source 10..20 s (the scaled commands end at 20 s), the target end dragged to 30 s, and a
// command that does not take part at 22 s: the limiting pass pulls the target end back to
// 22 s and the apply pass ends the last command there.
TEST_F(CommandScalerTest, TheLimitingPassStopsTheTargetAtAStandingNeighbour) {
  TTestCommand* a = Add(0, Sec(10), Sec(5));
  TTestCommand* b = Add(0, Sec(15), Sec(5));
  TTestCommand* standing = Add(0, Sec(22), Sec(1));
  PutInProgress({a, b});
  store->BeginScaling(ScalerModeMoveOutside, true);
  store->SetScalerRange(false, nullptr, Sec(10), Sec(20), -1, -1);
  int64_t delta = Sec(10);
  ASSERT_TRUE(store->MoveScalerTargetEdge(delta));
  int32_t noAddress = 0;
  EXPECT_TRUE(store->DragCommandsInProgress(a, MouseActionScaleCommands, delta, noAddress));

  EXPECT_EQ(store->Scaler().TargetEnd, Sec(22));
  EXPECT_NEAR(double(store->Scaler().Factor), 1.2, 1e-15);
  EXPECT_EQ(a->StartTime(), Sec(10));
  EXPECT_EQ(a->StartTime() + a->Duration(), Sec(16));
  EXPECT_EQ(b->StartTime(), Sec(16));
  EXPECT_EQ(b->StartTime() + b->Duration(), Sec(22));
  EXPECT_EQ(standing->StartTime(), Sec(22));
  EXPECT_EQ(standing->Duration(), Sec(1));
}

TEST_F(CommandScalerTest, AnOutsideEdgeLandsOnItsNeighbourAndOneTheTargetCannotMoveIsLeftAlone) {
  // Mode 1: the end of a command that straddles the source end follows the target end;
  // the neighbour at 32 s pulls the target end back so that it lands exactly there.
  TTestCommand* x = Add(0, Sec(15), Sec(10));
  TTestCommand* neighbour = Add(0, Sec(32), Sec(1));
  SelectOnly({x});
  store->BeginScaling(ScalerModeMoveOutside, true);
  store->SetScalerRange(false, nullptr, Sec(10), Sec(20), Sec(10), Sec(30));
  store->SetScalerPass(ScalerPassLimitSelected);
  x->ApplyScalerStep(false);
  EXPECT_EQ(store->Scaler().TargetEnd, Sec(27));
  store->SetScalerPass(ScalerPassApply);
  x->ApplyScalerStep(false);
  EXPECT_EQ(x->StartTime(), Sec(18.5));
  EXPECT_EQ(x->StartTime() + x->Duration(), neighbour->StartTime());
  store->EndScaling();

  // Mode 2: an edge outside the source stays where it is whatever the target, so a limit
  // it already crosses cannot be reached by narrowing the target: the check leaves the
  // scaler as it is (valid) instead of dividing by the zero shift.
  TTestCommand* y = Add(1, Sec(5), Sec(10));
  store->BeginScaling(ScalerModeIgnoreOutside, true);
  store->SetScalerRange(false, nullptr, Sec(10), Sec(20), Sec(10), Sec(30));
  y->EnsureScalerData(false);
  bool outside = false;
  const int64_t start = store->ScaleTime(true, outside, Sec(5));
  EXPECT_TRUE(outside);
  EXPECT_EQ(start, Sec(5));
  EXPECT_TRUE(store->ApplyScalerToCommand(y, true, start, Sec(5), 0, Sec(7), -1));
  EXPECT_TRUE(store->Scaler().Valid);
  EXPECT_EQ(store->Scaler().TargetStart, Sec(10));
  EXPECT_EQ(store->Scaler().TargetEnd, Sec(30));
  EXPECT_EQ(store->Scaler().Factor, 2.0L);
}

TEST_F(CommandScalerTest, SnapshotsLiveUntilTheScalingEnds) {
  TTestCommand* a = Add(0, Sec(10), Sec(1));
  TTestCommand* b = Add(0, Sec(12), Sec(1));
  store->BeginScaling(ScalerModeScaleAll, false);
  store->SetScalerRange(false, nullptr, Sec(10), Sec(13), -1, Sec(16));
  EXPECT_FALSE(timeline.areaRepaints.empty()) << "the target range is repainted";
  store->SetScalerPass(ScalerPassApply);
  a->ApplyScalerStep(false);
  b->ApplyScalerStep(false);
  int snapshots = 0;
  for (TCommandScalerData* d = store->ScalerSnapshots(); d; d = d->Next) {
    EXPECT_TRUE(d->Command == a || d->Command == b);
    ++snapshots;
  }
  EXPECT_EQ(snapshots, 2);
  EXPECT_EQ(b->ScalerData()->OrigStart, Sec(12));
  EXPECT_EQ(b->StartTime(), Sec(14));

  const int repaintsBefore = timeline.allRepaints;
  store->EndScaling();
  EXPECT_EQ(store->ScalerSnapshots(), nullptr);
  EXPECT_EQ(a->ScalerData(), nullptr);
  EXPECT_GT(timeline.allRepaints, repaintsBefore);

  // Deleting a command ends the scaling; the deleted command's snapshot goes with it.
  store->BeginScaling(ScalerModeScaleAll, true);
  store->SetScalerRange(false, nullptr, Sec(10), Sec(20), -1, -1);
  a->ApplyScalerStep(false);
  b->ApplyScalerStep(false);
  a->Delete();
  EXPECT_FALSE(store->ScalerActive());
  EXPECT_EQ(store->ScalerSnapshots(), nullptr);
  EXPECT_EQ(b->ScalerData(), nullptr);
}

}  // namespace
