#pragma once
// The DMX track: the timeline track of one DMX device. Track address n shows and edits the
// commands that device n evaluates, in one sub-track of set and fade-value commands. Its
// header shows the device's name, enabled state and current value; selecting the track
// selects the device, and devices selected elsewhere select their tracks. In the DMX insert
// mode a click inserts a command on this track, or on every selected DMX device's track at
// once (grouped, one undo step).
//
// User-interface thread only. Painting and the mouse read the store under its shared
// access, inserting writes under its exclusive access; the device's value and flags are
// read without a lock (the DMX thread writes them).
#include <QImage>
#include <cstdint>
#include <string>

#include "devices/DMX_Command.h"
#include "editor/SubTracks_SpurControl.h"

class TDMXDevice;

class QMenu;

class TDMXSpurControl : public TCustomSubTracksSpurControl {
  Q_OBJECT

 public:
  static constexpr const char* kInsertUndoName = "DMX track: Created (Grouped) new fade-value commands";
  static constexpr int32_t kClickRangePixels = 5;
  // FindInsertClass: what a click inserts.
  static constexpr int32_t kInsertNothing = 0;
  static constexpr int32_t kInsertFadeValue = 2;

  class TClass : public TCustomSubTracksSpurControl::TClass {
   public:
    using TCustomSubTracksSpurControl::TClass::TClass;
    int32_t GetMaxTrackAddress() const override { return DMXDeviceCount - 1; }
    const TSubTrackClassList& GetSubTrackTable() const override;
    const TSubTrackClassList& GetSubTrackCommandClasses() const override;
    std::string GetTrackTypeName() const override { return "DMX"; }
  };
  static const TClass& ClassDescriptor();
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TDMXSpurControl(TSpurPanel* row);
  ~TDMXSpurControl() override;

  // ---- The track base's slots ----
  void AlignHeaderControls() override;
  void SetTrackSelected(bool selected) override;
  uint8_t BeginMouseAction() override;
  void UpdateAddressDisplay() override;
  void UpdateHeaderAndCursor() override;
  void SetTrackEnabled(bool enabled) override;
  bool IsTrackEnabled() override;
  void EditTrackName() override;
  void EditModeChanged() override;
  void UpdateHeaderHint() override;

  // A new command of the class at the address and time, its first value by the main
  // window's insert-values mode; selected, and the focused command when it is on this
  // track. nullptr when the store's lock fails.
  TCustomSubTrackFadeValuesCommand* InsertCommand(const TCommandClassDescriptor* commandClass, int32_t address,
                                                  int64_t time);
  // In the DMX insert mode: what the row under the mouse inserts (kInsertFadeValue or
  // kInsertNothing); sets the insert hint.
  int32_t FindInsertClass();
  const std::string& InsertHint() const { return insertHint_; }
  // The device of this track (nullptr without the engine's DMX manager).
  TDMXDevice* Device() const;
  // The "Value: " line the header shows.
  std::string ValueLine() const;

 private:
  void PaintDMXHeader(QPainter& painter);
  // The click of the insert mode on this track and the selected devices' tracks.
  uint8_t InsertClick();

  std::string insertHint_;
};

// "IC_TRACK_DMX": the header icon.
const QImage& DMXTrackIcon();

// Unit start and end ("DMX_SpurControl"): the sub-track table, the track class installed for
// the DMX commands and registered after the Z-LNK track.
void InitUnit_DMX_SpurControl();
void FinalizeUnit_DMX_SpurControl();

// The DMX track's popup (PopupMenu_DMXSpur) and its header's (PopupMenu_HeaderPanel_DMXSpur).
QMenu* DMXSpurPopupMenu();
QMenu* DMXSpurHeaderPopupMenu();
