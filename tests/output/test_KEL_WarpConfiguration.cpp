// Warps and soft-edge masks: their files, the shared configuration per name, the global
// warp, reloads of received files, and saves that never lose the previous file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "OutputFakes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/KELIniFile.h"
#include "foundation/MouseMessagePurge.h"
#include "output/OutputEditorDialogs.h"
#include "output/OutputFilePushes.h"
#include "platform/PlatformTime.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using TPresetManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

// Each test gets fresh folders, a fake renderer and the three managers wired to one another. The
// recorder of file pushes is installed globally for the life of the fixture, and the previous one
// is put back in the destructor so that no pointer to a destroyed member remains.
class WarpAndMask : public ::testing::Test {
 protected:
  WarpAndMask()
      : folders_(env_.Root()),
        presets_(&renderer_),
        warps_(&renderer_, &presets_),
        masks_(&renderer_, &presets_) {
    previousPushes_ = SetOutputFilePushes(&pushes_);
    // Done in the body because the warp and mask managers take the preset manager in their
    // constructors; the way back can be set only once all three exist.
    presets_.SetConfigurationManagers(&warps_, &masks_);
  }
  ~WarpAndMask() override { SetOutputFilePushes(previousPushes_); }
  // Tests work on a copy in the temporary folder, so saving over it or reloading it leaves the
  // fixture itself untouched.
  static fs::path Fixture(const char* name, const fs::path& folder) {
    const fs::path to = folder / name;
    fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "output" / name, to, fs::copy_options::overwrite_existing);
    return to;
  }
  // Two warp-enabled heads naming `name`, a third one that is not warped.
  void ThreeHeadsWarped(const std::string& name) {
    TKEL_MultiAdapterPresentationConfiguration_Preset p;
    p.Name = "Warped";
    p.SetHeadCount(3);
    for (int i = 0; i < 3; ++i) {
      p.Heads[static_cast<size_t>(i)].WARP_Enabled = i < 2;
      p.Heads[static_cast<size_t>(i)].WARP_Name = name;
    }
    presets_.SelectPreset(&p);
  }

  // The order of these members matters: they are constructed from top to bottom. The folders need
  // the root of the environment, and each manager needs the renderer and, for warps and masks, the
  // preset manager above it.
  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TPresetManager presets_;
  TKEL_WarpConfiguration_Manager warps_;
  TKEL_SoftedgeMaskConfiguration_Manager masks_;
  TRecordedPushes pushes_;
  IKEL_OutputFilePushes* previousPushes_ = nullptr;
};

TEST_F(WarpAndMask, NewWarpWritesTheInitialFile) {
  warps_.RescanWarpFiles();
  // An empty folder still offers one name. The empty name asked for below resolves to that same
  // entry, and asking for it writes the file.
  ASSERT_EQ(warps_.GetWarpNameCount(), 1);
  EXPECT_EQ(warps_.GetWarpName(0), "user warp");
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("");
  ASSERT_NE(w, nullptr);
  const fs::path file = WarpPresetsPath / "user warp.MOX_Warp";
  ASSERT_TRUE(fs::exists(file));
  TKELIniFile ini(file);
  // 1.02 has no exact binary form, so the value read as a double is narrowed to float before the
  // comparison.
  EXPECT_EQ(static_cast<float>(ini.ReadFloat("MOX_WARP_Global", "Version", 0)), 1.02f);
  EXPECT_EQ(ini.ReadInteger("MOX_WARP_Global", "Warptype", -1), 0);
  EXPECT_EQ(ini.ReadInteger("MOX_WARP_Global", "GridResolutionX", 0), 40);
  EXPECT_EQ(ini.ReadInteger("MOX_WARP_Global", "GridResolutionY", 0), 40);
  // The four corners are written as types 0 to 3 in sections of the same number. The missing
  // Point_4 and InnerPoint_0 show that a new warp has no edge points and no inner points.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(ini.ReadInteger("Point_" + std::to_string(n), "Type", -1), n);
  EXPECT_FALSE(ini.SectionExists("Point_4"));
  EXPECT_FALSE(ini.SectionExists("InnerPoint_0"));
  // The first write of the file already counts as a change to push, and it is pushed once.
  EXPECT_EQ(pushes_.warps.size(), 1u);
}

