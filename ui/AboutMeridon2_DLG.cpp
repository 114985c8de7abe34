/*
 * Shows one frameless, translucent card in two roles: as the splash while the program starts, and
 * as the modal about box later. The form paints a picture drawn once and fades by stepping alpha_
 * from a timer; clicks, keys and reject() all lead to ExitAboutDialog, which starts the fade-out.
 * A wrapper owns the form and picks the role, and the global pointer to that wrapper is guarded by
 * a lock because log lines arrive from other threads. Those lines are queued to the user-interface
 * thread before they touch a widget.
 */
#include "ui/AboutMeridon2_DLG.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <mutex>

#include "foundation/BuildDate.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserInterfaceThread.h"
#include "ui/MOX_WindowServices.h"

TAboutMeridon2Dialog* AboutMeridon2Dialog = nullptr;

namespace {

// Guards AboutMeridon2Dialog against the logging threads, which reach the splash through
// WriteLogLine while the user-interface thread may be freeing it.
std::recursive_mutex gDialogLock;

// The lock is held for the whole call, so the dialog cannot be freed halfway through. On a logging
// thread SetProgressText merely queues the text, so the lock is held briefly there.
void ShowLogLineOnSplash(const std::string& line) {
  std::lock_guard<std::recursive_mutex> guard(gDialogLock);
  if (AboutMeridon2Dialog) AboutMeridon2Dialog->SetProgressText(line);
}

}  // namespace

// Paints from back to front: card, outline, band of light, then the texts. What lies outside the
// rounded card stays transparent, which the translucent window needs for its shape.
QImage MakeApplicationInfoPicture() {
  const int w = TForm_AboutDialog_Meridon2::kWidth;
  const int h = TForm_AboutDialog_Meridon2::kHeight;
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QPainterPath card;
  card.addRoundedRect(QRectF(6, 6, w - 12, h - 12), 28, 28);
  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0.0, QColor(250, 251, 253, 240));
  body.setColorAt(0.55, QColor(222, 229, 238, 235));
  body.setColorAt(1.0, QColor(190, 202, 218, 230));
  p.fillPath(card, body);
  p.setPen(QPen(QColor(255, 255, 255, 200), 2));
  p.drawPath(card);

  // A band of light across the upper half, the product's mark.
  QPainterPath band;
  // The lower edge is the upper curve moved down by 60 pixels and drawn backwards (150 becomes 210
  // on the left, 140 becomes 200 on the right), so closing the path gives a ribbon of even height.
  // Move both curves together.
  band.moveTo(6, 150);
  band.cubicTo(w * 0.35, 90, w * 0.65, 230, w - 6, 140);
  band.lineTo(w - 6, 200);
  band.cubicTo(w * 0.65, 290, w * 0.35, 150, 6, 210);
  band.closeSubpath();
  QLinearGradient light(0, 0, w, 0);
  light.setColorAt(0.0, QColor(40, 110, 200, 0));
  light.setColorAt(0.5, QColor(40, 110, 200, 120));
  light.setColorAt(1.0, QColor(40, 110, 200, 0));
  p.setClipPath(card);
  p.fillPath(band, light);
  p.setClipping(false);

  QFont title("Sans Serif");
  title.setPixelSize(58);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(32, 32, 32, 200));
  p.drawText(QRect(0, 40, w, 90), Qt::AlignCenter, QString::fromStdString(GetApplicationTitle()));
  QFont sub("Sans Serif");
  sub.setPixelSize(16);
  p.setFont(sub);
  p.setPen(QColor(32, 32, 32, 150));
  p.drawText(QRect(0, 118, w, 30), Qt::AlignCenter, "multimedia show server");
  return image;
}

// ---- TForm_AboutDialog_Meridon2 ----

