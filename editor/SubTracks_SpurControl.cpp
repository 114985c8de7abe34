/*
 * Shows a track as a stack of rows, one for each command class in the track class's table, and
 * draws and edits the fade-values commands in them. TSubTrackSettings holds the rows and computes
 * their tops in two directions: FitRowsToTrack divides a given height among the rows, and
 * ResizeTrackToRows derives the track's height from them. An update count defers layout during
 * batches and keeps the two from triggering each other. The control maps a command's class to its
 * row for painting, hit tests and hints. Commands reach the drawing and mouse functions through a
 * hook table, which must be installed before they are drawn or clicked; the mode of the value
 * picker is shared by all tracks.
 */
#include "editor/SubTracks_SpurControl.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/UpdatesHeld.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Custom_Device.h"
#include "project/FadeEvaluation.h"
#include "project/GlobalMedia_Manager.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"
#include "ui/ScrollZoomBar.h"

namespace {

// The enable glyphs, made once and freed at unit end.
std::unique_ptr<QImage[]> gEnableGlyphs;

// The first call paints both states, grey at index 0 and green at index 1. The reference points
// into the shared array and is valid until FinalizeUnit_SubTracks_SpurControl frees it.
const QImage& EnableGlyph(bool on) {
  if (!gEnableGlyphs) {
    gEnableGlyphs = std::make_unique<QImage[]>(2);
    for (const bool lit : {false, true}) {
      QImage glyph(14, 14, QImage::Format_ARGB32_Premultiplied);
      glyph.fill(Qt::transparent);
      QPainter p(&glyph);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(0, 0, 0, 200), 1));
      p.setBrush(lit ? QColor(0, 200, 0) : QColor(150, 150, 150));
      p.drawEllipse(QRectF(2, 2, 10, 10));
      gEnableGlyphs[lit ? 1 : 0] = glyph;
    }
  }
  return gEnableGlyphs[on ? 1 : 0];
}

}  // namespace

// ---- TSubTrackSettings ----

TSubTrackSettings::TSubTrackSettings(TCustomSubTracksSpurControl* track, const TSubTrackClassList& table)
    : Track(track) {
  // A row's index is its place in the class table, and a null class still gets a row. RowOfClass
  // relies on this when it uses a class's own sub-track index as the row number. The groups are
  // built after the loop, because they compare neighbouring rows.
  for (size_t i = 0; i < table.size(); ++i) {
    TSubTrackData row;
    row.Index = int32_t(i);
    row.CommandClass = table[i];
    rows_.push_back(row);
  }
  BuildGroups();
}

// Gives null for an index out of range, which the setters below take as nothing to do. That is why
// RowOfClass may answer -1 and have it passed on unchecked.
TSubTrackData* TSubTrackSettings::Row(int32_t i) {
  return i >= 0 && i < int32_t(rows_.size()) ? &rows_[size_t(i)] : nullptr;
}

const TSubTrackData* TSubTrackSettings::GetRow(int32_t i) const {
  return i >= 0 && i < int32_t(rows_.size()) ? &rows_[size_t(i)] : nullptr;
}

int32_t TSubTrackSettings::GetVisibleCount() const {
  return int32_t(std::count_if(rows_.begin(), rows_.end(), [](const TSubTrackData& r) { return r.Visible; }));
}

const TCustomSubTrackCommand::TClass* TSubTrackSettings::GetSubTrackCommandClass(int32_t i) const {
  const TSubTrackData* r = GetRow(i);
  return r ? r->CommandClass : nullptr;
}

bool TSubTrackSettings::IsSubTrackVisible(int32_t i) const {
  const TSubTrackData* r = GetRow(i);
  return r && r->Visible;
}

bool TSubTrackSettings::IsAlwaysVisible(int32_t i) const {
  const TSubTrackData* r = GetRow(i);
  return r && r->AlwaysVisible;
}

bool TSubTrackSettings::IsFixedHeight(int32_t i) const {
  const TSubTrackData* r = GetRow(i);
  return r && r->FixedHeight;
}

int32_t TSubTrackSettings::GetSubTrackTop(int32_t i) const {
  const TSubTrackData* r = GetRow(i);
  return r ? r->Top : -1;
}

// The height is the distance to the next row's Top, even if that row is hidden, since hidden rows
// carry the running position too. With tops 0, 33 and 66 in a track of 100 the heights are 33, 33
// and 34, so no pixel is lost to rounding.
int32_t TSubTrackSettings::GetSubTrackHeight(int32_t i) const {
  const TSubTrackData* r = GetRow(i);
  if (!r || !r->Visible) return 0;
  if (i + 1 < int32_t(rows_.size())) return rows_[size_t(i) + 1].Top - r->Top;
  return TrackHeight - r->Top;
}

// The last visible row ends at the track's height and so takes up what rounding or the row height
// limits leave over. A hidden row has its bottom at its top, and an unknown one gives -1.
int32_t TSubTrackSettings::GetSubTrackBottom(int32_t i) const {
  const TSubTrackData* r = GetRow(i);
  if (!r) return -1;
  if (!r->Visible) return r->Top;
  for (size_t n = size_t(i) + 1; n < rows_.size(); ++n)
    if (rows_[n].Visible) return rows_[size_t(i) + 1].Top;
  return TrackHeight;  // the last visible row
}

bool TSubTrackSettings::GetGroup(int32_t g, TSubtrackGroupData& data) const {
  if (g < 0 || g >= int32_t(groups_.size())) return false;
  data = groups_[size_t(g)];
  return true;
}

// The group's first row stands for the whole group; the other rows are not looked at.
bool TSubTrackSettings::IsGroupVisible(int32_t g) const {
  return g >= 0 && g < int32_t(groups_.size()) && IsSubTrackVisible(groups_[size_t(g)].FirstRow);
}

double TSubTrackSettings::SumOfRowHeights(double rowHeight) const {
  double sum = 0;
  for (const TSubTrackData& r : rows_)
    if (r.Visible) sum += r.FixedHeight ? r.FixedPixels : rowHeight;
  return sum;
}

// An always-visible row turns a request to hide it into one to show it. Outside a batch the
// track's height follows at once, so the other rows keep their size; inside one only the flag
// changes and EndUpdate does the layout.
void TSubTrackSettings::SetSubTrackVisible(int32_t i, bool visible) {
  TSubTrackData* r = Row(i);
  if (!r) return;
  visible = visible || r->AlwaysVisible;
  if (visible == r->Visible) return;
  r->Visible = visible;
  if (UpdateCount == 0) ResizeTrackToRows();
}

// The flag is set before the row is shown. Clearing it leaves the row visible, but from then on it
// can be hidden.
void TSubTrackSettings::SetAlwaysVisible(int32_t i, bool value) {
  TSubTrackData* r = Row(i);
  if (!r || r->AlwaysVisible == value) return;
  r->AlwaysVisible = value;
  if (value) SetSubTrackVisible(i, true);
}

void TSubTrackSettings::SetSubTrackName(int32_t i, const std::string& name) {
  if (TSubTrackData* r = Row(i)) r->Name = name;
}

void TSubTrackSettings::SetFixedHeight(int32_t i, bool fixed) {
  if (TSubTrackData* r = Row(i)) r->FixedHeight = fixed;
}

void TSubTrackSettings::SetFixedPixels(int32_t i, int32_t pixels) {
  if (TSubTrackData* r = Row(i)) r->FixedPixels = std::max(0, pixels);
}

void TSubTrackSettings::SetSubTrackWeight(int32_t i, float weight) {
  TSubTrackData* r = Row(i);
  if (r && r->Weight != weight) r->Weight = weight;
}

