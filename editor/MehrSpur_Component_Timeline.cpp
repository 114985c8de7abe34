// TMehrSpurControl: the rows, the view and zoom, the locator and its following, the marked
// area, the bars, the shared back buffer and the edit modes.
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "editor/MehrSpur_Component.h"
#include "editor/UpdatesHeld.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/UserDialogs.h"
#include "foundation/VolumeText.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"
#include "ui/SchiebeRegler_Component.h"
#include "ui/ScrollZoomBereichBar.h"
#include "ui/VerticalWindowBar.h"
#include "ui/WaveAussteuerung_Component.h"

// Runs the timeline: it owns the rows, keeps view, zoom, locator and marked area in step with the
// scroll-zoom bar, lends out one back buffer for painting and switches the edit modes. The bar has
// the last word on ranges: a setter writes to it and reads back what it accepted, while the bar's
// events lead into the same setters, where equal-value checks and guard flags end the loop. The
// time per pixel is worked out lazily, so code that changes a width or the view length sets
// ZoomDirty. Row changes arrange the stack first and renumber by position afterwards.
bool AskEditPassword(const std::string& caption, const std::string& prompt, std::string& entry);
void NotifyRendererEditing(bool editing);

namespace {

constexpr int32_t kTopPanelHeight = 33;

// Stops FollowLocator from entering itself through the scrolling it causes; shared by all
// timelines in the process.
bool gLocatorFollowing = false;

std::array<TMehrSpurControl::TEditModeCondition, EditModeCount>& EditModeConditions() {
  // A local static is built at first use, so conditions may be registered during static
  // initialisation elsewhere. The table serves all timelines.
  static std::array<TMehrSpurControl::TEditModeCondition, EditModeCount> conditions;
  return conditions;
}

}  // namespace

// A later registration replaces the earlier one, and a mode outside the table is ignored.
// SetEditMode asks the condition for paste, scale and volume reduction, and refuses those modes
// while none is registered.
void TMehrSpurControl::SetEditModeCondition(uint8_t mode, TEditModeCondition condition) {
  if (mode < EditModeCount) EditModeConditions()[mode] = std::move(condition);
}

namespace {
std::array<TMehrSpurControl::TEditModeLeaveHandler, EditModeCount>& EditModeLeaveHandlers() {
  static std::array<TMehrSpurControl::TEditModeLeaveHandler, EditModeCount> handlers;
  return handlers;
}
}  // namespace

// When EditModeScale is left, SetEditMode calls the handler in slot 5; if that is empty, it ends
// the scaling in the store itself.
void TMehrSpurControl::SetEditModeLeaveHandler(uint8_t mode, TEditModeLeaveHandler handler) {
  if (mode < EditModeCount) EditModeLeaveHandlers()[mode] = std::move(handler);
}

// ---- Construction ----

TMehrSpurControl::TMehrSpurControl(QWidget* parent) : QWidget(parent) {
  setObjectName("MehrSpurControl");
  if (!parent) TMOXDialogWithTimeOut::MessageBoxWithTimeOut("AOwner is no TWinControl", "Internal Error", 20000, MB_OK);
  projectSettings_ = std::make_unique<TProjektSettingsClass>(this);

  TopPanel = new QWidget(this);
  TopPanel->setObjectName("TopPanel");
  TopLeftPanel = new TKELPanel(TopPanel);
  TopLeftPanel->setObjectName("TopLeftPanel");
  TopLeftPanel->SetCaption(" ");
  TopLeftPanel->SetTransparent(true);
  VolumeSlider = new TVolumeRegler(TopLeftPanel);
  VolumeSlider->setObjectName("VolumeSlider");
  VolumeSlider->SetMinValue(0);
  VolumeSlider->SetMaxValue(200);
  VolumeSlider->SetStandardValue(TVolumeRegler::kReferenceValue);
  VolumeSlider->SetValueSilent(TVolumeRegler::kReferenceValue);
  VolumeSlider->OnValueChanged = [this](TSchiebeRegler*, bool) { OnVolumeSliderChanged(); };
  // The mixer's 16-bit peaks never reach the high zone of this range.
  LevelMeter = new TWaveAussteuerungControl(TopLeftPanel);
  LevelMeter->setObjectName("LevelMeter");
  LevelMeter->SetHorizontal(true);
  LevelMeter->SetIsStereo(true);
  LevelMeter->SetBereich(36408);
  LevelMeter->SetLowArea(30000);
  LevelMeter->SetHighArea(32768);
  LevelMeter->SetColor(clBtnFace);
  LevelMeter->SetColorLowArea(TWaveAussteuerungControl::kYellow);
  LevelMeter->SetColorNormalArea(TWaveAussteuerungControl::kRed);
  LevelMeter->SetColorHighArea(TWaveAussteuerungControl::kWhite);

  ScrollZoomBar = new TScrollZoomBereichBar(TopPanel);
  ScrollZoomBar->setObjectName("ScrollZoomBar");
  ScrollZoomBar->SetColorBereich(0xFF00FF);
  ScrollZoomBar->SetSampleRate(int32_t(TGlobalMediaManager::UnitsPerSecond));
  ScrollZoomBar->SetMax(600 * TGlobalMediaManager::UnitsPerSecond);
  // Starts with the whole default range in view, 600 seconds from position 0, until a project sets
  // another maximum.
  ScrollZoomBar->SetBereichAndPosition(ScrollZoomBar->GetMax(), 0);
  ScrollZoomBar->OnOwnPainting = [this](TScrollZoomBereichBar*, QPainter& canvas, const QRect& clip) {
    PaintScrollZoomBarMarks(canvas, clip);
  };

  // The viewport clips the stack: scrolling down moves TrackPanel to a negative y inside it.
  viewport_ = new QWidget(this);
  viewport_->setObjectName("TrackViewport");
  TrackPanel = new TMehrSpurPanel(viewport_, this);

  VerticalBar = new TVerticalWindowBar(this);
  VerticalBar->setObjectName("VerticalBar");
  VerticalBar->SetAdjustControlWindowHeightIfResized(false);
  VerticalBar->SetControlWindow(TrackPanel);
  // Bar input goes through the stack's clamping setters, so the bar cannot pull the rows out of
  // their range.
  VerticalBar->OnChangeTop = [this](int value) { TrackPanel->SetTopClamped(value); };
  VerticalBar->OnChangeHeight = [this](int value) { TrackPanel->SetHeightFromBar(value); };
  VerticalBar->OnOwnPainting = [this](TVerticalWindowBar*, QPainter& canvas) { PaintVerticalBar(canvas); };
  VerticalBar->OnGetHintText = [this](TVerticalWindowBar* bar, int y) {
    bar->setToolTip(QString::fromStdString(GetVerticalBarHint(y)));
  };

  // Must come after TrackPanel is created: binding works out the zoom factors, and with no track
  // yet these use the stack's width.
  BindScrollZoomBar();
  resize(parent ? parent->size() : QSize(800, 400));
  // Called directly because Qt holds back the resize event of a widget that is not shown yet.
  LayoutParts();
}

