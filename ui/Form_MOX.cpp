/*
 * Keeps the program's windows, dialogs and popup menus on a monitor, decides what closing them
 * does, and routes their file drops, keys and wheel turns. A move or resize of a window only marks
 * its bounds as changed, and a later IdleUpdate does the fitting; a dialog is corrected inside the
 * event itself. A drag reads its file names on entry, and the move events judge that stored list
 * until the drop reads it afresh. Dialogs and popup menus share one counter, which IsMOXBusy
 * tests.
 */
#include "ui/Form_MOX.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "foundation/InputState.h"
#include "ui/MOX_WindowServices.h"

namespace fs = std::filesystem;

namespace {

const char* const kGlobalSettingsSection = "Global Settings";
const char* const kShadowsKey = "ShowMOXFormWindowShadows";

// A counter and not a flag, because menus and dialogs nest: a menu opened inside a dialog takes it
// from 1 to 2 and back to 1, so the program stays busy until the dialog ends too.
std::atomic<int32_t> gModalCounter{0};
bool gShadowSettingRead = false;
bool gShadowSetting = true;
// Becomes null by itself when the window is destroyed, so GetLastActiveMOXForm cannot hand out a
// freed window.
QPointer<TFormMOX> gLastActiveMOXForm;
std::vector<TFormMOXDialog*> gDialogList;
QRect gLastDialogRect;

// Holds one count for the life of a scope, so every way out of it gives the count back. Copying is
// forbidden because a copy would subtract in its destructor without ever having added.
struct TModalCount {
  TModalCount() { gModalCounter.fetch_add(1); }
  ~TModalCount() { gModalCounter.fetch_sub(1); }
  TModalCount(const TModalCount&) = delete;
  TModalCount& operator=(const TModalCount&) = delete;
};

// The keys that arrive as application commands on the other platform: media and browser
// keys of multimedia keyboards.
bool IsApplicationCommandKey(int key) {
  switch (key) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaStop:
    case Qt::Key_MediaPrevious:
    case Qt::Key_MediaNext:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaRecord:
    case Qt::Key_VolumeDown:
    case Qt::Key_VolumeMute:
    case Qt::Key_VolumeUp:
    case Qt::Key_Back:
    case Qt::Key_Forward:
    case Qt::Key_Stop:
    case Qt::Key_Refresh:
    case Qt::Key_HomePage:
    case Qt::Key_Search:
    case Qt::Key_Favorites:
      return true;
    default:
      return false;
  }
}

// Alt combinations, Alt alone and F10: what the other platform calls system keys.
bool IsSystemKey(const QKeyEvent& event) {
  return (event.modifiers() & Qt::AltModifier) || event.key() == Qt::Key_Alt ||
         event.key() == Qt::Key_F10;
}

// The point 10 pixels left of and above the centre of rect.
QPoint FitReferencePoint(const QRect& rect) {
  // For a 1920 x 1080 rectangle at 0,0 this is 950,530. The offset settles ties: a window centred
  // exactly on the border between two side-by-side monitors counts as being on the left one.
  return QPoint(rect.left() + rect.width() / 2 - 10, rect.top() + rect.height() / 2 - 10);
}

// Zero for a point inside the rectangle. QRect's right and bottom are the last pixels inside, so
// for x from 0 to 1919 a point at 1925 gives dx = 6. The 64-bit type keeps the squares from
// overflowing.
int64_t SquaredDistance(const QRect& rect, QPoint point) {
  const int64_t dx = point.x() < rect.left()    ? rect.left() - point.x()
                     : point.x() > rect.right() ? point.x() - rect.right()
                                                : 0;
  const int64_t dy = point.y() < rect.top()      ? rect.top() - point.y()
                     : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                 : 0;
  return dx * dx + dy * dy;
}

void ConnectSessionEnd() {
  // Each window constructor calls this, but one connection is enough. Without an application
  // object the flag stays false, so the next window tries again.
  static bool connected = false;
  if (connected || !qApp) return;
  connected = true;
  // The desktop session asks the program to save its data before it ends.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                   [](QSessionManager&) { WindowsSessionEnding.store(true); });
}

}  // namespace

// ---- Program-wide state ----

bool IsMOXBusy() { return gModalCounter.load() > 0; }