// A fixed row takes the pixels as they are, while a weighted row has its weight scaled: weight 1
// at 20 pixels, set to 30, becomes 1.5. A hidden row has height 0 and keeps its weight, which also
// avoids a division by zero.
void TSubTrackSettings::SetSubTrackHeight(int32_t i, int32_t pixels) {
  TSubTrackData* r = Row(i);
  if (!r) return;
  if (r->FixedHeight) {
    r->FixedPixels = std::max(0, pixels);
  } else {
    const int32_t current = GetSubTrackHeight(i);
    if (current > 0) r->Weight = r->Weight * float(pixels) / float(current);
  }
  if (Track) Track->UpdateSubTrackLayout(true, false);
}

// The fixed rows set a lower limit: asked for 30 pixels with fixed rows of 40 in total, the layout
// takes 40.
void TSubTrackSettings::SetLayoutHeight(int32_t pixels) {
  int32_t fixed = 0;
  for (const TSubTrackData& r : rows_)
    if (r.Visible && r.FixedHeight) fixed += r.FixedPixels;
  FixedTotal = fixed;
  TrackHeight = std::max(pixels, FixedTotal);
  FitRowsToTrack();
}

// The update count makes this one layout instead of one for each row. With relayout true the track
// grows to hold the rows; with false the rows share the present height.
void TSubTrackSettings::ShowAllSubTracks(bool relayout) {
  BeginUpdate();
  for (int32_t i = 0; i < GetSubTrackCount(); ++i) SetSubTrackVisible(i, true);
  EndUpdate(relayout);
}

void TSubTrackSettings::HideAllSubTracks(bool relayout) {
  BeginUpdate();
  for (int32_t i = 0; i < GetSubTrackCount(); ++i) SetSubTrackVisible(i, false);
  EndUpdate(relayout);
}

void TSubTrackSettings::SetGroupVisible(int32_t g, bool visible) {
  if (g < 0 || g >= int32_t(groups_.size())) return;
  BeginUpdate();
  const int32_t first = groups_[size_t(g)].FirstRow;
  // The group ends at the next row marked FirstOfGroup. An ungrouped row after the group carries
  // that mark too, because its group number differs. The first row has the mark itself and is
  // therefore exempt from the check.
  for (int32_t i = first; i < GetSubTrackCount(); ++i) {
    if (i > first && rows_[size_t(i)].FirstOfGroup) break;
    SetSubTrackVisible(i, visible);
  }
  EndUpdate(true);
}

void TSubTrackSettings::ShowSubTracksByGroupName(const std::string& namePart, bool visible) {
  BeginUpdate();
  for (int32_t i = 0; i < GetSubTrackCount(); ++i)
    if (ContainsText(rows_[size_t(i)].GroupName, namePart)) SetSubTrackVisible(i, visible);
  EndUpdate(true);
}

// Batches can nest, and the outermost call does the layout, so its resizeTrack counts and that of
// inner calls has no effect. The count does not go below zero; a call without a matching
// BeginUpdate still lays out.
void TSubTrackSettings::EndUpdate(bool resizeTrack) {
  if (UpdateCount > 0) --UpdateCount;
  if (UpdateCount > 0) return;
  if (resizeTrack)
    ResizeTrackToRows();
  else
    FitRowsToTrack();
}

// Groups neighbouring rows by the text before the colon in their command names. The names "A:x",
// "A:y", "B:z" and "P" give group 1 with the captions "A:x" and " -y", group 2 with "B:z", and an
// ungrouped "P". A row without a prefix or an always-visible one ends the current group, so the
// same prefix after it opens a new group.
void TSubTrackSettings::BuildGroups() {
  groups_.clear();
  std::string current;
  for (TSubTrackData& r : rows_) {
    r.GroupNumber = -1;
    r.GroupName.clear();
    r.Name = r.CommandClass ? r.CommandClass->GetCommandName() : std::string();
    const size_t colon = r.Name.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : r.Name.substr(0, colon);
    if (r.AlwaysVisible || prefix.empty()) {
      current.clear();
      continue;
    }
    if (groups_.empty() || !SameTextLocked(prefix, current)) {
      groups_.push_back({prefix, r.Index});
      current = prefix;
    } else if (!r.Name.empty()) {
      r.Name = " -" + r.Name.substr(colon + 1);
    }
    // Group numbers start at 1, whereas the index into groups_ that SetGroupVisible and
    // IsGroupVisible take starts at 0.
    r.GroupNumber = int32_t(groups_.size());
    r.GroupName = current;
  }
  // Compares neighbours by group number. Consecutive ungrouped rows share -1 and so form one block
  // with a first and a last row, which DrawCommandBox uses to decide where a box segment ends.
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].FirstOfGroup = i == 0 || rows_[i].GroupNumber != rows_[i - 1].GroupNumber;
    rows_[i].LastOfGroup = i + 1 == rows_.size() || rows_[i + 1].GroupNumber != rows_[i].GroupNumber;
  }
}

void TSubTrackSettings::FitRowsToTrack() {
  int32_t fixed = 0;
  int32_t n = 0;
  double weights = 0;
  for (const TSubTrackData& r : rows_) {
    if (!r.Visible) continue;
    if (r.FixedHeight)
      fixed += r.FixedPixels;
    else {
      ++n;
      weights += r.Weight;
    }
  }
  FixedTotal = fixed;
  if (n > 0) {
    // When the fixed rows leave one pixel or less, 2 pixels are shared out instead, so the row
    // height is positive before it is limited.
    const int32_t free = TrackHeight - FixedTotal > 1 ? TrackHeight - FixedTotal : 2;
    RowHeight = std::clamp(float(free) / float(n), float(kMinRowHeight), float(kMaxRowHeight));
    // Each weighted row takes its weight less the weights' mean excess. Uneven weights could
    // make that share negative: a share is kept at the minimum row height's worth and the
    // shares are scaled back to the n row heights there are.
    const double shift = (weights - n) / n;
    const double least = double(kMinRowHeight) / RowHeight;
    double shares = 0.0;
    for (const TSubTrackData& r : rows_)
      if (r.Visible && !r.FixedHeight) shares += std::max(double(r.Weight) - shift, least);
    // For weights 1, 1 and 2 on 120 free pixels RowHeight is 40 and shift is 1/3. The shares are
    // 2/3, 2/3 and 5/3; they add up to 3, so scale is 1 and the rows get about 26.7, 26.7 and 66.7
    // pixels. The tops become 0, 26 and 53. This holds as long as neither limit applies.
    const double scale = shares > 0.0 ? n / shares : 1.0;
    double y = 0.0;
    for (TSubTrackData& r : rows_) {
      // Set before the visibility check, so a hidden row holds the position where the next visible
      // one starts; the height and bottom queries read it there. The running sum is truncated, not
      // the single heights, so rounding errors do not add up.
      r.Top = int32_t(std::trunc(y));
      if (!r.Visible) continue;
      if (r.FixedHeight)
        y += r.FixedPixels;
      else
        y += std::max(double(r.Weight) - shift, least) * scale * RowHeight;
    }
  }
  if (Track && UpdateCount == 0) Track->update();
}

// The opposite of FitRowsToTrack: RowHeight stays and the track's height results. With RowHeight
// 20, a fixed row of 16 and weights 1 and 1.5 the height is 16 + 20 + 30 = 66, provided the limits
// allow these heights. Each weighted row is limited on its own, so showing one more row does not
// shrink the rest.
void TSubTrackSettings::ResizeTrackToRows() {
  double y = 0.0;
  for (TSubTrackData& r : rows_) {
    r.Top = int32_t(std::trunc(y));
    if (!r.Visible) continue;
    if (r.FixedHeight) {
      y += r.FixedPixels;
    } else {
      y += std::round(double(r.Weight) * RowHeight);
      const double h = std::clamp(y - r.Top, double(kMinRowHeight), double(kMaxRowHeight));
      y = r.Top + h;
    }
  }
  TrackHeight = int32_t(std::trunc(y));
  if (UpdateCount == 0 && Track) {
    UpdateCount = 1;  // the height change must not fit the rows again
    Track->SetTrackHeight(std::max(1, TrackHeight));
    UpdateCount = 0;
    Track->update();
  }
}

// ---- TCustomSubTracksSpurControl ----

