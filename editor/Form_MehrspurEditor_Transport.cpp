// The operator drives the show: start, pause and stop, the two toggles, the steps of the play
// position, the time format of the displays, the jumps to marks and control commands, the
// playback speed and volume, the system volume and the control track's continue-playback.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <cmath>
#include <limits>

#include "control/Control_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/SystemMasterVolume.h"
#include "project/GlobalMedia_Manager.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"
#include "ui/SchiebeRegler_Component.h"
#include "ui/ScrollZoomBereichBar.h"

namespace {

// The operator holds a mouse button on a slider (a change by program code has none).
bool SliderButtonHeld() {
  // Checked on top of the slider's own changedByMouse flag. Both buttons count, so dragging with
  // either one is accepted.
  return IsMouseButtonDownIfActive(PrimaryMouseButtonKey) || IsMouseButtonDownIfActive(SecondaryMouseButtonKey);
}

// False while another program is in front, so a Ctrl press meant for that program does not alter
// the speed steps.
bool ControlKeyHeld() { return ApplicationIsActive.load() && CurrentKeyboardModifiers().testFlag(Qt::ControlModifier); }

// Yields an empty string for an unknown action, so that a hint can still be put together, then
// with empty brackets. NativeText gives the key names in the platform's notation.
QString ShortcutText(QAction* action) {
  return action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
}

// The keyboard focus leaves the control of the active window (a display showing stale text).
void ClearActiveControlOfActiveForm() {
  // Only a child that has the focus loses it. When the window is its own focus widget, nothing is
  // cleared.
  if (QWidget* active = QApplication::activeWindow())
    if (QWidget* focus = active->focusWidget(); focus && focus != active) focus->clearFocus();
}

}  // namespace

// ---- Start, pause, stop ----

void TFormMehrspurEditor::Global_StartPlaying() {
  // Cleared before any check, so an outstanding request to resume is gone even when no timeline is
  // active and nothing starts.
  ResumePlaybackRequest = false;
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control))
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetTransportState(TransportPlay);
}

// Like the start, it does nothing without an active timeline or an engine. It leaves
// ResumePlaybackRequest alone.
void TFormMehrspurEditor::Global_PausePlaying() {
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control))
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetTransportState(TransportPause);
}

void TFormMehrspurEditor::Global_StopPlaying() {
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !GetActiveMehrSpurControl(control)) return;
  // The engine holds a stop back while a locate waits for its restart; the operator's stop
  // ends that wait.
  engine->Stop();
}

void TFormMehrspurEditor::StartPause() {
  // The unsigned difference stays right when the tick counter wraps: with a last tick of
  // 4294967290 and a present one of 5 it gives 11. A call within the guard time is dropped and
  // leaves the stamp unchanged.
  if (static_cast<uint32_t>(GetMasterTickMS() - lastToggleTick_) < TransportToggleGuardMs) return;
  // Runs when the method is left, on each return below, so the guard time counts from the end of
  // the switch. A slow start thus does not let a second key press through right behind it.
  TAtExit stamp{[this] { lastToggleTick_ = GetMasterTickMS(); }};
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !GetActiveMehrSpurControl(control)) return;
  // From both pause and stop this leads to play; only a running show is paused.
  if (engine->TransportState() == TransportPlay)
    Global_PausePlaying();
  else
    Global_StartPlaying();
}

void TFormMehrspurEditor::StopPause() {
  // Shares its stamp with StartPause, so the two guard each other: a start directly after a stop
  // within the guard time is dropped as well.
  if (static_cast<uint32_t>(GetMasterTickMS() - lastToggleTick_) < TransportToggleGuardMs) return;
  TAtExit stamp{[this] { lastToggleTick_ = GetMasterTickMS(); }};
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !GetActiveMehrSpurControl(control)) return;
  // A stopped show goes to pause, while a playing or paused one is stopped. Repeated calls
  // therefore alternate between stop and pause and never start playback.
  if (engine->TransportState() == TransportStop)
    Global_PausePlaying();
  else
    Global_StopPlaying();
}

// ---- Position steps ----

