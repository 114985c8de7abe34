/*
 * Asks the user a question in a box with up to three answer buttons that answers by itself when
 * its time-out runs out. On the user-interface thread the calls block in exec() and return the
 * chosen answer. On another thread they return the default answer at once and queue a box that is
 * shown later, whose answer is merely logged. A box is constructed, then set up, then shown; its
 * timer sets the focus on the first tick and drives the count-down from there. Buttons, keys,
 * time-out and program end lead to Answer(), which stops the timer and closes the dialog with the
 * result stored on the button.
 */
#include "ui/MOXDialogWithTimeOut.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserInterfaceThread.h"
#include "ui/Form_MOX.h"
#include "foundation/InputState.h"
#include "ui/MOX_WindowServices.h"

// Frame of the box that closed last, empty until one has closed. PlaceBox() reads it so that a
// series of boxes opens at the same spot while the mouse stays there.
QRect LastMessageBoxBounds;

namespace {

// Dynamic property in which an answer button keeps its modal result. The same three buttons serve
// all button sets, so the result must be set together with the caption.
constexpr const char* kResultProperty = "modalResult";

std::function<void()> gIdleHook;  // user-interface thread only

// Boxes of other threads, queued or shown. Never freed: a worker may still ask while the
// process ends.
struct TWorkerBoxes {
  std::mutex lock;
  // Keys made of a letter for the kind of box, the caption and the text. A key enters before the
  // box is queued and leaves when the box is finished.
  std::set<std::string> open;
};
TWorkerBoxes& WorkerBoxes() {
  static TWorkerBoxes* boxes = new TWorkerBoxes;
  return *boxes;
}

QString QText(const std::string& s) { return QString::fromStdString(s); }

// Rounding to nearest sends halves to the even neighbour.
int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// Width in pixels of the longest line, with CR LF, CR and LF all taken as line ends. Empty text
// gives 0.
int WidestLine(const QFontMetrics& fm, const std::string& text) {
  int widest = 0;
  for (const QString& line : QText(text).split(QRegularExpression("\r\n|\r|\n")))
    widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

std::string MessageBoxLogText(const std::string& caption, const std::string& text) {
  return "Messagebox [" + caption + " - " + text + "]";
}

std::string ExecuteDialogLogText(const std::string& caption, const std::string& text) {
  return "Dialog Execute [" + caption + " - " + text + "]";
}

// A box of another thread: shown by the user-interface thread without anyone waiting for
// it. The same question that is still open is not queued a second time, so a worker that
// fails in a loop cannot bury the screen under boxes.
void QueueWorkerBox(const std::string& key, std::function<void(TFormMOXDialogWithTimeOut&)> setup,
                    std::string logText) {
  // Without an application object there is no event loop to show the box. The worker has its
  // answer already, so nothing else depends on this call.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  {
    std::lock_guard<std::mutex> guard(WorkerBoxes().lock);
    // insert() tests and claims the key in one step under the lock, so two workers asking the same
    // thing at once still produce one box.
    if (!WorkerBoxes().open.insert(key).second) return;
  }
  QMetaObject::invokeMethod(
      app,
      [key, setup = std::move(setup), logText = std::move(logText)] {
        auto* box = new TFormMOXDialogWithTimeOut(nullptr);
        // This box is shown without exec(), so the ordinary event loop keeps running beside it and
        // the idle hook need not be pumped from its timer.
        box->PumpIdle = false;
        setup(*box);
        // The result goes to the log and nowhere else, because the worker went on with the default
        // answer long before. Erasing the key here lets the same question be queued again.
        QObject::connect(box, &QDialog::finished, box, [box, key, logText](int result) {
          LogDialogAnswer(logText + " (shown for a worker thread)", result);
          LastMessageBoxBounds = box->frameGeometry();
          {
            std::lock_guard<std::mutex> guard(WorkerBoxes().lock);
            WorkerBoxes().open.erase(key);
          }
          // finished is emitted from inside done(), and the timer tick that may have called it
          // still writes to the box afterwards. An immediate delete would pull the object away
          // under it.
          box->deleteLater();
        });
        box->show();
        box->raise();
      },
      Qt::QueuedConnection);
}

}  // namespace

