/*
 * Exercises the manager that hands out one shared wave object per file, and the helpers around it.
 * Each test builds real files in its own folder and opens them through the manager, whose count
 * shows when an object is kept or freed. Users attached at opening hold the object until they
 * release it. The last two tests leave the manager aside and check the stored clipboard path and
 * the in-use test for files.
 */
#include "audio/GlobalWaveDatei_Manager.h"

#include <gtest/gtest.h>

#include "audio/AudioTestSupport.h"
#include "audio/WaveDatei.h"
#include "foundation/Globale_Definitionen.h"

using namespace audiotest;

namespace {

class WaveFileManagerTest : public ::testing::Test {
 protected:
  // Declared before the manager, so the manager is destroyed first and the folder after it.
  TAudioTestFolder folder;
  TGlobalWaveDateiManager manager;
};

TEST_F(WaveFileManagerTest, OneObjectPerFileWhateverTheLetterCase) {
  TWaveContent content;
  content.samples = Ramp(300, 2);
  const fs::path file = WriteWave(folder.File("Take.wav"), content);
  std::string first = file.string();
  TWaveDatei* a = manager.OpenWaveFile(first, 0, 0, true);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsOpen());
  std::string second = (file.parent_path() / "TAKE.WAV").string();
  EXPECT_EQ(manager.OpenWaveFile(second, 0, 0, true), a);
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_TRUE(manager.AcceptsFile("x.Wav"));
  EXPECT_FALSE(manager.AcceptsFile("x.mp3"));
}

TEST_F(WaveFileManagerTest, CreateModesMakeTheFileWithoutADialog) {
  std::string name = folder.File("export.wav").string();
  TWaveDatei* w = manager.OpenWaveFile(name, 2, 48000, true);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsStereo());
  EXPECT_EQ(w->GetSampleRate(), 48000u);
  EXPECT_TRUE(folder.dialogs.messages.empty());
  // A missing file in mode 0 without a file dialog: nothing.
  std::string missing = folder.File("gone.wav").string();
  EXPECT_EQ(manager.OpenWaveFile(missing, 0, 0, true), nullptr);
}

TEST_F(WaveFileManagerTest, AFileThatCannotBeOpenedGivesNothingInTheCreateModes) {
  TWaveContent content;
  // The file exists but has 24-bit samples; mode 2 must neither return it nor leave an entry
  // behind.
  content.bits = 24;
  content.samples = Ramp(10, 2);
  std::string name = WriteWave(folder.File("deep.wav"), content).string();
  EXPECT_EQ(manager.OpenWaveFile(name, 2, 44100, true), nullptr);
  EXPECT_EQ(manager.Count(), 0);
}

TEST_F(WaveFileManagerTest, UsersKeepTheFileAndTheLastOneFreesIt) {
  TWaveContent content;
  content.samples = Ramp(300, 2);
  std::string name = WriteWave(folder.File("u.wav"), content).string();
  // Two distinct addresses with no command behind them; the test needs them just to tell the users
  // apart.
  auto* one = reinterpret_cast<TCustomCommand*>(0x10);
  auto* two = reinterpret_cast<TCustomCommand*>(0x20);
  TWaveDatei* a = manager.OpenWaveFile(name, 0, 0, true, one);
  TWaveDatei* b = manager.OpenWaveFile(name, 0, 0, true, two);
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->UserCount(), 2);
  a->ReleaseUser(one);
  EXPECT_EQ(manager.Count(), 1);
  // The count drops to 0 here, so neither a nor b may be used after this call.
  a->ReleaseUser(two);
  EXPECT_EQ(manager.Count(), 0);
}

TEST_F(WaveFileManagerTest, TheClipboardNameFallsBackWhenItsFolderIsGone) {
  const std::string def = (ConfigurationPath / "Wave_Clipboard.WAV").string();
  WriteGlobalString("Global Settings", "Wave_ClipboardPath", (folder.Dir("x") / "gone" / "clip.wav").string());
  SetWaveClipboardFileName("");
  EXPECT_EQ(GetWaveClipboardFileName(), def);
  EXPECT_EQ(ReadGlobalString("Global Settings", "Wave_ClipboardPath", ""), def);
  // Now just the file is absent and its folder stays, so the stored path must survive.
  const std::string kept = (folder.Dir("x") / "clip.wav").string();
  WriteGlobalString("Global Settings", "Wave_ClipboardPath", kept);
  SetWaveClipboardFileName("");
  EXPECT_EQ(GetWaveClipboardFileName(), kept);
}

TEST_F(WaveFileManagerTest, FileInUseMeansItCannotBeOpenedForWriting) {
  EXPECT_FALSE(IsFileInUse(folder.File("none.wav").string()));
  WriteAll(folder.File("free.wav"), "x");
  EXPECT_FALSE(IsFileInUse(folder.File("free.wav").string()));
}

}  // namespace
