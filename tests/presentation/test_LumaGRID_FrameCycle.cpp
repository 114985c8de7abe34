#include "presentation/LumaGRID_FrameCycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "support/ShowTimeUnits.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFrameGolden = fs::path(ORVEL_FIXTURES_DIR) / "presentation" / "frame_cycle_draw_list.txt";

// The renderer side: records the draws and keeps the frame's status line.
class TRecordingFrameOutput : public ILumaGRIDFrameOutput {
 public:
  std::string StatusText() override { return text; }
  void SetStatusText(const std::string& t) override {
    text = t;
    if (!t.empty()) texts.push_back(t);
  }
  bool IsCurrentHeadInList(const std::vector<int32_t>& heads) override {
    return std::find(heads.begin(), heads.end(), currentHead) != heads.end();
  }
  void DrawDevice(TLumaGRID_ObjectDevice& device) override {
    drawn.push_back(device.Address());
    if (drawThroughDevices) device.Draw();
  }
  bool drawThroughDevices = false;

  std::string text;
  std::vector<std::string> texts;
  std::vector<int32_t> drawn;
  int32_t currentHead = 0;
};

// The show-wide access, tried without waiting; the time-outs the frame asked for are kept.
class TTryingFrameAccess : public ILumaGRIDFrameAccess {
 public:
  explicit TTryingFrameAccess(TSyncThreadAccessManager& m) : m_(m) {}
  bool Enter(uint32_t timeoutMs) override {
    timeouts.push_back(timeoutMs);
    return m_.SyncAccess(true, slot_, false, nullptr, 0);
  }
  void Leave() override { m_.SyncAccess(false, slot_, false, nullptr, 0); }
  std::vector<uint32_t> timeouts;

 private:
  TSyncThreadAccessManager& m_;
  int32_t slot_ = -1;
};

class FrameCycleTest : public ::testing::Test {
 protected:
  FrameCycleTest() {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    for (int32_t a = 0; a <= LumaGRIDMaxAddress; ++a) {
      devices[size_t(a)] = std::make_unique<TLumaGRID_ObjectDevice>(nullptr, cycle, a, nullptr, cycle.LoadMarker(a),
                                                                   cycle.ValuesMarker(a));
      devices[size_t(a)]->SetEnabled(true);
      cycle.SetObjectDevice(a, devices[size_t(a)].get());
    }
  }
  ~FrameCycleTest() override {
    for (auto& d : devices) d.reset();
    store.reset();
    UnregisterCommandClasses();
  }

  TLumaGRIDObjectLoadObjectCommand* Picture(int32_t address, double start, double duration, double preload) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(start));
    c->SetDuration(Sec(duration));
    c->SetPreloadTime(Sec(preload));
    c->SetImageFileName(0, "pictures/frame.png");
    c->GetCommandList();
    c->CommitEffectiveTimes();
    return c;
  }
  void DrawOrder(int32_t address, int32_t order) {
    auto* c = NewCommand<TLumaGRIDObjectSetParametersCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(0);
    c->Status().DrawOrder = order;
    c->GetCommandList();
  }
  // One frame of two passes; then the loader brings every wanted image.
  void Frame(double seconds) {
    showTime = Sec(seconds);
    cycle.PrepareFrame();
    cycle.DrawObjects();
    cycle.DrawObjects();
    cycle.FinishFrame();
    for (auto& d : devices)
      if (d->Image().Wanted.load() != d->Image().Loaded.load() || d->Image().HasPendingChanges()) d->Image().MarkLoaded();
  }

  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  TRecordingFrameOutput output;
  TTryingFrameAccess frameAccess{access};
  int64_t showTime = 0;
  TLumaGRIDFrameCycle cycle{output, frameAccess, [this] { return store.get(); }, [this] { return showTime; }};
  std::array<std::unique_ptr<TLumaGRID_ObjectDevice>, LumaGRIDMaxAddress + 1> devices;
};

