/*
 * Runs a TZLnkManager whose surroundings are under the test's control: TTestZLnkEngine answers for
 * time, store and transport, and TZLnkTestBase owns the clock, the store and the simulated bus. A
 * test calls LoadShow, then Play, then Step once per period. The manager owns the engine, while
 * the fixture keeps a raw pointer to switch its fields, which is valid until TearDown resets the
 * manager.
 */
#pragma once
// A bus manager on a test engine: a clock stepped by hand, a command store with the show's
// fades, and pseudo-terminals for the ports with a simulated bus behind them.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "ManualClock.h"
#include "SimulatedBus.h"
#include "StoreTestSupport.h"
#include "devices/ZLnk_Manager.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"

namespace devtest {

class TTestZLnkEngine : public IZLnkEngine {
 public:
  explicit TTestZLnkEngine(TManualClock& clock) : clock_(clock) {}
  int64_t PositionMS() override { return clock_.PositionMS(); }
  void Sleep(uint32_t ms) override { clock_.Sleep(ms); }
  void Interrupt() override { clock_.Interrupt(); }
  // The show position is the clock's own position in show time units, so it moves with the clock
  // even while playing is false.
  int64_t GetPosition() override { return clock_.PositionMS() * ShowTimePerMillisecond; }
  TCommandListmanager* ActiveStore() override { return store; }
  bool ShowPlaying() override { return playing; }
  bool BeginAccess() override { return TGlobalMediaManager::BeginAccess(false); }
  void EndAccess() override { TGlobalMediaManager::EndAccess(false); }
  bool OutputUpdatesEnabled() override { return true; }
  bool NewProjectSetup() override { return false; }
  bool IsConfiguredClient() override { return false; }
  bool ProjectLoading() override { return loading; }
  // Pauses count in the tick but do not move the clock. With the clock's tick at 200, Pause(30)
  // makes this 230 while the show position stays where it was.
  uint32_t TickMS() override { return clock_.Tick() + pausedMs; }
  void Pause(uint32_t ms) override {
    pausedMs += ms;
    pauses.push_back(ms);
  }
  void RequestStop() override { ++stopRequests; }

  TCommandListmanager* store = nullptr;
  bool playing = false;
  bool loading = false;
  uint32_t pausedMs = 0;
  std::vector<uint32_t> pauses;
  int stopRequests = 0;

 private:
  TManualClock& clock_;
};

class TZLnkTestBase : public TSerialTestBase {
 public:
  void SetUp() override {
    TSerialTestBase::SetUp();
    SetUserInterfaceThreadForTests(std::this_thread::get_id());
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    store_ = std::make_unique<TCommandListmanager>();
    clock_ = [this] { return clockMs_(); };
    auto engine = std::make_unique<TTestZLnkEngine>(manual_);
    // The pointer is taken before the move below leaves the local variable empty.
    engine_ = engine.get();
    engine_->store = store_.get();
    manager_ = std::make_unique<TZLnkManager>(std::move(engine));
    manager_->PrepareLockTimeoutMs = 1000;
    // The former sink is kept for TearDown to put back. The lock is shared with LogLines, so a
    // line can arrive from another thread while a test copies the list.
    logSink_ = SetLogLineSink([this](const std::string& line, bool) {
      std::lock_guard lock(logLock_);
      log_.push_back(line);
    });
  }
  void TearDown() override {
    // The manager goes first because its engine refers to the clock and the store, and because the
    // log sink it may still write to captures this fixture.
    manager_.reset();
    SetLogLineSink(logSink_);
    store_.reset();
    if (ownsAccess_) SyncThreadAccessManager.reset();
    TSerialTestBase::TearDown();
  }

  // The show of the fixture: the manager's keys and devices, then its fades.
  void LoadShow(const std::string& name = "lamp_show.ini") {
    TSectionItemDatei file;
    file.SetFileName(std::string(ORVEL_FIXTURES_DIR) + "/devices/" + name);
    // A failed ASSERT leaves just LoadShow, not the calling test, which goes on without a show.
    ASSERT_TRUE(file.OpenForReading());
    manager_->LoadFromProject(file);
    const int64_t count = file.ReadInt64("Fades", "Count", 0);
    for (int64_t i = 0; i < count; ++i) {
      // An entry is four numbers with a single separator character between them, times in
      // milliseconds: "3;1000;500;80" places a fade on device 3 at 1000 ms that takes 500 ms and
      // ends at level 80.
      std::stringstream in(file.ReadString("Fades", "Fade" + std::to_string(i), ""));
      int64_t device, start, duration, level;
      char sep;
      in >> device >> sep >> start >> sep >> duration >> sep >> level;
      auto* fade = PlaceCommand<TZLNKLampCommand>(store_.get(), int32_t(device), start * ShowTimePerMillisecond,
                                                  duration * ShowTimePerMillisecond);
      fade->SetDestBrightness(int32_t(level));
    }
    file.Close();
    // The current record is taken whole and changed in one field, so the settings just loaded from
    // the fixture stay as they are.
    TZLNKManagerSettings settings = manager_->GetSettingsRecord();
    settings.PortsOpen = true;
    manager_->ApplySettingsRecord(settings);
  }
  // One period of the running show: the clock, the refills, and what the bus received.
  void Step(int64_t ms = 50) {
    manual_.Advance(ms);
    ASSERT_TRUE(manager_->Scheduler().WaitPrepareIdle(5000));
    bus_.Collect(manual_.PositionMS());
  }
  void Play() {
    // Set before the scheduler starts, so that its first pass already finds the show playing.
    engine_->playing = true;
    manager_->SetSchedulerState(ssRunning);
    manual_.WaitAsleep();
    ASSERT_TRUE(manager_->Scheduler().WaitPrepareIdle(5000));
    bus_.Collect(manual_.PositionMS());
  }
  std::vector<std::string> LogLines() {
    std::lock_guard lock(logLock_);
    return log_;
  }
  uint32_t clockMs_() { return uint32_t(manual_.PositionMS()); }

  TManualClock manual_;
  std::unique_ptr<TCommandListmanager> store_;
  TTestZLnkEngine* engine_ = nullptr;
  std::unique_ptr<TZLnkManager> manager_;
  TSimulatedBus bus_{*this, {{0, 1}, {2, 3}}};
  bool ownsAccess_ = false;
  TLogLineSink logSink_;
  std::mutex logLock_;
  std::vector<std::string> log_;
};

// Blank lines and lines with # in the first column are left out. A file that cannot be opened
// gives an empty list, so callers should check the size.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

}  // namespace devtest