bool GetMOXFormWindowShadows() {
  if (!gShadowSettingRead) {
    gShadowSetting = ReadGlobalBool(kGlobalSettingsSection, kShadowsKey, true);
    gShadowSettingRead = true;
  }
  return gShadowSetting;
}

void SetMOXFormWindowShadows(bool enable) {
  // The getter loads the stored value on first use, so the comparison is against the real setting,
  // and setting the same value again neither writes nor touches a window.
  if (GetMOXFormWindowShadows() == enable) return;
  gShadowSetting = enable;
  WriteGlobalBool(kGlobalSettingsSection, kShadowsKey, enable);
  // Entries that are no TFormMOX give null from the cast and are passed over, as are docked
  // windows, which have no top-level window of their own.
  for (TMainWindowListItem* item : MainWindowList) {
    if (auto* form = dynamic_cast<TFormMOX*>(item); form && form->IsFloating())
      form->ApplyShadowSetting();
  }
}

void SetWindowClassDropShadow(Qt::WindowFlags& flags, bool enable) {
  // The Qt hint is a negative one, it suppresses the shadow, hence the inversion.
  flags.setFlag(Qt::NoDropShadowWindowHint, !enable);
}

void LogWindowManagerMessage(const std::string& text) {
  WriteLogLine(text, true, "MOX window manager");
}

TFormMOX* GetLastActiveMOXForm() { return gLastActiveMOXForm.data(); }

// ---- Geometry helpers ----

QRect ShiftBoundsIntoRect(const QRect& bounds, const QRect& area) {
  QRect r = bounds;
  // Each step works on the result of the one before, so the order decides what happens to an
  // oversized window. In an area from 0 to 199, a window from -50 to 249 first moves to 0..299 and
  // then to -100..199.
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.top() < area.top()) r.moveTop(area.top());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  return r;
}

QRect FitBoundsIntoRect(const QRect& bounds, const QRect& fit) {
  QRect r = bounds;
  // Shrinking has to come before shifting, or the result could still stick out. A window 2500 wide
  // at x = 100 on a monitor from 0 to 1919 becomes 1920 wide, covers 100..2019 and is then shifted
  // left to 0.
  if (r.width() > fit.width()) r.setWidth(fit.width());
  if (r.height() > fit.height()) r.setHeight(fit.height());
  return ShiftBoundsIntoRect(r, fit);
}

int NearestMonitorIndex(const std::vector<QRect>& monitors, QPoint point) {
  int best = -1;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t d = SquaredDistance(monitors[i], point);
    // The strict comparison keeps the earlier index on a tie, for instance with mirrored monitors
    // that share one rectangle.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

QRect MonitorRectNearestTo(QPoint point, bool wholeMonitor) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<QRect> rects;
  rects.reserve(screens.size());
  for (QScreen* s : screens) rects.push_back(s->geometry());
  // The monitor is chosen by its whole rectangle even when the work area is wanted, so a point
  // over a taskbar still belongs to the monitor beneath it. The index fits both lists because they
  // were filled in the same order.
  const int index = NearestMonitorIndex(rects, point);
  if (index < 0) return QRect();
  QScreen* screen = screens[index];
  return wholeMonitor ? screen->geometry() : screen->availableGeometry();
}

QRect VirtualDesktopRect() {
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->virtualGeometry() : QRect();
}

// ---- Menus and keys ----

bool ExecuteMenuShortCut(QWidget* menu, const QKeySequence& shortcut) {
  if (!menu || shortcut.isEmpty()) return false;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->shortcuts().contains(shortcut)) {
      // A disabled action still counts as found: the search ends and the caller learns that the
      // shortcut is taken, so no other action with the same keys runs in its place.
      if (action->isEnabled()) action->trigger();
      return true;
    }
    // The test against the menu itself stops endless recursion when a menu lists itself as its own
    // submenu.
    if (QMenu* sub = action->menu(); sub && sub != menu && ExecuteMenuShortCut(sub, shortcut))
      return true;
  }
  return false;
}

bool ActiveControlTakesKeys() {
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QGroupBox*>(focus) || qobject_cast<QAbstractItemView*>(focus);
}

// ---- TFormMOX ----

