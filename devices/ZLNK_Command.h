#pragma once
// The commands of the Z-LNK track. Their address is a device index (0..63), not a bus
// address; the device of that index asks its commands what to output. The fade command
// moves a lamp or an adapter's output from the level the previous fade left to its own
// target, optionally along a curve file.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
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

// What the commands' mouse handling asks of the Z-LNK track beyond the editing interface
// (the track implements it beside IEditingSpurControl); on any other track the commands
// take no handles.
class IZLNKEditingTrack {
 public:
  virtual ~IZLNKEditingTrack() = default;
  virtual int32_t GetZLNKEditMode() = 0;
  virtual int32_t GetClientWidth() = 0;
  virtual uint32_t GetPrevKeyFlags() = 0;
  // Action_Modes_SwapYFineMode: one percent per pixel.
  virtual bool IsYFineModeActive() = 0;
  // The mouse record (and, with moveCursor, the pointer) goes to the point.
  virtual void MoveMouseTo(bool moveCursor, int32_t x, int32_t y) = 0;
  // The row a drag keeps: the grab offset of a level, the start row of a slide drag.
  virtual int32_t GetStoredMouseRow() = 0;
  virtual void SetStoredMouseRow(int32_t row) = 0;
  virtual void SetViewFollowsMouse(bool follow) = 0;
  virtual void SaveUndoStep(const std::string& description, bool prepare, bool markModified, bool selectionOnly) = 0;
  // The mouse-up makes no undo step of the current action.
  virtual void ClearMouseEditChanged() = 0;
  virtual void RepaintTrack() = 0;
};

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
  // The track's window unit shows the command popups.
  using TPopupHook = void (*)(TZLNKCommand& command);
  static void SetPopupHook(TPopupHook hook);
  void PopupAtCursor() override;
};

class TZLNKLampCommand : public TZLNKCommand {
 public:
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    TClass(std::string name, const TCommandClassDescriptor* base, TFactory factory);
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
  // The area right of the fade where its level holds counts as the fade, and an unselected
  // fade is hit on or below its curve only.
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override;
  // The end-point (17) and level (18) handles; a move from the held area takes the whole
  // block that keeps the lamp on.
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  int32_t HandleMouseDrag(TBaseCustomSpurControl& control) override;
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

// The flash's snapshot for the command scaler: its inner times before scaling.
class TZLNKFlashCommandScalerData : public TCommandScalerData {
 public:
  int64_t FadeInEnd = 0;
  int64_t FadeOutStart = 0;
  int64_t Period = 0;
};

// A lamp swinging between the level it starts from and its target, the swing growing over
// the fade-in and dying away over the fade-out. It shares the fade list of its device.
class TZLNKFlashCommand : public TZLNKLampCommand {
 public:
  class TClass : public TZLNKLampCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 6; }
    const TCommandClassDescriptor* GetListClass() const override { return &TZLNKLampCommand::ClassDescriptor(); }
    std::string GetCommandName() const override { return "Flash"; }
    std::unique_ptr<TCommandScalerData> CreateScalerData() const override;
  };
  explicit TZLNKFlashCommand(TCommandListmanager* store);
  ~TZLNKFlashCommand() override;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  int64_t Period() const { return period_; }
  int64_t EffectivePeriod() const { return effectivePeriod_; }
  int64_t FadeIn() const { return fadeIn_; }
  int64_t EffectiveFadeIn() const { return effectiveFadeIn_; }
  int64_t FadeOut() const { return fadeOut_; }
  int64_t EffectiveFadeOut() const { return effectiveFadeOut_; }
  void SetPeriod(int64_t value);
  void SetFadeIn(int64_t value);
  void SetFadeOut(int64_t value);
  const std::string& UpCurve() const { return upCurveName_; }
  const std::string& DownCurve() const { return downCurveName_; }
  void SetUpCurveFile(const std::string& fileName);
  void SetDownCurveFile(const std::string& fileName);
  bool UpdateEffectiveTimes();

  float BrightnessAt(int32_t startValue, int64_t time) override;
  float BrightnessAtFromPrevious(int64_t time) override;
  bool UpdateDuration() override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  bool AddUsedFiles(std::vector<std::string>& fileNames) override;
  void StoreScalerData() override;
  void ApplyScaler() override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // The period (20), fade-in (21) and fade-out (22) handles, else the fade's.
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  int32_t HandleMouseDrag(TBaseCustomSpurControl& control) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;

 private:
  int64_t period_ = 500000;
  int64_t effectivePeriod_ = 500000;
  int64_t fadeIn_ = 0;
  int64_t effectiveFadeIn_ = 0;
  int64_t fadeOut_ = 0;
  int64_t effectiveFadeOut_ = 0;
  std::string upCurveName_;
  std::string downCurveName_;
  std::atomic<TCurve*> upCurve_{nullptr};
  std::atomic<TCurve*> downCurve_{nullptr};
};