void TFormMehrspurEditor::GlobalPosition_Next() { PositionStep(true); }
// Both directions share one guard and one stamp, so a step back directly after a step forward is
// held off too.
void TFormMehrspurEditor::GlobalPosition_Prev() { PositionStep(false); }

void TFormMehrspurEditor::PositionStep(bool forward) {
  // The flag stops a step from being entered again while one is still under way. The tick limits
  // how fast held keys can repeat.
  if (positionStepRunning_ ||
      static_cast<uint32_t>(GetMasterTickMS() - lastPositionStepTick_) < PositionStepGuardMs)
    return;
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  // The mouse and the keys steer a free camera.
  if (IsMouseButtonDownIfActive(PrimaryMouseButtonKey) && peers.IsActualCameraFree()) return;
  // Set only after the early returns above, so a refused call neither clears the flag of a running
  // step nor moves the stamp. From here on each return passes through the exit action.
  positionStepRunning_ = true;
  TAtExit end{[this] {
    // Stamped at the end of the step, so the pause between steps is kept however long a single one
    // takes.
    lastPositionStepTick_ = GetMasterTickMS();
    positionStepRunning_ = false;
  }};
  // Modifiers count only while the program is in front; otherwise the step has its plain size.
  const Qt::KeyboardModifiers keys = ApplicationIsActive.load() ? CurrentKeyboardModifiers() : Qt::NoModifier;
  const int64_t stepMs = PositionStepMs(keys.testFlag(Qt::ControlModifier), keys.testFlag(Qt::ShiftModifier));
  TFormMOX* waveEditor = GetProgramWindow(TProgramWindowRole::WaveEditor);
  // With the wave editor in front, the step moves that window's locator and the show's position
  // stays put. The direction goes into the sign here, whereas PositionStepTarget below takes it as
  // a flag.
  if (waveEditor && QApplication::activeWindow() == waveEditor) {
    peers.WaveEditorMoveLocatorByMS(forward ? stepMs : -stepMs);
    return;
  }
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !GetActiveMehrSpurControl(control)) return;
  engine->SetPosition(PositionStepTarget(engine->GetPosition(), stepMs, forward));
  // With the window hidden or scroll mode 0 the view is left alone, though the position has
  // already moved.
  if (!isVisible() || FScrollMode == 0) return;
  // Read back from the engine, so the view follows the position that really applies, even if it
  // differs from the one asked for.
  const int64_t position = engine->GetPosition();
  const int64_t length = control->GetViewLength();
  // Inside the margins only the numbers need refreshing. Outside, the view is centred on the
  // position: 50000 with a view length of 20000 gives a view start of 40000.
  if (InsideViewMargins(position, control->GetViewStart(), length, control->GetMarginFraction()))
    UpdateTimeDisplay();
  else
    control->SetViewStart(position - length / 2);
}

// ---- Time format ----

void TFormMehrspurEditor::ChangeZeitAnzeigeFormat() {
  // Cycles through the three formats: 0 to 1, 1 to 2 and 2 back to 0.
  TimeFormat = static_cast<uint8_t>((TimeFormat.load() + 1) % 3);
  // Must come before the refresh, so that a field still being edited is not left with text in the
  // previous format.
  ClearActiveControlOfActiveForm();
  UpdateAllDisplays(true);
  // The rulers read the format when they paint.
  for (TScrollZoomBereichBar* ruler : findChildren<TScrollZoomBereichBar*>()) ruler->update();
}

// ---- Sliders ----

void TFormMehrspurEditor::SchiebeRegler_SpeedValueChanged(bool changedByMouse) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!changedByMouse || !SliderButtonHeld() || !engine) return;
  // The slider works in thousandths: 1250 stands for a rate of 1.25. UpdateSpeedDisplay converts
  // the other way with the same factor.
  engine->SetPlaybackRate(static_cast<float>(SchiebeRegler_Speed->GetValue()) / 1000.0f);
  ShowSpeedOverlay();
  UpdateSpeedDisplay();
  // Moves the stamp 5000 ms into the past, so a check for that much elapsed time passes at once
  // instead of waiting out the rest of the interval.
  FLastRefresh5000Tick = GetMasterTickMS() - 5000;
}

