/*
 * Runs the output window: the picture the renderer draws into, the floating caption buttons, the
 * output menu, and the mouse and keys of the free camera. Clicks mostly go on to the manager or,
 * through it, to the renderer, and the periodic update brings their state back into buttons,
 * title, borders and the stay-on-top flag. Bounds the window chooses itself are recorded by
 * SetOwnBounds, so that a resize from outside can be told apart and given the aspect. Entering
 * full screen saves flags, state, bounds and the windows it hides, and leaving puts them back.
 */
#include "output/forms/Form_LumaGRIDOutput.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "output/LumaGRIDOutput_Stacking.h"
#include "output/forms/LumaGRIDOutput_X11Stacking.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "ui/KEL_Components.h"

namespace {

const char* const kScreenLogSource = "MOX Screen";
const char* const kScreenSettingsPage = "TabSheet_LumaGRIDSettings";

// The arrow, page and delete keys of the free camera: channel, speed, ramp-up, maximum.
struct TFreeCameraKey {
  int key;
  int32_t channel;
  float speed;
  int32_t rampUpMs;
  float maximum;
};
// Two keys share each channel with opposite speeds and equal limits. The lookup takes the first
// row that matches, so a second row for the same key would never be reached.
constexpr TFreeCameraKey kFreeCameraKeys[] = {
    {Qt::Key_Left, 1, -10, 10000, 100},   {Qt::Key_Right, 1, 10, 10000, 100},
    {Qt::Key_Shift, 2, 10, 10000, 100},   {Qt::Key_Control, 2, -10, 10000, 100},
    {Qt::Key_Up, 3, 10, 10000, 100},      {Qt::Key_Down, 3, -10, 10000, 100},
    {Qt::Key_PageDown, 6, 50, 5000, 50},  {Qt::Key_Delete, 6, -50, 5000, 50},
};

const TFreeCameraKey* FreeCameraKey(int key) {
  for (const TFreeCameraKey& k : kFreeCameraKeys)
    if (k.key == key) return &k;
  return nullptr;
}

// The preset manager's lock for a scope.
struct TPresetListLock {
  explicit TPresetListLock(const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& m) : manager(m) { m.Lock(); }
  ~TPresetListLock() { manager.Unlock(); }
  const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& manager;
};

// Compares each axis by itself, not the distance: with 2 pixels a move by (2, 2) is still none,
// and a move by (3, 0) is one.
bool MovedMoreThan(QPoint a, QPoint b, int pixels) {
  return std::abs(a.x() - b.x()) > pixels || std::abs(a.y() - b.y()) > pixels;
}

}  // namespace

// The output as the renderer sees it: the picture's native window and size, this window's
// visibility, monitor and full-screen placement.
class TFormLumaGRIDOutput::TRendererSide : public IRendererOutputWindow {
 public:
  // Made in the window's initialiser list, before the picture exists, so the handle, size and
  // monitor must not be asked for until the constructor has made the picture.
  explicit TRendererSide(TFormLumaGRIDOutput& w) : w_(w) {}
  uint64_t WindowHandle() override { return w_.picture_->WindowHandle(); }
  int32_t ClientWidth() override { return w_.picture_->ClientWidth(); }
  int32_t ClientHeight() override { return w_.picture_->ClientHeight(); }
  int32_t MonitorIndex() override { return w_.picture_->MonitorIndex(); }
  bool IsVisible() override { return w_.isVisible(); }
  bool IsMinimized() override { return w_.isMinimized(); }
  void MakeVisible() override { w_.show(); }
  uint64_t NativeWindow() override { return w_.picture_->NativeWindow(); }
  void MakeFullscreenAt(int32_t monitor) override { MakeWindowFullscreenAt(w_, monitor); }

 private:
  TFormLumaGRIDOutput& w_;
};

// An empty clock falls back to the master tick. Cursor hiding and the activation grace read the
// clock through Now(), while the periodic deadlines use the time handed to IdleUpdate, so a
// deadline must be compared with the time source it was made from.
TFormLumaGRIDOutput::TFormLumaGRIDOutput(TLumaGRIDManager* manager, std::function<uint32_t()> clock, QWidget* parent)
    : TFormMOX(parent, "FormLumaGRIDOutput"),
      manager_(manager),
      clock_(clock ? std::move(clock) : std::function<uint32_t()>(&GetMasterTickMS)),
      output_(std::make_unique<TRendererSide>(*this)) {
  WriteLogLine("Creating Screen window", true, kScreenLogSource);
  SetCaption("Screen");
  SetTag(1);
  setMinimumSize(8, 8);
  screenOnTop_ = ReadGlobalBool(LumaGRIDManagerSection, "ScreenOnTop", false);
  maximizeToDesktop_ = ReadGlobalBool(LumaGRIDManagerSection, "MaximizeToDesktop", false);
  SetSpanDesktop(maximizeToDesktop_);
  // Makes the first stay-on-top pass write the window flag whatever the stored setting is, since
  // isTopmost_ tells only what that pass has set before.
  topmostForced_ = true;
  isTopmost_ = false;
  RememberBorderSizes();

  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  // The picture first; the native child windows made after it lie above it.
  picture_ = new TKEL_D3D_RendererOutputWindow(this);
  picture_->setObjectName("Picture");
  picture_->setMouseTracking(true);  // its mouse goes on to this window
  picture_->setGeometry(rect());
  Panel_EnableScreen = new QLabel("Screen is disabled, double-click here to enable...", this);
  Panel_EnableScreen->setObjectName("Panel_EnableScreen");
  Panel_EnableScreen->setAlignment(Qt::AlignCenter);
  Panel_EnableScreen->setAutoFillBackground(true);
  QPalette panelColours = Panel_EnableScreen->palette();
  panelColours.setColor(QPalette::Window, Qt::black);
  // In the colour of an inactive caption's text: grey on the black picture.
  panelColours.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
  Panel_EnableScreen->setPalette(panelColours);
  // The panel needs a native window of its own: a plain child is painted into this window and
  // would lie beneath the picture's native one.
  Panel_EnableScreen->setAttribute(Qt::WA_NativeWindow);
  // The mouse passes through the panel, so the double click its text asks for arrives at this
  // window's own handler, which looks whether the panel is visible.
  Panel_EnableScreen->setAttribute(Qt::WA_TransparentForMouseEvents);
  Panel_EnableScreen->hide();
  BuildOutputMenu();  // its popups first: the caption buttons open them
  BuildCaptionButtons();
  setMouseTracking(true);
  // A blank cursor over the output is this window's own; the rest of the program keeps its.
  WriteLogLine("Creating Screen window OK", true, kScreenLogSource);
}

IRendererOutputWindow& TFormLumaGRIDOutput::RendererWindow() { return *output_; }

// The global pointer and the manager's are cleared only while they still name this window, so
// another window registered in its place keeps its registration.
TFormLumaGRIDOutput::~TFormLumaGRIDOutput() {
  if (GetMOXOutputWindow() == this) SetMOXOutputWindow(nullptr);
  if (manager_ && manager_->OutputWindow() == this) manager_->SetOutputWindow(nullptr);
}

// ---------------------------------------------------------------------------------------
// Small answers

TKEL_D3D_Renderer* TFormLumaGRIDOutput::Renderer() const { return manager_ ? &manager_->Renderer() : nullptr; }
uint32_t TFormLumaGRIDOutput::Now() const { return clock_(); }
bool TFormLumaGRIDOutput::ScreenEnabled() const { return manager_ && manager_->ScreenEnabled(); }
bool TFormLumaGRIDOutput::RendererReady() const { return manager_ && manager_->Renderer().IsReady(); }
bool TFormLumaGRIDOutput::CameraFree() const { return manager_ && manager_->IsActualCameraFree(); }
bool TFormLumaGRIDOutput::IsOutputFullScreen() { return manager_ && manager_->FullScreen(); }
bool TFormLumaGRIDOutput::IsOutputFullScreenOrSwitching() {
  return IsOutputFullScreen() || (manager_ && manager_->FullscreenSwitching());
}
// The unsigned difference stays right when the tick counter wraps: activated at 0xFFFFFFF0 and
// asked at 0x10 gives 0x20, which is 32 ms. activatedOnce_ keeps a window that was never activated
// from counting as activated at tick 0.
bool TFormLumaGRIDOutput::WithinActivationGrace() const {
  return activatedOnce_ && Now() - activatedAt_ < ClicksIgnoredAfterActivationMS;
}

// Only the monitor the output stands on counts as covered. A rectangle that touches it is moved so
// that its top left meets another monitor's, then shifted into that monitor's available area: with
// the output on 0, 0 and a second monitor at 1920, 0, a rectangle at 100, 100 goes to 1920, 0
// before the shift. The first other screen in Qt's list wins; with one monitor the rectangle comes
// back unchanged.
QRect TFormLumaGRIDOutput::MoveRectOffFullscreenMonitors(const QRect& rect) {
  if (!IsOutputFullScreen()) return rect;
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* output = screen();
  if (!output || !rect.intersects(output->geometry())) return rect;
  for (QScreen* other : screens)
    if (other != output) return ShiftBoundsIntoRect(rect.translated(other->geometry().topLeft() - rect.topLeft()),
                                                    other->availableGeometry());
  return rect;
}

// The ratio holds for the client area, so the borders come off first and are added again at the
// end. The side that is too long is cut, so the result does not grow beyond the box: a client of
// 1000 x 400 at 2.0 would need a height of 500 and becomes 800 wide, while 1000 x 600 becomes 500
// high. The top left stays.
QRect TFormLumaGRIDOutput::FitArrangedBounds(const QRect& box) {
  if (!manager_ || !manager_->Options().KeepAspectRatioInWindowMode) return box;
  const double a = OutputAspect();
  const int clientWidth = box.width() - borderWidth_, clientHeight = box.height() - borderHeight_;
  if (clientWidth <= 0 || clientHeight <= 0) return box;
  QRect fitted = box;
  if (clientWidth / a > clientHeight)
    fitted.setWidth(int(std::lround(clientHeight * a)) + borderWidth_);
  else
    fitted.setHeight(int(std::lround(clientWidth / a)) + borderHeight_);
  return fitted;
}

// The borders are the difference between frame and client area. A window without its frame yet
// measures 0, so this runs again when the window is shown and after the frame flag changes; stale
// values would shift the results of the aspect steps and of SetClientSize.
void TFormLumaGRIDOutput::RememberBorderSizes() {
  const QRect frame = frameGeometry();
  borderWidth_ = frame.width() - width();
  borderHeight_ = frame.height() - height();
}

