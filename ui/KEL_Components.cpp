/*
 * Implements the custom widgets of the user interface: speed, repeat and drop-down buttons, a
 * number edit stepped by keys, wheel or drag, sizer handles, panels, load meters, file dialogs and
 * a file drop target. The buttons share one resource block, created by the first of them, with the
 * repeat timer, the list of hot buttons and two tile images; code that reads it copes with its
 * absence. In the number edit a step runs through Step and then AfterStep, which decides whether
 * OnChange is due. The meters keep their samples in a ring buffer under a recursive lock, filled
 * by AddValue and drawn by paintEvent.
 */
#include "ui/KEL_Components.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "ui/MOX_WindowServices.h"

// ---- Shared resources ----

namespace {

// One block for all buttons, reached through gResources. Lock covers the Repeat fields but not the
// hot list. The QPointers turn null when their button dies, so a reader has to test them before
// use.
struct TButtonResources {
  std::mutex Lock;  // guards the repeat timer's state
  QTimer* RepeatTimer = nullptr;
  QPointer<TRepeatButton> RepeatHandler;
  bool RepeatRunning = false;
  uint32_t RepeatStartTick = 0;

  std::vector<QPointer<TKELSpeedButton>> HotList;
  QPointer<TKELSpeedButton> LastHot;
  // While this is true, enterEvent and leaveEvent change the look of their button but leave
  // HotList and LastHot alone. ResetHotSpeedButtons sets it for the time it works on the list.
  bool HotListChangesSuspended = false;

  QImage PressedImage;
  QImage HotImage;
};

// Freed by the unit's end only; a static destructor would run after the application object.
TButtonResources* gResources = nullptr;
// Stays empty until SetWaitForRenderLoopIdleHook is called; without a hook the meters paint with
// no wait.
TWaitForRenderLoopIdleFn gWaitForRenderLoopIdle;

// Gives the image accessors something to return by reference while gResources is null. The static
// lives on after the call, so the reference stays valid.
const QImage& NullImage() {
  static const QImage image;
  return image;
}

// Builds a 4 x 4 tile: the top row and the left column (7 pixels) take edge, the pixel at 1,1
// takes innerPoint and the other 8 keep fill. Format_ARGB32 holds plain, not premultiplied colours
// with the alpha in the top byte, so 0x80FFFFFF is white at about half opacity.
QImage MakeTile(QRgb fill, QRgb innerPoint, QRgb edge) {
  QImage tile(4, 4, QImage::Format_ARGB32);
  tile.fill(fill);
  for (int i = 0; i < 4; ++i) {
    tile.setPixel(i, 0, edge);
    tile.setPixel(0, i, edge);
  }
  tile.setPixel(1, 1, innerPoint);
  return tile;
}

// The timer has no parent and the struct holds it as a raw pointer, so it needs its own delete.
// The pointer is set to null at the end, because buttons destroyed later still look at gResources
// in their destructors.
void FreeButtonResources() {
  if (!gResources) return;
  delete gResources->RepeatTimer;
  delete gResources;
  gResources = nullptr;
}

// Also called from the button's destructor. At that moment QObject has not yet cleared the
// QPointers, so the comparison still finds the entry.
void RemoveFromHotList(TKELSpeedButton* button) {
  if (!gResources) return;
  auto& list = gResources->HotList;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [button](const QPointer<TKELSpeedButton>& p) { return p == button; }),
             list.end());
}

void WaitForRenderLoopIdle(uint32_t milliseconds) {
  if (gWaitForRenderLoopIdle) gWaitForRenderLoopIdle(milliseconds);
}

}  // namespace

void InitUnit_KEL_Components() { StartupManager_InitUnit("MOX_Components"); }

void FinalizeUnit_KEL_Components() {
  // In a further instance of the application the block is left allocated.
  if (IsFirstApplicationInstance()) FreeButtonResources();
  StartupManager_FinalizeUnit("MOX_Components");
}

// Does nothing when the block exists, so each button constructor can call it. The QTimer belongs
// to the thread that makes the first call, which has to be the one that runs the widgets.
void InitKELButtonResources() {
  if (gResources) return;
  gResources = new TButtonResources;
  auto* timer = new QTimer;
  // A single shot: RepeatTimerTick starts the timer again for each further repeat, after it has
  // checked that the mouse button is still held.
  timer->setSingleShot(true);
  timer->setInterval(static_cast<int>(TRepeatButton::kRepeatIntervalMS));
  QObject::connect(timer, &QTimer::timeout,
                   [] { TRepeatButton::RepeatTimerTick(GetMasterTickMS()); });
  gResources->RepeatTimer = timer;
  gResources->PressedImage = MakeTile(0x80FFFFFF, 0x30000000, 0x80000000);
  gResources->HotImage = MakeTile(0x20000000, 0x06FFFFFF, 0x20FFFFFF);
}

const QImage& KELButtonPressedImage() {
  return gResources ? gResources->PressedImage : NullImage();
}

const QImage& KELButtonHotImage() { return gResources ? gResources->HotImage : NullImage(); }

// Cools down the listed buttons with GetAutoUnBorder, except the one under the mouse, and drops
// dead entries and buttons without that setting from the list. A button cooled here keeps its
// place in the list.
void ResetHotSpeedButtons() {
  if (!gResources) return;
  gResources->HotListChangesSuspended = true;
  QWidget* underMouse = QApplication::widgetAt(CurrentCursorPos());
  // The loop below runs over this copy, so it does not depend on what happens to HotList
  // meanwhile.
  const auto entries = gResources->HotList;
  auto& list = gResources->HotList;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const QPointer<TKELSpeedButton>& p) {
                              return p.isNull() || !p->GetAutoUnBorder();
                            }),
             list.end());
  for (const auto& button : entries) {
    if (button && button->GetAutoUnBorder() && button != underMouse) button->SetHot(false);
  }
  gResources->HotListChangesSuspended = false;
}

void SetWaitForRenderLoopIdleHook(TWaitForRenderLoopIdleFn hook) {
  gWaitForRenderLoopIdle = std::move(hook);
}

// ---- Image list ----

TKELImageList::TKELImageList(QObject* parent) : QObject(parent) {}

// An index out of range gives a null pixmap, which ShowImage turns into an empty icon. That is how
// the index -1 comes to mean no image.
QPixmap TKELImageList::GetImage(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[static_cast<size_t>(index)];
}

int TKELImageList::Add(const QPixmap& image) {
  images_.push_back(image);
  emit Changed();
  return Count() - 1;
}

// An index out of range changes nothing and sends no Changed.
void TKELImageList::Replace(int index, const QPixmap& image) {
  if (index < 0 || index >= Count()) return;
  images_[static_cast<size_t>(index)] = image;
  emit Changed();
}

// Buttons that listen keep their indices. They show nothing while the list is empty, and show
// their picture again once Add has brought the index back into range.
void TKELImageList::Clear() {
  images_.clear();
  emit Changed();
}

// ---- Speed button ----

