// What the operator sees of the active timeline: zooms to fixed lengths, to the marked area,
// the selection or the whole project, the scrolls to marks and commands, the mouse wheel,
// the heights of the tracks and the selection of whole tracks. Each command of a toolbar
// group leaves itself in the group's do-last action, which the group's button repeats.
#include <QAction>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/Form_MehrspurEditor.h"
#include "editor/UpdatesHeld.h"
#include "editor/MehrspurEditor_Rules.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/Form_MOX.h"

namespace {

// Object names of the four do-last actions, one per toolbar group. They are looked up by name, so
// a renamed action must be renamed here too; otherwise the lookup finds nothing and its button
// stops following.
constexpr const char* kZoomGroup = "Action_Tracks_Zoom_DoLastZoom";
constexpr const char* kScrollGroup = "Action_Tracks_Scroll_DoLastScroll";
constexpr const char* kSizeGroup = "Action_Tracks_Size_DoLastSize";
constexpr const char* kSelectTracksGroup = "Action_Tracks_Select_DoLastSelect";

}  // namespace

// ---- Do-last actions ----

void TFormMehrspurEditor::CopyActionLook(const char* doLastName, const char* sourceName) {
  QAction* doLast = Action(doLastName);
  QAction* source = Action(sourceName);
  // If either name is unknown, nothing is changed and the earlier command stays in place. It also
  // keeps null pointers out of the map.
  if (!doLast || !source) return;
  // Only the pointer is kept, so the group's button later runs the source action itself. Icon and
  // hint are copies and do not follow later changes of the source.
  doLast_[doLast] = source;
  doLast->setIcon(source->icon());
  doLast->setToolTip(source->toolTip());
}

QAction* TFormMehrspurEditor::DoLastTarget(const char* doLastName) const {
  // Null until a command of the group has been recorded. An unknown name leads to null too, since
  // no entry has a null key.
  const auto it = doLast_.find(Action(doLastName));
  return it == doLast_.end() ? nullptr : it->second;
}

// ---- Zoom ----

void TFormMehrspurEditor::ZoomToMilliseconds(bool keepMouseAnchor, int64_t milliseconds) {
  TMehrSpurControl* control = nullptr;
  // Views are measured in the engine's reference time, so the milliseconds are converted first.
  if (GetActiveMehrSpurControl(control)) ZoomTo(keepMouseAnchor, TGlobalMediaManager::MSToRefTime(milliseconds));
}

void TFormMehrspurEditor::Zoom_In() {
  TMehrSpurControl* control = nullptr;
  // The mouse serves as the anchor only when a shortcut started the command. With a toolbar button
  // the pointer is on the button and says nothing about a place in the timeline.
  if (GetActiveMehrSpurControl(control)) ZoomTo(FExecutingShortCut, ZoomedInLength(control->GetViewLength()));
}

void TFormMehrspurEditor::Zoom_Out() {
  TMehrSpurControl* control = nullptr;
  // Follows the same anchor rule as Zoom_In. Neither of the two replaces the group's do-last
  // command.
  if (GetActiveMehrSpurControl(control)) ZoomTo(FExecutingShortCut, ZoomedOutLength(control->GetViewLength()));
}

void TFormMehrspurEditor::Zoom_Bereich() {
  TMehrSpurControl* control = nullptr;
  // Equal ends mean that no area is marked. The view and the do-last action then stay unchanged.
  if (!GetActiveMehrSpurControl(control) || control->GetAreaStart() == control->GetAreaStop()) return;
  int64_t length = control->GetViewLength();
  int64_t start = 0;
  // The length goes in as the present view length and comes back as the new one, together with the
  // start. The margin fraction leaves some room beside the area.
  FitSpanIntoView(control->GetAreaStart(), control->GetAreaStop(), control->GetMarginFraction(), length, start);
  // Length and start are handed over in one call, so no state appears in between with the new
  // length at the old place.
  control->SetViewLengthAndStart(length, start);
  control->InvalidateTracks(false, false);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_Area");
}