bool TFormLumaGRIDOutput::Borderless() const { return windowFlags().testFlag(Qt::FramelessWindowHint); }

void TFormLumaGRIDOutput::SetBorderless(bool none) {
  SetWindowFlagsInPlace(*this, none ? windowFlags() | Qt::FramelessWindowHint : windowFlags() & ~Qt::FramelessWindowHint);
  // Measured after the flag has changed, because the frame's size changes with it.
  RememberBorderSizes();
}

// ---------------------------------------------------------------------------------------
// Settings

void TFormLumaGRIDOutput::SetScreenOnTop(bool value) {
  if (value == screenOnTop_) return;
  screenOnTop_ = value;
  // Nothing is raised here. The next ApplyStayOnTop writes the window flag, and forcing it lets
  // that pass run without waiting for its period.
  topmostForced_ = true;
  WriteGlobalBool(LumaGRIDManagerSection, "ScreenOnTop", value);
}

void TFormLumaGRIDOutput::SetMaximizeToDesktop(bool value) {
  if (value == maximizeToDesktop_) return;
  maximizeToDesktop_ = value;
  SetSpanDesktop(value);
  WriteGlobalBool(LumaGRIDManagerSection, "MaximizeToDesktop", value);
}

void TFormLumaGRIDOutput::SetClientSize(int width, int height) {
  if (QSize(width, height) == size()) return;
  const QRect bounds = Bounds();
  // The window grows to the left and its right edge keeps its place: at left 100 with a client
  // width of 800, asking for 1000 gives a new left of 100 + 800 - 1000 = -100.
  const QRect wanted(bounds.left() + this->width() - width, bounds.top(), width + borderWidth_, height + borderHeight_);
  if (wanted.size() == bounds.size()) return;
  SetOwnBounds(wanted);
  // A true ScreenEnabled() also proves that manager_ is set, which is why it is not tested again
  // before its renderer is used.
  if (ScreenEnabled()) manager_->Renderer().ForceReInit("Screen clientsize changed");
}

void TFormLumaGRIDOutput::PlaceTopmost(const QRect& bounds) {
  // The flag is written only when it is missing, so placing a window that is already topmost does
  // not change its flags again.
  if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    SetWindowFlagsInPlace(*this, windowFlags() | Qt::WindowStaysOnTopHint);
  if (bounds != Bounds()) SetOwnBounds(bounds);
}

void TFormLumaGRIDOutput::EscapeFullscreen() {
  // Goes through the toggle and so keeps its condition: while the renderer is not ready, the
  // request does nothing and full screen stays.
  if (IsOutputFullScreen()) ToggleFullscreen();
}

void TFormLumaGRIDOutput::ToggleFullscreen() {
  if (!manager_ || !RendererReady()) return;
  manager_->SetFullscreen(!manager_->FullScreen());
}

// ---------------------------------------------------------------------------------------
// Sizing

double TFormLumaGRIDOutput::OutputAspect() const {
  // With multihead active the ratio comes from the effective preset, otherwise from the renderer's
  // screen ratio. Both go through SafeOutputAspect, and a window without a manager answers 1, so
  // callers may divide by the result without testing it.
  TKEL_D3D_Renderer* r = Renderer();
  if (!r) return 1.0;
  if (r->IsMultiheadActive()) return SafeOutputAspect(r->FPresetManager.EffectivePreset().ResultingAspectRatio);
  return SafeOutputAspect(r->FAspectRatioScreen);
}

bool TFormLumaGRIDOutput::AspectKeeping() const {
  TKEL_D3D_Renderer* r = Renderer();
  // The option alone is not enough. Multihead and the automatic ratio switch aspect keeping off,
  // and below so do a closed project, full screen and a full-screen switch in progress, during
  // which the window's size must not be corrected.
  if (!r || !manager_->Options().KeepAspectRatioInWindowMode || r->IsMultiheadActive() || r->FAutoCalcAspectRatio)
    return false;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->ActiveProject() && !manager_->FullScreen() && !manager_->FullscreenSwitching();
}

QRect TFormLumaGRIDOutput::SizingRect(const QRect& proposed, TOutputSizingEdges edges, QPoint cursor) const {
  if (!AspectKeeping() || isMaximized()) return proposed;
  // GetFitRect answers through its argument, so it works on a copy and the proposal is still there
  // for the sizing step.
  QRect work = proposed;
  GetFitRect(work, true, maximizeToDesktop_);
  return AspectSizingRect(proposed, work, edges, cursor, OutputAspect(), borderWidth_, borderHeight_);
}

void TFormLumaGRIDOutput::CorrectAspect() {
  // A maximised, minimised or full-screen window gets its size from its state, so only a window in
  // the normal state is corrected.
  if (!AspectKeeping() || windowState() != Qt::WindowNoState) return;
  QRect work = Bounds();
  GetFitRect(work, true, maximizeToDesktop_);
  const QRect corrected = AspectCorrectedBounds(Bounds(), size(), work.height(), OutputAspect(), borderWidth_, borderHeight_);
  // Compared first, because this runs with the periodic update: a window that already fits must
  // not be resized and recorded again each time.
  if (corrected != Bounds()) SetOwnBounds(corrected);
}

// ---------------------------------------------------------------------------------------
// Full-screen steps

void TFormLumaGRIDOutput::BeforeFullscreenSwitch() {
  // The arrangement has to be saved ahead of EnterFullscreen, which hides the forms on this
  // monitor; saved later, it would see them hidden.
  if (FormMehrspurEditor) FormMehrspurEditor->SaveWindowArrangement(-1);
}

