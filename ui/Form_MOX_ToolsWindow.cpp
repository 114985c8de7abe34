/*
 * Implements docking of tool windows by dragging them onto the page control of a tools container.
 * A gesture object decides when a drag begins and ends; it owns a drag object, which moves a frame
 * over the screen and does the docking or floating at the drop. There are two ways in: Press, Move
 * and Release from the window's own mouse events, or FollowWindowMove, which polls the pointer on
 * a timer while the window manager moves the window. Press has to come before Move, since it arms
 * the gesture. The running gesture is kept in gActiveGesture, and both ways end through Cancel.
 */
#include "ui/Form_MOX_ToolsWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QRegion>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "foundation/InputState.h"
#include "ui/Form_Tools.h"

namespace {

constexpr int kBorder = 2;

// The frame of a dock drag: border and caption strip only, the inside cut out.
class TDragDockWindow : public QWidget {
 public:
  explicit TDragDockWindow(const QString& caption)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName("DragDockWindow");
    setWindowTitle(caption + " (@Tools drag)");
    // The frame lies under the pointer during the drag, so it must neither take the activation
    // from the dragged window nor catch its mouse events.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  int CaptionHeight() const { return fontMetrics().height() + 6; }

 protected:
  // Rebuilds the mask for the new size. With a caption height of 22, a 300 x 200 frame gets a hole
  // of 296 x 176 at (2, 22). A frame too small for a hole stays whole.
  void resizeEvent(QResizeEvent*) override {
    const QRect inner = rect().adjusted(kBorder, CaptionHeight(), -kBorder, -kBorder);
    QRegion shape(rect());
    if (inner.isValid()) shape -= QRegion(inner);
    setMask(shape);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor frame = palette().color(QPalette::Highlight);
    p.fillRect(rect(), frame);
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(QRect(6, 0, width() - 12, CaptionHeight()), Qt::AlignVCenter | Qt::AlignLeft,
               windowTitle());
  }
};

// Set when a drag starts and cleared in Cancel by the gesture it points to. moveEvent looks at it
// through Active(), so no window is followed while another drag runs.
TDockDragGesture* gActiveGesture = nullptr;

}  // namespace

// The search starts at the parent, so a container passed in is not reported as its own dock site.
// A null window gives nullptr.
TFormMOXToolsContainer* ToolsContainerOf(const QWidget* window) {
  for (QWidget* w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* container = qobject_cast<TFormMOXToolsContainer*>(w)) return container;
  }
  return nullptr;
}

TFormMOXToolsContainer* FindToolsDockSiteAt(QPoint globalPos) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* container = qobject_cast<TFormMOXToolsContainer*>(top);
    if (!container || !container->isVisible() || container->isMinimized()) continue;
    QTabWidget* pages = container->PageControl_ToolsWindow();
    if (!pages->isVisible()) continue;
    if (QRect(pages->mapToGlobal(QPoint(0, 0)), pages->size()).contains(globalPos)) return container;
  }
  return nullptr;
}

TDragDockObjectEx_AlphaBlend::TDragDockObjectEx_AlphaBlend(TFormMOX* control,
                                                           const QString& caption, int grabX,
                                                           bool overSiteOnly)
    : control_(control),
      dragWindow_(std::make_unique<TDragDockWindow>(caption)),
      grabX_(grabX),
      overSiteOnly_(overSiteOnly) {
  // The frame has the size the window has floating (before it was docked, when docked).
  if (control->isWindow())
    floatingSize_ = control->Bounds().size();
  else if (control->RememberedBounds().isValid())
    floatingSize_ = control->RememberedBounds().size();
  else
    floatingSize_ = control->size();
  // Floating, the window will not be smaller than its contents allow.
  floatingSize_ = floatingSize_.expandedTo(control->minimumSizeHint()).expandedTo(QSize(120, 60));
  // A docked window can be wider than it is floating: taken at 700 with a floating width of 300,
  // the grab point becomes 299 and the pointer stays over the frame.
  grabX_ = std::clamp(grabX_, 0, floatingSize_.width() - 1);
}

TDragDockObjectEx_AlphaBlend::~TDragDockObjectEx_AlphaBlend() = default;

