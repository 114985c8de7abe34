/*
 * Feeds MIDI and free timecodes to a chase object and checks how it steers a playing show. For a
 * timecode the chase reads position and transport state from the engine, compares them with the
 * time it should be at, and answers with locate, rate and state calls plus a status text for the
 * adapter. The fake engine logs those calls in order, so tests compare whole sequences as well as
 * the chase's public fields. IdleTick covers the time between timecodes: it pauses after a
 * drop-out and puts a changed rate back. A fake millisecond tick sets the spacing of timecodes, so
 * a test has to advance it before sending the next one.
 */
#include "project/TimecodeChase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "platform/PlatformTime.h"

namespace {

uint32_t gChaseTick = 0;
uint32_t FakeChaseTick() { return gChaseTick; }

// Positions and timecodes count in units of 100 ns, so one millisecond is 10000 of them. The tick
// counts whole milliseconds and is not scaled.
constexpr int64_t kMs = 10000;

// Stands in for the show. The setters change the state and add a line to the call log, while the
// getters leave no trace.
class TFakeEngine : public ITimecodeChaseEngine {
 public:
  int64_t GetPosition() const override { return position; }
  void SetPosition(int64_t p) override {
    position = p;
    calls.push_back("locate " + std::to_string(p));
    // Runs in the middle of a locate, after the position has changed, so a test can send a
    // timecode while the chase is still busy with the previous one.
    if (onLocate) onLocate();
  }
  float GetPlaybackRate() const override { return rate; }
  void SetPlaybackRate(float r) override {
    rate = r;
    // The value is left out of the log, so tests look at the rate member for the number and at the
    // log only for the order.
    calls.push_back("rate");
  }
  uint8_t GetTransportState() const override { return state; }
  void SetTransportState(uint8_t s) override {
    state = s;
    calls.push_back("state " + std::to_string(s));
  }
  // Goes through the two setters, so a pause with a new position appears in the log as "state 2"
  // followed by "locate".
  void PauseAt(int64_t p) override {
    SetTransportState(2);
    SetPosition(p);
  }
  bool IsProjectLoading() const override { return loading; }
  bool HasActiveProject() const override { return hasProject; }
  int64_t GetProjectLength() const override { return length; }

  int64_t position = 0;
  float rate = 1.0f;
  // In these tests 1 is stopped, 2 paused and 3 playing.
  uint8_t state = 1;
  bool loading = false;
  bool hasProject = true;
  int64_t length = 3600000 * kMs;  // one hour
  std::vector<std::string> calls;
  std::function<void()> onLocate;
};

// Hands out its settings as a copy of the public member, so a test can change them between two
// timecodes. MIDI and free timecode report to separate texts.
class TFakeAdapter : public ITimecodeAdapter {
 public:
  TTimecodeAdapterSettings GetTimecodeSettings() const override { return settings; }
  void SetMidiTimecodeStatus(const std::string& text) override { midiStatus = text; }
  void SetFreeTimecodeStatus(const std::string& text) override { freeStatus = text; }
  TTimecodeAdapterSettings settings;
  std::string midiStatus;
  std::string freeStatus;
};

class TimecodeChaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gChaseTick = 100000;
    platform::SetTimeSourceForTests(&FakeChaseTick);
    // The flag is global and makes the chase refuse timecodes while it is true. Its old value is
    // kept here and put back in TearDown.
    wasClosing_ = ProgramClosing.exchange(false);
    // The preroll reappears as the extra 200 ms in the expected locate positions, the tolerance
    // below as the 500 ms drop-out deadline.
    adapter.settings.PrerollTimeMs = 200;
    adapter.settings.TolerancyTimeMs = 500;
  }
  void TearDown() override {
    ProgramClosing = wasClosing_;
    platform::SetTimeSourceForTests(nullptr);
  }

  // Two MIDI timecodes 40 ms apart whose advance is 40 ms - drift; the second one meets the
  // show playing at offset c ms (position - ChasePos).
  void MidiPair(int64_t drift, int64_t c) {
    engine.state = 3;
    // The first timecode only gives the second one something to be measured against. Its engine
    // calls are cleared further down so that the log holds just the reaction to the second.
    chase->ChaseMidiTimecode(adapter, false, 60000 * kMs);
    gChaseTick += 40;
    // With a drift of 10 the timecode advances 30 ms while the tick advances 40.
    const int64_t time = (60000 + 40 - drift) * kMs;
    // A positive offset puts the show ahead of the timecode, a negative one behind it.
    engine.position = time + c * kMs;
    engine.calls.clear();
    chase->ChaseMidiTimecode(adapter, false, time);
  }

  TFakeEngine engine;
  TFakeAdapter adapter;
  // The chase is built on the engine, which is declared earlier and therefore outlives it.
  std::unique_ptr<TTimecodeChase> chase = std::make_unique<TTimecodeChase>(engine);

 private:
  bool wasClosing_ = true;
};

