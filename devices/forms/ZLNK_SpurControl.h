#pragma once
// The Z-LNK track: the commands of one bus device (its address is the device index) on the
// timeline. It paints each kind as the operator reads it: the fade curve and the level held
// after it, the flash's handles, the afterglow part of a slide transport with its slide
// number, shutter and standby bars, the relay states each relay command leaves, and the
// transfer time of an RS-232 string. The header shows the device's bus address, enabled
// state and the controls of its class, which drive the grouped devices at once while the
// show does not play.
//
// User-interface thread only; painting reads the command store under its shared access.
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/ZLNK_Command.h"
#include "editor/MehrSpur_Component.h"

class QLabel;
class QMenu;
class QListWidget;
class QTimer;
class TBrightnessRegler;
class TMouseUpDownEdit;
class TZLNKDevice;
class TZLnkManager;

// "Select Z-LNK address": the 64 usable bus addresses A0..D15, the current one selected; a
// click on an entry closes it with OK.
class TForm_SelectZLNKAddressDLG : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_SelectZLNKAddressDLG(QWidget* parent = nullptr);
  // Lists the addresses and selects the one of the text; false when it does not parse.
  bool Populate(const std::string& currentText);
  std::string ChosenText() const;
  QListWidget* ListBox_AvailableAddresses = nullptr;
};

// Our own pictures under the names the track uses.
const QImage& ZLNKRelayActionImage(uint8_t action);  // "BM_RELAISCOMMAND_OPEN" / "_CLOSE"; null for 0
const QImage& ZLNKRS232CommandImage();               // "BITMAP_ZLNK_RS232COMMAND"
const QImage& ZLNKIRCommandImage();                  // "BITMAP_ZLNK_IRCOMMAND"
// The header's track icons ("IC_TRACK_ZLNKDEVICE_...") and the enabled button's glyphs
// ("BM_BUTTON_..."); an unknown name gives a null image.
const QImage& ZLNKHeaderPicture(const std::string& name);
// The icon a device's header shows: by class, for a projector by its reported state.
std::string ZLNKTrackIconName(const TZLNKDevice& device);
void ReleaseZLNKHeaderPictures();  // unit end

class TZLNKSpurControl : public TCustomSpurControl, public IZLNKEditingTrack {
  Q_OBJECT