TCommandList* TCustomSubTracksSpurControl::TClass::GetCommandListByIndex(TCommandListmanager* store,
                                                                       int32_t classIndex, int32_t address) const {
  const TSubTrackClassList& classes = GetSubTrackCommandClasses();
  if (!store || classIndex < 0 || classIndex >= int32_t(classes.size())) return nullptr;
  return store->GetCommandList(classes[size_t(classIndex)], address, false);
}

TCustomSubTracksSpurControl::TCustomSubTracksSpurControl(TSpurPanel* row, const TClass& trackClass)
    : TCustomSpurControl(row), subTrackClass_(trackClass) {
  // The commands in the rows need this unit's drawing and mouse from the first track on.
  if (!TCustomSubTrackFadeValuesCommand::EditorHooks()) InitUnit_SubTracks_SpurControl();
  // Built before the header callbacks are set, as these read the rows.
  settings_ = std::make_unique<TSubTrackSettings>(this, trackClass.GetSubTrackTable());
  AddressButton->show();
  AddressButton->setToolTip("Address of displayed lumaGRID device");
  // A child of the header panel, which Qt deletes together with the panel.
  enableButton_ = new TKELSpeedButtonNoSubClassing(HeaderPanel);
  enableButton_->setObjectName("EnableButton");
  enableButton_->setAutoRaise(true);
  enableButton_->setFixedSize(20, 16);
  enableButton_->setToolTip("Enable or disable this track");
  connect(enableButton_, &QToolButton::clicked, this, [this] { ToggleTrackEnabled(); });
  HeaderPanel->OnPaintOverlay = [this](QPainter& p) { PaintSubTrackHeaders(p); };
  HeaderPanel->OnMouseDown = [this](QMouseEvent*) { UpdateHeaderHint(); };
  HeaderPanel->OnMouseUp = [this](QMouseEvent*) { HeaderMouseUp(); };
  HeaderPanel->OnMouseMove = [this](QMouseEvent* e) { ShowSubTrackHint(e->position().toPoint().x(), e->position().toPoint().y()); };
  AlignHeaderControls();
}

TCustomSubTracksSpurControl::~TCustomSubTracksSpurControl() = default;

void TCustomSubTracksSpurControl::AlignHeaderControls() {
  TCustomSpurControl::AlignHeaderControls();
  if (enableButton_ && AddressButton) enableButton_->move(AddressButton->x() + AddressButton->width() + 1, 0);
  const int32_t enableRight = enableButton_ ? enableButton_->x() + enableButton_->width() : 0;
  // The row captions start in the middle of the header, at 256 pixels at most, but not before the
  // enable button ends. A header 600 wide gives 256; one 120 wide with the button ending at 90
  // gives 90, not 60.
  labelX_ = std::max(std::min(HeaderPanel->width() / 2, 256), enableRight);
}

void TCustomSubTracksSpurControl::TrackHeightChanged() {
  // The rows are fitted before the base class reacts, so it finds them matching the new height.
  UpdateSubTrackLayout(false, true);
  TCustomSpurControl::TrackHeightChanged();
}

// Has two directions. With resizeTrack true the rows are fitted into the widget's present height;
// with false the widget is given the height of the layout. Unless forced, it does nothing while
// the height is the one seen last. During a batch, when the update count is not 0, the layout is
// left out and a forced call just repaints.
void TCustomSubTracksSpurControl::UpdateSubTrackLayout(bool force, bool resizeTrack) {
  if (!settings_) return;
  if (!force && height() == lastHeight_) return;
  lastHeight_ = height();
  if (!subTrackClass_.GetSubTrackTable().empty() && settings_->GetVisibleCount() > 0 &&
      settings_->GetUpdateCount() == 0) {
    if (resizeTrack)
      settings_->SetLayoutHeight(height());
    else if (TrackPanel)
      SetTrackHeight(std::max(1, settings_->GetLayoutHeight()));
  }
  if (force && !IsProgramBusy()) {
    update();
    if (HeaderPanel) HeaderPanel->update();
  }
}

// Gives -1 for a null class, for one that is not a sub-track class and for an index beyond the
// rows. The queries below pass that on and answer hidden, top -1, height 0 and bottom -1.
int32_t TCustomSubTracksSpurControl::RowOfClass(const TCommandClassDescriptor* commandClass) const {
  const auto* cls = dynamic_cast<const TCustomSubTrackCommand::TClass*>(commandClass);
  if (!cls || !settings_) return -1;
  const int32_t index = cls->GetSubTrackIndex();
  return index >= 0 && index < settings_->GetSubTrackCount() ? index : -1;
}

bool TCustomSubTracksSpurControl::IsSubTrackVisibleOn(const TCommandClassDescriptor* commandClass) const {
  return settings_ && settings_->IsSubTrackVisible(RowOfClass(commandClass));
}

int32_t TCustomSubTracksSpurControl::GetSubTrackTopOn(const TCommandClassDescriptor* commandClass) const {
  return settings_ ? settings_->GetSubTrackTop(RowOfClass(commandClass)) : -1;
}

int32_t TCustomSubTracksSpurControl::GetSubTrackHeightOn(const TCommandClassDescriptor* commandClass) const {
  return settings_ ? settings_->GetSubTrackHeight(RowOfClass(commandClass)) : 0;
}

int32_t TCustomSubTracksSpurControl::GetSubTrackBottomOn(const TCommandClassDescriptor* commandClass) const {
  return settings_ ? settings_->GetSubTrackBottom(RowOfClass(commandClass)) : -1;
}

int32_t TCustomSubTracksSpurControl::GetDrawBottomOn(const TCommandClassDescriptor* commandClass) const {
  return GetSubTrackBottomOn(commandClass);
}

void TCustomSubTracksSpurControl::ShowAllSubTracks(bool relayout) {
  if (settings_) settings_->ShowAllSubTracks(relayout);
}

// The outer batch holds back the layout of the nested SetGroupVisible calls, so the track's height
// changes once. Ungrouped rows are left as they are. An index that matches no group hides every
// group whose rows may be hidden.
void TCustomSubTracksSpurControl::ShowOnlyGroup(int32_t g) {
  if (!settings_) return;
  bool changed = false;
  settings_->BeginUpdate();
  for (int32_t i = 0; i < settings_->GetGroupCount(); ++i) {
    const bool visible = i == g;
    if (settings_->IsGroupVisible(i) != visible) {
      changed = true;
      settings_->SetGroupVisible(i, visible);
    }
  }
  settings_->EndUpdate(true);
  if (changed) {
    update();
    HeaderPanel->update();
  }
}

// Uses the cursor's present position, so the group button handlers ignore a click whose mouse
// button was released elsewhere.
bool TCustomSubTracksSpurControl::MouseOverButton(TKELSpeedButton* button) const {
  return button && button->rect().contains(button->mapFromGlobal(CurrentCursorPos()));
}

void TCustomSubTracksSpurControl::MirrorDeviceState(TCustom_Device* device) {
  if (!device) return;
  // Reads and clears the flag in one atomic step, so a change signalled right afterwards is kept
  // for the next call instead of being overwritten.
  if (device->Changed.exchange(false)) MarkHeaderChanged();
  if (device->Selected() != IsTrackSelected()) {
    SetTrackSelected(device->Selected());
    MarkHeaderChanged();
  }
  if (device->SettingsChanged) {
    UpdateAddressDisplay();
    MarkHeaderChanged();
  }
}

// A track without a device keeps the state in its own flag, which IsDeviceEnabled reads under the
// same condition.
void TCustomSubTracksSpurControl::SetDeviceEnabled(TCustom_Device* device, bool enabled) {
  if (device)
    device->SetEnabled(enabled);
  else
    ownEnabled_ = enabled;
  UpdateAddressDisplay();
}

bool TCustomSubTracksSpurControl::IsDeviceEnabled(const TCustom_Device* device) const {
  return device ? device->Enabled() : ownEnabled_;
}

