#pragma once
// The multi-track timeline: the track base class TCustomSpurControl (one row of the
// timeline, showing the commands of its track type at its address on the viewed time
// range), the row panels (THeaderPanel, TSpurPanel, TMehrSpurPanel) and the timeline control
// TMehrSpurControl that hosts the rows, owns the view, the locator, the marked area, the edit
// mode and the back buffer every track and header paints through.
//
// Everything here lives on the user-interface thread. Painting, hit tests and the
// has-commands checks read the command store under its shared access; the engine thread
// edits commands at the same time.
//
// Track classes are found through the descriptor registry: every track class has one
// TSpurControlClass that creates its tracks and answers the class-level questions.
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/Control_Manager.h"  // IControlTimeline
#include "editor/EditModeTable.h"
#include "project/BaseSpurControl.h"
#include "project/ClassDescriptors.h"
#include "project/InteractiveEditing.h"  // MouseActionNames
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"

class QPainter;
class QLabel;
class TCommandList;
class TCommandListmanager;
class TCustomCommand;
class TCommandClassDescriptor;
class TSectionItemDatei;
class TKELSpeedButtonNoSubClassing;
class TKELPanel;
class TVolumeRegler;
class TWaveAussteuerungControl;
class TNotifySplitter;
class THeightSizer;
class TScrollZoomBereichBar;
class TVerticalWindowBar;
class TCustomSpurControl;
class TSpurPanel;
class TMehrSpurPanel;
class TMehrSpurControl;
class THeaderPanel;
class QMenu;
class QMimeData;
class TUndo_Manager;
class TRubberBandOverlay;

// ---- Unit start and end ----

// Registers the base track class and builds the shared drawing resources' sources; called
// from the program entry in the fixed order (tests call it in their set-up).
void InitUnit_MehrSpur_Component();
void FinalizeUnit_MehrSpur_Component();

// ---- Where commands draw ----

// The painter of the paint in progress (it draws into the timeline's back buffer) and the
// clip rectangle in the track's client coordinates.
class TTrackCanvas {
 public:
  TTrackCanvas(QPainter& painter, const QRect& clipRect) : Painter(painter), ClipRect(clipRect) {}
  QPainter& Painter;
  QRect ClipRect;
};

// ---- Class-level answers of track classes ----

// The addresses in use by tracks of one class.
struct TTrackAddressUsage {
  int32_t Count = 0;
  int32_t Lowest = 0;
  int32_t Highest = 0;
  std::unique_ptr<std::vector<int32_t>> UsedAddresses;
};

class TSpurControlClass : public TTrackClassDescriptor {
 public:
  // The virtual constructor: a new track of the class in the row.
  using TRowFactory = TCustomSpurControl* (*)(TSpurPanel* row);

  TSpurControlClass(std::string className, const TTrackClassDescriptor* base, TRowFactory rowFactory,
                    TFactory timelineFactory);
  bool CanCreateInRow() const { return rowFactory_ != nullptr; }
  TCustomSpurControl* CreateInRow(TSpurPanel* row) const;

  // The command lists a track of the class shows, in the store (not created when missing).
  virtual int32_t GetCommandClassCount() const { return 0; }
  virtual TCommandList* GetCommandListByIndex(TCommandListmanager* /*store*/, int32_t /*classIndex*/,
                                              int32_t /*address*/) const {
    return nullptr;
  }
  // The type name shown by the track configurator.
  virtual std::string GetTrackTypeName() const { return "Custom"; }

  // The class's own address-usage record.
  TTrackAddressUsage& GetAddressUsage() const { return usage_; }
  // Count 0, Lowest 10000, Highest 0; the list kept (emptied) or freed.
  void ResetAddressUsage(bool keepList) const;
  void AddAddressUsage(int32_t address) const;
  // Under the engine store's shared access: any of the class's lists at the address holds a
  // command.
  bool TrackClassAddressHasCommands(int32_t address) const;

 private:
  TRowFactory rowFactory_;
  mutable TTrackAddressUsage usage_;
};

// The editor's class of a descriptor; nullptr for a class that has none (a base class the
// command model declares for its own use).
const TSpurControlClass* SpurControlClassOf(const TTrackClassDescriptor* trackClass);

template <class T>
TCustomSpurControl* CreateSpurControlInRow(TSpurPanel* row) {
  return new T(row);
}
// The registry's factory: a track of class T appended to the timeline.
template <class T>
TBaseCustomSpurControl* AppendSpurControlTo(TBaseCustomMehrSpurControl* owner);

// ---- Shared drawing resources ----

// Built on the first paint of any track, dropped when a timeline asks for a rebuild.
struct TTrackDrawingResources {
  // 6 x 6 tiles of a command box.
  QImage BodyNormal[2];
  QImage BodySelected;
  QImage TopNormal;
  QImage TopAlternate;  // magenta
  QImage TopSelected;   // cyan
  QImage BottomFade;    // opaque to transparent white
  QImage GroupTop;      // sub-track group edges
  QImage GroupBottom;
  QImage HoldTile;      // black, alpha 48
  QImage ScalerSource;  // blue, alpha 32
  QImage ScalerTarget;  // teal, alpha 32
  QColor GridPen;       // white, alpha 64
  QColor BlackPen64;
  QColor BlackBrush192;
  QFont Font8;
  // 12 x 12 pictures of the in-progress modes 1..4 (moved, start moved, end moved,
  // repainted); index 0 stays empty.
  QImage ProgressIcons[5];

  // The command-box strips DrawCommandBoxImages made, by their tiles and height; they go
  // with the tiles they were made of.
  struct TBoxStripKey {
    const QImage* Body;
    const QImage* Top;
    const QImage* Bottom;
    int32_t Height, Edge;
    auto operator<=>(const TBoxStripKey&) const = default;
  };
  mutable std::map<TBoxStripKey, QImage> BoxStrips;
};
const TTrackDrawingResources& TrackDrawingResources();
void DropTrackDrawingResources();

