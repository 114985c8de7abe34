// The row panels: a track's header, one row (header, splitter, track, height sizer) and
// the track panel that stacks the rows.
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/MehrSpur_Component.h"
#include "editor/UpdatesHeld.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/UserDialogs.h"
#include "project/CommandList_Manager.h"
#include "ui/KEL_Components.h"
#include "ui/ScrollZoomBar.h"

namespace {

// Stacks the track rows, paints their headers and keeps row heights, header widths and the
// vertical scroll in step with the owning timeline. A changed row height ends in the owner's
// Relayout, which comes back to ArrangeTrackPanels to place the rows and fit the stack's height to
// them. The owner holds the header width: a splitter drag reports it there, and the owner hands it
// back to the rows. Moving and resizing widgets raises Qt events that lead into the same methods,
// so the flags below, shared by all stacks in the process, stop re-entry.
bool gArranging = false;
bool gSettingTop = false;
bool gSettingHeight = false;
bool gScaling = false;

}  // namespace

// ---- THeaderPanel ----

THeaderPanel::THeaderPanel(QWidget* parent, TCustomSpurControl* track) : QWidget(parent), track_(track) {
  setObjectName("HeaderPanel");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setAcceptDrops(true);  // header drags
  if (!track_)
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Parent of Headerpanel must be of TCustomSpurControlClass",
                                                 "internal error", 20000, MB_OK);
}

THeaderPanel::~THeaderPanel() = default;

void THeaderPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResize) OnResize();
}