// Looks at the low three bits only, and the order of the tests matters. 3 must be caught before
// the test for bit 2, and 5 before the test for bit 1: 5 gives Retry/Cancel, but would end as
// OK/Cancel if the two tests were swapped. 7 is treated like 3 and 6 like 2.
TMessageBoxButtons MessageBoxButtonsForFlags(uint32_t flags) {
  const uint32_t v = flags & 7u;
  if ((v & 3u) == 3u) return {"Yes", IDYES, "No", IDNO, "Cancel", IDCANCEL};
  if (v & 2u) return {"Retry", mrRetry, "Abort", mrAbort, "Ignore", mrIgnore};
  if (v == 5u) return {"Retry", mrRetry, "Cancel", IDCANCEL, nullptr, 0};
  if (v & 1u) return {"OK", IDOK, "Cancel", IDCANCEL, nullptr, 0};
  if (v & 4u) return {"Yes", IDYES, "No", IDNO, nullptr, 0};
  return {"OK", IDOK, nullptr, 0, nullptr, 0};
}

// The answer a worker gets without waiting. It follows the same order of preference as
// FocusDefaultButton(), so both must change together. With MB_DEFBUTTON2, a Yes/No box gives IDNO,
// while a box with just OK has no second button and gives IDOK.
int MessageBoxDefaultAnswer(uint32_t flags) {
  const TMessageBoxButtons b = MessageBoxButtonsForFlags(flags);
  if ((flags & MB_DEFBUTTON2) == 0) return b.YesOKResult;
  if (b.NoCancel) return b.NoCancelResult;
  if (b.IgnoreCancel) return b.IgnoreCancelResult;
  return b.YesOKResult;
}

std::string DialogAnswerText(int modalResult) {
  static const char* const kTexts[] = {" -> OK",    " -> Cancel", " -> Abort", " -> Retry",    " -> Ignore",
                                       " -> Yes",   " -> No",     " -> All",   " -> NoToAll", " -> YesToAll"};
  // Results count from 1 and the table from 0, so 6 reads entry 5, " -> Yes". Values outside 1 to
  // 10 add nothing to the log line.
  if (modalResult < 1 || modalResult > 10) return {};
  return kTexts[modalResult - 1];
}

void LogDialogAnswer(const std::string& text, int modalResult) {
  WriteLogLine(text + DialogAnswerText(modalResult), true, "");
}

// Call this on the user-interface thread, since the hook is read there without a lock. An empty
// function switches it off.
void SetMessageBoxIdleHook(std::function<void()> hook) { gIdleHook = std::move(hook); }

// ---- TFormMOXDialogWithTimeOut ----

