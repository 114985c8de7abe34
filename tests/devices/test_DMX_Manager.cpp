/*
 * Runs TDMXManager on a hand-stepped clock and reads what it sends at the far side of a
 * pseudo-terminal. TTestDMXEngine supplies the tick, the position, the store and the project
 * flags; DMXManager builds the manager around it, and DMXManagerOnPort adds the simulated
 * interface. The port tests load the show, start the scheduler, step the clock and examine the
 * frames. The scheduler runs beside the test, so a test has to wait until it sleeps or is idle,
 * and until writes are done, before it reads results. The remaining tests cover the address map,
 * saved settings and the port search.
 */
#include "devices/DMX_Manager.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "DeviceTestSupport.h"
#include "ManualClock.h"
#include "StoreTestSupport.h"
#include "devices/DMX_Command.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Program_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/FadeEvaluation.h"
#include "project/GlobalMedia_Manager.h"
#include "support/CommandEdits.h"
#include "test_DMXSimulatedInterface.h"

using namespace devtest;

namespace {

class TTestDMXEngine : public IDMXEngine {
 public:
  explicit TTestDMXEngine(TManualClock& clock) : clock_(clock) {}
  uint32_t TickMS() override { return clock_.Tick(); }
  void Sleep(uint32_t ms) override { clock_.Sleep(ms); }
  void Interrupt() override { clock_.Interrupt(); }
  int64_t GetPosition() override { return position.load(); }
  TCommandListmanager* ActiveStore() override { return store.load(); }
  bool BeginAccess() override { return TGlobalMediaManager::BeginAccess(false); }
  void EndAccess() override { TGlobalMediaManager::EndAccess(false); }
  bool NewProjectSetup() override { return newProject; }
  bool IsConfiguredClient() override { return client; }
  bool ProjectLoading() override { return loading; }

  // Position and store are atomic because the test changes the position while the scheduler is
  // running. The plain flags below are set before a scheduler is started.
  std::atomic<int64_t> position{0};
  std::atomic<TCommandListmanager*> store{nullptr};
  bool newProject = false;
  bool client = false;
  bool loading = false;

 private:
  TManualClock& clock_;
};

class DMXManager : public TSerialTestBase {
 public:
  void SetUp() override {
    TSerialTestBase::SetUp();
    // The test's own thread takes the part of the user interface thread.
    SetUserInterfaceThreadForTests(std::this_thread::get_id());
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    store_ = std::make_unique<TCommandListmanager>();
    // The serial test base takes its time from here, so the start times of recorded writes are
    // master ticks and can be compared with the frame period.
    clock_ = [this] { return manual_.Tick(); };
    auto engine = std::make_unique<TTestDMXEngine>(manual_);
    // The manager takes ownership below; this pointer lets tests set the position and flags, and
    // ends with the manager.
    engine_ = engine.get();
    engine_->store = store_.get();
    manager_ = std::make_unique<TDMXManager>(std::move(engine));
    logSink_ = SetLogLineSink([this](const std::string& line, bool) {
      std::lock_guard lock(logLock_);
      log_.push_back(line);
    });
  }
  void TearDown() override {
    // The manager is destroyed while the sink, the store and the clock it can reach through its
    // engine still exist. The sink captures this fixture, so the former one is put back before the
    // fixture goes.
    manager_.reset();
    SetLogLineSink(logSink_);
    store_.reset();
    if (ownsAccess_) SyncThreadAccessManager.reset();
    TSerialTestBase::TearDown();
  }

