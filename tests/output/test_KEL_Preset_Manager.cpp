// The preset manager: built-in presets, selection, heads to show, saving and deleting;
// and the preset model's own rules.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "OutputFakes.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
using TManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

class PresetManager : public ::testing::Test {
 protected:
  PresetManager() : folders_(env_.Root()) {}
  // A user preset of n heads with distinct descriptions.
  static std::unique_ptr<TPreset> UserPreset(const char* name, int32_t heads) {
    auto p = std::make_unique<TPreset>();
    p->Name = name;
    p->SetHeadCount(heads);
    for (int32_t i = 0; i < heads; ++i) p->Heads[static_cast<size_t>(i)].HeadDescription = "head " + std::to_string(i);
    return p;
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
};

TEST_F(PresetManager, BuiltInPresetsAndTheFirstSelection) {
  TManager m(&renderer_);
  ASSERT_EQ(m.GetPresetCount(), 12);
  EXPECT_EQ(m.GetPreset(0)->GetName(), "MOX 2-heads: Clone");
  EXPECT_EQ(m.GetPreset(11)->GetName(), "MOX 2-heads: 3D-Stereo parallel");
  for (int32_t i = 0; i < 12; ++i) EXPECT_TRUE(m.GetPreset(i)->Locked) << i;
  EXPECT_TRUE(m.GetPreset(11)->Heads[1].StereoRightEye);
  EXPECT_FLOAT_EQ(m.GetPreset(11)->Heads[0].Offset_CamPositionX, -0.03f);
  EXPECT_EQ(m.GetPreset(10)->Heads[2].ViewportAdjustment, 7);
  // No current-preset file: the second built-in preset, whole.
  EXPECT_EQ(m.CurrentPreset().GetName(), "MOX 2-heads: Softedge Automatic");
  EXPECT_EQ(m.EffectivePreset().GetName(), "MOX 2-heads: Softedge Automatic");
  EXPECT_FALSE(m.CurrentPreset().Locked);
  EXPECT_EQ(m.EffectivePreset().AdaptersCount(), 2);
  EXPECT_EQ(m.HeadsToShowText(), "All");
  EXPECT_GE(renderer_.headSettingsChanged.load(), 1);
}

TEST_F(PresetManager, HeadsToShowBuildASubset) {
  TManager m(&renderer_);
  auto four = UserPreset("Four", 4);
  m.SelectPreset(four.get());
  m.SetHeadsToShowCount(2);
  m.SetHeadToShow(0, 3);
  m.SetHeadToShow(1, 0);
  const TPreset& e = m.EffectivePreset();
  ASSERT_EQ(e.AdaptersCount(), 2);
  EXPECT_TRUE(e.SubsetOfHeads);
  EXPECT_EQ(e.Heads[0].HeadIndex, 3);
  EXPECT_EQ(e.Heads[0].HeadDescription, "head 3");
  EXPECT_EQ(e.Heads[1].HeadIndex, 0);
  EXPECT_EQ(m.HeadsToShowText(), "3,0");
  // Beyond the heads: the last head; below 0: head 0.
  m.SetHeadToShow(0, 9);
  m.SetHeadToShow(1, -5);
  EXPECT_EQ(m.GetHeadToShow(1), 0);
  EXPECT_EQ(m.GetHeadToShow(7), -1);
  EXPECT_EQ(e.Heads[0].HeadDescription, "head 3");
  EXPECT_EQ(m.HeadsToShowText(), "9,0");
  m.SetHeadsToShowCount(0);
  EXPECT_EQ(e.AdaptersCount(), 4);
  EXPECT_FALSE(e.SubsetOfHeads);
  EXPECT_EQ(m.HeadsToShowText(), "All");
}

// Corrupt settings must not size the list beyond the dialog's range.
TEST_F(PresetManager, HeadsToShowCountIsBounded) {
  TManager m(&renderer_);
  m.SetHeadsToShowCount(1 << 30);
  EXPECT_EQ(m.HeadsToShowCount(), 100);
  EXPECT_EQ(m.EffectivePreset().AdaptersCount(), 100);
  m.SetHeadsToShowCount(-4);
  EXPECT_EQ(m.HeadsToShowCount(), 0);
}

// The selected preset belongs to its caller, who may free it: a later change of the
// heads to show rebuilds from the current preset (AddressSanitizer sees any stale read).
TEST_F(PresetManager, FreedSelectionIsNeverReadAgain) {
  TManager m(&renderer_);
  {
    auto temporary = UserPreset("Received", 3);
    m.SelectPreset(temporary.get());
  }
  m.SetHeadsToShowCount(1);
  m.SetHeadToShow(0, 2);
  ASSERT_EQ(m.EffectivePreset().AdaptersCount(), 1);
  EXPECT_EQ(m.EffectivePreset().Heads[0].HeadDescription, "head 2");
  m.CreateDefaultPresets();  // frees the list the selection may have come from
  m.SetHeadToShow(0, 1);
  EXPECT_EQ(m.EffectivePreset().Heads[0].HeadDescription, "head 1");
}

TEST_F(PresetManager, NoDeviceLockNoChange) {
  TManager m(&renderer_);
  auto four = UserPreset("Four", 4);
  renderer_.refuseLock = true;
  m.SelectPreset(four.get());
  m.SetHeadsToShowCount(1);
  renderer_.refuseLock = false;
  EXPECT_EQ(m.CurrentPreset().GetName(), "MOX 2-heads: Softedge Automatic");
  EXPECT_EQ(m.HeadsToShowCount(), 0);
}

TEST_F(PresetManager, HeadLists) {
  TManager m(&renderer_);
  const std::vector<int32_t> none, zero{0}, one{1}, seven{7};
  EXPECT_TRUE(m.IsHeadInList(1, none));
  EXPECT_TRUE(m.IsAnyHeadInList(none));
  EXPECT_TRUE(m.IsHeadInList(1, one));
  EXPECT_FALSE(m.IsHeadInList(0, one));
  EXPECT_FALSE(m.IsHeadInList(5, one));
  EXPECT_FALSE(m.IsAnyHeadInList(seven));
  renderer_.multihead = false;  // single output: only head 0 is shown
  EXPECT_TRUE(m.IsHeadInList(1, zero));
  EXPECT_FALSE(m.IsHeadInList(0, one));
  EXPECT_FALSE(m.IsAnyHeadInList(one));
  TManager alone;  // without a renderer every list holds the head
  EXPECT_TRUE(alone.IsHeadInList(0, seven));
}

TEST_F(PresetManager, FindSaveAndDelete) {
  TCapturedDialogs dialogs;
  dialogs.messageAnswer = IDNO;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  {
    TManager m(&renderer_);
    int32_t index = 0;
    EXPECT_TRUE(m.FindPreset("mox 2-HEADS: clone", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(m.FindPreset("MOX Wall", index));
    EXPECT_EQ(index, -1);

    auto wall = UserPreset("Wall", 2);
    m.SelectPreset(wall.get());
    m.SaveCurrentPreset(false, true, true);
    m.SaveCurrentPreset(false, true, true);
    EXPECT_EQ(m.GetPresetCount(), 13);  // saved twice, listed once
    EXPECT_TRUE(fs::exists(MultiheadPresetsPath / "Wall.MOX_MultiHeadPreset"));
    EXPECT_TRUE(fs::exists(MultiheadPresetsPath / "Current.MOX_MultiHeadPreset"));
    EXPECT_TRUE(m.FindPreset("MOX Wall", index));  // the file of the name without "MOX "
    EXPECT_EQ(index, -1);

    // A missing file: no question, yet a change.
    int32_t before = m.ChangeCount();
    m.DeletePreset("Nothing");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(m.ChangeCount(), before + 1);
    // A question that times out (answered No) deletes nothing; its default is No.
    m.DeletePreset("Wall");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Confirm delete...|Really delete preset: Wall ?");
    EXPECT_TRUE(dialogs.lastFlags & 0x100);
    EXPECT_TRUE(fs::exists(MultiheadPresetsPath / "Wall.MOX_MultiHeadPreset"));
    // A path naming another folder is not taken as it stands.
    const fs::path outside = env_.Root() / "outside.MOX_MultiHeadPreset";
    WriteAll(outside, "[MAPCP_GlobalSettings]\r\n");
    dialogs.messageAnswer = IDYES;
    m.DeletePreset(outside.string());
    EXPECT_TRUE(fs::exists(outside));
    m.DeletePreset("Wall");
    EXPECT_FALSE(fs::exists(MultiheadPresetsPath / "Wall.MOX_MultiHeadPreset"));

    // A preset received from a server is not saved unless forced.
    m.CurrentPreset().ReceivedFromServer = true;
    m.CurrentPreset().SetName("Received");
    m.SaveCurrentPreset(false, false, true);
    EXPECT_FALSE(fs::exists(MultiheadPresetsPath / "Received.MOX_MultiHeadPreset"));
    m.CurrentPreset().ReceivedFromServer = false;
  }
  SetUserDialogs(previous);
}

// The current-preset file brings back the preset of its name at the next start.
TEST_F(PresetManager, CurrentPresetFileSelectsAtTheNextStart) {
  {
    TManager m(&renderer_);
    m.SelectPreset(m.GetPreset(3));
  }
  ASSERT_TRUE(fs::exists(MultiheadPresetsPath / "Current.MOX_MultiHeadPreset"));
  TManager again(&renderer_);
  EXPECT_EQ(again.CurrentPreset().GetName(), "MOX 2-heads: Softedge 16:9");
  EXPECT_TRUE(again.HasSelectedPreset());
  again.SetHeadsToShowCount(1);
  again.SetHeadToShow(0, 1);
  EXPECT_EQ(again.EffectivePreset().Heads[0].HeadIndex, 1);
}

// A current preset whose device needs another back-buffer path re-initialises the renderer.
TEST_F(PresetManager, ChangedBackbufferNeedForcesReInit) {
  TManager m(&renderer_);
  renderer_.needsBackbuffer = true;
  m.SelectPreset(m.GetPreset(0));
  ASSERT_FALSE(renderer_.reInits.empty());
  EXPECT_EQ(renderer_.reInits.back(), "Changed multihead preset");
}

TEST(PresetModel, HeadCountNewHeadsAndSetters) {
  TPreset p;
  p.SetHeadCount(0);
  EXPECT_EQ(p.AdaptersCount(), 1);
  p.SetHeadCount(250);
  EXPECT_EQ(p.AdaptersCount(), 100);
  const auto& h = p.Heads[99];
  EXPECT_EQ(h.HeadIndex, 99);
  EXPECT_EQ(h.Owner, &p);
  EXPECT_EQ(h.Offset_ViewZoomX, 1.0f);
  EXPECT_EQ(h.Offset_ViewZoomY, 1.0f);
  EXPECT_EQ(h.SoftedgeMask_Name[0], "");
  for (int e = 1; e < 5; ++e) EXPECT_EQ(h.SoftedgeMask_Name[e], "Default");
  EXPECT_EQ(p.GetHeadDescriptionBracketed(0), "");
  p.Heads[0].HeadDescription = "left";
  EXPECT_EQ(p.GetHeadDescriptionBracketed(0), "[left]");
  EXPECT_EQ(p.GetHeadDescriptionBracketed(500), "");
  p.SetNumLines(-3);
  EXPECT_EQ(p.NumLines, 1);
  p.SetSoftedgeOverlapping(0.25f, 0.5f);
  p.Changed = false;
  p.SetSoftedgeOverlapping(0.25f, 0.5f);
  EXPECT_FALSE(p.Changed);
}

TEST(PresetModel, LockedPresetTakesNoCopy) {
  TManager m;
  TPreset* locked = m.GetPreset(0);
  const int32_t before = m.ChangeCount();
  TPreset other;
  other.Name = "Other";
  locked->Assign(&other, true, true);
  EXPECT_EQ(locked->GetName(), "MOX 2-heads: Clone");
  EXPECT_EQ(m.ChangeCount(), before);
  // A copy of a built-in preset is not locked.
  TPreset copy(&m);
  copy.Assign(locked, true, true);
  EXPECT_FALSE(copy.Locked);
  EXPECT_EQ(copy.AdaptersCount(), 2);
}

// A render-like thread reads the effective preset and the head lists under the device
// lock while the user-interface thread selects presets and changes the heads to show
// (ThreadSanitizer sees any unguarded access).
using PresetThreads = PresetManager;

TEST_F(PresetThreads, RenderThreadReadsWhileTheUserSelects) {
  TManager m(&renderer_);
  auto four = UserPreset("Four", 4);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread render([&] {
    const std::vector<int32_t> list{0, 2};
    while (!stop.load()) {
      renderer_.LockDevice(kDeviceLockNoTimeOut);
      TPreset& e = m.EffectivePreset();
      e.Lock();
      float sum = 0;
      for (int32_t i = 0; i < e.AdaptersCount(); ++i) sum += e.GetHead(i)->Offset_ViewPlanePositionX;
      e.Unlock();
      for (int32_t i = 0; i < 4; ++i) m.IsHeadInList(i, list);
      renderer_.UnlockDevice();
      (void)sum;
      ++frames;
    }
  });
  for (int round = 0; round < 50; ++round) {
    m.SelectPreset(round % 2 ? four.get() : m.GetPreset(round % 12));
    m.SetHeadsToShowCount(round % 3);
    m.SetHeadToShow(0, round % 4);
  }
  while (frames.load() < 10) std::this_thread::yield();
  stop = true;
  render.join();
  EXPECT_GT(frames.load(), 0);
}


// The demo's two-head preset, as "make run" puts it into the preset folder: found by its
// name, and once the engine lays the heads out, the left head blends into the right one
// over the overlap and neither blends at its outer edge.
TEST(DemoPreset, TwoHeadsSideBySideWithASoftEdgeBetweenThem) {
  TTempEnvironment env;
  TPresetFolders folders(env.Root());
  const char* const name = "Demo two heads.MOX_MultiHeadPreset";
  fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / ".." / ".." / "demo" / name, MultiheadPresetsPath / name);
  TFakeOutputRenderer renderer;
  renderer.engine = true;
  TManager m(&renderer);
  int32_t index = -1;
  ASSERT_TRUE(m.FindPreset("Demo two heads", index));
  ASSERT_GE(index, 0);
  m.SelectPreset(m.GetPreset(index));
  const TPreset& e = m.EffectivePreset();
  ASSERT_EQ(e.AdaptersCount(), 2);
  EXPECT_LT(e.Heads[0].Offset_ViewPlanePositionX, 0.0f);
  EXPECT_GT(e.Heads[1].Offset_ViewPlanePositionX, 0.0f);
  EXPECT_NEAR(e.SoftedgeOverlappingX, 0.2f, 1e-6);
  // Edges: 0 centre, 1 left, 2 right, 3 top, 4 bottom.
  EXPECT_EQ(std::vector<bool>(e.Heads[0].SoftedgeActive, e.Heads[0].SoftedgeActive + 5),
            (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(std::vector<bool>(e.Heads[1].SoftedgeActive, e.Heads[1].SoftedgeActive + 5),
            (std::vector<bool>{true, true, false, false, false}));
}

}  // namespace