TForm_AboutDialog_Meridon2::TForm_AboutDialog_Meridon2(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_AboutDialog_Meridon2");
  setWindowTitle("About");
  setToolTip("About this software (Left-click to close) ...");
  Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
  SetWindowClassDropShadow(flags, false);
  setWindowFlags(flags);
  // Lets the desktop show through around the card. The next attribute keeps the window from taking
  // the focus when it appears.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  SetOpenAtCursor(false);
  SetShadowAllowed(false);
  setFixedSize(kWidth, kHeight);
  setMouseTracking(true);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), size());
    r.moveCenter(screen->geometry().center());
    move(r.topLeft());
  }
  picture_ = MakeApplicationInfoPicture();

  Panel_Background = new QWidget(this);
  Panel_Background->setObjectName("Panel_Background");
  Panel_Background->setGeometry(0, 0, kWidth, kHeight);
  Panel_Background->setAttribute(Qt::WA_TranslucentBackground);
  // The mouse passes through the panel and its labels to the form, so a click or drag that starts
  // on a text works as on the bare card. The link is therefore a child of the form and not of this
  // panel.
  Panel_Background->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font("Sans Serif");
  font.setPixelSize(12);
  font.setBold(true);
  const QString style = "color: rgba(32, 32, 32, 160); background: transparent;";
  auto makeLabel = [&](const char* name, const QString& text, const QRect& r) {
    auto* label = new QLabel(text, Panel_Background);
    label->setObjectName(name);
    label->setFont(font);
    label->setStyleSheet(style);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(r);
    return label;
  };
  Label_Version = makeLabel("Label_Version", "Version: 4.97", QRect(30, 352, 300, 18));
  Label_Compilation = makeLabel("Label_Compilation",
                                QString::fromStdString("Compilation date: " + GetActualDate()),
                                QRect(30, 372, 300, 18));
  Label_HintText = makeLabel("Label_HintText", "starting...", QRect(30, 398, 590, 18));
  Label_HintText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // The link is a control of its own: a click on it opens the page instead of closing.
  const std::string address = WebPageAddress();
  Label_WebLink = new QLabel(this);
  Label_WebLink->setObjectName("Label_WebLink");
  Label_WebLink->setFont(font);
  Label_WebLink->setStyleSheet(style);
  Label_WebLink->setTextFormat(Qt::PlainText);
  Label_WebLink->setText(QString::fromStdString(address));
  Label_WebLink->setCursor(Qt::PointingHandCursor);
  Label_WebLink->setGeometry(340, 352, 280, 18);
  Label_WebLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Without a configured address the label is hidden, so there is nothing to click.
  Label_WebLink->setVisible(!address.empty());
  Label_WebLink->installEventFilter(this);

  Timer_FreeDLG = new QTimer(this);
  Timer_FreeDLG->setInterval(10000);
  connect(Timer_FreeDLG, &QTimer::timeout, this, [this] { Timer_FreeDLGTimer(); });
  Timer_FadeIn = new QTimer(this);
  // Fires as soon as events are processed, which puts the start of the fade after the window has
  // been shown.
  Timer_FadeIn->setInterval(1);
  connect(Timer_FadeIn, &QTimer::timeout, this, [this] { Timer_FadeInTimer(); });
  fadeTimer_ = new QTimer(this);
  fadeTimer_->setInterval(kFadeIntervalMs);
  connect(fadeTimer_, &QTimer::timeout, this, [this] { FadeStep(); });
}

TForm_AboutDialog_Meridon2::~TForm_AboutDialog_Meridon2() = default;

// Read anew at each call, so a click on the link uses the setting of that moment, while the label
// keeps the text from construction.
std::string TForm_AboutDialog_Meridon2::WebPageAddress() {
  return ReadGlobalString("Global Settings", "ProductWebPage", "");
}

bool TForm_AboutDialog_Meridon2::Fading() const { return fadeTimer_->isActive(); }

// Maps alpha_ from 0..255 to Qt's 0..1; 51 gives an opacity of 0.2.
void TForm_AboutDialog_Meridon2::ApplyAlpha() { setWindowOpacity(alpha_ / 255.0); }

// show() has to come before alpha_ is set: showEvent resets it to 0, and in the other order the
// window would stay invisible.
void TForm_AboutDialog_Meridon2::ShowAtFullAlpha() {
  fadeTimer_->stop();
  fadeDirection_ = 0;
  if (!isVisible()) show();
  alpha_ = 255;
  ApplyAlpha();
  raise();
}

void TForm_AboutDialog_Meridon2::FadeIn(int target) {
  // Starts from full transparency only; a window that is already partly or fully visible is left
  // as it is.
  if (alpha_ > 0) return;
  alpha_ = 0;
  ApplyAlpha();
  if (!isVisible()) show();
  raise();
  fadeTarget_ = std::clamp(target, 0, 255);
  fadeDirection_ = +1;
  fadeTimer_->start();
}

void TForm_AboutDialog_Meridon2::FadeOut() {
  // Nothing to fade, so the closing steps run at once and a modal call still gets its result.
  if (!isVisible() || alpha_ <= 0) {
    FinishFadeOut();
    return;
  }
  fadeDirection_ = -1;
  fadeTimer_->start();
}

