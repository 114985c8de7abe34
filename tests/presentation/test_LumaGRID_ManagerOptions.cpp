/*
 * Checks how the output options travel to and from the global settings section, and how the play
 * status object drives its output. The option tests store single keys, read them into a record
 * under a given program version and compare the result; their fixture sets the global definitions
 * up and finalizes them around each test. The play status tests need no settings: a fake output
 * logs the calls that act on it, and comparing that log as one string pins their order and number
 * too.
 */
#include "presentation/LumaGRID_ManagerOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Globale_Definitionen.h"
#include "presentation/LumaGRID_PlayStatus.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace {

class LumaGRIDOptionsTest : public ::testing::Test {
 protected:
  LumaGRIDOptionsTest() { InitGlobaleDefinitionen(); }
  ~LumaGRIDOptionsTest() override {
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }
  static void Set(const char* key, int32_t value) { WriteGlobalInteger(LumaGRIDManagerSection, key, value); }

  // As a member it is constructed before the constructor's body runs InitGlobaleDefinitionen and
  // destroyed after the destructor's body has finalized, so the definitions live entirely inside
  // the temporary environment.
  TTempEnvironment env_;
};

TEST_F(LumaGRIDOptionsTest, AnEmptySectionGivesTheDefaultsOfTheKeyTable) {
  TLumaGRIDOutputOptions options;
  // A value other than the default, so the comparison shows that a missing key resets the field
  // instead of leaving it as it was.
  options.RenderPriority = 1;
  options.GlobalWarpName = "Dome";
  ReadLumaGRIDOutputOptions(options, 497);
  TLumaGRIDOutputOptions expected;
  expected.GlobalWarpName = "Dome";  // the current name is the default
  EXPECT_EQ(options, expected);
  ReadLumaGRIDStartOptions(options);
  EXPECT_EQ(options, expected);
}

TEST_F(LumaGRIDOptionsTest, AFreezeModeOfThreeOrMoreReadsAsZero) {
  TLumaGRIDOutputOptions options;
  // The record is reused on purpose: the stored 3 is read while the field still holds 2, so the 0
  // proves that a mode out of range is replaced and not just skipped.
  for (const auto& [stored, read] : {std::pair{2, 2}, {3, 0}, {7, 0}, {1, 1}}) {
    Set("GlobalFreezeScreenMode", stored);
    ReadLumaGRIDOutputOptions(options, 497);
    EXPECT_EQ(options.GlobalFreezeScreenMode, read) << stored;
  }
}

// One entry per counted head, the dialog's 100 at most: a corrupt count reads no more.
TEST_F(LumaGRIDOptionsTest, TheHeadsToShowReadOneEntryPerCountedHead) {
  Set("HeadToShow1", 7);
  struct TCase {
    int32_t count;
    size_t entries;
  };
  // The count itself stays as stored, even -4 or 2000000000; only the list is bounded. A count of
  // 2 gives {0, 7}: head 0 has no key and falls back to its own index, head 1 has the stored 7.
  for (const TCase& c : {TCase{0, 0}, TCase{2, 2}, TCase{-4, 0}, TCase{2000000000, 100}}) {
    Set("HeadsToShowCount", c.count);
    TLumaGRIDOutputOptions options;
    ReadLumaGRIDOutputOptions(options, 497);
    EXPECT_EQ(options.HeadsToShowCount, c.count);
    ASSERT_EQ(options.HeadToShow.size(), c.entries) << c.count;
    for (size_t h = 0; h < c.entries; ++h) EXPECT_EQ(options.HeadToShow[h], h == 1 ? 7 : int32_t(h)) << h;
  }
}

