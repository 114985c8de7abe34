/*
 * Shows one progress window for nested operations and estimates the remaining time. The setters
 * store their values under a lock and then call Changed, which updates the window at once on the
 * user-interface thread and queues a single update there for other threads. ApplyToForm copies the
 * state under the lock, brings the widgets up to date and shows or hides the window by the nesting
 * count. Escape, caught by an application-wide event filter while the window is shown, only sets a
 * flag; the working code has to poll it through StopRequested.
 */
#include "ui/Progress_Dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/UserInterfaceThread.h"
#include "ui/MOX_WindowServices.h"

TProgressDialog* ProgressDialog = nullptr;

namespace {

bool MainWindowMinimized() {
  QWidget* main = MOXMainWindowWidget();
  return main && main->isMinimized();
}

// Full-screen output owns its monitors; the progress window stays away then.
bool ShowSuppressed() {
  IMOXOutputWindow* output = GetMOXOutputWindow();
  return output && output->IsOutputFullScreen();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Brings a 64-bit value into the int range of the progress bar. With maximum 4294967294 the scale
// is 0.5, so position 1000000000 becomes 500000000. The clamp keeps the cast from overflowing.
int BarValue(int64_t value, double scale) {
  const double v = std::nearbyint(static_cast<double>(value) * scale);
  return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(TProgressDialog::kBarLimit)));
}

void SetLabelText(QLabel* label, const QString& text, bool repaintNow) {
  if (label->text() == text) return;
  label->setText(text);
  if (repaintNow) label->repaint();
}

}  // namespace

// ---- TForm_Progress_Dialog ----

TForm_Progress_Dialog::TForm_Progress_Dialog(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_Progress_Dialog");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(" ");
  setModal(false);
  SetOpenAtCursor(false);
  setMinimumSize(478, 103);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  Panel1 = new QLabel(this);
  Panel1->setObjectName("Panel1");
  Panel2 = new QLabel(this);
  Panel2->setObjectName("Panel2");
  for (QLabel* panel : {Panel1, Panel2}) {
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    // Without this a text containing tags could be taken for rich text and shown without them.
    panel->setTextFormat(Qt::PlainText);
    layout->addWidget(panel);
  }
  Progressbar = new QProgressBar(this);
  Progressbar->setObjectName("Progressbar");
  Progressbar->setTextVisible(false);
  Progressbar->setRange(0, 500);
  Progressbar->setValue(0);
  layout->addWidget(Progressbar);

  auto* bottom = new QHBoxLayout;
  auto* caption = new QLabel("MOX progress calculator:", this);
  Label_Progress = new QLabel("0%", this);
  Label_Progress->setObjectName("Label_Progress");
  Panel_TimeCalc = new QLabel(this);
  Panel_TimeCalc->setObjectName("Panel_TimeCalc");
  Panel_TimeCalc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bottom->addWidget(caption);
  bottom->addWidget(Label_Progress);
  bottom->addWidget(Panel_TimeCalc, 1);
  layout->addLayout(bottom);

  resize(minimumSize());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = rect();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
}

void TForm_Progress_Dialog::IdleUpdate(QObject*, uint32_t) {}

void TForm_Progress_Dialog::showEvent(QShowEvent* event) {
  // Installed only while the window is shown, so that Escape keeps its usual meaning the rest of
  // the time.
  qApp->installEventFilter(this);
  TFormMOXDialog::showEvent(event);
}

void TForm_Progress_Dialog::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  TFormMOXDialog::hideEvent(event);
}

bool TForm_Progress_Dialog::eventFilter(QObject* watched, QEvent* event) {
  // Installed last, it sees the key before the main window's router; a question asked
  // meanwhile (a modal box) keeps its own Escape.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == this) {
      StopKeyPressed = true;
      // Swallows the key, so the Escape that stops the work does not also act in the focused
      // window.
      return true;
    }
  }
  return TFormMOXDialog::eventFilter(watched, event);
}

void TForm_Progress_Dialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    StopKeyPressed = true;
    event->accept();
    return;
  }
  TFormMOXDialog::keyPressEvent(event);
}

// ---- TProgressDialog ----

TProgressDialog::TProgressDialog() : form_(new TForm_Progress_Dialog(nullptr)) { form_->hide(); }

TProgressDialog::~TProgressDialog() {
  // The exchange hands back the display installed until now; if that is not this controller, it is
  // put back.
  IProgressDisplay* installed = SetProgressDisplay(nullptr);
  if (installed != this) SetProgressDisplay(installed);
  // Queued updates have the form as their context, so they die with it.
  delete form_.data();
}

void TProgressDialog::BeginProgress() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (nesting_ <= 0) {
      nesting_ = 0;
      // The clock and the stop flag start afresh only when the window is hidden. If it is still
      // shown with the count at 0, as happens while the main window is minimized, the elapsed time
      // runs on.
      if (!shown_) {
        startTick_ = GetMasterTickMS();
        timeTextDue_ = true;
        if (form_) form_->StopKeyPressed = false;
      }
    }
    ++nesting_;
  }
  Changed();
}

