#pragma once
// Byte access to a PC parallel port through the kernel's user-space port driver (ppdev): the
// selected base address names the /dev/parportN whose base it is, so no raw port access or
// root is needed (the user belongs to group "lp"). Only the data register (base) and the
// status register (base + 1) of the started port are reached; other addresses are refused.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class IParallelPortIO {
 public:
  virtual ~IParallelPortIO() = default;
  // Opens and claims the port at that base address; false when there is none or no right.
  virtual bool Start(uint16_t baseAddress) = 0;
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
  // nullopt when the address is not one of the started port's registers.
  virtual std::optional<uint8_t> ReadPort(uint16_t address) = 0;
  virtual bool WritePort(uint16_t address, uint8_t value) = 0;
};

class TPpdevParallelPort : public IParallelPortIO {
 public:
  // procRoot: the folder holding "sys/dev/parport" (the real /proc by default).
  explicit TPpdevParallelPort(std::filesystem::path procRoot = "/proc", std::filesystem::path devRoot = "/dev");
  ~TPpdevParallelPort() override;

  // The port name ("parport0") whose base address is that one; empty when none is.
  std::string DeviceForBase(uint16_t baseAddress) const;

  bool Start(uint16_t baseAddress) override;
  void Stop() override;
  bool Running() const override { return fd_ >= 0; }
  std::optional<uint8_t> ReadPort(uint16_t address) override;
  bool WritePort(uint16_t address, uint8_t value) override;

 private:
  std::filesystem::path procRoot_;
  std::filesystem::path devRoot_;
  int fd_ = -1;
  uint16_t base_ = 0;
};