void TFormMehrspurEditor::SchiebeRegler_PlaybackVolumeValueChanged(bool changedByMouse) {
  // Both conditions are needed: the change must come from the mouse, and a button must still be
  // held. Values the display code writes into the slider thus never return here as a new volume.
  if (!changedByMouse || !SliderButtonHeld()) return;
  SetPlaybackVolumeAndShow(SchiebeRegler_PlaybackVolume->GetValue());
  FLastRefresh5000Tick = GetMasterTickMS() - 5000;
}

void TFormMehrspurEditor::SchiebeRegler_SystemVolumeValueChanged(bool changedByMouse) {
  if (!changedByMouse || !SliderButtonHeld()) return;
  // The lower bound matters for the cast: a negative slider value would turn into a huge unsigned
  // volume.
  SetSystemMasterVolume(static_cast<uint32_t>(std::max(0, SchiebeRegler_SystemVolume->GetValue())));
  // Called directly so that the label, the hints and the overlay follow the drag at once. The
  // slider itself is left alone while the primary button is down.
  AudioMixer_SystemControlChange();
  FLastRefresh5000Tick = GetMasterTickMS() - 5000;
}

// ---- Jumps ----

void TFormMehrspurEditor::JumpTo(int64_t position) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  // The output must be frozen before the position changes; the other way round, the jump could
  // already be visible.
  FreezeOutputBeforeJump();
  engine->SetPosition(position);
}

void TFormMehrspurEditor::Action_Goto_0Execute() {
  TMehrSpurControl* control = nullptr;
  // The timeline is only a precondition here; the jump itself goes through the engine.
  if (!GetActiveMehrSpurControl(control)) return;
  JumpTo(0);
  UpdateTimeDisplay();
}

void TFormMehrspurEditor::Action_Goto_NextControlCommandExecute() { JumpToControlCommand(true); }
void TFormMehrspurEditor::Action_Goto_PrevControlCommandExecute() { JumpToControlCommand(false); }

void TFormMehrspurEditor::JumpToControlCommand(bool next) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  TControlManager* controls = GetControlManager();
  TMehrSpurControl* control = nullptr;
  // All three must exist before the search, as the jump reads the engine's position and looks it
  // up in the control commands.
  if (!engine || !controls || !GetActiveMehrSpurControl(control)) return;
  // Its key also steers a free camera.
  if (FExecutingShortCut && MehrspurEditorPeers().IsActualCameraFree()) return;
  const int64_t position = engine->GetPosition();
  // The search starts from the present position, so repeated calls walk from command to command.
  const int64_t target = next ? controls->FindNextCommand(position) : controls->FindPreviousCommand(position);
  if (engine->ArmPrerollJump(target)) return;  // a video pre-roll runs first and makes the jump when it ends
  JumpTo(target);
  // Comes after the position change, as it concludes a jump already made. With an armed pre-roll
  // this line is not reached.
  controls->CompleteJump();
}

void TFormMehrspurEditor::Action_Goto_IDExecute() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  const std::string id = peers.GetIDString();
  // The typed digits are taken and cleared before any check, so the next entry starts empty even
  // when the ID is unknown or nothing can jump.
  peers.SetIDString("");
  TControlManager* controls = GetControlManager();
  TMehrSpurControl* control = nullptr;
  if (!engine || !controls || !GetActiveMehrSpurControl(control)) return;
  const int64_t target = controls->FindCommandByID(id);
  // TargetFound refers to the search just made, so no other search may come between the two calls.
  // An ID that is not found leaves the position alone and arms no pre-roll.
  if (!controls->TargetFound() || engine->ArmPrerollJump(target)) return;
  JumpTo(target);
  controls->CompleteJump();
}

// Jumps only when the area has a real extent; with equal or reversed ends nothing happens.
void TFormMehrspurEditor::Action_Goto_AreaStartExecute() {
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control) && control->GetAreaStart() < control->GetAreaStop())
    JumpTo(control->GetAreaStart());
}

