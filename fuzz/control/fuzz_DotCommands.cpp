// Runs arbitrary text as dot-command lines from a network peer, after the line framing:
// through the remote-commands manager, or after a leading 'P' through the matching of an
// input preset the operator set up. The first byte's low bit is the operator's
// "AllowSystemCommandsFromNetwork". Nothing may crash or hang; while that setting is off
// no network text reaches a program start, the power, the clients' power, a file to open,
// closing the shows or ending the program, and the preset runs only the commands the
// operator gave it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/remote/KEL_RemoteCommand_InputsPreset.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "control/remote/RemoteCommandsPeers.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "fuzz/FileWriteGuard.h"
#include "platform/PlatformTime.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/NullTimeline.h"

namespace {

uint32_t gNow = 1000;
uint32_t Clock() { return gNow; }

// What reaches this machine itself, or a file; the rest answers as an idle program would.
std::vector<std::string> gReached;

struct TMainWindow : IRemoteMainWindow {
  void Activate() override {}
  void CloseActiveSheet() override { gReached.push_back("close the active show"); }
  void CloseAllSheets() override { gReached.push_back("close all shows"); }
  void RequestUpdateFiles() override {}
  void GlobalPositionPrev() override {}
  void GlobalPositionNext() override {}
  void SetPlayMode(int32_t) override {}
  void PlaybackVolumeDecrement() override {}
  void PlaybackVolumeIncrement() override {}
  void SystemVolumeDown() override {}
  void SystemVolumeUp() override {}
  void SetScreenOnly(bool) override {}
  void CloseProgram() override { gReached.push_back("end the program"); }
  bool OpenProject(const std::string& f) override { return gReached.push_back("open " + f), true; }
  bool OpenWaveFile(const std::string& f) override { return gReached.push_back("open " + f), true; }
  bool OpenCurve(const std::string& f) override { return gReached.push_back("open " + f), true; }
};

struct TScreen : IRemoteScreen {
  bool fullscreen = false, enabled = true, infos = false;
  void SetIDText(const std::string&) override {}
  void GlobalFreezeScreen() override {}
  void SetNextBlackScreenFadeDuration(int32_t) override {}
  void SetBlackScreen(bool) override {}
  void ToggleBlackScreen() override {}
  bool ScreenEnabled() override { return enabled; }
  void SetScreenEnabled(bool e) override { enabled = e; }
  bool Fullscreen() override { return fullscreen; }
  void SetFullscreen(bool f) override { fullscreen = f; }
  void SetNoBordersIfWindowed(bool) override {}
  void SetOutputWindowHidden(bool) override {}
  void MaximizeOutputWindow() override {}
  void MinimizeOutputWindow() override {}
  void RestoreOutputWindow() override {}
  bool ScreenInfos() override { return infos; }
  void SetScreenInfos(bool on) override { infos = on; }
  bool SetFullscreenModeFromDescription(const std::string&) override { return true; }
  void SetOutputWindowTopmostPosition(int32_t, int32_t) override {}
  void SetOutputWindowTopmostSize(int32_t, int32_t) override {}
  void SetScreenOnTop(bool) override {}
};

struct TTCPIP : IRemoteTCPIP {
  void ClientSendData(const std::string&) override {}
  void ServerSendData(const std::string&) override {}
};

struct TLater : IRemoteLaterPeers {
  void SendLANAdapterText(const std::string&) override {}
  void AddFileToSyncList(const std::string&) override {}
  void SendSystemPowerOff() override { gReached.push_back("clients power off"); }
};

struct TSystem : IRemoteSystem {
  std::string StartProgram(const std::string& p, const std::string& a, int32_t) override {
    gReached.push_back("start " + p + " " + a);
    return "OK";
  }
  bool PowerOff() override { return gReached.push_back("power off"), false; }
};

struct TShowTimeline : TStoreTimeline, IControlTimeline {
  void SetScrollZoomBarPosition(int64_t) override {}
};

// The show: an engine without its thread, three cues, and the manager with its peers.
struct TShow {
  TSyncThreadAccessManager access;
  ICommandStoreHost host;
  std::unique_ptr<TCommandListmanager> store;
  TShowTimeline timeline;
  std::unique_ptr<TGlobalMediaManager> engine;
  TMainWindow mainWindow;
  TScreen screen;
  TTCPIP tcpip;
  TLater later;
  TSystem system;
  std::unique_ptr<TKEL_RemoteCommands_Manager> manager;
  TKEL_RemoteCommand_InputsPreset preset{"fuzz"};
  const std::string presetOpen = "/show/Intro.MOX_Project_ORVEL";

  TShow() {
    platform::SetTimeSourceForTests(&Clock);
    ProgramClosing = false;
    SetLogLineSink([](const std::string&, bool) {});
    store = std::make_unique<TCommandListmanager>(&host, &access);
    timeline.storeProject.store = store.get();
    TEngineOutputManagers managers;
    managers.Control = std::make_unique<TControlManager>();
    engine = std::make_unique<TGlobalMediaManager>(false, std::move(managers), /*runThread=*/false);
    GlobalMediaManager = engine.get();
    auto* control = dynamic_cast<TControlManager*>(engine->ControlManager());
    control->SetEnabled(true);
    engine->SetActiveMehrSpurControl(&timeline);
    for (int i = 0; i < 3; ++i) {
      auto* cue = NewCommand<TControlCommand>(store.get());
      cue->SetAddress(0);
      cue->SetStartTime(int64_t(i + 1) * 20'000'000);
      cue->SetID(std::to_string(5 + i));
      cue->GetCommandList();
    }
    engine->RunPass(gNow);
    manager = std::make_unique<TKEL_RemoteCommands_Manager>();
    manager->SetEngineForTests(engine.get(), control);
    manager->SetMainWindow(&mainWindow);
    manager->SetScreen(&screen);
    manager->SetTCPIP(&tcpip);
    manager->SetLaterPeers(&later);
    manager->SetSystem(&system);
    for (const auto& [input, command] : std::vector<std::pair<std::string, std::string>>{
             {"GO", ".START"}, {"ST", ".STOP"}, {"OPEN", presetOpen}, {"J", ".GOTO_CONTROLCOMMAND_ID=6"}}) {
      TKEL_RemoteCommand_Input* in = preset.AddInput();
      in->InputString = input;
      in->OutputCommand = command;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TShow show;
  if (size == 0) return 0;
  // Nothing here writes a file.
  fuzzguard::TArmed guard({});
  const bool allowed = data[0] & 1;
  const bool viaPreset = data[0] == 'P';
  show.manager->SetAllowSystemCommandsFromNetwork(allowed);
  show.manager->SetIDString("");
  gReached.clear();
  const TCommandOrigin peer = TCommandOrigin::Network("127.0.0.2");
  std::string pending;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  int lines = 0;
  for (size_t at = 0, end; at <= text.size() && lines < 64; at = end + 1, ++lines) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (viaPreset)
      show.preset.ExecuteInput(pending, line, true, show.manager.get());
    else
      show.manager->ExecuteCommandString(line, nullptr, false, false, peer);
    gNow += 7;
    show.engine->RunPass(gNow);
    show.manager->Tick();
  }
  for (const std::string& reached : gReached) {
    // The preset's own command is the operator's; network text alone is refused.
    if (viaPreset && reached == "open " + show.presetOpen) continue;
    if (viaPreset || !allowed) {
      std::fprintf(stderr, "fuzz: network text reached \"%s\"\n", reached.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
