#pragma once
// Tracks divided into horizontal rows, one per command class (the sub-tracks): the row
// layout of one such track (TSubTrackSettings), the track base TCustomSubTracksSpurControl
// with its row labels, hints, visibility and groups, and the drawing of the fade-values
// commands that live in the rows (with a preview of their fade levels). The DMX and 3D
// output track types derive from the track base; their value command classes call
// DrawSubTrackFadeValuesCommand from their Draw.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "project/SubTrackCommands.h"

class TCustom_Device;
class TCustomSubTracksSpurControl;
class TKELSpeedButton;

using TSubTrackClassList = std::vector<const TCustomSubTrackCommand::TClass*>;

struct TSubTrackData {
  int32_t Index = 0;
  bool AlwaysVisible = false;
  const TCustomSubTrackCommand::TClass* CommandClass = nullptr;
  std::string Name;
  int32_t GroupNumber = -1;  // 1-based; -1: in no group
  std::string GroupName;
  bool FirstOfGroup = false;
  bool LastOfGroup = false;
  int32_t Top = 0;
  bool FixedHeight = false;
  bool Visible = true;
  int32_t FixedPixels = 0;  // the height of a fixed row
  float Weight = 1.0f;      // the share of a weighted row
};

struct TSubtrackGroupData {
  std::string Name;
  int32_t FirstRow = 0;
};

class TSubTrackSettings {
 public:
  static constexpr int32_t kMinRowHeight = 10;
  static constexpr int32_t kMaxRowHeight = 100;

  // One row per entry of the track class's sub-track table.
  TSubTrackSettings(TCustomSubTracksSpurControl* track, const TSubTrackClassList& table);

  // ---- Queries (neutral answers for an index out of range) ----
  int32_t GetSubTrackCount() const { return int32_t(rows_.size()); }
  int32_t GetVisibleCount() const;
  const TCustomSubTrackCommand::TClass* GetSubTrackCommandClass(int32_t i) const;
  bool IsSubTrackVisible(int32_t i) const;
  bool IsAlwaysVisible(int32_t i) const;
  bool IsFixedHeight(int32_t i) const;
  int32_t GetSubTrackTop(int32_t i) const;
  int32_t GetSubTrackHeight(int32_t i) const;
  int32_t GetSubTrackBottom(int32_t i) const;
  const TSubTrackData* GetRow(int32_t i) const;
  int32_t GetGroupCount() const { return int32_t(groups_.size()); }
  bool GetGroup(int32_t g, TSubtrackGroupData& data) const;
  bool IsGroupVisible(int32_t g) const;
  int32_t GetLayoutHeight() const { return TrackHeight; }
  float GetRowHeight() const { return RowHeight; }
  int32_t GetFixedTotal() const { return FixedTotal; }
  // Over the visible rows: the fixed height or rowHeight.
  double SumOfRowHeights(double rowHeight) const;

  // ---- Changes ----
  void SetSubTrackVisible(int32_t i, bool visible);
  void SetAlwaysVisible(int32_t i, bool value);
  void SetSubTrackName(int32_t i, const std::string& name);
  void SetFixedHeight(int32_t i, bool fixed);
  void SetFixedPixels(int32_t i, int32_t pixels);
  void SetSubTrackWeight(int32_t i, float weight);
  void SetSubTrackHeight(int32_t i, int32_t pixels);
  void SetLayoutHeight(int32_t pixels);
  void ShowAllSubTracks(bool relayout);
  void HideAllSubTracks(bool relayout);
  void SetGroupVisible(int32_t g, bool visible);
  void ShowSubTracksByGroupName(const std::string& namePart, bool visible);
  void BeginUpdate() { ++UpdateCount; }
  void EndUpdate(bool resizeTrack);
  int32_t GetUpdateCount() const { return UpdateCount; }

  void BuildGroups();
  void FitRowsToTrack();
  void ResizeTrackToRows();

 private:
  TSubTrackData* Row(int32_t i);

  std::vector<TSubTrackData> rows_;
  std::vector<TSubtrackGroupData> groups_;
  int32_t TrackHeight = 0;
  float RowHeight = 0.0f;
  TCustomSubTracksSpurControl* Track;
  int32_t FixedTotal = 0;
  int32_t UpdateCount = 0;
};

class TCustomSubTracksSpurControl : public TCustomSpurControl {
  Q_OBJECT

