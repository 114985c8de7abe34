#include "platform/ParallelPort.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

TPpdevParallelPort::TPpdevParallelPort(std::filesystem::path procRoot, std::filesystem::path devRoot)
    : procRoot_(std::move(procRoot)), devRoot_(std::move(devRoot)) {}

TPpdevParallelPort::~TPpdevParallelPort() { Stop(); }

std::string TPpdevParallelPort::DeviceForBase(uint16_t baseAddress) const {
  std::error_code ec;
  const std::filesystem::path folder = procRoot_ / "sys" / "dev" / "parport";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("parport", 0) != 0) continue;
    std::ifstream in(entry.path() / "base-addr");
    unsigned long base = 0;
    // The file holds the base address and the high (ECP) address, in decimal.
    if (in >> base && base == baseAddress) return name;
  }
  return {};
}

bool TPpdevParallelPort::Start(uint16_t baseAddress) {
  Stop();
  const std::string name = DeviceForBase(baseAddress);
  if (name.empty()) return false;
  const int fd = ::open((devRoot_ / name).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  if (::ioctl(fd, PPCLAIM) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  base_ = baseAddress;
  return true;
}

void TPpdevParallelPort::Stop() {
  if (fd_ < 0) return;
  ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
  fd_ = -1;
  base_ = 0;
}

std::optional<uint8_t> TPpdevParallelPort::ReadPort(uint16_t address) {
  if (fd_ < 0 || address != base_ + 1) return std::nullopt;
  unsigned char status = 0;
  if (::ioctl(fd_, PPRSTATUS, &status) != 0) return std::nullopt;
  return status;
}

bool TPpdevParallelPort::WritePort(uint16_t address, uint8_t value) {
  if (fd_ < 0 || address != base_) return false;
  unsigned char data = value;
  return ::ioctl(fd_, PPWDATA, &data) == 0;
}