TFormMOXDialogWithTimeOut::TFormMOXDialogWithTimeOut(QWidget* parent) : QDialog(parent) {
  setObjectName("FormMOXDialogWithTimeOut");
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
  SetWindowClassDropShadow(flags, GetMOXFormWindowShadows());
  setWindowFlags(flags);
  setMinimumSize(392, 136);
  resize(392, 136);

  auto* layout = new QVBoxLayout(this);
  Label_MessageText = new QLabel(this);
  Label_MessageText->setObjectName("Label_MessageText");
  Label_MessageText->setTextFormat(Qt::PlainText);
  Label_MessageText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(Label_MessageText, 1);

  Panel_Buttons = new QWidget(this);
  Panel_Buttons->setObjectName("Panel_Buttons");
  auto* row = new QHBoxLayout(Panel_Buttons);
  row->setContentsMargins(0, 0, 0, 0);
  Label1 = new QLabel("Close in:", Panel_Buttons);
  Label_TimeoutValue = new QLabel(Panel_Buttons);
  Label_TimeoutValue->setObjectName("Label_TimeoutValue");
  // Room for the widest expected text, so that the row does not shift as the number of digits
  // changes.
  Label_TimeoutValue->setMinimumWidth(Label_TimeoutValue->fontMetrics().horizontalAdvance("-000 secs...") + 4);
  ProgressBar_TimeOut = new QProgressBar(Panel_Buttons);
  ProgressBar_TimeOut->setRange(0, 100);
  ProgressBar_TimeOut->setValue(0);
  ProgressBar_TimeOut->setTextVisible(false);
  ProgressBar_TimeOut->setMaximumWidth(60);
  // A thin bar: at a button's height its full blue reads as a button without a caption.
  ProgressBar_TimeOut->setFixedHeight(std::max(4, Label_TimeoutValue->fontMetrics().height() / 3));
  ProgressBar_TimeOut->setToolTip("Time left until the box answers by itself");
  Button_StopTimer = new QPushButton("Stop", Panel_Buttons);
  Button_IgnoreCancel = new QPushButton("Ignore", Panel_Buttons);
  Button_YesOK = new QPushButton("Yes", Panel_Buttons);
  Button_NoCancel = new QPushButton("No", Panel_Buttons);
  Button_StopTimer->setObjectName("Button_StopTimer");
  Button_IgnoreCancel->setObjectName("Button_IgnoreCancel");
  Button_YesOK->setObjectName("Button_YesOK");
  Button_NoCancel->setObjectName("Button_NoCancel");
  // Starting values; the setup methods store the results that match the real captions.
  Button_IgnoreCancel->setProperty(kResultProperty, mrIgnore);
  Button_YesOK->setProperty(kResultProperty, mrYes);
  Button_NoCancel->setProperty(kResultProperty, mrNo);
  row->addWidget(Label1);
  row->addWidget(Label_TimeoutValue);
  row->addWidget(ProgressBar_TimeOut, 0, Qt::AlignVCenter);
  row->addWidget(Button_StopTimer);
  row->addStretch(1);
  for (QPushButton* b : {Button_StopTimer, Button_IgnoreCancel, Button_YesOK, Button_NoCancel}) {
    // With auto-default on, QDialog would choose a button for Enter itself. Switched off, Enter
    // reaches keyPressEvent(), which goes by the focus.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // The Stop button is left out because it carries no answer and must not close the box.
  for (QPushButton* b : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel}) {
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, b] { Answer(b); });
  }
  connect(Button_StopTimer, &QPushButton::clicked, this, [this] { Button_StopTimerClick(); });
  layout->addWidget(Panel_Buttons);

  Timer_TimOut = new QTimer(this);
  // The short first interval brings the focus to the default button soon after the box appears;
  // the first tick then changes to 100 ms. No tick can arrive before the event loop runs, so setup
  // must be finished by then.
  Timer_TimOut->setInterval(10);
  connect(Timer_TimOut, &QTimer::timeout, this, [this] { Timer_TimOutTimer(); });
  Timer_TimOut->start();
  startTick_ = GetMasterTickMS();
}

TFormMOXDialogWithTimeOut::~TFormMOXDialogWithTimeOut() = default;

