// The render-object protocol, the loader's order and modes, and the object world matrix.
// The loader runs on its thread over the fake device; the master tick is injected and
// pumped, so its waits and pauses pass in a few milliseconds.
#include "renderer/KEL_D3D_ObjectLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "renderer/KEL_D3D_Object.h"
#include "renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

class TEventLog {
 public:
  void Add(const std::string& e) {
    std::lock_guard g(lock_);
    events_.push_back(e);
  }
  std::vector<std::string> Take() {
    std::lock_guard g(lock_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex lock_;
  std::vector<std::string> events_;
};

// Loads by taking its wanted state; logs what the loader does to it.
class TTestObject : public TKEL_D3D_Object {
 public:
  TTestObject(TKEL_D3D_Renderer* renderer, int32_t id, TEventLog& log) : TKEL_D3D_Object(renderer, id), log_(log) {}
  bool LoadObject() override {
    log_.Add((Wanted ? "load " : "unload ") + std::to_string(ID));
    Loaded = Wanted.load();
    LoadedGeneration = RequestedGeneration.load();
    Published = true;
    return true;
  }
  void Unload() override {
    if (Loaded) log_.Add("unload-all " + std::to_string(ID));
    TKEL_D3D_Object::Unload();
  }
  bool PrepareDraw() override { return false; }

 private:
  TEventLog& log_;
};

class ObjectLoader : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    MakeRenderer(FakeEnvironment());
    pump_ = std::thread([this] {
      while (!stopPump_) {
        gTick++;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    // Held as during a reset while the test sets its objects up.
    renderer_->FLoadingDelayUntil = -1;
  }
  void TearDown() override {
    objects_.clear();
    renderer_.reset();
    StopTheClock();
    RendererFixture::TearDown();
  }
  void StopTheClock() {
    stopPump_ = true;
    if (pump_.joinable()) pump_.join();
  }
  TTestObject& Object(int32_t id, bool wanted, bool loaded, int64_t priority) {
    objects_.push_back(std::make_unique<TTestObject>(renderer_.get(), id, log_));
    TTestObject& o = *objects_.back();
    o.Wanted = wanted;
    o.Loaded = loaded;
    o.LoadPriority = priority;
    if (wanted) o.RequestedGeneration = 1;
    return o;
  }
  void Release() {
    renderer_->FLoadingDelayUntil = 0;
    renderer_->ObjectLoader().Wake();
  }
  // Waits (bounded, real time) until the condition holds.
  static bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 20000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return condition();
  }
  bool Settled() {
    auto& loader = renderer_->ObjectLoader();
    return Eventually([&] {
      if (!loader.FNothingToLoadEvent.IsSet() || !loader.FIdleEvent.IsSet()) return false;
      for (auto& o : objects_)
        if (o->NeedsLoad()) return false;
      return true;
    });
  }

  TEventLog log_;
  std::vector<std::unique_ptr<TTestObject>> objects_;
  std::atomic<bool> stopPump_{false};
  std::thread pump_;
};

TEST_F(ObjectLoader, UnwantedFirstThenOneWantedPerPassByPriorityAndID) {
  struct TCase {
    int64_t priorityA, priorityB;
    std::vector<std::string> order;
  };
  const std::vector<TCase> cases = {
      {5, 3, {"unload 3", "load 2", "load 1"}},
      {7, 7, {"unload 3", "load 1", "load 2"}},  // equal: by ID
      {-(int64_t{1} << 31), int64_t{1} << 31, {"unload 3", "load 1", "load 2"}},
      {(int64_t{1} << 32) + 1, 2, {"unload 3", "load 2", "load 1"}},
  };
  for (const TCase& c : cases) {
    objects_.clear();
    renderer_->FLoadingDelayUntil = -1;
    ASSERT_TRUE(Eventually([&] { return renderer_->ObjectLoader().FNothingToLoadEvent.IsSet() == false; }));
    log_.Take();
    Object(1, true, false, c.priorityA);
    Object(2, true, false, c.priorityB);
    Object(3, false, true, 0);
    Release();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(log_.Take(), c.order) << c.priorityA << " / " << c.priorityB;
  }
}

TEST_F(ObjectLoader, NothingLoadsDuringAResetEvenWhenWoken) {
  TTestObject& o = Object(1, true, false, 1);
  const uint32_t passes = renderer_->ObjectLoader().FPassCount;
  for (int i = 0; i < 3; ++i) renderer_->ObjectLoader().Wake();
  ASSERT_TRUE(Eventually([&] { return renderer_->ObjectLoader().FPassCount >= passes + 3; }));
  EXPECT_FALSE(o.Loaded);
  EXPECT_FALSE(renderer_->ObjectLoader().FNothingToLoadEvent.IsSet());
  EXPECT_TRUE(renderer_->IsLoadingObjects(0));
  Release();
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(o.Loaded);
  EXPECT_FALSE(renderer_->IsLoadingObjects(0));
}

TEST_F(ObjectLoader, ALoadedObjectLoadsAgainAfterUnloadAllWithoutANewRequest) {
  TTestObject& o = Object(1, true, false, 1);
  Release();
  ASSERT_TRUE(Settled());
  log_.Take();
  const int32_t requested = o.RequestedGeneration;
  renderer_->UnloadAllObjects();
  EXPECT_EQ(o.RequestedGeneration, requested);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(o.Loaded);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"unload-all 1", "load 1"}));
}