void TFormMehrspurEditor::Action_Goto_AreaEndExecute() {
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control) && control->GetAreaStart() < control->GetAreaStop())
    JumpTo(control->GetAreaStop());
}

void TFormMehrspurEditor::Action_ID_AddExecute(int32_t digit) {
  // Keeps the sum below within the characters '0' to '9'; a 10 would append a colon.
  if (digit < 0 || digit > 9) return;
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  // Builds the ID digit by digit: "12" followed by 3 gives "123". Action_Goto_IDExecute uses it
  // up.
  peers.SetIDString(peers.GetIDString() + static_cast<char>('0' + digit));
}

// ---- Speed ----

void TFormMehrspurEditor::ShowSpeedOverlay() {
  // Sets the end of the display time, one second from now. Each further change pushes the end
  // back, so the overlay stays up during a series of steps.
  if (MehrspurEditorPeers().IsPlayStatusDisplayOn()) FSpeedOverlayUntilTick = GetMasterTickMS() + 1000;
}

void TFormMehrspurEditor::ShowVolumeOverlay() {
  if (MehrspurEditorPeers().IsPlayStatusDisplayOn()) FVolumeOverlayUntilTick = GetMasterTickMS() + 1000;
}

// Unlike the faster and slower steps, the reset also works while the camera is free.
void TFormMehrspurEditor::Speed_ResetToOne() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  engine->SetPlaybackRate(1.0f);
  ShowSpeedOverlay();
}

void TFormMehrspurEditor::Speed_Faster() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // With a free camera the call is ignored, and the rate and the overlay stay as they are.
  if (!engine || MehrspurEditorPeers().IsActualCameraFree()) return;
  // The next rate depends on the engine's current one, and the state of the Ctrl key is passed on
  // to the step rule.
  engine->SetPlaybackRate(SteppedPlaybackRate(engine->GetPlaybackRate(), true, ControlKeyHeld()));
  ShowSpeedOverlay();
}

void TFormMehrspurEditor::Speed_Slower() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || MehrspurEditorPeers().IsActualCameraFree()) return;
  engine->SetPlaybackRate(SteppedPlaybackRate(engine->GetPlaybackRate(), false, ControlKeyHeld()));
  ShowSpeedOverlay();
}

void TFormMehrspurEditor::Speed_LoopPlayers(bool faster) {
  // Changes the rate of the loop players by a tenth per call. The show's own playback rate is not
  // touched and no overlay appears.
  MehrspurEditorPeers().ChangeLoopPlayersRate(faster ? 0.1 : -0.1);
}

void TFormMehrspurEditor::Label_SpeedDblClick() {
  Speed_ResetToOne();
  // Drops the focus after the reset, so that no field stays in editing because of the double
  // click.
  ClearActiveControlOfActiveForm();
}

// ---- Playback volume ----

void TFormMehrspurEditor::SetPlaybackVolumeAndShow(int32_t volume) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  engine->SetPlaybackVolume(volume);
  // Uses the volume read back from the engine, so the overlay shows the value in force even if it
  // differs from the request.
  FPlaybackVolumeText = "Volume: " + std::to_string(engine->GetPlaybackVolume()) + "%";
  // Called on each attempt, so the overlay also appears when the volume did not change, for
  // instance at the end of its range. UpdatePlaybackVolumeDisplay alone would return early then.
  ShowVolumeOverlay();
  UpdatePlaybackVolumeDisplay();
}

void TFormMehrspurEditor::Action_PlaybackVolumeUPExecute() {
  // One step is one percentage point. No limit is applied here; the value read back afterwards
  // shows what the engine accepted.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) SetPlaybackVolumeAndShow(engine->GetPlaybackVolume() + 1);
}

void TFormMehrspurEditor::Action_PlaybackVolumeDOWNExecute() {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) SetPlaybackVolumeAndShow(engine->GetPlaybackVolume() - 1);
}