void TCustomSubTracksSpurControl::ShowEnabledGlyph(bool enabled) {
  // The state last shown is remembered, so repeated calls do not build a new icon each time.
  if (!enableButton_ || enableGlyph_ == int32_t(enabled)) return;
  enableButton_->setIcon(QIcon(QPixmap::fromImage(EnableGlyph(enabled))));
  enableGlyph_ = int32_t(enabled);
}

void TCustomSubTracksSpurControl::GroupButtonClick(TKELSpeedButton* button) {
  if (!settings_ || !MouseOverButton(button)) return;
  const int32_t g = button->property("tag").toInt();
  if (g < 0 || g >= settings_->GetGroupCount()) return;
  // A button that is down stands for a hidden group. Its "tag" property holds the group's index,
  // counted from 0.
  const bool visible = !button->GetDown();
  settings_->SetGroupVisible(g, visible);
  if (!Selected || !Owner) return;
  for (int32_t i = 0; i < Owner->SelectedTrackCount(); ++i) {
    auto* other = dynamic_cast<TCustomSubTracksSpurControl*>(Owner->GetSelectedTrack(i));
    // Just tracks of the same class follow, compared by the class object's address. They are built
    // from the same table, so g means the same group there.
    if (other && other != this && &other->TrackClass() == &TrackClass()) other->Settings()->SetGroupVisible(g, visible);
  }
}

void TCustomSubTracksSpurControl::GroupButtonRightClick(TKELSpeedButton* button) {
  if (!settings_ || !Owner) return;
  const bool hide = Owner->GetTrackCount() > 2;
  const bool wasVisible = Owner->isVisible();
  if (hide) Owner->setUpdatesEnabled(false);
  if (MouseOverButton(button)) {
    const int32_t g = button->property("tag").toInt();
    ShowOnlyGroup(g);
    if (Selected)
      for (int32_t i = 0; i < Owner->SelectedTrackCount(); ++i) {
        auto* other = dynamic_cast<TCustomSubTracksSpurControl*>(Owner->GetSelectedTrack(i));
        if (other && other != this && &other->TrackClass() == &TrackClass()) other->ShowOnlyGroup(g);
      }
  }
  if (hide && wasVisible) Owner->setUpdatesEnabled(true);
}

// Draws the box in segments, each reaching from the previous segment's bottom to the end of a
// group or a fixed row. A segment's top image is chosen by the row that ended the one before; look
// and variant decide the first one alone. When no row closes a segment, the base class draws one
// plain box.
void TCustomSubTracksSpurControl::DrawCommandBox(QPainter& p, int32_t left, int32_t right, uint8_t variant,
                                                 uint8_t look) {
  const TTrackDrawingResources& r = TrackDrawingResources();
  const QImage* body = &r.BodyNormal[variant & 1];
  const QImage* top = (look == 2 || look == 3) ? &r.TopSelected : ((variant & 1) ? &r.TopAlternate : &r.TopNormal);
  int32_t previousBottom = 0;
  bool any = false;
  const int32_t count = settings_ ? settings_->GetSubTrackCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const TSubTrackData* row = settings_->GetRow(i);
    if (!row->Visible || !(row->LastOfGroup || row->FixedHeight)) continue;
    const int32_t bottom = settings_->GetSubTrackBottom(i);
    // A row that adds no height would give an empty segment, so it is left to the next one.
    if (bottom <= previousBottom) continue;
    const QImage* bottomImage;
    const QImage* nextTop;
    if (row->FixedHeight) {
      bottomImage = nullptr;
      nextTop = &r.TopNormal;
    } else if (row->GroupNumber >= 0) {
      // A group that ends at the track's lower edge gets the fading bottom; one with more rows
      // below it gets the group border.
      bottomImage = bottom >= height() - 1 ? &r.BottomFade : &r.GroupBottom;
      nextTop = &r.GroupTop;
    } else {
      bottomImage = &r.BottomFade;
      nextTop = &r.TopNormal;
    }
    DrawCommandBoxImages(p, left, right, previousBottom, bottom, body, top, bottomImage, 6);
    previousBottom = bottom;
    top = nextTop;
    any = true;
  }
  if (!any) TCustomSpurControl::DrawCommandBox(p, left, right, variant, look);
}

void TCustomSubTracksSpurControl::PaintCommands(TTrackCanvas& canvas) {
  // Held until the method returns, so it covers the painting of all the command lists.
  TCommandStoreAccess access(Owner ? Owner->Store() : nullptr, false);
  // The time range reaches a little beyond the clip rectangle on both sides, so commands that just
  // touch its edge are painted too.
  const int64_t from = PixelToTime(canvas.ClipRect.left() - 1, false);
  const int64_t to = PixelToTime(canvas.ClipRect.right() + 2, false);
  for (int32_t i = 0; i < GetCommandClassCount(); ++i)
    PaintCommandList(GetCommandListByIndex(i, Address), canvas, from, to, false);
  // Comes last, so that the lines lie on top of the commands.
  PaintRowSeparators(canvas.Painter);
}

// A line is drawn at the top of a visible row if the visible row before it is a weighted one. The
// first row and a row that follows a fixed one therefore get none. The header and the track area
// share this code, so their lines meet at the same height.
void TCustomSubTracksSpurControl::DrawRowSeparators(QPainter& p, int32_t left, int32_t right) {
  p.setPen(TrackDrawingResources().BlackPen64);
  bool previousVisibleWeighted = false;
  for (int32_t i = 0; i < settings_->GetSubTrackCount(); ++i) {
    const TSubTrackData* row = settings_->GetRow(i);
    if (!row->Visible) continue;
    if (previousVisibleWeighted) p.drawLine(left, row->Top, right, row->Top);
    previousVisibleWeighted = !row->FixedHeight;
  }
}

void TCustomSubTracksSpurControl::PaintRowSeparators(QPainter& p) {
  // At 4 pixels or less the lines would cover much of the rows, so they are left out; the header
  // drops its captions as well.
  if (!settings_ || settings_->GetRowHeight() <= 4) return;
  p.save();
  DrawRowSeparators(p, 0, width());
  p.restore();
}

void TCustomSubTracksSpurControl::PaintSubTrackHeaders(QPainter& p) {
  if (!settings_ || settings_->GetRowHeight() <= 4) return;
  const TTrackDrawingResources& r = TrackDrawingResources();
  p.save();
  DrawRowSeparators(p, labelX_, HeaderPanel->width());
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(r.Font8);
  p.setPen(r.BlackBrush192);
  const QFontMetrics metrics(r.Font8);
  for (int32_t i = 0; i < settings_->GetSubTrackCount(); ++i) {
    const TSubTrackData* row = settings_->GetRow(i);
    if (!row->Visible || row->Name.empty()) continue;
    const int32_t middle = row->Top + settings_->GetSubTrackHeight(i) / 2;
    // drawText expects the baseline. For a row at 20 with height 20 the middle is 30; with a font
    // height of 12 and an ascent of 10 the baseline is 30 - 6 + 10 = 34, which centres the text.
    p.drawText(labelX_ + 2, middle - metrics.height() / 2 + metrics.ascent(), QString::fromStdString(row->Name));
  }
  p.restore();
}

void TCustomSubTracksSpurControl::ShowSubTrackHint(int32_t x, int32_t y) {
  std::string hint;
  if (x > labelX_ && settings_) {
    int32_t found = -1;
    // Runs on without a break: the tops do not decrease from row to row, so the last match is the
    // row under the mouse.
    for (int32_t i = 0; i < settings_->GetSubTrackCount(); ++i)
      if (settings_->IsSubTrackVisible(i) && settings_->GetSubTrackTop(i) < y && settings_->GetSubTrackCommandClass(i))
        found = i;
    if (found >= 0) {
      const TCustomSubTrackCommand::TClass* cls = settings_->GetSubTrackCommandClass(found);
      hint = cls->GetCommandName() + "\r\n";
      TCommandList* list = GetCommandList(cls, Address, false);
      hint += list ? " (" + std::to_string(list->Count()) + " commands into this subtrack)"
                   : std::string(" (No commands into this subtrack)");
      if (OnRowHint) OnRowHint(hint, cls);
    }
  } else if (OnHeaderHint) {
    OnHeaderHint(hint, Address, QPoint(x, y));
  } else {
    hint = HeaderHint;
  }
  HeaderPanel->setToolTip(QString::fromStdString(hint));
}

