/*
 * Exercises port lookup by base address against a made-up proc tree, then reads the status
 * register of a real port if one can be claimed.
 */
#include "platform/ParallelPort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

TEST(PpdevParallelPort, BaseAddressesNameTheirPortsAndOthersAreRefused) {
  TTempEnvironment env;
  const fs::path proc = env.Root() / "proc";
  const struct {
    const char* name;
    // The files hold decimal numbers: 888 is 0x378, 632 is 0x278 and 956 is 0x3BC. The last sits
    // in a folder named "other", so its base must not be found.
    const char* base;
  } ports[] = {{"parport0", "888\t1912\n"}, {"parport1", "632\t1656\n"}, {"other", "956\n"}};
  for (const auto& p : ports) {
    fs::create_directories(proc / "sys/dev/parport" / p.name);
    std::ofstream(proc / "sys/dev/parport" / p.name / "base-addr") << p.base;
  }
  TPpdevParallelPort port(proc, env.Root() / "dev");
  EXPECT_EQ(port.DeviceForBase(0x378), "parport0");
  EXPECT_EQ(port.DeviceForBase(0x278), "parport1");
  EXPECT_EQ(port.DeviceForBase(0x3BC), "");
  // No device node: the driver does not run, and nothing is read or written.
  EXPECT_FALSE(port.Start(0x378));
  EXPECT_FALSE(port.Running());
  EXPECT_FALSE(port.ReadPort(0x379).has_value());
  EXPECT_FALSE(port.WritePort(0x378, 255));
}

TEST(PpdevParallelPort, ARealPortsStatusIsRead) {
  TPpdevParallelPort port;
  for (uint16_t base : {0x378, 0x278, 0x3BC}) {
    // Tries the next base when this one is unknown or cannot be claimed; the skip below is reached
    // only if none starts.
    if (port.DeviceForBase(base).empty() || !port.Start(base)) continue;
    EXPECT_TRUE(port.ReadPort(base + 1).has_value());
    EXPECT_FALSE(port.ReadPort(base + 2).has_value()) << "only the status register is read";
    port.Stop();
    return;
  }
  GTEST_SKIP() << "no parallel port this user may claim (/dev/parportN, group lp)";
}
