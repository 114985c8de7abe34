// Pictures, videos and sound files dropped on an object track: new objects cross-fading over
// several object tracks, or the picture, video or mask of the object under the mouse.
//
// The store's exclusive access is never held while the operator is asked something: the
// drop-action menu opens after the drop event has returned, and the ESC question comes
// between two files with the access left. The undo step prepared at the drop is stored
// after the answer, so a drop stays one step.
#include <QTimer>
#include <algorithm>
#include <optional>

#include "editor/MehrSpur_Component.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "foundation/UserDialogs.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "project/MehrSpur_Projekt.h"
#include "ui/Progress_Dlg.h"

namespace {

using TDroppedLoad = TLumaGRIDObjectLoadObjectCommand;

// Times here are milliseconds and have to go through MSToRefTime before they meet a command's
// start or duration. The initial values hold while there is no media engine: 2000 + 2000 + 2000
// gives a 6 second object.
struct TDropSettings {
  int64_t FadeMs = 2000, ShowMs = 2000;
  bool FitToVideo = true;
  int64_t FitMaxMs = 36000000;
};
TDropSettings DropSettings() {
  TDropSettings s;
  // The pointer is loaded once, so the null check and the four reads below concern the same
  // engine.
  if (const TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    s.FadeMs = engine->ProjectBlock.ACC_ImageFadeTime;
    s.ShowMs = engine->ProjectBlock.ACC_ImageShowTime;
    s.FitToVideo = engine->ProjectBlock.ACC_FitCommandLengthToVideo;
    s.FitMaxMs = engine->ProjectBlock.ACC_FitCommandLengthToVideo_MaxLength;
  }
  return s;
}

bool IsDroppableMedia(const std::string& name) { return IsImageFile(name) || IsStreamingMediaFile(name); }

int64_t DroppedEnd(const TCustomCommand* c) { return c->StartTime() + c->Duration(); }

// The first colour fade of address ending at or after start and starting by limit.
TCustomCommand* FadeAtObjectStart(TCommandListmanager& store, int32_t address, int64_t start, int64_t limit,
                                  bool defaultsOnly) {
  TCommandList* list =
      store.GetCommandList(&TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor(), address, false);
  if (!list) return nullptr;
  // The walk counts on the list being in order of start time, because the first live fade that
  // begins after limit ends the search.
  for (int32_t i = 0; i < list->Size(); ++i) {
    auto* c = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(list->At(i));
    // A fade that ends exactly at start still counts. With start 10 s and limit 12 s, a fade from
    // 8 to 10 s is taken, one from 8 to 9.9 s is passed over, and one that begins at 12.1 s ends
    // the search with null.
    if (!c || c->IsDeleted() || DroppedEnd(c) < start) continue;
    if (c->StartTime() > limit) return nullptr;
    // One value that differs from its default rejects the fade and ends the search. Later fades
    // are not tried, so a fade with its own colours stays out of the group.
    if (defaultsOnly)
      for (int32_t v = 0; v < c->GetValueCount(); ++v)
        if (c->GetValue(v) != c->GetDefaultValue(v)) return nullptr;
    return c;
  }
  return nullptr;
}

// The new object's fade-in and the fade-outs of the other tracks' objects at its start
// become one group; true when there was a fade-out to group with.
bool GroupCrossFadeColourCommands(TCommandListmanager& store, TDroppedLoad& load,
                                  const std::vector<TLumaGRIDObjectSpurControl*>& tracks) {
  // DropNewObjects calls this while it holds its own exclusive access, so the two accesses nest.
  TCommandStoreAccess access(&store, true);
  // GroupSelected works on the selection. It therefore has to start empty, and adding has to be on
  // so that the fade-outs join the fade-in instead of taking its place.
  store.DeselectAll();
  store.SetAddToSelection(true);
  const int64_t start = load.StartTime(), limit = start + load.GetEffectiveFadeInArea();
  bool grouped = false;
  // The new object's own fade-in is taken whatever its values are. Without one there is nothing to
  // cross-fade with, and the other tracks are not searched.
  if (TCustomCommand* fadeIn = FadeAtObjectStart(store, load.Address(), start, limit, false)) {
    store.SelectCommand(fadeIn);
    for (TLumaGRIDObjectSpurControl* track : tracks) {
      // On the object's own address the search would find the fade-in again and count it as a
      // fade-out.
      if (track->GetTrackAddress() == load.Address()) continue;
      if (TCustomCommand* fadeOut = FadeAtObjectStart(store, track->GetTrackAddress(), start, limit, true)) {
        store.SelectCommand(fadeOut);
        grouped = true;
      }
    }
    if (grouped) store.GroupSelected(false, "");
  }
  // Runs whether or not a group was made, so neither the selection nor the adding mode leaks into
  // the next file.
  store.DeselectAll();
  store.SetAddToSelection(false);
  return grouped;
}

// Whether command still lives on address (the pointer is only compared).
bool StillInStore(TCommandListmanager& store, const TDroppedLoad* command, int32_t address) {
  TCommandStoreAccess access(&store, false);
  // Commands are looked up by address, so one that was moved to another address since the drop
  // counts as gone as well.
  TCommandList* list = store.GetCommandList(&TDroppedLoad::ClassDescriptor(), address, false);
  if (!list) return false;
  // The pointer is followed only after the list has turned out to hold it. A command that was
  // freed in the meantime is simply not found.
  for (int32_t i = 0; i < list->Size(); ++i)
    if (list->At(i) == command) return !command->IsDeleted();
  return false;
}

// On the grid when it is on, else moved by the magnet (20 pixels) when that is on.
int64_t DropTime(TMehrSpurControl& control, int32_t /*x*/, int64_t time) {
  IMehrSpurEditorWindow* window = GetMehrSpurEditorWindow();
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // The grid wins over the magnet. Both results are kept from going below zero, as snapping may
  // move a time near the start to the left.
  if (window && engine && window->IsGridSnapActive()) return std::max<int64_t>(0, engine->SnapToGrid(time));
  TCommandListmanager* store = control.Store();
  if (!store) return time;
  TCommandStoreAccess access(store, false);
  return std::max<int64_t>(0, store->SnapTime(nullptr, false, time, float(control.GetTimePerPixel()), false, 20));
}

// The drag's preview command while it exists and is of that kind.
template <class T>
T* DropPreview(TMehrSpurControl& control) {
  // A preview of the other kind gives null too, for instance just after the mouse went from the
  // modifier row to the object row. The callers then use the mouse time instead of the preview's
  // start.
  auto* c = dynamic_cast<T*>(control.DragInsertCommand);
  return c && !c->IsDeleted() ? c : nullptr;
}

// The command of that class on the track whose box holds the point, the preview aside.
TCustomCommand* CommandAtDropPoint(TCustomSpurControl& track, TCommandListmanager& store,
                                   const TCommandClassDescriptor* commandClass, QPoint at, const TCustomCommand* preview) {
  TCommandStoreAccess access(&store, false);
  return track.FindCommandAtPoint(store.GetCommandList(commandClass, track.GetTrackAddress(), false), at, preview);
}

// Deletes the drag's preview; the interactive edit it was in ends with it.
void DeleteDropPreview(TMehrSpurControl& control, TCommandListmanager& store) {
  TCustomCommand* c = control.DragInsertCommand;
  if (!c) return;
  TCommandStoreAccess access(&store, true);
  // The interactive edit is ended while the command is still live, then the command is deleted and
  // the control forgets it, so that the next hover starts with a new preview. The indexes are
  // rebuilt last, when the command is already marked as deleted.
  store.ClearInProgress(nullptr);
  if (!c->IsDeleted()) c->Delete();
  control.SetDragInsertCommand(nullptr);
  store.RebuildIndexes(false, true);
}

// Where the preview of that duration goes for time: after the command before it when that
// has not ended by time (plus gap, an object's least preload), before the next one's load
// time when it would reach it, else at time.
// Worked out before the preview is made or moved, so its neighbours keep their lengths.
int64_t PlacedDropTime(TCommandListmanager& store, const TCommandClassDescriptor* commandClass, int32_t address,
                       const TCustomCommand* preview, int64_t duration, int64_t time, int64_t gap) {
  // The whole list is scanned for the nearest neighbour on each side, so its order does not matter
  // here. The preview is left out, or it would be pushed away by its own old position.
  TCustomCommand *previous = nullptr, *next = nullptr;
  if (TCommandList* list = store.GetCommandList(commandClass, address, false))
    for (int32_t i = 0; i < list->Size(); ++i) {
      TCustomCommand* c = list->At(i);
      if (!c || c == preview || c->IsDeleted()) continue;
      // A command that starts exactly at time counts as the next one, not as the previous one.
      if (c->StartTime() < time) {
        if (!previous || c->StartTime() > previous->StartTime()) previous = c;
      } else if (!next || c->StartTime() < next->StartTime()) {
        next = c;
      }
    }
  // With a command from 0 to 5 s, a gap of 1 s and the mouse at 4 s, the preview goes to 6 s.
  if (previous && time < DroppedEnd(previous) + gap) return DroppedEnd(previous) + gap;
  // Merely touching the next command's gap is enough to move. For a next start of 12 s, duration 6
  // s, gap 1 s and time 7 s, 7 + 6 + 1 = 14 reaches 12, so the preview goes to 12 - 1 - 6 = 5 s.
  if (next && time + duration + gap >= next->StartTime())
    return std::max<int64_t>(0, next->StartTime() - gap - duration);
  return time;
}

// While files hover over empty space: the preview of what the drop makes, created once (of
// 2 x F + S, edited and selected) and then moved with the mouse, onto this track's address.
void HoverDropPreview(TLumaGRIDObjectSpurControl& track, TMehrSpurControl& control, TCommandListmanager& store,
                      const TCommandClassDescriptor* commandClass, int64_t time, int64_t gap) {
  {
    TCommandStoreAccess access(&store, true);
    TCustomCommand* preview = control.DragInsertCommand;
    // Moving between the modifier row and the object row changes the class wanted. The old preview
    // cannot be converted, so it is deleted and the branch below makes a new one.
    if (preview && (preview->IsDeleted() || &preview->Descriptor() != commandClass)) {
      if (!preview->IsDeleted()) preview->Delete();
      control.SetDragInsertCommand(nullptr);
      preview = nullptr;
    }
    const int32_t address = track.GetTrackAddress();
    if (!preview) {
      const TDropSettings settings = DropSettings();
      // Fade-in, show time and fade-out: with 2000 ms each this is 6000 ms, the same length
      // AssignDroppedMedia gives a picture at the drop.
      const int64_t duration = TGlobalMediaManager::MSToRefTime(2 * settings.FadeMs + settings.ShowMs);
      store.DeselectAll();
      preview = CreateCommands(track, commandClass, address,
                               PlacedDropTime(store, commandClass, address, nullptr, duration, time, gap), false, 3,
                               false, nullptr, nullptr);
      // Comes before the null check, so the store's list of new commands is cleared even when
      // nothing could be created.
      store.ClearNewCommands();
      if (!preview) return;
      preview->SetDuration(duration);
      // The control remembers the preview from here on. Later hovers move it, and
      // DeleteDropPreview finds it through the same field.
      control.SetDragInsertCommand(preview);
      store.ClearInProgress(preview);
      store.SetCommandInProgress(preview, InProgressMove);
      store.SelectCommand(preview);
    } else {
      // The address changes first, because the new place is worked out among the neighbours on the
      // track now under the mouse.
      if (preview->Address() != address) preview->ChangeAddress(address);
      preview->MoveToTime(PlacedDropTime(store, commandClass, address, preview, preview->Duration(), time, gap));
    }
    store.RebuildIndexes(false, true);
  }
  track.update();
}

}  // namespace