// Moves a projector's tray: to a slide, by steps from where the previous transport left
// it, or to a new tray (255: position 0 without a move). The device computes its duration.
class TZLNKTransportCommand : public TZLNKCommand {
 public:
  static constexpr int32_t NewTray = 255;
  static constexpr int32_t MaxSlideNr = 250;
  static constexpr int32_t MaxSlideSteps = 100;
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 7; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Slide-transport"; }
  };
  explicit TZLNKTransportCommand(TCommandListmanager* store);
  ~TZLNKTransportCommand() override;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  int32_t SlideNr() const { return slideNr_; }
  int32_t SlideSteps() const { return slideSteps_; }
  bool IsRelative() const { return isRelative_; }
  void SetSlideNr(int32_t value);
  void SetSlideSteps(int32_t value);
  void SetIsRelative(bool value) { isRelative_ = value; }
  // The device's recomputation writes both numbers as the chain gives them.
  void SetChainValues(int32_t slideNr, int32_t slideSteps) {
    slideNr_ = slideNr;
    slideSteps_ = slideSteps;
  }

  void SetDuration(int64_t duration) override;
  bool UpdateDuration() override;
  // The projector's time is what it is: the next command does not cut it.
  int64_t GetDurationLimit() override { return MaxShowTime; }
  void SetStartTime(int64_t time) override;
  void SetAddress(int32_t address) override;
  void InvalidateArea() override;
  void MoveStartKeepEnd(int64_t delta) override;
  std::string GetCaption(bool shortForm) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // Only the top 14 rows hit; the left edge drags the slide number (19), the end edge moves.
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override;
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  int32_t HandleMouseDrag(TBaseCustomSpurControl& control) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;

 private:
  void FlagDevice(int32_t address);
  int32_t slideNr_ = 0;
  int32_t slideSteps_ = 0;
  bool isRelative_ = false;
};

// A projector's shutter is closed while the command lasts.
class TZLNKShutterCommand : public TZLNKCommand {
 public:
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 8; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Close-shutter"; }
  };
  using TZLNKCommand::TZLNKCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  // An unselected bar is hit on its frame only, so the fades under it stay reachable.
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override;
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
};

// A projector is held in standby while the command lasts.
class TZLNKStandbyCommand : public TZLNKCommand {
 public:
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 36; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Standby-mode"; }
  };
  using TZLNKCommand::TZLNKCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override;
};

// A point in time at which each relay of a relay adapter opens, closes or stays; the
// states it leaves hold until the next relay command.
class TZLNKRelaisCommand : public TZLNKCommand {
 public:
  static constexpr uint8_t Unchange = 0, Open = 1, Close = 2;
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 10; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Switch Relays"; }
    bool HasNoDuration() const override { return true; }
  };
  explicit TZLNKRelaisCommand(TCommandListmanager* store) : TZLNKCommand(store) {}
  ~TZLNKRelaisCommand() override;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  uint8_t GetRelayAction(int32_t index) const { return index >= 0 && index < 4 ? actions_[size_t(index)] : 1; }
  void SetRelayAction(int32_t index, uint8_t action) {
    if (index >= 0 && index < 4) actions_[size_t(index)] = action;
  }
  // The states after this command (0 open, 1 closed), computed by the device.
  std::array<uint8_t, 4> RelayStates{};

  void SetDuration(int64_t duration) override;
  void SetStartTime(int64_t time) override;
  void SetAddress(int32_t address) override;
  void InvalidateArea() override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // A selected relay command is hit over the width of its state marks; a click in the top
  // rows of a relay's quarter changes that relay at once (action 1, one undo step).
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override;
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;

 private:
  void FlagDevice(int32_t address);
  std::array<uint8_t, 4> actions_{};
};

// A short byte string an RS-232 or MIDI adapter sends, with a delay between the bytes.
class TZLNKRS232Command : public TZLNKCommand {
 public:
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 51; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "RS232/MIDI command"; }
    bool HasNoDuration() const override { return true; }
  };
  explicit TZLNKRS232Command(TCommandListmanager* store);
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  std::vector<uint8_t> RS232Data{0};
  uint8_t RS232Delay = 0;
  // The bus's part of the transfer (a start mark, the bytes, the delay and an end mark, one
  // per tick) and, as the result, that plus the adapter's own output time.
  int64_t GetTransferDuration(int64_t& bytesPart) const;
  void SetData(const std::vector<uint8_t>& data, uint8_t delay);

  void SetDuration(int64_t duration) override;
  void InvalidateArea() override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // The base's press; an edge only moves the command.
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
};

// One of the infrared codes an infrared adapter has learned, sent once.
class TZLNKIRCommand : public TZLNKCommand {
 public:
  class TClass : public TZLNKCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 83; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "IR command"; }
    bool HasNoDuration() const override { return true; }
  };
  using TZLNKCommand::TZLNKCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  uint8_t IR_Command_ID = 0;
  uint8_t ID_Command_nRepeat = 0;  // kept and written back; the output does not use it

  void SetDuration(int64_t duration) override;
  void InvalidateArea() override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // The base's press; an edge only moves the command.
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
};

// The Z-LNK command classes, in the order of the program's class table.
std::vector<const TCommandClassDescriptor*> ZLNKCommandClasses();
