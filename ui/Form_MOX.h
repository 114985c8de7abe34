#pragma once
// Base classes of the program's windows: TFormMOX (every tool, editor and output window),
// TFormMOXDialog (every modal dialog) and TMOXPopupMenu. All of it runs on the user-interface
// thread. Periodic work never runs on timers of its own: the main window's idle loop calls
// IdleUpdate of every window (and IdleUpdateMOXDialogs for the open dialogs) with the master
// tick of that pass.
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Global_StartupManager.h"

class QKeySequence;
class QMimeData;

class TFormMOX;

// ---- Program-wide state ----

// True while a TFormMOXDialog runs ShowModal or a TMOXPopupMenu is open.
bool IsMOXBusy();

// The window-shadow setting ("ShowMOXFormWindowShadows" in "Global Settings", default true),
// read on first use. Setting it writes it at once and re-applies it to every floating window
// of MainWindowList. Only this program's windows change: the shadow is a hint of each
// window, never a desktop-wide setting.
bool GetMOXFormWindowShadows();
void SetMOXFormWindowShadows(bool enable);
// Adds (enable) or removes the shadow of one window's flags.
void SetWindowClassDropShadow(Qt::WindowFlags& flags, bool enable);

// Alpha blending of a window: on below 255 with that value, off at 255 and above; the
// optional track bar is moved to the value.
class QAbstractSlider;
void SetFormAlphaBlend(QWidget* form, int value, QAbstractSlider* trackBar = nullptr);

// WriteLogLine to the program log with the source "MOX window manager".
void LogWindowManagerMessage(const std::string& text);

// The TFormMOX activated last; nullptr when none or when it was freed.
TFormMOX* GetLastActiveMOXForm();

// ---- Geometry helpers (pure, so that fitting can be checked with any monitor layout) ----

// Shrinks bounds to the rectangle's width and height when larger, then shifts it into the
// rectangle: right when the left edge lies outside, then left, then down, then up.
QRect FitBoundsIntoRect(const QRect& bounds, const QRect& fit);
// The same shifts without shrinking: a larger window keeps its right and bottom edges inside.
QRect ShiftBoundsIntoRect(const QRect& bounds, const QRect& area);
// Index of the monitor (given as rectangles) that contains the point, else of the one
// nearest to it; -1 for an empty list.
int NearestMonitorIndex(const std::vector<QRect>& monitors, QPoint point);
// The whole rectangle (wholeMonitor) or the work area of the monitor nearest to the point.
QRect MonitorRectNearestTo(QPoint point, bool wholeMonitor);
// The rectangle of the whole virtual desktop.
QRect VirtualDesktopRect();

// ---- Menus and keys (used by the tool-window container and the editor windows) ----

// Depth-first search of the menu's actions for one with that shortcut; runs it when it is
// enabled. True when one was found.
bool ExecuteMenuShortCut(QWidget* menu, const QKeySequence& shortcut);
// The focused control is a group box or a list or tree view, which take the keys themselves.
bool ActiveControlTakesKeys();

// ---- TFormMOX ----

enum class TCloseAction { caNone, caHide, caFree };

class TFormMOX : public QWidget, public TMainWindowListItem {
  Q_OBJECT

 public:
  // name is the object name (logged at creation; the class name when empty).
  explicit TFormMOX(QWidget* parent = nullptr, const std::string& name = {});
  ~TFormMOX() override;

  // The sort key of the window list and of the tool-window tabs.
  int32_t GetTag() const override { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }
  std::string GetName() const;
  std::string GetCaption() const;
  void SetCaption(const std::string& caption);

  // ---- Virtual operations ----
  // Files dropped on the window (links already resolved); empty in the base.
  virtual void FilesDropped(const std::vector<std::string>& files, QPoint dropPoint);
  // Drag and drop of file lists ("text/uri-list"); point in window coordinates. Effect is
  // what the drop would do; Qt::IgnoreAction refuses it.
  virtual void DragEnter(const QMimeData* data, QPoint point, Qt::DropAction& effect);
  virtual void DragOver(QPoint point, Qt::DropAction& effect);
  virtual void Drop(const QMimeData* data, QPoint point, Qt::DropAction& effect);
  virtual void DragLeave();
  // Window settings in the global settings INI. Overrides write or read their own section
  // and then call the inherited one.
  virtual void SaveSettings();
  virtual void LoadSettings();
  // The periodic update from the main window's idle loop; nowMs is that pass's master tick.
  virtual void IdleUpdate(QObject* sender, uint32_t nowMs);
  virtual void IdleUpdateEx(QObject* sender, uint32_t nowMs, intptr_t extra);