// Runs a step that waits without a time-out of its own; one that never ends aborts the
// test program with a message instead of hanging it.
void LoaderStepEnds(const char* step, std::function<void()> job) {
  std::packaged_task<void()> task(std::move(job));
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "DEADLOCK: \"%s\" did not finish within 10 s\n", step);
    std::fflush(stderr);
    std::abort();
  }
  thread.join();
}

TEST_F(ObjectLoader, WithoutAnEngineLocksUnloadsAndTheEndAreStillAnswered) {
  TTestObject& o = Object(1, true, false, 1);
  Release();
  ASSERT_TRUE(Settled());
  log_.Take();
  // As before the program has started or after its engine has gone, on a tick that stands
  // still: nothing may wait for a tick the loader would need.
  ProgramClosing = true;
  GlobalMediaManager = nullptr;
  const uint32_t passes = renderer_->ObjectLoader().FPassCount;
  ASSERT_TRUE(Eventually([&] { return renderer_->ObjectLoader().FPassCount >= passes + 2; }));
  StopTheClock();
  LoaderStepEnds("LockRendering", [&] {
    renderer_->LockRendering();
    renderer_->UnlockRendering();
  });
  LoaderStepEnds("UnloadAllObjects", [&] { renderer_->UnloadAllObjects(); });
  EXPECT_FALSE(o.Loaded);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"unload-all 1"}));
  objects_.clear();
  LoaderStepEnds("destroying the renderer", [&] { renderer_.reset(); });
  ProgramClosing = false;
  GlobalMediaManager = engine_.get();
}

// Its unload while loaded, or its load, waits at a gate; it notes a call that reaches it
// after its own destructor has begun.
class TGatedObject : public TKEL_D3D_Object {
 public:
  enum TGated { gatedUnload, gatedLoad };
  TGatedObject(TKEL_D3D_Renderer* renderer, std::shared_future<void> gate, TGated gated = gatedUnload)
      : TKEL_D3D_Object(renderer, 1), gate_(std::move(gate)), gatedStep_(gated) {}
  ~TGatedObject() override {
    LeaveLoader();
    gone_ = true;
  }
  bool LoadObject() override {
    if (gatedStep_ == gatedLoad && Wanted) Gate();
    Loaded = Wanted.load();
    LoadedGeneration = RequestedGeneration.load();
    Published = true;
    return true;
  }
  void Unload() override {
    if (gatedStep_ == gatedUnload && Loaded) Gate();
    TKEL_D3D_Object::Unload();
  }
  bool PrepareDraw() override { return false; }
  std::future<void> Entered() { return entered_.get_future(); }
  static inline std::atomic<bool> ReachedAfterDestruction{false};