void TFormLumaGRIDOutput::EnterFullscreen() {
  // The other windows on the output's monitor would cover the picture.
  hiddenForFullscreen_.clear();
  QScreen* output = screen();
  for (TMainWindowListItem* item : MainWindowList) {
    auto* form = dynamic_cast<TFormMOX*>(item);
    // Only forms that are visible now are hidden and noted. One that was hidden already is left
    // out of the list, so leaving full screen does not open it.
    if (!form || form == this || !form->isVisible() || !form->isWindow()) continue;
    if (form->screen() != output) continue;
    form->hide();
    hiddenForFullscreen_.emplace_back(form);
  }
  // Flags, state and bounds are taken before SetBorderless changes the window, as LeaveFullscreen
  // puts back exactly these values.
  fullscreenSavedFlags_ = windowFlags();
  fullscreenSavedState_ = windowState();
  fullscreenSavedBounds_ = Bounds();
  SetBorderless(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFocus();
  update();
}

void TFormLumaGRIDOutput::LeaveFullscreen() {
  // The cursor may have been hidden while full screen lasted, so it is shown again before the
  // window gets its old form.
  ApplyCursorHidden(false);
  // The order counts: the flags come first because the frame depends on them, then the borders are
  // measured, then the state returns, and the bounds come last.
  if (fullscreenSavedFlags_ != Qt::WindowFlags()) SetWindowFlagsInPlace(*this, fullscreenSavedFlags_);
  RememberBorderSizes();
  setWindowState(fullscreenSavedState_);
  // Bounds go back only to a window that was in the normal state. For a maximised one they would
  // work against the state just restored.
  if (fullscreenSavedState_ == Qt::WindowNoState && fullscreenSavedBounds_.isValid()) SetOwnBounds(fullscreenSavedBounds_);
  // The list holds guarded pointers: a form destroyed during full screen has become null and is
  // passed over, and one that now reports HiddenByUser stays hidden.
  for (const QPointer<QWidget>& form : hiddenForFullscreen_) {
    auto* mox = qobject_cast<TFormMOX*>(form.data());
    if (mox && !mox->HiddenByUser()) mox->show();
  }
  hiddenForFullscreen_.clear();
  WindowArrangementState = 0;
}

void TFormLumaGRIDOutput::FullscreenFailed() { WindowArrangementState = 0; }

void TFormLumaGRIDOutput::RestoreMinimized() {
  // A window that is not minimised is left alone: the activation is a window-system round trip.
  if (!isMinimized()) return;
  showNormal();
  if (QWidget* main = MOXMainWindowWidget()) main->activateWindow();
}

// ---------------------------------------------------------------------------------------
// Periodic update

void TFormLumaGRIDOutput::FormActivate() {
  TFormMOX::FormActivate();
  // Starts the grace time in which a left press arms no drag and a right release does not toggle
  // playback, so that the click that brings the window forward is not taken as a command.
  activatedAt_ = Now();
  activatedOnce_ = true;
}

void TFormLumaGRIDOutput::FormResize() {
  TFormMOX::FormResize();
  // The children are tested because a resize can arrive while the constructor is still building
  // the window.
  if (KELPanel_CaptionButtons) {
    // Hidden while its place changes; UpdateCaptionButtons shows it again at a later update if the
    // pointer is in its zone. The panel keeps 4 pixels to the right and top: in a window 800 wide,
    // a panel of 300 goes to x 496.
    KELPanel_CaptionButtons->hide();
    KELPanel_CaptionButtons->adjustSize();
    KELPanel_CaptionButtons->move(width() - KELPanel_CaptionButtons->width() - 4, 4);
  }
  if (Panel_EnableScreen) Panel_EnableScreen->setGeometry(rect());
  if (picture_) picture_->setGeometry(rect());
  UpdateMouseCursorHiding(true);
  // Comes last because it may set the bounds and so lead back into this handler. The inner pass
  // lays out the children for the new size, and followingResize_ stops it from correcting once
  // more.
  FollowOutsideResize();
}

void TFormLumaGRIDOutput::SetOwnBounds(const QRect& bounds) {
  // Recorded before the bounds are set: the resize may be handled while SetBounds still runs, and
  // FollowOutsideResize must already find the new value to know it for the window's own.
  ownBounds_ = bounds;
  SetBounds(bounds);
}

void TFormLumaGRIDOutput::FollowOutsideResize() {
  // X11 tells no sizing while the window manager's drag runs, only the size it gave: the
  // sizing step runs on that, with the edges it moved. The window's own sizes stay as set.
  const QRect before = lastResizeBounds_;
  const QRect now = Bounds();
  // Updated before the tests below, so that a skipped pass also moves the reference and the next
  // comparison shows only what that next resize changed.
  lastResizeBounds_ = now;
  if (followingResize_ || now == ownBounds_ || before.isNull() || !isVisible()) return;
  // A right edge dragged from 800 x 400 to 900 x 400 gives Right alone; at 2.0 and without
  // borders, the sizing step then makes the height 450. A plain move gives no edges and ends at
  // the next line.
  const TOutputSizingEdges edges = ResizedEdges(before, now);
  if (!edges.Left && !edges.Right && !edges.Top && !edges.Bottom) return;
  const QRect sized = SizingRect(now, edges, CurrentCursorPos());
  if (sized == now) return;
  // The flag covers the resize that SetBounds causes. The corrected bounds are read back
  // afterwards, as the next comparison must start from what the window really has.
  followingResize_ = true;
  SetBounds(sized);
  followingResize_ = false;
  lastResizeBounds_ = Bounds();
}

void TFormLumaGRIDOutput::showEvent(QShowEvent* event) {
  TFormMOX::showEvent(event);
  RememberBorderSizes();
}

void TFormLumaGRIDOutput::ApplyStayOnTop(uint32_t nowMs) {
  // While another program is active nothing is changed, so a forced pass also waits until this
  // program is active again.
  if (!ApplicationActive.load()) return;
  // As an unsigned number the difference is small once the time has come and huge before it: with
  // the next check at 1000, a call at 990 gives 0xFFFFFFF6 and returns, and one at 1005 gives 5
  // and goes on.
  if (!topmostForced_ && nowMs - nextTopmostCheck_ > 0x7fffffffu) return;  // not yet due
  nextTopmostCheck_ = nowMs + TopmostCheckPeriodMS;
  // Full screen wants the flag whatever the setting is. While the program is busy the flag is
  // taken off; the first check after that finds isTopmost_ false and sets it again.
  const bool wanted = (screenOnTop_ || IsOutputFullScreen()) && !IsMOXBusy();
  if (!wanted) {
    // The flags are written only after a change or when forced, so a window that is not on top is
    // left alone by the periodic checks.
    if (isTopmost_ || topmostForced_) SetWindowFlagsInPlace(*this, windowFlags() & ~Qt::WindowStaysOnTopHint);
    isTopmost_ = topmostForced_ = false;
    return;
  }
  if (topmostForced_ || !isTopmost_) {
    SetWindowFlagsInPlace(*this, windowFlags() | Qt::WindowStaysOnTopHint);
    isTopmost_ = true;
    topmostForced_ = false;
  } else if (isVisible()) {
    // Another program's window came above: raised again, without taking the focus. Where
    // the window manager publishes its stacking, only when another window is on top.
    const std::optional<std::vector<uint32_t>> stacking = ReadX11ClientStacking();
    if (!stacking || OtherWindowOnTop(*stacking)) raise();
  }
}

bool TFormLumaGRIDOutput::OtherWindowOnTop(const std::vector<uint32_t>& bottomToTop) {
  const uint32_t top = TopmostOwnerInStacking(bottomToTop, ReadX11TransientFor);
  // X11 window numbers have 32 bits, so the wider winId() is cut to compare them. A top of 0 means
  // an empty list, which counts as no other window.
  return top != 0 && top != static_cast<uint32_t>(winId());
}

void TFormLumaGRIDOutput::UpdateCaptionButtons(uint32_t nowMs) {
  if (!KELPanel_CaptionButtons) return;
  // The buttons also go away while the cursor is hidden, so a resting pointer leaves nothing over
  // the picture.
  if (IsOutputFullScreen() || cursorHiddenApplied_) {
    KELPanel_CaptionButtons->hide();
    return;
  }
  const QPoint p = mapFromGlobal(CurrentCursorPos());
  const QRect panel = KELPanel_CaptionButtons->geometry();
  // The zone reaches from 50 pixels left of the panel to the window's right side, and from 30
  // pixels above the client area, where the title bar lies, down to half the height. With a window
  // of 800 x 600 and the panel at x 496 that is x 446 to 800 and y -30 to 300.
  const QRect zone(QPoint(panel.left() - 50, -30), QPoint(width(), height() / 2));
  if (zone.contains(p)) {
    captionButtonsUntil_ = nowMs + CaptionButtonsLingerMS;
    KELPanel_CaptionButtons->show();
    KELPanel_CaptionButtons->raise();
  } else if (nowMs - captionButtonsUntil_ < 0x80000000u || !panel.contains(p)) {
    KELPanel_CaptionButtons->hide();
  }
}

void TFormLumaGRIDOutput::ReapplyBorders() {
  if (isMinimized() || IsOutputFullScreen() || !manager_) return;
  const TLumaGRIDOutputOptions& o = manager_->Options();
  const bool maximised = isMaximized();
  const bool none = Borderless();
  // The frame is changed only when it differs from what the options ask for, or when a refresh is
  // pending. A maximised window goes without borders only if it does not span the desktop; in the
  // normal state the windowed option decides alone.
  const bool needed = maximised ? (none != (o.NoBordersIfMaximized && !maximizeToDesktop_)) || borderRefreshPending_
                                : none != o.NoBordersIfWindowed || borderRefreshPending_;
  if (!needed) return;
  // Read before the flags change, as a change of the frame can move or resize the window; these
  // bounds are put back below.
  if (!maximised) savedBounds_ = Bounds();
  borderRefreshPending_ = false;
  SetBorderless(maximised ? o.NoBordersIfMaximized && !maximizeToDesktop_ : o.NoBordersIfWindowed);
  if (maximised) {
    // Maximised again, so that the window fills its area with the new frame instead of keeping the
    // size it had with the old one.
    showMaximized();
  } else if (savedBounds_.isValid()) {
    SetOwnBounds(savedBounds_);
  }
}

void TFormLumaGRIDOutput::IdleUpdate(QObject* sender, uint32_t nowMs) {
  // A step that lets events run could lead back here; the flag turns such a nested call away.
  if (ProgramClosing.load() || inIdleUpdate_) return;
  inIdleUpdate_ = true;
  // The flag is cleared by a scope object because the function can return early from the middle
  // when the program is busy.
  struct TGuard {
    bool& flag;
    ~TGuard() { flag = false; }
  } guard{inIdleUpdate_};
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // A call without a sender is carried out at once. With a sender, the unsigned difference lets it
  // through only when the period's end is reached, also across a wrap of the tick counter.
  const bool due = !sender || nowMs - nextPeriodicUpdate_ < 0x80000000u;
  if (due && engine) {
    nextPeriodicUpdate_ = nowMs + PeriodicUpdatePeriodMS;
    // a.
    ApplyStayOnTop(nowMs);
    // b.
    if (sender && IsProgramBusy()) return;
    // c.
    if (engine->EngineStarted()) {
      UpdateCaptionButtons(nowMs);
      if (IsOutputFullScreen()) {
        // Renderer() cannot be null here, since full screen is only reported with a manager. The
        // title is set only when it differs, to spare the window system a change at each update.
        const QString caption = "lumaGRID fullscreen " + QString::fromStdString(Renderer()->GetFullscreenModeText(-1, false, false, true, 0));
        if (windowTitle() != caption) setWindowTitle(caption);
      } else if (!isMinimized()) {
        if (manager_) SetSpanWithFrame(manager_->Options().NoBordersIfMaximized);
        RefreshCaptionButtonStates();
        if (Panel_EnableScreen) {
          Panel_EnableScreen->setGeometry(rect());
          // The panel follows the enabled state by polling, so it appears and goes wherever the
          // screen was switched. It is raised each time because the picture is a native sibling.
          Panel_EnableScreen->setVisible(!ScreenEnabled());
          if (Panel_EnableScreen->isVisible()) Panel_EnableScreen->raise();
        }
        CorrectAspect();
        if (engine->OutputUpdatesEnabled() && manager_) {
          // As a section file writes a rectangle: left, top, right and bottom (both outside).
          const QRect b = Bounds();
          // Left plus width is used because QRect's right() names the last pixel inside: a window
          // of 800 x 600 at 100, 50 is written as 100;50;900;650; and not with 899 and 649.
          manager_->GetGlobalDevice().Settings["ScreenRect"] = std::to_string(b.left()) + ";" + std::to_string(b.top()) +
                                                              ";" + std::to_string(b.left() + b.width()) + ";" +
                                                              std::to_string(b.top() + b.height()) + ";";
        }
      }
      // Returns by itself in full screen, so the borderless window made by EnterFullscreen is not
      // given a frame here.
      ReapplyBorders();
      if (!IsOutputFullScreen() && windowTitle() != "Screen") setWindowTitle("Screen");
    }
    RefreshMainWindowActions();
    // d.
    UpdateMouseCursorHiding(false);
  }
  // The base class gets calls that are not yet due as well; only the busy return, the nested call
  // and a closing program skip it.
  TFormMOX::IdleUpdate(sender, nowMs);
}

// ---------------------------------------------------------------------------------------
// Mouse hiding

void TFormLumaGRIDOutput::ApplyCursorHidden(bool hide) {
  // The release of a drag and the resize zones ask this flag before they unset the cursor, so a
  // cursor hidden by the delay is not shown by them.
  cursorHiddenApplied_ = hide;
  if (hide)
    setCursor(Qt::BlankCursor);
  else
    unsetCursor();
}

void TFormLumaGRIDOutput::UpdateMouseCursorHiding(bool force) {
  if (isMinimized() || PendingWindowArrangement != 0) return;
  const uint32_t now = Now();
  const int32_t delay = manager_ ? manager_->Options().MouseHidingDelay : 2000;
  // A forced call only starts the delay again; it does not show the cursor by itself, but with a
  // delay above 0 the deadline test below then fails and the end of the function shows it.
  if (force) hideDeadline_ = now + uint32_t(delay);
  bool wanted = false;
  TKEL_D3D_Renderer* r = Renderer();
  const QPoint cursor = CurrentCursorPos();
  // With a delay of 2000 started at 10000 the deadline is 12000: at 11999 the difference wraps to
  // 0xFFFFFFFF and the cursor stays, at 12000 it is 0 and the cursor may go. The pointer must also
  // be inside the window.
  if (r && r->FHideMouseInFullscreen && RendererReady() && now - hideDeadline_ < 0x80000000u)
    wanted = rect().contains(mapFromGlobal(cursor));
  // Any movement shows the cursor and starts the delay again (also one no move event told).
  if (MovedMoreThan(cursor, hideAnchor_, 2)) {
    wanted = false;
    hideAnchor_ = cursor;
    hideDeadline_ = now + uint32_t(delay);
  }
  // The real shape is compared too, because the resize zones and the camera drag set the cursor
  // without going through ApplyCursorHidden.
  if (wanted != cursorHiddenApplied_ || wanted != (QWidget::cursor().shape() == Qt::BlankCursor))
    ApplyCursorHidden(wanted);
}

// ---------------------------------------------------------------------------------------
// Mouse and keys

void TFormLumaGRIDOutput::UpdateResizeZones(QPoint global) {
  // The zones are taken from the outer bounds, and right() and bottom() name the last pixel
  // inside. With x from 0 to 799 and a zone of 8, the left zone is 0 to 7 and the right one 792 to
  // 799, so both are equally wide.
  const QRect b = Bounds();
  resizeEdges_ = {};
  resizeEdges_.Left = global.x() >= b.left() && global.x() < b.left() + ResizeZonePixels;
  resizeEdges_.Right = global.x() > b.right() - ResizeZonePixels && global.x() <= b.right();
  resizeEdges_.Top = global.y() >= b.top() && global.y() < b.top() + ResizeZonePixels;
  resizeEdges_.Bottom = global.y() > b.bottom() - ResizeZonePixels && global.y() <= b.bottom();
  inResizeZone_ = resizeEdges_.Left || resizeEdges_.Right || resizeEdges_.Top || resizeEdges_.Bottom;
  // The sides are asked first because corners belong to them as well: left with top, or right with
  // bottom, share one diagonal, the other two corners the other. Only top or bottom alone reaches
  // the vertical shape.
  if (resizeEdges_.Horizontal()) {
    const bool mainDiagonal = (resizeEdges_.Left && resizeEdges_.Top) || (resizeEdges_.Right && resizeEdges_.Bottom);
    const bool otherDiagonal = (resizeEdges_.Left && resizeEdges_.Bottom) || (resizeEdges_.Right && resizeEdges_.Top);
    setCursor(mainDiagonal ? Qt::SizeFDiagCursor : otherDiagonal ? Qt::SizeBDiagCursor : Qt::SizeHorCursor);
  } else if (inResizeZone_) {
    setCursor(Qt::SizeVerCursor);
  } else if (!cursorHiddenApplied_) {
    unsetCursor();
  }
}

void TFormLumaGRIDOutput::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButtons buttons = event->buttons();
  // Only the right button alone asks for the menu, which opens at the release. With the left
  // button held, the right one is the play and pause shortcut instead.
  popupPending_ = buttons.testFlag(Qt::RightButton) && !buttons.testFlag(Qt::LeftButton);
  if (event->button() == Qt::LeftButton) {
    // A press only arms the drag; mouseMoveEvent starts it once the pointer has left this point by
    // more than one pixel. A press within the activation grace arms nothing.
    if (!WithinActivationGrace() && !leftDragArmed_) {
      leftDragArmed_ = true;
      dragOrigin_ = event->globalPosition().toPoint();
    }
  } else if (event->button() == Qt::RightButton && buttons.testFlag(Qt::LeftButton)) {
    // From here on moves no longer turn the camera, so that the shortcut does not disturb it. The
    // pointer stays grabbed until the left button is released.
    leftDragArmed_ = false;
  }
  // The first step of an edge resize is measured from here.
  cursorPos_ = event->globalPosition().toPoint();
  event->accept();
}