 public:
  // The undo texts of the insert modes 9 .. 17.
  static const char* InsertUndoName(int32_t editMode);
  // The command lists of a track, in this order.
  enum : int32_t { ListFade, ListTransport, ListShutter, ListStandby, ListRelay, ListRS232, ListIR, ListCount };
  class TClass : public TSpurControlClass {
   public:
    using TSpurControlClass::TSpurControlClass;
    int32_t GetCommandClassCount() const override { return ListCount; }
    TCommandList* GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                        int32_t address) const override;
    std::string GetTrackTypeName() const override { return "Z-LNK"; }
    int32_t GetMinTrackAddress() const override { return 0; }
    int32_t GetMaxTrackAddress() const override { return ZLNKDeviceCount - 1; }
  };
  static const TClass& ClassDescriptor();
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TZLNKSpurControl(TSpurPanel* row);
  ~TZLNKSpurControl() override;

  void AlignHeaderControls() override;
  void UpdateAddressDisplay() override;
  void UpdateHeaderAndCursor() override;
  void SetAddress(int32_t address) override;
  void SetTrackEnabled(bool enabled) override;
  bool IsTrackEnabled() override;
  void PaintCommands(TTrackCanvas& canvas) override;

  // ---- The mouse ----
  // The focused command, then the lists (transport, shutter, standby, relay, RS-232, IR,
  // fade) over the visible range; else, in the insert modes, new commands for every
  // grouped device (one undo step) whose end point or position the drag takes on.
  uint8_t BeginMouseAction() override;
  // A moved Z-LNK command shows on the devices at once while the show stands.
  bool DragActualCommand() override;
  void EditModeChanged() override;
  // The new commands of an insert mode at the mouse; returns the drag started.
  uint8_t InsertCommands(int32_t editMode);

  // ---- Curve drops ----
  // A ".CRV" file (from the explorer or the curve editor's panel, both as a file list) over
  // a fade or flash command; nothing while the timeline is locked.
  void DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y, uint8_t state,
                        bool& accept) override;
  // The command dropped on takes the curve (a flash asks which of its curves); when it is
  // selected, every selected fade and flash command takes it too.
  void DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y) override;

  // ---- IZLNKEditingTrack ----
  int32_t GetZLNKEditMode() override;
  int32_t GetClientWidth() override { return width(); }
  uint32_t GetPrevKeyFlags() override { return PrevKeyFlags; }
  bool IsYFineModeActive() override;
  void MoveMouseTo(bool moveCursor, int32_t x, int32_t y) override { SetMousePoint(QPoint(x, y), moveCursor); }
  int32_t GetStoredMouseRow() override { return storedMouseRow_; }
  void SetStoredMouseRow(int32_t row) override { storedMouseRow_ = row; }
  void SetViewFollowsMouse(bool follow) override { FollowMouse = follow; }
  void SaveUndoStep(const std::string& description, bool prepare, bool markModified, bool selectionOnly) override;
  void ClearMouseEditChanged() override;
  void RepaintTrack() override { update(); }

  // ---- Header ----
  // The track's device and, when it is selected, every other selected device.
  std::vector<int32_t> GroupedDevices() const;
  // The live controls' actions (nothing while the show plays).
  void BrightnessMovedByUser(int32_t percent);
  void OutputStepped(bool up);
  void OutputEntered(const QString& text);
  void TrayStepped(bool up);
  void TrayEntered(const QString& text);
  void RelayButtonClicked();
  // Runs the address chooser from the bus-address button and assigns the chosen address.
  void ChooseBusAddress();
  void PopupHeaderMenu();
  TKELSpeedButtonNoSubClassing* BusAddressButton() const { return busAddress_; }
  TKELSpeedButtonNoSubClassing* EnabledButton() const { return enabled_; }
  QLabel* DeviceTypeLabel() const { return typeLabel_; }
  TMouseUpDownEdit* OutputEdit() const { return output_; }
  TMouseUpDownEdit* TrayEdit() const { return tray_; }
  TBrightnessRegler* BrightnessSlider() const { return slider_; }
  const std::array<TKELSpeedButtonNoSubClassing*, 4>& RelayButtons() const { return relays_; }
  QLabel* StatusLabel() const { return status_; }
  uint8_t ShownDeviceClass() const { return shownClass_; }
  const std::string& IconName() const { return iconName_; }
  const std::string& EnabledGlyphName() const { return enabledGlyph_; }

  // ---- The focus control ("<>"): projectors of the remote-focus types that answer ----
  QLabel* FocusControl() const { return focus_; }
  QTimer* FocusTimer() const { return focusTimer_; }
  // A left press on it starts the drag (not while playing), the release ends it; each
  // 100 ms tick turns the pointer's offset from the press into a focus direction.
  void FocusPressed(const QPoint& globalPos);
  void FocusTick();
  void FocusReleased();
  // The direct command last sent by the focus control (0 none).
  int32_t LastFocusCommand() const { return lastFocusCommand_; }

  // One command each, paint pass 0.
  void DrawLampCommand(TZLNKLampCommand& command, TTrackCanvas& canvas);
  void DrawTransportCommand(TZLNKTransportCommand& command, TTrackCanvas& canvas);
  void DrawShutterOrStandby(TZLNKCommand& command, bool standby, TTrackCanvas& canvas);
  void DrawRelayCommand(TZLNKRelaisCommand& command, TTrackCanvas& canvas);
  void DrawPointCommand(TZLNKCommand& command, TTrackCanvas& canvas);

 private:
  TZLNKDevice* Device() const;
  TZLnkManager* Bus() const;
  bool Playing() const;
  void RebuildClassControls();
  void PlaceRow17();
  void UpdateFocusControl();
  void UpdateEnabledButton();
  void SendFocus(int32_t command);
  bool eventFilter(QObject* watched, QEvent* event) override;

  TKELSpeedButtonNoSubClassing* busAddress_ = nullptr;
  TKELSpeedButtonNoSubClassing* enabled_ = nullptr;
  QLabel* typeLabel_ = nullptr;
  TMouseUpDownEdit* output_ = nullptr;
  TMouseUpDownEdit* tray_ = nullptr;
  TBrightnessRegler* slider_ = nullptr;
  std::array<TKELSpeedButtonNoSubClassing*, 4> relays_{};
  QLabel* status_ = nullptr;
  QLabel* focus_ = nullptr;
  QTimer* focusTimer_ = nullptr;
  QPoint focusPressedAt_;
  int32_t focusDirection_ = 0;  // -1 forward, 1 backward, 0 stopped
  int32_t lastFocusCommand_ = 0;
  // After a focus drag, mouse moves (the pointer's returns among them) and right-button
  // messages are dropped for a while, whatever they go to.
  QObject* focusPurge_ = nullptr;
  std::string iconName_, enabledGlyph_;
  uint8_t shownClass_ = 255;
  int32_t storedMouseRow_ = 0;
  bool ownEnabled_ = true;  // without a bus manager
  // Taken once per paint: the edge colours and the label font's metrics.
  QColor paintLight_, paintDark_;
  std::unique_ptr<QFontMetrics> paintMetrics_;
  std::vector<QLine> paintLines_;  // one fade's curve columns
  class TZLNKPaintBatch* paintBatch_ = nullptr;  // while PaintCommands runs
  TColumnMap paintColumns_;                      // the view of that paint
  // The time of a column of the paint's view, taken when a curve first needs it.
  int64_t PaintColumnTime(int32_t x);
  int32_t paintAfterglowMS_ = 0;                 // the device's, read once a paint
};

// Unit start and end ("ZLNK_SpurControl"): the track class is installed for the Z-LNK
// commands over the plain one and registered.
// The main window's popups of the Z-LNK tracks and their headers, made on first use.
QMenu* ZLNKSpurPopupMenu();
QMenu* ZLNKSpurHeaderPopupMenu();
// The command popups by class: lamp, flash, transport, shutter, standby, relay (also the
// RS-232 and infrared commands').
QMenu* ZLNKCommandPopupMenu(const TZLNKCommand& command);
void FreeZLNKSpurPopupMenus();
// The Z-LNK commands' popup hook (unit start) and its removal (unit end).
void InstallZLNKCommandPopupMenus(bool install);

// "Remove curves (all selected)": every selected fade loses its curve; for flashes the
// curve chooser asks once which curves go (a cancel removes nothing), in one undo step.
void RemoveCurvesOfSelectedCommands(TMehrSpurControl* timeline);

void InitUnit_ZLNK_SpurControl();
void FinalizeUnit_ZLNK_SpurControl();