void TFormMehrspurEditor::Zoom_Selected() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TCommandListmanager* store = control->Store();
  // The bounds start reversed, so the first command found sets both. Commands from 5 to 8 and from
  // 20 to 30 give a span of 5 to 30.
  int64_t spanStart = MaxShowTime;
  int64_t spanEnd = 0;
  bool any = false;
  {
    // The store is held only while the selection is read, and the block ends before the view
    // changes. If access is refused, the command does nothing.
    TCommandStoreAccess access(store, false);
    if (!access) return;
    int32_t iterator = 0;
    for (TCustomCommand* c = store->FindFirstSelectedOfClass(&TCustomCommand::ClassDescriptor(), iterator); c;
         c = store->FindNextSelectedOfClass(&TCustomCommand::ClassDescriptor(), iterator)) {
      any = true;
      spanStart = std::min(spanStart, c->StartTime());
      // The end is taken from each command, as the one that starts last need not be the one that
      // ends last.
      spanEnd = std::max(spanEnd, c->StartTime() + c->Duration());
    }
  }
  // With nothing selected the bounds would still be reversed, from MaxShowTime down to 0, and must
  // not reach the fit.
  if (!any) return;
  int64_t length = control->GetViewLength();
  int64_t start = 0;
  FitSpanIntoView(spanStart, spanEnd, control->GetMarginFraction(), length, start);
  control->SetViewLengthAndStart(length, start);
  control->InvalidateTracks(false, false);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_Selected");
}

void TFormMehrspurEditor::Zoom_all() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  // The whole range from 0 to the timeline's maximum, without the margins used when fitting an
  // area or a selection.
  control->SetViewLengthAndStart(control->GetMax(), 0);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_All");
}

void TFormMehrspurEditor::Zoom_10min() {
  // The fixed lengths are given in milliseconds and leave the mouse anchor off, so the pointer has
  // no influence on where the view ends up.
  ZoomToMilliseconds(false, 600000);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_10min");
}

void TFormMehrspurEditor::Zoom_1min() {
  ZoomToMilliseconds(false, 60000);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_1min");
}

void TFormMehrspurEditor::Zoom_10s() {
  ZoomToMilliseconds(false, 10000);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_10s");
}

void TFormMehrspurEditor::Zoom_1s() {
  ZoomToMilliseconds(false, 1000);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_1s");
}

void TFormMehrspurEditor::Zoom_1zs() {
  // A tenth of a second is 100 ms.
  ZoomToMilliseconds(false, 100);
  CopyActionLook(kZoomGroup, "Action_View_Zoom_01s");
}

void TFormMehrspurEditor::Zoom_1to3() {
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !GetActiveMehrSpurControl(control)) return;
  // Makes the view three samples long. The lower bound of 1 keeps the length from rounding to 0,
  // which would be no view at all.
  ZoomTo(false, std::max<int64_t>(1, std::llround(engine->SamplesToRefTime(3))));
  CopyActionLook(kZoomGroup, "Action_View_Zoom_1to3");
}

// ---- Scroll ----

void TFormMehrspurEditor::Scroll_Anfang() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  // Moves only the start; the zoom is kept, as with the other scroll commands.
  control->SetViewStart(0);
  CopyActionLook(kScrollGroup, "Action_View_Scroll_ScrollTo0");
}

void TFormMehrspurEditor::Scroll_Ende() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  control->SetViewStart(MaxShowTime);  // the scroll bar keeps it at the end of the project
  CopyActionLook(kScrollGroup, "Action_View_Scroll_ScrollToEndOfProject");
}

void TFormMehrspurEditor::Scroll_AreaStart() {
  TMehrSpurControl* control = nullptr;
  // Without a marked area there is no start to go to, and the do-last action keeps its earlier
  // command.
  if (!GetActiveMehrSpurControl(control) || control->GetAreaStart() == control->GetAreaStop()) return;
  // Puts the start of the area in the middle of the view: a start of 100 with a view length of 40
  // gives a view from 80 to 120.
  control->SetViewStart(control->GetAreaStart() - control->GetViewLength() / 2);
  CopyActionLook(kScrollGroup, "Action_View_Scroll_ScrollToAreaStart");
}