TFormMOXToolsContainer* TDragDockObjectEx_AlphaBlend::DockSite() const {
  // site_ is a weak pointer, so a container destroyed during the drag reads as nullptr here.
  return qobject_cast<TFormMOXToolsContainer*>(site_.data());
}

// Besides moving the frame this records site_ and dockRect_, from which Drop decides where the
// window goes.
void TDragDockObjectEx_AlphaBlend::DrawDragDockImage(QPoint globalPos) {
  TFormMOXToolsContainer* site = FindToolsDockSiteAt(globalPos);
  site_ = site;
  QRect rect;
  if (site) {
    QTabWidget* pages = site->PageControl_ToolsWindow();
    rect = QRect(pages->mapToGlobal(QPoint(0, 0)), pages->size());
  } else if (!overSiteOnly_) {
    rect = QRect(QPoint(globalPos.x() - grabX_, globalPos.y() + 2), floatingSize_);
  }
  dockRect_ = rect;
  // The rectangle stays null when there is no site under the pointer and overSiteOnly_ is set.
  if (rect.isNull()) {
    dragWindow_->hide();
    return;
  }
  if (dragWindow_->geometry() != rect) dragWindow_->setGeometry(rect);
  if (!dragWindow_->isVisible()) dragWindow_->show();
  dragWindow_->raise();
}

void TDragDockObjectEx_AlphaBlend::Drop(QPoint globalPos) {
  // Works out the site and rectangle once more for the final point, since the last move may have
  // been elsewhere.
  DrawDragDockImage(globalPos);
  dragWindow_->hide();
  TFormMOX* control = control_;
  if (!control) return;
  TFormMOXToolsContainer* dockedIn = ToolsContainerOf(control);
  if (TFormMOXToolsContainer* site = DockSite()) {
    if (dockedIn == site) return;
    if (dockedIn) dockedIn->UndockWindow(control);
    site->DockWindow(control);
    return;
  }
  if (overSiteOnly_) return;
  // Undocking comes before SetBounds, because dockRect_ is in screen coordinates and fits only a
  // floating window.
  if (dockedIn) dockedIn->UndockWindow(control);
  control->SetBounds(dockRect_);
  if (!control->HiddenByUser()) control->show();
}

std::unique_ptr<TDragDockObjectEx_AlphaBlend> StartAlphaBlendDock(TFormMOX* control, int grabX,
                                                                  bool overSiteOnly) {
  if (!control) return nullptr;
  return std::make_unique<TDragDockObjectEx_AlphaBlend>(
      control, QString::fromStdString(control->GetCaption()), grabX, overSiteOnly);
}

TDockDragGesture::TDockDragGesture() = default;

TDockDragGesture::~TDockDragGesture() { Cancel(); }

TDockDragGesture* TDockDragGesture::Active() { return gActiveGesture; }

void TDockDragGesture::Press(TFormMOX* control, QPoint globalPos, int grabX) {
  Cancel();
  control_ = control;
  pressPos_ = globalPos;
  grabX_ = grabX;
  armed_ = control != nullptr;
}