TMehrSpurControl::~TMehrSpurControl() {
  // The rows go first: their tracks still talk to the control while they close.
  std::vector<TSpurPanel*> rows;
  // Emptying tracks_ first means that a closing track which calls back finds no rows, instead of a
  // list with deleted ones in it.
  rows.swap(tracks_);
  for (TSpurPanel* row : rows) delete row;
  // The bars are Qt children and outlive this destructor's body, while their handlers capture
  // this; clearing them keeps late events from reaching a half-destroyed control.
  if (ScrollZoomBar) {
    ScrollZoomBar->OnOwnPainting = nullptr;
    ScrollZoomBar->OnAreaStartChanged = nullptr;
    ScrollZoomBar->OnAreaStopChanged = nullptr;
    ScrollZoomBar->OnLocatorChanged = nullptr;
    ScrollZoomBar->OnPositionChanged = nullptr;
    ScrollZoomBar->OnBereichChanged = nullptr;
    ScrollZoomBar->OnMinChanged = nullptr;
    ScrollZoomBar->OnMaxChanged = nullptr;
    ScrollZoomBar->OnUpdateEvent = nullptr;
    ScrollZoomBar->OnMausChangedLocator = nullptr;
  }
  if (VerticalBar) {
    VerticalBar->OnChangeTop = nullptr;
    VerticalBar->OnChangeHeight = nullptr;
    VerticalBar->OnOwnPainting = nullptr;
    VerticalBar->OnGetHintText = nullptr;
  }
  if (TrackPanel) TrackPanel->OwnerGone();
  // The painter has to be gone before the image it paints on.
  bufferPainter_.reset();
  // Detaches only if the store still points to this timeline, as another one may have taken over
  // since. This has to happen before the project is deleted, because Store() reaches the store
  // through it.
  if (TCommandListmanager* store = Store(); store && &store->EditingHost() == editingHost_.get())
    store->SetEditingHost(nullptr);
  if (projectOwned_) delete project_;
  project_ = nullptr;
}

// Swaps the project view. The order is fixed: leave the old store while project_ still leads to
// it, delete the old view if owned, then register with the new store. Passing the current view
// again does not delete it, and null leaves the timeline without a store.
void TMehrSpurControl::AttachProject(IMehrSpurControlProject* project, bool owned) {
  // The store asks the timeline it is shown in for keys and modes.
  if (TCommandListmanager* store = Store(); store && &store->EditingHost() == editingHost_.get())
    store->SetEditingHost(nullptr);
  if (projectOwned_ && project_ != project) delete project_;
  project_ = project;
  projectOwned_ = owned && project;
  if (TCommandListmanager* store = Store()) store->SetEditingHost(&EditingHost());
}

// Null while no project is attached, so callers check before using it.
TCommandListmanager* TMehrSpurControl::Store() const { return project_ ? project_->CommandStore() : nullptr; }

// Without a project the bar's maximum stands in for the length.
int64_t TMehrSpurControl::GetProjectLength() { return project_ ? project_->GetProjectLength() : Max; }

void TMehrSpurControl::SetProjectLength(int64_t length) {
  if (project_) project_->SetLength(length);
}

bool TMehrSpurControl::ProjectModified() { return project_ && project_->IsModified(); }

void TMehrSpurControl::SetProjectModified(bool modified) {
  if (project_) project_->SetModified(modified);
}

int32_t TMehrSpurControl::ProjectFileType() { return project_ ? project_->ProjectFileType() : 12; }

// ---- Layout ----

int32_t TMehrSpurControl::TrackAreaHeight() const { return viewport_ ? viewport_->height() : 0; }

void TMehrSpurControl::LayoutParts() {
  const int32_t w = width(), h = height();
  const int32_t barFrame = ScrollZoomBar->frameWidth();
  const int32_t trackLeft = HeaderWidth + 3;  // header, then the 3-pixel splitter
  const int32_t areaWidth = std::max(0, w - kVerticalBarWidth);
  TopPanel->setGeometry(0, 0, w, kTopPanelHeight);
  // The bar's client area lies exactly over the tracks' client area.
  const int32_t barLeft = std::max(0, trackLeft - barFrame);
  // With HeaderWidth 150, a bar frame of 2 and an areaWidth of 980, the tracks start at 153 and
  // are 827 wide. The bar then runs from 151 with a width of 831, so that inside its frame it
  // covers 153 to 980, and a time has the same x in the bar and in the tracks.
  const int32_t trackWidth = std::max(0, areaWidth - trackLeft);
  ScrollZoomBar->setGeometry(barLeft, 0, std::max(1, trackWidth + 2 * barFrame), kTopPanelHeight);
  TopLeftPanel->setGeometry(0, 0, barLeft, kTopPanelHeight);
  VolumeSlider->setGeometry(0, 0, barLeft, 11);
  LevelMeter->setGeometry(0, 11, barLeft, kTopPanelHeight - 11);
  viewport_->setGeometry(0, kTopPanelHeight, areaWidth, std::max(0, h - kTopPanelHeight));
  VerticalBar->setGeometry(areaWidth, kTopPanelHeight, kVerticalBarWidth, std::max(0, h - kTopPanelHeight));
  // Only the width is set here; the height belongs to ArrangeTrackPanels, which derives it from
  // the rows.
  if (TrackPanel->width() != areaWidth) TrackPanel->resize(areaWidth, TrackPanel->height());
}

void TMehrSpurControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

// Brings everything in line after a size or row change. LayoutParts comes first because the rows
// take the stack's width, and the top is clamped last because the limits depend on the new stack
// and area heights.
void TMehrSpurControl::Relayout() {
  // BeginPaintBuffer only ever grows the image, so dropping it here is what lets it shrink again.
  buffer_ = QImage();  // made again at the next paint
  LayoutParts();
  MarkTracksVisibilityDirty();
  TrackPanel->ArrangeTrackPanels();
  TrackPanel->SetTopClamped(TrackPanel->y());
  VerticalBar->update();
  ZoomDirty = true;
}

void TMehrSpurControl::ArrangeTrackPanels() { TrackPanel->ArrangeTrackPanels(); }

void TMehrSpurControl::MarkTracksVisibilityDirty() {
  ForEachTrack([](TCustomSpurControl& track) { track.MarkVisibilityDirty(); });
}

// Applies a new header width to all rows, also to the one whose splitter was dragged. An unchanged
// width ends early, which keeps repeated reports from the splitter cheap.
void TMehrSpurControl::SetHeaderWidth(int32_t width) {
  width = std::clamp(width, kMinHeaderWidth, kMaxHeaderWidth);
  const bool changed = width != HeaderWidth;
  HeaderWidth = width;
  if (!changed) return;
  {
    TUpdatesHeld held(this);
    for (TSpurPanel* row : tracks_) row->ApplyHeaderWidth(width);
    LayoutParts();
  }
  // A wider header leaves narrower tracks, so the same view length now gives another time per
  // pixel.
  ZoomDirty = true;
  InvalidateTracks(true, false);
}

// ---- Tracks ----

TSpurPanel* TMehrSpurControl::GetTrackPanel(int32_t index) const {
  // Out of range gives null, which GetTrack(0) relies on when there are no rows.
  return index >= 0 && index < int32_t(tracks_.size()) ? tracks_[size_t(index)] : nullptr;
}

TCustomSpurControl* TMehrSpurControl::GetTrack(int32_t index) const {
  TSpurPanel* row = GetTrackPanel(index);
  return row ? row->SpurControl() : nullptr;
}

int32_t TMehrSpurControl::IndexOfTrackPanel(const TSpurPanel* row) const {
  auto it = std::find(tracks_.begin(), tracks_.end(), row);
  return it == tracks_.end() ? -1 : int32_t(it - tracks_.begin());
}

// Skips rows without a track. The visitor must not add or remove rows, since the loop runs
// directly over tracks_.
void TMehrSpurControl::ForEachTrack(const std::function<void(TCustomSpurControl&)>& visit) const {
  for (TSpurPanel* row : tracks_)
    if (TCustomSpurControl* track = row->SpurControl()) visit(*track);
}

TBaseCustomSpurControl* TMehrSpurControl::AddTrack(int32_t index, const TTrackClassDescriptor* trackClass,
                                                   bool scrollIntoView, bool enable) {
  return AddTrackOfClass(index, SpurControlClassOf(trackClass), scrollIntoView, enable);
}

// Builds a row, inserts it, gives it an address and arranges the stack. After a row of the same
// class it gets that row's address plus one, otherwise 0. It returns null, with the new row
// removed again, if the class cannot create a track or the next address would exceed its maximum.
TCustomSpurControl* TMehrSpurControl::AddTrackOfClass(int32_t index, const TSpurControlClass* trackClass,
                                                      bool scrollIntoView, bool enable) {
  if (!trackClass || !trackClass->CanCreateInRow()) return nullptr;
  TCustomSpurControl* track = nullptr;
  TSpurPanel* row = nullptr;
  {
    TUpdatesHeld held(this);
    row = new TSpurPanel(TrackPanel, this);
    track = row->CreateTrack(trackClass);
    if (!track) {
      delete row;
      return nullptr;
    }
    row->resize(TrackPanel->width(), std::max(TSpurPanel::kMinimumHeight, track->GetTrackHeightForSize(1)));
    // A negative index means after the last row of the same class. With two rows of the class at 0
    // and 1 and a row of another class at 2, the new row goes to position 2. If the class has no
    // row yet, the index stays negative and the new row goes to the bottom.
    if (index < 0)
      for (int32_t i = int32_t(tracks_.size()) - 1; i >= 0; --i)
        if (GetTrack(i) && &GetTrack(i)->SpurClass() == trackClass) {
          index = i;
          break;
        }
    // The new row goes right after row index, or below all rows.
    size_t position = tracks_.size();
    // An index past the end counts as the last row: 9 with three rows gives min(9, 2) + 1 = 3, the
    // bottom.
    if (index >= 0 && !tracks_.empty()) position = size_t(std::min<int32_t>(index, int32_t(tracks_.size()) - 1)) + 1;
    tracks_.insert(tracks_.begin() + std::ptrdiff_t(position), row);
    // No sorting here: the new row has not been arranged yet, so its y says nothing about its
    // place.
    RenumberTracks(false);
    TCustomSpurControl* previous = position > 0 ? GetTrack(int32_t(position) - 1) : nullptr;
    if (previous && &previous->SpurClass() == trackClass) {
      const int32_t next = previous->GetTrackAddress() + 1;
      if (next > trackClass->GetMaxTrackAddress()) {
        // Undoes the insertion completely, including numbers and positions, before reporting
        // failure.
        tracks_.erase(tracks_.begin() + std::ptrdiff_t(position));
        delete row;
        RenumberTracks(false);
        TrackPanel->ArrangeTrackPanels();
        return nullptr;
      }
      track->SetAddress(next);
    } else {
      track->SetAddress(0);
    }
    track->UpdateAddressDisplay();
    row->show();
    TrackPanel->ArrangeTrackPanels();
    SelectedTracksDirty = true;
  }
  // Done after the rows are arranged, because it needs the final position: a bottom edge at 350 in
  // an area of 300 scrolls by -50.
  if (scrollIntoView) {
    const int32_t bottom = TrackPanel->y() + row->y() + row->height();
    if (bottom > TrackAreaHeight()) ScrollTracksBy(TrackAreaHeight() - bottom);
  }
  // Enabled after the address is set, so that enabling concerns the final address.
  if (enable) track->SetTrackEnabled(true);
  if (project_) project_->SetModified(true);
  TracksChanged = true;
  ZoomDirty = true;
  return track;
}