void TFormMehrspurEditor::Scroll_AreaStop() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || control->GetAreaStart() == control->GetAreaStop()) return;
  // The same centring for the other end of the area.
  control->SetViewStart(control->GetAreaStop() - control->GetViewLength() / 2);
  CopyActionLook(kScrollGroup, "Action_View_Scroll_ScrolltoAreaEnd");
}

void TFormMehrspurEditor::Scroll_Locator() {
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !GetActiveMehrSpurControl(control)) return;
  // Uses the engine's position at the moment of the call. The view is centred once and the scroll
  // mode is not changed.
  control->SetViewStart(engine->GetPosition() - control->GetViewLength() / 2);
  CopyActionLook(kScrollGroup, "Action_View_Scroll_Locator");
}

// ---- The command popups' view items ----

void TFormMehrspurEditor::SetFocusedCommandView(bool zoom, bool atEnd) {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TCommandListmanager* store = control->Store();
  int64_t start = 0, duration = 0;
  {
    TCommandStoreAccess access(store, false);
    // A refused access and an absent focus both end as null, so one check covers them.
    TCustomCommand* focused = access ? store->GetFocusedCommand() : nullptr;
    if (!focused) return;
    // The times are copied while the store is held, as the pointer must not be used after the
    // block.
    start = focused->StartTime();
    duration = focused->Duration();
  }
  // Zooming comes first, because the centring below reads the view length again. In the other
  // order the command would be centred for the old length.
  if (zoom) ZoomToMilliseconds(true, 10000);
  // For a command from 200 to 260 with a view length of 40, the view starts at 180 for the start
  // and at 240 for the end.
  control->SetViewStart((atEnd ? start + duration : start) - control->GetViewLength() / 2);
}

// Fits the focused command into the view as Zoom_Selected does with the selection, but leaves the
// toolbar's do-last action alone.
void TFormMehrspurEditor::MenuItem_ZoomCommandToWindow() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  TCommandListmanager* store = control->Store();
  int64_t start = 0, end = 0;
  {
    TCommandStoreAccess access(store, false);
    TCustomCommand* focused = access ? store->GetFocusedCommand() : nullptr;
    if (!focused) return;
    // Start and end are copied out here, so the store is already free again when the view is
    // recalculated and repainted.
    start = focused->StartTime();
    end = focused->StartTime() + focused->Duration();
  }
  int64_t length = control->GetViewLength();
  int64_t viewStart = 0;
  FitSpanIntoView(start, end, control->GetMarginFraction(), length, viewStart);
  control->SetViewLengthAndStart(length, viewStart);
  control->InvalidateTracks(false, false);
}

// Both zoom items set a view of 10 seconds and differ only in the end they centre; the two scroll
// items keep the present zoom.
void TFormMehrspurEditor::MenuItem_ZoomCommandToFirstSecond() { SetFocusedCommandView(true, false); }
void TFormMehrspurEditor::MenuItem_ZoomCommandToLastSecond() { SetFocusedCommandView(true, true); }
void TFormMehrspurEditor::MenuItem_ScrollToCommandStart() { SetFocusedCommandView(false, false); }
void TFormMehrspurEditor::MenuItem_ScrollToCommandEnd() { SetFocusedCommandView(false, true); }

// ---- Mouse wheel ----

bool TFormMehrspurEditor::FormMouseWheel(QObject*, Qt::KeyboardModifiers shift, int wheelDelta, QPoint) {
  TMehrSpurControl* control = nullptr;
  // The result false leaves the wheel to others, for example while a text field has the focus.
  if (ActiveControlTakesKeys() || !GetActiveMehrSpurControl(control)) return false;
  // Other modifier bits, such as the one for the keypad, are masked out so that the exact
  // comparisons below still match.
  const Qt::KeyboardModifiers keys = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // A usual wheel notch of 120 becomes 40 pixels.
  const int32_t pixels = wheelDelta / 3;
  if (keys == Qt::NoModifier) {
    control->ScrollTracksBy(pixels);
  } else if (keys == Qt::ShiftModifier) {
    // Converts the pixels to time at the present zoom, so a notch moves the view equally far on
    // screen at each zoom level. A positive delta leads to earlier times.
    control->SetViewStart(control->GetViewStart() -
                          std::llround(control->GetTimePerPixel() * static_cast<double>(pixels)));
  } else if (keys == Qt::ControlModifier) {
    // A negative delta, the wheel turned towards the user, zooms in; a positive one zooms out.
    if (wheelDelta < 0)
      Zoom_In();
    else
      Zoom_Out();
  } else if (keys == (Qt::ControlModifier | Qt::ShiftModifier)) {
    // The two factors are reciprocals, so a notch one way and a notch back return to the earlier
    // height, apart from rounding.
    control->GetTrackPanelWidget()->ScaleHeight(wheelDelta < 0 ? 1.2 : 0.8333333333333334);
  }
  // Also returned for combinations without a function, such as Alt: with an active timeline the
  // wheel counts as handled.
  return true;
}