void TProgressDialog::EndProgress(bool force) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    --nesting_;
    // A surplus call leaves the count at 0, not -1, so the next BeginProgress still reaches 1 and
    // shows the window.
    if (nesting_ <= 0 || force) nesting_ = 0;
  }
  Changed();
}

void TProgressDialog::SetMax(int64_t max) {
  // At least 1, because ApplyToForm divides by the maximum.
  if (max <= 0) max = 1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (max == maximum_) return;
    maximum_ = max;
    scale_ = max > kBarLimit ? static_cast<double>(kBarLimit) / static_cast<double>(max) : 1.0;
    if (position_ > maximum_) position_ = maximum_;
  }
  Changed();
  RefreshMainForm();
}

void TProgressDialog::SetPosition(int64_t position) {
  // Setting the same position again updates nothing, not even the time line.
  if (!StorePosition(position)) return;
  Changed();
  RefreshMainForm();
}

bool TProgressDialog::StorePosition(int64_t position) {
  if (position < 0) position = 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (position == position_) return false;
  position_ = position;
  // Raising the maximum along with the position keeps the fraction at 1 or less: position 600 with
  // maximum 500 shows as 100%, not 120%.
  if (position_ > maximum_) {
    maximum_ = position_;
    scale_ = maximum_ > kBarLimit ? static_cast<double>(kBarLimit) / static_cast<double>(maximum_) : 1.0;
  }
  return true;
}

// Stores all three values before the one Changed call, so the window is brought up to date once.
// The main window is refreshed only if the position moved.
void TProgressDialog::SetTextsAndPosition(const std::string& first, const std::string& second, int64_t position) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    text1_ = first;
    text2_ = second;
  }
  const bool moved = StorePosition(position);
  Changed();
  if (moved) RefreshMainForm();
}

void TProgressDialog::SetCaption(const std::string& text) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    caption_ = text;
  }
  Changed();
}

void TProgressDialog::SetText1(const std::string& text) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    text1_ = text;
  }
  Changed();
}

void TProgressDialog::SetText2(const std::string& text) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    text2_ = text;
  }
  Changed();
}

bool TProgressDialog::IsActive() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A shown window counts as active even with the count at 0, which happens while hiding is put
  // off.
  return form_ && (nesting_ >= 1 || shown_);
}

void TProgressDialog::HideIfUnused() {
  if (!OnUserInterfaceThread() || !form_) return;
  int32_t nesting;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    nesting = nesting_;
  }
  // Makes up for the hide that ApplyToForm skips while the main window is minimized: once that is
  // restored and the count is 0, the forced end applies the state again.
  if (form_->isVisible() && !MainWindowMinimized() && nesting <= 0) EndProgress(true);
}

void TProgressDialog::RefreshMainForm() {
  if (!OnUserInterfaceThread()) return;
  QWidget* main = MOXMainWindowWidget();
  // repaint paints at once, without the event loop that a busy thread does not get back to. The
  // main window has its own gate, so its repaints do not use up the turn of the progress window.
  if (main && main->isVisible() && RepaintDue(mainRepainted_, mainRepaintTick_)) main->repaint();
}

bool TProgressDialog::RepaintDue(bool& done, uint32_t& lastTick) {
  const uint32_t now = GetMasterTickMS();
  // The first call through a gate passes, later ones only 50 ms after the last that passed: after
  // a pass at 1000, 1049 is refused and 1050 passes. A refusal leaves the tick alone, so frequent
  // calls cannot put the repaint off forever.
  if (done && static_cast<int32_t>(now - lastTick) < static_cast<int32_t>(kRepaintIntervalMs)) return false;
  done = true;
  lastTick = now;
  return true;
}

void TProgressDialog::Begin(const std::string& caption, int64_t maximum) {
  // Held across all four calls, which lock it again themselves, so no other thread's value gets in
  // between. BeginProgress comes last so that the window appears with the new values. A nested
  // Begin overwrites the caption, maximum and position of the outer operation, and End does not
  // bring them back.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SetCaption(caption);
  SetMax(maximum);
  SetPosition(0);
  BeginProgress();
}

void TProgressDialog::SetTexts(const std::string& first, const std::string& second) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    text1_ = first;
    text2_ = second;
  }
  Changed();
}

// Once set, the flag stays until a BeginProgress with the count at 0 and the window hidden clears
// it, so nested operations all see the stop.
bool TProgressDialog::StopRequested() { return form_ && form_->StopKeyPressed.load(); }

int64_t TProgressDialog::Position() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return position_;
}

int64_t TProgressDialog::Maximum() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return maximum_;
}

int32_t TProgressDialog::NestingCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return nesting_;
}

void TProgressDialog::SyncForm() {
  if (OnUserInterfaceThread()) ApplyToForm(false);
}

// Other threads only store their values; one queued update at a time carries the latest
// state to the window.
void TProgressDialog::Changed() {
  if (OnUserInterfaceThread()) {
    ApplyToForm(true);
    return;
  }
  // exchange returns the old value: the first change queues the update, and further ones return
  // here until it has started.
  if (!form_ || updateQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      form_.data(),
      [this] {
        // Cleared before the state is copied, so a change arriving during the copy queues another
        // update instead of being lost.
        updateQueued_ = false;
        ApplyToForm(false);
      },
      Qt::QueuedConnection);
}

