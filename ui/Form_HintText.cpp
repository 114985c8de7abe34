/*
 * Turns hint texts into a small window that is laid out, placed, shown and timed out by one
 * method, UpdateHint. SetHint only stores the new hint as pending and forces an update when
 * waiting would look wrong; otherwise the next due Tick picks it up. UpdateHint works in a fixed
 * order: take over the pending or full text, check the hide time, apply the visibility, then the
 * opacity. SetHint calls it with lock_ already held, which is why the mutex is recursive.
 */
#include "ui/Form_HintText.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "ui/Form_MOX.h"
#include "foundation/InputState.h"
#include "ui/MOX_WindowServices.h"

namespace {

constexpr const char* kSource = "MOX Hint window";
constexpr const char* kHintSection = "FormHintText";

// One hook for all hint windows; while it is empty the window is opaque.
std::function<uint8_t()> gTransparency;  // user-interface thread only

// Tick comparisons modulo 2^32: a tick "has passed" once now is at or after it.
bool Passed(uint32_t tick, uint32_t now) { return static_cast<int32_t>(now - tick) >= 0; }
// 0 stands for "no tick", so a computed tick never takes that value.
uint32_t TickAfter(uint32_t now, uint32_t delay) {
  // The sum may wrap, which Passed allows for. At now = 4294966296 a delay of 5000 gives 4000, and
  // the signed difference stays negative until the counter has wrapped and reached 4000. A delay
  // of 1000 gives 0 and is stored as 1, one millisecond late.
  const uint32_t t = now + delay;
  return t == 0 ? 1 : t;
}

bool IsBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t\n") == std::string::npos;
}

std::string JoinCrLf(const std::vector<std::string>& lines, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

bool ApplicationMinimized() {
  // Without a main window the program counts as not minimized.
  QWidget* main = MOXMainWindowWidget();
  return main && main->isMinimized();
}

}  // namespace

std::vector<std::string> HintTextLines(const std::string& text) { return SplitTextLines(text); }

std::string HintShortForm(const std::string& text) {
  // "Title", "", "Body" has three lines and shortens to "Title".
  const std::vector<std::string> lines = HintTextLines(text);
  if (lines.size() <= 2) return text;
  // A blank first line separates nothing: the short form would be empty and hide the hint.
  for (size_t i = 1; i < lines.size(); ++i)
    if (IsBlankLine(lines[i])) return JoinCrLf(lines, i);
  // JoinCrLf stops at the last line, so a text of three or four lines without a blank one keeps
  // them all.
  return JoinCrLf(lines, 5);
}

void TFormHintText::SetTransparencyHook(std::function<uint8_t()> hook) { gTransparency = std::move(hook); }

TFormHintText::TFormHintText(QWidget* parent) : QWidget(parent) {
  WriteLogLine("Creating Hint window", true, kSource);
  setObjectName(kHintSection);
  // Has to be read before ApplyWindowFlags, which builds the window flags from it.
  hintShadow_ = ReadGlobalBool(kHintSection, "HintShadow", true);
  setAttribute(Qt::WA_ShowWithoutActivating);
  ApplyWindowFlags();

  Panel_Base = new QWidget(this);
  Panel_Base->setObjectName("Panel_Base");
  Memo_HintText = new QLabel(Panel_Base);
  Memo_HintText->setObjectName("Memo_HintText");
  Memo_HintText->setTextFormat(Qt::PlainText);
  Memo_HintText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Memo_HintText->setContentsMargins(4, 2, 4, 2);
  PaintBox_HintImages = new QWidget(Panel_Base);
  PaintBox_HintImages->setObjectName("PaintBox_HintImages");
  PaintBox_HintImages->hide();
  // The image box is a plain QWidget, so its painting is done from eventFilter.
  PaintBox_HintImages->installEventFilter(this);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
  setPalette(pal);
  setAutoFillBackground(true);
  WriteLogLine("Creating Hint window OK", true, kSource);
}

TFormHintText::~TFormHintText() = default;

void TFormHintText::ApplyWindowFlags() {
  Qt::WindowFlags flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus;
  SetWindowClassDropShadow(flags, hintShadow_);
  setWindowFlags(flags);
}