// Finds the class by its registered name. An unknown name, or a saved address outside the class's
// range, gives null before a row is made.
TCustomSpurControl* TMehrSpurControl::AddTrackFromSection(int32_t index, const std::string& className,
                                                          const std::string& section, TSectionItemDatei& sectionFile,
                                                          bool scrollIntoView, bool enable) {
  const TSpurControlClass* trackClass = nullptr;
  for (const TTrackClassDescriptor* registered : TrackClassTable())
    if (registered->ClassName() == className) trackClass = SpurControlClassOf(registered);
  if (!trackClass || !trackClass->CanCreateInRow()) return nullptr;
  // Read as 64 bits, so an oversized number fails the range check instead of wrapping into it.
  const int64_t address = sectionFile.ReadInt64(section, "Address", 0);
  if (address < trackClass->GetMinTrackAddress() || address > trackClass->GetMaxTrackAddress()) return nullptr;
  return AddTrackOfClass(index, trackClass, scrollIntoView, enable);
}

// An index out of range means the last row. With no rows at all nothing is deleted, but the layout
// and the modified mark still run and the result is true.
bool TMehrSpurControl::RemoveTrack(int32_t index) {
  {
    TUpdatesHeld held(this);
    if (index < 0 || index >= int32_t(tracks_.size())) index = int32_t(tracks_.size()) - 1;
    if (TSpurPanel* row = GetTrackPanel(index)) {
      ScrollTracksBy(row->height());
      TCustomSpurControl* track = row->SpurControl();
      if (track) {
        track->SetTrackSelected(false);
        // A track is switched off with its row only when no commands are left at its address.
        if (!track->SpurClass().TrackClassAddressHasCommands(track->GetTrackAddress())) track->SetTrackEnabled(false);
      }
      // Taken out of the list before the delete, so that lookups made while the track closes no
      // longer find the row.
      tracks_.erase(tracks_.begin() + index);
      delete row;
      SelectedTracksDirty = true;
    }
    Relayout();
    if (project_) project_->SetModified(true);
  }
  // Sorts by y, so it has to follow the Relayout that closed the gap.
  RenumberTracks(true);
  TracksChanged = true;
  return true;
}

TBaseCustomSpurControl* TMehrSpurControl::FindTrack(const TTrackClassDescriptor* trackClass, int32_t address,
                                                    bool create) {
  return FindTrackOf(trackClass, address, create);
}

TCustomSpurControl* TMehrSpurControl::FindTrackOf(const TTrackClassDescriptor* trackClass, int32_t address,
                                                  bool create) {
  if (TSpurPanel* row = FindTrackPanel(trackClass, address)) return row->SpurControl();
  if (!create || !trackClass || address < trackClass->GetMinTrackAddress() ||
      address > trackClass->GetMaxTrackAddress())
    return nullptr;
  // Created without enabling: the address given there is provisional and is replaced by the
  // requested one before the track is enabled.
  TCustomSpurControl* track = AddTrackOfClass(-1, SpurControlClassOf(trackClass), false, false);
  if (track) {
    track->SetAddress(address);
    track->SetTrackEnabled(true);
    track->UpdateAddressDisplay();
  }
  return track;
}

// Compares class descriptors by identity, so a row of a derived class does not match. The first
// match from the top wins.
TSpurPanel* TMehrSpurControl::FindTrackPanel(const TTrackClassDescriptor* trackClass, int32_t address) {
  for (TSpurPanel* row : tracks_) {
    TCustomSpurControl* track = row->SpurControl();
    if (track && &track->TrackClass() == trackClass && track->GetTrackAddress() == address) return row;
  }
  return nullptr;
}

bool TMehrSpurControl::HasTrack(const TTrackClassDescriptor* trackClass, int32_t address) {
  return FindTrackPanel(trackClass, address) != nullptr;
}

bool TMehrSpurControl::IsTrackSelectedAt(const TTrackClassDescriptor* trackClass, int32_t address) {
  TSpurPanel* row = FindTrackPanel(trackClass, address);
  // No null check is needed on the track: FindTrackPanel returns only rows that have one.
  return row && row->SpurControl()->IsTrackSelected();
}

bool TMehrSpurControl::AnyTrackSelected() { return SelectedTrackCount() > 0; }

// Rebuilds the cached selection in row order, and only when marked dirty. The list holds plain
// pointers, so whatever adds or removes a row or changes a selection has to set
// SelectedTracksDirty before the next query.
void TMehrSpurControl::RebuildSelectedTracks() {
  if (!SelectedTracksDirty) return;
  SelectedTracks.clear();
  ForEachTrack([&](TCustomSpurControl& track) {
    if (track.IsTrackSelected()) SelectedTracks.push_back(&track);
  });
  SelectedTracksDirty = false;
}

int32_t TMehrSpurControl::SelectedTrackCount() {
  RebuildSelectedTracks();
  return int32_t(SelectedTracks.size());
}

TCustomSpurControl* TMehrSpurControl::GetSelectedTrack(int32_t index) {
  RebuildSelectedTracks();
  return index >= 0 && index < int32_t(SelectedTracks.size()) ? SelectedTracks[size_t(index)] : nullptr;
}

// Null, or a control that is not a TCustomSpurControl, clears the remembered track.
void TMehrSpurControl::SetCurrentTrack(TBaseCustomSpurControl* track) {
  TrackAtPress = dynamic_cast<TCustomSpurControl*>(track);
}

