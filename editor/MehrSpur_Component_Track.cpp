// TCustomSpurControl: one row's track, its mapping between pixels and show time, its
// painting through the timeline's back buffer and its header.
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "editor/MehrSpur_Component.h"
#include "editor/SelectTrackAddress_DLG.h"
#include "editor/SelectTrackName_DLG.h"
#include "editor/UpdatesHeld.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"
#include "ui/ScrollZoomBar.h"

namespace {

// Bounds both directions of PixelToTime: its clamp keeps the long double well inside the range of
// int64_t, so the final rounding cannot overflow.
constexpr int64_t kMaxTime = INT64_MAX / 1000;

// Only one track scrolls its pixels at a time.
bool gTrackScrolling = false;

// The explicit template call is wrapped in a plain function so that ClassDescriptor can store its
// address.
TBaseCustomSpurControl* AppendCustomTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TCustomSpurControl>(owner);
}

}  // namespace

// The static local is built on the first call and the same object is returned afterwards, so
// callers may keep or compare its address. It carries two ways to make a track: inside an existing
// row, or appended to a timeline.
const TSpurControlClass& TCustomSpurControl::ClassDescriptor() {
  static const TSpurControlClass descriptor("TCustomSpurControl", &CustomSpurControlClass(),
                                            &CreateSpurControlInRow<TCustomSpurControl>, &AppendCustomTrack);
  return descriptor;
}

// A null row is accepted: Owner then stays null, the view copies keep their initial values and the
// header takes a width of 150.
TCustomSpurControl::TCustomSpurControl(TSpurPanel* row)
    : QWidget(row),
      AreaLineColor(255, 0, 255),
      Owner(row ? row->GetOwner() : nullptr),
      TrackPanel(row) {
  // Qt is told not to clear the widget before a paint, so Paint has to cover the whole clip
  // itself; the background bands do that first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setAcceptDrops(true);
  // Starting with the owner's current view means the first Paint finds no difference between the
  // copies and the owner, and so no owed scroll.
  if (Owner) {
    ViewStartCopy = Owner->GetViewStart();
    ViewLengthCopy = Owner->GetViewLength();
  }
  HeaderPanel = new THeaderPanel(row, this);
  HeaderPanel->setFixedWidth(Owner ? Owner->GetHeaderWidth() : 150);
  HeaderPanel->setToolTip("Locator-track");
  // The callback can run while this constructor is still creating the controls, which is why
  // AlignHeaderControls tests the pointers.
  HeaderPanel->OnResize = [this] { AlignHeaderControls(); };
  Icon = new QLabel(HeaderPanel);
  Icon->setObjectName("Icon");
  Icon->setAttribute(Qt::WA_TranslucentBackground);
  Icon->setFixedSize(16, 16);
  AddressButton = new TKELSpeedButtonNoSubClassing(HeaderPanel);
  AddressButton->setObjectName("AddressButton");
  AddressButton->setAutoRaise(true);
  AddressButton->setFixedSize(25, 16);
  AddressButton->setToolTip("Change number of this track");
  AddressButton->setText("0");
  AddressButton->hide();
  connect(AddressButton, &QToolButton::clicked, this, [this] { AddressButtonClick(); });
}

TCustomSpurControl::~TCustomSpurControl() {
  // The header goes with its track: it calls back into the track while it lays out and paints.
  delete HeaderPanel;
  HeaderPanel = nullptr;
  SpurClass().ResetAddressUsage(false);
  if (Owner) {
    // The owner holds plain references to tracks in these fields. Each one that names this track
    // is cleared, and the selection is marked for rebuilding, so that nothing points at the
    // destroyed widget.
    if (Owner->DragOverTrack == this) Owner->DragOverTrack = nullptr;
    if (Owner->TrackAtPress == this) Owner->TrackAtPress = nullptr;
    if (Owner->ContextMenuTrack == this) Owner->ContextMenuTrack = nullptr;
    Owner->MarkSelectedTracksDirty();
  }
}

// From here on the methods take their branch for a null Owner, and the destructor no longer
// touches the timeline.
void TCustomSpurControl::OwnerGone() { Owner = nullptr; }

// ---- Time and pixels ----

int64_t TCustomSpurControl::PixelToTime(int32_t x, bool useTrackView) {
  // Without an owner there is no view to map against, so the result is the largest time. A width
  // of 0 is caught next because it is the divisor below.
  if (!Owner) return kMaxTime;
  const int32_t w = width();
  if (w == 0) return 0;
  // useTrackView selects the view that the pixels on screen were last brought to, which can lag
  // behind the owner's view until the pending scroll or paint has run.
  const int64_t start = useTrackView ? ViewStartCopy : Owner->GetViewStart();
  const int64_t length = useTrackView ? ViewLengthCopy : Owner->GetViewLength();
  // With a width of 800, a start of 10000 and a length of 4000, column 200 gives 0.25 * 4000 +
  // 10000 = 11000. Columns left or right of the widget are extrapolated, not clamped to the view.
  long double t = static_cast<long double>(x) / w * static_cast<long double>(length) + start;
  t = std::clamp<long double>(t, -static_cast<long double>(kMaxTime), static_cast<long double>(kMaxTime));
  return RoundToInt64(t);
}