TKELSpeedButton::TKELSpeedButton(QWidget* parent) : QToolButton(parent) {
  InitKELButtonResources();
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

TKELSpeedButton::~TKELSpeedButton() { RemoveFromHotList(this); }

// The old link has to go first, or changes of the former list would still redraw this button. Both
// image indices are kept as they are and not clamped to the new list; GetImage catches those that
// do not fit.
void TKELSpeedButton::SetImageList(TKELImageList* list) {
  if (imageList_ == list) return;
  if (imageListLink_) disconnect(imageListLink_);
  imageList_ = list;
  if (list)
    imageListLink_ =
        connect(list, &TKELImageList::Changed, this, &TKELSpeedButton::ReapplyShownImage);
  ReapplyShownImage();
}

// The index is limited to -1 up to the last image: in a list of 4, 9 becomes 3 and -5 becomes -1.
// Without a list any index ends as -1, so the list has to be set before the index.
void TKELSpeedButton::SetImageIndex(int index) {
  const int count = imageList_ ? imageList_->Count() : 0;
  imageIndex_ = std::clamp(index, -1, count - 1);
  // While the button is down its other picture stays; the new one shows when SetDown brings the
  // button up.
  if (!GetDown() && shownIndex_ != imageIndex_) ShowImage(imageIndex_);
}

void TKELSpeedButton::SetImageIndexDown(int index) {
  const int count = imageList_ ? imageList_->Count() : 0;
  imageIndexDown_ = std::clamp(index, -1, count - 1);
  if (GetDown() && shownIndex_ != imageIndexDown_) ShowImage(imageIndexDown_);
}

// Records the index even if there is no such image, since the own text drawing and the comparisons
// in the setters go by shownIndex_. The icon size follows the image, so that the style does not
// scale it down.
void TKELSpeedButton::ShowImage(int index) {
  shownIndex_ = index;
  const QPixmap image = imageList_ ? imageList_->GetImage(index) : QPixmap();
  if (image.isNull()) {
    setIcon(QIcon());
  } else {
    setIcon(QIcon(image));
    setIconSize(image.size());
  }
  update();
}

void TKELSpeedButton::ReapplyShownImage() { ShowImage(GetDown() ? imageIndexDown_ : imageIndex_); }

// The state is read before the change, because setCheckable(false) can bring the button up and the
// picture then has to follow. Siblings in the new group are not touched; that happens in SetDown.
void TKELSpeedButton::SetGroupIndex(int index) {
  const bool wasDown = GetDown();
  groupIndex_ = index;
  setCheckable(index != 0);  // a button that stops being checkable goes up
  if (wasDown != GetDown()) ReapplyShownImage();
}

// A button in group 0 cannot stay down, so a request for down counts as up. The recursion through
// ReleaseGroupSiblings ends at once, as the siblings are called with false and release nobody.
void TKELSpeedButton::SetDown(bool down) {
  if (groupIndex_ == 0) down = false;
  const int index = down ? imageIndexDown_ : imageIndex_;
  if (shownIndex_ != index) ShowImage(index);
  setChecked(down);
  if (down) ReleaseGroupSiblings();
}

// A group is made of direct children of one parent with the same index. Buttons with that index
// under another parent are not affected.
void TKELSpeedButton::ReleaseGroupSiblings() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  const auto siblings =
      parentWidget()->findChildren<TKELSpeedButton*>(Qt::FindDirectChildrenOnly);
  for (TKELSpeedButton* other : siblings) {
    if (other != this && other->groupIndex_ == groupIndex_ && other->GetDown())
      other->SetDown(false);
  }
}

// Qt calls this on a click, before it emits clicked. It takes the place of Qt's own toggling, so
// that the picture and the siblings change along with the checked state.
void TKELSpeedButton::nextCheckState() {
  // A grouped button goes down on a click; it comes up again only when all may be up.
  if (!GetDown())
    SetDown(true);
  else if (allowAllUp_)
    SetDown(false);
}

void TKELSpeedButton::SetOwnTextDrawing(bool own) {
  if (ownTextDrawing_ == own) return;
  ownTextDrawing_ = own;
  update();
}

void TKELSpeedButton::SetHot(bool hot) {
  if (hot_ == hot) return;
  hot_ = hot;
  update();
}

// Sends the signal without going through nextCheckState, so the button's down state is left as it
// is. The repeat button and the drop-down button click this way.
void TKELSpeedButton::Click() { emit clicked(isChecked()); }

void TKELSpeedButton::enterEvent(QEnterEvent* event) {
  QToolButton::enterEvent(event);
  SetHot(true);
  if (!gResources || gResources->HotListChangesSuspended) return;
  // A button that got no leave event would stay lit beside the new one, so the last hot button is
  // cooled and taken off the list here.
  if (gResources->LastHot && gResources->LastHot != this) {
    gResources->LastHot->SetHot(false);
    RemoveFromHotList(gResources->LastHot);
  }
  auto& list = gResources->HotList;
  if (std::find(list.begin(), list.end(), this) == list.end()) list.emplace_back(this);
  gResources->LastHot = this;
}

void TKELSpeedButton::leaveEvent(QEvent* event) {
  QToolButton::leaveEvent(event);
  SetHot(false);
  if (!gResources || gResources->HotListChangesSuspended) return;
  RemoveFromHotList(this);
  if (gResources->LastHot == this) gResources->LastHot = nullptr;
}

// Only a right click by itself, with no other mouse button and no modifier, goes to OnRightClick;
// other presses take Qt's way.
void TKELSpeedButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && event->buttons() == Qt::RightButton &&
      event->modifiers() == Qt::NoModifier && OnRightClick) {
    // The release and the context menu that follow belong to this right click.
    swallowRightRelease_ = true;
    event->accept();
    OnRightClick(this);
    return;
  }
  QToolButton::mousePressEvent(event);
}

void TKELSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && swallowRightRelease_) {
    swallowRightRelease_ = false;
    event->accept();
    return;
  }
  QToolButton::mouseReleaseEvent(event);
}

// With a handler set, the context menu event is swallowed however it came about, also when the
// keyboard caused it.
void TKELSpeedButton::contextMenuEvent(QContextMenuEvent* event) {
  if (OnRightClick) {
    event->accept();
    return;
  }
  QToolButton::contextMenuEvent(event);
}

void TKELSpeedButton::paintEvent(QPaintEvent* event) {
  if (!ownTextDrawing_) {
    QToolButton::paintEvent(event);
    return;
  }
  // Keeps a paint that is started from within this one from opening a second painter on the same
  // widget.
  if (painting_) return;
  painting_ = true;
  QPainter p(this);
  const bool down = isDown() || isChecked();
  if (!autoRaise()) {
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, this);
  }
  if (down)
    qDrawShadePanel(&p, rect(), palette(), true, 1);
  else if (hot_)
    qDrawShadePanel(&p, rect(), palette(), false, 1);
  const QPixmap glyph = imageList_ ? imageList_->GetImage(shownIndex_) : QPixmap();
  // One pixel in from the corner, so that the glyph does not cover the panel's one-pixel edge.
  if (!glyph.isNull()) p.drawPixmap(1, 1, glyph);
  const QString caption = text();
  if (!caption.isEmpty()) {
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    // A single character is placed as if it were 12 pixels wide: on a button of width 24 it starts
    // at (24 - 12) / 2 + 2 = 8. Longer captions start at 2.
    const int x = caption.size() == 1 ? (width() - 12) / 2 + 2 : 2;
    p.drawText(QRect(x, 2, width() - x, height() - 2), Qt::AlignLeft | Qt::AlignTop, caption);
  }
  painting_ = false;
}

// ---- Repeat button ----

TRepeatButton::~TRepeatButton() {
  if (!gResources) return;
  std::lock_guard<std::mutex> guard(gResources->Lock);
  // Another button may have taken over the timer since; then it has to go on running for that one.
  if (gResources->RepeatHandler == this) {
    gResources->RepeatRunning = false;
    gResources->RepeatHandler = nullptr;
    gResources->RepeatTimer->stop();
  }
}

// Works in three parts: under Lock it decides whether the repeat is due, then it clicks without
// the lock, then it locks again to start the next round. The click must run unlocked, since its
// handler may destroy or release a repeat button, which takes Lock too, and a std::mutex locked
// twice by one thread deadlocks.
void TRepeatButton::RepeatTimerTick(uint32_t nowMs) {
  if (!gResources) return;
  QPointer<TRepeatButton> button;
  {
    std::lock_guard<std::mutex> guard(gResources->Lock);
    if (!gResources->RepeatRunning) return;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x00000010 it gives 32.
    const uint32_t elapsed = nowMs - gResources->RepeatStartTick;
    if (elapsed < kRepeatIntervalMS) {
      // Early by the master tick: wait for the rest.
      gResources->RepeatTimer->start(static_cast<int>(kRepeatIntervalMS - elapsed));
      return;
    }
    gResources->RepeatRunning = false;
    gResources->RepeatTimer->stop();
    button = gResources->RepeatHandler;
  }
  if (!button) return;
  button->Click();
  // The click handler may have destroyed the button, hence the second test. The repeat ends here
  // when the left button is up or the application has lost activity.
  if (!button || !IsMouseButtonDownIfActive(Qt::LeftButton)) return;
  std::lock_guard<std::mutex> guard(gResources->Lock);
  // A release handled during the click has set RepeatHandler to null, which ends the repeat here
  // as well.
  if (gResources->RepeatHandler != button) return;  // another button took the timer meanwhile
  gResources->RepeatRunning = true;
  // Counted from the time before the click, while the timer starts after it, so time spent in the
  // click handler is part of the next interval.
  gResources->RepeatStartTick = nowMs;
  gResources->RepeatTimer->start(static_cast<int>(kRepeatIntervalMS));
}

bool TRepeatButton::IsRepeatTimerRunning() {
  if (!gResources) return false;
  std::lock_guard<std::mutex> guard(gResources->Lock);
  return gResources->RepeatRunning;
}