TFormMOX::TFormMOX(QWidget* parent, const std::string& name) : QWidget(parent) {
  const std::string logName = name.empty() ? std::string("TFormMOX") : name;
  LogWindowManagerMessage("Creating [" + logName + "]...");
  if (!name.empty()) setObjectName(QString::fromStdString(name));
  ConnectSessionEnd();
  if (isWindow()) ApplyShadowSetting();
  rememberedBounds_ = Bounds();
  LogWindowManagerMessage("Creating [" + logName + "] OK");
}

// The cast matters because TFormMOX has two base classes and the list stores pointers to the
// second one. Erasing a window that is not in the list does nothing.
TFormMOX::~TFormMOX() {
  // The window list must never hold a freed window.
  std::erase(MainWindowList, static_cast<TMainWindowListItem*>(this));
}

std::string TFormMOX::GetName() const {
  const QString name = objectName();
  // The fallback means that unnamed windows of one class share a name, and with it the settings
  // key built by CaptionPanelDistanceKey.
  return name.isEmpty() ? std::string(metaObject()->className()) : name.toStdString();
}

std::string TFormMOX::GetCaption() const { return windowTitle().toStdString(); }

void TFormMOX::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TFormMOX::FilesDropped(const std::vector<std::string>&, QPoint) {}

std::vector<std::string> TFormMOX::ReadDroppedFileNames(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const std::string name = url.toLocalFile().toStdString();
    if (name.empty()) continue;
    // The overloads with an error code do not throw, so a file that cannot be examined drops only
    // itself from the list and not the whole drag.
    std::error_code ec;
    const fs::path path(name);
    if (fs::is_symlink(path, ec)) {
      // A link hands on what it points to; a dangling one is left out.
      const fs::path target = fs::canonical(path, ec);
      if (ec) continue;
      files.push_back(target.string());
    } else {
      if (ec) continue;
      files.push_back(ConvertToLongPathFileName(name));
    }
  }
  return files;
}

void TFormMOX::DragEnter(const QMimeData* data, QPoint point, Qt::DropAction& effect) {
  effect = Qt::IgnoreAction;
  // Read here and kept, because DragOver receives no mime data and has only this list to judge by.
  droppedFiles_ = ReadDroppedFileNames(data);
  DragOver(point, effect);
}

void TFormMOX::DragOver(QPoint, Qt::DropAction& effect) {
  effect = Qt::IgnoreAction;
  if (droppedFiles_.empty()) return;
  // Once the project target is registered it takes precedence over plain file drops: a drag
  // without a project file is refused even if acceptFileDrops_ is set. One project file among
  // several is enough, and FilesDropped then receives the whole list.
  if (oleDropRegistered_) {
    // Drags through the project-aware target are offered for project files only.
    const bool anyProject = std::any_of(droppedFiles_.begin(), droppedFiles_.end(),
                                        [](const std::string& f) { return IsProjectFile(f, true); });
    if (anyProject) effect = Qt::LinkAction;
  } else if (acceptFileDrops_) {
    effect = Qt::CopyAction;
  }
}

void TFormMOX::Drop(const QMimeData* data, QPoint point, Qt::DropAction& effect) {
  droppedFiles_ = ReadDroppedFileNames(data);
  // The drop is judged by the same rule as the drag, so an override of DragOver governs both.
  DragOver(point, effect);
  if (effect != Qt::IgnoreAction) {
    // The handler gets a copy and the member is emptied first, so DroppedFiles no longer reports a
    // drag in progress, and a new drag begun while the handler runs cannot change the list it is
    // reading.
    const std::vector<std::string> files = droppedFiles_;
    droppedFiles_.clear();
    FilesDropped(files, point);
  }
  droppedFiles_.clear();
}

void TFormMOX::DragLeave() { droppedFiles_.clear(); }

void TFormMOX::SaveSettings() {
  if (captionPanelActive_)
    WriteGlobalInteger(kGlobalSettingsSection, CaptionPanelDistanceKey(), captionPanelDistance_);
}

void TFormMOX::LoadSettings() {
  if (captionPanelActive_)
    captionPanelDistance_ =
        ReadGlobalInteger(kGlobalSettingsSection, CaptionPanelDistanceKey(), captionPanelDistance_);
}