// One tick of fadeTimer_. The sign of fadeDirection_ picks the branch, and 0 means no fade is
// under way.
void TForm_AboutDialog_Meridon2::FadeStep() {
  if (fadeDirection_ > 0) {
    // Capped at the target, so the last step lands on it exactly whatever the step size.
    alpha_ = std::min(alpha_ + kFadeInStep, std::min(fadeTarget_, 255));
    ApplyAlpha();
    if (alpha_ >= fadeTarget_) {
      fadeTimer_->stop();
      fadeDirection_ = 0;
    }
    return;
  }
  if (fadeDirection_ < 0) {
    // Over a full-screen output the fade would flicker on the show: end it at once.
    IMOXOutputWindow* output = GetMOXOutputWindow();
    // True only if the full-screen output is on the same screen as this window; an output on
    // another screen leaves the fade as it is.
    const bool overFullscreenOutput =
        output && output->IsOutputFullScreen() && output->OutputWindowWidget() &&
        output->OutputWindowWidget()->screen() == screen();
    // An alpha_ of 1 counts as gone: the fade goes on while more than 1 is left and otherwise
    // falls through to FinishFadeOut.
    if (alpha_ > 1 && !overFullscreenOutput) {
      alpha_ = std::max(alpha_ - kFadeOutStep, 0);
      ApplyAlpha();
      if (alpha_ > 1) return;
    }
    FinishFadeOut();
  }
}

// Ends both roles: done() supplies the result of the modal box, and hide() changes nothing if the
// window is hidden by then.
void TForm_AboutDialog_Meridon2::FinishFadeOut() {
  fadeTimer_->stop();
  fadeDirection_ = 0;
  done(mrOk);
  hide();
}

// The common way out for clicks, keys, reject() and CloseSplash. It does nothing until
// ProgramStarted is set, so the splash cannot be dismissed during start-up, nor while the window
// is being dragged. A second request during a fade-out is ignored as well.
void TForm_AboutDialog_Meridon2::ExitAboutDialog() {
  if (!ProgramStarted.load() || !isVisible() || dragging_ || fadeDirection_ < 0) return;
  Timer_FreeDLG->stop();
  FadeOut();
}

void TForm_AboutDialog_Meridon2::Timer_FreeDLGTimer() {
  if (!isVisible()) {
    Timer_FreeDLG->stop();
    ExitAboutDialog();
  } else {
    Timer_FreeDLG->setInterval(500);
  }
}

// Stops itself first, so the 1 ms timer acts as a single shot.
void TForm_AboutDialog_Meridon2::Timer_FadeInTimer() {
  Timer_FadeIn->stop();
  FadeIn(255);
}

// Sends Qt's own cancel route through the same checks and fade instead of closing at once.
void TForm_AboutDialog_Meridon2::reject() { ExitAboutDialog(); }

bool TForm_AboutDialog_Meridon2::eventFilter(QObject* watched, QEvent* event) {
  // The link's press and release are both swallowed. A press that got through to the form would
  // set leftDown_ there and start a click or drag.
  if (watched == Label_WebLink && event->type() == QEvent::MouseButtonRelease) {
    const std::string address = WebPageAddress();
    if (!address.empty()) QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(address)));
    return true;
  }
  if (watched == Label_WebLink && event->type() == QEvent::MouseButtonPress) return true;
  return TFormMOXDialog::eventFilter(watched, event);
}

void TForm_AboutDialog_Meridon2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source mode replaces the pixels together with their alpha, so repeated paints do not blend
  // over one another and make the card denser.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(rect(), picture_);
}

// Each showing begins fully transparent and with the mouse state cleared. Whoever shows the window
// must raise alpha_ afterwards, as ShowAtFullAlpha and FadeIn do.
void TForm_AboutDialog_Meridon2::showEvent(QShowEvent* event) {
  TFormMOXDialog::showEvent(event);
  alpha_ = 0;
  ApplyAlpha();
  dragging_ = false;
  leftDown_ = false;
}

// Also covers a window hidden by another route in mid-fade, whose timer would otherwise keep
// ticking.
void TForm_AboutDialog_Meridon2::hideEvent(QHideEvent* event) {
  fadeTimer_->stop();
  fadeDirection_ = 0;
  TFormMOXDialog::hideEvent(event);
}

void TForm_AboutDialog_Meridon2::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
      ExitAboutDialog();
      event->accept();
      return;
    default:
      TFormMOXDialog::keyPressEvent(event);
  }
}

void TForm_AboutDialog_Meridon2::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    leftDown_ = true;
    dragging_ = false;
    // Kept in screen coordinates, because the window itself moves during a drag and local ones
    // would shift with it.
    lastCursor_ = event->globalPosition().toPoint();
  }
  event->accept();
}