 public:
  // The class of a sub-track track type: its rows' classes in row order (nil entries make
  // empty rows) and the non-nil ones.
  class TClass : public TSpurControlClass {
   public:
    using TSpurControlClass::TSpurControlClass;
    virtual const TSubTrackClassList& GetSubTrackTable() const = 0;
    virtual const TSubTrackClassList& GetSubTrackCommandClasses() const = 0;
    int32_t GetCommandClassCount() const override { return int32_t(GetSubTrackCommandClasses().size()); }
    TCommandList* GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                        int32_t address) const override;
  };

  using TRowHintEvent = std::function<void(std::string& text, const TCustomSubTrackCommand::TClass* rowClass)>;
  using THeaderHintEvent = std::function<void(std::string& text, int32_t address, const QPoint& mouse)>;

  // trackClass: the concrete class (its table builds the rows).
  TCustomSubTracksSpurControl(TSpurPanel* row, const TClass& trackClass);
  ~TCustomSubTracksSpurControl() override;

  const TClass& SubTrackClass() const { return subTrackClass_; }
  TSubTrackSettings* Settings() const { return settings_.get(); }

  // ---- Overrides of the track base ----
  void AlignHeaderControls() override;
  void TrackHeightChanged() override;
  void DrawCommandBox(QPainter& painter, int32_t left, int32_t right, uint8_t variant, uint8_t look) override;
  void PaintCommands(TTrackCanvas& canvas) override;
  void LoadTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) override;
  void SaveTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) override;
  void InvalidateCommandArea(const TCommandClassDescriptor* commandClass, int64_t fromTime, int64_t toTime) override;
  int32_t GetTrackHeightForSize(uint8_t sizeKind) override;
  void UpdateSubTrackLayout(bool force, bool resizeTrack) override;

  // ---- Rows ----
  bool IsRowVisible(int32_t i) const { return settings_ && settings_->IsSubTrackVisible(i); }
  // The row of a sub-track command class on this track (its sub-track index); -1 when the
  // class has no row here.
  int32_t RowOfClass(const TCommandClassDescriptor* commandClass) const;
  bool IsSubTrackVisibleOn(const TCommandClassDescriptor* commandClass) const;
  int32_t GetSubTrackTopOn(const TCommandClassDescriptor* commandClass) const;
  int32_t GetSubTrackHeightOn(const TCommandClassDescriptor* commandClass) const;
  int32_t GetSubTrackBottomOn(const TCommandClassDescriptor* commandClass) const;
  // How far down the class's commands are drawn (track types with commands spanning rows
  // widen it).
  virtual int32_t GetDrawBottomOn(const TCommandClassDescriptor* commandClass) const;
  void ShowAllSubTracks(bool relayout);
  void ShowOnlyGroup(int32_t g);
  virtual void ResetSubTrackVisibility(bool relayout) { ShowAllSubTracks(relayout); }
  // The visible row with a class under y; -1 when none.
  int32_t RowAtY(int32_t y) const;

  // ---- Mouse ----
  // For the track types' BeginMouseAction: OfferPressToCommands, the rows' commands taking
  // no press while a file drag keeps the edited command.
  uint8_t OfferPressToRowCommands() { return OfferPressToCommands(true); }
  // "Insert " and the command name of the row under the mouse, and the time there.
  std::string GetInsertHint();
  // Where a value drag started (the mouse goes back there after every step).
  int32_t ValueDragStartY = 0;
  // The right button at the last value-drag step (a new press cycles the picker once).
  bool ValueDragRightDown = false;

  // ---- Header ----
  void PaintSubTrackHeaders(QPainter& painter);
  void PaintRowSeparators(QPainter& painter);
  void ShowSubTrackHint(int32_t x, int32_t y);
  virtual void UpdateHeaderHint() {}
  virtual void HeaderMouseUp() {}
  void AddHeaderHintLine(QPainter& painter, const std::string& line, bool down, bool addToHint);
  int32_t GetLabelX() const { return labelX_; }
  TKELSpeedButtonNoSubClassing* GetEnableButton() const { return enableButton_; }
  // A subclass's group buttons (tag = group number from 0).
  void GroupButtonClick(TKELSpeedButton* button);
  void GroupButtonRightClick(TKELSpeedButton* button);
  std::string HeaderHint;
  TRowHintEvent OnRowHint;
  THeaderHintEvent OnHeaderHint;

 protected:
  // For the track types of one device each (nullptr while there is none): the header takes
  // over the device's change, selection and settings flags; enabling reaches the device, or
  // the track's own state without it.
  void MirrorDeviceState(TCustom_Device* device);
  void SetDeviceEnabled(TCustom_Device* device, bool enabled);
  bool IsDeviceEnabled(const TCustom_Device* device) const;
  // The enable button's glyph: a green or a grey light.
  void ShowEnabledGlyph(bool enabled);

 private:
  // Whether the mouse is over the button (its click or right-click applies).
  bool MouseOverButton(TKELSpeedButton* button) const;
  // The lines between a weighted row and the visible row below it, from left to right.
  void DrawRowSeparators(QPainter& painter, int32_t left, int32_t right);

  const TClass& subTrackClass_;
  std::unique_ptr<TSubTrackSettings> settings_;
  TKELSpeedButtonNoSubClassing* enableButton_ = nullptr;
  int32_t labelX_ = 0;
  int32_t lastHeight_ = -1;
  bool ownEnabled_ = true;  // without a device
  int32_t enableGlyph_ = -1;
};