void TCustomSubTracksSpurControl::AddHeaderHintLine(QPainter& p, const std::string& line, bool down, bool addToHint) {
  DrawHeaderTextLine(p, line, down);
  if (addToHint) HeaderHint += "\r\n " + line;
}

void TCustomSubTracksSpurControl::LoadTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomSpurControl::LoadTrackSettings(sectionFile, section);
  if (!settings_) return;
  settings_->BeginUpdate();
  // The key is the row's index, so the order of the class table is part of the stored format. A
  // missing key falls back to the present state, and always-visible rows ignore a stored false.
  for (int32_t i = 0; i < settings_->GetSubTrackCount(); ++i)
    settings_->SetSubTrackVisible(
        i, sectionFile.ReadBool(section, "Visible" + std::to_string(i), settings_->IsSubTrackVisible(i)));
  settings_->EndUpdate(false);
  // Forced, because the widget's height may be unchanged although the set of visible rows is not.
  UpdateSubTrackLayout(true, true);
}

void TCustomSubTracksSpurControl::SaveTrackSettings(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomSpurControl::SaveTrackSettings(sectionFile, section);
  if (!settings_) return;
  for (int32_t i = 0; i < settings_->GetSubTrackCount(); ++i)
    sectionFile.WriteBool(section, "Visible" + std::to_string(i), settings_->IsSubTrackVisible(i));
}

void TCustomSubTracksSpurControl::InvalidateCommandArea(const TCommandClassDescriptor* commandClass, int64_t fromTime,
                                                        int64_t toTime) {
  const int32_t row = RowOfClass(commandClass);
  if (row < 0) {
    InvalidateTimeRange(0, 0, fromTime, toTime);
    return;
  }
  // A command in a hidden row appears as a mark on row 0, so that strip is repainted in place of
  // its own row. The extra pixels cover the edges.
  if (settings_->IsSubTrackVisible(row))
    InvalidateTimeRange(GetSubTrackTopOn(commandClass) - 1, GetDrawBottomOn(commandClass) + 1, fromTime, toTime);
  else
    InvalidateTimeRange(settings_->GetSubTrackTop(0), settings_->GetSubTrackBottom(0) + 1, fromTime, toTime);
}

// Kind 1 counts 12 pixels for a weighted row and kind 2 counts 20, while fixed rows keep their own
// height. Four weighted rows and a fixed one of 16 give 64 or 96. With at most one visible row it
// is 32 or 64, and other kinds give 16.
int32_t TCustomSubTracksSpurControl::GetTrackHeightForSize(uint8_t sizeKind) {
  if (sizeKind != 1 && sizeKind != 2) return 16;
  const int32_t small = sizeKind == 1 ? 32 : 64;
  const int32_t perRow = sizeKind == 1 ? 12 : 20;
  if (!settings_ || settings_->GetVisibleCount() <= 1) return small;
  return int32_t(settings_->SumOfRowHeights(perRow));
}

// ---- Fade-values commands ----

void GetFadeValuesDrawRange(TCustomSubTrackFadeValuesCommand& command, TCustomSpurControl& track, int32_t& x1,
                            int32_t& width, int32_t& x2) {
  x1 = track.TimeToPixel(false, command.StartTime());
  // Has to run before the end is computed, which uses the duration as it is after this call.
  command.ApplyStretchToNext();
  // A command is at least one pixel wide, so even the shortest stays visible and can be hit.
  x2 = std::max(x1 + 1, track.TimeToPixel(false, command.StartTime() + command.Duration()));
  width = x2 - x1;
}

// Used for painting the marker and for the mouse test, so the area that reacts is the one that is
// seen.
QRect FadeValuesPickerRect(TCustomSubTrackFadeValuesCommand& command, TCustomSubTracksSpurControl& track) {
  const QImage& marker = AnfasserNormalBitmap();
  int32_t x1 = 0, width = 0, x2 = 0;
  GetFadeValuesDrawRange(command, track, x1, width, x2);
  int32_t right = x2;
  // A command narrower than the marker gets it centred. For a marker 16 wide and a command from
  // 100 to 104, right becomes 110 and the marker covers 94 to 110, around the middle at 102.
  if (width < marker.width()) right += (marker.width() - width) / 2;
  return QRect(right - marker.width(), track.GetSubTrackTopOn(&command.Descriptor()) + 2, marker.width(),
               marker.height());
}

namespace {

QColor ScaledColor(uint32_t rgb, double r, double g, double b) {
  auto channel = [](uint32_t c, double f) { return std::clamp(int(std::lround(double(c & 0xFF) * f)), 0, 255); };
  return QColor(channel(rgb >> 16, r), channel(rgb >> 8, g), channel(rgb, b));
}

}  // namespace

