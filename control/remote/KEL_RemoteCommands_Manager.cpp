#include "control/remote/KEL_RemoteCommands_Manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "control/Control_Manager.h"
#include "control/remote/KEL_RemoteCommand_InputsPreset.h"
#include "control/remote/RemoteCommandsStandIns.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "network/FileInformationCache.h"
#include "project/GlobalMedia_Manager.h"

TKEL_RemoteCommands_Manager* RemoteCommandsManager = nullptr;

namespace {
std::atomic<bool> gExportRunning{false};
}  // namespace

namespace {

struct TRowDef {
  const char* displayName;
  const char* commandString;
  const char* description;
  TRemoteCommandTest test;
  bool refusedWhileClosing;
  bool repeatable;
  bool systemCommand;
  TKEL_RemoteCommand_CustomCommand::THandler handler;
};

const TRowDef kRows[] = {
#include "control/remote/RemoteCommands_Table.inc"
};
static_assert(std::size(kRows) == TKEL_RemoteCommands_Manager::CommandCount);

constexpr uint8_t kStopped = 1, kPaused = 2, kPlaying = 3;

std::string Trimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  if (*begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The text after the first "=" (all of it, or at most limit characters).
std::string Tail(const std::string& entry, size_t limit = std::string::npos) {
  const size_t eq = entry.find('=');
  if (eq == std::string::npos) return {};
  return entry.substr(eq + 1, limit);
}

std::string ColonTail(const std::string& entry) {
  const size_t colon = entry.find(':');
  return colon == std::string::npos ? std::string() : entry.substr(colon + 1);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

}  // namespace

double ReadRemoteFloat(const std::string& text, double def) {
  const std::string t = Trimmed(text);
  double value = 0;
  if (ParseDouble(t, value)) return value;
  std::string comma = t;
  std::replace(comma.begin(), comma.end(), ',', '.');
  if (comma != t && ParseDouble(comma, value)) return value;
  return def;
}

int32_t ReadRemoteInt(const std::string& text, int32_t def) {
  const std::string t = Trimmed(text);
  int32_t value = 0;
  const char* begin = t.data();
  if (!t.empty() && *begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return def;
  return value;
}

namespace {

// An on/off argument: no value means on, and so does any number from 1 up.
bool FlagArgument(const std::string& entry) {
  const std::string tail = Tail(entry);
  return tail.empty() || ReadRemoteFloat(tail, 0) >= 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------

bool TKEL_RemoteCommand_CustomCommand::Matches(const std::string& entry) const {
  switch (Test) {
    case TRemoteCommandTest::Equals:
      return EqualsIgnoringCase(entry, CommandString);
    case TRemoteCommandTest::OpenFile:
      return entry.size() > 1 && entry[0] != '.';
    case TRemoteCommandTest::BeginsWith:
      // Only at the start: an argument holding another command string must not run it.
      return entry.compare(0, CommandString.size(), CommandString) == 0;
  }
  return false;
}

bool TKEL_RemoteCommand_CustomCommand::TryExecute(const std::string& entry) const {
  if (!Handler || !Owner || !Matches(entry)) return false;
  if (RefusedWhileClosing && ProgramClosing.load()) return false;
  if (TKEL_RemoteCommands_Manager::ExportRunning() && !Owner->AllowedWhileExporting(*this)) return false;
  if (SystemCommand && !Owner->SystemCommandAllowed(*this, entry)) return false;
  return (Owner->*Handler)(*this, entry);
}

// ---------------------------------------------------------------------------------------

TKEL_RemoteCommands_Manager::TKEL_RemoteCommands_Manager()
    : mainWindowStandIn_(std::make_unique<TRemoteMainWindowStandIn>()),
      screenStandIn_(std::make_unique<TRemoteScreenStandIn>()),
      tcpipStandIn_(std::make_unique<TRemoteTCPIPStandIn>()),
      laterStandIn_(std::make_unique<TRemoteLaterPeersStandIn>()),
      systemDefault_(std::make_unique<TRemoteSystem>()) {
  mainWindow_ = mainWindowStandIn_.get();
  screen_ = screenStandIn_.get();
  tcpip_ = tcpipStandIn_.get();
  later_ = laterStandIn_.get();
  system_ = systemDefault_.get();
  // Registered in the offer order, so the index is the position in the table.
  for (const TRowDef& row : kRows) {
    auto command = std::make_unique<TKEL_RemoteCommand_CustomCommand>();
    command->Index = int32_t(commands_.size());
    command->DisplayName = row.displayName;
    command->Description = row.description;
    command->CommandString = row.commandString;
    command->Handler = row.handler;
    command->Repeatable = row.repeatable;
    command->Test = row.test;
    command->RefusedWhileClosing = row.refusedWhileClosing;
    command->SystemCommand = row.systemCommand;
    command->Owner = this;
    commands_.push_back(std::move(command));
  }
  LoadSettings();
}

TKEL_RemoteCommands_Manager::~TKEL_RemoteCommands_Manager() { SaveSettings(); }

void TKEL_RemoteCommands_Manager::SetMainWindow(IRemoteMainWindow* p) { mainWindow_ = p ? p : mainWindowStandIn_.get(); }
void TKEL_RemoteCommands_Manager::SetScreen(IRemoteScreen* p) { screen_ = p ? p : screenStandIn_.get(); }
void TKEL_RemoteCommands_Manager::SetTCPIP(IRemoteTCPIP* p) { tcpip_ = p ? p : tcpipStandIn_.get(); }
void TKEL_RemoteCommands_Manager::SetLaterPeers(IRemoteLaterPeers* p) { later_ = p ? p : laterStandIn_.get(); }
void TKEL_RemoteCommands_Manager::SetSystem(IRemoteSystem* p) { system_ = p ? p : systemDefault_.get(); }

void TKEL_RemoteCommands_Manager::SetEngineForTests(TGlobalMediaManager* engine, TControlManager* control) {
  testEngine_ = engine;
  testControl_ = control;
  useTestEngine_ = engine || control;
}

TGlobalMediaManager* TKEL_RemoteCommands_Manager::Engine() const {
  return useTestEngine_ ? testEngine_ : GlobalMediaManager.load();
}

TControlManager* TKEL_RemoteCommands_Manager::Control() const {
  return useTestEngine_ ? testControl_ : GetControlManager();
}

const TKEL_RemoteCommand_CustomCommand* TKEL_RemoteCommands_Manager::GetCommand(int32_t index) const {
  if (index < 0 || index >= GetCommandCount()) return nullptr;
  return commands_[size_t(index)].get();
}

// ---------------------------------------------------------------------------------------
// Splitting and running

std::vector<std::string> TKEL_RemoteCommands_Manager::SplitCommandString(const std::string& input) {
  std::vector<std::string> entries;
  std::string s = input;
  // Positions below are 1-based, as the rule is stated; at(p) reads S[p].
  auto at = [&s](size_t p) { return s[p - 1]; };
  while (!s.empty()) {
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    const size_t len = s.size();
    size_t d = 0;
    size_t p = 2;
    while (len >= 2 && p < len - 1 && at(p) != '.') {
      if (d == 0 && at(1) == '.' && at(p) == ' ' && at(p + 1) == ' ') d = p;
      ++p;
    }
    if (p < len) {
      if (at(p - 1) == ' ') {
        do --p;
        while (!(p < 2 || at(p - 1) != ' '));
      } else if (d > 0) {
        p = d;
      } else {
        while (p < len && at(p) != ' ') ++p;
      }
    }
    if (p < len && p >= 2) {
      entries.push_back(s.substr(0, p - 1));
      s.erase(0, p - 1);
    } else {
      entries.push_back(s);
      s.clear();
    }
  }
  return entries;
}

bool TKEL_RemoteCommands_Manager::ExecuteCommandString(const std::string& input, bool* repeatable, bool asOneCommand,
                                                       bool blockIfPlaying, const TCommandOrigin& origin) {
  if (executeDepth_.load() > MaxExecuteDepth || input.empty()) return false;
  if (blockIfPlaying && blockCommandsIfPlaying_) {
    TGlobalMediaManager* engine = Engine();
    if (engine && engine->TransportState() == kPlaying) return false;
  }
  ++executeDepth_;
  struct TDepthScope {
    std::atomic<int32_t>& depth;
    ~TDepthScope() { --depth; }
  } depthScope{executeDepth_};
  // Each call carries its own origin: a cue's text that a network jump runs is the
  // project's, not the peer's.
  const TCommandOrigin outer = origin_;
  origin_ = origin;
  struct TOriginScope {
    TCommandOrigin& slot;
    TCommandOrigin saved;
    ~TOriginScope() { slot = saved; }
  } originScope{origin_, outer};

  const std::vector<std::string> entries = asOneCommand ? std::vector<std::string>{input} : SplitCommandString(input);
  TProgramBusyScope busy;
  bool result = false;
  for (std::string entry : entries) {
    // An empty entry (trailing blanks) is no command: it neither takes the ID string nor
    // decides the result.
    if (entry.empty()) continue;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && eq + 1 == entry.size()) {
      entry += idString_;
      SetIDString("");
    }
    bool accepted = false;
    for (const auto& command : commands_) {
      try {
        accepted = command->TryExecute(entry);
      } catch (const std::exception& e) {
        LogMessage("Command " + command->CommandString + " failed: " + e.what());
        accepted = false;
      }
      if (accepted) {
        if (repeatable) *repeatable = command->Repeatable;
        break;
      }
    }
    result = accepted;
  }
  return result;
}

void TKEL_RemoteCommands_Manager::SetExportRunning(bool running) { gExportRunning = running; }
bool TKEL_RemoteCommands_Manager::ExportRunning() { return gExportRunning.load(); }

bool TKEL_RemoteCommands_Manager::AllowedWhileExporting(const TKEL_RemoteCommand_CustomCommand& command) {
  // Transport, position, rate and loop, projects and files, the exits, and the screen rows
  // that change the picture; the volumes and the rest keep working.
  const std::string& name = command.DisplayName;
  const auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  const bool refused = (starts("Playback: ") && !starts("Playback: Volume")) || starts("Media: ") ||
                       starts("System: Exit") || starts("Screen: Black-screen mode") ||
                       starts("Screen: Fullscreen mode") || name == "Screen: Set fullscreen mode";
  if (!refused) return true;
  LogMessage("Export running: " + command.DisplayName);
  return false;
}

bool TKEL_RemoteCommands_Manager::SystemCommandAllowed(const TKEL_RemoteCommand_CustomCommand& command,
                                                       const std::string& entry) {
  if (!origin_.IsNetwork() || allowSystemFromNetwork_) return true;
  LogMessage("Refused from the network (" + origin_.Peer + "): " + command.DisplayName + " [" + LogExcerpt(entry) + "]");
  return false;
}

// ---------------------------------------------------------------------------------------
// ID string, settings, presets

void TKEL_RemoteCommands_Manager::SetIDString(const std::string& text) {
  idString_ = text;
  idStringTime_ = (!text.empty() && deleteTimeOut_ > 0) ? std::max<uint32_t>(1, GetMasterTickMS()) : 0;
  if (!hideIDString_) screen_->SetIDText(text);
}

void TKEL_RemoteCommands_Manager::Tick() {
  if (idStringTime_ == 0) return;
  const uint32_t elapsed = GetMasterTickMS() - idStringTime_;
  if (deleteTimeOut_ < 0 || int64_t(elapsed) > int64_t(deleteTimeOut_)) SetIDString("");
}

void TKEL_RemoteCommands_Manager::SetHideIDString(bool hide) {
  if (hide == hideIDString_) return;
  hideIDString_ = hide;
  screen_->SetIDText(hide ? std::string() : idString_);
}

void TKEL_RemoteCommands_Manager::LoadSettings() {
  SetBlockCommandsIfPlaying(ReadGlobalBool(SettingsSection, "BlockCommandsIfPlaying", blockCommandsIfPlaying_));
  SetHideIDString(ReadGlobalBool(SettingsSection, "HideIDString", hideIDString_));
  deleteTimeOut_ = ReadGlobalInteger(SettingsSection, "ParameterString_DeleteTimeOut", deleteTimeOut_);
  allowSystemFromNetwork_ = ReadGlobalBool(SettingsSection, "AllowSystemCommandsFromNetwork", allowSystemFromNetwork_);
}

void TKEL_RemoteCommands_Manager::SaveSettings() {
  WriteGlobalBool(SettingsSection, "BlockCommandsIfPlaying", blockCommandsIfPlaying_);
  WriteGlobalBool(SettingsSection, "HideIDString", hideIDString_);
  WriteGlobalInteger(SettingsSection, "ParameterString_DeleteTimeOut", deleteTimeOut_);
  WriteGlobalBool(SettingsSection, "AllowSystemCommandsFromNetwork", allowSystemFromNetwork_);
}

TKEL_RemoteCommand_InputsPreset* TKEL_RemoteCommands_Manager::GetPreset(int32_t index) const {
  if (index < 0 || index >= GetPresetCount()) return nullptr;
  return presets_[size_t(index)].get();
}

TKEL_RemoteCommand_InputsPreset* TKEL_RemoteCommands_Manager::AddPreset() {
  presets_.push_back(std::make_unique<TKEL_RemoteCommand_InputsPreset>(""));
  return presets_.back().get();
}

TKEL_RemoteCommand_InputsPreset* TKEL_RemoteCommands_Manager::FindPreset(const std::string& name, bool create) {
  for (const auto& preset : presets_)
    if (EqualsIgnoringCase(preset->Name(), name)) return preset.get();
  if (!create) return nullptr;
  TKEL_RemoteCommand_InputsPreset* preset = AddPreset();
  preset->SetName(name);
  preset->LoadFromFile();
  return preset;
}

bool TKEL_RemoteCommands_Manager::DeletePreset(const std::string& presetName) {
  // A copy: the name may be the deleted preset's own.
  const std::string name = presetName;
  auto it = std::find_if(presets_.begin(), presets_.end(),
                         [&](const auto& p) { return EqualsIgnoringCase(p->Name(), name); });
  if (it == presets_.end()) return false;
  presets_.erase(it);
  std::error_code ec;
  const std::filesystem::path path = TKEL_RemoteCommand_InputsPreset::FileNameOf(name);
  std::filesystem::remove(ResolvePathCaseInsensitive(path).value_or(path), ec);
  return true;
}

void TKEL_RemoteCommands_Manager::FreezeScreenForJump() { screen_->GlobalFreezeScreen(); }

void TKEL_RemoteCommands_Manager::LogMessage(const std::string& text) { WriteLogLine(text, true, LogSource); }

// ---------------------------------------------------------------------------------------
// Shared steps

void TKEL_RemoteCommands_Manager::StopShow() {
  TGlobalMediaManager* engine = Engine();
  if (!engine) return;
  engine->CancelPrerollJump();
  if (IControlTransport* transport = GetControlTransport())
    transport->StopPlaying();
  else
    engine->SetTransportState(kStopped);
}

void TKEL_RemoteCommands_Manager::PauseShow() {
  TGlobalMediaManager* engine = Engine();
  if (!engine) return;
  engine->CancelPrerollJump();
  if (IControlTransport* transport = GetControlTransport())
    transport->PausePlaying();
  else
    engine->SetTransportState(kPaused);
}

void TKEL_RemoteCommands_Manager::JumpTo(int64_t target, bool completeJump) {
  TGlobalMediaManager* engine = Engine();
  if (!engine) return;
  if (engine->ArmPrerollJump(target)) return;
  FreezeScreenForJump();
  engine->SetPosition(target);
  if (completeJump)
    if (TControlManager* control = Control()) control->CompleteJump();
}

void TKEL_RemoteCommands_Manager::ApplyFadeArgument(const std::string& entry) {
  const std::string tail = Tail(entry, 20);
  if (entry.find('=') == std::string::npos || tail.empty()) return;
  bool ok = true;
  const int64_t time = TGlobalMediaManager::StrToTime(tail, false, &ok);
  if (ok) screen_->SetNextBlackScreenFadeDuration(int32_t(uint32_t(uint64_t(time))));
}

// ---------------------------------------------------------------------------------------
// The rows

bool TKEL_RemoteCommands_Manager::Row_Activate(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->Activate();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_AppendToID(const TKEL_RemoteCommand_CustomCommand& c, const std::string&) {
  char add = c.CommandString == ".POINT" ? '.' : c.CommandString == ".DOUBLEPOINT" ? ':' : c.CommandString[1];
  SetIDString(idString_ + add);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ClearAll(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  SetIDString("");
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ClearLast(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  SetIDString(idString_.size() < 2 ? std::string() : idString_.substr(0, idString_.size() - 1));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_LANAdapterCommand(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  later_->SendLANAdapterText(ColonTail(e) + "\n");
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_CloseActiveProject(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->CloseActiveSheet();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_CloseAllProjects(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->CloseAllSheets();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_OpenFile(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  if (IsProjectFile(e, true)) return mainWindow_->OpenProject(e), true;
  if (IsWaveFile(e)) return mainWindow_->OpenWaveFile(e), true;
  if (IsCurveFile(e)) return mainWindow_->OpenCurve(e), true;
  return false;
}

bool TKEL_RemoteCommands_Manager::Row_UpdateFiles(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->RequestUpdateFiles();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_UpdateFile(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string fileName = Tail(e);
  TGlobalMediaManager* engine = Engine();
  IFileInformationCache* cache = FileInformationCache();
  if (fileName.empty() || !engine || !engine->ActiveStore() || !cache) return true;
  // Only a file the cache knows, and only when it changed since it was read.
  std::string source;
  if (!cache->RefreshIfChanged(fileName, source)) return true;
  engine->ReloadObjectsUsingFile(source);
  later_->AddFileToSyncList(source);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ContinueOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  if (TControlManager* control = Control()) control->SetIgnoreNextJumpPoint(false);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ContinueOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  if (TControlManager* control = Control()) control->SetIgnoreNextJumpPoint(true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_FastBackward(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->GlobalPositionPrev();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_FastForward(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->GlobalPositionNext();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoZero(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  JumpTo(0, false);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoID(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  TControlManager* control = Control();
  if (!control) return true;
  std::string id = Tail(e, 5);
  if (id.empty()) id = idString_;
  try {
    const int64_t target = control->FindCommandByID(id);
    if (control->TargetFound()) JumpTo(target, true);
  } catch (const std::exception&) {
  }
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoIDPause(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  JumpToIDAndSetState(e, /*play=*/false);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoIDPlay(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  JumpToIDAndSetState(e, /*play=*/true);
  return true;
}

// The cue named by the entry (or the ID string), reached paused or playing; a jump that
// waits for its video pre-roll completes there instead.
void TKEL_RemoteCommands_Manager::JumpToIDAndSetState(const std::string& e, bool play) {
  TControlManager* control = Control();
  TGlobalMediaManager* engine = Engine();
  if (!control || !engine) return;
  std::string id = Tail(e, 5);
  if (id.empty()) id = idString_;
  try {
    const int64_t target = control->FindCommandByID(id);
    if (control->TargetFound() && !engine->ArmPrerollJump(target)) {
      if (!play) PauseShow();
      FreezeScreenForJump();
      engine->SetPosition(target);
      if (play) engine->SetTransportState(kPlaying);
      control->CompleteJump();
    }
  } catch (const std::exception&) {
  }
}

bool TKEL_RemoteCommands_Manager::Row_GotoNumber(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  std::string text = Tail(e, 5);
  if (text.empty()) text = idString_;
  const int32_t number = ReadRemoteInt(text, -1);
  if (number < 0) return false;
  TControlManager* control = Control();
  if (!control) return true;
  try {
    const int64_t target = control->FindCommandByNumber(number);
    if (control->TargetFound()) JumpTo(target, true);
  } catch (const std::exception&) {
  }
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoNext(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  TControlManager* control = Control();
  TGlobalMediaManager* engine = Engine();
  if (!control || !engine) return true;
  const int64_t target = control->FindNextCommand(engine->GetPosition());
  if (control->TargetFound()) JumpTo(target, true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoNextID(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  TControlManager* control = Control();
  TGlobalMediaManager* engine = Engine();
  if (!control || !engine) return true;
  const int64_t target = control->FindNextCommandByID(engine->GetPosition());
  if (control->TargetFound()) JumpTo(target, true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoTime(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  bool ok = true;
  const int64_t target = TGlobalMediaManager::StrToTime(Tail(e, 20), false, &ok);
  if (!ok) return false;
  JumpTo(target, false);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoPrev(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  TControlManager* control = Control();
  TGlobalMediaManager* engine = Engine();
  if (!control || !engine) return true;
  const int64_t from = JumpOriginPosition >= 0 ? JumpOriginPosition : engine->GetPosition();
  const int64_t target = control->FindPreviousCommand(from);
  if (control->TargetFound()) JumpTo(target, true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_GotoPrevID(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  TControlManager* control = Control();
  TGlobalMediaManager* engine = Engine();
  if (!control || !engine) return true;
  const int64_t from = JumpOriginPosition >= 0 ? JumpOriginPosition : engine->GetPosition();
  const int64_t target = control->FindPreviousCommandByID(from);
  if (control->TargetFound()) JumpTo(target, true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_LoopModeOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->SetPlayMode(0);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_LoopModeOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->SetPlayMode(1);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_Pause(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  PauseShow();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SpeedSet(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string tail = Tail(e);
  const double v = ReadRemoteFloat(tail, -100);
  if (tail.empty() || v <= -100) return false;
  if (TGlobalMediaManager* engine = Engine()) engine->SetPlaybackRate(float(v));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SpeedMul(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string tail = Tail(e);
  if (tail.empty()) return false;
  const double v = ReadRemoteFloat(tail, 0);
  TGlobalMediaManager* engine = Engine();
  if (!engine) return true;
  const uint8_t state = engine->TransportState();
  if (v < 0 && JumpOriginPosition >= 0) engine->SetPosition(JumpOriginPosition);
  engine->SetPlaybackRate(float(engine->GetPlaybackRate() * v));
  engine->SetTransportState(state);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SpeedAdd(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string tail = Tail(e);
  const double v = ReadRemoteFloat(tail, 0);
  if (tail.empty() || v == 0) return false;
  if (TGlobalMediaManager* engine = Engine()) engine->SetPlaybackRate(float(engine->GetPlaybackRate() + v));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SpeedReset(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  if (TGlobalMediaManager* engine = Engine()) engine->SetPlaybackRate(1.0f);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_Start(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  if (TGlobalMediaManager* engine = Engine()) engine->SetTransportState(kPlaying);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_StartFromZero(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  TGlobalMediaManager* engine = Engine();
  if (!engine) return true;
  FreezeScreenForJump();
  engine->SetPosition(0);
  engine->SetTransportState(kPlaying);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_TogglePause(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  TGlobalMediaManager* engine = Engine();
  if (!engine) return true;
  if (engine->TransportState() == kPlaying)
    PauseShow();
  else
    engine->SetTransportState(kPlaying);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_Stop(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  StopShow();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_VolumeDec(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->PlaybackVolumeDecrement();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_VolumeInc(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->PlaybackVolumeIncrement();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_BlackScreenOff(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  ApplyFadeArgument(e);
  screen_->SetBlackScreen(false);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_BlackScreenOn(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  ApplyFadeArgument(e);
  screen_->SetBlackScreen(true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_BlackScreenToggle(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  ApplyFadeArgument(e);
  screen_->ToggleBlackScreen();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_FullscreenOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  if (screen_->ScreenEnabled()) screen_->SetFullscreen(false);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_FullscreenOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  if (!screen_->ScreenEnabled()) screen_->SetScreenEnabled(true);
  if (screen_->ScreenEnabled() && !screen_->Fullscreen()) screen_->SetFullscreen(true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_FullscreenToggle(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  if (!screen_->ScreenEnabled()) screen_->SetScreenEnabled(true);
  if (screen_->ScreenEnabled()) screen_->SetFullscreen(!screen_->Fullscreen());
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_HideBorders(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string tail = Tail(e);
  if (!tail.empty()) screen_->SetNoBordersIfWindowed(ReadRemoteFloat(tail, 0) > 0);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_HideScreen(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  screen_->SetOutputWindowHidden(FlagArgument(e));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_Maximize(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  screen_->MaximizeOutputWindow();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_Minimize(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  screen_->MinimizeOutputWindow();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ScreenOnly(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  mainWindow_->SetScreenOnly(FlagArgument(e));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_Restore(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  screen_->RestoreOutputWindow();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ScreenInfosOff(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  screen_->SetScreenInfos(false);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ScreenInfosOn(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  screen_->SetScreenInfos(true);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ScreenInfosToggle(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  screen_->SetScreenInfos(!screen_->ScreenInfos());
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_FullscreenMode(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  screen_->SetFullscreenModeFromDescription(Tail(e, 20));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SetPosition(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string tail = Tail(e);
  const size_t comma = tail.find(',');
  if (tail.empty() || comma == std::string::npos) return true;
  const double x = ReadRemoteFloat(tail.substr(0, comma), -1);
  const double y = ReadRemoteFloat(tail.substr(comma + 1), -1);
  if (x > -1 && y > -1) screen_->SetOutputWindowTopmostPosition(int32_t(std::lround(x)), int32_t(std::lround(y)));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SetSize(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string tail = Tail(e);
  const size_t x = tail.find('x');
  if (tail.empty() || x == std::string::npos) return true;
  const double w = ReadRemoteFloat(tail.substr(0, x), -1);
  const double h = ReadRemoteFloat(tail.substr(x + 1), -1);
  if (w > -1 && h > -1) screen_->SetOutputWindowTopmostSize(int32_t(std::lround(w)), int32_t(std::lround(h)));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_StayOnTop(const TKEL_RemoteCommand_CustomCommand&, const std::string& e) {
  const std::string tail = Tail(e);
  if (!tail.empty()) screen_->SetScreenOnTop(ReadRemoteFloat(tail, 0) > 0);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_Execute(const TKEL_RemoteCommand_CustomCommand& c, const std::string& e) {
  const std::string text = Tail(e);
  if (text.empty()) return false;
  const size_t bar = text.find('|');
  const std::string program = text.substr(0, bar);
  const std::string arguments = bar == std::string::npos ? std::string() : text.substr(bar + 1);
  if (!FileExistsOrURL(program)) return false;
  const int32_t showState = c.CommandString == ".SYS_EXECUTE_HIDE="        ? 0
                            : c.CommandString == ".SYS_EXECUTE_MAXIMIZED=" ? 3
                            : c.CommandString == ".SYS_EXECUTE_MINIMIZED=" ? 7
                                                                           : 4;
  LogMessage("ShellExecute(" + text + ") result: " + system_->StartProgram(program, arguments, showState));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ExitProgram(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  StopShow();
  if (screen_->ScreenEnabled() && screen_->Fullscreen()) screen_->SetFullscreen(false);
  mainWindow_->CloseProgram();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ShutdownSystem(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  StopShow();
  screen_->SetFullscreen(false);
  TProgramBusyScope busy;
  if (system_->PowerOff()) {
    later_->SendSystemPowerOff();
    LogMessage("System shutdown initiated / Power OFF...");
  } else {
    LogMessage("System shutdown DENIED...");
  }
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SysVolumeDec(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->SystemVolumeDown();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_SysVolumeInc(const TKEL_RemoteCommand_CustomCommand&, const std::string&) {
  mainWindow_->SystemVolumeUp();
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ClientSend(const TKEL_RemoteCommand_CustomCommand& c, const std::string& e) {
  tcpip_->ClientSendData(e.substr(c.CommandString.size()));
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ClientServerSend(const TKEL_RemoteCommand_CustomCommand& c, const std::string& e) {
  const std::string text = e.substr(c.CommandString.size());
  tcpip_->ClientSendData(text);
  tcpip_->ServerSendData(text);
  return true;
}

bool TKEL_RemoteCommands_Manager::Row_ServerSend(const TKEL_RemoteCommand_CustomCommand& c, const std::string& e) {
  tcpip_->ServerSendData(e.substr(c.CommandString.size()));
  return true;
}

// ---------------------------------------------------------------------------------------

void InitUnit_KEL_RemoteCommands_Manager() {
  if (!StartupManager_InitUnit("MOX_RemoteCommands_Manager")) return;
  if (!RemoteCommandsManager) RemoteCommandsManager = new TKEL_RemoteCommands_Manager();
}

void FinalizeUnit_KEL_RemoteCommands_Manager() {
  if (IsFirstApplicationInstance()) {
    delete RemoteCommandsManager;
    RemoteCommandsManager = nullptr;
  }
  StartupManager_FinalizeUnit("MOX_RemoteCommands_Manager");
}
