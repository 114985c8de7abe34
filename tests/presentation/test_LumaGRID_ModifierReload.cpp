// A modifier command changed by an editor while the render loop runs on the fake device:
// the apply takes the store exclusively, the reload of the modifier's picture waits for the
// scene only after that, so no frame misses the show-wide access (each would stall the
// output for up to 2 s). Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/CommandTestSupport.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/LumaGRIDTestOutputWindow.h"
#include "support/TempEnvironment.h"

namespace {

class ModifierReloadThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobaleDefinitionen();
    RegisterCommandClasses(LumaGRIDCommandClasses());
    store = std::make_unique<TCommandListmanager>(&host, &access);
    TLumaGRIDManagerEnvironment environment = LumaGRIDTestEnvironment();
    environment.Store = [this] { return store.get(); };
    environment.Access = [this] { return &access; };
    manager = std::make_unique<TLumaGRIDManager>(environment);
    manager->SetOutputWindow(&window);
    ProgramClosing = false;  // the render loop draws in a running program only
  }
  void TearDown() override {
    if (manager) manager->SetScreenEnabled(false);
    ProgramClosing = true;
    manager.reset();
    store.reset();
    UnregisterCommandClasses();
    FinalizeGlobaleDefinitionen();
  }
  // The frames the render loop presented so far.
  uint32_t Frames() { return manager->Renderer().FFrameCount.load(); }
  bool WaitForFrames(uint32_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Frames() < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      manager->RendererIdleAction();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  TTempEnvironment env;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store;
  TLumaGRIDTestOutputWindow window{320, 240};
  std::unique_ptr<TLumaGRIDManager> manager;
};

TEST_F(ModifierReloadThreads, AnExclusiveApplyWithAReloadAfterItMissesNoFrame) {
  TLumaGRIDModifierLoadObjectCommand* modifier = nullptr;
  {
    TCommandStoreAccess write(store.get(), true);
    modifier = NewCommand<TLumaGRIDModifierLoadObjectCommand>(store.get());
    modifier->SetAddress(5);
    modifier->SetDuration(60 * 10000000LL);
    modifier->GetCommandList();
  }
  manager->SetScreenEnabled(true);
  ASSERT_TRUE(manager->ScreenEnabled());
  manager->UpdateUsedObjectDevices();
  ASSERT_TRUE(WaitForFrames(2)) << "the render loop draws";
  TLumaGRID_ModifierDevice* device = manager->GetModifierDevice(5);
  const bool enabled = device->Enabled();

  // Any frame that missed the access leaves the busy time-out behind until the next one.
  std::atomic<bool> done{false}, missed{false};
  std::thread watcher([&] {
    while (!done.load()) {
      if (manager->FrameCycle().CurrentFrameLockTimeout() != TLumaGRIDFrameCycle::FrameLockTimeoutMS) missed = true;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 8; ++i) {
    {
      // The editor's pass: the commands written under the exclusive access.
      TCommandStoreAccess write(store.get(), true);
      modifier->SetModifierSource(1 + i % 3);
    }
    device->ReloadRequested = false;
    ASSERT_TRUE(manager->ReloadModifierImage(5));
    EXPECT_TRUE(device->ReloadRequested.load());
    EXPECT_EQ(device->Enabled(), enabled);
    ASSERT_TRUE(WaitForFrames(Frames() + 2));
  }
  done = true;
  watcher.join();
  EXPECT_FALSE(missed.load());
}

}  // namespace