// The press only arms the timer. QToolButton sends its usual click on release, so a short press
// gives one click and a long one gives that click besides the repeated ones.
void TRepeatButton::mousePressEvent(QMouseEvent* event) {
  TKELSpeedButton::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !gResources) return;
  std::lock_guard<std::mutex> guard(gResources->Lock);
  gResources->RepeatHandler = this;
  gResources->RepeatRunning = true;
  gResources->RepeatStartTick = GetMasterTickMS();
  gResources->RepeatTimer->start(static_cast<int>(kRepeatIntervalMS));
}

void TRepeatButton::mouseReleaseEvent(QMouseEvent* event) {
  // The timer is stopped before the base class handles the release, and the guard ends with this
  // block: the base emits clicked, and its handler may need Lock or take long.
  if (event->button() == Qt::LeftButton && gResources) {
    std::lock_guard<std::mutex> guard(gResources->Lock);
    gResources->RepeatRunning = false;
    gResources->RepeatHandler = nullptr;
    gResources->RepeatTimer->stop();
  }
  TKELSpeedButton::mouseReleaseEvent(event);
}

// ---- Drop-down button ----

TDropDownButton::TDropDownButton(QWidget* parent) : QToolButton(parent) {
  InitKELButtonResources();
  setAutoRaise(true);
}

TDropDownButton::~TDropDownButton() {
  if (scroller_) {
    // The panel goes back to the form rather than dying with the scroller.
    if (QWidget* panel = scroller_->takeWidget()) {
      panel->hide();
      panel->setParent(scroller_->parentWidget());
    }
    delete scroller_;
  }
}

// An open panel is closed while panel_ still names the old one, so that a hovered button in it is
// released and gets back its group.
void TDropDownButton::SetDropDownPanel(QWidget* panel) {
  if (panel_ == panel) return;
  if (dropped_) CloseUp();
  panel_ = panel;
}

void TDropDownButton::DropDown() {
  QWidget* form = window();
  // The scroller is a child of the button's window. A button that is itself the window has no form
  // to put it in, so nothing drops down.
  if (!panel_ || form == this) return;
  if (!scroller_) {
    scroller_ = new QScrollArea(form);
    scroller_->hide();
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setBackgroundRole(QPalette::Dark);
    scroller_->setAutoFillBackground(true);
  } else if (scroller_->parentWidget() != form) {
    // The button may have moved to another window since the last time. Changing the parent hides
    // the scroller; it is shown again below.
    scroller_->setParent(form);
  }
  // setWidget makes the scroll area the owner of the panel, which is why the destructor takes the
  // panel out before it deletes the scroller.
  if (scroller_->widget() != panel_) scroller_->setWidget(panel_);
  // One pixel more than the panel but at least 5 less than the form: a panel of 200 in a form of
  // 150 gets min(201, 145) = 145. The outer max keeps the width positive in a very narrow form.
  const int width = std::max(1, std::min(panel_->width() + 1, form->width() - 5));
  scroller_->resize(width, panel_->height());
  // HoverButton replaces the tool tip with that of the button under the mouse; CloseUp and the
  // release put this one back.
  savedHint_ = toolTip();
  const QPoint below = mapTo(form, QPoint(0, height()));
  // Centred below the button, then pushed into the form, the left edge last so that it wins. A
  // button of 40 at x 10 with a width of 100 gives 10 + (40 - 100) / 2 = -20, which becomes 0.
  int x = below.x() + (this->width() - width) / 2;
  if (x + width > form->width()) x = form->width() - width;
  x = std::max(0, x);
  scroller_->move(x, below.y());
  panel_->show();
  scroller_->show();
  scroller_->raise();
  dropped_ = true;
  setDown(true);
}

// Closes without clicking anything. The hovered button is released first, as it holds a borrowed
// group index.
void TDropDownButton::CloseUp() {
  HoverButton(nullptr);
  dropped_ = false;
  setDown(false);
  setToolTip(savedHint_);
  SyncScroller();
}

// Moves the pressed look from the previously hovered button to the new one; null just releases.
// The old button is restored before the new one is saved, because hoveredGroupIndex_ has room for
// one value.
void TDropDownButton::HoverButton(QAbstractButton* button) {
  if (hovered_ == button) return;
  if (hovered_) {
    if (auto* speed = qobject_cast<TKELSpeedButton*>(hovered_.data())) {
      speed->SetDown(false);
      speed->SetGroupIndex(hoveredGroupIndex_);
    } else {
      hovered_->setDown(false);
    }
  }
  hovered_ = button;
  if (!button) return;
  if (auto* speed = qobject_cast<TKELSpeedButton*>(button)) {
    hoveredGroupIndex_ = speed->GetGroupIndex();
    // Under the borrowed index SetDown can press the button, even one from group 0, without
    // bringing up the siblings of its real group.
    speed->SetGroupIndex(INT_MAX);
    speed->SetDown(true);
  } else {
    button->setDown(true);
  }
  setToolTip(button->toolTip());
}

// Takes a global position, because the moves reach the drop-down button, which holds the mouse
// from the press on, and not the panel.
QAbstractButton* TDropDownButton::PanelButtonAt(QPoint globalPos) const {
  if (!panel_ || !scroller_ || !scroller_->isVisible()) return nullptr;
  QWidget* viewport = scroller_->viewport();
  // The scroller can be narrower than the panel, so a point outside the viewport may lie on a
  // panel button that is not visible.
  if (!viewport->rect().contains(viewport->mapFromGlobal(globalPos))) return nullptr;
  // Climbs from the innermost widget towards the panel, so that a label lying on a button counts
  // as that button.
  for (QWidget* w = panel_->childAt(panel_->mapFromGlobal(globalPos)); w && w != panel_;
       w = w->parentWidget()) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button;
  }
  return nullptr;
}

// Called at the end of the mouse handlers and of CloseUp, so that the scroller's visibility
// follows dropped_ whatever happened before.
void TDropDownButton::SyncScroller() {
  if (scroller_) scroller_->setVisible(dropped_);
}

void TDropDownButton::mousePressEvent(QMouseEvent* event) {
  QToolButton::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && panel_ && !dropped_) DropDown();
  SyncScroller();
}

void TDropDownButton::mouseMoveEvent(QMouseEvent* event) {
  QToolButton::mouseMoveEvent(event);
  if (dropped_) {
    HoverButton(PanelButtonAt(event->globalPosition().toPoint()));
    // QToolButton raises a pressed button when the mouse moves off it; while the panel is open it
    // has to look pressed.
    setDown(true);
  }
  SyncScroller();
}

void TDropDownButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dropped_) {
    QToolButton::mouseReleaseEvent(event);
    SyncScroller();
    return;
  }
  const QPoint globalPos = event->globalPosition().toPoint();
  // Looked up before anything closes: PanelButtonAt finds nothing once the scroller is hidden. The
  // QPointer is needed because the click further down may destroy the button.
  QPointer<QAbstractButton> target = PanelButtonAt(globalPos);
  QToolButton::mouseReleaseEvent(event);
  setToolTip(savedHint_);
  if (groupIndex_ != 0 && rect().contains(event->position().toPoint())) {
    setDown(true);  // a grouped drop-down button stays open when released on itself
    SyncScroller();
    return;
  }
  // The hovered button is clicked first and only then given back its group and released.
  const QPointer<QAbstractButton> hovered = hovered_;
  const int savedGroup = hoveredGroupIndex_;
  // If the mouse was released elsewhere than on the hovered button, that one is released without a
  // click.
  if (hovered != target) HoverButton(nullptr);
  // Cleared before the click, so that a CloseUp called by the click handler does not release the
  // button and change its group too early.
  hovered_ = nullptr;
  dropped_ = false;
  setDown(false);
  SyncScroller();
  if (!target) return;
  if (auto* speed = qobject_cast<TKELSpeedButton*>(target.data())) {
    speed->Click();
    // The saved group belongs to the hovered button. A target that was not hovered has no borrowed
    // index, so its group is left alone.
    if (target && hovered == target) {
      speed->SetDown(false);
      speed->SetGroupIndex(savedGroup);
    }
  } else {
    target->click();
    if (target) target->setDown(false);
  }
}

void TDropDownButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  // A disabled button gets no more mouse events, so an open panel would stay open.
  if (event->type() == QEvent::EnabledChange && !isEnabled() && dropped_) CloseUp();
}

// ---- Panel that clicks ----

void TPanelDisableGray::mousePressEvent(QMouseEvent* event) {
  // Clicks on the press and does not wait for the release. The press does not reach the base
  // class, which would otherwise begin a click of its own.
  if (event->button() == Qt::LeftButton) {
    event->accept();
    click();
    return;
  }
  QToolButton::mousePressEvent(event);
}