// The square at the right end of the object's box where a drop means the mask instead of the
// picture. The box begins at the preload, not at the start time. A box narrower than two squares
// gives an empty rectangle, which contains no point, so a drop there changes the picture.
QRect LoadObjectPreviewRect(TLumaGRIDObjectLoadObjectCommand& command, TCustomSubTracksSpurControl& track) {
  const int32_t top = track.GetSubTrackTopOn(&command.Descriptor());
  const int32_t xl = track.TimeToPixel(true, command.StartTime() - command.GetEffectivePreloadTime());
  const int32_t xe = track.TimeToPixel(true, DroppedEnd(&command));
  if (xe - xl < 2 * kLoadObjectPreviewSize) return {};
  return QRect(xe - kLoadObjectPreviewSize, top, kLoadObjectPreviewSize, kLoadObjectPreviewSize);
}

// The number of tracks needed so that each object has ended at least 3000 ms before its track is
// used again. Objects start fade + show apart, since each begins one fade before the previous one
// ends, so a track's turn comes round after p times that. With 2000 ms each, 4000 * 2 = 8000 is
// less than 9000 but 4000 * 3 = 12000 is enough, giving 3. When no p up to the number of files
// suffices, each file gets its own track, and the result is at least 1.
int32_t DropTrackCount(int32_t files, int64_t fadeMs, int64_t showMs) {
  for (int32_t p = 2; p <= files; ++p)
    if ((fadeMs + showMs) * p >= showMs + 2 * fadeMs + 3000) return p;
  return std::max(files, 1);
}

