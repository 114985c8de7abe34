/*
 * Carries out the cue points that playback passes and finds the cue points that jumps aim for.
 * ProcessCrossedCommands picks at most one command per step, lets it freeze the picture and hands
 * it to RunAction, which drives the installed transport or else the engine. The finders return a
 * show time and note the command they found as the target, by store and GUID. CompleteJumpToTarget
 * looks that target up again, takes over its sync flags and runs its on-jump text, so a find has
 * to come before it, and a later find replaces the target.
 */
#include "control/Control_Manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

// Tells whether playback should go on after a cue's jump. RunAction sets it true for the two start
// actions, which themselves only stop and move the show, and false for the pause and stop actions
// it carries out.
std::atomic<bool> ResumePlaybackRequest{false};

namespace {

const char* const kLogSource = "MOX Control manager";

void Log(const std::string& text) { WriteLogLine(text, true, kLogSource); }

// May be null, so callers test the result, and they keep it in a local instead of loading the
// global twice.
TGlobalMediaManager* Engine() { return GlobalMediaManager.load(); }

int64_t CurrentPosition() {
  TGlobalMediaManager* engine = Engine();
  return engine ? engine->GetPosition() : 0;
}

// The distance of two show times, without overflow.
uint64_t Distance(int64_t a, int64_t b) { return a >= b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a); }

// An ID reads as a whole number when it is a decimal 32-bit integer (blanks before it and
// a sign allowed) other than 2147483647, which stands for "no number".
bool ReadsAsWholeNumber(const std::string& text, int64_t& number) {
  constexpr int64_t kNoNumber = 2147483647;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Points past one optional sign. For " -12" i is 1 and digitsAt is 2; a lone "+" leaves no
  // digits and is refused below.
  const size_t digitsAt = i + (i < text.size() && (text[i] == '-' || text[i] == '+') ? 1 : 0);
  if (digitsAt >= text.size()) return false;
  // strtoll would stop quietly at the first foreign character and read "12a" as 12, so every
  // remaining character must be a digit first.
  for (size_t k = digitsAt; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str() + i, nullptr, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX || value == kNoNumber) return false;
  number = value;
  return true;
}

}  // namespace

std::string_view ControlActionName(uint8_t action) {
  // An action past the table gives an empty name, which matters because SetAction stores values
  // unchecked.
  return action < ControlActionCount ? ControlActionNames[action] : std::string_view();
}

// ---------------------------------------------------------------------------------------
// Stand-ins

bool TControlRemoteCommandsStandIn::ExecuteCommandString(const std::string& text, bool /*asOneCommand*/,
                                                         bool /*blockIfPlaying*/, const TCommandOrigin&) {
  Log("No remote-commands manager: not executed \"" + text + "\"");
  return false;
}

void TControlRemoteCommandsStandIn::SetJumpOriginPosition(int64_t position) { JumpOriginPosition = position; }

int32_t TControlFreezeScreenStandIn::FreezeScreen(uint8_t freezeMode, int32_t standTimeMS, int32_t fadeTimeMS,
                                                  uint8_t enableMode) {
  Log("No 3D output: no freeze-screen (mode " + std::to_string(freezeMode) + ", stand time " +
      std::to_string(standTimeMS) + " ms, fade time " + std::to_string(fadeTimeMS) + " ms, enable mode " +
      std::to_string(enableMode) + ")");
  return 0;
}

// ---------------------------------------------------------------------------------------
// Life and settings

TControlManager::TControlManager() = default;
TControlManager::~TControlManager() = default;

void TControlManager::SetRemoteCommands(IControlRemoteCommands* remote) {
  remote_ = remote ? remote : &remoteStandIn_;
}

void TControlManager::SetFreezeScreen(IControlFreezeScreen* freeze) { freeze_ = freeze ? freeze : &freezeStandIn_; }

void TControlManager::SaveSettings(TSectionItemDatei& projectFile) {
  projectFile.WriteBool(SettingsSection, "Enabled", enabled_);
}

void TControlManager::LoadSettings(TSectionItemDatei& projectFile) {
  // A project without the key counts as enabled.
  enabled_ = projectFile.ReadBool(SettingsSection, "Enabled", true);
}