void TFormMOX::IdleUpdate(QObject*, uint32_t) {
  // The change mark survives this return, so a window moved while hidden is fitted once it is
  // visible again.
  if (!isVisible() || ProgramClosing.load()) return;

  const bool floating = IsFloating();
  if (floating != lastFloating_) lastFloating_ = floating;

  // With the left button down the user may still be dragging the window. The mark stays set, and
  // the first pass after the release does the fitting.
  if (floating && boundsChanged_ && !IsMouseButtonDownIfActive(Qt::LeftButton)) {
    IMOXOutputWindow* output = GetMOXOutputWindow();
    const bool fullScreenOutput =
        output && output->OutputWindowWidget() == this && output->IsOutputFullScreen();
    if (!fullScreenOutput) FitToMonitor();
  }

  if (captionPanelActive_) captionPanelRelayoutRequested_ = false;
}

void TFormMOX::IdleUpdateEx(QObject* sender, uint32_t nowMs, intptr_t) {
  IdleUpdate(sender, nowMs);
}

void TFormMOX::FitToMonitor() {
  // Cleared before the bounds are set, since SetBounds can raise move and resize events that set
  // the mark again. A later pass then checks the new place, and one that finds nothing to correct
  // ends the chain.
  boundsChanged_ = false;
  const QRect bounds = Bounds();
  if (isMaximized()) {
    // While the 3D output is (going) full screen it owns the monitors' sizes.
    IMOXOutputWindow* output = GetMOXOutputWindow();
    if (spanDesktop_ && !(output && output->IsOutputFullScreenOrSwitching())) {
      const QRect span = SpanDesktopRect();
      if (bounds != span) {
        SetBounds(span);
        show();
      }
    }
  } else {
    QRect fit = bounds;
    GetFitRect(fit, false, spanDesktop_);
    QRect r = FitBoundsIntoRect(bounds, fit);
    // Maximised windows do not get here, and a window flagged to stay on the full-screen output's
    // monitor is left where it is.
    if (windowState() == Qt::WindowNoState && !keepOnFullscreenMonitor_)
      r = MoveRectOffFullscreenMonitors(r);
    if (r != bounds) SetBounds(r);
  }
  rememberedBounds_ = Bounds();
}

void TFormMOX::GetFitRect(QRect& rect, bool useRectCentre, bool spanDesktop) const {
  if (!isVisible() || spanDesktop) {
    rect = VirtualDesktopRect();
    return;
  }
  rect = MonitorRectNearestTo(FitReferencePoint(useRectCentre ? rect : Bounds()), fullMonitor_);
}

// A docked window has no frame, so its plain geometry, relative to the parent, is used.
QRect TFormMOX::Bounds() const { return isWindow() ? frameGeometry() : geometry(); }

void TFormMOX::SetBounds(const QRect& bounds) {
  if (!isWindow()) {
    setGeometry(bounds);
    return;
  }
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  // For a top-level window move() places the frame's corner but resize() sets the client size, so
  // the frame's share is taken off. With a frame of 816 x 639 around a client of 800 x 600, bounds
  // of 1000 x 700 lead to resize(984, 661).
  const int extraWidth = frame.width() - client.width();
  const int extraHeight = frame.height() - client.height();
  move(bounds.topLeft());
  resize(std::max(0, bounds.width() - extraWidth), std::max(0, bounds.height() - extraHeight));
}

QRect TFormMOX::SpanDesktopRect() const {
  QRect r = VirtualDesktopRect();
  if (spanWithFrame_ && !(windowFlags() & Qt::FramelessWindowHint)) {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // Pushes the frame outside the desktop so that the client area covers it exactly. With 8-pixel
    // side borders the offsets are -8 and +8, and a desktop from 0 to 1919 becomes -8..1927.
    r.adjust(frame.left() - client.left(), frame.top() - client.top(),
             frame.right() - client.right(), frame.bottom() - client.bottom());
  }
  return r;
}

void TFormMOX::SetAcceptFileDrops(bool value) {
  acceptFileDrops_ = value;
  // Both kinds of drop share Qt's single switch, so turning plain file drops off must not cut off
  // a registered project target.
  setAcceptDrops(acceptFileDrops_ || oleDropRegistered_);
}

void TFormMOX::SetNoEraseBackground(bool value) {
  if (noErase_ == value) return;
  noErase_ = value;
  // Qt then no longer clears the background before painting, so the window's paint code has to
  // fill every pixel or old content stays visible.
  setAttribute(Qt::WA_OpaquePaintEvent, value);
  update();
}