// Shared by new objects and by drops on an existing one; fitLength is true only for new ones, so
// an existing object keeps its duration. A sound or video file goes into the media object, a
// picture into image slot 0.
void AssignDroppedMedia(TLumaGRIDObjectLoadObjectCommand& command, const std::string& fileName, bool fitLength) {
  const TDropSettings settings = DropSettings();
  int64_t durationMs = 2 * settings.FadeMs + settings.ShowMs;
  // Taken before the media changes, because the texture sizes are adapted further down with the
  // count from before.
  const int32_t vertices = command.EstimateVertexCount();
  TKEL_StreamingMediaDataObject* media = command.MediaData();
  if (IsStreamingMediaFile(fileName) && media) {
    media->BeginUpdate();
    media->SetSourceType(0);
    media->SetSourceName(fileName);
    media->EndUpdate(true);
    // These stay zero when the file cannot be read or has no informator. Sound and video are then
    // both switched off, and the length falls back to fade and show times.
    int32_t videos = 0, audios = 0;
    int64_t lengthMs = 0;
    if (media->BeginRead()) {
      if (TKEL_MediaInformator* info = media->GetInformator()) {
        videos = info->GetVideoStreamCount();
        audios = info->GetAudioStreamCount();
        // The first video stream sets the length, and the first audio stream does so only in a
        // file without video.
        if (videos > 0)
          lengthMs = info->GetVideoStreamInfos(0).DurationMS;
        else if (audios > 0)
          lengthMs = info->GetAudioStreamInfos(0).DurationMS;
      }
      media->EndRead();
    }
    media->SetAudioEnabled(audios > 0);
    command.SetStreamAudio(audios > 0);
    media->SetVideoEnabled(videos > 0);
    command.SetStreamVideo(videos > 0);
    // Takes the highest slot that already plays the video, else slot 0: if slots 0 and 2 play it,
    // slot 2 is used. For a sound file that slot's playback is switched off.
    int32_t slot = 0;
    for (int32_t i = 2; i >= 0; --i)
      if (command.GetVideoPlayback(i)) {
        slot = i;
        break;
      }
    command.SetVideoPlayback(slot, videos > 0);
    // A 45 s video gives 45000 ms, and one of 11 hours is cut to 36000000 ms with the initial
    // limit. An unknown length of 0 keeps the default duration.
    if (settings.FitToVideo && lengthMs > 0) durationMs = std::min(lengthMs, settings.FitMaxMs);
  } else if (IsImageFile(fileName)) {
    command.SetVideoPlayback(0, false);
    command.SetImageFileName(0, fileName);
    // The picture has just taken slot 0 from the video. The streams are switched off only when no
    // other slot still shows it, otherwise the video goes on there.
    if (!command.GetVideoPlayback(0) && !command.GetVideoPlayback(1) && !command.GetVideoPlayback(2)) {
      command.SetStreamVideo(false);
      command.SetStreamAudio(false);
      if (media) media->ResetFilterChoices(false);
    }
  }
  if (fitLength) command.SetDuration(TGlobalMediaManager::MSToRefTime(durationMs));
  // Has to follow the assignment above, since HasVideoStream is to answer for the new media.
  command.AdaptTextureSizesToMedia(command.HasVideoStream(), vertices);
  command.UpdateImageFiles(false, false);
  command.NotifyObjectDevice(false);
}