TEST_F(WarpAndMask, WarpFixtureLoadsSavesAndSavesAgainByteIdentical) {
  Fixture("Curved wall.MOX_Warp", WarpPresetsPath);
  // The name differs from the file's in case and must still find it. Otherwise a new initial warp
  // would be made, and the values below would not match.
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("curved WALL");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GridResolutionX, 64);
  EXPECT_EQ(w->GridResolutionY, 48);
  EXPECT_EQ(w->Meshtype, 2);
  EXPECT_TRUE(w->UseDepthBuffer);
  EXPECT_EQ(w->Warp_Zoom, 0.95f);
  EXPECT_EQ(w->Warp_KeyStoneX, 2.5f);
  EXPECT_EQ(w->Warp_KeyStoneY, -1.5f);
  const auto ring = w->Points().RingPoints();
  ASSERT_EQ(ring.size(), 6u);
  // The ring runs around the warp from corner to corner. Type 4 is a point on an edge, so one lies
  // between corners 0 and 1 and another between corners 2 and 3.
  const uint8_t types[6] = {0, 4, 1, 2, 4, 3};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(ring[i]->Type, types[i]) << i;
  EXPECT_EQ(ring[1]->SourceFactor, 0.5f);
  EXPECT_EQ(ring[1]->Position.y, 0.55f);
  EXPECT_TRUE(ring[1]->CVsRelative && ring[1]->CVsSameLength);
  EXPECT_TRUE(ring[4]->CVPrevLengthFixed);
  EXPECT_EQ(ring[4]->CVPrevLength, 0.75f);
  ASSERT_EQ(w->Points().InnerPoints().size(), 2u);
  EXPECT_EQ(w->Points().InnerPoints().back().CalcType, 0);
  EXPECT_EQ(w->Points().InnerPoints().back().Position.y, 0.8f);
  EXPECT_FALSE(w->Modified);

  const fs::path a = WarpPresetsPath / "a.MOX_Warp", b = WarpPresetsPath / "b.MOX_Warp";
  ASSERT_TRUE(w->Save(a, true));
  TKEL_WarpConfiguration* again = warps_.GetWarpConfiguration("a");
  // Saving under another name does not make w the configuration of that name. If both were the
  // same object, the file would never be read back and the comparison would prove nothing.
  ASSERT_NE(again, w);
  EXPECT_EQ(again->Points().RingPoints().size(), 6u);
  EXPECT_EQ(again->Points().InnerPoints().size(), 2u);
  EXPECT_EQ(again->Warp_Stretch, w->Warp_Stretch);
  ASSERT_TRUE(again->Save(b, true));
  // The second save is compared with the first, not with the fixture: what is written, read and
  // written again must not drift by a byte.
  EXPECT_EQ(ReadAll(b), ReadAll(a));
}

TEST_F(WarpAndMask, WarpFileRules) {
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("rules");
  // Another version: nothing read.
  const fs::path old = WarpPresetsPath / "old.MOX_Warp";
  WriteAll(old, "[MOX_WARP_Global]\r\nVersion=1.01\r\nGridResolutionX=7\r\n");
  EXPECT_FALSE(w->Load(old, false));
  // Still the initial 40, not the 7 of the file: the version is checked before any value is taken
  // over.
  EXPECT_EQ(w->GridResolutionX, 40);
  // A corner missing: the reset square, yet the inner points and globals of the file.
  const fs::path partial = WarpPresetsPath / "partial.MOX_Warp";
  // Four ring points, but corner type 3 is absent. The -0.4 of corner 0 tells the file's ring from
  // the reset one, whose corner lies at -0.5.
  WriteAll(partial,
           "[MOX_WARP_Global]\r\nVersion=1.02\r\nGridResolutionX=8\r\n[Point_0]\r\nType=0\r\nPositionX=-0.4\r\n"
           "[Point_1]\r\nType=4\r\n[Point_2]\r\nType=1\r\n[Point_3]\r\nType=2\r\n"
           "[InnerPoint_0]\r\nType=5\r\nPositionX=0.6\r\n");
  // This counts as a successful load although the ring was replaced, so a true result does not
  // mean that the ring points came from the file.
  EXPECT_TRUE(w->Load(partial, true));
  EXPECT_EQ(w->GetFileName().filename(), "rules.MOX_Warp");  // kept its name
  EXPECT_EQ(w->GridResolutionX, 8);
  EXPECT_EQ(w->Points().RingPoints().size(), 4u);
  EXPECT_EQ(w->GetTopLeft().Position.x, -0.5f);
  ASSERT_EQ(w->Points().InnerPoints().size(), 1u);
  EXPECT_EQ(w->Points().InnerPoints().front().Position.x, 0.6f);
  // The file names no anchor for this point, so the value is the one a point has by default.
  EXPECT_EQ(w->Points().InnerPoints().front().TopAncor, 0.25f);
  // A folder that does not exist and another extension.
  ASSERT_TRUE(w->Save("/nonexistent/folder/moved.txt", true));
  // The unusable folder is replaced by the warp folder and .txt by the warp extension; only the
  // bare name of the requested path survives.
  EXPECT_TRUE(fs::exists(WarpPresetsPath / "moved.MOX_Warp"));
  // Grid bounds: a mesh never overflows its vertex count.
  w->SetGridResolutionX(0);
  w->SetGridResolutionY(1 << 30);
  // Zero is raised to 1 and 2^30 is cut to the upper bound. The setters do this themselves, so the
  // fields can be read directly afterwards.
  EXPECT_EQ(w->GridResolutionX, 1);
  EXPECT_EQ(w->GridResolutionY, kMaxWarpGridResolution);
}