void TFormMOX::SetSpanDesktop(bool value) {
  if (spanDesktop_ == value) return;
  spanDesktop_ = value;
  // A maximised window takes the new rectangle at the next fitting.
  if (isMaximized()) boundsChanged_ = true;
}

void TFormMOX::SetCaptionPanelActive(bool value) {
  if (captionPanelActive_ == value) return;
  captionPanelActive_ = value;
  if (value) {
    captionPanelDistance_ =
        ReadGlobalInteger(kGlobalSettingsSection, CaptionPanelDistanceKey(), captionPanelDistance_);
    captionPanelRelayoutRequested_ = true;
  }
}

void TFormMOX::SetCaptionPanel(QWidget* panel) {
  captionPanel_ = panel;
  if (!panel) return;
  // Parked out of sight until the re-layout places it.
  const QRect screen = VirtualDesktopRect();
  // Only a coordinate still within the screen size is changed. On a 1920 x 1080 desktop a panel at
  // 100,20 goes to 1920,1080, while one already at x = 2500 keeps its x.
  QPoint pos = panel->pos();
  if (pos.x() < screen.width()) pos.setX(screen.width());
  if (pos.y() < screen.height()) pos.setY(screen.height());
  panel->move(pos);
  panel->show();
  captionPanelRelayoutRequested_ = true;
}

void TFormMOX::SetCaptionPanelDistanceFromRightBorder(int32_t value) {
  if (captionPanelDistance_ == value) return;
  captionPanelDistance_ = value;
  if (captionPanelActive_) captionPanelRelayoutRequested_ = true;
}

std::string TFormMOX::CaptionPanelDistanceKey() const {
  return GetName() + "_CaptionPanelDistanceFromRightBorder";
}

void TFormMOX::FormActivate() {
  if (acceptOLEDrop_ && !oleDropRegistered_) {
    oleDropRegistered_ = true;
    setAcceptDrops(true);
  }
  gLastActiveMOXForm = this;
}

void TFormMOX::FormDeactivate() {}

void TFormMOX::FormResize() { captionPanelRelayoutRequested_ = true; }

void TFormMOX::FormCloseQuery(QObject* sender, bool& canClose) {
  // closeEvent passes in true, so an ordinary close succeeds only once the exit is confirmed. The
  // end of the session overrides both, so that no window holds it up.
  canClose = WindowsSessionEnding.load() || (canClose && ProgramExitConfirmed.load());
  // While the program is busy or closing, a refused close has no side effect: the window stays
  // visible and is not marked as hidden by the user.
  if (canClose || IsProgramBusy() || ProgramClosing.load()) return;
  QWidget* mainWindow = MOXMainWindowWidget();
  // A refused close sent by the main window itself must not hide anything, or the program would
  // run on without its main window.
  if (mainWindow && sender == mainWindow) return;
  hiddenByUser_ = true;
  hide();
  if (IMOXMainWindow* mw = GetMOXMainWindow()) mw->ShowMainWindow();
}

void TFormMOX::FormClose(TCloseAction& action) {
  action = ProgramClosing.load() ? TCloseAction::caFree : TCloseAction::caNone;
}

bool TFormMOX::FormMouseWheel(QObject*, Qt::KeyboardModifiers, int, QPoint) { return false; }

void TFormMOX::ApplyShadowSetting() {
  shadow_ = GetMOXFormWindowShadows();
  Qt::WindowFlags flags = windowFlags();
  SetWindowClassDropShadow(flags, shadow_);
  // Setting flags re-creates the native window, so it is avoided when nothing changes.
  if (flags == windowFlags()) return;
  const bool wasVisible = isVisible();
  setWindowFlags(flags);  // re-creates the native window, which hides it
  if (wasVisible) show();
}

void TFormMOX::NoteBoundsChanged() {
  // Moves that happen while the program is in the background are not recorded, so they neither
  // cause a refit nor replace the remembered bounds.
  if (IsFloating() && !ProgramClosing.load() && ApplicationIsActive.load()) {
    boundsChanged_ = true;
    rememberedBounds_ = Bounds();
  }
}

bool TFormMOX::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate:
      FormActivate();
      break;
    case QEvent::WindowDeactivate:
      FormDeactivate();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void TFormMOX::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  NoteBoundsChanged();
}