int32_t TCustomSpurControl::TimeToPixel(bool useTrackView, int64_t time) { return ColumnMap(useTrackView)(time); }

// Gathers the view, the width and the fraction left by the last whole-pixel scroll into one
// object, so a caller with many times to convert can reuse it. It must be fetched again after the
// view or the width changes. Without an owner a default map is returned.
TCustomSpurControl::TColumnMap TCustomSpurControl::ColumnMap(bool useTrackView) const {
  if (!Owner) return {};
  return {useTrackView ? ViewStartCopy : Owner->GetViewStart(), useTrackView ? ViewLengthCopy : Owner->GetViewLength(),
          double(width()), ScrollRemainder};
}

int32_t TCustomSpurControl::TimeFloatToPixel(bool useTrackView, double time) {
  return TimeToPixel(useTrackView, RoundToInt64(time));
}

void TCustomSpurControl::ScrollTimeIntoView(bool moveMouse, bool extendProject, int64_t time) {
  ScrollTimeIntoViewChecked(moveMouse, extendProject, time);
}

// Moves the view just far enough that the time lies a margin inside the edge it crossed. With
// start 0, length 10000 and a margin fraction of 0.1, time 9500 is beyond 9000, so the new end is
// 10500 and the new start 500. A time already between the margins changes nothing.
bool TCustomSpurControl::ScrollTimeIntoViewChecked(bool moveMouse, bool extendProject, int64_t time) {
  if (!Owner) return false;
  const int64_t start = Owner->GetViewStart();
  const int64_t length = Owner->GetViewLength();
  const int64_t margin = RoundToInt64(static_cast<long double>(length) * Owner->GetMarginFraction());
  if (time < start + margin) {
    Owner->SetViewStart(time - margin);
  } else if (time > start + length - margin) {
    const int64_t newEnd = time + margin;
    // The project is lengthened before the view moves, so that the new start is set against the
    // new length. An existing length that already reaches newEnd is left alone.
    if (extendProject && Owner->GetProject() && Owner->GetProject()->GetProjectLength() < newEnd)
      Owner->GetProject()->SetLength(newEnd);
    Owner->SetViewStart(newEnd - length);
  }
  // The start is read back from the owner, so the result tells whether the view really moved and
  // not merely that a move was requested.
  const bool scrolled = Owner->GetViewStart() != start;
  // The pointer goes where the time lies in the new view.
  if (scrolled && moveMouse) SetMousePoint(QPoint(TimeToPixel(false, time), MousePoint.y()), true);
  return scrolled;
}

// ---- Address, selection, enabled state ----

void TCustomSpurControl::SetAddress(int32_t address) {
  // std::clamp is undefined when the upper bound is below the lower one. The inner max prevents
  // that: with a minimum of 1 and a maximum of 0, each address becomes 1.
  address = std::clamp(address, GetMinTrackAddress(), std::max(GetMinTrackAddress(), GetMaxTrackAddress()));
  if (address == Address) return;
  Address = address;
  UpdateAddressDisplay();
  UpdateHeaderAndCursor();
  HeaderChanged = true;
  HeaderBitmapChanged = true;
  InvalidateTrack();
  if (HeaderPanel) HeaderPanel->update();
}

// The flag is stored even without an owner, but the owner's selection list, the vertical bar and
// the header are refreshed only on a real change.
void TCustomSpurControl::SetTrackSelected(bool selected) {
  const bool changed = selected != Selected;
  Selected = selected;
  if (!Owner) return;
  if (changed) {
    Owner->MarkSelectedTracksDirty();
    Owner->RepaintVerticalBar();
    HeaderChanged = true;
    if (HeaderPanel) HeaderPanel->update();
  }
}

// Flips this track and then copies its new state to the other selected tracks found by the
// iteration. They are set, not flipped, so a mixed selection ends up uniform. If this track is not
// selected, it alone changes.
void TCustomSpurControl::ToggleTrackEnabled() {
  SetTrackEnabled(!IsTrackEnabled());
  if (!IsProgramBusy()) InvalidateTrack();
  if (!Selected || !Owner) return;
  const bool state = IsTrackEnabled();
  TrackIterator it;
  if (Owner->FindFirstTrack(this, &TrackClass(), it, false, true, false)) {
    do {
      if (it.CurrentTrack != this && it.CurrentTrack->IsTrackSelected()) {
        it.CurrentTrack->SetTrackEnabled(state);
        if (!IsProgramBusy()) it.CurrentTrack->InvalidateTrack();
      }
    } while (Owner->FindNextTrack(it, false));
    // The iterator is closed only where FindFirstTrack succeeded, after the last FindNextTrack.
    Owner->FindTrackClose(it);
  }
}

void TCustomSpurControl::UpdateAddressDisplay() {
  if (AddressButton) AddressButton->setText(QString::number(Address));
}