TEST_F(TimecodeChaseTest, MidiRateLadderAndInSync) {
  struct TCase {
    int64_t c;
    double rate;
    const char* status;
  };
  // A negative offset means the show lags and must run faster. The slowing rates are reciprocals
  // of the catching-up ones, such as 1 / 1.2 against 1.2. Neighbouring entries mark the edges: 5
  // is still in sync and 6 is not, and -10 gets 0.25% where -11 gets 1%.
  const TCase cases[] = {
      {-2000, 2.0, "Catching up with 100%"},   {-1000, 1.5, "Catching up with 50%"},
      {-501, 1.5, "Catching up with 50%"},     {-101, 1.2, "Catching up with 20%"},
      {-51, 1.1, "Catching up with 10%"},      {-11, 1.01, "Catching up with 1%"},
      {-10, 1.0025, "Catching up with 0.25%"}, {-6, 1.0025, "Catching up with 0.25%"},
      {-5, 1.0, "In sync."},                   {0, 1.0, "In sync."},
      {5, 1.0, "In sync."},                    {6, 1 / 1.0025, "Slowing down with 0.25%"},
      {11, 1 / 1.01, "Slowing down with 1%"},  {51, 1 / 1.1, "Slowing down with 10%"},
      {101, 1 / 1.2, "Slowing down with 20%"}, {501, 1 / 1.5, "Slowing down with 50%"},
      {1001, 0.5, "Slowing down with 100%"},   {4999, 0.5, "Slowing down with 100%"},
  };
  for (const TCase& c : cases) {
    // A new chase for every entry keeps the interval and check times of the previous entry out of
    // the result. The adapter is copied for the same reason, so that its status starts empty.
    TTimecodeChase fresh(engine);
    TFakeAdapter a = adapter;
    engine.state = 3;
    fresh.ChaseMidiTimecode(a, false, 60000 * kMs);
    gChaseTick += 40;
    engine.position = (60040 + c.c) * kMs;
    engine.calls.clear();
    EXPECT_TRUE(fresh.ChaseMidiTimecode(a, false, 60040 * kMs));
    EXPECT_EQ(a.midiStatus, c.status) << c.c;
    EXPECT_NEAR(engine.rate, c.rate, 1e-6) << c.c;
    EXPECT_EQ(engine.calls, std::vector<std::string>({"rate"})) << "no locate, no state: " << c.c;
    EXPECT_EQ(fresh.ChaseOffsetMs, c.c);
    // A changed rate is due to be put back 1000 ms later. Zero means that no reset is pending,
    // which is right when the rate is already 1.
    EXPECT_EQ(fresh.RateResetTick, c.rate == 1.0 ? 0u : gChaseTick + 1000) << c.c;
    EXPECT_EQ(fresh.AccuracyLabel, "Accuracy (OK):");
    EXPECT_EQ(fresh.AccuracyValue, "0ms");
  }
}

TEST_F(TimecodeChaseTest, MidiDriftGivesAccuracyTextsAndOutOfRange) {
  struct TCase {
    int64_t drift;
    const char* label;
    bool outOfRange;
  };
  // Drift is judged by its size, not its sign: up to 10 ms is OK, 11 to 99 is LOW, and from 100
  // the timecode is ignored.
  const TCase cases[] = {
      {10, "Accuracy (OK):", false},    {-10, "Accuracy (OK):", false},
      {11, "Accuracy (LOW):", false},   {99, "Accuracy (LOW):", false},
      {-99, "Accuracy (LOW):", false},  {100, "Accuracy (TOO LOW):", true},
      {-100, "Accuracy (TOO LOW):", true},
  };
  for (const TCase& c : cases) {
    chase = std::make_unique<TTimecodeChase>(engine);
    adapter.midiStatus.clear();
    MidiPair(c.drift, 0);
    EXPECT_EQ(chase->ChaseDrift, c.drift);
    EXPECT_EQ(chase->AccuracyLabel, c.label) << c.drift;
    EXPECT_EQ(chase->AccuracyValue, std::to_string(c.drift) + "ms");
    if (c.outOfRange) {
      // The 40 ms in the text is the interval between the two timecodes, not the drift, and the
      // engine must be left alone.
      EXPECT_EQ(adapter.midiStatus, "ignored > timecode frequency out of range (40ms)...");
      EXPECT_TRUE(engine.calls.empty());
    } else {
      // Looks only at the start of the text: the find gives 0 when the status begins with
      // "ignored", and any other result passes.
      EXPECT_NE(adapter.midiStatus.find("ignored"), 0u) << adapter.midiStatus;
    }
  }
}