void TFormMOXDialogWithTimeOut::SetupMessageBox(const std::string& text, const std::string& caption,
                                                uint32_t flags, uint32_t timeOutMs) {
  const QFontMetrics fm(font());
  // The box grows for long lines but does not shrink: a widest line of 500 pixels asks for 520,
  // while 300 asks for 320 and leaves the initial 392.
  const int wanted = std::max(WidestLine(fm, text), fm.horizontalAdvance(QText(caption))) + 20;
  if (width() < wanted) resize(wanted, height());
  setWindowTitle(QText(caption));
  Label_MessageText->setText(QText(text));

  const TMessageBoxButtons b = MessageBoxButtonsForFlags(flags);
  Button_YesOK->setText(b.YesOK);
  Button_YesOK->setProperty(kResultProperty, b.YesOKResult);
  Button_NoCancel->setVisible(b.NoCancel != nullptr);
  if (b.NoCancel) {
    Button_NoCancel->setText(b.NoCancel);
    Button_NoCancel->setProperty(kResultProperty, b.NoCancelResult);
  }
  Button_IgnoreCancel->setVisible(b.IgnoreCancel != nullptr);
  if (b.IgnoreCancel) {
    Button_IgnoreCancel->setText(b.IgnoreCancel);
    Button_IgnoreCancel->setProperty(kResultProperty, b.IgnoreCancelResult);
  }
  ButtonsChanged();
  defaultIsFirst_ = (flags & MB_DEFBUTTON2) == 0;
  // The count-down starts here, not at construction, so time spent before setup does not count.
  startTick_ = GetMasterTickMS();
  timeOutMs_ = timeOutMs;
  ProgressBar_TimeOut->setValue(timeOutMs != 0 ? ProgressBar_TimeOut->maximum() : ProgressBar_TimeOut->minimum());
  // Placement comes last because it uses the final width, height and position of the button row.
  PlaceBox(true);
}

void TFormMOXDialogWithTimeOut::SetupExecuteDialog(const std::string& caption, const std::string& text,
                                                   bool yesNo, bool defaultIsYes, uint32_t timeOutMs) {
  setWindowTitle(QText(caption));
  Label_MessageText->setText(QText(text));
  Button_IgnoreCancel->setVisible(false);
  Button_NoCancel->setVisible(true);
  Button_YesOK->setText(yesNo ? "Yes" : "OK");
  Button_NoCancel->setText(yesNo ? "No" : "Cancel");
  // The results stay mrYes and mrNo even when the captions read OK and Cancel, so callers compare
  // with one pair in both cases.
  Button_YesOK->setProperty(kResultProperty, mrYes);
  Button_NoCancel->setProperty(kResultProperty, mrNo);
  ButtonsChanged();
  defaultIsFirst_ = defaultIsYes;
  startTick_ = GetMasterTickMS();
  timeOutMs_ = timeOutMs;
  ProgressBar_TimeOut->setValue(timeOutMs != 0 ? ProgressBar_TimeOut->maximum() : ProgressBar_TimeOut->minimum());
  PlaceBox(true);
}

// The button row and the text decide the least size.
void TFormMOXDialogWithTimeOut::ButtonsChanged() {
  // Showing or hiding buttons only marks the layout as outdated. Activating it now makes the size
  // hint below count the buttons that are really there.
  if (QLayout* l = layout()) l->activate();
  // Takes the larger value for width and height separately: a hint of 450 x 120 gives 450 x 136.
  const QSize least = minimumSizeHint().expandedTo(QSize(392, 136));
  if (width() < least.width() || height() < least.height()) resize(size().expandedTo(least));
}

// Over the place of the last box it opens exactly there; otherwise centred on the mouse
// with the button row near it. Either way inside the work area of its monitor.
void TFormMOXDialogWithTimeOut::PlaceBox(bool nearButtons) {
  // Panel_Buttons->y() is used below and is valid only once the layout has been carried out.
  if (QLayout* l = layout()) l->activate();
  const QPoint mouse = CurrentCursorPos();
  QPoint topLeft;
  if (!LastMessageBoxBounds.isEmpty() && LastMessageBoxBounds.contains(mouse))
    topLeft = LastMessageBoxBounds.topLeft();
  else if (nearButtons)
    topLeft = QPoint(mouse.x() - width() / 2, mouse.y() + Panel_Buttons->y() - height());
  else
    topLeft = QPoint(mouse.x() - width() / 2, mouse.y());
  // move() can trigger moveEvent(), which would correct the position midway. The flag holds that
  // back, and the correction follows once below.
  inPlacement_ = true;
  move(topLeft);
  inPlacement_ = false;
  KeepInsideWorkArea();
}