// A list at the bound loads whole; one point more and the file is refused, the points
// held before stay.
TEST_F(WarpAndMask, APointFileBeyondTheBoundIsRefusedWhole) {
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("bound");
  // Builds a file with the given numbers of points. The first four ring points are the corners 0
  // to 3, without which the ring would be reset, and the rest are edge points of type 4.
  const auto file = [](int ringPoints, int innerPoints) {
    std::string out = "[MOX_WARP_Global]\r\nVersion=1.02\r\n";
    for (int n = 0; n < ringPoints; ++n)
      out += "[Point_" + std::to_string(n) + "]\r\nType=" + std::to_string(n < 4 ? n : 4) + "\r\n";
    for (int n = 0; n < innerPoints; ++n) out += "[InnerPoint_" + std::to_string(n) + "]\r\nType=5\r\n";
    return out;
  };
  const fs::path at = WarpPresetsPath / "at.MOX_Warp";
  WriteAll(at, file(10000, 10000));
  ASSERT_TRUE(w->Load(at, true));
  EXPECT_EQ(w->Points().RingPoints().size(), 10000u);
  EXPECT_EQ(w->Points().InnerPoints().size(), 10000u);
  // One list is too long each time and the other is valid but of another size. A partial load
  // would show: the inner points would drop to 1 in the first case, the ring points to 5 in the
  // second.
  for (const auto& [ring, inner] : {std::pair{10001, 1}, std::pair{5, 10001}}) {
    const fs::path over = WarpPresetsPath / "over.MOX_Warp";
    WriteAll(over, file(ring, inner));
    EXPECT_FALSE(w->Load(over, true)) << ring << " " << inner;
    EXPECT_EQ(w->Points().RingPoints().size(), 10000u);
    EXPECT_EQ(w->Points().InnerPoints().size(), 10000u);
  }
}

TEST_F(WarpAndMask, PointDeletionAsksAndDefaultsToNo) {
  TCapturedDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("points");
  w->SetSelectedPoint(&w->GetTopRight());
  // The result is true although nothing is deleted: the corner is merely deselected, and no
  // question is asked.
  EXPECT_TRUE(w->DeleteSelectedPoint());  // corners are never deleted
  EXPECT_EQ(w->SelectedPoint, nullptr);
  EXPECT_TRUE(dialogs.messages.empty());
  TKEL_WarpPoint* inner = w->AddInnerPoint(0.1f, 0.2f);
  // Source positions run from 0 to 1 with y pointing down, while the point is placed around the
  // centre with y pointing up: 0.1 + 0.5 = 0.6 and 0.5 - 0.2 = 0.3.
  EXPECT_FLOAT_EQ(inner->SourcePosition.x, 0.6f);
  EXPECT_FLOAT_EQ(inner->SourcePosition.y, 0.3f);
  EXPECT_FLOAT_EQ(inner->LeftAncor, 0.35f);
  w->SetSelectedPoint(inner);
  dialogs.questionAnswer = IDNO;  // what the time-out answers
  EXPECT_FALSE(w->DeleteSelectedPoint());
  EXPECT_EQ(w->Points().InnerPoints().size(), 1u);
  dialogs.questionAnswer = IDYES;
  EXPECT_TRUE(w->DeleteSelectedPoint());
  EXPECT_TRUE(w->Points().InnerPoints().empty());
  EXPECT_TRUE(w->Modified);
  // Put back before the fatal check below, which leaves the function on failure and would
  // otherwise leave the global pointer on a destroyed local object.
  SetUserDialogs(previous);
  // Two questions for the two attempts on the inner point, none for the corner.
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0], "Confirm delete|Really delete selected warp-point?");
}

// The clicks and moves made while the question was up are dropped when it was refused.
TEST_F(WarpAndMask, ARefusedPointDeletionDropsThePendingMouseMessages) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  // Qt keeps references to argc and argv, so both are locals that live as long as the application
  // object.
  QCoreApplication app(argc, argv);
  // Static, so that the lambda below can read it without a capture.
  static std::atomic<uint32_t> now{1000};
  platform::SetTimeSourceForTests([]() -> uint32_t { return now.load(); });
  TCapturedDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("purge");
  TKEL_SoftedgeMaskConfiguration* m = masks_.GetMaskConfiguration("purge");
  // Yes comes first: a refusal starts a period of dropping, and in the other order it would still
  // be running when the accepted deletion is checked.
  for (int answer : {IDYES, IDNO}) {
    dialogs.questionAnswer = answer;
    w->SetSelectedPoint(w->AddInnerPoint(0.1f, 0.2f));
    m->SetSelectedPoint(m->AddAdditionalPoint(0.1f, 0.2f));
    EXPECT_EQ(w->DeleteSelectedPoint(), answer == IDYES);
    EXPECT_EQ(DroppingMouseMessages(), answer == IDNO) << "warp, answer " << answer;
    // Moves the clock past the end of the purge started by the warp. Without this step the mask
    // check after a No would pass on the warp's purge, even if the mask started none of its own.
    now += TMouseMessagePurge::kPurgeMS + 1;
    EXPECT_EQ(m->DeleteSelectedPoint(), answer == IDYES);
    EXPECT_EQ(DroppingMouseMessages(), answer == IDNO) << "mask, answer " << answer;
  }
  SetUserDialogs(previous);
  platform::SetTimeSourceForTests(nullptr);
}

