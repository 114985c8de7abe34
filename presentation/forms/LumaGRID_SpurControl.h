#pragma once
// The LumaGRID tracks: the global track (the one global device, address 0) and the object
// tracks (per address 0..299 the object, mask-coordinate, modifier, light, fog and scene
// devices). Both are sub-track tracks: one row per command class of their table. Enabling
// and selecting a track reaches its devices; the header mirrors them on each update, so a
// change made elsewhere shows on the track.
//
// User-interface thread only. Device state is read without a lock, as a snapshot.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/SubTracks_SpurControl.h"

class QMenu;
class TKELSpeedButton;
class TKEL_Bitmap;
class TLumaGRIDManager;
class TLumaGRID_Device;
class TLumaGRID_GlobalDevice;
class TLumaGRID_ObjectDevice;
class TLumaGRIDObjectLoadObjectCommand;

class TLumaGRIDCustomSpurControl : public TCustomSubTracksSpurControl {
  Q_OBJECT

 public:
  static constexpr const char* kInsertUndoName = "lumaGRID-track: Created (Grouped) new commands";
  // A press is offered to the commands from 50 pixels before the mouse to 5 after it.
  static constexpr int32_t kClickRangeBefore = 50;
  static constexpr int32_t kClickRangeAfter = 5;

  TLumaGRIDCustomSpurControl(TSpurPanel* row, const TClass& trackClass);
  // In the insert modes 19..21 the cursor of the edit-mode table.
  void EditModeChanged() override;
  // In edit mode 1 and the insert modes: the focused command, then the commands near the
  // mouse take the press; in an insert mode a left click into a row then creates its
  // command(s) on this track and the other selected tracks of its class, focuses one and
  // drags on: its length (action 7) or, for a set-parameters command, the commands (8).
  uint8_t BeginMouseAction() override;
  // "Insert " and the class of the row under the mouse at the last insert-mode press.
  const std::string& InsertHint() const { return insertHint_; }
  // After the inherited handling, outside edit mode 0: a file list with a ".CRV" file is
  // taken over a fade command, and dropped as its curve (AssignCurve).
  void DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y, uint8_t state,
                        bool& accept) override;
  void DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y) override;

 private:
  uint8_t InsertClick(const TCustomSubTrackCommand::TClass* cls);

  std::string insertHint_;
};

// Creates the command(s) of a click or a drop at time on address, under the store's
// exclusive access: in the track's insert mode 20 or 21 one per row of the clicked class's
// group (21: every row; never a load-object class), otherwise one of commandClass. A time
// a command of the row's class covers already gets none. In modes 1 and 19 durations are
// fitted into the object and colours toggle (colourToggle) against the colour before.
// valuesMode: 0 defaults, 1 the values at the locator, 2 the previous command's, 3 the main
// window's choice. created and autoCreated (either may be nullptr) receive the new commands
// and their companions (autocreate; not on the global track). Returns the focused one.
TCustomCommand* CreateCommands(TLumaGRIDCustomSpurControl& track, const TCommandClassDescriptor* commandClass,
                               int32_t address, int64_t time, bool autocreate, int32_t valuesMode, bool colourToggle,
                               std::vector<TCustomCommand*>* created, std::vector<TCustomCommand*>* autoCreated);
// The curve file for a fade command: for every selected fade command when command is one
// of them (outside single mode), else for command alone; one undo step.
void AssignCurve(TCustomCommand* command, const std::string& fileName);
// The companions that fit command into its object: colour fades in and out for a new
// object, a point in the preload phase, a closing command back to the defaults at the
// object's end. True when anything changed; nothing while SHIFT is held.
bool AutocreateAdditionalCommands(TLumaGRIDCustomSpurControl& track, TCustomCommand* command,
                                  std::vector<TCustomCommand*>* created);

class TLumaGRIDGlobalSpurControl : public TLumaGRIDCustomSpurControl {
  Q_OBJECT

 public:
  static constexpr const char* kAddressHint = "There\xC2\xB4s only one global device, which address is zero";
  static constexpr const char* kStatusTitle = "lumaGRID Global-track";