// The click was already sent on the press, so the left release is swallowed and one press gives
// one click.
void TPanelDisableGray::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    event->accept();
    return;
  }
  QToolButton::mouseReleaseEvent(event);
}

// ---- Digit stepping ----

namespace {

// Accepts the ASCII digits alone. QChar::isDigit would also take digits of other scripts, for
// which the subtraction of '0' in StepDigitAt gives no value from 0 to 9.
bool IsDigitChar(QChar c) { return c >= u'0' && c <= u'9'; }

// Steps the digit left of caret; growth counts the characters put in (+) or taken out (-) in
// front of it, so that each caller finds its own digit again.
bool StepDigitAt(QString& t, int caret, int step, bool outermost, int& growth) {
  // Calls itself for the digit further left when a carry or borrow is needed. With the caret at
  // the end, "199" stepped up becomes "299", "209" and at last "200" as the calls return. When the
  // result is false, t is unchanged.
  if (t.isEmpty() || caret <= 0) return false;
  // The caret may stand behind a separator. It then moves left to the nearest digit, so in "1:00"
  // a borrow from the minutes' side of the colon reaches the 1.
  caret = std::min(caret, static_cast<int>(t.size()));
  while (caret >= 2 && !IsDigitChar(t[caret - 1])) --caret;
  int pos = caret - 1;
  if (!IsDigitChar(t[pos])) return false;
  const int d = t[pos].unicode() - u'0' + step;
  QChar digit;
  if (d >= 0 && d <= 9) {
    digit = QChar(u'0' + d);
  } else if (d > 9) {
    // There is no digit further left to carry into, so a 1 is put in front: "99" becomes "199",
    // then "109", and in the outer call "100". The insertion moves the digit right, which growth
    // passes on to the callers.
    const bool leftmost = caret == 1 || (caret == 2 && t[0] == u'-');
    if (leftmost) {
      t.insert(pos, u'1');
      ++growth;
      ++pos;
    } else {
      const int before = growth;
      // A carry that finds no digit leaves the 9 as it is.
      if (!StepDigitAt(t, caret - 1, +1, false, growth)) return false;
      pos += growth - before;
    }
    digit = u'0';
  } else {
    const int before = growth;
    if (StepDigitAt(t, caret - 1, -1, false, growth)) {
      pos += growth - before;
      // Behind a colon the borrowed digit starts at 5, elsewhere at 9: "1:00" stepped down at its
      // end gives "0:00", "0:50" and then "0:59". Without a colon "100" becomes "099", with the
      // leading zero kept.
      digit = (pos > 0 && t[pos - 1] == u':') ? u'5' : u'9';
    } else if (outermost) {
      // Below zero: the sign flips and the magnitude starts again at zero.
      if (t[0] == u'-') {
        t.remove(0, 1);
        --growth;
        --pos;
      } else {
        t.insert(0, u'-');
        ++growth;
        ++pos;
      }
      // All digits are set to zero and not just the stepped one: "05" stepped down at its first
      // digit becomes "-00". In the same way "0" goes to "-0", and the next step down gives "-1".
      for (QChar& c : t)
        if (IsDigitChar(c)) c = u'0';
      digit = u'0';
    } else {
      return false;
    }
  }
  t[pos] = digit;
  return true;
}

}  // namespace

// Steps the digit left of the caret; a direction of 0 counts as down. Text and caret are written
// only when something changed. Stepping "-5" up turns the step into -1 and gives "-4".
bool StepDigitTextAtCaret(QString& text, int& caret, int64_t direction) {
  int step = direction > 0 ? 1 : -1;
  if (text.startsWith(u'-')) step = -step;  // the magnitude of a negative number is stepped
  QString t = text;
  int growth = 0;
  if (!StepDigitAt(t, caret, step, true, growth) || t == text) return false;
  text = t;
  // growth moves the caret along with its digit: in "99" with the caret at 2, one character was
  // added, so it stands at 3 in "100".
  caret = std::clamp(caret + growth, 0, static_cast<int>(text.size()));
  return true;
}

// Signals of the edit are blocked until the return, so textChanged is not sent and onChanged is
// the one notice of the change. The mouse grab of whatever widget holds it is taken off for this
// time and given back at the end.
bool StepEditDigitAtCaret(QLineEdit* edit, const std::function<void(QLineEdit*)>& onChanged,
                          int64_t direction) {
  if (!edit) return false;
  const QSignalBlocker holdChangeSignals(edit);
  if (edit->isVisible()) edit->activateWindow();
  QWidget* grabber = QWidget::mouseGrabber();
  if (grabber) grabber->releaseMouse();
  const int caret = edit->cursorPosition();
  edit->deselect();
  QString text = edit->text();
  int newCaret = caret;
  const bool changed = StepDigitTextAtCaret(text, newCaret, direction);
  if (changed) {
    edit->setText(text);
    if (onChanged) onChanged(edit);
    // setText leaves the caret at the end, so it has to be put back for the next step to hit the
    // same digit.
    edit->setCursorPosition(newCaret);
    edit->deselect();
  } else {
    edit->setCursorPosition(caret);
  }
  if (grabber) grabber->grabMouse();
  return changed;
}

// ---- Mouse up-down edit ----

namespace {

// Texts that read as zero whatever their form ("", "0", "00:00.000", "-0").
bool IsZeroText(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    return c == u'0' || c == u':' || c == u'.' || c == u',' || c == u'-';
  });
}

// Hexadecimal digits are let through as well. The signs are missing because keyPressEvent treats
// them separately.
bool IsTypableChar(QChar c) {
  return IsDigitChar(c) || c == u'$' || c == u'.' || c == u':' || (c >= u'A' && c <= u'F') ||
         (c >= u'a' && c <= u'f');
}

}  // namespace

TMouseUpDownEdit::TMouseUpDownEdit(QWidget* parent) : QLineEdit(parent) {
  // textChanged also comes when the program sets the text, so OnChange is called then too. Around
  // keys and steps holdOnChange_ keeps it back, and AfterStep calls OnChange if it is due.
  connect(this, &QLineEdit::textChanged, this, [this] {
    CheckReadable();
    if (!holdOnChange_ && OnChange) OnChange(this);
  });
}

// Keeps the last text that IsReadable accepted; without that function any text counts as readable.
// Style and tool tip change only when the state flips.
void TMouseUpDownEdit::CheckReadable() {
  const bool unreadable = IsReadable && !IsReadable(text());
  if (!unreadable) lastReadable_ = text();
  if (unreadable == unreadable_) return;
  unreadable_ = unreadable;
  if (unreadable) {
    // Reached only on the change to unreadable, so the warning set below cannot be saved as the
    // edit's own tool tip.
    ownToolTip_ = toolTip();
    setStyleSheet("QLineEdit { color: #c00000; background: #ffe0e0; }");
    setToolTip("Not a number: the value stays " + lastReadable_);
  } else {
    setStyleSheet({});
    setToolTip(ownToolTip_);
  }
}

// The mouse has to move further than this number, so even at the smallest setting, 1, a step takes
// 2 pixels.
void TMouseUpDownEdit::SetStepsPixel(int pixels) { stepsPixel_ = std::clamp(pixels, 1, 100); }

// Texts that differ in upper and lower case alone count as equal, so "ff" stays as typed when "FF"
// is set.
void TMouseUpDownEdit::SetText(const QString& newText) {
  const QString old = text();
  if (QString::compare(old, newText, Qt::CaseInsensitive) == 0) return;
  if (!hasFocus()) {
    setText(newText);
    return;
  }
  // With the focus in the edit the caret keeps its distance from the end, as the last digits keep
  // their place when a number grows: behind "99" it stands at 2, and behind "100" at 3.
  const int fromEnd = static_cast<int>(old.size()) - cursorPosition();
  const int selection = static_cast<int>(selectedText().size());
  setText(newText);
  const int caret = std::max(0, static_cast<int>(newText.size()) - fromEnd);
  const int length = std::min(selection, static_cast<int>(newText.size()) - caret);
  if (length > 0)
    setSelection(caret, length);
  else
    setCursorPosition(caret);
}

void TMouseUpDownEdit::DefaultMouseUpDown(QObject* sender, bool movedUp) {
  if (auto* edit = qobject_cast<QLineEdit*>(sender))
    StepEditDigitAtCaret(edit, {}, movedUp ? 1 : -1);
}

// Lets the handler, or the default, change the text with OnChange held back. The caller takes the
// old text first and hands it to AfterStep, which does the notifying.
void TMouseUpDownEdit::Step(bool movedUp) {
  holdOnChange_ = true;
  if (OnMouseUpDown)
    OnMouseUpDown(this, movedUp);
  else
    DefaultMouseUpDown(this, movedUp);
  holdOnChange_ = false;
}