void TFormMOX::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The size of a minimised window is no place to return to and must not overwrite the remembered
  // bounds.
  if (!isMinimized()) NoteBoundsChanged();
  FormResize();
}

void TFormMOX::closeEvent(QCloseEvent* e) {
  bool canClose = true;
  FormCloseQuery(this, canClose);
  if (!canClose) {
    e->ignore();
    return;
  }
  // The starting value for overrides: a FormClose that leaves it alone has the close accepted, and
  // Qt then hides the window. The base replaces it in either case.
  TCloseAction action = TCloseAction::caHide;
  FormClose(action);
  if (action == TCloseAction::caNone)
    e->ignore();
  else
    e->accept();
}

bool TFormMOX::ForwardKeyToMainWindow(QKeyEvent* e, bool press) {
  IMOXMainWindow* mw = GetMOXMainWindow();
  // The main window is excluded because forwarding its own keys to itself would never end.
  if (!mw || mw->MainWindowWidget() == this) return false;
  if (IsSystemKey(*e)) {
    // A press that IsShortCut answers with true stops here and is not forwarded as well. Releases
    // are forwarded without asking.
    if (press && mw->IsShortCut(*e)) {
      e->accept();
      return true;
    }
    mw->ForwardKeyEvent(*e);
    e->accept();
    return true;
  }
  if (press && IsApplicationCommandKey(e->key())) {
    mw->ForwardKeyEvent(*e);
    e->accept();
    return true;
  }
  return false;
}

void TFormMOX::keyPressEvent(QKeyEvent* e) {
  if (!ForwardKeyToMainWindow(e, true)) QWidget::keyPressEvent(e);
}

void TFormMOX::keyReleaseEvent(QKeyEvent* e) {
  if (!ForwardKeyToMainWindow(e, false)) QWidget::keyReleaseEvent(e);
}

void TFormMOX::wheelEvent(QWheelEvent* e) {
  // A wheel event the focused control ignores travels up through its parents and arrives here
  // again. Ignoring that second arrival prevents endless recursion.
  if (inWheel_) {
    e->ignore();
    return;
  }
  // The window's own wheel handler comes first, for the place under the pointer that left
  // the wheel unused (the timeline); what it leaves goes to the focused control.
  if (HasMouseWheelHandler()) {
    const int delta = e->angleDelta().y();
    if (delta != 0 && FormMouseWheel(this, CurrentKeyboardModifiers(), delta, e->globalPosition().toPoint())) {
      e->accept();
      return;
    }
  }
  QWidget* focus = focusWidget();
  if (focus && focus != this && isAncestorOf(focus)) {
    // The focused control scrolls, wherever the mouse stands.
    QWheelEvent copy(focus->mapFromGlobal(e->globalPosition()), e->globalPosition(),
                     e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(), e->phase(),
                     e->inverted(), e->source());
    inWheel_ = true;
    QCoreApplication::sendEvent(focus, &copy);
    inWheel_ = false;
    // Carries the control's answer back to the original event, so Qt learns whether the wheel was
    // used.
    e->setAccepted(copy.isAccepted());
    return;
  }
  if (HasMouseWheelHandler()) {
    const int delta = e->angleDelta().y();
    if (delta != 0)
      FormMouseWheel(this, CurrentKeyboardModifiers(), delta, e->globalPosition().toPoint());
    e->accept();
    return;
  }
  QWidget::wheelEvent(e);
}

namespace {
void ApplyDropEffect(QDropEvent* e, Qt::DropAction effect) {
  if (effect == Qt::IgnoreAction) {
    e->ignore();
    return;
  }
  // A source may not offer the wanted action. A project drag wants a link, but from a source that
  // offers only copying it is accepted with the action the source proposes.
  if (e->possibleActions() & effect)
    e->setDropAction(effect);
  else
    e->setDropAction(e->proposedAction());
  e->accept();
}
}  // namespace

void TFormMOX::dragEnterEvent(QDragEnterEvent* e) {
  Qt::DropAction effect = Qt::IgnoreAction;
  DragEnter(e->mimeData(), e->position().toPoint(), effect);
  ApplyDropEffect(e, effect);
}

void TFormMOX::dragMoveEvent(QDragMoveEvent* e) {
  Qt::DropAction effect = Qt::IgnoreAction;
  DragOver(e->position().toPoint(), effect);
  ApplyDropEffect(e, effect);
}