  class TClass : public TCustomSubTracksSpurControl::TClass {
   public:
    using TCustomSubTracksSpurControl::TClass::TClass;
    int32_t GetMaxTrackAddress() const override { return 0; }
    const TSubTrackClassList& GetSubTrackTable() const override;
    const TSubTrackClassList& GetSubTrackCommandClasses() const override;
    std::string GetTrackTypeName() const override { return "lumaGRID Global"; }
  };
  static const TClass& ClassDescriptor();
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TLumaGRIDGlobalSpurControl(TSpurPanel* row);

  void AlignHeaderControls() override;
  void UpdateAddressDisplay() override;
  void UpdateHeaderAndCursor() override;
  void SetTrackEnabled(bool enabled) override;
  bool IsTrackEnabled() override;
  void SetTrackSelected(bool selected) override;
  void UpdateHeaderHint() override { HeaderHint = kStatusTitle; }

  TKELSpeedButton* BTButton() const { return btButton_; }
  // Only with the cursor on the button and a timeline active: the project's back-buffer
  // texture setting follows the button, goes to the engine and comes back; the project is
  // modified.
  void BTButtonClick();
  // nullptr without the engine's LumaGRID manager.
  TLumaGRID_GlobalDevice* Device() const;

 private:
  TKELSpeedButton* btButton_ = nullptr;
};

// A line of the object track's header: its text, what it adds to the header's hint (some
// in a longer form) and, for a picture line, the picture whose thumbnail it shows.
struct TLumaGRIDHeaderLine {
  std::string Text, Hint;
  TKEL_Bitmap* Picture = nullptr;
};

class TLumaGRIDObjectSpurControl : public TLumaGRIDCustomSpurControl {
  Q_OBJECT

 public:
  class TClass : public TCustomSubTracksSpurControl::TClass {
   public:
    using TCustomSubTracksSpurControl::TClass::TClass;
    int32_t GetMaxTrackAddress() const override;
    const TSubTrackClassList& GetSubTrackTable() const override;
    const TSubTrackClassList& GetSubTrackCommandClasses() const override;
    std::string GetTrackTypeName() const override { return "lumaGRID Object"; }
  };
  static const TClass& ClassDescriptor();
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TLumaGRIDObjectSpurControl(TSpurPanel* row);
  ~TLumaGRIDObjectSpurControl() override;

  // Every row hidden, then the "Object" group's shown (the always-visible rows stay).
  void ResetSubTrackVisibility(bool relayout) override;
  void AlignHeaderControls() override;
  void UpdateAddressDisplay() override;
  void UpdateHeaderAndCursor() override;
  uint8_t GetHeaderHighlight() override;
  void SetTrackEnabled(bool enabled) override;
  bool IsTrackEnabled() override;
  void SetTrackSelected(bool selected) override;
  void UpdateHeaderHint() override { HeaderHint = StatusTitle(); }