  // ---- Event handlers; a descendant's handler calls the inherited one first ----
  virtual void FormActivate();
  virtual void FormDeactivate();
  virtual void FormResize();
  // canClose becomes true only when the session ends or it was true and the exit is
  // confirmed; a refused close hides the window (hidden by user) and shows the main window.
  virtual void FormCloseQuery(QObject* sender, bool& canClose);
  // caFree while the program shuts down, caNone otherwise. The window is only hidden either
  // way; its owner frees it at the program's exit.
  virtual void FormClose(TCloseAction& action);
  // The wheel when no control has the focus; true when handled. HasMouseWheelHandler tells
  // whether the window has such a handler at all (the base has none).
  virtual bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta,
                              QPoint mousePos);
  virtual bool HasMouseWheelHandler() const { return false; }

  // ---- Fitting to the monitor ----
  // The rectangle the window is fitted into: the whole virtual desktop when the window is
  // invisible or spanDesktop; otherwise the monitor nearest to the point 10 pixels left of
  // and above the centre of rect (useRectCentre) or of the window, its whole rectangle with
  // the full-monitor flag, else its work area.
  void GetFitRect(QRect& rect, bool useRectCentre, bool spanDesktop) const;
  // A top-level window, not docked into another.
  bool IsFloating() const { return isWindow(); }
  // The outer bounds (frame included) as the fitting sees them.
  QRect Bounds() const;
  void SetBounds(const QRect& bounds);
  QRect RememberedBounds() const { return rememberedBounds_; }
  bool BoundsChanged() const { return boundsChanged_; }

  // ---- Flags ----
  // Accept drags of file lists that hold a project file (link effect) from the next
  // activation on.
  bool AcceptOLEDrop() const { return acceptOLEDrop_; }
  void SetAcceptOLEDrop(bool value) { acceptOLEDrop_ = value; }
  // Accept drops of files of every type (at once); project-only OLE drops win when both are set.
  bool AcceptFileDrops() const { return acceptFileDrops_; }
  void SetAcceptFileDrops(bool value);
  bool FullMonitor() const { return fullMonitor_; }
  void SetFullMonitor(bool value) { fullMonitor_ = value; }
  bool KeepOnFullscreenMonitor() const { return keepOnFullscreenMonitor_; }
  void SetKeepOnFullscreenMonitor(bool value) { keepOnFullscreenMonitor_ = value; }
  // The user closed the window, so it is only hidden (the window list stores its negation).
  bool HiddenByUser() const { return hiddenByUser_; }
  void SetHiddenByUser(bool value) { hiddenByUser_ = value; }
  bool KeepSizeable() const { return keepSizeable_; }
  void SetKeepSizeable(bool value) { keepSizeable_ = value; }
  // The window paints its whole client area itself.
  bool NoEraseBackground() const { return noErase_; }
  void SetNoEraseBackground(bool value);
  // The maximised window covers the whole virtual desktop (output window).
  bool SpanDesktop() const { return spanDesktop_; }
  void SetSpanDesktop(bool value);
  bool SpanWithFrame() const { return spanWithFrame_; }
  void SetSpanWithFrame(bool value) { spanWithFrame_ = value; }
  // The bounds a maximised span-desktop window takes: the fit rectangle, grown by the frame
  // with span-with-frame.
  QRect SpanDesktopRect() const;

  // The caption panel settings: the distance key is the window's name followed by
  // "_CaptionPanelDistanceFromRightBorder" in "Global Settings". No window sets a panel yet.
  bool CaptionPanelActive() const { return captionPanelActive_; }
  void SetCaptionPanelActive(bool value);
  QWidget* CaptionPanel() const { return captionPanel_; }
  void SetCaptionPanel(QWidget* panel);
  int32_t CaptionPanelDistanceFromRightBorder() const { return captionPanelDistance_; }
  void SetCaptionPanelDistanceFromRightBorder(int32_t value);
  std::string CaptionPanelDistanceKey() const;

  // The window's menus, searched by the tool-window container's shortcut handling.
  QMenuBar* MainMenu() const { return mainMenu_; }
  void SetMainMenu(QMenuBar* menu) { mainMenu_ = menu; }
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  // The file names of the drag in progress (links resolved).
  const std::vector<std::string>& DroppedFiles() const { return droppedFiles_; }
  // Local files of a uri-list, each symbolic link replaced by its target; a name that
  // cannot be resolved is left out.
  static std::vector<std::string> ReadDroppedFileNames(const QMimeData* data);

 protected:
  bool event(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void NoteBoundsChanged();
  void FitToMonitor();
  bool ForwardKeyToMainWindow(QKeyEvent* event, bool press);
  void ApplyShadowSetting();
  friend void SetMOXFormWindowShadows(bool enable);

  int32_t tag_ = 0;
  bool acceptOLEDrop_ = false;
  bool acceptFileDrops_ = false;
  bool oleDropRegistered_ = false;
  std::vector<std::string> droppedFiles_;
  QRect rememberedBounds_;
  bool fullMonitor_ = false;
  bool keepOnFullscreenMonitor_ = false;
  bool hiddenByUser_ = false;
  bool keepSizeable_ = true;
  bool noErase_ = false;
  bool captionPanelActive_ = false;
  QPointer<QWidget> captionPanel_;
  int32_t captionPanelDistance_ = 0;
  bool captionPanelRelayoutRequested_ = false;
  bool spanDesktop_ = false;
  bool spanWithFrame_ = false;
  bool lastFloating_ = true;
  bool boundsChanged_ = false;
  bool shadow_ = true;
  bool inWheel_ = false;
  QPointer<QMenuBar> mainMenu_;
  QPointer<QMenu> popupMenu_;
};