// These two step the playback volume, not the system's master volume, which SystemVolume_Up and
// SystemVolume_Down change.
void TFormMehrspurEditor::SystemVolumeIncrement() { Action_PlaybackVolumeUPExecute(); }
void TFormMehrspurEditor::SystemVolumeDecrement() { Action_PlaybackVolumeDOWNExecute(); }

// Switches between silence and full volume: at 100 or more it goes to 0, from any lower value,
// such as 40, to 100.
void TFormMehrspurEditor::Label_PlaybackVolumeDblClick() {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    SetPlaybackVolumeAndShow(engine->GetPlaybackVolume() >= 100 ? 0 : 100);
}

void TFormMehrspurEditor::UpdatePlaybackVolumeDisplay() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  const int32_t volume = engine->GetPlaybackVolume();
  // The refresh may call this often; widgets are touched only when the volume differs from the one
  // last shown.
  if (volume == playbackVolumeShown_) return;
  playbackVolumeShown_ = volume;
  const QString text = QString("Volume: %1%").arg(volume);
  // The number is filled in by its own arg call, since the form with several arguments takes
  // strings only. The shortcuts are read each time the hint is built, so a changed key appears
  // with the next change of volume.
  const QString hint = QString("Playback Volume: %1%\r\nUse [%2] and [%3] keys to change")
                           .arg(volume)
                           .arg(ShortcutText(Action("Action_PlaybackVolumeUP")),
                                ShortcutText(Action("Action_PlaybackVolumeDOWN")));
  Label_PlaybackVolume->setToolTip(hint);
  SchiebeRegler_PlaybackVolume->setToolTip(hint);
  Label_PlaybackVolume->setText(text);
  // Set silently, so that showing a volume does not count as a new request.
  SchiebeRegler_PlaybackVolume->SetValueSilent(volume);
  FPlaybackVolumeText = text.toStdString();
}

// ---- System volume ----

void TFormMehrspurEditor::SystemVolume_Up() { SetSystemVolumeBy(SchiebeRegler_SystemVolume->GetMaxValue() / 100); }
void TFormMehrspurEditor::SystemVolume_Down() {
  SetSystemVolumeBy(-(SchiebeRegler_SystemVolume->GetMaxValue() / 100));
}

void TFormMehrspurEditor::SetSystemVolumeBy(int64_t delta) {
  // A negative maximum becomes 0 before the cast, so it cannot turn into a huge unsigned limit.
  const uint32_t maximum = static_cast<uint32_t>(std::max(0, SchiebeRegler_SystemVolume->GetMaxValue()));
  SetSystemMasterVolume(SteppedSystemVolume(GetSystemMasterVolume(), delta, maximum));
  // Reads the volume back from the system and refreshes the display without waiting for the next
  // check.
  AudioMixer_SystemControlChange();
}

void TFormMehrspurEditor::AudioMixer_SystemControlChange() {
  const uint32_t volume = GetSystemMasterVolume();
  const bool mute = IsSystemMasterMuted();
  // The first call always shows.
  if (volume == FSystemVolumeRaw && mute == FSystemMute && systemVolumeShown_) return;
  // Remembered before the flag is set, because the slider update below still needs to know whether
  // this is the first showing.
  const bool first = !systemVolumeShown_;
  systemVolumeShown_ = true;
  FSystemVolumeRaw = volume;
  FSystemMute = mute;
  const uint32_t maximum = static_cast<uint32_t>(std::max(0, SchiebeRegler_SystemVolume->GetMaxValue()));
  FSystemVolumePercent = SystemVolumePercent(volume, maximum);
  const std::string text = mute ? std::string("Mute") : std::to_string(FSystemVolumePercent) + "%";
  // While the operator holds the primary button, the slider is not moved under the pointer. The
  // first showing sets it regardless. The cap keeps a raw volume above the int range from turning
  // negative.
  if (!IsMouseButtonDownIfActive(PrimaryMouseButtonKey) || first)
    SchiebeRegler_SystemVolume->SetValueSilent(static_cast<int>(std::min<uint32_t>(volume, INT32_MAX)));
  Label_SysVolInfo->setText(QString::fromStdString("Sys-Vol: " + text));
  const QString hint = QString::fromStdString("System Volume: " + text) + "\r\nUse [" +
                       ShortcutText(Action("Action_SystemVolumeUp")) + "] and [" +
                       ShortcutText(Action("Action_SystemVolumeDown")) + "] keys to change";
  // The toolbar keeps its caption as its hint; the label and the slider carry this one.
  Label_SysVolInfo->setToolTip(hint);
  SchiebeRegler_SystemVolume->setToolTip(hint);
  FSystemVolumeText = "Sys-Vol: " + text;
  // Reached on any change of volume or mute, so the overlay also reports a change made outside
  // this program.
  ShowVolumeOverlay();
}