void TMouseUpDownEdit::AfterStep(const QString& oldText) {
  const QString now = text();
  // Going from "0" to "-0" or "00" is no change of the value, so neither the changed mark nor
  // OnChange follows.
  if (now == oldText || (IsZeroText(oldText) && IsZeroText(now))) return;
  changed_ = true;
  setModified(true);
  if (OnChange) OnChange(this);
  update();
}

// Up and Down step, Return leaves the edit, a sign changes the whole number, and the remaining
// characters are filtered before QLineEdit gets them. OnChange is held during the edit, so a key
// leads to at most one call, from AfterStep.
void TMouseUpDownEdit::keyPressEvent(QKeyEvent* event) {
  const QString old = text();
  const int key = event->key();
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    event->accept();
    Step(key == Qt::Key_Up);
    AfterStep(old);
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (OnExit) {
      event->accept();
      OnExit(this);
      return;
    }
    QLineEdit::keyPressEvent(event);  // the dialog's default button
    return;
  }
  const QString typed = event->text();
  // The edit's own keys (select all, copy, paste, cut, undo) act as in any edit.
  const bool shortcut = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
  const bool passOn = typed.isEmpty() || shortcut || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                      key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab;
  if (!passOn) {
    const QChar c = typed[0];
    event->accept();
    // A sign typed over a selection replaces it, as the start of a new number.
    if ((c == u'+' || c == u'-') && !hasSelectedText()) {
      // A sign acts on the whole number wherever the caret stands: '-' turns "12" into "-12" and
      // '+' turns "-12" into "12", with the caret staying between the same digits. A sign the
      // number already has changes nothing.
      const int caret = cursorPosition();
      holdOnChange_ = true;
      if (c == u'+' && old.startsWith(u'-')) {
        setText(old.mid(1));
        setCursorPosition(std::max(0, caret - 1));
      } else if (c == u'-' && !old.startsWith(u'-')) {
        setText(u'-' + old);
        setCursorPosition(caret + 1);
      }
      holdOnChange_ = false;
      AfterStep(old);
      return;
    }
    // A sign gets this far only when it replaces a selection.
    if (!IsTypableChar(c) && c != u'+' && c != u'-') return;  // swallowed
  }
  holdOnChange_ = true;
  QLineEdit::keyPressEvent(event);
  holdOnChange_ = false;
  AfterStep(old);
}

void TMouseUpDownEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);  // places the caret, or selects all on a third click
  if (event->button() != Qt::LeftButton) return;
  // Qt reports no third click, so a press soon enough after a double click counts as one. The
  // value -1 stands for no double click pending.
  const bool thirdClick = doubleClickAt_ >= 0 && QDateTime::currentMSecsSinceEpoch() - doubleClickAt_ <=
                                                     QApplication::doubleClickInterval();
  doubleClickAt_ = -1;
  // Returns before the drag is set up, since the deselect below would undo the selection.
  if (thirdClick) {
    selectAll();
    return;
  }
  dragging_ = true;
  steppedByDrag_ = false;
  pressPoint_ = event->position().toPoint();
  savedCursor_ = cursor();
  // The cursor is hidden for the drag because mouseMoveEvent keeps putting it back to the middle
  // of the edit; the release restores savedCursor_.
  setCursor(Qt::BlankCursor);
  deselect();
}

void TMouseUpDownEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) doubleClickAt_ = QDateTime::currentMSecsSinceEpoch();
}

void TMouseUpDownEdit::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A drag that has already selected text stays a selection and does not step. With stepsPixel_ at
  // 4 and a press at y 10, y 6 does nothing yet and y 5 steps up.
  if (!dragging_ || hasSelectedText() || std::abs(pos.y() - pressPoint_.y()) <= stepsPixel_) {
    QLineEdit::mouseMoveEvent(event);
    return;
  }
  // The edit sees the mouse at the press point (above or below the line it would select to
  // the start or the end), so nothing is selected.
  const QPointF atPress(pressPoint_);
  QMouseEvent moved(event->type(), atPress, mapToGlobal(atPress), event->button(),
                    event->buttons(), event->modifiers());
  QLineEdit::mouseMoveEvent(&moved);
  const QString old = text();
  Step(pos.y() < pressPoint_.y());
  steppedByDrag_ = true;
  // The mouse goes back to the middle, and the next step is measured from there.
  pressPoint_ = QPoint(pressPoint_.x(), height() / 2);
  // The move event this causes lies at the press point, with a distance of 0, so it does not step.
  // One event gives one step however far the mouse went.
  QCursor::setPos(mapToGlobal(pressPoint_));
  AfterStep(old);
}

void TMouseUpDownEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  setCursor(savedCursor_);
  // Only a drag that stepped counts as finishing the input; a click that just placed the caret
  // does not call OnExit.
  if (steppedByDrag_) {
    steppedByDrag_ = false;
    if (OnExit) OnExit(this);
  }
}

// Steps once for each 120 units, the usual notch of a wheel, and keeps the rest for later events.
// A delta of 300 gives two steps and leaves 60; three deltas of 40 from a fine wheel give one
// step.
void TMouseUpDownEdit::wheelEvent(QWheelEvent* event) {
  event->accept();
  wheelDelta_ += event->angleDelta().y();
  while (std::abs(wheelDelta_) >= 120) {
    const bool up = wheelDelta_ > 0;
    wheelDelta_ += up ? -120 : 120;
    const QString old = text();
    Step(up);
    AfterStep(old);
  }
}

void TMouseUpDownEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Entered by the keyboard the value is selected, so that typing replaces it; a click
  // places the caret where it is.
  if (event->reason() != Qt::MouseFocusReason) selectAll();
  // From here on changed_ tells whether the value was changed since the edit got the focus.
  changed_ = false;
}

void TMouseUpDownEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A menu or another program taking the focus does not leave the edit.
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
    return;
  // Left with text it cannot read: the value it kept shows again.
  if (unreadable_) setText(lastReadable_);
  // Comes after the kept text was put back, so that the handler reads that one.
  if (OnExit) OnExit(this);
}

// ---- Notify splitter ----

namespace {

class TNotifySplitterHandle : public QSplitterHandle {
 public:
  TNotifySplitterHandle(Qt::Orientation orientation, TNotifySplitter* splitter)
      : QSplitterHandle(orientation, splitter), owner_(splitter) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Told before the base class starts the drag, so the handler still sees the sizes from before.
    if (event->button() == Qt::LeftButton && owner_->OnStartSplitting)
      owner_->OnStartSplitting(owner_);
    QSplitterHandle::mousePressEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int thickness = orientation() == Qt::Horizontal ? width() : height();
    // Too thin for a bevel with a light and a dark side, so a single line is drawn.
    if (thickness < 2) {
      p.setPen(Qt::gray);
      p.drawLine(rect().topLeft(), rect().bottomRight());
      return;
    }
    const QRect r = rect();
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
  }

 private:
  // The splitter is the parent of its handles and destroys them, so this pointer holds as long as
  // the handle.
  TNotifySplitter* owner_;
};

}  // namespace

// Qt calls this itself whenever the splitter needs a handle for a widget.
QSplitterHandle* TNotifySplitter::createHandle() {
  return new TNotifySplitterHandle(orientation(), this);
}

// ---- Height sizer ----

THeightSizer::THeightSizer(QWidget* owner) : QWidget(owner) {
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setCursor(Qt::SplitVCursor);
  // The sizer is not in a layout; it learns through this filter that the owner was resized and
  // moves to the new bottom edge.
  if (owner) owner->installEventFilter(this);
  PlaceAtBottom();
}

// The rubber band is a window of its own without a parent, so nobody else deletes it.
THeightSizer::~THeightSizer() { delete line_; }

void THeightSizer::PlaceAtBottom() {
  if (QWidget* owner = parentWidget()) setGeometry(0, owner->height() - 2, owner->width(), 2);
}

bool THeightSizer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) PlaceAtBottom();
  return QWidget::eventFilter(watched, event);
}

// Takes the line's left and right ends in screen coordinates at the time of the call, and later
// drags draw with these values. Without a base control a press starts no drag.
void THeightSizer::SetBaseControl(QWidget* control) {
  baseControl_ = control;
  lineLeft_ = mapToGlobal(QPoint(0, 0)).x();
  lineRight_ = mapToGlobal(QPoint(width(), 0)).x();
}