// Gives the tracks their index from the list order. With sort, the list is first put in order of
// y, and rows with equal y keep their order; use that only when the rows have been arranged, since
// stale positions would reorder them wrongly.
void TMehrSpurControl::RenumberTracks(bool sort) {
  if (sort) {
    std::vector<std::pair<TSpurPanel*, int32_t>> order;
    for (size_t i = 0; i < tracks_.size(); ++i) order.emplace_back(tracks_[i], int32_t(i));
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return a.first->y() != b.first->y() ? a.first->y() < b.first->y() : a.second < b.second;
    });
    for (size_t i = 0; i < order.size(); ++i) tracks_[i] = order[i].first;
  }
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (TCustomSpurControl* track = tracks_[i]->SpurControl()) track->SetTrackIndex(int32_t(i));
  SelectedTracksDirty = true;
}

// The index is the final position, counted after the row is taken out: moving A to 2 in A B C D
// gives B C D, then B C A D.
void TMehrSpurControl::MoveRowToIndex(TSpurPanel* row, int32_t index) {
  const int32_t from = IndexOfTrackPanel(row);
  if (from < 0 || tracks_.empty()) return;
  index = std::clamp(index, 0, int32_t(tracks_.size()) - 1);
  if (index == from) return;
  tracks_.erase(tracks_.begin() + from);
  tracks_.insert(tracks_.begin() + index, row);
  // Must come before the renumbering, which sorts by y and would otherwise restore the old order.
  TrackPanel->ArrangeTrackPanels();
  RenumberTracks(true);
  TracksChanged = true;
  InvalidateTracks(true, false);
}

// Switches each selection to its opposite and back, so that both calls are real changes while the
// state ends as it was.
void TMehrSpurControl::ReapplyTrackSelection() {
  ForEachTrack([](TCustomSpurControl& track) {
    const bool selected = track.IsTrackSelected();
    track.SetTrackSelected(!selected);
    track.SetTrackSelected(selected);
  });
  // The 3D output's selected object device comes back with the 3D output.
}

void TMehrSpurControl::RefreshTrackHeaders() {
  ForEachTrack([](TCustomSpurControl& track) {
    if (!track.IsVisibleInView()) return;
    track.UpdateHeaderAndCursor();
    track.UpdateAddressDisplay();
  });
  // Cleared after the headers have been updated, so the flags still stand during the pass.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->ClearDeviceChangeFlags();
}

// ---- The scroll-zoom bar ----

void TMehrSpurControl::BindScrollZoomBar() {
  TScrollZoomBereichBar* bar = ScrollZoomBar;
  bar->OnAreaStartChanged = [this](TScrollZoomBar*, int64_t from, int64_t to) { OnBarAreaChanged(from, to); };
  bar->OnAreaStopChanged = [this](TScrollZoomBar*, int64_t from, int64_t to) { OnBarAreaChanged(from, to); };
  bar->OnLocatorChanged = [this](TScrollZoomBar*, int64_t from, int64_t to) { OnBarLocatorChanged(from, to); };
  bar->OnPositionChanged = [this](TScrollZoomBar*, int64_t from, int64_t to) { OnBarPositionChanged(from, to); };
  bar->OnBereichChanged = [this](TScrollZoomBar*, int64_t, int64_t) { OnBarRangeChanged(); };
  bar->OnMinChanged = [this](TScrollZoomBar*, int64_t, int64_t) { OnBarRangeChanged(); };
  bar->OnMaxChanged = [this](TScrollZoomBar*, int64_t, int64_t) { OnBarRangeChanged(); };
  bar->OnUpdateEvent = [](TScrollZoomBar*) {};
  // Takes the bar's starting values straight into the fields, so no change events are raised while
  // binding.
  Max = bar->GetMax();
  Min = bar->GetMin();
  ViewLength = bar->GetBereich();
  ViewStart = bar->GetPosition();
  AreaStop = bar->GetAreaStop();
  AreaStart = bar->GetAreaStart();
  Locator = bar->GetLocator();
  PreviousLocator = Locator;
  ZoomDirty = true;
  UpdateZoomFactors();
}

void TMehrSpurControl::SetOnMouseChangedLocator(std::function<void()> event) {
  OnMouseChangedLocator = event;
  // The callback is looked up when the bar reports, so setting an empty one simply silences it.
  ScrollZoomBar->OnMausChangedLocator = [this](TScrollZoomBar*) {
    if (OnMouseChangedLocator) OnMouseChangedLocator();
  };
}

// Serves range, minimum and maximum alike and takes over all the values, since the bar may adjust
// one when another changes. The old length is read first because SetMax can already change
// ViewLength.
void TMehrSpurControl::OnBarRangeChanged() {
  const int64_t oldLength = ViewLength;
  SetMin(ScrollZoomBar->GetMin());
  SetMax(ScrollZoomBar->GetMax());
  SetViewLength(ScrollZoomBar->GetBereich());
  SetViewStart(ScrollZoomBar->GetPosition());
  UpdateZoomFactors();
  if (ViewLength != oldLength) InvalidateTracks(false, false);
}

void TMehrSpurControl::OnBarAreaChanged(int64_t oldValue, int64_t newValue) {
  // Inside the control's own setters the setter reports the change itself.
  if (!settingArea_) {
    SetAreaStart(ScrollZoomBar->GetAreaStart());
    SetAreaStop(ScrollZoomBar->GetAreaStop());
  }
  // Just the span the edge moved across looks different, so the rest of the track is left alone.
  if (oldValue != newValue) ForEachTrack([&](TCustomSpurControl& track) { track.InvalidateTimeRange(0, 0, oldValue, newValue); });
}

void TMehrSpurControl::OnBarPositionChanged(int64_t oldValue, int64_t newValue) {
  SetViewStart(ScrollZoomBar->GetPosition());
  // Asked for here as well, because SetViewStart returns early when the view already has this
  // position.
  if (oldValue != newValue) ForEachTrack([](TCustomSpurControl& track) { track.RequestScroll(); });
}

void TMehrSpurControl::OnBarLocatorChanged(int64_t oldValue, int64_t newValue) {
  if (oldValue == newValue) return;
  // SetLocator has already saved the previous value and stored the new one. Saving again here
  // would make both equal, and the step by which the view follows would be 0.
  if (!settingLocator_) PreviousLocator = Locator;
  Locator = ScrollZoomBar->GetLocator();
  FollowLocator();
}