// "BM_ANFASSER_NORMAL": the default handle marker of the command classes.
const QImage& AnfasserNormalBitmap();

void StretchDrawCommandImage(QPainter& painter, const QRect& rect, const QImage* graphic);

// The screen cursor of a cursor id (the standard ids and the program's own, Globale_ProgramState.h).
inline constexpr int crSizeWE = -9;
inline constexpr int crSizeNS = -7;
inline constexpr int crNo = -18;
inline constexpr int crHSplit = -14;
inline constexpr int crHandPoint = -21;
inline constexpr int crNoDrop = -13;
// The program's own ids get pictures drawn once (an arrow and the sign of their mode), the
// others the platform's cursor that fits; unknown ids the arrow.
QCursor CursorOf(int cursorId);
// The two show the same picture (a drawn cursor is one shared pixmap).
bool SameCursor(const QCursor& a, const QCursor& b);

// The Ctrl key is down now (as the input helper reads the keys).
bool CtrlHeld();

// ---- What the timeline asks of the main window ----

class IMehrSpurEditorWindow {
 public:
  virtual ~IMehrSpurEditorWindow() = default;
  // 0 no scrolling, 1 page scrolling, 2 soft scrolling.
  virtual int32_t GetScrollMode() { return 0; }
  virtual bool IsGridOff() { return false; }
  virtual bool IsArrangingWindows() { return false; }
  // The time display shows the engine's play position.
  virtual void UpdateTimeDisplay(TMehrSpurControl* /*control*/) {}
  virtual void EditActualCommand() {}
  // Action_Modes_Grid_ON: times snap to the grid.
  virtual bool IsGridSnapActive() { return false; }
  // MI_Modes_SwapYFineMode: values change by mouse in the engine's Y-fine steps.
  virtual bool IsYFineModeActive() { return false; }
  // This machine is the MOX-NET server with live editing on: a drag saves steps as it goes.
  virtual bool IsLiveEditingServer() { return false; }
  // The keyboard focus leaves the main window's edit fields (every press on a track).
  virtual void ClearActiveControl() {}
  // The hint of a track changed while the mouse is over it (status bar and hint window).
  virtual void TrackHintChanged(const std::string& /*hint*/) {}
  // Panel 0 of the status bar.
  virtual void ShowStatusText(const std::string& /*text*/) {}
  // The popup menu of a track and of its header (PopupMenu_CustomSpur,
  // PopupMenu_HeaderPanel_CustomSpur); nullptr: none.
  virtual QMenu* TrackPopupMenu(TCustomSpurControl& /*track*/, bool /*header*/) { return nullptr; }
};
// Installed by the main window; nullptr (the default) answers as above.
void SetMehrSpurEditorWindow(IMehrSpurEditorWindow* window);
IMehrSpurEditorWindow* GetMehrSpurEditorWindow();

// The renderer's editing flag (edit mode not 0); installed by the 3D output.
void SetRendererEditingHook(std::function<void(bool editing)> hook);

// What the command editing asks of the main window (keys, single, snap and X-fine modes).
// Every timeline hands its store a host of its own that answers through the installed one;
// without one the keys come from the input helper and every mode is off. Not owned.
void SetCommandEditingHost(ICommandEditingHost* host);
ICommandEditingHost* GetCommandEditingHost();

// Puts the mouse pointer on a screen point: on X11 the pointer itself, on the offscreen
// platform the input helper's position.
void MoveMousePointerTo(const QPoint& globalPos);

// ---- What the timeline asks of its project document ----

class IMehrSpurControlProject : public IEngineProject {
 public:
  virtual void SetLength(int64_t length) = 0;
  virtual bool IsModified() = 0;
  virtual void SetModified(bool modified) = 0;
  void SetModified() override { SetModified(true); }
  // The edit-lock password in its digest form (EditPasswordDigest), empty when none is set.
  virtual std::string GetEditPassword() = 0;
  virtual void SetEditPassword(const std::string& password) = 0;
  virtual int32_t ProjectFileType() { return 12; }
  // The project's undo history; nullptr: edits keep no steps.
  virtual TUndo_Manager* UndoManager() { return nullptr; }
  // The length grows to the end of the commands (with force also when shorter).
  virtual void ExtendLengthToCommands(bool /*force*/) {}
  // Inserts a macro file's commands, selected, at the time (and the track's address).
  virtual bool LoadMacro(const std::filesystem::path& /*fileName*/, int32_t /*insertAddress*/, int64_t /*insertTime*/,
                         TBaseCustomSpurControl* /*control*/, bool /*shiftAddresses*/) {
    return false;
  }
  // The engine's macro-insert flag.
  virtual void SetMacroLoading(bool /*loading*/) {}
};

// ---- Edit modes and the edit lock ----

// The mode table and EditModeCount: editor/EditModeTable.h.

// Set as the project's edit password, it makes SetEditMode(EditModeLocked) lock without a question.
extern const char* const SilentLockMarker;
// The salted one-way digest of a password in its text form; a new salt each call.
std::string EditPasswordDigest(const std::string& password);
// The entry, case included, is the password behind the digest.
bool EditPasswordMatches(const std::string& entry, const std::string& digest);
// The text has the digest form (a stored digest rather than a password text).
bool IsEditPasswordDigest(const std::string& text);

// Hands the marker and the digest form to the project loader (the unit start calls it).
void InstallEditLockHooks();
// Mode 4 (paste) is entered only when the clipboard holds commands the project can take
// (the unit start installs it).
void InstallPasteEditMode(bool install);

// The password questions of the edit lock: true with the entry on OK. Tests install their
// answers; nullptr restores the input boxes.
using TEditPasswordQuery = std::function<bool(const std::string& caption, const std::string& prompt,
                                              std::string& entry)>;
void SetEditPasswordQueryHook(TEditPasswordQuery query);

// ---- The track ----

class TCustomSpurControl : public QWidget, public TBaseCustomSpurControl, public IEditingSpurControl {
  Q_OBJECT