TEST_F(FrameCycleTest, AShowSteppedThroughTimeGivesTheGoldenDrawLists) {
  // A 10-20 s picture with 3 s preload on 3, a 0-30 s picture on 17 drawn below it.
  Picture(3, 10, 10, 3);
  Picture(17, 0, 30, 1);
  DrawOrder(3, 3);
  DrawOrder(17, 1);
  ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
  std::ostringstream out;
  for (int t = 0; t <= 26; ++t) {
    output.drawn.clear();
    Frame(t);
    out << "t=" << t << " visited";
    for (int32_t a : cycle.UsedObjectDeviceAddresses()) out << ' ' << a;
    out << " | list";
    for (auto* d : cycle.DrawList()) out << ' ' << d->Address();
    out << " | drawn";
    for (int32_t a : output.drawn) out << ' ' << a;
    out << " | held";
    for (int32_t a : {3, 17}) out << ' ' << a << ':' << (devices[size_t(a)]->Image().Wanted.load() ? "yes" : "no");
    out << '\n';
  }
  const std::string golden = fs::exists(kFrameGolden) ? ReadAll(kFrameGolden) : std::string();
  if (out.str() != golden) {
    std::ofstream(fs::temp_directory_path() / "frame_cycle_draw_list.actual.txt") << out.str();
    FAIL() << "draw lists differ from the golden file; actual:\n" << out.str();
  }
}

TEST_F(FrameCycleTest, AHeadsListDrawsOnlyInThatHeadsPass) {
  Picture(4, 0, 10, 1)->SetLoadOnHeadsString("2");
  ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
  Frame(1);  // loaded
  for (int32_t head : {0, 2}) {
    output.drawn.clear();
    output.currentHead = head;
    showTime = Sec(2);
    cycle.PrepareFrame();
    cycle.DrawObjects();
    cycle.FinishFrame();
    EXPECT_EQ(output.drawn, (head == 2 ? std::vector<int32_t>{4} : std::vector<int32_t>{})) << head;
  }
}

// The cases with a second thread, which ThreadSanitizer runs.
using FrameCycleThreads = FrameCycleTest;

// The store is held exclusively elsewhere: the frames say why nothing moves, draw what
// they drew last, and release only the image locks they took.
TEST_F(FrameCycleThreads, WhileTheStoreIsHeldElsewhereTheFramesRunBusyAndKeepTheLastObjects) {
  Picture(3, 0, 30, 1);
  Picture(17, 0, 30, 1);
  ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
  Frame(1);
  Frame(2);
  ASSERT_EQ(cycle.DrawList().size(), 2u);
  // Another thread holds image 17's lock all along.
  std::atomic<int> stage{0};
  std::thread holder([&] {
    int32_t slot = -1;
    access.SyncAccess(true, slot, true, nullptr, INFINITE);
    devices[17]->Image().Lock(0);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    devices[17]->Image().Unlock();
    access.SyncAccess(false, slot, true, nullptr, 0);
  });
  while (stage.load() != 1) std::this_thread::yield();
  frameAccess.timeouts.clear();
  output.texts.clear();
  std::vector<std::vector<int32_t>> drawnPerFrame;
  for (int i = 0; i < 20; ++i) {
    output.drawn.clear();
    Frame(3 + i);
    drawnPerFrame.push_back(output.drawn);
    EXPECT_TRUE(devices[17]->Image().ContentMutex.IsHeld()) << "the frame let go of a lock it did not take";
    EXPECT_FALSE(devices[3]->Image().ContentMutex.IsHeld());
  }
  // UpdateUsedObjectDevices from the user-interface side cannot get the access either: the
  // list stays.
  EXPECT_FALSE(cycle.UpdateUsedObjectDevices());
  EXPECT_EQ(cycle.UsedObjectDeviceAddresses(), (std::vector<int32_t>{3, 17}));
  stage = 2;
  holder.join();

  EXPECT_EQ(frameAccess.timeouts.front(), TLumaGRIDFrameCycle::FrameLockTimeoutMS);
  EXPECT_EQ(frameAccess.timeouts[1], TLumaGRIDFrameCycle::BusyFrameLockTimeoutMS);
  ASSERT_GE(output.texts.size(), 20u);
  EXPECT_EQ(output.texts[0], "busy");
  EXPECT_EQ(output.texts[1], "busy.");
  EXPECT_EQ(output.texts[2], "busy..");
  EXPECT_EQ(output.texts[17], "busy.................");  // 21 characters
  EXPECT_EQ(output.texts[18], "busy");
  for (const auto& drawn : drawnPerFrame) EXPECT_EQ(drawn, (std::vector<int32_t>{3, 3}));

  // The next frame gets the access, draws both again and clears the line.
  output.drawn.clear();
  Frame(24);
  EXPECT_EQ(cycle.CurrentFrameLockTimeout(), TLumaGRIDFrameCycle::FrameLockTimeoutMS);
  EXPECT_EQ(output.text, "");
  EXPECT_EQ(output.drawn.size(), 4u);
  for (int32_t a : {3, 17}) EXPECT_FALSE(devices[size_t(a)]->Image().ContentMutex.IsHeld()) << a;
}

