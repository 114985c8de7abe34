#pragma once
// The main window on the offscreen platform with an engine that runs no thread, a master
// tick the test moves, recording stand-ins of the later subsystems and projects shown by
// test timelines. Everything the window does to the stand-ins and every log line land in one
// list, so that orders can be checked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "control/Control_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/TimelineTestSupport.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/SearchPath_Manager.h"
#include "support/CapturedDialogs.h"
#include "support/EngineFakes.h"
#include "ui/FileNotFound_DLG.h"
#include "ui/FormTestSupport.h"
#include "support/ShowTimeUnits.h"

namespace mainwindowtest {

constexpr int64_t kSecond = TGlobalMediaManager::UnitsPerSecond;

inline uint32_t gClock = 100000;
inline uint32_t TestClock() { return gClock; }

// Everything recorded, in order.
inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}
inline size_t IndexOf(const std::string& text) {
  const auto& e = Events();
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i].find(text) != std::string::npos) return i;
  return std::string::npos;
}

// A left click at a point of the widget: its press and release, sent as the pointer gives them.
inline void LeftClickAt(QWidget* widget, const QPointF& at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

class TRecordingPeers : public IMehrspurEditorPeers {
 public:
  bool HasWaveEditor() const override { return waveEditor; }
  bool waveEditor = false;
  bool HasCurveEditor() const override { return curveEditor; }
  bool curveEditor = false;
  bool ExplorerInitialized() override { return explorerReady; }
  void InitializeExplorer() override {
    Events().push_back("peer: InitializeExplorer");
    explorerReady = true;
  }
  bool ExecuteCommandString(const std::string& text, const TCommandOrigin& origin) override {
    EXPECT_FALSE(origin.IsNetwork());
    if (!remoteCommands) return false;
    Events().push_back("peer: ExecuteCommandString " + text);
    return true;
  }
  void RemoteCommandsTick() override {}
  bool IsTimecodeSyncActive(uint32_t) override { return timecodeSync; }
  bool LumaGRIDOutputStarted() override { return outputsReady; }
  void FreeLANAdapterManager() override { Events().push_back("peer: FreeLANAdapterManager"); }
  void FreeRemoteCommandsManager() override { Events().push_back("peer: FreeRemoteCommandsManager"); }
  void HoldRenderingUntil(uint32_t tick) override { Events().push_back("peer: HoldRenderingUntil " + std::to_string(tick)); }
  void RefreshQueuedBitmap(void*) override { Events().push_back("peer: RefreshQueuedBitmap"); }
  void SaveTextureCacheIndex() override { Events().push_back("peer: SaveTextureCacheIndex"); }
  void ResetTextureCacheBookkeeping() override { Events().push_back("peer: ResetTextureCacheBookkeeping"); }
  void SaveStreamingMediaSettings() override { Events().push_back("peer: SaveStreamingMediaSettings"); }
  void ScanUsedCodecs() override { Events().push_back("peer: ScanUsedCodecs"); }
  void SaveExplorerCacheIndex() override { Events().push_back("peer: SaveExplorerCacheIndex"); }
  void MoxNetServerSaveSettingsAndStop() override { Events().push_back("peer: MoxNetServerSaveSettingsAndStop"); }
  void MoxNetClientSaveSettingsAndDisconnect() override {
    Events().push_back("peer: MoxNetClientSaveSettingsAndDisconnect");
  }
  void WaveEditorStopAll() override { Events().push_back("peer: WaveEditorStopAll"); }
  bool ExportProjectAsVideo() override {
    Events().push_back("peer: ExportProjectAsVideo");
    return true;
  }
  bool OpenWaveFile(const std::string& name) override {
    Events().push_back("peer: OpenWaveFile " + name);
    return true;
  }
  bool OpenCurve(const std::string& name) override {
    Events().push_back("peer: OpenCurve " + name);
    return true;
  }
  void FreeEngine() override {
    Events().push_back("peer: FreeEngine");
    if (onFreeEngine) onFreeEngine();
  }
  void TerminateApplication() override { Events().push_back("peer: TerminateApplication"); }
  bool ExecuteZLNKDeviceSettings(TMehrSpurControl* timeline, int32_t device, int32_t page) override {
    Events().push_back("peer: ExecuteZLNKDeviceSettings " + std::string(timeline ? "timeline " : "") +
                       std::to_string(device) + " " + std::to_string(page));
    return true;
  }

  bool explorerReady = true;
  bool remoteCommands = false;
  bool timecodeSync = false;
  bool outputsReady = true;
  std::function<void()> onFreeEngine;
};

// A program window that records its settings being saved.
class TRecordingWindow : public TFormMOX {
 public:
  TRecordingWindow(const std::string& name, int32_t tag) : TFormMOX(nullptr, name) {
    SetCaption(name);
    SetTag(tag);
  }
  void SaveSettings() override {
    Events().push_back("window: SaveSettings " + GetName());
    TFormMOX::SaveSettings();
  }
  void FormCloseQuery(QObject* sender, bool& canClose) override {
    TFormMOX::FormCloseQuery(sender, canClose);
    if (refuseClose) canClose = false;
  }
  bool refuseClose = false;
};

class MainWindowTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    StartupManager_InitUnit("MainWindowTest");
    InitUnit_MehrSpur_Component();
    ShutdownBegun = false;
    SessionEnding = false;
    ProjectLoadingOrClosing = false;
    PendingWindowArrangement = 0;
    ApplicationActive = true;
    Events().clear();
    savedSink_ = SetLogLineSink([](const std::string& line, bool) { Events().push_back("log: " + line); });
    savedDialogs_ = SetUserDialogs(&dialogs_);
    gClock = 100000;
    platform::SetTimeSourceForTests(&TestClock);
    timelinetest::RegisterTimelineTestClasses();
    TEngineOutputManagers managers;
    auto control = std::make_unique<TFakeControlManager>();
    controlManager_ = control.get();
    managers.Control = std::move(control);
    AddOutputManagers(managers);
    if (managers.Control.get() != controlManager_) controlManager_ = nullptr;  // replaced by the fixture
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), /*runThread=*/false);
    GlobalMediaManager = engine_.get();
    SetMehrspurEditorPeers(&peers_);
    peers_.onFreeEngine = [this] {
      GlobalMediaManager = nullptr;
      engine_.reset();
    };
    window_ = std::make_unique<TFormMehrspurEditor>();
  }
  void TearDown() override {
    window_.reset();
    windows_.clear();
    GlobalMediaManager = nullptr;
    engine_.reset();
    SetMehrspurEditorPeers(nullptr);
    timelinetest::UnregisterTimelineTestClasses();
    SetUserDialogs(savedDialogs_);
    SetLogLineSink(savedSink_);
    FreeGlobalRegistryManager();
    FinalizeUnit_MehrSpur_Component();
    StartupManager_FinalizeUnit("MainWindowTest");
    ShutdownBegun = false;
    SessionEnding = false;
    ProjectLoadingOrClosing = false;
    PendingWindowArrangement = 0;
    ResumePlaybackRequest = false;
    FormTestBase::TearDown();
    if (ownsAccess_) SyncThreadAccessManager.reset();
    ownsAccess_ = false;
  }
  // The services that open real project files: the show-wide lock, the search paths, the
  // missing-file question and the open projects' list.
  void StartProjectServices() {
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("prog"));
    FileNotFoundDLG = std::make_unique<TFileNotFoundDLG>(*SearchPathManager);
    GlobalMehrspurProjektDateiManager = std::make_unique<TGlobalMehrspurProjektDateiManager>();
  }
  // Before the fixture's own end; the lock goes last, with it.
  void StopProjectServices() {
    GlobalMehrspurProjektDateiManager.reset();
    FileNotFoundDLG.reset();
    SearchPathManager.reset();
  }
  // A fixture's own output managers, given to the engine it makes (the control manager is
  // the recording one unless replaced).
  virtual void AddOutputManagers(TEngineOutputManagers& /*managers*/) {}
  // A sheet with a timeline showing a test project, made the engine's active one; project_
  // is its project.
  TMehrSpurControl* OpenTestProject(const std::string& fileName = "/shows/Test.MOX_Project_ORVEL") {
    TDateiSheet* sheet = window_->OpenFileSheet(fileName);
    TMehrSpurControl* control = nullptr;
    project_ = timelinetest::AddTestTimeline(sheet, control);
    control->SetMax(60 * kSecond);
    engine_->SetActiveMehrSpurControl(control);
    return control;
  }
  // The clock moves on, the engine takes a pass at it and the main loop runs once.
  void Pass(uint32_t ms) {
    gClock += ms;
    if (engine_) engine_->RunPass(gClock);
    window_->ApplicationEventsIdle();
  }
  // Stopped at the position, the pass after it, then playing at the rate.
  void PlayFrom(int64_t position, float rate = 1.0f) {
    engine_->SetTransportState(1);
    engine_->SetPosition(position);
    engine_->SetPlaybackRate(rate);
    Pass(20);
    engine_->SetTransportState(3);
    ASSERT_EQ(engine_->TransportState(), 3);
  }
  // Passes until the engine has started (its first idle tick) and the program counts as
  // started.
  void Start() {
    Pass(50);
    ASSERT_TRUE(engine_->EngineStarted());
    ASSERT_TRUE(ProgramStarted.load());
  }
  TRecordingWindow* AddWindow(const std::string& name, int32_t tag) {
    windows_.push_back(std::make_unique<TRecordingWindow>(name, tag));
    MainWindowList.push_back(windows_.back().get());
    return windows_.back().get();
  }

  TLogLineSink savedSink_;
  IUserDialogs* savedDialogs_ = nullptr;
  TCapturedDialogs dialogs_;
  TRecordingPeers peers_;
  TFakeControlManager* controlManager_ = nullptr;
  timelinetest::TTestTimelineProject* project_ = nullptr;  // the newest test project, owned by its timeline
  bool ownsAccess_ = false;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TFormMehrspurEditor> window_;
  std::vector<std::unique_ptr<TRecordingWindow>> windows_;
};

}  // namespace mainwindowtest