void TFormMOX::dragLeaveEvent(QDragLeaveEvent* e) {
  DragLeave();
  e->accept();
}

void TFormMOX::dropEvent(QDropEvent* e) {
  Qt::DropAction effect = Qt::IgnoreAction;
  Drop(e->mimeData(), e->position().toPoint(), effect);
  ApplyDropEffect(e, effect);
}

// ---- TFormMOXDialog ----

TFormMOXDialog::TFormMOXDialog(QWidget* parent) : QDialog(parent) {
  gDialogList.push_back(this);
  shadowAllowed_ = GetMOXFormWindowShadows();
}

TFormMOXDialog::~TFormMOXDialog() { std::erase(gDialogList, this); }

bool TFormMOXDialog::IsBusy() const { return busyCount_.load() > 0; }

void TFormMOXDialog::SetBusy(bool busy) {
  // Calls are counted, so brackets may nest: after two calls with true, it takes two with false
  // before the dialog is lifted to the top again.
  if (busy)
    busyCount_.fetch_add(1);
  else
    busyCount_.fetch_sub(1);
}

int TFormMOXDialog::ShowModal() {
  TModalCount modal;
  ensurePolished();
  // The placement below depends on the size, so that is settled first. A size set explicitly
  // beforehand is kept.
  if (!testAttribute(Qt::WA_Resized)) adjustSize();

  Qt::WindowFlags flags = windowFlags();
  SetWindowClassDropShadow(flags, shadowAllowed_ && GetMOXFormWindowShadows() &&
                                      windowState() == Qt::WindowNoState);
  if (flags != windowFlags()) setWindowFlags(flags);

  // Outer size, frame included once the window system has told it.
  const QSize outer = frameGeometry().size().expandedTo(size());
  QRect r(pos(), outer);
  if (openAtCursor_) {
    const QPoint cursor = CurrentCursorPos();
    // Lets a run of equal dialogs open on one spot. After a 400 x 300 dialog at 500,300, a cursor
    // at 600,400 lies inside it and the next one opens at 500,300 too; otherwise it would be
    // centred on the cursor at 400,250.
    if (gLastDialogRect.contains(cursor) && gLastDialogRect.size() == outer)
      r.moveTopLeft(gLastDialogRect.topLeft());
    else
      r.moveTopLeft(QPoint(cursor.x() - outer.width() / 2, cursor.y() - outer.height() / 2));
    // Kept on the monitor before it shows, so the stored place is where it really opens.
    if (!ProgramClosing.load()) {
      const QRect monitor = MonitorRectNearestTo(r.center(), false);
      if (!monitor.isEmpty()) r = MoveRectOffFullscreenMonitors(ShiftBoundsIntoRect(r, monitor));
    }
    move(r.topLeft());
  }
  // Stored before exec blocks, so a dialog opened from within this one already sees it. Dragging
  // the dialog later does not change it.
  gLastDialogRect = r;
  return exec();
}

void TFormMOXDialog::GetMonitorRect(QRect& rect) const {
  const bool normalOrMaximized =
      !(windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen));
  // While the button is held the whole desktop is allowed; otherwise each move event of a drag
  // would pull the dialog back and it could never cross to another monitor.
  if (isWindow() && normalOrMaximized && !IsMouseButtonDownIfActive(Qt::LeftButton)) {
    const QRect frame = frameGeometry();
    rect = MonitorRectNearestTo(QPoint(frame.left() + frame.width() / 2,
                                       frame.top() + frame.height() / 2),
                                false);
    if (!rect.isEmpty()) return;
  }
  rect = VirtualDesktopRect();
}

void SetFormAlphaBlend(QWidget* form, int value, QAbstractSlider* trackBar) {
  if (form) {
    // Negative values count as 0, so 0 gives 0.0, 128 about 0.5, and 255 or more 1.0.
    const qreal opacity = value < 255 ? std::max(0, value) / 255.0 : 1.0;
    if (!qFuzzyCompare(form->windowOpacity(), opacity)) form->setWindowOpacity(opacity);
  }
  // The slider signals only a real change, so a slot that calls back here with the same value does
  // not loop.
  if (trackBar) trackBar->setValue(value);
}

