/*
 * Drives the manager through its whole output path: a project sets devices, addresses and ports,
 * the scheduler fills a ring of buffers ahead of the show, and the frames are read back from the
 * far side of the ports. Most tests load the fixture show, clear what its settings sent, act,
 * collect, and compare the frames. While the show is stopped, values go out directly from
 * ResetDeviceStates; while it plays, they go through the buffers. Time moves only by the test's
 * steps of 50 ms, so the expected frames can be listed exactly.
 */
#include "devices/ZLnk_Manager.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <tuple>

#include "ZLnkTestSupport.h"

using namespace devtest;

namespace {

// Expected frames of the fixture show, one per line; the first test below can rewrite it.
const std::string kGolden = std::string(ORVEL_FIXTURES_DIR) + "/devices/lamp_show_golden.txt";

// Only COM1 and COM3 exist for these tests. With the fixture show, block A is on COM1 and block C
// on COM3, while block B has no port, so the effects of a missing port can be seen too.
class ZLnkManager : public TZLnkTestBase {
 protected:
  void SetUp() override {
    TZLnkTestBase::SetUp();
    MapCOM(1);
    MapCOM(3);
  }
  // Looks for a part of the text, since boxes carry the caller's title in front.
  bool BoxShown(const std::string& text) {
    for (const std::string& b : Boxes())
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ZLnkManager, TheFixtureShowReachesTheBusAsItsGoldenList) {
  LoadShow();
  EXPECT_EQ(manager_->GetBlockCOMNumber(0), 1);
  EXPECT_EQ(manager_->GetBlockCOMNumber(1), 0);
  EXPECT_EQ(manager_->GetBlockCOMNumber(2), 3);
  EXPECT_EQ(manager_->NumBuffers(), 10);
  bus_.Collect(0);
  bus_.Clear();  // the direct update of the applied settings
  Play();
  // 70 steps of 50 ms cover 3.5 s of the show.
  for (int tick = 0; tick < 70; ++tick) Step();

  const std::vector<std::string> lines = bus_.Lines();
  // With this variable set, the file is rewritten and then compared with itself, so such a run
  // accepts whatever was sent. The inner scope closes the stream before the list is read back.
  if (std::getenv("ORVEL_WRITE_GOLDEN")) {
    std::ofstream out(kGolden);
    out << "# tick(ms) port+address bytes meaning: the fixture show lamp_show.ini played from 0, 50 ms steps\n";
    for (const std::string& l : lines) out << l << "\n";
  }
  EXPECT_EQ(lines, ReadLines(kGolden));
  // At most one frame per device and tick, nothing for block B, and the disabled device
  // only its neutral values.
  std::set<std::tuple<int64_t, int32_t, int32_t>> seen;
  for (const TBusFrame& f : bus_.Frames()) {
    // The insert fails when tick, block and address occur together a second time, which would be
    // two frames for one device in one period.
    EXPECT_TRUE(seen.insert({f.Tick, f.Block, f.AddressOnPort()}).second) << DescribeFrame(f);
    EXPECT_NE(f.Block, 1);
    if (f.Block == 0 && f.AddressOnPort() == 2 && f.Group() == zgValue) {
      EXPECT_EQ(ZLNKFrameValue(f.Bytes), 0);
    }
  }
  // The Output 80 projector ends its fade at 800 per mille; the 0-10 V adapter A1 at 500.
  EXPECT_EQ(manager_->GetDevice(3).Settings().Brightness, 800);
  EXPECT_EQ(manager_->GetDevice(1).Settings().Brightness, 500);
  // The setting is in per mille and the sent value in percent, so 800 is reported as 80.
  EXPECT_EQ(manager_->GetDevice(3).LastSentBrightness(), 80);
  EXPECT_EQ(manager_->Scheduler().Errors(), 0);
}

TEST_F(ZLnkManager, PauseSendsNothingAndALocatePreparesAgain) {
  LoadShow();
  Play();
  for (int tick = 0; tick < 4; ++tick) Step();
  // Going back to prepared pauses the output without stopping it. The ten periods that follow must
  // leave the bus silent, although buffers had been filled ahead.
  manager_->SetSchedulerState(ssPrepared);
  engine_->playing = false;
  bus_.Clear();
  for (int tick = 0; tick < 10; ++tick) {
    manual_.Advance(50, false);
    bus_.Collect(manual_.PositionMS());
  }
  EXPECT_TRUE(bus_.Frames().empty());

  // Playing again after a locate to 1.5 s: the first buffer is the show at 1.5 s.
  Play();
  bus_.Clear();
  // While running, a locate discards the prepared buffers and fills the ring anew from the target.
  // The position reported is that of the next buffer to prepare, and so runs ten periods of 50 ms
  // ahead of the target.
  manager_->SetPositionMS(1500 * ShowTimePerMillisecond);
  EXPECT_EQ(manager_->State(), ssRunning);
  // A ring ahead (one more once the first tick's refill has run).
  EXPECT_GE(manager_->GetPositionMS(), (1500 + 10 * 50) * ShowTimePerMillisecond);
  EXPECT_LE(manager_->GetPositionMS(), (1500 + 11 * 50) * ShowTimePerMillisecond);
  manual_.WaitAsleep();
  bus_.Collect(manual_.PositionMS());
  std::vector<int32_t> a3;
  for (const TBusFrame& f : bus_.Frames())
    if (f.Block == 0 && f.AddressOnPort() == 3) a3.push_back(ZLNKFrameValue(f.Bytes));
  // One frame only: the device gets the value for 1.5 s at once, with nothing left over from the
  // old position.
  EXPECT_EQ(a3, std::vector<int32_t>{400});  // half way to 100 % of 80
}

TEST_F(ZLnkManager, StoppedALocateSendsTheDirectUpdateInTheOrderOfItsPasses) {
  LoadShow();
  bus_.Collect(0);
  bus_.Clear();
  engine_->pauses.clear();
  // The extra 1234 units are less than a period and are cut off, so the output stands at exactly
  // 1.5 s.
  manager_->SetPositionMS(1500 * ShowTimePerMillisecond + 1234);
  EXPECT_EQ(manager_->OutputPosition(), 1500 * ShowTimePerMillisecond);
  // While stopped, setting the position sends nothing by itself; this call compares the values
  // with those last sent and writes the differences.
  manager_->ResetDeviceStates(0);
  bus_.Collect(1);
  std::vector<std::string> a0;
  for (const TBusFrame& f : bus_.Frames())
    if (f.Block == 0) a0.push_back(DescribeFrame(f));
  // The values pass (brightness of each changed device, by index), no standby frames:
  // every device is awake and was sent its wake-up with the settings.
  EXPECT_EQ(a0, (std::vector<std::string>{"1 A0 01 1E D0 level 1000", "1 A1 09 16 E8 level 500", "1 A3 19 16 20 level 400"}));
  EXPECT_TRUE(engine_->pauses.empty());  // no poll pattern within a second of the last update
  // The same position again sends nothing.
  bus_.Clear();
  manager_->SetPositionMS(1500 * ShowTimePerMillisecond);
  manager_->ResetDeviceStates(0);
  bus_.Collect(2);
  EXPECT_TRUE(bus_.Frames().empty());
}

TEST_F(ZLnkManager, GlobalStandbySuppressesPlayAndWakesWithStandbyOffThenValues) {
  LoadShow();
  // With -1 the standby does not move the trays, which leaves the standby switch as the thing to
  // look for.
  manager_->StandbySlidePosition = -1;
  manager_->SetGlobalStandby(true);
  bus_.Collect(0);
  EXPECT_FALSE(manager_->PortsOpen());  // closed after the standby frames
  // The manager's own record; the frames on the wire are EverySwitchOnOfGlobalStandby's.
  bool standbyOn = false;
  for (int32_t d = 0; d < ZLNKDeviceCount; ++d)
    standbyOn |= manager_->GetDevice(d).Enabled() && manager_->GetDevice(d).LastSentStandby();
  EXPECT_TRUE(standbyOn);
  bus_.Clear();
  engine_->playing = true;
  manager_->SetSchedulerState(ssRunning);
  // The manager reports a running show so that the engine can go on, while the scheduler beneath
  // it stays stopped and no buffer reaches the closed ports.
  EXPECT_EQ(manager_->State(), ssRunning);
  EXPECT_EQ(manager_->Scheduler().GetState(), ssStopped);
  manager_->SetSchedulerState(ssStopped);
  engine_->playing = false;

  manager_->SetGlobalStandby(false);
  bus_.Collect(1);
  ASSERT_FALSE(bus_.Frames().empty());
  // Standby off for every enabled device first, then the values; the disabled ones stay in
  // standby (their frames come last).
  std::vector<std::string> enabled;
  for (const TBusFrame& f : bus_.Frames()) {
    // Turns the block and the address on the port back into a bus address, the key of the device
    // map.
    const int32_t device = manager_->GetDeviceAtAddress(f.Block * 32 + f.AddressOnPort());
    if (manager_->GetDevice(device).Enabled()) enabled.push_back(DescribeFrame(f));
  }
  // Per port: the wake-up pass, then every listed value (slide, shutter, brightness).
  EXPECT_EQ(enabled, (std::vector<std::string>{
                         "1 A0 03 1C 00 switch 7 off", "1 A1 0B 1C 00 switch 7 off", "1 A3 1B 1C 00 switch 7 off",
                         "1 A0 01 00 00 value 0",      "1 A0 05 1C 00 command 7",    "1 A0 01 10 00 level 0",
                         "1 A1 09 00 00 value 0",      "1 A1 0D 1C 00 command 7",    "1 A1 09 10 00 level 0",
                         "1 A3 19 00 00 value 0",      "1 A3 1D 1C 00 command 7",    "1 A3 19 10 00 level 0",
                         "1 C0 03 1C 00 switch 7 off", "1 C1 0B 1C 00 switch 7 off", "1 C0 01 00 00 value 0",
                         "1 C0 05 1C 00 command 7",    "1 C0 01 10 00 level 0",      "1 C1 09 00 00 value 0",
                         "1 C1 0D 1C 00 command 7",    "1 C1 09 10 00 level 0"}));
}

TEST_F(ZLnkManager, EverySwitchOnOfGlobalStandbyPutsItsStandbyFramesOnTheWire) {
  LoadShow();
  manager_->StandbySlidePosition = -1;
  // Repeated because a loss at closing depends on timing: bytes still waiting when the port closes
  // could be dropped in some rounds and not in others.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("switch-on " + std::to_string(round));
    bus_.Clear();
    manager_->SetGlobalStandby(true);
    ASSERT_FALSE(manager_->PortsOpen());
    std::set<int32_t> expected;  // every device on the fixture's ports, those of blocks A and C
    // Disabled devices are included; standby is sent to them as well.
    for (int32_t d = 0; d < ZLNKDeviceCount; ++d)
      if (const int32_t a = manager_->GetDeviceAddress(d); a / 32 == 0 || a / 32 == 2) expected.insert(a);
    // Read after the ports closed: what the close kept back never arrives.
    bus_.Collect(0);
    std::set<int32_t> standby;
    for (const TBusFrame& f : bus_.Frames())
      if (DescribeFrame(f).ends_with("switch 7 on")) standby.insert(f.Block * 32 + f.AddressOnPort());
    EXPECT_EQ(standby, expected);
    // Each round must end awake, or the next switch-on would have no change to send.
    manager_->SetGlobalStandby(false);
    bus_.Collect(1);
  }
}

TEST_F(ZLnkManager, AStoppedShowsDirectUpdateNeverSendsTheNewTraySlidePosition) {
  LoadShow();
  // Standby with a slide position: every projector is sent there, except to 255 (a new
  // tray), which only a playing show's buffers send. What was sent is read from the
  // frames the manager mirrors as it writes them (the ports close behind the standby).
  TZLNKDevice& a0 = manager_->GetDevice(0);
  // 255 stands between two ordinary positions, so the test also shows that it does not block the
  // one after it.
  for (const int32_t position : {12, 255, 40}) {
    manager_->StandbySlidePosition = position;
    manager_->SetGlobalStandby(true);
    EXPECT_EQ(a0.Settings().SlidePosition, position);
    EXPECT_TRUE(a0.LastSentStandby()) << position;  // the standby pass ran
    // For 255 the setting holds the request, but the last slide sent remains the 0 from before.
    EXPECT_EQ(a0.LastSentSlidePosition(), position == 255 ? 0 : position);
    manager_->SetGlobalStandby(false);
    EXPECT_EQ(a0.LastSentSlidePosition(), 0);  // awake at the show's slide again
  }
}

TEST_F(ZLnkManager, AutoStandbyCountsDownWhileStoppedAndALiveCommandWakes) {
  LoadShow();
  // A delay of one second, shown as minutes and seconds. The countdown runs while the show is
  // stopped.
  manager_->SetAutoStandbyDelay(1000);
  manager_->SetAutoStandbyEnabled(true);
  EXPECT_EQ(manager_->GetAutoStandbyText(), "00:01");
  manual_.Advance(1000, false);
  bus_.Collect(1);
  bus_.Clear();
  EXPECT_EQ(manager_->GetAutoStandbyText(), "Standby");
  EXPECT_TRUE(manager_->AutoStandbyActive());
  bus_.Collect(2);
  ASSERT_FALSE(bus_.Frames().empty());
  EXPECT_EQ(bus_.Frames().back().Bytes[1], 0x1E);  // standby on
  bus_.Clear();
  // A live command ends the standby before its own value goes out. In the other order the
  // projector would get the level while still asleep.
  manager_->SendCommand(0, zcBrightness, 500);
  EXPECT_FALSE(manager_->AutoStandbyActive());
  bus_.Collect(3);
  std::vector<std::string> a0;
  for (const TBusFrame& f : bus_.Frames())
    if (f.Block == 0 && f.AddressOnPort() == 0) a0.push_back(DescribeFrame(f));
  ASSERT_FALSE(a0.empty());
  EXPECT_EQ(a0.front(), "3 A0 03 1C 00 switch 7 off");  // awake again
  EXPECT_EQ(a0.back(), "3 A0 01 16 E8 level 500");      // then the live value
  manager_->SetAutoStandbyEnabled(false);
  EXPECT_EQ(manager_->GetAutoStandbyText(), "Auto");
}

TEST_F(ZLnkManager, LastBitEncodingKeepsTheBytesOffThePorts) {
  // Takes the place of the serial ports: while it reports itself active, buffers are handed to it
  // with their port and time. It keeps the byte counts and not the bytes, whose pointer is valid
  // for the call only as far as this test relies on it.
  struct TEncoder : IZLnkLastBitEncoder {
    bool LastBitEncodingActive() override { return true; }
    void QueueLastBitData(int32_t port, int32_t channel, int64_t time, const uint8_t*, int32_t count) override {
      std::lock_guard lock(m);
      chunks.push_back({port, channel, time, count});
    }
    struct TChunk {
      int32_t port, channel;
      int64_t time;
      int32_t count;
    };
    std::mutex m;
    std::vector<TChunk> chunks;
  } encoder;
  LoadShow();
  bus_.Collect(0);
  bus_.Clear();
  manager_->SetLastBitEncoder(&encoder);
  Play();
  for (int tick = 0; tick < 5; ++tick) Step();
  EXPECT_TRUE(bus_.Frames().empty());
  std::lock_guard lock(encoder.m);
  // Play fills 10 buffers, then come 6 refills, one at the start and one for each of the 5 steps:
  // 4 x 16 = 64 chunks.
  ASSERT_EQ(encoder.chunks.size(), size_t(4 * (10 + 6)));  // the ring and a refill per tick, four ports each
  for (size_t i = 0; i < encoder.chunks.size(); ++i) {
    EXPECT_EQ(encoder.chunks[i].port, int32_t(i % 4));
    // Four chunks in a row share one time, and each following group lies one period later: chunk 9
    // belongs to 2 x 500000.
    EXPECT_EQ(encoder.chunks[i].time, int64_t(i / 4) * 500000);
  }
  EXPECT_GT(encoder.chunks[0].count, 0);
  // A port without bytes still gets its chunk with a count of 0, which keeps the four channels in
  // step.
  EXPECT_EQ(encoder.chunks[1].count, 0);  // block B has no port
  // The output stops before the encoder is taken away, and both happen before this local object
  // goes out of scope.
  manager_->SetSchedulerState(ssStopped);
  manager_->SetLastBitEncoder(nullptr);
}

TEST_F(ZLnkManager, LineTimingAtNineThousandSixHundredBaud) {
  LoadShow();
  bus_.Collect(0);
  bus_.Clear();
  PortOf(1).ClearWrites();  // the direct update of the applied settings
  PortOf(3).ClearWrites();
  Play();
  for (int tick = 0; tick < 60; ++tick) Step();
  // A virtual line per port: each byte takes 10 bits at 9600 baud, no earlier than its tick.
  constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
  // The two lines are followed separately, since each port sends on its own.
  for (int32_t com : {1, 3}) {
    double lineFree = 0;
    int64_t lastTick = -1;
    for (const auto& w : PortOf(com).Writes()) {
      // 48 bytes are 16 frames of three bytes, one for each usable address of a block, and fill
      // the 50 ms exactly: 48 x 10 / 9600 s.
      ASSERT_LE(w.Count, 48u) << "COM" << com << " at " << w.StartedMs;  // one period at most
      // A write waits until the line is free; if one period sent too much, the delay would add up
      // here and break the limit below.
      const double start = std::max(lineFree, double(w.StartedMs));
      lineFree = start + double(w.Count) * kByteMs;
      EXPECT_LE(lineFree, double(w.StartedMs) + 50.0) << "COM" << com << " at " << w.StartedMs;
      // At most one write per port and tick. The start value of -1 lets a write at time 0 pass.
      EXPECT_GT(int64_t(w.StartedMs), lastTick);
      lastTick = w.StartedMs;
    }
  }
}

TEST_F(ZLnkManager, TheFarSideClosingStopsTheShowOnce) {
  LoadShow();
  Play();
  for (int tick = 0; tick < 3; ++tick) Step();
  // The next writes to COM1 fail from here on. Five more steps give the error several chances to
  // be reported twice.
  Pty(1).CloseFarSide();
  for (int tick = 0; tick < 5; ++tick) Step();
  EXPECT_TRUE(manager_->OutputFailed());
  // The failure is only recorded during output. Stopping the show is left to the idle call, which
  // runs on the test's own thread here.
  EXPECT_EQ(engine_->stopRequests, 0);  // not on the scheduler thread
  manager_->ResetDeviceStates(0);       // the next idle tick
  EXPECT_EQ(engine_->stopRequests, 1);
  EXPECT_EQ(manager_->State(), ssStopped);
  int writeErrors = 0;
  for (const std::string& b : Boxes()) writeErrors += b.find("Write failed: WriteFile error") != std::string::npos;
  EXPECT_EQ(writeErrors, 1) << ::testing::PrintToString(Boxes());
  EXPECT_FALSE(BoxShown("Could not stop Event-Sheduler-Thread"));
  // Searching backwards from position 0 makes this a test of how the text begins. A failed port is
  // not counted as a scheduler error.
  EXPECT_EQ(manager_->FormatSchedulerStatistics().rfind("Errors: 0, Buffers: ", 0), 0u);
}

TEST_F(ZLnkManager, AMissedPreparationLockSendsAnEmptyBufferAndKeepsLaterTimes) {
  LoadShow();
  manager_->SetSchedulerState(ssPrepared);
  const int64_t next = manager_->GetPositionMS();
  std::thread holder;
  {
    // The two promises fix the order: the lock is held before the buffer is prepared and released
    // only afterwards. They live in this block, so the thread has to be joined inside it.
    std::promise<void> held, release;
    holder = std::thread([&] {
      manager_->OutputLock().BeginWrite(INFINITE);
      held.set_value();
      release.get_future().wait();
      manager_->OutputLock().EndWrite();
    });
    held.get_future().wait();
    // With no waiting time the attempt to get the lock fails at once instead of holding up the
    // output.
    manager_->PrepareLockTimeoutMs = 0;
    manager_->PrepareOutputBuffer(10, 0);
    release.set_value();
    holder.join();
  }
  // The position moves on by one period of 50 ms even though no values were computed. Otherwise
  // all later buffers would be sent one period late.
  EXPECT_EQ(manager_->GetPositionMS(), next + 500000);
  manager_->SetSchedulerState(ssStopped);
}

TEST_F(ZLnkManager, PositionsAreRoundedToThePeriod) {
  LoadShow();
  manager_->SetPositionMS(1234567);
  EXPECT_EQ(manager_->OutputPosition(), 1000000);
  EXPECT_EQ(manager_->GetPositionMS(), 1000000);
  // 1300000 is 2.6 periods and still gives 2: positions are cut down to the period, not rounded to
  // the nearest.
  manager_->SetPositionMS(1300000);
  EXPECT_EQ(manager_->OutputPosition(), 1000000);
  manager_->SetPositionMS(-5);
  EXPECT_EQ(manager_->OutputPosition(), 0);
}

TEST_F(ZLnkManager, DeviceAccessOutsideTheTableShowsABox) {
  // A bad number gives device 0 and a box, so the reference can be used in every case. Valid
  // numbers are 0 to 63.
  TZLNKDevice& d = manager_->GetDevice(64);
  EXPECT_EQ(d.DeviceNumber(), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"GlobalMediaManager error|Illegal access to ZLNKDevice No64"});
  // The sending calls behave differently from GetDevice: a bad number is dropped, or reported by
  // the return value.
  manager_->SendCommand(-1, zcBrightness, 100);  // ignored
  EXPECT_FALSE(manager_->SendCommandFrame(64, zdFocusStop));
}