// ---- TFormMOXDialog ----

// Modal results; the same numbers as the message-box answers (IDOK, IDCANCEL, IDYES, ...).
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

class TFormMOXDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr uint32_t KeepOnTopIntervalMS = 2000;

  explicit TFormMOXDialog(QWidget* parent = nullptr);
  ~TFormMOXDialog() override;

  // Places the dialog (at the cursor, or exactly where the last dialog of the same size
  // opened when the cursor lies inside that rectangle), counts it in IsMOXBusy and runs it
  // modally. Returns the modal result (mrOk from accept, mrCancel from reject and Escape,
  // or what was passed to SetModalResult).
  int ShowModal();
  // Ends the modal loop with that result.
  void SetModalResult(int result) { done(result); }
  void accept() override { done(mrOk); }
  void reject() override { done(mrCancel); }

  // Busy dialogs are not lifted to the top; callers bracket long work and nested dialogs.
  bool IsBusy() const;
  void SetBusy(bool busy);
  bool OpenAtCursor() const { return openAtCursor_; }
  void SetOpenAtCursor(bool value) { openAtCursor_ = value; }
  bool ShadowAllowed() const { return shadowAllowed_; }
  void SetShadowAllowed(bool value) { shadowAllowed_ = value; }

  // The work area of the monitor nearest to the dialog's centre for a top-level dialog in
  // normal or maximised state while the primary mouse button is up; else the whole desktop.
  void GetMonitorRect(QRect& rect) const;
  // Shifts the dialog into GetMonitorRect (left, right, top, bottom) and off the monitors of
  // the full-screen output. Runs after every move and resize while the application is active.
  void KeepFormOnMonitor();

  // The keep-on-top check, every KeepOnTopIntervalMS of the master tick: while the
  // application is active, the dialog visible and the program started, a dialog that is not
  // busy is made topmost (a busy topmost one is made normal again).
  virtual void IdleUpdate(QObject* sender, uint32_t nowMs);
  bool IsTopmostNow() const { return topmostNow_; }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetTopmost(bool topmost);

  std::atomic<int32_t> busyCount_{0};
  bool topmostNow_ = false;
  bool neverLiftedYet_ = true;
  bool inPlacement_ = false;
  bool openAtCursor_ = true;
  bool shadowAllowed_ = true;
  bool keepOnTopStarted_ = false;
  uint32_t lastKeepOnTopTick_ = 0;
};

// Every TFormMOXDialog that exists, in creation order.
const std::vector<TFormMOXDialog*>& MOXDialogList();
// Runs IdleUpdate of every dialog (the main window's idle loop calls it).
void IdleUpdateMOXDialogs(QObject* sender, uint32_t nowMs);
// The bounds of the dialog ShowModal opened last (empty before the first).
QRect LastDialogRect();
void ResetLastDialogRectForTests();

// ---- TMOXPopupMenu ----

// Counts itself in IsMOXBusy while it is open, however it was opened.
class TMOXPopupMenu : public QMenu {
  Q_OBJECT

 public:
  using QMenu::QMenu;
  ~TMOXPopupMenu() override;
  // Pops the menu up at the screen point and waits for the choice; nullptr when none.
  QAction* Popup(int x, int y);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool counted_ = false;
};