  // The fixture show: the manager's keys and device sections, then its commands.
  void LoadShow() {
    TSectionItemDatei file;
    file.SetFileName(std::string(ORVEL_FIXTURES_DIR) + "/devices/dmx_show.ini");
    // The ASSERT returns from LoadShow alone. Tests that need the port check that it is open
    // afterwards.
    ASSERT_TRUE(file.OpenForReading());
    manager_->LoadFromProject(file);
    const int64_t count = file.ReadInt64("DMXCommands", "Count", 0);
    for (int64_t i = 0; i < count; ++i) {
      // Four numbers with one separator character between them, times in milliseconds:
      // "4;1000;500;200" places a command at address 4 that starts at 1000 ms and reaches 200
      // after 500 ms.
      std::stringstream in(file.ReadString("DMXCommands", "Command" + std::to_string(i), ""));
      int64_t address, start, duration, value;
      char sep;
      in >> address >> sep >> start >> sep >> duration >> sep >> value;
      auto* c = PlaceCommand<TDMXFadeValueCommand>(store_.get(), int32_t(address), start * ShowTimePerMillisecond,
                                                   duration * ShowTimePerMillisecond);
      c->SetValue(0, float(value));
    }
    file.Close();
  }
  void Start(uint8_t state) {
    manager_->StartScheduler();
    manager_->SetSchedulerState(state);
    // Once the scheduler sleeps on the manual clock its first pass is over, so Collect finds
    // whatever that pass sent.
    manual_.WaitAsleep();
    Collect();
  }
  void Step(int64_t ms) {
    manual_.Advance(ms);
    Collect();
  }
  void Collect() {
    // A write may still be under way when the scheduler sleeps. Without this wait the far side
    // could be read too early and the frame would be counted in a later step. The 2000 is real
    // time, not time of the manual clock.
    if (HasPort(com_)) PortOf(com_).WaitIdle(platform::TSerialDirection::Write, 2000);
    // The plain DMXManager fixture has no interface, so there is nothing to read there.
    if (iface_) iface_->Collect(manual_.Tick());
  }
  // What the frame must carry at position: each sending device's evaluation, rounded half
  // to even, at its address.
  std::array<uint8_t, DMXChannelCount> Expected(int64_t position) {
    std::array<uint8_t, DMXChannelCount> channels{};
    for (int32_t i = 0; i < DMXDeviceCount; ++i) {
      TDMXDevice& d = manager_->Device(i);
      // Channels of disabled devices stay 0, and so do those with a value size of 2 to 4. Sizes 0,
      // 1 and 5 or more count as one byte.
      if (!d.Enabled() || (d.ValueByteSize() >= 2 && d.ValueByteSize() <= 4)) continue;
      float value = 0.0f;
      bool changed = false;
      // Evaluates the stored commands directly instead of asking the device for its value, so an
      // outdated value in the device shows up as a difference.
      EvaluateFadeValuesAtTime(store_->GetCommandList(&TDMXFadeValueCommand::ClassDescriptor(), i, false), &value,
                               nullptr, position, 1, changed, nullptr);
      // The channel index is the mapped address, not the device number. In the default rounding
      // mode nearbyint takes ties to even, so 162.5 gives 162.
      channels[size_t(manager_->GetDeviceAddress(i))] = uint8_t(std::nearbyint(value));
    }
    return channels;
  }
  int CountBoxes(const std::string& part) {
    // Boxes is called once, because begin and end have to come from the same list.
    const auto boxes = Boxes();
    return int(std::count_if(boxes.begin(), boxes.end(), [&](const std::string& b) { return b.find(part) != std::string::npos; }));
  }
  std::vector<std::string> LogLines() {
    std::lock_guard lock(logLock_);
    return log_;
  }

