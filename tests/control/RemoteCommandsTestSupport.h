/*
 * Builds a small show that a test drives by hand, and records what the remote commands ask of
 * their surroundings. ControlShowTest makes the store, timeline and engine in that order, puts
 * gNow in place of the platform clock and collects log lines; RemoteCommandsTest adds the cues and
 * a command manager wired to fake peers. A command text enters through Exec, and calls that reach
 * the recording peers land in one shared TCalls, so their order across peers can be checked. The
 * test clock stands still until Run advances it. Tear-down goes in reverse, because the objects
 * are linked by plain pointers.
 */
#pragma once
// A show for the remote-commands tests: an engine (no thread) with its control manager on
// a test store with three cues, an injected master tick, and recording peers that list
// every call in one log.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/Control_Manager.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "control/remote/RemoteCommandsPeers.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "network/FileInformationCache.h"
#include "platform/PlatformTime.h"
#include "project/CommandTestSupport.h"
#include "project/GlobalMedia_Manager.h"
#include "support/NullTimeline.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace remotetest {

// Being inline, this is one variable for all source files that include the header. MakeShow sets
// it back to 1000, so ticks used up by an earlier test do not carry over.
inline uint32_t gNow = 1000;
inline uint32_t TestClock() { return gNow; }

inline std::string B(bool v) { return v ? "1" : "0"; }

// Calls are kept in order as text with their arguments, such as "BlackScreen 1" or "Size 640x480".
// Has compares whole entries, so "BlackScreen" alone does not find "BlackScreen 1".
struct TCalls {
  std::vector<std::string> list;
  void Add(std::string s) { list.push_back(std::move(s)); }
  bool Has(const std::string& s) const {
    for (const auto& c : list)
      if (c == s) return true;
    return false;
  }
};

struct TRecordingMainWindow : IRemoteMainWindow {
  TCalls& calls;
  explicit TRecordingMainWindow(TCalls& c) : calls(c) {}
  // Lets a test step in while Activate is running. The call is recorded before the hook runs, so
  // whatever the hook causes comes later in the list; an empty hook is skipped.
  std::function<void()> onActivate;
  void Activate() override {
    calls.Add("Activate");
    if (onActivate) onActivate();
  }
  void CloseActiveSheet() override { calls.Add("CloseActiveSheet"); }
  void CloseAllSheets() override { calls.Add("CloseAllSheets"); }
  void RequestUpdateFiles() override { calls.Add("RequestUpdateFiles"); }
  void GlobalPositionPrev() override { calls.Add("GlobalPositionPrev"); }
  void GlobalPositionNext() override { calls.Add("GlobalPositionNext"); }
  void SetPlayMode(int32_t mode) override { calls.Add("SetPlayMode " + std::to_string(mode)); }
  void PlaybackVolumeDecrement() override { calls.Add("PlaybackVolume -"); }
  void PlaybackVolumeIncrement() override { calls.Add("PlaybackVolume +"); }
  void SystemVolumeDown() override { calls.Add("SystemVolume -"); }
  void SystemVolumeUp() override { calls.Add("SystemVolume +"); }
  void SetScreenOnly(bool v) override { calls.Add("ScreenOnly " + B(v)); }
  void CloseProgram() override { calls.Add("CloseProgram"); }
  // The comma operator records the call and then yields true, so opening a file succeeds here
  // whatever its name.
  bool OpenProject(const std::string& f) override { return calls.Add("OpenProject " + f), true; }
  bool OpenWaveFile(const std::string& f) override { return calls.Add("OpenWaveFile " + f), true; }
  bool OpenCurve(const std::string& f) override { return calls.Add("OpenCurve " + f), true; }
};