// True only if the engine is playing and this timeline is the one it plays; another timeline's
// playback does not count.
bool TMehrSpurControl::IsEnginePlaying() const {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->TransportState() == TransportPlay && engine->ActiveControl() == this;
}

// Updates the locator line in the tracks and, during playback in scroll mode 1 or 2, moves the
// view with it. The first track alone decides about scrolling, because the view is shared; the
// others just redraw their line when its pixel has changed.
void TMehrSpurControl::FollowLocator() {
  if (gLocatorFollowing) return;
  const TReentryGuard following(gLocatorFollowing);
  const bool playing = IsEnginePlaying();
  const int32_t mode = GetMehrSpurEditorWindow()->GetScrollMode();
  bool first = true;
  for (TSpurPanel* row : tracks_) {
    TCustomSpurControl* track = row->SpurControl();
    if (!track) continue;
    const bool followsView = first && playing && (mode == 1 || mode == 2);
    first = false;
    const int32_t x = track->TimeToPixel(true, Locator);
    if (!followsView) {
      if (x != track->GetLocatorX()) {
        track->DrawLocatorLine(true);
        track->DrawLocatorLine(false);
      }
      continue;
    }
    // Example with ViewLength 10000 and a MarginFraction of 0.1: the margin is 1000. From view
    // start 0, a locator at 9001 is beyond the right margin, so mode 1 jumps to 8001 and the
    // locator then stands one margin from the left edge.
    const int64_t margin = RoundToInt64(static_cast<long double>(ViewLength) * MarginFraction);
    const bool beyondMargins = Locator > ViewStart + ViewLength - margin || Locator < ViewStart + margin;
    if (mode == 1) {
      const int32_t lx = track->GetLocatorX();
      if (lx >= 0 && lx <= track->width() - 1 && x == lx) continue;
      track->DrawLocatorLine(true);
      // The jump lies between the two line calls, so the first works with the old view and the
      // second with the new one. Requiring Locator > margin keeps the new start above zero.
      if (Locator > margin && beyondMargins) SetViewStart(Locator - margin);
      track->DrawLocatorLine(false);
    } else {
      if (x == track->GetLocatorX()) {
        // Mode 2 moves the view by the locator's own step: from 4960 to 5000 a view start of 2000
        // becomes 2040, and the line stays where it is on screen.
        SetViewStart(ViewStart + Locator - PreviousLocator);
      } else if (Locator > margin) {
        track->DrawLocatorLine(true);
        SetViewStart(beyondMargins ? Locator - margin : ViewStart + Locator - PreviousLocator);
        track->DrawLocatorLine(false);
      } else {
        track->DrawLocatorLine(true);
        track->DrawLocatorLine(false);
      }
    }
  }
}

void TMehrSpurControl::SetMin(int64_t value) {
  if (value == Min) return;
  ScrollZoomBar->SetMin(value);
  // Read after the bar call: if the bar's event has already brought the new value in, both are
  // equal and the tracks are not repainted a second time.
  const int64_t old = Min;
  Min = ScrollZoomBar->GetMin();
  if (Min != old) InvalidateTracks(false, false);
}

void TMehrSpurControl::SetMax(int64_t value) {
  if (value == Max) return;
  ScrollZoomBar->SetMax(value);
  const int64_t old = Max;
  Max = ScrollZoomBar->GetMax();
  // The view follows the bar's clamps.
  ViewLength = ScrollZoomBar->GetBereich();
  ViewStart = ScrollZoomBar->GetPosition();
  ZoomDirty = true;
  if (Max != old) InvalidateTracks(false, false);
}

// Writes to the bar only if it differs, which ends the loop when the bar itself was the source,
// and then keeps the position the bar accepted.
void TMehrSpurControl::SetViewStart(int64_t value) {
  if (value == ViewStart) return;
  ViewChanged = true;
  if (ScrollZoomBar->GetPosition() != value) ScrollZoomBar->SetPosition(value);
  ViewStart = ScrollZoomBar->GetPosition();
  // The tracks are told at the change, not only when the bar next paints and reports it.
  ForEachTrack([](TCustomSpurControl& track) { track.RequestScroll(); });
  if (OnViewStartChanged) OnViewStartChanged(this);
}

// Takes the position back as well, since a longer view can push the start. It does not repaint the
// tracks; callers do that once all values are set.
void TMehrSpurControl::SetViewLength(int64_t value) {
  if (value == ViewLength) return;
  ViewChanged = true;
  ZoomDirty = true;
  if (ScrollZoomBar->GetBereich() != value) ScrollZoomBar->SetBereich(value);
  ViewLength = ScrollZoomBar->GetBereich();
  ViewStart = ScrollZoomBar->GetPosition();
  if (OnViewLengthChanged) OnViewLengthChanged(this);
}

void TMehrSpurControl::SetViewLengthAndStart(int64_t length, int64_t start) {
  // Hands both values to the bar in one call, so the new length is not limited by the old position
  // or the other way round. The setters below then just take the result over.
  ScrollZoomBar->SetBereichAndPosition(length, start);
  const int64_t oldLength = ViewLength;
  SetViewLength(ScrollZoomBar->GetBereich());
  SetViewStart(ScrollZoomBar->GetPosition());
  UpdateZoomFactors();
  if (oldLength != ViewLength) InvalidateTracks(false, false);
}

// Shows the range with a margin on both sides. With a MarginFraction of 0.1, a length of 8000
// gives 8000 / 0.8 = 10000, and the view starts 1000 before the range. A fraction of one half or
// more, or a result that is not finite or is below 1, gives a view length of 1.
void TMehrSpurControl::ZoomToRange(int64_t start, int64_t length) {
  const double denominator = 1.0 - 2.0 * double(MarginFraction);
  const double wanted = denominator > 0.0 ? double(length) / denominator : 1.0;
  const int64_t viewLength = std::isfinite(wanted) && wanted >= 1.0 ? RoundToInt64(wanted) : 1;
  SetViewLength(viewLength);
  // Uses the length the bar accepted, not the one asked for, so the margin fits the real view.
  SetViewStart(start - RoundToInt64(static_cast<long double>(ViewLength) * MarginFraction));
  InvalidateTracks(false, false);
}