// Warp and mask files count as file work while they are written, and a load of a missing
// file around the save of its initial one.
TEST_F(WarpAndMask, WarpAndMaskFileWorkIsCounted) {
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("counted");
  TKEL_SoftedgeMaskConfiguration* m = masks_.GetMaskConfiguration("counted");
  // The expected numbers are nesting depths. A save alone holds the count at 1; loading a missing
  // file holds it as well and saves the initial file inside, which makes 2.
  struct {
    const char* what;
    std::function<void()> work;
    int32_t during;
  } const cases[] = {
      {"warp save", [&] { w->Save(w->GetFileName(), true); }, 1},
      {"mask save", [&] { m->Save(m->GetFileName(), true); }, 1},
      {"warp load", [&] { w->Load(WarpPresetsPath / "absent", true); }, 2},
      {"mask load", [&] { m->Load(SoftedgeMaskPresetsPath / "absent", true); }, 2},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(LongPathCacheBypassCount.load(), 0) << c.what;
    int32_t during = 0;
    // The hook runs in the middle of the save, the one place where the count can be seen raised
    // from outside.
    KELIniFileSaveHook = [&](const char*) { during = LongPathCacheBypassCount.load(); };
    c.work();
    // The hook refers to a local of this loop pass and must be gone before that local is.
    KELIniFileSaveHook = nullptr;
    EXPECT_EQ(during, c.during) << c.what;
    // The count has to return to zero after each piece of work; one left behind would also fail
    // the check at the start of the next case.
    EXPECT_EQ(LongPathCacheBypassCount.load(), 0) << c.what;
  }
}

// The overwrite question is asked before the device lock is taken, and a time-out (its
// default No) keeps the file and pushes nothing.
TEST_F(WarpAndMask, TimedOutOverwriteKeepsTheFileAndHoldsNoDeviceLock) {
  // Answers like a box that timed out, and looks at the device lock while the question is open.
  class TCheckingDialogs : public TCapturedDialogs {
   public:
    explicit TCheckingDialogs(TFakeOutputRenderer& r) : r_(r) {}
    int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t ms,
                              uint32_t flags) override {
      TCapturedDialogs::MessageBoxWithTimeOut(text, caption, ms, flags);
      // Asked from a second thread, because the question is whether the saving thread holds the
      // lock against others. Waiting on the result keeps the check inside the time the box is up.
      lockedDuringQuestion = std::async(std::launch::async, [this] { return r_.DeviceLockedElsewhere(); }).get();
      // The answer depends on the flags passed by the save: No if the bit is set, otherwise Yes. A
      // save that stopped asking for the No default would overwrite the file and fail the checks
      // below.
      return (flags & 0x100) ? IDNO : IDYES;
    }
    // Starts as true, so a save that never asks cannot pass.
    bool lockedDuringQuestion = true;

   private:
    TFakeOutputRenderer& r_;
  } dialogs(renderer_);
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("kept");
  const fs::path file = w->GetFileName();
  const std::string before = ReadAll(file);
  // Creating the warp has already pushed its first file, so the test compares with this count and
  // not with zero.
  const size_t pushed = pushes_.warps.size();
  // Makes the configuration differ from its file; without a change an overwrite would go
  // unnoticed.
  w->SetWarpZoom(2.0f);
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  EXPECT_FALSE(w->Save(file, false));
  SetUserDialogs(previous);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_FALSE(dialogs.lockedDuringQuestion);
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_EQ(pushes_.warps.size(), pushed);
}

TEST_F(WarpAndMask, KilledWarpOrMaskSaveLeavesThePreviousFile) {
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("killed");
  TKEL_SoftedgeMaskConfiguration* m = masks_.GetMaskConfiguration("killed");
  for (const char* point : {"written", "synced"}) {
    // A point is added before every attempt, so the content being saved differs from the file on
    // disk. Otherwise a replaced file could not be told from a kept one.
    w->AddInnerPoint(0, 0);
    ExpectKilledSaveKeepsTheFile(w->GetFileName(), point, [&] { w->Save(w->GetFileName(), true); });
    m->AddAdditionalPoint(0, 0);
    ExpectKilledSaveKeepsTheFile(m->GetFileName(), point, [&] { m->Save(m->GetFileName(), true); });
  }
}

TEST_F(WarpAndMask, OneConfigurationPerNameAndKind) {
  TKEL_WarpConfiguration* bare = warps_.GetWarpConfiguration("Dome");
  // Case, extension and folder are all ignored when a name is looked up. Two objects for one file
  // would let an edit in one be overwritten by a save of the other.
  EXPECT_EQ(warps_.GetWarpConfiguration("DOME.MOX_Warp"), bare);
  EXPECT_EQ(warps_.GetWarpConfiguration((WarpPresetsPath / "dome.MOX_Warp").string()), bare);
  EXPECT_EQ(warps_.GetWarpConfiguration("/no/such/folder/Dome"), bare);
  TKEL_WarpConfiguration* mask = warps_.GetMaskWarpConfiguration("Dome");
  // A mask warp of the same name is a configuration of its own, kept apart by its file extension.
  ASSERT_NE(mask, bare);
  EXPECT_EQ(mask->IsMaskWarp(), 1);
  EXPECT_TRUE(fs::exists(WarpPresetsPath / "Dome.MOX_Softedge_warp"));
  EXPECT_EQ(TKEL_WarpConfiguration_Manager::ExtractName((WarpPresetsPath / "Dome.MOX_Warp").string(), false), "Dome");
  warps_.RescanWarpFiles();
  // An index just outside either end gives an empty name and not an error, so callers may ask
  // without checking the count.
  EXPECT_EQ(warps_.GetWarpName(-1), "");
  EXPECT_EQ(warps_.GetWarpName(warps_.GetWarpNameCount()), "");
  std::vector<std::string> names;
  warps_.FillMaskWarpNames(&names, true, true);
  // Only the mask warp is listed here, although a warp named Dome exists in the same folder.
  EXPECT_EQ(names, std::vector<std::string>{"Dome"});

  TKEL_SoftedgeMaskConfiguration* gamma = masks_.GetMaskConfiguration("Gamma");
  EXPECT_EQ(masks_.GetMaskConfiguration("GAMMA.MOX_Softedge_mask"), gamma);
  EXPECT_EQ(masks_.GetMaskConfiguration((SoftedgeMaskPresetsPath / "gamma.MOX_Softedge_mask").string()), gamma);
}