void TFormMOXDialog::KeepFormOnMonitor() {
  if (ProgramClosing.load() || inPlacement_ || !ApplicationIsActive.load()) return;
  // move() below raises another move event, which calls this method again; the flag makes that
  // inner call return at once.
  inPlacement_ = true;
  QRect monitor;
  GetMonitorRect(monitor);
  const QRect bounds = frameGeometry();
  QRect r = ShiftBoundsIntoRect(bounds, monitor);
  if (r.intersects(monitor)) r = MoveRectOffFullscreenMonitors(r);
  if (r.topLeft() != bounds.topLeft()) move(r.topLeft());
  inPlacement_ = false;
}

void TFormMOXDialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  KeepFormOnMonitor();
}

void TFormMOXDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  KeepFormOnMonitor();
}

void TFormMOXDialog::SetTopmost(bool topmost) {
  topmostNow_ = topmost;
  // The native window's flag changes in place; changing the widget's flags would re-create
  // the window, hiding it and ending its modal loop.
  if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowStaysOnTopHint, topmost);
  if (topmost) raise();
}

void TFormMOXDialog::IdleUpdate(QObject*, uint32_t nowMs) {
  // The first call only starts the clock, so a dialog is not lifted before a full interval has
  // passed.
  if (!keepOnTopStarted_) {
    keepOnTopStarted_ = true;
    lastKeepOnTopTick_ = nowMs;
    return;
  }
  // The unsigned difference stays right when the tick wraps past 32 bits: from 4294966796 to 1500
  // it is 500 + 1500 = 2000, and the check runs.
  if (static_cast<uint32_t>(nowMs - lastKeepOnTopTick_) < KeepOnTopIntervalMS) return;
  // Set before the conditions below, so a pass they turn away also waits a full interval.
  lastKeepOnTopTick_ = nowMs;
  if (!ApplicationIsActive.load() || !isVisible() || !ProgramStarted.load()) return;
  if (QApplication::activePopupWidget()) return;

  QWidget* modal = QApplication::activeModalWidget();
  const bool otherModalLoop = modal && modal != this;
  // The first lift happens even if the dialog is already active; after that an active dialog needs
  // none. Only a busy dialog gives up its topmost state here, another modal loop just postpones
  // the lift.
  if (IsBusy() || otherModalLoop || (!neverLiftedYet_ && isActiveWindow())) {
    if (topmostNow_ && IsBusy()) SetTopmost(false);
    return;
  }
  neverLiftedYet_ = false;
  SetTopmost(true);
  if (IMOXOutputWindow* output = GetMOXOutputWindow()) output->UpdateMouseCursorHiding(true);
}

const std::vector<TFormMOXDialog*>& MOXDialogList() { return gDialogList; }

void IdleUpdateMOXDialogs(QObject* sender, uint32_t nowMs) {
  // A dialog may close or free another from its update: walk a copy and skip the gone.
  const std::vector<TFormMOXDialog*> dialogs = gDialogList;
  // Dialogs created during this pass are not in the copy and get their first update in the next
  // one.
  for (TFormMOXDialog* dialog : dialogs) {
    if (std::find(gDialogList.begin(), gDialogList.end(), dialog) != gDialogList.end())
      dialog->IdleUpdate(sender, nowMs);
  }
}

QRect LastDialogRect() { return gLastDialogRect; }
void ResetLastDialogRectForTests() { gLastDialogRect = QRect(); }

// ---- TMOXPopupMenu ----

TMOXPopupMenu::~TMOXPopupMenu() {
  // A menu destroyed while still counted gives its count back here; otherwise IsMOXBusy would stay
  // true for good.
  if (counted_) gModalCounter.fetch_sub(1);
}

QAction* TMOXPopupMenu::Popup(int x, int y) { return exec(QPoint(x, y)); }

void TMOXPopupMenu::showEvent(QShowEvent* e) {
  // The flag pairs each count with one release, whatever show and hide events arrive: a second
  // show adds nothing, and a hide without a counted show subtracts nothing.
  if (!counted_) {
    counted_ = true;
    gModalCounter.fetch_add(1);
  }
  QMenu::showEvent(e);
}

void TMOXPopupMenu::hideEvent(QHideEvent* e) {
  if (counted_) {
    counted_ = false;
    gModalCounter.fetch_sub(1);
  }
  QMenu::hideEvent(e);
}