 private:
  void Gate() {
    if (gated_.exchange(true)) return;
    entered_.set_value();
    gate_.wait();
    if (gone_) ReachedAfterDestruction = true;
  }
  std::shared_future<void> gate_;
  TGated gatedStep_;
  std::promise<void> entered_;
  std::atomic<bool> gated_{false}, gone_{false};
};

TEST_F(ObjectLoader, AnObjectDestroyedDuringAnUnloadPassWaitsForItsUnloadToEnd) {
  std::promise<void> open;
  auto object = std::make_unique<TGatedObject>(renderer_.get(), open.get_future().share());
  object->Wanted = true;
  object->RequestedGeneration = 1;
  Release();
  ASSERT_TRUE(Eventually([&] { return object->Loaded.load(); }));
  std::future<void> entered = object->Entered();
  std::thread unloading([&] { renderer_->UnloadAllObjects(); });
  ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The loader is inside the object's unload; its destruction must wait for it to end.
  std::thread destroying([&] { object.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a destructor that would not wait
  open.set_value();
  destroying.join();
  unloading.join();
  EXPECT_FALSE(TGatedObject::ReachedAfterDestruction.load());
}

// A load may take long (a picture, an effect's compile): the render thread, which makes
// the objects of commands that come into force, goes on meanwhile; only the object being
// loaded waits for its load to end when it goes away.
TEST_F(ObjectLoader, ObjectsComeAndGoWhileAnotherLoadsAndTheOneLoadingWaitsForItsLoad) {
  std::promise<void> open;
  auto gated = std::make_unique<TGatedObject>(renderer_.get(), open.get_future().share(), TGatedObject::gatedLoad);
  gated->Wanted = true;
  gated->RequestedGeneration = 1;
  std::future<void> entered = gated->Entered();
  Release();
  ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The loader is inside the gated object's load.
  auto comeAndGo = std::async(std::launch::async, [&] {
    Object(2, true, false, 5);
    objects_.pop_back();
  });
  const bool free = comeAndGo.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(free) << "an object made while another loads waited for that load";
  std::thread destroying([&] { gated.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a destructor that would not wait
  open.set_value();
  destroying.join();
  comeAndGo.wait();
  EXPECT_FALSE(TGatedObject::ReachedAfterDestruction.load());
}

TEST_F(ObjectLoader, ChangingUseShadersUnloadsEveryObjectWhichThenLoadsAgain) {
  TTestObject& a = Object(1, true, false, 1);
  TTestObject& b = Object(2, true, false, 2);
  Release();
  ASSERT_TRUE(Settled());
  log_.Take();
  const bool shaders = renderer_->FUseShaders;
  renderer_->SetUseShaders(shaders);  // no change: nothing unloads
  EXPECT_TRUE(a.Loaded && b.Loaded);
  EXPECT_TRUE(log_.Take().empty());
  renderer_->FLoadingDelayUntil = -1;  // held, so that what the change did stays to be seen
  renderer_->SetUseShaders(!shaders);
  EXPECT_FALSE(a.Loaded || b.Loaded);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"unload-all 2", "unload-all 1"}));
  Release();
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(a.Loaded && b.Loaded);
}

TEST_F(ObjectLoader, AnUnloadAllDuringALoadingDelayStillUnloads) {
  TTestObject& o = Object(1, true, false, 1);
  Release();
  ASSERT_TRUE(Settled());
  log_.Take();
  renderer_->FLoadingDelayUntil = static_cast<int32_t>(gTick.load() + 1000000);
  renderer_->ObjectLoader().Wake();
  renderer_->UnloadAllObjects();
  EXPECT_FALSE(o.Loaded);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"unload-all 1"}));
  Release();
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(o.Loaded);
}

TEST_F(ObjectLoader, SuspensionsCountAndUnloadEverything) {
  TTestObject& o = Object(1, true, false, 1);
  Release();
  ASSERT_TRUE(Settled());
  renderer_->SuspendObjectLoader(true);
  renderer_->SuspendObjectLoader(true);
  renderer_->SuspendObjectLoader(false);
  EXPECT_TRUE(renderer_->IsObjectLoaderSuspended());
  EXPECT_TRUE(Eventually([&] { return !o.Loaded; }));
  renderer_->SuspendObjectLoader(false);
  EXPECT_FALSE(renderer_->IsObjectLoaderSuspended());
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(o.Loaded);
}