void TCustomSpurControl::UpdateHeaderAndCursor() {
  // While the program is busy or the track is out of view, HeaderChanged stays set, so the refresh
  // is postponed to a later call and not lost.
  if (IsProgramBusy() || !IsVisibleInView()) return;
  if (HeaderChanged) {
    HeaderChanged = false;
    if (HeaderPanel) HeaderPanel->update();
  }
  const QCursor wanted = CursorOf(WantedCursor);
  if (!SameCursor(cursor(), wanted)) setCursor(wanted);
}

void TCustomSpurControl::EditTrackName() {
  if (SelectTrackNameDLG) SelectTrackNameDLG->Execute(this);
}

// SetAddress may clamp what the dialog returns, and it leaves early when the address is unchanged.
// The second display update therefore rewrites the button text in either case.
void TCustomSpurControl::AddressButtonClick() {
  if (!SelectTrackAddressDLG) return;
  const int32_t address = SelectTrackAddressDLG->Execute(this);
  SetAddress(address);
  UpdateAddressDisplay();
}

void TCustomSpurControl::EditModeChanged() {
  if (!Owner) return;
  const int32_t mode = Owner->GetEditMode();
  // The range test comes before the table access because the mode is the index; a mode outside the
  // table gets crNo. The cursor is merely noted here, and UpdateHeaderAndCursor applies it to the
  // widget.
  WantedCursor = int16_t(mode >= EditModeLocked && mode <= EditModePaste ? EditModeTable[size_t(mode)].Cursor : crNo);
}

// ---- Layout ----

void TCustomSpurControl::AlignHeaderControls() {
  if (Icon) Icon->move(0, 0);
  // A hidden button is left where it is. With the 16 pixel icon at 0, a visible one lands at 0 +
  // 16 + 1 = 17.
  if (AddressButton && !AddressButton->isHidden()) AddressButton->move(Icon->x() + Icon->width() + 1, 0);
}

// An unknown size kind gets the same height as kind 1.
int32_t TCustomSpurControl::GetTrackHeightForSize(uint8_t sizeKind) {
  switch (sizeKind) {
    case 0: return 16;
    case 1: return 50;
    case 2: return 100;
    default: return 50;
  }
}

void TCustomSpurControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width is part of the mapping between time and pixels, so a resize changes the view even
  // though its start and length stay the same.
  if (Owner) Owner->ViewChanged = true;
  TrackHeightChanged();
}

// ---- Settings ----

void TCustomSpurControl::LoadTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) {
  // The present height serves as the default, so a section without a "Height" entry leaves the row
  // as it is.
  const int32_t current = TrackPanel ? TrackPanel->height() : height();
  const int64_t h = sectionFile.ReadInt64(section, "Height", current);
  // The clamp works on the 64-bit value before the cast, so an oversized number in the file cannot
  // wrap into a wrong height. The address below is narrowed the same way, and SetAddress then
  // limits it to the track's own range.
  if (TrackPanel) TrackPanel->SetRowHeight(int32_t(std::clamp<int64_t>(h, TSpurPanel::kMinimumHeight, 32767)));
  const int64_t address = sectionFile.ReadInt64(section, "Address", 0);
  SetAddress(int32_t(std::clamp<int64_t>(address, INT32_MIN, INT32_MAX)));
}

void TCustomSpurControl::SaveTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) {
  sectionFile.WriteInt64(section, "Address", Address);
  // The height of the row is saved, not that of the track widget, because LoadTrackSettings hands
  // the value to SetRowHeight.
  sectionFile.WriteInt64(section, "Height", TrackPanel ? TrackPanel->height() : height());
}

// ---- Header ----

void TCustomSpurControl::CreateNameButton() {
  // Repeated calls keep the button that already exists.
  if (NameButton || !HeaderPanel) return;
  NameButton = new TKELSpeedButtonNoSubClassing(HeaderPanel);
  NameButton->setObjectName("NameButton");
  NameButton->setAutoRaise(true);
  // The name button takes the rest of the header. With AddressButton at 17 and 25 wide, left is
  // 43, and a 150 wide header leaves 150 - 43 - 4 = 103. The max keeps the width at 1 or more in a
  // very narrow header.
  const int32_t left = AddressButton->x() + AddressButton->width() + 1;
  NameButton->setGeometry(left, 0, std::max(1, HeaderPanel->width() - left - 4), 16);
  connect(NameButton, &QToolButton::clicked, this, [this] { EditTrackName(); });
  NameButton->show();
}

// Draws the text twice, black one pixel to the right and below, then in the light colour, which
// gives a shadow. HeaderTextY moves by 16 afterwards, so successive calls stack lines downwards or
// upwards; the caller has to set it before the first one.
void TCustomSpurControl::DrawHeaderTextLine(QPainter& painter, const std::string& text, bool down) {
  QString line = QString::fromStdString(text);
  line.replace('\r', ' ').replace('\n', ' ');
  painter.save();
  const QFontMetrics metrics(painter.font());
  painter.setPen(Qt::black);
  // drawText takes the baseline, so the ascent is added to make HeaderTextY the top of the line.
  painter.drawText(5, HeaderTextY + 1 + metrics.ascent(), line);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawText(4, HeaderTextY + metrics.ascent(), line);
  painter.restore();
  HeaderTextY += down ? 16 : -16;
}