TEST_F(LumaGRIDOptionsTest, OlderProgramVersionsKeepOrRegainTheFactoryValues) {
  Set("RenderPriority", 2);
  Set("RenderFPS_Limit", 25);
  Set("MaxImageWidth", 4096);
  Set("BlendOutDurationDefault", 300);
  struct TCase {
    int32_t version;
    int32_t priority, fpsLimit, maxWidth;
  };
  // The same four stored values give different results by version: 430 ignores the stored 25, 4096
  // and priority 2, 480 takes only the 25 of these, and 491 takes all three.
  for (const TCase& c : {TCase{430, 6, 30, 1530}, TCase{480, 6, 25, 1530}, TCase{491, 2, 25, 4096},
                         TCase{497, 2, 25, 4096}}) {
    SCOPED_TRACE(c.version);
    TLumaGRIDOutputOptions options;
    ReadLumaGRIDOutputOptions(options, c.version);
    EXPECT_EQ(options.RenderPriority, c.priority);
    EXPECT_EQ(options.RenderFPSLimit, c.fpsLimit) << "no factory value: read from 440 on";
    EXPECT_EQ(options.MaxImageWidth, c.maxWidth);
    EXPECT_EQ(options.BlendOutDurationDefault, 300) << "read by every version";
  }
}

TEST_F(LumaGRIDOptionsTest, TheSaveWritesEveryKeyAndReadsBackAsWritten) {
  TLumaGRIDOutputOptions written;
  written.Enabled = false;
  written.Fullscreen = true;
  written.FullscreenModeWidth = 1920;
  written.MultisamplingType = 4;
  written.VSync = false;
  written.RasterEventAtFactor = 0.25;
  written.MaxImageHeight = 2048;
  // Must equal the length of HeadToShow below, because the read builds one entry per counted head
  // and the records are compared whole.
  written.HeadsToShowCount = 3;
  written.HeadToShow = {2, 0, 1};
  written.SoftedgeCorrectionOffsetEdges = 1.5;
  written.GlobalFreezeScreenMode = 2;
  written.RenderPriority = 4;
  written.RenderSleepTimeAlways = 5;
  written.TextureFormats = {21, 22, 0, 0, 894720068, 0, 113};
  written.GlobalWarpEnabled = true;
  written.GlobalWarpName = "Dome";
  WriteLumaGRIDOutputOptions(written);
  WriteLumaGRIDMultithreading(false);

  // Starts from a fresh record, not a copy of the written one, so a key the save left out would
  // show up as a difference.
  TLumaGRIDOutputOptions read;
  ReadLumaGRIDOutputOptions(read, 497);
  ReadLumaGRIDStartOptions(read);
  TLumaGRIDOutputOptions expected = written;
  // The multithreading flag has its own write function, called with false above, so it is set here
  // apart from the other written values.
  expected.UseMultithreading = false;
  EXPECT_EQ(read, expected);
}

// ---------------------------------------------------------------------------------------
// Play status and show time

struct TFakePlayOutput : ILumaGRIDPlayStatusOutput {
  bool fullscreen = false;
  bool screenEnabled = true;
  bool freezeMode0 = false;
  bool frameExact = false;
  // Only calls that act on the output append here; the queries leave no trace. Each entry ends in
  // a semicolon.
  std::string log;
  bool IsFullscreen() override { return fullscreen; }
  bool IsScreenEnabled() override { return screenEnabled; }
  void InhibitScreenSaver() override { log += "inhibit;"; }
  void RestoreScreenSaver() override { log += "restore;"; }
  void SetVideoSyncHoldOffTick(uint32_t tick) override { log += "holdoff " + std::to_string(tick) + ";"; }
  bool IsFreezeActiveInMode0() override { return freezeMode0; }
  void ReactivateFreezeInMode1() override { log += "freeze 1;"; }
  void SetStatusText(const std::string& text) override { log += "text '" + text + "';"; }
  void WakeReadyPlayers() override { log += "wake;"; }
  bool IsFrameExactMode() override { return frameExact; }
  // A fixed tick makes the hold-off predictable: starting to play at 5000 logs 6000, that is 1000
  // ms later.
  uint32_t MasterTickMS() override { return 5000; }
};