void TLumaGRIDObjectSpurControl::SetDropHint(const std::string& hint) {
  dropHint_ = hint;
  MouseHint = hint;
  ShowMouseHint();
}

void TLumaGRIDObjectSpurControl::DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x,
                                                  int32_t y, uint8_t state, bool& accept) {
  TLumaGRIDCustomSpurControl::DragOverFileList(sender, files, x, y, state, accept);
  // Whatever the base class has accepted is left to it, and a locked editor shows neither hint nor
  // preview.
  if (accept || !Owner || Owner->GetEditMode() == EditModeLocked) return;
  // State 1 ends the hover: the hint and the preview go, so nothing of the drag stays in the
  // project.
  if (state == 1) {
    SetDropHint("");
    if (TCommandListmanager* store = Owner->Store(); store && Owner->DragInsertCommand) {
      store->SetBulkInsertMode(false);
      store->SetKeepEditedCommand(false);
      DeleteDropPreview(*Owner, *store);
    }
    return;
  }
  if (state == 0 || state == 2) accept = HandleDroppedFiles(false, x, y, files);
}

void TLumaGRIDObjectSpurControl::DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x,
                                              int32_t y) {
  if (!HandleDroppedFiles(true, x, y, files)) TLumaGRIDCustomSpurControl::DropFileList(sender, files, x, y);
}