// Made at the first drag. Having no parent, the band takes screen coordinates and can be drawn
// outside the owner too.
void THeightSizer::DrawLine(int screenY) {
  if (!line_) line_ = new QRubberBand(QRubberBand::Line);
  line_->setGeometry(lineLeft_, screenY, std::max(1, lineRight_ - lineLeft_), 1);
  line_->show();
}

void THeightSizer::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !baseControl_) return;
  dragging_ = true;
  startY_ = CurrentCursorPos().y();
  DrawLine(startY_);
}

void THeightSizer::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (dragging_) DrawLine(CurrentCursorPos().y());
}

void THeightSizer::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (line_) line_->hide();
  if (QWidget* owner = parentWidget()) {
    // The owner is resized once, on release; during the drag only the line moves. An owner of
    // height 200 with the drag going from y 500 to 560 gets 260, and kMinimumParentHeight is the
    // lower limit.
    const int height = owner->height() + (CurrentCursorPos().y() - startY_);
    owner->resize(owner->width(), std::max(kMinimumParentHeight, height));
  }
  if (OnSized) OnSized(this);
}

// ---- Panel ----

namespace {

// Draws one frame and shrinks r by a pixel on each side, so that the next bevel or the caption
// lies inside it. With bvNone r stays as it is.
void DrawBevel(QPainter& p, QRect& r, TPanelBevel bevel, const QPalette& palette) {
  if (bevel == TPanelBevel::bvNone) return;
  const QColor light = palette.color(QPalette::Light);
  const QColor dark = palette.color(QPalette::Dark);
  const bool raised = bevel == TPanelBevel::bvRaised;
  p.setPen(raised ? light : dark);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(raised ? dark : light);
  p.drawLine(r.topRight(), r.bottomRight());
  p.drawLine(r.bottomLeft(), r.bottomRight());
  r.adjust(1, 1, -1, -1);
}

}  // namespace

TKELPanel::TKELPanel(QWidget* parent) : QWidget(parent) {
  color_ = palette().color(QPalette::Button);
}

void TKELPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TKELPanel::SetAlignment(Qt::Alignment alignment) {
  // Only the horizontal part is kept; paintEvent centres the caption vertically by itself.
  alignment_ = alignment & Qt::AlignHorizontal_Mask;
  update();
}

void TKELPanel::SetBevelOuter(TPanelBevel bevel) {
  bevelOuter_ = bevel;
  update();
}

void TKELPanel::SetBevelInner(TPanelBevel bevel) {
  bevelInner_ = bevel;
  update();
}

void TKELPanel::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void TKELPanel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  update();
}

void TKELPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  if (!transparent_) p.fillRect(r, color_);
  DrawBevel(p, r, bevelOuter_, palette());
  DrawBevel(p, r, bevelInner_, palette());
  // A transparent panel draws its bevels but neither fill nor caption. While hovered it is not
  // transparent, so then both show.
  if (transparent_ || caption_.isEmpty()) return;
  const QFontMetrics metrics(font());
  const int y = (height() - metrics.height()) / 2;
  p.setPen(palette().color(QPalette::ButtonText));
  p.drawText(QRect(r.left() + 1, y, r.width() - 2, metrics.height()), alignment_ | Qt::AlignTop,
             caption_);
}

void TKELPanel::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // The test of hovered_ keeps a second enter event from saving the highlight colour as the
  // panel's own.
  if (!hotSpotOnMouseEnter_ || hovered_) return;
  hovered_ = true;
  savedTransparent_ = transparent_;
  savedColor_ = color_;
  transparent_ = false;
  color_ = palette().color(QPalette::Highlight);
  update();
}

void TKELPanel::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!hovered_) return;
  hovered_ = false;
  // Restores what was saved on entering, so a colour or transparency set while hovered lasts until
  // the mouse leaves.
  transparent_ = savedTransparent_;
  color_ = savedColor_;
  update();
}

// ---- Single load meter ----

TKELSingleValueInformator::TKELSingleValueInformator(QWidget* owner) : QWidget(owner) {
  setMinimumWidth(10);
  resize(10, height());
  QFont small(QStringLiteral("Small Fonts"));
  small.setPointSize(7);
  setFont(small);
  clientWidth_ = std::max(1, width());
}

void TKELSingleValueInformator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clientWidth_ = std::max(1, width());
}

// Gives the ring buffer one entry per pixel of width. The caller holds lock_. Afterwards the
// buffer has at least one entry and writeIndex_ lies inside it.
void TKELSingleValueInformator::FitHistory() {
  // On its own thread the widget's width is read directly (its resize event may still be
  // pending); a feeder on another thread uses the width of the last resize.
  if (QThread::currentThread() == thread()) clientWidth_ = std::max(1, width());
  const size_t length = static_cast<size_t>(std::max(1, clientWidth_.load()));
  if (history_.size() == length) return;
  history_.resize(length);
  // After shrinking below the write position the kept entries are all in use, so writing restarts
  // at 0 with the buffer taken as full: index 50 at a new length of 40. Otherwise only the entries
  // before writeIndex_ count as filled, so a widened buffer does not show its new, empty ones.
  if (writeIndex_ >= length) {
    writeIndex_ = 0;
    wrapped_ = true;
  } else {
    wrapped_ = false;
  }
}

// Searches the whole buffer and gives at least 0, also when it is empty.
int64_t TKELSingleValueInformator::LargestValue1() const {
  int64_t largest = 0;
  for (const auto& v : history_) largest = std::max(largest, v.Value1);
  return largest;
}

int64_t TKELSingleValueInformator::LargestValue2() const {
  int64_t largest = 0;
  for (const auto& v : history_) largest = std::max(largest, v.Value2);
  return largest;
}

// Writes one sample and moves on to the next slot. It may run on another thread than the painting
// and does not ask for a repaint.
void TKELSingleValueInformator::AddValue(int64_t value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FitHistory();
  const uint32_t now = GetMasterTickMS();
  if (value > max1_) {
    max1_ = value;
    maxText_ = "Max: " + FormatThousands(value) + unitText_;
    // A new peak restarts the waiting time, so the scale is halved only after a period of
    // kAutoScaleHalvingMS without one.
    autoScaleTick_ = now;
  } else if (autoScale_ && now - autoScaleTick_ > kAutoScaleHalvingMS && max1_ > 2) {
    max1_ /= 2;
    autoScaleTick_ = now;
  }
  history_[writeIndex_].Value1 = value;
  if (++writeIndex_ >= history_.size()) {
    writeIndex_ = 0;
    wrapped_ = true;
  }
  // Undoes a halving that went too far: with 300 as the largest sample, 800 becomes 400, and the
  // next halving to 200 is lifted back to 300.
  max1_ = std::max(max1_, LargestValue1());
  hasData_ = true;
}

// Writes into the slot that the next AddValue completes, so for both values to belong to one
// sample this has to be called before AddValue.
void TKELSingleValueInformator::SetValue2(int64_t value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (history_.empty()) FitHistory();
  history_[writeIndex_].Value2 = value;
  max2_ = std::max(max2_, LargestValue2());
}

void TKELSingleValueInformator::SetMaxValue(int64_t max) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Not below 1 and not below a sample in the buffer, so the curve keeps fitting into the plot.
  max1_ = std::max({max, int64_t{1}, LargestValue1()});
}

void TKELSingleValueInformator::SetMaxValue2(int64_t max) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  max2_ = std::max({max, int64_t{1}, LargestValue2()});
}

int64_t TKELSingleValueInformator::GetMaxValue() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return max1_;
}

int64_t TKELSingleValueInformator::GetMaxValue2() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return max2_;
}

void TKELSingleValueInformator::SetCaption(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Leading blanks are cut off. For a text of blanks the search gives npos, and min turns it into
  // the length, so substr returns an empty text and does not throw.
  caption_ = text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

void TKELSingleValueInformator::SetValueText(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  valueText_ = text;
}

void TKELSingleValueInformator::SetUnitText(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  unitText_ = text;
}

std::string TKELSingleValueInformator::GetCaption() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return caption_;
}

std::string TKELSingleValueInformator::GetValueText() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return valueText_;
}

std::string TKELSingleValueInformator::GetMaxText() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return maxText_;
}

void TKELSingleValueInformator::SetAutoScale(bool on) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The waiting time starts only on switching on; repeated calls with true do not put off the
  // halving.
  if (on && !autoScale_) autoScaleTick_ = GetMasterTickMS();
  autoScale_ = on;
}

// Just a mark for the feeding code: AddValue does not set it, and paintEvent clears it.
void TKELSingleValueInformator::SetChangedFlag(bool changed) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  changed_ = changed;
}