void TFormLumaGRIDOutput::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  // The same threshold and anchor as in UpdateMouseCursorHiding, so a tremble of up to 2 pixels
  // does not show the cursor, and either function can restart the delay.
  if (MovedMoreThan(global, hideAnchor_, 2)) {
    hideAnchor_ = global;
    hideDeadline_ = Now() + uint32_t(manager_ ? manager_->Options().MouseHidingDelay : 2000);
    if (cursorHiddenApplied_) ApplyCursorHidden(false);
  }
  const bool leftDown = event->buttons().testFlag(Qt::LeftButton);
  // The move the pointer's return to the drag origin causes is no drag.
  if (dropMoveTo_ && global == *dropMoveTo_) {
    dropMoveTo_.reset();
    return;
  }
  const bool awayFromOrigin = MovedMoreThan(global, dragOrigin_, 1);
  if (awayFromOrigin && manager_) manager_->Renderer().SetForcedVisibleObjectID(-1);
  // A drag needs the arrow or the blank cursor. Any other shape means that the pointer stands on a
  // resize zone or that something else has claimed it.
  if (leftDragArmed_ && leftDown && !inResizeZone_ && awayFromOrigin && manager_ &&
      (QWidget::cursor().shape() == Qt::ArrowCursor || QWidget::cursor().shape() == Qt::BlankCursor)) {
    // Camera drag: the free camera turns by the pointer's offset; the pointer goes back.
    manager_->SetFreeCamera(true);
    // The first move only begins the drag: it hides the pointer, grabs the mouse so that moves
    // outside the window still arrive, and makes this point the origin. The way from the press to
    // here therefore does not turn the camera.
    if (QWidget::cursor().shape() != Qt::BlankCursor) {
      setCursor(Qt::BlankCursor);
      grabMouse();
      dragOrigin_ = global;
      return;
    }
    TKEL_D3D_Renderer& r = manager_->Renderer();
    // The offset times 5 is the speed: a pointer 4 to the right and 2 below the origin gives
    // channel 4 a speed of 10 and channel 5 one of -20.
    r.StartFreeCameraMotion(4, 500, float(global.y() - dragOrigin_.y()) * 5, 100, 500, 100);
    r.StartFreeCameraMotion(5, 500, float(dragOrigin_.x() - global.x()) * 5, 100, 500, 100);
    // Putting the pointer back lets a drag go on without end at the screen's edge and keeps each
    // offset relative to one origin. The move event this causes is recognised by dropMoveTo_ and
    // dropped above; without that it would be handled as a movement of the operator's.
    QCursor::setPos(dragOrigin_);
    dropMoveTo_ = dragOrigin_;
    return;
  }
  // With no button held there is no release left to wait for, so a menu request still pending is
  // dropped.
  if (!event->buttons()) popupPending_ = false;
  prevCursorPos_ = cursorPos_;
  cursorPos_ = global;
  // The window resizes itself by its edges only in the normal state and with the camera locked.
  // Clearing the zone here keeps an old one from taking effect at the next press.
  if (popupPending_ || isMinimized() || isMaximized() || IsOutputFullScreen() || CameraFree()) {
    inResizeZone_ = false;
    return;
  }
  // The zones are worked out only while the left button is up. During a drag they stay as they
  // were at the press, so the same edges keep moving when the pointer runs ahead of the window.
  if (!leftDown) {
    UpdateResizeZones(global);
    return;
  }
  if (inResizeZone_ && cursorPos_ != prevCursorPos_) {
    QRect fit = Bounds();
    GetFitRect(fit, true, maximizeToDesktop_);
    // The delta is the step since the last move event, not since the press, because the bounds
    // already hold the earlier steps. The recorded bounds also keep FollowOutsideResize from
    // correcting this resize a second time.
    SetOwnBounds(EdgeResizedBounds(Bounds(), resizeEdges_, cursorPos_ - prevCursorPos_, cursorPos_, AspectKeeping(),
                                OutputAspect(), fit));
  }
}

void TFormLumaGRIDOutput::mouseReleaseEvent(QMouseEvent* event) {
  const Qt::MouseButtons buttons = event->buttons();
  if (event->button() == Qt::LeftButton) {
    // The blank cursor counts as well, because a right press during a camera drag has disarmed it
    // but left the pointer hidden and grabbed; without this test the grab would stay.
    if (leftDragArmed_ || cursor().shape() == Qt::BlankCursor) {
      leftDragArmed_ = false;
      dropMoveTo_.reset();
      releaseMouse();
      // A cursor that the delay has hidden stays hidden; only the blank shape of the drag is taken
      // back.
      if (!cursorHiddenApplied_) unsetCursor();
      if (TKEL_D3D_Renderer* r = Renderer()) {
        r->ResetFreeCameraMotion();
        // This also runs for a click that never became a drag, so a plain left click locks the
        // camera to the project again. A renderer implies a manager, hence no further test.
        manager_->SetFreeCamera(false);
      }
    }
  } else if (event->button() == Qt::RightButton && !WithinActivationGrace() && buttons.testFlag(Qt::LeftButton)) {
    // A right click while the left button is held toggles play and pause.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load())
      engine->SetTransportState(engine->TransportState() == 3 ? 2 : 3);
    popupPending_ = false;
  }
  // buttons() holds what is still pressed after this release, so the menu waits until the last
  // button is up. In full screen with the screen enabled it does not open.
  if (popupPending_ && !buttons && (!ScreenEnabled() || !IsOutputFullScreen()))
    PopupOutputMenuAt(event->globalPosition().toPoint());
  popupPending_ = false;
  event->accept();
}

void TFormLumaGRIDOutput::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  // While the panel is shown, the double click enables the screen and does nothing more. This
  // comes before the test for an enabled screen, which would otherwise turn it away.
  if (Panel_EnableScreen && Panel_EnableScreen->isVisible()) {
    if (manager_) manager_->SetScreenEnabled(!manager_->ScreenEnabled());
    return;
  }
  if (!ScreenEnabled() || !RendererReady() || event->buttons().testFlag(Qt::RightButton)) return;
  if (IsOutputFullScreen()) {
    manager_->SetFullscreen(false);
  } else if (isMaximized()) {
    showNormal();
  } else {
    // A window that spans the desktop keeps its frame when maximised, the same rule ReapplyBorders
    // follows. A borderless one gets the frame back before it is maximised, so the periodic update
    // need not change it afterwards.
    if (Borderless() && maximizeToDesktop_ && manager_->Options().NoBordersIfMaximized) SetBorderless(false);
    showMaximized();
  }
}

void TFormLumaGRIDOutput::keyPressEvent(QKeyEvent* event) {
  const TFreeCameraKey* key = FreeCameraKey(event->key());
  // The camera keys are taken only while the camera is free; otherwise Shift, Delete and the
  // arrows go on to the base class. A free camera also proves that Renderer() is not null.
  if (key && CameraFree()) {
    Renderer()->StartFreeCameraMotion(key->channel, key->rampUpMs, key->speed, key->maximum, 500, 0);
    event->accept();
    return;
  }
  TFormMOX::keyPressEvent(event);
}