// ---- Commands ----

TCommandListmanager* TCustomSpurControl::ListStore() const {
  // The owner's store has precedence; the active store of the media manager is used only when
  // there is no owner or the owner has no store. The result can still be null.
  if (TCommandListmanager* store = Owner ? Owner->Store() : nullptr) return store;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->ActiveStore() : nullptr;
}

TCommandList* TCustomSpurControl::GetCommandList(const TCommandClassDescriptor* commandClass, int32_t address,
                                                 bool createIfMissing) {
  // Negative addresses and a null class stop here, so createIfMissing cannot create a list for
  // them.
  if (address < 0 || !commandClass) return nullptr;
  TCommandListmanager* store = ListStore();
  return store ? store->GetCommandList(commandClass, address, createIfMissing) : nullptr;
}

// Looks up an existing list without creating one, and returns it only if its own class belongs to
// the same track class as the one asked for. A null commandClass already yields a null list, so
// the comparison below does not dereference it.
TCommandList* TCustomSpurControl::GetCommandListOfClass(const TCommandClassDescriptor* commandClass,
                                                        int32_t address) {
  TCommandList* list = GetCommandList(commandClass, address, false);
  if (!list || !list->ListClass()) return nullptr;
  return list->ListClass()->GetSpurControlClass() == commandClass->GetSpurControlClass() ? list : nullptr;
}

TCommandList* TCustomSpurControl::GetCommandListByIndex(int32_t classIndex, int32_t address) const {
  TCommandListmanager* store = ListStore();
  return store ? SpurClass().GetCommandListByIndex(store, classIndex, address) : nullptr;
}

TCustomCommand* TCustomSpurControl::FindCommandAtPoint(TCommandList* list, const QPoint& point,
                                                      const TCustomCommand* skip) {
  if (!list) return nullptr;
  // The search is widened by 10 pixels on both sides: for x = 100 it covers the times at columns
  // 90 to 110. This merely collects candidates; HitTest decides.
  const int32_t hi = list->IndexOfTime(PixelToTime(point.x() + 10, false));
  const int32_t lo = list->IndexOfFirstEndAtOrAfter(0, PixelToTime(point.x() - 10, false));
  const TPoint p{point.x(), point.y()};
  // Runs from the last command to the first, the reverse of PaintCommandList, so where commands of
  // one pass overlap, the one drawn on top is found first. A hi of -1 skips the loop.
  for (int32_t i = hi; i >= lo && i >= 0; --i) {
    TCustomCommand* command = list->At(i);
    TRect rect;
    if (command && command != skip && !command->IsDeleted() && command->HitTest(*this, p, rect)) return command;
  }
  return nullptr;
}

TCustomCommand* TCustomSpurControl::GetCommandAtPoint(const QPoint& point) {
  // The access object lives until the method returns and so spans the lookups of all classes. The
  // first class with a hit wins.
  TCommandStoreAccess access(Owner ? Owner->Store() : nullptr, false);
  for (int32_t i = 0; i < GetCommandClassCount(); ++i)
    if (TCustomCommand* command = FindCommandAtPoint(GetCommandListByIndex(i, Address), point)) return command;
  return nullptr;
}

bool TCustomSpurControl::HasSelectedCommands() {
  if (!Owner) return false;
  TCommandListmanager* store = Owner->Store();
  // The lists are searched again only when the tracks have changed and updates are not being held;
  // otherwise the last answer is returned, which may be out of date for that time.
  if (Owner->TracksChanged && store && store->UpdatesEnabled()) {
    TCommandStoreAccess access(store, false);
    bool any = false;
    for (int32_t i = 0; i < GetCommandClassCount() && !any; ++i)
      if (TCommandList* list = GetCommandListByIndex(i, Address)) any = list->HasSelected();
    HasSelectedCommandsCache = any;
  }
  return HasSelectedCommandsCache;
}

// ---- Position in the timeline ----

int32_t TCustomSpurControl::GetTrackPanelIndex() {
  if (!TrackPanel || !Owner) return -2;
  return Owner->IndexOfTrackPanel(TrackPanel);
}

void TCustomSpurControl::MoveTrackPanelTo(int32_t index) {
  if (TrackPanel) TrackPanel->MoveToIndex(index);
}

void TCustomSpurControl::SetTrackHeight(int32_t h) {
  // h is meant for the track widget, so whatever the row needs beyond it is added. With a row of
  // 60, a track of 50 and h = 100, the row becomes 110.
  if (TrackPanel) TrackPanel->SetRowHeight(h + (TrackPanel->height() - height()));
}