// The enabled, fullscreen and infos setters change the flag as well as record the call, so code
// that reads a state and toggles it sees its own change. The flags can also be preset by a test
// without leaving an entry.
struct TRecordingScreen : IRemoteScreen {
  TCalls& calls;
  explicit TRecordingScreen(TCalls& c) : calls(c) {}
  bool enabled = true, fullscreen = false, infos = false;
  std::string idText;
  // Kept as the latest text and not put in the call list, so ID updates do not disturb checks on
  // the list.
  void SetIDText(const std::string& t) override { idText = t; }
  void GlobalFreezeScreen() override { calls.Add("Freeze"); }
  void SetNextBlackScreenFadeDuration(int32_t ms) override { calls.Add("Fade " + std::to_string(ms)); }
  void SetBlackScreen(bool on) override { calls.Add("BlackScreen " + B(on)); }
  void ToggleBlackScreen() override { calls.Add("ToggleBlackScreen"); }
  bool ScreenEnabled() override { return enabled; }
  void SetScreenEnabled(bool e) override { enabled = e, calls.Add("ScreenEnabled " + B(e)); }
  bool Fullscreen() override { return fullscreen; }
  void SetFullscreen(bool f) override { fullscreen = f, calls.Add("Fullscreen " + B(f)); }
  void SetNoBordersIfWindowed(bool v) override { calls.Add("NoBorders " + B(v)); }
  void SetOutputWindowHidden(bool v) override { calls.Add("Hidden " + B(v)); }
  void MaximizeOutputWindow() override { calls.Add("Maximize"); }
  void MinimizeOutputWindow() override { calls.Add("Minimize"); }
  void RestoreOutputWindow() override { calls.Add("Restore"); }
  bool ScreenInfos() override { return infos; }
  void SetScreenInfos(bool on) override { infos = on, calls.Add("ScreenInfos " + B(on)); }
  bool SetFullscreenModeFromDescription(const std::string& d) override { return calls.Add("FullscreenMode " + d), true; }
  void SetOutputWindowTopmostPosition(int32_t x, int32_t y) override {
    calls.Add("Position " + std::to_string(x) + "," + std::to_string(y));
  }
  void SetOutputWindowTopmostSize(int32_t w, int32_t h) override {
    calls.Add("Size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void SetScreenOnTop(bool v) override { calls.Add("OnTop " + B(v)); }
};

struct TRecordingTCPIP : IRemoteTCPIP {
  TCalls& calls;
  explicit TRecordingTCPIP(TCalls& c) : calls(c) {}
  void ClientSendData(const std::string& t) override { calls.Add("ClientSend " + t); }
  void ServerSendData(const std::string& t) override { calls.Add("ServerSend " + t); }
};

struct TRecordingLater : IRemoteLaterPeers {
  TCalls& calls;
  explicit TRecordingLater(TCalls& c) : calls(c) {}
  void SendLANAdapterText(const std::string& t) override { calls.Add("LAN " + t); }
  void AddFileToSyncList(const std::string& f) override { calls.Add("SyncFile " + f); }
  void SendSystemPowerOff() override { calls.Add("ClientsPowerOff"); }
};

// The file-information cache: the names it knows (with their entries' spelling) and those
// whose file changed since it was read.
struct TRecordingCache : IFileInformationCache {
  TCalls& calls;
  explicit TRecordingCache(TCalls& c) : calls(c) {}
  // Maps the name asked for to the spelling handed back. The set of changed files below is looked
  // up by the name asked for, not by that spelling.
  std::map<std::string, std::string> known;
  std::set<std::string> changed;
  bool FileInfos(const std::string&, bool, TCachedFileFacts&) override { return false; }
  // An unknown name returns false and leaves source untouched, even if it is listed in changed. A
  // known but unchanged name also returns false, yet source then holds the entry's spelling.
  bool RefreshIfChanged(const std::string& f, std::string& source) override {
    calls.Add("Refresh " + f);
    const auto it = known.find(f);
    if (it == known.end()) return false;
    source = it->second;
    return changed.count(f) > 0;
  }
};

// The power-off is a fake; programs are recorded, not started.
struct TRecordingSystem : IRemoteSystem {
  TCalls& calls;
  explicit TRecordingSystem(TCalls& c) : calls(c) {}
  // Set to false to play a refused power-off; the call is recorded in both cases.
  bool powerOffGranted = true;
  // The entry joins program, arguments and window state: program "a", arguments "b" and state 1
  // give "Start a|b 1". The answer is "OK" for any program.
  std::string StartProgram(const std::string& p, const std::string& a, int32_t state) override {
    calls.Add("Start " + p + "|" + a + " " + std::to_string(state));
    return "OK";
  }
  bool PowerOff() override { return calls.Add("PowerOff"), powerOffGranted; }
};

// A timeline whose project holds the test's store.
struct TShowTimeline : TStoreTimeline, IControlTimeline {
  std::vector<int64_t> scrollPositions;
  void SetScrollZoomBarPosition(int64_t position) override { scrollPositions.push_back(position); }
};

// The engine (no thread) with its control manager on a test store, shown on a test
// timeline, on the injected master tick; the log lines land in log.
class ControlShowTest : public ::testing::Test {
 protected:
  // The earlier log sink is kept for TearDown to put back. The new one captures this fixture, so
  // it must not stay installed once the fixture is gone.
  void SetUp() override {
    platform::SetTimeSourceForTests(&TestClock);
    ProgramClosing = false;
    savedSink_ = SetLogLineSink([this](const std::string& line, bool) { log.push_back(line); });
  }
  // The show is dropped while the test clock and the log sink are still in place, so lines logged
  // during its destruction still reach log.
  void TearDown() override {
    DropShow();
    ProgramClosing = false;
    platform::SetTimeSourceForTests(nullptr);
    SetLogLineSink(savedSink_);
  }

  // A new store, timeline and engine with its control manager, stopped at 0.
  void MakeShow() {
    // Makes a repeated call start afresh, taking the old engine down before the store and timeline
    // it was using are replaced.
    DropShow();
    gNow = 1000;
    store = std::make_unique<TCommandListmanager>(&host, &access);
    timeline = std::make_unique<TShowTimeline>();
    // A plain pointer: the store has to outlive the timeline, which DropShow sees to.
    timeline->storeProject.store = store.get();
    TEngineOutputManagers managers;
    managers.Control = std::make_unique<TControlManager>();
    engine = std::make_unique<TGlobalMediaManager>(false, std::move(managers), /*runThread=*/false);
    GlobalMediaManager = engine.get();
    // The manager was moved into the engine, which owns it now. This pointer is for access alone
    // and is cleared in DropShow together with the engine.
    control = dynamic_cast<TControlManager*>(engine->ControlManager());
    control->SetEnabled(true);
    engine->SetActiveMehrSpurControl(timeline.get());
    // One pass at tick 1000 with the timeline already active; the first pass made by Run then
    // comes at 1001.
    engine->RunPass(gNow);
  }
  // Takes things down from user to used: the engine was given the timeline's address, and the
  // timeline the store's. Calling it with nothing built does no harm, as resetting an empty
  // pointer has no effect.
  void DropShow() {
    engine.reset();
    GlobalMediaManager = nullptr;
    control = nullptr;
    timeline.reset();
    store.reset();
  }

  TTempEnvironment env;
  TLogLineSink savedSink_;
  std::vector<std::string> log;
  // This and host stand before store, which is given their addresses, so they are destroyed after
  // it.
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store;
  std::unique_ptr<TShowTimeline> timeline;
  std::unique_ptr<TGlobalMediaManager> engine;
  TControlManager* control = nullptr;
};

class RemoteCommandsTest : public ControlShowTest {
 protected:
 public:
  // Ten million units to the second, so one unit of show time is 100 nanoseconds, whereas gNow
  // counts milliseconds.
  static constexpr int64_t Second = 10'000'000;

 protected:

  void SetUp() override {
    ControlShowTest::SetUp();
    // The manager reads and writes its settings in the program's settings file: the test's
    // own, set up before the manager, or a setting an earlier test saved would reach it.
    ownsDefinitions_ = !IsGlobaleDefinitionenSetUp();
    if (ownsDefinitions_) InitGlobaleDefinitionen();
    MakeShow();
    // IDs and positions differ on purpose in what they say: cue "5" is at 2 seconds, "6" at 4 and
    // "7" at 6, so an ID mistaken for a number of seconds or an index shows up.
    Cue(2 * Second, "5");
    Cue(4 * Second, "6");
    Cue(6 * Second, "7");
    manager = std::make_unique<TKEL_RemoteCommands_Manager>();
    manager->SetEngineForTests(engine.get(), control);
    manager->SetMainWindow(&mainWindow);
    manager->SetScreen(&screen);
    manager->SetTCPIP(&tcpip);
    manager->SetLaterPeers(&later);
    manager->SetSystem(&system);
    SetFileInformationCache(&cache);
  }
  // The manager goes while the settings it writes and the engine it was given still exist. The
  // settings are finalized here only if SetUp created them, and the engine goes last, in the base
  // class.
  void TearDown() override {
    SetFileInformationCache(nullptr);
    manager.reset();
    if (ownsDefinitions_) FinalizeGlobaleDefinitionen();
    ControlShowTest::TearDown();
  }
  bool ownsDefinitions_ = false;

  void Cue(int64_t start, const std::string& id) {
    auto* c = NewCommand<TControlCommand>(store.get());
    c->SetAddress(0);
    c->SetStartTime(start);
    c->SetID(id);
    c->GetCommandList();
  }
  // Engine passes of ms milliseconds.
  void Run(uint32_t ms) {
    // The tick is raised before each pass: from 1000, Run(3) makes passes at 1001, 1002 and 1003,
    // then one idle tick at 1003. Run(0) makes no pass but still gives the idle tick.
    for (uint32_t i = 0; i < ms; ++i) engine->RunPass(++gNow);
    engine->IdleTick(gNow);
  }
  bool Exec(const std::string& text, const TCommandOrigin& origin = TCommandOrigin::Local(), bool* r = nullptr) {
    return manager->ExecuteCommandString(text, r, false, false, origin);
  }
  // Searches for a part of a line, unlike TCalls::Has, which needs the whole entry.
  bool Logged(const std::string& part) const {
    for (const auto& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // Must stay above the recorders, since each binds a reference to it when it is constructed.
  TCalls calls;
  TRecordingMainWindow mainWindow{calls};
  TRecordingScreen screen{calls};
  TRecordingTCPIP tcpip{calls};
  TRecordingLater later{calls};
  TRecordingSystem system{calls};
  TRecordingCache cache{calls};
  std::unique_ptr<TKEL_RemoteCommands_Manager> manager;
};

}  // namespace remotetest