void TFormHintText::SetHintShadow(bool enabled) {
  if (enabled == hintShadow_) return;
  hintShadow_ = enabled;
  WriteGlobalBool(kHintSection, "HintShadow", enabled);
  // setWindowFlags hides the window without touching appliedVisible_. UpdateHint would see no
  // difference to apply and leave it hidden, so it is shown again here.
  const bool wasVisible = isVisible();
  ApplyWindowFlags();  // re-creates the native window, which hides it
  if (wasVisible) show();
  update();
}

// isHidden tells whether the box itself was hidden; isVisible would also be false whenever the
// whole window is off the screen.
bool TFormHintText::ImagesShown() const { return !PaintBox_HintImages->isHidden(); }

void TFormHintText::SetHint(const std::string& text, const THintImageList* images,
                            const std::vector<int>* indexes) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (ProgramClosing.load()) return;
  // hintSet_ lets a first hint with an empty text through, which would otherwise equal the initial
  // hintText_.
  if (hintSet_ && text == hintText_ && (!images || !indexes)) return;
  hintSet_ = true;
  hintText_ = text;
  // Dropped first, so a hint without images does not inherit those of the one before.
  pendingImages_.reset();
  if (images) {
    pendingImages_ = *images;
    pendingIndexes_ = indexes ? *indexes : std::vector<int>{};
  }
  pending_ = true;
  const bool buttonDown = CurrentMouseButtons() & (Qt::LeftButton | Qt::RightButton);
  const size_t shownLines = HintTextLines(Memo_HintText->text().toStdString()).size();
  // A text with at least as many lines as the one on display can wait for the next tick. A shorter
  // one, an empty one, one with images or one set while a mouse button is down is applied at once.
  // With three lines showing, a new one-line hint is immediate and a four-line hint waits.
  if (!buttonDown && !text.empty() && !images && HintTextLines(text).size() >= shownLines) return;
  UpdateHint(GetMasterTickMS(), true);
}

void TFormHintText::Tick(QObject*, uint32_t nowMs) { UpdateHint(nowMs, false); }