// Draws into the owner's shared back buffer, then copies the exposed rectangle to the widget. The
// header itself comes from a cached image, so a repaint with the same size and highlight costs one
// image copy.
void THeaderPanel::paintEvent(QPaintEvent* event) {
  TMehrSpurControl* owner = track_ ? track_->GetOwner() : nullptr;
  if (!owner || ShutdownBegun.load()) return;
  TCommandStoreAccess access(owner->Store(), false);
  if (!owner->BeginPaintBuffer(width(), height())) return;
  QPainter& p = *owner->BufferPainter();
  p.save();
  p.setClipRect(event->rect());
  const uint8_t highlight = track_->GetHeaderHighlight();
  if (headerBitmap_.isNull() || bitmapWidth_ != width() || bitmapHeight_ != height() || bitmapHighlight_ != highlight ||
      track_->GetHeaderBitmapChanged()) {
    // Cleared before the drawing, so a change reported while the header is being drawn stays
    // marked for the next paint.
    track_->SetHeaderBitmapChanged(false);
    QImage bitmap(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(palette().color(QPalette::Button));
    QPainter bp(&bitmap);
    track_->DrawCommandBox(bp, 0, width(), highlight, highlight);
    bp.end();
    headerBitmap_ = bitmap;
    bitmapWidth_ = width();
    bitmapHeight_ = height();
    bitmapHighlight_ = highlight;
    ++bitmapBuilds_;
  }
  p.drawImage(0, 0, headerBitmap_);
  // Drawn over the cached image at each paint and not into it, so a changed overlay needs no
  // rebuild.
  if (OnPaintOverlay) OnPaintOverlay(p);
  p.restore();
  QPainter target(this);
  owner->EndPaintBuffer(&target, event->rect());
}

// ---- TSpurPanel ----

TSpurPanel::TSpurPanel(TMehrSpurPanel* trackPanel, TMehrSpurControl* owner) : QWidget(trackPanel), owner_(owner) {
  setObjectName("SpurPanel");
  setMinimumHeight(kMinimumHeight);
  resize(trackPanel ? trackPanel->width() : 100, kInitialHeight);
  lastHeight_ = height();
  heightSizer_ = new THeightSizer(this);
  heightSizer_->SetBaseControl(this);
  heightSizer_->OnSized = [this](THeightSizer*) { OnRowResized(true); };
}

// Deletes the track while the row is still a whole TSpurPanel; Qt's own child deletion would run
// after this class's part is gone.
TSpurPanel::~TSpurPanel() {
  delete spurControl_;
  spurControl_ = nullptr;
}

// Takes ownership and deletes the previous track. The early return matters: passing the current
// track again would otherwise delete the one being set.
void TSpurPanel::SetSpurControl(TCustomSpurControl* track) {
  if (track == spurControl_) return;
  delete spurControl_;
  spurControl_ = track;
  if (track && track->parentWidget() != this && (!splitter_ || track->parentWidget() != splitter_))
    track->setParent(this);
}

// Call once on a fresh row, since it builds a new splitter. On null the row has no track, and
// AddTrackOfClass then deletes the row.
TCustomSpurControl* TSpurPanel::CreateTrack(const TSpurControlClass* trackClass) {
  if (!trackClass || !trackClass->CanCreateInRow()) return nullptr;
  TCustomSpurControl* track = trackClass->CreateInRow(this);
  if (!track) return nullptr;
  SetSpurControl(track);
  splitter_ = new TNotifySplitter(Qt::Horizontal, this);
  splitter_->setObjectName("Splitter");
  splitter_->setHandleWidth(3);
  splitter_->setChildrenCollapsible(false);
  splitter_->setOpaqueResize(true);
  THeaderPanel* header = track->GetHeaderPanel();
  header->setMinimumWidth(TMehrSpurControl::kMinHeaderWidth);
  header->setMaximumWidth(TMehrSpurControl::kMaxHeaderWidth);
  header->setMinimumHeight(0);
  header->setMaximumHeight(QWIDGETSIZE_MAX);
  // The header must be added first: the stretch factors and ApplyHeaderWidth's setSizes count on
  // it being index 0.
  splitter_->addWidget(header);
  splitter_->addWidget(track);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  connect(splitter_, &QSplitter::splitterMoved, this, [this](int, int) { OnSplitterMoved(); });
  splitter_->setGeometry(0, 0, width(), height());
  ApplyHeaderWidth(owner_ ? owner_->GetHeaderWidth() : 150);
  // The sizer was created before the splitter, which would otherwise cover it and take its mouse
  // input.
  heightSizer_->raise();
  track->AlignHeaderControls();
  OnRowResized(false);
  return track;
}

// Fixing the width forces the header to it at once; the limits are then opened again so that the
// user can still drag. With a splitter 800 wide, a handle of 3 and a width of 200, the track gets
// 597.
void TSpurPanel::ApplyHeaderWidth(int32_t width) {
  if (!splitter_ || !spurControl_) return;
  THeaderPanel* header = spurControl_->GetHeaderPanel();
  header->setMinimumWidth(std::min(width, TMehrSpurControl::kMinHeaderWidth));
  header->setFixedWidth(width);
  header->setMinimumWidth(TMehrSpurControl::kMinHeaderWidth);
  header->setMaximumWidth(TMehrSpurControl::kMaxHeaderWidth);
  const int32_t rest = std::max(0, splitter_->width() - width - splitter_->handleWidth());
  splitter_->setSizes({width, rest});
}

// The owner clamps the width and applies it to its rows, this one included. QSplitter does not
// emit splitterMoved for setSizes, so this does not loop.
void TSpurPanel::OnSplitterMoved() {
  if (owner_ && spurControl_) owner_->SetHeaderWidth(spurControl_->GetHeaderPanel()->width());
}

int32_t TSpurPanel::IndexOf() const { return owner_ ? owner_->IndexOfTrackPanel(this) : -1; }

void TSpurPanel::MoveToIndex(int32_t index) {
  if (owner_) owner_->MoveRowToIndex(this, index);
}

// If this row's track is selected, all selected rows take the height, otherwise just this one. The
// rows below move only in the closing Relayout.
void TSpurPanel::SetRowHeight(int32_t h) {
  h = std::max(h, kMinimumHeight);
  if (owner_ && spurControl_ && spurControl_->IsTrackSelected()) {
    {
      TUpdatesHeld held(owner_);
      for (int32_t i = 0; i < owner_->GetTrackCount(); ++i) {
        TSpurPanel* row = owner_->GetTrackPanel(i);
        if (row->SpurControl() && row->SpurControl()->IsTrackSelected()) row->resize(row->width(), h);
      }
    }
  } else {
    resize(width(), h);
  }
  if (owner_) owner_->Relayout();
}

// Unlike SetRowHeight, this reaches the selected rows even if this row is not among them. Each
// track supplies its own height for sizeKind, so the rows may end up different.
void TSpurPanel::SetRowHeightForSize(uint8_t sizeKind, bool applyToSelected) {
  if (applyToSelected && owner_ && owner_->SelectedTrackCount() > 0) {
    {
      TUpdatesHeld held(owner_);
      for (int32_t i = 0; i < owner_->SelectedTrackCount(); ++i) {
        TCustomSpurControl* track = owner_->GetSelectedTrack(i);
        if (track && track->GetTrackPanel())
          track->GetTrackPanel()->resize(width(), std::max(kMinimumHeight, track->GetTrackHeightForSize(sizeKind)));
      }
    }
  } else if (spurControl_) {
    resize(width(), std::max(kMinimumHeight, spurControl_->GetTrackHeightForSize(sizeKind)));
  }
  if (owner_) owner_->Relayout();
}

void TSpurPanel::OnRowResized(bool bySizer) {
  if (height() < kMinimumHeight) resize(width(), kMinimumHeight);
  if (bySizer) {
    SetRowHeight(height());
    return;
  }
  if (owner_) owner_->Relayout();
}

void TSpurPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (splitter_) {
    // Read before the splitter is resized, which may redistribute the widths; used when there is
    // no owner to ask.
    const int32_t headerWidth = spurControl_ ? spurControl_->GetHeaderPanel()->width() : 0;
    splitter_->setGeometry(0, 0, width(), height());
    if (spurControl_) ApplyHeaderWidth(owner_ ? owner_->GetHeaderWidth() : headerWidth);
  }
  if (height() != lastHeight_) {
    lastHeight_ = height();
    if (spurControl_) spurControl_->MarkVisibilityDirty();
  }
}