void TFormLumaGRIDOutput::keyReleaseEvent(QKeyEvent* event) {
  const TFreeCameraKey* key = FreeCameraKey(event->key());
  if (key && CameraFree()) {
    // The speed is set for the channel and not for the key: with both keys of a channel held,
    // releasing either one sets that channel to 0.
    Renderer()->SetFreeCameraMotionSpeed(key->channel, 0);
    event->accept();
    return;
  }
  TFormMOX::keyReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------
// Caption buttons

namespace {

struct TCaptionButtonRow {
  const char* name;
  const char* caption;
  const char* hint;
  // 0 makes a plain button. Any other number puts the button into that group with all of them
  // allowed up, so that SetDown can show an on or off state.
  int group;
  // The button stays grey until RefreshCaptionButtonStates has run with a renderer and decided
  // whether it can be used.
  bool disabledUntilUpdate;
};

// The rows stand in the order of the panel, from left to right. The names are the keys for
// CaptionButton, whose answer is used without a test for null in most places, so a name changed
// here must change at each lookup too.
const TCaptionButtonRow kCaptionButtons[] = {
    {"KELSpeedButton_Fullscreen", "select mode",
     "Switch to fullscreen mode (SPACE = Start / Pause, ESC or \"f\" = Back to windowed mode)", 0, false},
    {"KELSpeedButton_ToggleInfos", "i", "Show / Hide infos", 1, false},
    {"KELSpeedButton_EnableMultiheadMode", "Multi", "Enable Multihead mode", 2, true},
    {"KELSpeedButton_Select_MultiheadMode", "\u25BE", "Select current multihead mode", 0, true},
    {"KELSpeedButton_SimulateMultiheadInWindowedMode", "S", "Simulate multiple heads in windowed mode", 3, true},
    {"KELSpeedButton_AntiAliasing_Enabled", "AA", "Enable Multihead mode", 4, false},
    {"KELSpeedButton_GlobalWarp_Enable", "Warp", "Enable Screen-warp (Only available if not in multihead mode)", 5,
     true},
    {"KELSpeedButton_GlobalWarp_Select", "\u25BE", "", 0, false},
    {"KELSpeedButton_SelectFullscreenResolution", "\u25BE", "Select resolution for fullscreen mode", 0, false},
    {"KELSpeedButton_RefreshRate", "(100Hz)", "Fullscreen refresh rate", 4, false},
    {"KELSpeedButton_ScreenSettingsDialog", "C", "Open screen-settings dialog...", 0, false},
    {"KELSpeedButton_ScreenOnly", "O", "Hide all other windows except screen", 7, false},
    {"KELSpeedButton_MoveWindow", "\u00B0", "Move window by dragging this button...", 0, false},
    {"KELSpeedButton_HeadNrOfMultiheadToSim", "All", "Select the preset\u00B4s head to show", 8, true},
};

}  // namespace

void TFormLumaGRIDOutput::FillFromOutputMenu(QMenu& menu, const TLumaGRIDMenu& data, std::function<void(int32_t)> pick) {
  // Clearing deletes the entries the menu owns together with their handlers, so filling it again
  // on each opening does not pile them up.
  menu.clear();
  for (const TLumaGRIDMenuEntry& e : data.Entries) {
    QAction* entry = menu.addAction(QString::fromStdString(e.Caption));
    entry->setObjectName(QString::fromStdString(e.Name));
    entry->setCheckable(true);
    entry->setChecked(e.Checked);
    // The tag and the pick function are copied into the handler, as the menu data may be gone by
    // the time the entry is clicked.
    QObject::connect(entry, &QAction::triggered, &menu, [pick, tag = e.Tag] { pick(tag); });
  }
}

namespace {

void TriggerMainWindowAction(const char* name) {
  if (!FormMehrspurEditor) return;
  if (QAction* action = FormMehrspurEditor->Action(name)) action->trigger();
}

}  // namespace

void TFormLumaGRIDOutput::BuildCaptionButtons() {
  KELPanel_CaptionButtons = new TKELPanel(this);
  KELPanel_CaptionButtons->setObjectName("KELPanel_CaptionButtons");
  KELPanel_CaptionButtons->SetColor(palette().color(QPalette::Active, QPalette::Highlight));
  KELPanel_CaptionButtons->setAttribute(Qt::WA_NativeWindow);
  auto* row = new QHBoxLayout(KELPanel_CaptionButtons);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(1);
  for (const TCaptionButtonRow& r : kCaptionButtons) {
    auto* button = new TKELSpeedButton(KELPanel_CaptionButtons);
    button->setObjectName(r.name);
    button->setText(QString::fromUtf8(r.caption));
    button->setToolTip(QString::fromUtf8(r.hint));
    if (r.group) {
      button->SetGroupIndex(r.group);
      button->SetAllowAllUp(true);
    }
    button->setEnabled(!r.disabledUntilUpdate);
    row->addWidget(button);
  }
  KELPanel_CaptionButtons->adjustSize();
  KELPanel_CaptionButtons->hide();
  CaptionButton("KELSpeedButton_MoveWindow")->setCursor(Qt::SizeAllCursor);
  // The drag needs the button's press, moves and release, so this button is watched by eventFilter
  // and has no click handler.
  CaptionButton("KELSpeedButton_MoveWindow")->installEventFilter(this);

  const auto on = [this](const char* name, auto handler) {
    connect(CaptionButton(name), &QAbstractButton::clicked, this, handler);
  };
  on("KELSpeedButton_Fullscreen", [this] { ToggleFullscreen(); });
  on("KELSpeedButton_ToggleInfos", [this] {
    if (TKEL_D3D_Renderer* r = Renderer()) r->InfoOverlayEnabled = !r->InfoOverlayEnabled.load();
    // Sets the pressed state from the renderer's value at once instead of leaving it to the next
    // periodic update.
    RefreshCaptionButtonStates();
  });
  on("KELSpeedButton_EnableMultiheadMode", [this] { Toggle_MultiheadMode(); });
  on("KELSpeedButton_Select_MultiheadMode", [this] {
    if (!manager_ || manager_->IsServerPreview()) return;
    QMenu& menu = *PopupMenu_lumaGRID_MultiheadPresets;
    // This clears the menu first, so it has to come before the two entries added here.
    BuildMultiheadPresetsMenu(menu);
    menu.addSeparator();
    QAction* windowed = menu.addAction("Simulate multihead in windowed mode");
    windowed->setCheckable(true);
    windowed->setChecked(manager_->GetWindowedMultihead());
    connect(windowed, &QAction::triggered, this, [this] { ToggleWindowedMultihead(); });
    connect(menu.addAction("Manage presets..."), &QAction::triggered, this, [this] { OpenMultiheadPresetsManagerDialog(); });
    menu.popup(CurrentCursorPos());
  });
  on("KELSpeedButton_SimulateMultiheadInWindowedMode", [this] {
    ToggleWindowedMultihead();
    RefreshCaptionButtonStates();
  });
  on("KELSpeedButton_GlobalWarp_Enable", [this] {
    if (TKEL_D3D_Renderer* r = Renderer()) r->FWarpManager.SetGlobalWarpEnabled(!r->FWarpManager.GlobalWarpEnabled());
    RefreshCaptionButtonStates();
  });
  on("KELSpeedButton_GlobalWarp_Select", [this] {
    TKEL_D3D_Renderer* r = Renderer();
    if (!r) return;
    PopupMenu_lumaGRID_AvailableWarps->clear();
    TFormMehrspurEditor::FillWarpMenu(*PopupMenu_lumaGRID_AvailableWarps, r->FWarpManager, r->FPresetManager);
    PopupMenu_lumaGRID_AvailableWarps->popup(CurrentCursorPos());
  });
  // The mode, rate and antialiasing buttons pop up the output's menu of that, filled as it opens.
  const auto popsUp = [this](const char* name, TMOXPopupMenu* menu, TLumaGRIDMenu (TLumaGRIDManager::*build)() const,
                             void (TLumaGRIDManager::*pick)(int32_t)) {
    connect(CaptionButton(name), &QAbstractButton::clicked, this, [this, menu, build, pick] {
      if (!manager_) return;
      // The build and pick steps are member function pointers of the manager, which lets one
      // handler serve all three buttons. The manager is read again when an entry is picked.
      FillFromOutputMenu(*menu, (manager_->*build)(), [this, pick](int32_t tag) { (manager_->*pick)(tag); });
      menu->popup(CurrentCursorPos());
    });
  };
  popsUp("KELSpeedButton_SelectFullscreenResolution", PopupMenu_FullscreenResolutions,
         &TLumaGRIDManager::BuildScreenModeMenu, &TLumaGRIDManager::SelectScreenMode);
  popsUp("KELSpeedButton_RefreshRate", PopupMenu_FullscreenRefreshrates, &TLumaGRIDManager::BuildRefreshRateMenu,
         &TLumaGRIDManager::SelectRefreshRate);
  popsUp("KELSpeedButton_AntiAliasing_Enabled", PopupMenu_lumaGRID_AntiAliasingModes,
         &TLumaGRIDManager::BuildAntiAliasingMenu, &TLumaGRIDManager::SelectAntiAliasing);
  on("KELSpeedButton_ScreenSettingsDialog", [this] {
    OpenScreenSettingsDialog();
  });
  on("KELSpeedButton_ScreenOnly", [] { TriggerMainWindowAction("Action_ScreenOnly"); });
  on("KELSpeedButton_HeadNrOfMultiheadToSim", [this] {
    if (TKEL_D3D_Renderer* r = Renderer()) r->FPresetManager.ShowHeadsToShowDialog();
  });
}

// The move button drags the window; released, the window is shifted back onto its monitor.
bool TFormLumaGRIDOutput::eventFilter(QObject* watched, QEvent* event) {
  if (watched != CaptionButton("KELSpeedButton_MoveWindow")) return TFormMOX::eventFilter(watched, event);
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return false;
  const QPoint global = mouse->globalPosition().toPoint();
  // The move button shares leftDragArmed_ and dragOrigin_ with the camera drag. Returning true
  // keeps the press from going on to the button and this window, so mouseMoveEvent does not take
  // it for a camera drag.
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    leftDragArmed_ = true;
    dragOrigin_ = global;
    return true;
  }
  if (event->type() == QEvent::MouseMove && leftDragArmed_) {
    // Each move shifts the window by the step since the last one, and the origin follows the
    // pointer; with a fixed origin the whole way would be added again at each event.
    SetOwnBounds(Bounds().translated(global - dragOrigin_));
    dragOrigin_ = global;
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && leftDragArmed_) {
    leftDragArmed_ = false;
    QRect fit = Bounds();
    GetFitRect(fit, true, maximizeToDesktop_);
    // Only the release shifts the window into the fit rectangle. During the drag it may hang over
    // a monitor's edge, which is what lets it cross to another one.
    const QRect shifted = ShiftBoundsIntoRect(Bounds(), fit);
    if (shifted != Bounds()) SetOwnBounds(shifted);
    return true;
  }
  // Everything else the button receives, such as painting and tool tips, takes its normal way.
  return false;
}

QWidget* TFormLumaGRIDOutput::CaptionButtons() const { return KELPanel_CaptionButtons; }
QWidget* TFormLumaGRIDOutput::DisabledPanel() const { return Panel_EnableScreen; }