void TForm_AboutDialog_Meridon2::mouseMoveEvent(QMouseEvent* event) {
  const QPoint cursor = event->globalPosition().toPoint();
  // Mouse tracking delivers moves without a button too; they end the drag state and keep
  // lastCursor_ current.
  if (!(event->buttons() & Qt::LeftButton)) {
    dragging_ = false;
    lastCursor_ = cursor;
    return;
  }
  // Any change of position with the button down makes this a drag. The window follows by the
  // difference: from (500, 300) to (510, 295) it moves 10 right and 5 up.
  if (cursor != lastCursor_) {
    dragging_ = true;
    move(pos() + (cursor - lastCursor_));
    lastCursor_ = cursor;
  }
}

void TForm_AboutDialog_Meridon2::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool wasDown = leftDown_;
  leftDown_ = false;
  // A release that ends a drag is no click.
  if (wasDown && !dragging_) ExitAboutDialog();
}

// ---- TAboutMeridon2Dialog ----

TAboutMeridon2Dialog::TAboutMeridon2Dialog() : form_(new TForm_AboutDialog_Meridon2(nullptr)) {}

// The form has no parent, so it is deleted here; calls still queued for it by SetProgressText are
// dropped with it.
TAboutMeridon2Dialog::~TAboutMeridon2Dialog() { delete form_; }

void TAboutMeridon2Dialog::ShowSplash() {
  if (form_->isVisible()) return;
  shownAsSplash_ = true;
  form_->ShowAtFullAlpha();
  // Paints right away instead of waiting for an event loop.
  form_->repaint();
  form_->Timer_FreeDLG->setInterval(10000);
  form_->Timer_FreeDLG->start();
  // The program is still starting and runs no event loop yet: let the window appear.
  if (QWindow* window = form_->windowHandle()) {
    QElapsedTimer waited;
    waited.start();
    // Handles events in slices of up to 10 ms until the window is exposed, or for about 300 ms at
    // most. User input is held back, so no click or key is acted on in between.
    do {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    } while (!window->isExposed() && waited.elapsed() < 300);
  }
}

void TAboutMeridon2Dialog::CloseSplash() { form_->ExitAboutDialog(); }

bool TAboutMeridon2Dialog::ShowAboutModal() {
  shownAsSplash_ = false;
  // Whoever holds the mouse lets it go, or the modal box would get no click.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  form_->Timer_FreeDLG->stop();
  // Armed before the box opens, since it fires only once events run again. By then showEvent has
  // set alpha_ to 0, which FadeIn requires.
  form_->Timer_FadeIn->start();
  form_->ShowModal();
  return true;
}

bool TAboutMeridon2Dialog::IsShowing() const { return form_->isVisible(); }

void TAboutMeridon2Dialog::SetProgressText(const std::string& text) {
  if (!OnUserInterfaceThread()) {
    // The text is captured by value, as the caller's string may be gone when the call runs. With
    // form_ as the context object, Qt discards the call if the form is deleted first.
    QMetaObject::invokeMethod(
        form_, [this, text] { SetProgressText(text); }, Qt::QueuedConnection);
    return;
  }
  if (!IsShowing()) return;
  form_->Label_HintText->setText(QString::fromStdString(text));
  // Painted immediately, because during start-up the next pass of an event loop may be far off.
  form_->Label_HintText->repaint();
  if (!ProgramStarted.load()) form_->raise();
}

// Creates the dialog once; a further call returns without showing it again. The lock covers only
// the creation, so logging threads are not held up while ShowSplash waits for the window.
void CreateSplashScreen() {
  {
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    if (AboutMeridon2Dialog) return;
    AboutMeridon2Dialog = new TAboutMeridon2Dialog;
  }
  SetLogLineSplashDisplay(&ShowLogLineOnSplash);
  AboutMeridon2Dialog->ShowSplash();
}

// The log hook is taken away first, then the dialog is deleted under the lock. A thread already
// inside ShowLogLineOnSplash finishes before the deletion, and one that gets the lock later finds
// a null pointer.
void FreeSplashScreen() {
  SetLogLineSplashDisplay({});
  std::lock_guard<std::recursive_mutex> guard(gDialogLock);
  delete AboutMeridon2Dialog;
  AboutMeridon2Dialog = nullptr;
}

bool IsSplashVisible() {
  std::lock_guard<std::recursive_mutex> guard(gDialogLock);
  return AboutMeridon2Dialog && AboutMeridon2Dialog->IsShowing();
}

void InitUnit_AboutMeridon2_DLG() { StartupManager_InitUnit("AboutMeridon2_DLG"); }

void FinalizeUnit_AboutMeridon2_DLG() {
  // Only the first application instance frees the splash; the unit is signed off in either case.
  if (IsFirstApplicationInstance()) FreeSplashScreen();
  StartupManager_FinalizeUnit("AboutMeridon2_DLG");
}