bool TKELSingleValueInformator::GetChangedFlag() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return changed_;
}

bool TKELSingleValueInformator::HasData() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return hasData_;
}

// Gives the samples newest first. paintEvent calls it while holding lock_, which works because the
// mutex is recursive.
std::vector<TInformatorValue> TKELSingleValueInformator::GetShownValues() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<TInformatorValue> shown;
  if (!hasData_ || history_.empty()) return shown;
  const size_t n = history_.size();
  const size_t count = wrapped_ ? n : writeIndex_;
  shown.reserve(count);
  // Adding n keeps the unsigned index from going below zero. With n = 5, a write index of 2 and a
  // full buffer, the order is 1, 0, 4, 3, 2.
  for (size_t i = 0; i < count; ++i) shown.push_back(history_[(writeIndex_ + n - 1 - i) % n]);
  return shown;
}

// Scales to pixels above the base line, from 0 to plotHeight - 1. With max 200 and a height of 50,
// 100 gives 25, 1 is lifted from 0 to 2 so that a small load stays visible, and 200 is cut from 50
// to 49.
int TKELSingleValueInformator::ScaleToPlot(int64_t value, int64_t max, int plotHeight) {
  if (max < 1) max = 1;
  int h = static_cast<int>(std::nearbyint(static_cast<double>(value) / static_cast<double>(max) *
                                          plotHeight));
  if (value > 0) h = std::max(h, 2);
  return std::max(0, std::min(h, plotHeight - 1));
}

void TKELSingleValueInformator::paintEvent(QPaintEvent*) {
  QWidget* parent = parentWidget();
  if (!isVisible() || (parent && !parent->isVisible()) ||
      (parent && parent->parentWidget() && !parent->parentWidget()->isVisible()))
    return;
  // Meters must not hold up the output's next frame.
  WaitForRenderLoopIdle(100);
  // Locked only after the wait, so that a feeder in AddValue is not held up by it.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  changed_ = false;
  QPainter p(this);
  const int w = width();
  const int h = height();
  p.setFont(font());
  p.setPen(palette().color(QPalette::ButtonText));
  const QString caption = QString::fromStdString(caption_);
  p.drawText(QRect(2, 0, w - 2, kTextHeight), Qt::AlignLeft | Qt::AlignVCenter,
             caption + u' ' + QString::fromStdString(valueText_));
  const QRect plot(0, kTextHeight, w, h - kTextHeight);
  // The frame lines take two rows, so less than 3 leaves no room for a curve.
  if (plot.height() < 3) return;
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(plot.topLeft(), plot.topRight());
  p.drawLine(plot.topLeft(), plot.bottomLeft());
  p.setPen(palette().color(QPalette::Midlight));
  p.drawLine(plot.topRight(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  if (!hasData_ || ShutdownBegun) return;
  const int plotHeight = plot.height() - 2;
  const int bottom = plot.bottom() - 1;
  const std::vector<TInformatorValue> shown = GetShownValues();
  QPolygon curve1;
  QPolygon curve2;
  for (size_t i = 0; i < shown.size(); ++i) {
    // The newest sample stands next to the right frame line and older ones go left by one pixel
    // each. At a width of 60, x runs from 58 down to 1, so the two oldest of 60 samples are not
    // drawn.
    const int x = w - 2 - static_cast<int>(i);
    if (x < 1) break;
    curve1 << QPoint(x, bottom - ScaleToPlot(shown[i].Value1, max1_, plotHeight));
    curve2 << QPoint(x, bottom - ScaleToPlot(shown[i].Value2, max2_, plotHeight));
  }
  p.setPen(Qt::yellow);
  p.drawPolyline(curve1);
  p.setPen(Qt::red);
  p.drawPolyline(curve2);
}

// ---- Row of load meters ----

TKELMultiValueInformator::TKELMultiValueInformator(QWidget* parent) : TKELPanel(parent) {
  SetTransparent(true);
  SetBevelOuter(TPanelBevel::bvNone);
  setMinimumWidth(kMinimumWidth);
  resize(kMinimumWidth, height());
  // Needed for the resize cursor: without tracking, moves arrive only while a button is pressed.
  setMouseTracking(true);
  SetCount(1);
}

TKELMultiValueInformator::~TKELMultiValueInformator() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  informators_.clear();  // children; Qt frees them
}

// Adds or deletes meters at the end of the row, so the remaining ones keep their index and their
// samples.
void TKELMultiValueInformator::SetCount(int count) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  count = std::max(0, count);
  while (static_cast<int>(informators_.size()) < count) {
    auto* meter = new TKELSingleValueInformator(this);
    // The panel takes the mouse, so that its right edge can be dragged.
    meter->setAttribute(Qt::WA_TransparentForMouseEvents);
    meter->show();
    informators_.push_back(meter);
  }
  while (static_cast<int>(informators_.size()) > count) {
    delete informators_.back();
    informators_.pop_back();
  }
  ArrangeInformators();
}

int TKELMultiValueInformator::GetCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<int>(informators_.size());
}

// Gives null for an index out of range. The pointer is good until SetCount removes that meter; a
// caller on another thread should hold Lock while using it.
TKELSingleValueInformator* TKELMultiValueInformator::GetInformator(int index) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index < 0 || index >= static_cast<int>(informators_.size())) return nullptr;
  return informators_[static_cast<size_t>(index)];
}

// The mutex is recursive, so between Lock and Unlock the same thread can call the other methods.
// Each Lock needs its Unlock on that thread.
void TKELMultiValueInformator::Lock() { lock_.lock(); }
void TKELMultiValueInformator::Unlock() { lock_.unlock(); }

// Passes the mark on to the meters. A meter that paints clears its own mark, not the one of the
// row.
void TKELMultiValueInformator::SetChangedFlag(bool changed) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  changed_ = changed;
  for (auto* meter : informators_) meter->SetChangedFlag(changed);
}

bool TKELMultiValueInformator::GetChangedFlag() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return changed_;
}

// Expects lock_ to be held. The width is divided without the remainder: 3 meters in 100 pixels get
// 33 each and one pixel stays free at the right.
void TKELMultiValueInformator::ArrangeInformators() {
  if (informators_.empty()) return;
  const int each = width() / static_cast<int>(informators_.size());
  for (size_t i = 0; i < informators_.size(); ++i)
    informators_[i]->setGeometry(static_cast<int>(i) * each, 0, each, height());
}

void TKELMultiValueInformator::resizeEvent(QResizeEvent* event) {
  TKELPanel::resizeEvent(event);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ArrangeInformators();
}

void TKELMultiValueInformator::mousePressEvent(QMouseEvent* event) {
  // The rightmost 3 pixels are the grip: at a width of 100, presses from x 97 on.
  if (event->button() == Qt::LeftButton && event->position().x() >= width() - 3) {
    resizing_ = true;
    event->accept();
    return;
  }
  TKELPanel::mousePressEvent(event);
}

void TKELMultiValueInformator::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  if (resizing_) {
    // The meters follow through resizeEvent.
    resize(std::max(kMinimumWidth, x), height());
    return;
  }
  if (x >= width() - 3)
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
  TKELPanel::mouseMoveEvent(event);
}

void TKELMultiValueInformator::mouseReleaseEvent(QMouseEvent* event) {
  if (resizing_ && event->button() == Qt::LeftButton) {
    resizing_ = false;
    return;
  }
  TKELPanel::mouseReleaseEvent(event);
}

// ---- File dialogs ----

bool ForceCurrentDirectory = false;

TKELDialogPlacement::TKELDialogPlacement(QWidget* dialog)
    : QObject(dialog), dialog_(dialog), timer_(new QTimer(this)) {
  timer_->setInterval(kPlacementIntervalMS);
  connect(timer_, &QTimer::timeout, this, &TKELDialogPlacement::PlacementTick);
}

void TKELDialogPlacement::Start() { timer_->start(); }
void TKELDialogPlacement::Stop() { timer_->stop(); }

void TKELDialogPlacement::PlacementTick() {
  // A dialog being dragged is left alone.
  if (IsMouseButtonDownIfActive(Qt::LeftButton) || !ApplicationIsActive) return;
  // Taken with the window frame, because move also places a window by its frame.
  const QRect bounds = dialog_->frameGeometry();
  const QRect placed = MoveRectOffFullscreenMonitors(bounds);
  if (placed.topLeft() != bounds.topLeft()) dialog_->move(placed.topLeft());
}

TKELOpenDialog::TKELOpenDialog(QWidget* parent) : TKELOpenDialog(parent, true) {}