 public:
  static const TSpurControlClass& ClassDescriptor();
  // The class of this instance; every track class overrides it.
  virtual const TSpurControlClass& SpurClass() const { return ClassDescriptor(); }
  const TTrackClassDescriptor& TrackClass() const final { return SpurClass(); }

  explicit TCustomSpurControl(TSpurPanel* row);
  ~TCustomSpurControl() override;

  // ---- Time and pixels ----
  // useTrackView: the view as it was at this track's last paint or scroll.
  int64_t PixelToTime(int32_t x, bool useTrackView) override;
  int32_t TimeToPixel(bool useTrackView, int64_t time) override;
  // What TimeToPixel gives, with the view read once: a paint of many commands maps through it.
  struct TColumnMap {
    int64_t start = 0, length = 0;
    double width = 0.0, remainder = 0.0;
    int32_t operator()(int64_t time) const {
      if (length <= 0) return 0;
      // double is exact enough (the times are below 2^54, their difference is taken in
      // integers) and much faster than extended.
      double f = static_cast<double>(time - start) / static_cast<double>(length);
      f = std::clamp(f, -32767.0, 32767.0);
      const double x = std::nearbyint(remainder + f * width);  // halfway to even
      return static_cast<int32_t>(std::clamp(x, -10000.0, 10000.0));
    }
  };
  TColumnMap ColumnMap(bool useTrackView) const;
  int32_t TimeFloatToPixel(bool useTrackView, double time) override;
  void ScrollTimeIntoView(bool moveMouse, bool extendProject, int64_t time) override;
  // The same; true when the view start changed.
  bool ScrollTimeIntoViewChecked(bool moveMouse, bool extendProject, int64_t time);

  // ---- Address, selection, enabled state ----
  int32_t GetTrackAddress() const override { return Address; }
  int32_t GetMinTrackAddress() const { return SpurClass().GetMinTrackAddress(); }
  int32_t GetMaxTrackAddress() const { return SpurClass().GetMaxTrackAddress(); }
  void SetAddress(int32_t address) override;
  virtual void SetTrackSelected(bool selected);
  virtual bool IsTrackSelected() { return Selected; }
  void SetTrackEnabled(bool /*enabled*/) override {}
  virtual bool IsTrackEnabled() { return true; }
  void ToggleTrackEnabled();
  virtual void UpdateAddressDisplay();
  virtual void UpdateHeaderAndCursor();
  virtual uint8_t GetHeaderHighlight() { return Selected ? 2 : 0; }
  virtual void GetTrackTypeName(std::string& name) { name = SpurClass().GetTrackTypeName(); }
  virtual void EditTrackName();
  void EditModeChanged() override;

  // ---- Layout ----
  virtual void AlignHeaderControls();
  virtual void TrackHeightChanged() {}
  // 0 small 16, 1 standard 50, 2 big 100, any other 50.
  virtual int32_t GetTrackHeightForSize(uint8_t sizeKind);