TCommandListmanager* TControlManager::ControlStore() {
  TGlobalMediaManager* engine = Engine();
  return engine && engine->ActiveProject() ? engine->ActiveStore() : nullptr;
}

TCommandList* TControlManager::ControlCommandList(TCommandListmanager* store) {
  return store ? store->GetCommandList(&TControlCommand::ClassDescriptor(), TrackAddress, false) : nullptr;
}

// The access taken here ends on return. A caller that goes on using the pointer must hold its own
// access around the call, as GetCommentAtPosition and FindCommandAtOrBefore do.
TControlCommand* TControlManager::ControlCommandAtOrBefore(int64_t position) const {
  TCommandListmanager* store = ControlStore();
  TCommandStoreAccess access(store, false);
  if (!access) return nullptr;
  TCommandList* list = ControlCommandList(store);
  return list ? dynamic_cast<TControlCommand*>(list->At(list->IndexOfTime(position))) : nullptr;
}

std::string TControlManager::GetCommentAtPosition(int64_t position) {
  // Spans both the search and the copying of the comment, so the command is not read after the
  // inner access has ended.
  TCommandStoreAccess access(ControlStore(), false);
  const TControlCommand* command = ControlCommandAtOrBefore(position);
  return command ? command->GetComment() : std::string();
}

// ---------------------------------------------------------------------------------------
// Crossed commands

bool TControlManager::ProcessCrossedCommands(int64_t lastPos, int64_t curPos) {
  if (!enabled_) return false;
  TGlobalMediaManager* engine = Engine();
  if (!engine || !engine->ActiveProject() || engine->IsAcceptedClient()) return false;
  TCommandListmanager* store = engine->ActiveStore();
  TCommandStoreAccess access(store, false);
  if (!access) return false;
  TCommandList* list = ControlCommandList(store);
  if (!list || list->Size() == 0) return false;

  const float rate = engine->GetPlaybackRate();
  // Only one command acts per step, the one nearest to the new position. Going from 100 to 500
  // over cues at 200 and 400 picks 400; going back from 500 to 100 picks 200. A cue has no
  // duration, so its end is its start.
  const int32_t index = rate >= 0 ? list->IndexOfTime(curPos) : list->IndexOfFirstEndAtOrAfter(-1, curPos);
  auto* command = dynamic_cast<TControlCommand*>(list->At(index));
  if (!command || command->IsDeleted()) return false;
  const int64_t start = command->StartTime();
  // The new position belongs to the step and the old one does not, in both directions. A cue at
  // 200 acts in the step 100 to 200 and not again in 200 to 300. At rate 0 nothing is crossed.
  const bool crossed = (rate > 0 && lastPos < curPos && start > lastPos) ||
                       (rate < 0 && lastPos > curPos && curPos <= start && start < lastPos);
  if (!crossed) return false;

  engine->SyncStartToVideoEnd = command->GetOnContinue_SyncToVideoEnd();
  // SyncStartToVideoEnd is overwritten by each crossed cue, while SyncJumpToVideoEnd can only be
  // switched on here and keeps an earlier true. Both are set even when the mark below suppresses
  // the action.
  engine->SyncJumpToVideoEnd = command->GetOnGotoFrom_SyncToVideoEnd() || engine->SyncJumpToVideoEnd;

  // The mark covers this one command, acted on or not; it is cleared when the step ends,
  // also when the command's own dot-commands set it again.
  if (ignoreNextJumpPoint_) {
    ignoreNextJumpPoint_ = false;
    return false;
  }
  // Read before the action runs, because a dot-command may change the command; after RunAction the
  // command is not touched again.
  const uint8_t action = command->GetAction();
  try {
    // The freeze has to come before RunAction moves the position.
    FreezeScreenForCommand(*command);
    RunAction(*command, *engine);
  } catch (...) {
    ignoreNextJumpPoint_ = false;
    throw;
  }
  ignoreNextJumpPoint_ = false;
  // Reports the kind of action, not its success: a jump to an ID that was not found also gives
  // true, a plain marker false.
  return action >= caPause && action <= caExecuteCommand;
}