TKELOpenDialog::TKELOpenDialog(QWidget* parent, bool forceCurrentDirectory)
    : QFileDialog(parent), placement_(new TKELDialogPlacement(this)) {
  // Our own dialog window, so that it can be kept off the full-screen monitors.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  // This flag is shared by all dialogs and is not reset here, so Execute of a save or picture
  // dialog falls back on the current directory too once it is set.
  if (forceCurrentDirectory) ForceCurrentDirectory = true;
}

// Opens in the folder of the preset file name if it has one, else in initialDir_, else in the
// current directory if that is forced; otherwise Qt's choice stands. On cancel the file name and
// the list from before are kept.
bool TKELOpenDialog::Execute() {
  const QString fileName = QString::fromStdString(fileName_);
  const QFileInfo info(fileName);
  QString folder;
  // For a bare name such as "a.txt" QFileInfo gives "." as the path, which does not count as a
  // folder.
  if (!fileName.isEmpty() && info.path() != QStringLiteral("."))
    folder = info.absolutePath();
  else if (!initialDir_.empty())
    folder = QString::fromStdString(initialDir_);
  else if (ForceCurrentDirectory)
    folder = QDir::currentPath();
  if (!folder.isEmpty()) setDirectory(folder);
  if (!fileName.isEmpty()) selectFile(info.fileName());
  if (exec() != QDialog::Accepted) return false;
  files_.clear();
  for (const QString& file : selectedFiles()) files_.push_back(file.toStdString());
  if (files_.empty()) return false;
  fileName_ = files_.front();
  return true;
}

void TKELOpenDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  // The placement timer runs only while the dialog is shown.
  placement_->Start();
}

void TKELOpenDialog::hideEvent(QHideEvent* event) {
  placement_->Stop();
  QFileDialog::hideEvent(event);
}

TKELSaveDialog::TKELSaveDialog(QWidget* parent) : TKELOpenDialog(parent, false) {
  setAcceptMode(QFileDialog::AcceptSave);
  // Replaces ExistingFile from the base constructor, which would not accept the name of a new
  // file.
  setFileMode(QFileDialog::AnyFile);
}

TKELOpenPictureDialog::TKELOpenPictureDialog(QWidget* parent)
    : TKELOpenDialog(parent, false), preview_(new QLabel(this)) {
  QStringList patterns;
  // Gives patterns such as "*.png *.jpg" for the formats that the installed image plugins can
  // read.
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  setNameFilters({tr("Pictures (%1)").arg(patterns.join(u' ')), tr("All files (*)")});
  preview_->setFixedSize(160, 160);
  preview_->setAlignment(Qt::AlignCenter);
  // Qt's own dialog uses a grid; the preview becomes an extra column at its right over all rows.
  // The cast guards against a different layout.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1);
  connect(this, &QFileDialog::currentChanged, this, &TKELOpenPictureDialog::ShowPreview);
}

void TKELOpenPictureDialog::ShowPreview(const QString& path) {
  const QImage image(path);
  // Folders and files that are not readable as pictures end here and leave the preview empty.
  if (image.isNull()) {
    preview_->clear();
    return;
  }
  preview_->setPixmap(QPixmap::fromImage(
      image.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TKELOpenPictureDialog::Execute() {
  const bool chosen = TKELOpenDialog::Execute();
  // Otherwise the last picture would still be there when the dialog is opened again.
  preview_->clear();
  return chosen;
}

// ---- Drop target for edits ----

TKELOLEDropTargetManager::TKELOLEDropTargetManager(QWidget* owner)
    : QObject(owner), owner_(owner) {
  // The owner receives the drags for all its edits, and the filter sees them before the owner's
  // own handlers do.
  owner->setAcceptDrops(true);
  owner->installEventFilter(this);
}

TKELOLEDropTargetManager::~TKELOLEDropTargetManager() = default;

// A second call for the same edit replaces its handlers.
void TKELOLEDropTargetManager::SetEditHandlers(QLineEdit* edit, TFileDragOverEvent dragOver,
                                               TFileDragDropEvent dragDrop) {
  if (!edit) return;
  edit->setAcceptDrops(false);  // its drags reach the owner
  for (auto& h : handlers_) {
    if (h.Edit == edit) {
      h.DragOver = std::move(dragOver);
      h.DragDrop = std::move(dragDrop);
      return;
    }
  }
  handlers_.push_back({edit, std::move(dragOver), std::move(dragDrop)});
}

// Climbs from the control to the owner, so that a child inside an edit leads to that edit; the
// owner itself has no handlers. The result points into handlers_ and must not be kept across
// SetEditHandlers.
const TKELOLEDropTargetManager::TEditHandlers* TKELOLEDropTargetManager::HandlersOf(
    QWidget* control) const {
  for (QWidget* w = control; w && w != owner_; w = w->parentWidget()) {
    for (const auto& h : handlers_)
      if (h.Edit && h.Edit == w) return &h;
  }
  return nullptr;
}

bool TKELOLEDropTargetManager::UpdateTargetControl(QPoint screenPoint) {
  const QPoint local = owner_->mapFromGlobal(screenPoint);
  QWidget* control = owner_->childAt(local);
  if (!control && owner_->rect().contains(local)) control = owner_;
  // The control left behind gets a last DragOver with dsDragLeave, so that it can take back any
  // marking, before target_ changes.
  if (control != target_) {
    const TEditHandlers* old = HandlersOf(target_);
    if (old && old->DragOver)
      old->DragOver(old->Edit, files_, old->Edit->mapFromGlobal(screenPoint),
                    TDragState::dsDragLeave);
  }
  target_ = control;
  return control != nullptr;
}

// False when no edit with a DragOver handler lies under the point, else the handler's own answer.
bool TKELOLEDropTargetManager::AskTarget(QPoint screenPoint, TDragState state) {
  UpdateTargetControl(screenPoint);
  const TEditHandlers* h = HandlersOf(target_);
  if (!h || !h->DragOver) return false;
  return h->DragOver(h->Edit, files_, h->Edit->mapFromGlobal(screenPoint), state);
}

// Called on DragEnter only; the later moves and the drop work with this list. URLs that are not
// local files are left out.
void TKELOLEDropTargetManager::ReadFiles(const QMimeData* data) {
  files_.clear();
  if (!data || !data->hasUrls()) return;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (info.isSymLink()) {
      const QString target = info.canonicalFilePath();
      // canonicalFilePath is empty when the target does not exist; then the path stored in the
      // link is used.
      path = target.isEmpty() ? info.symLinkTarget() : target;
    }
    // Compared without regard to case, so "A.txt" and "a.txt" count as one file, as do a link and
    // its target.
    const bool known = std::any_of(files_.begin(), files_.end(), [&path](const QString& f) {
      return QString::compare(f, path, Qt::CaseInsensitive) == 0;
    });
    if (!known && !path.isEmpty()) files_ << path;
  }
}

bool TKELOLEDropTargetManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched != owner_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(event);
      ReadFiles(e->mimeData());
      const QPoint screen = owner_->mapToGlobal(e->position().toPoint());
      const bool accepted = !files_.isEmpty() && AskTarget(screen, TDragState::dsDragEnter);
      // With files in hand the enter event is accepted even if the control under the mouse refuses
      // them, with IgnoreAction. If it were ignored, Qt would send no moves, and an edit reached
      // later in the drag could not accept.
      if (files_.isEmpty() && !accepted) {
        e->ignore();
      } else {
        e->setDropAction(accepted ? Qt::LinkAction : Qt::IgnoreAction);
        e->accept();
      }
      return true;
    }
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      const QPoint screen = owner_->mapToGlobal(e->position().toPoint());
      if (!files_.isEmpty() && AskTarget(screen, TDragState::dsDragMove)) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const QPoint screen = owner_->mapToGlobal(e->position().toPoint());
      bool handed = false;
      if (!files_.isEmpty()) {
        UpdateTargetControl(screen);
        const TEditHandlers* h = HandlersOf(target_);
        // The drop goes by DragDrop alone; DragOver is not asked again.
        if (h && h->DragDrop) {
          h->DragDrop(h->Edit, files_, h->Edit->mapFromGlobal(screen));
          handed = true;
        }
      }
      if (handed) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
      } else {
        e->ignore();
      }
      // Forgotten without a leave call, so that the next drag does not report one to this control.
      target_ = nullptr;
      return true;
    }
    case QEvent::DragLeave: {
      const TEditHandlers* h = HandlersOf(target_);
      // A leave event carries no position, hence the empty point.
      if (h && h->DragOver) h->DragOver(h->Edit, files_, QPoint(), TDragState::dsDragLeave);
      target_ = nullptr;
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}