  static constexpr const char* kAbortDropQuestion = "Abort insertion of images?";
  static constexpr const char* kAbortDropCaption = "You pressed ESC...";
  static constexpr uint32_t kAbortDropTimeOutMs = 20000;
  // Pictures, videos and sound files over the track, after the curve drop: accepted while
  // the first one is such a file (outside edit mode 0), with the hint of what the drop does.
  // Over empty space in edit modes 1 and 19 a preview command follows the mouse (the
  // control's drag-insert command); it goes when the drag leaves or reaches a command.
  void DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y, uint8_t state,
                        bool& accept) override;
  // Dropped: on a load-object command one file changes its picture or video, or (on its
  // preview square) goes through its drop-action menu once the drop event has returned;
  // into empty space in edit modes 1 and 19 every file becomes an object, several files
  // cross-fading over P object tracks. One undo step per drop. Otherwise the curve drop.
  void DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y) override;
  // True when the files were taken (hovering: would be taken).
  bool HandleDroppedFiles(bool drop, int32_t x, int32_t y, const std::vector<std::string>& files);
  // The hint of the last drag over the track.
  const std::string& DropHint() const { return dropHint_; }
  // A mask-zone drop whose menu has not been shown yet.
  bool DropMenuPending() const { return dropMenuPending_; }

  const std::vector<TKELSpeedButton*>& GroupButtons() const { return groupButtons_; }
  std::string StatusTitle() const;
  // The header's status lines as they stand now, the picture lines' texts among them.
  std::vector<std::string> StatusLines() const;
  std::vector<TLumaGRIDHeaderLine> HeaderLines() const;
  TLumaGRID_ObjectDevice* Device() const;
  // The six devices of the address (entries nullptr without the manager).
  std::vector<TLumaGRID_Device*> AddressDevices() const;

 private:
  void PaintObjectHeader(QPainter& painter);
  // Once the object's shader describes its parameters, the shader value rows are named
  // " - [k] " and the parameter value k is assigned to; without descriptions, their
  // command names.
  void UpdateShaderRowNames();
  void SyncGroupButtons();

  // The track's hint (its tooltip and the main window's hint line) while files hover.
  void SetDropHint(const std::string& hint);
  bool DropOnObject(TLumaGRIDObjectLoadObjectCommand* target, int32_t x, int32_t y, const std::string& file,
                    const std::string& undoText);
  // From time on (the preview's place when there was one).
  bool DropNewObjects(int64_t time, const std::vector<std::string>& files, const std::string& undoText);
  std::vector<TLumaGRIDObjectSpurControl*> PrepareDropTracks(int32_t count);
  void ShowPendingDropMenu(TLumaGRIDObjectLoadObjectCommand* target, int32_t address, std::string file,
                           std::string undoText);

  std::vector<TKELSpeedButton*> groupButtons_;
  std::string dropHint_;
  bool dropMenuPending_ = false;
};

// ---- The load-object command on an object track ----
class TLumaGRIDObjectLoadObjectCommand;
// Its handles in track pixels: the four edges of its fade areas on the top of its row, the
// media buttons on the bottom.
struct TLoadObjectHandles {
  static constexpr int32_t kWidth = 8, kHeight = 8;
  QRect Start, FadeInEnd, FadeOutStart, End, PlayFrom, Rate, Volume;
};
TLoadObjectHandles LoadObjectHandles(TLumaGRIDObjectLoadObjectCommand& command, TCustomSubTracksSpurControl& track);
// The preview square at the command's right end, top-aligned to its row; empty when the
// command is narrower than from its load time two squares wide. A file dropped on it goes
// to the command's drop-action menu.
inline constexpr int32_t kLoadObjectPreviewSize = 32;
QRect LoadObjectPreviewRect(TLumaGRIDObjectLoadObjectCommand& command, TCustomSubTracksSpurControl& track);
// The number of object tracks several dropped pictures alternate over: the smallest P from
// 2 up to files with (F + S) x P >= S + 2 x F + 3 s, else files (times in ms).
int32_t DropTrackCount(int32_t files, int64_t fadeMs, int64_t showMs);
// A dropped picture, video or sound file given to the command: the media object's source
// and streams or image slot 0, the duration (fitLength: 2 x F + S, or a clip's length up to
// the settings' limit when they fit commands to videos), the texture sizes that keep the
// vertex count. Under the store's exclusive access.
void AssignDroppedMedia(TLumaGRIDObjectLoadObjectCommand& command, const std::string& fileName, bool fitLength);
// The texts its box shows in the row: "Draw object of device[n]" for a real connection to
// another device, else the layout, the image slot and (withMasks) the masks with content.
std::vector<std::string> LoadObjectRowTexts(TLumaGRIDObjectLoadObjectCommand& command, bool withMasks);
// Its hint: parts 1 (the time of the drag mode), 2 (all times and what it loads, or the
// device whose object it draws) and 4; empty for drag mode 0.
std::string LoadObjectHintText(TLumaGRIDObjectLoadObjectCommand& command, int32_t dragMode, int32_t parts);
// A render-target slot's size ("512x512") and its " +MB@" / " +DB@" buffers.
std::string LoadObjectRenderTargetSize(TLumaGRIDObjectLoadObjectCommand& command, int32_t slot);
std::string LoadObjectRenderTargetBuffers(TLumaGRIDObjectLoadObjectCommand& command, int32_t slot);
// The header's lines of what it loads: per image slot video, render target or picture
// (I - / M<n> - ), its form and Z-image, and audio without video.
void AppendLoadObjectStatusLines(TLumaGRIDObjectLoadObjectCommand& command, std::vector<TLumaGRIDHeaderLine>& lines);
// Its drawing, mouse and hint over the fade-values commands' (which the others keep), and
// the drop-action menu of a file dropped on it.
void InstallLoadObjectTrackHooks();
void RemoveLoadObjectTrackHooks();