TEST(LumaGRIDPlayStatus, TransitionsRunTheirEntriesAndSetTheStatusText) {
  struct TCase {
    int32_t from, to;
    bool fullscreen, freezeMode0;
    const char* log;
  };
  // Fullscreen drops the inhibit and restore entries, and the freeze entry appears only when
  // playing starts with a freeze active in mode 0. Setting the current state again, or the unknown
  // state 4, logs nothing at all.
  const TCase cases[] = {
      {LumaGRIDStopped, LumaGRIDPaused, false, false, "inhibit;text 'Paused';wake;"},
      {LumaGRIDStopped, LumaGRIDPaused, true, false, "text 'Paused';wake;"},
      {LumaGRIDStopped, LumaGRIDPlaying, false, false, "inhibit;holdoff 6000;text '';wake;"},
      {LumaGRIDPaused, LumaGRIDPlaying, false, true, "holdoff 6000;freeze 1;text '';wake;"},
      {LumaGRIDPlaying, LumaGRIDPaused, false, false, "text 'Paused';wake;"},
      {LumaGRIDPlaying, LumaGRIDStopped, false, false, "restore;text 'Stopped';wake;"},
      {LumaGRIDPaused, LumaGRIDStopped, true, false, "text 'Stopped';wake;"},
      {LumaGRIDPlaying, LumaGRIDPlaying, false, false, ""},
      {LumaGRIDStopped, 4, false, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    TFakePlayOutput output;
    TLumaGRIDPlayStatus status(output);
    // The starting state is reached through the real setter, and a new object is already stopped.
    // The log is cleared and the case's flags are set only afterwards, so they affect just the
    // transition under test.
    if (c.from == LumaGRIDPlaying) status.SetPlayStatus(LumaGRIDPlaying);
    if (c.from == LumaGRIDPaused) status.SetPlayStatus(LumaGRIDPaused);
    output.log.clear();
    output.fullscreen = c.fullscreen;
    output.freezeMode0 = c.freezeMode0;
    status.SetPlayStatus(c.to);
    EXPECT_EQ(output.log, c.log);
    EXPECT_EQ(status.GetPlayStatus(), c.to == 4 ? c.from : c.to);
  }
}

TEST(LumaGRIDPlayStatus, TheTextFollowsTheOptionAndSleepingScreensWakeNothing) {
  TFakePlayOutput output;
  output.screenEnabled = false;
  TLumaGRIDPlayStatus status(output);
  EXPECT_EQ(status.StatusText(), "Stopped");
  status.SetDisplayPlayStatus(false);
  status.SetPlayStatus(LumaGRIDPaused);
  // The first empty text comes from switching the display off, the second from the pause. The
  // inhibit does not depend on the screen being enabled, but the wake does and is missing.
  EXPECT_EQ(output.log, "text '';inhibit;text '';");
  status.SetDisplayPlayStatus(true);
  // The state went on changing while its text was hidden, so switching the display on again shows
  // the pause.
  EXPECT_EQ(status.StatusText(), "Paused");
}

TEST(LumaGRIDPlayStatus, TheShowTimeIsKeptOnlyWhileTheScreenIsEnabled) {
  TFakePlayOutput output;
  TLumaGRIDPlayStatus status(output);
  status.SetShowTime(15000000);
  EXPECT_EQ(status.GetShowTime(), 15000000);
  // Show time counts in units of 100 ns: 15000000 / 10000 = 1500 ms.
  EXPECT_EQ(status.GetShowTimeMs(), 1500);
  EXPECT_EQ(output.log, "wake;") << "a paused video shows the frame of the new place";
  output.screenEnabled = false;
  // With the screen disabled the new time is dropped, not stored for later.
  status.SetShowTime(99);
  EXPECT_EQ(status.GetShowTime(), 15000000);
  output.screenEnabled = true;
  output.frameExact = true;
  output.log.clear();
  status.SetShowTime(20000000);
  EXPECT_EQ(output.log, "");
  status.SetPlayStatus(LumaGRIDPlaying);
  // Frame-exact mode is switched off again so that playing alone accounts for the missing wake
  // below.
  output.frameExact = false;
  output.log.clear();
  status.SetShowTime(30000000);
  EXPECT_EQ(output.log, "") << "playing videos run on their own";
  EXPECT_EQ(status.GetShowTimeMs(), 3000);
}

}  // namespace