  // ---- Settings in the project file ----
  void LoadTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) override;
  void SaveTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) override;

  // ---- Drawing ----
  // A box over the full client height between left and right; look 2 the selected look.
  virtual void DrawCommandBox(QPainter& painter, int32_t left, int32_t right, uint8_t variant, uint8_t look);
  virtual void DrawCommandBoxImages(QPainter& painter, int32_t left, int32_t right, int32_t top, int32_t bottom,
                                    const QImage* body, const QImage* topImage, const QImage* bottomImage,
                                    int32_t edgeHeight);
  // The track type paints its command lists here with PaintCommandList.
  virtual void PaintCommands(TTrackCanvas& /*canvas*/) {}
  virtual void InvalidateCommandArea(const TCommandClassDescriptor* commandClass, int64_t fromTime, int64_t toTime);
  void PaintCommandList(TCommandList* list, TTrackCanvas& canvas, int64_t fromTime, int64_t toTime,
                        bool backgroundPass);

  // ---- Commands ----
  int32_t GetCommandClassCount() const override { return SpurClass().GetCommandClassCount(); }
  TCommandList* GetCommandListByIndex(int32_t classIndex, int32_t address) const override;
  TCommandList* GetCommandList(const TCommandClassDescriptor* commandClass, int32_t address, bool createIfMissing);
  TCommandList* GetCommandListOfClass(const TCommandClassDescriptor* commandClass, int32_t address);
  TCustomCommand* FindCommandAtPoint(TCommandList* list, const QPoint& point, const TCustomCommand* skip = nullptr);
  // The first command of the track's lists at the point (10 pixels either side).
  TCustomCommand* GetCommandAtPoint(const QPoint& point);
  bool HasSelectedCommands();

  // ---- Mouse ----
  // What a press starts (also asked without buttons, to show what a press would start):
  // paste, rubber band, the area's edges, a new area, the locator. Track types offer the
  // press to their commands first (OfferPressToFocusedCommand, OfferPressToCommands).
  virtual uint8_t BeginMouseAction();
  // One step of a track-level action (2 locator, 3 area start, 4 area end, 5 rubber band).
  virtual bool ContinueMouseAction();
  // One step of the focused command's own drag.
  virtual bool DragActualCommand();
  // ContinueMouseAction, else DragActualCommand, guarded and under the store's read lock.
  bool RunMouseAction();
  // The focused command's own press handling, and the undo step before a command edit.
  uint8_t OfferPressToFocusedCommand();
  // OfferPressToFocusedCommand, then the press offered to the commands of the track's
  // lists under the mouse (10 pixels either side, the latest-starting first); the undo step
  // before the edit. With refuseDuringInsertDrag the lists' commands take no press while a
  // file drag keeps the edited command.
  uint8_t OfferPressToCommands(bool refuseDuringInsertDrag = false);
  // Offers a press (phase 0) to the commands of the list from the last one starting by
  // toTime down to the first one ending at or after fromTime, until one takes it. False
  // without a list, for an empty range and (unless duringInsertDrag) while a file drag
  // keeps the edited command. started: the action the accepting command's press started
  // (or would start).
  bool ClickCommandInRange(TCommandList* list, int64_t fromTime, int64_t toTime, int32_t* started = nullptr,
                           bool duringInsertDrag = false);
  // After a press on a command: the undo step of the state before the command edit it
  // started (once per edit).
  void RecordPressUndo();
  // After the buttons are released.
  void EndMouseAction(bool finishPress, bool endAction);
  void SetMouseAction(uint8_t action) override;
  uint8_t GetMouseAction() override;
  void SetWantedCursor(int16_t cursor) override { WantedCursor = cursor; }
  int16_t GetWantedCursor() const { return WantedCursor; }
  // Records the mouse at the point (client coordinates); with moveCursor the pointer goes
  // there first.
  void SetMousePoint(const QPoint& point, bool moveCursor);
  void MoveMouseToTime(bool moveCursor, int64_t time) override;
  bool CalcCommandDragOffset(TCustomCommand* command, int64_t& offset, int64_t commandStart, int64_t refTime,
                             bool ignoreSelected, bool ignoreInProgress) override;
  // Selects the commands lying wholly inside the pixel rectangle.
  void SelectCommandsInRect(const QRect& rect);
  // A file list is being dragged into the timeline (the store keeps its edited command).
  bool InsertDragRuns() const;
  const std::string& GetMouseHint() const { return MouseHint; }
  int64_t GetDraggedCommandStart() const { return draggedStart_; }

  // ---- IEditingSpurControl ----
  TPoint GetMousePoint() override { return TPoint{MousePoint.x(), MousePoint.y()}; }
  TPoint GetDownPoint() override { return TPoint{DownPoint.x(), DownPoint.y()}; }
  uint32_t GetKeyFlags() override { return KeyFlags; }
  int32_t GetClientHeight() override { return height(); }
  int64_t GetCommandGrip() override { return CommandGrip; }
  void SetCommandGrip(int64_t grip) override { CommandGrip = grip; }
  void SetDraggedCommandTimes(int64_t startTime, int64_t duration) override {
    draggedStart_ = startTime;
    draggedDuration_ = duration;
  }

  // ---- File drops ----
  // The file-list drag over the track; state: 0 enter, 1 leave, 2 over. The base accepts
  // project files and previews a macro file under the mouse.
  virtual void DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y,
                                uint8_t state, bool& accept);
  // The drop: a project file opens, the previewed macro stays.
  virtual void DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y);
  virtual void EndDragHook() {}
  virtual void StartDragHook() {}
  // The track's drag handlers: files is nullptr for a drag that holds no file list.
  void TrackDragOver(QObject* sender, const std::vector<std::string>* files, int32_t x, int32_t y, uint8_t state,
                     bool& accept);
  void TrackDragDrop(QObject* sender, const std::vector<std::string>* files, int32_t x, int32_t y);
  void TrackEndDrag();

  // ---- Header drags ----
  // The header's drag starts: with Ctrl it moves the track, without it selects tracks.
  void HeaderStartDrag();
  // A header drag is over this track's header at pos (header coordinates).
  void HeaderDragOver(THeaderPanel* dragged, const QPoint& pos, bool& accept);

  // ---- Header ----
  void CreateNameButton();
  TKELSpeedButtonNoSubClassing* GetNameButton() const { return NameButton; }
  // Draws one text line into the header being painted and moves HeaderTextY 16 pixels.
  void DrawHeaderTextLine(QPainter& painter, const std::string& text, bool down);
  THeaderPanel* GetHeaderPanel() const { return HeaderPanel; }
  void MarkHeaderChanged() { HeaderChanged = true; }

  // ---- Position in the timeline ----
  TMehrSpurControl* GetOwner() const { return Owner; }
  TSpurPanel* GetTrackPanel() const { return TrackPanel; }
  int32_t GetTrackIndex() const override { return TrackIndex; }
  void SetTrackIndex(int32_t index) { TrackIndex = index; }
  int32_t GetTrackPanelIndex();
  void MoveTrackPanelTo(int32_t index);
  void SetTrackHeight(int32_t height);
  bool IsVisibleInView();
  void MarkVisibilityDirty() { VisibleDirty = true; }
  double GetZoomTimePerPixel();
  // Repaints the time range between top and bottom (0: the full height).
  void InvalidateTimeRange(int32_t top, int32_t bottom, int64_t fromTime, int64_t toTime);
  void InvalidateTrack();
  // Asks for a smooth scroll to the owner's view; runs once from the event loop.
  void RequestScroll();
  bool ScrollIsPending() const { return ScrollPending; }
  // Runs the pending scroll now.
  void ScrollByView();
  // The locator column: with erase the drawn column is given back, else the current one
  // becomes the drawn one. Returns the column.
  int32_t DrawLocatorLine(bool erase);
  int32_t GetLocatorX() const { return LocatorX; }
  void DropBandTiles();
  void SetHeaderBitmapChanged(bool changed) { HeaderBitmapChanged = changed; }
  bool GetHeaderBitmapChanged() const { return HeaderBitmapChanged; }
  void OwnerGone();
  int64_t GetViewStartCopy() const { return ViewStartCopy; }
  const QRect& GetClipRect() const { return ClipRect; }
  // How many times the track painted (for tests of the repaint economy).
  int32_t PaintCount() const { return paintCount_; }

  // ---- Fields the track types and the mouse handling use ----
  QColor AreaLineColor;
  QPoint MousePoint, PrevMousePoint, DownPoint;
  uint32_t KeyFlags = 0, PrevKeyFlags = 0;
  bool MouseMoved = false;
  bool FollowMouse = false;
  int64_t CommandGrip = 0;
  int64_t DragAnchor = INT64_MAX;
  int32_t LastDragX = 0;
  std::string MouseHint;
  int32_t InsertDragAddressDelta = 0;
  int64_t InsertDragTime = 0;
  QPointer<QMenu> PopupMenu;  // the track's popup menu; the main window's when not set

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The mouse messages: a button pressed or released, a move.
  void MouseButtonMessage(QMouseEvent* event, bool press);
  void MouseMoveMessage(QMouseEvent* event);
  void LeftDoubleClick();
  // The cursor becomes the wanted one (unless a file drag runs).
  void ApplyWantedCursor();
  // Builds MouseHint from the started action when nothing set it.
  void BuildMouseHint(int32_t x);
  void ShowMouseHint();
  void PopupTrackMenu();
  void Paint(const QRect& clip);
  void PaintBackgroundBands(QPainter& painter);
  void PaintScalerRanges(QPainter& painter);
  void PaintGrid(QPainter& painter);

  TMehrSpurControl* Owner = nullptr;
  TSpurPanel* TrackPanel = nullptr;
  int32_t Address = 0;
  int32_t TrackIndex = 0;
  int16_t WantedCursor = 0;
  bool VisibleCache = true;
  bool VisibleDirty = true;
  // The background tiles: 0 outside the marked area, 1 inside it.
  QImage BandBitmaps[2];
  int32_t BandHeights[2] = {0, 0};
  uint32_t NextAutoTick = 0;
  bool ClickOnFocused = false;
  bool Painting = false;
  int64_t ViewLengthCopy = 0;
  int64_t ViewStartCopy = 0;
  double ScrollRemainder = 0.0;
  int32_t LocatorX = -1;
  bool ScrollPending = false;
  bool HeaderBitmapChanged = false;
  uint32_t DownTick = 0;
  bool Selected = false;
  bool HasSelectedCommandsCache = false;
  THeaderPanel* HeaderPanel = nullptr;
  QLabel* Icon = nullptr;
  TKELSpeedButtonNoSubClassing* AddressButton = nullptr;
  TKELSpeedButtonNoSubClassing* NameButton = nullptr;
  int32_t HeaderTextY = 0;
  bool HeaderChanged = false;
  QRect ClipRect;
  uint32_t ClickTick = 0;
  bool InMouseAction = false;
  bool InMessage = false;
  bool InContinue = false;
  bool DropData = false;
  std::vector<std::string> DropFiles;
  struct TLastDragOver {
    bool Valid = false;
    Qt::KeyboardModifiers Modifiers;
    Qt::MouseButtons Buttons;
    QPoint Point;
    bool Accepted = false;
  } LastDragOver;

 private:
  void AddressButtonClick();
  // The store the track's lists are in: the owner's, else the engine's active one.
  TCommandListmanager* ListStore() const;
  // The answer of a drag (enter or over) at the point; refreshed only when keys or point changed.
  bool AnswerDrag(const QMimeData* data, const QPoint& point, Qt::KeyboardModifiers modifiers,
                  Qt::MouseButtons buttons, uint8_t state);
  int32_t paintCount_ = 0;
  int64_t draggedStart_ = 0;
  int64_t draggedDuration_ = 0;
  std::optional<QPoint> pendingWarp_;  // the pointer position we set; its move event is dropped
};

