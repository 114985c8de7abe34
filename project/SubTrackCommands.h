#pragma once
// The command bases of sub-track tracks: a sub-track command lives in one row of a track
// divided into rows (one row per command class), and a fade-values command sets or fades
// a small set of Single values there. The devices compute the values at a show time with
// EvaluateFadeValuesAtTime (FadeEvaluation.h); the row layout and the drawing live with
// the timeline.
//
// Threads: values, times and the curve are written by the user-interface thread and read
// by the render, DMX and user-interface threads inside the store's shared access. Each
// value is one atomic 32-bit slot; the curve pointer changes only under the store's
// exclusive access, so an evaluation never meets a curve that is being released.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/CustomCommand.h"

class TCurve;

// The track class every sub-track command names; the timeline's sub-track track base
// registers its control under this descriptor.
const TTrackClassDescriptor& CustomSubTracksSpurControlClass();

class TCustomSubTrackCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
 public:
  class TClass : public TCustomMoveDauerAndStartZeitWithOthersCommand::TClass {
   public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TClass::TClass;
    // The class's row-number variable; nullptr in the base, every sub-track class
    // overrides it.
    virtual int32_t* GetSubTrackIndexVar() const { return nullptr; }
    // Row 0 for a class without its own variable.
    int32_t GetSubTrackIndex() const override;
    virtual int32_t GetSubTrackGroup(int32_t /*kind*/) const { return -1; }
    const TTrackClassDescriptor* GetSpurControlClass() const override { return &CustomSubTracksSpurControlClass(); }
    int32_t GetMinAddress() const override { return 0; }
    int32_t GetMaxAddress() const override;
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Custom-SubTrackAll-command"; }
    int64_t GetTimeResolution() const override { return 1; }
  };

  using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  bool UpdateDuration() override;

  bool StretchToNext() const { return stretchToNext_.load(std::memory_order_relaxed); }
  // On a change to True the duration is recomputed.
  void SetStretchToNext(bool value);
  // With StretchToNext and a next command, the requested and the effective duration run
  // up to the next command's start.
  void ApplyStretchToNext();

 private:
  std::atomic<bool> stretchToNext_{false};
};

class TCustomSubTrackFadeValuesCommand : public TCustomSubTrackCommand {
 public:
  class TClass : public TCustomSubTrackCommand::TClass {
   public:
    using TCustomSubTrackCommand::TClass::TClass;
    const TCommandClassDescriptor* GetMoveGroupClass() const override;
    std::string GetCommandName() const override { return "Set-value"; }
    int32_t GetLastDrawPass() const override { return 0; }
    const TCommandClassDescriptor* GetMultiEditClass() const override { return GetListClass(); }
  };

  // The values are sized and defaulted by InitValues, which every concrete class calls
  // in its constructor (its value count is not known to the base's constructor).
  explicit TCustomSubTrackFadeValuesCommand(TCommandListmanager* store);
  ~TCustomSubTrackFadeValuesCommand() override;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  bool AddUsedFiles(std::vector<std::string>& fileNames) override;

  // ---- The value interface; concrete classes override it ----
  // Clamped to GetMinValue .. GetMaxValue of the index; an index out of range does nothing.
  virtual void SetValue(int32_t index, float value);
  // 0.0 out of range.
  virtual float GetValue(int32_t index) const;
  // The 32 bits of the slot (integer-type values), clamped to the same limits.
  virtual void SetValueRaw(int32_t index, uint32_t value);
  virtual uint32_t GetValueRaw(int32_t index) const;
  virtual float GetValueStep(float /*value*/, int64_t /*steps*/) const { return 0.01f; }
  virtual int32_t GetValueType(int32_t /*index*/) const { return 0; }  // 0 float, 1 integer
  virtual std::string GetValueKey(int32_t index) const { return "Value_" + std::to_string(index); }
  virtual float GetDefaultValue(int32_t /*index*/) const { return 0.0f; }
  virtual float GetMinValue(int32_t /*index*/) const { return 0.0f; }
  virtual float GetMaxValue(int32_t /*index*/) const { return 1.0f; }
  virtual float GetDisplayMaxValue(int32_t /*index*/) const { return 1.0f; }
  virtual bool ShowsValueLevels() const { return false; }
  virtual uint32_t GetValueColor() const { return 0xFFFFFF; }
  // A cyclic range in hundredths (rotations 36000); 0 for plain values.
  virtual int32_t GetValueWrap() const { return 0; }
  virtual int32_t GetValueCount() const { return 0; }
  virtual bool CanEditValuesByMouse() const { return false; }
  virtual int32_t GetPickerValueCount() const { return GetValueCount(); }
  virtual std::string GetValueDisplayName(int32_t index) const { return GetValueKey(index); }
  virtual bool HasDefaultValues() const;
  // A value moved by steps of the mouse (the timeline's rule unless the class has its own).
  virtual void ChangeValueByMouse(float& value, int64_t steps, int32_t index);