bool TCustomSpurControl::IsVisibleInView() {
  // The answer is cached until event() or other code sets VisibleDirty. With the panel widget at
  // -120, a row at 100 and a height of 50, y is -20 and the bottom edge 30, so the row counts as
  // visible. Without an owner or row the flag stays set and the old answer is returned.
  if (VisibleDirty && Owner && TrackPanel) {
    const int32_t y = Owner->GetTrackPanelWidget()->y() + TrackPanel->y();
    VisibleCache = y + TrackPanel->height() > 0 && y < Owner->TrackAreaHeight();
    VisibleDirty = false;
  }
  return VisibleCache;
}

double TCustomSpurControl::GetZoomTimePerPixel() { return Owner ? Owner->GetTimePerPixel() : 0.0; }

void TCustomSpurControl::InvalidateTrack() {
  if (Owner && IsVisibleInView()) update();
}

void TCustomSpurControl::InvalidateTimeRange(int32_t top, int32_t bottom, int64_t fromTime, int64_t toTime) {
  if (!Owner || !IsVisibleInView()) return;
  // Both ends are clamped to the widget before the 6 pixel widening, so far-off times cannot
  // produce huge rectangles. Columns 40 and 90 repaint 34 to 96.
  int32_t a = std::clamp(TimeToPixel(false, fromTime), 0, width());
  int32_t b = std::clamp(TimeToPixel(false, toTime), 0, width());
  if (a > b) std::swap(a, b);
  // A bottom of 0 means the full height. The rectangle is built from inclusive corners, hence the
  // - 1 below.
  if (bottom == 0) bottom = height();
  update(QRect(QPoint(a - 6, top), QPoint(b + 6, bottom - 1)));
}

void TCustomSpurControl::InvalidateCommandArea(const TCommandClassDescriptor* /*commandClass*/, int64_t fromTime,
                                               int64_t toTime) {
  InvalidateTimeRange(0, 0, fromTime, toTime);
}

// ---- Scrolling ----

void TCustomSpurControl::RequestScroll() {
  // Many view changes before the event loop runs collapse into one ScrollByView, which reads the
  // newest view itself. Being tied to this object, the timer call is dropped if the track is
  // destroyed first.
  if (ScrollPending || !IsVisibleInView()) return;
  ScrollPending = true;
  QTimer::singleShot(0, this, [this] { ScrollByView(); });
}

void TCustomSpurControl::ScrollByView() {
  if (!Owner || !ScrollPending) return;
  if (gTrackScrolling) {
    // Another track is moving its pixels: this one takes its turn afterwards.
    QTimer::singleShot(0, this, [this] { ScrollByView(); });
    return;
  }
  ScrollPending = false;
  // With nothing on screen to move, the copies simply adopt the view.
  if (!IsVisibleInView() || !Owner->HasBackBuffer()) {
    ViewStartCopy = Owner->GetViewStart();
    ViewLengthCopy = Owner->GetViewLength();
    return;
  }
  const TReentryGuard scrolling(gTrackScrolling);
  const int64_t newStart = Owner->GetViewStart();
  const int64_t newLength = Owner->GetViewLength();
  if (newStart != ViewStartCopy) {
    if (newLength == ViewLengthCopy && ViewLengthCopy > 0) {
      // Pixels move in whole steps and the fraction is carried on, so that small moves do not add
      // up to a drift. With width 1000 and length 10000, a move of 34 gives 3.4: 3 pixels and 0.4
      // left. The next 34 gives 3.8: 4 pixels and -0.2 left.
      const double dx = double(width()) * double(newStart - ViewStartCopy) / double(ViewLengthCopy) + ScrollRemainder;
      const int32_t l = RoundToInt32(dx);
      ScrollRemainder = dx - l;
      // A move of the full width or more leaves no old pixels to reuse, so the whole track
      // repaints. The same goes for a changed view length, where the scale differs.
      if (l != 0 && std::abs(l) < width()) {
        const int32_t oldX = LocatorX;
        scroll(-l, 0);
        // The moved locator line is repainted where the pixels took it.
        if (oldX >= 0) update(QRect(oldX - l - 1, 0, 3, height()));
        LocatorX = -1;
        ViewStartCopy = newStart;
        DrawLocatorLine(false);
      } else if (l != 0) {
        update();
      }
    } else {
      update();
    }
  }
  // With the copies equal to the owner's view, the paint for the uncovered strip stays limited to
  // that strip; otherwise Paint would take the view as changed and repaint everything.
  ViewStartCopy = newStart;
  ViewLengthCopy = newLength;
}

// To move the line, call with erase first, which uses the remembered column, and then without,
// which computes and remembers the new one. The result is the column concerned, or -1 when there
// was none or the locator lies below the range.
int32_t TCustomSpurControl::DrawLocatorLine(bool erase) {
  int32_t x;
  if (erase) {
    x = LocatorX;
    LocatorX = -1;
  } else {
    x = Owner && Owner->GetLocator() >= Owner->GetMin() ? TimeToPixel(false, Owner->GetLocator()) : -1;
    LocatorX = x;
  }
  // The line is part of the track's paint: repainting its column draws or removes it.
  if (x >= 0 && x < width()) update(QRect(x - 1, 0, 3, height()));
  return x;
}