// ---- The row panels ----

// A track's header: the background in the track's look (cached), the track type's
// controls, and an overlay the track types draw their texts and marks in.
class THeaderPanel : public QWidget {
  Q_OBJECT

 public:
  using TPaintEvent = std::function<void(QPainter& painter)>;
  using TMouseEvent = std::function<void(QMouseEvent* event)>;

  THeaderPanel(QWidget* parent, TCustomSpurControl* track);
  ~THeaderPanel() override;

  TCustomSpurControl* Track() const { return track_; }
  int32_t HeaderBitmapBuilds() const { return bitmapBuilds_; }

  TPaintEvent OnPaintOverlay;
  TMouseEvent OnMouseDown, OnMouseMove, OnMouseUp;
  std::function<void()> OnResize;

  // The drag format of a header drag (the program's own): the dragged header.
  static constexpr const char* kDragFormat = "application/x-orvel-track-header";
  QMimeData* MakeDragData() const;
  // The header a header drag's data names, when it is a header of this header's timeline.
  THeaderPanel* DraggedHeaderOf(const QMimeData* data) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QPoint pressPoint_;
  bool pressed_ = false;

  TCustomSpurControl* track_;
  QImage headerBitmap_;
  int32_t bitmapWidth_ = 0, bitmapHeight_ = 0;
  uint8_t bitmapHighlight_ = 0;
  int32_t bitmapBuilds_ = 0;
};

// One row: the header, a splitter and the track, with a height sizer at the bottom.
class TSpurPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int32_t kInitialHeight = 60;
  static constexpr int32_t kMinimumHeight = 18;

  TSpurPanel(TMehrSpurPanel* trackPanel, TMehrSpurControl* owner);
  ~TSpurPanel() override;

  TMehrSpurControl* GetOwner() const { return owner_; }
  TCustomSpurControl* SpurControl() const { return spurControl_; }
  // Frees the previous track; the new one becomes a child of the row.
  void SetSpurControl(TCustomSpurControl* track);
  TCustomSpurControl* CreateTrack(const TSpurControlClass* trackClass);
  void OnSplitterMoved();
  int32_t IndexOf() const;
  void MoveToIndex(int32_t index);
  // At least 18; a selected track's height goes to every selected track.
  void SetRowHeight(int32_t height);
  void SetRowHeightForSize(uint8_t sizeKind, bool applyToSelected);
  void OnRowResized(bool bySizer);
  // The header width of this row (the owner applies it to every row).
  void ApplyHeaderWidth(int32_t width);
  TNotifySplitter* GetSplitter() const { return splitter_; }
  void OwnerGone() { owner_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TMehrSpurControl* owner_;
  TCustomSpurControl* spurControl_ = nullptr;
  TNotifySplitter* splitter_ = nullptr;
  THeightSizer* heightSizer_ = nullptr;
  int32_t lastHeight_ = 0;
  bool inResize_ = false;
};

// Stacks the rows; scrolled and sized by the vertical window bar.
class TMehrSpurPanel : public QWidget {
  Q_OBJECT

 public:
  TMehrSpurPanel(QWidget* parent, TMehrSpurControl* owner);