bool TDockDragGesture::Move(QPoint globalPos, Qt::MouseButtons buttons) {
  // A set pollTimer_ marks a drag that follows the window manager. Its frame is moved by
  // PollWindowMove, so mouse moves and releases leave it alone.
  if (drag_ && !pollTimer_) {
    drag_->DrawDragDockImage(globalPos);
    return true;
  }
  if (!armed_ || !(buttons & Qt::LeftButton) || !control_) {
    armed_ = false;
    return false;
  }
  // Below the distance the gesture stays armed and waits for the next move. With a distance of 10,
  // an offset of (4, 5) waits and (5, 5) starts the drag.
  if ((globalPos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return false;
  armed_ = false;
  drag_ = StartAlphaBlendDock(control_, grabX_);
  gActiveGesture = this;
  qApp->installEventFilter(this);
  drag_->DrawDragDockImage(globalPos);
  return true;
}

bool TDockDragGesture::Release(QPoint globalPos) {
  armed_ = false;
  if (!drag_ || pollTimer_) return false;
  drag_->DrawDragDockImage(globalPos);
  // The drag object is taken out of drag_ first, as Cancel destroys what is left there. The lambda
  // then keeps it alive until the drop, even if this gesture is gone by then.
  std::shared_ptr<TDragDockObjectEx_AlphaBlend> drag(std::move(drag_));
  Cancel();
  // The window may be re-parented by the drop: not inside the release it is handling.
  QTimer::singleShot(0, [drag, globalPos] { drag->Drop(globalPos); });
  return true;
}

// Can be called in any state. The test of gActiveGesture keeps an idle gesture from clearing the
// entry of one that is dragging, and the destructor relies on this call to leave no dangling
// pointer there.
void TDockDragGesture::Cancel() {
  armed_ = false;
  drag_.reset();
  if (pollTimer_) {
    pollTimer_->stop();
    pollTimer_->deleteLater();  // may be inside its own timeout
    pollTimer_ = nullptr;
  }
  if (gActiveGesture == this) {
    gActiveGesture = nullptr;
    qApp->removeEventFilter(this);
  }
}

void TDockDragGesture::FollowWindowMove(TFormMOX* control) {
  if (drag_ || !control) return;
  control_ = control;
  armed_ = false;
  // The grab point is 0 because it plays no part here: with overSiteOnly the frame takes its
  // rectangle from the dock site.
  drag_ = StartAlphaBlendDock(control, 0, true);
  followedSize_ = control->size();
  gActiveGesture = this;
  qApp->installEventFilter(this);
  pollTimer_ = new QTimer;
  QObject::connect(pollTimer_, &QTimer::timeout, this, [this] { PollWindowMove(); });
  pollTimer_->start(15);
  PollWindowMove();
}

void TDockDragGesture::PollWindowMove() {
  TLiveInputState live;
  if (!drag_ || !QueryLiveInputState(live)) {
    Cancel();
    return;
  }
  TFormMOX* control = drag_->Control();
  if (!control || !control->isWindow() || control->size() != followedSize_) {
    Cancel();  // a resize by the frame's edge, or the window went away
    return;
  }
  if (live.AnyButton) {
    drag_->DrawDragDockImage(live.Pointer);
    return;
  }
  // As in Release, the drag object is saved from Cancel. The gesture is at rest again before Drop
  // moves or re-parents the window.
  std::shared_ptr<TDragDockObjectEx_AlphaBlend> drag(std::move(drag_));
  Cancel();
  drag->Drop(live.Pointer);
}

bool TDockDragGesture::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      drag_) {
    Cancel();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

TFormMOXToolsWindow::TFormMOXToolsWindow(QWidget* parent, const std::string& name)
    : TFormMOX(parent, name) {}

TFormMOXToolsWindow::~TFormMOXToolsWindow() = default;

TFormMOXToolsContainer* TFormMOXToolsWindow::DockedIn() const { return ToolsContainerOf(this); }

void TFormMOXToolsWindow::mousePressEvent(QMouseEvent* e) {
  TFormMOX::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QPoint global = e->globalPosition().toPoint();
  // Docked, the window's own coordinates are used, since its Bounds() need not be relative to the
  // screen.
  const int grabX = isWindow() ? global.x() - Bounds().left() : e->position().toPoint().x();
  dockDrag_.Press(this, global, grabX);
}

void TFormMOXToolsWindow::mouseMoveEvent(QMouseEvent* e) {
  if (dockDrag_.Move(e->globalPosition().toPoint(), e->buttons())) {
    e->accept();
    return;
  }
  TFormMOX::mouseMoveEvent(e);
}

void TFormMOXToolsWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && dockDrag_.Release(e->globalPosition().toPoint())) {
    e->accept();
    return;
  }
  TFormMOX::mouseReleaseEvent(e);
}

void TFormMOXToolsWindow::moveEvent(QMoveEvent* e) {
  TFormMOX::moveEvent(e);
  // Moved by the window manager (its title bar held): no button of ours is down, but the
  // X server's pointer has one.
  if (!e->spontaneous() || !isWindow() || !isVisible() || dockDrag_.Dragging() ||
      TDockDragGesture::Active() || CurrentMouseButtons() != Qt::NoButton ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    return;
  TLiveInputState live;
  // The button must be held at this moment; a window moved without one, such as by a keyboard
  // command, starts no drag.
  if (QueryLiveInputState(live) && live.AnyButton) dockDrag_.FollowWindowMove(this);
}