  // Has to match the port stored in the fixture show, since the interface is attached to this
  // number.
  int32_t com_ = 2;
  TManualClock manual_;
  std::unique_ptr<TCommandListmanager> store_;
  TTestDMXEngine* engine_ = nullptr;
  std::unique_ptr<TDMXManager> manager_;
  bool ownsAccess_ = false;
  TLogLineSink logSink_;
  std::mutex logLock_;
  std::vector<std::string> log_;
  std::unique_ptr<TSimulatedDMXInterface> iface_;
};

// The simulated interface on the fixture's COM 2.
class DMXManagerOnPort : public DMXManager {
 public:
  // The port is mapped before a test calls LoadShow, because loading the project is what opens it.
  void SetUp() override {
    DMXManager::SetUp();
    iface_ = std::make_unique<TSimulatedDMXInterface>(MapCOM(com_));
  }
  void TearDown() override {
    // The interface refers to the pseudo-terminal, so manager and interface both go before the
    // base class cleans up. The second reset of the manager in the base TearDown finds null and
    // does nothing.
    manager_.reset();
    iface_.reset();
    DMXManager::TearDown();
  }
  const std::vector<TDMXFrame>& Frames() { return iface_->Frames(); }
};

TEST_F(DMXManagerOnPort, PausedFramesCarryTheEvaluationAtTheLocatedPosition) {
  LoadShow();
  ASSERT_TRUE(manager_->Port().IsOpen());
  EXPECT_EQ(manager_->Port().COMNumber(), 2);
  EXPECT_EQ(manager_->Port().BaudRate(), 115200u);
  EXPECT_EQ(manager_->GetDeviceAddress(3), 7);
  EXPECT_EQ(manager_->GetDeviceAddress(7), 3) << "the device that held the address moves to the freed one";

  struct TCase {
    int64_t ms;
    // These values are written out by hand, as a check on Expected, which uses the same evaluation
    // function as its source.
    std::vector<std::pair<int32_t, uint8_t>> channels;  // address, value
  };
  // Ties go to even: 162.5 -> 162 (address 0), 50.5 -> 50 (address 2), 127.5 -> 128.
  const TCase cases[] = {
      {0, {{0, 200}, {2, 0}, {7, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {1000, {{0, 200}, {1, 128}, {7, 77}, {3, 33}}},
      {1500, {{0, 162}, {1, 255}, {2, 50}, {4, 0}, {5, 0}}},
      {4000, {{0, 50}, {1, 0}, {2, 101}, {7, 77}, {3, 33}}},
  };
  engine_->position = 0;
  Start(TransportPause);
  for (const TCase& c : cases) {
    engine_->position = c.ms * ShowTimePerMillisecond;
    // Frames up to this step are discarded, and those of the next two are compared while the
    // position stands still, so they all have to carry the same values.
    Step(25);  // the frame under way may be of the old position
    iface_->Clear();
    Step(25);
    Step(25);
    ASSERT_GE(Frames().size(), 1u) << c.ms;
    const auto expected = Expected(engine_->position);
    for (const TDMXFrame& f : Frames()) {
      EXPECT_EQ(std::string(f.Bytes.begin(), f.Bytes.begin() + 14), "MOX-DMX-Block[");
      // The frame is 16 bytes of header, with the block number position at 14 and the bracket at
      // 15, then 100 channels in bytes 16 to 115 and a closing 0 at 116.
      EXPECT_EQ(f.Bytes[14], 0);
      EXPECT_EQ(f.Bytes[15], ']');
      EXPECT_EQ(f.Bytes[116], 0);
      for (int32_t a = 0; a < DMXChannelCount; ++a) EXPECT_EQ(f.Channel(a), expected[size_t(a)]) << c.ms << " ms, address " << a;
      for (auto [address, value] : c.channels) EXPECT_EQ(f.Channel(address), value) << c.ms << " ms, address " << address;
    }
  }
  // Nothing may lie between the frames: a single extra byte would be counted here.
  EXPECT_EQ(iface_->StrayBytes(), 0u);
  // Several frames have gone out by now, so this is the size of one write and not a running total.
  EXPECT_EQ(manager_->BytesWritten(), DMXFrameLength);
}

TEST_F(DMXManagerOnPort, PlayPacesOneFramePer25msAndEachLeavesTheLineBeforeTheNext) {
  LoadShow();
  // Starts the record of writes afresh, so that the counts below belong to playing alone.
  PortOf(com_).ClearWrites();
  engine_->position = 0;
  Start(TransportPlay);
  for (int ms = 0; ms < 2000; ++ms) {
    // Steps of 1 ms let a frame start at whatever tick it is due; steps of 25 ms would force the
    // very spacing that is to be measured.
    Step(1);
    engine_->position = int64_t(manual_.Tick()) * ShowTimePerMillisecond;
  }
  const auto writes = PortOf(com_).Writes();
  // 2000 ms hold 80 periods of 25 ms, and a frame at the very start can make it 81.
  ASSERT_GE(writes.size(), 80u);
  EXPECT_LE(writes.size(), 81u);
  // A virtual line at 115200 baud, 10 bits a byte.
  constexpr double kByteMs = 10.0 * 1000.0 / 115200.0;
  // The time at which the imagined line has sent its last byte. A frame that starts before it
  // would have to queue, and delays would add up from frame to frame.
  double lineFree = 0.0;
  for (size_t k = 0; k < writes.size(); ++k) {
    EXPECT_EQ(writes[k].Count, size_t(DMXFrameLength));
    // The distance between the first two frames is left out; from the third frame on it must be
    // exactly 25 ms.
    if (k >= 2) {
      EXPECT_EQ(writes[k].StartedMs - writes[k - 1].StartedMs, 25u) << "frame " << k;
    }
    const double start = std::max(double(writes[k].StartedMs), lineFree);
    EXPECT_DOUBLE_EQ(start, double(writes[k].StartedMs)) << "frame " << k << " waited for the line";
    // 117 bytes of 10 bits take about 10.16 ms at this speed, so a frame started at 100 is gone by
    // 110.16, well before the next one at 125.
    lineFree = start + kByteMs * DMXFrameLength;
    if (k + 1 < writes.size()) {
      EXPECT_LT(lineFree, double(writes[k + 1].StartedMs)) << "frame " << k;
    }
  }
  EXPECT_NEAR(kByteMs * DMXFrameLength, 10.16, 0.01);
  EXPECT_EQ(Frames().size(), writes.size());
  EXPECT_EQ(manager_->Scheduler().Interval(), 25u);
  // One frame per 25 ms is 1000 / 25 = 40 frames a second.
  EXPECT_NEAR(manager_->Scheduler().AvgFPS(), 40.0f, 0.5f);
}

TEST_F(DMXManagerOnPort, StopClosesThePortOneSecondLaterUnlessOutputStartsAgain) {
  LoadShow();
  Start(TransportPlay);
  Step(25);
  Step(25);
  manager_->SetSchedulerState(TransportStop);
  // Counted after the stop, so the limit below leaves room for one frame that was already being
  // made.
  const size_t before = Frames().size();
  manual_.Advance(25, false);
  ASSERT_TRUE(manager_->Scheduler().WaitIdle(5000));
  // Four more periods pass on the manual clock without output. The close timer does not follow
  // this clock, so it is still armed afterwards.
  for (int i = 0; i < 4; ++i) manual_.Advance(25, false);
  Collect();
  EXPECT_LE(Frames().size(), before + 1) << "at most the frame under way";
  EXPECT_TRUE(manager_->CloseTimerArmed());
  EXPECT_EQ(manager_->CloseTimer().interval(), 1000);
  // Output counts as active until the timer has fired, even though the scheduler is already idle.
  EXPECT_TRUE(manager_->OutputActive());

  // Play before the timer fires disarms it; the port stays open.
  manager_->SetSchedulerState(TransportPlay);
  EXPECT_FALSE(manager_->CloseTimerArmed());
  // Called by hand although the timer is disarmed: a timer event that arrives late must not close
  // the port under output that has started again.
  manager_->CloseTimerFired();
  EXPECT_TRUE(manager_->Port().IsOpen());
  manual_.WaitAsleep();
  Step(25);
  EXPECT_GT(Frames().size(), before + 1);

  manager_->SetSchedulerState(TransportStop);
  manual_.Advance(25, false);
  ASSERT_TRUE(manager_->Scheduler().WaitIdle(5000));
  // Fires the timer directly, so the test does not spend the real second. This time output is
  // still stopped, and the port closes.
  manager_->CloseTimerFired();
  EXPECT_FALSE(manager_->OutputActive());
  EXPECT_FALSE(manager_->CloseTimerArmed());
  // The far side sees a hangup once the near side is closed, which proves that the port itself was
  // released and not just marked as closed.
  pollfd p{Pty(com_).FarSide(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
  // The line begins as it does for a manager that has not started yet, see StatisticsLine.
  EXPECT_EQ(manager_->FormatStatistics().substr(0, 3), "[0]");
}

TEST_F(DMXManagerOnPort, AnUnpluggedPortIsReportedOnce) {
  LoadShow();
  Start(TransportPlay);
  Step(25);
  Pty(com_).CloseFarSide();
  // Twelve more periods run against the dead port, and they must lead to one message box, not
  // twelve.
  for (int i = 0; i < 12; ++i) manual_.Advance(25);
  EXPECT_EQ(CountBoxes("COM2-manager error|Write failed"), 1);
  EXPECT_EQ(manager_->BytesWritten(), 0);
}

TEST_F(DMXManager, StatisticsLine) {
  // The whole text is compared, including the double spaces, the spelling and the space at the
  // end.
  EXPECT_EQ(manager_->FormatStatistics(), "[0]  #0  FPS: 0.00 (0.00)  Written: 0  Readed(0): ");
}

TEST_F(DMXManager, AddressMapMovesTheDeviceThatHeldTheAddress) {
  // Device 3 takes address 7 and device 7 gets the 3 that became free, so the map stays one to one
  // and can be read in both directions.
  manager_->SetDeviceAddress(3, 7);
  EXPECT_EQ(manager_->GetDeviceAddress(3), 7);
  EXPECT_EQ(manager_->GetDeviceAddress(7), 3);
  EXPECT_EQ(manager_->GetDeviceAtAddress(7), 3);
  EXPECT_EQ(manager_->GetDeviceAtAddress(3), 7);
  int32_t frame = -1, channel = -1;
  manager_->GetFrameAndChannel(3, frame, channel);
  // The hundred devices fit into one frame, so the frame is 0 and the channel is the mapped
  // address 7, not the device number 3.
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(channel, 7);
  // Out of range: ignored, and read as 0.
  manager_->SetDeviceAddress(3, 100);
  // Devices and addresses run from 0 to 99. The first call has a bad address and the second a bad
  // device, and neither may disturb the map.
  manager_->SetDeviceAddress(100, 5);
  EXPECT_EQ(manager_->GetDeviceAddress(3), 7);
  EXPECT_EQ(manager_->GetDeviceAddress(-1), 0);
  // Block 0 is the one that can be set, as ProjectKeysRoundTrip shows; block 1 is ignored and
  // reads as 0.
  manager_->SetBlockAddress(1, 9);
  EXPECT_EQ(manager_->GetBlockAddress(1), 0);
  // A bad device number still gives a usable reference, to device 0, and reports the access in a
  // box. Callers therefore cannot tell the failure from the result.
  EXPECT_EQ(&manager_->GetDevice(120), &manager_->Device(0));
  EXPECT_EQ(CountBoxes("DMX manager error|Illegal access to DMX-device no120"), 1);
}

// Only one-byte values are sent; a size of 0 or 5 sends one byte like 1.
TEST_F(DMXManagerOnPort, ValueSizesInTheFrame) {
  LoadShow();
  Start(TransportPause);
  for (auto [size, channel] : {std::pair<uint8_t, uint8_t>{1, 99}, {0, 99}, {5, 99}, {2, 0}, {3, 0}, {4, 0}}) {
    // The size belongs in the second byte of the packed format: 2 << 8 is 0x0200, with class 0 and
    // no sign.
    manager_->Device(5).SetValueFormat(uint32_t(size) << 8);
    // This step flushes a frame that may have been built with the former size before the list is
    // cleared.
    Step(25);
    iface_->Clear();
    Step(25);
    ASSERT_FALSE(Frames().empty());
    EXPECT_EQ(Frames().back().Channel(5), channel) << "value size " << int(size);
  }
}

TEST_F(DMXManager, ProjectKeysRoundTrip) {
  // The swap also puts device 7 at address 3, so two entries of the saved map differ from the
  // identity.
  manager_->SetDeviceAddress(3, 7);
  manager_->SetBlockAddress(0, 12);
  // Enabling also gives the device its default name, which is looked for in the file below.
  manager_->Device(7).SetEnabled(true);
  manager_->Device(7).SetValueFormat(0x00010205);  // class 5, two bytes, signed
  auto file = WrittenSectionFile(env_.Dir("tmp") / "dmx.ini", [&](TSectionItemDatei& out) { manager_->SaveToProject(out); });
  EXPECT_EQ(file->ReadInt64("DMX_Manager", "DMXAddressForDevNr3", -1), 7);
  EXPECT_EQ(file->ReadInt64("DMX_Manager", "DMXAddressForDevNr0", -1), 0) << "written always";
  EXPECT_EQ(file->ReadInt64("DMX_Manager", "BlockAddressForAddressBlock0", -1), 12);
  EXPECT_EQ(file->ReadInt64("DMXDevices_Globals", "COMNr", -1), 1);
  EXPECT_EQ(file->ReadInt64("DMXDevices_Globals", "SavedNumberOfDevices", -1), 100);
  EXPECT_EQ(file->ReadString("DMXDevice_7", "Name", ""), "DMX-device 7");
  EXPECT_EQ(file->ReadInt64("DMXDevice_7", "DeviceClass", -1), 5);
  EXPECT_EQ(file->ReadInt64("DMXDevice_7", "ValueByteSize", -1), 2);
  EXPECT_TRUE(file->ReadBool("DMXDevice_7", "ValueSigned", false));

  auto engine = std::make_unique<TTestDMXEngine>(manual_);
  // For a new project a missing port is no reason to warn, so the failed search for COM 1 leaves
  // no box.
  engine->newProject = true;
  TDMXManager loaded(std::move(engine));
  loaded.LoadFromProject(*file);
  EXPECT_EQ(loaded.GetDeviceAddress(3), 7);
  EXPECT_EQ(loaded.GetDeviceAddress(7), 3);
  EXPECT_EQ(loaded.GetBlockAddress(0), 12);
  EXPECT_EQ(loaded.Device(7).Name(), "DMX-device 7");
  EXPECT_EQ(loaded.Device(7).PackedValueFormat(), 0x00010205u);
  EXPECT_EQ(loaded.Port().COMNumber(), 0) << "COM 1 did not open";
  EXPECT_EQ(CountBoxes("DMX-manager warning"), 0);

  // The snapshot's named values carry the same.
  const TManagerSettingsRecord record = loaded.GetSettings();
  // The record holds text, with the device number as part of the key, so numbers are compared as
  // strings here.
  EXPECT_EQ(record.at("DMXAddress3"), "7");
  EXPECT_EQ(record.at("Device7.ValueByteSize"), "2");
  // Turning the record back into settings has to recover the numbers, the sign and the complete
  // address map.
  const TDMXManagerSettings back = DMXManagerSettingsFromRecord(record);
  EXPECT_EQ(back.DMXAddress, loaded.GetSettingsRecord().DMXAddress);
  EXPECT_EQ(back.DeviceFormats[7], (TDMXDeviceFormat{5, 2, true}));
  EXPECT_EQ(back.BlockAddress, 12);
  manager_->ApplySettings(record);
  EXPECT_EQ(manager_->Device(7).PackedValueFormat(), 0x00010205u);
  EXPECT_EQ(manager_->GetBlockAddress(0), 12);
}

TEST_F(DMXManager, AProjectWithoutDMXKeysKeepsTheIdentityMap) {
  auto file = WrittenSectionFile(env_.Dir("tmp") / "empty.ini", [&](TSectionItemDatei& out) {
    out.WriteInt64("Other", "Key", 1);
  });
  engine_->newProject = true;
  // A value other than 0 is set first, so the check below proves that loading resets it and does
  // not merely leave it alone.
  manager_->SetBlockAddress(0, 3);
  manager_->LoadFromProject(*file);
  for (int32_t i = 0; i < DMXDeviceCount; ++i) EXPECT_EQ(manager_->GetDeviceAddress(i), i);
  EXPECT_EQ(manager_->GetBlockAddress(0), 0);
  EXPECT_EQ(manager_->Port().COMNumber(), 0) << "the current COM 1 was searched and did not open";
}

// The port search: the stored port, then COM 1 .. 4, past the project's Z-LNK ports and
// ports held elsewhere.
TEST_F(DMXManager, PortSearch) {
  struct TCase {
    const char* name;
    int32_t stored;
    std::vector<int32_t> mapped;
    std::vector<int32_t> zlnk;
    int32_t heldElsewhere;
    int32_t expected;
    bool newProject, client;
    int warnings;
  };
  // In the second row COM 6 does not open, 1 and 2 belong to Z-LNK, and the search ends at 3. In
  // the third, 1 is held by another manager, so 2 is taken. A stored 0 means that no interface is
  // wanted, so COM 1 stays unused though it would open.
  const TCase cases[] = {
      {"stored opens", 3, {1, 3}, {}, 0, 3, false, false, 0},
      {"next that is no Z-LNK port", 6, {1, 2, 3}, {1, 2}, 0, 3, false, false, 0},
      {"held elsewhere", 1, {1, 2}, {}, 1, 2, false, false, 0},
      {"none", 7, {}, {}, 0, 0, false, false, 1},
      {"none, new project", 7, {}, {}, 0, 0, true, false, 0},
      {"none, network client", 7, {}, {}, 0, 0, false, true, 0},
      {"only Z-LNK ports", 1, {1, 2}, {1, 2}, 0, 0, false, false, 1},
      {"stored 0: no interface, no search", 0, {1}, {}, 0, 0, false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ptys_.clear();
    // Clears the mappings of the previous row up to 7, the highest stored number in the table, so
    // that the ports in mapped are the ones that can open.
    for (int32_t n = 1; n <= 7; ++n) WriteGlobalString("SerialPorts", "COM" + std::to_string(n), "");
    dialogs_.messages.clear();
    for (int32_t n : c.mapped) MapCOM(n);
    auto engine = std::make_unique<TTestDMXEngine>(manual_);
    engine->newProject = c.newProject;
    engine->client = c.client;
    // Declared outside the if, so the port stays held until the end of the row, while m searches.
    TRS232Manager other;
    if (c.heldElsewhere) {
      other.SetCOMNumber(c.heldElsewhere);
      other.SetOpen(true);
      ASSERT_TRUE(other.IsOpen());
    }
    auto file = WrittenSectionFile(env_.Dir("tmp") / "search.ini", [&](TSectionItemDatei& out) {
      out.WriteInt64("DMXDevices_Globals", "COMNr", c.stored);
      for (size_t k = 0; k < c.zlnk.size(); ++k)
        out.WriteInt64("ZLNK_Manager", "COMNrForAddressBlock" + std::to_string(k), c.zlnk[k]);
    });
    TDMXManager m(std::move(engine));
    m.LoadFromProject(*file);
    EXPECT_EQ(m.Port().COMNumber(), c.expected);
    // Number 0 stands for no port, so number, open state and output state have to agree.
    EXPECT_EQ(m.Port().IsOpen(), c.expected != 0);
    EXPECT_EQ(m.OutputActive(), c.expected != 0);
    EXPECT_EQ(CountBoxes("DMX-manager warning|No RS232-device found for DMX-output"), c.warnings);
    // Ports that fail during the search must not raise boxes of their own; the total may contain
    // nothing but the one warning.
    EXPECT_EQ(Boxes().size(), size_t(c.warnings)) << "the search itself shows no port errors";
    // Error boxes have to be enabled again after the search, whether or not it found a port, so
    // that later failures are reported.
    EXPECT_TRUE(m.Port().ShowErrors);
  }
  // The log is not cleared between the rows, so one look after the loop covers the reasons for
  // skipping from the whole table.
  const auto lines = LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("COM1 skipped for DMX-output: the project gives it to Z-LNK") != std::string::npos;
  }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("COM1 skipped for DMX-output: it is open elsewhere") != std::string::npos;
  }));
}

// While a project opens, the missing port is asked about only when its commands use DMX.
TEST_F(DMXManager, WhileAProjectOpensTheMissingPortWaitsForItsCommands) {
  // With empty mappings neither the stored COM 7 nor the ports searched after it can open.
  for (int32_t n = 1; n <= 7; ++n) WriteGlobalString("SerialPorts", "COM" + std::to_string(n), "");
  auto file = WrittenSectionFile(env_.Dir("tmp") / "missing.ini", [&](TSectionItemDatei& out) {
    out.WriteInt64("DMXDevices_Globals", "COMNr", 7);
  });
  // The round without a command has to come first: both rounds share the store, and the command
  // placed in the second one stays in it.
  for (const bool withCommand : {false, true}) {
    SCOPED_TRACE(withCommand);
    dialogs_.messages.clear();
    auto engine = std::make_unique<TTestDMXEngine>(manual_);
    // While the project is loading, LoadFromProject holds the warning back, because the commands
    // are not known at that point.
    engine->loading = true;
    TDMXManager m(std::move(engine));
    m.LoadFromProject(*file);
    EXPECT_TRUE(Boxes().empty());
    if (withCommand) PlaceCommand<TDMXFadeValueCommand>(store_.get(), 0, 0, ShowTimePerSecond);
    // The decision falls here, once the commands are in the store: a single DMX command is enough
    // for the warning, and an empty store gives none.
    m.ProjectCommandsRead(*store_);
    EXPECT_EQ(CountBoxes("DMX-manager warning|No RS232-device found for DMX-output"), withCommand ? 1 : 0);
  }
}

}  // namespace