  void ArrangeTrackPanels();
  void SetTopClamped(int32_t top);
  void SetHeightFromBar(int32_t height) { SetPanelHeight(height, true); }
  void SetPanelHeight(int32_t height, bool fitRows);
  void ScaleHeight(double factor);
  void OwnerGone() { owner_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  TMehrSpurControl* owner_;
  int32_t lastTop_ = 0;
};

// ---- Track iteration ----

struct TrackIterator {
  bool AnyFound = false;
  bool IndexChanged = false;
  bool SelectedOnly = false;
  bool IncludeStart = false;
  bool Alternate = false;
  bool Exhausted = false;
  TCustomSpurControl* StartTrack = nullptr;
  TCustomSpurControl* CurrentTrack = nullptr;
  int32_t Offset = 0;
  int32_t CandidateIndex = 0;
  int32_t CurrentIndex = 0;
  const TTrackClassDescriptor* TrackClass = nullptr;
  std::unique_ptr<std::vector<std::string>> Visited;  // sorted
};

// ---- The timeline ----

class TMehrSpurControl : public QWidget,
                         public TBaseCustomMehrSpurControl,
                         public IEditingMehrSpurControl,
                         public IEngineTimeline,
                         public IProjektSettingsOwner,
                         public IControlTimeline {
  Q_OBJECT

 public:
  static constexpr int32_t kMinHeaderWidth = 50;
  static constexpr int32_t kMaxHeaderWidth = 400;
  static constexpr int32_t kBarMarkColumns = 3001;
  static constexpr int32_t kVerticalBarWidth = 17;

  // parent: the project's sheet.
  explicit TMehrSpurControl(QWidget* parent);
  ~TMehrSpurControl() override;

  // ---- The project ----
  // The project shown; with owned the control frees it.
  void AttachProject(IMehrSpurControlProject* project, bool owned);
  IMehrSpurControlProject* GetProject() const { return project_; }
  TCommandListmanager* Store() const;
  TProjektSettingsClass* GetProjectSettings() const override { return projectSettings_.get(); }
  // The project document binds the timeline.
  void SetProject(TMehrSpurProjekt* project) override;
  TMehrSpurProjekt* GetMehrSpurProjekt() const { return mehrSpurProjekt_; }

  // ---- TBaseCustomMehrSpurControl ----
  TBaseCustomSpurControl* FindTrack(const TTrackClassDescriptor* trackClass, int32_t address, bool create) override;
  TBaseCustomSpurControl* AddTrack(int32_t index, const TTrackClassDescriptor* trackClass, bool scrollIntoView,
                                   bool enable) override;
  void SetCurrentTrack(TBaseCustomSpurControl* track) override;
  bool AnyTrackSelected() override;
  bool IsTrackSelectedAt(const TTrackClassDescriptor* trackClass, int32_t address) override;
  void MarkTracksChanged() override;
  void InvalidateAllTracks() override { InvalidateTracks(false, false); }
  void InvalidateTrackTime(const TTrackClassDescriptor* trackClass, int32_t address, int64_t from,
                           int64_t to) override;
  int32_t GetEditMode() override { return EditMode; }
  bool IsPreviewingMacro() override { return !PreviewMacroFile.empty(); }
  bool IsControlVisible() override { return isVisible(); }
  void SetControlVisible(bool visible) override { setVisible(visible); }
  void ArrangeTrackPanels() override;

  // ---- IEngineTimeline ----
  IEngineProject* EngineProject() override { return project_; }
  int64_t GetLocator() override { return Locator; }
  void SetLocator(int64_t value) override;
  void RememberSelectedObjectDevice() override {}

  // ---- IControlTimeline ----
  void SetScrollZoomBarPosition(int64_t position) override;

  // ---- IProjektSettingsOwner ----
  TBaseCustomMehrSpurControl* SettingsControl() override { return this; }
  int64_t GetProjectLength() override;
  void SetProjectLength(int64_t length) override;
  bool ProjectModified() override;
  void SetProjectModified(bool modified) override;
  int32_t ProjectFileType() override;

  // ---- Tracks ----
  TCustomSpurControl* AddTrackOfClass(int32_t index, const TSpurControlClass* trackClass, bool scrollIntoView,
                                      bool enable);
  TCustomSpurControl* AddTrackFromSection(int32_t index, const std::string& className, const std::string& section,
                                          TSectionItemDatei& sectionFile, bool scrollIntoView, bool enable) override;
  bool RemoveTrack(int32_t index);
  TCustomSpurControl* FindTrackOf(const TTrackClassDescriptor* trackClass, int32_t address, bool create);
  TSpurPanel* FindTrackPanel(const TTrackClassDescriptor* trackClass, int32_t address);
  int32_t GetTrackCount() const override { return int32_t(tracks_.size()); }
  TSpurPanel* GetTrackPanel(int32_t index) const;
  TCustomSpurControl* GetTrack(int32_t index) const override;
  int32_t IndexOfTrackPanel(const TSpurPanel* row) const;
  int32_t SelectedTrackCount();
  TCustomSpurControl* GetSelectedTrack(int32_t index);
  void MarkSelectedTracksDirty() { SelectedTracksDirty = true; }
  // Every track finds out again whether it shows in the view (the rows moved or resized).
  void MarkTracksVisibilityDirty();
  void RenumberTracks(bool sort);
  // The row moves to index in the list (and on screen).
  void MoveRowToIndex(TSpurPanel* row, int32_t index);
  void SetHeaderWidth(int32_t width) override;
  int32_t GetHeaderWidth() const override { return HeaderWidth; }
  void Relayout() override;
  void ReapplyTrackSelection();
  void RefreshTrackHeaders() override;

  // ---- View, zoom, locator, area ----
  void SetMin(int64_t value);
  void SetMax(int64_t value) override;
  int64_t GetMin() const { return Min; }
  int64_t GetMax() const override { return Max; }
  void SetViewStart(int64_t value) override;
  void SetViewLength(int64_t value) override;
  int64_t GetViewStart() const { return ViewStart; }
  int64_t GetViewLength() const { return ViewLength; }
  void SetViewLengthAndStart(int64_t length, int64_t start) override;
  void ZoomToRange(int64_t start, int64_t length);
  void UpdateZoomFactors() override;
  double GetTimePerPixel();
  void SetAreaStart(int64_t value) override;
  void SetAreaStop(int64_t value) override;
  int64_t GetAreaStart() const override { return AreaStart; }
  int64_t GetAreaStop() const override { return AreaStop; }
  float GetMarginFraction() const { return MarginFraction; }
  void UpdateMaxFromProject() override;
  void UpdateProjectSettingsFromEngine() override;

  // ---- Repaint ----
  void RepaintNow() override;
  void InvalidateTracks(bool resetVisibility, bool rebuildResources);
  void InvalidateTracksOfClass(const TTrackClassDescriptor* trackClass);
  void InvalidateTrack(const TTrackClassDescriptor* trackClass, int32_t address);
  void MarkTrackHeaderChanged(const TTrackClassDescriptor* trackClass, int32_t address);
  // trackClass nullptr: every track; address -1: any; commandClass nullptr: every class.
  void InvalidateTracksCommandArea(const TTrackClassDescriptor* trackClass, int32_t address, int64_t fromTime,
                                   int64_t toTime, const TCommandClassDescriptor* commandClass) override;

  // ---- Edit modes ----
  void SetEditMode(uint8_t mode) override;
  // What modes 4 (paste), 5 (stretcher) and 8 (automatic volume reduction) need before they
  // can be entered; installed by the units that carry them out. Without one the mode is
  // refused.
  using TEditModeCondition = std::function<bool(TMehrSpurControl& control)>;
  static void SetEditModeCondition(uint8_t mode, TEditModeCondition condition);
  // What leaving a mode ends (the stretcher for mode 5); without one, leaving mode 5 ends
  // the store's scaling.
  using TEditModeLeaveHandler = std::function<void(TMehrSpurControl& control)>;
  static void SetEditModeLeaveHandler(uint8_t mode, TEditModeLeaveHandler handler);

  // ---- Mouse actions ----
  // The owner's part of SetMouseAction: the undo steps of a command edit (before at the
  // press, after at the end when something changed).
  void SwitchMouseAction(uint8_t action);
  uint8_t GetMouseAction() const override { return MouseAction; }
  uint8_t GetStartedMouseAction() const { return StartedMouseAction; }
  void SetStartedMouseAction(uint8_t action) { StartedMouseAction = action; }
  void ClearMouseEditChanged() override { MouseEditCommand = nullptr; }
  void SetMouseEditChanged(bool changed) { MouseEditChanged = changed; }
  bool GetMouseEditChanged() const { return MouseEditChanged; }
  // An undo step of the project (nothing without an undo history).
  void SaveUndoVersion(const std::string& description, bool prepare, bool markModified, bool selectionOnly);
  // The rubber band: shown (an overlay over the tracks) while it is being drawn.
  void DrawRubberBand();
  void SelectInRubberBand();
  bool RubberBandShown() const;
  // The rubber band's outline in track-panel coordinates (empty when none is drawn).
  QRect RubberBandRect() const;
  // A command a track type creates while a drag goes on.
  void SetDragInsertCommand(TCustomCommand* command);
  // The host the store asks for keys and modes (answers through GetCommandEditingHost).
  ICommandEditingHost& EditingHost();

  // ---- IEditingMehrSpurControl ----
  TBaseCustomSpurControl* GetCurrentTrack() override;

  // ---- Scrolling aids, fitting, centring ----
  bool AutoScrollAtMouse(bool moveMouse, TCustomSpurControl* track);
  bool AutoScrollVertical(int32_t x, bool moveMouse);
  bool ScrollTimeIntoView(bool moveMouse, TCustomSpurControl* track, int64_t time);
  void ScrollTracksBy(int32_t delta);
  void FitTracksToHeight(int32_t height);
  void CenterTrackByIndex(int32_t index);
  int32_t TrackIndexAtY(int32_t y);
  int32_t GetAddressUnderMouse(const TTrackClassDescriptor* trackClass, int32_t def) override;
  bool GetTrackUnderMouse(TCustomSpurControl*& track);
  bool HasTrack(const TTrackClassDescriptor* trackClass, int32_t address);

  // ---- Periodic work ----
  void IdleUpdate(uint32_t nowMs);

  // ---- Track iteration ----
  bool FindFirstTrack(TCustomSpurControl* startTrack, const TTrackClassDescriptor* trackClass,
                      TrackIterator& iterator, bool includeStart, bool selectedOnly, bool alternate);
  bool FindNextTrack(TrackIterator& iterator, bool wrap);
  void FindTrackClose(TrackIterator& iterator);
  bool IsTrackRangeOfClass(int32_t indexA, int32_t indexB, const TTrackClassDescriptor* trackClass, bool exact);

  // ---- The bars ----
  TScrollZoomBereichBar* GetScrollZoomBar() const { return ScrollZoomBar; }
  TVerticalWindowBar* GetVerticalBar() const { return VerticalBar; }
  void RepaintVerticalBar();
  void PaintVerticalBar(QPainter& canvas);
  std::string GetVerticalBarHint(int32_t y);
  void PaintScrollZoomBarMarks(QPainter& canvas, const QRect& clip);
  // Bar columns 0 .. 3000 marked for selected commands (overview strip, time strip).
  bool BarOverviewMark(int32_t column) const;
  bool BarTimeMark(int32_t column) const;
  void SetOnMouseChangedLocator(std::function<void()> event);

  // ---- The shared back buffer ----
  // Counted: the outermost call makes the buffer at least width x height and opens a
  // painter on it; false when no painter could be had.
  bool BeginPaintBuffer(int32_t width, int32_t height);
  // The outermost call closes the painter and copies rect (widget coordinates) of the
  // buffer onto the widget's painter.
  void EndPaintBuffer(QPainter* target, const QRect& rect);
  QPainter* BufferPainter() const { return bufferPainter_.get(); }
  // The buffer itself while a paint is in progress (nullptr otherwise).
  QImage* BufferImage() { return bufferPainter_ ? &buffer_ : nullptr; }
  QSize BufferSize() const { return buffer_.size(); }
  bool HasBackBuffer() const { return !buffer_.isNull(); }

  // ---- Parts ----
  TMehrSpurPanel* GetTrackPanelWidget() const { return TrackPanel; }
  QWidget* GetTrackViewport() const { return viewport_; }
  QWidget* GetTopPanel() const { return TopPanel; }
  TKELPanel* GetTopLeftPanel() const { return TopLeftPanel; }
  TVolumeRegler* GetVolumeSlider() const { return VolumeSlider; }
  // The master level meter the main loop feeds with the mixer's peaks.
  TWaveAussteuerungControl* GetLevelMeter() const { return LevelMeter; }
  void UpdateVolumeSlider();
  // The height of the area the rows scroll in.
  int32_t TrackAreaHeight() const;

  // ---- Events ----
  std::function<void(TMehrSpurControl*)> OnEditModeChanged;
  std::function<void(TMehrSpurControl*)> OnViewStartChanged;
  std::function<void(TMehrSpurControl*)> OnViewLengthChanged;
  std::function<void()> OnMouseChangedLocator;
  std::function<void()> OnRightClickDuringLocatorDrag;
  std::array<std::function<void(TMehrSpurControl*)>, 2> OnAreaStartChanged;
  std::array<std::function<void(TMehrSpurControl*)>, 2> OnAreaStopChanged;
  // A repaint of commands was asked for (trackClass nullptr: every track; commandClass the
  // list class, nullptr for any): the windows that list commands follow it.
  std::function<void(const TTrackClassDescriptor* trackClass, const TCommandClassDescriptor* commandClass)>
      OnCommandAreaChanged;

  // ---- Shared state of the tracks ----
  std::string PreviewMacroFile;
  TCustomSpurControl* DragOverTrack = nullptr;
  TCustomSpurControl* TrackAtPress = nullptr;
  TCustomSpurControl* ContextMenuTrack = nullptr;
  TCustomCommand* MouseEditCommand = nullptr;
  TCustomCommand* DragInsertCommand = nullptr;
  bool AutoScrollArmed = false;
  bool UndoPending = false;
  bool UndoPrepareFlag = false;
  bool FreezePending = false;
  uint8_t HeaderDragMode = 1;
  uint32_t NextLiveUndoTick = 0;
  bool ViewChanged = false;
  bool TracksChanged = false;
  QPoint RubberBandFrom, RubberBandTo;  // track-panel coordinates
  int64_t RubberBandFromTime = 0, RubberBandToTime = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TMehrSpurPanel;
  friend class TSpurPanel;
  friend class TCustomSpurControl;

  void BindScrollZoomBar();
  // The bar columns of the selected commands, over every column.
  void RebuildBarMarks();
  void OnBarRangeChanged();
  void OnBarAreaChanged(int64_t oldValue, int64_t newValue);
  void OnBarPositionChanged(int64_t oldValue, int64_t newValue);
  void OnBarLocatorChanged(int64_t oldValue, int64_t newValue);
  void FollowLocator();
  void TakeAreaFromBar(const std::function<void()>& change);
  void OnVolumeSliderChanged();
  void RebuildSelectedTracks();
  void LayoutParts();
  bool IsEnginePlaying() const;
  void ForEachTrack(const std::function<void(TCustomSpurControl&)>& visit) const;
  std::string TrackKey(const TCustomSpurControl& track) const;

  std::unique_ptr<TProjektSettingsClass> projectSettings_;
  std::vector<TSpurPanel*> tracks_;
  TVerticalWindowBar* VerticalBar = nullptr;
  TMehrSpurPanel* TrackPanel = nullptr;
  QWidget* viewport_ = nullptr;
  QWidget* TopPanel = nullptr;
  TKELPanel* TopLeftPanel = nullptr;
  TVolumeRegler* VolumeSlider = nullptr;
  TWaveAussteuerungControl* LevelMeter = nullptr;
  TScrollZoomBereichBar* ScrollZoomBar = nullptr;
  int64_t Max = 0, Min = 0;
  int64_t ViewStart = 0, ViewLength = 0;
  int64_t Locator = 0, PreviousLocator = 0;
  int64_t AreaStart = 0, AreaStop = 0;
  double TimePerPixel = 0.0;
  float MarginFraction = 0.1f;
  int32_t HeaderWidth = 150;
  uint8_t EditMode = EditModeEditing;
  uint8_t MouseAction = 0;
  uint8_t StartedMouseAction = 0;
  int32_t FitRoundRobin = 0;
  std::vector<TCustomSpurControl*> SelectedTracks;
  bool SelectedTracksDirty = true;
  bool ZoomDirty = true;
  bool MouseEditChanged = false;
  std::array<uint8_t, kBarMarkColumns> barOverview_{};
  std::array<uint8_t, kBarMarkColumns> barTime_{};
  bool anyOverviewMark_ = false;
  bool anyTimeMark_ = false;
  uint32_t NextDragStepTick = 0, NextIdleTick = 0, NextHeaderTick = 0;
  IMehrSpurControlProject* project_ = nullptr;
  TMehrSpurProjekt* mehrSpurProjekt_ = nullptr;
  bool projectOwned_ = false;
  bool settingLocator_ = false;
  bool settingArea_ = false;

  QImage buffer_;
  std::unique_ptr<QPainter> bufferPainter_;
  int32_t bufferNesting_ = 0;

  std::unique_ptr<ICommandEditingHost> editingHost_;
  TRubberBandOverlay* rubberBand_ = nullptr;
  bool rubberBandActive_ = false;
};

template <class T>
TBaseCustomSpurControl* AppendSpurControlTo(TBaseCustomMehrSpurControl* owner) {
  auto* timeline = dynamic_cast<TMehrSpurControl*>(owner);
  return timeline ? timeline->AddTrackOfClass(-1, &T::ClassDescriptor(), false, false) : nullptr;
}