TEST_F(ZLnkManager, ValuesBeyondTenBitsGiveNoFrameAndOneLogLine) {
  LoadShow();
  manager_->GetDevice(0).SetDeviceClass(zdcSerial);
  bus_.Collect(0);
  bus_.Clear();
  // 2000 exceeds the 1023 that fit ten bits. It is dropped and not limited, because another byte
  // in its place would corrupt the serial data; the 65 after it must still get through.
  manager_->SendCommand(0, zcSerialByte, 2000);
  manager_->SendCommand(0, zcSerialByte, 65);
  bus_.Collect(1);
  EXPECT_EQ(bus_.Lines(), std::vector<std::string>{"1 A0 01 00 82 value 65"});
  int lines = 0;
  // Adds 1 for each line that contains the text, so a repeated message would show as 2.
  for (const std::string& l : LogLines()) lines += l.find("value 2000 of code 11 does not fit a frame") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(ZLnkManager, MirroredFramesUpdateWhatWasSent) {
  TZLNKDevice& projector = manager_->GetDevice(0);
  TZLNKDevice& relay = manager_->GetDevice(1);
  relay.SetDeviceClass(zdcRelay);
  // Five frames on block A: level 1000, standby on and shutter closed for address 0, relays 0 and
  // 2 closed for address 1, and a start with one byte after it. The relay frame is in the same
  // group as the shutter's and differs by bit 0x80 in its middle byte.
  const uint8_t bytes[] = {0x01, 0x1E, 0xD0, 0x03, 0x1E, 0x00, 0x05, 0x20, 0x00, 0x0D, 0x8A, 0x00, 0x01, 0x02};
  manager_->MirrorSentFrames(0, bytes, int32_t(sizeof bytes));
  EXPECT_EQ(projector.LastSentBrightness(), 100);
  EXPECT_TRUE(projector.LastSentStandby());
  EXPECT_TRUE(projector.LastSentShutter());
  EXPECT_TRUE(relay.GetLastSentRelay(0));
  EXPECT_FALSE(relay.GetLastSentRelay(1));
  EXPECT_TRUE(relay.GetLastSentRelay(2));
  EXPECT_EQ(projector.LastSentSlidePosition(), 0);  // the trailing start with one byte is no frame
}

TEST_F(ZLnkManager, TheCOMSearchTakesTheFreePortsInTurn) {
  // An unrelated key makes the project valid but leaves out the manager's section, so no port is
  // stored and the search has to assign them.
  auto empty = WrittenSectionFile(env_.Dir("tmp") / "empty.ini", [](TSectionItemDatei& f) {
    f.WriteString("Other", "Key", "1");
  });
  manager_->LoadFromProject(*empty);
  EXPECT_EQ(manager_->GetBlockCOMNumber(0), 1);
  EXPECT_EQ(manager_->GetBlockCOMNumber(1), 3);
  EXPECT_EQ(manager_->GetBlockCOMNumber(2), 0);
  EXPECT_EQ(manager_->GetBlockCOMNumber(3), 0);
  // The missing blocks in one box.
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Z-LNK-manager warning|No COM-device assigned for Z-LNK-addresses C0..C15, D0..D15"});
  EXPECT_EQ(manager_->NumBuffers(), 40);
}

// A project being opened: the missing ports are asked about only when its commands use the bus.
TEST_F(ZLnkManager, WhileAProjectOpensTheMissingPortsWaitForItsCommands) {
  auto empty = WrittenSectionFile(env_.Dir("tmp") / "empty.ini", [](TSectionItemDatei& f) {
    f.WriteString("Other", "Key", "1");
  });
  engine_->loading = true;
  // The empty project comes first, because the command placed in the second round stays in the
  // store.
  for (const bool withCommand : {false, true}) {
    SCOPED_TRACE(withCommand);
    dialogs_.messages.clear();
    manager_->LoadFromProject(*empty);
    EXPECT_TRUE(Boxes().empty());
    if (withCommand) PlaceCommand<TZLNKLampCommand>(store_.get(), 0, 0, ShowTimePerSecond);
    // The decision about the box is made here, after the commands are known; loading the settings
    // alone must stay quiet.
    manager_->ProjectCommandsRead(*store_);
    if (withCommand)
      EXPECT_EQ(Boxes(), std::vector<std::string>{
                             "Z-LNK-manager warning|No COM-device assigned for Z-LNK-addresses C0..C15, D0..D15"});
    else
      EXPECT_TRUE(Boxes().empty());
  }
  // The log gets the warning although the box may be held back, so the missing ports can be traced
  // in either case.
  const auto lines = LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("No COM-device assigned for Z-LNK-addresses C0..C15") != std::string::npos;
  }));
  engine_->loading = false;
}