void TFormHintText::UpdateHint(uint32_t nowMs, bool force) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!force && nextUpdateTick_ != 0 && !Passed(nextUpdateTick_, nowMs)) return;

  if (!ProgramStarted.load() || ApplicationMinimized()) {
    // pending_ stays set, so a hint that arrives in this state is laid out by the first update
    // after it.
    wantVisible_ = false;
  } else if (pending_ || (fullTextTick_ != 0 && Passed(fullTextTick_, nowMs))) {
    // A long hint passes here twice. Taken at 10000 it shows its short form and sets the full text
    // for 11000; that later pass has nothing pending, so it takes the whole text. A new short hint
    // clears the tick, so an older full text cannot come back over it.
    if (pending_ && HintTextLines(hintText_).size() > 2) {
      displayText_ = HintShortForm(hintText_);
      fullTextTick_ = TickAfter(nowMs, kFullTextDelayMs);
    } else {
      displayText_ = hintText_;
      fullTextTick_ = 0;
    }
    Memo_HintText->setText(QString::fromStdString(displayText_));
    // The full-text pass restarts the time as well: a hint shown at 10000 and completed at 11000
    // hides at 16000.
    hideTick_ = TickAfter(nowMs, kHideDelayMs);

    const QFontMetrics fm(Memo_HintText->font());
    const std::vector<std::string> lines = HintTextLines(displayText_);
    int textWidth = 0;
    for (const std::string& line : lines)
      if (!line.empty()) textWidth = std::max(textWidth, fm.horizontalAdvance(QString::fromStdString(line)));
    // The label's left and right margins take 8 of these 10 pixels, its top and bottom margins 4
    // of the 5 below. Three lines of 15 pixels give a height of 50.
    int w = textWidth + 10;
    const int textHeight = static_cast<int>(lines.size()) * fm.height() + 5;
    int h = textHeight;

    if (pendingImages_) {
      // pendingImages_ is kept after this, so the full-text pass a second later still finds the
      // images.
      shownImages_ = pendingImages_;
      shownIndexes_ = pendingIndexes_;
      if (shownIndexes_.empty() || shownImages_->isEmpty()) {
        PaintBox_HintImages->hide();
      } else {
        const QSize image = shownImages_->front().size();
        // The size of the first image stands for the whole row: three indexes with 16-pixel images
        // need (16 + 1) * 3 = 51 pixels.
        w = std::max(w, (image.width() + 1) * static_cast<int>(shownIndexes_.size()));
        PaintBox_HintImages->setGeometry(0, textHeight, w, image.height() + 1);
        PaintBox_HintImages->show();
        h += PaintBox_HintImages->height();
      }
    } else {
      shownImages_.reset();
      PaintBox_HintImages->hide();
    }

    // Beside the mouse on its monitor, above it near the bottom edge.
    const QPoint mouse = CurrentCursorPos();
    const QRect mon = MonitorRectNearestTo(mouse, true);
    // The size is limited before the position is worked out, so the right-edge correction cannot
    // push the window past the left edge.
    w = std::min(w, mon.width());
    h = std::min(h, mon.height());
    const int monRight = mon.left() + mon.width();
    const int monBottom = mon.top() + mon.height();
    int x = mouse.x() + 32;
    if (x + w > monRight) x = monRight - w;
    if (x < mon.left()) x = mon.left();
    int y = mouse.y() + 32;
    if (y + h > monBottom) {
      // With a monitor bottom at 1080 and h = 50, the limit is 1014. A mouse at 1060 puts the
      // window above it at 994; a mouse at 1000 leaves it below at 1014.
      if (mouse.y() > monBottom - h - 16)
        y = mouse.y() - h - 16;
      else
        y = monBottom - h - 16;
    }
    // Needed for tall hints: the 16 pixels of distance can push a window of nearly the monitor's
    // height above the top.
    if (y < mon.top()) y = mon.top();

    Panel_Base->setGeometry(0, 0, w, h);
    Memo_HintText->setGeometry(0, 0, w, textHeight);
    // The box got its width before w was limited to the monitor.
    if (!PaintBox_HintImages->isHidden()) PaintBox_HintImages->resize(w, PaintBox_HintImages->height());
    const QRect target(x, y, w, h);
    if (geometry() != target) {
      setGeometry(target);
      if (isVisible()) raise();
    }
    wantVisible_ = !displayText_.empty() || keepVisible_;
    pending_ = false;
  }

  // Checked after a new hint has set its own hide time, so the expired time of the old hint cannot
  // hide the new one. keepVisible_ only covers an empty text and does not stop this.
  if (hideTick_ != 0 && Passed(hideTick_, nowMs)) {
    hideTick_ = 0;
    wantVisible_ = false;
  }

  // show and hide are called only when the wanted state differs from the one last applied.
  if (wantVisible_ != appliedVisible_) {
    appliedVisible_ = wantVisible_;
    if (wantVisible_) {
      firstShow_ = false;
      show();
      raise();
      shown_ = true;
    } else {
      hide();
      shown_ = false;
    }
  }

  if (shown_) {
    // Asked again at every update while shown, so a changed transparency takes effect without a
    // new hint.
    const int alpha = gTransparency ? gTransparency() : 255;
    setWindowOpacity(alpha / 255.0);
    raise();
  }
  // A forced update also starts a new interval, so the next tick does not repeat the work at once.
  nextUpdateTick_ = TickAfter(nowMs, kUpdateIntervalMs);
}

void TFormHintText::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!hintShadow_) return;
  // The etched frame that goes with the drop shadow.
  QPainter p(this);
  const QRect r = rect();
  p.setPen(palette().color(QPalette::Dark));
  // drawRect with a one-pixel pen covers one pixel more than the width given, so the rectangle is
  // reduced by one to keep its right and bottom lines inside.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setPen(palette().color(QPalette::Light));
  p.drawRect(r.adjusted(1, 1, -2, -2));
}

bool TFormHintText::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox_HintImages && event->type() == QEvent::Paint) {
    PaintBox_HintImagesPaint();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFormHintText::PaintBox_HintImagesPaint() {
  if (ProgramClosing.load() || !shownImages_) return;
  QPainter p(PaintBox_HintImages);
  int x = 0;
  for (int index : shownIndexes_) {
    // An index outside the list is skipped without leaving a gap, because x moves on only after an
    // image is drawn.
    if (index < 0 || index >= shownImages_->size()) continue;
    const QPixmap& image = shownImages_->at(index);
    p.drawPixmap(x, 1, image);
    x += image.width() + 1;
  }
}