TEST_F(TimecodeChaseTest, MidiStartLocateAndResyncBeyondFiveSeconds) {
  adapter.settings.OffsetTimeMs = 1000;
  // Stopped: the first timecode starts the show before the preroll.
  EXPECT_TRUE(chase->ChaseMidiTimecode(adapter, false, 60000 * kMs));
  EXPECT_EQ(adapter.midiStatus, "Starting...");
  EXPECT_EQ(chase->ChasePos, 61000 * kMs) << "the MIDI offset is added";
  // The locate goes to 60000 + 1000 offset + 200 preroll = 61200 ms. ChasePos leaves the preroll
  // out.
  EXPECT_EQ(engine.calls,
            std::vector<std::string>({"locate " + std::to_string(61200 * kMs), "rate", "state 3"}));
  EXPECT_EQ(chase->NextCheckTick, gChaseTick + 10000);

  // Within 10 s of the start a far offset is caught up on the ladder, not resynced.
  gChaseTick += 40;
  // The show is 6000 ms behind the expected 61040, which is beyond the resync limit, but the tick
  // has not yet reached NextCheckTick.
  engine.position = (61040 - 6000) * kMs;
  engine.calls.clear();
  chase->ChaseMidiTimecode(adapter, false, 60040 * kMs);
  EXPECT_EQ(adapter.midiStatus, "Catching up with 100%");

  // After it, an offset beyond 5000 ms locates again, and the next resync waits 5 s.
  gChaseTick += 10000;
  // The tick is now 40 ms past NextCheckTick, so an offset of 5001 ms may resync. The target is
  // 70040 + 1000 + 200 = 71240 ms, and the transport keeps running without a state or rate call.
  engine.position = (71040 + 5001) * kMs;
  engine.calls.clear();
  chase->ChaseMidiTimecode(adapter, false, 70040 * kMs);
  EXPECT_EQ(adapter.midiStatus, "Resyncing...");
  EXPECT_EQ(engine.calls, std::vector<std::string>({"locate " + std::to_string(71240 * kMs)}));
  EXPECT_EQ(chase->NextCheckTick, gChaseTick + 5000);

  // A locate message pauses at the new place.
  engine.calls.clear();
  chase->ChaseMidiTimecode(adapter, true, 10000 * kMs);
  EXPECT_EQ(adapter.midiStatus, "Adjusting position...");
  // The pause has to come before the locate. The target is again timecode plus offset plus
  // preroll: 10000 + 1000 + 200 = 11200 ms.
  EXPECT_EQ(engine.calls,
            std::vector<std::string>({"state 2", "locate " + std::to_string(11200 * kMs), "rate"}));
  EXPECT_EQ(chase->NextCheckTick, gChaseTick + 50);
}

