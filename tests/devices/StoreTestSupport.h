/*
 * Gives each test a fresh command store, a device owner that points to it, and the global access
 * manager if none exists yet. WrittenSectionFile sends data through a real file, so that tests
 * check what was saved and not what is still in memory.
 */
#pragma once
// A command store with Z-LNK commands for the device tests, and a device owner on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "devices/ZLNK_Command.h"
#include "devices/ZLNK_Device.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "support/CommandEdits.h"
#include "support/ShowTimeUnits.h"

namespace devtest {


// A section file written by write, then opened for reading.
inline std::unique_ptr<TSectionItemDatei> WrittenSectionFile(const std::filesystem::path& path,
                                                             const std::function<void(TSectionItemDatei&)>& write) {
  {
    // The writer is closed and destroyed at the end of this scope, before the reader opens the
    // same path.
    TSectionItemDatei out;
    out.SetFileName(path);
    EXPECT_TRUE(out.OpenForWriting());
    write(out);
    EXPECT_TRUE(out.Close());
  }
  auto in = std::make_unique<TSectionItemDatei>();
  in->SetFileName(path);
  EXPECT_TRUE(in->OpenForReading());
  return in;
}

struct TStoreOwner : IZLNKDeviceOwner {
  TCommandListmanager* store = nullptr;
  bool playing = false;
  TCommandListmanager* ActiveStore() override { return store; }
  bool ShowPlaying() override { return playing; }
};

class TStoreTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    // An access manager that exists already is left alone; ownsAccess_ makes TearDown remove just
    // the one created here.
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    store_ = std::make_unique<TCommandListmanager>();
    owner_.store = store_.get();
  }
  // The store goes first, while the access manager still exists.
  void TearDown() override {
    store_.reset();
    if (ownsAccess_) SyncThreadAccessManager.reset();
  }
  TZLNKLampCommand* Fade(int32_t device, double startSeconds, double durationSeconds, int32_t level) {
    auto* fade = PlaceCommand<TZLNKLampCommand>(store_.get(), device, Sec(startSeconds), Sec(durationSeconds));
    fade->SetDestBrightness(level);
    return fade;
  }

  std::unique_ptr<TCommandListmanager> store_;
  TStoreOwner owner_;
  bool ownsAccess_ = false;
};

}  // namespace devtest