  // ---- Drawing, hit tests, mouse and hints ----
  // They live with the timeline's sub-track unit, above this layer; it installs them here
  // once, so every concrete class gets them without naming that unit.
  struct TEditorHooks {
    void (*Draw)(TCustomSubTrackFadeValuesCommand&, TBaseCustomSpurControl&, int32_t pass, TTrackCanvas&) = nullptr;
    bool (*HitTest)(TCustomSubTrackFadeValuesCommand&, TBaseCustomSpurControl&, const TPoint&, TRect&) = nullptr;
    bool (*HitTestY)(TCustomSubTrackFadeValuesCommand&, TBaseCustomSpurControl&, int32_t top, int32_t bottom) = nullptr;
    int32_t (*HandleMouseDown)(TCustomSubTrackFadeValuesCommand&, TBaseCustomSpurControl&, int32_t phase) = nullptr;
    int32_t (*HandleMouseDrag)(TCustomSubTrackFadeValuesCommand&, TBaseCustomSpurControl&) = nullptr;
    std::string (*GetHintText)(TCustomSubTrackFadeValuesCommand&, int32_t kind, int32_t parts) = nullptr;
    float (*ChangeValueByMouse)(TCustomSubTrackFadeValuesCommand&, float value, int64_t steps, int32_t index) = nullptr;
    bool (*YFineModeActive)() = nullptr;  // the main window's Y-fine mode item
  };
  // nullptr: none (the command base's behaviour; nothing is drawn).
  static void SetEditorHooks(const TEditorHooks* hooks);
  static const TEditorHooks* EditorHooks();
  void Draw(TBaseCustomSpurControl& control, int32_t pass, TTrackCanvas& canvas) override;
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override;
  bool HitTestY(TBaseCustomSpurControl& control, int32_t top, int32_t bottom) override;
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  int32_t HandleMouseDrag(TBaseCustomSpurControl& control) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;

  // Opens the curve through the curve manager and joins its users; an empty name or a
  // file that cannot be opened leaves the command without a curve (linear timing).
  void SetCurveFile(const std::string& fileName);
  const std::string& CurveFileName() const { return curveFileName_; }
  TCurve* Curve() const { return curve_.load(std::memory_order_acquire); }
  int32_t Interpolation() const { return interpolation_.load(std::memory_order_relaxed); }
  void SetInterpolation(int32_t value) { interpolation_.store(value, std::memory_order_relaxed); }
  // The slots the command holds (GetValueCount once InitValues ran).
  int32_t ValueSlotCount() const { return slotCount_; }

 protected:
  void InitValues();

 private:
  uint32_t ClampRaw(int32_t index, uint32_t bits) const;
  // Makes the slots match GetValueCount; only outside any evaluation (construction, or
  // the store's exclusive access while a record is read).
  void EnsureValueSlots();

  // Up to kInlineValues values live in the command itself, so that an evaluation reads
  // them from the memory it touches anyway; larger classes use heap_. What an evaluation
  // reads lies together, ahead of the rest.
  static constexpr int32_t kInlineValues = 4;
  std::atomic<uint32_t> inline_[kInlineValues] = {};
  std::atomic<uint32_t>* values_ = inline_;
  int32_t slotCount_ = 0;
  std::atomic<int32_t> interpolation_{0};
  std::atomic<TCurve*> curve_{nullptr};
  std::unique_ptr<std::atomic<uint32_t>[]> heap_;
  std::string curveFileName_;
};

// Points a command's curve at the one of fileName (opened through the curve manager, the
// command joining its users); curveName follows the opened file. The same for every fade
// command that keeps a curve: sub-track fades and the bus lamp fade.
void SetCommandCurveFile(TCustomCommand* user, std::atomic<TCurve*>& curve, std::string& curveName,
                         const std::string& fileName);

// Numbers the rows of a sub-track track type: every non-nil entry of the table gets its
// position as its class's row number and is appended to classList.
void RegisterSubTrackClasses(const std::vector<const TCustomSubTrackCommand::TClass*>& subTrackTable,
                             std::vector<const TCustomSubTrackCommand::TClass*>& classList);

// The curve name a network client looks up again after reading a binary record; empty
// keeps the name as read. Set by the network client and the search paths when they exist.
using TCurveFileLookup = std::string (*)(const std::string& fileName);
void SetNetworkClientCurveLookup(TCurveFileLookup lookup);
TCurveFileLookup NetworkClientCurveLookup();
