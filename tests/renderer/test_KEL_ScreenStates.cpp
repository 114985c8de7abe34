/*
 * Checks the black-screen fade, the frozen picture and the gamma table on hand-picked tick values,
 * so no clock is involved and levels can be compared exactly. Requests are made by writing fields
 * directly, and the next Advance acts on them. A fade counts from the first Advance after its
 * switch flag is set, which is why the tests call Advance(t) before measuring at t + n. The gamma
 * object instead builds a table on a change of brightness and hands it out once.
 */
#include <gtest/gtest.h>

#include "renderer/KEL_ScreenStates.h"

namespace {

TEST(BlackScreen, FadesFromTheLevelReachedAndUsesAOneTimeDurationOnce) {
  TKEL_BlackScreen b;
  b.SetFadeDuration(1000);
  // The duration is for a full sweep from 0 to 1, so 1000 ms moves the level by 0.001 per ms: 0.4
  // becomes 0.7 after 300 ms and 1.0 after 600 ms.
  b.BlackLevel = 0.4f;
  b.BlackScreenOn = true;
  b.BlackScreenSwitched = true;
  uint32_t t = 50000;
  b.Advance(t);
  EXPECT_NEAR(b.BlackLevel.load(), 0.4, 1e-6);
  b.Advance(t + 300);
  EXPECT_NEAR(b.BlackLevel.load(), 0.7, 1e-6);
  b.Advance(t + 600);
  EXPECT_FLOAT_EQ(b.BlackLevel.load(), 1.0f);
  // A finished fade leaves its start tick at 0.
  EXPECT_EQ(b.BlackFadeStartTick.load(), 0u);

  // Switched off in the middle of the fade down... and back on: it reverses where it stands.
  b.BlackScreenOn = false;
  b.BlackScreenSwitched = true;
  t += 1000;
  b.Advance(t);
  b.Advance(t + 250);
  EXPECT_NEAR(b.BlackLevel.load(), 0.75, 1e-6);
  b.BlackScreenOn = true;
  b.BlackScreenSwitched = true;
  // Same tick as the call before: this one only starts the reversed fade at 0.75, and 100 ms later
  // the level is 0.85.
  b.Advance(t + 250);
  EXPECT_NEAR(b.BlackLevel.load(), 0.75, 1e-6);
  b.Advance(t + 350);
  EXPECT_NEAR(b.BlackLevel.load(), 0.85, 1e-6);
  b.Advance(t + 1000);
  EXPECT_FLOAT_EQ(b.BlackLevel.load(), 1.0f);

  // A one-time duration of 200 ms for the next switch only.
  b.SetFadeDurationOnce(200);
  b.BlackScreenOn = false;
  b.BlackScreenSwitched = true;
  t += 5000;
  b.Advance(t);
  b.Advance(t + 100);
  // 100 of 200 ms is half the sweep.
  EXPECT_NEAR(b.BlackLevel.load(), 0.5, 1e-6);
  b.Advance(t + 200);
  EXPECT_FLOAT_EQ(b.BlackLevel.load(), 0.0f);
  EXPECT_EQ(b.BlackFadeDurationOnceMs.load(), 0);
  b.BlackScreenOn = true;
  b.BlackScreenSwitched = true;
  t += 5000;
  b.Advance(t);
  b.Advance(t + 100);
  EXPECT_NEAR(b.BlackLevel.load(), 0.1, 1e-6);  // the default 1000 ms again
}

TEST(BlackScreen, DurationSettersClamp) {
  TKEL_BlackScreen b;
  b.SetFadeDuration(0);
  EXPECT_EQ(b.BlackFadeDurationMs.load(), 1);
  EXPECT_EQ(b.BlackFadeDurationOnceMs.load(), 0);
  b.SetFadeDuration(70000);
  EXPECT_EQ(b.BlackFadeDurationMs.load(), 60000);
  // The default is capped at 60000, while the one-time field takes the value as given.
  EXPECT_EQ(b.BlackFadeDurationOnceMs.load(), 70000);
  b.SetFadeDurationOnce(-5);
  EXPECT_EQ(b.BlackFadeDurationOnceMs.load(), -1);
  // A one-time value of zero or below means none is set, so the default is announced.
  EXPECT_EQ(b.AnnouncedDuration(), 60000);
  b.SetFadeDurationOnce(0);
  EXPECT_EQ(b.AnnouncedDuration(), 60000);
  b.SetFadeDurationOnce(300);
  EXPECT_EQ(b.AnnouncedDuration(), 300);
}

// Puts a freeze directly into its running, fully opaque state; standEnd is an absolute tick,
// fadeMs a length.
void Freeze(TKEL_FreezeScreen& f, int32_t mode, uint32_t standEnd, int32_t fadeMs) {
  f.FreezeActive = true;
  f.FreezeAlpha = 1.0f;
  f.FreezeMode = mode;
  f.FreezeStandEndTick = standEnd;
  f.FreezeFadeTimeMs = fadeMs;
}

TEST(FreezeScreen, StandsThenFadesAfterARelease) {
  TKEL_FreezeScreen f;
    Freeze(f, fmStandThenFade, 1000, 400);
  auto notLoading = [] { return false; };
  // The flags after the tick are frame-exact mode and a playing show.
  f.Advance(900, false, false, notLoading);
  EXPECT_FLOAT_EQ(f.FreezeAlpha.load(), 1.0f);
  f.Advance(1100, false, false, notLoading);  // stand over, no release: held
  EXPECT_FLOAT_EQ(f.FreezeAlpha.load(), 1.0f);
  EXPECT_TRUE(f.FreezeStandOver.load());
  f.FreezeReleaseRequested = true;
  f.FreezeStandEndTick = 1200;
  f.Advance(1300, false, false, notLoading);
  // The fade counts from the stand end, not from the release: 100 of 400 ms are gone at 1300,
  // leaving 1 - 100/400.
  EXPECT_NEAR(f.FreezeAlpha.load(), 0.75, 1e-6);
  f.Advance(1600, false, false, notLoading);
  EXPECT_FALSE(f.FreezeActive.load());
  EXPECT_FLOAT_EQ(f.FreezeAlpha.load(), 0.0f);
}

TEST(FreezeScreen, EndCases) {
  auto notLoading = [] { return false; };
  {
    SCOPED_TRACE("fade time 0 ends at once after the stand");
    TKEL_FreezeScreen f;
    Freeze(f, fmStandThenFade, 1000, 0);
    f.FreezeReleaseRequested = true;
    // A tick equal to the stand end already counts as over.
    f.Advance(1000, false, false, notLoading);
    EXPECT_FALSE(f.FreezeActive.load());
  }
  {
    SCOPED_TRACE("frame-exact mode ends it at once");
    TKEL_FreezeScreen f;
    Freeze(f, fmManual, 5000, 1000);
    f.Advance(10, true, false, notLoading);
    EXPECT_FALSE(f.FreezeActive.load());
  }
  {
    SCOPED_TRACE("manual mode holds");
    TKEL_FreezeScreen f;
    Freeze(f, fmManual, 0, 0);
    f.FreezeReleaseRequested = true;
    f.Advance(99999, false, false, notLoading);
    EXPECT_TRUE(f.FreezeActive.load());
    EXPECT_FLOAT_EQ(f.FreezeAlpha.load(), 1.0f);
  }
}

TEST(FreezeScreen, WaitWhileBusyHoldsWhileLoadingAndTheShowStands) {
  TKEL_FreezeScreen f;
    Freeze(f, fmWaitWhileBusy, 1000, 0);
  f.FreezeReleaseRequested = true;
  bool loading = true;
  auto isLoading = [&] { return loading; };
  f.Advance(1000, false, false, isLoading);
  // Still loading at the stand end, so it moves on by 100 ms; at 1050 it is not reached yet and
  // stays.
  EXPECT_EQ(f.FreezeStandEndTick.load(), 1100u);
  f.Advance(1050, false, false, isLoading);
  EXPECT_EQ(f.FreezeStandEndTick.load(), 1100u);
  f.Advance(1100, false, false, isLoading);
  EXPECT_EQ(f.FreezeStandEndTick.load(), 1200u);
  EXPECT_TRUE(f.FreezeActive.load());
  f.Advance(1150, false, true, isLoading);  // playing: the stand end counts
  EXPECT_TRUE(f.FreezeActive.load());
  loading = false;
  f.Advance(1200, false, false, isLoading);
  EXPECT_FALSE(f.FreezeActive.load());
}

TEST(GammaRamp, BrightnessTable) {
  std::array<uint16_t, 768> r;
  TKEL_GammaRamp::Build(255, r);
  // 257 spreads 0..255 over the full 16 bits, since 255 x 257 = 65535.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(r[static_cast<size_t>(i)], i * 257);
  TKEL_GammaRamp::Build(0, r);
  for (uint16_t v : r) EXPECT_EQ(v, 0);
  TKEL_GammaRamp::Build(512, r);
  EXPECT_EQ(r[100], 51602);  // round(512 x 100 / 255 x 257): about twice 100 x 257
  EXPECT_EQ(r[127], 65534);
  // From 128 on the product passes 65535 (about 66050 at 128) and is held there instead of
  // wrapping.
  for (int i = 128; i < 256; ++i) EXPECT_EQ(r[static_cast<size_t>(i)], 65535);
  // Three runs of 256 entries hold the same ramp.
  EXPECT_EQ(r[256 + 100], r[100]);
  EXPECT_EQ(r[512 + 100], r[100]);

  TKEL_GammaRamp g;
  std::array<uint16_t, 768> taken;
  EXPECT_FALSE(g.SetBrightness(255));  // unchanged and nothing pending
  EXPECT_TRUE(g.SetBrightness(600));
  EXPECT_EQ(g.Brightness(), 512);
  EXPECT_TRUE(g.TakePending(taken));
  EXPECT_EQ(taken[200], 65535);
  EXPECT_FALSE(g.TakePending(taken));
  EXPECT_FALSE(g.SetBrightness(512));  // the same again builds nothing
}

}  // namespace