// Recomputes only when ZoomDirty is set: a view of 960000 units on a track 800 pixels wide gives
// 1200 per pixel.
void TMehrSpurControl::UpdateZoomFactors() {
  if (!ZoomDirty) return;
  ZoomDirty = false;
  TCustomSpurControl* first = GetTrack(0);
  // Without a laid-out track the width the tracks will get stands in.
  const int32_t width = first ? first->width() : TrackPanel->width() - HeaderWidth - 3;
  if (width <= 0 || ViewLength <= 0) {
    // Zero means there is no usable scale yet, so check for it before dividing. It stays zero
    // until ZoomDirty is set again, as Relayout does.
    TimePerPixel = 0.0;
    return;
  }
  TimePerPixel = double(ViewLength) / width;
}

// Read the scale through this method; the field may be out of date while ZoomDirty is set.
double TMehrSpurControl::GetTimePerPixel() {
  UpdateZoomFactors();
  return TimePerPixel;
}

// Moves the locator through the bar and keeps what the bar accepted. The guard ignores nested
// calls and tells OnBarLocatorChanged that PreviousLocator is already saved; the time display is
// updated after the guard is released.
void TMehrSpurControl::SetLocator(int64_t value) {
  if (settingLocator_ || value == Locator) return;
  {
    const TReentryGuard setting(settingLocator_);
    PreviousLocator = Locator;
    Locator = value;
    if (ScrollZoomBar->GetLocator() != value) ScrollZoomBar->SetLocator(value);
    Locator = ScrollZoomBar->GetLocator();
  }
  GetMehrSpurEditorWindow()->UpdateTimeDisplay(this);
}

void TMehrSpurControl::SetAreaStart(int64_t value) {
  if (value == AreaStart) return;
  TakeAreaFromBar([&] { ScrollZoomBar->SetAreaStart(value); });
}

void TMehrSpurControl::SetAreaStop(int64_t value) {
  if (value == AreaStop) return;
  TakeAreaFromBar([&] { ScrollZoomBar->SetAreaStop(value); });
}

// Runs one change on the bar and reads both ends back, as moving one may push the other. The
// listeners run after the guard is released, so they may set the area themselves.
void TMehrSpurControl::TakeAreaFromBar(const std::function<void()>& change) {
  if (settingArea_) return;
  const int64_t oldStart = AreaStart, oldStop = AreaStop;
  {
    const TReentryGuard setting(settingArea_);
    change();
    AreaStart = ScrollZoomBar->GetAreaStart();
    AreaStop = ScrollZoomBar->GetAreaStop();
  }
  // Each end that moved reports once, also the end the other one pushed along.
  if (AreaStart != oldStart)
    for (auto& event : OnAreaStartChanged)
      if (event) event(this);
  if (AreaStop != oldStop)
    for (auto& event : OnAreaStopChanged)
      if (event) event(this);
}

void TMehrSpurControl::UpdateMaxFromProject() {
  // Goes through the bar, so a shorter project also pulls the view back into range.
  if (project_) SetMax(project_->GetProjectLength());
  ScrollZoomBar->SetSampleRate(int32_t(TGlobalMediaManager::UnitsPerSecond));
}

void TMehrSpurControl::UpdateProjectSettingsFromEngine() {
  projectSettings_->FetchFromEngine();
  RefreshTrackHeaders();
}

// ---- Volume ----

void TMehrSpurControl::OnVolumeSliderChanged() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !engine->WaveMixer()) return;
  // The slider is the mixer's master gain (100 % = 1024), not the players' output volume.
  engine->WaveMixer()->SetMasterGain(PercentToVolume1024(VolumeSlider->GetValue()));
  // Values set while a project loads must not mark it as modified.
  if (!engine->ProjectLoading.load() && engine->OutputUpdatesEnabled() && project_) project_->SetModified(true);
}

void TMehrSpurControl::UpdateVolumeSlider() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !engine->WaveMixer()) return;
  // Set silently, so that showing the mixer's gain does not return through OnVolumeSliderChanged
  // and mark the project as modified.
  VolumeSlider->SetValueSilent(Volume1024ToPercent(engine->WaveMixer()->GetMasterGain()));
}

// ---- Repaint ----

void TMehrSpurControl::RepaintNow() { repaint(); }

// With rebuildResources the cached drawing data goes in hidden tracks too, so they do not reappear
// with the old look. Visibility is marked dirty before it is asked, so the decision to repaint
// rests on the current layout.
void TMehrSpurControl::InvalidateTracks(bool resetVisibility, bool rebuildResources) {
  if (rebuildResources) DropTrackDrawingResources();
  ForEachTrack([&](TCustomSpurControl& track) {
    if (rebuildResources) {
      track.DropBandTiles();
      track.SetHeaderBitmapChanged(true);
      if (track.GetHeaderPanel()) track.GetHeaderPanel()->update();
    }
    if (resetVisibility) track.MarkVisibilityDirty();
    if (track.IsVisibleInView()) track.update();
  });
}

void TMehrSpurControl::InvalidateTracksOfClass(const TTrackClassDescriptor* trackClass) {
  ForEachTrack([&](TCustomSpurControl& track) {
    if (&track.TrackClass() == trackClass && track.IsVisibleInView()) track.update();
  });
}

void TMehrSpurControl::InvalidateTrack(const TTrackClassDescriptor* trackClass, int32_t address) {
  ForEachTrack([&](TCustomSpurControl& track) {
    if (&track.TrackClass() == trackClass && track.GetTrackAddress() == address && track.IsVisibleInView())
      track.update();
  });
}

void TMehrSpurControl::MarkTrackHeaderChanged(const TTrackClassDescriptor* trackClass, int32_t address) {
  ForEachTrack([&](TCustomSpurControl& track) {
    if (&track.TrackClass() == trackClass && track.GetTrackAddress() == address && track.IsVisibleInView())
      track.MarkHeaderChanged();
  });
}

void TMehrSpurControl::InvalidateTrackTime(const TTrackClassDescriptor* trackClass, int32_t address, int64_t from,
                                           int64_t to) {
  InvalidateTracksCommandArea(trackClass, address, from, to, nullptr);
}

