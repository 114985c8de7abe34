#pragma once
// The commands of the Z-LNK track. Their address is a device index (0..63), not a bus
// address; the device of that index asks its commands what to output. The fade command
// moves a lamp or an adapter's output from the level the previous fade left to its own
// target, optionally along a curve file.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/ZLNK_Definitions.h"
#include "project/CustomCommand.h"

class TCurve;
class TZLNKDevice;

// The track class of the Z-LNK commands. The Z-LNK track's window unit installs its own
// descriptor of that name; until then a plain descriptor that makes no tracks stands in.
class TZLNKSpurControlClass : public TTrackClassDescriptor {
 public:
  TZLNKSpurControlClass();
  int32_t GetMinTrackAddress() const override { return 0; }
  int32_t GetMaxTrackAddress() const override { return ZLNKDeviceCount - 1; }
};
const TTrackClassDescriptor& ZLNKSpurControlClass();
void SetZLNKSpurControlClass(const TTrackClassDescriptor* trackClass);  // nullptr: the plain one

// The device at a command address, from the engine's bus manager; nullptr without one.
TZLNKDevice* ZLNKDeviceOfAddress(int32_t address);

class TZLNKCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
 public:
  class TClass : public TCustomMoveDauerAndStartZeitWithOthersCommand::TClass {
   public:
    TClass(std::string name, const TCommandClassDescriptor* base, TFactory factory);
    int32_t GetCommandTypeID() const override { return 4; }
    const TTrackClassDescriptor* GetSpurControlClass() const override { return &ZLNKSpurControlClass(); }
    int32_t GetMinAddress() const override { return 0; }
    int32_t GetMaxAddress() const override { return ZLNKDeviceCount - 1; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "ZLNK-command"; }
    std::string GetTrackTypeName() const override { return "ZLNK-track"; }
    int64_t GetTimeResolution() const override { return 500000; }
    int32_t GetLastDrawPass() const override { return 0; }
  };
  using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  TCustom_Device* GetDevice() override;
  int64_t GetDurationLimit() override;
  bool IsAddressAllowed(int32_t address) override;
};

class TZLNKLampCommand : public TZLNKCommand {
 public:
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 5; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Fade"; }
  };
  explicit TZLNKLampCommand(TCommandListmanager* store);
  ~TZLNKLampCommand() override;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  int32_t DestBrightness() const { return destBrightness_; }
  void SetDestBrightness(int32_t value);  // 0..100; callers repaint
  const std::string& Curve() const { return curveName_; }
  TCurve* CurveFile() const { return curve_.load(std::memory_order_acquire); }
  void SetCurveFile(const std::string& fileName);

  // The level in percent at a show time, fading from startValue.
  virtual float BrightnessAt(int32_t startValue, int64_t time);
  // ... fading from the level the previous fade of the list left (0 for the first).
  virtual float BrightnessAtFromPrevious(int64_t time);
  static int32_t BrightnessToY(int32_t level, int32_t height) { return height - level * height / 100; }
  static int32_t YToBrightness(int32_t y, int32_t height) { return height > 0 ? (height - y) * 100 / height : 0; }

  int32_t CompareSameTime(const TCustomCommand& other) const override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  void InvalidateArea() override;
  bool AddUsedFiles(std::vector<std::string>& fileNames) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;

  // Pixel columns kept by the painting for the hit tests.
  int32_t PixelStart = 0, PixelEnd = 0, PixelStartClipped = 0, PixelEndClipped = 0;

 private:
  int32_t destBrightness_ = 0;
  std::string curveName_;
  std::atomic<TCurve*> curve_{nullptr};
};