// Hover and drop share this path so that both find the same rows and time. For a hover the result
// says whether a drop is accepted; for a drop, false hands the files on to the base class.
bool TLumaGRIDObjectSpurControl::HandleDroppedFiles(bool drop, int32_t x, int32_t y,
                                                    const std::vector<std::string>& files) {
  // The first file decides: if it is no picture, video or sound file the whole drop is refused,
  // even when later ones are. This also guarantees that the filtered list below is not empty,
  // which media.front() relies on.
  if (!Owner || Owner->GetEditMode() == EditModeLocked || files.empty() || !IsDroppableMedia(files.front()))
    return false;
  TCommandListmanager* store = Owner->Store();
  if (!store) return false;
  // The main window's edits and the idle work wait while the files go in: the abort question
  // between two files leaves the store free.
  TProgramBusyScope busy;
  std::vector<std::string> media;
  for (const std::string& f : files)
    if (IsDroppableMedia(f)) media.push_back(f);
  const int32_t mode = Owner->GetEditMode();
  // In the other edit modes an existing object or modifier can still take the file, but nothing
  // new is created.
  const bool mayCreate = mode == EditModeEditing || mode == EditModeLumaGRIDInsertSingle;
  const int64_t time = DropTime(*Owner, x, std::max<int64_t>(0, PixelToTime(x, true)));

  // A picture on the modifier row: that modifier's picture, or a new modifier with it.
  const TCommandClassDescriptor* modifierClass = &TLumaGRIDModifierLoadObjectCommand::ClassDescriptor();
  const int32_t modifierTop = GetSubTrackTopOn(modifierClass);
  if (IsImageFile(media.front()) && GetSubTrackHeightOn(modifierClass) > 0 && y > modifierTop &&
      y < GetDrawBottomOn(modifierClass)) {
    const auto* preview = DropPreview<TLumaGRIDModifierLoadObjectCommand>(*Owner);
    // The row was already settled by y, so the search uses a fixed point just below the row's top
    // and depends on x alone.
    auto* modifier = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(
        CommandAtDropPoint(*this, *store, modifierClass, QPoint(x, modifierTop + 1), preview));
    // The preview makes way for a modifier under the mouse, and at the drop for the new one
    // where it stood, so the undo step's state before holds no preview.
    const int64_t at = preview && !modifier ? preview->StartTime() : time;
    // The preview's start was read just before, because the pointer must not be used once the
    // preview is deleted.
    if (modifier || drop) DeleteDropPreview(*Owner, *store);
    const std::string name = modifierClass->GetCommandName();
    if (!drop) {
      if (!modifier && mayCreate) HoverDropPreview(*this, *Owner, *store, modifierClass, time, 0);
      SetDropHint(modifier    ? "Change image of " + name + "[" + std::to_string(Address) + "]"
                  : mayCreate ? "Create " + name + " at " + TGlobalMediaManager::TimeToStr(time)
                              : std::string());
      return modifier || mayCreate;
    }
    SetDropHint("");
    if (!modifier && !mayCreate) return false;
    const std::string undoText = "lumaGRID-track: Dropping 1 file(s): " + ExtractFileNameOrURL(media.front());
    // The first call prepares the state before the change and the second, after it, stores the
    // step. Both use the same text and are made without holding the store's access.
    Owner->SaveUndoVersion(undoText, true, false, false);
    {
      TCommandStoreAccess access(store, true);
      if (!modifier) {
        modifier = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(
            CreateCommands(*this, modifierClass, Address, at, false, 3, false, nullptr, nullptr));
        const TDropSettings settings = DropSettings();
        if (modifier) modifier->SetDuration(TGlobalMediaManager::MSToRefTime(2 * settings.FadeMs + settings.ShowMs));
      }
      if (modifier) {
        modifier->SetModifierImage(media.front());
        modifier->UpdateModifierImage(true);
      }
      store->ClearNewCommands();
    }
    Owner->SaveUndoVersion(undoText, false, true, false);
    update();
    return true;
  }

  // Stays null when several files are dropped, so these become new objects even with an object
  // under the mouse.
  TDroppedLoad* target = nullptr;
  const auto* preview = DropPreview<TDroppedLoad>(*Owner);
  if (media.size() == 1 || !drop)
    target = dynamic_cast<TDroppedLoad*>(
        CommandAtDropPoint(*this, *store, &TDroppedLoad::ClassDescriptor(),
                           QPoint(x, GetSubTrackTopOn(&TDroppedLoad::ClassDescriptor()) + 1), preview));
  const bool maskZone = target && LoadObjectPreviewRect(*target, *this).contains(x, y);
  const int64_t at = preview && !target ? preview->StartTime() : time;
  // Also removes a preview left from a mode that allowed creating. At the drop this has to happen
  // before the undo step is prepared, or undoing would bring the preview back.
  if (target || drop || !mayCreate) DeleteDropPreview(*Owner, *store);
  if (!drop && !target && mayCreate)
    HoverDropPreview(*this, *Owner, *store, &TDroppedLoad::ClassDescriptor(), time, LumaGRIDMinPreloadTime);
  if (!drop) {
    const std::string address = std::to_string(Address);
    const std::string name = TDroppedLoad::ClassDescriptor().GetCommandName();
    if (target)
      SetDropHint(maskZone ? "Change mask of " + name + " " + address : "Change image of " + name + "[" + address + "]");
    else if (mayCreate)
      SetDropHint("Create " + name + " with image: " + ExtractFileNameOrURL(media.front()) + "\r\n at " +
                  TGlobalMediaManager::TimeToStr(time));
    else
      SetDropHint("");
    return target || mayCreate;
  }
  SetDropHint("");
  if (!target && !mayCreate) return false;
  const std::string undoText = "lumaGRID-track: Dropping " + std::to_string(media.size()) +
                               " file(s): " + ExtractFileNameOrURL(media.front());
  Owner->SaveUndoVersion(undoText, true, false, false);
  if (target && maskZone) {
    // The menu waits for the drop event to return; the undo step for the choice.
    dropMenuPending_ = true;
    const int32_t address = target->Address();
    // A timer of 0 ms runs once control is back in the event loop. As this is its context object,
    // the call is dropped if the track control is destroyed first. The file name and text are
    // copied, and the object's address goes along so that the pointer can be checked before use.
    QTimer::singleShot(0, this, [this, target, address, file = media.front(), undoText] {
      ShowPendingDropMenu(target, address, file, undoText);
    });
    return true;
  }
  if (target) return DropOnObject(target, x, y, media.front(), undoText);
  return DropNewObjects(at, media, undoText);
}