// A head line is a peer's word: its names never reach a folder of their own.
TEST_F(WarpAndMask, NamesFromAHeadLineResolveInTheWarpFolder) {
  for (const char* name : {"../x", "/tmp/x"}) {
    TKEL_MultiAdapterPresentationConfiguration_Preset sender;
    sender.Heads[0].WARP_Enabled = true;
    sender.Heads[0].WARP_Name = name;
    TKEL_MultiAdapterPresentationConfiguration_Preset received;
    // The name takes the same way as one from another machine: written into a head line, parsed by
    // a second preset and only then looked up.
    std::string line = sender.AdapterConfigToString(0);
    ASSERT_TRUE(received.StringToAdapterConfig(0, line));
    TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration(received.Heads[0].WARP_Name);
    ASSERT_NE(w, nullptr);
    // Both spellings, the relative and the absolute, end at the same file in the warp folder,
    // since only their last part is used.
    EXPECT_EQ(w->GetFileName(), WarpPresetsPath / "x.MOX_Warp") << name;
  }
  EXPECT_FALSE(fs::exists("/tmp/x.MOX_Warp"));
}

TEST_F(WarpAndMask, GlobalWarp) {
  const int32_t count = warps_.ChangeCount();
  warps_.SetGlobalWarpName("USER WARP");
  // A name that differs only in case is no change: the old spelling stays and the change count
  // does not move.
  EXPECT_EQ(warps_.GlobalWarpName(), "user warp");
  EXPECT_EQ(warps_.ChangeCount(), count);
  warps_.SetGlobalWarpName("Dome");
  EXPECT_EQ(warps_.ChangeCount(), count + 1);
  renderer_.multihead = false;
  warps_.SetGlobalWarpEnabled(true);
  // The repeated call must have no effect: a re-init of the device follows only from a real change
  // of state.
  warps_.SetGlobalWarpEnabled(true);
  ASSERT_EQ(renderer_.reInits.size(), 1u);
  EXPECT_EQ(renderer_.reInits[0], "Changed by global warp");
  // With a single head the global warp answers for every index, which is why an index as high as 5
  // counts as enabled.
  EXPECT_TRUE(warps_.IsWarpEnabled(5));
  EXPECT_EQ(warps_.GetFrameWarp(0), warps_.GetWarpConfiguration("Dome"));
  // Multi-head: the heads of the effective preset (two, unwarped).
  renderer_.multihead = true;
  // With several heads the index is checked against the heads of the preset, and one beyond either
  // end is simply not warped.
  EXPECT_FALSE(warps_.IsWarpEnabled(5));
  EXPECT_FALSE(warps_.IsWarpEnabled(-1));
  EXPECT_EQ(warps_.GetFrameWarp(0), nullptr);
  // Off again while the device renders through its back buffer for nothing else.
  renderer_.multihead = false;
  renderer_.deviceHasBackbuffer = true;
  warps_.SetGlobalWarpEnabled(false);
  // One re-init for switching on and one for switching off.
  EXPECT_EQ(renderer_.reInits.size(), 2u);
}

TEST_F(WarpAndMask, ReloadOfAReceivedWarpFile) {
  ThreeHeadsWarped("Dome");
  TKEL_WarpConfiguration* dome = warps_.GetFrameWarp(0);
  ASSERT_NE(dome, nullptr);
  EXPECT_EQ(warps_.GetFrameWarp(1), dome);
  // A head whose warp is switched off has no frame warp, even though its name is filled in.
  EXPECT_EQ(warps_.GetFrameWarp(2), nullptr);
  // The received file, with another grid.
  const fs::path received = WarpPresetsPath / "Dome.MOX_Warp";
  dome->SetGridResolutionX(12);
  ASSERT_TRUE(dome->Save(received, true));
  // The file on disk now says 12 and the object 40, so the 12 expected after the reload can only
  // have been read from the file.
  dome->SetGridResolutionX(40);
  EXPECT_TRUE(warps_.ReloadWarpFile(received.string()));
  const auto& heads = presets_.EffectivePreset().Heads;
  // The heads that use the warp take over the path exactly as it was passed to the reload. It
  // still leads to the same configuration, because lookups ignore folder and extension.
  EXPECT_EQ(heads[0].WARP_Name, received.string());
  EXPECT_EQ(heads[1].WARP_Name, received.string());
  EXPECT_EQ(heads[2].WARP_Name, "Dome");  // not warped: not renamed
  // Read through the pointer fetched before the reload: the configuration is updated in place, and
  // pointers held elsewhere keep working.
  EXPECT_EQ(dome->GridResolutionX, 12);
  // False when no configuration in use matches the file.
  EXPECT_FALSE(warps_.ReloadWarpFile((WarpPresetsPath / "Nobody.MOX_Warp").string()));
}