void TCustomSpurControl::DropBandTiles() {
  // A null tile makes PaintBackgroundBands draw it again at the next paint.
  for (QImage& tile : BandBitmaps) tile = QImage();
  for (int32_t& h : BandHeights) h = 0;
}

// ---- Painting ----

bool TCustomSpurControl::event(QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::Move) VisibleDirty = true;
  return QWidget::event(event);
}

void TCustomSpurControl::paintEvent(QPaintEvent* event) { Paint(event->rect()); }

void TCustomSpurControl::Paint(const QRect& clip) {
  // Painting blocks a nested call, which would otherwise draw into the shared back buffer in the
  // middle of this paint.
  if (ShutdownBegun.load() || Painting) return;
  // PaintBackgroundBands, PaintGrid and DrawCommandBoxImages read the clip from this member, so it
  // has to be set before they run.
  ClipRect = clip;
  if (!Owner || clip.isEmpty() || !IsVisibleInView()) return;
  if (ViewStartCopy != Owner->GetViewStart() || ViewLengthCopy != Owner->GetViewLength()) {
    // A paint came before the owed move of the pixels (or the view changed while the track
    // was hidden): the pixels outside this clip show an older view, so all of it repaints
    // and no move is owed any more.
    if (clip != rect()) update();
    ScrollPending = false;
    ViewStartCopy = Owner->GetViewStart();
    ViewLengthCopy = Owner->GetViewLength();
  }
  const TReentryGuard painting(Painting);
  ++paintCount_;
  if (!Owner->BeginPaintBuffer(width(), height())) return;
  QPainter& p = *Owner->BufferPainter();
  p.save();
  p.setClipRect(clip);
  {
    // Store access is held while the layers are drawn and released before the buffer is copied to
    // the widget. The order of the calls is the stacking: bands, scaler ranges, commands, grid,
    // area borders and finally the locator on top.
    TCommandStoreAccess access(Owner->Store(), false);
    PaintBackgroundBands(p);
    PaintScalerRanges(p);
    TTrackCanvas canvas(p, clip);
    PaintCommands(canvas);
    PaintGrid(p);
    if (Owner->GetAreaStart() != Owner->GetAreaStop()) {
      p.setPen(AreaLineColor);
      const int32_t xs = TimeToPixel(false, Owner->GetAreaStart());
      const int32_t xe = TimeToPixel(false, Owner->GetAreaStop());
      p.drawLine(xs, 0, xs, height());
      p.drawLine(xe, 0, xe, height());
    }
    // A locator below the range (not set yet) is not drawn.
    const int32_t lx = Owner->GetLocator() >= Owner->GetMin() ? TimeToPixel(false, Owner->GetLocator()) : -1;
    if (lx >= 0 && lx < width()) {
      p.setPen(QColor(0, 255, 0));
      p.drawLine(lx, 0, lx, height());
      // LocatorX records where the line is on screen. If the clip misses the column, this paint
      // did not put it there, so the old value is kept.
      if (clip.left() <= lx && lx <= clip.right()) LocatorX = lx;
    }
  }
  p.restore();
  {
    QPainter target(this);
    Owner->EndPaintBuffer(&target, clip);
  }
  ViewStartCopy = Owner->GetViewStart();
  ViewLengthCopy = Owner->GetViewLength();
}

void TCustomSpurControl::PaintBackgroundBands(QPainter& p) {
  const int32_t h = height();
  for (int i = 0; i < 2; ++i) {
    // The tiles depend on the height alone, so they are redrawn just when it changes or after
    // DropBandTiles.
    if (BandBitmaps[i].isNull() || BandHeights[i] != h) {
      QImage tile(32, std::max(1, h), QImage::Format_ARGB32_Premultiplied);
      tile.fill(Qt::transparent);
      QPainter tp(&tile);
      DrawCommandBox(tp, 0, 32, uint8_t(i), 0);
      BandBitmaps[i] = tile;
      BandHeights[i] = h;
    }
  }
  const QRect clip = ClipRect;
  // Tiles may start at any column because a box looks the same across its width. They also overrun
  // the end: from 100 to 150 they start at 100 and 132, and the second reaches 163. The callers'
  // clip rectangles cut that off.
  auto drawRange = [&](const QImage& tile, int32_t from, int32_t to) {
    for (int32_t x = from; x <= to; x += 32) p.drawImage(x, 0, tile);
  };
  int32_t xs = TimeToPixel(false, Owner->GetAreaStart());
  int32_t xe = TimeToPixel(false, Owner->GetAreaStop());
  // QRect::right() is the last column inside, so 1 is added to get an exclusive end.
  const int32_t cl = clip.left(), cr = clip.right() + 1;
  // An area that overlaps the clip splits it into three pieces, with the alternate band in the
  // middle. For a clip of 100 to 300 and an area of 150 to 400, the pieces are 100 to 150, 150 to
  // 300 and an empty one at 300.
  if (xs != xe && xs < cr && cl < xe) {
    xs = std::max(xs, cl);
    xe = std::min(xe, cr);
    p.save();
    p.setClipRect(QRect(cl, 0, xs - cl, h), Qt::IntersectClip);
    drawRange(BandBitmaps[0], cl, xs);
    p.restore();
    p.save();
    p.setClipRect(QRect(xs, 0, xe - xs, h), Qt::IntersectClip);
    drawRange(BandBitmaps[1], xs, xe);
    p.restore();
    p.save();
    p.setClipRect(QRect(xe, 0, cr - xe, h), Qt::IntersectClip);
    drawRange(BandBitmaps[0], xe, cr);
    p.restore();
  } else {
    drawRange(BandBitmaps[0], cl, cr);
  }
}