// ---- The tracks' popups ----
// "PopupMenu_LumaGRIDSpur" (every LumaGRID track's) and "PopupMenu_HeaderPanel_LumaGRIDSpur"
// (their headers': the camera of the track's address, its size and selection).
QMenu* LumaGRIDSpurPopupMenu();
QMenu* LumaGRIDSpurHeaderPopupMenu();
// The header popup at the mouse, for track.
void PopupLumaGRIDHeaderMenu(TLumaGRIDCustomSpurControl& track);
void FreeLumaGRIDTrackMenus();

// ---- The load commands' context menu and tick ----
// "PopupMenu_LumaGRID_LoadImageCommand": the command entries of the other command menus,
// then "Reload image(s)" and "Rebuild image(s)" for the selected load commands.
QMenu* LumaGRIDLoadImageCommandPopupMenu();
// Every selected object load command takes its pictures again and tells its device, every
// modifier load command its picture; rebuild reads the source files, not the prepared ones.
void ReloadSelectedCommands(bool rebuild);
// The menu at a right click on a load command; the focused object load command's
// automatic selection at the store's tick, while the store's updates are enabled.
// The set and fade commands' popup (PopupMenu_LumaGRID_SetStatusCommand).
QMenu* LumaGRIDSetStatusCommandPopupMenu();
void InstallLoadCommandTrackHooks();
void RemoveLoadCommandTrackHooks();

// ---- Row hints ----
// What the devices show now for a row's class, as lines appended to the row's hint: the
// global track tells a disabled screen or global device, else the global values; the
// object track what the object, scene, light, fog, mask-coordinate and modifier devices
// of the address hold for the row (the object's set-parameters record in full, the shader
// variables away from their defaults), the current load-object command's pictures and
// drawn device, and "???" for the rows that have no device values.
std::string LumaGRIDGlobalRowHint(const TCustomSubTrackCommand::TClass* rowClass);
std::string LumaGRIDObjectRowHint(const TCustomSubTrackCommand::TClass* rowClass, int32_t address);

// ---- The automatic selection of the commands that follow a load-object command ----
// Re-runs the selection for the edited or focused command when the drag mode (mode, or the
// timeline's own with 0), the single mode or the Alt and Ctrl keys changed, or a refresh
// was requested; 1 when it ran. track: the track under the mouse (nullptr: none).
int32_t UpdateAutoSelection(TLumaGRIDObjectLoadObjectCommand& command, int32_t mode, TCustomSpurControl* track);
// Forgets the last run, its store and the mode it ran for (the unit's end).
void ResetAutoSelection();
// One run under the store's exclusive access, within 10 s of the master tick: registers the
// commands of the object (and of their groups and their objects, unless Alt is held; with
// Alt and Ctrl the groups but no further objects) as commands in progress with the drag
// each follows. Moving the mouse 10 pixels with no button held cancels it.
void AutoSelectCommands(TLumaGRIDObjectLoadObjectCommand& command, int32_t mode, TCustomSpurControl* trackUnderMouse);
// Until the run is cancelled: a mouse button held or the mouse near where the run began.
bool AutoSelectStillWanted();
void RequestAutoSelectionRefresh();
bool AutoSelectionRefreshRequested();

// The engine's LumaGRID manager (nullptr without one).
TLumaGRIDManager* EngineLumaGRIDManager();

// "IC_TRACK_LUMAGRID_GLOBAL" and "IC_TRACK_LUMAGRID_OBJECT".
const QImage& LumaGRIDGlobalTrackIcon();
const QImage& LumaGRIDObjectTrackIcon();

// Writes to the program log under "lumaGRID track".
void LogTrackMessage(const std::string& text);

// Unit start and end ("LumaGRID_SpurControl"): the icons, the address usage, both sub-track
// tables, and the two track classes installed over the plain descriptors.
void InitUnit_LumaGRID_SpurControl();
void FinalizeUnit_LumaGRID_SpurControl();