TEST_F(WarpAndMask, ReloadOfAReceivedMaskWarpRebuildsTheHeadWarp) {
  TKEL_MultiAdapterPresentationConfiguration_Preset p;
  p.SetHeadCount(1);
  p.Heads[0].WARP_Enabled = true;
  p.Heads[0].WARP_Name = "Screen";
  p.Heads[0].SoftedgeMaskWarp_Enabled[1] = true;
  p.Heads[0].SoftedgeMaskWarp_Name[1] = "Edge";
  presets_.SelectPreset(&p);
  TKEL_WarpConfiguration* screen = warps_.GetWarpConfiguration("Screen");
  TKEL_WarpConfiguration* edge = warps_.GetMaskWarpConfiguration("Edge");
  edge->SetKeyStoneX(3.0f);
  ASSERT_TRUE(edge->Save(edge->GetFileName(), true));
  // Set back after saving, so that the 3.0 below must come from the file.
  edge->SetKeyStoneX(0.0f);
  // Clears the rebuild request left by creating the warp, so the one found at the end was made by
  // the reload.
  screen->RebuildDone();
  EXPECT_TRUE(warps_.ReloadWarpFile(edge->GetFileName().string()));
  EXPECT_EQ(edge->Warp_KeyStoneX, 3.0f);
  EXPECT_EQ(presets_.EffectivePreset().Heads[0].SoftedgeMaskWarp_Name[1], edge->GetFileName().string());
  // The file belongs to the mask warp, yet the warp of the head has to be rebuilt, as it depends
  // on the mask warps of its edges.
  EXPECT_TRUE(screen->NeedsFullRebuild());
}

TEST_F(WarpAndMask, NewMaskAndMaskFileRules) {
  std::vector<std::string> names;
  masks_.FillMaskNames(&names, true, true);
  // An empty folder still offers one name, which the empty name below resolves to.
  EXPECT_EQ(names, std::vector<std::string>{"Default"});
  TKEL_SoftedgeMaskConfiguration* m = masks_.GetMaskConfiguration("");
  const fs::path file = SoftedgeMaskPresetsPath / "Default.MOX_Softedge_mask";
  ASSERT_TRUE(fs::exists(file));
  {
    TKELIniFile ini(file);
    EXPECT_EQ(ini.ReadFloat("MOX_MaskDescription_Global", "Version", 0), 1.0);
    EXPECT_EQ(ini.ReadInteger("MOX_MaskDescription_Global", "Meshtype", 0), 1);
    // A new mask has just its two end points, types 0 and 1, in the sections Point_0 and Point_1;
    // curve points have type 2 and come only from editing.
    EXPECT_EQ(ini.ReadInteger("Point_0", "Type", -1), 0);
    EXPECT_EQ(ini.ReadFloat("Point_0", "PositionX", 0), -0.5);
    EXPECT_EQ(ini.ReadInteger("Point_1", "Type", -1), 1);
    EXPECT_EQ(ini.ReadFloat("Point_1", "PositionY", 0), 0.5);
    EXPECT_FALSE(ini.SectionExists("Point_2"));
    EXPECT_FALSE(ini.SectionExists("InnerPoint_0"));
  }
  EXPECT_EQ(pushes_.masks.size(), 1u);
  // Version 2: nothing read.
  const fs::path v2 = SoftedgeMaskPresetsPath / "v2.MOX_Softedge_mask";
  WriteAll(v2, "[MOX_MaskDescription_Global]\r\nVersion=2\r\nMeshtype=2\r\n");
  EXPECT_FALSE(m->Load(v2, true));
  // Still the initial 1, so the 2 in the refused file was not taken over.
  EXPECT_EQ(m->Meshtype, 1);
  // Sections 0, 1 and 3: reading stops at the missing 2.
  const fs::path gap = SoftedgeMaskPresetsPath / "gap.MOX_Softedge_mask";
  WriteAll(gap,
           "[MOX_MaskDescription_Global]\r\nVersion=1\r\n[Point_0]\r\nType=0\r\n[Point_1]\r\nType=1\r\n"
           "[Point_3]\r\nType=2\r\n");
  EXPECT_TRUE(m->Load(gap, true));
  // Only the end points from sections 0 and 1; the curve point in section 3 lies behind the gap
  // and is never reached.
  EXPECT_EQ(m->Points().RingPoints().size(), 2u);
  // A curve point before every end point: the initial mask, and false.
  const fs::path early = SoftedgeMaskPresetsPath / "early.MOX_Softedge_mask";
  WriteAll(early, "[MOX_MaskDescription_Global]\r\nVersion=1\r\n[Point_0]\r\nType=2\r\n[Point_1]\r\nType=0\r\n");
  EXPECT_FALSE(m->Load(early, true));
  // These two are the end points of the initial mask, not the two sections of the file.
  EXPECT_EQ(m->Points().RingPoints().size(), 2u);
  // End points are never deleted.
  m->SetSelectedPoint(&m->GetFirstPoint());
  // As with the corners of a warp, the result is true, the point stays and only the selection is
  // cleared.
  EXPECT_TRUE(m->DeleteSelectedPoint());
  EXPECT_EQ(m->SelectedPoint, nullptr);
}