TEST_F(ZLnkManager, TheCOMSearchPassesOverTheDMXPort) {
  auto file = WrittenSectionFile(env_.Dir("tmp") / "dmx.ini", [](TSectionItemDatei& f) {
    // Two of these values are out of range and are replaced on loading: 1 buffer is raised to 2,
    // and address 200 gives way to the device's default of 5.
    f.WriteInt64("ZLNK_Manager", "NumBuffers", 1);
    f.WriteInt64("ZLNK_Manager", "ZLNKAddressForDevNr5", 200);
    // A stored 0 means switched off by choice and is different from a missing key: block B gets
    // neither a port from the search nor a warning.
    f.WriteInt64("ZLNK_Manager", "COMNrForAddressBlock1", 0);
    f.WriteInt64("DMXDevices_Globals", "COMNr", 1);
  });
  manager_->LoadFromProject(*file);
  EXPECT_EQ(manager_->GetBlockCOMNumber(0), 3);
  EXPECT_EQ(manager_->GetBlockCOMNumber(1), 0);  // stored off: no warning
  EXPECT_TRUE(Logged("COM1 skipped for Z-LNK-addresses A0..A15: it is the DMX interface's port"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Z-LNK-manager warning|No COM-device assigned for Z-LNK-addresses C0..C15, D0..D15"});
  EXPECT_EQ(manager_->NumBuffers(), 2);
  EXPECT_EQ(manager_->GetDeviceAddress(5), 5);
}

TEST_F(ZLnkManager, SettingsRoundTripThroughTheSnapshotAndTheProject) {
  LoadShow();
  manager_->GetDevice(3).SetTransportTimeMS(1500);
  // Address 100 is block D, address 4, since 100 = 3 x 32 + 4.
  manager_->SetDeviceAddress(4, 100);
  const TZLNKManagerSettings record = manager_->GetSettingsRecord();
  EXPECT_EQ(record.DeviceSettings[3].TRansportTimeMS, 1500);
  EXPECT_EQ(record.CustomSettings[3].Name, "Right projector");
  const TManagerSettingsRecord named = manager_->GetSettings();
  // Goes from named values to the typed record and back again, which shows that no setting is lost
  // between the two forms.
  const TZLNKManagerSettings back = ZLNKManagerSettingsFromRecord(named);
  EXPECT_EQ(ZLNKManagerSettingsToRecord(back), named);
  EXPECT_EQ(back.DeviceSettings[3], record.DeviceSettings[3]);
  EXPECT_EQ(back.Addresses, record.Addresses);
  EXPECT_EQ(back.COMNumbers, record.COMNumbers);
  // An empty record gives usable defaults instead of a ring without buffers.
  EXPECT_EQ(ZLNKManagerSettingsFromRecord({}).NumBuffers, TOutputSheduler::DefaultNumBuffers);

  // The project file is checked key by key, because existing projects depend on these names and on
  // the numbering from 0.
  auto file = WrittenSectionFile(env_.Dir("tmp") / "saved.ini", [&](TSectionItemDatei& f) { manager_->SaveToProject(f); });
  EXPECT_EQ(file->ReadInt64("ZLNK_Manager", "ZLNKAddressForDevNr4", -1), 100);
  EXPECT_EQ(file->ReadInt64("ZLNK_Manager", "COMNrForAddressBlock2", -1), 3);
  EXPECT_EQ(file->ReadInt64("ZLNKDevices_Globals", "SavedNumberOfDevices", -1), 64);
  EXPECT_EQ(file->ReadInt64("ZLNKDevice_3", "TRansportTimeMS", -1), 1500);
}

}  // namespace