TEST_F(FrameCycleThreads, ARetryAfterAMissedRebuildFindsTheNewAddresses) {
  Picture(3, 0, 30, 1);
  ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
  std::atomic<int> stage{0};
  std::thread holder([&] {
    int32_t slot = -1;
    access.SyncAccess(true, slot, true, nullptr, INFINITE);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    access.SyncAccess(false, slot, true, nullptr, 0);
  });
  while (stage.load() != 1) std::this_thread::yield();
  EXPECT_FALSE(cycle.UpdateUsedObjectDevices());
  stage = 2;
  holder.join();
  Picture(9, 0, 30, 1);
  store->FetchChangedFlag();  // the change note is gone; the pending rebuild still runs
  Frame(1);
  EXPECT_EQ(cycle.UsedObjectDeviceAddresses(), (std::vector<int32_t>{3, 9}));
}

}  // namespace

namespace {

// A macro's set-parameters commands (selected) with draw orders 1, 3 and 0 in a project
// whose highest is 7: 17 and 19; 0 stays 0, the project's keep theirs.
TEST_F(FrameCycleTest, AnInsertedMacrosDrawOrdersGoAboveTheProjects) {
  std::vector<TLumaGRIDObjectSetParametersCommand*> macro, project;
  store->SetAddToSelection(true);  // as the macro's insertion selects
  auto make = [&](int32_t address, int32_t order, bool selected) {
    auto* c = NewCommand<TLumaGRIDObjectSetParametersCommand>(store.get());
    c->SetAddress(address);
    c->Status().DrawOrder = order;
    c->GetCommandList();
    c->SetSelected(selected);
    (selected ? macro : project).push_back(c);
  };
  make(1, 7, false);
  make(2, 0, false);
  make(5, 1, true);
  make(6, 3, true);
  make(7, 0, true);
  int32_t lowest = -1, highestUnselected = -1, highest = -1;
  ASSERT_TRUE(FindDrawOrderRange(*store, lowest, highestUnselected, highest));
  EXPECT_EQ(std::tuple(lowest, highestUnselected, highest), std::tuple(1, 7, 7));
  ShiftDrawOrders(*store);
  EXPECT_EQ(macro[0]->Status().DrawOrder, 17);
  EXPECT_EQ(macro[1]->Status().DrawOrder, 19);
  EXPECT_EQ(macro[2]->Status().DrawOrder, 0);
  EXPECT_EQ(project[0]->Status().DrawOrder, 7);
  EXPECT_EQ(project[1]->Status().DrawOrder, 0);
}

}  // namespace

namespace {

// Device 5 draws device 7's content (+2); with 7 connected back (-2) the chain ends: 7
// shows its own, 5 shows 7's. Without 7's content 5 shows nothing and tries again.
TEST_F(FrameCycleTest, AConnectedObjectShowsTheContentAtTheEndOfItsChain) {
  for (bool cycleBack : {false, true}) {
    SCOPED_TRACE(cycleBack);
    store->DeleteAllCommands(true);
    auto* five = Picture(5, 0, 30, 1);
    five->SetImageFileName(0, "");
    five->SetIndexConnectedObject(2);
    auto* seven = Picture(7, 0, 30, 1);
    if (cycleBack) seven->SetIndexConnectedObject(-2);
    // The last round's commands are gone, and so is what the loader had brought for them
    // (a new command may sit where an old one was).
    for (auto& d : devices) {
      d->Reset(false);
      d->Image().Unload();
    }
    ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
    Frame(1);
    EXPECT_EQ(devices[7]->ContentSource(), 7);
    EXPECT_EQ(devices[5]->ContentSource(), 7);
    EXPECT_FALSE(devices[5]->Image().Wanted.load());  // 7 not loaded yet: retried
    Frame(2);
    Frame(3);
    EXPECT_EQ(devices[5]->Image().WantedContent(), devices[7]->Image().WantedContent());
    EXPECT_EQ(devices[7]->Image().WantedContent(), seven);
    EXPECT_EQ(cycle.DrawList().size(), 2u);
  }
}

}  // namespace