TEST_F(WarpAndMask, MaskFixtureLoadsSavesAndSavesAgainByteIdentical) {
  Fixture("Gamma 2.MOX_Softedge_mask", SoftedgeMaskPresetsPath);
  TKEL_SoftedgeMaskConfiguration* m = masks_.GetMaskConfiguration("Gamma 2");
  EXPECT_EQ(m->Meshtype, 2);
  const auto ring = m->Points().RingPoints();
  ASSERT_EQ(ring.size(), 3u);
  // The curve point of type 2 sits between the end points of types 0 and 1: the ring follows the
  // curve, not the numbers of the types.
  EXPECT_EQ(ring[1]->Type, 2);
  EXPECT_EQ(ring[1]->Position.y, -0.1f);
  EXPECT_EQ(ring[1]->CVNext.y, 0.5f);
  EXPECT_EQ(ring[2]->Type, 1);
  ASSERT_EQ(m->Points().InnerPoints().size(), 1u);
  EXPECT_EQ(m->Points().InnerPoints().front().Position.y, 0.4f);
  const fs::path a = SoftedgeMaskPresetsPath / "a.MOX_Softedge_mask", b = SoftedgeMaskPresetsPath / "b.MOX_Softedge_mask";
  ASSERT_TRUE(m->Save(a, true));
  TKEL_SoftedgeMaskConfiguration* again = masks_.GetMaskConfiguration("a");
  EXPECT_EQ(again->Points().RingPoints().size(), 3u);
  ASSERT_TRUE(again->Save(b, true));
  EXPECT_EQ(ReadAll(b), ReadAll(a));
  // A silent save over the file replaces it whole: a deleted point leaves no section.
  TCapturedDialogs dialogs;
  dialogs.questionAnswer = IDYES;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  // The list hands out pointers to const, while a selection must be editable. The object itself is
  // not const, so the cast is allowed.
  again->SetSelectedPoint(const_cast<TKEL_WarpPoint*>(again->Points().RingPoints()[1]));
  EXPECT_TRUE(again->DeleteSelectedPoint());
  SetUserDialogs(previous);
  ASSERT_TRUE(again->Save(a, true));
  // Three points filled the sections 0 to 2. With two left, Point_2 would remain only if the save
  // had merged into the old file.
  EXPECT_FALSE(TKELIniFile(a).SectionExists("Point_2"));
}

TEST_F(WarpAndMask, MaskChangesFreeTheRampTextureLater) {
  TKEL_SoftedgeMaskConfiguration* m = masks_.GetMaskConfiguration("ramp");
  // Set by hand, so the test needs no real texture. A change must reset the field to 0 at once and
  // hand the id to the renderer, which frees it after the delay given with it.
  m->MaskTexture = 77;
  m->SetMeshtype(2);
  EXPECT_EQ(m->MaskTexture, 0u);
  ASSERT_EQ(renderer_.freedTextures.size(), 1u);
  EXPECT_EQ(renderer_.freedTextures[0], std::make_pair(77u, 1000u));
}

TEST_F(WarpAndMask, HeadMasksAndReloadOfAReceivedMask) {
  renderer_.screenAspect = 16.0 / 9.0;
  TKEL_MultiAdapterPresentationConfiguration_Preset p;
  p.Name = "Soft";
  p.Mode = 1;
  p.DrawSoftedgeMasks = true;
  p.Aspectratio_Preset_From_Project = true;
  // Three 4:3 heads in a row are 4:1, far wider than the 16:9 project, so neighbours overlap and
  // their shared edges become soft.
  p.SetHeadCount(3);
  for (auto& h : p.Heads) h.SoftedgeMask_Name[1] = h.SoftedgeMask_Name[2] = "Gamma";
  presets_.SelectPreset(&p);
  TKEL_SoftedgeMaskConfiguration* gamma = masks_.GetMaskConfiguration("Gamma");
  // A mask is returned only where the name and an active soft edge come together. All heads name
  // Gamma at edges 1 and 2, but the left edge of head 0 has no neighbour.
  EXPECT_EQ(masks_.GetHeadMask(0, 2), gamma);
  EXPECT_EQ(masks_.GetHeadMask(0, 1), nullptr);  // the outer edge is not soft
  EXPECT_EQ(masks_.GetHeadMask(1, 1), gamma);
  EXPECT_EQ(masks_.GetHeadMask(2, 1), gamma);
  // A head index beyond the preset gives no mask and no access outside the list.
  EXPECT_EQ(masks_.GetHeadMask(500, 1), nullptr);
  gamma->SetMeshtype(2);
  ASSERT_TRUE(gamma->Save(gamma->GetFileName(), true));
  // The file holds 2 and the object 0 from here on, so the reload has something to restore.
  gamma->SetMeshtype(0);
  const std::string received = gamma->GetFileName().string();
  EXPECT_TRUE(masks_.ReloadMaskFile(received));
  EXPECT_EQ(gamma->Meshtype, 2);
  // Both edges of the head that name the mask are renamed, not just the first one found.
  EXPECT_EQ(presets_.EffectivePreset().Heads[1].SoftedgeMask_Name[1], received);
  EXPECT_EQ(presets_.EffectivePreset().Heads[1].SoftedgeMask_Name[2], received);
  EXPECT_EQ(masks_.GetHeadMask(1, 2), gamma);
  EXPECT_FALSE(masks_.ReloadMaskFile("Nobody"));
}

}  // namespace