// Second half of a drop on the mask square. Each early return leaves the object as it was and
// stores no undo step.
void TLumaGRIDObjectSpurControl::ShowPendingDropMenu(TLumaGRIDObjectLoadObjectCommand* target, int32_t address,
                                                     std::string file, std::string undoText) {
  dropMenuPending_ = false;
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  if (!store || !StillInStore(*store, target, address)) return;
  // The operator chooses with the store free; the choice is applied under its access.
  if (IMehrSpurEditorWindow* window = GetMehrSpurEditorWindow()) window->TrackHintChanged("");
  const std::vector<std::string> items = target->DropFileMenuItems(file);
  int32_t choice = 0;
  // Without menu items or an installed chooser the choice stays 0, which counts as cancelled.
  if (!items.empty()) {
    if (auto chooser = TDroppedLoad::DropMenuChooser()) choice = chooser(items);
  }
  // Checked a second time because the object may have been deleted or moved to another address
  // while the menu was open.
  if (choice <= 0 || !StillInStore(*store, target, address)) return;
  {
    TCommandStoreAccess access(store, true);
    target->DropActionMenuClick(choice);
    target->ApplyDropAction(file, choice);
  }
  Owner->SaveUndoVersion(undoText, false, true, false);
  update();
}

bool TLumaGRIDObjectSpurControl::DropOnObject(TLumaGRIDObjectLoadObjectCommand* target, int32_t /*x*/,
                                              int32_t /*y*/, const std::string& file, const std::string& undoText) {
  TCommandListmanager* store = Owner->Store();
  {
    TCommandStoreAccess access(store, true);
    // False opens the update and true closes it, so the two calls must stay paired inside the
    // access.
    store->BeginOrEndUpdate(false);
    target->UpdateDuration();
    AssignDroppedMedia(*target, file, false);
    store->BeginOrEndUpdate(true);
  }
  Owner->SaveUndoVersion(undoText, false, true, false);
  update();
  return true;
}