namespace {

// The end of an output update (a project load, an undo step) makes every device find its
// command again: the same content asks the loader for nothing.
TEST_F(FrameCycleTest, AForcedUpdateWithTheSameContentReloadsNothing) {
  Picture(3, 0, 30, 1);
  ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
  Frame(1);
  Frame(2);
  TLumaGRIDObjectImage& image = devices[3]->Image();
  ASSERT_TRUE(image.IsReady());
  const int32_t generation = image.LoadedGeneration.load();
  devices[3]->ReloadRequested = true;
  EXPECT_TRUE(devices[3]->UpdateLoadObject(store.get(), true, Sec(3)));
  EXPECT_FALSE(image.NeedsLoad());
  EXPECT_EQ(image.LoadedGeneration.load(), generation);
}

}  // namespace

// A drawn device hands its drawer this frame's set-parameters status; counts from the
// file stay inside the drawing's tables.
TEST_F(FrameCycleTest, ADrawnDeviceGivesItsDrawerTheSetParametersStatus) {
  Picture(3, 0, 30, 1);
  auto* c = NewCommand<TLumaGRIDObjectSetParametersCommand>(store.get());
  c->SetAddress(3);
  c->SetStartTime(0);
  TKEL_SetParametersStatus& p = c->Status();
  p.BlendDestFunc = 2;
  p.DepthFunc = 4;
  p.TexColorOp = {3, 7, 9};
  p.ConnectedToScene = 2;
  p.Rendertarget_TextureLevel = 1;
  p.UsedModifiers.Count = 12;
  p.UsedModifiers.Items[0].RelativeAddress = 37;
  p.Lights.Count = 2;
  p.Lights.FlatLights = 1;
  p.Lights.Items[1].RelativeAddress = 4;
  c->GetCommandList();
  ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
  output.drawThroughDevices = true;
  Frame(1);
  Frame(2);
  ASSERT_EQ(output.drawn, (std::vector<int32_t>{3, 3}));
  TLumaGRID_ObjectDevice& device = *devices[3];
  const TLumaGRID_ObjectDrawStatus& s = device.DrawStatus();
  EXPECT_EQ(device.Drawer().DrawStatus, &s);
  EXPECT_EQ(s.BlendDestFunc, 2);
  EXPECT_EQ(s.DepthFunc, 4);
  EXPECT_EQ(s.TexColorOp, (std::array<int32_t, 3>{3, 7, 9}));
  EXPECT_EQ(s.SceneDeviceAddress, 5) << "resolved from the device's own address";
  EXPECT_EQ(s.Rendertarget_TextureLevel, 1);
  EXPECT_EQ(s.ModifierCount, 10) << "at most the drawing's ten";
  EXPECT_EQ(s.ModifierAddresses[0], 40);
  EXPECT_EQ(s.LightCount, 2);
  EXPECT_EQ(s.LightAddresses[1], 7);
  EXPECT_EQ(s.LightAddresses[2], -1);
  EXPECT_EQ(s.FlatLights, 1);
}

// With one draw order and no depth, the alpha fades order the frame: lower target first.
TEST_F(FrameCycleTest, AlphaFadesOrderObjectsOfOneDrawOrder) {
  for (int32_t a : {3, 4, 5}) Picture(a, 0, 30, 1);
  for (auto [address, alpha] : {std::pair{3, 0.9f}, std::pair{4, 0.3f}}) {
    auto* c = NewCommand<TLumaGRIDObjectFadeColorACommand>(store.get());
    c->SetAddress(address);
    c->SetValue(0, alpha);
    c->GetCommandList();
  }
  ASSERT_TRUE(cycle.UpdateUsedObjectDevices());
  Frame(1);
  Frame(2);
  std::vector<int32_t> order;
  for (auto* d : cycle.DrawList()) order.push_back(d->Address());
  EXPECT_EQ(order, (std::vector<int32_t>{5, 4, 3}));
}