namespace {

using WarpThreads = WarpAndMask;

// A render-like thread asks its per-frame questions under the device lock while the
// user-interface thread selects presets, reloads a received warp and mask and switches
// the global warp (ThreadSanitizer sees any unguarded access).
TEST_F(WarpThreads, FrameQuestionsWhileTheUserChangesWarps) {
  // The suite name is an alias of the fixture above, so this test shares its setup but can be
  // selected on its own.
  TKEL_MultiAdapterPresentationConfiguration_Preset p;
  p.Name = "Warped";
  p.Mode = 1;
  p.DrawSoftedgeMasks = true;
  p.SetHeadCount(2);
  for (auto& h : p.Heads) {
    h.WARP_Enabled = true;
    h.WARP_Name = "Dome";
  }
  renderer_.screenAspect = 16.0 / 9.0;
  p.Aspectratio_Preset_From_Project = true;
  // Both file names are fetched before the second thread starts, so the loop below works on plain
  // strings.
  const std::string warpFile = warps_.GetWarpConfiguration("Dome")->GetFileName().string();
  const std::string maskFile = masks_.GetMaskConfiguration("Default")->GetFileName().string();
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread render([&] {
    while (!stop.load()) {
      // The lock is held for all questions of one frame and released between frames. Inside it,
      // the answers for the heads belong together; outside it, the other thread gets its chance to
      // change them.
      renderer_.LockDevice(kDeviceLockNoTimeOut);
      for (int32_t head = 0; head < 2; ++head) {
        if (warps_.IsWarpEnabled(head)) (void)warps_.GetFrameWarp(head);
        // The edges are numbered 1 to 4; index 0 is the head's general flag and has no mask.
        for (int32_t edge = 1; edge < 5; ++edge) (void)masks_.GetHeadMask(head, edge);
      }
      renderer_.UnlockDevice();
      ++frames;
    }
  });
  // The remainders vary the combinations: the preset and the global warp alternate with each
  // round, while the number of heads shown runs through 0, 1 and 2.
  for (int round = 0; round < 20; ++round) {
    presets_.SelectPreset(round % 2 ? &p : presets_.GetPreset(1));
    presets_.SetHeadsToShowCount(round % 3);
    warps_.ReloadWarpFile(warpFile);
    masks_.ReloadMaskFile(maskFile);
    warps_.SetGlobalWarpEnabled(round % 2 == 0);
    warps_.SetGlobalWarpName(round % 2 ? "Dome" : "user warp");
  }
  while (frames.load() < 10) std::this_thread::yield();
  // Must come before the join, or the render loop would never end. Nothing between starting the
  // thread and joining it may return early, because destroying a running std::thread terminates
  // the program.
  stop = true;
  render.join();
  EXPECT_GT(frames.load(), 0);
}

// Without the forms' dialogs installed the editors confirm nothing; the warp editor opened
// without capture dims the content it would show.
TEST_F(WarpAndMask, EditorsWithoutTheirDialogsConfirmNothing) {
  // A precondition: dialogs left installed by another test would make the refusal below
  // meaningless.
  ASSERT_EQ(GetOutputEditorDialogs(), nullptr);
  TKEL_WarpConfiguration* w = warps_.GetWarpConfiguration("no dialog");
  std::string name = "no dialog";
  EXPECT_FALSE(w->ShowEditor(name, -1, 0, false, nullptr));
  // Notes what the editors pass on and confirms every time. The fields start at -1, so a call that
  // never arrives is told apart from one that passes zero.
  struct TRecordingDialogs : IKEL_OutputEditorDialogs {
    bool ExecuteWarpEditor(TKEL_WarpConfiguration& c, std::string&, uint8_t edge, bool, const std::function<void()>&,
                           int32_t) override {
      content = c.ContentMaterial.Ambient[0];
      edgeType = edge;
      return true;
    }
    bool ExecuteMaskEditor(TKEL_SoftedgeMaskConfiguration&, std::string&, int32_t head, const std::function<void()>&,
                           int32_t) override {
      maskHead = head;
      return true;
    }
    float content = -1;
    int edgeType = -1, maskHead = -1;
  } dialogs;
  SetOutputEditorDialogs(&dialogs);
  EXPECT_TRUE(w->ShowEditor(name, 2, 3, false, nullptr));
  // Read while the dialog is open: the ambient part of the content is lowered to 0.3 before the
  // dialog is called.
  EXPECT_FLOAT_EQ(dialogs.content, 0.3f);
  EXPECT_EQ(dialogs.edgeType, 3);
  TKEL_SoftedgeMaskConfiguration* m = masks_.GetMaskConfiguration("no dialog");
  EXPECT_TRUE(m->EditMask(name, 4, nullptr, 1));
  EXPECT_EQ(dialogs.maskHead, 4);
  // The installed object is a local, so it is removed before the function ends. The last call then
  // shows that the editors go back to refusing.
  SetOutputEditorDialogs(nullptr);
  EXPECT_FALSE(m->EditMask(name, 4, nullptr, 1));
}

}  // namespace