TKELSpeedButton* TFormLumaGRIDOutput::CaptionButton(const std::string& name) const {
  return KELPanel_CaptionButtons ? KELPanel_CaptionButtons->findChild<TKELSpeedButton*>(QString::fromStdString(name))
                                 : nullptr;
}

void TFormLumaGRIDOutput::RefreshCaptionButtonStates() {
  TKEL_D3D_Renderer* r = Renderer();
  // Without a renderer all buttons keep their state, so those disabled at the start remain
  // disabled.
  if (!r) return;
  const bool multiheadActive = r->IsMultiheadActive();
  for (const char* name : {"KELSpeedButton_EnableMultiheadMode", "KELSpeedButton_Select_MultiheadMode",
                           "KELSpeedButton_SimulateMultiheadInWindowedMode", "KELSpeedButton_HeadNrOfMultiheadToSim"})
    CaptionButton(name)->setEnabled(true);
  // The global warp applies to the single picture only, so its two buttons are enabled exactly
  // when multihead is not active.
  CaptionButton("KELSpeedButton_GlobalWarp_Enable")->setEnabled(!multiheadActive);
  CaptionButton("KELSpeedButton_GlobalWarp_Select")->setEnabled(!multiheadActive);
  CaptionButton("KELSpeedButton_ToggleInfos")->SetDown(r->InfoOverlayEnabled.load());
  CaptionButton("KELSpeedButton_SimulateMultiheadInWindowedMode")->SetDown(manager_->GetWindowedMultihead());
  CaptionButton("KELSpeedButton_EnableMultiheadMode")->SetDown(manager_->GetUseMultihead());
  CaptionButton("KELSpeedButton_GlobalWarp_Enable")->SetDown(r->FWarpManager.GlobalWarpEnabled());
  CaptionButton("KELSpeedButton_GlobalWarp_Enable")
      ->setToolTip(QString::fromStdString("Screen-warp: [" + r->FWarpManager.GlobalWarpName() + " ]"));
  CaptionButton("KELSpeedButton_GlobalWarp_Select")->setToolTip("Select screen-warp...");
  const std::string heads = r->FPresetManager.HeadsToShowText();
  TKELSpeedButton* all = CaptionButton("KELSpeedButton_HeadNrOfMultiheadToSim");
  all->setText(QString::fromStdString(heads));
  all->setToolTip(QString::fromStdString("Select the preset\u00B4s head(s) to show.\r\nCurrently: " + heads));
  all->SetDown(r->FPresetManager.HeadsToShowCount() > 0);
  // The full-screen mode, its rate and the antialiasing as the buttons' captions.
  const int32_t mode = r->FFullscreenModeIndex;
  // The adapter index and the mode index are both tested against their lists before use. If either
  // is out of range, the button keeps the caption it has.
  if (r->FUsedAdapterIndex >= 0 && r->FUsedAdapterIndex < int32_t(r->FAdapters.size()) && mode >= 0 &&
      mode < int32_t(r->FAdapters[size_t(r->FUsedAdapterIndex)].Modes.size()))
    CaptionButton("KELSpeedButton_Fullscreen")
        ->setText(QString::fromStdString(r->GetFullscreenModeText(mode, false, false, false, 0)));
  const int32_t rate = manager_->Options().FullscreenModeRefreshRate;
  const std::string desktopRate = std::to_string(r->FDesktopMode.RefreshRate);
  TKELSpeedButton* rateButton = CaptionButton("KELSpeedButton_RefreshRate");
  // A rate of 0 means that no rate is chosen; the desktop's then stands in brackets. With a 60 Hz
  // desktop the caption is (60Hz), and with 50 chosen it is 50Hz.
  rateButton->setText(QString::fromStdString(rate ? std::to_string(rate) + "Hz" : "(" + desktopRate + "Hz)"));
  rateButton->setToolTip(QString::fromStdString("Fullscreen refresh rate: " + std::to_string(rate) + "Hz\r\n(Desktop: " +
                                                desktopRate + "Hz"));
  TKELSpeedButton* aa = CaptionButton("KELSpeedButton_AntiAliasing_Enabled");
  aa->SetDown(r->FMultisampleType != 0);
  // The quality follows the type's name only when it is above 0.
  aa->setText(QString::fromStdString(GetMultisampleTypeName(r->FMultisampleType, true) +
                                     (r->FMultisampleQuality > 0 ? std::to_string(r->FMultisampleQuality) : "")));
  aa->setToolTip(QString::fromStdString(manager_->BuildAntiAliasingMenu().Hint));
  CaptionButton("KELSpeedButton_EnableMultiheadMode")
      ->setToolTip(QString::fromStdString("Enable Multihead mode (Multi monitor)\r\n" +
                                          r->FPresetManager.CurrentPreset().GetName()));
  // The output menu's entry is updated here too, because PrepareOutputMenu does not touch its
  // text.
  if (QAction* entry = MenuEntry("MI_Multihead_HeadsToShow"))
    entry->setText(QString::fromStdString("Heads to show: " + heads + " ..."));
  if (FormMehrspurEditor)
    if (QAction* screenOnly = FormMehrspurEditor->Action("Action_ScreenOnly")) {
      CaptionButton("KELSpeedButton_ScreenOnly")->setToolTip(screenOnly->toolTip());
      // The main window's action holds this state. The button triggers that action and only
      // mirrors whether it is checked.
      CaptionButton("KELSpeedButton_ScreenOnly")->SetDown(screenOnly->isChecked());
    }
}

// ---------------------------------------------------------------------------------------
// The output menu

namespace {

// An entry of the output menu: its own handler, or the main window's action of that name.
struct TOutputMenuRow {
  const char* name;
  const char* caption;
  const char* hint;
  QKeySequence key;
  bool checkable;
  // When this is set, the row's caption, hint, key and checkable flag are not used: the row
  // becomes a hidden place for the main window's action of that name.
  const char* mainWindowAction;
};

constexpr auto S = Qt::ShiftModifier;
constexpr auto C = Qt::ControlModifier;
constexpr auto Pad = Qt::KeypadModifier;

}  // namespace

QAction* TFormLumaGRIDOutput::MenuEntry(const char* name) const {
  // The search goes by object name and includes children of submenus, so it works wherever below
  // the output menu an entry hangs.
  return PopupMenu_LumaGRID_Output ? PopupMenu_LumaGRID_Output->findChild<QAction*>(name) : nullptr;
}