// Paints in pass 0 only. If the command's row is visible it draws, from back to front, the hold
// pattern, the box, the value levels, the picker marker and the progress icon. If the row is
// hidden, a mark on row 0 represents the command.
void DrawSubTrackFadeValuesCommand(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control,
                                   int32_t pass, TTrackCanvas& canvas) {
  auto* track = dynamic_cast<TCustomSubTracksSpurControl*>(&control);
  if (pass != 0 || command.IsDeleted() || !track) return;
  QPainter& p = canvas.Painter;
  const TCommandClassDescriptor* cls = &command.Descriptor();
  TSubTrackSettings* settings = track->Settings();
  if (track->IsSubTrackVisibleOn(cls)) {
    int32_t x1 = 0, width = 0, x2 = 0;
    GetFadeValuesDrawRange(command, *track, x1, width, x2);
    const int32_t top = track->GetSubTrackTopOn(cls) + 1;
    const int32_t bottom = track->GetSubTrackBottomOn(cls);
    // The value levels take the middle third of the box: with top 10 and bottom 40 they lie from
    // 20 to 30 and the box colour shows above and below. In a box under three pixels high third is
    // 0 and the levels fill it.
    const int32_t third = (bottom - top) / 3;
    const int32_t innerTop = top + third, innerBottom = bottom - third;
    const bool strong = command.IsSelected() && width >= 16 && bottom - top > 6;
    TCustomCommand* next = command.GetNeighbour(1);
    // The values of a command hold until the next one starts or, after the last one, up to the
    // track's right edge.
    const int32_t nextX = next ? track->TimeToPixel(false, next->StartTime()) : track->width();
    if (!command.HasDefaultValues())
      p.drawImage(QRect(x1, top, std::max(0, nextX - x1), bottom - top), TrackDrawingResources().HoldTile);

    const QColor face = track->palette().color(QPalette::Button);
    const QColor boxColor = command.IsSelected() ? (strong ? QColor(255, 0, 0) : QColor(255, 0, 255)) : face;
    p.fillRect(QRect(x1, top, x2 - x1, bottom - top), boxColor);
    p.setPen(track->palette().color(QPalette::Light));
    if (!(command.IsSelected() && width == 1)) {
      p.drawLine(x1, top, x1, bottom - 1);
      p.drawLine(x1, top, x2 - 1, top);
    }
    p.setPen(track->palette().color(QPalette::Mid));
    p.drawLine(x2 - 1, top, x2 - 1, bottom - 1);
    p.drawLine(x1, bottom - 1, x2 - 1, bottom - 1);

    if (command.ShowsValueLevels() && innerBottom > innerTop) {
      const int32_t picker = command.GetPickerValueCount();
      // Three or four picker values are shown as red, green and blue from the first three.
      // Otherwise the first value alone dims the command's value colour.
      const bool colour = picker == 3 || picker == 4;
      const int32_t count = colour ? 3 : 1;
      float defaults[3] = {0, 0, 0};
      TCustomCommand* previous = command.GetNeighbour(-1);
      auto* previousValues = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(previous);
      for (int32_t v = 0; v < count; ++v)
        defaults[v] = previousValues ? previousValues->GetValue(v) : command.GetDefaultValue(v);
      double scale[3];
      for (int32_t v = 0; v < count; ++v) {
        const double displayMax = command.GetDisplayMaxValue(v);
        // Maps a value to a factor for ScaledColor: 50 with a display maximum of 100 gives 0.5,
        // and white becomes 128 in each channel. A maximum of 0 gives the factor 0, hence black,
        // instead of a division by zero.
        scale[v] = displayMax > 0 ? (colour ? 255.0 / displayMax / 255.0 : 1.0 / displayMax) : 0.0;
      }
      const uint32_t rgb = colour ? 0xFFFFFF : command.GetValueColor();
      auto colourOf = [&](const float* values) {
        return colour ? ScaledColor(rgb, values[0] * scale[0], values[1] * scale[1], values[2] * scale[2])
                      : ScaledColor(rgb, values[0] * scale[0], values[0] * scale[0], values[0] * scale[0]);
      };
      // Before the first command the defaults are in effect, so their colour fills the track up to
      // it. Black is not painted, which leaves the background visible.
      if (!previous) {
        const QColor start = colourOf(defaults);
        if (start != QColor(0, 0, 0) && x1 > 0) p.fillRect(QRect(0, innerTop, x1, innerBottom - innerTop), start);
      }
      const int32_t from = std::max(x1, 0);
      const int32_t to = std::min(x2 - 1, track->width());
      // Evaluates the fade anew for each pixel column, so curves show as they run. Limiting the
      // columns to the clip rectangle keeps the cost down for long commands.
      for (int32_t x = std::max(from, canvas.ClipRect.left()); x <= std::min(to, canvas.ClipRect.right()); ++x) {
        float values[3] = {0, 0, 0};
        bool changed = false;
        EvaluateFadeValuesAtTime(command.CommandList(), values, defaults, track->PixelToTime(x, false), count,
                                 changed, nullptr);
        for (int32_t v = 0; v < count; ++v)
          values[v] = std::clamp(values[v], command.GetMinValue(v), command.GetMaxValue(v));
        p.setPen(colourOf(values));
        p.drawLine(x, innerTop, x, innerBottom - 1);
      }
      float own[3] = {0, 0, 0};
      bool differs = false;
      for (int32_t v = 0; v < count; ++v) {
        own[v] = command.GetValue(v);
        differs = differs || own[v] != command.GetDefaultValue(v);
      }
      const QColor ownColour = colourOf(own);
      if (ownColour != QColor(0, 0, 0) && nextX > x2) {
        // Shows the level held after the command has ended. The white and grey border lines are
        // added if a shown value differs from its default.
        p.fillRect(QRect(x2, innerTop, nextX - x2, innerBottom - innerTop), ownColour);
        if (differs) {
          p.setPen(Qt::white);
          p.drawLine(x2, innerTop - 1, nextX - 1, innerTop - 1);
          p.setPen(QColor(128, 128, 128));
          p.drawLine(x2, innerBottom, nextX - 1, innerBottom);
        }
      }
    }

    TCommandListmanager* store = command.Store();
    if (store && store->GetFocusedCommand() == &command && command.IsSelected() && command.GetValueCount() <= 4)
      StretchDrawCommandImage(p, FadeValuesPickerRect(command, *track), nullptr);
    command.DrawProgressIcon(pass, TRect{x1, top, x2, bottom}, canvas);
  } else if (settings && settings->IsSubTrackVisible(0)) {
    int32_t x1 = 0, width = 0, x2 = 0;
    GetFadeValuesDrawRange(command, *track, x1, width, x2);
    const int32_t rowTop = settings->GetSubTrackTop(0);
    const int32_t rowBottom = settings->GetSubTrackBottom(0);
    const QColor face = track->palette().color(QPalette::Button);
    // Row 0 starts at 0, so rowBottom / 2 is its middle. With a bottom of 16 the lower mark covers
    // 8 to 15, and a selected command also gets a red mark from 2 to 8. FadeValuesHitTest uses the
    // same halves, so both places have to change together.
    if (command.IsSelected()) {
      p.fillRect(QRect(x1, rowTop + 2, x2 - x1, rowBottom / 2 - rowTop - 2), QColor(255, 0, 0));
      p.fillRect(QRect(x1, rowBottom / 2, x2 - x1, rowBottom - 1 - rowBottom / 2), face);
    } else {
      p.fillRect(QRect(x1, rowBottom / 2, x2 - x1, rowBottom - 1 - rowBottom / 2), face);
    }
  }
}

// ---- The mouse on sub-track tracks ----

int32_t TCustomSubTracksSpurControl::RowAtY(int32_t y) const {
  if (!settings_) return -1;
  for (int32_t i = 0; i < settings_->GetSubTrackCount(); ++i)
    if (settings_->IsSubTrackVisible(i) && settings_->GetSubTrackTop(i) <= y && y < settings_->GetSubTrackBottom(i))
      return settings_->GetSubTrackCommandClass(i) ? i : -1;
  return -1;
}

std::string TCustomSubTracksSpurControl::GetInsertHint() {
  const int32_t row = RowAtY(MousePoint.y());
  const TCustomSubTrackCommand::TClass* cls = settings_ ? settings_->GetSubTrackCommandClass(row) : nullptr;
  if (!cls || cls->GetCommandName().empty()) return "Insert nothing";
  return "Insert " + cls->GetCommandName() + "\r\nat " + TGlobalMediaManager::TimeToStr(PixelToTime(MousePoint.x(), true));
}

namespace {

// One mode shared by all commands: 0 edits all values together, 1 to 4 edit a single value counted
// from 1.
int32_t gPickerMode = 0;

TCustomSubTracksSpurControl* SubTrackTrackOf(TBaseCustomSpurControl& control) {
  return dynamic_cast<TCustomSubTracksSpurControl*>(&control);
}

// The values a picker mode concerns for a class of count values.
std::vector<int32_t> PickedValues(int32_t mode, int32_t count) {
  std::vector<int32_t> indexes;
  switch (mode) {
    case 0:
      for (int32_t i = 0; i < count; ++i) indexes.push_back(i);
      break;
    case 1: indexes.push_back(0); break;
    // A class with a single value has no second one, so its first is used. Mode 4 likewise falls
    // back to the last value: with 3 values it gives index 2. Mode 3 may give an index beyond the
    // values, which the drag loop skips.
    case 2: indexes.push_back(count == 1 ? 0 : 1); break;
    case 3: indexes.push_back(2); break;
    case 4: indexes.push_back(std::min(3, count - 1)); break;
    default: break;
  }
  return indexes;
}

std::string ValueText(const TCustomSubTrackFadeValuesCommand& command, int32_t index) {
  switch (command.GetValueType(index)) {
    case 0: return FormatFloatFixed(true, 4, false, command.GetValue(index));
    case 1: return std::to_string(int32_t(command.GetValueRaw(index)));
    default: return "unknown ValueType!";
  }
}

std::string ValueLine(const TCustomSubTrackFadeValuesCommand& command, int32_t index) {
  std::string line = command.GetValueDisplayName(index) + ": " + ValueText(command, index) + "  ";
  if (command.GetValue(index) == command.GetDefaultValue(index)) line += " (default)";
  return line;
}

}  // namespace

int32_t GetFadeValuesPickerMode() { return gPickerMode; }
void SetFadeValuesPickerMode(int32_t mode) { gPickerMode = std::clamp(mode, 0, 4); }
// With 3 values the modes run 0, 1, 2, 3 and back to 0.
void CycleFadeValuesPickerMode(int32_t count) { gPickerMode = (gPickerMode + 1) % (std::clamp(count, 0, 4) + 1); }