void TControlManager::FreezeScreenForCommand(const TControlCommand& command) {
  const uint8_t mode = command.GetFreezeScreenEnabledMode();
  uint8_t effective = mode;
  // With the global option off, fsGlobal acts as fsOff; with it on, it acts like fsAuto. The call
  // below still passes on the command's own mode, not this result.
  if (mode == fsGlobal && !freeze_->GlobalFreezeScreenEnabled()) effective = fsOff;
  const uint8_t action = command.GetAction();
  // Actions 3 to 8 move the position. Pause, stop and dot-commands do not count as jumps and
  // freeze only under fsOn.
  const bool jumps = action >= caGotoZeroAndPause && action <= caGotoIDAndStart;
  if (((effective == fsGlobal || effective == fsAuto) && jumps) || effective == fsOn)
    freeze_->FreezeScreen(command.GetFreezeScreenMode(), command.GetFreezeScreenTimeOutMS(),
                          command.GetFreezeScreenFadeDurationMS(), mode);
}

namespace {

// While this is null, pausing and stopping go straight to the engine. The pointer is not owned
// here.
IControlTransport* gTransport = nullptr;

void PauseShow(TGlobalMediaManager& engine) {
  if (gTransport)
    gTransport->PausePlaying();
  else
    engine.SetTransportState(TransportPause);
}

void StopShow(TGlobalMediaManager& engine) {
  if (gTransport)
    gTransport->StopPlaying();
  else
    engine.Stop();
}

}  // namespace

void SetControlTransport(IControlTransport* transport) { gTransport = transport; }

IControlTransport* GetControlTransport() { return gTransport; }

void TControlManager::GotoZero(TGlobalMediaManager& engine) {
  // Stops before moving, so the show is left stopped at 0 and a caller that wants it paused must
  // pause afterwards. Without a timeline as active control the scroll step is skipped.
  StopShow(engine);
  engine.SetPosition(0);
  if (auto* timeline = dynamic_cast<IControlTimeline*>(engine.ActiveControl())) timeline->SetScrollZoomBarPosition(0);
}