TEST_F(TimecodeChaseTest, MidiGuardAndProjectBounds) {
  engine.length = 60000 * kMs;
  // The return value tells whether the timecode was handled, not whether it moved the show. One
  // outside the project still returns true and is counted, while a refused one returns false and
  // is not.
  EXPECT_TRUE(chase->ChaseMidiTimecode(adapter, false, 60000 * kMs));
  EXPECT_EQ(adapter.midiStatus, "ignored > timecode behind project...") << "equal to the length";
  EXPECT_TRUE(engine.calls.empty());
  engine.hasProject = false;
  EXPECT_TRUE(chase->ChaseMidiTimecode(adapter, false, 0));
  EXPECT_EQ(adapter.midiStatus, "ignored > no project to sync to...");
  EXPECT_EQ(chase->TimecodeCount, 2);
  engine.hasProject = true;

  engine.loading = true;
  EXPECT_FALSE(chase->ChaseMidiTimecode(adapter, false, 0));
  EXPECT_EQ(adapter.midiStatus, "ignored > system busy...");
  engine.loading = false;
  // Busy and closing are global states, so both are cleared again straight after their check and
  // cannot spoil the later calls.
  SetProgramBusy(true);
  EXPECT_FALSE(chase->ChaseMidiTimecode(adapter, false, 0));
  SetProgramBusy(false);
  ProgramClosing = true;
  EXPECT_FALSE(chase->ChaseFreeTimecode(adapter, false, 0));
  ProgramClosing = false;
  EXPECT_EQ(chase->TimecodeCount, 2) << "refused timecodes do not count";

  // A timecode handled while the locate runs is refused as a recursion.
  bool nestedResult = true;
  // Copied inside the callback because the outer chase writes to the same status member and could
  // replace the text.
  std::string nestedStatus;
  engine.onLocate = [&] {
    nestedResult = chase->ChaseMidiTimecode(adapter, false, 0);
    nestedStatus = adapter.midiStatus;
  };
  // The engine is stopped, so this timecode starts the show. That brings the locate which triggers
  // the nested call, and the outer one must still finish with true.
  EXPECT_TRUE(chase->ChaseMidiTimecode(adapter, false, 1000 * kMs));
  EXPECT_FALSE(nestedResult);
  EXPECT_EQ(nestedStatus, "ignored > recursion...");
  EXPECT_FALSE(chase->ChaseInProgress) << "cleared when the chase ends";
}

TEST_F(TimecodeChaseTest, DropoutPauseAndRateReset) {
  // The lag of 200 ms also leaves a rate reset pending at 1000 ms, later than the pause at 500 ms.
  // The two effects of IdleTick can therefore be checked one after the other.
  MidiPair(0, -200);  // playing, rate 1.2 for a lag
  ASSERT_TRUE(chase->DropoutPauseArmed);
  EXPECT_EQ(chase->DropoutDeadline, gChaseTick + 500);
  const uint32_t deadline = chase->DropoutDeadline;
  engine.calls.clear();
  // One tick before the deadline nothing may happen; the deadline itself is enough to pause.
  chase->IdleTick(deadline - 1);
  EXPECT_TRUE(engine.calls.empty());
  chase->IdleTick(deadline);
  EXPECT_EQ(engine.calls, std::vector<std::string>({"state 2"}));
  EXPECT_FALSE(chase->DropoutPauseArmed);
  chase->IdleTick(deadline + 10);
  EXPECT_EQ(engine.calls.size(), 1u) << "the pause comes once";

  engine.calls.clear();
  // The rate goes back to 1 even though the show has been paused meanwhile, and the zero below
  // shows that the reset is used up.
  chase->IdleTick(chase->RateResetTick);
  EXPECT_EQ(engine.calls, std::vector<std::string>({"rate"}));
  EXPECT_FLOAT_EQ(engine.rate, 1.0f);
  EXPECT_EQ(chase->RateResetTick, 0u);

  // Stopped meanwhile: no pause.
  MidiPair(0, 0);
  // The pair was in sync and left no rate reset pending, so a logged call here could only be the
  // unwanted pause.
  engine.state = 1;
  engine.calls.clear();
  chase->IdleTick(chase->DropoutDeadline + 1);
  EXPECT_TRUE(engine.calls.empty());
}

class TimecodeChaseFreeTest : public TimecodeChaseTest {
 protected:
  // Primes at 60 s, then 40 ms later a timecode advanced 40 ms meets the playing show at
  // `offset` (ChasePos - position, 100 ns): measured speed 1.0, tolerance T 80 ms.
  void FreePair(int64_t offset) {
    // Stopped at first, so the priming timecode starts the show. It is then set to playing so that
    // the second one is chased.
    engine.state = 1;
    chase->ChaseFreeTimecode(adapter, false, 60000 * kMs);
    engine.state = 3;
    gChaseTick += 40;
    // The sign is the opposite of the MIDI offset: here a positive value means the timecode is
    // ahead of the show.
    engine.position = 60040 * kMs - offset;
    engine.calls.clear();
    chase->ChaseFreeTimecode(adapter, false, 60040 * kMs);
  }
};