// A null trackClass and an address of -1 match all tracks, and a class also matches those derived
// from it, unlike in InvalidateTrack. The two times may come in either order.
void TMehrSpurControl::InvalidateTracksCommandArea(const TTrackClassDescriptor* trackClass, int32_t address,
                                                   int64_t fromTime, int64_t toTime,
                                                   const TCommandClassDescriptor* commandClass) {
  if (fromTime > toTime) std::swap(fromTime, toTime);
  // Called before the null command class is replaced below, so the listener can still tell that no
  // particular class was named.
  if (OnCommandAreaChanged) OnCommandAreaChanged(trackClass, commandClass);
  if (!commandClass) commandClass = &TCustomCommand::ClassDescriptor();
  ForEachTrack([&](TCustomSpurControl& track) {
    if (!track.IsVisibleInView()) return;
    if (trackClass && !track.TrackClass().InheritsFrom(trackClass)) return;
    if (address != -1 && track.GetTrackAddress() != address) return;
    track.InvalidateCommandArea(commandClass, fromTime, toTime);
  });
}

void TMehrSpurControl::SetScrollZoomBarPosition(int64_t position) {
  if (!ScrollZoomBar) return;
  ScrollZoomBar->SetPosition(position);
  // The view follows now, also while the bar is not shown (its events wait for a paint).
  ScrollZoomBar->RepaintNow();
}

void TMehrSpurControl::MarkTracksChanged() {
  TracksChanged = true;
  ViewChanged = true;
}

// ---- The shared back buffer ----

bool TMehrSpurControl::BeginPaintBuffer(int32_t width, int32_t height) {
  // A nested call shares the outer painter and must not resize the image, since that would replace
  // it under an active painter.
  if (bufferNesting_ > 0) {
    ++bufferNesting_;
    return bufferPainter_ != nullptr;
  }
  TrackDrawingResources();
  width = std::max(1, width);
  height = std::max(1, height);
  // Grows each side on its own and keeps the larger one: an 800 by 60 image asked for 300 by 90
  // becomes 800 by 90.
  if (buffer_.isNull() || width > buffer_.width() || height > buffer_.height()) {
    buffer_ = QImage(std::max(width, buffer_.isNull() ? 0 : buffer_.width()),
                     std::max(height, buffer_.isNull() ? 0 : buffer_.height()), QImage::Format_ARGB32_Premultiplied);
    if (buffer_.isNull()) return false;
  }
  bufferPainter_ = std::make_unique<QPainter>();
  if (!bufferPainter_->begin(&buffer_)) {
    bufferPainter_.reset();
    return false;
  }
  ++bufferNesting_;
  return true;
}

void TMehrSpurControl::EndPaintBuffer(QPainter* target, const QRect& rect) {
  if (bufferNesting_ <= 0) return;
  // Only the outermost call copies to the screen: at nesting 2 the inner call just counts down to
  // 1.
  if (--bufferNesting_ > 0) return;
  // Painting has to be finished before the image is drawn elsewhere.
  if (bufferPainter_) bufferPainter_->end();
  bufferPainter_.reset();
  if (target) target->drawImage(rect.topLeft(), buffer_, rect);
}

// ---- Edit modes ----

void TMehrSpurControl::SetEditMode(uint8_t mode) {
  if (mode == EditMode) return;
  bool allowed = true;
  TCommandListmanager* store = Store();
  if (EditMode == EditModeScale) {
    // Leaving the stretcher's mode ends it, also when the new mode is refused.
    if (const TEditModeLeaveHandler& leave = EditModeLeaveHandlers()[5])
      leave(*this);
    else if (store)
      store->EndScaling();
  }
  // Leaving the locked mode asks for the password only if the project has one stored.
  if (EditMode == EditModeLocked && project_ && !project_->GetEditPassword().empty()) {
    const std::string stored = project_->GetEditPassword();
    std::string entry;
    if (stored == SilentLockMarker) {
      allowed = true;  // a marker left behind guards nothing
    } else {
      allowed = AskEditPassword("Password check", "Enter the password to disable locked-mode", entry) &&
                EditPasswordMatches(entry, stored);
    }
  }
  if (store) store->ClearNewCommands();
  if (allowed && mode < EditModeCount) {
    if (mode == EditModeLocked) {
      if (store) store->DeselectAll();
      // The marker asks for a lock without a dialog; it is used up here, so leaving the mode later
      // needs no password.
      if (project_ && project_->GetEditPassword() == SilentLockMarker) {
        project_->SetEditPassword("");
        EditMode = EditModeLocked;
      } else {
        std::string entry;
        // Cancelling the dialog leaves the mode unchanged. An empty entry locks without a
        // password, and otherwise the project gets the digest of the entry, not its text.
        if (AskEditPassword("Lock editing with a password?", "Enter a password", entry)) {
          if (project_) project_->SetEditPassword(entry.empty() ? std::string() : EditPasswordDigest(entry));
          EditMode = EditModeLocked;
        }
      }
    } else if (mode == EditModePaste || mode == EditModeScale || mode == EditModeWaveAutoFadeDown) {
      // Pasting needs a pasteable clipboard, the stretcher a selection it can start on, the
      // volume reduction a selected wave reference highlighted (that condition also makes it
      // the focused command).
      const TEditModeCondition& condition = EditModeConditions()[mode];
      // A missing or failing condition leaves the previous mode in place.
      if (condition && condition(*this)) EditMode = mode;
      if (mode == EditModePaste && store) store->SetFocusedCommand(nullptr);
    } else {
      EditMode = mode;
      if (EditModeTable[mode].DropFocus == 1 && store) store->SetFocusedCommand(nullptr);
    }
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->LowerUiPriority = EditMode == EditModeLocked;
    ForEachTrack([](TCustomSpurControl& track) { track.EditModeChanged(); });
  }
  // Also called after a refusal, so listeners have to read EditMode and not assume that the
  // requested mode was taken.
  if (OnEditModeChanged) OnEditModeChanged(this);
  NotifyRendererEditing(EditMode != EditModeLocked);
}