void TProgressDialog::ApplyToForm(bool fromOwnCall) {
  TForm_Progress_Dialog* form = form_.data();
  // A call that comes back here while the widgets are being changed returns at once; its values
  // are already stored and show with a later update.
  if (!form || applying_) return;
  applying_ = true;

  bool wantShown;
  std::string caption, text1, text2;
  int64_t position, maximum;
  double scale;
  {
    // One lock for the whole copy, so that position, maximum and scale belong together.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    wantShown = nesting_ > 0;
    caption = caption_;
    text1 = text1_;
    text2 = text2_;
    position = position_;
    maximum = maximum_;
    scale = scale_;
  }

  // Full-screen output only puts the showing off: the count stays up, so the first update after
  // full screen ends shows the window.
  const bool showNow = wantShown && !form->isVisible() && !ShowSuppressed();
  if (!wantShown && form->isVisible() && !MainWindowMinimized()) {
    form->hide();
    shown_ = false;
  }

  if (form->isVisible() || showNow) {
    // What is not repainted now is painted when the events are next handled.
    const bool repaintNow = fromOwnCall && !showNow && RepaintDue(formRepainted_, formRepaintTick_);
    if (form->windowTitle() != Q(caption)) form->setWindowTitle(Q(caption));
    SetLabelText(form->Panel1, Q(text1), repaintNow);
    SetLabelText(form->Panel2, Q(text2), repaintNow);
    QProgressBar* bar = form->Progressbar;
    const int barMax = BarValue(maximum, scale);
    const int barPos = std::min(BarValue(position, scale), barMax);
    if (bar->maximum() != barMax || bar->value() != barPos) {
      bar->setRange(0, barMax);
      bar->setValue(barPos);
      if (repaintNow) bar->repaint();
    }
    const double fraction = static_cast<double>(position) / static_cast<double>(maximum);
    SetLabelText(form->Label_Progress, Q(FormatFloatFixed(true, 2, false, static_cast<float>(fraction * 100.0)) + "%"),
                 repaintNow);

    const uint32_t now = GetMasterTickMS();
    bool timeText = false;
    uint32_t start;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      start = startTick_;
      // Refreshed about once a second, or at once when BeginProgress asked for it. The signed
      // difference stays right when the tick counter wraps.
      if (timeTextDue_ || static_cast<int32_t>(now - nextTimeTextTick_) >= 0) {
        timeTextDue_ = false;
        nextTimeTextTick_ = now + kTimeTextIntervalMs;
        timeText = true;
      }
    }
    if (timeText) {
      const int64_t elapsed = static_cast<uint32_t>(now - start);
      std::string line = "Time elapsed: " + FormatMillisecondsHMS(elapsed) + " ";
      // Close to 0 the division would give a wild estimate, so the line then has the elapsed time
      // only. With 30000 ms elapsed at fraction 0.25 the whole takes 120000 ms, which leaves
      // 90000.
      if (fraction > 0.00001) {
        const double remaining = std::min(static_cast<double>(elapsed) / fraction - static_cast<double>(elapsed),
                                          static_cast<double>(kBarLimit));
        line += "  Remaining: " + FormatMillisecondsHMS(static_cast<int64_t>(std::nearbyint(remaining)));
      }
      SetLabelText(form->Panel_TimeCalc, Q(line), repaintNow);
      QWidget* active = QApplication::activeWindow();
      // Raised only together with the time line, and not while it or the main window is the active
      // one.
      if (form->isVisible() && active != form && active != MOXMainWindowWidget()) form->raise();
    }
  }

  if (showNow) {
    form->show();
    shown_ = true;
    // Over the output window it would hide the show: centre it on the main window then.
    IMOXOutputWindow* output = GetMOXOutputWindow();
    QWidget* main = MOXMainWindowWidget();
    if (output && main && output->OutputWindowWidget() &&
        form->frameGeometry().intersects(output->OutputWindowWidget()->frameGeometry())) {
      const QRect m = main->frameGeometry();
      form->move(m.left() + m.width() / 2 - form->width() / 2, m.top() + m.height() / 2 - form->height() / 2);
    }
    // Painted at once, since the working thread may not handle events for a while.
    form->repaint();
    form->raise();
  }
  applying_ = false;
}

void InitUnit_Progress_Dlg() {
  if (StartupManager_InitUnit("Progress_Dlg")) {
    ProgressDialog = new TProgressDialog;
    SetProgressDisplay(ProgressDialog);
  }
}

void FinalizeUnit_Progress_Dlg() {
  // The pointer is null where the unit's start did not create the controller; the unit is signed
  // off in either case.
  if (ProgressDialog) {
    delete ProgressDialog;  // uninstalls itself
    ProgressDialog = nullptr;
  }
  StartupManager_FinalizeUnit("Progress_Dlg");
}