TEST_F(ObjectLoader, RequestLoadKeepsOrReplacesThePriority) {
  Release();
  TTestObject& o = Object(1, false, false, 0);
  // Nothing to do: no request, generations unchanged.
  EXPECT_FALSE(o.RequestLoad(false, 9));
  EXPECT_EQ(o.RequestedGeneration, 0);
  EXPECT_EQ(o.LoadPriority, 0);
  EXPECT_TRUE(o.RequestLoad(true, 9));
  EXPECT_EQ(o.RequestedGeneration, 1);
  EXPECT_EQ(o.LoadPriority, 9);
  EXPECT_TRUE(o.RequestLoad(true, 0));
  EXPECT_EQ(o.LoadPriority, 9);
  ASSERT_TRUE(Settled());
  o.CancelLoadRequest();
  EXPECT_FALSE(o.NeedsLoad());
  // Rendering locked: refused.
  renderer_->LockRendering();
  EXPECT_FALSE(o.RequestLoad(true, 1));
  renderer_->UnlockRendering();
}

TEST(ObjectWorldMatrix, RotationOrdersPivotAndScale) {
  // Each axis at 90 degrees: X (x, -z, y), Y (z, y, -x), Z (y, -x, z), acting in the
  // order of the display name.
  struct TCase {
    uint8_t order;
    TVector3 expected;
  };
  const std::vector<TCase> cases = {{0, {3, 2, -1}},  {1, {-1, -3, -2}}, {2, {1, -3, 2}},   {3, {2, 1, -3}},
                                    {4, {2, -1, 3}},  {5, {-3, -2, -1}}, {6, {1, 2, 3}}};
  for (const TCase& c : cases) {
    TLumaGRID_ObjectGeometryStatus s;
    s.RotationOrder = c.order;
    s.RotationAngles = {90, 90, 90};
    s.Position = {10, 20, 30};
    ComputeWorldMatrix(s, true);
    TVector3 v;
    TransformVector3(v, {1, 2, 3}, s.World);
    EXPECT_NEAR(v.x, c.expected.x + 10, 1e-4) << int(c.order);
    EXPECT_NEAR(v.y, c.expected.y + 20, 1e-4) << int(c.order);
    EXPECT_NEAR(v.z, c.expected.z + 30, 1e-4) << int(c.order);
  }

  // Scale acts first, then the turn about the pivot; a scale of 0 is 1e-8.
  TLumaGRID_ObjectGeometryStatus s;
  s.RotationOrder = 0;
  s.RotationAngles = {0, 0, 90};
  s.RotationPivot = {1, 0, 0};
  s.Scale = {2, 0, 1};
  ComputeWorldMatrix(s, true);
  TVector3 v;
  TransformVector3(v, {1, 5, 0}, s.World);  // scaled (2, 5e-8, 0), less pivot (1, 5e-8, 0)
  EXPECT_NEAR(v.x, 0 + 1, 1e-5);
  EXPECT_NEAR(v.y, -1, 1e-5);
  EXPECT_NEAR(s.World[1][1], 0, 1e-6);
  EXPECT_NE(s.World[1][0], 0);  // 1e-8 kept, not 0
  // A parent's matrix stays under the object's own steps.
  TLumaGRID_ObjectGeometryStatus child;
  MatrixTranslation(child.World, 0, 0, 100);
  child.Position = {1, 0, 0};
  ComputeWorldMatrix(child, false);
  TransformVector3(v, {0, 0, 0}, child.World);
  EXPECT_NEAR(v.x, 1, 1e-6);
  EXPECT_NEAR(v.z, 100, 1e-6);
  EXPECT_EQ(child.Intermediate[0][3][2], 100);
}

}  // namespace
}  // namespace renderer_test
