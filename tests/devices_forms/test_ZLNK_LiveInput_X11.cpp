// The bus exchanges that hold the user-interface thread read the X server's live keys and
// pointer: on a real server (ORVEL_TEST_X11=1 xvfb-run -a) xdotool presses a key during a
// blocking infrared record and moves the pointer during an interruptible scan round.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "devices/DeviceTestSupport.h"
#include "devices/SimulatedBus.h"
#include "devices/ZLnk_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"

namespace {

void Xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

class ZLNKLiveInputX11 : public devtest::TSerialTestBase {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server (ORVEL_TEST_X11=1 xvfb-run -a)";
    TSerialTestBase::SetUp();
    SetUserInterfaceThreadForTests(std::this_thread::get_id());
    MapCOM(1);
    manager_ = std::make_unique<TZLnkManager>();
    TZLNKManagerSettings s = manager_->GetSettingsRecord();
    s.COMNumbers[0] = 1;
    s.PortsOpen = true;
    manager_->ApplySettingsRecord(s);
    adapters_ = std::make_unique<devtest::TAnsweringBus>(Pty(1).FarSide());
  }
  void TearDown() override {
    if (user_.joinable()) user_.join();
    adapters_.reset();
    manager_.reset();
    EndQueuedInputDrop();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) TSerialTestBase::TearDown();
  }
  std::unique_ptr<TZLnkManager> manager_;
  std::unique_ptr<devtest::TAnsweringBus> adapters_;
  std::thread user_;
};

TEST_F(ZLNKLiveInputX11, AKeyPressedDuringABlockingRecordCancelsIt) {
  devtest::TSimulatedAdapter ir = devtest::SimulatedAdapter(4, 38, false);
  adapters_->Add(ir);
  ASSERT_TRUE(manager_->ScanDevice(4));
  adapters_->Change(4, [](devtest::TSimulatedAdapter& a) { a.IRSilent = true; });  // no remote control aimed
  // A key held while the record waits, then another one for the failure's wait.
  user_ = std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool("keydown a");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdotool("keyup a");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool("keydown b");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdotool("keyup b");
  });
  TZLNKIRCode code;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(manager_->ProcessIRCommand(4, TZLnkManager::irRecord, 3, code, nullptr, nullptr, nullptr));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5)) << "the keys ended both waits, not the 20 s time-out";
  EXPECT_TRUE(DroppingQueuedInput()) << "the presses are not commands afterwards";
}

TEST_F(ZLNKLiveInputX11, APointerMoveInterruptsAScanRound) {
  TLiveInputMessageWatch watch;
  IInputMessageWatch* previous = SetInputMessageWatch(&watch);
  Xdotool("mousemove 10 10");
  for (int32_t d = 0; d < 4; ++d) manager_->GetDevice(d).SetSelected(true);  // silent: 380 ms each
  user_ = std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdotool("mousemove 200 150");
  });
  adapters_->ClearReceived();
  EXPECT_FALSE(manager_->ScanDevices(0, false, true));
  user_.join();
  // The first device's two requests, then the round stopped.
  EXPECT_EQ(adapters_->Received().size(), 6u);
  // Without input the round completes.
  adapters_->ClearReceived();
  for (int32_t d = 2; d < 4; ++d) manager_->GetDevice(d).SetSelected(false);
  EXPECT_TRUE(manager_->ScanDevices(0, false, true));
  EXPECT_EQ(adapters_->Received().size(), 12u);
  for (int32_t d = 0; d < 4; ++d) manager_->GetDevice(d).SetSelected(false);
  SetInputMessageWatch(previous);
}

}  // namespace