TEST_F(TimecodeChaseFreeTest, FineLadderAndTolerancyText) {
  struct TCase {
    int64_t offset;
    double rate;
    const char* rung;
  };
  // This is the tolerance of 80 ms in 100 ns units. The rung depends on how far the offset lies
  // outside it: up to 30 units beyond still counts as in sync, and 31 picks the smallest step.
  const int64_t t = 800000;
  const TCase cases[] = {
      {-(t + 1000001), -1.0, "Catching up (200%)"}, {-(t + 1000000), 0.0, "Catching up (100%)"},
      {-(t + 50001), 0.9, "Catching up (10%)"},     {-(t + 5001), 0.99, "Catching up (1%)"},
      {-(t + 401), 0.9999, "Catching up (0.01%)"},  {-(t + 31), 0.99999, "Catching up (0.001%)"},
      {-(t + 30), 1.0, "In sync"},                  {0, 1.0, "In sync"},
      {t + 30, 1.0, "In sync"},                     {t + 31, 1.00001, "Slowing down (0.001%)"},
      {t + 401, 1.0001, "Slowing down (0.01%)"},    {t + 5001, 1.01, "Slowing down (1%)"},
      {t + 50001, 1.1, "Slowing down (10%)"},       {t + 500001, 2.0, "Slowing down (100%)"},
      {t + 1000001, 3.0, "Slowing down (200%)"},
  };
  for (const TCase& c : cases) {
    chase = std::make_unique<TTimecodeChase>(engine);
    FreePair(c.offset);
    EXPECT_DOUBLE_EQ(chase->ChaseSpeed, 1.0);
    // The step is added to the measured speed of 1.0, not multiplied with it. This is how the
    // largest negative step, 200%, arrives at 1 - 2 = -1.
    EXPECT_NEAR(engine.rate, c.rate, 1e-6) << c.offset;
    EXPECT_EQ(adapter.freeStatus, std::string("Tolerancy: 80.0ms - ") + c.rung + "...") << c.offset;
    EXPECT_EQ(engine.calls, std::vector<std::string>({"rate"}));
    // Integer division drops the fraction towards zero, so -800031 becomes -80.
    EXPECT_EQ(chase->ChaseOffsetMs, c.offset / kMs);
    EXPECT_EQ(chase->NextCheckTick, gChaseTick + 10000);
  }
}