void TFormLumaGRIDOutput::BuildOutputMenu() {
  PopupMenu_LumaGRID_Output = new TMOXPopupMenu(this);
  PopupMenu_LumaGRID_Output->setObjectName("PopupMenu_LumaGRID_Output");
  PopupMenu_LumaGRID_Output->setToolTipsVisible(true);
  PopupMenu_lumaGRID_MultiheadPresets = new TMOXPopupMenu(this);
  PopupMenu_lumaGRID_MultiheadPresets->setObjectName("PopupMenu_lumaGRID_MultiheadPresets");
  PopupMenu_lumaGRID_AntiAliasingModes = new TMOXPopupMenu(this);
  PopupMenu_lumaGRID_AvailableWarps = new TMOXPopupMenu(this);
  PopupMenu_FullscreenRefreshrates = new TMOXPopupMenu(this);
  PopupMenu_FullscreenResolutions = new TMOXPopupMenu(this);
  SetPopupMenu(PopupMenu_LumaGRID_Output);

  const TOutputMenuRow rows[] = {
      {"MI_lumaGRID_window", "- Screen menu -", "", {}, false, nullptr},
      {"-", "", "", {}, false, nullptr},
      {"MI_EnablelumaGRID", "Enabled", "", {}, true, nullptr},
      {"MI_Refresh", "Reload-objects", "Reload all displayed objects", QKeySequence(Qt::Key_R), false, nullptr},
      {"MI_ReInitialize", "Reinitialize", "", QKeySequence(C | Qt::Key_R), false, nullptr},
      {"-", "", "", {}, false, nullptr},
      {"MI_ScreenOnly", "", "", {}, false, "Action_ScreenOnly"},
      {"MI_Stayontop", "Stay on top", "Keep this window on top of all others", {}, true, nullptr},
      {"MI_NoBordersWhenWindowed", "No borders when windowed", "Don\u00B4t show the window-borders ", {}, true, nullptr},
      {"MI_NoBordersWhenMaximized", "No borders when maximized",
       "Don\u00B4t show the window-borders if the window is maximized", {}, true, nullptr},
      {"MI_MaximizeToDesktop", "", "", {}, false, "Action_lumaGRID_MaximizeToDesktop"},
      {"MI_Maximized", "Maximized", "Maximize window to current monitor", {}, true, nullptr},
      {"-", "", "", {}, false, nullptr},
      {"MI_Keep_Aspectratio", "Keep aspectratio", "The screen is adjusted to the projects aspectratio", {}, true,
       nullptr},
      {"MI_StretchToScreen", "Stretch to screen", "Stretch output to screen extents", {}, true, nullptr},
      {"-", "", "", {}, false, nullptr},
      {"MI_SwapFullscreen", "Fullscreen", "Activate fullscreen-mode (ESC returns to window-mode)",
       QKeySequence(Qt::Key_F), false, nullptr},
      {"N_Multihead", "", "", {}, false, nullptr},
      {"MI_MultiheadMode", "", "", {}, false, "Action_lumaGRID_Multihead"},
      {"MI_WindowedMultihead", "", "", {}, false, "Action_lumaGRID_ToggleWindowedMultihead"},
      {"MI_Multihead_HeadsToShow", "Heads to show: all ...", "", {}, false, nullptr},
      {"MI_MultiheadPreset", "", "", {}, false, "Action_lumaGRID_MultiheadPreset"},
      {"MI_SoftedgeMasks_DefaultBrightness", "Masks to default brightness", "", QKeySequence(S | Qt::Key_Return),
       false, nullptr},
      {"MI_SoftedgeMasks_Brighter", "Masks brighter", "", QKeySequence(S | Pad | Qt::Key_Plus), false, nullptr},
      {"MI_SoftedgeMasks_Darker", "Masks darker", "", QKeySequence(S | Pad | Qt::Key_Minus), false, nullptr},
      {"MI_Softedge_Nonoverlappedareatodefaultbrightness", "Non-overlapped area to default brightness", "",
       QKeySequence(S | C | Qt::Key_Return), false, nullptr},
      {"MI_Softedge_Nonoverlappedareabrighter", "Non-overlapped area brighter", "",
       QKeySequence(S | C | Pad | Qt::Key_Plus), false, nullptr},
      {"MI_Softedge_Nonoverlappedareadarker", "Non-overlapped area darker", "",
       QKeySequence(S | C | Pad | Qt::Key_Minus), false, nullptr},
      {"N_GlobalWarp", "", "", {}, false, nullptr},
      {"MI_Warp", "", "", {}, false, "Action_Screen_GlobalWarp_Enabled"},
      {"MI_Preset", "", "", {}, false, "Action_Screen_GlobalWarp_Name"},
      {"-", "", "", {}, false, nullptr},
      {"MI_Informations", "Informations", "Displays lumaGRID-informations", QKeySequence(Qt::Key_I), true, nullptr},
      {"MI_Blendout", "Black screen", "Toggles fade to darkness and hide screen-contents", QKeySequence(C | Qt::Key_B),
       true, nullptr},
      {"MI_Freezescreen", "", "", {}, false, "Action_Screen_FreezeScreenBegin"},
      {"-", "", "", {}, false, nullptr},
      {"StartStop1", "Start / Stop", "Start / Stop playback of the actual project", QKeySequence(Qt::Key_Space), false,
       nullptr},
      {"Gotozero1", "", "", {}, false, "Action_Goto_0"},
      {"-", "", "", {}, false, nullptr},
      {"MI_CameraToShowPosition", "Syncronized to project / Locked", "", QKeySequence(Qt::Key_End), true, nullptr},
      {"MI_CameraToInitialPosition", "Free-mode (Click to set to initial position)", "", QKeySequence(Qt::Key_Home),
       true, nullptr},
      {"MI_EnableAllCameras", "Enable all cameras (Sync. to project)", "", {}, false, nullptr},
      {"-", "", "", {}, false, nullptr},
      {"MI_ScreenShot", "Screenshot", "Take a screenshot (Bitmap, saved to Applicationpath)",
       QKeySequence(C | Qt::Key_S), false, nullptr},
      {"-", "", "", {}, false, nullptr},
      {"MI_Settings", "Settings...", "", {}, false, nullptr},
      {"MI_EscapeFullscreen", "[Escape_Fullscreen]", "", QKeySequence(Qt::Key_Escape), false, nullptr},
  };
  for (const TOutputMenuRow& row : rows) {
    const std::string_view name = row.name;
    // Both kinds of row give a separator. One whose name begins with N_ keeps that name, so that
    // it can be found again as an anchor; N_Multihead is used so below.
    if (name == "-" || name.rfind("N_", 0) == 0) {
      PopupMenu_LumaGRID_Output->addSeparator()->setObjectName(name == "-" ? QString() : QString(row.name));
      continue;
    }
    if (row.mainWindowAction) {
      // The main window's own action takes this place once it is there, so that both
      // behave alike (ConnectMainWindowActions).
      QAction* place = PopupMenu_LumaGRID_Output->addAction(row.mainWindowAction);
      // The suffix keeps the plain name free, so MenuEntry does not return the hidden place. The
      // property tells which action belongs here.
      place->setObjectName(QString(row.name) + "_Place");
      place->setProperty("mainWindowAction", row.mainWindowAction);
      place->setVisible(false);
      continue;
    }
    QAction* entry = PopupMenu_LumaGRID_Output->addAction(QString::fromUtf8(row.caption));
    entry->setObjectName(row.name);
    entry->setToolTip(QString::fromUtf8(row.hint));
    entry->setCheckable(row.checkable);
    if (!row.key.isEmpty()) {
      entry->setShortcut(row.key);
      addAction(entry);  // the key works in the window, the menu closed
    }
  }
  // This entry is the menu's heading and must not be clickable.
  MenuEntry("MI_lumaGRID_window")->setEnabled(false);
  // The full-screen mode and rate, built when the menu opens.
  QAction* beforeMultihead = PopupMenu_LumaGRID_Output->findChild<QAction*>("N_Multihead");
  MI_SetFullscreenResolution = new QMenu("Fullscreen resolution", PopupMenu_LumaGRID_Output);
  MI_SetFullscreenResolution->menuAction()->setObjectName("MI_SetFullscreenResolution");
  MI_SetFullscreenResolution->menuAction()->setToolTip("Select the fullscreen-resolution");
  // The three submenus are inserted before the same anchor, so they appear in the order of these
  // calls: resolution, refresh rate, brightness.
  PopupMenu_LumaGRID_Output->insertMenu(beforeMultihead, MI_SetFullscreenResolution);
  MI_FullscreenRefreshrate = new QMenu("Fullscreen refreshrate", PopupMenu_LumaGRID_Output);
  MI_FullscreenRefreshrate->menuAction()->setObjectName("MI_FullscreenRefreshrate");
  PopupMenu_LumaGRID_Output->insertMenu(beforeMultihead, MI_FullscreenRefreshrate);
  // The main window's brightness actions, once they are there (ConnectMainWindowActions).
  MI_BrightnessFullscreen = new QMenu("Fullscreen brightness", PopupMenu_LumaGRID_Output);
  MI_BrightnessFullscreen->menuAction()->setObjectName("MI_BrightnessFullscreen");
  PopupMenu_LumaGRID_Output->insertMenu(beforeMultihead, MI_BrightnessFullscreen);
  // The soft-edge brightness entries under the soft-edge settings; their keys stay the window's.
  Softedge1 = new QMenu("Softedge settings...", PopupMenu_LumaGRID_Output);
  Softedge1->menuAction()->setObjectName("Softedge1");
  // Must happen while the default-brightness entry is still in the menu, since it marks the
  // position; the loop below takes it out.
  PopupMenu_LumaGRID_Output->insertMenu(MenuEntry("MI_SoftedgeMasks_DefaultBrightness"), Softedge1);
  for (const char* name : {"MI_SoftedgeMasks_DefaultBrightness", "MI_SoftedgeMasks_Brighter", "MI_SoftedgeMasks_Darker", "-",
                           "MI_Softedge_Nonoverlappedareatodefaultbrightness", "MI_Softedge_Nonoverlappedareabrighter",
                           "MI_Softedge_Nonoverlappedareadarker"}) {
    if (std::string_view(name) == "-") {
      Softedge1->addSeparator();
      continue;
    }
    QAction* entry = MenuEntry(name);
    // removeAction takes the entry out of the menu's list but leaves the menu as its parent, so
    // MenuEntry still finds it when its handler is connected below. Its key was added to the
    // window and is not affected.
    PopupMenu_LumaGRID_Output->removeAction(entry);
    Softedge1->addAction(entry);
  }
  MenuEntry("MI_EscapeFullscreen")->setVisible(false);

  // Each name must stand in the rows above; an unknown one gives a null sender, and the entry
  // stays without effect. The toggling handlers flip the stored setting and not the entry's check
  // mark, so a shortcut works while the mark is out of date.
  const auto on = [this](const char* name, auto handler) { connect(MenuEntry(name), &QAction::triggered, this, handler); };
  on("MI_EnablelumaGRID", [this] {
    if (manager_) manager_->SetScreenEnabled(!manager_->ScreenEnabled());
  });
  on("MI_Refresh", [this] {
    if (manager_) manager_->ReloadAllObjects();
  });
  on("MI_ReInitialize", [this] {
    if (manager_) manager_->ReInitialize();
  });
  on("MI_Stayontop", [this] { MI_StayontopClick(); });
  on("MI_NoBordersWhenWindowed", [this] { MI_NoBordersWhenWindowedClick(); });
  on("MI_NoBordersWhenMaximized", [this] { MI_NoBordersWhenMaximizedClick(); });
  on("MI_Maximized", [this] { MI_MaximizedClick(); });
  on("MI_Keep_Aspectratio", [this] { MI_Keep_AspectratioClick(); });
  on("MI_StretchToScreen", [this] { MI_StretchToScreenClick(); });
  on("MI_SwapFullscreen", [this] { ToggleFullscreen(); });
  on("MI_Multihead_HeadsToShow", [this] {
    if (TKEL_D3D_Renderer* r = Renderer()) r->FPresetManager.ShowHeadsToShowDialog();
  });
  on("MI_SoftedgeMasks_DefaultBrightness", [this] { MI_SoftedgeMasks_DefaultBrightnessClick(); });
  on("MI_SoftedgeMasks_Brighter", [this] { MI_SoftedgeMasks_BrighterClick(); });
  on("MI_SoftedgeMasks_Darker", [this] { MI_SoftedgeMasks_DarkerClick(); });
  on("MI_Softedge_Nonoverlappedareatodefaultbrightness", [this] { MI_Softedge_NonoverlappedareatodefaultbrightnessClick(); });
  on("MI_Softedge_Nonoverlappedareabrighter", [this] { MI_Softedge_NonoverlappedareabrighterClick(); });
  on("MI_Softedge_Nonoverlappedareadarker", [this] { MI_Softedge_NonoverlappedareadarkerClick(); });
  on("MI_Informations", [this] {
    if (TKEL_D3D_Renderer* r = Renderer()) r->InfoOverlayEnabled = !r->InfoOverlayEnabled.load();
  });
  on("MI_Blendout", [this] { MI_BlendoutClick(); });
  on("StartStop1", [] {
    if (FormMehrspurEditor) FormMehrspurEditor->StartPause();
  });
  on("MI_CameraToShowPosition", [this] {
    if (manager_) manager_->SetFreeCamera(false);
  });
  on("MI_CameraToInitialPosition", [this] {
    if (manager_) manager_->SetFreeCamera(true);
  });
  on("MI_EnableAllCameras", [this] {
    if (manager_) manager_->EnableAllCamerasSynchronized();
  });
  on("MI_ScreenShot", [this] {
    if (manager_) manager_->TakeScreenshot({});
  });
  on("MI_Settings", [this] {
    OpenScreenSettingsDialog();
  });
  on("MI_EscapeFullscreen", [this] { EscapeFullscreen(); });
  // Check marks, enabled states and the two mode submenus are brought up to date as the menu
  // opens, not with each change of a setting.
  connect(PopupMenu_LumaGRID_Output, &QMenu::aboutToShow, this, [this] { PrepareOutputMenu(); });
}