// The tracks to deal the files to, this one first. With object tracks A, B, C, D and this one
// being C, a count of 3 gives C, D, A, and a count of 5 gives C, D, A, B and one new track after
// D. For a count of 1 it returns at once, without selecting or enabling anything.
std::vector<TLumaGRIDObjectSpurControl*> TLumaGRIDObjectSpurControl::PrepareDropTracks(int32_t count) {
  std::vector<TLumaGRIDObjectSpurControl*> tracks{this};
  if (count <= 1) return tracks;
  std::vector<TLumaGRIDObjectSpurControl*> objects;
  int32_t own = 0;
  for (int32_t i = 0; i < Owner->GetTrackCount(); ++i)
    if (auto* t = dynamic_cast<TLumaGRIDObjectSpurControl*>(Owner->GetTrack(i))) {
      if (t == this) own = int32_t(objects.size());
      objects.push_back(t);
    }
  // Going down from this track, on with the first after the last; new ones when too few.
  for (size_t k = 1; k < objects.size() && int32_t(tracks.size()) < count; ++k)
    tracks.push_back(objects[(size_t(own) + k) % objects.size()]);
  // New tracks go directly below the last object track, each after the one added before it.
  int32_t lastIndex = objects.empty() ? -1 : objects.back()->GetTrackIndex();
  while (int32_t(tracks.size()) < count) {
    auto* added = dynamic_cast<TLumaGRIDObjectSpurControl*>(
        Owner->AddTrackOfClass(lastIndex + 1, &ClassDescriptor(), false, true));
    // The list is then shorter than asked for but never empty, and the caller deals the files
    // round whatever is there.
    if (!added) break;
    lastIndex = added->GetTrackIndex();
    tracks.push_back(added);
  }
  for (TLumaGRIDObjectSpurControl* t : tracks) {
    t->SetTrackSelected(true);
    t->SetTrackEnabled(true);
  }
  return tracks;
}