void TCustomSpurControl::PaintScalerRanges(QPainter& p) {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  if (!store || !store->ScalerActive() || store->ScalerNoRepaint()) return;
  const TScalerData& scaler = store->Scaler();
  const TTrackDrawingResources& r = TrackDrawingResources();
  auto fill = [&](int64_t from, int64_t to, const QImage& tile) {
    // A range wholly outside the view has both ends clamped to the same edge, so b > a fails and
    // nothing is drawn.
    const int32_t a = std::clamp(TimeToPixel(false, from), 0, width());
    const int32_t b = std::clamp(TimeToPixel(false, to), 0, width());
    // The tile's inner 5 x 5 pixels, stretched.
    if (b > a) p.drawImage(QRect(a, 0, b - a, height()), tile, QRect(0, 0, 5, 5));
  };
  fill(scaler.SourceStart, scaler.SourceEnd, r.ScalerSource);
  fill(scaler.TargetStart, scaler.TargetEnd, r.ScalerTarget);
}

void TCustomSpurControl::PaintGrid(QPainter& p) {
  if (GetMehrSpurEditorWindow()->IsGridOff()) return;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  const double gridLength = engine->ProjectBlock.Grid_Length;
  const double timePerPixel = GetZoomTimePerPixel();
  // A grid length of 0 (or below) is no grid: it never reaches the step below.
  if (!(timePerPixel > 0.0) || !(gridLength > 0.0) || !std::isfinite(gridLength)) return;
  // The grid shows only while its lines are more than 5 pixels apart: a grid length of 500 needs
  // less than 100 time units per pixel.
  if (!(timePerPixel < gridLength / 5.0)) return;
  const QRect clip = ClipRect;
  // Starting from a snapped time keeps the lines at the same places whatever part is being
  // repainted; the extra columns cover lines at the edge of the clip.
  const double from = double(engine->SnapToGrid(PixelToTime(clip.left() - 1, false)));
  const double to = double(engine->SnapToGrid(PixelToTime(clip.right() + 2, false)));
  p.setPen(TrackDrawingResources().GridPen);
  const int32_t h = height();
  int guard = 0;
  // t stays a double so that a fractional grid length is not rounded at each step. The guard ends
  // the loop even if the step is too small to advance t.
  for (double t = from; t <= to && guard < 100000; t += gridLength, ++guard) {
    const int32_t x = TimeFloatToPixel(false, t);
    p.drawLine(x, 2, x, h - 2);
  }
}

void TCustomSpurControl::DrawCommandBox(QPainter& p, int32_t left, int32_t right, uint8_t variant, uint8_t look) {
  const TTrackDrawingResources& r = TrackDrawingResources();
  const QImage* body;
  const QImage* top;
  // Look 2 overrides the variant; for other looks the lowest bit of variant chooses between the
  // two bodies and tops.
  if (look == 2) {
    body = &r.BodySelected;
    top = &r.TopSelected;
  } else {
    body = &r.BodyNormal[variant & 1];
    top = (variant & 1) ? &r.TopAlternate : &r.TopNormal;
  }
  DrawCommandBoxImages(p, left, right, 0, height(), body, top, &r.BottomFade, 6);
}