// ---- TMehrSpurPanel ----

TMehrSpurPanel::TMehrSpurPanel(QWidget* parent, TMehrSpurControl* owner) : QWidget(parent), owner_(owner) {
  setObjectName("TrackPanel");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Mid));  // the line under the last row
  setPalette(pal);
  setGeometry(0, 0, parent ? parent->width() : 100, 1);
}

// Rows of 40 and 60 go to y 0 and 40, and the stack becomes 101 high: the extra pixel is the line
// under the last row.
void TMehrSpurPanel::ArrangeTrackPanels() {
  if (gArranging || !owner_) return;
  const TReentryGuard arranging(gArranging);
  int32_t y = 0;
  for (int32_t i = 0; i < owner_->GetTrackCount(); ++i) {
    TSpurPanel* row = owner_->GetTrackPanel(i);
    row->setGeometry(0, y, width(), row->height());
    y += row->height();
    if (row->SpurControl()) row->SpurControl()->MarkVisibilityDirty();
  }
  if (height() != y + 1) resize(width(), y + 1);
  lastTop_ = this->y();
}

// The order of the clamps matters. In an area of 300, a stack of 501 stops at -201; a stack of 101
// gives a lowest of 199, which the second clamp brings back to 0, so short stacks stay at the top.
void TMehrSpurPanel::SetTopClamped(int32_t top) {
  if (gSettingTop || !owner_) return;
  const TReentryGuard setting(gSettingTop);
  const int32_t lowest = owner_->TrackAreaHeight() - height();
  if (top < lowest) top = lowest;
  if (top > 0) top = 0;
  if (top != y()) {
    move(x(), top);
    owner_->MarkTracksVisibilityDirty();
  }
}

void TMehrSpurPanel::SetPanelHeight(int32_t h, bool fitRows) {
  if (gSettingHeight || !owner_) return;
  h = std::max(1, h);
  if (h == height()) return;
  const TReentryGuard setting(gSettingHeight);
  const TUpdatesHeld held(owner_);
  // Keeps the bottom from leaving a gap: with an area of 300, a top of -200 and h 400, the top
  // moves to -100.
  if (h + y() < owner_->TrackAreaHeight()) move(x(), std::min(0, owner_->TrackAreaHeight() - h));
  if (fitRows) owner_->FitTracksToHeight(h);
  owner_->MarkTracksVisibilityDirty();
  const int32_t count = owner_->GetTrackCount();
  if (count == 0) {
    resize(width(), h);
  } else {
    // With rows present h is just a target; the final height is what the rows add up to.
    ArrangeTrackPanels();
    TSpurPanel* last = owner_->GetTrackPanel(count - 1);
    resize(width(), last->y() + last->height() + 1);
  }
}

// Keeps the same relative place at the top edge: height 400 at top -100, scaled by 2, gives 800 at
// -200, then clamped.
void TMehrSpurPanel::ScaleHeight(double factor) {
  if (gScaling || factor == 1.0 || height() <= 1 || !owner_) return;
  const TReentryGuard scaling(gScaling);
  const TUpdatesHeld held(owner_);
  const int32_t oldHeight = height();
  const int32_t oldTop = y();
  const int32_t newHeight = RoundToInt32(factor * oldHeight);
  SetPanelHeight(newHeight, true);
  SetTopClamped(-RoundToInt32(double(newHeight) * (-double(oldTop) / double(oldHeight))));
}

void TMehrSpurPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->oldSize().width() != width()) ArrangeTrackPanels();
}

void TMehrSpurPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The corrective move raises its own move event, which does the marking below.
  if (y() > 0) {
    move(x(), 0);
    return;
  }
  if (owner_ && y() != lastTop_) {
    lastTop_ = y();
    owner_->MarkTracksVisibilityDirty();
  }
}