// ---- Track heights ----

void TFormMehrspurEditor::SetTrackSizes(uint8_t sizeKind) {
  static constexpr const char* kSources[3] = {"Action_Tracks_Size_Small", "Action_Tracks_Size_Normal",
                                              "Action_Tracks_Size_Big"};
  TMehrSpurControl* control = nullptr;
  // Without tracks there is nothing to resize or centre, and the do-last action is kept.
  if (!GetActiveMehrSpurControl(control) || control->GetTrackCount() == 0) return;
  const int32_t clientHeight = control->TrackAreaHeight();
  // The panel's offset within the visible area; it is negative once the tracks are scrolled down.
  const int32_t panelTop = control->GetTrackPanelWidget()->y();
  int32_t found = -1;
  {
    // Holds back repainting while the rows change their height. The block ends before the
    // centring, so only the finished layout is drawn.
    TUpdatesHeld hidden(control);
    int32_t nearest = 0;
    TSpurPanel* selectedRow = nullptr;
    for (int32_t i = 0; i < control->GetTrackCount(); ++i) {
      TCustomSpurControl* track = control->GetTrack(i);
      if (!track || !track->IsTrackSelected()) continue;
      TSpurPanel* row = control->GetTrackPanel(i);
      // Distance between the row's middle and that of the visible area. A row at 300 with height
      // 40, a panel at -200 and a visible height of 400 give |300 + 20 - 200 - 200| = 80.
      const int32_t distance = std::abs(row->y() + row->height() / 2 + panelTop - clientHeight / 2);
      // Of the selected tracks, the one nearest the middle is kept for the centring; at equal
      // distance the first one stays.
      if (found < 0 || distance < nearest) {
        found = i;
        nearest = distance;
      }
      // Any selected row will do for the call below, so simply the last one found remains.
      selectedRow = row;
    }
    if (selectedRow) {
      selectedRow->SetRowHeightForSize(sizeKind, true);
    } else {
      // Without a selection the track in the middle is looked up before the heights change;
      // afterwards another one could lie there.
      found = control->TrackIndexAtY(clientHeight / 2);
      for (int32_t i = 0; i < control->GetTrackCount(); ++i)
        if (TSpurPanel* row = control->GetTrackPanel(i)) row->SetRowHeightForSize(sizeKind, false);
    }
  }
  // Row positions have changed with the heights, so the remembered track is brought to the middle
  // by its index. With -1 no track was found and the scroll position stays.
  if (found >= 0) control->CenterTrackByIndex(found);
  control->RepaintVerticalBar();
  // The kind is the index into the three names, so a higher value must not get that far.
  if (sizeKind < 3) CopyActionLook(kSizeGroup, kSources[sizeKind]);
}

void TFormMehrspurEditor::TrackHeightFromHeader(TCustomSpurControl* track, uint8_t sizeKind) {
  // Takes the row from the clicked track directly, without needing an active timeline. The false
  // differs from the call for selected rows in SetTrackSizes.
  if (track && track->GetTrackPanel()) track->GetTrackPanel()->SetRowHeightForSize(sizeKind, false);
}