int32_t FadeValuesPickerCursor(int32_t mode) {
  switch (mode) {
    case 1: return crLUMAGRID_EDIT4PARAMS_FIRST;
    case 2: return crLUMAGRID_EDIT4PARAMS_SECOND;
    case 3: return crLUMAGRID_EDIT4PARAMS_THIRD;
    case 4: return crLUMAGRID_EDIT4PARAMS_FOURTH;
    default: return crLUMAGRID_EDIT4PARAMS_ALL;
  }
}

int32_t SubTrackCommandHandleMouseDrag(TCustomSubTrackCommand& command, TBaseCustomSpurControl& control) {
  TCustomSubTracksSpurControl* track = SubTrackTrackOf(control);
  if (!track || !track->MouseMoved) return 0;
  // The end of a command that stretches to its next one is the next one's start.
  if (track->GetMouseAction() == MouseActionMoveDuration && command.StretchToNext() && command.GetNeighbour(1)) return 1;
  // The class-qualified call runs exactly that class's version, without virtual dispatch to an
  // override.
  return command.TCustomMoveDauerAndStartZeitWithOthersCommand::HandleMouseDrag(control);
}

bool FadeValuesHitTest(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control,
                       const TPoint& point, TRect& rect) {
  TCustomSubTracksSpurControl* track = SubTrackTrackOf(control);
  if (!track || !track->Settings() || !control.TrackClass().InheritsFrom(command.GetSpurControlClass())) return false;
  // The base class's test has to succeed first and fills rect; below, its top and bottom are
  // replaced by those of the row.
  if (!command.TCustomSubTrackCommand::HitTest(control, point, rect)) return false;
  const TCommandClassDescriptor* cls = &command.Descriptor();
  if (track->IsSubTrackVisibleOn(cls)) {
    const int32_t top = track->GetSubTrackTopOn(cls), bottom = track->GetSubTrackBottomOn(cls);
    if (!(top < point.Y && point.Y < bottom)) return false;
    rect.Top = top;
    rect.Bottom = bottom;
    return true;
  }
  // A hidden row's command is a mark on a visible fixed row 0.
  TSubTrackSettings& settings = *track->Settings();
  if (!settings.IsSubTrackVisible(0) || !settings.IsFixedHeight(0)) return false;
  const int32_t rowTop = settings.GetSubTrackTop(0), rowBottom = settings.GetSubTrackBottom(0);
  const int32_t half = rowBottom / 2;
  if (point.Y >= half && point.Y < rowBottom) {
    rect.Top = command.IsSelected() ? rowTop : half;
    rect.Bottom = rowBottom;
    return true;
  }
  // The red mark of a selected one, where it is drawn.
  if (command.IsSelected() && point.Y >= rowTop + 2 && point.Y < half) {
    int32_t x1 = 0, width = 0, x2 = 0;
    GetFadeValuesDrawRange(command, *track, x1, width, x2);
    // Allows two pixels on either side, so a one-pixel mark from 100 to 101 is hit from 98 to 102,
    // if the base test above accepted the point.
    if (point.X + 2 >= x1 && point.X - 2 < x2) {
      rect.Top = rowTop;
      rect.Bottom = rowBottom;
      return true;
    }
  }
  return false;
}

// True when the span from top to bottom covers the whole row, short of one pixel at the end: a row
// from 20 to 40 needs a top of 20 or less and a bottom of 39 or more. A command in a hidden row is
// judged by row 0.
bool FadeValuesHitTestY(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control, int32_t top,
                        int32_t bottom) {
  TCustomSubTracksSpurControl* track = SubTrackTrackOf(control);
  if (!track || !track->Settings()) return false;
  const TCommandClassDescriptor* cls = &command.Descriptor();
  const int32_t row = track->IsSubTrackVisibleOn(cls) ? track->RowOfClass(cls) : 0;
  const int32_t rowTop = track->Settings()->GetSubTrackTop(row), rowBottom = track->Settings()->GetSubTrackBottom(row);
  return top <= rowTop && bottom >= rowBottom - 1;
}

// Also runs with no button pressed, when it just sets cursor, hint and picker mode; a pressed
// button additionally starts the mouse action. Does nothing while another action is under way. Row
// 0 is tested before the picker, and what neither of them takes goes to the base class.
int32_t FadeValuesHandleMouseDown(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control,
                                  int32_t phase) {
  TCustomSubTracksSpurControl* track = SubTrackTrackOf(control);
  TCommandListmanager* store = command.Store();
  if (!track || !store || !track->Settings() || track->GetMouseAction() != MouseActionIdle) return 0;
  const TPoint mouse = track->GetMousePoint();
  TRect rect;
  if (!command.HitTest(control, mouse, rect)) return 0;
  TSubTrackSettings& settings = *track->Settings();
  const uint32_t keys = track->GetKeyFlags();
  const bool buttons = keys & (MK_LBUTTON | MK_RBUTTON);

  // Row 0 (fixed): opens the rows of the commands stacked there.
  if (settings.IsFixedHeight(0) && settings.IsSubTrackVisible(0) && mouse.Y < settings.GetSubTrackBottom(0)) {
    const int32_t rowTop = settings.GetSubTrackTop(0), rowBottom = settings.GetSubTrackBottom(0);
    const bool selectedOnly = command.IsSelected() && mouse.Y < (rowTop + rowBottom) / 2;
    track->SetWantedCursor(crHandPoint);
    track->MouseHint = std::string(selectedOnly ? "Open all subtracks with SELECTED commands" : "Open all used subtracks") +
                       "\r\nat position: " + TGlobalMediaManager::TimeToStr(track->PixelToTime(mouse.X, true));
    if (buttons) track->SetMouseAction(MouseActionShowHiddenSubTracks);
    if (keys & MK_LBUTTON) {
      const TUpdatesHeld held(track->GetOwner());
      const QPoint at(mouse.X, mouse.Y);
      // Asks for the command at the same point in each round. Once its row is open a command no
      // longer lies on row 0, so the one beneath it is found next. The loop stops at a row that is
      // already visible, and the limit on the rounds ends it in any case.
      for (int32_t n = 0; n <= settings.GetSubTrackCount(); ++n) {
        auto* stacked = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(track->GetCommandAtPoint(at));
        if (!stacked || (selectedOnly && !stacked->IsSelected())) break;
        const int32_t row = track->RowOfClass(&stacked->Descriptor());
        const TSubTrackData* data = settings.GetRow(row);
        if (!data || data->Visible) break;
        if (data->GroupNumber >= 1)
          settings.SetGroupVisible(data->GroupNumber - 1, true);
        else
          settings.SetSubTrackVisible(row, true);
      }
    }
    return 24;
  }

  // The value picker of a selected command: changing values by mouse.
  if (command.IsSelected() && command.CanEditValuesByMouse() && (phase == 0 || phase == 2)) {
    const QRect picker = FadeValuesPickerRect(command, *track);
    if (picker.contains(mouse.X, mouse.Y)) {
      const int32_t count = command.GetValueCount();
      const int32_t right = picker.left() + picker.width();
      const QPoint previous = track->PrevMousePoint;
      const bool fromCorner = previous.x() >= right - 6 && previous.x() <= right && previous.y() <= picker.top() + 6;
      // Picks the mode while the mouse hovers. With defaults of 0 the values 0, 0.5, 0 choose mode
      // 2, three times 0.5 chooses mode 0, and 0.2, 0.5, 0 leave the mode alone. A held button
      // prevents this, so a mode chosen with the right button is not replaced. The same holds when
      // the mouse comes from the marker's upper right corner.
      if (keys == 0 && count >= 2 && count <= 4 && !fromCorner) {
        int32_t differing = -1, differingCount = 0;
        bool allLikeFirst = true;
        for (int32_t i = 0; i < count; ++i) {
          if (command.GetValue(i) != command.GetDefaultValue(i)) {
            differing = i;
            ++differingCount;
          }
          allLikeFirst = allLikeFirst && command.GetValue(i) == command.GetValue(0);
        }
        if (differingCount == 1)
          SetFadeValuesPickerMode(differing + 1);
        else if (allLikeFirst)
          SetFadeValuesPickerMode(0);
      }
      track->SetWantedCursor(int16_t(FadeValuesPickerCursor(GetFadeValuesPickerMode())));
      store->SetFocusedCommand(&command);
      if (buttons) track->SetMouseAction(MouseActionLumaGRIDValues);
      if (keys & MK_LBUTTON) track->ValueDragStartY = mouse.Y;
      // Reset, so that a right button already held counts as newly pressed in the drag handler and
      // switches the mode.
      track->ValueDragRightDown = false;
      return 23;
    }
  }
  return command.TCustomSubTrackCommand::HandleMouseDown(control, phase);
}

