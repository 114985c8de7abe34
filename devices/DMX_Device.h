#pragma once
// One DMX channel source: the value that the commands of DMX track address n give at the
// show time. The DMX manager owns 100 of them; its address map decides which channel of
// the frame a device fills.
//
// Threads: EvaluateAt runs on the DMX output thread inside the manager's output pass and
// enters the command store's shared access for its evaluation. The user-interface thread
// reads the value and the change flags without a lock (atomics) and clears the flags once
// the track header has shown them; it alone changes names, enabled state and formats.
#include <atomic>
#include <cstdint>
#include <string>

#include "project/Custom_Device.h"

class TCommandListmanager;

inline constexpr int32_t DMXDeviceCount = 100;

// The program-wide defaults of the formats, also the defaults the section keys are written
// against.
inline constexpr uint8_t DMXDefaultDeviceClass = 0;
inline constexpr uint8_t DMXDefaultValueByteSize = 1;
inline constexpr bool DMXDefaultValueSigned = false;

class TDMXDevice : public TCustom_Device {
 public:
  // The store the evaluation reads; nullptr without an active project.
  using TStoreQuery = TCommandListmanager* (*)();

  TDMXDevice(int32_t number, TDeviceNotifyEvent onSelectedChange = {}, TGlobalDevice_Manager* owner = nullptr);

  std::string ClassName() const override { return "TDMXDevice"; }
  void SetEnabled(bool enabled) override;
  void SaveToSection(TSectionItemDatei& sectionFile) override;
  void LoadFromSection(TSectionItemDatei& sectionFile) override;

  void SetNumber(int32_t number);
  int32_t Number() const { return number_.load(); }
  // DeviceClass bits 0..7, ValueByteSize bits 8..15, ValueSigned bits 16..23.
  void SetValueFormat(uint32_t packed);
  uint32_t PackedValueFormat() const;
  void SetDeviceClass(uint8_t value);
  uint8_t DeviceClass() const { return deviceClass_.load(); }
  uint8_t ValueByteSize() const { return valueByteSize_.load(); }
  bool ValueSigned() const { return valueSigned_.load(); }
  void SetValue(int32_t value);
  int32_t Value() const { return value_.load(); }

  // The value the device's DMX commands give at position (100 ns): 0 while disabled; kept
  // where no command changes it. store: the active project's command store, or nullptr.
  int32_t EvaluateAt(TCommandListmanager* store, int64_t position);

  // "DMXDevice_" and the number (the base's keeps the number it was made with).
  std::string GetSectionName() const override { return "DMXDevice_" + std::to_string(number_.load()); }

 private:

  std::atomic<int32_t> number_;
  std::atomic<uint8_t> deviceClass_{DMXDefaultDeviceClass};
  std::atomic<uint8_t> valueByteSize_{DMXDefaultValueByteSize};
  std::atomic<bool> valueSigned_{DMXDefaultValueSigned};
  std::atomic<int32_t> value_{0};
};