bool TLumaGRIDObjectSpurControl::DropNewObjects(int64_t time, const std::vector<std::string>& files,
                                                const std::string& undoText) {
  TCommandListmanager* store = Owner->Store();
  const TDropSettings settings = DropSettings();
  const int32_t count = int32_t(files.size());
  const bool several = count > 1;
  // If this track was not selected, all tracks are deselected before the drop and again at its
  // end, so the selection made by PrepareDropTracks does not stay. The second loop reads the track
  // count anew and so covers added tracks too.
  const bool restoreSelection = several && !IsTrackSelected();
  if (restoreSelection)
    for (int32_t i = 0; i < Owner->GetTrackCount(); ++i)
      if (TCustomSpurControl* t = Owner->GetTrack(i)) t->SetTrackSelected(false);
  const std::vector<TLumaGRIDObjectSpurControl*> tracks =
      PrepareDropTracks(several ? DropTrackCount(count, settings.FadeMs, settings.ShowMs) : 1);
  const int64_t fade = TGlobalMediaManager::MSToRefTime(settings.FadeMs);
  if (several && ProgressDialog) {
    ProgressDialog->BeginProgress();
    ProgressDialog->SetCaption("Inserting dropped images...");
    ProgressDialog->SetText1("");
    ProgressDialog->SetText2("Press ESC to stop");
    ProgressDialog->SetMax(count);
  }
  const bool keptEdited = store->KeepEditedCommand();
  store->SetBulkInsertMode(true);
  // Held in an optional so that it can be released for the ESC question and taken again in the
  // middle of the loop.
  std::optional<TCommandStoreAccess> access(std::in_place, store, true);
  store->BeginOrEndUpdate(false);
  bool aborted = false;
  for (int32_t i = 0; i < count && !aborted; ++i) {
    const std::string& file = files[size_t(i)];
    // Files are dealt round the tracks in turn: with 3 tracks, the fourth file is back on the
    // first.
    TLumaGRIDObjectSpurControl* track = tracks[size_t(i) % tracks.size()];
    if (several && ProgressDialog) {
      ProgressDialog->SetText1("Processing image " + std::to_string(i + 1) + " of " + std::to_string(count) + ": " +
                               ExtractFileNameOrURL(file));
      ProgressDialog->SetPosition(i);
    }
    auto* load = dynamic_cast<TDroppedLoad*>(
        CreateCommands(*track, &TDroppedLoad::ClassDescriptor(), track->GetTrackAddress(), time, false, 3, false, nullptr, nullptr));
    // The time is not advanced, so the next file takes this one's place in time, on the next
    // track.
    if (!load) continue;
    store->SetFocusedCommand(load);
    AssignDroppedMedia(*load, file, true);
    // The object has its final length by now, and the grouping below needs the colour fades to be
    // on the tracks already, so this order matters.
    AutocreateAdditionalCommands(*track, load, nullptr);
    store->DeselectCommand(load);
    if (several) GroupCrossFadeColourCommands(*store, *load, tracks);
    const TLumaGRIDObjectSpurControl* next = tracks[size_t(i + 1) % tracks.size()];
    // An object from 0 to 6 s with a 2 s fade puts the next one at 4 s on another track, where the
    // two cross-fade. With a single track they cannot overlap, so the next one starts after the
    // end plus the least preload time.
    time = next != track ? DroppedEnd(load) - fade : DroppedEnd(load) + LumaGRIDMinPreloadTime;
    if (TMehrSpurProjekt* project = Owner->GetMehrSpurProjekt()) project->ExtendLengthToCommands(true);
    // Once the next start lies beyond the right edge, the view moves to put it in the middle: with
    // 20 s visible and the next start at 31 s, the view begins at 21 s.
    if (several && time > Owner->GetViewStart() + Owner->GetViewLength())
      Owner->SetViewStart(time - Owner->GetViewLength() / 2);
    // Not asked after the last file, when there is nothing left to stop.
    if (i + 1 < count && IsKeyDown(Qt::Key_Escape)) {
      // Asked with the store free; the objects so far stay.
      store->BeginOrEndUpdate(true);
      access.reset();
      aborted = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(kAbortDropQuestion, kAbortDropCaption,
                                                             kAbortDropTimeOutMs, MB_YESNO | MB_ICONQUESTION) == IDYES;
      // Done after a Yes as well, because the code behind the loop closes the update and releases
      // the access in either case.
      access.emplace(store, true);
      store->BeginOrEndUpdate(false);
    }
  }
  // Update, modes and new commands are settled while the access is still held; it is released
  // before the undo step is stored.
  store->BeginOrEndUpdate(true);
  store->SetKeepEditedCommand(keptEdited);
  store->SetBulkInsertMode(false);
  store->ClearNewCommands();
  access.reset();
  if (several && ProgressDialog) ProgressDialog->EndProgress(true);
  if (restoreSelection)
    for (int32_t i = 0; i < Owner->GetTrackCount(); ++i)
      if (TCustomSpurControl* t = Owner->GetTrack(i)) t->SetTrackSelected(false);
  // One step for the whole drop, also after an abort, when it covers the objects inserted so far.
  Owner->SaveUndoVersion(undoText, false, true, false);
  Owner->MarkTracksChanged();
  Owner->RepaintNow();
  return true;
}