void TFormMOXDialogWithTimeOut::KeepInsideWorkArea() {
  if (parentWidget() && !isWindow()) return;
  if (isMinimized()) return;
  const QRect bounds = frameGeometry();
  const QRect area = MonitorRectNearestTo(bounds.center(), false);
  if (area.isEmpty()) return;
  const QRect fitted = FitBoundsIntoRect(bounds, area);
  if (fitted == bounds) return;
  inPlacement_ = true;
  // resize() takes the size without the window frame, while the fitted rectangle includes it. With
  // 1016 outside and 1000 inside the frame is 16 wide, so a fitted width of 800 becomes
  // resize(784).
  const QSize frame = bounds.size() - size();
  resize(fitted.size() - frame);
  move(fitted.topLeft());
  inPlacement_ = false;
}

void TFormMOXDialogWithTimeOut::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // A box the user drags off the work area is brought back. Moves made by the placement code
  // itself, or while the program closes or is inactive, are left as they are.
  if (!inPlacement_ && !ProgramClosing.load() && ApplicationIsActive.load()) KeepInsideWorkArea();
}

bool TFormMOXDialogWithTimeOut::TimerRunning() const { return Timer_TimOut->isActive(); }

int TFormMOXDialogWithTimeOut::ButtonResult(const QPushButton* button) const {
  // A null button gives mrNone.
  return button ? button->property(kResultProperty).toInt() : mrNone;
}

void TFormMOXDialogWithTimeOut::FocusDefaultButton() {
  QPushButton* order[3];
  if (defaultIsFirst_) {
    order[0] = Button_YesOK;
    order[1] = Button_IgnoreCancel;
    order[2] = Button_NoCancel;
  } else {
    order[0] = Button_NoCancel;
    order[1] = Button_IgnoreCancel;
    order[2] = Button_YesOK;
  }
  // Fallback should all three be hidden, so that defaultButton_ is set after this call whatever
  // the loop finds.
  defaultButton_ = order[2];
  for (QPushButton* b : order) {
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false as
    // long as the box is not on screen.
    if (!b->isHidden()) {
      defaultButton_ = b;
      break;
    }
  }
  defaultButton_->setFocus(Qt::OtherFocusReason);
}

// The focused answer button answers; when the focus sits elsewhere (the Stop button, the
// text) the default one does, so a time-out always ends the box.
QPushButton* TFormMOXDialogWithTimeOut::AnsweringButton() const {
  // A user who has tabbed to No therefore gets No at the time-out, even if Yes was the default.
  QWidget* focused = focusWidget();
  for (QPushButton* b : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel})
    if (b == focused && !b->isHidden()) return b;
  return defaultButton_;
}

void TFormMOXDialogWithTimeOut::Timer_TimOutTimer() {
  // A stopped count-down never answers by itself.
  if (inTimer_ || !Timer_TimOut->isActive()) return;
  // The idle hook below may process events and so deliver the next tick inside this one; the flag
  // makes that inner tick return at once.
  inTimer_ = true;
  if (!firstTickDone_) {
    firstTickDone_ = true;
    Timer_TimOut->setInterval(100);
    FocusDefaultButton();
  }
  if (timeOutMs_ != 0) {
    // The difference is cut to 32 bits, so it stays right when the tick counter wraps: from
    // 4294967000 to 200 gives 496 ms.
    const int64_t elapsed = static_cast<uint32_t>(GetMasterTickMS() - startTick_);
    // For a time-out of 10000 ms with 2500 elapsed, 7.5 is shown as 8 and the bar stands at 75.
    // With 500 ms left, 0.5 rounds to 0, and that is when the box answers.
    const int64_t seconds = RoundEven(static_cast<double>(static_cast<int64_t>(timeOutMs_) - elapsed) / 1000.0);
    Label_TimeoutValue->setText(QString::number(seconds) + " secs...");
    // The bar holds the time that is left: full when the box opens, empty when it answers.
    ProgressBar_TimeOut->setValue(100 - static_cast<int>(std::clamp<int64_t>(
                                            RoundEven(static_cast<double>(elapsed) / timeOutMs_ * 100.0), 0, 100)));
    if (seconds <= 0) {
      if (QPushButton* b = AnsweringButton()) {
        Answer(b);
        inTimer_ = false;
        return;
      }
    }
  } else {
    // Without a time-out the timer was needed just for the first tick that sets the focus.
    // Stopping it also lets closeEvent() accept the title bar's close button.
    Timer_TimOut->stop();
  }
  if (Timer_TimOut->isActive()) {
    // The output may have hidden the cursor; the user must see it to answer.
    if (IMOXOutputWindow* output = GetMOXOutputWindow())
      if (QWidget* w = output->OutputWindowWidget()) w->setCursor(Qt::ArrowCursor);
    if (const QCursor* c = QApplication::overrideCursor(); c && c->shape() == Qt::BlankCursor)
      QApplication::changeOverrideCursor(Qt::ArrowCursor);
    // Reached only while the count-down runs, so the hook rests after Stop and in boxes without a
    // time-out.
    if (PumpIdle && gIdleHook) gIdleHook();
  }
  inTimer_ = false;
}