void TFormLumaGRIDOutput::PrepareOutputMenu() {
  const bool enabled = ScreenEnabled();
  MenuEntry("MI_Stayontop")->setChecked(screenOnTop_);
  MenuEntry("MI_Maximized")->setChecked(isMaximized());
  MenuEntry("MI_EnablelumaGRID")->setChecked(enabled);
  // These entries need an enabled screen. The entry that enables it is not among them, so the
  // screen can be switched on again from here.
  for (const char* name : {"MI_CameraToShowPosition", "MI_CameraToInitialPosition", "MI_EnableAllCameras",
                           "MI_ScreenShot", "MI_SwapFullscreen", "MI_Blendout"})
    MenuEntry(name)->setEnabled(enabled);
  MI_SetFullscreenResolution->menuAction()->setEnabled(enabled);
  MI_FullscreenRefreshrate->menuAction()->setEnabled(enabled);
  // Empty until the main window's brightness actions have been put in, and an empty submenu is not
  // offered.
  MI_BrightnessFullscreen->menuAction()->setEnabled(enabled && !MI_BrightnessFullscreen->isEmpty());
  Softedge1->menuAction()->setEnabled(enabled);
  // Without a manager there are no options to read, and the remaining marks stay as they were.
  if (!manager_) return;
  // The lists are built only for an enabled screen. Otherwise both submenus keep their last
  // contents, which cannot be picked because they were disabled above.
  if (enabled) {
    const TLumaGRIDMenu modes = manager_->BuildScreenModeMenu();
    FillFromOutputMenu(*MI_SetFullscreenResolution, modes, [this](int32_t tag) { manager_->SelectScreenMode(tag); });
    // The full-screen entry itself carries the caption that comes with the mode list.
    MenuEntry("MI_SwapFullscreen")->setText(QString::fromStdString(modes.Caption));
    const TLumaGRIDMenu rates = manager_->BuildRefreshRateMenu();
    FillFromOutputMenu(*MI_FullscreenRefreshrate, rates, [this](int32_t rate) { manager_->SelectRefreshRate(rate); });
    MI_FullscreenRefreshrate->setTitle(QString::fromStdString(rates.Caption));
  }
  const TLumaGRIDOutputOptions& o = manager_->Options();
  TKEL_D3D_Renderer& r = manager_->Renderer();
  MenuEntry("MI_Keep_Aspectratio")->setChecked(o.KeepAspectRatioInWindowMode);
  MenuEntry("MI_StretchToScreen")->setChecked(o.StretchOutputToScreen);
  MenuEntry("MI_Informations")->setChecked(r.InfoOverlayEnabled.load());
  MenuEntry("MI_Blendout")->setChecked(r.FBlack.BlackScreenOn.load());
  MenuEntry("MI_NoBordersWhenMaximized")->setChecked(o.NoBordersIfMaximized);
  MenuEntry("MI_NoBordersWhenWindowed")->setChecked(o.NoBordersIfWindowed);
  // The two camera entries are opposites, so one of them is checked each time the menu opens.
  MenuEntry("MI_CameraToShowPosition")->setChecked(!manager_->IsActualCameraFree());
  MenuEntry("MI_CameraToInitialPosition")->setChecked(manager_->IsActualCameraFree());
}

void TFormLumaGRIDOutput::PopupOutputMenuAt(QPoint global) { PopupMenu_LumaGRID_Output->popup(global); }

// ---------------------------------------------------------------------------------------
// Handlers the main window's actions share

void TFormLumaGRIDOutput::MI_StayontopClick() { SetScreenOnTop(!screenOnTop_); }

void TFormLumaGRIDOutput::MI_BlendoutClick() {
  if (manager_) manager_->ToggleBlackScreen();
}

void TFormLumaGRIDOutput::MI_SoftedgeMasks_DefaultBrightnessClick() {
  if (manager_) manager_->SetSoftedgeCorrectionOffsetEdges(0);
}
void TFormLumaGRIDOutput::MI_SoftedgeMasks_BrighterClick() {
  // Brighter lowers the edge offset and darker raises it: from the default 0, one step brighter
  // gives -0.01 and one step darker 0.01.
  if (manager_) manager_->SetSoftedgeCorrectionOffsetEdges(manager_->GetSoftedgeCorrectionOffsetEdges() - 0.01);
}
void TFormLumaGRIDOutput::MI_SoftedgeMasks_DarkerClick() {
  if (manager_) manager_->SetSoftedgeCorrectionOffsetEdges(manager_->GetSoftedgeCorrectionOffsetEdges() + 0.01);
}
void TFormLumaGRIDOutput::MI_Softedge_NonoverlappedareatodefaultbrightnessClick() {
  if (manager_) manager_->SetSoftedgeCorrectionOffsetCenterBrightness(0);
}
void TFormLumaGRIDOutput::MI_Softedge_NonoverlappedareabrighterClick() {
  // The centre's offset runs the other way from the edges' one: brighter raises it, in steps of 1.
  if (manager_)
    manager_->SetSoftedgeCorrectionOffsetCenterBrightness(manager_->GetSoftedgeCorrectionOffsetCenterBrightness() + 1);
}
void TFormLumaGRIDOutput::MI_Softedge_NonoverlappedareadarkerClick() {
  if (manager_)
    manager_->SetSoftedgeCorrectionOffsetCenterBrightness(manager_->GetSoftedgeCorrectionOffsetCenterBrightness() - 1);
}

void TFormLumaGRIDOutput::MI_NoBordersWhenWindowedClick() {
  if (!manager_) return;
  // If the frame does not match the new value yet, ReapplyBorders changes it at a later periodic
  // update, provided the window is in the normal state.
  manager_->SetNoBordersIfWindowed(!manager_->Options().NoBordersIfWindowed);
  // Triggering a checkable entry flips its mark and a direct call does not, so the mark is set
  // from the option in either case.
  MenuEntry("MI_NoBordersWhenWindowed")->setChecked(manager_->Options().NoBordersIfWindowed);
}

void TFormLumaGRIDOutput::MI_NoBordersWhenMaximizedClick() {
  if (!manager_) return;
  const bool value = !manager_->Options().NoBordersIfMaximized;
  manager_->SetNoBordersIfMaximized(value);
  MenuEntry("MI_NoBordersWhenMaximized")->setChecked(value);
  SetSpanWithFrame(value);
}

void TFormLumaGRIDOutput::MI_MaximizedClick() {
  if (isMaximized()) {
    // The frame for the normal state is left to ReapplyBorders, which compares it with the
    // windowed option at the next periodic update.
    showNormal();
    return;
  }
  // The same rule as in ReapplyBorders, applied before maximising: the window fills its area with
  // the right frame at once and the periodic update finds no difference.
  const bool noBorders = manager_ && manager_->Options().NoBordersIfMaximized && !maximizeToDesktop_;
  SetBorderless(noBorders);
  showMaximized();
}

void TFormLumaGRIDOutput::MI_Keep_AspectratioClick() {
  if (manager_) manager_->SetKeepAspectRatioInWindowMode(!manager_->Options().KeepAspectRatioInWindowMode);
}

void TFormLumaGRIDOutput::MI_StretchToScreenClick() {
  if (manager_) manager_->SetStretchOutputToScreen(!manager_->Options().StretchOutputToScreen);
}

void TFormLumaGRIDOutput::Toggle_MultiheadMode() {
  // Refused in the server preview and while the screen is off, before anything is switched or sent
  // to clients.
  if (!manager_ || manager_->IsServerPreview() || !ScreenEnabled()) return;
  manager_->SetUseMultihead(!manager_->GetUseMultihead());
  RefreshCaptionButtonStates();
  manager_->Renderer().FPresetManager.IncChangeCount();
  NotifyMultiheadConfigChanged();
}

void TFormLumaGRIDOutput::ToggleWindowedMultihead() {
  if (!manager_ || manager_->IsServerPreview()) return;
  manager_->ToggleWindowedMultihead();
  NotifyMultiheadConfigChanged();
}

// The MOX-NET server resends the head configuration to its clients.
void TFormLumaGRIDOutput::NotifyMultiheadConfigChanged() {
  // The server's pointer is tested because a renderer may run without one; then there is no client
  // to tell.
  if (TKEL_D3D_Renderer* r = Renderer(); r && r->MoxNetServer) r->MoxNetServer->NotifyMultiheadConfigChanged();
}

void TFormLumaGRIDOutput::OpenScreenSettingsDialog() {
  // The dialog is reached through a callable that may be unset, in which case nothing opens.
  if (OpenSettingsDialog) OpenSettingsDialog(kScreenSettingsPage, "");
}

void TFormLumaGRIDOutput::OpenMultiheadPresetsManagerDialog() {
  if (!manager_ || manager_->IsServerPreview()) return;
  if (OpenSettingsDialog) OpenSettingsDialog(kScreenSettingsPage, "TabSheet_Multihead");
}

void TFormLumaGRIDOutput::BuildMultiheadPresetsMenu(QMenu& menu) {
  // Cleared before the renderer is tested, so without one the menu is left empty instead of
  // showing old presets.
  menu.clear();
  TKEL_D3D_Renderer* r = Renderer();
  if (!r) return;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = r->FPresetManager;
  // Held for the whole loop: the count and the preset references are good only as long as the list
  // does not change.
  TPresetListLock lock(presets);
  const std::string current = presets.CurrentPreset().GetName();
  for (int32_t i = 0; i < presets.GetPresetCount(); ++i) {
    const auto& preset = *presets.GetPreset(i);
    const std::string name = preset.GetName();
    std::string hint = name + "\r\n\r\n";
    // The lines are joined with a break before each one but the first. A description of two lines
    // thus gives the name, an empty line and the two lines.
    for (size_t line = 0; line < preset.Description.size(); ++line)
      hint += (line ? "\r\n" : "") + preset.Description[line];
    QAction* entry = menu.addAction(QString::fromStdString(name));
    entry->setToolTip(QString::fromStdString(hint));
    entry->setCheckable(true);
    entry->setChecked(SameTextLocked(name, current));
    // The list may be rebuilt while the menu is open: the entry names its preset, which is
    // looked up again when it is clicked.
    connect(entry, &QAction::triggered, this, [this, name] { SelectPresetClick(name); });
  }
}

void TFormLumaGRIDOutput::SelectPresetClick(const std::string& presetName) {
  TKEL_D3D_Renderer* r = Renderer();
  if (!r) return;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = r->FPresetManager;
  {
    // The lock ends with this block, before the manager and the server are called. The device lock
    // comes first in the lock order, so calls that may take it must not run while the preset list
    // is held.
    TPresetListLock lock(presets);
    int32_t index = -1;
    if (!presets.FindPreset(presetName, index)) return;  // gone since the menu was built
    presets.SelectPreset(presets.GetPreset(index));
    const std::filesystem::path file = presets.GetCurrentPresetFileName();
    // Selecting makes the preset the current one, so what is saved is that current preset; one
    // without a file name is used without being saved.
    if (!file.empty()) presets.CurrentPreset().SaveToFile(file);
  }
  // Picking a preset also turns multihead on if it was off. The clients are told after that, so
  // that they are sent the final state.
  manager_->SetUseMultihead(true);
  NotifyMultiheadConfigChanged();
}