void TControlManager::RunAction(TControlCommand& command, TGlobalMediaManager& engine) {
  // Copied first: a dot-command may change the command while it runs.
  const int64_t start = command.StartTime();
  const std::string gotoID = command.GetGotoID();
  const uint8_t action = command.GetAction();
  switch (action) {
    case caPause:
    case caStop:
      if (action == caPause)
        PauseShow(engine);
      else
        StopShow(engine);
      // The step has usually run past the cue, so the position is put back on it: a step from 190
      // to 215 over a cue at 200 ends at 200.
      engine.SetPosition(start);
      ResumePlaybackRequest = false;
      break;
    case caGotoZeroAndPause:
      GotoZero(engine);
      // Must follow GotoZero, which leaves the show stopped.
      PauseShow(engine);
      ResumePlaybackRequest = false;
      break;
    case caGotoZeroAndStop:
    case caGotoZeroAndStart:
      GotoZero(engine);
      ResumePlaybackRequest = action == caGotoZeroAndStart;
      break;
    case caGotoIDAndPause:
    case caGotoIDAndStop:
    case caGotoIDAndStart: {
      const int64_t target = FindCommandByID(gotoID);
      // FindCommandByID returns the current position when nothing matches, so only targetFound_
      // tells a miss from a hit. After a miss the show plays on and ResumePlaybackRequest keeps
      // its value.
      if (!targetFound_) break;
      if (action == caGotoIDAndPause)
        PauseShow(engine);
      else
        StopShow(engine);
      engine.SetPosition(target);
      ResumePlaybackRequest = action == caGotoIDAndStart;
      // Comes last, when the transport has its new state. After a pause the target's on-jump text
      // can run; if the transport now reads as stopped, only the sync flags are taken over.
      CompleteJumpToTarget();
      break;
    }
    case caExecuteCommand:
      // The dot-commands see the cue's start as the origin of their jumps. It goes back to -1
      // afterwards, also when an exception passes through, so that later commands do not inherit
      // it.
      remote_->SetJumpOriginPosition(start);
      try {
        remote_->ExecuteCommandString(gotoID, false, false, TextOrigin());
      } catch (...) {
        remote_->SetJumpOriginPosition(-1);
        throw;
      }
      remote_->SetJumpOriginPosition(-1);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Jumps

bool TControlManager::ExecuteOnJumpHere(TCustomCommand* command) {
  TGlobalMediaManager* engine = Engine();
  if (!engine || engine->TransportState() == TransportStop || !targetFound_) return false;
  std::string text;
  {
    // The text is copied inside this block and its access ends before the text runs. The command
    // pointer is not used after that, so the text may change or delete the command.
    TCommandStoreAccess access(ControlStore(), false);
    const auto* control = dynamic_cast<const TControlCommand*>(command);
    if (!control) return false;
    text = control->GetOnJumpHereExecuteCommand();
  }
  if (text.empty()) return false;
  return remote_->ExecuteCommandString(text, false, false, TextOrigin());
}

TCommandOrigin TControlManager::TextOrigin() const {
  // The callback may be unset, so it is tested before the call; without it the text counts as
  // local.
  return IsNetworkProject && IsNetworkProject() ? TCommandOrigin::Network("MOX-NET server project")
                                                : TCommandOrigin::Local();
}

bool TControlManager::CompleteJumpToTarget() {
  TGlobalMediaManager* engine = Engine();
  TControlCommand* target = engine ? TargetCommand() : nullptr;
  if (!target) return false;
  // The flags are taken before the test for a stopped show, so they hold for the next start even
  // when no on-jump text runs.
  engine->SyncStartToVideoEnd = target->GetOnContinue_SyncToVideoEnd();
  engine->SyncJumpToVideoEnd = target->GetOnGotoFrom_SyncToVideoEnd() || engine->SyncJumpToVideoEnd;
  if (engine->TransportState() == TransportStop) return false;
  bool result = false;
  try {
    result = ExecuteOnJumpHere(target);
  } catch (...) {
    remote_->SetJumpOriginPosition(-1);
    throw;
  }
  remote_->SetJumpOriginPosition(-1);
  return result;
}

// ---------------------------------------------------------------------------------------
// Finders

void TControlManager::SetTarget(TControlCommand* command) {
  targetFound_ = command != nullptr;
  targetStore_ = command ? command->Store() : nullptr;
  targetGUID_ = command ? command->CommandGUID() : 0;
}

TControlCommand* TControlManager::TargetCommand() {
  // A target from a store that is no longer the active one is not followed, for example after a
  // change of project.
  if (!targetFound_ || !targetStore_ || targetStore_ != ControlStore()) return nullptr;
  TCommandStoreAccess access(targetStore_, false);
  if (!access) return nullptr;
  auto* command = dynamic_cast<TControlCommand*>(targetStore_->FindByGUID(targetGUID_));
  return command && !command->IsDeleted() ? command : nullptr;
}

TControlCommand* TControlManager::FindCommandAtOrBefore(bool allowFirst, int64_t position) {
  SetTarget(nullptr);
  TCommandListmanager* store = ControlStore();
  TCommandStoreAccess access(store, false);
  if (!access) return nullptr;
  TCommandList* list = ControlCommandList(store);
  if (!list) return nullptr;
  TControlCommand* command = ControlCommandAtOrBefore(position);
  // Before the first cue there is nothing at or before the position; with allowFirst the first
  // command that is not deleted is taken. With cues at 200 and 400, position 50 gives 200.
  if (!command && allowFirst) {
    for (int32_t i = 0; i < list->Size() && !command; ++i)
      if (!list->At(i)->IsDeleted()) command = dynamic_cast<TControlCommand*>(list->At(i));
  }
  SetTarget(command);
  return command;
}

int64_t TControlManager::FindCommandByNumber(int32_t index) {
  SetTarget(nullptr);
  const int64_t current = CurrentPosition();
  if (index < 0) return current;
  TCommandListmanager* store = ControlStore();
  TCommandStoreAccess access(store, false);
  if (!access) return current;
  TCommandList* list = ControlCommandList(store);
  if (!list || list->Size() == 0) return current;
  // An index past the end means the last command: with three cues, index 7 reads entry 2. If that
  // entry is deleted, the position stays and no target is set.
  auto* command = dynamic_cast<TControlCommand*>(list->At(std::min(index, list->Size() - 1)));
  if (!command || command->IsDeleted()) return current;
  SetTarget(command);
  return command->StartTime();
}

int64_t TControlManager::FindCommandByID(const std::string& id) {
  SetTarget(nullptr);
  const int64_t current = CurrentPosition();
  if (id.empty()) return current;
  TCommandListmanager* store = ControlStore();
  TCommandStoreAccess access(store, false);
  if (!access) return current;
  TCommandList* list = ControlCommandList(store);
  if (!list) return current;
  TControlCommand* nearest = nullptr;
  uint64_t nearestDistance = 0;
  for (int32_t i = 0; i < list->Size(); ++i) {
    auto* command = dynamic_cast<TControlCommand*>(list->At(i));
    if (!command || command->IsDeleted() || !SameTextLocked(command->GetID(), id)) continue;
    const uint64_t distance = Distance(command->StartTime(), current);
    // Several cues may share an ID; the nearest one wins. At position 1000, cues at 400 and 1300
    // are 600 and 300 away, so 1300 is taken. The strict comparison lets the earlier list entry
    // win a tie.
    if (!nearest || distance < nearestDistance) {
      nearest = command;
      nearestDistance = distance;
    }
  }
  if (!nearest) return current;
  SetTarget(nearest);
  return nearest->StartTime();
}

int64_t TControlManager::FindNextCommand(int64_t position) {
  TCommandStoreAccess access(ControlStore(), false);
  TControlCommand* command = FindCommandAtOrBefore(true, position);
  if (!command) return position;
  // With cues at 200 and 400, position 200 moves on to 400. Position 50 skips this branch, because
  // the search has already returned the first cue.
  if (position >= command->StartTime()) {
    auto* next = dynamic_cast<TControlCommand*>(command->GetNeighbour(1));
    // At the last command the position stays, but the last command still counts as found,
    // so that its arrival runs again.
    if (!next) return position;
    SetTarget(next);
    command = next;
  }
  return command->StartTime();
}

int64_t TControlManager::FindPreviousCommand(int64_t position) {
  TCommandStoreAccess access(ControlStore(), false);
  TControlCommand* command = FindCommandAtOrBefore(false, position);
  if (!command) return position;
  // Only a position exactly on a cue goes on to the one before. With cues at 200 and 400, 450
  // gives 400 and 400 gives 200; at 200 the position stays and that cue remains the target.
  if (position == command->StartTime()) {
    auto* previous = dynamic_cast<TControlCommand*>(command->GetNeighbour(-1));
    if (!previous) return position;
    SetTarget(previous);
    return previous->StartTime();
  }
  return command->StartTime();
}

int64_t TControlManager::StepByNumericID(int64_t position, int32_t step) {
  SetTarget(nullptr);
  TCommandStoreAccess access(ControlStore(), false);
  if (!access) return position;
  TCommandList* list = ControlCommandList(ControlStore());
  auto* first = list ? dynamic_cast<TControlCommand*>(list->At(0)) : nullptr;
  if (!first) return position;
  // Before the first cue both directions lead to it, whatever its ID is.
  if (position < first->StartTime()) {
    SetTarget(first);
    return first->StartTime();
  }
  // From the command at or before the position: the next step reads its ID only, the
  // previous step goes back over commands whose IDs are not numbers.
  for (int32_t i = std::max(0, list->IndexOfTime(position)); i >= 0; --i) {
    const auto* command = dynamic_cast<const TControlCommand*>(list->At(i));
    int64_t number = 0;
    // From a cue with ID "5" the search looks for "6" or "4", wherever that cue lies on the track.
    // The sum is made in 64 bits, so stepping below the smallest 32-bit ID cannot overflow. If no
    // cue has the new ID, the result is the engine's current position, not the one passed in.
    if (command && !command->IsDeleted() && ReadsAsWholeNumber(command->GetID(), number))
      return FindCommandByID(std::to_string(number + step));
    if (step > 0) break;
  }
  return position;
}

int64_t TControlManager::FindNextCommandByID(int64_t position) { return StepByNumericID(position, 1); }

int64_t TControlManager::FindPreviousCommandByID(int64_t position) { return StepByNumericID(position, -1); }

TControlManager* GetControlManager() {
  TGlobalMediaManager* engine = Engine();
  // Gives null without an engine, and also when the engine's control manager is of another type.
  return engine ? dynamic_cast<TControlManager*>(engine->ControlManager()) : nullptr;
}