void TFormMOXDialogWithTimeOut::Button_StopTimerClick() {
  if (!Timer_TimOut->isActive()) return;
  // From here on the box waits for the user without limit, and closeEvent() no longer refuses to
  // close it.
  Timer_TimOut->stop();
  Label_TimeoutValue->setText("never...");
  ProgressBar_TimeOut->setValue(ProgressBar_TimeOut->minimum());
  Button_StopTimer->hide();
}

void TFormMOXDialogWithTimeOut::Answer(QPushButton* button) {
  // Stopped before done(), so that no later tick can answer a box that is already closing.
  Timer_TimOut->stop();
  done(ButtonResult(button));
}

QPushButton* TFormMOXDialogWithTimeOut::EscapeButton() const {
  // The outer loop runs over the results, so Cancel on any button wins over No: Yes/No/Cancel
  // gives Cancel, Yes/No gives No.
  for (const int wanted : {IDCANCEL, IDNO})
    for (QPushButton* b : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel})
      if (!b->isHidden() && ButtonResult(b) == wanted) return b;
  // A box with a single button has just one possible answer, so Escape gives it.
  // Retry/Abort/Ignore fits neither rule and yields null.
  if (Button_IgnoreCancel->isHidden() && Button_NoCancel->isHidden()) return Button_YesOK;
  return nullptr;
}

QPushButton* TFormMOXDialogWithTimeOut::SafeButton() const {
  // The Escape answer, else Abort.
  if (QPushButton* b = EscapeButton()) return b;
  // Reached for button sets without an Escape answer; Retry/Abort/Ignore ends here with Abort.
  for (QPushButton* b : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel})
    if (!b->isHidden() && ButtonResult(b) == mrAbort) return b;
  return Button_YesOK;
}

void TFormMOXDialogWithTimeOut::AnswerSafely() { Answer(SafeButton()); }

void TFormMOXDialogWithTimeOut::reject() {
  // Escape is Cancel or No, also while the count-down runs.
  if (QPushButton* b = EscapeButton()) {
    Answer(b);
    return;
  }
  // Otherwise, while it counts down, only an answer closes the box.
  if (Timer_TimOut->isActive()) return;
  // Reached when no button fits Escape and the timer is stopped, as with Retry/Abort/Ignore after
  // Stop. Callers can then receive IDCANCEL although no button of the box offered it.
  done(IDCANCEL);
}

void TFormMOXDialogWithTimeOut::closeEvent(QCloseEvent* event) {
  // The close button in the title bar does nothing during the count-down, while Escape still works
  // through reject(). Once the timer is stopped, QDialog::closeEvent() calls reject() as well.
  if (Timer_TimOut->isActive()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormMOXDialogWithTimeOut::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    QWidget* focused = focusWidget();
    // With the focus on Stop or elsewhere no button matches, and the key goes on to QDialog.
    for (QPushButton* b : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel}) {
      if (b == focused && !b->isHidden()) {
        Answer(b);
        event->accept();
        return;
      }
    }
  }
  QDialog::keyPressEvent(event);
}