// Joins the two texts kept by the volume displays, playback above system, and asks neither the
// engine nor the system.
void TFormMehrspurEditor::GetStatusTextForOverlay(std::string& text) {
  text = FPlaybackVolumeText + "\r\n" + FSystemVolumeText;
}

// ---- Speed display ----

void TFormMehrspurEditor::UpdateSpeedDisplay() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  // The project's limits are set before the value, so the slider can take a rate within them.
  // Rounding keeps a limit from slipping one step down through binary fractions.
  SchiebeRegler_Speed->SetMinValue(static_cast<int>(std::lround(engine->ProjectBlock.Playbackrate_Min * 1000.0)));
  SchiebeRegler_Speed->SetMaxValue(static_cast<int>(std::lround(engine->ProjectBlock.Playbackrate_Max * 1000.0)));
  // A tick of 0 means that no start is pending. Otherwise the label shows the countdown in place
  // of the rate.
  if (const uint32_t pending = engine->PendingStartTick(); pending != 0) {
    // A value no rate reaches, so the first call after the countdown writes the rate again, even
    // if it is unchanged.
    speedShown_ = std::numeric_limits<int32_t>::max();
    // The signed difference copes with a wrapping tick counter and turns negative once the moment
    // has passed, which then shows as 0.
    const int32_t remaining = std::max<int32_t>(0, static_cast<int32_t>(pending - GetMasterTickMS()));
    // Cut down to whole tenths of a second, so 1234 ms shows as 1200 and the text does not
    // flicker.
    std::string text = TGlobalMediaManager::MSToStr(true, remaining / 100 * 100);
    // The unit is added only if the formatted text does not already end with it.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "ms") != 0) text += "ms";
    Label_Speed->setText(QString::fromStdString("Start in " + text));
    return;
  }
  const float rate = engine->GetPlaybackRate();
  const int32_t value = static_cast<int32_t>(std::lround(static_cast<double>(rate) * 1000.0));
  // Rates are compared in thousandths, the precision of the slider and the label; a smaller
  // difference is not redrawn.
  if (value == speedShown_) return;
  speedShown_ = value;
  SchiebeRegler_Speed->SetValueSilent(value);
  const QString hint = QString::fromStdString("Speed: " + FormatFloatFixed(true, 3, false, rate));
  SchiebeRegler_Speed->setToolTip(hint);
  Label_Speed->setText(hint);
  Label_Speed->setToolTip(hint + "\r\nDouble-click to reset to 1");
}

// ---- Continue playback ----

void TFormMehrspurEditor::Action_Playback_Continue_ONExecute() {
  // Goes through the engine's own control manager, so without an engine or a manager the call has
  // no effect.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    if (IControlManager* controls = engine->ControlManager()) controls->SetIgnoreNextJumpPoint(true);
}

void TFormMehrspurEditor::Action_Playback_Continue_OFFExecute() {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    if (IControlManager* controls = engine->ControlManager()) controls->SetIgnoreNextJumpPoint(false);
}

void TFormMehrspurEditor::Action_Playback_Continue_ToggleExecute() {
  // Reads the flag from the manager itself, so the toggle is right even if the flag was changed
  // elsewhere in the meantime.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    if (IControlManager* controls = engine->ControlManager())
      controls->SetIgnoreNextJumpPoint(!controls->GetIgnoreNextJumpPoint());
}