void TCustomSpurControl::DrawCommandBoxImages(QPainter& p, int32_t left, int32_t right, int32_t top, int32_t bottom,
                                              const QImage* body, const QImage* topImage, const QImage* bottomImage,
                                              int32_t edgeHeight) {
  if (right <= left || bottom <= top) return;
  // The tiles are uniform across x: the box is a strip of the look, made once per look and
  // height and copied without scaling (narrow boxes are by far the most).
  std::map<TTrackDrawingResources::TBoxStripKey, QImage>& columns = TrackDrawingResources().BoxStrips;
  // The cache is emptied before the lookup, so the strip taken from it below remains valid for
  // this call.
  if (columns.size() > 512) columns.clear();
  const int32_t h = bottom - top;
  constexpr int32_t kStripWidth = 256;
  // The key holds the addresses of the images, not their contents. An image changed in place would
  // go on showing its old strip until the cache is cleared.
  const TTrackDrawingResources::TBoxStripKey key{body, topImage, bottomImage, h, edgeHeight};
  auto it = columns.find(key);
  if (it == columns.end()) {
    QImage column(kStripWidth, h, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::transparent);
    QPainter cp(&column);
    cp.setRenderHint(QPainter::SmoothPixmapTransform);
    auto stretch = [&](const QImage* image, int32_t y0, int32_t y1) {
      if (image && !image->isNull() && y1 > y0)
        cp.drawImage(QRectF(0, y0, kStripWidth, y1 - y0), *image, QRectF(2, 0, 1, image->height()));
    };
    // The edges go over the body. For h = 50 and an edge of 6 they cover 0 to 6 and 44 to 50; for
    // h = 4 both are limited to the full height.
    stretch(body, 0, h);
    stretch(topImage, 0, std::min(edgeHeight, h));
    stretch(bottomImage, std::max(0, h - edgeHeight), h);
    // The painter must be finished before the image is read and replaced below.
    cp.end();
    // An opaque strip (the usual case: the body tiles are opaque) is copied without blending.
    bool opaque = true;
    for (int32_t y = 0; y < h && opaque; ++y) opaque = qAlpha(column.pixel(0, y)) == 255;
    // The RGB32 format also serves as the mark for an opaque strip, which the direct write below
    // tests for.
    if (opaque) column = column.convertToFormat(QImage::Format_RGB32);
    it = columns.emplace(key, column).first;
  }
  const QImage& strip = it->second;
  // Zoomed out, most boxes are a pixel or two wide: an opaque strip is then written straight
  // into the back buffer's pixels (what the painter would do, without its per-row set-up).
  QImage* buffer = Owner ? Owner->BufferImage() : nullptr;
  // The direct write replaces the pixels and ignores painter state, so it requires the back buffer
  // as target, no transform and plain source-over drawing. Boxes drawn into a band tile fail the
  // device test and go through the painter.
  if (right - left <= 4 && strip.format() == QImage::Format_RGB32 && buffer && p.device() == buffer &&
      p.transform().type() == QTransform::TxNone && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
      buffer->format() == QImage::Format_ARGB32_Premultiplied) {
    // The paint's clip is the track's clip rectangle; a command that clips further draws
    // through the painter. Asked for every box: compared exactly as the painter keeps it,
    // since aligning it to whole pixels costs more than writing the box.
    const QRect& clip = ClipRect;
    auto isClip = [&clip](const QRectF& r) {
      return r.x() == clip.x() && r.y() == clip.y() && r.width() == clip.width() && r.height() == clip.height();
    };
    if (Painting && (p.hasClipping() ? isClip(p.clipBoundingRect()) : buffer->rect() == clip)) {
      // An empty intersection gives a bottom above the top or a right before the left, so the
      // loops write nothing.
      const QRect target = QRect(left, top, right - left, h) & clip & buffer->rect();
      uchar* bits = buffer->bits();
      const qsizetype stride = buffer->bytesPerLine();
      const uchar* source = strip.constBits();
      const qsizetype sourceStride = strip.bytesPerLine();
      for (int32_t y = target.top(); y <= target.bottom(); ++y) {
        // One pixel per row is enough because the strip is uniform across x. RGB32 pixels carry
        // full alpha, so they are valid premultiplied values as they stand.
        const QRgb value = *reinterpret_cast<const QRgb*>(source + (y - top) * sourceStride);
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int32_t x = target.left(); x <= target.right(); ++x) line[x] = value;
      }
      return;
    }
  }
  // Wider boxes are laid out in pieces of the strip: a width of 600 takes 256, 256 and 88.
  for (int32_t x = left; x < right; x += kStripWidth)
    p.drawImage(QPoint(x, top), strip, QRect(0, 0, std::min(kStripWidth, right - x), h));
}

void TCustomSpurControl::PaintCommandList(TCommandList* list, TTrackCanvas& canvas, int64_t fromTime, int64_t toTime,
                                          bool backgroundPass) {
  if (!list || !list->ListClass()) return;
  const TCommandClassDescriptor& cls = *list->ListClass();
  // Background passes have negative numbers and run up to -1, while the normal ones run from 0 to
  // the last pass. A class whose first background pass is not negative has none.
  if (backgroundPass && cls.GetFirstBackgroundDrawPass() >= 0) return;
  int32_t first = list->IndexOfFirstEndAtOrAfter(0, fromTime);
  // The range is widened by one command at the front, so one that ended just before fromTime still
  // gets its Draw call. Likewise, if no command is found up to toTime, the first one is tried.
  if (first > 0) --first;
  int32_t last = list->IndexOfTime(toTime);
  if (last == -1 && list->Size() > 0) last = 0;
  const int32_t fromPass = backgroundPass ? cls.GetFirstBackgroundDrawPass() : 0;
  const int32_t toPass = backgroundPass ? -1 : cls.GetLastDrawPass();
  // The passes form the outer loop, so a higher pass lies over the lower passes of all commands in
  // the range, not just over those of its own command.
  for (int32_t pass = fromPass; pass <= toPass; ++pass)
    for (int32_t i = first; i <= last; ++i)
      // Deleted commands stay in the lists until the next rebuild; they are drawn no more.
      if (TCustomCommand* command = list->At(i); command && !command->IsDeleted()) command->Draw(*this, pass, canvas);
}