// ---- Drawing of fade-values commands ----

// X1 the pixel of the start, X2 that of the end (at least X1 + 1); StretchToNext applied.
void GetFadeValuesDrawRange(TCustomSubTrackFadeValuesCommand& command, TCustomSpurControl& track, int32_t& x1,
                            int32_t& width, int32_t& x2);
// The command's look in its row: its box, the hold tile while its values differ from the
// defaults, the preview of its fade levels, the value picker of the focused command, and
// the mark on row 0 while its own row is hidden. Pass 0 only; nothing on other tracks.
void DrawSubTrackFadeValuesCommand(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control,
                                   int32_t pass, TTrackCanvas& canvas);
// The value picker's rectangle of a command on the track.
QRect FadeValuesPickerRect(TCustomSubTrackFadeValuesCommand& command, TCustomSubTracksSpurControl& track);

// ---- The mouse of sub-track commands ----
// The command classes call these from their HitTest, HitTestY, HandleMouseDown,
// HandleMouseDrag and GetHintText (as they call DrawSubTrackFadeValuesCommand from Draw).

// A sub-track command's drag on a sub-track track once the mouse moved: a resize of the end
// of a command that stretches to its next one is swallowed; the rest is the base's. 0 on
// other controls and before the mouse moved.
int32_t SubTrackCommandHandleMouseDrag(TCustomSubTrackCommand& command, TBaseCustomSpurControl& control);

// Hits only on the command's own row (or, with that row hidden, its mark on row 0).
bool FadeValuesHitTest(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control,
                       const TPoint& point, TRect& rect);
// The band top .. bottom spans the command's row (row 0 for a hidden row).
bool FadeValuesHitTestY(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control, int32_t top,
                        int32_t bottom);
// A press: on the fixed row 0 it opens the rows of the stacked commands (action 24); on
// the value picker of a selected command it starts the value change (action 23); else
// the base's press.
int32_t FadeValuesHandleMouseDown(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control,
                                  int32_t phase);
// The value change (action 23): one step per 10 pixels upward, for this command and the
// other selected ones of its class; any other action is the sub-track command's drag.
int32_t FadeValuesHandleMouseDrag(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control);
std::string FadeValuesGetHintText(TCustomSubTrackFadeValuesCommand& command, int32_t kind, int32_t parts);

// A value moved by steps of the class's step (times the Y-fine factor in the Y-fine mode),
// held at the default when it crosses it, within the value's limits.
float ChangeValueByMouse(TCustomSubTrackFadeValuesCommand& command, float value, int64_t steps, int32_t index);
// A class with its own steps implements this beside the command.
class IFadeValuesMouseSteps {
 public:
  virtual ~IFadeValuesMouseSteps() = default;
  virtual void ChangeValueByMouse(float& value, int64_t steps, int32_t index) = 0;
};

// The value picker's mode: 0 every value, 1 .. 4 value 0 .. 3 (the track cursor index).
int32_t GetFadeValuesPickerMode();
void SetFadeValuesPickerMode(int32_t mode);
// The next mode of count values (0, 1, .., count, 0, ...).
void CycleFadeValuesPickerMode(int32_t count);
// The screen cursor of a picker mode.
int32_t FadeValuesPickerCursor(int32_t mode);

// Installs the drawing, hit tests, mouse and hints above as the fade-values command base's
// (and removes them).
void InitUnit_SubTracks_SpurControl();
void FinalizeUnit_SubTracks_SpurControl();