// The kinds are numbered as in SetTrackSizes: 0 small, 1 normal, 2 big.
void TFormMehrspurEditor::MinimumTrackHeight(TCustomSpurControl* track) { TrackHeightFromHeader(track, 0); }
void TFormMehrspurEditor::TracksToStandardTrackHeight(TCustomSpurControl* track) { TrackHeightFromHeader(track, 1); }
void TFormMehrspurEditor::TracksToBigSize(TCustomSpurControl* track) { TrackHeightFromHeader(track, 2); }

void TFormMehrspurEditor::TracksToFitPanelsWindow(TCustomSpurControl* track) {
  // The timeline comes from the track itself and not from the active one, so the command acts
  // where the click was made.
  TMehrSpurControl* control = track ? track->GetOwner() : nullptr;
  TSpurPanel* row = track ? track->GetTrackPanel() : nullptr;
  if (!control || !row) return;
  {
    TUpdatesHeld hidden(control);
    const int32_t clientHeight = control->TrackAreaHeight();
    if (track->IsTrackSelected()) {
      // The clicked track is one of them, so the count is at least 1.
      const int32_t selected = std::max(1, control->SelectedTrackCount());
      // Shares the visible height among the selected tracks: 900 pixels with three of them give
      // 300 each. The division drops a remainder.
      row->SetRowHeight(clientHeight / selected);
    } else {
      row->SetRowHeight(clientHeight);
    }
    // The rows must be arranged anew before y is read below; until then it may still hold the
    // place from before the resize.
    control->GetTrackPanelWidget()->ArrangeTrackPanels();
    // Shifting the panel up by the row's own offset brings the clicked row to the top edge, as far
    // as the clamping allows.
    control->GetTrackPanelWidget()->SetTopClamped(-row->y());
  }
  control->RepaintVerticalBar();
}

// ---- Track selection ----

void TFormMehrspurEditor::SelectTrack(TCustomSpurControl* track) {
  // Toggles just this track and leaves the selection of the others alone.
  if (track) track->SetTrackSelected(!track->IsTrackSelected());
}

void TFormMehrspurEditor::SelectAllTracks(TCustomSpurControl* track) {
  TMehrSpurControl* control = track ? track->GetOwner() : nullptr;
  if (!control) return;
  // Decided once before the loop, as the loop also changes the clicked track. All tracks take the
  // opposite of its earlier state: if it was selected, all are deselected.
  const bool selected = !track->IsTrackSelected();
  for (int32_t i = 0; i < control->GetTrackCount(); ++i)
    if (TCustomSpurControl* t = control->GetTrack(i)) t->SetTrackSelected(selected);
}

// Works like SelectAllTracks but reaches only tracks of the clicked one's class. Tracks of other
// classes keep their state.
void TFormMehrspurEditor::SelectAllTracksOfSelfClass(TCustomSpurControl* track) {
  TMehrSpurControl* control = track ? track->GetOwner() : nullptr;
  if (!control) return;
  const bool selected = !track->IsTrackSelected();
  // Classes are compared by the address of their descriptor, so two tracks match only when they
  // refer to the same descriptor object.
  for (int32_t i = 0; i < control->GetTrackCount(); ++i)
    if (TCustomSpurControl* t = control->GetTrack(i); t && &t->SpurClass() == &track->SpurClass())
      t->SetTrackSelected(selected);
}

void TFormMehrspurEditor::TracksSelect_All() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  // Sets each track outright instead of toggling it, so a mixed selection also ends up fully
  // selected.
  for (int32_t i = 0; i < control->GetTrackCount(); ++i)
    if (TCustomSpurControl* t = control->GetTrack(i)) t->SetTrackSelected(true);
  // The button then offers the opposite.
  CopyActionLook(kSelectTracksGroup, "Action_Tracks_Select_None");
}

void TFormMehrspurEditor::Tracks_Select_None() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  for (int32_t i = 0; i < control->GetTrackCount(); ++i)
    if (TCustomSpurControl* t = control->GetTrack(i)) t->SetTrackSelected(false);
  // The counterpart of TracksSelect_All: after each of the two the group's button holds the other
  // one, so pressing it repeatedly alternates between all and none.
  CopyActionLook(kSelectTracksGroup, "Action_Tracks_Select_All");
}