// Moves a value by steps times the command's step size, reduced or enlarged by the engine's factor
// in fine mode. From 0.4 with step 0.1 and a default of 0.5, two steps would reach 0.6 but stop at
// 0.5; two more then lead to 0.7. The range limit is applied last.
float ChangeValueByMouse(TCustomSubTrackFadeValuesCommand& command, float value, int64_t steps, int32_t index) {
  double step = command.GetValueStep(value, steps);
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (engine && GetMehrSpurEditorWindow()->IsYFineModeActive()) step *= engine->ProjectBlock.YFine_Multiplikator;
  double changed = double(value) + double(steps) * step;
  const double def = command.GetDefaultValue(index);
  // Crossing the default stops there; the next step moves on.
  if ((value < def && changed > def) || (value > def && changed < def)) changed = def;
  changed = std::clamp(changed, double(command.GetMinValue(index)), double(command.GetMaxValue(index)));
  return float(changed);
}

int32_t FadeValuesHandleMouseDrag(TCustomSubTrackFadeValuesCommand& command, TBaseCustomSpurControl& control) {
  TCustomSubTracksSpurControl* track = SubTrackTrackOf(control);
  if (!track) return 0;
  if (track->GetMouseAction() != MouseActionLumaGRIDValues) return SubTrackCommandHandleMouseDrag(command, control);
  if (!command.CanEditValuesByMouse()) return 0;
  if (!track->MouseMoved && !(track->KeyFlags & MK_RBUTTON)) return 0;
  TCommandListmanager* store = command.Store();
  if (!store) return 0;
  const bool right = track->KeyFlags & MK_RBUTTON;
  // Reacts to the press and not to the holding, so one press of the right button advances the mode
  // once.
  if (right && !track->ValueDragRightDown) {
    CycleFadeValuesPickerMode(command.GetPickerValueCount());
    track->SetWantedCursor(int16_t(FadeValuesPickerCursor(GetFadeValuesPickerMode())));
  }
  track->ValueDragRightDown = right;
  // Ten pixels make a step, and upwards counts as positive. From a start at 200, y 185 gives 1, y
  // 195 gives 0 and y 225 gives -2, as the division drops the remainder.
  const int64_t steps = (int64_t(track->ValueDragStartY) - track->MousePoint.y()) / 10;
  if (steps == 0) return 1;
  if (TMehrSpurControl* owner = track->GetOwner()) owner->SetMouseEditChanged(true);

  const int32_t count = command.GetValueCount();
  std::vector<float> before;
  // Keeps the values from before this step. The dragged command is the first target and is changed
  // first, so the comparison with the other targets can't use its current values. A level of 0 at
  // the minimum stays 0 if the dragged value was 0.4, and moves along if that was 0 as well.
  for (int32_t i = 0; i < count; ++i) before.push_back(command.GetValue(i));
  std::vector<TCustomSubTrackFadeValuesCommand*> targets{&command};
  const bool single = store->Host().IsSingleModeActive();
  if (!single) {
    int32_t it = 0;
    const TCommandClassDescriptor* cls = command.Descriptor().GetMultiEditClass();
    for (TCustomCommand* c = store->FindFirstSelectedOfClass(cls, it); c; c = store->FindNextSelectedOfClass(cls, it))
      if (auto* other = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(c); other && other != &command)
        targets.push_back(other);
  }
  const std::vector<int32_t> indexes = PickedValues(GetFadeValuesPickerMode(), count);
  for (TCustomSubTrackFadeValuesCommand* target : targets) {
    // The indexes were chosen for the dragged command's number of values, so targets with a
    // different number are left out.
    if (target->GetValueCount() > 4 || target->GetValueCount() != count) continue;
    for (const int32_t i : indexes) {
      if (i < 0 || i >= count) continue;
      float value = target->GetValue(i);
      // A level that is off stays off, unless the dragged one was off too.
      if (target != &command && target->ShowsValueLevels() && !(value > target->GetMinValue(i)) &&
          value != before[size_t(i)])
        continue;
      // A command with its own mouse steps takes precedence over the general rule.
      if (auto* own = dynamic_cast<IFadeValuesMouseSteps*>(target))
        own->ChangeValueByMouse(value, steps, i);
      else
        target->ChangeValueByMouse(value, steps, i);
      target->SetValue(i, value);
    }
    target->InvalidateArea();
  }
  if (single) track->update();
  // The next ten pixels count anew.
  track->SetMousePoint(QPoint(track->MousePoint.x(), track->ValueDragStartY), true);
  return 1;
}

// The bits of parts select the sections and can be combined. In section 1, kind 23, which is also
// what the mouse handler returns over the picker, adds the values the picker mode concerns.
// Section 2 lists just the values that differ from their defaults.
std::string FadeValuesGetHintText(TCustomSubTrackFadeValuesCommand& command, int32_t kind, int32_t parts) {
  std::string text;
  if (parts & 1) {
    text += command.TCustomSubTrackCommand::GetHintText(kind, 1);
    if (kind == 23) {
      const int32_t mode = GetFadeValuesPickerMode();
      const int32_t count = command.GetPickerValueCount();
      if (mode == 0) {
        for (int32_t i = 0; i < count; ++i) text += ValueLine(command, i) + "\r\n";
      } else if (mode - 1 < command.GetValueCount()) {
        text += ValueLine(command, mode - 1) + "\r\n";
      }
    }
  }
  if (parts & 2) {
    text += command.TCustomSubTrackCommand::GetHintText(kind, 2);
    if (!command.CurveFileName().empty()) text += "\r\nCurve: " + command.CurveFileName();
    if (command.Interpolation() != 0) text += "\r\nInterpolation: ON";
    for (int32_t i = 0; i < command.GetPickerValueCount(); ++i)
      if (command.GetValue(i) != command.GetDefaultValue(i)) text += "\r\n" + ValueLine(command, i);
  }
  if (parts & 4) text += command.TCustomSubTrackCommand::GetHintText(kind, 4);
  return text;
}

// ---------------------------------------------------------------------------------------
// The hooks of the fade-values command base

namespace {

bool YFineModeActive() { return GetMehrSpurEditorWindow()->IsYFineModeActive(); }

// The entries are assigned by position, so their order must match the members of TEditorHooks.
// SetEditorHooks gets the table's address, which is why the table is static.
const TCustomSubTrackFadeValuesCommand::TEditorHooks kFadeValuesHooks = {
    &DrawSubTrackFadeValuesCommand, &FadeValuesHitTest,     &FadeValuesHitTestY, &FadeValuesHandleMouseDown,
    &FadeValuesHandleMouseDrag,     &FadeValuesGetHintText, &ChangeValueByMouse, &YFineModeActive};

}  // namespace

void InitUnit_SubTracks_SpurControl() { TCustomSubTrackFadeValuesCommand::SetEditorHooks(&kFadeValuesHooks); }
void FinalizeUnit_SubTracks_SpurControl() {
  // Unhooked before the glyphs are freed. A track created later would install the hooks again in
  // its constructor.
  TCustomSubTrackFadeValuesCommand::SetEditorHooks(nullptr);
  gEnableGlyphs.reset();
}