TEST_F(TimecodeChaseFreeTest, TwentyMillisecondSpacingAndStart) {
  engine.position = 59990 * kMs;  // within 10 s: started, not located first
  EXPECT_TRUE(chase->ChaseFreeTimecode(adapter, false, 60000 * kMs));
  EXPECT_EQ(adapter.freeStatus, "Starting...");
  EXPECT_EQ(engine.calls.front(), "locate " + std::to_string(60000 * kMs)) << "no preroll";
  EXPECT_EQ(engine.calls.back(), "state 3");
  const uint32_t first = gChaseTick;

  // Both steps lie within the 20 ms spacing, the second exactly on its limit. The timecode sent is
  // 1000 ms further on, so taking it over would show in ChasePos.
  for (uint32_t step : {10u, 20u}) {
    gChaseTick = first + step;
    engine.calls.clear();
    // Disarmed by hand, since the start may have armed it already and the check below would then
    // prove nothing.
    chase->DropoutPauseArmed = false;
    EXPECT_TRUE(chase->ChaseFreeTimecode(adapter, false, 61000 * kMs));
    EXPECT_TRUE(engine.calls.empty()) << step;
    EXPECT_TRUE(chase->DropoutPauseArmed) << "only counts and arms: " << step;
    EXPECT_EQ(chase->LastTick, first);
    EXPECT_EQ(chase->ChasePos, 60000 * kMs);
  }
  // The starting timecode and the two skipped ones make three.
  EXPECT_EQ(chase->TimecodeCount, 3);
  gChaseTick = first + 21;
  chase->ChaseFreeTimecode(adapter, false, 60021 * kMs);
  EXPECT_EQ(chase->LastTick, first + 21);
  // Measured from the last timecode that was taken over, so the skipped ones at 10 and 20 do not
  // shorten the interval.
  EXPECT_EQ(chase->IntervalMs, 21);

  // A multiplier of 0 turns the chase off.
  adapter.settings.FreeMultiplicator = 0.0f;
  // Moves well past the 20 ms spacing, so that only the multiplier can explain why no call
  // follows.
  gChaseTick += 100;
  engine.calls.clear();
  chase->ChaseFreeTimecode(adapter, false, 0);
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(TimecodeChaseFreeTest, ScalingRunningMeanAndRounding) {
  engine.length = 1000000 * kMs;
  struct TCase {
    int32_t average;
    float multiplier;
    int64_t preOffset, offset, value, previous, expected;
  };
  // The first two entries belong together: rounding halves up would turn 2.5 into 3, and cutting
  // off would turn 1.5 into 1. An average of 0 or 1 takes the value as it is.
  const TCase cases[] = {
      {0, 0.5f, 0, 0, 3, 0, 2},          // 1.5 rounds to even
      {1, 0.5f, 0, 0, 5, 0, 2},          // 2.5 rounds to even
      {0, 2.0f, 100, 7, 150, 0, 107},    // (150 - 100) * 2 + 7
      {4, 1.0f, 0, 0, 4000, 2000, 2500},  // (2000 * 3 + 4000) / 4
  };
  for (const TCase& c : cases) {
    chase = std::make_unique<TTimecodeChase>(engine);
    // Plays the part of an earlier timecode, which the running mean weighs against the new value.
    chase->ChasePos = c.previous;
    adapter.settings.FreeAbsorbabilityValue = c.average;
    adapter.settings.FreeMultiplicator = c.multiplier;
    adapter.settings.FreePreOffset = c.preOffset;
    adapter.settings.FreeOffset = c.offset;
    gChaseTick += 100;
    chase->ChaseFreeTimecode(adapter, false, c.value);
    EXPECT_EQ(chase->ChasePos, c.expected) << c.value;
  }
}

TEST_F(TimecodeChaseFreeTest, ForceFarOffsetBoundsAndAccuracy) {
  engine.length = 100000 * kMs;
  engine.state = 3;
  // Far beyond 10 s: pause, locate with preroll, measured rate.
  chase->ChaseFreeTimecode(adapter, false, 20000 * kMs);
  // The show stands at 0 and the timecode at 20 s, so the gap is more than 10 s and leads to a
  // locate instead of a rung. The target includes the preroll: 20000 + 200 ms.
  EXPECT_EQ(adapter.freeStatus, "Adjusting position...");
  EXPECT_EQ(engine.calls, std::vector<std::string>(
                              {"state 2", "locate " + std::to_string(20200 * kMs), "rate"}));
  EXPECT_EQ(chase->NextCheckTick, gChaseTick + 50);

  // Force locates also when close.
  engine.state = 3;
  gChaseTick += 50;
  engine.position = 20050 * kMs;
  engine.calls.clear();
  // Timecode and show are both at 20050 ms, so without the force flag there would be no reason to
  // locate.
  chase->ChaseFreeTimecode(adapter, true, 20050 * kMs);
  EXPECT_EQ(adapter.freeStatus, "Adjusting position...");
  EXPECT_NEAR(engine.rate, 1.0, 1e-6) << "50 ms advance in 50 ms";

  // Drift = (offset ms - advance ms) x interval: (30 - 50) x 50.
  engine.state = 3;
  gChaseTick += 50;
  engine.position = 20070 * kMs;
  // The offset is 20100 - 20070 = 30 ms, and the advance since the last timecode is 20100 - 20050
  // = 50 ms.
  chase->ChaseFreeTimecode(adapter, false, 20100 * kMs);
  EXPECT_EQ(chase->ChaseDrift, -1000);
  EXPECT_EQ(chase->AccuracyValue, "-1000ms");
  EXPECT_EQ(chase->AccuracyLabel, "Accuracy (LOW):");

  // A free timecode equal to the length is taken; beyond it or negative is not.
  struct TCase {
    int64_t value;
    bool ignored;
  };
  for (const TCase& c : {TCase{100000 * kMs, false}, TCase{100000 * kMs + 1, true}, TCase{-1, true}}) {
    // Without this step the spacing rule would skip the timecode, and the status of the previous
    // round would be compared instead.
    gChaseTick += 50;
    engine.position = 100000 * kMs;
    chase->ChaseFreeTimecode(adapter, false, c.value);
    EXPECT_EQ(adapter.freeStatus == "ignored > timecode outside project...", c.ignored) << c.value;
  }
  engine.hasProject = false;
  gChaseTick += 50;
  chase->ChaseFreeTimecode(adapter, false, 0);
  EXPECT_EQ(adapter.freeStatus, "ignored > no project to sync to...");
}

}  // namespace