// ---- TMOXUserDialogs ----

int TMOXUserDialogs::MessageBoxWithTimeOut(const std::string& text, const std::string& caption,
                                           uint32_t timeOutMs, uint32_t flags) {
  const std::string logText = MessageBoxLogText(caption, text);
  // Widgets may be used on the user-interface thread only, and a worker must not wait for the
  // user, so it takes the default answer and goes on.
  if (!OnUserInterfaceThread()) {
    const int answer = MessageBoxDefaultAnswer(flags);
    LogDialogAnswer(logText + " (asked on a worker thread, answered at once)", answer);
    // The leading letter keeps these boxes apart from the execute dialogs with the same words.
    // Flags and time-out are not part of the key, so a question differing only in them counts as
    // already open.
    QueueWorkerBox(
        "M\n" + caption + "\n" + text,
        [text, caption, flags, timeOutMs](TFormMOXDialogWithTimeOut& box) {
          box.SetupMessageBox(text, caption, flags, timeOutMs);
        },
        logText);
    return answer;
  }
  TCursorScope cursor(crDefault);
  TFormMOXDialogWithTimeOut box(nullptr);
  box.SetupMessageBox(text, caption, flags, timeOutMs);
  const int result = box.exec();
  LogDialogAnswer(logText, result);
  // exec() has hidden the box but it still exists, so its last frame can be read, including any
  // move by the user.
  LastMessageBoxBounds = box.frameGeometry();
  return result;
}

int TMOXUserDialogs::ExecuteDialogWithTimeOut(const std::string& caption, const std::string& text,
                                              uint32_t timeOutMs, bool defaultIsYes, bool yesNo) {
  const std::string logText = ExecuteDialogLogText(caption, text);
  if (!OnUserInterfaceThread()) {
    // Matches the results SetupExecuteDialog() gives the buttons, so a worker sees the same values
    // as a caller that waited.
    const int answer = defaultIsYes ? mrYes : mrNo;
    LogDialogAnswer(logText + " (asked on a worker thread, answered at once)", answer);
    QueueWorkerBox(
        "E\n" + caption + "\n" + text,
        [caption, text, yesNo, defaultIsYes, timeOutMs](TFormMOXDialogWithTimeOut& box) {
          box.SetupExecuteDialog(caption, text, yesNo, defaultIsYes, timeOutMs);
        },
        logText);
    return answer;
  }
  TCursorScope cursor(crDefault);
  // The box lives on the stack and is destroyed before its parent, so the main window never
  // deletes it.
  TFormMOXDialogWithTimeOut box(MOXMainWindowWidget());
  box.SetupExecuteDialog(caption, text, yesNo, defaultIsYes, timeOutMs);
  const int result = box.exec();
  LogDialogAnswer(logText, result);
  LastMessageBoxBounds = box.frameGeometry();
  return result;
}

TMOXUserDialogs& MOXUserDialogs() {
  static TMOXUserDialogs* dialogs = new TMOXUserDialogs;
  return *dialogs;
}

// Counts boxes that are queued as well as shown, and may be called from any thread. Boxes opened
// with exec() on the user-interface thread are not included.
int PendingWorkerMessageBoxes() {
  std::lock_guard<std::mutex> guard(WorkerBoxes().lock);
  return static_cast<int>(WorkerBoxes().open.size());
}

int AnswerOpenMessageBoxesForProgramEnd() {
  int answered = 0;
  // topLevelWidgets() returns a copy of the list, so boxes may close during the loop. Call it on
  // the user-interface thread.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<TFormMOXDialogWithTimeOut*>(w);
    if (!box || !box->isVisible()) continue;
    // Works with a stopped count-down too. For a box in exec() this only ends its event loop; the
    // blocked caller goes on after this function has returned to that loop.
    box->AnswerSafely();
    ++answered;
  }
  return answered;
}
